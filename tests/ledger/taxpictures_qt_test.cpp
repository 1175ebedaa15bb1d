// The Thai sales register and withholding-tax certificate as the preview
// prints them to PDF: ink on the page and the Thai font in the file. With
// QV_TAX_PICTURES set to a folder the rendered pages are kept there (the
// pictures of docs/).
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "ledger/glstatement.h"
#include "ledger/taxreports.h"
#include "report/rwtdialogs.h"
#include "report/rwtglobals.h"
#include "report/rwtpreview_qt.h"
#include "report/sharedcallbacks.h"
#include "support/cp874.h"
#include "support/files.h"
#include "support/qt_app.h"
#include "tax_fixture.h"
#include "qvtable_glrep.h"
#include "qvtable_isfld.h"

namespace qvtest {
namespace {

// Prints Thai reports to text, sends that text through the preview to PDF, and checks both the
// words and the rendered page. Each test appends its records, sets the run parameters in the open
// ISFLD record and lets the report write to g_out, which is then read back and handed to render.
// The fixture replaces process-wide report settings in SetUp and puts them back in TearDown.
// Because g_out and the page files have fixed names, a result must be read before the next report
// is printed.
std::string g_out;
// The hook receives only the report, so the path travels through g_out, which must be set before
// the report is prepared.
void ToFile(CRwtReport* report) { report->ForceOutputFile(g_out, 0); }

class TaxPictureTest : public TaxFixture {
 public:
  void SetUp() override {
    // Qt needs its application object before the first widget is built, and render builds a
    // CShowFrame.
    app();
    TaxFixture::SetUp();
    // The Thai templates as an installation holds them.
    for (const char* t : {"ISVATS.RL", "ISTAX.RL2"})
      WriteFile(program + "/THAI/" + t, Cp874(ReadFile(std::string(QV_SOURCE_DIR) + "/resources/lang/THAI/" + t)));
    SetReportPathVariables(data(), program + "/SECURE");
    // The callback table is global and outlives the test, so the old pointer is kept for TearDown
    // to restore.
    global_ = GlobalReportCallbacks;
    GlobalReportCallbacks = kSharedReportCallbacks;
    g_out = data() + "/OUT.TXT";
  }
  // gtest runs this even after a fatal failure in the test body, so later tests do not inherit the
  // shared callbacks or paths into this test's folders.
  void TearDown() override {
    GlobalReportCallbacks = global_;
    SetReportPathVariables("", "");
    TaxFixture::TearDown();
  }

  // The text as the preview prints it to PDF, rendered; the first page.
  QImage render(const std::string& text, const char* keepAs) {
    // The document is filled before the frame receives it, so the view has its text from the
    // start. The checks in this method are EXPECTs because gtest's ASSERT macros need a function
    // that returns void.
    CShowFrame frame([&] {
      auto doc = std::make_shared<CShowDoc>();
      doc->SetText(text);
      return doc;
    }());
    frame.show();
    const QString pdf = QString::fromStdString(data() + "/page.pdf");
    EXPECT_TRUE(frame.View(0, 0)->PrintToPdf(pdf));
    QProcess run;
    // Only page one is drawn, at 110 dots per inch. The ink limits in the tests depend on this
    // resolution, since a finer one gives more dark pixels for the same text.
    run.start("pdftoppm", {"-r", "110", "-png", "-f", "1", "-l", "1", pdf, QString::fromStdString(data() + "/page")});
    EXPECT_TRUE(run.waitForFinished(30000));
    QString png = QString::fromStdString(data() + "/page-1.png");
    // pdftoppm pads the page number to the width of the page count: a document of 9 pages gives
    // page-1.png, one of 12 pages gives page-01.png.
    if (!QFile::exists(png)) png = QString::fromStdString(data() + "/page-01.png");
    // If the picture is missing, QImage is null with width and height 0, so Ink returns 0 and the
    // caller's lower limit fails.
    QImage page(png);
    if (const char* folder = getenv("QV_TAX_PICTURES")) {
      const QString keep = QString::fromLocal8Bit(folder) + "/" + keepAs;
      // QFile::copy refuses to overwrite, so a picture kept from an earlier run has to go first.
      QFile::remove(keep);
      QFile::copy(png, keep);
    }
    QProcess fonts;
    fonts.start("pdffonts", {pdf});
    EXPECT_TRUE(fonts.waitForFinished(30000));
    // Ink alone would also pass with a substitute font, so the font list of the PDF is searched
    // for the Thai family's name.
    EXPECT_TRUE(fonts.readAllStandardOutput().contains("Tlwg")) << "the Thai text was not set in the Thai font";
    return page;
  }
  // Counts pixels darker than middle grey. White paper has grey 255 and adds nothing, so a blank
  // page gives 0.
  static long Ink(const QImage& page) {
    long ink = 0;
    for (int y = 0; y < page.height(); ++y)
      for (int x = 0; x < page.width(); ++x)
        if (qGray(page.pixel(x, y)) < 128) ++ink;
    return ink;
  }

  const RwtCallback* global_ = nullptr;
  unsigned char rights_[8] = {1, 1, 1, 1, 1, 1, 1, 1};
};

// Covers two routes to paper: the register goes through PrintVatRegister with a scope, while the
// certificate's template is run directly on a CRwtReport.
TEST_F(TaxPictureTest, SalesRegisterAndCertificateInThai) {
  if (QStandardPaths::findExecutable("pdftoppm").isEmpty()) GTEST_SKIP() << "pdftoppm is not installed";
  const char* names[] = {"บริษัท สยามเทรดดิ้ง จำกัด", "ร้านข้าวเชียงใหม่", "ห้างหุ้นส่วนจำกัด รุ่งเรืองพาณิชย์"};
  const char* amounts[] = {"1000.00", "12345.67", "8500.00"};
  const char* vats[] = {"70.00", "864.20", "595.00"};
  // The day is 3 + i * 3, giving 20260303, 20260306 and 20260309. A fourth entry would make the
  // day 12 and the date nine characters long, so the pattern holds for three only.
  for (int i = 0; i < 3; ++i) {
    const std::string n = "IV690300" + std::to_string(i + 1);
    appendRecord(data() + "/ISVAT.DBF", {{"VATTYP", "S"},
                                         {"DOCNUM", n},
                                         {"REFNUM", n},
                                         {"VATSEQ", "03/0000" + std::to_string(i + 1)},
                                         {"VATDAT", "2026030" + std::to_string(3 + i * 3)},
                                         {"DOCDAT", "2026030" + std::to_string(3 + i * 3)},
                                         {"VATPRD", "20260301"},
                                         {"DESCRP", Cp874(names[i])},
                                         {"TAXID", "010555601234" + std::to_string(i)},
                                         {"AMT01", amounts[i]},
                                         {"VAT01", vats[i]}});
  }
  // The record takes the first day of the month as a full date, while the scope below takes just
  // the six characters of year and month.
  f4assign(d4field(db.ISFLD_data, "VATPRD"), "20260301");
  TaxRegisterRun run;
  run.db = &db;
  run.rights = rights_;
  run.templateName = "isvats.rf1, 1";
  run.prepare = &ToFile;
  VatRegisterScope scope;
  scope.side = 'S';
  scope.month = "202603";
  ASSERT_EQ(PrintVatRegister(run, scope), 0);
  // Read at once, because the certificate later in this test is written to the same file.
  const std::string registerText = ReadFile(g_out);
  // The table texts were stored in code page 874, so the searched words must be converted too. The
  // UTF-8 literal would not match.
  EXPECT_NE(registerText.find(Cp874("รายงานภาษีขาย")), std::string::npos);
  // The total of the three entries: 1,000.00 + 12,345.67 + 8,500.00.
  EXPECT_NE(registerText.find("21,845.67"), std::string::npos) << registerText;
  EXPECT_GT(Ink(render(registerText, "sales-register-thai.png")), 500);

  appendRecord(data() + "/ISTAX.DBF", {{"REFNUM", "PS6903001"},
                                       {"TAXNUM", "01/0007"},
                                       {"TAXDAT", "20260305"},
                                       {"PRENAM", Cp874("บริษัท")},
                                       {"NAME", Cp874("สยามโลจิสติกส์ จำกัด")},
                                       {"TAXID", "0105556012341"},
                                       {"ADDR", Cp874("99 ถนนสุขุมวิท\xA0" "กรุงเทพมหานคร 10110")},
                                       {"TAXDES", Cp874("ค่าขนส่ง")},
                                       {"AMOUNT", "10000.00"},
                                       {"TAXRAT", "1"},
                                       {"TAXAMT", "100.00"},
                                       {"TAXTYP", "S53"},
                                       {"TAXCOND", "1"}});
  // This path does not use TaxRegisterRun, so the withholding callbacks and the output file are
  // given to the report by hand.
  auto report = std::make_unique<CRwtReport>(&db, rights_, nullptr, WhtReportCallbacks());
  report->ForceOutputFile(g_out, 0);
  ASSERT_EQ(report->RunTemplate((program + "/THAI/ISTAX.RL2").c_str(), 0, 0), 0);
  const std::string certificate = ReadFile(g_out);
  EXPECT_NE(certificate.find(Cp874("หนังสือรับรองการหักภาษี ณ ที่จ่าย")), std::string::npos);
  EXPECT_NE(certificate.find("10,000.00"), std::string::npos);
  EXPECT_GT(Ink(render(certificate, "wht-certificate-thai.png")), 1000);
}

// The statement's output questions: a text file.
class StatementToFile : public RwtDialogs {
 public:
  // Answers the output question with choice 3, after which the file type and the path come from
  // the two methods below. No window opens and path must be set before the statement runs.
  bool AskOutput(int* choice) override {
    *choice = 3;
    return true;
  }
  bool AskFileType(int* sdf) override {
    *sdf = 0;
    return true;
  }
  bool AskSaveFile(std::string* p) override {
    *p = path;
    return true;
  }
  std::string path;
};

// The vouchers leave 1111 at 50,000 - 30,000 + 4,000 = 24,000, 1121 at 30,000 and 1131 at 12,500,
// which makes assets of 66,500. The other side is 4,000 + 50,000 + 12,500, the same sum.
TEST_F(TaxPictureTest, BalanceSheetInThai) {
  if (QStandardPaths::findExecutable("pdftoppm").isEmpty()) GTEST_SKIP() << "pdftoppm is not installed";
  struct Account {
    const char* number;
    char group;
    const char* name;
  };
  const Account chart[] = {{"1111", '1', "เงินสด"},          {"1121", '1', "เงินฝากธนาคาร"},
                           {"1131", '1', "ลูกหนี้การค้า"},    {"2111", '2', "เจ้าหนี้การค้า"},
                           {"3111", '3', "ทุนจดทะเบียน"},    {"4111", '4', "รายได้จากการขาย"}};
  for (const Account& a : chart)
    appendRecord(data() + "/GLACC.DBF", {{"ACCNUM", a.number}, {"ACCTYP", "0"}, {"LEVEL", "1"},
                                        {"GROUP", std::string(1, a.group)}, {"ACCNAM", Cp874(a.name)}});
  ASSERT_EQ(post(0, "JV6903001", "20260305", {L("1111", "", '0', 50000), L("3111", "", '1', 50000)}), 1);
  ASSERT_EQ(post(0, "JV6903002", "20260310", {L("1121", "", '0', 30000), L("1111", "", '1', 30000)}), 1);
  ASSERT_EQ(post(0, "JV6903003", "20260320", {L("1131", "", '0', 12500), L("4111", "", '1', 12500)}), 1);
  ASSERT_EQ(post(0, "JV6903004", "20260325", {L("1111", "", '0', 4000), L("2111", "", '1', 4000)}), 1);
  struct Line {
    const char* type;
    const char* spec;
    const char* description;
    const char* a;
    const char* b;
  };
  // The plus signs add an account to variable A or B, and a V line prints the variable it names.
  // Order matters: a total must follow the accounts that feed it.
  const Line lines[] = {{"T", "", "สินทรัพย์", "", ""},
                        {"A", "1111", "เงินสด", "+", ""},
                        {"A", "1121", "เงินฝากธนาคาร", "+", ""},
                        {"A", "1131", "ลูกหนี้การค้า", "+", ""},
                        {"-", "", "", "", ""},
                        {"V", "A", "รวมสินทรัพย์", "", ""},
                        {"=", "", "", "", ""},
                        {"T", "", "หนี้สินและส่วนของผู้ถือหุ้น", "", ""},
                        {"A", "2111", "เจ้าหนี้การค้า", "", "+"},
                        {"A", "3111", "ทุนจดทะเบียน", "", "+"},
                        {"A", "4111", "กำไรสุทธิงวดนี้", "", "+"},
                        {"-", "", "", "", ""},
                        {"V", "B", "รวมหนี้สินและส่วนของผู้ถือหุ้น", "", ""},
                        {"=", "", "", "", ""}};
  // LINCOD ties this heading to its lines in GLREPIT, so both must carry the same code.
  appendRecord(data() + "/GLREP.DBF", {{"REPCOD", "BS"}, {"LINCOD", "BS"}, {"REPNAM", Cp874("งบดุล")},
                                      {"TITLE1", Cp874("บริษัท สยามเทรดดิ้ง จำกัด")}, {"TITLE2", Cp874("งบดุล")},
                                      {"TITLE3", Cp874("ณ วันที่ 31 มีนาคม 2569")}, {"C1_FLD", "BAL"},
                                      {"C1_HD1", Cp874("บาท")}});
  int number = 10;
  for (const Line& l : lines) {
    char n[8];
    // Right-aligned in four columns, so text order equals number order: "  90" sorts before "
    // 100", where unpadded "90" would sort after "100".
    std::snprintf(n, sizeof n, "%4d", number);
    number += 10;
    appendRecord(data() + "/GLREPIT.DBF", {{"LINCOD", "BS"}, {"LINNUM", n}, {"LINTYP", l.type}, {"SRCDAT", l.spec},
                                          {"DESCRP", Cp874(l.description)}, {"ACTVARA", l.a}, {"ACTVARB", l.b}});
  }
  ISFLD_FLD* f = GetFldISFLD(db);
  f4assignDouble(f->asperiod, 3);
  f4assign(f->date1, "20260301");
  f4assign(f->date2, "20260331");
  f4assign(f->dep1, "*");
  f4assignDouble(f->num1, 36);
  f4assignDouble(f->page1, 1);
  f4assignDouble(f->page2, 9999);
  f4assignDouble(f->line, 0);
  StatementToFile output;
  output.path = g_out;
  // The dialogs are reached through a plain pointer to a local object, so it is withdrawn after
  // the run, before that object goes away.
  SetReportDialogs(&output);
  ASSERT_NE(SelectGLREP1(db), nullptr);
  // CGlStatement gets no report code. The seek puts GLREP on the BS record before the statement is
  // built.
  ASSERT_EQ(d4seek(db.GLREP_data, "BS"), 0);
  CGlStatement statement(&db, "\1\1\1\1", "\1\1\1\1");
  statement.Run();
  SetReportDialogs(nullptr);
  const std::string sheet = ReadFile(g_out);
  if (const char* keep = getenv("QV_SHEET_TEXT")) WriteFile(keep, sheet);
  EXPECT_NE(sheet.find(Cp874("รวมสินทรัพย์")), std::string::npos) << sheet;
  // Both sides of the sheet come to this figure, so the match can come from either total line.
  EXPECT_NE(sheet.find("66,500.00"), std::string::npos) << sheet;
  EXPECT_GT(Ink(render(sheet, "balance-sheet-thai.png")), 500);
}

}  // namespace
}  // namespace qvtest
