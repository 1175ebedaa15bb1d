/*
 * Adds one amount to a partner's period or brought-forward figure and to the outstanding balance.
 * The target is settled first, so a date without a period is refused before any record is touched.
 * Then the balance record is found or appended, locked and changed, and it is written with the
 * master in one WriteScope, where any failure fails the whole save.
 */
#include "data/partybalance.h"

#include <cstring>
#include <string>

#include "base/messages.h"
#include "data/periods.h"
#include "data/recordlock.h"
#include "data/writescope.h"
#include "engine/date4.h"
#include "qvdef.h"
namespace {

// Blank padding to eight characters lets dates be compared as plain strings; null becomes all
// blanks.
std::string Text8(const char* date) {
  std::string s = date != nullptr ? std::string(date, strnlen(date, 8)) : std::string();
  s.resize(8, ' ');
  return s;
}

// The period of date, or 0 when it lies in none: after period 24, in a gap
// the table leaves, or not a date at all.
int PeriodHolding(const std::string& date) {
  int p = GetPeriodOfDate(date.c_str());
  if (p < 1) return 0;
  char start[8];
  // The lookup goes by period ends alone. If period 1 ends on 31 January and period 2 starts on 3
  // February, 2 February is given period 2, and only this start check turns it away.
  if (GetPeriodDates(p, start, nullptr) != 0 || date < std::string(start, 8)) return 0;
  return p;
}

void ShowOutsideYear(int msg, const char* docRef, const std::string& date) {
  char shown[16];
  date4format(date.c_str(), shown, "DD/MM/CCYY");
  ShowErrorBox(msg, docRef != nullptr ? docRef : "", shown);
}

bool SeekBalance(const PartyBalanceRecords& r, const char* code) {
  TAG4* oldTag = d4tagSelected(r.balances);
  d4tagSelect(r.balances, r.balanceTag);
  const bool found = d4seekN(r.balances, code, f4len(r.code)) == 0;
  d4tagSelect(r.balances, oldTag);
  return found;
}

}  // namespace

int UpdatePartyBalance(const PartyBalanceRecords& r, int group, int sign, double amount, const char* date,
                       const char* docRef) {
  if (r.master == nullptr || r.balances == nullptr || d4recNo(r.master) < 1) return 0;
  const std::string day = Text8(date);
  const bool cash = group == r.cashGroup;

  // Where the amount goes is settled before anything is written.
  char start[8];
  if (LoadPeriodTable(&qv) != 0 || GetPeriodDates(1, start, nullptr) != 0) {
    ShowOutsideYear(r.msgOutsideYear, docRef, day);
    return 0;
  }
  const bool beforeYear = day < std::string(start, 8);
  const int period = beforeYear ? 0 : PeriodHolding(day);
  if (!beforeYear && period == 0) {
    ShowOutsideYear(r.msgOutsideYear, docRef, day);
    return 0;
  }
  // A group is the number of its first field: group 27 in period 3 means field 29. Fields 1 and 2
  // are no period amounts, hence the lower bound.
  if (group < 3 || group + period - 1 > d4numFields(r.balances)) return 0;

  const std::string code(f4ptr(r.code), static_cast<size_t>(f4len(r.code)));
  WriteScope save;
  if (!SeekBalance(r, code.c_str())) {
    // Every partner with a posting owns one balance record: under the
    // append lock, another process may have made it meanwhile.
    if (LockRecord(r.balances, 1) != 0) {
      save.Fail();
      save.Commit();
      return 0;
    }
    bool made = SeekBalance(r, code.c_str());
    if (!made) {
      d4blank(r.balances);
      f4assignN(r.balanceCode, code.c_str(), code.size());
      made = save.Append(r.balances) == 0;
    }
    d4unlockAppend(r.balances);
    if (!made) {
      save.Fail();
      save.Commit();
      return 0;
    }
  }
  if (LockRecord(r.balances, 0) != 0) {
    save.Fail();
    save.Commit();
    return 0;
  }
  if (beforeYear) {
    if (!cash) {
      FIELD4* f = d4fieldJ(r.balances, 2);
      f4assignDouble(f, f4double(f) + sign * amount);
    }
  } else {
    FIELD4* f = d4fieldJ(r.balances, group + period - 1);
    // The period amount takes no sign. Posting 500 with sign -1 adds 500 here and takes 500 off
    // the balance.
    f4assignDouble(f, f4double(f) + amount);
  }
  // The date only moves forward, so an older document entered late leaves it alone.
  if ((cash || group == r.creditGroup) && std::string(f4ptr(r.lastDate), 8) < day)
    f4assignN(r.lastDate, day.c_str(), 8);
  if (!cash) f4assignDouble(r.balance, f4double(r.balance) + sign * amount);

  if (save.Write(r.master, d4recNo(r.master)) != 0 || save.Write(r.balances, d4recNo(r.balances)) != 0) save.Fail();
  return save.Commit() == 0 ? 1 : 0;
}
