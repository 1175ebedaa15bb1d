// Module windows reached from the menu through the launcher: a test module
// on a small table of the demo company opens from a menu command, comes
// forward instead of opening twice, opens once per document book, is
// refused to a user below its level, and its toolbar drives the form.
#include "forms/moduleframe_qt.h"

#include <QLabel>
#include <QMenuBar>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <cstring>
#include <sstream>

#include "base/messages.h"
#include "base/textutil.h"
#include "data/company.h"
#include "data/qvdata.h"
#include "shell/helpviewer_qt.h"
#include "shell/launcher.h"
#include "shell/launcher_qt.h"
#include "shell/mainframe_qt.h"
#include "shell/modules.h"
#include "shell/qvapp_qt.h"
#include "shell/resources_qt.h"
#include "shell/rights.h"
#include "shell/uitext_qt.h"
#include "support/installation.h"
#include "support/qt_app.h"
#include "support/supervisor.h"
#include "support/tempdir.h"
#include "support/modalboxes_qt.h"

namespace {

constexpr unsigned kItemCommand = 59001;   // the test module
constexpr unsigned kBookCommand = 59002;   // the test module per document book
constexpr unsigned kLevelCommand = 59003;  // the test module for level 9 only
constexpr unsigned kOwnCommand = 59004;    // the test module with commands of its own
constexpr int kOwnWriting = 59101;         // adds an item, declared neither way
constexpr int kOwnReading = 53619;         // shared, writing nothing: a document's voucher
// The commands whose windows the test registers: its own, the journal and
// the reorder windows that forms ask for, the count report and the report
// window.
const unsigned kRegistered[] = {kItemCommand, kBookCommand, kLevelCommand, kOwnCommand, kCommandJournalEntry,
                                kCommandReorder, 45432, kReportCommand};

class RecordedBoxes : public qvtest::ModalBoxes {
 public:
  int decide(const MessageBoxRequest& r) override {
    numbers.push_back(r.number);
    return r.buttons.empty() ? 0 : r.buttons[r.defaultButton < 0 ? 0 : r.defaultButton];
  }
  void setStatusText(const std::string& text) override { status.push_back(text); }
  void setModuleText(const std::string& text) override { modules.push_back(text); }
  std::vector<std::string> modules;
  void beep() override {}
  std::vector<int> numbers;
  std::vector<std::string> status;
};

// The supervisor's authorisation, cancelled.
class CancelledAuthorisation : public LoginPrompt {
 public:
  bool run(LoginDialogLogic& logic) override {
    levels.push_back(logic.request().requiredLevel);
    return false;
  }
  std::vector<int> levels;
};

class ItemForm : public CDataForm {
 public:
  explicit ItemForm(const std::string& data) {
    formDb.moduleCode = "ISTST";
    table = d4open(&formDb.cb4, (data + "/TSTITEM").c_str());
    i4open(table, nullptr);
    currentTable = table;
    currentTag = d4tag(table, "CODE");
    SetKeyField(d4field(table, "CODE"));
  }
  DATA4* table = nullptr;
};

// A module frame that notes every command it is given.
class RecordingFrame : public CModuleFrame {
 public:
  bool OnFrameCommand(int command) override {
    commands.push_back(command);
    return CModuleFrame::OnFrameCommand(command);
  }
  std::vector<int> commands;
};

// A module frame with two buttons of its own: one adds an item, one only
// notes that it ran.
class OwnCommandsFrame : public CModuleFrame {
 public:
  bool OnFrameCommand(int command) override {
    if (command == kOwnReading) {
      ++reads;
      return true;
    }
    if (command == kOwnWriting) {
      DATA4* items = Form()->currentTable;
      d4appendBlank(items);
      f4assign(d4field(items, "CODE"), "OWN");
      d4flush(items);
      return true;
    }
    return CModuleFrame::OnFrameCommand(command);
  }
  int reads = 0;
};

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class ModuleFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qvtest::app();
    ASSERT_TRUE(install.ok());
    SetMessagePresenter(&boxes);
    SetLoginPrompt(&authorisation);
    ResetUserProfile();
    std::memset(static_cast<void*>(&qv), 0, sizeof qv);
    ASSERT_EQ(InitDatabase(&qv.cb4), 0);
    SetLanguageDir(lang.path().c_str());
    for (const char* name : {"IS.TXT", "LIB.TXT"})
      std::filesystem::copy_file(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG/" + name, lang.file(name));
    std::ofstream(lang.file("TSTITEM.SCN"), std::ios::binary)
        << "[General]\nConfirmToSave=N\nContinueAddRecord=N\nHelpFile=tstitem.htm\n[Field]\n"
           "CODE,,,1,,,,,,Code,code\nNAME,,,1,,,,,,Name,name\n";
    // The help pages of the language folder: the home page and the module's.
    std::ofstream(lang.file("home.htm"), std::ios::binary) << "<html><body><h1>Home</h1></body></html>";
    std::ofstream(lang.file("tstitem.htm"), std::ios::binary)
        << "<html><body><h1>Items</h1><p><a name=\"code\">Code</a></p><p><a name=\"name\">Name</a></p>"
           "</body></html>";
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    static const FIELD4INFO fields[] = {{"CODE", 'C', 6, 0, 0}, {"NAME", 'C', 20, 0, 0}, {nullptr, 0, 0, 0, 0}};
    static const TAG4INFO tags[] = {{"CODE", "CODE", nullptr, 0, 0}, {nullptr, nullptr, nullptr, 0, 0}};
    DATA4* d = d4create(&cb, (install.data() + "/TSTITEM").c_str(), fields, tags);
    ASSERT_NE(d, nullptr);
    d4close(d);
    code4initUndo(&cb);

    // The Thai set with a main menu that holds the test commands.
    const std::string thai = std::string(QV_SOURCE_DIR) + "/resources/ui/THAI/";
    resources.Parse(ResourceKind::Menus,
                    "menu 128\n popup \"Test\"\n  item 59001 \"1. Items\"\n  item 59002 \"2. Book\"\n"
                    "  item 59003 \"3. Supervisor\"\n  item 59004 \"4. Own\"\n  item 45020 \"6. Customers\"\n"
                    " end\nend\n",
                    "menus.txt");
    resources.Parse(ResourceKind::Accelerators, readFile(thai + "accelerators.txt"), "accelerators.txt");
    resources.Parse(ResourceKind::Strings, readFile(thai + "strings.txt"), "strings.txt");
    resources.Parse(ResourceKind::Strings, readFile(thai + "strings-commands.txt"), "strings-commands.txt");
    ASSERT_TRUE(resources.Errors().empty()) << resources.Errors()[0].Text();
    InstallBuiltInResources();
    SetActiveResources(&resources);

    const std::string data = install.data();
    auto factory = [data] {
      auto* frame = new RecordingFrame;
      auto* form = new ItemForm(data);
      form->FirstUpdate();
      static const CallbackEntry none[] = {{nullptr, nullptr}};
      form->LoadScreen("TSTITEM", none);
      frame->Create(form, kRecordToolbar, kRecordToolbarCount);
      return frame;
    };
    AddLaunchEntry({kItemCommand, "CTstItemFrame", 0, true, false, false, 0});
    AddLaunchEntry({kBookCommand, "CTstBookFrame", 0, true, true, false, 0});
    AddLaunchEntry({kLevelCommand, "CTstLevelFrame", 9, true, false, false, 0});
    for (unsigned c : kRegistered) RegisterFrameFactory(c, factory);
    AddLaunchEntry({kOwnCommand, "CTstOwnFrame", 0, true, false, false, 0});
    RegisterFrameFactory(kOwnCommand, [data] {
      auto* frame = new OwnCommandsFrame;
      auto* form = new ItemForm(data);
      form->FirstUpdate();
      static const CallbackEntry none[] = {{nullptr, nullptr}};
      form->LoadScreen("TSTITEM", none);
      static const int tools[] = {kCmdAdd, kCmdEdit, kToolSeparator, kOwnWriting, kOwnReading};
      frame->Create(form, tools, static_cast<int>(std::size(tools)));
      return frame;
    });

    main = std::make_unique<CMainFrame>();
    ASSERT_TRUE(main->ReloadMenus());
    main->resize(900, 600);
    main->show();
  }

  void TearDown() override {
    CloseHelpViewer();
    main.reset();
    UnregisterCommandHandler(45014);
    for (unsigned c : kRegistered) {
      UnregisterFrameFactory(c);
      RemoveAddedLaunchEntry(c);
    }
    SetMenuDocType(nullptr);
    InstallBuiltInResources();
    SetLoginPrompt(nullptr);
    SetMessagePresenter(nullptr);
    SetLanguageDir(nullptr);
    CloseAllTables(&qv);
    code4initUndo(&qv.cb4);
  }

  QList<QMdiSubWindow*> windows() const { return main->mdiClient()->subWindowList(QMdiArea::CreationOrder); }
  void choose(unsigned command) {
    QAction* action = FindMenuCommand(main->menuBar(), static_cast<int>(command));
    ASSERT_NE(action, nullptr) << command;
    action->trigger();
    QCoreApplication::processEvents();
  }
  static ItemForm* formOf(QMdiSubWindow* w) {
    auto* frame = dynamic_cast<CModuleFrame*>(w);
    return frame != nullptr ? static_cast<ItemForm*>(frame->Form()) : nullptr;
  }
  static void click(CModuleFrame* frame, int command) {
    QToolButton* button = frame->ToolBar()->Button(command);
    ASSERT_NE(button, nullptr) << command;
    ASSERT_TRUE(button->isEnabled()) << command;
    QTest::mouseClick(button, Qt::LeftButton);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
  }
  static void type(CDataForm* form, const char* field, const char* text) {
    QWidget* edit = form->FindField(field)->control;
    edit->setFocus();
    QCoreApplication::processEvents();
    QTest::keyClicks(edit, text);
  }

  qvtest::Installation install;
  qvtest::TempDir lang;
  RecordedBoxes boxes;
  CancelledAuthorisation authorisation;
  ResourceSet resources;
  std::unique_ptr<CMainFrame> main;
};

TEST_F(ModuleFrameTest, AMenuCommandOpensItsWindowOnceAndBringsItForwardAfterwards) {
  choose(kItemCommand);
  ASSERT_EQ(windows().size(), 1);
  QMdiSubWindow* items = windows()[0];
  EXPECT_EQ(FrameClassOf(items), "CTstItemFrame");
  EXPECT_EQ(CurrentCommand(), kItemCommand);
  ASSERT_NE(formOf(items), nullptr);
  EXPECT_EQ(formOf(items)->GetMode(), 0);

  // Another module in front; the same command again brings the first back
  // without a second window and without changing the current command.
  choose(kBookCommand);
  ASSERT_EQ(windows().size(), 2);
  EXPECT_EQ(main->mdiClient()->activeSubWindow(), windows()[1]);
  SetCurrentCommand(1);
  items->showMinimized();
  choose(kItemCommand);
  EXPECT_EQ(windows().size(), 2);
  EXPECT_EQ(main->mdiClient()->activeSubWindow(), items);
  EXPECT_FALSE(items->isMinimized());
  EXPECT_EQ(CurrentCommand(), 1u);

  // The application's search: any window, or the one of a class.
  EXPECT_NE(CAccountingApp::ActivateOpenFrame(nullptr, nullptr), nullptr);
  EXPECT_EQ(CAccountingApp::ActivateOpenFrame("CTstBookFrame", nullptr), windows()[1]);
  EXPECT_EQ(main->mdiClient()->activeSubWindow(), windows()[1]);
  EXPECT_EQ(CAccountingApp::ActivateOpenFrame("CNoSuchFrame", nullptr), nullptr);
}

TEST_F(ModuleFrameTest, ADocumentCommandOpensOneWindowPerBook) {
  SetMenuDocType("IV");
  choose(kBookCommand);
  SetMenuDocType("RE");
  choose(kBookCommand);
  SetMenuDocType("IV");
  choose(kBookCommand);
  ASSERT_EQ(windows().size(), 2);
  EXPECT_EQ(FrameKeyOf(windows()[0]), "IV");
  EXPECT_EQ(FrameKeyOf(windows()[1]), "RE");
  EXPECT_EQ(main->mdiClient()->activeSubWindow(), windows()[0]);
  EXPECT_EQ(dynamic_cast<CModuleFrame*>(windows()[1])->FrameKey(), "RE");
}

// The book named for one window (a document's voucher shown in its
// journal) is not carried to the next window opened from a plain menu
// entry: that one shows its own series.
TEST_F(ModuleFrameTest, ABookNamedForOneWindowIsNotCarriedToTheNext) {
  PrepareVoucherView(&qv, "02", "RV0000123");
  main->OnCommand(static_cast<int>(kCommandVoucherView));
  ASSERT_EQ(windows().size(), 1);
  EXPECT_EQ(FrameKeyOf(windows()[0]), "RV");
  EXPECT_EQ(GetMenuDocType(), nullptr);
  choose(kBookCommand);
  ASSERT_EQ(windows().size(), 2);
  EXPECT_EQ(FrameKeyOf(windows()[1]), "");
}

TEST_F(ModuleFrameTest, TheSharedKeysAndTheActivationReachTheFrame) {
  choose(kItemCommand);
  auto* frame = dynamic_cast<RecordingFrame*>(windows().at(0));
  ASSERT_NE(frame, nullptr);
  // The module's code goes to the status bar when its window is activated.
  EXPECT_FALSE(boxes.modules.empty());
  EXPECT_EQ(boxes.modules.empty() ? "" : boxes.modules.back(), "ISTST");

  // Keys of the shared table 129: inquiry (Alt+K) and change code (Ctrl+G).
  QWidget* code = formOf(frame)->FindField("CODE")->control;
  code->setFocus();
  QTest::keyClick(code, Qt::Key_K, Qt::AltModifier);
  QTest::keyClick(code, Qt::Key_G, Qt::ControlModifier);
  EXPECT_EQ(frame->commands, (std::vector<int>{kCmdInquiry, kCmdChangeCode}));
}

TEST_F(ModuleFrameTest, FormsAskForTheVoucherOfADocumentAndTheItemToReorder) {
  // The document's journal book is the Cash Receipts Journal (GL 02, its
  // books' prefix RV); the voucher is not in the journal, so it counts as
  // posted and opens in the entry window of that book.
  PrepareVoucherView(&qv, "02", "RV0000123");
  EXPECT_STREQ(GetMenuDocType(), "RV");
  EXPECT_STREQ(KeptVoucherNumber(), "RV0000123");
  EXPECT_EQ(KeptVoucherPosted(), 1);
  main->OnCommand(static_cast<int>(kCommandVoucherView));
  ASSERT_EQ(windows().size(), 1);
  auto* journal = dynamic_cast<RecordingFrame*>(windows()[0]);
  EXPECT_EQ(FrameClassOf(journal), "CGLEntFrame");
  EXPECT_EQ(FrameKeyOf(journal), "RV");
  EXPECT_EQ(journal->commands, std::vector<int>{static_cast<int>(kCommandVoucherView)});
  // Asked again: the same window moves to the voucher.
  main->OnCommand(static_cast<int>(kCommandVoucherView));
  EXPECT_EQ(windows().size(), 1);
  EXPECT_EQ(journal->commands.size(), 2u);

  SetReorderItem("ITEM-0123456789-ABCDEFG");
  EXPECT_STREQ(ReorderItem(), "ITEM-0123456789-ABCD");  // 20 characters kept
  main->OnCommand(static_cast<int>(kCommandReorderItem));
  ASSERT_EQ(windows().size(), 2);
  auto* reorder = dynamic_cast<RecordingFrame*>(windows()[1]);
  EXPECT_EQ(FrameClassOf(reorder), "CStreoFrame");
  EXPECT_EQ(reorder->commands, std::vector<int>{static_cast<int>(kCommandReorderItem)});
  EXPECT_EQ(CurrentCommand(), kCommandReorder);
}

TEST_F(ModuleFrameTest, CommandsSentOnAndModuleDialogs) {
  // The count worksheet always opens a new window and tells it what to print.
  main->OnCommand(45432);
  main->OnCommand(45432);
  ASSERT_EQ(windows().size(), 2);
  for (QMdiSubWindow* w : windows()) {
    EXPECT_EQ(FrameClassOf(w), "CSttakRFrame");
    EXPECT_EQ(dynamic_cast<RecordingFrame*>(w)->commands, std::vector<int>{44254});
  }

  // F12: the report window at its user reports; the printer number goes to
  // the report window only while it is open.
  main->OnCommand(kCommandReportPrinter);
  EXPECT_EQ(windows().size(), 2);
  main->OnCommand(kCommandUserReports);
  ASSERT_EQ(windows().size(), 3);
  auto* reports = dynamic_cast<RecordingFrame*>(windows()[2]);
  EXPECT_EQ(FrameClassOf(reports), "CRepFrame");
  main->mdiClient()->setActiveSubWindow(windows()[0]);
  main->OnCommand(kCommandReportPrinter);
  EXPECT_EQ(main->mdiClient()->activeSubWindow(), reports);
  EXPECT_EQ(reports->commands, (std::vector<int>{kCommandUserReports, kCommandReportPrinter}));

  // A module's dialog runs with the command set as the current one.
  std::vector<unsigned> ran;
  RegisterCommandHandler(45014, [&] { ran.push_back(CurrentCommand()); });
  main->OnCommand(45014);
  EXPECT_EQ(ran, std::vector<unsigned>{45014});
}

TEST_F(ModuleFrameTest, AUserBelowTheLevelIsAskedForASupervisorAndGetsNoWindow) {
  choose(kLevelCommand);
  EXPECT_EQ(authorisation.levels, std::vector<int>{9});
  EXPECT_TRUE(windows().isEmpty());
  EXPECT_EQ(CurrentCommand(), kLevelCommand);
}

TEST_F(ModuleFrameTest, ACommandWithoutAWindowYetSaysSoInTheStatusBar) {
  main->OnCommand(45020);  // the customer file: its module is not built here
  EXPECT_TRUE(windows().isEmpty());
  EXPECT_EQ(main->statusPane(CMainFrame::kPaneMessage)->text(), "คำสั่ง 45020 ยังไม่มีหน้าต่างให้เปิด");
}

TEST_F(ModuleFrameTest, PromptsInTheStatusBarAndToolTipsOnTheButtons) {
  // A menu entry under the mouse shows its command's prompt.
  QAction* customers = FindMenuCommand(main->menuBar(), 45020);
  ASSERT_NE(customers, nullptr);
  customers->hover();
  EXPECT_EQ(main->statusPane(CMainFrame::kPaneMessage)->text(), "เปิดหน้าต่างแฟ้มลูกค้า");

  choose(kItemCommand);
  auto* frame = dynamic_cast<CModuleFrame*>(windows().at(0));
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->ToolBar()->Button(kCmdAdd)->toolTip(), "เพิ่ม");
  EXPECT_EQ(frame->ToolBar()->Button(kCmdSave)->toolTip(), "บันทึก");
  boxes.status.clear();
  for (QAction* a : frame->ToolBar()->actions())
    if (a->data().toInt() == kCmdFirst) a->hover();
  ASSERT_FALSE(boxes.status.empty());
  EXPECT_EQ(FromCp874(boxes.status.back()), "ไปที่ข้อมูลแรก");
}

TEST_F(ModuleFrameTest, F1OpensTheHelpOfTheFormAtTheFieldOrTheHomePage) {
  // No window open: the home page.
  main->activateWindow();
  QTest::keyClick(main.get(), Qt::Key_F1);
  ASSERT_TRUE(HelpViewer()->isVisible());
  EXPECT_EQ(HelpViewer()->Page(), "home.htm");
  CloseHelpViewer();

  // On a field of the form while adding: the form's page at the field.
  choose(kItemCommand);
  ItemForm* form = formOf(windows().at(0));
  form->RecordAdd();
  ASSERT_EQ(form->GetMode(), 1);
  QWidget* name = form->FindField("NAME")->control;
  name->setFocus();
  QTest::keyClick(name, Qt::Key_F1);
  EXPECT_EQ(HelpViewer()->Page(), "tstitem.htm");
  EXPECT_EQ(HelpViewer()->Anchor(), "name");
  EXPECT_TRUE(HelpViewer()->Browser()->toPlainText().contains("Items"));
  form->RecordCancel();

  // A page the folder lacks opens the home page; a topic cannot leave the folder.
  EXPECT_TRUE(ShowHelpTopic("::/nosuch.htm#x"));
  EXPECT_EQ(HelpViewer()->Page(), "home.htm");
  EXPECT_TRUE(ShowHelpTopic("::/../tstitem.htm"));
  EXPECT_EQ(HelpViewer()->Page(), "home.htm");
}

TEST_F(ModuleFrameTest, TheToolbarRunsTheRecordCycleOfTheForm) {
  choose(kItemCommand);
  auto* frame = dynamic_cast<CModuleFrame*>(windows().at(0));
  ASSERT_NE(frame, nullptr);
  ItemForm* form = formOf(frame);
  frame->UpdateButtons();
  EXPECT_FALSE(frame->ToolBar()->Button(kCmdSave)->isEnabled());
  EXPECT_FALSE(frame->ToolBar()->Button(kCmdFirst)->isEnabled());  // no record yet

  for (const char* code : {"B2", "A1", "C3"}) {
    click(frame, kCmdAdd);
    ASSERT_EQ(form->GetMode(), 1) << code;
    frame->UpdateButtons();
    EXPECT_TRUE(frame->ToolBar()->Button(kCmdSave)->isEnabled());
    type(form, "CODE", code);
    type(form, "NAME", "Item");
    click(frame, kCmdSave);
    ASSERT_EQ(form->GetMode(), 0) << code;
  }
  ASSERT_EQ(d4recCount(form->table), 3);
  frame->UpdateButtons();
  click(frame, kCmdFirst);
  EXPECT_EQ(std::string(f4str(d4field(form->table, "CODE")), 2), "A1");
  click(frame, kCmdLast);
  EXPECT_EQ(std::string(f4str(d4field(form->table, "CODE")), 2), "C3");
  click(frame, kCmdPrevious);
  EXPECT_EQ(std::string(f4str(d4field(form->table, "CODE")), 2), "B2");

  // A clerk without the add right, the window opened again from the menu:
  // the button is off and the command sent anyway gets the message.
  qvtest::LogInWithRights("NOADD", "YNYYYYY");
  for (QMdiSubWindow* w : windows()) delete w;
  QCoreApplication::processEvents();
  choose(kItemCommand);
  frame = dynamic_cast<CModuleFrame*>(windows().at(0));
  ASSERT_NE(frame, nullptr);
  form = formOf(frame);
  frame->UpdateButtons();
  EXPECT_FALSE(frame->ToolBar()->Button(kCmdAdd)->isEnabled());
  boxes.numbers.clear();
  frame->OnFrameCommand(kCmdAdd);
  QCoreApplication::processEvents();
  EXPECT_EQ(boxes.numbers, std::vector<int>{1020});
  EXPECT_EQ(form->GetMode(), 0);
  EXPECT_EQ(d4recCount(form->table), 3);
  qvtest::LogOut();
}

// A command of a window's own that is declared neither writing nor read-only
// is taken as writing: a clerk without the edit right finds its button
// greyed and, sent anyway through the main window, it is refused with the
// edit right's message and writes nothing; a shared command that writes
// nothing stays his. With the edit right both run.
TEST_F(ModuleFrameTest, AnOwnCommandNoRuleKnowsNeedsTheEditRight) {
  struct Case {
    const char* user;
    const char* letters;
    bool writes;
  } cases[] = {{"NOEDIT", "YYNYYYY", false}, {"CLERK", "YYYYYYY", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user);
    qvtest::LogInWithRights(c.user, c.letters);
    choose(kOwnCommand);
    auto* frame = dynamic_cast<OwnCommandsFrame*>(windows().at(0));
    ASSERT_NE(frame, nullptr);
    ItemForm* form = formOf(frame);
    frame->UpdateButtons();
    EXPECT_EQ(frame->ToolBar()->Button(kOwnWriting)->isEnabled(), c.writes);
    EXPECT_TRUE(frame->ToolBar()->Button(kOwnReading)->isEnabled());
    const long items = d4recCount(form->table);
    boxes.numbers.clear();
    main->OnCommand(kOwnWriting);
    main->OnCommand(kOwnReading);
    QCoreApplication::processEvents();
    EXPECT_EQ(boxes.numbers, c.writes ? std::vector<int>{} : std::vector<int>{1021});
    EXPECT_EQ(d4recCount(form->table), items + (c.writes ? 1 : 0));
    EXPECT_EQ(frame->reads, 1);
    for (QMdiSubWindow* w : windows()) delete w;
    QCoreApplication::processEvents();
    qvtest::LogOut();
  }
}

}  // namespace
