// The year end's own pieces: the fiscal periods rolled by a year, and the
// typed confirmation.
#include <gtest/gtest.h>

#include "forms/callbacks.h"
#include "maintenance/yearend.h"
#include "payables/ap_fixture.h"
#include "qvtables.h"

namespace qvtest {
namespace {

class YearEndTest : public ApFixture {
 protected:
  void SetUp() override {
    ApFixture::SetUp();
    setUpAp();
    ASSERT_NE(UseISPRD(db), nullptr);
    ASSERT_EQ(d4top(db.ISPRD_data), 0);
  }
  std::string at(int field) { return f4str(d4fieldJ(db.ISPRD_data, field)); }
  void set(int field, const char* value) { f4assign(d4fieldJ(db.ISPRD_data, field), value); }
};

TEST_F(YearEndTest, TheNextYearBecomesTheCurrentOneAndTwelveNewPeriodsFollow) {
  struct Case {
    const char* name;
    const char* oldEnd24;  // end of period 24 before the roll
    // Periods 13, 14 and 24 after the roll: start, end.
    const char *start13, *end13, *start14, *end14, *start24, *end24;
  } cases[] = {
      {"a year ending on 31 December", "20271231", "20280101", "20280131", "20280201", "20280229", "20281201",
       "20281231"},
      {"a year ending on 25 December", "20271225", "20271226", "20280131", "20280201", "20280229", "20281201",
       "20281231"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    set(3 * 24 - 1, c.oldEnd24);
    set(3 * 1, "Y");   // the old period 1 was locked
    set(3 * 13, "Y");  // the old period 13 too, and 14 open
    set(3 * 14, "N");
    const std::string oldStart13 = at(3 * 13 - 2);
    RollFiscalPeriods(db.ISPRD_data);
    EXPECT_EQ(at(1), oldStart13) << "period 1 starts where 13 did";
    EXPECT_EQ(at(3 * 12 - 1), c.oldEnd24);
    EXPECT_EQ(at(3), "Y") << "lock carried from period 13";
    EXPECT_EQ(at(6), "N") << "lock carried from period 14";
    EXPECT_EQ(at(3 * 13 - 2), c.start13);
    EXPECT_EQ(at(3 * 13 - 1), c.end13);
    EXPECT_EQ(at(3 * 14 - 2), c.start14);
    EXPECT_EQ(at(3 * 14 - 1), c.end14);
    EXPECT_EQ(at(3 * 24 - 2), c.start24);
    EXPECT_EQ(at(3 * 24 - 1), c.end24);
    for (int p = 13; p <= 24; ++p) EXPECT_EQ(at(3 * p), "N") << "new period " << p;
    for (int p = 13; p < 24; ++p) EXPECT_LT(at(3 * p - 1), at(3 * (p + 1) - 2)) << p;
  }
}

TEST(YearEndConfirmation, OnlyYesInAnyCaseIsAccepted) {
  const std::pair<const char*, int> cases[] = {{"YES", 1}, {"yes", 1}, {"Yes", 1}, {"YESTERDAY", 1},
                                               {"YE", 0},  {"NO", 0},  {"", 0},    {" YES", 0}};
  for (const auto& [typed, accepted] : cases) {
    std::string text = typed;
    CallbackCall call;
    call.text = &text;
    EXPECT_EQ(v_yes(call), accepted) << '"' << typed << '"';
  }
}

}  // namespace
}  // namespace qvtest
