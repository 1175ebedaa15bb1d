// A set-up frame opened on an installed company, as a user opens it: the
// program's resources and English messages, scripted message boxes (the
// delete question answered OK) and no lock waits.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <cstring>
#include <fstream>
#include <sstream>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/messages.h"
#include "base/textutil.h"
#include "data/company.h"
#include "forms/dataform_qt.h"
#include "forms/fieldedit_qt.h"
#include "forms/globaltables.h"
#include "forms/sharedcallbacks.h"
#include "forms/subscreen_qt.h"
#include "grid/gridctrl_qt.h"
#include "grid/tablegrid_qt.h"
#include "qvdef.h"
#include "shell/resources_qt.h"
#include "shell/rights.h"
#include "shell/uitext_qt.h"
#include "support/userinput_qt.h"
#include "support/supervisor.h"
#include "support/boxes.h"
#include "support/modalboxes_qt.h"
#include "support/installation.h"
#include "support/qt_app.h"
#include "support/tempdir.h"

namespace qvtest {

void WriteAsCp874(const std::string& path);

// The program's surroundings for a set-up screen: the resources, English
// messages, an installed company open in qv and the supervisor logged in.
class SetupScreenTest : public ::testing::Test {
 protected:
  static constexpr int kAskDelete = 1313;

  void SetUp() override;
  void TearDown() override;
  static void typeInto(CFieldEdit* e, const char* value) { TypeIntoEdit(e, value); }
  static void press(CDataDlg& dlg, int id) { PressDialogButton(dlg, id); }
  // A record appended to a table of the company as another program would.
  void append(const char* table, const std::vector<std::pair<const char*, std::string>>& values);
  static void Settle();

  // The first grid of a form, or null.
  static CGridCtrl* firstGrid(CDataForm* form);

  Installation install;
  TempDir lang;
  ModalBoxes boxes;
  NoLockWait noWait;
};

// A set-up frame opened on that company, as a user opens it.
template <class Frame>
class SetupFrameTest : public SetupScreenTest {
 protected:
  void TearDown() override {
    frame.reset();
    SetupScreenTest::TearDown();
  }
  // Shows the frame just made, active, with its events run.
  void showFrame() {
    frame->resize(1000, 700);
    frame->show();
    QApplication::setActiveWindow(frame.get());
    Settle();
  }

  std::unique_ptr<Frame> frame;
};

}  // namespace qvtest
