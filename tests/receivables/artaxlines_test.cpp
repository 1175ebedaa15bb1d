// The VAT line a sales document starts in its VAT grid: what it takes from
// the document, and nothing left over from the line the table stood on.
#include <gtest/gtest.h>

#include "ar_fixture.h"
#include "receivables/artaxlines.h"
#include "qvtable_isvat.h"

namespace qvtest {
namespace {

class SalesVatEntryTest : public ArFixture {
 protected:
  void SetUp() override {
    ArFixture::SetUp();
    setUpAr();
    ASSERT_NE(UseISVAT(db), nullptr);
    // A line of another document, so a field not set would show.
    append(db.ISVAT_data, {{"VATTYP", "P"}, {"RECTYP", "9"}, {"DOCNUM", "OLD-1"}, {"REFNUM", "OLD-REF"},
                           {"DESCRP", "Old supplier"}, {"AMT01", "500.00"}, {"VAT01", "35.00"},
                           {"VATSEQ", "05/00001"}, {"SELFEDIT", "Y"}, {"VATLATE", "Y"}});
  }
  std::string vat(const char* name) { return f4str(d4field(db.ISVAT_data, name)); }
};

TEST_F(SalesVatEntryTest, TakesTheDocumentAndClearsTheRest) {
  struct Case {
    const char* kind;
    const char* number;
    const char* date;
    const char* department;
    const char* month;
  };
  const Case cases[] = {
      {"4", "IV6905-0012", "20260531", "SALE", "20260501"},
      {"8", "CN6912-0001", "20261201", "", "20261201"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    append(db.ARTRN_data, {{"RECTYP", c.kind}, {"DOCNUM", c.number}, {"DOCDAT", c.date}, {"DEPCOD", c.department},
                           {"CUSCOD", "C001"}});
    StartSalesVatEntry(&db);
    EXPECT_EQ(vat("VATTYP"), "S");
    EXPECT_EQ(vat("RECTYP"), c.kind);
    EXPECT_EQ(vat("VATPRD"), c.month);
    EXPECT_EQ(vat("VATDAT"), c.date);
    EXPECT_EQ(vat("DOCDAT"), c.date);
    EXPECT_EQ(vat("DOCNUM"), PadText(c.number, 12));
    EXPECT_EQ(vat("REFNUM"), PadText(c.number, 15));
    EXPECT_EQ(vat("DEPCOD"), PadText(c.department, 4));
    EXPECT_EQ(vat("SELFADD"), "Y");
    for (const char* cleared : {"SELFEDIT", "VATLATE", "VATSEQ", "DESCRP"})
      EXPECT_EQ(vat(cleared).find_first_not_of(' '), std::string::npos) << cleared;
    EXPECT_EQ(f4double(d4field(db.ISVAT_data, "AMT01")), 0);
    EXPECT_EQ(f4double(d4field(db.ISVAT_data, "VAT01")), 0);
  }
}

}  // namespace
}  // namespace qvtest
