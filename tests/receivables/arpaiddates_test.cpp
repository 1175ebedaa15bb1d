// The settlement dates a receipt gives to the documents it settles, from
// its cheques: a waiting cheque leaves no date, a cleared one its clearing
// date but never one before the receipt, a deposit its own rule.
#include <gtest/gtest.h>

#include "ar_fixture.h"
#include "data/writescope.h"
#include "receivables/arpaiddates.h"
#include "qvtable_arrcpcq.h"
#include "qvtable_artrn.h"
#include "qvtable_bktrn.h"

namespace qvtest {
namespace {

class ArPaidDatesTest : public ArFixture {
 protected:
  void SetUp() override {
    ArFixture::SetUp();
    setUpAr();
    ASSERT_NE(UseARRCPCQ(db), nullptr);
    ASSERT_NE(UseBKTRN(db), nullptr);
  }
  struct Cheque {
    std::string number, status, cleared, received, creator, mark;
  };
  struct Settled {
    std::string number;
    char kind;
    bool full;
    std::string date;
  };
  // Receipt rcp settling the given documents, paid by the given cheques (a
  // cheque without a status has no bank record).
  void receipt(FieldValues fields, const std::vector<Cheque>& cheques, const std::vector<Settled>& docs,
               const std::string& rcp = "RE0000001") {
    fields["RECTYP"] = "9";
    fields["DOCNUM"] = rcp;
    if (!fields.count("CHQRCV")) fields["CHQRCV"] = cheques.empty() ? "0" : "100";
    append(db.ARTRN_data, fields);
    for (const Cheque& c : cheques) {
      append(db.ARRCPCQ_data, {{"RCPNUM", rcp}, {"CHQNUM", c.number}, {"RCVAMT", "100"}});
      if (c.status.empty()) continue;
      append(db.BKTRN_data, {{"CHQNUM", c.number}, {"CHQSTAT", c.status}, {"TRNDAT", c.cleared},
                             {"GETDAT", c.received}, {"RCPNUM", c.creator}, {"REFNUM", c.mark}});
    }
    for (const Settled& s : docs) {
      append(db.ARTRN_data, {{"RECTYP", std::string(1, s.kind)}, {"DOCNUM", s.number},
                             {"CMPLAPP", s.full ? "Y" : "N"}, {"CMPLDAT", s.date}});
      append(db.ARRCPIT_data, {{"RCPNUM", rcp}, {"DOCNUM", s.number}, {"RECTYP", std::string(1, s.kind)},
                               {"PAYAMT", "100"}});
    }
  }
  std::string paidDate(const std::string& number) { return stored("ARTRN", "ARTRN1", PadText(number, 12), "CMPLDAT"); }
  std::string received(const std::string& cheque) { return stored("BKTRN", "BKTRN3", PadText(cheque, 12), "GETDAT"); }
};

TEST_F(ArPaidDatesTest, SettlementDatesComeFromTheReceiptsCheques) {
  const std::string none = "        ";
  struct Case {
    const char* name;
    FieldValues receipt;
    std::vector<Cheque> cheques;
    std::string receiptDate, invoiceDate;
  };
  const std::vector<Case> cases = {
      {"no cheques: the receipt's date", {{"DOCDAT", "20260315"}}, {}, "20260315", "20260315"},
      {"blank date: the second date", {{"DUEDAT", "20260316"}}, {}, "20260316", "20260316"},
      {"a waiting cheque: no date", {{"DOCDAT", "20260315"}},
       {{"CQ00000001", "10", "20260320", "20260315", "RE0000001", ""},
        {"CQ00000002", "00", "", "20260315", "RE0000001", ""}},
       none, none},
      {"cleared after the receipt: the latest clearing date", {{"DOCDAT", "20260315"}},
       {{"CQ00000001", "10", "20260320", "20260315", "RE0000001", ""},
        {"CQ00000002", "11", "20260325", "20260315", "RE0000001", ""}},
       "20260325", "20260325"},
      {"cleared before the receipt: never earlier than it", {{"DOCDAT", "20260315"}},
       {{"CQ00000001", "10", "20260310", "20260315", "RE0000001", ""}}, "20260315", "20260315"},
      {"a line without bank record counts at the receipt's date", {{"DOCDAT", "20260315"}},
       {{"TR00000001", "", "", "", "", ""}}, "20260315", "20260315"},
      {"a receipt that differs from its settlement: no date", {{"DOCDAT", "20260315"}, {"DOCSTAT", "R"}}, {},
       none, none},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case its own receipt, invoices and cheques.
    const std::string i = std::to_string(++n);
    std::vector<Cheque> cheques = c.cheques;
    for (Cheque& q : cheques) {
      q.number[8] = i[0];
      if (!q.creator.empty()) q.creator = "RE000000" + i;
    }
    const std::string rcp = "RE000000" + i, paid = "IV00000" + i + "1", part = "IV00000" + i + "2";
    // The invoice settled earlier than the date it may take, and one only
    // partly paid, which keeps its own date.
    receipt(c.receipt, cheques, {{paid, '3', true, "20260301"}, {part, '3', false, "20260302"}}, rcp);
    ASSERT_EQ(SetInvoicePaidDates(&db, rcp.c_str()), 1);
    EXPECT_EQ(paidDate(rcp), c.receiptDate);
    EXPECT_EQ(paidDate(paid), c.invoiceDate);
    EXPECT_EQ(paidDate(part), c.invoiceDate == none ? none : "20260302");
  }
}

TEST_F(ArPaidDatesTest, DepositsLaterInvoicesAndTheChequesTheReceiptCreated) {
  receipt({{"DOCDAT", "20260315"}},
          {{"CQ00000001", "10", "20260320", "20260301", "RE0000001", ""},
           {"CQ00000002", "10", "20260318", "20260302", "RE0000001", "~"},
           {"CQ00000003", "10", "20260319", "20260303", "RE0000099", ""}},
          {{"DP0000001", '0', true, "20260310"},
           {"DP0000002", '0', false, "20260310"},
           {"DP0000003", '0', true, "20260401"},
           {"IV0000003", '3', true, "20260405"}});
  ASSERT_EQ(SetInvoicePaidDates(&db, "RE0000001"), 1);
  EXPECT_EQ(paidDate("DP0000001"), "20260315");  // fully used: at least the receipt's date
  EXPECT_EQ(paidDate("DP0000002"), "        ");  // not fully used
  EXPECT_EQ(paidDate("DP0000003"), "20260401");  // a later date stays
  EXPECT_EQ(paidDate("IV0000003"), "20260405");
  EXPECT_EQ(paidDate("RE0000001"), "20260320");
  // Only the cheque this receipt created and nothing else marks takes its date.
  EXPECT_EQ(received("CQ00000001"), "20260315");
  EXPECT_EQ(received("CQ00000002"), "20260302");
  EXPECT_EQ(received("CQ00000003"), "20260303");
}

TEST_F(ArPaidDatesTest, AReceiptInTheMiddleOfItsSaveIsReadFromItsBufferWhichStaysAsItWas) {
  receipt({{"DOCDAT", "20260315"}, {"CUSCOD", "C1"}}, {}, {{"IV0000001", '3', true, "20260301"}});
  SelectARTRN1(db);
  ASSERT_EQ(d4seek(db.ARTRN_data, "RE0000001"), 0);
  const long rec = d4recNo(db.ARTRN_data);
  // The form has moved the receipt's date and not written it yet.
  f4assign(d4field(db.ARTRN_data, "DOCDAT"), "20260317");
  SelectARTRN2(db);
  ASSERT_EQ(SetInvoicePaidDates(&db, "RE0000001"), 1);
  EXPECT_EQ(d4recNo(db.ARTRN_data), rec);
  EXPECT_EQ(d4tagSelected(db.ARTRN_data), d4tag(db.ARTRN_data, "ARTRN2"));
  EXPECT_EQ(std::string(f4str(d4field(db.ARTRN_data, "DOCDAT"))), "20260317");
  EXPECT_EQ(std::string(f4str(d4field(db.ARTRN_data, "CMPLDAT"))), "20260317");
  EXPECT_EQ(paidDate("IV0000001"), "20260317");
  // The stored receipt took only its settlement date.
  EXPECT_EQ(stored("ARTRN", "ARTRN1", PadText("RE0000001", 12), "DOCDAT"), "20260315");
  EXPECT_EQ(paidDate("RE0000001"), "20260317");
}

TEST_F(ArPaidDatesTest, AMissingReceiptOrAFailedWriteChangesNothing) {
  EXPECT_EQ(SetInvoicePaidDates(&db, "RE0000404"), 0);
  receipt({{"DOCDAT", "20260315"}}, {{"CQ00000001", "10", "20260320", "20260301", "RE0000001", ""}},
          {{"IV0000001", '3', true, "20260301"}, {"IV0000002", '3', true, "20260301"}});
  SetWriteScopeTestHook([](int write, WriteScopeStage stage) {
    return write == 3 && stage == WriteScopeStage::BeforeChange ? -1 : 0;
  });
  EXPECT_EQ(SetInvoicePaidDates(&db, "RE0000001"), 0);
  SetWriteScopeTestHook(nullptr);
  EXPECT_EQ(received("CQ00000001"), "20260301");
  EXPECT_EQ(paidDate("IV0000001"), "20260301");
  EXPECT_EQ(paidDate("IV0000002"), "20260301");
  EXPECT_EQ(paidDate("RE0000001"), "        ");
}

}  // namespace
}  // namespace qvtest
