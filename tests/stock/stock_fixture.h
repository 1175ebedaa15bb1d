// A company with stock tables for the costing tests: 24 monthly periods
// from January 2026, price decimals 4, quantity decimals 2, an average and a
// FIFO account set, helpers that add items, locations and document lines
// (through RecalcStockCard, as a document does), and an independent
// moving-average calculator the cards are checked against.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "base/textutil.h"
#include "data/company_fixture.h"
#include "data/periods.h"
#include "data/writescope.h"
#include "forms/runlog.h"
#include "qvtable_isacc.h"
#include "qvtable_isrun.h"
#include "qvtable_stbom.h"
#include "qvtable_stcrd.h"
#include "qvtable_stloc.h"
#include "qvtable_stmas.h"
#include "stock/cardrecord.h"
#include "stock/recalc.h"
#include "stock/stockio.h"
#include "support/runlog.h"

namespace qvtest {

struct CardLine {
  std::string item, location, doc, seq, date;
  char code;
  double qty = 0, factor = 1, price = 0, unitCost = 0, remUnitCost = 0;
  std::string unit = "PC";
};

inline double Round2(double v) { return std::round(v * 100 + (v >= 0 ? 1e-9 : -1e-9)) / 100; }
// A unit cost at 4 decimals, halves away from zero as on paper: 4848.36 / 96
// = 50.50375 is 50.5038, though its nearest double lies just below the half.
inline double Unit4(double value, double qty) { return std::round(std::fabs(value / qty) * 10000 + 1e-7) / 10000; }

// The moving average as a user works it out by hand, line by line in date
// order: receipts add their amount; an issue takes the running average
// (never more than the running value) while stock lasts, the rest at the
// standard cost; a receipt that ends a negative balance re-bases the value
// on its own unit cost.
struct CalcLine {
  std::string key;  // date + code + document + line key
  char code;
  double qty, amount;
  char goods = 'Y';
};
struct CalcResult {
  std::map<std::string, double> value;  // by key
  std::map<std::string, std::pair<double, double>> before;
  double qty = 0, total = 0;
};
inline CalcResult Calculate(std::vector<CalcLine> lines, double standard, double bfQty = 0, double bfValue = 0) {
  std::sort(lines.begin(), lines.end(), [](const CalcLine& a, const CalcLine& b) { return a.key < b.key; });
  CalcResult out;
  double q = bfQty, v = bfValue, avg = 0;
  for (const CalcLine& l : lines) {
    out.before[l.key] = {q, v};
    if (std::fabs(q) > 1e-9 && Unit4(v, q) != 0) avg = Unit4(v, q);
    if (l.code == '0' || l.code == '1') {
      double before = q;
      q += l.qty;
      v += l.amount;
      double unit = l.qty != 0 ? Unit4(l.amount, l.qty) : 0;
      if (before < -1e-9 && q > -1e-9) v = Round2(unit * q);
      out.value[l.key] = l.amount;
    } else if (l.code == '5') {
      v += l.amount;
      out.value[l.key] = l.amount;
    } else if (l.code == '6' || l.code == '9') {
      double n = l.qty, cost;
      if (q - n > 1e-9) {
        cost = Round2(n * avg);
        if (cost > v + 1e-9) cost = v;
      } else {
        cost = v > 0 ? v : 0;
        double rest = q > 0 ? n - q : n;
        cost = Round2(cost + standard * rest);
      }
      q -= n;
      v = Round2(v - cost);
      out.value[l.key] = cost;
    } else {
      out.value[l.key] = 0;
    }
    v = Round2(v);
  }
  out.qty = q;
  out.total = v;
  return out;
}

class StockFixture : public CompanyFixture {
 public:
  // The run log's entries as "number<TAB>text" lines.
  std::string LogText() const {
    std::string out;
    for (const auto& e : runLog.entries) out += std::to_string(e.number) + "\t" + e.text + "\n";
    return out;
  }
  void ClearLog() { runLog.entries.clear(); }
  qvtest::RecordedRunLog runLog;
  void SetUp() override {
    CompanyFixture::SetUp();
    // The program's own messages, so their numbers and texts are the real ones.
    std::filesystem::copy_file(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG/IS.TXT", program + "/THAI/IS.TXT",
                               std::filesystem::copy_options::overwrite_existing);
    // The passes log wherever they are called: a log stays open for the
    // test, so entries are written rather than shown as boxes.
    SetRunLogNotice(0);
    OpenRunLog(nullptr, 0);
  }
  void TearDown() override {
    SetRunLogNotice(0);
    CloseRunLog();
    SetRunLogNotice(1);
    SetStockLockTestHook(nullptr);
    SetWriteScopeTestHook(nullptr);
    CompanyFixture::TearDown();
  }

  void setUpCompany(FieldValues more = {}) {
    FieldValues company = {{"DSIMLPRI", "4"}, {"DSIMLQTY", "2"}, {"LOC_COST", "N"}, {"NEGALLOW", "Y"}};
    for (const auto& [k, v] : more) company[k] = v;
    writeCompany(company);
    writePeriods();
    appendRecord(data() + "/ISACC.DBF", {{"SETTYP", "S"}, {"ACCCOD", "AVG"}, {"METHOD", "A"}});
    appendRecord(data() + "/ISACC.DBF", {{"SETTYP", "S"}, {"ACCCOD", "FIFO"}, {"METHOD", "F"}});
    ASSERT_EQ(OpenCompanyData(&db), 0);
    ReloadPeriodTable(&qv);
    openStock();
  }

  // A company linked to the ledger: link accounts L100-L140 in their slots
  // and the chart, sets "AVS" (all accounts) and "AVN" (none), and the
  // document types IV, RR and OU with their books.
  void setUpLedgerCompany(bool link, bool perpetual, FieldValues more = {}) {
    FieldValues company = {{"LINKGL", link ? "Y" : "N"}, {"ISPERPETUA", perpetual ? "Y" : "N"}};
    for (int slot = 0; slot <= 40; ++slot) {
      char name[16];
      std::snprintf(name, sizeof name, "ACCNUM%02d", slot);
      company[name] = "L" + std::to_string(100 + slot);
      appendRecord(data() + "/GLACC.DBF", {{"ACCNUM", company[name]}, {"ACCTYP", "0"}, {"LEVEL", "1"}});
    }
    for (const auto& [k, v] : more) company[k] = v;
    for (const char* a : {"1300", "5100", "4100", "4200", "5300", "5400", "4110"})
      appendRecord(data() + "/GLACC.DBF", {{"ACCNUM", a}, {"ACCTYP", "0"}, {"LEVEL", "1"}});
    appendRecord(data() + "/ISACC.DBF", {{"SETTYP", "S"}, {"ACCCOD", "AVS"}, {"METHOD", "A"}, {"ACCNUM01", "1300"},
                                         {"ACCNUM02", "5100"}, {"ACCNUM03", "4100"}, {"ACCNUM04", "4200"},
                                         {"ACCNUM05", "5300"}, {"ACCNUM06", "5400"}});
    appendRecord(data() + "/ISACC.DBF", {{"SETTYP", "S"}, {"ACCCOD", "AVN"}, {"METHOD", "A"}});
    appendRecord(data() + "/ISRUN.DBF", {{"PREFIX", "IV"}, {"JNLTYP", "03"}, {"ACCNUM03", "4110"}});
    appendRecord(data() + "/ISRUN.DBF", {{"PREFIX", "RR"}, {"JNLTYP", "02"}});
    appendRecord(data() + "/ISRUN.DBF", {{"PREFIX", "OU"}, {"JNLTYP", "04"}});
    setUpCompany(company);
    ASSERT_NE(UseISRUN(db), nullptr);
    messages.boxes.clear();
  }

  // The stored lines of a voucher netted by account (debit positive).
  std::map<std::string, double> journal(const std::string& number) {
    std::map<std::string, double> out;
    Writer w;
    DATA4* d = w.open(data() + "/GLJNLIT.DBF");
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) {
      if (d4deleted(d) || std::string(f4str(d4field(d, "VOUCHER"))) != PadText(number, 12)) continue;
      double amount = f4double(d4field(d, "AMOUNT"));
      std::string account = f4str(d4field(d, "ACCNUM"));
      while (!account.empty() && account.back() == ' ') account.pop_back();
      out[account] += f4str(d4field(d, "SIDE"))[0] == '0' ? amount : -amount;
    }
    for (auto it = out.begin(); it != out.end();) it = std::fabs(it->second) < 0.005 ? out.erase(it) : ++it;
    return out;
  }

  void writePeriods() {
    FieldValues p;
    for (int n = 1; n <= 24; ++n) {
      int year = 2026 + (n - 1) / 12, month = (n - 1) % 12 + 1;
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

  void openStock() {
    ASSERT_NE(UseSTMAS(db), nullptr);
    ASSERT_NE(UseSTLOC(db), nullptr);
    ASSERT_NE(UseSTCRD(db), nullptr);
    ASSERT_NE(UseISACC(db), nullptr);
    ASSERT_NE(UseSTBOM(db), nullptr);
    OpenStockClones(&db);
    ASSERT_NE(db.STCRDX_data, nullptr);
  }

  // Through the form's own handles, as the item form does.
  void addItem(const std::string& code, const std::string& set = "AVG", FieldValues more = {},
               std::vector<std::string> locations = {"01"}) {
    FieldValues v = {{"STKCOD", code}, {"ACCCOD", set}, {"STKTYP", "0"}, {"QUCOD", "PC"}};
    for (const auto& [k, x] : more) v[k] = x;
    append(db.STMAS_data, v);
    for (const std::string& l : locations) append(db.STLOC_data, {{"STKCOD", code}, {"LOCCOD", l}});
  }

  static void append(DATA4* d, const FieldValues& values) {
    d4blank(d);
    for (const auto& [name, value] : values) {
      FIELD4* f = d4field(d, name.c_str());
      ASSERT_NE(f, nullptr) << name;
      f4assign(f, value.c_str());
    }
    ASSERT_EQ(d4append(d), 0);
    d4unlock(d);
  }

  // A field of a stored record found by its key on a tag, read through an
  // engine of its own; "<none>" when there is no such record.
  std::string stored(const char* table, const char* tag, const std::string& key, const char* field) {
    Writer w;
    DATA4* d = w.open(data() + "/" + table + ".DBF");
    if (d == nullptr) return "<no table>";
    d4tagSelect(d, d4tag(d, tag));
    if (d4seek(d, key.c_str()) != 0) return "<none>";
    return f4str(d4field(d, field));
  }
  double storedNumber(const char* table, const char* tag, const std::string& key, const char* field) {
    std::string s = stored(table, tag, key, field);
    if (!s.empty() && s.front() == '<') return -99999999;
    return s.find_first_not_of(' ') == std::string::npos ? 0 : std::stod(s);
  }
  // Period 5 starts on 10 May 2026: 1 to 9 May lie in no period.
  void leaveGapBeforePeriod5() {
    {
      Writer w;
      DATA4* d = w.open(data() + "/ISPRD.DBF");
      ASSERT_EQ(d4go(d, 1), 0);
      f4assign(d4field(d, "BEG5"), "20260510");
      ASSERT_EQ(d4write(d, 1, 1), 0);
    }
    ReloadPeriodTable(&qv);
  }
  int countRecords(const char* table) {
    Writer w;
    DATA4* d = w.open(data() + "/" + table + ".DBF");
    int n = 0;
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
      if (!d4deleted(d)) ++n;
    return n;
  }

  static std::string Num(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.6f", v);
    return buf;
  }

  // Stands STCRD on the document line (tag 3).
  bool seekLine(const std::string& doc, const std::string& seq = "001") {
    SelectSTCRD3(db);
    return d4seek(db.STCRD_data, (PadText(doc, 12) + PadText(seq, 3)).c_str()) == 0;
  }

  // A document line added as a document adds it: appended, loaded, applied.
  int addLine(const std::string& item, const std::string& doc, const std::string& date, char code, double qty,
              double amount, FieldValues more = {}, const std::string& location = "01") {
    FieldValues v = {{"STKCOD", item}, {"LOCCOD", location}, {"DOCNUM", doc}, {"SEQNUM", "001"},
                     {"DOCDAT", date}, {"POSOPR", std::string(1, code)}, {"TRNQTY", Num(qty)},
                     {"TFACTOR", "1"}, {"TQUCOD", "PC"}, {"NETVAL", Num(amount)},
                     {"UNITPR", Num(qty != 0 ? std::fabs(amount / qty) : 0)}};
    for (const auto& [k, x] : more) v[k] = x;
    append(db.STCRD_data, v);
    EXPECT_TRUE(seekLine(doc, v["SEQNUM"]));
    StockCardRecord r;
    LoadCardRecord(&db, &r);
    return RecalcStockCard(&db, kCardAdd, &r);
  }
  int changeLine(const std::string& doc, double qty, double amount) {
    EXPECT_TRUE(seekLine(doc));
    STCRD_FLD* f = GetFldSTCRD(db);
    f4assignDouble(f->trnqty, qty);
    f4assignDouble(f->netval, amount);
    f4assignDouble(f->unitpr, qty != 0 ? std::fabs(amount / qty) : 0);
    StockCardRecord r;
    LoadCardRecord(&db, &r);
    return RecalcStockCard(&db, kCardChange, &r);
  }
  int removeLine(const std::string& doc, int mode = kCardRemove) {
    EXPECT_TRUE(seekLine(doc));
    StockCardRecord r;
    LoadCardRecord(&db, &r);
    return RecalcStockCard(&db, mode, &r);
  }

  struct StoredCard {
    std::string key, location, runkey;
    char code;
    double qty, value, unitCost, runQty, runValue, reval;
  };
  // The live card of an item in running-key order (tag 1), read through an
  // engine of its own.
  std::vector<StoredCard> card(const std::string& item) {
    std::vector<StoredCard> out;
    Writer w;
    DATA4* d = w.open(data() + "/STCRD.DBF");
    d4tagSelect(d, d4tag(d, "STCRD1"));
    for (int rc = d4seek(d, PadText(item, 20).c_str()); rc >= 0 && !d4eof(d); rc = d4skip(d, 1)) {
      if (std::string(f4str(d4field(d, "STKCOD"))) != PadText(item, 20)) break;
      auto s = [&](const char* n) { return std::string(f4str(d4field(d, n))); };
      auto x = [&](const char* n) { return f4double(d4field(d, n)); };
      out.push_back({s("DOCDAT") + s("POSOPR") + s("DOCNUM") + s("SEQNUM"), s("LOCCOD"), s("RUNKEY"),
                     s("POSOPR")[0], x("XTRNQTY"), x("XTRNVAL"), x("XUNITPR"), x("RUNQTY"), x("RUNVAL"),
                     x("RETVAL")});
    }
    return out;
  }
  std::map<std::string, double> itemFields(const std::string& item, std::vector<const char*> names) {
    std::map<std::string, double> out;
    Writer w;
    DATA4* d = w.open(data() + "/STMAS.DBF");
    d4tagSelect(d, d4tag(d, "STMAS1"));
    if (d4seek(d, PadText(item, 20).c_str()) != 0) return out;
    for (const char* n : names) out[n] = f4double(d4field(d, n));
    return out;
  }
  double locField(const std::string& item, const std::string& loc, const char* name) {
    Writer w;
    DATA4* d = w.open(data() + "/STLOC.DBF");
    d4tagSelect(d, d4tag(d, "STLOC1"));
    if (d4seek(d, (PadText(item, 20) + PadText(loc, 4)).c_str()) != 0) return -999999;
    return f4double(d4field(d, name));
  }

  // The live records of the tables as their bytes, the clock fields (when a
  // record was entered, changed or printed) blanked: two runs a minute apart
  // that write the same must compare equal.
  std::string tablesState(std::initializer_list<const char*> tables) {
    std::ostringstream out;
    for (const char* table : tables) {
      Writer w;
      DATA4* d = w.open(data() + "/" + table + ".DBF");
      for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) {
        if (d4deleted(d)) continue;
        std::string record(d4record(d), static_cast<size_t>(d4recWidth(d)));
        for (int i = 1; i <= d4numFields(d); ++i) {
          FIELD4* f = d4fieldJ(d, i);
          for (const char* clock : {"CREDAT", "CHGDAT", "CHGTIM", "PRNDAT", "PRNTIM"})
            if (std::strcmp(f4name(f), clock) == 0)
              record.replace(static_cast<size_t>(f4ptr(f) - d4record(d)), f4len(f), f4len(f), ' ');
        }
        out << table << " " << record << "\n";
      }
    }
    return out.str();
  }

  // A stock call whose every write and lock may fail, or whose process may be
  // killed at any write: the state function reads what the call may change.
  struct FailingCall {
    std::function<std::string()> state;
    std::function<int()> call;
  };

  // For n = 1, 2, ... the n-th write (then the n-th lock) of the call fails
  // until the call has fewer: each failure answers -1 with one message and
  // changes nothing; the call that finally succeeds gives the same result as
  // one never failed. checkResult looks at the unfailed result.
  void expectFailuresPutBack(const FailingCall& c, int limit, const std::function<void()>& checkResult = {}) {
    const std::string before = c.state();
    CloseAllTables(&db);
    const auto files = snapshot(data());
    ASSERT_EQ(OpenCompanyData(&db), 0);
    openStock();
    ASSERT_EQ(c.call(), 0);
    const std::string after = c.state();
    ASSERT_NE(before, after);
    if (checkResult) checkResult();
    static int failAt = 0;
    for (bool locks : {false, true}) {
      SCOPED_TRACE(locks ? "locks" : "writes");
      CloseAllTables(&db);
      for (const auto& [name, bytes] : files) std::ofstream(data() + "/" + name, std::ios::binary) << bytes;
      ASSERT_EQ(OpenCompanyData(&db), 0);
      openStock();
      ASSERT_EQ(c.state(), before);
      if (locks) {
        SetStockLockTestHook([](int n) { return n == failAt ? -1 : 0; });
      } else {
        SetWriteScopeTestHook(
            [](int n, WriteScopeStage stage) { return stage == WriteScopeStage::BeforeChange && n == failAt ? -1 : 0; });
      }
      int n = 1;
      for (;; ++n) {
        SCOPED_TRACE(n);
        failAt = n;
        messages.boxes.clear();
        if (c.call() != -1) break;
        ASSERT_EQ(messages.boxes.size(), 1u) << messages.boxes[0].number << " " << messages.boxes.back().number;
        ASSERT_EQ(c.state(), before);
        ASSERT_LT(n, limit);
      }
      SetStockLockTestHook(nullptr);
      SetWriteScopeTestHook(nullptr);
      EXPECT_GT(n, locks ? 3 : 15);
      EXPECT_EQ(c.state(), after);
    }
  }

  // A child killed at the n-th write of the call, for n = 1 to 10 and then
  // every step-th: the next opening puts back what it had written. The
  // tables are closed on entry.
  void expectKilledWritesPutBack(const FailingCall& c, int step) {
    const std::string before = c.state();
    static int writes = 0;
    writes = 0;
    {
      const auto files = snapshot(data());
      ASSERT_EQ(OpenCompanyData(&db), 0);
      openStock();
      SetWriteScopeTestHook([](int w, WriteScopeStage) {
        writes = std::max(writes, w);
        return 0;
      });
      ASSERT_EQ(c.call(), 0);
      SetWriteScopeTestHook(nullptr);
      CloseAllTables(&db);
      for (const auto& [name, bytes] : files) std::ofstream(data() + "/" + name, std::ios::binary) << bytes;
    }
    ASSERT_GT(writes, 8);
    for (int n = 1; n <= writes; n += (n < 10 ? 1 : step)) {
      SCOPED_TRACE("killed at write " + std::to_string(n));
      pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        static int killAt;
        killAt = n;
        SetWriteScopeTestHook([](int w, WriteScopeStage s) -> int {
          if (w == killAt && s == WriteScopeStage::AfterChange) kill(getpid(), SIGKILL);
          return 0;
        });
        if (OpenCompanyData(&db) != 0) _exit(5);
        openStock();
        _exit(c.call() == 0 ? 3 : 4);
      }
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      ASSERT_TRUE(WIFSIGNALED(status));
      ASSERT_EQ(OpenCompanyData(&db), 0);
      CloseAllTables(&db);
      EXPECT_EQ(c.state(), before);
    }
  }
};

}  // namespace qvtest
