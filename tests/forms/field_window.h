// A shown, active window for driving field controls with keys and the
// mouse, and a form that records what its field controls ask of it.
#pragma once

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QWidget>
#include <vector>

#include "forms/fieldedit.h"
#include "support/qt_app.h"

namespace fieldtest {

class RecordingForm : public FieldOwnerForm {
 public:
  int FormMode() const override { return mode; }
  int ActiveGrid() const override { return grid; }
  int FieldEditState(int id) const override { return id == controlId ? editState : -1; }
  void SetFocusOnEditControl(int id) override { focusOnEdit = id; }
  void PostCommand(int command) override { commands.push_back(command); }
  void PostFieldEntered(int id) override { entered.push_back(id); }

  int controlId = 500;
  int mode = 0;
  int grid = -1;
  int editState = 1;
  int focusOnEdit = -7;
  std::vector<int> commands;
  std::vector<int> entered;
};

// A window with a plain line edit first in the tab order, so that Tab
// moves the focus into the control under test.
class FieldWindow {
 public:
  FieldWindow() {
    qvtest::app();
    window.resize(420, 160);
    before = new QLineEdit(&window);
    before->setGeometry(10, 10, 120, 24);
  }

  // Places the control, shows the window and gives the first edit the focus.
  template <class Control>
  Control* Put(Control* control) {
    control->setParent(&window);
    control->setGeometry(10, 50, 200, 24);
    window.show();
    QApplication::setActiveWindow(&window);
    if (!QTest::qWaitForWindowActive(&window)) ADD_FAILURE() << "window not active";
    before->setFocus(Qt::OtherFocusReason);
    return control;
  }
  // Tab from the first edit into the control.
  void TabIn() { QTest::keyClick(before, Qt::Key_Tab); }

  QWidget window;
  QLineEdit* before = nullptr;
};

}  // namespace fieldtest
