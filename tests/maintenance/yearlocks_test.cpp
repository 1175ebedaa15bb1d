// Another program holding a table: the year end's check names the table's
// own group message and asks nothing; the customer recalculation says 4200
// and changes nothing. The other program is a second process.
#include <gtest/gtest.h>

#include "maintenance/partyrecalc.h"
#include "maintenance/yearrun.h"
#include "payables/ap_fixture.h"
#include "qvdef.h"
#include "forms/runlog.h"
#include "support/processes.h"

namespace qvtest {
namespace {

class YearLocksTest : public ApFixture {
 public:
  void SetUp() override {
    ApFixture::SetUp();
    setUpLedgerCompany(false, false);
    CloseAllTables(&db);
    // A log the set-up left open is no part of what a run changes.
    SetRunLogNotice(0);
    if (IsRunLogOpen()) CloseRunLog();
    messages.boxes.clear();
  }
  // The files that differ from an earlier snapshot.
  std::vector<std::string> changed(const std::map<std::string, std::string>& before) {
    std::vector<std::string> out;
    const auto now = snapshot(data());
    for (const auto& [name, bytes] : now)
      if (before.count(name) == 0 || before.at(name) != bytes) out.push_back(name);
    for (const auto& [name, bytes] : before)
      if (now.count(name) == 0) out.push_back(name);
    return out;
  }
};

TEST_F(YearLocksTest, ATableAnotherProgramHasOpenStopsTheYearEndWithItsGroupsMessage) {
  // The first check that needs the table names it: receivables, payables,
  // stock, ledger, assets.
  const std::pair<const char*, int> cases[] = {
      {"ARMAS", 4200}, {"ARBAL", 4205},   {"ARTRN", 4201},   {"OESO", 4204},    {"BKTRN", 4215},
      {"ISVAT", 4213}, {"ISTAX", 4255},   {"STCRD", 4247},   {"ARRCPIT", 4245}, {"APMAS", 4210},
      {"APBAL", 4242}, {"APTRN", 4211},   {"POPR", 4214},    {"APRCPCQ", 4250}, {"GLJNL", 1201},
      {"GLACC", 1200}, {"STMAS", 8850},   {"STLOC", 8851},   {"STTRN", 2132},   {"ISACC", 8855},
      {"GLPTT", 1206}, {"GLJNLIT", 1201}, {"GLBAL", 1200},   {"FAMAS", 2955},
  };
  lockWait.cancel = true;
  for (const auto& [table, message] : cases) {
    SCOPED_TRACE(table);
    const std::string path = data() + "/" + table + ".DBF";
    appendRecord(path, {});
    const auto files = snapshot(data());
    RecordHolder other(path, 1);
    messages.boxes.clear();
    EXPECT_EQ(CheckYearEndLocks(&db, 0), -1);
    EXPECT_EQ(messages.numbers(), std::vector<int>{message});
    EXPECT_EQ(error4code(&db.cb4), 0) << "the window's engine serves the next opening";
    other.letGo();
    CloseAllTables(&db);
    EXPECT_EQ(changed(files), std::vector<std::string>{});
  }
  lockWait.cancel = false;
  messages.boxes.clear();
  EXPECT_EQ(CheckYearEndLocks(&db, 0), 0) << ::testing::PrintToString(messages.numbers());
}

TEST_F(YearLocksTest, ACustomerAnotherProgramHoldsKeepsTheRecalculationFromChangingAnything) {
  appendRecord(data() + "/ARMAS.DBF", {{"CUSCOD", "C1"}, {"BALANCE", "123"}});
  appendRecord(data() + "/ARMAS.DBF", {{"CUSCOD", "C2"}, {"BALANCE", "7"}});
  appendRecord(data() + "/ARTRN.DBF",
               {{"RECTYP", "3"}, {"DOCNUM", "IV0000001"}, {"DOCDAT", "20260110"}, {"CUSCOD", "C2"}, {"NETAMT", "50"}});
  const auto files = snapshot(data());
  RecordHolder other(data() + "/ARMAS.DBF", 2);
  lockWait.cancel = true;
  EXPECT_EQ(RecalcArRange(&db, "", "\xF9\xF9\xF9\xF9\xF9\xF9\xF9\xF9\xF9\xF9", nullptr), -1);
  lockWait.cancel = false;
  ASSERT_FALSE(messages.boxes.empty());
  EXPECT_EQ(messages.boxes.front().number, 4200) << ::testing::PrintToString(messages.numbers());
  other.letGo();
  CloseAllTables(&db);
  EXPECT_EQ(changed(files), std::vector<std::string>{});
  // Once it is let go the same run goes through.
  messages.boxes.clear();
  EXPECT_EQ(RecalcArRange(&db, "", "\xF9\xF9\xF9\xF9\xF9\xF9\xF9\xF9\xF9\xF9", nullptr), 0);
  CloseAllTables(&db);
  EXPECT_NE(changed(files), std::vector<std::string>{});
}

}  // namespace
}  // namespace qvtest
