// Ledger balances: GLBAL keeps, per posting account and department, the
// debit and credit totals of each period. The journal is the truth; GLBAL
// is its cache, rebuilt period by period. Journal writers mark periods
// stale; the queries rebuild a stale period (under the record's lock) before
// they answer, and the full rebuild recomputes a range of periods for every
// account and department.
//
// Only lines of vouchers that are posted (not 'U') and not cancelled count.
// Balances are debit-positive and rounded to the satang; movements are not.
// The queries work on the current GLBAL record of db.
#pragma once

#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

struct CQVData;
class ProgressPanelLogic;

constexpr int kMsgRebuildLogHeading = 321;
constexpr int kMsgRebuildPurged = 1602;
constexpr int kMsgRebuildMissingVoucher = 1937;

// Period n (1..24) of key (account 15 + department 4) stale; appends the
// record (all periods stale) when absent, under its append lock after a
// second seek. Joins an open write scope. 0, or -1 when a write failed.
// Without wait a lock held by another user is tried once and the record
// left (after a save was put back: whoever holds it reads the journal as
// it is now).
int MarkBalancePeriodStale(CQVData* db, int n, const char* key, int wait = 1);
// One mark of MarkBalancePeriodsStale: period n (1..24) of key (account 15
// + department 4, then a zero byte). Compared by the key's 19 bytes, then
// the period; a save keeps the marks it made in sets of these.
struct BalancePeriodMark {
  int period;
  char key[20];

  friend bool operator==(const BalancePeriodMark& a, const BalancePeriodMark& b) {
    return a.period == b.period && std::memcmp(a.key, b.key, 19) == 0;
  }
  friend bool operator<(const BalancePeriodMark& a, const BalancePeriodMark& b) {
    const int c = std::memcmp(a.key, b.key, 19);
    return c != 0 ? c < 0 : a.period < b.period;
  }
};
struct BalancePeriodMarkHash {
  size_t operator()(const BalancePeriodMark& m) const {
    return std::hash<std::string_view>{}(std::string_view(m.key, 19)) ^
           static_cast<size_t>(m.period) * 0x9E3779B97F4A7C15ULL;
  }
};
// The marks made as MarkBalancePeriodStale (waiting) makes each, in order,
// as one batch: the records the last marks or the index name are locked
// first, all of them, then looked over for dead saves once and read once;
// a key whose record is not among them goes on its own. 0, or -1 at the
// first mark that failed.
int MarkBalancePeriodsStale(CQVData* db, const BalancePeriodMark* marks, int n);
// Counts the times this process flagged balance periods up to date (a
// period rebuilt): a save that marked a period stale knows it still is
// while this count stands.
unsigned long BalancePeriodsMadeCurrent();

// BEGLY + last year's debits (closing included) - last year's credits.
double GetOpeningBalance(CQVData* db);
// Adds period n's totals to the accumulators (either may be null), after
// rebuilding the period when it is stale. A record another user holds
// locked is answered from the journal without being written.
void GetPeriodTotals(CQVData* db, int n, double* debit, double* credit);
// Periods first..last (last above 24 taken as 24; first at least -11;
// 0..-11 are last year's 12..1). 0, or -1 when first > last.
int GetPeriodRangeTotals(CQVData* db, int first, int last, double* debit, double* credit);
// Rounded balance at the end of period n (opening for 0; 0 below 0).
double GetBalanceAtPeriod(CQVData* db, int n);
// Movements between two dates (CCYYMMDD, inclusive). 0, or -1 for a blank
// account or from after to.
int GetMovementBetweenDates(CQVData* db, const char* from, const char* to, double* debit, double* credit);
// Rounded balance at the end of date.
double GetBalanceAtDate(CQVData* db, const char* date);

// The journal of the current record between two dates. mode 0: into the
// accumulators (zeroed first); 1: into the record's period fields; 2: as 1
// and report missing vouchers to the run log. 0, or -1 when a line lies
// outside the 24 periods (modes 1 and 2; the sum stops there).
int SumJournalForBalance(CQVData* db, const char* start, const char* end, int mode, double* debit,
                         double* credit);

// The full rebuild of periods first..last for every posting account and
// department, from the journal; purge removes department records no longer
// used whose amounts are all zero, then shows message 1602. panel may be
// null. This is what the recalculation window runs. While it can hold the
// journal's headers and lines against other writers (no other user holds a
// voucher), it sums the lines in one pass over the file; otherwise each
// record's lines are walked under that record's lock. Both give the same.
void RebuildGlPeriodsFromJournal(CQVData* db, ProgressPanelLogic* panel, int first, int last, int purge);
// Without purge; flag is accepted for the year-end's call and changes nothing.
void RebuildGlBalancePeriods(CQVData* db, int first, int last, int flag, ProgressPanelLogic* panel);
// Periods 1 to 12, then the ledger tables are closed. 0.
int RebuildGlBalances(CQVData* db, ProgressPanelLogic* panel);

// The rebuild's run log: until the run-log window exists, its lines go to
// this sink (message number and the filled text). Null drops them.
using BalanceRunLogSink = void (*)(int message, const std::string& text);
void SetBalanceRunLogSink(BalanceRunLogSink sink);
// Told once a rebuild run is over (after its last entry), so that a log
// opened for the run is closed. Null: nothing told.
using BalanceRunLogEnd = void (*)();
void SetBalanceRunLogEnd(BalanceRunLogEnd end);
// The program's sink and end, which start-up installs: a rebuild with no
// log open opens a temporary one (heading 321), which its end closes and
// shows.
void BalanceRunLogToRunLog(int message, const std::string& text);
void EndBalanceRunLog();
