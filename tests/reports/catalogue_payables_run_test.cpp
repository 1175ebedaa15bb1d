// The purchase-order, payables and cheque reports of the catalogue run as
// the report window runs them, through the runner's "--report", over the
// company of payables_company.txt, into text files equal to the expected
// files beside this test. Their totals are worked out from the same company
// file by expected_totals.py, without the program.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "base/resources.h"
#include "report/reportwindow.h"
#include "reports/catalogue_fixture.h"
#include "reports/catalogue_runner.h"
#include "qvtable_isfld.h"

namespace qvtest {
namespace {

// The records of the company file: TABLE | FIELD=VALUE | ...
std::vector<std::pair<std::string, FieldValues>> CompanyRecords() {
  std::vector<std::pair<std::string, FieldValues>> out;
  std::ifstream in(std::string(QV_SOURCE_DIR) + "/tests/reports/payables_company.txt");
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> parts;
    for (size_t pos = 0;;) {
      const size_t bar = line.find(" | ", pos);
      parts.push_back(line.substr(pos, bar == std::string::npos ? std::string::npos : bar - pos));
      if (bar == std::string::npos) break;
      pos = bar + 3;
    }
    FieldValues values;
    for (size_t i = 1; i < parts.size(); ++i) {
      const size_t eq = parts[i].find('=');
      values[parts[i].substr(0, eq)] = parts[i].substr(eq + 1);
    }
    out.emplace_back(parts[0], values);
  }
  return out;
}

class PayablesCatalogueRun : public CatalogueFixture {
 public:
  void SetUp() override {
    CatalogueFixture::SetUp();
    setUpBooks();
    CloseAllTables(&db);
    const auto records = CompanyRecords();
    ASSERT_GT(records.size(), 50u);
    for (const auto& [table, values] : records) appendRecord(data() + "/" + table + ".DBF", values);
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
    RegisterReportFamilyTable(ReportFamily::kPayables, nullptr);
    RegisterReportFamilyTable(ReportFamily::kReceivables, nullptr);
    CatalogueFixture::TearDown();
  }
  int run(const std::string& key, const std::string& scope, const char* language, std::string* err) {
    return RunCatalogueReport(program, data(), key, scope, language, output(), err);
  }
  std::string output() const { return program + "/OUT.TXT"; }
};

// The scopes of the cases: the first quarter unless said otherwise.
const char kQuarter[] = "LINE=0\nDEP1=*\nDATE1=20260101\nDATE2=20260331\n";
const char kAllLines[] = "LINE=0\nDEP1=*\n";
const char kAsOfQuarterEnd[] = "LINE=0\nDEP1=*\nASDATE=20260331\n";
const char kOpenSlips[] = "LINE=0\nDATE1=20260101\nDATE2=20260331\nPRNZERO=N\n";
const char kBalanceAgeing[] =
    "ASDATE=20260331\nLINE=0\nDEP1=*\nAPNOTDUE1=30\nAPNOTDUE2=60\nAPOVRDUE1=30\nAPOVRDUE2=60\nAPOVRDUE3=90\n";
const char kAgeingAtAprilEnd[] =
    "AGEDATE=20260430\nLINE=0\nAPNOTDUE1=30\nAPNOTDUE2=60\nAPOVRDUE1=30\nAPOVRDUE2=60\nAPOVRDUE3=90\n";
const char kSecondPeriod[] = "LINE=0\nPERIOD1=2\n";
const char kActivity[] = "LINE=0\nPERIOD1=1\nPERIOD2=3\nPRNZERO=N\n";
const char kEveryDate[] = "LINE=0\nDEP1=*\nDATE1=20251201\nDATE2=20261231\n";
const char kChequesAsOf[] = "LINE=0\nDEP1=*\nASDATE=20260228\n";
const char kGoodCheques[] = "LINE=0\nDEP1=*\nDATE1=20260101\nDATE2=20260331\nREMDOCONLY=Y\n";

struct Expected {
  const char* key;  // UTF-8 key or template
  const char* language;
  const char* scope;
  const char* file;  // expected output beside this test
};

TEST_F(PayablesCatalogueRun, TemplatesPrintTheExpectedFiles) {
  const Expected cases[] = {
      {"\u0E23/\u0E07231", "ENG", kQuarter, "poprn.eng.txt"},
      {"poprn", "THAI", kQuarter, "poprn.thai.txt"},
      {"\u0E23/\u0E07232", "ENG", kQuarter, "poprd.eng.txt"},
      {"poprd", "THAI", kQuarter, "poprd.thai.txt"},
      {"\u0E23/\u0E07233", "ENG", kQuarter, "poprs.eng.txt"},
      {"poprs", "THAI", kQuarter, "poprs.thai.txt"},
      // A department leaves the other department's orders out.
      {"poprn", "ENG", "LINE=0\nDEP1=D2\nDATE1=20260101\nDATE2=20260331\n", "poprn-d2.eng.txt"},
      // Without details the orders print without their lines.
      {"poprn", "ENG", "LINE=0\nDEP1=*\nDATE1=20260101\nDATE2=20260331\nPRNITEM=N\n", "poprn-noitems.eng.txt"},
      {"\u0E23/\u0E07234", "ENG", kAllLines, "pobakstk.eng.txt"},
      {"pobakstk", "THAI", kAllLines, "pobakstk.thai.txt"},
      {"\u0E23/\u0E07235", "ENG", kAllLines, "pobakpo.eng.txt"},
      {"pobakpo", "THAI", kAllLines, "pobakpo.thai.txt"},
      {"\u0E23/\u0E07236", "ENG", kAllLines, "pobaksup.eng.txt"},
      {"pobaksup", "THAI", kAllLines, "pobaksup.thai.txt"},
      {"\u0E23/\u0E07237", "ENG", kQuarter, "pocanstk.eng.txt"},
      {"pocanstk", "THAI", kQuarter, "pocanstk.thai.txt"},
      {"\u0E23/\u0E07238", "ENG", kQuarter, "pocanpo.eng.txt"},
      {"pocanpo", "THAI", kQuarter, "pocanpo.thai.txt"},
      // The order range typed backwards is put in order first.
      {"pocanpo", "ENG", "LINE=0\nDEP1=*\nDATE1=20260101\nDATE2=20260331\nDOCNUM1=PO0003\nDOCNUM2=PO0002\n",
       "pocanpo-range.eng.txt"},
      {"\u0E23/\u0E07239", "ENG", kQuarter, "pocansup.eng.txt"},
      {"pocansup", "THAI", kQuarter, "pocansup.thai.txt"},
      {"\u0E23/\u0E0723A", "ENG", kQuarter, "pocantyp.eng.txt"},
      {"pocantyp", "THAI", kQuarter, "pocantyp.thai.txt"},
      {"\u0E23/\u0E07246", "ENG", kAsOfQuarterEnd, "apstate.eng.txt"},
      {"apstate", "THAI", kAsOfQuarterEnd, "apstate.thai.txt"},
      {"\u0E23/\u0E07261", "ENG", kOpenSlips, "apbildat.eng.txt"},
      {"apbildat", "THAI", kOpenSlips, "apbildat.thai.txt"},
      {"\u0E23/\u0E07262", "ENG", kOpenSlips, "apbildue.eng.txt"},
      {"apbildue", "THAI", kOpenSlips, "apbildue.thai.txt"},
      // With "print zero" the settled slip shows too; the cancelled one never.
      {"apbildat", "ENG", "LINE=0\nDATE1=20260101\nDATE2=20260331\nPRNZERO=Y\n", "apbildat-all.eng.txt"},
      {"\u0E23/\u0E072A3", "ENG", kBalanceAgeing, "apbalags.eng.txt"},
      {"apbalags", "THAI", kBalanceAgeing, "apbalags.thai.txt"},
      // Supplier totals of the detailed ageing, marked where they differ
      // from the stored balance.
      {"apagedet", "ENG", kAgeingAtAprilEnd, "apagedet-marks.eng.txt"},
      {"\u0E23/\u0E072B", "ENG", kSecondPeriod, "apmassta.eng.txt"},
      {"apmassta", "THAI", kSecondPeriod, "apmassta.thai.txt"},
      {"\u0E23/\u0E072D", "ENG", kActivity, "apcrd.eng.txt"},
      {"apcrd", "THAI", kActivity, "apcrd.thai.txt"},
      // Over the limit: balance and uncleared cheques together above it.
      {"apmasovr", "ENG", kAllLines, "apmasovr-company.eng.txt"},
      {"\u0E23/\u0E072F", "ENG", kAllLines, "apmast.eng.txt"},
      {"apmast", "THAI", kAllLines, "apmast.thai.txt"},
      {"\u0E23/\u0E072G", "ENG", kEveryDate, "apcheck.eng.txt"},
      {"apcheck", "THAI", kEveryDate, "apcheck.thai.txt"},
      // Kind flags: only credit purchases and payments.
      {"apcheck", "ENG", "LINE=0\nDEP1=*\nDATE1=20251201\nDATE2=20261231\nAPAE=N\nAPHP=N\nAPOE=N\nAPDR=N\nAPGR=N\n",
       "apcheck-kinds.eng.txt"},
      // Document lists with their lines: goods bought, documents paid.
      {"aptrnrrs", "ENG", kEveryDate, "aptrnrrs-lines.eng.txt"},
      {"aptrnrrs", "THAI", kEveryDate, "aptrnrrs-lines.thai.txt"},
      // Dates and suppliers typed backwards are put in order first.
      {"aptrnrrs", "ENG", "LINE=0\nDEP1=*\nDATE1=20261231\nDATE2=20251201\nSUPCOD1=S002\nSUPCOD2=S001\n",
       "aptrnrrs-lines.eng.txt"},
      {"aprcppay", "ENG", kEveryDate, "aprcppay-lines.eng.txt"},
      {"\u0E23/\u0E07811", "ENG", kEveryDate, "appursup.eng.txt"},
      {"appursup", "THAI", kEveryDate, "appursup.thai.txt"},
      {"\u0E23/\u0E07812", "ENG", kEveryDate, "appurstk.eng.txt"},
      {"appurstk", "THAI", kEveryDate, "appurstk.thai.txt"},
      {"\u0E23/\u0E0782", "ENG", kQuarter, "appurprd.eng.txt"},
      {"appurprd", "THAI", kQuarter, "appurprd.thai.txt"},
      {"\u0E23/\u0E0783", "ENG", kAllLines, "apmasum1.eng.txt"},
      {"apmasum1", "THAI", kAllLines, "apmasum1.thai.txt"},
      {"\u0E23/\u0E0784", "ENG", kAllLines, "apmasum2.eng.txt"},
      {"apmasum2", "THAI", kAllLines, "apmasum2.thai.txt"},
      {"\u0E23/\u0E0731", "ENG", kQuarter, "bkrcqdat.eng.txt"},
      {"bkrcqdat", "THAI", kQuarter, "bkrcqdat.thai.txt"},
      {"\u0E23/\u0E0732", "ENG", kQuarter, "bkrcqdep.eng.txt"},
      {"bkrcqdep", "THAI", kQuarter, "bkrcqdep.thai.txt"},
      {"\u0E23/\u0E0733", "ENG", kQuarter, "bkrcqpas.eng.txt"},
      {"bkrcqpas", "THAI", kQuarter, "bkrcqpas.thai.txt"},
      {"\u0E23/\u0E0734", "ENG", kQuarter, "bkrcqcus.eng.txt"},
      {"bkrcqcus", "THAI", kQuarter, "bkrcqcus.thai.txt"},
      // Only cheques with an amount left and not written off.
      {"bkrcqcus", "ENG", kGoodCheques, "bkrcqcus-open.eng.txt"},
      {"\u0E23/\u0E0735", "ENG", kQuarter, "bkrcqget.eng.txt"},
      {"bkrcqget", "THAI", kQuarter, "bkrcqget.thai.txt"},
      {"\u0E23/\u0E0736", "ENG", kQuarter, "bkpcqnum.eng.txt"},
      {"bkpcqnum", "THAI", kQuarter, "bkpcqnum.thai.txt"},
      {"\u0E23/\u0E0737", "ENG", kQuarter, "bkpcqdat.eng.txt"},
      {"bkpcqdat", "THAI", kQuarter, "bkpcqdat.thai.txt"},
      {"\u0E23/\u0E0738", "ENG", kQuarter, "bkpcqpas.eng.txt"},
      {"bkpcqpas", "THAI", kQuarter, "bkpcqpas.thai.txt"},
      {"\u0E23/\u0E0739", "ENG", kQuarter, "bkpcqsup.eng.txt"},
      {"bkpcqsup", "THAI", kQuarter, "bkpcqsup.thai.txt"},
      {"bkpcqsup", "ENG", kGoodCheques, "bkpcqsup-open.eng.txt"},
      {"\u0E23/\u0E073A", "ENG", kQuarter, "bkpcqget.eng.txt"},
      {"bkpcqget", "THAI", kQuarter, "bkpcqget.thai.txt"},
      {"\u0E23/\u0E073B", "ENG", kQuarter, "bkrcqtfb.eng.txt"},
      {"bkrcqtfb", "THAI", kQuarter, "bkrcqtfb.thai.txt"},
      {"\u0E23/\u0E073C", "ENG", kChequesAsOf, "bkrcqrem.eng.txt"},
      {"bkrcqrem", "THAI", kChequesAsOf, "bkrcqrem.thai.txt"},
      {"\u0E23/\u0E073D", "ENG", kChequesAsOf, "bkpcqrem.eng.txt"},
      {"bkpcqrem", "THAI", kChequesAsOf, "bkpcqrem.thai.txt"},
      {"\u0E23/\u0E073E", "ENG", kQuarter, "bkrcqpsa.eng.txt"},
      {"bkrcqpsa", "THAI", kQuarter, "bkrcqpsa.thai.txt"},
      {"\u0E23/\u0E073F", "ENG", kQuarter, "bkpcqpsa.eng.txt"},
      {"bkpcqpsa", "THAI", kQuarter, "bkpcqpsa.thai.txt"},
  };
  const auto before = TableFiles(data());
  // QV_CATALOGUE_DUMP=DIR keeps the outputs there.
  const char* dump = std::getenv("QV_CATALOGUE_DUMP");
  for (const Expected& c : cases) {
    std::string err;
    ASSERT_EQ(run(c.key, c.scope, c.language, &err), 0) << c.file << ": " << err;
    EXPECT_EQ(err, "") << c.file;  // loads and runs without a warning
    const std::string first = ReadFile(output());
    if (dump != nullptr) std::ofstream(std::string(dump) + "/" + c.file, std::ios::binary) << first;
    EXPECT_EQ(first, ReadFile(std::string(QV_SOURCE_DIR) + "/tests/reports/expected/" + c.file)) << c.file;
    // A second run prints the same: no total survives the first.
    ASSERT_EQ(run(c.key, c.scope, c.language, &err), 0) << err;
    EXPECT_EQ(ReadFile(output()), first) << c.file;
  }
  EXPECT_TRUE(TableFiles(data()) == before);
}

// The field names of a scope screen of the English folder.
std::set<std::string> ScreenFields(const std::string& screen) {
  std::set<std::string> out;
  std::ifstream in(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG/" + screen + ".SCN");
  bool fields = false;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line[0] == '[') fields = line.rfind("[Field]", 0) == 0;
    else if (fields && !line.empty() && line[0] != '*') out.insert(line.substr(0, line.find(',')));
  }
  return out;
}

// Every payables and cheque row that prints a template has it in both
// language folders, and its scope form in both resource sets, each with the
// scope fields the report reads and the common block.
TEST(PayablesCatalogueContent, EveryRowHasItsTemplateAndScopeForm) {
  ResourceSet thai;
  ResourceSet english;
  ASSERT_TRUE(thai.LoadFolder(QV_SOURCE_DIR "/resources/ui/THAI"));
  ASSERT_TRUE(english.LoadFolder(QV_SOURCE_DIR "/lngpack/ENG"));
  int rows = 0;
  for (const ReportRow* r = ReportTableRows(); r->level >= 0; ++r) {
    const bool mine = (r->type >= 6101 && r->type <= 6130) || (r->type >= 6301 && r->type <= 6311);
    if (!r->isReport() || !mine || RowPrintOf(*r) != RowPrint::kTemplate) continue;
    ++rows;
    std::string name = r->templateName;
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const char* language : {"THAI", "ENG"})
      EXPECT_TRUE(std::filesystem::exists(std::string(QV_SOURCE_DIR) + "/resources/lang/" + language + "/" + name +
                                          ".RWT"))
          << language << " " << name;
    const std::set<std::string> screen = ScreenFields(ScopeScreenName(r->type));
    for (const ResourceSet* set : {&thai, &english}) {
      const DialogTemplate* dialog = set->FindDialog(r->type);
      ASSERT_NE(dialog, nullptr) << r->type;
      std::set<std::string> fields;
      for (const DialogControl& c : dialog->controls) {
        if (c.id == kNoControlId) continue;
        const std::string field = c.text.substr(c.text.find(',') + 1);
        fields.insert(field);
        // The form makes a control only of a field its scope screen knows.
        EXPECT_TRUE(screen.count(field)) << r->type << " " << field;
      }
      for (const char* common : {"PAGE1", "PAGE2", "LINE", "TXT7"}) EXPECT_TRUE(fields.count(common)) << r->type;
    }
  }
  EXPECT_EQ(rows, 66);  // 51 payables and purchase-order rows, 15 cheque rows
}

}  // namespace
}  // namespace qvtest
