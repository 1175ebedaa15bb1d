// Module windows as their state and size change under a clerk's hands: a
// maximised window restored while a field is being entered, a purchase
// window narrower than its toolbar; and the demonstration company's texts
// as the journal's lists show them.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/menu_windows.h"
#include "forms/fieldedit_qt.h"
#include "forms/moduleframe_qt.h"
#include "grid/gridctrl_qt.h"
#include "grid/selectlist_qt.h"
#include "ledger/glentry_qt.h"
#include "shell/msgbox_qt.h"
#include "shell/toolbar_qt.h"
#include "shell/uitext_qt.h"

namespace {

using qvtest::MenuWindowsTest;

class WindowStates : public MenuWindowsTest {
 public:
  // The window of a menu command, opened as a user opens it.
  CModuleFrame* open(unsigned command) {
    QAction* entry = FindMenuCommand(main->menuBar(), static_cast<int>(command));
    EXPECT_NE(entry, nullptr) << command;
    if (entry == nullptr) return nullptr;
    OpenWindow(entry);
    auto* frame = dynamic_cast<CModuleFrame*>(main->mdiClient()->activeSubWindow());
    EXPECT_NE(frame, nullptr) << command;
    if (frame == nullptr || frame->Form() == nullptr || frame->ToolBar() == nullptr) return nullptr;
    return frame;
  }
  // Events processed until done says so, up to 30 s.
  static bool WaitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 3000; ++i) {
      if (done()) return true;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
  }
  // A while of the program's idle time: deferred calls and timers run.
  static void Idle() {
    for (int i = 0; i < 30; ++i) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  // A dialog other than a message box that stays up (a list, a
  // sub-screen) is named and closed, so that the test goes on.
  void WatchForDialogs() {
    QObject::connect(&watch_, &QTimer::timeout, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      if (modal == nullptr || qobject_cast<CMsgBoxDlg*>(modal) != nullptr) {
        seen_ = nullptr;
        return;
      }
      if (modal != seen_) {
        seen_ = modal;
        since_ = 0;
        return;
      }
      if (++since_ < 10) return;
      dialogs.push_back(modal->metaObject()->className() + std::string(" '") + modal->windowTitle().toStdString() + "'");
      if (auto* d = qobject_cast<QDialog*>(modal)) d->reject(); else modal->close();
    });
    watch_.start(100);
  }
  std::vector<std::string> dialogs;

  void click(CModuleFrame* frame, int command) {
    QToolButton* button = frame->ToolBar()->Button(command);
    ASSERT_NE(button, nullptr) << command;
    QTest::mouseClick(button, Qt::LeftButton);
    Settle();
  }

 private:
  QTimer watch_;
  QPointer<QWidget> seen_;
  int since_ = 0;
};

// A field or a grid's cell being entered, in a maximised window, holding a
// value its check refuses: the window restored to its size runs no check
// and shows no box; the value stays in the field, the focus with it, and
// Tab then runs the check that refuses it.
struct EnteredValue {
  const char* what;
  unsigned command;
  // Brings the window from browsing to the control being typed into; the
  // control, null when it is not there.
  std::function<QWidget*(WindowStates&, CModuleFrame*)> reach;
  const char* typed;
};

TEST_F(WindowStates, RestoringAMaximisedWindowInEntryRunsNoFieldCheck) {
  UseDemoCompany();
  UseLanguage('E');
  auto headerField = [](const char* name) {
    return [name](WindowStates& test, CModuleFrame* frame) -> QWidget* {
      test.click(frame, kCmdAdd);
      FieldDesc* desc = frame->Form()->FindField(name);
      if (desc == nullptr || desc->control == nullptr) return nullptr;
      QTest::mouseClick(desc->control, Qt::LeftButton);
      Settle();
      return desc->control;
    };
  };
  const std::vector<EnteredValue> cases = {
      {"a cash sale's unknown customer", 45025, headerField("CUSCOD"), "ZZZZZ"},
      {"the stock file's code of an item it has", 45416, headerField("STKCOD"), "COF-0001"},
      {"a journal line's unknown account", kCmdJournalEntries,
       [](WindowStates& test, CModuleFrame* frame) -> QWidget* {
         // The header saved, the lines' grid takes the entry.
         test.click(frame, kCmdAdd);
         FieldDesc* desc = frame->Form()->FindField("DESCRP");
         if (desc == nullptr) return nullptr;
         QTest::mouseClick(desc->control, Qt::LeftButton);
         QTest::keyClicks(desc->control, QStringLiteral("Restored"));
         test.click(frame, kCmdSave);
         CGridCtrl* grid = frame->Form()->Grid(0) != nullptr ? frame->Form()->Grid(0)->Ctrl() : nullptr;
         if (grid == nullptr || !WaitFor([grid] { return grid->EditorWindow() != nullptr; })) return nullptr;
         return grid->EditorWindow();
       },
       "9999-99"},
  };
  WatchForDialogs();
  for (const EnteredValue& c : cases) {
    SCOPED_TRACE(c.what);
    dialogs.clear();
    CModuleFrame* frame = open(c.command);
    ASSERT_NE(frame, nullptr);
    frame->showMaximized();
    Settle();
    ASSERT_TRUE(frame->isMaximized());
    QPointer<QWidget> control = c.reach(*this, frame);
    ASSERT_FALSE(control.isNull());
    ASSERT_NE(frame->Form()->GetMode(), 0);
    QTest::keyClicks(control, QString::fromLatin1(c.typed));
    Settle();
    const size_t before = boxes.numbers.size();

    frame->showNormal();
    Idle();
    EXPECT_FALSE(frame->isMaximized());
    EXPECT_EQ(boxes.numbers.size(), before) << "a box " << boxes.numbers.back() << " came up";
    for (const std::string& d : dialogs) ADD_FAILURE() << "a dialog came up: " << d;
    dialogs.clear();
    ASSERT_NE(frame->Form()->GetMode(), 0);
    ASSERT_FALSE(control.isNull()) << "the entry ended";
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    EXPECT_TRUE(focus == control || control->isAncestorOf(focus) || focus->isAncestorOf(control))
        << focus->metaObject()->className() << " " << focus->objectName().toStdString();
    if (auto* line = qobject_cast<QLineEdit*>(focus)) {
      EXPECT_TRUE(line->text().contains(QString::fromLatin1(c.typed))) << line->text().toStdString();
    }

    // The value is one its check refuses.
    QTest::keyClick(focus, Qt::Key_Tab);
    EXPECT_TRUE(WaitFor([&] { return boxes.numbers.size() > before || !dialogs.empty(); })) << "no check refused the value";
    for (QMdiSubWindow* w : main->mdiClient()->subWindowList()) delete w;
    Settle();
  }
}

// The record and browse buttons every window shares.
const std::set<int>& SharedButtons() {
  static const std::set<int> shared = {kCmdAdd,  kCmdEdit,       kCmdDelete,     kCmdCancel, kCmdFirst, kCmdPrevious,
                                       kCmdNext, kCmdLast,       kCmdBrowseList, kCmdChangeCode, 53513, kCmdFindKey};
  return shared;
}

// A purchase window narrowed below its toolbar's width: the buttons every
// window shares give way to the "more" menu, the last of the records'
// buttons first; Save, Print and the window's own commands stay in the row,
// whole and inside the window; a button given way is chosen from the menu;
// widened again, the row holds every button.
TEST_F(WindowStates, ANarrowPurchaseWindowKeepsSavePrintAndItsOwnButtons) {
  UseDemoCompany();
  UseLanguage('E');
  CModuleFrame* frame = open(45010);
  ASSERT_NE(frame, nullptr);
  CModuleToolBar* bar = frame->ToolBar();
  if (frame->isMaximized()) frame->showNormal();
  Settle();
  ASSERT_TRUE(bar->OverflowedCommands().empty());
  std::vector<int> commands;
  for (QAction* a : bar->actions())
    if (!a->isSeparator() && a->data().toInt() != 0) commands.push_back(a->data().toInt());
  ASSERT_GT(commands.size(), 12u);
  const int wide = bar->sizeHint().width();
  frame->resize(frame->width() - bar->width() + wide * 3 / 4, frame->height());
  Settle();
  ASSERT_LT(bar->width(), wide);

  const std::vector<int> moved = bar->OverflowedCommands();
  ASSERT_FALSE(moved.empty());
  EXPECT_NE(std::find(moved.begin(), moved.end(), kCmdLast), moved.end());
  const QRect inside = frame->rect();
  for (int command : commands) {
    const bool gone = std::find(moved.begin(), moved.end(), command) != moved.end();
    QToolButton* button = bar->Button(command);
    ASSERT_NE(button, nullptr);
    if (gone) {
      EXPECT_EQ(SharedButtons().count(command), 1u) << command << " gave way";
      continue;
    }
    EXPECT_TRUE(button->isVisibleTo(frame) &&
                inside.contains(QRect(button->mapTo(frame, QPoint(0, 0)), button->size())))
        << command << " out of sight";
  }
  for (int kept : {kCmdSave, kCmdPrint, kCmdCancelDocument, commands.back()})
    EXPECT_EQ(std::find(moved.begin(), moved.end(), kept), moved.end()) << kept;
  // No button folded away by the toolbar's own extension.
  for (QToolButton* b : bar->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly))
    if (b->objectName() == QLatin1String("qt_toolbar_ext_button")) EXPECT_FALSE(b->isVisible());
  QToolButton* more = bar->MoreButton();
  ASSERT_NE(more, nullptr);
  ASSERT_TRUE(more->isVisibleTo(frame));
  ASSERT_TRUE(inside.contains(QRect(more->mapTo(frame, QPoint(0, 0)), more->size())));

  // Last, chosen from the "more" menu, reaches the window's commands.
  QSignalSpy sent(bar, &CModuleToolBar::commandTriggered);
  bool chosen = false;
  QTimer::singleShot(0, bar, [&] {
    QMenu* menu = more->menu();
    if (!WaitFor([menu] { return menu->isVisible(); })) return;
    for (QAction* entry : menu->actions())
      if (entry->data().toInt() == kCmdLast && !chosen) {
        chosen = true;
        QTest::mouseMove(menu, menu->actionGeometry(entry).center());
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(entry).center());
      }
    if (!chosen) QTest::keyClick(menu, Qt::Key_Escape);
  });
  QTimer watchdog;
  watchdog.setSingleShot(true);
  QObject::connect(&watchdog, &QTimer::timeout, [more] { more->menu()->close(); });
  watchdog.start(20000);
  QTest::mouseClick(more, Qt::LeftButton);
  Settle();
  EXPECT_TRUE(chosen);
  ASSERT_EQ(sent.count(), 1);
  EXPECT_EQ(sent.front().front().toInt(), kCmdLast);

  frame->resize(frame->width() - bar->width() + wide + 40, frame->height());
  Settle();
  EXPECT_TRUE(bar->OverflowedCommands().empty());
  EXPECT_FALSE(more->isVisible());
  for (int command : commands) EXPECT_TRUE(bar->Button(command)->isVisible()) << command;
}

// The vouchers the demonstration company's saves wrote, listed by the
// journal's Reference Marking: their descriptions are the Thai words the
// saves took from the installed language folder, code page 874 as every
// table holds, never the source files' UTF-8 bytes.
TEST_F(WindowStates, TheDemoVouchersReadInThaiInTheReferenceMarkingList) {
  UseDemoCompany();
  UseLanguage('T');
  CModuleFrame* frame = open(kCmdJournalEntries);
  ASSERT_NE(frame, nullptr);
  std::vector<std::string> cells;
  bool listed = false;
  QTimer look;
  QObject::connect(&look, &QTimer::timeout, [&] {
    auto* list = qobject_cast<CMultiSelectDlg*>(QApplication::activeModalWidget());
    if (list == nullptr || !list->isVisible()) return;
    look.stop();
    listed = true;
    CGridCtrl* grid = list->Grid();
    for (int row = grid->GetFixedRowCount(); row < grid->GetRowCount(); ++row)
      for (int col = 0; col < grid->GetColumnCount(); ++col) cells.push_back(grid->GetItemText(row, col));
    QTest::keyClick(grid, Qt::Key_Escape);
  });
  look.start(20);
  QTimer watchdog;
  watchdog.setSingleShot(true);
  QObject::connect(&watchdog, &QTimer::timeout, [] {
    if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) d->reject();
  });
  watchdog.start(30000);
  click(frame, kCmdVoucherReference);
  ASSERT_TRUE(listed);
  int thai = 0;
  for (const std::string& bytes : cells) {
    const QString asUtf8 = QString::fromUtf8(bytes.data(), static_cast<int>(bytes.size()));
    bool utf8Thai = !asUtf8.contains(QChar::ReplacementCharacter);
    bool anyThai = false;
    for (QChar ch : asUtf8)
      if (ch.unicode() >= 0x0E01 && ch.unicode() <= 0x0E5B) anyThai = true;
    EXPECT_FALSE(utf8Thai && anyThai) << "UTF-8 in a table: " << FromCp874(bytes).toStdString();
    for (QChar ch : FromCp874(bytes))
      if (ch.unicode() >= 0x0E01 && ch.unicode() <= 0x0E5B) {
        ++thai;
        break;
      }
  }
  EXPECT_GT(thai, 0) << "no Thai description among " << cells.size() << " cells";
}

}  // namespace
