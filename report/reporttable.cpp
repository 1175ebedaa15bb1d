// The report table and the registry of its start and finish functions.
#include "report/reporttable.h"

#include <cstring>
#include <map>
#include <string>

#include "base/cp874literal.h"

namespace {

// The trailing empty braces start every row's rights at zero; filling the tree writes them later.
#define QV_REPORT(key, level, english, thai, type, name, tmpl, start, finish) \
  {key, level, english, thai, type, name, tmpl, start, finish, {}},
ReportRow g_rows[] = {
#include "report/reporttable.inc"
    {nullptr, -1, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, {}},
};
#undef QV_REPORT
// The extra one is the end row, so adding or removing a table row without changing
// kReportRowCount, now 403, stops the build.
static_assert(sizeof g_rows / sizeof g_rows[0] == kReportRowCount + 1);

// A static inside a function is built on the first call, so other files may register during their
// own static initialisation, whatever the order.
std::map<std::string, ReportStartFn>& starts() {
  static std::map<std::string, ReportStartFn> m;
  return m;
}
std::map<std::string, ReportFinishFn>& finishes() {
  static std::map<std::string, ReportFinishFn> m;
  return m;
}

// The map keys on the slot's text, not its pointer, so rows with equal slot names share one
// function.
template <typename Fn>
void put(std::map<std::string, Fn>& m, const char* slot, Fn fn) {
  if (slot == nullptr) return;
  if (fn == nullptr)
    m.erase(slot);
  else
    m[slot] = fn;
}

template <typename Fn>
Fn get(const std::map<std::string, Fn>& m, const char* slot) {
  // The lookup below builds a std::string from slot, which must not be done with null.
  if (slot == nullptr) return nullptr;
  auto it = m.find(slot);
  return it == m.end() ? nullptr : it->second;
}

}  // namespace

ReportRow* ReportTableRows() { return g_rows; }
const ReportRow& ReportTableEnd() { return g_rows[kReportRowCount]; }

const ReportRow* FindReportEntryByName(const char* name) {
  if (name == nullptr) return nullptr;
  for (std::size_t i = 0; i < kReportRowCount; ++i)
    if (g_rows[i].reportName != nullptr && std::strcmp(g_rows[i].reportName, name) == 0) return &g_rows[i];
  return nullptr;
}

void RegisterReportStartFunction(const char* slot, ReportStartFn fn) { put(starts(), slot, fn); }
void RegisterReportFinishFunction(const char* slot, ReportFinishFn fn) { put(finishes(), slot, fn); }
ReportStartFn ReportStartFunction(const ReportRow& row) { return get(starts(), row.startSlot); }
ReportFinishFn ReportFinishFunction(const ReportRow& row) { return get(finishes(), row.finishSlot); }

void ClearReportFunctions() {
  starts().clear();
  finishes().clear();
}
