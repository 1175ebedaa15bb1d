// The writer across processes: a document save killed at each of its
// writes leaves, after the next opening, the journal and the balances
// exactly as before or after it; two processes posting into the same
// voucher numbers while a third queries balances keep one header per
// number, balanced vouchers and balances equal to the journal.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "data/company.h"
#include "data/writescope.h"
#include "ledger/balances.h"
#include "ledger/journal.h"
#include "ledger_fixture.h"
#include "support/processes.h"

namespace qvtest {
namespace {

class LedgerProcessTest : public LedgerFixture {
 public:
  // Journal and balances as one text.
  std::string state() {
    std::ostringstream out;
    for (const char* table : {"GLJNL", "GLJNLIT", "GLBAL"}) {
      Writer w;
      DATA4* d = w.open(data() + "/" + table + ".DBF");
      for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
        if (!d4deleted(d)) out << table << " " << std::string(d4record(d), static_cast<size_t>(d4recWidth(d))) << "\n";
    }
    return out.str();
  }
  void restore(const std::map<std::string, std::string>& files) {
    CloseAllTables(&db);
    for (const auto& entry : std::filesystem::directory_iterator(data()))
      if (!files.count(entry.path().filename().string())) std::filesystem::remove(entry.path());
    for (const auto& [name, bytes] : files) std::ofstream(data() + "/" + name, std::ios::binary) << bytes;
  }
  // A receipt changed: its old voucher deleted, the document's lines and a
  // cheque line merged, in one save.
  int changeReceipt() {
    LedgerSave save(&db);
    post(2, "RE0000001", "20260310", {});
    post(3, "RE0000001", "20260410", {L("1100", "", '0', 80), L("1200", "", '1', 80), L("1300", "", '0', 1)});
    post(3, "RE0000001", "20260410", {L("1140", "", '0', 20), L("1200", "", '1', 21)});
    return save.Commit();
  }
};

TEST_F(LedgerProcessTest, KilledAtEveryWriteOfASaveTheJournalIsBeforeOrAfter) {
  ASSERT_EQ(post(3, "RE0000001", "20260310", {L("1100", "", '0', 100), L("1200", "", '1', 100)}), 1);
  ASSERT_EQ(post(3, "RE0000002", "20260310", {L("1100", "", '0', 1), L("1300", "", '1', 1)}), 1);
  RebuildGlBalancePeriods(&db, 1, 24, 0, nullptr);
  CloseAllTables(&db);
  const auto files = snapshot(data());
  const std::string before = state();
  static int writes = 0;
  SetWriteScopeTestHook([](int w, WriteScopeStage) {
    writes = std::max(writes, w);
    return 0;
  });
  ASSERT_EQ(changeReceipt(), 1);
  SetWriteScopeTestHook(nullptr);
  const std::string after = state();
  ASSERT_NE(before, after);
  const int total = writes;
  ASSERT_GT(total, 10);
  for (int n = 1; n <= total; ++n) {
    for (WriteScopeStage stage : {WriteScopeStage::BeforeChange, WriteScopeStage::AfterChange}) {
      SCOPED_TRACE("killed at write " + std::to_string(n) +
                   (stage == WriteScopeStage::BeforeChange ? " before" : " after") + " the change");
      restore(files);
      pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        static int killAt;
        static WriteScopeStage killStage;
        killAt = n;
        killStage = stage;
        SetWriteScopeTestHook([](int w, WriteScopeStage s) -> int {
          if (w == killAt && s == killStage) kill(getpid(), SIGKILL);
          return 0;
        });
        _exit(changeReceipt() == 1 ? 3 : 4);
      }
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      ASSERT_TRUE(WIFSIGNALED(status));
      ASSERT_EQ(OpenCompanyData(&db), 0);
      const std::string now = state();
      EXPECT_TRUE(now == before || now == after);
      EXPECT_EQ(now, before);
    }
  }
}

TEST_F(LedgerProcessTest, TwoPostersAndAQueryKeepTheLedgerWhole) {
  constexpr int kDocuments = 500;
  CloseAllTables(&db);
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  // Child 0 and 1 post, child 2 queries until both have ended.
  int done[2];
  ASSERT_EQ(pipe(done), 0);
  auto children = ForkWaiting(go, 3, [&](int child) -> int {
    close(done[0]);
    std::mt19937 rng(static_cast<unsigned>(child * 7919 + 1));
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const char* accounts[] = {"1100", "1200", "1300", "2100", "4200", "2200"};
    if (child == 2) {
      // Queries until the posters have finished (their pipe end closes).
      close(done[1]);
      int queries = 0;
      for (;;) {
        fd_set set;
        FD_ZERO(&set);
        FD_SET(done[0], &set);
        timeval tv{0, 0};
        if (select(done[0] + 1, &set, nullptr, nullptr, &tv) > 0) break;
        seekBalance(Pad(accounts[pick(6)], 15) + "    ");
        double d = 0, c = 0;
        GetPeriodTotals(&db, 1 + pick(3), &d, &c);
        ++queries;
      }
      return queries > 0 ? 0 : 5;
    }
    int failures = 0;
    for (int i = 0; i < kDocuments; ++i) {
      const std::string number =
          i % 5 == 0 ? "SH" + std::to_string(1000000 + i / 5) : "P" + std::to_string(child) + std::to_string(100000 + i);
      const double a = (1 + pick(100000)) / 100.0;
      char date[16];
      std::snprintf(date, sizeof date, "2026%02d%02d", 1 + pick(3), 1 + pick(28));
      for (int attempt = 0;; ++attempt) {
        LedgerSave save(&db);
        post(3, number.c_str(), date,
             {L(accounts[pick(6)], "", '0', a), L(accounts[pick(6)], "", '1', a - 0.01), L("1140", "", '1', 0.01)});
        if (save.Commit() == 1) break;
        ++failures;
        if (attempt > 50) return 6;
      }
    }
    return 0;
  });
  close(done[0]);
  // The query stops once both posters have ended.
  close(go[0]);
  const std::vector<char> bytes(children.size(), 'g');
  ASSERT_EQ(write(go[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(go[1]);
  for (size_t i = 0; i < 2; ++i) {
    int status = 0;
    ASSERT_EQ(waitpid(children[i], &status, 0), children[i]);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  close(done[1]);
  int status = 0;
  ASSERT_EQ(waitpid(children[2], &status, 0), children[2]);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  ASSERT_EQ(OpenCompanyData(&db), 0);
  // One header per number, every voucher balanced.
  std::map<std::string, int> headers;
  {
    Writer w;
    DATA4* d = w.open(data() + "/GLJNL.DBF");
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
      if (!d4deleted(d)) ++headers[f4str(d4field(d, "VOUCHER"))];
  }
  EXPECT_EQ(headers.size(), static_cast<size_t>(2 * kDocuments - 2 * (kDocuments / 5) + kDocuments / 5));
  for (const auto& [number, count] : headers) {
    EXPECT_EQ(count, 1) << number;
    double d = 0, c = 0;
    SumVoucherSides(&db, number.c_str(), &d, &c);
    EXPECT_EQ(CompareAmounts(d, c), 0) << number;
  }
  // Balances flagged up to date equal the journal, and so do lazy answers.
  auto sums = journalSums();
  for (const auto& [key, b] : balances())
    for (int p = 1; p <= 3; ++p) {
      auto s = sums.count({key, p}) ? sums.at({key, p}) : std::pair<double, double>{0, 0};
      if (b.status[static_cast<size_t>(p - 1)] == '1') {
        EXPECT_TRUE(Near(b.debit[p], s.first) && Near(b.credit[p], s.second)) << key << " period " << p;
      }
      auto lazy = totals(key, p);
      EXPECT_TRUE(Near(lazy.first, s.first) && Near(lazy.second, s.second)) << key << " period " << p;
    }
}

}  // namespace
}  // namespace qvtest
