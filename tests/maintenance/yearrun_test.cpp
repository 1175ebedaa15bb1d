// The year end as one run on a work copy: a cancel at any confirmation, a
// failed write or a kill at any step leaves the company's tables as they
// were (or, once the swap began, as the finished run left them), and a run
// that reaches its end brings the new year in.
#include "maintenance/yearrun.h"

#include <gtest/gtest.h>

#include "data/tablereplace.h"
#include "ledger/journal.h"
#include "ledger/yearclose.h"
#include "payables/ap_fixture.h"
#include "qvtable_apmas.h"
#include "stock/orderqty.h"
#include "support/installation.h"

namespace qvtest {
namespace {

// Answers the questions RunYearEnd puts to its window. Both flags start as true, so a test that
// touches neither lets the run go through, and clearing one cancels at that point. Status texts
// are copied into strings in the order they arrive, so the last one tells how the run ended.
class ScriptedHost : public YearEndHost {
 public:
  bool ConfirmBackup() override { return confirm; }
  bool EditPeriods(CQVData*) override { return periods; }
  void SetStatus(const char* text) override { statuses.emplace_back(text); }
  bool confirm = true, periods = true;
  std::vector<std::string> statuses;
};

class YearRunTest : public ApFixture {
 public:
  void SetUp() override {
    ApFixture::SetUp();
    setUpLedgerCompany(false, false);
    ASSERT_NE(UseAPMAS(db), nullptr);
    addItem("F", "FIFO");
    // The last argument is the value of the whole line, not a unit price: 10 pieces for 100, then
    // 10 for 120. The issue of 5 leaves 15 pieces and carries no value of its own.
    ASSERT_EQ(addLine("F", "P1", "20260110", '0', 10, 100), 0);
    ASSERT_EQ(addLine("F", "P2", "20260210", '0', 10, 120), 0);
    ASSERT_EQ(addLine("F", "S1", "20260301", '9', 5, 0), 0);
    std::vector<JournalLine> lines = {MakeJournalLine(1, "1300", "", '0', 100),
                                      MakeJournalLine(2, "4100", "", '1', 100)};
    VoucherHeader h = MakeVoucherHeader("03", "20260115", "JV0000001");
    ASSERT_EQ(WriteJournalVoucher(&db, 0, &h, lines.data(), 2, 1), 1);
    CloseAllTables(&db);
    messages.boxes.clear();
  }
  // Closes the fixture's own tables first, then folds the seven tables into one string. Two calls
  // compare equal only if all of them match, so a mix of old and new tables equals neither
  // reference.
  std::string state() {
    CloseAllTables(&db);
    return tablesState({"ISPRD", "STMAS", "STLOC", "STCRD", "GLBAL", "GLJNL", "GLJNLIT"});
  }
  // Opens the file through a separate Writer, so the answer comes from disk and not from what the
  // program holds in memory. The field is taken by position, counted from 1.
  std::string periodOneStart() {
    Writer w;
    DATA4* p = w.open(data() + "/ISPRD.DBF");
    d4top(p);
    return f4str(d4fieldJ(p, 1));
  }
  // The company folder holds plain files only, so a directory of whatever name counts as a
  // leftover.
  bool workFoldersLeft() {
    for (const auto& e : std::filesystem::directory_iterator(data()))
      if (e.is_directory()) return true;
    return false;
  }
  ScriptedHost host;
};

TEST_F(YearRunTest, ARunToItsEndBringsTheNewYearIn) {
  const std::string before = state();
  SetSessionUser("ADMIN", 9, 'E');
  ASSERT_EQ(CheckYearEndLocks(&db, 0), 0) << ::testing::PrintToString(messages.numbers());
  messages.answers = {kButtonOk};  // question 1303
  ASSERT_EQ(RunYearEnd(&host, &db, nullptr), 0) << ::testing::PrintToString(messages.numbers());
  EXPECT_EQ(messages.numbers().front(), kMsgRebuildBeforeClosing);
  EXPECT_EQ(messages.numbers().back(), kMsgYearEndTime);
  EXPECT_EQ(periodOneStart(), "20270101");
  EXPECT_NE(state(), before);
  EXPECT_FALSE(workFoldersLeft());
  EXPECT_EQ(host.statuses.back(), "Year-End completed.");
  // The FIFO receipts that make up the 15 left are brought forward.
  auto f = itemFields("F", {"OPNBAL", "OPNVAL"});
  EXPECT_DOUBLE_EQ(f["OPNBAL"], 15);
  // First in, first out: the 5 issued came from the first receipt, which keeps 5 of its 10 pieces,
  // worth 50. With the untouched second receipt that makes 50 + 120 = 170.
  EXPECT_DOUBLE_EQ(f["OPNVAL"], 170);
  ASSERT_EQ(OpenCompanyData(&db), 0) << "the company opens";
}

TEST_F(YearRunTest, TheRunningProgramTakesTheCompanyFlagsTheRunWrote) {
  // Both flags must start out false, or the check for true after the run would prove nothing.
  ASSERT_FALSE(Company().costByLocation);
  ASSERT_FALSE(Company().updateForwardFromLots);
  SetLotsChanged(true);
  messages.answers = {kButtonOk};
  ASSERT_EQ(RunYearEnd(&host, &db, nullptr), 0) << ::testing::PrintToString(messages.numbers());
  Writer w;
  DATA4* info = w.open(data() + "/ISINFO.DBF");
  d4top(info);
  // Index 26 is the 27th character of the field.
  EXPECT_EQ(f4str(d4field(info, "SWITCHES"))[26], 'Y') << "the marker is on file";
  EXPECT_TRUE(Company().updateForwardFromLots) << "and in memory";
  EXPECT_FALSE(LotsChanged());
  char start[16] = {}, end[16] = {};
  GetPeriodDates(1, start, end);
  EXPECT_STREQ(start, "20270101") << "the program's periods are the new ones";
}

TEST_F(YearRunTest, TheRebuildLeavesNoDeletedRecordAndIndexesThatReachEveryRecord) {
  {
    // The program folder's dictionary, as an installation writes it.
    Installation install;
    ASSERT_TRUE(install.ok());
    std::filesystem::copy_file(install.program() + "/DBINF.DBF", program + "/DBINF.DBF",
                               std::filesystem::copy_options::overwrite_existing);
  }
  messages.answers = {kButtonOk};
  ASSERT_EQ(RunYearEnd(&host, &db, nullptr), 0) << ::testing::PrintToString(messages.numbers());
  CloseAllTables(&db);
  Writer w;
  int tables = 0;
  for (const auto& e : std::filesystem::directory_iterator(data())) {
    if (e.path().extension() != ".DBF") continue;
    SCOPED_TRACE(e.path().filename().string());
    DATA4* d = w.open(e.path().string());
    ASSERT_NE(d, nullptr);
    long live = 0;
    // No tag is selected yet, so this walk follows the record order. The count it gives is the
    // yardstick for each tag below.
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) {
      EXPECT_FALSE(d4deleted(d)) << "record " << d4recNo(d);
      ++live;
    }
    EXPECT_EQ(live, d4recCount(d));
    for (TAG4* t = d4tagNext(d, nullptr); t != nullptr; t = d4tagNext(d, t)) {
      d4tagSelect(d, t);
      long reached = 0;
      for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) ++reached;
      // A tag with a filter leaves records out by design, so only tags without one must reach them
      // all.
      if (t4filterSource(t)[0] == 0) {
        EXPECT_EQ(reached, live) << t4alias(t);
      }
    }
    d4close(d);
    ++tables;
  }
  // Guards against the loop passing because it found next to nothing to open.
  EXPECT_GT(tables, 50);
  // The closed year's cards went; the brought-forward ones stay.
  DATA4* cards = w.open(data() + "/STCRD.DBF");
  // Three cards went in, two receipts and one issue. Two remain, as many as there are receipts
  // with stock left.
  EXPECT_EQ(d4recCount(cards), 2);
}

TEST_F(YearRunTest, ACancelAtAnyConfirmationChangesNothing) {
  const auto files = snapshot(data());
  // Round 0 refuses the backup, round 1 presses Cancel in the message box and round 2 leaves the
  // period window without accepting it.
  for (int at = 0; at < 3; ++at) {
    SCOPED_TRACE(at);
    host.confirm = at != 0;
    host.periods = at != 2;
    messages.answers = {at == 1 ? kButtonCancel : kButtonOk};
    messages.boxes.clear();
    // A refused backup returns 0, the other two cancels -1. So 0 alone does not prove that the
    // year was closed; the files have to be looked at as well.
    EXPECT_EQ(RunYearEnd(&host, &db, nullptr), at == 0 ? 0 : -1);
    CloseAllTables(&db);
    EXPECT_EQ(snapshot(data()), files);
    EXPECT_EQ(periodOneStart(), "20260101");
  }
}

TEST_F(YearRunTest, AFailedWriteAnywhereStopsTheRunWithTheCompanyAsBefore) {
  const std::string before = state();
  // Static because the hook below is a lambda without captures and can only reach variables that
  // outlive the call.
  static int failAt;
  SetWriteScopeTestHook(
      [](int n, WriteScopeStage stage) { return stage == WriteScopeStage::BeforeChange && n == failAt ? -1 : 0; });
  int failures = 0;
  // Goes through 1 to 8 one by one, then in sevens: 15, 22, 29 and so on. That covers the early
  // writes closely and keeps the number of full runs down. The loop ends with the first run that
  // finishes, and the limit of 2000 stops it should that never happen.
  for (failAt = 1;; failAt += failAt < 8 ? 1 : 7) {
    SCOPED_TRACE(failAt);
    ASSERT_LT(failAt, 2000);
    messages.boxes.clear();
    messages.answers = {kButtonOk};
    if (RunYearEnd(&host, &db, nullptr) == 0) break;
    ++failures;
    EXPECT_EQ(messages.numbers().back(), kMsgYearEndStopped);
    // Asserted rather than expected, because the next round starts from whatever this one left
    // behind.
    ASSERT_EQ(state(), before);
    ASSERT_FALSE(workFoldersLeft());
  }
  SetWriteScopeTestHook(nullptr);
  EXPECT_GT(failures, 5);
  EXPECT_EQ(periodOneStart(), "20270101");
}

TEST_F(YearRunTest, AKillAtAnyStepLeavesEveryTableOldOrEveryTableNew) {
  const auto files = snapshot(data());
  const std::string before = state();
  // Empties the folder before writing the snapshot back, so work folders and files added by a
  // killed run cannot reach the next round.
  auto restore = [&] {
    CloseAllTables(&db);
    std::filesystem::remove_all(data());
    std::filesystem::create_directories(data());
    for (const auto& [name, bytes] : files) std::ofstream(data() + "/" + name, std::ios::binary) << bytes;
  };
  messages.answers = {kButtonOk};
  ASSERT_EQ(RunYearEnd(&host, &db, nullptr), 0);
  const std::string after = state();
  ASSERT_NE(after, before);
  struct Kill {
    int runStep, swapStep;
  };
  std::vector<Kill> kills;
  // Each entry dies at one place only, in the run or in the swap; 0 stands for no step in the
  // other hook.
  for (int s = 1; s <= 14; ++s) kills.push_back({s, 0});
  for (int s = 1; s <= 40; ++s) kills.push_back({0, s});
  for (const Kill& k : kills) {
    SCOPED_TRACE(std::to_string(k.runStep) + "/" + std::to_string(k.swapStep));
    restore();
    // The run goes into a child process, so that SIGKILL ends it without any clean-up while the
    // test lives on to inspect the folder.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      static Kill at;
      at = k;
      SetYearEndTestHook([](int step) {
        if (step == at.runStep) kill(getpid(), SIGKILL);
      });
      tables::SetReplaceTestHook([](int step) {
        if (step == at.swapStep) kill(getpid(), SIGKILL);
      });
      messages.answers = {kButtonOk};
      // _exit skips destructors and exit handlers, so a child that finishes does not tear down the
      // folders it shares with the parent. The parent only asks whether a signal ended the child,
      // not which code it returned.
      _exit(RunYearEnd(&host, &db, nullptr) == 0 ? 3 : 4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    if (!WIFSIGNALED(status)) continue;  // the swap had fewer steps
    // Opening the company comes before the checks, as at the next start of the program after a
    // crash. Tables and leftover folders are judged only once that has succeeded.
    ASSERT_EQ(OpenCompanyData(&db), 0);
    const std::string now = state();
    EXPECT_TRUE(now == before || now == after);
    EXPECT_FALSE(workFoldersLeft());
  }
}

}  // namespace
}  // namespace qvtest
