// The work amounts the sales documents' alternative layouts show; the
// amounts both sides share are tested in tests/stock/tradeamounts_test.cpp.
#include <gtest/gtest.h>

#include "ar_fixture.h"
#include "receivables/aramounts.h"
#include "qvtable_apmas.h"

namespace qvtest {
namespace {

class ArAmountsTest : public ArFixture {
 protected:
  void SetUp() override {
    ArFixture::SetUp();
    setUpAr();
  }
  // A document buffer made of the given fields; nothing is stored.
  void document(const FieldValues& values) {
    d4blank(db.ARTRN_data);
    for (const auto& [name, value] : values) {
      FIELD4* f = d4field(db.ARTRN_data, name.c_str());
      ASSERT_NE(f, nullptr) << name;
      f4assign(f, value.c_str());
    }
  }
  double num(const char* name) { return f4double(d4field(db.ARTRN_data, name)); }
};

// The work amounts of the alternative layouts: the part without VAT gives up
// its share of the discount on sales documents and notes only; the rest of
// the amount after the deposit is the rated part.
TEST_F(ArAmountsTest, WorkAmountsOfTheAlternativeLayouts) {
  ASSERT_NE(UseAPMAS(db), nullptr);
  struct Case {
    const char* name;
    ArDocKind kind;
    FieldValues in;
    double rated, zeroRate;
  };
  const Case cases[] = {
      // 100 off 1,000 of which 250 is exempt: 250 - 100 x 250 / 1,000 = 225.
      {"credit sale with a discount", kArCreditSale,
       {{"AMOUNT", "1000"}, {"DISCAMT", "100"}, {"AMTNOVAT", "250"}, {"TOTAL", "800"}}, 575, 225},
      {"credit note alike", kArCreditNote,
       {{"AMOUNT", "1000"}, {"DISCAMT", "100"}, {"AMTNOVAT", "250"}, {"TOTAL", "900"}}, 675, 225},
      // 33.33 off 100 with 10 exempt: 10 - 3.333 = 6.67 after rounding.
      {"rounded share", kArCashSale,
       {{"AMOUNT", "100"}, {"DISCAMT", "33.33"}, {"AMTNOVAT", "10"}, {"TOTAL", "66.67"}}, 60, 6.67},
      {"no discount", kArDebitNote, {{"AMOUNT", "400"}, {"AMTNOVAT", "40"}, {"TOTAL", "400"}}, 360, 40},
      {"discount over a zero total", kArCreditSale,
       {{"AMOUNT", "0"}, {"DISCAMT", "50"}, {"AMTNOVAT", "20"}, {"TOTAL", "-50"}}, -70, 20},
      {"other income keeps the whole part", kArOtherIncome,
       {{"AMOUNT", "1000"}, {"DISCAMT", "100"}, {"AMTNOVAT", "250"}, {"TOTAL", "1000"}}, 750, 250},
      {"receipt keeps the whole part", kArReceipt,
       {{"AMOUNT", "1000"}, {"DISCAMT", "100"}, {"AMTNOVAT", "250"}, {"TOTAL", "1000"}}, 750, 250},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    document(c.in);
    const ArVatWork work = CalcArWorkAmounts(c.kind, &db);
    EXPECT_DOUBLE_EQ(work.base, c.rated);
    EXPECT_DOUBLE_EQ(work.exempt, c.zeroRate);
    // The layouts show them through the supplier buffer's fields 20 and 21.
    EXPECT_DOUBLE_EQ(f4double(d4fieldJ(db.APMAS_data, 20)), c.rated);
    EXPECT_DOUBLE_EQ(f4double(d4fieldJ(db.APMAS_data, 21)), c.zeroRate);
  }
}

}  // namespace
}  // namespace qvtest
