// The global screen table's stand-ins and its installation (see
// globaltables.h).
#include "forms/globaltables.h"

#include <array>
#include <utility>

#include "base/messages.h"

void ReportUnavailableCallback(const char* name) { ShowLibMessage(kMsgError, kMsgNotAvailableYet, name); }

namespace {

template <size_t I>
int UnavailableScreenCallback(CallbackCall&) {
  ReportUnavailableCallback(kGlobalScreenNames[I]);
  return 0;
}

template <size_t... I>
constexpr std::array<CallbackEntry, sizeof...(I) + 1> MakeScreenStubs(std::index_sequence<I...>) {
  return {{{kGlobalScreenNames[I], &UnavailableScreenCallback<I>}..., {nullptr, nullptr}}};
}

constexpr auto kScreenStubs = MakeScreenStubs(std::make_index_sequence<kGlobalScreenNameCount>{});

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

const CallbackEntry* InstallScreenCallbackFamilies(std::initializer_list<const CallbackEntry*> families) {
  std::vector<CallbackEntry> composed = ComposeCallbackTable(kScreenStubs.data(), families);
  SetScreenCallbackTable(nullptr);
  InstalledScreenTable() = std::move(composed);
  SetScreenCallbackTable(InstalledScreenTable().data());
  return InstalledScreenTable().data();
}
