// The print-time dialogs on the offscreen platform, driven with keys and
// clicks as a user would.
#include "report/rwtdialogs_qt.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include "shell/messages.h"
#include "support/qt_app.h"

namespace {

class Answers : public MessagePresenter {
 public:
  std::vector<int> asked;
  std::vector<int> replies;
  int showBox(const MessageBoxRequest& r) override {
    if (r.number == 0) return kButtonOk;  // the message file's own box in tests
    asked.push_back(r.number);
    if (replies.empty()) return kButtonOk;
    int a = replies.front();
    replies.erase(replies.begin());
    return a;
  }
  void setStatusText(const std::string&) override {}
  void beep() override {}
};

class RwtDialogsQt : public ::testing::Test {
 protected:
  void SetUp() override {
    qvtest::app();
    SetMessagePresenter(&answers);
  }
  void TearDown() override { SetMessagePresenter(nullptr); }
  Answers answers;
};

void clickOk(QDialog* d) {
  auto* box = d->findChild<QDialogButtonBox*>();
  QTest::mouseClick(box->button(QDialogButtonBox::Ok), Qt::LeftButton);
}

TEST_F(RwtDialogsQt, OutputDialogAloneGivesTheChoice) {
  QtReportDialogs dialogs;
  QString shown;
  QTimer::singleShot(0, [&] {
    auto* d = qobject_cast<COutputDlg*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    shown = d->metaObject()->className();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(d));
    QTest::mouseClick(d->buttons()->button(3), Qt::LeftButton, {}, QPoint(4, 4));
    clickOk(d);
  });
  int choice = 1;
  EXPECT_TRUE(dialogs.AskOutput(&choice));
  EXPECT_EQ(shown, "COutputDlg");
  EXPECT_EQ(choice, 3);
}

TEST_F(RwtDialogsQt, ConditionThatDoesNotParseKeepsTheScopeDialogOpen) {
  RwtScopeRequest r;
  r.enableMask = 2 | 16;
  int checks = 0;
  r.conditionParses = [&](const std::string& c) {
    ++checks;
    if (c == "BAD(") {
      ShowLibMessage(kMsgError, 4002, c.c_str());
      return false;
    }
    return true;
  };
  CPrintScopeDlg d(r);
  d.show();
  d.conditionEdit()->setFocus();
  QTest::keyClicks(d.conditionEdit(), "BAD(");
  clickOk(&d);
  EXPECT_TRUE(d.isVisible());
  EXPECT_EQ(answers.asked, std::vector<int>{4002});
  d.conditionEdit()->clear();
  QTest::keyClicks(d.conditionEdit(), "AMT>5");
  clickOk(&d);
  EXPECT_FALSE(d.isVisible());
  EXPECT_EQ(d.result(), 0);
  EXPECT_EQ(r.condition, "AMT>5");
  EXPECT_EQ(checks, 2);
}

TEST_F(RwtDialogsQt, PagesFiveToTwoGive9111) {
  RwtScopeRequest r;
  r.enableMask = 16;
  CPrintScopeDlg d(r);
  d.show();
  d.firstPageEdit()->setValue(5);
  d.lastPageEdit()->setValue(2);
  clickOk(&d);
  EXPECT_EQ(d.result(), kRwtBadPages);
}

TEST_F(RwtDialogsQt, EscWhilePrintingAsksAndOnlyOkCancels) {
  CPrintWaitDlg w;
  w.show();
  answers.replies = {kButtonCancel};
  QTest::keyClick(&w, Qt::Key_Escape);
  EXPECT_EQ(answers.asked, std::vector<int>{302});
  EXPECT_FALSE(w.IsCancelled());
  answers.replies = {kButtonOk};
  QTest::keyClick(&w, Qt::Key_Escape);
  EXPECT_TRUE(w.IsCancelled());
  EXPECT_FALSE(w.cancelButton()->isEnabled());
  QTest::keyClick(&w, Qt::Key_Escape);  // asks nothing more
  EXPECT_EQ(answers.asked.size(), 2u);
  w.ResetCancel();
  EXPECT_FALSE(w.IsCancelled());
}

TEST_F(RwtDialogsQt, MoreShowsTheLastPieces) {
  CPrintWaitDlg w;
  w.show();
  EXPECT_EQ(w.moreButton()->text(), "More >>");
  w.SetLines("a");
  w.SetLines("b");
  QTest::mouseClick(w.moreButton(), Qt::LeftButton);
  EXPECT_EQ(w.moreButton()->text(), "More <<");
  EXPECT_EQ(w.findChild<QLineEdit*>("28566")->text(), "b");
  EXPECT_EQ(w.findChild<QLineEdit*>("28565")->text(), "a");
}

}  // namespace
