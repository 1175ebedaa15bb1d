// The program's main window for a test, as a user at 1024 x 768 sees it:
// menus loaded, shown and active.
#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <memory>

#include "shell/mainframe_qt.h"

namespace qvtest {

inline std::unique_ptr<CMainFrame> ShowMainWindow() {
  auto main = std::make_unique<CMainFrame>();
  main->ReloadMenus();
  main->resize(1024, 768);
  main->show();
  QApplication::setActiveWindow(main.get());
  QCoreApplication::processEvents();
  return main;
}

}  // namespace qvtest
