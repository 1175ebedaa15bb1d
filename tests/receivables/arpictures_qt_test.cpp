// The Thai tax invoice and receipt as the preview prints them to PDF: ink
// on the page and the Thai font in the file. With QV_DOC_PICTURES set to a
// folder the rendered pages are kept there (the pictures of docs/).
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ar_fixture.h"
#include "data/filter.h"
#include "receivables/arprint.h"
#include "report/mastercallbacks.h"
#include "report/rwtglobals.h"
#include "report/rwtpreview_qt.h"
#include "report/sharedcallbacks.h"
#include "support/cp874.h"
#include "support/files.h"
#include "support/qt_app.h"
#include "qvtable_arbil.h"
#include "qvtable_arrcpit.h"
#include "qvtable_arship.h"
#include "qvtable_stcrd.h"

namespace qvtest {
namespace {

// Runs Thai sales forms over one customer's documents and checks the result twice, as text and as
// a printed page. The setup stores a company, a customer, an invoice with its lines and the
// receipt that pays it. Each test then prints a form to a text file, looks for expected words and
// amounts in CP874, and passes the same text on to be shown in a preview, printed to PDF and
// turned into a picture whose dark pixels are counted. The report paths and callbacks are shared
// by the whole process, so they are set before a report runs and put back afterwards.
class SalesDocumentPictureTest : public ArFixture {
 public:
  void SetUp() override {
    app();
    ArFixture::SetUp();
    setUpAr({{"THINAM", Cp874("บริษัท สยามวิดเจ็ท จำกัด")}, {"ADDR01", Cp874("99 ถนนพระรามที่ 4 แขวงสีลม")},
             {"ADDR02", Cp874("เขตบางรัก กรุงเทพมหานคร 10500")}, {"TELNUM", "02-123-4567"},
             {"TAXID", "0105556000011"}, {"ORGNUM", "0"}});
    // The tables the sales document form keeps open, as its forms read them.
    for (DATA4* d : {UseSTCRD(db), UseARRCPIT(db), UseARSHIP(db)}) ASSERT_NE(d, nullptr);
    SetReportPathVariables(data(), program + "/SECURE");
    // Kept before the families are installed, since the installation changes the global pointer
    // that TearDown has to restore.
    global_ = GlobalReportCallbacks;
    InstallReportCallbackFamilies({kSharedReportCallbacks, kMasterReportCallbacks});
    out_ = data() + "/OUT.TXT";
    append(db.ARMAS_data, {{"CUSCOD", "C001"}, {"PRENAM", Cp874("บริษัท")}, {"CUSNAM", Cp874("เชียงใหม่เทรดดิ้ง จำกัด")},
                           {"ADDR01", Cp874("12 ถนนนิมมานเหมินท์ ตำบลสุเทพ")}, {"ADDR03", Cp874("อำเภอเมือง เชียงใหม่")},
                           {"ZIPCOD", "50200"}, {"TAXID", "0505559000123"}, {"ORGNUM", "2"}});
    // The amounts agree with each other and with the lines below: 12,550 less a discount of 50 is
    // 12,500, VAT at 7 % adds 875, and the net is 13,375. Change one and the others must follow,
    // as must the receipt and the 13,375.00 the test looks for.
    append(db.ARTRN_data, {{"RECTYP", "3"}, {"DOCNUM", "IV6903017"}, {"DOCDAT", "20260305"}, {"DUEDAT", "20260404"},
                           {"PAYTRM", "30"}, {"CUSCOD", "C001"}, {"YOUREF", "PO 4410"}, {"FLGVAT", "2"},
                           {"VATRAT", "7"}, {"AMOUNT", "12550"}, {"DISCAMT", "50"}, {"AFTDISC", "12500"},
                           {"TOTAL", "12500"}, {"VATAMT", "875"}, {"NETAMT", "13375"}, {"ORGNUM", "2"},
                           {"DOCSTAT", "N"}});
    const char* names[] = {"เครื่องชั่งดิจิทัล รุ่น A", "ถาดสแตนเลส", "ค่าติดตั้งและฝึกอบรม"};
    // Sequence number, quantity, unit price and line value. 9,000 + 2,050 + 1,500 make the
    // invoice's AMOUNT of 12,550.
    const char* values[][4] = {{"001", "2", "4500", "9000"}, {"002", "10", "205", "2050"}, {"003", "1", "1500", "1500"}};
    for (int i = 0; i < 3; ++i)
      append(db.STCRD_data, {{"DOCNUM", "IV6903017"}, {"SEQNUM", values[i][0]}, {"STKCOD", "W-10" + std::to_string(i)},
                             {"STKDES", Cp874(names[i])}, {"TRNQTY", values[i][1]}, {"TQUCOD", "EA"},
                             {"UNITPR", values[i][2]}, {"TRNVAL", values[i][3]}, {"DOCDAT", "20260305"}});
    // The receipt settles the invoice in full: 3,250 in cash, 10,000 by cheque and 125 of tax make
    // 13,375.
    append(db.ARTRN_data, {{"RECTYP", "9"}, {"DOCNUM", "RE6903004"}, {"DOCDAT", "20260320"}, {"CUSCOD", "C001"},
                           {"IVCAMT", "13375"}, {"TAX", "125"}, {"CSHRCV", "3250"}, {"CHQRCV", "10000"},
                           {"NETAMT", "13375"}, {"DOCSTAT", "N"}});
    // Links the receipt to the invoice it pays; the test expects this invoice number on the
    // printed receipt.
    append(db.ARRCPIT_data, {{"RCPNUM", "RE6903004"}, {"DOCNUM", "IV6903017"}, {"RECTYP", "3"}, {"PAYAMT", "13375"}});
  }
  void TearDown() override {
    GlobalReportCallbacks = global_;
    SetReportPathVariables("", "");
    ArFixture::TearDown();
  }
  // The Thai form as an installation holds it, run over one document.
  std::string print(const char* form, const char* number) {
    const std::string path = program + "/THAI/" + form;
    // The form is converted on its way from the source tree, so that its Thai text has the same
    // encoding as the table data and the searched words.
    WriteFile(path, Cp874(ReadFile(std::string(QV_SOURCE_DIR) + "/resources/lang/THAI/" + form)));
    auto report = std::make_unique<CRwtReport>(&db, rights_, nullptr, kArPrintCallbacks);
    report->ForceOutputFile(out_, 0);
    std::vector<RwtPathVariable> vars = {{"DATA_PATH", data()}, {"SECURE_PATH", program + "/SECURE"}};
    // EXPECT rather than ASSERT, because a gtest ASSERT can't be used in a function that returns a
    // value. The run therefore goes on after a failed load.
    EXPECT_EQ(report->LoadTemplate(path.c_str(), vars), 0);
    std::string key(number);
    // Document numbers are keyed at 12 characters, so "IV6903017" gets three trailing spaces. The
    // same key as both ends of the range limits the report to one document.
    key.resize(12, ' ');
    report->SetRange(0, 0, 0, key.c_str(), key.c_str(), 0);
    EXPECT_EQ(report->Run(), 0);
    return ReadFile(out_);
  }
  // The text as the preview prints it to PDF, rendered; the first page.
  QImage render(const std::string& text, const char* keepAs) {
    CShowFrame frame([&] {
      auto doc = std::make_shared<CShowDoc>();
      doc->SetText(text);
      return doc;
    }());
    frame.show();
    const QString pdf = QString::fromStdString(data() + "/page.pdf");
    EXPECT_TRUE(frame.View(0, 0)->PrintToPdf(pdf));
    QProcess run;
    run.start("pdftoppm", {"-r", "110", "-png", "-f", "1", "-l", "1", pdf, QString::fromStdString(data() + "/page")});
    EXPECT_TRUE(run.waitForFinished(30000));
    QString png = QString::fromStdString(data() + "/page-1.png");
    // pdftoppm pads the page number to the width of the page count, so a document of ten or more
    // pages gives page-01.png.
    if (!QFile::exists(png)) png = QString::fromStdString(data() + "/page-01.png");
    QImage page(png);
    if (const char* folder = getenv("QV_DOC_PICTURES")) {
      const QString keep = QString::fromLocal8Bit(folder) + "/" + keepAs;
      // QFile::copy doesn't overwrite, so a picture kept by an earlier run has to go first.
      QFile::remove(keep);
      QFile::copy(png, keep);
    }
    QProcess fonts;
    fonts.start("pdffonts", {pdf});
    EXPECT_TRUE(fonts.waitForFinished(30000));
    EXPECT_TRUE(fonts.readAllStandardOutput().contains("Tlwg")) << "the Thai text was not set in the Thai font";
    // The picture is already loaded into page. Removing the file keeps a later render in the same
    // test from reading this one if its own conversion fails.
    QFile::remove(png);
    return page;
  }
  // Counts the pixels darker than mid-grey. An image that failed to load has no height and gives
  // 0, which fails the tests' limit of 1000.
  static long Ink(const QImage& page) {
    long ink = 0;
    for (int y = 0; y < page.height(); ++y)
      for (int x = 0; x < page.width(); ++x)
        if (qGray(page.pixel(x, y)) < 128) ++ink;
    return ink;
  }

  std::string out_;
  unsigned char rights_[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  const RwtCallback* global_ = nullptr;
};

TEST_F(SalesDocumentPictureTest, TaxInvoiceAndReceiptInThai) {
  if (QStandardPaths::findExecutable("pdftoppm").isEmpty()) GTEST_SKIP() << "pdftoppm is not installed";
  const std::string invoice = print("ARIVC.RL", "IV6903017");
  EXPECT_NE(invoice.find(Cp874("ใบกำกับภาษี")), std::string::npos);
  EXPECT_NE(invoice.find("13,375.00"), std::string::npos) << invoice;
  EXPECT_GT(Ink(render(invoice, "tax-invoice-thai.png")), 1000);
  const std::string receipt = print("ARRCP.RL", "RE6903004");
  EXPECT_NE(receipt.find(Cp874("ใบเสร็จรับเงิน")), std::string::npos);
  EXPECT_NE(receipt.find("IV6903017"), std::string::npos) << receipt;
  EXPECT_GT(Ink(render(receipt, "receipt-thai.png")), 1000);
}

// The billing slip: the customer's documents with their dates, due dates
// and amounts, the total and the collector's appointment.
TEST_F(SalesDocumentPictureTest, BillingSlipInThai) {
  if (QStandardPaths::findExecutable("pdftoppm").isEmpty()) GTEST_SKIP() << "pdftoppm is not installed";
  ASSERT_NE(UseARBIL(db), nullptr);
  append(db.ARTRN_data, {{"RECTYP", "3"}, {"DOCNUM", "IV6903021"}, {"DOCDAT", "20260310"}, {"DUEDAT", "20260409"},
                         {"CUSCOD", "C001"}, {"NETAMT", "5350"}, {"REMAMT", "5350"}, {"DOCSTAT", "N"},
                         {"BILREF", "BS6903002"}});
  append(db.ARTRN_data, {{"RECTYP", "5"}, {"DOCNUM", "SR6903003"}, {"DOCDAT", "20260318"}, {"DUEDAT", "20260318"},
                         {"CUSCOD", "C001"}, {"NETAMT", "535"}, {"REMAMT", "535"}, {"DOCSTAT", "N"},
                         {"BILREF", "BS6903002"}});
  // The slip's net is the invoice less the credit note, 5,350 - 535 = 4,815. Both documents carry
  // its number in BILREF.
  append(db.ARBIL_data, {{"BILNUM", "BS6903002"}, {"BILDAT", "20260325"}, {"CUSCOD", "C001"}, {"NETAMT", "4815"},
                         {"APPDAT", "20260410"}, {"DOCSTAT", "N"}});
  RelateArmasByCuscod(db, db.ARBIL_data);
  const std::string slip = print("ARBIL.RL", "BS6903002");
  EXPECT_NE(slip.find(Cp874("ใบวางบิล")), std::string::npos) << slip;
  for (const char* text : {"IV6903021", "SR6903003", "4,815.00", "5,350.00"})
    EXPECT_NE(slip.find(text), std::string::npos) << text << "\n" << slip;
  EXPECT_NE(slip.find(Cp874("เชียงใหม่เทรดดิ้ง")), std::string::npos) << slip;
  EXPECT_GT(Ink(render(slip, "billing-slip-thai.png")), 1000);
}

}  // namespace
}  // namespace qvtest
