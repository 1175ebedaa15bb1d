// A child process killed right after each write of a call: the company
// opened again holds the tables as before the call or as after it.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>

#include "data/company_fixture.h"
#include "data/writescope.h"

namespace qvtest {

// A child process killed right after the n-th write of call, for every n
// the call makes (at least minWrites): the next company opening leaves the
// tables named in state exactly as before the call or exactly as after it.
// reopen opens what call needs.
// In a forked child: the process kills itself once the write scope's n-th
// write has reached stage (its change on file, by default).
void KillAtWrite(int n, WriteScopeStage stage = WriteScopeStage::AfterChange);

void ExpectKilledAtEveryWriteBeforeOrAfter(CompanyFixture& f, const std::function<std::string()>& state,
                                           const std::function<void()>& reopen,
                                           const std::function<int()>& call, int minWrites);

// The n-th write of call failing, for every n the call makes (at least
// minWrites): each failed call answers other than 1 and leaves the tables
// named in state exactly as they were, then failed(rc) checks the rest; the
// first call that makes fewer writes than the one failed goes through (1).
void ExpectEveryFailedWritePutBack(const std::function<int()>& call, int minWrites,
                                   const std::function<std::string()>& state,
                                   const std::function<void(int rc)>& failed = nullptr);

}  // namespace qvtest
