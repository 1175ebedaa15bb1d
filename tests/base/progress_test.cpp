// Rules of the progress dialog and panel, driven through fake views.
#include "base/progress.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/resources.h"

namespace {

// Counts runs of the installed message pump. SetUp zeroes it, so a test can check exact totals.
int g_pumps = 0;
void countPump() { ++g_pumps; }

// The pump and the cancel flag belong to the process, not to a dialog. Both are reset before and
// after a test, or a confirmed cancel in one test would make the next one's CheckCancelButton
// answer 1.
class ProgressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_pumps = 0;
    SetMessagePump(countPump);
    SetProgressCancelFlag(0);
  }
  void TearDown() override {
    SetMessagePump(nullptr);
    SetProgressCancelFlag(0);
  }
};

// Keeps the last value of each call. The numbers start at -1, so a call that never came can be
// told from one that set 0.
struct FakeDialog : ProgressDialogView {
  void setCaption(const std::string& text) override { caption = text; }
  void setBarRange(long l, long u) override {
    lower = l;
    upper = u;
  }
  void setBarPos(long p) override { pos = p; }
  void setStatusText(const std::string& text) override { status = text; }
  void setCancelText(const std::string& text) override { cancelText = text; }
  bool confirmCancel() override {
    ++questions;
    return answerYes;
  }
  std::string caption, status, cancelText = "Cancel";
  long lower = -1, upper = -1, pos = -1;
  bool answerYes = false;
  int questions = 0;
};

// Every caption id is a string of the user's language.
TEST_F(ProgressTest, CaptionsComeFromTheStringTable) {
  ResourceSet strings;
  strings.Parse(ResourceKind::Strings, "1\t\"Reindex now\"\n9241\t\"Backup\"\n", "strings.txt");
  ASSERT_TRUE(strings.Errors().empty());
  SetActiveResources(&strings);
  // Id 0 is taken as 1, and 9242, which the table does not hold, gives an empty caption.
  for (auto [id, caption] : {std::pair{0, "Reindex now"}, {1, "Reindex now"}, {9241, "Backup"}, {9242, ""}}) {
    FakeDialog view;
    ProgressDialogLogic dialog(id);
    dialog.Open(&view);
    EXPECT_EQ(view.caption, caption) << id;
  }
  // The active set is a pointer to the local table, so it is taken back before the table goes out
  // of scope. From here id 1 falls back to a built-in text.
  SetActiveResources(nullptr);
  EXPECT_EQ(ProgressCaption(1), "Reindex...");
  EXPECT_EQ(ProgressCaption(9241), "");
}

TEST_F(ProgressTest, DialogOpensWithItsDefaults) {
  FakeDialog view;
  ProgressDialogLogic dialog;  // caption 0 means 1
  EXPECT_EQ(dialog.captionId(), 1);
  dialog.Open(&view);
  EXPECT_EQ(view.caption, "Reindex...");
  EXPECT_EQ(view.lower, 0);
  EXPECT_EQ(view.upper, 100);
  EXPECT_EQ(view.pos, 0);
  EXPECT_EQ(dialog.step(), 10);

  // A range set before opening is what the bar gets, in full.
  ProgressDialogLogic wide(1);
  // 100000 is more than 16 bits can hold, so a bound cut to 16 bits on its way would show here.
  wide.SetRange(0, 100000);
  FakeDialog other;
  wide.Open(&other);
  EXPECT_EQ(other.upper, 100000);
}

TEST_F(ProgressTest, DialogMovesItsBarAfterPumping) {
  FakeDialog view;
  ProgressDialogLogic dialog;
  dialog.Open(&view);
  dialog.SetRange(10, 500);
  EXPECT_EQ(view.lower, 10);
  EXPECT_EQ(view.upper, 500);
  dialog.SetPos(250);
  EXPECT_EQ(view.pos, 250);
  // One pump in total: neither Open nor SetRange pumped before this SetPos.
  EXPECT_EQ(g_pumps, 1);
  dialog.SetPos(900);  // a bar stops at its ends
  EXPECT_EQ(view.pos, 500);
  dialog.SetStatus("\xA1\xD2\xC3");  // code page 874 passes through
  EXPECT_EQ(view.status, "\xA1\xD2\xC3");
}

TEST_F(ProgressTest, CancelAnsweredNoGoesOn) {
  FakeDialog view;
  ProgressDialogLogic dialog;
  dialog.Open(&view);
  view.answerYes = false;
  dialog.OnCancel();
  EXPECT_EQ(view.questions, 1);
  EXPECT_EQ(view.cancelText, "Cancel");
  EXPECT_EQ(dialog.CheckCancelButton(), 0);
  EXPECT_EQ(ProgressCancelFlag(), 0);
  EXPECT_GE(g_pumps, 1);
}

TEST_F(ProgressTest, ConfirmedCancelHoldsUntilTheFlagIsReset) {
  FakeDialog view;
  ProgressDialogLogic dialog;
  dialog.Open(&view);
  view.answerYes = true;
  dialog.OnCancel();
  EXPECT_EQ(view.cancelText, "Wait");
  EXPECT_EQ(ProgressCancelFlag(), 1);
  dialog.OnCancel();  // "Wait" asks nothing more
  EXPECT_EQ(view.questions, 1);
  // Asking does not use up the answer: the check gives 1 until the flag itself is set to 0, while
  // cancelled() stays false throughout.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(dialog.CheckCancelButton(), 1);
  EXPECT_FALSE(dialog.cancelled());
  SetProgressCancelFlag(0);
  EXPECT_EQ(dialog.CheckCancelButton(), 0);

  // Another dialog sees the process-wide flag.
  SetProgressCancelFlag(1);
  // This dialog is never opened, so the check must work without a view.
  ProgressDialogLogic second;
  EXPECT_EQ(second.CheckCancelButton(), 1);
}

// The lines start as "old", so a line that was cleared differs from one that was never touched.
struct FakePanel : ProgressPanelView {
  bool hasBar() const override { return bar; }
  void setBarRange(long l, long u) override {
    lower = l;
    upper = u;
  }
  void setBarPos(long p) override { pos = p; }
  void setLineText(int line, const std::string& text) override { lines.at(line) = text; }
  bool bar = true;
  long lower = -1, upper = -1, pos = -1;
  std::vector<std::string> lines{"old", "old"};
};

TEST_F(ProgressTest, PanelRunsFromStartToFinish) {
  FakePanel view;
  ProgressPanelLogic panel(&view);
  panel.Start(0, 0);  // the upper bound is at least 1
  EXPECT_EQ(view.lower, 0);
  EXPECT_EQ(view.upper, 1);
  EXPECT_EQ(view.pos, 0);
  EXPECT_EQ(view.lines, (std::vector<std::string>{"", ""}));

  panel.Start(0, 3);
  panel.SetText("Item");
  panel.SetDetail("K1");
  EXPECT_EQ(view.lines, (std::vector<std::string>{"Item", "K1"}));
  panel.StepIt();
  panel.StepIt();
  EXPECT_EQ(view.pos, 2);
  panel.SetPos(3);
  EXPECT_EQ(view.pos, 3);
  // The position is 3 and the upper bound 3, so a further step goes to 0 rather than staying at
  // the end.
  panel.StepIt();  // past the end the bar starts over
  EXPECT_EQ(view.pos, 0);
  panel.Finish();
  EXPECT_EQ(view.pos, 3);
  EXPECT_EQ(view.lines, (std::vector<std::string>{"Item", ""}));
  EXPECT_EQ(panel.Pump(), 1);
  // SetText, SetDetail, three StepIt, SetPos, Finish and Pump make eight; the two Start calls add
  // nothing.
  EXPECT_EQ(g_pumps, 8);  // every call but Start pumps
}

TEST_F(ProgressTest, PanelWithoutABarDoesNothing) {
  FakePanel view;
  view.bar = false;
  ProgressPanelLogic panel(&view);
  panel.Start(0, 10);
  panel.SetText("x");
  panel.SetPos(5);
  panel.StepIt();
  panel.Finish();
  EXPECT_EQ(panel.Pump(), 1);
  EXPECT_EQ(view.pos, -1);
  EXPECT_EQ(view.lines, (std::vector<std::string>{"old", "old"}));
  EXPECT_EQ(g_pumps, 0);
  // A null view is treated like a view without a bar, so the calls do nothing and Pump still
  // returns 1.
  ProgressPanelLogic none(nullptr);
  none.Start(0, 1);
  EXPECT_EQ(none.Pump(), 1);
}

}  // namespace
