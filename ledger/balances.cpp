#include "ledger/balances.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "base/cp874literal.h"
#include "base/messages.h"
#include "base/progress.h"
#include "base/rounding.h"
#include "base/textutil.h"
#include "data/company.h"
#include "data/periods.h"
#include "data/qvdata.h"
#include "data/recordat.h"
#include "data/recordlock.h"
#include "data/writescope.h"
#include "engine/date4.h"
#include "forms/runlog.h"
#include "qvtable_glacc.h"
#include "qvtable_glbal.h"
#include "qvtable_gljnl.h"
#include "qvtable_gljnlit.h"
#include "qvtable_isinfo.h"
#include "qvtable_istab.h"
namespace {

BalanceRunLogSink g_runLog = nullptr;
BalanceRunLogEnd g_runLogEnd = nullptr;
// The run log this module opened for a rebuild, closed at its end.
bool g_logOpenedHere = false;

// Whether each voucher's lines count (1), not (0), or it is missing (-1),
// by its 12-character number: open addressing over fixed keys, so that a
// look-up in a large journal's vouchers touches one cache line instead of
// a chain of nodes.
class VoucherCounts {
 public:
  static constexpr size_t kWidth = 12;
  static constexpr int kUnknown = -2;

  explicit VoucherCounts(size_t expected) {
    // At most three quarters full: small enough to stay in the cache.
    size_t size = 64;
    while (size * 3 < expected * 4) size *= 2;
    slots_.assign(size, Slot{});
  }
  int find(const char* key) const {
    for (size_t i = hash(key) & mask();; i = (i + 1) & mask()) {
      const Slot& s = slots_[i];
      if (s.counts == kEmpty) return kUnknown;
      if (std::memcmp(s.key, key, kWidth) == 0) return s.counts;
    }
  }
  // Adds the voucher, or sets it when replace.
  void put(const char* key, int counts, bool replace) {
    if ((used_ + 1) * 4 > slots_.size() * 3) grow();
    for (size_t i = hash(key) & mask();; i = (i + 1) & mask()) {
      Slot& s = slots_[i];
      if (s.counts == kEmpty) {
        std::memcpy(s.key, key, kWidth);
        s.counts = counts;
        ++used_;
        return;
      }
      if (std::memcmp(s.key, key, kWidth) == 0) {
        if (replace) s.counts = counts;
        return;
      }
    }
  }

 private:
  static constexpr int32_t kEmpty = INT32_MIN;
  struct Slot {
    char key[kWidth] = {};
    int32_t counts = kEmpty;
  };
  size_t mask() const { return slots_.size() - 1; }
  static size_t hash(const char* key) {
    uint64_t a = 0;
    uint32_t b = 0;
    std::memcpy(&a, key, 8);
    std::memcpy(&b, key + 8, 4);
    uint64_t h = a * 0x9E3779B97F4A7C15ULL ^ (static_cast<uint64_t>(b) + 0x632BE59BD9B4E019ULL) * 0xC2B2AE3D27D4EB4FULL;
    return static_cast<size_t>(h ^ (h >> 31));
  }
  void grow() {
    std::vector<Slot> old(slots_.size() * 2, Slot{});
    old.swap(slots_);
    used_ = 0;
    for (const Slot& s : old)
      if (s.counts != kEmpty) put(s.key, s.counts, false);
  }
  std::vector<Slot> slots_;
  size_t used_ = 0;
};

// Filled for a full rebuild: each voucher's header is then looked up once.
VoucherCounts* g_voucherCache = nullptr;

constexpr int kKeyLength = 19;

// The period fields of GLBAL by number: DEBIT1..24, CREDIT1..24, and last
// year's DEBIT1LY..12LY / CREDIT1LY..12LY.
struct BalanceFields {
  FIELD4* debit[25];
  FIELD4* credit[25];
  FIELD4* debitLy[13];
  FIELD4* creditLy[13];
  FIELD4* debitCls;
  FIELD4* creditCls;
  FIELD4* begly;
  FIELD4* status;
  FIELD4* accnum;
  FIELD4* depcod;
};

// The balance record's fields from the generated accessors (a posting marks
// several records; no name is looked up per call).
BalanceFields Fields(CQVData* db) {
  using M = FIELD4* GLBAL_FLD::*;
  static constexpr M kDebit[25] = {
      nullptr,          &GLBAL_FLD::debit1,  &GLBAL_FLD::debit2,  &GLBAL_FLD::debit3,  &GLBAL_FLD::debit4,
      &GLBAL_FLD::debit5,  &GLBAL_FLD::debit6,  &GLBAL_FLD::debit7,  &GLBAL_FLD::debit8,  &GLBAL_FLD::debit9,
      &GLBAL_FLD::debit10, &GLBAL_FLD::debit11, &GLBAL_FLD::debit12, &GLBAL_FLD::debit13, &GLBAL_FLD::debit14,
      &GLBAL_FLD::debit15, &GLBAL_FLD::debit16, &GLBAL_FLD::debit17, &GLBAL_FLD::debit18, &GLBAL_FLD::debit19,
      &GLBAL_FLD::debit20, &GLBAL_FLD::debit21, &GLBAL_FLD::debit22, &GLBAL_FLD::debit23, &GLBAL_FLD::debit24};
  static constexpr M kCredit[25] = {
      nullptr,           &GLBAL_FLD::credit1,  &GLBAL_FLD::credit2,  &GLBAL_FLD::credit3,  &GLBAL_FLD::credit4,
      &GLBAL_FLD::credit5,  &GLBAL_FLD::credit6,  &GLBAL_FLD::credit7,  &GLBAL_FLD::credit8,  &GLBAL_FLD::credit9,
      &GLBAL_FLD::credit10, &GLBAL_FLD::credit11, &GLBAL_FLD::credit12, &GLBAL_FLD::credit13, &GLBAL_FLD::credit14,
      &GLBAL_FLD::credit15, &GLBAL_FLD::credit16, &GLBAL_FLD::credit17, &GLBAL_FLD::credit18, &GLBAL_FLD::credit19,
      &GLBAL_FLD::credit20, &GLBAL_FLD::credit21, &GLBAL_FLD::credit22, &GLBAL_FLD::credit23, &GLBAL_FLD::credit24};
  static constexpr M kDebitLy[13] = {
      nullptr,            &GLBAL_FLD::debit1ly,  &GLBAL_FLD::debit2ly,  &GLBAL_FLD::debit3ly,
      &GLBAL_FLD::debit4ly,  &GLBAL_FLD::debit5ly,  &GLBAL_FLD::debit6ly,  &GLBAL_FLD::debit7ly,
      &GLBAL_FLD::debit8ly,  &GLBAL_FLD::debit9ly,  &GLBAL_FLD::debit10ly, &GLBAL_FLD::debit11ly,
      &GLBAL_FLD::debit12ly};
  static constexpr M kCreditLy[13] = {
      nullptr,             &GLBAL_FLD::credit1ly,  &GLBAL_FLD::credit2ly,  &GLBAL_FLD::credit3ly,
      &GLBAL_FLD::credit4ly,  &GLBAL_FLD::credit5ly,  &GLBAL_FLD::credit6ly,  &GLBAL_FLD::credit7ly,
      &GLBAL_FLD::credit8ly,  &GLBAL_FLD::credit9ly,  &GLBAL_FLD::credit10ly, &GLBAL_FLD::credit11ly,
      &GLBAL_FLD::credit12ly};
  BalanceFields f{};
  GLBAL_FLD* g = GetFldGLBAL(*db);
  for (int n = 1; n <= 24; ++n) {
    f.debit[n] = g->*kDebit[n];
    f.credit[n] = g->*kCredit[n];
  }
  for (int n = 1; n <= 12; ++n) {
    f.debitLy[n] = g->*kDebitLy[n];
    f.creditLy[n] = g->*kCreditLy[n];
  }
  f.debitCls = g->debitcls;
  f.creditCls = g->creditcls;
  f.begly = g->begly;
  f.status = g->prdstat;
  f.accnum = g->accnum;
  f.depcod = g->depcod;
  return f;
}

bool BlankAccount(const BalanceFields& f) { return IsBlank(FieldBytes(f.accnum)); }

std::string PeriodStart(int n) {
  char s[9] = {0};
  if (GetPeriodDates(n, s, nullptr) != 0) return "";
  return std::string(s, 8);
}
std::string PeriodEnd(int n) {
  char e[9] = {0};
  if (GetPeriodDates(n, nullptr, e) != 0) return "";
  return std::string(e, 8);
}

void RunLog(int message, const std::string& text) {
  if (g_runLog != nullptr) g_runLog(message, text);
}

// A message's text with its %s filled in order.
std::string Fill(int message, std::initializer_list<std::string> values) {
  char text[320];
  GetMessageText(message, text);
  std::string out = text;
  size_t at = 0;
  for (const std::string& v : values) {
    at = out.find("%s", at);
    if (at == std::string::npos) break;
    out.replace(at, 2, v);
    at += v.size();
  }
  return out;
}

// Restores the selected tags of the journal tables on every way out.
struct TagKeeper {
  explicit TagKeeper(DATA4* a, DATA4* b) : a_(a), b_(b), ta_(d4tagSelected(a)), tb_(d4tagSelected(b)) {}
  ~TagKeeper() {
    d4tagSelect(a_, ta_);
    d4tagSelect(b_, tb_);
  }
  DATA4* a_;
  DATA4* b_;
  TAG4* ta_;
  TAG4* tb_;
};

// Writes the current GLBAL record: through the open save when there is one
// (which keeps the record until it ends), else directly.
int WriteBalance(DATA4* b, long rec) {
  if (WriteScope::Active()) {
    WriteScope save;
    save.Write(b, rec);
    return save.Commit();
  }
  return d4write(b, rec, 0);
}

// A rebuild reads the journal and writes the balances: a dead save over
// either is put back first. False when one cannot be (it was shown).
bool DeadSavesPutBack(CQVData* db, DATA4* b) {
  for (DATA4* d : {b, db->GLJNL_data, db->GLJNLIT_data})
    if (d != nullptr && PutBackDeadSaves(d) != 0) return false;
  return true;
}

// Periods this process has flagged up to date (see BalancePeriodsMadeCurrent).
unsigned long g_madeCurrent = 0;

// Rebuilds the current record's period n under its lock. False when the
// record could not be locked (then nothing is written).
bool RebuildPeriodLocked(CQVData* db, DATA4* b, const BalanceFields& f, int n) {
  const long rec = d4recNo(b);
  const bool held = d4lockTest(b, rec) > 0;
  if (!DeadSavesPutBack(db, b)) return false;
  if (!held) {
    if (d4lock(b, rec) != 0) return false;
    // What the last holder wrote.
    if (d4go(b, rec) != 0) {
      if (!WriteScope::Active()) d4unlock(b);
      return false;
    }
  }
  if (f4ptr(f.status)[n - 1] != '1') {
    f4assignDouble(f.debit[n], 0.0);
    f4assignDouble(f.credit[n], 0.0);
    const std::string start = PeriodStart(n), end = PeriodEnd(n);
    int rc = SumJournalForBalance(db, start.c_str(), end.c_str(), 1, nullptr, nullptr);
    // Only a complete sum is up to date.
    if (rc == 0) {
      f4ptr(f.status)[n - 1] = '1';
      ++g_madeCurrent;
    }
    WriteBalance(b, rec);
  }
  if (!held && !WriteScope::Active()) d4unlock(b);
  return true;
}

}  // namespace

unsigned long BalancePeriodsMadeCurrent() { return g_madeCurrent; }

void SetBalanceRunLogSink(BalanceRunLogSink sink) { g_runLog = sink; }
void SetBalanceRunLogEnd(BalanceRunLogEnd end) { g_runLogEnd = end; }

void BalanceRunLogToRunLog(int message, const std::string& text) {
  if (message == kMsgRebuildLogHeading) {
    if (!IsRunLogOpen()) {
      OpenRunLog(nullptr, kMsgRebuildLogHeading);
      g_logOpenedHere = IsRunLogOpen();
    }
    return;
  }
  WriteRunLogText(message, text.c_str());
}

void EndBalanceRunLog() {
  if (!g_logOpenedHere) return;
  g_logOpenedHere = false;
  // A rebuild that found nothing to tell closes its log without saying so.
  const int notice = RunLogNotice();
  SetRunLogNotice(0);
  CloseRunLog();
  SetRunLogNotice(notice);
}

namespace {

// A posting marks the same few accounts again and again.
KnownRecordNumbers& KnownBalances() {
  static KnownRecordNumbers known;
  return known;
}

// Whether the record b stands on is key's (account 15 + department 4) and
// not deleted.
bool HoldsKey(DATA4* b, const BalanceFields& f, const char* key) {
  return d4deleted(b) == 0 && std::memcmp(f4ptr(f.accnum), key, 15) == 0 &&
         std::memcmp(f4ptr(f.depcod), key + 15, 4) == 0;
}

// Period n of the record b stands on (rec, read under its lock: a period
// another user made current since is seen) marked stale in save. One stale
// already stays so while the save holds the lock (a rebuild needs it),
// which the save frees at its end: nothing to write.
int MarkPeriodHere(WriteScope& save, DATA4* b, const BalanceFields& f, long rec, int n) {
  if (f4ptr(f.status)[n - 1] != '1') return 0;
  f4ptr(f.status)[n - 1] = '0';
  return save.Write(b, rec);
}

}  // namespace

int MarkBalancePeriodStale(CQVData* db, int n, const char* key, int wait) {
  DATA4* b = SelectGLBAL1(*db);
  if (b == nullptr || n < 1 || n > 24) return -1;
  BalanceFields f = Fields(db);
  WriteScope save;
  auto failed = [&] {
    save.Fail();
    save.Commit();
    return -1;
  };
  auto found = [&] { return d4seekN(b, key, kKeyLength) == 0 && !d4eof(b); };
  auto lockAppend = [&] {
    if (wait) return LockRecord(b, 1);
    if (PutBackDeadSaves(b) != 0) return -1;
    const int rc = d4lockAppend(b);
    // The save lets it go at its end, written or not.
    if (rc == 0) NoteScopeLock(b);
    return rc;
  };
  // The record at rec locked and read under the lock, when it is the key's:
  // 1; 0 when it is not (its lock let go unless held before); -1 when the
  // lock was refused.
  auto lockKeyRecord = [&](long rec) {
    const unsigned long long before = d4lockMark();
    const int rc = LockRecordNumber(b, rec, wait);
    if (rc != 0 && rc != r4entry) return -1;
    if (rc == 0 && HoldsKey(b, f, key)) return 1;
    d4unlockAfter(b, before);
    return 0;
  };
  long rec = KnownBalances().find(b, key, kKeyLength);
  int held = rec > 0 ? lockKeyRecord(rec) : 0;
  if (held < 0) return failed();
  if (held == 0) {
    // The index names the record; it is read once, under its lock.
    rec = RecordNumberOfKey(b, key, kKeyLength);
    held = rec > 0 ? lockKeyRecord(rec) : 0;
    if (held < 0) return failed();
  }
  if (held == 0) {
    // No record of the key, or the index and the record disagreed: sought,
    // then read once under the lock.
    if (!found()) {
      if (lockAppend() != 0) return failed();
      if (!found()) {
        d4blank(b);
        f4assignN(f.accnum, key, 15);
        f4assignN(f.depcod, key + 15, 4);
        save.Append(b);
        d4unlockAppend(b);
        return save.Commit() == 0 ? 0 : -1;
      }
      d4unlockAppend(b);
    }
    rec = d4recNo(b);
    if (LockRecordNumber(b, rec, wait) != 0) return failed();
  }
  KnownBalances().remember(b, key, kKeyLength, rec);
  MarkPeriodHere(save, b, f, rec, n);
  return save.Commit() == 0 ? 0 : -1;
}

int MarkBalancePeriodsStale(CQVData* db, const BalancePeriodMark* marks, int n) {
  DATA4* b = SelectGLBAL1(*db);
  if (b == nullptr || n < 0 || (n > 0 && marks == nullptr)) return -1;
  if (n == 0) return 0;
  BalanceFields f = Fields(db);
  // Each key's record as the last mark or the index name it (nothing read).
  // A voucher's few marks need no heap; a year-end close's thousands do.
  struct Place {
    long rec;
    bool known;
  };
  constexpr int kOnStack = 32;
  Place placesHere[kOnStack];
  long wantedHere[kOnStack];
  std::vector<Place> placesFar;
  std::vector<long> wantedFar;
  Place* places = placesHere;
  long* wanted = wantedHere;
  if (n > kOnStack) {
    placesFar.resize(static_cast<size_t>(n));
    wantedFar.resize(static_cast<size_t>(n));
    places = placesFar.data();
    wanted = wantedFar.data();
  }
  int wantedCount = 0;
  for (int i = 0; i < n; ++i) {
    if (marks[i].period < 1 || marks[i].period > 24) return -1;
    const char* key = marks[i].key;
    long rec = KnownBalances().find(b, key, kKeyLength);
    places[i].known = rec > 0;
    if (rec <= 0) rec = RecordNumberOfKey(b, key, kKeyLength);
    places[i].rec = rec;
    if (rec > 0) wanted[wantedCount++] = rec;
  }
  WriteScope save;
  auto failed = [&] {
    save.Fail();
    save.Commit();
    return -1;
  };
  // All locked, then read under the locks.
  const int locked = LockRecordNumbers(b, wanted, wantedCount, 1);
  if (locked != 0 && locked != r4entry) return failed();
  for (int i = 0; i < n; ++i) {
    const char* key = marks[i].key;
    const int period = marks[i].period;
    const long rec = places[i].rec;
    // Read already: what the lock found.
    const bool ours = rec > 0 && GoRecordNumber(b, rec) == 0 && HoldsKey(b, f, key);
    if (!ours) {
      // Moved or new: sought on its own.
      if (MarkBalancePeriodStale(db, period, key, 1) != 0) return failed();
      continue;
    }
    if (!places[i].known) KnownBalances().remember(b, key, kKeyLength, rec);
    if (MarkPeriodHere(save, b, f, rec, period) != 0) return failed();
  }
  return save.Commit() == 0 ? 0 : -1;
}

double GetOpeningBalance(CQVData* db) {
  DATA4* b = db->GLBAL_data;
  if (b == nullptr) return 0;
  BalanceFields f = Fields(db);
  double v = f4double(f.begly) + f4double(f.debitCls) - f4double(f.creditCls);
  for (int n = 1; n <= 12; ++n) v += f4double(f.debitLy[n]) - f4double(f.creditLy[n]);
  return v;
}

void GetPeriodTotals(CQVData* db, int n, double* debit, double* credit) {
  DATA4* b = db->GLBAL_data;
  if (b == nullptr || n < 1 || n > 24 || d4recNo(b) < 1 || d4eof(b)) return;
  BalanceFields f = Fields(db);
  if (f4ptr(f.status)[n - 1] != '1' && !RebuildPeriodLocked(db, b, f, n)) {
    // Held by another user: the journal answers, the cache stays as it is.
    double d = 0, c = 0;
    const std::string start = PeriodStart(n), end = PeriodEnd(n);
    SumJournalForBalance(db, start.c_str(), end.c_str(), 0, &d, &c);
    if (debit) *debit += d;
    if (credit) *credit += c;
    return;
  }
  if (debit) *debit += f4double(f.debit[n]);
  if (credit) *credit += f4double(f.credit[n]);
}

int GetPeriodRangeTotals(CQVData* db, int first, int last, double* debit, double* credit) {
  if (debit) *debit = 0;
  if (credit) *credit = 0;
  if (first > last) return -1;
  if (last > 24) last = 24;
  if (first < -11) first = -11;
  DATA4* b = db->GLBAL_data;
  if (b == nullptr) return -1;
  BalanceFields f = Fields(db);
  if (BlankAccount(f)) return 0;
  for (int p = first; p <= last; ++p) {
    if (p < 1) {
      int ly = 12 + p;  // 0 is last year's 12
      if (debit) *debit += f4double(f.debitLy[ly]);
      if (credit) *credit += f4double(f.creditLy[ly]);
    } else {
      GetPeriodTotals(db, p, debit, credit);
    }
  }
  return 0;
}

double GetBalanceAtPeriod(CQVData* db, int n) {
  DATA4* b = db->GLBAL_data;
  if (b == nullptr || n < 0) return 0;
  if (BlankAccount(Fields(db))) return 0;
  double v = GetOpeningBalance(db);
  if (n > 24) n = 24;
  for (int p = 1; p <= n; ++p) {
    double d = 0, c = 0;
    GetPeriodTotals(db, p, &d, &c);
    v += d - c;
  }
  RoundAmount(&v);
  return v;
}

int GetMovementBetweenDates(CQVData* db, const char* from, const char* to, double* debit, double* credit) {
  if (debit) *debit = 0;
  if (credit) *credit = 0;
  DATA4* b = db->GLBAL_data;
  if (b == nullptr || BlankAccount(Fields(db))) return -1;
  std::string f8(from, 8), t8(to, 8);
  if (f8 > t8) return -1;
  if (GetPeriodOfDate(f8.c_str()) < 0) f8 = PeriodStart(1);
  if (GetPeriodOfDate(t8.c_str()) < 0) t8 = PeriodEnd(24);
  int p = GetPeriodOfDate(f8.c_str());
  int q = GetPeriodOfDate(t8.c_str());
  if (p < 0 || q < 0) return -1;
  double d = 0, c = 0;
  auto addSum = [&](const std::string& s, const std::string& e) {
    double sd = 0, sc = 0;
    SumJournalForBalance(db, s.c_str(), e.c_str(), 0, &sd, &sc);
    d += sd;
    c += sc;
  };
  if (f8 != PeriodStart(p)) {
    if (t8 <= PeriodEnd(p)) {
      addSum(f8, t8);
      if (debit) *debit = d;
      if (credit) *credit = c;
      return 0;
    }
    addSum(f8, PeriodEnd(p));
    ++p;
  }
  for (int k = p; k < q; ++k) GetPeriodTotals(db, k, &d, &c);
  if (p <= q) {
    if (t8 == PeriodEnd(q))
      GetPeriodTotals(db, q, &d, &c);
    else
      addSum(PeriodStart(q), t8);
  }
  if (debit) *debit = d;
  if (credit) *credit = c;
  return 0;
}

double GetBalanceAtDate(CQVData* db, const char* date) {
  DATA4* b = db->GLBAL_data;
  if (b == nullptr || BlankAccount(Fields(db))) return 0;
  double v = GetOpeningBalance(db);
  const std::string start = PeriodStart(1);
  if (std::string(date, 8) >= start) {
    double d = 0, c = 0;
    if (GetMovementBetweenDates(db, start.c_str(), date, &d, &c) != 0) return 0;
    v += d - c;
  }
  RoundAmount(&v);
  return v;
}

namespace {

// A balance record's period totals in satang, put into its fields at once:
// each total is the exact sum of its lines, whichever way they were read.
struct PeriodSums {
  int64_t debit[25] = {};
  int64_t credit[25] = {};
  void add(int period, bool isDebit, int64_t satang) { (isDebit ? debit : credit)[period] += satang; }
  // Added to what the fields hold (the rebuild zeroed the periods it sums).
  void addTo(const BalanceFields& f) const {
    for (int n = 1; n <= 24; ++n) {
      if (debit[n] != 0) f4assignDouble(f.debit[n], f4double(f.debit[n]) + static_cast<double>(debit[n]) / 100.0);
      if (credit[n] != 0) f4assignDouble(f.credit[n], f4double(f.credit[n]) + static_cast<double>(credit[n]) / 100.0);
    }
  }
};

// Whether a voucher's lines count: 1, 0 (unposted or cancelled), -1 (no
// header). jnl ordered by voucher number.
int VoucherCountsOf(DATA4* jnl, GLJNL_FLD* hf, const char* voucher) {
  int counts = VoucherCounts::kUnknown;
  if (g_voucherCache != nullptr) counts = g_voucherCache->find(voucher);
  if (counts == VoucherCounts::kUnknown) {
    if (d4seekN(jnl, voucher, 12) != 0 || d4eof(jnl))
      counts = -1;
    else
      counts = f4ptr(hf->trnstat)[0] == 'U' || f4ptr(hf->docstat)[0] == 'C' ? 0 : 1;
    if (g_voucherCache != nullptr) g_voucherCache->put(voucher, counts, true);
  }
  return counts;
}

void LogMissingVoucher(const char* voucher, const char* date) {
  char day[16];
  std::snprintf(day, sizeof day, "%.2s/%.2s/%.4s", date + 6, date + 4, date);
  RunLog(kMsgRebuildMissingVoucher, Fill(kMsgRebuildMissingVoucher, {std::string(voucher, 12), day}));
}

}  // namespace

int SumJournalForBalance(CQVData* db, const char* start, const char* end, int mode, double* debit,
                         double* credit) {
  DATA4* b = db->GLBAL_data;
  DATA4* jnl = UseGLJNL(*db);
  DATA4* it = UseGLJNLIT(*db);
  if (b == nullptr || jnl == nullptr || it == nullptr) return -1;
  TagKeeper keep(jnl, it);
  d4tagSelect(jnl, GetTagGLJNL(*db)->tag1);
  d4tagSelect(it, GetTagGLJNLIT(*db)->tag2);
  GLJNL_FLD* hf = GetFldGLJNL(*db);
  GLJNLIT_FLD* lf = GetFldGLJNLIT(*db);
  BalanceFields f = Fields(db);
  if (mode == 0) {
    if (debit) *debit = 0;
    if (credit) *credit = 0;
  }
  const std::string key = FieldBytes(f.accnum) + FieldBytes(f.depcod);
  const std::string seek = key + std::string(start, 8);
  const std::string last(end, 8);
  int period = -1;
  std::string periodEnd;
  int result = 0;
  long counted = 0;
  PeriodSums sums;
  for (int rc = d4seekN(it, seek.c_str(), static_cast<int>(seek.size())); rc != r4eof && !d4eof(it);
       rc = d4skip(it, 1)) {
    if (std::memcmp(f4ptr(lf->accnum), key.data(), 15) != 0 || std::memcmp(f4ptr(lf->depcod), key.data() + 15, 4) != 0)
      break;
    const std::string date(f4ptr(lf->voudat), 8);
    if (date > last) break;
    if (++counted % 16 == 0) PumpMessages();
    const char* voucher = f4ptr(lf->voucher);
    const int counts = VoucherCountsOf(jnl, hf, voucher);
    if (counts == -1) {
      if (mode == 2) LogMissingVoucher(voucher, date.c_str());
      continue;
    }
    if (counts == 0) continue;
    const double amount = f4double(lf->amount);
    const bool isDebit = f4ptr(lf->side)[0] == '0';
    if (mode == 0) {
      if (isDebit && debit) *debit += amount;
      if (!isDebit && credit) *credit += amount;
      continue;
    }
    if (period < 0 || date > periodEnd) {
      period = GetPeriodOfDate(date.c_str());
      if (period < 0) {
        result = -1;
        break;
      }
      periodEnd = PeriodEnd(period);
    }
    sums.add(period, isDebit, std::llround(amount * 100.0));
  }
  if (mode != 0) sums.addTo(f);
  return result;
}

namespace {

// The lines of a full rebuild summed for every balance key in one pass over
// the journal in record order, instead of one walk along the account tag
// per key (each of which reads most of the file again). Made only while
// the journal's headers and lines are locked against other writers, and
// used before those locks go: the sums stand for the records written.
class JournalPass {
 public:
  // Sums the lines dated start..end.
  void run(CQVData* db, const std::string& start, const std::string& end) {
    DATA4* jnl = db->GLJNL_data;
    DATA4* it = db->GLJNLIT_data;
    TagKeeper keep(jnl, it);
    d4tagSelect(jnl, GetTagGLJNL(*db)->tag1);
    d4tagSelect(it, nullptr);
    GLJNL_FLD* hf = GetFldGLJNL(*db);
    GLJNLIT_FLD* lf = GetFldGLJNLIT(*db);
    // Lines of a voucher lie together and share their date: each is
    // looked up once per run of lines.
    char lastVoucher[12] = {};
    int counts = VoucherCounts::kUnknown;
    char lastDate[8] = {};
    bool haveDate = false;
    int period = 0;
    bool usual = false;
    Key lastKey{};
    KeyState* state = nullptr;
    const PeriodCalendar calendar;
    long n = 0;
    for (int rc = d4top(it); rc == 0 && !d4eof(it); rc = d4skip(it, 1)) {
      if ((n++ & 1023) == 0) PumpMessages();
      // The account tag leaves deleted lines out.
      if (d4deleted(it)) continue;
      const char* account = f4ptr(lf->accnum);
      const char* dept = f4ptr(lf->depcod);
      if (state == nullptr || std::memcmp(lastKey.bytes, account, 15) != 0 ||
          std::memcmp(lastKey.bytes + 15, dept, 4) != 0) {
        std::memcpy(lastKey.bytes, account, 15);
        std::memcpy(lastKey.bytes + 15, dept, 4);
        state = &keys_[lastKey];
      }
      const char* date = f4ptr(lf->voudat);
      if (state->walk) continue;
      if (!haveDate || std::memcmp(lastDate, date, 8) != 0) {
        haveDate = true;
        std::memcpy(lastDate, date, 8);
        usual = UsualDate(date);
        if (usual) period = calendar.PeriodOf(date);
      }
      // The tag orders a date that is not one as the engine reads it, and
      // the walk's period of such a line depends on the lines before it:
      // that key is walked as before.
      if (!usual) {
        state->walk = true;
        continue;
      }
      if (std::memcmp(date, start.data(), 8) < 0 || std::memcmp(date, end.data(), 8) > 0) continue;
      if (period < 1) {
        state->walk = true;
        continue;
      }
      const char* voucher = f4ptr(lf->voucher);
      if (counts == VoucherCounts::kUnknown || std::memcmp(lastVoucher, voucher, 12) != 0) {
        std::memcpy(lastVoucher, voucher, 12);
        counts = VoucherCountsOf(jnl, hf, voucher);
      }
      if (counts == -1) {
        state->missing.push_back({std::string(date, 8), d4recNo(it), std::string(voucher, 12)});
        continue;
      }
      if (counts == 0) continue;
      state->sums.add(period, f4ptr(lf->side)[0] == '0', std::llround(f4double(lf->amount) * 100.0));
    }
    // Logged in the tag's order: by date, then record.
    for (auto& [key, k] : keys_)
      std::sort(k.missing.begin(), k.missing.end(),
                [](const Missing& a, const Missing& b) { return std::tie(a.date, a.rec) < std::tie(b.date, b.rec); });
  }

  // The key's sums added to the record's fields and its lines without a
  // voucher logged, as SumJournalForBalance (mode 2) does: 0; 1 when the
  // key must be walked instead (nothing done).
  int apply(const std::string& key, const BalanceFields& f) const {
    Key k19{};
    std::memcpy(k19.bytes, key.data(), std::min(key.size(), sizeof k19.bytes));
    auto found = keys_.find(k19);
    if (found == keys_.end()) return 0;
    const KeyState& k = found->second;
    if (k.walk) return 1;
    for (const Missing& m : k.missing) LogMissingVoucher(m.voucher.c_str(), m.date.c_str());
    k.sums.addTo(f);
    return 0;
  }

 private:
  struct Missing {
    std::string date;
    long rec;
    std::string voucher;
  };
  struct KeyState {
    PeriodSums sums;
    std::vector<Missing> missing;
    bool walk = false;
  };
  // Account + department, looked up without a copy to the heap: the key
  // changes from line to line.
  struct Key {
    char bytes[kKeyLength];
    bool operator==(const Key& o) const { return std::memcmp(bytes, o.bytes, kKeyLength) == 0; }
  };
  struct KeyHash {
    size_t operator()(const Key& k) const { return std::hash<std::string_view>{}(std::string_view(k.bytes, kKeyLength)); }
  };

  // Whether date is a day written as the engine writes it, so that the tag
  // holds it as it stands.
  static bool UsualDate(const char* date) {
    const long day = date4long(date);
    if (day <= 0) return false;
    char again[8];
    date4assign(again, day);
    return std::memcmp(again, date, 8) == 0;
  }

  std::unordered_map<Key, KeyState, KeyHash> keys_;
};

// One GLBAL record of account + department rebuilt for first..last; from
// the pass when there is one.
void RebuildBalanceRecord(CQVData* db, DATA4* b, const BalanceFields& f, const std::string& account,
                          const std::string& dept, bool departmentRecord, char useDep, int first, int last,
                          const JournalPass* pass) {
  bool applies = !departmentRecord || useDep == 'Y' || useDep == 'M';
  const std::string key = account + dept;
  auto found = [&] { return d4seekN(b, key.c_str(), kKeyLength) == 0 && !d4eof(b); };
  if (!applies) {
    // A department record stays while lines still carry the department.
    if (!found()) return;
    DATA4* it = SelectGLJNLIT2(*db);
    const bool used = it != nullptr && d4seekN(it, key.c_str(), kKeyLength) == 0 && !d4eof(it);
    if (!used) {
      if (LockRecord(b, 0) == 0) {
        d4delete(b);
        d4unlock(b);
      }
      return;
    }
    applies = true;
  }
  if (!found()) {
    if (LockRecord(b, 1) != 0) return;
    if (!found()) {
      d4blank(b);
      f4assignN(f.accnum, key.data(), 15);
      f4assignN(f.depcod, key.data() + 15, 4);
      int rc = d4append(b);
      d4unlockAppend(b);
      if (rc != 0 || !found()) return;
    } else {
      d4unlockAppend(b);
    }
  }
  const long rec = d4recNo(b);
  if (LockRecord(b, 0) != 0) return;
  for (int n = first; n <= last; ++n) {
    f4assignDouble(f.debit[n], 0.0);
    f4assignDouble(f.credit[n], 0.0);
  }
  int rc = pass != nullptr ? pass->apply(key, f) : 1;
  if (rc == 1) {
    const std::string start = PeriodStart(first), end = PeriodEnd(last);
    rc = SumJournalForBalance(db, start.c_str(), end.c_str(), 2, nullptr, nullptr);
  }
  if (rc == 0) {
    for (int n = first; n <= last; ++n) f4ptr(f.status)[n - 1] = '1';
    ++g_madeCurrent;
  }
  d4write(b, rec, 0);
  d4unlock(b);
}

// Whether each voucher's lines count, found in one pass over the headers in
// record order instead of a seek per voucher: a header marked deleted is
// out of the voucher tag, and for a number on several live headers the one
// a seek finds (the lowest record number) decides. A voucher written after
// this pass is still sought when its lines are met.
void KnowEveryVoucher(CQVData* db, VoucherCounts* vouchers) {
  DATA4* jnl = db->GLJNL_data;
  GLJNL_FLD* hf = GetFldGLJNL(*db);
  TAG4* tag = d4tagSelected(jnl);
  d4tagSelect(jnl, nullptr);
  for (int rc = d4top(jnl); rc == 0 && !d4eof(jnl); rc = d4skip(jnl, 1))
    if (!d4deleted(jnl))
      vouchers->put(f4ptr(hf->voucher), f4ptr(hf->trnstat)[0] == 'U' || f4ptr(hf->docstat)[0] == 'C' ? 0 : 1, false);
  d4tagSelect(jnl, tag);
}

bool AllZero(const BalanceFields& f) {
  auto zero = [](FIELD4* x) {
    double v = f4double(x);
    return GetAmountSign(&v) == 0;
  };
  if (!zero(f.begly)) return false;
  for (int n = 1; n <= 12; ++n)
    if (!zero(f.debitLy[n]) || !zero(f.creditLy[n])) return false;
  for (int n = 1; n <= 24; ++n)
    if (!zero(f.debit[n]) || !zero(f.credit[n])) return false;
  return true;
}

}  // namespace

void RebuildGlPeriodsFromJournal(CQVData* db, ProgressPanelLogic* panel, int first, int last, int purge) {
  if (first < 1) first = 1;
  if (last > 24) last = 24;
  if (first > last) return;
  DATA4* info = UseISINFO(*db);
  long stored = 0;
  if (info != nullptr && d4recCount(info) > 0 && d4go(info, 1) == 0)
    stored = f4long(GetFldISINFO(*db)->glpostcnt);
  if (panel) {
    panel->Start(0, stored > 50 ? stored : 50);
    panel->SetText(SessionLanguage() == 'E' ? "Account No." : QV_CP874("เลขที่บัญชี"));
  }
  char heading[320];
  GetMessageText(kMsgRebuildLogHeading, heading);
  RunLog(kMsgRebuildLogHeading, heading);
  // The log ends before the run's own box, or with the run however it stops.
  struct RunEnd {
    void operator()() {
      if (!done && g_runLogEnd != nullptr) g_runLogEnd();
      done = true;
    }
    ~RunEnd() { (*this)(); }
    bool done = false;
  } runEnd;

  DATA4* acc = SelectGLACC1(*db);
  DATA4* b = SelectGLBAL1(*db);
  DATA4* tab = SelectISTAB2(*db);
  if (acc == nullptr || b == nullptr || tab == nullptr || SelectGLJNL1(*db) == nullptr ||
      SelectGLJNLIT2(*db) == nullptr)
    return;
  if (!DeadSavesPutBack(db, b)) return;
  GLACC_FLD* af = GetFldGLACC(*db);
  ISTAB_FLD* tf = GetFldISTAB(*db);
  // With the journal's headers and lines locked against other writers, the
  // lines are summed in one pass and the headers read once. Otherwise (a
  // user holds a voucher) each record is summed under its own lock as the
  // lines are then, each voucher's header read then too: a posting marks
  // the balances it changes stale under their locks, after its lines and
  // header are written.
  const unsigned long long lockMark = d4lockMark();
  DATA4* jnl = db->GLJNL_data;
  DATA4* lines = db->GLJNLIT_data;
  const bool journalLocked = d4lockAll(jnl) == 0 && d4lockAll(lines) == 0 && DeadSavesPutBack(db, b);
  if (!journalLocked)
    for (DATA4* d : {jnl, lines}) d4unlockAfter(d, lockMark);
  VoucherCounts vouchers(static_cast<size_t>(std::max(0L, d4recCount(jnl))));
  if (journalLocked) g_voucherCache = &vouchers;
  // Read buffering of the tables the rebuild reads.
  for (DATA4* d : {tab, jnl, lines}) d4optimize(d, 1);
  code4optStart(&db->cb4);
  JournalPass pass;
  if (journalLocked) {
    KnowEveryVoucher(db, &vouchers);
    pass.run(db, PeriodStart(first), PeriodEnd(last));
  }
  const JournalPass* sums = journalLocked ? &pass : nullptr;
  BalanceFields f = Fields(db);
  long count = 0;
  std::string previous;
  for (int rc = d4top(acc); rc == 0 && !d4eof(acc); rc = d4skip(acc, 1)) {
    const std::string account = FieldBytes(af->accnum);
    if (account == previous) {
      // A second record of one account number.
      if (LockRecord(acc, 0) == 0) {
        d4delete(acc);
        d4unlock(acc);
      }
      continue;
    }
    previous = account;
    if (f4ptr(af->acctyp)[0] != '0') continue;
    ++count;
    if (panel) {
      panel->SetPos(count);
      panel->SetDetail(account.c_str());
      panel->Pump();
    }
    const char useDep = f4ptr(af->usedep)[0];
    RebuildBalanceRecord(db, b, f, account, "    ", false, useDep, first, last, sums);
    for (int t = d4top(tab); t == 0 && !d4eof(tab); t = d4skip(tab, 1)) {
      PumpMessages();
      const std::string dept = FieldBytes(tf->typcod);
      RebuildBalanceRecord(db, b, f, account, dept, true, useDep, first, last, sums);
    }
  }
  g_voucherCache = nullptr;
  code4optSuspend(&db->cb4);
  for (DATA4* d : {tab, jnl, lines}) d4optimize(d, 0);
  for (DATA4* d : {jnl, lines}) d4unlockAfter(d, lockMark);
  if (panel) panel->Finish();

  if (purge) {
    long seen = 0;
    for (int rc = d4top(b); rc == 0 && !d4eof(b); rc = d4skip(b, 1)) {
      if (panel && ++seen % 100 == 0) panel->SetPos(seen);
      const std::string dept = FieldBytes(f.depcod);
      if (dept == "    ") continue;
      const bool isDepartment = d4seekN(tab, dept.c_str(), 4) == 0 && !d4eof(tab);
      if (isDepartment || !AllZero(f)) continue;
      if (LockRecord(b, 0) == 0) {
        d4delete(b);
        d4unlock(b);
      }
    }
  }
  if (info != nullptr && d4recCount(info) > 0 && count != stored && d4go(info, 1) == 0 && LockRecord(info, 0) == 0) {
    f4assignLong(GetFldISINFO(*db)->glpostcnt, count);
    d4write(info, 1, 0);
    d4unlock(info);
  }
  CloseISINFO(*db);
  runEnd();
  if (purge) {
    ShowInfoBox(kMsgRebuildPurged);
    if (panel) panel->SetPos(0);
  }
}

void RebuildGlBalancePeriods(CQVData* db, int first, int last, int, ProgressPanelLogic* panel) {
  if (SelectGLACC1(*db) == nullptr || SelectGLBAL1(*db) == nullptr || SelectGLJNL1(*db) == nullptr ||
      SelectGLJNLIT2(*db) == nullptr || SelectISTAB2(*db) == nullptr)
    return;
  if (error4code(&db->cb4) < 0) return;
  RebuildGlPeriodsFromJournal(db, panel, first, last, 0);
}

int RebuildGlBalances(CQVData* db, ProgressPanelLogic* panel) {
  RebuildGlBalancePeriods(db, 1, 12, 0, panel);
  CloseGLACC(*db);
  CloseGLBAL(*db);
  CloseGLJNL(*db);
  CloseGLJNLIT(*db);
  CloseISTAB(*db);
  return 0;
}
