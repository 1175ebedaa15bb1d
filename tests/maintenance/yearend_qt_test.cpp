// "4. Year-End Processing" opened from the main window's menu: YES typed in
// the confirmation, question 1303, the new periods shown and accepted, the
// run to its end with message 753 and the window closing; and a table held
// by another program closing the window before anything is asked.
#include "maintenance/yearend_qt.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "forms/dataform_qt.h"
#include "forms/fieldedit_qt.h"
#include "forms/globaltables.h"
#include "forms/sharedcallbacks.h"
#include "forms/subscreen_qt.h"
#include "ledger/yearclose.h"
#include "payables/ap_fixture.h"
#include "shell/mainframe_qt.h"
#include "shell/modules.h"
#include "shell/rights.h"
#include "support/mainwindow_qt.h"
#include "support/qt_app.h"
#include "support/supervisor.h"
#include "qvtable_isfld.h"
#include "qvtable_scuser.h"

namespace qvtest {
namespace {

// Polls every 20 ms through qWait, which keeps the event loop running so that timers, dialogs and
// the window under test can go on. The default of 20 seconds gives 1000 checks plus a last one
// after the final wait. Time spent inside the condition is not counted.
bool WaitFor(const std::function<bool()>& condition, int seconds = 20) {
  for (int waited = 0; waited < seconds * 1000; waited += 20) {
    if (condition()) return true;
    QTest::qWait(20);
  }
  return condition();
}

// Prepares a company and a logged-in supervisor, then leaves it to each test to open the window.
// The tests answer dialogs from a timer, because a modal dialog takes over the event loop while
// the test itself is waiting.
class YearEndWindowTest : public ApFixture {
 public:
  void SetUp() override {
    app();
    ApFixture::SetUp();
    setUpLedgerCompany(false, false);
    // The English files are put in the THAI folder because the user created below has language T;
    // the tests then work with English screens.
    for (const char* name : {"YREND.SCN", "ISYES.G", "ISPERIOD.G"})
      std::filesystem::copy_file(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG/" + name,
                                 program + "/THAI/" + name, std::filesystem::copy_options::overwrite_existing);
    ASSERT_NE(UseISFLD(db), nullptr);
    if (d4recCount(db.ISFLD_data) == 0) append(db.ISFLD_data, {{"METHOD", "N"}});
    // A supervisor whose rights are not checked: every module is open.
    appendRecord(program + "/SECURE/SCUSER.DBF",
                 {{"RECTYP", "U"}, {"RECCOD", "ADMIN"}, {"AUTHLEV", "9"}, {"LANGUAGE", "T"}, {"SECURE", "0"}});
    DATA4* users = UseSCUSER(qv);
    ASSERT_NE(users, nullptr);
    d4top(users);
    ASSERT_EQ(LoadUserProfile(nullptr), 1);
    // The callback table is shared by the whole process, so the former one is kept for TearDown to
    // put back.
    previous_ = GetScreenCallbackTable();
    InstallScreenCallbackFamilies({kSharedValidatorCallbacks, kSharedEntryCallbacks});
    RegisterYearEndFrame();
    addItem("F", "FIFO");
    ASSERT_EQ(addLine("F", "P1", "20260110", '0', 10, 100), 0);
    // The fixture's own handles are closed before the window opens, so that they cannot stand in
    // the way of a run that needs the tables for itself.
    CloseAllTables(&db);
  }
  void TearDown() override {
    // The window goes first, while the profile, callbacks and tables it may still use are in
    // place.
    main.reset();
    ResetUserProfile();
    SetScreenCallbackTable(previous_);
    ApFixture::TearDown();
  }
  // Start the answering timer before calling this: a modal dialog may appear while trigger is
  // still running, and nothing else would close it.
  void open() {
    main = ShowMainWindow();
    QAction* action = FindMenuCommand(main->menuBar(), kCmdYearEnd);
    ASSERT_NE(action, nullptr);
    action->trigger();
  }
  // Reads through a separate Writer, so the result is what has reached the file and not a value in
  // the window's buffers. Field 1 of the period table is the start of period 1, which moves from
  // 20260101 to 20270101 when the year end has run.
  std::string periodOneStart() {
    Writer w;
    DATA4* p = w.open(data() + "/ISPRD.DBF");
    d4top(p);
    return f4str(d4fieldJ(p, 1));
  }

  std::unique_ptr<CMainFrame> main;

 private:
  const CallbackEntry* previous_ = nullptr;
};

TEST_F(YearEndWindowTest, YesThenTheNewPeriodsRunTheYearEndAndTheWindowCloses) {
  messages.answers = {kButtonOk};  // question 1303
  std::vector<std::string> seen;
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    auto* dlg = qobject_cast<CDataDlg*>(QApplication::activeModalWidget());
    if (dlg == nullptr) return;
    // The length of seen is the stage of the conversation. The first tick with an entry field
    // types the word, the next one records the periods dialog, and later ticks add nothing. OK is
    // clicked on every tick, also in a dialog without an entry field.
    if (auto* edit = dlg->findChild<CFieldEdit*>()) {
      if (seen.empty()) {
        // The confirmation: "YE" is refused, "yes" taken.
        edit->setFocus();
        QTest::keyClicks(edit, "yes");
        seen.push_back("confirmation");
      } else if (seen.size() == 1) {
        seen.push_back("periods");
      }
    }
    if (auto* ok = dlg->ControlAs<QPushButton>(1)) QTest::mouseClick(ok, Qt::LeftButton);
  });
  answer.start(50);
  open();
  // All conditions must hold together: the new periods alone would be true before the run has
  // ended, and message 753 is the last thing reported.
  ASSERT_TRUE(WaitFor([&] { return periodOneStart() == "20270101" && QApplication::activeModalWidget() == nullptr &&
                                   !messages.numbers().empty() && messages.numbers().back() == 753; }))
      << ::testing::PrintToString(messages.numbers());
  answer.stop();
  EXPECT_EQ(seen, (std::vector<std::string>{"confirmation", "periods"}));
  EXPECT_NE(std::find(messages.numbers().begin(), messages.numbers().end(), kMsgRebuildBeforeClosing),
            messages.numbers().end());
  // The window closes after the closing message, so its disappearance is waited for separately.
  EXPECT_TRUE(WaitFor([&] { return main->mdiClient()->subWindowList().isEmpty(); }));
}

// The new periods' dialog shows the year whose data will be cleared in the
// range's own fields, where the dialog places them: no label shows a field's
// name, and nothing is laid out below the dialog. Cancel writes nothing.
TEST_F(YearEndWindowTest, TheNewPeriodsShowTheYearToClearInTheirPlaces) {
  messages.answers = {kButtonOk};  // question 1303
  std::vector<QString> labels;
  std::map<std::string, QString> range;
  bool laidOutBelow = false;
  int dialogs = 0;
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    auto* dlg = qobject_cast<CDataDlg*>(QApplication::activeModalWidget());
    // Labels and fields are filtered by visibility below, so a dialog that is not shown yet would
    // be read as empty.
    if (dlg == nullptr || !dlg->isVisible()) return;
    // Counts the ticks that find a visible dialog. The first is taken as the confirmation, later
    // ones as the periods dialog.
    if (++dialogs == 1) {
      auto* edit = dlg->findChild<CFieldEdit*>();
      // A fatal assertion inside the lambda leaves only the lambda; the test goes on until its own
      // wait fails.
      ASSERT_NE(edit, nullptr);
      edit->setFocus();
      QTest::keyClicks(edit, "yes");
      if (auto* ok = dlg->ControlAs<QPushButton>(1)) QTest::mouseClick(ok, Qt::LeftButton);
      return;
    }
    for (QLabel* label : dlg->findChildren<QLabel*>())
      if (label->isVisible()) labels.push_back(label->text());
    // The entry fields are found by object name, which is the table and field they edit.
    for (const char* name : {"ISFLD->DATE1", "ISFLD->DATE2"})
      if (auto* field = dlg->findChild<CFieldEdit*>(QString::fromLatin1(name)); field != nullptr && field->isVisible())
        range[name] = field->text();
    // Controls placed by coordinates need no layout object, so having one would mean that
    // something was arranged automatically.
    laidOutBelow = dlg->layout() != nullptr;
    if (auto* cancel = dlg->ControlAs<QPushButton>(2)) QTest::mouseClick(cancel, Qt::LeftButton);
  });
  answer.start(50);
  open();
  ASSERT_TRUE(WaitFor([&] { return dialogs >= 2 && main->mdiClient()->subWindowList().isEmpty(); }));
  answer.stop();
  EXPECT_FALSE(labels.empty());
  // An arrow in a label's text would be a field name shown in place of the field's value.
  for (const QString& text : labels) EXPECT_FALSE(text.contains(QStringLiteral("->"))) << text.toStdString();
  EXPECT_FALSE(laidOutBelow);
  // The year being closed: the first day of its first period to the last of its twelfth.
  EXPECT_TRUE(range["ISFLD->DATE1"].startsWith(QStringLiteral("01/01/"))) << range["ISFLD->DATE1"].toStdString();
  EXPECT_TRUE(range["ISFLD->DATE2"].startsWith(QStringLiteral("31/12/"))) << range["ISFLD->DATE2"].toStdString();
  EXPECT_EQ(periodOneStart(), "20260101");
}

TEST_F(YearEndWindowTest, ATableHeldElsewhereClosesTheWindowBeforeAnythingIsAsked) {
  // A second Writer has its own CodeBase session, so its lock acts on the window like that of
  // another program. It must live until the end of the test, as the lock goes with it.
  Writer other;
  DATA4* held = other.open(data() + "/FAMAS.DBF");
  ASSERT_EQ(d4lockAll(held), 0);
  // Gives up the wait for the lock instead of trying on; it is reset below once the window has
  // gone.
  lockWait.cancel = true;
  bool asked = false;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (auto* dlg = qobject_cast<CDataDlg*>(QApplication::activeModalWidget())) {
      asked = true;
      // Closes a dialog that should not have come, so that the test fails on asked and does not
      // hang.
      if (auto* cancel = dlg->ControlAs<QPushButton>(2)) QTest::mouseClick(cancel, Qt::LeftButton);
    }
  });
  watch.start(50);
  open();
  EXPECT_TRUE(WaitFor([&] { return main->mdiClient()->subWindowList().isEmpty(); }));
  // Leaves the watch about four more ticks to catch a dialog that appears late.
  QTest::qWait(200);
  watch.stop();
  lockWait.cancel = false;
  EXPECT_FALSE(asked);
  EXPECT_EQ(messages.numbers(), std::vector<int>{2955});
  EXPECT_EQ(periodOneStart(), "20260101");
}

TEST_F(YearEndWindowTest, WithoutTheModulesAccessRightTheWindowClosesAndAsksNothing) {
  // The steps of open() are spelled out because the user has to change between finding the command
  // and triggering it. The menu is built while the supervisor is logged in; the right is then
  // checked against the clerk.
  main = ShowMainWindow();
  QAction* action = FindMenuCommand(main->menuBar(), kCmdYearEnd);
  ASSERT_NE(action, nullptr);
  // A clerk whose rights record denies him this module.
  const ModuleRecord* module = FindModuleByCommand(kCmdYearEnd);
  ASSERT_NE(module, nullptr);
  qvtest::AddUser({"CLERK"});
  qvtest::AddRights(module->code, "CLERK", "NNNNNNN");
  // The supervisor's profile is dropped before the clerk logs in, so that none of its rights carry
  // over.
  ResetUserProfile();
  qvtest::LogInUser("CLERK", 'T');
  bool asked = false;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (auto* dlg = qobject_cast<CDataDlg*>(QApplication::activeModalWidget())) {
      asked = true;
      if (auto* cancel = dlg->ControlAs<QPushButton>(2)) QTest::mouseClick(cancel, Qt::LeftButton);
    }
  });
  watch.start(50);
  action->trigger();
  EXPECT_TRUE(WaitFor([&] { return main->mdiClient()->subWindowList().isEmpty(); }));
  QTest::qWait(200);
  watch.stop();
  EXPECT_FALSE(asked);
  EXPECT_TRUE(messages.numbers().empty()) << ::testing::PrintToString(messages.numbers());
  EXPECT_EQ(periodOneStart(), "20260101");
}

}  // namespace
}  // namespace qvtest
