// The bank-transfer window opened from the main window's menu and driven by
// keys sent to the main window: a transfer typed and saved with F9 is a
// pair with one voucher, editing it is refused, the same account twice is
// refused, deleting it takes the pair and the voucher; and every name of
// the bank screens resolves in the forms' own tables.
#include "ledger/bank_qt.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>

#include "bank_fixture.h"
#include "forms/fieldedit_qt.h"
#include "forms/globaltables.h"
#include "forms/mastercheck.h"
#include "forms/subscreen_qt.h"
#include "forms/sharedcallbacks.h"
#include "grid/gridctrl_qt.h"
#include "grid/masterlists_qt.h"
#include "grid/selectlist_qt.h"
#include "report/rwtreport.h"
#include "report/sharedcallbacks.h"
#include "shell/mainframe_qt.h"
#include "shell/rights.h"
#include "shell/resources_qt.h"
#include "shell/uitext_qt.h"
#include "support/callback_names.h"
#include "support/mainwindow_qt.h"
#include "support/qt_app.h"
#include "qvtable_scuser.h"

namespace qvtest {
namespace {

// Polls by letting the event loop run for 20 ms between tries, so queued work can finish while the
// test waits. Only the nominal waits are counted: the default of 5 seconds gives 250 tries, and
// one last test after them decides the result.
bool WaitFor(const std::function<bool()>& condition, int seconds = 5) {
  for (int waited = 0; waited < seconds * 1000; waited += 20) {
    if (condition()) return true;
    QTest::qWait(20);
  }
  return condition();
}

// Keys are sent to the main window's QWindow and not to a widget, so they take the route of real
// typing and land where the focus is. open() has to run before the key helpers, since it sets
// main, frame and form; the tests of the account window set only main and drive their dialogs
// directly.
class BankWindowTest : public BankFixture {
 public:
  void SetUp() override {
    app();
    BankFixture::SetUp();
    // The English screens are put into the THAI folder that the program under test reads. The
    // overwrite option matters because copy_file fails on an existing target.
    for (const char* screen : {"BKTRN2.SCN", "BKMAS.SCN"})
      std::filesystem::copy_file(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG/" + screen,
                                 program + "/THAI/" + screen, std::filesystem::copy_options::overwrite_existing);
    appendRecord(program + "/ISFLD.DBF", {});
    // The callback table is shared by the whole process, so it is read before the install below
    // replaces it, and TearDown puts it back for the next test.
    previous_ = GetScreenCallbackTable();
    InstallScreenCallbackFamilies({kCodeCheckCallbacks, kSharedValidatorCallbacks, kSharedEntryCallbacks});
    RegisterBankWindows();
    CloseAllTables(&db);
  }
  void TearDown() override {
    // The windows go first, while the callbacks and the tables of the fixture that they may use
    // are still there.
    main.reset();
    SetScreenCallbackTable(previous_);
    BankFixture::TearDown();
  }

  // Goes through the menu action, so the command's wiring is tested as well. A failed ASSERT
  // leaves only this method; the calling test runs on.
  void open(int command) {
    main = ShowMainWindow();
    QAction* action = FindMenuCommand(main->menuBar(), command);
    ASSERT_NE(action, nullptr);
    action->trigger();
    QCoreApplication::processEvents();
    // The cast yields null when no sub-window is active or when the command opened a window of
    // another class, and the next line reports both.
    frame = qobject_cast<CBktrnFrame*>(main->mdiClient()->activeSubWindow());
    ASSERT_NE(frame, nullptr);
    form = frame->BankForm();
  }
  QWindow* top() const { return main->windowHandle(); }
  // Gives null for a name that no field of the current form has.
  QWidget* control(const char* name) {
    for (auto& f : form->fields)
      if (f->name == name) return f->control;
    return nullptr;
  }
  // Pending events are handled before returning, so a focus change caused by this key is done
  // before the next key is sent.
  void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
    QTest::keyClick(top(), k, m);
    QCoreApplication::processEvents();
  }
  // Types into the focused field, then Enter.
  void type(const char* text) {
    // Nothing is cleared first: the characters go to whatever field has the focus, so the caller
    // has to bring it there with moveTo or rely on the Enter before.
    for (const char* c = text; *c != 0; ++c) QTest::keyClick(top(), *c);
    key(Qt::Key_Return);
  }
  // Enter over fields until the named one has the focus.
  void moveTo(const char* name) {
    // Sends no key when the field already has the focus. The limit of 12 Enters ends the loop for
    // a field that is never reached, and the ASSERT then names it.
    for (int i = 0; i < 12 && QApplication::focusWidget() != control(name); ++i) key(Qt::Key_Return);
    ASSERT_EQ(QApplication::focusWidget(), control(name)) << name;
  }
  // Enters a transfer of 1000 from account 01 up to the target account. An accepted target moves
  // the focus on to CHARGE, which is why tests type the fee directly afterwards; a refused one
  // keeps it in BNKCOD.
  void typeTransfer(const char* target) {
    key(Qt::Key_A, Qt::AltModifier);
    // Alt+A must have switched the form to mode 1 for a new entry; it is back at 0 once a save is
    // through.
    ASSERT_EQ(form->GetMode(), 1);
    moveTo("BNKACC");
    type("01");
    moveTo("AMOUNT");
    type("1000");
    moveTo("BNKCOD");
    type(target);
  }

  std::unique_ptr<CMainFrame> main;
  // Becomes null by itself when the window is deleted. The plain form pointer below does not, so
  // it may be used only as long as the frame lives.
  QPointer<CBktrnFrame> frame;
  CBktrnForm* form = nullptr;

 private:
  const CallbackEntry* previous_ = nullptr;
};

TEST_F(BankWindowTest, ATransferTypedAndSavedIsAPairWithOneVoucher) {
  open(kCmdBankTransfer);
  typeTransfer("02");
  ASSERT_EQ(QApplication::focusWidget(), control("CHARGE"));
  type("15");
  // The fee is added to what leaves the source account: 1000 + 15 = 1015. The thousands comma is
  // taken out before comparing.
  EXPECT_EQ(qobject_cast<QLineEdit*>(control("NETAMT"))->text().trimmed().remove(','), "1015.00");
  key(Qt::Key_F9);
  ASSERT_TRUE(WaitFor([&] { return form->GetMode() == 0; }));
  const auto records = rows("BKTRN");
  // The target's record is stored before the source's, so index 0 is the Bx record and index 1 the
  // BT record with the fee in its net amount.
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0]["BKTRNTYP"], "Bx");
  EXPECT_EQ(records[1]["BKTRNTYP"], "BT");
  EXPECT_EQ(records[1].num("NETAMT"), 1015);
  // Both sides balance: 1000 and 15 on side '0' against 1015 on side '1'.
  EXPECT_EQ(voucher("BT0000001"), sorted({{K("1100"), '0', 1000}, {K("L122"), '0', 15}, {K("1140"), '1', 1015}}));
  EXPECT_EQ(headersOf("BT0000001").size(), 1u);

  // Editing a transfer is refused.
  messages.boxes.clear();
  key(Qt::Key_E, Qt::AltModifier);
  EXPECT_EQ(form->GetMode(), 0);
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgTransferNotEditable});

  // Deleting it takes both records and the voucher.
  messages.answers = {kButtonOk};
  key(Qt::Key_D, Qt::AltModifier);
  ASSERT_TRUE(WaitFor([&] { return rows("BKTRN").empty(); }));
  EXPECT_TRUE(voucher("BT0000001").empty());
}

// A transfer printed from its window on form 1 (the shipped bktrn2.rl):
// the preview shows this transfer with its fee and net, once.
TEST_F(BankWindowTest, ATransferPrintsOnItsForm) {
  std::filesystem::copy_file(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG/BKTRN2.RL",
                             program + "/THAI/BKTRN2.RL", std::filesystem::copy_options::overwrite_existing);
  std::vector<std::string> previews;
  SetReportPathVariables(data(), program + "/SECURE");
  // The hook copies the file's text while it runs, so the checks need no file later. It refers to
  // the local vector and therefore has to be removed before the test ends.
  SetReportPreviewHook([&](const RwtPreviewRequest& r) {
    std::ifstream in(r.path, std::ios::binary);
    previews.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  });
  // Another process-wide table: kept here and put back straight after the print command, ahead of
  // the checks that could leave the test.
  const RwtCallback* globals = GlobalReportCallbacks;
  GlobalReportCallbacks = kSharedReportCallbacks;  // the amount in words
  open(kCmdBankTransfer);
  typeTransfer("02");
  type("15");
  key(Qt::Key_F9);
  ASSERT_TRUE(WaitFor([&] { return form->GetMode() == 0; }));
  messages.boxes.clear();
  frame->OnFrameCommand(kCmdPrint);
  GlobalReportCallbacks = globals;
  QCoreApplication::processEvents();
  EXPECT_EQ(messages.numbers(), std::vector<int>{});
  ASSERT_EQ(previews.size(), 1u);
  // Amounts are looked for as printed, with separators: 1,000.00 and the fee of 15.00 make
  // 1,015.00.
  for (const char* text : {"BANK TRANSFER", "BT0000001", "1,000.00", "15.00", "1,015.00"})
    EXPECT_NE(previews[0].find(text), std::string::npos) << text << "\n" << previews[0];
  // The target's record shares the number: it does not print a second slip.
  const size_t first = previews[0].find("BT0000001");
  EXPECT_EQ(previews[0].find("BT0000001", first + 1), std::string::npos) << previews[0];
  SetReportPreviewHook(nullptr);
  SetReportPathVariables("", "");
}

TEST_F(BankWindowTest, ATransferToItsOwnAccountIsRefused) {
  // Clearing the boxes after opening makes the count below cover the typed target alone.
  open(kCmdBankTransfer);
  messages.boxes.clear();
  typeTransfer("01");
  EXPECT_EQ(QApplication::focusWidget(), control("BNKCOD"));
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgTransferTargetInvalid});
}

// The bank-account list's Add event: a new account typed in its sub-screen
// is appended; an existing code is refused with message 4.
TEST_F(BankWindowTest, ABankAccountAddedFromTheListIsAppended) {
  std::filesystem::copy_file(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG/BKMASADD.SCN",
                             program + "/THAI/BKMASADD.SCN", std::filesystem::copy_options::overwrite_existing);
  open(kCmdBankTransfer);
  // The sub-screen is a window of its own, so keys go to the field and not through the main
  // window. Selecting all first makes the typed text replace what the field holds.
  auto typeInto = [](CDataDlg* dlg, const char* field, const char* text) {
    auto* edit = dlg->findChild<CFieldEdit*>(QString::fromLatin1(field));
    ASSERT_NE(edit, nullptr) << field;
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
    QCoreApplication::processEvents();
  };
  // bkmas_Add returns only after the sub-screen is closed. The typing is therefore queued
  // beforehand and runs inside the dialog's own event loop.
  QTimer::singleShot(0, [&] {
    auto* dlg = qobject_cast<CDataDlg*>(QApplication::activeModalWidget());
    ASSERT_NE(dlg, nullptr);
    typeInto(dlg, "BNKACC", "03");
    typeInto(dlg, "BNKNAM", "Savings");
    QTest::mouseClick(dlg->ControlAs<QPushButton>(1), Qt::LeftButton);
  });
  messages.boxes.clear();
  CallbackCall call;
  call.form = form;
  EXPECT_EQ(bkmas_Add(call), 0);
  const Row added = row("BKMAS", "BNKACC", "03");
  EXPECT_EQ(added["BNKNAM"], "Savings");
  // The two accounts of the fixture and the new 03.
  EXPECT_EQ(rows("BKMAS").size(), 3u);
  // The code check of the sub-screen refuses a code on file.
  messages.boxes.clear();
  std::string text = "01";
  // The call holds a pointer to the string, so assigning "04" to text further down changes the
  // input of the next check without setting the call up again.
  call.text = &text;
  EXPECT_EQ(ResolveCallback(CBktrnForm::kCallbacks, "v_bnkacc_x")(call), 0);
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgBankCodeExists});
  text = "04";
  EXPECT_EQ(ResolveCallback(CBktrnForm::kCallbacks, "v_bnkacc_x")(call), 1);
}

// Delete Movement Record (Ctrl+D) in the account file lists the account's
// own movements; of the two marked, the one whose voucher is still in the
// journal is named and kept, the other is deleted.
TEST_F(BankWindowTest, DeleteMovementRecordTakesTheMarkedMovementsOfTheAccount) {
  std::filesystem::copy_file(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG/RIVOZUVE.LU",
                             program + "/THAI/RIVOZUVE.LU", std::filesystem::copy_options::overwrite_existing);
  // This movement is saved with its voucher, while the two added by addCheque are bare records.
  // BW-OTHER belongs to account 02 and must not be listed.
  typeTransaction("BD", {{"BNKACC", "01"}, {"AMOUNT", "500"}, {"TRNDAT", "20260302"}});
  ASSERT_EQ(AddBankTransaction(&db, true), 1);
  addCheque({{"BKTRNTYP", "BW"}, {"CHQNUM", "BW-OLD"}, {"BNKACC", "01"}, {"TRNDAT", "20260301"}, {"AMOUNT", "40"}});
  addCheque({{"BKTRNTYP", "BW"}, {"CHQNUM", "BW-OTHER"}, {"BNKACC", "02"}, {"TRNDAT", "20260301"}, {"AMOUNT", "9"}});
  CloseAllTables(&db);
  main = ShowMainWindow();
  QAction* action = FindMenuCommand(main->menuBar(), kCmdBankAccounts);
  ASSERT_NE(action, nullptr);
  action->trigger();
  QCoreApplication::processEvents();
  auto* accounts = qobject_cast<CBKMasFrame*>(main->mdiClient()->activeSubWindow());
  ASSERT_NE(accounts, nullptr);
  // The list shows the movements of the account the window stands on, so the test first makes sure
  // that this is 01.
  ASSERT_EQ(std::string(f4str(d4field(accounts->AccountForm()->currentTable, "BNKACC"))), "01");

  std::vector<std::string> listed;
  bool marked = false;
  QTimer driver;
  // The key press below does not return while the list is open, so a timer looks for the dialog
  // every 30 ms. The marked flag makes it act once, however often it fires.
  QObject::connect(&driver, &QTimer::timeout, [&] {
    auto* list = qobject_cast<CMultiSelectDlg*>(QApplication::activeModalWidget());
    if (list == nullptr || marked) return;
    marked = true;
    // Queued so that the timeout handler returns before the list is driven and closed. The list
    // pointer is captured by value because it is a local of that handler and gone by then.
    QTimer::singleShot(0, [&, list] {
      // Row 0 is skipped as the heading; column 3 holds the movement's number.
      for (int r = 1; r < list->Grid()->GetRowCount(); ++r) listed.push_back(list->Grid()->GetItemText(r, 3));
      for (int i = 0; i < 2; ++i) {
        // Enter marks the current row and Down goes to the next, so two rounds mark both
        // movements; ItemCount confirms it before the button is pressed.
        QTest::keyClick(list->Grid(), Qt::Key_Return);
        QTest::keyClick(list->Grid(), Qt::Key_Down);
      }
      QCoreApplication::processEvents();
      EXPECT_EQ(list->ItemCount(), 2);
      QTest::mouseClick(qobject_cast<QAbstractButton*>(list->Control(1)), Qt::LeftButton);
    });
  });
  driver.start(30);
  messages.boxes.clear();
  key(Qt::Key_D, Qt::ControlModifier);
  driver.stop();
  ASSERT_TRUE(marked);
  std::vector<std::string> trimmed;
  for (std::string t : listed) {
    while (!t.empty() && t.back() == ' ') t.pop_back();
    if (!t.empty()) trimmed.push_back(t);  // the list's empty rows below
  }
  // The order agrees with the dates, 1 March before 2 March, although BD0000001 was stored first.
  EXPECT_EQ(trimmed, (std::vector<std::string>{"BW-OLD", "BD0000001"}));
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgMovementHasVoucher});
  std::vector<std::string> left;
  for (const Row& r : rows("BKTRN")) left.push_back(r["CHQNUM"]);
  EXPECT_EQ(left, (std::vector<std::string>{"BD0000001", "BW-OTHER"}));
}

// The account statement of 45032 to the preview with "Print Cheque Not
// Clear?" 'N': no cheque still in hand, no open slip, no return copy; the
// balance runs on from the balance brought forward, and the statement's
// date is written back to the account.
// Change Code on the bank account window, from the toolbar's command and
// from the menu's: the account and its movements take the new code.
TEST_F(BankWindowTest, ChangeCodeGivesTheAccountAndItsMovementsTheNewCode) {
  std::filesystem::copy_file(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG/GBKFIX.G", program + "/THAI/GBKFIX.G",
                             std::filesystem::copy_options::overwrite_existing);
  appendRecord(program + "/SECURE/SCUSER.DBF",
               {{"RECTYP", "U"}, {"RECCOD", "ADMIN"}, {"SECURE", "0"}, {"AUTHLEV", "9"}, {"LANGUAGE", "T"}});
  ASSERT_NE(SelectSCUSER1(qv), nullptr);
  // The key is the record type U followed by the code filled with blanks to eight characters; 0
  // means found.
  ASSERT_EQ(d4seek(qv.SCUSER_data, "UADMIN   "), 0);
  ASSERT_EQ(LoadUserProfile(&qv), 1);
  // A destructor resets the profile because a failed ASSERT returns from the test early, and the
  // next test must not inherit this user.
  struct Profile {
    ~Profile() { ResetUserProfile(); }
  } profile;
  // Takes the place of the set installed in SetUp and adds the master callbacks; it has to be in
  // force before the window is opened.
  InstallScreenCallbackFamilies({kCodeCheckCallbacks, kSharedValidatorCallbacks, kSharedEntryCallbacks, kMasterCallbacks});
  addCheque({{"BKTRNTYP", "BD"}, {"CHQNUM", "BD-1"}, {"BNKACC", "01"}, {"TRNDAT", "20260301"}, {"AMOUNT", "40"}});
  CloseAllTables(&db);
  main = ShowMainWindow();
  QAction* action = FindMenuCommand(main->menuBar(), kCmdBankAccounts);
  ASSERT_NE(action, nullptr);
  action->trigger();
  QCoreApplication::processEvents();
  auto* accounts = qobject_cast<CBKMasFrame*>(main->mdiClient()->activeSubWindow());
  ASSERT_NE(accounts, nullptr);
  const struct {
    int command;
    const char* from;
    const char* to;
  } cases[] = {{53550, "01", "07"}, {53551, "07", "09"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    // In the second round this also shows that the open window follows the account to its new
    // code.
    ASSERT_EQ(std::string(f4str(d4field(accounts->AccountForm()->currentTable, "BNKACC"))), c.from);
    bool typed = false;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
      auto* dlg = qobject_cast<CDataDlg*>(QApplication::activeModalWidget());
      if (dlg == nullptr || typed) return;
      typed = true;
      QTimer::singleShot(0, [dlg, &c] {
        // Qt gives keyboard focus only inside the active window, so the dialog is activated before
        // the field is focused.
        QApplication::setActiveWindow(dlg);
        QCoreApplication::processEvents();
        auto* edit = dlg->findChild<CFieldEdit*>("ISFLD->BNKACC2");
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        QCoreApplication::processEvents();
        edit->selectAll();
        QTest::keyClicks(edit, c.to);
        QTest::mouseClick(dlg->ControlAs<QPushButton>(1), Qt::LeftButton);
      });
    });
    driver.start(30);
    accounts->OnFrameCommand(c.command);
    driver.stop();
    QCoreApplication::processEvents();
    EXPECT_TRUE(typed);
    EXPECT_EQ(row("BKMAS", "BNKACC", c.to)["BNKACC"], c.to);
    // The movement stored under 01 has to follow each change, or it would belong to an account
    // that no longer exists.
    EXPECT_EQ(row("BKTRN", "CHQNUM", "BD-1")["BNKACC"], c.to);
  }
}

TEST_F(BankWindowTest, TheStatementLeavesOutWhatHasNotClearedAndRunsTheBalance) {
  for (const char* file : {"BKMAS.RL", "BKMASPRN.G"})
    std::filesystem::copy_file(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG/" + file, program + "/THAI/" + file,
                               std::filesystem::copy_options::overwrite_existing);
  // The first two have moved money, 1000 in and 300 out. The other three are cheques or slips
  // whose status keeps them off the statement when the answer is 'N'.
  const FieldValues movements[] = {
      {{"BKTRNTYP", "BD"}, {"CHQNUM", "BD0000001"}, {"TRNDAT", "20260302"}, {"AMOUNT", "1000"}, {"NETAMT", "1000"},
       {"INOUT", "0"}},
      {{"BKTRNTYP", "BW"}, {"CHQNUM", "BW0000001"}, {"TRNDAT", "20260304"}, {"AMOUNT", "300"}, {"NETAMT", "300"},
       {"INOUT", "1"}},
      {{"BKTRNTYP", "QR"}, {"CHQNUM", "QR-INHAND"}, {"TRNDAT", "20260303"}, {"AMOUNT", "55"}, {"CHQSTAT", "01"}},
      {{"BKTRNTYP", "BQ"}, {"CHQNUM", "BQ-OPEN"}, {"TRNDAT", "20260303"}, {"AMOUNT", "66"}, {"CHQSTAT", "01"}},
      {{"BKTRNTYP", "QR"}, {"CHQNUM", "QR-COPY"}, {"TRNDAT", "20260303"}, {"AMOUNT", "77"}, {"CHQSTAT", "20"}},
  };
  for (FieldValues m : movements) {
    m["BNKACC"] = "01";
    addCheque(m);
  }
  {
    // The block ends the writer's life before the window opens the same table.
    Writer w;
    DATA4* bkmas = w.open(data() + "/BKMAS.DBF");
    d4go(bkmas, 1);
    // With 100 brought forward the running balance is 100 + 1000 = 1100 and then 1100 - 300 = 800,
    // the two balances looked for in the preview.
    f4assignDouble(d4field(bkmas, "BALFWD"), 100);
    f4assign(d4field(bkmas, "BALDAT"), "20260301");
    ASSERT_EQ(d4write(bkmas, 1, 0), 0);
  }
  std::vector<std::string> previews;
  SetReportPathVariables(data(), program + "/SECURE");
  SetReportPreviewHook([&](const RwtPreviewRequest& r) {
    std::ifstream in(r.path, std::ios::binary);
    previews.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  });
  CloseAllTables(&db);
  main = ShowMainWindow();
  QAction* action = FindMenuCommand(main->menuBar(), kCmdBankAccounts);
  ASSERT_NE(action, nullptr);
  action->trigger();
  QCoreApplication::processEvents();
  auto* accounts = qobject_cast<CBKMasFrame*>(main->mdiClient()->activeSubWindow());
  ASSERT_NE(accounts, nullptr);
  ASSERT_EQ(std::string(f4str(d4field(accounts->AccountForm()->currentTable, "BNKACC"))), "01");

  bool asked = false;
  QTimer driver;
  QObject::connect(&driver, &QTimer::timeout, [&] {
    auto* dlg = qobject_cast<CDataDlg*>(QApplication::activeModalWidget());
    if (dlg == nullptr || asked) return;
    asked = true;
    QTimer::singleShot(0, [dlg] {
      for (const auto& [field, text] : {std::pair{"ISFLD->PPENDCHQ", "N"}}) {
        auto* edit = dlg->findChild<CFieldEdit*>(QString::fromLatin1(field));
        ASSERT_NE(edit, nullptr) << field;
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
        // Tab leaves the field before the button is pressed, so the typed answer goes through the
        // field's normal exit.
        QTest::keyClick(edit, Qt::Key_Tab);
      }
      QTest::mouseClick(dlg->ControlAs<QPushButton>(1), Qt::LeftButton);
    });
  });
  driver.start(30);
  messages.boxes.clear();
  accounts->OnFrameCommand(kCmdStatementFirst);
  driver.stop();
  QCoreApplication::processEvents();
  EXPECT_TRUE(asked);
  EXPECT_EQ(messages.numbers(), std::vector<int>{});
  ASSERT_EQ(previews.size(), 1u);
  const std::string& page = previews[0];
  for (const char* text : {"BANK ACCOUNT STATEMENT", "BD0000001", "BW0000001", "1,000.00", "300.00", "1,100.00", "800.00"})
    EXPECT_NE(page.find(text), std::string::npos) << text << "\n" << page;
  for (const char* text : {"QR-INHAND", "BQ-OPEN", "QR-COPY"}) EXPECT_EQ(page.find(text), std::string::npos) << text;
  // Date and balance brought forward still hold the values set above after the statement has been
  // previewed.
  EXPECT_EQ(row("BKMAS", "BNKACC", "01")["BALDAT"], "20260301");
  EXPECT_EQ(row("BKMAS", "BNKACC", "01").num("BALFWD"), 100);
  SetReportPreviewHook(nullptr);
  SetReportPathVariables("", "");
}

// The transfer window in Thai with a transfer typed, as the documentation
// shows it (saved beside the build as transfer-thai.png).
TEST_F(BankWindowTest, ThaiPicture) {
  std::ifstream in(std::string(QV_SOURCE_DIR) + "/resources/lang/THAI/BKTRN2.SCN", std::ios::binary);
  const std::string utf8((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The resource is UTF-8 and the program's copy is written in code page 874, over the English
  // screen from SetUp. The temporary stream closes at the end of the statement, so the file is
  // complete before the window reads it.
  std::ofstream(program + "/THAI/BKTRN2.SCN", std::ios::binary) << ToCp874(QString::fromUtf8(utf8.c_str()));
  open(kCmdBankTransfer);
  typeTransfer("02");
  type("15");
  QCoreApplication::processEvents();
  // Renders the window into a picture without comparing it with a stored one; the test fails only
  // if the picture is empty or cannot be saved.
  const QImage image = frame->grab().toImage();
  ASSERT_FALSE(image.isNull());
  EXPECT_TRUE(image.save(QStringLiteral(QV_BINARY_DIR "/transfer-thai.png")));
}

TEST(BankContent, EveryNameOfTheBankScreensResolves) {
  const CallbackEntry* previous = GetScreenCallbackTable();
  InstallScreenCallbackFamilies(
      {kCodeCheckCallbacks, kSharedValidatorCallbacks, kSharedEntryCallbacks, kMasterListCallbacks});
  int files = 0;
  // Each screen is paired with the table of the form that runs it. BKMASADD.SCN goes with the
  // transaction form because the account list's Add is called from there.
  const std::vector<std::pair<const char*, const CallbackEntry*>> screens = {
      {"BKTRN0.SCN", CBktrnForm::kCallbacks}, {"BKTRN1.SCN", CBktrnForm::kCallbacks},
      {"BKTRN2.SCN", CBktrnForm::kCallbacks}, {"BKTRN3.SCN", CBktrnForm::kCallbacks},
      {"BKTRN4.SCN", CBktrnForm::kCallbacks}, {"BKTRN6.SCN", CBktrnForm::kCallbacks},
      {"BKMAS.SCN", CBKMasForm::kCallbacks},  {"BKMASADD.SCN", CBktrnForm::kCallbacks}};
  for (const char* language : {"THAI", "ENG"}) {
    for (const auto& [screen, table] : screens) {
      const auto path = std::filesystem::path(QV_SOURCE_DIR) / "resources" / "lang" / language / screen;
      ASSERT_TRUE(std::filesystem::exists(path)) << path;
      ++files;
      for (const NameUse& use : CallbackNames(path)) {
        ScreenCallback f = ResolveCallback(table, use.name);
        // EXPECT and not ASSERT, so one run reports every name that does not resolve.
        EXPECT_NE(f, nullptr) << path << " " << use.where << " " << use.name;
      }
    }
  }
  // Two languages with eight screens each; the count proves that the loops ran over all of them.
  EXPECT_EQ(files, 16);
  SetScreenCallbackTable(previous);
}

}  // namespace
}  // namespace qvtest
