// The posting of purchase documents without the form: the worked credit
// purchase ("2%" on 900.00 at 7% VAT), an unchanged save that writes
// nothing, changes that end as the document entered new, a date moved to
// another period, cash purchases, a failure at each write of the save, and
// the settlement of returns and credit notes.
#include "payables/appost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "ap_fixture.h"
#include "data/company.h"
#include "data/writescope.h"
#include "payables/apamounts.h"
#include "payables/apbalance.h"
#include "payables/apheader.h"
#include "payables/aplines.h"
#include "payables/apsnapshot.h"
#include "support/processes.h"
#include "qvtable_apbal.h"
#include "qvtable_apmas.h"
#include "qvtable_aprcpcq.h"
#include "qvtable_aprcpit.h"
#include "qvtable_aptrn.h"
#include "qvtable_bkmas.h"
#include "qvtable_isrun.h"
#include "qvtable_isvat.h"
#include "qvtable_stcrd.h"
#include "qvtable_stmas.h"

namespace qvtest {
namespace {

class ApPostTest : public ApFixture {
 protected:
  void SetUp() override {
    ApFixture::SetUp();
    setUpLedgerCompany(true, false);
    for (DATA4* d : {UseAPMAS(db), UseAPBAL(db), UseAPTRN(db), UseAPRCPIT(db), UseAPRCPCQ(db), UseISVAT(db),
                     UseISRUN(db), UseBKMAS(db)})
      ASSERT_NE(d, nullptr);
    OpenApClones(&db, true);
    ASSERT_NE(db.APTRNX_data, nullptr);
    const double bf = 0;
    addSupplier("V1", 0, "", &bf);
    messages.boxes.clear();
  }
  void TearDown() override {
    SetWriteScopeTestHook(nullptr);
    ApFixture::TearDown();
  }

  // A header on file as the form appends it, current in the buffer.
  void header(const char* type, const std::string& number, FieldValues more) {
    FieldValues v = {{"RECTYP", type},    {"DOCNUM", number}, {"DOCDAT", "20260310"}, {"SUPCOD", "V1"},
                     {"FLGVAT", "2"},     {"VATRAT", "7"},    {"DOCSTAT", "N"},       {"SRV_VATTYP", "1"},
                     {"PVATPRORAT", "-"}, {"NXTSEQ", "002"},  {"BILREF", "~"}};
    for (const auto& [k, x] : more) v[k] = x;
    append(db.APTRN_data, v);
    current(number);
  }
  void current(const std::string& number) {
    SelectAPTRN1(db);
    ASSERT_EQ(d4seek(db.APTRN_data, PadText(number, 12).c_str()), 0) << number;
  }
  void set(const char* field, const std::string& value) { f4assign(d4field(db.APTRN_data, field), value.c_str()); }
  double get(const char* field) { return f4double(d4field(db.APTRN_data, field)); }

  double balance() { return number("APMAS", "APMAS1", "V1", "BALANCE"); }
  double bal(const char* field) { return number("APBAL", "APBAL1", "V1", field); }
  // The document's VAT register amount.
  double vatEntered(const std::string& doc) {
    Writer w;
    DATA4* d = w.open(data() + "/ISVAT.DBF");
    double sum = 0;
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
      if (!d4deleted(d) && std::string(f4str(d4field(d, "DOCNUM"))) == PadText(doc, 12))
        sum += f4double(d4field(d, "VAT01")) + f4double(d4field(d, "VAT02"));
    return sum;
  }
  static double sides(const std::map<std::string, double>& j, bool debit) {
    double s = 0;
    for (const auto& [a, v] : j) s += (v > 0) == debit ? std::fabs(v) : 0;
    return std::round(s * 100) / 100;
  }
  // Saved as the form saves: the snapshot taken when the edit began.
  int save(ApDocKind kind, const ApDocSnapshot& old) {
    const int rc = SaveApDocument(&db, kind, old);
    current(std::string(f4str(d4field(db.APTRN_data, "DOCNUM"))));
    return rc;
  }
  ApDocSnapshot remember(ApDocKind kind) { return RememberApDocument(&db, kind, 7); }
  ApDocSnapshot fresh() {
    ApDocSnapshot s;
    s.vatRate = 7;
    return s;
  }
};

// Two lines of 180.00 and 720.00 with "2%" at 7% VAT added: the figures of
// the worked example, posted once.
TEST_F(ApPostTest, TheWorkedCreditPurchasePostsOnceAndBalances) {
  header("3", "RR0000001", {{"AMOUNT", "900"}, {"DISC", "2%"}});
  CalcApDocAmounts(kApCreditPurchase, &db);
  EXPECT_DOUBLE_EQ(get("DISCAMT"), 18.00);
  EXPECT_DOUBLE_EQ(get("VATAMT"), 61.74);
  EXPECT_DOUBLE_EQ(get("NETAMT"), 943.74);
  ASSERT_EQ(save(kApCreditPurchase, fresh()), 1) << ::testing::PrintToString(messages.numbers()) << (messages.boxes.empty() ? "" : messages.boxes[0].text);
  const auto j = journal("RR0000001");
  EXPECT_DOUBLE_EQ(sides(j, true), 943.74);
  EXPECT_DOUBLE_EQ(sides(j, false), 943.74);
  EXPECT_DOUBLE_EQ(j.at("L118"), 882.00);
  EXPECT_DOUBLE_EQ(vatEntered("RR0000001"), 61.74);
  EXPECT_DOUBLE_EQ(balance(), 943.74);
  EXPECT_DOUBLE_EQ(bal("RR3"), 943.74);
  EXPECT_EQ(std::string(f4str(d4field(db.APTRN_data, "DOCSTAT"))), "N");

  // Saved again unchanged: nothing moves.
  const std::string before = tablesState({"APMAS", "APBAL", "GLJNLIT", "ISVAT"});
  ASSERT_EQ(save(kApCreditPurchase, remember(kApCreditPurchase)), 1);
  EXPECT_EQ(tablesState({"APMAS", "APBAL", "GLJNLIT", "ISVAT"}), before);
}

// A sequence of changes ends where the same document entered new with the
// final values ends: voucher, statistics, VAT entry.
TEST_F(ApPostTest, ChangesEndAsTheDocumentEnteredNew) {
  struct Step {
    const char* amount;
    const char* disc;
    const char* date;
    const char* tax;
  };
  const Step steps[] = {{"900", "2%", "20260310", "0"},
                        {"1000", "", "20260310", "0"},
                        {"1000", "5%", "20260512", "30"},
                        {"250", "10%+5%", "20260512", "0"}};
  header("3", "RR0000001", {});
  ApDocSnapshot old = fresh();
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.amount) + " " + s.disc + " " + s.date);
    set("AMOUNT", s.amount);
    set("DISC", s.disc);
    set("DOCDAT", s.date);
    set("TAX", s.tax);
    CalcApDocAmounts(kApCreditPurchase, &db);
    ASSERT_EQ(save(kApCreditPurchase, old), 1);
    old = remember(kApCreditPurchase);
  }
  const auto changed = journal("RR0000001");
  const double owed = balance();
  const double march = bal("RR3"), may = bal("RR5");
  // The same final document entered new for another supplier.
  const double bf = 0;
  addSupplier("V2", 0, "", &bf);
  header("3", "RR0000002", {{"SUPCOD", "V2"}, {"AMOUNT", "250"}, {"DISC", "10%+5%"}, {"DOCDAT", "20260512"}});
  CalcApDocAmounts(kApCreditPurchase, &db);
  ASSERT_EQ(save(kApCreditPurchase, fresh()), 1);
  EXPECT_EQ(journal("RR0000002"), changed);
  EXPECT_NEAR(owed, number("APMAS", "APMAS1", "V2", "BALANCE"), 0.001);
  EXPECT_NEAR(march, 0, 0.001);
  EXPECT_NEAR(may, number("APBAL", "APBAL1", "V2", "RR5"), 0.001);
  EXPECT_NEAR(vatEntered("RR0000001"), vatEntered("RR0000002"), 0.001);
}

// A cash purchase: the cash statistics by date, the balance untouched, the
// voucher paid in cash; a document without lines keeps no voucher.
TEST_F(ApPostTest, ACashPurchaseMovesOnlyTheStatistics) {
  header("1", "HP0000001", {{"AMOUNT", "107"}, {"FLGVAT", "1"}});
  CalcApDocAmounts(kApCashPurchase, &db);
  EXPECT_DOUBLE_EQ(get("VATAMT"), 7.00);
  EXPECT_DOUBLE_EQ(get("NETVAL"), 100.00);
  ASSERT_EQ(save(kApCashPurchase, fresh()), 1);
  EXPECT_DOUBLE_EQ(balance(), 0);
  EXPECT_DOUBLE_EQ(bal("HP3"), 107);
  const auto j = journal("HP0000001");
  EXPECT_DOUBLE_EQ(j.at("L118"), 100.00);
  EXPECT_DOUBLE_EQ(j.at("L100"), -107.00);
  EXPECT_DOUBLE_EQ(sides(j, true), sides(j, false));
  // Its lines all removed: the voucher goes at the next save.
  const ApDocSnapshot old = remember(kApCashPurchase);
  set("NXTSEQ", "");
  ASSERT_EQ(save(kApCashPurchase, old), 1);
  EXPECT_TRUE(journal("HP0000001").empty());
}

// A deposit payment of 1,070.00 paid in cash with 15.00 interest: the
// interest has its row (interest expense), so the voucher balances.
TEST_F(ApPostTest, ADepositWithInterestPostsABalancedVoucher) {
  header("0", "AE0000001", {{"AMOUNT", "1000"}, {"INTPAY", "15"}});
  CalcApDocAmounts(kApDeposit, &db);
  CalcCashPaid(&db);
  EXPECT_DOUBLE_EQ(get("NETAMT"), 1070.00);
  EXPECT_DOUBLE_EQ(get("CSHPAY"), 1085.00);
  ASSERT_EQ(save(kApDeposit, fresh()), 1) << ::testing::PrintToString(messages.numbers());
  const auto j = journal("AE0000001");
  EXPECT_DOUBLE_EQ(j.at("L130"), 1000.00);
  EXPECT_DOUBLE_EQ(j.at("L121"), 15.00);
  EXPECT_DOUBLE_EQ(j.at("L100"), -1085.00);
  EXPECT_DOUBLE_EQ(sides(j, true), 1085.00);
  EXPECT_DOUBLE_EQ(sides(j, false), 1085.00);
}

// A credit purchase whose VAT waits for its payment posts that VAT to the
// tax not yet due, with no register entry. A return on it waits with it:
// no VAT date, the VAT-on-payment class, no entry; its voucher takes its VAT
// back off the tax not yet due and balances, and the purchase's open amount
// falls by the return.
TEST_F(ApPostTest, AReturnOnAPurchaseWhoseVatWaitsForPaymentWaitsWithIt) {
  header("3", "RR0000001", {{"AMOUNT", "1000"}, {"SRV_VATTYP", "2"}});
  CalcApDocAmounts(kApCreditPurchase, &db);
  ASSERT_EQ(save(kApCreditPurchase, fresh()), 1) << ::testing::PrintToString(messages.numbers());
  auto j = journal("RR0000001");
  EXPECT_DOUBLE_EQ(j["L128"], 70.00);
  EXPECT_DOUBLE_EQ(sides(j, true), 1070.00);
  EXPECT_DOUBLE_EQ(sides(j, false), 1070.00);
  EXPECT_DOUBLE_EQ(vatEntered("RR0000001"), 0);

  addItem("S1", "AVG", {});
  append(db.STCRD_data, {{"STKCOD", "S1"}, {"LOCCOD", "01"}, {"DOCNUM", "DN0000001"}, {"SEQNUM", "001"},
                         {"DOCDAT", "20260310"}, {"POSOPR", "7"}, {"TRNQTY", "1"}, {"TFACTOR", "1"}, {"TQUCOD", "PC"},
                         {"UNITPR", "100"}, {"TRNVAL", "100"}, {"NETVAL", "100"}, {"RETSTK", "N"}});
  header("5", "DN0000001", {{"AMOUNT", "100"}, {"PONUM", "RR0000001"}, {"DNTYP", "1"}, {"SRV_VATTYP", "-"}});
  CalcApDocAmounts(kApReturn, &db);
  ASSERT_EQ(save(kApReturn, fresh()), 1) << ::testing::PrintToString(messages.numbers());
  EXPECT_EQ(std::string(f4str(d4field(db.APTRN_data, "SRV_VATTYP"))), "2");
  EXPECT_EQ(TrimmedRight(f4str(d4field(db.APTRN_data, "VATDAT"))), "");
  EXPECT_EQ(std::string(f4str(d4field(db.APTRN_data, "DNTYP"))), "1");
  j = journal("DN0000001");
  EXPECT_DOUBLE_EQ(j["L128"], -7.00);
  EXPECT_DOUBLE_EQ(sides(j, true), 107.00);
  EXPECT_DOUBLE_EQ(sides(j, false), 107.00);
  EXPECT_DOUBLE_EQ(vatEntered("DN0000001"), 0);
  EXPECT_DOUBLE_EQ(number("APTRN", "APTRN1", "RR0000001", "REMAMT"), 963.00);
  EXPECT_DOUBLE_EQ(balance(), 963.00);
}

// The n-th write of the save refused, for every n: every table as before,
// nothing told twice; the next save posts the document once.
TEST_F(ApPostTest, AFailureAtEachWriteChangesNothing) {
  const char* tables[] = {"APMAS", "APBAL", "APTRN", "GLJNL", "GLJNLIT", "ISVAT"};
  header("3", "RR0000001", {{"AMOUNT", "900"}, {"DISC", "2%"}});
  CalcApDocAmounts(kApCreditPurchase, &db);
  const std::string before = tablesState({tables[0], tables[1], tables[2], tables[3], tables[4], tables[5]});
  static int failAt;
  for (failAt = 1; failAt <= 12; ++failAt) {
    SCOPED_TRACE(failAt);
    SetWriteScopeTestHook([](int w, WriteScopeStage s) { return s == WriteScopeStage::BeforeChange && w == failAt ? -1 : 0; });
    messages.boxes.clear();
    const int rc = SaveApDocument(&db, kApCreditPurchase, fresh());
    SetWriteScopeTestHook(nullptr);
    current("RR0000001");
    if (rc == 1) break;  // fewer writes than failAt: the save went through
    EXPECT_EQ(tablesState({tables[0], tables[1], tables[2], tables[3], tables[4], tables[5]}), before);
    EXPECT_LE(messages.boxes.size(), 1u);
    set("AMOUNT", "900");
    set("DISC", "2%");
    CalcApDocAmounts(kApCreditPurchase, &db);
  }
  EXPECT_GT(failAt, 3);  // the balance, the voucher, the VAT entry and the record at least
  if (balance() == 0) ASSERT_EQ(save(kApCreditPurchase, fresh()), 1);
  EXPECT_DOUBLE_EQ(balance(), 943.74);
  EXPECT_DOUBLE_EQ(sides(journal("RR0000001"), true), 943.74);
}

// Two processes each save 200 credit purchases for one supplier: the
// balance and the statistics are the exact sums and every voucher balances.
TEST_F(ApPostTest, TwoProcessesSavingForOneSupplierKeepExactSums) {
  constexpr int kEach = 200;
  CloseAllTables(&db);
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  auto children = ForkWaiting(go, 2, [this](int child) {
    if (OpenCompanyData(&db) != 0) return 3;
    for (DATA4* d : {UseAPMAS(db), UseAPBAL(db), UseAPTRN(db), UseISVAT(db), UseISRUN(db), UseSTCRD(db), UseSTMAS(db)})
      if (d == nullptr) return 3;
    OpenApClones(&db, false);
    const char* amount = child == 0 ? "100" : "250";
    for (int i = 0; i < kEach; ++i) {
      char number[16];
      std::snprintf(number, sizeof number, "R%c%07d", child == 0 ? 'A' : 'B', i + 1);
      d4blank(db.APTRN_data);
      for (const auto& [k, v] : FieldValues{{"RECTYP", "3"}, {"DOCNUM", number}, {"DOCDAT", "20260310"},
                                             {"SUPCOD", "V1"}, {"FLGVAT", "2"}, {"VATRAT", "7"},
                                             {"SRV_VATTYP", "1"}, {"NXTSEQ", "001"}, {"AMOUNT", amount}})
        f4assign(d4field(db.APTRN_data, k.c_str()), v.c_str());
      // Appended as the form appends a header: under the append lock.
      if (AppendApDocumentHeader(&db, "RR") != 1) return 4;
      CalcApDocAmounts(kApCreditPurchase, &db);
      SelectAPMAS1(db);
      if (d4seek(db.APMAS_data, PadText("V1", 10).c_str()) != 0 || LockSupplierBalance(&db) != 1) return 5;
      ApDocSnapshot old;
      old.vatRate = 7;
      if (SaveApDocument(&db, kApCreditPurchase, old) != 1) return 6;
      UnlockSupplierBalance(&db);
    }
    return 0;
  });
  ReleaseAndWait(go, children);
  EXPECT_NEAR(balance(), kEach * (107.0 + 267.5), 0.001);
  EXPECT_NEAR(bal("RR3"), kEach * (107.0 + 267.5), 0.001);
  std::map<std::string, double> perVoucher;
  {
    Writer w;
    DATA4* d = w.open(data() + "/GLJNLIT.DBF");
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) {
      if (d4deleted(d)) continue;
      const double amount = f4double(d4field(d, "AMOUNT"));
      perVoucher[f4str(d4field(d, "VOUCHER"))] += f4str(d4field(d, "SIDE"))[0] == '0' ? amount : -amount;
    }
  }
  EXPECT_EQ(perVoucher.size(), 2u * kEach);
  for (const auto& [voucher, difference] : perVoucher) EXPECT_NEAR(difference, 0, 0.001) << voucher;
}

// The settlement of a note by its type, the type it had, its change
// against what its receiving document leaves open, and the answers given.
TEST_F(ApPostTest, ANotesSettlementIsDecidedByItsTypeAndChange) {
  constexpr int kCash = 28441, kLater = 28442;       // returns: cash received, applied when paying
  constexpr int kCashPaid = 28443, kFuture = 28444;  // credit notes: cash payment, future payment
  struct Case {
    const char* name;
    ApDocKind kind;
    char type, oldType;
    double oldNet, net;
    bool found;
    double open;
    bool applyOpenNotes;
    std::vector<int> answers;
    std::vector<int> shown;  // message numbers
    bool ok;
    char decided;
    double apply;
  };
  const Case cases[] = {
      {"new credit note kept for a payment", kApCreditNote, '2', '~', 0, 70, false, 0, false, {kFuture}, {4619}, true, '2', 0},
      {"new credit note paid in cash", kApCreditNote, '2', '~', 0, 70, false, 0, false, {kCashPaid}, {4619}, true, '3', 0},
      {"new credit note, box closed", kApCreditNote, '2', '~', 0, 70, false, 0, false, {0}, {4619}, true, '3', 0},
      {"credit note on its receiving document", kApCreditNote, '2', '~', 0, 70, true, 400, false, {kFuture}, {4619}, true, '2', 0},
      {"credit note changed: nothing asked", kApCreditNote, '2', '2', 70, 80, false, 0, false, {}, {}, true, '2', 0},
      {"new return without its document", kApReturn, '1', '~', 0, 100, false, 0, false, {kLater}, {4617}, true, '2', 0},
      {"type 1 made 2: application back", kApReturn, '2', '1', 100, 100, true, 300, false, {}, {}, true, '2', -100},
      {"type 2 made 1: applied whole", kApReturn, '1', '2', 100, 100, true, 400, false, {}, {}, true, '1', 100},
      {"type 2 made 1 past the open amount", kApReturn, '1', '2', 100, 500, true, 400, false, {}, {4102}, false, '1', 0},
      {"type 3 made 1: applied whole", kApReturn, '1', '3', 100, 100, true, 400, false, {}, {}, true, '1', 100},
      {"type 1 raised within the open amount", kApReturn, '1', '1', 100, 150, true, 400, false, {}, {}, true, '1', 50},
      {"new type 1 within the open amount", kApReturn, '1', '~', 0, 100, true, 400, false, {}, {}, true, '1', 100},
      {"type 3 changed: nothing applied", kApReturn, '3', '3', 100, 150, true, 400, false, {}, {}, true, '3', 0},
      {"open note applied on request", kApReturn, '2', '2', 100, 100, true, 400, true, {kButtonYes}, {4640}, true, '1', 100},
      {"open note left open", kApReturn, '2', '2', 100, 100, true, 400, true, {kButtonNo}, {4640}, true, '2', 0},
      {"open note, company does not apply", kApReturn, '2', '2', 100, 100, true, 400, false, {}, {}, true, '2', 0},
      {"open note larger than the open amount", kApReturn, '2', '2', 100, 500, true, 400, true, {}, {}, true, '2', 0},
      {"new type 1 past the open amount", kApReturn, '1', '~', 0, 600, true, 400, false, {kButtonOk, kLater}, {4031, 4611}, true, '2', 0},
      {"type 1 raised past the open amount", kApReturn, '1', '1', 100, 600, true, 400, false, {kButtonOk, kCash}, {4031, 4611}, true, '3', -100},
      {"new type 2 past the open amount", kApReturn, '2', '~', 0, 600, true, 400, false, {kCash}, {4611}, true, '3', 0},
      {"type 1 without a receiving number", kApReturn, '1', '1', 100, 100, false, 0, false, {}, {4029}, false, '1', 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ApNoteFacts facts;
    facts.kind = c.kind;
    facts.type = c.type;
    facts.oldType = c.oldType;
    facts.oldNet = c.oldNet;
    facts.net = c.net;
    facts.receivingNamed = c.found || c.kind == kApCreditNote || c.oldType == '~';
    facts.receivingFound = c.found && c.kind == kApReturn;
    facts.open = c.open;
    facts.applyOpenNotes = c.applyOpenNotes;
    messages.boxes.clear();
    messages.answers.assign(c.answers.begin(), c.answers.end());
    const ApNoteDecision d = DecideNoteSettlement(facts);
    EXPECT_EQ(messages.numbers(), c.shown);
    EXPECT_EQ(d.ok, c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(d.type, c.decided);
    EXPECT_DOUBLE_EQ(d.apply, c.apply);
  }
  // A cancel asks nothing and takes a type '1' application back.
  ApNoteFacts cancel;
  cancel.type = cancel.oldType = '1';
  cancel.oldNet = 100;
  cancel.receivingNamed = cancel.receivingFound = true;
  cancel.open = 300;
  cancel.applyOpenNotes = true;
  cancel.asking = false;
  messages.boxes.clear();
  const ApNoteDecision d = DecideNoteSettlement(cancel);
  EXPECT_TRUE(messages.boxes.empty());
  EXPECT_EQ(d.type, '1');
  EXPECT_DOUBLE_EQ(d.apply, -100);
}

}  // namespace
}  // namespace qvtest

namespace qvtest {
namespace {

// The stock step of a purchase return line that would take the item below
// zero, by the item's negative-stock setting.
class ApStockLineTest : public ApFixture {
 protected:
  void SetUp() override {
    ApFixture::SetUp();
    setUpAp({{"NEGALLOW", "N"}});
  }
};

TEST_F(ApStockLineTest, AShortageIsRefusedAcceptedOrAuthorisedByTheItemsSetting) {
  struct Case {
    const char* policy;
    int quiet;
    int result;
    int message;  // 0 none
  };
  const Case cases[] = {{"N", 0, 4091, 4091}, {"", 0, 4091, 4091}, {"Y", 0, 0, 0}, {"N", 1, 0, 0}, {"A", 0, 605, 4092}};  // asked, not authorised here
  int n = 0;
  for (const Case& c : cases) {
    const std::string item = "ITEM" + std::to_string(++n);
    SCOPED_TRACE(item + " '" + c.policy + "' quiet " + std::to_string(c.quiet));
    addItem(item, "AVG", {{"NEGALLOW", c.policy}});
    ASSERT_EQ(addLine(item, "RR000000" + std::to_string(n), "20260305", '0', 10, 1000), 0);
    // A return of 15 from the 10 on hand.
    append(db.STCRD_data, {{"STKCOD", item}, {"LOCCOD", "01"}, {"DOCNUM", "DN000000" + std::to_string(n)},
                           {"SEQNUM", "001"}, {"DOCDAT", "20260310"}, {"POSOPR", "7"}, {"TRNQTY", "15"},
                           {"TFACTOR", "1"}, {"TQUCOD", "PC"}, {"NETVAL", "1500"}, {"UNITPR", "100"}, {"RETSTK", "Y"}});
    ASSERT_TRUE(seekLine("DN000000" + std::to_string(n)));
    messages.boxes.clear();
    EXPECT_EQ(ApplyApStockLine(&db, 1, c.quiet, 0), c.result);
    const std::vector<int> shown = messages.numbers();
    if (c.message == 0)
      EXPECT_TRUE(shown.empty()) << shown.front();
    else
      EXPECT_NE(std::find(shown.begin(), shown.end(), c.message), shown.end());
  }
}

// The cheque lines of a document: each cleared to its payment method's
// bank account or own account; a method naming a bank not on file says so.
TEST_F(ApPostTest, EachChequeLinePostsToItsMethodsAccount) {
  appendRecord(data() + "/GLACC.DBF", {{"ACCNUM", "1140"}, {"ACCTYP", "0"}, {"LEVEL", "1"}});
  append(db.BKMAS_data, {{"BNKACC", "B1"}, {"ACCNUM", "1140"}});
  append(db.ISRUN_data, {{"DOCTYP", "ZP"}, {"PREFIX", "QA"}, {"SHORTNAM", "B1"}});
  append(db.ISRUN_data, {{"DOCTYP", "ZP"}, {"PREFIX", "QB"}, {"ACCNUM01", "1300"}});
  append(db.ISRUN_data, {{"DOCTYP", "ZP"}, {"PREFIX", "QC"}, {"SHORTNAM", "B9"}, {"ACCNUM01", "1300"}});
  header("1", "HP0000001", {{"AMOUNT", "500"}});
  append(db.APRCPCQ_data, {{"RCPNUM", "HP0000001"}, {"CHQNUM", "QA000001"}, {"PAYAMT", "300"}});
  append(db.APRCPCQ_data, {{"RCPNUM", "HP0000001"}, {"CHQNUM", "QB000002"}, {"PAYAMT", "200"}});
  append(db.APRCPCQ_data, {{"RCPNUM", "HP0000002"}, {"CHQNUM", "QB000003"}, {"PAYAMT", "999"}});
  current("HP0000001");
  ASSERT_EQ(PostPaymentChequesToGl(&db, "HP0000001"), 1);
  const std::map<std::string, double> expected = {{"L124", 500}, {"1140", -300}, {"1300", -200}};
  EXPECT_EQ(journal("HP0000001"), expected);
  EXPECT_TRUE(messages.boxes.empty());
  // A bank the method names that is not on file.
  header("1", "HP0000003", {{"AMOUNT", "50"}});
  append(db.APRCPCQ_data, {{"RCPNUM", "HP0000003"}, {"CHQNUM", "QC000004"}, {"PAYAMT", "50"}});
  current("HP0000003");
  messages.boxes.clear();
  PostPaymentChequesToGl(&db, "HP0000003");
  const std::vector<int> shown = messages.numbers();
  EXPECT_NE(std::find(shown.begin(), shown.end(), kMsgChequeBankMissing), shown.end());
}

}  // namespace
}  // namespace qvtest
