// Statement keywords, account specifications and the department filter over
// a small ledger with last year's figures, budgets and ending inventory;
// the report value callbacks against the same ledger.
#include "ledger/glkeywords.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/rwtreport.h"
#include "statement_fixture.h"
#include "qvtable_glacc.h"

namespace qvtest {
namespace {

// The checked positions fix the order of the table as well as its names. The period keywords stand
// in threes from index 15 on: "PD.10" is nine periods further, at 15 + 9 * 3 = 42, its last-year
// form follows and its budget form stands at 44.
TEST(StatementKeywordTable, NamesAndLookup) {
  const StatementKeyword* t = StatementKeywords();
  EXPECT_STREQ(t[0].name, "BAL");
  EXPECT_STREQ(t[15].name, "PD. 1");
  EXPECT_STREQ(t[44].name, "PD.10 BD");
  EXPECT_STREQ(t[51].name, "PD.13");
  EXPECT_STREQ(t[52].name, "QT. 1");
  EXPECT_STREQ(t[60].name, "QT. 1 LY");
  EXPECT_STREQ(t[74].name, "QT. 4 BD");
  EXPECT_STREQ(t[75].name, "BAL LY");
  EXPECT_STREQ(t[99].name, "BAL 24");
  EXPECT_STREQ(t[kStatementKeywordCount - 1].name, "BAL 12 LY");
  struct Case {
    const char* text;
    const char* found;  // null: none
  } cases[] = {
      {"pd.10", "PD.10"}, {"PD.1", nullptr},        {"QT 1", nullptr},     {"pd. 1   ", "PD. 1"},
      {"", nullptr},      {"   ", nullptr},         {"bal 12 ly", "BAL 12 LY"}, {" BAL", nullptr},
      {"YTD", "YTD"},     {"C1-C2", nullptr},       {"qt. 3 bd", "QT. 3 BD"},   {"BAL 25", nullptr},
  };
  // Case and trailing blanks don't matter, but a leading blank does, and so does the blank that
  // fills a one-digit number: "pd. 1   " is found, "PD.1" and " BAL" are not.
  for (const Case& c : cases) {
    const StatementKeyword* k = FindStatementKeyword(c.text);
    if (c.found == nullptr)
      EXPECT_EQ(k, nullptr) << c.text;
    else
      EXPECT_TRUE(k != nullptr && std::string(k->name) == c.found) << c.text;
  }
  // Null stands outside the loop because the loop streams c.text into its failure message.
  EXPECT_EQ(FindStatementKeyword(nullptr), nullptr);
}

TEST(DepartmentPatterns, Match) {
  // A star takes the rest of the code and a question mark any one character, a blank included. A
  // blank in the pattern matches only a blank, so "A?B " refuses "A1BX", and a short pattern such
  // as "D1" counts as blank-filled.
  struct Case {
    const char* pattern;
    const char* dept;
    bool match;
  } cases[] = {
      {"A***", "A1B ", true}, {"A***", "B1B ", false}, {"A?B ", "A1B ", true}, {"A?B ", "A9B ", true},
      {"A?B ", "A1BX", false}, {"A?B ", "A1C ", false}, {"*", "ZZZZ", true},  {"    ", "    ", true},
      {"    ", "D1  ", false}, {"D1", "D1  ", true},     {"??", "    ", true},
  };
  for (const Case& c : cases) EXPECT_EQ(MatchDepartmentPattern(c.pattern, c.dept), c.match) << c.pattern << "|" << c.dept;
}

class GlKeywordsTest : public StatementFixture {
 public:
  // EXPECT_NE doesn't stop the test, so an unknown keyword gives 0 here and is never called
  // through null.
  double value(const char* keyword, const char* spec) {
    const StatementKeyword* k = FindStatementKeyword(keyword);
    EXPECT_NE(k, nullptr) << keyword;
    return k == nullptr ? 0 : k->Value(&db, spec);
  }
};

// With a period number the figures follow the period; with period 0 they follow the dates. YTD to
// 20 April is 100 + 40 = 140 under period 0, but 160 under period 5 although the dates are the
// same. QTD in period 5 covers the whole quarter, 40 + 20 + 7 = 67. In period 1 the month before
// is period 12 of last year, hence PTD LM 200 and BAL LM 1250.
TEST_F(GlKeywordsTest, KeywordValuesOverTheLedger) {
  postLedger();
  struct Case {
    const char* keyword;
    const char* spec;
    int period;
    const char* from;
    const char* to;
    int inventory;
    double expected;
  } cases[] = {
      // 1110: opening 1000 + 50 + 300 - 100; postings 100 (p1), 40 (p4), 20 (p5), 7 (p6).
      {"BAL", "1110", 5, "20260501", "20260531", 0, 1410},
      {"BEG.BAL", "1110", 5, "20260501", "20260531", 0, 1250},
      {"BEG.BAL LY", "1110", 5, "20260501", "20260531", 0, 1000},
      {"QTD", "1110", 5, "20260501", "20260531", 0, 67},
      {"QTD LQ", "1110", 5, "20260501", "20260531", 0, 100},
      {"QT. 2", "1110", 1, "20260101", "20260131", 0, 67},
      {"BAL LM", "1110", 1, "20260101", "20260131", 0, 1250},
      {"BAL 12 LY", "1110", 1, "20260101", "20260131", 0, 1250},
      {"BAL LM", "1110", 5, "20260501", "20260531", 0, 1390},
      {"PTD LM", "1110", 1, "20260101", "20260131", 0, 200},
      {"PTD LM", "1110", 5, "20260501", "20260531", 0, 40},
      {"YTD", "1110", 0, "20260101", "20260420", 0, 140},
      {"YTD", "1110", 5, "20260101", "20260420", 0, 160},
      {"YTD LY", "1110", 12, "20260101", "20260420", 0, 250},
      {"BAL LY", "1110", 1, "20260101", "20260131", 0, 1050},
      {"PTD", "1110", 0, "20260401", "20260531", 0, 60},
      {"PTD LY", "1110", 12, "20260401", "20260531", 0, 200},
      {"PD. 4", "1110", 9, "20260401", "20260531", 0, 40},
      {"PD. 1 LY", "1110", 9, "20260401", "20260531", 0, 50},
      {"BAL 4", "1110", 9, "20260401", "20260531", 0, 1390},
      {"PD.13", "1110", 9, "20260401", "20260531", 0, 0},
      // Budgets of 4100: 10, 20, 30 in periods 4 to 6.
      {"QTD BD", "4100", 5, "20260501", "20260531", 0, 60},
      {"PD. 5 BD", "4100", 1, "20260501", "20260531", 0, 20},
      {"YTD BD", "4100", 5, "20260501", "20260531", 0, 30},
      {"PTD BD", "4100", 6, "20260501", "20260531", 0, 30},
      // Ending (I) and beginning (B) inventory of 1200.
      {"PTD", "1200", 3, "20260301", "20260331", 2, 900},
      {"PTD", "1200", 3, "20260301", "20260331", 1, 850},
      {"BAL", "1200", 3, "20260301", "20260331", 1, 800},
      {"BEG.BAL", "1200", 3, "20260301", "20260331", 2, 800},
      {"QTD", "1200", 5, "20260501", "20260531", 2, 970},
      {"QTD", "1200", 5, "20260501", "20260531", 1, 900},
      {"BAL LY", "1200", 3, "20260301", "20260331", 2, 530},
      {"BEG.BAL LY", "1200", 3, "20260301", "20260331", 1, 500},
  };
  for (const Case& c : cases) {
    // Inventory 2 asks for the ending value and 1 for the beginning one. The beginning of a
    // quarter is the end of the period before it: QTD of 1200 in period 5 gives 900 for 1, the
    // same 900 that period 3 ends with.
    setRun(c.period, c.from, c.to);
    RunningStatement run(true, c.inventory);
    EXPECT_NEAR(value(c.keyword, c.spec), c.expected, 0.001)
        << c.keyword << " over " << c.spec << " at p=" << c.period << " inventory " << c.inventory;
  }
}

TEST_F(GlKeywordsTest, CreditBalancesArePositiveOnlyInAStatement) {
  postLedger();
  setRun(3, "20260301", "20260331");
  {
    // The block ends this statement before the one below, built with false, takes its place; the
    // same account 2100 then changes from 1000 to -1000.
    RunningStatement run;
    EXPECT_DOUBLE_EQ(value("BAL", "2100"), 1000);
    EXPECT_DOUBLE_EQ(value("BAL", "1120"), 1000);
    // Budgets are taken as they stand.
    EXPECT_DOUBLE_EQ(value("PD. 4 BD", "4100"), 10);
  }
  RunningStatement outside(false);
  EXPECT_DOUBLE_EQ(value("BAL", "2100"), -1000);
  EXPECT_DOUBLE_EQ(EvalBal12Keyword(&db, "2100"), -1000);
  // The report callback on the account GLACC stands on.
  DATA4* acc = SelectGLACC1(db);
  ASSERT_EQ(d4seek(acc, "2100"), 0);
  CRwtReport report(&db, nullptr, nullptr, kGlBalanceReportCallbacks);
  // Walks the callback table to its null name and copies the double out at once, so a later call
  // can't change a value already returned. A name not in the table fails the test and yields 0.
  auto call = [&](const char* name, const char* argument = "") {
    for (const RwtCallback* c = kGlBalanceReportCallbacks; c->name != nullptr; ++c)
      if (std::string(c->name) == name) return *static_cast<const double*>(c->function(&report, argument));
    ADD_FAILURE() << name;
    return 0.0;
  };
  EXPECT_DOUBLE_EQ(call("nBalance"), -1000);
  EXPECT_DOUBLE_EQ(call("nNet"), -1000);
  // A summary account sums its posting accounts at any depth.
  ASSERT_EQ(d4seek(acc, "1100"), 0);
  // 1110 stands at 1250 + 100 = 1350 in period 3 and 1120 at 1000, so 1100 shows 2350. nBAL_LDX
  // leaves out the 1000 of 1120.
  EXPECT_DOUBLE_EQ(call("nBalance"), 1250 + 100 + 1000);
  EXPECT_DOUBLE_EQ(call("nBAL_LDX"), 1250 + 100);
  // Row callbacks on the current balance record.
  ASSERT_TRUE(seekBalance(K("2100")));
  // The whole 1000 of 2100 is a credit of period 3. So nPTD with -1 and nBAL with 2 find nothing,
  // while nBAL with 99, past the last period, still gives the full -1000.
  EXPECT_DOUBLE_EQ(call("nPTD_CR"), 1000);
  EXPECT_DOUBLE_EQ(call("nPTD_DB"), 0);
  EXPECT_DOUBLE_EQ(call("nPTD"), -1000);
  EXPECT_DOUBLE_EQ(call("nPTD", "-1"), 0);
  EXPECT_DOUBLE_EQ(call("nBAL", "2"), 0);
  EXPECT_DOUBLE_EQ(call("nBAL", "99"), -1000);
  EXPECT_DOUBLE_EQ(call("nBAL_LD"), 0);
  // GLACC still stands on 1100 from the sum above and must be moved back before the balance sheet
  // callbacks are called.
  ASSERT_EQ(d4seek(acc, "2100"), 0);
  EXPECT_DOUBLE_EQ(call("nBSHT_CR"), 1000);
  EXPECT_DOUBLE_EQ(call("nBSHT_DB"), 0);
  EXPECT_DOUBLE_EQ(call("nBAL_INC"), 0);
  // Both tables are positioned, the balance row and its account. The result is the 500 of
  // department A1B alone, not the 200 that 5200 has over its departments.
  ASSERT_TRUE(seekBalance(K("5200", "A1B")));
  ASSERT_EQ(d4seek(acc, "5200"), 0);
  EXPECT_DOUBLE_EQ(call("nBAL_EXP"), 500);
  EXPECT_DOUBLE_EQ(call("nBSHT_DB"), 0);
}

// An account named twice is counted twice: "1151,1151" gives 5 + 5 = 10. A line sign keeps only
// the balances of that sign, so 5200 gives 500 for plus, -300 for minus and 200 for blank. When
// line and column both name a department the line's wins: A9B against A1B gives -300.
TEST_F(GlKeywordsTest, SpecificationsAndDepartments) {
  postLedger();
  struct Case {
    const char* spec;
    const char* runDept;
    char lineSign;
    const char* lineDept;
    const char* columnDept;
    double expected;
  } cases[] = {
      // The range skips the summaries 1100 and 1150 but takes 1151 below them.
      {"1100~1199", "*", ' ', "", "", 1410 + 1000 + 5},
      {" 1100 ", "*", ' ', "", "", 1410 + 1000 + 5},
      {"1000", "*", ' ', "", "", 1410 + 1000 + 5},
      {"1150", "*", ' ', "", "", 5},
      {"1151,1151", "*", ' ', "", "", 10},
      {"4100, 4100", "*", ' ', "", "", 200},
      {"9999", "*", ' ', "", "", 0},
      {"8000~8999, 1151", "*", ' ', "", "", 5},
      // 5200: 500 in A1B, -300 in A9B.
      {"5200", "*", '-', "", "", -300},
      {"5200", "*", '+', "", "", 500},
      {"5200", "*", ' ', "", "", 200},
      {"5200", "A***", ' ', "", "", 200},
      {"5200", "A?B ", ' ', "", "", 200},
      {"5200", "A1B", ' ', "", "", 500},
      {"5200", "B***", ' ', "", "", 0},
      {"5200", "*", ' ', "A9B", "", -300},
      {"5200", "*", ' ', "", "A1?", 500},
      {"5200", "*", ' ', "A9B", "A1B", -300},
      // 5100 keeps balances only with a department: nothing under a blank run pattern.
      {"5100", "", ' ', "", "", 0},
      {"5100", "*", ' ', "", "", 25},
      // 4100 with and without department.
      {"4100", "", ' ', "", "", 60},
      {"4100", "D1", ' ', "", "", 40},
  };
  for (const Case& c : cases) {
    setRun(5, "20260101", "20260531", c.runDept);
    RunningStatement run;
    GlStatementContext().lineSign = c.lineSign;
    GlStatementContext().lineDept = c.lineDept;
    GlStatementContext().columnDept = c.columnDept;
    EXPECT_NEAR(value("BAL", c.spec), c.expected, 0.001) << c.spec << " run " << c.runDept << " sign " << c.lineSign;
    // The evaluation above has put the sign back to blank, so a sign holds for one value and
    // doesn't reach the next.
    EXPECT_EQ(GlStatementContext().lineSign, ' ');
  }
}

}  // namespace
}  // namespace qvtest
