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
inline void ExpectKilledAtEveryWriteBeforeOrAfter(CompanyFixture& f, const std::function<std::string()>& state,
                                                  const std::function<void()>& reopen,
                                                  const std::function<int()>& call, int minWrites) {
  static int writes;
  writes = 0;
  const std::string before = state();
  CloseAllTables(&f.db);
  const auto files = CompanyFixture::snapshot(f.data());
  std::string after;
  {
    ASSERT_EQ(OpenCompanyData(&f.db), 0);
    reopen();
    SetWriteScopeTestHook([](int w, WriteScopeStage) {
      writes = std::max(writes, w);
      return 0;
    });
    ASSERT_EQ(call(), 1);
    SetWriteScopeTestHook(nullptr);
    CloseAllTables(&f.db);
    ASSERT_GE(writes, minWrites);
    after = state();
    ASSERT_NE(before, after);
  }
  for (int n = 1; n <= writes; ++n) {
    SCOPED_TRACE("killed at write " + std::to_string(n));
    for (const auto& [name, bytes] : files) std::ofstream(f.data() + "/" + name, std::ios::binary) << bytes;
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      static int killAt;
      killAt = n;
      SetWriteScopeTestHook([](int w, WriteScopeStage s) -> int {
        if (w == killAt && s == WriteScopeStage::AfterChange) kill(getpid(), SIGKILL);
        return 0;
      });
      if (OpenCompanyData(&f.db) != 0) _exit(5);
      reopen();
      _exit(call() == 1 ? 3 : 4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    const bool killed = WIFSIGNALED(status);
    ASSERT_EQ(OpenCompanyData(&f.db), 0);
    CloseAllTables(&f.db);
    const std::string now = state();
    EXPECT_TRUE(now == before || (now == after && !killed)) << (killed ? "killed" : "finished");
    EXPECT_TRUE(killed || n > 1) << "no write was made";
  }
}

// The n-th write of call failing, for every n the call makes (at least
// minWrites): each failed call answers other than 1 and leaves the tables
// named in state exactly as they were, then failed(rc) checks the rest; the
// first call that makes fewer writes than the one failed goes through (1).
inline void ExpectEveryFailedWritePutBack(const std::function<int()>& call, int minWrites,
                                          const std::function<std::string()>& state,
                                          const std::function<void(int rc)>& failed = nullptr) {
  const std::string before = state();
  static int failAt, writes;
  for (failAt = 1;; ++failAt) {
    SCOPED_TRACE("write " + std::to_string(failAt) + " failed");
    writes = 0;
    SetWriteScopeTestHook([](int n, WriteScopeStage s) {
      writes = std::max(writes, n);
      return s == WriteScopeStage::BeforeChange && n == failAt ? -1 : 0;
    });
    const int rc = call();
    SetWriteScopeTestHook(nullptr);
    if (writes < failAt) {
      EXPECT_EQ(rc, 1);
      break;
    }
    EXPECT_NE(rc, 1);
    EXPECT_EQ(state(), before);
    if (failed) failed(rc);
  }
  EXPECT_GE(failAt - 1, minWrites);
}

}  // namespace qvtest
