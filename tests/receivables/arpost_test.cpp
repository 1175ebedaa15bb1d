// The save of sales documents: the spreading of the net value over the
// lines (a fixed case and random documents), and the posting of each kind
// under each VAT type: customer balance, voucher, VAT entry, settlement of
// notes; a saved document saved again, an amount edited, a cancellation.
#include <gtest/gtest.h>

#include <random>

#include "ar_fixture.h"
#include "data/company.h"
#include "data/writescope.h"
#include "ledger/journal.h"
#include "ledger/posting.h"
#include "receivables/aramounts.h"
#include "receivables/arpost.h"
#include "qvtable_arbal.h"
#include "qvtable_armas.h"
#include "qvtable_arrcpit.h"
#include "qvtable_artrn.h"
#include "qvtable_glacc.h"
#include "qvtable_gljnl.h"
#include "qvtable_gljnlit.h"
#include "qvtable_isrun.h"
#include "qvtable_isvat.h"
#include "qvtable_oeso.h"
#include "qvtable_oesoit.h"
#include "qvtable_stcrd.h"

namespace qvtest {
namespace {

double Sum(const std::vector<double>& v) {
  double s = 0;
  for (double x : v) s += x;
  return Round2(s);
}

// 600.00 taxed and 400.00 exempt, 10 % off, VAT added at 7 %: the exempt
// line takes its share of 900.00, the taxed one the rest.
TEST(SpreadLineValues, SharesTheNetValueByVatFlag) {
  struct Case {
    const char* name;
    SpreadHeader h;
    std::vector<SpreadLine> lines;
    std::vector<double> values;
  };
  const Case cases[] = {
      {"taxed and exempt", {900, 100, 35.70, 900, 0, '2', 7, false}, {{600, false}, {400, true}}, {540, 360}},
      {"three equal lines", {100, 0, 7, 100, 0, '2', 7, false}, {{100, false}, {100, false}, {100, false}},
       // a third each at two decimals; the first takes the remainder
       {33.34, 33.33, 33.33}},
      {"a negative line keeps its value", {900, 0, 0, 900, 0, '0', 7, false}, {{1000, false}, {-100, false}},
       {1000, -100}},
      {"negative line, VAT included", {963, 0, 63, 900, 0, '1', 7, false}, {{1070, false}, {-107, false}},
       {1000, -100}},
      {"VAT included with a deposit", {1070, 0, 63, 900, 107, '1', 7, false}, {{535, false}, {535, false}},
       {500, 500}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<double> v = SpreadLineValues(c.h, c.lines);
    ASSERT_EQ(v.size(), c.values.size());
    for (size_t i = 0; i < v.size(); ++i) EXPECT_NEAR(v[i], c.values[i], 0.001) << i;
  }
}

class ArPostTest : public ArFixture {
 protected:
  void SetUp() override {
    ArFixture::SetUp();
    setUpLedgerCompany(true, false);
    for (DATA4* d : {UseARMAS(db), UseARBAL(db), UseARTRN(db), UseISVAT(db), UseGLJNL(db), UseGLJNLIT(db),
                     UseGLACC(db), UseISRUN(db), UseOESO(db), UseOESOIT(db), UseARRCPIT(db)})
      ASSERT_NE(d, nullptr);
    append(db.ARMAS_data, {{"CUSCOD", "C001"}, {"CUSNAM", "Customer"}, {"ACCNUM", "1300"}, {"CRLINE", "0"}});
    addItem("SVC", "AVN", {{"STKTYP", "3"}});
    messages.boxes.clear();
  }
  void TearDown() override {
    SetArSettlementHooks({});
    ArFixture::TearDown();
  }

  // A document of one service line: the header appended and made current
  // with its amounts worked out.
  void makeDocument(ArDocKind kind, const std::string& number, const std::string& date, char vat, double amount,
                    double deposit = 0, char code = ' ') {
    static const char kType[] = {'1', '3', '7', '0', '9', '4', '5'};
    append(db.ARTRN_data, {{"RECTYP", std::string(1, kType[kind])}, {"DOCNUM", number}, {"DOCDAT", date},
                           {"CUSCOD", "C001"}, {"FLGVAT", std::string(1, vat)}, {"VATRAT", "7"},
                           {"AMOUNT", Num(amount)}, {"NXTSEQ", "001"}, {"SRV_VATTYP", "-"}, {"DOCSTAT", "N"},
                           {"ADVNUM", deposit != 0 ? "AI0000001" : ""}, {"ADVAMT", Num(deposit)},
                           {"DNTYP", std::string(1, code)}, {"SONUM", code == '1' ? "IV0000001" : ""}});
    append(db.STCRD_data, {{"STKCOD", "SVC"}, {"LOCCOD", "01"}, {"DOCNUM", number}, {"SEQNUM", "001"},
                           {"DOCDAT", date}, {"POSOPR", "9"}, {"TRNQTY", "1"}, {"TFACTOR", "1"},
                           {"TRNVAL", Num(amount)}, {"PEOPLE", "C001"}});
    onDocument(number);
    CalcArDocAmounts(kind, &db);
    posting.db = &db;
    posting.kind = kind;
    posting.image = &image;
    image = ArDocSnapshot{};
  }
  void onDocument(const std::string& number) {
    SelectARTRN1(db);
    ASSERT_EQ(d4seek(db.ARTRN_data, PadText(number, 12).c_str()), 0) << number;
  }
  int post(int mode = 2) {
    return posting.kind == kArDebitNote || posting.kind == kArCreditNote ? PostArNote(posting, mode, 0)
                                                                         : PostArSalesDocument(posting, mode);
  }
  double balance() { return storedNumber("ARMAS", "ARMAS1", "C001", "BALANCE"); }
  double bal(const char* field) { return storedNumber("ARBAL", "ARBAL1", "C001", field); }
  std::string doc(const std::string& number, const char* field) { return stored("ARTRN", "ARTRN1", number, field); }
  double docNumber(const std::string& number, const char* field) {
    return storedNumber("ARTRN", "ARTRN1", number, field);
  }
  // The voucher balances and the customer's account carries amount.
  void expectVoucher(const std::string& number, double customer) {
    double debit = 0, credit = 0;
    ASSERT_EQ(SumVoucherSides(&db, PadText(number, 12).c_str(), &debit, &credit), 0);
    EXPECT_NEAR(debit, credit, 0.001);
    EXPECT_NEAR(journal(number)["1300"], customer, 0.001);
  }

  ArPosting posting;
  ArDocSnapshot image;
};

// Every kind under every VAT type, 1,000.00 of lines dated 15 February
// 2026 (period 2): where the balance goes, what the voucher carries, and
// the VAT entry.
TEST_F(ArPostTest, EachKindUnderEachVatType) {
  struct Kind {
    ArDocKind kind;
    const char* prefix;
    const char* group;  // ARBAL field of February, "" none
    int sign;           // on the outstanding balance
    int customerSide;   // the voucher's customer line: +1 debit, -1 credit, 0 none
  };
  const Kind kinds[] = {{kArCashSale, "HS", "HS2", 0, 0},    {kArCreditSale, "IV", "IV2", 1, 1},
                        {kArDebitNote, "DR", "DR2", 1, 1},   {kArCreditNote, "SR", "SR2", -1, -1}};
  struct Vat {
    char type;
    double amount, net, vat;
  };
  const Vat vats[] = {{'0', 1000, 1000, 0}, {'1', 1070, 1070, 70}, {'2', 1000, 1070, 70}};
  int serial = 0;
  double expectBalance = 0;
  std::map<std::string, double> expectGroup;
  for (const Kind& k : kinds)
    for (const Vat& v : vats) {
      char number[13];
      std::snprintf(number, sizeof number, "%s%07d", k.prefix, ++serial);
      SCOPED_TRACE(std::string(number) + " VAT " + v.type);
      makeDocument(k.kind, number, "20260215", v.type, v.amount);
      // A new note is settled later: the second button of its question.
      if (k.kind == kArCreditNote) messages.answers.push_back(28438);
      if (k.kind == kArDebitNote) messages.answers.push_back(28440);
      ASSERT_EQ(post(), 1);
      messages.answers.clear();
      EXPECT_NEAR(docNumber(number, "NETAMT"), v.net, 0.001);
      expectBalance += k.sign * v.net;
      expectGroup[k.group] += v.net;
      EXPECT_NEAR(balance(), expectBalance, 0.001);
      EXPECT_NEAR(bal(k.group), expectGroup[k.group], 0.001);
      expectVoucher(number, k.customerSide * v.net);
      // The tax invoice is the document: a date and basis '1'; none without VAT.
      if (v.type != '0') {
        EXPECT_EQ(doc(number, "SRV_VATTYP"), "1");
        EXPECT_EQ(doc(number, "VATDAT"), "20260215");
        EXPECT_NEAR(storedNumber("ISVAT", "ISVAT1", std::string("S") + number, "VAT01"), v.vat, 0.001);
      }
      if (k.kind == kArCashSale || k.kind == kArCreditSale)
        EXPECT_EQ(stored("ARMAS", "ARMAS1", "C001", "LASIVC"), "20260215");
      if (k.kind == kArCreditNote || k.kind == kArDebitNote) {
        EXPECT_EQ(doc(number, "DNTYP"), "2");
        EXPECT_NEAR(docNumber(number, "REMAMT"), v.net, 0.001);
      }
    }
}

// VAT included at 7 %, 1,070.00 with a deposit of 107.00: the voucher takes
// the deposit at 100.00 and the stored document still shows 107.00.
TEST_F(ArPostTest, DepositIncludingVatPostsItsValueBeforeVat) {
  makeDocument(kArCreditSale, "IV0000009", "20260215", '1', 1070, 107);
  ASSERT_EQ(post(), 1);
  EXPECT_NEAR(docNumber("IV0000009", "ADVAMT"), 107, 0.001);
  EXPECT_NEAR(docNumber("IV0000009", "NETAMT"), 963, 0.001);
  const auto j = journal("IV0000009");
  EXPECT_NEAR(j.at("L131"), 100, 0.001);
  EXPECT_NEAR(j.at("1300"), 963, 0.001);
  double debit = 0, credit = 0;
  ASSERT_EQ(SumVoucherSides(&db, PadText("IV0000009", 12).c_str(), &debit, &credit), 0);
  EXPECT_NEAR(debit, 1063, 0.001);
  EXPECT_NEAR(credit, 1063, 0.001);
}

// Saved again unchanged nothing moves; 1,000.00 -> 1,200.00 moves 200.00;
// a date in another period moves the statistics there.
TEST_F(ArPostTest, EditsPostTheDifferenceOnce) {
  makeDocument(kArCreditSale, "IV0000001", "20260215", '0', 1000);
  ASSERT_EQ(post(), 1);
  const std::string once = tablesState({"ARMAS", "ARBAL", "GLJNLIT", "ISVAT"});
  ASSERT_EQ(post(), 1);
  EXPECT_EQ(tablesState({"ARMAS", "ARBAL", "GLJNLIT", "ISVAT"}), once);

  f4assignDouble(GetFldARTRN(db)->amount, 1200);
  CalcArDocAmounts(kArCreditSale, &db);
  ASSERT_EQ(post(), 1);
  EXPECT_NEAR(balance(), 1200, 0.001);
  EXPECT_NEAR(bal("IV2"), 1200, 0.001);
  expectVoucher("IV0000001", 1200);

  f4assign(GetFldARTRN(db)->docdat, "20260310");
  ASSERT_EQ(post(), 1);
  EXPECT_NEAR(balance(), 1200, 0.001);
  EXPECT_NEAR(bal("IV2"), 0, 0.001);
  EXPECT_NEAR(bal("IV3"), 1200, 0.001);
}

// A credit note set off against its invoice: the invoice's open amount
// falls by the note, the note counts as settled; a note larger than what
// the invoice has open falls back to the question (4101).
TEST_F(ArPostTest, CreditNoteAgainstItsInvoice) {
  static int applications;
  applications = 0;
  ArSettlementHooks hooks;
  hooks.writeDepositApplication = [](ArPosting&, const char*, double, int) {
    ++applications;
    return 1;
  };
  SetArSettlementHooks(hooks);
  makeDocument(kArCreditSale, "IV0000001", "20260210", '0', 1000);
  ASSERT_EQ(post(), 1);
  makeDocument(kArCreditNote, "SR0000001", "20260220", '0', 300, 0, '1');
  ASSERT_EQ(post(), 1);
  EXPECT_EQ(applications, 1);
  EXPECT_NEAR(docNumber("IV0000001", "REMAMT"), 700, 0.001);
  EXPECT_NEAR(docNumber("IV0000001", "PAYAMT"), 300, 0.001);
  EXPECT_EQ(doc("SR0000001", "CMPLAPP"), "Y");
  EXPECT_NEAR(docNumber("SR0000001", "REMAMT"), 0, 0.001);
  EXPECT_NEAR(balance(), 700, 0.001);

  makeDocument(kArCreditNote, "SR0000002", "20260221", '0', 800, 0, '1');
  messages.answers.push_back(28437);  // after 4101: refunded at once
  ASSERT_EQ(post(), 1);
  EXPECT_EQ(doc("SR0000002", "DNTYP"), "3");
  EXPECT_NEAR(docNumber("IV0000001", "REMAMT"), 700, 0.001);
  EXPECT_NEAR(balance(), 700, 0.001);
  bool shown = false;
  for (int n : messages.numbers()) shown |= n == kMsgNoteOverInvoice;
  EXPECT_TRUE(shown);
}

// A cancelled cash sale: status 'C', the balance statistics and the voucher
// back to nothing, the line gone.
TEST_F(ArPostTest, CancelledCashSale) {
  makeDocument(kArCashSale, "HS0000001", "20260215", '2', 1000);
  ASSERT_EQ(post(), 1);
  EXPECT_NEAR(bal("HS2"), 1070, 0.001);
  onDocument("HS0000001");
  ASSERT_EQ(CancelArDocument(posting), 1);
  EXPECT_EQ(doc("HS0000001", "DOCSTAT"), "C");
  EXPECT_NEAR(bal("HS2"), 0, 0.001);
  EXPECT_TRUE(journal("HS0000001").empty());
  EXPECT_FALSE(seekLine("HS0000001"));
}

// Other income and deposit receipts under every VAT type: the customer's
// balance and statistics stay as they were, the voucher is written and
// balances, and the VAT register carries the document's VAT.
TEST_F(ArPostTest, OtherIncomeAndDepositsLeaveTheBalanceAndPostTheirVoucher) {
  append(db.ISRUN_data, {{"PREFIX", "OI"}, {"JNLTYP", "03"}});
  append(db.ISRUN_data, {{"PREFIX", "AI"}, {"JNLTYP", "03"}});
  struct Vat {
    char type;
    double amount, net, vat;
  };
  const Vat vats[] = {{'0', 1000, 1000, 0}, {'1', 1070, 1070, 70}, {'2', 1000, 1070, 70}};
  int serial = 0;
  for (auto [kind, prefix] : {std::pair{kArOtherIncome, "OI"}, std::pair{kArDeposit, "AI"}})
    for (const Vat& v : vats) {
      char number[13];
      std::snprintf(number, sizeof number, "%s%07d", prefix, ++serial);
      SCOPED_TRACE(std::string(number) + " VAT " + v.type);
      makeDocument(kind, number, "20260215", v.type, v.amount);
      const std::string before = tablesState({"ARMAS", "ARBAL"});
      ASSERT_EQ(post(), 1);
      EXPECT_EQ(tablesState({"ARMAS", "ARBAL"}), before);
      EXPECT_NEAR(docNumber(number, "NETAMT"), v.net, 0.001);
      double debit = 0, credit = 0;
      ASSERT_EQ(SumVoucherSides(&db, PadText(number, 12).c_str(), &debit, &credit), 0);
      EXPECT_NEAR(debit, v.net, 0.001);
      EXPECT_NEAR(credit, v.net, 0.001);
      if (v.type != '0')
        EXPECT_NEAR(storedNumber("ISVAT", "ISVAT1", std::string("S") + number, "VAT01"), v.vat, 0.001);
      if (kind == kArOtherIncome) EXPECT_EQ(doc(number, "DOCSTAT"), "N");
    }
}

// The tax point of a credit sale of a service follows the series' basis:
// '1' the document, '2' the payment (no date yet), '3' asks 4606 ("Cash
// Basis" takes the payment). A stock item has its tax point at the document;
// a sale without VAT leaves the basis undecided.
TEST_F(ArPostTest, TheServiceTaxPointFollowsTheSeriesBasis) {
  addItem("STK", "AVS");
  struct Case {
    char basis;
    const char* item;
    char vat;
    int answer;  // the button of 4606, 0 not asked
    const char* type;
    const char* date;
  };
  const Case cases[] = {
      {'1', "SVC", '2', 0, "1", "20260215"},     {'2', "SVC", '2', 0, "2", ""},
      {'3', "SVC", '2', 28426, "2", ""},         {'3', "SVC", '2', 28425, "1", "20260215"},
      {'2', "STK", '2', 0, "1", "20260215"},     {'2', "SVC", '0', 0, "-", "20260215"},
  };
  int serial = 0;
  for (const Case& c : cases) {
    char number[13];
    std::snprintf(number, sizeof number, "IV%07d", ++serial);
    SCOPED_TRACE(std::string(number) + " basis " + c.basis + " " + c.item + " VAT " + c.vat);
    DATA4* series = db.ISRUN_data;
    for (int rc = d4top(series); rc == 0 && !d4eof(series); rc = d4skip(series, 1))
      if (TrimmedRight(f4str(d4field(series, "PREFIX"))) == "IV") {
        f4assign(d4field(series, "SRV_VATTYP"), std::string(1, c.basis).c_str());
        ASSERT_EQ(d4write(series, d4recNo(series), 0), 0);
      }
    makeDocument(kArCreditSale, number, "20260215", c.vat, 1000);
    if (std::string(c.item) != "SVC") {
      SelectSTCRD3(db);
      ASSERT_EQ(d4seek(db.STCRD_data, (PadText(number, 12) + "001").c_str()), 0);
      f4assign(GetFldSTCRD(db)->stkcod, c.item);
      ASSERT_EQ(d4write(db.STCRD_data, d4recNo(db.STCRD_data), 0), 0);
      onDocument(number);
    }
    if (c.answer != 0) messages.answers.push_back(c.answer);
    ASSERT_EQ(post(), 1);
    EXPECT_TRUE(messages.answers.empty());  // the question was asked
    messages.answers.clear();
    EXPECT_EQ(doc(number, "SRV_VATTYP"), c.type);
    EXPECT_EQ(Trimmed(doc(number, "VATDAT")), c.date);
  }
}

// Re-post: a voucher whose lines were lost is written again as the save
// wrote it; the deposit and value fields of the document stay as they were,
// also when the voucher cannot be written (everything put back).
TEST_F(ArPostTest, RepostWritesTheVoucherAgainOrNothing) {
  makeDocument(kArCreditSale, "IV0000009", "20260215", '1', 1070, 107);
  ASSERT_EQ(post(), 1);
  const std::map<std::string, double> posted = journal("IV0000009");
  ASSERT_FALSE(posted.empty());
  DATA4* lines = UseGLJNLIT(db);
  for (int rc = d4top(lines); rc == 0 && !d4eof(lines); rc = d4skip(lines, 1))
    if (std::string(f4str(d4field(lines, "VOUCHER"))) == PadText("IV0000009", 12)) {
      ASSERT_EQ(d4delete(lines), 0);
      ASSERT_EQ(d4write(lines, d4recNo(lines), 0), 0);
    }
  ASSERT_TRUE(journal("IV0000009").empty());
  onDocument("IV0000009");
  TakeArDocSnapshot(&db, &image);
  const double deposit = f4double(GetFldARTRN(db)->advamt), value = f4double(GetFldARTRN(db)->netval);

  SetWriteScopeTestHook([](int w, WriteScopeStage s) { return s == WriteScopeStage::BeforeChange && w == 2 ? -1 : 0; });
  EXPECT_EQ(RepostArVoucher(posting, 0), 0);
  SetWriteScopeTestHook(nullptr);
  EXPECT_TRUE(journal("IV0000009").empty());
  EXPECT_NEAR(f4double(GetFldARTRN(db)->advamt), deposit, 0.001);
  EXPECT_NEAR(f4double(GetFldARTRN(db)->netval), value, 0.001);

  messages.boxes.clear();
  ASSERT_EQ(RepostArVoucher(posting, 0), 1);
  EXPECT_EQ(journal("IV0000009"), posted);
  EXPECT_NEAR(docNumber("IV0000009", "ADVAMT"), 107, 0.001);
  EXPECT_NEAR(f4double(GetFldARTRN(db)->netval), value, 0.001);
}

// Random documents: line values add up to field 29 plus the deposit (before
// VAT when prices include it), to the satang.
TEST_F(ArPostTest, LineValuesAddUpToTheNetValue) {
  std::mt19937 rng(46);
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    const int count = round < 5 ? 999 : 1 + static_cast<int>(rng() % 60);
    std::vector<SpreadLine> lines;
    double total = 0, exempt = 0;
    for (int i = 0; i < count; ++i) {
      double a = static_cast<double>(rng() % 200000) / 100;
      if (rng() % 7 == 0) a = -a / 4;
      if (i == 0 && a < 0) a = -a;
      a = Round2(a);
      lines.push_back({a, rng() % 3 == 0});
      total += a;
      if (lines.back().exempt) exempt += a;
    }
    const char vat = "012"[rng() % 3];
    ARTRN_FLD* f = GetFldARTRN(db);
    d4blank(db.ARTRN_data);
    f4assign(f->rectyp, "3");
    f4assign(f->flgvat, std::string(1, vat).c_str());
    f4assignDouble(f->vatrat, 7);
    f4assignDouble(f->amount, Round2(total));
    f4assignDouble(f->amtnovat, Round2(exempt));
    f4assign(f->disc, rng() % 2 ? "5%" : "");
    CalcArDocAmounts(kArCreditSale, &db);
    double deposit = 0;
    if (rng() % 3 == 0 && f4double(f->aftdisc) > 100) {
      deposit = Round2(static_cast<double>(rng() % 10000) / 100);
      f4assignDouble(f->advamt, deposit);
      CalcArDocAmounts(kArCreditSale, &db);
    }
    SpreadHeader h{f4double(f->aftdisc), f4double(f->discamt), f4double(f->vatamt), f4double(f->netval),
                   deposit, vat, 7, false};
    const std::vector<double> v = SpreadLineValues(h, lines);
    double pool = f4double(f->netval) + (vat == '1' ? Round2(deposit * 100 / 107) : deposit);
    EXPECT_NEAR(Sum(v), Round2(pool), 0.001);
    for (size_t i = 1; i < lines.size(); ++i)
      if (lines[i].amount < 0 && (vat != '1' || lines[i].exempt)) EXPECT_NEAR(v[i], lines[i].amount, 0.001);
  }
}

}  // namespace
}  // namespace qvtest
