#include "maintenance/yearend.h"

#include <cctype>
#include <cstdio>
#include <string>

#include "engine/xbase.h"
#include "forms/callbacks.h"
#include "setup/setuprules.h"

namespace {

FIELD4* Start(DATA4* d, int period) { return d4fieldJ(d, 3 * period - 2); }
FIELD4* End(DATA4* d, int period) { return d4fieldJ(d, 3 * period - 1); }
FIELD4* Lock(DATA4* d, int period) { return d4fieldJ(d, 3 * period); }

std::string Text(FIELD4* f) { return std::string(f4ptr(f), static_cast<size_t>(f4len(f))); }
void Assign(FIELD4* f, const std::string& s) { f4assignN(f, s.c_str(), s.size()); }

std::string FirstOfMonth(int year, int month) {
  char out[16];
  std::snprintf(out, sizeof out, "%04d%02d01", year, month);
  return out;
}

}  // namespace

void RollFiscalPeriods(DATA4* isprd) {
  for (int k = 1; k <= 12; ++k) {
    Assign(Start(isprd, k), Text(Start(isprd, k + 12)));
    Assign(End(isprd, k), Text(End(isprd, k + 12)));
    Assign(Lock(isprd, k), Text(Lock(isprd, k + 12)));
  }
  const std::string yearEnd = Text(End(isprd, 12));
  const int endMonth = std::stoi(yearEnd.substr(4, 2));
  std::string start = AddDays(yearEnd, 1);
  int year = std::stoi(start.substr(0, 4));
  int month = std::stoi(start.substr(4, 2)) + 1;
  for (int i = 1; i <= 12; ++i) {
    if (month > 12) year += 1, month = 1;
    std::string end = AddDays(FirstOfMonth(year, month), -1);
    if (i == 1 && std::stoi(end.substr(4, 2)) == endMonth) {
      // Begun inside the closed year's last month: on to the next month's end.
      if (++month > 12) year += 1, month = 1;
      end = AddDays(FirstOfMonth(year, month), -1);
    }
    Assign(Start(isprd, 12 + i), start);
    Assign(End(isprd, 12 + i), end);
    Assign(Lock(isprd, 12 + i), "N");
    start = FirstOfMonth(year, month);
    ++month;
  }
}

int v_yes(CallbackCall& call) {
  if (call.text == nullptr) return 0;
  const std::string& typed = *call.text;
  if (typed.size() < 3) return 0;
  for (int i = 0; i < 3; ++i)
    if (std::toupper(static_cast<unsigned char>(typed[static_cast<size_t>(i)])) != "YES"[i]) return 0;
  return 1;
}
