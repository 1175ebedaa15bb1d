/*
 * Values stock per account and department in memory first, then writes the result to GLINV. One of
 * two readers turns the stock tables into StockParts, which are sorted, summed under a
 * 19-character key of account and department, and only then accumulated into period-end values.
 * Parts whose account is blank are summed apart and join the link account's row. GLINV is locked
 * only after all rows are ready, and WriteRow then stores them within one WriteScope.
 */
#include "ledger/glinvcalc.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/messages.h"
#include "base/rounding.h"
#include "base/textutil.h"
#include "data/actlog.h"
#include "data/company.h"
#include "data/qvdata.h"
#include "data/recordlock.h"
#include "data/writescope.h"
#include "qvtable_glinv.h"
#include "qvtable_isacc.h"
#include "qvtable_istab.h"
#include "qvtable_stloc.h"
#include "qvtable_stmas.h"
namespace {

constexpr int kPeriods = kLastInventoryPeriod + 1;  // the opening value and 24 period ends
using Series = std::array<double, kPeriods>;

// Leaves the given tag selected on the table, so a caller that needs the earlier order must
// restore it. The key's full length is compared, padding blanks included.
bool Seek(DATA4* d, TAG4* tag, const std::string& key) {
  d4tagSelect(d, tag);
  return d4seekN(d, key.c_str(), static_cast<int>(key.size())) == 0 && !d4eof(d);
}

// One stock record's share: opening value in 0, movements of periods 1 to 24.
struct StockPart {
  // The texts are padded to the widths 15, 4, 4 and 20, so that keys built from them line up. The
  // location stays empty when parts are made per item.
  std::string account, department, location, item;
  bool noGroup = false;
  Series totals{};
};

// Remembers each account and department found, misses included, so a code shared by many stock
// records is sought once per pass.
class Reader {
 public:
  explicit Reader(CQVData* db) : db_(db) {}

  // The inventory account of an item's account group ("" when none).
  std::string AccountOf(const std::string& group) {
    // No account is returned as 15 blanks rather than an empty string; the caller tests it with
    // IsBlank.
    if (IsBlank(group)) return std::string(15, ' ');
    auto found = accounts_.find(group);
    if (found != accounts_.end()) return found->second;
    std::string account(15, ' ');
    if (Seek(db_->ISACC_data, GetTagISACC(*db_)->tag1, PadText("S" + group, 5)))
      account = PadText(FieldBytes(GetFldISACC(*db_)->accnum01), 15);
    accounts_.emplace(group, account);
    return account;
  }

  std::string DepartmentOf(const std::string& location) {
    auto found = departments_.find(location);
    if (found != departments_.end()) return found->second;
    std::string department(4, ' ');
    if (Seek(db_->ISTAB_data, GetTagISTAB(*db_)->tag1, "21" + PadText(location, 4)))
      department = PadText(FieldBytes(GetFldISTAB(*db_)->depcod), 4);
    departments_.emplace(location, department);
    return department;
  }

  void AddValues(Series& totals, int last) {
    STLOC_FLD* f = GetFldSTLOC(*db_);
    totals[0] += f4double(f->opnval);
    // Indexing from val01 relies on the period fields lying one after another in STLOC_FLD.
    // Periods after last stay 0, as they cannot affect the value at its end.
    for (int n = 1; n <= last; ++n) totals[n] += f4double((&f->val01)[n - 1]);
  }

 private:
  CQVData* db_;
  std::map<std::string, std::string> accounts_, departments_;
};

// Running totals turned into the value at the end of each period, rounded.
Series PeriodEnds(const Series& totals) {
  Series ends{};
  double running = 0;
  for (int n = 0; n < kPeriods; ++n) {
    running += totals[n];
    ends[n] = running;
    // Only the stored copy is rounded; the running sum keeps its fractions, so rounding
    // differences do not build up. Opening 100 with movements 20 and -5 gives 100, 120, 115.
    RoundAmount(&ends[n]);
  }
  return ends;
}

// The stock of items by department: every location record of a stock item.
std::vector<StockPart> PartsByLocation(CQVData* db, int last) {
  std::vector<StockPart> parts;
  Reader reader(db);
  DATA4* loc = SelectSTLOC1(*db);
  DATA4* items = db->STMAS_data;
  for (d4top(loc); !d4eof(loc); d4skip(loc, 1)) {
    const std::string item = PadText(FieldBytes(GetFldSTLOC(*db)->stkcod), 20);
    // A location record whose item is not in the stock master, or is of a type other than "0",
    // adds nothing.
    if (!Seek(items, GetTagSTMAS(*db)->tag1, item) || FieldBytes(GetFldSTMAS(*db)->stktyp) != "0") continue;
    StockPart part;
    const std::string group = FieldBytes(GetFldSTMAS(*db)->acccod);
    part.item = item;
    part.noGroup = IsBlank(group);
    part.account = reader.AccountOf(group);
    part.location = PadText(FieldBytes(GetFldSTLOC(*db)->loccod), 4);
    part.department = reader.DepartmentOf(part.location);
    reader.AddValues(part.totals, last);
    parts.push_back(std::move(part));
  }
  return parts;
}

// The stock of items without departments: each item's locations summed.
std::vector<StockPart> PartsByItem(CQVData* db, int last) {
  std::vector<StockPart> parts;
  Reader reader(db);
  DATA4* items = SelectSTMAS1(*db);
  DATA4* loc = db->STLOC_data;
  for (d4top(items); !d4eof(items); d4skip(items, 1)) {
    if (FieldBytes(GetFldSTMAS(*db)->stktyp) != "0") continue;
    StockPart part;
    const std::string group = FieldBytes(GetFldSTMAS(*db)->acccod);
    part.item = PadText(FieldBytes(GetFldSTMAS(*db)->stkcod), 20);
    part.noGroup = IsBlank(group);
    part.account = reader.AccountOf(group);
    part.department = std::string(4, ' ');
    d4tagSelect(loc, GetTagSTLOC(*db)->tag1);
    d4seekN(loc, part.item.c_str(), 20);
    // The seek's result is not needed: after a miss the item comparison or end of file stops the
    // loop at once. The item still yields a part, with zero totals.
    for (; !d4eof(loc) && PadText(FieldBytes(GetFldSTLOC(*db)->stkcod), 20) == part.item; d4skip(loc, 1))
      reader.AddValues(part.totals, last);
    parts.push_back(std::move(part));
  }
  return parts;
}

// Writes the target fields of the row account + department, appending the
// row when it is not on file. false when a write failed.
bool WriteRow(CQVData* db, WriteScope& save, const std::string& key, const Series& values, int first, int last) {
  DATA4* inv = db->GLINV_data;
  GLINV_FLD* f = GetFldGLINV(*db);
  const bool onFile = Seek(inv, GetTagGLINV(*db)->tag1, key);
  // Record number 0 marks a row still to be appended.
  const long rec = onFile ? d4recNo(inv) : 0;
  if (!onFile) {
    d4blank(inv);
    f4assign(f->accnum, key.substr(0, 15).c_str());
    f4assign(f->depcod, key.substr(15, 4).c_str());
  } else if (d4go(inv, rec) != 0) {
    return false;
  }
  // Index 0 is begval and n the nth field after it, so the field order in GLINV_FLD must match
  // Series. Fields outside first to last are left as they were, or blank in a new row.
  for (int n = first; n <= last; ++n) f4assignDouble((&f->begval)[n], values[n]);
  StampUserAndDate(f->userid, SessionUserId());
  return save.Write(inv, rec) == 0;
}

}  // namespace

int CalcEndingInventory(CQVData* db, int p, bool byDepartment) {
  if (db == nullptr || p < -1 || p > kLastInventoryPeriod) return -1;
  if (UseGLINV(*db) == nullptr || UseSTMAS(*db) == nullptr || UseSTLOC(*db) == nullptr ||
      UseISACC(*db) == nullptr || UseISTAB(*db) == nullptr)
    return -1;
  // These bound the fields written, not the movements read: p = 3 writes field 3 alone, yet its
  // value is the opening value plus movements 1 to 3.
  const int first = p < 0 ? 0 : p;
  const int last = p < 0 ? kLastInventoryPeriod : p;

  std::vector<StockPart> parts = byDepartment ? PartsByLocation(db, last) : PartsByItem(db, last);
  std::stable_sort(parts.begin(), parts.end(), [](const StockPart& a, const StockPart& b) {
    return std::tie(a.account, a.department, a.location, a.item) < std::tie(b.account, b.department, b.location, b.item);
  });

  // Rows in key order; stock without an inventory account goes to the link
  // file's inventory account with a blank department.
  std::map<std::string, Series> totals;
  Series orphans{};
  bool anyOrphan = false;
  std::set<std::string> named;
  for (const StockPart& part : parts) {
    if (IsBlank(part.account)) {
      anyOrphan = true;
      for (int n = 0; n < kPeriods; ++n) orphans[n] += part.totals[n];
      // Only a blank group is reported; a group that merely leads to no account is not. The set
      // keeps an item held at several locations from being named again.
      if (part.noGroup && named.insert(part.item).second) ShowErrorBox(kMsgNoAccountGroup, part.item.c_str());
      continue;
    }
    // Without the padded widths, WriteRow could not split this key back at position 15.
    Series& row = totals.try_emplace(part.account + part.department, Series{}).first->second;
    for (int n = 0; n < kPeriods; ++n) row[n] += part.totals[n];
  }
  std::map<std::string, Series> rows;
  for (const auto& [key, sums] : totals) rows.emplace(key, PeriodEnds(sums));

  // The link account's row is rewritten on every run, so that the share of
  // stock without an account is never added twice.
  const std::string link = PadText(Company().linkAccounts[kInventoryLinkSlot], 15);
  if (!IsBlank(link)) {
    // The row is created with zeros if no stock gave it. It starts from this run's stock, not from
    // the file: 100 of its own plus 20 without an account gives 120 however often it is run.
    Series& row = rows.try_emplace(link + std::string(4, ' '), Series{}).first->second;
    if (anyOrphan) {
      const Series ends = PeriodEnds(orphans);
      for (int n = 0; n < kPeriods; ++n) {
        row[n] += ends[n];
        RoundAmount(&row[n]);
      }
    }
  }

  DATA4* inv = db->GLINV_data;
  // WriteRow's seeks change the selected tag, so it is put back after the commit.
  TAG4* keptTag = d4tagSelected(inv);
  if (LockRecord(inv, 1) != 0) return -1;
  WriteScope save;
  for (const auto& [key, values] : rows)
    if (!WriteRow(db, save, key, values, first, last)) {
      save.Fail();
      break;
    }
  const int rc = save.Commit();
  d4unlockAppend(inv);
  d4tagSelect(inv, keptTag);
  return rc == 0 ? 0 : -1;
}
