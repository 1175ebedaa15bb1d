// The rights of a user in the module windows, as a clerk meets them: users
// made as the user form makes them, rights records as its grids write them,
// the login through the login dialog, every window opened through its menu
// entry over the demonstration company. A right the records deny is greyed
// on the window's toolbar and, sent anyway (a key, a posted command), is
// refused with its message and writes nothing.
#include <gtest/gtest.h>

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/demo_company.h"
#include "app/startup.h"
#include "base/cp874literal.h"
#include "data/company.h"
#include "forms/moduleframe_qt.h"
#include "forms/remarks.h"
#include "grid/gridctrl_qt.h"
#include "qvtables.h"
#include "setup/codetypes.h"
#include "setup/frame_fixture.h"
#include "setup/users.h"
#include "shell/launcher_qt.h"
#include "shell/mainframe_qt.h"
#include "shell/modules.h"
#include "shell/windowrights.h"
#include "shell/resources_qt.h"
#include "shell/rights.h"
#include "shell/security_fixture.h"

namespace {

constexpr int kLibNoAdd = 1020;
constexpr int kLibNoEdit = 1021;
constexpr int kLibNoDelete = 1022;
constexpr int kLibNoPrint = 1023;
constexpr int kLibNoCancel = 1018;

// Every file of a folder, byte for byte.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    files[entry.path().filename().string()] = bytes.str();
  }
  return files;
}

std::vector<std::string> Changed(const std::map<std::string, std::string>& before,
                                 const std::map<std::string, std::string>& after) {
  std::vector<std::string> names;
  for (const auto& [name, bytes] : after) {
    auto it = before.find(name);
    if (it == before.end() || it->second != bytes) names.push_back(name);
  }
  for (const auto& [name, bytes] : before)
    if (after.find(name) == after.end()) names.push_back(name + " (gone)");
  return names;
}

class RightsInModuleWindows : public qvtest::SetupScreenTest {
 protected:
  void SetUp() override {
    qvtest::SetupScreenTest::SetUp();
    InstallProgramParts();
    // The demonstration company: records to edit, delete and print.
    qvtest::GenerateDemoCompanyInto(install, lang.path());
    SetCurrentCompanyCode("DAT");
    SetLoginPrompt(&prompt);
  }
  void TearDown() override {
    closeWindows();
    main.reset();
    SetLoginPrompt(nullptr);
    ReleaseProgramParts();
    ResetUserProfile();
    SetCurrentCompanyCode("");
    SetCurrentCommand(0);
    qvtest::SetupScreenTest::TearDown();
  }

  // A user as the user form adds him (his first password set by the
  // administrator), with his rights lines as its grid writes them: letters
  // access, add, edit, delete, print, cancel, approve.
  void addUser(const char* id, int level, char status, const std::vector<std::pair<const char*, const char*>>& lines) {
    DATA4* users = UseSCUSER(qv);
    ASSERT_NE(users, nullptr);
    SCUSER_FLD* f = GetFldSCUSER(qv);
    d4blank(users);
    f4assign(f->reccod, id);
    f4assignChar(f->authlev, static_cast<char>('0' + level));
    f4assignChar(f->secure, '1');
    f4assignChar(f->status, status);
    f4assignChar(f->language, 'E');
    ASSERT_EQ(AppendSecurityRecord(qv, kUserRecord, "first1"), 0);
    DATA4* acc = UseSCACCLV(qv);
    ASSERT_NE(acc, nullptr);
    SCACCLV_FLD* r = GetFldSCACCLV(qv);
    for (const auto& [module, letters] : lines) {
      d4blank(acc);
      f4assign(r->filename, module);
      f4assign(r->accessid, id);
      FIELD4* rights[] = {r->rgtaccess, r->rgtadd, r->rgtedit, r->rgtdelete, r->rgtprint, r->rgtcancel, r->rgtapprove};
      for (int i = 0; i < 7; ++i) f4assignChar(rights[i], letters[i]);
      ASSERT_EQ(d4append(acc), 0);
    }
    CloseSCACCLV(qv);
    CloseSCUSER(qv);
  }

  // The login dialog as the user meets it the first time: his password,
  // then a password of his own; then the main window with his menus.
  void logIn(const char* id) {
    closeWindows();
    main.reset();
    ResetUserProfile();
    prompt.type(id, "first1");
    prompt.type(id, "first1", "mine22", "mine22");
    ASSERT_EQ(LoginUser(&qv), 1);
    ASSERT_STREQ(qvtest_trim(CurrentUser().userId).c_str(), id);
    main = std::make_unique<CMainFrame>();
    ASSERT_TRUE(main->ReloadMenus());
    main->BuildMenuFromRights();
    main->setGeometry(0, 0, 1024, 768);
    main->show();
    QApplication::setActiveWindow(main.get());
    Settle();
  }
  static std::string qvtest_trim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }

  // The menu entry of a command: itself, or the first book's entry of a
  // document command.
  QAction* menuEntry(unsigned command) {
    if (QAction* a = FindMenuCommand(main->menuBar(), static_cast<int>(command))) return a;
    const std::vector<UserMenuEntry>& entries = UserMenu();
    for (size_t i = 0; i < entries.size(); ++i)
      if (entries[i].command == command)
        return FindMenuCommand(main->menuBar(), static_cast<int>(kUserMenuFirst + i));
    return nullptr;
  }

  CModuleFrame* open(unsigned command) {
    QAction* entry = menuEntry(command);
    EXPECT_NE(entry, nullptr) << "no menu entry";
    if (entry == nullptr) return nullptr;
    EXPECT_TRUE(entry->isEnabled()) << "menu entry greyed";
    entry->trigger();
    Settle();
    auto* frame = dynamic_cast<CModuleFrame*>(main->mdiClient()->activeSubWindow());
    EXPECT_NE(frame, nullptr) << "no module window";
    if (frame != nullptr) frame->UpdateButtons();
    return frame;
  }

  // A stock issue saved through its window as its user saves it (Add,
  // F9, Esc out of the lines); its number.
  std::string newStockIssue() {
    CModuleFrame* frame = open(45415);
    if (frame == nullptr) return "";
    frame->OnFrameCommand(kCmdAdd);
    Settle();
    frame->OnFrameCommand(kCmdSave);
    Settle();
    frame->OnFrameCommand(kCmdCancel);
    Settle();
    CDataForm* form = frame->Form();
    form->GoLast();
    const std::string number = qvtest_trim(f4str(d4field(form->currentTable, "DOCNUM")));
    EXPECT_EQ(number.compare(0, 2, "OU"), 0) << ::testing::PrintToString(boxes.numbers);
    closeWindows();
    return number;
  }

  void closeWindows() {
    if (main == nullptr) return;
    for (QMdiSubWindow* w : main->mdiClient()->subWindowList()) delete w;
    Settle();
  }

  // The activity log's entries as event + key, in their order.
  std::vector<std::string> logEntries() {
    std::vector<std::string> out;
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    cb.errOpen = 0;
    if (DATA4* d = d4open(&cb, (install.secure() + "/ISLOG").c_str())) {
      for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
        out.push_back(qvtest_trim(f4str(d4field(d, "EVENT"))) + " " + qvtest_trim(f4str(d4field(d, "RECKEY"))) +
                      " " + qvtest_trim(f4str(d4field(d, "USERID"))) + "/" + qvtest_trim(f4str(d4field(d, "AUTHID"))));
    }
    code4initUndo(&cb);
    return out;
  }

  std::unique_ptr<CMainFrame> main;
  qvtest::ScriptedLoginPrompt prompt;
};

struct Window {
  const char* name;
  unsigned command;
  bool document;  // has Cancel document
};

std::vector<Window> EveryModulesWindow() {
  return {
      {"sales document", 45026, true},   {"purchase document", 45010, true}, {"receipt", 45024, true},
      {"payment", 45008, true},          {"stock document", 45415, true},    {"stock file", 45416, false},
      {"customer file", 45020, false},   {"journal voucher", 45057, true},   {"bank accounts", 45032, false},
      {"fixed-asset file", 45056, false}, {"code table", CodeTypes().front().command, false},
  };
}

// One user per right, whose only record (on the whole system) denies it:
// every module inherits the record through the menu.
TEST_F(RightsInModuleWindows, EachDeniedRightIsGreyedAndRefusedInEveryModulesWindow) {
  struct Denied {
    const char* user;
    const char* letters;
    int byte;
    int command;
    int message;
    bool documentsOnly;
  } denied[] = {
      {"NOADD", "YNYYYYY", 2, kCmdAdd, kLibNoAdd, false},
      {"NOEDIT", "YYNYYYY", 3, kCmdEdit, kLibNoEdit, false},
      {"NODEL", "YYYNYYY", 4, kCmdDelete, kLibNoDelete, false},
      {"NOPRINT", "YYYYNYY", 5, kCmdPrint, kLibNoPrint, false},
      {"NOCANCEL", "YYYYYNY", 6, kCmdCancelDocument, kLibNoCancel, true},
  };
  for (const Denied& d : denied) addUser(d.user, 5, ' ', {{RootRightsCode(), d.letters}});
  // A stock document to stand on: the demonstration company has none.
  addUser("MAKER", 5, ' ', {{RootRightsCode(), "YYYYYYY"}});
  logIn("MAKER");
  ASSERT_FALSE(newStockIssue().empty());

  for (const Denied& d : denied) {
    SCOPED_TRACE(d.user);
    logIn(d.user);
    for (const Window& w : EveryModulesWindow()) {
      if (d.documentsOnly && !w.document) continue;
      SCOPED_TRACE(w.name);
      CModuleFrame* frame = open(w.command);
      ASSERT_NE(frame, nullptr);
      CDataForm* form = frame->Form();
      std::vector<int> expected(8, 1);
      expected[static_cast<size_t>(d.byte)] = 0;
      EXPECT_EQ(std::vector<int>(form->rights.begin(), form->rights.end()), expected);
      // Greyed: the state rule, and the toolbar's button where it has one.
      EXPECT_FALSE(form->CommandEnabled(d.command));
      QToolButton* button = frame->ToolBar() != nullptr ? frame->ToolBar()->Button(d.command) : nullptr;
      if (button != nullptr) {
        EXPECT_FALSE(button->isEnabled());
      }
      // Sent anyway: refused with the right's message, nothing written.
      const auto before = Snapshot(install.data());
      boxes.numbers.clear();
      frame->OnFrameCommand(d.command);
      Settle();
      EXPECT_EQ(boxes.numbers, std::vector<int>{d.message});
      EXPECT_EQ(form->GetMode(), 0);
      EXPECT_EQ(Changed(before, Snapshot(install.data())), std::vector<std::string>{});
      closeWindows();
    }
  }
}

// A user without a record of his own for a module works with what the
// menu gave the module; one with a record for the module and its book
// works with that record, in the window as in the menu.
TEST_F(RightsInModuleWindows, AWindowTakesTheRightsOfItsModuleAndBook) {
  addUser("CLERK", 5, ' ',
          {{RootRightsCode(), "YYYYYYY"}, {QV_CP874("สินค้า2"), "YNNNNNN"}, {QV_CP874("ขาย4"), "YYLNSNN"}});
  logIn("CLERK");
  struct Case {
    unsigned command;
    std::vector<int> rights;
  } cases[] = {
      {45416, {1, 1, 0, 0, 0, 0, 0, 0}},  // the stock file: its own record
      {45026, {1, 1, 1, 2, 0, 3, 0, 0}},  // credit sales: "L" edit, "S" print
      {45020, {1, 1, 1, 1, 1, 1, 1, 1}},  // the customer file: the whole system's
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    CModuleFrame* frame = open(c.command);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(std::vector<int>(frame->Form()->rights.begin(), frame->Form()->rights.end()), c.rights);
    closeWindows();
  }
  // The clerk of the issue: the stock file refuses Add before anything is typed.
  CModuleFrame* frame = open(45416);
  ASSERT_NE(frame, nullptr);
  const auto before = Snapshot(install.data());
  boxes.numbers.clear();
  frame->OnFrameCommand(kCmdAdd);
  Settle();
  EXPECT_EQ(boxes.numbers, std::vector<int>{kLibNoAdd});
  EXPECT_EQ(frame->Form()->GetMode(), 0);
  EXPECT_EQ(Changed(before, Snapshot(install.data())), std::vector<std::string>{});
}

// A cancelled stock document is deleted by a user of level 9 with the
// delete right, or with a level-9 supervisor's authorisation (logged when
// his right is logged), and its remark lines go with it in the same save.
TEST_F(RightsInModuleWindows, ACancelledStockDocumentIsDeletedAtLevelNineWithItsRemarks) {
  addUser("CHIEF", 8, ' ', {{RootRightsCode(), "YYYYYYY"}});
  addUser("BOSS", 9, ' ', {{RootRightsCode(), "YYYLYYY"}});
  boxes.answers[617] = kButtonOk;  // cancel the document?

  // The document on screen, cancelled, with a remark line stored as the
  // remark editor stores it.
  auto cancelled = [&](CModuleFrame* frame) {
    CDataForm* form = frame->Form();
    form->GoLast();
    const std::string number = qvtest_trim(f4str(d4field(form->currentTable, "DOCNUM")));
    frame->OnFrameCommand(kCmdCancelDocument);
    Settle();
    form->RereadRecord();
    EXPECT_EQ(f4str(d4field(form->currentTable, "DOCSTAT"))[0], 'C') << number << ::testing::PrintToString(boxes.numbers);
    RemarkBuffer remarks;
    remarks.key = f4str(d4field(form->currentTable, "DOCNUM"));  // the whole field, as the window keys it
    LoadRemarkLines(&form->formDb, &remarks);
    f4assign(d4fieldJ(form->formDb.ISFLD_data, kRemarkFirstIsfldField + 1), "Cancelled: wrong location");
    EXPECT_EQ(StoreRemarkLines(&form->formDb, &remarks), 1);
    return number;
  };
  auto present = [&](const std::string& table, const std::string& field, const std::string& key) {
    int found = 0;
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    DATA4* d = d4open(&cb, (install.data() + "/" + table).c_str());
    for (int rc = d == nullptr ? -1 : d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
      if (!d4deleted(d) && std::string(f4str(d4field(d, field.c_str()))).compare(0, key.size(), key) == 0) ++found;
    code4initUndo(&cb);
    return found;
  };

  // Level 8: refused unless a level-9 supervisor authorises.
  logIn("CHIEF");
  ASSERT_FALSE(newStockIssue().empty());
  CModuleFrame* frame = open(45415);
  ASSERT_NE(frame, nullptr);
  const std::string first = cancelled(frame);
  ASSERT_EQ(present("ARTRNRM.DBF", "DOCNUM", first), 1);
  const size_t asked = prompt.requests.size();
  frame->OnFrameCommand(kCmdDelete);  // the authorisation is cancelled
  Settle();
  ASSERT_EQ(prompt.requests.size(), asked + 1);
  EXPECT_EQ(prompt.requests.back().mode, LoginMode::kAuthorize);
  EXPECT_EQ(prompt.requests.back().requiredLevel, 9);
  EXPECT_EQ(present("STTRN.DBF", "DOCNUM", first), 1);
  EXPECT_EQ(present("ARTRNRM.DBF", "DOCNUM", first), 1);
  prompt.type("BOSS", "first1");
  frame->OnFrameCommand(kCmdDelete);
  Settle();
  EXPECT_EQ(present("STTRN.DBF", "DOCNUM", first), 0);
  EXPECT_EQ(present("ARTRNRM.DBF", "DOCNUM", first), 0);
  const std::vector<std::string> log = logEntries();
  EXPECT_NE(std::find(log.begin(), log.end(), "63 " + first + " CHIEF/BOSS"), log.end())
      << ::testing::PrintToString(log);

  // Level 9 with the delete right: no authorisation asked.
  logIn("BOSS");
  ASSERT_FALSE(newStockIssue().empty());
  frame = open(45415);
  ASSERT_NE(frame, nullptr);
  const std::string second = cancelled(frame);
  const size_t before = prompt.requests.size();
  frame->OnFrameCommand(kCmdDelete);
  Settle();
  EXPECT_EQ(prompt.requests.size(), before);
  EXPECT_EQ(present("STTRN.DBF", "DOCNUM", second), 0);
  EXPECT_EQ(present("ARTRNRM.DBF", "DOCNUM", second), 0);
}

// A right marked "L", and every right of a user whose status is "S", is
// allowed and logged: a code added and deleted in a code table writes one
// activity-log entry each, under the code, the user and the module.
TEST_F(RightsInModuleWindows, LoggedRightsAndLoggedUsersWriteTheActivityLog) {
  addUser("LOGGED", 5, ' ', {{RootRightsCode(), "YLYLYYY"}});
  addUser("WATCHED", 5, 'S', {{RootRightsCode(), "YYYYYYY"}});
  struct Case {
    const char* user;
    const char* code;
  } cases[] = {{"LOGGED", "Z1"}, {"WATCHED", "Z2"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user);
    logIn(c.user);
    CModuleFrame* frame = open(45406);
    ASSERT_NE(frame, nullptr);
    CDataForm* form = frame->Form();
    EXPECT_EQ(form->rights[kRightAdd], 2);
    EXPECT_EQ(form->rights[kRightDelete], 2);
    const size_t before = logEntries().size();
    CGridCtrl* grid = firstGrid(form);
    ASSERT_NE(grid, nullptr);
    form->RunCommand(kCmdAdd);
    Settle();
    for (const char* text : {c.code, "Logged code"}) {
      ASSERT_NE(grid->EditorWindow(), nullptr);
      QTest::keyClick(grid->EditorWindow(), Qt::Key_A, Qt::ControlModifier);
      QTest::keyClicks(grid->EditorWindow(), QString::fromLatin1(text));
      QTest::keyClick(grid->EditorWindow(), Qt::Key_Tab);
      Settle();
    }
    const long records = d4recCount(form->currentTable);
    for (int i = 0; i < 12 && d4recCount(form->currentTable) == records && grid->EditorWindow() != nullptr; ++i) {
      QTest::keyClick(grid->EditorWindow(), Qt::Key_Tab);
      Settle();
    }
    form->RunCommand(kCmdCancel);
    Settle();
    // The new code, chosen in the grid, deleted.
    bool found = false;
    for (int row = grid->GetFixedRowCount(); row < grid->GetRowCount() && !found; ++row)
      if (qvtest_trim(grid->GetItemText(row, 1)) == c.code) {
        grid->SetFocusCell(row, 1);
        grid->SetSelectedRange(row, 0, row, grid->GetColumnCount() - 1);
        grid->setFocus();
        Settle();
        found = true;
      }
    ASSERT_TRUE(found) << ::testing::PrintToString(boxes.numbers);
    form->RunCommand(kCmdDelete);
    Settle();
    const std::vector<std::string> log = logEntries();
    ASSERT_GE(log.size(), before);
    EXPECT_EQ(std::vector<std::string>(log.begin() + static_cast<long>(before), log.end()),
              (std::vector<std::string>{std::string("60 ") + c.code + " " + c.user + "/",
                                        std::string("63 ") + c.code + " " + c.user + "/"}));
    closeWindows();
  }
}

}  // namespace
