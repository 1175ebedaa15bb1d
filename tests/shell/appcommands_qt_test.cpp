// The application's own commands from the main window: the report or
// sample-form switch with its questions, the default printer's
// orientation, the window commands, and the company reload after a data
// conversion.
#include "shell/appcommands.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <gtest/gtest.h>

#include <cstring>

#include "base/messages.h"
#include "base/textutil.h"
#include "data/company.h"
#include "data/periods.h"
#include "data/qvdata.h"
#include "shell/mainframe_qt.h"
#include "shell/resources_qt.h"
#include "support/installation.h"
#include "support/qt_app.h"
#include "support/modalboxes_qt.h"

namespace {

// Stands in for the message boxes: each request is answered at once, and its number and default
// button are kept in the order asked, so a test can compare the whole sequence.
class ScriptedBoxes : public qvtest::ModalBoxes {
 public:
  int decide(const MessageBoxRequest& r) override {
    numbers.push_back(r.number);
    // A negative default index counts as the first button, and a request without buttons records
    // 0. It is recorded before the return below, which reads it back with defaults.back().
    defaults.push_back(r.buttons.empty() ? 0 : r.buttons[r.defaultButton < 0 ? 0 : r.defaultButton]);
    return answer != 0 ? answer : defaults.back();
  }
  void setStatusText(const std::string&) override {}
  void beep() override {}
  int answer = 0;  // 0: the default button
  std::vector<int> numbers;
  std::vector<int> defaults;
};

class AppCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qvtest::app();
    InstallBuiltInResources();
    // The presenter gets the address of a fixture member, so TearDown has to take it out again
    // before boxes is destroyed.
    SetMessagePresenter(&boxes);
    SetLanguageDir((std::string(QV_SOURCE_DIR) + "/resources/lang/THAI").c_str());
    frame = std::make_unique<CMainFrame>();
  }
  void TearDown() override {
    frame.reset();
    // The hook set in a test captures that test's local vector by reference; left in place, it
    // would refer to a vector that is gone.
    SetSampleFormHook(nullptr);
    SetMessagePresenter(nullptr);
    SetLanguageDir(nullptr);
  }
  ScriptedBoxes boxes;
  std::unique_ptr<CMainFrame> frame;
};

TEST_F(AppCommandsTest, ReportOrSampleFormAsksFirstAndCancelIsTheDefault) {
  std::vector<bool> told;
  SetSampleFormHook([&](bool sample) { told.push_back(sample); });
  ASSERT_FALSE(SampleFormMode());
  frame->OnCommand(kCommandSampleForm);  // the default answer: Cancel
  EXPECT_FALSE(SampleFormMode());
  boxes.answer = kButtonOk;
  frame->OnCommand(kCommandSampleForm);
  EXPECT_TRUE(SampleFormMode());
  frame->OnCommand(kCommandSampleForm);
  EXPECT_FALSE(SampleFormMode());
  // The cancelled switch and the accepted one both ask 41, and the way back asks 42. The hook is
  // told of the two accepted switches only, so told holds two entries against three questions.
  EXPECT_EQ(boxes.numbers, (std::vector<int>{41, 41, 42}));
  EXPECT_EQ(boxes.defaults[0], kButtonCancel);
  EXPECT_EQ(told, (std::vector<bool>{true, false}));
}

TEST_F(AppCommandsTest, PrinterOrientationCommandsSetTheDefaultPrinter) {
  frame->OnCommand(kCommandLandscape);
  EXPECT_EQ(DefaultPrinterOrientation(), PrinterOrientation::kLandscape);
  frame->OnCommand(kCommandPortrait);
  EXPECT_EQ(DefaultPrinterOrientation(), PrinterOrientation::kPortrait);
}

TEST_F(AppCommandsTest, WindowCommandsMinimiseRestoreAndMoveOn) {
  QMdiArea* area = frame->mdiClient();
  frame->resize(800, 600);
  frame->show();
  frame->OnCommand(7051);  // no window: nothing happens
  std::vector<QMdiSubWindow*> windows;
  for (int i = 0; i < 3; ++i) {
    windows.push_back(area->addSubWindow(new QWidget));
    windows.back()->show();
  }
  area->setActiveSubWindow(windows[0]);
  frame->OnCommand(7063);  // next window
  EXPECT_NE(area->activeSubWindow(), windows[0]);
  area->setActiveSubWindow(windows[1]);
  frame->OnCommand(7061);  // minimise and go on
  EXPECT_TRUE(windows[1]->isMinimized());
  EXPECT_NE(area->activeSubWindow(), windows[1]);
  // Command 7061 moved the activation on, so windows[1] is made active again before the restore.
  area->setActiveSubWindow(windows[1]);
  frame->OnCommand(7062);  // restore
  EXPECT_FALSE(windows[1]->isMinimized());
  frame->OnCommand(7059);  // side by side
  EXPECT_EQ(windows[0]->geometry().top(), windows[2]->geometry().top());
  // QRect's right() is the last column inside the window, so a strict less-than means that the two
  // share no column; bottom() works the same way for the rows below.
  EXPECT_LT(windows[0]->geometry().right(), windows[2]->geometry().left());
  frame->OnCommand(7060);  // stacked
  EXPECT_EQ(windows[0]->geometry().left(), windows[2]->geometry().left());
  EXPECT_LT(windows[0]->geometry().bottom(), windows[2]->geometry().top());
}

TEST_F(AppCommandsTest, ReloadingTheCompanyKeepsThePeriodAndOpensTheWorkingDateOutsideThePeriods) {
  qvtest::Installation install;
  ASSERT_TRUE(install.ok());
  // Zeroed before InitDatabase, since clearing qv afterwards would wipe the cb4 just set up.
  std::memset(static_cast<void*>(&qv), 0, sizeof qv);
  ASSERT_EQ(InitDatabase(&qv.cb4), 0);
  // Copied into a string, so the date can be put back after the test has set others.
  const std::string saved = WorkingDate();

  // A working date inside the periods: no window.
  ASSERT_EQ(OpenCompanyData(&qv), 0);
  ReloadPeriodTable(&qv);
  char start[9] = {}, end[9] = {};
  ASSERT_EQ(GetPeriodDates(3, start, end), 0);
  // The first day of period 3 is the edge of its range, so the reload must count the start date as
  // inside to arrive at period 3.
  SetWorkingDate(start);
  ReloadCompany();
  EXPECT_EQ(WorkingPeriod(), 3);
  EXPECT_EQ(std::string(WorkingYear()), std::string(start, 4));
  EXPECT_TRUE(frame->mdiClient()->subWindowList().isEmpty());

  // Outside them: the working-date window opens.
  SetWorkingDate("19000101");
  ReloadCompany();
  // Any value of zero or below passes as no period, while the year still follows the date:
  // 19000101 gives 1900.
  EXPECT_LE(WorkingPeriod(), 0);
  EXPECT_EQ(std::string(WorkingYear()), "1900");
  // Asserted, not just expected, because the next line takes element 0 of the list.
  ASSERT_EQ(frame->mdiClient()->subWindowList().size(), 1);
  EXPECT_NE(qobject_cast<CWorkDateWindow*>(frame->mdiClient()->subWindowList()[0]->widget()), nullptr);

  SetWorkingDate(saved.c_str());
  CloseAllTables(&qv);
  code4initUndo(&qv.cb4);
}

}  // namespace
