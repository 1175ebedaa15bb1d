// The integrity test and re-post window opened from its menu entries: the
// range and kinds offered with their defaults, Select All and Clear Select
// over the whole run of kinds, a run that leaves the screen open with OK
// spent, and the choices kept for the next opening after Cancel.
#include "setup/cmpjnl_qt.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/company.h"
#include "data/periods.h"
#include "forms/fieldedit_qt.h"
#include "ledger/jnlcompare.h"
#include "setup/frame_fixture.h"
#include "shell/launcher_qt.h"
#include "shell/mainframe_qt.h"
#include "shell/rights.h"
#include "support/mainwindow_qt.h"
#include "support/modalscript_qt.h"
#include "support/supervisor.h"
#include "qvtable_scuser.h"

namespace {

const char* const kKinds[] = {"APAE", "APHP", "APRR", "APDR", "APGR", "APPS", "APOE", "ARAI", "ARHS",
                              "ARIV", "ARDN", "ARSR", "ARRE", "AROI", "BKQR", "BKQP", "BKBD", "BKBW",
                              "BKBT", "BKBU", "BKBV", "BKWQ", "STOU", "STJU", "STCA"};

class JournalCompareWindowTest : public qvtest::SetupScreenTest {
 protected:
  void SetUp() override {
    qvtest::SetupScreenTest::SetUp();
    ASSERT_EQ(OpenCompanyData(&qv), 0);
    ASSERT_NO_FATAL_FAILURE(qvtest::LogInAdmin());
    // A working date in the periods: the range offered is its period's.
    char first[9] = {};
    ASSERT_EQ(GetPeriodDates(1, first, nullptr), 0);
    keptDate = WorkingDate();
    SetWorkingDate(first);
    RequestCompareDefaults();
    RegisterJournalCompareFrames();
    main = qvtest::ShowMainWindow();
  }
  void TearDown() override {
    if (main != nullptr) {
      for (QMdiSubWindow* w : main->mdiClient()->subWindowList()) delete w;
      main.reset();
    }
    UnregisterFrameFactory(kCmdCompareJournal);
    UnregisterFrameFactory(kCmdRepostJournal);
    SetWorkingDate(keptDate.c_str());
    ResetUserProfile();
    qvtest::SetupScreenTest::TearDown();
  }

  static CCheckButton* box(QWidget* dlg, const char* kind) {
    return dlg->findChild<CCheckButton*>(QStringLiteral("ISFLD->") + QLatin1String(kind));
  }
  // Which kinds the screen shows ticked.
  static std::string ticks(QWidget* dlg) {
    std::string out;
    for (const char* k : kKinds) {
      CCheckButton* b = box(dlg, k);
      out += b == nullptr ? '?' : b->GetCheck() ? 'Y' : 'N';
    }
    return out;
  }

  // Opens the window from its menu entry; what the user does in the
  // sub-screen runs as it shows. True when the window has closed again.
  bool openAndDo(unsigned command, std::function<void(CDataDlg&)> user) {
    QAction* entry = FindMenuCommand(main->menuBar(), static_cast<int>(command));
    EXPECT_NE(entry, nullptr);
    if (entry == nullptr) return false;
    qvtest::ModalScript script({[user](QWidget* w) {
      auto* dlg = qobject_cast<CDataDlg*>(w);
      ASSERT_NE(dlg, nullptr) << w->metaObject()->className();
      user(*dlg);
    }});
    entry->trigger();
    return qvtest::WaitFor([&] { return script.done() && main->mdiClient()->subWindowList().isEmpty(); });
  }

  std::unique_ptr<CMainFrame> main;
  std::string keptDate;
};

TEST_F(JournalCompareWindowTest, SelectionRunAndTheChoicesKeptForTheNextOpening) {
  std::string offered, cleared, afterRun;
  bool okSpent = false, stillOpen = false, selectButtons = false;
  ASSERT_TRUE(openAndDo(kCmdCompareJournal, [&](CDataDlg& dlg) {
    selectButtons = dlg.ControlAs<QPushButton>(7028) != nullptr && dlg.ControlAs<QPushButton>(7029) != nullptr;
    offered = ticks(&dlg);
    QTest::mouseClick(dlg.ControlAs<QPushButton>(7029), Qt::LeftButton);
    qvtest::WaitFor([&] { return ticks(&dlg) == std::string(25, 'N'); }, 2);
    cleared = ticks(&dlg);
    QTest::mouseClick(box(&dlg, "ARIV"), Qt::LeftButton);
    QTest::mouseClick(box(&dlg, "STCA"), Qt::LeftButton);
    boxes.numbers.clear();
    QTest::mouseClick(dlg.ControlAs<QPushButton>(1), Qt::LeftButton);
    QCoreApplication::processEvents();
    stillOpen = dlg.isVisible();
    okSpent = !dlg.ControlAs<QPushButton>(1)->isEnabled();
    afterRun = ticks(&dlg);
    QTest::mouseClick(dlg.ControlAs<QPushButton>(2), Qt::LeftButton);
  }));
  EXPECT_TRUE(selectButtons);
  EXPECT_EQ(offered, std::string(25, 'Y'));
  EXPECT_EQ(cleared, std::string(25, 'N'));
  EXPECT_TRUE(stillOpen);
  EXPECT_TRUE(okSpent);
  const std::string chosen = "NNNNNNNNNYNNNNNNNNNNNNNNY";
  EXPECT_EQ(afterRun, chosen);
  // The run read the choices: credit sales on, purchases off, cost
  // adjustments on.
  EXPECT_TRUE(GetCompareOptions().receivables[2]);
  EXPECT_FALSE(GetCompareOptions().payables[0]);
  EXPECT_TRUE(GetCompareOptions().stock[2]);

  // The re-post window opens on the same choices; its layout has no
  // selection buttons.
  std::string repostOffered;
  bool repostButtons = true;
  ASSERT_TRUE(openAndDo(kCmdRepostJournal, [&](CDataDlg& dlg) {
    repostOffered = ticks(&dlg);
    repostButtons = dlg.ControlAs<QPushButton>(7028) != nullptr;
    QTest::mouseClick(dlg.ControlAs<QPushButton>(2), Qt::LeftButton);
  }));
  EXPECT_EQ(repostOffered, chosen);
  EXPECT_FALSE(repostButtons);
}

TEST_F(JournalCompareWindowTest, CancelWithoutARunKeepsWhatWasTicked) {
  ASSERT_TRUE(openAndDo(kCmdCompareJournal, [&](CDataDlg& dlg) {
    QTest::mouseClick(box(&dlg, "APAE"), Qt::LeftButton);
    QTest::mouseClick(dlg.ControlAs<QPushButton>(2), Qt::LeftButton);
  }));
  std::string again;
  ASSERT_TRUE(openAndDo(kCmdCompareJournal, [&](CDataDlg& dlg) {
    again = ticks(&dlg);
    QTest::mouseClick(dlg.ControlAs<QPushButton>(2), Qt::LeftButton);
  }));
  EXPECT_EQ(again, "N" + std::string(24, 'Y'));
}

}  // namespace
