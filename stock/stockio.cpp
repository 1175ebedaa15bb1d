/*
 * Writes, appends, deletes and locks single records for the stock code, each change inside a
 * WriteScope. A second handle on a table is served by moving the base handle to its record, doing
 * the work there and restoring the base. Locks are counted from the last ResetStockLockCount so
 * that a test hook can refuse a chosen one.
 */
#include "stock/stockio.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/messages.h"
#include "data/recordlock.h"
#include "data/writescope.h"
#include "engine/xbase.h"
#include "forms/runlog.h"

namespace {

StockLockTestHook g_lockHook = nullptr;
int g_lockCount = 0;
int g_callSerial = 0;

}  // namespace

void GoBackTo(DATA4* d, long rec) {
  if (rec >= 1 && rec <= d4recCount(d)) d4go(d, rec);
}

namespace {

// Whether the buffer holds the record as stored (a table without memos):
// a recalculation finds most lines as they were and need not write them.
bool AsStored(DATA4* d) {
  const long rec = d4recNo(d);
  if (rec < 1 || rec > d4recCount(d)) return false;
  // Memo text lies outside the record, so equal record bytes would not prove it unchanged; such
  // tables are always written.
  for (int j = 1; j <= d4numFields(d); ++j)
    if (f4type(d4fieldJ(d, j)) == 'M') return false;
  const size_t width = static_cast<size_t>(d4recWidth(d));
  std::string stored(width, '\0');
  // A failed read counts as different, so the write goes ahead.
  return d4recordStored(d, rec, stored.data()) == 0 && std::memcmp(stored.data(), d4record(d), width) == 0;
}

}  // namespace

int StockWrite(DATA4* d) {
  if (AsStored(d)) return 0;
  WriteScope scope;
  // Fail comes before Commit, so that Commit returns the failure to the caller.
  if (scope.Write(d, d4recNo(d)) != 0) scope.Fail();
  return scope.Commit();
}

int StockAppend(DATA4* d) {
  WriteScope scope;
  if (scope.Append(d) != 0) scope.Fail();
  return scope.Commit();
}

int StockDelete(DATA4* d) {
  WriteScope scope;
  if (scope.Delete(d) != 0) scope.Fail();
  return scope.Commit();
}

namespace {

// Runs step with base on the clone's record (its stored bytes, then the
// clone's buffer when write), then puts base back where it stood.
template <typename Step>
int ThroughBase(DATA4* base, DATA4* clone, bool write, Step step) {
  long rec = d4recNo(clone);
  if (rec < 1 || rec > d4recCount(base)) return -1;
  long here = d4recNo(base);
  size_t width = static_cast<size_t>(d4recWidth(base));
  // Both buffers are copied first, because moving base replaces its buffer.
  std::string kept(d4record(base), width);
  std::string image(d4record(clone), width);
  int rc = d4go(base, rec);
  if (rc == 0) {
    if (write) std::memcpy(d4record(base), image.data(), width);
    rc = step();
  }
  // Done even when the step failed. The move comes before the copy, as it would otherwise
  // overwrite the kept bytes, unsaved edits included.
  if (here >= 1 && here <= d4recCount(base)) d4go(base, here);
  std::memcpy(d4record(base), kept.data(), width);
  return rc == 0 ? 0 : -1;
}

}  // namespace

int StockLockThrough(DATA4* base, DATA4* clone) {
  long rec = d4recNo(clone);
  int rc = ThroughBase(base, clone, false, [&] { return StockLockRecord(base); });
  // Lock before assigning fields of the clone: this reads its record anew.
  if (rc == 0 && d4go(clone, rec) != 0) rc = -1;
  return rc;
}

int StockWriteThrough(DATA4* base, DATA4* clone) {
  return ThroughBase(base, clone, true, [&] { return StockWrite(base); });
}

int StockLockRecord(DATA4* d) {
  // Counted before the hook is asked, so a hook refusing number 3 stops the third lock since the
  // reset, and LockRecord is not called.
  ++g_lockCount;
  if (g_lockHook != nullptr && g_lockHook(g_lockCount) != 0) return -1;
  return LockRecord(d, 0);
}

void SetStockLockTestHook(StockLockTestHook hook) { g_lockHook = hook; }
void ResetStockLockCount() {
  g_lockCount = 0;
  ++g_callSerial;
}
int StockCallSerial() { return g_callSerial; }

// The arguments must match the message's printf format in type and order, since they pass through
// unchecked.
int StockRunLog(int number, ...) {
  va_list args;
  va_start(args, number);
  const int n = WriteRunLogV(number, args);
  va_end(args);
  return n;
}
