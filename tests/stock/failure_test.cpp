// A recalculation is all or nothing: a lock refused or a write failed at
// any point of the call leaves cards, balances and journal as they were
// with one message; a program killed at any write leaves them, after the
// next opening, as before; two processes posting to shared items keep
// every card equal to the calculator and every voucher balanced.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "data/company.h"
#include "data/writescope.h"
#include "stock/recalc.h"
#include "stock/stockio.h"
#include "stock_fixture.h"
#include "support/processes.h"

namespace qvtest {
namespace {

class FailureTest : public StockFixture {
 public:
  void SetUp() override {
    StockFixture::SetUp();
    setUpLedgerCompany(true, true);
  }

  // Cards, item and location records, journal and balances as one text.
  std::string state() { return tablesState({"STCRD", "STLOC", "STMAS", "GLJNL", "GLJNLIT", "GLBAL"}); }

  // Two items with a few lines each; the call under test is a back-dated
  // receipt whose pass re-costs, re-posts and re-balances the later lines
  // of both locations.
  void history() {
    addItem("F", "AVG", {}, {"01", "02"});
    ASSERT_EQ(addLine("F", "RR1", "20260301", '0', 10, 100), 0);
    ASSERT_EQ(addLine("F", "IV1", "20260310", '9', 4, 80, {}, "02"), 0);
    ASSERT_EQ(addLine("F", "IV2", "20260320", '9', 2, 50), 0);
    append(db.STCRD_data, {{"STKCOD", "F"}, {"LOCCOD", "02"}, {"DOCNUM", "RR2"}, {"SEQNUM", "001"},
                           {"DOCDAT", "20260305"}, {"POSOPR", "0"}, {"TRNQTY", "10"}, {"TFACTOR", "1"},
                           {"NETVAL", "300"}, {"UNITPR", "30"}});
  }
  int backDated() {
    EXPECT_TRUE(seekLine("RR2"));
    StockCardRecord r;
    LoadCardRecord(&db, &r);
    return RecalcStockCard(&db, kCardAdd, &r);
  }
};

// For n = 1, 2, ... the n-th write (then the n-th lock) of the call fails
// until the call has fewer: each failure answers -1 with one message and
// changes nothing; the call that finally succeeds gives the same result as
// one never failed.
TEST_F(FailureTest, EveryFailedWriteOrLockPutsEverythingBack) {
  history();
  expectFailuresPutBack({[&] { return state(); }, [&] { return backDated(); }}, 2000);
}

// A child killed at each write of the call: the next opening puts back
// what it had written.
TEST_F(FailureTest, KilledAtEveryWriteTheCardsAreAsBefore) {
  history();
  CloseAllTables(&db);
  expectKilledWritesPutBack({[&] { return state(); }, [&] { return backDated(); }}, 7);
}

// Two processes add 500 lines each to three shared items, some back-dated:
// every card equals the calculator, the item totals equal the cards, and
// every voucher balances. A line appended by one process waits for the item
// while the other's pass may go over it: neither pass may take its blank
// running state for the brought-forward balance.
TEST_F(FailureTest, TwoProcessesKeepTheCardsWhole) {
  constexpr int kLines = 500;
  for (const char* item : {"S1", "S2", "S3"}) addItem(item, "AVG", {{"STNPR", "1"}});
  CloseAllTables(&db);
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  auto children = ForkWaiting(go, 2, [&](int child) -> int {
    if (OpenCompanyData(&db) != 0) return 5;
    openStock();
    std::mt19937 rng(static_cast<unsigned>(child * 31 + 5));
    for (int i = 0; i < kLines; ++i) {
      const std::string item = "S" + std::to_string(1 + rng() % 3);
      const std::string doc = (rng() % 2 ? "RR" : "IV") + std::to_string(child) + std::to_string(100000 + i);
      char date[16];
      // Mostly in date order, one line in ten back-dated.
      int day = rng() % 10 == 0 ? static_cast<int>(rng() % (i + 1)) : i;
      std::snprintf(date, sizeof date, "2026%02d%02d", 1 + day / 28 % 12, 1 + day % 28);
      const bool receipt = doc[0] == 'R';
      const double qty = 1 + rng() % 5;
      const double amount = receipt ? (1 + rng() % 1000) / 10.0 * qty : 0;
      for (int attempt = 0;; ++attempt) {
        if (!seekLine(doc)) {
          // The document's line, appended as a document appends it.
          WriteScope save;
          DATA4* d = db.STCRD_data;
          d4blank(d);
          const FieldValues v = {{"STKCOD", item}, {"LOCCOD", "01"}, {"DOCNUM", doc}, {"SEQNUM", "001"},
                                 {"DOCDAT", date}, {"POSOPR", receipt ? "0" : "9"}, {"TRNQTY", Num(qty)},
                                 {"TFACTOR", "1"}, {"NETVAL", Num(amount)}};
          for (const auto& [name, value] : v) f4assign(d4field(d, name.c_str()), value.c_str());
          int appended = save.Append(d);
          int committed = save.Commit();
          if (committed != 0 || !seekLine(doc)) {
            error4set(&db.cb4, 0);
            if (attempt > 1000) {
              std::fprintf(stderr, "child %d %s: append %d commit %d seek %d\n", child, doc.c_str(), appended,
                           committed, seekLine(doc) ? 1 : 0);
              for (const std::string& e : reportedErrors()) std::fprintf(stderr, "  %s\n", e.c_str());
              return 6;
            }
            usleep(1000 + rng() % 4000);
            continue;
          }
        }
        StockCardRecord r;
        LoadCardRecord(&db, &r);
        if (RecalcStockCard(&db, kCardAdd, &r) != -1) break;
        // Another user holds the item, a balance or the journal: try again
        // (after the engine's box, as a user would), a while later each
        // time, so two passes that wait for each other's balances part.
        error4set(&db.cb4, 0);
        if (attempt > 1000) return 7;
        usleep(1000 + rng() % (4000 + 50000 * std::min(attempt, 20)));
      }
    }
    return 0;
  });
  ReleaseAndWait(go, children);
  ASSERT_EQ(OpenCompanyData(&db), 0);
  for (const char* item : {"S1", "S2", "S3"}) {
    SCOPED_TRACE(item);
    std::vector<CalcLine> lines;
    for (const StoredCard& s : card(item)) {
      ASSERT_NE(s.runkey.substr(0, 9), std::string(9, ' ')) << s.key;
      Writer w;
      DATA4* d = w.open(data() + "/STCRD.DBF");
      d4tagSelect(d, d4tag(d, "STCRD3"));
      ASSERT_EQ(d4seek(d, s.key.substr(9).c_str()), 0);
      lines.push_back({s.key, s.code, f4double(d4field(d, "TRNQTY")), f4double(d4field(d, "NETVAL"))});
    }
    EXPECT_GT(lines.size(), 200u);
    CalcResult expected = Calculate(lines, 1);
    for (const StoredCard& s : card(item)) {
      ASSERT_NEAR(s.value, expected.value[s.key], 0.001) << s.key;
      ASSERT_NEAR(s.runQty, expected.before[s.key].first, 0.001) << s.key;
    }
    auto totals = itemFields(item, {"TOTBAL", "TOTVAL"});
    EXPECT_NEAR(totals["TOTBAL"], expected.qty, 0.001);
    EXPECT_NEAR(totals["TOTVAL"], expected.total, 0.001);
  }
  // Every voucher balances.
  std::map<std::string, double> net;
  Writer w;
  DATA4* d = w.open(data() + "/GLJNLIT.DBF");
  for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) {
    if (d4deleted(d)) continue;
    double a = f4double(d4field(d, "AMOUNT"));
    net[f4str(d4field(d, "VOUCHER"))] += f4str(d4field(d, "SIDE"))[0] == '0' ? a : -a;
  }
  EXPECT_GT(net.size(), 900u);
  for (const auto& [voucher, sum] : net) EXPECT_NEAR(sum, 0, 0.001) << voucher;
}

}  // namespace
}  // namespace qvtest
