// The field edits as widgets, typed into as a person would: the masked edit
// with the keys and the clipboard of every field edit, the read-only clicks
// and double clicks on a form, the context menu, and the check box.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QDesktopServices>
#include <QImage>
#include <QMenu>
#include <QSignalSpy>
#include <QTextBrowser>

#include "base/messages.h"
#include "forms/field_window.h"
#include "forms/fieldedit_qt.h"
#include "forms/maskedit_qt.h"
#include "shell/calcresult_qt.h"

using fieldtest::FieldWindow;
using fieldtest::RecordingForm;

namespace {

// What the recorder holds when nothing was opened since it was reset.
const QUrl kNothing("test:nothing");

// Puts a real masked edit into a shown window, so that keys pass through Qt's own event handling.
// The insert mode and the clipboard are shared by the whole process: both are reset before a test,
// and the insert mode again after it.
class MaskEditWidgetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetInsertMode(0);
    // The context menu test needs an empty clipboard, or Paste would be enabled.
    QGuiApplication::clipboard()->clear();
    edit = w.Put(new CMaskEdit);
  }
  void TearDown() override { SetInsertMode(0); }

  FieldWindow w;
  // Belongs to the window, which Put makes its parent, so the fixture does not delete it.
  CMaskEdit* edit = nullptr;
};

TEST_F(MaskEditWidgetTest, TypingSkipsLiteralsAndTheFormReadsBlanks) {
  edit->SetMask("999-999");
  w.TabIn();
  ASSERT_TRUE(edit->hasFocus());
  EXPECT_EQ(edit->cursorPosition(), 0);
  // The a does not fit a digit place and is dropped. After the 3 the cursor passes the dash, so
  // the 4 lands behind it.
  QTest::keyClicks(edit, "12a34");
  EXPECT_EQ(edit->text(), "123-4  ");
  EXPECT_EQ(edit->cursorPosition(), 5);
  // The form gets the full width of the mask, with the dash and the unfilled places as blanks.
  EXPECT_EQ(edit->GetWindowText(), "123-4  ");
  EXPECT_EQ(edit->GetModified(), 1);

  QTest::keyClick(edit, Qt::Key_Left);
  QTest::keyClick(edit, Qt::Key_Left);
  EXPECT_EQ(edit->cursorPosition(), 2);  // over the dash
  // Deletes the 2 and closes up the digits before the dash only: the 3 moves left and the 4 keeps
  // its place.
  QTest::keyClick(edit, Qt::Key_Backspace);
  EXPECT_EQ(edit->text(), "13 -4  ");
  QTest::keyClick(edit, Qt::Key_End);
  EXPECT_EQ(edit->cursorPosition(), 5);
}

TEST_F(MaskEditWidgetTest, ClipboardKeysAndUndo) {
  edit->SetMaxLength(6);
  edit->SetWindowText("XY");
  w.TabIn();
  // With insert mode off the letters overwrite: A and B replace X and Y, and C takes a blank.
  QTest::keyClicks(edit, "ABC");
  EXPECT_EQ(edit->text(), "ABC   ");
  QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
  // Select All stops at the last filled place and leaves out the padding.
  EXPECT_EQ(edit->selectedText(), "ABC");
  QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "ABC");
  // Undo swaps the text with the one before it, so a second Ctrl+Z brings ABC back.
  QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(edit->text(), "XY    ");
  QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(edit->text(), "ABC   ");

  // Paste at the caret, then past the end of a full field nothing.
  QTest::keyClick(edit, Qt::Key_End);
  QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(edit->text(), "ABCABC");
  QTest::keyClick(edit, Qt::Key_End);
  QTest::keyClick(edit, Qt::Key_Right);
  // Shift+Insert is the other paste key. With all six places filled and the cursor at the end
  // there is no room, and the text stays.
  QTest::keyClick(edit, Qt::Key_Insert, Qt::ShiftModifier);
  EXPECT_EQ(edit->text(), "ABCABC");

  // Cut takes the selection out of the field.
  edit->setSelection(0, 2);
  QTest::keyClick(edit, Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "AB");
  EXPECT_EQ(edit->text(), "  CABC");
}

TEST_F(MaskEditWidgetTest, ThaiTextAndTheNoBreakSpaceCrossTheWidgetEdge) {
  edit->SetMaxLength(4);
  // ka, sara i, mai ek, no-break space
  edit->SetWindowText("\xA1\xD4\xE8\xA0");
  EXPECT_EQ(edit->text(), QString::fromUtf8("\u0E01\u0E34\u0E48\u2022"));
  EXPECT_EQ(edit->GetWindowText(), "\xA1\xD4\xE8\xA0");
  EXPECT_EQ(QStringToEditText(EditTextToQString("\xDB\xFC")), "\xDB\xFC");  // unused bytes survive

  edit->SetMask("AAA");
  w.TabIn();
  for (char16_t typed : {u'\u0E01', u'\u0E3F'}) {  // ka, then the baht sign
    // The event is built by hand to carry a Thai character without a key code. The mask of letters
    // takes ka and refuses the baht sign.
    QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(QChar(typed)));
    QApplication::sendEvent(edit, &key);
  }
  EXPECT_EQ(edit->GetWindowText(), "\xA1  ");
}

TEST_F(MaskEditWidgetTest, TheInsertKeySwitchesEveryField) {
  edit->SetMaxLength(4);
  edit->SetWindowText("ABCD");
  w.TabIn();
  QTest::keyClick(edit, Qt::Key_Right);
  QTest::keyClick(edit, Qt::Key_Insert);
  EXPECT_EQ(GetInsertMode(), 1);
  // In insert mode Z pushes the rest to the right, and D falls off the end of the four places.
  QTest::keyClicks(edit, "Z");
  EXPECT_EQ(edit->text(), "AZBC");
}

TEST_F(MaskEditWidgetTest, EscapeClearsTheStatusTextAndGoesOnToTheForm) {
  ShowMessage(kMsgStatus, 0);  // any status text
  edit->SetMaxLength(4);
  w.TabIn();
  // Sent as an object of the test's own, so that its accepted flag can be read afterwards. An
  // event left unaccepted goes on to the parent.
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(edit, &escape);
  EXPECT_FALSE(escape.isAccepted());
  EXPECT_EQ(StatusMessage(), "");
}

// The calculator replaces the text of the edit that had the focus; the field
// takes it as a text set by the form and types on from there.
TEST_F(MaskEditWidgetTest, TheCalculatorsResultIsTakenAsTheFormsText) {
  edit->SetMaxLength(8);
  w.TabIn();
  QTest::keyClicks(edit, "9");
  // Names the edit that the calculator's result is written to.
  SetLastEditWindow(edit);
  OnCalculatorResult("12.05");
  EXPECT_EQ(edit->text(), "12.05   ");
  EXPECT_EQ(edit->GetWindowText(), "12.05   ");
  // Typing goes on from the new text: Delete takes the 1 from the front and Backspace the 5 from
  // the end, so 12.05 becomes 2.0.
  QTest::keyClick(edit, Qt::Key_Home);
  QTest::keyClick(edit, Qt::Key_Delete);
  QTest::keyClick(edit, Qt::Key_End);
  QTest::keyClick(edit, Qt::Key_Backspace);
  EXPECT_EQ(edit->text(), "2.0     ");

  edit->SetMask("999-999");
  // Text set through QLineEdit is padded to the width of the mask at once, but gets its dash only
  // after the focus has left and come back.
  edit->setText("12");
  EXPECT_EQ(edit->text(), "12     ");
  w.before->setFocus(Qt::TabFocusReason);
  w.TabIn();
  EXPECT_EQ(edit->text(), "12 -   ");
}

TEST_F(MaskEditWidgetTest, TheContextMenuOfAnEmptyFieldOffersOnlySelectAll) {
  edit->SetMaxLength(4);
  w.TabIn();
  // The caller owns the menu, so it is held in a unique_ptr. Each action carries its command
  // number as data.
  std::unique_ptr<QMenu> menu(edit->CreateContextMenu());
  std::vector<int> enabled;
  for (QAction* action : menu->actions())
    if (!action->isSeparator() && action->isEnabled()) enabled.push_back(action->data().toInt());
  EXPECT_EQ(enabled, std::vector<int>{kMenuSelectAll});

  // Each step enables its own commands: typing gives Undo, text on the clipboard gives Paste, and
  // the selection gives Cut, Copy and Clear.
  QTest::keyClicks(edit, "AB");
  QGuiApplication::clipboard()->setText("x");
  edit->setSelection(0, 1);
  menu.reset(edit->CreateContextMenu());
  enabled.clear();
  for (QAction* action : menu->actions())
    if (!action->isSeparator() && action->isEnabled()) enabled.push_back(action->data().toInt());
  EXPECT_EQ(enabled, (std::vector<int>{kMenuUndo, kMenuCut, kMenuCopy, kMenuPaste, kMenuClear, kMenuSelectAll}));
}

// ---------------------------------------------------------------------------
// On a form

class FieldOnFormTest : public MaskEditWidgetTest {
 protected:
  void SetUp() override {
    // The base fixture must run first, since it creates the edit that is set up here.
    MaskEditWidgetTest::SetUp();
    edit->SetMaxLength(30);
    edit->SetOwnerForm(&form, 500);
    // Web and file links go to the setSource slot of opened, so no test starts a real browser or
    // program.
    QDesktopServices::setUrlHandler("http", &opened, "setSource");
    QDesktopServices::setUrlHandler("file", &opened, "setSource");
  }
  void TearDown() override {
    // The handlers point at opened, a member of this fixture, and are taken away while it still
    // exists.
    QDesktopServices::unsetUrlHandler("http");
    QDesktopServices::unsetUrlHandler("file");
    MaskEditWidgetTest::TearDown();
  }

  RecordingForm form;
  QTextBrowser opened;  // records what the desktop was asked to open
};

TEST_F(FieldOnFormTest, ABrowsingFormRefusesClicksAndStartsEditingOnADoubleClick) {
  edit->SetWindowText("ABCDEF");
  edit->setCursorPosition(0);
  EXPECT_TRUE(edit->IsFieldReadOnly());
  // Near the right edge a click would normally put the cursor behind the text. In browsing mode,
  // form.mode 0, it stays at 0.
  QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(edit->width() - 5, edit->height() / 2));
  EXPECT_EQ(edit->cursorPosition(), 0);

  QTest::mouseDClick(edit, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_EQ(form.focusOnEdit, 500);
  EXPECT_EQ(form.commands, std::vector<int>{kCmdEditKey});

  // With a grid active it only remembers the field.
  form.commands.clear();
  // An active grid keeps the double click from posting the edit command.
  form.grid = 1;
  QTest::mouseDClick(edit, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_EQ(form.focusOnEdit, 500);
  EXPECT_TRUE(form.commands.empty());
}

TEST_F(FieldOnFormTest, WhileEditingADoubleClickOpensTheLinkTheFieldHolds) {
  form.mode = 2;
  EXPECT_FALSE(edit->IsFieldReadOnly());
  edit->SetWindowText("www.example.com see the price list");
  QTest::mouseDClick(edit, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_EQ(opened.source(), QUrl("http://www.example.com"));
  EXPECT_TRUE(form.commands.empty());

  // Ctrl+Enter does the same once the events have run.
  opened.setSource(kNothing);
  QTest::keyClick(edit, Qt::Key_Return, Qt::ControlModifier);
  // The key only posts the request, so nothing is opened until the event loop has run.
  QCoreApplication::processEvents();
  EXPECT_EQ(opened.source(), QUrl("http://www.example.com"));

  // A program is never opened.
  opened.setSource(kNothing);
  // The ending is matched without regard to case, so .EXE is refused as well.
  edit->SetWindowText("\\tools\\setup.EXE");
  QTest::mouseDClick(edit, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_EQ(opened.source(), kNothing);
}

// ---------------------------------------------------------------------------
// The check box

TEST(CheckButtonTest, DrawsItsMarkInTheMarkColour) {
  FieldWindow w;
  auto* box = w.Put(new CCheckButton);
  box->setText("Active");
  // Put gave the box another size. The pixels tested below depend on this one.
  box->resize(120, 20);
  box->SetMarkColor(QColor(255, 0, 0));
  box->SetBoxColor(QColor(0, 0, 255));
  EXPECT_EQ(box->GetCheck(), 0);
  QImage picture = box->grab().toImage();
  // This point lies on the mark: it shows the box colour while unchecked and the mark colour once
  // checked. The point at 3, 14 is inside the box but off the mark, so it stays blue.
  EXPECT_EQ(picture.pixelColor(5, 9), QColor(0, 0, 255));
  box->SetCheck(1);
  EXPECT_EQ(box->GetCheck(), 1);
  picture = box->grab().toImage();
  EXPECT_EQ(picture.pixelColor(5, 9), QColor(255, 0, 0));
  EXPECT_EQ(picture.pixelColor(3, 14), QColor(0, 0, 255));
  // A value other than 0 or 1 does not count as checked: 5 clears the mark.
  box->SetCheck(5);
  EXPECT_EQ(box->GetCheck(), 0);
}

TEST(CheckButtonTest, TheFormTogglesItAndArrowsNeitherMoveNorChangeIt) {
  FieldWindow w;
  auto* box = w.Put(new CCheckButton);
  // A neighbour that can take the focus, because a plain Qt button passes the focus on when an
  // arrow key is pressed. It needs its own show, as the window is already visible.
  auto* after = new QLineEdit(&w.window);
  after->setGeometry(10, 90, 100, 24);
  after->show();
  QSignalSpy clicked(box, &QAbstractButton::clicked);
  box->setFocus();
  QTest::keyClick(box, Qt::Key_Down);
  QTest::keyClick(box, Qt::Key_Right);
  EXPECT_TRUE(box->hasFocus());
  EXPECT_EQ(clicked.count(), 0);
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(7, 9));
  EXPECT_EQ(clicked.count(), 1);
  EXPECT_EQ(box->GetCheck(), 0);  // the form's click handler toggles it

  RecordingForm form;
  box->SetOwnerForm(&form, 500);
  QTest::mouseDClick(box, Qt::LeftButton, {}, QPoint(7, 9));
  EXPECT_EQ(form.commands, std::vector<int>{kCmdEditKey});
  form.commands.clear();
  // With an edit state of 0 the field cannot be edited: the double click posts no command, and the
  // form is told 0 in place of the control's id.
  form.editState = 0;
  QTest::mouseDClick(box, Qt::LeftButton, {}, QPoint(7, 9));
  EXPECT_EQ(form.focusOnEdit, 0);
  EXPECT_TRUE(form.commands.empty());
}

}  // namespace
