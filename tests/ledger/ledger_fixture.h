// A company with a small chart of accounts, two departments, 24 monthly
// periods from January 2026 and the ledger link on, for the journal writer,
// posting and balance tests; and readers that look at the tables through an
// engine of their own.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "base/textutil.h"
#include "data/company_fixture.h"
#include "data/periods.h"
#include "ledger/balances.h"
#include "ledger/journal.h"
#include "qvtable_glbal.h"

namespace qvtest {

// One journal line as read back from the table. Ordering and equality both take in all four
// fields, so two sorted vectors compare line by line and a line stored twice still shows as two.
struct StoredJournalLine {
  std::string key;  // account + department (19)
  char side;
  double amount;
  std::string date;
  bool operator<(const StoredJournalLine& o) const {
    return std::tie(key, side, amount, date) < std::tie(o.key, o.side, o.amount, o.date);
  }
  // Amounts compare exactly here, with no tolerance: a sum such as 0.1 + 0.2 does not equal 0.3.
  // Use Near where rounding is expected.
  bool operator==(const StoredJournalLine& o) const {
    return key == o.key && side == o.side && amount == o.amount && date == o.date;
  }
};

// The strings keep the width of their fields, trailing blanks included, so a test has to pad or
// trim before comparing. The two status characters are the first byte of their fields.
struct StoredHeader {
  std::string book, date, description;
  char status = 0, docstat = 0;
  std::string creby, userid;
};

class LedgerFixture : public CompanyFixture {
 public:
  // Company, periods, accounts and departments are written to the tables before OpenCompanyData
  // opens them. The message boxes are cleared last, so a test sees only those its own steps raise.
  void SetUp() override {
    CompanyFixture::SetUp();
    // The program's own messages, so their numbers and texts are the real ones.
    std::filesystem::copy_file(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG/IS.TXT", program + "/THAI/IS.TXT",
                               std::filesystem::copy_options::overwrite_existing);
    FieldValues company = {{"LINKGL", "Y"}};
    for (const auto& [slot, account] : linkAccounts()) {
      // Two digits with a leading zero: slot 7 gives ACCNUM07 and slot 40 gives ACCNUM40.
      char name[16];
      std::snprintf(name, sizeof name, "ACCNUM%02d", slot);
      company[name] = account;
    }
    writeCompany(company);
    writePeriods();
    for (const auto& a : accounts())
      appendRecord(data() + "/GLACC.DBF",
                   {{"ACCNUM", a.number}, {"ACCTYP", a.summary ? "1" : "0"}, {"USEDEP", a.useDep}, {"LEVEL", "1"}});
    // The accounts named in the company record also need chart records of their own; they go in as
    // posting accounts, with no department setting.
    for (const auto& [slot, account] : linkAccounts())
      appendRecord(data() + "/GLACC.DBF", {{"ACCNUM", account}, {"ACCTYP", "0"}, {"LEVEL", "1"}});
    for (const char* d : {"D1", "D2"}) appendRecord(data() + "/ISTAB.DBF", {{"TABTYP", "50"}, {"TYPCOD", d}});
    ASSERT_EQ(OpenCompanyData(&db), 0);
    ReloadPeriodTable(&qv);
    messages.boxes.clear();
  }

  struct Account {
    const char* number;
    bool summary;
    const char* useDep;
  };
  // Only 1000 is a summary account. 4100 and 5100 carry the two non-blank department settings, Y
  // and M. 1140 comes last, so record order differs from account order.
  static std::vector<Account> accounts() {
    return {{"1000", true, ""},   {"1100", false, ""},  {"1200", false, ""}, {"1300", false, ""},
            {"2100", false, ""},  {"2200", false, ""},  {"2300", false, ""}, {"4100", false, "Y"},
            {"4200", false, ""},  {"5100", false, "M"}, {"5200", false, ""}, {"1140", false, ""}};
  }
  // Link-account slots the posting lists use, each its own account.
  static std::map<int, std::string> linkAccounts() {
    std::map<int, std::string> m;
    // Slots 0 to 40 become L100 to L140. No two slots share an account, so an amount posted
    // through the wrong slot shows up under another key.
    for (int slot = 0; slot <= 40; ++slot) m[slot] = "L" + std::to_string(100 + slot);
    return m;
  }

  // All 24 periods go into one record, the second year under names ending in NY. For n = 14 the
  // year is 2027 and the month 2, giving BEG2NY = 20270201 and END2NY = 20270228.
  void writePeriods() {
    FieldValues p;
    for (int n = 1; n <= 24; ++n) {
      int year = 2026 + (n - 1) / 12, month = (n - 1) % 12 + 1;
      // February is fixed at 28 days, which holds for 2026 and 2027; a range reaching 2028 would
      // need the leap day.
      static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
      char beg[16], end[16], name[16];
      std::snprintf(beg, sizeof beg, "%04d%02d01", year, month);
      std::snprintf(end, sizeof end, "%04d%02d%02d", year, month, days[month - 1]);
      const char* next = n > 12 ? "NY" : "";
      std::snprintf(name, sizeof name, "BEG%d%s", (n - 1) % 12 + 1, next);
      p[name] = beg;
      std::snprintf(name, sizeof name, "END%d%s", (n - 1) % 12 + 1, next);
      p[name] = end;
    }
    appendRecord(data() + "/ISPRD.DBF", p);
  }

  static JournalLine L(const char* account, const char* dept, char side, double amount, const char* descr = "") {
    // The counter runs on across calls and tests and wraps: the first call passes 2, the 89th
    // passes 90, the 90th passes 1. Don't let a test depend on the value.
    static int n = 0;
    return MakeJournalLine(++n % 90 + 1, account, dept, side, amount, descr);
  }

  // Number comes before date here but after it in MakeVoucherHeader; both are plain strings, so
  // the compiler won't notice a swap. The lines are taken by value, so the caller's vector stays
  // as it was whatever the writer does to them.
  int post(int mode, const char* number, const char* date, std::vector<JournalLine> lines, int stamp = 1) {
    VoucherHeader h = MakeVoucherHeader("03", date, number);
    return WriteJournalVoucher(&db, mode, &h, lines.data(), static_cast<int>(lines.size()), stamp);
  }

  // Every live line of a voucher, sorted.
  std::vector<StoredJournalLine> linesOf(const std::string& number) {
    std::vector<StoredJournalLine> out;
    Writer w;
    DATA4* d = w.open(data() + "/GLJNLIT.DBF");
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) {
      if (d4deleted(d)) continue;
      // f4str returns the field at its full width, so the number is padded to 12 before comparing;
      // a bare short number would match nothing.
      if (std::string(f4str(d4field(d, "VOUCHER"))) != PadText(number, 12)) continue;
      out.push_back({std::string(f4str(d4field(d, "ACCNUM"))) + f4str(d4field(d, "DEPCOD")),
                     f4str(d4field(d, "SIDE"))[0], f4double(d4field(d, "AMOUNT")), f4str(d4field(d, "VOUDAT"))});
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  // Returns a vector so that a test can tell no live header (empty) from one or several; they stay
  // in table order.
  std::vector<StoredHeader> headersOf(const std::string& number) {
    std::vector<StoredHeader> out;
    Writer w;
    DATA4* d = w.open(data() + "/GLJNL.DBF");
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) {
      if (d4deleted(d)) continue;
      if (std::string(f4str(d4field(d, "VOUCHER"))) != PadText(number, 12)) continue;
      StoredHeader h;
      h.book = f4str(d4field(d, "JNLTYP"));
      h.date = f4str(d4field(d, "VOUDAT"));
      h.description = f4str(d4field(d, "DESCRP"));
      h.status = f4str(d4field(d, "TRNSTAT"))[0];
      h.docstat = f4str(d4field(d, "DOCSTAT"))[0];
      h.creby = f4str(d4field(d, "CREBY"));
      h.userid = f4str(d4field(d, "USERID"));
      out.push_back(h);
    }
    return out;
  }

  // The journal summed directly: key + period -> debit, credit (posted,
  // uncancelled vouchers only).
  std::map<std::pair<std::string, int>, std::pair<double, double>> journalSums() {
    std::map<std::string, char> counts;  // voucher -> counted
    Writer w;
    DATA4* h = w.open(data() + "/GLJNL.DBF");
    for (int rc = d4top(h); rc == 0 && !d4eof(h); rc = d4skip(h, 1)) {
      if (d4deleted(h)) continue;
      // A voucher counts unless its TRNSTAT is U or its DOCSTAT is C.
      bool counted = f4str(d4field(h, "TRNSTAT"))[0] != 'U' && f4str(d4field(h, "DOCSTAT"))[0] != 'C';
      counts[f4str(d4field(h, "VOUCHER"))] = counted ? 1 : 0;
    }
    std::map<std::pair<std::string, int>, std::pair<double, double>> sums;
    DATA4* d = w.open(data() + "/GLJNLIT.DBF");
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) {
      if (d4deleted(d)) continue;
      auto c = counts.find(f4str(d4field(d, "VOUCHER")));
      // Lines whose voucher has no live header are left out, as are those of vouchers that don't
      // count.
      if (c == counts.end() || !c->second) continue;
      std::string key = std::string(f4str(d4field(d, "ACCNUM"))) + f4str(d4field(d, "DEPCOD"));
      // The period comes from the line's own date, not from the header's.
      int period = GetPeriodOfDate(f4str(d4field(d, "VOUDAT")));
      // The first use of a key and period creates a pair of zeros. Side '0' adds to the debit and
      // anything else to the credit, so two '0' lines of 100 and 40 give (140, 0).
      auto& s = sums[{key, period}];
      (f4str(d4field(d, "SIDE"))[0] == '0' ? s.first : s.second) += f4double(d4field(d, "AMOUNT"));
    }
    return sums;
  }

  // GLBAL records: key -> (status, debit[1..24], credit[1..24]).
  struct BalanceImage {
    std::string status;
    // Index 0 is unused so that the index is the period number; status, by contrast, holds period
    // p at position p - 1.
    double debit[25] = {};
    double credit[25] = {};
  };
  std::map<std::string, BalanceImage> balances() {
    std::map<std::string, BalanceImage> out;
    Writer w;
    DATA4* d = w.open(data() + "/GLBAL.DBF");
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) {
      if (d4deleted(d)) continue;
      BalanceImage& b = out[std::string(f4str(d4field(d, "ACCNUM"))) + f4str(d4field(d, "DEPCOD"))];
      b.status = f4str(d4field(d, "PRDSTAT"));
      for (int n = 1; n <= 24; ++n) {
        b.debit[n] = f4double(d4field(d, ("DEBIT" + std::to_string(n)).c_str()));
        b.credit[n] = f4double(d4field(d, ("CREDIT" + std::to_string(n)).c_str()));
      }
    }
    return out;
  }

  // Period totals of key through the lazy query.
  std::pair<double, double> totals(const std::string& key, int period) {
    // GetPeriodTotals takes no key, so the record has to be made current first. EXPECT is used
    // because a function returning a value can't contain ASSERT.
    EXPECT_TRUE(seekBalance(key));
    double d = 0, c = 0;
    GetPeriodTotals(&db, period, &d, &c);
    return {d, c};
  }

  // Every period flagged up to date holds the journal's sum, and the lazy
  // query answers the journal's sum for every period the journal has.
  void expectBalancesHoldTheJournal() {
    // The sums and the stored balances are read before the first call to totals, which can append
    // or update balance records; the flagged periods are thus checked as posting left them.
    const auto sums = journalSums();
    for (const auto& [key, b] : balances())
      for (int p = 1; p <= 24; ++p)
        if (b.status[static_cast<size_t>(p - 1)] == '1') {
          // A period without journal lines counts as zero, so a flagged period still holding an
          // old amount fails.
          auto s = sums.count({key, p}) ? sums.at({key, p}) : std::pair<double, double>{0, 0};
          EXPECT_TRUE(std::fabs(b.debit[p] - s.first) < 0.005 && std::fabs(b.credit[p] - s.second) < 0.005)
              << key << " period " << p << " flagged up to date";
        }
    for (const auto& [at, s] : sums) {
      const auto q = totals(at.first, at.second);
      EXPECT_TRUE(std::fabs(q.first - s.first) < 0.005 && std::fabs(q.second - s.second) < 0.005)
          << at.first << " period " << at.second;
    }
  }

  // The GLBAL record of key made current in db (appended stale when absent).
  bool seekBalance(const std::string& key) {
    DATA4* b = SelectGLBAL1(db);
    if (d4seekN(b, key.c_str(), 19) == 0 && !d4eof(b)) return true;
    // Marking period 1 stale is used here to bring a missing record into being; the second seek
    // then stands on it and confirms that it exists.
    MarkBalancePeriodStale(&db, 1, key.c_str());
    return d4seekN(b, key.c_str(), 19) == 0 && !d4eof(b);
  }
};

// The tolerance is half of the second decimal: 100.004 is near 100, 100.01 is not.
inline bool Near(double a, double b) { return std::fabs(a - b) < 0.005; }

}  // namespace qvtest
