// A receivables window opened on the installed demonstration company, as a
// user opens it: the program's resources and English messages, scripted
// message boxes (the delete question answered OK) and no lock waits.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/messages.h"
#include "data/company.h"
#include "forms/dataform_qt.h"
#include "forms/fieldedit_qt.h"
#include "forms/globaltables.h"
#include "forms/sharedcallbacks.h"
#include "forms/subscreen_qt.h"
#include "grid/tablegrid_qt.h"
#include "qvdef.h"
#include "shell/resources_qt.h"
#include "shell/uitext_qt.h"
#include "support/userinput_qt.h"
#include "support/boxes.h"
#include "support/modalboxes_qt.h"
#include "support/installation.h"
#include "support/qt_app.h"
#include "support/storedrecords.h"
#include "support/tempdir.h"
#include "support/supervisor.h"
#include "shell/rights.h"

namespace qvtest {

// The program's surroundings for a receivables window: the resources,
// English screens and messages, the demonstration company installed and
// open in qv, the supervisor logged in.
class ArWindowTest : public ::testing::Test {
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
    for (const auto& entry : std::filesystem::directory_iterator(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG"))
      std::filesystem::copy_file(entry.path(), lang.file(entry.path().filename().string()));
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
  // The screens, messages and texts in Thai, as the program reads them
  // (code page 874; the tables as they stand).
  void UseThaiTexts() {
    const std::string thai = std::string(QV_SOURCE_DIR) + "/resources/lang/THAI";
    for (const auto& entry : std::filesystem::directory_iterator(thai)) {
      std::ifstream in(entry.path(), std::ios::binary);
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (entry.path().extension() != ".TBL")
        text = ToCp874(QString::fromUtf8(text.data(), static_cast<int>(text.size())));
      std::ofstream(lang.file(entry.path().filename().string()), std::ios::binary | std::ios::trunc) << text;
    }
  }
  static void typeInto(CFieldEdit* e, const char* value) { TypeIntoEdit(e, value); }
  static void press(CDataDlg& dlg, int id) { PressDialogButton(dlg, id); }
  // A record appended to a table of the company as another program would.
  void append(const char* table, const std::vector<std::pair<const char*, std::string>>& values) {
    std::vector<std::pair<std::string, std::string>> named(values.begin(), values.end());
    install.append(table, named);
  }
  // A field of the record of table whose keyField holds key, trimmed
  // ("<none>" when there is none), read as another program would.
  std::string stored(const char* table, const char* keyField, const std::string& key, const char* field) {
    std::string out = "<none>";
    ForEachStoredRecord(install.data() + "/" + table, [&](DATA4* d) {
      if (!d4deleted(d) && TrimmedRight(f4str(d4field(d, keyField))) == key) out = Trimmed(f4str(d4field(d, field)));
    });
    return out;
  }
  static void Settle() {
    for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
  }

  Installation install;
  TempDir lang;
  ModalBoxes boxes;
  NoLockWait noWait;
};

}  // namespace qvtest
