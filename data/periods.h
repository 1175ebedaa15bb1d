// The company's 24 accounting periods (ISPRD) kept in memory, the period of a
// date, and the date checks document forms and screens share: a document may
// only be dated inside the periods and not in a locked one.
#pragma once

#include <memory>
#include <string>

struct CQVData;
struct FIELD4;

constexpr int kPeriodCount = 24;

// Message numbers of the checks.
constexpr int kMsgDateOutsidePeriods = 70;  // with the first and last day of the year
constexpr int kMsgPeriodLocked = 1021;
constexpr int kMsgLockedPeriodExists = 310;  // with the number of the first locked period
constexpr int kMsgDateBeforeYearStart = 4303;  // question while adding

// Loads the table from db's ISPRD once; later calls do nothing. Opens ISPRD
// when it is not open in db and closes it again. 0, or -1 when it cannot be
// opened (the engine has shown its error).
int LoadPeriodTable(CQVData* db);
// Forgets the table and loads it again (after the period set-up or a
// company change).
void ReloadPeriodTable(CQVData* db);

// The queries load the table through the global database object first.
// Number of the first period whose end is on or after date (CCYYMMDD); -1 for
// a blank or invalid date, one before period 1 or after period 24, or when
// the table cannot be loaded. A date in a gap between two periods belongs to
// the later one.
int GetPeriodOfDate(const char* date);
// The calendar as loaded when made, for a walk that asks the period of a
// great many dates: PeriodOf answers as GetPeriodOfDate does, without
// looking each time whether the table changed on disk.
class PeriodCalendar {
 public:
  PeriodCalendar();
  ~PeriodCalendar();
  PeriodCalendar(const PeriodCalendar&) = delete;
  PeriodCalendar& operator=(const PeriodCalendar&) = delete;
  int PeriodOf(const char* date) const;

 private:
  struct Table;
  std::unique_ptr<Table> table_;
};
// Copies the eight characters (no zero byte) of period n's start and end
// into the buffers given (either may be null). 0, or -1 when n is outside
// 1..24 or the table cannot be loaded.
int GetPeriodDates(int n, char* start, char* end);
// Period n's start or end as "YYYYMMDD"; empty when GetPeriodDates fails.
std::string PeriodStartDate(int n);
std::string PeriodEndDate(int n);
// 1 locked, 0 open, -1 when n is outside 1..24 or the table cannot be loaded.
int GetPeriodStatus(int n);

// Error box 70 with the start of period 1 and the end of period 24 as
// "DD/MM/CCYY" (in the Buddhist era while the era flag is on).
void ShowPeriodRangeError();

// 1 when date lies in a period that is not locked; otherwise error box 70 or
// 1021 and 0. The screen callback's further arguments play no part.
int v_datprd(const char* date);
// v_datprd on the date field's value in the record buffer.
int CheckFieldDateInPeriod(FIELD4* f);
// A date before the start of period 1 passes unchecked unless strict is set;
// otherwise v_datprd runs and shows its messages, but only with strict set
// does its answer count (else 1).
int CheckDateAfterYearStart(FIELD4* f, int strict);
// 1 when no period is locked; else error box 310 with the first locked
// period's number and 0.
int CheckNoLockedPeriod();

// The date check of document forms. argument is the callback's argument
// text on the screen (null or empty refuses every date); formMode is the
// form's mode (1 while adding). A date before the start of period 1 passes
// without strict, while adding only after question 4303 is answered OK.
// Otherwise v_datprd runs, and only with strict set does its answer count.
int ValidateEntryDate(const char* date, const char* argument, int formMode, int strict);
