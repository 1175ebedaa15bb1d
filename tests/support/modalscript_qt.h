// Window tests that answer modal windows: waiting for a condition while
// events run, a script of steps taken one per modal window as each opens,
// and a step that types into a sub-screen's fields and presses OK.
#pragma once

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "forms/fieldedit_qt.h"
#include "forms/subscreen_qt.h"
#include "shell/msgbox_qt.h"

namespace qvtest {

// Waits, handling events, until the condition holds or seconds have passed.
bool WaitFor(const std::function<bool()>& condition, int seconds = 5);

// Answers the modal windows as they open, one step per window, in order;
// seen names the classes of the windows answered.
class ModalScript {
 public:
  using Step = std::function<void(QWidget*)>;
  explicit ModalScript(std::vector<Step> steps);
  bool done() const { return steps_.empty(); }
  std::vector<std::string> seen;

 private:
  std::deque<Step> steps_;
  QTimer timer_;
  QWidget* last_ = nullptr;
};

// Types into the named fields of a sub-screen, then its first button. A
// six-character text is typed over a date from its start.
ModalScript::Step Fill(std::vector<std::pair<const char*, const char*>> values);

}  // namespace qvtest
