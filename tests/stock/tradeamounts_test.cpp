// Trading document amounts, run alike on the customer side (ARTRN) and the
// supplier side (APTRN): the amounts by kind and price type against a
// calculator of their own written from the rules, the cash part, a paying
// document's net and its refusal without a date, and the settled date taken
// from the paying documents. Where the sides differ (a credit purchase's
// open amount leaves out its withholding tax) the side's row says so.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "stock/stock_fixture.h"
#include "stock/tradeside.h"
#include "qvtable_apmas.h"
#include "qvtable_aprcpit.h"
#include "qvtable_aptrn.h"
#include "qvtable_armas.h"
#include "qvtable_arrcpit.h"
#include "qvtable_artrn.h"

namespace qvtest {
namespace {

// The names by which a side's tables and fields differ.
struct Side {
  TradeSide side;
  const char* name;
  const char* letters;  // RECTYP by kind: cash, credit, other, deposit, paying, debit, note
  const char *cash, *cheques, *interest, *documents;
  const char* shownTable;  // the buffer the alternative screens show the VAT split in
  int shownBase;           // its field number; the part without VAT is the next
  bool taxOffCreditOpen;
};

const Side kSides[] = {
    {TradeSide::Receivables, "Receivables", "1370945", "CSHRCV", "CHQRCV", "INTRCV", "IVCAMT", "APMAS", 20, false},
    {TradeSide::Payables, "Payables", "1370954", "CSHPAY", "CHQPAY", "INTPAY", "RCVAMT", "ARMAS", 27, true},
};

struct Input {
  int kind;
  char vat;
  double amount, exempt;
  const char* disc;
  double deposit, rate, paid, tax, cheques, typedVat;
};

struct Figures {
  double discount = 0, afterDisc = 0, total = 0, vat = 0, net = 0, netValue = 0, paid = 0, open = 0, cash = 0,
         base = 0, exempt = 0;
  char settled = ' ';
};

// What a clerk works out on paper.
Figures Expected(const Input& in, const Side& side) {
  Figures f;
  double a = in.amount, b = in.exempt;
  const std::string disc = in.disc;
  if (in.kind != kTradeOther && in.kind != kTradeDeposit && !disc.empty()) {
    double d = 0;
    if (disc.back() == '%') {
      double left = a;
      std::stringstream chain(disc.substr(0, disc.size() - 1));
      for (std::string part; std::getline(chain, part, '+');) {
        const double cut = left * std::stod(part) / 100;
        d += cut;
        left -= cut;
      }
    } else {
      d = std::stod(disc);
    }
    f.discount = Round2(d);
    // A discount over nothing has no share to take from the exempt part.
    if (f.discount > 0 && b > 0 && a != 0) b = Round2(b - f.discount * b / a);
    a -= f.discount;
  }
  f.afterDisc = Round2(a);
  f.total = Round2(a - in.deposit);
  double base = Round2(f.total - b);
  f.base = base;
  f.exempt = b;
  if (in.vat == '1') {
    f.vat = in.rate > 0 ? Round2(base - base * 100 / (100 + in.rate)) : in.typedVat;
    f.net = Round2(b + base);
    f.netValue = Round2(f.total - f.vat);
  } else if (in.vat == '2') {
    f.vat = in.rate > 0 ? Round2(base * in.rate / 100) : in.typedVat;
    f.net = Round2(b + base + f.vat);
    f.netValue = f.total;
  } else {
    f.net = Round2(b + base);
    f.netValue = f.total;
  }
  const bool atOnce = in.kind == kTradeCash || in.kind == kTradeOther || in.kind == kTradePaying;
  if (atOnce) {
    f.paid = f.net;
    f.settled = 'Y';
    f.cash = Round2(f.net - in.cheques - in.tax);
    return f;
  }
  f.paid = in.paid < 0 && f.net >= 0 ? 0 : in.paid;
  double owed = f.net;
  if (in.kind == kTradeDeposit) owed = in.vat == '1' ? f.total : f.netValue;
  double open = owed - f.paid - (in.kind == kTradeCredit && side.taxOffCreditOpen ? in.tax : 0);
  f.open = std::fabs(Round2(open)) < 0.005 ? 0 : Round2(open);
  f.settled = f.open == 0 ? 'Y' : 'N';
  if (in.kind == kTradeDeposit) f.cash = Round2(f.net - in.cheques - in.tax);
  return f;
}

class TradeAmountsTest : public StockFixture, public ::testing::WithParamInterface<Side> {
 protected:
  void SetUp() override {
    StockFixture::SetUp();
    setUpCompany();
    for (DATA4* d : {UseARTRN(db), UseARRCPIT(db), UseARMAS(db), UseAPTRN(db), UseAPRCPIT(db), UseAPMAS(db)})
      ASSERT_NE(d, nullptr);
    messages.boxes.clear();
  }
  const Side& side() const { return GetParam(); }
  DATA4* docs() { return side().side == TradeSide::Receivables ? db.ARTRN_data : db.APTRN_data; }
  DATA4* items() { return side().side == TradeSide::Receivables ? db.ARRCPIT_data : db.APRCPIT_data; }
  DocAmountFields fields() { return TradeDocAmountFields(side().side, &db); }
  std::string letter(int kind) const { return std::string(1, side().letters[kind]); }
  void put(const char* name, const std::string& value) {
    FIELD4* f = d4field(docs(), name);
    ASSERT_NE(f, nullptr) << name;
    f4assign(f, value.c_str());
  }
  // A document buffer made of the given fields; nothing is stored.
  void document(const FieldValues& values) {
    d4blank(docs());
    for (const auto& [name, value] : values) put(name.c_str(), value);
  }
  double num(const char* name) { return f4double(d4field(docs(), name)); }
  std::string str(const char* name) { return f4str(d4field(docs(), name)); }
};

// Figures worked by hand for some of the cases, to hold the calculator to.
struct ByHand {
  double discount, afterDisc, total, vat, net, netValue, open, base, exempt;
};

TEST_P(TradeAmountsTest, DocumentAmountsAgreeWithTheCalculatorByKindAndPriceType) {
  struct Case {
    const char* name;
    Input in;
    ByHand hand = {-1, 0, 0, 0, 0, 0, 0, 0, 0};  // discount -1: none
  };
  const Case cases[] = {
      {"107.00 with VAT included", {kTradeCredit, '1', 107, 0, "", 0, 7, 0, 0, 0, 0},
       {0, 107, 107, 7, 107, 100, 107, 107, 0}},
      {"10%+5% on 1,000.00, 200.00 outside VAT", {kTradeCredit, '2', 1000, 200, "10%+5%", 0, 7, 0, 0, 0, 0},
       {145, 855, 855, 47.88, 902.88, 855, 902.88, 684, 171}},
      // 10 % off 1,000 of which 200 is exempt: the exempt part shrinks alike.
      {"percent discount, VAT added", {kTradeCredit, '2', 1000, 200, "10%", 0, 7, 0, 0, 0, 0},
       {100, 900, 900, 50.40, 950.40, 900, 950.40, 720, 180}},
      {"a deposit applied", {kTradeCredit, '1', 1070, 0, "", 107, 7, 100, 0, 0, 0}},
      {"deposit applied, VAT added", {kTradeCredit, '2', 1000, 0, "", 300, 7, 100, 0, 0, 0},
       {0, 1000, 700, 49, 749, 700, 649, 700, 0}},
      {"withholding tax off the open amount", {kTradeCredit, '2', 1000, 0, "", 0, 7, 0, 30, 0, 0}},
      {"withholding tax and payment settle it", {kTradeCredit, '2', 1000, 0, "", 0, 7, 1040, 30, 0, 0}},
      {"deposit, VAT included, discount text ignored", {kTradeDeposit, '1', 1070, 0, "10%", 0, 7, 0, 0, 500, 0}},
      {"deposit, VAT added", {kTradeDeposit, '2', 1000, 0, "", 0, 7, 200, 0, 0, 0}},
      // A deposit's open part is the amount before VAT unless prices include it.
      {"deposit, VAT added, part paid", {kTradeDeposit, '2', 1000, 0, "10%", 0, 7, 400, 0, 0, 0},
       {0, 1000, 1000, 70, 1070, 1000, 600, 1000, 0}},
      {"deposit, VAT included, part paid", {kTradeDeposit, '1', 1070, 0, "", 0, 7, 70, 0, 0, 0},
       {0, 1070, 1070, 70, 1070, 1000, 1000, 1070, 0}},
      {"AMOUNT 0 with a discount", {kTradeCredit, '2', 0, 0, "50", 0, 7, 0, 0, 0, 0}},
      // A fixed discount on a zero total: no division by the total.
      {"zero total, fixed discount, exempt part", {kTradeCredit, '0', 0, 20, "50", 0, 0, 0, 0, 0, 0},
       {50, -50, -50, 0, -50, -50, -50, -70, 20}},
      // A negative payment on a document that owes something is reset.
      {"negative paid amount", {kTradeCredit, '0', 200, 0, "", 0, 0, -5, 0, 0, 0},
       {0, 200, 200, 0, 200, 200, 200, 200, 0}},
      {"no VAT clears a VAT amount", {kTradeCredit, '0', 500, 0, "", 0, 0, 0, 0, 0, 9},
       {0, 500, 500, 0, 500, 500, 500, 500, 0}},
      {"credit, VAT added at rate 0 keeps the typed VAT", {kTradeCredit, '2', 500, 0, "", 0, 0, 0, 0, 0, 12.34},
       {0, 500, 500, 12.34, 512.34, 500, 512.34, 500, 0}},
      {"paid at once, discount and a cheque", {kTradeCash, '0', 500, 0, "10%", 0, 0, 0, 0, 100, 0}},
      {"paid at once, VAT added at rate 0 keeps the typed VAT", {kTradeCash, '2', 500, 0, "", 0, 0, 0, 0, 0, 12.34}},
      {"debit side note, VAT included", {kTradeDebit, '1', 535, 0, "", 0, 7, 0, 0, 0, 0}},
      {"credit note settled", {kTradeNote, '2', 100, 0, "", 0, 7, 107, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Input& in = c.in;
    const Figures want = Expected(in, side());
    if (c.hand.discount >= 0) {
      const ByHand& h = c.hand;
      for (auto [got, hand] : {std::pair{want.discount, h.discount}, {want.afterDisc, h.afterDisc},
                               {want.total, h.total}, {want.vat, h.vat}, {want.net, h.net},
                               {want.netValue, h.netValue}, {want.open, h.open}, {want.base, h.base},
                               {want.exempt, h.exempt}})
        ASSERT_DOUBLE_EQ(got, hand) << "the calculator against the hand-worked figures";
    }
    d4blank(docs());
    put("RECTYP", letter(in.kind));
    put("DOCNUM", "XX0000001");
    put("DOCDAT", "20260310");
    put("FLGVAT", std::string(1, in.vat));
    put("AMOUNT", Num(in.amount));
    put("AMTNOVAT", Num(in.exempt));
    put("DISC", in.disc);
    put("ADVAMT", Num(in.deposit));
    put("VATRAT", Num(in.rate));
    put("PAYAMT", Num(in.paid));
    put("TAX", Num(in.tax));
    put(side().cheques, Num(in.cheques));
    put("VATAMT", Num(in.typedVat));
    DocVatSplit split;
    CalcTradeDocAmounts(fields(), in.kind, &split);
    EXPECT_DOUBLE_EQ(num("DISCAMT"), want.discount);
    EXPECT_DOUBLE_EQ(num("AFTDISC"), want.afterDisc);
    EXPECT_DOUBLE_EQ(num("TOTAL"), want.total);
    EXPECT_DOUBLE_EQ(num("VATAMT"), want.vat);
    EXPECT_DOUBLE_EQ(num("NETAMT"), want.net);
    EXPECT_DOUBLE_EQ(num("NETVAL"), want.netValue);
    EXPECT_DOUBLE_EQ(num("PAYAMT"), want.paid);
    EXPECT_EQ(str("CMPLAPP"), std::string(1, want.settled));
    EXPECT_DOUBLE_EQ(split.base, want.base);
    EXPECT_DOUBLE_EQ(split.exempt, want.exempt);
    // The alternative screens show them through the other side's buffer.
    DATA4* shown = code4data(&db.cb4, side().shownTable);
    ASSERT_NE(shown, nullptr);
    EXPECT_DOUBLE_EQ(f4double(d4fieldJ(shown, side().shownBase)), want.base);
    EXPECT_DOUBLE_EQ(f4double(d4fieldJ(shown, side().shownBase + 1)), want.exempt);
    if (in.kind == kTradeCash || in.kind == kTradeDeposit || in.kind == kTradeOther) {
      EXPECT_DOUBLE_EQ(num(side().cash), want.cash);
    }
    if (in.kind == kTradeCash || in.kind == kTradeDeposit) {
      EXPECT_DOUBLE_EQ(num(side().documents), want.net);
    }
    if (in.kind != kTradeCash) {
      EXPECT_DOUBLE_EQ(num("REMAMT"), want.open);
    }
    // Settled without paying documents on file: the document's own date.
    if (in.kind != kTradeDebit && in.kind != kTradeNote) {
      EXPECT_EQ(str("CMPLDAT"), want.settled == 'Y' ? "20260310" : "        ");
    }
  }
}

// The cash part: interest + net - cheques - tax; other income or expense
// ('7') takes its discount off the paid amount here, out of the cash.
TEST_P(TradeAmountsTest, CashPartByKindOfDocument) {
  struct Case {
    int kind;
    const char* disc;
    double net, interest, cheques, tax, paid;
    double discount, cash;
  };
  const Case cases[] = {{kTradeCash, "", 1070, 0, 0, 0, 1070, 0, 1070},
                        {kTradeCash, "", 1070, 5, 500, 30, 1070, 0, 545},
                        {kTradeOther, "10%", 1070, 0, 0, 0, 1070, 107, 963},
                        {kTradeOther, "20", 1070, 0, 70, 10, 1070, 20, 970},
                        {kTradeDeposit, "10%", 1070, 0, 1070, 0, 1070, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(letter(c.kind) + " " + c.disc);
    d4blank(docs());
    put("RECTYP", letter(c.kind));
    put("DISC", c.disc);
    put("NETAMT", Num(c.net));
    put(side().interest, Num(c.interest));
    put(side().cheques, Num(c.cheques));
    put("TAX", Num(c.tax));
    put("PAYAMT", Num(c.paid));
    CalcTradeCashPart(fields());
    EXPECT_DOUBLE_EQ(num(side().cash), c.cash);
    EXPECT_DOUBLE_EQ(num("DISCAMT"), c.discount);
  }
}

// Through the whole calculation: paid at once, dated, and the cash part is
// what is left after cheques and tax.
TEST_P(TradeAmountsTest, CashKindsArePaidAtOnceAndTheirCashPartIsWhatIsLeftAfterChequesAndTax) {
  struct Case {
    const char* name;
    int kind;
    FieldValues in;
    double cheques, interest;
    double net, discount, cash, collect;
  };
  const Case cases[] = {
      {"paid at once", kTradeCash,
       {{"DOCDAT", "20260310"}, {"AMOUNT", "1000"}, {"FLGVAT", "2"}, {"VATRAT", "7"}, {"TAX", "30"}}, 500, 10,
       1070, 0, 550, 1070},
      // Other income or expense takes its discount off the cash, not off the total.
      {"other income or expense", kTradeOther,
       {{"DOCDAT", "20260310"}, {"AMOUNT", "200"}, {"DISC", "5%"}, {"FLGVAT", "0"}}, 0, 0, 200, 10, 190, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    document(c.in);
    put("RECTYP", letter(c.kind));
    put(side().cheques, Num(c.cheques));
    put(side().interest, Num(c.interest));
    CalcTradeDocAmounts(fields(), c.kind);
    EXPECT_DOUBLE_EQ(num("NETAMT"), c.net);
    EXPECT_DOUBLE_EQ(num("PAYAMT"), c.net);
    EXPECT_DOUBLE_EQ(num("DISCAMT"), c.discount);
    EXPECT_DOUBLE_EQ(num(side().cash), c.cash);
    EXPECT_DOUBLE_EQ(num(side().documents), c.collect);
    EXPECT_EQ(str("CMPLAPP"), "Y");
    EXPECT_EQ(str("CMPLDAT"), "20260310");
  }
}

// A paying document settles what was paid plus its discount less interest;
// an amount without a date is refused, nothing to pay needs none.
TEST_P(TradeAmountsTest, PayingDocumentNetAndItsDate) {
  struct Case {
    const char* date;
    const char* disc;
    double documents, tax, cheques, cash, interest;
    double discount, net;
    int answer;
  };
  const Case cases[] = {
      {"20260310", "2%", 1000, 30, 500, 450, 0, 20, 1000, 1},
      {"20260310", "2%", 1000, 30, 500, 460, 10, 20, 1000, 1},
      {"20260310", "", 1000, 0, 0, 1005, 5, 0, 1000, 1},
      {"", "", 1000, 0, 1000, 0, 0, 0, 1000, 0},
      {"", "", 0, 0, 0, 100, 0, 0, 100, 0},
      {"", "", 0, 0, 0, 0, 0, 0, 0, 1},
      {"", "", 0, 0, 0, 0, 0.01, 0, -0.01, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.date) + " " + Num(c.net));
    messages.boxes.clear();
    d4blank(docs());
    put("RECTYP", letter(kTradePaying));
    put("DOCDAT", c.date);
    put("DISC", c.disc);
    put(side().documents, Num(c.documents));
    put("TAX", Num(c.tax));
    put(side().cheques, Num(c.cheques));
    put(side().cash, Num(c.cash));
    put(side().interest, Num(c.interest));
    EXPECT_EQ(CalcTradeSettlementNet(fields()), c.answer);
    EXPECT_DOUBLE_EQ(num("DISCAMT"), c.discount);
    EXPECT_DOUBLE_EQ(num("NETAMT"), c.net);
    EXPECT_EQ(messages.numbers(), c.answer == 0 ? std::vector<int>{kMsgPayingWithoutDate} : std::vector<int>{});
  }
}

// A credit document settled by two paying documents and a credit note; a
// deposit counts its paying document's date; a paying document whose
// cheques have not cleared leaves the date blank.
TEST_P(TradeAmountsTest, SettledDateFromTheSettlingDocuments) {
  const std::string pay = letter(kTradePaying);
  append(docs(), {{"RECTYP", pay}, {"DOCNUM", "PY0000001"}, {"DOCDAT", "20260305"}, {"CMPLDAT", "20260320"}});
  append(docs(), {{"RECTYP", pay}, {"DOCNUM", "PY0000002"}, {"DOCDAT", "20260306"}, {"CMPLDAT", "20260315"}});
  append(docs(), {{"RECTYP", letter(kTradeNote)}, {"DOCNUM", "CN0000001"}, {"DOCDAT", "20260325"}});
  append(docs(), {{"RECTYP", pay}, {"DOCNUM", "PY0000003"}, {"DOCDAT", "20260307"}, {"CMPLDAT", ""}});
  struct Case {
    const char* name;
    int kind;
    std::vector<const char*> settlers;
    const char* settled;  // CMPLAPP before
    const char* want;
  };
  const Case cases[] = {
      {"two paying documents and a note", kTradeCredit, {"PY0000001", "PY0000002", "CN0000001"}, "Y", "20260325"},
      {"paying documents only", kTradeCredit, {"PY0000001", "PY0000002"}, "Y", "20260320"},
      {"deposit: the paying document's date", kTradeDeposit, {"PY0000001"}, "Y", "20260305"},
      {"a paying document not cleared", kTradeCredit, {"PY0000001", "PY0000003"}, "Y", ""},
      {"nothing settles it", kTradeCredit, {}, "Y", "20260301"},
      {"nothing settles it, open", kTradeCredit, {}, "N", ""},
  };
  int serial = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string number = "XX000000" + std::to_string(++serial);
    for (const char* s : c.settlers) append(items(), {{"RCPNUM", s}, {"DOCNUM", number}});
    append(docs(), {{"RECTYP", letter(c.kind)}, {"DOCNUM", number}, {"DOCDAT", "20260301"}});
    const long rec = d4recNo(docs());
    put("CMPLAPP", c.settled);
    put("BILREF", "unsaved");
    SetTradeSettledDate(fields());
    EXPECT_EQ(str("CMPLDAT"), PadText(c.want, 8));
    // The buffer, its change and its position are the document's still.
    EXPECT_EQ(d4recNo(docs()), rec);
    EXPECT_EQ(str("BILREF"), PadText("unsaved", 12));
    EXPECT_EQ(str("DOCNUM"), PadText(number, 12));
  }
}

// Through the whole calculation: a paid document takes its date from the
// paying documents, and only once all its own cheques have cleared.
TEST_P(TradeAmountsTest, APaidDocumentTakesItsPaidDateFromThePayingDocumentsThatSettleIt) {
  // IV1 is settled by PY1 (settled 20 Mar) and PY2 (cheque not yet
  // cleared); IV2 by PY1 alone; the deposit AD1 by PY2, dated 25 Mar.
  const std::string pay = letter(kTradePaying);
  append(docs(), {{"RECTYP", pay}, {"DOCNUM", "PY0000001"}, {"DOCDAT", "20260315"}, {"CMPLDAT", "20260320"}});
  append(docs(), {{"RECTYP", pay}, {"DOCNUM", "PY0000002"}, {"DOCDAT", "20260325"}});
  for (auto [rcp, doc] : {std::pair{"PY0000001", "IV0000001"}, {"PY0000002", "IV0000001"}, {"PY0000001", "IV0000002"},
                          {"PY0000002", "AD0000001"}})
    append(items(), {{"RCPNUM", rcp}, {"DOCNUM", doc}, {"PAYAMT", "100"}});
  append(docs(), {{"RECTYP", letter(kTradeCredit)}, {"DOCNUM", "IV0000001"}, {"DOCDAT", "20260301"},
                  {"AMOUNT", "200"}, {"PAYAMT", "200"}, {"FLGVAT", "0"}});
  const long invoice = d4recNo(docs());

  struct Case {
    const char* name;
    const char* number;
    int kind;
    const char* paid;
  };
  const Case cases[] = {{"a paying document without its settled date", "IV0000001", kTradeCredit, ""},
                        {"the settled paying document", "IV0000002", kTradeCredit, "20260320"},
                        {"a deposit takes the paying document's own date", "AD0000001", kTradeDeposit, "20260325"},
                        {"nothing settles it: its own date", "IV0000009", kTradeCredit, "20260301"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(d4go(docs(), invoice), 0);
    put("DOCNUM", c.number);
    put("RECTYP", letter(c.kind));
    CalcTradeDocAmounts(fields(), c.kind);
    EXPECT_EQ(str("CMPLAPP"), "Y");
    EXPECT_EQ(str("CMPLDAT"), PadText(c.paid, 8));
    // The document stays where it was, with its unsaved changes.
    EXPECT_EQ(d4recNo(docs()), invoice);
    EXPECT_EQ(str("DOCNUM"), PadText(c.number, 12));
  }
  // Cheques given but not all cleared: no settled date at all.
  ASSERT_EQ(d4go(docs(), invoice), 0);
  put("DOCNUM", "IV0000002");
  put(side().cheques, "200");
  put("CHQCLR", "100");
  CalcTradeDocAmounts(fields(), kTradeCredit);
  EXPECT_EQ(str("CMPLDAT"), "        ");
  put("CHQCLR", "200");
  CalcTradeDocAmounts(fields(), kTradeCredit);
  EXPECT_EQ(str("CMPLDAT"), "20260320");
}

// A deposit applies up to what is left of it, plus what this document had
// applied from the same deposit when its edit began; no deposit number, or
// the placeholder, takes any amount. The document's buffer and place stay.
TEST_P(TradeAmountsTest, ADepositAppliesUpToWhatIsLeftPlusWhatThisDocumentHadApplied) {
  append(docs(), {{"RECTYP", letter(kTradeDeposit)}, {"DOCNUM", "AI0000001"}, {"REMAMT", "300"}});
  append(docs(), {{"RECTYP", letter(kTradeCredit)}, {"DOCNUM", "IV0000001"}, {"ADVNUM", "AI0000001"}});
  const long rec = d4recNo(docs());
  put("BILREF", "unsaved");
  struct Case {
    const char* name;
    const char* number;
    double amount;
    const char* atStart;
    double appliedAtStart;
    int ok;
  };
  const Case cases[] = {{"at the limit", "AI0000001", 300.00, "", 0, 1},
                        {"one satang over", "AI0000001", 300.01, "", 0, 0},
                        {"with what this document applied", "AI0000001", 400.00, "AI0000001", 100, 1},
                        {"over that", "AI0000001", 400.01, "AI0000001", 100, 0},
                        {"another deposit's application does not count", "AI0000001", 400.00, "AI0000002", 100, 0},
                        {"a deposit not on file has nothing left", "AI0000009", 0.01, "", 0, 0},
                        {"no deposit number", "AI", 99999, "", 0, 1},
                        {"the placeholder", "AI...", 99999, "", 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    messages.boxes.clear();
    EXPECT_EQ(CheckTradeDepositAmount(side().side, &db, c.number, c.amount, c.atStart, c.appliedAtStart), c.ok);
    EXPECT_EQ(messages.numbers(), c.ok ? std::vector<int>{} : std::vector<int>{kMsgDepositTooHigh});
    EXPECT_EQ(d4recNo(docs()), rec);
    EXPECT_EQ(str("BILREF"), PadText("unsaved", 12));
  }
  // The amount may be entered only behind a deposit number.
  EXPECT_TRUE(TradeDepositAmountEnterable(side().side, &db));
  put("ADVNUM", "AI");
  EXPECT_FALSE(TradeDepositAmountEnterable(side().side, &db));
}

INSTANTIATE_TEST_SUITE_P(OnEachSide, TradeAmountsTest, ::testing::ValuesIn(kSides),
                         [](const ::testing::TestParamInfo<Side>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qvtest
