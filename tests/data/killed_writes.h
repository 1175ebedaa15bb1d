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

}  // namespace qvtest
