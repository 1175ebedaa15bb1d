// A receipt's and a cash sale's payment lines as a clerk types them, in
// their windows opened from the menu on the installed demonstration
// company: the invoice a receipt settles made through the credit-sale
// window first, the cash sale typed in its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <string>
#include <tuple>

#include "data/company.h"
#include "forms/globaltables.h"
#include "forms/sharedcallbacks.h"
#include "forms/subscreen_qt.h"
#include "paylines_fixture.h"
#include "qvdef.h"
#include "receivables/ardocform_qt.h"
#include "receivables/armas_qt.h"
#include "base/textutil.h"
#include "data/actlog.h"
#include "data/runno.h"
#include "receivables/arheader.h"
#include "receivables/arpost.h"
#include "receivables/arreceipt.h"
#include "stock/tradeside.h"
#include "support/processes.h"
#include "qvtable_armas.h"
#include "qvtable_arbal.h"
#include "qvtable_arrcpcq.h"
#include "qvtable_arrcpit.h"
#include "qvtable_artrn.h"
#include "qvtable_bkmas.h"
#include "qvtable_bktrn.h"
#include "qvtable_glacc.h"
#include "qvtable_gljnl.h"
#include "qvtable_gljnlit.h"
#include "qvtable_isrun.h"
#include "qvtable_isvat.h"

namespace {

constexpr unsigned kCmdCreditSales = 45026;
constexpr unsigned kCmdCashSales = 45025;
constexpr unsigned kCmdReceipts = 45024;
constexpr int kAskReceivesNothing = 9900;

// The receipt window for the cases both sides run.
const qvtest::PayLinesSide kReceipts = {.line = &qvtest::PayLineKind::receipt,
                                        .askNothing = kAskReceivesNothing,
                                        .linesSection = "IVCCQ",
                                        .documents = "ARTRN",
                                        .items = "ARRCPIT",
                                        .lines = "ARRCPCQ",
                                        .lineAmount = "RCVAMT",
                                        .settledTotal = "IVCAMT",
                                        .amountHeading = "Amount Received",
                                        .chequeBank = "Bank ",
                                        .master = "ARMAS",
                                        .partyField = "CUSCOD",
                                        .chequeTotal = "CHQRCV",
                                        .partyAccount = "1121-00",
                                        .sign = +1};

class ReceiptPaymentTest : public qvtest::PaymentWindowTest {
 protected:
  void SetUp() override {
    qvtest::ArWindowTest::SetUp();
    InstallDocumentCallbacks();
    RegisterReceivablesFrames();
    RegisterFormBrowseList();
    // Sales go below the stock on hand without asking.
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    DATA4* info = d4open(&cb, (install.data() + "/ISINFO").c_str());
    ASSERT_NE(info, nullptr);
    ASSERT_EQ(d4top(info), 0);
    f4assign(d4field(info, "NEGALLOW"), "Y");
    ASSERT_EQ(d4write(info, 1, 1), 0);
    code4initUndo(&cb);
    ShowMain();
  }
  void TearDown() override {
    CloseMain();
    for (unsigned c : {kCmdCreditSales, kCmdCashSales, kCmdReceipts}) UnregisterFrameFactory(c);
    SetSelectListRunner(nullptr);
    qvtest::ArWindowTest::TearDown();
  }
  double creditSale(const char* customer);
  // A click on a toolbar button once the window, idle, has enabled it.
  void clickWhenEnabled(CArDocFrame* frame, int command) {
    QToolButton* b = frame->ToolBar()->Button(command);
    ASSERT_NE(b, nullptr) << command;
    qvtest::WaitFor([&] { return b->isEnabled(); }, 3);
    clickButton(frame, command);
  }
  CArDocForm* typeSale(CArDocFrame* frame, const char* customer);
  void paymentRow(CGridCtrl* g, const char* number, const char* bank, const char* cheque, const char* received);
};

// The credit sale a receipt settles, typed in its window: two lines with
// VAT included; its net amount.
double ReceiptPaymentTest::creditSale(const char* customer) {
  CArDocFrame* frame = open<CArDocFrame>(kCmdCreditSales);
  if (frame == nullptr) return 0;
  CArDocForm* form = typeSale(frame, customer);
  if (form == nullptr) return 0;
  const double net = f4double(d4field(form->currentTable, "NETAMT"));
  delete frame;
  Settle();
  return net;
}

// A sale typed in its window (frame), the window left browsing it: two
// lines with VAT included. Its form; null when the lines did not end.
CArDocForm* ReceiptPaymentTest::typeSale(CArDocFrame* frame, const char* customer) {
  CArDocForm* form = frame->DocForm();
  clickButton(frame, kCmdAdd);
  type(form, "CUSCOD", customer);
  type(form, "FLGVAT", "1");
  form->RunCommand(kCmdSaveResume);
  Settle();
  EXPECT_EQ(form->activeGrid, form->LinesGrid());
  CGridCtrl* g = form->Grid(form->LinesGrid())->Ctrl();
  // A sub-screen a cell opens (the unit of the quantity) is confirmed.
  answerRows({});
  for (auto [item, qty, price] : {std::tuple{"RIC-0001", "2", "100"}, std::tuple{"SAU-0001", "3", "50"}}) {
    for (const char* text : {item, "", "01", qty, "", "", price, "", "", ""}) cell(g, text);
  }
  for (int i = 0; i < 2 && form->GetMode() != 0; ++i) {
    QTest::keyClick(target(g), Qt::Key_Escape);
    Settle();
  }
  answerer.stop();
  EXPECT_EQ(form->GetMode(), 0);
  return form->GetMode() == 0 ? form : nullptr;
}

// One payment row as a clerk types it after choosing its type: the number
// (nothing: as the type gave it), the bank, the cheque amount where the row
// asks one, the amount received with Enter; its details confirmed.
void ReceiptPaymentTest::paymentRow(CGridCtrl* g, const char* number, const char* bank, const char* cheque,
                                    const char* received) {
  ASSERT_EQ(g->GetFocusCell().col, 1) << number << " " << seen(g);
  cell(g, number);
  ASSERT_EQ(g->GetFocusCell().col, 2) << number << " " << seen(g) << ::testing::PrintToString(boxes.numbers);
  cell(g, bank);
  if (g->GetFocusCell().col == 4) cell(g, cheque);
  ASSERT_EQ(g->GetFocusCell().col, 5) << number << " " << seen(g) << ::testing::PrintToString(boxes.numbers);
  const int details = detailsShown;
  cell(g, received, Qt::Key_Return);
  EXPECT_EQ(detailsShown, details + 1) << number;
}

// A receipt takes its money in one line of each kind, each type chosen
// from the list its payment column opens: cash, a new cheque, a bank
// transfer and the tax the customer withheld. Each line is stored as it is
// entered, Esc posts the receipt: the invoice is settled, the cheque waits
// in the bank file, and the ledger has each line on its own account
// against the customer's 1121-00.
TEST_F(ReceiptPaymentTest, CashChequeTransferAndWithholdingLinesEachTakeTheirType) {
  const double invoice = creditSale("C0003");
  ASSERT_NEAR(invoice, 350.00, 0.001);  // 2 x 100 + 3 x 50, VAT included
  const std::string sale = "IV0000001";
  ASSERT_EQ(stored("ARTRN", "DOCNUM", sale, "REMAMT"), "350.00");
  const std::map<std::string, double> before = ledger();
  CArDocFrame* frame = open<CArDocFrame>(kCmdReceipts);
  ASSERT_NE(frame, nullptr);
  CArDocForm* form = frame->DocForm();
  // Maximised, the settled documents and the payment lines share the
  // window's height.
  CGridCtrl* payments = form->Grid(form->GridOfSection("IVCCQ"))->Ctrl();
  CGridCtrl* settled = form->Grid(form->GridOfSection("RCPIT"))->Ctrl();
  EXPECT_FALSE(settled->geometry().intersects(payments->geometry()));
  const std::string number = settling(frame, "CUSCOD", "C0003");
  ASSERT_EQ(stored("ARRCPIT", "RCPNUM", number, "DOCNUM"), sale);
  EXPECT_NE(shown(settled, settled->GetFixedRowCount()).find(sale), std::string::npos)
      << shown(settled, settled->GetFixedRowCount());
  RunPayLineKindCases(form, kReceipts, number, sale, "350.00", "C0003", before);
}

// A receipt left without taking any money for the invoice picked into it:
// leaving each grid asks; no goes on to (or stays in) the payment lines,
// yes gives the invoice back whole. Nothing stays half-settled: the invoice
// is open for its net amount, the receipt, settling and receiving
// nothing, is not kept, and the customer's balance is as the sale left it.
TEST_F(ReceiptPaymentTest, AReceiptThatReceivesNothingGivesItsInvoiceBackWhenLeft) {
  ASSERT_NEAR(creditSale("C0003"), 350.00, 0.001);
  const std::string balance = stored("ARMAS", "CUSCOD", "C0003", "BALANCE");
  CArDocFrame* frame = open<CArDocFrame>(kCmdReceipts);
  ASSERT_NE(frame, nullptr);
  const std::string number = settling(frame, "CUSCOD", "C0003");
  RunLeftWithNothingCase(frame->DocForm(), kReceipts, number, "IV0000001", "350.00", "C0003", balance);
}

// Another program picks the customer's invoice into a new receipt as the
// receipt window saves it (the header, then the pick) and is killed before
// any payment line. The receipt's number.
std::string PickAndDie(const char* customer, const std::string& invoice, double amount) {
  return qvtest::RunThenKill([&]() -> std::string {
    static CQVData d;
    std::memset(static_cast<void*>(&d), 0, sizeof d);
    if (InitDatabase(&d.cb4) != 0 || OpenCompanyData(&d) != 0) return {};
    for (DATA4* (*use)(CQVData&) : {&UseARMAS, &UseARBAL, &UseARTRN, &UseARRCPIT, &UseARRCPCQ, &UseISVAT, &UseISRUN,
                                     &UseBKMAS, &UseBKTRN, &UseGLJNL, &UseGLJNLIT, &UseGLACC})
      if (use(d) == nullptr) return {};
    SelectARTRN1(d);
    if (d4seek(d.ARTRN_data, PadText(invoice, 12).c_str()) != 0) return {};
    const long settled = d4recNo(d.ARTRN_data);
    d4blank(d.ARTRN_data);
    ARTRN_FLD* h = GetFldARTRN(d);
    f4assign(h->rectyp, "9");
    f4assign(h->docnum, (std::string("RE") + kNewDocNumber).c_str());
    f4assign(h->docdat, "20260316");
    f4assign(h->duedat, "20260316");
    f4assign(h->cuscod, customer);
    f4assign(h->advnum, "AI");
    PrepareNewTradeDocument(TradeSide::Receivables, &d, true, false);
    StampArtrnUser(&d);
    if (AppendArDocumentHeader(&d, "RE") != 1) return {};
    const std::string number = TrimmedRight(f4str(h->docnum));
    ArDocSnapshot image;
    ArPosting p;
    p.db = &d;
    p.kind = kArReceipt;
    p.image = &image;
    p.vatRate = 7;
    if (WritePickedDocuments(p, {{settled, amount, 0}}, "", nullptr) != 1) return {};
    return number;
  });
}

// A receipt killed after its invoice was picked, before any payment line:
// the invoice stands paid by a receipt that received nothing. Edit on it in
// its window finishes it as leaving it with its documents given back does:
// the invoice is open again, the receipt keeps no number and the window
// stands on another document; the customer's balance is as the sale left
// it.
TEST_F(ReceiptPaymentTest, AReceiptKilledAfterItsPickGivesItsInvoiceBackWhenOpenedInItsWindow) {
  ASSERT_NEAR(creditSale("C0003"), 350.00, 0.001);
  const std::string balance = stored("ARMAS", "CUSCOD", "C0003", "BALANCE");
  const std::map<std::string, double> ledgerBefore = ledger();
  const std::string number = PickAndDie("C0003", "IV0000001", 350);
  ASSERT_FALSE(number.empty());
  EXPECT_EQ(stored("ARTRN", "DOCNUM", "IV0000001", "REMAMT"), "0.00");

  CArDocFrame* frame = open<CArDocFrame>(kCmdReceipts);
  ASSERT_NE(frame, nullptr);
  CArDocForm* form = frame->DocForm();
  clickWhenEnabled(frame, kCmdLast);
  ASSERT_EQ(TrimmedRight(f4str(d4field(form->currentTable, "DOCNUM"))), number);
  boxes.numbers.clear();
  clickWhenEnabled(frame, kCmdEdit);
  Settle();
  EXPECT_EQ(form->GetMode(), 0);
  EXPECT_EQ(boxes.numbers, std::vector<int>{});
  EXPECT_NE(TrimmedRight(f4str(d4field(form->currentTable, "DOCNUM"))), number);
  EXPECT_EQ(stored("ARTRN", "DOCNUM", number, "DOCNUM"), "<none>");
  EXPECT_EQ(stored("ARRCPIT", "RCPNUM", number, "DOCNUM"), "<none>");
  EXPECT_EQ(stored("ARTRN", "DOCNUM", "IV0000001", "REMAMT"), "350.00");
  EXPECT_EQ(stored("ARTRN", "DOCNUM", "IV0000001", "CMPLAPP"), "N");
  EXPECT_EQ(stored("ARMAS", "CUSCOD", "C0003", "BALANCE"), balance);
  EXPECT_EQ(ledger(), ledgerBefore);
}

// While the amount of the invoice picked into a receipt is asked, the
// receipt's window behind its box still shows the receipt: its number and
// customer, not the invoice's, although the table stands on the invoice.
TEST_F(ReceiptPaymentTest, TheReceiptBehindThePickersAmountBoxShowsTheReceipt) {
  ASSERT_NEAR(creditSale("C0003"), 350.00, 0.001);
  CArDocFrame* frame = open<CArDocFrame>(kCmdReceipts);
  ASSERT_NE(frame, nullptr);
  CArDocForm* form = frame->DocForm();
  clickButton(frame, kCmdAdd);
  type(form, "CUSCOD", "C0003");
  key(Qt::Key_Tab);
  key(Qt::Key_F9);
  ASSERT_EQ(form->GetMode(), 0) << ::testing::PrintToString(boxes.numbers);
  const std::string number = TrimmedRight(f4str(d4field(form->currentTable, "DOCNUM")));
  auto shownNumber = [&] {
    auto* edit = form->findChild<CFieldEdit*>(QStringLiteral("DOCNUM"));
    return edit != nullptr ? TrimmedRight(edit->GetWindowText()) : std::string("<none>");
  };
  ASSERT_EQ(shownNumber(), number);
  std::string behindTheBox = "<not asked>";
  std::string tableOnItMeanwhile;
  pickOpenDocument(form->Grid(form->GridOfSection("RCPIT"))->Ctrl(), "IV0000001", [&](CDataDlg&) {
    behindTheBox = shownNumber();
    tableOnItMeanwhile = TrimmedRight(f4str(d4field(form->currentTable, "DOCNUM")));
  });
  EXPECT_EQ(tableOnItMeanwhile, "IV0000001");
  EXPECT_EQ(behindTheBox, number);
  EXPECT_EQ(shownNumber(), number);
  EXPECT_EQ(stored("ARTRN", "DOCNUM", "IV0000001", "REMAMT"), "0.00");
}

// The voucher lines of a document, "side amount", sorted; and the
// customer's receipts of the year as its balance record counts them (the
// RE period fields), read as another program would.
std::vector<std::string> VoucherLines(const std::string& folder, const std::string& number) {
  std::vector<std::string> out;
  qvtest::ForEachStoredRecord(folder + "/GLJNLIT", [&](DATA4* d) {
    if (!d4deleted(d) && TrimmedRight(f4str(d4field(d, "VOUCHER"))) == number)
      out.push_back(Trimmed(f4str(d4field(d, "SIDE"))) + " " + Trimmed(f4str(d4field(d, "AMOUNT"))));
  });
  std::sort(out.begin(), out.end());
  return out;
}
double ReceiptsOfTheYear(const std::string& folder, const std::string& customer) {
  double total = 0;
  qvtest::ForEachStoredRecord(folder + "/ARBAL", [&](DATA4* d) {
    if (d4deleted(d) || TrimmedRight(f4str(d4field(d, "CUSCOD"))) != customer) return;
    for (int i = 1; i <= d4numFields(d); ++i) {
      const std::string name = f4name(d4fieldJ(d, i));
      if (name.size() > 2 && name.compare(0, 2, "RE") == 0 && std::isdigit(static_cast<unsigned char>(name[2])))
        total += f4double(d4fieldJ(d, i));
    }
  });
  return total;
}

// A new receipt whose money is typed in its header (cash; cash and the tax
// the customer withheld; cash and the interest it paid) posts it at its
// first save (F9): the customer's balance, its receipts of the year, the
// voucher and the receivable account 1121-00 move by the receipt's net at
// once. The invoice picked into it afterwards moves none of them again,
// and the receipt cancelled (Alt+C) gives back exactly what it took.
TEST_F(ReceiptPaymentTest, MoneyTypedInAReceiptsHeaderPostsAtItsFirstSave) {
  struct Case {
    std::vector<std::pair<const char*, const char*>> typed;
    std::vector<std::string> voucher;
  };
  const Case cases[] = {
      {{{"CSHRCV", "350"}}, {"0 350.00", "1 350.00"}},
      {{{"CSHRCV", "346.50"}, {"TAX", "3.50"}}, {"0 3.50", "0 346.50", "1 350.00"}},
      {{{"CSHRCV", "360"}, {"INTRCV", "10"}}, {"0 360.00", "1 10.00", "1 350.00"}},
  };
  const std::string folder = install.data();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed.back().first);
    std::string sale;
    {
      CArDocFrame* sales = open<CArDocFrame>(kCmdCreditSales);
      ASSERT_NE(sales, nullptr);
      CArDocForm* typed = typeSale(sales, "C0003");
      ASSERT_NE(typed, nullptr);
      sale = TrimmedRight(f4str(d4field(typed->currentTable, "DOCNUM")));
      delete sales;
      Settle();
    }
    ASSERT_EQ(stored("ARTRN", "DOCNUM", sale, "REMAMT"), "350.00");
    const double balance = std::atof(stored("ARMAS", "CUSCOD", "C0003", "BALANCE").c_str());
    const double received = ReceiptsOfTheYear(folder, "C0003");
    const std::map<std::string, double> before = ledger();

    CArDocFrame* frame = open<CArDocFrame>(kCmdReceipts);
    ASSERT_NE(frame, nullptr);
    CArDocForm* form = frame->DocForm();
    clickButton(frame, kCmdAdd);
    type(form, "CUSCOD", "C0003");
    key(Qt::Key_Tab);
    for (const auto& [field, amount] : c.typed) {
      type(form, field, amount);
      // Tab out of the interest, the header's last field, goes on into the
      // documents: F9 saves from it.
      if (std::string(field) != "INTRCV") key(Qt::Key_Tab);
    }
    key(Qt::Key_F9);
    ASSERT_EQ(form->GetMode(), 0) << ::testing::PrintToString(boxes.numbers);
    const std::string number = TrimmedRight(f4str(d4field(form->currentTable, "DOCNUM")));
    ASSERT_EQ(number.substr(0, 2), "RE");
    // The books against the receipt as it stands on file, after each save.
    auto agree = [&](const char* when) {
      SCOPED_TRACE(when);
      const double net = std::atof(stored("ARTRN", "DOCNUM", number, "NETAMT").c_str()) +
                         std::atof(stored("ARTRN", "DOCNUM", number, "ADVAMT").c_str());
      EXPECT_NEAR(net, 350.00, 0.001);
      EXPECT_NEAR(std::atof(stored("ARMAS", "CUSCOD", "C0003", "BALANCE").c_str()), balance - net, 0.001);
      EXPECT_NEAR(ReceiptsOfTheYear(folder, "C0003"), received + net, 0.001);
      EXPECT_EQ(VoucherLines(folder, number), c.voucher);
      const std::map<std::string, double> moved = movedSince(before);
      EXPECT_NEAR(moved.count("1121-00") != 0 ? moved.at("1121-00") : 0, -net, 0.001);
      EXPECT_NEAR(sum(moved), 0, 0.001);
    };
    agree("saved");
    pickOpenDocument(form->Grid(form->GridOfSection("RCPIT"))->Ctrl(), sale);
    // Leaving the documents (and the payment lines, should they open: the
    // type list closed with nothing chosen).
    answerRows({"", ""});
    for (int i = 0; i < 3 && form->GetMode() != 0; ++i) key(Qt::Key_Escape);
    answerer.stop();
    ASSERT_EQ(form->GetMode(), 0) << ::testing::PrintToString(boxes.numbers);
    EXPECT_EQ(stored("ARRCPIT", "RCPNUM", number, "DOCNUM"), sale);
    EXPECT_EQ(stored("ARTRN", "DOCNUM", sale, "REMAMT"), "0.00");
    EXPECT_EQ(stored("ARTRN", "DOCNUM", number, "DOCSTAT"), "N");
    agree("its invoice picked");

    // The main window active again, as the clerk's click on it makes it.
    QApplication::setActiveWindow(main.get());
    Settle();
    boxes.answers[kMsgAskCancelDocument] = kButtonOk;
    key(Qt::Key_C, Qt::AltModifier);
    EXPECT_EQ(stored("ARTRN", "DOCNUM", number, "DOCSTAT"), "C") << ::testing::PrintToString(boxes.numbers);
    EXPECT_EQ(stored("ARTRN", "DOCNUM", sale, "REMAMT"), "350.00");
    EXPECT_NEAR(std::atof(stored("ARMAS", "CUSCOD", "C0003", "BALANCE").c_str()), balance, 0.001);
    EXPECT_NEAR(ReceiptsOfTheYear(folder, "C0003"), received, 0.001);
    EXPECT_EQ(VoucherLines(folder, number), std::vector<std::string>{});
    for (const auto& [account, amount] : movedSince(before)) EXPECT_NEAR(amount, 0, 0.001) << account;
    delete frame;
    Settle();
  }
}

// A credit sale that a receipt paid is not cancelled: Alt+C on it says so
// (4039) before any check of an edit would refuse it for another reason,
// and the sale stays as it is.
TEST_F(ReceiptPaymentTest, CancelOnAPaidCreditSaleSaysItHasPayments) {
  std::string sale;
  CArDocFrame* sales = open<CArDocFrame>(kCmdCreditSales);
  ASSERT_NE(sales, nullptr);
  CArDocForm* form = typeSale(sales, "C0003");
  ASSERT_NE(form, nullptr);
  sale = TrimmedRight(f4str(d4field(form->currentTable, "DOCNUM")));
  {
    // Paid in cash typed in the receipt's header, the sale picked into it.
    CArDocFrame* receipts = open<CArDocFrame>(kCmdReceipts);
    ASSERT_NE(receipts, nullptr);
    CArDocForm* receipt = receipts->DocForm();
    clickButton(receipts, kCmdAdd);
    type(receipt, "CUSCOD", "C0003");
    key(Qt::Key_Tab);
    type(receipt, "CSHRCV", "350");
    key(Qt::Key_F9);
    ASSERT_EQ(receipt->GetMode(), 0) << ::testing::PrintToString(boxes.numbers);
    pickOpenDocument(receipt->Grid(receipt->GridOfSection("RCPIT"))->Ctrl(), sale);
    answerRows({"", ""});
    for (int i = 0; i < 3 && receipt->GetMode() != 0; ++i) key(Qt::Key_Escape);
    answerer.stop();
    ASSERT_EQ(receipt->GetMode(), 0) << ::testing::PrintToString(boxes.numbers);
    delete receipts;
    Settle();
  }
  ASSERT_EQ(stored("ARTRN", "DOCNUM", sale, "PAYAMT"), "350.00");
  QApplication::setActiveWindow(main.get());
  Settle();
  boxes.numbers.clear();
  boxes.answers[kMsgAskCancelDocument] = kButtonOk;
  key(Qt::Key_C, Qt::AltModifier);
  EXPECT_EQ(boxes.numbers, std::vector<int>{kMsgPaidSaleNotCancelled});
  EXPECT_EQ(form->GetMode(), 0);
  EXPECT_EQ(stored("ARTRN", "DOCNUM", sale, "DOCSTAT"), "N");
  EXPECT_EQ(stored("ARTRN", "DOCNUM", sale, "PAYAMT"), "350.00");
}

// A cash sale paid as the clerk pays it, in its payment lines (Ctrl+F8 on
// the sale just typed, Alt+A, each row typed cell by cell after its type is
// chosen from the list): a cheque whose number is typed with another
// type's code in front, a transfer under the number its type gives, a
// cheque typed with no code at all, and a cheque given up at its details
// (Cancel, then Esc). Each line and its bank record are stored under the
// number its row shows, the chosen type in front and every digit typed
// kept; the given-up row leaves nothing. Esc posts the payment: the sale's
// cheques and cash, the customer's cheques on hand. Alt+D on the first
// cheque's row takes it out again with its bank record.
TEST_F(ReceiptPaymentTest, ACashSaleIsPaidByChequesAndATransferTypedIntoItsPaymentLines) {
  const double onHand = std::atof(stored("ARMAS", "CUSCOD", "C0001", "CHQRCV").c_str());
  CArDocFrame* frame = open<CArDocFrame>(kCmdCashSales);
  ASSERT_NE(frame, nullptr);
  CArDocForm* form = typeSale(frame, "C0001");
  ASSERT_NE(form, nullptr);
  const std::string number = TrimmedRight(f4str(d4field(form->currentTable, "DOCNUM")));
  ASSERT_NEAR(f4double(d4field(form->currentTable, "NETAMT")), 350.00, 0.001);
  CGridCtrl* lines = form->Grid(form->GridOfSection("IVCCQ"))->Ctrl();
  struct Row {
    const char* code;      // chosen from the type list
    const char* typed;     // at the payment number ("": as the type gives it)
    const char* cheque;    // the cheque's amount (null: the row asks none)
    const char* received;  // the amount received
    bool detailsOk;        // the details sub-screen confirmed (else cancelled)
    std::string stored;    // the number on file (empty: nothing stored)
  };
  const Row rows[] = {
      {"QR", "TR5550001", "100", "100", true, "QR5550001"},
      {"TR", "", nullptr, "50", true, "TR" + number.substr(0, 10)},
      {"QR", "5550003", "30", "30", true, "QR5550003"},
      {"QR", "QR5550002", "30", "30", false, ""},
  };
  std::deque<std::string> codes;
  for (const Row& r : rows) {
    codes.push_back(r.code);
    detailButtons.push_back(r.detailsOk ? kDetailsOk : kDetailsCancel);
  }
  answerRows(codes);
  // The main window active again, as the clerk's click on it makes it.
  QApplication::setActiveWindow(main.get());
  Settle();
  key(Qt::Key_F8, Qt::ControlModifier);
  ASSERT_EQ(form->GetMode(), 2);
  ASSERT_EQ(form->activeGrid, form->GridOfSection("IVCCQ"));
  key(Qt::Key_A, Qt::AltModifier);
  ASSERT_TRUE(qvtest::WaitFor([&] { return lines->EditorWindow() != nullptr; }, 3)) << seen(lines);
  double cheques = 0, received = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.typed);
    ASSERT_EQ(heading(lines), "Payment No.") << seen(lines);
    std::map<std::string, std::string> texts = {{"Payment No.", r.typed}, {"Amount Received", r.received}};
    if (r.cheque != nullptr) {
      texts["Bank "] = "01";
      texts["Cheque Amount"] = r.cheque;
    }
    const int details = detailsShown;
    ASSERT_NO_FATAL_FAILURE(row(lines, texts, "Amount Received"));
    EXPECT_EQ(detailsShown, details + 1);
    if (r.stored.empty()) continue;
    received += std::atof(r.received);
    if (r.cheque != nullptr) cheques += std::atof(r.cheque);
  }
  // Esc gives up the row still open at its amount, Esc again ends the lines.
  for (int i = 0; i < 3 && form->GetMode() != 0; ++i) key(Qt::Key_Escape);
  ASSERT_EQ(form->GetMode(), 0) << ::testing::PrintToString(boxes.numbers);
  answerer.stop();

  for (const Row& r : rows) {
    SCOPED_TRACE(r.typed);
    if (r.stored.empty()) {
      EXPECT_EQ(stored("ARRCPCQ", "CHQNUM", r.typed, "RCVAMT"), "<none>");
      EXPECT_EQ(stored("BKTRN", "CHQNUM", r.typed, "CHQSTAT"), "<none>");
      continue;
    }
    EXPECT_EQ(stored("ARRCPCQ", "CHQNUM", r.stored, "RCVAMT"), qvtest::Money(std::atof(r.received)));
    EXPECT_EQ(stored("ARRCPCQ", "CHQNUM", r.stored, "RCPNUM"), number);
    EXPECT_EQ(stored("BKTRN", "CHQNUM", r.stored, "AMOUNT"), qvtest::Money(std::atof(r.received)));
    EXPECT_EQ(stored("BKTRN", "CHQNUM", r.stored, "CUSCOD"), "C0001");
    // A cheque waits on hand to be deposited, wholly applied; a transfer is settled.
    EXPECT_EQ(stored("BKTRN", "CHQNUM", r.stored, "CHQSTAT"), r.cheque != nullptr ? "00" : "19");
    if (r.cheque != nullptr) EXPECT_EQ(stored("BKTRN", "CHQNUM", r.stored, "REMAMT"), "0.00");
  }
  // Nothing stays under the number as typed.
  for (const char* typed : {"TR5550001", "QR50003"}) {
    EXPECT_EQ(stored("ARRCPCQ", "CHQNUM", typed, "RCVAMT"), "<none>") << typed;
    EXPECT_EQ(stored("BKTRN", "CHQNUM", typed, "CHQSTAT"), "<none>") << typed;
  }
  EXPECT_EQ(stored("ARTRN", "DOCNUM", number, "CHQRCV"), qvtest::Money(received));
  EXPECT_EQ(stored("ARTRN", "DOCNUM", number, "CSHRCV"), qvtest::Money(350.00 - received));
  EXPECT_NEAR(std::atof(stored("ARMAS", "CUSCOD", "C0001", "CHQRCV").c_str()), onHand + cheques, 0.001);

  // The first cheque's row taken out: its bank record goes, and with it
  // what the customer has on hand of it.
  QApplication::setActiveWindow(main.get());
  Settle();
  key(Qt::Key_F8, Qt::ControlModifier);
  ASSERT_EQ(form->activeGrid, form->GridOfSection("IVCCQ"));
  // The lines show the numbers stored, in number order, the first one at the focus.
  std::vector<std::string> numbers, listed;
  for (const Row& r : rows)
    if (!r.stored.empty()) numbers.push_back(r.stored);
  std::sort(numbers.begin(), numbers.end());
  for (int at = lines->GetFixedRowCount(); at < lines->GetRowCount(); ++at)
    if (!Trimmed(lines->GetItemText(at, 1)).empty()) listed.push_back(Trimmed(lines->GetItemText(at, 1)));
  EXPECT_EQ(listed, numbers);
  ASSERT_EQ(Trimmed(lines->GetItemText(lines->GetFocusCell().row, 1)), rows[0].stored) << seen(lines);
  QTest::keyClick(lines, Qt::Key_D, Qt::AltModifier);
  Settle();
  for (int i = 0; i < 2 && form->GetMode() != 0; ++i) QTest::keyClick(target(lines), Qt::Key_Escape);
  Settle();
  EXPECT_EQ(form->GetMode(), 0) << ::testing::PrintToString(boxes.numbers);
  EXPECT_EQ(stored("ARRCPCQ", "CHQNUM", rows[0].stored, "RCVAMT"), "<none>");
  EXPECT_EQ(stored("BKTRN", "CHQNUM", rows[0].stored, "CHQSTAT"), "<none>");
  EXPECT_EQ(stored("ARTRN", "DOCNUM", number, "CHQRCV"), qvtest::Money(received - 100));
  EXPECT_NEAR(std::atof(stored("ARMAS", "CUSCOD", "C0001", "CHQRCV").c_str()), onHand + cheques - 100, 0.001);
}

}  // namespace
