// The preview as a user meets it: a Thai report shown with its columns in
// line, searched, zoomed, split, printed as text and to a PDF.
#include "report/rwtpreview_qt.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTest>
#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPrinter>
#include <QPrintDialog>
#include <QRegularExpression>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QLabel>
#include <fstream>
#include <regex>

#include "data/company_fixture.h"
#include "forms/runlog.h"
#include "forms/smalldlg_qt.h"
#include "report/formhooks_qt.h"
#include "report/rwtprinter.h"
#include "report/rwtprnsetup.h"
#include "report/rwtreport.h"
#include "shell/appcommands.h"
#include "shell/mainframe_qt.h"
#include "shell/msgbox_qt.h"
#include "shell/uitext_qt.h"
#include "support/qt_app.h"
#include "support/tempdir.h"

namespace {

std::shared_ptr<CShowDoc> Doc(const std::string& text) {
  auto doc = std::make_shared<CShowDoc>();
  doc->SetText(text);
  return doc;
}

// The leftmost dark pixel of a row band right of x0, -1 when none.
int InkFrom(const QImage& img, int y0, int y1, int x0) {
  for (int x = x0; x < img.width(); ++x)
    for (int y = y0; y < y1 && y < img.height(); ++y)
      if (qGray(img.pixel(x, y)) < 200) return x;
  return -1;
}

class PreviewWindow : public qvtest::CompanyFixture {
 protected:
  void SetUp() override {
    qvtest::app();
    qvtest::CompanyFixture::SetUp();
    SetPreviewFontWidth(10);
  }
  void TearDown() override {
    SetSelectLineHook(nullptr);
    ResetPrinterSelection();
    SetReportWorkFolder("");
    qvtest::CompanyFixture::TearDown();
  }
};

TEST_F(PreviewWindow, ColumnsAfterAThaiWordLineUpWithTheFileBytes) {
  // Both "|" stand at byte column 5 of their lines.
  CShowFrame frame(Doc("\xA1\xD4\xE8\xA7 |\r\nabcde|\r\n"));
  frame.resize(400, 200);
  frame.show();
  CShowView* v = frame.View(0, 0);
  QImage img = v->viewport()->grab().toImage();
  if (const char* keep = getenv("QV_PREVIEW_GRAB")) img.save(keep);
  int h = v->LineHeight(), w = v->CharWidth();
  int from = 2 * w + 5 * w;  // where column 5 begins
  int thai = InkFrom(img, 0, h, from);
  int latin = InkFrom(img, h, 2 * h, from);
  ASSERT_GT(thai, 0);
  EXPECT_NEAR(thai, latin, 1);
  EXPECT_LT(thai, 2 * w + 6 * w);
}

// An English report in the preview: its heading is drawn and its grand
// total found by the search. QV_PREVIEW_PICTURE_ENGLISH=FILE saves the
// window for the documentation.
TEST_F(PreviewWindow, AnEnglishTrialBalanceShowsAndItsTotalIsFound) {
  std::ifstream in(std::string(QV_SOURCE_DIR) + "/tests/reports/expected/gltrl1.eng.txt", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(text.empty());
  CShowFrame frame(Doc(text));
  frame.setWindowTitle("GLTRL1 - Trial Balance");
  frame.resize(1560, 500);
  frame.show();
  CShowView* v = frame.View(0, 0);
  const QImage img = v->viewport()->grab().toImage();
  EXPECT_GT(InkFrom(img, 0, v->LineHeight(), 0), 0) << "the company line is drawn";
  v->SetSearch("Grand total", -1);
  ASSERT_TRUE(v->SearchText(-1));
  EXPECT_EQ(v->FoundLine(), 19);
  EXPECT_EQ(v->TopLine(), 19);
  if (const char* keep = getenv("QV_PREVIEW_PICTURE_ENGLISH")) {
    v->SetTopLine(0);
    QCoreApplication::processEvents();
    frame.grab().save(keep);
  }
}

TEST_F(PreviewWindow, SearchDownAndUpFindsLineZeroAndAMissKeepsThePlace) {
  CShowFrame frame(Doc("total 1\nb\nc total\nd\ne\n"));
  frame.resize(400, 300);
  frame.show();
  CShowView* v = frame.View(0, 0);
  v->setFocus();
  v->SetSearch("total", -1);
  QTest::keyClick(v, Qt::Key_N);
  EXPECT_EQ(v->TopLine(), 2);
  EXPECT_EQ(frame.RowText(), "Row:      3");
  QTest::keyClick(v, Qt::Key_N);  // nothing further down
  EXPECT_EQ(v->TopLine(), 2);
  ASSERT_EQ(messages.boxes.size(), 1u);
  EXPECT_EQ(messages.boxes[0].text, "\xA4\xE9\xB9\xCB\xD2 'total' \xE4\xC1\xE8\xBE\xBA");
  QTest::keyClick(v, Qt::Key_N, Qt::ShiftModifier);  // up: line 0 counts
  EXPECT_EQ(v->TopLine(), 0);
  EXPECT_EQ(v->FoundLine(), 0);
  QTest::keyClick(v, Qt::Key_F3, Qt::ShiftModifier);
  EXPECT_EQ(v->TopLine(), 0);
  EXPECT_EQ(messages.boxes.size(), 2u);
}

TEST_F(PreviewWindow, ZoomStopsAtTwentyAndSix) {
  CShowFrame frame(Doc("x\n"));
  frame.show();
  CShowView* v = frame.View(0, 0);
  for (int i = 0; i < 8; ++i) QTest::keyClick(v, Qt::Key_Plus, Qt::KeypadModifier);
  EXPECT_EQ(PreviewFontWidth(), 20);
  EXPECT_FALSE(frame.Action(kCmdZoomIn)->isEnabled());
  EXPECT_EQ(v->CharWidth(), 20);
  for (int i = 0; i < 12; ++i) QTest::keyClick(v, Qt::Key_Minus, Qt::KeypadModifier);
  EXPECT_EQ(PreviewFontWidth(), 6);
  EXPECT_FALSE(frame.Action(kCmdZoomOut)->isEnabled());
  EXPECT_TRUE(frame.Action(kCmdZoomIn)->isEnabled());
  SetPreviewFontWidth(10);
}

TEST_F(PreviewWindow, SplitPanesScrollTogether) {
  std::string text;
  for (int i = 0; i < 200; ++i) text += std::string(150, static_cast<char>('a' + i % 26)) + "\n";
  CShowFrame frame(Doc(text));
  frame.resize(600, 400);
  frame.show();
  QTest::keyClick(&frame, Qt::Key_L);
  ASSERT_TRUE(frame.IsSplit());
  CShowView* topLeft = frame.View(0, 0);
  topLeft->setFocus();
  QTest::keyClick(topLeft, Qt::Key_Down);
  QTest::keyClick(topLeft, Qt::Key_Down);
  EXPECT_EQ(frame.View(0, 1)->TopLine(), 2);   // the same row follows the line
  EXPECT_EQ(frame.View(1, 0)->TopLine(), 0);   // the other row keeps its own
  QTest::keyClick(topLeft, Qt::Key_Right, Qt::ControlModifier);
  EXPECT_EQ(frame.View(1, 0)->LeftColumn(), 20);  // the same column follows the column
  EXPECT_EQ(frame.View(0, 1)->LeftColumn(), 0);
  QTest::keyClick(topLeft, Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(frame.View(0, 1)->TopLine(), 199);
}

TEST_F(PreviewWindow, TextModeLinesThreeToFiveSendExactlyThreeLines) {
  // The file in the report work folder: its name fits the printer's field.
  const std::string out = program + "/DRAFT.PRN";
  unsetenv("TMP");
  SetReportWorkFolder(program.c_str());
  appendRecord(program + "/SECURE/SCPRN.DBF", {{"PRNNUM", "1"}, {"PRNNAM", "file:DRAFT.PRN"}, {"PRNLEV", "0"}});
  SelectReportPrinter("1", true);
  SetSelectLineHook([](bool textMode, int* first, int* last) {
    EXPECT_TRUE(textMode);
    *first = 3;
    *last = 5;
    return true;
  });
  CShowFrame frame(Doc("l1\nl2\n$Bl3\nl4$B\nl5\nl6\n"));
  frame.show();
  QTest::keyClick(frame.View(0, 0), Qt::Key_T, Qt::ControlModifier);
  std::ifstream in(out, std::ios::binary);
  std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(got, "\x1b" "El3\nl4\x1b" "F\nl5\n");
  EXPECT_FALSE(SpoolerConnectionOpen());
}

// With the program's start-up hooks the text print asks "Select Line to
// Print" in its text mode, offering the top line: Cancel sends nothing, the
// lines given are sent.
TEST_F(PreviewWindow, TextModeAsksWhichLinesAndCancelPrintsNothing) {
  InstallFormReportHooks(nullptr);
  // The file in the report work folder: its name fits the printer's field.
  const std::string out = program + "/DRAFT.PRN";
  unsetenv("TMP");
  SetReportWorkFolder(program.c_str());
  appendRecord(program + "/SECURE/SCPRN.DBF", {{"PRNNUM", "1"}, {"PRNNAM", "file:DRAFT.PRN"}, {"PRNLEV", "0"}});
  SelectReportPrinter("1", true);
  struct Case {
    const char* from;  // null: Cancel
    const char* to;
    const char* printed;  // null: no file
  };
  const Case cases[] = {{nullptr, nullptr, nullptr}, {"2", "3", "l2\nl3\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from != nullptr ? c.from : "Cancel");
    std::remove(out.c_str());
    CShowFrame frame(Doc("l1\nl2\nl3\nl4\n"));
    frame.show();
    bool asked = false;
    QString caption, offered;
    QTimer::singleShot(0, [&] {
      auto* dlg = qobject_cast<CSelectLineDlg*>(QApplication::activeModalWidget());
      if (dlg == nullptr) return;
      asked = true;
      caption = dlg->windowTitle();
      offered = dlg->ControlAs<QLineEdit>(28559)->text() + "-" + dlg->ControlAs<QLineEdit>(28560)->text();
      if (c.from == nullptr) {
        QTest::mouseClick(dlg->ControlAs<QPushButton>(2), Qt::LeftButton);
        return;
      }
      dlg->ControlAs<QLineEdit>(28559)->setText(c.from);
      dlg->ControlAs<QLineEdit>(28560)->setText(c.to);
      QTest::mouseClick(dlg->ControlAs<QPushButton>(1), Qt::LeftButton);
    });
    QTest::keyClick(frame.View(0, 0), Qt::Key_T, Qt::ControlModifier);
    EXPECT_TRUE(asked);
    EXPECT_TRUE(caption.startsWith("Print Text Mode : ")) << caption.toStdString();
    EXPECT_EQ(offered, "0-99999");
    std::ifstream in(out, std::ios::binary);
    EXPECT_EQ(in.good(), c.printed != nullptr);
    if (c.printed != nullptr) {
      std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      EXPECT_EQ(got, c.printed);
    }
  }
  SetReportOwnerHooks({});
  SetAskPrintOrTestHook(nullptr);
  SetRunLogHooks({});
}

// Printing sends the report's orientation to the printer default first
// (the main window's 45544 or 45545), and the PDF's page starts in it.
TEST_F(PreviewWindow, PrintingSetsThePrinterDefaultAndThePdfPageFollowsIt) {
  qvtest::TempDir dir;
  for (int landscape : {1, 0}) {
    SCOPED_TRACE(landscape);
    SetDefaultPrinterOrientation(landscape ? PrinterOrientation::kPortrait : PrinterOrientation::kLandscape);
    auto doc = Doc("a line\n");
    doc->m_bLandscape = landscape;
    CShowFrame frame(doc);
    const std::string pdf = dir.path() + "/page.pdf";
    ASSERT_TRUE(frame.View(0, 0)->PrintToPdf(QString::fromStdString(pdf)));
    EXPECT_EQ(DefaultPrinterOrientation(), landscape ? PrinterOrientation::kLandscape : PrinterOrientation::kPortrait);
    std::ifstream in(pdf, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::smatch box;
    ASSERT_TRUE(std::regex_search(bytes, box, std::regex(R"(/MediaBox \[0 0 ([0-9.]+) ([0-9.]+)\])")));
    EXPECT_EQ(std::stod(box[1]) > std::stod(box[2]), landscape == 1) << box[0];
  }
  SetDefaultPrinterOrientation(PrinterOrientation::kPortrait);
}

TEST_F(PreviewWindow, ThaiReportPrintedToPdfShowsItsText) {
  if (QStandardPaths::findExecutable("pdftoppm").isEmpty()) {
    if (qgetenv("CI") == "true") FAIL() << "pdftoppm is missing (scripts/setup.sh installs poppler-utils)";
    GTEST_SKIP() << "pdftoppm is not installed";
  }
  qvtest::TempDir dir;
  std::string text = "\xC3\xD2\xC2\xA7\xD2\xB9\xC2\xCD\xB4\xA2\xD2\xC2 \xA1\xD4\xE8\xA7\xE4\xC1\xE9 Sales report\r\n"
                     "\x80\x85\x85\x85\x89\x85\x85\x85\x81\r\n\x84\xB9\xE9\xD3\x84 12\x84\r\n"
                     "\x82\x85\x85\x85\x88\x85\x85\x85\x83\r\n\f\r\n"
                     "page two\r\n";
  CShowFrame frame(Doc(text));
  frame.show();
  CShowView* v = frame.View(0, 0);
  v->SetSearch("Sales", -1);
  EXPECT_TRUE(v->SearchText(1) || v->FoundLine() == 0);
  QString pdf = QString::fromStdString(dir.path() + "/report.pdf");
  ASSERT_TRUE(v->PrintToPdf(pdf));
  QProcess render;
  render.start("pdftoppm", {"-r", qEnvironmentVariableIsSet("QV_PREVIEW_PICTURE") ? "150" : "60", "-png", pdf, QString::fromStdString(dir.path() + "/page")});
  ASSERT_TRUE(render.waitForFinished(30000));
  ASSERT_EQ(render.exitCode(), 0);
  QImage page1(QString::fromStdString(dir.path() + "/page-1.png"));
  QImage page2(QString::fromStdString(dir.path() + "/page-2.png"));
  ASSERT_FALSE(page1.isNull());
  ASSERT_FALSE(page2.isNull());  // the page break made a second page
  // Ink on the first lines of page one, none below them.
  int inkTop = 0, inkBottom = 0;
  for (int y = 0; y < page1.height(); ++y)
    for (int x = 0; x < page1.width(); ++x)
      if (qGray(page1.pixel(x, y)) < 128) (y < page1.height() / 3 ? inkTop : inkBottom)++;
  EXPECT_GT(inkTop, 200);
  EXPECT_EQ(inkBottom, 0);
  // The Thai font is in the file.
  QProcess fonts;
  fonts.start("pdffonts", {pdf});
  ASSERT_TRUE(fonts.waitForFinished(30000));
  EXPECT_TRUE(fonts.readAllStandardOutput().contains("Tlwg")) << "the Thai text was not set in the Thai font";
  if (const char* keep = getenv("QV_PREVIEW_PICTURE")) {
    QFile::copy(QString::fromStdString(dir.path() + "/page-1.png"), keep);
    QFile::copy(pdf, QString::fromLocal8Bit(keep) + ".pdf");
  }
}

// The pages of a PDF file: its page objects.
int PdfPages(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return -1;
  const QString bytes = QString::fromLatin1(file.readAll());
  return static_cast<int>(bytes.count(QRegularExpression(QStringLiteral("/Type\\s*/Page(?![a-zA-Z])"))));
}

TEST_F(PreviewWindow, APdfEndsWithItsLastTextAndIsNamedAfterTheReport) {
  qvtest::TempDir dir;
  struct Case {
    const char* text;
    int pages;
  } cases[] = {
      {"line one\r\nline two\r\n\f\r\n", 1},                 // a report ends with a page break
      {"line one\r\n\f\r\n\r\n   \r\n\f\r\n\r\n", 1},    // and blank lines after it
      {"page one\r\n\f\r\npage two\r\n\f\r\n", 2},
      {"page one\r\n\f\r\n\r\n\f\r\npage three\r\n", 3},  // a blank page inside stays
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CShowFrame frame(Doc(c.text));
    const QString pdf = QString::fromStdString(dir.path() + "/report.pdf");
    ASSERT_TRUE(frame.View(0, 0)->PrintToPdf(pdf));
    EXPECT_EQ(PdfPages(pdf), c.pages);
  }

  // The print dialog offers the report's name in the documents folder; the
  // printer stays the default one.
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  QPrinter printer;
  PreparePreviewPrinter(printer, "GLBOOK");
  EXPECT_EQ(printer.docName(), "GLBOOK");
  const QString before = printer.outputFileName();
  QPrintDialog dialog(&printer);
  OfferPdfPath(dialog, "GLBOOK");
  QString offered;
  QTimer::singleShot(50, &dialog, [&] {
    if (auto* file = dialog.findChild<QLineEdit*>(QStringLiteral("filename"))) offered = file->text();
    dialog.reject();
  });
  dialog.exec();
  EXPECT_EQ(offered, QDir(documents).filePath("GLBOOK.pdf"));
  EXPECT_EQ(printer.outputFileName(), before);  // the printer is not turned to a file
  EXPECT_EQ(PreviewPdfPath(ToCp874(QStringLiteral("งบทดลอง"))), QDir(documents).filePath("งบทดลอง.pdf"));
  EXPECT_EQ(PreviewPdfPath(""), QDir(documents).filePath("report.pdf"));
  EXPECT_EQ(PreviewPdfPath("../x"), QDir(documents).filePath(".._x.pdf"));
}

// In the main window, beside a module window standing low in the area, the
// preview opens inside the area's visible part: its title bar, its buttons
// and its status bar on the screen.
TEST_F(PreviewWindow, OpensInsideTheVisibleMdiAreaWithItsTitleBarAndButtons) {
  qvtest::TempDir dir;
  const std::string path = dir.path() + "/out.txt";
  std::ofstream(path, std::ios::binary) << std::string(130, 'x') << "\r\nline\r\n";
  CMainFrame main;
  main.setGeometry(0, 0, 1024, 768);
  main.show();
  QCoreApplication::processEvents();
  QMdiArea* area = main.mdiClient();
  for (QPoint at : {QPoint(0, 0), QPoint(520, 380), QPoint(900, 640)}) {
    SCOPED_TRACE(at.x());
    auto* module = area->addSubWindow(new QLabel(QStringLiteral("module")));
    module->setGeometry(QRect(at, QSize(400, 300)));
    module->show();
    area->setActiveSubWindow(module);
    QCoreApplication::processEvents();
    CShowFrame* preview = ShowReportPreview(path, 1, 130, 0, -1, 0, &main, "GLTRIAL");
    ASSERT_NE(preview, nullptr);
    QCoreApplication::processEvents();
    auto* sub = qobject_cast<QMdiSubWindow*>(preview->parentWidget());
    ASSERT_NE(sub, nullptr);
    const QRect visible = area->viewport()->rect();
    EXPECT_TRUE(visible.contains(sub->geometry()))
        << sub->geometry().x() << "," << sub->geometry().y() << " " << sub->geometry().width() << "x"
        << sub->geometry().height();
    EXPECT_EQ(sub->windowTitle(), preview->windowTitle());
    EXPECT_TRUE(preview->windowTitle().endsWith(" - GLTRIAL"));
    // Every button and the status bar lie in the area's part on the screen.
    const QRect shown(area->viewport()->mapToGlobal(QPoint(0, 0)), visible.size());
    for (QToolButton* b : preview->findChildren<QToolButton*>()) {
      if (!b->isVisible()) continue;
      EXPECT_TRUE(shown.contains(QRect(b->mapToGlobal(QPoint(0, 0)), b->size()))) << b->text().toStdString();
    }
    auto* status = preview->findChild<QStatusBar*>();
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(shown.contains(QRect(status->mapToGlobal(QPoint(0, 0)), status->size())));
    // As wide as its lines allow: 131 characters and the margin, at most the area.
    EXPECT_EQ(sub->width(), std::min(visible.width(), preview->View(0, 0)->CharWidth() * 131 + 50));
    sub->close();
    module->close();
    QCoreApplication::processEvents();
  }
}

TEST_F(PreviewWindow, SearchDialogTakesTheWordAndDirection) {
  SetSessionUser("ADMIN", 9, 'E');
  CShowFrame frame(Doc("alpha\nbeta\ngamma\nbeta again\n"));
  frame.show();
  CShowView* v = frame.View(0, 0);
  v->setFocus();
  QString caption;
  QTimer::singleShot(0, [&] {
    auto* dlg = qobject_cast<CSearchDlg*>(QApplication::activeModalWidget());
    ASSERT_NE(dlg, nullptr);
    caption = dlg->windowTitle();
    EXPECT_TRUE(dlg->down()->isChecked());
    QTest::keyClicks(dlg->word()->lineEdit(), "beta");
    QTest::keyClick(dlg->word()->lineEdit(), Qt::Key_Return);  // Find Next is the default
  });
  QTest::keyClick(v, Qt::Key_F, Qt::ControlModifier);
  EXPECT_EQ(caption, "Search");
  EXPECT_EQ(v->TopLine(), 1);
  EXPECT_EQ(v->SearchString(), "beta");
  QTest::keyClick(v, Qt::Key_F3);
  EXPECT_EQ(v->TopLine(), 3);
  EXPECT_EQ(frame.Action(kCmdSearch)->toolTip(), "Search  <Ctrl+F>");
  EXPECT_EQ(frame.Action(kCmdPrintGraphic)->toolTip(), "Print Style Graphic Mode  <Ctrl+G>");
}

}  // namespace
