// The brought-forward and billing slip windows opened from their menu
// entries in the demonstration company: a brought-forward invoice typed in
// the window moves its supplier's balance by what is still owed; the slip
// window shows its documents' grid and its print menu.
#include "payables/apbfform_qt.h"
#include "payables/apbilform_qt.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include <map>
#include <string>
#include <vector>

#include "base/textutil.h"
#include "../receivables/window_fixture.h"
#include "data/codechange.h"
#include "data/company.h"
#include "forms/codetable.h"
#include "forms/codetable_qt.h"
#include "forms/custcheck.h"
#include "forms/globaltables.h"
#include "forms/mastercheck.h"
#include "forms/remarks_qt.h"
#include "forms/sharedcallbacks.h"
#include "forms/sharedlists.h"
#include "grid/gridctrl_qt.h"
#include "grid/masterlists_qt.h"
#include "grid/selectlist_qt.h"
#include "payables/apmas_qt.h"
#include "payables/apslip.h"
#include "qvtable_scuser.h"
#include "shell/mainframe_qt.h"
#include "shell/resources_qt.h"
#include "shell/rights.h"
#include "shell/toolbar_qt.h"
#include "support/mainwindow_qt.h"
#include "support/modalscript_qt.h"
#include "support/selectlistreader_qt.h"
#include "support/slipwindow_cases.h"
#include "support/supervisor.h"
#include "support/tradewindow_fixture.h"

namespace {

class BfSlipWindowTest : public qvtest::TradeWindowTest {
 protected:
  void SetUp() override {
    qvtest::TradeWindowTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(SetUpTradeWindows(RegisterPayablesFrames, qvtest::kPayablesWindowCommands));
  }
  template <typename Frame>
  Frame* open(unsigned command) {
    return qvtest::OpenFromMenu<Frame>(main, command);
  }
  QWindow* top() const { return main->windowHandle(); }
  QPoint at(QWidget* w) const { return top()->mapFromGlobal(w->mapToGlobal(w->rect().center())); }
  std::string text(const char* table, const char* keyField, const std::string& key, const char* field) {
    std::string out = "<none>";
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    if (DATA4* d = d4open(&cb, (install.data() + "/" + table).c_str()))
      for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
        if (!d4deleted(d) && TrimmedRight(f4str(d4field(d, keyField))) == key) out = Trimmed(f4str(d4field(d, field)));
    code4initUndo(&cb);
    return out;
  }
  // Every named header field of the form lies inside it and is readable.
  void expectFieldsFit(CDataForm* form, const std::vector<const char*>& names) {
    for (const char* name : names) {
      QWidget* c = form->findChild<QWidget*>(QString::fromLatin1(name));
      ASSERT_NE(c, nullptr) << name;
      const QRect r(c->mapTo(form, QPoint(0, 0)), c->size());
      EXPECT_TRUE(form->rect().contains(r)) << name;
      EXPECT_GE(c->height(), c->fontMetrics().height()) << name;
    }
  }
};

// Dated in period 3 (the working date): a credit purchase and a payment of
// the period.
TEST_F(BfSlipWindowTest, ABroughtForwardInvoiceTypedInTheWindowMovesTheSupplierBalance) {
  qvtest::RunBfInvoiceTypedInCase<CAptrnFrame>(
      main, kCmdBroughtForward, install.data(), boxes,
      {"APMAS", "APBAL", "SUPCOD", "V0001", "APTRN", "RR9000001", "RR3", "PS3"});
  auto* frame = dynamic_cast<CAptrnFrame*>(main->mdiClient()->activeSubWindow());
  ASSERT_NE(frame, nullptr);
  expectFieldsFit(frame->BfForm(), {"DOCNUM", "DOCDAT", "SUPCOD", "AMOUNT", "PAYAMT", "NETAMT", "REMAMT"});
}

// The header's last field is the VAT date.
TEST_F(BfSlipWindowTest, EnterSavesABroughtForwardInvoiceFromItsLastFieldOnly) {
  qvtest::RunBfEnterSavesFromLastFieldCase<CAptrnFrame>(
      main, kCmdBroughtForward, install.data(), boxes,
      {"APMAS", "SUPCOD", "V0001", "APTRN", "RR9000002", {"DISC", "PAYAMT", "VATDAT"}});
}

TEST_F(BfSlipWindowTest, ABroughtForwardInvoiceIsRefusedAsItsStateSays) {
  qvtest::RunBfRefusalCases<CAptrnFrame>(
      main, kCmdBroughtForward, install.data(), boxes, [this](const char* t, const Fields& v) { append(t, v); },
      {"APTRN", "SUPCOD", "V0001", "20260310", "APRCPIT", "PS9000001",
       {"RR9000011", "RR9000012", "RR9000013", "RR9000014"}});
}

// A purchase of 700.00 and a return of 200.00: 500.00, both on the slip.
TEST_F(BfSlipWindowTest, ANewSlipPicksItsSuppliersDocuments) {
  append("APTRN", {{"RECTYP", "3"}, {"DOCNUM", "RR9000021"}, {"DOCDAT", "20260310"}, {"SUPCOD", "V0001"},
                   {"DUEDAT", "20260410"}, {"NETAMT", "700"}, {"REMAMT", "700"}, {"BILREF", "~"}, {"DOCSTAT", "N"},
                   {"NXTSEQ", "  1"}});
  append("APTRN", {{"RECTYP", "5"}, {"DOCNUM", "DN9000021"}, {"DOCDAT", "20260312"}, {"SUPCOD", "V0001"},
                   {"DUEDAT", "20260312"}, {"NETAMT", "200"}, {"REMAMT", "200"}, {"BILREF", "~"}, {"DOCSTAT", "N"},
                   {"NXTSEQ", "  1"}});
  auto* frame = open<CApbilFrame>(kCmdBillingSlips);
  ASSERT_NE(frame, nullptr);
  qvtest::RunNewSlipPicksCase(main, frame, frame->SlipForm(), install.data(), boxes,
                              {"APBIL", "APTRN", "SUPCOD", "V0001", {"RR9000021", "DN9000021"}, "BR", "500.00"});
}

// The payments naming a document show in its reference grid; the grid
// opened by its command is left with Esc back to browsing.
TEST_F(BfSlipWindowTest, TheReferenceGridShowsThePaymentsNamingTheDocument) {
  append("APTRN", {{"RECTYP", "3"}, {"DOCNUM", "RR9000031"}, {"DOCDAT", "20260310"}, {"SUPCOD", "V0001"},
                   {"NXTSEQ", " -1"}, {"DOCSTAT", "N"}, {"NETAMT", "100"}, {"PAYAMT", "60"}, {"BILREF", "~"}});
  append("APRCPIT", {{"RCPNUM", "PS9000031"}, {"DOCNUM", "RR9000031"}, {"RECTYP", "3"}, {"PAYAMT", "60"}});
  auto* frame = open<CAptrnFrame>(kCmdBroughtForward);
  ASSERT_NE(frame, nullptr);
  CAptrnForm* form = frame->BfForm();
  ASSERT_EQ(d4seek(form->currentTable, "3RR9000031"), 0);
  form->ShowRecord();
  Settle();
  ASSERT_NE(form->Grid(0), nullptr);
  CGridCtrl* grid = form->Grid(0)->Ctrl();
  bool shown = false;
  for (int row = 0; row < grid->GetRowCount(); ++row)
    for (int col = 0; col < grid->GetColumnCount(); ++col)
      if (Trimmed(grid->GetItemText(row, col)) == "PS9000031") shown = true;
  EXPECT_TRUE(shown);
  frame->OnFrameCommand(kCmdBfReferences);
  Settle();
  EXPECT_EQ(form->GetMode(), 2);
  EXPECT_EQ(form->activeGrid, 0);
  QTest::keyClick(grid->EditorWindow() != nullptr ? grid->EditorWindow() : form->Grid(0)->Window(), Qt::Key_Escape);
  Settle();
  EXPECT_EQ(form->GetMode(), 0);
  EXPECT_FALSE(form->EditingAmounts());
}

// A row typed into the reference grid names the document and its kind and
// is kept once the grid is left with Esc.
TEST_F(BfSlipWindowTest, ARowTypedIntoTheReferenceGridIsKept) {
  append("APTRN", {{"RECTYP", "3"}, {"DOCNUM", "RR9000041"}, {"DOCDAT", "20260310"}, {"SUPCOD", "V0001"},
                   {"NXTSEQ", " -1"}, {"DOCSTAT", "N"}, {"NETAMT", "100"}, {"PAYAMT", "0"}, {"BILREF", "~"}});
  auto* frame = open<CAptrnFrame>(kCmdBroughtForward);
  ASSERT_NE(frame, nullptr);
  CAptrnForm* form = frame->BfForm();
  ASSERT_EQ(d4seek(form->currentTable, "3RR9000041"), 0);
  form->ShowRecord();
  Settle();
  frame->OnFrameCommand(kCmdBfReferences);
  Settle();
  ASSERT_EQ(form->activeGrid, 0);
  CGridCtrl* grid = form->Grid(0)->Ctrl();
  QTest::keyClick(top(), Qt::Key_A, Qt::ControlModifier);
  Settle();
  ASSERT_NE(grid->EditorWindow(), nullptr);
  QTest::keyClicks(grid->EditorWindow(), QStringLiteral("ps9000041"));
  for (int i = 0; i < 3 && grid->EditorWindow() != nullptr; ++i) {
    QTest::keyClick(grid->EditorWindow(), Qt::Key_Tab);
    Settle();
    if (grid->EditorWindow() != nullptr && qobject_cast<QLineEdit*>(grid->EditorWindow()) != nullptr &&
        qobject_cast<QLineEdit*>(grid->EditorWindow())->text().trimmed().isEmpty())
      QTest::keyClicks(grid->EditorWindow(), QStringLiteral("25"));
  }
  for (int i = 0; i < 3 && form->GetMode() != 0; ++i) {
    QTest::keyClick(grid->EditorWindow() != nullptr ? grid->EditorWindow() : form->Grid(0)->Window(), Qt::Key_Escape);
    Settle();
  }
  EXPECT_EQ(form->GetMode(), 0) << ::testing::PrintToString(boxes.numbers);
  EXPECT_EQ(text("APRCPIT", "RCPNUM", "PS9000041", "DOCNUM"), "RR9000041");
  EXPECT_EQ(text("APRCPIT", "RCPNUM", "PS9000041", "RECTYP"), "3");
}

// A slip of two documents: one taken off in its lines (the total follows),
// then the slip cancelled from the toolbar, which frees the other.
TEST_F(BfSlipWindowTest, ADocumentTakenOffASlipAndTheSlipCancelled) {
  append("APBIL", {{"BILNUM", "BR9000051"}, {"BILDAT", "20260310"}, {"SUPCOD", "V0001"}, {"DOCSTAT", "N"},
                   {"NETAMT", "1000"}});
  for (const auto& [number, amount] : {std::pair{"RR9000051", "700"}, std::pair{"RR9000052", "300"}})
    append("APTRN", {{"RECTYP", "3"}, {"DOCNUM", number}, {"DOCDAT", "20260310"}, {"SUPCOD", "V0001"},
                     {"DUEDAT", "20260410"}, {"NETAMT", amount}, {"REMAMT", amount}, {"BILREF", "BR9000051"},
                     {"DOCSTAT", "N"}, {"NXTSEQ", "  1"}});
  auto* frame = open<CApbilFrame>(kCmdBillingSlips);
  ASSERT_NE(frame, nullptr);
  CApbilForm* form = frame->SlipForm();
  qvtest::RunSlipTakeOffAndCancelCase(
      main, frame, form, install.data(), boxes,
      {"APBIL", "APTRN", "BR9000051", "RR9000051", "RR9000052", "300.00", kCmdSlipLineEntry, form->LinesGrid()});
}

// F6 on a slip's document row while the documents are edited: the card
// lines of that document alone; the window stays in the rows. The key goes
// to the window as the window system sends it, from the rows and from the
// form around them (the window's own key).
TEST_F(BfSlipWindowTest, F6OnASlipRowListsThatDocumentsCardLines) {
  append("APBIL", {{"BILNUM", "BR9000061"}, {"BILDAT", "20260310"}, {"SUPCOD", "V0001"}, {"DOCSTAT", "N"},
                   {"NETAMT", "1000"}});
  const std::map<std::string, int> lines = {{"RR9000061", 2}, {"RR9000062", 1}};
  for (const auto& [number, count] : lines) {
    append("APTRN", {{"RECTYP", "3"}, {"DOCNUM", number}, {"DOCDAT", "20260310"}, {"SUPCOD", "V0001"},
                     {"DUEDAT", "20260410"}, {"NETAMT", "500"}, {"REMAMT", "500"}, {"BILREF", "BR9000061"},
                     {"DOCSTAT", "N"}, {"NXTSEQ", "  1"}});
    for (int n = 1; n <= count; ++n)
      append("STCRD", {{"STKCOD", n == 1 ? "RIC-0001" : "RIC-0002"}, {"LOCCOD", "01"}, {"DOCNUM", number},
                       {"SEQNUM", "  " + std::to_string(n)}, {"DOCDAT", "20260310"}, {"POSOPR", "0"},
                       {"TRNQTY", "1"}, {"TFACTOR", "1"}, {"PEOPLE", "V0001"}});
  }
  auto* frame = open<CApbilFrame>(kCmdBillingSlips);
  ASSERT_NE(frame, nullptr);
  CApbilForm* form = frame->SlipForm();
  ASSERT_EQ(d4seek(form->currentTable, "BR9000061"), 0);
  form->ShowRecord();
  form->UpdateToolbar();
  Settle();
  qvtest::RunSlipRowF6Cases(main.get(), frame, form, kCmdSlipLineEntry, form->LinesGrid(), lines);
}

TEST_F(BfSlipWindowTest, TheSlipWindowShowsItsDocumentsAndItsPrintMenu) {
  auto* frame = open<CApbilFrame>(kCmdBillingSlips);
  ASSERT_NE(frame, nullptr);
  CApbilForm* form = frame->SlipForm();
  EXPECT_FALSE(frame->windowTitle().isEmpty());
  EXPECT_GE(form->LinesGrid(), 0);
  expectFieldsFit(form, {"BILNUM", "BILDAT", "SUPCOD", "NETAMT"});
  QToolButton* print = frame->ToolBar()->Button(kCmdPrint);
  ASSERT_NE(print, nullptr);
  ASSERT_NE(print->menu(), nullptr);
  emit print->menu()->aboutToShow();
  std::vector<int> commands;
  for (QAction* a : print->menu()->actions())
    if (!a->isSeparator()) commands.push_back(MenuCommand(a));
  ASSERT_EQ(commands.size(), 11u);
  for (size_t i = 0; i < commands.size(); ++i) EXPECT_EQ(commands[i], kCmdSlipPrintForm1 + static_cast<int>(i));
}

}  // namespace
