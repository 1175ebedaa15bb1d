/*
 * Keeps a choice of tables listed in a dictionary table and rebuilds their indexes, without any
 * window code. ReadTableList turns dictionary records into entries, DbManageSelection holds one
 * flag per entry, and SelectedRecords gives the flagged record numbers that RunSelectedRebuilds
 * takes. The run opens the chosen tables exclusively first, then releases and rebuilds them one at
 * a time. Engine notifications reach the host through a RebuildCounter, which SinkScope registers
 * for the length of the run. The dictionary's current record is shared state and is set again
 * before each file name is read and each rebuild is tried.
 */
#include "maintenance/dbmanage.h"

#include <cctype>
#include <cstring>

#include "base/textutil.h"
#include "engine/xbase.h"

namespace {

struct GroupPrefixes {
  ModuleGroup group;
  const char* prefixes[3];
};

// IS stands under two groups, so an IS table follows whichever tick changed last: Purchase on,
// then Sales off, leaves it deselected. Null places are skipped by the search.
constexpr GroupPrefixes kGroups[] = {
    {ModuleGroup::kPurchase, {"AP", "PO", "IS"}},   {ModuleGroup::kSales, {"AR", "OE", "IS"}},
    {ModuleGroup::kInventory, {"ST", nullptr, nullptr}}, {ModuleGroup::kFinance, {"BK", nullptr, nullptr}},
    {ModuleGroup::kAccounting, {"GL", "FA", "JB"}},
};

std::string joinPath(const std::string& folder, const char* name) {
  if (folder.empty()) return name;
  const char last = folder.back();
  return last == '/' || last == '\\' ? folder + name : folder + "/" + name;
}

// The rebuild's progress: the engine's tag notifications move the bar on a
// running total over the table's tags.
class RebuildCounter : public ReindexProgress {
 public:
  // The host may be null: the run then shows nothing and can't be cancelled through this counter.
  explicit RebuildCounter(DbRebuildHost* host) : host_(host) {}
  void status(const char* text) override {
    if (host_) host_->status(text);
  }
  bool cancelled() override { return host_ && host_->cancelled(); }
  void range(long upper) override {
    total_ = 0;
    if (host_) {
      host_->range(upper);
      host_->position(0);
    }
  }
  // A 2049 count is relative to the total and leaves it unchanged, while a 2050 count is added to
  // it for good. After a 2050 with 100, a 2049 with 30 puts the bar at 130. For 2048 the data is a
  // pointer to the text.
  void notify(unsigned message, intptr_t data) {
    if (host_ == nullptr) return;
    switch (message) {
      case 2048: host_->status(reinterpret_cast<const char*>(data)); break;
      case 2049: host_->position(total_ + static_cast<long>(data)); break;
      case 2050: total_ += static_cast<long>(data); break;
      default: break;
    }
  }

 private:
  DbRebuildHost* host_;
  long total_ = 0;
};

void rebuildSink(void* window, unsigned message, intptr_t data) {
  static_cast<RebuildCounter*>(window)->notify(message, data);
}

// The engine's receiver of rebuild notifications for the run's length.
class SinkScope {
 public:
  // The counter must outlive this object; RunSelectedRebuilds declares it first, so it is
  // destroyed last.
  explicit SinkScope(RebuildCounter* counter) {
    SetReindexProgressSink(&rebuildSink);
    SetReindexProgressWindow(counter);
  }
  ~SinkScope() {
    SetReindexProgressWindow(nullptr);
    SetReindexProgressSink(nullptr);
  }
  SinkScope(const SinkScope&) = delete;
  SinkScope& operator=(const SinkScope&) = delete;
};

}  // namespace

bool InModuleGroup(ModuleGroup group, const std::string& file) {
  if (file.size() < 2) return false;
  // The cast to unsigned char matters for bytes above 127, which could otherwise reach toupper as
  // negative values, and that is undefined.
  const char first = static_cast<char>(std::toupper(static_cast<unsigned char>(file[0])));
  const char second = static_cast<char>(std::toupper(static_cast<unsigned char>(file[1])));
  for (const GroupPrefixes& g : kGroups) {
    if (g.group != group) continue;
    for (const char* p : g.prefixes)
      if (p != nullptr && p[0] == first && p[1] == second) return true;
  }
  return false;
}

std::vector<DbTableEntry> ReadTableList(DATA4* dbinf, char language) {
  std::vector<DbTableEntry> list;
  if (dbinf == nullptr) return list;
  const long count = d4recCount(dbinf);
  for (long rec = 1; rec <= count; ++rec) {
    // An unreadable record is left out, so a list index need not be the record number less one;
    // use the entry's record field.
    if (d4go(dbinf, rec) != 0) continue;
    DbTableEntry e;
    e.file = TrimmedRight(f4str(d4fieldJ(dbinf, 1)));
    FIELD4* description = d4fieldJ(dbinf, language == 'E' ? 2 : 3);
    e.description = description != nullptr ? TrimmedRight(f4str(description)) : std::string();
    e.record = rec;
    list.push_back(std::move(e));
  }
  return list;
}

std::string CompanyNameIn(CODE4* cb, const std::string& folder, char language) {
  // The open error is silenced for this one call, since a folder may have no ISINFO, and the
  // caller's setting is put back at once.
  const int savedOpen = cb->errOpen;
  cb->errOpen = 0;
  DATA4* info = d4open(cb, joinPath(folder, "ISINFO.DBF").c_str());
  cb->errOpen = savedOpen;
  if (info == nullptr) {
    error4set(cb, 0);
    return {};
  }
  std::string name;
  if (d4top(info) == 0) {
    FIELD4* thai = d4field(info, "THINAM");
    FIELD4* english = d4field(info, "ENGNAM");
    if (thai != nullptr) name = TrimmedRight(f4str(thai));
    if (language == 'E' && english != nullptr) {
      std::string e = TrimmedRight(f4str(english));
      if (!e.empty()) name = e;
    }
  }
  d4close(info);
  error4set(cb, 0);
  return name;
}

// selected_ is sized from the member entries_, not from the emptied argument. This depends on
// entries_ being declared before selected_ in the class.
DbManageSelection::DbManageSelection(std::vector<DbTableEntry> entries)
    : entries_(std::move(entries)), selected_(entries_.size(), false) {}

bool DbManageSelection::CanProcess() const {
  for (bool on : selected_)
    if (on) return true;
  return false;
}

void DbManageSelection::SelectModuleGroup(ModuleGroup g, bool on) {
  ticks_[static_cast<int>(g)] = on;
  for (size_t i = 0; i < entries_.size(); ++i)
    if (InModuleGroup(g, entries_[i].file)) selected_[i] = on;
  if (!on) allModules_ = false;
}

// A table whose letters match none of the groups is not selected here and keeps the state it had.
void DbManageSelection::SelectAllModules() {
  for (int g = 0; g < kModuleGroups; ++g) SelectModuleGroup(static_cast<ModuleGroup>(g), true);
  allModules_ = true;
}

void DbManageSelection::ResetSelection() {
  for (bool& t : ticks_) t = false;
  selected_.assign(entries_.size(), false);
  allModules_ = false;
}

std::vector<long> DbManageSelection::SelectedRecords() const {
  std::vector<long> records;
  for (size_t i = 0; i < entries_.size(); ++i)
    if (selected_[i]) records.push_back(entries_[i].record);
  return records;
}

int RunSelectedRebuilds(CODE4* cb, DATA4* dbinf, const std::string& folder, const std::vector<long>& records,
                        bool pack, bool repair, DbRebuildHost* host) {
  if (records.empty() || dbinf == nullptr) return -1;
  RebuildCounter counter(host);
  SinkScope sink(&counter);

  // Every chosen table is held before the first is touched, so that a table
  // another user has open stops the run with nothing rebuilt.
  std::vector<DATA4*> held(records.size(), nullptr);
  // Closes what is still held and clears its place, so it serves both the early exit and the
  // normal end, where rebuilt tables are already null.
  auto letGo = [&] {
    for (DATA4*& d : held)
      if (d != nullptr) {
        d4close(d);
        d = nullptr;
      }
    error4set(cb, 0);
  };
  for (size_t i = 0; i < records.size(); ++i) {
    if (d4go(dbinf, records[i]) != 0) {
      error4set(cb, 0);
      continue;
    }
    const std::string file = TrimmedRight(f4str(d4fieldJ(dbinf, 1)));
    held[i] = OpenTableExclusive(cb, folder.c_str(), file.c_str(), &counter);
    if (held[i] == nullptr) {
      letGo();
      return kRebuildStopped;
    }
  }

  int rc = 0;
  for (size_t i = 0; i < records.size(); ++i) {
    if (held[i] == nullptr) continue;  // its record could not be read
    if (counter.cancelled()) {
      rc = kRebuildStopped;
      break;
    }
    if (d4go(dbinf, records[i]) != 0) {
      error4set(cb, 0);
      continue;
    }
    // The exclusive hold is given up just before ReindexTable, which gets the folder and
    // dictionary, not this handle. Tables further down the list stay held.
    d4close(held[i]);
    held[i] = nullptr;
    const std::string file = TrimmedRight(f4str(d4fieldJ(dbinf, 1)));
    bool stop = false;
    // Repeats until the rebuild returns 0 or the host declines; without a host the first failure
    // ends the run.
    while (ReindexTable(cb, dbinf, pack ? 1 : 0, repair ? 1 : 0, folder.c_str(), &counter) != 0) {
      error4set(cb, 0);
      if (host == nullptr || !host->retry(file)) {
        stop = true;
        break;
      }
      // ReindexTable gets no file name, only dbinf, so dbinf must stand on this table's record
      // again before the next try.
      d4go(dbinf, records[i]);
    }
    error4set(cb, 0);
    if (stop) {
      rc = kRebuildStopped;
      break;
    }
  }
  letGo();
  return rc;
}
