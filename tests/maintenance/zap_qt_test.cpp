// "5. Zap Data File" opened from the main window's menu: "Customer File"
// ticked, YES typed, the files cleared and the window closing; Cancel in the
// confirmation closing it with nothing changed. The window's layout is
// measured as a user sees it.
#include "maintenance/zap_qt.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <functional>

#include "forms/fieldedit_qt.h"
#include "forms/subscreen_qt.h"
#include "maintenance/zap.h"
#include "payables/ap_fixture.h"
#include "shell/mainframe_qt.h"
#include "shell/modules.h"
#include "shell/rights.h"
#include "support/mainwindow_qt.h"
#include "support/qt_app.h"
#include "qvtable_isfld.h"
#include "qvtable_scuser.h"

namespace qvtest {
namespace {

// Each round lets the event loop run for 20 ms, so timers and posted clicks get their turn. The
// limit counts rounds, 1000 for the default 20 seconds, and not clock time, so slow event handling
// stretches it. A last look after the loop catches a condition met during the final wait.
bool WaitFor(const std::function<bool()>& condition, int seconds = 20) {
  for (int waited = 0; waited < seconds * 1000; waited += 20) {
    if (condition()) return true;
    QTest::qWait(20);
  }
  return condition();
}

// The click is posted: the choice's OK opens the confirmation inside it, and
// a timer is not called again while its own call is still running.
void Press(CDataDlg* dlg, int id) {
  // With no such button nothing is posted. The button is also the timer's context, so the click is
  // dropped if the dialog is destroyed first.
  if (auto* button = dlg->ControlAs<QPushButton>(id))
    QTimer::singleShot(0, button, [button] { QTest::mouseClick(button, Qt::LeftButton); });
}

class ZapWindowTest : public ApFixture {
 public:
  void SetUp() override {
    // Comes first because no Qt widget can be made without an application object.
    app();
    ApFixture::SetUp();
    setUpLedgerCompany(false, false);
    // The English layouts are put into the THAI folder, the one that goes with language T of the
    // user added below.
    for (const char* name : {"ISZAP.G", "ISZAPYES.G", "ISZAP.SCN"})
      std::filesystem::copy_file(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG/" + name,
                                 program + "/THAI/" + name, std::filesystem::copy_options::overwrite_existing);
    ASSERT_NE(UseISFLD(db), nullptr);
    if (d4recCount(db.ISFLD_data) == 0) append(db.ISFLD_data, {{"METHOD", "N"}});
    appendRecord(program + "/SECURE/SCUSER.DBF",
                 {{"RECTYP", "U"}, {"RECCOD", "ADMIN"}, {"AUTHLEV", "9"}, {"LANGUAGE", "T"}, {"SECURE", "0"}});
    DATA4* users = UseSCUSER(qv);
    ASSERT_NE(users, nullptr);
    d4top(users);
    ASSERT_EQ(LoadUserProfile(nullptr), 1);
    RegisterZapFrame();
    // The appends below open the files by path, so the program's own tables are closed first.
    CloseAllTables(&db);
    appendRecord(data() + "/ARMAS.DBF", {{"CUSCOD", "C1"}, {"BALANCE", "500"}});
    appendRecord(data() + "/ARTRN.DBF", {{"DOCNUM", "IV0000001"}, {"CUSCOD", "C1"}});
    appendRecord(data() + "/APMAS.DBF", {{"SUPCOD", "S1"}, {"BALANCE", "900"}});
  }
  void TearDown() override {
    // The window goes before the profile and the company it was opened with.
    main.reset();
    ResetUserProfile();
    ApFixture::TearDown();
  }
  void open() {
    main = ShowMainWindow();
    QAction* action = FindMenuCommand(main->menuBar(), kCmdZap);
    ASSERT_NE(action, nullptr);
    // Trigger runs the command at once, and a modal dialog can keep it from returning. Whatever is
    // to answer the dialogs must therefore be running before open() is called.
    action->trigger();
  }
  long count(const char* table) {
    Writer w;
    DATA4* d = w.open(data() + "/" + table + ".DBF");
    long n = 0;
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
      if (!d4deleted(d)) ++n;
    return n;
  }
  std::unique_ptr<CMainFrame> main;
};

TEST_F(ZapWindowTest, CustomerFileTickedAndYesClearTheFilesAndTheWindowCloses) {
  // Records the dialogs already answered. Its size is the state of the script: 0 waits for the
  // choice, 1 for the confirmation, 2 means both are done.
  std::vector<std::string> seen;
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    auto* dlg = qobject_cast<CDataDlg*>(QApplication::activeModalWidget());
    if (dlg == nullptr) return;
    // Only the confirmation has an edit field, which is how the two dialogs are told apart.
    if (auto* edit = dlg->findChild<CFieldEdit*>()) {
      // Without this a later tick would type the word a second time while the dialog is still
      // open.
      if (seen.size() != 1) return;
      edit->setFocus();
      QTest::keyClicks(edit, "yes");
      seen.push_back("confirmation");
    } else if (seen.empty()) {
      // The choice: the two fixed boxes ticked and read-only, the masters not.
      int boxes = 0;
      for (CCheckButton* box : dlg->findChildren<CCheckButton*>()) {
        const QString name = box->objectName();
        if (!name.startsWith("ZAP_")) continue;
        ++boxes;
        const bool fixed = name == "ZAP_BF" || name == "ZAP_DOC";
        EXPECT_EQ(box->GetCheck() != 0, fixed) << name.toStdString();
        EXPECT_EQ(box->isEnabled(), !fixed) << name.toStdString();
        // Clicks 4 pixels from the left edge at half height, on the box itself, since the middle
        // of a wide control may be empty space.
        if (name == "ZAP_ARMAS") QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
      }
      // The two fixed boxes and eight masters.
      EXPECT_EQ(boxes, 10);
      const QRect frame = dlg->rect();
      for (QWidget* w : dlg->findChildren<QWidget*>())
        if (w->isVisible()) EXPECT_TRUE(frame.contains(w->geometry())) << "fits: " << w->objectName().toStdString();
      EXPECT_FALSE(dlg->windowTitle().isEmpty());
      seen.push_back("choice");
    } else {
      return;
    }
    // Reached once for each dialog, as the other paths return before it; 1 is the OK button.
    Press(dlg, 1);
  });
  answer.start(50);
  open();
  // Both conditions are needed: before the command has run there is no subwindow either, so an
  // empty list alone would pass too early.
  ASSERT_TRUE(WaitFor([&] { return seen.size() == 2 && main->mdiClient()->subWindowList().isEmpty(); }))
      << ::testing::PrintToString(messages.numbers());
  answer.stop();
  EXPECT_TRUE(messages.boxes.empty()) << ::testing::PrintToString(messages.numbers());
  EXPECT_EQ(count("ARMAS"), 0);
  EXPECT_EQ(count("ARTRN"), 0);
  EXPECT_EQ(count("APMAS"), 1) << "the supplier file was not ticked";
}

TEST_F(ZapWindowTest, CancelInTheConfirmationChangesNothing) {
  bool choiceDone = false, cancelled = false;
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    auto* dlg = qobject_cast<CDataDlg*>(QApplication::activeModalWidget());
    if (dlg == nullptr) return;
    if (dlg->findChild<CFieldEdit*>() != nullptr) {
      // 2 is the Cancel button. The flag is set in the same tick, so the click is posted once
      // although the dialog stays open a little longer.
      if (!cancelled) Press(dlg, 2);
      cancelled = true;
    } else if (!choiceDone) {
      choiceDone = true;
      Press(dlg, 1);
    }
  });
  answer.start(50);
  open();
  ASSERT_TRUE(WaitFor([&] { return cancelled && main->mdiClient()->subWindowList().isEmpty(); }));
  answer.stop();
  // The customer box was never ticked here, so the transaction is the telling one: a run would
  // have cleared it even without a ticked master.
  EXPECT_EQ(count("ARTRN"), 1);
  EXPECT_EQ(count("ARMAS"), 1);
}

}  // namespace
}  // namespace qvtest
