// The period table and the date checks built on it.
#include "data/periods.h"

#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>

#include "base/messages.h"
#include "data/writescope.h"
#include "engine/date4.h"
#include "qvtable_isprd.h"
namespace {

constexpr int kDateLength = 8;

struct Period {
  char start[kDateLength + 1];
  char end[kDateLength + 1];
  int locked;
};

struct PeriodTable {
  Period periods[kPeriodCount];
  int loaded;
  char firstDay[kDateLength + 1];  // start of period 1
  char lastDay[kDateLength + 1];   // end of period 24
};

PeriodTable g_table{};

// The table file as it was when loaded: another program that saves the
// calendar or a lock changes it, and the next query loads it again. Times
// in nanoseconds.
struct FileStamp {
  std::string path;
  long long modified = 0;
  off_t size = 0;
  long long loadedAt = 0;
};
FileStamp g_stamp;

constexpr long long kSecond = 1000000000LL;

bool ReadStamp(const std::string& path, long long* modified, off_t* size) {
  struct stat st {};
  if (path.empty() || stat(path.c_str(), &st) != 0) return false;
  *modified = static_cast<long long>(st.st_mtim.tv_sec) * kSecond + st.st_mtim.tv_nsec;
  *size = st.st_size;
  return true;
}

long long Now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// File times move in coarse steps: a file changed within the second before
// the load may change again without its time moving, so it is read again.
bool ChangedOnDisk() {
  if (g_stamp.path.empty()) return false;
  long long modified = 0;
  off_t size = 0;
  // A file gone (another company, a restore) is read again too.
  if (!ReadStamp(g_stamp.path, &modified, &size)) return true;
  if (modified != g_stamp.modified || size != g_stamp.size) return true;
  return g_stamp.loadedAt - modified <= 2 * kSecond;
}

struct PeriodFields {
  FIELD4* ISPRD_FLD::*start;
  FIELD4* ISPRD_FLD::*end;
  FIELD4* ISPRD_FLD::*lock;
};

// Periods 13 to 24 are the next year's twelve.
constexpr PeriodFields kPeriodFields[kPeriodCount] = {
    {&ISPRD_FLD::beg1, &ISPRD_FLD::end1, &ISPRD_FLD::lock1},
    {&ISPRD_FLD::beg2, &ISPRD_FLD::end2, &ISPRD_FLD::lock2},
    {&ISPRD_FLD::beg3, &ISPRD_FLD::end3, &ISPRD_FLD::lock3},
    {&ISPRD_FLD::beg4, &ISPRD_FLD::end4, &ISPRD_FLD::lock4},
    {&ISPRD_FLD::beg5, &ISPRD_FLD::end5, &ISPRD_FLD::lock5},
    {&ISPRD_FLD::beg6, &ISPRD_FLD::end6, &ISPRD_FLD::lock6},
    {&ISPRD_FLD::beg7, &ISPRD_FLD::end7, &ISPRD_FLD::lock7},
    {&ISPRD_FLD::beg8, &ISPRD_FLD::end8, &ISPRD_FLD::lock8},
    {&ISPRD_FLD::beg9, &ISPRD_FLD::end9, &ISPRD_FLD::lock9},
    {&ISPRD_FLD::beg10, &ISPRD_FLD::end10, &ISPRD_FLD::lock10},
    {&ISPRD_FLD::beg11, &ISPRD_FLD::end11, &ISPRD_FLD::lock11},
    {&ISPRD_FLD::beg12, &ISPRD_FLD::end12, &ISPRD_FLD::lock12},
    {&ISPRD_FLD::beg1ny, &ISPRD_FLD::end1ny, &ISPRD_FLD::lock1ny},
    {&ISPRD_FLD::beg2ny, &ISPRD_FLD::end2ny, &ISPRD_FLD::lock2ny},
    {&ISPRD_FLD::beg3ny, &ISPRD_FLD::end3ny, &ISPRD_FLD::lock3ny},
    {&ISPRD_FLD::beg4ny, &ISPRD_FLD::end4ny, &ISPRD_FLD::lock4ny},
    {&ISPRD_FLD::beg5ny, &ISPRD_FLD::end5ny, &ISPRD_FLD::lock5ny},
    {&ISPRD_FLD::beg6ny, &ISPRD_FLD::end6ny, &ISPRD_FLD::lock6ny},
    {&ISPRD_FLD::beg7ny, &ISPRD_FLD::end7ny, &ISPRD_FLD::lock7ny},
    {&ISPRD_FLD::beg8ny, &ISPRD_FLD::end8ny, &ISPRD_FLD::lock8ny},
    {&ISPRD_FLD::beg9ny, &ISPRD_FLD::end9ny, &ISPRD_FLD::lock9ny},
    {&ISPRD_FLD::beg10ny, &ISPRD_FLD::end10ny, &ISPRD_FLD::lock10ny},
    {&ISPRD_FLD::beg11ny, &ISPRD_FLD::end11ny, &ISPRD_FLD::lock11ny},
    {&ISPRD_FLD::beg12ny, &ISPRD_FLD::end12ny, &ISPRD_FLD::lock12ny},
};

// Eight characters of a date field, blanks where the text is short.
void CopyDateText(char* dst, const char* src) {
  std::memset(dst, ' ', kDateLength);
  dst[kDateLength] = '\0';
  for (int i = 0; src != nullptr && i < kDateLength && src[i] != '\0'; ++i) dst[i] = src[i];
}

// The save the stamp was last looked at in (WriteScope::Current). A save
// asks for the period of every line it posts; it is checked against one
// calendar, the one on disk when it first asked, and the next save looks
// again.
unsigned long g_stampSave = 0;

bool EnsureLoaded() {
  const unsigned long save = WriteScope::Current();
  if (g_table.loaded && (save == 0 || save != g_stampSave) && ChangedOnDisk()) g_table.loaded = 0;
  const bool loaded = LoadPeriodTable(&qv) == 0;
  g_stampSave = loaded ? save : 0;
  return loaded;
}

// Dates compare as their eight characters; a blank date sorts first.
int CompareDates(const char* a, const char* b) { return std::memcmp(a, b, kDateLength); }

bool IsBeforeYearStart(const char* date) {
  char d[kDateLength + 1];
  CopyDateText(d, date);
  return CompareDates(d, g_table.firstDay) < 0;
}

}  // namespace

int LoadPeriodTable(CQVData* db) {
  if (g_table.loaded) return 0;
  if (db == nullptr) return -1;
  bool wasOpen = code4data(&db->cb4, "ISPRD") != nullptr;
  if (!wasOpen) {
    UseISPRD(*db);
    if (error4code(&db->cb4) != 0) return -1;
  }
  DATA4* d = code4data(&db->cb4, "ISPRD");
  if (d == nullptr) return -1;
  g_stamp.path = d4fileName(d) != nullptr ? d4fileName(d) : "";
  ReadStamp(g_stamp.path, &g_stamp.modified, &g_stamp.size);
  g_stamp.loadedAt = Now();
  d4top(d);  // an empty table leaves a blank buffer: no period at all
  ISPRD_FLD* fld = GetFldISPRD(*db);
  for (int n = 0; n < kPeriodCount; ++n) {
    Period& p = g_table.periods[n];
    CopyDateText(p.start, f4str(fld->*kPeriodFields[n].start));
    CopyDateText(p.end, f4str(fld->*kPeriodFields[n].end));
    p.locked = *f4ptr(fld->*kPeriodFields[n].lock) == 'Y' ? 1 : 0;
  }
  g_table.loaded = 1;
  std::memcpy(g_table.firstDay, g_table.periods[0].start, kDateLength + 1);
  std::memcpy(g_table.lastDay, g_table.periods[kPeriodCount - 1].end, kDateLength + 1);
  if (!wasOpen) CloseISPRD(*db);
  return 0;
}

void ReloadPeriodTable(CQVData* db) {
  g_table.loaded = 0;
  LoadPeriodTable(db);
}

namespace {

int PeriodIn(const PeriodTable& table, const char* date) {
  char d[kDateLength + 1];
  CopyDateText(d, date);
  if (date4long(d) <= 0) return -1;
  if (CompareDates(d, table.firstDay) < 0) return -1;
  for (int n = 0; n < kPeriodCount; ++n)
    if (CompareDates(table.periods[n].end, d) >= 0) return n + 1;
  return -1;
}

}  // namespace

int GetPeriodOfDate(const char* date) {
  if (!EnsureLoaded()) return -1;
  return PeriodIn(g_table, date);
}

struct PeriodCalendar::Table : PeriodTable {};

PeriodCalendar::PeriodCalendar() : table_(std::make_unique<Table>()) {
  if (EnsureLoaded()) static_cast<PeriodTable&>(*table_) = g_table;
}

PeriodCalendar::~PeriodCalendar() = default;

int PeriodCalendar::PeriodOf(const char* date) const { return table_->loaded ? PeriodIn(*table_, date) : -1; }

int GetPeriodDates(int n, char* start, char* end) {
  if (n < 1 || n > kPeriodCount) return -1;
  if (!EnsureLoaded()) return -1;
  if (start != nullptr) std::memcpy(start, g_table.periods[n - 1].start, kDateLength);
  if (end != nullptr) std::memcpy(end, g_table.periods[n - 1].end, kDateLength);
  return 0;
}

std::string PeriodStartDate(int n) {
  char start[9] = {};
  return GetPeriodDates(n, start, nullptr) == 0 ? std::string(start, 8) : std::string();
}

std::string PeriodEndDate(int n) {
  char end[9] = {};
  return GetPeriodDates(n, nullptr, end) == 0 ? std::string(end, 8) : std::string();
}

int GetPeriodStatus(int n) {
  if (n < 1 || n > kPeriodCount) return -1;
  // Without the table no period can be called open.
  if (!EnsureLoaded()) return -1;
  return g_table.periods[n - 1].locked;
}

void ShowPeriodRangeError() {
  char first[16];
  char last[16];
  date4format(g_table.firstDay, first, "DD/MM/CCYY");
  date4format(g_table.lastDay, last, "DD/MM/CCYY");
  ShowErrorBox(kMsgDateOutsidePeriods, first, last);
}

int v_datprd(const char* date) {
  int n = GetPeriodOfDate(date);
  if (n < 0) {
    ShowPeriodRangeError();
    return 0;
  }
  if (GetPeriodStatus(n) != 0) {
    ShowErrorBox(kMsgPeriodLocked);
    return 0;
  }
  return 1;
}

int CheckFieldDateInPeriod(FIELD4* f) { return v_datprd(f4str(f)); }

int CheckDateAfterYearStart(FIELD4* f, int strict) {
  EnsureLoaded();
  if (!IsBeforeYearStart(f4str(f)) || strict) {
    int rc = CheckFieldDateInPeriod(f);
    if (strict) return rc;
  }
  return 1;
}

int CheckNoLockedPeriod() {
  EnsureLoaded();
  for (int n = 0; n < kPeriodCount; ++n) {
    if (g_table.periods[n].locked) {
      ShowErrorBox(kMsgLockedPeriodExists, n + 1);
      return 0;
    }
  }
  return 1;
}

int ValidateEntryDate(const char* date, const char* argument, int formMode, int strict) {
  if (argument == nullptr || *argument == '\0') return 0;
  EnsureLoaded();
  if (IsBeforeYearStart(date) && !strict) {
    if (formMode != 1) return 1;
    return AskMessage(kMsgDateBeforeYearStart) ? 1 : 0;
  }
  int rc = v_datprd(date);
  return strict ? rc : 1;
}
