// Bank postings and cheques: the voucher of each kind of bank transaction,
// the transfer pair and its all-or-nothing save, received and paid cheques
// by status, the status machines, the clearing carried into receipts and
// payments with the partners' cheque balances, and the statement filter.
#include "ledger/bank.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bank_fixture.h"
#include "data/writescope.h"
#include "ledger/balances.h"
#include "ledger/jnlcompare.h"
#include "ledger/posting.h"
#include "qvtable_bktrn.h"
#include "qvtable_isrun.h"

namespace qvtest {
namespace {

class BankTest : public BankFixture {};

std::string g_compareReport;
// Matches the viewer's plain function type, which cannot capture anything, so the report's text is
// handed to the tests through the global above.
void KeepCompareReport(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  g_compareReport.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The journal comparison's bank pass posts through the bank routines: the
// saved transactions compare equal, the data untouched (a transfer keeps
// its target), and a tampered voucher alone is reported.
TEST_F(BankTest, TheJournalComparisonChecksBankVouchers) {
  // One transaction of each single-record kind; the transfer that follows adds two records, which
  // makes the seven expected below.
  for (const char* kind : {"BD", "BW", "BU", "BV", "QP"}) {
    typeTransaction(kind, {{"BNKACC", "01"}, {"AMOUNT", "500"}, {"TRNDAT", "20260312"}});
    ASSERT_EQ(AddBankTransaction(&db, true), 1) << kind;
  }
  typeTransaction("BT", {{"BNKACC", "01"}, {"BNKCOD", "02"}, {"AMOUNT", "1000"}, {"CHARGE", "15"}});
  ASSERT_EQ(AddBankTransaction(&db, true), 1);
  const size_t before = rows("BKTRN").size();
  ASSERT_EQ(before, 7u);

  SetCompareReportViewer(&KeepCompareReport);
  SetSessionUser("ADMIN", 9, 'E');
  CompareOptions o;
  // The range covers two whole years so that each saved transaction falls inside it, and the loop
  // below switches on every bank option.
  o.from = "20260101";
  o.to = "20271231";
  for (bool& b : o.bank) b = true;
  SetCompareOptions(o);
  // Messages and report text are emptied before each run, so a result left from the first
  // comparison cannot satisfy the checks of the second.
  auto run = [&] {
    messages.boxes.clear();
    g_compareReport.clear();
    return RunJournalCompare(&db, nullptr);
  };
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgCompareNothingFound}) << g_compareReport;
  EXPECT_EQ(rows("BKTRN").size(), before);
  // The target's record still carries the number it shares with its source after the comparison
  // has posted the pair again.
  EXPECT_EQ(row("BKTRN", "BKTRNTYP", "Bx")["CHQNUM"], "BT0000001");

  {
    Writer w;
    DATA4* d = w.open(data() + "/GLJNLIT.DBF");
    // Changes a single line of voucher BU0000001 from 500 to 499 and stops there. The number is
    // filled to 12 characters because f4str returns the field with its trailing blanks.
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
      if (!d4deleted(d) && std::string(f4str(d4field(d, "VOUCHER"))) == PadText("BU0000001", 12)) {
        f4assignDouble(d4field(d, "AMOUNT"), 499);
        d4write(d, d4recNo(d), 1);
        break;
      }
  }
  ASSERT_EQ(run(), 0);
  EXPECT_NE(g_compareReport.find("ERR: AMT"), std::string::npos) << g_compareReport;
  EXPECT_NE(g_compareReport.find("BU0000001"), std::string::npos);
  // The untouched vouchers must not show up, so the report is proved to pick out the one that
  // differs.
  for (const char* other : {"BD0000001", "BW0000001", "BV0000001", "QP0000001", "BT0000001"})
    EXPECT_EQ(g_compareReport.find(other), std::string::npos) << other;
  SetCompareReportViewer(nullptr);
}

TEST_F(BankTest, EachBankTransactionPostsItsLines) {
  struct Case {
    const char* kind;
    Lines lines;
    char direction;
  };
  // The direction follows the side of the K("1140") line: '0' when the bank account is on side '0'
  // (BD, BU), '1' when it is on side '1' (BW, BV, QP).
  const std::vector<Case> cases = {
      {"BD", {{K("1140"), '0', 500}, {K("L100"), '1', 500}}, '0'},
      {"BW", {{K("1140"), '1', 500}, {K("L100"), '0', 500}}, '1'},
      {"BU", {{K("1140"), '0', 500}, {K("L116"), '1', 500}}, '0'},
      {"BV", {{K("1140"), '1', 500}, {K("L122"), '0', 500}}, '1'},
      {"QP", {{K("1140"), '1', 500}, {K("L100"), '0', 500}}, '1'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    typeTransaction(c.kind, {{"BNKACC", "01"}, {"AMOUNT", "500"}, {"TRNDAT", "20260312"}});
    messages.boxes.clear();
    ASSERT_EQ(AddBankTransaction(&db, true), 1);
    EXPECT_EQ(messages.numbers(), std::vector<int>{});
    // Every kind counts in its own series, so each of the five gets number 1.
    const std::string number = std::string(c.kind) + "0000001";
    // Both sides are sorted, so the order in which the lines were posted does not matter.
    EXPECT_EQ(voucher(number), sorted(c.lines));
    const Row r = row("BKTRN", "CHQNUM", number);
    EXPECT_EQ(r["INOUT"], std::string(1, c.direction));
    EXPECT_EQ(r.num("NETAMT"), 500);
  }
  // The withdrawal by cheque is a cleared paid cheque of its own kind.
  const Row cheque = row("BKTRN", "CHQNUM", "QP0000001");
  EXPECT_EQ(cheque["BKTRNTYP"], "QP");
  EXPECT_EQ(cheque["CHQSTAT"], "10");
  EXPECT_EQ(cheque["BNKCOD"], "--");
  EXPECT_EQ(cheque["CMPLAPP"], "Y");
  EXPECT_EQ(cheque["RCPNUM"], "QP0000001");
  EXPECT_EQ(cheque["CHQDAT"], "20260312");
  EXPECT_EQ(cheque["GETDAT"], "20260312");
}

TEST_F(BankTest, ATransferIsAPairWithOneVoucherAndGoesWhole) {
  typeTransaction("BT", {{"BNKACC", "01"}, {"BNKCOD", "02"}, {"AMOUNT", "1000"}, {"CHARGE", "15"}});
  ASSERT_EQ(AddBankTransaction(&db, true), 1);
  const auto records = rows("BKTRN");
  ASSERT_EQ(records.size(), 2u);
  // The target's record is written first. Its two account fields are the source's swapped round,
  // and it receives 1000 without the fee, while 1000 + 15 = 1015 leaves the source.
  const Row target = records[0], source = records[1];
  EXPECT_EQ(target["BKTRNTYP"], "Bx");
  EXPECT_EQ(target["BNKACC"], "02");
  EXPECT_EQ(target["BNKCOD"], "01");
  EXPECT_EQ(target["INOUT"], "0");
  EXPECT_EQ(target.num("NETAMT"), 1000);
  EXPECT_EQ(target.num("CHARGE"), 0);
  EXPECT_EQ(source["BKTRNTYP"], "BT");
  EXPECT_EQ(source["BNKACC"], "01");
  EXPECT_EQ(source["INOUT"], "1");
  EXPECT_EQ(source.num("NETAMT"), 1015);
  EXPECT_EQ(source["CHQNUM"], target["CHQNUM"]);
  EXPECT_NE(source["REMARK"].find("222-2 BankFee 15.00"), std::string::npos) << source["REMARK"];
  EXPECT_NE(target["REMARK"].find("111-1"), std::string::npos) << target["REMARK"];
  EXPECT_EQ(voucher("BT0000001"), sorted({{K("1100"), '0', 1000}, {K("L122"), '0', 15}, {K("1140"), '1', 1015}}));

  // Editing is refused; deleting the source takes the pair and the voucher.
  DATA4* d = UseBKTRN(db);
  // Record 2 is the source, the second one written. The table is put on it again before the
  // deletion, so that step does not depend on where the refused edit left it.
  d4go(d, 2);
  messages.boxes.clear();
  EXPECT_EQ(EditBankTransaction(&db), 0);
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgTransferNotEditable});
  d4go(d, 2);
  ASSERT_EQ(DeleteBankTransaction(&db), 1);
  EXPECT_TRUE(rows("BKTRN").empty());
  EXPECT_TRUE(voucher("BT0000001").empty());
}

TEST_F(BankTest, ATransferFailedAtAnyWriteLeavesNothing) {
  // Static because the hook is a lambda without captures and can reach only variables of static
  // lifetime.
  static int writes = 0;
  // The first pass lets every write through by returning 0 and notes the highest write number,
  // which tells the loop below how many points of failure there are.
  SetWriteScopeTestHook([](int w, WriteScopeStage) {
    writes = std::max(writes, w);
    return 0;
  });
  typeTransaction("BT", {{"BNKACC", "01"}, {"BNKCOD", "02"}, {"AMOUNT", "1000"}, {"CHARGE", "15"}});
  ASSERT_EQ(AddBankTransaction(&db, false), 1);
  SetWriteScopeTestHook(nullptr);
  const int total = writes;
  // A floor for the count, so that the loop cannot pass by having hardly anything to fail.
  ASSERT_GE(total, 4);
  for (int n = 1; n <= total; ++n) {
    SCOPED_TRACE("failed at write " + std::to_string(n));
    static int failAt;
    failAt = n;
    // A non-zero result before the change makes write n fail. Going through n from 1 to the total
    // breaks the save once at each of its writes, and each time the answer must be -1.
    SetWriteScopeTestHook([](int w, WriteScopeStage s) -> int { return w == failAt && s == WriteScopeStage::BeforeChange; });
    const size_t before = rows("BKTRN").size();
    typeTransaction("BT", {{"BNKACC", "01"}, {"BNKCOD", "02"}, {"AMOUNT", "700"}, {"CHARGE", "5"}});
    EXPECT_EQ(AddBankTransaction(&db, false), -1);
    SetWriteScopeTestHook(nullptr);
    EXPECT_EQ(rows("BKTRN").size(), before);
    // The buffer keeps what was typed.
    EXPECT_EQ(std::string(f4str(d4field(UseBKTRN(db), "BKTRNTYP"))), "BT");
    EXPECT_EQ(f4double(d4field(UseBKTRN(db), "AMOUNT")), 700);
    // Balances are rebuilt from the journal before adding up. Only the first transfer may count,
    // 1000 + 15 = 1015 on each side; a remnant of the failed 700 + 5 would show as a different
    // sum.
    RebuildGlBalancePeriods(&db, 1, 24, 0, nullptr);
    double debit = 0, credit = 0;
    for (const auto& [key, sums] : journalSums()) debit += sums.first, credit += sums.second;
    EXPECT_DOUBLE_EQ(debit, 1015);
    EXPECT_DOUBLE_EQ(credit, 1015);
  }
}

TEST_F(BankTest, ATypedNumberThatExistsRefusesTheSaveAndKeepsTheEntry) {
  typeTransaction("BD", {{"BNKACC", "01"}, {"AMOUNT", "500"}});
  ASSERT_EQ(AddBankTransaction(&db, true), 1);
  // The number is typed here instead of being left to the series, and it is the one the first save
  // received.
  typeTransaction("BD", {{"BNKACC", "01"}, {"AMOUNT", "800"}, {"CHQNUM", "BD0000001"}});
  messages.boxes.clear();
  EXPECT_EQ(AddBankTransaction(&db, true), -1);
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgDuplicateDocument});
  EXPECT_EQ(rows("BKTRN").size(), 1u);
  EXPECT_EQ(f4double(d4field(UseBKTRN(db), "AMOUNT")), 800);
  // A number already taken by another record is passed over.
  appendRecord(data() + "/BKTRN.DBF", {{"BKTRNTYP", "BD"}, {"CHQNUM", "BD0000002"}});
  typeTransaction("BD", {{"BNKACC", "01"}, {"AMOUNT", "300"}});
  ASSERT_EQ(AddBankTransaction(&db, true), 1);
  EXPECT_EQ(row("BKTRN", "CHQNUM", "BD0000003").num("AMOUNT"), 300);
}

// Deleting an account's movements: a movement whose voucher is still in the
// journal and a cheque still on hand are refused, naming them; the others
// are deleted together with '*' first in their numbers; a failed write
// deletes none of them.
TEST_F(BankTest, DeletingMovementsRefusesThoseWithAVoucherOrOnHand) {
  typeTransaction("BD", {{"BNKACC", "01"}, {"AMOUNT", "500"}});
  ASSERT_EQ(AddBankTransaction(&db, true), 1);  // with its voucher
  // The saved transaction is still the current record, so its record number can be read here.
  const long posted = d4recNo(UseBKTRN(db));
  const long onHand = addCheque({{"BKTRNTYP", "QR"}, {"CHQNUM", "CQ-1"}, {"CHQSTAT", "00"}, {"BNKACC", "01"}});
  const long cleared = addCheque({{"BKTRNTYP", "QR"}, {"CHQNUM", "CQ-2"}, {"CHQSTAT", "10"}, {"BNKACC", "01"}});
  const long bare = addCheque({{"BKTRNTYP", "BW"}, {"CHQNUM", "BW-OLD"}, {"BNKACC", "01"}, {"AMOUNT", "40"}});
  // Two that must be refused and two that may go, mixed in one call to show that a refusal does
  // not hold up the rest.
  const std::vector<long> marked = {posted, onHand, cleared, bare};

  // Each write failing in turn: nothing is deleted.
  for (int n = 1; n <= 4; ++n) {
    SCOPED_TRACE("failed at write " + std::to_string(n));
    static int failAt;
    failAt = n;
    SetWriteScopeTestHook([](int w, WriteScopeStage s) -> int { return w == failAt && s == WriteScopeStage::BeforeChange; });
    messages.boxes.clear();
    EXPECT_EQ(DeleteBankMovements(&db, marked), -1);
    SetWriteScopeTestHook(nullptr);
    EXPECT_EQ(rows("BKTRN").size(), 4u);
  }

  messages.boxes.clear();
  // Returns the number deleted, not the number marked; the messages come in the order of the
  // marks.
  EXPECT_EQ(DeleteBankMovements(&db, marked), 2);
  EXPECT_EQ(messages.numbers(), (std::vector<int>{kMsgMovementHasVoucher, kMsgMovementChequeOutstanding}));
  std::vector<std::string> left;
  for (const Row& r : rows("BKTRN")) left.push_back(r["CHQNUM"]);
  EXPECT_EQ(left, (std::vector<std::string>{"BD0000001", "CQ-1"}));
  EXPECT_FALSE(voucher("BD0000001").empty());
  // The deleted ones keep '*' first, so their keys no longer match.
  Writer w;
  DATA4* d = w.open(data() + "/BKTRN.DBF");
  // Deleted records no longer appear in rows(), so they are read by record number straight from
  // the file.
  for (long rec : {cleared, bare}) {
    d4go(d, rec);
    EXPECT_TRUE(d4deleted(d));
    EXPECT_EQ(f4str(d4field(d, "CHQNUM"))[0], '*');
  }
  // Nothing left to delete: nothing done.
  EXPECT_EQ(DeleteBankMovements(&db, {cleared, bare}), 0);
}

// Each case stores one cheque and posts it through the routine chosen by its ledger letter. An
// empty list of lines means that posting succeeds and writes no voucher.
TEST_F(BankTest, ReceivedAndPaidChequesPostByStatus) {
  struct Case {
    const char* name;
    FieldValues cheque;
    char ledger;  // 'R' received, 'P' paid, 'T' through PostBankTransaction
    Lines lines;
  };
  // The amounts show the rules: a cleared 2000 with 300 cut off gives 1990 + 10 against 1700 +
  // 300; a bad debt of 2000 with 500 remaining posts 1500; a paid 900 with 100 cut off splits into
  // 800 and 100.
  const std::vector<Case> cases = {
      {"cleared with a remainder posted to income", {{"BKTRNTYP", "QR"}, {"CHQSTAT", "10"}, {"AMOUNT", "2000"},
       {"NETAMT", "1990"}, {"CHARGE", "10"}, {"REMCUT", "300"}, {"REFDOC", "~"}}, 'R',
       {{K("1140"), '0', 1990}, {K("L122"), '0', 10}, {K("1300"), '1', 1700}, {K("L126"), '1', 300}}},
      {"bad debt posts only the applied part", {{"BKTRNTYP", "QR"}, {"CHQSTAT", "21"}, {"AMOUNT", "2000"},
       {"REMAMT", "500"}}, 'R', {{K("1300"), '1', 1500}, {K("L125"), '0', 1500}}},
      {"on a slip the cheque posts nothing of its own", {{"BKTRNTYP", "QR"}, {"CHQSTAT", "10"}, {"AMOUNT", "2000"},
       {"NETAMT", "2000"}, {"REFDOC", "BQ0000001"}}, 'R', {}},
      {"on hand posts nothing", {{"BKTRNTYP", "QR"}, {"CHQSTAT", "00"}, {"AMOUNT", "2000"}}, 'R', {}},
      {"comparison: cleared", {{"BKTRNTYP", "QR"}, {"CHQSTAT", "10"}, {"AMOUNT", "800"}, {"NETAMT", "800"}}, 'T',
       {{K("1140"), '0', 800}, {K("1300"), '1', 800}}},
      {"comparison: bad debt", {{"BKTRNTYP", "QR"}, {"CHQSTAT", "21"}, {"AMOUNT", "800"}, {"REMAMT", "300"}}, 'T',
       {{K("1300"), '1', 500}, {K("L125"), '0', 500}}},
      {"paid cheque cleared", {{"BKTRNTYP", "QP"}, {"CHQSTAT", "10"}, {"AMOUNT", "900"}}, 'P',
       {{K("1140"), '1', 900}, {K("2300"), '0', 900}}},
      {"paid cheque cleared with a remainder to expense", {{"BKTRNTYP", "QP"}, {"CHQSTAT", "10"}, {"AMOUNT", "900"},
       {"REMCUT", "100"}}, 'P', {{K("1140"), '1', 900}, {K("2300"), '0', 800}, {K("L129"), '0', 100}}},
      {"paid cheque issued posts nothing", {{"BKTRNTYP", "QP"}, {"CHQSTAT", "05"}, {"AMOUNT", "900"}}, 'P', {}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Numbers run on over the cases (QRCQ1, QRCQ2 and so on), so the voucher read back belongs to
    // this case alone.
    const std::string number = std::string(c.cheque.at("BKTRNTYP")) + "CQ" + std::to_string(++n);
    FieldValues values = c.cheque;
    values["CHQNUM"] = number;
    values["BNKACC"] = "01";
    values["TRNDAT"] = "20260310";
    addCheque(values);
    // Puts the series record in place before posting, with the first two characters of the number
    // as its kind and ZP for paid cheques or ZR for the others.
    ASSERT_EQ(SeekRunningNumber(&db, number.substr(0, 2).c_str(), c.ledger == 'P' ? "ZP" : "ZR"), 0);
    const int rc = c.ledger == 'R' ? PostReceivedCheque(&db) : c.ledger == 'P' ? PostPaidCheque(&db)
                                                                             : PostBankTransaction(&db, 0);
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(voucher(number), sorted(c.lines));
    // The stored amount of a bad-debt cheque stays whole.
    EXPECT_EQ(f4double(d4field(UseBKTRN(db), "AMOUNT")), std::stod(c.cheque.at("AMOUNT")));
  }
}

TEST_F(BankTest, AClearedSlipCarriesItsChequesAndTheDummyAccountNetsOut) {
  appendRecord(data() + "/ISRUN.DBF", {{"DOCTYP", "BQ"}, {"PREFIX", "BQ"}, {"JNLTYP", "02"}});
  // The two cheques add up to the slip's 3000. Each names the slip in REFDOC, and a BKTRNIT record
  // lists it under the slip.
  for (const auto& [number, amount] : {std::pair{"QR00000011", "1000"}, std::pair{"QR00000012", "2000"}}) {
    addCheque({{"BKTRNTYP", "QR"}, {"CHQNUM", number}, {"CHQSTAT", "10"}, {"AMOUNT", amount}, {"BNKACC", "01"},
               {"REFDOC", "BQ0000001"}, {"TRNDAT", "20260305"}});
    appendRecord(data() + "/BKTRNIT.DBF", {{"DOCNUM", "BQ0000001"}, {"CHQNUM", number}});
  }
  // The net is what reaches the bank: 3000 - 10 - 0.7 + 0.3 = 2989.6.
  addCheque({{"BKTRNTYP", "BQ"}, {"CHQNUM", "BQ0000001"}, {"CHQSTAT", "10"}, {"AMOUNT", "3000"}, {"CHARGE", "10"},
             {"VATAMT", "0.7"}, {"REMCUT", "0.3"}, {"NETAMT", "2989.6"}, {"BNKACC", "01"}, {"TRNDAT", "20260312"}});
  // Taken before posting, to compare every field of the slip and its cheques afterwards.
  const auto cheques = rows("BKTRN");
  ASSERT_EQ(SeekRunningNumber(&db, "BQ", nullptr), 0);
  // Both postings run under one save: the slip's own lines first, then those of its cheques, and a
  // single Commit for the two.
  LedgerSave save(&db);
  ASSERT_EQ(PostReceivedCheque(&db), 1);
  ASSERT_EQ(PostDepositSlipCheques(&db), 1);
  ASSERT_EQ(save.Commit(), 1);
  // Each side comes to 3000.3, and the cheques of 1000 and 2000 are seen as 3000 on K("1300").
  EXPECT_EQ(voucher("BQ0000001"), sorted({{K("1140"), '0', 2989.6}, {K("L122"), '0', 10}, {K("L106"), '0', 0.7},
                                          {K("L109"), '1', 0.3}, {K("1300"), '1', 3000}}));
  // The slip's date counts for all lines, not the 5 March of the cheques.
  for (const auto& l : linesOf("BQ0000001")) EXPECT_EQ(l.date, "20260312");
  // Nothing of the cheques is written; the series stays current.
  const auto after = rows("BKTRN");
  for (size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i].f, cheques[i].f);
  EXPECT_EQ(std::string(f4str(d4field(UseISRUN(db), "DOCTYP"))), "BQ");
}

TEST_F(BankTest, StatusMachinesAllowOnlyTheirTransitions) {
  // An expected value of 0 means that the command is allowed; any other value is the number of the
  // message that refuses it.
  struct Case {
    const char* kind;
    int command;
    const char* status;
    double remaining, remcut;
    int expected;
    const char* bank = "";
  };
  // Status is tested before the amount: 43009 on status 10 needs something remaining (50 passes, 0
  // gives 604), but on status 01 the same 50 gives 7008. The last case differs from the allowed
  // 43013 only in its bank "--", the mark of a withdrawal by cheque.
  const std::vector<Case> cases = {
      {"QR", 45043, "00", 0, 0, 0},       {"QR", 45043, "02", 0, 0, 0},
      {"QR", 45043, "10", 0, 0, 7010},    {"QR", 45043, "21", 0, 0, 7010},
      {"QR", 45039, "01", 0, 0, 0},       {"QR", 45038, "01", 0, 0, 7010},
      {"QR", 43005, "00", 0, 0, 7027},    {"QR", 43005, "02", 0, 0, 0},
      {"QR", 43006, "10", 0, 0, 0},       {"QR", 43006, "01", 0, 0, 7008},
      {"QR", 43007, "01", 0, 0, 0},       {"QR", 43007, "10", 0, 0, 7022},
      {"QR", 43008, "20", 0, 0, 0},       {"QR", 43008, "00", 0, 0, 7046},
      {"QR", 43009, "10", 50, 0, 0},      {"QR", 43009, "10", 0, 0, 604},
      {"QR", 43009, "01", 50, 0, 7008},   {"QR", 43010, "10", 0, 50, 0},
      {"QR", 43010, "10", 50, 0, 4229},   {"QR", 43011, "02", 0, 0, 0},
      {"QR", 43011, "10", 0, 0, 7010},    {"QR", 43012, "21", 0, 0, 0},
      {"QR", 43012, "00", 0, 0, 7044},    {"QP", 45040, "05", 0, 0, 0},
      {"QP", 45040, "10", 0, 0, 7010},    {"QP", 43013, "10", 0, 0, 0},
      {"QP", 43013, "05", 0, 0, 7008},    {"QP", 43014, "05", 0, 0, 0},
      {"QP", 43014, "22", 0, 0, 7038},    {"QP", 43015, "22", 0, 0, 0},
      {"QP", 43015, "05", 0, 0, 7046},    {"QP", 43016, "10", 5, 0, 0},
      {"QP", 43016, "10", 0, 0, 604},     {"QP", 43017, "10", 0, 0, 4230},
      {"QP", 43013, "10", 0, 0, 4231, "--"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.command) + " " + c.status);
    EXPECT_EQ(ChequeCommandRefusal(c.kind, c.command, c.status, c.remaining, c.remcut, c.bank), c.expected);
  }
}

// A receipt R1 paid by two cheques and settling invoice IV1, as the receipt
// save leaves it: matched (DOCSTAT 'N', CMPLAPP 'Y') and not yet settled.
class ChequeClearingTest : public BankFixture {
 public:
  void SetUp() override {
    BankFixture::SetUp();
    // CHQRCV 3000 is the sum of the two cheques and CHQCLR 0 says that none has cleared. The tests
    // watch CHQCLR grow until it reaches that sum.
    appendRecord(data() + "/ARTRN.DBF", {{"RECTYP", "9"}, {"DOCNUM", "R1"}, {"DOCDAT", "20260311"},
                                         {"CUSCOD", "C001"}, {"NETAMT", "3000"}, {"IVCAMT", "3000"}, {"CHQRCV", "3000"},
                                         {"CHQCLR", "0"}, {"DOCSTAT", "N"}, {"CMPLAPP", "Y"}});
    appendRecord(data() + "/ARTRN.DBF", {{"RECTYP", "3"}, {"DOCNUM", "IV1"}, {"DOCDAT", "20260301"},
                                         {"CUSCOD", "C001"}, {"DOCSTAT", "N"}, {"CMPLAPP", "Y"}});
    appendRecord(data() + "/ARRCPIT.DBF", {{"RCPNUM", "R1"}, {"DOCNUM", "IV1"}, {"PAYAMT", "3000"}});
    appendRecord(data() + "/ARRCPCQ.DBF", {{"RCPNUM", "R1"}, {"CHQNUM", "QR00000001"}, {"RCVAMT", "1000"}});
    appendRecord(data() + "/ARRCPCQ.DBF", {{"RCPNUM", "R1"}, {"CHQNUM", "QR00000002"}, {"RCVAMT", "2000"}});
    first = addCheque(cheque("QR00000001", 1000));
    second = addCheque(cheque("QR00000002", 2000));
    // An unfollowed cheque of the same customer.
    third = addCheque(cheque("QR00000003", 500, "-1"));
    // The customer's balance covers the two followed cheques only, 1000 + 2000; the 500 of the
    // third is left out.
    rewriteNumber("ARMAS", "CHQRCV", 3000);
  }
  // A cheque on hand (status 00) and on no slip. A remaining amount of 0 means fully applied,
  // while "-1" marks one that is not followed in the customer's balance.
  static FieldValues cheque(const char* number, double amount, const char* remaining = "0") {
    return {{"BKTRNTYP", "QR"}, {"CHQNUM", number}, {"CHQSTAT", "00"}, {"AMOUNT", std::to_string(amount)},
            {"REMAMT", remaining}, {"CUSCOD", "C001"}, {"CHQDAT", "20260309"}, {"TRNDAT", "20260309"},
            {"REFDOC", "~"}};
  }
  // Works on record 1 of the table, so it suits only tables whose first record is the partner
  // under test.
  void rewriteNumber(const char* table, const char* field, double v) {
    Writer w;
    DATA4* d = w.open(data() + "/" + table + ".DBF");
    d4go(d, 1);
    f4assignDouble(d4field(d, field), v);
    d4write(d, 1, 1);
  }
  // Record, bank account, pay-in date, clearing date and charge, in that order; account 01 and
  // pay-in on 10 March are the same for every mark.
  ReceivedChequeMark mark(long rec, const char* date, double charge = 0) {
    return {rec, "01", "20260310", date, charge};
  }
  long first = 0, second = 0, third = 0;
};

TEST_F(ChequeClearingTest, AReceiptIsSettledWhenBothItsChequesAreClearedAndUnsettledAgain) {
  // The charge lowers only what the bank receives, 1000 - 10 = 990. Receipt and customer count the
  // full 1000, so 2000 stays outstanding and the receipt is not settled yet.
  EXPECT_EQ(ClearReceivedCheques(&db, {mark(first, "20260312", 10)}), 1);
  Row r1 = row("ARTRN", "DOCNUM", "R1");
  EXPECT_EQ(r1.num("CHQCLR"), 1000);
  EXPECT_EQ(r1["DOCSTAT"], "N");
  EXPECT_EQ(r1["CMPLDAT"], "");
  EXPECT_EQ(row("ARMAS", "CUSCOD", "C001").num("CHQRCV"), 2000);
  const Row c1 = row("BKTRN", "CHQNUM", "QR00000001");
  EXPECT_EQ(c1["CHQSTAT"], "10");
  EXPECT_EQ(c1.num("NETAMT"), 990);
  EXPECT_EQ(c1["TRNDAT"], "20260312");
  EXPECT_EQ(voucher("QR00000001"), sorted({{K("1140"), '0', 990}, {K("L122"), '0', 10}, {K("1300"), '1', 1000}}));

  // The receipt is dated after the first clearing, before the second.
  EXPECT_EQ(ClearReceivedCheques(&db, {mark(second, "20260310")}), 1);
  r1 = row("ARTRN", "DOCNUM", "R1");
  EXPECT_EQ(r1.num("CHQCLR"), 3000);
  EXPECT_EQ(r1["DOCSTAT"], "M");
  EXPECT_EQ(r1["CMPLAPP"], "Y");
  // The settlement takes the later of the receipt's own date, 11 March, and the clearing that
  // completes it, 10 March. The 12 March of the first cheque plays no part.
  EXPECT_EQ(r1["CMPLDAT"], "20260311");
  EXPECT_EQ(row("ARTRN", "DOCNUM", "IV1")["CMPLDAT"], "20260311");
  EXPECT_EQ(row("ARMAS", "CUSCOD", "C001").num("CHQRCV"), 0);

  // Un-clearing the second blanks the settlement again.
  DATA4* d = UseBKTRN(db);
  // SetReceivedChequeCleared works on the current record, so the table must stand on the cheque
  // before the call.
  d4go(d, second);
  {
    LedgerSave save(&db);
    // A direction of -1 takes the clearing back and needs neither account nor date. The caller
    // writes the cheque's record itself, under the same save, so that cheque, receipt and customer
    // change together.
    ASSERT_EQ(SetReceivedChequeCleared(&db, -1, nullptr, nullptr), 1);
    save.scope().Write(d, second);
    ASSERT_EQ(save.Commit(), 1);
  }
  r1 = row("ARTRN", "DOCNUM", "R1");
  EXPECT_EQ(r1.num("CHQCLR"), 1000);
  EXPECT_EQ(r1["DOCSTAT"], "N");
  EXPECT_EQ(r1["CMPLDAT"], "");
  EXPECT_EQ(row("ARTRN", "DOCNUM", "IV1")["CMPLDAT"], "");
  EXPECT_EQ(row("ARMAS", "CUSCOD", "C001").num("CHQRCV"), 2000);
  // The cheque goes back to paid in (01), not to on hand (00), although the batch had cleared it
  // straight from 00.
  EXPECT_EQ(row("BKTRN", "CHQNUM", "QR00000002")["CHQSTAT"], "01");
}

TEST_F(ChequeClearingTest, ClearingTwiceCountsOnceAndUnfollowedChequesLeaveTheCustomer) {
  DATA4* d = UseBKTRN(db);
  // The second round meets a cheque that is already cleared. It succeeds as well, but the 1000
  // must not be added to the receipt or taken off the customer again.
  for (int run = 0; run < 2; ++run) {
    d4go(d, first);
    LedgerSave save(&db);
    ASSERT_EQ(SetReceivedChequeCleared(&db, 1, "01", "20260312"), 1);
    save.scope().Write(d, first);
    ASSERT_EQ(save.Commit(), 1);
  }
  EXPECT_EQ(row("ARTRN", "DOCNUM", "R1").num("CHQCLR"), 1000);
  EXPECT_EQ(row("ARMAS", "CUSCOD", "C001").num("CHQRCV"), 2000);
  // The batch does not take a cheque that is no longer on hand.
  EXPECT_EQ(ClearReceivedCheques(&db, {mark(first, "20260313")}), 0);
  // This one does clear, as the count of 1 shows, but being unfollowed it was never part of the
  // customer's 2000.
  EXPECT_EQ(ClearReceivedCheques(&db, {mark(third, "20260313")}), 1);
  EXPECT_EQ(row("ARMAS", "CUSCOD", "C001").num("CHQRCV"), 2000);
}

TEST_F(ChequeClearingTest, AMissingReceiptAnsweredNoChangesNothing) {
  // Links the cheque to R9, a receipt that has no record in ARTRN, beside its valid link to R1.
  appendRecord(data() + "/ARRCPCQ.DBF", {{"RCPNUM", "R9"}, {"CHQNUM", "QR00000001"}, {"RCVAMT", "5"}});
  const auto bktrn = rows("BKTRN");
  const auto artrn = rows("ARTRN");
  messages.answers = {kButtonNo};
  // The result counts cleared cheques, so a refusal gives 0. Two messages come up: the question
  // about the missing document and the notice that the clearing was not carried out.
  EXPECT_EQ(ClearReceivedCheques(&db, {mark(first, "20260312")}), 0);
  EXPECT_EQ(messages.numbers(), (std::vector<int>{kMsgPaymentDocMissing, kMsgClearingNotCarried}));
  EXPECT_EQ(rows("BKTRN")[0].f, bktrn[0].f);
  EXPECT_EQ(rows("ARTRN")[0].f, artrn[0].f);
  EXPECT_EQ(row("ARMAS", "CUSCOD", "C001").num("CHQRCV"), 3000);
  EXPECT_TRUE(voucher("QR00000001").empty());
  // Yes goes on without the missing receipt.
  messages.answers = {kButtonYes};
  EXPECT_EQ(ClearReceivedCheques(&db, {mark(first, "20260312")}), 1);
  EXPECT_EQ(row("ARTRN", "DOCNUM", "R1").num("CHQCLR"), 1000);
}

TEST_F(ChequeClearingTest, PayInSetsBankDatesAndChargeWithoutAVoucher) {
  // No clearing date is passed, since paying in is only the step before. The charge is taken off
  // already: 2000 - 10 = 1990.
  EXPECT_EQ(PayInReceivedCheques(&db, {{second, "02", "20260308", "", 10}}), 1);
  const Row c = row("BKTRN", "CHQNUM", "QR00000002");
  EXPECT_EQ(c["CHQSTAT"], "01");
  EXPECT_EQ(c["BNKACC"], "02");
  EXPECT_EQ(c["PAYINDAT"], "20260308");
  EXPECT_EQ(c["TRNDAT"], "20260309");  // the later of pay-in and cheque date
  EXPECT_EQ(c.num("NETAMT"), 1990);
  EXPECT_TRUE(voucher("QR00000002").empty());
}

TEST_F(ChequeClearingTest, PaidChequesClearIntoTheirPaymentAndTheSupplierBalance) {
  appendRecord(data() + "/APTRN.DBF", {{"RECTYP", "9"}, {"DOCNUM", "PV1"}, {"DOCDAT", "20260305"},
                                       {"SUPCOD", "S001"}, {"NETAMT", "700"}, {"RCVAMT", "700"}, {"CHQPAY", "700"},
                                       {"DOCSTAT", "N"}, {"CMPLAPP", "Y"}});
  appendRecord(data() + "/APRCPCQ.DBF", {{"RCPNUM", "PV1"}, {"CHQNUM", "QP00000001"}, {"PAYAMT", "700"}});
  // The supplier's outstanding cheques start at the cheque's 700, so clearing it must bring them
  // to exactly 0.
  rewriteNumber("APMAS", "CHQPAY", 700);
  const long rec = addCheque({{"BKTRNTYP", "QP"}, {"CHQNUM", "QP00000001"}, {"CHQSTAT", "05"}, {"AMOUNT", "700"},
                              {"REMAMT", "0"}, {"CUSCOD", "S001"}, {"BNKACC", "01"}, {"CHQDAT", "20260309"}});
  EXPECT_EQ(ClearPaidCheques(&db, {{rec, "20260314", ""}}), 1);
  EXPECT_EQ(row("APMAS", "SUPCOD", "S001").num("CHQPAY"), 0);
  const Row pv = row("APTRN", "DOCNUM", "PV1");
  EXPECT_EQ(pv.num("CHQCLR"), 700);
  EXPECT_EQ(pv["DOCSTAT"], "M");
  // The cheque cleared on 14 March, after the payment's own date of 5 March, so the later date is
  // the settlement date here too.
  EXPECT_EQ(pv["CMPLDAT"], "20260314");
  EXPECT_EQ(voucher("QP00000001"), sorted({{K("2300"), '0', 700}, {K("1140"), '1', 700}}));
  // A second run finds it cleared already.
  EXPECT_EQ(ClearPaidCheques(&db, {{rec, "20260315", ""}}), 0);
  EXPECT_EQ(row("APMAS", "SUPCOD", "S001").num("CHQPAY"), 0);
}

TEST_F(ChequeClearingTest, ABatchClearingFailedAtAnyWriteLeavesTheChequeAsItWas) {
  static int writes = 0;
  CloseAllTables(&db);
  // The files are copied while the tables are closed, and the tables are opened again before the
  // counting pass clears the cheque.
  const auto files = snapshot(data());
  ASSERT_EQ(OpenCompanyData(&db), 0);
  SetWriteScopeTestHook([](int w, WriteScopeStage) {
    writes = std::max(writes, w);
    return 0;
  });
  ASSERT_EQ(ClearReceivedCheques(&db, {mark(second, "20260312", 10)}), 1);
  SetWriteScopeTestHook(nullptr);
  const int total = writes;
  ASSERT_GE(total, 4);
  for (int n = 1; n <= total; ++n) {
    SCOPED_TRACE("failed at write " + std::to_string(n));
    // Every round starts from the saved files. Without this the cheque would still be cleared from
    // the counting pass, and a result of 0 would say nothing about the failed write.
    restore(files);
    ASSERT_EQ(OpenCompanyData(&db), 0);
    const auto before = rows("BKTRN");
    const auto receipts = rows("ARTRN");
    static int failAt;
    failAt = n;
    SetWriteScopeTestHook([](int w, WriteScopeStage s) -> int { return w == failAt && s == WriteScopeStage::BeforeChange; });
    // The batch reports a failed cheque by not counting it, so the result is 0 and not the -1 of
    // the single save.
    EXPECT_EQ(ClearReceivedCheques(&db, {mark(second, "20260312", 10)}), 0);
    SetWriteScopeTestHook(nullptr);
    const auto after = rows("BKTRN");
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i].f, before[i].f);
    EXPECT_EQ(rows("ARTRN")[0].f, receipts[0].f);
    EXPECT_EQ(row("ARMAS", "CUSCOD", "C001").num("CHQRCV"), 3000);
    EXPECT_TRUE(voucher("QR00000002").empty());
  }
}

TEST(BankStatementTest, TheFilterAndTheMnemonics) {
  struct Case {
    const char* kind;
    const char* status;
    const char* slip;
    const char* date;
    char pending;
    bool kept;
  };
  // The period is March 2026 with its last day included. Status 20 and 22 stay out even with
  // pending 'Y', while status 00 and an open slip at 01 appear only with 'Y'. A date before the
  // period is dropped whatever the answer.
  const std::vector<Case> cases = {
      {"BD", "  ", "", "20260305", 'N', true},  {"BD", "  ", "", "20260231", 'Y', false},
      {"QR", "00", "", "20260305", 'Y', true},  {"QR", "00", "", "20260305", 'N', false},
      {"QR", "10", "", "20260305", 'N', true},  {"QR", "20", "", "20260305", 'Y', false},
      {"QP", "22", "", "20260305", 'Y', false}, {"QP", "05", "", "20260305", 'N', false},
      {"BQ", "01", "", "20260305", 'N', false}, {"BQ", "10", "", "20260305", 'N', true},
      {"BQ", "01", "", "20260305", 'Y', true},  {"BT", "  ", "", "20260331", 'N', true},
      // A cheque paid in on a slip is the slip's money: its slip's line
      // shows it, cleared or not; one taken off a slip ('~') is its own.
      {"QR", "10", "BQ0000001", "20260305", 'N', false}, {"QR", "01", "BQ0000001", "20260305", 'Y', false},
      {"QR", "10", "~", "20260305", 'N', true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + c.status + c.slip + c.date + c.pending);
    EXPECT_EQ(StatementKeepsMovement(c.kind, c.status, c.slip, c.date, "20260301", "20260331", c.pending), c.kept);
  }
  // A text in brackets at the end of the description wins, here DEP. Without one the kind decides,
  // and a kind without its own short form gives dashes.
  EXPECT_EQ(MovementMnemonic("BD", "Cash deposit (DEP)"), "DEP");
  EXPECT_EQ(MovementMnemonic("QR", "Cheques"), "CHQ");
  EXPECT_EQ(MovementMnemonic("Bx", ""), "TRD");
  EXPECT_EQ(MovementMnemonic("BT", ""), "TRW");
  EXPECT_EQ(MovementMnemonic("BU", ""), "---");
}

TEST_F(BankTest, AStatementTakesTheAccountsMonthInDateOrder) {
  struct Move {
    const char *kind, *number, *account, *date, *status, *direction, *amount;
  };
  // Four of the nine belong on the statement. BD2 is on another account, BD3 and BD4 lie outside
  // March, QR1 is not cleared and QR3 has status 20. They are stored out of date order on purpose
  // of the sorting check.
  const std::vector<Move> moves = {
      {"BD", "BD1", "01", "20260310", "", "0", "100"},    {"BW", "BW1", "01", "20260305", "", "1", "40"},
      {"BD", "BD2", "02", "20260306", "", "0", "999"},    {"BD", "BD3", "01", "20260228", "", "0", "5"},
      {"BD", "BD4", "01", "20260401", "", "0", "5"},      {"QR", "QR1", "01", "20260307", "01", "0", "300"},
      {"QR", "QR2", "01", "20260308", "10", "0", "200"},  {"QR", "QR3", "01", "20260309", "20", "0", "200"},
      {"QP", "QP1", "01", "20260311", "10", "1", "70"},
  };
  for (const Move& m : moves)
    addCheque({{"BKTRNTYP", m.kind}, {"CHQNUM", m.number}, {"BNKACC", m.account}, {"TRNDAT", m.date},
               {"CHQSTAT", m.status}, {"INOUT", m.direction}, {"AMOUNT", m.amount}, {"NETAMT", m.amount}});
  std::vector<std::string> numbers;
  double in = 0, out = 0;
  for (const StatementLine& l : CollectStatement(&db, "01", "20260301", "20260331", 'N')) {
    numbers.push_back(PadText(l.number, 12));
    in += l.in, out += l.out;
  }
  EXPECT_EQ(numbers,
            (std::vector<std::string>{PadText("BW1", 12), PadText("QR2", 12), PadText("BD1", 12), PadText("QP1", 12)}));
  // In: 200 from QR2 and 100 from BD1. Out: 40 from BW1 and 70 from QP1.
  EXPECT_EQ(in, 300);
  EXPECT_EQ(out, 110);
  // Pending 'Y' adds QR1 to the four; QR3 stays out either way.
  EXPECT_EQ(CollectStatement(&db, "01", "20260301", "20260331", 'Y').size(), 5u);
}

TEST_F(BankTest, ClearingDateChecks) {
  messages.boxes.clear();
  // A blank date is refused without a message, while a date before the working date brings a
  // message and is still accepted.
  EXPECT_EQ(CheckClearingDate("        "), 0);
  EXPECT_EQ(CheckClearingDate("20260305"), 1);
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgClearBeforeWorkingDate});
  messages.boxes.clear();
  // The arguments are clearing date, pay-in date, cheque date and number. Clearing on the 5th
  // before pay-in on the 6th is refused outright; being earlier than the cheque's date is only a
  // question, and the answer decides the result.
  EXPECT_EQ(CheckClearingDateOfCheque("20260305", "20260306", "20260301", "QR1"), 0);
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgClearBeforePayIn});
  messages.boxes.clear();
  messages.answers = {kButtonNo};
  EXPECT_EQ(CheckClearingDateOfCheque("20260305", "20260301", "20260320", "QR1"), 0);
  messages.answers = {kButtonYes};
  EXPECT_EQ(CheckClearingDateOfCheque("20260305", "20260301", "20260320", "QR1"), 1);
  EXPECT_EQ(messages.numbers(), (std::vector<int>{kMsgClearBeforeChequeDate, kMsgClearBeforeChequeDate}));
}

}  // namespace
}  // namespace qvtest
