// A document form with two tab pages and a line grid on each, driven as a
// user would: pages by clicks and F3/F4, a header and its lines typed and
// saved with F9, the grid commands, edit state 9, a missing page file, and
// a header another process holds or changed.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/messages.h"
#include "base/textutil.h"
#include "data/filter.h"
#include "data/recordlock.h"
#include "forms/dataform_qt.h"
#include "forms/fieldedit_qt.h"
#include "forms/subscreen_qt.h"
#include "grid/selectlist_qt.h"
#include "grid/tablegrid_qt.h"
#include "shell/pagetab_qt.h"
#include "shell/resources_qt.h"
#include "support/boxes.h"
#include "support/installation.h"
#include "support/qt_app.h"
#include "support/tempdir.h"
#include "support/modalboxes_qt.h"

namespace {

class ScriptedBoxes : public qvtest::ModalBoxes {
 public:
  int decide(const MessageBoxRequest& r) override {
    numbers.push_back(r.number);
    texts.push_back(r.text);
    return r.buttons.empty() ? 0 : r.buttons[r.defaultButton < 0 ? 0 : r.defaultButton];
  }
  void setStatusText(const std::string&) override {}
  void beep() override {}
  std::vector<int> numbers;
  std::vector<std::string> texts;
};

using CancelLockWait = qvtest::NoLockWait;

// A new line belongs to the header shown.
int LineAdd(CallbackCall& call) {
  DATA4* line = *call.lookup->table;
  f4assign(d4field(line, "DOCNUM"), f4str(d4field(call.form->currentTable, "DOCNUM")));
  return 0;
}
// Refuses a name beginning with 'X'.
int NoXName(CallbackCall& call) { return !call.text->empty() && (*call.text)[0] == 'X' ? 0 : 1; }
// Acts on the dialog of a kind once it is shown; a failure after two seconds.
template <typename Dialog>
void WhenShown(std::function<void(Dialog*)> act, int tries = 200) {
  QTimer::singleShot(10, [act, tries] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<Dialog*>(w); d != nullptr && d->isVisible()) {
        act(d);
        return;
      }
    if (tries > 0)
      WhenShown<Dialog>(act, tries - 1);
    else
      ADD_FAILURE() << "the dialog never showed";
  });
}
// An item beginning with 'S' asks for the header's note in a sub-screen.
int g_subScreenResult = 0;
int ItemNote(CallbackCall& call) {
  if (call.text->empty() || (*call.text)[0] != 'S') return 1;
  auto& form = static_cast<CDataForm&>(*call.form);
  WhenShown<CDataDlg>([](CDataDlg* dlg) {
    QWidget* edit = dlg->findChild<QWidget*>("NOTE");
    if (edit == nullptr) {
      ADD_FAILURE() << "no NOTE";
      dlg->done(2);
      return;
    }
    QTest::keyClicks(edit, "Subnote");
    QTest::keyClick(edit, Qt::Key_F5);
  });
  g_subScreenResult = RunSubScreen(form, "TSTGSUB", 0, nullptr, 0, nullptr, nullptr, 0);
  return 1;
}
// An item beginning with 'K' is a kit: the line's department becomes "KIT"
// and the row is asked to show it.
int KitDepartment(CallbackCall& call) {
  if (call.text->empty() || (*call.text)[0] != 'K') return 1;
  DATA4* line = code4data(&static_cast<CDataForm&>(*call.form).formDb.cb4, "TSTLN1");
  f4assign(d4field(line, "DEPT"), "KIT");
  call.form->RefreshGridRow(*call.desc);
  return 1;
}
const CallbackEntry kCallbacks[] = {{"ln_add", &LineAdd},        {"v_nox", &NoXName},
                                    {"v_itemnote", &ItemNote},    {"isdepsl", &DepartmentSelectList},
                                    {"v_itemkit", &KitDepartment}, {nullptr, nullptr}};

// A document form: the header is written by the form's own add, which then
// goes on to the lines of page 1.
class DocForm : public CDataForm {
 public:
  explicit DocForm(const std::string& data) {
    formDb.moduleCode = "ISTST";
    for (const char* name : {"TSTLN1", "TSTLN2"}) {
      DATA4* d = d4open(&formDb.cb4, (data + "/" + name).c_str());
      i4open(d, nullptr);
    }
    table = d4open(&formDb.cb4, (data + "/TSTDOC").c_str());
    i4open(table, nullptr);
    currentTable = table;
    currentTag = d4tag(table, "DOCNUM");
    SetKeyField(d4field(table, "DOCNUM"));
  }
  int BeforeAdd() override {
    d4blank(table);
    gridToResume = 0;
    return 1;
  }
  int OnAdd() override {
    if (LockRecord(table, 1) != 0 || d4append(table) != 0) return kOpRefused;
    d4unlock(table);
    return kOpDone;
  }
  int BeforeEdit() override {
    ++beforeEdits;
    seenName = TrimmedRight(f4str(d4field(table, "NAME")));
    return refuseEdit ? 0 : 1;
  }
  void OnEsc() override { ++escs; }
  void PostCommand(int command) override {
    posted.push_back(command);
    CDataForm::PostCommand(command);
  }
  DATA4* table = nullptr;
  std::vector<int> posted;
  int beforeEdits = 0;
  int escs = 0;
  bool refuseEdit = false;
  std::string seenName;
};

class FormPagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qvtest::app();
    ASSERT_TRUE(install.ok());
    RegisterTableGrid();
    SetMessagePresenter(&boxes);
    SetLockWaitPresenter(&cancelWait);
    SetLanguageDir(lang.path().c_str());
    for (const char* name : {"IS.TXT", "LIB.TXT"})
      std::filesystem::copy_file(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG/" + name, lang.file(name));
    Write("TSTDOC.SCN",
          "[General]\nTag=DOCNUM\nConfirmToSave=N\n[Field]\nDOCNUM,,,1,,,,,,Doc\n"
          "[Tab]\nPAGE1,Lines one,TSTPG1.SCN\nPAGE2,Lines two,TSTPG2.SCN\n");
    Write("TSTPG1.SCN",
          "[Field]\nNAME,,,2,,,v_nox,,,Name\nDOCNUM,Grid,LINES1,1\n"
          "[LINES1]\nControl=TSTLN1,5\nTag=DOCITEM,TSTDOC->DOCNUM,1\nAdd=ln_add\nField\n"
          "ITEM,,,1,0,,,,,,,Item\nQTY,,,1,0,,,,,,,Qty\n");
    Write("TSTPG2.SCN",
          "[Field]\nNOTE,,,1,,,,,,Note\nREF,,,9,,,,,,Ref\nMEMO,,,1,,,,,,Memo\nDOCNUM,Grid,LINES2,1\n"
          "[LINES2]\nControl=TSTLN2,5\nTag=DOCITEM,TSTDOC->DOCNUM,1\nAdd=ln_add\nField\n"
          "ITEM,,,1,0,,,,,,,Item\nQTY,,,1,0,,,,,,,Qty\n");
    UseDialogs(
        "dialog PAGE1\n size 300 150\n"
        "  static 1001 \"NAME\" 5 5 100 12 tabstop\n"
        "  static 1002 \"DOCNUM\" 5 25 280 110 tabstop\n"
        "end\n"
        "dialog PAGE2\n size 300 150\n"
        "  static 1001 \"NOTE\" 5 5 60 12 tabstop\n"
        "  static 1002 \"REF\" 70 5 60 12 tabstop\n"
        "  static 1003 \"MEMO\" 135 5 60 12 tabstop\n"
        "  static 1004 \"DOCNUM\" 5 25 280 110 tabstop\n"
        "end\n");
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    static const FIELD4INFO head[] = {{"DOCNUM", 'C', 8, 0, 0}, {"NAME", 'C', 20, 0, 0}, {"NOTE", 'C', 10, 0, 0},
                                      {"REF", 'C', 10, 0, 0},   {"MEMO", 'C', 10, 0, 0}, {nullptr, 0, 0, 0, 0}};
    static const TAG4INFO headTags[] = {{"DOCNUM", "DOCNUM", nullptr, 0, 0}, {nullptr, nullptr, nullptr, 0, 0}};
    static const FIELD4INFO lines[] = {
        {"DOCNUM", 'C', 8, 0, 0}, {"ITEM", 'C', 6, 0, 0}, {"QTY", 'N', 10, 2, 0}, {"DEPT", 'C', 4, 0, 0},
        {nullptr, 0, 0, 0, 0}};
    static const TAG4INFO lineTags[] = {{"DOCITEM", "DOCNUM+ITEM", nullptr, 0, 0}, {nullptr, nullptr, nullptr, 0, 0}};
    DATA4* d = d4create(&cb, (install.data() + "/TSTDOC").c_str(), head, headTags);
    ASSERT_NE(d, nullptr);
    d4close(d);
    for (const char* name : {"TSTLN1", "TSTLN2"}) {
      d = d4create(&cb, (install.data() + "/" + name).c_str(), lines, lineTags);
      ASSERT_NE(d, nullptr);
      d4close(d);
    }
    code4initUndo(&cb);
  }
  void TearDown() override {
    form.reset();
    SetFormGridFactory(nullptr);
    // The built-in set again (a list or a box may have installed it meanwhile).
    InstallBuiltInResources();
    SetLockWaitPresenter(nullptr);
    SetMessagePresenter(nullptr);
    SetLanguageDir(nullptr);
  }

  void Write(const std::string& name, const std::string& text) {
    std::ofstream(lang.file(name), std::ios::binary) << text;
  }
  static void UseDialogs(const std::string& text) {
    static std::vector<std::unique_ptr<ResourceSet>> sets;
    sets.push_back(std::make_unique<ResourceSet>());
    sets.back()->Parse(ResourceKind::Dialogs, text, "dialogs.txt");
    ASSERT_TRUE(sets.back()->Errors().empty()) << sets.back()->Errors()[0].Text();
    SetActiveResources(sets.back().get());
  }
  void Open() {
    form = std::make_unique<DocForm>(install.data());
    ASSERT_TRUE(form->FirstUpdate());
    ASSERT_GE(form->LoadScreen("TSTDOC", kCallbacks), 0);
    form->resize(800, 600);
    form->show();
    QApplication::setActiveWindow(form.get());
    form->setFocus();
    Settle();
  }
  static void Settle() {
    for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
  }
  void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : form.get(), key, mods);
    Settle();
  }
  void Type(const char* text) {
    QTest::keyClicks(QApplication::focusWidget(), text);
    Settle();
  }
  CTableGridCtrl* GridAt(int index) { return dynamic_cast<CTableGridCtrl*>(form->Grid(index)); }
  // Types into the grid's open editor and leaves it with Tab.
  void TypeCell(int grid, const char* text) {
    QWidget* editor = GridAt(grid)->EditorWindow();
    ASSERT_NE(editor, nullptr) << "no editor for " << text;
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Tab);
    Settle();
  }
  int Page() const { return form->TabControl()->GetCurSel(); }
  std::vector<std::string> Lines(const char* table) {
    std::vector<std::string> out;
    DATA4* t = code4data(&form->formDb.cb4, table);
    for (int rc = d4top(t); rc == 0 && !d4eof(t); rc = d4skip(t, 1))
      if (!d4deleted(t))
        out.push_back(TrimmedRight(f4str(d4field(t, "DOCNUM"))) + "/" + TrimmedRight(f4str(d4field(t, "ITEM"))));
    return out;
  }

  qvtest::Installation install;
  qvtest::TempDir lang;
  ScriptedBoxes boxes;
  CancelLockWait cancelWait;
  std::unique_ptr<DocForm> form;
};

TEST_F(FormPagesTest, PagesGridsAndADocumentTypedAndSaved) {
  Open();
  ASSERT_NE(form->TabControl(), nullptr);
  ASSERT_EQ(form->TabControl()->GetItemCount(), 2);
  ASSERT_EQ(form->gridCount, 2);
  EXPECT_EQ(form->gridPages[0], 0);
  EXPECT_EQ(form->gridPages[1], 1);
  EXPECT_EQ(form->FindPageField("NAME", true)->page, 1);

  // Pages by a click on the tab and by F3/F4 in browse (not past either end).
  CPageTabCtrl* tabs = form->TabControl();
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->GetItemRect(1).center());
  Settle();
  EXPECT_EQ(Page(), 1);
  form->setFocus();
  const struct {
    Qt::Key key;
    int page;
  } keys[] = {{Qt::Key_F3, 0}, {Qt::Key_F3, 0}, {Qt::Key_F4, 1}, {Qt::Key_F4, 1}, {Qt::Key_F3, 0}};
  for (const auto& k : keys) {
    Key(k.key);
    EXPECT_EQ(Page(), k.page) << k.key;
  }
  // A grid command shows its grid's page; an empty slot says so.
  form->GridAddRow(1);
  Settle();
  EXPECT_EQ(Page(), 1);
  EXPECT_EQ(form->activeGrid, 1);
  form->activeGrid = -1;
  boxes.texts.clear();
  form->GridAddRow(5);
  EXPECT_EQ(boxes.texts, std::vector<std::string>{"Grid was not defined in this page"});

  // A header and three lines: Enter in the last field (edit state 2) saves
  // the header and starts a row add in page 1's grid.
  form->setFocus();
  Key(Qt::Key_A, Qt::AltModifier);
  ASSERT_EQ(form->GetMode(), 1);
  EXPECT_EQ(Page(), 0);
  Type("D1");
  Key(Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), form->FindPageField("NAME", true)->control);
  Type("Head");
  Key(Qt::Key_Return);
  ASSERT_EQ(d4recCount(form->table), 1);
  EXPECT_EQ(form->GetMode(), 2);
  EXPECT_EQ(form->activeGrid, 0);
  ASSERT_EQ(GridAt(0)->RowEditState(), 1);
  for (const char* item : {"I1", "I2", "I3"}) {
    TypeCell(0, item);
    TypeCell(0, "2");
  }
  // F9 stores the grid's entry, F9 again saves the document.
  Key(Qt::Key_F9);
  if (form->GetMode() != 0) Key(Qt::Key_F9);
  EXPECT_EQ(form->GetMode(), 0);
  EXPECT_EQ(Lines("TSTLN1"), (std::vector<std::string>{"D1/I1", "D1/I2", "D1/I3"}));
  EXPECT_TRUE(Lines("TSTLN2").empty());
  d4go(form->table, 1);
  EXPECT_EQ(TrimmedRight(f4str(d4field(form->table, "NAME"))), "Head");
  EXPECT_EQ(d4recCount(form->table), 1);
}

TEST_F(FormPagesTest, EditStateNineReturnsToThePagesFirstField) {
  Open();
  form->setFocus();
  Key(Qt::Key_A, Qt::AltModifier);
  ASSERT_EQ(form->GetMode(), 1);
  form->ShowPage(1);
  Settle();
  form->FindPageField("NOTE", true)->control->setFocus();
  Settle();
  Type("n");
  Key(Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), form->FindPageField("REF", true)->control);
  Type("r");
  Key(Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), form->FindPageField("NOTE", true)->control);
  Key(Qt::Key_Escape);
}

TEST_F(FormPagesTest, AMissingPageFileIsSaidAndThePageStaysEmpty) {
  std::filesystem::remove(lang.file("TSTPG2.SCN"));
  Open();
  EXPECT_EQ(boxes.numbers, std::vector<int>{313});
  ASSERT_EQ(form->TabControl()->GetItemCount(), 2);
  EXPECT_EQ(form->gridCount, 1);
  EXPECT_EQ(form->FindPageField("NOTE", true), nullptr);
  form->ShowPage(1);
  EXPECT_EQ(Page(), 1);
}

// Another process holds the header: entering its lines is refused (IS 601)
// and nothing is asked of the module; one it changed is read again first.
TEST_F(FormPagesTest, BeginGridEditLocksAndReadsTheHeaderAgain) {
  Open();
  d4blank(form->table);
  f4assign(d4field(form->table, "DOCNUM"), "D1");
  f4assign(d4field(form->table, "NAME"), "Before");
  ASSERT_EQ(d4append(form->table), 0);
  d4unlock(form->table);
  form->GoFirst();

  // The other process: locks the header ('l'), changes its name and lets it
  // go ('c'), tries the lock again ('t': 'y' when it got it), ends ('e').
  int toChild[2], fromChild[2];
  ASSERT_EQ(pipe(toChild), 0);
  ASSERT_EQ(pipe(fromChild), 0);
  const std::string path = install.data() + "/TSTDOC";
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    cb.lockAttempts = 1;
    DATA4* other = d4open(&cb, path.c_str());
    char c = 0;
    while (other != nullptr && read(toChild[0], &c, 1) == 1 && c != 'e') {
      char reply = 'n';
      if (c == 'l') {
        reply = d4go(other, 1) == 0 && d4lock(other, 1) == 0 ? 'y' : 'n';
      } else if (c == 'c') {
        f4assign(d4field(other, "NAME"), "After");
        reply = d4write(other, 1, 1) == 0 && d4unlock(other) == 0 ? 'y' : 'n';
      } else if (c == 't') {
        reply = d4lock(other, 1) == 0 ? 'y' : 'n';
        d4unlock(other);
      }
      if (write(fromChild[1], &reply, 1) != 1) break;
    }
    _exit(0);
  }
  auto ask = [&](char c) {
    char reply = 0;
    EXPECT_EQ(write(toChild[1], &c, 1), 1);
    EXPECT_EQ(read(fromChild[0], &reply, 1), 1);
    return reply;
  };
  ASSERT_EQ(ask('l'), 'y');
  boxes.numbers.clear();
  form->BeginGridEdit(0, 1);
  EXPECT_EQ(boxes.numbers, std::vector<int>{601});
  EXPECT_EQ(form->GetMode(), 0);
  EXPECT_EQ(form->beforeEdits, 0);
  EXPECT_EQ(form->escs, 1);

  // Changed by the other process, then let go: the module and the form see
  // the new name.
  ASSERT_EQ(ask('c'), 'y');
  form->BeginGridEdit(0, 1);
  EXPECT_EQ(form->seenName, "After");
  EXPECT_EQ(TrimmedRight(qobject_cast<CFieldEdit*>(form->FindPageField("NAME", true)->control)->GetWindowText()),
            "After");
  EXPECT_EQ(form->GetMode(), 2);
  EXPECT_EQ(form->activeGrid, 0);
  EXPECT_EQ(ask('t'), 'n');  // held by the form meanwhile
  // A refusal lets go of the lock.
  form->activeGrid = -1;
  form->RecordCancel();
  Settle();
  form->refuseEdit = true;
  form->BeginGridEdit(0, 1);
  EXPECT_EQ(form->GetMode(), 0);
  EXPECT_EQ(ask('t'), 'y');
  const char end = 'e';
  ASSERT_EQ(write(toChild[1], &end, 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  for (int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1]}) close(fd);
}

// A grid-mode form: the browse commands move in grid 0.
TEST_F(FormPagesTest, GridModeFormMovesInItsGrid) {
  Write("TSTGM.SCN",
        "[General]\nTag=DOCITEM\nConfirmToSave=N\n[Field]\nDOCNUM,Grid,ALL,1\n"
        "[ALL]\nControl=TSTLN1,6\nTag=DOCITEM,,1\nField\nITEM,,,1,0,,,,,,,Item\n");
  auto gm = std::make_unique<DocForm>(install.data());
  gm->currentTable = code4data(&gm->formDb.cb4, "TSTLN1");
  gm->currentTag = d4tag(gm->currentTable, "DOCITEM");
  DATA4* t = gm->currentTable;
  for (const char* item : {"A1", "B1", "C1", "D1", "E1", "F1", "G1", "H1", "J1", "K1"}) {
    d4blank(t);
    f4assign(d4field(t, "DOCNUM"), "D1");
    f4assign(d4field(t, "ITEM"), item);
    ASSERT_EQ(d4append(t), 0);
  }
  d4unlock(t);
  ASSERT_TRUE(gm->FirstUpdate());
  ASSERT_GE(gm->LoadScreen("TSTGM", kCallbacks, nullptr, nullptr, 1, 1), 0);
  gm->resize(600, 400);
  gm->show();
  Settle();
  auto* grid = dynamic_cast<CTableGridCtrl*>(gm->Grid(0));
  ASSERT_NE(grid, nullptr);
  auto focused = [&] {
    const int row = grid->GetFocusCell().row;
    return row < 1 ? std::string("-") : TrimmedRight(grid->GetItemText(row, 1));
  };
  grid->setFocus();
  Settle();
  const struct {
    int command;
    const char* item;
  } steps[] = {{kCmdNext, "B1"}, {kCmdNext, "C1"},  {kCmdPrevious, "B1"}, {kCmdFirst, "A1"},
               {kCmdLast, "K1"}, {kCmdNext, "K1"},  {kCmdFirst, "A1"},    {kCmdNext, "B1"}};
  for (const auto& step : steps) {
    gm->RunCommand(step.command);
    Settle();
    EXPECT_EQ(focused(), step.item) << step.command;
  }
  // A seek shows the rows from the record found; a grid that holds its
  // whole range keeps its rows from the top and focuses the record's row.
  const std::string e1 = std::string("D1") + std::string(6, ' ') + "E1";
  EXPECT_EQ(gm->SeekRecord(e1), 0);
  Settle();
  EXPECT_EQ(focused(), "E1");
  EXPECT_EQ(TrimmedRight(grid->GetItemText(1, 1)), "E1");
  gm->RunCommand(kCmdFirst);
  gm->RunCommand(kCmdNext);
  Settle();
  ASSERT_EQ(focused(), "B1");
  // A row's record, and back to the focused row's.
  gm->LoadGridRow(0, 4);
  EXPECT_EQ(TrimmedRight(f4str(d4field(t, "ITEM"))), "D1");
  gm->activeGrid = 0;
  grid->SetSelectedRange(2, 0, 2, 1);
  gm->GoToGridRowRecord();
  EXPECT_EQ(TrimmedRight(f4str(d4field(t, "ITEM"))), "B1");
  gm->activeGrid = -1;

  // Entering a row, the commands leave the grid alone.
  grid->SetEditState(1);
  gm->RunCommand(kCmdNext);
  Settle();
  EXPECT_EQ(focused(), "B1");
  grid->SetEditState(0);

  // Add, Save and Cancel of the form are grid 0's row add, store and Esc.
  gm->RunCommand(kCmdAdd);
  Settle();
  ASSERT_EQ(grid->RowEditState(), 1);
  ASSERT_EQ(gm->GetMode(), 1);
  ASSERT_NE(grid->EditorWindow(), nullptr);
  QTest::keyClicks(grid->EditorWindow(), "L1");
  Settle();
  gm->RunCommand(kCmdSave);
  Settle();
  EXPECT_EQ(d4recCount(t), 11);
  gm->RunCommand(kCmdCancel);
  Settle();
  EXPECT_EQ(grid->RowEditState(), 0);
  EXPECT_EQ(gm->GetMode(), 0);

  // A reload leaves the table on the record it was on.
  d4go(t, 7);
  gm->ReloadGrid(0, 1);
  EXPECT_EQ(d4recNo(t), 7);

  // A key prefix confines the rows.
  gm->SetGridKeyPrefix("D2");
  EXPECT_EQ(TrimmedRight(grid->GetItemText(1, 1)), "");
  gm->SetGridKeyPrefix("D1");
  EXPECT_EQ(TrimmedRight(grid->GetItemText(1, 1)), "A1");

  LookupDesc* lines = gm->FindField("DOCNUM")->lookup->entries[0].desc.get();
  lines->wholeTable = 1;
  grid->Bind(lines);
  EXPECT_EQ(gm->SeekRecord(e1), 0);
  Settle();
  EXPECT_EQ(focused(), "E1");
  EXPECT_EQ(TrimmedRight(grid->GetItemText(1, 1)), "A1");
}

// A header that fails its check when the grid is entered: the grid is not
// entered and the field's page shows it.
TEST_F(FormPagesTest, AFailedHeaderSaveLeavesTheGridUnentered) {
  Open();
  form->setFocus();
  Key(Qt::Key_A, Qt::AltModifier);
  ASSERT_EQ(form->GetMode(), 1);
  Type("D2");
  Key(Qt::Key_Tab);
  Type("Xbad");
  form->ShowPage(1);
  form->ShowPage(0);
  GridAt(0)->setFocus();
  Settle();
  EXPECT_EQ(form->activeGrid, -1);
  EXPECT_EQ(form->GetMode(), 1);
  EXPECT_EQ(d4recCount(form->table), 0);
  EXPECT_EQ(GridAt(0)->RowEditState(), 0);
  EXPECT_EQ(Page(), 0);
  EXPECT_EQ(QApplication::focusWidget(), form->FindPageField("NAME", true)->control);
}

TEST_F(FormPagesTest, GridsPastTheSeventhAreRefusedWithAMessage) {
  std::string screen = "[General]\nTag=DOCNUM\nConfirmToSave=N\n[Field]\n";
  for (int i = 0; i < 8; ++i) screen += "DOCNUM,Grid,LINES1,1\n";
  screen += "[LINES1]\nControl=TSTLN1,3\nTag=DOCITEM,TSTDOC->DOCNUM,1\nField\nITEM,,,1,0,,,,,,,Item\n";
  Write("TSTDOC.SCN", screen);
  Open();
  EXPECT_EQ(form->gridCount, kMaxFormGrids);
  EXPECT_EQ(boxes.numbers, std::vector<int>{9126});
  int withGrid = 0;
  for (auto& f : form->fields)
    if (f->kind == kFieldGrid && f->control != nullptr) ++withGrid;
  EXPECT_EQ(withGrid, kMaxFormGrids);
}

// A grid column's select list by F6 (the department list) and a sub-screen
// opened by a column's check: the line takes the chosen code, the form's
// record buffer the sub-screen's value, and the row entry goes on in the
// grid at the next column.
TEST_F(FormPagesTest, GridColumnSelectListAndSubScreen) {
  std::filesystem::copy_file(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG/RIVOZUVE.LU", lang.file("RIVOZUVE.LU"));
  Write("TSTPG1.SCN",
        "[Field]\nNAME,,,2,,,v_nox,,,Name\nDOCNUM,Grid,LINES1,1\n"
        "[LINES1]\nControl=TSTLN1,5\nTag=DOCITEM,TSTDOC->DOCNUM,1\nAdd=ln_add\nField\n"
        "ITEM,,,1,0,,v_itemnote,,,,,Item\nDEPT,EditBt,isdepsl,1,0,,,,,,,Dept\n");
  Write("TSTGSUB.G", "[Field]\nNOTE,,,2,,,,,,Note\n");
  Open();
  form->formDb.ISTAB_data = d4open(&form->formDb.cb4, (install.data() + "/ISTAB").c_str());
  ASSERT_NE(form->formDb.ISTAB_data, nullptr);
  i4open(form->formDb.ISTAB_data, nullptr);
  const size_t fields = form->fields.size();

  form->setFocus();
  Key(Qt::Key_A, Qt::AltModifier);
  Type("D2");
  Key(Qt::Key_Tab);
  Type("Head");
  Key(Qt::Key_Return);
  ASSERT_EQ(GridAt(0)->RowEditState(), 1);
  g_subScreenResult = 0;
  TypeCell(0, "S1");
  EXPECT_EQ(g_subScreenResult, 1);
  EXPECT_EQ(form->fields.size(), fields);
  EXPECT_EQ(TrimmedRight(f4str(d4field(form->table, "NOTE"))), "Subnote");
  EXPECT_EQ(GridAt(0)->RowEditState(), 1);
  QWidget* editor = GridAt(0)->EditorWindow();
  ASSERT_NE(editor, nullptr);  // the entry goes on at the department

  std::string opensAt;
  WhenShown<CSelectListDlg>([&](CSelectListDlg* list) {
    opensAt = list->Grid()->GetItemText(list->Grid()->GetFocusCell().row, 1);
    QTest::keyClick(list->Grid(), Qt::Key_Down);
    QTest::keyClick(list->Grid(), Qt::Key_Return);
  });
  QTest::keyClick(editor, Qt::Key_F6);
  Settle();
  EXPECT_EQ(opensAt.substr(0, 3), "ACC");
  // The form's window is active again once the list has gone.
  QApplication::setActiveWindow(form.get());
  Settle();
  EXPECT_EQ(TrimmedRight(GridAt(0)->GetItemText(GridAt(0)->GetFocusCell().row, 2)), "ADM");
  Key(Qt::Key_F9);
  if (form->GetMode() != 0) Key(Qt::Key_F9);
  EXPECT_EQ(form->GetMode(), 0);
  DATA4* lines = code4data(&form->formDb.cb4, "TSTLN1");
  ASSERT_EQ(d4top(lines), 0);
  EXPECT_EQ(TrimmedRight(f4str(d4field(lines, "ITEM"))), "S1");
  EXPECT_EQ(TrimmedRight(f4str(d4field(lines, "DEPT"))), "ADM");
}

// A cell's check that changes another field of the row's record has the
// row show it at once: after a kit's item the department column reads
// "KIT" while the entry goes on at the quantity; another item's row shows
// no department.
TEST_F(FormPagesTest, ACellCheckThatChangesTheRecordRefreshesItsRow) {
  Write("TSTPG1.SCN",
        "[Field]\nNAME,,,2,,,v_nox,,,Name\nDOCNUM,Grid,LINES1,1\n"
        "[LINES1]\nControl=TSTLN1,5\nTag=DOCITEM,TSTDOC->DOCNUM,1\nAdd=ln_add\nField\n"
        "ITEM,,,1,0,,v_itemkit,,,,,Item\nQTY,,,1,0,,,,,,,Qty\nDEPT,,,1,0,,,,,,,Dept\n");
  Open();
  form->setFocus();
  Key(Qt::Key_A, Qt::AltModifier);
  Type("D3");
  Key(Qt::Key_Tab);
  Type("Head");
  Key(Qt::Key_Return);
  ASSERT_EQ(GridAt(0)->RowEditState(), 1);
  CTableGridCtrl* grid = GridAt(0);
  auto department = [&] { return TrimmedRight(grid->GetItemText(grid->GetFocusCell().row, 3)); };
  struct Case {
    const char* item;
    const char* shown;
  };
  for (const Case& c : {Case{"P1", ""}, Case{"K1", "KIT"}}) {
    SCOPED_TRACE(c.item);
    TypeCell(0, c.item);
    ASSERT_NE(grid->EditorWindow(), nullptr);
    EXPECT_EQ(grid->GetFocusCell().col, 2) << "the entry goes on at the quantity";
    EXPECT_EQ(department(), c.shown);
    TypeCell(0, "1");
    TypeCell(0, "");
  }
}

// A header value a line's sub-screen changed outlives Esc at the end of the
// line entry: the header is stored before the form reads it again, whether
// the lines followed a new header or an existing one taken for line entry.
TEST_F(FormPagesTest, EscAfterALineSubScreenKeepsTheHeaderValue) {
  Write("TSTPG1.SCN",
        "[Field]\nNAME,,,2,,,v_nox,,,Name\nDOCNUM,Grid,LINES1,1\n"
        "[LINES1]\nControl=TSTLN1,5\nTag=DOCITEM,TSTDOC->DOCNUM,1\nAdd=ln_add\nField\n"
        "ITEM,,,1,0,,v_itemnote,,,,,Item\nQTY,,,1,0,,,,,,,Qty\n");
  Write("TSTGSUB.G", "[Field]\nNOTE,,,2,,,,,,Note\n");
  Open();
  for (bool newHeader : {true, false}) {
    SCOPED_TRACE(newHeader ? "new header" : "existing header");
    form->setFocus();
    if (newHeader) {
      Key(Qt::Key_A, Qt::AltModifier);
      Type("D1");
      Key(Qt::Key_Tab);
      Type("Head");
      Key(Qt::Key_Return);
    } else {
      ASSERT_EQ(d4top(form->table), 0);
      f4assign(d4field(form->table, "NOTE"), "Old");
      ASSERT_EQ(d4write(form->table, 1, 1), 0);
      form->GoFirst();
      form->BeginGridEdit(0, 1);  // the header held while its lines are entered
      form->GridAddRow(0);
      Settle();
    }
    ASSERT_EQ(GridAt(0)->RowEditState(), 1);
    g_subScreenResult = 0;
    TypeCell(0, "S1");
    ASSERT_EQ(g_subScreenResult, 1);
    // Esc in the line's open editor, then in the grid, as the user presses it.
    QApplication::setActiveWindow(form.get());
    Settle();
    for (int i = 0; i < 3 && form->GetMode() != 0; ++i) {
      QWidget* editor = GridAt(0)->EditorWindow();
      QTest::keyClick(editor != nullptr ? editor : GridAt(0)->Window(), Qt::Key_Escape);
      Settle();
    }
    EXPECT_EQ(form->GetMode(), 0);
    EXPECT_EQ(TrimmedRight(f4str(d4field(form->table, "NOTE"))), "Subnote");
    // On disk, as another user reads it.
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    DATA4* other = d4open(&cb, (install.data() + "/TSTDOC").c_str());
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(d4go(other, 1), 0);
    EXPECT_EQ(TrimmedRight(f4str(d4field(other, "NOTE"))), "Subnote");
    EXPECT_EQ(TrimmedRight(f4str(d4field(other, "NAME"))), "Head");
    code4initUndo(&cb);
    EXPECT_TRUE(Lines("TSTLN1").empty());  // the abandoned line is not stored
  }
}

// A form template with its tab control: TabResize anchors the control on
// the form, a page's anchored field follows its page, a page's button is a
// command of the form, and a page's panel colours the label inside it.
TEST_F(FormPagesTest, TemplateTabControlResizesAndPagesPassTheirCommands) {
  Write("TSTDOC.SCN",
        "[General]\nTag=DOCNUM\nConfirmToSave=N\nTabResize=0,0,100,100\n[Field]\nDOCNUM,,,1,,,,,,Doc\n"
        "[Tab]\nPAGE1,Lines one,TSTPG1.SCN\nPAGE2,Lines two,TSTPG2.SCN\n");
  Write("TSTPG2.SCN", "[Field]\nNOTE,,,1,,,,,,Note,,,1,0,0,0,100\nREF,,,9,,,,,,Ref\n");
  UseDialogs(
      "dialog TSTDOC\n size 300 200\n"
      "  static 1001 \"DOCNUM\" 5 5 60 12 tabstop\n"
      "  custom SysTabControl32 1100 \"\" 5 20 290 170\n"
      "end\n"
      "dialog PAGE1\n size 280 140\n"
      "  static 1001 \"NAME\" 5 5 100 12 tabstop\n"
      "  static 1002 \"DOCNUM\" 5 25 270 100 tabstop\n"
      "end\n"
      "dialog PAGE2\n size 280 140\n"
      "  static 701 \"\" 2 2 200 60\n"
      "  static 1005 \"Inside\" 10 40 60 10\n"
      "  static 1001 \"NOTE\" 10 8 100 12 tabstop\n"
      "  static 1002 \"REF\" 10 24 60 12 tabstop\n"
      "  button 900 \"Recalc\" 210 8 50 14 tabstop\n"
      "end\n");
  Open();
  CPageTabCtrl* tabs = form->TabControl();
  ASSERT_NE(tabs, nullptr);
  form->ShowPage(1);
  Settle();
  QWidget* note = form->FindPageField("NOTE", true)->control;
  ASSERT_NE(note, nullptr);
  const QRect tabsBefore = tabs->geometry();
  const int noteWidth = note->width();
  form->resize(form->width() + 100, form->height() + 50);
  Settle();
  EXPECT_EQ(tabs->width(), tabsBefore.width() + 100);
  EXPECT_EQ(tabs->height(), tabsBefore.height() + 50);
  EXPECT_EQ(tabs->pos(), tabsBefore.topLeft());
  EXPECT_EQ(note->width(), noteWidth + 100);

  CResourceDialog* page = tabs->GetPage(1);
  auto* button = page->findChild<QPushButton*>();
  ASSERT_NE(button, nullptr);
  form->posted.clear();
  QTest::mouseClick(button, Qt::LeftButton);
  Settle();
  EXPECT_EQ(form->posted, std::vector<int>{900});

  QWidget* inside = nullptr;
  for (QLabel* l : page->findChildren<QLabel*>())
    if (l->text() == "Inside") inside = l;
  ASSERT_NE(inside, nullptr);
  EXPECT_EQ(inside->palette().color(QPalette::Window), QColor(166, 202, 240));
}

}  // namespace
