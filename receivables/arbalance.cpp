#include "receivables/arbalance.h"

#include <cstring>
#include <string>

#include "base/messages.h"
#include "data/company.h"
#include "engine/date4.h"
#include "data/periods.h"
#include "data/recordlock.h"
#include "data/writescope.h"
#include "ledger/journal.h"
#include "qvtables.h"

namespace {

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
  if (GetPeriodDates(p, start, nullptr) != 0 || date < std::string(start, 8)) return 0;
  return p;
}

void ShowOutsideYear(const char* docRef, const std::string& date) {
  char shown[16];
  date4format(date.c_str(), shown, "DD/MM/CCYY");
  ShowErrorBox(kMsgArDateOutsideYear, docRef != nullptr ? docRef : "", shown);
}

}  // namespace

int UpdateArBalance(CQVData* db, int group, int sign, double amount, const char* date, const char* docRef) {
  DATA4* mas = UseARMAS(*db);
  DATA4* bal = UseARBAL(*db);
  if (mas == nullptr || bal == nullptr || d4recNo(mas) < 1) return 0;
  ARMAS_FLD* m = GetFldARMAS(*db);
  const std::string day = Text8(date);
  const bool cashSale = group == kArGroupCashSale;

  // Where the amount goes is settled before anything is written.
  char start[8];
  if (LoadPeriodTable(&qv) != 0 || GetPeriodDates(1, start, nullptr) != 0) {
    ShowOutsideYear(docRef, day);
    return 0;
  }
  const bool beforeYear = day < std::string(start, 8);
  const int period = beforeYear ? 0 : PeriodHolding(day);
  if (!beforeYear && period == 0) {
    ShowOutsideYear(docRef, day);
    return 0;
  }
  if (group < kArGroupCashSale || group + period - 1 > d4numFields(bal)) return 0;

  TAG4* oldTag = d4tagSelected(bal);
  SelectARBAL1(*db);
  const char* code = f4ptr(m->cuscod);
  bool found = d4seekN(bal, code, f4len(m->cuscod)) == 0;
  d4tagSelect(bal, oldTag);

  WriteScope save;
  if (!found) {
    // Every customer with a posting owns a balance record.
    d4blank(bal);
    f4assignN(GetFldARBAL(*db)->cuscod, code, static_cast<size_t>(f4len(m->cuscod)));
    if (save.Append(bal) != 0) {
      save.Commit();
      return 0;
    }
  }
  if (LockRecord(bal, 0) != 0) {
    save.Fail();
    save.Commit();
    return 0;
  }
  if (beforeYear) {
    if (!cashSale) {
      FIELD4* f = d4fieldJ(bal, 2);
      f4assignDouble(f, f4double(f) + sign * amount);
    }
  } else {
    FIELD4* f = d4fieldJ(bal, group + period - 1);
    f4assignDouble(f, f4double(f) + amount);
  }
  if ((cashSale || group == kArGroupCreditSale) && std::string(f4ptr(m->lasivc), 8) < day)
    f4assignN(m->lasivc, day.c_str(), 8);
  if (!cashSale) f4assignDouble(m->balance, f4double(m->balance) + sign * amount);

  if (save.Write(mas, d4recNo(mas)) != 0 || save.Write(bal, d4recNo(bal)) != 0) save.Fail();
  return save.Commit() == 0 ? 1 : 0;
}

int LockArCustomer(CQVData* db) {
  DATA4* mas = UseARMAS(*db);
  if (mas == nullptr) return 0;
  return LockRecord(mas, 0) == 0 ? 1 : 0;
}

int UnlockArCustomer(CQVData* db) {
  if (DATA4* mas = code4data(&db->cb4, "ARMAS")) d4unlock(mas);
  if (Company().ledgerLink) UnlockJournal(db);
  return 1;
}
