// What the widget benchmarks share: an application on Qt's offscreen
// platform and message boxes answered with their default button.
#pragma once

#include <QApplication>

#include <cstdlib>
#include <string>

#include "base/messages.h"

inline QApplication& BenchApplication(const char* name) {
  static int argc = 1;
  static std::string program = name;
  static char* argv[] = {program.data(), nullptr};
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// Answers every box with its default button.
class DefaultBoxes : public MessagePresenter {
 public:
  int showBox(const MessageBoxRequest& r) override {
    return r.buttons.empty() ? 0 : r.buttons[r.defaultButton < 0 ? 0 : r.defaultButton];
  }
  void setStatusText(const std::string&) override {}
  void beep() override {}
};
