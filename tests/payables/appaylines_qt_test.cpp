// A payment's payment lines as a clerk types them, in its window opened
// from the menu on the installed demonstration company: the credit
// purchase it settles typed through its own window first.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "../receivables/paylines_fixture.h"
#include "data/company.h"
#include "forms/codetable.h"
#include "forms/custcheck.h"
#include "forms/globaltables.h"
#include "forms/mastercheck.h"
#include "forms/remarks_qt.h"
#include "forms/sharedcallbacks.h"
#include "forms/sharedlists.h"
#include "forms/subscreen_qt.h"
#include "grid/masterlists_qt.h"
#include "payables/apdocform_qt.h"
#include "payables/apmas_qt.h"
#include "qvtables.h"

namespace {

constexpr unsigned kCmdCreditPurchases = 45010;
constexpr unsigned kCmdPayments = 45008;
constexpr int kAskPaysNothing = 9901;

class PaymentLinesTest : public qvtest::PaymentWindowTest {
 protected:
  void SetUp() override {
    qvtest::ArWindowTest::SetUp();
    InstallScreenCallbackFamilies({kCodeCheckCallbacks, kSharedValidatorCallbacks, kSharedEntryCallbacks,
                                   kCodeTableCallbacks, kSharedListCallbacks, kCustomerCheckCallbacks,
                                   kRemarkCallbacks, kMasterCallbacks, kMasterListCallbacks});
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
  // The heading of the grid's focus column, both rows.
  static std::string heading(CGridCtrl* g) {
    const int col = g->GetFocusCell().col;
    return Trimmed(g->GetItemText(0, col)) + " " + Trimmed(g->GetItemText(1, col));
  }
  // A row typed column by column: the text for each heading that has one,
  // the others as they come, up to the heading last left with Enter.
  void row(CGridCtrl* g, const std::map<std::string, std::string>& texts, const std::string& last) {
    for (int i = 0; i < 12 && g->EditorWindow() != nullptr && heading(g) != last; ++i) {
      auto it = texts.find(heading(g));
      cell(g, it != texts.end() ? it->second : std::string());
    }
    ASSERT_EQ(heading(g), last) << seen(g) << ::testing::PrintToString(boxes.numbers);
    auto it = texts.find(last);
    cell(g, it != texts.end() ? it->second : std::string(), Qt::Key_Return);
  }
  double creditPurchase(const char* supplier);
  std::string paymentSettling(CApDocFrame* frame, const char* supplier);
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

// A new payment to the supplier with its open purchase picked into it:
// Add, the supplier, F9, a double click on the paid documents, Enter on
// the purchase's row (its amount as offered) and Proceed. Its number.
std::string PaymentLinesTest::paymentSettling(CApDocFrame* frame, const char* supplier) {
  CApDocForm* form = frame->DocForm();
  clickButton(frame, kCmdAdd);
  type(form, "SUPCOD", supplier);
  key(Qt::Key_Tab);
  key(Qt::Key_F9);
  EXPECT_EQ(form->GetMode(), 0) << ::testing::PrintToString(boxes.numbers);
  const std::string number = TrimmedRight(f4str(d4field(form->currentTable, "DOCNUM")));
  pickOpenDocument(form->Grid(form->GridOfSection("RCPIT"))->Ctrl());
  return number;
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
  const std::string number = paymentSettling(frame, "V0002");
  ASSERT_EQ(stored("APRCPIT", "RCPNUM", number, "DOCNUM"), purchase);
  CGridCtrl* lines = form->Grid(form->GridOfSection("RCVCQ"))->Ctrl();
  // Leaving the paid documents with nothing paid goes on to the payment
  // lines; each stored line opens the next one's type list.
  boxes.answers[kAskPaysNothing] = kButtonNo;
  answerRows({"PC", ""});
  key(Qt::Key_Escape);
  ASSERT_TRUE(qvtest::WaitFor([&] { return lines->EditorWindow() != nullptr; }, 3)) << seen(lines);
  row(lines, {{"Amount Paid", "1070"}}, "Amount Paid");
  EXPECT_GE(listsShown, 2);  // the last closed with nothing chosen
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
  std::map<std::string, double> moved = ledger();
  for (const auto& [account, amount] : before) moved[account] -= amount;
  EXPECT_NEAR(moved["2110-00"], 1070.00, 0.001);
  EXPECT_NEAR(moved["1111-00"], -1070.00, 0.001);
  double total = 0;
  for (const auto& [account, amount] : moved) total += amount;
  EXPECT_NEAR(total, 0, 0.001);
}

// A payment left without paying anything for the purchase picked into it:
// leaving each grid asks; no goes on to (or stays in) the payment lines,
// yes gives the purchase back whole, and nothing stays half-settled.
TEST_F(PaymentLinesTest, APaymentThatPaysNothingGivesItsPurchaseBackWhenLeft) {
  ASSERT_NEAR(creditPurchase("V0002"), 1070.00, 0.001);
  const std::string purchase = "RR0000001";
  const std::string balance = stored("APMAS", "SUPCOD", "V0002", "BALANCE");
  CApDocFrame* frame = open<CApDocFrame>(kCmdPayments);
  ASSERT_NE(frame, nullptr);
  CApDocForm* form = frame->DocForm();
  const std::string number = paymentSettling(frame, "V0002");
  ASSERT_EQ(stored("APTRN", "DOCNUM", purchase, "REMAMT"), "0.00");
  CGridCtrl* lines = form->Grid(form->GridOfSection("RCVCQ"))->Ctrl();
  auto asked = [&] { return std::count(boxes.numbers.begin(), boxes.numbers.end(), kAskPaysNothing); };
  auto leave = [&] {
    const auto before = asked();
    for (int i = 0; i < 2 && asked() == before; ++i) {
      QTest::keyClick(target(lines), Qt::Key_Escape);
      Settle();
    }
  };
  boxes.answers[kAskPaysNothing] = kButtonNo;
  answerRows({""});
  key(Qt::Key_Escape);
  ASSERT_TRUE(qvtest::WaitFor([&] { return listsShown == 1; }, 3));
  Settle();
  EXPECT_EQ(asked(), 1);
  EXPECT_EQ(form->GetMode(), 2);
  EXPECT_EQ(form->activeGrid, form->GridOfSection("RCVCQ"));
  leave();
  EXPECT_EQ(asked(), 2);
  EXPECT_EQ(form->GetMode(), 2);
  EXPECT_EQ(stored("APTRN", "DOCNUM", purchase, "REMAMT"), "0.00");
  boxes.answers[kAskPaysNothing] = kButtonYes;
  leave();
  EXPECT_EQ(asked(), 3);
  EXPECT_EQ(form->GetMode(), 0);
  answerer.stop();
  EXPECT_EQ(stored("APTRN", "DOCNUM", purchase, "REMAMT"), "1070.00");
  EXPECT_EQ(stored("APTRN", "DOCNUM", purchase, "PAYAMT"), "0.00");
  EXPECT_EQ(stored("APTRN", "DOCNUM", purchase, "CMPLAPP"), "N");
  EXPECT_EQ(stored("APRCPIT", "RCPNUM", number, "DOCNUM"), "<none>");
  EXPECT_EQ(stored("APTRN", "DOCNUM", number, "RCVAMT"), "0.00");
  EXPECT_EQ(stored("APTRN", "DOCNUM", number, "REMAMT"), "0.00");
  EXPECT_NE(stored("APTRN", "DOCNUM", number, "DOCSTAT"), "R");
  EXPECT_EQ(stored("APMAS", "SUPCOD", "V0002", "BALANCE"), balance);
}

}  // namespace
