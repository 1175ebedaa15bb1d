// Stock lines to the ledger: the voucher lines per movement code under the
// perpetual and the periodic method, with and without the account set's
// sales accounts; no posting without the ledger link; nothing written by an
// unchanged re-posting; a document's journal equals a fresh full posting,
// which finds the card lines as the saves left them.
#include "stock/stockpost.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "ledger/journal.h"
#include "stock_fixture.h"
#include "qvtable_stcrd.h"

namespace qvtest {
namespace {

// account -> signed amount (debit positive)
using Net = std::map<std::string, double>;

class PostingTest : public StockFixture, public ::testing::WithParamInterface<bool> {
 public:
  void SetUp() override {
    StockFixture::SetUp();
    setUpLedger(true, GetParam());
  }

  void setUpLedger(bool link, bool perpetual) { setUpLedgerCompany(link, perpetual); }

  static double Sum(const Net& n) {
    double s = 0;
    for (const auto& [a, v] : n) s += v;
    return s;
  }
};

static Net g_captured;
int Capture(CQVData*, int, const VoucherHeader*, const JournalLine* lines, int count, int) {
  for (int i = 0; i < count; ++i) {
    std::string account(lines[i].account, 15);
    while (!account.empty() && account.back() == ' ') account.pop_back();
    g_captured[account] += lines[i].side == '0' ? lines[i].amount : -lines[i].amount;
  }
  return 1;
}

TEST_P(PostingTest, LinesPerCode) {
  const bool perpetual = GetParam();
  struct Case {
    const char* set;
    Net purchase, sale, issue;
  };
  const Case cases[] = {
      {"AVS",
       perpetual ? Net{{"1300", 100}, {"L118", -100}} : Net{{"5300", 100}, {"L118", -100}},
       perpetual ? Net{{"5100", 20}, {"1300", -20}, {"4110", 50}, {"4100", -50}} : Net{{"4110", 50}, {"4100", -50}},
       perpetual ? Net{{"5100", 10}, {"1300", -10}} : Net{}},
      {"AVN",
       perpetual ? Net{{"L104", 100}, {"L118", -100}} : Net{},
       perpetual ? Net{{"L117", 20}, {"L104", -20}} : Net{},
       perpetual ? Net{{"L117", 10}, {"L104", -10}} : Net{}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    std::string item = "I" + std::to_string(++n), tag = std::to_string(n);
    addItem(item, c.set);
    ASSERT_EQ(addLine(item, "RR" + tag, "20260301", '0', 10, 100), 0);
    ASSERT_EQ(addLine(item, "IV" + tag, "20260310", '9', 2, 50), 0);
    ASSERT_EQ(addLine(item, "OU" + tag, "20260311", '6', 1, 0), 0);
    EXPECT_EQ(journal("RR" + tag), c.purchase);
    EXPECT_EQ(journal("IV" + tag), c.sale);
    EXPECT_EQ(journal("OU" + tag), c.issue);
    for (const char* doc : {"RR", "IV", "OU"}) EXPECT_NEAR(Sum(journal(doc + tag)), 0, 1e-9) << doc;
  }
  EXPECT_EQ(messages.numbers(), std::vector<int>{});
}

// A back-dated receipt re-costs the sale: the sale's voucher moves with
// it, and the journal equals a fresh posting of the document; an unchanged
// re-posting writes nothing.
TEST_P(PostingTest, JournalFollowsTheCard) {
  addItem("J", "AVS");
  ASSERT_EQ(addLine("J", "RR1", "20260301", '0', 10, 100), 0);
  ASSERT_EQ(addLine("J", "IV1", "20260310", '9', 4, 80), 0);
  ASSERT_EQ(addLine("J", "RR2", "20260305", '0', 10, 300), 0);
  if (GetParam()) {
    EXPECT_EQ(journal("IV1")["5100"], 80);  // 4 x 20
  }
  auto before = snapshot(data());
  ASSERT_EQ(changeLine("IV1", 4, 80), 0);
  auto after = snapshot(data());
  EXPECT_TRUE(before["GLJNLIT.DBF"] == after["GLJNLIT.DBF"]);
  EXPECT_TRUE(before["GLJNL.DBF"] == after["GLJNL.DBF"]);
  // The fresh posting, captured as the journal comparison captures it,
  // finds every card line as the saves left it: it writes nothing.
  const auto cards = snapshot(data())["STCRD.DBF"];
  for (const char* doc : {"RR1", "IV1", "RR2"}) {
    SCOPED_TRACE(doc);
    g_captured.clear();
    SetJournalCaptureHook(Capture);
    EXPECT_EQ(PostStockVoucher(&db, PadText(doc, 12).c_str(), nullptr), 0);
    SetJournalCaptureHook(nullptr);
    for (auto it = g_captured.begin(); it != g_captured.end();)
      it = std::fabs(it->second) < 0.005 ? g_captured.erase(it) : ++it;
    EXPECT_EQ(journal(doc), g_captured);
  }
  EXPECT_TRUE(snapshot(data())["STCRD.DBF"] == cards);
}

INSTANTIATE_TEST_SUITE_P(Perpetual, PostingTest, ::testing::Bool());

class NoLedgerTest : public PostingTest {
 public:
  void SetUp() override {
    StockFixture::SetUp();
    setUpLedger(false, true);
  }
};

TEST_F(NoLedgerTest, NothingIsPosted) {
  addItem("N", "AVS");
  ASSERT_EQ(addLine("N", "RR1", "20260301", '0', 10, 100), 0);
  ASSERT_EQ(addLine("N", "IV1", "20260310", '9', 4, 80), 0);
  EXPECT_EQ(PostStockVoucher(&db, PadText("IV1", 12).c_str(), nullptr), 0);
  Writer w;
  EXPECT_EQ(d4recCount(w.open(data() + "/GLJNLIT.DBF")), 0);
  ASSERT_TRUE(seekLine("IV1"));
  EXPECT_EQ(f4double(GetFldSTCRD(db)->postamt), 0);
}

}  // namespace
}  // namespace qvtest
