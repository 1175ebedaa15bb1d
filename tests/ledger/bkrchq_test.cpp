// The register of received cheques: a cheque through its commands with the
// customer's cheque balance checked after every step, the outstanding amount
// to income and back, the deletion rules, a write-off failed or killed at
// each write.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "bank_fixture.h"
#include "ledger/bkdep.h"
#include "ledger/bkrchq.h"
#include "report/rwtglobals.h"
#include "report/sharedcallbacks.h"
#include "support/files.h"
#include "support/printedwords.h"
#include "qvtable_bktrn.h"

namespace qvtest {
namespace {

// Runs the register commands on cheques stored in a test company, then reads back the BKTRN rows,
// the customer's or supplier's balance and the voucher lines. The commands take no cheque
// argument: they work on the record BKTRN stands on, so a test moves there with at() first. add()
// returns the record number that makes this possible. Messages pile up in messages.boxes, which is
// cleared before a step whose exact message numbers are compared.
class ChequeRegisterTest : public BankFixture {
 public:
  // Types a cheque of C001 into the buffer and adds it through the register.
  long add(const char* number, const char* amount, bool notFollowed = false, const char* customer = "C001") {
    DATA4* d = UseBKTRN(db);
    d4blank(d);
    f4assign(d4field(d, "BKTRNTYP"), "QR");
    f4assign(d4field(d, "CHQNUM"), number);
    f4assign(d4field(d, "CHQDAT"), "20260305");
    f4assign(d4field(d, "GETDAT"), "20260305");
    f4assign(d4field(d, "CUSCOD"), customer);
    f4assignDouble(d4field(d, "AMOUNT"), std::stod(amount));
    EXPECT_EQ(AddReceivedCheque(&db, notFollowed), 1);
    // Read after the command, so this relies on BKTRN still standing on the record just added.
    return d4recNo(d);
  }
  // A void method because ASSERT_EQ returns from the function it is in. A failure here is
  // recorded, but the caller carries on.
  void at(long rec) { ASSERT_EQ(d4go(UseBKTRN(db), rec), 0); }
  std::string status(long rec) {
    // Reading a status moves BKTRN to rec and leaves it there, so a caller that needs another
    // record has to go back to it.
    at(rec);
    return f4str(d4field(UseBKTRN(db), "CHQSTAT"));
  }
  // The balance the register keeps: followed cheques with a code on hand.
  void expectBalanceHolds(const char* step) {
    // Worked out from the stored rows, apart from the kept CHQRCV figure. A REMAMT of -1 marks a
    // cheque that is not followed; "10", "20" and "21" do not count. With cheques of 5000
    // followed, 700 not followed and 300 without a customer, the sum is 5000.
    double expected = 0;
    for (const Row& r : rows("BKTRN"))
      if (r["BKTRNTYP"] == "QR" && r["CUSCOD"] == "C001" && r.num("REMAMT") != -1 &&
          (r["CHQSTAT"] == "00" || r["CHQSTAT"] == "01" || r["CHQSTAT"] == "02"))
        expected += r.num("AMOUNT");
    EXPECT_EQ(row("ARMAS", "CUSCOD", "C001").num("CHQRCV"), expected) << step;
  }
};

TEST_F(ChequeRegisterTest, AChequeThroughItsCommandsKeepsTheCustomersBalance) {
  const long cheque = add("QR0000000001", "5000");
  // 3,000.00 of it applied to documents: a write-off posts that part.
  at(cheque);
  // 5000 less the 2000 left gives the 3000 that both write-off vouchers below expect. AMOUNT stays
  // 5000, so the customer's balance does not move.
  f4assignDouble(d4field(UseBKTRN(db), "REMAMT"), 2000);
  ASSERT_EQ(d4write(UseBKTRN(db), cheque, 1), 0);
  add("QR0000000002", "700", true);
  // Passed as followed but without a customer code. It is expected to be stored as not followed
  // all the same: REMAMT -1 and CMPLAPP "Y".
  add("QR0000000003", "300", false, "");
  expectBalanceHolds("added");
  EXPECT_EQ(row("BKTRN", "CHQNUM", "QR0000000003").num("REMAMT"), -1);
  EXPECT_EQ(row("BKTRN", "CHQNUM", "QR0000000002").num("REMAMT"), -1);
  EXPECT_EQ(row("BKTRN", "CHQNUM", "QR0000000003")["CMPLAPP"], "Y");

  struct Step {
    const char* name;
    std::function<int()> run;
    const char* status;
    // The whole voucher expected after the step; an empty list means that no lines may be left.
    Lines voucher;
  };
  // The order matters, as each command starts from the status the one before it left: "00" to
  // "21", "00", "02", "00" and "21" again. The recomputed balance goes 0, 5000, 5000, 5000, 0,
  // since a returned cheque still counts and one written off does not.
  const std::vector<Step> steps = {
      {"written off", [&] { at(cheque); return WriteOffCheque(&db, "20260311"); }, "21",
       {{K("1300"), '1', 3000}, {K("L125"), '0', 3000}}},
      {"write-off cancelled", [&] { at(cheque); return CancelChequeWriteOff(&db); }, "00", {}},
      {"returned", [&] { at(cheque); return RecordChequeReturned(&db, "20260312", "no funds", "02", ""); }, "02", {}},
      {"pay-in cancelled", [&] { at(cheque); return CancelChequePayIn(&db); }, "00", {}},
      {"written off again", [&] { at(cheque); return WriteOffCheque(&db, "20260313"); }, "21",
       {{K("1300"), '1', 3000}, {K("L125"), '0', 3000}}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    // Stops the test at the first refused command, because the later steps would start from the
    // wrong status.
    ASSERT_EQ(s.run(), 1);
    EXPECT_EQ(status(cheque), s.status);
    EXPECT_EQ(voucher("QR0000000001"), sorted(s.voucher));
    expectBalanceHolds(s.name);
  }
  // The return left its copy, dated the return, which goes by itself.
  long copy = 0;
  for (long rec = 1; rec <= d4recCount(UseBKTRN(db)); ++rec)
    if (status(rec) == "20") copy = rec;
  // Record numbers start at 1, so 0 means the scan found no "20" row.
  ASSERT_GT(copy, 0);
  EXPECT_EQ(std::string(f4str(d4field(UseBKTRN(db), "TRNDAT"))), "20260312");
  messages.boxes.clear();
  at(cheque);
  // The cheque itself stands at "21" here and is refused with 7046. The same command succeeds once
  // BKTRN is moved to the copy.
  EXPECT_EQ(DeleteChequeReturned(&db), 0);
  EXPECT_EQ(messages.numbers(), std::vector<int>{7046});
  at(copy);
  ASSERT_EQ(DeleteChequeReturned(&db), 1);
  for (const Row& r : rows("BKTRN")) EXPECT_NE(r["CHQSTAT"], "20");
  // The cheque is still written off and "20" was never counted, so removing the copy must leave
  // the balance at 0.
  expectBalanceHolds("copy deleted");
}

TEST_F(ChequeRegisterTest, TheOutstandingAmountGoesToIncomeAndBack) {
  // Cleared for 10000 with 1000 not yet applied; that 1000 is what moves to income and back.
  addCheque({{"BKTRNTYP", "QR"}, {"CHQNUM", "QR0000000009"}, {"CHQSTAT", "10"}, {"AMOUNT", "10000"},
             {"NETAMT", "10000"}, {"REMAMT", "1000"}, {"CUSCOD", "C001"}, {"BNKACC", "01"}, {"REFDOC", "~"},
             {"CHQDAT", "20260305"}, {"TRNDAT", "20260310"}, {"CMPLAPP", "N"}});
  ASSERT_EQ(SeekRunningNumber(&db, "QR", "ZR"), 0);
  ASSERT_EQ(PostReceivedCheque(&db), 1);
  // Kept to compare again after the cancel, which must bring back these very lines. Both sides are
  // sorted, so the order of posting does not matter.
  const Lines cleared = sorted({{K("1140"), '0', 10000}, {K("1300"), '1', 10000}});
  ASSERT_EQ(voucher("QR0000000009"), cleared);

  ASSERT_EQ(PostOutstandingToIncome(&db), 1);
  Row c = row("BKTRN", "CHQNUM", "QR0000000009");
  EXPECT_EQ(c.num("REMCUT"), 1000);
  EXPECT_EQ(c.num("REMAMT"), 0);
  EXPECT_EQ(c["CMPLAPP"], "Y");
  // The 10000 on 1300 is split into 9000 there and 1000 on L126, so the two sides still agree.
  EXPECT_EQ(voucher("QR0000000009"), sorted({{K("1140"), '0', 10000}, {K("1300"), '1', 9000}, {K("L126"), '1', 1000}}));
  messages.boxes.clear();
  // REMAMT is now 0, so there is nothing left to move: the second call returns 0 with message 604.
  EXPECT_EQ(PostOutstandingToIncome(&db), 0);
  EXPECT_EQ(messages.numbers(), std::vector<int>{604});

  ASSERT_EQ(CancelOutstandingToIncome(&db), 1);
  // Read again because c still holds the values from before the cancel.
  c = row("BKTRN", "CHQNUM", "QR0000000009");
  EXPECT_EQ(c.num("REMCUT"), 0);
  EXPECT_EQ(c.num("REMAMT"), 1000);
  EXPECT_EQ(c["CMPLAPP"], "N");
  EXPECT_EQ(voucher("QR0000000009"), cleared);
  messages.boxes.clear();
  // Refused the same way once REMCUT is back to 0, this time with 4229.
  EXPECT_EQ(CancelOutstandingToIncome(&db), 0);
  EXPECT_EQ(messages.numbers(), std::vector<int>{4229});
}

TEST_F(ChequeRegisterTest, DeletionRefusesAppliedAndClearedChequesAndLowersTheBalance) {
  struct Case {
    const char* status;
    const char* remaining;
    int message;
  };
  // The first two have 2000 of their 5000 applied and differ only in status, which decides between
  // 7013 and 7052. The third has its full 5000 remaining, so its "10" status alone brings the
  // refusal.
  const std::vector<Case> cases = {{"00", "3000", 7013}, {"20", "3000", 7052}, {"10", "5000", 7012}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    // Gives QR0000000101 to QR0000000103, a separate number for each case.
    const std::string number = "QR000000010" + std::to_string(++n);
    addCheque({{"BKTRNTYP", "QR"}, {"CHQNUM", number}, {"CHQSTAT", c.status}, {"AMOUNT", "5000"},
               {"REMAMT", c.remaining}, {"CUSCOD", "C009"}, {"REFDOC", "~"}});
    messages.boxes.clear();
    EXPECT_EQ(DeleteReceivedCheque(&db), 0);
    EXPECT_EQ(messages.numbers(), std::vector<int>{c.message});
    row("BKTRN", "CHQNUM", number);
  }
  // Nothing of this cheque is applied and it is not cleared, so deletion goes through and C001's
  // balance falls from 2500 to 0. The refused cheques belong to C009 and play no part in it.
  const long cheque = add("QR0000000200", "2500");
  expectBalanceHolds("added");
  at(cheque);
  ASSERT_EQ(DeleteReceivedCheque(&db), 1);
  EXPECT_EQ(row("ARMAS", "CUSCOD", "C001").num("CHQRCV"), 0);
  for (const Row& r : rows("BKTRN")) EXPECT_NE(r["CHQNUM"], "QR0000000200");
}

TEST_F(ChequeRegisterTest, AWriteOffFailedOrKilledAtAnyWriteIsWholeOrAbsent) {
  // Added before the guarded part, so that only the writes of the write-off are put to the test.
  const long cheque = add("QR0000000001", "5000");
  expectAllOrNothing([&] {
    // Uses d4go directly and not at(): a failed move here has to end the attempt with 0, while
    // at() would record a test failure and let the write-off run.
    if (d4go(UseBKTRN(db), cheque) != 0) return 0;
    return WriteOffCheque(&db, "20260311");
  });
}

// The paid register: the supplier's balance follows every cheque with a
// code issued or returned; a void leaves a "22" copy; a cleared cheque goes
// back to issued; the remainder goes to expense and back.
TEST_F(ChequeRegisterTest, PaidChequesKeepTheSuppliersBalanceThroughTheirCommands) {
  // Unlike the customer's balance, this one has no REMAMT test, so a cheque that is not followed
  // counts too. The sum goes from 1300 (900 + 400) after adding, through 1300 voided, 400 deleted
  // and 0 cleared, back to 400 when the clearing is cancelled.
  auto supplierBalanceHolds = [&](const char* step) {
    double expected = 0;
    for (const Row& r : rows("BKTRN"))
      if (r["BKTRNTYP"] == "QP" && r["CUSCOD"] == "S001" && (r["CHQSTAT"] == "05" || r["CHQSTAT"] == "02"))
        expected += r.num("AMOUNT");
    EXPECT_EQ(row("APMAS", "SUPCOD", "S001").num("CHQPAY"), expected) << step;
  };
  // Leaves CHQSTAT blank; the "05" checked below has to come from AddPaidCheque.
  auto typePaid = [&](const char* number, double amount, bool notFollowed) {
    DATA4* d = UseBKTRN(db);
    d4blank(d);
    f4assign(d4field(d, "CHQNUM"), number);
    f4assign(d4field(d, "CHQDAT"), "20260305");
    f4assign(d4field(d, "CUSCOD"), "S001");
    f4assign(d4field(d, "BNKACC"), "01");
    f4assignDouble(d4field(d, "AMOUNT"), amount);
    EXPECT_EQ(AddPaidCheque(&db, notFollowed), 1);
    return d4recNo(d);
  };
  const long voided = typePaid("QP0000000001", 900, false);
  const long unfollowed = typePaid("QP0000000002", 400, true);
  supplierBalanceHolds("added");
  EXPECT_EQ(status(voided), "05");

  at(voided);
  ASSERT_EQ(RecordPaidChequeVoid(&db, true, "20260310", "spoilt"), 1);
  EXPECT_EQ(status(voided), "02");
  // Used as a flag here, not as a record number: 1 once a "22" row is seen.
  long copy = 0;
  for (const Row& r : rows("BKTRN"))
    if (r["CHQSTAT"] == "22") copy = 1;
  EXPECT_EQ(copy, 1);
  supplierBalanceHolds("voided");
  messages.boxes.clear();
  at(voided);
  EXPECT_EQ(DeletePaidCheque(&db), 1);  // the cheque itself may still go
  supplierBalanceHolds("deleted");

  // Cleared by the procedure, then cleared back, then its remainder.
  ASSERT_EQ(ClearPaidCheques(&db, {{unfollowed, "20260312", ""}}), 1);
  supplierBalanceHolds("cleared");
  at(unfollowed);
  // Cancelling has to undo both halves of the clearing: the status returns to "05" and the voucher
  // is left without lines.
  ASSERT_EQ(CancelPaidChequeClearing(&db), 1);
  EXPECT_EQ(status(unfollowed), "05");
  EXPECT_TRUE(voucher("QP0000000002").empty());
  supplierBalanceHolds("clearing cancelled");

  addCheque({{"BKTRNTYP", "QP"}, {"CHQNUM", "QP0000000003"}, {"CHQSTAT", "10"}, {"AMOUNT", "900"},
             {"REMAMT", "100"}, {"BNKACC", "01"}, {"TRNDAT", "20260310"}, {"CHQDAT", "20260305"}});
  ASSERT_EQ(SeekRunningNumber(&db, "QP", "ZP"), 0);
  ASSERT_EQ(PostPaidCheque(&db), 1);
  ASSERT_EQ(PostOutstandingToExpense(&db), 1);
  // 100 of the 900 was still outstanding, so 2300 keeps 800 and L129 takes 100. The cancel below
  // joins them into 900 again and restores REMAMT.
  EXPECT_EQ(voucher("QP0000000003"), sorted({{K("1140"), '1', 900}, {K("2300"), '0', 800}, {K("L129"), '0', 100}}));
  ASSERT_EQ(CancelOutstandingToExpense(&db), 1);
  EXPECT_EQ(voucher("QP0000000003"), sorted({{K("1140"), '1', 900}, {K("2300"), '0', 900}}));
  EXPECT_EQ(row("BKTRN", "CHQNUM", "QP0000000003").num("REMAMT"), 100);

  // A withdraw-by-cheque cheque refuses every change.
  addCheque({{"BKTRNTYP", "QP"}, {"CHQNUM", "QP0000000004"}, {"CHQSTAT", "10"}, {"AMOUNT", "50"},
             {"BNKCOD", "--"}, {"REMAMT", "50"}});
  messages.boxes.clear();
  // Both commands are refused on the same record, so the same message number is expected twice.
  EXPECT_EQ(DeletePaidCheque(&db), 0);
  EXPECT_EQ(CancelPaidChequeClearing(&db), 0);
  EXPECT_EQ(messages.numbers(), (std::vector<int>{kMsgWithdrawChequeLocked, kMsgWithdrawChequeLocked}));
}

// A paid cheque printed on the shipped cheque form: its amount in words
// whole, on the line below where it needs it, for amounts up to ten million.
TEST_F(ChequeRegisterTest, APaidChequesAmountInWordsPrintsWhole) {
  // The callback table and the session user are global, so the test puts both back when it is
  // done.
  const RwtCallback* global = GlobalReportCallbacks;
  GlobalReportCallbacks = kSharedReportCallbacks;
  const std::string output = data() + "/OUT.TXT";
  unsigned char rights[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  struct Case {
    const char* number;
    double amount;
  };
  const Case cases[] = {{"QP0000000001", 23456.78}, {"QP0000000002", 9876543.21}};
  for (const Case& c : cases) {
    DATA4* d = UseBKTRN(db);
    d4blank(d);
    f4assign(d4field(d, "BKTRNTYP"), "QP");
    f4assign(d4field(d, "CHQNUM"), c.number);
    f4assign(d4field(d, "CHQDAT"), "20260305");
    f4assign(d4field(d, "CUSCOD"), "S001");
    f4assign(d4field(d, "NAME"), "Siam Logistics");
    f4assign(d4field(d, "BNKACC"), "01");
    f4assignDouble(d4field(d, "AMOUNT"), c.amount);
    ASSERT_EQ(AddPaidCheque(&db, false), 1);
  }
  for (const char* language : {"ENG", "THAI"})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(language) + " " + c.number);
      const bool thai = std::string(language) == "THAI";
      // The session language has to match the form copied next, as both decide what is printed.
      SetSessionUser("CLERK", 9, thai ? 'T' : 'E');
      const std::string path = program + "/THAI/BKPCHQ.RN1";
      // Both languages install their form under the same THAI path, so each pass replaces the form
      // of the one before.
      CopyFormAsInstalled(std::string(QV_SOURCE_DIR) + "/resources/lang/" + language + "/BKPCHQ.RN1", path);
      CRwtReport report(&db, rights, nullptr, kSharedReportCallbacks);
      int rc = 0;
      const std::string text = PrintOneDocument(report, path, data(), program + "/SECURE", c.number, output, &rc);
      ASSERT_EQ(rc, 0);
      EXPECT_TRUE(WordsWhole(text, AmountInWords(c.amount, thai), 90)) << text;
    }
  SetSessionUser("", 0, 'T');
  GlobalReportCallbacks = global;
}

}  // namespace
}  // namespace qvtest
