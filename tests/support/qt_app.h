// One application object for the widget tests, on Qt's offscreen platform
// unless a display platform was asked for.
#pragma once

#include <QApplication>
#include <cstdlib>

namespace qvtest {

inline QApplication& app() {
  static int argc = 1;
  static char name[] = "ui_tests";
  static char* argv[] = {name, nullptr};
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // Never destroyed: a static object would go after Qt's own globals at
  // exit and crash there.
  static QApplication* application = new QApplication(argc, argv);
  return *application;
}

}  // namespace qvtest
