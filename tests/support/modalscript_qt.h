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
inline bool WaitFor(const std::function<bool()>& condition, int seconds = 5) {
  for (int waited = 0; waited < seconds * 1000; waited += 20) {
    if (condition()) return true;
    QTest::qWait(20);
  }
  return condition();
}

// Answers the modal windows as they open, one step per window, in order;
// seen names the classes of the windows answered.
class ModalScript {
 public:
  using Step = std::function<void(QWidget*)>;
  explicit ModalScript(std::vector<Step> steps) : steps_(steps.begin(), steps.end()) {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      if (modal == nullptr || modal == last_ || !modal->isVisible() || steps_.empty()) return;
      // Message boxes are the presenter's to answer.
      if (qobject_cast<CMsgBoxDlg*>(modal) != nullptr) return;
      last_ = modal;
      seen.push_back(modal->metaObject()->className());
      Step step = steps_.front();
      steps_.pop_front();
      step(modal);
    });
    timer_.start();
  }
  bool done() const { return steps_.empty(); }
  std::vector<std::string> seen;

 private:
  std::deque<Step> steps_;
  QTimer timer_;
  QWidget* last_ = nullptr;
};

// Types into the named fields of a sub-screen, then its first button. A
// six-character text is typed over a date from its start.
inline ModalScript::Step Fill(std::vector<std::pair<const char*, const char*>> values) {
  return [values](QWidget* w) {
    auto* dlg = qobject_cast<CDataDlg*>(w);
    ASSERT_NE(dlg, nullptr) << w->metaObject()->className();
    for (auto [name, text] : values) {
      auto* edit = dlg->findChild<CFieldEdit*>(QString::fromLatin1(name));
      ASSERT_NE(edit, nullptr) << name;
      QTest::mouseClick(edit, Qt::LeftButton);
      edit->setFocus();
      QCoreApplication::processEvents();
      edit->selectAll();
      if (std::strlen(text) == 6) QTest::keyClick(edit, Qt::Key_Home);
      QTest::keyClicks(edit, QString::fromLatin1(text));
    }
    QTest::mouseClick(dlg->ControlAs<QPushButton>(1), Qt::LeftButton);
  };
}

}  // namespace qvtest
