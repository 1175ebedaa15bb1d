/*
 * Builds the main window, shows it active at a fixed size and settles events before handing it
 * over.
 */
#include "support/mainwindow_qt.h"

namespace qvtest {

std::unique_ptr<CMainFrame> ShowMainWindow() {
  auto main = std::make_unique<CMainFrame>();
  main->ReloadMenus();
  main->resize(1024, 768);
  main->show();
  QApplication::setActiveWindow(main.get());
  QCoreApplication::processEvents();
  return main;
}

}  // namespace qvtest
