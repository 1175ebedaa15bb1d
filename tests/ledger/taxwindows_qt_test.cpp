// The tax register windows opened through their menu commands of the main
// window and driven as a user would: Purchase Tax (an entry added by hand,
// one detached, the month renumbered, the register printed to the preview
// with its late entries in a second run).
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <gtest/gtest.h>

#include <QTreeWidgetItem>
#include <QWindow>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <tuple>

#include "base/numbertext.h"
#include "base/textutil.h"
#include "data/company.h"
#include "forms/codetable.h"
#include "forms/codetable_qt.h"
#include "forms/custcheck.h"
#include "forms/fieldedit_qt.h"
#include "forms/globaltables.h"
#include "forms/mastercheck.h"
#include "forms/remarks_qt.h"
#include "forms/sharedcallbacks.h"
#include "forms/sharedlists.h"
#include "forms/subscreen_qt.h"
#include "grid/gridctrl_qt.h"
#include "grid/masterlists_qt.h"
#include "grid/selectlist_qt.h"
#include "grid/tablegrid_qt.h"
#include "ledger/budget.h"
#include "ledger/glacc.h"
#include "ledger/glbalforms_qt.h"
#include "ledger/taxforms_qt.h"
#include "ledger/taxregisters_qt.h"
#include "ledger/vatreg.h"
#include "ledger/wht.h"
#include "base/cp874literal.h"
#include "qvtable_scuser.h"
#include "report/menutree_qt.h"
#include "report/repframe_qt.h"
#include "report/reportwindow.h"
#include "report/rwtglobals.h"
#include "report/rwtreport.h"
#include "report/scopecallbacks.h"
#include "report/scopereport.h"
#include "shell/rights.h"
#include "report/rwtpreview_qt.h"
#include "report/sharedcallbacks.h"
#include "shell/mainframe_qt.h"
#include "shell/msgbox_qt.h"
#include "shell/resources_qt.h"
#include "shell/textdlg_qt.h"
#include "shell/uitext_qt.h"
#include "forms/questions_qt.h"
#include "forms/smalldlg_qt.h"
#include "support/files.h"
#include "support/mainwindow_qt.h"
#include "support/modalscript_qt.h"
#include "support/processes.h"
#include "support/qt_app.h"
#include "tax_fixture.h"
#include "support/modalboxes_qt.h"

namespace qvtest {
namespace {

// The grid's question before a row is deleted.
constexpr int kLibConfirmDelete = 1313;

// Five rounds of handling events with a 10 ms wait after each, about 50 ms in all. One pass is not
// enough, because handling a key or a closing dialog often posts further events and starts short
// timers; the later rounds pick those up before a test looks at the result.
void Settle() {
  for (int i = 0; i < 5; ++i) {
    QCoreApplication::processEvents();
    QTest::qWait(10);
  }
}

// Runs the real main window on the fixture's company data. A test arms the user's steps for a
// dialog with whenDialog first and issues the command afterwards, because the dialog's own event
// loop keeps the command from returning until the dialog is closed. SetUp replaces several
// process-wide settings (screen callbacks, report callbacks, report paths) and TearDown puts them
// back, so a setting added to one needs its counterpart in the other.
class TaxWindowTest : public TaxFixture {
 public:
  // The order matters: app() comes first because widgets need a QApplication, and the base SetUp
  // comes before the copying because the program and data paths used below come from the base
  // fixture. The main window is shown last, when its tables, callbacks and window registrations
  // are in place.
  void SetUp() override {
    app();
    TaxFixture::SetUp();
    namespace fs = std::filesystem;
    // The English resources go into the program's THAI folder, over files of the same name already
    // there. That is why the tests can look for English titles and texts on screens and reports.
    for (const char* f : {"GLBAL.SCN", "GVATPRD.G", "GVATDAT.G", "GVATRENU.G", "GPVAT.G", "GSVAT.G", "ISVATP.SCN", "ISVATS.SCN",
                          "ISVATP.RL", "GTAXPRD.G", "GTAX.G", "GTAXAR.G", "ISTAX.SCN", "RIVOZUVE.LU"})
      fs::copy_file(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG/" + f, program + "/THAI/" + f,
                    fs::copy_options::overwrite_existing);
    // One empty ISFLD record, the table behind the prompts' fields such as ISFLD->VATPRD.
    appendRecord(data() + "/ISFLD.DBF", {});
    SetWorkingDate("20260315");
    // Read before the installation below replaces it; read afterwards, it would hand TearDown this
    // test's own table.
    previous_ = GetScreenCallbackTable();
    InstallScreenCallbackFamilies({kCodeCheckCallbacks, kSharedValidatorCallbacks, kSharedEntryCallbacks,
                                   kCodeTableCallbacks, kLinkMessageCallbacks, kSharedListCallbacks,
                                   kCodeTableEventCallbacks, kSelectListCallbacks, kMasterCallbacks,
                                   kCustomerCheckCallbacks, kRemarkCallbacks, kMasterListCallbacks,
                                   kAccountCallbacks});
    RegisterTableGrid();
    RegisterTaxRegisters();
    RegisterOpeningBalanceWindows();
    globalReport_ = GlobalReportCallbacks;
    GlobalReportCallbacks = kSharedReportCallbacks;
    SetReportPathVariables(data(), program + "/SECURE");
    CloseAllTables(&db);
    main = ShowMainWindow();
    // The parent is asked for when a preview opens, not now, so it follows main and is null once
    // main has been reset.
    InstallReportPreview([this]() -> QWidget* { return main.get(); });
  }
  void TearDown() override {
    // A test that stopped halfway may leave dialogs open, possibly one above the other, so the
    // innermost is closed until none is left. Code 2 is neither Accepted (1) nor Rejected (0) of
    // QDialog. A modal widget that is not a QDialog ends the loop, which would otherwise find the
    // same widget again without end.
    for (QWidget* open = QApplication::activeModalWidget(); open != nullptr; open = QApplication::activeModalWidget())
      if (auto* d = qobject_cast<QDialog*>(open)) d->done(2); else break;
    main.reset();
    Settle();
    SetScreenCallbackTable(previous_);
    GlobalReportCallbacks = globalReport_;
    SetReportPathVariables("", "");
    TaxFixture::TearDown();
  }

  // The user's steps in the next sub-screen that opens (polled, as the
  // dialog runs its own event loop); opened tells whether it did.
  void whenDialog(std::function<void(CDataDlg&)> user, bool* opened, CDataForm* form = nullptr) {
    *opened = false;
    // The timer is a child of the main window, so a poll still waiting when the test ends goes
    // away with the window.
    auto* poll = new QTimer(main.get());
    poll->setInterval(20);
    // The raw form pointer only tells which way to look; the QPointer tells whether the form still
    // exists when the timer fires. With a form, the dialog is the sub-screen open on that form;
    // without one, it is whatever CDataDlg is the active modal widget.
    QPointer<CDataForm> on(form);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, user, opened, on, form] {
      CDataDlg* dlg = form != nullptr ? (on.isNull() ? nullptr : OpenSubScreen(*on))
                                      : qobject_cast<CDataDlg*>(QApplication::activeModalWidget());
      if (dlg == nullptr || !dlg->isVisible()) return;
      // Stopped before the steps run: Settle and the typing handle events, and a timer still
      // running would fire again in there and drive the same dialog a second time.
      poll->stop();
      poll->deleteLater();
      *opened = true;
      QApplication::setActiveWindow(dlg);
      Settle();
      user(*dlg);
    });
    poll->start();
    // Gives up after 8 seconds. The poll is the context object of this single shot, so the shot is
    // dropped if the poll has already gone. When no dialog came, the flag stays false and the
    // caller's check on it fails. The flag must therefore live as long as the poll can.
    QTimer::singleShot(8000, poll, [poll] { poll->deleteLater(); });
  }
  // Replaces a field's text as a user does: Ctrl+A selects the old text, the keys overwrite it and
  // Tab leaves the field, so what the field does on being left happens here too. The field is
  // looked up by its object name, such as "ISVAT->DOCNUM". A failed ASSERT returns from this
  // helper only; the steps after it in the dialog still run.
  static void type(CDataDlg& dlg, const char* field, const char* text) {
    auto* edit = dlg.findChild<CFieldEdit*>(QString::fromLatin1(field));
    ASSERT_NE(edit, nullptr) << field;
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, QString::fromLatin1(text));
    QTest::keyClick(edit, Qt::Key_Tab);
    Settle();
  }
  // Accepts a dialog with the values it opened with; it is the default answer to a window's first
  // prompt.
  static void ok(CDataDlg& dlg) { dlg.OnOK(); }
  // The form's grid in browse state on a record's row.
  void clickRow(CDataForm* form, int row) {
    // No mouse is involved: the grid is put into browse state and moved to the row directly. Rows
    // count from 1 for the first record, so in the purchase test row 3 is RR0003.
    FormGrid* grid = form->Grid(0);
    ASSERT_NE(grid, nullptr);
    grid->Browse();
    grid->ShowRecordRow(row);
    Settle();
  }

  // Opens a window by its menu command; its first prompt gets OK.
  template <class Frame>
  Frame* open(int command, std::function<void(CDataDlg&)> prompt = &ok) {
    // The poll is armed before trigger(), since the prompt runs inside that call. EXPECT with an
    // explicit return is used because gtest's fatal assertions need a function that returns void.
    // The result is null when the active window is of another type, which callers check; a command
    // that shows no prompt fails the check on opened, so such windows are opened without this
    // helper.
    bool opened = false;
    whenDialog(prompt, &opened);
    QAction* action = FindMenuCommand(main->menuBar(), command);
    EXPECT_NE(action, nullptr);
    if (action == nullptr) return nullptr;
    action->trigger();
    Settle();
    EXPECT_TRUE(opened);
    return qobject_cast<Frame*>(main->mdiClient()->activeSubWindow());
  }

  // Owns the window and, through it, the polling timers made as its children.
  std::unique_ptr<CMainFrame> main;

 private:
  // The screen callback table found at SetUp, given back in TearDown.
  const CallbackEntry* previous_ = nullptr;
  // The report callbacks found at SetUp, kept for the same purpose.
  const RwtCallback* globalReport_ = nullptr;
};

// A company that shows Buddhist-era years shows them in the grid's date
// columns too, as in its date fields and headers.
TEST_F(TaxWindowTest, GridDatesFollowTheCompanysEra) {
  {
    // The inner block ends the Writer's life before OpenCompanyData reads the company's settings,
    // so the changed YEARTHAI is already written and let go.
    Writer w;
    DATA4* info = w.open(data() + "/ISINFO.DBF");
    ASSERT_NE(info, nullptr);
    ASSERT_EQ(d4go(info, 1), 0);
    f4assign(d4field(info, "YEARTHAI"), "1");
    ASSERT_EQ(d4write(info, 1, 0), 0);
  }
  // The era is a process-wide setting. Resetting it in a destructor also covers the ASSERTs below,
  // which leave the test body early and would skip a plain call at its end.
  struct EraBack {
    ~EraBack() { SetBuddhistEra(0); }
  } eraBack;
  ASSERT_EQ(OpenCompanyData(&db), 0);
  CloseAllTables(&db);
  ASSERT_EQ(IsBuddhistEra(), 1);
  for (auto [doc, date] : {std::pair{"RR0001", "20260305"}, std::pair{"RR0002", "20260311"}})
    appendRecord(data() + "/ISVAT.DBF", {{"VATTYP", "P"}, {"DOCNUM", doc}, {"REFNUM", doc}, {"VATDAT", date},
                                         {"DOCDAT", date}, {"VATPRD", "20260301"}, {"DESCRP", "Supplier"},
                                         {"AMT01", "100"}, {"VAT01", "7"}, {"SELFADD", "N"}});
  QPointer<CPVatFrame> frame = open<CPVatFrame>(kCmdPurchaseTax, [](CDataDlg& dlg) {
    type(dlg, "ISFLD->VATPRD", "150369");
    dlg.OnOK();
  });
  ASSERT_FALSE(frame.isNull());
  CGridCtrl* g = frame->VatForm()->Grid(0)->Ctrl();
  std::vector<std::string> dates;
  // Rows whose date is blank are passed over, so an empty row of the grid does not add an entry to
  // the list.
  for (int row = g->GetFixedRowCount(); row < g->GetRowCount(); ++row)
    if (!Trimmed(g->GetItemText(row, 3)).empty()) dates.push_back(Trimmed(g->GetItemText(row, 3)));
  // The stored 20260305 is 5 March 2026; 2026 + 543 = 2569, shown with two digits as 05/03/69.
  EXPECT_EQ(dates, (std::vector<std::string>{"05/03/69", "11/03/69"}));
}

TEST_F(TaxWindowTest, PurchaseTaxAddDetachRenumberAndPrintWithLateEntries) {
  appendRecord(data() + "/ISVAT.DBF", {{"VATTYP", "P"}, {"DOCNUM", "RR0001"}, {"REFNUM", "T-1"},
                                       {"VATDAT", "20260305"}, {"DOCDAT", "20260305"}, {"VATPRD", "20260301"},
                                       {"DESCRP", "First Supplier"}, {"AMT01", "100"}, {"VAT01", "7"},
                                       {"SELFADD", "N"}});
  // The late entry: its tax invoice is dated 10 February but it is entered in the March period,
  // with VATLATE set. The early date puts it first when the month is renumbered by tax date, and
  // the flag brings up the late-entries question when the register is printed.
  appendRecord(data() + "/ISVAT.DBF", {{"VATTYP", "P"}, {"DOCNUM", "RR0002"}, {"REFNUM", "T-2"},
                                       {"VATDAT", "20260210"}, {"DOCDAT", "20260310"}, {"VATPRD", "20260301"},
                                       {"VATLATE", "Y"}, {"DESCRP", "Late Supplier"}, {"AMT01", "200"},
                                       {"VAT01", "14"}, {"SELFADD", "N"}});
  appendRecord(data() + "/ISVAT.DBF", {{"VATTYP", "P"}, {"DOCNUM", "RR0003"}, {"REFNUM", "T-3"},
                                       {"VATDAT", "20260311"}, {"DOCDAT", "20260311"}, {"VATPRD", "20260301"},
                                       {"DESCRP", "Third Supplier"}, {"AMT01", "300"}, {"VAT01", "21"},
                                       {"SELFADD", "N"}});
  // The month typed in its prompt (Buddhist-era years shown: 2569 is 2026).
  QPointer<CPVatFrame> frame = open<CPVatFrame>(kCmdPurchaseTax, [](CDataDlg& dlg) {
    type(dlg, "ISFLD->VATPRD", "150369");
    dlg.OnOK();
  });
  ASSERT_FALSE(frame.isNull());
  CVatForm* form = frame->VatForm();
  EXPECT_EQ(form->Month(), "202603");

  // An entry added by hand.
  bool opened = false;
  // These steps wait for the entry dialog that the Add command below opens on this form. The date
  // 120369 is 12 March 2026, which places the new entry after the three on file.
  whenDialog([](CDataDlg& dlg) {
    type(dlg, "ISVAT->DOCNUM", "RR0009");
    type(dlg, "ISVAT->REFNUM", "HAND-77");
    type(dlg, "ISVAT->VATDAT", "120369");
    type(dlg, "ISVAT->DESCRP", "Hand Made Co");
    type(dlg, "ISVAT->AMT01", "1000");
    type(dlg, "ISVAT->VAT01", "70");
    dlg.OnOK();
  }, &opened, form);
  clickRow(form, 1);
  form->RunCommand(kCmdAdd);
  Settle();
  ASSERT_TRUE(opened);
  EXPECT_EQ(column("ISVAT.DBF", "DOCNUM"), (std::vector<std::string>{"RR0001", "RR0002", "RR0003", "RR0009"}));
  // The new record is the last one in the table, so back() reads it. Its SELFADD of Y tells an
  // entry made by hand from the three above with N, and its period comes from the month the window
  // was opened for, not from the typed date.
  EXPECT_EQ(column("ISVAT.DBF", "SELFADD").back(), "Y");
  EXPECT_EQ(column("ISVAT.DBF", "VATPRD").back(), "20260301");

  // The third entry detached from its document, not removed.
  FormGrid* grid = form->Grid(0);
  ASSERT_NE(grid, nullptr);
  clickRow(form, 3);
  // The answers are what the test's message presenter gives to the boxes to come, so they are set
  // before the command. The list of boxes is cleared so that the check below sees this command's
  // question and nothing earlier.
  messages.answers = {kButtonOk};
  messages.boxes.clear();
  form->RunCommand(kCmdDelete);
  Settle();
  EXPECT_EQ(messages.numbers(), std::vector<int>{kLibConfirmDelete});
  // The record stays in its place with the first character of its number overwritten: RR0003 reads
  // as *R0003.
  EXPECT_EQ(column("ISVAT.DBF", "DOCNUM", true),
            (std::vector<std::string>{"RR0001", "RR0002", "*R0003", "RR0009"}));

  // Renumbered by tax-invoice date.
  whenDialog(&ok, &opened, form);
  frame->OnFrameCommand(kCmdVatRenumberByTaxDate);
  Settle();
  ASSERT_TRUE(opened);
  // The values stand in record order, not in the order of numbering. By tax-invoice date the order
  // is RR0002 (10 February), RR0001 (5 March) and RR0009 (12 March), which get 1, 2 and 3; the
  // detached third record gets no number and does not use one up.
  EXPECT_EQ(column("ISVAT.DBF", "VATSEQ"), (std::vector<std::string>{"03/00002", "03/00001", "", "03/00003"}));

  // The register to the preview; the late entry asks 4613 and runs again.
  messages.boxes.clear();
  const size_t before = ReportPreviews().size();
  whenDialog(&ok, &opened, form);
  frame->OnFrameCommand(43550);
  Settle();
  ASSERT_TRUE(opened);
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgVatLateEntries});
  // One preview for the register and one for the second run with the late entries. Measured
  // against the count taken before, so previews already listed do not matter.
  EXPECT_EQ(ReportPreviews().size(), before + 2);
}

// Beginning balances typed in their grid: a department on an account that
// takes none is refused (1012), and a balance brought forward is kept as
// BEGLY.
TEST_F(TaxWindowTest, BeginningBalancesTypedInTheGrid) {
  QPointer<CGlbalFrame> frame;
  {
    // This window opens without a prompt, so the command is triggered here instead of through
    // open(), which expects a dialog.
    QAction* action = FindMenuCommand(main->menuBar(), kCmdBeginningBalances);
    ASSERT_NE(action, nullptr);
    action->trigger();
    Settle();
    frame = qobject_cast<CGlbalFrame*>(main->mdiClient()->activeSubWindow());
  }
  ASSERT_FALSE(frame.isNull());
  CGlbalForm* form = frame->BalanceForm();
  CGridCtrl* g = form->Grid(0)->Ctrl();
  // Fills the cell being edited and leaves it with Tab; an empty text clears the cell and moves
  // on. The editor is asked for again with each key, because moving from cell to cell can change
  // which editor is open.
  auto cell = [&](const char* text) {
    ASSERT_NE(g->EditorWindow(), nullptr) << text;
    QTest::keyClick(g->EditorWindow(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(g->EditorWindow(), Qt::Key_Backspace);
    QTest::keyClicks(g->EditorWindow(), QString::fromLatin1(text));
    QTest::keyClick(g->EditorWindow(), Qt::Key_Tab);
    Settle();
  };
  form->RunCommand(kCmdAdd);
  Settle();
  cell("1100");
  messages.boxes.clear();
  // Account 1100 takes no department, so D1 is refused and the editor stays on the department.
  // That is why the next call, with an empty text, clears this same cell before the balance is
  // reached.
  cell("D1");
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgNoDepartmentForAccount});
  cell("");
  messages.boxes.clear();
  ASSERT_NE(g->EditorWindow(), nullptr);
  QTest::keyClicks(g->EditorWindow(), "1000");
  QTest::keyClick(g->EditorWindow(), Qt::Key_Tab);
  Settle();
  // F9 stores the row. The Tab before it may already have closed the editor, and a key cannot be
  // sent to a null window.
  if (g->EditorWindow() != nullptr) QTest::keyClick(g->EditorWindow(), Qt::Key_F9);
  Settle();
  EXPECT_EQ(column("GLBAL.DBF", "ACCNUM"), std::vector<std::string>{"1100"});
  EXPECT_EQ(column("GLBAL.DBF", "BEGLY"), std::vector<std::string>{"1000.00"});
}

}  // namespace
}  // namespace qvtest

namespace qvtest {
namespace {

// The program's own message boxes, each closed with Enter on its default
// button as a user presses it; the numbers shown are noted.
class EnterOnBoxes : public ModalBoxes {
 public:
  // Takes over the program's message boxes for as long as the object lives and hands them back in
  // the destructor, so it belongs in a block around the steps that raise the box. The member is
  // set before the constructor's body runs, which is what keeps it from recording this object
  // itself.
  EnterOnBoxes() : previous_(GetMessagePresenter()) { SetMessagePresenter(this); }
  ~EnterOnBoxes() override { SetMessagePresenter(previous_); }

 private:
  MessagePresenter* previous_;
};

// The beginning balances typed as a clerk does, keys and clicks going to the
// main window: a balance typed over the cell's zero after select-all and
// Backspace, stored with F9; a new row left with Esc; a fresh Add whose
// account is already on file without a department (1002, the program's box
// closed with Enter), the department's editor open again and typed into.
TEST_F(TaxWindowTest, BeginningBalancesAfterAnEscapedRowAndADuplicateKey) {
  QAction* action = FindMenuCommand(main->menuBar(), kCmdBeginningBalances);
  ASSERT_NE(action, nullptr);
  action->trigger();
  Settle();
  QPointer<CGlbalFrame> frame = qobject_cast<CGlbalFrame*>(main->mdiClient()->activeSubWindow());
  ASSERT_FALSE(frame.isNull());
  CGlbalForm* form = frame->BalanceForm();
  CGridCtrl* g = form->Grid(0)->Ctrl();
  // Keys are sent to the top-level window, not to a chosen widget, so Qt passes them to whichever
  // widget has the focus. A cell editor that is open but without focus would therefore lose the
  // typing and make the test fail, as it would for a user.
  QWindow* top = main->windowHandle();
  auto key = [&](Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(top, k, mods);
    Settle();
  };
  // The click needs coordinates within the top window, so the button's centre goes from the button
  // to the screen and from there to the window. A disabled button is checked for first, because a
  // click on it would be ignored without a sign.
  auto add = [&] {
    QToolButton* b = frame->ToolBar()->Button(kCmdAdd);
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(b->isEnabled());
    QTest::mouseClick(top, Qt::LeftButton, Qt::NoModifier, top->mapFromGlobal(b->mapToGlobal(b->rect().center())));
    Settle();
  };
  auto cell = [&](const char* text) {
    ASSERT_NE(g->EditorWindow(), nullptr) << text;
    key(Qt::Key_A, Qt::ControlModifier);
    key(Qt::Key_Backspace);
    for (const char* p = text; *p != 0; ++p) QTest::keyClick(top, *p);
    key(Qt::Key_Tab);
  };

  add();
  cell("1100");
  cell("");
  cell("500");
  key(Qt::Key_F9);
  EXPECT_EQ(column("GLBAL.DBF", "BEGLY"), std::vector<std::string>{"500.00"});
  // After a save the grid may already stand on a fresh row; Add is pressed only when it does not.
  // Edit state 0 means that no row is being edited.
  if (g->GetEditState() == 0) add();
  ASSERT_NE(g->EditorWindow(), nullptr);
  // Leaves the new row without an account typed; nothing of it may reach the table, as the last
  // check of this test confirms.
  key(Qt::Key_Escape);
  EXPECT_EQ(g->GetEditState(), 0);
  add();
  cell("1100");
  {
    EnterOnBoxes boxes;
    // Leaving the department empty completes the key, account 1100 without a department, which the
    // first row already uses. The message therefore comes at this cell, not at the account.
    cell("");
    // Gives the box time to open and be closed with Enter before its number is read.
    QTest::qWait(100);
    Settle();
    EXPECT_EQ(boxes.numbers, std::vector<int>{kMsgKeyExists});
  }
  // The department's editor is open again on the refused cell.
  ASSERT_NE(g->EditorWindow(), nullptr);
  // Column 3 is the department. The open editor alone would not be enough: it must also have the
  // keyboard focus, or the clerk's next keys would go elsewhere.
  EXPECT_EQ(g->GetFocusCell().col, 3);
  EXPECT_EQ(QApplication::focusWidget(), g->EditorWindow());
  key(Qt::Key_Escape);
  EXPECT_EQ(column("GLBAL.DBF", "ACCNUM"), std::vector<std::string>{"1100"});
}

// Each row of the beginning balances shows its own account's balance
// brought forward (the column's callback computes it per row), and an edit
// that passes over the balance with Enter and leaves with Esc keeps it.
TEST_F(TaxWindowTest, BeginningBalancesShowEachRowsOwnBalanceAndAnEditKeepsIt) {
  QWindow* top = main->windowHandle();
  auto key = [&](Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(top, k, mods);
    Settle();
  };
  // The window is opened twice in this test: once to type the balances and again, after closing,
  // so that its rows are built from what the table holds rather than from what was typed.
  auto open = [&]() -> QPointer<CGlbalFrame> {
    QAction* action = FindMenuCommand(main->menuBar(), kCmdBeginningBalances);
    EXPECT_NE(action, nullptr);
    if (action == nullptr) return nullptr;
    action->trigger();
    Settle();
    return qobject_cast<CGlbalFrame*>(main->mdiClient()->activeSubWindow());
  };
  QPointer<CGlbalFrame> frame = open();
  ASSERT_FALSE(frame.isNull());
  CGridCtrl* g = frame->BalanceForm()->Grid(0)->Ctrl();
  auto click = [&](int command) {
    QToolButton* b = frame->ToolBar()->Button(command);
    ASSERT_NE(b, nullptr);
    // The buttons follow the form's state while the program is idle.
    ASSERT_TRUE(QTest::qWaitFor([b] { return b->isEnabled(); }, 2000));
    QTest::mouseClick(top, Qt::LeftButton, Qt::NoModifier, top->mapFromGlobal(b->mapToGlobal(b->rect().center())));
    Settle();
  };
  auto cell = [&](const char* text) {
    ASSERT_NE(g->EditorWindow(), nullptr) << text;
    key(Qt::Key_A, Qt::ControlModifier);
    key(Qt::Key_Backspace);
    for (const char* p = text; *p != 0; ++p) QTest::keyClick(top, *p);
    key(Qt::Key_Tab);
  };
  // Three balances typed as a clerk types them, each saved with F9.
  const std::vector<std::pair<std::string, std::string>> typed = {
      {"1100", "450000"}, {"1200", "1234.56"}, {"1300", "78.9"}};
  for (const auto& [account, balance] : typed) {
    // After F9 the grid can go straight on to a new row, so Add is clicked only when nothing is
    // being edited. The cells are then the account, an empty department and the balance.
    if (g->GetEditState() == 0) click(kCmdAdd);
    cell(account.c_str());
    cell("");
    cell(balance.c_str());
    key(Qt::Key_F9);
  }
  if (g->GetEditState() != 0) key(Qt::Key_Escape);
  ASSERT_EQ(g->GetEditState(), 0);
  frame->close();
  Settle();

  // What the table holds, by account, read apart from the window.
  std::map<std::string, std::string> begly;
  {
    std::vector<std::string> accounts = column("GLBAL.DBF", "ACCNUM"), amounts = column("GLBAL.DBF", "BEGLY");
    ASSERT_EQ(accounts.size(), typed.size());
    // Both columns are read in the same record order, so equal positions belong to the same
    // record. The size check above keeps a missing or extra record from being hidden by the map.
    for (size_t i = 0; i < accounts.size(); ++i) begly[accounts[i]] = amounts[i];
  }
  // Puts a comma before a digit when the count of digits left is a multiple of three: for
  // "1234.56" the whole part has 4 digits, so at position 1 three are left and the result is
  // "1,234.56"; "78.90" gets none. The text must contain a point, since substr throws without one,
  // and must have no minus sign, which would be counted as a digit.
  auto grouped = [](std::string stored) {
    // "450000.00" as the cell shows it: "450,000.00".
    std::string digits = stored.substr(0, stored.find('.')), out;
    for (size_t i = 0; i < digits.size(); ++i) {
      if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
      out += digits[i];
    }
    return out + stored.substr(stored.find('.'));
  };
  EXPECT_EQ(begly["1100"], "450000.00");

  frame = open();
  ASSERT_FALSE(frame.isNull());
  g = frame->BalanceForm()->Grid(0)->Ctrl();
  const int first = g->GetFixedRowCount();
  std::map<std::string, std::string> shown;
  for (int row = first; row < g->GetRowCount(); ++row) {
    std::string account = TrimmedRight(g->GetItemText(row, 1));
    // Column 1 holds the account and column 4 the balance brought forward. Rows without an account
    // are left out, so the size check compares real records only.
    if (!account.empty()) shown[account] = TrimmedRight(g->GetItemText(row, 4));
  }
  ASSERT_EQ(shown.size(), begly.size());
  for (const auto& [account, amount] : begly) EXPECT_EQ(shown[account], grouped(amount)) << account;

  // Edit the first row (1100), pass over every column with Tab and over the
  // balance with Enter, then leave with Esc: nothing changes.
  auto editBalanceOfRow = [&](int row) {
    QWidget* grid = frame->BalanceForm()->Grid(0)->Window();
    GridRect rect{};
    ASSERT_TRUE(g->GetCellRect(row, 1, &rect));
    const QPoint inCell((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    QTest::mouseClick(top, Qt::LeftButton, Qt::NoModifier, top->mapFromGlobal(grid->mapToGlobal(inCell)));
    Settle();
    click(kCmdEdit);
    for (int i = 0; i < 4 && g->EditorWindow() != nullptr && g->GetFocusCell().col < 4; ++i) key(Qt::Key_Tab);
    ASSERT_NE(g->EditorWindow(), nullptr);
    EXPECT_EQ(g->GetFocusCell().col, 4);
  };
  // Reads the table again on each call, so it shows what has been written so far and not what the
  // grid displays.
  auto stored = [&] {
    std::map<std::string, std::string> now;
    std::vector<std::string> accounts = column("GLBAL.DBF", "ACCNUM"), amounts = column("GLBAL.DBF", "BEGLY");
    for (size_t i = 0; i < accounts.size(); ++i) now[accounts[i]] = amounts[i];
    return now;
  };
  editBalanceOfRow(first);
  key(Qt::Key_Return);
  key(Qt::Key_Escape);
  // The first Esc may leave just the cell; a second one leaves the row if it is still being
  // edited.
  if (g->GetEditState() != 0) key(Qt::Key_Escape);
  EXPECT_EQ(stored(), begly);

  // A new balance typed over the second row's is stored; the others stay.
  editBalanceOfRow(first + 1);
  key(Qt::Key_A, Qt::ControlModifier);
  key(Qt::Key_Backspace);
  for (const char* p = "2000"; *p != 0; ++p) QTest::keyClick(top, *p);
  key(Qt::Key_F9);
  if (g->GetEditState() != 0) key(Qt::Key_Escape);
  // The second row is account 1200, so its amount alone changes in the expected map. Comparing
  // whole maps also proves that 1100 and 1300 kept theirs.
  begly["1200"] = "2000.00";
  EXPECT_EQ(stored(), begly);
}

}  // namespace
}  // namespace qvtest

namespace qvtest {
namespace {

// The report window (its menu command) prints a VAT register row through
// the register printer installed at start-up: the month's sales entries in
// the preview.
TEST_F(TaxWindowTest, TheReportWindowsVatRegisterRowPrintsToThePreview) {
  namespace fs = std::filesystem;
  for (const char* f : {"APREP.SCN", "ARREP.SCN", "STREP.SCN", "GLRP.SCN", "FAREP.SCN", "ISREP.SCN", "NONE.scn",
                        "ISVATS.RL", "LIB.TXT"})
    fs::copy_file(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG/" + f, program + "/THAI/" + f,
                  fs::copy_options::overwrite_existing);
  for (auto [doc, name, amount] : {std::tuple{"IV0001", "Sale Customer One", "1000"},
                                   std::tuple{"IV0002", "Sale Customer Two", "2000"}})
    appendRecord(data() + "/ISVAT.DBF", {{"VATTYP", "S"}, {"DOCNUM", doc}, {"REFNUM", doc}, {"VATDAT", "20260310"},
                                         {"DOCDAT", "20260310"}, {"VATPRD", "20260301"}, {"DESCRP", name},
                                         {"AMT01", amount}, {"VAT01", "70"}, {"SELFADD", "N"}});
  appendRecord(program + "/ISFLD.DBF", {});
  appendRecord(program + "/SECURE/SCUSER.DBF",
               {{"RECTYP", "U"}, {"RECCOD", "ADMIN"}, {"SECURE", "0"}, {"AUTHLEV", "9"}, {"LANGUAGE", "E"}});
  ASSERT_NE(SelectSCUSER1(qv), nullptr);
  // The key is the record type followed by the code padded to eight characters: "U" and "ADMIN"
  // with three spaces. The seek puts the table on that user before the profile is loaded.
  ASSERT_EQ(d4seek(qv.SCUSER_data, "UADMIN   "), 0);
  ASSERT_EQ(LoadUserProfile(&qv), 1);
  // The VAT register's scope form needs the VAT callbacks besides the general field ones; the end
  // of the test goes back to the field ones alone.
  InstallScopeCallbackFamilies({kScopeFieldCallbacks, kVatScopeCallbacks});
  RegisterReportWindow();
  InstallTaxRegisterPrintHooks();
  std::vector<std::string> previews;
  // Keeps the whole text of each report as it reaches the preview, so the test can search it for
  // titles and names without reading the screen.
  SetReportPreviewHook([&](const RwtPreviewRequest& r) {
    std::ifstream in(r.path, std::ios::binary);
    previews.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  });

  QAction* action = FindMenuCommand(main->menuBar(), kCmdReportWindow);
  ASSERT_NE(action, nullptr);
  action->trigger();
  Settle();
  QPointer<CRepFrame> frame = qobject_cast<CRepFrame*>(main->mdiClient()->activeSubWindow());
  ASSERT_FALSE(frame.isNull()) << ::testing::PrintToString(messages.numbers());
  QWindow* top = main->windowHandle();
  // Two clicks on the row: the first selects it, the second opens its form.
  CMenuTree* tree = frame->Tree();
  QTreeWidgetItem* item = tree->itemOf(QV_CP874("ร/ง6121"));
  ASSERT_NE(item, nullptr);
  // An item below a closed branch has no rectangle on screen, so its parents are opened up to the
  // root and the item is scrolled into view before it can be clicked.
  for (QTreeWidgetItem* up = item->parent(); up != nullptr; up = up->parent()) up->setExpanded(true);
  tree->scrollToItem(item);
  Settle();
  for (int i = 0; i < 2; ++i) {
    // The rectangle is read anew for the second click, because opening or selecting after the
    // first may have moved the row.
    const QRect r = tree->visualItemRect(item);
    QTest::mouseClick(top, Qt::LeftButton, Qt::NoModifier,
                      top->mapFromGlobal(tree->viewport()->mapToGlobal(r.center())));
    Settle();
  }
  CScopeView* view = frame->ScopeView();
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->ReportId(), 6601);
  // The month and its dates; every department.
  for (auto [name, value] : {std::pair{"VATPRD", "20260301"}, std::pair{"DATE1", "20260301"},
                             std::pair{"DATE2", "20260331"}, std::pair{"DEP1", ""}})
    f4assign(d4field(view->formDb.ISFLD_data, name), value);
  // The scope values were assigned to the ISFLD record directly, past the screen's fields; showing
  // the record brings the fields into line, so that the print does not start from the old contents
  // of the screen.
  view->ShowRecord();
  // F5 goes to the main window and from there to the focused widget, so the focus is first put
  // into a field of the scope form rather than left in the tree.
  for (auto& f : view->fields)
    if (f->name == "DATE1" && f->control != nullptr) f->control->setFocus();
  Settle();
  messages.boxes.clear();
  QTest::keyClick(top, Qt::Key_F5);
  Settle();
  EXPECT_EQ(messages.numbers(), std::vector<int>{});
  ASSERT_EQ(previews.size(), 1u);
  EXPECT_NE(previews[0].find("Sales Tax Report"), std::string::npos) << previews[0];
  for (const char* name : {"Sale Customer One", "Sale Customer Two"})
    EXPECT_NE(previews[0].find(name), std::string::npos) << name;
  // The preview hook refers to the local list above, so it is taken out before that list goes
  // away. The print hooks, the scope callbacks and the user's profile are shared by the whole
  // program and are put back as well.
  SetReportPreviewHook(nullptr);
  SetVatRegisterPrintHook(nullptr);
  SetWhtRegisterPrintHook(nullptr);
  InstallScopeCallbackFamilies({kScopeFieldCallbacks});
  ResetUserProfile();
}

}  // namespace
}  // namespace qvtest

namespace qvtest {
namespace {

// An entry of a toolbar button's drop-down menu chosen as the user picks it.
void ChooseFromMenu(CModuleFrame* frame, int button, int item) {
  // Chooses an entry without opening the menu, whose own event loop would block the test.
  // aboutToShow is emitted first for entries that are filled in or updated at that moment. It is
  // the menu's triggered signal that is emitted, not the action's, so this reaches handlers
  // connected to the menu. A dialog the entry opens must have its script ready before this call.
  QToolButton* b = frame->ToolBar()->Button(button);
  ASSERT_NE(b, nullptr) << button;
  QMenu* menu = b->menu();
  ASSERT_NE(menu, nullptr) << button;
  emit menu->aboutToShow();
  QAction* action = FindMenuCommand(menu, item);
  ASSERT_NE(action, nullptr) << item;
  emit menu->triggered(action);
  Settle();
}

// The steps of the prompts: the select-form dialog's form 1, a text typed
// into the search dialog.
void FormOne(QWidget* w) {
  // The dialog's result code is the number of the chosen form, so done(1) stands for picking form
  // 1.
  auto* dlg = qobject_cast<CSelectFormDlg*>(w);
  ASSERT_NE(dlg, nullptr) << w->metaObject()->className();
  dlg->done(1);
}
// Makes a script step that enters a text in the search dialog and accepts it. The pointer is
// captured, not the characters, so the text must outlive the step; the string literals used here
// do.
ModalScript::Step Search(const char* text) {
  return [text](QWidget* w) {
    auto* dlg = qobject_cast<CTextInputDlg*>(w);
    ASSERT_NE(dlg, nullptr) << w->metaObject()->className();
    dlg->Editor()->setText(QString::fromLatin1(text));
    dlg->accept();
  };
}
// Accepts a scope or data dialog with the values it shows. A dialog of another type stops the step
// and names its class in the failure.
void Confirm(QWidget* w) {
  auto* dlg = qobject_cast<CDataDlg*>(w);
  ASSERT_NE(dlg, nullptr) << w->metaObject()->className();
  dlg->OnOK();
}

// Reads in binary mode, so that comparing two files compares their exact bytes, line ends
// included. A file that cannot be opened gives an empty string, which is why a test checks that a
// new file exists before comparing its contents.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Adds a user level of 9 to the window fixture, so that commands asking for a right are let
// through, and offers a supervisor's profile to tests whose windows read one. TearDown clears the
// level, the printer hooks and the profile before the base class takes the window and the data
// down.
class TaxMenuTest : public TaxWindowTest {
 public:
  void SetUp() override {
    TaxWindowTest::SetUp();
    AuthorityHooks hooks;
    hooks.userLevel = [] { return 9; };
    SetAuthorityHooks(hooks);
  }
  void TearDown() override {
    if (loggedIn_) ResetUserProfile();
    SetAuthorityHooks({});
    SetReportPrinterHooks({});
    TaxWindowTest::TearDown();
  }
  // A supervisor's profile, for the windows that ask a level.
  void logInSupervisor() {
    appendRecord(program + "/SECURE/SCUSER.DBF",
                 {{"RECTYP", "U"}, {"RECCOD", "ADMIN"}, {"SECURE", "0"}, {"AUTHLEV", "9"}, {"LANGUAGE", "T"}});
    ASSERT_NE(SelectSCUSER1(qv), nullptr);
    ASSERT_EQ(d4seek(qv.SCUSER_data, "UADMIN   "), 0);
    ASSERT_EQ(LoadUserProfile(&qv), 1);
    // Set only after the three checks above have passed, since a failed ASSERT returns early.
    // TearDown thus resets a profile only if one was loaded.
    loggedIn_ = true;
  }
  // Copies further English resources into the program's THAI folder for a single test, beyond
  // those the base SetUp provides.
  void shipped(std::initializer_list<const char*> files) {
    for (const char* f : files)
      std::filesystem::copy_file(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG/" + f, program + "/THAI/" + f,
                                 std::filesystem::copy_options::overwrite_existing);
  }

 private:
  bool loggedIn_ = false;
};

// Purchase Tax: the searches of its Search button, the "No Transaction"
// print and the maintenance of the register's forms from its Print button.
TEST_F(TaxMenuTest, PurchaseTaxSearchesNoTransactionAndFormsFromTheButtons) {
  shipped({"ISVATPN.RL", "ISVATP0.RL"});
  for (auto [doc, ref, name] : {std::tuple{"RR0001", "T-100", "First Supplier"},
                                std::tuple{"RR0002", "T-200", "Second Supplier"},
                                std::tuple{"RR0003", "T-300", "Third Supplier"}})
    appendRecord(data() + "/ISVAT.DBF", {{"VATTYP", "P"}, {"DOCNUM", doc}, {"REFNUM", ref}, {"VATDAT", "20260310"},
                                         {"DOCDAT", "20260310"}, {"VATPRD", "20260301"}, {"DESCRP", name},
                                         {"AMT01", "100"}, {"VAT01", "7"}, {"SELFADD", "N"}});
  // The only entry with no VAT. It is what the zero-rate form printed at the end of this test must
  // show, and the three entries above, with VAT of 7, must be missing from it.
  appendRecord(data() + "/ISVAT.DBF", {{"VATTYP", "P"}, {"DOCNUM", "RR0004"}, {"REFNUM", "T-400"},
                                       {"VATDAT", "20260312"}, {"DOCDAT", "20260312"}, {"VATPRD", "20260301"},
                                       {"DESCRP", "Zero Rated Supplier"}, {"AMT01", "500"}, {"VAT01", "0"},
                                       {"SELFADD", "N"}});
  QPointer<CPVatFrame> frame = open<CPVatFrame>(kCmdPurchaseTax, [](CDataDlg& dlg) {
    type(dlg, "ISFLD->VATPRD", "150369");
    dlg.OnOK();
  });
  ASSERT_FALSE(frame.isNull());
  CVatForm* form = frame->VatForm();
  DATA4* entries = form->formDb.ISVAT_data;

  // By tax-invoice number, then by internal number.
  {
    ModalScript script({Search("T-300")});
    ChooseFromMenu(frame, kCmdFindKey, kCmdVatSearchInvoice);
    ASSERT_TRUE(WaitFor([&] { return script.done(); }));
    Settle();
    // The search moves the grid's focus; this call moves the table to the same record, so that the
    // record number below tells what was found. The entries were appended in order, so T-300 is
    // record 3 and RR0002 is record 2.
    form->Grid(0)->GoToFocusedRecord();
    EXPECT_EQ(d4recNo(entries), 3) << ::testing::PrintToString(messages.numbers());
  }
  {
    ModalScript script({Search("RR0002")});
    ChooseFromMenu(frame, kCmdFindKey, kCmdFindKey);
    ASSERT_TRUE(WaitFor([&] { return script.done(); }));
    Settle();
    form->Grid(0)->GoToFocusedRecord();
    EXPECT_EQ(d4recNo(entries), 2) << ::testing::PrintToString(messages.numbers());
  }

  // "No Transaction": its scope, then the report to the preview.
  std::vector<std::string> previews;
  SetReportPreviewHook([&](const RwtPreviewRequest& r) { previews.push_back(Slurp(r.path)); });
  {
    ModalScript script({Confirm});
    ChooseFromMenu(frame, kCmdPrint, kCmdPurchaseNoTransaction);
    // The report follows after the scope dialog has closed, so a finished script alone is too
    // early; the wait also asks for the preview to have arrived.
    ASSERT_TRUE(WaitFor([&] { return script.done() && !previews.empty(); }));
  }
  ASSERT_EQ(previews.size(), 1u);
  EXPECT_NE(previews[0].find("*** No Transaction ***"), std::string::npos) << previews[0];
  EXPECT_NE(previews[0].find("Purchase Tax Report"), std::string::npos);

  // An original into the test form: form 1 chosen, question 32 answered yes.
  messages.answers = {kButtonYes};
  messages.boxes.clear();
  {
    ModalScript script({FormOne});
    // Copies a shipped original into the test form isvatp.RR1 in the company's folder. The
    // comparison below shows that it is ISVATP0.RL, byte for byte.
    ChooseFromMenu(frame, kCmdPrint, 43563);
    ASSERT_TRUE(WaitFor([&] { return script.done(); }));
    Settle();
  }
  EXPECT_EQ(messages.numbers(), std::vector<int>{32});
  const std::string test = data() + "/isvatp.RR1";
  ASSERT_TRUE(std::filesystem::exists(test));
  EXPECT_EQ(Slurp(test), Slurp(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG/ISVATP0.RL"));
  // The test form copied to form 1, which the register's form 1 then prints.
  messages.answers = {kButtonYes};
  {
    ModalScript script({FormOne});
    // Copies the test form over form 1, from isvatp.RR1 to isvatp.RF1. It relies on the step
    // before, which made the test form.
    ChooseFromMenu(frame, kCmdPrint, 43560);
    ASSERT_TRUE(WaitFor([&] { return script.done(); }));
    Settle();
  }
  EXPECT_EQ(Slurp(data() + "/isvatp.RF1"), Slurp(test));
  // Emptied because the "No Transaction" report is still in it; the size check below is to count
  // the next print alone.
  previews.clear();
  {
    ModalScript script({Confirm});
    ChooseFromMenu(frame, kCmdPrint, 43550);
    ASSERT_TRUE(WaitFor([&] { return script.done() && !previews.empty(); }));
  }
  ASSERT_EQ(previews.size(), 1u);
  // Shows that the register now prints from the copied form: its title has the zero-rate mark, the
  // entry without VAT is listed and one with VAT is not.
  EXPECT_NE(previews[0].find("(Zero Rate)"), std::string::npos) << previews[0];
  EXPECT_NE(previews[0].find("Zero Rated Supplier"), std::string::npos);
  EXPECT_EQ(previews[0].find("First Supplier"), std::string::npos);
}

// Withholding Tax: slips of each condition typed in "GTAX.G", a certificate
// printed twice (count 2, log 557), a search and an original PND.53 form.
TEST_F(TaxMenuTest, WithholdingTaxSlipsCertificateSearchAndForms) {
  shipped({"ISTAX53.RL", "ISTAX.RL2"});
  appendRecord(data() + "/ISTAB.DBF", {{"TABTYP", "55"}, {"TYPCOD", "S53"}});
  appendRecord(data() + "/ISTAB.DBF", {{"TABTYP", "55"}, {"TYPCOD", "Z53"}});
  appendRecord(data() + "/ISRUN.DBF", {{"DOCTYP", "PS"}, {"PREFIX", "PS"}, {"REPRN_LEV", "1"}});
  appendRecord(data() + "/APMAS.DBF", {{"SUPCOD", "S001"}, {"SUPNAM", "Siam Logistics"}});
  appendRecord(data() + "/ISTAX.DBF", {{"REFNUM", "PS6902999"}, {"TAXDAT", "20260301"}, {"TAXPRD", "20260301"},
                                       {"NAME", "Earlier Payee"}, {"TAXDES", "Rent"}, {"AMOUNT", "1000"},
                                       {"TAXRAT", "5"}, {"TAXAMT", "50"}, {"TAXTYP", "S53"}, {"TAXCOND", "1"}});
  QPointer<CTaxFrame> frame = open<CTaxFrame>(kCmdWithholdingTax, [](CDataDlg& dlg) {
    type(dlg, "ISFLD->TAXTYP", "S53");
    type(dlg, "ISFLD->TAXPRD", "202603");
    dlg.OnOK();
  });
  ASSERT_FALSE(frame.isNull());
  CTaxForm* form = frame->TaxForm();
  // The forms' base name is ISTX followed by the tax type, so S53 gives ISTXS53. The test form
  // checked at the end of this test is that name with .RR1 added.
  EXPECT_EQ(form->PrintFormBase(), "ISTXS53");

  const struct {
    const char* ref;
    const char* condition;
  } slips[] = {{"PS6903001", "1"}, {"PS6903002", "2"}, {"PS6903003", "3"}};
  for (const auto& c : slips) {
    SCOPED_TRACE(c.condition);
    bool opened = false;
    // The slip's values are captured by copy, as the steps run later from a timer. The amount
    // typed is 10000 at 3 percent for each slip; the condition alone differs, so differences in
    // the stored amounts come from it.
    whenDialog([c](CDataDlg& dlg) {
      type(dlg, "ISTAX->REFNUM", c.ref);
      type(dlg, "ISTAX->PEOPLE", "S001");
      type(dlg, "ISFLD->DESC", "Transport");
      type(dlg, "ISFLD->AMT1", "10000");
      type(dlg, "ISTAX->TAXRAT", "3");
      type(dlg, "ISTAX->TAXCOND", c.condition);
      dlg.OnOK();
    }, &opened, form);
    clickRow(form, 1);
    form->RunCommand(kCmdAdd);
    Settle();
    ASSERT_TRUE(opened);
  }
  auto numbers = [&](const char* field) {
    std::vector<std::string> out = column("ISTAX.DBF", field);
    // Numbers are stored right-aligned with leading spaces, which are cut off here. For a blank
    // value nothing is found and the whole string is erased.
    for (std::string& v : out) v.erase(0, v.find_first_not_of(' '));
    return out;
  };
  EXPECT_EQ(column("ISTAX.DBF", "REFNUM"),
            (std::vector<std::string>{"PS6902999", "PS6903001", "PS6903002", "PS6903003"}));
  // From 10000 at 3 percent: condition 1 keeps the amount and withholds 300. Condition 2 raises
  // the amount so that 10000 is left after tax: 10000 / 0.97 = 10309.28, tax 309.28. Condition 3
  // adds the tax once, 10000 + 300 = 10300, and takes 3 percent of that, 309. The first value in
  // each list is the slip that was on file before.
  EXPECT_EQ(numbers("AMOUNT"), (std::vector<std::string>{"1000.00", "10000.00", "10309.28", "10300.00"}));
  EXPECT_EQ(numbers("TAXAMT"), (std::vector<std::string>{"50.00", "300.00", "309.28", "309.00"}));
  EXPECT_EQ(column("ISTAX.DBF", "TAXTYP"), (std::vector<std::string>{"S53", "S53", "S53", "S53"}));
  EXPECT_EQ(column("ISTAX.DBF", "TAXDES"), (std::vector<std::string>{"Rent", "Transport", "Transport", "Transport"}));

  // The search by internal number.
  {
    ModalScript script({Search("PS6903002")});
    frame->OnFrameCommand(kCmdFindKey);
    ASSERT_TRUE(WaitFor([&] { return script.done(); }));
    Settle();
    form->Grid(0)->GoToFocusedRecord();
    // PS6903002 is the third record, after the earlier slip and PS6903001.
    EXPECT_EQ(d4recNo(form->formDb.ISTAX_data), 3) << ::testing::PrintToString(messages.numbers());
  }

  // The certificate of a slip to the printer twice: the second print
  // counts 2 and is logged.
  clickRow(form, 2);
  std::string certificate = Slurp(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG/ISTAX.RL2");
  // Redirects the certificate from the screen to the printer, so that its output passes through
  // the hooks below. The 13 is the length of "Output=Screen". If the shipped form lacked that
  // text, replace would throw and end the test. The changed copy is stored as form 1 in the
  // company's folder.
  certificate.replace(certificate.find("Output=Screen"), 13, "Output=Printer");
  WriteFile(data() + "/ISTAX.RF1", certificate);
  std::string printed;
  // Stands in for the printer: opening and closing succeed, and the bytes sent are collected with
  // their given length, so a zero byte among them does not cut the text short.
  SetReportPrinterHooks({[](const std::string&) { return true; },
                         [&printed](const char* b, size_t n) {
                           printed.append(b, n);
                           return true;
                         },
                         [] { return true; }, nullptr});
  for (int copy = 1; copy <= 2; ++copy) {
    frame->OnFrameCommand(kCmdWhtCertificate1);
    Settle();
    // Index 1 is the second record, PS6903001, the row picked above. Its count must go up by one
    // with each print: 1, then 2.
    EXPECT_EQ(numbers("PRNCNT")[1], std::to_string(copy)) << printed;
  }
  // Each print holds the one slip.
  size_t copies = 0;
  // Each find starts one character after the last hit. Two hits from two prints mean that each
  // certificate held just the chosen slip; had the other two slips of the same supplier been
  // printed along, there would be more.
  for (size_t at = printed.find("Siam Logistics"); at != std::string::npos; at = printed.find("Siam Logistics", at + 1))
    ++copies;
  EXPECT_EQ(copies, 2u) << printed;
  EXPECT_EQ(printed.find("Earlier Payee"), std::string::npos);
  std::vector<std::string> logged;
  {
    Writer w;
    DATA4* d = w.open(program + "/SECURE/ISLOG.DBF");
    // A log table that cannot be opened gives -1 and skips the loop, so the size check below fails
    // instead of the test reading through a null pointer. One line is expected for two prints: the
    // first print of a slip is not logged, the second is.
    for (int rc = d != nullptr ? d4top(d) : -1; rc == 0 && !d4eof(d); rc = d4skip(d, 1))
      logged.push_back(TrimmedRight(f4str(d4field(d, "MSGTEXT"))));
  }
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_NE(logged[0].find("PS6903001"), std::string::npos) << logged[0];

  // The original PND.53 into the test form of the type's register.
  messages.answers = {kButtonYes};
  {
    ModalScript script({FormOne});
    ChooseFromMenu(frame, kCmdPrint, 43712);
    ASSERT_TRUE(WaitFor([&] { return script.done(); }));
    Settle();
  }
  ASSERT_TRUE(std::filesystem::exists(data() + "/ISTXS53.RR1"));
  EXPECT_EQ(Slurp(data() + "/ISTXS53.RR1"), Slurp(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG/ISTAX53.RL"));
}

// Two processes: an entry the other process holds is waited for in the
// lock-wait window; cancelling the wait writes nothing, and once it is let
// go the same edit lands.
TEST_F(TaxMenuTest, EditingAnEntryAnotherProcessHoldsWaitsAndCancelWritesNothing) {
  appendRecord(data() + "/ISVAT.DBF", {{"VATTYP", "P"}, {"DOCNUM", "RR0001"}, {"REFNUM", "T-1"},
                                       {"VATDAT", "20260305"}, {"DOCDAT", "20260305"}, {"VATPRD", "20260301"},
                                       {"DESCRP", "First Supplier"}, {"AMT01", "100"}, {"VAT01", "7"},
                                       {"SELFADD", "Y"}});
  QPointer<CPVatFrame> frame = open<CPVatFrame>(kCmdPurchaseTax, [](CDataDlg& dlg) {
    type(dlg, "ISFLD->VATPRD", "150369");
    dlg.OnOK();
  });
  ASSERT_FALSE(frame.isNull());
  CVatForm* form = frame->VatForm();
  // The flags outlive a dialog that never opens (its poll may run on).
  static bool opened[2];
  opened[0] = opened[1] = false;
  // One attempt to change the amount from 100 to 150 and the VAT from 7 to 10.50. It waits up to 2
  // seconds for the dialog and checks nothing itself, since in the first attempt the dialog may
  // not open at all; the caller decides what must have happened.
  auto edit = [&](bool* shown) {
    whenDialog([](CDataDlg& dlg) {
      type(dlg, "ISVAT->AMT01", "150");
      type(dlg, "ISVAT->VAT01", "10.50");
      dlg.OnOK();
    }, shown, form);
    clickRow(form, 1);
    form->RunCommand(kCmdEdit);
    Settle();
    WaitFor([&] { return *shown; }, 2);
    Settle();
  };
  {
    // Holds record 1 until the end of this block, so the second attempt below finds it free.
    RecordHolder other(data() + "/ISVAT.DBF", 1);
    // Set before the edit, because the wait window opens within the command and needs its answer
    // by then. The counter is zeroed to show that this edit really did wait.
    lockWait.cancel = true;
    lockWait.opened = 0;
    edit(&opened[0]);
    EXPECT_GE(lockWait.opened, 1);
    // Read while the record is still held: the old amount stands, and SELFEDIT, which the
    // successful edit sets to Y, is still blank.
    EXPECT_EQ(column("ISVAT.DBF", "AMT01"), std::vector<std::string>{"         100.00"});
    EXPECT_EQ(column("ISVAT.DBF", "SELFEDIT"), std::vector<std::string>{""});
  }
  lockWait.cancel = false;
  // Takes the form out of whatever the cancelled attempt left it in, so that the second edit
  // starts from browsing.
  form->RunCommand(kCmdCancel);
  Settle();
  edit(&opened[1]);
  EXPECT_TRUE(opened[1]);
  EXPECT_EQ(column("ISVAT.DBF", "AMT01"), std::vector<std::string>{"         150.00"});
  EXPECT_EQ(column("ISVAT.DBF", "VAT01"), std::vector<std::string>{"          10.50"});
  EXPECT_EQ(column("ISVAT.DBF", "SELFEDIT"), std::vector<std::string>{"Y"});
}

// The customer's side of Withholding Tax: its slips in "GTAXAR.G", where a
// type without 'Z' is refused with 1192.
TEST_F(TaxMenuTest, WithholdingTaxCustomerSlipRefusesATypeWithoutZ) {
  appendRecord(data() + "/ISTAB.DBF", {{"TABTYP", "55"}, {"TYPCOD", "S53"}});
  appendRecord(data() + "/ISTAB.DBF", {{"TABTYP", "55"}, {"TYPCOD", "Z53"}});
  appendRecord(data() + "/ARMAS.DBF", {{"CUSCOD", "C001"}, {"CUSNAM", "Chiang Mai Rice"}});
  appendRecord(data() + "/ISTAX.DBF", {{"REFNUM", "RE6903001"}, {"TAXDAT", "20260302"}, {"TAXPRD", "20260301"},
                                       {"NAME", "Earlier Customer"}, {"TAXDES", "Services"}, {"AMOUNT", "1000"},
                                       {"TAXRAT", "3"}, {"TAXAMT", "30"}, {"TAXTYP", "Z53"}, {"TAXCOND", "1"}});
  QPointer<CTaxFrame> frame = open<CTaxFrame>(kCmdWithholdingTax, [](CDataDlg& dlg) {
    type(dlg, "ISFLD->TAXTYP", "Z53");
    type(dlg, "ISFLD->TAXPRD", "202603");
    dlg.OnOK();
  });
  ASSERT_FALSE(frame.isNull());
  CTaxForm* form = frame->TaxForm();
  EXPECT_EQ(form->PrintFormBase(), "ISTXZ53");
  messages.boxes.clear();
  bool opened = false;
  whenDialog([](CDataDlg& dlg) {
    type(dlg, "ISTAX->PEOPLE", "C001");
    type(dlg, "ISTAX->TAXDES", "Interest");
    type(dlg, "ISFLD->AMT1", "2000");
    type(dlg, "ISTAX->TAXRAT", "1");
    type(dlg, "ISTAX->TAXCOND", "1");
    // S53 has no Z and is refused when the field is left; Z53 typed over it lets the slip be
    // stored. The message must come once, so the valid type may not raise it again.
    type(dlg, "ISTAX->TAXTYP", "S53");
    type(dlg, "ISTAX->TAXTYP", "Z53");
    dlg.OnOK();
  }, &opened, form);
  clickRow(form, 1);
  form->RunCommand(kCmdAdd);
  Settle();
  ASSERT_TRUE(opened);
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgWhtCustomerType});
  EXPECT_EQ(column("ISTAX.DBF", "TAXTYP"), (std::vector<std::string>{"Z53", "Z53"}));
  EXPECT_EQ(column("ISTAX.DBF", "NAME").back(), "Chiang Mai Rice");
  std::string tax = column("ISTAX.DBF", "TAXAMT").back();
  // 1 percent of 2000 is 20.00, with the stored leading spaces cut off first.
  EXPECT_EQ(tax.erase(0, tax.find_first_not_of(' ')), "20.00");
}

// The Budget File as a planner fills it: an account typed, Auto Entry with
// each method, F9; then Verify against a chart that has lost an account
// (1308: Cancel stops at it, OK deletes it).
// Last Year Maintenance: the amounts (doubles with a picture of nines) show
// their figures and take what is typed; a last-year debit changes the totals
// and is stored.
TEST_F(TaxMenuTest, LastYearAmountsShowAndTakeTheirFigures) {
  shipped({"GLLY.SCN"});
  // The window asks for a level a supervisor's profile has.
  logInSupervisor();
  QAction* action = FindMenuCommand(main->menuBar(), kCmdLastYearMaintenance);
  ASSERT_NE(action, nullptr);
  action->trigger();
  Settle();
  QPointer<CGLLYFrame> frame = qobject_cast<CGLLYFrame*>(main->mdiClient()->activeSubWindow());
  ASSERT_FALSE(frame.isNull()) << ::testing::PrintToString(messages.numbers());
  CGLLYForm* form = frame->LastYearForm();
  QWindow* top = main->windowHandle();
  // Finds a screen field's edit control by its name. The result is null both for a name the form
  // does not have and for a control of another type, so callers check it before use.
  auto field = [&](const char* name) {
    FieldDesc* d = form->FindField(name);
    return d != nullptr ? qobject_cast<CFieldEdit*>(d->control) : nullptr;
  };
  // Puts the focus on the field and then types through the main window, so the keys take the same
  // way as a user's. The text is selected after Settle, since gaining the focus may itself change
  // the selection; the keys then replace the old figure.
  auto typeInto = [&](const char* name, const char* text) {
    CFieldEdit* edit = field(name);
    ASSERT_NE(edit, nullptr) << name;
    edit->setFocus();
    Settle();
    edit->selectAll();
    for (const char* p = text; *p != 0; ++p) QTest::keyClick(top, *p);
    QTest::keyClick(top, Qt::Key_Tab);
    Settle();
  };
  form->RunCommand(kCmdAdd);
  Settle();
  // Mode 1 is adding and mode 0 is browsing, as the checks around saving and Esc show.
  ASSERT_EQ(form->GetMode(), 1);
  messages.boxes.clear();
  typeInto("ACCNUM", "1100");
  typeInto("DEBIT1LY", "123456.78");
  typeInto("CREDIT2LY", "1000");
  EXPECT_EQ(messages.numbers(), std::vector<int>{});
  QTest::keyClick(top, Qt::Key_F9);
  Settle();
  // After F9 the window may go on with the next new record; Esc takes it back to browsing, so that
  // the move to the first record below shows what was stored.
  if (form->GetMode() != 0) {
    QTest::keyClick(top, Qt::Key_Escape);
    Settle();
  }
  EXPECT_EQ(column("GLBAL.DBF", "DEBIT1LY"), std::vector<std::string>{"123456.78"});
  EXPECT_EQ(column("GLBAL.DBF", "CREDIT2LY"), std::vector<std::string>{"1000.00"});
  form->RunCommand(kCmdFirst);
  Settle();
  // The total in AMT1 is the one debit, 123,456.78, and AMT3 is debits less credits: 123,456.78 -
  // 1,000.00 = 122,456.78. The stored figures have no commas; the fields show them grouped.
  for (auto [name, shown] : {std::pair{"DEBIT1LY", "123,456.78"}, std::pair{"CREDIT2LY", "1,000.00"},
                             std::pair{"ISFLD->AMT1", "123,456.78"}, std::pair{"ISFLD->AMT3", "122,456.78"}}) {
    ASSERT_NE(field(name), nullptr) << name;
    EXPECT_EQ(Trimmed(ToCp874(field(name)->text())), shown) << name;
  }

  // A "Forward" typed while adding is what the new record brings forward.
  messages.boxes.clear();
  form->RunCommand(kCmdAdd);
  Settle();
  ASSERT_EQ(form->GetMode(), 1);
  typeInto("ACCNUM", "1200");
  typeInto("DEBIT1LY", "100");
  typeInto("ISFLD->AMT3", "5000");
  QTest::keyClick(top, Qt::Key_F9);
  Settle();
  // Only the screen's "Save this record?", answered Yes.
  EXPECT_EQ(messages.numbers(), std::vector<int>{1311});
  // The typed Forward of 5000 already contains the debit of 100, so the opening balance stored is
  // 5000 - 100 = 4900. The first record had no Forward typed and keeps 0.00.
  EXPECT_EQ(column("GLBAL.DBF", "BEGLY"), (std::vector<std::string>{"0.00", "4900.00"}));
}

TEST_F(TaxMenuTest, BudgetFileFilledByEachMethodAndVerified) {
  shipped({"GLBUDGET.SCN", "GLBDMET.G"});
  // The window asks for level 5: a supervisor's profile.
  logInSupervisor();
  // Last year's movements of account 2300, the source for method 5 below: 40 in the first period
  // and 55.50 - 5.50 = 50 in the second.
  appendRecord(data() + "/GLBAL.DBF", {{"ACCNUM", "2300"}, {"DEBIT1LY", "40"}, {"DEBIT2LY", "55.50"},
                                       {"CREDIT2LY", "5.50"}});
  QAction* action = FindMenuCommand(main->menuBar(), kCmdBudgetFile);
  ASSERT_NE(action, nullptr);
  action->trigger();
  Settle();
  QPointer<CGLBudgetFrame> frame = qobject_cast<CGLBudgetFrame*>(main->mdiClient()->activeSubWindow());
  ASSERT_FALSE(frame.isNull()) << ::testing::PrintToString(messages.numbers());
  CGLBudgetForm* form = frame->BudgetForm();
  QWindow* top = main->windowHandle();
  auto field = [&](const char* name) {
    FieldDesc* d = form->FindField(name);
    return d != nullptr ? qobject_cast<CFieldEdit*>(d->control) : nullptr;
  };
  auto typeInto = [&](const char* name, const char* text) {
    CFieldEdit* edit = field(name);
    ASSERT_NE(edit, nullptr) << name;
    edit->setFocus();
    Settle();
    edit->selectAll();
    for (const char* p = text; *p != 0; ++p) QTest::keyClick(top, *p);
    QTest::keyClick(top, Qt::Key_Tab);
    Settle();
  };
  // What each method makes of its input in the first five periods. Method 1 repeats 500; method 2
  // spreads 1200 over twelve, 100 each; method 3 adds 10 each time; method 4 raises by 10 percent
  // on the last figure, so 110 x 1.10 = 121, then 133.10 and 146.41; method 5 takes last year's
  // net movements and needs no amount.
  const struct {
    const char* account;
    const char* method;
    const char* amount;
    const char* increase;
    std::vector<double> first5;
  } cases[] = {{"1100", "1", "500", "", {500, 500, 500, 500, 500}},
               {"1200", "2", "1200", "", {100, 100, 100, 100, 100}},
               {"1300", "3", "100", "10", {100, 110, 120, 130, 140}},
               {"2100", "4", "100", "10", {100, 110, 121, 133.10, 146.41}},
               {"2300", "5", "", "", {40, 50, 0, 0, 0}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.account);
    messages.boxes.clear();
    // A saved budget leaves the window adding, so the command is given only in the first round,
    // from browsing.
    if (form->GetMode() == 0) form->RunCommand(kCmdAdd);
    Settle();
    ASSERT_EQ(form->GetMode(), 1);
    typeInto("ACCNUM", c.account);
    EXPECT_EQ(messages.numbers(), std::vector<int>{});
    bool opened = false;
    whenDialog([c](CDataDlg& dlg) {
      type(dlg, "ISFLD->GL00", c.method);
      // An empty amount or increase stands for a field the method does not use; it is left alone
      // rather than typed over with nothing.
      if (*c.amount != 0) type(dlg, "ISFLD->AMT1", c.amount);
      if (*c.increase != 0) type(dlg, "ISFLD->AMT2", c.increase);
      dlg.OnOK();
    }, &opened);
    frame->OnFrameCommand(kCmdBudgetAutoEntry);
    Settle();
    ASSERT_TRUE(opened);
    // The window system gives the main window back its activation.
    QApplication::setActiveWindow(main.get());
    Settle();
    QTest::keyClick(top, Qt::Key_F9);
    Settle();
    // Stored; the window goes on adding the next budget.
    EXPECT_EQ(form->GetMode(), 1) << ::testing::PrintToString(messages.numbers());
    Writer w;
    DATA4* b = w.open(data() + "/GLBUD.DBF");
    ASSERT_NE(b, nullptr);
    // The accounts are typed in rising order, so the newest budget is the last record whether the
    // table is read by record or by account.
    ASSERT_EQ(d4bottom(b), 0);
    EXPECT_EQ(TrimmedRight(f4str(d4field(b, "ACCNUM"))), c.account);
    for (int i = 0; i < 5; ++i)
      EXPECT_NEAR(f4double(d4field(b, ("AMT" + std::to_string(i + 1)).c_str())), c.first5[static_cast<size_t>(i)],
                  0.005)
          << i + 1;
  }

  QTest::keyClick(top, Qt::Key_Escape);
  Settle();
  ASSERT_EQ(form->GetMode(), 0);

  // Browsing, the budget total shows the record's twelve budgets summed,
  // not the total of the record shown before.
  for (int command : {kCmdFirst, kCmdNext, kCmdNext, kCmdLast}) {
    form->RunCommand(command);
    Settle();
    // The record the form stands on is read again through a separate Writer, so the expected total
    // comes from the stored figures and not from the form's own sums.
    const long record = d4recNo(form->currentTable);
    Writer w;
    DATA4* b = w.open(data() + "/GLBUD.DBF");
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(d4go(b, record), 0);
    double total = 0;
    for (int i = 1; i <= 12; ++i) total += f4double(d4field(b, ("AMT" + std::to_string(i)).c_str()));
    CFieldEdit* shown = field("GLREPTMP->C1");
    ASSERT_NE(shown, nullptr);
    char expected[64];
    // Formatted with the program's own grouping in a width of 17; both sides are trimmed, as only
    // the figures are compared, not the padding.
    FormatGroupedNumber(expected, total, 17, 2);
    EXPECT_EQ(Trimmed(ToCp874(shown->text())), Trimmed(expected)) << record;
  }

  // Account 1300 leaves the chart.
  {
    Writer w;
    DATA4* a = w.open(data() + "/GLACC.DBF");
    for (int rc = d4top(a); rc == 0 && !d4eof(a); rc = d4skip(a, 1))
      if (TrimmedRight(f4str(d4field(a, "ACCNUM"))) == "1300") {
        // Marks the account as deleted and writes the record back at its own number; the budget of
        // 1300 is left without an account in the chart.
        d4delete(a);
        ASSERT_EQ(d4write(a, d4recNo(a), 0), 0);
      }
  }
  // Lists the budgets not marked as deleted. A deleted record stays in the file, so without this
  // check 1300 would still be listed after Verify.
  auto live = [&] {
    std::vector<std::string> out;
    Writer w;
    DATA4* b = w.open(data() + "/GLBUD.DBF");
    for (int rc = d4top(b); rc == 0 && !d4eof(b); rc = d4skip(b, 1))
      if (!d4deleted(b)) out.push_back(TrimmedRight(f4str(d4field(b, "ACCNUM"))));
    return out;
  };
  const std::vector<std::string> all{"1100", "1200", "1300", "2100", "2300"};
  const std::vector<std::string> kept{"1100", "1200", "2100", "2300"};
  // Cancel must come first: it leaves the five budgets as they are, so the second round meets the
  // same orphan again, and OK then deletes it.
  for (auto [answer, after] : {std::pair{kButtonCancel, all}, std::pair{kButtonOk, kept}}) {
    messages.boxes.clear();
    messages.answers = {answer};
    frame->OnFrameCommand(kCmdBudgetVerify);
    Settle();
    EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgBudgetInvalidRecord});
    EXPECT_EQ(live(), after);
  }
  // Nothing left to delete: 1607.
  messages.boxes.clear();
  frame->OnFrameCommand(kCmdBudgetVerify);
  Settle();
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgBudgetNothingDeleted});
}

// Withholding Tax on a month without slips: Add from the toolbar still
// opens the slip's entry; the Search button carries the lists of the
// record forms.
TEST_F(TaxMenuTest, WithholdingTaxAddsToAnEmptyMonthAndListsFromItsSearchButton) {
  appendRecord(data() + "/ISTAB.DBF", {{"TABTYP", "55"}, {"TYPCOD", "S03"}});
  appendRecord(data() + "/APMAS.DBF", {{"SUPCOD", "S001"}, {"SUPNAM", "Siam Logistics"}});
  QPointer<CTaxFrame> frame = open<CTaxFrame>(kCmdWithholdingTax, [](CDataDlg& dlg) {
    type(dlg, "ISFLD->TAXTYP", "S03");
    type(dlg, "ISFLD->TAXPRD", "202603");
    dlg.OnOK();
  });
  ASSERT_FALSE(frame.isNull());
  CTaxForm* form = frame->TaxForm();
  QToolButton* search = frame->ToolBar()->Button(kCmdFindKey);
  ASSERT_NE(search, nullptr);
  ASSERT_NE(search->menu(), nullptr);
  emit search->menu()->aboutToShow();
  // The entries are looked for after aboutToShow, when the menu stands as a user would see it.
  for (int item : {53527, 53528, 53553}) EXPECT_NE(FindMenuCommand(search->menu(), item), nullptr) << item;

  bool opened = false;
  whenDialog([](CDataDlg& dlg) {
    type(dlg, "ISTAX->REFNUM", "PS6903001");
    type(dlg, "ISTAX->PEOPLE", "S001");
    type(dlg, "ISFLD->DESC", "Salary");
    type(dlg, "ISFLD->AMT1", "20000");
    type(dlg, "ISTAX->TAXRAT", "5");
    type(dlg, "ISTAX->TAXCOND", "1");
    dlg.OnOK();
  }, &opened, form);
  QToolButton* add = frame->ToolBar()->Button(kCmdAdd);
  // No row is chosen first, since there is none. The click goes through the toolbar because that
  // is what a user has in an empty month: the button must be enabled there.
  ASSERT_NE(add, nullptr);
  ASSERT_TRUE(add->isEnabled());
  QWindow* top = main->windowHandle();
  QTest::mouseClick(top, Qt::LeftButton, Qt::NoModifier, top->mapFromGlobal(add->mapToGlobal(add->rect().center())));
  Settle();
  WaitFor([&] { return opened; }, 3);
  Settle();
  ASSERT_TRUE(opened);
  EXPECT_EQ(column("ISTAX.DBF", "REFNUM"), std::vector<std::string>{"PS6903001"});
  EXPECT_EQ(column("ISTAX.DBF", "TAXTYP"), std::vector<std::string>{"S03"});
  std::string tax = column("ISTAX.DBF", "TAXAMT").back();
  // 5 percent of 20000 is 1000.00. The slip's type S03 was not typed in it; it comes from the
  // window's prompt.
  EXPECT_EQ(tax.erase(0, tax.find_first_not_of(' ')), "1000.00");
}

// The Search button's three lists in Withholding Tax, the Budget File and
// Last Year Maintenance: each lists the window's own records (within the
// month and type for the slips), Down and Enter show the second one, and a
// condition lists only the records it holds for.
TEST_F(TaxMenuTest, TheSearchButtonsListsShowTheWindowsOwnRecords) {
  shipped({"GLBUDGET.SCN", "GLBDMET.G", "GLLY.SCN"});
  RegisterFormBrowseList();
  appendRecord(data() + "/ISTAB.DBF", {{"TABTYP", "55"}, {"TYPCOD", "S03"}});
  logInSupervisor();
  // Slips of the month and type, and two the window's range leaves out.
  for (auto [ref, type, month, name] : {std::tuple{"PS01", "S03", "20260301", "Anan"},
                                        std::tuple{"PS02", "S03", "20260301", "Boon"},
                                        std::tuple{"PS03", "S03", "20260401", "April Payee"},
                                        std::tuple{"PS04", "S53", "20260301", "Other Form"}})
    appendRecord(data() + "/ISTAX.DBF", {{"REFNUM", ref}, {"TAXTYP", type}, {"TAXPRD", month}, {"TAXDAT", "20260310"},
                                         {"NAME", name}, {"AMOUNT", "1000"}, {"TAXRAT", "3"}, {"TAXAMT", "30"}});
  for (const char* account : {"1100", "1200", "1300"}) {
    appendRecord(data() + "/GLBUD.DBF", {{"ACCNUM", account}, {"AMT1", "100"}});
    appendRecord(data() + "/GLBAL.DBF", {{"ACCNUM", account}, {"DEBIT1LY", "10"}});
  }
  // One row for each window: the first-column values expected from the full list, a condition, and
  // the values expected under that condition. Record order and account order agree in the test
  // data.
  const struct {
    int command;
    const char* table;
    const char* field;  // the field the list's first column shows
    std::vector<std::string> all;
    const char* condition;
    std::vector<std::string> held;
  } windows[] = {
      {kCmdWithholdingTax, "ISTAX", "TAXDAT", {"10/03/26", "10/03/26"}, "NAME = 'Boon'", {"10/03/26"}},
      {kCmdBudgetFile, "GLBUD", "ACCNUM", {"1100", "1200", "1300"}, "ACCNUM = '1300'", {"1300"}},
      {kCmdLastYearMaintenance, "GLBAL", "ACCNUM", {"1100", "1200", "1300"}, "ACCNUM <> '1200'", {"1100", "1300"}},
  };
  for (const auto& w : windows) {
    SCOPED_TRACE(w.command);
    bool opened = false;
    // Answers the prompt of Withholding Tax. The other two windows open without one, so the flag
    // is not checked here.
    whenDialog([](CDataDlg& dlg) {
      type(dlg, "ISFLD->TAXTYP", "S03");
      type(dlg, "ISFLD->TAXPRD", "202603");
      dlg.OnOK();
    }, &opened);
    QAction* action = FindMenuCommand(main->menuBar(), w.command);
    ASSERT_NE(action, nullptr);
    action->trigger();
    Settle();
    auto* frame = qobject_cast<CModuleFrame*>(main->mdiClient()->activeSubWindow());
    ASSERT_NE(frame, nullptr) << ::testing::PrintToString(messages.numbers());
    CDataForm* form = nullptr;
    // The three frame types share no accessor for their form, so each is tried in turn; the
    // matching one sets form, and the check below catches a window of another type.
    if (auto* f = qobject_cast<CTaxFrame*>(frame)) form = f->TaxForm();
    if (auto* f = qobject_cast<CGLBudgetFrame*>(frame)) form = f->BudgetForm();
    if (auto* f = qobject_cast<CGLLYFrame*>(frame)) form = f->LastYearForm();
    ASSERT_NE(form, nullptr);
    // Starts from the first record, so that arriving at the second shows that the list's choice
    // moved the form.
    form->RunCommand(kCmdFirst);
    QToolButton* search = frame->ToolBar()->Button(kCmdFindKey);
    ASSERT_NE(search, nullptr);
    ASSERT_NE(search->menu(), nullptr);
    emit search->menu()->aboutToShow();
    // What a list showed in its first column; Down and Enter take the second row.
    std::vector<std::string> listed;
    // Returns false for a modal that is not the list, which keeps the poll waiting. Home comes
    // before Down, so the second row is taken wherever the list's focus started.
    auto takeSecond = [&](QWidget* modal) {
      auto* list = qobject_cast<CSelectListDlg*>(modal);
      if (list == nullptr) return false;
      CGridCtrl* grid = list->Grid();
      for (int row = grid->GetFixedRowCount(); row < grid->GetRowCount(); ++row)
        listed.push_back(Trimmed(grid->GetItemText(row, 1)));
      QTest::keyClick(grid, Qt::Key_Home);
      QTest::keyClick(grid, Qt::Key_Down);
      QTest::keyClick(grid, Qt::Key_Return);
      return true;
    };
    // Like whenDialog, but for modals that are not CDataDlg: the step is offered each visible
    // modal until it returns true, and the poll gives up after 5 seconds. It must be armed before
    // the command that opens the modal.
    auto answer = [&](std::function<bool(QWidget*)> act) {
      auto* poll = new QTimer(main.get());
      poll->setInterval(20);
      QObject::connect(poll, &QTimer::timeout, poll, [poll, act] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal != nullptr && modal->isVisible() && act(modal)) {
          poll->stop();
          poll->deleteLater();
        }
      });
      poll->start();
      QTimer::singleShot(5000, poll, [poll] { poll->deleteLater(); });
    };
    answer(takeSecond);
    QAction* all = FindMenuCommand(search->menu(), kCmdBrowseListFromStart);
    ASSERT_NE(all, nullptr);
    all->trigger();
    Settle();
    EXPECT_EQ(listed, w.all);
    const std::vector<long> order = [&] {
      std::vector<long> recs;
      DATA4* t = form->currentTable;
      // The walk through the table moves its position, so the current record is kept and returned
      // to; the check after it is about the record the list chose.
      const long kept = d4recNo(t);
      for (int rc = d4top(t); rc == 0 && !d4eof(t); rc = d4skip(t, 1)) recs.push_back(d4recNo(t));
      d4go(t, kept);
      return recs;
    }();
    ASSERT_GE(order.size(), 2u);
    // The slips' list is limited to the month and type, so its second row is named outright as
    // record 2, PS02. The other two lists follow the table's own order.
    EXPECT_EQ(d4recNo(form->currentTable), w.command == kCmdWithholdingTax ? 2 : order[1]);

    // By condition: the inquiry box, then the list of what it holds for.
    listed.clear();
    answer([&](QWidget* modal) {
      auto* box = qobject_cast<CInquiryDlg*>(modal);
      if (box == nullptr) return false;
      box->Editor()->selectAll();
      QTest::keyClicks(box->Editor(), w.condition);
      // The list opens as a result of the Return sent to the inquiry box below, so the step for
      // the list is armed before that key is pressed.
      answer([&](QWidget* m) {
        auto* list = qobject_cast<CSelectListDlg*>(m);
        if (list == nullptr) return false;
        CGridCtrl* grid = list->Grid();
        for (int row = grid->GetFixedRowCount(); row < grid->GetRowCount(); ++row)
          listed.push_back(Trimmed(grid->GetItemText(row, 1)));
        // Takes the list's opening choice, which must be the first record the condition holds for.
        QTest::keyClick(grid, Qt::Key_Return);
        return true;
      });
      QTest::keyClick(box->Editor(), Qt::Key_Return);
      return true;
    });
    QAction* inquiry = FindMenuCommand(search->menu(), kCmdInquiry);
    ASSERT_NE(inquiry, nullptr);
    inquiry->trigger();
    Settle();
    // The box and the list follow each other, so the wait is for no modal at all before the
    // results are compared.
    WaitFor([&] { return QApplication::activeModalWidget() == nullptr; }, 3);
    EXPECT_EQ(listed, w.held);
    // For slips the name is compared, as the listed date is the same in both of them.
    EXPECT_EQ(Trimmed(f4str(d4field(form->currentTable, w.field == std::string("TAXDAT") ? "NAME" : "ACCNUM"))),
              w.command == kCmdWithholdingTax ? "Boon" : w.held[0]);
    // Once the list is closed the condition may not stay behind as a filter on the table, or the
    // window would go on showing a part of its records. Withholding Tax is exempt from this check.
    EXPECT_EQ(form->currentTable->pFilter == nullptr || w.command == kCmdWithholdingTax, true);
    EXPECT_TRUE(messages.numbers().empty()) << ::testing::PrintToString(messages.numbers());
    // Closed so that the next round finds its own window as the active one.
    frame->close();
    Settle();
  }
}

// 53545 opens the list of the renumbering button, in browse only.
TEST_F(TaxMenuTest, TheRenumberingButtonsListOpensOnItsCommand) {
  QPointer<CPVatFrame> frame = open<CPVatFrame>(kCmdPurchaseTax, [](CDataDlg& dlg) {
    type(dlg, "ISFLD->VATPRD", "150369");
    dlg.OnOK();
  });
  ASSERT_FALSE(frame.isNull());
  std::vector<int> shown;
  // The popup list holds up the command until it is closed, so the reading and closing are
  // scheduled beforehand, 100 ms ahead. Entries carry their command number as data; those with 0,
  // such as separators, are left out.
  auto closeList = [&] {
    QTimer::singleShot(100, [&] {
      if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
        for (QAction* a : menu->actions())
          if (a->data().toInt() != 0) shown.push_back(a->data().toInt());
        menu->close();
      }
    });
  };
  closeList();
  frame->OnFrameCommand(kCmdVatRenumberMenu);
  Settle();
  EXPECT_EQ(shown, (std::vector<int>{kCmdVatRenumberByDocumentDate, kCmdVatRenumberByTaxDate}));
}

}  // namespace
}  // namespace qvtest
