// Payments: the worked credit purchase picked and paid in cash, then by a
// cheque kept in the bank records and by one issued with the payment; a
// partial payment; notes and returns paid together; a separate cheque
// shared by two payments; a cleared cheque; two clerks picking the same
// document; and every save failing or killed at each of its writes.
#include "payables/appayment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>

#include "ap_fixture.h"
#include "forms/screendef.h"
#include "ledger/bank.h"
#include "ledger/bkrchq.h"
#include "ledger/journal.h"
#include "base/textutil.h"
#include "data/company.h"
#include "data/killed_writes.h"
#include "data/writescope.h"
#include "support/paymentsave_cases.h"
#include "support/processes.h"
#include "payables/apamounts.h"
#include "payables/aplines.h"
#include "payables/appost.h"
#include "payables/apsnapshot.h"
#include "qvtable_apbal.h"
#include "qvtable_apmas.h"
#include "qvtable_aprcpcq.h"
#include "qvtable_aprcpit.h"
#include "qvtable_aptrn.h"
#include "qvtable_bkmas.h"
#include "qvtable_bktrn.h"
#include "qvtable_glacc.h"
#include "qvtable_gljnl.h"
#include "qvtable_gljnlit.h"
#include "qvtable_isrun.h"
#include "qvtable_isvat.h"

namespace qvtest {
namespace {

class ApPaymentTest : public ApFixture {
 protected:
  void SetUp() override {
    ApFixture::SetUp();
    setUpLedgerCompany(true, false);
    openTables();
    const double bf = 0;
    addSupplier("V1", 0, "", &bf);
    appendRecord(data() + "/GLACC.DBF", {{"ACCNUM", "1140"}, {"ACCTYP", "0"}, {"LEVEL", "1"}});
    append(db.BKMAS_data, {{"BNKACC", "B1"}, {"ACCNUM", "1140"}});
    // "QP" cheques are bank documents of their own; "CA" cheques exist only
    // through their payment and clear to bank B1.
    append(db.ISRUN_data, {{"DOCTYP", "ZP"}, {"PREFIX", "QP"}, {"SHORTNAM", "B1"}, {"ACCNUM01", "1140"},
                           {"SRV_VATTYP", "Y"}});
    append(db.ISRUN_data, {{"DOCTYP", "ZP"}, {"PREFIX", "CA"}, {"SHORTNAM", "B1"}, {"SRV_VATTYP", "N"}});
    append(db.ISRUN_data, {{"PREFIX", "PS"}, {"JNLTYP", "04"}});
    messages.boxes.clear();
  }
  void TearDown() override {
    SetWriteScopeTestHook(nullptr);
    ApFixture::TearDown();
  }
  void openTables() {
    for (DATA4* d : {UseAPMAS(db), UseAPBAL(db), UseAPTRN(db), UseAPRCPIT(db), UseAPRCPCQ(db), UseISVAT(db),
                     UseISRUN(db), UseBKMAS(db), UseBKTRN(db), UseGLJNL(db), UseGLJNLIT(db), UseGLACC(db)})
      ASSERT_NE(d, nullptr);
    OpenApClones(&db, true);
  }

  // An open document as its own save leaves it.
  void document(char type, const std::string& number, double net, FieldValues more = {}) {
    FieldValues v = {{"RECTYP", std::string(1, type)}, {"DOCNUM", number}, {"DOCDAT", "20260305"},
                     {"SUPCOD", "V1"}, {"FLGVAT", "2"}, {"NETAMT", Num(net)}, {"REMAMT", Num(net)},
                     {"CMPLAPP", "N"}, {"DOCSTAT", "N"}, {"SRV_VATTYP", "1"}};
    for (const auto& [k, x] : more) v[k] = x;
    append(db.APTRN_data, v);
  }
  // A new payment as the form appends it, current.
  void payment(const std::string& number, const char* date = "20260310") {
    append(db.APTRN_data, {{"RECTYP", "9"}, {"DOCNUM", number}, {"DOCDAT", date}, {"DUEDAT", date},
                           {"SUPCOD", "V1"}, {"DOCSTAT", "R"}, {"CMPLAPP", "N"}, {"ADVNUM", "AE"}});
    current(number);
  }
  long current(const std::string& number) {
    SelectAPTRN1(db);
    EXPECT_EQ(d4seek(db.APTRN_data, PadText(number, 12).c_str()), 0) << number;
    return d4recNo(db.APTRN_data);
  }
  // A field of a stored record by its whole key, read through an engine of
  // its own; "<none>" without one.
  std::string stored(const char* table, const char* tag, const std::string& key, const char* field) {
    Writer w;
    DATA4* d = w.open(data() + "/" + table + ".DBF");
    d4tagSelect(d, d4tag(d, tag));
    if (d4seek(d, key.c_str()) != 0) return "<none>";
    return f4str(d4field(d, field));
  }
  double storedNumber(const char* table, const char* tag, const std::string& key, const char* field) {
    const std::string s = stored(table, tag, key, field);
    if (s == "<none>") return std::nan("");
    return s.find_first_not_of(' ') == std::string::npos ? 0 : std::stod(s);
  }
  int countRecords(const char* table) { return live(table); }
  double num(const std::string& doc, const char* field) {
    return storedNumber("APTRN", "APTRN1", PadText(doc, 12), field);
  }
  std::string text(const std::string& doc, const char* field) {
    return stored("APTRN", "APTRN1", PadText(doc, 12), field);
  }
  // The record of a document; the current record stays.
  long recordOf(const std::string& number) {
    const long here = d4recNo(db.APTRN_data);
    const long rec = current(number);
    d4go(db.APTRN_data, here);
    return rec;
  }
  double balance() { return number("APMAS", "APMAS1", "V1", "BALANCE"); }
  double supplierCheques() { return number("APMAS", "APMAS1", "V1", "CHQPAY"); }
  void expectBalanced(const std::string& doc) {
    double debit = 0, credit = 0;
    ASSERT_EQ(SumVoucherSides(&db, PadText(doc, 12).c_str(), &debit, &credit), 0) << doc;
    EXPECT_NEAR(debit, credit, 0.001) << doc;
  }
  void cash(double amount) {
    f4assignDouble(d4field(db.APTRN_data, "CSHPAY"), amount);
    CalcPaymentNet(&db);
  }
  // The form's end of cheque entry, with the snapshot its edit began with.
  int endPayment(const ApDocSnapshot& old) {
    const int rc = EndPaymentCheques(&db, old);
    current(std::string(f4str(d4field(db.APTRN_data, "DOCNUM"))));
    return rc;
  }
  ApDocSnapshot remember() { return RememberApDocument(&db, kApPayment, 7); }
  // The current APRCPCQ line of a payment's cheque.
  void onChequeLine(const std::string& pay, const std::string& cheque) {
    SelectAPRCPCQ1(db);
    ASSERT_EQ(d4seek(db.APRCPCQ_data, (PadText(pay, 12) + PadText(cheque, 12)).c_str()), 0) << cheque;
  }
  // The new cheque's details as the sub-screen leaves them.
  void chequeScreen(const char* date) {
    d4blank(db.BKTRN_data);
    f4assign(d4field(db.BKTRN_data, "CHQDAT"), date);
  }
};

// The worked payment: RR0000001 picked in full and paid in cash.
TEST_F(ApPaymentTest, TheWorkedCreditPurchaseIsPickedAndPaidInCash) {
  document('3', "RR0000001", 943.74);
  payment("PS0000001");
  const ApDocSnapshot old = remember();
  ASSERT_EQ(WritePickedApDocuments(&db, {{recordOf("RR0000001"), 943.74, 0}}), 1);
  EXPECT_EQ(text("RR0000001", "CMPLAPP"), "Y");
  EXPECT_DOUBLE_EQ(num("RR0000001", "REMAMT"), 0);
  EXPECT_DOUBLE_EQ(num("RR0000001", "PAYAMT"), 943.74);
  const std::string item = PadText("PS0000001", 12) + PadText("RR0000001", 12);
  EXPECT_EQ(stored("APRCPIT", "APRCPIT1", item, "RECTYP"), "3");
  EXPECT_DOUBLE_EQ(storedNumber("APRCPIT", "APRCPIT1", item, "PAYAMT"), 943.74);
  EXPECT_DOUBLE_EQ(storedNumber("APRCPIT", "APRCPIT1", item, "VATAMT"), 0);
  EXPECT_DOUBLE_EQ(num("PS0000001", "RCVAMT"), 943.74);

  current("PS0000001");
  cash(943.74);
  ASSERT_EQ(endPayment(old), 1) << ::testing::PrintToString(messages.numbers());
  EXPECT_DOUBLE_EQ(num("PS0000001", "NETAMT"), 943.74);
  EXPECT_DOUBLE_EQ(num("PS0000001", "CSHPAY"), 943.74);
  EXPECT_EQ(text("PS0000001", "DOCSTAT"), "M");
  EXPECT_EQ(text("PS0000001", "CMPLDAT"), "20260310");
  EXPECT_EQ(text("RR0000001", "CMPLDAT"), "20260310");
  EXPECT_DOUBLE_EQ(balance(), -943.74);
  EXPECT_DOUBLE_EQ(number("APBAL", "APBAL1", "V1", "PS3"), 943.74);
  const auto j = journal("PS0000001");
  EXPECT_NEAR(j.at("L107"), 943.74, 0.001);  // Dr A/P
  expectBalanced("PS0000001");

  // Saved again unchanged: nothing moves.
  const std::string before = tablesState({"APMAS", "APBAL", "GLJNLIT", "APTRN"});
  ASSERT_EQ(endPayment(remember()), 1);
  EXPECT_EQ(tablesState({"APMAS", "APBAL", "GLJNLIT", "APTRN"}), before);
}

// Paid by a cheque kept in the bank records ("QP", waiting) and, instead,
// by one issued with the payment: the dummy account nets to zero; the
// waiting cheque leaves the payment and its document without a date.
TEST_F(ApPaymentTest, AChequeLinePostsItsVoucherAndSettlesByItsStatus) {
  struct Case {
    const char* name;
    const char* cheque;
    const char* bankType;
    const char* status;
    double supplierCheques;
    const char* payStatus;
    const char* settled;
  };
  const Case cases[] = {
      {"a separate cheque waiting", "QP00000001", "QP", "05", 943.74, "N", "        "},
      {"a cheque issued with the payment", "CAPS000000", "bP", "19", 0, "M", "20260320"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    document('3', "RR0000001", 943.74);
    payment("PS0000001");
    const ApDocSnapshot old = remember();
    ASSERT_EQ(WritePickedApDocuments(&db, {{recordOf("RR0000001"), 943.74, 0}}), 1);
    current("PS0000001");
    chequeScreen("20260320");
    ASSERT_EQ(AddApChequeLine(&db, kApPayment, {c.cheque, 943.74, true}), 1)
        << ::testing::PrintToString(messages.numbers());
    const std::string cheque = PadText(c.cheque, 12);
    EXPECT_EQ(stored("BKTRN", "BKTRN3", cheque, "BKTRNTYP"), c.bankType);
    EXPECT_EQ(stored("BKTRN", "BKTRN3", cheque, "CHQSTAT"), c.status);
    EXPECT_EQ(stored("BKTRN", "BKTRN3", cheque, "RCPNUM"), PadText("PS0000001", 12));
    EXPECT_DOUBLE_EQ(storedNumber("BKTRN", "BKTRN3", cheque, "REMAMT"), 0);
    EXPECT_EQ(stored("BKTRN", "BKTRN3", cheque, "CMPLAPP"), "Y");
    EXPECT_DOUBLE_EQ(supplierCheques(), c.supplierCheques);
    // On file the payment keeps what it was posted with until its lines end.
    EXPECT_DOUBLE_EQ(num("PS0000001", "CHQPAY"), 0);
    EXPECT_DOUBLE_EQ(f4double(GetFldAPTRN(db)->chqpay), 943.74);

    ASSERT_EQ(endPayment(old), 1) << ::testing::PrintToString(messages.numbers());
    EXPECT_DOUBLE_EQ(num("PS0000001", "NETAMT"), 943.74);
    EXPECT_EQ(text("PS0000001", "DOCSTAT"), c.payStatus);
    EXPECT_EQ(text("RR0000001", "CMPLDAT"), c.settled);
    EXPECT_DOUBLE_EQ(balance(), -943.74);
    const auto j = journal("PS0000001");
    EXPECT_NEAR(j.count("L124") ? j.at("L124") : 0, 0, 0.001);  // the dummy account nets to zero
    EXPECT_NEAR(j.at("1140"), -943.74, 0.001);
    expectBalanced("PS0000001");

    // Taken off again: a cheque this payment made and nothing applies is gone.
    current("PS0000001");
    const ApDocSnapshot posted = remember();
    onChequeLine("PS0000001", c.cheque);
    ASSERT_EQ(RemoveApChequeLine(&db, kApPayment, false), 1) << ::testing::PrintToString(messages.numbers());
    EXPECT_EQ(stored("BKTRN", "BKTRN3", cheque, "CHQNUM"), "<none>");
    EXPECT_DOUBLE_EQ(supplierCheques(), 0);
    EXPECT_DOUBLE_EQ(f4double(GetFldAPTRN(db)->chqpay), 0);
    EXPECT_EQ(countRecords("APRCPCQ"), 0);
    // Ended, the balance is back where it was.
    ASSERT_EQ(endPayment(posted), 1) << ::testing::PrintToString(messages.numbers());
    EXPECT_DOUBLE_EQ(num("PS0000001", "CHQPAY"), 0);
    EXPECT_DOUBLE_EQ(balance(), 0);
  }
}

// A separate cheque of the bank's own used by two payments: taking it off
// one gives it back its amount and the used-up flag; it is never deleted,
// since no payment made it. A cleared one is kept unless the setting lets
// its clearing go.
TEST_F(ApPaymentTest, ASharedChequeComesBackAndAClearedOneFollowsTheSetting) {
  append(db.BKTRN_data, {{"BKTRNTYP", "QP"}, {"CHQNUM", "QP00000009"}, {"CHQSTAT", "05"}, {"AMOUNT", "1000"},
                         {"REMAMT", "1000"}, {"CMPLAPP", "N"}, {"CHQDAT", "20260301"}, {"TRNDAT", "20260301"},
                         {"RCPNUM", "QP00000009"}});
  document('3', "RR0000001", 600);
  document('3', "RR0000002", 400);
  payment("PS0000001");
  ASSERT_EQ(AddApChequeLine(&db, kApPayment, {"QP00000009", 600, false}), 1);
  payment("PS0000002");
  ASSERT_EQ(AddApChequeLine(&db, kApPayment, {"QP00000009", 400, false}), 1);
  const std::string cheque = PadText("QP00000009", 12);
  EXPECT_DOUBLE_EQ(storedNumber("BKTRN", "BKTRN3", cheque, "REMAMT"), 0);
  EXPECT_EQ(stored("BKTRN", "BKTRN3", cheque, "CMPLAPP"), "Y");
  current("PS0000001");
  onChequeLine("PS0000001", "QP00000009");
  ASSERT_EQ(RemoveApChequeLine(&db, kApPayment, false), 1);
  EXPECT_DOUBLE_EQ(storedNumber("BKTRN", "BKTRN3", cheque, "REMAMT"), 600);
  EXPECT_EQ(stored("BKTRN", "BKTRN3", cheque, "CMPLAPP"), "N");
  EXPECT_DOUBLE_EQ(supplierCheques(), 0);

  // Cleared now: with the setting off it stays on the second payment.
  {
    Writer w;
    DATA4* bank = w.open(data() + "/BKTRN.DBF");
    ASSERT_EQ(d4top(bank), 0);
    f4assign(d4field(bank, "CHQSTAT"), "10");
    ASSERT_EQ(d4write(bank, d4recNo(bank), 1), 0);
  }
  current("PS0000002");
  onChequeLine("PS0000002", "QP00000009");
  messages.boxes.clear();
  EXPECT_EQ(RemoveApChequeLine(&db, kApPayment, false), 0);
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgPaidChequeCleared});
  EXPECT_EQ(countRecords("APRCPCQ"), 1);
  EXPECT_DOUBLE_EQ(storedNumber("BKTRN", "BKTRN3", cheque, "REMAMT"), 600);
}

// Two credit purchases paid by one cheque kept in the bank records: the
// payment is matched but waits; the bank's clearing settles it and both
// documents on the clearing date (the payment's own date when that is
// later); a second clearing changes nothing; cancelling the clearing takes
// the settlement back.
TEST_F(ApPaymentTest, AClearedChequeSettlesItsPaymentAndTheDocumentsItPaid) {
  struct Case {
    const char* name;
    const char* cleared;
    const char* settled;
  };
  const Case cases[] = {
      {"cleared after the payment", "20260320", "20260320"},
      {"cleared before the payment's date", "20260308", "20260310"},
  };
  const auto state = [&] { return tablesState({"APMAS", "APTRN", "APRCPIT", "APRCPCQ", "BKTRN", "GLJNL", "GLJNLIT"}); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    document('3', "RR0000001", 600);
    document('3', "RR0000002", 400);
    payment("PS0000001");
    const ApDocSnapshot old = remember();
    ASSERT_EQ(WritePickedApDocuments(&db, {{recordOf("RR0000001"), 600, 0}, {recordOf("RR0000002"), 400, 0}}), 1);
    current("PS0000001");
    chequeScreen("20260305");
    ASSERT_EQ(AddApChequeLine(&db, kApPayment, {"QP00000001", 1000, true}), 1)
        << ::testing::PrintToString(messages.numbers());
    ASSERT_EQ(endPayment(old), 1) << ::testing::PrintToString(messages.numbers());
    // Matched, the cheque still out: no settlement yet.
    EXPECT_EQ(text("PS0000001", "DOCSTAT"), "N");
    EXPECT_EQ(text("PS0000001", "CMPLAPP"), "Y");
    EXPECT_EQ(text("PS0000001", "CMPLDAT"), "        ");
    for (const char* doc : {"RR0000001", "RR0000002"}) EXPECT_EQ(text(doc, "CMPLDAT"), "        ") << doc;
    EXPECT_DOUBLE_EQ(supplierCheques(), 1000);

    SelectBKTRN3(db);
    ASSERT_EQ(d4seek(db.BKTRN_data, PadText("QP00000001", 12).c_str()), 0);
    const long cheque = d4recNo(db.BKTRN_data);
    ASSERT_EQ(ClearPaidCheques(&db, {{cheque, c.cleared, ""}}), 1) << ::testing::PrintToString(messages.numbers());
    EXPECT_EQ(stored("BKTRN", "BKTRN3", PadText("QP00000001", 12), "CHQSTAT"), "10");
    EXPECT_DOUBLE_EQ(num("PS0000001", "CHQCLR"), 1000);
    EXPECT_EQ(text("PS0000001", "DOCSTAT"), "M");
    EXPECT_EQ(text("PS0000001", "CMPLAPP"), "Y");
    EXPECT_EQ(text("PS0000001", "CMPLDAT"), c.settled);
    for (const char* doc : {"RR0000001", "RR0000002"}) {
      EXPECT_EQ(text(doc, "CMPLDAT"), c.settled) << doc;
      EXPECT_EQ(text(doc, "CMPLAPP"), "Y") << doc;
    }
    EXPECT_DOUBLE_EQ(supplierCheques(), 0);

    // Cleared again: refused, nothing moves.
    const std::string after = state();
    EXPECT_EQ(ClearPaidCheques(&db, {{cheque, "20260325", ""}}), 0);
    EXPECT_EQ(state(), after);

    // The clearing cancelled from the register: unsettled again.
    d4go(db.BKTRN_data, cheque);
    ASSERT_EQ(CancelPaidChequeClearing(&db), 1) << ::testing::PrintToString(messages.numbers());
    EXPECT_EQ(text("PS0000001", "DOCSTAT"), "N");
    EXPECT_EQ(text("PS0000001", "CMPLDAT"), "        ");
    EXPECT_DOUBLE_EQ(num("PS0000001", "CHQCLR"), 0);
    for (const char* doc : {"RR0000001", "RR0000002"}) EXPECT_EQ(text(doc, "CMPLDAT"), "        ") << doc;
  }
}

// What a payment's items settle: credit purchases and credit notes add,
// returns and deposits take off; a total the payment does not match leaves
// it 'R' with the difference open and no settlement date.
TEST_F(ApPaymentTest, ItemsAddOrSubtractByKindAndAMismatchStaysOpen) {
  document('4', "CP0000001", 300, {{"DNTYP", "2"}});
  document('5', "DN0000001", 100, {{"DNTYP", "2"}});
  document('3', "RR0000001", 943.74);
  payment("PS0000001");
  const ApDocSnapshot old = remember();
  ASSERT_EQ(WritePickedApDocuments(&db, {{recordOf("CP0000001"), 300, 0}, {recordOf("DN0000001"), 100, 0}}), 1);
  EXPECT_DOUBLE_EQ(num("PS0000001", "RCVAMT"), 200);  // note less return
  ASSERT_EQ(WritePickedApDocuments(&db, {{recordOf("RR0000001"), 943.74, 0}}), 1);
  EXPECT_DOUBLE_EQ(num("PS0000001", "RCVAMT"), 1143.74);
  current("PS0000001");
  cash(1000);
  messages.boxes.clear();
  ASSERT_EQ(RecalcPaymentFromItems(&db, old, true), 1);
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgPaymentDiffers});
  EXPECT_EQ(text("PS0000001", "DOCSTAT"), "R");
  EXPECT_DOUBLE_EQ(num("PS0000001", "REMAMT"), 143.74);
  EXPECT_EQ(text("PS0000001", "CMPLDAT"), "        ");
  EXPECT_EQ(text("RR0000001", "CMPLDAT"), "        ");
  EXPECT_DOUBLE_EQ(balance(), -1000);
  expectBalanced("PS0000001");

  // The return taken out: the total moves back up and the return is open.
  SelectAPRCPIT1(db);
  ASSERT_EQ(d4seek(db.APRCPIT_data, (PadText("PS0000001", 12) + PadText("DN0000001", 12)).c_str()), 0);
  current("PS0000001");
  ASSERT_EQ(RemoveApPaymentItem(&db), 1);
  EXPECT_DOUBLE_EQ(num("PS0000001", "RCVAMT"), 1243.74);
  EXPECT_DOUBLE_EQ(num("DN0000001", "REMAMT"), 100);
  EXPECT_EQ(text("DN0000001", "CMPLAPP"), "N");
  EXPECT_EQ(countRecords("APRCPIT"), 2);
}

// Between listing and confirming, another clerk paid part of a document:
// the confirmation is refused whole and names the amount still open.
TEST_F(ApPaymentTest, AConfirmationNeverPaysBeyondWhatIsStillOpen) {
  document('3', "RR0000001", 500);
  document('3', "RR0000002", 300);
  payment("PS0000001");
  const std::vector<ApPickedDocument> picks = {{recordOf("RR0000001"), 500, 0}, {recordOf("RR0000002"), 300, 0}};
  {
    Writer other;
    DATA4* docs = other.open(data() + "/APTRN.DBF");
    ASSERT_EQ(d4go(docs, picks[1].rec), 0);
    f4assignDouble(d4field(docs, "PAYAMT"), 100);
    f4assignDouble(d4field(docs, "REMAMT"), 200);
    ASSERT_EQ(d4write(docs, picks[1].rec, 1), 0);
  }
  const std::string before = tablesState({"APTRN", "APRCPIT"});
  current("PS0000001");
  messages.boxes.clear();
  EXPECT_EQ(WritePickedApDocuments(&db, picks), 0);
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgPaymentOverOpen});
  EXPECT_EQ(tablesState({"APTRN", "APRCPIT"}), before);
  EXPECT_DOUBLE_EQ(f4double(d4field(db.APTRN_data, "RCVAMT")), 0);
}

// A cancelled payment gives its documents back and takes its posting and
// cheques back with it.
TEST_F(ApPaymentTest, ACancelledPaymentReopensItsDocuments) {
  document('3', "RR0000001", 943.74);
  payment("PS0000001");
  ApDocSnapshot old = remember();
  ASSERT_EQ(WritePickedApDocuments(&db, {{recordOf("RR0000001"), 943.74, 0}}), 1);
  current("PS0000001");
  chequeScreen("20260320");
  ASSERT_EQ(AddApChequeLine(&db, kApPayment, {"CAPS000000", 943.74, true}), 1);
  ASSERT_EQ(endPayment(old), 1);
  old = remember();
  ASSERT_EQ(CancelApPayment(&db, old), 1) << ::testing::PrintToString(messages.numbers());
  EXPECT_EQ(text("PS0000001", "DOCSTAT"), "C");
  EXPECT_DOUBLE_EQ(num("RR0000001", "REMAMT"), 943.74);
  EXPECT_EQ(text("RR0000001", "CMPLAPP"), "N");
  EXPECT_EQ(text("RR0000001", "CMPLDAT"), "        ");
  EXPECT_DOUBLE_EQ(balance(), 0);
  EXPECT_EQ(countRecords("APRCPIT"), 0);
  EXPECT_EQ(countRecords("APRCPCQ"), 0);
  EXPECT_EQ(countRecords("BKTRN"), 0);
}

// Each save of a payment failing at each of its writes changes nothing:
// the pick, a cheque line, the payment's posting and the cancellation.
TEST_F(ApPaymentTest, AFailureAtEachWriteChangesNothing) {
  const auto state = [&] {
    return tablesState({"APMAS", "APBAL", "APTRN", "APRCPIT", "APRCPCQ", "BKTRN", "GLJNL", "GLJNLIT", "ISVAT"});
  };
  document('3', "RR0000001", 943.74);
  payment("PS0000001");
  ApDocSnapshot old = remember();
  struct Step {
    const char* name;
    std::function<int()> run;
  };
  const Step steps[] = {
      {"pick", [&] { return WritePickedApDocuments(&db, {{recordOf("RR0000001"), 943.74, 0}}); }},
      {"cheque line",
       [&] {
         current("PS0000001");
         chequeScreen("20260320");
         return AddApChequeLine(&db, kApPayment, {"QP00000001", 500, true});
       }},
      {"posting",
       [&] {
         current("PS0000001");
         cash(443.74);
         return EndPaymentCheques(&db, old);
       }},
      {"cancel",
       [&] {
         current("PS0000001");
         old = remember();
         return CancelApPayment(&db, old);
       }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    static int failAt;
    int writes = 0;
    for (failAt = 1; failAt <= 60; ++failAt) {
      SCOPED_TRACE(failAt);
      const std::string before = state();
      SetWriteScopeTestHook([](int w, WriteScopeStage s) { return s == WriteScopeStage::BeforeChange && w == failAt ? -1 : 0; });
      messages.boxes.clear();
      const int rc = step.run();
      SetWriteScopeTestHook(nullptr);
      if (rc == 1) break;
      EXPECT_EQ(state(), before);
      writes = failAt;
    }
    EXPECT_GE(writes, 1);
    EXPECT_LE(failAt, 60);
  }
  EXPECT_EQ(text("PS0000001", "DOCSTAT"), "C");
  EXPECT_DOUBLE_EQ(balance(), 0);
}

// A payment as the shared receipt and payment cases run it: the worked
// credit purchase and 100.00 of a second picked, 600.00 by a new cheque and
// the rest in cash.
class ApPaymentSaveCases : public ApPaymentTest, public PaymentSaveSide {
 protected:
  void DocumentsAndAPayment() override {
    document('3', "RR0000001", 943.74);
    document('3', "RR0000002", 300);
    payment("PS0000001");
  }
  int Pick() override {
    return WritePickedApDocuments(&db, {{recordOf("RR0000001"), 943.74, 0}, {recordOf("RR0000002"), 100, 0}});
  }
  int AddLine() override {
    current("PS0000001");
    chequeScreen("20260320");
    return AddApChequeLine(&db, kApPayment, {"CAPS000000", 600, true});
  }
  int EndLines() override {
    current("PS0000001");
    cash(443.74);
    return EndPaymentCheques(&db, old_);
  }
  int Cancel() override {
    current("PS0000001");
    return CancelApPayment(&db, old_);
  }
  std::string State() override {
    return tablesState({"APMAS", "APBAL", "APTRN", "APRCPIT", "APRCPCQ", "BKTRN", "GLJNL", "GLJNLIT"});
  }
  void Reopen() override {
    openTables();
    current("PS0000001");
    old_ = remember();
  }
  CompanyFixture& Company() override { return *this; }
  std::string Status() override { return text("PS0000001", "DOCSTAT"); }

 private:
  ApDocSnapshot old_;
};

TEST_F(ApPaymentSaveCases, KilledAtAnyWriteOfAPickALineAPostingOrACancelLeavesBeforeOrAfter) {
  RunPaymentSaveKilledCases(*this);
}

// Documents saved line by line by a program killed before their entry
// ended (a deposit picked into a payment beside the purchase it pays, and
// its cheque line; a cash purchase's cheque line): each is found
// unfinished, and finished as leaving its lines does it posts what the
// lines hold. The supplier's balance, the stored totals and the voucher
// follow; nothing is left unfinished.
TEST_F(ApPaymentTest, DocumentsKilledBeforeTheirLinesEndedAreFoundAndFinished) {
  document('3', "RR0000001", 1000);
  document('0', "AE0000001", 400, {{"FLGVAT", "0"}});
  payment("PS0000001");
  // The cash purchase as its save posted it: 1,000 and 7 % VAT in cash.
  document('1', "HP0000001", 0, {{"AMOUNT", "1000"}, {"VATRAT", "7"}, {"REMAMT", "0"}, {"NXTSEQ", "  1"}});
  current("HP0000001");
  CalcApDocAmounts(kApCashPurchase, &db);
  ASSERT_EQ(PostPurchaseDocument(&db, kApCashPurchase, ApDocSnapshot{}, kApPostSave), 1);
  struct Case {
    const char* what;
    std::string number;
    ApDocKind kind;
    std::function<int()> lines;  // in the killed program, on the document
    double net, deposit, cheques, cash, balanceMoves;
  };
  const Case cases[] = {
      {"a deposit picked into a payment", "PS0000001", kApPayment,
       [&] {
         if (WritePickedApDocuments(&db, {{recordOf("RR0000001"), 1000, 0}, {recordOf("AE0000001"), 400, 0}}) != 1)
           return 0;
         current("PS0000001");
         chequeScreen("20260310");
         return AddApChequeLine(&db, kApPayment, {"CAPS000000", 600, true});
       },
       600, 400, 600, 0, -1000},
      {"a cash purchase's cheque line", "HP0000001", kApCashPurchase,
       [&] {
         chequeScreen("20260310");
         return AddApChequeLine(&db, kApCashPurchase, {"CAHP000000", 500, true});
       },
       1070, 0, 500, 570, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const double before = balance();
    CloseAllTables(&db);
    const std::string done = RunThenKill([&]() -> std::string {
      if (OpenCompanyData(&db) != 0) return {};
      openTables();
      current(c.number);
      return c.lines() == 1 ? "saved" : "";
    });
    ASSERT_EQ(done, "saved");
    ASSERT_EQ(OpenCompanyData(&db), 0);
    openTables();
    current(c.number);
    EXPECT_TRUE(ApDocumentUnfinished(&db, c.kind));
    ASSERT_EQ(FinishApDocument(&db, c.kind, RememberApDocument(&db, c.kind, 7)), 1)
        << ::testing::PrintToString(messages.numbers());
    EXPECT_DOUBLE_EQ(num(c.number, "NETAMT"), c.net);
    EXPECT_DOUBLE_EQ(num(c.number, "ADVAMT"), c.deposit);
    EXPECT_DOUBLE_EQ(num(c.number, "CHQPAY"), c.cheques);
    EXPECT_DOUBLE_EQ(num(c.number, "CSHPAY"), c.cash);
    EXPECT_NEAR(balance(), before + c.balanceMoves, 0.001);
    expectBalanced(c.number);
    current(c.number);
    EXPECT_FALSE(ApDocumentUnfinished(&db, c.kind));
  }
}

// A payment whose program was killed after its pick, before any payment
// line: its documents stand paid by a payment that paid nothing. The next
// edit finds it unfinished and finishes it as leaving it with its documents
// given back does: the documents open again, the payment gone, the
// supplier's balance what his open documents say.
TEST_F(ApPaymentTest, APaymentKilledAfterItsPickGivesItsDocumentsBackAndGoes) {
  document('3', "RR0000001", 1000);
  document('3', "RR0000002", 250);
  document('0', "AE0000001", 400, {{"FLGVAT", "0"}});
  const double before = balance();
  struct Case {
    const char* what;
    std::string payment;
    std::vector<std::pair<std::string, double>> picks;
  } cases[] = {
      {"a purchase picked", "PS0000001", {{"RR0000001", 1000}}},
      {"two purchases and a deposit picked", "PS0000002", {{"RR0000001", 600}, {"RR0000002", 250}, {"AE0000001", 400}}},
  };
  const auto liveUnder = [&](const char* table, const char* field, const std::string& value) {
    Writer w;
    DATA4* d = w.open(data() + "/" + table + ".DBF");
    int n = 0;
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
      if (!d4deleted(d) && TrimmedRight(f4str(d4field(d, field))) == value) ++n;
    return n;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    payment(c.payment);
    CloseAllTables(&db);
    const std::string done = RunThenKill([&]() -> std::string {
      if (OpenCompanyData(&db) != 0) return {};
      openTables();
      std::vector<ApPickedDocument> picks;
      for (const auto& [number, amount] : c.picks) picks.push_back({recordOf(number), amount, 0});
      current(c.payment);
      return WritePickedApDocuments(&db, picks) == 1 ? "picked" : "";
    });
    ASSERT_EQ(done, "picked");
    ASSERT_EQ(OpenCompanyData(&db), 0);
    openTables();
    // As the kill left it: the documents paid by nothing.
    EXPECT_DOUBLE_EQ(num("RR0000001", "REMAMT"), 1000 - c.picks.front().second);
    current(c.payment);
    EXPECT_TRUE(ApDocumentUnfinished(&db, kApPayment));
    ASSERT_EQ(FinishApDocument(&db, kApPayment, remember()), 1) << ::testing::PrintToString(messages.numbers());
    EXPECT_EQ(liveUnder("APTRN", "DOCNUM", c.payment), 0);
    EXPECT_EQ(liveUnder("APRCPIT", "RCPNUM", c.payment), 0);
    for (const auto& [number, net] : std::vector<std::pair<std::string, double>>{
             {"RR0000001", 1000}, {"RR0000002", 250}, {"AE0000001", 400}}) {
      EXPECT_DOUBLE_EQ(num(number, "REMAMT"), net) << number;
      EXPECT_DOUBLE_EQ(num(number, "PAYAMT"), 0) << number;
      EXPECT_EQ(text(number, "CMPLAPP"), "N") << number;
    }
    EXPECT_NEAR(balance(), before, 0.001);
    EXPECT_EQ(messages.numbers(), std::vector<int>{});
  }
}

// Two clerks pay the same open credit purchases, one document a
// confirmation: no document is ever paid beyond its net, and what each is
// paid is what the payments' items say.
TEST_F(ApPaymentTest, TwoProcessesPayingTheSameDocumentsNeverPayBeyondTheNet) {
  constexpr int kDocuments = 30;
  for (int i = 1; i <= kDocuments; ++i) document('3', "RR" + std::to_string(1000000 + i), 100);
  payment("PSA000001");
  payment("PSB000001");
  CloseAllTables(&db);
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  auto children = ForkWaiting(go, 2, [this](int child) {
    if (OpenCompanyData(&db) != 0) return 3;
    openTables();
    const std::string mine = child == 0 ? "PSA000001" : "PSB000001";
    for (int i = 1; i <= kDocuments; ++i) {
      const long rec = recordOf("RR" + std::to_string(1000000 + i));
      current(mine);
      // Each pays 60 of every 100: the second to come finds 40 open.
      WritePickedApDocuments(&db, {{rec, 60, 0}});
    }
    return 0;
  });
  ReleaseAndWait(go, children);
  std::map<std::string, double> itemsPaid;
  {
    Writer w;
    DATA4* d = w.open(data() + "/APRCPIT.DBF");
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
      if (!d4deleted(d)) itemsPaid[f4str(d4field(d, "DOCNUM"))] += f4double(d4field(d, "PAYAMT"));
  }
  double paidTotal = 0;
  for (int i = 1; i <= kDocuments; ++i) {
    const std::string doc = "RR" + std::to_string(1000000 + i);
    SCOPED_TRACE(doc);
    EXPECT_DOUBLE_EQ(num(doc, "PAYAMT"), 60);
    EXPECT_DOUBLE_EQ(num(doc, "REMAMT"), 40);
    EXPECT_DOUBLE_EQ(itemsPaid[PadText(doc, 12)], 60);
    paidTotal += num(doc, "PAYAMT");
  }
  EXPECT_DOUBLE_EQ(num("PSA000001", "RCVAMT") + num("PSB000001", "RCVAMT"), paidTotal);
}

// What the outstanding-document picker offers and how it marks: payments
// never, deposits only without VAT and outside audit mode, settled
// documents not at all; a document not in status 'N' refused (76), one
// dated after the payment warned (4628); the VAT part of an amount.
TEST_F(ApPaymentTest, ThePickerOffersOpenDocumentsAndWorksOutTheirVatPart) {
  document('3', "RR0000001", 107, {{"DUEDAT", "20260401"}});
  document('3', "RR0000002", 0, {{"DUEDAT", "20260402"}});  // settled
  document('0', "AE0000001", 50, {{"FLGVAT", "0"}, {"DUEDAT", "20260403"}});
  document('0', "AE0000002", 50, {{"FLGVAT", "2"}, {"DUEDAT", "20260404"}});
  document('9', "PS0000009", 10, {{"DUEDAT", "20260405"}});
  document('4', "CP0000001", 20, {{"DUEDAT", "20260406"}, {"DOCSTAT", "C"}});
  const auto listed = [&](bool audit) {
    std::vector<std::string> out;
    for (long rec : OpenApDocumentsOf(&db, "V1", audit)) {
      d4go(db.APTRN_data, rec);
      out.push_back(TrimmedRight(f4str(d4field(db.APTRN_data, "DOCNUM"))));
    }
    return out;
  };
  EXPECT_EQ(listed(false), (std::vector<std::string>{"RR0000001", "AE0000001", "CP0000001"}));
  SetAuditMode(true);
  EXPECT_EQ(listed(true), (std::vector<std::string>{"RR0000001", "CP0000001"}));
  SetAuditMode(false);

  messages.boxes.clear();
  current("CP0000001");
  EXPECT_EQ(CheckApDocumentMark(&db, "20260310"), 0);
  current("RR0000001");
  EXPECT_EQ(CheckApDocumentMark(&db, "20260301"), 1);
  EXPECT_EQ(messages.numbers(), (std::vector<int>{kMsgPickNotNormal, kMsgPickDatedAfterPayment}));

  struct Case {
    const char* name;
    const char* basis;
    const char* type;
    double rate, amount, expected;
  };
  const Case cases[] = {
      {"VAT due with the document: none", "1", "2", 7, 50, 0},
      {"in full: its own VAT", "2", "2", 7, 107, 7},
      {"part, VAT added", "2", "2", 7, 53.5, 3.5},
      {"part, VAT included", "2", "1", 7, 10, 0.65},
      {"part without a rate: its own VAT", "2", "2", 0, 10, 7},
      {"part, no VAT type: its own VAT", "2", "0", 7, 10, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    current("RR0000001");
    f4assign(d4field(db.APTRN_data, "SRV_VATTYP"), c.basis);
    f4assign(d4field(db.APTRN_data, "FLGVAT"), c.type);
    f4assignDouble(d4field(db.APTRN_data, "VATRAT"), c.rate);
    f4assignDouble(d4field(db.APTRN_data, "VATAMT"), 7);
    EXPECT_DOUBLE_EQ(ApPaymentVatPart(&db, c.amount), c.expected);
  }
}

// The paid-amount column: zero refused (1011); above what is still to pay
// refused (4008): the payment's documents less its net, a cash purchase's
// cash part, and no more than a shared cheque has unapplied.
TEST_F(ApPaymentTest, AChequeLinePaysNoMoreThanIsLeft) {
  append(db.BKTRN_data, {{"BKTRNTYP", "QP"}, {"CHQNUM", "QP00000009"}, {"CHQSTAT", "05"}, {"AMOUNT", "1000"},
                         {"REMAMT", "300"}, {"CMPLAPP", "N"}, {"RCPNUM", "QP00000009"}});
  document('3', "RR0000001", 800);
  document('1', "HP0000001", 0, {{"CSHPAY", "250"}});
  payment("PS0000001");
  ASSERT_EQ(WritePickedApDocuments(&db, {{recordOf("RR0000001"), 800, 0}}), 1);
  current("PS0000001");
  cash(100);
  struct Case {
    const char* name;
    const char* doc;
    ApDocKind kind;
    const char* cheque;
    double amount;
    int message;  // 0 accepted
  };
  const Case cases[] = {
      {"zero", "PS0000001", kApPayment, "CAPS000000", 0, kMsgChequeZeroAmount},
      {"the rest of the payment", "PS0000001", kApPayment, "CAPS000000", 700, 0},
      {"above the rest", "PS0000001", kApPayment, "CAPS000000", 700.01, kMsgPaymentOverOpen},
      {"above what the shared cheque has left", "PS0000001", kApPayment, "QP00000009", 300.01, kMsgPaymentOverOpen},
      {"what the shared cheque has left", "PS0000001", kApPayment, "QP00000009", 300, 0},
      {"a cash purchase's cash part", "HP0000001", kApCashPurchase, "CAHP000000", 250, 0},
      {"above it", "HP0000001", kApCashPurchase, "CAHP000000", 250.5, kMsgPaymentOverOpen},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.kind != kApPayment) current(c.doc);
    messages.boxes.clear();
    EXPECT_EQ(CheckApChequeAmount(&db, c.kind, c.cheque, c.amount), c.message == 0 ? 1 : 0);
    EXPECT_EQ(messages.numbers(), c.message == 0 ? std::vector<int>{} : std::vector<int>{c.message});
  }
}


// A document whose VAT falls due on payment hands the payment what its
// sub-screen took: the VAT date, the period (as the first of its month),
// the late mark and the invoice number. The VAT date typed there fills an
// empty period from its month, and leaves one already given alone.
TEST_F(ApPaymentTest, VatOnPaymentTakesTheDateAndPeriodGivenOnPicking) {
  document('3', "RR0000001", 107, {{"SRV_VATTYP", "2"}, {"FLGVAT", "2"}, {"VATRAT", "7"}, {"VATAMT", "7"}});
  payment("PS0000001");
  ApPickedDocument pick{recordOf("RR0000001"), 107, 7};
  pick.reference = "TAX-551";
  pick.vatDate = "20260320";
  pick.vatPeriod = "20260415";
  pick.vatLate = 'Y';
  current("PS0000001");
  ASSERT_EQ(WritePickedApDocuments(&db, {pick}), 1) << ::testing::PrintToString(messages.numbers());
  EXPECT_DOUBLE_EQ(num("PS0000001", "VATAMT"), 7);
  EXPECT_EQ(text("PS0000001", "VATDAT"), "20260320");
  EXPECT_EQ(text("PS0000001", "VATPRD"), "20260401");
  EXPECT_EQ(text("PS0000001", "VATLATE"), "Y");
  EXPECT_EQ(TrimmedRight(text("PS0000001", "REFNUM")), "TAX-551");

  struct Case {
    const char* period;  // the document's before
    const char* typed;
    const char* periodAfter;
    const char* lateAfter;
  };
  const Case cases[] = {{"", "20260318", "20260301", " "},
                        {"20260501", "20260318", "20260501", "Y"},
                        {"", "", "", "Y"}};
  FormScreen form;
  form.db = &db;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.period) + " " + c.typed);
    current("RR0000001");
    f4assign(d4field(db.APTRN_data, "VATPRD"), c.period);
    f4assign(d4field(db.APTRN_data, "VATLATE"), "Y");
    std::string typed = c.typed;
    CallbackCall call;
    call.text = &typed;
    call.form = &form;
    ASSERT_EQ(vaprcpmk_vatdat(call), 1);
    EXPECT_EQ(TrimmedRight(f4str(d4field(db.APTRN_data, "VATDAT"))), c.typed);
    EXPECT_EQ(TrimmedRight(f4str(d4field(db.APTRN_data, "VATPRD"))), c.periodAfter);
    EXPECT_EQ(f4str(d4field(db.APTRN_data, "VATLATE")), std::string(c.lateAfter));
  }
}


// The outstanding-document list: by due date for a supplier with nothing
// on a billing slip; by slip for one whose documents are billed.
TEST_F(ApPaymentTest, BilledDocumentsAreListedBySlip) {
  const double bf = 0;
  addSupplier("V2", 0, "", &bf);
  document('3', "RR0000001", 100, {{"BILREF", "~"}});
  document('3', "RR0000002", 100, {{"SUPCOD", "V2"}, {"BILREF", "~"}});
  document('3', "RR0000003", 100, {{"SUPCOD", "V2"}, {"BILREF", "BP0000001"}});
  current("RR0000002");
  const long here = d4recNo(db.APTRN_data);
  struct Case {
    const char* supplier;
    std::string lookup, tag;
  };
  const Case cases[] = {{"V1", "APRCPMK", "APTRN9"}, {"V2", "APRCPMKX", "APTRN12"}, {"NONE", "APRCPMK", "APTRN9"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.supplier);
    const ApPaymentPickList list = ApPaymentPickListOf(&db, c.supplier);
    EXPECT_EQ(list.lookup, c.lookup);
    EXPECT_EQ(list.tag, c.tag);
    EXPECT_EQ(d4recNo(db.APTRN_data), here);
  }
}

}  // namespace
}  // namespace qvtest
