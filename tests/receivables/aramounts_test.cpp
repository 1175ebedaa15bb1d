// Document amounts: discount, exempt part, VAT of each type, paid and open
// figures by kind, the cash part, a receipt's settled amount, and the paid
// date taken from the receipts that settle a document.
#include <gtest/gtest.h>

#include "ar_fixture.h"
#include "receivables/aramounts.h"
#include "qvtable_apmas.h"

namespace qvtest {
namespace {

class ArAmountsTest : public ArFixture {
 protected:
  void SetUp() override {
    ArFixture::SetUp();
    setUpAr();
  }
  // A document buffer made of the given fields; nothing is stored.
  void document(const FieldValues& values) {
    d4blank(db.ARTRN_data);
    for (const auto& [name, value] : values) {
      FIELD4* f = d4field(db.ARTRN_data, name.c_str());
      ASSERT_NE(f, nullptr) << name;
      f4assign(f, value.c_str());
    }
  }
  double num(const char* name) { return f4double(d4field(db.ARTRN_data, name)); }
  std::string text(const char* name) { return f4str(d4field(db.ARTRN_data, name)); }
};

TEST_F(ArAmountsTest, SalesDocumentAmountsByVatTypeAndDiscount) {
  struct Case {
    const char* name;
    ArDocKind kind;
    FieldValues in;
    double discount, afterDiscount, afterDeposit, vat, net, netValue, open, base, exempt;
  };
  const Case cases[] = {
      // 10 % off 1,000 of which 200 is exempt: the exempt part shrinks alike.
      {"percent discount, VAT added", kArCreditSale,
       {{"AMOUNT", "1000"}, {"DISC", "10%"}, {"AMTNOVAT", "200"}, {"FLGVAT", "2"}, {"VATRAT", "7"}},
       100, 900, 900, 50.40, 950.40, 900, 950.40, 720, 180},
      {"VAT included at 7", kArCreditSale, {{"AMOUNT", "107"}, {"FLGVAT", "1"}, {"VATRAT", "7"}},
       0, 107, 107, 7, 107, 100, 107, 107, 0},
      {"VAT added at rate 0 keeps the typed VAT", kArCreditSale,
       {{"AMOUNT", "500"}, {"FLGVAT", "2"}, {"VATRAT", "0"}, {"VATAMT", "12.34"}},
       0, 500, 500, 12.34, 512.34, 500, 512.34, 500, 0},
      {"no VAT clears a VAT amount", kArCreditSale, {{"AMOUNT", "500"}, {"FLGVAT", "0"}, {"VATAMT", "9"}},
       0, 500, 500, 0, 500, 500, 500, 500, 0},
      // A fixed discount on a zero total: no division by the total.
      {"zero total, fixed discount", kArCreditSale, {{"AMOUNT", "0"}, {"DISC", "50"}, {"AMTNOVAT", "20"}, {"FLGVAT", "0"}},
       50, -50, -50, 0, -50, -50, -50, -70, 20},
      {"deposit applied", kArCreditSale,
       {{"AMOUNT", "1000"}, {"ADVAMT", "300"}, {"FLGVAT", "2"}, {"VATRAT", "7"}, {"PAYAMT", "100"}},
       0, 1000, 700, 49, 749, 700, 649, 700, 0},
      // A negative payment on a document that owes something is reset.
      {"negative paid amount", kArCreditSale, {{"AMOUNT", "200"}, {"FLGVAT", "0"}, {"PAYAMT", "-5"}},
       0, 200, 200, 0, 200, 200, 200, 200, 0},
      // A deposit's open part is the amount before VAT unless prices include it.
      {"deposit, VAT added", kArDeposit,
       {{"RECTYP", "0"}, {"AMOUNT", "1000"}, {"DISC", "10%"}, {"FLGVAT", "2"}, {"VATRAT", "7"}, {"PAYAMT", "400"}},
       0, 1000, 1000, 70, 1070, 1000, 600, 1000, 0},
      {"deposit, VAT included", kArDeposit,
       {{"RECTYP", "0"}, {"AMOUNT", "1070"}, {"FLGVAT", "1"}, {"VATRAT", "7"}, {"PAYAMT", "70"}},
       0, 1070, 1070, 70, 1070, 1000, 1000, 1070, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    document(c.in);
    ArVatWork work;
    EXPECT_EQ(CalcArDocAmounts(c.kind, &db, &work), 0);
    EXPECT_DOUBLE_EQ(num("DISCAMT"), c.discount);
    EXPECT_DOUBLE_EQ(num("AFTDISC"), c.afterDiscount);
    EXPECT_DOUBLE_EQ(num("TOTAL"), c.afterDeposit);
    EXPECT_DOUBLE_EQ(num("VATAMT"), c.vat);
    EXPECT_DOUBLE_EQ(num("NETAMT"), c.net);
    EXPECT_DOUBLE_EQ(num("NETVAL"), c.netValue);
    EXPECT_DOUBLE_EQ(num("REMAMT"), c.open);
    EXPECT_DOUBLE_EQ(work.base, c.base);
    EXPECT_DOUBLE_EQ(work.exempt, c.exempt);
    EXPECT_EQ(text("CMPLAPP"), c.open == 0 ? "Y" : "N");
    EXPECT_GE(num("PAYAMT"), 0);
  }
}

TEST_F(ArAmountsTest, CashKindsArePaidAtOnceAndTheirCashPartIsWhatIsLeftAfterChequesAndTax) {
  struct Case {
    const char* name;
    ArDocKind kind;
    FieldValues in;
    double net, discount, cash, collect;
  };
  const Case cases[] = {
      {"cash sale", kArCashSale,
       {{"RECTYP", "1"}, {"DOCDAT", "20260310"}, {"AMOUNT", "1000"}, {"FLGVAT", "2"}, {"VATRAT", "7"},
        {"CHQRCV", "500"}, {"TAX", "30"}, {"INTRCV", "10"}},
       1070, 0, 550, 1070},
      // Other income takes its discount off the cash, not off the total.
      {"other income", kArOtherIncome,
       {{"RECTYP", "7"}, {"DOCDAT", "20260310"}, {"AMOUNT", "200"}, {"DISC", "5%"}, {"FLGVAT", "0"}},
       200, 10, 190, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    document(c.in);
    CalcArDocAmounts(c.kind, &db);
    EXPECT_DOUBLE_EQ(num("NETAMT"), c.net);
    EXPECT_DOUBLE_EQ(num("PAYAMT"), c.net);
    EXPECT_DOUBLE_EQ(num("DISCAMT"), c.discount);
    EXPECT_DOUBLE_EQ(num("CSHRCV"), c.cash);
    EXPECT_DOUBLE_EQ(num("IVCAMT"), c.collect);
    EXPECT_EQ(text("CMPLAPP"), "Y");
    EXPECT_EQ(text("CMPLDAT"), "20260310");
  }
}

TEST_F(ArAmountsTest, AReceiptSettlesWhatWasPaidPlusDiscountLessInterest) {
  document({{"RECTYP", "9"}, {"DOCDAT", "20260310"}, {"IVCAMT", "1000"}, {"DISC", "2%"}, {"TAX", "30"},
            {"CHQRCV", "500"}, {"CSHRCV", "460"}, {"INTRCV", "10"}});
  EXPECT_EQ(CalcReceiptNet(&db), 1);
  EXPECT_DOUBLE_EQ(num("DISCAMT"), 20);
  EXPECT_DOUBLE_EQ(num("NETAMT"), 1000);
  EXPECT_TRUE(messages.boxes.empty());

  document({{"RECTYP", "9"}, {"CSHRCV", "100"}});
  EXPECT_EQ(CalcReceiptNet(&db), 0);
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgReceiptWithoutDate});
  messages.boxes.clear();
  document({{"RECTYP", "9"}});
  EXPECT_EQ(CalcReceiptNet(&db), 1);
  EXPECT_TRUE(messages.boxes.empty());
}

TEST_F(ArAmountsTest, APaidDocumentTakesItsPaidDateFromTheReceiptsThatSettleIt) {
  // IV1 is settled by RE1 (paid 20 Mar) and RE2 (cheque not yet cleared);
  // IV2 by RE1 alone; the deposit AI1 by RE2, dated 25 Mar.
  append(db.ARTRN_data, {{"RECTYP", "9"}, {"DOCNUM", "RE0000001"}, {"DOCDAT", "20260315"}, {"CMPLDAT", "20260320"}});
  append(db.ARTRN_data, {{"RECTYP", "9"}, {"DOCNUM", "RE0000002"}, {"DOCDAT", "20260325"}});
  for (auto [rcp, doc] : {std::pair{"RE0000001", "IV0000001"}, {"RE0000002", "IV0000001"}, {"RE0000001", "IV0000002"},
                          {"RE0000002", "AI0000001"}})
    append(db.ARRCPIT_data, {{"RCPNUM", rcp}, {"DOCNUM", doc}, {"PAYAMT", "100"}});
  append(db.ARTRN_data, {{"RECTYP", "3"}, {"DOCNUM", "IV0000001"}, {"DOCDAT", "20260301"}, {"AMOUNT", "200"},
                         {"PAYAMT", "200"}, {"FLGVAT", "0"}});
  const long invoice = d4recNo(db.ARTRN_data);

  struct Case {
    const char* name;
    const char* number;
    char type;
    ArDocKind kind;
    const char* paid;
  };
  const Case cases[] = {{"a receipt without its paid date", "IV0000001", '3', kArCreditSale, ""},
                        {"the paid receipt", "IV0000002", '3', kArCreditSale, "20260320"},
                        {"a deposit takes the receipt's own date", "AI0000001", '0', kArDeposit, "20260325"},
                        {"nothing settles it: its own date", "IV0000009", '3', kArCreditSale, "20260301"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(d4go(db.ARTRN_data, invoice), 0);
    f4assign(d4field(db.ARTRN_data, "DOCNUM"), c.number);
    f4assign(d4field(db.ARTRN_data, "RECTYP"), std::string(1, c.type).c_str());
    CalcArDocAmounts(c.kind, &db);
    EXPECT_EQ(text("CMPLAPP"), "Y");
    EXPECT_EQ(text("CMPLDAT"), std::string(c.paid).append(8 - std::string(c.paid).size(), ' '));
    // The document stays where it was, with its unsaved changes.
    EXPECT_EQ(d4recNo(db.ARTRN_data), invoice);
    EXPECT_EQ(text("DOCNUM"), Pad(c.number, 12));
  }
  // Cheques received but not all cleared: no paid date at all.
  ASSERT_EQ(d4go(db.ARTRN_data, invoice), 0);
  f4assign(d4field(db.ARTRN_data, "DOCNUM"), "IV0000002");
  f4assign(d4field(db.ARTRN_data, "CHQRCV"), "200");
  f4assign(d4field(db.ARTRN_data, "CHQCLR"), "100");
  CalcArDocAmounts(kArCreditSale, &db);
  EXPECT_EQ(text("CMPLDAT"), "        ");
  f4assign(d4field(db.ARTRN_data, "CHQCLR"), "200");
  CalcArDocAmounts(kArCreditSale, &db);
  EXPECT_EQ(text("CMPLDAT"), "20260320");
}

// The work amounts of the alternative layouts: the part without VAT gives up
// its share of the discount on sales documents and notes only; the rest of
// the amount after the deposit is the rated part.
TEST_F(ArAmountsTest, WorkAmountsOfTheAlternativeLayouts) {
  ASSERT_NE(UseAPMAS(db), nullptr);
  struct Case {
    const char* name;
    ArDocKind kind;
    FieldValues in;
    double rated, zeroRate;
  };
  const Case cases[] = {
      // 100 off 1,000 of which 250 is exempt: 250 - 100 x 250 / 1,000 = 225.
      {"credit sale with a discount", kArCreditSale,
       {{"AMOUNT", "1000"}, {"DISCAMT", "100"}, {"AMTNOVAT", "250"}, {"TOTAL", "800"}}, 575, 225},
      {"credit note alike", kArCreditNote,
       {{"AMOUNT", "1000"}, {"DISCAMT", "100"}, {"AMTNOVAT", "250"}, {"TOTAL", "900"}}, 675, 225},
      // 33.33 off 100 with 10 exempt: 10 - 3.333 = 6.67 after rounding.
      {"rounded share", kArCashSale,
       {{"AMOUNT", "100"}, {"DISCAMT", "33.33"}, {"AMTNOVAT", "10"}, {"TOTAL", "66.67"}}, 60, 6.67},
      {"no discount", kArDebitNote, {{"AMOUNT", "400"}, {"AMTNOVAT", "40"}, {"TOTAL", "400"}}, 360, 40},
      {"discount over a zero total", kArCreditSale,
       {{"AMOUNT", "0"}, {"DISCAMT", "50"}, {"AMTNOVAT", "20"}, {"TOTAL", "-50"}}, -70, 20},
      {"other income keeps the whole part", kArOtherIncome,
       {{"AMOUNT", "1000"}, {"DISCAMT", "100"}, {"AMTNOVAT", "250"}, {"TOTAL", "1000"}}, 750, 250},
      {"receipt keeps the whole part", kArReceipt,
       {{"AMOUNT", "1000"}, {"DISCAMT", "100"}, {"AMTNOVAT", "250"}, {"TOTAL", "1000"}}, 750, 250},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    document(c.in);
    const ArVatWork work = CalcArWorkAmounts(c.kind, &db);
    EXPECT_DOUBLE_EQ(work.base, c.rated);
    EXPECT_DOUBLE_EQ(work.exempt, c.zeroRate);
    // The layouts show them through the supplier buffer's fields 20 and 21.
    EXPECT_DOUBLE_EQ(f4double(d4fieldJ(db.APMAS_data, 20)), c.rated);
    EXPECT_DOUBLE_EQ(f4double(d4fieldJ(db.APMAS_data, 21)), c.zeroRate);
  }
}

}  // namespace
}  // namespace qvtest
