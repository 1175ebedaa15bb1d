// The stock reports of the catalogue run as the report window runs them,
// through the runner's "--report", over two items whose cards were posted
// by the program's own recalculation: "A-100" at average cost and "B-200"
// first in first out, into text files equal to the expected files beside
// this test. The values the valuation prints are checked against a costing
// of the same card worked out here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "reports/catalogue_fixture.h"
#include "engine/date4.h"
#include "reports/catalogue_runner.h"
#include "reports/catreport.h"
#include "reports/stockreports.h"
#include "qvtable_isfld.h"
#include "qvtable_stmin.h"
#include "qvtable_sttrn.h"

namespace qvtest {
namespace {

struct Move {
  const char* item;
  const char* doc;
  const char* date;
  char code;
  double qty, amount;
};
// Purchases ('0') carry their cost, sales ('9') their sales value.
const Move kCard[] = {
    {"A-100", "RR0001", "20260105", '0', 10, 1000}, {"A-100", "RR0002", "20260210", '0', 10, 1200},
    {"A-100", "IV0001", "20260305", '9', 5, 1000},  {"A-100", "IV0002", "20260320", '9', 3, 600},
    {"B-200", "RR0003", "20260110", '0', 10, 500},  {"B-200", "RR0004", "20260215", '0', 10, 700},
    {"B-200", "IV0003", "20260310", '9', 15, 1800},
};

// Quantity and value left of an item after its moves up to a date, by
// average cost or first in first out.
std::pair<double, double> Costing(const std::string& item, bool fifo, const std::string& upTo) {
  std::deque<std::pair<double, double>> layers;  // quantity, unit cost
  double qty = 0, value = 0;
  for (const Move& m : kCard) {
    if (item != m.item || std::string(m.date) > upTo) continue;
    if (m.code == '0') {
      layers.push_back({m.qty, m.amount / m.qty});
      qty += m.qty;
      value += m.amount;
      continue;
    }
    if (!fifo) {
      const double cost = value / qty * m.qty;
      qty -= m.qty;
      value -= cost;
      continue;
    }
    for (double left = m.qty; left > 0;) {
      const double take = std::min(left, layers.front().first);
      qty -= take;
      value -= take * layers.front().second;
      left -= take;
      if ((layers.front().first -= take) <= 0) layers.pop_front();
    }
  }
  return {qty, value};
}

std::string Money(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  std::string s = buf;
  for (long i = static_cast<long>(s.find('.')) - 3; i > 0; i -= 3) s.insert(static_cast<size_t>(i), ",");
  return s;
}

class StockCatalogueRun : public CatalogueFixture {
 public:
  virtual bool costByLocation() const { return false; }
  void SetUp() override {
    CatalogueFixture::SetUp();
    setUpAp({{"LOC_COST", costByLocation() ? "Y" : "N"}});
    for (DATA4* d : {UseISFLD(db), UseSTTRN(db), UseSTMIN(db)}) ASSERT_NE(d, nullptr);
    d4blank(db.ISFLD_data);
    d4changed(db.ISFLD_data, 0);
    addItem("A-100", "AVG",
            {{"STKDES", "Widget"}, {"STKDES2", "Widget"}, {"STKGRP", "01"}, {"SQUCOD", "PC"}, {"SELLPR1", "200"},
             {"SELLPR2", "190"}, {"SELLPR3", "180"}, {"SELLPR4", "170"}, {"SELLPR5", "160"}});
    addItem("B-200", "FIFO",
            {{"STKDES", "Gadget"}, {"STKDES2", "Gadget"}, {"STKGRP", "02"}, {"SQUCOD", "PC"}, {"SELLPR1", "120"},
             {"SELLPR2", "115"}, {"SELLPR3", "110"}, {"SELLPR4", "105"}, {"SELLPR5", "100"}});
    for (const Move& m : kCard) ASSERT_EQ(addLine(m.item, m.doc, m.date, m.code, m.qty, m.amount), 0) << m.doc;
    // After March, for the transaction, transfer and reorder reports: the
    // headers of four stock documents, a transfer line and a reorder line.
    for (const auto& [number, kind] : std::vector<std::pair<std::string, std::string>>{
             {"OU0001", "6"}, {"TF0001", "4"}, {"AJ0001", "8"}, {"CA0001", "5"}})
      append(db.STTRN_data, {{"DOCNUM", number}, {"DOCDAT", "20260415"}, {"POSOPR", kind}, {"REMARK", "April"}});
    append(db.STCRD_data, {{"STKCOD", "A-100"}, {"LOCCOD", "01"}, {"DOCNUM", "TF0001"}, {"SEQNUM", "001"},
                           {"DOCDAT", "20260415"}, {"POSOPR", "4"}, {"XTRNQTY", "1"}, {"XTRNVAL", "110"}});
    append(db.STMIN_data, {{"STKCOD", "A-100"}, {"LOCCOD", "01"}, {"BEGDAY", "01/01"}, {"MINQTY", "15"},
                           {"MAXQTY", "30"}, {"REOQTY", "20"}});
    CloseAllTables(&db);
    InstallLanguage("THAI", program + "/LANG/THAI");
    InstallLanguage("ENG", program + "/LANG/ENG");
    InstallReportCatalogue();
    // Item and location ageing count from the day the run object is made:
    // here from 15 April 2026, so that their expected files hold on any day.
    // The widget last moved on 20 March (26 days), the gadget on 10 March.
    SetScopeReportFactory([](CQVData* tables, const unsigned char* rights, void* owner,
                             const RwtCallback* callbacks) {
      auto run = std::make_unique<CCatalogueReport>(tables, rights, owner, callbacks);
      run->ageDay = run->stockAgeDay = date4long("20260415");
      return std::unique_ptr<CScopeReport>(std::move(run));
    });
  }
  void TearDown() override {
    if (DATA4* scope = UseISFLD(db)) {
      d4blank(scope);
      SaveIsfldRecord(&db);
    }
    ClearReportFunctions();
    SetScopeReportFactory(nullptr);
    for (ReportFamily f : {ReportFamily::kPayables, ReportFamily::kReceivables, ReportFamily::kFixedAssets,
                           ReportFamily::kStock})
      RegisterReportFamilyTable(f, nullptr);
    CatalogueFixture::TearDown();
  }
  std::string output() const { return program + "/OUT.TXT"; }
};

const char kMarch[] = "LINE=0\nPAGE1=1\nPAGE2=9999\nDEP1=*\nDATE1=20260301\nDATE2=20260331\nSTKCOD1=\nSTKCOD2=ZZZZ\nPRNZERO=Y\n";
const char kValuation[] = "LINE=0\nPAGE1=1\nPAGE2=9999\nDEP1=*\nASDATE=20260331\nSTKCOD1=\nSTKCOD2=ZZZZ\nLOCCOD2=ZZZZ\n";
const char kSummary[] = "LINE=0\nPAGE1=1\nPAGE2=9999\nDEP1=*\nASPERIOD=3\nDATE1=20260301\nDATE2=20260331\nSTKCOD1=\nSTKCOD2=ZZZZ\nSTKGRP2=ZZZZ\n";
const char kEverything[] =
    "LINE=0\nPAGE1=1\nPAGE2=9999\nDEP1=*\nDATE1=20260101\nDATE2=20261231\nASDATE=20261231\nASPERIOD=12\nSTKCOD1=\nSTKCOD2=ZZZZ\nSTKGRP2=ZZZZ\n"
    "LOCCOD2=ZZZZ\nPRNZERO=Y\nSTOVRDUE1=30\nSTOVRDUE2=60\nSTOVRDUE3=90\nAPPDAT=20261231\nDOCNUM2=ZZZZ\n";

TEST_F(StockCatalogueRun, TemplatesPrintTheExpectedFiles) {
  struct Case {
    const char* key;
    const char* language;
    const char* scope;
    const char* file;
  } cases[] = {
      {"stcrd", "ENG", kMarch, "stcrd.eng.txt"},       {"stcrd", "THAI", kMarch, "stcrd.thai.txt"},
      {"stbalc", "ENG", kValuation, "stbalc.eng.txt"}, {"stbalc", "THAI", kValuation, "stbalc.thai.txt"},
      {"stsumc", "ENG", kSummary, "stsumc.eng.txt"},   {"stsumc", "THAI", kSummary, "stsumc.thai.txt"},
  };
  const auto before = TableFiles(data());
  const char* dump = std::getenv("QV_CATALOGUE_DUMP");
  for (const Case& c : cases) {
    std::string err;
    ASSERT_EQ(RunCatalogueReport(program, data(), c.key, c.scope, c.language, output(), &err), 0) << c.file << err;
    EXPECT_EQ(err, "") << c.file;
    const std::string first = ReadFile(output());
    if (dump != nullptr) std::ofstream(std::string(dump) + "/" + c.file, std::ios::binary) << first;
    EXPECT_EQ(first, ReadFile(std::string(QV_SOURCE_DIR) + "/tests/reports/expected/" + c.file)) << c.file;
    ASSERT_EQ(RunCatalogueReport(program, data(), c.key, c.scope, c.language, output(), &err), 0) << err;
    EXPECT_EQ(ReadFile(output()), first) << c.file;
  }
  EXPECT_TRUE(TableFiles(data()) == before);
}

// The valuation at the end of March prints what costing the card by hand
// gives: average cost for the widget, first in first out for the gadget.
TEST_F(StockCatalogueRun, ValuationEqualsACostingOfTheCard) {
  std::string err;
  ASSERT_EQ(RunCatalogueReport(program, data(), "stbalc", kValuation, "ENG", output(), &err), 0) << err;
  const std::string text = ReadFile(output());
  double total = 0;
  for (const auto& [item, fifo] : std::vector<std::pair<std::string, bool>>{{"A-100", false}, {"B-200", true}}) {
    SCOPED_TRACE(item);
    const auto [qty, value] = Costing(item, fifo, "20260331");
    total += value;
    const size_t at = text.find(item);
    ASSERT_NE(at, std::string::npos);
    const std::string line = text.substr(at, text.find('\n', at) - at);
    EXPECT_NE(line.find(" " + Money(qty) + " "), std::string::npos) << line;
    EXPECT_NE(line.find(" " + Money(value)), std::string::npos) << line;
  }
  EXPECT_NE(text.find(Money(total)), std::string::npos) << text;
}

// The reports of one costing group refuse to run under the other's setting.
bool SeparatedCost(const std::string& report) {
  for (const char* r : {"st_crdlv", "st_ball", "st_ballac", "st_balla", "st_sumla", "st_aglotl"})
    if (report == r) return true;
  return false;
}
bool CostNotSeparated(const std::string& report) {
  for (const char* r : {"st_bal", "st_balac", "st_bala", "st_aglot"})
    if (report == r) return true;
  return false;
}

// Every stock row of the report table runs its template in both languages
// without a complaint, or refuses with the message of its costing group.
void RunEveryStockRow(StockCatalogueRun& t, bool byLocation) {
  const auto before = TableFiles(t.data());
  int rows = 0;
  for (const ReportRow* row = ReportTableRows(); row->level >= 0; ++row) {
    if (row->type < 6401 || row->type > 6433 || row->templateName == nullptr || row->reportName == nullptr) continue;
    const std::string name = row->templateName, report = row->reportName;
    // The analysis reports and the count report are not of this family.
    if (report.rfind("st_top", 0) == 0 || report.rfind("st_reptop", 0) == 0 || (report.rfind("st_pr", 0) == 0 && report != "st_pri") || report == "st_sal" ||
        report == "st_saltg" || report == "st_pur" || report == "st_reptk")
      continue;
    ++rows;
    for (const char* language : {"THAI", "ENG"}) {
      SCOPED_TRACE(name + " " + language);
      std::string err;
      const int rc = RunCatalogueReport(t.program, t.data(), name, kEverything, language, t.output(), &err);
      const bool refused = byLocation ? CostNotSeparated(report) : SeparatedCost(report);
      if (refused) {
        EXPECT_NE(rc, 0);
        EXPECT_EQ(err.rfind(byLocation ? "rwtrun: 85: " : "rwtrun: 86: ", 0), 0u) << err;
        continue;
      }
      EXPECT_EQ(rc, 0);
      EXPECT_EQ(err, "");
      const std::string file = "stock/" + name + "." + language + (byLocation ? ".loc" : "") + ".txt";
      if (const char* dump = std::getenv("QV_CATALOGUE_DUMP"))
        std::ofstream(std::string(dump) + "/" + file, std::ios::binary) << ReadFile(t.output());
      // With costing by location the rows both groups run print as without.
      if (byLocation && !SeparatedCost(report)) continue;
      EXPECT_EQ(ReadFile(t.output()), ReadFile(std::string(QV_SOURCE_DIR) + "/tests/reports/expected/" + file));
      EXPECT_NE(ReadFile(t.output()).find(report.rfind("st_reptrn", 0) == 0 ? "April" : "A-100"), std::string::npos);
    }
  }
  EXPECT_EQ(rows, 58);
  // The figures the prints compute never reach a table file.
  EXPECT_TRUE(TableFiles(t.data()) == before);
}

TEST_F(StockCatalogueRun, EveryStockRowRunsInBothLanguages) { RunEveryStockRow(*this, false); }

class StockCatalogueRunByLocation : public StockCatalogueRun {
 public:
  bool costByLocation() const override { return true; }
};
TEST_F(StockCatalogueRunByLocation, EveryStockRowRunsInBothLanguages) { RunEveryStockRow(*this, true); }

}  // namespace
}  // namespace qvtest
