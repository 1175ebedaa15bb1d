// The receipt and the settlement side of sales documents: documents picked
// into a receipt and taken out again, a receipt paid by a waiting cheque
// and cash, re-posted once the cheque cleared, and cancelled; a cheque
// taken off its last document; deposits applied, replaced and given back;
// a sales order completed and reopened.
#include <gtest/gtest.h>

#include "ar_fixture.h"
#include "data/company.h"
#include "data/writescope.h"
#include "ledger/journal.h"
#include "ledger/posting.h"
#include "receivables/aramounts.h"
#include "receivables/arlines.h"
#include "receivables/arreceipt.h"
#include "receivables/arsettle.h"
#include "support/paymentsave_cases.h"
#include "support/processes.h"
#include "qvtable_arbal.h"
#include "qvtable_armas.h"
#include "qvtable_arrcpcq.h"
#include "qvtable_arrcpit.h"
#include "qvtable_artrn.h"
#include "qvtable_bkmas.h"
#include "qvtable_bktrn.h"
#include "qvtable_glacc.h"
#include "qvtable_gljnl.h"
#include "qvtable_gljnlit.h"
#include "qvtable_isrun.h"
#include "qvtable_isvat.h"
#include "qvtable_oeso.h"
#include "qvtable_oesoit.h"

namespace qvtest {
namespace {

class ArReceiptTest : public ArFixture {
 protected:
  void SetUp() override {
    ArFixture::SetUp();
    setUpLedgerCompany(true, false);
    for (DATA4* d : {UseARMAS(db), UseARBAL(db), UseARTRN(db), UseISVAT(db), UseGLJNL(db), UseGLJNLIT(db),
                     UseGLACC(db), UseISRUN(db), UseOESO(db), UseOESOIT(db), UseARRCPIT(db), UseARRCPCQ(db),
                     UseBKTRN(db), UseBKMAS(db)})
      ASSERT_NE(d, nullptr);
    append(db.ARMAS_data, {{"CUSCOD", "C001"}, {"CUSNAM", "Customer"}, {"ACCNUM", "1300"}, {"CHQRCV", "500"}});
    // Payment types: "CQ" banked cheques cleared through bank "KB", "TR"
    // transfers with an account of their own.
    append(db.ISRUN_data, {{"DOCTYP", "ZR"}, {"PREFIX", "CQ"}, {"SHORTNAM", "KB"}, {"SRV_VATTYP", "Y"}});
    append(db.ISRUN_data, {{"DOCTYP", "ZR"}, {"PREFIX", "TR"}, {"ACCNUM01", "1120"}, {"SRV_VATTYP", "N"}});
    append(db.BKMAS_data, {{"BNKACC", "KB"}, {"ACCNUM", "1110"}});
    InstallArSettlementHooks();
    messages.boxes.clear();
  }
  void TearDown() override {
    SetArSettlementHooks({});
    ArFixture::TearDown();
  }
  void document(char kind, const std::string& number, const std::string& date, double net,
                FieldValues more = {}) {
    FieldValues v = {{"RECTYP", std::string(1, kind)}, {"DOCNUM", number}, {"DOCDAT", date}, {"CUSCOD", "C001"},
                     {"FLGVAT", "0"}, {"NETAMT", Num(net)}, {"REMAMT", Num(net)}, {"CMPLAPP", "N"},
                     {"DOCSTAT", "N"}, {"SRV_VATTYP", "1"}};
    for (const auto& [k, x] : more) v[k] = x;
    append(db.ARTRN_data, v);
  }
  long recordOf(const std::string& number) {
    SelectARTRN1(db);
    EXPECT_EQ(d4seek(db.ARTRN_data, PadText(number, 12).c_str()), 0) << number;
    return d4recNo(db.ARTRN_data);
  }
  void onReceipt(const std::string& number) {
    recordOf(number);
    posting.db = &db;
    posting.kind = kArReceipt;
    posting.image = &image;
    TakeArDocSnapshot(&db, &image);
  }
  double num(const std::string& number, const char* field) {
    return storedNumber("ARTRN", "ARTRN1", PadText(number, 12), field);
  }
  std::string text(const std::string& number, const char* field) {
    return stored("ARTRN", "ARTRN1", PadText(number, 12), field);
  }
  double journalOf(const std::string& number, const char* account) { return journal(number)[account]; }
  // The live records of a table whose field holds value.
  int liveRecords(const char* table, const char* field, const std::string& value) {
    Writer w;
    DATA4* d = w.open(data() + "/" + table + ".DBF");
    int n = 0;
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
      if (!d4deleted(d) && TrimmedRight(f4str(d4field(d, field))) == value) ++n;
    return n;
  }
  void expectBalanced(const std::string& number) {
    double debit = 0, credit = 0;
    ASSERT_EQ(SumVoucherSides(&db, PadText(number, 12).c_str(), &debit, &credit), 0);
    EXPECT_NEAR(debit, credit, 0.001) << number;
  }
  // A payment line of the current receipt with its bank record, as the
  // payment grid leaves them.
  void payment(const std::string& cheque, double amount, const std::string& status, const std::string& receipt) {
    append(db.ARRCPCQ_data, {{"RCPNUM", receipt}, {"CHQNUM", cheque}, {"RCVAMT", Num(amount)}});
    if (cheque.compare(0, 2, "CQ") == 0)
      append(db.BKTRN_data, {{"CHQNUM", cheque}, {"CHQSTAT", status}, {"AMOUNT", Num(amount)}, {"NETAMT", Num(amount)},
                             {"REMAMT", "0"}, {"CMPLAPP", "Y"}, {"REFDOC", "~"}, {"RCPNUM", receipt},
                             {"GETDAT", "20260310"}, {"CHQDAT", "20260310"}, {"TRNDAT", "20260310"},
                             {"CUSCOD", "C001"}});
  }

  ArPosting posting;
  ArDocSnapshot image;
};

// Two invoices and a credit note picked into one receipt, paid by a waiting
// cheque and a transfer; the cheque clears and the receipt is re-posted;
// then the receipt is cancelled.
TEST_F(ArReceiptTest, AReceiptSettlesPicksPostsClearsAndCancels) {
  document('3', "IV0000001", "20260301", 1000);
  document('3', "IV0000002", "20260302", 500);
  document('5', "SR0000001", "20260303", 200);
  document('9', "RE0000001", "20260310", 0, {{"DUEDAT", "20260310"}, {"REMAMT", "0"}});
  // The whole first invoice, 300 of the second, the whole credit note.
  const std::vector<PickedDocument> picks = {
      {recordOf("IV0000001"), 1000, 0}, {recordOf("IV0000002"), 300, 0}, {recordOf("SR0000001"), 200, 0}};
  onReceipt("RE0000001");
  std::vector<std::string> skipped;
  ASSERT_EQ(WritePickedDocuments(posting, picks, "S01", &skipped), 1);
  EXPECT_TRUE(skipped.empty());
  EXPECT_EQ(text("IV0000001", "CMPLAPP"), "Y");
  EXPECT_DOUBLE_EQ(num("IV0000002", "PAYAMT"), 300);
  EXPECT_DOUBLE_EQ(num("IV0000002", "REMAMT"), 200);
  EXPECT_EQ(text("IV0000002", "CMPLAPP"), "N");
  EXPECT_DOUBLE_EQ(num("RE0000001", "IVCAMT"), 1100);  // 1,000 + 300 - 200
  EXPECT_EQ(countRecords("ARRCPIT"), 3);

  // 600 by a cheque still waiting and 500 by transfer.
  recordOf("RE0000001");
  payment("CQ00000001", 600, "00", "RE0000001");
  payment("TR00000001", 500, "", "RE0000001");
  recordOf("RE0000001");
  ASSERT_EQ(EndReceiptPayments(posting), 1);
  EXPECT_DOUBLE_EQ(num("RE0000001", "NETAMT"), 1100);
  EXPECT_DOUBLE_EQ(num("RE0000001", "CHQRCV"), 1100);
  EXPECT_DOUBLE_EQ(num("RE0000001", "CHQCLR"), 500);
  EXPECT_DOUBLE_EQ(storedNumber("ARMAS", "ARMAS1", "C001", "BALANCE"), -1100);
  EXPECT_DOUBLE_EQ(storedNumber("ARBAL", "ARBAL1", "C001", "RE3"), 1100);
  EXPECT_EQ(text("RE0000001", "CMPLDAT"), "        ");  // a cheque waits
  EXPECT_EQ(text("IV0000001", "CMPLDAT"), "        ");
  expectBalanced("RE0000001");
  // Customer credited with what was settled; the cheque's clearing account
  // is the bank's, the transfer's its own (the type 13 vouchers).
  EXPECT_NEAR(journalOf("RE0000001", "1300"), -1100, 0.001);

  // The bank clears the cheque on 20 March: re-posted, the paid dates
  // follow the clearing date.
  {
    Writer w;
    DATA4* bank = w.open(data() + "/BKTRN.DBF");
    ASSERT_EQ(d4top(bank), 0);
    f4assign(d4field(bank, "CHQSTAT"), "10");
    f4assign(d4field(bank, "TRNDAT"), "20260320");
    ASSERT_EQ(d4write(bank, d4recNo(bank), 1), 0);
  }
  onReceipt("RE0000001");
  ASSERT_EQ(EndReceiptPayments(posting), 1);
  EXPECT_DOUBLE_EQ(num("RE0000001", "CHQCLR"), 1100);
  EXPECT_EQ(text("RE0000001", "DOCSTAT"), "M");
  EXPECT_EQ(text("RE0000001", "CMPLDAT"), "20260320");
  EXPECT_EQ(text("IV0000001", "CMPLDAT"), "20260320");
  EXPECT_EQ(text("IV0000002", "CMPLDAT"), "        ");  // still partly open
  EXPECT_DOUBLE_EQ(storedNumber("ARMAS", "ARMAS1", "C001", "BALANCE"), -1100);
  expectBalanced("RE0000001");

  // A cleared cheque under the ledger link cannot be taken back: the
  // cancellation is refused and nothing moves.
  onReceipt("RE0000001");
  messages.boxes.clear();
  EXPECT_EQ(CancelReceipt(posting), 0);
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgChequeCleared});
  EXPECT_EQ(text("RE0000001", "DOCSTAT"), "M");
  EXPECT_DOUBLE_EQ(num("IV0000001", "REMAMT"), 0);
  EXPECT_EQ(countRecords("ARRCPIT"), 3);
  EXPECT_DOUBLE_EQ(storedNumber("ARMAS", "ARMAS1", "C001", "BALANCE"), -1100);

  // With the cheque back in waiting it is cancelled: every settled document
  // open again, balance and voucher back.
  {
    Writer w;
    DATA4* bank = w.open(data() + "/BKTRN.DBF");
    ASSERT_EQ(d4top(bank), 0);
    f4assign(d4field(bank, "CHQSTAT"), "00");
    ASSERT_EQ(d4write(bank, d4recNo(bank), 1), 0);
  }
  onReceipt("RE0000001");
  ASSERT_EQ(CancelReceipt(posting), 1);
  EXPECT_EQ(text("RE0000001", "DOCSTAT"), "C");
  EXPECT_DOUBLE_EQ(num("IV0000001", "REMAMT"), 1000);
  EXPECT_DOUBLE_EQ(num("IV0000002", "REMAMT"), 500);
  EXPECT_DOUBLE_EQ(num("SR0000001", "PAYAMT"), 0);
  EXPECT_EQ(text("IV0000001", "CMPLAPP"), "N");
  EXPECT_EQ(countRecords("ARRCPIT"), 0);
  EXPECT_DOUBLE_EQ(storedNumber("ARMAS", "ARMAS1", "C001", "BALANCE"), 0);
  EXPECT_DOUBLE_EQ(storedNumber("ARBAL", "ARBAL1", "C001", "RE3"), 0);
  EXPECT_NEAR(journalOf("RE0000001", "1300"), 0, 0.001);
}

// A receipt dated after the last period: its balance cannot move, so the
// save fails whole and nothing says it was settled.
TEST_F(ArReceiptTest, AReceiptWhoseBalanceCannotMoveIsNeitherPostedNorSettled) {
  document('3', "IV0000001", "20260301", 300);
  document('9', "RE0000001", "20300110", 0, {{"DUEDAT", "20300110"}, {"REMAMT", "0"}, {"CMPLAPP", "N"}});
  const std::vector<PickedDocument> picks = {{recordOf("IV0000001"), 300, 0}};
  onReceipt("RE0000001");
  ASSERT_EQ(WritePickedDocuments(posting, picks, "", nullptr), 1);
  payment("TR00000001", 300, "", "RE0000001");
  recordOf("RE0000001");
  const std::string before = tablesState({"ARTRN", "ARMAS", "ARBAL", "GLJNLIT", "ISVAT"});
  EXPECT_EQ(EndReceiptPayments(posting), 0);
  EXPECT_EQ(tablesState({"ARTRN", "ARMAS", "ARBAL", "GLJNLIT", "ISVAT"}), before);
  EXPECT_EQ(text("RE0000001", "CMPLAPP"), "N");
}

TEST_F(ArReceiptTest, ADocumentTakenOutOfAReceiptIsOpenAgainEvenWhenItsPaidAmountWouldGoNegative) {
  document('3', "IV0000001", "20260301", 1000, {{"PAYAMT", "100"}, {"REMAMT", "900"}});
  document('9', "RE0000001", "20260310", 0, {{"DUEDAT", "20260310"}, {"IVCAMT", "400"}});
  append(db.ARRCPIT_data, {{"RCPNUM", "RE0000001"}, {"DOCNUM", "IV0000001"}, {"RECTYP", "3"}, {"PAYAMT", "400"}});
  onReceipt("RE0000001");
  SelectARRCPIT1(db);
  ASSERT_EQ(d4top(db.ARRCPIT_data), 0);
  ASSERT_EQ(RemoveSettledDocumentFromReceipt(posting), 1);
  EXPECT_DOUBLE_EQ(num("IV0000001", "PAYAMT"), 0);
  EXPECT_DOUBLE_EQ(num("IV0000001", "REMAMT"), 1000);
  EXPECT_DOUBLE_EQ(num("RE0000001", "IVCAMT"), 0);
  EXPECT_EQ(countRecords("ARRCPIT"), 0);

  // A settled document no longer on file: refused, nothing moves.
  append(db.ARRCPIT_data, {{"RCPNUM", "RE0000001"}, {"DOCNUM", "IV0000404"}, {"RECTYP", "3"}, {"PAYAMT", "50"}});
  onReceipt("RE0000001");
  SelectARRCPIT1(db);
  ASSERT_EQ(d4top(db.ARRCPIT_data), 0);
  EXPECT_EQ(RemoveSettledDocumentFromReceipt(posting), 0);
  EXPECT_EQ(countRecords("ARRCPIT"), 1);
}

TEST_F(ArReceiptTest, AChequeTakenOffItsLastDocumentIsDeletedAndLeavesTheChequesOnHand) {
  // One cheque of 500 paying two cash sales, 300 and 200.
  document('1', "HS0000001", "20260310", 300, {{"CHQRCV", "300"}});
  document('1', "HS0000002", "20260310", 200, {{"CHQRCV", "200"}});
  append(db.BKTRN_data, {{"CHQNUM", "CQ00000009"}, {"CHQSTAT", "00"}, {"AMOUNT", "500"}, {"REMAMT", "0"},
                         {"CMPLAPP", "Y"}, {"REFDOC", "~"}, {"CUSCOD", "C001"}});
  append(db.ARRCPCQ_data, {{"RCPNUM", "HS0000001"}, {"CHQNUM", "CQ00000009"}, {"RCVAMT", "300"}});
  append(db.ARRCPCQ_data, {{"RCPNUM", "HS0000002"}, {"CHQNUM", "CQ00000009"}, {"RCVAMT", "200"}});
  onCustomer("C001");
  struct Step {
    const char* doc;
    double open;
    const char* applied;
    bool deleted;
    double onHand;
  };
  const Step steps[] = {{"HS0000001", 300, "N", false, 500}, {"HS0000002", 500, "N", true, 0}};
  long line = 1;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.doc);
    recordOf(s.doc);
    posting.db = &db;
    posting.kind = kArCashSale;
    ASSERT_EQ(d4go(db.ARRCPCQ_data, line++), 0);
    ASSERT_EQ(RemoveArChequeLine(posting, false), 1);
    EXPECT_DOUBLE_EQ(f4double(d4field(db.ARTRN_data, "CHQRCV")), 0);
    Writer w;
    DATA4* bank = w.open(data() + "/BKTRN.DBF");
    ASSERT_EQ(d4go(bank, 1), 0);
    EXPECT_DOUBLE_EQ(f4double(d4field(bank, "REMAMT")), s.open);
    EXPECT_EQ(d4deleted(bank) != 0, s.deleted);
    EXPECT_EQ(f4str(d4field(bank, "CHQNUM"))[0] == '*', s.deleted);
    EXPECT_DOUBLE_EQ(storedNumber("ARMAS", "ARMAS1", "C001", "CHQRCV"), s.onHand);
  }
  // A cleared cheque under the ledger link is not taken off.
  append(db.BKTRN_data, {{"CHQNUM", "CQ00000010"}, {"CHQSTAT", "10"}, {"AMOUNT", "100"}, {"REFDOC", "~"}});
  append(db.ARRCPCQ_data, {{"RCPNUM", "HS0000001"}, {"CHQNUM", "CQ00000010"}, {"RCVAMT", "100"}});
  recordOf("HS0000001");
  ASSERT_EQ(d4go(db.ARRCPCQ_data, 3), 0);
  messages.boxes.clear();
  EXPECT_EQ(RemoveArChequeLine(posting, true), 0);
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgChequeCleared});
}

TEST_F(ArReceiptTest, ADepositReplacedByAnotherMovesItsAppliedAmountAndKeepsOneApplication) {
  document('0', "DP0000001", "20260301", 400, {{"AMOUNT", "400"}});
  document('0', "DP0000002", "20260302", 600, {{"AMOUNT", "600"}});
  document('3', "IV0000001", "20260310", 1000, {{"ADVNUM", "DP0000001"}, {"ADVAMT", "300"}});
  posting.db = &db;
  posting.kind = kArCreditSale;
  posting.image = &image;
  struct Step {
    const char* deposit;
    double amount;
    double applied1, applied2;
    const char* pair;  // the one application record, "" none
  };
  const Step steps[] = {{"DP0000001", 300, 300, 0, "DP0000001"},
                        {"DP0000001", 400, 400, 0, "DP0000001"},
                        {"DP0000002", 250, 0, 250, "DP0000002"},
                        {"", 0, 0, 0, ""}};
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.deposit) + " " + Num(s.amount));
    recordOf("IV0000001");
    f4assign(d4field(db.ARTRN_data, "ADVNUM"), s.deposit);
    f4assignDouble(d4field(db.ARTRN_data, "ADVAMT"), s.amount);
    ASSERT_EQ(ReapplyArDeposit(posting), 1);
    ASSERT_EQ(d4write(db.ARTRN_data, d4recNo(db.ARTRN_data), 1), 0);
    TakeArDocSnapshot(&db, &image);
    EXPECT_DOUBLE_EQ(num("DP0000001", "PAYAMT"), s.applied1);
    EXPECT_DOUBLE_EQ(num("DP0000002", "PAYAMT"), s.applied2);
    EXPECT_EQ(countRecords("ARRCPIT"), *s.pair ? 1 : 0);
    if (*s.pair)
      EXPECT_DOUBLE_EQ(storedNumber("ARRCPIT", "ARRCPIT1", PadText("IV0000001", 12) + PadText(s.pair, 12), "PAYAMT"),
                       s.amount);
  }
}

TEST_F(ArReceiptTest, APaymentLineWritesItsBankRecordAndVoucherInTheRowsSaveOrNothing) {
  document('1', "HS0000001", "20260310", 1000, {{"AMOUNT", "1000"}, {"CHQRCV", "0"}, {"REMAMT", "0"}});
  onCustomer("C001");
  recordOf("HS0000001");
  posting.db = &db;
  posting.kind = kArCashSale;
  // The n-th write failing: nothing of the row is left.
  for (int failAt : {1, 2, 3}) {
    SCOPED_TRACE(failAt);
    static int fail;
    fail = failAt;
    SetWriteScopeTestHook([](int write, WriteScopeStage stage) {
      return write == fail && stage == WriteScopeStage::BeforeChange ? -1 : 0;
    });
    d4blank(db.BKTRN_data);
    EXPECT_EQ(AddArPaymentLine(posting, {"CQ00000001", 600, true}), 0);
    SetWriteScopeTestHook(nullptr);
    EXPECT_EQ(countRecords("BKTRN"), 0);
    EXPECT_EQ(countRecords("ARRCPCQ"), 0);
    EXPECT_DOUBLE_EQ(storedNumber("ARMAS", "ARMAS1", "C001", "CHQRCV"), 500);
    EXPECT_DOUBLE_EQ(f4double(d4field(db.ARTRN_data, "CHQRCV")), 0);
  }
  // A new cheque of 600 and a transfer of 400.
  d4blank(db.BKTRN_data);
  f4assign(d4field(db.BKTRN_data, "BNKCOD"), "02");
  f4assign(d4field(db.BKTRN_data, "CHQDAT"), "20260325");
  ASSERT_EQ(AddArPaymentLine(posting, {"CQ00000001", 600, true}), 1);
  d4blank(db.BKTRN_data);
  ASSERT_EQ(AddArPaymentLine(posting, {"TRHS000000", 400, false}), 1);
  EXPECT_DOUBLE_EQ(f4double(d4field(db.ARTRN_data, "CHQRCV")), 1000);
  EXPECT_DOUBLE_EQ(f4double(d4field(db.ARTRN_data, "CHQCLR")), 400);
  EXPECT_DOUBLE_EQ(f4double(d4field(db.ARTRN_data, "CSHRCV")), 0);
  EXPECT_EQ(countRecords("ARRCPCQ"), 2);
  const std::string cheque = PadText("CQ00000001", 12), transfer = PadText("TRHS000000", 12);
  EXPECT_EQ(stored("BKTRN", "BKTRN3", cheque, "CHQSTAT"), "00");
  EXPECT_EQ(stored("BKTRN", "BKTRN3", cheque, "BKTRNTYP"), "QR");
  EXPECT_EQ(stored("BKTRN", "BKTRN3", cheque, "BNKCOD"), "02");
  EXPECT_EQ(stored("BKTRN", "BKTRN3", cheque, "CHQDAT"), "20260325");
  EXPECT_EQ(stored("BKTRN", "BKTRN3", cheque, "RCPNUM"), PadText("HS0000001", 12));
  EXPECT_DOUBLE_EQ(storedNumber("BKTRN", "BKTRN3", cheque, "REMAMT"), 0);
  EXPECT_EQ(stored("BKTRN", "BKTRN3", transfer, "CHQSTAT"), "19");
  EXPECT_DOUBLE_EQ(storedNumber("ARMAS", "ARMAS1", "C001", "CHQRCV"), 1100);
  // The cheque to the bank's clearing account, the transfer to its own.
  EXPECT_NEAR(journalOf("HS0000001", "1110"), 600, 0.001);
  EXPECT_NEAR(journalOf("HS0000001", "1120"), 400, 0.001);
  expectBalanced("HS0000001");
}

// Between listing and writing another user settled part of an invoice: it
// is passed over and named, the rest is settled.
TEST_F(ArReceiptTest, APickNeverPaysADocumentBeyondWhatAnotherUserLeftOpen) {
  document('3', "IV0000001", "20260301", 1000);
  document('3', "IV0000002", "20260302", 500);
  document('3', "IV0000003", "20260303", 300);
  document('9', "RE0000001", "20260310", 0, {{"DUEDAT", "20260310"}, {"REMAMT", "0"}});
  const std::vector<PickedDocument> picks = {
      {recordOf("IV0000001"), 1000, 0}, {recordOf("IV0000002"), 500, 0}, {recordOf("IV0000003"), 300, 0}};
  Writer other;
  DATA4* docs = other.open(data() + "/ARTRN.DBF");
  ASSERT_EQ(d4go(docs, picks[0].rec), 0);
  f4assignDouble(d4field(docs, "PAYAMT"), 400);
  f4assignDouble(d4field(docs, "REMAMT"), 600);
  ASSERT_EQ(d4write(docs, picks[0].rec, 1), 0);
  onReceipt("RE0000001");
  std::vector<std::string> skipped;
  ASSERT_EQ(WritePickedDocuments(posting, picks, "", &skipped), 1);
  EXPECT_EQ(skipped, (std::vector<std::string>{"IV0000001"}));
  EXPECT_DOUBLE_EQ(num("IV0000001", "PAYAMT"), 400);
  EXPECT_DOUBLE_EQ(num("IV0000002", "REMAMT"), 0);
  EXPECT_DOUBLE_EQ(num("IV0000003", "REMAMT"), 0);
  EXPECT_DOUBLE_EQ(num("RE0000001", "IVCAMT"), 800);
  EXPECT_EQ(countRecords("ARRCPIT"), 2);
}

// A receipt as the shared receipt and payment cases run it: the first
// invoice and 200.00 of the second picked and paid by one transfer.
class ArReceiptSaveCases : public ArReceiptTest, public PaymentSaveSide {
 protected:
  void SetUp() override {
    ArReceiptTest::SetUp();
    pickWrites = 5;
    endWrites = 3;
  }
  void DocumentsAndAPayment() override {
    document('3', "IV0000001", "20260301", 1000);
    document('3', "IV0000002", "20260302", 500);
    document('9', "RE0000001", "20260310", 0, {{"DUEDAT", "20260310"}, {"REMAMT", "0"}});
  }
  int Pick() override {
    const std::vector<PickedDocument> picks = {{recordOf("IV0000001"), 1000, 0}, {recordOf("IV0000002"), 200, 0}};
    onReceipt("RE0000001");
    return WritePickedDocuments(posting, picks, "", nullptr);
  }
  int AddLine() override {
    d4blank(db.BKTRN_data);
    return AddArPaymentLine(posting, {"TR0000000001", 1200, false});
  }
  int EndLines() override { return EndReceiptPayments(posting); }
  int Cancel() override { return CancelReceipt(posting); }
  std::string State() override {
    return tablesState({"ARTRN", "ARRCPIT", "ARRCPCQ", "BKTRN", "ARMAS", "ARBAL", "GLJNL", "GLJNLIT"});
  }
  void Reopen() override {
    for (DATA4* (*use)(CQVData&) : {&UseARMAS, &UseARBAL, &UseARTRN, &UseISVAT, &UseGLJNL, &UseGLJNLIT, &UseGLACC,
                                    &UseISRUN, &UseARRCPIT, &UseARRCPCQ, &UseBKTRN, &UseBKMAS})
      use(db);
    onReceipt("RE0000001");
  }
  CompanyFixture& Company() override { return *this; }
  std::string Status() override { return text("RE0000001", "DOCSTAT"); }
};

TEST_F(ArReceiptSaveCases, KilledAtAnyWriteOfAPickALineAPostingOrACancelLeavesBeforeOrAfter) {
  RunPaymentSaveKilledCases(*this);
}

// A deposit picked into a receipt with the invoice it settles, by a
// program killed after the receipt's payment line, before its entry
// ended: the receipt is found unfinished, and finished as leaving its
// lines does it posts the deposit with the payment. The customer's balance
// moves by the whole invoice, the voucher balances, and nothing is left.
TEST_F(ArReceiptTest, AReceiptKilledAfterADepositWasPickedIsFoundAndFinishedWithIt) {
  document('3', "IV0000001", "20260301", 1000);
  document('0', "DP0000001", "20260302", 400, {{"AMOUNT", "400"}});
  document('9', "RE0000001", "20260310", 0, {{"DUEDAT", "20260310"}, {"REMAMT", "0"}});
  const double before = storedNumber("ARMAS", "ARMAS1", PadText("C001", 10), "BALANCE");
  const auto reopen = [&] {
    for (DATA4* (*use)(CQVData&) : {&UseARMAS, &UseARBAL, &UseARTRN, &UseISVAT, &UseGLJNL, &UseGLJNLIT, &UseGLACC,
                                    &UseISRUN, &UseARRCPIT, &UseARRCPCQ, &UseBKTRN, &UseBKMAS})
      use(db);
    onReceipt("RE0000001");
  };
  CloseAllTables(&db);
  const std::string done = RunThenKill([&]() -> std::string {
    if (OpenCompanyData(&db) != 0) return {};
    reopen();
    const std::vector<PickedDocument> picks = {{recordOf("IV0000001"), 1000, 0}, {recordOf("DP0000001"), 400, 0}};
    onReceipt("RE0000001");
    if (WritePickedDocuments(posting, picks, "", nullptr) != 1) return {};
    d4blank(db.BKTRN_data);
    if (AddArPaymentLine(posting, {"TR0000000001", 600, false}) != 1) return {};
    return "paid";
  });
  ASSERT_EQ(done, "paid");
  ASSERT_EQ(OpenCompanyData(&db), 0);
  reopen();
  EXPECT_TRUE(ArDocumentUnfinished(posting));
  ASSERT_EQ(FinishArDocument(posting), 1) << ::testing::PrintToString(messages.numbers());
  EXPECT_DOUBLE_EQ(num("RE0000001", "ADVAMT"), 400);
  EXPECT_DOUBLE_EQ(num("RE0000001", "NETAMT"), 600);
  EXPECT_DOUBLE_EQ(num("RE0000001", "CHQRCV"), 600);
  EXPECT_NEAR(storedNumber("ARMAS", "ARMAS1", PadText("C001", 10), "BALANCE"), before - 1000, 0.001);
  expectBalanced("RE0000001");
  onReceipt("RE0000001");
  EXPECT_FALSE(ArDocumentUnfinished(posting));
}

// A receipt whose program was killed after its pick, before any payment
// line: its documents stand paid by a receipt that received nothing. The
// next edit finds it unfinished and finishes it as leaving it with its
// documents given back does: the documents open again, the receipt gone,
// the customer's balance what his open documents say.
TEST_F(ArReceiptTest, AReceiptKilledAfterItsPickGivesItsDocumentsBackAndGoes) {
  document('3', "IV0000001", "20260301", 1000);
  document('3', "IV0000002", "20260303", 250);
  document('0', "DP0000001", "20260302", 400, {{"AMOUNT", "400"}});
  const double before = storedNumber("ARMAS", "ARMAS1", PadText("C001", 10), "BALANCE");
  const auto reopen = [&] {
    for (DATA4* (*use)(CQVData&) : {&UseARMAS, &UseARBAL, &UseARTRN, &UseISVAT, &UseGLJNL, &UseGLJNLIT, &UseGLACC,
                                    &UseISRUN, &UseARRCPIT, &UseARRCPCQ, &UseBKTRN, &UseBKMAS})
      use(db);
  };
  struct Case {
    const char* what;
    std::string receipt;
    std::vector<std::pair<std::string, double>> picks;
  } cases[] = {
      {"an invoice picked", "RE0000001", {{"IV0000001", 1000}}},
      {"two invoices and a deposit picked", "RE0000002", {{"IV0000001", 600}, {"IV0000002", 250}, {"DP0000001", 400}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    document('9', c.receipt, "20260310", 0, {{"DUEDAT", "20260310"}, {"REMAMT", "0"}, {"DOCSTAT", "R"}});
    CloseAllTables(&db);
    const std::string done = RunThenKill([&]() -> std::string {
      if (OpenCompanyData(&db) != 0) return {};
      reopen();
      std::vector<PickedDocument> picks;
      for (const auto& [number, amount] : c.picks) picks.push_back({recordOf(number), amount, 0});
      onReceipt(c.receipt);
      return WritePickedDocuments(posting, picks, "", nullptr) == 1 ? "picked" : "";
    });
    ASSERT_EQ(done, "picked");
    ASSERT_EQ(OpenCompanyData(&db), 0);
    reopen();
    // As the kill left it: the documents paid by nothing.
    EXPECT_DOUBLE_EQ(num("IV0000001", "REMAMT"), 1000 - c.picks.front().second);
    onReceipt(c.receipt);
    EXPECT_TRUE(ArDocumentUnfinished(posting));
    ASSERT_EQ(FinishArDocument(posting), 1) << ::testing::PrintToString(messages.numbers());
    EXPECT_EQ(liveRecords("ARTRN", "DOCNUM", c.receipt), 0);
    EXPECT_EQ(liveRecords("ARRCPIT", "RCPNUM", c.receipt), 0);
    for (const auto& [number, net] : std::vector<std::pair<std::string, double>>{
             {"IV0000001", 1000}, {"IV0000002", 250}, {"DP0000001", 400}}) {
      EXPECT_DOUBLE_EQ(num(number, "REMAMT"), net) << number;
      EXPECT_DOUBLE_EQ(num(number, "PAYAMT"), 0) << number;
      EXPECT_EQ(text(number, "CMPLAPP"), "N") << number;
    }
    EXPECT_NEAR(storedNumber("ARMAS", "ARMAS1", PadText("C001", 10), "BALANCE"), before, 0.001);
    EXPECT_TRUE(journal(c.receipt).empty());
    EXPECT_EQ(messages.numbers(), std::vector<int>{});
  }
}

// The same save with its n-th write failing: it says so and leaves every
// table as before, whichever write failed.
TEST_F(ArReceiptTest, AReceiptSaveWhoseWriteFailsLeavesEverythingAsBefore) {
  document('3', "IV0000001", "20260301", 1000);
  document('9', "RE0000001", "20260310", 0, {{"DUEDAT", "20260310"}, {"REMAMT", "0"}});
  onReceipt("RE0000001");
  ASSERT_EQ(WritePickedDocuments(posting, {{recordOf("IV0000001"), 1000, 0}}, "", nullptr), 1);
  payment("TR0000000001", 1000, "", "RE0000001");
  const auto state = [&] { return tablesState({"ARTRN", "ARRCPIT", "ARMAS", "ARBAL", "GLJNL", "GLJNLIT"}); };
  const std::string before = state();
  for (int failAt : {1, 2, 3}) {
    SCOPED_TRACE(failAt);
    static int n;
    n = failAt;
    onReceipt("RE0000001");
    SetWriteScopeTestHook([](int w, WriteScopeStage s) { return s == WriteScopeStage::BeforeChange && w == n ? -1 : 0; });
    EXPECT_EQ(EndReceiptPayments(posting), 0);
    SetWriteScopeTestHook(nullptr);
    EXPECT_EQ(state(), before);
  }
}

// Two processes settling the whole of one invoice at once, each on its own
// receipt: the invoice is paid once, never beyond its net, and only one
// receipt holds a line for it.
TEST_F(ArReceiptTest, TwoProcessesSettlingOneInvoiceNeverPayItTwice) {
  document('3', "IV0000001", "20260301", 1000);
  document('9', "RE0000001", "20260310", 0, {{"DUEDAT", "20260310"}, {"REMAMT", "0"}});
  document('9', "RE0000002", "20260310", 0, {{"DUEDAT", "20260310"}, {"REMAMT", "0"}});
  CloseAllTables(&db);
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  auto children = ForkWaiting(go, 2, [this](int child) {
    if (OpenCompanyData(&db) != 0) return 3;
    for (DATA4* (*use)(CQVData&) : {&UseARMAS, &UseARBAL, &UseARTRN, &UseISVAT, &UseGLJNL, &UseGLJNLIT, &UseGLACC,
                                    &UseISRUN, &UseARRCPIT, &UseARRCPCQ, &UseBKTRN})
      if (use(db) == nullptr) return 3;
    const long invoice = recordOf("IV0000001");
    onReceipt(child == 0 ? "RE0000001" : "RE0000002");
    std::vector<std::string> skipped;
    return WritePickedDocuments(posting, {{invoice, 1000, 0}}, "", &skipped) == 1 ? 0 : 4;
  });
  ReleaseAndWait(go, children);
  ASSERT_EQ(OpenCompanyData(&db), 0);
  EXPECT_NEAR(num("IV0000001", "PAYAMT"), 1000, 0.001);
  EXPECT_NEAR(num("IV0000001", "REMAMT"), 0, 0.001);
  EXPECT_EQ(countRecords("ARRCPIT"), 1);
  EXPECT_NEAR(num("RE0000001", "IVCAMT") + num("RE0000002", "IVCAMT"), 1000, 0.001);
}

TEST_F(ArReceiptTest, ANegativeNetTakesBackTheDepositOrTheDiscount) {
  struct Case {
    const char* name;
    ArDocKind kind;
    FieldValues in;
    double deposit, net;
    const char* disc;
    const char* depositDoc;
    std::vector<int> boxes;
    bool altForm = false;
  };
  const std::vector<Case> cases = {
      {"deposit larger than the sale", kArCreditSale,
       {{"AMOUNT", "1000"}, {"ADVNUM", "DP0000001"}, {"ADVAMT", "1200"}}, 1000, 0, "", "DP0000001",
       {kMsgDepositTakesNet}},
      {"discount larger than the sale", kArCreditSale,
       {{"AMOUNT", "100"}, {"DISC", "200"}, {"ADVNUM", "DP0000001"}, {"ADVAMT", "50"}}, 0, 100, "", "DP",
       {kMsgNegativeNetDeposit, kMsgNegativeNetDiscount}},
      {"positive net", kArCreditSale, {{"AMOUNT", "1000"}, {"ADVNUM", "DP0000001"}, {"ADVAMT", "300"}}, 300, 700,
       "", "DP0000001", {}},
      {"other income is left alone", kArOtherIncome, {{"AMOUNT", "-100"}}, 0, -100, "", "", {}},
      // 1,000 of which 600 carries no VAT, 500 deposit: 100 below zero
      // before VAT, so the deposit gives way by 100 on the alternative form.
      {"deposit above the taxed part", kArCreditSale,
       {{"AMOUNT", "1000"}, {"AMTNOVAT", "600"}, {"ADVNUM", "DP0000001"}, {"ADVAMT", "500"}}, 400, 600, "",
       "DP0000001", {kMsgDepositLoweredToBase}, true},
      {"the same on the usual form", kArCreditSale,
       {{"AMOUNT", "1000"}, {"AMTNOVAT", "600"}, {"ADVNUM", "DP0000001"}, {"ADVAMT", "500"}}, 500, 500, "",
       "DP0000001", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    d4blank(db.ARTRN_data);
    f4assign(d4field(db.ARTRN_data, "FLGVAT"), "0");
    for (const auto& [k, v] : c.in) f4assign(d4field(db.ARTRN_data, k.c_str()), v.c_str());
    CalcArDocAmounts(c.kind, &db);
    posting.db = &db;
    posting.kind = c.kind;
    posting.altForm = c.altForm;
    messages.boxes.clear();
    EXPECT_EQ(CheckArRemainingAndDeposit(posting), 1);
    EXPECT_DOUBLE_EQ(f4double(d4field(db.ARTRN_data, "ADVAMT")), c.deposit);
    EXPECT_DOUBLE_EQ(f4double(d4field(db.ARTRN_data, "NETAMT")), c.net);
    EXPECT_EQ(Trimmed(f4str(d4field(db.ARTRN_data, "DISC"))), c.disc);
    EXPECT_EQ(Trimmed(f4str(d4field(db.ARTRN_data, "ADVNUM"))), c.depositDoc);
    EXPECT_EQ(messages.numbers(), c.boxes);
  }
}

TEST_F(ArReceiptTest, AnOrderIsCompleteWhenNoLineIsOpenAndOpenAgainWhenOneIs) {
  append(db.OESO_data, {{"RECTYP", "0"}, {"SONUM", "SO0000001"}, {"CUSCOD", "C001"}, {"DOCSTAT", "N"}});
  append(db.OESOIT_data, {{"SONUM", "SO0000001"}, {"SEQNUM", "001"}, {"REMQTY", "0"}});
  append(db.OESOIT_data, {{"SONUM", "SO0000001"}, {"SEQNUM", "002"}, {"REMQTY", "0"}});
  SetWorkingDate("20260315");
  ASSERT_EQ(UpdateArSalesOrderStatus(&db, "SO0000001"), 1);
  EXPECT_EQ(stored("OESO", "OESO1", PadText("SO0000001", 12), "DOCSTAT"), "M");
  EXPECT_EQ(stored("OESO", "OESO1", PadText("SO0000001", 12), "CMPDAT"), "20260315");
  {
    Writer w;
    DATA4* lines = w.open(data() + "/OESOIT.DBF");
    ASSERT_EQ(d4go(lines, 2), 0);
    f4assign(d4field(lines, "REMQTY"), "1");
    ASSERT_EQ(d4write(lines, 2, 1), 0);
  }
  ASSERT_EQ(UpdateArSalesOrderStatus(&db, "SO0000001"), 1);
  EXPECT_EQ(stored("OESO", "OESO1", PadText("SO0000001", 12), "DOCSTAT"), "N");
  EXPECT_EQ(stored("OESO", "OESO1", PadText("SO0000001", 12), "CMPDAT"), "        ");
}

}  // namespace
}  // namespace qvtest
