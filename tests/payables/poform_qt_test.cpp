// The purchase-order window opened from its menu entry in the
// demonstration company: the worked order typed cell by cell, its totals
// and on-order quantities; the window titled and fitting; its print menu.
#include "payables/poform_qt.h"

#include <gtest/gtest.h>

#include <QApplication>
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
#include "ledger/glacc.h"
#include "ledger/glaccform_qt.h"
#include "payables/apbfform_qt.h"
#include "payables/apbilform_qt.h"
#include "payables/apmas_qt.h"
#include "qvtable_popr.h"
#include "qvtable_scuser.h"
#include "report/rwtreport.h"
#include "stock/docapproval.h"
#include "shell/mainframe_qt.h"
#include "shell/resources_qt.h"
#include "shell/rights.h"
#include "shell/toolbar_qt.h"
#include "support/callback_names.h"
#include "support/mainwindow_qt.h"
#include "support/modalscript_qt.h"
#include "shell/modules.h"
#include "support/intolines_cases.h"
#include "support/supervisor.h"
#include "support/tradewindow_fixture.h"
#include "support/tradescreens.h"
#include "support/userinput_qt.h"

namespace {

class PurchaseOrderWindowTest : public qvtest::TradeWindowTest {
 protected:
  void SetUp() override {
    qvtest::TradeWindowTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(SetUpTradeWindows(RegisterPayablesFrames, qvtest::kPayablesWindowCommands));
  }
  CPoprFrame* open() {
    if (main == nullptr) main = qvtest::ShowMainWindow();
    QAction* entry = FindMenuCommand(main->menuBar(), kCmdPurchaseOrders);
    // A menu built from a user's rights lists the orders by book.
    const std::vector<UserMenuEntry>& books = UserMenu();
    for (size_t i = 0; i < books.size() && entry == nullptr; ++i)
      if (books[i].command == kCmdPurchaseOrders)
        entry = FindMenuCommand(main->menuBar(), static_cast<int>(kUserMenuFirst + i));
    EXPECT_NE(entry, nullptr);
    if (entry == nullptr) return nullptr;
    entry->trigger();
    Settle();
    auto* frame = dynamic_cast<CPoprFrame*>(main->mdiClient()->activeSubWindow());
    EXPECT_NE(frame, nullptr);
    if (frame == nullptr) return nullptr;
    frame->showMaximized();
    Settle();
    frame->PoForm()->UpdateToolbar();
    return frame;
  }
  QWindow* top() const { return main->windowHandle(); }
  qvtest::UserInput user() const { return qvtest::UserInput(main.get()); }
  QPoint at(QWidget* w) const { return user().at(w); }
  void clickButton(CPoprFrame* frame, int command) { user().pressButton(frame->ToolBar(), command); }
  void type(CPoprForm* form, const char* field, const char* text) { user().type(form, field, text); }
  void key(Qt::Key k) { user().key(k); }
  CGridCtrl* lines(CPoprForm* form) { return form->Grid(form->LinesGrid())->Ctrl(); }
  std::string column(CPoprForm* form) {
    static const std::map<std::string, std::string> kByHeading = {
        {"Item|Code", "STKCOD"}, {"Description|", "STKDES"}, {"Loc.|", "LOCCOD"},  {"Ordered|", "ORDQTY"},
        {"Unit|", "TQUCOD"},     {"Factor|", "TFACTOR"},     {"Unit|Price", "UNITPR"}, {"Discount|", "DISC"},
        {"Amount|", "TRNVAL"},   {"Cancelled|", "CANQTY"},   {"Reason|", "CANCELTYP"}, {"Receive|Date", "RCVDAT"}};
    CGridCtrl* g = lines(form);
    const int col = g->GetFocusCell().col;
    const std::string heading = Trimmed(g->GetItemText(0, col)) + "|" + Trimmed(g->GetItemText(1, col));
    auto it = kByHeading.find(heading);
    return it != kByHeading.end() ? it->second : heading;
  }
  // Types text into the open cell (nothing: as it shows) and leaves it with
  // Tab; a sub-screen the cell opens is confirmed.
  void cell(CPoprForm* form, const std::string& name, const char* text) {
    ASSERT_NE(lines(form)->EditorWindow(), nullptr) << name;
    ASSERT_EQ(column(form), name) << ::testing::PrintToString(boxes.numbers);
    qvtest::TypeIntoCell(lines(form), text);
  }
  // One line: the item, then every column the grid enters to the last.
  void line(CPoprForm* form, const char* item, const char* qty, const char* price, const char* discount) {
    cell(form, "STKCOD", item);
    const int before = static_cast<int>(boxes.numbers.size());
    for (int i = 0; i < 14 && lines(form)->EditorWindow() != nullptr && column(form) != "STKCOD"; ++i) {
      const std::string c = column(form);
      cell(form, c, c == "ORDQTY" ? qty : c == "UNITPR" ? price : c == "DISC" ? discount : c == "LOCCOD" ? "01" : "");
    }
    EXPECT_EQ(static_cast<int>(boxes.numbers.size()), before) << ::testing::PrintToString(boxes.numbers);
  }
  double onOrder(const std::string& item) { return std::atof(stored("STMAS", "STKCOD", item, "TOTREO").c_str()); }

};

TEST_F(PurchaseOrderWindowTest, TheWindowIsTitledFitsAndOffersItsPrintMenu) {
  CPoprFrame* frame = open();
  ASSERT_NE(frame, nullptr);
  CPoprForm* form = frame->PoForm();
  EXPECT_FALSE(frame->windowTitle().isEmpty());
  EXPECT_GE(form->LinesGrid(), 0);
  auto* adjust = form->findChild<QPushButton*>("poAutoAdjust");
  ASSERT_NE(adjust, nullptr);
  EXPECT_FALSE(adjust->text().isEmpty());
  // Every field of the header is inside the form.
  for (const char* name : {"PONUM", "PODAT", "SUPCOD", "RCVDAT", "FLGVAT", "VATRAT", "DISC", "NETAMT"}) {
    QWidget* c = form->findChild<QWidget*>(QString::fromLatin1(name));
    ASSERT_NE(c, nullptr) << name;
    const QRect r(c->mapTo(form, QPoint(0, 0)), c->size());
    EXPECT_TRUE(form->rect().contains(r)) << name;
    EXPECT_GE(c->height(), c->fontMetrics().height()) << name;
  }
  QToolButton* print = frame->ToolBar()->Button(kCmdPrint);
  ASSERT_NE(print, nullptr);
  ASSERT_NE(print->menu(), nullptr);
  emit print->menu()->aboutToShow();
  std::vector<int> commands;
  for (QAction* a : print->menu()->actions())
    if (!a->isSeparator()) commands.push_back(MenuCommand(a));
  ASSERT_EQ(commands.size(), 17u);
  for (size_t i = 0; i < commands.size(); ++i) EXPECT_EQ(commands[i], kCmdPoPrintForm1 + static_cast<int>(i));
}

TEST_F(PurchaseOrderWindowTest, TheWorkedOrderIsTypedAndPutOnOrder) {
  const double riceBefore = onOrder("RIC-0001"), sauceBefore = onOrder("SAU-0001");
  CPoprFrame* frame = open();
  ASSERT_NE(frame, nullptr);
  CPoprForm* form = frame->PoForm();
  clickButton(frame, kCmdAdd);
  qvtest::TypeHeader(user(), form, {{"SUPCOD", "V0001"}, {"FLGVAT", "2"}, {"VATRAT", "7"}, {"DISC", ""}});
  boxes.numbers.clear();
  form->RunCommand(kCmdSaveResume);
  Settle();
  const std::string number = TrimmedRight(std::string(f4str(d4field(form->currentTable, "PONUM"))));
  ASSERT_EQ(number.substr(0, 2), "PO") << number;
  ASSERT_NE(number.find("NEW"), 0u);
  ASSERT_EQ(form->GetMode(), 2) << ::testing::PrintToString(boxes.numbers);
  ASSERT_EQ(form->activeGrid, form->LinesGrid());
  line(form, "RIC-0001", "10", "120", "");
  line(form, "SAU-0001", "5", "40", "10%");
  qvtest::LeaveGrid(form, form->LinesGrid());
  EXPECT_EQ(form->GetMode(), 0) << ::testing::PrintToString(boxes.numbers);
  const std::string factor = stored("STMAS", "STKCOD", "RIC-0001", "PFACTOR");
  EXPECT_EQ(stored("POPR", "PONUM", number, "AMOUNT"), "1380.00");
  EXPECT_EQ(stored("POPR", "PONUM", number, "VATAMT"), "96.60");
  EXPECT_EQ(stored("POPR", "PONUM", number, "NETAMT"), "1476.60");
  EXPECT_EQ(stored("POPR", "PONUM", number, "DOCSTAT"), "N");
  EXPECT_NEAR(onOrder("RIC-0001") - riceBefore, 10 * std::atof(factor.c_str()), 1e-6);
  EXPECT_NEAR(onOrder("SAU-0001") - sauceBefore, 5 * std::atof(stored("STMAS", "STKCOD", "SAU-0001", "PFACTOR").c_str()),
              1e-6);
}

// A new order goes on into its lines by the keys a clerk uses: Enter on the
// header's last field (the VAT, after the billing supplier) or Tab out of
// it open them at a new row; F9 saves the header alone and F8 then enters
// its lines, where Alt+A starts the first. The line typed there is stored
// with the order and put on order.
TEST_F(PurchaseOrderWindowTest, TheLastHeaderFieldF9AndF8TakeANewOrderIntoItsLines) {
  const qvtest::IntoLinesSide orders = {
      "POPR", "PONUM", {{"SUPCOD", "V0001"}, {"FLGVAT", "2"}}, {{"order", kCmdPurchaseOrders, "VATAMT", "PO"}}};
  qvtest::IntoLinesCases<CPoprForm>(main, boxes, install.data())
      .Run(
          orders, [this](CPoprForm* form) { line(form, "RIC-0001", "4", "120", ""); },
          [this](const qvtest::IntoLinesKind&) -> qvtest::IntoLinesCases<CPoprForm>::Check {
            const double riceBefore = onOrder("RIC-0001");
            return [this, riceBefore](const std::string& number) {
              EXPECT_EQ(stored("POPR", "PONUM", number, "AMOUNT"), "480.00");
              EXPECT_NEAR(onOrder("RIC-0001") - riceBefore,
                          4 * std::atof(stored("STMAS", "STKCOD", "RIC-0001", "PFACTOR").c_str()), 1e-6);
            };
          });
}

// An order approved and its approval withdrawn from the toolbar, each after
// its question; a withdrawal of an order never approved says so (77). An
// order in status 'I' does not print (4239); one in 'O' shows in the
// preview only.
TEST_F(PurchaseOrderWindowTest, ApprovalFromTheToolbarAndPrintingByStatus) {
  append("POPR", {{"RECTYP", "0"}, {"PONUM", "PO0000901"}, {"PODAT", "20260310"}, {"SUPCOD", "V0001"},
                  {"DOCSTAT", "N"}});
  CPoprFrame* frame = open();
  ASSERT_NE(frame, nullptr);
  CPoprForm* form = frame->PoForm();
  auto show = [&] {
    ASSERT_EQ(d4seek(form->currentTable, "0PO0000901"), 0);
    form->ShowRecord();
    Settle();
  };
  show();
  struct Step {
    int command;
    std::vector<int> boxes;
    bool approved;
  };
  const Step steps[] = {
      {kCmdPoCancelApproval, {77}, false},
      {kCmdPoApprove, {kMsgDocApproveUnprinted, 0}, true},
      {kCmdPoCancelApproval, {0}, false},
  };
  // The demonstration series asks before approving an unprinted order.
  boxes.answers[kMsgDocApproveUnprinted] = kButtonOk;
  // The questions 650 and 652 show as texts (box 0).
  boxes.answers[0] = kButtonOk;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.command);
    boxes.numbers.clear();
    clickButton(frame, s.command);
    EXPECT_EQ(boxes.numbers, s.boxes);
    EXPECT_EQ(stored("POPR", "PONUM", "PO0000901", "APPROVE").empty(), !s.approved);
    show();
  }

  SetReportPathVariables(install.data(), install.data());
  std::vector<int> mayPrint;
  SetReportPreviewHook([&](const RwtPreviewRequest& r) { mayPrint.push_back(r.mayPrint); });
  struct Case {
    const char* status;
    std::vector<int> previews;
    std::vector<int> boxes;
  };
  const Case cases[] = {{"I", {}, {4239}}, {"O", {0}, {}}, {"N", {1}, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    show();
    f4assign(GetFldPOPR(*form->db)->docstat, c.status);
    ASSERT_EQ(d4write(form->currentTable, d4recNo(form->currentTable), 0), 0);
    form->ShowRecord();
    mayPrint.clear();
    boxes.numbers.clear();
    form->OnPrintCommand(kCmdPoPrintForm1);
    Settle();
    EXPECT_EQ(mayPrint, c.previews);
    EXPECT_EQ(boxes.numbers, c.boxes);
  }
  SetReportPreviewHook(nullptr);
  SetReportPathVariables("", "");
}

// The remark command: at rest, with the add or the edit right; once the
// order was printed, only with the edit right. Each case a clerk whose
// rights line gives those rights, in the window opened from the menu.
TEST_F(PurchaseOrderWindowTest, TheRemarkCommandFollowsTheRightsAndThePrintCount) {
  append("POPR", {{"RECTYP", "0"}, {"PONUM", "PO0000901"}, {"PODAT", "20260310"}, {"SUPCOD", "V0001"},
                  {"DOCSTAT", "N"}});
  struct Case {
    const char* user;
    const char* letters;  // access, add, edit, delete, print, cancel, approve
    long printed;
    bool enabled;
  };
  const Case cases[] = {
      {"BOTH", "YYYYYYY", 0, true},     {"ADDONLY", "YYNYYYY", 0, true}, {"NEITHER", "YNNYYYY", 0, false},
      {"PRNADD", "YYNYYYY", 1, false}, {"PRNEDIT", "YNYYYYY", 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user);
    qvtest::LogInWithRights(c.user, c.letters, 9);
    // The main window as the login leaves it: his menu, no window open.
    if (main == nullptr) main = qvtest::ShowMainWindow();
    for (QMdiSubWindow* w : main->mdiClient()->subWindowList()) delete w;
    main->BuildMenuFromRights();
    CPoprFrame* frame = open();
    ASSERT_NE(frame, nullptr);
    CPoprForm* form = frame->PoForm();
    ASSERT_EQ(d4seek(form->currentTable, "0PO0000901"), 0);
    form->ShowRecord();
    f4assignLong(GetFldPOPR(*form->db)->prncnt, c.printed);
    EXPECT_EQ(form->CommandEnabled(kCmdPoRemark), c.enabled);
  }
}

// The supplier that bills shows by name beside its code; a code no longer
// on file says so.
TEST_F(PurchaseOrderWindowTest, TheBillingSupplierShowsByName) {
  append("POPR", {{"RECTYP", "0"}, {"PONUM", "PO0000901"}, {"PODAT", "20260310"}, {"SUPCOD", "V0001"},
                  {"BILLBE", "V0002"}, {"DOCSTAT", "N"}});
  append("POPR", {{"RECTYP", "0"}, {"PONUM", "PO0000902"}, {"PODAT", "20260310"}, {"SUPCOD", "V0001"},
                  {"BILLBE", "GONE"}, {"DOCSTAT", "N"}});
  CPoprFrame* frame = open();
  ASSERT_NE(frame, nullptr);
  CPoprForm* form = frame->PoForm();
  QWidget* name = form->findChild<QWidget*>(QStringLiteral("ISFLD->BILLNAM"));
  ASSERT_NE(name, nullptr);
  ASSERT_EQ(d4seek(form->currentTable, "0PO0000901"), 0);
  form->ShowRecord();
  Settle();
  DATA4* p = form->db->ISFLD_data;
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(TrimmedRight(f4str(d4field(p, "BILLNAM"))), stored("APMAS", "SUPCOD", "V0002", "SUPNAM"));
  ASSERT_EQ(d4seek(form->currentTable, "0PO0000902"), 0);
  form->ShowRecord();
  Settle();
  EXPECT_EQ(TrimmedRight(f4str(d4field(p, "BILLADR1"))), "*** Bill as code not found ***");
}

// An order of the demonstration company written as the form leaves one:
// rice 10 boxes with 4 received, sauce 5 each, a cancelled quantity on
// the rice line when asked.
class PurchaseOrderCommandTest : public PurchaseOrderWindowTest {
 protected:
  void order(double riceCancelled = 0, double riceReceived = 4) {
    const std::string& n = number;
    append("POPR", {{"RECTYP", "0"}, {"PONUM", n}, {"PODAT", "20260310"}, {"SUPCOD", "V0001"},
                    {"FLGVAT", "2"}, {"VATRAT", "7"}, {"DOCSTAT", "N"}});
    const std::string rice = std::to_string(10 - riceCancelled - riceReceived);
    append("POPRIT", {{"RECTYP", "0"}, {"PONUM", n}, {"SEQNUM", "  1"}, {"SUPCOD", "V0001"},
                      {"STKCOD", "RIC-0001"}, {"LOCCOD", "01"}, {"ORDQTY", "10"}, {"CANQTY", std::to_string(riceCancelled)},
                      {"REMQTY", rice}, {"TFACTOR", "12"}, {"TQUCOD", "BX"}, {"UNITPR", "120"}, {"TRNVAL", "1200"}});
    append("POPRIT", {{"RECTYP", "0"}, {"PONUM", n}, {"SEQNUM", "  2"}, {"SUPCOD", "V0001"},
                      {"STKCOD", "SAU-0001"}, {"LOCCOD", "01"}, {"ORDQTY", "5"}, {"REMQTY", "5"}, {"TFACTOR", "1"},
                      {"TQUCOD", "EA"}, {"UNITPR", "40"}, {"TRNVAL", "200"}});
  }
  // A receipt on the stock card against a line, in a unit of factor.
  void receipt(const char* seq, const char* item, double qty, double factor, const char* doc) {
    append("STCRD", {{"STKCOD", item}, {"LOCCOD", "01"}, {"DOCNUM", doc}, {"SEQNUM", "  1"}, {"DOCDAT", "20260312"},
                     {"POSOPR", "0"}, {"TRNQTY", std::to_string(qty)}, {"TFACTOR", std::to_string(factor)},
                     {"XTRNQTY", std::to_string(qty * factor)}, {"REFKEY", number + std::string(12 - number.size(), ' ') + seq}});
  }
  CPoprFrame* openOnOrder() {
    CPoprFrame* frame = open();
    if (frame == nullptr) return nullptr;
    CPoprForm* form = frame->PoForm();
    EXPECT_EQ(d4seek(form->currentTable, ("0" + number).c_str()), 0);
    form->ShowRecord();
    Settle();
    return frame;
  }
  std::string number = "PO0000901";
  std::string line(const char* seq, const char* field) {
    std::string out = "<none>";
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    if (DATA4* d = d4open(&cb, (install.data() + "/POPRIT").c_str()))
      for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
        if (!d4deleted(d) && TrimmedRight(f4str(d4field(d, "PONUM"))) == number &&
            std::string(f4ptr(d4field(d, "SEQNUM")), 3) == seq)
          out = Trimmed(f4str(d4field(d, field)));
    code4initUndo(&cb);
    return out;
  }
};

// The cancel button on a partly received order: the question, then 4063;
// OK cancels (on-order lowered by the outstanding only), Cancel closes.
TEST_F(PurchaseOrderCommandTest, CancellingAPartlyReceivedOrderFromTheToolbar) {
  struct Case {
    int answer;
    const char* status;
    double riceDown, sauceDown;
  };
  const Case cases[] = {{kButtonOk, "C", 6 * 12, 5}, {kButtonCancel, "E", 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    number = c.status[0] == 'C' ? "PO0000901" : "PO0000902";
    order();
    const double rice = onOrder("RIC-0001"), sauce = onOrder("SAU-0001");
    CPoprFrame* frame = openOnOrder();
    ASSERT_NE(frame, nullptr);
    boxes.answers[0] = kButtonOk;
    boxes.answers[kMsgPoAskCancel] = kButtonOk;
    boxes.answers[kMsgPoPartlyReceived] = c.answer;
    boxes.numbers.clear();
    clickButton(frame, kCmdCancelDocument);
    EXPECT_NE(std::find(boxes.numbers.begin(), boxes.numbers.end(), kMsgPoPartlyReceived), boxes.numbers.end())
        << ::testing::PrintToString(boxes.numbers);
    EXPECT_EQ(stored("POPR", "PONUM", number, "DOCSTAT"), c.status);
    EXPECT_NEAR(rice - onOrder("RIC-0001"), c.riceDown, 1e-6);
    EXPECT_NEAR(sauce - onOrder("SAU-0001"), c.sauceDown, 1e-6);
    EXPECT_EQ(line("  1", "REMQTY") == "<none>", c.status[0] == 'C');
    EXPECT_EQ(frame->PoForm()->GetMode(), 0);
    for (QMdiSubWindow* w : main->mdiClient()->subWindowList()) delete w;
  }
}

// Auto Adjust from its button: 10 ordered, 2 cancelled, receipts of 3
// boxes and 12 units (one box) -> 4 outstanding, on-order by the change.
TEST_F(PurchaseOrderCommandTest, AutoAdjustFromItsButtonCountsTheReceipts) {
  order(2, 0);
  receipt("  1", "RIC-0001", 3, 12, "RR0000901");
  receipt("  1", "RIC-0001", 12, 1, "RR0000902");
  const double rice = onOrder("RIC-0001");
  CPoprFrame* frame = openOnOrder();
  ASSERT_NE(frame, nullptr);
  auto* adjust = frame->PoForm()->findChild<QPushButton*>("poAutoAdjust");
  ASSERT_NE(adjust, nullptr);
  ASSERT_TRUE(adjust->isEnabled());
  boxes.answers[0] = kButtonOk;
  boxes.answers[kMsgPoAskAutoAdjust] = kButtonOk;
  QTest::mouseClick(top(), Qt::LeftButton, Qt::NoModifier, at(adjust));
  Settle();
  EXPECT_EQ(line("  1", "REMQTY"), "4.000000");
  EXPECT_EQ(line("  2", "REMQTY"), "5.000000");
  EXPECT_NEAR(rice - onOrder("RIC-0001"), 4 * 12, 1e-6);
}

// Cancel goods from its button: the reason typed in its sub-screen from
// the code table, OK; what was still outstanding is cancelled on each line
// with that reason and leaves on-order; the window is back in browse.
TEST_F(PurchaseOrderCommandTest, CancellingTheGoodsStillOnOrderFromTheToolbar) {
  append("ISTAB", {{"TABTYP", "43"}, {"TYPCOD", "R1"}, {"TYPDES", "Supplier late"}});
  order();
  const double rice = onOrder("RIC-0001"), sauce = onOrder("SAU-0001");
  CPoprFrame* frame = openOnOrder();
  ASSERT_NE(frame, nullptr);
  boxes.answers[0] = kButtonOk;
  boxes.answers[kMsgPoAskCancelGoods] = kButtonOk;
  qvtest::ModalScript script({qvtest::Fill({{"ISFLD->POCANCEL1", "R1"}})});
  clickButton(frame, kCmdPoCancelGoods);
  ASSERT_TRUE(qvtest::WaitFor([&] { return script.done() && QApplication::activeModalWidget() == nullptr; }))
      << ::testing::PrintToString(boxes.numbers);
  Settle();
  EXPECT_EQ(line("  1", "CANQTY"), "6.000000");
  EXPECT_EQ(line("  1", "REMQTY"), "0.000000");
  EXPECT_EQ(line("  1", "CANCELTYP"), "R1");
  EXPECT_EQ(line("  2", "CANQTY"), "5.000000");
  EXPECT_NEAR(rice - onOrder("RIC-0001"), 6 * 12, 1e-6);
  EXPECT_NEAR(sauce - onOrder("SAU-0001"), 5, 1e-6);
  EXPECT_EQ(stored("POPR", "PONUM", number, "DOCSTAT"), "M");
  EXPECT_EQ(frame->PoForm()->GetMode(), 0);
}

// The keys of the screen's second and third grids (Ctrl+F8, F7), sent to
// the window as the window system sends them: the shipped screen has the
// order lines alone, so in browse they leave the order as it is; while the
// lines are edited (F8) F7 opens the line's remarks, from the rows and
// from the form around them.
TEST_F(PurchaseOrderCommandTest, TheOtherGridsKeysAndTheLineRemarks) {
  order();
  CPoprFrame* frame = openOnOrder();
  ASSERT_NE(frame, nullptr);
  CPoprForm* form = frame->PoForm();
  auto key = [&](Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QApplication::setActiveWindow(main.get());
    QTest::keyClick(main->windowHandle(), k, mods);
    Settle();
  };
  for (Qt::KeyboardModifiers mods : {Qt::KeyboardModifiers(Qt::ControlModifier), Qt::KeyboardModifiers()}) {
    key(mods == Qt::NoModifier ? Qt::Key_F7 : Qt::Key_F8, mods);
    EXPECT_EQ(form->GetMode(), 0);
  }
  key(Qt::Key_F8);
  ASSERT_EQ(form->GetMode(), 2);
  QWidget* rows = form->Grid(form->LinesGrid())->Window();
  for (QWidget* focus : {rows, static_cast<QWidget*>(form)}) {
    SCOPED_TRACE(focus == rows ? "from the rows" : "from the form");
    focus->setFocus();
    Settle();
    qvtest::ModalScript script({[](QWidget* w) {
      auto* dlg = qobject_cast<CDataDlg*>(w);
      ASSERT_NE(dlg, nullptr) << w->metaObject()->className();
      QTest::mouseClick(dlg->ControlAs<QPushButton>(2), Qt::LeftButton);
    }});
    key(Qt::Key_F7);
    EXPECT_TRUE(qvtest::WaitFor([&] { return script.done() && QApplication::activeModalWidget() == nullptr; }));
    EXPECT_EQ(script.seen, std::vector<std::string>{"CDataDlg"});
    EXPECT_EQ(form->GetMode(), 2);
  }
}

TEST(PurchaseOrderScreenNames, EveryNameResolves) {
  EXPECT_GE(qvtest::CheckTradeScreenNames(
                {{{"POPR.SCN", "POPR0.SCN", "GPOPQU.G", "GPOCANDT.G", "GPORCVDT.G", "GPOCANTY.G"}, CPoprForm::kCallbacks},
                 {{"APTRN.SCN"}, CAptrnForm::kCallbacks},
                 {{"APBIL.SCN"}, CApbilForm::kCallbacks}}),
            16);
}

}  // namespace
