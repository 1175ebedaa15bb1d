// FIFO cards, set lines and transfer twins are written all or nothing: a
// back-dated receipt whose pass restarts at a returned receipt, re-costs a
// set's component and a transfer's twin fails at every write and every lock
// in turn, and a child is killed at its writes; the cards, balances and
// journal are as before each time, and as after the call that went
// through.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "data/company.h"
#include "data/writescope.h"
#include "stock/recalc.h"
#include "stock/stockio.h"
#include "stock_fixture.h"

namespace qvtest {
namespace {

class FifoFailureTest : public StockFixture {
 public:
  void SetUp() override {
    StockFixture::SetUp();
    setUpLedgerCompany(true, true, {{"LOC_COST", "Y"}});
  }

  std::string state() { return tablesState({"STCRD", "STLOC", "STMAS", "GLJNL", "GLJNLIT", "GLBAL"}); }

  void history() {
    addItem("F", "FIFO", {}, {"01", "02"});
    addItem("SET", "AVG", {{"STKTYP", "1"}}, {});
    append(db.STBOM_data, {{"PSTKCOD", "SET"}, {"SEQNUM", "1"}, {"STKCOD", "F"}, {"BOMQTY", "2"}});
    ASSERT_EQ(addLine("F", "RR1", "20260301", '0', 10, 100), 0);
    ASSERT_EQ(addLine("F", "RR2", "20260302", '0', 10, 150), 0);
    ASSERT_EQ(addLine("F", "RR3", "20260312", '7', 2, 20, {{"RETSTK", "Y"}, {"REFKEY", PadText("RR1", 12) + "001"}}),
              0);
    ASSERT_EQ(addLine("F", "OU1", "20260315", '4', 3, 0, {{"PEOPLE", "02"}}), 0);
    ASSERT_EQ(addLine("F", "IV1", "20260318", '9', 2, 80, {}, "02"), 0);
    ASSERT_EQ(addLine("SET", "IV2", "20260320", '9', 2, 500), 0);
    append(db.STCRD_data, {{"STKCOD", "F"}, {"LOCCOD", "01"}, {"DOCNUM", "RR0"}, {"SEQNUM", "001"},
                           {"DOCDAT", "20260201"}, {"POSOPR", "0"}, {"TRNQTY", "5"}, {"TFACTOR", "1"},
                           {"NETVAL", "200"}, {"UNITPR", "40"}});
  }
  int backDated() {
    EXPECT_TRUE(seekLine("RR0"));
    StockCardRecord r;
    LoadCardRecord(&db, &r);
    return RecalcStockCard(&db, kCardAdd, &r);
  }
  double cost(const std::string& doc, const std::string& item) {
    Writer w;
    DATA4* d = w.open(data() + "/STCRD.DBF");
    d4tagSelect(d, d4tag(d, "STCRD5"));
    if (d4seek(d, (PadText(doc, 12) + "001" + PadText(item, 20)).c_str()) != 0) return -1;
    return f4double(d4field(d, "XTRNVAL"));
  }
};

TEST_F(FifoFailureTest, EveryFailedWriteOrLockPutsEverythingBack) {
  history();
  expectFailuresPutBack({[&] { return state(); }, [&] { return backDated(); }}, 3000, [&] {
    // The receipt in front takes the first issues: the transfer, the sale at
    // the destination through the twin, and the set's component move.
    EXPECT_NEAR(cost("OU1", "F"), 120, 1e-9);  // 3 x 40.00
    EXPECT_NEAR(cost("IV1", "F"), 80, 1e-9);   // from the twin, 40.00 a unit
    EXPECT_NEAR(cost("IV2", "F"), 2 * 40 + 2 * 10, 1e-9);
    EXPECT_NEAR(cost("IV2", "SET"), 100, 1e-9);
  });
}

TEST_F(FifoFailureTest, KilledAtItsWritesTheCardsAreAsBefore) {
  history();
  CloseAllTables(&db);
  expectKilledWritesPutBack({[&] { return state(); }, [&] { return backDated(); }}, 11);
}

}  // namespace
}  // namespace qvtest
