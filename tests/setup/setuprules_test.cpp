// The set-up rules as tables of cases.
#include "setup/setuprules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

TEST(ProrateRates, PairCases) {
  struct Case {
    double typed, other;
    char before;
    bool accepted;
    int message;
    char after;
  };
  const Case cases[] = {
      {60, 40, 'N', true, 0, 'A'},        // 60 and 40 turn 'N' into 'A'
      {40, 60, 'Y', true, 0, 'Y'},        // other values are kept
      {30, 60, 'A', false, 93, 'A'},      // 60 then 30: refused
      {0, 0, 'A', true, 0, 'N'},          // both zero turn prorating off
      {0, 0, 'Y', true, 0, 'N'},
      {33.333, 66.667, 'N', true, 0, 'A'},  // compared at two decimals
      {33.33, 66.66, 'N', false, 93, 'N'},
      {100, 0, 'N', true, 0, 'A'},
  };
  for (const Case& c : cases) {
    char prorate = c.before;
    RuleAnswer a = CheckProrateRates(c.typed, c.other, &prorate);
    EXPECT_EQ(a.accepted, c.accepted) << c.typed << "/" << c.other;
    EXPECT_EQ(a.message, c.message) << c.typed << "/" << c.other;
    EXPECT_EQ(prorate, c.after) << c.typed << "/" << c.other;
  }
}

TEST(CreditLines, AmountCases) {
  struct Case {
    int line;
    double typed;
    bool minus;
    double previous;
    bool accepted;
    int message;
    bool blankLevel;
  };
  const Case cases[] = {
      {0, 1000, false, 0, true, 0, false},       // A takes any amount
      {0, 5, true, 0, false, 89, false},         // a minus sign is refused
      {1, 5, true, 1000, false, 89, false},
      {1, 500, false, 0, false, 90, false},      // B while A is zero
      {1, 1000, false, 1000, false, 91, false},  // B must exceed A
      {1, 999.99, false, 1000, false, 91, false},
      {1, 1000.01, false, 1000, true, 0, false},
      {1, 0, false, 1000, true, 0, true},        // clearing B blanks its level
      {4, 0, false, 0, true, 0, true},           // a zero under an empty line stays possible
  };
  for (const Case& c : cases) {
    bool blank = false;
    RuleAnswer a = CheckCreditAmount(c.line, c.typed, c.minus, c.previous, &blank);
    EXPECT_EQ(a.accepted, c.accepted) << c.line << " " << c.typed;
    EXPECT_EQ(a.message, c.message) << c.line << " " << c.typed;
    EXPECT_EQ(blank, c.blankLevel) << c.line << " " << c.typed;
  }
}

TEST(CreditLines, LevelCases) {
  struct Case {
    int line;
    char typed, previous;
    bool hasAmount;
    bool accepted;
    int message;
    bool warning, blankLevel;
  };
  const Case cases[] = {
      {0, '3', ' ', true, true, 0, false, false},
      {1, '5', '3', true, true, 0, false, false},
      {1, '3', '3', true, true, 0, false, false},   // equal is enough
      {1, '2', '3', true, false, 92, false, false},  // lower with an amount
      {1, '2', '3', false, true, 0, false, true},    // lower without: blanked
      {2, '9', '4', true, true, 94, true, false},    // 9 warns
      {0, '9', ' ', true, true, 94, true, false},
      {1, ' ', '0', true, true, 0, false, false},    // blank counts as 0
  };
  for (const Case& c : cases) {
    bool blank = false;
    RuleAnswer a = CheckCreditLevel(c.line, c.typed, c.previous, c.hasAmount, &blank);
    EXPECT_EQ(a.accepted, c.accepted) << c.line << c.typed;
    EXPECT_EQ(a.message, c.message) << c.line << c.typed;
    EXPECT_EQ(a.warning, c.warning) << c.line << c.typed;
    EXPECT_EQ(blank, c.blankLevel) << c.line << c.typed;
  }
}

TEST(Calendar, LayoutsFromTheFiscalStart) {
  struct Case {
    const char* start;
    std::vector<std::pair<int, std::pair<const char*, const char*>>> periods;  // 0-based
  };
  const Case cases[] = {
      {"20260101",
       {{0, {"20260101", "20260131"}}, {1, {"20260201", "20260228"}}, {11, {"20261201", "20261231"}},
        {12, {"20270101", "20270131"}}, {23, {"20271201", "20271231"}}}},
      {"20270615",  // mid-month: the day stays in the first start only
       {{0, {"20270615", "20270630"}}, {1, {"20270701", "20270731"}}, {8, {"20280201", "20280229"}},
        {23, {"20290501", "20290531"}}}},
      {"20231001", {{4, {"20240201", "20240229"}}, {11, {"20240901", "20240930"}}}},
  };
  for (const Case& c : cases) {
    Calendar cal;
    ASSERT_TRUE(LayOutCalendar(c.start, &cal));
    EXPECT_EQ(FirstBadPeriod(cal), -1) << c.start;
    for (const auto& [p, dates] : c.periods) {
      EXPECT_EQ(cal.begin[static_cast<size_t>(p)], dates.first) << c.start << " period " << p + 1;
      EXPECT_EQ(cal.end[static_cast<size_t>(p)], dates.second) << c.start << " period " << p + 1;
    }
    for (int p = 0; p + 1 < kCalendarPeriods; ++p)
      EXPECT_EQ(AddDays(cal.end[static_cast<size_t>(p)], 1), cal.begin[static_cast<size_t>(p + 1)]);
  }
  Calendar cal;
  EXPECT_FALSE(LayOutCalendar("20260230", &cal));
  EXPECT_FALSE(LayOutCalendar("2026013", &cal));
}

TEST(Calendar, EndDatesMoveTheNextStartAndAreCheckedBeforeSaving) {
  Calendar cal;
  ASSERT_TRUE(LayOutCalendar("20260101", &cal));
  RuleAnswer a = SetPeriodEnd(&cal, 0, "20260125");
  EXPECT_TRUE(a.accepted);
  EXPECT_EQ(cal.end[0], "20260125");
  EXPECT_EQ(cal.begin[1], "20260126");
  a = SetPeriodEnd(&cal, 2, "20260228");  // before period 3's start
  EXPECT_FALSE(a.accepted);
  EXPECT_EQ(a.message, kMsgPeriodEndBeforeStart);
  EXPECT_EQ(cal.end[2], "20260331");
  a = SetPeriodEnd(&cal, 23, "20280110");  // the last moves nothing after it
  EXPECT_TRUE(a.accepted);
  EXPECT_EQ(FirstBadPeriod(cal), -1);
  // Period 2 moved past its end by a later period-1 end: not saved, focus there.
  a = SetPeriodEnd(&cal, 0, "20260305");
  EXPECT_TRUE(a.accepted);
  EXPECT_EQ(FirstBadPeriod(cal), 1);
  cal.begin[5] = "        ";
  EXPECT_EQ(FirstBadPeriod(cal), 1);
}

TEST(SeriesAccounts, TakenFromElsewherePerType) {
  struct Case {
    const char* type;
    std::vector<int> elsewhere;  // with perpetual records on
    std::vector<int> periodic;   // with them off
  };
  const std::vector<Case> cases = {
      {"AE", {4}, {4}},          {"PS", {4}, {4}},         {"AI", {2}, {2}},           {"OI", {2}, {2}},
      {"RE", {2}, {2}},          {"BV", {2}, {2}},         {"BW", {2}, {2}},           {"QP", {2}, {2}},
      {"BD", {1}, {1}},          {"BU", {1}, {1}},         {"BQ", {1, 4}, {1, 4}},     {"BT", {1, 2}, {1, 2}},
      {"CN", {4, 5}, {4, 5}},    {"HP", {5, 7}, {5, 7}},   {"HS", {2, 4, 8, 9}, {2, 4, 8, 9}},
      {"IV", {2, 5, 6}, {2, 5, 6}}, {"OE", {5}, {5}},      {"RR", {4}, {4}},           {"CA", {1}, {}},
      {"JU", {1}, {}},           {"OU", {2}, {}},          {"DR", {}, {}},             {"GL", {}, {}},
      {"RL", {}, {}},            {"  ", {}, {}},
  };
  for (const Case& c : cases) {
    for (bool perpetual : {true, false}) {
      const std::vector<int>& expected = perpetual ? c.elsewhere : c.periodic;
      for (int n = 1; n <= 12; ++n) {
        bool want = std::find(expected.begin(), expected.end(), n) != expected.end();
        EXPECT_EQ(SeriesAccountFromElsewhere(c.type, n, perpetual), want)
            << c.type << " ACCNUM" << n << (perpetual ? " perpetual" : " periodic");
      }
    }
  }
}

TEST(Methods, ChequeBankAndAccountRules) {
  // A payment method with a bank and no cheques keeps no account of its own.
  MethodRow pay;
  pay.bank = "KBANK";
  pay.account = "1110-01";
  EXPECT_TRUE(ValidateMethodCheque(&pay, 'N', true).accepted);
  EXPECT_EQ(pay.account, "");
  EXPECT_FALSE(MethodAccountActive(&pay));
  EXPECT_TRUE(ValidateMethodBank(&pay, true).accepted);

  // A collection method switched to cheques loses its bank, and then needs an account.
  MethodRow col;
  std::strcpy(col.type, "ZR");
  col.bank = "SCB";
  RuleAnswer a = ValidateMethodCheque(&col, 'Y', true);
  EXPECT_EQ(col.bank, "");
  EXPECT_FALSE(a.accepted);
  EXPECT_EQ(a.message, kMsgMethodNeedsAccount);
  EXPECT_FALSE(MethodBankActive(col));
  EXPECT_TRUE(MethodAccountActive(&col));

  // A payment method by cheque keeps its bank and needs an account on save.
  MethodRow chq;
  chq.bank = "KBANK";
  EXPECT_TRUE(ValidateMethodCheque(&chq, 'Y', false).accepted);
  EXPECT_EQ(chq.bank, "KBANK");
  EXPECT_TRUE(MethodBankActive(chq));
  EXPECT_EQ(ValidateMethodBank(&chq, true).message, kMsgMethodNeedsAccount);
  chq.account = "9999";
  EXPECT_TRUE(ValidateMethodAccount(&chq, true, false, false).accepted);   // link off: anything
  EXPECT_FALSE(ValidateMethodAccount(&chq, true, true, false).accepted);   // link on: must exist
  EXPECT_TRUE(ValidateMethodAccount(&chq, true, true, true).accepted);

  // Neither bank nor account: refused on save only.
  MethodRow none;
  EXPECT_TRUE(ValidateMethodAccount(&none, false, true, false).accepted);
  EXPECT_EQ(ValidateMethodAccount(&none, true, true, false).message, kMsgMethodNeedsAccount);
}

TEST(LocationGroups, ClosingCases) {
  struct Case {
    std::vector<std::string> groups;
    bool switchOn;
    CloseStep step;
  };
  const std::vector<Case> cases = {
      {{"A1  ", "    "}, false, CloseStep::kRefuse},
      {{"    ", "B2  ", "    "}, true, CloseStep::kRefuse},
      {{"    ", "    "}, true, CloseStep::kAskSwitchOff},
      {{"    "}, false, CloseStep::kClose},
      {{"A1  ", "B2  "}, false, CloseStep::kAskSwitchOn},
      {{"A1  "}, true, CloseStep::kClose},
      {{}, true, CloseStep::kClose},
      {{}, false, CloseStep::kClose},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LocationCloseStep(ClassifyLocationGroups(c.groups), c.switchOn), c.step)
        << c.groups.size() << " " << c.switchOn;
}

}  // namespace
