// The program's only lock wait: a record (or the append position) is tried
// every 100 ms behind the lock-wait window until it is had or the user gives
// up. Only a lock held by someone else is worth waiting for; anything else
// ends the wait at once.
#include "data/recordlock.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "data/recordat.h"
#include "data/undofile.h"
#include "data/writescope.h"
#include "engine/xbase.h"

namespace {

LockWaitPresenter* g_presenter = nullptr;
// The window belongs to the thread that installed it; a worker waits unattended.
std::thread::id g_presenterThread;

// Set while a wait runs. The window lets the user's events run between
// attempts; a command reaching a form then must not start a second wait
// inside the first, so it gets one try only.
bool g_waiting = false;

constexpr int kRetryMilliseconds = 100;
// Without a window nobody can cancel: an unattended wait gives up.
constexpr auto kUnattendedLimit = std::chrono::seconds(30);
// A save that holds records a failure must put back never waits for the
// user: it retries quietly for a moment, then gives up and puts them back.
constexpr auto kInSaveLimit = std::chrono::seconds(2);

struct WaitingScope {
  WaitingScope() { g_waiting = true; }
  ~WaitingScope() { g_waiting = false; }
};

int tryLock(DATA4* d, int append, long rec) { return append ? d4lockAppend(d) : d4lock(d, rec); }

// A failure other than a refusal. An error this very call raised has been
// shown by the engine already; one that was pending before (every call then
// answers e4codeBase without a word) or an unexpected answer is shown here,
// in the engine's box, without changing the engine's error state.
void reportFailure(DATA4* d, int result, long rec, int errorBefore) {
  CODE4* cb = d->codeBase;
  int now = error4code(cb);
  if (now < 0 && errorBefore >= 0) return;
  int code = now < 0 ? now : result;
  int saved = error4set(cb, 0);
  error4describe(cb, code, rec, "Record lock failed:", d4alias(d));
  error4set(cb, saved);
}

}  // namespace

void SetLockWaitPresenter(LockWaitPresenter* presenter) {
  g_presenter = presenter;
  g_presenterThread = std::this_thread::get_id();
}

namespace {

// Tries until the lock is had, a failure other than a refusal, or the user
// gives up in the lock-wait window (which opens at the first refusal and
// shows the record shown() names, asked only then). tryOnce gives the
// engine's lock result.
template <typename Shown, typename Try>
int waitForLock(DATA4* d, Shown shown, int errorBefore, Try tryOnce) {
  const bool nested = g_waiting;
  const bool inSave = WriteScope::HoldsLocks();
  LockWaitPresenter* window = nullptr;
  int attempt = 0;
  auto started = std::chrono::steady_clock::now();
  int rc;
  for (;;) {
    rc = tryOnce();
    if (rc == 0) break;
    if (rc != r4locked) {
      reportFailure(d, rc, shown(), errorBefore);
      break;
    }
    if (nested) break;
    const bool attended = g_presenter != nullptr && std::this_thread::get_id() == g_presenterThread;
    if (inSave || (!attended && window == nullptr)) {
      auto limit = inSave ? kInSaveLimit : kUnattendedLimit;
      if (std::chrono::steady_clock::now() - started >= limit) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(kRetryMilliseconds));
      continue;
    }
    if (window == nullptr) {
      window = g_presenter;
      window->beep();
      window->open(c4getHWnd(d->codeBase), d4alias(d), shown());
    }
    WaitingScope waiting;
    window->nextAttempt(attempt++);
    if (window->isCancelled()) break;
    window->pause(kRetryMilliseconds);
    // The pause lets events run: a Cancel pressed meanwhile tries no more.
    if (window->isCancelled()) break;
  }
  if (window) window->close();
  return rc;
}

// A dead save over the table is put back before anyone writes under a lock
// of it. The look comes after the lock is had: a saver that died before
// then has already let its locks go and is seen, one that dies later did
// not hold what was locked. When one is found the lock had is let go again
// until the save is back (the put-back needs those records). The look costs
// one read while nothing changed.
template <typename Lock>
int lockAfterDeadSaves(DATA4* d, Lock lock) {
  constexpr int kRounds = 20;
  for (int round = 0;; ++round) {
    const unsigned long long mark = d4lockMark();
    int rc = lock();
    if (rc == 0) NoteScopeLock(d);
    // Nothing newly locked (all held here already): no dead saver held it.
    if (rc == 0 && d4lockMark() == mark) return rc;
    if (rc != 0 || round == kRounds || !HotSavesWait(d4fileName(d))) return rc;
    d4unlockAfter(d, mark);
    if (PutBackDeadSaves(d) != 0) return -1;
  }
}

}  // namespace

int LockRecord(DATA4* d, int append) {
  if (d == nullptr) return -1;
  const int errorBefore = error4code(d->codeBase);
  long rec = 0;
  if (!append) {
    rec = d4recNo(d);
    // After the last record there is nothing to lock either.
    if (rec < 1 || d4eof(d)) return -1;
  }
  // The append position is shown only when the lock is refused: the lock
  // reads the count itself.
  auto shown = [&] {
    if (!append) return rec;
    const long count = d4recCount(d);
    return count < 0 ? 0 : count + 1;
  };
  // A record locked just now may have been changed by its last holder.
  const bool reread = !append && d4lockTest(d, rec) <= 0;
  int rc = lockAfterDeadSaves(d, [&] { return waitForLock(d, shown, errorBefore, [&] { return tryLock(d, append, rec); }); });
  if (rc == 0 && reread) {
    int read = d4go(d, rec);
    if (read < 0) rc = read;
  }
  return rc;
}

int LockRecordNumber(DATA4* d, long rec, int wait) {
  if (d == nullptr || rec < 1) return -1;
  const int errorBefore = error4code(d->codeBase);
  int rc = lockAfterDeadSaves(d, [&] {
    return wait ? waitForLock(d, [&] { return rec; }, errorBefore, [&] { return d4lock(d, rec); }) : d4lock(d, rec);
  });
  if (rc != 0) return rc;
  // The first read under the lock goes to the disk; one held already reads
  // what this handle last read or wrote of it.
  return GoRecordNumber(d, rec);
}

int GoRecordNumber(DATA4* d, long rec) {
  CODE4* cb = d->codeBase;
  const int showMissing = cb->errGo;
  cb->errGo = 0;
  const int rc = d4go(d, rec);
  cb->errGo = showMissing;
  return rc;
}

int LockRecordNumbers(DATA4* d, const long* recs, int n, int wait) {
  if (d == nullptr || n < 0 || (n > 0 && recs == nullptr)) return -1;
  std::vector<long> sorted(recs, recs + n);
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  if (!sorted.empty() && sorted.front() < 1) return -1;
  const int errorBefore = error4code(d->codeBase);
  const unsigned long long before = d4lockMark();
  int rc = lockAfterDeadSaves(d, [&] {
    for (size_t i = 0; i < sorted.size();) {
      size_t j = i + 1;
      while (j < sorted.size() && sorted[j] == sorted[j - 1] + 1) ++j;
      const long first = sorted[i], count = static_cast<long>(j - i);
      auto once = [&] { return count > 1 ? d4lockRun(d, first, count) : d4lock(d, first); };
      const int r = wait ? waitForLock(d, [&] { return first; }, errorBefore, once) : once();
      if (r != 0) return r;
      i = j;
    }
    return 0;
  });
  if (rc != 0) {
    // The runs had before the refusal: the save lets them go at its end.
    if (WriteScope::Active())
      NoteScopeLock(d);
    else
      d4unlockAfter(d, before);
    return rc;
  }
  return d4readRecords(d, sorted.data(), static_cast<int>(sorted.size()), nullptr);
}

long RecordNumberOfKey(DATA4* d, const char* key, int len) {
  if (d == nullptr || key == nullptr) return 0;
  TAG4* tag = d4tagSelected(d);
  if (tag == nullptr) tag = d4tagDefault(d);
  if (tag == nullptr || tfile4seek(tag, key, len) != 0) return 0;
  return std::max(0L, tfile4recNo(tag));
}

// The key of a record: the table's file, a zero byte, the key bytes. Made
// in the one buffer kept for it, since it is asked for at every save.
const std::string& KnownRecordNumbers::nameOf(DATA4* d, const char* key, int len) {
  const char* file = d4fileName(d);
  name_.assign(file != nullptr ? file : "");
  name_.push_back('\0');
  name_.append(key, static_cast<size_t>(len));
  return name_;
}

long KnownRecordNumbers::find(DATA4* d, const char* key, int len) {
  std::lock_guard<std::mutex> hold(guard_);
  auto at = records_.find(nameOf(d, key, len));
  return at != records_.end() ? at->second : 0;
}

void KnownRecordNumbers::remember(DATA4* d, const char* key, int len, long rec) {
  std::lock_guard<std::mutex> hold(guard_);
  if (rec > 0)
    records_[nameOf(d, key, len)] = rec;
  else
    records_.erase(nameOf(d, key, len));
}

int LockTable(DATA4* d) {
  if (d == nullptr) return -1;
  const int errorBefore = error4code(d->codeBase);
  return lockAfterDeadSaves(d, [&] { return waitForLock(d, [] { return 0L; }, errorBefore, [&] { return d4lockAll(d); }); });
}
