// The year end's own pieces: the fiscal periods rolled by a year, and the
// typed confirmation.
#include <gtest/gtest.h>

#include "forms/callbacks.h"
#include "maintenance/yearend.h"
#include "payables/ap_fixture.h"
#include "qvtable_artrnrm.h"
#include "qvtable_famas.h"
#include "qvtable_glinv.h"
#include "qvtable_isprd.h"
namespace qvtest {
namespace {

// The period table is one record of 24 periods with three fields each: for period p, field 3p-2 is
// the start, 3p-1 the end and 3p the lock. Period 13 therefore sits in fields 37 to 39.
class YearEndTest : public ApFixture {
 protected:
  void SetUp() override {
    ApFixture::SetUp();
    setUpAp();
    ASSERT_NE(UseISPRD(db), nullptr);
    ASSERT_EQ(d4top(db.ISPRD_data), 0);
  }
  std::string at(int field) { return f4str(d4fieldJ(db.ISPRD_data, field)); }
  // Changes only the record in memory, which is the one RollFiscalPeriods is given.
  void set(int field, const char* value) { f4assign(d4fieldJ(db.ISPRD_data, field), value); }
};

TEST_F(YearEndTest, TheNextYearBecomesTheCurrentOneAndTwelveNewPeriodsFollow) {
  struct Case {
    const char* name;
    // The new period 13 starts the day after this date and runs to the end of the following month.
    // From 20271225 it starts on 20271226 and ends on 20280131, taking in the last days of
    // December; from period 14 on both cases agree. 2028 is a leap year, hence 20280229.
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
    // Rolling overwrites the periods, so each case gets a newly made company.
    TearDown();
    SetUp();
    set(3 * 24 - 1, c.oldEnd24);
    set(3 * 1, "Y");   // the old period 1 was locked
    set(3 * 13, "Y");  // the old period 13 too, and 14 open
    set(3 * 14, "N");
    // Kept before the roll, because period 13 is then given new dates.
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
    // Dates written as year, month, day sort as text, so this shows that no period reaches into
    // the next. The loop ends at 23, as period 24 has no successor.
    for (int p = 13; p < 24; ++p) EXPECT_LT(at(3 * p - 1), at(3 * (p + 1) - 2)) << p;
  }
}

// The first three characters decide, without regard to case: YESTERDAY passes, while a leading
// blank pushes the word out of place and fails.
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

namespace qvtest {
namespace {

TEST_F(YearEndTest, TheEndingInventoryMovesDownOneYear) {
  ASSERT_NE(UseGLINV(db), nullptr);
  FieldValues v = {{"ACCNUM", "1300"}};
  // Every field holds its own number, so a value read later tells which field it came from.
  for (int j = 3; j <= 39; ++j) v[f4name(d4fieldJ(db.GLINV_data, j))] = std::to_string(j);
  append(db.GLINV_data, v);
  ASSERT_EQ(RollEndingInventory(&db), 0);
  Writer w;
  DATA4* inv = w.open(data() + "/GLINV.DBF");
  d4top(inv);
  // Each amount comes from twelve fields further on: field 3 now holds 15 and field 27 holds 39.
  // The last twelve have no source and are cleared.
  for (int j = 3; j <= 27; ++j) EXPECT_EQ(f4double(d4fieldJ(inv, j)), j + 12) << j;
  for (int j = 28; j <= 39; ++j) EXPECT_EQ(f4double(d4fieldJ(inv, j)), 0) << j;
}

TEST_F(YearEndTest, AssetsTakeTheClosedYearIntoTheirAccumulatedDepreciationAndSpreadTheNextAgain) {
  ASSERT_NE(SelectFAMAS1(db), nullptr);
  // SL: 1000 + 12 x 100 = 2200, then 12000 x 10% = 1200 a year. APART adds its 300, booked up to
  // the closed year's last day, for 2500; KEPT is booked into the new year, so its 300 stays
  // apart. DB works on the falling balance: (10000 - 2000) x 20% = 1600, then 6400 x 20% = 1280.
  // DONE has only 0.01 left and spreads nothing.
  struct Case {
    const char *code, *method;
    double cost, salvage, rate, accmbf, perPeriod, apart;
    const char* apartTo;
    // Afterwards: accumulated, fields 20 and 21, sums of periods 1-12 and 13-24.
    double accumulated, apartAfter;
    const char* apartToAfter;
    double year1, year2;
  } cases[] = {
      {"SL", "1", 12000, 0, 10, 1000, 100, 0, "", 2200, 0, "", 1200, 1200},
      {"APART", "1", 12000, 0, 10, 1000, 100, 300, "20251231", 2500, 0, "", 1200, 1200},
      // Booked apart to March: January to March keep what they had.
      {"KEPT", "1", 12000, 0, 10, 1000, 100, 300, "20260331", 2200, 300, "20260331", 1200, 1200},
      {"DONE", "1", 1000, 0, 10, 999.99, 0, 0, "", 999.99, 0, "", 0, 0},
      {"DB", "2", 10000, 0, 20, 2000, 0, 0, "", 2000, 0, "", 1600, 1280},
  };
  for (const Case& c : cases) {
    FieldValues v = {{"FASCOD", c.code},           {"METHOD", c.method},     {"COSVAL", Num(c.cost)},
                     {"SALVAG", Num(c.salvage)},   {"RATE", Num(c.rate)},    {"ACCMBF", Num(c.accmbf)},
                     {"YTDAMT", Num(c.apart)},     {"LASCAL", c.apartTo},    {"DPRMONLY", "Y"}};
    // Fields 29 to 52 are the 24 periods, the closing year first; the first twelve are what goes
    // into the accumulated amount.
    for (int j = 29; j <= 52; ++j) v[f4name(d4fieldJ(db.FAMAS_data, j))] = Num(c.perPeriod);
    append(db.FAMAS_data, v);
  }
  ASSERT_EQ(BringForwardAssets(&db, nullptr), 0);
  Writer w;
  DATA4* assets = w.open(data() + "/FAMAS.DBF");
  d4tagSelect(assets, d4tag(assets, "FAMAS1"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // The key is as wide as the code field, so the code is padded to 15 characters to match
    // exactly.
    ASSERT_EQ(d4seek(assets, PadText(c.code, 15).c_str()), 0);
    EXPECT_NEAR(f4double(d4fieldJ(assets, 18)), c.accumulated, 0.005);
    EXPECT_NEAR(f4double(d4fieldJ(assets, 20)), c.apartAfter, 0.005);
    EXPECT_EQ(std::string(f4str(d4fieldJ(assets, 21))), PadText(c.apartToAfter, 8));
    double year1 = 0, year2 = 0;
    for (int j = 29; j <= 40; ++j) year1 += f4double(d4fieldJ(assets, j));
    for (int j = 41; j <= 52; ++j) year2 += f4double(d4fieldJ(assets, j));
    // Twelve rounded amounts are added up, so the tolerance is wider than for a single field.
    EXPECT_NEAR(year1, c.year1, 0.05);
    EXPECT_NEAR(year2, c.year2, 0.05);
  }
}

TEST_F(YearEndTest, RemarksOfAGoneOwnerGoWithAllTheirLinesAndAnItemsStay) {
  ASSERT_NE(UseARTRNRM(db), nullptr);
  // This code has 20 characters. A remark stores such a key in two parts, 12 in DOCNUM and 8 in
  // KEYTAIL, so both must be joined to find the item.
  addItem("BOLT-LONG-CODE-12345");
  append(db.APTRN_data, {{"RECTYP", "3"}, {"DOCNUM", "RR0000001"}, {"SUPCOD", "S1"}});
  const std::pair<const char*, const char*> remarks[] = {
      {"BOLT-LONG-CO", "DE-12345"},  // an item's 20-character key
      {"RR0000001", "@1"},            // a live document
      {"PO0000009", "@1"},            // an order removed earlier
      {"PO0000009", "@2"},
      {"GONE-ITEM-CO", "DE-12345"},  // an item no longer on file
  };
  for (const auto& [head, tail] : remarks) append(db.ARTRNRM_data, {{"DOCNUM", head}, {"KEYTAIL", tail}});
  ASSERT_EQ(PurgeOrphanRemarks(&db), 0);
  Writer w;
  DATA4* d = w.open(data() + "/ARTRNRM.DBF");
  std::vector<std::string> live;
  // Deleted records stay in the file until it is packed, so they are skipped here. With no tag
  // selected the rest come in the order they were added.
  for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
    if (!d4deleted(d)) live.push_back(std::string(f4str(d4fieldJ(d, 1))).substr(0, 9));
  EXPECT_EQ(live, (std::vector<std::string>{"BOLT-LONG", "RR0000001"}));
}

}  // namespace
}  // namespace qvtest
