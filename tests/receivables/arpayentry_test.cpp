// The payment line being typed: the payment type chosen, the typed number
// (new cheque, a cheque received before, another payment kind), what the
// line may still take and the checks of its amount; the total of a
// deposit's application lines.
#include <gtest/gtest.h>

#include "ar_fixture.h"
#include "data/company.h"
#include "receivables/arpayentry.h"
#include "data/runno.h"
#include "receivables/arreceipt.h"
#include "receivables/arsettle.h"
#include "stock/pickcells.h"
#include "qvtable_arrcpcq.h"
#include "qvtable_bktrn.h"
#include "qvtable_isfld.h"
#include "qvtable_isrun.h"

namespace qvtest {
namespace {

class ArPayEntryTest : public ArFixture {
 protected:
  void SetUp() override {
    ArFixture::SetUp();
    setUpAr();
    for (DATA4* d : {UseISRUN(db), UseBKTRN(db), UseARRCPCQ(db), UseISFLD(db)}) ASSERT_NE(d, nullptr);
    append(db.ISRUN_data, {{"DOCTYP", "ZR"}, {"PREFIX", "CQ"}, {"SHORTNAM", "KB"}, {"SRV_VATTYP", "Y"}});
    append(db.ISRUN_data, {{"DOCTYP", "ZR"}, {"PREFIX", "TR"}, {"SRV_VATTYP", "N"}});
    // A cheque with 200 of its 500 left to apply, one used up, one on a
    // deposit slip already, and a transfer.
    cheque("CQ00000001", 500, 200, "~");
    cheque("CQ00000002", 300, 0, "~");
    cheque("CQ00000003", 300, 300, "BQ0000001");
    cheque("TRRE0000009", 100, 0, "~");
    d4blank(db.ARTRN_data);
    f4assign(d4field(db.ARTRN_data, "DOCNUM"), "RE0000001");
    f4assign(d4field(db.ARTRN_data, "DOCDAT"), "20260310");
    SetWorkingDate("20260315");
    messages.boxes.clear();
  }
  void cheque(const std::string& number, double amount, double left, const std::string& slip) {
    append(db.BKTRN_data, {{"CHQNUM", number}, {"AMOUNT", Num(amount)}, {"REMAMT", Num(left)}, {"REFDOC", slip},
                           {"CHQSTAT", "00"}});
  }
  std::string bank(const char* field) { return f4str(d4field(db.BKTRN_data, field)); }
};

TEST_F(ArPayEntryTest, ChoosingATypeKnowsWhetherItIsBankedAndNumbersOtherKindsByTheDocument) {
  ArPayEntry entry;
  std::string number = "??";
  ASSERT_TRUE(ChooseArPaymentType(&db, "CQ", &entry, &number));
  EXPECT_TRUE(entry.banked);
  EXPECT_EQ(entry.bank, "KB");
  EXPECT_EQ(number, PadText("CQ", 12));
  number = "??";
  ASSERT_TRUE(ChooseArPaymentType(&db, "TR", &entry, &number));
  EXPECT_FALSE(entry.banked);
  EXPECT_EQ(number, "TRRE0000001 ");
  EXPECT_FALSE(ChooseArPaymentType(&db, "XX", &entry, &number));
}

// The number typed at a line of the chosen type: the type's code stands in
// front, whatever code (or none) was typed there, and no digit typed is
// lost; the running numbers stay on the record they were on.
TEST_F(ArPayEntryTest, ATypedNumberTakesTheChosenTypeInFrontAndKeepsEveryDigit) {
  const struct {
    const char* type;
    const char* typed;
    const char* number;
  } cases[] = {
      {"CQ", "TR5550001", "CQ5550001   "},      // another type's code put right
      {"CQ", "CQ5550002", "CQ5550002   "},      // its own kept
      {"CQ", "5550003", "CQ5550003   "},        // none: the code goes in front
      {"CQ", "  5550004", "CQ5550004   "},      // the code's place left blank
      {"TR", "RE0000001 ", "TRRE0000001 "},    // a document's letters are no payment type
      {"CQ", "123456789012", "CQ1234567890"},  // cut to the field
      {"CQ", "7", "CQ7         "},              // one character is no code either
  };
  DATA4* run = UseISRUN(db);
  ASSERT_EQ(d4go(run, 1), 0);
  for (const auto& c : cases) {
    EXPECT_EQ(PaymentNumberOfType(&db, "ZR", c.type, c.typed), c.number) << c.typed;
    EXPECT_EQ(d4recNo(run), 1) << c.typed;
  }
}

TEST_F(ArPayEntryTest, ATypedNumberIsANewChequeAChequeWithSomethingLeftOrRefused) {
  struct Case {
    const char* name;
    const char* type;
    const char* number;
    int accepted;
    bool newCheque, existing;
    std::vector<int> boxes;
    const char* chequeDate;  // of the prepared bank record
  };
  const std::vector<Case> cases = {
      {"a free cheque number", "CQ", "CQ00000009", 1, true, false, {}, "20260315"},
      {"a cheque with 200 left", "CQ", "CQ00000001", 1, false, true, {}, nullptr},
      {"a cheque used up", "CQ", "CQ00000002", 0, false, false, {kMsgPaymentNumberInUse}, nullptr},
      {"a cheque on a deposit slip", "CQ", "CQ00000003", 0, false, false, {kMsgPaymentNumberInUse}, nullptr},
      {"no number", "CQ", "CQ", 0, false, false, {kMsgNotOnFile}, nullptr},
      {"a free transfer", "TR", "TRRE0000001", 1, false, false, {}, "20260310"},
      {"a transfer number in use", "TR", "TRRE0000009", 0, false, false, {kMsgPaymentNumberInUse}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ArPayEntry entry;
    ASSERT_TRUE(ChooseArPaymentType(&db, c.type, &entry, nullptr));
    messages.boxes.clear();
    EXPECT_EQ(CheckArPaymentNumber(&db, &entry, c.number), c.accepted);
    EXPECT_EQ(entry.newCheque, c.newCheque);
    EXPECT_EQ(entry.existing, c.existing);
    EXPECT_EQ(messages.numbers(), c.boxes);
    if (c.chequeDate != nullptr) {
      EXPECT_EQ(bank("CHQDAT"), c.chequeDate);
      EXPECT_EQ(bank("CHQNUM"), PadText(c.number, 12));
    }
  }
}

TEST_F(ArPayEntryTest, TheLineTakesAtMostWhatIsLeftAndNeverMoreThanItsCheque) {
  f4assignDouble(d4field(db.ARTRN_data, "IVCAMT"), 1000);
  f4assignDouble(d4field(db.ARTRN_data, "NETAMT"), 300);
  f4assignDouble(d4field(db.ARTRN_data, "CSHRCV"), 450);
  ArPayEntry transfer;
  ASSERT_TRUE(ChooseArPaymentType(&db, "TR", &transfer, nullptr));
  EXPECT_DOUBLE_EQ(ArAmountToSettle(&db, true, transfer), 700);   // 1,000 - 300
  EXPECT_DOUBLE_EQ(ArAmountToSettle(&db, false, transfer), 450);  // the cash part
  // A cheque received before: its 200 left.
  ArPayEntry old;
  ASSERT_TRUE(ChooseArPaymentType(&db, "CQ", &old, nullptr));
  ASSERT_EQ(CheckArPaymentNumber(&db, &old, "CQ00000001"), 1);
  EXPECT_DOUBLE_EQ(ArAmountToSettle(&db, true, old), 200);
  // A new cheque of 600: all of it may go, but not beyond the 700 left.
  ArPayEntry fresh;
  ASSERT_TRUE(ChooseArPaymentType(&db, "CQ", &fresh, nullptr));
  ASSERT_EQ(CheckArPaymentNumber(&db, &fresh, "CQ00000009"), 1);
  f4assignDouble(d4field(db.BKTRN_data, "AMOUNT"), 600);
  EXPECT_DOUBLE_EQ(ArAmountToSettle(&db, true, fresh), 600);
  f4assignDouble(d4field(db.BKTRN_data, "AMOUNT"), 900);
  EXPECT_DOUBLE_EQ(ArAmountToSettle(&db, true, fresh), 700);
}

TEST_F(ArPayEntryTest, TheAmountReceivedIsNeitherZeroNorAboveWhatIsLeft) {
  struct Case {
    double amount, left;
    int accepted;
    std::vector<int> boxes;
  } const cases[] = {{0, 100, 0, {kMsgZeroAmount}},
                     {100.01, 100, 0, {kMsgAmountAboveOpen}},
                     {100, 100, 1, {}},
                     {0.001, 100, 0, {kMsgZeroAmount}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.amount);
    messages.boxes.clear();
    EXPECT_EQ(CheckArReceivedAmount(c.amount, c.left), c.accepted);
    EXPECT_EQ(messages.numbers(), c.boxes);
  }
}

TEST_F(ArPayEntryTest, ADepositsApplicationsAddUpOverEveryInvoiceThatUsesIt) {
  append(db.ARRCPIT_data, {{"RCPNUM", "IV0000001"}, {"DOCNUM", "AI0000001"}, {"RECTYP", "0"}, {"PAYAMT", "150"}});
  append(db.ARRCPIT_data, {{"RCPNUM", "IV0000002"}, {"DOCNUM", "AI0000001"}, {"RECTYP", "0"}, {"PAYAMT", "50.25"}});
  append(db.ARRCPIT_data, {{"RCPNUM", "IV0000002"}, {"DOCNUM", "AI0000002"}, {"RECTYP", "0"}, {"PAYAMT", "99"}});
  EXPECT_DOUBLE_EQ(ArDepositApplicationsTotal(&db, "AI0000001"), 200.25);
  EXPECT_DOUBLE_EQ(ArDepositApplicationsTotal(&db, "AI0000003"), 0);
}

TEST_F(ArPayEntryTest, ThePickedVatPartFollowsTheAmountOnlyWhenVatFallsDueOnPayment) {
  struct Case {
    const char* name;
    char basis, type;
    double rate, amount, expected;
  } const cases[] = {
      {"part of a document with VAT on payment", '2', '1', 7, 535, 35},
      {"VAT added, part", '2', '2', 7, 107, 7},
      {"all of it: its own VAT", '2', '1', 7, 1070, 70},
      {"no VAT type: its own VAT", '2', '0', 7, 535, 70},
      {"zero rate: its own VAT", '2', '1', 0, 535, 70},
      {"VAT with the document: none", '1', '1', 7, 535, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    f4assign(d4field(db.ARTRN_data, "SRV_VATTYP"), std::string(1, c.basis).c_str());
    f4assign(d4field(db.ARTRN_data, "FLGVAT"), std::string(1, c.type).c_str());
    f4assignDouble(d4field(db.ARTRN_data, "VATRAT"), c.rate);
    f4assignDouble(d4field(db.ARTRN_data, "NETAMT"), 1070);
    f4assignDouble(d4field(db.ARTRN_data, "VATAMT"), 70);
    EXPECT_DOUBLE_EQ(ArPickedVatPart(&db, c.amount), c.expected);
  }
}

}  // namespace
}  // namespace qvtest
