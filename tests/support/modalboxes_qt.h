// Message boxes of a window test as the clerk meets them: each box is the
// program's own CMsgBoxDlg, run modally, and answered by a key from inside
// its event loop, so timers, deferred calls and repaints run while it is up.
// Every box's number is noted (and the icon and text of the last box of each
// number); a box with a scripted answer gets it, any other its default
// button (Enter). The answers are the names of the buttons (kButtonOk,
// kButtonYes, kButtonNo, kButtonCancel, a choice box's own ids) or
// kAnswerEsc; a box that has no such button fails the test. An
// authorisation box is left to run its own check.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "base/messages.h"
#include "shell/msgbox_qt.h"

namespace qvtest {

// The answer of a box closed with Esc: the box returns 0.
constexpr int kAnswerEsc = 0;

class ModalBoxes : public QtMessagePresenter {
 public:
  int showBox(const MessageBoxRequest& r) override;
  void setStatusText(const std::string&) override {}
  void beep() override {}

  std::vector<int> numbers;
  std::map<int, int> iconOf;
  std::map<int, std::string> textOf;  // code page 874
  std::map<int, int> answers;

 protected:
  // The answer of a box: the scripted one of its number, else its default
  // button. A test with answers of its own kind decides here.
  virtual int decide(const MessageBoxRequest& r) {
    if (auto it = answers.find(r.number); it != answers.end()) return it->second;
    return r.buttons.empty() ? kAnswerEsc : r.buttons[std::max(r.defaultButton, 0)];
  }

 private:
  // Keys go to the box's window, as the system delivers them: Esc, or Tab
  // until the answer's button has the focus and then Enter.
  static void Press(CMsgBoxDlg& box, Qt::Key key);
  static void Answer(CMsgBoxDlg& box, int answer);
};

}  // namespace qvtest
