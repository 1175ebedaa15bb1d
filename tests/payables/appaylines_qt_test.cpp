// A payment's payment lines as a clerk types them, in its window opened
// from the menu on the installed demonstration company: the credit
// purchase it settles typed through its own window first. And documents
// another program left between their lines and the end of them, killed
// there, as the next clerk meets them in their windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "../receivables/paylines_fixture.h"
#include "support/killedlines_cases.h"
#include "support/processes.h"
#include "data/company.h"
#include "forms/globaltables.h"
#include "forms/sharedcallbacks.h"
#include "forms/subscreen_qt.h"
#include "grid/masterlists_qt.h"
#include "data/actlog.h"
#include "data/runno.h"
#include "data/writescope.h"
#include "payables/apbalance.h"
#include "payables/apdocform_qt.h"
#include "payables/apheader.h"
#include "payables/aplines.h"
#include "payables/apmas_qt.h"
#include "payables/appayment.h"
#include "qvtable_apbal.h"
#include "qvtable_apmas.h"
#include "qvtable_aprcpcq.h"
#include "qvtable_aprcpit.h"
#include "qvtable_aptrn.h"
#include "qvtable_bkmas.h"
#include "qvtable_bktrn.h"
#include "qvtable_glacc.h"
#include "qvtable_gljnl.h"
#include "qvtable_gljnlit.h"
#include "qvtable_isrun.h"
#include "qvtable_isvat.h"
#include "qvtable_stcrd.h"
#include "qvtable_stloc.h"
#include "qvtable_stmas.h"
#include "qvdef.h"
#include "report/mastercallbacks.h"
#include "report/rwtdialogs.h"
#include "report/rwtglobals.h"
#include "report/rwtreport.h"
#include "report/sharedcallbacks.h"
#include "wht_register.h"

namespace {

constexpr unsigned kCmdCreditPurchases = 45010;
constexpr unsigned kCmdPayments = 45008;
constexpr int kAskPaysNothing = 9901;

// The payment window for the cases both sides run.
const qvtest::PayLinesSide kPayments = {.line = &qvtest::PayLineKind::payment,
                                        .askNothing = kAskPaysNothing,
                                        .linesSection = "RCVCQ",
                                        .documents = "APTRN",
                                        .items = "APRCPIT",
                                        .lines = "APRCPCQ",
                                        .lineAmount = "PAYAMT",
                                        .settledTotal = "RCVAMT",
                                        .amountHeading = "Amount Paid",
                                        .chequeBank = nullptr,
                                        .master = "APMAS",
                                        .partyField = "SUPCOD",
                                        .chequeTotal = "CHQPAY",
                                        .partyAccount = "2110-00",
                                        .sign = -1};

class PaymentLinesTest : public qvtest::PaymentWindowTest {
 protected:
  void SetUp() override {
    qvtest::ArWindowTest::SetUp();
    InstallDocumentCallbacks();
    RegisterPayablesFrames();
    RegisterFormBrowseList();
    ShowMain();
  }
  void TearDown() override {
    CloseMain();
    for (unsigned c : {kCmdCreditPurchases, kCmdPayments}) UnregisterFrameFactory(c);
    SetSelectListRunner(nullptr);
    qvtest::ArWindowTest::TearDown();
  }
  double creditPurchase(const char* supplier);
  // A click on a toolbar button once the window, idle, has enabled it.
  void clickWhenEnabled(CApDocFrame* frame, int command) {
    QToolButton* b = frame->ToolBar()->Button(command);
    ASSERT_NE(b, nullptr) << command;
    qvtest::WaitFor([&] { return b->isEnabled(); }, 3);
    clickButton(frame, command);
  }
  std::string payAndDie(const char* supplier, const std::string& purchase, double amount, bool payLine = true);
  std::string buyAndDie(const char* supplier, const char* item, double qty, double price);
  // A field of the record whose keyField holds key, as a number.
  double number(const char* table, const char* keyField, const std::string& key, const char* field) {
    return std::atof(stored(table, keyField, key, field).c_str());
  }
  // The supplier's balance and the sum of one group of its balance record
  // (payments unless told) over the 24 periods, read as another program
  // would.
  std::pair<double, double> supplierFigures(const std::string& supplier, int group = kApGroupPayment) {
    std::pair<double, double> out{0, 0};
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    if (DATA4* d = d4open(&cb, (install.data() + "/APMAS").c_str()))
      for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
        if (!d4deleted(d) && TrimmedRight(f4str(d4field(d, "SUPCOD"))) == supplier)
          out.first = f4double(d4field(d, "BALANCE"));
    if (DATA4* d = d4open(&cb, (install.data() + "/APBAL").c_str()))
      for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
        if (!d4deleted(d) && TrimmedRight(f4str(d4field(d, "SUPCOD"))) == supplier)
          for (int p = 0; p < 24; ++p) out.second += f4double(d4fieldJ(d, group + p));
    code4initUndo(&cb);
    return out;
  }
};

// The credit purchase a payment settles, typed in its window; its net.
double PaymentLinesTest::creditPurchase(const char* supplier) {
  CApDocFrame* frame = open<CApDocFrame>(kCmdCreditPurchases);
  if (frame == nullptr) return 0;
  CApDocForm* form = frame->DocForm();
  clickButton(frame, kCmdAdd);
  type(form, "SUPCOD", supplier);
  key(Qt::Key_Tab);
  form->RunCommand(kCmdSaveResume);
  Settle();
  EXPECT_EQ(form->activeGrid, form->LinesGrid()) << ::testing::PrintToString(boxes.numbers);
  CGridCtrl* g = form->Grid(form->LinesGrid())->Ctrl();
  answerRows({});
  cell(g, "RIC-0001");
  const std::map<std::string, std::string> texts = {{"Loc. ", "01"}, {"Quantity ", "10"}, {"Unit Price", "100"}};
  for (int i = 0; i < 12 && g->EditorWindow() != nullptr && g->GetFocusCell().row == 2; ++i) {
    auto it = texts.find(heading(g));
    cell(g, it != texts.end() ? it->second : std::string());
  }
  for (int i = 0; i < 3 && form->GetMode() != 0; ++i) {
    QTest::keyClick(target(g), Qt::Key_Escape);
    Settle();
  }
  answerer.stop();
  EXPECT_EQ(form->GetMode(), 0) << ::testing::PrintToString(boxes.numbers);
  const double net = f4double(d4field(form->currentTable, "NETAMT"));
  delete frame;
  Settle();
  return net;
}

// In a child about to save as a window does: the supplier's record locked
// and a new header of the kind blanked with the fields every such header
// gets. The header's fields, or null.
APTRN_FLD* NewHeaderFor(CQVData& d, const char* supplier, const char* rectyp, const char* prefix,
                        const char* due, const char* docstat) {
  std::string key = supplier;
  key.resize(10, ' ');
  SelectAPMAS1(d);
  if (d4seek(d.APMAS_data, key.c_str()) != 0 || LockSupplierBalance(&d) != 1) return nullptr;
  d4blank(d.APTRN_data);
  APTRN_FLD* f = GetFldAPTRN(d);
  f4assign(f->rectyp, rectyp);
  f4assign(f->docnum, (std::string(prefix) + kNewDocNumber).c_str());
  f4assign(f->bilref, "~");
  f4assign(f->docdat, "20260316");
  f4assign(f->duedat, due);
  f4assign(f->docstat, docstat);
  f4assign(f->cmplapp, "N");
  f4assign(f->srv_vattyp, "-");
  f4assign(f->pvatprorat, "-");
  f4assign(f->flgvat, "2");
  f4assign(f->supcod, supplier);
  return f;
}

// Another program pays the supplier's purchase in cash as the payment
// window saves it (the header, the purchase picked, the cash line) and is
// killed before the lines end: nothing posted the payment yet.
// Its number.
std::string PaymentLinesTest::payAndDie(const char* supplier, const std::string& purchase, double amount,
                                        bool payLine) {
  return qvtest::RunThenKill([&]() -> std::string {
    static CQVData d;
    std::memset(static_cast<void*>(&d), 0, sizeof d);
    if (InitDatabase(&d.cb4) != 0) return {};
    for (DATA4* (*use)(CQVData&) : {&UseAPMAS, &UseAPBAL, &UseAPTRN, &UseAPRCPIT, &UseAPRCPCQ, &UseISVAT, &UseISRUN,
                                     &UseBKMAS, &UseBKTRN, &UseGLJNL, &UseGLJNLIT, &UseGLACC})
      if (use(d) == nullptr) return {};
    OpenApClones(&d, true);
    std::string key = purchase;
    key.resize(12, ' ');
    SelectAPTRN1(d);
    if (d4seek(d.APTRN_data, key.c_str()) != 0) return {};
    const long paid = d4recNo(d.APTRN_data);
    APTRN_FLD* f = NewHeaderFor(d, supplier, "9", "PS", "20260316", "R");
    if (f == nullptr) return {};
    StampAptrnUser(&d);
    if (AppendApDocumentHeader(&d, "PS") != 1) return {};
    const long payment = d4recNo(d.APTRN_data);
    const std::string number = TrimmedRight(f4str(f->docnum));
    if (WritePickedApDocuments(&d, {{paid, amount, 0}}) != 1 || d4go(d.APTRN_data, payment) != 0) return {};
    if (!payLine) return number;
    d4blank(d.BKTRN_data);
    if (AddApChequeLine(&d, kApPayment, {"PC" + number.substr(0, 10), amount, false}) != 1) return {};
    return number;
  });
}

// Another program buys qty of the item from the supplier on credit as the
// purchase window saves it (the header with its lines to follow, then the
// line the grid appends) and is killed before the lines end: nothing posted
// the purchase yet. Its number.
std::string PaymentLinesTest::buyAndDie(const char* supplier, const char* item, double qty, double price) {
  return qvtest::RunThenKill([&]() -> std::string {
    static CQVData d;
    std::memset(static_cast<void*>(&d), 0, sizeof d);
    if (InitDatabase(&d.cb4) != 0) return {};
    for (DATA4* (*use)(CQVData&) : {&UseAPMAS, &UseAPBAL, &UseAPTRN, &UseISRUN, &UseSTMAS, &UseSTLOC, &UseSTCRD})
      if (use(d) == nullptr) return {};
    OpenApClones(&d, true);
    APTRN_FLD* f = NewHeaderFor(d, supplier, "3", "RR", "20260415", "N");
    if (f == nullptr) return {};
    f4assignLong(f->paytrm, 30);
    f4assignDouble(f->vatrat, 7);
    StampAptrnUser(&d);
    if (AppendApDocumentHeader(&d, "RR", true) != 1) return {};
    const std::string number = TrimmedRight(f4str(f->docnum));
    std::string key = item;
    key.resize(20, ' ');
    SelectSTMAS1(d);
    if (d4seek(d.STMAS_data, key.c_str()) != 0) return {};
    ApLineEdit edit;
    StartApLine(&d, kApCreditPurchase, edit, "01");
    STCRD_FLD* s = GetFldSTCRD(d);
    f4assign(s->stkcod, item);
    f4assign(s->stkdes, f4str(d4field(d.STMAS_data, "STKDES")));
    const std::string unit = TrimmedRight(f4str(d4field(d.STMAS_data, "PQUCOD")));
    f4assign(s->tqucod, (unit.empty() ? f4str(d4field(d.STMAS_data, "QUCOD")) : unit).c_str());
    f4assignDouble(s->tfactor, 1);
    f4assign(s->vatcod, "1");
    f4assignDouble(s->trnqty, qty);
    f4assignDouble(s->unitpr, price);
    f4assignDouble(s->trnval, qty * price);
    if (AddApLine(&d, kApCreditPurchase) != 1) return {};
    WriteScope save;
    if (save.Append(d.STCRD_data) != 0 || save.Commit() != 0) return {};
    return number;
  });
}

// Another program's credit purchase from the supplier as the window saves
// it: the header with its lines to follow (none when stopAt is 0: the
// header saved on its own), then 10 units of RIC-0001 at 100.00, killed
// inside that line's save after its stopAt-th write (RunKilledInsideSave).
// Its number.
std::string BuyAndDieInFirstLine(int stopAt) {
  return qvtest::RunKilledInsideSave(stopAt, [stopAt](auto arm) {
    static CQVData d;
    std::memset(static_cast<void*>(&d), 0, sizeof d);
    if (InitDatabase(&d.cb4) != 0) return;
    for (DATA4* (*use)(CQVData&) : {&UseAPMAS, &UseAPBAL, &UseAPTRN, &UseISRUN, &UseSTMAS, &UseSTLOC, &UseSTCRD})
      if (use(d) == nullptr) return;
    OpenApClones(&d, true);
    APTRN_FLD* f = NewHeaderFor(d, "V0002", "3", "RR", "20260415", "N");
    if (f == nullptr) return;
    f4assignLong(f->paytrm, 30);
    f4assignDouble(f->vatrat, 7);
    StampAptrnUser(&d);
    if (AppendApDocumentHeader(&d, "RR", stopAt > 0) != 1) return;
    const std::string number = TrimmedRight(f4str(f->docnum));
    SelectSTMAS1(d);
    if (d4seek(d.STMAS_data, PadText("RIC-0001", 20).c_str()) != 0) return;
    arm(number);
    ApLineEdit edit;
    StartApLine(&d, kApCreditPurchase, edit, "01");
    STCRD_FLD* s = GetFldSTCRD(d);
    f4assign(s->stkcod, "RIC-0001");
    f4assign(s->tqucod, f4str(d4field(d.STMAS_data, "QUCOD")));
    f4assignDouble(s->tfactor, 1);
    f4assign(s->vatcod, "1");
    f4assignDouble(s->trnqty, 10);
    f4assignDouble(s->unitpr, 100);
    f4assignDouble(s->trnval, 1000);
    if (AddApLine(&d, kApCreditPurchase) != 1) return;
    WriteScope save;
    if (save.Append(d.STCRD_data) == 0) save.Commit();
  });
}

// A credit purchase whose entry never kept a line, killed in its first
// line's save, is dropped by Edit in its window with its number given back;
// one saved on its own by the plain Save is kept and edited.
TEST_F(PaymentLinesTest, APurchaseKilledInItsFirstLinesSaveIsDroppedWhenOpenedInItsWindow) {
  const qvtest::KilledLinesSide purchases = {
      .documents = "APTRN",
      .party = {"APMAS", "APBAL", "SUPCOD", "V0002", kApGroupCreditPurchase, "2110-00"},
      .item = "RIC-0001"};
  CApDocFrame* frame = nullptr;
  const auto editInWindow = [this, &frame](const std::string& number) -> CDataForm* {
    frame = open<CApDocFrame>(kCmdCreditPurchases);
    if (frame == nullptr) return nullptr;
    CApDocForm* form = frame->DocForm();
    clickWhenEnabled(frame, kCmdLast);
    if (TrimmedRight(f4str(d4field(form->currentTable, "DOCNUM"))) != number) {
      ADD_FAILURE() << "the last document is not " << number;
      return nullptr;
    }
    clickWhenEnabled(frame, kCmdEdit);
    return form;
  };
  for (int stopAt : {0, 1}) {
    SCOPED_TRACE("killed after write " + std::to_string(stopAt));
    qvtest::RunKilledInFirstLineCase(install.data(), boxes, purchases, "RR",
                                     {.dieInFirstLine = &BuyAndDieInFirstLine, .editInWindow = editInWindow}, stopAt);
    delete frame;
    frame = nullptr;
    Settle();
  }
  // One its clerk kept with no line (F9 on its lines) no longer says its
  // lines follow: opened again, it is edited.
  frame = open<CApDocFrame>(kCmdCreditPurchases);
  ASSERT_NE(frame, nullptr);
  CApDocForm* own = frame->DocForm();
  clickButton(frame, kCmdAdd);
  type(own, "SUPCOD", "V0002");
  key(Qt::Key_Tab);
  own->RunCommand(kCmdSaveResume);
  Settle();
  ASSERT_EQ(own->activeGrid, own->LinesGrid()) << ::testing::PrintToString(boxes.numbers);
  const std::string kept = TrimmedRight(f4str(d4field(own->currentTable, "DOCNUM")));
  EXPECT_EQ(Trimmed(stored("APTRN", "DOCNUM", kept, "NXTSEQ")), "0");  // its lines follow
  CGridCtrl* g = own->Grid(own->LinesGrid())->Ctrl();
  if (g->EditorWindow() != nullptr) QTest::keyClick(target(g), Qt::Key_Escape);  // the empty new row
  Settle();
  QTest::keyClick(target(g), Qt::Key_F9);
  Settle();
  ASSERT_EQ(own->GetMode(), 0) << ::testing::PrintToString(boxes.numbers);
  EXPECT_EQ(stored("APTRN", "DOCNUM", kept, "NXTSEQ"), "");
  delete frame;
  frame = nullptr;
  Settle();
  CDataForm* again = editInWindow(kept);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->GetMode(), 2);
  EXPECT_EQ(qvtest::CountStored(install.data() + "/APTRN", "DOCNUM", kept), 1);
  again->RunCommand(kCmdCancel);
  Settle();
  delete frame;
  Settle();
}

// A credit purchase killed between its lines, finished when opened to edit
// in its window: the newest document, the last of the window's.
TEST_F(PaymentLinesTest, APurchaseKilledBeforeItsLinesEndedIsFinishedWhenOpenedInItsWindow) {
  const qvtest::KilledLinesSide purchases = {
      .documents = "APTRN",
      .party = {"APMAS", "APBAL", "SUPCOD", "V0002", kApGroupCreditPurchase, "2110-00"},
      .item = "RIC-0001",
      .itemMoved = 10,
      .movedByTheLine = false,
      .amount = "1000.00",
      .net = "1070.00",
      .partyMoved = 1070,
      .accountMoved = -1070};
  const auto editInWindow = [this](const std::string& number) -> CDataForm* {
    CApDocFrame* frame = open<CApDocFrame>(kCmdCreditPurchases);
    if (frame == nullptr) return nullptr;
    CApDocForm* form = frame->DocForm();
    clickWhenEnabled(frame, kCmdLast);
    if (TrimmedRight(f4str(d4field(form->currentTable, "DOCNUM"))) != number) {
      ADD_FAILURE() << "the last document is not " << number;
      return nullptr;
    }
    clickWhenEnabled(frame, kCmdEdit);
    return form;
  };
  qvtest::RunKilledBetweenLinesCase(
      install.data(), boxes, purchases,
      {.dieBetweenLines = [this] { return buyAndDie("V0002", "RIC-0001", 10, 100); }, .editInWindow = editInWindow});
}

// A payment killed after its cash line, before its lines ended: opened in
// its window and its lines left as a clerk leaves them, it reaches the
// supplier's balance, the period's payments and the ledger.
TEST_F(PaymentLinesTest, APaymentKilledAfterItsLinesMovesTheBalanceWhenEndedInItsWindow) {
  ASSERT_NEAR(creditPurchase("V0002"), 1070.00, 0.001);
  const auto before = supplierFigures("V0002");
  const std::map<std::string, double> ledgerBefore = ledger();
  const std::string number = payAndDie("V0002", "RR0000001", 1070);
  ASSERT_FALSE(number.empty());
  EXPECT_EQ(stored("APTRN", "DOCNUM", "RR0000001", "REMAMT"), "0.00");
  EXPECT_EQ(supplierFigures("V0002"), before);

  CApDocFrame* frame = open<CApDocFrame>(kCmdPayments);
  ASSERT_NE(frame, nullptr);
  CApDocForm* form = frame->DocForm();
  // The newest document, the last of the window's.
  clickWhenEnabled(frame, kCmdLast);
  ASSERT_EQ(TrimmedRight(f4str(d4field(form->currentTable, "DOCNUM"))), number);
  boxes.answers[kAskPaysNothing] = kButtonNo;
  clickWhenEnabled(frame, kCmdEdit);
  ASSERT_EQ(form->GetMode(), 2) << ::testing::PrintToString(boxes.numbers);
  form->RunCommand(kCmdSaveResume);
  Settle();
  for (int i = 0; i < 4 && form->GetMode() != 0; ++i) {
    CGridCtrl* g = form->activeGrid >= 0 ? form->Grid(form->activeGrid)->Ctrl() : nullptr;
    if (g != nullptr)
      QTest::keyClick(target(g), Qt::Key_Escape);
    else
      QTest::keyClick(top(), Qt::Key_Escape);
    Settle();
  }
  ASSERT_EQ(form->GetMode(), 0) << ::testing::PrintToString(boxes.numbers);

  EXPECT_EQ(stored("APTRN", "DOCNUM", number, "NETAMT"), "1070.00");
  EXPECT_EQ(stored("APTRN", "DOCNUM", number, "CHQPAY"), "1070.00");
  const auto after = supplierFigures("V0002");
  EXPECT_NEAR(after.first, before.first - 1070, 0.001);
  EXPECT_NEAR(after.second, before.second + 1070, 0.001);
  std::map<std::string, double> moved = ledger();
  for (const auto& [account, amount] : ledgerBefore) moved[account] -= amount;
  EXPECT_NEAR(moved["2110-00"], 1070.00, 0.001);
  EXPECT_NEAR(moved["1111-00"], -1070.00, 0.001);
}

// A payment killed after its purchase was picked, before any payment line:
// the purchase stands paid by a payment that paid nothing. Edit on it in
// its window finishes it as leaving it with its documents given back does:
// the purchase is open again, the payment keeps no number and the window
// stands on another document; the supplier's figures are as the purchase
// left them.
TEST_F(PaymentLinesTest, APaymentKilledAfterItsPickGivesItsPurchaseBackWhenOpenedInItsWindow) {
  ASSERT_NEAR(creditPurchase("V0002"), 1070.00, 0.001);
  const auto before = supplierFigures("V0002");
  const std::map<std::string, double> ledgerBefore = ledger();
  const std::string number = payAndDie("V0002", "RR0000001", 1070, false);
  ASSERT_FALSE(number.empty());
  EXPECT_EQ(stored("APTRN", "DOCNUM", "RR0000001", "REMAMT"), "0.00");

  CApDocFrame* frame = open<CApDocFrame>(kCmdPayments);
  ASSERT_NE(frame, nullptr);
  CApDocForm* form = frame->DocForm();
  clickWhenEnabled(frame, kCmdLast);
  ASSERT_EQ(TrimmedRight(f4str(d4field(form->currentTable, "DOCNUM"))), number);
  boxes.numbers.clear();
  clickWhenEnabled(frame, kCmdEdit);
  Settle();
  EXPECT_EQ(form->GetMode(), 0);
  EXPECT_EQ(boxes.numbers, std::vector<int>{});
  EXPECT_NE(TrimmedRight(f4str(d4field(form->currentTable, "DOCNUM"))), number);
  EXPECT_EQ(stored("APTRN", "DOCNUM", number, "DOCNUM"), "<none>");
  EXPECT_EQ(stored("APRCPIT", "RCPNUM", number, "DOCNUM"), "<none>");
  EXPECT_EQ(stored("APTRN", "DOCNUM", "RR0000001", "REMAMT"), "1070.00");
  EXPECT_EQ(stored("APTRN", "DOCNUM", "RR0000001", "CMPLAPP"), "N");
  EXPECT_EQ(supplierFigures("V0002"), before);
  EXPECT_EQ(ledger(), ledgerBefore);
}

// A payment pays its purchase in cash, the type chosen from the list its
// payment column opens. The line is stored as it is entered, Esc posts the
// payment: the purchase is settled and the ledger has the cash account
// against the supplier's.
TEST_F(PaymentLinesTest, ACashLineTakesItsTypeFromTheListAndPaysThePurchase) {
  ASSERT_NEAR(creditPurchase("V0002"), 1070.00, 0.001);  // 10 x 100 and 7 % VAT
  const std::string purchase = "RR0000001";
  ASSERT_EQ(stored("APTRN", "DOCNUM", purchase, "REMAMT"), "1070.00");
  const std::map<std::string, double> before = ledger();
  CApDocFrame* frame = open<CApDocFrame>(kCmdPayments);
  ASSERT_NE(frame, nullptr);
  CApDocForm* form = frame->DocForm();
  const std::string number = settling(frame, "SUPCOD", "V0002");
  ASSERT_EQ(stored("APRCPIT", "RCPNUM", number, "DOCNUM"), purchase);
  CGridCtrl* paid = form->Grid(form->GridOfSection("RCPIT"))->Ctrl();
  EXPECT_NE(shown(paid, paid->GetFixedRowCount()).find(purchase), std::string::npos)
      << shown(paid, paid->GetFixedRowCount());
  CGridCtrl* lines = form->Grid(form->GridOfSection("RCVCQ"))->Ctrl();
  // Leaving the paid documents with nothing paid goes on to the payment
  // lines; each stored line opens the next one's type list.
  boxes.answers[kAskPaysNothing] = kButtonNo;
  answerRows({"PC", ""});
  key(Qt::Key_Escape);
  ASSERT_TRUE(qvtest::WaitFor([&] { return lines->EditorWindow() != nullptr; }, 3)) << seen(lines);
  row(lines, {{"Amount Paid", "1070"}}, "Amount Paid");
  EXPECT_EQ(listsShown, 2);  // the last closed with nothing chosen
  Settle();
  for (int i = 0; i < 2 && form->GetMode() != 0; ++i) key(Qt::Key_Escape);
  ASSERT_EQ(form->GetMode(), 0) << ::testing::PrintToString(boxes.numbers);
  answerer.stop();

  const std::string tail = number.substr(0, 10);
  EXPECT_EQ(stored("APRCPCQ", "CHQNUM", "PC" + tail, "PAYAMT"), "1070.00");
  EXPECT_EQ(stored("APTRN", "DOCNUM", number, "RCVAMT"), "1070.00");
  EXPECT_EQ(stored("APTRN", "DOCNUM", number, "NETAMT"), "1070.00");
  EXPECT_EQ(stored("APTRN", "DOCNUM", number, "REMAMT"), "0.00");
  EXPECT_EQ(stored("APTRN", "DOCNUM", purchase, "REMAMT"), "0.00");
  EXPECT_EQ(stored("APTRN", "DOCNUM", purchase, "CMPLAPP"), "Y");
  // The supplier's 2110-00 paid down from cash, 1111-00.
  std::map<std::string, double> moved = movedSince(before);
  EXPECT_NEAR(moved["2110-00"], 1070.00, 0.001);
  EXPECT_NEAR(moved["1111-00"], -1070.00, 0.001);
  EXPECT_NEAR(sum(moved), 0, 0.001);
}

// A double click on the empty row of a browsing payment's lines (its
// header just saved by F9) starts a new line there, as in the line grids:
// its type list opens at once. Left without a line, the payment is gone.
TEST_F(PaymentLinesTest, ADoubleClickOnTheEmptyLineRowStartsAPaymentLine) {
  ASSERT_NEAR(creditPurchase("V0002"), 1070.00, 0.001);  // something to pay
  CApDocFrame* frame = open<CApDocFrame>(kCmdPayments);
  ASSERT_NE(frame, nullptr);
  CApDocForm* form = frame->DocForm();
  clickButton(frame, kCmdAdd);
  type(form, "SUPCOD", "V0002");
  key(Qt::Key_Tab);
  key(Qt::Key_F9);
  ASSERT_EQ(form->GetMode(), 0) << ::testing::PrintToString(boxes.numbers);
  const std::string number = TrimmedRight(f4str(d4field(form->currentTable, "DOCNUM")));
  ASSERT_EQ(stored("APTRN", "DOCNUM", number, "DOCNUM"), number);
  CGridCtrl* lines = form->Grid(form->GridOfSection("RCVCQ"))->Ctrl();
  answerRows({""});
  GridRect r;
  ASSERT_TRUE(lines->GetCellRect(lines->GetFixedRowCount(), 1, &r));
  QTest::mouseDClick(lines, Qt::LeftButton, Qt::NoModifier, QPoint(r.left + 4, r.top + 4));
  EXPECT_TRUE(qvtest::WaitFor([&] { return listsShown == 1; }, 3)) << seen(lines);
  Settle();
  // Left with no line, the payment keeps no number.
  for (int i = 0; i < 2 && form->GetMode() != 0; ++i) QTest::keyClick(target(lines), Qt::Key_Escape), Settle();
  answerer.stop();
  EXPECT_EQ(form->GetMode(), 0);
  EXPECT_EQ(stored("APTRN", "DOCNUM", number, "DOCNUM"), "<none>");
}

// A payment whose cash is typed in its header, before the purchase it
// pays is picked: its save moves the supplier's balance and the ledger at
// once, and picking the purchase settles it without moving them again.
TEST_F(PaymentLinesTest, CashTypedInTheHeaderMovesTheSuppliersBalance) {
  ASSERT_NEAR(creditPurchase("V0002"), 1070.00, 0.001);
  const std::string purchase = "RR0000001";
  const double balance = std::atof(stored("APMAS", "SUPCOD", "V0002", "BALANCE").c_str());
  const std::map<std::string, double> before = ledger();
  CApDocFrame* frame = open<CApDocFrame>(kCmdPayments);
  ASSERT_NE(frame, nullptr);
  CApDocForm* form = frame->DocForm();
  clickButton(frame, kCmdAdd);
  type(form, "SUPCOD", "V0002");
  key(Qt::Key_Tab);
  type(form, "CSHPAY", "1070");
  key(Qt::Key_Tab);
  key(Qt::Key_F9);
  ASSERT_EQ(form->GetMode(), 0) << ::testing::PrintToString(boxes.numbers);
  const std::string number = TrimmedRight(f4str(d4field(form->currentTable, "DOCNUM")));
  EXPECT_EQ(stored("APTRN", "DOCNUM", number, "NETAMT"), "1070.00");
  EXPECT_NEAR(std::atof(stored("APMAS", "SUPCOD", "V0002", "BALANCE").c_str()), balance - 1070.00, 0.001);
  pickOpenDocument(form->Grid(form->GridOfSection("RCPIT"))->Ctrl());
  for (int i = 0; i < 2 && form->GetMode() != 0; ++i) key(Qt::Key_Escape);
  ASSERT_EQ(form->GetMode(), 0) << ::testing::PrintToString(boxes.numbers);
  EXPECT_EQ(stored("APTRN", "DOCNUM", number, "RCVAMT"), "1070.00");
  EXPECT_EQ(stored("APTRN", "DOCNUM", number, "REMAMT"), "0.00");
  EXPECT_EQ(stored("APTRN", "DOCNUM", purchase, "REMAMT"), "0.00");
  EXPECT_NEAR(std::atof(stored("APMAS", "SUPCOD", "V0002", "BALANCE").c_str()), balance - 1070.00, 0.001);
  std::map<std::string, double> moved = movedSince(before);
  EXPECT_NEAR(moved["2110-00"], 1070.00, 0.001);
  EXPECT_NEAR(moved["1111-00"], -1070.00, 0.001);
  EXPECT_NEAR(sum(moved), 0, 0.001);
}

// A payment pays its purchase in one line of each kind, each type chosen
// from the list its payment column opens: cash, a new cheque, a bank
// transfer and the 3 % tax withheld on the 1,000.00 before VAT. Each line
// is stored as it is entered, Esc posts the payment: the purchase is
// settled, the cheque waits in the bank file on the supplier's cheque
// total, and the ledger has each line on its own account against the
// supplier's 2110-00.
TEST_F(PaymentLinesTest, CashChequeTransferAndWithholdingLinesEachTakeTheirType) {
  ASSERT_NEAR(creditPurchase("V0002"), 1070.00, 0.001);
  const std::string purchase = "RR0000001";
  const std::map<std::string, double> before = ledger();
  CApDocFrame* frame = open<CApDocFrame>(kCmdPayments);
  ASSERT_NE(frame, nullptr);
  CApDocForm* form = frame->DocForm();
  const std::string number = settling(frame, "SUPCOD", "V0002");
  ASSERT_EQ(stored("APRCPIT", "RCPNUM", number, "DOCNUM"), purchase);
  RunPayLineKindCases(form, kPayments, number, purchase, "1070.00", "V0002", before);
}

// A payment left without paying anything for the purchase picked into it:
// leaving each grid asks; no goes on to (or stays in) the payment lines,
// yes gives the purchase back whole, and nothing stays half-settled: the
// payment, settling and paying nothing, is not kept.
TEST_F(PaymentLinesTest, APaymentThatPaysNothingGivesItsPurchaseBackWhenLeft) {
  ASSERT_NEAR(creditPurchase("V0002"), 1070.00, 0.001);
  const std::string balance = stored("APMAS", "SUPCOD", "V0002", "BALANCE");
  CApDocFrame* frame = open<CApDocFrame>(kCmdPayments);
  ASSERT_NE(frame, nullptr);
  const std::string number = settling(frame, "SUPCOD", "V0002");
  RunLeftWithNothingCase(frame->DocForm(), kPayments, number, "RR0000001", "1070.00", "V0002", balance);
}

// Prints go to the preview.
class PreviewedPrints : public RwtDialogs {
 public:
  bool AskOutput(int* choice) override {
    *choice = 1;
    return true;
  }
};

// A payment withholds 3 % of its purchase's 1,000.00 before VAT as a line
// of the withholding type, and pays the rest in cash: the withheld 30.00 is
// the payment's tax, not money paid out, and ending the lines starts its
// certificate, which the clerk fills in (base and rate) and which prints
// the figures of the payment. The tax is owed on 2140-00 once.
TEST_F(PaymentLinesTest, AWithholdingLineIsThePaymentsTaxAndStartsItsCertificate) {
  ASSERT_NEAR(creditPurchase("V0002"), 1070.00, 0.001);  // 1,000.00 and 7 % VAT
  const std::string purchase = "RR0000001";
  const std::map<std::string, double> before = ledger();
  const double base = 1000.00, withheld = 30.00;
  CApDocFrame* frame = open<CApDocFrame>(kCmdPayments);
  ASSERT_NE(frame, nullptr);
  CApDocForm* form = frame->DocForm();
  const std::string number = settling(frame, "SUPCOD", "V0002");
  ASSERT_EQ(stored("APRCPIT", "RCPNUM", number, "DOCNUM"), purchase);
  CGridCtrl* lines = form->Grid(form->GridOfSection("RCVCQ"))->Ctrl();
  boxes.answers[kAskPaysNothing] = kButtonNo;
  int slips = 0;
  fillDetails = [&](CDataDlg* dlg) {
    if (dlg->findChild<CFieldEdit*>(QStringLiteral("ISFLD->AMT1")) == nullptr) return;
    ++slips;
    for (const auto& [field, value] : std::vector<std::pair<const char*, const char*>>{
             {"ISTAX->TAXTYP", "S53"}, {"ISFLD->DESC", "Transport"}, {"ISFLD->AMT1", "1000"},
             {"ISTAX->TAXRAT", "3"}, {"ISTAX->TAXCOND", "1"}})
      typeInto(dlg->findChild<CFieldEdit*>(QString::fromLatin1(field)), value);
  };
  answerRows({"TS", "PC", ""});
  key(Qt::Key_Escape);
  ASSERT_TRUE(qvtest::WaitFor([&] { return lines->EditorWindow() != nullptr; }, 3)) << seen(lines);
  row(lines, {{"Amount Paid", "30"}}, "Amount Paid");
  row(lines, {{"Amount Paid", "1040"}}, "Amount Paid");
  Settle();
  for (int i = 0; i < 2 && form->GetMode() != 0; ++i) key(Qt::Key_Escape);
  ASSERT_EQ(form->GetMode(), 0) << ::testing::PrintToString(boxes.numbers);
  answerer.stop();
  fillDetails = nullptr;

  EXPECT_EQ(slips, 1);
  EXPECT_EQ(stored("APTRN", "DOCNUM", number, "TAX"), "30.00");
  EXPECT_EQ(stored("APTRN", "DOCNUM", number, "CHQPAY"), "1040.00");
  EXPECT_EQ(stored("APTRN", "DOCNUM", number, "NETAMT"), "1070.00");
  EXPECT_EQ(stored("APTRN", "DOCNUM", number, "REMAMT"), "0.00");
  EXPECT_EQ(stored("APTRN", "DOCNUM", purchase, "REMAMT"), "0.00");
  const std::vector<qvtest::RegisterSlip> slipped = qvtest::SlipsInRegister("202603", "S53 ", number);
  ASSERT_EQ(slipped.size(), 1u);
  EXPECT_DOUBLE_EQ(slipped[0].amount, base);
  EXPECT_DOUBLE_EQ(slipped[0].rate, 3);
  EXPECT_DOUBLE_EQ(slipped[0].tax, withheld);
  EXPECT_EQ(slipped[0].payee, "V0002");
  std::map<std::string, double> moved = movedSince(before);
  EXPECT_NEAR(moved["2110-00"], 1070.00, 0.001);
  EXPECT_NEAR(moved["2140-00"], -withheld, 0.001);
  EXPECT_NEAR(moved["1111-00"], -1040.00, 0.001);
  EXPECT_NEAR(sum(moved), 0, 0.001);

  // The certificate from the payment's window.
  const auto globals = GlobalReportCallbacks;
  InstallReportCallbackFamilies({kSharedReportCallbacks, kMasterReportCallbacks});
  PreviewedPrints toScreen;
  std::vector<std::string> previews;
  SetReportPathVariables(install.data(), install.secure());
  SetReportDialogs(&toScreen);
  SetReportPreviewHook([&](const RwtPreviewRequest& r) {
    std::ifstream in(r.path, std::ios::binary);
    previews.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  });
  main->resize(1600, 900);  // the whole toolbar in reach
  Settle();
  clickButton(frame, kCmdApWhtCertificate);
  SetReportPreviewHook(nullptr);
  SetReportDialogs(nullptr);
  SetReportPathVariables("", "");
  GlobalReportCallbacks = globals;
  ASSERT_EQ(previews.size(), 1u) << ::testing::PrintToString(boxes.numbers);
  EXPECT_NE(previews[0].find("1,000.00"), std::string::npos) << previews[0];
  EXPECT_NE(previews[0].find("30.00"), std::string::npos) << previews[0];
}

}  // namespace
