// The VAT class of a purchase document before it posts: decided already,
// decided by the question on a service line, or by the series' digit.
#include <gtest/gtest.h>

#include "ap_fixture.h"
#include "payables/apvatclass.h"

namespace qvtest {
namespace {

// Runs DecideVatClass over a table of purchase documents and checks the class it leaves in
// SRV_VATTYP, the VAT date it leaves in VATDAT and whether it put a question. A class of "-" means
// undecided, and those cases turn on the document kind, the first line's item type and the series'
// digit. The APTRN record buffer carries the input and the result, so each case blanks it first.
class ApVatClassTest : public ApFixture {
 protected:
  void SetUp() override {
    ApFixture::SetUp();
    setUpAp();
  }
};

TEST_F(ApVatClassTest, ClassAndVatDateByWhatTheDocumentHolds) {
  constexpr int kCash = 28426, kAcquisition = 28425;
  struct Case {
    const char* name;
    ApDocKind kind;
    const char* vat;        // FLGVAT
    const char* cls;        // SRV_VATTYP before
    const char* vatDate;    // VATDAT before
    char firstLine;         // item type of the first line, 0: no lines
    char series;            // the series' digit
    int answer;             // to 4605; 0: not asked
    const char* wantClass;
    const char* wantDate;
  };
  // Two rules show in the results. Class "2" always ends with a blank VAT date, even where
  // 20260305 was set before. Class "1" keeps a set date and otherwise takes DOCDAT, 20260310.
  const Case cases[] = {
      {"decided cash basis keeps no VAT date", kApCreditPurchase, "2", "2", "20260305", 0, ' ', 0, "2", ""},
      {"decided, a set VAT date stays", kApCreditPurchase, "2", "0", "20260305", 0, ' ', 0, "1", "20260305"},
      {"decided, no VAT date takes the document's", kApCreditPurchase, "2", "1", "", 0, ' ', 0, "1", "20260310"},
      {"decided without VAT keeps its class", kApCreditPurchase, "0", "0", "", 0, ' ', 0, "0", "20260310"},
      {"service line, cash basis", kApCreditPurchase, "2", "-", "", '3', ' ', kCash, "2", ""},
      {"service line, acquisition basis", kApCreditPurchase, "2", "-", "", '5', ' ', kAcquisition, "1", "20260310"},
      {"service line on a return, cash basis", kApReturn, "1", "-", "", '4', ' ', kCash, "2", ""},
      {"stock line is not asked", kApCreditPurchase, "2", "-", "", '0', ' ', 0, "1", "20260310"},
      {"service line of a cash purchase is not asked", kApCashPurchase, "2", "-", "", '3', ' ', 0, "1", "20260310"},
      {"no lines, series class 1", kApCreditPurchase, "2", "-", "", 0, '1', 0, "1", "20260310"},
      {"no lines, series class 2", kApCreditPurchase, "2", "-", "20260305", 0, '2', 0, "2", ""},
      {"no lines, series class 2 on a credit note", kApCreditNote, "2", "-", "", 0, '2', 0, "-", ""},
      {"no lines, series class 3 stays undecided", kApCreditPurchase, "2", "-", "", 0, '3', 0, "-", ""},
      {"no lines, blank series takes the company's", kApCreditPurchase, "2", "-", "", 0, ' ', 0, "0", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    messages.boxes.clear();
    messages.answers.clear();
    // The answer has to be queued before the call, because the question is put and answered inside
    // DecideVatClass.
    if (c.answer != 0) messages.answers.push_back(c.answer);
    d4blank(db.APTRN_data);
    f4assign(d4field(db.APTRN_data, "DOCDAT"), "20260310");
    f4assign(d4field(db.APTRN_data, "FLGVAT"), c.vat);
    f4assign(d4field(db.APTRN_data, "SRV_VATTYP"), c.cls);
    f4assign(d4field(db.APTRN_data, "VATDAT"), c.vatDate);
    f4assignDouble(d4field(db.APTRN_data, "VATAMT"), 7);
    DecideVatClass(&db, c.kind, c.firstLine, c.series);
    // The count of boxes checks both directions: one where an answer was queued, none where the
    // case must pass unasked.
    EXPECT_EQ(messages.boxes.size(), c.answer != 0 ? 1u : 0u);
    EXPECT_EQ(std::string(f4str(d4field(db.APTRN_data, "SRV_VATTYP"))), c.wantClass);
    // VATDAT has a fixed width of 8, so an expected "" is compared as eight blanks.
    EXPECT_EQ(std::string(f4str(d4field(db.APTRN_data, "VATDAT"))), PadText(c.wantDate, 8));
  }
}

}  // namespace
}  // namespace qvtest
