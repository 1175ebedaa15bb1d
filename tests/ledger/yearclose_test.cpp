// The ledger's year end: balances brought forward and revenue and expense
// closed per department, the result on retained earnings, petty cash and
// journal of the closed year removed, and the checks before the run.
#include "ledger/yearclose.h"

#include <gtest/gtest.h>

#include <string>

#include "data/company.h"
#include "ledger/balances.h"
#include "ledger_fixture.h"
#include "qvtable_isprd.h"
namespace qvtest {
namespace {

std::string K(const char* acc, const char* dep = "") { return PadText(acc, 15) + PadText(dep, 4); }

class GlYearCloseTest : public LedgerFixture {
 public:
  void SetUp() override {
    LedgerFixture::SetUp();
    for (const auto& [number, type] : {std::pair{"1500", "1"}, {"4500", "4"}, {"5500", "5"}})
      appendRecord(data() + "/GLACC.DBF", {{"ACCNUM", number}, {"ACCTYP", "0"}, {"LEVEL", "1"}, {"GROUP", type},
                                           {"USEDEP", "Y"}});
  }
  // Periods 13 to 24 become the current year, as the year end's roll does.
  void rollPeriods() {
    DATA4* p = UseISPRD(db);
    ASSERT_EQ(d4top(p), 0);
    for (int k = 1; k <= 12; ++k)
      for (int f = 0; f < 3; ++f)
        f4assign(d4fieldJ(p, 3 * k - 2 + f), std::string(f4str(d4fieldJ(p, 3 * (k + 12) - 2 + f))).c_str());
    ASSERT_EQ(d4write(p, 1, 0), 0);
    d4unlock(p);
    CloseISPRD(db);
    ReloadPeriodTable(&qv);
  }
  double closing(const std::string& key, const char* field) {
    Writer w;
    DATA4* b = w.open(data() + "/GLBAL.DBF");
    d4tagSelect(b, d4tag(b, "GLBAL1"));
    if (d4seek(b, key.c_str()) != 0) return -999999;
    return f4double(d4field(b, field));
  }
  std::vector<std::string> live(const char* table, const char* field) {
    std::vector<std::string> out;
    Writer w;
    DATA4* d = w.open(data() + "/" + table + ".DBF");
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
      if (!d4deleted(d)) out.push_back(Trimmed(f4str(d4field(d, field))));
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(GlYearCloseTest, BalancesComeForwardRevenueAndExpenseCloseAndTheProfitGoesToRetainedEarnings) {
  ASSERT_EQ(post(0, "JV0000001", "20260115",
                 {L("1500", "", '0', 1000), L("4500", "D1", '1', 600), L("4500", "D2", '1', 400)}),
            1);
  ASSERT_EQ(post(0, "JV0000002", "20260320", {L("5500", "", '0', 500), L("1500", "", '1', 500)}), 1);
  ASSERT_EQ(post(0, "JV0000003", "20270210", {L("1500", "", '0', 200), L("4500", "D1", '1', 200)}), 1);
  ASSERT_EQ(post(0, "FA0000001", "20270131", {L("5500", "", '0', 10), L("1500", "", '1', 10)}), 1);
  // Petty cash: reimbursed in the new year (stays), in the closed year
  // (both go), never (stays), by a voucher no longer there (goes).
  for (const auto& [number, date, by] :
       {std::tuple{"PC1", "20260110", "RB1"}, {"RB1", "20270105", ""}, {"PC2", "20260210", "RB2"},
        {"RB2", "20261230", ""}, {"PC3", "20260301", ""}, {"PC4", "20260401", "GONE"}})
    appendRecord(data() + "/GLPTT.DBF", {{"DOCNUM", number}, {"DOCDAT", date}, {"REFNUM", by}});
  for (const char* number : {"PC1", "PC2", "PC4"}) appendRecord(data() + "/GLPTTIT.DBF", {{"DOCNUM", number}});

  ASSERT_EQ(CheckGlYearEnd(&db, 0), 0);
  CloseGlTables(&db);
  messages.answers = {kButtonOk};
  ASSERT_EQ(RebuildGlBeforeClosing(&db, nullptr), 0);
  rollPeriods();
  ASSERT_EQ(CloseGlYear(&db, nullptr), 0) << ::testing::PrintToString(messages.numbers());

  struct Expect {
    std::string key;
    double debitCls, creditCls, begly;
  } expected[] = {
      {K("1500"), 0, 0, 0},         // a balance-sheet account opens at its closing balance
      {K("4500", "D1"), 600, 0, 0},  // revenue closed per department
      {K("4500", "D2"), 400, 0, 0},
      {K("5500"), 0, 500, 0},
      {K("L123"), 0, 500, 0},  // the profit of 500 credited on a record of its own
  };
  for (const Expect& e : expected) {
    SCOPED_TRACE(e.key);
    EXPECT_DOUBLE_EQ(closing(e.key, "DEBITCLS"), e.debitCls);
    EXPECT_DOUBLE_EQ(closing(e.key, "CREDITCLS"), e.creditCls);
    EXPECT_DOUBLE_EQ(closing(e.key, "BEGLY"), e.begly);
  }
  EXPECT_DOUBLE_EQ(closing(K("1500"), "DEBIT1LY"), 1000);
  EXPECT_DOUBLE_EQ(closing(K("1500"), "CREDIT3LY"), 500);
  // The new year's figures: openings, and the journal read again.
  double total = 0;
  for (const Expect& e : expected) {
    ASSERT_TRUE(seekBalance(e.key));
    const double opening = GetOpeningBalance(&db);
    total += opening;
    if (e.key.substr(0, 1) == "4" || e.key.substr(0, 1) == "5") EXPECT_DOUBLE_EQ(opening, 0) << e.key;
    if (e.key == K("1500")) EXPECT_DOUBLE_EQ(opening, 500);
    if (e.key == K("L123")) EXPECT_DOUBLE_EQ(opening, -500);
  }
  EXPECT_NEAR(total, 0, 0.001) << "the trial balance";
  ASSERT_TRUE(seekBalance(K("1500")));
  EXPECT_DOUBLE_EQ(GetBalanceAtPeriod(&db, 2), 700) << "JV0000003 of February kept, the FA voucher dropped";

  EXPECT_EQ(live("GLJNL", "VOUCHER"), (std::vector<std::string>{"JV0000003"}));
  EXPECT_EQ(live("GLJNLIT", "VOUCHER"), (std::vector<std::string>{"JV0000003", "JV0000003"}));
  EXPECT_EQ(linesOf("JV0000003").size(), 2u);
  {
    // The rewritten journal's index finds its voucher.
    Writer w;
    DATA4* j = w.open(data() + "/GLJNL.DBF");
    d4tagSelect(j, d4tag(j, "GLJNL1"));
    EXPECT_EQ(d4seek(j, "JV0000003"), 0);
  }
  EXPECT_EQ(live("GLPTT", "DOCNUM"), (std::vector<std::string>{"PC1", "PC3", "RB1"}));
  EXPECT_EQ(live("GLPTTIT", "DOCNUM"), (std::vector<std::string>{"PC1"}));
}

TEST_F(GlYearCloseTest, TheChecksBeforeTheRunRefuseWithTheirMessage) {
  // Cancel at question 1303 rebuilds nothing.
  messages.answers = {kButtonCancel};
  EXPECT_EQ(RebuildGlBeforeClosing(&db, nullptr), -1);
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgRebuildBeforeClosing});

  // In audit mode an unposted voucher of the closing year blocks the run.
  ASSERT_EQ(post(0, "JV0000009", "20261231", {L("1500", "", '0', 1), L("4500", "", '1', 1)}), 1);
  appendRecord(data() + "/GLJNL.DBF", {{"VOUCHER", "JV0000010"}, {"VOUDAT", "20261130"}, {"TRNSTAT", "U"}});
  appendRecord(data() + "/GLJNL.DBF", {{"VOUCHER", "JV0000011"}, {"VOUDAT", "20270105"}, {"TRNSTAT", "U"}});
  CloseAllTables(&db);
  SetAuditMode(true);
  messages.boxes.clear();
  EXPECT_EQ(CheckGlYearEnd(&db, 0), -1);
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgUnpostedVoucher});
  CloseGlTables(&db);
  EXPECT_EQ(CheckGlYearEnd(&db, 1), 0) << "the file clearing skips the check";
  CloseGlTables(&db);
  SetAuditMode(false);

  // Another program holding the journal.
  Writer other;
  DATA4* held = other.open(data() + "/GLJNL.DBF");
  ASSERT_EQ(d4lockAll(held), 0);
  lockWait.cancel = true;  // the user gives up waiting
  messages.boxes.clear();
  EXPECT_EQ(CheckGlYearEnd(&db, 0), -1);
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgGlJournalInUse});
  CloseGlTables(&db);
  d4unlock(held);
  lockWait.cancel = false;

  // A retained-earnings account that is a summary account.
  appendRecord(data() + "/GLACC.DBF", {{"ACCNUM", "3000"}, {"ACCTYP", "1"}, {"LEVEL", "1"}});
  {
    Writer w;
    DATA4* info = w.open(data() + "/ISINFO.DBF");
    d4top(info);
    f4assign(d4field(info, "ACCNUM23"), "3000");
    ASSERT_EQ(d4write(info, 1, 0), 0);
  }
  CloseAllTables(&db);
  ASSERT_EQ(OpenCompanyData(&db), 0);
  messages.boxes.clear();
  EXPECT_EQ(CheckGlYearEnd(&db, 0), -1);
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgRetainedEarningsAccount});
  CloseGlTables(&db);
}

}  // namespace
}  // namespace qvtest
