// The global screen table's stand-ins and its installation (see
// globaltables.h).
#include "forms/globaltables.h"

#include "base/messages.h"

void ReportUnavailableCallback(const char* name) { ShowLibMessage(kMsgError, kMsgNotAvailableYet, name); }

namespace {

constexpr auto kScreenStubs = MakeUnavailableCallbacks<kGlobalScreenNames>();

// Built on first use and shared by later calls; it owns the entries whose address is handed out
// below.
std::vector<CallbackEntry>& InstalledScreenTable() {
  static std::vector<CallbackEntry> table;
  return table;
}

}  // namespace

const CallbackEntry* UnavailableScreenCallbacks() { return kScreenStubs.data(); }

bool IsUnavailableScreenCallback(ScreenCallback f) {
  if (f == nullptr) return false;
  for (const CallbackEntry& e : kScreenStubs)
    if (e.function == f) return true;
  return false;
}

// The new table is composed before the old one is touched. The setter is given null before the
// assignment releases the old entries, then the new address. The returned pointer holds only until
// the next call.
const CallbackEntry* InstallScreenCallbackFamilies(std::initializer_list<const CallbackEntry*> families) {
  std::vector<CallbackEntry> composed = ComposeCallbackTable(kScreenStubs.data(), families);
  SetScreenCallbackTable(nullptr);
  InstalledScreenTable() = std::move(composed);
  SetScreenCallbackTable(InstalledScreenTable().data());
  return InstalledScreenTable().data();
}
