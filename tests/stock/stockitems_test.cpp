// Item and location lookups, order totals through sets, the period and date
// balances, the stock check, and the set explosion with its spread.
#include "stock/stockitems.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "stock/setexplode.h"
#include "stock_fixture.h"
#include "qvtable_stcrd.h"
#include "qvtable_stloc.h"
#include "qvtable_stmas.h"

namespace qvtest {
namespace {

class ItemsTest : public StockFixture {
 public:
  void SetUp() override {
    StockFixture::SetUp();
    setUpCompany();
  }
  void bom(const std::string& set, const std::string& component, double qty, double cost = 0, double price = 0) {
    static int seq = 0;
    char s[8];
    std::snprintf(s, sizeof s, "%3d", ++seq % 1000);
    append(db.STBOM_data, {{"PSTKCOD", set}, {"SEQNUM", s}, {"STKCOD", component}, {"BOMQTY", Num(qty)},
                           {"COSTPR", Num(cost)}, {"SELLPR", Num(price)}});
  }
  // Appends a stored line without running the costing (the walks read
  // what is stored).
  void stored(const std::string& item, const std::string& loc, const std::string& doc, const std::string& date,
              char code, double qty, double value, FieldValues more = {}) {
    FieldValues v = {{"STKCOD", item}, {"LOCCOD", loc}, {"DOCNUM", doc}, {"SEQNUM", "001"}, {"DOCDAT", date},
                     {"POSOPR", std::string(1, code)}, {"XTRNQTY", Num(qty)}, {"XTRNVAL", Num(value)}};
    for (const auto& [k, x] : more) v[k] = x;
    append(db.STCRD_data, v);
  }
  std::string item(const char* code) { return PadText(code, 20); }
};

TEST_F(ItemsTest, LookupsShowTheirMessages) {
  addItem("A");
  EXPECT_EQ(SeekStockItem(&db, item("A").c_str()), 0);
  EXPECT_EQ(SeekStockItem(&db, item("NONE").c_str()), -1);
  EXPECT_EQ(FindItemLocation(&db, item("A").c_str(), "09  "), 0);  // added
  EXPECT_EQ(locField("A", "09", "LOCBAL"), 0);
  EXPECT_EQ(FindItemLocation(&db, item("A").c_str(), "    "), -1);
  EXPECT_EQ(messages.numbers(), (std::vector<int>{2101, 2111}));
  Writer w;
  DATA4* d = w.open(data() + "/STLOC.DBF");
  d4tagSelect(d, d4tag(d, "STLOC1"));
  ASSERT_EQ(d4seek(d, (item("A") + "09  ").c_str()), 0);
  EXPECT_STREQ(f4str(d4field(d, "LOCSTAT")), "A");
}

// Back orders of a set reach its stock components through a nested set;
// services are passed over; a zero quantity changes nothing.
TEST_F(ItemsTest, OrderTotalsThroughANestedSet) {
  addItem("C1");
  addItem("C2");
  addItem("SV", "AVG", {{"STKTYP", "3"}});
  addItem("INNER", "AVG", {{"STKTYP", "1"}});
  addItem("OUTER", "AVG", {{"STKTYP", "1"}});
  bom("INNER", "C2", 3);
  bom("OUTER", "C1", 2);
  bom("OUTER", "INNER", 2);
  bom("OUTER", "SV", 1);
  EXPECT_EQ(AddBackOrderQty(&db, item("OUTER").c_str(), "01  ", 5), 0);
  EXPECT_NEAR(locField("C1", "01", "LOCRES"), 10, 1e-9);
  EXPECT_NEAR(locField("C2", "01", "LOCRES"), 30, 1e-9);
  EXPECT_NEAR(itemFields("C2", {"TOTRES"})["TOTRES"], 30, 1e-9);
  EXPECT_NEAR(itemFields("OUTER", {"TOTRES"})["TOTRES"], 5, 1e-9);
  EXPECT_EQ(itemFields("SV", {"TOTRES"})["TOTRES"], 0);
  EXPECT_EQ(AddOnOrderQty(&db, item("C1").c_str(), "01  ", 0.001), 0);  // zero at 2 decimals
  EXPECT_EQ(locField("C1", "01", "LOCREO"), 0);
  EXPECT_EQ(AddOnOrderQty(&db, item("C1").c_str(), nullptr, 4), 0);
  EXPECT_NEAR(itemFields("C1", {"TOTREO"})["TOTREO"], 4, 1e-9);
  EXPECT_EQ(locField("C1", "01", "LOCREO"), 0);
}

// The date walks: each code as the item and the location see it.
TEST_F(ItemsTest, DateWalksPerCode) {
  struct Case {
    char code;
    const char* goods;
    double itemQty, itemValue, locQty;
  };
  // Brought forward 10 / 100 at 01; one line of 2 / 20 (revaluation 3) on
  // 10 March, asked on 20 March.
  const Case cases[] = {
      {'0', "", 12, 123, 12}, {'1', "", 12, 123, 12}, {'2', "Y", 12, 123, 12}, {'2', "", 10, 100, 10},
      {'3', "", 10, 103, 12}, {'4', "", 10, 100, 8},  {'5', "", 10, 123, 10},  {'6', "", 8, 80, 8},
      {'7', "Y", 8, 80, 8},   {'7', "", 10, 80, 10},  {'8', "", 12, 123, 12},  {'9', "", 8, 80, 8},
      {':', "", 12, 123, 12}, {';', "", 12, 123, 12}, {'<', "", 10, 100, 10},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string code = "W" + std::to_string(++n);
    SCOPED_TRACE(code + " " + c.code + c.goods);
    addItem(code);
    ASSERT_EQ(FindItemLocation(&db, item(code.c_str()).c_str(), "01  "), 0);
    f4assignDouble(GetFldSTLOC(db)->opnbal, 10);
    f4assignDouble(GetFldSTLOC(db)->opnval, 100);
    ASSERT_EQ(d4write(db.STLOC_data, d4recNo(db.STLOC_data), 0), 0);
    d4unlock(db.STLOC_data);
    stored(code, "01", "D" + code, "20260310", c.code, 2, 20, {{"RETSTK", c.goods}, {"RETVAL", "3"}});
    double q, v, avg;
    ASSERT_EQ(GetItemBalanceAtDate(&db, item(code.c_str()).c_str(), "20260320", &q, &v, &avg), 0);
    EXPECT_NEAR(q, c.itemQty, 1e-9);
    EXPECT_NEAR(v, c.itemValue, 1e-9);
    ASSERT_EQ(GetLocationBalanceAtDate(&db, item(code.c_str()).c_str(), "01  ", "20260320", &q, &v), 0);
    EXPECT_NEAR(q, c.locQty, 1e-9);
    // The line is not counted the day before it.
    ASSERT_EQ(GetItemBalanceAtDate(&db, item(code.c_str()).c_str(), "20260309", &q, &v, &avg), 0);
    EXPECT_NEAR(q, 10, 1e-9);
  }
}

// A report's balances of many items on a date, added up from one reading
// of the locations and the card, are the one-by-one walks' to the last
// digit: codes in the date's movements out of document order, a deleted
// line and a deleted location, lines after the date, two locations, average
// and first-in-first-out items, an item without lines.
// The tables keep their tags and records.
TEST_F(ItemsTest, DateBalancesOfManyItemsAreTheWalksOwn) {
  const char* sets[] = {"AVG", "FIFO", "AVG"};
  for (int i = 0; i < 3; ++i) {
    const std::string code = "M" + std::to_string(i);
    addItem(code, sets[i], {}, {"01", "02", "03"});
    for (const char* loc : {"01  ", "02  ", "03  "}) {
      ASSERT_EQ(FindItemLocation(&db, item(code.c_str()).c_str(), loc), 0);
      f4assignDouble(GetFldSTLOC(db)->opnbal, 10.1 * (i + 1));
      f4assignDouble(GetFldSTLOC(db)->opnval, 100.7 * (i + 1));
      f4assignDouble(GetFldSTLOC(db)->qty02, 0.3);
      f4assignDouble(GetFldSTLOC(db)->val02, 3.3);
      ASSERT_EQ(d4write(db.STLOC_data, d4recNo(db.STLOC_data), 0), 0);
      d4unlock(db.STLOC_data);
    }
    ASSERT_EQ(d4delete(db.STLOC_data), 0);  // 03: out of the item's tag
    // On 12 March: document A9 with code 0 before A1 with code 6.
    stored(code, "02", "A9", "20260312", '0', 0.1, 0.7, {{"RETVAL", "0.1"}});
    stored(code, "01", "A1", "20260312", '6', 0.2, 0.1);
    stored(code, "01", "A5", "20260301", '3', 0.7, 0.3, {{"RETVAL", "0.3"}});
    stored(code, "01", "A6", "20260315", '7', 1, 1.1, {{"RETSTK", "Y"}});
    stored(code, "01", "A7", "20260331", '0', 3, 33.3);
    stored(code, "02", "A8", "20260401", '0', 5, 55);
    stored(code, "01", "A4", "20260314", '2', 2, 2.2, {{"RETSTK", "Y"}, {"RETVAL", "0.7"}});
    ASSERT_EQ(d4delete(db.STCRD_data), 0);
  }
  addItem("M3");
  STCRD_FLD* f = GetFldSTCRD(db);
  TAG4* cardTag = d4tag(db.STCRD_data, "STCRD3");
  d4tagSelect(db.STCRD_data, cardTag);
  ASSERT_EQ(d4seek(db.STCRD_data, "A6"), 0);
  const long cardRec = d4recNo(db.STCRD_data);
  const long locationRec = d4recNo(db.STLOC_data);
  // Read for all items at once, or item by item.
  for (const int oneByOne : {0, 100}) {
    StockDateBalances balances(&db, oneByOne);
    for (const char* date : {"20260312", "20260320", "20260331", "20260228", "20260101", "20270105", ""}) {
      for (const char* code : {"M0", "M1", "M2", "M3"}) {
        SCOPED_TRACE(std::string(date) + " " + code + (oneByOne ? " item by item" : " all at once"));
        ASSERT_EQ(SeekStockItem(&db, item(code).c_str()), 0);
        double q = -1, v = -1, avg = -1, wq = -2, wv = -2, wavg = -2;
        ASSERT_EQ(GetItemBalanceAtDate(&db, nullptr, date, &wq, &wv, &wavg), 0);
        ASSERT_EQ(balances.ItemAtDate(date, &q, &v, &avg), 0);
        EXPECT_EQ(q, wq);
        EXPECT_EQ(v, wv);
        EXPECT_EQ(avg, wavg);
      }
    }
  }
  EXPECT_EQ(d4tagSelected(db.STCRD_data), cardTag);
  EXPECT_EQ(d4recNo(db.STCRD_data), cardRec);
  EXPECT_EQ(std::string(f4ptr(f->docnum), 2), "A6");
  EXPECT_EQ(d4recNo(db.STLOC_data), locationRec);
}

// Read calls of this process so far (the kernel's count).
long ReadCalls() {
  FILE* io = std::fopen("/proc/self/io", "r");
  if (io == nullptr) return -1;
  char line[128];
  long n = -1;
  while (std::fgets(line, sizeof line, io) != nullptr)
    if (std::sscanf(line, "syscr: %ld", &n) == 1) break;
  std::fclose(io);
  return n;
}

// The balances of many items on a date read the card lines of the range
// from the date tag and their records in batches: far fewer read calls than
// lines, however the lines lie in the file, and each item's balance is its
// walk's.
TEST_F(ItemsTest, DateBalancesReadTheRangesLinesInBatches) {
  constexpr int kItems = 60, kDays = 28;
  for (int i = 0; i < kItems; ++i) addItem("B" + std::to_string(100 + i));
  struct Layout {
    const char* name;
    bool itemByItem;  // each item's lines together: a day's lines far apart
  };
  for (const Layout layout : {Layout{"day by day", false}, Layout{"item by item", true}}) {
    SCOPED_TRACE(layout.name);
    ASSERT_EQ(d4zap(db.STCRD_data, 1, d4recCount(db.STCRD_data)), 0);
    for (int n = 0; n < kItems * kDays; ++n) {
      const int i = layout.itemByItem ? n / kDays : n % kItems;
      const int day = layout.itemByItem ? n % kDays : n / kItems;
      char date[16], doc[16];
      std::snprintf(date, sizeof date, "202603%02d", day + 1);
      // Within a day the tag's order runs against the file's.
      std::snprintf(doc, sizeof doc, "D%03d", 999 - i);
      stored("B" + std::to_string(100 + i), "01", doc, date, i % 2 ? '0' : '9', 1 + i % 3, 10 + i);
    }
    StockDateBalances balances(&db, 0);
    ASSERT_EQ(SeekStockItem(&db, item("B100").c_str()), 0);
    double q = 0, v = 0;
    const long before = ReadCalls();
    ASSERT_GE(before, 0);
    ASSERT_EQ(balances.ItemAtDate("20260320", &q, &v, nullptr), 0);
    const long reads = ReadCalls() - before;
    // 20 days of the range: a line of each item a day, read in a few calls.
    EXPECT_LT(reads, kItems * 20 / 6) << reads << " read calls";
    for (int i = 0; i < kItems; ++i) {
      const std::string code = "B" + std::to_string(100 + i);
      SCOPED_TRACE(code);
      ASSERT_EQ(SeekStockItem(&db, item(code.c_str()).c_str()), 0);
      double wq = -1, wv = -1;
      ASSERT_EQ(GetItemBalanceAtDate(&db, nullptr, "20260320", &wq, &wv, nullptr), 0);
      ASSERT_EQ(balances.ItemAtDate("20260320", &q, &v, nullptr), 0);
      EXPECT_EQ(q, wq);
      EXPECT_EQ(v, wv);
    }
  }
}

// The location walk of each code, with cost by location on and off: the
// location's value follows transfers only when it is kept per location.
class LocationWalkTest : public ItemsTest, public ::testing::WithParamInterface<bool> {
 public:
  void SetUp() override {
    StockFixture::SetUp();
    setUpCompany({{"LOC_COST", GetParam() ? "Y" : "N"}});
  }
};

TEST_P(LocationWalkTest, EachCodeAtTheLocation) {
  const bool byLocation = GetParam();
  struct Case {
    char code;
    const char* goods;
    double qty, value;
  };
  // Brought forward 10 / 100 at 02; one line of 2 / 20 (revaluation 3) on
  // 10 March at 02, one of 5 / 50 at 01 the same day; asked at 02.
  const Case cases[] = {
      {'0', "", 12, 123}, {'1', "", 12, 123}, {'2', "Y", 12, 123}, {'2', "", 10, 100},
      {'3', "", 12, byLocation ? 123.0 : 100.0}, {'4', "", 8, byLocation ? 80.0 : 100.0},
      {'5', "", 10, 123}, {'6', "", 8, 80}, {'7', "Y", 8, 80}, {'7', "", 10, 80}, {'8', "", 12, 123},
      {'9', "", 8, 80}, {':', "", 12, 123}, {';', "", 12, 123}, {'<', "", 10, 100}, {'=', "", 10, 100},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string code = "L" + std::to_string(++n);
    SCOPED_TRACE(code + " " + c.code + c.goods);
    addItem(code, "AVG", {}, {"01", "02"});
    ASSERT_EQ(FindItemLocation(&db, item(code.c_str()).c_str(), "02  "), 0);
    f4assignDouble(GetFldSTLOC(db)->opnbal, 10);
    f4assignDouble(GetFldSTLOC(db)->opnval, 100);
    ASSERT_EQ(d4write(db.STLOC_data, d4recNo(db.STLOC_data), 0), 0);
    d4unlock(db.STLOC_data);
    stored(code, "02", "D" + code, "20260310", c.code, 2, 20, {{"RETSTK", c.goods}, {"RETVAL", "3"}});
    stored(code, "01", "E" + code, "20260310", '0', 5, 50);
    double q, v;
    ASSERT_EQ(GetLocationBalanceAtDate(&db, item(code.c_str()).c_str(), "02  ", "20260320", &q, &v), 0);
    EXPECT_NEAR(q, c.qty, 1e-9);
    EXPECT_NEAR(v, c.value, 1e-9);
    // The day before, the brought-forward balance alone.
    ASSERT_EQ(GetLocationBalanceAtDate(&db, item(code.c_str()).c_str(), "02  ", "20260309", &q, &v), 0);
    EXPECT_NEAR(q, 10, 1e-9);
    EXPECT_NEAR(v, 100, 1e-9);
  }
}

INSTANTIATE_TEST_SUITE_P(CostByLocation, LocationWalkTest, ::testing::Bool());

// The stock check by mode and item type.
TEST_F(ItemsTest, StockCheck) {
  addItem("S");
  addItem("SVC", "AVG", {{"STKTYP", "3"}});
  ASSERT_EQ(addLine("S", "P1", "20260301", '0', 10, 100), 0);
  ASSERT_EQ(addLine("S", "S1", "20260320", '9', 4, 0), 0);
  double q, v;
  // Mode 0 (the fixture's company): nothing limits.
  EXPECT_EQ(GetItemStockQty(&db, item("S").c_str(), "01  ", "20260310", &q, &v), 0);
  EXPECT_EQ(q, 99999999);
  CloseAllTables(&db);
  {
    Writer w;
    DATA4* d = w.open(data() + "/ISINFO.DBF");
    d4go(d, 1);
    f4assign(d4field(d, "CHKNEGLEV"), "2");
    ASSERT_EQ(d4write(d, 1, 0), 0);
  }
  ASSERT_EQ(OpenCompanyData(&db), 0);
  openStock();
  EXPECT_EQ(GetItemStockQty(&db, item("S").c_str(), "01  ", "20260310", &q, &v), 0);
  EXPECT_NEAR(q, 10, 1e-9);
  EXPECT_NEAR(v, 100, 1e-9);
  EXPECT_EQ(GetItemStockQty(&db, item("S").c_str(), nullptr, "        ", &q, &v), 0);
  EXPECT_NEAR(q, 6, 1e-9);
  EXPECT_EQ(GetItemStockQty(&db, item("SVC").c_str(), nullptr, "        ", &q, &v), 0);
  EXPECT_EQ(q, 99999999);
}

TEST_F(ItemsTest, DocumentLines) {
  addItem("D");
  ASSERT_EQ(addLine("D", "IV1", "20260301", '0', 1, 1), 0);
  EXPECT_EQ(FindDocumentCardLineBySeq(&db, PadText("IV1", 12).c_str(), "001", item("D").c_str(), 0), 0);
  EXPECT_EQ(FindDocumentCardLineBySeq(&db, PadText("IV1", 12).c_str(), "002", item("D").c_str(), 0), 2121);
  EXPECT_EQ(FindDocumentCardLineBySeq(&db, PadText("IV1", 12).c_str(), "001", item("E").c_str(), 0), 2121);
}

// Explosion: nested and repeated components, type '2' and sets never
// listed, default values, and a set met again on its own path.
TEST_F(ItemsTest, ExplodeSet) {
  addItem("A", "AVG", {{"STNPR", "2"}, {"SELLPR1", "5"}});
  addItem("B", "AVG", {{"STNPR", "4"}, {"SELLPR1", "9"}});
  addItem("T2", "AVG", {{"STKTYP", "2"}});
  addItem("IN", "AVG", {{"STKTYP", "1"}});
  addItem("SET", "AVG", {{"STKTYP", "1"}});
  bom("IN", "A", 2);
  bom("IN", "B", 1);
  bom("SET", "A", 1);
  bom("SET", "IN", 3);
  bom("SET", "T2", 1);
  ASSERT_EQ(ExplodeSet(&db, item("SET").c_str(), "01  "), 0);
  const std::vector<SetComponent>& list = SetComponents();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_NEAR(list[0].quantity, 7, 1e-9);  // 1 + 3 x 2
  EXPECT_NEAR(list[1].quantity, 3, 1e-9);
  EXPECT_NEAR(list[0].defaultValue1, 2, 1e-9);
  EXPECT_EQ(std::string(f4str(GetFldSTMAS(db)->stkcod)), item("A"));  // on the first
  EXPECT_NE(list[0].locationRec, 0);

  addItem("L1", "AVG", {{"STKTYP", "1"}});
  addItem("L2", "AVG", {{"STKTYP", "1"}});
  bom("L1", "A", 1);
  bom("L1", "L2", 1);
  bom("L2", "L1", 1);
  messages.boxes.clear();
  EXPECT_EQ(ExplodeSet(&db, item("L1").c_str(), nullptr), -1);
  EXPECT_EQ(messages.numbers(), std::vector<int>{2010});
}

// Rows without values take the components' standard cost and first price.
TEST_F(ItemsTest, ExplodeSetDefaultValues) {
  addItem("A", "AVG", {{"STNPR", "2"}, {"SELLPR1", "5"}});
  addItem("B", "AVG", {{"STNPR", "4"}, {"SELLPR1", "9"}});
  addItem("FLAT", "AVG", {{"STKTYP", "1"}});
  bom("FLAT", "A", 2);
  bom("FLAT", "B", 3, 1, 0);  // a cost given: only the prices default
  ASSERT_EQ(ExplodeSet(&db, item("FLAT").c_str(), nullptr), 0);
  const std::vector<SetComponent>& list = SetComponents();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_NEAR(list[0].setValue1, 0, 1e-9);
  EXPECT_NEAR(list[1].setValue1, 3, 1e-9);
  EXPECT_NEAR(list[0].setValue2, 10, 1e-9);
  EXPECT_NEAR(list[1].setValue2, 27, 1e-9);
}

TEST_F(ItemsTest, SpreadSetAmounts) {
  for (const char* c : {"X1", "X2", "X3"}) addItem(c);
  addItem("S3", "AVG", {{"STKTYP", "1"}});
  for (const char* c : {"X1", "X2", "X3"}) bom("S3", c, 1, 1, 1);
  ASSERT_EQ(ExplodeSet(&db, item("S3").c_str(), nullptr), 0);
  struct Case {
    int basis;
    double a1, a2;
    double first1, other1, first2, other2;
  };
  const Case cases[] = {
      {1, 100, 100, 33.34, 33.33, 33.34, 33.33},
      {-1, 10, 0, 3.34, 3.33, 0, 0},
      {1, -100, -10, -33.34, -33.33, -3.34, -3.33},  // every share negative
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a1);
    SpreadSetAmounts(c.basis, c.a1, c.a2);
    const std::vector<SetComponent>& list = SetComponents();
    EXPECT_NEAR(list[0].spreadAmount1, c.first1, 1e-9);
    EXPECT_NEAR(list[1].spreadAmount1, c.other1, 1e-9);
    EXPECT_NEAR(list[2].spreadAmount1, c.other1, 1e-9);
    EXPECT_NEAR(list[0].spreadAmount2, c.first2, 1e-9);
    EXPECT_NEAR(list[2].spreadAmount2, c.other2, 1e-9);
    EXPECT_NEAR(list[0].spreadAmount1 + list[1].spreadAmount1 + list[2].spreadAmount1, c.a1, 1e-9);
  }
}

}  // namespace
}  // namespace qvtest
