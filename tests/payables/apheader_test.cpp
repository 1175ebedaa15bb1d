// Header rules of a purchase document that need no window: the supplier's
// tax ID on VAT purchases from 2014, and the due date by kind and terms.
#include <gtest/gtest.h>

#include "ap_fixture.h"
#include "forms/partyfile.h"
#include "payables/apheader.h"
#include "payables/suppliers.h"
#include "qvtable_isrun.h"

namespace qvtest {
namespace {

// Checks document numbering on the APTRN file, and the tax ID and due date rules through direct
// calls. The numbering test fills APTRN's record buffer, appends it through AppendApDocumentHeader
// and reads the number back from the same buffer. A second writer on the same file plays another
// process, both to take a number and to try the append lock. Refusals are judged by the answer,
// the recorded messages and, for numbering, an unchanged table.
class ApHeaderTest : public ApFixture {
 protected:
  void SetUp() override {
    ApFixture::SetUp();
    // The RR series starts at 0000001, which is why the first new header becomes RR0000001.
    appendRecord(data() + "/ISRUN.DBF", {{"DOCTYP", "RR"}, {"PREFIX", "RR"}, {"DOCNUM", "0000001"}});
    setUpAp({{"VATRAT", "7"}});
    ASSERT_NE(UseISRUN(db), nullptr);
  }
  // Starts from a blank buffer on each call, so nothing of the previous header carries over. The
  // answer is 1 when the header is stored and -1 when a typed number is already on file.
  int addHeader(const char* number) {
    d4blank(db.APTRN_data);
    f4assign(d4field(db.APTRN_data, "RECTYP"), "3");
    f4assign(d4field(db.APTRN_data, "DOCNUM"), number);
    f4assign(d4field(db.APTRN_data, "SUPCOD"), "S001");
    f4assign(d4field(db.APTRN_data, "DOCDAT"), "20260310");
    return AppendApDocumentHeader(&db, "RR");
  }
  std::string number() { return f4str(d4field(db.APTRN_data, "DOCNUM")); }
};

// The first number of the series, the next free one past a number another
// process took, a typed number on file refused; the append lock is free
// for others after each.
TEST_F(ApHeaderTest, ANewHeaderTakesTheNextFreeNumberAndLetsGoOfTheAppendLock) {
  addSupplier("S001", 0);
  ASSERT_EQ(addHeader("RR**NEW** "), 1);
  EXPECT_EQ(number(), PadText("RR0000001", 12));
  {
    Writer other;
    DATA4* theirs = other.open(data() + "/APTRN.DBF");
    EXPECT_EQ(d4lockAppend(theirs), 0);
    d4blank(theirs);
    f4assign(d4field(theirs, "RECTYP"), "3");
    // Only APTRN gets this number; the ISRUN series is not touched, so the next new header has to
    // find RR0000002 taken and go on to RR0000003.
    f4assign(d4field(theirs, "DOCNUM"), "RR0000002");
    ASSERT_EQ(d4append(theirs), 0);
    // Released before the next addHeader, which needs the append lock itself.
    d4unlock(theirs);
  }
  ASSERT_EQ(addHeader("RR**NEW** "), 1);
  EXPECT_EQ(number(), PadText("RR0000003", 12));

  messages.boxes.clear();
  const std::string before = tablesState({"APTRN"});
  EXPECT_EQ(addHeader("RR0000002"), -1);
  EXPECT_EQ(messages.boxes.size(), 1u);
  EXPECT_EQ(tablesState({"APTRN"}), before);
  Writer other;
  DATA4* theirs = other.open(data() + "/APTRN.DBF");
  EXPECT_EQ(d4lockAppend(theirs), 0);
  d4unlock(theirs);
}

TEST_F(ApHeaderTest, TheSuppliersTaxIdOnVatPurchasesFrom2014) {
  struct Case {
    const char* name;
    const char* taxId;
    char vat;
    const char* date;
    int ok;
    int message;
  };
  // The rule turns on the document date: 20131231 passes with a blank or malformed ID, 20140101
  // does not. VAT '1' and '2' are both checked, '0' is not.
  const Case cases[] = {{"valid", "0105551234567", '2', "20140101", 1, 0},
                        {"blank before 2014", "", '2', "20131231", 1, 0},
                        {"blank from 2014", "", '2', "20140101", 0, kMsgPartyTaxIdMissing},
                        {"letters from 2014", "01055ABC34567", '1', "20140101", 0, kMsgPartyTaxIdInvalid},
                        {"too short from 2014", "0105551", '1', "20260310", 0, kMsgPartyTaxIdInvalid},
                        {"letters before 2014", "01055ABC34567", '1', "20131231", 1, 0},
                        {"no VAT on the purchase", "", '0', "20260310", 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    messages.boxes.clear();
    EXPECT_EQ(CheckDocumentSupplierTaxId("S001", c.taxId, c.vat, c.date), c.ok);
    // Compares the whole list, so an extra message fails the case as well as a missing one.
    EXPECT_EQ(messages.numbers(), c.message != 0 ? std::vector<int>{c.message} : std::vector<int>{});
  }
}

TEST_F(ApHeaderTest, TheDueDateByKindAndCreditDays) {
  struct Case {
    ApDocKind kind;
    const char* date;
    int days;
    const char* due;
  };
  // Cash purchases and other expenses fall due on their own date whatever the days. Credit days
  // are calendar days: March 10 plus 30 is 21 days to March 31 and 9 more, April 9. The others
  // cross a year end and reach a leap day; a blank date gives eight spaces.
  const Case cases[] = {{kApCashPurchase, "20260310", 30, "20260310"},
                        {kApOtherExpense, "20260310", 30, "20260310"},
                        {kApCreditPurchase, "20260310", 30, "20260409"},
                        {kApCreditPurchase, "20261215", 30, "20270114"},
                        {kApCreditPurchase, "20240215", 14, "20240229"},
                        {kApReturn, "20260310", 0, "20260310"},
                        {kApCreditPurchase, "", 30, "        "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.date) + " +" + std::to_string(c.days));
    EXPECT_EQ(ApDueDate(c.kind, c.date, c.days), c.due);
  }
}

}  // namespace
}  // namespace qvtest
