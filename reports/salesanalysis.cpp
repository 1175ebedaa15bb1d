// The sales and purchase analysis family: the keyed scan into a table of
// the run's own, the temporary indexes the scans walk, the builders of the
// top-sales and period-statistics reports, and the ranking and period
// callbacks their templates print with.
#include "reports/salesanalysis.h"

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "base/messages.h"
#include "base/rounding.h"
#include "data/company.h"
#include "data/filter.h"
#include "data/periods.h"
#include "data/qvdata.h"
#include "data/runno.h"
#include "qvtable_armas.h"
#include "qvtable_artrn.h"
#include "qvtable_isprd.h"
#include "qvtable_oeslm.h"
#include "qvtable_stcrd.h"
#include "qvtable_stmas.h"
#include "report/reporttable.h"
#include "reports/catreport.h"
#include "reports/partycallbacks.h"

using namespace partyreports;

namespace {

// Asked by OpenAnalysisIndex when an index of this process is still current: yes reuses it, no has
// it deleted and built again.
constexpr int kMsgKeepIndex = 675;

// Scope positions.
constexpr int kStockFrom = 0, kStockTo = 1, kCustomerFrom = 2, kCustomerTo = 3, kSupplierFrom = 4,
              kSupplierTo = 5, kSalesmanFrom = 6, kSalesmanTo = 7, kDateFrom = 10, kDateTo = 11,
              kGroupFrom = 26, kGroupTo = 27, kTypeFrom = 39, kTypeTo = 40, kAsOfPeriod = 132, kTopN = 136,
              kFreeGoods = 137;

// Layout of one summed row. The run table's tag is built on STKCOD, PEOPLE and SLMCOD, so those
// three must stay in both layouts. The null name ends the list.
const FIELD4INFO kSumsFields[] = {
    {"PEOPLE", 'C', 10, 0, 0},  {"STKGRP", 'C', 4, 0, 0},  {"STKCOD", 'C', 20, 0, 0}, {"SLMCOD", 'C', 10, 0, 0},
    {"STKDES", 'C', 50, 0, 0},  {"AREACOD", 'C', 4, 0, 0}, {"DLVBY", 'C', 2, 0, 0},   {"QUCOD", 'C', 2, 0, 0},
    {"TRNQTY", 'B', 8, 3, 0},   {"SALVAL", 'B', 8, 2, 0},  {"TRNVAL", 'B', 8, 2, 0},  {"VAL1", 'B', 8, 2, 0},
    {"VAL2", 'B', 8, 2, 0},     {"VAL3", 'B', 8, 2, 0},    {"VAL4", 'B', 8, 2, 0},    {"VAL5", 'B', 8, 2, 0},
    {nullptr, 0, 0, 0, 0},
};

// Layout with 24 quantity and 24 value columns. The array holds 7 text fields, 48 numbers and the
// closing null entry, 56 in all. The info entries point into this object's own names array, so a
// copy would still point at the names of the object it was copied from.
struct PeriodFields {
  FIELD4INFO info[56];
  char names[48][4];
  PeriodFields() {
    const FIELD4INFO head[] = {{"PEOPLE", 'C', 10, 0, 0}, {"STKGRP", 'C', 4, 0, 0},  {"STKCOD", 'C', 20, 0, 0},
                               {"SLMCOD", 'C', 10, 0, 0}, {"STKDES", 'C', 50, 0, 0}, {"AREACOD", 'C', 4, 0, 0},
                               {"QUCOD", 'C', 2, 0, 0}};
    int n = 0;
    for (const FIELD4INFO& f : head) info[n++] = f;
    for (int p = 0; p < 48; ++p) {
      // Positions 0 to 23 give Q1 to Q24 and 24 to 47 give V1 to V24; for example p = 24 gives V1.
      // The longest name, such as V24, fills the 4 bytes with its closing zero.
      std::snprintf(names[p], sizeof names[p], "%c%d", p < 24 ? 'Q' : 'V', p % 24 + 1);
      // Quantities keep 4 decimals and values 2.
      info[n++] = {names[p], 'B', 8, static_cast<unsigned short>(p < 24 ? 4 : 2), 0};
    }
    info[n] = {nullptr, 0, 0, 0, 0};
  }
};
// Built on the first call and kept in one place for the life of the process, which keeps the name
// pointers inside it valid.
const PeriodFields& Periods24() {
  static const PeriodFields fields;
  return fields;
}

// Folder of the table's file; "." when there is no table, no name or no folder in the name.
std::string FolderOf(DATA4* d) {
  const char* name = d != nullptr ? d4fileName(d) : nullptr;
  if (name == nullptr) return ".";
  const std::string folder = std::filesystem::path(name).parent_path().string();
  return folder.empty() ? "." : folder;
}

// Digits of v in base 36, filled with zeros on the left up to width: 35 at width 2 gives 0Z, 36
// gives 10. A longer number is not cut, and zero still gives one digit because the loop runs once
// before its test.
std::string Base36(unsigned long v, size_t width) {
  static const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string s;
  do {
    s.insert(s.begin(), digits[v % 36]);
    v /= 36;
  } while (v > 0);
  while (s.size() < width) s.insert(s.begin(), '0');
  return s;
}

// Takes path for this process: false when the file is there already
// (another process's, or one left by a process that ended).
bool Claim(const std::string& path) {
  // O_EXCL makes the test for the file and its creation one step, so two processes cannot both
  // take the same name.
  const int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// A new table of layout in folder under a name nobody else holds; its
// name (without folder and extension) in *base.
DATA4* CreateRunTable(CODE4* cb, const std::string& folder, SalesLayout layout, std::string* base) {
  const std::string pid = Base36(static_cast<unsigned long>(getpid()), 5);
  const std::string tagKey = "STKCOD+PEOPLE+SLMCOD";
  const TAG4INFO tags[] = {{SalesLayoutTag(layout), tagKey.c_str(), nullptr, 0, 0}, {nullptr, nullptr, nullptr, 0, 0}};
  // Two base 36 digits allow 1296 names for one process number. A name that is taken moves the
  // loop on; when none is left the function returns null.
  for (unsigned long n = 0; n < 36 * 36; ++n) {
    const std::string name = "TMP" + pid + Base36(n, 2);
    const std::string path = folder + "/" + name;
    if (!Claim(path + ".DBF")) continue;
    // Both settings belong to the CODE4 that the whole table set shares, so they are saved here
    // and put back right after the create, whether it worked or not.
    const int mode = c4getAccessMode(cb), safety = c4getSafety(cb);
    c4setAccessMode(cb, OPEN4DENY_RW);
    c4setSafety(cb, 0);  // replaces only the name just claimed
    DATA4* d = d4create(cb, path.c_str(), SalesLayoutFields(layout), tags);
    c4setSafety(cb, safety);
    c4setAccessMode(cb, mode);
    if (d == nullptr) {
      // The error code stays set in the shared CODE4 and would make later calls on other tables
      // fail, so it is cleared before null is returned. The claimed file and a partly made index
      // are then removed.
      error4set(cb, 0);
      for (const char* ext : {".DBF", ".CDX"}) std::remove((path + ext).c_str());
      return nullptr;
    }
    *base = name;
    return d;
  }
  return nullptr;
}

// Maps an index's base name to the path this process last built for it, so that a later report can
// find and reuse the file.
std::map<std::string, std::string>& MadeIndexes() {
  static std::map<std::string, std::string> made;
  return made;
}

}  // namespace

const FIELD4INFO* SalesLayoutFields(SalesLayout layout) {
  return layout == SalesLayout::kSums ? kSumsFields : Periods24().info;
}
// CreateRunTable makes the tag under this name and BuildSalesTable hands the same name to the
// template, so both must come from here.
const char* SalesLayoutTag(SalesLayout layout) { return layout == SalesLayout::kSums ? "STSTA" : "STSTA24"; }

// Creates the run's table, walks master in its selected order and calls row for each undeleted
// record, then names the table as the template's table A. The caller must select the master's tag
// first. Returns -1 when the table cannot be created, otherwise 0.
int BuildSalesTable(CCatalogueReport& run, DATA4* master, SalesLayout layout, const SalesInit& init,
                    const SalesRow& row, const SalesFinish& finish, bool blankFirst) {
  CQVData& db = *run.TableSet();
  CODE4* cb = &db.cb4;
  const std::string folder = FolderOf(master);
  std::string base;
  DATA4* out = CreateRunTable(cb, folder, layout, &base);
  if (out == nullptr) return -1;
  // Whatever happens next, the run's end removes it.
  run.SetOutputFile(folder + "/" + base);
  std::string key;
  // The init callback may give a start key; a missing callback or an empty key starts the walk at
  // the top.
  if (init) init(&key);
  code4optStart(cb);
  auto one = [&]() {
    // The record is blanked before each call so that no value of an earlier row stays in it. A row
    // function that appends by itself, as the builders below do through their write helpers,
    // returns kSalesRowSkip; any other answer but stop would append the record a second time.
    d4blank(out);
    const int answer = row(out);
    if (answer != kSalesRowSkip && answer != kSalesRowStop) d4append(out);
    return answer;
  };
  bool stopped = false;
  // Calls row once with an empty master record before the walk. The changed flag is cleared before
  // d4go moves away, since otherwise the blanks would be written over the real record.
  if (blankFirst) {
    const long rec = d4recNo(master);
    d4blank(master);
    stopped = one() == kSalesRowStop;
    d4changed(master, 0);
    if (rec > 0) d4go(master, rec);
  }
  if (!stopped && master != nullptr) {
    // The seek need not match exactly: when the start key is absent it lands on the next higher
    // record, and its positive result lets the loop begin there. End of file or a negative error
    // code ends the walk.
    int rc = key.empty() ? d4top(master) : d4seek(master, key.c_str());
    for (; rc != r4eof && rc >= 0 && !d4eof(master); rc = d4skip(master, 1)) {
      if (d4deleted(master)) continue;
      if (one() == kSalesRowStop) break;
    }
  }
  // Runs while the table is still open, so finish can still change or add records.
  if (finish) finish(out);
  code4optSuspend(cb);
  // Closing ends the exclusive hold taken at creation, so the table can be opened again by the
  // name put in the file spec below.
  d4close(out);
  // A template that orders the table by a key of its own gets the writer's
  // index named after this table, so that it is never another run's; it
  // goes with the run's files.
  bool keyed = false;
  // Only a key on the template table with alias A counts, in upper or lower case.
  for (const RwtTableSpec& t : run.Template().tables)
    if (strcasecmp(t.Name().c_str(), "A") == 0 && !t.keys[kKeyKey].empty()) keyed = true;
  run.SetFileSpec(kEntryMaster, base.c_str(), "A", keyed ? base.c_str() : "", keyed ? "" : SalesLayoutTag(layout),
                  folder.c_str(), "", "", "", "", "", "", "");
  if (keyed) {
    const std::string index = base + "_" + std::to_string(getpid()) + ".TMP";
    run.AddRunFile(folder + "/" + index);
    // The same index name is also listed under the folder that TMP names, if it is set, so the
    // file is among the run's files in either place.
    if (const char* tmp = std::getenv("TMP"); tmp != nullptr && *tmp != '\0') run.AddRunFile(std::string(tmp) + "/" + index);
  }
  return 0;
}

// An empty result means this process has built no index for that base name.
std::string AnalysisIndexPath(const std::string& base) {
  auto it = MadeIndexes().find(base);
  return it == MadeIndexes().end() ? std::string() : it->second;
}

// Returns an open index on table with its TMP tag selected, or null on failure; the caller closes
// it. On reuse the key is not compared with the one the file was built with, so one base name must
// stand for one key. TMPCUS and TMPSLM are used by two builders each and have the same key in
// both.
INDEX4* OpenAnalysisIndex(DATA4* table, const std::string& base, const std::string& key) {
  CODE4* cb = table->codeBase;
  std::string path = AnalysisIndexPath(base);
  // Reused only when this process made it and the table has not changed
  // since: anything else is made anew.
  if (!path.empty() && IsOwnTemporaryIndex(path)) {
    const std::filesystem::path tp(d4fileName(table));
    const std::filesystem::path ip(path);
    const int current =
        CheckIndexCurrent(tp.parent_path().string(), tp.filename().string(), ip.parent_path().string(),
                          ip.filename().string());
    // The question comes up only for an index that is still current; an outdated one is rebuilt
    // without asking.
    if (current == 1 && AskMessage(kMsgKeepIndex)) {
      // Error reporting on open is turned off for this attempt, so a file that cannot be opened
      // gives null and leads to a rebuild.
      const int oldErr = c4getErrOpen(cb);
      c4setErrOpen(cb, 0);
      INDEX4* index = i4open(table, path.c_str());
      c4setErrOpen(cb, oldErr);
      if (index != nullptr) {
        // d4tag searches all open indexes of the table, so the tag found must also belong to the
        // index just opened. Otherwise the walk could follow a TMP tag of another index.
        if (TAG4* tag = d4tag(table, "TMP"); tag != nullptr && t4index(tag) == index) {
          d4tagSelect(table, tag);
          return index;
        }
        i4close(index);
      }
      error4set(cb, 0);
    }
    // Reached when the index is outdated, refused by the user or could not be used. The file is
    // deleted and a new one is built under a freshly claimed name.
    std::remove(path.c_str());
    path.clear();
  }
  const std::string folder = FolderOf(table);
  const std::string pid = std::to_string(getpid());
  // The filter keeps deleted records out of the tag, so walks in this order need no test for them.
  const TAG4INFO tags[] = {{"TMP", key.c_str(), ".NOT.DELETED()", 0, 0}, {nullptr, nullptr, nullptr, 0, 0}};
  // Names run from base_pid_0.CDX up to base_pid_999.CDX, and the first that can be claimed is
  // used.
  for (int n = 0; n < 1000; ++n) {
    const std::string candidate = folder + "/" + base + "_" + pid + "_" + std::to_string(n) + ".CDX";
    if (!Claim(candidate)) continue;
    const int safety = c4getSafety(cb);
    c4setSafety(cb, 0);  // replaces only the name just claimed
    INDEX4* index = i4create(table, candidate.c_str(), tags);
    c4setSafety(cb, safety);
    if (index == nullptr) {
      error4set(cb, 0);
      std::remove(candidate.c_str());
      return nullptr;
    }
    // Recorded only after the create has worked, so a failed build never leaves a path that a
    // later call would try to reuse.
    RegisterTemporaryIndex(candidate);
    MadeIndexes()[base] = candidate;
    if (TAG4* tag = d4tag(table, "TMP")) d4tagSelect(table, tag);
    return index;
  }
  return nullptr;
}

// Gives a new rank each time the value changes, so records must arrive ordered by value. Equal
// values share a rank that is printed once: 500, 500, 300 at width 4 print as rank 1, four blanks,
// rank 2. Past a positive limit it returns a colon and sets past; a limit of 0 means no limit.
std::string RankText(CCatalogueReport& run, double value, int width, int limit, bool* past) {
  *past = false;
  // Values are compared as whole hundredths, so tiny differences left by adding doubles do not
  // start a new rank.
  const double v = std::round(value * 100.0);
  // The test for rank 0 gives the first record rank 1 even when its value is 0, which equals the
  // cleared rankValue.
  if (run.rank == 0 || v != std::round(run.rankValue * 100.0)) {
    ++run.rank;
    run.rankValue = value;
    if (limit > 0 && run.rank > limit) {
      *past = true;
      return ":";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%*ld", width, run.rank);
    return text;
  }
  // A repeat of a value that is already past the limit must also report past, not print as a blank
  // tie.
  if (limit > 0 && run.rank > limit) {
    *past = true;
    return ":";
  }
  return std::string(static_cast<size_t>(width), ' ');
}

// Sets the scope's dates to the n periods ending at the as-of period, which is held between n and
// 24, and returns that period. With n = 12, period 20 covers 9 to 20; with n = 6, period 3 becomes
// 6 and covers 1 to 6, and period 30 becomes 24 and covers 19 to 24.
int ApplyPeriodWindow(CQVData& db, int n, bool writeBack) {
  int asOf = ScopeInt(db, kAsOfPeriod);
  if (asOf < n) asOf = n;
  if (asOf > 24) asOf = 24;
  if (writeBack) SetScopeInt(db, kAsOfPeriod, asOf);
  char start[9] = {}, end[9] = {}, ignored[9] = {};
  // When a period's dates cannot be read, the scope keeps the date it already had.
  if (GetPeriodDates(asOf - n + 1, start, ignored) == 0) SetScopeDate(db, kDateFrom, start);
  if (GetPeriodDates(asOf, ignored, end) == 0) SetScopeDate(db, kDateTo, end);
  return asOf;
}

namespace {

// --- What the builders share -------------------------------------------------

struct Sums {
  double quantity = 0, sales = 0, cost = 0;
  // True also when sales and returns cancel in all three sums, so such an item gets no row.
  bool Empty() const { return quantity == 0 && sales == 0 && cost == 0; }
};


// A stock-card line the sales reports count: dated within the scope's
// range, not a set's component, of a department the scope takes.
bool CountedLine(CQVData& db, STCRD_FLD* c, const std::string& from, const std::string& to) {
  // Dates are compared as yyyymmdd text, whose order is the order of time: 20240131 sorts before
  // 20240201. Both ends of the range count.
  const std::string date = FieldBytes(c->docdat);
  if (date < from || date > to) return false;
  if (!FieldTrimmed(c->pstkcod).empty()) return false;
  return DepartmentPasses(db, c->depcod);
}

// A line into the sums of top sales: sales less returns in quantity and
// sales value, the cost of sold and returned goods with free goods.
// withCode12 counts code '<' as a sale.
void AddSale(STCRD_FLD* c, Sums* s, bool withCode12) {
  const char code = FirstChar(c->posopr);
  const bool free = FirstChar(c->free) == 'Y';
  const bool moves = FirstChar(c->retstk) == 'Y';
  const double q = f4double(c->xtrnqty), cost = f4double(c->xtrnval), sales = f4double(c->netval);
  // A sale of 10 pieces for 500 that cost 300 adds 10, 500 and 300. The same line marked free adds
  // only its cost of 300.
  if (code == '9' || (withCode12 && code == '<')) {
    s->cost += cost;
    if (!free) {
      s->quantity += q;
      s->sales += sales;
    }
  } else if (code == '2') {
    // A return takes off cost and quantity only when the goods go back to stock, and quantity only
    // when they were not free.
    if (moves) {
      s->cost -= cost;
      if (!free) s->quantity -= q;
    }
    // A return that moves no stock still lowers sales, as a price allowance does; only free goods
    // put back to stock leave the value alone.
    if (!(moves && free)) s->sales -= sales;
  } else if (code == '=') {
    s->sales += sales;
  }
}

// Fills the blank record of out with the item's and the party's codes and
// the sums, appends it and adds to the run's sums.
void WriteRow(CCatalogueReport& run, CQVData& db, DATA4* out, DATA4* item, const std::string& people,
              const std::string& salesman, const Sums& s) {
  d4blank(out);
  auto put = [&](const char* name, const std::string& v) {
    // A field the layout lacks is passed over.
    if (FIELD4* f = d4field(out, name)) f4assign(f, v.c_str());
  };
  put("PEOPLE", people);
  put("SLMCOD", salesman);
  // The item's fields come from the current STMAS record, so the item walk must still stand on the
  // item when the row is written. A null item leaves these fields blank.
  if (item != nullptr) {
    STMAS_FLD* m = GetFldSTMAS(db);
    put("STKCOD", FieldBytes(m->stkcod));
    put("STKGRP", FieldBytes(m->stkgrp));
    put("QUCOD", FieldBytes(m->qucod));
    put("STKDES", FieldTrimmed(SessionLanguage() == 'E' ? m->stkdes2 : m->stkdes));
  }
  f4assignDouble(d4field(out, "TRNQTY"), s.quantity);
  f4assignDouble(d4field(out, "SALVAL"), s.sales);
  f4assignDouble(d4field(out, "TRNVAL"), s.cost);
  d4append(out);
  // Adds up all rows written; the sales total is what the n_totsal callback prints.
  run.rowSums[0] += s.quantity;
  run.rowSums[1] += s.sales;
}

// Range test of text against scope fields from and to over width.
bool InRange(CQVData& db, const std::string& v, int from, int to, size_t width) {
  // The blanks added give Within at least width characters, even when v is short or empty.
  return Within(v + std::string(width, ' '), db, from, to, width);
}

// The item ranges of the item masters: 0 keep, kSalesRowSkip, kSalesRowStop.
int ItemInScope(CQVData& db) {
  STMAS_FLD* m = GetFldSTMAS(db);
  const std::string code = FieldBytes(m->stkcod);
  // Stopping here is right only while the items are walked in code order, since then all later
  // codes are higher too. The lower end needs no test because the walk starts at that code.
  if (code.substr(0, 20) > FieldBytes(ScopeField(db, kStockTo)).substr(0, 20)) return kSalesRowStop;
  // Groups follow no order in a walk by code, so an item outside the range is skipped and the walk
  // goes on.
  if (!InRange(db, FieldBytes(m->stkgrp), kGroupFrom, kGroupTo, 4)) return kSalesRowSkip;
  return 0;
}

// Must run before a builder copies the dates or start keys out of the scope, because OrderRange
// works on those same fields.
void Prepare(ReportScope& scope, bool printDetails = true) {
  CQVData& db = scope.ScopeTables();
  OrderRange(db, kStockFrom, kStockTo, 20);
  OrderRange(db, kGroupFrom, kGroupTo, 4);
  OrderRange(db, kCustomerFrom, kCustomerTo, 10);
  OrderRange(db, kSupplierFrom, kSupplierTo, 10);
  OrderRange(db, kSalesmanFrom, kSalesmanTo, 10);
  OrderRange(db, kDateFrom, kDateTo, 8);
  OrderRange(db, kTypeFrom, kTypeTo, 2);
  if (printDetails) ApplyPrintDetails(scope);
}

// The run's sums start with its build; its ranking after it.
void Begin(CCatalogueReport& run) { run.rowSums[0] = run.rowSums[1] = 0; }
// Clears the ranking so that printing starts at rank 1, and turns any failure into -1.
int Built(CCatalogueReport& run, int result) {
  run.rank = 0;
  run.rankValue = 0;
  return result == 0 ? 0 : -1;
}

// Restores the card's order after a walk on a temporary index.
struct IndexWalk {
  DATA4* table;
  TAG4* saved;
  INDEX4* index = nullptr;
  // The current tag is saved before OpenAnalysisIndex selects its own. The caller must check index
  // for null; the destructor restores the order even then.
  IndexWalk(DATA4* t, const std::string& base, const std::string& key) : table(t), saved(d4tagSelected(t)) {
    index = OpenAnalysisIndex(t, base, key);
  }
  ~IndexWalk() {
    // The index is closed before the old tag is selected again. Its file stays on disk, where the
    // next report can reuse it.
    if (index != nullptr) i4close(index);
    d4tagSelect(table, saved);
  }
};

// --- Top sales by item ------------------------------------------------------

int TopSalesStart(ReportScope& scope) {
  // For each item in range, adds up its card lines between the two dates and writes one row unless
  // the sums are all zero.
  CQVData& db = scope.ScopeTables();
  CCatalogueReport& run = *ScopeReportOf(scope);
  Prepare(scope);
  DATA4* items = SelectSTMAS1(db);
  DATA4* card = UseSTCRD(db);
  if (items == nullptr || card == nullptr) return -1;
  TAG4* saved = d4tagSelected(card);
  SelectSTCRD1(db);
  const std::string from = FieldBytes(ScopeField(db, kDateFrom)), to = FieldBytes(ScopeField(db, kDateTo));
  STMAS_FLD* m = GetFldSTMAS(db);
  STCRD_FLD* c = GetFldSTCRD(db);
  Begin(run);
  const int result = BuildSalesTable(
      run, items, SalesLayout::kSums, [&](std::string* key) { *key = FieldTrimmed(ScopeField(db, kStockFrom)); },
      [&](DATA4* out) {
        if (int r = ItemInScope(db)) return r;
        const std::string code = FieldBytes(m->stkcod);
        Sums s;
        // The item code keeps its full width so that the date falls in its place in the key. The
        // seek lands on the item's first line on or after the start date, and the walk ends at
        // another item or past the end date.
        for (int rc = d4seek(card, (code + from).c_str()); rc != r4eof && !d4eof(card); rc = d4skip(card, 1)) {
          if (FieldBytes(c->stkcod) != code || FieldBytes(c->docdat) > to) break;
          if (CountedLine(db, c, from, to)) AddSale(c, &s, false);
        }
        if (!s.Empty()) WriteRow(run, db, out, items, "", "", s);
        // WriteRow has appended the record already, so the scan must not do it again.
        return kSalesRowSkip;
      },
      nullptr, false);
  d4tagSelect(card, saved);
  return Built(run, result);
}

// --- Top sales by item and customer or salesman --------------------------------

template <bool BySalesman>
int TopSalesPartyStart(ReportScope& scope) {
  CQVData& db = scope.ScopeTables();
  CCatalogueReport& run = *ScopeReportOf(scope);
  Prepare(scope);
  DATA4* items = SelectSTMAS1(db);
  DATA4* card = UseSTCRD(db);
  if (items == nullptr || card == nullptr) return -1;
  // This order puts all lines of one party within an item next to each other, which lets one
  // running sum per party be enough.
  IndexWalk walk(card, BySalesman ? "TMPSLM" : "TMPCUS",
                 BySalesman ? "STKCOD+SLMCOD+DTOS(DOCDAT)" : "STKCOD+PEOPLE+DTOS(DOCDAT)");
  if (walk.index == nullptr) return -1;
  const std::string from = FieldBytes(ScopeField(db, kDateFrom)), to = FieldBytes(ScopeField(db, kDateTo));
  STMAS_FLD* m = GetFldSTMAS(db);
  STCRD_FLD* c = GetFldSTCRD(db);
  Begin(run);
  const int result = BuildSalesTable(
      run, items, SalesLayout::kSums, [&](std::string* key) { *key = FieldTrimmed(ScopeField(db, kStockFrom)); },
      [&](DATA4* out) {
        if (int r = ItemInScope(db)) return r;
        const std::string code = FieldBytes(m->stkcod);
        // Starts empty, while a code from the card has its full width, so the first line always
        // counts as a change of party. The flush it causes writes nothing because any is still
        // false.
        std::string party;
        Sums s;
        bool any = false;
        auto flush = [&]() {
          if (any && !s.Empty())
            WriteRow(run, db, out, items, BySalesman ? "" : party, BySalesman ? party : "", s);
          s = Sums();
          any = false;
        };
        // The party stands before the date in the key, so the seek can use only the item, and
        // lines outside the dates are passed over instead of ending the walk.
        for (int rc = d4seek(card, code.c_str()); rc != r4eof && !d4eof(card); rc = d4skip(card, 1)) {
          if (FieldBytes(c->stkcod) != code) break;
          if (!CountedLine(db, c, from, to)) continue;
          const std::string p = FieldBytes(BySalesman ? c->slmcod : c->people);
          // Lines of C1 with 5 and 3 followed by one of C2 with 4 give a row of 8 for C1, written
          // when C2 begins, and a row of 4 for C2.
          if (p != party) {
            flush();
            party = p;
          }
          any = true;
          AddSale(c, &s, true);
        }
        // The last party has no following change to write its row, so it is done here.
        flush();
        return kSalesRowSkip;
      },
      nullptr, false);
  return Built(run, result);
}

// --- Top sales from the customer documents -------------------------------------

// The sales, cost and receipts of one customer's (or salesman's)
// documents within the scope's dates and salesman range.
struct DocumentSums {
  double sales = 0, cost = 0, receipts = 0;
};

// Adds the cost of all card lines of one document. It is called in the middle of a document walk
// and selects another card order for itself, so it puts the earlier tag back before returning.
double DocumentCost(CQVData& db, const std::string& number) {
  DATA4* card = UseSTCRD(db);
  STCRD_FLD* c = GetFldSTCRD(db);
  TAG4* saved = d4tagSelected(card);
  SelectSTCRD3(db);
  double cost = 0;
  for (int rc = d4seek(card, number.c_str()); rc != r4eof && !d4eof(card); rc = d4skip(card, 1)) {
    if (FieldBytes(c->docnum) != number) break;
    cost += f4double(c->xtrnval);
  }
  d4tagSelect(card, saved);
  return cost;
}

// Kinds 1 and 3 add sales and cost, 4 adds sales only, 5 takes both off and 9 adds receipts; other
// kinds are ignored.
void AddDocument(CQVData& db, ARTRN_FLD* t, DocumentSums* s) {
  const char kind = FirstChar(t->rectyp);
  const double net = f4double(t->netval);
  if (kind == '1' || kind == '3') {
    double deposit = f4double(t->advamt);
    if (FirstChar(t->flgvat) == '1') {
      const double rate = f4double(t->vatrat);
      // With flgvat 1 the deposit includes the tax, which is taken out: 107 at a rate of 7 gives
      // 107 - 107 * 7 / 107 = 100.
      deposit -= deposit * rate / (rate + 100.0);
    }
    s->sales += deposit + net;
    s->cost += DocumentCost(db, FieldBytes(t->docnum));
  } else if (kind == '4') {
    s->sales += net;
  } else if (kind == '5') {
    s->sales -= net;
    s->cost -= DocumentCost(db, FieldBytes(t->docnum));
  } else if (kind == '9') {
    s->receipts += net;
  }
}

void WriteDocumentRow(CCatalogueReport& run, DATA4* out, const std::string& people, const std::string& salesman,
                      const DocumentSums& s) {
  d4blank(out);
  f4assign(d4field(out, "PEOPLE"), people.c_str());
  f4assign(d4field(out, "SLMCOD"), salesman.c_str());
  f4assignDouble(d4field(out, "SALVAL"), s.sales);
  f4assignDouble(d4field(out, "TRNVAL"), s.cost);
  f4assignDouble(d4field(out, "VAL1"), s.receipts);
  d4append(out);
  // Documents carry no quantity here, so only the sales total grows.
  run.rowSums[1] += s.sales;
}

int TopCustomersStart(ReportScope& scope) {
  CQVData& db = scope.ScopeTables();
  CCatalogueReport& run = *ScopeReportOf(scope);
  Prepare(scope);
  DATA4* customers = SelectARMAS1(db);
  DATA4* documents = UseARTRN(db);
  // The card is opened here although this function does not walk it, because DocumentCost uses it
  // without a check of its own.
  if (customers == nullptr || documents == nullptr || UseSTCRD(db) == nullptr) return -1;
  TAG4* saved = d4tagSelected(documents);
  SelectARTRN8(db);
  ARMAS_FLD* a = GetFldARMAS(db);
  ARTRN_FLD* t = GetFldARTRN(db);
  const std::string from = FieldBytes(ScopeField(db, kDateFrom)), to = FieldBytes(ScopeField(db, kDateTo));
  Begin(run);
  const int result = BuildSalesTable(
      run, customers, SalesLayout::kSums, [&](std::string* key) { *key = FieldTrimmed(ScopeField(db, kCustomerFrom)); },
      [&](DATA4* out) {
        const std::string code = FieldBytes(a->cuscod);
        if (code > FieldBytes(ScopeField(db, kCustomerTo)).substr(0, 10)) return kSalesRowStop;
        if (!InRange(db, FieldBytes(a->custyp), kTypeFrom, kTypeTo, 2)) return kSalesRowSkip;
        DocumentSums s;
        // Starts at the customer's first document on or after the start date and leaves at the
        // next customer or past the end date.
        for (int rc = d4seek(documents, (code + from).c_str()); rc != r4eof && !d4eof(documents);
             rc = d4skip(documents, 1)) {
          if (FieldBytes(t->cuscod) != code || FieldBytes(t->docdat) > to) break;
          if (!InRange(db, FieldBytes(t->slmcod), kSalesmanFrom, kSalesmanTo, 10)) continue;
          AddDocument(db, t, &s);
        }
        // Receipts are not tested, so a customer with nothing but receipts in the range gets no
        // row.
        if (s.sales == 0 && s.cost == 0) return kSalesRowSkip;
        WriteDocumentRow(run, out, code, "", s);
        return kSalesRowSkip;
      },
      nullptr, false);
  d4tagSelect(documents, saved);
  return Built(run, result);
}

int TopSalesmenStart(ReportScope& scope) {
  CQVData& db = scope.ScopeTables();
  CCatalogueReport& run = *ScopeReportOf(scope);
  Prepare(scope);
  DATA4* salesmen = SelectOESLM1(db);
  DATA4* documents = UseARTRN(db);
  if (salesmen == nullptr || documents == nullptr || UseSTCRD(db) == nullptr) return -1;
  // Salesman followed by date lets each salesman's documents be found by code and start date
  // together. The destructor of walk restores the order on every return below.
  IndexWalk walk(documents, "TMPTOPS", "SLMCOD+DTOS(DOCDAT)");
  if (walk.index == nullptr) return -1;
  OESLM_FLD* sm = GetFldOESLM(db);
  ARTRN_FLD* t = GetFldARTRN(db);
  const std::string from = FieldBytes(ScopeField(db, kDateFrom)), to = FieldBytes(ScopeField(db, kDateTo));
  Begin(run);
  const int result = BuildSalesTable(
      run, salesmen, SalesLayout::kSums, [&](std::string* key) { *key = FieldTrimmed(ScopeField(db, kSalesmanFrom)); },
      [&](DATA4* out) {
        const std::string code = FieldBytes(sm->slmcod);
        if (code > FieldBytes(ScopeField(db, kSalesmanTo)).substr(0, 10)) return kSalesRowStop;
        DocumentSums s;
        for (int rc = d4seek(documents, (code + from).c_str()); rc != r4eof && !d4eof(documents);
             rc = d4skip(documents, 1)) {
          if (FieldBytes(t->slmcod) != code || FieldBytes(t->docdat) > to) break;
          // The customer is not part of the index, so a document outside the customer range is
          // skipped and the walk continues.
          if (!InRange(db, FieldBytes(t->cuscod), kCustomerFrom, kCustomerTo, 10)) continue;
          AddDocument(db, t, &s);
        }
        if (s.sales == 0 && s.cost == 0) return kSalesRowSkip;
        WriteDocumentRow(run, out, "", code, s);
        return kSalesRowSkip;
      },
      nullptr, false);
  return Built(run, result);
}

// --- Statistics over 6 or 12 periods --------------------------------------------

struct PeriodSums {
  // A row is written whenever any line counted, even if its sums cancel to zero, unlike the
  // top-sales rows that go by the sums themselves.
  double q[24] = {}, v[24] = {};
  bool any = false;
};

// A sales line into its period's column: the column is the period of the
// line's date; the window only limits the dates.
void AddPeriodSale(CQVData& db, STCRD_FLD* c, PeriodSums* s) {
  // A line dated in period 9 goes to element 8 of the arrays, which is written to Q9 and V9. Dates
  // outside periods 1 to 24 are dropped.
  const int p = GetPeriodOfDate(FieldBytes(c->docdat).c_str());
  if (p < 1 || p > 24) return;
  if (FirstChar(c->free) == 'Y' && !ScopeYes(db, kFreeGoods)) return;
  const char code = FirstChar(c->posopr);
  const double q = f4double(c->xtrnqty), sales = f4double(c->netval);
  if (code == '9' || code == '<') {
    s->q[p - 1] += q;
    s->v[p - 1] += sales;
  } else if (code == '2') {
    // The value of a return is always taken off, the quantity only when the goods go back to
    // stock.
    s->v[p - 1] -= sales;
    if (FirstChar(c->retstk) == 'Y') s->q[p - 1] -= q;
  } else if (code == '=') {
    s->v[p - 1] += sales;
  } else {
    // Leaves any unset, so a party with only such lines gets no row.
    return;
  }
  s->any = true;
}

void AddPeriodPurchase(CQVData& db, STCRD_FLD* c, PeriodSums* s) {
  const int p = GetPeriodOfDate(FieldBytes(c->docdat).c_str());
  if (p < 1 || p > 24) return;
  if (FirstChar(c->free) == 'Y' && !ScopeYes(db, kFreeGoods)) return;
  const char code = FirstChar(c->posopr);
  // Purchases are valued by xtrnval, where the sales columns use netval.
  const double q = f4double(c->xtrnqty), value = f4double(c->xtrnval);
  if (code == '0' || code == '>') {
    s->q[p - 1] += q;
    s->v[p - 1] += value;
  } else if (code == '5') {
    // Cost adjustments of documents that are no purchase documents.
    if (SeekRunningNumber(&db, FieldBytes(c->docnum).substr(0, 2).c_str(), "CP") == 0) return;
    // An adjustment changes the value of the period but not its quantity.
    s->v[p - 1] += value;
  } else if (code == '7') {
    s->v[p - 1] -= value;
    if (FirstChar(c->retstk) == 'Y') s->q[p - 1] -= q;
  } else {
    return;
  }
  s->any = true;
}

// Takes the item's codes from the current STMAS record, so it must run before the walk leaves that
// item.
void WritePeriodRow(CCatalogueReport& run, CQVData& db, DATA4* out, const std::string& people,
                    const std::string& salesman, const PeriodSums& s) {
  d4blank(out);
  STMAS_FLD* m = GetFldSTMAS(db);
  f4assign(d4field(out, "PEOPLE"), people.c_str());
  f4assign(d4field(out, "SLMCOD"), salesman.c_str());
  f4assign(d4field(out, "STKCOD"), FieldBytes(m->stkcod).c_str());
  f4assign(d4field(out, "STKGRP"), FieldBytes(m->stkgrp).c_str());
  f4assign(d4field(out, "QUCOD"), FieldBytes(m->qucod).c_str());
  f4assign(d4field(out, "STKDES"), FieldTrimmed(SessionLanguage() == 'E' ? m->stkdes2 : m->stkdes).c_str());
  // Q1..Q24 follow the seven text fields, V1..V24 follow them.
  for (int p = 0; p < 24; ++p) {
    // Fields are reached by position: Q1 to Q24 are 8 to 31 and V1 to V24 are 32 to 55. A change
    // in the number of text fields must be followed here and in PeriodCell.
    f4assignDouble(d4fieldJ(out, 8 + p), s.q[p]);
    f4assignDouble(d4fieldJ(out, 32 + p), s.v[p]);
    run.rowSums[0] += s.q[p];
    run.rowSums[1] += s.v[p];
  }
  d4append(out);
}

// With kNone an item gets one row for all parties together, and its walk needs no temporary index.
enum class Party { kNone, kCustomer, kSalesman, kSupplier };

// One builder for all period reports: Periods is the length of the window, By the party that
// splits an item into rows, and Purchases the choice between purchase and sales lines.
template <int Periods, Party By, bool Purchases>
int StatisticsStart(ReportScope& scope) {
  CQVData& db = scope.ScopeTables();
  CCatalogueReport& run = *ScopeReportOf(scope);
  Prepare(scope);
  // Replaces the dates that Prepare has just put in order, so it must come after Prepare and
  // before from and to are read. Only the 6-period reports store the adjusted as-of period in the
  // scope.
  ApplyPeriodWindow(db, Periods, Periods == 6);
  scope.RedisplayScope();
  // Without a party the items are walked by group, otherwise by code; the start key and the stop
  // test below must match this choice.
  DATA4* items = By == Party::kNone ? SelectSTMAS2(db) : SelectSTMAS1(db);
  DATA4* card = UseSTCRD(db);
  if (items == nullptr || card == nullptr) return -1;
  const char* base = By == Party::kSalesman ? "TMPSLM" : (By == Party::kSupplier ? "TMPSUP" : "TMPCUS");
  const char* key = By == Party::kSalesman ? "STKCOD+SLMCOD+DTOS(DOCDAT)" : "STKCOD+PEOPLE+DTOS(DOCDAT)";
  TAG4* saved = d4tagSelected(card);
  std::unique_ptr<IndexWalk> walk;
  if (By == Party::kNone) {
    SelectSTCRD1(db);
  } else {
    // Held by pointer because the index is opened only for reports split by party.
    walk = std::make_unique<IndexWalk>(card, base, key);
    if (walk->index == nullptr) return -1;
  }
  const std::string from = FieldBytes(ScopeField(db, kDateFrom)), to = FieldBytes(ScopeField(db, kDateTo));
  STMAS_FLD* m = GetFldSTMAS(db);
  STCRD_FLD* c = GetFldSTCRD(db);
  // The upper end of each party range is the next scope position, as in 6 and 7 for the salesman,
  // which is why the test below uses partyFrom + 1.
  const int partyFrom = By == Party::kSalesman ? kSalesmanFrom : (By == Party::kSupplier ? kSupplierFrom : kCustomerFrom);
  Begin(run);
  const int result = BuildSalesTable(
      run, items, SalesLayout::kPeriods,
      [&](std::string* start) {
        *start = By == Party::kNone ? FieldTrimmed(ScopeField(db, kGroupFrom)) : FieldTrimmed(ScopeField(db, kStockFrom));
      },
      [&](DATA4* out) {
        const std::string code = FieldBytes(m->stkcod);
        if (By == Party::kNone) {
          // In group order a group above the range ends the walk, while an item code outside its
          // range is only skipped. ItemInScope does the reverse for walks by code.
          if (FieldBytes(m->stkgrp) > FieldBytes(ScopeField(db, kGroupTo)).substr(0, 4)) return kSalesRowStop;
          if (!InRange(db, code, kStockFrom, kStockTo, 20)) return kSalesRowSkip;
        } else if (int r = ItemInScope(db)) {
          return r;
        }
        std::string party;
        PeriodSums s;
        auto flush = [&]() {
          if (s.any)
            WritePeriodRow(run, db, out, By == Party::kSalesman ? "" : party, By == Party::kSalesman ? party : "", s);
          s = PeriodSums();
        };
        for (int rc = d4seek(card, code.c_str()); rc != r4eof && !d4eof(card); rc = d4skip(card, 1)) {
          if (FieldBytes(c->stkcod) != code) break;
          if (!CountedLine(db, c, from, to)) continue;
          if (By != Party::kNone) {
            const std::string p = FieldBytes(By == Party::kSalesman ? c->slmcod : c->people);
            // Lines of a party outside the range are dropped before the change of party is tested,
            // so they do not cause a flush.
            if (!InRange(db, p, partyFrom, partyFrom + 1, 10)) continue;
            if (p != party) {
              flush();
              party = p;
            }
          }
          if (Purchases)
            AddPeriodPurchase(db, c, &s);
          else
            AddPeriodSale(db, c, &s);
        }
        flush();
        return kSalesRowSkip;
      },
      nullptr, false);
  // Closes the temporary index first; the saved tag is then selected for the reports without a
  // party too, which changed the order directly.
  walk.reset();
  d4tagSelect(card, saved);
  return Built(run, result);
}

// --- Summaries straight from the card -------------------------------------------

int CardDepartment(void* data) {
  // Filter on the card: data is the scope that SummaryStart passed in, and lines of other
  // departments are skipped.
  CQVData& db = ScopeOf(data).ScopeTables();
  return DepartmentPasses(db, GetFldSTCRD(db)->depcod) ? x4keep : x4skipRecord;
}

// Builds no table: it puts ISPRD on its first record and filters the card, which the template then
// reads itself. The filter keeps a pointer to scope, so scope must live as long as the filter is
// used.
int SummaryStart(ReportScope& scope) {
  CQVData& db = scope.ScopeTables();
  // The item lines of these templates carry the sums: never switched off.
  Prepare(scope, false);
  DATA4* periods = UseISPRD(db);
  DATA4* card = UseSTCRD(db);
  if (periods == nullptr || card == nullptr) return -1;
  d4top(periods);
  SetDbfFilter(card, &CardDepartment, &scope);
  return 0;
}

// --- Callbacks ---------------------------------------------------------------------

DATA4* TableA(CRwtReport* r) { return code4data(&Tables(r).cb4, "A"); }

// Prints nothing and changes nothing; the build has already filled the period columns.
const void* InitFields24(CRwtReport* r, const char*) { return Run(r).Text(""); }

// Evaluates the argument as an expression and returns it as a whole number. A missing argument, a
// failed expression or text without a leading number gives 0, which PeriodCell treats as out of
// range.
int PeriodArgument(CRwtReport* r, const char* argument) {
  if (argument == nullptr || *argument == '\0') return 0;
  const RwtValue* v = r->EvaluateExpression(argument);
  if (v == nullptr) return 0;
  return v->type == 'n' ? static_cast<int>(v->number) : std::atoi(v->text.c_str());
}

template <bool Value>
const void* PeriodCell(CRwtReport* r, const char* argument) {
  const int p = PeriodArgument(r, argument);
  DATA4* a = TableA(r);
  // 55 fields are the 7 text and 48 period columns, so a table A of the other layout prints 0.
  if (a == nullptr || p < 1 || p > 24 || d4numFields(a) < 55) return Run(r).Number(0);
  // Period 3 reads field 34, V3, for the value and field 10, Q3, for the quantity.
  return Run(r).Number(f4double(d4fieldJ(a, (Value ? 32 : 8) + p - 1)));
}

// Past the top-N limit the table is moved to its end and its record
// blanked: nothing more prints of it, and the report stops.
const void* PrnCount(CRwtReport* r, const char*) {
  DATA4* a = TableA(r);
  const double value = a != nullptr ? f4double(d4field(a, "SALVAL")) : 0;
  bool past = false;
  std::string text = RankText(Run(r), value, 4, ScopeInt(Tables(r), kTopN), &past);
  if (past) {
    if (a != nullptr) {
      d4goEof(a);
      d4blank(a);
      // Clears the changed flag so that the blanked buffer is not written to the table.
      d4changed(a, 0);
    }
    r->RequestStop();
  }
  return Run(r).Text(text);
}

// Ranks in a column 10 wide by quantity or sales. The past flag is not used, so rows beyond the
// limit show a colon and the report goes on, and clrcount_cus can start a new ranking.
template <bool ByQuantity>
const void* PrnCountParty(CRwtReport* r, const char*) {
  DATA4* a = TableA(r);
  const double value = a != nullptr ? f4double(d4field(a, ByQuantity ? "TRNQTY" : "SALVAL")) : 0;
  bool past = false;
  return Run(r).Text(RankText(Run(r), value, 10, ScopeInt(Tables(r), kTopN), &past));
}

// Returns empty text, so a template can call it where a new ranking begins without printing
// anything.
const void* ClearCount(CRwtReport* r, const char*) {
  Run(r).rank = 0;
  Run(r).rankValue = 0;
  return Run(r).Text("");
}

// The total covers all rows the build wrote, including those beyond the top-N limit, since the sum
// is complete before printing starts.
const void* TotalSales(CRwtReport* r, const char*) { return Run(r).Number(Run(r).rowSums[1]); }

}  // namespace

// Names the templates call, each with its function; the null pair ends the list.
const RwtCallback kSalesAnalysisCallbacks[] = {
    {"s_initfld24", &InitFields24},
    {"n_salv", &PeriodCell<true>},
    {"n_salq", &PeriodCell<false>},
    {"prncount", &PrnCount},
    {"prncount_cus_s", &PrnCountParty<false>},
    {"prncount_cus_q", &PrnCountParty<true>},
    {"clrcount_cus", &ClearCount},
    {"n_totsal", &TotalSales},
    {nullptr, nullptr},
};

// Ties the start names to the builders and must run before a report asks for one of them. The prd
// and pry names cover 6 periods, prx and prz 12; pry and prz count purchases. The last three share
// SummaryStart.
void RegisterSalesAnalysisReports() {
  RegisterReportStartFunction("st_topsal", &TopSalesStart);
  RegisterReportStartFunction("st_topsal_c", &TopSalesPartyStart<false>);
  RegisterReportStartFunction("st_topsal_s", &TopSalesPartyStart<true>);
  RegisterReportStartFunction("st_reptoparc", &TopCustomersStart);
  RegisterReportStartFunction("st_reptopars", &TopSalesmenStart);
  RegisterReportStartFunction("st_prdsc", &StatisticsStart<6, Party::kCustomer, false>);
  RegisterReportStartFunction("st_prdss", &StatisticsStart<6, Party::kSalesman, false>);
  RegisterReportStartFunction("st_prdgs", &StatisticsStart<6, Party::kNone, false>);
  RegisterReportStartFunction("st_prxsc", &StatisticsStart<12, Party::kCustomer, false>);
  RegisterReportStartFunction("st_prxss", &StatisticsStart<12, Party::kSalesman, false>);
  RegisterReportStartFunction("st_prxgs", &StatisticsStart<12, Party::kNone, false>);
  RegisterReportStartFunction("st_prysc", &StatisticsStart<6, Party::kSupplier, true>);
  RegisterReportStartFunction("st_prygs", &StatisticsStart<6, Party::kNone, true>);
  RegisterReportStartFunction("st_przsc", &StatisticsStart<12, Party::kSupplier, true>);
  RegisterReportStartFunction("st_przgs", &StatisticsStart<12, Party::kNone, true>);
  RegisterReportStartFunction("st_sal", &SummaryStart);
  RegisterReportStartFunction("st_saltg", &SummaryStart);
  RegisterReportStartFunction("st_pur", &SummaryStart);
}
