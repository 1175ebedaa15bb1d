// The stock document windows opened from the main window's menu: F9 numbers
// a new document (a number on file takes the next) and goes straight into
// its lines; the count documents' window shows only "TK" documents; a
// transfer received in a second step cannot be added; every name of the
// screens resolves.
#include "stock/sttrn_qt.h"

#include <QMenuBar>
#include <QPointer>
#include <QTest>

#include <filesystem>
#include <functional>

#include "forms/globaltables.h"
#include "forms/questions_qt.h"
#include "forms/sharedcallbacks.h"
#include "grid/tablegrid_qt.h"
#include "shell/mainframe_qt.h"
#include "shell/resources_qt.h"
#include "shell/rights.h"
#include "stock/strecalc_qt.h"
#include "stock/sttak_qt.h"
#include "stock_fixture.h"
#include "support/callback_names.h"
#include "support/mainwindow_qt.h"
#include "support/qt_app.h"

namespace qvtest {
namespace {

bool WaitFor(const std::function<bool()>& condition, int seconds = 5) {
  for (int waited = 0; waited < seconds * 1000; waited += 20) {
    if (condition()) return true;
    QTest::qWait(20);
  }
  return condition();
}

class StockDocumentWindowTest : public StockFixture {
 public:
  void SetUp() override {
    app();
    StockFixture::SetUp();
    appendRecord(data() + "/ISRUN.DBF", {{"PREFIX", "OU"}, {"DOCNUM", "0000001"}, {"JNLTYP", "04"}});
    appendRecord(data() + "/ISRUN.DBF", {{"PREFIX", "RL"}, {"DOCNUM", "0000001"}, {"RESERVE1", "Y"}});
    appendRecord(data() + "/ISRUN.DBF", {{"PREFIX", "TK"}, {"DOCNUM", "0000001"}});
    setUpCompany();
    for (const char* screen : {"STTRN6.SCN", "STTRN4XF.SCN", "STTRN8.SCN", "STTAKC_1.SCN", "STTAKC_6.SCN",
                               "STTAKC.SCN"})
      std::filesystem::copy_file(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG/" + screen,
                                 program + "/THAI/" + screen, std::filesystem::copy_options::overwrite_existing);
    appendRecord(program + "/SECURE/SCUSER.DBF", {{"RECCOD", "ADMIN"}, {"AUTHLEV", "9"}, {"LANGUAGE", "T"}});
    DATA4* users = UseSCUSER(qv);
    ASSERT_NE(users, nullptr);
    d4top(users);
    ASSERT_EQ(LoadUserProfile(nullptr), 1);
    previous_ = GetScreenCallbackTable();
    InstallScreenCallbackFamilies({kSharedValidatorCallbacks, kSharedEntryCallbacks});
    RegisterStockDocumentFrames();
    RegisterTableGrid();
  }
  void TearDown() override {
    main.reset();
    ResetUserProfile();
    SetScreenCallbackTable(previous_);
    StockFixture::TearDown();
  }

  CSttrnForm* open(int command) {
    CloseAllTables(&db);
    if (!main) main = ShowMainWindow();
    QAction* action = FindMenuCommand(main->menuBar(), command);
    EXPECT_NE(action, nullptr);
    if (action == nullptr) return nullptr;
    action->trigger();
    QCoreApplication::processEvents();
    auto* frame = qobject_cast<CSttrnFrame*>(main->mdiClient()->activeSubWindow());
    EXPECT_NE(frame, nullptr) << ::testing::PrintToString(messages.numbers());
    return frame != nullptr ? frame->DocumentForm() : nullptr;
  }
  std::vector<std::string> documents() {
    std::vector<std::string> out;
    Writer w;
    DATA4* d = w.open(data() + "/STTRN.DBF");
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
      if (!d4deleted(d)) out.push_back(f4str(d4field(d, "DOCNUM")));
    return out;
  }

  std::unique_ptr<CMainFrame> main;

 private:
  const CallbackEntry* previous_ = nullptr;
};

TEST_F(StockDocumentWindowTest, F9NumbersTheDocumentAndEntersItsLines) {
  appendRecord(data() + "/STTRN.DBF", {{"DOCNUM", "OU0000001"}, {"DOCDAT", "20260105"}, {"POSOPR", "6"}});
  CSttrnForm* form = open(kCmdStockIssue);
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->Kind(), '6');
  EXPECT_EQ(form->ScreenName(), "STTRN6");
  form->RecordAdd();
  ASSERT_EQ(form->GetMode(), 1) << ::testing::PrintToString(messages.numbers());
  EXPECT_EQ(std::string(f4str(GetFldSTTRN(form->formDb)->docnum)), Pad("OU**NEW** ", 12));
  form->RecordSave();
  EXPECT_EQ(documents(), (std::vector<std::string>{Pad("OU0000001", 12), Pad("OU0000002", 12)}))
      << ::testing::PrintToString(messages.numbers());
  ASSERT_TRUE(WaitFor([&] { return form->activeGrid == 0; })) << form->GetMode() << " " << ::testing::PrintToString(messages.numbers()) << " " << form->gridCount;
  EXPECT_EQ(std::string(f4str(GetFldSTTRN(form->formDb)->posopr)), "6");
}

TEST_F(StockDocumentWindowTest, CountDocumentsAndTheTwoStepTransfer) {
  appendRecord(data() + "/STTRN.DBF", {{"DOCNUM", "JU0000001"}, {"DOCDAT", "20260105"}, {"POSOPR", "8"}});
  appendRecord(data() + "/STTRN.DBF", {{"DOCNUM", "TK0000001"}, {"DOCDAT", "20260105"}, {"POSOPR", ":"}});
  CSttrnForm* form = open(kCmdStockCountAdjust);
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->Kind(), '8');
  EXPECT_EQ(form->DocType(), "TK");
  EXPECT_EQ(std::string(f4str(GetFldSTTRN(form->formDb)->docnum)), Pad("TK0000001", 12));
  form->GoNext();
  EXPECT_EQ(std::string(f4str(GetFldSTTRN(form->formDb)->docnum)), Pad("TK0000001", 12));

  CSttrnForm* transfer = open(kCmdStockTransfer);
  ASSERT_NE(transfer, nullptr);
  EXPECT_TRUE(transfer->TwoStep());
  EXPECT_EQ(transfer->ScreenName(), "STTRN4XF");
  messages.boxes.clear();
  transfer->RecordAdd();
  EXPECT_EQ(transfer->GetMode(), 0);
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgTwoStepNoAdd});
}

// Approve from the toolbar: the document is protected against editing
// (88) until the approval is taken back.
TEST_F(StockDocumentWindowTest, AnApprovedDocumentCannotBeEdited) {
  appendRecord(data() + "/STTRN.DBF",
               {{"DOCNUM", "OU0000001"}, {"DOCDAT", "20260105"}, {"POSOPR", "6"}, {"DOCSTAT", "N"}});
  CSttrnForm* form = open(kCmdStockIssue);
  ASSERT_NE(form, nullptr);
  // A supervisor grants what the user's own right does not.
  AuthorityHooks authority;
  authority.approve = [](CQVData*, int, int) { return 1; };
  SetAuthorityHooks(authority);
  messages.boxes.clear();
  messages.answers = {kButtonOk};
  form->Approve(true);
  EXPECT_NE(std::string(f4str(GetFldSTTRN(form->formDb)->approve)), std::string(8, ' '))
      << ::testing::PrintToString(messages.numbers()) << (messages.boxes.empty() ? "" : messages.boxes[0].text);
  messages.boxes.clear();
  EXPECT_EQ(form->BeforeEdit(), 0);
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgStockDocumentApproved});
  messages.answers = {kButtonOk};
  form->Approve(false);
  EXPECT_EQ(std::string(f4str(GetFldSTTRN(form->formDb)->approve)), std::string(8, ' '));
  EXPECT_EQ(form->BeforeEdit(), 1);
  SetAuthorityHooks({});
}

// The count from the menu: the worksheet made on Proceed for the ranges on
// screen, its lines counted in the entry window, and the posting into a
// count document "TK"; each window closes after its run.
TEST_F(StockDocumentWindowTest, PhysicalCountThroughItsWindows) {
  appendRecord(data() + "/ISTAB.DBF", {{"TABTYP", "21"}, {"TYPCOD", "01"}, {"TYPDES", "Main"}});
  addItem("C1", "AVG", {{"STNPR", "2"}});
  addItem("C2", "AVG", {{"STNPR", "3"}});
  auto openCount = [&](int command) -> CSttakForm* {
    CloseAllTables(&db);
    if (!main) main = ShowMainWindow();
    QAction* action = FindMenuCommand(main->menuBar(), command);
    EXPECT_NE(action, nullptr) << command;
    if (action == nullptr) return nullptr;
    action->trigger();
    QCoreApplication::processEvents();
    auto* frame = qobject_cast<CSttakFrame*>(main->mdiClient()->activeSubWindow());
    EXPECT_NE(frame, nullptr) << command << " " << ::testing::PrintToString(messages.numbers());
    return frame != nullptr ? frame->CountForm() : nullptr;
  };
  auto countLines = [&] {
    std::vector<std::string> out;
    Writer w;
    DATA4* d = w.open(data() + "/STTAK.DBF");
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
      if (!d4deleted(d))
        out.push_back(std::string(f4str(d4field(d, "STKCOD"))).substr(0, 2) + f4str(d4field(d, "TAKFLG")));
    return out;
  };
  CSttakForm* generate = openCount(kCmdCountGenerate);
  ASSERT_NE(generate, nullptr);
  ASSERT_TRUE(WaitFor([&] { return generate->GetMode() == 4; })) << generate->GetMode();
  f4assign(d4field(generate->formDb.ISFLD_data, "TK_DATE"), "20260310");
  QPointer<CSttakForm> watched = generate;
  generate->Generate();
  EXPECT_TRUE(WaitFor([&] { return watched.isNull(); }));
  EXPECT_EQ(countLines(), (std::vector<std::string>{"C11", "C21"})) << ::testing::PrintToString(messages.numbers());

  CSttakForm* entry = openCount(kCmdCountByCode);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(std::string(f4str(d4field(entry->formDb.ISTAB_data, "TYPCOD"))).substr(0, 2), "01");
  entry->StartLineEntry();
  EXPECT_EQ(entry->activeGrid, 0);
  {
    Writer w;
    DATA4* d = w.open(data() + "/STTAK.DBF");
    d4top(d);
    f4assignDouble(d4field(d, "TAKQTY"), 4);
    f4assignDouble(d4field(d, "TOTQTY"), 4);
    f4assign(d4field(d, "TAKFLG"), "3");
    ASSERT_EQ(d4write(d, 1, 0), 0);
  }
  main->mdiClient()->activeSubWindow()->close();
  QCoreApplication::processEvents();

  CSttakForm* post = openCount(kCmdCountPost);
  ASSERT_NE(post, nullptr);
  watched = post;
  post->Proceed();
  EXPECT_TRUE(WaitFor([&] { return watched.isNull(); }));
  EXPECT_EQ(countLines(), (std::vector<std::string>{"C16", "C21"}));
  EXPECT_EQ(documents(), (std::vector<std::string>{Pad("TK0000001", 12)}));
}

TEST(StockDocumentContent, EveryNameOfItsScreensResolves) {
  int files = 0;
  for (const char* language : {"THAI", "ENG"}) {
    for (const char* screen : {"STTRN4.SCN", "STTRN4XF.SCN", "STTRN5.SCN", "STTRN5L.SCN", "STTRN6.SCN", "STTRN8.SCN",
                               "GTQU.G", "STTAKC.SCN", "STTAKA.SCN", "STTAKC_1.SCN", "STTAKC_6.SCN",
                               "STTAKC_F.SCN", "STTAKC_R.SCN", "STTAKC_D.SCN"}) {
      const auto path = std::filesystem::path(QV_SOURCE_DIR) / "resources" / "lang" / language / screen;
      ASSERT_TRUE(std::filesystem::exists(path)) << path;
      ++files;
      const CallbackEntry* own =
          std::string(screen).rfind("STTAK", 0) == 0 ? CSttakForm::kCallbacks : CSttrnForm::FormCallbacks();
      for (const NameUse& use : CallbackNames(path)) {
        if (FindCallback(own, use.name) != nullptr) continue;
        bool global = false;
        for (const char* name : kGlobalScreenNames) global = global || use.name == name;
        EXPECT_TRUE(global) << use.where << " " << use.name;
      }
    }
  }
  EXPECT_EQ(files, 28);
}

}  // namespace
}  // namespace qvtest
