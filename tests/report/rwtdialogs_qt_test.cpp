// The print-time dialogs on the offscreen platform, driven with keys and
// clicks as a user would.
#include "report/rwtdialogs_qt.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <QTest>
#include <QTimer>

#include "base/messages.h"
#include "support/qt_app.h"

namespace {

// Stands in for the user at message boxes: it records each message number and gives the prepared
// replies in order, then OK once they run out.
class Answers : public qvtest::ModalBoxes {
 public:
  std::vector<int> asked;
  std::vector<int> replies;
  int decide(const MessageBoxRequest& r) override {
    // Number 0 is answered without being recorded and without using up a reply, so it cannot upset
    // a test's script.
    if (r.number == 0) return kButtonOk;  // the message file's own box in tests
    asked.push_back(r.number);
    if (replies.empty()) return kButtonOk;
    int a = replies.front();
    replies.erase(replies.begin());
    return a;
  }
  void setStatusText(const std::string&) override {}
  void beep() override {}
};

class RwtDialogsQt : public ::testing::Test {
 protected:
  // The application object must exist before any widget is made.
  void SetUp() override {
    qvtest::app();
    SetMessagePresenter(&answers);
  }
  // The presenter is a member of the fixture, so it is unhooked before the fixture is destroyed.
  void TearDown() override { SetMessagePresenter(nullptr); }
  Answers answers;
};

void clickOk(CResourceDialog* d) { QTest::mouseClick(d->ControlAs<QPushButton>(1), Qt::LeftButton); }

TEST_F(RwtDialogsQt, OutputDialogAloneGivesTheChoice) {
  QtReportDialogs dialogs;
  QString shown;
  // AskOutput blocks in its own event loop, so the clicks are queued beforehand and run once the
  // dialog is up.
  QTimer::singleShot(0, [&] {
    auto* d = qobject_cast<COutputDlg*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    shown = d->metaObject()->className();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(d));
    // Clicks near the left edge, on the button's indicator; the middle of a wide radio button may
    // lie outside the area that reacts.
    QTest::mouseClick(d->radio(3), Qt::LeftButton, {}, QPoint(4, 4));
    clickOk(d);
  });
  // Starts with a value other than the expected 3, so the answer must come from the dialog.
  int choice = 1;
  EXPECT_TRUE(dialogs.AskOutput(&choice));
  EXPECT_EQ(shown, "COutputDlg");
  EXPECT_EQ(choice, 3);
}

TEST_F(RwtDialogsQt, ConditionThatDoesNotParseKeepsTheScopeDialogOpen) {
  RwtScopeRequest r;
  r.enableMask = 2 | 16;
  int checks = 0;
  // The check shows its own message and returns false; the dialog only has to stay open. It is
  // called once for each OK, hence two calls at the end.
  r.conditionParses = [&](const std::string& c) {
    ++checks;
    if (c == "BAD(") {
      ShowLibMessage(kMsgError, 4002, c.c_str());
      return false;
    }
    return true;
  };
  CPrintScopeDlg d(r);
  d.show();
  d.edit(28512)->setFocus();
  QTest::keyClicks(d.edit(28512), "BAD(");
  clickOk(&d);
  EXPECT_TRUE(d.isVisible());
  EXPECT_EQ(answers.asked, std::vector<int>{4002});
  d.edit(28512)->clear();
  QTest::keyClicks(d.edit(28512), "AMT>5");
  clickOk(&d);
  EXPECT_FALSE(d.isVisible());
  EXPECT_EQ(d.result(), 0);
  // On acceptance the dialog writes into the caller's request, so the request must outlive it.
  EXPECT_EQ(r.condition, "AMT>5");
  EXPECT_EQ(checks, 2);
}

TEST_F(RwtDialogsQt, PagesFiveToTwoGive9111) {
  RwtScopeRequest r;
  r.enableMask = 16;
  CPrintScopeDlg d(r);
  d.show();
  // Selecting the old text first makes the typed digit replace it instead of being added to it.
  d.edit(28510)->selectAll();
  QTest::keyClicks(d.edit(28510), "5");
  d.edit(28511)->selectAll();
  QTest::keyClicks(d.edit(28511), "2");
  clickOk(&d);
  EXPECT_EQ(d.result(), kRwtBadPages);
}

// Cancel in the box means go on printing, OK means stop. Once stopped, a further Esc asks nothing,
// so the list of questions stays at two until the flag is reset.
TEST_F(RwtDialogsQt, EscWhilePrintingAsksAndOnlyOkCancels) {
  CPrintWaitDlg w;
  w.show();
  answers.replies = {kButtonCancel};
  QTest::keyClick(&w, Qt::Key_Escape);
  EXPECT_EQ(answers.asked, std::vector<int>{302});
  EXPECT_FALSE(w.IsCancelled());
  answers.replies = {kButtonOk};
  QTest::keyClick(&w, Qt::Key_Escape);
  EXPECT_TRUE(w.IsCancelled());
  EXPECT_FALSE(w.cancelButton()->isEnabled());
  QTest::keyClick(&w, Qt::Key_Escape);  // asks nothing more
  EXPECT_EQ(answers.asked.size(), 2u);
  w.ResetCancel();
  EXPECT_FALSE(w.IsCancelled());
}

TEST_F(RwtDialogsQt, PaperDialogWithOnlyDefaultOffersThePrinterChoice) {
  CFontSizeDlg d(4, 2, nullptr);
  EXPECT_TRUE(d.radio(4)->isChecked());
  EXPECT_FALSE(d.radio(1)->isEnabled());
  EXPECT_FALSE(d.radio(2)->isEnabled());
  EXPECT_EQ(d.choice(), 4);
}

// Zero copies are refused and the dialog stays, so the same field can be corrected to 3 and
// accepted.
TEST_F(RwtDialogsQt, ScopeNumbersOutOfRangeKeepTheDialogOpen) {
  RwtScopeRequest r;
  r.enableMask = 4;
  CPrintScopeDlg d(r);
  d.show();
  d.edit(28513)->selectAll();
  QTest::keyClicks(d.edit(28513), "0");
  clickOk(&d);
  EXPECT_TRUE(d.isVisible());
  d.edit(28513)->selectAll();
  QTest::keyClicks(d.edit(28513), "3");
  clickOk(&d);
  EXPECT_FALSE(d.isVisible());
  EXPECT_EQ(r.copies, 3);
}

TEST_F(RwtDialogsQt, EnglishTextsComeFromTheLanguageLibrary) {
  ASSERT_TRUE(LoadLanguageLibrary(QV_LNGPACK_DIR, false));
  COutputDlg english(1);
  EXPECT_EQ(english.windowTitle(), "Output To");
  EXPECT_EQ(english.radio(2)->text(), "Printer");
  // The Thai dialog is built only after the library is freed, because a new dialog takes its texts
  // from what is loaded at that moment.
  FreeLanguageLibrary();
  COutputDlg thai(1);
  EXPECT_EQ(thai.radio(2)->text(), QString::fromUtf8("เครื่องพิมพ์"));
}

// The newest text goes to field 28566 and the one before it moves up to 28565.
TEST_F(RwtDialogsQt, MoreShowsTheLastPieces) {
  CPrintWaitDlg w;
  w.show();
  EXPECT_EQ(w.moreButton()->text(), "More >>");
  w.SetLines("a");
  w.SetLines("b");
  QTest::mouseClick(w.moreButton(), Qt::LeftButton);
  EXPECT_EQ(w.moreButton()->text(), "More <<");
  EXPECT_EQ(w.findChild<QLineEdit*>("28566")->text(), "b");
  EXPECT_EQ(w.findChild<QLineEdit*>("28565")->text(), "a");
}

}  // namespace

#include <cstring>
#include <fstream>
#include <sstream>

#include "data/qvdata.h"
#include "report/rwtreport.h"
#include "support/tempdir.h"
#include "support/modalboxes_qt.h"

namespace {

// The report callback captures nothing, so it reaches the wait dialog through this pointer.
QtReportDialogs* g_dialogs = nullptr;

TEST_F(RwtDialogsQt, EscWhilePrintingCancelsTheRunAndTheObjectRunsAgain) {
  qvtest::TempDir dir;
  auto db = std::make_unique<CQVData>();
  std::memset(db.get(), 0, sizeof(CQVData));
  ASSERT_EQ(code4init(&db->cb4, nullptr, kEngineVersion, kCode4Size), 0);
  // Lets d4create replace a file that already exists.
  db->cb4.safety = 0;
  static const FIELD4INFO fields[] = {{"CODE", 'C', 4, 0, 0}, {nullptr, 0, 0, 0, 0}};
  DATA4* d = d4create(&db->cb4, dir.file("ITEMS.DBF").c_str(), fields, nullptr);
  ASSERT_NE(d, nullptr);
  for (const char* code : {"A", "B", "C", "D"}) {
    d4blank(d);
    f4assign(d4field(d, "CODE"), code);
    ASSERT_EQ(d4append(d), 0);
  }
  // Closes the table so that the report can open it by itself through DATA_PATH.
  code4close(&db->cb4);

  QtReportDialogs dialogs;
  g_dialogs = &dialogs;
  SetReportDialogs(&dialogs);
  // At record B the user presses Esc on the wait dialog.
  static const RwtCallback callbacks[] = {{"c_esc", [](CRwtReport* r, const char*) -> const void* {
                                             const RwtValue* v = r->EvaluateExpression("CODE");
                                             // Compares only the start, because a four character
                                             // field holds "B" with blanks behind it.
                                             if (v && v->text.rfind("B", 0) == 0) QTest::keyClick(g_dialogs->waitDialog(), Qt::Key_Escape);
                                             return "";
                                           }},
                                          {nullptr, nullptr}};
  const unsigned char rights[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  std::vector<RwtPathVariable> vars = {{"DATA_PATH", dir.path()}};
  // Each body line prints CODE through ~C and then calls c_esc through ~X. The callback returns an
  // empty text, so it adds nothing to the line, but Esc arrives while B's line is still being
  // composed.
  std::string tpl = "[print options]\nTop=0\nLines=0\n[master file]\nFile=ITEMS\nSystem=DATA_PATH\n"
                    "[report frame]\nBo:~C~X\n[end frame]\n[data spec]\n~C: 1 \"\",\"CODE\",\"\"\n"
                    "~X: 1 \"\",\"c_esc()\",\"\"\n";
  CRwtReport report(db.get(), rights, nullptr, callbacks);
  report.ForceOutputFile(dir.file("OUT"), 0);
  answers.replies = {kButtonCancel};  // the first Esc: go on
  ASSERT_EQ(report.LoadTemplateText(tpl, "ESC.RWT", vars), 0);
  // Cleared after loading, so that only questions asked during the run are counted.
  answers.asked.clear();
  // Once B is printed the question is asked; Cancel goes on.
  EXPECT_EQ(report.Run(), 0);
  EXPECT_EQ(answers.asked, std::vector<int>{302});

  answers.replies = {kButtonOk};  // now confirm the cancel
  report.ForceOutputFile(dir.file("OUT"), 0);
  ASSERT_EQ(report.LoadTemplateText(tpl, "ESC.RWT", vars), 0);
  EXPECT_EQ(report.Run(), kRwtCancelled);
  // Binary mode keeps the carriage returns that the comparison expects.
  std::ifstream first(dir.file("OUT"), std::ios::binary);
  std::stringstream fs;
  fs << first.rdbuf();
  EXPECT_EQ(fs.str(), "A\r\n");  // B was being composed when the cancel came

  // The same object runs again: the cancel belonged to the last run.
  report.ForceOutputFile(dir.file("OUT"), 0);
  // Keeps the template up to the body line and puts in one without ~X, so no Esc is pressed in
  // this run.
  ASSERT_EQ(report.LoadTemplateText(tpl.substr(0, tpl.find("Bo:")) + "Bo:~C\n[end frame]\n[data spec]\n~C: 1 \"\",\"CODE\",\"\"\n",
                                    "ESC2.RWT", vars),
            0);
  EXPECT_EQ(report.Run(), 0);
  std::ifstream second(dir.file("OUT"), std::ios::binary);
  std::stringstream ss;
  ss << second.rdbuf();
  // All four records appear once, so neither the cancel nor the "A" line of the earlier run is
  // left over.
  EXPECT_EQ(ss.str(), "A\r\nB\r\nC\r\nD\r\n");
  // The dialogs object is local, so it is unregistered before it goes out of scope.
  SetReportDialogs(nullptr);
  code4initUndo(&db->cb4);
}

}  // namespace
