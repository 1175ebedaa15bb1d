// Deleting old activity-log entries.
#include "setup/logpurge.h"

#include <cstdio>
#include <cstdlib>

#include "data/actlog.h"
#include "data/qvdata.h"
#include "engine/xbase.h"
#include "qvtable_islog.h"
// Works out a cut-off date and deletes the log entries before it. The date is the start of period
// 1 with its year lowered by 2: "20240229" gives "20220228", and text without eight leading digits
// gives "". The purge locks the log, walks it by date and packs it before unlocking.
std::string LogCutOffDate(const std::string& period1Start) {
  if (period1Start.size() < 8) return {};
  for (size_t i = 0; i < 8; ++i)
    if (period1Start[i] < '0' || period1Start[i] > '9') return {};
  const int year = std::atoi(period1Start.substr(0, 4).c_str()) - 2;
  std::string mmdd = period1Start.substr(4, 4);
  // 29 February two years earlier is no date: the day before the 1st of March.
  if (mmdd == "0229") mmdd = "0228";
  char out[16];
  std::snprintf(out, sizeof out, "%04d%s", year, mmdd.c_str());
  return out;
}

int PurgeLogBefore(CQVData& db, const std::string& cutOff, long* removed) {
  *removed = 0;
  DATA4* log = UseISLOG(db);
  if (log == nullptr) return -1;
  if (d4lockAll(log) != 0) {
    error4set(&db.cb4, 0);
    return kLibMsgLogInUse;
  }
  d4tagSelect(log, d4tag(log, "ISLOG1"));
  FIELD4* date = GetFldISLOG(db)->logdat;
  int rc = 0;
  for (int at = d4top(log); at == 0 && !d4eof(log); at = d4skip(log, 1)) {
    const std::string d(f4ptr(date), static_cast<size_t>(f4len(date)));
    // Dates as CCYYMMDD compare as text in calendar order, and the tag runs oldest first, so the
    // first later entry ends the work.
    if (d >= cutOff) break;
    if (d4deleted(log)) continue;
    if (d4delete(log) != 0) {
      rc = -1;
      break;
    }
    ++*removed;
  }
  // d4delete only marks entries; packing removes them, and is skipped after a failed deletion.
  if (rc == 0 && d4pack(log) != 0) rc = -1;
  d4unlock(log);
  if (rc == 0) WriteCompanyLog(&db, kLogOldEntriesDeleted);
  return rc;
}
