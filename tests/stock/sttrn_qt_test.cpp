// The stock document windows opened from the main window's menu: F9 numbers
// a new document (a number on file takes the next) and goes straight into
// its lines; the count documents' window shows only "TK" documents; a
// transfer received in a second step cannot be added; every name of the
// screens resolves.
#include "stock/sttrn_qt.h"

#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QPointer>
#include <QToolButton>
#include <QTest>
#include <QTimer>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>

#include "data/writescope.h"
#include "forms/codetable.h"
#include "forms/fieldedit_qt.h"
#include "forms/globaltables.h"
#include "forms/questions_qt.h"
#include "forms/remarks_qt.h"
#include "forms/sharedcallbacks.h"
#include "forms/smalldlg_qt.h"
#include "forms/subscreen_qt.h"
#include "grid/gridctrl_qt.h"
#include "grid/masterlists_qt.h"
#include "grid/selectlist_qt.h"
#include "grid/tablegrid_qt.h"
#include "report/rwtreport.h"
#include "shell/mainframe_qt.h"
#include "shell/resources_qt.h"
#include "shell/rights.h"
#include "shell/textdlg_qt.h"
#include "stock/strecalc_qt.h"
#include "stock/sttak_qt.h"
#include "stock/sttakpost.h"
#include "stock_fixture.h"
#include "support/callback_names.h"
#include "support/mainwindow_qt.h"
#include "support/qt_app.h"
#include "qvtable_isfld.h"
#include "qvtable_isrun.h"
#include "qvtable_scuser.h"
#include "qvtable_stcrd.h"
#include "qvtable_sttak.h"
#include "qvtable_sttrn.h"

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
    appendRecord(data() + "/ISRUN.DBF", {{"PREFIX", "JU"}, {"DOCNUM", "0000001"}, {"JNLTYP", "04"}});
    appendRecord(data() + "/ISRUN.DBF", {{"PREFIX", "CA"}, {"DOCNUM", "0000001"}, {"JNLTYP", "04"}});
    setUpCompany();
    for (const char* screen : {"STTRN6.SCN", "STTRN4XF.SCN", "STTRN8.SCN", "STTRN5.SCN", "STTRN5L.SCN",
                               "STTAKC_1.SCN", "STTAKC_6.SCN", "STTAKC.SCN", "GTKGEN.G"})
      std::filesystem::copy_file(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG/" + screen,
                                 program + "/THAI/" + screen, std::filesystem::copy_options::overwrite_existing);
    // The supervisor as the installation writes him: rights not checked.
    appendRecord(program + "/SECURE/SCUSER.DBF",
                 {{"RECTYP", "U"}, {"RECCOD", "ADMIN"}, {"SECURE", "0"}, {"AUTHLEV", "9"}, {"LANGUAGE", "T"}});
    DATA4* users = UseSCUSER(qv);
    ASSERT_NE(users, nullptr);
    d4top(users);
    ASSERT_EQ(LoadUserProfile(nullptr), 1);
    previous_ = GetScreenCallbackTable();
    InstallScreenCallbackFamilies(
        {kSharedValidatorCallbacks, kSharedEntryCallbacks, kRemarkCallbacks, kMasterListCallbacks});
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
  EXPECT_EQ(std::string(f4str(GetFldSTTRN(form->formDb)->docnum)), PadText("OU**NEW** ", 12));
  form->RecordSave();
  EXPECT_EQ(documents(), (std::vector<std::string>{PadText("OU0000001", 12), PadText("OU0000002", 12)}))
      << ::testing::PrintToString(messages.numbers());
  ASSERT_TRUE(WaitFor([&] { return form->activeGrid == 0; })) << form->GetMode() << " " << ::testing::PrintToString(messages.numbers()) << " " << form->gridCount;
  EXPECT_EQ(std::string(f4str(GetFldSTTRN(form->formDb)->posopr)), "6");
}

// The adjustment kinds as a user adds them: Alt+A, then F9 numbers the
// document from its own series, the number on file taking the next, and
// line entry starts.
TEST_F(StockDocumentWindowTest, F9NumbersEachAdjustmentKindFromItsSeries) {
  struct Kind {
    int command;
    const char* type;
    char digit;
  } kinds[] = {{kCmdStockQtyAdjust, "JU", '8'}, {kCmdStockCostAdjust, "CA", '5'}};
  for (const Kind& k : kinds)
    appendRecord(data() + "/STTRN.DBF", {{"DOCNUM", std::string(k.type) + "0000001"}, {"DOCDAT", "20260105"},
                                         {"POSOPR", std::string(1, k.digit)}});
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.type);
    messages.boxes.clear();
    CSttrnForm* form = open(k.command);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->DocType(), k.type);
    QTest::keyClick(main->windowHandle(), Qt::Key_A, Qt::AltModifier);
    ASSERT_TRUE(WaitFor([&] { return form->GetMode() == 1; })) << ::testing::PrintToString(messages.numbers());
    EXPECT_EQ(std::string(f4str(GetFldSTTRN(form->formDb)->docnum)), PadText(std::string(k.type) + "**NEW** ", 12));
    QTest::keyClick(main->windowHandle(), Qt::Key_F9);
    ASSERT_TRUE(WaitFor([&] { return form->activeGrid == 0; }))
        << form->GetMode() << " " << ::testing::PrintToString(messages.numbers());
    std::vector<std::string> ofKind;
    for (const std::string& d : documents())
      if (d.compare(0, 2, k.type) == 0) ofKind.push_back(d);
    EXPECT_EQ(ofKind, (std::vector<std::string>{PadText(std::string(k.type) + "0000001", 12),
                                                PadText(std::string(k.type) + "0000002", 12)}));
    EXPECT_EQ(std::string(f4str(GetFldSTTRN(form->formDb)->posopr)), std::string(1, k.digit));
    // The fixture's book has no voucher prefix (2810), then "Save this record?".
    EXPECT_EQ(messages.numbers(), (std::vector<int>{2810, 1311}));
    // The first line stands open; Esc leaves it and the lines.
    for (int i = 0; i < 4 && form->GetMode() != 0; ++i) {
      CGridCtrl* g = form->Grid(0)->Ctrl();
      QTest::keyClick(g->EditorWindow() != nullptr ? g->EditorWindow() : form->Grid(0)->Window(), Qt::Key_Escape);
      QTest::qWait(20);
    }
    EXPECT_EQ(form->GetMode(), 0);
  }
}

TEST_F(StockDocumentWindowTest, CountDocumentsAndTheTwoStepTransfer) {
  appendRecord(data() + "/STTRN.DBF", {{"DOCNUM", "JU0000001"}, {"DOCDAT", "20260105"}, {"POSOPR", "8"}});
  appendRecord(data() + "/STTRN.DBF", {{"DOCNUM", "TK0000001"}, {"DOCDAT", "20260105"}, {"POSOPR", ":"}});
  CSttrnForm* form = open(kCmdStockCountAdjust);
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->Kind(), '8');
  EXPECT_EQ(form->DocType(), "TK");
  EXPECT_EQ(std::string(f4str(GetFldSTTRN(form->formDb)->docnum)), PadText("TK0000001", 12));
  form->GoNext();
  EXPECT_EQ(std::string(f4str(GetFldSTTRN(form->formDb)->docnum)), PadText("TK0000001", 12));

  CSttrnForm* transfer = open(kCmdStockTransfer);
  ASSERT_NE(transfer, nullptr);
  EXPECT_TRUE(transfer->TwoStep());
  EXPECT_EQ(transfer->ScreenName(), "STTRN4XF");
  messages.boxes.clear();
  transfer->RecordAdd();
  EXPECT_EQ(transfer->GetMode(), 0);
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgTwoStepNoAdd});
}

// The receipt button of a two-step transfer: a confirmation whose save
// fails says so (9700) and leaves the document unconfirmed on file and on
// screen; the next click confirms it, and the button is done with it.
TEST_F(StockDocumentWindowTest, TheReceiptButtonSaysWhenAConfirmationFails) {
  appendRecord(data() + "/STTRN.DBF", {{"DOCNUM", "RL0000001"}, {"DOCDAT", "20260105"}, {"POSOPR", "4"},
                                       {"DOCSTAT", "N"}, {"LOCCOD", "01"}, {"PEOPLE", "02"}});
  auto stored = [&] {
    Writer w;
    DATA4* d = w.open(data() + "/STTRN.DBF");
    return d != nullptr && d4top(d) == 0 ? std::string(f4str(d4field(d, "POSOPR"))) : std::string();
  };
  CSttrnForm* form = open(kCmdStockTransfer);
  ASSERT_NE(form, nullptr);
  ASSERT_TRUE(form->TwoStep());
  auto* button = qobject_cast<QPushButton*>(FindTemplateControl(form, kCmdConfirmTransferReceipt));
  ASSERT_NE(button, nullptr);
  EXPECT_TRUE(button->isVisible());
  ASSERT_TRUE(button->isEnabled());
  messages.boxes.clear();
  SetWriteScopeTestHook([](int, WriteScopeStage stage) { return stage == WriteScopeStage::BeforeChange ? -1 : 0; });
  QTest::mouseClick(button, Qt::LeftButton);
  SetWriteScopeTestHook(nullptr);
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgReceiptNotConfirmed});
  EXPECT_EQ(stored(), "4");
  EXPECT_EQ(std::string(f4str(GetFldSTTRN(form->formDb)->posopr)), "4");
  EXPECT_TRUE(button->isEnabled());
  messages.boxes.clear();
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_TRUE(messages.numbers().empty()) << ::testing::PrintToString(messages.numbers());
  EXPECT_EQ(stored(), "1");
  EXPECT_FALSE(button->isEnabled());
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
  form->ApproveStockDocument();
  EXPECT_NE(std::string(f4str(GetFldSTTRN(form->formDb)->approve)), std::string(8, ' '))
      << ::testing::PrintToString(messages.numbers()) << (messages.boxes.empty() ? "" : messages.boxes[0].text);
  messages.boxes.clear();
  EXPECT_EQ(form->BeforeEdit(), 0);
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgStockDocumentApproved});
  messages.answers = {kButtonOk};
  form->CancelStockApproval();
  EXPECT_EQ(std::string(f4str(GetFldSTTRN(form->formDb)->approve)), std::string(8, ' '));
  EXPECT_EQ(form->BeforeEdit(), 1);
  SetAuthorityHooks({});
}

// The count from the menu: the worksheet made on Proceed for the ranges
// typed on its sub-screen, its lines counted in the entry window, and the
// posting into a count document "TK" from the posting sub-screen; Cancel
// on the sub-screen does nothing; each window closes after its run.
TEST_F(StockDocumentWindowTest, PhysicalCountThroughItsWindows) {
  appendRecord(data() + "/ISTAB.DBF", {{"TABTYP", "21"}, {"TYPCOD", "01"}, {"TYPDES", "Main"}});
  addItem("C1", "AVG", {{"STNPR", "2"}});
  addItem("C2", "AVG", {{"STNPR", "3"}, {"CQUCOD", "BX"}, {"CFACTOR", "12"}});
  auto countLines = [&] {
    std::vector<std::string> out;
    Writer w;
    DATA4* d = w.open(data() + "/STTAK.DBF");
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
      if (!d4deleted(d))
        out.push_back(std::string(f4str(d4field(d, "STKCOD"))).substr(0, 2) + f4str(d4field(d, "TAKFLG")));
    return out;
  };
  // The command from the menu; once its sub-screen stands, answer fills it
  // and presses a button. The window is gone afterwards.
  auto runCount = [&](int command, int layout, const std::function<void(CDataDlg*)>& answer) {
    CloseAllTables(&db);
    if (!main) main = ShowMainWindow();
    QAction* action = FindMenuCommand(main->menuBar(), command);
    ASSERT_NE(action, nullptr) << command;
    QTimer poll;
    poll.setInterval(20);
    int opened = 0;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* frame = qobject_cast<CSttakFrame*>(main->mdiClient()->activeSubWindow());
      CDataDlg* dlg = frame != nullptr ? OpenSubScreen(*frame->CountForm()) : nullptr;
      if (dlg == nullptr || !dlg->isVisible() || QApplication::activeModalWidget() != dlg) return;
      poll.stop();
      ++opened;
      // Titled, its buttons there, every control inside it.
      EXPECT_FALSE(dlg->windowTitle().isEmpty());
      EXPECT_NE(dlg->Control(layout == 4910 ? 28546 : 28547), nullptr) << layout;
      for (QWidget* w : dlg->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (w->isVisible()) EXPECT_TRUE(dlg->rect().contains(w->geometry())) << layout << " " << w->objectName().toStdString();
      answer(dlg);
    });
    poll.start();
    action->trigger();
    const auto standing = [&] {
      for (QMdiSubWindow* w : main->mdiClient()->subWindowList())
        if (auto* frame = qobject_cast<CSttakFrame*>(w); frame != nullptr && frame->CountForm()->Command() == command)
          return true;
      return false;
    };
    EXPECT_TRUE(WaitFor([&] { return opened == 1 && !standing(); }))
        << command << " " << ::testing::PrintToString(messages.numbers());
    poll.stop();
  };
  auto type = [](CDataDlg* dlg, const char* field, const char* text) {
    auto* edit = dlg->findChild<CFieldEdit*>(QString::fromLatin1(field));
    ASSERT_NE(edit, nullptr) << field;
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, QString::fromLatin1(text));
    QTest::keyClick(edit, Qt::Key_Tab);
  };
  auto press = [](CDataDlg* dlg, int id) {
    auto* button = dlg->ControlAs<QPushButton>(id);
    ASSERT_NE(button, nullptr) << id;
    QTest::mouseClick(button, Qt::LeftButton);
  };
  // Cancel: no worksheet.
  runCount(kCmdCountGenerate, 4910, [&](CDataDlg* dlg) { press(dlg, 2); });
  EXPECT_TRUE(countLines().empty());
  // Only C2 in the item range, then both; each run says how many items it
  // put on the sheets.
  auto madeText = [&] {
    for (const MessageBoxRequest& b : messages.boxes)
      if (b.number == kMsgWorksheetLinesMade) return b.text;
    return std::string("(none)");
  };
  messages.boxes.clear();
  runCount(kCmdCountGenerate, 4910, [&](CDataDlg* dlg) {
    type(dlg, "ISFLD->STKCOD1", "C2");
    press(dlg, 28546);
  });
  EXPECT_EQ(countLines(), (std::vector<std::string>{"C21"})) << ::testing::PrintToString(messages.numbers());
  EXPECT_NE(madeText().find(": 1."), std::string::npos) << madeText();
  messages.boxes.clear();
  runCount(kCmdCountGenerate, 4910, [&](CDataDlg* dlg) {
    type(dlg, "ISFLD->STKCOD1", "");
    press(dlg, 28546);
  });
  EXPECT_EQ(countLines(), (std::vector<std::string>{"C21", "C11"})) << ::testing::PrintToString(messages.numbers());
  EXPECT_NE(madeText().find(": 1."), std::string::npos) << madeText() << ": C1 only, C2 was there";

  if (!main) main = ShowMainWindow();
  FindMenuCommand(main->menuBar(), kCmdCountByCode)->trigger();
  QCoreApplication::processEvents();
  auto* entryFrame = qobject_cast<CSttakFrame*>(main->mdiClient()->activeSubWindow());
  ASSERT_NE(entryFrame, nullptr);
  CSttakForm* entry = entryFrame->CountForm();
  EXPECT_EQ(std::string(f4str(d4field(entry->formDb.ISTAB_data, "TYPCOD"))).substr(0, 2), "01");
  entry->StartLineEntry();
  EXPECT_EQ(entry->activeGrid, 0);
  {
    Writer w;
    DATA4* d = w.open(data() + "/STTAK.DBF");
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
      if (std::string(f4str(d4field(d, "STKCOD"))).substr(0, 2) == "C1") {
        f4assignDouble(d4field(d, "TAKQTY"), 4);
        f4assignDouble(d4field(d, "TOTQTY"), 4);
        f4assign(d4field(d, "TAKFLG"), "3");
        ASSERT_EQ(d4write(d, d4recNo(d), 0), 0);
      }
  }
  main->mdiClient()->activeSubWindow()->close();
  QCoreApplication::processEvents();

  runCount(kCmdCountPost, 4914, [&](CDataDlg* dlg) { press(dlg, 28546); });
  EXPECT_EQ(countLines(), (std::vector<std::string>{"C21", "C16"}));
  EXPECT_EQ(documents(), (std::vector<std::string>{PadText("TK0000001", 12)}));

  // In the entry window again: the packs column is empty for C1, which has
  // no second unit; 'R' on its posted line takes it back.
  FindMenuCommand(main->menuBar(), kCmdCountByCode)->trigger();
  QCoreApplication::processEvents();
  entryFrame = qobject_cast<CSttakFrame*>(main->mdiClient()->activeSubWindow());
  ASSERT_NE(entryFrame, nullptr);
  entry = entryFrame->CountForm();
  // The first entry window closed when it was closed: this one is new, and
  // the key goes to it as the clerk's click on it makes it active.
  EXPECT_EQ(main->mdiClient()->subWindowList().size(), 1);
  QApplication::setActiveWindow(main.get());
  main->mdiClient()->setActiveSubWindow(entryFrame);
  QCoreApplication::processEvents();
  QTest::keyClick(main->windowHandle(), Qt::Key_F8);
  ASSERT_TRUE(WaitFor([&] { return entry->activeGrid == 0; }));
  CGridCtrl* g = entry->Grid(0)->Ctrl();
  int packs = -1;
  for (int c = 1; c < g->GetColumnCount(); ++c)
    if (Trimmed(g->GetItemText(0, c)) == "Packs") packs = c;
  ASSERT_GE(packs, 0);
  int c1Row = -1;
  for (int row = g->GetFixedRowCount(); row < g->GetRowCount(); ++row) {
    const std::string item = Trimmed(g->GetItemText(row, 1));
    if (item.empty()) continue;
    if (item == "C1") c1Row = row;
    EXPECT_EQ(Trimmed(g->GetItemText(row, packs)).empty(), item == "C1") << item << " " << g->GetItemText(row, packs);
  }
  ASSERT_GE(c1Row, 0);
  g->SetFocusCell(c1Row, 1);
  messages.boxes.clear();
  QTest::keyClick(entry->Grid(0)->Window(), Qt::Key_R);
  QTest::qWait(20);
  EXPECT_EQ(countLines(), (std::vector<std::string>{"C21", "C13"})) << ::testing::PrintToString(messages.numbers());
}

constexpr int kCmdDocumentRemark = 53518;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Search, remarks and printing through the window's commands: the search
// finds a document of the window's type by its number; the remarks are
// kept under the document and shown read-only once it is approved; Print
// and the print menu's form 1 print the document shown, and only it.
TEST_F(StockDocumentWindowTest, SearchRemarksAndPrintThroughTheCommands) {
  namespace fs = std::filesystem;
  for (const char* file : {"ISREMARK.G", "STTRN6.RL"})
    fs::copy_file(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG/" + file, program + "/THAI/" + file,
                  fs::copy_options::overwrite_existing);
  for (const char* doc : {"OU0000001", "OU0000002", "OU0000003"})
    appendRecord(data() + "/STTRN.DBF",
                 {{"DOCNUM", doc}, {"DOCDAT", "20260105"}, {"POSOPR", "6"}, {"DOCSTAT", "N"}, {"REMARK", doc}});
  appendRecord(data() + "/STCRD.DBF", {{"DOCNUM", "OU0000002"}, {"SEQNUM", "  1"}, {"STKCOD", "PEN"},
                                       {"LOCCOD", "01"}, {"POSOPR", "6"}, {"TRNQTY", "2"}, {"STKDES", "Blue pen"}});
  CSttrnForm* form = open(kCmdStockIssue);
  ASSERT_NE(form, nullptr);
  auto* frame = qobject_cast<CSttrnFrame*>(main->mdiClient()->activeSubWindow());
  ASSERT_NE(frame, nullptr);
  auto shown = [&] { return std::string(f4str(GetFldSTTRN(form->formDb)->docnum)); };

  QTimer::singleShot(0, [] {
    auto* dlg = qobject_cast<CTextInputDlg*>(QApplication::activeModalWidget());
    ASSERT_NE(dlg, nullptr);
    dlg->Editor()->setText(QStringLiteral("OU0000002"));
    dlg->accept();
  });
  EXPECT_TRUE(frame->OnFrameCommand(kCmdFindKey));
  QCoreApplication::processEvents();
  EXPECT_EQ(shown(), PadText("OU0000002", 12));

  // A remark typed in the document's editor is kept under its number.
  auto remark = [&](const char* text, bool* editable) {
    // Answered once the editor is open.
    QTimer poll;
    poll.setInterval(20);
    int opened = 0;
    QObject::connect(&poll, &QTimer::timeout, [&, text, editable] {
      CDataDlg* dlg = OpenSubScreen(*form);
      if (dlg == nullptr || !dlg->isVisible() || QApplication::activeModalWidget() != dlg) return;
      poll.stop();
      if (opened++ > 0) {
        ADD_FAILURE() << "the remark editor opened again " << ::testing::PrintToString(messages.numbers());
        dlg->done(2);
        return;
      }
      auto* line = dlg->findChild<CFieldEdit*>(QStringLiteral("ISFLD->TXT1"));
      if (line == nullptr) {
        ADD_FAILURE() << "no remark line";
        dlg->done(2);
        return;
      }
      *editable = !line->isReadOnly();
      if (*editable) {
        line->setFocus();
        line->selectAll();
        QTest::keyClicks(line, QString::fromLatin1(text));
        QTest::keyClick(line, Qt::Key_Tab);
      }
      QTest::mouseClick(dlg->ControlAs<QPushButton>(1), Qt::LeftButton);
      poll.start();
    });
    poll.start();
    frame->OnFrameCommand(kCmdDocumentRemark);
    QCoreApplication::processEvents();
    poll.stop();
    EXPECT_EQ(opened, 1) << "the remark editor did not open";
  };
  bool editable = false;
  remark("count again", &editable);
  EXPECT_TRUE(editable);
  {
    Writer w;
    DATA4* d = w.open(data() + "/ARTRNRM.DBF");
    ASSERT_NE(d, nullptr);
    std::vector<std::string> kept;
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
      if (!d4deleted(d)) kept.push_back(Trimmed(f4str(d4field(d, "DOCNUM"))) + " " + Trimmed(f4str(d4field(d, "REMARK"))));
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].substr(0, 9), "OU0000002");
    EXPECT_NE(kept[0].find("count again"), std::string::npos);
  }
  {
    Writer w;
    DATA4* d = w.open(data() + "/STTRN.DBF");
    ASSERT_EQ(d4go(d, 2), 0);
    f4assign(d4field(d, "APPROVE"), "20260106");
    ASSERT_EQ(d4write(d, 2, 0), 0);
  }
  form->RereadRecord();
  remark("", &editable);
  EXPECT_FALSE(editable);

  // Printed on form 1 from the print menu, then again with Print.
  std::vector<std::string> previews;
  SetReportPathVariables(data(), program + "/SECURE");
  SetReportPreviewHook([&](const RwtPreviewRequest& r) { previews.push_back(ReadAll(r.path)); });
  messages.boxes.clear();
  EXPECT_TRUE(frame->OnFrameCommand(44127));
  QCoreApplication::processEvents();
  ASSERT_EQ(previews.size(), 1u) << ::testing::PrintToString(messages.numbers());
  EXPECT_NE(previews[0].find("INTERNAL ISSUE"), std::string::npos)
      << previews[0] << ::testing::PrintToString(messages.numbers());
  EXPECT_NE(previews[0].find("OU0000002"), std::string::npos);
  EXPECT_EQ(previews[0].find("OU0000001"), std::string::npos);
  EXPECT_EQ(previews[0].find("OU0000003"), std::string::npos);
  EXPECT_NE(previews[0].find("Blue pen"), std::string::npos);
  EXPECT_TRUE(frame->OnFrameCommand(kCmdPrint));
  QCoreApplication::processEvents();
  ASSERT_EQ(previews.size(), 2u);
  EXPECT_EQ(previews[1], previews[0]);
  // A preview is no print: the document's print count stays.
  EXPECT_DOUBLE_EQ(f4double(GetFldSTTRN(form->formDb)->prncnt), 0);
  EXPECT_EQ(shown(), PadText("OU0000002", 12));
  SetReportPreviewHook(nullptr);
  SetReportPathVariables("", "");
}

// The count entry's print menu: a form of a report opens that report's
// window on the form chosen; the report of posted counts opens on every TK
// document the first time and prints the posted lines on Proceed; a test
// form taken from the shipped one prints through the test form's item.
TEST_F(StockDocumentWindowTest, TheCountPrintMenuOpensTheReportsOnTheirForms) {
  namespace fs = std::filesystem;
  for (const char* file : {"STTAKC_F.SCN", "STTAKC_7.SCN", "STTAKX.RWT", "STTAKF.RL"})
    fs::copy_file(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG/" + file, program + "/THAI/" + file,
                  fs::copy_options::overwrite_existing);
  appendRecord(data() + "/ISTAB.DBF", {{"TABTYP", "21"}, {"TYPCOD", "01"}, {"TYPDES", "Main"}});
  appendRecord(data() + "/ISFLD.DBF", {{"TK_FORM1", "1"}});  // the company's parameter record
  addItem("C1", "AVG", {{"STNPR", "2"}, {"STKDES2", "Cups"}});
  ASSERT_EQ(addLine("C1", "RR1", "20260301", '0', 5, 10), 0);
  ASSERT_NE(UseSTTAK(db), nullptr);
  ASSERT_NE(UseSTTRN(db), nullptr);
  ASSERT_NE(UseISRUN(db), nullptr);
  WorksheetConditions c;
  c.countDate = "20260310";
  ASSERT_EQ(GenerateCountWorksheet(&db, c), 1);
  DATA4* lines = db.STTAK_data;
  d4top(lines);
  f4assignDouble(d4field(lines, "TAKQTY"), 4);
  ASSERT_EQ(ApplyCountLineRule(&db), 0);
  ASSERT_EQ(d4write(lines, d4recNo(lines), 0), 0);
  CountPosting run;
  run.db = &db;
  ASSERT_EQ(PostPhysicalCount(run), 1);
  ForgetPostedCountPreset();
  CloseAllTables(&db);

  main = ShowMainWindow();
  QAction* action = FindMenuCommand(main->menuBar(), kCmdCountByCode);
  ASSERT_NE(action, nullptr);
  action->trigger();
  QCoreApplication::processEvents();
  auto* entryFrame = qobject_cast<CSttakFrame*>(main->mdiClient()->activeSubWindow());
  ASSERT_NE(entryFrame, nullptr);
  auto activeCount = [&]() -> CSttakForm* {
    auto* frame = qobject_cast<CSttakFrame*>(main->mdiClient()->activeSubWindow());
    return frame != nullptr ? frame->CountForm() : nullptr;
  };

  // Form 2 of the worksheet: its window, the form kept.
  EXPECT_TRUE(entryFrame->OnFrameCommand(44255));
  QCoreApplication::processEvents();
  CSttakForm* worksheet = activeCount();
  ASSERT_NE(worksheet, nullptr);
  EXPECT_EQ(worksheet->Command(), kCmdCountWorksheetReport);
  EXPECT_EQ(std::string(f4str(d4field(worksheet->formDb.ISFLD_data, "TK_FORM1"))), "2");
  main->mdiClient()->activeSubWindow()->close();
  QCoreApplication::processEvents();

  // The posted counts: the scope of every TK document, printed on Proceed.
  std::vector<std::string> previews;
  SetReportPathVariables(data(), program + "/SECURE");
  SetReportPreviewHook([&](const RwtPreviewRequest& r) { previews.push_back(ReadAll(r.path)); });
  main->mdiClient()->setActiveSubWindow(entryFrame);
  EXPECT_TRUE(entryFrame->OnFrameCommand(kCmdPostedCountPrint));
  QCoreApplication::processEvents();
  CSttakForm* posted = activeCount();
  ASSERT_NE(posted, nullptr);
  EXPECT_EQ(posted->Command(), kCmdCountPostedReport);
  DATA4* p = posted->formDb.ISFLD_data;
  EXPECT_EQ(std::string(f4str(d4field(p, "DOCNUM1"))), PadText("TK", 12));
  EXPECT_EQ(std::string(f4str(d4field(p, "DOCNUM2"))), "TK" + std::string(10, '\xF9'));
  QPointer<CSttakForm> watched = posted;
  posted->PrintReport();
  EXPECT_TRUE(WaitFor([&] { return watched.isNull(); }));
  ASSERT_EQ(previews.size(), 1u) << ::testing::PrintToString(messages.numbers());
  EXPECT_NE(previews[0].find("TK0000001"), std::string::npos) << previews[0];
  EXPECT_NE(previews[0].find("Cups"), std::string::npos) << previews[0];

  // The shipped worksheet as the test form of form 1, then printed from it.
  auto chooseForm1 = [] {
    QTimer::singleShot(0, [] {
      auto* dlg = qobject_cast<CSelectFormDlg*>(QApplication::activeModalWidget());
      ASSERT_NE(dlg, nullptr);
      dlg->chosen = 1;
      dlg->done(1);
    });
  };
  main->mdiClient()->setActiveSubWindow(entryFrame);
  chooseForm1();
  messages.answers = {kButtonYes};
  EXPECT_TRUE(entryFrame->OnFrameCommand(44261));
  QCoreApplication::processEvents();
  EXPECT_TRUE(fs::exists(data() + "/STTAKF.RR1")) << ::testing::PrintToString(messages.numbers());
  chooseForm1();
  EXPECT_TRUE(entryFrame->OnFrameCommand(44258));
  QCoreApplication::processEvents();
  ASSERT_EQ(previews.size(), 2u) << ::testing::PrintToString(messages.numbers());
  EXPECT_NE(previews[1].find("PHYSICAL COUNT WORKSHEET"), std::string::npos) << previews[1];
  SetReportPreviewHook(nullptr);
  SetReportPathVariables("", "");
}

// --- Lines typed in the window, the cancellation and the transfer ends ------------

// The lines grid of a stock document as a user types it.
class StockLinesWindowTest : public StockDocumentWindowTest {
 public:
  void SetUp() override {
    StockDocumentWindowTest::SetUp();
    // The code table's checks and lists too, as the program installs them.
    InstallScreenCallbackFamilies({kSharedValidatorCallbacks, kSharedEntryCallbacks, kRemarkCallbacks,
                                   kMasterListCallbacks, kCodeTableCallbacks});
    // The unit sub-screen, whenever a quantity opens it: the base unit it
    // shows is kept, and OK pressed.
    unitAnswer_.setInterval(20);
    QObject::connect(&unitAnswer_, &QTimer::timeout, [this] {
      auto* dlg = qobject_cast<CDataDlg*>(QApplication::activeModalWidget());
      if (dlg == nullptr || !dlg->isVisible() || QApplication::activeModalWidget() != dlg || dlg == answered_) return;
      QWidget* unit = dlg->findChild<QWidget*>(QStringLiteral("STMAS->QUCOD"));
      if (unit == nullptr) return;
      QString shown;
      if (auto* edit = qobject_cast<QLineEdit*>(unit)) shown = edit->text();
      if (auto* label = qobject_cast<QLabel*>(unit)) shown = label->text();
      answered_ = dlg;
      unitsShown.push_back(Trimmed(shown.toStdString()));
      QTest::mouseClick(dlg->ControlAs<QPushButton>(1), Qt::LeftButton);
    });
    unitAnswer_.start();
    for (const char* file : {"GTQU.G", "ISREMARK.G", "STTRN4.SCN"})
      std::filesystem::copy_file(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG/" + file, program + "/THAI/" + file,
                                 std::filesystem::copy_options::overwrite_existing);
    for (const char* location : {"01", "02"})
      appendRecord(data() + "/ISTAB.DBF", {{"TABTYP", "21"}, {"TYPCOD", location}, {"TYPDES", "Store"}});
    for (const char* unit : {"PC", "BX"})
      appendRecord(data() + "/ISTAB.DBF", {{"TABTYP", "20"}, {"TYPCOD", unit}, {"TYPDES", unit}});
  }
  CGridCtrl* lines(CSttrnForm* form) { return form->Grid(0)->Ctrl(); }
  // The heading of the column the lines grid's editor stands in.
  std::string column(CSttrnForm* form) {
    CGridCtrl* g = lines(form);
    return Trimmed(g->GetItemText(0, g->GetFocusCell().col));
  }
  // Types text into the open cell (nothing: as it shows) and leaves it with
  // Tab; the unit sub-screen a quantity opens shows its base unit, kept in
  // unitsShown, and is confirmed.
  void cell(CSttrnForm* form, const char* text) {
    CGridCtrl* g = lines(form);
    ASSERT_NE(g->EditorWindow(), nullptr) << column(form);
    if (*text != 0) {
      QTest::keyClick(g->EditorWindow(), Qt::Key_A, Qt::ControlModifier);
      QTest::keyClick(g->EditorWindow(), Qt::Key_Backspace);
      QTest::keyClicks(g->EditorWindow(), QString::fromLatin1(text));
    }
    QTest::keyClick(g->EditorWindow(), Qt::Key_Tab);
    QTest::qWait(20);
  }
  // One line: the item, then each column the grid enters up to the value.
  void line(CSttrnForm* form, const char* item, const char* qty, const char* value) {
    ASSERT_EQ(column(form), "Stock Code");
    cell(form, item);
    for (int i = 0; i < 8 && lines(form)->EditorWindow() != nullptr && column(form) != "Value"; ++i)
      cell(form, column(form) == "Quantity" ? qty : "");
    ASSERT_EQ(column(form), "Value") << ::testing::PrintToString(messages.numbers());
    cell(form, value);
  }
  // A new quantity adjustment typed through the window: Alt+A, F9 and its
  // lines, then Esc. Its number.
  std::string receive(CSttrnForm* form, const std::vector<std::array<const char*, 3>>& items) {
    QTest::keyClick(main->windowHandle(), Qt::Key_A, Qt::AltModifier);
    EXPECT_TRUE(WaitFor([&] { return form->GetMode() == 1; })) << ::testing::PrintToString(messages.numbers());
    QTest::keyClick(main->windowHandle(), Qt::Key_F9);
    // The first line is open for typing at once.
    EXPECT_TRUE(WaitFor([&] { return form->activeGrid == 0 && lines(form)->EditorWindow() != nullptr; }))
        << ::testing::PrintToString(messages.numbers());
    const std::string number = Trimmed(f4str(GetFldSTTRN(form->formDb)->docnum));
    for (const auto& [item, qty, value] : items) {
      line(form, item, qty, value);
      // The next line starts blank: no item, no description of the last.
      EXPECT_NE(lines(form)->EditorWindow(), nullptr) << item;
      EXPECT_EQ(Trimmed(f4str(GetFldSTCRD(form->formDb)->stkcod)), "") << item;
      EXPECT_EQ(Trimmed(f4str(GetFldISFLD(form->formDb)->desc)), "") << item;
      const int row = lines(form)->GetFocusCell().row;
      for (int c = 1; c < lines(form)->GetColumnCount(); ++c)
        if (Trimmed(lines(form)->GetItemText(0, c)) == "Description")
          EXPECT_EQ(Trimmed(lines(form)->GetItemText(row, c)), "") << item;
    }
    for (int i = 0; i < 4 && form->GetMode() != 0; ++i) {
      CGridCtrl* g = lines(form);
      QTest::keyClick(g->EditorWindow() != nullptr ? g->EditorWindow() : form->Grid(0)->Window(), Qt::Key_Escape);
      QTest::qWait(20);
    }
    EXPECT_EQ(form->GetMode(), 0) << ::testing::PrintToString(messages.numbers());
    return number;
  }
  // Per item "quantity value" as STMAS and STLOC hold them, and as the
  // item's live card lines add up.
  struct Stock {
    std::string master, location, cards;
  };
  Stock stock(const std::string& item) {
    Stock s;
    Writer w;
    auto text = [](double q, double v) {
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.2f %.2f", q, v);
      return std::string(buf);
    };
    DATA4* m = w.open(data() + "/STMAS.DBF");
    for (int rc = d4top(m); rc == 0 && !d4eof(m); rc = d4skip(m, 1))
      if (Trimmed(f4str(d4field(m, "STKCOD"))) == item)
        s.master = text(f4double(d4field(m, "TOTBAL")), f4double(d4field(m, "TOTVAL")));
    DATA4* l = w.open(data() + "/STLOC.DBF");
    for (int rc = d4top(l); rc == 0 && !d4eof(l); rc = d4skip(l, 1))
      if (Trimmed(f4str(d4field(l, "STKCOD"))) == item && Trimmed(f4str(d4field(l, "LOCCOD"))) == "01")
        s.location = text(f4double(d4field(l, "LOCBAL")), f4double(d4field(l, "LOCVAL")));
    double q = 0, v = 0;
    DATA4* c = w.open(data() + "/STCRD.DBF");
    for (int rc = d4top(c); rc == 0 && !d4eof(c); rc = d4skip(c, 1))
      if (!d4deleted(c) && Trimmed(f4str(d4field(c, "STKCOD"))) == item) {
        q += f4double(d4field(c, "XTRNQTY"));
        v += f4double(d4field(c, "XTRNVAL"));
      }
    s.cards = text(q, v);
    return s;
  }
  std::string cardLinesOf(const std::string& doc) {
    std::string out;
    Writer w;
    DATA4* c = w.open(data() + "/STCRD.DBF");
    for (int rc = d4top(c); rc == 0 && !d4eof(c); rc = d4skip(c, 1))
      if (!d4deleted(c) && Trimmed(f4str(d4field(c, "DOCNUM"))) == doc)
        out += Trimmed(f4str(d4field(c, "STKCOD"))) + " ";
    return out;
  }
  std::string bytes(const char* table) { return ReadAll(data() + "/" + table); }

  std::vector<std::string> unitsShown;

 private:
  QTimer unitAnswer_;
  QPointer<CDataDlg> answered_;
};

// Two receipts typed in the quantity adjustment window, the unit asked for
// each line showing that line's own item's unit; the second cancelled from
// the toolbar: Cancel on the question changes nothing, OK reverses its
// lines, and every item's quantity and value are what they were before it,
// as the cards left add up.
TEST_F(StockLinesWindowTest, ACancelledReceiptPutsTheStockBackAsItWas) {
  {
    Writer w;
    DATA4* company = w.open(data() + "/ISINFO.DBF");
    d4top(company);
    f4assign(d4field(company, "TEDITQU"), "Y");  // the unit of each line is asked
    ASSERT_EQ(d4write(company, 1, 0), 0);
  }
  addItem("P1", "AVG", {{"STNPR", "10"}, {"QUCOD", "PC"}});
  addItem("P2", "AVG", {{"STNPR", "9"}, {"QUCOD", "BX"}});
  CSttrnForm* form = open(kCmdStockQtyAdjust);
  ASSERT_NE(form, nullptr);
  const std::string first = receive(form, {{"P1", "10", "100"}});
  EXPECT_EQ(cardLinesOf(first), "P1 ");
  const Stock p1Before = stock("P1"), p2Before = stock("P2");
  EXPECT_EQ(p1Before.master, "10.00 100.00");
  EXPECT_EQ(p1Before.cards, p1Before.master);
  unitsShown.clear();
  // A typed value gives way to the item's cost times the quantity.
  const std::string second = receive(form, {{"P1", "5", "50"}, {"P2", "3", "27"}});
  EXPECT_EQ(unitsShown, (std::vector<std::string>{"PC", "BX"})) << "each line shows its own item's unit";
  EXPECT_EQ(cardLinesOf(second), "P1 P2 ");
  EXPECT_EQ(stock("P1").master, "15.00 150.00");
  EXPECT_EQ(stock("P2").master, "3.00 27.00");
  ASSERT_EQ(Trimmed(f4str(GetFldSTTRN(form->formDb)->docnum)), second);

  auto* frame = qobject_cast<CSttrnFrame*>(main->mdiClient()->activeSubWindow());
  ASSERT_NE(frame, nullptr);
  QToolButton* cancelDocument = frame->ToolBar()->Button(kCmdCancelDocument);
  ASSERT_NE(cancelDocument, nullptr);
  const std::string cardsBefore = bytes("STCRD.DBF"), docsBefore = bytes("STTRN.DBF"), itemsBefore = bytes("STMAS.DBF");
  messages.boxes.clear();
  messages.answers = {kButtonCancel};
  QTest::mouseClick(cancelDocument, Qt::LeftButton);
  QTest::qWait(20);
  EXPECT_EQ(messages.numbers(), std::vector<int>{617});
  EXPECT_EQ(bytes("STCRD.DBF"), cardsBefore);
  EXPECT_EQ(bytes("STTRN.DBF"), docsBefore);
  EXPECT_EQ(bytes("STMAS.DBF"), itemsBefore);

  messages.boxes.clear();
  messages.answers = {kButtonOk};
  QTest::mouseClick(cancelDocument, Qt::LeftButton);
  QTest::qWait(20);
  EXPECT_EQ(messages.numbers(), std::vector<int>{617});
  EXPECT_EQ(std::string(f4str(GetFldSTTRN(form->formDb)->docstat)), "C");
  EXPECT_EQ(cardLinesOf(second), "");
  EXPECT_EQ(cardLinesOf(first), "P1 ");
  for (const auto& [item, before] : {std::pair{"P1", p1Before}, std::pair{"P2", p2Before}}) {
    const Stock now = stock(item);
    EXPECT_EQ(now.master, before.master) << item;
    EXPECT_EQ(now.location, before.location) << item;
    EXPECT_EQ(now.cards, now.master) << item;
  }
}

// F7 on a line of the grid opens that line's remarks.
TEST_F(StockLinesWindowTest, F7OnALineEditsItsRemarks) {
  addItem("P1", "AVG", {{"STNPR", "10"}});
  CSttrnForm* form = open(kCmdStockQtyAdjust);
  ASSERT_NE(form, nullptr);
  const std::string number = receive(form, {{"P1", "2", "20"}});
  QTest::keyClick(main->windowHandle(), Qt::Key_F8);
  ASSERT_TRUE(WaitFor([&] { return form->activeGrid == 0; }));
  int opened = 0;
  QTimer poll;
  poll.setInterval(20);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    CDataDlg* dlg = OpenSubScreen(*form);
    if (dlg == nullptr || !dlg->isVisible() || QApplication::activeModalWidget() != dlg) return;
    poll.stop();
    ++opened;
    auto* text = dlg->findChild<CFieldEdit*>(QStringLiteral("ISFLD->TXT1"));
    if (text != nullptr) {
      text->setFocus();
      QTest::keyClicks(text, QStringLiteral("check the seal"));
      QTest::keyClick(text, Qt::Key_Tab);
    }
    QTest::mouseClick(dlg->ControlAs<QPushButton>(1), Qt::LeftButton);
  });
  poll.start();
  QTest::keyClick(form->Grid(0)->Window(), Qt::Key_F7);
  EXPECT_TRUE(WaitFor([&] { return opened == 1; })) << ::testing::PrintToString(messages.numbers());
  poll.stop();
  Writer w;
  DATA4* d = w.open(data() + "/ARTRNRM.DBF");
  ASSERT_NE(d, nullptr);
  std::vector<std::string> kept;
  for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
    if (!d4deleted(d)) kept.push_back(Trimmed(f4str(d4field(d, "DOCNUM"))) + "|" + Trimmed(f4str(d4field(d, "REMARK"))));
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].substr(0, number.size()), number) << kept[0];
  EXPECT_NE(kept[0].find("check the seal"), std::string::npos) << kept[0];
}

// Both ends of a one-step transfer must be locations of the code table and
// differ: "ZZ" is refused (the list of locations, where there is one, is
// closed), so nothing is written; the source as destination is refused with 2609; a
// real location is taken.
TEST_F(StockLinesWindowTest, ATransferGoesOnlyBetweenTwoRealLocations) {
  {
    Writer w;
    DATA4* d = w.open(data() + "/ISRUN.DBF");
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
      if (std::string(f4str(d4field(d, "PREFIX"))).substr(0, 2) == "RL") {
        f4assign(d4field(d, "RESERVE1"), "N");  // the transfer in one step
        ASSERT_EQ(d4write(d, d4recNo(d), 0), 0);
      }
  }
  CSttrnForm* form = open(kCmdStockTransfer);
  ASSERT_NE(form, nullptr);
  ASSERT_FALSE(form->TwoStep());
  QTest::keyClick(main->windowHandle(), Qt::Key_A, Qt::AltModifier);
  ASSERT_TRUE(WaitFor([&] { return form->GetMode() == 1; })) << ::testing::PrintToString(messages.numbers());
  auto* to = form->findChild<CFieldEdit*>(QStringLiteral("PEOPLE"));
  ASSERT_NE(to, nullptr);
  // Every list that shows is closed with Esc.
  int lists = 0;
  QTimer closer;
  closer.setInterval(20);
  QObject::connect(&closer, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* l = qobject_cast<CSelectListDlg*>(w); l != nullptr && l->isVisible()) {
        ++lists;
        QTest::keyClick(l->Grid(), Qt::Key_Escape);
      }
  });
  closer.start();
  auto typeDestination = [&](const char* text) {
    messages.boxes.clear();
    to->setFocus();
    to->selectAll();
    QTest::keyClicks(to, QString::fromLatin1(text));
    QTest::keyClick(to, Qt::Key_Tab);
    QTest::qWait(40);
  };
  typeDestination("ZZ");
  EXPECT_NE(Trimmed(f4str(GetFldSTTRN(form->formDb)->people)), "ZZ");
  QTest::keyClick(main->windowHandle(), Qt::Key_F9);
  QTest::qWait(60);
  EXPECT_EQ(form->GetMode(), 1);
  EXPECT_TRUE(documents().empty()) << "nothing written";

  typeDestination("01");
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgSameLocation});

  lists = 0;
  typeDestination("02");
  EXPECT_EQ(lists, 0) << "a location on file is no question";
  EXPECT_TRUE(messages.numbers().empty()) << ::testing::PrintToString(messages.numbers());
  QTest::keyClick(main->windowHandle(), Qt::Key_F9);
  EXPECT_TRUE(WaitFor([&] { return !documents().empty(); })) << ::testing::PrintToString(messages.numbers());
  closer.stop();
  EXPECT_EQ(Trimmed(f4str(GetFldSTTRN(form->formDb)->people)), "02");
}

TEST(StockDocumentContent, EveryNameOfItsScreensResolves) {
  int files = 0;
  for (const char* language : {"THAI", "ENG"}) {
    for (const char* screen : {"STTRN4.SCN", "STTRN4XF.SCN", "STTRN5.SCN", "STTRN5L.SCN", "STTRN6.SCN", "STTRN8.SCN",
                               "GTQU.G", "STTAKC.SCN", "STTAKA.SCN", "STTAKC_1.SCN", "STTAKC_6.SCN",
                               "STTAKC_F.SCN", "STTAKC_R.SCN", "STTAKC_D.SCN", "STTAKC_7.SCN", "GTKGEN.G"}) {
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
  EXPECT_EQ(files, 32);
}

}  // namespace
}  // namespace qvtest
