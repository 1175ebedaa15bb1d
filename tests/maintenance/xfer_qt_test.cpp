// The branch-transfer modules opened from the main window's menu: a
// configuration added, saved and deleted through the toolbar; the
// recalculation declined at its question or never reached without the
// module's right; the merge confirmed with YES and its description chosen;
// an export stopped.
#include "maintenance/xfer_qt.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include "forms/dataform_qt.h"
#include "forms/fieldedit_qt.h"
#include "forms/globaltables.h"
#include "forms/sharedcallbacks.h"
#include "forms/subscreen_qt.h"
#include "maintenance/xfer.h"
#include "payables/ap_fixture.h"
#include "shell/mainframe_qt.h"
#include "shell/resources_qt.h"
#include "shell/modules.h"
#include "shell/rights.h"
#include "support/mainwindow_qt.h"
#include "support/qt_app.h"

namespace qvtest {
namespace {

namespace fs = std::filesystem;

bool WaitFor(const std::function<bool()>& condition, int seconds = 20) {
  for (int waited = 0; waited < seconds * 1000; waited += 20) {
    if (condition()) return true;
    QTest::qWait(20);
  }
  return condition();
}

class TransferWindowTest : public ApFixture {
 public:
  void SetUp() override {
    app();
    ApFixture::SetUp();
    setUpLedgerCompany(false, false);
    for (const char* name : {"XCFG.SCN", "XBR2D.SCN", "XD2B.SCN", "XFERRECL.SCN", "XFERCMD.G", "ISYES.G"})
      fs::copy_file(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG/" + name, program + "/THAI/" + name,
                    fs::copy_options::overwrite_existing);
    ASSERT_NE(UseISFLD(db), nullptr);
    if (d4recCount(db.ISFLD_data) == 0) append(db.ISFLD_data, {{"METHOD", "N"}});
    appendRecord(program + "/SECURE/SCUSER.DBF",
                 {{"RECTYP", "U"}, {"RECCOD", "ADMIN"}, {"AUTHLEV", "9"}, {"LANGUAGE", "T"}, {"SECURE", "0"}});
    DATA4* users = UseSCUSER(qv);
    ASSERT_NE(users, nullptr);
    d4top(users);
    ASSERT_EQ(LoadUserProfile(nullptr), 1);
    previous_ = GetScreenCallbackTable();
    InstallScreenCallbackFamilies({kSharedValidatorCallbacks, kSharedEntryCallbacks});
    RegisterTransferFrames();
    CloseAllTables(&db);
  }
  void TearDown() override {
    main.reset();
    ResetUserProfile();
    SetScreenCallbackTable(previous_);
    SetTransferFileChooser(nullptr);
    ApFixture::TearDown();
  }
  template <class Form>
  CTransferFrame<Form>* open(int command) {
    if (!main) main = ShowMainWindow();
    QAction* action = FindMenuCommand(main->menuBar(), static_cast<unsigned>(command));
    EXPECT_NE(action, nullptr);
    if (action == nullptr) return nullptr;
    action->trigger();
    CTransferFrame<Form>* frame = nullptr;
    WaitFor([&] {
      for (QMdiSubWindow* w : main->mdiClient()->subWindowList())
        if (auto* f = dynamic_cast<CTransferFrame<Form>*>(w)) frame = f;
      return frame != nullptr;
    }, 5);
    return frame;
  }
  void click(CModuleFrame* frame, int command) {
    QToolButton* button = frame->ToolBar()->Button(command);
    ASSERT_NE(button, nullptr) << command;
    ASSERT_TRUE(button->isEnabled()) << command;
    QTest::mouseClick(button, Qt::LeftButton);
  }

  std::unique_ptr<CMainFrame> main;

 private:
  const CallbackEntry* previous_ = nullptr;
};

TEST_F(TransferWindowTest, AConfigurationIsAddedUnderTheProposedNameSavedAndDeleted) {
  std::ofstream(data() + "/BRANCH1.cfg") << "[DESCRIPTN]\nDesc=first\nDate=01/03/2026-31/03/2026\n";
  auto* frame = open<CXCfgForm>(kCmdTransferConfig);
  ASSERT_NE(frame, nullptr);
  CXCfgForm* form = frame->TransferForm();
  QComboBox* names = form->NameBox();
  ASSERT_NE(names, nullptr);
  EXPECT_EQ(names->count(), 1);
  // The window fits its screen and says what it is.
  EXPECT_FALSE(frame->windowTitle().isEmpty());
  EXPECT_GE(form->width(), form->ScreenSize().width() - 2);

  click(frame, 53504);  // Add
  ASSERT_TRUE(WaitFor([&] { return form->GetMode() == 1; }, 5)) << ::testing::PrintToString(messages.numbers());
  EXPECT_EQ(names->currentText(), QString("BRANCH2"));
  click(frame, 53507);  // Save
  EXPECT_TRUE(WaitFor([&] { return fs::exists(data() + "/BRANCH2.cfg"); }, 5));
  EXPECT_EQ(names->count(), 2);
  EXPECT_EQ(names->currentText(), QString("BRANCH2"));
  ASSERT_TRUE(WaitFor([&] { return form->GetMode() == 0; }, 5));

  messages.answers = {kButtonOk, kButtonOk, kButtonOk};
  click(frame, 53506);  // Delete
  EXPECT_TRUE(WaitFor([&] { return !fs::exists(data() + "/BRANCH2.cfg"); }, 5));
  EXPECT_EQ(names->count(), 1);
  EXPECT_TRUE(fs::exists(data() + "/BRANCH1.cfg"));
}

TEST_F(TransferWindowTest, NoToTheRecalculationQuestionClosesTheWindowWithNothingChanged) {
  const auto before = snapshot(data());
  messages.answers = {kButtonCancel};  // question 2856
  main = ShowMainWindow();
  QAction* action = FindMenuCommand(main->menuBar(), kCmdTransferRecalc);
  ASSERT_NE(action, nullptr);
  action->trigger();
  EXPECT_TRUE(WaitFor([&] { return main->mdiClient()->subWindowList().isEmpty() && !messages.numbers().empty(); }));
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgTransferRecalcAsk});
  EXPECT_EQ(snapshot(data()), before);
}

TEST_F(TransferWindowTest, WithoutTheModulesRightTheRecalculationNeverAsks) {
  main = ShowMainWindow();
  QAction* action = FindMenuCommand(main->menuBar(), kCmdTransferRecalc);
  ASSERT_NE(action, nullptr);
  {
    Writer w;
    DATA4* users = w.open(program + "/SECURE/SCUSER.DBF");
    ASSERT_EQ(d4top(users), 0);
    f4assign(d4field(users, "SECURE"), "1");
    ASSERT_EQ(d4write(users, 1, 0), 0);
  }
  ResetUserProfile();
  DATA4* users = UseSCUSER(qv);
  ASSERT_NE(users, nullptr);
  d4top(users);
  ASSERT_EQ(LoadUserProfile(nullptr), 1);
  ModuleRecord* module = FindModuleByCommand(kCmdTransferRecalc);
  ASSERT_NE(module, nullptr);
  const char access = module->rights[1];
  module->rights[1] = 0;
  action->trigger();
  EXPECT_TRUE(WaitFor([&] { return main->mdiClient()->subWindowList().isEmpty(); }));
  QTest::qWait(200);
  module->rights[1] = access;
  EXPECT_TRUE(messages.numbers().empty()) << ::testing::PrintToString(messages.numbers());
}

// 45441: Start, then Stop answered Yes: the export ends with no archive
// and leaves no work folder in the data folder.
TEST_F(TransferWindowTest, AnExportStoppedWithYesLeavesNoArchiveAndNoWorkFolder) {
  std::ofstream(data() + "/BRANCH1.cfg")
      << "[DESCRIPTN]\nDesc=north\nDate=01/03/2026-31/03/2026\n\n[DOC_SELECT]\nARIV Credit sales   0 items\n";
  {
    Writer w;  // a month long enough to be stopped in
    DATA4* d = w.open(data() + "/ARTRN.DBF");
    ASSERT_NE(d, nullptr);
    char number[16], date[16];
    for (int i = 0; i < 3000; ++i) {
      std::snprintf(number, sizeof number, "IV%07d", i);
      std::snprintf(date, sizeof date, "202603%02d", 1 + i % 28);
      d4blank(d);
      f4assign(d4field(d, "RECTYP"), "3");
      f4assign(d4field(d, "DOCNUM"), number);
      f4assign(d4field(d, "DOCDAT"), date);
      f4assign(d4field(d, "CUSCOD"), "C1");
      ASSERT_EQ(d4append(d), 0);
    }
  }
  auto* frame = open<CXBR2DForm>(kCmdTransferExport);
  ASSERT_NE(frame, nullptr);
  CXBR2DForm* form = frame->TransferForm();
  auto* start = qobject_cast<QPushButton*>(FindTemplateControl(form, 1003));
  auto* stop = qobject_cast<QPushButton*>(FindTemplateControl(form, 1009));
  ASSERT_NE(start, nullptr);
  ASSERT_NE(stop, nullptr);
  messages.answers = {kButtonOk};  // 28000: yes, stop
  QTest::mouseClick(start, Qt::LeftButton);
  ASSERT_TRUE(stop->isVisible());
  QTest::mouseClick(stop, Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return start->isVisible(); })) << ::testing::PrintToString(messages.numbers());
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgTransferStop});
  EXPECT_TRUE(form->LastArchive().empty());
  for (const auto& e : fs::directory_iterator(data())) EXPECT_FALSE(e.is_directory()) << e.path();
  EXPECT_FALSE(fs::exists(fs::current_path() / "BRANCH1.5"));
}

TEST_F(TransferWindowTest, TheMergeAsksForYesAndThenShowsTheChosenDescription) {
  const std::string description = dir.path() + "/NORTH.5BR";
  std::ofstream(description) << "[DESCRIPTN]\nDesc=North branch\nFrom=North Co\nDataDir=/n\n"
                                "Date=01/03/2026-31/03/2026\n\n[DOC_SELECT]\nAPHP Cash purchase      1 items\n";
  SetTransferFileChooser([&](QWidget*) { return description; });
  bool typed = false;
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    auto* dlg = qobject_cast<CDataDlg*>(QApplication::activeModalWidget());
    if (dlg == nullptr || typed) return;
    if (auto* edit = dlg->findChild<CFieldEdit*>()) {
      edit->setFocus();
      QTest::keyClicks(edit, "YES");
      typed = true;
      if (auto* ok = dlg->ControlAs<QPushButton>(1)) QTest::mouseClick(ok, Qt::LeftButton);
    }
  });
  answer.start(50);
  auto* frame = open<CXD2BForm>(kCmdTransferMerge);
  answer.stop();
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(typed);
  DATA4* isfld = frame->TransferForm()->formDb.ISFLD_data;
  ASSERT_NE(isfld, nullptr);
  EXPECT_EQ(TrimmedRight(f4str(d4field(isfld, "FROM"))), "North Co");
  EXPECT_EQ(TrimmedRight(f4str(d4field(isfld, "DATE2"))), "20260331");
  EXPECT_EQ(f4str(d4field(isfld, "APHP"))[0], 'Y');
  EXPECT_EQ(f4str(d4field(isfld, "ARIV"))[0], 'N');
  EXPECT_NE(std::string(f4str(d4field(isfld, "TXT2"))).find("( North branch )"), std::string::npos);
}

}  // namespace
}  // namespace qvtest
