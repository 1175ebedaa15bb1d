// The cheque registers opened from the main window's menu: a received
// cheque written off and restored, returned with its copy, a paid cheque
// voided, each through its command, question and sub-screen; and every name
// of the registers' screens resolves.
#include "ledger/bkchqreg_qt.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <functional>
#include <iterator>

#include "bank_fixture.h"
#include "base/textutil.h"
#include "forms/fieldedit_qt.h"
#include "forms/globaltables.h"
#include "forms/sharedcallbacks.h"
#include "forms/subscreen_qt.h"
#include "grid/masterlists_qt.h"
#include "grid/tablegrid_qt.h"
#include "grid/selectlist_qt.h"
#include "ledger/bank_qt.h"
#include "ledger/paylines.h"
#include "report/rwtreport.h"
#include "report/sharedcallbacks.h"
#include "shell/mainframe_qt.h"
#include "support/callback_names.h"
#include "support/mainwindow_qt.h"
#include "support/qt_app.h"

namespace qvtest {
namespace {

// Drives the cheque registers through a real main window over the fixture's tables and checks what
// each command leaves in the tables and which message numbers come up. SetUp seeds one received
// and one paid cheque with matching customer and supplier balances, then installs the callbacks
// that the screens look up by name. A test calls open() to reach a register through its menu
// command and sends further commands to the frame, by way of command() when sub-screens have to be
// ended. Message boxes take their replies from the fixture's messages object, so those must be
// queued before the command runs.
class ChequeRegisterWindowTest : public BankFixture {
 public:
  void SetUp() override {
    app();
    BankFixture::SetUp();
    // The English screens are copied into the program's THAI folder, replacing any file of the
    // same name there.
    for (const char* file : {"BKRCHQ.SCN", "BKPCHQ.SCN", "BKRREM.G", "APRCPCQ.G", "APRCPCQR.G"})
      std::filesystem::copy_file(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG/" + file,
                                 program + "/THAI/" + file, std::filesystem::copy_options::overwrite_existing);
    appendRecord(data() + "/ISFLD.DBF", {});
    // Status 00 with REMAMT equal to AMOUNT: the whole 5000 is still open on customer C001.
    addCheque({{"BKTRNTYP", "QR"}, {"CHQNUM", "QR0000000001"}, {"CHQSTAT", "00"}, {"AMOUNT", "5000"},
               {"REMAMT", "5000"}, {"CUSCOD", "C001"}, {"CHQDAT", "20260305"}, {"TRNDAT", "20260305"},
               {"REFDOC", "~"}});
    // This is added second, so it is record 2 of BKTRN; the printing test goes to it by that
    // number.
    addCheque({{"BKTRNTYP", "QP"}, {"CHQNUM", "QP0000000001"}, {"CHQSTAT", "05"}, {"AMOUNT", "900"},
               {"REMAMT", "900"}, {"CUSCOD", "S001"}, {"BNKACC", "01"}, {"CHQDAT", "20260305"},
               {"TRNDAT", "20260305"}});
    {
      // The balances have to agree with the cheques above, because the commands adjust them:
      // writing off the 5000 cheque must bring CHQRCV from 5000 to exactly 0.
      Writer w;
      DATA4* armas = w.open(data() + "/ARMAS.DBF");
      d4go(armas, 1);
      f4assignDouble(d4field(armas, "CHQRCV"), 5000);
      d4write(armas, 1, 1);
      DATA4* apmas = w.open(data() + "/APMAS.DBF");
      d4go(apmas, 1);
      f4assignDouble(d4field(apmas, "CHQPAY"), 900);
      d4write(apmas, 1, 1);
    }
    // Read before the install below replaces the table, so that TearDown can put the old one back.
    previous_ = GetScreenCallbackTable();
    InstallScreenCallbackFamilies(
        {kCodeCheckCallbacks, kSharedValidatorCallbacks, kSharedEntryCallbacks, kMasterListCallbacks});
    RegisterChequeRegisterWindows();
    // Closes the tables used for seeding before a window opens them for itself.
    CloseAllTables(&db);
  }
  void TearDown() override {
    // The window goes first, while the callbacks and the fixture that it works with are still in
    // place.
    main.reset();
    SetScreenCallbackTable(previous_);
    BankFixture::TearDown();
  }

  // Opens a register as a user would, through its menu action. The active MDI child must then be a
  // cheque register frame; its form is placed on the first cheque, where the tests start.
  void open(int command) {
    main = ShowMainWindow();
    QAction* action = FindMenuCommand(main->menuBar(), command);
    ASSERT_NE(action, nullptr);
    action->trigger();
    QCoreApplication::processEvents();
    frame = qobject_cast<CChequeRegisterFrame*>(main->mdiClient()->activeSubWindow());
    ASSERT_NE(frame, nullptr);
    form = frame->RegisterForm();
    form->GoFirst();
    QCoreApplication::processEvents();
  }
  // Runs the command; each sub-screen that comes up is ended with OK.
  void command(int id) {
    // OnFrameCommand does not return while a modal sub-screen is up, so the OK click has to come
    // from a timer that runs inside the dialog's own event loop. It repeats every 30 ms, which
    // also serves a command that brings up several sub-screens in turn.
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
      if (auto* dlg = qobject_cast<CDataDlg*>(QApplication::activeModalWidget())) {
        // The click is queued rather than made here, and the dialog may be gone by the time it
        // runs; the QPointer is then null and the click is dropped. Control 1 is the OK button.
        QPointer<CDataDlg> target(dlg);
        QTimer::singleShot(0, [target] {
          if (target) QTest::mouseClick(target->ControlAs<QPushButton>(1), Qt::LeftButton);
        });
      }
    });
    driver.start(30);
    frame->OnFrameCommand(id);
    driver.stop();
    QCoreApplication::processEvents();
  }

  // Owns the window and with it the frame and form. The frame pointer clears itself when the frame
  // is destroyed, but form is a plain pointer and is valid only until main is reset or open() runs
  // again.
  std::unique_ptr<CMainFrame> main;
  QPointer<CChequeRegisterFrame> frame;
  CChequeRegisterForm* form = nullptr;

 private:
  const CallbackEntry* previous_ = nullptr;
};

TEST_F(ChequeRegisterWindowTest, AReceivedChequeIsWrittenOffRestoredAndReturned) {
  open(kCmdChequeReceivable);
  ASSERT_FALSE(form->IsNoRecord());
  // Write-off: status 00 becomes 21 and the customer's CHQRCV falls by the cheque's amount, 5000 -
  // 5000 = 0.
  command(43011);
  EXPECT_EQ(row("BKTRN", "CHQNUM", "QR0000000001")["CHQSTAT"], "21");
  EXPECT_EQ(row("ARMAS", "CUSCOD", "C001").num("CHQRCV"), 0);
  // Restoring is the exact reverse: the status goes back to 00 and the 5000 returns to the
  // customer.
  command(43012);
  EXPECT_EQ(row("BKTRN", "CHQNUM", "QR0000000001")["CHQSTAT"], "00");
  EXPECT_EQ(row("ARMAS", "CUSCOD", "C001").num("CHQRCV"), 5000);
  command(43007);
  // The returned copy carries the same cheque number, so a lookup by number cannot tell the two
  // apart; the rows are counted by status 20 instead.
  int copies = 0;
  for (const Row& r : rows("BKTRN"))
    if (r["CHQNUM"] == "QR0000000001") copies += r["CHQSTAT"] == "20" ? 1 : 0;
  EXPECT_EQ(copies, 1);
  // Messages of the two earlier commands are still in the list, so only the last one is compared.
  EXPECT_EQ(messages.numbers().back(), 7024);
  // A refused command changes nothing: a cheque on hand was never cleared.
  messages.boxes.clear();
  command(43012);
  // The whole list is compared, so a question asked ahead of the refusal would fail here too.
  EXPECT_EQ(messages.numbers(), std::vector<int>{7044});
}

// A cheque on a deposit slip asks once more before it leaves the slip; no
// leaves it where it is.
TEST_F(ChequeRegisterWindowTest, ACancelThatTakesAChequeOffItsSlipAsksFirst) {
  addCheque({{"BKTRNTYP", "QR"}, {"CHQNUM", "QR0000000002"}, {"CHQSTAT", "01"}, {"AMOUNT", "700"},
             {"REMAMT", "-1"}, {"BNKACC", "01"}, {"PAYINDAT", "20260306"}, {"CHQDAT", "20260305"},
             {"TRNDAT", "20260305"}, {"REFDOC", "BQ0000001"}});
  // The cheque was added after SetUp had closed the tables, so they are closed again before the
  // window opens.
  CloseAllTables(&db);
  open(kCmdChequeReceivable);
  // One step from QR0000000001 must land on the cheque just added, although the paid cheque was
  // stored between them: the register of received cheques passes over it.
  frame->OnFrameCommand(kCmdNext);
  QCoreApplication::processEvents();
  ASSERT_EQ(std::string(f4str(d4field(form->currentTable, "CHQNUM"))), "QR0000000002");
  messages.boxes.clear();
  // Replies are used in order: OK to the cancel question 7028, then Cancel to 7033 about leaving
  // the slip.
  messages.answers = {kButtonOk, kButtonCancel};
  command(43005);
  EXPECT_EQ(messages.numbers(), (std::vector<int>{7028, 7033}));
  const Row c = row("BKTRN", "CHQNUM", "QR0000000002");
  EXPECT_EQ(c["CHQSTAT"], "01");
  EXPECT_EQ(c["REFDOC"], "BQ0000001");
}

// Re-posting a cleared cheque whose deposit slip carries the posting says
// so and posts nothing of its own; a cheque on hand asks the posting
// question first.
TEST_F(ChequeRegisterWindowTest, RePostingAChequeOnItsSlipLeavesThePostingToTheSlip) {
  addCheque({{"BKTRNTYP", "QR"}, {"CHQNUM", "QR0000000002"}, {"CHQSTAT", "10"}, {"AMOUNT", "700"},
             {"REMAMT", "-1"}, {"BNKACC", "01"}, {"PAYINDAT", "20260306"}, {"CHQDAT", "20260305"},
             {"TRNDAT", "20260305"}, {"REFDOC", "BQ0000001"}});
  CloseAllTables(&db);
  open(kCmdChequeReceivable);
  frame->OnFrameCommand(kCmdNext);
  QCoreApplication::processEvents();
  ASSERT_EQ(std::string(f4str(d4field(form->currentTable, "CHQNUM"))), "QR0000000002");
  // Counted beforehand, so the check at the end does not depend on how many vouchers the fixture
  // starts with.
  const size_t vouchers = rows("GLJNL").size();
  messages.boxes.clear();
  command(kCmdRepostAccount);
  ASSERT_FALSE(messages.numbers().empty());
  EXPECT_EQ(messages.numbers().front(), 4082);
  EXPECT_EQ(rows("GLJNL").size(), vouchers) << "the slip's posting stands for the cheque";
}

TEST_F(ChequeRegisterWindowTest, APaidChequeIsVoided) {
  open(kCmdChequePayable);
  ASSERT_FALSE(form->IsNoRecord());
  // The reply is the number of the chosen entry, not an OK or Cancel button.
  messages.answers = {28445};  // the choice box: void
  command(43014);
  // After the void the cheque number stands on two rows, one with status 02 and one with 22, so
  // each is looked up by its status. The supplier's CHQPAY keeps the 900 from SetUp.
  EXPECT_EQ(row("BKTRN", "CHQSTAT", "02")["CHQNUM"], "QP0000000001");
  EXPECT_EQ(row("BKTRN", "CHQSTAT", "22")["CHQNUM"], "QP0000000001");
  EXPECT_EQ(row("APMAS", "SUPCOD", "S001").num("CHQPAY"), 900);
}

// The sub-screens of a payment line's cheque record, on their layouts: every
// field has its control and what is typed lands in the cheque's buffer.
TEST_F(ChequeRegisterWindowTest, ThePaymentLineSubScreensCompleteTheChequeRecord) {
  open(kCmdChequePayable);
  ASSERT_FALSE(form->IsNoRecord());
  struct Case {
    const char* screen;
    int layout;
    const char* remark;
  };
  for (const Case& c : {Case{kPaymentChequeScreen, kLayoutPaymentCheque, "cheque"},
                        Case{kPaymentRecordScreen, kLayoutPaymentRecord, "transfer"}}) {
    SCOPED_TRACE(c.screen);
    // Stays -1 if no dialog is found, which the check for 0 below tells apart from a dialog with
    // missing controls; two missing names, for example, give 2.
    int unbound = -1;
    // Set before RunSubScreen, which blocks until the dialog ends; the timer fires inside it,
    // fills in the remark and presses OK.
    QTimer::singleShot(50, [&] {
      auto* dlg = qobject_cast<CDataDlg*>(QApplication::activeModalWidget());
      if (dlg == nullptr) return;
      unbound = 0;
      for (const char* name : {"BKTRN->CHQNUM", "BKTRN->CHQDAT", "BKTRN->BNKACC", "BKMAS->BNKNAM", "BKTRN->AMOUNT",
                               "BKTRN->REMARK"})
        unbound += dlg->findChild<QWidget*>(QString::fromLatin1(name)) == nullptr ? 1 : 0;
      auto* edit = dlg->findChild<CFieldEdit*>(QStringLiteral("BKTRN->REMARK"));
      if (edit != nullptr) {
        // Focus is handled before the text is selected, so that typing replaces the old remark.
        // Tab then leaves the field, and that is handled before OK is clicked.
        edit->setFocus();
        QCoreApplication::processEvents();
        edit->selectAll();
        QTest::keyClicks(edit, QString::fromLatin1(c.remark));
        QTest::keyClick(edit, Qt::Key_Tab);
        QCoreApplication::processEvents();
      }
      QTest::mouseClick(dlg->ControlAs<QPushButton>(1), Qt::LeftButton);
    });
    // What the buffer holds when OK runs, before the form goes back to browse.
    static std::string stored;
    // Cleared on each pass, so that the first screen's remark cannot pass for the second's. Being
    // static, the string can be used by the lambda below without a capture.
    stored.clear();
    const SubScreenProcess keep = [](CDataForm& f) { stored = TrimmedRight(f4str(d4field(f.db->BKTRN_data, "REMARK"))); };
    // The result is the number of the control that ended the dialog, 1 for OK.
    EXPECT_EQ(RunSubScreen(*form, c.screen, c.layout, keep, 0, nullptr, nullptr, 0), 1);
    EXPECT_EQ(unbound, 0);
    EXPECT_EQ(stored, c.remark);
  }
}

// The paid cheque on its cheque form: printed while issued (the payee and
// the amount in words and figures), refused with 4254 for the printing
// kinds once it has cleared; the form's upkeep still runs.
TEST_F(ChequeRegisterWindowTest, APaidChequePrintsOnlyWhileInHand) {
  std::filesystem::copy_file(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG/BKPCHQ.RN1",
                             program + "/THAI/BKPCHQ.RN1", std::filesystem::copy_options::overwrite_existing);
  {
    Writer w;
    DATA4* bktrn = w.open(data() + "/BKTRN.DBF");
    d4go(bktrn, 2);
    f4assign(d4field(bktrn, "NAME"), "Siam Supplies");
    ASSERT_EQ(d4write(bktrn, 2, 0), 0);
  }
  std::vector<std::string> previews;
  SetReportPathVariables(data(), program + "/SECURE");
  // The report file is read in full during the call, so the checks further down do not need it to
  // exist any longer.
  SetReportPreviewHook([&](const RwtPreviewRequest& r) {
    std::ifstream in(r.path, std::ios::binary);
    previews.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  });
  // The amount in words comes from the program's shared report functions.
  const RwtCallback* globals = GlobalReportCallbacks;
  GlobalReportCallbacks = kSharedReportCallbacks;
  open(kCmdChequePayable);
  ASSERT_FALSE(form->IsNoRecord());
  messages.boxes.clear();
  frame->OnFrameCommand(kCmdChequePrintFirst);
  QCoreApplication::processEvents();
  EXPECT_EQ(messages.numbers(), std::vector<int>{});
  ASSERT_EQ(previews.size(), 1u);
  // The seeded amount of 900 must appear both as figures, 900.00, and as words.
  for (const char* text : {"Siam Supplies", "900.00", "NINE HUNDRED"})
    EXPECT_NE(previews[0].find(text), std::string::npos) << text << "\n" << previews[0];

  {
    // The status changes from 05 to 10 in the table while the register stays open on the cheque,
    // so the refusals below depend on the command seeing the stored status.
    Writer w;
    DATA4* bktrn = w.open(data() + "/BKTRN.DBF");
    d4go(bktrn, 2);
    f4assign(d4field(bktrn, "CHQSTAT"), "10");
    ASSERT_EQ(d4write(bktrn, 2, 0), 0);
  }
  for (int command : {kCmdChequePrintFirst, kCmdChequePrintFirst + 5, kCmdChequePrintFirst + 7}) {
    SCOPED_TRACE(command);
    messages.boxes.clear();
    frame->OnFrameCommand(command);
    QCoreApplication::processEvents();
    EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgChequeNotPrintable});
  }
  // Still the one preview from before: none of the three refused commands produced a report.
  EXPECT_EQ(previews.size(), 1u);
  GlobalReportCallbacks = globals;
  // The hook refers to the local previews, so it must be gone before the test returns.
  SetReportPreviewHook(nullptr);
  SetReportPathVariables("", "");
}

// Each register shows, under the cheque, the grid of the documents it paid
// or was received on: the grid in place of its placeholder, the cheque's
// own lines in it and no other cheque's.
TEST_F(ChequeRegisterWindowTest, EachRegisterShowsTheDocumentsOfItsCheque) {
  // Has to come before open(), since the grid is put in while the form is built; the factory is
  // removed again at the end of the test.
  RegisterTableGrid();
  struct Case {
    int command;
    const char* lines;
    const char* amount;
    const char* cheque;
    const char* document;
  } cases[] = {{kCmdChequeReceivable, "ARRCPCQ", "RCVAMT", "QR0000000001", "RE0000001"},
               {kCmdChequePayable, "APRCPCQ", "PAYAMT", "QP0000000001", "PS0000001"}};
  for (const Case& c : cases) {
    appendRecord(data() + "/" + c.lines + ".DBF", {{"RCPNUM", c.document}, {"CHQNUM", c.cheque}, {c.amount, "700"}});
    // A line of a cheque that neither register holds; it would turn up in the grid if the lines
    // were not limited to the current cheque.
    appendRecord(data() + "/" + c.lines + ".DBF", {{"RCPNUM", "XX0000009"}, {"CHQNUM", "QX0000000009"}, {c.amount, "1"}});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    open(c.command);
    // The field's name, such as ARRCPCQ->CHQNUM, is also the text of the placeholder label that
    // the grid replaces.
    const std::string name = std::string(c.lines) + "->CHQNUM";
    FieldDesc* field = form->FindField(name.c_str());
    ASSERT_NE(field, nullptr);
    auto* grid = qobject_cast<CGridCtrl*>(field->control);
    ASSERT_NE(grid, nullptr);
    EXPECT_TRUE(grid->isVisibleTo(form));
    // No label with that text may still be showing. Visibility is taken relative to the form, so
    // it does not matter whether the window itself is on the screen.
    for (QLabel* label : form->findChildren<QLabel*>())
      EXPECT_FALSE(label->isVisibleTo(form) && label->text().trimmed() == QString::fromStdString(name));
    std::vector<std::string> shown;
    // Starts below the heading rows and gathers the text of every filled cell, so the check does
    // not depend on the column order.
    for (int row = grid->GetFixedRowCount(); row < grid->GetRowCount(); ++row)
      for (int col = 0; col < grid->GetColumnCount(); ++col) {
        const std::string text = TrimmedRight(grid->GetItemText(row, col));
        if (!text.empty()) shown.push_back(text);
      }
    EXPECT_NE(std::find(shown.begin(), shown.end(), c.document), shown.end());
    EXPECT_EQ(std::find(shown.begin(), shown.end(), "XX0000009"), shown.end());
    // Without this, open() would build the second main window before the assignment destroyed the
    // first.
    main.reset();
  }
  SetFormGridFactory(nullptr);
}

// Needs no tables or window: it reads the screen files of both languages straight from the source
// tree, so a name misspelt in just one language is found as well.
TEST(ChequeRegisterContent, EveryNameOfTheRegisterScreensResolves) {
  const CallbackEntry* previous = GetScreenCallbackTable();
  InstallScreenCallbackFamilies({kCodeCheckCallbacks, kSharedValidatorCallbacks, kSharedEntryCallbacks,
                                 kMasterListCallbacks, kSelectListCallbacks});
  for (const char* language : {"THAI", "ENG"})
    for (const char* screen : {"BKRCHQ.SCN", "BKPCHQ.SCN", "BKRREM.G", "APRCPCQ.G", "APRCPCQR.G"}) {
      const auto path = std::filesystem::path(QV_SOURCE_DIR) / "resources" / "lang" / language / screen;
      ASSERT_TRUE(std::filesystem::exists(path)) << path;
      // A name may be found in the form's own callbacks or in the families installed above; the
      // failure text gives the file, the place and the name.
      for (const NameUse& use : CallbackNames(path))
        EXPECT_NE(ResolveCallback(CChequeRegisterForm::kCallbacks, use.name), nullptr)
            << path << " " << use.where << " " << use.name;
    }
  SetScreenCallbackTable(previous);
}

}  // namespace
}  // namespace qvtest
