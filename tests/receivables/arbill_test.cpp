// Billing slips without a window: what may be billed, the slip's total, a
// document taken off, a slip cancelled (also while another process holds
// one of its documents, and killed at any write), and the appointment
// dates written into slips.
#include <gtest/gtest.h>

#include <deque>

#include "ar_fixture.h"
#include "data/actlog.h"
#include "data/filter.h"
#include "data/writescope.h"
#include "forms/screendef.h"
#include "ledger/docappend.h"
#include "receivables/arbill.h"
#include "stock/docapproval.h"
#include "stock/tradeslip.h"
#include "support/billable_cases.h"
#include "support/processes.h"
#include "support/slipsave_cases.h"
#include "support/storedrecords.h"
#include "qvtable_arbil.h"
#include "qvtable_artrn.h"

namespace qvtest {
namespace {

class ArBillTest : public ArFixture {
 protected:
  void SetUp() override {
    ArFixture::SetUp();
    setUpAr();
    ASSERT_NE(UseARBIL(db), nullptr);
    addCustomer("C001", 0);
  }
  void TearDown() override {
    SetAuditMode(false);
    ArFixture::TearDown();
  }
  // A document of the customer; its record number.
  long addDocument(const std::string& number, const char* type, double open, const char* bill = "~",
                   const char* status = "N", const char* vat = "1", const char* customer = "C001") {
    append(db.ARTRN_data, {{"RECTYP", type}, {"DOCNUM", number}, {"CUSCOD", customer}, {"REMAMT", Num(open)},
                           {"BILREF", bill}, {"DOCSTAT", status}, {"FLGVAT", vat}, {"DOCDAT", "20260115"}});
    return d4recNo(db.ARTRN_data);
  }
  long addBill(const std::string& number, double total = 0, const char* appointment = "") {
    append(db.ARBIL_data, {{"BILNUM", number}, {"CUSCOD", "C001"}, {"BILDAT", "20260120"}, {"NETAMT", Num(total)},
                           {"DOCSTAT", "N"}, {"APPDAT", appointment}});
    return d4recNo(db.ARBIL_data);
  }
  // A slip of the customer as the slip window adds it (and the demo
  // generator): the number, date and customer typed over the header the add
  // prepares, the user stamped and the header appended under the series'
  // numbering. Its record number.
  long saveSlip(const std::string& number, const char* date) {
    DATA4* bills = db.ARBIL_data;
    ARBIL_FLD* b = GetFldARBIL(db);
    d4blank(bills);
    f4assign(b->bilnum, number.c_str());
    f4assign(b->bildat, date);
    f4assign(b->bilout, date);
    f4assign(b->cuscod, "C001");
    f4assign(b->docstat, "N");
    StampArbilUser(&db);
    EXPECT_EQ(AppendDocumentHeader(&db, bills, b->bilnum, "ARBIL1", "BS"), 1) << number;
    return d4recNo(bills);
  }
  void onBill(long rec) { ASSERT_EQ(d4go(db.ARBIL_data, rec), 0); }
  std::string billOf(const std::string& doc) { return stored("ARTRN", "ARTRN1", PadText(doc, 12), "BILREF"); }
  std::string state() { return tablesState({"ARTRN", "ARBIL"}); }
};

TEST_F(ArBillTest, WhatTheSlipPickerOffers) {
  for (const qvtest::BillableCase& c : qvtest::BillableCases()) {
    SCOPED_TRACE(c.name);
    SetAuditMode(c.audit);
    addDocument("D1", c.kind, 100, c.slip, c.status, c.vat);
    EXPECT_EQ(IsBillableTradeDocument(TradeSide::Receivables, &db), c.billable);
    EXPECT_EQ(BillableDocumentFilter(&db), c.billable ? x4keep : x4skipRecord);
    EXPECT_EQ(HasBillableDocument(db, "C001"), c.billable);
    d4delete(db.ARTRN_data);
    d4write(db.ARTRN_data, d4recNo(db.ARTRN_data), 1);
  }
}

TEST_F(ArBillTest, GuardedFieldsAreClosedWhileTheSlipHasATotal) {
  FormScreen form;
  form.db = &db;
  CallbackCall call;
  call.form = &form;
  struct Case {
    int mode;
    double total;
    int enterable;
  };
  const Case cases[] = {{0, 500, 1}, {2, 500, 0}, {2, 0.01, 0}, {2, 0.004, 1}, {2, 0, 1}, {2, -200, 1}, {1, 0, 1}};
  onBill(addBill("BI1"));
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.total));
    form.mode = c.mode;
    f4assignDouble(d4field(db.ARBIL_data, "NETAMT"), c.total);
    EXPECT_EQ(BillFieldEnterable(call), c.enterable);
  }
}

TEST_F(ArBillTest, TheSlipsCustomerMustHaveSomethingToBill) {
  addCustomer("C002", 0);
  addCustomer("C003", 0);
  append(db.ARMAS_data, {{"CUSCOD", "C004"}, {"PAYCOND", "Cash on delivery"}});
  addDocument("IV1", "3", 100, "~", "N", "1", "C001");
  addDocument("IV9", "3", 100, "~", "N", "1", "C004");
  addDocument("RE1", "9", 100, "~", "N", "0", "C002");  // a receipt is nothing to bill
  const long withDocuments = addBill("BI1");
  addDocument("IV2", "3", 50, "BI1", "N", "1", "C003");
  struct Case {
    const char* name;
    int mode;
    const char* typed;
    std::deque<int> answers;
    int result;
    std::vector<int> shown;
  };
  const Case cases[] = {
      {"a new slip for a customer with an invoice", 1, "C001", {}, 1, {}},
      {"a new slip for a customer with only a receipt", 1, "C002", {}, 0, {kMsgNoBillableDocument}},
      {"the slip's own customer kept", 2, "C001", {}, 1, {}},
      {"a slip with documents kept for another customer", 2, "C002", {kButtonOk}, 1, {kMsgKeepBillCustomer}},
      {"the question declined", 2, "C002", {kButtonCancel}, 0, {kMsgKeepBillCustomer, kMsgNoBillableDocument}},
  };
  FormScreen form;
  form.db = &db;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    onBill(withDocuments);
    form.mode = c.mode;
    messages.boxes.clear();
    messages.answers = c.answers;
    std::string text = c.typed;
    CallbackCall call;
    call.text = &text;
    call.form = &form;
    EXPECT_EQ(CheckBillCustomerCode(call), c.result);
    EXPECT_EQ(messages.numbers(), c.shown);
  }
  // A new slip takes the customer's payment condition.
  onCustomer("C004");
  form.mode = 1;
  std::string text = "C004";
  CallbackCall call;
  call.text = &text;
  call.form = &form;
  EXPECT_EQ(CheckBillCustomerCode(call), 1);
  EXPECT_EQ(std::string(f4str(d4field(db.ARBIL_data, "PAYCOND"))), PadText("Cash on delivery", 30));
}

TEST_F(ArBillTest, TheSlipTotalAddsInvoicesAndDebitNotesAndTakesOffTheRest) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, double>> documents;  // record type, open amount
    double total;
  };
  const Case cases[] = {
      {"an invoice and a credit note", {{"3", 1000}, {"5", 200}}, 800},
      {"an invoice and a debit note", {{"3", 1000}, {"4", 50.25}}, 1050.25},
      {"a deposit taken off", {{"3", 300}, {"0", 100}}, 200},
      {"a credit note alone", {{"5", 200}}, -200},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<long> recs;
    for (auto [type, open] : c.documents)
      recs.push_back(addDocument("D" + std::to_string(++n), type, open, "~", "N", "0"));
    const std::string number = "BI" + std::to_string(n);
    onBill(addBill(number));
    ASSERT_EQ(MakeBill(&db, recs), 1);
    EXPECT_DOUBLE_EQ(storedNumber("ARBIL", "ARBIL1", PadText(number, 12), "NETAMT"), c.total);
    for (long r : recs) {
      d4go(db.ARTRN_data, r);
      EXPECT_EQ(std::string(f4str(d4field(db.ARTRN_data, "BILREF"))), PadText(number, 12));
    }
    // The walk over the slip's documents gives the same total.
    EXPECT_DOUBLE_EQ(SumBillDocuments(db, PadText(number, 12)), c.total);
  }
}

TEST_F(ArBillTest, ADocumentTakenOffGetsTheBlankMarkAndTheTotalFollowsAtTheEnd) {
  const long inv = addDocument("IV1", "3", 1000);
  const long note = addDocument("CN1", "5", 200);
  onBill(addBill("BI1"));
  ASSERT_EQ(MakeBill(&db, {inv, note}), 1);
  ASSERT_EQ(d4go(db.ARTRN_data, note), 0);
  ASSERT_EQ(TakeDocumentOffBill(&db), 1);
  EXPECT_EQ(billOf("CN1"), "~" + std::string(11, ' '));
  // The total stands until line entry ends.
  EXPECT_DOUBLE_EQ(storedNumber("ARBIL", "ARBIL1", PadText("BI1", 12), "NETAMT"), 800);
  ASSERT_EQ(RecalcBillTotal(&db), 1);
  EXPECT_DOUBLE_EQ(storedNumber("ARBIL", "ARBIL1", PadText("BI1", 12), "NETAMT"), 1000);
  EXPECT_EQ(stored("ARBIL", "ARBIL1", PadText("BI1", 12), "DOCSTAT"), "N");
  // The freed note may go on another slip.
  d4go(db.ARTRN_data, note);
  EXPECT_TRUE(IsBillableTradeDocument(TradeSide::Receivables, &db));
}

TEST_F(ArBillTest, ACancelledSlipFreesItsDocuments) {
  const long a = addDocument("IV1", "3", 1000);
  const long b = addDocument("IV2", "3", 500);
  addDocument("IV3", "3", 70, "BI2");  // another slip's document stays on it
  onBill(addBill("BI1"));
  ASSERT_EQ(MakeBill(&db, {a, b}), 1);
  std::vector<std::string> held{"x"};
  ASSERT_EQ(CancelBillDocuments(&db, &held), 1);
  EXPECT_TRUE(held.empty());
  EXPECT_EQ(stored("ARBIL", "ARBIL1", PadText("BI1", 12), "DOCSTAT"), "C");
  for (const char* doc : {"IV1", "IV2"}) EXPECT_EQ(billOf(doc), "~" + std::string(11, ' ')) << doc;
  EXPECT_EQ(billOf("IV3"), PadText("BI2", 12));
  EXPECT_TRUE(HasBillableDocument(db, "C001"));
}

// Unlike a supplier's slip, which then changes nothing, a customer's slip
// frees the documents it can lock and keeps the held one for a second run.
TEST_F(ArBillTest, CancellingWhileAnotherProcessHoldsADocumentNamesItAndASecondRunFinishes) {
  const long a = addDocument("IV1", "3", 1000);
  const long b = addDocument("IV2", "3", 500);
  const long c = addDocument("IV3", "3", 250);
  const long bill = addBill("BI1");
  onBill(bill);
  ASSERT_EQ(MakeBill(&db, {a, b, c}), 1);
  {
    RecordHolder holder(data() + "/ARTRN.DBF", b);
    onBill(bill);
    messages.boxes.clear();
    std::vector<std::string> held;
    EXPECT_EQ(CancelBillDocuments(&db, &held), 0);
    EXPECT_EQ(held, std::vector<std::string>{PadText("IV2", 12)});
    EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgBillNotCancelled});
    // The slip is not cancelled and still holds the document it could not free.
    EXPECT_EQ(stored("ARBIL", "ARBIL1", PadText("BI1", 12), "DOCSTAT"), "N");
    EXPECT_EQ(billOf("IV2"), PadText("BI1", 12));
  }
  onBill(bill);
  std::vector<std::string> held;
  ASSERT_EQ(CancelBillDocuments(&db, &held), 1);
  EXPECT_TRUE(held.empty());
  EXPECT_EQ(stored("ARBIL", "ARBIL1", PadText("BI1", 12), "DOCSTAT"), "C");
  for (const char* doc : {"IV1", "IV2", "IV3"}) EXPECT_EQ(billOf(doc), "~" + std::string(11, ' ')) << doc;
}

TEST_F(ArBillTest, MakingASlipWithADocumentAnotherProcessHoldsListsIt) {
  const long a = addDocument("IV1", "3", 1000);
  const long b = addDocument("IV2", "3", 500);
  const long bill = addBill("BI1");
  RecordHolder holder(data() + "/ARTRN.DBF", b);
  onBill(bill);
  messages.boxes.clear();
  std::vector<std::string> skipped;
  ASSERT_EQ(MakeBill(&db, {a, b}, &skipped), 1);
  EXPECT_EQ(skipped, std::vector<std::string>{PadText("IV2", 12)});
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgBillDocumentsHeld});
  EXPECT_DOUBLE_EQ(storedNumber("ARBIL", "ARBIL1", PadText("BI1", 12), "NETAMT"), 1000);
  EXPECT_EQ(billOf("IV2"), "~" + std::string(11, ' '));
}

// The slip's saves as the shared slip cases run them: two invoices on a
// slip of their customer.
class ArSlipCases : public ArBillTest, public SlipCaseSide {
 protected:
  void TwoDocumentsAndASlip() override {
    first_ = addDocument("IV1", "3", 1000);
    second_ = addDocument("IV2", "3", 500);
    bill_ = addBill("BI1");
  }
  int Pick() override {
    onBill(bill_);
    return MakeBill(&db, {first_, second_});
  }
  int Cancel() override {
    onBill(bill_);
    return CancelBillDocuments(&db);
  }
  std::string State() override { return state(); }
  void Reopen() override {
    ASSERT_NE(UseARTRN(db), nullptr);
    ASSERT_NE(UseARBIL(db), nullptr);
  }
  CompanyFixture& Company() override { return *this; }

 private:
  long first_ = 0, second_ = 0, bill_ = 0;
};

TEST_F(ArSlipCases, APickAndACancelAreWhollyDoneOrNotAtAll) { RunSlipFailedWriteCases(*this); }
TEST_F(ArSlipCases, APickOrACancelKilledAtAnyWriteLeavesBeforeOrAfter) { RunSlipKilledCases(*this); }

TEST_F(ArBillTest, AppointmentDatesAreWrittenAndAHeldSlipIsSkippedAndNamed) {
  const long first = addBill("BI1");
  const long second = addBill("BI2");
  const long done = addBill("BI3", 0, "20260101");
  (void)done;
  EXPECT_TRUE(HasBillWithoutAppointment(db));
  {
    RecordHolder holder(data() + "/ARBIL.DBF", second);
    messages.boxes.clear();
    std::vector<std::string> held;
    EXPECT_EQ(WriteAppointments(&db, {{first, "20260205"}, {second, "20260206"}}, &held), 1);
    EXPECT_EQ(held, std::vector<std::string>{PadText("BI2", 12)});
    EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgBillsHeld});
  }
  EXPECT_EQ(stored("ARBIL", "ARBIL1", PadText("BI1", 12), "APPDAT"), "20260205");
  EXPECT_EQ(stored("ARBIL", "ARBIL1", PadText("BI2", 12), "APPDAT"), std::string(8, ' '));
  EXPECT_TRUE(HasBillWithoutAppointment(db));
  EXPECT_EQ(WriteAppointments(&db, {{second, "20260206"}}), 1);
  EXPECT_FALSE(HasBillWithoutAppointment(db));
}

// The range the approve-all screen asks: the slips of the prefix (its
// numbers from the prefix and blanks to the prefix and 0xF9 bytes) dated
// in the days given.
DocApprovalRange AskedSlipRange(const std::string& prefix, const char* date1, const char* date2) {
  DocApprovalRange r;
  r.doc1 = PadText(prefix, 12);
  r.doc2 = prefix + std::string(10, '\xF9');
  r.date1 = date1;
  r.date2 = date2;
  return r;
}

// An approved slip in the range is approved again ("the others are approved
// as above"): the new approver and date over the former ones, logged with
// the former approver when the right asks for the log.
TEST_F(ArBillTest, ApproveAllTakesTheSlipsOfTheRangeThatMayBeApprovedAndStampsApprovedOnesAgain) {
  saveSlip("BS0000001", "20260105");
  onBill(saveSlip("BS0000002", "20260110"));
  ASSERT_EQ(CancelBillDocuments(&db), 1);
  saveSlip("BS0000003", "20260112");
  const long held = saveSlip("BS0000004", "20260114");
  // Approved before by another approver, through the slip's own command.
  onBill(saveSlip("BS0000005", "20260115"));
  SetAuthorizingUser("BOSS");
  ASSERT_EQ(WriteDocumentApproval(&db, SlipApprovalTable(TradeSide::Receivables, &db), true, 1), 1);
  const std::string approvedBefore = stored("ARBIL", "ARBIL1", PadText("BS0000005", 12), "APPROVE");
  ASSERT_EQ(approvedBefore.size(), 8u);
  saveSlip("BX0000006", "20260116");  // another prefix
  saveSlip("BS0000007", "20260220");  // after the range
  SetAuthorizingUser("ADMIN");
  RecordHolder holder(data() + "/ARBIL.DBF", held);
  messages.boxes.clear();
  int approved = 0, failed = 0;
  DocApprovalRange range = AskedSlipRange("BS", "20260101", "20260131");
  range.logRight = 2;
  ApproveDocumentRange(&db, SlipApprovalTable(TradeSide::Receivables, &db), range, &approved, &failed);
  EXPECT_EQ(approved, 3);
  EXPECT_EQ(failed, 2);
  EXPECT_EQ(messages.numbers(), (std::vector<int>{76, 87, 657}));
  for (auto [number, approver] : {std::pair{"BS0000001", "ADMIN"}, {"BS0000002", ""}, {"BS0000003", "ADMIN"},
                                  {"BS0000004", ""}, {"BS0000005", "ADMIN"}, {"BX0000006", ""}, {"BS0000007", ""}}) {
    EXPECT_EQ(TrimmedRight(stored("ARBIL", "ARBIL1", PadText(number, 12), "AUTHID")), approver) << number;
    EXPECT_EQ(IsBlank(stored("ARBIL", "ARBIL1", PadText(number, 12), "APPROVE")), approver[0] == 0) << number;
  }
  // Each approval logged as one: the slip stamped again names its former
  // approver and date.
  std::vector<std::string> log;
  ForEachStoredRecord(program + "/SECURE/ISLOG", [&](DATA4* d) { log.push_back(f4str(d4field(d, "MSGTEXT"))); });
  ASSERT_EQ(log.size(), 3u);
  const std::string shortDate =
      approvedBefore.substr(6, 2) + "/" + approvedBefore.substr(4, 2) + "/" + approvedBefore.substr(2, 2);
  EXPECT_NE(log.back().find("BOSS"), std::string::npos) << log.back();
  EXPECT_NE(log.back().find(shortDate), std::string::npos) << log.back();
}

// A series that approves only printed slips: over a range each unprinted
// slip asks first, a refusal counting as an error; a printed one is
// approved without the question.
TEST_F(ArBillTest, ApproveAllAsksBeforeEachUnprintedSlip) {
  saveSlip("BS0000001", "20260105");
  // Printed: the print's stamp is written by the slip window's print alone.
  const long printed = saveSlip("BS0000002", "20260106");
  onBill(printed);
  f4assign(GetFldARBIL(db)->prndat, "20260106");
  ASSERT_EQ(d4write(db.ARBIL_data, printed, 0), 0);
  saveSlip("BS0000003", "20260107");
  SetAuthorizingUser("ADMIN");
  messages.boxes.clear();
  messages.answers = {kButtonCancel, kButtonOk};
  int approved = 0, failed = 0;
  DocApprovalRange range = AskedSlipRange("BS", "20260101", "20260131");
  range.askUnprinted = true;
  range.logRight = 1;
  ApproveDocumentRange(&db, SlipApprovalTable(TradeSide::Receivables, &db), range, &approved, &failed);
  EXPECT_EQ(approved, 2);
  EXPECT_EQ(failed, 1);
  EXPECT_EQ(messages.numbers(), (std::vector<int>{8201, 8201, 657}));
  for (auto [number, approver] : {std::pair{"BS0000001", ""}, {"BS0000002", "ADMIN"}, {"BS0000003", "ADMIN"}})
    EXPECT_EQ(TrimmedRight(stored("ARBIL", "ARBIL1", PadText(number, 12), "AUTHID")), approver) << number;
}

}  // namespace
}  // namespace qvtest
