// The set-up rules that need no window.
#include "setup/setuprules.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/textutil.h"

namespace {

// Amounts compared at two decimals, as the screens show them.
long long Cents(double v) { return std::llround(v * 100.0); }

int LevelOf(char c) { return c >= '0' && c <= '9' ? c - '0' : 0; }

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
int DaysIn(int y, int m) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

// The outputs are a usable date only when this answers true. Digits are tested first because
// std::stoi could throw on other text.
bool Split(const std::string& date, int* y, int* m, int* d) {
  if (date.size() != 8) return false;
  for (char c : date)
    if (c < '0' || c > '9') return false;
  *y = std::stoi(date.substr(0, 4));
  *m = std::stoi(date.substr(4, 2));
  *d = std::stoi(date.substr(6, 2));
  // The month is tested before DaysIn is reached, since a month outside 1 to 12 would index past
  // its table.
  return *y > 0 && *m >= 1 && *m <= 12 && *d >= 1 && *d <= DaysIn(*y, *m);
}

std::string Join(int y, int m, int d) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d%02d%02d", y, m, d);
  return text;
}


}  // namespace

// Both rates are taken in whole hundredths, so binary fractions cannot spoil the sum: 33.33 and
// 66.67 give 3333 + 6667 = 10000 and pass. A refusal leaves prorate as it was.
RuleAnswer CheckProrateRates(double typed, double other, char* prorate) {
  RuleAnswer answer;
  if (Cents(typed) == 0 && Cents(other) == 0) {
    *prorate = 'N';
    return answer;
  }
  if (Cents(typed) + Cents(other) != 10000) return {false, kMsgProrateNot100, false};
  if (*prorate == 'N') *prorate = 'A';
  return answer;
}

RuleAnswer CheckVatRate(double typed) {
  if (Cents(typed) < 0 || Cents(typed) > 9999) return {false, kMsgVatRateRange, false};
  return {};
}

RuleAnswer CheckCreditAmount(int line, double typed, bool minusSign, double previous, bool* blankLevel) {
  *blankLevel = false;
  // The sign is asked for separately because a typed "-0" has the value zero and would pass the
  // amount test.
  if (minusSign || Cents(typed) < 0) return {false, kMsgCreditNegative, false};
  if (line == 0) return {};
  const long long prev = Cents(previous);
  const long long now = Cents(typed);
  // Needed before the ladder test: over a previous amount of zero any positive amount would count
  // as higher and leave a gap in the ladder.
  if (prev == 0 && now > 0) return {false, kMsgCreditBeforeEmpty, false};
  // A zero amount ends the ladder here: its level goes with it (also under an
  // empty line, where refusing the zero would leave no way out).
  if (now == 0) {
    *blankLevel = true;
    return {};
  }
  // The amount must be strictly higher: after 1000.00 another 1000.00 is refused and 1000.01
  // passes.
  if (now <= prev) return {false, kMsgCreditNotAbove, false};
  return {};
}

// Equal levels are allowed. After level 3 a typed 3 passes; a typed 2 is refused while the line
// has an amount, and otherwise accepted with blankLevel set.
RuleAnswer CheckCreditLevel(int line, char typed, char previousLevel, bool lineHasAmount, bool* blankLevel) {
  *blankLevel = false;
  const int level = LevelOf(typed);
  const int before = line == 0 ? 0 : LevelOf(previousLevel);
  if (level >= before) {
    if (level == 9) return {true, kMsgCreditLevelNine, true};
    return {};
  }
  if (lineHasAmount) return {false, kMsgCreditLevelLower, false};
  *blankLevel = true;
  return {};
}

bool IsValidDate(const std::string& date) {
  int y, m, d;
  return Split(date, &y, &m, &d);
}

// Steps one day at a time, so month ends and leap years need no formula: "20240228" plus 2 passes
// 20240229 and gives "20240301".
std::string AddDays(const std::string& date, int days) {
  int y, m, d;
  if (!Split(date, &y, &m, &d)) return "";
  for (; days > 0; --days) {
    if (++d > DaysIn(y, m)) {
      d = 1;
      if (++m > 12) m = 1, ++y;
    }
  }
  for (; days < 0; ++days) {
    if (--d < 1) {
      // The month is stepped back first, so that DaysIn measures the month being entered: the day
      // before 20240301 becomes 20240229.
      if (--m < 1) m = 12, --y;
      d = DaysIn(y, m);
    }
  }
  return Join(y, m, d);
}

// From "20240115" period 0 ends on 20240131, period 1 starts on 20240201 and period 23 ends on
// 20251231. An invalid date leaves the calendar untouched.
bool LayOutCalendar(const std::string& fiscalStart, Calendar* calendar) {
  int y, m, d;
  if (!Split(fiscalStart, &y, &m, &d)) return false;
  calendar->begin[0] = fiscalStart;
  for (int p = 0; p < kCalendarPeriods; ++p) {
    if (++m > 12) m = 1, ++y;
    const std::string first = Join(y, m, 1);
    calendar->end[static_cast<size_t>(p)] = AddDays(first, -1);
    if (p + 1 < kCalendarPeriods) calendar->begin[static_cast<size_t>(p + 1)] = first;
  }
  return true;
}

// n must be 0 to 23. Only the next start follows the new end; the next period's own end stays and
// may now lie before its start, which FirstBadPeriod finds.
RuleAnswer SetPeriodEnd(Calendar* calendar, int n, const std::string& end) {
  const size_t i = static_cast<size_t>(n);
  if (!IsValidDate(end)) return {false, kMsgPeriodEndBeforeStart, false};
  if (IsValidDate(calendar->begin[i]) && end < calendar->begin[i]) return {false, kMsgPeriodEndBeforeStart, false};
  calendar->end[i] = end;
  if (n + 1 < kCalendarPeriods) calendar->begin[i + 1] = AddDays(end, 1);
  return {};
}

int FirstBadPeriod(const Calendar& calendar) {
  for (int p = 0; p < kCalendarPeriods; ++p) {
    const std::string& b = calendar.begin[static_cast<size_t>(p)];
    const std::string& e = calendar.end[static_cast<size_t>(p)];
    if (!IsValidDate(b) || !IsValidDate(e) || e < b) return p;
  }
  return -1;
}

namespace {

// The accounts each series type takes from elsewhere; the stock types only
// under perpetual records.
struct ElsewhereRow {
  const char* type;
  int accounts[4];
  bool onlyPerpetual;
};
const ElsewhereRow kElsewhere[] = {
    {"AE", {4}, false},          {"PS", {4}, false},          {"AI", {2}, false},  {"OI", {2}, false},
    {"RE", {2}, false},          {"BV", {2}, false},          {"BW", {2}, false},  {"QP", {2}, false},
    {"BD", {1}, false},          {"BU", {1}, false},          {"BQ", {1, 4}, false}, {"BT", {1, 2}, false},
    {"CN", {4, 5}, false},       {"HP", {5, 7}, false},       {"HS", {2, 4, 8, 9}, false},
    {"IV", {2, 5, 6}, false},    {"OE", {5}, false},          {"RR", {4}, false},  {"CA", {1}, true},
    {"JU", {1}, true},           {"OU", {2}, true},
};

}  // namespace

// The first matching row ends the search, so a type needs all its accounts in one row. "BQ"
// answers true for 1 and 4, "CA" for 1 and only with perpetual set.
bool SeriesAccountFromElsewhere(const char* type, int account, bool perpetual) {
  if (type == nullptr) return false;
  for (const ElsewhereRow& row : kElsewhere) {
    if (std::strncmp(row.type, type, 2) != 0) continue;
    if (row.onlyPerpetual && !perpetual) return false;
    for (int a : row.accounts)
      if (a == account) return true;
    return false;
  }
  return false;
}

namespace {
bool IsCollection(const MethodRow& row) { return std::strncmp(row.type, "ZR", 2) == 0; }
}  // namespace

// The typed switch is stored even when the answer is a refusal. An account is demanded only on
// saving, so the fields can be filled in either order.
RuleAnswer ValidateMethodCheque(MethodRow* row, char value, bool onSave) {
  if (value != 'Y' && !IsBlank(row->bank)) {
    // The bank's own account is used.
    row->cheque = value;
    row->account.clear();
    return {};
  }
  row->cheque = value;
  // A collection row with 'Y' keeps no bank; MethodBankActive closes the bank field on the same
  // condition.
  if (value == 'Y' && IsCollection(*row)) row->bank.clear();
  if (onSave && IsBlank(row->account)) return {false, kMsgMethodNeedsAccount, false};
  return {};
}

RuleAnswer ValidateMethodBank(MethodRow* row, bool onSave) {
  if (!onSave) return {};
  if (!IsBlank(row->bank) && row->cheque != 'Y') {
    row->account.clear();
    return {};
  }
  if (IsBlank(row->account)) return {false, kMsgMethodNeedsAccount, false};
  return {};
}

RuleAnswer ValidateMethodAccount(MethodRow* row, bool onSave, bool linkOn, bool exists) {
  if (!IsBlank(row->bank) && row->cheque != 'Y') {
    row->account.clear();
    return {};
  }
  if (onSave && IsBlank(row->account)) return {false, kMsgMethodNeedsAccount, false};
  if (!linkOn || IsBlank(row->account)) return {};
  // This refusal carries message 0, so the caller must look at accepted and not at the message.
  return {exists, 0, false};
}

bool MethodBankActive(const MethodRow& row) { return !(IsCollection(row) && row.cheque == 'Y'); }

// Asking has an effect: when a bank is set and the switch is not 'Y', the account is emptied as
// well as closed.
bool MethodAccountActive(MethodRow* row) {
  if (IsBlank(row->bank) || row->cheque == 'Y') return true;
  row->account.clear();
  return false;
}

// Mixed groups refuse the close whatever the switch says. Otherwise a question is asked only where
// the switch disagrees with the groups, and a list without locations just closes.
CloseStep LocationCloseStep(LocationGroups groups, bool switchOn) {
  switch (groups) {
    case LocationGroups::kSomeWithout:
      return CloseStep::kRefuse;
    case LocationGroups::kNone:
      return switchOn ? CloseStep::kAskSwitchOff : CloseStep::kClose;
    case LocationGroups::kAllWith:
      return switchOn ? CloseStep::kClose : CloseStep::kAskSwitchOn;
    case LocationGroups::kNoLocations:
      break;
  }
  return CloseStep::kClose;
}
