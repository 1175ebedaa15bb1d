// The grid's in-place numeric editor where it lives (dialogs, windows that
// bind keys to commands), the drop button, and the month calendar.
// The field descriptor comes first: Qt's keywords would rename a member of it.
#include "forms/screendef.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QContextMenuEvent>
#include <QDialog>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QTest>
#include <QTimer>
#include <functional>

#include "forms/inplace_qt.h"
#include "shell/resources_qt.h"
#include "support/qt_app.h"

namespace {

// A grid stand-in inside a dialog whose OK button is the default.
class InPlaceEditorTest : public ::testing::Test {
 protected:
  // Focus and key delivery need an active window, so a failed wait here stops the test before its
  // body runs.
  void SetUp() override {
    qvtest::app();
    dialog.resize(400, 200);
    grid = new QWidget(&dialog);
    grid->setGeometry(0, 0, 300, 120);
    grid->setFocusPolicy(Qt::StrongFocus);
    ok = new QPushButton(QStringLiteral("OK"), &dialog);
    ok->setGeometry(310, 150, 80, 30);
    // Return in a dialog clicks the default button, which here accepts the dialog; without it the
    // Enter test would prove nothing.
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    field.type = 'N';
    field.width = 10;
    field.decimals = 2;
    field.controlId = 612;
  }

  // Puts an editor over a cell and notes each ending. The signal is connected only after
  // construction, so an ending has to come later to be seen; processEvents lets one that the
  // editor puts off arrive before Open returns, as the Escape test expects.
  CInPlaceNumEdit* Open(const std::string& text, int typed) {
    auto* editor = new CInPlaceNumEdit(grid, QRect(100, 20, 80, 22), 600, 1, 4, text, typed, &field);
    QObject::connect(editor, &CInPlaceNumEdit::EditEnded,
                     [this](int, int, int, const QByteArray& text, int key) {
                       ended.emplace_back(text.toStdString(), key);
                     });
    QCoreApplication::processEvents();
    return editor;
  }

  // The grid and the button are its children and are deleted with it, so the raw pointers need no
  // delete.
  QDialog dialog;
  QWidget* grid = nullptr;
  QPushButton* ok = nullptr;
  FieldDesc field;
  // One entry per ending, the text and the key, so a size of 1 also shows that the editor did not
  // end twice. Loops clear it before each Open.
  std::vector<std::pair<std::string, int>> ended;
};

// Both Enter keys are reported as Tab. The text comes back with the field's two decimals: "12"
// ends as "12.00".
TEST_F(InPlaceEditorTest, InADialogEnterAndTabEndTheEditingNotTheDialog) {
  for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Tab}) {
    ended.clear();
    CInPlaceNumEdit* editor = Open("12", 1);
    QTest::keyClick(editor, key);
    ASSERT_EQ(ended.size(), 1u) << key;
    EXPECT_EQ(ended[0], std::make_pair(std::string("12.00"), int{kVkTab})) << key;
    EXPECT_TRUE(dialog.isVisible());
    // accept() would leave 1 here. reject() leaves 0, so it takes the visibility check above to
    // rule out a cancelled dialog.
    EXPECT_EQ(dialog.result(), 0);
    EXPECT_TRUE(grid->hasFocus()) << key;
  }
}

TEST_F(InPlaceEditorTest, AnEditorStartedByEscapeEndsAtOnceWithTheCellsText) {
  QPointer<CInPlaceNumEdit> editor = Open("12.5", kVkEscape);
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(ended[0], std::make_pair(std::string("12.50"), int{kVkEscape}));
  // processEvents called outside a running event loop leaves deleteLater requests waiting, so they
  // are sent by hand before the pointer is checked.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(editor);
}

// A shortcut on the window takes its key before the focused widget sees it, unless that widget
// claims the key in the ShortcutOverride event Qt sends first. Zero firings show that the editor
// keeps its keys.
TEST_F(InPlaceEditorTest, ListKeysReachTheEditorEvenWhereTheWindowBindsThem) {
  int fired = 0;
  for (QKeySequence keys : {QKeySequence(Qt::Key_F6), QKeySequence(Qt::Key_F7), QKeySequence(Qt::Key_F8)}) {
    auto* shortcut = new QShortcut(keys, &dialog);
    QObject::connect(shortcut, &QShortcut::activated, [&fired] { ++fired; });
  }
  for (Qt::Key key : {Qt::Key_F6, Qt::Key_F7, Qt::Key_F8}) {
    ended.clear();
    CInPlaceNumEdit* editor = Open("3", 1);
    QTest::keyClick(editor, key);
    ASSERT_EQ(ended.size(), 1u) << key;
    // Both sets of key codes run in sequence, so F8 is expected as kVkF6 + 2.
    EXPECT_EQ(ended[0].second, kVkF6 + (key - Qt::Key_F6));
  }
  EXPECT_EQ(fired, 0);
}

TEST_F(InPlaceEditorTest, ItsContextMenuDoesNotEndTheEditing) {
  QPointer<CInPlaceNumEdit> editor = Open("12", 1);
  // Scheduled before the menu event is sent, because a menu that runs its own loop would keep
  // sendEvent from returning until something closes it.
  QTimer::singleShot(20, [] {
    if (QWidget* menu = QApplication::activePopupWidget()) menu->close();
  });
  QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(5, 5), editor->mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(editor, &menu);
  QCoreApplication::processEvents();
  ASSERT_TRUE(editor);
  EXPECT_TRUE(ended.empty());
  QTest::keyClick(editor, Qt::Key_Down);
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(ended[0], std::make_pair(std::string("12.00"), int{kVkDown}));
}

TEST_F(InPlaceEditorTest, TheDropButtonCarriesTheColumnsControlId) {
  // Set before Open, since the editor is handed the field as it is built. The 612 expected below
  // is the controlId from SetUp.
  field.kind = kFieldEditButton;
  CInPlaceNumEdit* editor = Open("1", 1);
  ASSERT_NE(editor->DropButton(), nullptr);
  EXPECT_EQ(editor->DropButton()->property(kControlIdProperty).toInt(), 612);
  EXPECT_EQ(editor->DropButton()->text(), QStringLiteral("..."));
}

// Records the keys it is sent.
class KeyTarget : public QWidget {
 public:
  KeyTarget() { setFocusPolicy(Qt::StrongFocus); }
  std::vector<int> keys;

 protected:
  void keyPressEvent(QKeyEvent* event) override { keys.push_back(event->key()); }
};

TEST_F(InPlaceEditorTest, TheDropButtonSendsItsKeyOnlyWhenReleasedOverIt) {
  auto* target = new KeyTarget;
  target->setParent(&dialog);
  target->setGeometry(10, 130, 100, 22);
  target->show();
  auto* button = new CDropButton(kVkF7, &dialog);
  button->setGeometry(112, 130, 19, 22);
  button->show();

  // Without a target a click does nothing.
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, 5));
  QCoreApplication::processEvents();
  EXPECT_FALSE(button->isDown());

  button->SetTarget(target);
  ok->setFocus();
  QTest::mousePress(button, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_TRUE(button->isDown());
  // The button is 19 wide, so x = 40 is off it: the release sends no key and the focus stays on
  // OK.
  QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(40, 5));
  QCoreApplication::processEvents();
  EXPECT_FALSE(button->isDown());
  EXPECT_TRUE(target->keys.empty());
  EXPECT_TRUE(ok->hasFocus());

  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, 5));
  QCoreApplication::processEvents();
  EXPECT_EQ(QApplication::focusWidget(), target);
  EXPECT_EQ(target->keys, std::vector<int>{Qt::Key_F7});
}

// Runs the calendar on a date and acts on it once it shows; what it showed
// is noted.
int Pick(const char* date, const std::function<void(CDatePickerDlg*)>& act, QDate* shown = nullptr) {
  // PickDate returns only once the calendar closes, so the act has to run from inside its event
  // loop. The timer keeps ticking until the popup is up.
  QTimer timer;
  timer.setInterval(5);
  bool acted = false;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    auto* picker = qobject_cast<CDatePickerDlg*>(QApplication::activePopupWidget());
    if (picker == nullptr || acted) return;
    // Set before act runs, since another tick may arrive while act is still handling events.
    acted = true;
    if (shown != nullptr) *shown = picker->Calendar()->selectedDate();
    act(picker);
  });
  timer.start();
  return PickDate(40, 60, date);
}

// Test keys go straight to the widget named, so they are sent to the day table inside the
// calendar, not to the popup around it.
QAbstractItemView* DayView(CDatePickerDlg* picker) { return picker->Calendar()->findChild<QAbstractItemView*>(); }

TEST(PickDateTest, EnterTakesTheShownDayEscapeNone) {
  qvtest::app();
  QDate shown;
  EXPECT_EQ(Pick("20040315", [](CDatePickerDlg* p) { QTest::keyClick(DayView(p), Qt::Key_Return); }, &shown),
            20040315);
  EXPECT_EQ(shown, QDate(2004, 3, 15));
  EXPECT_EQ(Pick("20040315", [](CDatePickerDlg* p) { QTest::keyClick(DayView(p), Qt::Key_Escape); }), 0);
  // The arrows move the day before Enter takes it.
  EXPECT_EQ(Pick("20040315",
                 [](CDatePickerDlg* p) {
                   QTest::keyClick(DayView(p), Qt::Key_Right);
                   QTest::keyClick(DayView(p), Qt::Key_Return);
                 }),
            20040316);
}

TEST(PickDateTest, AClickOnADayTakesIt) {
  qvtest::app();
  const int picked = Pick("20040315", [](CDatePickerDlg* p) {
    QAbstractItemView* view = DayView(p);
    const QAbstractItemModel* model = view->model();
    // Day 20 shows once in March 2004; the first row holds the week days.
    for (int row = 1; row < model->rowCount(); ++row)
      for (int column = 0; column < model->columnCount(); ++column) {
        const QModelIndex index = model->index(row, column);
        if (model->data(index).toString() == QStringLiteral("20")) {
          // visualRect is given in viewport coordinates, so the click goes to the viewport and not
          // to the view.
          QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
          return;
        }
      }
    // Reached only if no cell reads "20": closing the calendar lets PickDate return, and the check
    // below fails instead of the test hanging.
    QTest::keyClick(view, Qt::Key_Escape);
  });
  EXPECT_EQ(picked, 20040320);
}

}  // namespace
