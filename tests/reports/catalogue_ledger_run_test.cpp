// The general-ledger reports of the catalogue run as the report window runs
// them, through the runner's "--report", over a small company whose
// vouchers go through the journal writer and whose balances are rebuilt
// from the journal. The expected files beside this test were checked by
// hand: capital 50,000.00 banked in January, wages and rent paid in
// February, a sale of 30,000.00 (25,000.00 of goods in department D1 and
// 5,000.00 of services) collected in part in March, and one voucher
// entered in audit mode and not yet posted.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "data/company.h"
#include "data/filter.h"
#include "engine/date4.h"
#include "ledger/balances.h"
#include "ledger/journal.h"
#include "report/reporttable.h"
#include "reports/catalogue_fixture.h"
#include "reports/catalogue_runner.h"
#include "reports/glreports.h"

namespace qvtest {
namespace {

struct Account {
  const char* number;
  const char* parent;
  int level;
  char group;
  bool summary;
  const char* useDep;
  const char* thai;
  const char* english;
};

// The chart: 5290 sits under a parent that is not the summary account
// printed before it.
const Account kChart[] = {
    {"1000", "", 1, '1', true, "", "สินทรัพย์", "Assets"},
    {"1100", "1000", 2, '1', true, "", "เงินสดและเงินฝากธนาคาร", "Cash and bank"},
    {"1110", "1100", 3, '1', false, "", "เงินสดย่อย", "Petty cash"},
    {"1120", "1100", 3, '1', false, "", "เงินฝากธนาคาร", "Bank"},
    {"1200", "1000", 2, '1', false, "", "ลูกหนี้การค้า", "Receivables"},
    {"2000", "", 1, '2', true, "", "หนี้สิน", "Liabilities"},
    {"2100", "2000", 2, '2', false, "", "เจ้าหนี้การค้า", "Payables"},
    {"3000", "", 1, '3', true, "", "ส่วนของเจ้าของ", "Equity"},
    {"3100", "3000", 2, '3', false, "", "ทุนจดทะเบียน", "Share capital"},
    {"4000", "", 1, '4', true, "", "รายได้", "Revenues"},
    {"4100", "4000", 2, '4', false, "Y", "ขายสินค้า", "Sales"},
    {"4200", "4000", 2, '4', false, "", "รายได้ค่าบริการ", "Service income"},
    {"5000", "", 1, '5', true, "", "ค่าใช้จ่าย", "Expenses"},
    {"5100", "5000", 2, '5', true, "", "เงินเดือนและค่าแรง", "Salaries"},
    {"5110", "5100", 3, '5', false, "", "ค่าแรง", "Wages"},
    {"5200", "5000", 2, '5', false, "", "ค่าเช่า", "Rent"},
    {"5290", "5300", 3, '5', false, "", "ค่าใช้จ่ายเบ็ดเตล็ด", "Sundry expenses"},
};

struct Line {
  const char* account;
  const char* dept;
  char side;
  double amount;
};

class LedgerCatalogue : public CatalogueFixture {
 public:
  void SetUp() override {
    CatalogueFixture::SetUp();
    setUpBooks();
    for (const Account& a : kChart)
      append(UseGLACC(db), {{"ACCNUM", a.number},
                            {"PARENT", a.parent},
                            {"LEVEL", std::to_string(a.level)},
                            {"GROUP", std::string(1, a.group)},
                            {"ACCTYP", a.summary ? "1" : "0"},
                            {"USEDEP", a.useDep},
                            {"NATURE", a.group == '1' || a.group == '5' ? "0" : "1"},
                            {"ACCNAM", Cp874(a.thai)},
                            {"ACCNAM2", a.english}});
    for (const char* d : {"D1", "D2"}) append(UseISTAB(db), {{"TABTYP", "50"}, {"TYPCOD", d}, {"SHORTNAM", d}});
    append(UseISRUN(db), {{"DOCTYP", "GL"}, {"DOCCOD", "JV"}, {"SHORTNAM", "General"}, {"POSDES2", "General journal"}});
    append(UseISRUN(db), {{"DOCTYP", "GL"}, {"DOCCOD", "PV"}, {"SHORTNAM", "Payments"}, {"POSDES2", "Payments"}});
    post("JV", "JV2601-001", "20260105", {{"1120", "", '0', 50000}, {"3100", "", '1', 50000}});
    post("JV", "JV2601-002", "20260120", {{"1110", "", '0', 2000}, {"1120", "", '1', 2000}});
    post("PV", "PV2602-001", "20260210", {{"5110", "", '0', 12000}, {"5200", "", '0', 8000}, {"1120", "", '1', 20000}});
    post("JV", "JV2602-002", "20260215",
         {{"1200", "", '0', 30000}, {"4100", "D1", '1', 25000}, {"4200", "", '1', 5000}});
    post("JV", "JV2603-001", "20260305", {{"1120", "", '0', 18000}, {"1200", "", '1', 18000}});
    post("PV", "PV2603-002", "20260320", {{"5290", "", '0', 500}, {"1110", "", '1', 500}});
    SetAuditMode(true);
    post("JV", "JV2603-003", "20260325", {{"5200", "", '0', 1000}, {"2100", "", '1', 1000}});
    SetAuditMode(false);
    RebuildGlPeriodsFromJournal(&db, nullptr, 1, 24, 0);
    // Damaged vouchers of April the checks must find, written past the
    // journal writer (which refuses them) and after the rebuild, so that the
    // first quarter's figures stay those of the vouchers above.
    damaged("JV2604-001", "20260402", {{"5200", "", '0', 100}, {"1120", "", '1', 99.99}});
    damaged("JV2604-002", "20260403", {{"5200", "", '0', 100}, {"1120", "", '1', 100}});
    damaged("JV2604-003", "20260404", {{"1100", "", '0', 10}, {"1120", "", '1', 10}});
    damaged("JV2604-004", "20260405", {{"5200", "D1", '0', 20}, {"4100", "D9", '1', 20}});
    damaged("JV2604-005", "20260406", {{"9999", "", '0', 5}, {"1120", "", '1', 5}});
    append(UseGLBUD(db), {{"ACCNUM", "5200"}, {"AMT1", "4000"}, {"AMT2", "4000"}, {"AMT3", "4000"}});
    append(UseGLINV(db), {{"ACCNUM", "1200"}, {"BEGVAL", "0"}, {"ENDVAL01", "0"}, {"ENDVAL02", "30000"},
                          {"ENDVAL03", "12000"}});
    append(UseGLPTT(db), {{"RECTYP", "1"}, {"DOCNUM", "PC2603-001"}, {"DOCDAT", "20260318"}, {"DOCSTAT", "N"},
                          {"AMOUNT", "500"}, {"REMARK", "Sundry purchases"}});
    append(UseGLPTTIT(db), {{"DOCNUM", "PC2603-001"}, {"ACCNUM", "5290"}, {"DESCRP", "Stationery"}, {"AMOUNT", "350"}});
    append(UseGLPTTIT(db), {{"DOCNUM", "PC2603-001"}, {"ACCNUM", "5290"}, {"DESCRP", "Postage"}, {"AMOUNT", "150"}});
    append(UseGLPTT(db), {{"RECTYP", "0"}, {"DOCNUM", "PR2603-001"}, {"DOCDAT", "20260331"}, {"DOCSTAT", "N"},
                          {"AMOUNT", "500"}, {"REMARK", "Reimbursement of March"}});
    append(UseGLPTTIT(db), {{"DOCNUM", "PR2603-001"}, {"ACCNUM", "1110"}, {"DESCRP", "Cash back"}, {"AMOUNT", "500"}});
    messages.boxes.clear();
    CloseAllTables(&db);
    InstallLanguage("THAI", program + "/LANG/THAI");
    InstallLanguage("ENG", program + "/LANG/ENG");
    InstallReportCatalogue();
  }
  void TearDown() override {
    SetAuditMode(false);
    if (DATA4* scope = UseISFLD(db)) {
      d4blank(scope);
      SaveIsfldRecord(&db);
    }
    ClearReportFunctions();
    SetScopeReportFactory(nullptr);
    for (ReportFamily f : {ReportFamily::kPayables, ReportFamily::kReceivables, ReportFamily::kFixedAssets,
                           ReportFamily::kLedger})
      RegisterReportFamilyTable(f, nullptr);
    CatalogueFixture::TearDown();
  }

  static std::string Cp874(const char* utf8) {
    std::string out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8); *p != 0;) {
      if (*p < 0x80) {
        out.push_back(static_cast<char>(*p++));
        continue;
      }
      const unsigned code = ((p[0] & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
      out.push_back(static_cast<char>(code - 0x0E00 + 0xA0));
      p += 3;
    }
    return out;
  }

  void post(const char* book, const char* number, const char* date, const std::vector<Line>& lines) {
    std::vector<JournalLine> l;
    for (const Line& x : lines)
      l.push_back(MakeJournalLine(static_cast<int>(l.size()) + 1, x.account, x.dept, x.side, x.amount, ""));
    VoucherHeader h = MakeVoucherHeader(book, date, number);
    ASSERT_EQ(WriteJournalVoucher(&db, kJournalAdd, &h, l.data(), static_cast<int>(l.size()), 1), 1) << number;
  }

  void damaged(const char* number, const char* date, const std::vector<Line>& lines) {
    append(UseGLJNL(db), {{"JNLTYP", "JV"}, {"VOUDAT", date}, {"VOUCHER", number}, {"TRNSTAT", "P"},
                          {"DOCSTAT", "N"}, {"DESCRP", "Damaged"}});
    int n = 0;
    for (const Line& x : lines)
      append(UseGLJNLIT(db), {{"VOUCHER", number}, {"LINSEQ", std::to_string(++n)}, {"VOUDAT", date},
                              {"ACCNUM", x.account}, {"DEPCOD", x.dept}, {"SIDE", std::string(1, x.side)},
                              {"AMOUNT", Num(x.amount)}});
  }

  std::string output() const { return program + "/OUT.TXT"; }
  // The report's text; in the audit trail the stamps of the vouchers'
  // entry, today's date, read "<today>".
  std::string run(const char* key, const std::string& scope, const char* language = "ENG") {
    std::string err;
    EXPECT_EQ(RunCatalogueReport(program, data(), key, scope, language, output(), &err), 0) << key << err;
    EXPECT_EQ(err, "") << key;
    std::string text = ReadFile(output());
    if (std::string(key) != "GLAUDIT") return text;
    char today[9] = {};
    date4today(today);
    for (const std::string& shown : {std::string(today + 4, 2) + "/" + std::string(today + 6, 2) + "/" +
                                         std::string(today + 2, 2),
                                     std::string(today + 6, 2) + "/" + std::string(today + 4, 2) + "/" +
                                         std::string(today + 2, 2)})
      for (size_t at = text.find(shown); at != std::string::npos; at = text.find(shown, at))
        text.replace(at, shown.size(), "<today> ");
    return text;
  }
};

const char kFirstQuarter[] = "LINE=0\nDEP1=*\nDATE1=20260101\nDATE2=20260331\nASPERIOD=3\nPRNZERO=N\nNUM1=2\n";
const char kFebruary[] = "LINE=0\nDEP1=*\nDATE1=20260201\nDATE2=20260228\nASPERIOD=2\nPRNZERO=N\nNUM1=2\n";
const char kMarchAsOf[] = "LINE=0\nDEP1=*\nASPERIOD=3\nNUM1=2\n";
const char kLevelOne[] = "LINE=0\nDEP1=*\nASPERIOD=3\nNUM1=1\n";

TEST_F(LedgerCatalogue, TemplatesPrintTheExpectedFiles) {
  struct Case {
    const char* key;
    const char* language;
    const char* scope;
    const char* file;
  } cases[] = {
      {"GLCHART", "ENG", kFirstQuarter, "glchart.eng.txt"},
      {"GLCHART", "THAI", kFirstQuarter, "glchart.thai.txt"},
      {"GLJNL", "ENG", kFirstQuarter, "gljnl.eng.txt"},
      {"GLJNL", "THAI", kFirstQuarter, "gljnl.thai.txt"},
      {"GLJNL2", "ENG", kFebruary, "gljnl2.eng.txt"},
      {"GLJNL3X", "ENG", kFirstQuarter, "gljnl3x.eng.txt"},
      {"GLSUM", "ENG", kFirstQuarter, "glsum.eng.txt"},
      {"GLAUDIT", "ENG", kFirstQuarter, "glaudit.eng.txt"},
      {"GLLEDGER", "ENG", kFebruary, "glledger.eng.txt"},
      {"GLLEDGER", "THAI", kFebruary, "glledger.thai.txt"},
      {"GLLEDDEP", "ENG", kFirstQuarter, "glleddep.eng.txt"},
      {"GLSUBLED", "ENG", kMarchAsOf, "glsubled.eng.txt"},
      {"GLTRL1", "ENG", kFebruary, "gltrl1.eng.txt"},
      {"GLTRL1", "THAI", kFebruary, "gltrl1.thai.txt"},
      {"GLTR", "ENG", kFirstQuarter, "gltr.eng.txt"},
      {"GLTRL3P", "ENG", kMarchAsOf, "gltrl3p.eng.txt"},
      {"GLTRL12", "ENG", kMarchAsOf, "gltrl12.eng.txt"},
      {"GLTRIAL2", "ENG", kMarchAsOf, "gltrial2.eng.txt"},
      {"GLTR2", "ENG", kMarchAsOf, "gltr2.eng.txt"},
      {"GLTR3", "ENG", kMarchAsOf, "gltr3.eng.txt"},
      {"GLBUDGET", "ENG", kMarchAsOf, "glbudget.eng.txt"},
      {"GLWRKSHT", "ENG", kMarchAsOf, "glwrksht.eng.txt"},
      {"GLWRKPER", "ENG", kMarchAsOf, "glwrkper.eng.txt"},
      {"GLDIAG", "ENG", kFirstQuarter, "gldiag.eng.txt"},
      {"GLUNB", "ENG", kFirstQuarter, "glunb.eng.txt"},
      {"GLINCOME", "ENG", kMarchAsOf, "glincome.eng.txt"},
      {"GLINCOME", "THAI", kMarchAsOf, "glincome.thai.txt"},
      {"GLINCOME", "ENG", kLevelOne, "glincome-level1.eng.txt"},
      {"GLINC2", "ENG", kMarchAsOf, "glinc2.eng.txt"},
      {"glpttx", "ENG", kFirstQuarter, "glpttx.eng.txt"},
      {"glpttx", "THAI", kFirstQuarter, "glpttx.thai.txt"},
      {"glpttsum", "ENG", kFirstQuarter, "glpttsum.eng.txt"},
  };
  const auto before = TableFiles(data());
  const char* dump = std::getenv("QV_CATALOGUE_DUMP");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string first = run(c.key, c.scope, c.language);
    if (dump != nullptr) std::ofstream(std::string(dump) + "/" + c.file, std::ios::binary) << first;
    EXPECT_EQ(first, ReadFile(std::string(QV_SOURCE_DIR) + "/tests/reports/expected/" + c.file));
    EXPECT_EQ(run(c.key, c.scope, c.language), first);
  }
  EXPECT_TRUE(TableFiles(data()) == before);
}

}  // namespace
}  // namespace qvtest
