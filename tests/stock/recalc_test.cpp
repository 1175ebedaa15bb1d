// Applying card lines: the average cost of every line checked against an
// independent calculator, the balances, returns, count lines, the other
// item types, and random histories whose invariants must hold after each
// step.
#include "stock/recalc.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/date4.h"
#include "ledger/journal.h"
#include "stock/stockitems.h"
#include "stock/stockpost.h"
#include "stock_fixture.h"
#include "qvtable_stcrd.h"

namespace qvtest {
namespace {

// Enters stock card lines through the fixture's helpers and compares what the recalculation stored
// with figures from the separate Calculate(). Lines are entered in one order and costed in the
// order of their keys (date, code, document, line number), so a back-dated line changes the cost
// of those after it. Each stored line carries its value and the running quantity and value before
// it, and the item and location totals must agree with the end of that run. Later fixtures switch
// on cost by location and the ledger, where the journal has to follow the card as well.
class RecalcTest : public StockFixture {
 public:
  void SetUp() override {
    StockFixture::SetUp();
    setUpCompany();
  }
};

// One card line. The code is the POSOPR character, which goes on past '9' in character order: ':'
// is 10, ';' is 11, '<' is 12 and '=' is 13. For an issue the amount is the selling amount and
// must not affect the cost.
struct Op {
  const char* date;
  char code;
  double qty, amount;
};
// The lines stand in the order of entry, which for the back-dated cases is not the order of their
// dates. The last result belongs to the last line entered.
struct Scenario {
  const char* name;
  double standard;
  const char* policy;
  std::vector<Op> ops;
  int lastResult;
};

// Every line's value and the item's totals as the calculator has them.
TEST_F(RecalcTest, AverageCostAgainstTheCalculator) {
  // In the back-dated receipt case the sale of 5 first costs 5 x 10.00 = 50. The receipt of 10 for
  // 300, entered later but dated earlier, raises the average to 400 / 20 = 20.00, so the stored
  // sale must change to 100. Policies N and A report 605 for the issue above on hand, yet their
  // cards and totals are compared like the others.
  const Scenario scenarios[] = {
      {"issue below on hand", 0, "Y", {{"20260301", '0', 10, 1000}, {"20260310", '9', 4, 900}}, 0},
      {"issue of all on hand", 0, "Y", {{"20260301", '0', 10, 1000}, {"20260310", '9', 10, 900}}, 0},
      {"issue above on hand, policy Y", 50, "Y", {{"20260301", '0', 10, 1000}, {"20260310", '9', 15, 900}}, 0},
      {"issue above on hand, policy N", 50, "N", {{"20260301", '0', 10, 1000}, {"20260310", '6', 15, 0}}, 605},
      {"issue above on hand, policy A", 50, "A", {{"20260301", '0', 10, 1000}, {"20260310", '9', 15, 900}}, 605},
      {"none on hand", 20, "", {{"20260310", '9', 5, 900}}, 0},
      {"capped at the running value", 0, "Y",
       {{"20260301", '0', 2, 0.01}, {"20260302", '9', 1, 5}, {"20260303", '1', 1, 0}, {"20260304", '9', 1, 5}}, 0},
      {"recovery from negative stock", 10, "Y",
       {{"20260301", '9', 5, 90}, {"20260305", '0', 10, 200}, {"20260310", '9', 5, 90}}, 0},
      {"back-dated receipt re-costs the sale", 0, "Y",
       {{"20260301", '0', 10, 100}, {"20260310", '9', 5, 90}, {"20260305", '0', 10, 300}}, 0},
      {"back-dated sale", 0, "Y",
       {{"20260301", '0', 10, 100}, {"20260310", '0', 10, 300}, {"20260305", '9', 5, 90}}, 0},
      {"value adjustment", 0, "Y", {{"20260301", '0', 10, 100}, {"20260302", '5', 0, 50}, {"20260310", '9', 5, 90}},
       0},
      {"codes 12 and 13 move nothing", 0, "Y",
       {{"20260301", '0', 10, 100}, {"20260302", '<', 3, 40}, {"20260303", '=', 0, 40}, {"20260310", '9', 5, 90}},
       0},
      {"a year of mixed lines", 7, "Y",
       {{"20260115", '0', 12, 123.45}, {"20260120", '9', 5, 100}, {"20260201", '1', 3, 40.10},
        {"20260105", '6', 4, 0}, {"20260301", '9', 9, 300}, {"20260210", '0', 1, 9.99}, {"20260110", '9', 1, 1}},
       0},
  };
  int n = 0;
  for (const Scenario& s : scenarios) {
    SCOPED_TRACE(s.name);
    // All scenarios share one company, so each gets its own item and its own document numbers.
    std::string item = "ITEM" + std::to_string(++n);
    addItem(item, "AVG", {{"STNPR", Num(s.standard)}, {"NEGALLOW", s.policy}});
    std::vector<CalcLine> calc;
    int doc = 0, rc = 0;
    for (const Op& op : s.ops) {
      std::string number = "D" + std::to_string(n) + "-" + std::to_string(++doc);
      rc = addLine(item, number, op.date, op.code, op.qty, op.amount);
      // The key must be built exactly as the card stores it, with the document padded to 12
      // characters, because the calculator's figures are looked up by the stored line's key.
      calc.push_back({std::string(op.date) + op.code + PadText(number, 12) + "001", op.code, op.qty, op.amount});
    }
    EXPECT_EQ(rc, s.lastResult);
    CalcResult expected = Calculate(calc, s.standard);
    std::vector<StoredCard> stored = card(item);
    ASSERT_EQ(stored.size(), calc.size());
    for (const StoredCard& line : stored) {
      SCOPED_TRACE(line.key);
      EXPECT_NEAR(line.value, expected.value[line.key], 0.001);
      // The running figures are the state before the line, not after it, so the first line of a
      // card without a brought-forward balance has zeros here.
      EXPECT_NEAR(line.runQty, expected.before[line.key].first, 0.001);
      EXPECT_NEAR(line.runValue, expected.before[line.key].second, 0.001);
    }
    auto totals = itemFields(item, {"TOTBAL", "TOTVAL"});
    EXPECT_NEAR(totals["TOTBAL"], expected.qty, 0.001);
    EXPECT_NEAR(totals["TOTVAL"], expected.total, 0.001);
    EXPECT_NEAR(locField(item, "01", "LOCBAL"), expected.qty, 0.001);
  }
}

TEST_F(RecalcTest, ShortageNamesTheItem) {
  addItem("SHORT", "AVG", {{"NEGALLOW", "N"}});
  EXPECT_EQ(addLine("SHORT", "S1", "20260310", '9', 2, 10), 605);
  // With nothing on hand the issue of 2 is short. The item comes back at the full field width of
  // 20, so it is compared with the padded code.
  EXPECT_EQ(std::string(StockShortageItem()), PadText("SHORT", 20));
  // The line is written all the same.
  EXPECT_NEAR(itemFields("SHORT", {"TOTBAL"})["TOTBAL"], -2, 0.001);
}

// Another user's line appended but not yet applied (it waits for the item)
// while this user adds a line before it: the new line starts from the state
// after the lines already applied, not from the waiting line's blank state;
// when the pass has gone over the waiting line, applying it later starts
// from the state that pass left before it.
TEST_F(RecalcTest, LinesAppendedButNotYetApplied) {
  struct Line {
    const char* doc;
    const char* date;
    char code;
    double qty, amount;
    bool waits;  // appended now, applied after the others
  };
  // In the second history R0 lands before the sale of 3: 0.5 on hand take the 5.00 with them and
  // the missing 2.5 go out at the standard price of 1.00, leaving -2.50. The receipt of 2 for 100
  // then makes 97.50 at a quantity of -0.5.
  const std::vector<std::vector<Line>> scenarios = {
      {{"R1", "20260301", '0', 10, 100, false}, {"SA", "20260320", '9', 4, 0, true},
       {"R2", "20260310", '0', 10, 300, false}},
      // The pass over the waiting sale finds 0.5 short with value 97.50 left.
      {{"S1", "20260301", '9', 3, 0, false}, {"R1", "20260302", '0', 2, 100, false},
       {"SA", "20260320", '9', 2, 0, true}, {"R0", "20260201", '0', 0.5, 5, false}},
  };
  int n = 0;
  for (const auto& lines : scenarios) {
    std::string item = "W" + std::to_string(++n);
    SCOPED_TRACE(item);
    addItem(item, "AVG", {{"STNPR", "1"}});
    std::vector<CalcLine> calc;
    std::vector<std::string> waiting;
    for (const Line& l : lines) {
      std::string doc = l.doc + std::to_string(n);
      // Waiting lines go into the calculation too, since the card must end up as if all lines had
      // been applied in the usual way.
      calc.push_back({std::string(l.date) + l.code + PadText(doc, 12) + "001", l.code, l.qty, l.amount});
      if (!l.waits) {
        ASSERT_EQ(addLine(item, doc, l.date, l.code, l.qty, l.amount), 0);
        continue;
      }
      // Appended straight to the table, which leaves the running fields blank and the totals
      // untouched until RecalcStockCard is called for the line below.
      append(db.STCRD_data, {{"STKCOD", item}, {"LOCCOD", "01"}, {"DOCNUM", doc}, {"SEQNUM", "001"},
                             {"DOCDAT", l.date}, {"POSOPR", std::string(1, l.code)}, {"TRNQTY", Num(l.qty)},
                             {"TFACTOR", "1"}, {"NETVAL", Num(l.amount)}});
      waiting.push_back(doc);
    }
    for (const std::string& doc : waiting) {
      ASSERT_TRUE(seekLine(doc));
      // The record is loaded from the line just found, so the seek must come first. The line is
      // already in the file and kCardAdd only has to apply it.
      StockCardRecord r;
      LoadCardRecord(&db, &r);
      ASSERT_EQ(RecalcStockCard(&db, kCardAdd, &r), 0);
    }
    CalcResult expected = Calculate(calc, 1);
    for (const StoredCard& line : card(item)) {
      SCOPED_TRACE(line.key);
      EXPECT_NEAR(line.value, expected.value[line.key], 0.001);
      EXPECT_NEAR(line.runQty, expected.before[line.key].first, 0.001);
      EXPECT_NEAR(line.runValue, expected.before[line.key].second, 0.001);
    }
    auto totals = itemFields(item, {"TOTBAL", "TOTVAL"});
    EXPECT_NEAR(totals["TOTBAL"], expected.qty, 0.001);
    EXPECT_NEAR(totals["TOTVAL"], expected.total, 0.001);
  }
  // A line appended as a copy of another keeps that line's running state
  // until it is applied: its add starts from the lines after it all the same.
  addItem("WC", "AVG");
  ASSERT_EQ(addLine("WC", "R1", "20260301", '0', 10, 100), 0);
  ASSERT_EQ(addLine("WC", "S1", "20260320", '9', 5, 0), 0);
  // Carries the running state of R1, the first line, where nothing was on hand. Starting from it
  // would lose R1's 10 worth 100.
  append(db.STCRD_data, {{"STKCOD", "WC"}, {"LOCCOD", "01"}, {"DOCNUM", "R2"}, {"SEQNUM", "001"},
                         {"DOCDAT", "20260310"}, {"POSOPR", "0"}, {"TRNQTY", "10"}, {"TFACTOR", "1"},
                         {"NETVAL", "300"}, {"RUNKEY", "20260301" "0R1          001"}, {"RUNQTY", "0"},
                         {"RUNVAL", "0"}});
  ASSERT_TRUE(seekLine("R2"));
  StockCardRecord r;
  LoadCardRecord(&db, &r);
  ASSERT_EQ(RecalcStockCard(&db, kCardAdd, &r), 0);
  // The lines come back in key order, not in order of entry: index 1 is R2 of the 10th, index 2
  // the sale of the 20th.
  std::vector<StoredCard> copied = card("WC");
  ASSERT_EQ(copied.size(), 3u);
  EXPECT_NEAR(copied[1].runQty, 10, 1e-9);
  EXPECT_NEAR(copied[1].runValue, 100, 1e-9);
  EXPECT_NEAR(copied[2].value, 100, 1e-9);  // 5 x 400 / 20
}

// A line dated after the periods is named with its date as the company
// writes dates, in its era, not as the card stores it; once.
TEST_F(RecalcTest, ALineAfterThePeriodsIsNamedWithItsDateInTheCompanysEra) {
  // The era is kept outside the fixture, so a new SetUp does not bring it back; it is saved here
  // and restored at the end.
  const int era = IsBuddhistEra();
  for (const auto& [buddhist, shown] : {std::pair{0, "05/01/2028"}, std::pair{1, "05/01/2571"}}) {
    SCOPED_TRACE(shown);
    // A fresh company for each era, so that item P and document B4 can be entered a second time.
    TearDown();
    SetUp();
    SetBuddhistEra(buddhist);
    addItem("P");
    messages.boxes.clear();
    // A date after the periods is no error: the line is accepted with result 0 and only a message
    // is shown. The year 2571 is 2028 + 543.
    EXPECT_EQ(addLine("P", "B4", "20280105", '0', 5, 50), 0);
    ASSERT_EQ(messages.numbers(), std::vector<int>{2164});
    const std::string text = messages.boxes[0].text;
    EXPECT_NE(text.find(shown), std::string::npos) << text;
    EXPECT_EQ(text.find("20280105"), std::string::npos) << text;
  }
  SetBuddhistEra(era);
}

// The movement of a line lands in the period of its date, in the
// brought-forward fields before the year, and nowhere after the periods.
TEST_F(RecalcTest, BalancesByPeriod) {
  addItem("P");
  EXPECT_EQ(addLine("P", "B1", "20251215", '0', 4, 40), 0);
  EXPECT_EQ(addLine("P", "B2", "20260315", '0', 2, 30), 0);
  // The periods are 24 months from January 2026, so the last day of 2027 still falls in QTY24. B4,
  // five days later, is past the end.
  EXPECT_EQ(addLine("P", "B3", "20271231", '9', 1, 30), 0);
  messages.boxes.clear();
  EXPECT_EQ(addLine("P", "B4", "20280105", '0', 5, 50), 0);
  EXPECT_EQ(messages.numbers(), std::vector<int>{2164});
  EXPECT_NEAR(locField("P", "01", "OPNBAL"), 4, 1e-9);
  EXPECT_NEAR(locField("P", "01", "OPNVAL"), 40, 1e-9);
  EXPECT_NEAR(locField("P", "01", "QTY03"), 2, 1e-9);
  EXPECT_NEAR(locField("P", "01", "QTY24"), -1, 1e-9);
  auto item = itemFields("P", {"OPNBAL", "OPNVAL", "TOTBAL", "TOTVAL", "UNITPR"});
  EXPECT_NEAR(item["OPNBAL"], 4, 1e-9);
  EXPECT_NEAR(item["OPNVAL"], 40, 1e-9);
  EXPECT_NEAR(item["TOTBAL"], 5, 1e-9);  // the line after the periods is not counted
  // The card itself still values the late line.
  EXPECT_NEAR(card("P").back().value, 50, 1e-9);

  double q, v, avg;
  // Period 0 stands for the brought-forward balance alone.
  EXPECT_EQ(GetItemPeriodBalance(&db, PadText("P", 20).c_str(), 0, &q, &v, &avg), 0);
  EXPECT_NEAR(q, 4, 1e-9);
  // A period's balance includes the movements up to its end: 4 + 2 = 6 and 40 + 30 = 70.
  EXPECT_EQ(GetItemPeriodBalance(&db, PadText("P", 20).c_str(), 3, &q, &v, &avg), 0);
  EXPECT_NEAR(q, 6, 1e-9);
  EXPECT_NEAR(v, 70, 1e-9);
  // The balance at a date includes that day's lines: the receipt of the 15th is missing on the
  // 14th and counted on the 15th. The average is 70 / 6, rounded to four decimals.
  EXPECT_EQ(GetItemBalanceAtDate(&db, PadText("P", 20).c_str(), "20260314", &q, &v, &avg), 0);
  EXPECT_NEAR(q, 4, 1e-9);
  EXPECT_EQ(GetItemBalanceAtDate(&db, PadText("P", 20).c_str(), "20260315", &q, &v, &avg), 0);
  EXPECT_NEAR(q, 6, 1e-9);
  EXPECT_NEAR(avg, 11.6667, 1e-9);
}

TEST_F(RecalcTest, ChangeAndRemoveGoBackToTheStateBefore) {
  addItem("R", "AVG", {{"STNPR", "3"}});
  ASSERT_EQ(addLine("R", "P1", "20260301", '0', 10, 100), 0);
  ASSERT_EQ(addLine("R", "S1", "20260320", '9', 4, 80), 0);
  // Taken before P2 exists. P2 is dated between the two lines, so adding, changing and removing it
  // re-costs the sale each time.
  std::vector<StoredCard> before = card("R");
  auto totalsBefore = itemFields("R", {"TOTBAL", "TOTVAL", "OPNBAL"});
  ASSERT_EQ(addLine("R", "P2", "20260310", '0', 10, 300), 0);
  EXPECT_NEAR(card("R").back().value, 80, 1e-9);  // 4 x (400 / 20)
  ASSERT_EQ(changeLine("P2", 5, 200), 0);
  EXPECT_NEAR(card("R").back().value, 4 * 20, 1e-9);  // 300 / 15
  ASSERT_EQ(removeLine("P2"), 0);
  std::vector<StoredCard> after = card("R");
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < after.size(); ++i) {
    EXPECT_EQ(after[i].key, before[i].key);
    EXPECT_NEAR(after[i].value, before[i].value, 1e-9);
    EXPECT_NEAR(after[i].runQty, before[i].runQty, 1e-9);
    EXPECT_NEAR(after[i].runValue, before[i].runValue, 1e-9);
  }
  // The totals are compared exactly, with no tolerance: adding and taking back the same movement
  // may not leave a rounding remainder.
  EXPECT_EQ(itemFields("R", {"TOTBAL", "TOTVAL", "OPNBAL"}), totalsBefore);
  // Removing the only line of a card leaves the brought-forward state.
  addItem("ONE");
  ASSERT_EQ(addLine("ONE", "P9", "20260301", '0', 1, 5), 0);
  ASSERT_EQ(removeLine("ONE"[0] ? "P9" : ""), 0);
  EXPECT_TRUE(card("ONE").empty());
  auto one = itemFields("ONE", {"TOTBAL", "TOTVAL", "MREMBAL", "MREMVAL"});
  EXPECT_EQ(one["TOTBAL"], 0);
  EXPECT_EQ(one["TOTVAL"], 0);
  EXPECT_EQ(one["MREMBAL"], 0);
}

// Returns take their cost from the sale they return.
TEST_F(RecalcTest, SalesReturns) {
  addItem("T", "AVG", {{"STNPR", "1"}});
  // 3 for 10.00 gives a unit cost that does not come out even, 3.3333, so the rounding of partial
  // returns can be seen.
  ASSERT_EQ(addLine("T", "P1", "20260301", '0', 3, 10), 0);
  ASSERT_EQ(addLine("T", "S1", "20260305", '9', 3, 60), 0);  // 10.00 for 3
  // Costs 50.00 each, far from the sale's 3.33, so a return wrongly costed at the current average
  // would stand out.
  ASSERT_EQ(addLine("T", "P2", "20260306", '0', 10, 500), 0);
  struct Case {
    const char* name;
    double qty;
    const char* source;
    const char* date;
    double value;
    const char* logged;
  };
  // Returning more than was sold, or before the sale, is accepted at the sale's unit cost and only
  // logged: 5 x 3.3333 = 16.67 with 2678, and 1 x 3.3333 = 3.33 with 2676.
  const Case cases[] = {
      {"full", 3, "S1", "20260310", 10, ""},
      {"partial", 2, "S1", "20260310", 6.67, ""},  // 2 x 3.3333
      {"more than sold", 5, "S1", "20260310", 16.67, "2678\t"},
      {"dated before its sale", 1, "S1", "20260302", 3.33, "2676\t"},
      {"no source: the cost price", 2, "", "20260310", 0, ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Emptied for each case, so that the cases without a log text can demand an empty log.
    ClearLog();
    std::string doc = "CN" + std::to_string(++n);
    // The reference to the sale is its document padded to 12 characters and its line number. An
    // empty one means that there is no sale to take the cost from.
    FieldValues more = {{"RETSTK", "Y"}, {"REFKEY", c.source[0] ? PadText(c.source, 12) + "001" : ""}};
    ASSERT_NE(addLine("T", doc, c.date, '2', c.qty, 99, more), -1);
    ASSERT_TRUE(seekLine(doc));
    double value = f4double(GetFldSTCRD(db)->xtrnval);
    // LINSTAT records where the cost came from: '2' for the referenced sale, '1' for the cost
    // price used without one.
    if (c.source[0]) {
      EXPECT_NEAR(value, c.value, 1e-9);
      EXPECT_EQ(f4str(GetFldSTCRD(db)->linstat)[0], '2');
    } else {
      EXPECT_EQ(f4str(GetFldSTCRD(db)->linstat)[0], '1');
      EXPECT_GT(value, 0);
    }
    if (c.logged[0]) {
      EXPECT_NE(LogText().find(c.logged), std::string::npos) << LogText();
    } else {
      EXPECT_EQ(LogText(), "");
    }
    // The return is taken off again, so each case starts from the same three lines.
    ASSERT_EQ(removeLine(doc), 0);
  }
  // A return whose sale has gone keeps its value and is marked '3'.
  ASSERT_EQ(addLine("T", "CN9", "20260310", '2', 3, 99, {{"RETSTK", "Y"}, {"REFKEY", PadText("S1", 12) + "001"}}), 0);
  ASSERT_EQ(removeLine("S1"), 0);
  // Dated before the rest of the card, so the lines after it are run again. Its 1000 for one unit
  // would pull a re-costed return far away from 10.
  ASSERT_EQ(addLine("T", "P0", "20260201", '0', 1, 1000), 0);  // re-runs the card
  ASSERT_TRUE(seekLine("CN9"));
  EXPECT_NEAR(f4double(GetFldSTCRD(db)->xtrnval), 10, 1e-9);
  EXPECT_EQ(f4str(GetFldSTCRD(db)->linstat)[0], '3');
}

TEST_F(RecalcTest, ServiceAndTypeTwoLines) {
  addItem("SV", "AVG", {{"STKTYP", "3"}, {"STNPR", "7"}});
  addItem("T2", "AVG", {{"STKTYP", "2"}});
  // A sale of a service is valued at the standard price, 3 x 7 = 21, whatever it was sold for,
  // while its purchase keeps the 50 paid.
  ASSERT_EQ(addLine("SV", "S1", "20260301", '9', 3, 100), 0);
  ASSERT_EQ(addLine("SV", "P1", "20260301", '0', 2, 50), 0);
  // The value is given with the line here, and the unit cost is derived from it: 30 / 4 = 7.50.
  ASSERT_EQ(addLine("T2", "S2", "20260301", '9', 4, 100, {{"XTRNVAL", "30"}}), 0);
  ASSERT_TRUE(seekLine("S1"));
  EXPECT_NEAR(f4double(GetFldSTCRD(db)->xtrnval), 21, 1e-9);  // at the standard price
  EXPECT_NEAR(f4double(GetFldSTCRD(db)->xunitpr), 7, 1e-9);
  ASSERT_TRUE(seekLine("P1"));
  EXPECT_NEAR(f4double(GetFldSTCRD(db)->xtrnval), 50, 1e-9);
  ASSERT_TRUE(seekLine("S2"));
  EXPECT_NEAR(f4double(GetFldSTCRD(db)->xtrnval), 30, 1e-9);  // kept as entered
  EXPECT_NEAR(f4double(GetFldSTCRD(db)->xunitpr), 7.5, 1e-9);
  // 2 in and 3 out would make -1; a service keeps no balance at all.
  EXPECT_EQ(itemFields("SV", {"TOTBAL"})["TOTBAL"], 0);
}

// Count lines (cost by location): the counted quantity against the run
// decides the code, and a back-dated line flips it.
class CountTest : public StockFixture {
 public:
  void SetUp() override {
    StockFixture::SetUp();
    setUpCompany({{"LOC_COST", "Y"}});
  }
};

TEST_F(CountTest, CountLinesFlipBetweenInAndOut) {
  addItem("C", "AVG", {{"STNPR", "10"}});
  ASSERT_EQ(addLine("C", "P1", "20260301", '0', 10, 100), 0);
  // A count line is entered without a quantity. Its movement is the counted 8 less the running 10,
  // so it goes out as -2 under code ';'.
  ASSERT_EQ(addLine("C", "K1", "20260310", ';', 0, 0, {{"LINSTAT", "5"}, {"CNTQTY", "8"}}), 0);
  ASSERT_TRUE(seekLine("K1"));
  EXPECT_EQ(f4str(GetFldSTCRD(db)->posopr)[0], ';');
  EXPECT_NEAR(f4double(GetFldSTCRD(db)->xtrnqty), -2, 1e-9);
  EXPECT_NEAR(itemFields("C", {"TOTBAL"})["TOTBAL"], 8, 1e-9);
  // Dated before the count, the sale leaves 5 on hand there. The count must still end at 8, so it
  // now brings in 3 and its code becomes ':'.
  ASSERT_EQ(addLine("C", "S1", "20260305", '9', 5, 50), 0);
  ASSERT_TRUE(seekLine("K1"));
  EXPECT_EQ(f4str(GetFldSTCRD(db)->posopr)[0], ':');
  EXPECT_NEAR(f4double(GetFldSTCRD(db)->xtrnqty), 3, 1e-9);
  EXPECT_NEAR(f4double(GetFldSTCRD(db)->xtrnval), 30, 1e-9);  // the last purchase's 10.00
  EXPECT_NEAR(itemFields("C", {"TOTBAL"})["TOTBAL"], 8, 1e-9);
  EXPECT_NEAR(locField("C", "01", "LOCBAL"), 8, 1e-9);
  // Without the sale 10 are on hand again at the count, and it returns to an issue of 2.
  ASSERT_EQ(removeLine("S1"), 0);
  ASSERT_TRUE(seekLine("K1"));
  EXPECT_EQ(f4str(GetFldSTCRD(db)->posopr)[0], ';');
  EXPECT_NEAR(itemFields("C", {"TOTBAL"})["TOTBAL"], 8, 1e-9);
}

// Random histories: after every step each running state follows from the
// line before, the card equals the calculator, and the balances equal the
// brought-forward plus the movements, per item and per location.
class RandomHistory : public StockFixture, public ::testing::WithParamInterface<bool> {
 public:
  void SetUp() override {
    StockFixture::SetUp();
    // The test parameter chooses between one average for the whole item and one per location. The
    // ledger is set up too, because the journal is checked along with the card.
    setUpLedgerCompany(true, true, {{"LOC_COST", GetParam() ? "Y" : "N"}});
  }
  // Cards, balances and the journal, for comparing whole states.
  std::string everything() {
    std::ostringstream out;
    for (const StoredCard& s : card("X"))
      out << s.key << s.location << s.runkey << " " << s.qty << " " << s.value << " " << s.runQty << " " << s.runValue
          << "\n";
    for (const auto& [k, v] : itemFields("X", {"TOTBAL", "TOTVAL", "OPNBAL", "OPNVAL"}))
      out << k << " " << v << "\n";
    for (const char* loc : {"01", "02"})
      for (const char* f : {"LOCBAL", "LOCVAL", "QTY03", "VAL03"}) out << loc << f << " " << locField("X", loc, f) << "\n";
    Writer w;
    DATA4* d = w.open(data() + "/GLJNLIT.DBF");
    // Netted per voucher and account, with side '0' as plus and the other as minus. Entries that
    // cancel out drop below, so two journals count as equal when their effect is the same, even if
    // their records differ.
    std::map<std::string, double> net;
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) {
      if (d4deleted(d)) continue;
      double a = f4double(d4field(d, "AMOUNT"));
      net[std::string(f4str(d4field(d, "VOUCHER"))) + f4str(d4field(d, "ACCNUM"))] +=
          f4str(d4field(d, "SIDE"))[0] == '0' ? a : -a;
    }
    for (const auto& [k, v] : net)
      if (std::fabs(v) > 0.005) out << k << " " << v << "\n";
    return out.str();
  }
};

std::map<std::string, double> g_fresh;
// The hook is a plain function without a place for context, so the captured amounts go into a
// global map that must be emptied before each posting.
int CaptureFresh(CQVData*, int, const VoucherHeader*, const JournalLine* lines, int count, int) {
  for (int i = 0; i < count; ++i) {
    // The account is read as 15 characters and its trailing blanks are cut, so that it matches the
    // account keys returned by journal().
    std::string account(lines[i].account, 15);
    while (!account.empty() && account.back() == ' ') account.pop_back();
    g_fresh[account] += lines[i].side == '0' ? lines[i].amount : -lines[i].amount;
  }
  return 1;
}

TEST_P(RandomHistory, InvariantsHoldAfterEveryStep) {
  const bool byLocation = GetParam();
  // Fixed seeds, one for each mode, let a failing step be reproduced.
  std::mt19937 rng(byLocation ? 7 : 11);
  addItem("X", "AVS", {{"STNPR", "2.5"}}, {"01", "02"});
  // What the test believes is on the card. It is updated after each successful operation and is
  // the calculator's only source, so the stored figures are never checked against themselves.
  struct Live {
    std::string date, location;
    char code;
    double qty, amount;
  };
  std::map<std::string, Live> live;  // by document
  int next = 0;
  auto randomDate = [&] {
    char d[16];
    // Days stop at 28, so the date is valid in each of the six months. Dates are drawn
    // independently of the order of entry, so many lines land in the middle of the card.
    std::snprintf(d, sizeof d, "2026%02d%02d", 1 + static_cast<int>(rng() % 6), 1 + static_cast<int>(rng() % 28));
    return std::string(d);
  };
  for (int step = 0; step < 100; ++step) {
    SCOPED_TRACE(step);
    // Of the 11 values, 0 to 5 add a line, 6 and 7 change one, 8 removes, 9 cancels, and 10 adds
    // and removes a temporary line.
    int what = static_cast<int>(rng() % 11);
    if (what == 10) {
      // A line added and removed again leaves everything as before.
      const std::string before = everything();
      // Only -1 is a failure here and below; other results, such as a reported shortage, still
      // leave the line written.
      ASSERT_NE(addLine("X", "IVTMP", randomDate(), rng() % 2 ? '0' : '9', 3, 30, {}, rng() % 2 ? "01" : "02"), -1);
      ASSERT_NE(removeLine("IVTMP"), -1);
      ASSERT_EQ(everything(), before);
      continue;
    }
    // With no lines left there is nothing to change or remove, so a line is added whatever was
    // drawn.
    if (live.empty() || what < 6) {
      char code = rng() % 2 ? '0' : (rng() % 2 ? '9' : '6');
      std::string doc = (code == '0' ? "RR" : "IV") + std::to_string(++next);
      double qty = 1 + static_cast<int>(rng() % 9);
      // A unit price from 0.01 to 50.00 times the quantity, rounded to cents. Code '6' has no
      // amount.
      double amount = code == '6' ? 0 : Round2((1 + rng() % 5000) / 100.0 * qty);
      Live l{randomDate(), rng() % 2 ? "01" : "02", code, qty, amount};
      ASSERT_NE(addLine("X", doc, l.date, code, qty, amount, {}, l.location), -1);
      live[doc] = l;
    } else {
      auto it = live.begin();
      std::advance(it, static_cast<long>(rng() % live.size()));
      if (what < 8) {
        double qty = 1 + static_cast<int>(rng() % 9);
        double amount = it->second.code == '6' ? 0 : Round2((1 + rng() % 5000) / 100.0 * qty);
        ASSERT_NE(changeLine(it->first, qty, amount), -1);
        it->second.qty = qty;
        it->second.amount = amount;
      } else {
        // Both ways of taking a line off must leave the card as if it had never been there, so the
        // model drops it in either case.
        ASSERT_NE(removeLine(it->first, what == 8 ? kCardRemove : kCardCancel), -1);
        live.erase(it);
      }
    }
    // The calculator per item, or per location with cost by location.
    std::map<std::string, std::vector<CalcLine>> groups;
    std::map<std::string, double> locQty;
    for (const auto& [doc, l] : live) {
      // Without cost by location all lines share one group under the empty name and one average
      // runs across both locations.
      std::string group = byLocation ? l.location : "";
      groups[group].push_back({l.date + l.code + PadText(doc, 12) + "001", l.code, l.qty, l.amount});
      locQty[l.location] += l.code == '0' ? l.qty : -l.qty;
    }
    std::vector<StoredCard> stored = card("X");
    ASSERT_EQ(stored.size(), live.size());
    double totalQty = 0, totalValue = 0;
    std::map<std::string, double> locValue;
    for (const auto& [group, lines] : groups) {
      CalcResult expected = Calculate(lines, 2.5);
      totalQty += expected.qty;
      totalValue += expected.total;
      locValue[group] = expected.total;
      for (const StoredCard& s : stored) {
        // The stored card holds both locations, so lines of the other group are passed over here.
        // Document numbers are not reused, so a key belongs to one group.
        if (!expected.value.count(s.key)) continue;
        ASSERT_NEAR(s.value, expected.value[s.key], 0.001) << s.key;
        ASSERT_NEAR(s.runQty, expected.before[s.key].first, 0.001) << s.key;
        ASSERT_NEAR(s.runValue, expected.before[s.key].second, 0.001) << s.key;
      }
    }
    // Each document's stock lines in the journal equal a fresh posting.
    if (step % 6 == 5) {
      for (const auto& entry : live) {
        g_fresh.clear();
        // The hook stays in place just for this one posting, so the postings of the next steps do
        // not end up in the map.
        SetJournalCaptureHook(CaptureFresh);
        PostStockVoucher(&db, PadText(entry.first, 12).c_str(), nullptr);
        SetJournalCaptureHook(nullptr);
        auto stored = journal(entry.first);
        // Accounts whose amounts cancel out are dropped, since the sizes of the two maps are
        // compared next.
        for (auto it = g_fresh.begin(); it != g_fresh.end();)
          it = std::fabs(it->second) < 0.005 ? g_fresh.erase(it) : ++it;
        ASSERT_EQ(stored.size(), g_fresh.size()) << entry.first;
        for (const auto& [account, amount] : g_fresh) ASSERT_NEAR(stored[account], amount, 0.001) << entry.first;
      }
    }
    auto item = itemFields("X", {"TOTBAL", "TOTVAL"});
    ASSERT_NEAR(item["TOTBAL"], totalQty, 0.001);
    // The values of the groups are added up first and the sum is rounded, not each group.
    ASSERT_NEAR(item["TOTVAL"], Round2(totalValue), 0.001);
    for (const char* loc : {"01", "02"}) {
      ASSERT_NEAR(locField("X", loc, "LOCBAL"), locQty[loc], 0.001) << loc;
      // A location has a value of its own to compare only when costs run by location; the
      // quantities must agree in both modes.
      if (byLocation) {
        ASSERT_NEAR(locField("X", loc, "LOCVAL"), locValue[loc], 0.001) << loc;
      }
    }
  }
}

// Runs the history twice, with one average for the item (false) and with one per location (true).
INSTANTIATE_TEST_SUITE_P(CostByLocation, RandomHistory, ::testing::Bool());

}  // namespace
}  // namespace qvtest
