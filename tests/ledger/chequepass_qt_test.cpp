// The cheque procedures run from the main window's menu through the real
// multi-select list: a paid cheque cleared on the date proposed, a received
// cheque cleared into its bank (cheques on a slip not listed), a cheque
// paid in, and a procedure with no cheque of its kind.
#include "ledger/chequepass_qt.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "bank_fixture.h"
#include "forms/fieldedit_qt.h"
#include "forms/globaltables.h"
#include "forms/sharedcallbacks.h"
#include "forms/subscreen_qt.h"
#include "grid/gridctrl_qt.h"
#include "grid/masterlists_qt.h"
#include "grid/selectlist_qt.h"
#include "shell/mainframe_qt.h"
#include "shell/resources_qt.h"
#include "support/mainwindow_qt.h"
#include "support/qt_app.h"

namespace qvtest {
namespace {

// Starts each cheque command from the main window's menu and answers its windows as a user would,
// then checks the stored cheque and its voucher. Triggering the command blocks while its modal
// windows are open, so run() uses a timer to hand each window to the test's step function. The
// step tells the list from a sub-screen by its type: Enter on the list, OK on the sub-screen, then
// the list's button to proceed. Cheques have to be stored before run() is called.
class ChequePassWindowTest : public BankFixture {
 public:
  void SetUp() override {
    // The Qt application has to exist before any widget is made.
    app();
    BankFixture::SetUp();
    // The English forms go into the THAI folder of the test program, replacing those already
    // there.
    for (const char* file : {"GPASDAT.G", "GCHQDAT.G", "RCHQPASS.G", "RIVOZUVE.LU"})
      std::filesystem::copy_file(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG/" + file,
                                 program + "/THAI/" + file, std::filesystem::copy_options::overwrite_existing);
    appendRecord(program + "/ISFLD.DBF", {});
    // The screen callback table is shared by the whole process, so the one in use is kept and put
    // back in TearDown.
    previous_ = GetScreenCallbackTable();
    InstallScreenCallbackFamilies(
        {kCodeCheckCallbacks, kSharedValidatorCallbacks, kSharedEntryCallbacks, kMasterListCallbacks});
    RegisterChequePassCommands();
  }
  void TearDown() override {
    // The window goes first, while the callbacks and the database it was opened with are still in
    // place.
    main.reset();
    SetScreenCallbackTable(previous_);
    BankFixture::TearDown();
  }

  // Runs the command from the menu; step is called with each modal window
  // as it comes up (the list or a sub-screen) until the command ends.
  void run(int command, const std::function<void(QWidget*)>& step) {
    // Closes the tables the test used to write its cheques before the window is opened.
    CloseAllTables(&db);
    main = ShowMainWindow();
    QAction* action = FindMenuCommand(main->menuBar(), command);
    ASSERT_NE(action, nullptr);
    QTimer driver;
    QWidget* last = nullptr;
    int same = 0;
    QObject::connect(&driver, &QTimer::timeout, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      if (modal == nullptr) return;
      // A window that stays up after its step gets it again a moment later.
      if (modal == last && ++same < 10) return;
      last = modal;
      same = 0;
      // Posted, so that a window the step opens runs outside this timer.
      QPointer<QWidget> target(modal);
      QTimer::singleShot(0, [target, &step] {
        if (target) step(target);
      });
    });
    driver.start(30);
    // Does not return until the command has ended, with its modal windows closed; the steps run
    // inside this call.
    action->trigger();
    driver.stop();
    // Handles what is still queued before returning, since a posted call holds step by reference.
    QCoreApplication::processEvents();
  }
  static void enter(CMultiSelectDlg* list) {
    QTest::keyClick(list->Grid(), Qt::Key_Return);
    QCoreApplication::processEvents();
  }
  static void proceed(CMultiSelectDlg* list) {
    auto* button = qobject_cast<QAbstractButton*>(list->Control(1));
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
  }
  static void ok(CDataDlg* dlg) { QTest::mouseClick(dlg->ControlAs<QPushButton>(1), Qt::LeftButton); }
  static void typeInto(CDataDlg* dlg, const char* field, const char* text) {
    auto* edit = dlg->findChild<CFieldEdit*>(QString::fromLatin1(field));
    ASSERT_NE(edit, nullptr) << field;
    edit->setFocus();
    QCoreApplication::processEvents();
    edit->selectAll();
    QTest::keyClicks(edit, text);
  }

  std::unique_ptr<CMainFrame> main;

 private:
  const CallbackEntry* previous_ = nullptr;
};

TEST_F(ChequePassWindowTest, APaidChequeIsClearedOnTheDateProposed) {
  addCheque({{"BKTRNTYP", "QP"}, {"CHQNUM", "QP00000001"}, {"CHQSTAT", "05"}, {"AMOUNT", "700"}, {"REMAMT", "700"},
             {"CUSCOD", "S001"}, {"BNKACC", "01"}, {"CHQDAT", "20260301"}, {"TRNDAT", "20260301"}});
  int marked = 0;
  run(kCmdPaidChequeCleared, [&](QWidget* modal) {
    if (auto* list = qobject_cast<CMultiSelectDlg*>(modal)) {
      // Enter on the empty list brings up the date sub-screen. When the list returns with an item,
      // or with marked already set, the step proceeds, so Enter is pressed only once.
      if (list->ItemCount() == 0 && marked == 0) {
        ++marked;
        enter(list);
      } else {
        proceed(list);
      }
    } else if (auto* dlg = qobject_cast<CDataDlg*>(modal)) {
      ok(dlg);
    }
  });
  const Row c = row("BKTRN", "CHQNUM", "QP00000001");
  EXPECT_EQ(c["CHQSTAT"], "10");
  EXPECT_EQ(c["TRNDAT"], "20260310");  // the working date proposed
  // Clearing posts the full 700, from 2300 to 1140.
  EXPECT_EQ(voucher("QP00000001"), sorted({{K("2300"), '0', 700}, {K("1140"), '1', 700}}));
}

TEST_F(ChequePassWindowTest, AReceivedChequeIsClearedIntoItsBank) {
  // The two cheques differ in REFDOC: "~" here, a slip number on the next. That is what keeps the
  // second off the list.
  addCheque({{"BKTRNTYP", "QR"}, {"CHQNUM", "QR00000001"}, {"CHQSTAT", "01"}, {"AMOUNT", "2000"}, {"REMAMT", "-1"},
             {"BNKACC", "01"}, {"PAYINDAT", "20260305"}, {"CHQDAT", "20260301"}, {"REFDOC", "~"}});
  // On a deposit slip: not listed.
  addCheque({{"BKTRNTYP", "QR"}, {"CHQNUM", "QR00000002"}, {"CHQSTAT", "01"}, {"AMOUNT", "500"}, {"REMAMT", "-1"},
             {"BNKACC", "01"}, {"PAYINDAT", "20260305"}, {"CHQDAT", "20260301"}, {"REFDOC", "BQ0000001"}});
  int marked = 0;
  run(kCmdReceivedChequeCleared, [&](QWidget* modal) {
    if (auto* list = qobject_cast<CMultiSelectDlg*>(modal)) {
      // The count goes up on each visit to the list, so the first visit checks and marks and any
      // later one proceeds.
      if (marked++ == 0) {
        EXPECT_EQ(list->Grid()->GetItemText(2, 2).find("QR00000002"), std::string::npos);
        enter(list);
      } else {
        proceed(list);
      }
    } else if (auto* dlg = qobject_cast<CDataDlg*>(modal)) {
      ok(dlg);
    }
  });
  const Row c = row("BKTRN", "CHQNUM", "QR00000001");
  EXPECT_EQ(c["CHQSTAT"], "10");
  EXPECT_EQ(c["TRNDAT"], "20260310");
  // Clearing sets TRNDAT to the working date but must keep the earlier pay-in date.
  EXPECT_EQ(c["PAYINDAT"], "20260305");
  EXPECT_EQ(voucher("QR00000001"), sorted({{K("1140"), '0', 2000}, {K("1300"), '1', 2000}}));
  // The cheque on the slip must come through with its status unchanged.
  EXPECT_EQ(row("BKTRN", "CHQNUM", "QR00000002")["CHQSTAT"], "01");
}

TEST_F(ChequePassWindowTest, ACashedChequeIsPaidInWithoutAVoucher) {
  addCheque({{"BKTRNTYP", "QR"}, {"CHQNUM", "QR00000001"}, {"CHQSTAT", "00"}, {"AMOUNT", "100"}, {"REMAMT", "-1"},
             {"BNKACC", "01"}, {"CHQDAT", "20260301"}, {"REFDOC", "~"}});
  int marked = 0;
  run(kCmdChequePayIn, [&](QWidget* modal) {
    if (auto* list = qobject_cast<CMultiSelectDlg*>(modal)) {
      if (marked++ == 0)
        enter(list);
      else
        proceed(list);
    } else if (auto* dlg = qobject_cast<CDataDlg*>(modal)) {
      ok(dlg);
    }
  });
  const Row c = row("BKTRN", "CHQNUM", "QR00000001");
  // Paying in takes the cheque from "00" to "01" and sets both dates to the working date. No
  // voucher is expected yet; in the test above, the lines come with the clearing.
  EXPECT_EQ(c["CHQSTAT"], "01");
  EXPECT_EQ(c["PAYINDAT"], "20260310");
  EXPECT_EQ(c["TRNDAT"], "20260310");
  EXPECT_TRUE(voucher("QR00000001").empty());
}

TEST_F(ChequePassWindowTest, NoChequeOfTheKindSaysSo) {
  // The step does nothing because no window should need an answer: with no cheques stored, the
  // command has to end by itself with the message.
  run(kCmdPaidChequeCleared, [](QWidget*) {});
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgNoChequeOfKind});
}

}  // namespace
}  // namespace qvtest
