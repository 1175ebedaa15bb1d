// The small shared dialogs, opened and typed into as a user would.
#include "forms/smalldlg_qt.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "base/messages.h"
#include "forms/fieldedit_qt.h"
#include "support/qt_app.h"
#include "support/modalboxes_qt.h"

namespace {

// Stands in for the user at a message box: each request is answered OK at once and its text kept,
// so a dialog that refuses its input cannot hold up the test.
class Boxes : public qvtest::ModalBoxes {
 public:
  int decide(const MessageBoxRequest& request) override {
    texts.push_back(request.text);
    return kButtonOk;
  }
  void setStatusText(const std::string&) override {}
  void beep() override {}
  // In the order the boxes came up. GoogleTest builds a new fixture for each test, so a test
  // counts only its own boxes.
  std::vector<std::string> texts;
};

class SmallDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qvtest::app();
    InstallBuiltInResources();
    SetMessagePresenter(&boxes);
    // The placement test measures against this window, so it gets a fixed size and must be exposed
    // before its global position is read.
    main.setGeometry(100, 80, 640, 400);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
  }
  // The presenter points into the fixture, so it is taken back before the fixture goes away.
  void TearDown() override { SetMessagePresenter(nullptr); }

  // Uses show() and not exec(), so control returns to the test, which then types and clicks
  // itself. A failed ASSERT here leaves only this helper; the test runs on.
  static void open(QDialog& dlg) {
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    QApplication::processEvents();
  }
  // Finds the button by its resource id; in these dialogs 1 is OK and 2 is Cancel.
  static void click(CResourceDialog& dlg, int id) {
    auto* button = dlg.ControlAs<QPushButton>(id);
    ASSERT_NE(button, nullptr) << id;
    QTest::mouseClick(button, Qt::LeftButton);
  }

  Boxes boxes;
  QMainWindow main;
};

// The box is placed by global left and top. Near the right edge it is pulled back by its width;
// near the bottom it goes above the requested top instead.
TEST_F(SmallDialogTest, InputBoxKeepsInsideTheMainWindow) {
  // QRect::right() is left + width - 1: with left at 100 and a width of 640 it is 739, so a box
  // 200 wide asked for at 729 must land at 539.
  const QRect client(main.mapToGlobal(QPoint(0, 0)), main.size());
  struct Case {
    const char* what;
    int left, top;
    bool pulledLeft, above;
  } cases[] = {
      {"inside", client.left() + 20, client.top() + 40, false, false},
      {"bottom edge", client.left() + 20, client.bottom() - 5, false, true},
      {"right edge", client.right() - 10, client.top() + 40, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CInputBoxDlg dlg(nullptr, &main);
    dlg.left = c.left;
    dlg.top = c.top;
    dlg.width = 200;
    dlg.height = 30;
    open(dlg);
    const QPoint at = dlg.geometry().topLeft();
    EXPECT_EQ(dlg.geometry().size(), QSize(200, 30));
    if (c.pulledLeft)
      EXPECT_EQ(at.x(), client.right() - 200);
    else
      EXPECT_EQ(at.x(), c.left);
    // Above means clear of the requested top by the box's own height of 30 and 22 more: a top of
    // 474 gives 422.
    if (c.above)
      EXPECT_EQ(at.y(), c.top - 30 - 22);
    else
      EXPECT_EQ(at.y(), c.top);
  }
}

// The value stands for the key that opened the box. Date mode feeds it to the date mask, which
// drops a letter; otherwise it is plain text and typing goes on after it.
TEST_F(SmallDialogTest, InputBoxFirstKeyAndCaret) {
  struct Case {
    const char* value;
    bool date;
    const char* typed;
    const char* shown;  // the edit's text after typing
  } cases[] = {
      {"1", true, "", "1 /  /"},  // the digit that opened the box is typed
      {"A", true, "", "/  /"},  // a letter is not
      {"K", false, "X", "KX"},      // caret after the value
      {"ab", false, "", "ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    CInputBoxDlg dlg(nullptr, &main);
    dlg.SetDateMode(c.date);
    dlg.value = c.value;
    open(dlg);
    ASSERT_NE(dlg.Editor(), nullptr);
    QApplication::processEvents();
    if (*c.typed) QTest::keyClicks(dlg.Editor(), c.typed);
    // Both sides are trimmed because the edit pads its text with blanks; the untrimmed length is
    // checked separately below.
    EXPECT_EQ(dlg.Editor()->text().trimmed().toStdString(), QString(c.shown).trimmed().toStdString());
    if (!c.date) {
      EXPECT_EQ(dlg.Editor()->text().size(), 60);  // the box's full width
    }
    EXPECT_TRUE(dlg.Editor()->hasFocus());
    click(dlg, 1);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
  }
}

// Upper case applies to typed keys only: the initial "ab" stays as it is and "cd" arrives as "CD".
TEST_F(SmallDialogTest, InputBoxUpperCaseAndValueOnOk) {
  CInputBoxDlg dlg(nullptr, &main);
  dlg.SetUpperCase(true);
  dlg.value = "ab   ";
  open(dlg);
  EXPECT_EQ(dlg.value, "ab");  // trailing blanks trimmed on opening
  QTest::keyClicks(dlg.Editor(), "cd");
  click(dlg, 1);
  // Only the first four characters are compared, so blanks after them do not matter.
  EXPECT_EQ(dlg.value.substr(0, 4), "abCD");
}

// The 71st character is dropped, not refused with a box. Return writes the edit back to
// expression; Escape leaves expression as it was before typing.
TEST_F(SmallDialogTest, InquiryTakesSeventyCharacters) {
  CInquiryDlg dlg(&main);
  dlg.expression = "CODE = 'A'";
  open(dlg);
  EXPECT_EQ(dlg.Editor()->text().trimmed(), QString("CODE = 'A'"));
  dlg.Editor()->selectAll();
  QTest::keyClicks(dlg.Editor(), QString(71, QChar('x')));
  QTest::keyClick(dlg.Editor(), Qt::Key_Return);
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(dlg.expression, std::string(70, 'x'));

  CInquiryDlg esc(&main);
  esc.expression = "A";
  open(esc);
  QTest::keyClicks(esc.Editor(), "B");
  QTest::keyClick(esc.Editor(), Qt::Key_Escape);
  EXPECT_EQ(esc.result(), QDialog::Rejected);
  EXPECT_EQ(esc.expression, "A");
}

TEST_F(SmallDialogTest, FileTypeRadioButtons) {
  CFileTypeDlg dlg(&main);
  open(dlg);
  auto* text = dlg.ControlAs<QRadioButton>(28505);
  auto* sdf = dlg.ControlAs<QRadioButton>(28506);
  EXPECT_TRUE(text->isChecked());
  EXPECT_TRUE(text->hasFocus());
  // Clicked at the left end, on the circle, since a click in the middle of a wide radio button can
  // fall past its label and miss. The choice reaches fileType at once, before OK.
  QTest::mouseClick(sdf, Qt::LeftButton, {}, QPoint(5, sdf->height() / 2));
  EXPECT_EQ(dlg.fileType, 1);
  EXPECT_FALSE(text->isChecked());
  QTest::mouseClick(text, Qt::LeftButton, {}, QPoint(5, text->height() / 2));
  EXPECT_EQ(dlg.fileType, 0);
  click(dlg, 1);
  EXPECT_EQ(dlg.result(), 1);
}

// The range is checked on OK, not while typing: 4 of 3 forms can be entered, but OK then shows one
// box and stays open.
TEST_F(SmallDialogTest, SelectFormRangeAndCancel) {
  CSelectFormDlg dlg(3, &main);
  open(dlg);
  auto* edit = dlg.ControlAs<QLineEdit>(28420);
  EXPECT_EQ(edit->text(), "1");
  EXPECT_EQ(edit->selectedText(), "1");
  QTest::keyClick(edit, Qt::Key_Up);
  EXPECT_EQ(edit->text(), "2");
  edit->selectAll();
  QTest::keyClicks(edit, "4x");  // letters are not taken
  EXPECT_EQ(edit->text(), "4");
  click(dlg, 1);
  EXPECT_TRUE(dlg.isVisible());
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_EQ(boxes.texts[0], "Please enter an integer between 1 and 3.");
  click(dlg, 2);
  // Cancel ends here with 4, one past the last form, so it cannot be taken for a chosen form.
  EXPECT_EQ(dlg.result(), 4);
  EXPECT_EQ(dlg.chosen, 4);

  // A new dialog starts at 1 again, so three Up keys go 2, 3, 3.
  CSelectFormDlg ok(3, &main);
  open(ok);
  QTest::keyClick(ok.ControlAs<QLineEdit>(28420), Qt::Key_Up);
  QTest::keyClick(ok.ControlAs<QLineEdit>(28420), Qt::Key_Up);
  QTest::keyClick(ok.ControlAs<QLineEdit>(28420), Qt::Key_Up);  // stays at 3
  click(ok, 1);
  EXPECT_EQ(ok.result(), 1);
  EXPECT_EQ(ok.chosen, 3);
}

// Without text mode the print-all button is hidden and OK returns the two edits. With it, that
// button closes the dialog as OK with the range 1 to 500000, whatever the edits held.
TEST_F(SmallDialogTest, SelectLinePrintAllAndTextMode) {
  CSelectLineDlg plain(&main);
  plain.fromLine = 5;
  plain.toLine = 9;
  open(plain);
  EXPECT_FALSE(plain.Control(28572)->isVisible());
  EXPECT_FALSE(plain.windowTitle().startsWith("Print Text Mode : "));
  auto* to = plain.ControlAs<QLineEdit>(28560);
  to->selectAll();
  QTest::keyClicks(to, "x");
  click(plain, 1);
  EXPECT_TRUE(plain.isVisible());  // not a whole number
  EXPECT_EQ(boxes.texts.back(), "Please enter an integer.");
  to->setText("12");
  click(plain, 1);
  EXPECT_EQ(plain.result(), 1);
  EXPECT_EQ(plain.fromLine, 5);
  EXPECT_EQ(plain.toLine, 12);

  CSelectLineDlg text(&main);
  text.SetTextMode(true);
  open(text);
  EXPECT_TRUE(text.windowTitle().startsWith("Print Text Mode : "));
  ASSERT_TRUE(text.Control(28572)->isVisible());
  click(text, 28572);
  EXPECT_EQ(text.result(), 1);
  EXPECT_EQ(text.fromLine, 1);
  EXPECT_EQ(text.toLine, 500000);
  EXPECT_EQ(text.ControlAs<QLineEdit>(28560)->text(), "500000");
}

}  // namespace
