// The journal voucher writer: a table of cases per mode (merging, a header
// gone with its last line, cancel, the audit status with its log entry),
// the companions, and saves that fail at every write.
#include "ledger/journal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "data/codechange.h"
#include "data/company.h"
#include "ledger/accnumchange.h"
#include "ledger/balances.h"
#include "ledger/glacc.h"
#include "ledger_fixture.h"
#include "qvtable_gljnlit.h"

namespace qvtest {
namespace {

using Lines = std::vector<JournalLine>;
using Expect = std::vector<std::tuple<std::string, char, double>>;  // key, side, amount

std::string K(const char* acc, const char* dep = "") { return PadText(acc, 15) + PadText(dep, 4); }

class JournalWriterTest : public LedgerFixture {
 public:
  Expect stored(const std::string& number) {
    Expect e;
    for (const auto& l : linesOf(number)) e.emplace_back(l.key, l.side, l.amount);
    return e;
  }
};

struct Step {
  int mode;
  Lines lines;
  int rc = 1;
};

struct WriterCase {
  const char* name;
  std::function<std::vector<Step>()> steps;
  Expect lines;
  int headers;      // headers of the number after the steps
  char docstat;     // of the header when there is one
  std::vector<int> messages;
};

TEST_F(JournalWriterTest, WriterCasesPerMode) {
  using L_ = JournalLine;
  auto l = [](const char* a, char s, double v, const char* dep = "") { return LedgerFixture::L(a, dep, s, v, "text"); };
  const std::vector<WriterCase> cases = {
      {"mode 0 merges one account: 100 D and 30 C give 70 D",
       [&] { return std::vector<Step>{{0, {l("1100", '0', 100), l("1100", '1', 30), l("4200", '1', 70)}}}; },
       {{K("1100"), '0', 70}, {K("4200"), '1', 70}}, 1, 'N', {}},
      {"equal and opposite lines leave no line; the others stay",
       [&] { return std::vector<Step>{{0, {l("1100", '0', 100), l("1100", '1', 100), l("1200", '0', 5), l("4200", '1', 5)}}}; },
       {{K("1200"), '0', 5}, {K("4200"), '1', 5}}, 1, 'N', {}},
      {"mode 0 with every amount zero writes nothing and answers 1",
       [&] { return std::vector<Step>{{0, {l("1100", '0', 0.004), l("4200", '1', 0)}}}; }, {}, 0, 0, {}},
      {"0.005 is kept and stored at the satang",
       [&] { return std::vector<Step>{{0, {l("1100", '0', 0.005), l("4200", '1', 0.005)}}}; },
       {{K("1100"), '0', 0.01}, {K("4200"), '1', 0.01}}, 1, 'N', {}},
      {"a negative debit is stored as a credit by mode 0",
       [&] { return std::vector<Step>{{0, {l("1100", '0', -50), l("4200", '0', 50)}}}; },
       {{K("1100"), '1', 50}, {K("4200"), '0', 50}}, 1, 'N', {}},
      {"mode 1 turns a negative line and drops a zero one, like the other modes",
       [&] {
         return std::vector<Step>{{0, {l("1100", '0', 10), l("4200", '1', 10)}},
                                  {1, {l("1100", '0', -50), l("4200", '0', 50), l("1200", '0', 0)}}};
       },
       {{K("1100"), '1', 50}, {K("4200"), '0', 50}}, 1, 'N', {}},
      {"mode 1 with fewer lines deletes the stored rest",
       [&] {
         return std::vector<Step>{{0, {l("1100", '0', 10), l("1200", '0', 5), l("4200", '1', 15)}},
                                  {1, {l("1100", '0', 7), l("4200", '1', 7)}}};
       },
       {{K("1100"), '0', 7}, {K("4200"), '1', 7}}, 1, 'N', {}},
      {"mode 3 merges into the stored voucher and adds a new account",
       [&] {
         return std::vector<Step>{{3, {l("1100", '0', 100), l("4200", '1', 100)}},
                                  {3, {l("1100", '0', 20), l("2100", '1', 20)}}};
       },
       {{K("1100"), '0', 120}, {K("2100"), '1', 20}, {K("4200"), '1', 100}}, 1, 'N', {}},
      {"mode 3: an opposite line larger than the stored one turns its side",
       [&] {
         return std::vector<Step>{{3, {l("1100", '0', 30), l("4200", '1', 30)}},
                                  {3, {l("1100", '1', 50), l("4200", '0', 50)}}};
       },
       {{K("1100"), '1', 20}, {K("4200"), '0', 20}}, 1, 'N', {}},
      {"mode 3: lines cancelling the stored ones remove them and the header",
       [&] {
         return std::vector<Step>{{3, {l("1100", '0', 20), l("4200", '1', 20)}},
                                  {3, {l("1100", '1', 20), l("4200", '0', 20)}}};
       },
       {}, 0, 0, {}},
      {"mode 0 on an existing voucher is refused with 1152",
       [&] {
         return std::vector<Step>{{0, {l("1100", '0', 1), l("4200", '1', 1)}},
                                  {0, {l("1100", '0', 9), l("4200", '1', 9)}, 0}};
       },
       {{K("1100"), '0', 1}, {K("4200"), '1', 1}}, 1, 'N', {kMsgVoucherExists}},
      {"mode 1 on a missing voucher is refused with 1153",
       [&] { return std::vector<Step>{{1, {l("1100", '0', 1), l("4200", '1', 1)}, 0}}; }, {}, 0, 0,
       {kMsgVoucherMissing}},
      {"mode 4 keeps the header cancelled and the lines blank",
       [&] { return std::vector<Step>{{0, {l("1100", '0', 8), l("4200", '1', 8)}}, {4, {}}}; },
       {{K("1100"), '0', 0}, {K("4200"), '1', 0}}, 1, 'C', {}},
      {"mode 2 removes lines and header; a missing voucher answers 1",
       [&] { return std::vector<Step>{{0, {l("1100", '0', 8), l("4200", '1', 8)}}, {2, {}}, {2, {}}}; }, {}, 0, 0,
       {}},
      {"an account missing from the chart is shown once per call, the lines are written",
       [&] { return std::vector<Step>{{0, {l("9999", '0', 1), l("9999", '1', 2, "D1"), l("1100", '0', 1)}}}; },
       {{K("1100"), '0', 1}, {K("9999"), '0', 1}, {K("9999", "D1"), '1', 2}}, 1, 'N', {kMsgAccountNotInChart}},
      {"mode 2 of a voucher on an unknown account shows nothing",
       [&] {
         return std::vector<Step>{{0, {l("9999", '0', 1), l("1100", '1', 1)}}, {2, {}}};
       },
       {}, 0, 0, {kMsgAccountNotInChart}},
      {"a group account is shown and still written",
       [&] { return std::vector<Step>{{0, {l("1000", '0', 1), l("1100", '1', 1)}}}; },
       {{K("1000"), '0', 1}, {K("1100"), '1', 1}}, 1, 'N', {kMsgGroupAccount}},
  };
  int k = 0;
  for (const WriterCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string number = "IV" + std::to_string(1000000 + ++k);
    messages.boxes.clear();
    for (const Step& s : c.steps()) EXPECT_EQ(post(s.mode, number.c_str(), "20260315", s.lines), s.rc);
    EXPECT_EQ(stored(number), c.lines);
    auto headers = headersOf(number);
    ASSERT_EQ(static_cast<int>(headers.size()), c.headers);
    if (c.headers == 1) {
      EXPECT_EQ(headers[0].docstat, c.docstat);
    }
    EXPECT_EQ(messages.numbers(), c.messages);
    if (c.headers == 1) {
      EXPECT_EQ(GetVoucherStatus(&db, PadText(number, 12).c_str()), c.docstat == 'C' ? 'C' : 'P');
    }
  }
  (void)sizeof(L_);
}

// A posting finds its accounts where the chart holds them now, not where
// an earlier posting of the same program found them.
TEST_F(JournalWriterTest, EachPostingFindsItsAccountsAsTheChartHoldsThemNow) {
  ASSERT_EQ(post(0, "IV0000001", "20260315", {L("1100", "", '0', 5), L("1200", "", '1', 5)}), 1);
  ASSERT_TRUE(messages.boxes.empty());
  // 1100 becomes 1150 and 1200 takes the number 1100: 1200 is no account now.
  std::vector<std::string> notDone;
  ASSERT_TRUE(SeekAccount(&db, "1100"));
  ASSERT_EQ(ChangeAccountNumber(&db, "1150", &notDone), kCascadeDone);
  ASSERT_TRUE(SeekAccount(&db, "1200"));
  ASSERT_EQ(ChangeAccountNumber(&db, "1100", &notDone), kCascadeDone);
  messages.boxes.clear();
  ASSERT_EQ(post(0, "IV0000002", "20260315", {L("1100", "", '0', 5), L("1150", "", '0', 5), L("1200", "", '1', 10)}),
            1);
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgAccountNotInChart});
  messages.boxes.clear();
  ASSERT_EQ(post(0, "IV0000003", "20260315", {L("1100", "", '0', 5), L("1150", "", '1', 5)}), 1);
  EXPECT_TRUE(messages.boxes.empty());
}

TEST_F(JournalWriterTest, AVoucherWithoutANumberIsRefusedInEveryWritingMode) {
  const std::vector<JournalLine> lines = {L("1100", "", '0', 10), L("4200", "", '1', 10)};
  for (int mode : {kJournalAdd, kJournalRewrite, kJournalMerge}) {
    SCOPED_TRACE(mode);
    messages.boxes.clear();
    EXPECT_EQ(post(mode, "", "20260315", lines), 0);
    EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgVoucherWithoutNumber});
    EXPECT_TRUE(headersOf("").empty());
    EXPECT_TRUE(linesOf("").empty());
  }
}

TEST_F(JournalWriterTest, HeaderFieldsAndTheAssetDescription) {
  ASSERT_EQ(post(0, "IV0000001", "20260402", {L("1100", "", '0', 5, "first line"), L("4200", "", '1', 5, "x")}), 1);
  auto h = headersOf("IV0000001");
  ASSERT_EQ(h.size(), 1u);
  EXPECT_EQ(h[0].book, "03");
  EXPECT_EQ(h[0].date, "20260402");
  EXPECT_EQ(h[0].description, PadText("first line", 50));
  EXPECT_EQ(h[0].status, 'P');
  EXPECT_EQ(h[0].creby, PadText("ADMIN", 8));
  ASSERT_EQ(post(0, "FA0000001", "20260402", {L("1100", "", '0', 5, "x"), L("4200", "", '1', 5, "x")}), 1);
  EXPECT_EQ(headersOf("FA0000001")[0].description, PadText("Depreciation of fixed assets", 50));
  // Mode 1 keeps what the writer does not own (who entered it).
  ASSERT_EQ(post(1, "IV0000001", "20260403", {L("1100", "", '0', 6, "z"), L("4200", "", '1', 6, "z")}), 1);
  h = headersOf("IV0000001");
  EXPECT_EQ(h[0].creby, PadText("ADMIN", 8));
  EXPECT_EQ(h[0].date, "20260403");
}

// Each stored line carries its number right-aligned in two characters and
// the save's date and time of day.
TEST_F(JournalWriterTest, StoredLinesCarryTheirNumberAndTheSavesStamp) {
  auto today = [] {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y%m%d", &tm);
    return std::string(buf);
  };
  const std::string before = today();
  ASSERT_EQ(post(0, "IV0000007", "20260402",
                 {MakeJournalLine(3, "1100", "", '0', 5, "a"), MakeJournalLine(12, "4200", "", '1', 3, "b"),
                  MakeJournalLine(100, "4300", "", '1', 2, "c")}),
            1);
  const std::string after = today();
  DATA4* it = SelectGLJNLIT1(db);
  GLJNLIT_FLD* f = GetFldGLJNLIT(db);
  std::vector<std::string> numbers;
  for (int rc = d4seekN(it, PadText("IV0000007", 12).c_str(), 12); rc == 0 && !d4eof(it); rc = d4skip(it, 1)) {
    if (FieldBytes(f->voucher) != PadText("IV0000007", 12)) break;
    numbers.push_back(FieldBytes(f->linseq));
    const std::string date = FieldBytes(f->chgdat), time = FieldBytes(f->chgtim);
    EXPECT_TRUE(date == before || date == after) << date;
    ASSERT_EQ(time.size(), 4u);
    EXPECT_TRUE(std::all_of(time.begin(), time.end(), ::isdigit)) << time;
    EXPECT_LT(std::stoi(time.substr(0, 2)), 24);
    EXPECT_LT(std::stoi(time.substr(2, 2)), 60);
  }
  EXPECT_EQ(numbers, (std::vector<std::string>{" 3", "12", " 0"}));
}

TEST_F(JournalWriterTest, AuditStatusAndItsLogEntry) {
  SetAuditMode(true);
  ASSERT_EQ(post(3, "RE0000001", "20260310", {L("1100", "", '0', 5), L("1200", "", '1', 5)}), 1);
  EXPECT_EQ(GetVoucherStatus(&db, PadText("RE0000001", 12).c_str()), 'U');
  // Posted by the journal form.
  {
    Writer w;
    DATA4* d = w.open(data() + "/GLJNL.DBF");
    ASSERT_EQ(d4top(d), 0);
    f4assign(d4field(d, "TRNSTAT"), "P");
    ASSERT_EQ(d4write(d, d4recNo(d), 0), 0);
  }
  EXPECT_EQ(CheckVoucherFree(&db, PadText("RE0000001", 12).c_str()), -3);
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgVoucherPostedProtected});
  auto logged = [&] {
    Writer w;
    DATA4* d = w.open(program + "/SECURE/ISLOG.DBF");
    return d == nullptr ? -1L : d4recCount(d);
  };
  const long before = logged();
  // The usual change: delete, then write again in the same table set.
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(post(2, "RE0000001", "20260310", {}), 1);
    ASSERT_EQ(post(3, "RE0000001", "20260311", {L("1100", "", '0', 7), L("1200", "", '1', 7)}), 1);
    EXPECT_EQ(GetVoucherStatus(&db, PadText("RE0000001", 12).c_str()), 'P');
  }
  EXPECT_EQ(logged(), before + 1);
  ASSERT_EQ(post(3, "RE0000002", "20260311", {L("1100", "", '0', 7), L("1200", "", '1', 7)}), 1);
  EXPECT_EQ(GetVoucherStatus(&db, PadText("RE0000002", 12).c_str()), 'U');
  SetAuditMode(false);
}

TEST_F(JournalWriterTest, NormalizeAccountDepartment) {
  struct {
    const char* account;
    const char* dept;
    const char* expect;
  } cases[] = {{"1100", "D1", "    "},  // no department use
               {"4100", "D1", "D1  "},  // 'Y' and a department
               {"5100", "ZZ", "    "},  // 'M' but not a department
               {"9999", "D1", "D1  "},  // unknown: unchanged
               {"1000", "D1", "D1  "}};  // summary: unchanged
  for (const auto& c : cases) {
    char acc[16], dep[5] = {0};
    SetFixed(acc, 15, c.account);
    SetFixed(dep, 4, c.dept);
    NormalizeAccountDepartment(&db, acc, dep);
    EXPECT_EQ(std::string(dep, 4), c.expect) << c.account;
  }
}

TEST_F(JournalWriterTest, MarksEveryTouchedPeriodByTheLinesOwnDate) {
  ASSERT_EQ(post(0, "IV0000001", "20260315", {L("1100", "", '0', 5), L("4100", "D1", '1', 5)}), 1);
  // Rebuilt: up to date.
  RebuildGlBalancePeriods(&db, 1, 24, 0, nullptr);
  auto b = balances();
  ASSERT_EQ(b[K("1100")].status.substr(0, 4), "1111");
  // Changed into another period: both the old and the new period go stale.
  ASSERT_EQ(post(2, "IV0000001", "20260315", {}), 1);
  ASSERT_EQ(post(3, "IV0000001", "20260520", {L("1100", "", '0', 6), L("4100", "D1", '1', 6)}), 1);
  b = balances();
  EXPECT_EQ(b[K("1100")].status.substr(0, 6), "110101");
  EXPECT_EQ(b[K("4100", "D1")].status.substr(0, 6), "110101");
  double d = 0, c = 0;
  ASSERT_TRUE(seekBalance(K("1100")));
  GetPeriodTotals(&db, 3, &d, &c);
  GetPeriodTotals(&db, 5, &d, &c);
  EXPECT_DOUBLE_EQ(d, 6);
  EXPECT_EQ(balances()[K("1100")].status.substr(0, 6), "111111");
}

// A save holds the balance record of every period it marks until it ends,
// whether the period was up to date (and is written stale) or stale
// already (and left as it is), so that no other user makes it current from
// a journal the save has not finished; then another user can have it.
TEST_F(JournalWriterTest, ASaveHoldsTheBalanceRecordsItMarksUntilItEnds) {
  ASSERT_EQ(post(3, "JV0000001", "20260310", {L("1100", "", '0', 100), L("1200", "", '1', 100)}), 1);
  // 1200's period made current, 1100's left stale.
  ASSERT_TRUE(Near(totals(K("1200"), 3).second, 100));
  ASSERT_EQ(balances()[K("1200")].status[2], '1');
  ASSERT_NE(balances()[K("1100")].status[2], '1');
  Writer other;
  DATA4* b = other.open(data() + "/GLBAL.DBF");
  std::map<std::string, long> recs;
  for (int rc = d4top(b); rc == 0 && !d4eof(b); rc = d4skip(b, 1))
    recs[std::string(f4str(d4field(b, "ACCNUM"))) + f4str(d4field(b, "DEPCOD"))] = d4recNo(b);
  ASSERT_TRUE(recs.count(K("1100")) && recs.count(K("1200")));
  {
    LedgerSave save(&db);
    ASSERT_EQ(post(3, "JV0000002", "20260312", {L("1100", "", '0', 5), L("1200", "", '1', 5)}), 1);
    for (const char* account : {"1100", "1200"}) {
      SCOPED_TRACE(account);
      EXPECT_EQ(d4lock(b, recs[K(account)]), r4locked);
    }
    ASSERT_EQ(save.Commit(), 1);
  }
  for (const char* account : {"1100", "1200"}) {
    SCOPED_TRACE(account);
    EXPECT_EQ(d4lock(b, recs[K(account)]), 0);
    d4unlock(b);
    EXPECT_NE(balances()[K(account)].status[2], '1');
  }
  EXPECT_TRUE(Near(totals(K("1100"), 3).first, 105));
  EXPECT_TRUE(Near(totals(K("1200"), 3).second, 105));
}

TEST_F(JournalWriterTest, SumVoucherSidesReportsAnUnbalancedVoucher) {
  ASSERT_EQ(post(3, "IV0000001", "20260315", {L("1100", "", '0', 10), L("4200", "", '1', 9.99)}), 1);
  double d = 0, c = 0;
  ASSERT_EQ(SumVoucherSides(&db, PadText("IV0000001", 12).c_str(), &d, &c), 0);
  EXPECT_DOUBLE_EQ(d, 10);
  EXPECT_DOUBLE_EQ(c, 9.99);
  EXPECT_EQ(SumVoucherSides(&db, PadText("IV0000009", 12).c_str(), &d, &c), -1);
}

TEST_F(JournalWriterTest, CaptureHookTakesTheCallAndTouchesNoTable) {
  static int captured = 0;
  SetJournalCaptureHook([](CQVData*, int, const VoucherHeader*, const JournalLine*, int count, int) {
    captured += count;
    return 1;
  });
  EXPECT_EQ(post(0, "IV0000001", "20260315", {L("1100", "", '0', 10), L("4200", "", '1', 10)}), 1);
  SetJournalCaptureHook(nullptr);
  EXPECT_EQ(captured, 2);
  EXPECT_TRUE(headersOf("IV0000001").empty());
}

// A document save: mode 2 of the old voucher, then mode 3 of document and
// cheque lines, in one save. Failing at each of its writes leaves the
// journal and the balances exactly as before.
TEST_F(JournalWriterTest, ASaveFailingAtAnyWriteLeavesEverythingAsBefore) {
  ASSERT_EQ(post(3, "RE0000001", "20260310", {L("1100", "", '0', 100), L("1200", "", '1', 100)}), 1);
  ASSERT_EQ(post(3, "RE0000002", "20260310", {L("1100", "", '0', 1), L("1300", "", '1', 1)}), 1);
  RebuildGlBalancePeriods(&db, 1, 24, 0, nullptr);
  auto save = [&]() {
    LedgerSave s(&db);
    post(2, "RE0000001", "20260310", {});
    post(3, "RE0000001", "20260410", {L("1100", "", '0', 80), L("1200", "", '1', 80), L("1300", "", '0', 1)});
    post(3, "RE0000001", "20260410", {L("1140", "", '0', 20), L("1200", "", '1', 21)});
    return s.Commit();
  };
  static int writes = 0;
  SetWriteScopeTestHook([](int w, WriteScopeStage stage) {
    if (stage == WriteScopeStage::BeforeChange) writes = std::max(writes, w);
    return 0;
  });
  const auto beforeJournal = linesOf("RE0000001");
  const auto beforeSums = journalSums();
  // Dry run to count the writes, then put back by hand. A failed save
  // leaves its periods stale, which the next would find needing no write:
  // every run starts from the files as they were.
  const auto files = snapshot(data());
  ASSERT_EQ(save(), 1);
  SetWriteScopeTestHook(nullptr);
  const int total = writes;
  ASSERT_GT(total, 10);
  static int failAt = 0;
  for (int n = 1; n <= total; ++n) {
    SCOPED_TRACE("failing write " + std::to_string(n));
    CloseAllTables(&db);
    for (const auto& [name, bytes] : files) std::ofstream(data() + "/" + name, std::ios::binary) << bytes;
    failAt = n;
    SetWriteScopeTestHook([](int w, WriteScopeStage stage) {
      return stage == WriteScopeStage::BeforeChange && w == failAt ? -1 : 0;
    });
    messages.boxes.clear();
    EXPECT_EQ(save(), 0);
    SetWriteScopeTestHook(nullptr);
    EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgVoucherSaveFailed});
    EXPECT_EQ(linesOf("RE0000001"), beforeJournal);
    EXPECT_EQ(headersOf("RE0000001").size(), 1u);
    EXPECT_EQ(journalSums(), beforeSums);
    // Every period flagged up to date holds the journal's sum.
    for (const auto& [key, b] : balances())
      for (int p = 1; p <= 24; ++p)
        if (b.status[static_cast<size_t>(p - 1)] == '1') {
          auto s = beforeSums.count({key, p}) ? beforeSums.at({key, p}) : std::pair<double, double>{0, 0};
          EXPECT_TRUE(Near(b.debit[p], s.first) && Near(b.credit[p], s.second)) << key << " period " << p;
        }
  }
}

// A save over every account and department of the chart at once, as a
// year-end close makes: each period it takes a line out of or puts one into
// goes stale, and a save failing late or halfway puts everything back with
// the periods it touched stale again.
TEST_F(JournalWriterTest, ASaveOverManyAccountsMarksEveryPeriodItTouches) {
  std::vector<std::string> keys;
  auto linesAt = [&](double scale) {
    Lines lines;
    keys.clear();
    auto add = [&](const std::string& account, const char* dept) {
      const double amount = scale * static_cast<double>(keys.size() + 1);
      lines.push_back(L(account.c_str(), dept, keys.size() % 2 == 0 ? '0' : '1', amount));
      keys.push_back(K(account.c_str(), dept));
    };
    for (const auto& a : accounts())
      if (!a.summary) add(a.number, "");
    for (const auto& [slot, account] : linkAccounts()) add(account, "");
    for (const char* account : {"4100", "5100"})
      for (const char* dept : {"D1", "D2"}) add(account, dept);
    return lines;
  };
  ASSERT_EQ(post(3, "CL0000001", "20260310", linesAt(1)), 1);
  ASSERT_GT(keys.size(), 50u);
  RebuildGlBalancePeriods(&db, 1, 24, 0, nullptr);
  // Out of March into April, then a second call merging into what the first wrote.
  auto save = [&]() {
    LedgerSave s(&db);
    post(2, "CL0000001", "20260310", {});
    post(3, "CL0000001", "20260410", linesAt(2));
    post(3, "CL0000001", "20260410", linesAt(1));
    return s.Commit();
  };
  static int writes = 0;
  SetWriteScopeTestHook([](int w, WriteScopeStage stage) {
    if (stage == WriteScopeStage::BeforeChange) writes = std::max(writes, w);
    return 0;
  });
  const auto files = snapshot(data());
  const auto beforeJournal = linesOf("CL0000001");
  const auto beforeSums = journalSums();
  ASSERT_EQ(save(), 1);
  SetWriteScopeTestHook(nullptr);
  const int total = writes;

  struct Case {
    const char* name;
    int failAt;  // 0: none
  };
  static int failAt = 0;
  for (const Case& c : {Case{"kept", 0}, Case{"failing at its last write", total}, Case{"failing halfway", total / 2}}) {
    SCOPED_TRACE(c.name);
    CloseAllTables(&db);
    for (const auto& [name, bytes] : files) std::ofstream(data() + "/" + name, std::ios::binary) << bytes;
    failAt = c.failAt;
    SetWriteScopeTestHook([](int w, WriteScopeStage stage) {
      return stage == WriteScopeStage::BeforeChange && w == failAt ? -1 : 0;
    });
    messages.boxes.clear();
    const int rc = save();
    SetWriteScopeTestHook(nullptr);
    const auto b = balances();
    if (c.failAt == 0) {
      EXPECT_EQ(rc, 1);
      EXPECT_TRUE(messages.boxes.empty());
      const auto sums = journalSums();
      for (const std::string& key : keys) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(b.count(key));
        EXPECT_EQ(b.at(key).status.substr(2, 2), "00");
        EXPECT_EQ(totals(key, 3), (std::pair<double, double>{0, 0}));
        const auto s = sums.at({key, 4});
        const auto t = totals(key, 4);
        EXPECT_GT(s.first + s.second, 0);
        EXPECT_TRUE(Near(t.first, s.first) && Near(t.second, s.second));
      }
      continue;
    }
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgVoucherSaveFailed});
    EXPECT_EQ(linesOf("CL0000001"), beforeJournal);
    EXPECT_EQ(journalSums(), beforeSums);
    for (const auto& [key, image] : b)
      for (int p = 1; p <= 24; ++p)
        if (image.status[static_cast<size_t>(p - 1)] == '1') {
          auto s = beforeSums.count({key, p}) ? beforeSums.at({key, p}) : std::pair<double, double>{0, 0};
          EXPECT_TRUE(Near(image.debit[p], s.first) && Near(image.credit[p], s.second)) << key << " period " << p;
        }
    // Failing at the end, every line had been taken out and put in.
    if (c.failAt == total)
      for (const std::string& key : keys) EXPECT_EQ(b.at(key).status.substr(2, 2), "00") << key;
  }
}

}  // namespace
}  // namespace qvtest

namespace qvtest {
namespace {

// Another user's locks: a held header refuses the change with 1151 once the
// user cancels the wait; a balance record held through a save's quiet wait
// fails the save, which is put back with one message.
TEST_F(JournalWriterTest, AnotherUsersLocksRefuseTheSaveAndChangeNothing) {
  ASSERT_EQ(post(3, "RE0000001", "20260310", {L("1100", "", '0', 100), L("1200", "", '1', 100)}), 1);
  const auto before = linesOf("RE0000001");
  Writer other;
  DATA4* h = other.open(data() + "/GLJNL.DBF");
  ASSERT_EQ(d4top(h), 0);
  ASSERT_EQ(d4lock(h, d4recNo(h)), 0);
  lockWait.cancel = true;
  for (int mode : {kJournalMerge, kJournalDelete, kJournalCancel}) {
    SCOPED_TRACE(mode);
    messages.boxes.clear();
    EXPECT_EQ(post(mode, "RE0000001", "20260310", {L("1100", "", '0', 5), L("1300", "", '1', 5)}), 0);
    EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgVoucherLocked});
    EXPECT_EQ(linesOf("RE0000001"), before);
  }
  lockWait.cancel = false;
  d4unlock(h);

  // The balance record of 1300 held: the change fails after its first writes.
  DATA4* b = other.open(data() + "/GLBAL.DBF");
  long rec = 0;
  for (int rc = d4top(b); rc == 0 && !d4eof(b); rc = d4skip(b, 1))
    if (std::string(f4str(d4field(b, "ACCNUM"))) == PadText("1200", 15)) rec = d4recNo(b);
  ASSERT_GT(rec, 0);
  ASSERT_EQ(d4lock(b, rec), 0);
  const auto sums = journalSums();
  messages.boxes.clear();
  {
    LedgerSave save(&db);
    post(2, "RE0000001", "20260310", {});
    post(3, "RE0000001", "20260311", {L("1100", "", '0', 7), L("1200", "", '1', 7)});
    EXPECT_EQ(save.Commit(), 0);
  }
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgVoucherSaveFailed});
  EXPECT_EQ(linesOf("RE0000001"), before);
  EXPECT_EQ(headersOf("RE0000001").size(), 1u);
  EXPECT_EQ(journalSums(), sums);
  d4unlock(b);
}

}  // namespace
}  // namespace qvtest

namespace qvtest {
namespace {

// A document changed twice: the first change deletes its voucher and posts
// it again under the same number (new line records, the old ones deleted),
// the second deletes, cancels, merges into or rewrites that voucher. Only
// its live lines count: the deleted ones, on the same accounts, are
// neither changed nor counted, and no line of another voucher is touched.
TEST_F(JournalWriterTest, AVoucherPostedAgainUnderItsNumberIsChangedWhole) {
  auto repost = [&] {
    LedgerSave save(&db);
    post(kJournalDelete, "JV0000001", "20260310", {});
    post(kJournalMerge, "JV0000001", "20260410", {L("1100", "", '0', 60), L("1300", "", '1', 60)});
    return save.Commit();
  };
  ASSERT_EQ(post(kJournalMerge, "JV0000001", "20260310", {L("1100", "", '0', 100), L("1200", "", '1', 100)}), 1);
  ASSERT_EQ(post(kJournalMerge, "JV0000002", "20260410", {L("1100", "", '0', 7), L("1300", "", '1', 7)}), 1);
  ASSERT_EQ(repost(), 1);
  ASSERT_EQ(stored("JV0000001"), (Expect{{K("1100"), '0', 60}, {K("1300"), '1', 60}}));
  RebuildGlBalancePeriods(&db, 1, 24, 0, nullptr);
  const auto other = linesOf("JV0000002");
  CloseAllTables(&db);
  const auto files = snapshot(data());

  struct Case {
    const char* name;
    int mode;
    Lines lines;
    Expect after;  // the voucher's live lines
    char docstat;  // 0: no header left
  };
  const std::vector<Case> cases = {
      {"deleted", kJournalDelete, {}, {}, 0},
      {"cancelled", kJournalCancel, {}, {{K("1100"), '0', 0}, {K("1300"), '1', 0}}, 'C'},
      {"merged into: the accounts its old lines had",
       kJournalMerge,
       {L("1100", "", '0', 5), L("1200", "", '1', 5)},
       {{K("1100"), '0', 65}, {K("1200"), '1', 5}, {K("1300"), '1', 60}},
       'N'},
      {"rewritten", kJournalRewrite, {L("1200", "", '0', 9), L("1300", "", '1', 9)},
       {{K("1200"), '0', 9}, {K("1300"), '1', 9}}, 'N'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CloseAllTables(&db);
    for (const auto& [name, bytes] : files) std::ofstream(data() + "/" + name, std::ios::binary) << bytes;
    messages.boxes.clear();
    EXPECT_EQ(post(c.mode, "JV0000001", "20260410", c.lines), 1);
    EXPECT_TRUE(messages.boxes.empty());
    EXPECT_EQ(stored("JV0000001"), c.after);
    const auto headers = headersOf("JV0000001");
    ASSERT_EQ(headers.size(), c.docstat != 0 ? 1u : 0u);
    if (c.docstat != 0) EXPECT_EQ(headers[0].docstat, c.docstat);
    EXPECT_EQ(linesOf("JV0000002"), other);
    expectBalancesHoldTheJournal();
  }
}


// A document save holds one ledger save around its writer calls, each of
// which opens its own inside it. Two vouchers over the same account and
// period: kept together, or, when one call is refused, put back together
// with the refusal as the only message; either way no period is left
// flagged up to date without the journal's sum.
TEST_F(JournalWriterTest, WriterCallsInsideOneSaveAreKeptOrPutBackTogether) {
  ASSERT_EQ(post(kJournalMerge, "JV0000001", "20260310", {L("1100", "", '0', 100), L("1200", "", '1', 100)}), 1);
  RebuildGlBalancePeriods(&db, 1, 24, 0, nullptr);
  ASSERT_EQ(balances()[K("1100")].status[2], '1');
  CloseAllTables(&db);
  const auto files = snapshot(data());

  struct Call {
    int mode;
    const char* number;
    Lines lines;
    int rc;  // what the call answers
  };
  struct Case {
    const char* name;
    std::vector<Call> calls;
    int rc;
    std::vector<int> messages;
  };
  const Lines first = {L("1100", "", '0', 10), L("1200", "", '1', 10)};
  const Lines second = {L("1100", "", '0', 20), L("1300", "", '1', 20)};
  const std::vector<Case> cases = {
      {"both kept", {{kJournalMerge, "JV0000003", first, 1}, {kJournalMerge, "JV0000004", second, 1}}, 1, {}},
      {"the second refused: the number exists",
       {{kJournalMerge, "JV0000003", first, 1}, {kJournalAdd, "JV0000001", second, 0}},
       0,
       {kMsgVoucherExists}},
      {"the first refused: the second writes nothing",
       {{kJournalAdd, "JV0000001", first, 0}, {kJournalMerge, "JV0000004", second, 0}},
       0,
       {kMsgVoucherExists}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CloseAllTables(&db);
    for (const auto& [name, bytes] : files) std::ofstream(data() + "/" + name, std::ios::binary) << bytes;
    const auto before = journalSums();
    const auto voucher = linesOf("JV0000001");
    messages.boxes.clear();
    int rc = -1;
    {
      LedgerSave save(&db);
      for (const Call& call : c.calls) EXPECT_EQ(post(call.mode, call.number, "20260312", call.lines), call.rc);
      rc = save.Commit();
    }
    EXPECT_EQ(rc, c.rc);
    EXPECT_EQ(messages.numbers(), c.messages);
    EXPECT_EQ(linesOf("JV0000001"), voucher);
    for (const Call& call : c.calls) {
      if (std::string(call.number) == "JV0000001") continue;
      EXPECT_EQ(linesOf(call.number).size(), c.rc == 1 ? 2u : 0u) << call.number;
      EXPECT_EQ(headersOf(call.number).size(), c.rc == 1 ? 1u : 0u) << call.number;
    }
    if (c.rc == 0) EXPECT_EQ(journalSums(), before);
    expectBalancesHoldTheJournal();
  }
}

}  // namespace
}  // namespace qvtest
