// The pickers' sub-screen cells shared by the sales and payables forms: the
// amount settled against the row's open amount, and a returned line's
// amounts from its quantity to return, price and discount text.
#include <gtest/gtest.h>

#include "forms/screendef.h"
#include "stock/pickcells.h"
#include "stock_fixture.h"
#include "qvtable_bktrn.h"
#include "qvtable_isfld.h"

namespace qvtest {
namespace {

// Calls the sub-screen cell callbacks directly, with no screen behind them. The fixture blanks the
// STCRD record buffer and uses it as the row being edited: line() fills in quantity, price and
// discount text, cell() hands a callback the typed text and an optional STCRD field, and num()
// reads back what the callback left in the buffer. A callback returns 1 for an accepted entry and
// 0 for a refused one, and the recorded message boxes show whether the user was told or asked.
class PickCellsTest : public StockFixture {
 protected:
  void SetUp() override {
    StockFixture::SetUp();
    setUpCompany();
    form.db = &db;
    d4blank(db.STCRD_data);
    messages.boxes.clear();
  }
  int cell(ScreenCallback f, const std::string& typed, const char* field = nullptr) {
    text = typed;
    CallbackCall call;
    call.text = &text;
    call.form = &form;
    call.field = field != nullptr ? d4field(db.STCRD_data, field) : nullptr;
    return f(call);
  }
  double num(const char* field) { return f4double(d4field(db.STCRD_data, field)); }
  void line(double qty, double price, const char* disc) {
    f4assignDouble(d4field(db.STCRD_data, "REMQTY"), qty);
    f4assignDouble(d4field(db.STCRD_data, "UNITPR"), price);
    f4assign(d4field(db.STCRD_data, "DISC"), disc);
  }
  FormScreen form;
  std::string text;
};

TEST_F(PickCellsTest, AnAmountAboveTheRowsOpenAmountIsRefused) {
  // The limit is not part of the call, so it has to be set before the first cell is tried.
  SetPickRowMaximum(1500.25);
  struct Case {
    const char* typed;
    int result;
  };
  for (Case c : {Case{"1500.25", 1}, Case{"0", 1}, Case{"1500.26", 0}}) {
    SCOPED_TRACE(c.typed);
    messages.boxes.clear();
    // A known 7 shows what a refusal leaves behind: 1500.26 is one cent too much, so the field
    // must still hold 7.
    f4assignDouble(d4field(db.STCRD_data, "TRNVAL"), 7);
    EXPECT_EQ(cell(&varrcpmk_maxamt, c.typed, "TRNVAL"), c.result);
    EXPECT_DOUBLE_EQ(num("TRNVAL"), c.result ? std::atof(c.typed) : 7);
    EXPECT_EQ(messages.numbers(), c.result ? std::vector<int>{} : std::vector<int>{kMsgAmountAboveOpen});
  }
}

TEST_F(PickCellsTest, AReturnedLinesAmountFollowsItsQuantityPriceAndDiscount) {
  struct Case {
    const char* name;
    ScreenCallback cell;
    const char* field;
    const char* typed;
    double discount, amount;
  };
  // 4 of 12.50 with "10%" off: 50.00 less 5.00.
  const Case cases[] = {
      {"quantity typed", &varretmk_calnet, "REMQTY", "4", 5, 45},
      {"price typed", &varretmk_calnet, "UNITPR", "25", 10, 90},
      {"discount typed", &varretmk_disc, "DISC", "5", 5, 45},
      {"chained percentages", &varretmk_disc, "DISC", "10%+5", 7.25, 42.75},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts with quantity 2, so that 45 can only come from the typed 4: 4 x 12.50 = 50.00, less
    // 10%.
    line(2, 12.5, "10%");
    if (std::string(c.field) == "UNITPR") line(4, 0, "10%");
    // A lone "5" takes 5.00 off the 50.00. In "10%+5" the 5 is a percentage of what the first step
    // left: 5.00, then 5% of 45.00 = 2.25, together 7.25.
    if (std::string(c.field) == "DISC") line(4, 12.5, "");
    EXPECT_EQ(cell(c.cell, c.typed, c.field), 1);
    EXPECT_NEAR(num("DISCAMT"), c.discount, 0.001);
    EXPECT_NEAR(num("TRNVAL"), c.amount, 0.001);
  }
}

TEST_F(PickCellsTest, AFreeLineLosesItsPriceOnlyWhenTheUserAgreesAndAZeroQuantityItsPrice) {
  struct Case {
    double price;
    const char* disc;
    int answer;  // to 4644 (OK or Cancel), -1 when not asked
    int result;
    double priceAfter;
    const char* free;
  };
  const Case cases[] = {{12.5, "", kButtonOk, 1, 0, "Y"},
                        {12.5, "", kButtonCancel, 0, 12.5, " "},
                        {0, "5%", kButtonOk, 1, 0, "Y"},
                        {0, "", -1, 1, 0, "Y"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.price);
    line(2, c.price, c.disc);
    f4assign(d4field(db.STCRD_data, "FREE"), " ");
    messages.boxes.clear();
    // An answer is queued only where the question is expected. A discount text alone, with price
    // 0, is enough to be asked; with neither price nor discount the line becomes free without a
    // box.
    if (c.answer >= 0) messages.answers.push_back(c.answer);
    EXPECT_EQ(cell(&varretmk_free, "Y", "FREE"), c.result);
    EXPECT_DOUBLE_EQ(num("UNITPR"), c.priceAfter);
    EXPECT_EQ(std::string(f4str(d4field(db.STCRD_data, "FREE"))), c.free);
    EXPECT_EQ(messages.boxes.size(), c.answer >= 0 ? 1u : 0u);
  }
  line(3, 9, "");
  EXPECT_EQ(cell(&varretmk_qty, "3"), 1);
  EXPECT_DOUBLE_EQ(num("UNITPR"), 9);
  EXPECT_EQ(cell(&varretmk_qty, "0"), 1);
  EXPECT_DOUBLE_EQ(num("UNITPR"), 0);
}

// A payment kind that is no cheque ("19") counts as cleared at once.
TEST_F(PickCellsTest, AChequesClearedDateShowsOnlyOnceItCleared) {
  ASSERT_NE(UseBKTRN(db), nullptr);
  ASSERT_NE(UseISFLD(db), nullptr);
  struct Case {
    const char* status;
    const char* shown;
  };
  for (Case c : {Case{"10", "20/03/26"}, Case{"11", "20/03/26"}, Case{"00", ""}, Case{"19", "20/03/26"}, Case{"21", ""}}) {
    SCOPED_TRACE(c.status);
    // The loop does not clear the ISFLD cell, so for "00" and "21" the callback itself must blank
    // the date shown by the pass before.
    append(db.BKTRN_data, {{"CHQNUM", "CQ1"}, {"CHQSTAT", c.status}, {"TRNDAT", "20260320"}});
    EXPECT_EQ(cell(&w_pasdat, ""), 1);
    EXPECT_EQ(Trimmed(f4str(d4fieldJ(db.ISFLD_data, 57))), c.shown);
  }
}

}  // namespace
}  // namespace qvtest
