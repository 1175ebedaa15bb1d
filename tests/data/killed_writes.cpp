/*
 * Runs a call again and again with one write of it disturbed, and compares the tables with their
 * state before. The write scope's test hook numbers the writes and either kills a forked child or
 * makes the write fail. The kill test first runs the call undisturbed to count its writes and
 * record the result, then restores the files for each round. The failure test needs no count: it
 * goes on until a call makes fewer writes than the one due to fail.
 */
#include "data/killed_writes.h"

namespace qvtest {

void KillAtWrite(int n, WriteScopeStage stage) {
  // Static because the hook captures nothing and can read only such variables.
  static int killAt;
  static WriteScopeStage killStage;
  killAt = n;
  killStage = stage;
  SetWriteScopeTestHook([](int w, WriteScopeStage s) -> int {
    if (w == killAt && s == killStage) kill(getpid(), SIGKILL);
    return 0;
  });
}

void ExpectKilledAtEveryWriteBeforeOrAfter(CompanyFixture& f, const std::function<std::string()>& state,
                                           const std::function<void()>& reopen,
                                           const std::function<int()>& call, int minWrites) {
  static int writes;
  writes = 0;
  const std::string before = state();
  CloseAllTables(&f.db);
  // Taken with the tables closed; every round starts from these bytes.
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
      KillAtWrite(n);
      if (OpenCompanyData(&f.db) != 0) _exit(5);
      reopen();
      // _exit ends the child at once, without running the parent's test code or exit handlers.
      _exit(call() == 1 ? 3 : 4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    const bool killed = WIFSIGNALED(status);
    ASSERT_EQ(OpenCompanyData(&f.db), 0);
    CloseAllTables(&f.db);
    const std::string now = state();
    // A killed call must read as before; only a child that finished may show the new state.
    EXPECT_TRUE(now == before || (now == after && !killed)) << (killed ? "killed" : "finished");
    EXPECT_TRUE(killed || n > 1) << "no write was made";
  }
}

void ExpectEveryFailedWritePutBack(const std::function<int()>& call, int minWrites,
                                   const std::function<std::string()>& state,
                                   const std::function<void(int rc)>& failed) {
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
    // For a call of three writes, rounds 1 to 3 fail and round 4 goes through, leaving failAt - 1
    // at 3.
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
