// Set lines exploded into component lines costed on their own cards, and
// transfer outs with their twins at the destination, with cost by location
// on and off.
#include "stock/setcard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stock/passstamp.h"
#include "stock/recalc.h"
#include "stock_fixture.h"
#include "qvtable_stcrd.h"

namespace qvtest {
namespace {

class SetCardTest : public StockFixture {
 public:
  void SetUp() override {
    StockFixture::SetUp();
    setUpCompany();
  }
  void addSet(const std::string& set, std::vector<std::pair<std::string, double>> rows) {
    addItem(set, "AVG", {{"STKTYP", "1"}}, {});
    int n = 0;
    for (const auto& [component, qty] : rows)
      append(db.STBOM_data, {{"PSTKCOD", set}, {"SEQNUM", std::to_string(++n)}, {"STKCOD", component},
                             {"BOMQTY", Num(qty)}, {"COSTPR", "1"}, {"SELLPR", "1"}});
  }
  struct Line {
    double qty, factor, value;
    std::string link;
  };
  // The line of the document key for the item, read through an engine of
  // its own; qty -1 when there is none.
  Line line(const std::string& doc, const std::string& item) {
    Writer w;
    DATA4* d = w.open(data() + "/STCRD.DBF");
    d4tagSelect(d, d4tag(d, "STCRD5"));
    if (d4seek(d, (PadText(doc, 12) + "001" + PadText(item, 20)).c_str()) != 0) return {-1, 0, 0, ""};
    return {f4double(d4field(d, "XTRNQTY")), f4double(d4field(d, "TFACTOR")), f4double(d4field(d, "XTRNVAL")),
            f4str(d4field(d, "PSTKCOD"))};
  }
};

// A set line of 2 with 3 of a component per set moves 6 of it; the set's
// cost is its components' sum; changes and removal follow.
TEST_F(SetCardTest, SetLineMovesItsComponents) {
  for (const char* method : {"AVG", "FIFO"}) {
    SCOPED_TRACE(method);
    std::string m = method, c1 = m + "C1", c2 = m + "C2", set = m + "SET";
    addItem(c1, method);
    addItem(c2, method);
    addSet(set, {{c1, 3}, {c2, 1}});
    ASSERT_EQ(addLine(c1, m + "P1", "20260301", '0', 5, 20), 0);
    ASSERT_EQ(addLine(c1, m + "P2", "20260302", '0', 5, 30), 0);
    ASSERT_EQ(addLine(c2, m + "P3", "20260301", '0', 10, 20), 0);
    ASSERT_EQ(addLine(set, m + "S1", "20260310", '9', 2, 500), 0);
    Line a = line(m + "S1", c1), b = line(m + "S1", c2), s = line(m + "S1", set);
    EXPECT_NEAR(a.qty, 6, 1e-9);
    EXPECT_NEAR(a.factor, 3, 1e-9);
    EXPECT_EQ(a.link, PadText(set, 20));
    // Average 5.00 for both methods' first six: FIFO 20 + 6, average 6 x 5.
    EXPECT_NEAR(a.value, m == "FIFO" ? 26 : 30, 1e-9);
    EXPECT_NEAR(b.value, 4, 1e-9);
    EXPECT_NEAR(s.qty, 2, 1e-9);
    EXPECT_NEAR(s.value, a.value + b.value, 1e-9);
    EXPECT_NEAR(itemFields(c1, {"TOTBAL"})["TOTBAL"], 4, 1e-9);
    EXPECT_NEAR(itemFields(c2, {"TOTBAL"})["TOTBAL"], 8, 1e-9);
    // One set less: the components follow.
    ASSERT_EQ(changeLine(m + "S1", 1, 250), 0);
    EXPECT_NEAR(line(m + "S1", c1).qty, 3, 1e-9);
    EXPECT_NEAR(itemFields(c1, {"TOTBAL"})["TOTBAL"], 7, 1e-9);
    EXPECT_NEAR(line(m + "S1", set).value, line(m + "S1", c1).value + line(m + "S1", c2).value, 1e-9);
    // Removed: the component lines go and the stock is back.
    ASSERT_EQ(removeLine(m + "S1"), 0);
    EXPECT_EQ(line(m + "S1", c1).qty, -1);
    EXPECT_EQ(line(m + "S1", c2).qty, -1);
    auto totals = itemFields(c1, {"TOTBAL", "TOTVAL"});
    EXPECT_NEAR(totals["TOTBAL"], 10, 1e-9);
    EXPECT_NEAR(totals["TOTVAL"], 50, 1e-9);
  }
}

// A set line dated back re-costs the component's later lines; a sale after
// it that keeps its cost writes no balance. The component's running state
// is still its card's end, so the next set line at the end of the card
// starts from the state after the sale.
TEST_F(SetCardTest, ComponentCardKeepsItsEndStateForTheNextSetLine) {
  for (const char* method : {"AVG", "FIFO"}) {
    SCOPED_TRACE(method);
    std::string m = method, c1 = m + "C1", set = m + "SET";
    addItem(c1, method);
    addSet(set, {{c1, 2}});
    ASSERT_EQ(addLine(c1, m + "P1", "20260301", '0', 10, 50), 0);
    ASSERT_EQ(addLine(c1, m + "V1", "20260305", '9', 3, 30), 0);
    ASSERT_EQ(addLine(set, m + "S1", "20260303", '9', 1, 40), 0);
    auto end = itemFields(c1, {"MREMBAL", "MREMVAL"});
    EXPECT_NEAR(end["MREMBAL"], 5, 1e-9);
    EXPECT_NEAR(end["MREMVAL"], 25, 1e-9);
    ASSERT_EQ(addLine(set, m + "S2", "20260310", '9', 1, 40), 0);
    bool seen = false;
    for (const StoredCard& s : card(c1)) {
      if (s.key.find(m + "S2") == std::string::npos) continue;
      seen = true;
      EXPECT_NEAR(s.runQty, 5, 1e-9);
      EXPECT_NEAR(s.runValue, 25, 1e-9);
      EXPECT_NEAR(s.value, 10, 1e-9);
    }
    EXPECT_TRUE(seen);
    end = itemFields(c1, {"MREMBAL", "MREMVAL", "TOTBAL", "TOTVAL"});
    EXPECT_NEAR(end["MREMBAL"], 3, 1e-9);
    EXPECT_NEAR(end["MREMVAL"], 15, 1e-9);
    EXPECT_NEAR(end["TOTBAL"], 3, 1e-9);
    EXPECT_NEAR(end["TOTVAL"], 15, 1e-9);
  }
}

// A set return without goods recalculates its components but carries
// nothing itself.
TEST_F(SetCardTest, SetReturnWithoutGoods) {
  addItem("C1");
  addSet("SET", {{"C1", 2}});
  ASSERT_EQ(addLine("C1", "P1", "20260301", '0', 10, 50), 0);
  ASSERT_EQ(addLine("SET", "S1", "20260302", '9', 2, 100), 0);
  ASSERT_EQ(addLine("SET", "CN1", "20260303", '2', 1, 50, {{"RETSTK", "N"}, {"REFKEY", PadText("S1", 12) + "001"}}), 0);
  Line s = line("CN1", "SET"), c = line("CN1", "C1");
  EXPECT_EQ(s.qty, 0);
  EXPECT_EQ(s.value, 0);
  EXPECT_EQ(c.link, PadText("SET", 20));
  EXPECT_EQ(c.qty, 0);
  EXPECT_NEAR(itemFields("C1", {"TOTBAL"})["TOTBAL"], 6, 1e-9);
  // With goods the components come back.
  ASSERT_EQ(addLine("SET", "CN2", "20260304", '2', 1, 50, {{"RETSTK", "Y"}, {"REFKEY", PadText("S1", 12) + "001"}}), 0);
  EXPECT_NEAR(line("CN2", "C1").qty, 2, 1e-9);
  EXPECT_NEAR(line("CN2", "SET").value, line("CN2", "C1").value, 1e-9);
  EXPECT_NEAR(itemFields("C1", {"TOTBAL"})["TOTBAL"], 8, 1e-9);
}

// A component short under policy 'N' stops a sale of the set with 605 and
// leaves the set's policy 'N' for the caller to judge.
TEST_F(SetCardTest, ComponentShortage) {
  addItem("C1", "AVG", {{"NEGALLOW", "N"}});
  addItem("C2", "AVG", {{"NEGALLOW", "Y"}});
  addSet("SET", {{"C1", 1}, {"C2", 1}});
  ASSERT_EQ(addLine("C2", "P1", "20260301", '0', 10, 50), 0);
  EXPECT_EQ(addLine("SET", "S1", "20260302", '9', 1, 100), 605);
  EXPECT_EQ(SetResultPolicy(), 'N');
  EXPECT_EQ(std::string(StockShortageItem()), PadText("C1", 20));
  // Taking it back reports the shortage of the component being removed.
  messages.boxes.clear();
  ASSERT_EQ(addLine("C1", "P2", "20260301", '0', 1, 5), 0);
  EXPECT_EQ(removeLine("P2"), 605);
  EXPECT_EQ(removeLine("S1"), 0);
  EXPECT_EQ(line("S1", "C1").qty, -1);
}

// A set moved between locations: its components go as transfers with
// their twins, and a change of the set line finds the components again, not
// their twins.
TEST_F(SetCardTest, SetTransfer) {
  addItem("C1", "AVG", {}, {"01", "02"});
  addSet("SET", {{"C1", 2}});
  ASSERT_EQ(addLine("C1", "P1", "20260301", '0', 10, 50), 0);
  ASSERT_EQ(addLine("SET", "TS1", "20260305", '4', 2, 0, {{"PEOPLE", "02"}}), 0);
  EXPECT_NEAR(locField("C1", "01", "LOCBAL"), 6, 1e-9);
  EXPECT_NEAR(locField("C1", "02", "LOCBAL"), 4, 1e-9);
  ASSERT_EQ(changeLine("TS1", 3, 0), 0);
  EXPECT_NEAR(locField("C1", "01", "LOCBAL"), 4, 1e-9);
  EXPECT_NEAR(locField("C1", "02", "LOCBAL"), 6, 1e-9);
  EXPECT_NEAR(itemFields("C1", {"TOTBAL"})["TOTBAL"], 10, 1e-9);
  int outs = 0, ins = 0;
  Writer w;
  DATA4* d = w.open(data() + "/STCRD.DBF");
  d4tagSelect(d, d4tag(d, "STCRD3"));
  for (int rc = d4seek(d, (PadText("TS1", 12) + "001").c_str()); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) {
    if (std::string(f4str(d4field(d, "DOCNUM"))) != PadText("TS1", 12)) break;
    if (std::string(f4str(d4field(d, "STKCOD"))) != PadText("C1", 20)) continue;
    char code = f4str(d4field(d, "POSOPR"))[0];
    outs += code == '4';
    ins += code == '3';
    EXPECT_NEAR(f4double(d4field(d, "XTRNQTY")), 6, 1e-9);
  }
  EXPECT_EQ(outs, 1);
  EXPECT_EQ(ins, 1);
}

class TransferTest : public SetCardTest, public ::testing::WithParamInterface<bool> {
 public:
  void SetUp() override {
    StockFixture::SetUp();
    setUpCompany({{"LOC_COST", GetParam() ? "Y" : "N"}});
    addItem("T", "AVG", {}, {"01", "02"});
    ASSERT_EQ(addLine("T", "P1", "20260301", '0', 10, 50), 0);
  }
  void TearDown() override {
    EndPassStampRun();
    SetCardTest::TearDown();
  }
  int transfer(const std::string& doc, const char* date, double qty) {
    return addLine("T", doc, date, '4', qty, 0, {{"PEOPLE", "02"}});
  }
  struct Twin {
    int count = 0;
    double qty = 0, amount = 0;
    std::string location;
    int stamp = 0;
  };
  Twin twin(const std::string& doc) {
    Twin out;
    Writer w;
    DATA4* d = w.open(data() + "/STCRD.DBF");
    d4tagSelect(d, d4tag(d, "STCRD3"));
    for (int rc = d4seek(d, (PadText(doc, 12) + "001").c_str()); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) {
      if (std::string(f4str(d4field(d, "DOCNUM"))) != PadText(doc, 12)) break;
      if (f4str(d4field(d, "POSOPR"))[0] != '3') continue;
      ++out.count;
      out.qty = f4double(d4field(d, "XTRNQTY"));
      out.amount = f4double(d4field(d, "NETVAL"));
      out.location = f4str(d4field(d, "LOCCOD"));
      out.stamp = static_cast<unsigned char>(f4str(d4field(d, "CALCPASS"))[0]);
    }
    return out;
  }
  double cost(const std::string& doc) {
    EXPECT_TRUE(seekLine(doc));
    return f4double(GetFldSTCRD(db)->xtrnval);
  }
};

TEST_P(TransferTest, TransferKeepsTheItemsQuantity) {
  ASSERT_EQ(transfer("TR1", "20260305", 4), 0);
  Twin t = twin("TR1");
  EXPECT_EQ(t.count, 1);
  EXPECT_NEAR(t.qty, 4, 1e-9);
  EXPECT_EQ(t.location, "02  ");
  EXPECT_NEAR(locField("T", "01", "LOCBAL"), 6, 1e-9);
  EXPECT_NEAR(locField("T", "02", "LOCBAL"), 4, 1e-9);
  auto item = itemFields("T", {"TOTBAL", "TOTVAL"});
  EXPECT_NEAR(item["TOTBAL"], 10, 1e-9);
  EXPECT_NEAR(item["TOTVAL"], 50, 1e-9);
  if (GetParam()) {
    EXPECT_NEAR(t.amount, 20, 1e-9);  // the out line's cost
    EXPECT_NEAR(locField("T", "01", "LOCVAL"), 30, 1e-9);
    EXPECT_NEAR(locField("T", "02", "LOCVAL"), 20, 1e-9);
  } else {
    EXPECT_NEAR(locField("T", "02", "LOCVAL"), 0, 1e-9);
  }
  // A changed quantity moves between the locations, the item's stays.
  ASSERT_EQ(changeLine("TR1", 6, 0), 0);
  EXPECT_NEAR(twin("TR1").qty, 6, 1e-9);
  EXPECT_NEAR(locField("T", "01", "LOCBAL"), 4, 1e-9);
  EXPECT_NEAR(locField("T", "02", "LOCBAL"), 6, 1e-9);
  EXPECT_NEAR(itemFields("T", {"TOTBAL"})["TOTBAL"], 10, 1e-9);
}

// A change of the out line reaches the destination card: always outside a
// whole-range run, once within one.
TEST_P(TransferTest, ChangedOutLineRecalculatesTheDestination) {
  ASSERT_EQ(transfer("TR1", "20260305", 4), 0);
  ASSERT_EQ(addLine("T", "S2", "20260310", '9', 2, 0, {}, "02"), 0);
  double before = cost("S2");
  ASSERT_EQ(changeLine("TR1", 8, 0), 0);
  EXPECT_NEAR(twin("TR1").qty, 8, 1e-9);
  EXPECT_NEAR(locField("T", "02", "LOCBAL"), 6, 1e-9);
  EXPECT_NEAR(locField("T", "01", "LOCBAL"), 2, 1e-9);
  EXPECT_NEAR(itemFields("T", {"TOTBAL"})["TOTBAL"], 8, 1e-9);
  if (!GetParam()) return;
  EXPECT_NEAR(cost("S2"), before, 1e-9);  // still 5.00 a unit
  // A dearer receipt before the transfer raises its cost, and with it the
  // destination's sale.
  ASSERT_EQ(addLine("T", "P0", "20260201", '0', 10, 150), 0);
  double unit = 200.0 / 20;
  EXPECT_NEAR(twin("TR1").amount, 8 * unit, 1e-6);
  EXPECT_NEAR(cost("S2"), 2 * unit, 1e-6);
  EXPECT_NEAR(locField("T", "02", "LOCVAL"), 6 * unit, 1e-6);

  // Within a run the twin is recalculated once.
  BeginPassStampRun(77);
  ASSERT_EQ(changeLine("TR1", 6, 0), 0);
  EXPECT_EQ(twin("TR1").stamp, 77);
  EXPECT_NEAR(locField("T", "02", "LOCBAL"), 4, 1e-9);
  ASSERT_EQ(changeLine("TR1", 5, 0), 0);
  EXPECT_NEAR(twin("TR1").qty, 5, 1e-9);
  EXPECT_NEAR(locField("T", "02", "LOCBAL"), 4, 1e-9);  // not again in this run
  // After the run (whose own rebuild settles its balances) every change
  // reaches the destination again.
  EndPassStampRun();
  ASSERT_EQ(changeLine("TR1", 4, 0), 0);
  EXPECT_EQ(twin("TR1").stamp, kBlankPassStamp);
  EXPECT_NEAR(locField("T", "02", "LOCBAL"), 3, 1e-9);
}

// A twin deleted by hand comes back with the next change; stray lines of
// the item under the transfer's key go.
TEST_P(TransferTest, DeletedTwinComesBack) {
  ASSERT_EQ(transfer("TR1", "20260305", 4), 0);
  {
    Writer w;
    DATA4* d = w.open(data() + "/STCRD.DBF");
    d4tagSelect(d, d4tag(d, "STCRD3"));
    for (int rc = d4seek(d, (PadText("TR1", 12) + "001").c_str()); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) {
      if (std::string(f4str(d4field(d, "DOCNUM"))) != PadText("TR1", 12)) break;
      if (f4str(d4field(d, "POSOPR"))[0] == '3') {
        ASSERT_EQ(d4delete(d), 0);
        ASSERT_EQ(d4write(d, d4recNo(d), 1), 0);
        break;
      }
    }
  }
  EXPECT_EQ(twin("TR1").count, 0);
  ASSERT_EQ(changeLine("TR1", 3, 0), 0);
  Twin t = twin("TR1");
  EXPECT_EQ(t.count, 1);
  EXPECT_NEAR(t.qty, 3, 1e-9);
}

// With cost by location the twin carries the out line's cost into the
// destination, for FIFO as a layer there, also when the out line is
// re-costed by a line removed before it.
TEST_P(TransferTest, TwinFollowsTheOutLinesCost) {
  for (const char* method : {"AVG", "FIFO"}) {
    SCOPED_TRACE(method);
    std::string m = method, item = "X" + m;
    addItem(item, method, {}, {"01", "02"});
    ASSERT_EQ(addLine(item, m + "P0", "20260301", '0', 10, 200), 0);
    ASSERT_EQ(addLine(item, m + "P1", "20260302", '0', 10, 50), 0);
    ASSERT_EQ(addLine(item, m + "TR", "20260305", '4', 4, 0, {{"PEOPLE", "02"}}), 0);
    ASSERT_EQ(addLine(item, m + "S2", "20260306", '9', 1, 0, {}, "02"), 0);
    double first = m == "FIFO" ? 80 : 50;  // 4 at 20.00, or at the average 12.50
    if (GetParam()) {
      EXPECT_NEAR(cost(m + "TR"), first, 1e-9);
      EXPECT_NEAR(twin(m + "TR").amount, first, 1e-9);
      EXPECT_NEAR(cost(m + "S2"), first / 4, 1e-9);
    }
    ASSERT_EQ(removeLine(m + "P0"), 0);
    EXPECT_NEAR(locField(item, "02", "LOCBAL"), 3, 1e-9);
    EXPECT_NEAR(itemFields(item, {"TOTBAL"})["TOTBAL"], 9, 1e-9);
    if (!GetParam()) continue;
    EXPECT_NEAR(cost(m + "TR"), 20, 1e-9);
    EXPECT_NEAR(twin(m + "TR").amount, 20, 1e-9);
    EXPECT_NEAR(cost(m + "S2"), 5, 1e-9);
    EXPECT_NEAR(locField(item, "02", "LOCVAL"), 15, 1e-9);
    EXPECT_NEAR(locField(item, "01", "LOCVAL"), 30, 1e-9);
    EXPECT_NEAR(itemFields(item, {"TOTVAL"})["TOTVAL"], 45, 1e-9);
  }
}

INSTANTIATE_TEST_SUITE_P(CostByLocation, TransferTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "On" : "Off"; });

TEST(PassStamp, NewStampDiffersFromTheLast) {
  int last = BeginPassStampRun();
  EXPECT_TRUE(PassStampRunActive());
  for (int i = 0; i < 400; ++i) {
    EndPassStampRun();
    EXPECT_EQ(PassStamp(), kBlankPassStamp);
    EXPECT_FALSE(PassStampRunActive());
    int stamp = BeginPassStampRun();
    EXPECT_NE(stamp, last);
    EXPECT_GE(stamp, 49);
    EXPECT_LE(stamp, 206);
    last = stamp;
  }
  EndPassStampRun();
}

}  // namespace
}  // namespace qvtest
