// The petty cash windows opened from the main window's menu: a
// reimbursement added gathers the open disbursements through its range
// prompt and is cancelled, freeing them; every name of their screens
// resolves.
#include "ledger/pettycash_qt.h"

#include <QApplication>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>

#include "bank_fixture.h"
#include "forms/globaltables.h"
#include "forms/sharedcallbacks.h"
#include "forms/subscreen_qt.h"
#include "grid/masterlists_qt.h"
#include "grid/selectlist_qt.h"
#include "ledger/paylines.h"
#include "ledger/pettycash.h"
#include "shell/mainframe_qt.h"
#include "support/callback_names.h"
#include "support/mainwindow_qt.h"
#include "support/qt_app.h"

namespace qvtest {
namespace {

class PettyCashWindowTest : public BankFixture {
 public:
  void SetUp() override {
    app();
    BankFixture::SetUp();
    for (const char* file : {"GLPTT.SCN", "GLPTTVR.SCN", "GLPTTGEN.G", "RIVOZUVE.LU"})
      std::filesystem::copy_file(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG/" + file,
                                 program + "/THAI/" + file, std::filesystem::copy_options::overwrite_existing);
    appendRecord(program + "/ISFLD.DBF", {});
    appendRecord(data() + "/ISFLD.DBF", {});
    for (const char* type : {"DP", "VR"})
      appendRecord(data() + "/ISRUN.DBF", {{"DOCTYP", type}, {"PREFIX", type}, {"DOCNUM", "0000001"}});
    for (const auto& [number, account, amount] :
         {std::tuple{"DP0000001", "5100", "100"}, std::tuple{"DP0000002", "5100", "40"}}) {
      appendRecord(data() + "/GLPTT.DBF", {{"RECTYP", "1"}, {"DOCNUM", number}, {"DOCDAT", "20260305"},
                                           {"DOCSTAT", "N"}, {"AMOUNT", amount}});
      appendRecord(data() + "/GLPTTIT.DBF",
                   {{"DOCNUM", number}, {"ACCNUM", account}, {"DEPCOD", "D1"}, {"AMOUNT", amount}});
    }
    previous_ = GetScreenCallbackTable();
    InstallScreenCallbackFamilies({kCodeCheckCallbacks, kSharedValidatorCallbacks, kSharedEntryCallbacks,
                                   kMasterListCallbacks, kSelectListCallbacks, kPaymentLineCallbacks});
    RegisterPettyCashWindows();
    CloseAllTables(&db);
  }
  void TearDown() override {
    main.reset();
    SetScreenCallbackTable(previous_);
    BankFixture::TearDown();
  }

  void open(int command) {
    main = ShowMainWindow();
    QAction* action = FindMenuCommand(main->menuBar(), command);
    ASSERT_NE(action, nullptr);
    action->trigger();
    QCoreApplication::processEvents();
    frame = qobject_cast<CGlpttFrame*>(main->mdiClient()->activeSubWindow());
    ASSERT_NE(frame, nullptr);
    form = frame->PettyForm();
  }
  // Runs body with every sub-screen that comes up ended by OK, then lets
  // what the form posted to itself run.
  void withSubScreensOk(const std::function<void()>& body) {
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
      if (auto* dlg = qobject_cast<CDataDlg*>(QApplication::activeModalWidget())) {
        QPointer<CDataDlg> target(dlg);
        QTimer::singleShot(0, [target] {
          if (target) QTest::mouseClick(target->ControlAs<QPushButton>(1), Qt::LeftButton);
        });
      }
    });
    driver.start(30);
    body();
    for (int i = 0; i < 20; ++i) {
      QTest::qWait(20);
      QCoreApplication::processEvents();
    }
    driver.stop();
  }

  std::unique_ptr<CMainFrame> main;
  QPointer<CGlpttFrame> frame;
  CGlpttForm* form = nullptr;

 private:
  const CallbackEntry* previous_ = nullptr;
};

TEST_F(PettyCashWindowTest, AReimbursementGathersTheDisbursementsAndIsCancelled) {
  open(kCmdPettyReimbursement);
  ASSERT_TRUE(form->IsNoRecord());
  withSubScreensOk([&] {
    QTest::keyClick(main->windowHandle(), Qt::Key_A, Qt::AltModifier);
    QCoreApplication::processEvents();
    ASSERT_EQ(form->GetMode(), 1);
    QTest::keyClick(main->windowHandle(), Qt::Key_F9);
  });
  ASSERT_EQ(form->GetMode(), 0) << ::testing::PrintToString(messages.numbers());
  const Row r = row("GLPTT", "DOCNUM", "VR0000001");
  EXPECT_DOUBLE_EQ(r.num("AMOUNT"), 140);
  EXPECT_EQ(r["DOCSTAT"], "R");
  for (const char* taken : {"DP0000001", "DP0000002"}) EXPECT_EQ(row("GLPTT", "DOCNUM", taken)["REFNUM"], "VR0000001");
  int lines = 0;
  for (const Row& l : rows("GLPTTIT")) lines += l["DOCNUM"] == "VR0000001" ? 1 : 0;
  EXPECT_EQ(lines, 1);  // one account and department

  frame->OnFrameCommand(kCmdPettyCancelReimbursement);
  QCoreApplication::processEvents();
  EXPECT_EQ(row("GLPTT", "DOCNUM", "VR0000001")["DOCSTAT"], "C");
  for (const char* freed : {"DP0000001", "DP0000002"}) EXPECT_EQ(row("GLPTT", "DOCNUM", freed)["REFNUM"], "");
}

TEST(PettyCashContent, EveryNameOfThePettyCashScreensResolves) {
  const CallbackEntry* previous = GetScreenCallbackTable();
  InstallScreenCallbackFamilies({kCodeCheckCallbacks, kSharedValidatorCallbacks, kSharedEntryCallbacks,
                                 kMasterListCallbacks, kSelectListCallbacks, kPaymentLineCallbacks});
  for (const char* language : {"THAI", "ENG"})
    for (const char* screen : {"GLPTT.SCN", "GLPTTVR.SCN", "GLPTTGEN.G"}) {
      const auto path = std::filesystem::path(QV_SOURCE_DIR) / "resources" / "lang" / language / screen;
      ASSERT_TRUE(std::filesystem::exists(path)) << path;
      for (const NameUse& use : CallbackNames(path))
        EXPECT_NE(ResolveCallback(CGlpttForm::kCallbacks, use.name), nullptr)
            << path << " " << use.where << " " << use.name;
    }
  SetScreenCallbackTable(previous);
}

}  // namespace
}  // namespace qvtest
