// All-or-nothing saves: the write scope over the undo file of data/undofile.h.
#include "data/writescope.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "base/messages.h"
#include "data/actlog.h"
#include "data/qvdata.h"
#include "data/recordlock.h"
#include "data/undofile.h"
#include "engine/writehook.h"
#include "engine/xbase.h"

namespace {

constexpr int kMsgSavePutBack = 580;
constexpr int kMsgSaveAfterPutBack = 9941;
constexpr int kMsgUndoKept = 639;
// Why an undo file is kept, in the user's language (UndoProblem order).
constexpr int kMsgUndoReasons[] = {649, 648, 641, 642, 643, 644, 645, 646, 647, 9942};

std::string messageText(int number, ...) {
  va_list args;
  va_start(args, number);
  std::string text = FormatMessageText(MessageText(MessageFileKind::Application, number), &args);
  va_end(args);
  return text;
}

std::string reasonText(UndoProblem problem, const std::string& table, const std::string& detail) {
  return messageText(kMsgUndoReasons[static_cast<int>(problem)], table.c_str(), detail.c_str());
}

// Runs f with the engine's pending error put aside, then puts it back: the
// caller's failure stays what it was.
template <typename F>
auto withErrorAside(CODE4* cb, F f) {
  int pending = error4set(cb, 0);
  auto result = f();
  if (pending != 0) error4set(cb, pending);
  return result;
}

struct Writer {
  DATA4* d;
  CODE4* cb;
  std::string alias;
};

struct Table {
  std::string path;
  CODE4* cb = nullptr;
  DATA4* reader = nullptr;  // a second handle for the way back, opened on failure only
  std::vector<Writer> writers;
  std::vector<int> memos;
};

struct Kept {
  int table;
  long rec;
  bool appended;
  size_t imageAt;  // the stored bytes, in the save's images
  std::vector<std::string> memoTexts;
};

// Dead saves this process put back: a save that began before one may
// hold what it read of that save's records.
unsigned long g_putBacks = 0;

// The number the last outermost save got (WriteScope::Current).
std::atomic<unsigned long> g_saveNumbers{0};

struct Save {
  std::string folder;
  unsigned long number = 0;
  unsigned long putBacks = 0;
  // Locks taken after this are the save's own; older ones are its caller's.
  unsigned long long lockMark = 0;
  int depth = 1;
  bool failed = false;
  bool locks = false;
  int spare = -1;  // whether the last save's file waits in the folder, once asked
  int writes = 0;
  undo::File file;
  // Entries not in the file yet: their changes have not reached the disk.
  std::string pending;
  std::vector<Table> tables;
  std::vector<Writer> lockers;  // handles locked through LockRecord / LockTable
  std::map<std::pair<int, long>, bool> kept;  // records kept, appended or not
  std::vector<Kept> order;                    // in the order they were kept
  std::string images;                         // the before-images of order, one after another
  // One change's entries and the record bytes it writes.
  std::string entries, after;

  // A thread's saves follow one another through one Save: each begins
  // empty, its buffers keeping the room the last one grew them to.
  void begin(const char* in) {
    folder = in != nullptr && *in ? in : (*is_path ? is_path : ".");
    number = g_saveNumbers.fetch_add(1, std::memory_order_relaxed) + 1;
    putBacks = g_putBacks;
    lockMark = d4lockMark();
    depth = 1;
    failed = locks = false;
    spare = -1;
    writes = 0;
    pending.clear();
    tables.clear();
    lockers.clear();
    kept.clear();
    order.clear();
    images.clear();
  }
  // What a large save grew is not kept for the next.
  void end() {
    constexpr size_t kKeptRoom = 64 * 1024;
    if (pending.capacity() > kKeptRoom) std::string().swap(pending);
    if (images.capacity() > kKeptRoom) std::string().swap(images);
    if (entries.capacity() > kKeptRoom) std::string().swap(entries);
    if (order.capacity() * sizeof(Kept) > kKeptRoom) std::vector<Kept>().swap(order);
  }
};

// One interface thread saves; a save of another thread would have its own.
thread_local Save* g_save = nullptr;
thread_local std::unique_ptr<Save> g_lastSave;  // ended; its buffers serve the next
WriteScopeTestHook g_hook = nullptr;

// Dead saves put back by the check before a write, for the activity log:
// written once no save is in progress.
thread_local bool g_checking = false;
std::vector<std::string> g_putBackNames;

void logPutBacks() {
  if (g_save != nullptr || g_putBackNames.empty() || qv.cb4.state == nullptr) return;
  auto names = std::move(g_putBackNames);
  g_putBackNames.clear();
  for (const std::string& n : names) WriteActivityLog(&qv, kMsgSavePutBack, n.c_str());
}

// Once per kept file and reason in a run.
void reportKept(const UndoRecovery& found) {
  static std::set<std::string> reported;
  for (const UndoRecovery::KeptFile& kept : found.kept)
    if (reported.insert(kept.path + kept.reason).second)
      ShowErrorBox(kMsgUndoKept, kept.path.c_str(), reasonText(kept.problem, kept.table, kept.detail).c_str());
}

bool knownTable(const Save& s, DATA4* d) {
  const char* file = d4fileName(d);
  return file != nullptr && std::any_of(s.tables.begin(), s.tables.end(), [&](const Table& t) { return t.path == file; });
}

// The first change of a table whose record the caller locked, or of one
// appended to, looks for dead saves over it first, unless the save's own
// lock helpers looked after its last lock: the records the caller locked
// before the save were looked at when their lock was had, maybe long ago.
int lookBeforeFirstChange(const Save& s, DATA4* d) {
  if (knownTable(s, d) || HotSavesLookedSince(d4fileName(d), s.lockMark)) return 0;
  return PutBackDeadSaves(d);
}

int failSave(Save& s, int rc) {
  s.failed = true;
  return rc == 0 ? -1 : rc;
}

// The table of a handle in this save: known by its file, so a second
// handle on the same table shares its kept records.
int tableFor(Save& s, DATA4* d, std::string& entries) {
  const char* file = d4fileName(d);
  if (file == nullptr) return -1;
  for (size_t i = 0; i < s.tables.size(); ++i) {
    Table& t = s.tables[i];
    if (t.path != file) continue;
    if (std::none_of(t.writers.begin(), t.writers.end(), [&](const Writer& w) { return w.d == d; }))
      t.writers.push_back({d, d->codeBase, d4alias(d)});
    return static_cast<int>(i);
  }
  Table t;
  t.path = file;
  t.cb = d->codeBase;
  t.writers.push_back({d, d->codeBase, d4alias(d)});
  t.memos = undo::MemoFields(d);
  undo::AddTable(entries, static_cast<int>(s.tables.size()), d, t.memos, s.folder);
  s.tables.push_back(std::move(t));
  return static_cast<int>(s.tables.size() - 1);
}

// A dead save put back while this one runs may have changed records the
// caller read before (a card line of the dead save, since marked deleted):
// nothing computed from them is written. The save is refused whole and
// the user saves again from what is on file now.
int refuseAfterPutBack(Save& s) {
  if (g_putBacks == s.putBacks) return 0;
  if (!s.failed) ShowErrorBox(kMsgSaveAfterPutBack);
  return failSave(s, -1);
}

// The engine is about to change a file: the entries kept so far go first,
// in one write. A failure fails that change and the save.
int writePending(void* data) {
  Save& s = *static_cast<Save*>(data);
  if (s.pending.empty()) return 0;
  const bool written = s.file.Append(s.folder, s.pending);
  s.pending.clear();
  if (written) return 0;
  s.failed = true;
  return -1;
}

// The entries of a change, in the undo file before the change is on disk.
// Those of an append, deletion or recall, which a save's batch keeps in
// memory until its flush, may wait for the engine's next write to a file (then
// the entries of many changes go in one write); the others go now, with
// any waiting before them. The save's first go now too unless the file of
// the thread's last save waits in the folder: a folder the file cannot be
// made in refuses the save before any change.
bool keepEntries(Save& s, const std::string& entries, bool mayWait) {
  s.pending += entries;
  if (mayWait && !s.file.IsOpen() && s.spare < 0) s.spare = undo::File::SpareIn(s.folder) ? 1 : 0;
  if (mayWait && (s.file.IsOpen() || s.spare == 1)) {
    code4beforeNextWrite(&writePending, &s);
    return true;
  }
  code4beforeNextWrite(nullptr, nullptr);
  const bool written = s.file.Append(s.folder, s.pending);
  s.pending.clear();
  return written;
}

enum class Change { Write, Delete, Recall };

constexpr int kLockRounds = 20;

int changeRecord(DATA4* d, long rec, Change how) {
  if (g_save == nullptr || d == nullptr) return -1;
  Save& s = *g_save;
  if (s.failed) return -1;
  const int n = ++s.writes;
  if (rec < 1) return failSave(s, -1);

  // The record stays ours until the save ends. One the caller did not lock
  // gets one try, never a wait, after any dead save over the table is back.
  if (d4lockTest(d, rec) <= 0) {
    // Looked at once the lock is had (see LockRecord): a dead save over the
    // table is put back with the lock let go, then the lock is taken again.
    for (int round = 0;; ++round) {
      const unsigned long long mark = d4lockMark();
      int rc = d4lock(d, rec);
      if (rc != 0) return failSave(s, rc);
      if (round == kLockRounds || !HotSavesWait(d4fileName(d))) break;
      d4unlockAfter(d, mark);
      if (PutBackDeadSaves(d) != 0) return failSave(s, -1);
    }
  } else if (lookBeforeFirstChange(s, d) != 0) {
    return failSave(s, -1);
  }
  s.locks = true;
  if (refuseAfterPutBack(s) != 0) return -1;

  std::string& entries = s.entries;
  entries.clear();
  int table = tableFor(s, d, entries);
  if (table < 0) return failSave(s, -1);
  Table& t = s.tables[static_cast<size_t>(table)];
  const size_t width = static_cast<size_t>(d4recWidth(d));
  if (s.kept.find({table, rec}) == s.kept.end()) {
    // Read as stored, beside the caller's buffer, each memo once.
    Kept k{table, rec, false, s.images.size(), {}};
    s.images.resize(k.imageAt + width);
    char* image = s.images.data() + k.imageAt;
    int rc = d4recordStored(d, rec, image);
    if (rc != 0) return failSave(s, rc);
    for (int j : t.memos) {
      long len = 0;
      const char* text = f4memoStored(d4fieldJ(d, j), image, &len);
      if (text == nullptr) return failSave(s, error4code(t.cb));
      k.memoTexts.emplace_back(text, static_cast<size_t>(std::max(0L, len)));
    }
    if (error4code(t.cb) < 0) return failSave(s, error4code(t.cb));
    undo::AddBefore(entries, table, rec, std::string_view(image, width), k.memoTexts);
    s.kept[{table, rec}] = false;
    s.order.push_back(std::move(k));
  }
  s.after.assign(d4record(d), width);
  if (how == Change::Delete) s.after[0] = '*';
  if (how == Change::Recall) s.after[0] = ' ';
  undo::AddWritten(entries, table, rec, s.after);
  // The before-image is in the file before the change it protects.
  if (!keepEntries(s, entries, how != Change::Write)) return failSave(s, -1);

  if (g_hook != nullptr && g_hook(n, WriteScopeStage::BeforeChange) != 0) return failSave(s, -1);
  // A save's deletions and recalls reach the table and its index together,
  // at its end (or before it waits for a lock): the index is committed once
  // for all of them.
  if (how != Change::Write) d4batchToFlush(d);
  int rc = how == Change::Write ? d4write(d, rec, 0) : how == Change::Delete ? d4delete(d) : d4recall(d);
  if (rc != 0) return failSave(s, rc);
  if (g_hook != nullptr) g_hook(n, WriteScopeStage::AfterChange);
  return 0;
}

// A handle is touched only while it is still open in its engine.
bool stillOpen(CODE4* cb, DATA4* d, const std::string& alias) { return code4data(cb, alias.c_str()) == d; }

// The second handle puts records back without moving the caller's handles
// or touching their buffers. A save that succeeds never needs it.
DATA4* readerFor(Table& t) {
  if (t.reader != nullptr) return t.reader;
  for (Writer& w : t.writers) {
    if (!stillOpen(w.cb, w.d, w.alias)) continue;
    t.reader = withErrorAside(w.cb, [&] { return d4openClone(w.d); });
    if (t.reader == nullptr) continue;
    t.cb = w.cb;
    // Named so that nothing looking for the table by its alias finds it.
    d4aliasSet(t.reader, "~UNDO");
    break;
  }
  return t.reader;
}

// Every kept record back in reverse order, through the second handles;
// why the first that could not be put back failed goes to reason.
bool rollBack(Save& s, std::string* reason) {
  bool ok = true;
  auto failed = [&](const Table& t, const Kept& k) {
    if (ok) *reason = reasonText(UndoProblem::WriteBack, undo::TableName(t.path), std::to_string(k.rec));
    ok = false;
  };
  for (auto it = s.order.rbegin(); it != s.order.rend(); ++it) {
    Table& t = s.tables[static_cast<size_t>(it->table)];
    if (readerFor(t) == nullptr) {
      failed(t, *it);
      continue;
    }
    int rc = withErrorAside(t.cb, [&] {
      const std::string_view image =
          it->appended ? std::string_view()
                       : std::string_view(s.images).substr(it->imageAt, static_cast<size_t>(d4recWidth(t.reader)));
      int r = undo::PutBack(t.reader, t.memos, it->rec, it->appended, image, it->memoTexts);
      return r == 0 && error4code(t.cb) < 0 ? error4code(t.cb) : r;
    });
    if (rc != 0) failed(t, *it);
  }
  return ok;
}

int endSave(Save& s) {
  // A handle with its table locked, or that appended, deleted or recalled
  // for the save, batches its index pages, record count and those records
  // until a flush: they are on disk before the undo file may go, so
  // a save is never final with part of it still in memory. A flush that
  // fails puts the save back.
  bool flushed = true;
  for (Table& t : s.tables)
    for (Writer& w : t.writers)
      if (stillOpen(w.cb, w.d, w.alias) && withErrorAside(w.cb, [&] { return d4flush(w.d); }) != 0) flushed = false;
  const bool commit = !s.failed && flushed;
  // Whatever reached the disk has its entries in the file by now; the rest
  // never happened.
  code4beforeNextWrite(nullptr, nullptr);
  s.pending.clear();
  std::string reason;
  if (commit || rollBack(s, &reason)) {
    s.file.Remove();
  } else if (s.file.IsOpen()) {
    std::string path = s.file.path();
    s.file.Keep();
    ShowErrorBox(kMsgUndoKept, path.c_str(), reason.c_str());
  }
  for (Table& t : s.tables) {
    for (Writer& w : t.writers) {
      if (!stillOpen(w.cb, w.d, w.alias)) continue;
      withErrorAside(w.cb, [&] {
        // A buffer a failed write left changed must not be stored behind
        // the scope's back by the next move.
        if (!commit) d4changed(w.d, 0);
        // A form holding its document across an edit keeps it.
        return d4unlockAfter(w.d, s.lockMark);
      });
    }
    if (t.reader != nullptr) withErrorAside(t.cb, [&] { return d4close(t.reader); });
    t.reader = nullptr;
  }
  // A record locked for the save and found unchanged is let go too.
  for (Writer& w : s.lockers)
    if (stillOpen(w.cb, w.d, w.alias)) withErrorAside(w.cb, [&] { return d4unlockAfter(w.d, s.lockMark); });
  return commit ? 0 : -1;
}

}  // namespace

void NoteScopeLock(DATA4* d) {
  if (g_save == nullptr || d == nullptr) return;
  for (const Writer& w : g_save->lockers)
    if (w.d == d) return;
  g_save->lockers.push_back({d, d->codeBase, d4alias(d)});
}

int PutBackDeadSaves(DATA4* d) {
  if (d == nullptr || g_checking) return 0;
  g_checking = true;
  UndoRecovery found;
  int rc = PutBackHotSaves(d4fileName(d), &found);
  g_checking = false;
  if (!found.restored.empty()) ++g_putBacks;
  g_putBackNames.insert(g_putBackNames.end(), found.restored.begin(), found.restored.end());
  reportKept(found);
  logPutBacks();
  return rc;
}

WriteScope::WriteScope(const char* folder) {
  if (g_save != nullptr) {
    ++g_save->depth;
    return;
  }
  std::unique_ptr<Save> s = std::move(g_lastSave);
  if (!s) s = std::make_unique<Save>();
  s->begin(folder);
  g_save = s.release();
}

WriteScope::~WriteScope() {
  if (ended_ || g_save == nullptr) return;
  g_save->failed = true;
  Commit();
}

int WriteScope::Commit() {
  if (ended_ || g_save == nullptr) return result_;
  ended_ = true;
  Save& s = *g_save;
  if (s.depth > 1) {
    --s.depth;
    result_ = s.failed ? -1 : 0;
    return result_;
  }
  result_ = endSave(s);
  s.end();
  g_lastSave.reset(g_save);
  g_save = nullptr;
  logPutBacks();
  return result_;
}

void WriteScope::Fail() {
  if (g_save != nullptr) g_save->failed = true;
}

bool WriteScope::failed() const { return ended_ || g_save == nullptr ? result_ != 0 : g_save->failed; }

bool WriteScope::Active() { return g_save != nullptr; }

bool WriteScope::HoldsLocks() { return g_save != nullptr && g_save->locks; }

unsigned long WriteScope::Current() { return g_save != nullptr ? g_save->number : 0; }

int WriteScope::Write(DATA4* d, long rec) {
  if (rec == 0) return Append(d);
  return changeRecord(d, rec, Change::Write);
}

int WriteKeepingFiled(WriteScope& save, DATA4* d, std::initializer_list<FIELD4*> kept) {
  if (d == nullptr) return -1;
  const long rec = d4recNo(d);
  const std::string buffer(d4record(d), static_cast<size_t>(d4recWidth(d)));
  std::string filed;
  if (d4go(d, rec) != 0) return -1;
  for (FIELD4* f : kept) filed.append(f4ptr(f), static_cast<size_t>(f4len(f)));
  std::memcpy(d4record(d), buffer.data(), buffer.size());
  size_t at = 0;
  for (FIELD4* f : kept) {
    f4assignN(f, filed.data() + at, static_cast<size_t>(f4len(f)));
    at += static_cast<size_t>(f4len(f));
  }
  const int rc = save.Write(d, rec);
  // The buffer as the caller had it; the scope has what it wrote.
  std::memcpy(d4record(d), buffer.data(), buffer.size());
  return rc;
}

int WriteScope::Delete(DATA4* d) { return changeRecord(d, d != nullptr ? d4recNo(d) : -1, Change::Delete); }

int WriteScope::Recall(DATA4* d) { return changeRecord(d, d != nullptr ? d4recNo(d) : -1, Change::Recall); }

int WriteScope::Append(DATA4* d) {
  if (g_save == nullptr || d == nullptr) return -1;
  Save& s = *g_save;
  if (s.failed) return -1;
  const int n = ++s.writes;
  if (lookBeforeFirstChange(s, d) != 0) return failSave(s, -1);

  // The number the record will get holds only under the append lock.
  bool took = false;
  if (d4lockTestAppend(d) <= 0) {
    int rc = LockRecord(d, 1);
    if (rc != 0) return failSave(s, rc);
    took = true;
  }
  auto fail = [&](int rc) {
    if (took) d4unlockAppend(d);
    return failSave(s, rc);
  };
  if (refuseAfterPutBack(s) != 0) return fail(-1);
  long count = d4recCount(d);
  if (count < 0) return fail(static_cast<int>(count));
  const long rec = count + 1;
  std::string& entries = s.entries;
  entries.clear();
  int table = tableFor(s, d, entries);
  if (table < 0) return fail(-1);
  undo::AddAppended(entries, table, rec);
  undo::AddWritten(entries, table, rec, std::string_view(d4record(d), static_cast<size_t>(d4recWidth(d))));
  // The batch keeps the new record back with the count: its entries wait
  // for the engine's next write too.
  if (!keepEntries(s, entries, true)) return fail(-1);
  s.kept[{table, rec}] = true;
  s.order.push_back(Kept{table, rec, true, 0, {}});

  if (g_hook != nullptr && g_hook(n, WriteScopeStage::BeforeChange) != 0) return fail(-1);
  // The save's new records reach the table's count and index together, at
  // its end (or before it waits for a lock).
  d4batchToFlush(d);
  int rc = d4append(d);
  if (rc == 0 && d4recNo(d) != rec) rc = -1;
  if (rc != 0) return fail(rc);
  // The new record stays ours; the append position is free for others.
  d4lock(d, rec);
  s.locks = true;
  if (took) d4unlockAppend(d);
  if (g_hook != nullptr) g_hook(n, WriteScopeStage::AfterChange);
  return 0;
}

void SetWriteScopeTestHook(WriteScopeTestHook hook) { g_hook = hook; }

void RecoverCompanySaves(CQVData* db, const char* folder) {
  // The undo recovery opens the tables shared, which the engine refuses
  // while a killed writer's mark stands: their indexes are rebuilt first.
  // A table another user holds open is named by the engine's refusal.
  RepairInterruptedIndexes(folder, nullptr);
  // A save may also have written the security folder's tables (the rights
  // of a user report): their marks stand in the way of the put-back too.
  if (*sec_path != 0 && folder != nullptr && std::string(sec_path) != folder)
    RepairInterruptedIndexes(sec_path, nullptr);
  UndoRecovery found;
  RecoverInterruptedSaves(folder, &found);
  for (const std::string& names : found.restored)
    if (db != nullptr) WriteActivityLog(db, kMsgSavePutBack, names.c_str());
  // A record changed by someone else: the activity log names it too.
  for (const UndoRecovery::KeptFile& kept : found.kept)
    if (db != nullptr && kept.problem == UndoProblem::ChangedSince)
      WriteActivityLog(db, kMsgUndoKept, kept.path.c_str(), reasonText(kept.problem, kept.table, kept.detail).c_str());
  reportKept(found);
}
