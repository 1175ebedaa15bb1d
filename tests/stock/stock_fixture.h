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
CalcResult Calculate(std::vector<CalcLine> lines, double standard, double bfQty = 0, double bfValue = 0);

class StockFixture : public CompanyFixture {
 public:
  // The run log's entries as "number<TAB>text" lines.
  std::string LogText() const;
  void ClearLog() { runLog.entries.clear(); }
  qvtest::RecordedRunLog runLog;
  void SetUp() override;
  void TearDown() override;

  void setUpCompany(FieldValues more = {});

  // A company linked to the ledger: link accounts L100-L140 in their slots
  // and the chart, sets "AVS" (all accounts) and "AVN" (none), and the
  // document types IV, RR and OU with their books.
  void setUpLedgerCompany(bool link, bool perpetual, FieldValues more = {});

  // The stored lines of a voucher netted by account (debit positive).
  std::map<std::string, double> journal(const std::string& number);

  void writePeriods();

  void openStock();

  // Through the form's own handles, as the item form does.
  void addItem(const std::string& code, const std::string& set = "AVG", FieldValues more = {},
               std::vector<std::string> locations = {"01"});


  static void append(DATA4* d, const FieldValues& values);

  // A field of a stored record found by its key on a tag, read through an
  // engine of its own; "<none>" when there is no such record.
  std::string stored(const char* table, const char* tag, const std::string& key, const char* field);
  double storedNumber(const char* table, const char* tag, const std::string& key, const char* field);
  // Period 5 starts on 10 May 2026: 1 to 9 May lie in no period.
  void leaveGapBeforePeriod5();
  int countRecords(const char* table);

  static std::string Num(double v);

  // Stands STCRD on the document line (tag 3).
  bool seekLine(const std::string& doc, const std::string& seq = "001");

  // A document line added as a document adds it: appended, loaded, applied.
  int addLine(const std::string& item, const std::string& doc, const std::string& date, char code, double qty,
              double amount, FieldValues more = {}, const std::string& location = "01");

  int changeLine(const std::string& doc, double qty, double amount);
  int removeLine(const std::string& doc, int mode = kCardRemove);

  struct StoredCard {
    std::string key, location, runkey;
    char code;
    double qty, value, unitCost, runQty, runValue, reval;
  };
  // The live card of an item in running-key order (tag 1), read through an
  // engine of its own.
  std::vector<StoredCard> card(const std::string& item);
  std::map<std::string, double> itemFields(const std::string& item, std::vector<const char*> names);
  double locField(const std::string& item, const std::string& loc, const char* name);

  // The live records of the tables as their bytes, the clock fields (when a
  // record was entered, changed or printed) blanked: two runs a minute apart
  // that write the same must compare equal.
  std::string tablesState(std::initializer_list<const char*> tables);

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
  void expectFailuresPutBack(const FailingCall& c, int limit, const std::function<void()>& checkResult = {});

  // A child killed at the n-th write of the call, for n = 1 to 10 and then
  // every step-th: the next opening puts back what it had written. The
  // tables are closed on entry.
  void expectKilledWritesPutBack(const FailingCall& c, int step);
};

}  // namespace qvtest
