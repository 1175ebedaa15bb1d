// "6. Reindex" opened from the main window's menu: the group ticks, Reset, a
// manual run that keeps the dialog open, "All Module" with a run that
// closes it; command 45066 rebuilding every group alone. The dialog's
// layout is measured as a user sees it.
#include "maintenance/dbmanage_qt.h"

#include <QLabel>

#include <QApplication>
#include <QCheckBox>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>

#include "maintenance/yearrun.h"
#include "payables/ap_fixture.h"
#include "shell/msgbox_qt.h"
#include "shell/progress_qt.h"
#include "shell/mainframe_qt.h"
#include "shell/rights.h"
#include "support/boxes.h"
#include "support/installation.h"
#include "support/processes.h"
#include "support/mainwindow_qt.h"
#include "support/qt_app.h"
#include "qvtable_scuser.h"

namespace qvtest {
namespace {

namespace fs = std::filesystem;

// Drives the index rebuild through the user interface: a timer acts as the user in the modal
// dialog, a command starts the automatic run, and ReindexAllTables does the unattended one. SetUp
// gives the test company the installed tables and dictionary and loads a user profile. The tests
// delete .CDX files beforehand and look for them on disk afterwards, so an index that is back
// stands for a rebuilt table. WaitFor polls a condition while letting Qt handle events, and looks
// once more when the time is up.
bool WaitFor(const std::function<bool()>& condition, int seconds = 30) {
  for (int waited = 0; waited < seconds * 1000; waited += 20) {
    if (condition()) return true;
    QTest::qWait(20);
  }
  return condition();
}

void Click(QWidget* w) {
  ASSERT_NE(w, nullptr);
  // A QCheckBox answers to clicks on its box and text, so in a wide control with a short label the
  // centre can miss. The point near the left edge falls on the box itself.
  const QPoint at = qobject_cast<QCheckBox*>(w) != nullptr ? QPoint(4, w->height() / 2) : w->rect().center();
  QTest::mouseClick(w, Qt::LeftButton, {}, at);
}

class DbManageWindowTest : public ApFixture {
 public:
  void SetUp() override {
    app();
    ApFixture::SetUp();
    setUpLedgerCompany(false, false);
    {
      // Files the company already has are kept, so the ledger tables prepared above are not
      // replaced by installed ones. DBINF is overwritten, since the dialog takes its list of
      // tables from it.
      Installation install;
      ASSERT_TRUE(install.ok());
      fs::copy_file(install.program() + "/DBINF.DBF", program + "/DBINF.DBF", fs::copy_options::overwrite_existing);
      // Every table DBINF lists, as a company folder has them.
      for (const auto& e : fs::directory_iterator(install.data()))
        if (!fs::exists(data() + "/" + e.path().filename().string()))
          fs::copy_file(e.path(), data() + "/" + e.path().filename().string());
    }
    appendRecord(program + "/SECURE/SCUSER.DBF",
                 {{"RECTYP", "U"}, {"RECCOD", "ADMIN"}, {"AUTHLEV", "9"}, {"LANGUAGE", "T"}, {"SECURE", "0"}});
    DATA4* users = UseSCUSER(qv);
    ASSERT_NE(users, nullptr);
    d4top(users);
    ASSERT_EQ(LoadUserProfile(nullptr), 1);
    RegisterDbManageCommands();
    CloseAllTables(&db);
  }
  void TearDown() override {
    main.reset();
    // The loaded profile lives outside the fixture and would otherwise apply to the next test.
    ResetUserProfile();
    ApFixture::TearDown();
  }
  // Reads the choice from the selection object, not from the list widget, and keeps the two-letter
  // prefix that decides the module group: GLACC.DBF gives "GL".
  std::vector<std::string> selectedFiles(CDbManageDlg* dlg) {
    std::vector<std::string> out;
    const DbManageSelection& s = dlg->selection();
    for (size_t i = 0; i < s.entries().size(); ++i)
      if (s.selected(i)) out.push_back(s.entries()[i].file.substr(0, 2));
    return out;
  }
  // Counts the highlighted rows of the widget; comparing this with selectedFiles() shows whether
  // the two stay in step.
  int listSelected(CDbManageDlg* dlg) { return static_cast<int>(dlg->list()->selectedItems().size()); }
  std::unique_ptr<CMainFrame> main;
};

TEST_F(DbManageWindowTest, GroupTicksResetAManualRunAndAllModules) {
  std::vector<std::string> seen;
  CDbManageDlg* open = nullptr;
  QTimer driver;
  // The handler runs inside the dialog's own event loop, while the test body is still waiting in
  // trigger(). Until the dialog is the active modal widget, it returns and tries again at the next
  // tick.
  QObject::connect(&driver, &QTimer::timeout, [&] {
    auto* dlg = qobject_cast<CDbManageDlg*>(QApplication::activeModalWidget());
    if (dlg == nullptr) return;
    // Kept as proof that the dialog was seen. It is compared with null after the dialog has
    // closed, so it must not be dereferenced there.
    open = dlg;
    // Stopped before the first click, so that a tick handled during a rebuild cannot enter this
    // handler a second time.
    driver.stop();
    QListWidget* list = dlg->list();
    auto* process = dlg->ControlAs<QPushButton>(1);
    EXPECT_FALSE(dlg->windowTitle().isEmpty());
    // Positions are relative to the parent, so just the dialog's direct children are measured
    // against its rectangle.
    for (QWidget* w : dlg->findChildren<QWidget*>())
      if (w->isVisible() && w->parentWidget() == dlg)
        EXPECT_TRUE(dlg->rect().contains(w->geometry())) << "fits: " << w->objectName().toStdString();
    EXPECT_FALSE(dlg->Control(1013)->isVisible()) << "no Browse";
    EXPECT_GT(list->count(), 20);
    EXPECT_FALSE(process->isEnabled()) << "nothing chosen";

    Click(dlg->Control(1004));  // Purchase
    Click(dlg->Control(1005));  // Sales
    for (const std::string& p : selectedFiles(dlg))
      EXPECT_TRUE(p == "AP" || p == "PO" || p == "IS" || p == "AR" || p == "OE") << p;
    // Purchase stays ticked, yet the IS tables it shares with Sales go as well: turning a group
    // off clears its tables without asking whether another group wants them.
    Click(dlg->Control(1005));  // Sales off
    bool anyIs = false;
    for (const std::string& p : selectedFiles(dlg)) anyIs |= p == "IS" || p == "AR";
    EXPECT_FALSE(anyIs) << "the IS tables go with Sales";
    // The ticks change the selection object, and the list has to follow it row for row.
    EXPECT_EQ(listSelected(dlg), static_cast<int>(selectedFiles(dlg).size())) << "the list shows the choice";
    EXPECT_TRUE(process->isEnabled());
    Click(dlg->Control(1010));  // Reset
    EXPECT_EQ(listSelected(dlg), 0);
    EXPECT_FALSE(process->isEnabled());

    // One table by hand, then Process: done, the dialog stays, the choice goes.
    for (int i = 0; i < list->count(); ++i)
      if (list->item(i)->text().startsWith("GLACC")) {
        // An item outside the visible part has a rectangle outside the viewport, and a click there
        // would miss it, so it is scrolled into view first.
        list->scrollToItem(list->item(i));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(i)).center());
      }
    EXPECT_EQ(listSelected(dlg), 1);
    ASSERT_TRUE(process->isEnabled());
    // The rebuild is finished when this returns, so the checks below can follow directly.
    Click(process);
    seen.push_back("manual");
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(listSelected(dlg), 0);

    Click(dlg->Control(1009));  // All Module
    // This run closes the dialog, so dlg is not used after it.
    Click(process);
    seen.push_back("all");
  });
  // GLACC is picked in the manual run and again with All Module, while STMAS is not part of the
  // manual choice, so the return of STMAS.CDX is due to the second run.
  fs::remove(data() + "/GLACC.CDX");
  fs::remove(data() + "/STMAS.CDX");
  driver.start(50);
  main = ShowMainWindow();
  QAction* action = FindMenuCommand(main->menuBar(), kCmdDbManage);
  ASSERT_NE(action, nullptr);
  action->trigger();
  // Two entries in seen mean that the handler got to its end; the second condition makes sure that
  // no modal window is left.
  ASSERT_TRUE(WaitFor([&] { return seen.size() == 2 && QApplication::activeModalWidget() == nullptr; }))
      << ::testing::PrintToString(messages.numbers());
  EXPECT_NE(open, nullptr);
  // One message 5619 for each of the two runs, and nothing else.
  EXPECT_EQ(messages.numbers(), (std::vector<int>{5619, 5619}));
  EXPECT_TRUE(fs::exists(data() + "/GLACC.CDX"));
  EXPECT_TRUE(fs::exists(data() + "/STMAS.CDX")) << "All Module took the stock tables";
}

TEST_F(DbManageWindowTest, AutomaticModeRebuildsEveryGroupSilentlyAndCloses) {
  // One index from each module group: sales, purchase, inventory, finance and accounting.
  for (const char* index : {"ARMAS.CDX", "APTRN.CDX", "STCRD.CDX", "BKMAS.CDX", "GLJNL.CDX"})
    fs::remove(data() + "/" + index);
  main = ShowMainWindow();
  // No timer plays the user here, so a dialog that waited for a click would hold the test at this
  // call.
  main->OnCommand(kCmdDbManageAuto);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the dialog closed by itself";
  EXPECT_TRUE(messages.numbers().empty()) << ::testing::PrintToString(messages.numbers());
  for (const char* index : {"ARMAS.CDX", "APTRN.CDX", "STCRD.CDX", "BKMAS.CDX", "GLJNL.CDX"})
    EXPECT_TRUE(fs::exists(data() + "/" + index)) << index;
}

// What the sender of 45066 learns: true after every table was rebuilt,
// false when a table held by another program stopped the run (5015 shown,
// and no word that the indexes were rebuilt).
TEST_F(DbManageWindowTest, TheAutomaticRunTellsItsSenderWhetherEveryTableWasRebuilt) {
  main = ShowMainWindow();
  // The user gives up waiting for the held table at once.
  NoLockWait noWait;
  SetLockWaitPresenter(&noWait);
  const struct {
    const char* name;
    bool held;
    bool rebuilt;
  } cases[] = {{"nothing held", false, true}, {"the journal held elsewhere", true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Deleted in both passes, since the first one builds it again. ARMAS itself is not held, so
    // its absence after the second pass shows that a lock on GLJNL stops the other tables too.
    fs::remove(data() + "/ARMAS.CDX");
    messages.boxes.clear();
    std::unique_ptr<RecordHolder> other;
    // Stays null in the first pass, where the reset() below then does nothing.
    if (c.held) other = std::make_unique<RecordHolder>(data() + "/GLJNL.DBF", 1);
    EXPECT_EQ(RunAutomaticRebuild(), c.rebuilt);
    other.reset();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the dialog closed by itself";
    const std::vector<int> shown = messages.numbers();
    EXPECT_EQ(std::count(shown.begin(), shown.end(), 5015), c.held ? 1 : 0) << ::testing::PrintToString(shown);
    // Expected to be 0 in both cases: the successful automatic run is silent as well, so the
    // sender learns the outcome from the return value.
    EXPECT_EQ(std::count(shown.begin(), shown.end(), kLibMsgRebuildDone), 0);
    EXPECT_EQ(fs::exists(data() + "/ARMAS.CDX"), c.rebuilt) << "nothing rebuilt when a table is held";
  }
  // The presenter points at the local noWait and has to be unset before the function returns.
  SetLockWaitPresenter(nullptr);
}

// The year end's unattended rebuild: its own "Reindex..." dialog names each
// table as it goes, and a table that cannot be rebuilt makes the answer -1
// while the tables after it are still rebuilt.
TEST_F(DbManageWindowTest, TheUnattendedRebuildShowsItsDialogAndGoesOnPastAFailure) {
  main = ShowMainWindow();
  // Replaces the table with eleven bytes of text, too short for a table header, so this one cannot
  // be opened.
  std::ofstream(data() + "/APMAS.DBF", std::ios::binary | std::ios::trunc) << "not a table";
  for (const char* index : {"STCRD.CDX", "GLJNL.CDX"}) fs::remove(data() + "/" + index);
  std::set<QString> captions;
  std::vector<QString> statuses;
  QTimer watch;
  // The rebuild blocks the test body, so the dialog can be observed just when the run lets Qt
  // handle events. An interval of 0 fires at each such chance.
  QObject::connect(&watch, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* dlg = qobject_cast<CProgressDlg*>(w); dlg != nullptr && dlg->isVisible()) {
        captions.insert(dlg->windowTitle());
        // Repeats of the same text are dropped, so the size of statuses counts changes of the line
        // and not timer ticks.
        if (statuses.empty() || statuses.back() != dlg->statusLine()->text()) statuses.push_back(dlg->statusLine()->text());
      }
  });
  CloseAllTables(&qv);
  watch.start(0);
  EXPECT_EQ(ReindexAllTables(&db, nullptr), -1);
  watch.stop();
  // A set of exactly one caption means that the dialog was seen and that its title stayed the same
  // throughout.
  EXPECT_EQ(captions, std::set<QString>{FromCp874(ProgressCaption(1))}) << "string 1, \"Reindex...\"";
  EXPECT_GT(statuses.size(), 10u) << "a line per table";
  for (const char* index : {"STCRD.CDX", "GLJNL.CDX"}) EXPECT_TRUE(fs::exists(data() + "/" + index)) << index;
  bool open = false;
  for (QWidget* w : QApplication::topLevelWidgets()) open |= qobject_cast<CProgressDlg*>(w) != nullptr && w->isVisible();
  EXPECT_FALSE(open) << "the dialog goes with the run";
}

}  // namespace
}  // namespace qvtest
