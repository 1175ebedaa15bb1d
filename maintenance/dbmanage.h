// "Database Management": the tables DBINF lists, chosen by module group or
// one by one, have their production index rebuilt, packed and repaired on
// request. The choice and the run live here; dbmanage_qt shows them.
#pragma once

#include <string>
#include <vector>

#include "data/reindex.h"

struct CODE4;
struct DATA4;

constexpr int kMsgRebuildFailedRetry = 614;
constexpr int kLibMsgRebuildDone = 5619;

// The five group ticks, in the order of their controls (1004 ... 1008).
enum class ModuleGroup { kPurchase, kSales, kInventory, kFinance, kAccounting };
constexpr int kModuleGroups = 5;
// Whether a table file belongs to the group: its first two letters, in any
// case, are one of the group's prefixes (IS belongs to Purchase and Sales).
bool InModuleGroup(ModuleGroup group, const std::string& file);

struct DbTableEntry {
  std::string file;         // DBINF field 1, blanks at its end removed
  std::string description;  // field 2 (English) or field 3 (Thai)
  long record = 0;          // the DBINF record
};

// One entry per DBINF record, in record order; language 'E' takes the
// English description.
std::vector<DbTableEntry> ReadTableList(DATA4* dbinf, char language);

// The company's name as the first ISINFO record of folder holds it (THINAM,
// or ENGNAM for English when it is not blank); empty when there is none.
std::string CompanyNameIn(CODE4* cb, const std::string& folder, char language);

// The dialog's choice: the entries' selection, the group ticks and the
// all-modules mark.
class DbManageSelection {
 public:
  explicit DbManageSelection(std::vector<DbTableEntry> entries = {});

  const std::vector<DbTableEntry>& entries() const { return entries_; }
  bool selected(size_t index) const { return selected_.at(index); }
  void SetSelected(size_t index, bool on) { selected_.at(index) = on; }
  bool group(ModuleGroup g) const { return ticks_[static_cast<int>(g)]; }
  bool allModules() const { return allModules_; }
  bool CanProcess() const;

  // A tick turned on selects the group's tables, turned off deselects them
  // (and ends the all-modules mark).
  void SelectModuleGroup(ModuleGroup g, bool on);
  void SelectAllModules();
  void ResetSelection();
  // A successful run of every group ends the mark as well.
  void EndAllModules() { allModules_ = false; }

  // The DBINF records of the selected entries, in list order.
  std::vector<long> SelectedRecords() const;

 private:
  std::vector<DbTableEntry> entries_;
  std::vector<bool> selected_;
  bool ticks_[kModuleGroups] = {};
  bool allModules_ = false;
};

// What a run shows and asks: the progress dialog's lines and bar, its
// Cancel, and question 614 when a table cannot be rebuilt.
class DbRebuildHost : public ReindexProgress {
 public:
  virtual void position(long pos) = 0;
  // OK: rebuild the table again; Cancel: end the run.
  virtual bool retry(const std::string& file) = 0;
};

// The rebuild of the chosen DBINF records in folder. First every table is
// opened and locked whole; when one cannot be (5001 or 5015 shown) the
// others are let go and nothing is rebuilt. Then each is rebuilt in turn;
// a confirmed cancel stops before the next one. -1 when nothing was chosen,
// 0 when every chosen table was rebuilt, kRebuildStopped when the run ended
// early (a table not held, a cancel, a failed table not retried): its
// callers must not go on as if the indexes were sound.
constexpr int kRebuildStopped = 1;
int RunSelectedRebuilds(CODE4* cb, DATA4* dbinf, const std::string& folder, const std::vector<long>& records,
                        bool pack, bool repair, DbRebuildHost* host);
