// On-order and back-order quantities rebuilt from the order lines and what
// the card took against them, the order headers reopened and closed, and
// the brought-forward balance of FIFO items set from their lots.
#include <gtest/gtest.h>

#include <string>

#include "data/company.h"
#include "stock/orderqty.h"
#include "stock_fixture.h"
#include "qvtable_isfld.h"
#include "qvtable_isinfo.h"
#include "qvtable_oeso.h"
#include "qvtable_oesoit.h"
#include "qvtable_popr.h"
#include "qvtable_poprit.h"
#include "qvtable_stmas.h"

namespace qvtest {
namespace {

class OrderQtyTest : public StockFixture {
 public:
  void SetUp() override {
    StockFixture::SetUp();
    setUpCompany();
    for (auto use : {UsePOPR, UsePOPRIT, UseOESO, UseOESOIT, UseISFLD}) ASSERT_NE(use(db), nullptr);
  }
  void purchaseOrder(const std::string& number, const std::string& date, char status = 'N') {
    append(db.POPR_data, {{"RECTYP", "0"}, {"PONUM", number}, {"PODAT", date}, {"DOCSTAT", std::string(1, status)}});
  }
  void purchaseLine(const std::string& number, const std::string& seq, const std::string& item, double ordered,
                    double outstanding, double factor = 1, const std::string& loc = "01") {
    append(db.POPRIT_data, {{"RECTYP", "0"}, {"PONUM", number}, {"SEQNUM", seq}, {"STKCOD", item}, {"LOCCOD", loc},
                            {"ORDQTY", Num(ordered)}, {"REMQTY", Num(outstanding)}, {"TFACTOR", Num(factor)}});
  }
  void salesOrder(const std::string& number, const std::string& date, char kind = '0', double days = 30) {
    append(db.OESO_data, {{"RECTYP", std::string(1, kind)}, {"SONUM", number}, {"SODAT", date}, {"DOCSTAT", "N"},
                          {"PAYTRM", Num(days)}});
  }
  void salesLine(const std::string& number, const std::string& item, double ordered, double outstanding,
                 char kind = '0') {
    append(db.OESOIT_data, {{"RECTYP", std::string(1, kind)}, {"SONUM", number}, {"SEQNUM", "001"},
                            {"STKCOD", item}, {"LOCCOD", "01"}, {"ORDQTY", Num(ordered)},
                            {"REMQTY", Num(outstanding)}, {"TFACTOR", "1"}});
  }
  // A card line taken against an order line.
  void received(const std::string& item, const std::string& ref, double qty, char code = '0') {
    append(db.STCRD_data, {{"STKCOD", item}, {"LOCCOD", "01"}, {"DOCNUM", "RR" + ref}, {"SEQNUM", "001"},
                           {"DOCDAT", "20260301"}, {"POSOPR", std::string(1, code)}, {"TRNQTY", Num(qty)},
                           {"TFACTOR", "1"}, {"XTRNQTY", Num(qty)}, {"REFKEY", ref}});
  }
  std::string field(const char* table, const char* tag, const std::string& key, const char* name) {
    Writer w;
    DATA4* d = w.open(data() + "/" + table + ".DBF");
    d4tagSelect(d, d4tag(d, tag));
    if (d4seek(d, key.c_str()) != 0) return "(none)";
    return f4str(d4field(d, name));
  }
  double num(const char* table, const char* tag, const std::string& key, const char* name) {
    return std::atof(field(table, tag, key, name).c_str());
  }
  int runItem(const std::string& item) {
    SelectSTMAS1(db);
    d4seek(db.STMAS_data, PadText(item, 20).c_str());
    return RecalcItemOrderQuantities(&db, PadText(item, 20).c_str());
  }
};

// Outstanding quantities follow what the card received: never below zero,
// a line received in full adds nothing; a negative outstanding quantity is
// blanked; a missing header is reported and the run goes on.
TEST_F(OrderQtyTest, OutstandingQuantitiesFollowTheCard) {
  addItem("A");
  purchaseOrder("PO1", "20260201");
  purchaseOrder("PO2", "20260202");
  purchaseLine("PO1", "001", "A", 10, 10);     // 12 received: nothing left
  purchaseLine("PO2", "001", "A", 10, 10, 2);  // 4 units received are 2 of the order's: 8 left of 2 units each
  purchaseLine("PO2", "002", "A", 5, -3);      // negative: blanked
  purchaseLine("PO9", "001", "A", 4, 4);       // no header
  received("A", PadText("PO1", 12) + "001", 12);
  received("A", PadText("PO2", 12) + "001", 4);
  salesOrder("SO1", "20260203");
  salesLine("SO1", "A", 8, 8);
  received("A", PadText("SO1", 12) + "001", 3, '9');
  ASSERT_EQ(runItem("A"), 0);
  EXPECT_NEAR(num("POPRIT", "POPRIT1", PadText("PO1", 12) + "001", "REMQTY"), 0, 1e-9);
  EXPECT_NEAR(num("POPRIT", "POPRIT1", PadText("PO2", 12) + "001", "REMQTY"), 8, 1e-9);
  EXPECT_NEAR(num("POPRIT", "POPRIT1", PadText("PO2", 12) + "002", "REMQTY"), 0, 1e-9);
  EXPECT_NEAR(num("OESOIT", "OESOIT1", PadText("SO1", 12) + "001", "REMQTY"), 5, 1e-9);
  auto m = itemFields("A", {"TOTREO", "TOTRES"});
  EXPECT_NEAR(m["TOTREO"], 8 * 2 + 4, 1e-9);
  EXPECT_NEAR(m["TOTRES"], 5, 1e-9);
  EXPECT_NEAR(locField("A", "01", "LOCREO"), 20, 1e-9);
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgPurchaseOrderMissing});
}

// A set's order lines raise its stock components' quantities by the
// quantity per set; their own lines count too.
TEST_F(OrderQtyTest, SetOrdersCountOnTheirComponents) {
  addItem("A");
  addItem("S", "AVG", {{"STKTYP", "1"}});
  append(db.STBOM_data, {{"PSTKCOD", "S"}, {"SEQNUM", "  1"}, {"STKCOD", "A"}, {"BOMQTY", "3"}});
  purchaseOrder("PO1", "20260201");
  purchaseLine("PO1", "001", "S", 2, 2);
  purchaseLine("PO1", "002", "A", 1, 1);
  salesOrder("SO1", "20260203");
  salesLine("SO1", "S", 4, 4);
  ASSERT_EQ(runItem("A"), 0);
  auto m = itemFields("A", {"TOTREO", "TOTRES"});
  EXPECT_NEAR(m["TOTREO"], 2 * 3 + 1, 1e-9);
  EXPECT_NEAR(m["TOTRES"], 4 * 3, 1e-9);
}

struct StopAfter : OrderRunProgress {
  int left;
  explicit StopAfter(int n) : left(n) {}
  void ShowItem(const char*) override {}
  bool StopRequested() override { return left-- <= 0; }
};

// Over the whole item file finished orders are closed with their order
// date and open ones reopened; a run stopped early closes nothing.
TEST_F(OrderQtyTest, WholeRangeClosesFinishedOrdersOnlyWhenItEnds) {
  addItem("A");
  addItem("B");
  purchaseOrder("PO1", "20260201");                 // received in full
  purchaseOrder("PO2", "20260202", 'M');            // closed, still outstanding
  purchaseLine("PO1", "001", "A", 10, 10);
  purchaseLine("PO2", "001", "B", 5, 5);
  received("A", PadText("PO1", 12) + "001", 10);
  for (int stopAt : {0, 1}) {
    SCOPED_TRACE(stopAt);
    StopAfter stop(stopAt);
    EXPECT_EQ(RecalcOrderQuantitiesRange(&db, &stop), kMsgOrderRunStopped);
    EXPECT_EQ(field("POPR", "POPR1", PadText("PO1", 12), "DOCSTAT"), "N");
  }
  StopAfter never(100);
  ASSERT_EQ(RecalcOrderQuantitiesRange(&db, &never), 0);
  EXPECT_EQ(field("POPR", "POPR1", PadText("PO1", 12), "DOCSTAT"), "M");
  EXPECT_EQ(field("POPR", "POPR1", PadText("PO1", 12), "CMPDAT"), "20260201");
  EXPECT_EQ(field("POPR", "POPR1", PadText("PO2", 12), "DOCSTAT"), "N");
  EXPECT_EQ(field("POPR", "POPR1", PadText("PO2", 12), "CMPDAT"), std::string(8, ' '));
  EXPECT_NEAR(itemFields("B", {"TOTREO"})["TOTREO"], 5, 1e-9);
}

// Quotations count no back order; one without validity days keeps its
// full quantity outstanding and its header as it is. A sales line without
// its order is reported. The one-time fixes give the lines their headers'
// kind and date, and mark themselves done.
TEST_F(OrderQtyTest, QuotationsMissingOrdersAndOneTimeFixes) {
  addItem("A");
  salesOrder("QT1", "20260201", '5', 0);
  salesLine("QT1", "A", 6, 2, '5');
  salesOrder("SO1", "20260203");
  salesLine("SO1", "A", 4, 4, ' ');  // kind not yet copied from its header
  append(db.OESOIT_data, {{"RECTYP", "0"}, {"SONUM", "SO9"}, {"SEQNUM", "001"}, {"STKCOD", "A"}, {"LOCCOD", "01"},
                          {"ORDQTY", "1"}, {"REMQTY", "1"}, {"TFACTOR", "1"}});
  purchaseOrder("PO1", "20260201");
  append(db.POPRIT_data, {{"PONUM", "PO1"}, {"SEQNUM", "001"}, {"STKCOD", "A"}, {"LOCCOD", "01"},
                          {"ORDQTY", "2"}, {"REMQTY", "2"}, {"TFACTOR", "1"}});
  StopAfter never(100);
  messages.boxes.clear();
  ASSERT_EQ(RecalcOrderQuantitiesRange(&db, &never), 0);
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgSalesOrderMissing});
  EXPECT_NEAR(num("OESOIT", "OESOIT1", PadText("QT1", 12) + "001", "REMQTY"), 6, 1e-9);
  EXPECT_EQ(field("OESOIT", "OESOIT1", PadText("SO1", 12) + "001", "RECTYP"), "0");
  EXPECT_EQ(field("OESOIT", "OESOIT1", PadText("SO1", 12) + "001", "SODAT"), "20260203");
  EXPECT_EQ(field("POPRIT", "POPRIT1", PadText("PO1", 12) + "001", "RECTYP"), "0");
  auto m = itemFields("A", {"TOTREO", "TOTRES"});
  EXPECT_NEAR(m["TOTRES"], 4 + 1, 1e-9);
  EXPECT_NEAR(m["TOTREO"], 2, 1e-9);
  Writer w;
  DATA4* info = w.open(data() + "/ISINFO.DBF");
  ASSERT_EQ(d4top(info), 0);
  std::string switches = f4str(d4field(info, "SWITCHES"));
  EXPECT_EQ(switches.substr(21, 2), "RP");
  EXPECT_EQ(switches.substr(29, 1), "S");
}

// A FIFO item's brought-forward balance is the sum of its lots (the card
// lines before the first period); an average item keeps its own. The
// update asked for again without a changed lot is refused; from the third
// update the user may mark it done.
TEST_F(OrderQtyTest, BroughtForwardFromLots) {
  addItem("F", "FIFO", {}, {"01", "02"});
  addItem("A", "AVG", {{"OPNBAL", "1"}, {"OPNVAL", "9"}});
  for (const auto& [doc, loc, qty, value] : {std::tuple{"L1", "01", 5.0, 25.0}, {"L2", "01", 3.0, 18.0},
                                             {"L3", "02", 2.0, 7.5}})
    append(db.STCRD_data, {{"STKCOD", "F"}, {"LOCCOD", loc}, {"DOCNUM", doc}, {"SEQNUM", "001"},
                           {"DOCDAT", "20251201"}, {"POSOPR", "0"}, {"XTRNQTY", Num(qty)}, {"XTRNVAL", Num(value)}});
  append(db.STCRD_data, {{"STKCOD", "F"}, {"LOCCOD", "01"}, {"DOCNUM", "RR1"}, {"SEQNUM", "001"},
                         {"DOCDAT", "20260105"}, {"POSOPR", "0"}, {"XTRNQTY", "4"}, {"XTRNVAL", "40"}});
  append(db.STLOC_data, {{"STKCOD", "A"}, {"LOCCOD", "02"}, {"OPNBAL", "1"}, {"OPNVAL", "9"}});
  d4tagSelect(db.STLOC_data, nullptr);
  // The marker that asks for the update.
  {
    DATA4* info = UseISINFO(db);
    ASSERT_NE(info, nullptr);
    d4top(info);
    std::string s(30, ' ');
    s[26] = 'Y';
    f4assign(d4field(info, "SWITCHES"), s.c_str());
    d4write(info, d4recNo(info), 0);
    d4unlock(info);
  }
  SetLotsChanged(false);
  SelectSTMAS1(db);
  ASSERT_EQ(d4seek(db.STMAS_data, PadText("F", 20).c_str()), 0);
  messages.boxes.clear();
  EXPECT_EQ(UpdateBalanceForwardCmd(&db, 1), -1);
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgNoLotChanged});
  SetSessionUser("BOSS", 9, 'E');
  for (int update = 1; update <= 3; ++update) {
    SCOPED_TRACE(update);
    messages.boxes.clear();
    messages.answers = {kButtonYes};
    SetLotsChanged(true);
    ASSERT_EQ(d4seek(db.STMAS_data, PadText("F", 20).c_str()), 0);
    ASSERT_EQ(UpdateBalanceForwardCmd(&db, 1), 0);
    EXPECT_EQ(messages.numbers(), update < 3 ? std::vector<int>{} : std::vector<int>{kMsgClearForwardMarker});
  }
  {
    Writer w;
    DATA4* info = w.open(data() + "/ISINFO.DBF");
    ASSERT_EQ(d4top(info), 0);
    EXPECT_EQ(std::string(f4str(d4field(info, "SWITCHES"))).substr(26, 1), " ");
  }
  EXPECT_NEAR(locField("F", "01", "OPNBAL"), 8, 1e-9);
  EXPECT_NEAR(locField("F", "01", "OPNVAL"), 43, 1e-9);
  EXPECT_NEAR(locField("F", "02", "OPNVAL"), 7.5, 1e-9);
  auto f = itemFields("F", {"OPNBAL", "OPNVAL"});
  EXPECT_NEAR(f["OPNBAL"], 10, 1e-9);
  EXPECT_NEAR(f["OPNVAL"], 50.5, 1e-9);
  // Without the marker every item of the range; the average item keeps
  // its locations' values and totals them.
  ASSERT_EQ(UpdateBalanceForwardRange(&db), 0);
  auto a = itemFields("A", {"OPNBAL", "OPNVAL"});
  EXPECT_NEAR(a["OPNBAL"], 1, 1e-9);
  EXPECT_NEAR(a["OPNVAL"], 9, 1e-9);
}

}  // namespace
}  // namespace qvtest
