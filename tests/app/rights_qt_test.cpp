// The rights of a user in the module windows, as a clerk meets them: users
// made as the user form makes them, rights records as its grids write them,
// the login through the login dialog, every window opened through its menu
// entry over the demonstration company. A right the records deny is greyed
// on the window's toolbar and, sent anyway (a key, a posted command), is
// refused with its message and writes nothing.
#include <gtest/gtest.h>

#include <QDialog>
#include <QPointer>
#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/demo_company.h"
#include "app/demo_program.h"
#include "app/keyplayer_qt.h"
#include "app/startup.h"
#include "base/cp874literal.h"
#include "data/company.h"
#include "forms/moduleframe_qt.h"
#include "ledger/famasform_qt.h"
#include "forms/remarks.h"
#include "forms/smalldlg_qt.h"
#include "grid/gridctrl_qt.h"
#include "grid/selectlist_qt.h"
#include "payables/appayment.h"
#include "qvtable_aprcpcq.h"
#include "qvtable_scacclv.h"
#include "qvtable_scuser.h"
#include "report/rwtdialogs.h"
#include "report/rwtpreview_qt.h"
#include "report/rwtprnsetup.h"
#include "report/rwtreport.h"
#include "setup/codetypes.h"
#include "setup/frame_fixture.h"
#include "setup/users.h"
#include "shell/launcher.h"
#include "shell/launcher_qt.h"
#include "shell/mainframe_qt.h"
#include "shell/modules.h"
#include "shell/windowrights.h"
#include "shell/resources_qt.h"
#include "shell/rights.h"
#include "shell/security_fixture.h"
#include "support/modalscript_qt.h"
#include "support/selectlistpicker_qt.h"
#include "support/processes.h"
#include "support/printedwords.h"

namespace {

constexpr int kLibNoAdd = 1020;
constexpr int kLibSaveLine = 1311;
constexpr int kLibNoEdit = 1021;
constexpr int kLibNoDelete = 1022;
constexpr int kLibNoPrint = 1023;
constexpr int kLibNoCancel = 1018;
constexpr int kLibNoApprove = 9810;
constexpr int kCmdApproveThis = 53520;
constexpr int kCmdCancelApproveThis = 53521;
constexpr int kCmdApproveRange = 53522;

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

// The report writer's output dialog answered "printer".
class ToPrinter : public RwtDialogs {
 public:
  ToPrinter() { SetReportDialogs(this); }
  ~ToPrinter() override { SetReportDialogs(nullptr); }
  bool AskOutput(int* choice) override {
    *choice = 2;
    return true;
  }
  int AskScope(RwtScopeRequest& request) override {
    if (!request.outputFixed) request.output = 2;
    return RwtDialogs::AskScope(request);
  }
};

// What reaches the preview (whether it may print) and the printer, in
// place of the program's preview and printer until it goes.
struct PrintCatcher {
  explicit PrintCatcher(qvtest::Installation& install) : preview(ReportPreviewer()), printerHooks(ReportPrinter()) {
    SetReportPathVariables(install.data(), install.secure());
    SetReportPreviewHook([this](const RwtPreviewRequest& r) {
      std::ifstream in(r.path, std::ios::binary);
      texts.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      previews.push_back(r.mayPrint);
    });
    SetReportPrinterHooks(qvtest::PrinterInto(printed));
  }
  ~PrintCatcher() {
    SetReportPrinterHooks(printerHooks);
    SetReportPreviewHook(preview);
    SetReportPathVariables("", "");
  }
  ReportPreviewHook preview;
  ReportPrinterHooks printerHooks;
  std::vector<int> previews;
  std::vector<std::string> texts;
  std::string printed;
};

// The system's print queue, counting the jobs the preview's prints finish.
struct SpoolerCatcher {
  SpoolerCatcher() {
    SpoolerHooks hooks;
    hooks.defaultQueue = [] { return std::string("desk"); };
    hooks.queues = [] { return std::vector<std::string>{"desk"}; };
    hooks.start = [](const std::string&, const std::string&, std::string*) { return true; };
    hooks.write = [](const char*, size_t) { return true; };
    hooks.finish = [this](std::string*) {
      ++jobs;
      return true;
    };
    SetSpoolerHooks(hooks);
    ResetPrinterSelection();
  }
  ~SpoolerCatcher() {
    SetSpoolerHooks({});
    ResetPrinterSelection();
  }
  int jobs = 0;  // finished
};

// A payment's cheque line: the table set of the payment window and the
// line's record in its lines' table.
struct MissingChequeLine {
  CQVData* db = nullptr;
  long line = 0;
};

class RightsInModuleWindows : public qvtest::DemoProgramTest {
 protected:
  void SetUp() override {
    qvtest::DemoProgramTest::SetUp();
    SetLoginPrompt(&prompt);
    // The users work in the demonstration's month, as a clerk sets the
    // working date (a fresh program starts on today's date).
    keptDate = WorkingDate();
    SetWorkingDate("20260131");
  }
  void TearDown() override {
    closeWindows();
    main.reset();
    SetLoginPrompt(nullptr);
    ReleaseProgramParts();
    ResetUserProfile();
    SetCurrentCompanyCode("");
    SetCurrentCommand(0);
    SetWorkingDate(keptDate.c_str());
    qvtest::SetupScreenTest::TearDown();
  }
  std::string keptDate;

  // A user as a supervisor adds him through the user window (his first
  // password typed twice), with his rights lines typed into its grid, each
  // module picked from its list: letters access, add, edit, delete, print,
  // cancel, approve.
  void addUser(const char* id, int level, char status, const std::vector<std::pair<const char*, const char*>>& lines) {
    if (main == nullptr || qvtest_trim(CurrentUser().userId) != "ADMIN") ASSERT_NO_FATAL_FAILURE(logInSupervisor());
    std::vector<RightsLine> typed;
    for (const auto& [module, letters] : lines) typed.push_back({"", module, letters});
    ASSERT_NO_FATAL_FAILURE(addUserThroughWindow(id, "", level, status, typed));
  }

  // A line of a rights grid as the supervisor enters it: the company and
  // the module picked from their lists (a blank company is left blank),
  // then the letters access, add, edit, delete, print, cancel, approve.
  struct RightsLine {
    std::string company;
    std::string module;  // code page 874
    const char* letters;
  };

  // The supervisor at the main window, logged in through the login dialog.
  void logInSupervisor() {
    closeWindows();
    main.reset();
    ResetUserProfile();
    prompt.type("ADMIN", qvtest::Installation::kPassword);
    ASSERT_EQ(LoginUser(&qv), 1);
    showMain();
  }

  // Text typed key by key into the window that has the focus.
  void typeKeys(const std::string& text) {
    for (char c : text) {
      QWindow* to = QGuiApplication::focusWindow() != nullptr ? QGuiApplication::focusWindow() : main->windowHandle();
      QTest::keyClick(to, c);
    }
    Settle();
  }
  // A key into the window that has the focus (a list, a dialog or the main window).
  void press(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
    if (QApplication::activeModalWidget() == nullptr) {
      key(k, m);
      return;
    }
    QTest::keyClick(QGuiApplication::focusWindow(), k, m);
    Settle();
  }
  // A header field of the form entered as a user does: a click on it, its
  // text typed over, Tab.
  void enter(CDataForm* form, const char* name, const std::string& text) {
    FieldDesc* desc = form->FindField(name);
    ASSERT_NE(desc, nullptr) << name;
    ASSERT_NE(desc->control, nullptr) << name;
    QTest::mouseClick(desc->control, Qt::LeftButton);
    desc->control->setFocus();
    Settle();
    if (auto* edit = qobject_cast<QLineEdit*>(desc->control)) edit->selectAll();
    typeKeys(text);
    press(Qt::Key_Tab);
  }
  // What a field shows whose name holds part (a related table's field).
  std::string shownText(CDataForm* form, const char* part) {
    for (const auto& f : form->fields) {
      if (f->name.find(part) == std::string::npos) continue;
      if (auto* label = qobject_cast<QLabel*>(f->control)) return label->text().trimmed().toStdString();
      if (auto* edit = qobject_cast<QLineEdit*>(f->control)) return edit->text().trimmed().toStdString();
    }
    return "(no field)";
  }
  // A code of a header field picked from the field's list (F6).
  void pick(CDataForm* form, const char* name, const std::string& code) {
    FieldDesc* desc = form->FindField(name);
    ASSERT_NE(desc, nullptr) << name;
    QTest::mouseClick(desc->control, Qt::LeftButton);
    desc->control->setFocus();
    Settle();
    qvtest::SelectListPicker picker(code);
    press(Qt::Key_F6);
    EXPECT_TRUE(picker.picked) << name;
  }
  // The rights lines typed into the grid the window is entering, the
  // company and module picked from their lists; Esc ends the grid and the
  // editing.
  void enterRightsLines(CDataForm* form, const std::vector<RightsLine>& lines) {
    Settle();
    boxes.answers[kLibSaveLine] = kButtonOk;  // "Save this record?" at the line's end
    for (const RightsLine& line : lines) {
      // A new line: Ctrl+A, unless the grid started one itself.
      FormGrid* rights = form->Grid(form->activeGrid);
      ASSERT_NE(rights, nullptr) << "not in a rights grid";
      if (rights->RowEditState() != 1) press(Qt::Key_A, Qt::ControlModifier);
      ASSERT_EQ(rights->RowEditState(), 1) << "no line started";
      if (!line.company.empty()) {
        qvtest::SelectListPicker company(line.company);
        press(Qt::Key_F6);
        EXPECT_TRUE(company.picked) << "company";
      }
      press(Qt::Key_Tab);
      qvtest::SelectListPicker module(line.module);
      press(Qt::Key_F6);
      EXPECT_TRUE(module.picked) << "module";
      // The module's name shows beside it at once.
      CGridCtrl* grid = rights->Ctrl();
      EXPECT_NE(qvtest_trim(grid->GetItemText(grid->GetFocusCell().row, 3)), "") << "no module name";
      press(Qt::Key_Tab);  // on to the sub-key
      press(Qt::Key_Tab);  // past it
      for (const char* c = line.letters; *c != 0; ++c) {
        typeKeys(std::string(1, *c));
        press(Qt::Key_Tab);
      }
    }
    // Esc leaves the next line unstarted, then the grid and the editing.
    for (int i = 0; i < 3 && form->GetMode() != 0; ++i) press(Qt::Key_Escape);
    EXPECT_EQ(form->GetMode(), 0) << ::testing::PrintToString(boxes.numbers);
  }

  // A group made through the group window: its code, its name and its
  // rights lines.
  void addGroupThroughWindow(const char* id, const char* name, const std::vector<RightsLine>& lines) {
    CModuleFrame* frame = open(45368);
    ASSERT_NE(frame, nullptr);
    CDataForm* form = frame->Form();
    key(Qt::Key_A, Qt::AltModifier);
    ASSERT_EQ(form->GetMode(), 1);
    enter(form, "RECCOD", id);
    enter(form, "RECDES", name);
    key(Qt::Key_F9);
    // Saved, the group goes on to its rights.
    ASSERT_EQ(form->GetMode(), 2) << ::testing::PrintToString(boxes.numbers);
    enterRightsLines(form, lines);
    closeWindows();
  }

  // A user made through the user window as a supervisor makes him: his id,
  // name, group picked from its list, level, status and language, his first
  // password typed twice; then his own rights lines.
  void addUserThroughWindow(const char* id, const std::string& group, int level, char status,
                            const std::vector<RightsLine>& lines) {
    CModuleFrame* frame = open(45371);
    ASSERT_NE(frame, nullptr);
    CDataForm* form = frame->Form();
    key(Qt::Key_A, Qt::AltModifier);
    ASSERT_EQ(form->GetMode(), 1);
    enter(form, "RECCOD", id);
    // A new user shows no group's name, nor the one of the record shown before.
    EXPECT_EQ(shownText(form, "SCUSERX"), "");
    enter(form, "RECDES", std::string("User ") + id);
    if (!group.empty()) {
      pick(form, "CONNECTGRP", group);
      EXPECT_NE(shownText(form, "SCUSERX"), "") << "no group name";
    }
    enter(form, "AUTHLEV", std::string(1, static_cast<char>('0' + level)));
    if (status != ' ') enter(form, "STATUS", std::string(1, status));
    enter(form, "LANGUAGE", "E");
    qvtest::ModalScript password({[](QWidget* w) {
      auto* dlg = qobject_cast<CResourceDialog*>(w);
      ASSERT_NE(dlg, nullptr) << w->metaObject()->className();
      for (int id : {28557, 28558}) {
        auto* edit = dlg->ControlAs<QLineEdit>(id);
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        QTest::keyClicks(edit, "first1");
      }
      QTest::keyClick(dlg->ControlAs<QLineEdit>(28558), Qt::Key_Return);
    }});
    key(Qt::Key_F9);
    EXPECT_TRUE(qvtest::WaitFor([&] { return password.done(); }));
    Settle();
    ASSERT_EQ(form->GetMode(), 2) << ::testing::PrintToString(boxes.numbers);
    enterRightsLines(form, lines);
    closeWindows();
  }

  void showMain() {
    main = std::make_unique<CMainFrame>();
    ASSERT_TRUE(main->ReloadMenus());
    main->BuildMenuFromRights();
    main->setGeometry(0, 0, 1024, 768);
    main->show();
    QApplication::setActiveWindow(main.get());
    Settle();
  }

  // The login dialog as the user meets it the first time: his password,
  // then a password of his own; then the main window with his menus.
  void logIn(const char* id) {
    closeWindows();
    main.reset();
    ResetUserProfile();
    // The first time his own password replaces the one he was given.
    if (ownPassword.insert(id).second) {
      prompt.type(id, "first1");
      prompt.type(id, "first1", "mine22", "mine22");
    } else {
      prompt.type(id, "mine22");
    }
    ASSERT_EQ(LoginUser(&qv), 1);
    ASSERT_STREQ(qvtest_trim(CurrentUser().userId).c_str(), id);
    showMain();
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

  // The right bytes the command's window takes for the logged-in user.
  std::vector<int> windowRights(unsigned command) {
    CModuleFrame* frame = open(command);
    if (frame == nullptr) return {};
    std::vector<int> out(frame->Form()->rights.begin(), frame->Form()->rights.end());
    closeWindows();
    return out;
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

  // The command's window standing on its last record.
  CModuleFrame* openAtLast(unsigned command) {
    CModuleFrame* frame = open(command);
    if (frame == nullptr) return nullptr;
    frame->OnFrameCommand(kCmdLast);
    Settle();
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

  // A key as the user presses it, in the active window.
  void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
    // The keys are the main window's shortcuts, which need it active; a
    // closed popup's activation may come in late and leave a hidden menu
    // active (offscreen, on a loaded machine).
    if (QApplication::activePopupWidget() == nullptr && QApplication::activeModalWidget() == nullptr &&
        QApplication::activeWindow() != main.get())
      QApplication::setActiveWindow(main.get());
    QTest::keyClick(main->windowHandle(), k, m);
    Settle();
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

  // The demonstration's cheque payment's cheque record deleted as the
  // program deletes a cheque (its number marked), by another user while
  // the payment stayed.
  void deleteCheque() {
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    DATA4* bank = d4open(&cb, (install.data() + "/BKTRN").c_str());
    ASSERT_NE(bank, nullptr);
    bool found = false;
    for (int rc = d4top(bank); rc == 0 && !d4eof(bank) && !found; rc = d4skip(bank, 1)) {
      if (qvtest_trim(f4str(d4field(bank, "CHQNUM"))) != kMissingCheque) continue;
      found = true;
      f4assign(d4field(bank, "CHQNUM"), ("*" + kMissingCheque.substr(1)).c_str());
      d4delete(bank);
      ASSERT_EQ(d4flush(bank), 0);
    }
    code4initUndo(&cb);
    ASSERT_TRUE(found);
  }
  // The payment window standing on the payment of that cheque, as the
  // window stands on it; the line's record. Removing it is answered yes.
  MissingChequeLine onPaymentOfCheque() {
    MissingChequeLine out;
    CModuleFrame* frame = open(45008);
    if (frame == nullptr) return out;
    CDataForm* form = frame->Form();
    CQVData* db = form->db != nullptr ? form->db : &form->formDb;
    DATA4* lines = UseAPRCPCQ(*db);
    EXPECT_NE(lines, nullptr);
    if (lines == nullptr) return out;
    d4tagSelect(lines, d4tag(lines, "APRCPCQ2"));
    EXPECT_EQ(d4seek(lines, kMissingCheque.c_str()), 0);
    const std::string payment = qvtest_trim(f4str(d4field(lines, "RCPNUM")));
    form->GoFirst();
    for (int i = 0; i < 100 && qvtest_trim(f4str(d4field(form->currentTable, "DOCNUM"))) != payment; ++i)
      form->GoNext();
    EXPECT_EQ(qvtest_trim(f4str(d4field(form->currentTable, "DOCNUM"))), payment);
    boxes.answers[kMsgAskRemoveMissingPaidCheque] = kButtonOk;
    out.db = db;
    out.line = d4recNo(lines);
    return out;
  }
  // The removals logged (563), in their order.
  std::vector<std::string> removals() {
    std::vector<std::string> out;
    for (const std::string& e : logEntries())
      if (e.compare(0, 3, "63 ") == 0) out.push_back(e);
    return out;
  }
  const std::string kMissingCheque = "QP0000101";  // the demonstration's cheque payment

  std::unique_ptr<CMainFrame> main;
  qvtest::ScriptedLoginPrompt prompt;
  std::set<std::string> ownPassword;  // the users who chose their own
};

// The records of a security table, byte for byte, in their order.
std::vector<std::string> SecureRecords(const qvtest::Installation& install, const char* table) {
  std::vector<std::string> out;
  CODE4 cb{};
  code4init(&cb, nullptr, kEngineVersion, kCode4Size);
  if (DATA4* d = d4open(&cb, (install.secure() + "/" + table).c_str()))
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
      if (!d4deleted(d)) out.emplace_back(d4record(d), static_cast<size_t>(d4recWidth(d)));
  code4initUndo(&cb);
  return out;
}

// A field of a record the table above gives, trimmed.
std::string FieldOf(const qvtest::Installation& install, const char* table, const std::string& record,
                    const char* name) {
  std::string out;
  CODE4 cb{};
  code4init(&cb, nullptr, kEngineVersion, kCode4Size);
  if (DATA4* d = d4open(&cb, (install.secure() + "/" + table).c_str())) {
    d4blank(d);
    std::memcpy(d4record(d), record.data(), std::min(record.size(), static_cast<size_t>(d4recWidth(d))));
    if (FIELD4* f = d4field(d, name)) out = f4str(f);
  }
  code4initUndo(&cb);
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// What a table holds that it did not hold before, and whether every record
// it held is still there as it was.
std::vector<std::string> Added(const std::vector<std::string>& before, const std::vector<std::string>& after) {
  std::vector<std::string> added;
  for (const std::string& r : after)
    if (std::find(before.begin(), before.end(), r) == before.end()) added.push_back(r);
  return added;
}
bool AllKept(const std::vector<std::string>& before, const std::vector<std::string>& after) {
  for (const std::string& r : before)
    if (std::find(after.begin(), after.end(), r) == after.end()) return false;
  return true;
}

// A supervisor sets up a group and a user in it through their windows, by
// keys, picking the group, the company and the modules from their lists:
// the tables hold what was chosen and nothing else changed; the user,
// logging in, gets his own line where he has one and his group's elsewhere,
// and is refused what his line denies.
TEST_F(RightsInModuleWindows, AGroupAndAUserSetUpThroughTheirWindowsGiveExactlyTheRightsChosen) {
  const std::string assets = FindModuleByCommand(45056)->code;
  logInSupervisor();
  const auto usersBefore = SecureRecords(install, "SCUSER");
  const auto linesBefore = SecureRecords(install, "SCACCLV");
  addGroupThroughWindow("SALES", "Sales group", {{"", RootRightsCode(), "YYYYYYY"}});
  addUserThroughWindow("SELLER", "SALES", 5, ' ', {{"DAT", assets, "YYNNYNN"}});

  const auto users = SecureRecords(install, "SCUSER");
  EXPECT_TRUE(AllKept(usersBefore, users)) << "a user or group record changed";
  const auto newUsers = Added(usersBefore, users);
  ASSERT_EQ(newUsers.size(), 2u);
  std::map<std::string, std::string> byKey;
  for (const std::string& r : newUsers)
    byKey[FieldOf(install, "SCUSER", r, "RECTYP") + FieldOf(install, "SCUSER", r, "RECCOD")] = r;
  ASSERT_EQ(byKey.count("GSALES"), 1u);
  ASSERT_EQ(byKey.count("USELLER"), 1u);
  auto user = [&](const char* key, const char* name) { return FieldOf(install, "SCUSER", byKey[key], name); };
  EXPECT_EQ(user("GSALES", "RECDES"), "Sales group");
  EXPECT_EQ(user("GSALES", "CONNECTGRP"), " GROUPS");
  EXPECT_EQ(user("GSALES", "AUTHLEV"), "0");
  EXPECT_EQ(user("USELLER", "CONNECTGRP"), "SALES");
  EXPECT_EQ(user("USELLER", "RECDES"), "User SELLER");
  EXPECT_EQ(user("USELLER", "AUTHLEV"), "5");
  EXPECT_EQ(user("USELLER", "SECURE"), "1");
  EXPECT_EQ(user("USELLER", "LANGUAGE"), "E");

  const auto lines = SecureRecords(install, "SCACCLV");
  EXPECT_TRUE(AllKept(linesBefore, lines)) << "a rights record changed";
  std::vector<std::string> chosen;
  for (const std::string& r : Added(linesBefore, lines)) {
    std::string letters;
    for (const char* f : {"RGTACCESS", "RGTADD", "RGTEDIT", "RGTDELETE", "RGTPRINT", "RGTCANCEL", "RGTAPPROVE"})
      letters += FieldOf(install, "SCACCLV", r, f);
    chosen.push_back(FieldOf(install, "SCACCLV", r, "ACCESSID") + "|" + FieldOf(install, "SCACCLV", r, "COMPCOD") +
                     "|" + FieldOf(install, "SCACCLV", r, "FILENAME") + "|" + FieldOf(install, "SCACCLV", r, "SUBMOD") +
                     "|" + letters);
  }
  std::sort(chosen.begin(), chosen.end());
  EXPECT_EQ(chosen, (std::vector<std::string>{"SALES||" + std::string(RootRightsCode()) + "||YYYYYYY",
                                              "SELLER|DAT|" + assets + "||YYNNYNN"}));

  logIn("SELLER");
  struct Case {
    unsigned command;
    std::vector<int> rights;
  } cases[] = {
      {45056, {1, 1, 1, 0, 0, 1, 0, 0}},  // the fixed assets: his own line
      {45416, {1, 1, 1, 1, 1, 1, 1, 1}},  // the stock file: his group's
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(windowRights(c.command), c.rights);
  }
  // Denied: an asset's edit and its sale, each refused and nothing written.
  CModuleFrame* frame = open(45056);
  ASSERT_NE(frame, nullptr);
  for (int command : {kCmdEdit, kCmdSellAsset}) {
    SCOPED_TRACE(command);
    const auto before = Snapshot(install.data());
    boxes.numbers.clear();
    QToolButton* button = frame->ToolBar()->Button(command);
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->isEnabled());
    if (command == kCmdEdit)
      key(Qt::Key_E, Qt::AltModifier);
    else
      frame->OnFrameCommand(command);
    Settle();
    EXPECT_EQ(boxes.numbers, std::vector<int>{kLibNoEdit});
    EXPECT_EQ(frame->Form()->GetMode(), 0);
    EXPECT_EQ(Changed(before, Snapshot(install.data())), std::vector<std::string>{});
  }
}

struct Window {
  const char* name;
  unsigned command;
  bool document;          // has Cancel document
  bool approves = false;  // has the approval commands
};

std::vector<Window> EveryModulesWindow() {
  return {
      {"sales document", 45026, true, true}, {"purchase document", 45010, true, true}, {"receipt", 45024, true},
      {"payment", 45008, true},          {"stock document", 45415, true, true}, {"stock file", 45416, false},
      {"customer file", 45020, false},   {"journal voucher", 45057, true, true}, {"bank accounts", 45032, false},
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
    bool approvalsOnly = false;
  } denied[] = {
      {"NOADD", "YNYYYYY", 2, kCmdAdd, kLibNoAdd, false},
      {"NOEDIT", "YYNYYYY", 3, kCmdEdit, kLibNoEdit, false},
      {"NODEL", "YYYNYYY", 4, kCmdDelete, kLibNoDelete, false},
      {"NOPRINT", "YYYYNYY", 5, kCmdPrint, kLibNoPrint, false},
      {"NOCANCEL", "YYYYYNY", 6, kCmdCancelDocument, kLibNoCancel, true},
      {"NOAPPRV", "YYYYYYN", 7, kCmdApproveThis, kLibNoApprove, true, true},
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
      if (d.approvalsOnly && !w.approves) continue;
      SCOPED_TRACE(w.name);
      CModuleFrame* frame = open(w.command);
      ASSERT_NE(frame, nullptr);
      CDataForm* form = frame->Form();
      if (d.approvalsOnly) {
        // On the last record, which approval needs.
        frame->OnFrameCommand(kCmdLast);
        Settle();
        ASSERT_NE(frame->ToolBar()->Button(d.command), nullptr);
      }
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
      const size_t asked = prompt.requests.size();
      boxes.numbers.clear();
      if (d.approvalsOnly)
        key(Qt::Key_O, Qt::AltModifier);  // the approval's own key: the frame takes it
      else
        frame->OnFrameCommand(d.command);
      Settle();
      EXPECT_EQ(boxes.numbers, std::vector<int>{d.message});
      EXPECT_EQ(prompt.requests.size(), asked) << "a supervisor was asked";
      EXPECT_EQ(form->GetMode(), 0);
      EXPECT_EQ(Changed(before, Snapshot(install.data())), std::vector<std::string>{});
      closeWindows();
    }
  }

  // The commands windows add beside Add, Edit and Delete that write: each
  // greyed without the edit right (its button too) and, sent anyway (its
  // key, or the command itself where it has none), refused with the edit
  // right's message, nothing written.
  struct Own {
    const char* name;
    unsigned window;
    int command;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    int button = 0;  // its toolbar button, where another command than the key's
  } own[] = {
      {"asset sale", 45056, kCmdSellAsset, Qt::Key_unknown},
      {"asset re-post", 45056, kCmdRepostAssets, Qt::Key_unknown},
      {"asset recalculation", 45056, kCmdRecalcAssets, Qt::Key_unknown},
      {"item cost recalculation", 45416, 44005, Qt::Key_unknown},
      {"item locations grid", 45416, 53587, Qt::Key_F8},
      {"item lots grid", 45416, 53586, Qt::Key_F7},
      {"sales document lines", 45026, 53587, Qt::Key_F8, Qt::NoModifier, 42500},
      {"sales document re-post", 45026, 53519, Qt::Key_J, Qt::AltModifier},
      {"sales document page", 45026, 53606, Qt::Key_E, Qt::ControlModifier, 2504},
      {"purchase document lines", 45010, 53587, Qt::Key_F8},
      {"purchase document re-post", 45010, 53519, Qt::Key_J, Qt::AltModifier},
      {"stock document lines", 45415, 53587, Qt::Key_F8},
      {"stock document re-post", 45415, 53519, Qt::Key_J, Qt::AltModifier},
      {"journal voucher lines", 45057, 53587, Qt::Key_F8},
      {"customer ship-to grid", 45020, 53589, Qt::Key_F7, Qt::ControlModifier},
      {"customer open documents grid", 45020, 53590, Qt::Key_F8, Qt::ControlModifier},
      {"paid cheque's clearing cancelled", 45041, 43013, Qt::Key_unknown},
      {"paid cheque's re-post", 45041, 53519, Qt::Key_J, Qt::AltModifier},
  };
  logIn("NOEDIT");
  for (const Own& o : own) {
    SCOPED_TRACE(o.name);
    CModuleFrame* frame = open(o.window);
    ASSERT_NE(frame, nullptr);
    CDataForm* form = frame->Form();
    frame->OnFrameCommand(kCmdLast);  // the stock document made above
    Settle();
    ASSERT_FALSE(form->IsNoRecord());
    EXPECT_FALSE(form->CommandEnabled(o.command));
    if (QToolButton* button = frame->ToolBar()->Button(o.button != 0 ? o.button : o.command)) {
      EXPECT_FALSE(button->isEnabled());
    }
    const auto before = Snapshot(install.data());
    const size_t asked = prompt.requests.size();
    boxes.numbers.clear();
    if (o.key != Qt::Key_unknown) {
      form->setFocus();
      key(o.key, o.modifiers);
    } else {
      frame->OnFrameCommand(o.command);
    }
    Settle();
    EXPECT_EQ(boxes.numbers, std::vector<int>{kLibNoEdit});
    EXPECT_EQ(prompt.requests.size(), asked) << "a supervisor was asked";
    EXPECT_EQ(form->GetMode(), 0);
    EXPECT_EQ(Changed(before, Snapshot(install.data())), std::vector<std::string>{});
    closeWindows();
  }
  // What writes nothing stays for him: the searches, the voucher of a
  // document, the item's balance check and its reorder window.
  struct Kept {
    unsigned window;
    int command;
  } kept[] = {{45416, kCmdFindKey}, {45416, 44004}, {45416, 44014}, {45026, kCmdFindKey}, {45026, 53619},
              {45010, 53619},       {45415, 53619}, {45020, kCmdFindKey}};
  for (const Kept& k : kept) {
    SCOPED_TRACE(k.command);
    CModuleFrame* frame = open(k.window);
    ASSERT_NE(frame, nullptr);
    frame->UpdateButtons();
    QToolButton* button = frame->ToolBar()->Button(k.command);
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isEnabled());
    closeWindows();
  }
}

// The approvals that only the approve byte guards (serial units, orders):
// without it their buttons are greyed and each approval key is refused with
// its message; no supervisor is asked in his place and nothing is written.
TEST_F(RightsInModuleWindows, ApprovalsRefuseAUserWithoutTheApproveRight) {
  addUser("NOAPPRV", 9, ' ', {{RootRightsCode(), "YYYYYYN"}});
  logIn("NOAPPRV");
  struct Case {
    const char* name;
    unsigned command;
  } cases[] = {{"serial units", 45030}, {"purchase orders", 45011}, {"sales orders", 45027}};
  const struct {
    int command;
    Qt::KeyboardModifiers modifiers;
  } keys[] = {{kCmdApproveThis, Qt::AltModifier},
              {kCmdCancelApproveThis, Qt::ControlModifier},
              {kCmdApproveRange, Qt::AltModifier | Qt::ShiftModifier}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CModuleFrame* frame = openAtLast(c.command);
    ASSERT_NE(frame, nullptr);
    ASSERT_FALSE(frame->Form()->IsNoRecord());
    for (const auto& k : keys) {
      SCOPED_TRACE(k.command);
      QToolButton* button = frame->ToolBar()->Button(k.command);
      if (button != nullptr) EXPECT_FALSE(button->isEnabled());
      const auto before = Snapshot(install.data());
      const size_t asked = prompt.requests.size();
      boxes.numbers.clear();
      key(Qt::Key_O, k.modifiers);
      // A window without the command has nothing to refuse.
      EXPECT_EQ(boxes.numbers, button != nullptr ? std::vector<int>{kLibNoApprove} : std::vector<int>{});
      EXPECT_EQ(prompt.requests.size(), asked) << "a supervisor was asked";
      EXPECT_EQ(Changed(before, Snapshot(install.data())), std::vector<std::string>{});
    }
    closeWindows();
  }
}

// Windows that print from menus of their own: for a user without the print
// right every entry of the Print menu is greyed, however the menu opens, and
// the print keys are refused with the print right's message, printing
// nothing; a user who may only preview ("S") asks for the printer and gets
// the preview, which may not print, and nothing reaches the printer.
TEST_F(RightsInModuleWindows, PrintMenusAndPrintKeysFollowThePrintRight) {
  // Level 9: the activity log is a supervisor's window.
  addUser("NOPRINT", 9, ' ', {{RootRightsCode(), "YYYYNYY"}});
  addUser("PREVIEW", 5, ' ', {{RootRightsCode(), "YYYYSYY"}});
  addUser("MAKER", 5, ' ', {{RootRightsCode(), "YYYYYYY"}});
  logIn("MAKER");
  ASSERT_FALSE(newStockIssue().empty());
  ToPrinter toPrinter;
  PrintCatcher catcher(install);
  struct Case {
    const char* name;
    unsigned command;
    bool preview;  // prints its document straight from Alt+P
  } cases[] = {{"stock document", 45415, true}, {"journal voucher", 45057, true}, {"activity log", 45369, false}};

  logIn("NOPRINT");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CModuleFrame* frame = open(c.command);
    ASSERT_NE(frame, nullptr);
    frame->OnFrameCommand(kCmdLast);
    Settle();
    // Alt+Shift+P opens the Print button's menu even with the button greyed.
    std::vector<bool> entries;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (menu == nullptr) return;
      poll.stop();
      for (QAction* a : menu->findChildren<QAction*>())
        if (MenuCommand(a) != 0) entries.push_back(a->isEnabled());
      menu->close();
    });
    poll.start();
    key(Qt::Key_P, Qt::AltModifier | Qt::ShiftModifier);
    poll.stop();
    EXPECT_FALSE(entries.empty()) << "no Print menu";
    EXPECT_EQ(std::count(entries.begin(), entries.end(), true), 0);
    for (Qt::Key k : {Qt::Key_P, Qt::Key_2}) {
      SCOPED_TRACE(k);
      const auto before = Snapshot(install.data());
      boxes.numbers.clear();
      key(k, Qt::AltModifier);
      EXPECT_EQ(boxes.numbers, std::vector<int>{kLibNoPrint});
      EXPECT_TRUE(catcher.previews.empty());
      EXPECT_EQ(Changed(before, Snapshot(install.data())), std::vector<std::string>{});
    }
    closeWindows();
  }

  logIn("PREVIEW");
  for (const Case& c : cases) {
    if (!c.preview) continue;
    SCOPED_TRACE(c.name);
    CModuleFrame* frame = open(c.command);
    ASSERT_NE(frame, nullptr);
    frame->OnFrameCommand(kCmdLast);
    Settle();
    const auto before = Snapshot(install.data());
    catcher.previews.clear();
    key(Qt::Key_P, Qt::AltModifier);
    ASSERT_EQ(catcher.previews.size(), 1u) << ::testing::PrintToString(boxes.numbers);
    EXPECT_EQ(catcher.previews[0], 0) << "the preview may print";
    EXPECT_TRUE(catcher.printed.empty());
    EXPECT_EQ(Changed(before, Snapshot(install.data())), std::vector<std::string>{});
    closeWindows();
  }
}

// A user whose rights are marked "L", and one of status "S" with plain
// rights: a stock issue added, edited, cancelled and deleted through its
// window writes one activity-log entry per action under the document's
// number, and the audit trail printed from the activity log's window lists
// each of them.
TEST_F(RightsInModuleWindows, EachLoggedActionWritesOneEntryThatTheAuditTrailLists) {
  addUser("LOGGED", 9, ' ', {{RootRightsCode(), "YLLLLLY"}});
  addUser("WATCHED", 9, 'S', {{RootRightsCode(), "YYYYYYY"}});
  boxes.answers[617] = kButtonOk;  // cancel the document?
  ToPrinter toPrinter;
  SpoolerCatcher spooler;
  for (const char* user : {"LOGGED", "WATCHED"}) {
    SCOPED_TRACE(user);
    logIn(user);
    const size_t before = logEntries().size();
    const std::string number = newStockIssue();
    ASSERT_FALSE(number.empty());
    CModuleFrame* frame = open(45415);
    ASSERT_NE(frame, nullptr);
    CDataForm* form = frame->Form();
    form->GoLast();
    Settle();
    // Edited: a remark typed over the header's.
    frame->OnFrameCommand(kCmdEdit);
    Settle();
    ASSERT_EQ(form->GetMode(), 2) << ::testing::PrintToString(boxes.numbers);
    auto* remark = form->findChild<QLineEdit*>(QStringLiteral("REMARK"));
    ASSERT_NE(remark, nullptr);
    remark->setFocus();
    remark->selectAll();
    QTest::keyClicks(remark, QStringLiteral("counted twice"));
    QTest::keyClick(remark, Qt::Key_Tab);
    frame->OnFrameCommand(kCmdSave);
    Settle();
    if (form->GetMode() != 0) frame->OnFrameCommand(kCmdCancel);  // out of the lines
    Settle();
    ASSERT_EQ(form->GetMode(), 0);
    // Printed: Alt+P shows the document in the preview (its forms go to
    // the screen), and the user prints it from there in text mode, every
    // line, to the queue; the document counts the print.
    const size_t previewsBefore = ReportPreviews().size();
    key(Qt::Key_P, Qt::AltModifier);
    ASSERT_EQ(ReportPreviews().size(), previewsBefore + 1) << ::testing::PrintToString(boxes.numbers);
    CShowFrame* preview = ReportPreviews().back();
    ASSERT_TRUE(preview->Doc().m_bMayPrint);
    spooler.jobs = 0;
    qvtest::ModalScript allLines({[](QWidget* w) {
      auto* dlg = qobject_cast<CSelectLineDlg*>(w);
      ASSERT_NE(dlg, nullptr);
      QTest::mouseClick(dlg->ControlAs<QPushButton>(1), Qt::LeftButton);
    }});
    QTest::keyClick(preview->View(0, 0), Qt::Key_T, Qt::ControlModifier);
    Settle();
    EXPECT_TRUE(allLines.done());
    EXPECT_EQ(spooler.jobs, 1) << ::testing::PrintToString(boxes.numbers);
    delete preview->parentWidget();
    QApplication::setActiveWindow(main.get());  // back from the line dialog
    Settle();
    form->RereadRecord();
    EXPECT_EQ(f4int(d4field(form->currentTable, "PRNCNT")), 1);
    EXPECT_EQ(qvtest_trim(f4str(d4field(form->currentTable, "USERPRN"))), user);
    // Cancelled, then deleted.
    frame->OnFrameCommand(kCmdCancelDocument);
    Settle();
    frame->OnFrameCommand(kCmdDelete);
    Settle();
    closeWindows();

    const std::vector<std::string> log = logEntries();
    ASSERT_GE(log.size(), before);
    const std::string by = std::string(" ") + user + "/";
    EXPECT_EQ(std::vector<std::string>(log.begin() + static_cast<long>(before), log.end()),
              (std::vector<std::string>{"60 " + number + by, "61 " + number + by, "64 " + number + by,
                                        "62 " + number + by, "63 " + number + by}));

    // The audit trail: every entry of the log over the whole range.
    frame = open(45369);
    ASSERT_NE(frame, nullptr);
    PrintCatcher catcher(install);
    qvtest::ModalScript script({[](QWidget* w) {
      auto* dlg = qobject_cast<CDataDlg*>(w);
      ASSERT_NE(dlg, nullptr);
      // Both dates blanked: the range open at both ends.
      for (const char* name : {"ISFLD->DATE1", "ISFLD->DATE2"}) {
        auto* date = dlg->findChild<CFieldEdit*>(QString::fromLatin1(name));
        ASSERT_NE(date, nullptr) << name;
        QTest::mouseClick(date, Qt::LeftButton);
        date->setFocus();
        date->selectAll();
        QTest::keyClick(date, Qt::Key_Delete);
      }
      QTest::mouseClick(dlg->ControlAs<QPushButton>(1), Qt::LeftButton);
    }});
    key(Qt::Key_P, Qt::AltModifier);
    ASSERT_TRUE(qvtest::WaitFor([&] { return script.done() && (!catcher.texts.empty() || !catcher.printed.empty()); }))
        << ::testing::PrintToString(boxes.numbers) << script.done() << ::testing::PrintToString(script.seen);
    std::string trail = catcher.printed;
    for (const std::string& t : catcher.texts) trail += t;
    for (const char* event : {"60", "61", "64", "62", "63"}) {
      SCOPED_TRACE(event);
      bool listed = false;
      std::istringstream lines(trail);
      for (std::string line; std::getline(lines, line) && !listed;)
        listed = line.find(std::string(" ") + event + " ") != std::string::npos && line.find(user) != std::string::npos &&
                 line.find(number) != std::string::npos;
      EXPECT_TRUE(listed) << trail;
    }
    closeWindows();
  }
}

// A re-post by a user whose edit right is marked "L" (the right a re-post
// needs): the stock document's and the purchase document's Alt+J write one
// record-changed entry (561) under the document, with the user.
TEST_F(RightsInModuleWindows, ALoggedRepostWritesOneEntryUnderTheDocument) {
  addUser("LOGGED", 9, ' ', {{RootRightsCode(), "YYLYYYY"}});
  logIn("LOGGED");
  const std::string issue = newStockIssue();
  ASSERT_FALSE(issue.empty());
  boxes.answers[0] = kButtonOk;  // post to the ledger? (asked by its text alone)
  struct Case {
    unsigned window;
    const char* field;  // the document's number
  } cases[] = {{45415, "DOCNUM"}, {45010, "DOCNUM"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.window);
    CModuleFrame* frame = openAtLast(c.window);
    ASSERT_NE(frame, nullptr);
    CDataForm* form = frame->Form();
    ASSERT_FALSE(form->IsNoRecord());
    const std::string number = qvtest_trim(f4str(d4field(form->currentTable, c.field)));
    const size_t before = logEntries().size();
    boxes.numbers.clear();
    form->setFocus();
    key(Qt::Key_J, Qt::AltModifier);
    EXPECT_EQ(form->GetMode(), 0);
    const std::vector<std::string> log = logEntries();
    ASSERT_GE(log.size(), before);
    EXPECT_EQ(std::vector<std::string>(log.begin() + static_cast<long>(before), log.end()),
              std::vector<std::string>{"61 " + number + " LOGGED/"})
        << ::testing::PrintToString(boxes.numbers);
    closeWindows();
  }
}

// Closes a window (a list, a sub-screen) still up long after it opened,
// naming it, so that a step that failed to answer it fails the test
// instead of hanging it. Message boxes are the presenter's.
class LeftOpenWindows {
 public:
  LeftOpenWindows() {
    timer_.setInterval(100);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      if (modal == nullptr || qobject_cast<CMsgBoxDlg*>(modal) != nullptr) {
        watched_ = nullptr;
        return;
      }
      if (modal != watched_) {
        watched_ = modal;
        ticks_ = 0;
        return;
      }
      if (++ticks_ < 300) return;  // 30 s of ticks
      left.push_back(modal->metaObject()->className());
      if (auto* dialog = qobject_cast<QDialog*>(modal))
        dialog->reject();
      else
        modal->close();
    });
    timer_.start();
  }
  std::vector<std::string> left;

 private:
  QTimer timer_;
  QPointer<QWidget> watched_;
  int ticks_ = 0;
};

// The one-shot commands windows add beside Add, Edit and Delete, by a user
// whose rights are marked "L": each that wrote logs one entry under the
// window's record (beside an entry of its own where it has one), under the
// right it asks; left from its list or sub-screen it logs nothing. By a
// user without that right: greyed, refused with the right's message, no
// list or sub-screen opened and nothing written.
TEST_F(RightsInModuleWindows, ALoggedOneShotCommandWritesOneEntryAndADeniedOneNothing) {
  addUser("ONESHOT", 9, ' ', {{RootRightsCode(), "YLLLYLY"}});
  addUser("DENIED", 9, ' ', {{RootRightsCode(), "YNNNYNY"}});
  // A deposit slip of its own, open for cheques: added and saved in its
  // window (Alt+A, F9), as a clerk starts one.
  logIn("ONESHOT");
  {
    CModuleFrame* frame = open(45038);
    ASSERT_NE(frame, nullptr);
    frame->Form()->setFocus();
    key(Qt::Key_A, Qt::AltModifier);
    ASSERT_EQ(frame->Form()->GetMode(), 1) << ::testing::PrintToString(boxes.numbers);
    key(Qt::Key_F9);
    ASSERT_EQ(frame->Form()->GetMode(), 0) << ::testing::PrintToString(boxes.numbers);
    ASSERT_EQ(qvtest_trim(f4str(d4field(frame->Form()->currentTable, "CHQSTAT"))), "01");
    closeWindows();
  }
  // A movement of the first bank account with no voucher behind it, which
  // the deletion may take.
  std::string account;
  {
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    if (DATA4* bank = d4open(&cb, (install.data() + "/BKMAS").c_str()); bank != nullptr && d4top(bank) == 0)
      account = qvtest_trim(f4str(d4field(bank, "BNKACC")));
    code4initUndo(&cb);
  }
  ASSERT_FALSE(account.empty());
  install.append("BKTRN", {{"BKTRNTYP", "BW"}, {"CHQNUM", "BW-LOGGED"}, {"BNKACC", account}, {"TRNDAT", "20260115"},
                           {"AMOUNT", "40"}});

  using Step = qvtest::ModalScript::Step;
  // The movement marked in the account's deletion list, then OK.
  const Step markMovement = [](QWidget* w) {
    auto* list = qobject_cast<CMultiSelectDlg*>(w);
    ASSERT_NE(list, nullptr) << w->metaObject()->className();
    QTimer::singleShot(0, list, [list] {
      for (int r = 1; r < list->Grid()->GetRowCount(); ++r) {
        if (qvtest_trim(list->Grid()->GetItemText(r, 3)) == "BW-LOGGED") {
          QTest::keyClick(list->Grid(), Qt::Key_Return);
          break;
        }
        QTest::keyClick(list->Grid(), Qt::Key_Down);
      }
      QCoreApplication::processEvents();
      EXPECT_EQ(list->ItemCount(), 1);
      QTest::mouseClick(qobject_cast<QAbstractButton*>(list->Control(1)), Qt::LeftButton);
    });
  };
  // Every base price raised by 10.
  const Step raisePrices = [](QWidget* w) {
    auto* dlg = qobject_cast<CDataDlg*>(w);
    ASSERT_NE(dlg, nullptr) << w->metaObject()->className();
    auto* method = dlg->findChild<CFieldEdit*>(QStringLiteral("ISFLD->METHOD"));
    auto* amount = dlg->findChild<CFieldEdit*>(QStringLiteral("ISFLD->AMT1"));
    ASSERT_NE(method, nullptr);
    ASSERT_NE(amount, nullptr);
    QTimer::singleShot(0, dlg, [dlg, method, amount] {
      method->SetWindowText("1");
      amount->SetWindowText("10");
      dlg->OnOK();
    });
  };
  // The cancel's sub-screen: OK asks for its reason from the reasons'
  // list, whose first is taken; then OK again.
  const Step giveReason = [](QWidget* w) {
    auto* dlg = qobject_cast<CDataDlg*>(w);
    ASSERT_NE(dlg, nullptr) << w->metaObject()->className();
    QTimer::singleShot(0, dlg, [dlg] { dlg->OnOK(); });
  };
  const Step pickReason = [](QWidget* w) {
    auto* list = qobject_cast<CSelectListDlg*>(w);
    ASSERT_NE(list, nullptr) << w->metaObject()->className();
    QTimer::singleShot(0, list, [list] { QTest::keyClick(list, Qt::Key_Return); });
    QTimer::singleShot(200, [] {
      if (auto* dlg = qobject_cast<CDataDlg*>(QApplication::activeModalWidget())) dlg->OnOK();
    });
  };
  const Step leave = [](QWidget* w) {
    QTimer::singleShot(0, w, [w] { QTest::keyClick(w, Qt::Key_Escape); });
  };
  // The demonstration's cheque still in hand marked on the slip's list,
  // then Proceed.
  const Step markCheque = [](QWidget* w) {
    auto* list = qobject_cast<CMultiSelectDlg*>(w);
    ASSERT_NE(list, nullptr) << w->metaObject()->className();
    QTimer::singleShot(0, list, [list] {
      bool found = false;
      for (int r = 1; r < list->Grid()->GetRowCount() && !found; ++r) {
        for (int col = 0; col < 6 && !found; ++col)
          found = list->Grid()->GetItemText(r, col).find("4000404") != std::string::npos;
        QTest::keyClick(list->Grid(), found ? Qt::Key_Return : Qt::Key_Down);
      }
      QCoreApplication::processEvents();
      EXPECT_EQ(list->ItemCount(), 1);
      QTest::mouseClick(qobject_cast<QAbstractButton*>(list->Control(1)), Qt::LeftButton);
    });
  };
  // The set copied under a code of its own.
  const Step copySet = [](QWidget* w) {
    auto* dlg = qobject_cast<CDataDlg*>(w);
    ASSERT_NE(dlg, nullptr) << w->metaObject()->className();
    auto* code = dlg->findChild<CFieldEdit*>(QStringLiteral("ISFLD->STKCOD2"));
    ASSERT_NE(code, nullptr);
    QTimer::singleShot(0, dlg, [dlg, code] {
      code->SetWindowText("SET-COPIED");
      dlg->OnOK();
    });
  };
  boxes.answers[615] = kButtonOk;  // cancel what is still to come?

  struct OneShot {
    const char* name;
    unsigned window;
    const char* field;  // the record's key
    int command;
    std::vector<Step> write;
    std::vector<const char*> logged;  // its own entry, then the one under the right it asks
    int refusal;                      // without that right
    const char* loggedKey = nullptr;  // the record it logs under, where the window moves to another
  } oneShots[] = {
      {"bank movement deletion", 45032, "BNKACC", 43003, {markMovement}, {"61"}, kLibNoDelete},
      {"price range adjust", 45417, "STKCOD", 44002, {raisePrices}, {"61"}, kLibNoEdit},
      {"purchase order's goods to come cancelled", 45011, "PONUM", 1001, {giveReason, pickReason}, {"62"},
       kLibNoCancel},
      {"purchase order's outstanding adjusted", 45011, "PONUM", 1011, {}, {"76", "61"}, kLibNoEdit},
      {"product set copied", 45422, "STKCOD", 44009, {copySet}, {"61"}, kLibNoAdd, "SET-COPIED"},
      {"deposit slip's cheques picked", 45038, "CHQNUM", 43002, {markCheque}, {"61"}, kLibNoEdit},
  };

  LeftOpenWindows watch;
  logIn("DENIED");
  for (const OneShot& c : oneShots) {
    SCOPED_TRACE(std::string(c.name) + " denied");
    CModuleFrame* frame = openAtLast(c.window);
    ASSERT_NE(frame, nullptr);
    CDataForm* form = frame->Form();
    ASSERT_FALSE(form->IsNoRecord());
    EXPECT_FALSE(form->CommandEnabled(c.command));
    if (QToolButton* button = frame->ToolBar()->Button(c.command)) {
      EXPECT_FALSE(button->isEnabled());
    }
    const auto before = Snapshot(install.data());
    const size_t logged = logEntries().size();
    boxes.numbers.clear();
    qvtest::ModalScript none({[&leave](QWidget* w) {
      ADD_FAILURE() << "opened " << w->metaObject()->className();
      leave(w);
    }});
    frame->SendCommand(c.command);
    Settle();
    EXPECT_EQ(boxes.numbers, std::vector<int>{c.refusal});
    EXPECT_EQ(Changed(before, Snapshot(install.data())), std::vector<std::string>{});
    EXPECT_EQ(logEntries().size(), logged);
    closeWindows();
  }

  logIn("ONESHOT");
  for (const OneShot& c : oneShots) {
    for (bool writes : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (writes ? " written" : " left"));
      CModuleFrame* frame = openAtLast(c.window);
      ASSERT_NE(frame, nullptr);
      CDataForm* form = frame->Form();
      // The bank window on the account of the movement.
      if (c.window == 45032) {
        form->GoFirst();
        for (int i = 0; i < 50 && qvtest_trim(f4str(d4field(form->currentTable, "BNKACC"))) != account; ++i)
          form->GoNext();
        Settle();
      }
      ASSERT_FALSE(form->IsNoRecord());
      const std::string record = qvtest_trim(f4str(d4field(form->currentTable, c.field)));
      const size_t before = logEntries().size();
      boxes.numbers.clear();
      // A command that asks only a box is left by its answer.
      if (c.write.empty()) boxes.answers[687] = writes ? kButtonOk : kButtonCancel;  // adjust the order?
      qvtest::ModalScript script(writes || c.write.empty() ? c.write : std::vector<Step>{leave});
      frame->SendCommand(c.command);
      EXPECT_TRUE(qvtest::WaitFor([&] { return script.done() && QApplication::activeModalWidget() == nullptr; }, 30))
          << ::testing::PrintToString(script.seen);
      Settle();
      const std::vector<std::string> log = logEntries();
      ASSERT_GE(log.size(), before);
      std::vector<std::string> expected;
      for (const char* event : c.logged)
        if (writes) expected.push_back(std::string(event) + " " + (c.loggedKey ? c.loggedKey : record) + " ONESHOT/");
      EXPECT_EQ(std::vector<std::string>(log.begin() + static_cast<long>(before), log.end()), expected)
          << ::testing::PrintToString(boxes.numbers);
      closeWindows();
    }
  }
  EXPECT_EQ(watch.left, std::vector<std::string>{});
}

// A button a window adds that writes needs the edit right, however the
// window enables it: the user report generator's script editor (opened
// from the report window) is greyed for a user without it and, sent
// anyway, refused with its message, no editor opened and nothing written.
TEST_F(RightsInModuleWindows, TheReportScriptEditorNeedsTheEditRight) {
  // A report of the user's own, with its template.
  install.append("ISREP", {{"FNAME", "MYREP"}, {"DESC", "Mine"}, {"REPID", "gl_ledgerx"}, {"PARAM", "P2"},
                           {"ISMODIFY", "T"}, {"STDSCP", "Y"}});
  std::ofstream(install.data() + "/MYREP.RWT") << "my template";
  addUser("NOEDIT", 9, ' ', {{RootRightsCode(), "YYNYYYY"}});
  logIn("NOEDIT");
  LeftOpenWindows watch;
  main->OnCommand(45365);
  Settle();
  auto* frame = dynamic_cast<CModuleFrame*>(main->mdiClient()->activeSubWindow());
  ASSERT_NE(frame, nullptr) << ::testing::PrintToString(boxes.numbers);
  frame->OnFrameCommand(kCmdLast);
  Settle();
  ASSERT_FALSE(frame->Form()->IsNoRecord());
  frame->UpdateButtons();
  constexpr int kCmdEditScript = 46601;
  QToolButton* button = frame->ToolBar()->Button(kCmdEditScript);
  ASSERT_NE(button, nullptr);
  EXPECT_FALSE(button->isEnabled());
  const auto before = Snapshot(install.data());
  boxes.numbers.clear();
  frame->SendCommand(kCmdEditScript);
  Settle();
  EXPECT_EQ(boxes.numbers, std::vector<int>{kLibNoEdit});
  EXPECT_EQ(Changed(before, Snapshot(install.data())), std::vector<std::string>{});
  EXPECT_EQ(watch.left, std::vector<std::string>{});
}

// The order's remark button on a purchase writes the order's remarks: a
// user without the edit right is refused with its message, as the remark
// command of the toolbar and keys has it; no remark opened, nothing written.
TEST_F(RightsInModuleWindows, ThePurchaseOrderRemarkButtonNeedsTheEditRight) {
  addUser("NOEDIT", 9, ' ', {{RootRightsCode(), "YYNYYYY"}});
  logIn("NOEDIT");
  LeftOpenWindows watch;
  CModuleFrame* frame = openAtLast(45010);
  ASSERT_NE(frame, nullptr);
  CDataForm* form = frame->Form();
  // The purchase received on the demonstration's order.
  for (int i = 0; i < 50 && qvtest_trim(f4str(d4field(form->currentTable, "PONUM"))).empty(); ++i) form->GoPrevious();
  Settle();
  ASSERT_FALSE(qvtest_trim(f4str(d4field(form->currentTable, "PONUM"))).empty());
  auto* button = form->findChild<QAbstractButton*>(QStringLiteral("1503"));
  ASSERT_NE(button, nullptr);
  const auto before = Snapshot(install.data());
  boxes.numbers.clear();
  qvtest::ModalScript none({[](QWidget* w) {
    ADD_FAILURE() << "opened " << w->metaObject()->className();
    QTimer::singleShot(0, w, [w] { QTest::keyClick(w, Qt::Key_Escape); });
  }});
  button->click();
  ASSERT_TRUE(qvtest::WaitFor([&] { return !boxes.numbers.empty() && QApplication::activeModalWidget() == nullptr; }, 30))
      << ::testing::PrintToString(boxes.numbers);
  Settle();
  EXPECT_EQ(boxes.numbers, std::vector<int>{kLibNoEdit});
  EXPECT_EQ(Changed(before, Snapshot(install.data())), std::vector<std::string>{});
  EXPECT_EQ(watch.left, std::vector<std::string>{});
}

// F6 on a sale at rest picks its order's lines into it: the add right the
// pick command asks, which a user with the edit right alone is refused,
// nothing picked or written.
TEST_F(RightsInModuleWindows, TheSalesPickKeyAsksTheAddRight) {
  addUser("NOADD", 9, ' ', {{RootRightsCode(), "YNYYYYY"}});
  logIn("NOADD");
  LeftOpenWindows watch;
  CModuleFrame* frame = openAtLast(45026);
  ASSERT_NE(frame, nullptr);
  CDataForm* form = frame->Form();
  ASSERT_FALSE(form->IsNoRecord());
  const auto before = Snapshot(install.data());
  boxes.numbers.clear();
  form->setFocus();
  key(Qt::Key_F6);
  EXPECT_EQ(boxes.numbers, std::vector<int>{kLibNoAdd});
  EXPECT_EQ(form->GetMode(), 0);
  EXPECT_EQ(Changed(before, Snapshot(install.data())), std::vector<std::string>{});
  EXPECT_EQ(watch.left, std::vector<std::string>{});
}

// An approval by a user whose approve right is marked "L", and by one of
// status "S" with plain rights: the approval key of a stock document, a
// sales document, a journal voucher and a sales order writes one
// activity-log entry (565) under the document's number, with the approving
// user.
TEST_F(RightsInModuleWindows, ALoggedApprovalWritesOneEntryUnderTheDocument) {
  addUser("LOGGED", 9, ' ', {{RootRightsCode(), "YYYYYYL"}});
  addUser("WATCHED", 9, 'S', {{RootRightsCode(), "YYYYYYY"}});
  boxes.answers[0] = kButtonOk;  // approve? (asked by its text alone)
  boxes.answers[8201] = kButtonOk;  // approve a document not yet printed?
  boxes.answers[8101] = kButtonOk;  // the same, of a sales order
  struct Case {
    const char* name;
    unsigned command;
    const char* key;
  } cases[] = {{"stock document", 45415, "DOCNUM"}, {"sales document", 45026, "DOCNUM"},
               {"journal voucher", 45057, "VOUCHER"}, {"sales order", 45027, "SONUM"}};
  for (const char* user : {"LOGGED", "WATCHED"}) {
    SCOPED_TRACE(user);
    logIn(user);
    ASSERT_FALSE(newStockIssue().empty());
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      // The last document nobody approved yet.
      CModuleFrame* frame = openAtLast(c.command);
      ASSERT_NE(frame, nullptr);
      CDataForm* form = frame->Form();
      for (int i = 0; i < 5 && qvtest_trim(f4str(d4field(form->currentTable, "APPROVE"))) != ""; ++i) {
        frame->OnFrameCommand(kCmdPrevious);
        Settle();
      }
      ASSERT_FALSE(form->IsNoRecord());
      ASSERT_EQ(qvtest_trim(f4str(d4field(form->currentTable, "APPROVE"))), "");
      const std::string number = qvtest_trim(f4str(d4field(form->currentTable, c.key)));
      const size_t before = logEntries().size();
      boxes.numbers.clear();
      key(Qt::Key_O, Qt::AltModifier);
      form->RereadRecord();
      EXPECT_EQ(qvtest_trim(f4str(d4field(form->currentTable, "AUTHID"))), user)
          << ::testing::PrintToString(boxes.numbers);
      EXPECT_NE(qvtest_trim(f4str(d4field(form->currentTable, "APPROVE"))), "");
      const std::vector<std::string> log = logEntries();
      ASSERT_GE(log.size(), before);
      EXPECT_EQ(std::vector<std::string>(log.begin() + static_cast<long>(before), log.end()),
                std::vector<std::string>{"65 " + number + " " + user + "/"});
      closeWindows();
    }
  }
}

// A page of a saved sales document is edited by a user of level 9 with the
// edit right; one of level 8 is refused unless a level-9 supervisor
// authorises the edit, which is logged (558) under the document's number.
TEST_F(RightsInModuleWindows, APageEditOfASalesDocumentNeedsLevelNineOrAnAuthorisation) {
  addUser("CHIEF", 8, ' ', {{RootRightsCode(), "YYYYYYY"}});
  addUser("BOSS", 9, ' ', {{RootRightsCode(), "YYYYYYY"}});
  auto pageEdit = [&](CModuleFrame* frame) {
    key(Qt::Key_E, Qt::ControlModifier);
    const int mode = frame->Form()->GetMode();
    if (mode != 0) {
      frame->OnFrameCommand(kCmdCancel);
      Settle();
    }
    return mode;
  };
  auto edits = [&] {
    std::vector<std::string> out;
    for (const std::string& e : logEntries())
      if (e.compare(0, 3, "58 ") == 0) out.push_back(e);
    return out;
  };

  logIn("CHIEF");
  CModuleFrame* frame = open(45026);
  ASSERT_NE(frame, nullptr);
  frame->OnFrameCommand(kCmdLast);
  Settle();
  const std::string number = qvtest_trim(f4str(d4field(frame->Form()->currentTable, "DOCNUM")));
  size_t asked = prompt.requests.size();
  EXPECT_EQ(pageEdit(frame), 0);  // the authorisation is cancelled
  ASSERT_EQ(prompt.requests.size(), asked + 1) << ::testing::PrintToString(boxes.numbers);
  EXPECT_EQ(prompt.requests.back().mode, LoginMode::kAuthorize);
  EXPECT_EQ(prompt.requests.back().requiredLevel, 9);
  EXPECT_EQ(edits(), std::vector<std::string>{});
  prompt.type("BOSS", "first1");
  EXPECT_EQ(pageEdit(frame), 2) << ::testing::PrintToString(boxes.numbers);
  EXPECT_EQ(edits(), std::vector<std::string>{"58 " + number + " CHIEF/BOSS"});

  logIn("BOSS");
  frame = open(45026);
  ASSERT_NE(frame, nullptr);
  frame->OnFrameCommand(kCmdLast);
  Settle();
  asked = prompt.requests.size();
  EXPECT_EQ(pageEdit(frame), 2) << ::testing::PrintToString(boxes.numbers);
  EXPECT_EQ(prompt.requests.size(), asked);
  EXPECT_EQ(edits().size(), 1u);
}

// A payment line whose cheque is no longer on file comes off the payment
// only with a level-9 authorisation of the removal: refused while nobody
// authorises, accepted when a supervisor whose actions are logged (his
// answer is 2) authorises, the removal logged (563) under the cheque.
TEST_F(RightsInModuleWindows, APaymentLineWhoseChequeIsMissingComesOffWithALoggedAuthorisation) {
  addUser("CHIEF", 8, ' ', {{RootRightsCode(), "YYYYYYY"}});
  addUser("BOSS", 9, 'S', {{RootRightsCode(), "YYYYYYY"}});
  deleteCheque();
  logIn("CHIEF");
  MissingChequeLine payment = onPaymentOfCheque();
  ASSERT_NE(payment.db, nullptr);
  const size_t asked = prompt.requests.size();
  ASSERT_EQ(d4go(UseAPRCPCQ(*payment.db), payment.line), 0);
  EXPECT_EQ(ApplyApChequeToBankRecord(payment.db, kApPayment, -1), 0);  // the authorisation is cancelled
  ASSERT_EQ(prompt.requests.size(), asked + 1);
  EXPECT_EQ(prompt.requests.back().requiredLevel, 9);
  EXPECT_EQ(removals(), std::vector<std::string>{});
  prompt.type("BOSS", "first1");
  ASSERT_EQ(d4go(UseAPRCPCQ(*payment.db), payment.line), 0);
  EXPECT_EQ(ApplyApChequeToBankRecord(payment.db, kApPayment, -1), 1) << ::testing::PrintToString(boxes.numbers);
  EXPECT_EQ(removals(), std::vector<std::string>{"63 " + kMissingCheque + " CHIEF/BOSS"});
}

// A user of level 9 with the delete right is asked for the removal's
// authorisation too (a user whose rights are checked always is) and gives
// it himself: the line comes off, logged under the cheque.
TEST_F(RightsInModuleWindows, APaymentLineWhoseChequeIsMissingComesOffAtLevelNineAndIsLogged) {
  addUser("BOSS", 9, ' ', {{RootRightsCode(), "YYYYYYY"}});
  deleteCheque();
  logIn("BOSS");
  MissingChequeLine payment = onPaymentOfCheque();
  ASSERT_NE(payment.db, nullptr);
  const size_t asked = prompt.requests.size();
  prompt.type("BOSS", "mine22");
  ASSERT_EQ(d4go(UseAPRCPCQ(*payment.db), payment.line), 0);
  EXPECT_EQ(ApplyApChequeToBankRecord(payment.db, kApPayment, -1), 1) << ::testing::PrintToString(boxes.numbers);
  ASSERT_EQ(prompt.requests.size(), asked + 1);
  EXPECT_EQ(prompt.requests.back().requiredLevel, 9);
  EXPECT_EQ(removals(), std::vector<std::string>{"63 " + kMissingCheque + " BOSS/"});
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
    EXPECT_EQ(windowRights(c.command), c.rights);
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

// A keys file chooses menu entries as the user can: Credit Sales, standing
// in the Sales menu that his rights grey, opens nothing and writes nothing,
// while the stock file that his rights allow opens after it.
TEST_F(RightsInModuleWindows, AKeysFileChoosesOnlyTheEntriesTheUsersRightsLeave) {
  constexpr int kCreditSales = 45026;
  constexpr int kStockFile = 45416;
  addUser("NOSALES", 5, ' ', {{RootRightsCode(), "YYYYYYY"}, {QV_CP874("ขาย"), "NNNNNNN"}});
  logIn("NOSALES");
  QAction* greyed = FindMenuCommand(main->menuBar(), kCreditSales);
  ASSERT_NE(greyed, nullptr) << "Credit Sales stays in the greyed Sales menu";
  EXPECT_EQ(FindChoosableMenuCommand(main->menuBar(), kCreditSales), nullptr);
  const auto before = Snapshot(install.data());
  boxes.numbers.clear();
  PlayKeys({QStringLiteral("command %1").arg(kCreditSales), QStringLiteral("command %1").arg(kStockFile)},
           [this]() -> QMainWindow* { return main.get(); });
  for (int i = 0; i < 100 && main->mdiClient()->subWindowList().isEmpty(); ++i) QTest::qWait(20);
  QTest::qWait(400);  // time for a later line, had one been left to play
  const QList<QMdiSubWindow*> opened = main->mdiClient()->subWindowList();
  ASSERT_EQ(opened.size(), 1);
  const LaunchEntry* stockFile = FindLaunchEntry(kStockFile);
  ASSERT_NE(stockFile, nullptr);
  EXPECT_EQ(FrameClassOf(opened.front()), stockFile->frameClass);
  EXPECT_EQ(boxes.numbers, std::vector<int>{});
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

// Change Code in the customer file and in the supplier file by a user whose
// change-code right is logged ("L" at level 9): a change that a document
// held by another program stops leaves the party's code as it was and
// writes nothing to the activity log; run again once the document is let
// go, it renames the party and writes one entry 559 under the old code.
TEST_F(RightsInModuleWindows, APartyCodeChangeIsLoggedOnlyOnceThePartyHasItsNewCode) {
  addUser("LOGGED", 9, ' ', {{RootRightsCode(), "YYYYYYL"}});
  struct Case {
    const char* name;
    unsigned command;
    const char *master, *documents, *code, *newField;
  };
  const Case cases[] = {{"customer file", 45020, "ARMAS", "ARTRN", "CUSCOD", "ISFLD->CUSCOD2"},
                        {"supplier file", 45006, "APMAS", "APTRN", "SUPCOD", "ISFLD->SUPCOD2"}};
  logIn("LOGGED");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The party of the first document on file, and that document.
    std::string party;
    long document = 0;
    std::map<std::string, int> parties;
    auto read = [&] {
      parties.clear();
      CODE4 cb{};
      code4init(&cb, nullptr, kEngineVersion, kCode4Size);
      DATA4* docs = d4open(&cb, (install.data() + "/" + c.documents).c_str());
      DATA4* mas = d4open(&cb, (install.data() + "/" + c.master).c_str());
      ASSERT_TRUE(docs != nullptr && mas != nullptr);
      for (int rc = d4top(docs); document == 0 && rc == 0 && !d4eof(docs); rc = d4skip(docs, 1))
        if (!d4deleted(docs) && f4str(d4field(docs, c.code))[0] != ' ') {
          document = d4recNo(docs);
          party = qvtest_trim(f4str(d4field(docs, c.code)));
        }
      for (int rc = d4top(mas); rc == 0 && !d4eof(mas); rc = d4skip(mas, 1))
        if (!d4deleted(mas)) ++parties[qvtest_trim(f4str(d4field(mas, c.code)))];
      code4initUndo(&cb);
    };
    read();
    ASSERT_GT(document, 0);
    ASSERT_EQ(parties[party], 1) << party;
    const std::string fresh = "ZZ901";
    ASSERT_EQ(parties.count(fresh), 0u);
    CModuleFrame* frame = open(c.command);
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(frame->Form()->SeekRecord(party), 0) << party;
    frame->Form()->ShowRecord();
    Settle();
    const size_t before = logEntries().size();
    auto changeCode = [&] {
      qvtest::ModalScript script({qvtest::Fill({{c.newField, fresh.c_str()}})});
      frame->OnFrameCommand(kCmdChangeCode);
      Settle();
      EXPECT_TRUE(script.done());
    };
    {
      qvtest::RecordHolder other(install.data() + "/" + c.documents + ".DBF", document);
      changeCode();
    }
    read();
    EXPECT_EQ(parties[party], 1);
    EXPECT_EQ(parties.count(fresh), 0u);
    EXPECT_EQ(logEntries().size(), before);

    ASSERT_EQ(frame->Form()->SeekRecord(party), 0) << party;
    frame->Form()->ShowRecord();
    Settle();
    changeCode();
    read();
    EXPECT_EQ(parties.count(party), 0u);
    EXPECT_EQ(parties[fresh], 1);
    const std::vector<std::string> log = logEntries();
    ASSERT_GE(log.size(), before);
    EXPECT_EQ(std::vector<std::string>(log.begin() + static_cast<long>(before), log.end()),
              std::vector<std::string>{"59 " + party + " LOGGED/"});
    closeWindows();
  }
}

}  // namespace
