// A receipt's payment lines as a clerk types them, in its window opened
// from the menu on the installed demonstration company: the invoice it
// settles made through the credit-sale window first.
#include <gtest/gtest.h>

#include <algorithm>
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

namespace {

constexpr unsigned kCmdCreditSales = 45026;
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
    for (unsigned c : {kCmdCreditSales, kCmdReceipts}) UnregisterFrameFactory(c);
    SetSelectListRunner(nullptr);
    qvtest::ArWindowTest::TearDown();
  }
  double creditSale(const char* customer);
  void paymentRow(CGridCtrl* g, const char* number, const char* bank, const char* cheque, const char* received);
};

// The credit sale a receipt settles, typed in its window: two lines with
// VAT included; its net amount.
double ReceiptPaymentTest::creditSale(const char* customer) {
  CArDocFrame* frame = open<CArDocFrame>(kCmdCreditSales);
  if (frame == nullptr) return 0;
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
  const double net = f4double(d4field(form->currentTable, "NETAMT"));
  delete frame;
  Settle();
  return net;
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

}  // namespace
