// A document's stock lines posted in full by PostStockVoucher, line by
// line as the writer receives them (number, account, side, amount to the
// satang), for the codes of returns, purchase returns, non-stock sales,
// ledger-only lines and receipts without invoice; and what happens when an
// account the rules need is blank.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "ledger/journal.h"
#include "stock/stockpost.h"
#include "stock_fixture.h"

namespace qvtest {
namespace {

struct Posted {
  int no;
  std::string account;
  char side;
  double amount;
  bool operator==(const Posted& o) const {
    return no == o.no && account == o.account && side == o.side && std::fabs(amount - o.amount) < 0.005;
  }
};
void PrintTo(const Posted& p, std::ostream* os) { *os << p.no << " " << p.account << " " << p.side << " " << p.amount; }

std::vector<Posted> g_lines;
std::vector<std::string> g_descriptions;
int Capture(CQVData*, int, const VoucherHeader*, const JournalLine* lines, int count, int) {
  for (int i = 0; i < count; ++i) {
    std::string account(lines[i].account, 15), text(lines[i].description, 50);
    while (!account.empty() && account.back() == ' ') account.pop_back();
    while (!text.empty() && text.back() == ' ') text.pop_back();
    g_lines.push_back({lines[i].lineNo, account, lines[i].side, lines[i].amount});
    g_descriptions.push_back(text);
  }
  return 1;
}

class VoucherTest : public StockFixture, public ::testing::WithParamInterface<bool> {
 public:
  void SetUp() override {
    StockFixture::SetUp();
    setUpLedgerCompany(true, GetParam());
    appendRecord(data() + "/ARMAS.DBF", {{"CUSCOD", "C1"}, {"CUSNAM", "Somchai Shop"}});
    appendRecord(data() + "/APMAS.DBF", {{"SUPCOD", "S1"}, {"SUPNAM", "Siam Supply"}});
  }
  void TearDown() override {
    SetJournalCaptureHook(nullptr);
    StockFixture::TearDown();
  }
  // The document posted afresh, as the writer receives it.
  std::vector<Posted> post(const std::string& doc) {
    g_lines.clear();
    g_descriptions.clear();
    SetJournalCaptureHook(Capture);
    EXPECT_EQ(PostStockVoucher(&db, PadText(doc, 12).c_str(), nullptr), 0);
    SetJournalCaptureHook(nullptr);
    return g_lines;
  }
  static double Balance(const std::vector<Posted>& lines) {
    double sum = 0;
    for (const Posted& p : lines) sum += p.side == '0' ? p.amount : -p.amount;
    return sum;
  }
};

// Each case: 10 bought for 100 (average 10), then the line under test.
// Accounts: set AVS 1300 inventory, 5100 cost of sales, 4100 sales, 4200
// sales returns, 5300 purchases, 5400 purchase returns; set AVN none; the
// IV type's credit-sales account 4110; link slots L1nn.
TEST_P(VoucherTest, LinesPerCode) {
  const bool perpetual = GetParam();
  struct Case {
    const char* name;
    const char* set;
    const char* type;
    char code;
    const char* doc;
    double qty, amount;
    FieldValues more;
    std::vector<Posted> perpetual, periodic;
    bool applied = true;  // the line step posts it too (else only the document's posting)
  };
  const std::vector<Posted> none;
  const Case cases[] = {
      {"sales return back in stock", "AVS", "0", '2', "IV", 2, 60, {{"RETSTK", "Y"}},
       {{8, "1300", '0', 20}, {9, "5100", '1', 20}, {1, "4200", '0', 60}, {1, "L113", '1', 60}},
       {{1, "4200", '0', 60}, {1, "L113", '1', 60}}},
      {"sales return of value only", "AVS", "0", '2', "IV", 2, 60, {},
       {{1, "4200", '0', 60}, {1, "L113", '1', 60}},
       {{1, "4200", '0', 60}, {1, "L113", '1', 60}}},
      {"sales return, no set accounts", "AVN", "0", '2', "IV", 3, 45.5, {{"RETSTK", "Y"}},
       {{8, "L104", '0', 30}, {9, "L117", '1', 30}}, none},
      // Perpetual: the entered amount leaves at the supplier's side, the
      // average cost leaves inventory, the rest is the cost variance.
      {"purchase return with goods", "AVS", "0", '7', "RR", 3, 45, {{"RETSTK", "Y"}},
       {{2, "L117", '0', 45}, {6, "1300", '1', 30}, {2, "5100", '1', 15}},
       {{2, "L119", '0', 30}, {6, "5400", '1', 30}}},
      {"purchase return below cost", "AVS", "0", '7', "RR", 3, 24.99, {{"RETSTK", "Y"}},
       {{2, "L117", '0', 24.99}, {6, "1300", '1', 30}, {2, "5100", '0', 5.01}},
       {{2, "L119", '0', 30}, {6, "5400", '1', 30}}},
      {"purchase return of value only", "AVS", "0", '7', "RR", 3, 12.34, {},
       {{2, "L117", '0', 12.34}, {6, "1300", '1', 12.34}},
       {{2, "L119", '0', 12.34}, {6, "5400", '1', 12.34}}},
      // Without a cost-of-sales account the variance goes to the slot that
      // stands in for it.
      {"purchase return, no set accounts", "AVN", "0", '7', "RR", 3, 45, {{"RETSTK", "Y"}},
       {{2, "L117", '0', 45}, {6, "L104", '1', 30}, {2, "L117", '1', 15}}, none},
      {"no-stock line of a service", "AVS", "3", '<', "IV", 3, 40, {},
       {{5, "1300", '0', 15}, {1, "5100", '1', 15}, {5, "L124", '0', 40}, {5, "4100", '1', 40}},
       {{5, "1300", '0', 15}, {1, "5100", '1', 15}, {5, "L124", '0', 40}, {5, "4100", '1', 40}}},
      {"no-stock line of a stock item", "AVS", "0", '<', "IV", 3, 40, {}, none, none},
      {"ledger-only sale", "AVS", "0", '=', "IV", 0, 40.01, {},
       {{5, "L112", '0', 40.01}, {5, "4100", '1', 40.01}},
       {{5, "L112", '0', 40.01}, {5, "4100", '1', 40.01}}},
      {"ledger-only sale, no sales account", "AVN", "0", '=', "IV", 0, 40, {}, none, none},
      {"receipt without invoice, service", "AVS", "3", '>', "RR", 1, 15.75, {},
       {{1, "1300", '0', 15.75}, {2, "L124", '1', 15.75}},
       {{1, "1300", '0', 15.75}, {2, "L124", '1', 15.75}}},
      {"receipt without invoice, stock item", "AVS", "0", '>', "RR", 2, 0, {{"XTRNVAL", "18.5"}},
       {{1, "L124", '0', 18.5}, {2, "L118", '1', 18.5}}, none, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string item = "V" + std::to_string(++n), tag = std::to_string(n);
    addItem(item, c.set, {{"STKTYP", c.type}, {"STNPR", "5"}});
    ASSERT_EQ(addLine(item, "RR0" + tag, "20260301", '0', 10, 100), 0);
    std::string doc = c.doc + std::string("9") + tag;
    FieldValues more = c.more;
    more["PEOPLE"] = c.doc[0] == 'I' ? "C1" : "S1";
    ASSERT_EQ(addLine(item, doc, "20260310", c.code, c.qty, c.amount, more), 0);
    messages.boxes.clear();
    std::vector<Posted> lines = post(doc);
    EXPECT_EQ(lines, perpetual ? c.perpetual : c.periodic);
    EXPECT_NEAR(Balance(lines), 0, 0.001);
    EXPECT_EQ(messages.numbers(), std::vector<int>{});
    // The journal holds what a fresh posting gives, netted by account.
    if (!c.applied) continue;
    std::map<std::string, double> net;
    for (const Posted& p : lines) net[p.account] += p.side == '0' ? p.amount : -p.amount;
    for (auto it = net.begin(); it != net.end();) it = std::fabs(it->second) < 0.005 ? net.erase(it) : ++it;
    EXPECT_EQ(journal(doc), net);
  }
}

// The descriptions of a first posting: the document type's message over
// the card line and the customer or supplier of the line.
TEST_P(VoucherTest, Descriptions) {
  addItem("D", "AVS");
  ASSERT_EQ(addLine("D", "RR1", "20260301", '0', 10, 100, {{"PEOPLE", "S1"}}), 0);
  ASSERT_EQ(addLine("D", "IV1", "20260310", '9', 1, 20, {{"PEOPLE", "C1"}}), 0);
  ASSERT_EQ(addLine("D", "RR2", "20260311", '7', 1, 10, {{"PEOPLE", "S1"}}), 0);
  ASSERT_EQ(addLine("D", "IV2", "20260312", '2', 1, 20, {{"PEOPLE", "C1"}}), 0);
  post("IV1");
  ASSERT_FALSE(g_descriptions.empty());
  for (const std::string& d : g_descriptions) EXPECT_EQ(d, "Credit sale Somchai Shop");
  post("RR2");
  ASSERT_FALSE(g_descriptions.empty());
  for (const std::string& d : g_descriptions) EXPECT_EQ(d, "Purchase return Siam Supply");
  post("IV2");
  ASSERT_FALSE(g_descriptions.empty());
  for (const std::string& d : g_descriptions) EXPECT_EQ(d, "Credit note Somchai Shop");
  post("RR1");
  ASSERT_FALSE(g_descriptions.empty());
  for (const std::string& d : g_descriptions) EXPECT_EQ(d, "Credit purchase Siam Supply");
  // A sale on a document type without a message of its own: no description
  // (its revenue transfer has no account there, so only the perpetual cost
  // lines post).
  ASSERT_EQ(addLine("D", "OU1", "20260313", '9', 1, 20, {{"PEOPLE", "C1"}}), 0);
  post("OU1");
  if (!GetParam()) {
    EXPECT_TRUE(g_descriptions.empty());
    return;
  }
  ASSERT_FALSE(g_descriptions.empty());
  for (const std::string& d : g_descriptions) EXPECT_EQ(d, "");
}

// A pair of lines whose account is blank is not posted, with one warning
// that names the item and the missing account; the rest of the line posts.
TEST_P(VoucherTest, BlankAccountsAreNamed) {
  struct Case {
    const char* name;
    const char* type;
    char code;
    const char* doc;
    double qty, amount;
    std::vector<Posted> expected;
    std::string warning;
  };
  const Case cases[] = {
      // The revenue transfer of a service sale has no sales account to go
      // to: the amount stays on the document's sales account.
      {"service sale", "3", '9', "IV", 1, 40, {}, "ISACC->ACCNUM03 (AVN)"},
      {"service purchase", "3", '0', "RR", 2, 30, {}, "ISACC->ACCNUM01 (AVN)"},
      {"service sales return", "3", '2', "IV", 1, 25, {}, "ISACC->ACCNUM03 (AVN)"},
      {"income item receipt without invoice", "4", '>', "RR", 1, 12, {}, "ISACC->ACCNUM01 (AVN)"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string item = "B" + std::to_string(++n), doc = c.doc + std::string("8") + std::to_string(n);
    addItem(item, "AVN", {{"STKTYP", c.type}, {"STNPR", "5"}});
    messages.boxes.clear();
    ASSERT_EQ(addLine(item, doc, "20260310", c.code, c.qty, c.amount), 0);
    // Shown when the line is applied, and again when the document is posted.
    ASSERT_EQ(messages.numbers(), std::vector<int>{2110});
    messages.boxes.clear();
    EXPECT_EQ(post(doc), c.expected);
    ASSERT_EQ(messages.numbers(), std::vector<int>{2110});
    const std::string text = messages.boxes[0].text;
    EXPECT_NE(text.find("Item " + item + ":"), std::string::npos) << text;
    EXPECT_NE(text.find(c.warning), std::string::npos) << text;
    EXPECT_NE(text.find(doc), std::string::npos) << text;
    EXPECT_TRUE(journal(doc).empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Perpetual, VoucherTest, ::testing::Bool());

// A company whose cost-of-sales link account is blank: a back-dated receipt
// that re-costs three sales names the missing account once, not per sale.
class BlankSlotTest : public StockFixture {
 public:
  void SetUp() override {
    StockFixture::SetUp();
    setUpLedgerCompany(true, true, {{"ACCNUM17", ""}});
  }
};

TEST_F(BlankSlotTest, APassNamesTheAccountOnce) {
  addItem("K", "AVN");
  ASSERT_EQ(addLine("K", "RR1", "20260301", '0', 10, 100), 0);
  for (const char* doc : {"IV1", "IV2", "IV3"}) {
    messages.boxes.clear();
    ASSERT_EQ(addLine("K", doc, "20260310", '9', 1, 0), 0);
    EXPECT_EQ(messages.numbers(), std::vector<int>{2110});
  }
  messages.boxes.clear();
  ASSERT_EQ(addLine("K", "RR2", "20260305", '0', 10, 300), 0);
  ASSERT_EQ(messages.numbers(), std::vector<int>{2110});
  EXPECT_NE(messages.boxes[0].text.find("ISINFO->ACCNUM17"), std::string::npos) << messages.boxes[0].text;
  EXPECT_EQ(journal("RR2"), (std::map<std::string, double>{{"L104", 300}, {"L118", -300}}));
  for (const char* doc : {"IV1", "IV2", "IV3"}) EXPECT_TRUE(journal(doc).empty()) << doc;
}

}  // namespace
}  // namespace qvtest
