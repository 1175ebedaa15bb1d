// The year end over the demonstration company with a year of postings,
// checked against sums taken before the run from the raw records: the
// periods, the ledger's opening balances, the journal of the new year, the
// items, the partners and the assets.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/messages.h"
#include "data/company.h"
#include "data/periods.h"
#include "ledger/journal.h"
#include "ledger/yearclose.h"
#include "maintenance/yearrun.h"
#include "qvdef.h"
#include "support/installation.h"
#include "support/qvdemo_company.h"
#include "tools/qvdemo/demo.h"
#include "support/modalboxes_qt.h"

namespace {

// One record: texts trimmed, numbers in satang (of any numeric type).
struct Row {
  std::map<std::string, std::string> text;
  std::map<std::string, long> amount;
  long at(const std::string& name) const {
    auto f = amount.find(name);
    return f == amount.end() ? 0 : f->second;
  }
};

std::vector<Row> Rows(const std::string& folder, const char* table) {
  std::vector<Row> out;
  CODE4 cb{};
  code4init(&cb, nullptr, kEngineVersion, kCode4Size);
  DATA4* d = d4open(&cb, (folder + "/" + table).c_str());
  EXPECT_NE(d, nullptr) << table;
  for (int rc = d == nullptr ? -1 : d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) {
    if (d4deleted(d)) continue;
    Row r;
    for (int j = 1; j <= d4numFields(d); ++j) {
      FIELD4* f = d4fieldJ(d, j);
      if (f4type(f) == 'B' || f4type(f) == 'N') {
        r.amount[f4name(f)] = std::lround(f4double(f) * 100);
      } else {
        std::string v = f4str(f);
        while (!v.empty() && v.back() == ' ') v.pop_back();
        r.text[f4name(f)] = v;
      }
    }
    out.push_back(r);
  }
  code4initUndo(&cb);
  return out;
}

// Period k's start and end, and its lock, as stored.
struct Period {
  std::string start, end, lock;
};
std::vector<Period> Periods(const std::string& folder) {
  std::vector<Period> out;
  CODE4 cb{};
  code4init(&cb, nullptr, kEngineVersion, kCode4Size);
  DATA4* d = d4open(&cb, (folder + "/ISPRD").c_str());
  EXPECT_NE(d, nullptr);
  if (d != nullptr && d4top(d) == 0)
    for (int k = 1; k <= 24; ++k)
      out.push_back({f4str(d4fieldJ(d, 3 * k - 2)), f4str(d4fieldJ(d, 3 * k - 1)), f4str(d4fieldJ(d, 3 * k))});
  code4initUndo(&cb);
  return out;
}

class Answers : public qvtest::ModalBoxes {
 public:
  int decide(const MessageBoxRequest& r) override {
    numbers.push_back(r.number);
    if (r.number == kMsgRebuildBeforeClosing) return kButtonOk;
    return r.defaultButton >= 0 ? r.buttons[static_cast<size_t>(r.defaultButton)] : kButtonOk;
  }
  void setStatusText(const std::string&) override {}
  void beep() override {}
  std::vector<int> numbers;
};

class Host : public YearEndHost {
 public:
  bool ConfirmBackup() override { return true; }
  bool EditPeriods(CQVData*) override { return true; }
  void SetStatus(const char* text) override { last = text; }
  std::string last;
};

std::string Key(const Row& r) { return r.text.at("ACCNUM") + "|" + r.text.at("DEPCOD"); }

long Opening(const Row& b) {
  long v = b.at("BEGLY") + b.at("DEBITCLS") - b.at("CREDITCLS");
  for (int n = 1; n <= 12; ++n)
    v += b.at("DEBIT" + std::to_string(n) + "LY") - b.at("CREDIT" + std::to_string(n) + "LY");
  return v;
}

long PeriodSum(const Row& r, const char* group, int from, int to) {
  long v = 0;
  for (int n = from; n <= to; ++n) v += r.at(std::string(group) + std::to_string(n));
  return v;
}

TEST(DemoYearEndTest, AYearOfPostingsClosesIntoTheOpeningOfTheNext) {
  qvtest::Installation install(true);
  ASSERT_TRUE(install.ok());
  // The company as the qvdemo program made it, in a process of its own.
  ASSERT_NO_FATAL_FAILURE(qvtest::CopyDemoCompanyInto(install));
  Answers answers;
  SetMessagePresenter(&answers);
  SetSessionUser("ADMIN", 9, 'E');
  ResetCompanyValues();
  CQVData db{};
  ASSERT_EQ(InitDatabase(&qv.cb4), 0);
  ASSERT_EQ(InitFormDatabase(db, nullptr), 0);
  ASSERT_EQ(OpenCompanyData(&db), 0);
  ReloadPeriodTable(&qv);
  const std::string folder = install.data();
  const std::vector<Period> before = Periods(folder);
  ASSERT_EQ(before.size(), 24u);

  // A year of postings: every month of the closing year a cash sale and an
  // expense, and the first month of the next year one of each too.
  for (int p = 2; p <= 13; ++p) {
    const std::string date = before[static_cast<size_t>(p - 1)].start.substr(0, 6) + "15";
    const double sale = 1000 + p * 10.25, cost = 300 + p * 3.5;
    for (int v = 0; v < 2; ++v) {
      char number[16];
      std::snprintf(number, sizeof number, "01YE%02d%02d", p, v);
      const std::vector<JournalLine> lines =
          v == 0 ? std::vector<JournalLine>{MakeJournalLine(1, "1111-00", "", '0', sale),
                                            MakeJournalLine(2, "4110-00", "", '1', sale)}
                 : std::vector<JournalLine>{MakeJournalLine(1, "5320-00", "", '0', cost),
                                            MakeJournalLine(2, "1111-00", "", '1', cost)};
      const VoucherHeader h = MakeVoucherHeader("01", date.c_str(), number);
      LedgerSave save(&db);
      ASSERT_EQ(WriteJournalVoucher(&db, kJournalAdd, &h, lines.data(), 2, 1), 1) << number;
      ASSERT_EQ(save.Commit(), 1);
    }
  }
  CloseAllTables(&db);

  // The sums taken before the run.
  std::map<std::string, char> group;
  for (const Row& a : Rows(folder, "GLACC")) group[a.text.at("ACCNUM")] = a.text.at("GROUP")[0];
  auto periodOf = [&](const std::string& date, const std::vector<Period>& periods) {
    for (size_t k = 0; k < periods.size(); ++k)
      if (date >= periods[k].start && date <= periods[k].end) return static_cast<int>(k) + 1;
    return 0;
  };
  std::map<std::string, long> year, next;
  for (const Row& l : Rows(folder, "GLJNLIT")) {
    if (group.count(l.text.at("ACCNUM")) == 0 || l.text.at("VOUCHER").compare(0, 2, "FA") == 0) continue;
    const long a = (l.text.at("SIDE") == "0" ? 1 : -1) * l.at("AMOUNT");
    const int p = periodOf(l.text.at("VOUDAT"), before);
    if (p >= 1 && p <= 12) year[Key(l)] += a;
    if (p == 13) next[Key(l)] += a;
  }
  // Depreciation lives in its own vouchers, re-posted by the run: the year's
  // share is taken from the balances the journal rebuilds.
  // An account first posted this year may have no balance record yet.
  std::map<std::string, long> closing = year;
  for (const Row& b : Rows(folder, "GLBAL")) closing[Key(b)] += Opening(b);
  long fa = 0;
  for (const Row& l : Rows(folder, "GLJNLIT")) {
    const int p = periodOf(l.text.at("VOUDAT"), before);
    if (l.text.at("VOUCHER").compare(0, 2, "FA") == 0 && p >= 1 && p <= 12 && group.count(l.text.at("ACCNUM")))
      closing[Key(l)] += (l.text.at("SIDE") == "0" ? 1 : -1) * l.at("AMOUNT"), fa += l.at("AMOUNT");
  }
  EXPECT_GT(fa, 0) << "the assets depreciate over the year";
  const std::vector<Row> itemsBefore = Rows(folder, "STMAS"), arBefore = Rows(folder, "ARBAL"),
                         apBefore = Rows(folder, "APBAL"), assetsBefore = Rows(folder, "FAMAS");
  const std::string retained = Company().linkAccounts[23];
  std::string retainedAccount = retained;
  while (!retainedAccount.empty() && retainedAccount.back() == ' ') retainedAccount.pop_back();

  Host host;
  ASSERT_EQ(RunYearEnd(&host, &db, nullptr), 0) << ::testing::PrintToString(answers.numbers);
  EXPECT_EQ(host.last, "Year-End completed.");
  EXPECT_EQ(answers.numbers.back(), kMsgYearEndTime);

  // Periods: the next year moved down with its locks, twelve new open ones.
  const std::vector<Period> after = Periods(folder);
  for (int k = 0; k < 12; ++k) {
    EXPECT_EQ(after[static_cast<size_t>(k)].start, before[static_cast<size_t>(k + 12)].start) << k + 1;
    EXPECT_EQ(after[static_cast<size_t>(k)].end, before[static_cast<size_t>(k + 12)].end) << k + 1;
    EXPECT_EQ(after[static_cast<size_t>(k)].lock, before[static_cast<size_t>(k + 12)].lock) << k + 1;
    EXPECT_EQ(after[static_cast<size_t>(k + 12)].lock, "N") << k + 13;
  }
  EXPECT_GT(after[12].start, after[11].end);
  EXPECT_EQ(std::stoi(after[23].end.substr(0, 4)), std::stoi(before[23].end.substr(0, 4)) + 1);

  // Ledger: balance-sheet accounts open at their closing balance, revenue
  // and expense at zero, retained earnings take the year's result, and the
  // openings add up to zero.
  long profit = 0, retainedBefore = 0;
  for (const auto& [key, v] : closing) {
    const std::string account = key.substr(0, key.find('|'));
    if (group[account] == '4' || group[account] == '5') profit += v;
    if (account == retainedAccount) retainedBefore += v;
  }
  long total = 0, retainedAfter = 0;
  for (const Row& b : Rows(folder, "GLBAL")) {
    const std::string account = b.text.at("ACCNUM");
    SCOPED_TRACE(Key(b));
    const long opening = Opening(b);
    total += opening;
    if (account == retainedAccount) {
      retainedAfter += opening;
    } else if (group[account] == '4' || group[account] == '5') {
      EXPECT_EQ(opening, 0);
    } else {
      EXPECT_EQ(opening, closing[Key(b)]);
    }
  }
  EXPECT_NE(profit, 0);
  EXPECT_EQ(retainedAfter, retainedBefore + profit);
  EXPECT_EQ(total, 0) << "the trial balance";

  // The journal keeps only the new years; the first month's postings stay.
  std::map<std::string, long> first;
  bool depreciation = false;
  for (const Row& h : Rows(folder, "GLJNL")) {
    EXPECT_GE(h.text.at("VOUDAT"), after[0].start) << h.text.at("VOUCHER");
    depreciation |= h.text.at("VOUCHER").compare(0, 2, "FA") == 0;
  }
  EXPECT_TRUE(depreciation) << "the depreciation vouchers are written again";
  for (const Row& l : Rows(folder, "GLJNLIT"))
    if (l.text.at("VOUCHER").compare(0, 2, "FA") != 0 && periodOf(l.text.at("VOUDAT"), after) == 1)
      first[Key(l)] += (l.text.at("SIDE") == "0" ? 1 : -1) * l.at("AMOUNT");
  for (auto it = next.begin(); it != next.end();) it = it->second == 0 ? next.erase(it) : std::next(it);
  for (auto it = first.begin(); it != first.end();) it = it->second == 0 ? first.erase(it) : std::next(it);
  EXPECT_EQ(first, next);

  // Stock: nothing moved after the closing year, so what was on hand is
  // brought forward, and the locations add up to it.
  std::map<std::string, long> locations;
  for (const Row& l : Rows(folder, "STLOC")) locations[l.text.at("STKCOD")] += l.at("OPNBAL");
  const std::vector<Row> itemsAfter = Rows(folder, "STMAS");
  ASSERT_EQ(itemsAfter.size(), itemsBefore.size());
  int stocked = 0;
  for (size_t i = 0; i < itemsBefore.size(); ++i) {
    if (itemsBefore[i].text.at("STKTYP") != "0") continue;
    SCOPED_TRACE(itemsBefore[i].text.at("STKCOD"));
    ++stocked;
    EXPECT_EQ(itemsAfter[i].at("OPNBAL"), itemsBefore[i].at("TOTBAL"));
    EXPECT_EQ(itemsAfter[i].at("OPNVAL"), itemsBefore[i].at("TOTVAL"));
    EXPECT_EQ(itemsAfter[i].at("TOTBAL"), itemsBefore[i].at("TOTBAL"));
    EXPECT_EQ(locations[itemsAfter[i].text.at("STKCOD")], itemsAfter[i].at("OPNBAL"));
  }
  EXPECT_GT(stocked, 0);
  for (const Row& c : Rows(folder, "STCRD")) EXPECT_EQ(c.text.at("BFMARK").substr(0, 4), "-BF-");

  // Partners: the closed year's movements in the balance brought forward.
  // A balance record whose partner is not on file goes.
  auto partners = [&](const std::vector<Row>& old, const char* table, const char* master, const char* code,
                      std::vector<std::pair<const char*, int>> groups) {
    std::map<std::string, long> want;
    for (const Row& m : Rows(folder, master)) want[m.text.at(code)] = 0;
    for (const Row& b : old)
      if (want.count(b.text.at(code)) != 0) {
        long v = b.at("BEGBAL");
        for (const auto& [g, sign] : groups) v += sign * PeriodSum(b, g, 1, 12);
        want[b.text.at(code)] = v;
      }
    std::map<std::string, long> now;
    for (const Row& b : Rows(folder, table)) now[b.text.at(code)] = b.at("BEGBAL");
    for (const auto& [partner, v] : want)
      if (now.count(partner) == 0) now[partner] = 0;  // made at its first posting
    EXPECT_EQ(now, want) << table;
  };
  partners(arBefore, "ARBAL", "ARMAS", "CUSCOD", {{"IV", 1}, {"DR", 1}, {"SR", -1}, {"RE", -1}});
  partners(apBefore, "APBAL", "APMAS", "SUPCOD", {{"RR", 1}, {"CP", 1}, {"GR", -1}, {"PS", -1}});

  // Assets: the closed year's depreciation accumulated.
  const std::vector<Row> assetsAfter = Rows(folder, "FAMAS");
  ASSERT_EQ(assetsAfter.size(), assetsBefore.size());
  for (size_t i = 0; i < assetsBefore.size(); ++i) {
    const Row& a = assetsBefore[i];
    long want = a.at("ACCMBF") + PeriodSum(a, "DEPR", 1, 12);
    if (!a.text.at("LASCAL").empty() && a.text.at("LASCAL") < after[0].start) want += a.at("YTDAMT");
    EXPECT_EQ(assetsAfter[i].at("ACCMBF"), want) << a.text.at("FASCOD");
  }

  // The company opens on the new year.
  ASSERT_EQ(OpenCompanyData(&db), 0);
  char start[16] = {}, end[16] = {};
  GetPeriodDates(1, start, end);
  EXPECT_EQ(std::string(start), after[0].start);
  CloseFormDatabase(db);
  CloseAllTables(&qv);
  code4initUndo(&qv.cb4);
  SetMessagePresenter(nullptr);
  SetSessionUser("", 0, 'T');
  SetBuddhistEra(0);
}

}  // namespace
