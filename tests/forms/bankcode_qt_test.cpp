// The bank-account form's Change Code as a user runs it: the new code typed
// into "GBKFIX", the account renamed in the bank tables and as the company's
// default, the change logged; with the account held by another process
// nothing changes and nothing is logged.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/messages.h"
#include "base/textutil.h"
#include "data/codechange.h"
#include "data/company.h"
#include "data/recordlock.h"
#include "forms/dataform_qt.h"
#include "forms/fieldedit_qt.h"
#include "forms/mastercheck.h"
#include "forms/subscreen_qt.h"
#include "qvtable_bkmas.h"
#include "qvtable_isfld.h"
#include "qvtable_scuser.h"
#include "shell/resources_qt.h"
#include "shell/rights.h"
#include "support/boxes.h"
#include "support/modalboxes_qt.h"
#include "support/installation.h"
#include "support/qt_app.h"
#include "support/tempdir.h"

namespace {

// A bare data form with nothing of its own but the module code, set in the constructor so that it
// stands before SetUp calls FirstUpdate and opens tables through formDb.
class BankForm : public CDataForm {
 public:
  BankForm() { formDb.moduleCode = "BKMAS"; }
};

// Presenters, language directory, screen callback table and the qv database outlive a single test,
// so whatever SetUp installs there TearDown takes back. The installation, language directory and
// form are members and therefore new for each test.
class BankCodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qvtest::app();
    ASSERT_TRUE(install.ok());
    InstallBuiltInResources();
    SetMessagePresenter(&boxes);
    SetLockWaitPresenter(&noWait);
    SetLanguageDir(lang.path().c_str());
    // The language directory starts empty: the message texts and the GBKFIX screen are copied from
    // the shipped English resources, while the form's own BANK screen is written by the test with
    // the single field BNKACC.
    for (const char* name : {"IS.TXT", "LIB.TXT", "GBKFIX.G"})
      std::filesystem::copy_file(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG/" + name, lang.file(name));
    std::ofstream(lang.file("BANK.SCN"), std::ios::binary) << "[General]\nConfirmToSave=N\n[Field]\nBNKACC,,,1,,,,,,Code\n";
    SetScreenCallbackTable(kMasterCallbacks);
    ResetCodeChangeRegistry();
    // The supervisor is logged in.
    ASSERT_EQ(InitDatabase(&qv.cb4), 0);
    DATA4* users = UseSCUSER(qv);
    ASSERT_NE(users, nullptr);
    ASSERT_EQ(d4seek(users, "UADMIN"), 0);
    // His status "S", as the user form saves it: every action of his,
    // the code change too, is logged.
    ASSERT_EQ(d4lock(users, d4recNo(users)), 0);
    f4assignChar(GetFldSCUSER(qv)->status, 'S');
    ASSERT_EQ(d4write(users, d4recNo(users), 0), 0);
    // Loaded after the status has been written, so that the profile can carry the 'S' the log
    // entries depend on.
    ASSERT_EQ(LoadUserProfile(nullptr), 1);
    SetAuthorizingUser(CurrentUser().userId);
    // Bank moves of account 01: a deposit, a transfer and one of account 02.
    appendRecord("BKTRN", {{"BKTRNTYP", "DP"}, {"BNKACC", "01"}});
    // Names account 01 as BNKCOD while its own BNKACC is 02, so the rename has to reach this
    // second column as well.
    appendRecord("BKTRN", {{"BKTRNTYP", "BT"}, {"BNKACC", "02"}, {"BNKCOD", "01"}});
    appendRecord("BKTRN", {{"BKTRNTYP", "DP"}, {"BNKACC", "02"}});

    form = std::make_unique<BankForm>();
    ASSERT_TRUE(form->FirstUpdate());
    ASSERT_NE(UseBKMAS(form->formDb), nullptr);
    // The dialog's entry field is ISFLD->BNKACC2, so the form needs ISFLD open beside BKMAS.
    ASSERT_NE(UseISFLD(form->formDb), nullptr);
    form->currentTable = form->formDb.BKMAS_data;
    ASSERT_EQ(form->LoadScreen("BANK", nullptr), 1);
    // The record the form stands on is the account that Change Code renames. Account 01 is also
    // record 1 of the file, which the locking test relies on.
    ASSERT_EQ(d4seek(form->formDb.BKMAS_data, "01"), 0);
    form->show();
    // Qt gives keyboard focus within the active window; the tests set focus to the dialog's field
    // and one of them asks focusWidget() for it.
    QApplication::setActiveWindow(form.get());
  }
  // The form goes first, while the engine and the presenters it may use still exist; then the
  // tables of qv are closed before the engine itself is shut down.
  void TearDown() override {
    form.reset();
    ResetUserProfile();
    CloseAllTables(&qv);
    code4initUndo(&qv.cb4);
    SetScreenCallbackTable(nullptr);
    SetLockWaitPresenter(nullptr);
    SetMessagePresenter(nullptr);
    SetLanguageDir(nullptr);
  }

  void appendRecord(const char* table, const std::map<std::string, std::string>& values) {
    install.append(table, {values.begin(), values.end()});
  }
  // The field's values in record order, as another reader sees them.
  std::string values(const std::string& file, const char* field) {
    // Uses an engine instance of its own, so the values come from the files and not from a record
    // buffer of qv or the form. A table that can't be opened gives an empty string.
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    std::string out;
    if (DATA4* d = d4open(&cb, file.c_str())) {
      // No tag is selected, so d4skip follows record numbers. Record 1 gets no comma before it,
      // and blank values keep their place: blank, "09", blank comes out as ",09,".
      for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
        out += (d4recNo(d) == 1 ? "" : ",") + TrimmedRight(f4str(d4field(d, field)));
    }
    code4initUndo(&cb);
    return out;
  }
  // Counts the places where "59" occurs in the joined EVENT values: "59,12,59" gives 2. The tests
  // compare with a count taken before the change, so entries already in the log don't matter.
  int loggedChanges() {
    std::string events = values(install.secure() + "/ISLOG", "EVENT");
    int n = 0;
    for (size_t at = events.find("59"); at != std::string::npos; at = events.find("59", at + 1)) ++n;
    return n;
  }

  // Change Code with the new code typed and OK pressed.
  int ChangeTo(const char* code) {
    // Queued before ChangeBankAccountCode is called, because that call returns only once the
    // dialog is closed. The timer fires inside the dialog's event loop, when there is a subscreen
    // to find.
    QTimer::singleShot(0, [this, code] {
      CDataDlg* dlg = OpenSubScreen(*form);
      ASSERT_NE(dlg, nullptr);
      auto* edit = dlg->findChild<CFieldEdit*>(QStringLiteral("ISFLD->BNKACC2"));
      ASSERT_NE(edit, nullptr);
      edit->setFocus();
      // Lets the focus change be handled before the text is selected; the typed code then replaces
      // what the field held instead of being added to it.
      QCoreApplication::processEvents();
      edit->selectAll();
      QTest::keyClicks(edit, code);
      QTest::mouseClick(dlg->ControlAs<QPushButton>(1), Qt::LeftButton);
    });
    return ChangeBankAccountCode(*form);
  }

  qvtest::Installation install;
  qvtest::TempDir lang;
  qvtest::ModalBoxes boxes;
  qvtest::NoLockWait noWait;
  std::unique_ptr<BankForm> form;
};

// Starts with accounts 01 and 02 and 01 as the company's default. Each 01 must become 09, each 02
// must stay, and the log must grow by exactly one change.
TEST_F(BankCodeTest, TheNewCodeReachesTheBankTablesTheCompanyAndTheLog) {
  const int logged = loggedChanges();
  ASSERT_EQ(ChangeTo("09"), 1);
  EXPECT_EQ(values(install.data() + "/BKMAS", "BNKACC"), "09,02");
  EXPECT_EQ(values(install.data() + "/BKTRN", "BNKACC"), "09,02,02");
  EXPECT_EQ(values(install.data() + "/BKTRN", "BNKCOD"), ",09,");  // the transfer's target
  EXPECT_EQ(values(install.data() + "/ISINFO", "BNKDEP"), "09");
  EXPECT_EQ(loggedChanges(), logged + 1);
}

TEST_F(BankCodeTest, AHeldAccountChangesNothingAndLogsNothing) {
  const int logged = loggedChanges();
  // Two pipes order the two processes: the child reports through locked that it holds the record,
  // and keeps it until the parent writes to release.
  int locked[2], release[2];
  ASSERT_EQ(pipe(locked), 0);
  ASSERT_EQ(pipe(release), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    // One attempt, so a lock that can't be had is reported as 'n' at once instead of being waited
    // for.
    cb.lockAttempts = 1;
    DATA4* d = d4open(&cb, (install.data() + "/BKMAS").c_str());
    char ok = d != nullptr && d4lock(d, 1) == 0 ? 'y' : 'n';
    ssize_t w = write(locked[1], &ok, 1);
    char go;
    // Blocks with the record still locked; the parent's change runs during this wait.
    ssize_t r = read(release[0], &go, 1);
    // _exit leaves without running destructors or exit handlers, so the child doesn't tear down
    // the fixture it copied from the parent.
    _exit(ok == 'y' && w == 1 && r >= 0 ? 0 : 1);
  }
  char ok = 0;
  // Waits for the child's answer; without it the change could run before the record is locked.
  ASSERT_EQ(read(locked[0], &ok, 1), 1);
  ASSERT_EQ(ok, 'y');
  EXPECT_EQ(ChangeTo("09"), 0);
  char go = 'g';
  ASSERT_EQ(write(release[1], &go, 1), 1);
  int status = 0;
  // The child has ended and its lock is gone before the tables are read back.
  ASSERT_EQ(waitpid(pid, &status, 0), pid);

  EXPECT_NE(std::find(boxes.numbers.begin(), boxes.numbers.end(), 5015), boxes.numbers.end());
  EXPECT_EQ(values(install.data() + "/BKMAS", "BNKACC"), "01,02");
  EXPECT_EQ(values(install.data() + "/BKTRN", "BNKACC"), "01,02,02");
  EXPECT_EQ(values(install.data() + "/ISINFO", "BNKDEP"), "01");
  EXPECT_EQ(loggedChanges(), logged);
}

TEST_F(BankCodeTest, TheScreenRefusesACodeOnFileAndCancelChangesNothing) {
  const int logged = loggedChanges();
  // Types a code that is already on file, presses OK, finds the dialog still open and then leaves
  // through control 2, which makes ChangeBankAccountCode return 0.
  QTimer::singleShot(0, [this] {
    CDataDlg* dlg = OpenSubScreen(*form);
    ASSERT_NE(dlg, nullptr);
    auto* edit = dlg->findChild<CFieldEdit*>(QStringLiteral("ISFLD->BNKACC2"));
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    QCoreApplication::processEvents();
    edit->selectAll();
    QTest::keyClicks(edit, "02");
    QTest::mouseClick(dlg->ControlAs<QPushButton>(1), Qt::LeftButton);
    // Lets events queued by the click run before the dialog's state is looked at.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(dlg->isVisible());  // the check kept the user in the field
    EXPECT_EQ(QApplication::focusWidget(), edit);
    QTest::mouseClick(dlg->ControlAs<QPushButton>(2), Qt::LeftButton);
  });
  EXPECT_EQ(ChangeBankAccountCode(*form), 0);
  EXPECT_EQ(boxes.numbers, std::vector<int>{4});  // one click, one box
  EXPECT_EQ(values(install.data() + "/BKMAS", "BNKACC"), "01,02");
  EXPECT_EQ(loggedChanges(), logged);
}

// Calls the check without a dialog, passing just the text and the form. A code on file and a blank
// one give 0, a free one gives 1.
TEST_F(BankCodeTest, ACodeTheFileHoldsIsRefused) {
  std::string text = "02";
  CallbackCall call;
  call.text = &text;
  call.form = form.get();
  EXPECT_EQ(NewBankAccountCheck(call), 0);
  EXPECT_EQ(boxes.numbers, std::vector<int>{4});
  text = "  ";
  EXPECT_EQ(NewBankAccountCheck(call), 0);
  text = "07";
  EXPECT_EQ(NewBankAccountCheck(call), 1);
}

}  // namespace
