// The activity log opened from its menu entry: the entries listed, and the
// deletion of the old ones, asked first, keeping the entries from the
// cut-off on.
#include "setup/islog_qt.h"

#include <gtest/gtest.h>

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>

#include <memory>
#include <string>
#include <vector>

#include "base/textutil.h"
#include "data/company.h"
#include "data/periods.h"
#include "setup/frame_fixture.h"
#include "setup/logpurge.h"
#include "shell/launcher_qt.h"
#include "shell/mainframe_qt.h"
#include "shell/rights.h"
#include "support/mainwindow_qt.h"

namespace {

class ActivityLogTest : public qvtest::SetupScreenTest {
 protected:
  void SetUp() override {
    qvtest::SetupScreenTest::SetUp();
    ASSERT_EQ(OpenCompanyData(&qv), 0);
    DATA4* users = SelectSCUSER1(qv);
    ASSERT_NE(users, nullptr);
    ASSERT_EQ(d4seek(users, "UADMIN"), 0);
    ASSERT_EQ(LoadUserProfile(nullptr), 1);
    SetSessionUser("ADMIN", GetUserLevel(), 'E');
    SetAuthorizingUser(CurrentUser().userId);
    RegisterActivityLogFrame();
    main = qvtest::ShowMainWindow();
  }
  void TearDown() override {
    if (main != nullptr) {
      for (QMdiSubWindow* w : main->mdiClient()->subWindowList()) delete w;
      main.reset();
    }
    UnregisterFrameFactory(45369);
    ResetUserProfile();
    qvtest::SetupScreenTest::TearDown();
  }
  void entry(const char* date, const char* text) {
    DATA4* d = UseISLOG(qv);
    ASSERT_NE(d, nullptr);
    d4blank(d);
    f4assign(GetFldISLOG(qv)->logdat, date);
    f4assign(GetFldISLOG(qv)->logtim, "10:00:00");
    f4assign(GetFldISLOG(qv)->msgtext, text);
    ASSERT_EQ(d4append(d), 0);
    d4flush(d);
  }
  std::vector<std::string> texts() {
    // Read afresh, as another program would after the log shrank.
    std::vector<std::string> out;
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    if (DATA4* d = d4open(&cb, (install.secure() + "/ISLOG").c_str()))
      for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
        if (!d4deleted(d)) out.push_back(TrimmedRight(f4str(d4field(d, "MSGTEXT"))));
    code4initUndo(&cb);
    return out;
  }
  CIslogFrame* open() {
    QAction* action = FindMenuCommand(main->menuBar(), 45369);
    EXPECT_NE(action, nullptr);
    if (action == nullptr) return nullptr;
    action->trigger();
    Settle();
    return dynamic_cast<CIslogFrame*>(main->mdiClient()->activeSubWindow());
  }
  std::unique_ptr<CMainFrame> main;
};

TEST_F(ActivityLogTest, OldEntriesGoAfterTheQuestionAndTheRestStays) {
  char first[9] = {};
  ASSERT_EQ(GetPeriodDates(1, first, nullptr), 0);
  const std::string cut = LogCutOffDate(first);
  ASSERT_EQ(cut.size(), 8u);
  // A day before the cut-off, the cut-off itself, and a newer entry.
  const std::string year = cut.substr(0, 4);
  const std::string dayBefore = std::to_string(std::stoi(year) - 1) + "1231";
  entry(dayBefore.c_str(), "old");
  entry(cut.c_str(), "kept at the cut-off");
  entry(first, "this year");
  CloseAllTables(&qv);
  CIslogFrame* frame = open();
  ASSERT_NE(frame, nullptr);
  CIslogForm* form = frame->LogForm();
  EXPECT_FALSE(form->IsNoRecord());
  // Declined: nothing goes.
  boxes.answers[kMsgAskPurgeLog] = kButtonCancel;
  frame->OnFrameCommand(kCmdDeleteOldLog);
  Settle();
  std::vector<std::string> now = texts();
  EXPECT_NE(std::find(now.begin(), now.end(), "old"), now.end());
  boxes.answers[kMsgAskPurgeLog] = kButtonOk;
  frame->OnFrameCommand(kCmdDeleteOldLog);
  Settle();
  now = texts();
  EXPECT_EQ(std::find(now.begin(), now.end(), "old"), now.end());
  EXPECT_NE(std::find(now.begin(), now.end(), "kept at the cut-off"), now.end());
  EXPECT_NE(std::find(now.begin(), now.end(), "this year"), now.end());
}

}  // namespace
