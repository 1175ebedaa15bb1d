// The tax register windows opened through their menu commands of the main
// window and driven as a user would: Purchase Tax (an entry added by hand,
// one detached, the month renumbered, the register printed to the preview
// with its late entries in a second run).
#include <QApplication>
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
#include <tuple>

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
#include "ledger/taxregisters_qt.h"
#include "ledger/vatreg.h"
#include "ledger/wht.h"
#include "base/cp874literal.h"
#include "qvtables.h"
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
#include "support/mainwindow_qt.h"
#include "support/qt_app.h"
#include "tax_fixture.h"

namespace qvtest {
namespace {

// The grid's question before a row is deleted.
constexpr int kLibConfirmDelete = 1313;

void Settle() {
  for (int i = 0; i < 5; ++i) {
    QCoreApplication::processEvents();
    QTest::qWait(10);
  }
}

class TaxWindowTest : public TaxFixture {
 public:
  void SetUp() override {
    app();
    TaxFixture::SetUp();
    namespace fs = std::filesystem;
    for (const char* f : {"GLBAL.SCN", "GVATPRD.G", "GVATDAT.G", "GVATRENU.G", "GPVAT.G", "GSVAT.G", "ISVATP.SCN", "ISVATS.SCN",
                          "ISVATP.RL", "GTAXPRD.G", "GTAX.G", "GTAXAR.G", "ISTAX.SCN", "RIVOZUVE.LU"})
      fs::copy_file(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG/" + f, program + "/THAI/" + f,
                    fs::copy_options::overwrite_existing);
    appendRecord(data() + "/ISFLD.DBF", {});
    SetWorkingDate("20260315");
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
    InstallReportPreview([this]() -> QWidget* { return main.get(); });
  }
  void TearDown() override {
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
    auto* poll = new QTimer(main.get());
    poll->setInterval(20);
    QPointer<CDataForm> on(form);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, user, opened, on, form] {
      CDataDlg* dlg = form != nullptr ? (on.isNull() ? nullptr : OpenSubScreen(*on))
                                      : qobject_cast<CDataDlg*>(QApplication::activeModalWidget());
      if (dlg == nullptr || !dlg->isVisible()) return;
      poll->stop();
      poll->deleteLater();
      *opened = true;
      QApplication::setActiveWindow(dlg);
      Settle();
      user(*dlg);
    });
    poll->start();
    QTimer::singleShot(8000, poll, [poll] { poll->deleteLater(); });
  }
  static void type(CDataDlg& dlg, const char* field, const char* text) {
    auto* edit = dlg.findChild<CFieldEdit*>(QString::fromLatin1(field));
    ASSERT_NE(edit, nullptr) << field;
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, QString::fromLatin1(text));
    QTest::keyClick(edit, Qt::Key_Tab);
    Settle();
  }
  static void ok(CDataDlg& dlg) { dlg.OnOK(); }
  // The form's grid in browse state on a record's row.
  void clickRow(CDataForm* form, int row) {
    FormGrid* grid = form->Grid(0);
    ASSERT_NE(grid, nullptr);
    grid->Browse();
    grid->ShowRecordRow(row);
    Settle();
  }

  // Opens a window by its menu command; its first prompt gets OK.
  template <class Frame>
  Frame* open(int command, std::function<void(CDataDlg&)> prompt = &ok) {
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

  std::unique_ptr<CMainFrame> main;

 private:
  const CallbackEntry* previous_ = nullptr;
  const RwtCallback* globalReport_ = nullptr;
};

TEST_F(TaxWindowTest, PurchaseTaxAddDetachRenumberAndPrintWithLateEntries) {
  appendRecord(data() + "/ISVAT.DBF", {{"VATTYP", "P"}, {"DOCNUM", "RR0001"}, {"REFNUM", "T-1"},
                                       {"VATDAT", "20260305"}, {"DOCDAT", "20260305"}, {"VATPRD", "20260301"},
                                       {"DESCRP", "First Supplier"}, {"AMT01", "100"}, {"VAT01", "7"},
                                       {"SELFADD", "N"}});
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
  form->rights.fill(1);
  EXPECT_EQ(form->Month(), "202603");

  // An entry added by hand.
  bool opened = false;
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
  EXPECT_EQ(column("ISVAT.DBF", "SELFADD").back(), "Y");
  EXPECT_EQ(column("ISVAT.DBF", "VATPRD").back(), "20260301");

  // The third entry detached from its document, not removed.
  FormGrid* grid = form->Grid(0);
  ASSERT_NE(grid, nullptr);
  clickRow(form, 3);
  messages.answers = {kButtonOk};
  messages.boxes.clear();
  form->RunCommand(kCmdDelete);
  Settle();
  EXPECT_EQ(messages.numbers(), std::vector<int>{kLibConfirmDelete});
  EXPECT_EQ(column("ISVAT.DBF", "DOCNUM", true),
            (std::vector<std::string>{"RR0001", "RR0002", "*R0003", "RR0009"}));

  // Renumbered by tax-invoice date.
  whenDialog(&ok, &opened, form);
  frame->OnFrameCommand(kCmdVatRenumberByTaxDate);
  Settle();
  ASSERT_TRUE(opened);
  EXPECT_EQ(column("ISVAT.DBF", "VATSEQ"), (std::vector<std::string>{"03/00002", "03/00001", "", "03/00003"}));

  // The register to the preview; the late entry asks 4613 and runs again.
  messages.boxes.clear();
  const size_t before = ReportPreviews().size();
  whenDialog(&ok, &opened, form);
  frame->OnFrameCommand(43550);
  Settle();
  ASSERT_TRUE(opened);
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgVatLateEntries});
  EXPECT_EQ(ReportPreviews().size(), before + 2);
}

// Beginning balances typed in their grid: a department on an account that
// takes none is refused (1012), and a balance brought forward is kept as
// BEGLY.
TEST_F(TaxWindowTest, BeginningBalancesTypedInTheGrid) {
  QPointer<CGlbalFrame> frame;
  {
    QAction* action = FindMenuCommand(main->menuBar(), kCmdBeginningBalances);
    ASSERT_NE(action, nullptr);
    action->trigger();
    Settle();
    frame = qobject_cast<CGlbalFrame*>(main->mdiClient()->activeSubWindow());
  }
  ASSERT_FALSE(frame.isNull());
  CGlbalForm* form = frame->BalanceForm();
  form->rights.fill(1);
  CGridCtrl* g = form->Grid(0)->Ctrl();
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
  cell("D1");
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgNoDepartmentForAccount});
  cell("");
  messages.boxes.clear();
  ASSERT_NE(g->EditorWindow(), nullptr);
  QTest::keyClicks(g->EditorWindow(), "1000");
  QTest::keyClick(g->EditorWindow(), Qt::Key_Tab);
  Settle();
  if (g->EditorWindow() != nullptr) QTest::keyClick(g->EditorWindow(), Qt::Key_F9);
  Settle();
  EXPECT_EQ(column("GLBAL.DBF", "ACCNUM"), std::vector<std::string>{"1100"});
  EXPECT_EQ(column("GLBAL.DBF", "BEGLY"), std::vector<std::string>{"1000.00"});
}

}  // namespace
}  // namespace qvtest

namespace qvtest {
namespace {

// The program's own message boxes, each closed with Enter sent to its
// window as a user presses it; the numbers shown are noted.
class EnterOnBoxes : public MessagePresenter {
 public:
  EnterOnBoxes() : previous_(GetMessagePresenter()) { SetMessagePresenter(this); }
  ~EnterOnBoxes() override { SetMessagePresenter(previous_); }
  int showBox(const MessageBoxRequest& r) override {
    numbers.push_back(r.number);
    QTimer::singleShot(30, [] {
      QWidget* box = QApplication::activeModalWidget();
      if (box != nullptr && box->windowHandle() != nullptr) QTest::keyClick(box->windowHandle(), Qt::Key_Return);
    });
    return real_.showBox(r);
  }
  void setStatusText(const std::string&) override {}
  void beep() override {}
  std::vector<int> numbers;

 private:
  MessagePresenter* previous_;
  QtMessagePresenter real_;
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
  form->rights.fill(1);
  CGridCtrl* g = form->Grid(0)->Ctrl();
  QWindow* top = main->windowHandle();
  auto key = [&](Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(top, k, mods);
    Settle();
  };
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
  if (g->GetEditState() == 0) add();
  ASSERT_NE(g->EditorWindow(), nullptr);
  key(Qt::Key_Escape);
  EXPECT_EQ(g->GetEditState(), 0);
  add();
  cell("1100");
  {
    EnterOnBoxes boxes;
    cell("");
    QTest::qWait(100);
    Settle();
    EXPECT_EQ(boxes.numbers, std::vector<int>{kMsgKeyExists});
  }
  // The department's editor is open again on the refused cell.
  ASSERT_NE(g->EditorWindow(), nullptr);
  EXPECT_EQ(g->GetFocusCell().col, 3);
  EXPECT_EQ(QApplication::focusWidget(), g->EditorWindow());
  key(Qt::Key_Escape);
  EXPECT_EQ(column("GLBAL.DBF", "ACCNUM"), std::vector<std::string>{"1100"});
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
  ASSERT_EQ(d4seek(qv.SCUSER_data, "UADMIN   "), 0);
  ASSERT_EQ(LoadUserProfile(&qv), 1);
  InstallScopeCallbackFamilies({kScopeFieldCallbacks, kVatScopeCallbacks});
  RegisterReportWindow();
  InstallTaxRegisterPrintHooks();
  std::vector<std::string> previews;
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
  for (QTreeWidgetItem* up = item->parent(); up != nullptr; up = up->parent()) up->setExpanded(true);
  tree->scrollToItem(item);
  Settle();
  for (int i = 0; i < 2; ++i) {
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
  view->ShowRecord();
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
  SetReportPreviewHook(nullptr);
  SetVatRegisterPrintHook(nullptr);
  SetWhtRegisterPrintHook(nullptr);
  InstallScopeCallbackFamilies({kScopeFieldCallbacks});
  ResetUserProfile();
}

}  // namespace
}  // namespace qvtest
