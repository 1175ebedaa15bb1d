// The general-ledger reports of the catalogue run as the report window runs
// them, through the runner's "--report", over a small company whose
// vouchers go through the journal writer and whose balances are rebuilt
// from the journal. The expected files beside this test were checked by
// hand: capital 50,000.00 banked in January, wages and rent paid in
// February, a sale of 30,000.00 (25,000.00 of goods in department D1 and
// 5,000.00 of services) collected in part in March, and one voucher
// entered in audit mode and not yet posted.
#include <gtest/gtest.h>

#include <algorithm>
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
#include "qvtable_glacc.h"
#include "qvtable_glbud.h"
#include "qvtable_glinv.h"
#include "qvtable_gljnl.h"
#include "qvtable_gljnlit.h"
#include "qvtable_glptt.h"
#include "qvtable_glpttit.h"
#include "qvtable_isfld.h"
#include "qvtable_isrun.h"
#include "qvtable_istab.h"

namespace qvtest {
namespace {

// Builds one company's books in SetUp, prints them through run(), and holds the text against
// stored files, against sums read straight from the journal tables and against figures worked out
// by hand. Vouchers enter in two ways: post() goes through the journal writer and damaged()
// appends raw records, with the rebuild of the balances between them, so the order in SetUp
// decides what the balances contain. Audit mode, the report functions and the family tables
// outlive a test, and TearDown resets them. A second, smaller fixture calls the voucher and line
// checks directly on the record the tables stand on, without printing.
struct Account {
  const char* number;
  // Empty for a level-1 account. It may name an account the chart lacks, as 5300 does for 5290,
  // and ParentMarkOfTheChart depends on that.
  const char* parent;
  int level;
  // Also decides NATURE in SetUp: groups 1 and 5 are written with 0, groups 2, 3 and 4 with 1.
  char group;
  // Becomes ACCTYP 1. No voucher given to post() touches a summary account; JV2604-003 puts a line
  // on 1100 on purpose, to have an invalid one.
  bool summary;
  // "Y" lets lines of the account carry a department. Only 4100 has it here, so a line of 5200
  // with D1 counts as damaged.
  const char* useDep;
  // UTF-8 in the source; it must pass through Cp874() before it goes into a table.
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
  // Empty when the line belongs to no department.
  const char* dept;
  // '0' is a debit and '1' a credit, the same codes the SIDE field holds. The amount is positive
  // on both sides.
  char side;
  double amount;
};

class LedgerCatalogue : public CatalogueFixture {
 public:
  // The steps depend on their order: chart, departments and books first, then the vouchers that
  // refer to them, then the rebuild, then the damaged vouchers, and the report catalogue last,
  // once the tables are closed.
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
    // D2 gets no voucher line, so its section of 4100 shows up only when print all is on. D9 is
    // left out so that the line of JV2604-004 names an unknown department.
    for (const char* d : {"D1", "D2"}) append(UseISTAB(db), {{"TABTYP", "50"}, {"TYPCOD", d}, {"SHORTNAM", d}});
    append(UseISRUN(db), {{"DOCTYP", "GL"}, {"DOCCOD", "JV"}, {"SHORTNAM", "General"}, {"POSDES2", "General journal"}});
    append(UseISRUN(db), {{"DOCTYP", "GL"}, {"DOCCOD", "PV"}, {"SHORTNAM", "Payments"}, {"POSDES2", "Payments"}});
    // The six vouchers up to PV2603-002 leave the bank at 50,000 - 2,000 - 20,000 + 18,000 =
    // 46,000 and petty cash at 2,000 - 500 = 1,500. Changing an amount here changes the expected
    // files and the figures written into the tests below.
    post("JV", "JV2601-001", "20260105", {{"1120", "", '0', 50000}, {"3100", "", '1', 50000}});
    post("JV", "JV2601-002", "20260120", {{"1110", "", '0', 2000}, {"1120", "", '1', 2000}});
    post("PV", "PV2602-001", "20260210", {{"5110", "", '0', 12000}, {"5200", "", '0', 8000}, {"1120", "", '1', 20000}});
    post("JV", "JV2602-002", "20260215",
         {{"1200", "", '0', 30000}, {"4100", "D1", '1', 25000}, {"4200", "", '1', 5000}});
    post("JV", "JV2603-001", "20260305", {{"1120", "", '0', 18000}, {"1200", "", '1', 18000}});
    post("PV", "PV2603-002", "20260320", {{"5290", "", '0', 500}, {"1110", "", '1', 500}});
    // Audit mode is on for this one voucher, which makes JV2603-003 the only unposted one. It is
    // why the quarter's journal sums to 121,500 for all vouchers but to 120,500 for the posted
    // ones.
    SetAuditMode(true);
    post("JV", "JV2603-003", "20260325", {{"5200", "", '0', 1000}, {"2100", "", '1', 1000}});
    SetAuditMode(false);
    // The balances are worked out from the journal as it stands at this point. A sound voucher
    // added to the set must come before this call, or the journal reports would show it and the
    // balances would not.
    RebuildGlPeriodsFromJournal(&db, nullptr, 1, 24, 0);
    // Damaged vouchers of April the checks must find, written past the
    // journal writer (which refuses them) and after the rebuild, so that the
    // first quarter's figures stay those of the vouchers above.
    damaged("JV2604-001", "20260402", {{"5200", "", '0', 100}, {"1120", "", '1', 99.99}});
    // Balanced, on known accounts and without a department: the sound voucher among the damaged
    // ones, there to show that a check does not list everything it meets.
    damaged("JV2604-002", "20260403", {{"5200", "", '0', 100}, {"1120", "", '1', 100}});
    damaged("JV2604-003", "20260404", {{"1100", "", '0', 10}, {"1120", "", '1', 10}});
    // Both lines fail for different reasons: 5200 takes no department at all, while 4100 takes one
    // but D9 is not in the code table.
    damaged("JV2604-004", "20260405", {{"5200", "D1", '0', 20}, {"4100", "D9", '1', 20}});
    damaged("JV2604-005", "20260406", {{"9999", "", '0', 5}, {"1120", "", '1', 5}});
    // Three months of 4,000 make a budget of 12,000 to the end of March, against the 8,000 of rent
    // posted in February.
    append(UseGLBUD(db), {{"ACCNUM", "5200"}, {"AMT1", "4000"}, {"AMT2", "4000"}, {"AMT3", "4000"}});
    // These values agree with the receivables in the journal: nothing in January, 30,000 after the
    // February sale, and 30,000 - 18,000 = 12,000 after the March collection.
    append(UseGLINV(db), {{"ACCNUM", "1200"}, {"BEGVAL", "0"}, {"ENDVAL01", "0"}, {"ENDVAL02", "30000"},
                          {"ENDVAL03", "12000"}});
    // The two items below add up to the amount of this header, 350 + 150 = 500, which is also what
    // PV2603-002 posts to 5290.
    append(UseGLPTT(db), {{"RECTYP", "1"}, {"DOCNUM", "PC2603-001"}, {"DOCDAT", "20260318"}, {"DOCSTAT", "N"},
                          {"AMOUNT", "500"}, {"REMARK", "Sundry purchases"}});
    append(UseGLPTTIT(db), {{"DOCNUM", "PC2603-001"}, {"ACCNUM", "5290"}, {"DESCRP", "Stationery"}, {"AMOUNT", "350"}});
    append(UseGLPTTIT(db), {{"DOCNUM", "PC2603-001"}, {"ACCNUM", "5290"}, {"DESCRP", "Postage"}, {"AMOUNT", "150"}});
    append(UseGLPTT(db), {{"RECTYP", "0"}, {"DOCNUM", "PR2603-001"}, {"DOCDAT", "20260331"}, {"DOCSTAT", "N"},
                          {"AMOUNT", "500"}, {"REMARK", "Reimbursement of March"}});
    append(UseGLPTTIT(db), {{"DOCNUM", "PR2603-001"}, {"ACCNUM", "1110"}, {"DESCRP", "Cash back"}, {"AMOUNT", "500"}});
    // Drops whatever message boxes the set-up raised, so that only those of the test itself
    // remain.
    messages.boxes.clear();
    // The runner is given the folders and not this db, so the tables are closed before any report
    // runs. A test that needs db afterwards opens the company again with OpenCompanyData.
    CloseAllTables(&db);
    InstallLanguage("THAI", program + "/LANG/THAI");
    InstallLanguage("ENG", program + "/LANG/ENG");
    InstallReportCatalogue();
  }
  // Undoes what would leak into the next test. The scope record is blanked and saved while the
  // company is still there, so this has to come before the base class tears it down. Audit mode is
  // switched off here because JournalByAccountFollowsTheAuditMode ends with it on.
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

  // Turns UTF-8 into the one-byte Thai code page. Bytes below 0x80 are copied; any other byte is
  // taken as the start of a three-byte sequence, so the input may hold only ASCII and characters
  // of the Thai block.
  static std::string Cp874(const char* utf8) {
    std::string out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8); *p != 0;) {
      if (*p < 0x80) {
        out.push_back(static_cast<char>(*p++));
        continue;
      }
      // The first letter of the name of account 1000 is E0 B8 AA in UTF-8, which gives 0x0E2A;
      // taking off 0x0E00 and adding 0xA0 makes it the single byte 0xCA.
      const unsigned code = ((p[0] & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
      out.push_back(static_cast<char>(code - 0x0E00 + 0xA0));
      p += 3;
    }
    return out;
  }

  // Numbers the lines from 1 in the order given and requires the writer to return 1. The ASSERT
  // leaves only this method, so SetUp carries on after a refused voucher, and the failure names
  // its number.
  void post(const char* book, const char* number, const char* date, const std::vector<Line>& lines) {
    std::vector<JournalLine> l;
    for (const Line& x : lines)
      l.push_back(MakeJournalLine(static_cast<int>(l.size()) + 1, x.account, x.dept, x.side, x.amount, ""));
    VoucherHeader h = MakeVoucherHeader(book, date, number);
    ASSERT_EQ(WriteJournalVoucher(&db, kJournalAdd, &h, l.data(), static_cast<int>(l.size()), 1), 1) << number;
  }

  // Writes the header and its lines as plain records, with nothing checked. TRNSTAT P makes the
  // voucher count as posted, and its April date keeps it out of the first quarter.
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
    // Beyond a zero result, the error text must be empty too, so a report that prints but
    // complains also fails. Each call overwrites the same output file, so the text has to be read
    // before the next run.
    std::string err;
    EXPECT_EQ(RunCatalogueReport(program, data(), key, scope, language, output(), &err), 0) << key << err;
    EXPECT_EQ(err, "") << key;
    std::string text = ReadFile(output());
    // Only this report has its dates replaced; in the others a date that changes from day to day
    // would rightly show up as a difference.
    if (std::string(key) != "GLAUDIT") return text;
    // Eight digits, YYYYMMDD, and a closing zero that lets the buffer be read as a string.
    char today[9] = {};
    date4today(today);
    // The stamp is looked for month first and day first: 2 April 2026 is found as 04/02/26 and as
    // 02/04/26. The replacement is eight characters long like the date, its last one a blank, so
    // the columns after it stay in place.
    for (const std::string& shown : {std::string(today + 4, 2) + "/" + std::string(today + 6, 2) + "/" +
                                         std::string(today + 2, 2),
                                     std::string(today + 6, 2) + "/" + std::string(today + 4, 2) + "/" +
                                         std::string(today + 2, 2)})
      for (size_t at = text.find(shown); at != std::string::npos; at = text.find(shown, at))
        text.replace(at, shown.size(), "<today> ");
    return text;
  }
};

// An amount as the templates print it: thousands separated, two decimals.
std::string Amounts(double v) {
  // A comma goes before each digit that has a multiple of three digits from it to the point. For
  // 50000 the text is "50000.00" with the point at 5; at index 2 there are 5 - 2 = 3 digits left,
  // which gives "50,000.00". The i > 0 test keeps a comma off the front of a number such as 500.
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  std::string digits = buf, out;
  const size_t dot = digits.find('.');
  for (size_t i = 0; i < dot; ++i) {
    if (i > 0 && (dot - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out + digits.substr(dot);
}

// One FIELD=VALUE to a line. The final line break matters:
// LedgerSelectsByDepartmentPrintAllAndRange appends further fields to such a scope, and its
// DEP1=D1 has to win over the DEP1=* already there.
const char kFirstQuarter[] = "LINE=0\nDEP1=*\nDATE1=20260101\nDATE2=20260331\nASPERIOD=3\nPRNZERO=N\nNUM1=2\n";
const char kFebruary[] = "LINE=0\nDEP1=*\nDATE1=20260201\nDATE2=20260228\nASPERIOD=2\nPRNZERO=N\nNUM1=2\n";
const char kMarchAsOf[] = "LINE=0\nDEP1=*\nASPERIOD=3\nNUM1=2\n";
// Differs from kMarchAsOf only in NUM1, the number of account levels the income statement goes
// down to.
const char kLevelOne[] = "LINE=0\nDEP1=*\nASPERIOD=3\nNUM1=1\n";

TEST_F(LedgerCatalogue, TemplatesPrintTheExpectedFiles) {
  // A report can appear more than once with another language or scope, so the expected file, not
  // the key, identifies a case in the failure messages.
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
  // Taken before the first report and compared after the last: printing must leave the company's
  // tables as they were.
  const auto before = TableFiles(data());
  // Names a folder that has to exist already, since opening a stream does not create one. Unset,
  // nothing is written there.
  const char* dump = std::getenv("QV_CATALOGUE_DUMP");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string first = run(c.key, c.scope, c.language);
    // Written before the comparison, so a case that fails still leaves its output to look at.
    // Binary mode keeps the line ends exactly as printed.
    if (dump != nullptr) std::ofstream(std::string(dump) + "/" + c.file, std::ios::binary) << first;
    EXPECT_EQ(first, ReadFile(std::string(QV_SOURCE_DIR) + "/tests/reports/expected/" + c.file));
    // A total or a page state kept from the first run would make the second text differ.
    EXPECT_EQ(run(c.key, c.scope, c.language), first);
  }
  EXPECT_TRUE(TableFiles(data()) == before);
}


// The journal by account lists the lines of unposted vouchers in audit mode
// and those of posted vouchers otherwise.
TEST_F(LedgerCatalogue, JournalByAccountFollowsTheAuditMode) {
  // The same scope is used in both modes and its dates cover both vouchers, so the mode alone
  // decides which one is printed.
  const std::string posted = run("GLJNL3X", kFirstQuarter);
  EXPECT_NE(posted.find("JV2601-001"), std::string::npos);
  EXPECT_EQ(posted.find("JV2603-003"), std::string::npos);
  EXPECT_NE(posted.find("(posted vouchers)"), std::string::npos);
  SetAuditMode(true);
  const std::string unposted = run("GLJNL3X", kFirstQuarter);
  EXPECT_NE(unposted.find("JV2603-003"), std::string::npos);
  EXPECT_EQ(unposted.find("JV2601-001"), std::string::npos);
  EXPECT_NE(unposted.find("(unposted vouchers)"), std::string::npos);
  // The amount of JV2603-003, which shows that the voucher's lines are listed and not just its
  // number.
  EXPECT_NE(unposted.find("1,000.00"), std::string::npos);
}

// The printed totals of the ledger, the journal and the trial balance
// against the journal's posted lines summed here, line by line.
TEST_F(LedgerCatalogue, TotalsEqualTheJournalSummedIndependently) {
  struct Sum {
    double debit = 0, credit = 0;
  };
  // Sums debits and credits from the table files themselves, without the reports or the rebuilt
  // balances, so an error in either cannot hide in the expected value. It goes through the headers
  // first because the posted status is kept there and not on the lines.
  auto journal = [&](const std::string& from, const std::string& to, bool postedOnly) {
    std::map<std::string, char> status;
    Writer w;
    DATA4* h = w.open(data() + "/GLJNL.DBF");
    for (int rc = d4top(h); rc == 0 && !d4eof(h); rc = d4skip(h, 1))
      status[f4str(d4field(h, "VOUCHER"))] = f4str(d4field(h, "TRNSTAT"))[0];
    Sum s;
    DATA4* l = w.open(data() + "/GLJNLIT.DBF");
    for (int rc = d4top(l); rc == 0 && !d4eof(l); rc = d4skip(l, 1)) {
      const std::string date = f4str(d4field(l, "VOUDAT"));
      // Dates are YYYYMMDD text, so comparing them as strings puts them in calendar order. Both
      // ends belong to the range.
      if (date < from || date > to) continue;
      // A line whose voucher has no header gets an empty status from the map and is left out as
      // not posted.
      if (postedOnly && status[f4str(d4field(l, "VOUCHER"))] != 'P') continue;
      (f4str(d4field(l, "SIDE"))[0] == '0' ? s.debit : s.credit) += f4double(d4field(l, "AMOUNT"));
    }
    return s;
  };
  // The two amounts after a caption on the line that carries it.
  auto printed = [](const std::string& text, const std::string& caption) {
    const size_t at = text.find(caption);
    EXPECT_NE(at, std::string::npos) << caption;
    if (at == std::string::npos) return Sum{};
    // Starts at the caption, so amounts printed before it on the same line are not picked up.
    const std::string line = text.substr(at, text.find('\n', at) - at);
    std::vector<double> v;
    // A negative amount carries its minus sign behind it: "1,234.50-" is read as -1234.50.
    static const std::regex amount("([0-9,]+\\.[0-9]{2})(-?)");
    for (std::sregex_iterator m(line.begin(), line.end(), amount), end; m != end; ++m) {
      std::string digits = (*m)[1];
      // std::stod stops at the first comma and would read "50,000.00" as 50.
      digits.erase(std::remove(digits.begin(), digits.end(), ','), digits.end());
      v.push_back(std::stod(digits) * ((*m)[2] == "-" ? -1 : 1));
    }
    // With fewer than two amounts the result is zero on both sides, which fails against the
    // expected sums, none of which is zero.
    return v.size() >= 2 ? Sum{v[0], v[1]} : Sum{};
  };
  // From the vouchers of SetUp these come to 120,500 for the quarter, 50,000 for February (20,000
  // paid and 30,000 sold) and 121,500 with the unposted voucher, on each side.
  const Sum quarter = journal("20260101", "20260331", true);
  const Sum february = journal("20260201", "20260228", true);
  const Sum all = journal("20260101", "20260331", false);
  EXPECT_DOUBLE_EQ(quarter.debit, quarter.credit);
  // The ledgers and the journal by account count posted vouchers only; GLJNL and GLSUM count the
  // unposted one as well and so are held against the larger sum.
  struct Case {
    const char* key;
    const char* scope;
    const char* caption;
    Sum expected;
  } cases[] = {
      {"GLLEDGER", kFebruary, "Grand total", february},
      {"GLLEDDEP", kFirstQuarter, "Grand total", quarter},
      {"GLJNL3X", kFirstQuarter, "Grand total", quarter},
      {"GLJNL", kFirstQuarter, "Grand total", all},
      {"GLSUM", kFirstQuarter, "Grand total", all},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const Sum got = printed(run(c.key, c.scope), c.caption);
    // Half a cent: the printed figure has two decimals, so anything beyond this is a real
    // difference.
    EXPECT_NEAR(got.debit, c.expected.debit, 0.005);
    EXPECT_NEAR(got.credit, c.expected.credit, 0.005);
  }
  // The trial balance of February: brought forward, then the month's
  // debits and credits.
  const std::string trial = run("GLTRL1", kFebruary);
  const size_t at = trial.find("Grand total");
  ASSERT_NE(at, std::string::npos);
  // The search starts at the total line, so the same amount printed higher up cannot satisfy it.
  EXPECT_NE(trial.find(Amounts(february.debit), at), std::string::npos);
}

// With two levels the level-1 revenue account heads the level-2 accounts
// under it with a zero, they print with their own values, and the net is
// the revenues less the expenses; the level-3 account is left out.
TEST_F(LedgerCatalogue, IncomeStatementAtLevelTwo) {
  const std::string text = run("GLINCOME", kMarchAsOf);
  auto line = [&](const std::string& account) {
    const size_t at = text.find("\n  " + account);
    return at == std::string::npos ? std::string("<none>") : text.substr(at + 1, text.find('\r', at) - at - 1);
  };
  // The blank before the zero matters: without it any amount ending in 0.00, such as 30,000.00,
  // would match.
  EXPECT_NE(line("4000").find(" 0.00"), std::string::npos) << line("4000");
  EXPECT_NE(line("4100").find("25,000.00"), std::string::npos) << line("4100");
  EXPECT_NE(line("4200").find("5,000.00"), std::string::npos) << line("4200");
  // Nothing is posted to 5100 itself; the 12,000 comes up from 5110, the level-3 account below it.
  EXPECT_NE(line("5100").find("12,000.00"), std::string::npos) << line("5100");
  EXPECT_EQ(line("5110"), "<none>");
  EXPECT_EQ(line("5290"), "<none>");
  // The totals are printed without a thousands separator, unlike the account lines. The expenses
  // are 12,000 + 8,000 = 20,000: the 500 on 5290 is not in them, as that account is at level 3 and
  // its parent is not in the chart.
  EXPECT_NE(text.find("Total revenues                                           30000.00"), std::string::npos);
  EXPECT_NE(text.find("Total expenses                                           20000.00"), std::string::npos);
  EXPECT_NE(text.find("Net profit (loss)                                             10000.00"), std::string::npos);
  // The run left no figure behind for the next one.
  EXPECT_EQ(run("GLINCOME", kMarchAsOf), text);
}

// The checks: a voucher of 100.00 against 99.99 is out of balance, one of
// 100.00 on each side is not; lines on a summary account, on an account
// missing from the chart, or with a department the account or the code
// table does not know are invalid.
class LedgerChecks : public CatalogueFixture {
 public:
  // A chart with one account for each rule: 1100 is a summary account, 1120 takes no department,
  // and 4100 and 5100 take one under different USEDEP codes. D1 is the only department and JV the
  // only book, so any other code is unknown.
  void SetUp() override {
    CatalogueFixture::SetUp();
    setUpBooks();
    append(UseGLACC(db), {{"ACCNUM", "1100"}, {"ACCTYP", "1"}, {"LEVEL", "1"}});
    append(UseGLACC(db), {{"ACCNUM", "1120"}, {"ACCTYP", "0"}, {"LEVEL", "2"}});
    append(UseGLACC(db), {{"ACCNUM", "4100"}, {"ACCTYP", "0"}, {"USEDEP", "Y"}, {"LEVEL", "1"}});
    append(UseGLACC(db), {{"ACCNUM", "5100"}, {"ACCTYP", "0"}, {"USEDEP", "M"}, {"LEVEL", "1"}});
    append(UseISTAB(db), {{"TABTYP", "50"}, {"TYPCOD", "D1"}});
    append(UseISRUN(db), {{"DOCTYP", "GL"}, {"DOCCOD", "JV"}});
    // Opens both journal tables now, since the methods below use their handles in db directly.
    ASSERT_NE(UseGLJNL(db), nullptr);
    ASSERT_NE(UseGLJNLIT(db), nullptr);
  }
  // Appends one line to the journal. The date can differ from the voucher's, which V11 makes use
  // of.
  void line(const std::string& voucher, const char* account, const char* dept, char side, double amount,
            const char* date = "20260402") {
    append(db.GLJNLIT_data, {{"VOUCHER", voucher}, {"VOUDAT", date}, {"ACCNUM", account}, {"DEPCOD", dept},
                             {"SIDE", std::string(1, side)}, {"AMOUNT", Num(amount)}});
  }
  // GlVoucherUnbalanced receives no voucher number, so the header has to be made the current
  // record first. The key is padded to 12 characters, "V01" and nine blanks, to match the whole
  // number.
  bool unbalanced(const std::string& voucher, bool audit) {
    SelectGLJNL1(db);
    EXPECT_EQ(d4seek(db.GLJNL_data, PadText(voucher, 12).c_str()), 0) << voucher;
    return GlVoucherUnbalanced(db, audit);
  }
};

// Besides unequal sides, a voucher is listed for an unknown book (V04), for being unposted outside
// audit mode (V05 against V06), for a status that is neither P nor U (V07), and for DOCSTAT C with
// amounts left on its lines (V08 against V09). One without lines (V03) is not listed, nor is a
// difference of 0.004 (V10).
TEST_F(LedgerChecks, VouchersOutOfBalance) {
  struct Case {
    const char* voucher;
    const char* book;
    const char* status;
    const char* docstat;
    std::vector<std::pair<char, double>> lines;
    bool audit;
    bool listed;
  } cases[] = {
      {"V01", "JV", "P", "N", {{'0', 100}, {'1', 99.99}}, false, true},
      {"V02", "JV", "P", "N", {{'0', 100}, {'1', 100}}, false, false},
      {"V03", "JV", "P", "N", {}, false, false},
      {"V04", "XX", "P", "N", {{'0', 100}, {'1', 100}}, false, true},
      {"V05", "JV", "U", "N", {{'0', 100}, {'1', 100}}, false, true},
      {"V06", "JV", "U", "N", {{'0', 100}, {'1', 100}}, true, false},
      {"V07", "JV", "X", "N", {{'0', 100}, {'1', 100}}, true, true},
      {"V08", "JV", "P", "C", {{'0', 100}, {'1', 100}}, false, true},
      {"V09", "JV", "P", "C", {{'0', 0}, {'1', 0}}, false, false},
      {"V10", "JV", "P", "N", {{'0', 100.004}, {'1', 100}}, false, false},
  };
  // All vouchers are in the tables before the first one is judged, so each check has to pick out
  // its own lines from among the others.
  for (const Case& c : cases) {
    append(db.GLJNL_data, {{"JNLTYP", c.book}, {"VOUDAT", "20260402"}, {"VOUCHER", c.voucher},
                           {"TRNSTAT", c.status}, {"DOCSTAT", c.docstat}});
    for (const auto& [side, amount] : c.lines) line(c.voucher, "1120", "", side, amount);
  }
  // A line dated otherwise than its voucher.
  append(db.GLJNL_data, {{"JNLTYP", "JV"}, {"VOUDAT", "20260402"}, {"VOUCHER", "V11"}, {"TRNSTAT", "P"},
                         {"DOCSTAT", "N"}});
  // The sides are equal, 100 against 100, so only the date of the second line can get this voucher
  // listed.
  line("V11", "1120", "", '0', 100);
  line("V11", "1120", "", '1', 100, "20260403");
  for (const Case& c : cases) EXPECT_EQ(unbalanced(c.voucher, c.audit), c.listed) << c.voucher;
  EXPECT_TRUE(unbalanced("V11", false));
  int lines = 0;
  // Works on the voucher the previous call made current, so it must follow the check of V11. The
  // result is -1.0 for this voucher although its two sides are equal.
  EXPECT_DOUBLE_EQ(GlVoucherLineSum(db, &lines), -1.0);
}

// The department is optional where USEDEP is Y: 4100 passes with D1 and with none, and fails only
// with the unknown D9.
TEST_F(LedgerChecks, InvalidLines) {
  struct Case {
    const char* account;
    const char* dept;
    bool invalid;
  } cases[] = {
      {"1120", "", false}, {"1100", "", true},  {"9999", "", true},  {"1120", "D1", true},
      {"4100", "D1", false}, {"4100", "D9", true}, {"4100", "", false}, {"5100", "D1", false},
  };
  for (const Case& c : cases) {
    // GlLineInvalid is given only db and judges the line just appended, so each check must
    // directly follow its own append.
    line("V01", c.account, c.dept, '0', 10);
    EXPECT_EQ(GlLineInvalid(db), c.invalid) << c.account << "/" << c.dept;
  }
}

// A level-3 account under another parent than the level-2 summary account
// before it is marked; a level-1 account never is.
TEST_F(LedgerCatalogue, ParentMarkOfTheChart) {
  CloseAllTables(&db);
  ASSERT_EQ(OpenCompanyData(&db), 0);
  ASSERT_NE(UseISFLD(db), nullptr);
  // The template functions are called here one by one, without printing a report, so the parents
  // remembered between accounts can be looked at and changed.
  TestScope s(db, LedgerFamilyTable());
  // Called before any account is tested, as at the start of a report.
  EXPECT_EQ(T(s, LedgerFamilyTable(), "start_rep"), "");
  std::string marked;
  DATA4* acc = SelectGLACC1(db);
  // The accounts have to be visited in chart order, because each one is compared with the summary
  // accounts that came before it.
  for (int rc = d4top(acc); rc == 0 && !d4eof(acc); rc = d4skip(acc, 1))
    if (T(s, LedgerFamilyTable(), "test_parent") == "*") marked += std::string(f4str(d4field(acc, "ACCNUM"))).substr(0, 4) + " ";
  EXPECT_EQ(marked, "5290 ");
  // A level-2 account whose parent is not the level-1 summary account
  // before it; the chart order puts 1200 after 2000 here.
  s.run.parents[0][0] = '2';
  SelectGLACC1(db);
  ASSERT_EQ(d4seek(acc, "1200"), 0);
  EXPECT_EQ(T(s, LedgerFamilyTable(), "test_parent"), "*");
  ASSERT_EQ(d4seek(acc, "1000"), 0);
  EXPECT_EQ(T(s, LedgerFamilyTable(), "test_parent"), "");
}

// Every ledger row of the report table runs its template in both languages
// without a complaint; the financial statement runs its generator and no
// template.
TEST_F(LedgerCatalogue, EveryLedgerRowRunsInBothLanguages) {
  int rows = 0;
  // The table ends with a row whose level is negative.
  for (const ReportRow* row = ReportTableRows(); row->level >= 0; ++row) {
    if (row->type < 6500 || row->type > 6549) continue;
    EXPECT_EQ(ReportFamilyOf(row->type), ReportFamily::kLedger);
    // A row without a template must have a start function to do its work; it is not counted in
    // rows.
    if (row->templateName == nullptr) {
      ASSERT_NE(ReportStartFunction(*row), nullptr);
      continue;
    }
    ++rows;
    for (const char* language : {"THAI", "ENG"}) {
      SCOPED_TRACE(std::string(row->templateName) + " " + language);
      const std::string text = run(row->templateName, kFirstQuarter, language);
      EXPECT_NE(text.find("Co"), std::string::npos);
    }
  }
  // Guards the loop itself: if rows left the type range, the checks above would pass without
  // having run.
  EXPECT_EQ(rows, 26);
  const ReportRow* statement = FindReportEntryByName("gl_statement");
  // The row of type 6514 is used if the table has one; the search by name serves only when it does
  // not.
  for (const ReportRow* row = ReportTableRows(); row->level >= 0; ++row)
    if (row->type == 6514) statement = row;
  ASSERT_NE(statement, nullptr);
  // The start function is called directly with this db, so the company has to be open, unlike for
  // run().
  CloseAllTables(&db);
  ASSERT_EQ(OpenCompanyData(&db), 0);
  ASSERT_NE(UseISFLD(db), nullptr);
  TestScope s(db, LedgerFamilyTable());
  EXPECT_EQ(ReportStartFunction(*statement)(s), 1);
}

// The ledger's selection: one department's sections, every account when
// print all is on, and an account range typed the wrong way round printing
// what the range in order prints.
TEST_F(LedgerCatalogue, LedgerSelectsByDepartmentPrintAllAndRange) {
  const std::string february = kFebruary;
  struct Case {
    std::string scope;
    // Each text is looked for right after a line break, and its blank ends the account number, so
    // "1120 " matches only a line that starts with that account.
    std::vector<const char*> present, absent;
  } cases[] = {
      {february + "DEP1=D1\n", {"4100            D1"}, {"1120 ", "4200 "}},
      {february + "PRNZERO=Y\n", {"2100 ", "5290 ", "4100            D2"}, {}},
      {february, {"1120 ", "4100            D1"}, {"2100 ", "5290 ", "4100            D2"}},
      {february + "ACCNUM1=4200\nACCNUM2=1200\n", {"1200 ", "3100 ", "4100 ", "4200 "}, {"1110 ", "1120 ", "5110 "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scope);
    const std::string text = run("GLLEDGER", c.scope);
    for (const char* p : c.present) EXPECT_NE(text.find(std::string("\n") + p), std::string::npos) << p;
    for (const char* a : c.absent) EXPECT_EQ(text.find(std::string("\n") + a), std::string::npos) << a;
  }
  // Compares the whole text, so the order in which the range was typed may not show anywhere in
  // the report.
  EXPECT_EQ(run("GLLEDGER", february + "ACCNUM1=4200\nACCNUM2=1200\n"),
            run("GLLEDGER", february + "ACCNUM1=1200\nACCNUM2=4200\n"));
}

}  // namespace
}  // namespace qvtest
