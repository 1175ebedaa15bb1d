// Ledger balances: the queries, the lazy rebuild under the record's lock,
// the full rebuild with and without purge, and a property test of random
// postings, changes, cancels and deletes against the journal itself.
#include "ledger/balances.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "base/progress.h"
#include "data/company.h"
#include "forms/runlog.h"
#include "ledger/accnumchange.h"
#include "ledger/glacc.h"
#include "ledger/glentry.h"
#include "ledger/journal.h"
#include "ledger_fixture.h"
#include "support/processes.h"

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

namespace qvtest {
namespace {

// The full rebuild sums the journal in one pass while it holds the journal
// against other writers, and walks each record's lines under that record's
// lock when another user holds a voucher. Both give the same records and
// the same run log.
class RebuildPathTest : public BalancesTest {
 public:
  // Every balance record's bytes, in record order.
  std::vector<std::string> images() {
    std::vector<std::string> out;
    Writer w;
    DATA4* d = w.open(data() + "/GLBAL.DBF");
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
      out.emplace_back(d4record(d), static_cast<size_t>(d4recWidth(d)));
    return out;
  }
  // Every period total set to something no rebuild writes, and stale.
  void scramble() {
    CloseAllTables(&db);
    {
      Writer w;
      DATA4* d = w.open(data() + "/GLBAL.DBF");
      ASSERT_NE(d, nullptr);
      for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) {
        for (int n = 1; n <= 24; ++n)
          for (const char* side : {"DEBIT", "CREDIT"})
            f4assignDouble(d4field(d, (side + std::to_string(n)).c_str()), 777.77);
        f4assign(d4field(d, "PRDSTAT"), std::string(24, '0').c_str());
        ASSERT_EQ(d4write(d, d4recNo(d), 0), 0);
      }
    }
    ASSERT_EQ(OpenCompanyData(&db), 0);
    messages.boxes.clear();  // the unposted voucher's notice at opening
  }
  std::vector<std::string> rebuild() {
    static std::vector<std::string>* sink = nullptr;
    std::vector<std::string> log;
    sink = &log;
    SetBalanceRunLogSink([](int n, const std::string& text) { sink->push_back(std::to_string(n) + " " + text); });
    RebuildGlPeriodsFromJournal(&db, nullptr, 1, 12, 0);
    SetBalanceRunLogSink(nullptr);
    return log;
  }
  void line(const char* voucher, const char* date, const char* account, const char* dept, const char* side,
            const char* amount) {
    appendRecord(data() + "/GLJNLIT.DBF", {{"VOUCHER", voucher}, {"VOUDAT", date}, {"ACCNUM", account},
                                           {"DEPCOD", dept}, {"SIDE", side}, {"AMOUNT", amount}});
  }
};

TEST_F(RebuildPathTest, OnePassAndTheWalkWhileAnotherProcessHoldsAVoucherWriteTheSame) {
  ASSERT_EQ(post(3, "JV0000001", "20260310", {L("1100", "", '0', 100.10), L("1200", "", '1', 100.10)}), 1);
  ASSERT_EQ(post(3, "JV0000002", "20260115", {L("1100", "", '0', 0.10), L("1100", "", '0', 0.20), L("1300", "", '1', 0.30)}),
            1);
  ASSERT_EQ(post(3, "JV0000003", "20260220", {L("4100", "D1", '1', 50), L("5100", "D2", '0', 50)}), 1);
  // Outside the periods rebuilt.
  ASSERT_EQ(post(3, "JV0000004", "20270105", {L("1100", "", '0', 7), L("1200", "", '1', 7)}), 1);
  line("JV0000001", "20251231", "1100", "", "0", "3");
  // A cancelled and an unposted voucher count nothing.
  appendRecord(data() + "/GLJNL.DBF", {{"VOUCHER", "CX0000001"}, {"VOUDAT", "20260405"}, {"TRNSTAT", "P"}, {"DOCSTAT", "C"}});
  appendRecord(data() + "/GLJNL.DBF", {{"VOUCHER", "UX0000001"}, {"VOUDAT", "20260405"}, {"TRNSTAT", "U"}, {"DOCSTAT", "N"}});
  line("CX0000001", "20260405", "1100", "", "0", "11");
  line("UX0000001", "20260405", "1200", "", "1", "13");
  // Lines without a voucher, the later date first on file.
  line("LOST", "20260301", "1100", "", "0", "5");
  line("LOST", "20260105", "1100", "", "0", "6");
  line("LOST2", "20260220", "4100", "D1", "1", "8");
  // A deleted line.
  line("JV0000001", "20260310", "1100", "", "0", "1000");
  {
    Writer w;
    DATA4* d = w.open(data() + "/GLJNLIT.DBF");
    ASSERT_EQ(d4go(d, d4recCount(d)), 0);
    ASSERT_EQ(d4delete(d), 0);
  }
  // Dates that are no day: the walk stops at the first such line it counts.
  line("JV0000001", "20260230", "1200", "", "1", "5");
  line("JV0000002", "2026011 ", "1300", "", "1", "4");
  // A department on an account that takes none, its record kept.
  line("JV0000001", "20260310", "1100", "D1", "0", "2");
  ASSERT_TRUE(seekBalance(K("1100", "D1")));
  rebuild();  // every record there

  scramble();
  const std::vector<std::string> passLog = rebuild();
  const std::vector<std::string> passed = images();
  const auto b = balances();
  EXPECT_EQ(b.at(K("1100")).debit[1], 0.30);  // the lines' exact sum
  EXPECT_DOUBLE_EQ(b.at(K("1100")).debit[3], 100.10);
  EXPECT_EQ(b.at(K("1100")).debit[4], 0);
  EXPECT_EQ(b.at(K("1200")).credit[4], 0);
  EXPECT_DOUBLE_EQ(b.at(K("1100", "D1")).debit[3], 2);
  EXPECT_DOUBLE_EQ(b.at(K("5100", "D2")).debit[2], 50);
  EXPECT_EQ(b.at(K("1100")).status.substr(0, 12), std::string(12, '1'));
  ASSERT_EQ(passLog.size(), 4u);
  EXPECT_NE(passLog[1].find("LOST         of a journal line dated 05/01/2026"), std::string::npos) << passLog[1];
  EXPECT_NE(passLog[2].find("LOST         of a journal line dated 01/03/2026"), std::string::npos) << passLog[2];
  EXPECT_NE(passLog[3].find("LOST2        of a journal line dated 20/02/2026"), std::string::npos) << passLog[3];

  scramble();
  std::vector<std::string> walkLog;
  {
    RecordHolder holder(data() + "/GLJNL.DBF", 1);
    walkLog = rebuild();
  }
  EXPECT_EQ(walkLog, passLog);
  const std::vector<std::string> walked = images();
  ASSERT_EQ(walked.size(), passed.size());
  for (size_t i = 0; i < walked.size(); ++i) EXPECT_EQ(walked[i], passed[i]) << "record " << i + 1;
  EXPECT_EQ(messages.numbers(), std::vector<int>{});
}

// Another process asked, in turn, for a voucher header, a line and the
// lines' append position, once each time it is told to: 'y' for each lock
// had (and let go), 'n' for each refused.
class JournalAsker {
 public:
  explicit JournalAsker(const std::string& folder) {
    EXPECT_EQ(pipe(ask_), 0);
    EXPECT_EQ(pipe(answer_), 0);
    pid_ = fork();
    if (pid_ == 0) {
      close(ask_[1]);
      close(answer_[0]);
      CompanyFixture::Writer w;
      DATA4* headers = w.open(folder + "/GLJNL.DBF");
      DATA4* lines = w.open(folder + "/GLJNLIT.DBF");
      for (char go; read(ask_[0], &go, 1) == 1;) {
        std::string got;
        auto note = [&](DATA4* d, int rc) {
          got += rc == 0 ? 'y' : 'n';
          d4unlock(d);
        };
        note(headers, d4lock(headers, 1));
        note(lines, d4lock(lines, 1));
        note(lines, d4lockAppend(lines));
        if (write(answer_[1], got.data(), got.size()) != static_cast<ssize_t>(got.size())) _exit(1);
      }
      _exit(0);
    }
    close(ask_[0]);
    close(answer_[1]);
  }
  ~JournalAsker() {
    close(ask_[1]);
    close(answer_[0]);
    int status = 0;
    EXPECT_EQ(waitpid(pid_, &status, 0), pid_);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::string ask() {
    char go = 'g', got[3] = {};
    if (write(ask_[1], &go, 1) != 1 || read(answer_[0], got, 3) != 3) return "";
    return std::string(got, 3);
  }

 private:
  pid_t pid_ = -1;
  int ask_[2] = {-1, -1};
  int answer_[2] = {-1, -1};
};

// While the rebuild sums the journal in one pass, no other user can write a
// voucher or a line: what it writes after is counted next time.
TEST_F(RebuildPathTest, AnotherProcessWritesNoJournalWhileTheRebuildSumsIt) {
  ASSERT_EQ(post(3, "JV0000001", "20260310", {L("1100", "", '0', 10), L("1200", "", '1', 10)}), 1);
  static JournalAsker* asker = nullptr;
  static std::string during;
  JournalAsker other(data());
  asker = &other;
  during.clear();
  EXPECT_EQ(other.ask(), "yyy");
  SetMessagePump([] {
    if (during.empty()) during = asker->ask();
  });
  rebuild();
  SetMessagePump(nullptr);
  EXPECT_EQ(during, "nnn");
  EXPECT_EQ(other.ask(), "yyy");
  EXPECT_TRUE(Near(balances()[K("1100")].debit[3], 10));
}

// A voucher another user posts while the rebuild walks record by record (a
// user holds a voucher) counts in the records summed after it.
TEST_F(RebuildPathTest, AVoucherAnotherProcessPostsDuringTheWalkCountsInIt) {
  SetAuditMode(true);
  ASSERT_EQ(post(3, "UV0000001", "20260210", {L("5200", "", '0', 40), L("4200", "", '1', 40)}), 1);
  SetAuditMode(false);
  ASSERT_EQ(GetVoucherStatus(&db, PadText("UV0000001", 12).c_str()), 'U');
  int go[2], done[2];
  ASSERT_EQ(pipe(go), 0);
  ASSERT_EQ(pipe(done), 0);
  const pid_t poster = fork();
  ASSERT_GE(poster, 0);
  if (poster == 0) {
    char start;
    if (read(go[0], &start, 1) != 1) _exit(2);
    CloseAllTables(&db);
    if (OpenCompanyData(&db) != 0) _exit(3);
    const char posted = PostBookVouchers(&db, "03") == 1 ? 'y' : 'n';
    _exit(write(done[1], &posted, 1) == 1 ? 0 : 4);
  }
  static int* goFd = nullptr;
  static int* doneFd = nullptr;
  static char posted = 0;
  goFd = go;
  doneFd = done;
  posted = 0;
  {
    RecordHolder holder(data() + "/GLJNLIT.DBF", 1);
    // The first account's record is written by then; 4200 and 5200 are not.
    SetMessagePump([] {
      if (posted != 0) return;
      posted = '?';
      char g = 'g';
      if (write(goFd[1], &g, 1) == 1 && read(doneFd[0], &posted, 1) != 1) posted = '!';
    });
    rebuild();
    SetMessagePump(nullptr);
  }
  int status = 0;
  ASSERT_EQ(waitpid(poster, &status, 0), poster);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  for (int fd : {go[0], go[1], done[0], done[1]}) close(fd);
  EXPECT_EQ(posted, 'y');
  EXPECT_EQ(GetVoucherStatus(&db, PadText("UV0000001", 12).c_str()), 'P');
  for (const char* account : {"5200", "4200"}) {
    const auto b = balances()[K(account)];
    if (b.status[1] == '1') EXPECT_TRUE(Near(b.debit[2] + b.credit[2], 40)) << account;
  }
  auto t = totals(K("5200"), 2);
  EXPECT_TRUE(Near(t.first, 40)) << t.first;
  EXPECT_EQ(balances()[K("5200")].status[1], '1');
}

}  // namespace
}  // namespace qvtest
