// The fixed-asset reports of the catalogue run as the report window runs
// them, through the runner's "--report", over five assets into text files
// equal to the expected files beside this test. The figures in them were
// checked by hand: a truck of 120,000.00 with 1,000.00 a month is worth
// 117,000.00 brought forward to April and 115,000.00 at the end of May; an
// asset sold in March and one sold the year before are worth nothing; one
// bought in April brings nothing forward; a fully depreciated one shows its
// salvage value of 1.00.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "data/company.h"
#include "data/filter.h"
#include "report/reporttable.h"
#include "reports/assetreports.h"
#include "reports/catalogue_fixture.h"
#include "reports/catalogue_runner.h"
#include "qvtable_famas.h"
#include "qvtable_isfld.h"

namespace qvtest {
namespace {

class AssetCatalogueRun : public CatalogueFixture {
 public:
  void SetUp() override {
    CatalogueFixture::SetUp();
    setUpBooks();
    CloseAllTables(&db);
    auto asset = [&](const char* code, const char* name, const char* bought, double cost, FieldValues more,
                     int from, int to, double perPeriod) {
      FieldValues v = {{"FASCOD", code}, {"FASDES", name},   {"FASDES2", name}, {"FASGRP", "01"},
                       {"DEPCOD", "A"},  {"PURDAT", bought}, {"COSVAL", Num(cost)}, {"ACCCOD", "OF"}};
      for (int p = from; p <= to; ++p) v["DEPR" + std::to_string(p)] = Num(perPeriod);
      for (const auto& [k, x] : more) v[k] = x;
      appendRecord(data() + "/FAMAS.DBF", v);
    };
    asset("FA-001", "Truck", "20250101", 120000, {}, 1, 5, 1000);
    asset("FA-002", "Copier", "20240101", 50000, {{"SALDAT", "20260310"}}, 1, 2, 500);
    asset("FA-003", "Desk", "20260415", 30000, {{"FASGRP", "02"}, {"ACCCOD", "EQ"}}, 4, 5, 250);
    asset("FA-004", "Old Server", "20200101", 10000,
          {{"SALVAG", "1"}, {"ACCMBF", "9999"}, {"ENDDAT", "20251231"}}, 1, 0, 0);
    asset("FA-005", "Old Car", "20200101", 40000, {{"SALDAT", "20251115"}}, 1, 0, 0);
    InstallLanguage("THAI", program + "/LANG/THAI");
    InstallLanguage("ENG", program + "/LANG/ENG");
    InstallReportCatalogue();
  }
  void TearDown() override {
    // The scope record the program keeps between reports goes back to blank,
    // as the next test's company finds it.
    if (DATA4* scope = UseISFLD(db)) {
      d4blank(scope);
      SaveIsfldRecord(&db);
    }
    ClearReportFunctions();
    SetScopeReportFactory(nullptr);
    for (ReportFamily f : {ReportFamily::kPayables, ReportFamily::kReceivables, ReportFamily::kFixedAssets})
      RegisterReportFamilyTable(f, nullptr);
    CatalogueFixture::TearDown();
  }
  std::string output() const { return program + "/OUT.TXT"; }
};

const char kAprilToMay[] = "LINE=0\nDEP1=*\nPERIOD1=4\nPERIOD2=5\n";
const char kAsOfMay[] = "LINE=0\nDEP1=*\nASPERIOD=5\nASDATE=20260531\n";
const char kCheckMay[] = "LINE=0\nDEP1=*\nASPERIOD=5\nPRNZERO=N\n";
const char kCheckMayAll[] = "LINE=0\nDEP1=*\nASPERIOD=5\nPRNZERO=Y\n";

TEST_F(AssetCatalogueRun, TemplatesPrintTheExpectedFiles) {
  struct Case {
    const char* key;
    const char* language;
    const char* scope;
    const char* file;
  } cases[] = {
      {"famas1", "ENG", kAprilToMay, "famas1.eng.txt"},
      {"famas1", "THAI", kAprilToMay, "famas1.thai.txt"},
      {"famas2", "ENG", kAprilToMay, "famas2.eng.txt"},
      {"famas2", "THAI", kAprilToMay, "famas2.thai.txt"},
      {"fadprcod", "ENG", kAprilToMay, "fadprcod.eng.txt"},
      {"fadprcod", "THAI", kAprilToMay, "fadprcod.thai.txt"},
      {"fadprgrp", "ENG", kAprilToMay, "fadprgrp.eng.txt"},
      {"fadprgrp", "THAI", kAprilToMay, "fadprgrp.thai.txt"},
      {"fadpracc", "ENG", kAprilToMay, "fadpracc.eng.txt"},
      {"fadpracc", "THAI", kAprilToMay, "fadpracc.thai.txt"},
      {"fadprac2", "ENG", kAprilToMay, "fadprac2.eng.txt"},
      {"fadprac2", "THAI", kAprilToMay, "fadprac2.thai.txt"},
      {"fadprpur", "ENG", kAprilToMay, "fadprpur.eng.txt"},
      {"fadprpur", "THAI", kAprilToMay, "fadprpur.thai.txt"},
      {"fadpr12", "ENG", kAsOfMay, "fadpr12.eng.txt"},
      {"fadpr12", "THAI", kAsOfMay, "fadpr12.thai.txt"},
      {"facheck", "ENG", kCheckMay, "facheck.eng.txt"},
      {"facheck", "THAI", kCheckMay, "facheck.thai.txt"},
      {"facheck", "ENG", kCheckMayAll, "facheck-all.eng.txt"},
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

// Every asset row of the report table runs its template in both languages
// without a complaint, its scope form the family's.
TEST_F(AssetCatalogueRun, EveryAssetRowRunsInBothLanguages) {
  int rows = 0;
  for (const ReportRow* row = ReportTableRows(); row->level >= 0; ++row) {
    if (row->type < 6551 || row->type > 6556) continue;
    ++rows;
    EXPECT_EQ(ReportFamilyOf(row->type), ReportFamily::kFixedAssets);
    for (const char* language : {"THAI", "ENG"}) {
      SCOPED_TRACE(std::string(row->templateName) + " " + language);
      std::string err;
      EXPECT_EQ(RunCatalogueReport(program, data(), row->templateName, kCheckMayAll, language, output(), &err), 0);
      EXPECT_EQ(err, "");
      EXPECT_NE(ReadFile(output()).find("FA-001"), std::string::npos);
    }
  }
  EXPECT_EQ(rows, 9);
}

}  // namespace
}  // namespace qvtest

namespace qvtest {
namespace {

// The start functions of the family without a window: the dates they put
// into the scope record, the form shown again, and the account range that
// holds only the picture's separators made blank.
class AssetStarts : public CatalogueFixture {
 public:
  void SetUp() override {
    CatalogueFixture::SetUp();
    setUpBooks();
    ASSERT_NE(UseFAMAS(db), nullptr);
    InstallReportCatalogue();
  }
  void TearDown() override {
    d4blank(db.ISFLD_data);
    SaveIsfldRecord(&db);
    ClearReportFunctions();
    SetScopeReportFactory(nullptr);
    for (ReportFamily f : {ReportFamily::kPayables, ReportFamily::kReceivables, ReportFamily::kFixedAssets})
      RegisterReportFamilyTable(f, nullptr);
    CatalogueFixture::TearDown();
  }
  std::string scopeText(const char* name) {
    std::string v = f4str(d4field(db.ISFLD_data, name));
    while (!v.empty() && v.back() == ' ') v.pop_back();
    return v;
  }
};

TEST_F(AssetStarts, DatesOfTheScopeAndTheFormShownAgain) {
  struct Case {
    const char* report;
    FieldValues scope;
    const char* dateFrom;
    const char* dateTo;
    const char* asOf;
    int redisplays;
  } cases[] = {
      {"fa_fascod", {{"PERIOD1", "4"}, {"PERIOD2", "5"}}, "20260401", "20260531", "", 1},
      {"fa_pur", {{"PERIOD1", "4"}, {"PERIOD2", "5"}}, "20260401", "20260531", "", 0},
      {"fa_dprmon", {{"PERIOD1", "4"}, {"PERIOD2", "5"}}, "20260101", "20261231", "", 1},
      {"fa_check", {{"ASPERIOD", "5"}}, "20260101", "20260531", "20260531", 1},
      {"fa_mas", {{"PERIOD1", "4"}}, "", "", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.report);
    d4blank(db.ISFLD_data);
    scope(c.scope);
    const ReportRow* row = FindReportEntryByName(c.report);
    ASSERT_NE(row, nullptr);
    ReportStartFn start = ReportStartFunction(*row);
    ASSERT_NE(start, nullptr);
    TestScope runner(db, kFixedAssetFamily);
    EXPECT_EQ(start(runner), 0);
    EXPECT_EQ(scopeText("DATE1"), c.dateFrom);
    EXPECT_EQ(scopeText("DATE2"), c.dateTo);
    EXPECT_EQ(scopeText("ASDATE"), c.asOf);
    EXPECT_EQ(runner.redisplays, c.redisplays);
    ClearDbfFilter(db.FAMAS_data);
  }
}

TEST_F(AssetStarts, AnAccountFromOfSeparatorsOnlyIsBlanked) {
  {
    Writer w;
    DATA4* info = w.open(data() + "/ISINFO.DBF");
    ASSERT_EQ(d4top(info), 0);
    f4assign(d4field(info, "GLPICT"), "9999-99");
    ASSERT_EQ(d4write(info, d4recNo(info), 1), 0);
  }
  CloseAllTables(&db);
  ASSERT_EQ(OpenCompanyData(&db), 0);
  ASSERT_NE(UseISFLD(db), nullptr);
  ASSERT_NE(UseFAMAS(db), nullptr);
  ASSERT_STREQ(Company().accountPicture, "9999-99");
  const ReportRow* row = FindReportEntryByName("fa_accnum");
  ASSERT_NE(row, nullptr);
  for (const auto& [typed, kept] : std::vector<std::pair<std::string, std::string>>{
           {"    -", ""}, {"1200-01", "1200-01"}, {"12  -", "12  -"}}) {
    SCOPED_TRACE(typed);
    d4blank(db.ISFLD_data);
    scope({{"ACCNUM1", typed}, {"PERIOD1", "1"}, {"PERIOD2", "1"}});
    TestScope runner(db, kFixedAssetFamily);
    EXPECT_EQ(ReportStartFunction(*row)(runner), 0);
    EXPECT_EQ(scopeText("ACCNUM1"), kept);
    ClearDbfFilter(db.FAMAS_data);
  }
}

}  // namespace
}  // namespace qvtest
