// The activity log opened from its menu entry: the entries listed, and the
// deletion of the old ones, asked first, keeping the entries from the
// cut-off on.
#include "setup/islog_qt.h"

#include <gtest/gtest.h>

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

#include "base/textutil.h"
#include "engine/date4.h"
#include "forms/findkey_qt.h"
#include "data/company.h"
#include "data/periods.h"
#include "setup/frame_fixture.h"
#include "setup/logpurge.h"
#include "shell/launcher_qt.h"
#include "shell/mainframe_qt.h"
#include "shell/rights.h"
#include "shell/textdlg_qt.h"
#include "support/mainwindow_qt.h"
#include "support/modalscript_qt.h"
#include "report/rwtreport.h"
#include "support/files.h"
#include "support/supervisor.h"
#include "qvtable_islog.h"
#include "qvtable_scuser.h"

namespace {

// Runs the activity log window on entries the tests write themselves. entry() appends records
// through the program's own tables, which the tests close before open() brings up the window from
// its menu command. From there they send commands to the frame and judge the outcome in three
// ways: texts() reads the stored log through a separate engine session, a preview hook collects
// printed reports, and the form's current record shows where a search landed. Answers to message
// boxes are set in boxes.answers before the command runs.
class ActivityLogTest : public qvtest::SetupScreenTest {
 protected:
  void SetUp() override {
    qvtest::SetupScreenTest::SetUp();
    ASSERT_EQ(OpenCompanyData(&qv), 0);
    ASSERT_NO_FATAL_FAILURE(qvtest::LogInAdmin());
    // The id is taken from the logged-in user, so this has to follow LogInAdmin.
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
  void entry(const char* date, const char* text, const char* event = "", const char* authorised = "",
             const char* time = "10:00:00") {
    DATA4* d = UseISLOG(qv);
    ASSERT_NE(d, nullptr);
    // Blanking first leaves the fields not assigned below empty instead of keeping what the record
    // buffer held before.
    d4blank(d);
    f4assign(GetFldISLOG(qv)->event, event);
    f4assign(GetFldISLOG(qv)->authid, authorised);
    f4assign(GetFldISLOG(qv)->logdat, date);
    f4assign(GetFldISLOG(qv)->logtim, time);
    f4assign(GetFldISLOG(qv)->msgtext, text);
    ASSERT_EQ(d4append(d), 0);
    // texts() reads the file through another CODE4, so the record must not stay in this one's
    // buffers.
    d4flush(d);
  }
  std::vector<std::string> texts() {
    // Read afresh, as another program would after the log shrank.
    std::vector<std::string> out;
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    // A log that cannot be opened gives an empty list. That alone would satisfy a check that a
    // text is gone, so the purge test also looks for the texts that must remain.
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
    // The cast gives null when no window or another kind of window is active, so callers assert
    // the result before using it.
    return dynamic_cast<CIslogFrame*>(main->mdiClient()->activeSubWindow());
  }
  std::unique_ptr<CMainFrame> main;
};

TEST_F(ActivityLogTest, OldEntriesGoAfterTheQuestionAndTheRestStays) {
  // Eight digits of date, YYYYMMDD, and the terminating zero.
  char first[9] = {};
  ASSERT_EQ(GetPeriodDates(1, first, nullptr), 0);
  const std::string cut = LogCutOffDate(first);
  ASSERT_EQ(cut.size(), 8u);
  // A day before the cut-off, the cut-off itself, and a newer entry.
  const std::string year = cut.substr(0, 4);
  // 31 December of the year before the cut-off's: a cut-off of 20250101 gives 20241231. A cut-off
  // later in its year still lies after that date, so the entry is old in either case.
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

TEST_F(ActivityLogTest, EachPrintAsksItsRangeWithTheDetailBoxAndListsItsOwnEntries) {
  char first[9] = {};
  ASSERT_EQ(GetPeriodDates(1, first, nullptr), 0);
  // The four entries differ in event number, and the third alone carries an authorising id, so the
  // texts found in a report tell which entries it selected.
  entry(first, "added a customer", "60");
  entry(first, "restored the data", "25");
  entry(first, "a supervisor allowed it", "61", "BOSS");
  entry(first, "company switched", "30");
  CloseAllTables(&qv);
  SetReportPathVariables(install.data(), install.secure());
  std::vector<std::string> printed;
  SetReportPreviewHook([&](const RwtPreviewRequest& r) { printed.push_back(qvtest::ReadFile(r.path)); });
  CIslogFrame* frame = open();
  ASSERT_NE(frame, nullptr);
  struct Case {
    int command;
    // Texts in listed must be printed and texts in left must not. An entry in neither is not
    // checked: 47503 says nothing about the company switch.
    std::vector<const char*> listed, left;
  } cases[] = {
      {47501, {"added a customer", "restored the data", "company switched"}, {}},
      {47502, {"added a customer", "a supervisor allowed it"}, {"restored the data", "company switched"}},
      {47503, {"a supervisor allowed it"}, {"added a customer", "restored the data"}},
      {47504, {"restored the data"}, {"added a customer", "company switched"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    printed.clear();
    bool detailBox = false;
    qvtest::ModalScript script({[&detailBox](QWidget* w) {
      auto* dlg = qobject_cast<CDataDlg*>(w);
      ASSERT_NE(dlg, nullptr);
      // Looked up before button 1 is clicked, since the click may end the dialog.
      detailBox = dlg->findChild<QWidget*>(QStringLiteral("ISFLD->PRNITEM")) != nullptr;
      QTest::mouseClick(dlg->ControlAs<QPushButton>(1), Qt::LeftButton);
    }});
    frame->OnFrameCommand(c.command);
    // Waiting for a report as well as for the script ensures that printed[0] exists below.
    ASSERT_TRUE(qvtest::WaitFor([&] { return script.done() && !printed.empty(); }))
        << script.done() << " boxes " << (boxes.numbers.empty() ? 0 : boxes.numbers.back());
    EXPECT_TRUE(detailBox);
    for (const char* text : c.listed) EXPECT_NE(printed[0].find(text), std::string::npos) << text;
    for (const char* text : c.left) EXPECT_EQ(printed[0].find(text), std::string::npos) << text;
  }
  SetReportPreviewHook(nullptr);
  SetReportPathVariables("", "");
}

// Search asks for a date, typed in the company's era, and shows the first
// entry of that day; a day without entries shows the next one.
TEST_F(ActivityLogTest, SearchByDateShowsTheFirstEntryOfTheDay) {
  entry("20260110", "january");
  // The 15:00 entry is appended before the 08:30 one, so finding the first of the day depends on
  // the time and not on the order of writing.
  entry("20260215", "february, later", "", "", "15:00:00");
  entry("20260215", "february, first", "", "", "08:30:00");
  entry("20260320", "march");
  CloseAllTables(&qv);
  RegisterTextInputEditors();  // the program's date edit, as at start-up
  CIslogFrame* frame = open();
  ASSERT_NE(frame, nullptr);
  CIslogForm* form = frame->LogForm();
  // The Buddhist year is 543 ahead: 2026 is 2569, typed as 69. The date 15 February 2026 is then
  // 150269, or 150226 in the other era.
  const std::string year = IsBuddhistEra() != 0 ? "69" : "26";
  struct Case {
    std::string typed;
    const char* shown;
  } cases[] = {{"1502" + year, "february, first"}, {"0103" + year, "march"}, {"1001" + year, "january"}};
  boxes.answers[1633] = kButtonOk;  // no entry that day: "show the following one?"
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    bool asked = false;
    // Queued before the command because the date prompt is modal: OnFrameCommand does not return
    // until it closes, so the typing has to happen inside the prompt's own event loop. If no such
    // dialog is up, asked stays false and the check below reports it.
    QTimer::singleShot(0, [&] {
      auto* dlg = qobject_cast<CTextInputDlg*>(QApplication::activeModalWidget());
      if (dlg == nullptr || dlg->Editor() == nullptr) return;
      asked = true;
      dlg->Editor()->selectAll();
      QTest::keyClicks(dlg->Editor(), QString::fromStdString(c.typed));
      QTest::keyClick(dlg->Editor(), Qt::Key_Return);
    });
    EXPECT_TRUE(frame->OnFrameCommand(kCmdFindKey));
    Settle();
    EXPECT_TRUE(asked);
    // The search result is read from the record the form's table stands on, not from the text on
    // the screen.
    EXPECT_EQ(TrimmedRight(f4str(d4field(form->currentTable, "MSGTEXT"))), c.shown);
  }
  SetTextInputEditorFactory(nullptr);
}

}  // namespace
