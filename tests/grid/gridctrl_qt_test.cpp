// The grid control on the offscreen platform: its in-place editors driven
// by keys and clicks, the mouse (drag selection, auto-scroll, dividers,
// title tips, the wheel) and what it paints.
// The field descriptor comes first: Qt's keywords would rename a member of it.
#include "forms/screendef.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QImage>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <algorithm>
#include <functional>

#include "base/cp874literal.h"
#include "forms/fieldedit_qt.h"
#include "grid/editbutton_qt.h"
#include "grid/gridctrl_qt.h"
#include "grid/gridinplace_qt.h"
#include "grid/imagelist_qt.h"
#include "shell/calcresult_qt.h"
#include "support/qt_app.h"

namespace {

// Puts a live ten by four grid, with one header row and one header column, into an active window
// so that real focus changes and key events reach it. Tests set up the field and the cell text,
// call Open, send keys or clicks to the editor it returns, and then read what the grid reported
// from the list of ended edits. The line edit below the grid is there to take the focus away from
// an editor.
class GridTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qvtest::app();
    window.resize(420, 260);
    grid = new CGridCtrl(10, 4, 1, 1, &window);
    grid->setGeometry(0, 0, 400, 200);
    other = new QLineEdit(&window);
    other->setGeometry(0, 220, 100, 24);
    for (int c = 0; c < 4; ++c) grid->SetColumnWidth(c, 80);
    for (int r = 0; r < 10; ++r) grid->SetRowHeight(r, 20);
    grid->SetItemText(2, 1, "abc");
    // Each finished edit adds one pair, its text and its key code, in the order reported. Tests
    // that open several editors clear the list before each one, so a size of one also proves that
    // nothing was reported twice.
    QObject::connect(grid, &CGridCtrl::EndLabelEdit, [this](int, int, const QByteArray& text, int key) {
      ended.emplace_back(text.toStdString(), key);
    });
    window.show();
    QApplication::setActiveWindow(&window);
    // Focus changes are only dependable in an active window. A failure here is fatal, and
    // googletest then skips the test body.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    grid->setFocus();
    // The same cell that Open edits. The click test also needs it to be the focus cell already,
    // because a click opens the editor only there.
    grid->SetFocusCell(2, 1);
    field.controlId = 612;
    field.width = 20;
    field.type = 'C';
  }

  // Opens the focus cell's editor as the bound grid would.
  QWidget* Open(unsigned format, int first, const std::string& picture = "") {
    // The format chooses the kind of editor, so it has to be set before Edit is called. The
    // field's address goes in with the same call, so tests fill in the field before they call
    // Open.
    CGridCellBase* cell = grid->GetCell(2, 1);
    cell->SetFormat(format);
    GridRect rect;
    grid->GetCellRect(2, 1, &rect);
    // The right and bottom edges are each passed one pixel further out than GetCellRect gives
    // them.
    EXPECT_TRUE(cell->Edit(2, 1, GridRect{rect.left, rect.top, rect.right + 1, rect.bottom + 1}, -1, -1,
                           kEditorCtrlId, static_cast<unsigned>(first), picture.c_str(), 0, &field));
    // Lets queued events run before the caller looks at the editor. The result is null when no
    // editor is open, which is why callers assert on it first.
    QCoreApplication::processEvents();
    return grid->EditorWindow();
  }

  // Before the window: an editor still open when the window goes reports its end.
  std::vector<std::pair<std::string, int>> ended;
  FieldDesc field;
  QWidget window;
  // Both widgets are children of the window, which deletes them with itself, so the fixture has no
  // teardown.
  CGridCtrl* grid = nullptr;
  QLineEdit* other = nullptr;
};

// One key press and the code the grid should report for it. The name only labels a failure.
struct KeyCase {
  const char* name;
  int key;
  Qt::KeyboardModifiers modifiers;
  int expected;  // -1: the editor stays open
};

// Runs ten keys through three kinds of editor, thirty editors in all. The reported codes are the
// grid's own rather than Qt's: Return gives 9 just as Tab does, and Up gives 37 but 38 with Ctrl.
TEST_F(GridTest, EditorsEndOnTheirKeys) {
  const KeyCase mask_cases[] = {
      {"Tab", Qt::Key_Tab, Qt::NoModifier, 9},          {"Enter", Qt::Key_Return, Qt::NoModifier, 9},
      {"PgDn", Qt::Key_PageDown, Qt::NoModifier, 34},   {"Up", Qt::Key_Up, Qt::NoModifier, 37},
      {"Ctrl+Up", Qt::Key_Up, Qt::ControlModifier, 38}, {"Shift+Tab", Qt::Key_Backtab, Qt::ShiftModifier, -1},
      {"F6", Qt::Key_F6, Qt::NoModifier, 117},          {"F7", Qt::Key_F7, Qt::NoModifier, 118},
      {"F9", Qt::Key_F9, Qt::NoModifier, 120},          {"Esc", Qt::Key_Escape, Qt::NoModifier, 27},
  };
  struct Kind {
    const char* name;
    unsigned format;
  };
  const Kind kinds[] = {{"mask", DT_LEFT}, {"date", DT_DATECOLUMN}, {"number", DT_RIGHT | DT_NOPREFIX}};
  for (const Kind& kind : kinds) {
    for (const KeyCase& c : mask_cases) {
      // The date editor has no link key; the numeric one ends on F7 too.
      int expected = c.expected;
      if (std::string(kind.name) == "date" && c.key == Qt::Key_F7) expected = -1;
      // The type has to agree with the format, and so does the text set below: the date editor
      // gets an eight-digit date, the other two get "12".
      field.type = kind.format == DT_LEFT ? 'C' : kind.format == DT_DATECOLUMN ? 'D' : 'N';
      ended.clear();
      grid->SetItemText(2, 1, kind.format == DT_DATECOLUMN ? "20040315" : "12");
      // A guarded pointer, since the key may end the editor and have it deleted while events are
      // processed.
      QPointer<QWidget> editor = Open(kind.format, 0);
      ASSERT_NE(editor, nullptr) << kind.name << " " << c.name;
      QTest::keyClick(editor, static_cast<Qt::Key>(c.key), c.modifiers);
      QCoreApplication::processEvents();
      if (expected < 0) {
        EXPECT_TRUE(ended.empty()) << kind.name << " " << c.name;
        // A key that leaves the editor open must have reported nothing. The test then closes the
        // editor itself, so that the next pass starts with none; whatever this reports is dropped
        // by the clear at the top of the loop.
        grid->EndEditing();
        QCoreApplication::processEvents();
      } else {
        ASSERT_EQ(ended.size(), 1u) << kind.name << " " << c.name;
        EXPECT_EQ(ended[0].second, expected) << kind.name << " " << c.name;
        // Ending by a key hands the focus back to the grid, so the user can go on from there with
        // the keyboard.
        EXPECT_TRUE(grid->hasFocus()) << kind.name << " " << c.name;
      }
      EXPECT_FALSE(grid->IsItemEditing(2, 1)) << kind.name << " " << c.name;
    }
  }
}

TEST_F(GridTest, EscapeReportsTheInitialText) {
  struct Case {
    unsigned format;
    char type;
    const char* text;
    int typed;
  };
  // Each editor opens with a character already typed into it, so its text differs from the cell's
  // when Escape is pressed.
  for (const Case& c : {Case{DT_LEFT, 'C', "abc", 'x'}, Case{DT_DATECOLUMN, 'D', "20040315", '7'}}) {
    ended.clear();
    field.type = c.type;
    grid->SetItemText(2, 1, c.text);
    QWidget* editor = Open(c.format, c.typed);
    ASSERT_NE(editor, nullptr) << c.text;
    // Proves that the typed character is really in the editor. Without this, the checks after
    // Escape would also pass for an editor that had ignored it.
    EXPECT_NE(static_cast<CFieldEdit*>(editor)->GetText().find(static_cast<char>(c.typed)), std::string::npos)
        << c.text;
    QTest::keyClick(editor, Qt::Key_Escape);
    // No events are processed between the key and this check, so the end has to be reported while
    // the key is being handled.
    ASSERT_EQ(ended.size(), 1u) << c.text;
    // Only the beginning is compared, which allows for an editor that pads its text. For "abc" the
    // first three characters must match, and the 'x' typed on opening must not be among them.
    EXPECT_EQ(ended[0].first.substr(0, std::string(c.text).size()), c.text);
    EXPECT_EQ(ended[0].second, 27) << c.text;
    EXPECT_EQ(grid->GetItemText(2, 1), c.text);
  }
}

TEST_F(GridTest, NoBreakSpaceShownAs95IsReportedAsA0) {
  grid->SetItemText(2, 1, "");
  // Opens the editor with byte 0x95 as its first character. The letter typed next shows that only
  // this byte is changed in the report.
  QWidget* editor = Open(DT_LEFT, 0x95);
  ASSERT_NE(editor, nullptr);
  QTest::keyClick(editor, Qt::Key_A);
  QTest::keyClick(editor, Qt::Key_Tab);
  ASSERT_EQ(ended.size(), 1u);
  // The literal is in two parts because a hex escape takes in every hex digit after it: "\xA0a"
  // would be read as one escape, not as the byte A0 and the letter a.
  EXPECT_EQ(ended[0].first.substr(0, 2), "\xA0" "a");
  EXPECT_EQ(ended[0].first.find('\x95'), std::string::npos);
}

TEST_F(GridTest, ListEndsOnItsKeys) {
  // A list field with one-character values: A, B and C stand beside Alpha, Beta and Gamma in the
  // same order. The cell holds the display text, not the value.
  field.kind = kFieldComboBox;
  field.width = 1;
  field.comboValues = "ABC";
  field.comboTexts = {"Alpha", "Beta", "Gamma"};
  const KeyCase cases[] = {
      {"Tab", Qt::Key_Tab, Qt::NoModifier, 9},
      {"Enter", Qt::Key_Return, Qt::NoModifier, 9},
      {"Ctrl+Down", Qt::Key_Down, Qt::ControlModifier, 40},
      {"Esc", Qt::Key_Escape, Qt::NoModifier, 27},
  };
  for (const KeyCase& c : cases) {
    ended.clear();
    grid->SetItemText(2, 1, "Beta");
    // The cast gives null for any other kind of editor, so the assertion also proves that the
    // field kind opened a list.
    auto* list = qobject_cast<CGridInPlaceList*>(Open(DT_LEFT, 0));
    ASSERT_NE(list, nullptr) << c.name;
    EXPECT_EQ(list->currentText(), QStringLiteral("Beta"));
    EXPECT_LE(list->GetCorrectDropWidth(), 200);
    // Down without Ctrl moves inside the list.
    QWidget* keys = list->view()->isVisible() ? static_cast<QWidget*>(list->view()) : list;
    // An open popup takes the keys itself, so they are sent to its view when that is visible and
    // to the list otherwise.
    QTest::keyClick(keys, Qt::Key_Down);
    EXPECT_TRUE(ended.empty()) << c.name;
    QTest::keyClick(keys, static_cast<Qt::Key>(c.key), c.modifiers);
    QCoreApplication::processEvents();
    ASSERT_EQ(ended.size(), 1u) << c.name;
    EXPECT_EQ(ended[0].second, c.expected) << c.name;
    // The list starts on Beta and Down moves it to Gamma. Escape gives back the starting text,
    // while the other keys report the new one.
    EXPECT_EQ(ended[0].first, c.expected == 27 ? "Beta" : "Gamma") << c.name;
  }
  // A list left by a click elsewhere ends with no key.
  ended.clear();
  auto* list = qobject_cast<CGridInPlaceList*>(Open(DT_LEFT, 1));
  ASSERT_NE(list, nullptr);
  // The popup is closed first, so that the click is one outside a plain list and just moves the
  // focus to the line edit.
  list->hidePopup();
  QTest::mouseClick(other, Qt::LeftButton);
  QCoreApplication::processEvents();
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(ended[0].second, 0);
}

TEST_F(GridTest, ListDropsAtMost200WideInLightBlue) {
  field.kind = kFieldComboBox;
  field.width = 1;
  field.comboValues = "AB";
  // Eighty wide letters need far more than 200 pixels, so the limit decides the width. The second
  // text is one letter longer to keep the two entries distinct.
  const std::string wide(80, 'W');
  field.comboTexts = {wide, wide + "X"};
  auto* list = qobject_cast<CGridInPlaceList*>(Open(DT_LEFT, 0));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->GetCorrectDropWidth(), 200);
  EXPECT_EQ(list->view()->width(), 200);
  // The line count is 4 although the list has only two entries.
  EXPECT_EQ(list->Lines(), 4);
  EXPECT_EQ(list->view()->palette().color(QPalette::Base), QColor(100, 241, 249));
  EXPECT_EQ(list->view()->palette().color(QPalette::Text), QColor(Qt::black));
  QTest::keyClick(list->view()->isVisible() ? static_cast<QWidget*>(list->view()) : list, Qt::Key_Tab);
  QCoreApplication::processEvents();
  ASSERT_EQ(ended.size(), 1u);
  // No display strings: the list still opens and ends.
  ended.clear();
  // With neither values nor texts the list has no entries, so Return must cope with having no
  // current one. It reports an empty text with the usual 9.
  field.comboValues.clear();
  field.comboTexts.clear();
  list = qobject_cast<CGridInPlaceList*>(Open(DT_LEFT, 0));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->count(), 0);
  QTest::keyClick(list->view()->isVisible() ? static_cast<QWidget*>(list->view()) : list, Qt::Key_Return);
  QCoreApplication::processEvents();
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(ended[0], std::make_pair(std::string(), 9));
}

TEST_F(GridTest, EditorOpenedByAClickEndsWithEnterOnAClickElsewhere) {
  std::vector<int> notes;
  // The grid sends other notifications through the same signal. Only the begin and end of an edit
  // are kept, so the comparison at the end checks their order and that each came once.
  QObject::connect(grid, &CGridCtrl::Notify, [&](int, int, int code) {
    if (code == GVN_BEGINLABELEDIT || code == GVN_ENDLABELEDIT) notes.push_back(code);
  });
  GridRect rect;
  grid->GetCellRect(2, 1, &rect);
  // A click on the focus cell opens its editor when the button goes up.
  QTest::mouseClick(grid, Qt::LeftButton, Qt::NoModifier, QPoint(rect.left + 5, rect.top + 5));
  QCoreApplication::processEvents();
  QWidget* editor = grid->EditorWindow();
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(grid->IsItemEditing(2, 1));
  QTest::mouseClick(other, Qt::LeftButton);
  QCoreApplication::processEvents();
  ASSERT_EQ(ended.size(), 1u);
  // Leaving this editor by a click reports 13, whereas pressing Return inside an editor reports 9,
  // so a receiver can tell the two apart.
  EXPECT_EQ(ended[0].second, 13);
  EXPECT_FALSE(grid->IsItemEditing(2, 1));
  EXPECT_EQ(notes, (std::vector<int>{GVN_BEGINLABELEDIT, GVN_ENDLABELEDIT}));
}

// With the edit button kind, F6 on a date runs the picker and the edit ends with 129. In
// EditorsEndOnTheirKeys, where the kind keeps its default, the same key ends the date editor with
// 117.
TEST_F(GridTest, DatePickerEndsWith129) {
  field.kind = kFieldEditButton;
  field.type = 'D';
  struct Case {
    int picked;
    const char* text;
  };
  // A picked date is a number written as year, month and day, so 20040320 becomes the text
  // "20040320". Zero means that nothing was picked: the old date stays, but the edit still ends
  // with 129.
  for (const Case& c : {Case{20040320, "20040320"}, Case{0, "20040315"}}) {
    ended.clear();
    grid->SetItemText(2, 1, "20040315");
    auto* date = qobject_cast<CInPlaceDateEdit*>(Open(DT_DATECOLUMN, 0));
    ASSERT_NE(date, nullptr);
    ASSERT_NE(date->DropButton(), nullptr);
    // The picker is a function held by the editor, so it has to be replaced after each Open. This
    // one returns at once, and checks that it was given the shown date and that the editor counts
    // its picker as open meanwhile.
    date->Core().picker = [&](const std::string& shown) {
      EXPECT_EQ(shown, "20040315");
      EXPECT_TRUE(date->PickerOpen());
      return c.picked;
    };
    QTest::keyClick(date, Qt::Key_F6);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].second, 129);
    EXPECT_EQ(ended[0].first, c.text);
  }
  // The drop button beside the date opens the picker too.
  ended.clear();
  grid->SetItemText(2, 1, "20040315");
  auto* date = qobject_cast<CInPlaceDateEdit*>(Open(DT_DATECOLUMN, 0));
  ASSERT_NE(date, nullptr);
  bool picked = false;
  date->Core().picker = [&](const std::string&) {
    picked = true;
    return 20041231;
  };
  QTest::mouseClick(date->DropButton(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  QCoreApplication::processEvents();
  // Shows that the click itself ran the replaced picker; the date it returned must then be the
  // text reported below.
  EXPECT_TRUE(picked);
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(ended[0], std::make_pair(std::string("20041231"), 129));
}

// Some characters may start an edit and others are dropped. An empty editor can still show padding
// or a date pattern, so each result is compared with the same editor opened without a character,
// not with an empty string.
TEST_F(GridTest, FirstCharacters) {
  struct Case {
    unsigned format;
    int first;
    bool typed;
  };
  // The Thai letter is one byte in code page 874, 0xA1. Going through unsigned char keeps it at
  // 161; where plain char is signed it would become -95 and no longer be a character code.
  const unsigned char thai = static_cast<unsigned char>(QV_CP874("ก")[0]);
  const Case cases[] = {
      {DT_DATECOLUMN, '5', true}, {DT_DATECOLUMN, ' ', false}, {DT_LEFT, '!', false},
      {DT_LEFT, '(', false},      {DT_LEFT, thai, true},       {DT_LEFT, 'q', true},
  };
  auto shown_after = [&](unsigned format, int first) {
    grid->SetItemText(2, 1, "");
    field.type = format == DT_DATECOLUMN ? 'D' : 'C';
    auto* edit = qobject_cast<CFieldEdit*>(Open(format, first));
    // The text is read before the edit is ended, because the editor may be gone afterwards. A
    // question mark stands for no editor of the expected type.
    const std::string shown = edit != nullptr ? edit->GetText() : "?";
    grid->EndEditing();
    QCoreApplication::processEvents();
    return shown;
  };
  for (const Case& c : cases) {
    const std::string untouched = shown_after(c.format, 0);
    const std::string shown = shown_after(c.format, c.first);
    EXPECT_EQ(shown != untouched, c.typed) << c.first << " gives [" << shown << "] format " << c.format;
    // A changed text is not enough for an accepted character: the character itself must be there
    // too, as the same single byte.
    if (c.typed) {
      EXPECT_NE(shown.find(static_cast<char>(c.first)), std::string::npos) << c.first;
    }
  }
}

TEST_F(GridTest, ThaiTypedIntoTheGridOpensTheEditorWithIt) {
  grid->SetItemText(2, 1, "");
  // The commit string is sent straight to the grid, so no input method has to be installed. It
  // arrives as Unicode, and the editor must hold it as one byte of code page 874.
  QInputMethodEvent event;
  event.setCommitString(QString::fromUtf8("ก"));
  QApplication::sendEvent(grid, &event);
  QCoreApplication::processEvents();
  auto* edit = qobject_cast<CFieldEdit*>(grid->EditorWindow());
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->GetText().substr(0, 1), QV_CP874("ก"));
  // A letter key typed into the grid does the same.
  grid->EndEditing();
  QCoreApplication::processEvents();
  // The key press below is meant for the grid, so the focus goes back to it once the first editor
  // is closed.
  grid->setFocus();
  QTest::keyClick(grid, Qt::Key_K);
  QCoreApplication::processEvents();
  edit = qobject_cast<CFieldEdit*>(grid->EditorWindow());
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->GetText().substr(0, 1), "k");
}

TEST_F(GridTest, DropAndLinkButtons) {
  field.kind = kFieldEditButton;
  // A non-zero link gives the editor its second button, below the drop button.
  field.link = 1;
  struct Case {
    bool link;
    int key;
  };
  for (const Case& c : {Case{false, 117}, Case{true, 118}}) {
    ended.clear();
    auto* edit = qobject_cast<CInPlaceMaskEdit*>(Open(DT_LEFT, 0));
    ASSERT_NE(edit, nullptr);
    auto* drop = qobject_cast<CGridEditButton*>(edit->DropButton());
    auto* link = qobject_cast<CGridEditButton*>(edit->LinkButton());
    ASSERT_NE(drop, nullptr);
    ASSERT_NE(link, nullptr);
    // QRect's right edge is the last pixel inside, so adding one gives the first pixel beside the
    // editor. The drop button is 20 pixels high and the link button starts 20 pixels down, so the
    // two meet without overlapping.
    EXPECT_EQ(drop->geometry(), QRect(edit->geometry().right() + 1, edit->y(), 18, 20));
    EXPECT_EQ(link->geometry(), QRect(edit->geometry().right() + 1, edit->y() + 20, 18, 11));
    EXPECT_EQ(drop->CurrentFace(), 28422);
    EXPECT_EQ(link->CurrentFace(), 28434);
    // Taken before the press, to be compared with the pressed button. A new face number alone
    // would not prove that the button was repainted.
    const QImage up = drop->grab().toImage();
    CGridEditButton* button = c.link ? link : drop;
    QTest::mousePress(button, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(button->CurrentFace(), c.link ? 28435 : 28423);
    if (!c.link) {
      EXPECT_NE(drop->grab().toImage(), up);
    }
    QTest::mouseRelease(button, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QCoreApplication::processEvents();
    ASSERT_EQ(ended.size(), 1u);
    // The buttons report the same codes as their keys: 117 like F6 for the drop button, 118 like
    // F7 for the link button.
    EXPECT_EQ(ended[0].second, c.key);
  }
}

TEST_F(GridTest, MaskEditorWidensWithinTheGrid) {
  // Wide enough for all sixty letters below, so that the grid's edge, not the field's width, stops
  // the editor from growing.
  field.width = 60;
  for (bool button : {false, true}) {
    field.kind = button ? kFieldEditButton : kFieldEdit;
    grid->SetItemText(2, 1, "");
    auto* edit = qobject_cast<CInPlaceMaskEdit*>(Open(DT_LEFT, 0));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->DropButton() != nullptr, button);
    for (int i = 0; i < 60; ++i) QTest::keyClick(edit, Qt::Key_W);
    // The grid is 400 pixels wide. Without a button the editor may reach 400; with one it stops at
    // 381, which leaves 18 pixels for the button and one between them. The button then starts at
    // 382 and ends exactly at the grid's edge.
    EXPECT_EQ(edit->geometry().right() + 1, grid->rect().right() + 1 - (button ? 19 : 0));
    if (button) {
      EXPECT_EQ(edit->DropButton()->x(), edit->geometry().right() + 2);
    }
    grid->EndEditing();
    QCoreApplication::processEvents();
  }
}

TEST_F(GridTest, MaskEditorTakesThePictureOrTheFieldWidth) {
  // With a picture the text is padded to the field's width.
  field.width = 4;
  grid->SetItemText(2, 1, "ab");
  auto* edit = qobject_cast<CInPlaceMaskEdit*>(Open(DT_LEFT, 0, "XXXX"));
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->GetWindowText(), "ab  ");
  EXPECT_FALSE(edit->hasSelectedText());
  grid->EndEditing();
  QCoreApplication::processEvents();
  // Without one the field's width limits what is typed.
  field.width = 5;
  grid->SetItemText(2, 1, "");
  edit = qobject_cast<CInPlaceMaskEdit*>(Open(DT_LEFT, 0));
  ASSERT_NE(edit, nullptr);
  // Eight keys are sent and five are accepted. Without Shift the key gives a small letter, hence
  // the w's.
  for (int i = 0; i < 8; ++i) QTest::keyClick(edit, Qt::Key_W);
  EXPECT_EQ(edit->GetWindowText(), "wwwww");
  grid->EndEditing();
  QCoreApplication::processEvents();
  // Twenty '!' start with the whole text selected; five do not.
  for (int marks : {20, 5}) {
    field.width = marks;
    grid->SetItemText(2, 1, "abc");
    // The picture is as long as the field is wide, so the two passes differ only in the number of
    // marks.
    edit = qobject_cast<CInPlaceMaskEdit*>(Open(DT_LEFT, 0, std::string(static_cast<size_t>(marks), '!')));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->hasSelectedText(), marks == 20) << marks;
    if (marks == 20) {
      // Both sides are trimmed, so it does not matter whether the padding is part of the
      // selection.
      EXPECT_EQ(edit->selectedText().trimmed(), edit->text().trimmed());
    }
    grid->EndEditing();
    QCoreApplication::processEvents();
  }
}

TEST_F(GridTest, PendingCalculatorTextIsCutToThePicture) {
  // This text is kept outside the fixture and is taken up by the next editor that opens, so it
  // must be set before Open.
  PendingEditText() = "1234567890";
  field.width = 4;
  QWidget* editor = Open(DT_LEFT, 0, "XXXX");
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(static_cast<CFieldEdit*>(editor)->GetText(), "1234");
  // The editor has to use the text up. If it stayed, the next editor to open would start with it
  // as well, even in another test.
  EXPECT_TRUE(PendingEditText().empty());
}

TEST_F(GridTest, EndingTwiceReportsOnce) {
  // Slots run in the order they were connected, so the fixture has already noted the first end
  // when this one asks for another. The cell must see that it is ending; a second report would
  // make the count two.
  QObject::connect(grid, &CGridCtrl::EndLabelEdit, [this](int row, int col, const QByteArray&, int) {
    grid->GetCell(row, col)->EndEdit();  // an end from inside the end
  });
  QWidget* editor = Open(DT_LEFT, 0);
  ASSERT_NE(editor, nullptr);
  QTest::keyClick(editor, Qt::Key_Tab);
  EXPECT_EQ(ended.size(), 1u);
}

TEST_F(GridTest, EditorGoneLeavesNoDanglingCell) {
  QPointer<QWidget> editor = Open(DT_LEFT, 0);
  ASSERT_NE(editor, nullptr);
  // Deletes the editor behind the cell's back instead of ending the edit. The cell must forget its
  // pointer, or the next edit would use a deleted widget.
  delete editor.data();
  EXPECT_EQ(grid->GetCell(2, 1)->GetEditWnd(), nullptr);
  // Typing into the grid opens a new editor.
  grid->setFocus();
  QTest::keyClick(grid, Qt::Key_Z);
  QCoreApplication::processEvents();
  EXPECT_NE(grid->EditorWindow(), nullptr);
  // The grid going with an editor open.
  auto* doomed = new CGridCtrl(3, 3, 0, 0, &window);
  doomed->setGeometry(0, 0, 200, 60);
  doomed->show();
  doomed->SetFocusCell(1, 1);
  // Opens an editor in a second grid, which has no headers, with 'a' as its first character. The
  // guarded pointer below then shows whether deleting the grid takes the editor with it.
  doomed->OnEditCell(1, 1, -1, -1, 'a');
  QPointer<QWidget> open = doomed->EditorWindow();
  ASSERT_NE(open, nullptr);
  delete doomed;
  EXPECT_TRUE(open.isNull());
}

TEST_F(GridTest, EditorColours) {
  auto* edit = qobject_cast<QLineEdit*>(Open(DT_LEFT, 0));
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->palette().color(QPalette::Base), QColor(194, 253, 155));
  // What it shows: the colour fills the edit right of its text.
  const QPoint inside(edit->width() - 5, edit->height() / 2);
  EXPECT_EQ(edit->grab().toImage().pixelColor(inside), QColor(194, 253, 155));
  QPointer<QLineEdit> guard = edit;
  // Losing the focus turns the background white. No events are processed from here on, because the
  // editor is only waiting to be deleted and the checks below still read it.
  other->setFocus();
  ASSERT_FALSE(guard.isNull());  // deleted later
  EXPECT_EQ(edit->palette().color(QPalette::Base), QColor(255, 255, 255));
  EXPECT_EQ(edit->grab().toImage().pixelColor(inside), QColor(255, 255, 255));
}

TEST_F(GridTest, FontAndPaletteChangesReachTheDefaultCells) {
  // Fetched once and used after both changes, so the grid has to update this default cell in place
  // rather than replace it.
  const CGridDefaultCell* def = grid->GetDefaultCell(false, false);
  QFont big = grid->font();
  big.setPixelSize(30);
  grid->setFont(big);
  const QFontMetrics metrics(big);
  EXPECT_EQ(def->GetWidth(), metrics.horizontalAdvance(QStringLiteral(" XXXXXXXXXXXX ")));
  // One and a half times the font height in whole numbers: a height of 35 would give 105 / 2 = 52.
  EXPECT_EQ(def->GetHeight(), metrics.height() * 3 / 2);
  EXPECT_EQ(def->GetMargin(), static_cast<unsigned>(metrics.horizontalAdvance(QLatin1Char(' '))));
  QPalette dark = grid->palette();
  dark.setColor(QPalette::Base, QColor(10, 20, 30));
  dark.setColor(QPalette::Button, QColor(40, 50, 60));
  grid->setPalette(dark);
  // The palette's base colour goes to the plain default cell and its button colour to the fixed
  // one.
  EXPECT_EQ(def->GetBackClr(), RGB(10, 20, 30));
  EXPECT_EQ(grid->GetDefaultCell(true, false)->GetBackClr(), RGB(40, 50, 60));
}

TEST_F(GridTest, DragSelectionWithCtrlAndShift) {
  // Asks for the rectangle on each call, so the point stays right if the grid has scrolled in
  // between.
  auto centre = [&](int r, int c) {
    GridRect rect;
    grid->GetCellRect(r, c, &rect);
    return QPoint((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
  };
  QTest::mousePress(grid, Qt::LeftButton, Qt::NoModifier, centre(1, 1));
  QTest::mouseMove(grid, centre(3, 2));
  QTest::mouseRelease(grid, Qt::LeftButton, Qt::NoModifier, centre(3, 2));
  EXPECT_EQ(grid->GetSelectedCellRange(), CCellRange(1, 1, 3, 2));
  EXPECT_EQ(grid->GetFocusCell(), CCellID(3, 2));
  // Ctrl adds a second block.
  QTest::mousePress(grid, Qt::LeftButton, Qt::ControlModifier, centre(6, 3));
  QTest::mouseRelease(grid, Qt::LeftButton, Qt::ControlModifier, centre(6, 3));
  EXPECT_TRUE(grid->IsCellSelected(1, 1));
  EXPECT_TRUE(grid->IsCellSelected(6, 3));
  // The dragged block covers three rows and two columns, six cells, and the Ctrl click adds one
  // more.
  EXPECT_EQ(grid->GetSelectedCount(), 7u);
  // Shift extends from the start cell and drops the Ctrl block.
  QTest::mousePress(grid, Qt::LeftButton, Qt::ShiftModifier, centre(7, 2));
  QTest::mouseRelease(grid, Qt::LeftButton, Qt::ShiftModifier, centre(7, 2));
  // The Ctrl click made (6, 3) the start cell. Extending to (7, 2) goes down and to the left, and
  // the range comes back with its corners put in order, from (6, 2) to (7, 3).
  EXPECT_EQ(grid->GetSelectedCellRange(), CCellRange(6, 2, 7, 3));
  EXPECT_FALSE(grid->IsCellSelected(1, 1));
  // A click on the header selects the column.
  QTest::mouseClick(grid, Qt::LeftButton, Qt::NoModifier, centre(0, 2));
  // The column is selected from row 1 on; the header cell that was clicked is not part of the
  // range.
  EXPECT_EQ(grid->GetSelectedCellRange(), CCellRange(1, 2, 9, 2));
}

TEST_F(GridTest, DragBelowTheGridScrollsARowATick) {
  // Forty rows of 20 pixels need 800 pixels in a grid 200 high, which leaves plenty to scroll.
  grid->SetRowCount(40);
  GridRect rect;
  grid->GetCellRect(3, 1, &rect);
  QTest::mousePress(grid, Qt::LeftButton, Qt::NoModifier, QPoint(rect.left + 5, rect.top + 5));
  EXPECT_TRUE(grid->AutoScrollTimer()->isActive());
  EXPECT_EQ(grid->AutoScrollTimer()->interval(), 25);
  QTest::mouseMove(grid, QPoint(rect.left + 5, grid->height() + 30));
  // Read after the mouse has moved below the grid, since that move may already have moved the
  // focus cell.
  const int before = grid->GetFocusCell().row;
  // The ticks are called by hand and no events run between them, so the timer cannot add one of
  // its own and the count is exactly three rows.
  for (int i = 0; i < 3; ++i) grid->AutoScrollTick();
  EXPECT_EQ(grid->GetFocusCell().row, before + 3);
  EXPECT_TRUE(grid->IsCellSelected(3, 1));
  EXPECT_TRUE(grid->IsCellSelected(before + 3, 1));
  // The timer's own ticks.
  for (int i = 0; i < 100 && grid->GetFocusCell().row <= before + 3; ++i) QTest::qWait(20);
  EXPECT_GT(grid->GetFocusCell().row, before + 3);
  QTest::mouseRelease(grid, Qt::LeftButton, Qt::NoModifier, QPoint(rect.left + 5, grid->height() + 30));
  EXPECT_FALSE(grid->AutoScrollTimer()->isActive());
}

TEST_F(GridTest, DividersDraggedAndDoubleClicked) {
  // Column 1's right edge in the header.
  int x = 0, y = 0;
  grid->GetCellOrigin(0, 2, &x, &y);
  // The origin of column 2 is the first pixel past column 1, so one pixel less is on the divider.
  // Dragging from x - 1 to x + 29 is 30 pixels, which takes the width from 80 to 110.
  QTest::mousePress(grid, Qt::LeftButton, Qt::NoModifier, QPoint(x - 1, 5));
  QTest::mouseMove(grid, QPoint(x + 29, 5));
  QTest::mouseRelease(grid, Qt::LeftButton, Qt::NoModifier, QPoint(x + 29, 5));
  EXPECT_EQ(grid->GetColumnWidth(1), 110);
  // A double click sizes the column to its widest cell.
  grid->SetItemText(4, 1, "a much longer text than the column");
  // Column 2 has moved by those 30 pixels, so the divider's place has to be looked up again.
  grid->GetCellOrigin(0, 2, &x, &y);
  QTest::mouseDClick(grid, Qt::LeftButton, Qt::NoModifier, QPoint(x - 1, 5));
  const CGridCellBase* cell = grid->GetCell(4, 1);
  EXPECT_EQ(grid->GetColumnWidth(1), const_cast<CGridCellBase*>(cell)->GetCellExtent(grid->MeasureDC()).cx);
  // A row divider in the fixed column.
  grid->GetCellOrigin(3, 0, &x, &y);
  // Row 2's divider works the same way: from y - 1 to y + 9 is ten pixels, and 20 becomes 30.
  QTest::mousePress(grid, Qt::LeftButton, Qt::NoModifier, QPoint(5, y - 1));
  QTest::mouseMove(grid, QPoint(5, y + 9));
  QTest::mouseRelease(grid, Qt::LeftButton, Qt::NoModifier, QPoint(5, y + 9));
  EXPECT_EQ(grid->GetRowHeight(2), 30);
  // A double click on it sizes the row to its tallest cell.
  grid->SetItemText(2, 2, "one\ntwo");
  grid->GetCell(2, 2)->SetFormat(DT_WORDBREAK);
  grid->GetCellOrigin(3, 0, &x, &y);
  QTest::mouseDClick(grid, Qt::LeftButton, Qt::NoModifier, QPoint(5, y - 1));
  QTest::mouseRelease(grid, Qt::LeftButton, Qt::NoModifier, QPoint(5, y - 1));
  EXPECT_EQ(grid->GetRowHeight(2), grid->GetCell(2, 2)->GetCellExtent(grid->MeasureDC()).cy);
  // Two lines of text need more than the 30 pixels left by the drag, so the row must really have
  // grown and not just kept its height.
  EXPECT_GT(grid->GetRowHeight(2), 30);
}

TEST_F(GridTest, TitleTipShowsACutText) {
  grid->SetItemText(3, 2, "a text far wider than its eighty pixel cell");
  GridRect rect;
  grid->GetCellRect(3, 2, &rect);
  // The tip must come with the move itself: nothing waits before the check.
  QTest::mouseMove(grid, QPoint(rect.left + 10, rect.top + 5));
  ASSERT_TRUE(grid->TitleTip()->isVisible());
  EXPECT_EQ(grid->TitleTip()->text(), QStringLiteral("a text far wider than its eighty pixel cell"));
  grid->GetCellRect(2, 1, &rect);
  QTest::mouseMove(grid, QPoint(rect.left + 10, rect.top + 5));  // "abc" fits
  EXPECT_FALSE(grid->TitleTip()->isVisible());
  // Column 0 shows none; a single header row does, two header rows do not.
  const std::string cut = "a text far wider than its eighty pixel cell";
  struct Case {
    int fixedRows, row, col;
    bool tip;
  };
  // The same text is tried in a header and in a plain cell. Row 1 is a header only while two rows
  // are fixed, and row 2 in the last case shows that plain cells keep their tips then.
  for (const Case& c : {Case{1, 3, 0, false}, Case{1, 0, 2, true}, Case{2, 1, 2, false}, Case{2, 2, 2, true}}) {
    grid->SetFixedRowCount(c.fixedRows);
    grid->SetItemText(c.row, c.col, cut);
    // The four columns end at 320, so this point is to the right of them all. The next move then
    // enters its cell afresh, with no tip left from the case before.
    QTest::mouseMove(grid, QPoint(390, 190));  // away first
    grid->GetCellRect(c.row, c.col, &rect);
    QTest::mouseMove(grid, QPoint(rect.left + 10, rect.top + 5));
    EXPECT_EQ(grid->TitleTip()->isVisible(), c.tip) << c.fixedRows << " " << c.row << "," << c.col;
  }
}

// A grid bound to a table that pages: the keys its bar sends are noted.
class PagedGridCtrl : public CGridCtrl {
 public:
  using CGridCtrl::CGridCtrl;
  // Turns on the two switches a bound grid uses. The scroll bars are reset last, because their
  // range and thumb depend on these switches.
  void Bind() {
    bound_ = true;
    proxy_centring_ = true;
    ResetScrollBars();
  }
  // The key is noted and not acted on, so the grid's rows stay where they are and a test sees only
  // what the bar asked for.
  void SendKeyToSelf(int key) override { keys.push_back(key); }
  std::vector<int> keys;
};

TEST_F(GridTest, PagedBarSendsKeysAndKeepsItsThumbInTheMiddle) {
  auto* paged = new PagedGridCtrl(20, 3, 1, 0, &window);
  paged->setGeometry(0, 0, 300, 120);
  paged->show();
  paged->Bind();
  QScrollBar* bar = paged->VerticalBar();
  ASSERT_TRUE(bar->isVisible());
  EXPECT_EQ(bar->minimum(), 0);
  // The bar has five positions and the thumb rests on the middle one. It does not show a place in
  // the table, only the direction in which the user pushes it.
  EXPECT_EQ(bar->maximum(), 4);
  EXPECT_EQ(bar->value(), 2);
  bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);  // the down arrow
  EXPECT_EQ(paged->keys, std::vector<int>{GK_F17});
  EXPECT_EQ(bar->value(), 2);
  // The first row shown is still row 1: the bar asks for the next record by a key and does not
  // scroll the grid itself.
  EXPECT_EQ(paged->GetTopleftNonFixedCell(true).row, 1);
  paged->keys.clear();
  // Reaching the end of the bar sends a different key from the arrow's, after which the thumb goes
  // back to the middle.
  bar->setSliderPosition(0);  // the thumb dragged to the top
  EXPECT_EQ(paged->keys, std::vector<int>{GK_F23});
  EXPECT_EQ(bar->value(), 2);
  delete paged;
}

TEST_F(GridTest, WheelScrollsThreeLinesANotch) {
  grid->SetRowCount(60);
  grid->SetWheelLines(3);
  auto wheel = [&](int delta) {
    // Only the angle delta is filled in, where 120 units make one notch; the pixel delta stays
    // empty.
    QWheelEvent event(QPointF(50, 50), grid->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(grid, &event);
  };
  wheel(-120);
  EXPECT_EQ(grid->GetTopleftNonFixedCell().row, 4);
  // The bar counts in pixels: three rows of 20 make 60.
  EXPECT_EQ(grid->VerticalBar()->value(), 60);
  // Turns smaller than a notch are added up. Two of 40 make 80 and move nothing; the third reaches
  // 120 and scrolls three rows, from 4 to 7.
  wheel(-40);
  wheel(-40);
  EXPECT_EQ(grid->GetTopleftNonFixedCell().row, 4);
  wheel(-40);
  EXPECT_EQ(grid->GetTopleftNonFixedCell().row, 7);
  // Two notches back are six rows, which returns the grid from row 7 to row 1.
  wheel(240);
  EXPECT_EQ(grid->GetTopleftNonFixedCell().row, 1);
}

// ---------------------------------------------------------------------------
// What the grid paints.

class GridRenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qvtest::app();
    grid = new CGridCtrl(200, 12, 2, 1);
    grid->resize(420, 240);
    grid->SetFormGrid(true);
    for (int c = 0; c < 12; ++c) grid->SetColumnWidth(c, c == 0 ? 20 : 60);
    for (int r = 0; r < 200; ++r) grid->SetRowHeight(r, 18);
    // Neighbouring columns with the same title share it, so columns 1 and 2 come under one "A"
    // while "B" stands over column 3 alone.
    grid->SetItemText(0, 1, "A");
    grid->SetItemText(0, 2, "A");
    grid->SetItemText(0, 3, "B");
    grid->SetItemText(1, 1, "a1");
    grid->SetItemText(1, 2, "a2");
    for (int r = 2; r < 200; ++r)
      for (int c = 1; c < 12; ++c) grid->SetItemTextFmt(r, c, "%d.%d", r, c);
  }
  // This grid has no parent to delete it.
  void TearDown() override { delete grid; }

  QImage Render() {
    QImage image(grid->size(), QImage::Format_RGB32);
    grid->render(&image);
    return image;
  }
  // The x where a column starts, taken from row 2, the first row below the headers. Looking it up
  // keeps the pixel checks right after a width changes.
  int Left(int col) {
    int x = 0, y = 0;
    grid->GetCellOrigin(2, col, &x, &y);
    return x;
  }
  int Top(int row) {
    int x = 0, y = 0;
    grid->GetCellOrigin(row, 1, &x, &y);
    return y;
  }

  CGridCtrl* grid = nullptr;
};

TEST_F(GridRenderTest, HeaderTitlesFrameAndLines) {
  grid->SetSelectedRange(4, 1, 4, 11, false, true, false);  // a selected row: the red frame
  // Has to come between the two selections, so that the second one adds to the first instead of
  // replacing it.
  grid->KeepSelectionForExtend();
  grid->SetSelectedRange(6, 1, 6, 11, false, true, true);  // a marked row: the hatch
  const QImage image = Render();
  const QColor red(255, 0, 0);
  const QColor line(192, 192, 192);
  const QColor text(grid->palette().color(QPalette::WindowText));
  // The title row: one title over columns 1 and 2, no divider between them.
  const int divider_12 = Left(2) - 1;
  const int divider_23 = Left(3) - 1;
  EXPECT_NE(image.pixelColor(divider_12, 5), text);
  EXPECT_EQ(image.pixelColor(divider_23, 5), text);
  // The caption row below keeps its dividers.
  EXPECT_EQ(image.pixelColor(divider_12, Top(1) + 5), text);
  // A border under the "A" title; none under the single-column "B".
  const int title_bottom = Top(1) - 1;
  EXPECT_EQ(image.pixelColor(Left(1) + 20, title_bottom), text);
  EXPECT_NE(image.pixelColor(Left(3) + 20, title_bottom), text);
  // Grid lines between plain cells.
  EXPECT_EQ(image.pixelColor(Left(2) - 1, Top(3) + 9), line);
  EXPECT_EQ(image.pixelColor(Left(1) + 30, Top(3) - 1), line);
  // The selected row's red frame, top and bottom.
  EXPECT_EQ(image.pixelColor(Left(2) + 30, Top(4)), red);
  EXPECT_EQ(image.pixelColor(Left(2) + 30, Top(5) - 2), red);
  EXPECT_EQ(image.pixelColor(Left(2) + 30, Top(5) - 1), line);
  EXPECT_NE(image.pixelColor(Left(2) + 30, Top(4) + 9), red);
  // The marked row's hatch: red diagonals inside the cells.
  int hatch = 0;
  // Counts red along one line, 56 pixels wide, inside a cell. Diagonals cross it in a few places,
  // so the count must lie between nothing and a solid fill.
  for (int x = Left(2) + 2; x < Left(2) + 58; ++x)
    if (image.pixelColor(x, Top(6) + 8) == red) ++hatch;
  EXPECT_GE(hatch, 4);
  EXPECT_LT(hatch, 20);
  // Saved for looking at; the test does not depend on the file.
  image.save(QStringLiteral(QV_BINARY_DIR "/grid-render.png"));
}

TEST(ImageListTest, StripsCutIntoEqualImages) {
  qvtest::app();
  CImageList images(12, 10);
  QPixmap strip(36, 10);
  strip.fill(Qt::red);
  {
    // The painter lives in a block of its own, so painting has ended before the strip is used
    // again.
    QPainter painter(&strip);
    painter.fillRect(12, 0, 12, 10, Qt::green);
    painter.fillRect(24, 0, 12, 10, Qt::blue);
  }
  // Returns the index of the first image added. A strip 36 wide gives three images of 12, numbers
  // 0 to 2, so the single one added next is number 3.
  EXPECT_EQ(images.Add(strip), 0);
  EXPECT_EQ(images.Add(strip.copy(12, 0, 12, 10)), 3);
  EXPECT_EQ(images.GetImageCount(), 4);
  EXPECT_EQ(images.GetImageSize(), (GridSize{12, 10}));
  EXPECT_EQ(images.GetImage(2).toImage().pixelColor(5, 5), QColor(Qt::blue));
  EXPECT_EQ(images.GetImage(3).toImage().pixelColor(0, 0), QColor(Qt::green));
  // Pixmaps that are no whole number of images add nothing.
  EXPECT_EQ(images.Add(QPixmap(18, 10)), -1);
  EXPECT_EQ(images.Add(QPixmap(12, 11)), -1);
  EXPECT_EQ(images.Add(QPixmap()), -1);
  EXPECT_EQ(images.GetImageCount(), 4);
  // An index on either side of the list gives a null pixmap, so the caller need not check the
  // range first.
  EXPECT_TRUE(images.GetImage(4).isNull());
  EXPECT_TRUE(images.GetImage(-1).isNull());
}

TEST_F(GridRenderTest, ImageAtTheLeftEdgeThenTheText) {
  CImageList images(12, 10);
  QPixmap strip(24, 10);
  strip.fill(Qt::blue);
  {
    QPainter painter(&strip);
    painter.fillRect(12, 0, 12, 10, Qt::green);
  }
  ASSERT_EQ(images.Add(strip), 0);
  grid->SetImageList(&images);
  grid->SetRowHeight(3, 30);
  grid->SetItemText(3, 2, "Wx");
  grid->GetCell(3, 2)->SetImage(1);
  grid->GetCell(4, 2)->SetImage(5);  // past the list: no image
  const QImage image = Render();
  // The list is a local of this test while the grid lives until teardown, so the grid must let go
  // of it here.
  grid->SetImageList(nullptr);
  image.save(QStringLiteral(QV_BINARY_DIR "/grid-image.png"));

  const int left = Left(2);
  const int top = Top(3);
  const int margin = static_cast<int>(grid->GetCell(3, 2)->GetMargin());
  // The green image's pixels: at the margin, centred in the 29 pixels above
  // the grid line.
  QRect green;
  // Joins all the green pixels into one rectangle, so a single comparison checks both the place
  // and the size of the image.
  for (int y = top; y < top + 30; ++y)
    for (int x = left; x < left + 60; ++x)
      if (image.pixelColor(x, y) == QColor(Qt::green)) green |= QRect(x, y, 1, 1);
  // The image is centred in whole pixels: (29 - 10) / 2 is 9, so it covers the lines from 9 to 18
  // below the row's top.
  EXPECT_EQ(green, QRect(left + margin, top + (29 - 10) / 2, 12, 10));
  // The text's dark pixels all lie after the image and a margin.
  auto dark = [&](int x, int y) {
    const QColor c = image.pixelColor(x, y);
    // A pixel is dark when its strongest colour is below half. Pure green and pure blue have one
    // at full strength, so the images never count as text.
    return std::max({c.red(), c.green(), c.blue()}) < 128;
  };
  int before = 0, after = 0;
  const int text_left = left + margin + 12 + margin;
  for (int y = top; y < top + 29; ++y)
    for (int x = left; x < left + 59; ++x)
      if (dark(x, y)) ++(x < text_left ? before : after);
  EXPECT_EQ(before, 0);
  EXPECT_GT(after, 10);
  // An index past the list draws nothing and leaves the text at the margin.
  int blue = 0;
  // Blue is the colour of image 0, so a wrong index that fell back to the first image would show
  // up here.
  for (int y = Top(4); y < Top(5); ++y)
    for (int x = left; x < left + 60; ++x)
      if (image.pixelColor(x, y) == QColor(Qt::blue)) ++blue;
  EXPECT_EQ(blue, 0);
  bool text_at_margin = false;
  // Text that starts within three pixels of the margin proves that no room was left for the
  // missing image.
  for (int y = Top(4); y < Top(5) - 1; ++y)
    for (int x = left + margin; x < left + margin + 3; ++x) text_at_margin = text_at_margin || dark(x, y);
  EXPECT_TRUE(text_at_margin);
}

TEST_F(GridRenderTest, ThaiScreenshot) {
  grid->SetItemText(0, 1, QV_CP874("สินค้า"));
  grid->SetItemText(0, 2, QV_CP874("สินค้า"));
  grid->SetItemText(0, 3, QV_CP874("จำนวน"));
  grid->SetItemText(1, 1, QV_CP874("รหัส"));
  grid->SetItemText(1, 2, QV_CP874("ชื่อ"));
  const char* const names[] = {QV_CP874("ปากกา"), QV_CP874("ดินสอ"), QV_CP874("สมุด"), QV_CP874("ยางลบ"),
                               QV_CP874("ไม้บรรทัด")};
  // Ten rows share five names, so each name is drawn twice, and the codes run from ST0002 to
  // ST0011.
  for (int r = 2; r < 12; ++r) {
    grid->SetItemTextFmt(r, 1, "ST%04d", r);
    grid->SetItemText(r, 2, names[r % 5]);
  }
  grid->SetColumnWidth(2, 110);
  // Selects row 5 and puts the focus cell in it, so the picture shows Thai text in both states
  // beside plain rows.
  grid->SetSelectedRange(5, 1, 5, 11);
  grid->SetFocusCell(5, 2);
  const QImage image = Render();
  // Only checks that an image was made. How the Thai letters and their marks look is left to
  // whoever opens the saved picture.
  EXPECT_FALSE(image.isNull());
  image.save(QStringLiteral(QV_BINARY_DIR "/grid-thai.png"));
}

}  // namespace
