// The sales and purchase analysis reports: the tables their start
// functions build over a small company's stock card and customer
// documents, the ranking, the period window, the temporary files (named
// per process, reused only by their maker, all gone after the run), and the
// templates run by the runner's "--report" into expected files, also by two
// processes at once.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "data/filter.h"
#include "qvtable_isfld.h"
#include "report/reporttable.h"
#include "reports/catalogue_fixture.h"
#include "reports/catalogue_runner.h"
#include "reports/salesanalysis.h"

namespace qvtest {
namespace {

namespace fs = std::filesystem;

// The tables and indexes of the folder whose names begin with "TMP" (the
// writer's own index of such a table ends in ".TMP").
std::vector<std::string> TemporaryFiles(const std::string& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) {
    const std::string ext = e.path().extension().string();
    if (e.path().filename().string().rfind("TMP", 0) == 0 && (ext == ".DBF" || ext == ".CDX" || ext == ".TMP"))
      out.push_back(e.path().filename().string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

class SalesAnalysis : public CatalogueFixture {
 public:
  void SetUp() override {
    CatalogueFixture::SetUp();
    setUpBooks();
    CloseAllTables(&db);
    item("A100", "Rice", "ข้าว", "G1");
    item("A200", "Sugar", "น้ำตาล", "G1");
    item("B100", "Oil", "น้ำมัน", "G2");
    item("B200", "Salt", "เกลือ", "G2");
    item("C100", "Idle", "ไม่เคลื่อนไหว", "G3");
    // Rice: two sales to C1, one to C2, a return from C1 with goods, a
    // free-goods sale, a sale before the range and a set's component line.
    card("A100", "20260305", '9', 10, 600, 1000, "C1", "S1", "IV01");
    card("A100", "20260410", '9', 5, 300, 500, "C1", "S2", "IV02");
    card("A100", "20260415", '9', 4, 240, 400, "C2", "S1", "IV03");
    card("A100", "20260420", '2', 1, 60, 100, "C1", "S1", "SR01", {{"RETSTK", "Y"}});
    card("A100", "20260421", '9', 2, 120, 0, "C2", "S1", "IV04", {{"FREE", "Y"}});
    card("A100", "20251220", '9', 50, 3000, 5000, "C1", "S1", "IV00");
    card("A100", "20260422", '9', 7, 420, 700, "C1", "S1", "IV05", {{"PSTKCOD", "SET1"}});
    // Sugar sells for as much as Rice's net (1800) in one sale: a tie.
    card("A200", "20260310", '9', 30, 1200, 1800, "C2", "S2", "IV06");
    // Oil: a sale and a value adjustment; a purchase and a return to the
    // supplier for the purchase statistics.
    card("B100", "20260801", '9', 3, 90, 150, "C3", "S1", "IV07");
    card("B100", "20260802", '=', 0, 0, 50, "C3", "S1", "CN01");
    card("B100", "20260301", '0', 20, 600, 600, "V1", "", "RR01");
    card("B100", "20260305", '7', 2, 60, 60, "V1", "", "GR01", {{"RETSTK", "Y"}});
    // Salt: a small sale.
    card("B200", "20260601", '9', 1, 5, 10, "C3", "S2", "IV08");
    appendRecord(data() + "/ARMAS.DBF",
                 {{"CUSCOD", "C1"}, {"CUSTYP", "01"}, {"CUSNAM", "Siam Trading"}, {"AREACOD", "BKK"}, {"SLMCOD", "S1"}});
    appendRecord(data() + "/ARMAS.DBF",
                 {{"CUSCOD", "C2"}, {"CUSTYP", "01"}, {"CUSNAM", "Chiang Mai Foods"}, {"AREACOD", "NTH"}, {"SLMCOD", "S2"}});
    appendRecord(data() + "/ARMAS.DBF",
                 {{"CUSCOD", "C3"}, {"CUSTYP", "01"}, {"CUSNAM", "Korat Market"}, {"AREACOD", "BKK"}, {"SLMCOD", "S1"}});
    appendRecord(data() + "/OESLM.DBF", {{"SLMCOD", "S1"}, {"SLMNAM", "Somchai"}, {"TARGET1", "500"}, {"TARGET4", "1000"}});
    appendRecord(data() + "/OESLM.DBF", {{"SLMCOD", "S2"}, {"SLMNAM", "Malee"}});
    appendRecord(data() + "/APMAS.DBF", {{"SUPCOD", "V1"}, {"SUPNAM", "Bangkok Oil Mill"}});
    // The customer documents of those sales, a debit note, a receipt and an
    // invoice of the year before.
    doc('3', "IV01", "20260305", "C1", "S1", 1000, {{"ADVAMT", "107"}, {"FLGVAT", "1"}, {"VATRAT", "7"}});
    doc('3', "IV02", "20260410", "C1", "S2", 500);
    doc('1', "IV06", "20260310", "C2", "S2", 1800);
    doc('5', "SR01", "20260420", "C1", "S1", 100);
    doc('4', "DN01", "20260425", "C3", "S1", 40);
    doc('9', "RE01", "20260430", "C1", "S1", 900);
    doc('3', "IV99", "20251201", "C3", "S1", 9999);
    for (const char* language : {"THAI", "ENG"}) InstallLanguage(language, program + "/LANG/" + language);
    InstallReportCatalogue();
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
    RemoveTemporaryIndexes();
    CatalogueFixture::TearDown();
  }

  void doc(char kind, const char* number, const char* date, const char* customer, const char* salesman, double net,
           FieldValues more = {}) {
    FieldValues v = {{"RECTYP", std::string(1, kind)}, {"DOCNUM", number}, {"DOCDAT", date},
                     {"CUSCOD", customer},             {"SLMCOD", salesman}, {"NETVAL", Num(net)}};
    for (const auto& [k, x] : more) v[k] = x;
    appendRecord(data() + "/ARTRN.DBF", v);
  }
  void item(const char* code, const char* english, const char* thai, const char* group) {
    appendRecord(data() + "/STMAS.DBF", {{"STKCOD", code}, {"STKDES2", english}, {"STKDES", Thai(thai)},
                                         {"STKGRP", group}, {"QUCOD", "PC"}});
  }
  void card(const char* item, const char* date, char code, double qty, double cost, double sales,
            const char* party, const char* salesman, const char* doc, FieldValues more = {}) {
    FieldValues v = {{"STKCOD", item},    {"DOCDAT", date},      {"POSOPR", std::string(1, code)},
                     {"XTRNQTY", Num(qty)}, {"XTRNVAL", Num(cost)}, {"NETVAL", Num(sales)},
                     {"PEOPLE", party},   {"SLMCOD", salesman},  {"DOCNUM", doc},
                     {"SEQNUM", "001"},   {"LOCCOD", "01"},      {"DEPCOD", "D1"}};
    for (const auto& [k, x] : more) v[k] = x;
    appendRecord(data() + "/STCRD.DBF", v);
  }
  static std::string Thai(const char* utf8) {
    std::string out;
    for (size_t i = 0; utf8[i] != 0;) {
      const auto c = static_cast<unsigned char>(utf8[i]);
      if (c < 0x80) {
        out.push_back(static_cast<char>(c));
        ++i;
        continue;
      }
      const unsigned code = ((c & 0x0Fu) << 12) | ((static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu) << 6) |
                            (static_cast<unsigned char>(utf8[i + 2]) & 0x3Fu);
      out.push_back(static_cast<char>(code - 0x0E00 + 0xA0));
      i += 3;
    }
    return out;
  }

  // Opens the company's tables again and sets the scope of a start run.
  void openWith(const FieldValues& values) {
    CloseAllTables(&db);
    ASSERT_EQ(OpenCompanyData(&db), 0);
    ASSERT_NE(UseISFLD(db), nullptr);
    d4blank(db.ISFLD_data);
    scope({{"STKCOD2", "ZZZZ"}, {"STKGRP2", "ZZZZ"}, {"CUSCOD2", "ZZZZ"}, {"SLMCOD2", "ZZZZ"},
           {"SUPCOD2", "ZZZZ"}, {"CUSTYP2", "ZZ"}, {"DEP1", "*"}, {"DATE1", "20260101"}, {"DATE2", "20261231"}});
    scope(values);
  }

  // The rows of the table the start function of report built, one text
  // per record: the codes and the named numbers.
  std::vector<std::string> build(const char* report, const std::vector<const char*>& numbers,
                                 int* result = nullptr) {
    const ReportRow* row = FindReportEntryByName(report);
    EXPECT_NE(row, nullptr) << report;
    if (row == nullptr) return {};
    TestScope runner(db, ReportFamilyTable(ReportFamily::kStock));
    const int rc = ReportStartFunction(*row)(runner);
    if (result != nullptr) *result = rc;
    lastTotal = N(runner, kSalesAnalysisCallbacks, "n_totsal");
    std::vector<std::string> out;
    const std::string table = runner.run.OutputFile();
    if (rc == 0 && !table.empty()) {
      Writer w;
      DATA4* d = w.open(table + ".DBF");
      EXPECT_NE(d, nullptr);
      for (int r = d != nullptr ? d4top(d) : r4eof; r == 0 && !d4eof(d); r = d4skip(d, 1)) {
        std::string line;
        for (const char* f : {"STKCOD", "PEOPLE", "SLMCOD"}) {
          std::string v = f4str(d4field(d, f));
          while (!v.empty() && v.back() == ' ') v.pop_back();
          line += (std::string(f) == "STKCOD" ? "" : "/") + v;
        }
        for (const char* n : numbers) {
          char buf[48];
          std::snprintf(buf, sizeof buf, " %s=%g", n, f4double(d4field(d, n)));
          line += buf;
        }
        out.push_back(line);
      }
    }
    lastRemoved = runner.run.RemoveRunFiles();
    ClearDbfFilter(db.STCRD_data);
    return out;
  }
  int lastRemoved = 0;
  double lastTotal = 0;
};

using Rows = std::vector<std::string>;

// Quantity is sold less returned goods; sales value the same in money (a
// value adjustment adds); cost includes free goods. Lines before the range,
// components of sets and items without movement leave nothing.
TEST_F(SalesAnalysis, TopSalesSumsPerItemCustomerAndSalesman) {
  struct Case {
    const char* report;
    Rows rows;
  } cases[] = {
      {"st_topsal",
       {"A100// TRNQTY=18 SALVAL=1800 TRNVAL=1200", "A200// TRNQTY=30 SALVAL=1800 TRNVAL=1200",
        "B100// TRNQTY=3 SALVAL=200 TRNVAL=90", "B200// TRNQTY=1 SALVAL=10 TRNVAL=5"}},
      {"st_topsal_c",
       {"A100/C1/ TRNQTY=14 SALVAL=1400 TRNVAL=840", "A100/C2/ TRNQTY=4 SALVAL=400 TRNVAL=360",
        "A200/C2/ TRNQTY=30 SALVAL=1800 TRNVAL=1200", "B100/C3/ TRNQTY=3 SALVAL=200 TRNVAL=90",
        "B200/C3/ TRNQTY=1 SALVAL=10 TRNVAL=5"}},
      {"st_topsal_s",
       {"A100//S1 TRNQTY=13 SALVAL=1300 TRNVAL=900", "A100//S2 TRNQTY=5 SALVAL=500 TRNVAL=300",
        "A200//S2 TRNQTY=30 SALVAL=1800 TRNVAL=1200", "B100//S1 TRNQTY=3 SALVAL=200 TRNVAL=90",
        "B200//S2 TRNQTY=1 SALVAL=10 TRNVAL=5"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.report);
    openWith({});
    EXPECT_EQ(build(c.report, {"TRNQTY", "SALVAL", "TRNVAL"}), c.rows);
    EXPECT_EQ(lastTotal, 3810);  // the run's sum of sales values
  }
  // The item and group ranges and the department pattern.
  openWith({{"STKGRP1", "G2"}, {"STKGRP2", "G2"}});
  EXPECT_EQ(build("st_topsal", {"SALVAL"}), (Rows{"B100// SALVAL=200", "B200// SALVAL=10"}));
  openWith({{"STKCOD1", "A200"}, {"STKCOD2", "B100"}});
  EXPECT_EQ(build("st_topsal", {"SALVAL"}), (Rows{"A200// SALVAL=1800", "B100// SALVAL=200"}));
  openWith({{"DEP1", "D2"}});
  EXPECT_EQ(build("st_topsal", {"SALVAL"}), Rows{});
}

// Equal values share a rank and print blanks; the next prints the rank
// counted on; past a limit the text is ":" and the caller is told.
TEST_F(SalesAnalysis, RanksShareEqualValuesAndStopPastTheLimit) {
  struct Case {
    int limit;
    std::vector<double> values;
    std::vector<std::string> texts;
    int pastFrom;  // index of the first value past the limit, -1 none
  } cases[] = {
      {0, {900, 500, 500, 499.999, 100}, {"   1", "   2", "    ", "    ", "   3"}, -1},
      {2, {900, 500, 500, 300, 100}, {"   1", "   2", "    ", ":", ":"}, 3},
      {1, {0, 0}, {"   1", "    "}, -1},
  };
  for (const Case& c : cases) {
    openWith({});
    TestScope runner(db, nullptr);
    for (size_t i = 0; i < c.values.size(); ++i) {
      bool past = false;
      EXPECT_EQ(RankText(runner.run, c.values[i], 4, c.limit, &past), c.texts[i]) << c.limit << " " << i;
      EXPECT_EQ(past, c.pastFrom >= 0 && static_cast<int>(i) >= c.pastFrom) << c.limit << " " << i;
    }
  }
}

// The window of the 6-period statistics at period 8 is periods 3 to 8, and a
// sale of period 3 goes to Q3 and V3: the column is the period itself.
TEST_F(SalesAnalysis, PeriodWindowAndThePeriodColumns) {
  struct Case {
    int periods;
    int asOf;
    bool writeBack;
    int used;
    const char* from;
    const char* to;
  } cases[] = {
      {6, 8, true, 8, "20260301", "20260831"},  {6, 2, true, 6, "20260101", "20260630"},
      {6, 30, true, 24, "20270701", "20271231"}, {12, 5, false, 12, "20260101", "20261231"},
      {12, 14, false, 14, "20260301", "20270228"}, {12, 30, false, 24, "20270101", "20271231"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.periods) + "/" + std::to_string(c.asOf));
    openWith({{"ASPERIOD", std::to_string(c.asOf)}});
    EXPECT_EQ(ApplyPeriodWindow(db, c.periods, c.writeBack), c.used);
    EXPECT_EQ(FieldTrimmed(d4field(db.ISFLD_data, "DATE1")), c.from);
    EXPECT_EQ(FieldTrimmed(d4field(db.ISFLD_data, "DATE2")), c.to);
    EXPECT_EQ(f4int(d4field(db.ISFLD_data, "ASPERIOD")), c.writeBack ? c.used : c.asOf);
  }
  openWith({{"ASPERIOD", "8"}});
  EXPECT_EQ(build("st_prdsc", {"Q3", "V3", "Q4", "V4", "Q8", "V8"}),
            (Rows{"A100/C1/ Q3=10 V3=1000 Q4=4 V4=400 Q8=0 V8=0", "A100/C2/ Q3=0 V3=0 Q4=4 V4=400 Q8=0 V8=0",
                  "A200/C2/ Q3=30 V3=1800 Q4=0 V4=0 Q8=0 V8=0", "B100/C3/ Q3=0 V3=0 Q4=0 V4=0 Q8=3 V8=200",
                  "B200/C3/ Q3=0 V3=0 Q4=0 V4=0 Q8=0 V8=0"}));
  // Free goods count only when asked for; the purchases net their return.
  openWith({{"ASPERIOD", "8"}, {"WHICHPRI", "Y"}, {"STKCOD2", "A100"}});
  EXPECT_EQ(build("st_prdgs", {"Q4", "V4"}), (Rows{"A100// Q4=10 V4=800"}));
  openWith({{"ASPERIOD", "6"}});
  EXPECT_EQ(build("st_prysc", {"Q3", "V3"}), (Rows{"B100/V1/ Q3=18 V3=540"}));
  // A salesman's statistics and the 12-period window keep the period
  // columns of the lines too.
  openWith({{"ASPERIOD", "12"}, {"STKCOD2", "A100"}});
  EXPECT_EQ(build("st_prxss", {"Q3", "V4"}), (Rows{"A100//S1 Q3=10 V4=300", "A100//S2 Q3=0 V4=500"}));
}

// The customer and salesman rankings from the documents: sales with the
// deposit net of its VAT, notes, and the cost of the documents' lines.
TEST_F(SalesAnalysis, TopCustomersAndSalesmenFromTheDocuments) {
  openWith({});
  EXPECT_EQ(build("st_reptoparc", {"SALVAL", "TRNVAL", "VAL1"}),
            (Rows{"/C1/ SALVAL=1500 TRNVAL=840 VAL1=900", "/C2/ SALVAL=1800 TRNVAL=1200 VAL1=0",
                  "/C3/ SALVAL=40 TRNVAL=0 VAL1=0"}));
  EXPECT_EQ(build("st_reptopars", {"SALVAL", "TRNVAL"}),
            (Rows{"//S1 SALVAL=1040 TRNVAL=540", "//S2 SALVAL=2300 TRNVAL=1500"}));
  openWith({{"CUSTYP1", "02"}});
  EXPECT_EQ(build("st_reptoparc", {"SALVAL"}), Rows{});
}

// The run's files: its table under a name of its own, gone with the run;
// the temporary index made once per process, offered again (675) only
// while the card is unchanged, and never a file another process holds.
TEST_F(SalesAnalysis, TemporaryFilesAreTheRunsOwn) {
  const std::string foreign = data() + "/TMPCUS_" + std::to_string(getpid()) + "_0.CDX";
  std::ofstream(foreign) << "another user's";
  std::ofstream(data() + "/TMPCUS_1_0.CDX") << "another process's";
  openWith({});
  ASSERT_EQ(build("st_topsal_c", {}).size(), 5u);
  EXPECT_EQ(lastRemoved, 2);  // the table and its index
  const std::string own = AnalysisIndexPath("TMPCUS");
  EXPECT_EQ(own, data() + "/TMPCUS_" + std::to_string(getpid()) + "_1.CDX");
  EXPECT_TRUE(fs::exists(own));
  EXPECT_EQ(messages.numbers(), std::vector<int>{});

  // Unchanged card: asked; a yes keeps the file, a no makes a new one.
  messages.answers = {kButtonYes};
  ASSERT_EQ(build("st_topsal_c", {}).size(), 5u);
  EXPECT_EQ(messages.numbers(), std::vector<int>{675});
  EXPECT_EQ(AnalysisIndexPath("TMPCUS"), own);
  messages.boxes.clear();
  messages.answers = {kButtonNo};
  ASSERT_EQ(build("st_topsal_c", {}).size(), 5u);
  EXPECT_EQ(messages.numbers(), std::vector<int>{675});
  // A changed card: never asked, never used.
  messages.boxes.clear();
  const auto later = fs::last_write_time(data() + "/STCRD.DBF") + std::chrono::seconds(5);
  fs::last_write_time(data() + "/STCRD.DBF", later);
  card("B200", "20260602", '9', 1, 5, 10, "C3", "S2", "IV09");
  fs::last_write_time(data() + "/STCRD.DBF", later);
  openWith({});
  EXPECT_EQ(build("st_topsal_c", {"TRNQTY"}).back(), "B200/C3/ TRNQTY=2");
  EXPECT_EQ(messages.numbers(), std::vector<int>{});

  RemoveTemporaryIndexes();
  std::vector<std::string> left = {"TMPCUS_1_0.CDX", "TMPCUS_" + std::to_string(getpid()) + "_0.CDX"};
  std::sort(left.begin(), left.end());
  EXPECT_EQ(TemporaryFiles(data()), left);
  EXPECT_EQ(ReadFile(foreign), "another user's");
}

// --- The templates through the runner --------------------------------------------

const char kYear[] =
    "LINE=0\nDEP1=*\nDATE1=20260101\nDATE2=20261231\nSTKCOD2=ZZZZ\nSTKGRP2=ZZZZ\nCUSCOD2=ZZZZ\nSLMCOD2=ZZZZ\n"
    "SUPCOD2=ZZZZ\nCUSTYP2=ZZ\nLOCCOD2=ZZZZ\nASPERIOD=8\nPERIOD1=1\nPERIOD2=12\n";
const char kTop2[] =
    "LINE=0\nDEP1=*\nDATE1=20260101\nDATE2=20261231\nSTKCOD2=ZZZZ\nSTKGRP2=ZZZZ\nNUM1=2\n";

class SalesAnalysisRun : public SalesAnalysis {
 public:
  std::string output() const { return program + "/OUT.TXT"; }
};

TEST_F(SalesAnalysisRun, TemplatesPrintTheExpectedFiles) {
  struct Case {
    const char* key;
    const char* language;
    const char* scope;
    const char* file;
  } cases[] = {
      {"STTOPV", "ENG", kYear, "sttopv.eng.txt"},       {"STTOPV", "THAI", kYear, "sttopv.thai.txt"},
      {"STTOPV", "ENG", kTop2, "sttopv-top2.eng.txt"},  {"STTOPQ", "ENG", kTop2, "sttopq-top2.eng.txt"},
      {"STTOPV_C", "ENG", kYear, "sttopv_c.eng.txt"},   {"STTOPQ_S", "ENG", kYear, "sttopq_s.eng.txt"},
      {"STPRDSC", "ENG", kYear, "stprdsc.eng.txt"},     {"STPRDSC", "THAI", kYear, "stprdsc.thai.txt"},
      {"STPRDGS", "ENG", kYear, "stprdgs.eng.txt"},     {"STPRXCS", "ENG", kYear, "stprxcs.eng.txt"},
      {"STPRYSC", "ENG", kYear, "stprysc.eng.txt"},     {"STTOPARC", "ENG", kYear, "sttoparc.eng.txt"},
      {"STTOPARS", "THAI", kYear, "sttopars.thai.txt"}, {"STSALG", "ENG", kYear, "stsalg.eng.txt"},
      {"STSALC", "ENG", kYear, "stsalc.eng.txt"},       {"STSALS", "ENG", kYear, "stsals.eng.txt"},
      {"STSALSC", "THAI", kYear, "stsalsc.thai.txt"},   {"STSALAC", "ENG", kYear, "stsalac.eng.txt"},
      {"STPURS", "ENG", kYear, "stpurs.eng.txt"},       {"STPURL", "ENG", kYear, "stpurl.eng.txt"},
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
    // The run's table is gone; only the indexes this process keeps remain.
    for (const std::string& f : TemporaryFiles(data())) EXPECT_TRUE(IsOwnTemporaryIndex(data() + "/" + f)) << f;
  }
  EXPECT_TRUE(TableFiles(data()) == before);
}

// Every analysis row of the report table (top sales, statistics, sales and
// purchase summaries) runs in both languages without a complaint.
TEST_F(SalesAnalysisRun, EveryAnalysisRowRunsInBothLanguages) {
  int rows = 0;
  for (const ReportRow* row = ReportTableRows(); row->level >= 0; ++row) {
    if (!row->isReport() || row->reportName == nullptr) continue;
    const std::string name = row->reportName;
    const bool summary = name == "st_sal" || name == "st_saltg" || name == "st_pur";
    if (!summary && name.rfind("st_top", 0) != 0 && name.rfind("st_reptopar", 0) != 0 && name.rfind("st_pr", 0) != 0)
      continue;
    if (name.rfind("st_pri", 0) == 0) continue;
    ++rows;
    for (const char* language : {"THAI", "ENG"}) {
      SCOPED_TRACE(std::string(row->templateName) + " " + language);
      std::string err;
      EXPECT_EQ(RunCatalogueReport(program, data(), row->templateName, kYear, language, output(), &err), 0);
      EXPECT_EQ(err, "");
    }
  }
  EXPECT_EQ(rows, 34);
  // Left between runs: only the card and document indexes this process made.
  for (const std::string& f : TemporaryFiles(data())) EXPECT_TRUE(IsOwnTemporaryIndex(data() + "/" + f)) << f;
  RemoveTemporaryIndexes();
  EXPECT_EQ(TemporaryFiles(data()), std::vector<std::string>{});
}

// The summaries walk the card itself; their start keeps the scope's
// department on it, so a department without lines prints nothing.
TEST_F(SalesAnalysisRun, SummariesKeepTheScopesDepartment) {
  for (const char* report : {"STSALC", "STSALG", "STPURS"}) {
    SCOPED_TRACE(report);
    std::string err;
    const std::string other = std::string(kYear) + "DEP1=D2\n";
    const int rc = RunCatalogueReport(program, data(), report, other, "ENG", output(), &err);
    if (std::string(report) == "STSALG") {
      // Listed by the item table: the groups, with nothing sold and no item.
      ASSERT_EQ(rc, 0) << err;
      EXPECT_EQ(ReadFile(output()).find("3,810.00"), std::string::npos);
      EXPECT_EQ(ReadFile(output()).find("A100"), std::string::npos);
      EXPECT_NE(ReadFile(output()).find("Stock Group G1"), std::string::npos);
    } else {
      EXPECT_NE(err.find("9106"), std::string::npos) << err;
    }
    const std::string own = std::string(kYear) + "DEP1=D1\n";
    ASSERT_EQ(RunCatalogueReport(program, data(), report, own, "ENG", output(), &err), 0) << err;
    EXPECT_NE(ReadFile(output()).find(std::string(report) == "STPURS" ? "540.00" : "3,810.00"), std::string::npos);
  }
}

// Within one program run: the report's table, and the index the template's
// own order makes of it, go with the run, not at the program's end.
TEST_F(SalesAnalysisRun, TheRunsTableAndItsOrderGoWithTheRun) {
  openWith({});
  TestScope runner(db, ReportFamilyTable(ReportFamily::kStock));
  const std::vector<RwtPathVariable> vars = {{"DATA_PATH", data()}, {"SECURE_PATH", data()}};
  ASSERT_EQ(runner.run.LoadTemplate((program + "/LANG/ENG/STTOPV.RWT").c_str(), vars), 0);
  runner.run.ForceOutputFile(output(), 0);
  runner.run.SetDefaultTableFolder(data());
  ASSERT_EQ(ReportStartFunction(*FindReportEntryByName("st_topsal"))(runner), 0);
  ASSERT_EQ(runner.run.Run(), 0);
  EXPECT_NE(ReadFile(output()).find("A200"), std::string::npos);
  const std::vector<std::string> during = TemporaryFiles(data());
  EXPECT_EQ(during.size(), 3u);  // the table, its own index and the template's order
  EXPECT_EQ(runner.run.RemoveRunFiles(), 3);
  EXPECT_EQ(TemporaryFiles(data()), std::vector<std::string>{});
}

#ifdef QV_RWTRUN
// Two users print the same analysis at the same moment: each builds its own
// table and index, both print right, and nothing is left behind.
TEST_F(SalesAnalysisRun, TwoProcessesAtOnceBothPrintRight) {
  const std::string scopeFile = program + "/SCOPE.TXT";
  std::ofstream(scopeFile) << kYear;
  const std::string expected = ReadFile(std::string(QV_SOURCE_DIR) + "/tests/reports/expected/sttopv_c.eng.txt");
  for (int round = 0; round < 3; ++round) {
    std::vector<pid_t> children;
    for (int i = 0; i < 2; ++i) {
      const std::string out = program + "/OUT" + std::to_string(i) + ".TXT";
      const pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        const std::string lang = program + "/LANG/ENG";
        execl(QV_RWTRUN, "rwtrun", "--english", "--lang", lang.c_str(), "--report", "STTOPV_C", "--scope",
              scopeFile.c_str(), data().c_str(), out.c_str(), static_cast<char*>(nullptr));
        _exit(127);
      }
      children.push_back(pid);
    }
    for (pid_t pid : children) {
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    for (int i = 0; i < 2; ++i) EXPECT_EQ(ReadFile(program + "/OUT" + std::to_string(i) + ".TXT"), expected) << i;
    EXPECT_EQ(TemporaryFiles(data()), std::vector<std::string>{});
  }
}
#endif

}  // namespace
}  // namespace qvtest
