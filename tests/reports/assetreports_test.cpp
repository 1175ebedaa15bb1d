// The fixed-asset figures of one asset record over the company's calendar
// periods of 2026 (period p is month p): values brought forward, the
// depreciation of a period range, the book value at its end, the monthly
// report's values with the salvage value, the first period's depreciation
// added for the print only, and the asset check's filter.
#include "reports/assetreports.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "data/periods.h"
#include "ledger/ledger_fixture.h"
#include "qvtable_famas.h"
namespace qvtest {
namespace {

class AssetFiguresTest : public LedgerFixture {
 protected:
  void SetUp() override {
    LedgerFixture::SetUp();
    ReloadPeriodTable(&qv);
    fa = UseFAMAS(db);
    ASSERT_NE(fa, nullptr);
  }

  // A blank asset record in the buffer: cost 120,000.00 and 1,000.00 in
  // each of periods 1 to 5, then the values given by field name.
  void asset(const std::map<std::string, std::string>& values = {}) {
    d4blank(fa);
    f4assign(d4field(fa, "FASCOD"), "FA-1");
    f4assignDouble(d4field(fa, "COSVAL"), 120000);
    for (int p = 1; p <= 5; ++p) f4assignDouble(d4field(fa, ("DEPR" + std::to_string(p)).c_str()), 1000);
    for (const auto& [name, value] : values) f4assign(d4field(fa, name.c_str()), value.c_str());
  }

  DATA4* fa = nullptr;
};

TEST_F(AssetFiguresTest, BroughtForwardAndBookValueOverAPeriodRange) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> values;
    double broughtForward;  // to period 4, for an asset bought before it
    double depreciation;    // periods 4 to 5
    double atEnd;           // end of period 5
  } cases[] = {
      {"held", {{"PURDAT", "20250101"}}, 117000, 2000, 115000},
      {"brought in 10,000.00", {{"PURDAT", "20250101"}, {"ACCMBF", "10000"}}, 107000, 2000, 105000},
      {"dated amount before period 4", {{"PURDAT", "20250101"}, {"YTDAMT", "500"}, {"LASCAL", "20260315"}},
       116500, 2000, 114500},
      {"dated amount within the range", {{"PURDAT", "20250101"}, {"YTDAMT", "500"}, {"LASCAL", "20260420"}},
       117000, 2500, 114500},
      {"sold before period 4", {{"PURDAT", "20250101"}, {"SALDAT", "20260310"}}, 0, 2000, 0},
      {"sold within the range", {{"PURDAT", "20250101"}, {"SALDAT", "20260520"}}, 117000, 2000, 0},
      {"sold after the range", {{"PURDAT", "20250101"}, {"SALDAT", "20260601"}}, 117000, 2000, 115000},
      {"bought in period 4", {{"PURDAT", "20260410"}}, 0, 2000, 115000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    asset(c.values);
    EXPECT_DOUBLE_EQ(AssetBalanceBroughtForward(fa, 4), c.broughtForward);
    EXPECT_DOUBLE_EQ(AssetDepreciationOfPeriods(fa, 4, 5), c.depreciation);
    EXPECT_DOUBLE_EQ(AssetBookValueAtEnd(fa, 4, 5), c.atEnd);
  }
}

TEST_F(AssetFiguresTest, MonthlyValuesAndTheSalvageValue) {
  double bf = 0, month = 0;
  asset({{"YTDAMT", "300"}});
  AssetMonthValues(fa, 5, &bf, &month);
  EXPECT_DOUBLE_EQ(bf, 4300);
  EXPECT_DOUBLE_EQ(month, 1000);
  EXPECT_DOUBLE_EQ(AssetMonthlyBookValue(fa, "20260531", bf, month), 114700);

  struct Case {
    const char* what;
    const char* salvage;
    const char* endOfLife;
    const char* sold;
    double value;
  } cases[] = {
      {"fully depreciated, salvage 1.00", "1", "20260430", "", 1},
      {"fully depreciated, no salvage", "0", "20260430", "", 0},
      {"still within its life shows its value", "1", "20261231", "", -1000},
      {"sold by the as-of date", "1", "20260430", "20260520", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Depreciated past its cost by 1,000.00 at the end of May.
    asset({{"ACCMBF", "116000"}, {"SALVAG", c.salvage}, {"ENDDAT", c.endOfLife}, {"SALDAT", c.sold}});
    AssetMonthValues(fa, 5, &bf, &month);
    EXPECT_DOUBLE_EQ(AssetMonthlyBookValue(fa, "20260531", bf, month), c.value);
  }
}

TEST_F(AssetFiguresTest, TheFirstPeriodsDepreciationIsAddedForThePrintOnly) {
  asset({{"PURDAT", "20250101"}, {"STRDAT", "20260201"}, {"DPRAMT", "250"}, {"YTDAMT", "700"},
         {"LASCAL", "20260415"}});
  ASSERT_EQ(d4append(fa), 0);
  const long rec = d4recNo(fa);
  const std::string before = snapshot(data())["FAMAS.DBF"];
  ASSERT_EQ(AssetFirstDepreciationFix(fa), 1);
  EXPECT_DOUBLE_EQ(f4double(d4field(fa, "DEPR2")), 1250);
  // The dated amount (15 April) falls in period 4 itself: not taken off here.
  EXPECT_DOUBLE_EQ(AssetValueBroughtForward(fa, 4), 120000 - 1000 - 1250 - 1000);
  // Moving on and back reads the stored record: the file never changed.
  d4go(fa, rec);
  EXPECT_DOUBLE_EQ(f4double(d4field(fa, "DEPR2")), 1000);
  EXPECT_EQ(snapshot(data())["FAMAS.DBF"], before);
  // A dated amount in the first period itself adds nothing.
  f4assign(d4field(fa, "LASCAL"), "20260210");
  EXPECT_EQ(AssetFirstDepreciationFix(fa), 0);
  EXPECT_DOUBLE_EQ(f4double(d4field(fa, "DEPR2")), 1000);
}

}  // namespace
}  // namespace qvtest
