// The report window driven as a user drives it: opened from the menu, the
// rows of its tree clicked and keys typed on the top-level window.
#pragma once

#include <QCoreApplication>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <QTreeWidgetItem>
#include <QWindow>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "report/repframe_qt.h"
#include "report/reportwindow.h"
#include "shell/mainframe_qt.h"
#include "support/mainwindow_qt.h"

namespace qvtest {

class ReportWindowDriver {
 public:
  // Shows the main window and opens the report window from its menu;
  // `keys` also gives the main window the program's own accelerators.
  void openReportWindow(bool keys = false) {
    main = ShowMainWindow();
    if (keys)
      if (const AcceleratorTable* table = UiResources().FindAccelerators(28420)) main->InstallAccelerators(*table);
    QAction* action = FindMenuCommand(main->menuBar(), kCmdReportWindow);
    ASSERT_NE(action, nullptr);
    action->trigger();
    QCoreApplication::processEvents();
    frame = qobject_cast<CRepFrame*>(main->mdiClient()->activeSubWindow());
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
  }
  QWindow* top() const { return main->windowHandle(); }
  QPoint at(QWidget* w, QPoint p) const { return top()->mapFromGlobal(w->mapToGlobal(p)); }
  void clickRow(const char* key) {
    CMenuTree* tree = frame->Tree();
    QTreeWidgetItem* item = tree->itemOf(key);
    ASSERT_NE(item, nullptr) << key;
    for (QTreeWidgetItem* up = item->parent(); up != nullptr; up = up->parent()) up->setExpanded(true);
    tree->scrollToItem(item);
    QCoreApplication::processEvents();
    const QRect r = tree->visualItemRect(item);
    QTest::mouseClick(top(), Qt::LeftButton, Qt::NoModifier, at(tree->viewport(), r.center()));
    QCoreApplication::processEvents();
  }
  // Two clicks on the row: the first selects it, the second opens its form.
  void openReport(const char* key, int id) {
    clickRow(key);
    clickRow(key);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return view() != nullptr && view()->ReportId() == id && view()->GetMode() == 4; }, 5000))
        << key;
    QCoreApplication::processEvents();
  }
  CScopeView* view() const { return frame ? frame->ScopeView() : nullptr; }
  QWidget* control(const char* name) {
    for (auto& f : view()->fields)
      if (f->name == name) return f->control;
    return nullptr;
  }
  void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(top(), k, mods);
    QCoreApplication::processEvents();
  }
  // Clears the field in focus and types text into it, then Enter.
  void type(const char* text) {
    key(Qt::Key_End);
    for (int i = 0; i < 12; ++i) key(Qt::Key_Backspace);
    for (const char* c = text; *c != 0; ++c) QTest::keyClick(top(), *c);
    key(Qt::Key_Return);
  }

  std::unique_ptr<CMainFrame> main;
  QPointer<CRepFrame> frame;
};

}  // namespace qvtest
