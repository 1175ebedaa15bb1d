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

inline void WriteAsCp874(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream utf8;
  utf8 << in.rdbuf();
  in.close();
  const std::string text = utf8.str();
  std::ofstream(path, std::ios::binary | std::ios::trunc) << ToCp874(QString::fromUtf8(text.data(), static_cast<int>(text.size())));
}

// The program's surroundings for a set-up screen: the resources, English
// messages, an installed company open in qv and the supervisor logged in.
class SetupScreenTest : public ::testing::Test {
 protected:
  static constexpr int kAskDelete = 1313;

  void SetUp() override {
    qvtest::app();
    InstallBuiltInResources();
    ASSERT_TRUE(install.ok());
    boxes.answers[kAskDelete] = kButtonOk;
    SetMessagePresenter(&boxes);
    SetLockWaitPresenter(&noWait);
    SetLanguageDir(lang.path().c_str());
    for (const auto& entry : std::filesystem::directory_iterator(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG")) {
      std::filesystem::copy_file(entry.path(), lang.file(entry.path().filename().string()));
      // Texts the program reads by their Thai codes are code page 874 in an
      // installation, as the installer writes them.
      if (entry.path().extension() == ".TXT") WriteAsCp874(lang.file(entry.path().filename().string()));
    }
    RegisterTableGrid();
    InstallScreenCallbackFamilies({kSharedValidatorCallbacks, kSharedEntryCallbacks});
    std::memset(static_cast<void*>(&qv), 0, sizeof qv);
    ASSERT_EQ(InitDatabase(&qv.cb4), 0);
    qvtest::LogInSupervisor();
  }
  void TearDown() override {
    SetMessagePresenter(nullptr);
    SetLockWaitPresenter(nullptr);
    SetLanguageDir(nullptr);
    CloseAllTables(&qv);
    code4initUndo(&qv.cb4);
    ResetUserProfile();
  }
  static void typeInto(CFieldEdit* e, const char* value) { TypeIntoEdit(e, value); }
  static void press(CDataDlg& dlg, int id) { PressDialogButton(dlg, id); }
  // A record appended to a table of the company as another program would.
  void append(const char* table, const std::vector<std::pair<const char*, std::string>>& values) {
    std::vector<std::pair<std::string, std::string>> named(values.begin(), values.end());
    install.append(table, named);
  }
  static void Settle() {
    for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
  }

  // The first grid of a form, or null.
  static CGridCtrl* firstGrid(CDataForm* form) {
    FormGrid* g = form != nullptr ? form->Grid(0) : nullptr;
    return g != nullptr ? g->Ctrl() : nullptr;
  }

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
