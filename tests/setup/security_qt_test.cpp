// Users, groups and module access driven from their menu entries: a new
// user with a temporary password typed twice (his id refused), the user
// deleted with his rights, a group with a member kept, and a module that
// cannot be deleted.
#include "setup/security_qt.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/textutil.h"
#include "data/company.h"
#include "forms/templatedoors.h"
#include "setup/frame_fixture.h"
#include "setup/users.h"
#include "shell/launcher_qt.h"
#include "shell/mainframe_qt.h"
#include "shell/msgbox_qt.h"
#include "shell/pagetab_qt.h"
#include "shell/rights.h"
#include "shell/textdlg_qt.h"
#include "support/mainwindow_qt.h"
#include "support/modalscript_qt.h"
#include "support/selectlistpicker_qt.h"
#include "support/supervisor.h"
#include "qvtable_scuser.h"

namespace {

// Types the temporary password twice and presses OK.
qvtest::ModalScript::Step TypePassword(const char* first, const char* second) {
  // The step runs later, when the dialog is up, and holds bare pointers, so pass string literals
  // or text that lives until then. A failed ASSERT in here leaves this step alone; the test that
  // queued it carries on.
  return [first, second](QWidget* w) {
    auto* dlg = qobject_cast<CTempPasswordDlg*>(w);
    ASSERT_NE(dlg, nullptr) << w->metaObject()->className();
    auto* a = dlg->ControlAs<QLineEdit>(28557);
    auto* b = dlg->ControlAs<QLineEdit>(28558);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->echoMode(), QLineEdit::Password);
    EXPECT_EQ(b->echoMode(), QLineEdit::Password);
    QTest::keyClicks(a, QString::fromLatin1(first));
    QTest::keyClicks(b, QString::fromLatin1(second));
    QTest::mouseClick(dlg->ControlAs<QPushButton>(1), Qt::LeftButton);
  };
}

// Drives the windows through the real menu and then judges the result from the table files. The
// helpers below open SCUSER and SCACCLV under a CODE4 of their own, so what they return comes from
// a fresh read and not from the record buffer of the form being tested.
class SecurityWindowTest : public qvtest::SetupScreenTest {
 protected:
  void SetUp() override {
    qvtest::SetupScreenTest::SetUp();
    ASSERT_EQ(OpenCompanyData(&qv), 0);
    // A fatal assertion inside a called function returns from that function alone; this wrapper
    // makes a failed login end SetUp as well.
    ASSERT_NO_FATAL_FAILURE(qvtest::LogInAdmin());
    SetAuthorizingUser(CurrentUser().userId);
    // The frames have to be registered before a test triggers a menu entry, since open() expects
    // the command to bring up a window of the wanted type.
    RegisterSecurityFrames();
    main = qvtest::ShowMainWindow();
    // Messages raised while starting up are dropped, so told() and the check for an empty list see
    // just what the test itself caused.
    boxes.numbers.clear();
  }
  void TearDown() override {
    // TearDown also runs when an ASSERT ended SetUp early, and main is then still null. The child
    // windows are deleted before the main window, and both before the base class takes its own
    // setup down; subWindowList() returns a copy, so deleting while looping does not disturb it.
    if (main != nullptr) {
      for (QMdiSubWindow* w : main->mdiClient()->subWindowList()) delete w;
      main.reset();
    }
    for (unsigned c : {45371u, 45368u, 45366u}) UnregisterFrameFactory(c);
    ResetUserProfile();
    qvtest::SetupScreenTest::TearDown();
  }
  template <class Frame>
  Frame* open(unsigned command) {
    // Goes by the command number in the menu, so a missing entry fails here. ASSERT cannot be used
    // in a function that returns a value, hence EXPECT followed by a plain null check. The result
    // is also null when the active window is of another type, so callers assert on it.
    QAction* entry = FindMenuCommand(main->menuBar(), static_cast<int>(command));
    EXPECT_NE(entry, nullptr);
    if (entry == nullptr) return nullptr;
    entry->trigger();
    Settle();
    return dynamic_cast<Frame*>(main->mdiClient()->activeSubWindow());
  }
  // The SCUSER record of a type and code, trimmed fields by name.
  std::string field(char type, const char* code, const char* name) const {
    // Tells a missing record from a blank field: no match gives "(none)", a matching record with
    // nothing in the field gives "". Tests use this to check that a record exists by asking for
    // its RECTYP.
    std::string out = "(none)";
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    // A deleted dBASE record stays in the file with a mark until the table is packed, so the scan
    // has to skip marked ones. It does not stop at a match: with duplicates the last one counts.
    if (DATA4* d = d4open(&cb, (install.secure() + "/SCUSER").c_str()))
      for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
        if (!d4deleted(d) && *f4ptr(d4field(d, "RECTYP")) == type &&
            TrimmedRight(f4str(d4field(d, "RECCOD"))) == code)
          out = TrimmedRight(f4str(d4field(d, name)));
    // Closes the table opened under cb and frees its buffers; the answer was copied into a string
    // before that.
    code4initUndo(&cb);
    return out;
  }
  // Counts the unmarked SCACCLV lines whose ACCESSID is exactly this id; 0 means that the user has
  // no rights left.
  int rightsOf(const char* id) const {
    int n = 0;
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    if (DATA4* d = d4open(&cb, (install.secure() + "/SCACCLV").c_str()))
      for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
        if (!d4deleted(d) && TrimmedRight(f4str(d4field(d, "ACCESSID"))) == id) ++n;
    code4initUndo(&cb);
    return n;
  }
  void appendSecure(const char* table, const std::vector<std::pair<std::string, std::string>>& values) {
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    DATA4* d = d4open(&cb, (install.secure() + "/" + table).c_str());
    ASSERT_NE(d, nullptr);
    // Clears the record buffer first, so fields the caller does not name are stored blank.
    d4blank(d);
    for (const auto& [name, value] : values) f4assign(d4field(d, name.c_str()), value.c_str());
    ASSERT_EQ(d4append(d), 0);
    code4initUndo(&cb);
  }
  void type(CDataForm* form, const char* name, const char* text) {
    FieldDesc* desc = form->FindField(name);
    ASSERT_NE(desc, nullptr) << name;
    typeInto(qobject_cast<CFieldEdit*>(desc->control), text);
  }
  // Looks through all the messages since SetUp, not just the last, so an earlier step of the same
  // test can satisfy it.
  bool told(int number) const {
    return std::find(boxes.numbers.begin(), boxes.numbers.end(), number) != boxes.numbers.end();
  }

  // Owned by the fixture; the windows that open() returns live inside it and are deleted before it
  // in TearDown.
  std::unique_ptr<CMainFrame> main;
};

TEST_F(SecurityWindowTest, ANewUserGetsATemporaryPasswordHisIdRefused) {
  auto* frame = open<CScusrFrame>(45371);
  ASSERT_NE(frame, nullptr);
  CScusrForm* form = frame->UserForm();
  form->RunCommand(kCmdAdd);
  Settle();
  // The modes as these tests meet them: 1 after Add, 2 after Edit and also after a save that goes
  // on to the rights, 0 once cancelled.
  ASSERT_EQ(form->GetMode(), 1);
  EXPECT_EQ(TrimmedRight(f4str(d4field(form->currentTable, "SECURE"))), "1");
  ASSERT_NE(form->TabControl(), nullptr);
  EXPECT_TRUE(form->TabControl()->IsTabDisabled(0) && form->TabControl()->IsTabDisabled(1))
      << "no rights before the user is on file";
  type(form, "RECCOD", "CLERK");
  type(form, "RECDES", "Counter Clerk");
  // The user id as password is refused and asked again (the dialog may
  // come back at the same address: the second answer is timed); then a
  // good one.
  bool second = false;
  // Queued before the save, because the dialog is modal and RunCommand does not return until it is
  // answered. The first answer is the id CLERK in small letters, so the refusal must not depend on
  // case.
  qvtest::ModalScript script({[&second](QWidget* w) {
    TypePassword("clerk", "clerk")(w);
    QTimer::singleShot(200, [&second] {
      if (QWidget* again = QApplication::activeModalWidget()) {
        second = true;
        TypePassword("k7pass", "k7pass")(again);
      }
    });
  }});
  form->RunCommand(kCmdSave);
  // Both are needed: done() covers the first answer, while second turns true only if the timer
  // found a dialog open again.
  EXPECT_TRUE(qvtest::WaitFor([&] { return script.done() && second; }));
  Settle();
  EXPECT_FALSE(boxes.numbers.empty()) << "the id as password was not refused";
  EXPECT_EQ(field('U', "CLERK", "RECDES"), "Counter Clerk");
  EXPECT_EQ(field('U', "CLERK", "PWDDAT"), "") << "the first login asks for his own";
  const std::string hash = field('U', "CLERK", "PASSWD");
  EXPECT_NE(hash, "");
  EXPECT_EQ(hash.find("k7pass"), std::string::npos) << "never stored as typed";

  // Saved, the new user goes on to his rights: still editing, his own
  // fields closed, the rights pages open; Esc ends it and a later edit
  // opens his fields again, as 53587 closes them.
  EXPECT_EQ(form->GetMode(), 2);
  EXPECT_EQ(form->FindField("RECDES")->editState, 0);
  EXPECT_FALSE(form->TabControl()->IsTabDisabled(0) || form->TabControl()->IsTabDisabled(1));
  form->RecordCancel();
  Settle();
  EXPECT_EQ(form->GetMode(), 0);
  form->RunCommand(kCmdEdit);
  Settle();
  ASSERT_EQ(form->GetMode(), 2);
  EXPECT_NE(form->FindField("RECDES")->editState, 0);
  form->RecordCancel();
  Settle();
  // Reaches by command the same state the save led to: mode 2 with the user's own fields closed.
  EXPECT_TRUE(frame->OnFrameCommand(kCmdEditOwnRights));
  Settle();
  EXPECT_EQ(form->GetMode(), 2);
  EXPECT_EQ(form->FindField("RECDES")->editState, 0);
  form->RecordCancel();
  Settle();
  EXPECT_EQ(form->GetMode(), 0);
}

TEST_F(SecurityWindowTest, AUserGoesWithHisRightsAndNobodyDeletesHimself) {
  appendSecure("SCUSER", {{"RECTYP", "U"}, {"RECCOD", "TEMP"}, {"CONNECTGRP", "SUPERVSR"}, {"AUTHLEV", "1"}});
  // Two lines for the same user, so deleting just the first one found would leave rightsOf at 1.
  appendSecure("SCACCLV", {{"FILENAME", "MOD1"}, {"ACCESSID", "TEMP"}, {"RGTACCESS", "Y"}});
  appendSecure("SCACCLV", {{"FILENAME", "MOD2"}, {"ACCESSID", "TEMP"}, {"RGTACCESS", "Y"}});
  auto* frame = open<CScusrFrame>(45371);
  ASSERT_NE(frame, nullptr);
  CScusrForm* form = frame->UserForm();
  // Himself first: refused with 19.
  DATA4* users = form->currentTable;
  // The key is the record type followed by the code, so "UADMIN" is type U, code ADMIN. The seek
  // moves the form's own table, and ShowRecord then brings the form onto that record; without it
  // the delete would not be known to act on the record sought.
  ASSERT_EQ(d4seek(users, "UADMIN"), 0);
  form->ShowRecord(0, 0);
  form->RunCommand(kCmdDelete);
  Settle();
  EXPECT_TRUE(told(kMsgCannotDeleteUser));
  EXPECT_EQ(field('U', "ADMIN", "RECTYP"), "U");
  ASSERT_EQ(d4seek(users, "UTEMP"), 0);
  form->ShowRecord(0, 0);
  form->RunCommand(kCmdDelete);
  Settle();
  EXPECT_EQ(field('U', "TEMP", "RECTYP"), "(none)");
  EXPECT_EQ(rightsOf("TEMP"), 0) << "no rights line outlives its user";
}

TEST_F(SecurityWindowTest, AGroupWithAMemberStaysAndAModuleCannotBeDeleted) {
  auto* groups = open<CScgrpFrame>(45368);
  ASSERT_NE(groups, nullptr);
  CScusrForm* form = groups->UserForm();
  ASSERT_EQ(d4seek(form->currentTable, "GSUPERVSR"), 0);
  form->ShowRecord(0, 0);
  form->RunCommand(kCmdDelete);
  Settle();
  // Either refusal will do; the group still being on file is the firm check.
  EXPECT_TRUE(told(kMsgGroupInUse) || told(kMsgCannotDeleteUser));
  EXPECT_EQ(field('G', "SUPERVSR", "RECTYP"), "G");
  groups->close();
  Settle();

  auto* modules = open<CScmodFrame>(45366);
  ASSERT_NE(modules, nullptr);
  CScmodForm* mod = modules->ModuleForm();
  ASSERT_FALSE(mod->IsNoRecord());
  // Number and count are both kept because a delete can show in two ways: a removed record lowers
  // the count, a marked one leaves it unchanged and is seen only after going back to it and asking
  // d4deleted.
  const long rec = d4recNo(mod->currentTable);
  const long count = d4recCount(mod->currentTable);
  mod->RunCommand(kCmdDelete);
  Settle();
  EXPECT_EQ(d4recCount(mod->currentTable), count);
  EXPECT_EQ(d4go(mod->currentTable, rec), 0);
  EXPECT_FALSE(d4deleted(mod->currentTable));
}

// Search: a user, a group and a module by the code typed, as the list
// shows it (a user's id in small letters finds him).
TEST_F(SecurityWindowTest, SearchFindsTheRecordOfTheCodeTyped) {
  appendSecure("SCUSER", {{"RECTYP", "U"}, {"RECCOD", "CLERK"}, {"RECDES", "Clerk"}});
  appendSecure("SCUSER", {{"RECTYP", "G"}, {"RECCOD", "SALES"}, {"RECDES", "Sales"}});
  struct Case {
    unsigned command;
    const char* typed;
    const char* field;
    const char* found;
  } cases[] = {{45371, "clerk", "RECCOD", "CLERK"}, {45368, "SALES", "RECCOD", "SALES"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    // One loop serves users and groups, which requires the group window to be a CScusrFrame too,
    // or the cast gives null.
    auto* frame = open<CScusrFrame>(c.command);
    ASSERT_NE(frame, nullptr);
    const std::string typed = c.typed;
    // Queued before the command: the search dialog runs its own event loop inside OnFrameCommand,
    // and the timer fires there. If no dialog is up the step does nothing and the checks below
    // decide.
    QTimer::singleShot(0, [typed] {
      auto* dlg = qobject_cast<CTextInputDlg*>(QApplication::activeModalWidget());
      if (dlg == nullptr) return;
      dlg->Editor()->setText(QString::fromLatin1(typed.c_str()));
      dlg->accept();
    });
    EXPECT_TRUE(frame->OnFrameCommand(kCmdFindKey));
    Settle();
    EXPECT_EQ(TrimmedRight(f4str(d4field(frame->UserForm()->currentTable, c.field))), c.found);
    // Removed at once so that the next open() finds its own window active.
    delete frame;
  }
  auto* modules = open<CScmodFrame>(45366);
  ASSERT_NE(modules, nullptr);
  // The last module (a Thai menu code), sought from the first.
  DATA4* table = modules->ModuleForm()->currentTable;
  d4bottom(table);
  const std::string last = TrimmedRight(f4str(d4field(table, "MODULE")));
  // Moves away from the record just read, so the search itself has to bring the table back to it.
  d4top(table);
  QTimer::singleShot(0, [last] {
    auto* dlg = qobject_cast<CTextInputDlg*>(QApplication::activeModalWidget());
    if (dlg == nullptr) return;
    // Table text is code page 874; reading it as Latin-1, as for the plain codes above, would
    // garble Thai letters.
    dlg->Editor()->setText(FromCp874(last));
    dlg->accept();
  });
  EXPECT_TRUE(modules->OnFrameCommand(kCmdFindKey));
  Settle();
  EXPECT_EQ(TrimmedRight(f4str(d4field(table, "MODULE"))), last);
}

// A user's own record saved: the session works on with it (another user's
// edit leaves the session alone). Closing the window asks the open prints
// of the form to be saved first; a refusal keeps it open.
TEST_F(SecurityWindowTest, HisOwnEditReloadsTheSessionAndClosingAsksOpenPrints) {
  appendSecure("SCUSER", {{"RECTYP", "U"}, {"RECCOD", "CLERK"}, {"RECDES", "Clerk"}, {"LANGUAGE", "T"}});
  auto* frame = open<CScusrFrame>(45371);
  ASSERT_NE(frame, nullptr);
  CScusrForm* form = frame->UserForm();
  const char before = CurrentUser().language;
  // Picks a language that differs from the session's: E gives T, anything else gives E.
  const char other = before == 'E' ? 'T' : 'E';
  const char typed[2] = {other, 0};
  // The clerk must come first: his save has to leave the session's language at before, and the
  // administrator's save then changes it to other.
  for (const char* key : {"UCLERK", "UADMIN"}) {
    SCOPED_TRACE(key);
    ASSERT_EQ(d4seek(form->currentTable, key), 0);
    form->ShowRecord(0, 0);
    form->RunCommand(kCmdEdit);
    Settle();
    ASSERT_EQ(form->GetMode(), 2);
    type(form, "LANGUAGE", typed);
    form->RunCommand(kCmdSave);
    Settle();
    // Saved, the user stays in hand for his rights, his own fields closed.
    EXPECT_EQ(form->GetMode(), 2);
    EXPECT_EQ(form->FindField("RECDES")->editState, 0);
    form->RecordCancel();
    Settle();
    ASSERT_EQ(form->GetMode(), 0);
    // Skips the type letter: "UCLERK" + 1 is "CLERK".
    EXPECT_EQ(field('U', key + 1, "LANGUAGE"), std::string(typed));
    EXPECT_EQ(CurrentUser().language, key == std::string("UADMIN") ? other : before);
  }

  bool refuse = true;
  // Counts the requests to save, and -1 means the print is closed. The refused close takes it from
  // 0 to 1; the accepted one raises it to 2 and then sets -1, after which openDocuments reports
  // nothing open.
  int asked = 0;
  TemplateEditorHooks hooks;
  hooks.openDocuments = [&] {
    std::vector<OpenDocumentWindow> open;
    if (asked < 0) return open;
    open.push_back({"/tmp/print/SCUSER.TXT", [] {}, [&] {
                      ++asked;
                      if (refuse) return false;
                      asked = -1;  // closed
                      return true;
                    }});
    return open;
  };
  SetTemplateEditorHooks(hooks);
  frame->close();
  Settle();
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(main->mdiClient()->subWindowList().size(), 1) << "a refused save keeps the window";
  refuse = false;
  frame->close();
  Settle();
  EXPECT_EQ(asked, -1);
  EXPECT_TRUE(main->mdiClient()->subWindowList().isEmpty());
  // The hooks refer to local variables of this test, so they must be gone before it returns.
  SetTemplateEditorHooks({});
}

// The clerk: the "..." beside Group with SUPERVSR chosen. The
// window stays on the clerk, shows the group's name at once, and the save
// gives him the group and changes nothing else; Add then starts with no
// group name shown.
TEST_F(SecurityWindowTest, AGroupPickedForAUserIsHisGroupAndNothingElseChanges) {
  appendSecure("SCUSER", {{"RECTYP", "U"}, {"RECCOD", "CLERK"}, {"RECDES", "Clerk"}, {"AUTHLEV", "3"}});
  // Takes whole records as raw bytes, deletion mark included, and does not skip deleted ones, so a
  // change to any field or a delete shows up. With no tag selected the order is by record number,
  // which lets two snapshots be compared place by place.
  auto records = [&] {
    std::vector<std::string> out;
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    if (DATA4* d = d4open(&cb, (install.secure() + "/SCUSER").c_str()))
      for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
        out.emplace_back(d4record(d), static_cast<size_t>(d4recWidth(d)));
    code4initUndo(&cb);
    return out;
  };
  auto* frame = open<CScusrFrame>(45371);
  ASSERT_NE(frame, nullptr);
  CScusrForm* form = frame->UserForm();
  FieldDesc* groupName = nullptr;
  for (const auto& f : form->fields)
    if (f->name.find("SCUSERX") != std::string::npos) groupName = f.get();
  ASSERT_NE(groupName, nullptr);
  auto shownGroupName = [&] {
    QString text;
    // The name may be shown in a label or in an edit; the cast that does not fit gives null and is
    // passed over.
    if (auto* label = qobject_cast<QLabel*>(groupName->control)) text = label->text();
    if (auto* edit = qobject_cast<QLineEdit*>(groupName->control)) text = edit->text();
    return ToCp874(text.trimmed());  // as the record holds it
  };
  ASSERT_EQ(d4seek(form->currentTable, "UCLERK"), 0);
  form->ShowRecord(0, 0);
  const auto before = records();
  form->RunCommand(kCmdEdit);
  Settle();
  ASSERT_EQ(form->GetMode(), 2);
  QWidget* group = form->FindField("CONNECTGRP")->control;
  QTest::mouseClick(group, Qt::LeftButton);
  group->setFocus();
  Settle();
  {
    // Must exist before F6 is pressed, since the list it answers opens during that key press; the
    // block ends its life before the save.
    qvtest::SelectListPicker picker("SUPERVSR");
    QTest::keyClick(group, Qt::Key_F6);
    Settle();
    EXPECT_TRUE(picker.picked);
  }
  // Groups are records of SCUSER as well, so choosing one could have moved the form's table off
  // the clerk.
  EXPECT_EQ(TrimmedRight(f4str(d4field(form->currentTable, "RECCOD"))), "CLERK") << "the window left the clerk";
  EXPECT_EQ(shownGroupName(), field('G', "SUPERVSR", "RECDES"));
  QTest::keyClick(group, Qt::Key_F9);
  Settle();
  form->RecordCancel();  // out of the rights grid the save goes on to
  Settle();
  const auto after = records();
  // Fatal, because the loop below reads both snapshots with one index; it also shows that no
  // record was added.
  ASSERT_EQ(after.size(), before.size());
  int changed = 0;
  for (size_t i = 0; i < before.size(); ++i)
    if (before[i] != after[i]) ++changed;
  EXPECT_EQ(changed, 1) << "only the clerk's record";
  EXPECT_EQ(field('U', "CLERK", "CONNECTGRP"), "SUPERVSR");
  EXPECT_EQ(field('U', "CLERK", "RECDES"), "Clerk");
  EXPECT_EQ(field('U', "CLERK", "AUTHLEV"), "3");
  // The blank in front belongs to the stored value, as field() trims the right side only.
  EXPECT_EQ(field('G', "SUPERVSR", "CONNECTGRP"), " GROUPS");

  // Add: the clerk's group name goes with his record.
  ASSERT_EQ(form->GetMode(), 0);
  form->RunCommand(kCmdAdd);
  Settle();
  ASSERT_EQ(form->GetMode(), 1);
  EXPECT_EQ(shownGroupName(), "");
  form->RecordCancel();
  Settle();
}

}  // namespace
