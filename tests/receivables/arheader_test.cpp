// The header rules of a sales document: a number held by another document
// or by a left-over without a number, the tax ID of a VAT document's
// customer either side of 1 January 2014, a deposit amount at its limit and
// one satang over, the change calculator's limit, and a customer that can
// no longer change.
#include <gtest/gtest.h>

#include "ar_fixture.h"
#include "receivables/arheader.h"
#include "receivables/arpost.h"
#include "qvtable_artrn.h"

#include <algorithm>

namespace qvtest {
namespace {

class ArHeaderTest : public ArFixture {
 protected:
  void SetUp() override {
    ArFixture::SetUp();
    setUpAr({{"VATRAT", "7"}});
  }
};

TEST_F(ArHeaderTest, ANumberHeldByAnotherDocumentIsRefusedALeftOverGoes) {
  append(db.ARTRN_data, {{"RECTYP", "3"}, {"DOCNUM", "IV0000001"}});
  append(db.ARTRN_data, {{"RECTYP", "3"}, {"DOCNUM", "IV0000002"}, {"NXTSEQ", " -1"}});
  append(db.ARTRN_data, {{"RECTYP", "3"}, {"DOCNUM", "IV"}});  // a left-over never numbered
  append(db.ARTRN_data, {{"RECTYP", "3"}, {"DOCNUM", "IV0000009"}, {"CUSCOD", "ON SHOW"}});
  const long shown = d4recNo(db.ARTRN_data);
  // The document on show, with a change not yet written.
  f4assign(d4field(db.ARTRN_data, "CUSCOD"), "TYPED");

  struct Case {
    const char* number;
    long rec;
    int free;
    std::vector<int> shown;
  };
  const Case cases[] = {{"IV0000001", 0, 0, {kMsgNumberTaken}},
                        {"IV0000002", 0, 0, {kMsgNumberTakenBroughtForward}},
                        {"IV0000003", 0, 1, {}},
                        {"IV0000009", shown, 1, {}}};  // its own number
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    messages.boxes.clear();
    EXPECT_EQ(CheckDocumentNumberFree(&db, c.number, c.rec), c.free);
    EXPECT_EQ(messages.numbers(), c.shown);
    EXPECT_EQ(d4recNo(db.ARTRN_data), shown);
    EXPECT_EQ(std::string(f4str(d4field(db.ARTRN_data, "CUSCOD"))), PadText("TYPED", 10));
  }

  // The left-over: held by another user, the number is refused; free, it goes.
  Writer other;
  DATA4* theirs = other.open(data() + "/ARTRN.DBF");
  ASSERT_EQ(d4lock(theirs, 3), 0);
  lockWait.cancel = true;
  messages.boxes.clear();
  EXPECT_EQ(CheckDocumentNumberFree(&db, "IV", 0), 0);
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgNumberTaken});
  EXPECT_EQ(countRecords("ARTRN"), 4);
  d4unlock(theirs);
  lockWait.cancel = false;
  EXPECT_EQ(CheckDocumentNumberFree(&db, "IV", 0), 1);
  EXPECT_EQ(countRecords("ARTRN"), 3);
}

TEST_F(ArHeaderTest, AVatDocumentFrom2014NeedsTheCustomersTaxId) {
  struct Case {
    const char* date;
    char vat;
    const char* taxId;
    int ok;
    std::vector<int> shown;
  };
  const Case cases[] = {
      {"20131231", '2', "", 1, {}},
      {"20140101", '2', "", 0, {kMsgTaxIdMissing}},
      {"20140101", '2', "12345", 0, {kMsgTaxIdInvalid}},
      {"20140101", '1', "1234567890121", 1, {}},
      {"20140101", '1', "1234567890123", 0, {9890}},  // the check digit does not match
      {"20140101", '0', "", 1, {}},  // no VAT
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.date) + " " + c.vat + " '" + c.taxId + "'");
    messages.boxes.clear();
    EXPECT_EQ(CheckDocumentCustomerTaxId("C001", c.taxId, c.vat, c.date), c.ok);
    EXPECT_EQ(messages.numbers(), c.shown);
    // One box, naming the customer and the number to correct.
    if (!c.shown.empty()) {
      EXPECT_NE(messages.boxes[0].text.find("C001"), std::string::npos);
      if (c.taxId[0] != 0) {
        EXPECT_NE(messages.boxes[0].text.find(c.taxId), std::string::npos) << messages.boxes[0].text;
      }
    }
  }
}

TEST_F(ArHeaderTest, TheChangeCalculatorGivesAtMostOneThousand) {
  struct Case {
    double received, net;
    int ok;
    double change;
    std::vector<int> shown;
  };
  const Case cases[] = {{2000.00, 1000.00, 1, 1000.00, {}},
                        {2000.01, 1000.00, 0, 0, {kMsgChangeTooLarge}},
                        {1000.00, 1000.00, 1, 0, {}},
                        {999.99, 1000.00, 0, 0, {kMsgCashBelowNet}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.received);
    messages.boxes.clear();
    double change = -1;
    EXPECT_EQ(CheckCashReceived(c.received, c.net, &change), c.ok);
    if (c.ok) EXPECT_DOUBLE_EQ(change, c.change);
    EXPECT_EQ(messages.numbers(), c.shown);
  }
}

TEST_F(ArHeaderTest, TheCustomerIsFixedOnceTheDocumentHasLinesOrCheques) {
  EXPECT_EQ(CustomerChangeAllowed("   ", 0), 1);
  EXPECT_EQ(CustomerChangeAllowed("002", 0), 0);
  EXPECT_EQ(CustomerChangeAllowed("   ", 50), 0);
  EXPECT_EQ(messages.numbers(), (std::vector<int>{kMsgCustomerFixed, kMsgCustomerFixed}));
}

// The period rule of an edit (mode 2) or a cancellation (mode 3), periods
// running from 1 January 2026: a receipt outside them may still be edited
// when it was due before period 1 and has nothing received, and cancelled
// when dated before period 1 after question 51; other documents need an
// open period.
TEST_F(ArHeaderTest, TheDateOfAnEditedOrCancelledDocumentAndQuestion51) {
  struct Case {
    const char* name;
    int kind;
    int mode;
    const char* date;
    const char* due;
    double received;
    int answer;  // 51 answered with, 0 not asked
    int ok;
  };
  const Case cases[] = {
      {"in a period", kArReceipt, 2, "20260215", "20260215", 100, 0, 1},
      {"edit: due before, nothing received", kArReceipt, 2, "20251220", "20251220", 0, 0, 1},
      {"edit: due before, money received", kArReceipt, 2, "20251220", "20251220", 100, 0, 0},
      {"edit: due in a period", kArReceipt, 2, "20251220", "20260105", 0, 0, 0},
      {"cancel before period 1, yes", kArReceipt, 3, "20251220", "20251220", 100, kButtonOk, 1},
      {"cancel before period 1, no", kArReceipt, 3, "20251220", "20251220", 100, kButtonCancel, 0},
      {"cancel after period 24", kArReceipt, 3, "20280115", "20280115", 0, 0, 0},
      {"a credit sale before period 1", kArCreditSale, 2, "20251220", "20251220", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    append(db.ARTRN_data, {{"RECTYP", "9"}, {"DOCNUM", "RE0000001"}, {"DOCDAT", c.date}, {"DUEDAT", c.due},
                           {"NETAMT", Num(c.received)}});
    messages.boxes.clear();
    messages.answers.clear();
    if (c.answer != 0) messages.answers.push_back(c.answer);
    EXPECT_EQ(CheckArDocumentPeriod(&db, c.kind, c.mode), c.ok);
    const std::vector<int> shown = messages.numbers();
    EXPECT_EQ(std::count(shown.begin(), shown.end(), kMsgReceiptBeforePeriods), c.answer != 0 ? 1 : 0);
    if (!c.ok && c.answer == 0) EXPECT_FALSE(shown.empty());  // the period message
  }
}

// A note holds the invoice it names while it is edited: another user can
// no longer lock it. A note settled against a missing invoice says so.
TEST_F(ArHeaderTest, ANoteHoldsItsInvoice) {
  append(db.ARTRN_data, {{"RECTYP", "3"}, {"DOCNUM", "IV0000001"}, {"CUSCOD", "C001"}});
  const long invoice = d4recNo(db.ARTRN_data);
  append(db.ARTRN_data, {{"RECTYP", "5"}, {"DOCNUM", "SR0000001"}, {"SONUM", "IV0000001"}, {"DNTYP", "1"}});
  const long note = d4recNo(db.ARTRN_data);
  EXPECT_EQ(HoldNoteInvoice(&db), invoice);
  EXPECT_EQ(d4recNo(db.ARTRN_data), note);
  {
    Writer other;
    DATA4* d = other.open(data() + "/ARTRN.DBF");
    ASSERT_NE(d, nullptr);
    d->codeBase->lockAttempts = 1;
    EXPECT_NE(d4lock(d, invoice), 0);
  }
  d4unlock(db.ARTRN_data);
  f4assign(GetFldARTRN(db)->sonum, "IV0000009");
  messages.boxes.clear();
  EXPECT_EQ(HoldNoteInvoice(&db), -1);
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgNoteWithoutInvoice});
}

}  // namespace
}  // namespace qvtest
