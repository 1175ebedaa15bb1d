// Depreciation of fixed assets against a calculator written here from the
// rules (days of each period over the days of the year, the rest in the
// last period, caps at the open amount), and the period vouchers the asset
// saves and the full postings leave behind.
#include "ledger/fixedasset.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <optional>
#include <random>
#include <sstream>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <string>
#include <vector>

#include "data/company.h"
#include "data/qvdata.h"
#include "data/writescope.h"
#include "engine/date4.h"
#include "ledger_fixture.h"
#include "report/rwtglobals.h"
#include "report/rwtreport.h"
#include "qvtable_famas.h"
#include "support/processes.h"

namespace qvtest {
namespace {

using namespace std::chrono;
using Amounts = std::array<double, 24>;

// Rounds to hundredths, halves away from zero. The nudge of 1e-7 of a hundredth makes up for
// binary fractions: 1.005 is held slightly below its value and would round to 1.00, but with the
// nudge gives 1.01.
double R2(double v) { return std::round(v * 100.0 + std::copysign(1e-7, v)) / 100.0; }

// ---------------------------------------------------------------------------
// The calculator: monthly periods of 2026 and 2027, dates as day numbers.

long D(const std::string& ymd) {
  // No date is day 0, which lies before all dates used here, so comparisons need no special case.
  if (ymd.empty() || ymd == "        ") return 0;
  year_month_day d{year{std::stoi(ymd.substr(0, 4))}, month{unsigned(std::stoi(ymd.substr(4, 2)))},
                   day{unsigned(std::stoi(ymd.substr(6, 2)))}};
  // A 29 February moved into a common year becomes 1 March, as when 20200229 is raised by 5 years
  // to 20250229.
  if (!d.ok()) d = year_month_day{d.year(), month{3}, day{1}};
  return sys_days{d}.time_since_epoch().count();
}
// First day of period p, 1 to 24: p = 14 gives year 2026 + 13 / 12 = 2027 and month 13 % 12 + 1 =
// 2, so "20270201".
long PStart(int p) { return D(std::to_string(2026 + (p - 1) / 12) + (((p - 1) % 12 + 1) < 10 ? "0" : "") +
                              std::to_string((p - 1) % 12 + 1) + "01"); }
long PEnd(int p) { return p == 24 ? D("20271231") : PStart(p + 1) - 1; }
int POf(long day) {
  // Gives -1 for a day outside 2026 and 2027; callers rely on this matching no period.
  for (int p = 1; p <= 24; ++p)
    if (day >= PStart(p) && day <= PEnd(p)) return p;
  return -1;
}

// One asset and its expected amounts, worked out without the ledger code. The defaults are the
// basic case, 2,400.00 a year from the first of January; tests change just the fields they are
// about and hand the same Calc to Fields() for the ledger to compute.
struct Calc {
  // An empty lascal means nothing has been booked yet, an empty saldat that the asset is not sold.
  std::string purdat = "20260101", strdat = "20260101", lascal, saldat;
  double cost = 12001, salvage = 1, accmbf = 0, pre = 0, ytd = 0, rate = 20;
  int life = 5;
  char method = '1';
  bool monthly = true;

  // Spreads one year's amount over periods from..to. First it fixes the first day c and the year's
  // amount a, then cuts them for a sale and for the open amount, and last divides a by days. open
  // goes in as what may still be depreciated and comes out less what this year takes, ready for
  // the next year's call.
  void spread(Amounts& out, int from, int to, double yearly, double& open) const {
    const long s = PStart(from), e = PEnd(to), n = e - s + 1;
    const long start = D(strdat), last = D(lascal), sold = D(saldat);
    long c;
    double a;
    // Started and last booked no later than the first day of the year: the full yearly amount.
    if (s >= start && s >= last) {
      c = s, a = yearly;
    } else if (start > last) {
      // Starts within the year: the days from the start to the year's end. From 15 July that is
      // 170 * 2,400 / 365 = 1,117.81. A start after the year also lands here and is dropped by the
      // test of c below.
      c = start, a = double(e - start + 1) * yearly / double(n);
    } else {
      // Partly booked: the year less what was booked and less the days before the start. Booked to
      // 31 March with 600.00, 1,800.00 is left from 1 April on.
      a = yearly - ytd - (s < start ? double(start - s) * yearly / double(n) : 0);
      // Taken off before the early return below, so that a year booked to its last day still
      // lowers what the next year may use.
      open = R2(open - ytd);
      c = last + 1;
    }
    if (c > e) return;
    int lastP = to;
    if (sold != 0) {
      // Sold on or before the first day to be counted, which covers a sale in an earlier year:
      // nothing is booked.
      if (sold <= c) return;
      // The day of sale itself does not count. Sold on 16 May, 1 January to 15 May is 135 days,
      // 887.67. The last period is that of the day before, so a sale on 1 June ends in May.
      if (sold <= e) a = double(sold - c) * yearly / double(n), lastP = POf(sold - 1);
    }
    // The cap at the open amount keeps the asset from falling below its salvage.
    a = std::min(R2(a), open);
    open = R2(open - a);
    int q = -1;
    if (pre != 0) {
      // The one-time amount goes to the period of the later of start and purchase. When that lies
      // outside this year or after the sale, q stays -1 and matches no period.
      int p = POf(std::max(start, D(purdat)));
      if (p >= from && p <= lastP) q = p;
    }
    if (!monthly) {
      // Without monthly posting the whole year stands in its last period, 12 or 24, or in the
      // period in which a sale ends it.
      out[lastP - 1] = R2(a + (q > 0 ? pre : 0));
      return;
    }
    // The last day of life: the start with the year raised, less one day.
    std::string endText = std::to_string(std::stoi(strdat.substr(0, 4)) + life) + strdat.substr(4);
    // Start 20210701 with 5 years gives 20260701; less a day, life ends on 30 June, period 6.
    const int lifeEnd = POf(D(endText) - 1);
    for (int p = POf(c); p <= lastP; ++p) {
      // A period counts its days from c on, so a start on 15 July gives 17 days, 111.78. The last
      // period takes the rest, which keeps rounding differences out of the yearly total.
      double amt = p == lastP ? a : R2(double(PEnd(p) - std::max(c, PStart(p)) + 1) * yearly / double(n));
      // The amount that is left does not reach beyond this period: book it and stop. The last
      // period always ends here, since its amt is a itself.
      if (amt >= a - 0.001) {
        out[p - 1] = R2(a + (p == q ? pre : 0));
        return;
      }
      a = R2(a - amt);
      // A rest of at most one day's amount is added to the period in which life ends instead of
      // opening another one. With 200.00 a year and 99.50 open, 0.31 is left after June; a day is
      // worth 0.55, so June gets 16.44 + 0.31. With a now 0, the next pass books no depreciation
      // and returns.
      if (p == lifeEnd && a <= yearly / double(n) + 1e-9) amt = R2(amt + a), a = 0;
      out[p - 1] = R2(amt + (p == q ? pre : 0));
    }
  }

  // Runs the two years in order, because the second depends on what the first leaves in open.
  // Periods not reached stay 0.
  Amounts compute() const {
    Amounts out{};
    double open = R2(cost - salvage - pre - accmbf);
    if (pre != 0 && D(purdat) < PStart(1)) open = R2(open + pre);
    // The year-to-date amount counts only with a booking date that is not after period 24.
    double booked = !lascal.empty() && D(lascal) <= PEnd(24) ? ytd : 0;
    // Less than a hundredth left to book gives zeros throughout. The 1e-9 keeps an exact 0.01 from
    // being lost to binary fractions.
    if (open - booked < 0.01 - 1e-9) return out;
    if (method == '1') {
      // Straight line: both years use the same amount, rate times cost less salvage and pre.
      double y = R2(rate * (cost - salvage - pre) / 100);
      spread(out, 1, 12, y, open);
      if (open > 0) spread(out, 13, 24, y, open);
    } else {
      // Declining balance: open is set anew without pre, and the rate applies to the book value
      // with salvage included. 100,000 at 90 % books 90,000.00 and leaves 9,999.00 open; the
      // second year then takes 90 % of 9,999 + 1, that is 9,000.00.
      open = R2(cost - salvage - accmbf);
      spread(out, 1, 12, R2(rate * (cost - accmbf) / 100), open);
      if (open > 0) spread(out, 13, 24, R2(rate * (open + salvage) / 100), open);
    }
    return out;
  }
};

// ---------------------------------------------------------------------------

std::string Money(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.2f", v);
  return b;
}

// Fixture with two account sets, OF (5100 / 1300) and CAR (5200 / 1200), and monthly posting to
// book 09. Two paths lead through it: computed() fills db's record buffer and reads the amounts
// back without storing, while add() saves an asset, after which vouchers() and
// expectVouchersMatchAssets() read the stored result with an engine of their own.
class FixedAssetTest : public LedgerFixture {
 public:
  void SetUp() override {
    LedgerFixture::SetUp();
    appendRecord(data() + "/ISACC.DBF", {{"SETTYP", "F"}, {"ACCCOD", "OF"}, {"ACCDES", "Office"},
                                         {"ACCDES2", "Office"}, {"ACCNUM02", "5100"}, {"ACCNUM03", "1300"}});
    appendRecord(data() + "/ISACC.DBF", {{"SETTYP", "F"}, {"ACCCOD", "CAR"}, {"ACCDES", "Cars"},
                                         {"ACCDES2", "Cars"}, {"ACCNUM02", "5200"}, {"ACCNUM03", "1200"}});
    setCompany({{"FADPRJNL", "09"}, {"FADPRMONLY", "Y"}, {"FADPRAUTO", "Y"}});
  }

  // The settings are written by a separate engine that is gone before the company is opened again,
  // which brings them into use.
  void setCompany(const FieldValues& values) {
    {
      Writer w;
      DATA4* d = w.open(data() + "/ISINFO.DBF");
      ASSERT_EQ(d4top(d), 0);
      for (const auto& [k, v] : values) f4assign(d4field(d, k.c_str()), v.c_str());
      ASSERT_EQ(d4write(d, d4recNo(d), 1), 0);
    }
    ASSERT_EQ(OpenCompanyData(&db), 0);
  }
  // Takes periods 1 to 24; the next year's fields end in NY, so period 14 is LOCK2NY. The period
  // table in memory must be reloaded afterwards for the lock to be seen.
  void lockPeriod(int n, bool locked = true) {
    {
      Writer w;
      DATA4* d = w.open(data() + "/ISPRD.DBF");
      ASSERT_EQ(d4top(d), 0);
      std::string name = "LOCK" + std::to_string((n - 1) % 12 + 1) + (n > 12 ? "NY" : "");
      f4assign(d4field(d, name.c_str()), locked ? "Y" : " ");
      ASSERT_EQ(d4write(d, d4recNo(d), 1), 0);
    }
    ReloadPeriodTable(&qv);
  }

  // The calculator's input as FAMAS field texts, which gives both sides of a comparison the same
  // asset. An empty date becomes a blank field.
  static FieldValues Fields(const Calc& c) {
    return {{"FASTYP", "Y"},           {"PURDAT", c.purdat},        {"STRDAT", c.strdat},
            {"LASCAL", c.lascal},      {"SALDAT", c.saldat},        {"COSVAL", Money(c.cost)},
            {"SALVAG", Money(c.salvage)}, {"ACCMBF", Money(c.accmbf)}, {"DPRAMT", Money(c.pre)},
            {"YTDAMT", Money(c.ytd)},  {"RATE", std::to_string(c.rate)}, {"LIFE", std::to_string(c.life)},
            {"METHOD", std::string(1, c.method)}, {"DPRMONLY", c.monthly ? "Y" : "N"}};
  }
  // The record buffer of db's FAMAS holds the asset (not stored).
  void load(const FieldValues& values) {
    DATA4* d = UseFAMAS(db);
    ASSERT_NE(d, nullptr);
    // Blanked first, so that nothing of the asset loaded before carries over. The defaults below
    // give way to the passed values.
    d4blank(d);
    FieldValues all = {{"FASCOD", "A-1"}, {"ACCCOD", "OF"}, {"DEPCOD", "D1"}};
    for (const auto& [k, v] : values) all[k] = v;
    for (const auto& [k, v] : all) f4assign(d4field(d, k.c_str()), v.c_str());
  }
  Amounts amounts() {
    Amounts a{};
    DATA4* d = UseFAMAS(db);
    // The 24 period amounts are fields 29 to 52, reached by position; a change in FAMAS's field
    // order before or among them breaks this.
    for (int n = 1; n <= 24; ++n) a[n - 1] = f4double(d4fieldJ(d, 28 + n));
    return a;
  }
  Amounts computed(const Calc& c) {
    load(Fields(c));
    EXPECT_EQ(ComputeAssetDepreciation(&db, 0, nullptr), 1);
    return amounts();
  }
  // Seeks the stored asset into db's buffer.
  void go(const std::string& code) {
    DATA4* d = SelectFAMAS1(db);
    ASSERT_EQ(d4seek(d, PadText(code, 15).c_str()), 0) << code;
  }
  // Unlike load() this stores the asset, and it expects the save to be accepted. The code, set and
  // department replace load()'s defaults.
  void add(const std::string& code, Calc c, const char* set = "OF", const char* dept = "D1") {
    FieldValues f = Fields(c);
    f["FASCOD"] = code;
    f["ACCCOD"] = set;
    f["DEPCOD"] = dept;
    load(f);
    ASSERT_EQ(AddAsset(&db, true), 0);
  }

  // Every line of the "FA" vouchers: number -> sorted lines.
  std::map<std::string, std::vector<StoredJournalLine>> vouchers() {
    std::map<std::string, std::vector<StoredJournalLine>> out;
    Writer w;
    DATA4* d = w.open(data() + "/GLJNLIT.DBF");
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) {
      if (d4deleted(d)) continue;
      std::string v = f4str(d4field(d, "VOUCHER"));
      if (v.compare(0, 2, "FA") != 0) continue;
      // The line's key is the account (15) and department (4) at full width. The map's own key
      // keeps the voucher number's trailing blanks, so lookups write "FA26010001  ".
      out[v].push_back({std::string(f4str(d4field(d, "ACCNUM"))) + f4str(d4field(d, "DEPCOD")),
                        f4str(d4field(d, "SIDE"))[0], f4double(d4field(d, "AMOUNT")), f4str(d4field(d, "VOUDAT"))});
    }
    // Sorted, so that two states compare equal whatever order the lines were written in.
    for (auto& [k, v] : out) std::sort(v.begin(), v.end());
    return out;
  }
  // Each period's voucher against the stored assets: the expense debits and
  // the accumulated credits per set and department equal their amounts.
  void expectVouchersMatchAssets() {
    // Built from the stored amounts, not from the calculator, so it holds after any mix of saves.
    std::map<std::pair<std::string, int>, double> expected;  // key(19) side, period
    Writer w;
    DATA4* a = w.open(data() + "/FAMAS.DBF");
    for (int rc = d4top(a); rc == 0 && !d4eof(a); rc = d4skip(a, 1)) {
      if (d4deleted(a) || f4str(d4field(a, "FASTYP"))[0] != 'Y') continue;
      std::string set = f4str(d4field(a, "ACCCOD")), dept = f4str(d4field(a, "DEPCOD"));
      const bool office = set.rfind("OF", 0) == 0;
      if (!office && set.rfind("CAR", 0) != 0) continue;  // no account set: not posted
      // 5100 keeps the department; 5200 and the accumulated accounts take none.
      for (int n = 1; n <= 24; ++n) {
        double v = f4double(d4fieldJ(a, 28 + n));
        // Assets of one set and department add up in one debit. The credit leaves the department
        // blank, so it gathers all departments of the set.
        expected[{office ? PadText("5100", 15) + dept + "0" : PadText("5200", 19) + "0", n}] += v;
        expected[{PadText(office ? "1300" : "1200", 15) + "    1", n}] += v;
      }
    }
    std::map<std::pair<std::string, int>, double> got;
    // The period comes from the line's date, not from the voucher number, so a voucher with a
    // wrong date fails too.
    for (const auto& [number, lines] : vouchers())
      for (const auto& l : lines) got[{l.key + l.side, GetPeriodOfDate(l.date.c_str())}] += l.amount;
    for (auto& [k, v] : expected) {
      auto it = got.find(k);
      // A missing line counts as 0, since a period without depreciation needs no voucher.
      EXPECT_TRUE(Near(it == got.end() ? 0 : it->second, R2(v))) << k.first << " period " << k.second;
    }
    // The other direction: a line for an account, department or period that no stored asset
    // accounts for is an error.
    for (auto& [k, v] : got) EXPECT_TRUE(expected.count(k)) << k.first << " period " << k.second;
  }
};

// ---------------------------------------------------------------------------

TEST_F(FixedAssetTest, TheYearOf12001At20PercentSpreadsByDaysWithTheRestInDecember) {
  // Both years have 365 days and the asset outlives them, so the twelve figures repeat. 31 days
  // give 203.84, 30 days 197.26 and 28 days 184.11.
  const Amounts a = computed(Calc{});
  const double first[12] = {203.84, 184.11, 203.84, 197.26, 203.84, 197.26,
                            203.84, 203.84, 197.26, 203.84, 197.26, 203.81};
  for (int n = 0; n < 24; ++n) EXPECT_DOUBLE_EQ(a[n], first[n % 12]) << "period " << n + 1;
}

// set changes a default Calc; some holds figures worked out by hand, which would catch a mistake
// the ledger and the calculator have in common.
struct CalcCase {
  const char* name;
  std::function<void(Calc&)> set;
  std::vector<std::pair<int, double>> some;  // period, expected amount
};

TEST_F(FixedAssetTest, TableOfAssetsAgreesWithTheCalculatorAndTheHandFigures) {
  // Two figures traced. Sold on 16 May: 135 days are 887.67, January to April took 789.05, so May
  // gets 98.62. Pre-depreciation: the year is 20 % of 12,001 - 1 - 500, that is 2,300.00; purchase
  // on 10 March is later than the start on 1 March, so March carries 195.34 + 500.00, and the next
  // March 195.34 alone.
  const std::vector<CalcCase> cases = {
      {"start in period 7: nothing before, the days from the 15th in July",
       [](Calc& c) { c.strdat = "20260715"; }, {{6, 0}, {7, R2(17 * 2400.0 / 365)}, {13, 203.84}}},
      {"not monthly: the year in periods 12 and 24", [](Calc& c) { c.monthly = false; },
       {{1, 0}, {11, 0}, {12, 2400}, {24, 2400}}},
      {"sold 16 May: to the 15th, the rest of the sale in May, nothing after",
       [](Calc& c) { c.saldat = "20260516"; }, {{4, 197.26}, {5, R2(R2(135 * 2400.0 / 365) - 789.05)}, {6, 0}, {13, 0}}},
      {"sold 16 May, not monthly: the sale's amount in May", [](Calc& c) { c.saldat = "20260516", c.monthly = false; },
       {{5, R2(135 * 2400.0 / 365)}, {12, 0}}},
      {"sold on the day depreciation starts: nothing", [](Calc& c) { c.strdat = c.saldat = "20260301"; },
       {{3, 0}, {12, 0}, {24, 0}}},
      {"pre-depreciation once, in the period of the later of purchase and start",
       [](Calc& c) { c.pre = 500, c.purdat = "20260310", c.strdat = "20260301"; },
       {{3, R2(31 * 2300.0 / 365 + 500)}, {15, R2(31 * 2300.0 / 365)}}},
      {"the life-end remainder of a day or less stays in the life-end period",
       [](Calc& c) { c.cost = 1001, c.accmbf = 900.5, c.strdat = c.purdat = "20210701"; },
       {{6, R2(16.44 + 0.31)}, {7, 0}}},
      {"booked to 31 March: April on, the year less what was booked",
       [](Calc& c) { c.strdat = c.purdat = "20250101", c.accmbf = 2400, c.ytd = 600, c.lascal = "20260331"; },
       {{3, 0}, {4, 197.26}, {13, 203.84}}},
      {"declining balance 90 % of 100,000 in the first year", [](Calc& c) { c.method = '2', c.cost = 100000, c.rate = 90; },
       {{1, R2(31 * 90000.0 / 365)}, {13, R2(31 * 9000.0 / 365)}}},
      {"declining balance stops at salvage", [](Calc& c) {
         // Open is 100,000 - 50 - 99,900 = 50.00, while 90 % of the book value of 100 would be
         // 90.00. The cap leaves 50.00 for 2026 and nothing for 2027.
         c.method = '2', c.cost = 100000, c.salvage = 50, c.rate = 90, c.accmbf = 99900, c.strdat = c.purdat = "20230101";
       }, {{13, 0}, {24, 0}}},
  };
  for (const CalcCase& k : cases) {
    SCOPED_TRACE(k.name);
    Calc c;
    k.set(c);
    const Amounts got = computed(c), want = c.compute();
    for (int n = 0; n < 24; ++n) EXPECT_DOUBLE_EQ(got[n], want[n]) << "period " << n + 1;
    for (auto [p, v] : k.some) EXPECT_DOUBLE_EQ(got[p - 1], v) << "period " << p;
  }
  // Declining balance at salvage: the year books exactly the open amount.
  Calc c;
  c.method = '2', c.cost = 100000, c.salvage = 50, c.rate = 90, c.accmbf = 99900, c.strdat = c.purdat = "20230101";
  const Amounts got = computed(c);
  // The table shows only that the second year is empty; the sum proves that the first one booked
  // all of the 50.00.
  double year = 0;
  for (int n = 0; n < 24; ++n) year += got[n];
  EXPECT_DOUBLE_EQ(R2(year), 50.0);
}

TEST_F(FixedAssetTest, RandomAssetsAgreeWithTheCalculatorToTheSatang) {
  // A fixed seed, so an asset number reported by a failure can be run again with the same standard
  // library.
  std::mt19937 rng(20261215);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  auto date = [&](int y0, int y1) {
    char b[16];
    // Days stop at 28, which makes the date valid in any month.
    std::snprintf(b, sizeof b, "%04d%02d%02d", pick(y0, y1), pick(1, 12), pick(1, 28));
    return std::string(b);
  };
  for (int i = 0; i < 400; ++i) {
    Calc c;
    c.method = pick(0, 2) ? '1' : '2';
    c.cost = pick(100, 5000000) + pick(0, 99) / 100.0;
    c.salvage = pick(0, 3) ? 1 : pick(0, 1000);
    c.life = pick(1, 10);
    // The straight-line rate is rounded as a stored rate would be, 33.33 for 3 years, so the
    // yearly amounts need not add up to the cost within the life.
    c.rate = c.method == '1' ? R2(100.0 / c.life) : pick(10, 90);
    c.strdat = date(2019, 2027);
    c.purdat = pick(0, 1) ? c.strdat : date(2019, 2027);
    c.monthly = pick(0, 3) != 0;
    // Given to straight-line assets alone, as the declining branch of the calculator leaves pre
    // out of the open amount.
    if (c.method == '1' && pick(0, 4) == 0) c.pre = pick(1, 1000);
    // An earlier accumulation makes sense only for a start before the first period. Dates as
    // yyyymmdd compare correctly as text.
    if (c.strdat < "20260101") c.accmbf = R2(pick(0, 50) / 100.0 * (c.cost - c.salvage));
    if (pick(0, 4) == 0) c.saldat = date(2026, 2027);
    if (pick(0, 5) == 0) {
      c.lascal = date(2026, 2026);
      // Drawn independently of the booking date, so the booked amount often differs from what the
      // days would give.
      c.ytd = pick(0, 100000) / 100.0;
    }
    SCOPED_TRACE(::testing::Message() << "asset " << i << " method " << c.method << " cost " << c.cost
                                      << " start " << c.strdat << " sale " << c.saldat << " rate " << c.rate);
    const Amounts got = computed(c), want = c.compute();
    for (int n = 0; n < 24; ++n) ASSERT_DOUBLE_EQ(got[n], want[n]) << "period " << n + 1;
  }
}

TEST_F(FixedAssetTest, LifeEndPeriodAndRateHelpers) {
  load({{"STRDAT", "20210701"}, {"LIFE", "5"}});
  EXPECT_EQ(GetAssetLifeEndPeriod(&db), 6);
  load({{"STRDAT", "20200101"}, {"LIFE", "5"}});
  EXPECT_EQ(GetAssetLifeEndPeriod(&db), -1);  // ended 31 December 2024
  load({{"STRDAT", "20240229"}, {"LIFE", "3"}});
  // 2027 has no 29 February, so the raised date is 1 March and the last day of life 28 February,
  // period 14.
  EXPECT_EQ(GetAssetLifeEnd("20240229", 3), "20270301");
  EXPECT_EQ(GetAssetLifeEndPeriod(&db), 14);  // the last day: 28 February 2027
  EXPECT_DOUBLE_EQ(AssetRateFromLife('1', 5, 12001, 1), 20.0);
  // Declining balance takes 1 - (salvage / cost)^(1 / life): (1 / 100,000)^(1/5) is 0.1, hence 90
  // %.
  EXPECT_NEAR(AssetRateFromLife('2', 5, 100000, 1), 90.0, 1e-9);
  // No life gives rate 0 instead of a division by zero.
  EXPECT_DOUBLE_EQ(AssetRateFromLife('1', 0, 12001, 1), 0.0);
}

TEST_F(FixedAssetTest, VoucherNumbersWithAndWithoutTheEra) {
  // Twelve characters and the closing zero; the number is padded with blanks to the field's width.
  char number[13];
  BuildDepreciationVoucherNumber("20260131", 1, number);
  EXPECT_STREQ(number, "FA26010001  ");
  // With the Buddhist era on, 2026 is written as 2569, hence "69". It is switched off again below
  // because the next numbers expect the Western year.
  SetBuddhistEra(1);
  BuildDepreciationVoucherNumber("20261231", 12, number);
  EXPECT_STREQ(number, "FA69120012  ");
  SetBuddhistEra(0);
  char date[9];
  ASSERT_EQ(GetDepreciationVoucherOfPeriod(14, date, number), 0);
  // The voucher is dated on the last day of its period.
  EXPECT_STREQ(date, "20270228");
  EXPECT_STREQ(number, "FA27020001  ");
  // The two years end with period 24.
  EXPECT_EQ(GetDepreciationVoucherOfPeriod(25, date, number), -1);
}

TEST_F(FixedAssetTest, SavesKeepTheVouchersEqualToTheFullPosting) {
  Calc a, b, car;
  b.strdat = b.purdat = "20260410";
  car.cost = 850000, car.method = '2', car.rate = 40, car.salvage = 1;
  add("A-1", a);
  add("A-2", b);  // same set and department: one pair of lines
  add("C-1", car, "CAR", "D2");
  expectVouchersMatchAssets();
  auto v = vouchers();
  // One voucher for each of the 24 periods, shared by all assets.
  ASSERT_EQ(v.size(), 24u);
  const auto& jan = v["FA26010001  "];
  // A debit and a credit for each of the two sets. A-2 starts in April and adds nothing here.
  ASSERT_EQ(jan.size(), 4u);
  EXPECT_EQ(headersOf("FA26010001")[0].book, "09");
  EXPECT_EQ(headersOf("FA26010001")[0].date, "20260131");

  // A save adjusts the vouchers by what changed, a full posting builds them anew. Reading them
  // before and after the posting shows that both ways end in the same lines.
  auto rebuiltEqualsIncremental = [&](const char* step) {
    SCOPED_TRACE(step);
    expectVouchersMatchAssets();
    auto before = vouchers();
    ASSERT_EQ(PostDepreciationVouchers(&db, 0), 0);
    EXPECT_EQ(vouchers(), before);
  };
  rebuiltEqualsIncremental("added");

  go("A-1");
  // Taken before the buffer is changed: it is the record of the old values handed to
  // SaveEditedAsset. Taken later, it would hold the edited ones.
  AssetKept kept = KeepAsset(&db);
  f4assignDouble(GetFldFAMAS(db)->cosval, 24001);
  ASSERT_EQ(SaveEditedAsset(&db, kept), 0);
  rebuiltEqualsIncremental("cost edited");

  go("A-2");
  kept = KeepAsset(&db);
  // The move has to take A-2's amounts out of OF / D1, where A-1 stays, and add them to CAR / D2,
  // where C-1 already has lines.
  f4assign(GetFldFAMAS(db)->acccod, "CAR");
  f4assign(GetFldFAMAS(db)->depcod, "D2");
  ASSERT_EQ(SaveEditedAsset(&db, kept), 0);
  rebuiltEqualsIncremental("account set and department changed");

  go("C-1");
  kept = KeepAsset(&db);
  // The periods after August fall to 0 for this asset, while A-2 keeps its share in the same
  // lines.
  f4assign(GetFldFAMAS(db)->saldat, "20260820");
  f4assignDouble(GetFldFAMAS(db)->salamt, 300000);
  ASSERT_EQ(SaveEditedAsset(&db, kept), 0);
  rebuiltEqualsIncremental("sold");

  go("A-1");
  ASSERT_EQ(DeleteAsset(&db), 0);
  rebuiltEqualsIncremental("deleted");

  go("A-2");
  ASSERT_EQ(DeleteAsset(&db), 0);
  go("C-1");
  ASSERT_EQ(DeleteAsset(&db), 0);
  EXPECT_TRUE(vouchers().empty());  // every line cancelled: no voucher is left
  // None of the steps may have raised a message.
  EXPECT_TRUE(messages.boxes.empty());
}

TEST_F(FixedAssetTest, LockedPeriodsKeepTheirAmountsAndVouchers) {
  add("A-1", Calc{});
  // Locked after the asset is saved, so February's voucher already exists and must stay as it is.
  lockPeriod(2);
  const auto before = vouchers();
  // Edit: a new cost changes February.
  go("A-1");
  AssetKept kept = KeepAsset(&db);
  // February would rise from 184.11 to 368.22. An edit and a deletion are refused with 1, a new
  // asset with -1.
  f4assignDouble(GetFldFAMAS(db)->cosval, 24001);
  EXPECT_EQ(SaveEditedAsset(&db, kept), 1);
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgAssetLockedPeriod});
  // Delete: its February amount would leave the locked voucher.
  messages.boxes.clear();
  go("A-1");
  EXPECT_EQ(DeleteAsset(&db), 1);
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgAssetLockedPeriod});
  // A refusal concerns the whole save: the open periods have not moved either.
  EXPECT_EQ(vouchers(), before);
  // A new asset depreciating in February is refused too.
  messages.boxes.clear();
  Calc b;
  b.cost = 5001;
  FieldValues f = Fields(b);
  f["FASCOD"] = "A-2";
  load(f);
  EXPECT_EQ(AddAsset(&db, true), -1);
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgAssetLockedPeriod});

  // Recalculating keeps an asset whose change would touch February as stored,
  // and a rebuild leaves February's voucher alone.
  {
    Writer w;
    DATA4* d = w.open(data() + "/FAMAS.DBF");
    ASSERT_EQ(d4top(d), 0);
    // At 10 % February would be 92.05 instead of the stored 184.11, so a recalculation wants to
    // touch the locked period.
    f4assignDouble(d4field(d, "RATE"), 10);
    ASSERT_EQ(d4write(d, d4recNo(d), 1), 0);
  }
  {
    Writer w;  // tamper with the locked voucher: a rebuild must not mend it
    DATA4* d = w.open(data() + "/GLJNLIT.DBF");
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
      if (std::string(f4str(d4field(d, "VOUCHER"))) == "FA26020001  ") {
        f4assignDouble(d4field(d, "AMOUNT"), 1);
        d4write(d, d4recNo(d), 1);
      }
  }
  // Read after the tampering, since this is the state the rebuild must leave.
  const auto tampered = vouchers();
  messages.boxes.clear();
  // Keeping an asset as stored is no error here: the call returns 0 and shows no message.
  ASSERT_EQ(RepostDepreciationVouchers(&db), 0);
  EXPECT_TRUE(messages.boxes.empty());
  go("A-1");
  EXPECT_DOUBLE_EQ(f4double(GetFldFAMAS(db)->depr2), 184.11);  // the stored amounts
  // The rate written above stays in the record although the amounts do not follow it yet.
  EXPECT_DOUBLE_EQ(f4double(GetFldFAMAS(db)->rate), 10);
  EXPECT_EQ(vouchers(), tampered);
  lockPeriod(2, false);
  ASSERT_EQ(GetPeriodStatus(2), 0);
  ASSERT_EQ(RepostDepreciationVouchers(&db), 0);
  go("A-1");
  // With February open the new rate takes effect: 1,200.00 a year gives 101.92 in January.
  EXPECT_DOUBLE_EQ(f4double(GetFldFAMAS(db)->depr1), R2(31 * 1200.0 / 365));
  expectVouchersMatchAssets();
}

TEST_F(FixedAssetTest, LinkOffAndMissingAccountSetSaveWithoutPosting) {
  // With the ledger link off the asset is still saved with its amounts; the clerk gets a warning
  // and no voucher is written.
  setCompany({{"LINKGL", "N"}});
  add("A-1", Calc{});
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgLedgerLinkOff});
  EXPECT_EQ(messages.boxes[0].icon, kIconWarning);
  EXPECT_TRUE(vouchers().empty());
  go("A-1");
  EXPECT_DOUBLE_EQ(f4double(GetFldFAMAS(db)->depr1), 203.84);

  setCompany({{"LINKGL", "Y"}});
  messages.boxes.clear();
  // No ISACC record has the code NONE.
  add("A-2", Calc{}, "NONE");
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgAssetAccountSetMissing});
  go("A-2");  // saved all the same
  messages.boxes.clear();
  ASSERT_EQ(PostDepreciationVouchers(&db, 0), 0);
  // The rebuild names the missing set once for the asset, not in each period.
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgAssetAccountSetMissing});
  // A-1, saved while the link was off, now has its vouchers from the full posting; A-2 is left out
  // of the expected sums for want of a set.
  expectVouchersMatchAssets();
}

// An asset save and the full posting failed at each write: everything or
// nothing is stored.
int g_failAt = 0;
// The hook is a plain function, so the number of the write to fail comes from a global. A result
// other than 0 makes that write fail before it changes anything.
int FailAt(int write, WriteScopeStage stage) { return stage == WriteScopeStage::BeforeChange && write == g_failAt; }

TEST_F(FixedAssetTest, SavesFailedAtEveryWriteLeaveTheBeforeState) {
  add("A-1", Calc{});
  const auto before = vouchers();
  // The number of writes is not known beforehand: the failing write moves on by one until the save
  // gets through untouched.
  for (g_failAt = 1;; ++g_failAt) {
    SetWriteScopeTestHook(FailAt);
    go("A-1");
    AssetKept kept = KeepAsset(&db);
    f4assignDouble(GetFldFAMAS(db)->cosval, 24001);
    const int rc = SaveEditedAsset(&db, kept);
    // Removed before the checks, so that they run without the hook.
    SetWriteScopeTestHook(nullptr);
    if (rc == 0) break;
    ASSERT_EQ(rc, -1);
    EXPECT_EQ(vouchers(), before) << "failed at write " << g_failAt;
    go("A-1");
    EXPECT_DOUBLE_EQ(f4double(GetFldFAMAS(db)->cosval), 12001) << g_failAt;
    // Ends the test if the save never succeeds.
    ASSERT_LT(g_failAt, 500);
  }
  // Guards against a loop that ended early: fewer failures than periods would mean that the
  // voucher writes were not reached.
  EXPECT_GT(g_failAt, 24);  // the vouchers and the record were all written in one save
  expectVouchersMatchAssets();

  const auto edited = vouchers();
  // The rebuild: a period that fails keeps its voucher; the others are whole.
  for (g_failAt = 1; g_failAt < 6; ++g_failAt) {
    SetWriteScopeTestHook(FailAt);
    PostDepreciationVouchers(&db, 0);
    SetWriteScopeTestHook(nullptr);
    // The vouchers were already right, so a period rebuilt and a period that kept its old voucher
    // look the same, and any difference is damage from the failed write.
    EXPECT_EQ(vouchers(), edited) << g_failAt;
  }
}

// Journal and assets as one text.
std::string AssetState(FixedAssetTest& t) {
  // Takes the raw bytes of every record not deleted, in file order, so that two states match only
  // if no field differs anywhere.
  std::ostringstream out;
  for (const char* table : {"GLJNL", "GLJNLIT", "FAMAS"}) {
    FixedAssetTest::Writer w;
    DATA4* d = w.open(t.data() + "/" + table + ".DBF");
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
      if (!d4deleted(d)) out << table << " " << std::string(d4record(d), static_cast<size_t>(d4recWidth(d))) << "\n";
  }
  return out.str();
}

TEST_F(FixedAssetTest, AnAssetEditKilledAtEveryWriteIsBeforeOrAfter) {
  Calc c;
  c.monthly = false;  // periods 12 and 24: a save of few writes
  add("A-1", c);
  add("A-2", c);
  // Closed before the files are copied, so the snapshot does not catch tables in use.
  CloseAllTables(&db);
  const auto files = snapshot(data());
  const std::string before = AssetState(*this);
  auto edit = [this] {
    go("A-1");
    AssetKept kept = KeepAsset(&db);
    f4assignDouble(GetFldFAMAS(db)->cosval, 24001);
    return SaveEditedAsset(&db, kept);
  };
  // Static, because the hook below captures nothing. A first, undisturbed run finds the highest
  // write number.
  static int writes = 0;
  SetWriteScopeTestHook([](int w, WriteScopeStage) {
    writes = std::max(writes, w);
    return 0;
  });
  ASSERT_EQ(edit(), 0);
  SetWriteScopeTestHook(nullptr);
  const std::string after = AssetState(*this);
  ASSERT_NE(before, after);
  const int total = writes;
  // Makes sure that there are enough writes for the loop below to mean something.
  ASSERT_GT(total, 4);
  for (int n = 1; n <= total; ++n) {
    for (WriteScopeStage stage : {WriteScopeStage::BeforeChange, WriteScopeStage::AfterChange}) {
      SCOPED_TRACE("killed at write " + std::to_string(n) + (stage == WriteScopeStage::BeforeChange ? " before" : " after"));
      // Each round starts from the same files: the tables are closed, files that the last round
      // added are removed, and the rest are written back byte for byte.
      CloseAllTables(&db);
      for (const auto& entry : std::filesystem::directory_iterator(data()))
        if (!files.count(entry.path().filename().string())) std::filesystem::remove(entry.path());
      for (const auto& [name, bytes] : files) std::ofstream(data() + "/" + name, std::ios::binary) << bytes;
      // The save runs in a child, so that it can die in the middle while the test goes on.
      pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        static int killAt;
        static WriteScopeStage killStage;
        killAt = n;
        killStage = stage;
        SetWriteScopeTestHook([](int w, WriteScopeStage s) -> int {
          // SIGKILL cannot be caught: no destructor, rollback or flush in the process runs, as in
          // a real crash.
          if (w == killAt && s == killStage) kill(getpid(), SIGKILL);
          return 0;
        });
        // Reached only if the kill did not happen; the parent then sees an ordinary exit and fails
        // at WIFSIGNALED. _exit keeps the child from running the parent's cleanup.
        _exit(edit() == 0 ? 3 : 4);
      }
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      ASSERT_TRUE(WIFSIGNALED(status));
      // The state is read after the company is opened again. It must be the old one at every
      // point, even when the last write had already been made.
      ASSERT_EQ(OpenCompanyData(&db), 0);
      EXPECT_EQ(AssetState(*this), before);
    }
  }
}

TEST_F(FixedAssetTest, TwoProcessesAddingAssetsOfOneSetKeepEachVoucherTheSumOfTheAssets) {
  constexpr int kAssets = 12;
  // The children must not inherit open tables, since forked processes share file positions.
  CloseAllTables(&db);
  // Holds the children back until ReleaseAndWait lets them go together. Within this test the name
  // hides the fixture's go().
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  auto children = ForkWaiting(go, 2, [&](int child) -> int {
    // A seed of its own for each child, so the two do not save the same amounts.
    std::mt19937 rng(static_cast<unsigned>(child + 11));
    for (int i = 0; i < kAssets; ++i) {
      Calc c;
      c.cost = 1000 + rng() % 100000;
      // Two start dates and two departments across both processes: they keep meeting in the same
      // vouchers and the same lines.
      c.strdat = c.purdat = "2026" + std::string(rng() % 2 ? "03" : "09") + "15";
      FieldValues f = Fields(c);
      // The child's number in the code keeps the two from adding the same asset.
      f["FASCOD"] = "P" + std::to_string(child) + "-" + std::to_string(i);
      f["DEPCOD"] = i % 2 ? "D1" : "D2";
      load(f);
      int attempt = 0;
      // A voucher the other process holds refuses the save: the clerk
      // saves again a moment later.
      while (AddAsset(&db, true) != 0) {
        // Gives up after 200 refusals with a result of its own. The asset is not loaded again
        // between attempts; a refused save leaves it in the buffer.
        if (++attempt > 200) return 6;
        // The pause of 1 to 21 milliseconds is random, so the two do not keep colliding in step.
        usleep(1000 + rng() % 20000);
      }
    }
    return 0;
  });
  ReleaseAndWait(go, children);
  ASSERT_EQ(OpenCompanyData(&db), 0);
  int stored = 0;
  {
    Writer w;
    DATA4* d = w.open(data() + "/FAMAS.DBF");
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) stored += d4deleted(d) ? 0 : 1;
  }
  EXPECT_EQ(stored, 2 * kAssets);
  // An update lost between the processes would leave a voucher smaller than the sum of its assets.
  expectVouchersMatchAssets();
}

// The shipped asset register over two assets: a line per asset with this
// year's depreciation and book value, and the totals.
TEST_F(FixedAssetTest, TheAssetRegisterPrintsEachAssetAndTheTotals) {
  namespace fs = std::filesystem;
  const unsigned char rights[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  // Both languages' forms load.
  for (const char* lang : {"ENG", "THAI"}) {
    SCOPED_TRACE(lang);
    fs::copy_file(std::string(QV_SOURCE_DIR) + "/resources/lang/" + lang + "/FAMAS.RL", program + "/FAMAS.RL",
                  fs::copy_options::overwrite_existing);
    // Only loaded, not run: this checks that the form can be read in either language.
    CRwtReport probe(&db, rights, nullptr, nullptr);
    ASSERT_EQ(probe.LoadTemplate((program + "/FAMAS.RL").c_str(), {}), 0) << lang;
  }
  // The printed lines are compared in English, so that form is put back last.
  fs::copy_file(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG/FAMAS.RL", program + "/FAMAS.RL",
                fs::copy_options::overwrite_existing);
  Calc desk;  // 12,001.00 at 20 % from the first of January
  add("A-1", desk);
  Calc car;
  car.purdat = car.strdat = "20250101";
  car.cost = 50000;
  car.rate = 10;
  car.life = 10;
  // One year at 10 % brought forward. This year adds 4,999.90, which leaves a book value of
  // 50,000.00 - 5,000.00 - 4,999.90 = 40,000.10.
  car.accmbf = 5000;
  add("B-2", car, "CAR");
  for (auto [code, name] : {std::pair{"A-1", "Office desk"}, std::pair{"B-2", "Delivery van"}}) {
    go(code);
    // Written straight into the stored record, as add() sets no description.
    f4assign(d4field(db.FAMAS_data, "FASDES2"), name);
    ASSERT_EQ(d4write(db.FAMAS_data, d4recNo(db.FAMAS_data), 1), 0);
  }
  SetReportPathVariables(data(), program + "/SECURE");
  CRwtReport report(&db, rights, nullptr, nullptr);
  const std::string out = data() + "/OUT.TXT";
  ASSERT_EQ(report.LoadTemplate((program + "/FAMAS.RL").c_str(), ReportPathVariables()), 0);
  report.ForceOutputFile(out, 0);
  const int rc = report.Run();
  // Cleared before the result is checked, so a failed run does not leave the paths set for later
  // tests.
  SetReportPathVariables("", "");
  ASSERT_EQ(rc, 0);
  std::ifstream file(out, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::istringstream in(text);
  std::vector<std::string> body;
  for (std::string l; std::getline(in, l);) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    // Keeps the two asset lines and the total; headings and other lines are not compared.
    if (l.rfind("A-1", 0) == 0 || l.rfind("B-2", 0) == 0 || l.rfind("Total", 0) == 0) body.push_back(l);
  }
  // The van's base is its cost less salvage: 49,999.00 at 10 %.
  const std::vector<std::string> expected = {
      "A-1             Office desk                    OF   01/01/26 1   20.00     12,001.00                0.00     "
      "      2,400.00           9,601.00",
      "B-2             Delivery van                   CAR  01/01/25 1   10.00     50,000.00            5,000.00     "
      "      4,999.90          40,000.10",
      "Total                                                                      62,001.00            5,000.00     "
      "      7,399.90          49,601.10",
  };
  // On a failure the whole report is printed, not just the lines picked out.
  EXPECT_EQ(body, expected) << text;
}

}  // namespace
}  // namespace qvtest
