// The numeric edit and the grid's in-place numeric editor as widgets.
// The field descriptor comes first: Qt's keywords would rename a member of it.
#include "forms/screendef.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QSignalSpy>

#include "forms/field_window.h"
#include "forms/inplace_qt.h"
#include "forms/numedit_qt.h"

using fieldtest::FieldWindow;

namespace {

// The default format is 8 digits and 2 decimals. The eighth digit fills the integer part and moves
// the caret behind the point, so the 9 overwrites the first decimal: 12,345,678.00 becomes
// 12,345,678.90.
TEST(NumEditWidgetTest, TypingFillsTheIntegerPartThenTheDecimals) {
  FieldWindow w;
  auto* edit = w.Put(new CNumEdit);
  EXPECT_EQ(edit->text(), "0.00");
  EXPECT_TRUE(edit->alignment() & Qt::AlignRight);
  w.TabIn();
  EXPECT_EQ(edit->selectedText(), "0.00");
  QTest::keyClicks(edit, "12345678");
  EXPECT_EQ(edit->text(), "12,345,678.00");
  QTest::keyClicks(edit, "9");
  EXPECT_EQ(edit->text(), "12,345,678.90");
  EXPECT_EQ(edit->GetWindowText(), "12345678.90");
  QTest::keyClick(edit, Qt::Key_Minus);
  EXPECT_EQ(edit->text(), "-12,345,678.90");
  QTest::keyClick(edit, Qt::Key_Home);
  QTest::keyClick(edit, Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(edit->text(), "0.00");

  // Without decimals the fraction is cut, not rounded, so .89 is dropped. Nine digits exceed the
  // eight allowed and give four stars, which GetWindowText returns as well.
  edit->SetDecimals(8, 0);
  edit->SetWindowText("1234567.89");
  EXPECT_EQ(edit->text(), "1,234,567");
  edit->SetWindowText("123456789");
  EXPECT_EQ(edit->text(), "****");
  EXPECT_EQ(edit->GetWindowText(), "****");
}

TEST(NumEditWidgetTest, AnIntegerFieldLeftEmptyShowsZero) {
  FieldWindow w;
  auto* edit = w.Put(new CNumEdit);
  edit->SetDecimals(8, 0);
  edit->SetText("");
  EXPECT_EQ(edit->text(), "0");
  EXPECT_EQ(edit->cursorPosition(), 1);
  edit->SetDecimals(8, 2);
  edit->SetText("");
  EXPECT_EQ(edit->text(), "");  // a control with decimals leaves it
}

class InPlaceNumEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qvtest::app();
    grid.resize(300, 120);
    grid.setFocusPolicy(Qt::StrongFocus);
    grid.show();
    QApplication::setActiveWindow(&grid);
    // Qt reports focus only in the active window, so the hasFocus checks and the end by lost focus
    // need this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&grid));
    field.type = 'N';
    field.width = 10;
    field.decimals = 2;
  }

  // Opens an editor on row 3, column 2 and records its end.
  CInPlaceNumEdit* Open(const std::string& text, int typed, QRect rect = QRect(100, 20, 80, 22)) {
    // 600, 3 and 2 are the id, row and column that EditEnded must hand back. The typed value is
    // the character or key code that started the editing, 1 standing for a click. The editor gets
    // the address of field, so a test changes the descriptor before it calls Open.
    auto* editor = new CInPlaceNumEdit(&grid, rect, 600, 3, 2, text, typed, &field);
    QObject::connect(editor, &CInPlaceNumEdit::EditEnded,
                     [this](int id, int row, int column, const QByteArray& text, int key) {
                       ended.push_back({id, row, column, text.toStdString(), key});
                     });
    QCoreApplication::processEvents();
    return editor;
  }

  // One EditEnded report. The text is a copy, so it can still be read once the editor is gone.
  struct End {
    int id, row, column;
    std::string text;
    int key;
  };
  QWidget grid;
  FieldDesc field;
  std::vector<End> ended;
};

TEST_F(InPlaceNumEditTest, TypingADigitReplacesTheCellAndEnterReportsTab) {
  QPointer<CInPlaceNumEdit> editor = Open("1234.5", '5');
  ASSERT_TRUE(editor);
  EXPECT_TRUE(editor->hasFocus());
  EXPECT_EQ(editor->text(), "5.00");
  QTest::keyClick(editor, Qt::Key_Return);
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(ended[0].id, 600);
  EXPECT_EQ(ended[0].row, 3);
  EXPECT_EQ(ended[0].column, 2);
  EXPECT_EQ(ended[0].text, "5.00");
  EXPECT_EQ(ended[0].key, kVkTab);
  // The editor is deleted by a posted event. No event loop runs here, so the event is sent by hand
  // before the guarded pointer is expected to be null.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(editor);
  EXPECT_TRUE(grid.hasFocus());
}

TEST_F(InPlaceNumEditTest, BackspaceKeepsTheTextAndEscapeRestoresIt) {
  QPointer<CInPlaceNumEdit> editor = Open("1234.5", kVkBack);
  EXPECT_EQ(editor->text(), "1,234.50");
  EXPECT_EQ(editor->cursorPosition(), 8);
  EXPECT_FALSE(editor->hasSelectedText());
  QTest::keyClick(editor, Qt::Key_Backspace);
  EXPECT_EQ(editor->text(), "1,234.50");  // Backspace behind the decimals pads them again
  // Behind the last decimal these digits find no place. Escape then reports the cell's number in
  // its full form, 1234.50 for the 1234.5 given.
  QTest::keyClicks(editor, "99");
  QTest::keyClick(editor, Qt::Key_Escape);
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(ended[0].text, "1234.50");
  EXPECT_EQ(ended[0].key, kVkEscape);
}

TEST_F(InPlaceNumEditTest, TheKeysThatEndTheEditing) {
  // Plain Up is reported as Left, and only Ctrl+Up as Up. The other keys are reported as
  // themselves.
  const struct {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int reported;
  } cases[] = {
      {Qt::Key_Up, Qt::NoModifier, kVkLeft},   {Qt::Key_Up, Qt::ControlModifier, kVkUp},
      {Qt::Key_Down, Qt::NoModifier, kVkDown}, {Qt::Key_PageDown, Qt::NoModifier, kVkNext},
      {Qt::Key_Tab, Qt::NoModifier, kVkTab},   {Qt::Key_F7, Qt::NoModifier, kVkF7},
      {Qt::Key_F9, Qt::NoModifier, kVkF9},
  };
  for (const auto& c : cases) {
    ended.clear();
    CInPlaceNumEdit* editor = Open("7", 1);
    EXPECT_EQ(editor->LastKey(), kVkReturn);  // started by a click
    EXPECT_EQ(editor->selectedText(), "7.00");
    QTest::keyClick(editor, c.key, c.modifiers);
    ASSERT_EQ(ended.size(), 1u) << c.key;
    EXPECT_EQ(ended[0].key, c.reported) << c.key;
  }
  // Shift+Tab and F24 stay in the editor; losing the focus ends it once.
  ended.clear();
  CInPlaceNumEdit* editor = Open("7", 1);
  QTest::keyClick(editor, Qt::Key_Backtab, Qt::ShiftModifier);
  QTest::keyClick(editor, Qt::Key_F24);
  EXPECT_TRUE(ended.empty());
  // Sets the key that the coming end by lost focus reports.
  editor->SetLastKeyEnter();
  grid.setFocus();
  // The lost focus has already ended the editing. The editor still exists, as its deletion waits
  // in the queue, and this second end must not add a report.
  editor->EndEdit();
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(ended[0].key, kVkReturn);
}

TEST_F(InPlaceNumEditTest, ALongNumberWidensTheEditorUpToTheGridsEdge) {
  field.width = 14;
  // The cell starts at 200 in a grid 300 wide, so the editor can grow from 40 to 100 pixels before
  // it meets the right edge.
  CInPlaceNumEdit* editor = Open("0", 1, QRect(200, 20, 40, 22));
  QTest::keyClicks(editor, "12345678901");
  EXPECT_EQ(editor->text(), "12,345,678,901.00");
  EXPECT_GT(editor->width(), 40);
  EXPECT_EQ(editor->geometry().right(), grid.rect().right());
}

TEST_F(InPlaceNumEditTest, AnEditBtFieldGetsADropButtonThatNeverEndsTheEditing) {
  field.kind = kFieldEditButton;
  field.type = 'B';
  CInPlaceNumEdit* editor = Open("12", 1);
  EXPECT_EQ(editor->text(), "12.00");  // a 'B' field: 12 digits, the field's decimals
  CDropButton* button = editor->DropButton();
  ASSERT_NE(button, nullptr);
  // The cell covers 100 to 179. The button stands two pixels to its right, 20 wide and as high as
  // the cell.
  EXPECT_EQ(button->geometry(), QRect(182, 20, 20, 22));
  EXPECT_EQ(button->Target(), editor);
  EXPECT_EQ(button->Key(), kVkF24);
  // A button that took the focus on a click would end the editing through the editor's loss of it.
  EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
  QPointer<CInPlaceNumEdit> alive = editor;
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, 5));
  QCoreApplication::processEvents();
  ASSERT_TRUE(alive);
  EXPECT_TRUE(editor->hasFocus());
  EXPECT_TRUE(ended.empty());
}

}  // namespace
