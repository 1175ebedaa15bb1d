// The conversions' progress window: Cancel asks first and, confirmed, marks
// the run cancelled with its button waiting; the close box is the same
// Cancel while the run goes on; once the run ends the button closes it.
#include "maintenance/convertdlg_qt.h"

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "base/progress.h"
#include "payables/ap_fixture.h"
#include "shell/msgbox_qt.h"
#include "support/qt_app.h"

namespace qvtest {
namespace {

// Plays the user against the conversions' progress window without running a conversion. Mouse
// clicks and close() go to the window, messages.answers supplies the reply to the confirmation,
// and CheckConvertCancel is read as a running conversion would read it. Finish() stands for the
// end of the run and changes what the same button and close box do. The cancel flag is shared
// outside the window, so SetUp and TearDown both put it to 0.
class ConvertWindowTest : public ApFixture {
 public:
  void SetUp() override {
    app();
    ApFixture::SetUp();
    SetProgressCancelFlag(0);
  }
  void TearDown() override {
    // Removes a window that a failed test left behind; when the window has already closed,
    // Instance() is null and the delete does nothing.
    delete CConvertDlg::Instance();
    SetProgressCancelFlag(0);
    ApFixture::TearDown();
  }
};

TEST_F(ConvertWindowTest, CancelAsksFirstAndTheEndedRunsButtonCloses) {
  auto* window = new CConvertDlg(914);
  window->show();
  // The QPointer turns null when the window is destroyed, which the raw pointer cannot show.
  QPointer<CConvertDlg> alive(window);
  EXPECT_EQ(CConvertDlg::Instance(), window);
  EXPECT_FALSE(window->windowTitle().isEmpty());
  QPushButton* button = window->ControlAs<QPushButton>(2);
  ASSERT_NE(button, nullptr);
  // geometry() is relative to the parent, so the comparison with the window's rectangle holds for
  // direct children and the others are passed over.
  for (QWidget* w : window->findChildren<QWidget*>())
    if (w->isVisible() && w->parentWidget() == window) EXPECT_TRUE(window->rect().contains(w->geometry()));
  window->AddProgressMessage(kMsgConfirmCancel);
  window->AddProgressLine("second line");
  ASSERT_EQ(window->progressList()->count(), 2);
  EXPECT_EQ(window->progressList()->item(1)->text(), "second line");

  const struct {
    const char* name;
    int answer;
    bool cancelled;
  } cases[] = {{"Cancel answered No", kButtonCancel, false}, {"Cancel confirmed", kButtonOk, true}};
  // The refused answer comes first because a confirmed one disables the button, and no further
  // question could then be raised.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    messages.boxes.clear();
    messages.answers = {c.answer};
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgConfirmCancel});
    EXPECT_EQ(CheckConvertCancel(window), c.cancelled ? 1 : 0);
    EXPECT_EQ(button->isEnabled(), !c.cancelled);
    EXPECT_TRUE(window->isVisible()) << "the run decides when to stop";
  }
  messages.boxes.clear();
  // Qt gives no click to a disabled button, so no second question may appear while the run is
  // winding down.
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_TRUE(messages.boxes.empty()) << "asked once";

  // Finish() enables the button again and changes its caption: false gives the Close text here,
  // true gives the Done text in the next test.
  window->Finish(false);
  EXPECT_EQ(button->text(), FromCp874(LoadResourceString(kStrConvertClose)));
  EXPECT_TRUE(button->isEnabled());
  QTest::mouseClick(button, Qt::LeftButton);
  // The window is deleted through a deferred event, and no event loop is running here to deliver
  // it. Without this call alive would still be set.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(alive.isNull());
  EXPECT_EQ(CConvertDlg::Instance(), nullptr);
  EXPECT_TRUE(messages.boxes.empty());
}

TEST_F(ConvertWindowTest, TheCloseBoxIsCancelUntilTheRunEnds) {
  auto* window = new CConvertDlg(911);
  window->show();
  QPointer<CConvertDlg> alive(window);
  messages.answers = {kButtonCancel};
  // The question is answered with Cancel, so the window must refuse to close.
  window->close();
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgConfirmCancel});
  EXPECT_TRUE(window->isVisible());
  window->Finish(true);
  EXPECT_EQ(window->ControlAs<QPushButton>(2)->text(), FromCp874(LoadResourceString(kStrConvertDone)));
  window->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(alive.isNull());
}

}  // namespace
}  // namespace qvtest
