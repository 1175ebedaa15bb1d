// The ending inventory computed from the stock module: rows by account and
// department, a single period against all of them, stock without an account,
// and the run failing at each of its writes.
#include "ledger/glinvcalc.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "data/writescope.h"
#include "ledger_fixture.h"
#include "qvtable_glinv.h"
namespace qvtest {
namespace {

int g_failAt = 0;
int FailAt(int write, WriteScopeStage stage) { return stage == WriteScopeStage::BeforeChange && write == g_failAt ? -1 : 0; }

class GlInvCalcTest : public LedgerFixture {
 public:
  void SetUp() override {
    CompanyFixture::SetUp();
    std::filesystem::copy_file(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG/IS.TXT", program + "/THAI/IS.TXT",
                               std::filesystem::copy_options::overwrite_existing);
    writeCompany({{"LINKGL", "Y"}, {"ACCNUM04", "1290"}, {"LOC_GROUP", byDepartment() ? "Y" : "N"}});
    writePeriods();
    // Locations: L1 and L2 of department D1, L3 of D2.
    for (auto [loc, dep] : {std::pair{"L1", "D1"}, {"L2", "D1"}, {"L3", "D2"}})
      appendRecord(data() + "/ISTAB.DBF", {{"TABTYP", "21"}, {"TYPCOD", loc}, {"DEPCOD", dep}});
    appendRecord(data() + "/ISACC.DBF", {{"SETTYP", "S"}, {"ACCCOD", "G1"}, {"ACCNUM01", "1210"}});
    appendRecord(data() + "/ISACC.DBF", {{"SETTYP", "S"}, {"ACCCOD", "G2"}, {"ACCNUM01", "1220"}});
    appendRecord(data() + "/ISACC.DBF", {{"SETTYP", "S"}, {"ACCCOD", "G3"}});  // a group without inventory account
    item("A", "0", "G1");
    item("B", "0", "G2");
    item("S", "3", "G1");   // a service: no stock value
    item("N", "0", "");     // no account group
    item("M", "0", "G3");
    location("A", "L1", 100, {10, 0, 5});
    location("A", "L3", 50, {0, 20});
    location("B", "L2", 200, {-30});
    location("S", "L1", 999, {999});
    location("N", "L1", 7, {1});
    location("N", "L3", 3, {});
    location("M", "L2", 11, {0, 0, 2});
    // A row of an account no stock names keeps its values.
    appendRecord(data() + "/GLINV.DBF", {{"ACCNUM", "1999"}, {"BEGVAL", "5"}, {"ENDVAL03", "6"}});
    ASSERT_EQ(OpenCompanyData(&db), 0);
    ASSERT_NE(UseGLINV(db), nullptr);
    messages.boxes.clear();
  }
  void TearDown() override {
    SetWriteScopeTestHook(nullptr);
    LedgerFixture::TearDown();
  }
  virtual bool byDepartment() const { return false; }

  void item(const char* code, const char* kind, const char* group) {
    appendRecord(data() + "/STMAS.DBF", {{"STKCOD", code}, {"STKTYP", kind}, {"ACCCOD", group}});
  }
  void location(const char* code, const char* loc, double opening, std::vector<double> moves) {
    std::map<std::string, std::string> r{{"STKCOD", code}, {"LOCCOD", loc}, {"OPNVAL", std::to_string(opening)}};
    for (size_t n = 0; n < moves.size(); ++n) {
      char name[8];
      std::snprintf(name, sizeof name, "VAL%02zu", n + 1);
      r[name] = std::to_string(moves[n]);
    }
    appendRecord(data() + "/STLOC.DBF", r);
  }

  // account|department -> fields BEGVAL, ENDVAL01 .. ENDVAL24.
  std::map<std::string, std::vector<double>> rows() {
    std::map<std::string, std::vector<double>> out;
    Writer w;
    DATA4* d = w.open(data() + "/GLINV.DBF");
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) {
      if (d4deleted(d)) continue;
      std::vector<double> v;
      v.push_back(f4double(d4field(d, "BEGVAL")));
      for (int n = 1; n <= 24; ++n) {
        char name[12];
        std::snprintf(name, sizeof name, "ENDVAL%02d", n);
        v.push_back(f4double(d4field(d, name)));
      }
      const std::string key = Trim(f4str(d4field(d, "ACCNUM"))) + "|" + Trim(f4str(d4field(d, "DEPCOD")));
      EXPECT_EQ(out.count(key), 0u) << key << " twice";
      out[key] = v;
    }
    return out;
  }
  static std::string Trim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
  static std::vector<double> Series(std::vector<double> firstValues) {
    std::vector<double> v = firstValues;
    v.resize(25, firstValues.empty() ? 0 : firstValues.back());
    return v;
  }
};

class GlInvCalcByDepartmentTest : public GlInvCalcTest {
 public:
  bool byDepartment() const override { return true; }
};

TEST_F(GlInvCalcTest, AllPeriodsGiveOneRowPerAccountAndStockWithoutAccountGoesToTheLink) {
  ASSERT_EQ(CalcEndingInventory(&db, -1, false), 0);
  auto r = rows();
  // A: 150 opening; +10 in 1, +20 in 2, +5 in 3.
  EXPECT_EQ(r["1210|"], Series({150, 160, 180, 185}));
  EXPECT_EQ(r["1220|"], Series({200, 170}));
  // N (no group: 10 + 1) and M (group without account: 11 + 2 in 3).
  EXPECT_EQ(r["1290|"], Series({21, 22, 22, 24}));
  EXPECT_EQ(r["1999|"][0], 5);
  EXPECT_EQ(r["1999|"][3], 6);
  EXPECT_EQ(r.size(), 4u);
  // 2176 names the item without a group once, not the one whose group lacks an account.
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgNoAccountGroup});

  // Run again: nothing is counted twice.
  ASSERT_EQ(CalcEndingInventory(&db, -1, false), 0);
  EXPECT_EQ(rows(), r);
}

TEST_F(GlInvCalcTest, ASinglePeriodWritesOnlyItsField) {
  ASSERT_EQ(CalcEndingInventory(&db, 2, false), 0);
  auto r = rows();
  std::vector<double> expected(25, 0);
  expected[2] = 180;
  EXPECT_EQ(r["1210|"], expected);
  // Period 24 is computed too; beyond it the run is refused.
  ASSERT_EQ(CalcEndingInventory(&db, 24, false), 0);
  EXPECT_EQ(rows()["1210|"][24], 185);
  EXPECT_EQ(rows()["1210|"][2], 180);
  EXPECT_EQ(rows()["1210|"][1], 0);
  EXPECT_EQ(CalcEndingInventory(&db, 25, false), -1);
  EXPECT_EQ(CalcEndingInventory(&db, -2, false), -1);
}

TEST_F(GlInvCalcByDepartmentTest, AnItemInTwoDepartmentsGivesTwoRows) {
  ASSERT_EQ(CalcEndingInventory(&db, -1, true), 0);
  auto r = rows();
  EXPECT_EQ(r["1210|D1"], Series({100, 110, 110, 115}));
  EXPECT_EQ(r["1210|D2"], Series({50, 50, 70}));
  EXPECT_EQ(r["1220|D1"], Series({200, 170}));
  EXPECT_EQ(r["1290|"], Series({21, 22, 22, 24}));
  EXPECT_EQ(r.count("1210|"), 0u);
}

TEST_F(GlInvCalcByDepartmentTest, ARunFailingAtAnyWriteLeavesTheFileAsItWas) {
  ASSERT_EQ(CalcEndingInventory(&db, -1, true), 0);
  // Change the stock, then fail the next run at each write in turn.
  location("A", "L2", 1000, {});
  const auto before = rows();
  for (g_failAt = 1;; ++g_failAt) {
    SetWriteScopeTestHook(&FailAt);
    const int rc = CalcEndingInventory(&db, -1, true);
    SetWriteScopeTestHook(nullptr);
    if (rc == 0) break;
    EXPECT_EQ(rows(), before) << "failed at write " << g_failAt;
    ASSERT_LT(g_failAt, 20);
  }
  EXPECT_GT(g_failAt, 3);
  EXPECT_EQ(rows()["1210|D1"][0], 1100);
}

}  // namespace
}  // namespace qvtest
