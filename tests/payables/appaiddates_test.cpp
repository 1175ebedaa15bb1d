// The settlement dates a payment gives the documents it pays: its own date,
// the latest of its cheques, none while a cheque waits; a deposit only when
// paid in full; a payment not fully allocated changes nothing.
#include <gtest/gtest.h>

#include "ap_fixture.h"
#include "data/writescope.h"
#include "payables/appaiddates.h"
#include "qvtable_aprcpcq.h"
#include "qvtable_bktrn.h"

namespace qvtest {
namespace {

// One cheque line of payment PV1. The test writes it to APRCPCQ, and to BKTRN as well unless
// status is null.
struct Cheque {
  const char* number;
  const char* status;  // nullptr: not in the bank records
  const char* date;
};

struct Case {
  const char* name;
  // Stored as the DOCSTAT of PV1; the row with 'R' is the one expected to change nothing.
  char payStatus;
  std::vector<Cheque> cheques;
  // Settlement dates afterwards of RR1 (paid in full, was 20260301), RR2
  // (still open, was 20260301), DP1 (deposit paid in full, was 20260305)
  // and DP2 (deposit still open, was 20260305).
  const char *rr1, *rr2, *dp1, *dp2;
};

class PaidDatesTest : public ApFixture {
 protected:
  // The base fixture and setUpAp come first; the two tables opened after them are the ones the
  // test appends cheques to.
  void SetUp() override {
    ApFixture::SetUp();
    setUpAp();
    ASSERT_NE(UseAPRCPCQ(db), nullptr);
    ASSERT_NE(UseBKTRN(db), nullptr);
  }
  // open goes to REMAMT, so 0 makes a document paid in full; cheques goes to CHQPAY, the payment's
  // cheque total.
  void addDoc(const char* type, const char* number, double open, const char* settled, char status = 'N',
              double cheques = 0, const char* date = "20260210") {
    append(db.APTRN_data, {{"RECTYP", type}, {"DOCNUM", number}, {"DOCDAT", date}, {"SUPCOD", "S1"},
                           {"REMAMT", Num(open)}, {"CMPLDAT", settled}, {"DOCSTAT", std::string(1, status)},
                           {"CHQPAY", Num(cheques)}});
  }
  std::string settled(const std::string& number) {
    Writer w;
    DATA4* d = w.open(data() + "/APTRN.DBF");
    d4tagSelect(d, d4tag(d, "APTRN1"));
    if (d4seek(d, PadText(number, 12).c_str()) != 0) return "<none>";
    return f4str(d4field(d, "CMPLDAT"));
  }
};

TEST_F(PaidDatesTest, ThePaidDocumentsTakeThePaymentsSettlementDate) {
  // In the cleared row the later cheque, 20260320, stands first, so taking the last one read would
  // give 20260315 and fail. In the waiting row QP002 has status 05: RR1 and RR2 go blank, while
  // DP1 keeps 20260305.
  const std::vector<Case> cases = {
      {"no cheques: the payment's date", 'N', {}, "20260310", "20260301", "20260310", "        "},
      {"cleared cheques: the latest cheque date", 'N',
       {{"QP001", "10", "20260320"}, {"QP002", "10", "20260315"}}, "20260320", "20260301", "20260320", "        "},
      {"a cheque still waiting: no date", 'N', {{"QP001", "10", "20260320"}, {"QP002", "05", "20260401"}},
       "        ", "        ", "20260305", "        "},
      {"an unknown cheque counts with the payment's date", 'N', {{"QP009", nullptr, ""}}, "20260310", "20260301",
       "20260310", "        "},
      {"not fully allocated: nothing changes", 'R', {}, "20260301", "20260301", "20260305", "20260305"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row needs its own PV1 and documents. gtest has already run SetUp, so tearing down first
    // keeps the calls paired, and gtest's own TearDown ends the last row.
    TearDown();
    SetUp();
    addDoc("9", "PV1", 0, "", c.payStatus, c.cheques.empty() ? 0 : 100, "20260310");
    addDoc("3", "RR1", 0, "20260301");
    addDoc("3", "RR2", 50, "20260301");
    addDoc("0", "DP1", 0, "20260305");
    addDoc("0", "DP2", 20, "20260305");
    for (const char* doc : {"RR1", "RR2", "DP1", "DP2"})
      append(db.APRCPIT_data, {{"RCPNUM", "PV1"}, {"DOCNUM", doc}, {"RECTYP", doc[0] == 'R' ? "3" : "0"},
                               {"PAYAMT", "10"}});
    for (const Cheque& q : c.cheques) {
      append(db.APRCPCQ_data, {{"RCPNUM", "PV1"}, {"CHQNUM", q.number}, {"PAYAMT", "50"}});
      // QP009 gets its payment line but no bank record, which makes it the unknown cheque. GETDAT
      // starts at 20260101 so that a change to it shows.
      if (q.status != nullptr)
        append(db.BKTRN_data, {{"BKTRNTYP", "QP"}, {"CHQNUM", q.number}, {"CHQDAT", q.date},
                               {"CHQSTAT", q.status}, {"RCPNUM", "PV1"}, {"GETDAT", "20260101"}});
    }
    ASSERT_EQ(SetPurchasePaidDates(&db, "PV1"), 0);
    EXPECT_EQ(settled("RR1"), c.rr1);
    EXPECT_EQ(settled("RR2"), c.rr2);
    EXPECT_EQ(settled("DP1"), c.dp1);
    EXPECT_EQ(settled("DP2"), c.dp2);
    // Checks the first bank record, where there is one: GETDAT must have become the payment's
    // date, even in the row where a cheque still waits.
    if (!c.cheques.empty() && c.cheques[0].status != nullptr) {
      Writer w;
      DATA4* bk = w.open(data() + "/BKTRN.DBF");
      d4top(bk);
      EXPECT_STREQ(f4str(d4field(bk, "GETDAT")), "20260310") << "the cheque the payment made";
    }
  }
}

TEST_F(PaidDatesTest, AFailedWriteLeavesEveryDocumentAsItWas) {
  addDoc("9", "PV1", 0, "");
  addDoc("3", "RR1", 0, "20260101");
  addDoc("3", "RR3", 0, "20260101");
  for (const char* doc : {"RR1", "RR3"})
    append(db.APRCPIT_data, {{"RCPNUM", "PV1"}, {"DOCNUM", doc}, {"RECTYP", "3"}, {"PAYAMT", "10"}});
  // Both purchases are paid in full, so both are due the payment's date, 20260210. Refusing write
  // 2 before its change must leave RR1 at 20260101 too, not only RR3.
  SetWriteScopeTestHook([](int write, WriteScopeStage stage) {
    return write == 2 && stage == WriteScopeStage::BeforeChange ? -1 : 0;
  });
  EXPECT_EQ(SetPurchasePaidDates(&db, "PV1"), -1);
  // Cleared before the PV9 call, so the -1 there comes from the absent payment and not from the
  // hook.
  SetWriteScopeTestHook(nullptr);
  EXPECT_EQ(settled("RR1"), "20260101");
  EXPECT_EQ(settled("RR3"), "20260101");
  EXPECT_EQ(SetPurchasePaidDates(&db, "PV9"), -1) << "a payment not on file";
}

}  // namespace
}  // namespace qvtest
