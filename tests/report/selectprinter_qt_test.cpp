// Select Printer (Shift+F5), with a stand-in of the select list: the list
// of SCPRN opens on the user's printer
// and the printer chosen becomes the reports' and the user's; Cancel keeps
// the printer; an empty printer table shows nothing.
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/messages.h"
#include "base/textutil.h"
#include "forms/dataform_qt.h"
#include "qvdef.h"
#include "report/rwtprnsetup.h"
#include "report/selectprinter_qt.h"
#include "shell/rights.h"
#include "support/boxes.h"
#include "support/modalboxes_qt.h"
#include "support/installation.h"
#include "support/tempdir.h"

namespace {

class SelectPrinterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(install.ok());
    for (const char* name : {"IS.TXT", "LIB.TXT", "RIVOZUVE.LU", "TAC11X__.TBL", "TAC11XEP.TBL"})
      std::filesystem::copy_file(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG/" + name, lang.file(name));
    SetLanguageDir(lang.path().c_str());
    SetMessagePresenter(&boxes);
    ResetUserProfile();
    SetUserPrinterCode('1');
    SpoolerHooks spooler;
    spooler.defaultQueue = [] { return std::string("lp0"); };
    spooler.queues = [] { return std::vector<std::string>{"lp0", "dotmatrix"}; };
    spooler.runProgram = [](const std::vector<std::string>&) { return 0; };
    SetSpoolerHooks(spooler);
    ResetPrinterSelection();
  }
  void TearDown() override {
    SetSpoolerHooks({});
    ResetPrinterSelection();
    ResetUserProfile();
    SetMessagePresenter(nullptr);
    SetLanguageDir(nullptr);
  }
  // Runs the command with a stand-in of the list: it notes the record the
  // list opened on, and takes the record of the code choose (null: Cancel).
  void Run(const char* choose) {
    listed = false;
    openedOn.clear();
    SetBrowseListRunner([this, choose](CDataForm&, LookupDesc& list, bool) {
      listed = true;
      DATA4* table = *list.table;
      openedOn = f4str(d4field(table, "PRNNUM"));
      if (choose == nullptr) return 0;
      return d4seek(table, choose) == 0 ? 1 : 0;
    });
    RunSelectPrinter();
    SetBrowseListRunner(nullptr);
  }

  qvtest::Installation install;
  qvtest::TempDir lang;
  qvtest::ModalBoxes boxes;
  bool listed = false;
  std::string openedOn;
};

TEST_F(SelectPrinterTest, TheChosenPrinterServesTheReportsAndCancelKeepsIt) {
  Run("2");
  EXPECT_TRUE(listed);
  EXPECT_EQ(openedOn, "1");
  EXPECT_STREQ(GetSelectedPrinterCode(), "2");
  EXPECT_EQ(CurrentUser().printerCode[0], '2');
  Run(nullptr);
  EXPECT_TRUE(listed);
  EXPECT_EQ(openedOn, "2");
  EXPECT_STREQ(GetSelectedPrinterCode(), "2");
  EXPECT_EQ(CurrentUser().printerCode[0], '2');
  for (int n : boxes.numbers) ADD_FAILURE() << "box " << n;
}

TEST_F(SelectPrinterTest, AnEmptyPrinterTableShowsNothing) {
  {
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    DATA4* d = d4open(&cb, (install.secure() + "/SCPRN").c_str());
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d4zap(d, 1, d4recCount(d)), 0);
    code4initUndo(&cb);
  }
  Run("2");
  EXPECT_FALSE(listed);
  EXPECT_EQ(CurrentUser().printerCode[0], '1');
  EXPECT_TRUE(boxes.numbers.empty());
}

}  // namespace
