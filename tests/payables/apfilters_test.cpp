// The payables record filters: which records each keeps.
#include <gtest/gtest.h>

#include "ap_fixture.h"
#include "data/filter.h"
#include "payables/apfilters.h"
#include "qvtable_aptrn.h"
#include "qvtable_bktrn.h"
#include "qvtable_stcrd.h"
#include "qvtable_stmas.h"

namespace qvtest {
namespace {

// Runs record filters straight on a table's record buffer, with no file scan and nothing appended.
// Each case names the opener of a table, the filter, the fields that matter and whether the record
// should be kept. The loop opens the table, fills a blank record and hands the table to the
// filter, which reads the buffer.
class ApFiltersTest : public ApFixture {
 protected:
  void SetUp() override {
    ApFixture::SetUp();
    setUpAp();
  }
};

TEST_F(ApFiltersTest, EachFilterKeepsItsRecords) {
  struct Case {
    const char* name;
    DATA4* (*table)(CQVData&);
    int (*filter)(void*);
    FieldValues record;
    bool kept;
  };
  const Case cases[] = {
      {"receiving line", &UseSTCRD, &PurchaseMoveFilter, {{"POSOPR", "0"}}, true},
      {"return line", &UseSTCRD, &PurchaseMoveFilter, {{"POSOPR", ">"}}, true},
      {"sales line", &UseSTCRD, &PurchaseMoveFilter, {{"POSOPR", "9"}}, false},
      {"paid cheque", &UseBKTRN, &SupplierChequeFilter, {{"BKTRNTYP", "QP"}}, true},
      {"paid transfer", &UseBKTRN, &SupplierChequeFilter, {{"BKTRNTYP", "bP"}}, true},
      {"received cheque", &UseBKTRN, &SupplierChequeFilter, {{"BKTRNTYP", "QR"}}, false},
      {"stock item", &UseSTMAS, &ItemTypeNot4Filter, {{"STKTYP", "0"}}, true},
      {"income item", &UseSTMAS, &ItemTypeNot4Filter, {{"STKTYP", "4"}}, false},
      {"price of a receiving line", &UseSTCRD, &PricePickFilter, {{"POSOPR", "7"}}, true},
      {"price of a set's component", &UseSTCRD, &PricePickFilter, {{"POSOPR", "0"}, {"PSTKCOD", "SET1"}}, false},
      {"price of a return", &UseSTCRD, &PricePickFilter, {{"POSOPR", "5"}}, false},
      {"credit purchase", &UseAPTRN, &CreditPurchaseFilter, {{"RECTYP", "3"}}, true},
      {"cash purchase", &UseAPTRN, &CreditPurchaseFilter, {{"RECTYP", "1"}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DATA4* d = c.table(db);
    ASSERT_NE(d, nullptr);
    // Cases on the same table share one buffer, so it is blanked first; otherwise the SET1 a
    // component case leaves in PSTKCOD would still be there for the next price case.
    d4blank(d);
    for (const auto& [field, value] : c.record) f4assign(d4field(d, field.c_str()), value.c_str());
    // The filters answer with CodeBase's relation codes, not a bool, so kept is turned into the
    // code expected.
    EXPECT_EQ(c.filter(d), c.kept ? x4keep : x4skipRecord);
  }
}

}  // namespace
}  // namespace qvtest
