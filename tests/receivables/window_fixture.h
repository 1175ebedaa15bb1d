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

  void SetUp() override;
  void TearDown() override;
  // The screens, messages and texts in Thai, as the program reads them
  // (code page 874; the tables as they stand).
  void UseThaiTexts();
  static void typeInto(CFieldEdit* e, const char* value) { TypeIntoEdit(e, value); }
  static void press(CDataDlg& dlg, int id) { PressDialogButton(dlg, id); }
  // A record appended to a table of the company as another program would.
  void append(const char* table, const std::vector<std::pair<const char*, std::string>>& values);
  // A field of the record of table whose keyField holds key, trimmed
  // ("<none>" when there is none), read as another program would.
  std::string stored(const char* table, const char* keyField, const std::string& key, const char* field);
  static void Settle();

  Installation install;
  TempDir lang;
  ModalBoxes boxes;
  NoLockWait noWait;
};

}  // namespace qvtest
