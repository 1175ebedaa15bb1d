// Balances brought forward kept as BEGLY, the budget's automatic entry,
// its actual amounts through the balance queries, and its check against
// the chart of accounts.
#include "ledger/budget.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ledger/balances.h"
#include "ledger/journal.h"
#include "ledger_fixture.h"
#include "qvtable_glbal.h"
#include "qvtable_glbud.h"
namespace qvtest {
namespace {

// Checks the budget arithmetic first on plain arrays, then the opening balances, budget actuals
// and budget check on stored tables. Those tests append rows to GLBAL, GLACC or GLBUD, call the
// function, and compare what it returns or what is then stored. Several calls take their account
// from the record the table stands on, so d4go comes before them. Where stored rows are listed, a
// separate Writer opens the table and deleted records are skipped.
TEST(BudgetRules, TheFiveMethods) {
  double lastYear[12];
  for (int i = 0; i < 12; ++i) lastYear[i] = 10.0 * (i + 1);
  double out[12];
  ASSERT_TRUE(FillBudget('1', 250, 0, lastYear, out));
  for (double v : out) EXPECT_DOUBLE_EQ(v, 250);
  // The amount is a yearly total here: 1200 over twelve periods is 100 each.
  ASSERT_TRUE(FillBudget('2', 1200, 0, lastYear, out));
  for (double v : out) EXPECT_NEAR(v, 100, 1e-9);
  // A fixed step is added each period, so the last is 100 + 11 * 25 = 375.
  ASSERT_TRUE(FillBudget('3', 100, 25, lastYear, out));
  EXPECT_DOUBLE_EQ(out[0], 100);
  EXPECT_DOUBLE_EQ(out[1], 125);
  EXPECT_DOUBLE_EQ(out[11], 375);
  // Grows by 10 percent a period, each result kept to two decimals: 146.41 * 1.1 = 161.051, stored
  // as 161.05.
  ASSERT_TRUE(FillBudget('4', 100, 10, lastYear, out));
  const double grown[] = {100, 110, 121, 133.10, 146.41, 161.05};
  for (int i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(out[i], grown[i]) << i;
  ASSERT_TRUE(FillBudget('5', 0, 0, lastYear, out));
  for (int i = 0; i < 12; ++i) EXPECT_DOUBLE_EQ(out[i], lastYear[i]);
  // A marker value: an unknown method must return false and leave the output array as it was.
  out[0] = -1;
  EXPECT_FALSE(FillBudget('6', 1, 1, lastYear, out));
  EXPECT_DOUBLE_EQ(out[0], -1);
}

class OpeningBudgetTest : public LedgerFixture {};

TEST_F(OpeningBudgetTest, ATypedBalanceBroughtForwardIsKeptThroughBegly) {
  appendRecord(data() + "/GLBAL.DBF", {{"ACCNUM", "1100"},
                                       {"PRDSTAT", std::string(24, '1')},
                                       {"DEBIT3LY", "200"},
                                       {"DEBITCLS", "100"},
                                       {"CREDIT7LY", "100"}});
  DATA4* b = SelectGLBAL1(db);
  ASSERT_EQ(d4go(b, 1), 0);
  // BEGLY is what remains once last year's movements are taken off: 1000 - (200 + 100 - 100) =
  // 800. GetOpeningBalance adds them back and gives 1000 again.
  SetOpeningBalance(&db, 1000);
  EXPECT_DOUBLE_EQ(f4double(d4field(b, "BEGLY")), 800);
  EXPECT_DOUBLE_EQ(GetOpeningBalance(&db), 1000);
  EXPECT_DOUBLE_EQ(BeglyFromForward(-50, 0, 0), -50);
}

// The save without the window: a new record for a new account and
// department, the same record again for a known one (BEGLY still counts
// last year in), and nothing of either when the caller's save fails.
TEST_F(OpeningBudgetTest, SavedOpeningBalancesAppendOnceAndGoBackWithTheirSave) {
  appendRecord(data() + "/GLBAL.DBF", {{"ACCNUM", "1100"}, {"PRDSTAT", std::string(24, '1')}, {"DEBIT3LY", "200"}});
  // Last year's debit of 200 is already stored for 1100, so BEGLY becomes 800, not 1000.
  ASSERT_EQ(SaveOpeningBalance(&db, "1100", "", 1000), 0);
  ASSERT_EQ(SaveOpeningBalance(&db, "2100", "D1", -250.5), 0);
  // The same account and department again: the row must be replaced, giving one row of -300 and
  // not two rows or a sum.
  ASSERT_EQ(SaveOpeningBalance(&db, "2100", "D1", -300), 0);
  {
    // Both kinds of change sit inside the failed save: a new row for 3100 and a changed one for
    // 1100. Neither may show in the list below, where 1100 is still 800.
    LedgerSave save(&db);
    ASSERT_EQ(SaveOpeningBalance(&db, "3100", "", 75), 0);
    ASSERT_EQ(SaveOpeningBalance(&db, "1100", "", 5), 0);
    save.Fail();
    EXPECT_NE(save.Commit(), 1);
  }
  std::vector<std::pair<std::string, double>> rows;
  Writer w;
  DATA4* b = w.open(data() + "/GLBAL.DBF");
  for (int rc = d4top(b); rc == 0 && !d4eof(b); rc = d4skip(b, 1))
    if (!d4deleted(b))
      rows.emplace_back(std::string(f4str(d4field(b, "ACCNUM"))).substr(0, 4) + "/" +
                            std::string(f4str(d4field(b, "DEPCOD"))).substr(0, 2),
                        f4double(d4field(b, "BEGLY")));
  // ACCNUM and DEPCOD are cut to fixed widths without trimming, so a blank department shows as two
  // spaces.
  const std::vector<std::pair<std::string, double>> expected = {{"1100/  ", 800}, {"2100/D1", -300}};
  EXPECT_EQ(rows, expected);
}

TEST_F(OpeningBudgetTest, ActualsComeThroughTheBalanceQueries) {
  // Period 2 is stale: the budget's actual is the journal's, not the stored 999.
  appendRecord(data() + "/GLBAL.DBF", {{"ACCNUM", "1100"},
                                       {"PRDSTAT", "1011111111111111111111111"},
                                       {"DEBIT2", "999"},
                                       {"DEBIT1LY", "40"},
                                       {"CREDIT1LY", "15"}});
  appendRecord(data() + "/GLBAL.DBF", {{"ACCNUM", "4200"},
                                       {"PRDSTAT", std::string(24, '1')},
                                       {"CREDIT3", "70"},
                                       {"DEBIT3", "20"}});
  appendRecord(data() + "/GLACC.DBF", {{"ACCNUM", "4201"}, {"ACCTYP", "0"}});
  {
    Writer w;
    DATA4* a = w.open(data() + "/GLACC.DBF");
    for (int rc = d4top(a); rc == 0 && !d4eof(a); rc = d4skip(a, 1))
      if (std::string(f4str(d4field(a, "ACCNUM"))).substr(0, 4) == "4200") {
        // With this side set, credits count as positive: 70 - 20 gives the 50 expected for period
        // 3.
        f4assign(d4field(a, "NATURE"), "1");
        d4write(a, d4recNo(a), 0);
      }
  }
  ASSERT_EQ(post(0, "JV0001", "20260210", {L("1100", "", '0', 30), L("2100", "", '1', 30)}), 1);
  appendRecord(data() + "/GLBUD.DBF", {{"ACCNUM", "1100"}});
  appendRecord(data() + "/GLBUD.DBF", {{"ACCNUM", "4200"}});
  DATA4* budget = UseGLBUD(db);
  double thisYear[12], lastYear[12];
  ASSERT_EQ(d4go(budget, 1), 0);
  ASSERT_TRUE(BudgetActuals(&db, thisYear, lastYear));
  // Arrays start at 0, so index 1 is period 2, whose PRDSTAT mark is '0'. The 30 comes from the
  // voucher posted above.
  EXPECT_DOUBLE_EQ(thisYear[1], 30);
  // Last year's first period, debit less credit: 40 - 15 = 25.
  EXPECT_DOUBLE_EQ(lastYear[0], 25);
  ASSERT_EQ(d4go(budget, 2), 0);
  ASSERT_TRUE(BudgetActuals(&db, thisYear, lastYear));
  EXPECT_DOUBLE_EQ(thisYear[2], 50);
}

TEST_F(OpeningBudgetTest, VerifyOffersEachInvalidRecord) {
  for (const char* account : {"1100", "9999", "5100", "4100", "8888"})
    appendRecord(data() + "/GLBUD.DBF", {{"ACCNUM", account}});
  appendRecord(data() + "/GLBUD.DBF", {{"ACCNUM", "4100"}, {"DEPCOD", "D9"}});
  // Lists account and department joined, in record order, which differs from the key order in
  // which the check walks.
  auto accounts = [&] {
    std::vector<std::string> out;
    Writer w;
    DATA4* d = w.open(data() + "/GLBUD.DBF");
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
      if (!d4deleted(d)) out.push_back(TrimmedRight(f4str(d4field(d, "ACCNUM"))) + TrimmedRight(f4str(d4field(d, "DEPCOD"))));
    return out;
  };
  // 9999 and 8888 (no account), 5100 (department required) and 4100/D9 (no
  // such department) are invalid; Cancel at the second stops there.
  messages.answers = {kButtonOk, kButtonCancel};
  // The return value is the number of records deleted: OK removes 4100/D9, then Cancel keeps 5100
  // and ends the walk before 8888 and 9999.
  EXPECT_EQ(VerifyBudgetFile(&db), 1);
  EXPECT_EQ(messages.numbers(), (std::vector<int>{kMsgBudgetInvalidRecord, kMsgBudgetInvalidRecord}));
  // The walk is in key order: 4100/D9 is deleted, Cancel at 5100.
  EXPECT_EQ(accounts(), (std::vector<std::string>{"1100", "9999", "5100", "4100", "8888"}));
  messages.boxes.clear();
  // A second run takes up what the Cancel left and deletes 5100, 8888 and 9999, so only the two
  // valid records of the six remain.
  EXPECT_EQ(VerifyBudgetFile(&db), 3);
  EXPECT_EQ(accounts(), (std::vector<std::string>{"1100", "4100"}));
  messages.boxes.clear();
  // With nothing invalid left, the count is 0 and a single message says so.
  EXPECT_EQ(VerifyBudgetFile(&db), 0);
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgBudgetNothingDeleted});
}

}  // namespace
}  // namespace qvtest
