// The statement designer and the ending inventory windows opened from the
// main window's menu: a statement added while another shows, its lines
// entered with F8 (an unknown account, a VAR line, a bad operation), a copy
// onto a code on file and onto a new one, a renumber, a refused delete, a
// print to a file; the ending inventory calculated for one period.
#include <QApplication>
#include <QLineEdit>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "forms/codetable.h"
#include "forms/fieldedit_qt.h"
#include "forms/globaltables.h"
#include "forms/questions_qt.h"
#include "forms/sharedcallbacks.h"
#include "forms/sharedlists.h"
#include "forms/subscreen_qt.h"
#include "grid/gridctrl_qt.h"
#include "grid/masterlists_qt.h"
#include "grid/selectlist_qt.h"
#include "grid/tablegrid_qt.h"
#include "ledger/glacc.h"
#include "ledger/glinvcalc.h"
#include "ledger/glinvform_qt.h"
#include "ledger/glrepdesign.h"
#include "ledger/glrepform_qt.h"
#include "ledger_fixture.h"
#include "qvtable_glinv.h"
#include "qvtable_glrep.h"
#include "qvtable_glrepit.h"
#include "report/rwtdialogs.h"
#include "report/scopecallbacks.h"
#include "shell/mainframe_qt.h"
#include "shell/pagetab_qt.h"
#include "shell/rights.h"
#include "support/callback_names.h"
#include "support/mainwindow_qt.h"
#include "support/modalscript_qt.h"
#include "support/qt_app.h"

namespace qvtest {
namespace {

// Opens the statement designer and ending inventory windows inside a real main window, drives them
// with keys, clicks and dialog scripts, and reads the tables to see what was stored. SetUp seeds
// the tables and installs the callbacks, rights and print answers before the window is shown;
// TearDown destroys the window before it takes them away. Where a step opens a dialog, its
// ModalScript is made first. Settle runs the event loop in several short rounds, because an event
// handled in one round can post work for the next, and checks made too soon would see the old
// state.
void Settle() {
  for (int i = 0; i < 5; ++i) {
    QCoreApplication::processEvents();
    QTest::qWait(10);
  }
}

// Answers the report's output questions in place of its dialogs, each as accepted, so that a print
// ends in a file without a user. A test sets path before it prints.
class FileOutput : public RwtDialogs {
 public:
  bool AskOutput(int* choice) override {
    *choice = 3;
    return true;
  }
  bool AskFileType(int* s) override {
    *s = 0;
    return true;
  }
  bool AskSaveFile(std::string* p) override {
    *p = path;
    return true;
  }
  std::string path;
};

class StatementWindowsTest : public LedgerFixture {
 public:
  void SetUp() override {
    // Qt needs its application object before the first widget is made.
    app();
    LedgerFixture::SetUp();
    namespace fs = std::filesystem;
    // The ENG files are copied into the program's THAI folder under the same names, over any
    // already there, so screens loaded from that folder are the English ones.
    for (const char* f : {"GLREP.SCN", "GLREP_PG1.SCN", "GLREP_PG2.SCN", "GLREP_PG3.SCN", "GLREP_PG4.SCN",
                          "GLREP_PG5.SCN", "GLSPP.G", "GLRPDUP.G", "GLRENUM.G", "GLINV.SCN", "GLINV_PG1.SCN",
                          "GLINV_PG2.SCN", "GLINV.G", "RIVOZUVE.LU", "GLCMD.RWT"})
      fs::copy_file(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG/" + f, program + "/THAI/" + f,
                    fs::copy_options::overwrite_existing);
    appendRecord(program + "/ISFLD.DBF", {});
    // The only keyword seeded here, so the list opened later on a column formula can be answered
    // with Return alone.
    appendRecord(program + "/GLFLD.DBF", {{"FLDNAM", "BAL"}, {"FLDDES2", "Balance"}});
    appendRecord(data() + "/GLACC.DBF", {{"ACCNUM", "1200"}, {"ACCTYP", "0"}, {"LEVEL", "1"},
                                        {"ACCNAM", "Inventory T"}, {"ACCNAM2", "Inventory"}});
    appendRecord(data() + "/GLREP.DBF", {{"REPCOD", "BS"}, {"REPNAM", "Balance sheet"}, {"LINCOD", "BS"},
                                        {"TITLE1", "BALANCE SHEET"}, {"C1_FLD", "BAL"}, {"C1_HD1", "Balance"}});
    for (int i = 1; i <= 3; ++i)
      appendRecord(data() + "/GLREPIT.DBF", {{"LINCOD", "BS"}, {"LINNUM", std::string("   ") + char('0' + i)},
                                            {"LINTYP", "A"}, {"SRCDAT", "1200"}, {"DESCRP", "Inventory"}, {"DESCRP2", "Inventory"}});
    // BS2 has no lines and names the set of BS: a copy of BS2 must therefore bring lines from BS,
    // and a delete of BS must be refused.
    appendRecord(data() + "/GLREP.DBF", {{"REPCOD", "BS2"}, {"REPNAM", "Borrowing"}, {"LINCOD", "BS"}});
    ASSERT_EQ(OpenCompanyData(&db), 0);
    // The callback table is shared by the whole process, so the one in force is kept for TearDown
    // to put back.
    previous_ = GetScreenCallbackTable();
    InstallScreenCallbackFamilies({kCodeCheckCallbacks, kSharedValidatorCallbacks, kSharedEntryCallbacks,
                                   kSharedListCallbacks, kSelectListCallbacks, kMasterListCallbacks,
                                   kAccountCallbacks});
    RegisterTableGrid();
    RegisterStatementDesignerWindow();
    RegisterEndingInventoryWindow();
    AuthorityHooks hooks;
    // A fixed level keeps the rights checks from depending on a user on file.
    hooks.userLevel = [] { return 9; };
    SetAuthorityHooks(hooks);
    SetReportDialogs(&output_);
    main = ShowMainWindow();
  }
  void TearDown() override {
    // A test that stopped early can leave dialogs open over the main window. They are closed one
    // by one before it is destroyed; a modal widget that isn't a QDialog ends the loop, which
    // would otherwise find the same widget for ever.
    for (QWidget* open = QApplication::activeModalWidget(); open != nullptr; open = QApplication::activeModalWidget())
      if (auto* d = qobject_cast<QDialog*>(open))
        d->done(2);
      else
        break;
    // Destroyed while the callbacks, rights and report answers are still installed, since closing
    // a window can still call them.
    main.reset();
    Settle();
    // output_ is a member of this fixture, so the pointer to it must not outlive the test.
    SetReportDialogs(nullptr);
    SetScreenCallbackTable(previous_);
    SetAuthorityHooks(AuthorityHooks{});
    LedgerFixture::TearDown();
  }

  // Gives the sub-window that is active after a menu command, or null if the command isn't in the
  // menu or the active window is of another type, so callers check the result before they use it.
  template <typename Frame>
  Frame* openWindow(int command) {
    QAction* action = FindMenuCommand(main->menuBar(), command);
    EXPECT_NE(action, nullptr) << command;
    if (action == nullptr) return nullptr;
    action->trigger();
    Settle();
    return dynamic_cast<Frame*>(main->mdiClient()->activeSubWindow());
  }
  // Replaces the field's text with typed keys: with everything selected, the first key overwrites
  // the old value. An empty text would send no key and leave the old value there. A failed ASSERT
  // ends only this helper, not the test that called it.
  void typeField(CDataForm* form, const char* name, const char* text) {
    FieldDesc* d = form->FindField(name);
    ASSERT_NE(d, nullptr) << name;
    auto* edit = qobject_cast<CFieldEdit*>(d->control);
    ASSERT_NE(edit, nullptr) << name;
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, QString::fromLatin1(text));
  }
  // Runs the pending events once and doesn't settle; a test that opens a dialog this way waits for
  // its script and then calls Settle itself.
  void click(CModuleFrame* frame, int command) {
    QToolButton* b = frame->ToolBar()->Button(command);
    ASSERT_NE(b, nullptr) << command;
    QTest::mouseClick(b, Qt::LeftButton);
    QCoreApplication::processEvents();
  }
  // The key goes to the native window and not to a chosen widget, so Qt passes it through
  // shortcuts and focus as it does a real key press.
  void key(int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
    QTest::keyClick(main->windowHandle(), static_cast<Qt::Key>(k), m);
    Settle();
  }
  // Replaces the text of the cell being edited and leaves it with k. An editor must already be
  // open, so cells are filled in the order in which the grid moves through them. An empty text
  // clears the cell. The editor is asked for again before each key, because the grid may change it
  // in between.
  void cell(CDataForm* form, int grid, const char* text, Qt::Key k = Qt::Key_Tab) {
    CGridCtrl* g = form->Grid(grid)->Ctrl();
    ASSERT_NE(g->EditorWindow(), nullptr) << text;
    QTest::keyClick(g->EditorWindow(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(g->EditorWindow(), Qt::Key_Backspace);
    QTest::keyClicks(g->EditorWindow(), QString::fromLatin1(text));
    QTest::keyClick(g->EditorWindow(), k);
    Settle();
  }
  // Live records of a table: field values of each.
  std::vector<std::string> column(const char* file, const char* field, const char* where = nullptr,
                                  const char* equals = nullptr) {
    std::vector<std::string> out;
    Writer w;
    // Opened apart from the form's own tables, so the result shows what was stored and not what a
    // form still holds unsaved.
    DATA4* d = w.open(data() + "/" + file);
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) {
      if (d4deleted(d)) continue;
      // A filter needs both arguments: where names the field and equals gives its value without
      // blanks at either end.
      if (where != nullptr && Trimmed(f4str(d4field(d, where))) != equals) continue;
      out.push_back(Trimmed(f4str(d4field(d, field))));
    }
    return out;
  }
  // Both ends are stripped because some fields are right-aligned: a stored "  50" has to match
  // "50".
  static std::string Trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    while (!s.empty() && s.front() == ' ') s.erase(0, 1);
    return s;
  }

  std::unique_ptr<CMainFrame> main;
  FileOutput output_;
  const CallbackEntry* previous_ = nullptr;
};

TEST_F(StatementWindowsTest, AStatementIsAddedFromTheOneOnShowAndItsLinesEntered) {
  auto* frame = openWindow<CGLRepFrame>(kCmdFinancialStatement);
  ASSERT_NE(frame, nullptr);
  CGLRepForm* form = frame->StatementForm();
  ASSERT_TRUE(form->warnings.empty()) << form->warnings[0];
  // The new statement takes its other values from the one on show, so the test first makes sure
  // that this is BS.
  ASSERT_EQ(Trimmed(f4str(GetFldGLREP(form->formDb)->repcod)), "BS");
  auto* tabs = form->findChild<CPageTabCtrl*>();
  ASSERT_NE(tabs, nullptr);
  EXPECT_EQ(tabs->GetItemCount(), 5);

  // Only the code is new.
  form->RunCommand(kCmdAdd);
  Settle();
  ASSERT_EQ(form->GetMode(), 1);
  typeField(form, "REPCOD", "PL");
  typeField(form, "REPNAM", "Profit and loss");
  form->RunCommand(kCmdSave);
  // Saving leads straight on to the lines grid. Mode 0 also ends the wait, so a save that doesn't
  // get there fails at the checks below and not by a timeout.
  ASSERT_TRUE(WaitFor([&] { return form->activeGrid >= 0 || form->GetMode() == 0; }));
  Settle();
  // TITLE1 and C1_FLD were never typed and so come from BS, while LINCOD is the new code: PL owns
  // its line set and doesn't borrow that of BS.
  EXPECT_EQ(column("GLREP.DBF", "TITLE1", "REPCOD", "PL"), std::vector<std::string>{"BALANCE SHEET"});
  EXPECT_EQ(column("GLREP.DBF", "LINCOD", "REPCOD", "PL"), std::vector<std::string>{"PL"});
  EXPECT_EQ(column("GLREP.DBF", "C1_FLD", "REPCOD", "PL"), std::vector<std::string>{"BAL"});

  // The lines at once: an account not in the chart is named and kept; a
  // known one brings its names.
  const int grid = form->LinesGrid();
  ASSERT_GE(grid, 0);
  ASSERT_EQ(form->activeGrid, grid);
  messages.boxes.clear();
  // Tab walks from the number to the type and on to the account. SetUp put only 1200 into GLACC,
  // which makes 9999 the unknown one.
  cell(form, grid, "10");
  cell(form, grid, "A");
  cell(form, grid, "9999");
  EXPECT_EQ(messages.numbers(), std::vector<int>{4217});
  // An operation outside the set is refused with its message; the set is.
  ScreenCallback op = FindCallback(CGLRepForm::kCallbacks, "vgl_actvar");
  // The callback is called directly, so each value can be tried without moving through the grid.
  ASSERT_NE(op, nullptr);
  for (const char* value : {"", " ", "*", "+", "-", "/", "0", "<", ">", "x", "1", "="}) {
    messages.boxes.clear();
    std::string text = value;
    CallbackCall call;
    call.text = &text;
    call.form = form;
    // The first character of an empty string is its terminator, which is looked up here as a
    // blank: "" and " " are both good, while x, 1 and = are refused.
    const bool good = std::string(" *+-/0<>").find(value[0] == 0 ? ' ' : value[0]) != std::string::npos;
    EXPECT_EQ(op(call), good ? 1 : 0) << "[" << value << "]";
    EXPECT_EQ(messages.numbers().size(), good ? 0u : 1u) << "[" << value << "]";
  }
  // A VAR line names an accumulator: no account list (1157).
  f4assign(GetFldGLREPIT(form->formDb)->lintyp, "VAR");
  ScreenCallback list = FindCallback(CGLRepForm::kCallbacks, "var_glaccsl");
  ASSERT_NE(list, nullptr);
  messages.boxes.clear();
  std::string spec = "A";
  CallbackCall listCall;
  listCall.text = &spec;
  listCall.form = form;
  // No script is waiting, so a list opened here would have nobody to close it; 0 with the message
  // shows that none was.
  EXPECT_EQ(list(listCall), 0);
  EXPECT_EQ(messages.numbers(), std::vector<int>{1157});
}

// A refused operation typed into its one-place cell keeps the user in the
// cell with the message and the typed text; the next operation goes on, and
// the window destroyed over a refused value goes without a box or a crash.
TEST_F(StatementWindowsTest, ARefusedOperationKeepsTheUserInItsCell) {
  auto* frame = openWindow<CGLRepFrame>(kCmdFinancialStatement);
  ASSERT_NE(frame, nullptr);
  CGLRepForm* form = frame->StatementForm();
  // F8 moves from the statement's fields into its lines.
  key(Qt::Key_F8);
  const int grid = form->LinesGrid();
  ASSERT_GE(grid, 0);
  ASSERT_EQ(form->activeGrid, grid);
  CGridCtrl* g = form->Grid(grid)->Ctrl();
  // A new line after the statement's own.
  QTest::keyClick(g, Qt::Key_A, Qt::AltModifier);
  Settle();
  ASSERT_EQ(g->GetEditState(), 1);
  // Finds a column by its field name, so the test doesn't depend on the order of the columns on
  // the screen. Columns without a description are passed over, and -1 means not found.
  auto columnOf = [&](const char* name) {
    for (int c = 1; c < g->GetColumnCount(); ++c)
      if (g->ColumnDesc(c) != nullptr && g->ColumnDesc(c)->name == name) return c;
    return -1;
  };
  const int a = columnOf("ACTVARA"), b = columnOf("ACTVARB");
  ASSERT_GT(a, 0);
  cell(form, grid, "50");
  cell(form, grid, "A");
  cell(form, grid, "1200");
  // Tabs through the cells in between until ACTVARA has the focus. The guard stops after 20 steps
  // if it is never reached, and the check below then fails.
  for (int guard = 0; g->GetFocusCell().col != a && guard < 20; ++guard) cell(form, grid, "");
  ASSERT_EQ(g->GetFocusCell().col, a);
  // Checks that the refusal gave its one message and that focus and text stayed in the cell. The
  // text is X although x was typed, because the cell turns letters into capitals.
  auto refusedIn = [&](int col) {
    EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgBadAccumulatorOperation});
    EXPECT_EQ(g->GetFocusCell().col, col);
    auto* edit = qobject_cast<QLineEdit*>(g->EditorWindow());
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(edit->hasFocus());
    EXPECT_EQ(edit->text(), "X");
  };
  messages.boxes.clear();
  // Return is tried in the first column and Tab in the second, since both keys leave a cell and
  // both must be held back.
  cell(form, grid, "x", Qt::Key_Return);
  refusedIn(a);
  messages.boxes.clear();
  cell(form, grid, "+", Qt::Key_Return);
  EXPECT_TRUE(messages.numbers().empty());
  EXPECT_EQ(g->GetFocusCell().col, b);
  cell(form, grid, "x", Qt::Key_Tab);
  refusedIn(b);

  // The program's window goes with the refused value open: nothing more is
  // asked or checked, no editor opens in the dying window, the unfinished
  // line is not stored and the statement keeps its lines.
  messages.boxes.clear();
  // TearDown resets main again, which does nothing to a pointer that is already empty.
  main.reset();
  Settle();
  EXPECT_TRUE(messages.numbers().empty());
  EXPECT_TRUE(column("GLREPIT.DBF", "LINNUM", "LINNUM", "50").empty());
  // The three lines are those SetUp gave to BS.
  EXPECT_EQ(column("GLREPIT.DBF", "LINNUM", "LINCOD", "BS").size(), 3u);
}

TEST_F(StatementWindowsTest, CopyRenumberDeleteAndPrintFromTheToolbar) {
  auto* frame = openWindow<CGLRepFrame>(kCmdFinancialStatement);
  ASSERT_NE(frame, nullptr);
  CGLRepForm* form = frame->StatementForm();

  // A copy onto a code on file is refused; onto a new one the copy owns its lines.
  {
    messages.boxes.clear();
    // DOCNUM1 is the statement copied and DOCNUM2 the new code. The script exists before the click
    // because the dialog it fills opens as a result of it.
    ModalScript script({Fill({{"ISFLD->DOCNUM1", "BS2"}, {"ISFLD->DOCNUM2", "BS"}})});
    click(frame, kCmdStatementCopy);
    ASSERT_TRUE(WaitFor([&] { return script.done(); }));
    Settle();
    EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgStatementKeyOnFile});
  }
  {
    ModalScript script({Fill({{"ISFLD->DOCNUM1", "BS2"}, {"ISFLD->DOCNUM2", "BS3"}})});
    click(frame, kCmdStatementCopy);
    ASSERT_TRUE(WaitFor([&] { return script.done(); }));
    Settle();
  }
  EXPECT_EQ(column("GLREP.DBF", "LINCOD", "REPCOD", "BS3"), std::vector<std::string>{"BS3"});
  // BS2 has no lines itself, so these three can only have come from BS, whose set it names.
  EXPECT_EQ(column("GLREPIT.DBF", "LINNUM", "LINCOD", "BS3").size(), 3u);
  // The form has moved to the copy, so the renumber below works on the lines of BS3 and not on
  // those of BS.
  EXPECT_EQ(Trimmed(f4str(GetFldGLREP(form->formDb)->repcod)), "BS3");

  // Renumber the copy's lines from 100 by 10 (the offered values).
  {
    ModalScript script({Fill({})});
    click(frame, kCmdStatementRenumber);
    ASSERT_TRUE(WaitFor([&] { return script.done(); }));
    Settle();
  }
  EXPECT_EQ(column("GLREPIT.DBF", "LINNUM", "LINCOD", "BS3"), (std::vector<std::string>{"100", "110", "120"}));

  // BS prints its lines for BS2: its delete is refused with 1158.
  form->GoFirst();
  Settle();
  ASSERT_EQ(Trimmed(f4str(GetFldGLREP(form->formDb)->repcod)), "BS");
  messages.boxes.clear();
  // OK answers the question whether to delete. The refusal comes in a later box, which is why only
  // the last message is checked.
  messages.answers = {kButtonOk};
  form->RecordDelete();
  Settle();
  EXPECT_EQ(messages.numbers().back(), kMsgStatementLinesBorrowed);
  EXPECT_EQ(column("GLREP.DBF", "REPCOD", "REPCOD", "BS").size(), 1u);

  ASSERT_EQ(form->GetMode(), 0);
  // F6 on a column formula: the seeded keywords, the chosen one written.
  {
    RegisterFormBrowseList();
    // C2_FLD was left empty in BS, unlike C1_FLD, which already holds BAL.
    FieldDesc* formula = form->FindField("C2_FLD");
    ASSERT_NE(formula, nullptr);
    ScreenCallback list = FindCallback(CGLRepForm::kCallbacks, "glfldsl");
    std::string text;
    CallbackCall call;
    call.text = &text;
    call.form = form;
    call.desc = formula;
    // The script must be waiting before the callback runs, as the call doesn't return until the
    // list is closed. Return takes the row on which the list opens.
    ModalScript script({[](QWidget* w) {
      auto* dlg = qobject_cast<CSelectListDlg*>(w);
      ASSERT_NE(dlg, nullptr) << w->metaObject()->className();
      QTest::keyClick(dlg->Grid(), Qt::Key_Return);
    }});
    EXPECT_EQ(list(call), 1);
    EXPECT_EQ(Trimmed(text), "BAL");
  }

  // Print to a file through the scope sub-screen.
  output_.path = (std::filesystem::path(data()) / "bs.txt").string();
  {
    ModalScript script({Fill({{"ISFLD->ASPERIOD", "0"}, {"ISFLD->NUM1", "30"}})});
    click(frame, kCmdStatementPrint);
    ASSERT_TRUE(WaitFor([&] { return script.done(); }));
    Settle();
  }
  EXPECT_TRUE(std::filesystem::exists(output_.path)) << Trimmed(f4str(GetFldGLREP(form->formDb)->repcod)) << form->IsNoRecord();
  std::ifstream in(output_.path);
  const std::string printed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // BS is still the current statement after its refused delete. Its title comes from GLREP and the
  // line text from GLREPIT, so both tables must have reached the report.
  EXPECT_NE(printed.find("BALANCE SHEET"), std::string::npos) << printed << ::testing::PrintToString(messages.numbers());
  EXPECT_NE(printed.find("Inventory"), std::string::npos) << printed;
}

TEST_F(StatementWindowsTest, TheEndingInventoryIsCalculatedForOnePeriod) {
  // Item A belongs to group G1 and G1 leads to account 1200, so A's value is stored under 1200.
  // Item N has no group and therefore no account.
  appendRecord(data() + "/ISACC.DBF", {{"SETTYP", "S"}, {"ACCCOD", "G1"}, {"ACCNUM01", "1200"}});
  appendRecord(data() + "/STMAS.DBF", {{"STKCOD", "A"}, {"STKTYP", "0"}, {"ACCCOD", "G1"}});
  appendRecord(data() + "/STMAS.DBF", {{"STKCOD", "N"}, {"STKTYP", "0"}});
  // For period 3 the end is the opening 100 plus the 5 of VAL03, which gives 105.00.
  appendRecord(data() + "/STLOC.DBF", {{"STKCOD", "A"}, {"LOCCOD", "L1"}, {"OPNVAL", "100"}, {"VAL03", "5"}});
  appendRecord(data() + "/STLOC.DBF", {{"STKCOD", "N"}, {"LOCCOD", "L1"}, {"OPNVAL", "1"}});
  appendRecord(data() + "/STLOC.DBF", {{"STKCOD", "N"}, {"LOCCOD", "L2"}, {"OPNVAL", "2"}});
  auto* frame = openWindow<CGLInvFrame>(kCmdEndingInventory);
  ASSERT_NE(frame, nullptr);
  CGLInvForm* form = frame->InventoryForm();
  ASSERT_TRUE(form->warnings.empty()) << form->warnings[0];
  messages.boxes.clear();
  {
    ModalScript script({Fill({{"ISFLD->ASPERIOD", "3"}})});
    key(Qt::Key_F5);
    ASSERT_TRUE(WaitFor([&] { return script.done(); }));
    Settle();
  }
  EXPECT_EQ(column("GLINV.DBF", "ENDVAL03", "ACCNUM", "1200"), std::vector<std::string>{"105.00"});
  // A row made by the calculation holds nothing but that period.
  EXPECT_EQ(column("GLINV.DBF", "BEGVAL", "ACCNUM", "1200"), std::vector<std::string>{""});
  // The item without an account group is named once, for its two locations.
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgNoAccountGroup});
  // The window shows the calculated row at once, without being opened again.
  EXPECT_EQ(Trimmed(f4str(GetFldGLINV(form->formDb)->accnum)), "1200");
}

// The calculation proposes every period (-1) the first time; accepted as
// proposed, it fills the opening value and every period's end.
TEST_F(StatementWindowsTest, TheEndingInventoryIsCalculatedForEveryPeriodAsProposed) {
  appendRecord(data() + "/ISACC.DBF", {{"SETTYP", "S"}, {"ACCCOD", "G1"}, {"ACCNUM01", "1200"}});
  appendRecord(data() + "/STMAS.DBF", {{"STKCOD", "A"}, {"STKTYP", "0"}, {"ACCCOD", "G1"}});
  appendRecord(data() + "/STLOC.DBF", {{"STKCOD", "A"}, {"LOCCOD", "L1"}, {"OPNVAL", "100"}, {"VAL03", "5"}});
  auto* frame = openWindow<CGLInvFrame>(kCmdEndingInventory);
  ASSERT_NE(frame, nullptr);
  messages.boxes.clear();
  std::string proposed;
  bool refused = false;
  {
    // Written out instead of using Fill, because the proposed value has to be read before the
    // dialog is accepted.
    ModalScript script({[&](QWidget* w) {
      auto* dlg = qobject_cast<CDataDlg*>(w);
      ASSERT_NE(dlg, nullptr) << w->metaObject()->className();
      auto* period = dlg->findChild<CFieldEdit*>("ISFLD->ASPERIOD");
      ASSERT_NE(period, nullptr);
      proposed = period->text().toStdString();
      // Button 1 accepts the dialog and button 2 gives it up.
      QTest::mouseClick(dlg->ControlAs<QPushButton>(1), Qt::LeftButton);
      // Lets the click take effect, so that the dialog is hidden by now if its value was accepted.
      QCoreApplication::processEvents();
      // A refused value keeps the dialog: given up, so the test goes on.
      refused = dlg->isVisible();
      if (refused) QTest::mouseClick(dlg->ControlAs<QPushButton>(2), Qt::LeftButton);
    }});
    key(Qt::Key_F5);
    ASSERT_TRUE(WaitFor([&] { return script.done(); }));
    Settle();
  }
  EXPECT_EQ(Trimmed(proposed), "-1");
  EXPECT_FALSE(refused);
  // The only item here has a group, so nothing is reported.
  EXPECT_EQ(messages.numbers(), std::vector<int>{});
  // A run for every period also writes the opening value, which a run for one period leaves empty.
  EXPECT_EQ(column("GLINV.DBF", "BEGVAL", "ACCNUM", "1200"), std::vector<std::string>{"100.00"});
  // Periods 1 and 2 have no movement and end at the opening 100.
  for (const char* field : {"ENDVAL01", "ENDVAL02"})
    EXPECT_EQ(column("GLINV.DBF", field, "ACCNUM", "1200"), std::vector<std::string>{"100.00"}) << field;
  // The 5 of period 3 is carried on, so later periods without a movement of their own still end at
  // 105.
  for (const char* field : {"ENDVAL03", "ENDVAL12", "ENDVAL23"})
    EXPECT_EQ(column("GLINV.DBF", field, "ACCNUM", "1200"), std::vector<std::string>{"105.00"}) << field;
}

}  // namespace
}  // namespace qvtest
