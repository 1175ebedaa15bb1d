// The progress dialog and panel widgets on the offscreen platform.
#include "shell/progress_qt.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "base/resources.h"
#include "support/qt_app.h"

namespace {

// Answers the confirmation box that the next click opens.
void answerNextBox(QMessageBox::StandardButton answer, QString* text) {
  // The click on Cancel does not return until the box is closed, so the answer is queued
  // beforehand and runs inside the box's own event loop. The text pointer must stay valid until
  // then.
  QTimer::singleShot(0, [answer, text] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // A failed assertion here leaves only the lambda, not the calling test.
    ASSERT_NE(box, nullptr);
    *text = box->text();
    box->button(answer)->click();
  });
}

class ProgressDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qvtest::app();
    SetActiveResources(nullptr);  // no strings: the default caption
    // The flag is shared by the whole process; clearing it before and after keeps one test's
    // cancel out of the next.
    SetProgressCancelFlag(0);
    owner.setGeometry(40, 40, 500, 300);
    owner.show();
  }
  void TearDown() override { SetProgressCancelFlag(0); }
  QWidget owner;
};

TEST_F(ProgressDlgTest, TheOwnerTakesNoInputWhileTheDialogExists) {
  QWidget child(&owner);
  {
    // The block destroys the dialog at its end, which is what gives the owner its input back.
    CProgressDlg dlg;
    ASSERT_EQ(dlg.Create(&child), 1);  // the child's window is the owner
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_FALSE(owner.isEnabled());
    EXPECT_TRUE(dlg.cancelButton()->isEnabled());
    EXPECT_EQ(dlg.windowTitle(), "Reindex...");
    EXPECT_EQ(dlg.bar()->minimum(), 0);
    EXPECT_EQ(dlg.bar()->maximum(), 100);
  }
  EXPECT_TRUE(owner.isEnabled());

  // An owner disabled by someone else stays so.
  owner.setEnabled(false);
  {
    CProgressDlg dlg(1);
    ASSERT_EQ(dlg.Create(&owner), 1);
  }
  EXPECT_FALSE(owner.isEnabled());
  owner.setEnabled(true);
}

TEST_F(ProgressDlgTest, BarAndStatusLine) {
  CProgressDlg dlg;
  ASSERT_EQ(dlg.Create(&owner), 1);
  // Both values are above 65535, so a range or position cut to 16 bits would fail.
  dlg.SetRange(0, 200000);
  dlg.SetPos(150000);
  EXPECT_EQ(dlg.bar()->maximum(), 200000);
  EXPECT_EQ(dlg.bar()->value(), 150000);
  // The status arrives as single-byte Thai text: A1 D2 C3 are the three letters expected below.
  dlg.SetStatus("\xA1\xD2\xC3 ARMAS");
  EXPECT_EQ(dlg.statusLine()->text(), QString::fromUtf8("การ ARMAS"));
}

TEST_F(ProgressDlgTest, CancelAsksFirst) {
  CProgressDlg dlg;
  ASSERT_EQ(dlg.Create(&owner), 1);
  QString asked;
  // Answering No must leave the caption and the flag as they were.
  answerNextBox(QMessageBox::No, &asked);
  QTest::mouseClick(dlg.cancelButton(), Qt::LeftButton);
  EXPECT_EQ(asked, "Are you sure you want to Cancel?");
  EXPECT_EQ(dlg.cancelButton()->text(), "Cancel");
  EXPECT_EQ(dlg.CheckCancelButton(), 0);

  answerNextBox(QMessageBox::Yes, &asked);
  QTest::mouseClick(dlg.cancelButton(), Qt::LeftButton);
  EXPECT_EQ(dlg.cancelButton()->text(), "Wait");
  EXPECT_EQ(ProgressCancelFlag(), 1);
  EXPECT_EQ(dlg.CheckCancelButton(), 1);
  // Asking again gives the same answer: the check reads the flag without clearing it.
  EXPECT_EQ(dlg.CheckCancelButton(), 1);
  SetProgressCancelFlag(0);
  EXPECT_EQ(dlg.CheckCancelButton(), 0);
}

TEST_F(ProgressDlgTest, PanelDrivesTheFormsControls) {
  auto* bar = new QProgressBar(&owner);
  // The old texts make it visible that Start empties the label.
  auto* text = new QLabel(QStringLiteral("old"), &owner);
  auto* detail = new QLabel(QStringLiteral("old"), &owner);
  CProgressPanel panel;
  panel.Attach(bar, text, detail);
  // An empty range is widened to 0..1, since a QProgressBar with both ends at 0 shows a busy
  // indicator.
  panel.Start(0, 0);
  EXPECT_EQ(bar->minimum(), 0);
  EXPECT_EQ(bar->maximum(), 1);
  EXPECT_EQ(text->text(), "");
  panel.Start(0, 4);
  panel.SetText("\xCA\xB5\xE7\xCD\xA1");
  panel.SetDetail("K1");
  panel.StepIt();
  EXPECT_EQ(bar->value(), 1);
  EXPECT_EQ(text->text(), QString::fromUtf8("สต็อก"));
  EXPECT_EQ(detail->text(), "K1");
  panel.Finish();
  // Finish jumps from step 1 to the maximum, 4, without the steps between.
  EXPECT_EQ(bar->value(), 4);
  EXPECT_EQ(detail->text(), "");

  // Controls that went away, or a cleared panel, are left alone.
  delete detail;
  // The label is already deleted, so the panel must notice this rather than follow a stale
  // pointer.
  panel.SetDetail("x");
  panel.Clear();
  // This label still exists; its unchanged text shows that Clear detached it.
  panel.SetText("new");
  EXPECT_EQ(text->text(), QString::fromUtf8("สต็อก"));
  EXPECT_EQ(panel.Pump(), 1);
}

}  // namespace
