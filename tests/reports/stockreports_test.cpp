// The stock family without a window: the stock status of an item against a
// calculator of its own over the same card, the card filter's walk, the
// costing checks of the two report groups, item ageing, compound units and
// the list prices of the global report table.
#include "reports/stockreports.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "engine/date4.h"
#include "report/reportwindow.h"
#include "reports/catalogue_fixture.h"
#include "reports/catalogue_runner.h"
#include "qvtable_arbal.h"
#include "qvtable_armas.h"
#include "qvtable_isfld.h"
#include "qvtable_oeslm.h"
#include "qvtable_oesoit.h"
#include "qvtable_stcrd.h"
#include "qvtable_stloc.h"
#include "qvtable_stmas.h"
#include "qvtable_stpri.h"
#include "qvtable_sttrn.h"

namespace qvtest {
namespace {

class StockReportsTest : public CatalogueFixture {
 public:
  void start(FieldValues company = {}) {
    setUpAp(company);
    ASSERT_NE(UseISFLD(db), nullptr);
    for (DATA4* d : {UseSTTRN(db), UseARMAS(db), UseARBAL(db), UseOESOIT(db), UseOESLM(db)}) ASSERT_NE(d, nullptr);
    d4blank(db.ISFLD_data);
    d4changed(db.ISFLD_data, 0);
    InstallReportCatalogue();
  }
  void TearDown() override {
    if (db.ISFLD_data != nullptr) {
      d4blank(db.ISFLD_data);
      d4changed(db.ISFLD_data, 0);
    }
    ClearReportFunctions();
    SetScopeReportFactory(nullptr);
    for (ReportFamily f : {ReportFamily::kPayables, ReportFamily::kReceivables, ReportFamily::kFixedAssets,
                           ReportFamily::kStock})
      RegisterReportFamilyTable(f, nullptr);
    CatalogueFixture::TearDown();
  }

  struct Line {
    const char* date;
    char code;
    double qty, cost, sales;
    const char* flag;  // quantity flag
    const char* free;
  };
  void card(const std::string& item, const std::vector<Line>& lines) {
    int n = 0;
    for (const Line& l : lines)
      append(db.STCRD_data, {{"STKCOD", item},
                             {"LOCCOD", "01"},
                             {"DOCNUM", item + "-" + std::to_string(++n)},
                             {"SEQNUM", "001"},
                             {"DOCDAT", l.date},
                             {"POSOPR", std::string(1, l.code)},
                             {"RETSTK", l.flag},
                             {"FREE", l.free},
                             {"TRNQTY", Num(l.qty)},
                             {"XTRNQTY", Num(l.qty)},
                             {"XTRNVAL", Num(l.cost)},
                             {"NETVAL", Num(l.sales)}});
  }
  void onItem(const std::string& code) {
    SelectSTMAS1(db);
    ASSERT_EQ(d4seek(db.STMAS_data, PadText(code, 20).c_str()), 0) << code;
  }
  const RwtCallback* family() { return ReportFamilyTable(ReportFamily::kStock); }
};

// What the lines of the range do to the quantity on hand, told the way a
// storekeeper would: goods in, goods out, adjustments by their sign.
double Storekeeper(double opening, const std::vector<StockReportsTest::Line>& lines, const std::string& from,
                   const std::string& to) {
  double q = opening;
  for (const auto& l : lines) {
    if (std::string(l.date) < from || std::string(l.date) > to) continue;
    const bool withQty = std::string(l.flag) == "Y";
    switch (l.code) {
      case '0': case '1': case '3': q += l.qty; break;
      case '2': if (withQty) q += l.qty; break;
      case '9': case '4': case '6': q -= l.qty; break;
      case '7': if (withQty) q -= l.qty; break;
      case '8': case ':': case ';': q += l.qty; break;
      default: break;
    }
  }
  return q;
}

TEST_F(StockReportsTest, StatusOfAnItemAgainstAStorekeepersCount) {
  start();
  addItem("A", "AVG");
  addItem("B", "AVG");
  // Item A: 8 brought forward and 2 bought in February make 10 on March 1st.
  const std::vector<Line> a = {
      {"20260215", '0', 2, 20, 0, "", ""},      // before the range: part of the opening
      {"20260305", '9', 4, 40, 60, "", ""},     // sale
      {"20260310", '2', 1, 10, 15, "Y", ""},    // customer return with quantity
      {"20260312", '2', 0, 0, 5, "", ""},       // price credit: value only
      {"20260315", '8', -2, -20, 0, "", ""},    // quantity adjustment
      {"20260401", '0', 100, 1000, 0, "", ""},  // after the range
  };
  const std::vector<Line> b = {
      {"20260302", ':', 3, 30, 0, "", ""},    // count
      {"20260303", '9', 1, 10, 0, "", "Y"},   // free goods
      {"20260304", '9', 2, 20, 50, "", ""},   // sale
      {"20260306", '=', 0, 0, 7, "", ""},     // value-only sales line
  };
  card("A", a);
  card("B", b);
  SelectSTLOC1(db);
  ASSERT_EQ(d4seek(db.STLOC_data, (PadText("A", 20) + "01  ").c_str()), 0);
  f4assignDouble(d4field(db.STLOC_data, "OPNBAL"), 8);
  f4assignDouble(d4field(db.STLOC_data, "OPNVAL"), 80);
  f4assignDouble(d4field(db.STLOC_data, "QTY02"), 2);
  f4assignDouble(d4field(db.STLOC_data, "VAL02"), 20);
  ASSERT_EQ(d4write(db.STLOC_data, d4recNo(db.STLOC_data), 1), 0);
  scope({{"DATE1", "20260301"}, {"DATE2", "20260331"}, {"DEP1", "*"}});

  struct Case {
    const char* item;
    const std::vector<Line>* lines;
    double opening;
    std::map<std::string, double> numbers;
  } cases[] = {
      {"A", &a, 10,
       {{"n_begbal", 10}, {"n_begval", 100}, {"n_9q", 4}, {"n_2q", 1}, {"n_68q", 2}, {"n_68v", 20}, {"n_1q", 0},
        {"n_totbal", 5}, {"n_totval", 50}, {"n_0q", 0}}},
      {"B", &b, 0,
       {{"n_1q", 3}, {"n_1v", 30}, {"n_9qf", 1}, {"n_9q", 2}, {"n_totbal", 0}, {"n_totval", 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    onItem(c.item);
    TestScope s(db, family());
    EXPECT_EQ(T(s, family(), "stmas_stat1"), "");
    EXPECT_DOUBLE_EQ(N(s, family(), "n_totbal"), Storekeeper(c.opening, *c.lines, "20260301", "20260331"));
    for (const auto& [name, value] : c.numbers) EXPECT_DOUBLE_EQ(N(s, family(), name.c_str()), value) << name;
    // The closing figures stand in the printed record only.
    EXPECT_DOUBLE_EQ(f4double(d4field(db.STMAS_data, "TOTBAL")), c.numbers.at("n_totbal"));
    EXPECT_EQ(d4changed(db.STMAS_data, -1), 0);
  }
  // Sales values: free goods add nothing, value-only lines do.
  onItem("B");
  TestScope s(db, family());
  T(s, family(), "stmas_stat1");
  EXPECT_DOUBLE_EQ(s.run.stockSales[0], 57);
  onItem("A");
  T(s, family(), "stmas_stat1");
  EXPECT_DOUBLE_EQ(s.run.stockSales[0], 60);
  EXPECT_DOUBLE_EQ(s.run.stockSales[1], 20);
}

TEST(StockStatusBuckets, EachCodeLandsInItsBucket) {
  struct Case {
    StockCardMove line;
    StockBucket bucket;
    double qty, cost;
  } cases[] = {
      {{'0', false, false, 5, 50, 0, 0}, kStock0, 5, 50},
      {{'2', true, true, 1, 10, 0, 0}, kStock2f, 1, 10},
      {{'5', false, false, 3, 7, 0, 0}, kStock5, 0, 7},
      {{'6', false, false, 2, 20, 0, 0}, kStock68, 2, 20},
      {{'7', false, false, 4, 40, 0, 0}, kStock7, 0, 40},
      {{'7', true, false, 4, 40, 0, 0}, kStock7, 4, 40},
      {{';', false, false, -1, -9, 0, 0}, kStock68, 1, 9},
      {{'8', false, false, 2, 18, 0, 0}, kStock1, 2, 18},
      {{'4', false, false, 6, 60, 0, 0}, kStock4, 6, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.line.code) + std::to_string(c.bucket));
    StockStatus s;
    AddStockMove(s, c.line, false);
    for (int b = 0; b < kStockBucketCount; ++b) {
      EXPECT_DOUBLE_EQ(s.buckets[b][0], b == c.bucket ? c.qty : 0) << b;
      EXPECT_DOUBLE_EQ(s.buckets[b][1], b == c.bucket ? c.cost : 0) << b;
    }
  }
  // Average costing adds each line's adjustment to the cost bucket.
  StockStatus s;
  AddStockMove(s, {'9', false, false, 1, 10, 12, 0.25}, true);
  AddStockMove(s, {'0', false, false, 1, 10, 0, 0.5}, true);
  CloseStockStatus(s);
  EXPECT_DOUBLE_EQ(s.buckets[kStock5][1], 0.75);
  EXPECT_DOUBLE_EQ(s.closing[1], 0.75);
}

// The card filter by item: lines before the date from never print, the
// first line after the date to ends the item, value-only lines are left out.
TEST_F(StockReportsTest, CardFilterWalksTheRangeOfTheItemOnly) {
  start();
  addItem("A", "AVG");
  addItem("C", "AVG");
  card("A", {{"20260201", '0', 1, 1, 0, "", ""},
             {"20260302", '0', 1, 1, 0, "", ""},
             {"20260303", '2', 0, 0, 5, "", ""},
             {"20260304", '=', 0, 0, 5, "", ""},
             {"20260305", '2', 1, 1, 5, "Y", ""},
             {"20260401", '9', 1, 1, 5, "", ""}});
  card("C", {{"20260310", '0', 1, 1, 0, "", ""}});
  scope({{"DATE1", "20260301"}, {"DATE2", "20260331"}, {"PRNZERO", "Y"}});
  const ReportRow* row = FindReportEntryByName("st_crd");
  ASSERT_NE(row, nullptr);
  TestScope s(db, family());
  ASSERT_EQ(ReportStartFunction(*row)(s), 0);
  onItem("A");
  SelectSTCRD1(db);
  std::string walked;
  for (int rc = SeekDbf(db.STCRD_data, PadText("A", 20).c_str()); rc == 0 && !d4eof(db.STCRD_data);
       rc = SkipDbf(db.STCRD_data, 1))
    walked += std::string(f4str(d4field(db.STCRD_data, "DOCNUM"))).substr(0, 4) + " ";
  EXPECT_EQ(walked, "A-2  A-5  ");
  ClearDbfFilter(db.STCRD_data);
  ClearDbfFilter(db.STMAS_data);
}

// An item prints with "print all" off only when it moved within the range,
// or, with "no movement" on, when it holds a balance at the date from.
TEST_F(StockReportsTest, StockCardItemsWithoutMovement) {
  start();
  addItem("MOVED", "AVG");
  addItem("HELD", "AVG");
  addItem("EMPTY", "AVG");
  card("MOVED", {{"20260310", '0', 1, 1, 0, "", ""}});
  SelectSTLOC1(db);
  ASSERT_EQ(d4seek(db.STLOC_data, (PadText("HELD", 20) + "01  ").c_str()), 0);
  f4assignDouble(d4field(db.STLOC_data, "OPNBAL"), 4);
  ASSERT_EQ(d4write(db.STLOC_data, d4recNo(db.STLOC_data), 1), 0);
  const ReportRow* row = FindReportEntryByName("st_crd");
  for (const auto& [noMove, expected] : std::vector<std::pair<std::string, std::string>>{
           {"N", "MOVED "}, {"Y", "HELD MOVED "}}) {
    d4blank(db.ISFLD_data);
    scope({{"DATE1", "20260301"}, {"DATE2", "20260331"}, {"PRNZERO", "N"}, {"NOMOVE", noMove}});
    TestScope s(db, family());
    ASSERT_EQ(ReportStartFunction(*row)(s), 0);
    SelectSTMAS1(db);
    std::string items;
    for (int rc = GoTopDbf(db.STMAS_data); rc == 0 && !d4eof(db.STMAS_data); rc = SkipDbf(db.STMAS_data, 1)) {
      std::string c = f4str(d4field(db.STMAS_data, "STKCOD"));
      items += c.substr(0, c.find(' ')) + " ";
    }
    EXPECT_EQ(items, expected) << noMove;
    ClearDbfFilter(db.STCRD_data);
    ClearDbfFilter(db.STMAS_data);
  }
}

// The reports of cost not separated by location refuse with 85 while
// costing by location is on, those of separated cost with 86 while it is off.
void CheckCosting(StockReportsTest& t, const char* costByLocation) {
  struct Case {
    const char* costByLocation;
    const char* report;
    int result;
    int message;
  } cases[] = {
      {"Y", "st_bal", -1, 85}, {"Y", "st_aglot", -1, 85}, {"Y", "st_ball", 0, 0},     {"Y", "st_crdlv", 0, 0},
      {"Y", "st_bal_r", 0, 0}, {"N", "st_ball", -1, 86},  {"N", "st_sumla", -1, 86}, {"N", "st_aglotl", -1, 86},
      {"N", "st_crdlv", -1, 86}, {"N", "st_bal", 0, 0},   {"N", "st_crd", 0, 0},
  };
  for (const Case& c : cases) {
    if (std::string(c.costByLocation) != costByLocation) continue;
    SCOPED_TRACE(c.report);
    t.messages.boxes.clear();
    const ReportRow* row = FindReportEntryByName(c.report);
    ASSERT_NE(row, nullptr);
    TestScope s(t.db, t.family());
    EXPECT_EQ(ReportStartFunction(*row)(s), c.result);
    if (c.message != 0) {
      ASSERT_EQ(t.messages.boxes.size(), 1u);
      EXPECT_EQ(t.messages.boxes[0].number, c.message);
    } else {
      EXPECT_TRUE(t.messages.boxes.empty());
    }
    ClearScopeFilters(t.db);
  }
}

TEST_F(StockReportsTest, CostingChecksWithCostByLocation) {
  start({{"LOC_COST", "Y"}});
  CheckCosting(*this, "Y");
}
TEST_F(StockReportsTest, CostingChecksWithoutCostByLocation) {
  start();
  CheckCosting(*this, "N");
}

TEST(StockAgeing, BucketsOfThirtySixtyNinety) {
  const int limits[3] = {30, 60, 90};
  const std::pair<long, int> cases[] = {{0, 0}, {30, 0}, {31, 1}, {45, 1}, {60, 1}, {61, 2}, {90, 2}, {91, 3},
                                        {99999, 3}};
  for (const auto& [age, bucket] : cases) EXPECT_EQ(StockAgeBucket(age, limits), bucket) << age;
}

// Item ageing through the callbacks: 45 days since the last movement puts
// the quantity in the second bucket, no date in the last; the buckets are
// printed from the location record and never stored.
TEST_F(StockReportsTest, ItemAgeingIntoTheLocationBuckets) {
  start();
  char day[9] = {};
  date4today(day);
  char past[9] = {};
  date4assign(past, date4long(day) - 45);
  addItem("OLD", "AVG", {{"LMOVDAT", std::string(past, 8)}, {"TOTBAL", "7"}, {"TOTVAL", "70"}});
  addItem("NODATE", "AVG", {{"TOTBAL", "2"}, {"TOTVAL", "20"}});
  scope({{"STOVRDUE1", "30"}, {"STOVRDUE2", "60"}, {"STOVRDUE3", "90"}, {"DEP1", "*"}});
  const auto before = TableFiles(data());
  const ReportRow* row = FindReportEntryByName("st_aging");
  ASSERT_NE(row, nullptr);
  TestScope s(db, family());
  ASSERT_EQ(ReportStartFunction(*row)(s), 0);
  EXPECT_EQ(T(s, family(), "prn_aging", "2"), " 60");
  for (const auto& [item, bucket, qty] : std::vector<std::tuple<std::string, int, double>>{{"OLD", 1, 7},
                                                                                          {"NODATE", 3, 2}}) {
    SCOPED_TRACE(item);
    onItem(item);
    T(s, family(), "stmas_aging_m");
    for (int b = 0; b < 4; ++b) {
      char name[8];
      std::snprintf(name, sizeof name, "QTY0%d", b + 1);
      EXPECT_DOUBLE_EQ(f4double(d4field(db.STLOC_data, name)), b == bucket ? qty : 0) << b;
    }
    EXPECT_EQ(d4changed(db.STLOC_data, -1), 0);
  }
  ClearScopeFilters(db);
  d4go(db.STLOC_data, 1);
  EXPECT_TRUE(TableFiles(data()) == before);
}

// Lot ageing counts from the scope's as-of date: a lot bought 45 days
// before it is in the second bucket with its remaining quantity, and its
// date stands in the item's print buffer.
TEST_F(StockReportsTest, LotAgeingFromTheAsOfDate) {
  start();
  addItem("L", "FIFO");
  append(db.STCRD_data, {{"STKCOD", "L"}, {"LOCCOD", "01"}, {"DOCNUM", "RR1"}, {"DOCDAT", "20260315"},
                         {"POSOPR", "0"}, {"XTRNQTY", "6"}, {"REMQTY", "4"}, {"REMVAL", "40"}});
  scope({{"ASDATE", "20260429"}, {"STOVRDUE1", "30"}, {"STOVRDUE2", "60"}, {"STOVRDUE3", "90"}, {"DEP1", "*"}});
  const ReportRow* row = FindReportEntryByName("st_aglot");
  ASSERT_NE(row, nullptr);
  TestScope s(db, family());
  ASSERT_EQ(ReportStartFunction(*row)(s), 0);
  onItem("L");
  SelectSTLOC1(db);
  ASSERT_EQ(d4seek(db.STLOC_data, (PadText("L", 20) + "01  ").c_str()), 0);
  ASSERT_NE(db.STLOTX_data, nullptr);
  ASSERT_EQ(d4top(db.STLOTX_data), 0);
  T(s, family(), "stlot_aging");
  EXPECT_DOUBLE_EQ(f4double(d4field(db.STLOC_data, "QTY02")), 4);
  EXPECT_DOUBLE_EQ(f4double(d4field(db.STLOC_data, "VAL02")), 40);
  EXPECT_DOUBLE_EQ(f4double(d4field(db.STLOC_data, "QTY01")), 0);
  EXPECT_EQ(std::string(f4str(d4field(db.STMAS_data, "MRUNKEY"))).substr(0, 8), "20260315");
  EXPECT_EQ(d4changed(db.STLOC_data, -1), 0);
  EXPECT_EQ(d4changed(db.STMAS_data, -1), 0);
  ClearScopeFilters(db);
}

// The salesman's targets summed over the scope's periods, across the year
// end into the next year's targets; the as-of period raised to a window.
TEST_F(StockReportsTest, TargetsAndPeriodWindows) {
  start();
  ASSERT_NE(UseOESLM(db), nullptr);
  append(db.OESLM_data, {{"SLMCOD", "S1"}, {"TARGET10", "1"}, {"TARGET11", "10"}, {"TARGET12", "100"},
                         {"TARGET1NY", "1000"}, {"TARGET2NY", "10000"}, {"TARGET3NY", "100000"}});
  ASSERT_EQ(d4top(db.OESLM_data), 0);
  scope({{"PERIOD1", "11"}, {"PERIOD2", "14"}, {"ASPERIOD", "3"}, {"LOCCOD3", "02"}});
  TestScope s(db, family());
  EXPECT_DOUBLE_EQ(N(s, family(), "n_slm_target"), 11110);
  EXPECT_DOUBLE_EQ(N(s, family(), "n_prd_target1"), 11);
  EXPECT_DOUBLE_EQ(N(s, family(), "n_period6"), 6);
  EXPECT_DOUBLE_EQ(N(s, family(), "n_period12"), 12);
  EXPECT_DOUBLE_EQ(N(s, family(), "n_period6"), 12);
  EXPECT_EQ(T(s, family(), "tk_out_sign"), ";");
  EXPECT_EQ(T(s, family(), "LocD1"), "02  ");
  d4changed(db.OESLM_data, 0);
}

TEST(StockCompoundUnits, QuantitiesAndUnitTextForFactorsZeroAndTwelve) {
  struct Case {
    double qty, factor;
    bool compound;
    const char* text;
  } cases[] = {
      {30, 12, true, "       2/6.00"},  {5, 12, true, "         5.00"},  {1234.5, 0, true, "     1,234.50"},
      {30, 12, false, "        30.00"}, {-30, 12, true, "     -2/-6.00"}, {24, 12, true, "       2/0.00"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CompoundQuantity(c.qty, c.factor, c.compound, 13, 2), c.text) << c.qty << "/" << c.factor;
  EXPECT_EQ(CompoundUnitText(true, 12, 2, "PC", "BX", "Piece"), "BX12.00/PC");
  EXPECT_EQ(CompoundUnitText(true, 0, 2, "PC", "BX", "Pieces of it"), "Pieces o");
  EXPECT_EQ(CompoundUnitText(false, 12, 2, "PC", "BX", "Piece"), "Piece");
}

// s_cqu and p_cqu as a template calls them, the factor kept by save_cfactor.
TEST_F(StockReportsTest, CompoundQuantityCallbacks) {
  start({{"USE_CQU", "Y"}, {"DSIMLFAC", "2"}});
  addItem("BOXED", "AVG", {{"CQUCOD", "BX"}, {"CFACTOR", "12"}, {"TOTBAL", "30"}});
  addItem("LOOSE", "AVG", {{"TOTBAL", "30"}});
  onItem("BOXED");
  TestScope s(db, family());
  T(s, family(), "save_cfactor");
  EXPECT_EQ(T(s, family(), "p_cqu"), "BX12.00/PC");
  EXPECT_EQ(T(s, family(), "s_cqu", "TOTBAL,10,N"), "    2/6.00");
  EXPECT_EQ(T(s, family(), "s_cqu", "0,6,Z"), "");
  onItem("LOOSE");
  T(s, family(), "save_cfactor");
  EXPECT_EQ(T(s, family(), "s_cqu", "TOTBAL"), "        30.00");
}

// n_stprice and n_soprice: the line's quantity and factor reach the price
// list as they are (a price for a box of 12 is found for a line of 2
// boxes), and a customer without a price column gets no price.
TEST_F(StockReportsTest, ListPricesOfCardAndOrderLines) {
  start();
  ASSERT_NE(UseSTPRI(db), nullptr);
  addItem("P", "AVG");
  append(db.STPRI_data, {{"STKCOD", "P"}, {"QU", "BX"}, {"FACTOR", "12"}, {"PRICE1", "500"}, {"BEGDAT", "20260101"}});
  append(db.STCRD_data, {{"STKCOD", "P"}, {"LOCCOD", "01"}, {"DOCNUM", "IV1"}, {"DOCDAT", "20260310"},
                         {"POSOPR", "9"}, {"TRNQTY", "2"}, {"TFACTOR", "12"}, {"TQUCOD", "BX"}});
  append(db.OESOIT_data, {{"RECTYP", "0"}, {"SONUM", "SO1"}, {"SEQNUM", "001"}, {"SODAT", "20260310"},
                          {"STKCOD", "P"}, {"ORDQTY", "2"}, {"REMQTY", "2"}, {"TFACTOR", "12"}, {"TQUCOD", "BX"}});
  addCustomer("C1", 0);
  auto price = [&](const char* name, const char* column) {
    onCustomer("C1");
    f4assign(d4field(db.ARMAS_data, "TABPR"), column);
    SelectSTCRD3(db);
    EXPECT_EQ(d4seek(db.STCRD_data, "IV1"), 0);
    EXPECT_EQ(d4top(db.OESOIT_data), 0);
    CRwtReport r(&db, nullptr, nullptr, nullptr);
    for (const RwtCallback* c = kStockPriceReportCallbacks; c->name != nullptr; ++c)
      if (std::string(c->name) == name) return *static_cast<const double*>(c->function(&r, ""));
    return -1.0;
  };
  for (const char* name : {"n_stprice", "n_soprice"}) {
    SCOPED_TRACE(name);
    EXPECT_DOUBLE_EQ(price(name, "1"), 500);
    EXPECT_DOUBLE_EQ(price(name, "0"), 0);
  }
  d4changed(db.ARMAS_data, 0);
  d4changed(db.STCRD_data, 0);
  d4changed(db.OESOIT_data, 0);
}

}  // namespace
}  // namespace qvtest
