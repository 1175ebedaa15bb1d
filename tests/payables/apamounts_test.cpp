// Purchase document amounts against a calculator of their own written from
// the rules by kind and price type; the cash part; a payment's net and its
// refusal without a date; the settled date from the payments of a document.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "ap_fixture.h"
#include "payables/apamounts.h"
#include "qvtable_armas.h"

namespace qvtest {
namespace {

// Works out purchase document figures twice, once by the payables code on the record buffer and
// once by an independent calculator, and compares them to the satang-sized cent. Each case blanks
// the APTRN buffer, fills fields by name, runs one calculation and reads the results back from the
// same buffer, so cases share the buffer but no values. The completion date test also stores
// payments and their links, because that calculation looks beyond the document itself. Rounding
// here goes half away from zero, with a tiny nudge so that 1.005, held as slightly less, still
// becomes 1.01.
double R2(double v) { return std::round(v * 100 + (v >= 0 ? 1e-9 : -1e-9)) / 100; }

// The cases fill this by position and most members are doubles, so a member moved or inserted
// shifts the numbers without a compile error. In vat, '1' means the price includes VAT, '2' means
// it is added on top, and other values mean none.
struct Input {
  ApDocKind kind;
  char vat;
  double amount, exempt;
  const char* disc;
  double deposit, rate, paid, tax, cheques, typedVat;
};

// A figure that a branch of the calculator does not set keeps its zero, so the test has to choose
// which ones to compare for a kind.
struct Figures {
  double discount = 0, afterDisc = 0, total = 0, vat = 0, net = 0, netValue = 0, paid = 0, open = 0, cash = 0,
         base = 0, exempt = 0;
  char settled = ' ';
};

// What a clerk works out on paper.
Figures Expected(const Input& in) {
  Figures f;
  double a = in.amount, b = in.exempt;
  const std::string disc = in.disc;
  // A deposit and an other expense ignore the discount text here: the deposit case with "10%"
  // still totals 1,070.00.
  if (in.kind != kApOtherExpense && in.kind != kApDeposit && !disc.empty()) {
    double d = 0;
    if (disc.back() == '%') {
      double left = a;
      // Each percentage applies to what the one before it left. "10%+5%" loses its last sign and
      // splits into "10%" and "5"; stod stops at the percent sign. On 1,000.00 that cuts 100.00,
      // then 5% of 900.00, which is 45.00, giving 145.00 and not 150.00.
      std::stringstream chain(disc.substr(0, disc.size() - 1));
      for (std::string part; std::getline(chain, part, '+');) {
        const double cut = left * std::stod(part) / 100;
        d += cut;
        left -= cut;
      }
    } else {
      d = std::stod(disc);
    }
    f.discount = R2(d);
    // The part outside VAT bears its share of the discount: 200.00 - 145.00 * 200 / 1000 = 171.00.
    // This divides by the amount before discount, so it must come before the subtraction below,
    // and an exempt part with a discount needs a nonzero amount.
    if (f.discount > 0 && b > 0) b = R2(b - f.discount * b / a);
    a -= f.discount;
  }
  f.afterDisc = R2(a);
  f.total = R2(a - in.deposit);
  double base = R2(f.total - b);
  f.base = base;
  f.exempt = b;
  if (in.vat == '1') {
    // VAT is taken out of an inclusive price: 107.00 - 107.00 * 100 / 107 = 7.00. With rate 0
    // there is nothing to derive it from, so the typed VAT stands.
    f.vat = in.rate > 0 ? R2(base - base * 100 / (100 + in.rate)) : in.typedVat;
    f.net = R2(b + base);
    f.netValue = R2(f.total - f.vat);
  } else if (in.vat == '2') {
    f.vat = in.rate > 0 ? R2(base * in.rate / 100) : in.typedVat;
    f.net = R2(b + base + f.vat);
    f.netValue = f.total;
  } else {
    f.net = R2(b + base);
    f.netValue = f.total;
  }
  // These kinds are paid in full when entered: the paid amount is the net whatever was typed, the
  // open amount stays 0, and cash is what cheques and withholding tax leave over.
  const bool atOnce = in.kind == kApCashPurchase || in.kind == kApOtherExpense || in.kind == kApPayment;
  if (atOnce) {
    f.paid = f.net;
    f.settled = 'Y';
    f.cash = R2(f.net - in.cheques - in.tax);
    return f;
  }
  // A negative paid amount counts as none while the net is not negative: -5.00 on a net of 200.00
  // leaves the whole 200.00 open.
  f.paid = in.paid < 0 && f.net >= 0 ? 0 : in.paid;
  double owed = f.net;
  // A deposit owes its amount without added VAT: at 1,000.00 plus 7% the net is 1,070.00, yet with
  // 200.00 paid the open amount is 800.00. With VAT included the full total is owed.
  if (in.kind == kApDeposit) owed = in.vat == '1' ? f.total : f.netValue;
  // Withholding tax settles part of a credit purchase only: 1,070.00 - 1,040.00 - 30.00 = 0, so
  // that case counts as settled.
  double open = owed - f.paid - (in.kind == kApCreditPurchase ? in.tax : 0);
  f.open = std::fabs(R2(open)) < 0.005 ? 0 : R2(open);
  f.settled = f.open == 0 ? 'Y' : 'N';
  if (in.kind == kApDeposit) f.cash = R2(f.net - in.cheques - in.tax);
  return f;
}

class ApAmountsTest : public ApFixture {
 protected:
  void SetUp() override {
    ApFixture::SetUp();
    setUpAp();
    // The document calculation also puts the VAT base and exempt part in the customer buffer,
    // which the first test reads, so the customer table must be open.
    ASSERT_NE(UseARMAS(db), nullptr);
  }
  // Changes the record buffer only; nothing is written to file. The assertion leaves just this
  // helper, so a misspelt field fails the test but the case runs on without that value.
  void put(const char* name, const std::string& value) {
    FIELD4* f = d4field(db.APTRN_data, name);
    ASSERT_NE(f, nullptr) << name;
    f4assign(f, value.c_str());
  }
  double num(const char* name) { return f4double(d4field(db.APTRN_data, name)); }
  // Text comes back padded to the field's width, so expected values need the same padding; a blank
  // date is eight spaces.
  std::string str(const char* name) { return f4str(d4field(db.APTRN_data, name)); }
};

TEST_F(ApAmountsTest, DocumentAmountsAgreeWithTheCalculatorByKindAndPriceType) {
  // Indexed by the document kind itself, so the letters must stay in the order of the ApDocKind
  // values, counted from 0.
  const char kLetters[] = "1307954";
  struct Case {
    const char* name;
    Input in;
  };
  const Case cases[] = {
      {"107.00 with VAT included", {kApCreditPurchase, '1', 107, 0, "", 0, 7, 0, 0, 0, 0}},
      {"10%+5% on 1,000.00, 200.00 outside VAT", {kApCreditPurchase, '2', 1000, 200, "10%+5%", 0, 7, 0, 0, 0, 0}},
      {"a deposit applied", {kApCreditPurchase, '1', 1070, 0, "", 107, 7, 100, 0, 0, 0}},
      {"withholding tax off the open amount", {kApCreditPurchase, '2', 1000, 0, "", 0, 7, 0, 30, 0, 0}},
      {"withholding tax and payment settle it", {kApCreditPurchase, '2', 1000, 0, "", 0, 7, 1040, 30, 0, 0}},
      {"deposit payment, VAT included", {kApDeposit, '1', 1070, 0, "10%", 0, 7, 0, 0, 500, 0}},
      {"deposit payment, VAT added", {kApDeposit, '2', 1000, 0, "", 0, 7, 200, 0, 0, 0}},
      {"AMOUNT 0 with a discount", {kApCreditPurchase, '2', 0, 0, "50", 0, 7, 0, 0, 0, 0}},
      {"negative PAYAMT", {kApCreditPurchase, '0', 200, 0, "", 0, 0, -5, 0, 0, 0}},
      {"cash purchase, discount and a cheque", {kApCashPurchase, '0', 500, 0, "10%", 0, 0, 0, 0, 100, 0}},
      {"cash purchase, VAT added at rate 0 keeps the typed VAT", {kApCashPurchase, '2', 500, 0, "", 0, 0, 0, 0, 0, 12.34}},
      {"return, VAT included", {kApReturn, '1', 535, 0, "", 0, 7, 0, 0, 0, 0}},
      {"credit note settled", {kApCreditNote, '2', 100, 0, "", 0, 7, 107, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Input& in = c.in;
    // Without this, figures worked out for the previous case would still be in the buffer and
    // could hide a field the calculation fails to set.
    d4blank(db.APTRN_data);
    put("RECTYP", std::string(1, kLetters[in.kind]));
    put("DOCNUM", "RR0000001");
    put("DOCDAT", "20260310");
    put("FLGVAT", std::string(1, in.vat));
    put("AMOUNT", Num(in.amount));
    put("AMTNOVAT", Num(in.exempt));
    put("DISC", in.disc);
    put("ADVAMT", Num(in.deposit));
    put("VATRAT", Num(in.rate));
    put("PAYAMT", Num(in.paid));
    put("TAX", Num(in.tax));
    put("CHQPAY", Num(in.cheques));
    // VATAMT goes in as typed and comes out as calculated; the case with rate 0 expects its 12.34
    // back unchanged.
    put("VATAMT", Num(in.typedVat));
    ApVatWork work;
    CalcApDocAmounts(in.kind, &db, &work);
    const Figures want = Expected(in);
    EXPECT_DOUBLE_EQ(num("DISCAMT"), want.discount);
    EXPECT_DOUBLE_EQ(num("AFTDISC"), want.afterDisc);
    EXPECT_DOUBLE_EQ(num("TOTAL"), want.total);
    EXPECT_DOUBLE_EQ(num("VATAMT"), want.vat);
    EXPECT_DOUBLE_EQ(num("NETAMT"), want.net);
    EXPECT_DOUBLE_EQ(num("NETVAL"), want.netValue);
    EXPECT_DOUBLE_EQ(num("PAYAMT"), want.paid);
    EXPECT_EQ(str("CMPLAPP"), std::string(1, want.settled));
    EXPECT_DOUBLE_EQ(work.base, want.base);
    EXPECT_DOUBLE_EQ(work.exempt, want.exempt);
    // The alternative screens show them through the customer buffer.
    EXPECT_DOUBLE_EQ(f4double(d4fieldJ(db.ARMAS_data, 27)), want.base);
    EXPECT_DOUBLE_EQ(f4double(d4fieldJ(db.ARMAS_data, 28)), want.exempt);
    if (in.kind == kApCashPurchase || in.kind == kApDeposit || in.kind == kApOtherExpense)
      EXPECT_DOUBLE_EQ(num("CSHPAY"), want.cash);
    if (in.kind == kApCashPurchase || in.kind == kApDeposit) EXPECT_DOUBLE_EQ(num("RCVAMT"), want.net);
    if (in.kind != kApCashPurchase) EXPECT_DOUBLE_EQ(num("REMAMT"), want.open);
    // Settled without payments on file: the document's own date.
    const bool dated = want.settled == 'Y' && in.kind != kApReturn && in.kind != kApCreditNote;
    if (in.kind != kApReturn && in.kind != kApCreditNote)
      EXPECT_EQ(str("CMPLDAT"), dated ? "20260310" : "        ");
  }
  // Spot checks the calculator must reproduce.
  EXPECT_DOUBLE_EQ(Expected(cases[0].in).vat, 7.00);
  EXPECT_DOUBLE_EQ(Expected(cases[0].in).netValue, 100.00);
  // Carried on by hand: 855.00 after discount less 171.00 exempt is a base of 684.00, VAT at 7% is
  // 47.88, and 171.00 + 684.00 + 47.88 = 902.88. Fixed numbers keep a mistake in the calculator
  // from passing unnoticed.
  EXPECT_DOUBLE_EQ(Expected(cases[1].in).discount, 145.00);
  EXPECT_DOUBLE_EQ(Expected(cases[1].in).net, 902.88);
}

// Other expenses take the discount off the cash part, out of the paid amount.
TEST_F(ApAmountsTest, CashPaidByKindOfDocument) {
  struct Case {
    const char* letter;
    const char* disc;
    double net, interest, cheques, tax, paid;
    double discount, cash;
  };
  // Interest adds to the cash while cheques and tax reduce it: 1070 + 5 - 500 - 30 = 545. For
  // letter 7 the discount comes off as well: 1070 - 20 - 70 - 10 = 970. The last row shows that
  // letter 0 ignores its "10%".
  const Case cases[] = {{"1", "", 1070, 0, 0, 0, 1070, 0, 1070},
                        {"1", "", 1070, 5, 500, 30, 1070, 0, 545},
                        {"7", "10%", 1070, 0, 0, 0, 1070, 107, 963},
                        {"7", "20", 1070, 0, 70, 10, 1070, 20, 970},
                        {"0", "10%", 1070, 0, 1070, 0, 1070, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.letter) + " " + c.disc);
    d4blank(db.APTRN_data);
    put("RECTYP", c.letter);
    put("DISC", c.disc);
    put("NETAMT", Num(c.net));
    put("INTPAY", Num(c.interest));
    put("CHQPAY", Num(c.cheques));
    put("TAX", Num(c.tax));
    put("PAYAMT", Num(c.paid));
    EXPECT_EQ(CalcCashPaid(&db), 1);
    EXPECT_DOUBLE_EQ(num("CSHPAY"), c.cash);
    EXPECT_DOUBLE_EQ(num("DISCAMT"), c.discount);
  }
}

TEST_F(ApAmountsTest, PaymentNetAndItsDate) {
  struct Case {
    const char* date;
    const char* disc;
    double documents, tax, cheques, cash, interest;
    double discount, net;
    int answer;
  };
  // The net is cash, cheques, tax and discount less interest: 450 + 500 + 30 + 20 = 1000, where 2%
  // of the 1,000.00 in documents gives the 20. A net below zero, as in the last row, is accepted
  // without a date too.
  const Case cases[] = {
      {"20260310", "2%", 1000, 30, 500, 450, 0, 20, 1000, 1},
      {"20260310", "", 1000, 0, 0, 1005, 5, 0, 1000, 1},
      // An amount without a date is refused; nothing to pay needs none.
      {"", "", 1000, 0, 1000, 0, 0, 0, 1000, 0},
      {"", "", 0, 0, 0, 0, 0, 0, 0, 1},
      {"", "", 0, 0, 0, 0, 0.01, 0, -0.01, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.date) + " " + Num(c.net));
    // The fixture gathers message boxes across cases, so an earlier refusal would otherwise be
    // counted again.
    messages.boxes.clear();
    d4blank(db.APTRN_data);
    put("RECTYP", "9");
    put("DOCDAT", c.date);
    put("DISC", c.disc);
    put("RCVAMT", Num(c.documents));
    put("TAX", Num(c.tax));
    put("CHQPAY", Num(c.cheques));
    put("CSHPAY", Num(c.cash));
    put("INTPAY", Num(c.interest));
    EXPECT_EQ(CalcPaymentNet(&db), c.answer);
    EXPECT_DOUBLE_EQ(num("DISCAMT"), c.discount);
    EXPECT_DOUBLE_EQ(num("NETAMT"), c.net);
    EXPECT_EQ(messages.numbers(), c.answer == 0 ? std::vector<int>{kMsgPaymentWithoutDate} : std::vector<int>{});
  }
}

// A credit purchase settled by two payments and a credit note; a deposit
// counts its payment's date; a payment whose cheques have not cleared
// leaves the date blank.
TEST_F(ApAmountsTest, CompletionDateFromTheSettlingDocuments) {
  // The document date and the completion date differ on purpose, so the expected result shows
  // which of them was used: the completion date for a credit purchase, the document date for a
  // deposit.
  append(db.APTRN_data, {{"RECTYP", "9"}, {"DOCNUM", "PS0000001"}, {"DOCDAT", "20260305"}, {"CMPLDAT", "20260320"}});
  append(db.APTRN_data, {{"RECTYP", "9"}, {"DOCNUM", "PS0000002"}, {"DOCDAT", "20260306"}, {"CMPLDAT", "20260315"}});
  append(db.APTRN_data, {{"RECTYP", "4"}, {"DOCNUM", "CP0000001"}, {"DOCDAT", "20260325"}});
  append(db.APTRN_data, {{"RECTYP", "9"}, {"DOCNUM", "PS0000003"}, {"DOCDAT", "20260307"}, {"CMPLDAT", ""}});
  struct Case {
    const char* name;
    const char* letter;
    std::vector<const char*> settlers;
    const char* settled;  // CMPLAPP before
    const char* want;
  };
  // The latest date wins: of 20 March, 15 March and the note's own 25 March it is the 25th. With
  // nothing settling it, a document marked settled takes its own date and an open one stays blank.
  const Case cases[] = {
      {"two payments and a note", "3", {"PS0000001", "PS0000002", "CP0000001"}, "Y", "20260325"},
      {"payments only", "3", {"PS0000001", "PS0000002"}, "Y", "20260320"},
      {"deposit: the payment's date", "0", {"PS0000001"}, "Y", "20260305"},
      {"a payment not cleared", "3", {"PS0000001", "PS0000003"}, "Y", ""},
      {"nothing settles it", "3", {}, "Y", "20260301"},
      {"nothing settles it, open", "3", {}, "N", ""},
  };
  int serial = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh number for each case keeps the links stored for earlier cases from counting towards
    // this one.
    const std::string number = "RR000000" + std::to_string(++serial);
    for (const char* s : c.settlers) append(db.APRCPIT_data, {{"RCPNUM", s}, {"DOCNUM", number}});
    append(db.APTRN_data, {{"RECTYP", c.letter}, {"DOCNUM", number}, {"DOCDAT", "20260301"}});
    const long rec = d4recNo(db.APTRN_data);
    put("CMPLAPP", c.settled);
    // Left unwritten on purpose. The payments live in the same table as the document, so looking
    // them up could move the record and lose this change; the checks below catch that.
    put("REFNUM", "unsaved");
    SetCompletionDate(&db);
    EXPECT_EQ(str("CMPLDAT"), Pad(c.want, 8));
    // The buffer, its change and its position are the document's still.
    EXPECT_EQ(d4recNo(db.APTRN_data), rec);
    EXPECT_EQ(str("REFNUM"), Pad("unsaved", 15));
    EXPECT_EQ(str("DOCNUM"), Pad(number, 12));
  }
}

}  // namespace
}  // namespace qvtest
