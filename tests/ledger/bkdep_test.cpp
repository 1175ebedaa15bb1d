// Deposit slips: the net amount, picking, clearing and cancelling with the
// slip's one voucher, taking a cheque off, a new bank, refusals, a held
// customer, a save failed or killed at each write, two slips picking one
// cheque.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "bank_fixture.h"
#include "data/writescope.h"
#include "ledger/bkdep.h"
#include "support/processes.h"
#include "qvtable_bktrn.h"

namespace qvtest {
namespace {

// Two cheques on hand, each of its own customer, are the starting point. The tests pass BKTRN
// record numbers to the slip functions and then read the tables back through row, rows and
// voucher, so they check what reached the files and not only the return values.
class DepositSlipTest : public BankFixture {
 public:
  void SetUp() override {
    BankFixture::SetUp();
    // The tests spell out BQ0000001, which comes from this prefix and running number.
    appendRecord(data() + "/ISRUN.DBF", {{"DOCTYP", "BQ"}, {"PREFIX", "BQ"}, {"JNLTYP", "02"}, {"DOCNUM", "0000001"}});
    appendRecord(data() + "/ARMAS.DBF", {{"CUSCOD", "C002"}, {"CUSNAM", "Khun B"}, {"CHQRCV", "3000"}});
    first = addCheque(cheque("QR00000001", "5000", "C001"));
    second = addCheque(cheque("QR00000002", "3000", "C002"));
    // Each customer's CHQRCV equals its own cheque, so a clearing must bring it to exactly 0 and a
    // cancel must bring it back.
    setNumber("ARMAS", 1, "CHQRCV", 5000);
  }
  // A followed cheque on hand, nothing of it applied yet.
  static FieldValues cheque(const char* number, const char* amount, const char* customer) {
    // REFDOC "~" stands for a cheque on no slip; picking replaces it with the slip's number and
    // taking the cheque off puts it back.
    return {{"BKTRNTYP", "QR"}, {"CHQNUM", number}, {"CHQSTAT", "00"}, {"AMOUNT", amount}, {"REMAMT", amount},
            {"CUSCOD", customer}, {"CHQDAT", "20260305"}, {"TRNDAT", "20260305"}, {"REFDOC", "~"}};
  }
  // Takes a physical record number, counted from 1. The shared tables are closed for the write and
  // reopened after the Writer's block has ended, so later calls read the new value from the file.
  void setNumber(const char* table, long rec, const char* field, double v) {
    CloseAllTables(&db);
    {
      Writer w;
      DATA4* d = w.open(data() + "/" + table + ".DBF");
      d4go(d, rec);
      f4assignDouble(d4field(d, field), v);
      d4write(d, rec, 1);
    }
    ASSERT_EQ(OpenCompanyData(&db), 0);
  }
  // A new slip on account 01 dated 10 March with the fee of the worked example.
  long addSlip() {
    typeTransaction("BQ", {{"BNKACC", "01"}, {"CHQSTAT", "01"}, {"INOUT", "0"}, {"CMPLAPP", "Y"}, {"CHARGE", "100"},
                           {"VATAMT", "7"}, {"REMCUT", "3"}, {"REFNUM", "TI-1"}, {"VATDAT", "20260310"}});
    // EXPECT and not ASSERT, since a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_EQ(AddDepositSlip(&db), 1);
    // Relies on the add leaving BKTRN positioned on the new slip.
    return d4recNo(UseBKTRN(db));
  }
  // Looks up by type and not by number, so it suits tests that hold a single slip.
  Row slipRow() { return row("BKTRN", "BKTRNTYP", "BQ"); }
  // The voucher of a cleared slip of the two cheques (or the first alone).
  Lines slipVoucher(double cheques) {
    // The bank line is the cheques less 104, the fee 100 plus VAT 7 less withholding 3. For 8000
    // side '0' is 7896 + 100 + 7 = 8003 and side '1' is 3 + 8000 = 8003. Sorting keeps the order
    // of the lines out of the comparison.
    return sorted({{K("1140"), '0', cheques - 104}, {K("L122"), '0', 100}, {K("L106"), '0', 7},
                   {K("L109"), '1', 3}, {K("1300"), '1', cheques}});
  }
  long first = 0, second = 0;
};

TEST(DepositSlipNetTest, AmountLessFeeAndVatPlusWithholding) {
  struct Case {
    double amount, charge, vat, wht, net;
  };
  // Net is amount - charge - vat + wht: 8000 - 100 - 7 + 3 = 7896. The third case rounds the half
  // cent up to 1000.01; the last shows that a fee above the cheques gives a negative net, not
  // zero.
  for (const Case& c : {Case{8000, 100, 7, 3, 7896}, Case{0, 0, 0, 0, 0}, Case{1000.005, 0, 0, 0, 1000.01},
                        Case{100, 150, 10.5, 4.5, -56}})
    EXPECT_DOUBLE_EQ(DepositSlipNet(c.amount, c.charge, c.vat, c.wht), c.net) << c.amount;
}

TEST_F(DepositSlipTest, PickedClearedAndCancelledWithOneVoucher) {
  EXPECT_EQ(ChequesWaitingForSlip(&db), (std::vector<long>{first, second}));
  const long slip = addSlip();
  EXPECT_EQ(slipRow()["CHQNUM"], "BQ0000001");
  EXPECT_EQ(slipRow()["TRNDAT"], "20260310");
  ASSERT_EQ(PickChequesOntoSlip(&db, slip, {first, second}), 2);
  EXPECT_TRUE(ChequesWaitingForSlip(&db).empty());
  EXPECT_EQ(slipRow().num("AMOUNT"), 8000);
  EXPECT_EQ(slipRow().num("NETAMT"), 7896);
  // Picking stamps the slip's bank, date and number on each cheque, while no voucher exists until
  // the clearing.
  for (const char* number : {"QR00000001", "QR00000002"}) {
    const Row c = row("BKTRN", "CHQNUM", number);
    EXPECT_EQ(c["CHQSTAT"], "01");
    EXPECT_EQ(c["BNKACC"], "01");
    EXPECT_EQ(c["PAYINDAT"], "20260310");
    EXPECT_EQ(c["REFDOC"], "BQ0000001");
  }
  EXPECT_EQ(SlipChequeNumbers(&db, "BQ0000001"),
            (std::vector<std::string>{PadText("QR00000001", 12), PadText("QR00000002", 12)}));
  EXPECT_TRUE(voucher("BQ0000001").empty());

  // The clearing date replaces the slip's TRNDAT; the cancel below has to bring back 10 March.
  ASSERT_EQ(ClearDepositSlip(&db, slip, "20260312"), 1);
  EXPECT_EQ(slipRow()["CHQSTAT"], "10");
  EXPECT_EQ(slipRow()["TRNDAT"], "20260312");
  EXPECT_EQ(voucher("BQ0000001"), slipVoucher(8000));
  // One header for the whole slip, not one for each cheque.
  EXPECT_EQ(headersOf("BQ0000001").size(), 1u);
  for (const char* number : {"QR00000001", "QR00000002"}) EXPECT_EQ(row("BKTRN", "CHQNUM", number)["CHQSTAT"], "10");
  EXPECT_EQ(row("ARMAS", "CUSCOD", "C001").num("CHQRCV"), 0);
  EXPECT_EQ(row("ARMAS", "CUSCOD", "C002").num("CHQRCV"), 0);
  const Row vat = row("ISVAT", "DOCNUM", "BQ0000001");
  EXPECT_EQ(vat.num("VAT01"), 7);
  EXPECT_EQ(vat.num("AMT01"), 100);

  // A second clearing is refused; the cancel puts everything back.
  messages.boxes.clear();
  EXPECT_EQ(ClearDepositSlip(&db, slip, "20260313"), 0);
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgSlipNotOpen});
  ASSERT_EQ(CancelDepositSlipClearing(&db, slip), 1);
  EXPECT_EQ(slipRow()["CHQSTAT"], "01");
  EXPECT_EQ(slipRow()["TRNDAT"], "20260310");
  EXPECT_TRUE(voucher("BQ0000001").empty());
  EXPECT_TRUE(rows("ISVAT").empty());
  for (const char* number : {"QR00000001", "QR00000002"}) EXPECT_EQ(row("BKTRN", "CHQNUM", number)["CHQSTAT"], "01");
  EXPECT_EQ(row("ARMAS", "CUSCOD", "C001").num("CHQRCV"), 5000);
  EXPECT_EQ(row("ARMAS", "CUSCOD", "C002").num("CHQRCV"), 3000);
  messages.boxes.clear();
  EXPECT_EQ(CancelDepositSlipClearing(&db, slip), 0);
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgSlipNotCleared});
}

TEST_F(DepositSlipTest, AChequeTakenOffAClearedSlipLeavesTheVoucherOfTheSlipWithoutIt) {
  const long slip = addSlip();
  ASSERT_EQ(PickChequesOntoSlip(&db, slip, {first, second}), 2);
  ASSERT_EQ(ClearDepositSlip(&db, slip, "20260312"), 1);
  // Success is 0 here, unlike the 1 that clearing and cancelling return.
  ASSERT_EQ(TakeChequeOffSlip(&db, slip, "QR00000002"), 0);
  // The fee stays whole when a cheque leaves: 5000 - 104 = 4896, and the voucher is that of a slip
  // with the first cheque alone.
  EXPECT_EQ(slipRow().num("AMOUNT"), 5000);
  EXPECT_EQ(slipRow().num("NETAMT"), 4896);
  EXPECT_EQ(voucher("BQ0000001"), slipVoucher(5000));
  const Row off = row("BKTRN", "CHQNUM", "QR00000002");
  EXPECT_EQ(off["CHQSTAT"], "00");
  EXPECT_EQ(off["BNKACC"], "");
  EXPECT_EQ(off["PAYINDAT"], "");
  EXPECT_EQ(off["REFDOC"], "~");
  EXPECT_EQ(off["TRNDAT"], "20260305");
  // The cheque is no longer cleared, so its amount counts again in the customer's CHQRCV.
  EXPECT_EQ(row("ARMAS", "CUSCOD", "C002").num("CHQRCV"), 3000);
  EXPECT_EQ(SlipChequeNumbers(&db, "BQ0000001"), std::vector<std::string>{PadText("QR00000001", 12)});
  EXPECT_EQ(ChequesWaitingForSlip(&db), std::vector<long>{second});

  // The recalculation agrees; a slip with a cheque cannot go, an empty one can.
  ASSERT_EQ(RecalculateDepositSlip(&db, slip), 1);
  EXPECT_EQ(voucher("BQ0000001"), slipVoucher(5000));
  messages.boxes.clear();
  // The delete takes no record number and works on the current BKTRN record, so the table is
  // positioned again before each call.
  d4go(UseBKTRN(db), slip);
  EXPECT_EQ(DeleteDepositSlip(&db), 0);
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgSlipHasCheques});
  ASSERT_EQ(TakeChequeOffSlip(&db, slip, "QR00000001"), 0);
  d4go(UseBKTRN(db), slip);
  EXPECT_EQ(DeleteDepositSlip(&db), 1);
  EXPECT_TRUE(voucher("BQ0000001").empty());
  EXPECT_TRUE(rows("ISVAT").empty());
  for (const Row& r : rows("BKTRN")) EXPECT_NE(r["BKTRNTYP"], "BQ");
}

TEST_F(DepositSlipTest, ANewBankMovesTheSlipsCheques) {
  const long slip = addSlip();
  ASSERT_EQ(PickChequesOntoSlip(&db, slip, {first, second}), 2);
  ASSERT_EQ(ClearDepositSlip(&db, slip, "20260312"), 1);
  DATA4* bktrn = UseBKTRN(db);
  d4go(bktrn, slip);
  ASSERT_TRUE(DepositSlipEditable(&db));
  // The new bank is set in the record buffer only; the edit gets the old one as its argument.
  f4assign(d4field(bktrn, "BNKACC"), "02");
  ASSERT_EQ(EditDepositSlip(&db, "01"), 1);
  for (const char* number : {"QR00000001", "QR00000002"}) EXPECT_EQ(row("BKTRN", "CHQNUM", number)["BNKACC"], "02");
  Lines expected = slipVoucher(8000);
  // Only the bank line differs: bank 01 posts to 1140 and bank 02 to 1100.
  for (auto& l : expected)
    if (std::get<0>(l) == K("1140")) std::get<0>(l) = K("1100");
  EXPECT_EQ(voucher("BQ0000001"), sorted(expected));
}

TEST_F(DepositSlipTest, PickingLeavesOutChequesNotOnHandAndRefusesAClearedSlip) {
  const long returned = addCheque({{"BKTRNTYP", "QR"}, {"CHQNUM", "QR00000003"}, {"CHQSTAT", "20"},
                                   {"AMOUNT", "700"}, {"REFDOC", "~"}});
  const long slip = addSlip();
  // The cheque with status 20 is passed over without failing the call, so the count is 1 of the 2
  // asked for.
  EXPECT_EQ(PickChequesOntoSlip(&db, slip, {returned, first}), 1);
  EXPECT_EQ(slipRow().num("AMOUNT"), 5000);
  EXPECT_EQ(row("BKTRN", "CHQNUM", "QR00000003")["REFDOC"], "~");
  // Picked already: a second pick takes nothing.
  EXPECT_EQ(PickChequesOntoSlip(&db, slip, {first}), 0);
  EXPECT_EQ(slipRow().num("AMOUNT"), 5000);
  ASSERT_EQ(ClearDepositSlip(&db, slip, "20260312"), 1);
  messages.boxes.clear();
  // -1 means the slip itself was refused, as against 0 when no cheque could be taken.
  EXPECT_EQ(PickChequesOntoSlip(&db, slip, {second}), -1);
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgSlipNotOpen});
  EXPECT_EQ(row("BKTRN", "CHQNUM", "QR00000002")["CHQSTAT"], "00");
}

TEST_F(DepositSlipTest, AHeldCustomerStopsTheClearingWithNothingChangedAndASecondRunCompletesIt) {
  const long slip = addSlip();
  ASSERT_EQ(PickChequesOntoSlip(&db, slip, {first, second}), 2);
  const std::string before = bankState();
  {
    // The held record belongs to the second cheque, so a clearing that kept its work on the first
    // one would show up in bankState.
    RecordHolder holder(data() + "/ARMAS.DBF", 2);  // C002, the second cheque's
    lockWait.cancel = true;
    messages.boxes.clear();
    EXPECT_EQ(ClearDepositSlip(&db, slip, "20260312"), 0);
    EXPECT_EQ(bankState(), before);
    // The second run needs both the wait restored and the record released, which happens when
    // holder leaves this block.
    lockWait.cancel = false;
  }
  ASSERT_EQ(ClearDepositSlip(&db, slip, "20260312"), 1);
  EXPECT_EQ(voucher("BQ0000001"), slipVoucher(8000));
  EXPECT_EQ(row("ARMAS", "CUSCOD", "C001").num("CHQRCV"), 0);
}

TEST_F(DepositSlipTest, AClearingFailedOrKilledAtAnyWriteLeavesAllOrNothing) {
  const long slip = addSlip();
  ASSERT_EQ(PickChequesOntoSlip(&db, slip, {first, second}), 2);
  // The slip and its picks are made beforehand, so the failures strike the clearing alone.
  expectAllOrNothing([&] { return ClearDepositSlip(&db, slip, "20260312"); });
}

TEST_F(DepositSlipTest, TwoProcessesPickingOneChequeOntoTwoSlipsGiveItToOne) {
  const long slip1 = addSlip();
  const long slip2 = addSlip();
  // Closed before the fork so that the children do not inherit open tables; each one opens its
  // own.
  CloseAllTables(&db);
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  const long cheque = first;
  auto children = ForkWaiting(go, 2, [&](int child) -> int {
    if (OpenCompanyData(&db) != 0) return 99;
    return PickChequesOntoSlip(&db, child == 0 ? slip1 : slip2, {cheque});
  });
  close(go[0]);
  // One byte for each child lets both start picking at about the same time.
  ASSERT_EQ(write(go[1], "gg", 2), 2);
  close(go[1]);
  int picked = 0;
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    // The exit status carries the number of cheques picked, so the sum must be 1 + 0; a child that
    // could not open the data adds 99 and fails the check.
    picked += WEXITSTATUS(status);
  }
  EXPECT_EQ(picked, 1);
  ASSERT_EQ(OpenCompanyData(&db), 0);
  EXPECT_EQ(rows("BKTRNIT").size(), 1u);
  double total = 0;
  for (const Row& r : rows("BKTRN"))
    if (r["BKTRNTYP"] == "BQ") total += r.num("AMOUNT");
  EXPECT_EQ(total, 5000);
  // Either slip may win, so the owner is read from the cheque and compared with the one item line.
  const std::string owner = row("BKTRN", "CHQNUM", "QR00000001")["REFDOC"];
  EXPECT_EQ(row("BKTRNIT", "CHQNUM", "QR00000001")["DOCNUM"], owner);
}

}  // namespace
}  // namespace qvtest
