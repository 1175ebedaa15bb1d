/*
 * Works out what each fixed asset depreciates in each of 24 periods, stores the amounts in its
 * record and posts them to the journal. The figures are copied from the current record into an
 * Asset, Compute picks the method, and Spread lays each year's amount over periods 1 to 12 and 13
 * to 24. The results go back into the record's fields, which the posting routines then read, so
 * those fields are the state shared by all steps and the computation has to come before the
 * posting. Adding, editing and deleting an asset post just that asset's amounts, while the full
 * re-posting merges the assets' lines into one voucher per period. An edit also needs the snapshot
 * from KeepAsset, taken before the fields change.
 */
#include "ledger/fixedasset.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "base/messages.h"
#include "base/rounding.h"
#include "base/textutil.h"
#include "data/actlog.h"
#include "data/company.h"
#include "data/periods.h"
#include "data/qvdata.h"
#include "data/recordlock.h"
#include "engine/date4.h"
#include "forms/remarks.h"
#include "forms/runlog.h"
#include "ledger/journal.h"
#include "qvtable_artrnrm.h"
#include "qvtable_famas.h"
#include "qvtable_gljnl.h"
#include "qvtable_gljnlit.h"
#include "qvtable_isacc.h"
#include "qvtable_isinfo.h"
namespace {

// Two years of twelve periods. Compute relies on this split when it spreads 1 to 12 and then 13 to
// 24.
constexpr int kPeriods = 24;
const std::string kBlankDate(8, ' ');

// Always gives 8 characters, so dates in year, month, day order compare correctly as plain
// strings. A blank date sorts before every real one, which Spread uses when LASCAL is empty.
std::string DateText(FIELD4* f) {
  std::string s = FieldBytes(f);
  s.resize(8, ' ');
  return s;
}

long Day(const std::string& date) { return date4long(date.c_str()); }
std::string DateOf(long day) {
  char d[9] = {};
  date4assign(d, day);
  return std::string(d, 8);
}
std::string DayBefore(const std::string& date) { return DateOf(Day(date) - 1); }
std::string DayAfter(const std::string& date) { return DateOf(Day(date) + 1); }
// Days from a to b, both included.
long DaysBetween(const std::string& a, const std::string& b) { return Day(b) - Day(a) + 1; }

// A period without dates gives the blank date instead of an error, so callers have to test for
// blank where it matters.
std::string PeriodStart(int n) {
  char s[9] = {};
  if (GetPeriodDates(n, s, nullptr) != 0) return kBlankDate;
  return std::string(s, 8);
}
std::string PeriodEnd(int n) {
  char e[9] = {};
  if (GetPeriodDates(n, nullptr, e) != 0) return kBlankDate;
  return std::string(e, 8);
}

// Steps from depr1 to the n-th field pointer, with n counted from 1. This holds only while the 24
// period fields stand next to each other in FAMAS_FLD, in period order; a member put between them
// would shift the later periods.
FIELD4* PeriodField(FAMAS_FLD* f, int n) { return (&f->depr1)[n - 1]; }

// The asset's figures as the computation reads them.
struct Asset {
  std::string purdat, strdat, lascal, saldat;
  double cosval = 0, salvag = 0, accmbf = 0, dpramt = 0, ytdamt = 0, rate = 0;
  int life = 0;
  char method = ' ', fastyp = ' ', dprmonly = ' ';
  double amounts[kPeriods] = {};
};

// The field's bytes are read in place, and a field of no length counts as a blank.
char FirstChar(FIELD4* f) { return f4len(f) > 0 ? f4ptr(f)[0] : ' '; }

Asset LoadAsset(CQVData* db) {
  FAMAS_FLD* f = GetFldFAMAS(*db);
  Asset a;
  a.purdat = DateText(f->purdat);
  a.strdat = DateText(f->strdat);
  a.lascal = DateText(f->lascal);
  a.saldat = DateText(f->saldat);
  a.cosval = f4double(f->cosval);
  a.salvag = f4double(f->salvag);
  a.accmbf = f4double(f->accmbf);
  a.dpramt = f4double(f->dpramt);
  a.ytdamt = f4double(f->ytdamt);
  a.rate = f4double(f->rate);
  a.life = static_cast<int>(f4double(f->life));
  a.method = FirstChar(f->method);
  a.fastyp = FirstChar(f->fastyp);
  a.dprmonly = FirstChar(f->dprmonly);
  for (int n = 1; n <= kPeriods; ++n) a.amounts[n - 1] = f4double(PeriodField(f, n));
  return a;
}

// Changes the fields of the current record only; the caller still has to write the record. The
// amounts are rounded on the way in.
void StoreAmounts(CQVData* db, const double* amounts) {
  FAMAS_FLD* f = GetFldFAMAS(*db);
  for (int n = 1; n <= kPeriods; ++n) f4assignDouble(PeriodField(f, n), RoundedAmount(amounts[n - 1]));
}

// The life end is the first day after the asset's life, so the day before it decides the period.
// Without a start date the result is -1, which matches no period.
int LifeEndPeriod(const Asset& a) {
  if (IsBlank(a.strdat)) return -1;
  std::string end = GetAssetLifeEnd(a.strdat.c_str(), a.life);
  return GetPeriodOfDate(DayBefore(end).c_str());
}

// The asset's own setting wins. Blank or a zero byte falls back to the company's default, and
// other values, such as 'N', put a span's whole amount in its last period.
bool Monthly(const Asset& a) {
  return a.dprmonly == 'Y' || ((a.dprmonly == ' ' || a.dprmonly == '\0') && Company().monthlyDepreciationDefault);
}

// Spreads one year's amount over periods from to to, by days, and takes what it uses off *open,
// the amount still left to depreciate. The second year's call depends on the *open left by the
// first. Periods it does not reach keep what they held, so Compute clears them beforehand.
void Spread(Asset& a, int from, int to, double yearly, double* open) {
  const std::string s = PeriodStart(from);
  const std::string e = PeriodEnd(to);
  const long n = DaysBetween(s, e);
  // Missing period dates give no usable day count; leaving here also avoids a division by zero.
  if (n <= 0) return;
  const double perDay = yearly / static_cast<double>(n);

  std::string c;
  double amount;
  // Three cases: the span starts after both dates and gets the full year; the asset starts later
  // than LASCAL and gets its remaining days; or part is booked already. At 3,650 for 365 days the
  // daily amount is 10, so an asset starting on 20230411 in a year ending 20231231 has 265 days
  // and gets 2,650.
  if (s >= a.strdat && s >= a.lascal) {
    c = s;
    amount = yearly;
  } else if (a.strdat > a.lascal) {
    c = a.strdat;
    amount = static_cast<double>(DaysBetween(a.strdat, e)) * perDay;
  } else {
    // Booked up to LASCAL already: only what follows it is left.
    amount = yearly - a.ytdamt;
    // Days of the span before the asset's start earn no depreciation, so their share comes off the
    // year as well.
    if (s < a.strdat) amount -= static_cast<double>(DaysBetween(s, DayBefore(a.strdat))) * perDay;
    *open = RoundedAmount(*open - a.ytdamt);
    // With 3,650 for the year and 1,810 booked up to 20230630, 1,840 is left and is spread from
    // 20230701.
    c = DayAfter(a.lascal);
  }
  // The asset starts after this span or is booked through its end. In the booked case *open has
  // already been lowered above.
  if (c > e) return;

  int last = to;
  // The day of sale itself is not depreciated. A sale on or before the first day to book leaves
  // nothing, one inside the span recounts the amount up to the day before and ends the spread in
  // that day's period, and a later one changes nothing.
  if (!IsBlank(a.saldat)) {
    if (a.saldat <= c) return;
    if (a.saldat <= e) {
      const std::string lastDay = DayBefore(a.saldat);
      amount = static_cast<double>(DaysBetween(c, lastDay)) * perDay;
      last = GetPeriodOfDate(lastDay.c_str());
    }
  }
  // The cap keeps the asset from depreciating past what is left. In the final year it cuts the
  // amount down to the remainder.
  amount = RoundedAmount(amount);
  if (CompareAmounts(amount, *open) > 0) amount = *open;
  *open = RoundedAmount(*open - amount);

  // The pre-depreciation DPRAMT goes into the period holding the later of the start and purchase
  // dates, if that period lies in the span. It is added on top of the spread amount and is not
  // taken from *open.
  int pre = -1;
  if (GetAmountSign(&a.dpramt) != 0) {
    const std::string later = std::max(a.strdat, a.purdat);
    const int q = GetPeriodOfDate(later.c_str());
    if (q >= from && q <= last) pre = q;
  }

  // Without monthly depreciation the whole amount lands in the last period, which is the sale's
  // period if the asset was sold within the span.
  if (!Monthly(a)) {
    a.amounts[last - 1] = RoundedAmount(amount + (pre > 0 ? a.dpramt : 0));
    return;
  }

  // A positive daily limit lets the life's last period absorb a small remainder; with no known end
  // the limit is zero.
  const int lifeEnd = LifeEndPeriod(a);
  const double daily = lifeEnd > 0 ? perDay : 0;
  std::string runStart = c;
  // Each period takes its days times the daily amount, the first one counting from c. At 10 a day
  // from 20230411, April gets 200 for 20 days and May gets 310. If no period holds c, nothing is
  // stored.
  for (int p = GetPeriodOfDate(c.c_str()); p > 0 && p <= last; ++p) {
    const std::string pe = PeriodEnd(p);
    // The last period takes what is left, so the span sums to its amount.
    double part = p == last ? amount : RoundedAmount(static_cast<double>(DaysBetween(runStart, pe)) * perDay);
    // What is left fits in this period, so it takes all of it and the spread ends. The last period
    // always ends here, since its part is the remainder itself.
    if (CompareAmounts(part, amount) >= 0) {
      a.amounts[p - 1] = RoundedAmount(amount + (p == pre ? a.dpramt : 0));
      break;
    }
    amount = RoundedAmount(amount - part);
    // A remainder of at most one day's depreciation stays in the period where the life ends,
    // instead of spilling into the next one as a tiny amount.
    if (p == lifeEnd && CompareAmounts(amount, daily) <= 0) {
      part = RoundedAmount(part + amount);
      amount = 0;
    }
    if (p == pre) part = RoundedAmount(part + a.dpramt);
    a.amounts[p - 1] = part;
    runStart = DayAfter(pe);
  }
}

// The computation on the figures; false when the asset has nothing to book.
void Compute(Asset& a) {
  auto blank = [&] { std::fill(a.amounts, a.amounts + kPeriods, 0.0); };
  // Only type 'Y' is depreciated; other types get zero in all periods, whatever the record held.
  if (a.fastyp != 'Y') {
    blank();
    return;
  }
  double open = RoundedAmount(a.cosval - a.salvag - a.dpramt - a.accmbf);
  // Pre-depreciation of an asset bought before this year is part of the
  // amount brought forward.
  if (GetAmountSign(&a.dpramt) != 0 && a.purdat < PeriodStart(1)) open = RoundedAmount(open + a.dpramt);
  // The booked amount counts only when LASCAL is filled and not after the end of period 24. If
  // less than 0.01 is then left to depreciate, all periods become zero.
  const double booked = !IsBlank(a.lascal) && a.lascal <= PeriodEnd(kPeriods) ? a.ytdamt : 0;
  if (CompareAmounts(open - booked, 0.01) < 0) {
    blank();
    return;
  }
  // A method other than '1' or '2' reaches neither branch, so its stored amounts stay as they are.
  // That is why each branch clears the periods itself.
  if (a.method == '1') {
    blank();
    // The same yearly amount serves both years. Cost 10,000, salvage 1,000, no pre-depreciation
    // and a rate of 20 give 1,800 a year.
    const double yearly = RoundedAmount(a.rate * (a.cosval - a.salvag - a.dpramt) * 0.01);
    Spread(a, 1, 12, yearly, &open);
    if (GetAmountSign(&open) > 0) Spread(a, 13, 24, yearly, &open);
  } else if (a.method == '2') {
    blank();
    // The rate applies to the book value; depreciation stops at salvage.
    open = RoundedAmount(a.cosval - a.salvag - a.accmbf);
    // Salvage stays in the base here but not in open. Cost 10,000, salvage 1,000, nothing brought
    // forward and a rate of 20 give 2,000 in the first year and leave 7,000 open.
    double yearly = RoundedAmount(a.rate * (a.cosval - a.accmbf) * 0.01);
    Spread(a, 1, 12, yearly, &open);
    if (GetAmountSign(&open) > 0) {
      // Adding salvage back turns the open amount into the book value: 7,000 plus 1,000 at 20
      // percent gives 1,600 for the second year.
      yearly = RoundedAmount(a.rate * (open + a.salvag) * 0.01);
      Spread(a, 13, 24, yearly, &open);
    }
  }
}

// The first amount that differs from kept in a locked period, or 0.
int LockedChange(const double* amounts, const double* kept) {
  for (int n = 1; n <= kPeriods; ++n)
    if (CompareAmounts(amounts[n - 1], kept[n - 1]) != 0 && GetPeriodStatus(n) == 1) return n;
  return 0;
}

const char* Book() { return Company().journalBooks[kDepreciationBookSlot]; }

// The account set's accounts and description; false (1191 shown) when the
// set is missing.
struct AccountSet {
  std::string expense, accumulated, description;
};
// Looks the set up under "F" followed by the code padded to 4 characters, and takes the
// description in the session's language. When the table cannot be opened it returns false without
// a message.
bool FindAccountSet(CQVData* db, const std::string& acccod, const std::string& fascod, AccountSet* out) {
  DATA4* d = SelectISACC1(*db);
  if (d == nullptr) return false;
  const std::string key = "F" + PadText(acccod.c_str(), 4);
  if (d4seekN(d, key.c_str(), 5) != 0 || d4eof(d)) {
    ShowMessage(kMsgError, kMsgAssetAccountSetMissing, acccod.c_str(), fascod.c_str());
    return false;
  }
  ISACC_FLD* f = GetFldISACC(*db);
  out->expense = FieldBytes(f->accnum02);
  out->accumulated = FieldBytes(f->accnum03);
  out->description = FieldBytes(SessionLanguage() == 'E' ? f->accdes2 : f->accdes);
  return true;
}

// The department goes through a fixed buffer of 4 characters and a terminator, which
// NormalizeAccountDepartment may change for the given account. The same asset can therefore post
// its two sides to different departments.
std::string Department(CQVData* db, const std::string& account, const std::string& depcod) {
  char dept[5];
  std::memcpy(dept, PadText(depcod.c_str(), 4).c_str(), 4);
  dept[4] = 0;
  NormalizeAccountDepartment(db, PadText(account.c_str(), 15).c_str(), dept);
  return std::string(dept, 4);
}

int WriteRecord(WriteScope& scope, DATA4* d) { return scope.Write(d, d4recNo(d)); }

}  // namespace

// Builds "FA", two digits of the year, the month, a four-digit counter and two blanks, so number
// needs room for 13 bytes with the terminator. Date 20240331 with counter 1 gives FA24030001, or
// FA67030001 in the Buddhist era, as 2567 ends in 67.
void BuildDepreciationVoucherNumber(const char* date, int counter, char* number) {
  int year = std::atoi(std::string(date, 4).c_str());
  if (IsBuddhistEra()) year += 543;
  char digits[16];
  std::snprintf(digits, sizeof digits, "%02d%04d", ((year % 100) + 100) % 100, ((counter % 10000) + 10000) % 10000);
  std::memcpy(number, "FA", 2);
  std::memcpy(number + 2, digits, 2);
  std::memcpy(number + 4, date + 4, 2);
  std::memcpy(number + 6, digits + 2, 4);
  std::memcpy(number + 10, "  ", 3);
}

// The counter starts at 1 for each month and rises when a further period ends in the same month,
// so two such periods get different numbers. Periods are walked from the first to find it, and one
// without dates on the way gives -1.
int GetDepreciationVoucherOfPeriod(int n, char* date, char* number) {
  if (n < 1 || n > kPeriods) return -1;
  int counter = 0;
  std::string previous;
  for (int p = 1; p <= n; ++p) {
    const std::string end = PeriodEnd(p);
    if (IsBlank(end)) return -1;
    counter = previous.compare(0, 6, end, 0, 6) == 0 ? counter + 1 : 1;
    previous = end;
  }
  std::memcpy(date, previous.c_str(), 8);
  date[8] = 0;
  BuildDepreciationVoucherNumber(previous.c_str(), counter, number);
  return 0;
}

// Gives the day after the life ends, with the same month and day as the start. A start of 20200229
// with a life of 3 years gives 20230301, because 20230229 does not exist.
std::string GetAssetLifeEnd(const char* startDate, int life) {
  std::string start = PadText(startDate, 8);
  if (IsBlank(start) || Day(start) <= 0) return kBlankDate;
  char buf[16];
  const int year = std::atoi(start.substr(0, 4).c_str()) + life;
  std::snprintf(buf, sizeof buf, "%04d%s", year, start.substr(4, 4).c_str());
  std::string end(buf, 8);
  if (Day(end) <= 0) {  // 29 February of a common year
    std::snprintf(buf, sizeof buf, "%04d0301", year);
    end.assign(buf, 8);
  }
  return end;
}

// Method '1' divides 100 by the life, so 5 years give 20. Method '2' finds the rate that brings
// cost down to salvage over the life: 10,000 to 1,000 in 5 years is about 36.9. Without a salvage
// value that formula would always give 100, so the rate passed in is kept.
double AssetRateFromLife(char method, int life, double cost, double salvage, double rate) {
  if (method == '1') return life > 0 ? 100.0 / life : 0.0;
  if (method == '2' && life > 0 && salvage > 0 && cost > 0) return 100.0 * (1.0 - std::pow(salvage / cost, 1.0 / life));
  return rate;
}

int GetAssetLifeEndPeriod(CQVData* db) { return LifeEndPeriod(LoadAsset(db)); }

void SpreadAssetDepreciation(CQVData* db, int from, int to, double yearly, double* open) {
  Asset a = LoadAsset(db);
  Spread(a, from, to, yearly, open);
  StoreAmounts(db, a.amounts);
}

// Returns 1 when the amounts may stand and 0 when a locked period would change against kept. Even
// with 0 the new amounts are already in the record's fields, so a caller that goes on has to put
// the old ones back.
int ComputeAssetDepreciation(CQVData* db, int check, const double* kept, bool quiet) {
  Asset a = LoadAsset(db);
  Compute(a);
  StoreAmounts(db, a.amounts);
  if (check && kept != nullptr) {
    // Read back from the record, so that the comparison uses the amounts as the fields hold them
    // after rounding.
    Asset stored = LoadAsset(db);
    if (LockedChange(stored.amounts, kept) != 0) {
      if (!quiet) ShowMessage(kMsgError, kMsgAssetLockedPeriod);
      return 0;
    }
  }
  return 1;
}

// Merges the record's current period amounts into the period vouchers, with expense on side '0'
// and accumulated depreciation on side '1'; reverse swaps the sides to undo an earlier posting.
// With the ledger link off or the account set missing it returns 0, so the caller still saves the
// asset without posting. Only a voucher that cannot be numbered or written gives -1.
int PostAssetDepreciation(CQVData* db, int reverse) {
  if (!Company().ledgerLink) {
    ShowMessage(kMsgWarning, kMsgLedgerLinkOff);
    return 0;
  }
  FAMAS_FLD* f = GetFldFAMAS(*db);
  const std::string acccod = FieldBytes(f->acccod), depcod = FieldBytes(f->depcod), fascod = FieldBytes(f->fascod);
  AccountSet set;
  if (!FindAccountSet(db, acccod, fascod, &set)) return 0;
  JournalLine lines[2] = {
      MakeJournalLine(1, set.expense.c_str(), Department(db, set.expense, depcod).c_str(), reverse ? '1' : '0', 0,
                      set.description.c_str()),
      MakeJournalLine(1, set.accumulated.c_str(), Department(db, set.accumulated, depcod).c_str(),
                      reverse ? '0' : '1', 0, set.description.c_str())};
  for (int n = 1; n <= kPeriods; ++n) {
    const double amount = RoundedAmount(f4double(PeriodField(f, n)));
    if (GetAmountSign(&amount) == 0) continue;
    char date[9], number[13];
    if (GetDepreciationVoucherOfPeriod(n, date, number) != 0) return -1;
    lines[0].amount = lines[1].amount = amount;
    VoucherHeader h = MakeVoucherHeader(Book(), date, number);
    if (WriteJournalVoucher(db, kJournalMerge, &h, lines, 2, 1) == 0) return -1;
  }
  return 0;
}

namespace {

// The lines of one period's voucher, merged by account and department.
struct PeriodLines {
  std::map<std::string, JournalLine> byKey;
  std::vector<std::string> order;
  // An amount on the line's own side is added and one on the other side is subtracted, so 100 on
  // '0' and then 30 on '1' leave 70 on '0'. The side and description of the first entry stay.
  void Add(const std::string& account, const std::string& dept, char side, double amount,
           const std::string& description) {
    const std::string key = PadText(account.c_str(), 15) + dept;
    auto it = byKey.find(key);
    if (it == byKey.end()) {
      byKey.emplace(key, MakeJournalLine(1, account.c_str(), dept.c_str(), side, RoundedAmount(amount),
                                         description.c_str()));
      order.push_back(key);
      return;
    }
    JournalLine& l = it->second;
    l.amount = RoundedAmount(l.side == side ? l.amount + amount : l.amount - amount);
  }
  // Lines come out in the order their accounts first appeared, not in the map's key order.
  std::vector<JournalLine> Lines() const {
    std::vector<JournalLine> out;
    for (const std::string& k : order) out.push_back(byKey.at(k));
    return out;
  }
};

bool PeriodOpen(int n) { return GetPeriodStatus(n) != 1; }

}  // namespace

// Optionally recomputes and saves the assets first, then rebuilds the voucher of each open period
// from the stored amounts. The recomputation commits asset by asset, so those figures stay saved
// even if a later asset fails or the ledger link is off.
int PostDepreciationVouchers(CQVData* db, int recalc) {
  DATA4* d = UseFAMAS(*db);
  if (d == nullptr) return -1;
  const long remembered = d4recNo(d);
  int result = 0;

  if (recalc) {
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) {
      if (d4deleted(d)) continue;
      // Locked first: the lock reads the record as stored.
      WriteScope save;
      if (LockRecord(d, 0) != 0) {
        save.Fail();
        save.Commit();
        result = -1;
        break;
      }
      // The snapshot has to come after the lock and before the computation overwrites the fields.
      const AssetKept kept = KeepAsset(db);
      if (ComputeAssetDepreciation(db, 1, kept.amounts, true) == 0) {
        // A locked period keeps its amounts: the asset stays as stored.
        char text[kMessageTextMax + 1] = {};
        GetMessageText(kMsgAssetLockedPeriod, text);
        const std::string entry = FieldBytes(GetFldFAMAS(*db)->fascod) + "  " + text;
        if (IsRunLogOpen()) WriteRunLogText(kMsgAssetLockedPeriod, entry.c_str());
        StoreAmounts(db, kept.amounts);
        // Clears the record's changed mark, so that moving to the next record does not write this
        // one.
        d4changed(d, 0);
        save.Commit();
        continue;
      }
      if (WriteRecord(save, d) != 0) save.Fail();
      if (save.Commit() != 0) {
        result = -1;
        break;
      }
    }
  }

  if (result == 0 && !Company().ledgerLink) {
    ShowMessage(kMsgError, kMsgLedgerLinkOff);
  } else if (result == 0) {
    FAMAS_FLD* f = GetFldFAMAS(*db);
    // A missing account set is told once per asset, not in every period.
    std::map<std::string, AccountSet> sets;
    std::map<std::string, bool> missing;
    for (int n = 1; n <= kPeriods && result == 0; ++n) {
      if (!PeriodOpen(n)) continue;
      char date[9], number[13];
      // A period without dates ends the posting, and the result still counts as a success.
      if (GetDepreciationVoucherOfPeriod(n, date, number) != 0) break;
      PeriodLines lines;
      for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) {
        if (d4deleted(d) || FirstChar(f->fastyp) != 'Y') continue;
        const double amount = RoundedAmount(f4double(PeriodField(f, n)));
        if (GetAmountSign(&amount) == 0) continue;
        const std::string acccod = FieldBytes(f->acccod);
        // Account sets are looked up once and reused for later assets and periods.
        auto it = sets.find(acccod);
        if (it == sets.end()) {
          const std::string code = FieldBytes(f->fascod);
          if (missing.count(code) != 0) continue;
          AccountSet set;
          if (!FindAccountSet(db, acccod, code, &set)) {
            missing[code] = true;
            continue;
          }
          it = sets.emplace(acccod, set).first;
        }
        const std::string depcod = FieldBytes(f->depcod);
        lines.Add(it->second.expense, Department(db, it->second.expense, depcod), '0', amount,
                  it->second.description);
        lines.Add(it->second.accumulated, Department(db, it->second.accumulated, depcod), '1', amount,
                  it->second.description);
      }
      std::vector<JournalLine> out = lines.Lines();
      VoucherHeader h = MakeVoucherHeader(Book(), date, number);
      // Removing the old voucher and adding the new one share one save, so a failure of either
      // fails both. A period with no amounts left just loses its voucher.
      LedgerSave save(db);
      if (WriteJournalVoucher(db, kJournalDelete, &h, nullptr, 0, 0) == 0) save.Fail();
      if (!save.failed() && !out.empty() &&
          WriteJournalVoucher(db, kJournalAdd, &h, out.data(), static_cast<int>(out.size()), 1) == 0)
        save.Fail();
      if (save.Commit() != 1) result = -1;
    }
  }

  // Puts the table back on the caller's record, but only if that number still names a record.
  if (remembered >= 1 && remembered <= d4recCount(d)) d4go(d, remembered);
  return result;
}

// Deletes the depreciation vouchers and then rebuilds them with a full recomputation. This also
// removes vouchers whose numbers the current periods would no longer produce.
int RepostDepreciationVouchers(CQVData* db) {
  DATA4* j = SelectGLJNL1(*db);
  if (j == nullptr || SelectGLJNLIT1(*db) == nullptr || SelectISACC1(*db) == nullptr || SelectFAMAS1(*db) == nullptr)
    return -1;
  // The "FA" vouchers of open periods, gathered first: the deletes move the
  // table under the walk.
  std::vector<std::pair<std::string, std::string>> vouchers;
  GLJNL_FLD* f = GetFldGLJNL(*db);
  for (int rc = d4seekN(j, "FA", 2); rc == 0 && !d4eof(j); rc = d4skip(j, 1)) {
    const std::string number = FieldBytes(f->voucher);
    if (number.compare(0, 2, "FA") != 0) break;
    if (d4deleted(j)) continue;
    const std::string date = DateText(f->voudat);
    const int period = GetPeriodOfDate(date.c_str());
    // Vouchers of locked periods stay. One whose date falls in no period is gathered for deletion
    // too.
    if (period > 0 && !PeriodOpen(period)) continue;
    vouchers.emplace_back(number, date);
  }
  for (const auto& [number, date] : vouchers) {
    VoucherHeader h = MakeVoucherHeader(Book(), date.c_str(), number.c_str());
    LedgerSave save(db);
    if (WriteJournalVoucher(db, kJournalDelete, &h, nullptr, 0, 0) == 0) save.Fail();
    if (save.Commit() != 1) return -1;
  }
  return PostDepreciationVouchers(db, 1);
}

// Copies the current fields, so it has to run before an edit or a computation changes them. The
// codes are kept with the amounts because a posting can only be undone under the accounts and
// department it was made with.
AssetKept KeepAsset(CQVData* db) {
  AssetKept k;
  FAMAS_FLD* f = GetFldFAMAS(*db);
  for (int n = 1; n <= kPeriods; ++n) k.amounts[n - 1] = f4double(PeriodField(f, n));
  std::memcpy(k.acccod, PadText(FieldBytes(f->acccod).c_str(), 4).c_str(), 4);
  std::memcpy(k.depcod, PadText(FieldBytes(f->depcod).c_str(), 4).c_str(), 4);
  return k;
}

int AddAsset(CQVData* db, bool depreciate) {
  DATA4* d = UseFAMAS(*db);
  if (d == nullptr) return -1;
  if (depreciate) {
    // A new asset had nothing before, so comparing with zeros refuses any amount in a locked
    // period.
    const double zero[kPeriods] = {};
    if (ComputeAssetDepreciation(db, 1, zero) == 0) return -1;
  }
  LedgerSave save(db);
  if (depreciate && PostAssetDepreciation(db, 0) != 0) save.Fail();
  StampFamasUser(db);
  FAMAS_FLD* f = GetFldFAMAS(*db);
  // The creation fields are copied from USERID and CHGDAT, so this has to follow the stamp.
  f4assign(f->creby, PadText(FieldBytes(f->userid).c_str(), 8).c_str());
  f4assignField(f->credat, f->chgdat);
  if (!save.failed() && save.scope().Append(d) != 0) save.Fail();
  return save.Commit() == 1 ? 0 : -1;
}

// Returns 0 when saved, 1 when a locked period would change, and -1 when the save fails. kept has
// to hold the asset as it was before the edit.
int SaveEditedAsset(CQVData* db, const AssetKept& kept) {
  DATA4* d = UseFAMAS(*db);
  if (d == nullptr) return -1;
  if (ComputeAssetDepreciation(db, 1, kept.amounts) == 0) return 1;
  FAMAS_FLD* f = GetFldFAMAS(*db);
  const AssetKept now = KeepAsset(db);
  LedgerSave save(db);
  // With the same account set and department only the differences are posted: a period going from
  // 300 to 310 adds 10. The posting reads the record's fields, so the differences are placed there
  // for the call and the new amounts put back before the record is written.
  if (std::memcmp(now.acccod, kept.acccod, 4) == 0 && std::memcmp(now.depcod, kept.depcod, 4) == 0) {
    double change[kPeriods];
    for (int n = 0; n < kPeriods; ++n) change[n] = RoundedAmount(now.amounts[n] - kept.amounts[n]);
    StoreAmounts(db, change);
    if (PostAssetDepreciation(db, 0) != 0) save.Fail();
    StoreAmounts(db, now.amounts);
  } else {
    // With a changed code the old amounts are reversed under the old codes and the new ones posted
    // under the new codes. The fields are switched for each posting and end up holding the edited
    // values.
    f4assign(f->acccod, kept.acccod);
    f4assign(f->depcod, kept.depcod);
    StoreAmounts(db, kept.amounts);
    if (PostAssetDepreciation(db, 1) != 0) save.Fail();
    f4assign(f->acccod, now.acccod);
    f4assign(f->depcod, now.depcod);
    StoreAmounts(db, now.amounts);
    if (!save.failed() && PostAssetDepreciation(db, 0) != 0) save.Fail();
  }
  StampFamasUser(db);
  if (!save.failed() && WriteRecord(save.scope(), d) != 0) save.Fail();
  return save.Commit() == 1 ? 0 : -1;
}

int DeleteAsset(CQVData* db) {
  DATA4* d = UseFAMAS(*db);
  if (d == nullptr) return -1;
  FAMAS_FLD* f = GetFldFAMAS(*db);
  const bool depreciated = FirstChar(f->fastyp) == 'Y';
  if (depreciated) {
    const AssetKept k = KeepAsset(db);
    const double zero[kPeriods] = {};
    // Deleting takes every amount to zero, so any amount in a locked period refuses the deletion
    // with 1.
    if (LockedChange(zero, k.amounts) != 0) {
      ShowMessage(kMsgError, kMsgAssetLockedPeriod);
      return 1;
    }
  }
  const std::string code = FieldBytes(f->fascod);
  LedgerSave save(db);
  if (depreciated && PostAssetDepreciation(db, 1) != 0) save.Fail();
  StampFamasUser(db);
  if (!save.failed() && DeleteRemarks(db, code.c_str(), 15) != 0) save.Fail();
  // The record is written before it is deleted, so the user stamp is stored with it.
  if (!save.failed() && (WriteRecord(save.scope(), d) != 0 || save.scope().Delete(d) != 0)) save.Fail();
  return save.Commit() == 1 ? 0 : -1;
}

int RenameAsset(CQVData* db, const char* newCode) {
  DATA4* d = UseFAMAS(*db);
  DATA4* r = UseARTRNRM(*db);
  if (d == nullptr || r == nullptr) return -1;
  FAMAS_FLD* f = GetFldFAMAS(*db);
  const std::string oldCode = PadText(FieldBytes(f->fascod).c_str(), 15);
  const std::string code = PadText(newCode, 15);
  LedgerSave save(db);
  f4assign(f->fascod, code.c_str());
  StampFamasAuthUser(db);
  if (WriteRecord(save.scope(), d) != 0) save.Fail();
  // The remarks follow the asset: each one found by the old code again after
  // every change, as the change moves it in the index.
  ARTRNRM_FLD* rf = GetFldARTRNRM(*db);
  d4tagSelect(r, d4tagDefault(r));
  while (!save.failed()) {
    // Seeks afresh on each pass and stops once no remark is found under the old code.
    if (d4seekN(r, oldCode.c_str(), 15) != 0 || d4eof(r)) break;
    if (LockRecord(r, 0) != 0) {
      save.Fail();
      break;
    }
    // The owner's code is the key's first 15 characters: the 12 of DOCNUM
    // and the first 3 of KEYTAIL.
    std::string tail = PadText(FieldBytes(rf->keytail).c_str(), 12);
    // A code ABCDEFGHIJKLMNO puts ABCDEFGHIJKL in DOCNUM and MNO at the front of KEYTAIL; the
    // other 9 characters of KEYTAIL stay.
    tail.replace(0, 3, code.substr(12, 3));
    f4assign(rf->docnum, code.substr(0, 12).c_str());
    f4assign(rf->keytail, tail.c_str());
    if (WriteRecord(save.scope(), r) != 0) save.Fail();
  }
  return save.Commit() == 1 ? 0 : -1;
}

// Returns 0 when the company's switch already shows 'Y', 1 when the run committed, and -1 on
// failure.
int UpgradeAssetFile(CQVData* db) {
  DATA4* info = UseISINFO(*db);
  DATA4* d = UseFAMAS(*db);
  if (info == nullptr || d == nullptr) return -1;
  if (d4recNo(info) < 1 && d4top(info) != 0) return -1;
  FIELD4* sw = GetFldISINFO(*db)->switches;
  std::string switches = FieldBytes(sw);
  // Padded to 30 characters so that position 25 exists even when the field is shorter.
  switches.resize(30, ' ');
  if (switches[25] == 'Y') return 0;
  FAMAS_FLD* f = GetFldFAMAS(*db);
  WriteScope save;
  for (int rc = d4top(d); rc == 0 && !d4eof(d) && !save.failed(); rc = d4skip(d, 1)) {
    if (d4deleted(d)) continue;
    f4assignDouble(f->dpramt, 0);
    if (FirstChar(f->fastyp) == ' ') f4assign(f->fastyp, "Y");
    if (FirstChar(f->dprmonly) != 'N') f4assign(f->dprmonly, "Y");
    if (LockRecord(d, 0) != 0 || WriteRecord(save, d) != 0) save.Fail();
  }
  switches[25] = 'Y';
  f4assign(sw, switches.c_str());
  if (!save.failed() && (LockRecord(info, 0) != 0 || WriteRecord(save, info) != 0)) save.Fail();
  return save.Commit() == 0 ? 1 : -1;
}
