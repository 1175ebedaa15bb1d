// Ledger balances: the queries, the lazy rebuild under the record's lock,
// the full rebuild with and without purge, and a property test of random
// postings, changes, cancels and deletes against the journal itself.
#include "ledger/balances.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "base/progress.h"
#include "data/company.h"
#include "forms/runlog.h"
#include "ledger/accnumchange.h"
#include "ledger/glacc.h"
#include "ledger/journal.h"
#include "ledger_fixture.h"

namespace qvtest {
namespace {

std::string K(const char* acc, const char* dep = "") { return PadText(acc, 15) + PadText(dep, 4); }

class BalancesTest : public LedgerFixture {
 public:
  void setBalanceFields(const std::string& key, const FieldValues& values) {
    ASSERT_TRUE(seekBalance(key));
    DATA4* b = db.GLBAL_data;
    for (const auto& [name, value] : values) f4assignDouble(d4field(b, name.c_str()), std::stod(value));
    ASSERT_EQ(d4write(b, d4recNo(b), 0), 0);
    d4unlock(b);
  }
};

TEST_F(BalancesTest, OpeningAndPeriodBalances) {
  setBalanceFields(K("1100"), {{"BEGLY", "1000"}, {"DEBIT1LY", "500"}, {"CREDIT3LY", "200"}, {"DEBITCLS", "100"}});
  ASSERT_TRUE(seekBalance(K("1100")));
  EXPECT_DOUBLE_EQ(GetOpeningBalance(&db), 1400);
  EXPECT_DOUBLE_EQ(GetBalanceAtPeriod(&db, 0), 1400);
  EXPECT_DOUBLE_EQ(GetBalanceAtDate(&db, "20251231"), 1400);
  ASSERT_EQ(post(0, "IV0000001", "20260210", {L("1100", "", '0', 100.10), L("4200", "", '1', 100.10)}), 1);
  ASSERT_EQ(post(0, "IV0000002", "20260420", {L("1100", "", '1', 0.10), L("4200", "", '0', 0.10)}), 1);
  ASSERT_TRUE(seekBalance(K("1100")));
  EXPECT_DOUBLE_EQ(GetBalanceAtPeriod(&db, 1), 1400);
  EXPECT_DOUBLE_EQ(GetBalanceAtPeriod(&db, 3), 1500.10);
  EXPECT_DOUBLE_EQ(GetBalanceAtPeriod(&db, 24), 1500);
  EXPECT_DOUBLE_EQ(GetBalanceAtDate(&db, "20260419"), 1500.10);
  EXPECT_DOUBLE_EQ(GetBalanceAtDate(&db, "20260420"), 1500);
  double d = 0, c = 0;
  EXPECT_EQ(GetPeriodRangeTotals(&db, -11, 30, &d, &c), 0);
  EXPECT_DOUBLE_EQ(d, 600.10);
  EXPECT_DOUBLE_EQ(c, 200.10);
  EXPECT_EQ(GetPeriodRangeTotals(&db, 3, 2, &d, &c), -1);
  // A record with a blank account answers zero.
  setBalanceFields(K(""), {{"BEGLY", "5"}});
  EXPECT_DOUBLE_EQ(GetBalanceAtPeriod(&db, 3), 0);
  EXPECT_EQ(GetMovementBetweenDates(&db, "20260101", "20261231", &d, &c), -1);
}

TEST_F(BalancesTest, MovementsBetweenDatesUseTheCacheForWholePeriods) {
  ASSERT_EQ(post(0, "A1", "20260209", {L("1100", "", '0', 1), L("4200", "", '1', 1)}), 1);
  ASSERT_EQ(post(0, "A2", "20260210", {L("1100", "", '0', 2), L("4200", "", '1', 2)}), 1);
  ASSERT_EQ(post(0, "A3", "20260220", {L("1100", "", '0', 4), L("4200", "", '1', 4)}), 1);
  ASSERT_EQ(post(0, "A4", "20260221", {L("1100", "", '0', 8), L("4200", "", '1', 8)}), 1);
  ASSERT_EQ(post(0, "A5", "20260415", {L("1100", "", '1', 16), L("4200", "", '0', 16)}), 1);
  ASSERT_EQ(post(0, "A6", "20260531", {L("1100", "", '0', 32), L("4200", "", '0', -32)}), 1);
  ASSERT_TRUE(seekBalance(K("1100")));
  double d = 0, c = 0;
  ASSERT_EQ(GetMovementBetweenDates(&db, "20260210", "20260220", &d, &c), 0);
  EXPECT_DOUBLE_EQ(d, 6);
  // Periods 3 to 5 come from the cache: a figure planted there shows.
  ASSERT_EQ(GetMovementBetweenDates(&db, "20260210", "20260531", &d, &c), 0);
  EXPECT_DOUBLE_EQ(d, 46);
  EXPECT_DOUBLE_EQ(c, 16);
  EXPECT_EQ(balances()[K("1100")].status.substr(0, 5), "  111");
  setBalanceFields(K("1100"), {{"DEBIT4", "1000"}});
  ASSERT_TRUE(seekBalance(K("1100")));
  ASSERT_EQ(GetMovementBetweenDates(&db, "20260210", "20260531", &d, &c), 0);
  EXPECT_DOUBLE_EQ(d, 1046);
  EXPECT_EQ(GetMovementBetweenDates(&db, "20260301", "20260201", &d, &c), -1);
}

TEST_F(BalancesTest, UnpostedAndCancelledVouchersCountNothing) {
  SetAuditMode(true);
  ASSERT_EQ(post(0, "U1", "20260110", {L("1100", "", '0', 5), L("4200", "", '1', 5)}), 1);
  SetAuditMode(false);
  ASSERT_EQ(post(0, "C1", "20260110", {L("1100", "", '0', 7), L("4200", "", '1', 7)}), 1);
  ASSERT_EQ(post(4, "C1", "20260110", {}), 1);
  ASSERT_EQ(post(0, "P1", "20260110", {L("1100", "", '0', 11), L("4200", "", '1', 11)}), 1);
  EXPECT_EQ(totals(K("1100"), 1), (std::pair<double, double>{11, 0}));
  // The full rebuild, which learns every voucher's status in one pass
  // before it walks the lines, gives the same verdicts; a line of a voucher
  // that does not exist counts nothing either.
  ASSERT_EQ(post(0, "P2", "20260215", {L("1100", "", '1', 2), L("4200", "", '0', 2)}), 1);
  appendRecord(data() + "/GLJNLIT.DBF", {{"VOUCHER", "LOST"}, {"VOUDAT", "20260105"}, {"ACCNUM", "1100"},
                                         {"SIDE", "0"}, {"AMOUNT", "13"}});
  CloseAllTables(&db);
  RebuildGlBalancePeriods(&db, 1, 12, 0, nullptr);
  auto b = balances();
  EXPECT_DOUBLE_EQ(b[K("1100")].debit[1], 11);
  EXPECT_DOUBLE_EQ(b[K("1100")].credit[2], 2);
  EXPECT_DOUBLE_EQ(b[K("4200")].credit[1], 11);
  EXPECT_DOUBLE_EQ(b[K("4200")].debit[2], 2);
  EXPECT_EQ(b[K("1100")].status.substr(0, 12), std::string(12, '1'));
}

TEST_F(BalancesTest, ALockedRecordIsAnsweredFromTheJournalAndStaysStale) {
  ASSERT_EQ(post(0, "P1", "20260110", {L("1100", "", '0', 11), L("4200", "", '1', 11)}), 1);
  Writer other;
  DATA4* b = other.open(data() + "/GLBAL.DBF");
  ASSERT_EQ(d4top(b), 0);
  long rec = 0;
  for (int rc = d4top(b); rc == 0 && !d4eof(b); rc = d4skip(b, 1))
    if (std::string(f4str(d4field(b, "ACCNUM"))) == PadText("1100", 15)) rec = d4recNo(b);
  ASSERT_EQ(d4lock(b, rec), 0);
  EXPECT_EQ(totals(K("1100"), 1), (std::pair<double, double>{11, 0}));
  EXPECT_EQ(balances()[K("1100")].status[0], ' ');
  d4unlock(b);
  EXPECT_EQ(totals(K("1100"), 1), (std::pair<double, double>{11, 0}));
  EXPECT_EQ(balances()[K("1100")].status[0], '1');
}

TEST_F(BalancesTest, RebuildKeepsWhatTheJournalNeedsAndPurgesTheRest) {
  // A line carries a department the account does not take.
  ASSERT_EQ(post(0, "P1", "20260110", {L("1100", "D1", '0', 3), L("4100", "D1", '1', 3)}), 1);
  // An unused department record of an account without departments, and of
  // a code that is no department any more.
  setBalanceFields(K("1200", "D2"), {});
  setBalanceFields(K("4100", "ZZ"), {});
  appendRecord(data() + "/GLACC.DBF", {{"ACCNUM", "1300"}, {"ACCTYP", "0"}});
  CloseAllTables(&db);
  std::vector<std::string> log;
  static std::vector<std::string>* sink = nullptr;
  sink = &log;
  SetBalanceRunLogSink([](int n, const std::string& text) { sink->push_back(std::to_string(n) + " " + text); });
  RebuildGlBalancePeriods(&db, 1, 24, 1, nullptr);
  auto b = balances();
  EXPECT_TRUE(b.count(K("1100", "D1")));
  EXPECT_DOUBLE_EQ(b[K("1100", "D1")].debit[1], 3);
  EXPECT_FALSE(b.count(K("1200", "D2")));
  EXPECT_TRUE(b.count(K("4100", "ZZ")));
  EXPECT_TRUE(messages.boxes.empty());
  // The second record of account 1300 is gone.
  int count1300 = 0;
  {
    Writer w;
    DATA4* d = w.open(data() + "/GLACC.DBF");
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
      if (!d4deleted(d) && std::string(f4str(d4field(d, "ACCNUM"))) == PadText("1300", 15)) ++count1300;
  }
  EXPECT_EQ(count1300, 1);
  RebuildGlPeriodsFromJournal(&db, nullptr, 1, 12, 1);
  EXPECT_FALSE(balances().count(K("4100", "ZZ")));
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgRebuildPurged});
  SetBalanceRunLogSink(nullptr);
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log[0].substr(0, 4), "321 ");
  // The account count is kept for the progress range.
  EXPECT_EQ(std::stol(readField(data() + "/ISINFO.DBF", "GLPOSTCNT")), 52);
}

TEST_F(BalancesTest, ALineWithoutVoucherIsLogged) {
  appendRecord(data() + "/GLJNLIT.DBF", {{"VOUCHER", "LOST"}, {"VOUDAT", "20260105"}, {"ACCNUM", "1100"},
                                         {"SIDE", "0"}, {"AMOUNT", "5"}});
  std::vector<std::string> log;
  static std::vector<std::string>* sink = nullptr;
  sink = &log;
  SetBalanceRunLogSink([](int n, const std::string& text) { sink->push_back(std::to_string(n) + " " + text); });
  RebuildGlBalancePeriods(&db, 1, 12, 0, nullptr);
  SetBalanceRunLogSink(nullptr);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1], "1937 Voucher LOST         of a journal line dated 05/01/2026 does not exist.");
  EXPECT_DOUBLE_EQ(balances()[K("1100")].debit[1], 0);
}

// Random postings, changes (mode 2 then 3 in one save), cancels and
// deletes, with the audit setting on and off and queries in between.
TEST_F(BalancesTest, PropertyBalancesFollowTheJournal) {
  std::mt19937 rng(20261214);
  struct Target {
    const char* account;
    const char* dept;
  };
  const std::vector<Target> targets = {{"1100", ""}, {"1200", ""},  {"1300", ""},   {"2100", ""},
                                       {"4100", ""}, {"4100", "D1"}, {"5100", "D1"}, {"5100", "D2"},
                                       {"4200", ""}, {"2200", ""}};
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  auto randomLines = [&]() {
    std::vector<JournalLine> lines;
    int n = 2 + pick(4);
    double sum = 0;
    for (int i = 0; i < n - 1; ++i) {
      const Target& t = targets[static_cast<size_t>(pick(static_cast<int>(targets.size())))];
      double a = (1 + pick(2000000)) / 100.0;
      if (pick(5) == 0) a = -a;
      char side = pick(2) ? '0' : '1';
      sum += side == '0' ? a : -a;
      lines.push_back(L(t.account, t.dept, side, a));
    }
    const Target& t = targets[static_cast<size_t>(pick(static_cast<int>(targets.size())))];
    lines.push_back(L(t.account, t.dept, '1', sum));
    return lines;
  };
  auto randomDate = [&]() {
    char d[16];
    std::snprintf(d, sizeof d, "2026%02d%02d", 1 + pick(12), 1 + pick(28));
    return std::string(d);
  };
  auto checkFlagged = [&]() {
    auto sums = journalSums();
    for (const auto& [key, b] : balances())
      for (int p = 1; p <= 24; ++p)
        if (b.status[static_cast<size_t>(p - 1)] == '1') {
          auto s = sums.count({key, p}) ? sums.at({key, p}) : std::pair<double, double>{0, 0};
          ASSERT_TRUE(Near(b.debit[p], s.first) && Near(b.credit[p], s.second)) << key << " period " << p;
        }
  };
  std::vector<std::string> numbers;
  for (int step = 0; step < 250; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    int op = pick(10);
    if (op == 0) SetAuditMode(!AuditMode());
    if (op <= 3 || numbers.empty()) {
      std::string number = "PR" + std::to_string(1000000 + step);
      ASSERT_EQ(post(3, number.c_str(), randomDate().c_str(), randomLines()), 1);
      numbers.push_back(number);
    } else if (op <= 5) {
      const std::string& number = numbers[static_cast<size_t>(pick(static_cast<int>(numbers.size())))];
      LedgerSave save(&db);
      SetSavedVoucherStatus(&db, AuditMode() ? 'U' : 'P');
      post(2, number.c_str(), "20260101", {});
      const std::string date = randomDate();
      post(3, number.c_str(), date.c_str(), randomLines());
      post(3, number.c_str(), date.c_str(), randomLines());
      ASSERT_EQ(save.Commit(), 1);
    } else if (op == 6) {
      ASSERT_EQ(post(4, numbers[static_cast<size_t>(pick(static_cast<int>(numbers.size())))].c_str(), "20260101", {}), 1);
    } else if (op == 7) {
      ASSERT_EQ(post(2, numbers[static_cast<size_t>(pick(static_cast<int>(numbers.size())))].c_str(), "20260101", {}), 1);
    } else {
      const Target& t = targets[static_cast<size_t>(pick(static_cast<int>(targets.size())))];
      totals(K(t.account, t.dept), 1 + pick(12));
    }
    if (step % 25 == 0) checkFlagged();
  }
  SetAuditMode(false);
  EXPECT_TRUE(messages.boxes.empty());
  // Every voucher balances and no stored amount is negative.
  for (const std::string& number : numbers) {
    double d = 0, c = 0;
    SumVoucherSides(&db, PadText(number, 12).c_str(), &d, &c);
    EXPECT_EQ(CompareAmounts(d, c), 0) << number;
    for (const auto& l : linesOf(number)) EXPECT_GE(l.amount, 0) << number;
  }
  checkFlagged();
  // Lazy answers, then the full rebuild as the recalculation window runs it.
  std::map<std::pair<std::string, int>, std::pair<double, double>> lazy;
  double trial = 0;
  for (const Target& t : targets) {
    for (int p = 1; p <= 12; ++p) lazy[{K(t.account, t.dept), p}] = totals(K(t.account, t.dept), p);
    trial += GetBalanceAtPeriod(&db, 12);
  }
  EXPECT_NEAR(trial, 0, 0.001);
  RebuildGlPeriodsFromJournal(&db, nullptr, 1, 12, 1);
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgRebuildPurged});
  auto sums = journalSums();
  auto after = balances();
  for (const auto& [kp, v] : lazy) {
    const auto& b = after[kp.first];
    EXPECT_EQ(b.status[static_cast<size_t>(kp.second - 1)], '1');
    EXPECT_TRUE(Near(b.debit[kp.second], v.first) && Near(b.credit[kp.second], v.second)) << kp.first << kp.second;
    auto s = sums.count(kp) ? sums.at(kp) : std::pair<double, double>{0, 0};
    EXPECT_TRUE(Near(s.first, v.first) && Near(s.second, v.second)) << kp.first << kp.second;
  }
}

}  // namespace
}  // namespace qvtest

namespace qvtest {
namespace {

// The program's run log behind the rebuild: a run with no log open opens a
// temporary one under heading 321 and shows it at its end; a log the caller
// opened stays open for the caller's own entries.
TEST_F(BalancesTest, TheRebuildReportsToTheProgramsRunLog) {
  appendRecord(data() + "/GLJNLIT.DBF", {{"VOUCHER", "LOST"}, {"VOUDAT", "20260105"}, {"ACCNUM", "1100"},
                                         {"SIDE", "0"}, {"AMOUNT", "5"}});
  static std::vector<std::string>* shown = nullptr;
  std::vector<std::string> texts;
  shown = &texts;
  SetRunLogHooks({nullptr, [](const std::string& path) {
                    std::ifstream in(path, std::ios::binary);
                    shown->push_back(std::string(std::istreambuf_iterator<char>(in), {}));
                  }});
  SetBalanceRunLogSink(&BalanceRunLogToRunLog);
  SetBalanceRunLogEnd(&EndBalanceRunLog);
  RebuildGlPeriodsFromJournal(&db, nullptr, 1, 24, 0);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find("Balance recalculation"), std::string::npos) << texts[0];
  EXPECT_NE(texts[0].find("Voucher LOST         of a journal line dated 05/01/2026 does not exist."),
            std::string::npos)
      << texts[0];
  EXPECT_FALSE(IsRunLogOpen());

  OpenRunLog(nullptr, 0);
  RebuildGlPeriodsFromJournal(&db, nullptr, 1, 12, 0);
  EXPECT_TRUE(IsRunLogOpen());
  CloseRunLog();
  EXPECT_EQ(texts.size(), 2u);
  SetBalanceRunLogSink(nullptr);
  SetBalanceRunLogEnd(nullptr);
  SetRunLogHooks({});
}

// Marking a period stale finds the balance record where it found it last.
// A record deleted, renamed or moved since (by a rebuild, an account number
// change, a pack; or only indexed again) is not marked in the key's place:
// the key's own record is, or a new one when it has none; no other record
// changes.
struct MovedBalanceCase {
  const char* name;
  std::function<void(BalancesTest&)> change;  // ends with every period current
  std::vector<std::string> marked;
};

void PrintTo(const MovedBalanceCase& c, std::ostream* out) { *out << c.name; }

class MovedBalanceTest : public BalancesTest, public testing::WithParamInterface<MovedBalanceCase> {};

TEST_P(MovedBalanceTest, TheKeysOwnRecordIsMarked) {
  const MovedBalanceCase& c = GetParam();
  // Records in this order: 1200 D2 (a department the account does not
  // take: the rebuild deletes it), 1300, 1100, 1200.
  ASSERT_EQ(MarkBalancePeriodStale(&db, 1, K("1200", "D2").c_str()), 0);
  ASSERT_EQ(post(0, "JV0000001", "20260110", {L("1300", "", '0', 5), L("1100", "", '0', 10), L("1200", "", '1', 15)}),
            1);
  // Marked again: now each is found where it lies.
  for (const char* account : {"1300", "1100", "1200"}) ASSERT_EQ(MarkBalancePeriodStale(&db, 2, K(account).c_str()), 0);
  ASSERT_EQ(MarkBalancePeriodStale(&db, 2, K("1200", "D2").c_str()), 0);
  c.change(*this);
  const auto before = balances();
  for (const auto& [key, b] : before) ASSERT_EQ(b.status.substr(0, 2), "11") << key;
  {
    LedgerSave save(&db);
    for (const std::string& key : c.marked) ASSERT_EQ(MarkBalancePeriodStale(&db, 1, key.c_str()), 0) << key;
    ASSERT_EQ(save.Commit(), 1);
  }
  const auto after = balances();
  for (const std::string& key : c.marked) {
    ASSERT_TRUE(after.count(key)) << key;
    EXPECT_NE(after.at(key).status[0], '1') << key;
    if (before.count(key)) EXPECT_EQ(after.at(key).status.substr(1), before.at(key).status.substr(1)) << key;
  }
  for (const auto& [key, b] : before) {
    if (std::find(c.marked.begin(), c.marked.end(), key) != c.marked.end()) continue;
    ASSERT_TRUE(after.count(key)) << key;
    EXPECT_EQ(after.at(key).status, b.status) << key;
  }
  EXPECT_LE(after.size(), before.size() + c.marked.size());
  EXPECT_TRUE(messages.boxes.empty());
}

void RebuildAll(BalancesTest& t) { RebuildGlBalancePeriods(&t.db, 1, 24, 0, nullptr); }

// Through an engine of its own, with the table to itself.
void WithBalanceTable(BalancesTest& t, const std::function<void(DATA4*)>& work) {
  CloseAllTables(&t.db);
  {
    CompanyFixture::Writer w;
    DATA4* d = w.open(t.data() + "/GLBAL.DBF");
    ASSERT_NE(d, nullptr);
    work(d);
  }
  ASSERT_EQ(OpenCompanyData(&t.db), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MovedBalanceTest,
    testing::Values(
        MovedBalanceCase{"deleted", RebuildAll, {K("1200", "D2"), K("1100")}},
        MovedBalanceCase{"renamed",
                         [](BalancesTest& t) {
                           std::vector<std::string> notDone;
                           ASSERT_TRUE(SeekAccount(&t.db, "1100"));
                           ASSERT_EQ(ChangeAccountNumber(&t.db, "1150", &notDone), kCascadeDone);
                           ASSERT_TRUE(SeekAccount(&t.db, "1200"));
                           ASSERT_EQ(ChangeAccountNumber(&t.db, "1100", &notDone), kCascadeDone);
                           RebuildAll(t);
                         },
                         {K("1100"), K("1150")}},
        MovedBalanceCase{"packed",
                         [](BalancesTest& t) {
                           RebuildAll(t);
                           WithBalanceTable(t, [](DATA4* d) { ASSERT_EQ(d4pack(d), 0); });
                         },
                         {K("1100"), K("1200"), K("1300")}},
        MovedBalanceCase{"reindexed",
                         [](BalancesTest& t) {
                           RebuildAll(t);
                           WithBalanceTable(t, [](DATA4* d) { ASSERT_EQ(d4reindex(d), 0); });
                         },
                         {K("1100"), K("1200")}}),
    [](const testing::TestParamInfo<MovedBalanceCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qvtest
