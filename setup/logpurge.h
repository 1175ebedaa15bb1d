// The deletion of old activity-log entries: everything dated before two
// years ahead of the start of period 1 goes, and the log shrinks.
#pragma once

#include <string>

struct CQVData;

constexpr int kLibMsgLogInUse = 4203;
constexpr int kMsgAskPurgeLog = 8900;  // %s cut-off date
constexpr int kLogOldEntriesDeleted = 599;

// The start of period 1 (CCYYMMDD) with its year lowered by 2; "" for a
// date that is not one.
std::string LogCutOffDate(const std::string& period1Start);

// With ISLOG of db locked as a whole (one try: another program appending
// holds it, kLibMsgLogInUse and nothing happens), every entry dated before
// cutOff is deleted from the oldest on, the log packed, and the deletion
// itself logged (599). 0 with *removed the count; kLibMsgLogInUse; -1 when
// the log cannot be opened, written or packed.
int PurgeLogBefore(CQVData& db, const std::string& cutOff, long* removed);
