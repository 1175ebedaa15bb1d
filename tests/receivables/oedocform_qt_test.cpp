// The quotation and sales-order windows opened from their menu entries in
// the demonstration company: each opens its own screen and shows only the
// documents of its kind and series; a cancelled order only is deleted;
// every name their screens and prompts use resolves.
#include "receivables/oedocform_qt.h"

#include <gtest/gtest.h>

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "base/textutil.h"
#include "stock/setpicker_qt.h"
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
#include "qvtable_oeso.h"
#include "qvtable_oesoit.h"
#include "qvtable_scuser.h"
#include "ledger/glacc.h"
#include "ledger/glaccform_qt.h"
#include "receivables/armas_qt.h"
#include "receivables/oecommands.h"
#include "report/rwtreport.h"
#include "shell/mainframe_qt.h"
#include "shell/resources_qt.h"
#include "shell/rights.h"
#include "shell/toolbar_qt.h"
#include "shell/uitext_qt.h"
#include "support/callback_names.h"
#include "support/mainwindow_qt.h"
#include "support/modalscript_qt.h"
#include "support/intolines_cases.h"
#include "support/docwindow_cases.h"
#include "support/supervisor.h"
#include "support/tradewindow_fixture.h"
#include "support/tradescreens.h"
#include "window_fixture.h"

namespace {

class SalesOrderWindowTest : public qvtest::TradeWindowTest {
 protected:
  void SetUp() override {
    qvtest::TradeWindowTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(SetUpTradeWindows(RegisterReceivablesFrames, qvtest::kReceivablesWindowCommands));
    RegisterSalesOrderFrames();
    header("0", "SO0000901", "N");
    header("0", "SO0000902", "C");
    header("5", "QT0000901", "N");
    header("0", "XX0000901", "N");  // another series of orders
  }
  void header(const char* kind, const char* number, const char* status) {
    append("OESO", {{"RECTYP", kind}, {"SONUM", number}, {"CUSCOD", "C0001"}, {"SODAT", "20260310"},
                    {"DOCSTAT", status}});
  }
  COeDocFrame* open(unsigned command) { return qvtest::OpenTradeWindow<COeDocFrame>(main, command); }
  bool browses(COeDocForm* form, const std::string& number) {
    for (const std::string& n : qvtest::BrowsedNumbers(form, "SONUM", 40))
      if (n == number) return true;
    return false;
  }
};

TEST_F(SalesOrderWindowTest, EachWindowOpensItsScreenAndBrowsesItsOwnKindAndSeries) {
  COeDocFrame* orders = open(kCmdSalesOrders);
  ASSERT_NE(orders, nullptr);
  EXPECT_EQ(orders->DocForm()->Kind(), kOeSalesOrder);
  EXPECT_EQ(orders->DocForm()->ScreenName().substr(0, 4), "OESO");
  EXPECT_TRUE(browses(orders->DocForm(), "SO0000901"));
  EXPECT_FALSE(browses(orders->DocForm(), "QT0000901"));
  EXPECT_FALSE(browses(orders->DocForm(), "XX0000901"));
  // The order form carries the adjust button; its name shows.
  auto* adjust = orders->DocForm()->findChild<QPushButton*>("oeAutoAdjust");
  ASSERT_NE(adjust, nullptr);
  EXPECT_FALSE(adjust->text().isEmpty());

  COeDocFrame* quotes = open(kCmdQuotations);
  ASSERT_NE(quotes, nullptr);
  EXPECT_EQ(quotes->DocForm()->ScreenName().substr(0, 4), "OEQT");
  EXPECT_TRUE(browses(quotes->DocForm(), "QT0000901"));
  EXPECT_FALSE(browses(quotes->DocForm(), "SO0000901"));
  EXPECT_EQ(quotes->DocForm()->findChild<QPushButton*>("oeAutoAdjust"), nullptr);
}

TEST_F(SalesOrderWindowTest, OnlyACancelledOrderIsDeleted) {
  COeDocFrame* orders = open(kCmdSalesOrders);
  ASSERT_NE(orders, nullptr);
  COeDocForm* form = orders->DocForm();
  ASSERT_EQ(d4seek(form->currentTable, "0SO0000901"), 0);
  boxes.numbers.clear();
  EXPECT_EQ(form->OnDelete(), kOpRefused);
  EXPECT_EQ(boxes.numbers, std::vector<int>{36});
  ASSERT_EQ(d4seek(form->currentTable, "0SO0000902"), 0);
  EXPECT_EQ(form->OnDelete(), kOpDefault);
}

// The cancel button on an order: after the question the order is cancelled
// and stamped with the clerk who cancelled it, not with whoever authorised
// something before.
TEST_F(SalesOrderWindowTest, AnOrderCancelledFromTheToolbarIsStampedWithTheClerk) {
  COeDocFrame* frame = open(kCmdSalesOrders);
  ASSERT_NE(frame, nullptr);
  COeDocForm* form = frame->DocForm();
  ASSERT_EQ(d4seek(form->currentTable, "0SO0000901"), 0);
  form->ShowRecord();
  frame->UpdateButtons();
  Settle();
  SetAuthorizingUser("BOSS");
  boxes.answers[kMsgAskCancelOeDocument] = kButtonOk;
  boxes.numbers.clear();
  QToolButton* cancel = frame->ToolBar()->Button(kCmdCancelDocument);
  ASSERT_NE(cancel, nullptr);
  ASSERT_TRUE(cancel->isEnabled());
  QWindow* top = main->windowHandle();
  QTest::mouseClick(top, Qt::LeftButton, Qt::NoModifier,
                    top->mapFromGlobal(cancel->mapToGlobal(cancel->rect().center())));
  Settle();
  EXPECT_EQ(boxes.numbers, std::vector<int>{kMsgAskCancelOeDocument});
  EXPECT_EQ(form->GetMode(), 0);
  ASSERT_EQ(d4seek(form->currentTable, "0SO0000901"), 0);
  EXPECT_EQ(std::string(f4str(GetFldOESO(*form->db)->docstat)), "C");
  EXPECT_EQ(TrimmedRight(f4str(GetFldOESO(*form->db)->userid)), "ADMIN");
  SetAuthorizingUser("");
}

// The Print button's arrow drops the kind's own print menu; an item chosen
// there prints that form of the document on show, to the preview. Once the
// document was printed, a series whose re-print level is set keeps the
// preview from printing it again.
TEST_F(SalesOrderWindowTest, ThePrintMenuOfEachKindAndTheReprintLevelOfItsSeries) {
  SetReportPathVariables(install.data(), install.data());
  std::vector<int> mayPrint;
  SetReportPreviewHook([&](const RwtPreviewRequest& r) { mayPrint.push_back(r.mayPrint); });
  auto menuOf = [](COeDocFrame* frame) {
    std::vector<QAction*> items;
    QToolButton* print = frame->ToolBar()->Button(kCmdPrint);
    if (print == nullptr || print->menu() == nullptr) return items;
    emit print->menu()->aboutToShow();
    for (QAction* a : print->menu()->actions())
      if (!a->isSeparator()) items.push_back(a);
    return items;
  };
  struct Case {
    unsigned command;
    const char* number;
    int first;  // the menu's first command: form 1 of the kind
  };
  for (const Case& c : {Case{kCmdSalesOrders, "0SO0000901", kCmdOePrintOrderForm1},
                        Case{kCmdQuotations, "5QT0000901", kCmdOePrintQuoteForm1}}) {
    SCOPED_TRACE(c.number);
    COeDocFrame* frame = open(c.command);
    ASSERT_NE(frame, nullptr);
    const std::vector<QAction*> items = menuOf(frame);
    ASSERT_EQ(items.size(), 17u);
    for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(MenuCommand(items[i]), c.first + static_cast<int>(i));
    COeDocForm* form = frame->DocForm();
    ASSERT_EQ(d4seek(form->currentTable, c.number), 0);
    form->ShowRecord();
    mayPrint.clear();
    boxes.numbers.clear();
    emit frame->ToolBar()->Button(kCmdPrint)->menu()->triggered(items[0]);
    Settle();
    EXPECT_EQ(mayPrint, std::vector<int>{1}) << ::testing::PrintToString(boxes.numbers);
  }

  // Printed once: with the series' re-print level set, the preview may only show it.
  COeDocFrame* frame = open(kCmdSalesOrders);
  ASSERT_NE(frame, nullptr);
  COeDocForm* form = frame->DocForm();
  DATA4* runs = form->db->ISRUN_data;
  ASSERT_NE(runs, nullptr);
  bool found = false;
  for (int rc = d4top(runs); rc == 0 && !d4eof(runs); rc = d4skip(runs, 1))
    if (std::string(f4str(d4field(runs, "DOCTYP"))) == "SO") {
      f4assign(d4field(runs, "REPRN_LEV"), "1");
      ASSERT_EQ(d4write(runs, d4recNo(runs), 0), 0);
      found = true;
      break;
    }
  ASSERT_TRUE(found);
  ASSERT_EQ(d4seek(form->currentTable, "0SO0000901"), 0);
  f4assignLong(GetFldOESO(*form->db)->prncnt, 1);
  ASSERT_EQ(d4write(form->currentTable, d4recNo(form->currentTable), 0), 0);
  form->ShowRecord();
  mayPrint.clear();
  form->OnPrintCommand(kCmdOePrintOrderForm1);
  Settle();
  EXPECT_EQ(mayPrint, std::vector<int>{0});
  SetReportPreviewHook(nullptr);
  SetReportPathVariables("", "");
}

// Range approval from the toolbar: the open orders of the series dated in
// the range are approved, a cancelled one is refused (76), another series'
// order stays as it was; the count at the end (657).
TEST_F(SalesOrderWindowTest, ARangeIsApprovedFromTheToolbar) {
  COeDocFrame* frame = open(kCmdSalesOrders);
  ASSERT_NE(frame, nullptr);
  COeDocForm* form = frame->DocForm();
  ASSERT_EQ(d4seek(form->currentTable, "0SO0000901"), 0);
  form->ShowRecord();
  boxes.numbers.clear();
  boxes.answers[kMsgApproveUnprinted] = kButtonOk;
  // The range offered: the whole series, dated the working day.
  SetWorkingDate("20260310");
  qvtest::ModalScript script({qvtest::Fill({})});
  QToolButton* range = frame->ToolBar()->Button(kCmdOeRangeApprove);
  ASSERT_NE(range, nullptr);
  ASSERT_TRUE(range->isEnabled());
  QTest::mouseClick(range, Qt::LeftButton);
  ASSERT_TRUE(qvtest::WaitFor([&] { return script.done(); }));
  Settle();
  auto approval = [&](const char* key) {
    EXPECT_EQ(d4seek(form->currentTable, key), 0) << key;
    return TrimmedRight(std::string(f4str(GetFldOESO(*form->db)->approve)));
  };
  EXPECT_FALSE(approval("0SO0000901").empty()) << ::testing::PrintToString(boxes.numbers);
  EXPECT_TRUE(approval("0SO0000902").empty());
  EXPECT_TRUE(approval("0XX0000901").empty());
  EXPECT_EQ(std::count(boxes.numbers.begin(), boxes.numbers.end(), 76), 1) << ::testing::PrintToString(boxes.numbers);
  ASSERT_FALSE(boxes.numbers.empty());
  EXPECT_EQ(boxes.numbers.back(), 657);
}

// An order typed as a user types it: the header, Enter on to the lines, two
// lines through the grid, Esc. The lines land with their back orders and
// the header with its totals; in Thai its picture goes to QV_OE_PICTURES.
class SalesOrderLinesTest : public SalesOrderWindowTest {
 protected:
  void SetUp() override {
    SalesOrderWindowTest::SetUp();
    InstallScreenCallbackFamilies({kCodeCheckCallbacks, kSharedValidatorCallbacks, kSharedEntryCallbacks,
                                   kCodeTableCallbacks, kSharedListCallbacks, kCustomerCheckCallbacks,
                                   kRemarkCallbacks, kMasterCallbacks, kMasterListCallbacks});
    const char* pictures = std::getenv("QV_OE_PICTURES");
    folder_ = pictures != nullptr ? pictures : "";
    if (!folder_.empty()) {
      UseThaiTexts();
      SetSessionUser("ADMIN", GetUserLevel(), 'T');
    }
  }
  QWindow* top() const { return main->windowHandle(); }
  QPoint at(QWidget* w) const { return top()->mapFromGlobal(w->mapToGlobal(w->rect().center())); }
  void type(COeDocForm* form, const char* field, const char* text) {
    QWidget* c = form->findChild<QWidget*>(QString::fromLatin1(field));
    ASSERT_NE(c, nullptr) << field;
    QTest::mouseClick(top(), Qt::LeftButton, Qt::NoModifier, at(c));
    Settle();
    QTest::keyClick(top(), Qt::Key_A, Qt::ControlModifier);
    for (const char* p = text; *p != 0; ++p) QTest::keyClick(top(), *p);
    Settle();
  }
  void cell(COeDocForm* form, const char* text) {
    qvtest::TypeIntoCell(form->Grid(form->LinesGrid())->Ctrl(), text);
  }
  // A line: item, description and location as they come, the quantity, the
  // unit and factor as they come, the price; the rest Tab until the row is
  // stored and a new one starts.
  void line(COeDocForm* form, const char* item, const char* qty, const char* price) {
    cell(form, item);
    cell(form, "");
    cell(form, "01");
    cell(form, qty);
    cell(form, "");
    cell(form, "");
    cell(form, price);
    CGridCtrl* g = form->Grid(form->LinesGrid())->Ctrl();
    for (int i = 0; i < 8 && g->EditorWindow() != nullptr && g->GetFocusCell().col > 1; ++i) cell(form, "");
  }
  void leaveLines(COeDocForm* form) { qvtest::LeaveGrid(form, form->LinesGrid()); }
  std::string folder_;
};

TEST_F(SalesOrderLinesTest, AnOrderIsTypedLineByLineAndItsBackOrdersFollow) {
  COeDocFrame* frame = open(kCmdSalesOrders);
  ASSERT_NE(frame, nullptr);
  COeDocForm* form = frame->DocForm();
  form->RunCommand(kCmdAdd);
  Settle();
  type(form, "CUSCOD", "C0001");
  type(form, "FLGVAT", "2");
  form->RunCommand(kCmdSaveResume);
  Settle();
  ASSERT_EQ(form->activeGrid, form->LinesGrid());
  line(form, "RIC-0001", "10", "215");
  line(form, "SAU-0001", "24", "35");
  leaveLines(form);
  ASSERT_EQ(form->GetMode(), 0);
  Settle();
  const std::string number = TrimmedRight(f4str(GetFldOESO(*form->db)->sonum));
  EXPECT_EQ(number.substr(0, 2), "SO");
  EXPECT_NEAR(f4double(GetFldOESO(*form->db)->amount), 10 * 215 + 24 * 35, 0.001);
  EXPECT_EQ(std::string(f4str(GetFldOESO(*form->db)->docstat)), "N");
  // The back orders of the item at the location hold what was ordered.
  CODE4 cb{};
  code4init(&cb, nullptr, kEngineVersion, kCode4Size);
  DATA4* loc = d4open(&cb, (install.data() + "/STLOC").c_str());
  ASSERT_NE(loc, nullptr);
  double rice = -1;
  for (int rc = d4top(loc); rc == 0 && !d4eof(loc); rc = d4skip(loc, 1))
    if (TrimmedRight(f4str(d4field(loc, "STKCOD"))) == "RIC-0001" && TrimmedRight(f4str(d4field(loc, "LOCCOD"))) == "01")
      rice = f4double(d4field(loc, "LOCRES"));
  code4initUndo(&cb);
  EXPECT_NEAR(rice, 10, 0.001);
  if (!folder_.empty())
    EXPECT_TRUE(main->grab().save(QString::fromStdString(folder_ + "/sales-order-thai.png"), "PNG"));
}

// A new order or quotation goes on into its lines by the keys a clerk
// uses: Enter on the header's last field (the ship-to, after the salesman
// and department) or Tab out of it open them at a new row; F9 saves the
// header alone and F8 then enters its lines, where Alt+A starts the first.
// The line typed there is stored with the document.
TEST_F(SalesOrderLinesTest, TheLastHeaderFieldF9AndF8TakeANewOrderIntoItsLines) {
  const qvtest::IntoLinesSide orders = {"OESO",
                                        "SONUM",
                                        {{"CUSCOD", "C0001"}, {"FLGVAT", "2"}},
                                        {{"sales order", static_cast<unsigned>(kCmdSalesOrders), "SHIPTO", "SO"},
                                         {"quotation", static_cast<unsigned>(kCmdQuotations), "SHIPTO", "QT"}}};
  qvtest::IntoLinesCases<COeDocForm>(main, boxes, install.data())
      .Run(
          orders, [this](COeDocForm* form) { line(form, "RIC-0001", "3", "215"); },
          [this](const qvtest::IntoLinesKind&) -> qvtest::IntoLinesCases<COeDocForm>::Check {
            return [this](const std::string& number) {
              std::vector<std::string> stored;
              qvtest::ForEachStoredRecord(install.data() + "/OESOIT", [&](DATA4* d) {
                if (!d4deleted(d) && TrimmedRight(f4str(d4field(d, "SONUM"))) == number)
                  stored.push_back(TrimmedRight(f4str(d4field(d, "STKCOD"))) + " " +
                                   std::to_string(f4double(d4field(d, "ORDQTY"))));
              });
              EXPECT_EQ(stored, std::vector<std::string>{"RIC-0001 3.000000"});
              EXPECT_NEAR(std::atof(qvtest::StoredField(install.data() + "/OESO", "SONUM", number, "AMOUNT").c_str()),
                          3 * 215, 0.001);
            };
          });
}

// A quotation of three lines typed through the grid, printed to the
// preview from the Print button and with Alt+3, then converted from the
// toolbar: the order holds its three lines and names the quotation.
TEST_F(SalesOrderLinesTest, AQuotationOfThreeLinesIsPrintedThenConverted) {
  SetReportPathVariables(install.data(), install.data());
  std::vector<std::string> previews;
  SetReportPreviewHook([&](const RwtPreviewRequest& r) {
    std::ifstream in(r.path, std::ios::binary);
    previews.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  });
  COeDocFrame* frame = open(kCmdQuotations);
  ASSERT_NE(frame, nullptr);
  COeDocForm* form = frame->DocForm();
  form->RunCommand(kCmdAdd);
  Settle();
  type(form, "CUSCOD", "C0001");
  type(form, "FLGVAT", "2");
  form->RunCommand(kCmdSaveResume);
  Settle();
  ASSERT_EQ(form->activeGrid, form->LinesGrid());
  line(form, "RIC-0001", "10", "215");
  line(form, "SAU-0001", "24", "35");
  line(form, "RIC-0001", "2", "210");
  leaveLines(form);
  ASSERT_EQ(form->GetMode(), 0);
  const std::string quote = TrimmedRight(f4str(GetFldOESO(*form->db)->sonum));
  ASSERT_EQ(quote.substr(0, 2), "QT");
  EXPECT_NEAR(f4double(GetFldOESO(*form->db)->amount), 10 * 215 + 24 * 35 + 2 * 210, 0.001);

  QToolButton* print = frame->ToolBar()->Button(kCmdPrint);
  ASSERT_NE(print, nullptr);
  QTest::mouseClick(print, Qt::LeftButton, Qt::NoModifier, QPoint(4, print->height() / 2));
  Settle();
  ASSERT_EQ(previews.size(), 1u) << ::testing::PrintToString(boxes.numbers);
  EXPECT_NE(previews[0].find(quote), std::string::npos) << previews[0];
  EXPECT_NE(previews[0].find("SAU-0001"), std::string::npos) << previews[0];
  // Alt+3 prints on the third sales-order form, which the quotation's series
  // shares: the user's form 3 of the window, made from the order template.
  std::filesystem::copy_file(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG/OESO.RL",
                             install.data() + "/OEQTQT.RF3");
  // The key goes to the window in front, on its form.
  QApplication::setActiveWindow(main.get());
  form->setFocus();
  Settle();
  QTest::keyClick(form, Qt::Key_3, Qt::AltModifier);
  Settle();
  ASSERT_EQ(previews.size(), 2u) << ::testing::PrintToString(boxes.numbers);
  EXPECT_NE(previews[1].find(quote), std::string::npos) << previews[1];

  boxes.numbers.clear();
  qvtest::ModalScript script({qvtest::Fill({})});
  QTest::mouseClick(frame->ToolBar()->Button(kCmdConvertToOrder), Qt::LeftButton);
  ASSERT_TRUE(qvtest::WaitFor([&] { return script.done(); }));
  Settle();
  EXPECT_EQ(boxes.numbers, std::vector<int>{4648});
  DATA4* docs = form->db->OESO_data;
  std::string order;
  for (int rc = d4top(docs); rc == 0 && !d4eof(docs); rc = d4skip(docs, 1))
    if (!d4deleted(docs) && f4str(GetFldOESO(*form->db)->rectyp)[0] == '0' &&
        TrimmedRight(f4str(GetFldOESO(*form->db)->lnknum)) == quote)
      order = f4str(GetFldOESO(*form->db)->sonum);
  ASSERT_FALSE(order.empty());
  int lines = 0;
  DATA4* items = form->db->OESOIT_data;
  for (int rc = d4top(items); rc == 0 && !d4eof(items); rc = d4skip(items, 1))
    if (!d4deleted(items) && std::string(f4str(GetFldOESOIT(*form->db)->sonum)) == order) ++lines;
  EXPECT_EQ(lines, 3);
  SetReportPreviewHook(nullptr);
  SetReportPathVariables("", "");
}

// A unit the unit table does not know opens the unit lists, the item's
// price-list units first; with nothing chosen the unit is refused.
TEST_F(SalesOrderLinesTest, AnUnknownUnitOpensTheUnitLists) {
  RegisterFormBrowseList();
  COeDocFrame* frame = open(kCmdSalesOrders);
  ASSERT_NE(frame, nullptr);
  COeDocForm* form = frame->DocForm();
  form->RunCommand(kCmdAdd);
  Settle();
  type(form, "CUSCOD", "C0001");
  type(form, "FLGVAT", "2");
  form->RunCommand(kCmdSaveResume);
  Settle();
  ASSERT_EQ(form->activeGrid, form->LinesGrid());
  cell(form, "RIC-0001");
  cell(form, "");
  cell(form, "01");
  cell(form, "2");
  CGridCtrl* g = form->Grid(form->LinesGrid())->Ctrl();
  ASSERT_NE(g->ColumnDesc(g->GetFocusCell().col), nullptr);
  ASSERT_EQ(g->ColumnDesc(g->GetFocusCell().col)->name, "TQUCOD");
  // Each list that opens: its first entry is chosen.
  int lists = 0;
  QTimer chooser;
  QObject::connect(&chooser, &QTimer::timeout, [&] {
    auto* list = qobject_cast<CSelectListDlg*>(QApplication::activeModalWidget());
    if (list == nullptr || !list->isVisible()) return;
    ++lists;
    QTest::keyClick(list, Qt::Key_Escape);
  });
  chooser.start(20);
  QTest::keyClick(g->EditorWindow(), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(g->EditorWindow(), Qt::Key_Backspace);
  QTest::keyClicks(g->EditorWindow(), "ZZ");
  ASSERT_EQ(qobject_cast<QLineEdit*>(g->EditorWindow())->text().toStdString(), "ZZ");
  QTest::keyClick(g->EditorWindow(), Qt::Key_Tab);
  ASSERT_TRUE(qvtest::WaitFor([&] { return lists > 0 && QApplication::activeModalWidget() == nullptr; }));
  chooser.stop();
  Settle();
  // The unit lists (the item's price-list units, then the unit table):
  // nothing chosen, the unit is refused and the user stays on it with the
  // text typed.
  EXPECT_GE(lists, 1);
  EXPECT_EQ(TrimmedRight(f4str(GetFldOESOIT(*form->db)->tqucod)), "BG");
  EXPECT_EQ(g->ColumnDesc(g->GetFocusCell().col)->name, "TQUCOD");
  auto* edit = qobject_cast<QLineEdit*>(g->EditorWindow());
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->text().trimmed().toStdString(), "ZZ");
  leaveLines(form);
}

// A unit chosen from the item's price-list units: the second entry of the
// list (the pack of 6, after the carton of 12) is the unit the line takes,
// with its own factor, not the entry the list stood on when it opened.
TEST_F(SalesOrderLinesTest, APriceListUnitChosenFromTheListIsTheOneTheLineTakes) {
  RegisterFormBrowseList();
  append("STPRI", {{"STKCOD", "SAU-0001"}, {"QU", "PK"}, {"FACTOR", "6"}, {"PRICE1", "190"}, {"BEGDAT", "20260101"}});
  COeDocFrame* frame = open(kCmdSalesOrders);
  ASSERT_NE(frame, nullptr);
  COeDocForm* form = frame->DocForm();
  form->RunCommand(kCmdAdd);
  Settle();
  type(form, "CUSCOD", "C0001");
  type(form, "FLGVAT", "2");
  form->RunCommand(kCmdSaveResume);
  Settle();
  ASSERT_EQ(form->activeGrid, form->LinesGrid());
  cell(form, "SAU-0001");
  cell(form, "");
  cell(form, "01");
  cell(form, "2");
  CGridCtrl* g = form->Grid(form->LinesGrid())->Ctrl();
  ASSERT_EQ(g->ColumnDesc(g->GetFocusCell().col)->name, "TQUCOD");
  // The first list that opens: down one row, then OK; any other list is left.
  std::vector<std::string> rows;
  int lists = 0;
  QTimer chooser;
  QObject::connect(&chooser, &QTimer::timeout, [&] {
    auto* list = qobject_cast<CSelectListDlg*>(QApplication::activeModalWidget());
    if (list == nullptr || !list->isVisible()) return;
    if (++lists > 1) {
      QTest::keyClick(list, Qt::Key_Escape);
      return;
    }
    auto* grid = list->findChild<CGridCtrl*>();
    ASSERT_NE(grid, nullptr);
    for (int r = 1; r < grid->GetRowCount(); ++r)
      if (grid->RowRecord(r) != 0) rows.push_back(TrimmedRight(grid->GetItemText(r, 1)));
    QTest::keyClick(grid, Qt::Key_Down);
    auto* ok = list->ControlAs<QPushButton>(1);
    ASSERT_NE(ok, nullptr);
    QTest::mouseClick(ok, Qt::LeftButton);
  });
  chooser.start(20);
  QTest::keyClick(g->EditorWindow(), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(g->EditorWindow(), Qt::Key_Backspace);
  QTest::keyClicks(g->EditorWindow(), "ZZ");
  QTest::keyClick(g->EditorWindow(), Qt::Key_Tab);
  ASSERT_TRUE(qvtest::WaitFor([&] { return lists > 0 && QApplication::activeModalWidget() == nullptr; }));
  chooser.stop();
  Settle();
  EXPECT_EQ(lists, 1);
  EXPECT_EQ(rows, (std::vector<std::string>{"CT", "PK"}));
  EXPECT_EQ(TrimmedRight(f4str(GetFldOESOIT(*form->db)->tqucod)), "PK");
  EXPECT_NEAR(f4double(GetFldOESOIT(*form->db)->tfactor), 6, 1e-6);
  leaveLines(form);
}

// The price keys in the price cell of an order line, each as a user
// presses it: F6 the customer's own card lines (one: 222.00), Ctrl+F6
// every customer's sales lines (two; the receipt is left out; the other
// customer's 233.00 chosen), F7 the item's base prices (the second, 205.00),
// F8 the customer's quoted prices (244.00). A list left with Esc keeps the
// price as it was.
TEST_F(SalesOrderLinesTest, ThePriceKeysPickFromCardLinesBasePricesAndQuotations) {
  RegisterFormBrowseList();
  RegisterLineLookupWidgets();
  for (const auto& [doc, op, party, price] :
       std::vector<std::tuple<const char*, const char*, const char*, const char*>>{
           {"IV9990001", "9", "C0001", "222"}, {"IV9990002", "9", "C0002", "233"}, {"RR9990001", "1", "V0001", "150"}})
    append("STCRD", {{"STKCOD", "RIC-0001"}, {"LOCCOD", "01"}, {"DOCNUM", doc}, {"SEQNUM", "  1"},
                     {"DOCDAT", "20260301"}, {"POSOPR", op}, {"PEOPLE", party}, {"TQUCOD", "BG"}, {"TFACTOR", "1"},
                     {"TRNQTY", "1"}, {"UNITPR", price}});
  append("OESOIT", {{"RECTYP", "5"}, {"SONUM", "QT0000901"}, {"SEQNUM", "001"}, {"CUSCOD", "C0001"},
                    {"STKCOD", "RIC-0001"}, {"LOCCOD", "01"}, {"TQUCOD", "BG"}, {"TFACTOR", "1"}, {"ORDQTY", "1"},
                    {"SODAT", "20260310"}, {"UNITPR", "244"}});
  COeDocFrame* frame = open(kCmdSalesOrders);
  ASSERT_NE(frame, nullptr);
  COeDocForm* form = frame->DocForm();
  form->RunCommand(kCmdAdd);
  Settle();
  type(form, "CUSCOD", "C0001");
  type(form, "FLGVAT", "2");
  form->RunCommand(kCmdSaveResume);
  Settle();
  ASSERT_EQ(form->activeGrid, form->LinesGrid());
  for (const char* text : {"RIC-0001", "", "01", "2", "", ""}) cell(form, text);
  CGridCtrl* g = form->Grid(form->LinesGrid())->Ctrl();
  ASSERT_EQ(g->ColumnDesc(g->GetFocusCell().col)->name, "UNITPR");
  struct Case {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    size_t rows;           // rows of the list (0: a menu of the five base prices)
    const char* pick;      // the document of the row chosen; null: Esc
    double price;
  };
  for (const Case& k : {Case{"F6", Qt::Key_F6, Qt::NoModifier, 1, "IV9990001", 222},
                        Case{"Ctrl+F6", Qt::Key_F6, Qt::ControlModifier, 2, "IV9990002", 233},
                        Case{"F6 left", Qt::Key_F6, Qt::NoModifier, 1, nullptr, 233},
                        Case{"F7", Qt::Key_F7, Qt::NoModifier, 0, nullptr, 205},
                        Case{"F8", Qt::Key_F8, Qt::NoModifier, 1, "QT0000901", 244}}) {
    SCOPED_TRACE(k.name);
    std::vector<std::string> rows;
    int shown = 0;
    QTimer chooser;
    QObject::connect(&chooser, &QTimer::timeout, [&] {
      if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget()); menu != nullptr && menu->isVisible()) {
        ++shown;
        rows.assign(static_cast<size_t>(menu->actions().size()), "#");
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
        return;
      }
      auto* list = qobject_cast<CSelectListDlg*>(QApplication::activeModalWidget());
      if (list == nullptr || !list->isVisible() || shown > 0) return;
      ++shown;
      CGridCtrl* grid = list->Grid();
      int target = -1;
      for (int r = 1; r < grid->GetRowCount(); ++r) {
        if (grid->RowRecord(r) == 0) continue;
        std::string line;
        for (int col = 1; col < grid->GetColumnCount(); ++col) line += grid->GetItemText(r, col) + "|";
        rows.push_back(line);
        if (k.pick != nullptr && line.find(k.pick) != std::string::npos) target = r;
      }
      if (k.pick == nullptr || target < 0) {
        QTest::keyClick(grid, Qt::Key_Escape);
        return;
      }
      for (int r = grid->GetFocusCell().row; r < target; ++r) QTest::keyClick(grid, Qt::Key_Down);
      for (int r = grid->GetFocusCell().row; r > target; --r) QTest::keyClick(grid, Qt::Key_Up);
      QTest::keyClick(grid, Qt::Key_Return);
    });
    chooser.start(20);
    ASSERT_NE(g->EditorWindow(), nullptr);
    // The window active again after the last list, the cell's editor in focus.
    QApplication::setActiveWindow(main.get());
    g->EditorWindow()->setFocus();
    Settle();
    QTest::keyClick(g->EditorWindow(), k.key, k.modifiers);
    EXPECT_TRUE(qvtest::WaitFor([&] {
      return shown > 0 && QApplication::activeModalWidget() == nullptr && QApplication::activePopupWidget() == nullptr;
    }));
    chooser.stop();
    Settle();
    EXPECT_EQ(rows.size(), k.rows == 0 ? 5u : k.rows) << ::testing::PrintToString(rows);
    EXPECT_NEAR(f4double(GetFldOESOIT(*form->db)->unitpr), k.price, 0.001)
        << ::testing::PrintToString(rows) << " " << ::testing::PrintToString(boxes.numbers);
    EXPECT_EQ(g->ColumnDesc(g->GetFocusCell().col)->name, "UNITPR");
  }
  leaveLines(form);
}

TEST(SalesOrderScreenNames, EveryNameResolves) {
  // The other screens with their own forms' tables, as their tests give them.
  EXPECT_GE(qvtest::CheckTradeScreenNames(
                {{{"ARMAS.SCN", "ARMAS1.SCN", "ARMAS2.SCN", "ARMAS3.SCN", "ARMAS4.SCN", "ARMAS5.SCN", "ARMAS6.SCN",
                   "ARMAS7.SCN", "GARFIX.G", "GARSHIP.G"},
                  CArmasForm::kCallbacks},
                 {{"OESO.SCN", "OESO0.SCN", "OEQT.SCN", "OEQT0.SCN", "GOESQU.G", "GSOCANDT.G", "GSODLVDT.G",
                   "GSOCANTY.G", "GQT2SO.G"},
                  COeDocForm::kCallbacks}}),
            18);
}

}  // namespace
