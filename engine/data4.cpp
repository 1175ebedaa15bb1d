// Table handles: opening, creating, closing, moving through records in
// record order, writing, deleting, packing, and record, append and file
// locks. Moves never write: only d4write, d4delete and d4recall do.
//
// Write order. A process may be killed (or the power fail) between any two
// writes, so every change is ordered so that what a kill leaves is either
// the state before, the state after, or a mark the next open acts on:
//
//  * Change mark: byte 14 of the DBF header (zero in every table at rest;
//    dBASE IV's "incomplete transaction" byte) is raised while a change that
//    spans the table and its indexes is in progress. The writer holds the
//    index locks from before its first write to after its last, so one
//    writer at a time owns the mark: it raises it first and lowers it last,
//    unless it found it raised already (a killed writer's, which stays). A
//    mark found raised while the index locks are free was left by a killed
//    writer: opening the production index then rebuilds it when the table
//    is held exclusively, and otherwise refuses the index naming the table,
//    so the user rebuilds it. Exclusive handles raise it once and lower it
//    at close.
//  * Append: mark; memo blocks (new ones at the end of the memo file); the
//    record and the 0x1A after it (beyond the count: invisible); the count;
//    each index's keys under its lock; unmark. Without indexes no mark is
//    needed: before the count is written the record does not exist.
//  * Rewrite: mark; a changed memo into new blocks, never over the blocks
//    the record on disk points to (old blocks are left unused: a kill may
//    leak them, never share them); the record; the tags' old keys out and
//    new keys in; unmark.
//  * Pack, zap: with the table to itself (exclusive, or shared when nobody
//    else has it open), the kept records go into a new file beside the
//    table (raised mark in its header), which is synced and renamed over
//    the table; the index is rebuilt into a new file renamed over the old
//    one (index4.cpp); then the mark is cleared. A kill leaves the old
//    table or the packed one (with the mark when its index may be old). The
//    memo file is kept: the packed records point into it as before, and two
//    files cannot be swapped in one step. A table others hold open is still
//    compacted in place, as they must go on seeing it.
//  * New files (tables, memo files, indexes) are written under a temporary
//    name opened with O_EXCL | O_NOFOLLOW and renamed into place.
//  * Batches: with `optimizeWrite` on, a handle that has the table to itself
//    (exclusive, or under its file lock) keeps the index locks and the
//    raised mark from its first write until d4flush (d4unlock,
//    d4unlockAppend and d4close flush), buffers the index pages meanwhile
//    (written out early when the buffer grows past a quarter of the page
//    cache, still under the mark) and writes the count once: count, index
//    pages, index counters, then the mark lowered, then the locks released.
//    A save's batch in shared use (d4batchToFlush; see saveBatching() for
//    what others then see and wait for) holds the index locks from its
//    first append, deletion or recall on, but raises no mark until its
//    flush: its new records lie past the count and the deleted and
//    recalled records (ones it holds locked) wait in memory, so a kill
//    before the flush leaves the table and index as they were; the flush
//    raises the mark, writes the count, those records in record order, the
//    index pages and counters, and lowers it. It keeps the append position
//    it appended at till then, and ends early before its thread waits for
//    a lock. While an index lock is held, new entries of tags that are not
//    unique wait in a queue and go into the tree in key order at the tag's
//    next read or change, or when the index commits (before its pages are
//    written); one that cannot be put in fails that commit, so the mark
//    stays. A rewrite that changes no byte a tag's key or condition reads
//    leaves the tags, the index locks, the counter and the mark alone.
//    Other records are written at once. Without a batch a single write's
//    index pages are written before its mark is lowered.
//
// What reads see. With the table to itself (opened exclusive or deny-write,
// or under this handle's file lock, and `optimize` on) a handle reads
// records 64 KB ahead and keeps the record count. In plain shared use a
// move that is not a skip (go, top, bottom, seek) and the first read of a
// record after a lock read the count and the record from the disk, so they
// see every write committed before them. A move in tag order that lands
// within the count known skips the count (the index, checked against its
// counter, names only records whose count was written before their keys).
// A record this handle holds locked is read from the disk once: what was
// read after the lock was taken, or written through this handle since,
// stands for the disk until the lock goes (heldRecord), and so does the
// count for it. That is safe because others write a record only under its
// lock, nobody shortens a table while anyone holds a lock in it (pack and
// zap need it to themselves), and a write through any other handle of this
// process (a clone putting a save back) drops the image. A record its
// save's batch keeps back is read as the batch has it; another handle of
// the process that reads the table first ends that batch. A skip is a walk:
// in record order it reads ahead by one 64 KB buffer it filled itself
// (records may show as they were when the buffer was read) and keeps the
// count until it reaches the last record it knew; in tag order it steps
// through the index leaf it holds without checking the change counter and
// the record it lands on must still carry that entry's key (in plain shared
// use), else the step is taken again after the counter check. Its records
// come, while nobody else can write the table, from one batch read ahead
// in record order a few calls per thousand records (readBatch); in plain
// shared use each is read as a go reads it. Once the walk is long, its
// records, index pages and counter come from read-only views of the files
// that share the system's cache (File::readViewed): each copy is what a
// read at that moment would give, so another user's write is seen exactly
// when a go would see it, and a walk over scattered records costs no call
// per record.
#include <algorithm>
#include <cctype>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "engine/index4.h"
#include "engine/internal.h"
#include "engine/memo4.h"

namespace xb {

namespace {

// Bumped by every write in the process, so a handle's read-ahead never
// outlives a write made through another handle of the same file.
std::atomic<uint64_t> g_writeGeneration{0};

// Counts the locks the process takes: a lock's number tells a save's own
// locks from those its caller held before (d4unlockAfter).
std::atomic<uint64_t> g_lockSerial{0};
uint64_t nextLockSerial() { return g_lockSerial.fetch_add(1, std::memory_order_relaxed) + 1; }

constexpr size_t kReadAhead = 64 * 1024;

// The writes of the process to each table file, shared by every handle on
// it (clones and other engines alike): a record image a handle keeps under
// its lock holds only while no other handle here wrote the file.
std::shared_ptr<std::atomic<uint64_t>> fileWritesOf(const std::string& path) {
  static std::mutex guard;
  static std::unordered_map<std::string, std::weak_ptr<std::atomic<uint64_t>>> files;
  std::lock_guard<std::mutex> hold(guard);
  auto found = files.find(path);
  if (found != files.end())
    if (auto writes = found->second.lock()) return writes;
  std::erase_if(files, [](const auto& entry) { return entry.second.expired(); });
  auto writes = std::make_shared<std::atomic<uint64_t>>(0);
  files[path] = writes;
  return writes;
}

void noteFileWrite(Data4Impl& t) {
  if (t.fileWrites) t.fileWrites->fetch_add(1, std::memory_order_relaxed);
  ++t.ownWrites;
}

// The save batches in shared use this thread holds now (see batching()).
thread_local std::vector<DATA4*> g_heldBatches;

void forgetBatch(DATA4* d) { g_heldBatches.erase(std::remove(g_heldBatches.begin(), g_heldBatches.end(), d), g_heldBatches.end()); }

bool isMemoType(const FieldDesc& f, bool vfp) {
  return f.type == 'M' || f.type == 'G' || f.type == 'P' || f.type == 'W' || (f.type == 'B' && !vfp);
}

std::string memoPath(const std::string& dbfPath) {
  std::string p = dbfPath;
  size_t slash = p.rfind('/');
  size_t dot = p.rfind('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) p.resize(dot);
  // Keep the case of the table's own extension.
  bool lower = dot != std::string::npos && dot + 1 < dbfPath.size() &&
               std::islower(static_cast<unsigned char>(dbfPath[dot + 1]));
  return p + (lower ? ".fpt" : ".FPT");
}

DATA4* newHandle(CODE4* cb) {
  auto* d = new (std::nothrow) DATA4{};
  if (d == nullptr) return nullptr;
  d->impl = new (std::nothrow) Data4Impl;
  if (d->impl == nullptr) {
    delete d;
    return nullptr;
  }
  d->codeBase = cb;
  d->impl->cb = cb;
  return d;
}

void freeHandle(DATA4* d) {
  forgetBatch(d);
  delete d->impl;
  delete d;
}

void makeFields(DATA4* d) {
  Data4Impl& t = *d->impl;
  t.fields.clear();
  t.fieldsByName.clear();
  int number = 0;
  for (const FieldDesc& f : t.header.fields) {
    if (f.flags & 0x01) continue;  // system fields (_NullFlags) stay hidden
    auto field = std::make_unique<FIELD4>();
    field->data = d;
    field->number = ++number;
    field->desc = f;
    t.fields.push_back(std::move(field));
  }
  t.visibleFields = number;
  t.record.assign(t.header.recordLen, ' ');
  t.blank.assign(t.header.recordLen, ' ');
  for (const FieldDesc& f : t.header.fields) blankField(f, t.header.isVfp(), t.blank.data());
  t.record = t.blank;
}

int readHeader(Data4Impl& t) {
  uint8_t fixed[32];
  size_t got = 0;
  if (!t.file.readAt(0, fixed, 32, &got) || got < 32) return e4data;
  size_t len = headerLength(fixed, 32);
  if (len == 0) return e4data;
  std::vector<uint8_t> bytes(len);
  t.file.readAt(0, bytes.data(), len, &got);
  TableHeader h;
  int rc = parseHeader(bytes.data(), got, &h);
  if (rc < 0) return rc;
  t.header = std::move(h);
  t.lastCount = t.header.count;
  std::memcpy(t.lengthBytes, fixed + 8, sizeof t.lengthBytes);
  return 0;
}

}  // namespace

// Re-reads the record count from the header on disk.
void endBatchesOfTable(const Data4Impl& reader);

long readCount(Data4Impl& t) {
  if (t.countPending) return t.lastCount;  // ours, not yet written
  // Another handle's batch here may hold the table's count: it ends first.
  if (!g_heldBatches.empty()) endBatchesOfTable(t);
  uint8_t b[4];
  if (t.file.readAt(4, b, 4)) {
    t.lastCount = static_cast<long>(static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
                                    (static_cast<uint32_t>(b[2]) << 16) |
                                    (static_cast<uint32_t>(b[3]) << 24));
    t.header.count = static_cast<uint32_t>(t.lastCount);
  }
  return t.lastCount;
}

bool countKnownFor(const Data4Impl& t, long rec) {
  return rec >= 1 && rec <= t.lastCount && t.lockedRecords.count(rec) != 0;
}

namespace {

// At most this many records are held per handle: a save locks a few.
constexpr size_t kHeldImages = 64;

uint64_t othersWrites(const Data4Impl& t) { return t.fileWrites->load(std::memory_order_relaxed) - t.ownWrites; }

// Whether a held image still stands for the disk: the same lock, no other
// handle's write since (a lock let go and taken again reads anew).
bool stands(const Data4Impl& t, const Data4Impl::HeldImage& h) {
  if (h.rec < 1 || !t.fileWrites || h.image.size() != t.header.recordLen || othersWrites(t) != h.othersWrites)
    return false;
  auto lock = t.lockedRecords.find(h.rec);
  return lock != t.lockedRecords.end() && lock->second == h.lockSerial;
}

}  // namespace

const char* heldRecord(const Data4Impl& t, long rec) {
  if (rec < 1) return nullptr;
  for (const Data4Impl::HeldImage& h : t.held)
    if (h.rec == rec) return stands(t, h) ? h.image.data() : nullptr;
  return nullptr;
}

void dropHeld(Data4Impl& t, long rec) {
  for (Data4Impl::HeldImage& h : t.held)
    if (rec == 0 || h.rec == rec) h.rec = 0;
}

void holdRecord(Data4Impl& t, long rec, const char* image) {
  auto lock = t.lockedRecords.find(rec);
  if (rec < 1 || lock == t.lockedRecords.end() || !t.fileWrites) {
    dropHeld(t, rec);
    return;
  }
  // The record's own place, else one whose image no longer stands, else a
  // new one, else the first.
  Data4Impl::HeldImage* into = nullptr;
  for (Data4Impl::HeldImage& h : t.held)
    if (h.rec == rec) {
      into = &h;
      break;
    }
  for (size_t i = 0; into == nullptr && i < t.held.size(); ++i)
    if (!stands(t, t.held[i])) into = &t.held[i];
  if (into == nullptr) {
    if (t.held.size() < kHeldImages)
      into = &t.held.emplace_back();
    else
      into = &t.held.front();
  }
  into->image.assign(image, image + t.header.recordLen);
  into->rec = rec;
  into->lockSerial = lock->second;
  into->othersWrites = othersWrites(t);
}

// Whether nobody else can change the count: then the last one read holds.
// A clone shares the file with its base, so it always reads the header.
bool countIsOurs(const Data4Impl& t) {
  return (t.accessMode != OPEN4DENY_NONE && !t.isClone) || t.fileLocked || t.appendLocked;
}

// Under this handle's append or file lock nobody else appends (any other
// handle, here or elsewhere, needs the append position) and nobody shortens
// the table (a pack or zap needs it to themselves; recovery cuts back only
// what lies past the count, under the append lock): the count read when
// the lock was taken, or written through this handle since, holds whatever
// else this process wrote meanwhile.
bool countLocked(const Data4Impl& t) { return t.appendLocked || t.fileLocked; }

// The count for a move. Under the rules of the top comment it is read again
// unless the table is ours or the move is a step of a walk; a walk still
// reads it when it reaches the end it knew, or when this process wrote.
long currentCount(Data4Impl& t) {
  uint64_t gen = g_writeGeneration.load(std::memory_order_relaxed);
  if (countIsOurs(t) && (t.countGeneration == gen || countLocked(t))) return t.lastCount;
  if (t.walking && t.countGeneration == gen && t.recNo >= 0 && t.recNo < t.lastCount) return t.lastCount;
  long n = readCount(t);
  t.countGeneration = gen;
  return n;
}

uint64_t recordOffset(const Data4Impl& t, long rec) {
  return static_cast<uint64_t>(t.header.headerLen) +
         static_cast<uint64_t>(rec - 1) * static_cast<uint64_t>(t.header.recordLen);
}

void dropPendingMemos(Data4Impl& t) {
  for (auto& f : t.fields) f->memoPending = false;
}

void dropReadAhead(Data4Impl& t) {
  t.cacheCount = 0;
  t.lastRead = -1;
  t.batchRecnos.clear();
}

namespace {

// A walk in tag order reads the records of up to this many entries ahead
// at once (fewer for wide records)...
constexpr size_t kBatchRecords = 4096;
constexpr size_t kBatchBytes = 256 * 1024;
// The room a handle keeps for its save batches' records between batches.
constexpr size_t kKeptBatchRoom = 64 * 1024;
// ...in reads that span neighbours up to this far apart, so a walk whose
// tag order roughly follows the record order costs a few reads per
// thousand records, and one whose order is scattered reads little more
// than it uses.
constexpr size_t kBatchGap = 8 * 1024;
constexpr size_t kBatchSpan = 256 * 1024;
// From this many records d4readRecords reads through the view of the file.
constexpr size_t kViewedRecords = 64;

const char* batchRecord(const Data4Impl& t, long rec) {
  if (t.batchRecnos.empty() || rec < 1 ||
      t.batchGeneration != g_writeGeneration.load(std::memory_order_relaxed))
    return nullptr;
  auto at = std::lower_bound(t.batchRecnos.begin(), t.batchRecnos.end(), static_cast<uint32_t>(rec));
  if (at == t.batchRecnos.end() || *at != static_cast<uint32_t>(rec)) return nullptr;
  return t.batchRecords.data() + static_cast<size_t>(at - t.batchRecnos.begin()) * t.header.recordLen;
}

// Reads records recOf(0) .. recOf(n - 1) (ascending, no repeats) in spans
// of neighbours, one call per span. dest(i, j) may name where a span
// without gaps (records i .. j - 1) is read straight to; null reads it
// into a buffer kept between calls. got(k, bytes) then has each record read
// whole, in order; one past the end of the file is left out.
template <typename RecOf, typename Dest, typename Got>
void readInSpans(Data4Impl& t, size_t n, RecOf recOf, Dest dest, Got got) {
  const size_t width = t.header.recordLen;
  static thread_local std::vector<char> span;
  for (size_t i = 0; i < n;) {
    size_t j = i + 1;
    while (j < n && static_cast<size_t>(recOf(j) - recOf(j - 1) - 1) * width <= kBatchGap &&
           static_cast<size_t>(recOf(j) - recOf(i) + 1) * width <= kBatchSpan)
      ++j;
    const size_t len = static_cast<size_t>(recOf(j - 1) - recOf(i) + 1) * width;
    char* into = recOf(j - 1) - recOf(i) == static_cast<long>(j - 1 - i) ? dest(i, j) : nullptr;
    if (into == nullptr) {
      if (span.size() < len) span.resize(len);
      into = span.data();
    }
    size_t read = 0;
    t.file.readAt(recordOffset(t, recOf(i)), into, len, &read);
    for (size_t k = i; k < j; ++k) {
      const size_t at = static_cast<size_t>(recOf(k) - recOf(i)) * width;
      if (at + width > read) break;  // past the end of the file
      got(k, into + at);
    }
    i = j;
  }
}

}  // namespace

bool batchHolds(const Data4Impl& t, long rec) { return batchRecord(t, rec) != nullptr; }

size_t nextBatchSize(Data4Impl& t) {
  const size_t most = std::max<size_t>(1, std::min(kBatchRecords, kBatchBytes / std::max<size_t>(1, t.header.recordLen)));
  t.batchWant = std::min(most, t.batchWant == 0 ? size_t{16} : t.batchWant * 2);
  return t.batchWant;
}

void readBatch(Data4Impl& t, std::vector<uint32_t> recnos) {
  t.batchRecnos.clear();
  const size_t width = t.header.recordLen;
  if (width == 0) return;
  // Only records the count known covers: the index names no others that
  // surely exist (see readRecordInto).
  const long count = t.lastCount;
  recnos.erase(std::remove_if(recnos.begin(), recnos.end(),
                              [&](uint32_t r) { return r < 1 || static_cast<long>(r) > count; }),
               recnos.end());
  const size_t most = std::max<size_t>(1, std::min(kBatchRecords, kBatchBytes / width));
  if (recnos.size() > most) recnos.resize(most);
  std::sort(recnos.begin(), recnos.end());
  recnos.erase(std::unique(recnos.begin(), recnos.end()), recnos.end());
  if (recnos.empty()) return;
  t.batchGeneration = g_writeGeneration.load(std::memory_order_relaxed);
  t.batchRecords.resize(recnos.size() * width);
  // A run without gaps is read where its records go; one past the end of
  // the file is read when landed on.
  size_t kept = 0;
  readInSpans(
      t, recnos.size(), [&](size_t k) { return static_cast<long>(recnos[k]); },
      [&](size_t, size_t) { return t.batchRecords.data() + kept * width; },
      [&](size_t k, const char* bytes) {
        char* to = t.batchRecords.data() + kept * width;
        if (bytes != to) std::memcpy(to, bytes, width);
        recnos[kept++] = recnos[k];
      });
  recnos.resize(kept);
  t.batchRecords.resize(kept * width);
  t.batchRecnos = std::move(recnos);
}

// Reads record rec into dst: 0, or r4entry when it is not in the table or
// not in the file.
int readRecordInto(Data4Impl& t, long rec, char* dst, bool fromIndex) {
  // A record number a current index gives exists when it is within the
  // count known: records go only after the count is written, and a pack
  // rebuilds the index. Beyond it the count is read again below.
  long count = (fromIndex || countKnownFor(t, rec)) && rec >= 1 && rec <= t.lastCount ? t.lastCount : currentCount(t);
  if (rec > count && !countIsOurs(t)) count = readCount(t);  // appended since the walk began
  if (rec < 1 || rec > count) return r4entry;
  const size_t width = t.header.recordLen;
  // A record the save's batch keeps back is what this handle wrote.
  if (const char* waiting = pendingRecord(t, rec)) {
    std::memcpy(dst, waiting, width);
    t.lastRead = rec;
    return 0;
  }
  const bool owned = ownsTable(t);
  // A long walk in tag order takes its records from the view of the file
  // (as fresh as a read, without a call per record); one over a table
  // nobody else writes from what it read ahead (indexSkip fills it).
  if (t.walking && t.selectedTag != nullptr) {
    if (longWalk(t) && t.file.readViewed(recordOffset(t, rec), dst, width)) {
      t.lastRead = rec;
      return 0;
    }
    if (const char* held = batchRecord(t, rec)) {
      std::memcpy(dst, held, width);
      t.lastRead = rec;
      return 0;
    }
  } else {
    t.batchWant = 0;
    // The pages a long walk brought in through the view are not kept
    // once the walk is over.
    if (longWalk(t)) t.file.forgetView();
    t.walkSteps = 0;
    if (!owned) t.batchRecnos.clear();
    // A long walk's read-ahead is not kept once the walk is over.
    if (t.batchRecnos.empty() && t.batchRecords.capacity() > 64 * 1024) {
      std::vector<char>().swap(t.batchRecords);
      std::vector<uint32_t>().swap(t.batchRecnos);
    }
  }
  // Plain shared use: only a walk in record order reads ahead, and only
  // from a buffer it filled itself; any other move reads the disk.
  const bool walk = !owned && t.walking && t.selectedTag == nullptr;
  if (!owned && !walk) {
    if (t.cacheShared) dropReadAhead(t);
    t.lastRead = rec;
    if (const char* held = heldRecord(t, rec)) {
      std::memcpy(dst, held, width);
      return 0;
    }
    size_t got = 0;
    t.file.readAt(recordOffset(t, rec), dst, width, &got);
    if (got != width) return r4entry;
    holdRecord(t, rec, dst);
    return 0;
  }
  if (t.cacheShared == owned) dropReadAhead(t);  // filled under the other rule
  t.cacheShared = !owned;
  uint64_t gen = g_writeGeneration.load(std::memory_order_relaxed);
  if (t.cacheCount > 0 && rec >= t.cacheFirst && rec < t.cacheFirst + t.cacheCount &&
      t.cacheGeneration == gen) {
    std::memcpy(dst, t.cache.data() + static_cast<size_t>(rec - t.cacheFirst) * width, width);
    t.lastRead = rec;
    return 0;
  }
  // Read ahead only when the walk goes on from where it was: a random go
  // would pay for 64 KB to use one record.
  bool sequential = rec == t.lastRead + 1 || (t.cacheCount > 0 && rec == t.cacheFirst + t.cacheCount);
  t.lastRead = rec;
  if (!sequential) {
    size_t got = 0;
    t.file.readAt(recordOffset(t, rec), dst, width, &got);
    return got == width ? 0 : r4entry;
  }
  long n = std::max<long>(1, static_cast<long>(kReadAhead / width));
  n = std::min(n, count - rec + 1);
  t.cache.resize(static_cast<size_t>(n) * width);
  size_t got = 0;
  t.file.readAt(recordOffset(t, rec), t.cache.data(), t.cache.size(), &got);
  t.cacheFirst = rec;
  t.cacheCount = static_cast<long>(got / width);
  t.cacheGeneration = gen;
  t.cacheFileWrites = t.fileWrites ? t.fileWrites->load(std::memory_order_relaxed) : 0;
  if (t.cacheCount == 0) return r4entry;
  std::memcpy(dst, t.cache.data(), width);
  return 0;
}

int positionOn(Data4Impl& t, long rec, bool fromIndex) {
  ++t.moveSerial;
  int rc = readRecordInto(t, rec, t.record.data(), fromIndex);
  dropPendingMemos(t);
  t.changed = false;
  if (rc != 0) {
    t.record = t.blank;
    return rc;
  }
  t.recNo = rec;
  t.eof = t.bof = false;
  return 0;
}

void positionEof(Data4Impl& t, long count) {
  ++t.moveSerial;
  t.record = t.blank;
  dropPendingMemos(t);
  t.changed = false;
  t.recNo = count + 1;
  t.eof = true;
}

namespace {

constexpr uint64_t kMarkByte = 14;

int readMark(const Data4Impl& t) {
  uint8_t b = 0;
  return t.file.readAt(kMarkByte, &b, 1) ? b : -1;
}

int addToMark(Data4Impl& t, int delta) {
  int v = readMark(t);
  if (v < 0) return raise(t.cb, e4read, "Read failed:", t.path.c_str());
  int next = v + delta;
  if (v == 255 || next < 0) return 0;  // saturated stays set; never below zero
  uint8_t b = static_cast<uint8_t>(next);
  if (!t.file.writeAt(kMarkByte, &b, 1)) return raise(t.cb, e4write, "Write failed:", t.path.c_str());
  return 0;
}

bool exclusiveUse(const Data4Impl& t) { return t.accessMode == OPEN4DENY_RW; }

// raiseMark: the change mark goes up in the same write.
int writeCount(Data4Impl& t, bool raiseMark = false);

}  // namespace

// Whether writes may be batched: the handle has the table to itself (opened
// exclusive, or under its file lock) and write optimisation is on. Not every
// write under the append lock alone: others still write the table's records
// then, and a batch of rewrites would hold the index locks they need for the
// whole save, and a kill inside it would leave a mark that only a user with
// the table to himself can answer, where a kill between two unbatched writes
// leaves none. A save's appends, deletions and recalls are the exception
// (see saveBatching()).
// Clones, and tables whose open indexes serve clones, write through.
bool batching(DATA4* d) {
  Data4Impl& t = *d->impl;
  return t.optimizeWrite && !t.isClone && !indexesShared(d) && (t.accessMode == OPEN4DENY_RW || t.fileLocked);
}

// Whether an append, or a deletion or recall of a record this handle holds
// locked, joins the save's batch (d4batchToFlush) in shared use. Until the
// batch's flush the new records lie past the count, the bytes of the
// deleted and recalled records wait in memory (others cannot write them:
// we hold their locks) and all their keys wait in memory, so the files
// hold, where others look, exactly the table before the save: the batch
// raises no mark then, and a kill inside it leaves bytes past the count
// that nobody counts (the save's undo file cuts them off), unused memo
// blocks and nothing to repair. At the flush, under the index locks held
// since the batch's first change and the append position kept since, the
// mark goes up, then the count, the waiting records, the index pages and
// counters, and the mark comes down: others see none of the save's
// changes to the table, then all, and the index changes of all its
// deletions are committed once. The batch ends before its thread waits for
// any lock (the holder may wait for ours), before another handle of the
// process reads the table's count (or, while records wait, any of its
// records), before any other write through this handle, and once its
// index pages grow large.
bool saveBatching(DATA4* d) {
  Data4Impl& t = *d->impl;
  return t.saveBatch && t.optimizeWrite && !t.isClone && !indexesShared(d) && t.accessMode != OPEN4DENY_RW &&
         !t.fileLocked && hasIndexes(d);
}

int beginChange(DATA4* d) {
  Data4Impl& t = *d->impl;
  if (t.indexHeld) return 0;  // a batch is open: locks and mark are in place
  const bool batch = batching(d);
  if (exclusiveUse(t)) {
    if (!t.markHeld) {
      int rc = addToMark(t, 1);
      if (rc != 0) return rc;
      t.markHeld = true;
    }
    if (!batch) return 0;
    int rc = indexLockAll(d);
    if (rc == 0) t.indexHeld = true;
    return rc;
  }
  // The index locks are held for the whole change, so one writer at a time
  // owns the mark: raised now unless a killed writer left it raised.
  int rc = indexLockAll(d);
  if (rc != 0) return rc;
  int v = readMark(t);
  t.markFound = v != 0;
  if (v == 0) {
    uint8_t b = 1;
    if (!t.file.writeAt(kMarkByte, &b, 1)) rc = raise(t.cb, e4write, "Write failed:", t.path.c_str());
  } else if (v < 0) {
    rc = raise(t.cb, e4read, "Read failed:", t.path.c_str());
  }
  if (rc != 0) indexUnlockAll(d);
  else t.indexHeld = batch;
  return rc;
}

// Opens a save's batch: the index locks for its whole length, and what the
// mark holds now (a killed writer's raised mark stays).
int beginSaveBatch(DATA4* d) {
  Data4Impl& t = *d->impl;
  int rc = indexLockAll(d);
  if (rc != 0) return rc;
  int v = readMark(t);
  if (v < 0) {
    indexUnlockAll(d);
    return raise(t.cb, e4read, "Read failed:", t.path.c_str());
  }
  t.markFound = v != 0;
  t.indexHeld = true;
  t.appendBatch = true;
  indexHoldWrites(d, true);
  g_heldBatches.push_back(d);
  return 0;
}

void endChange(DATA4* d, bool done) {
  Data4Impl& t = *d->impl;
  if (t.indexHeld) {  // the batch ends at d4flush
    if (!done) t.batchFailed = true;
    return;
  }
  if (exclusiveUse(t)) return;  // lowered at close
  // The index pages are on disk before the mark goes; a change that failed
  // half-way, or a mark a killed writer left, stays.
  if (indexCommitAll(d) < 0) done = false;
  if (done && !t.markFound) {
    uint8_t b = 0;
    t.file.writeAt(kMarkByte, &b, 1);
  }
  indexUnlockAll(d);
}

// The records a save's batch kept back from record `from` on, in record
// order, neighbours in one write. Only its new records (written under the
// append position, so the count they end at is the table's) carry the end
// mark after them: a record it deleted or recalled may have been the last
// when it was read, but others may have appended since, and the mark would
// cut their records off for every other reader of the file.
static int writePendingRecords(Data4Impl& t, long from, bool appended) {
  const size_t width = t.header.recordLen;
  int rc = 0;
  std::vector<char>& run = t.writeBuf;
  for (auto it = t.pendingRecords.lower_bound(from); it != t.pendingRecords.end();) {
    const long first = it->first;
    run.clear();
    long next = first;
    for (; it != t.pendingRecords.end() && it->first == next; ++it, ++next) {
      const char* bytes = t.pendingBytes.data() + it->second;
      run.insert(run.end(), bytes, bytes + width);
    }
    if (appended && next - 1 == t.lastCount) run.push_back(0x1A);
    if (!t.file.writeAt(recordOffset(t, first), run.data(), run.size()) && rc == 0)
      rc = raise(t.cb, e4write, "Write failed:", t.path.c_str());
  }
  t.pendingRecords.erase(t.pendingRecords.lower_bound(from), t.pendingRecords.end());
  // The bytes' room stays for the next batch, unless a large one grew it.
  if (t.pendingRecords.empty()) {
    if (t.pendingBytes.capacity() > kKeptBatchRoom)
      std::vector<char>().swap(t.pendingBytes);
    else
      t.pendingBytes.clear();
  }
  return rc;
}

// The buffer kept back as record rec's bytes in the save's batch (see
// flushChanges()), over what the batch kept of it before.
static void keepPending(Data4Impl& t, long rec) {
  const size_t width = t.header.recordLen;
  auto [it, added] = t.pendingRecords.try_emplace(rec, t.pendingBytes.size());
  if (added) t.pendingBytes.resize(t.pendingBytes.size() + width);
  std::memcpy(t.pendingBytes.data() + it->second, t.record.data(), width);
}

// Ends a batch: the count, then the records it kept back, then the index
// pages and counters, then the mark (shared use; exclusive handles lower
// theirs at close), then the index locks go.
int flushChanges(DATA4* d) {
  Data4Impl& t = *d->impl;
  int rc = t.batchError;
  t.batchError = 0;
  t.saveBatch = false;
  forgetBatch(d);
  // The new records first: past the count on disk, nobody reads them until
  // it is written, and a kill before it leaves bytes the undo file cuts
  // off. Without them on disk the count stays as it was.
  if (t.appendedFrom > 0) {
    const long from = t.appendedFrom;
    t.appendedFrom = 0;
    const int wrc = writePendingRecords(t, from, true);
    // The locks asked for on them (see d4lock()), a run in each call, before
    // the count lets others reach them. A number someone took past the
    // count stays his, as it would have for d4lock.
    for (auto it = t.lockedRecords.lower_bound(from); wrc == 0 && it != t.lockedRecords.end();) {
      const long first = it->first;
      long last = first;
      for (++it; it != t.lockedRecords.end() && it->first == last + 1; ++it) ++last;
      if (t.file.lock(recordLockByte(last), static_cast<uint64_t>(last - first + 1), true) == 0) continue;
      for (long r = first; r <= last; ++r)
        if (t.file.lock(recordLockByte(r), 1, true) != 0) t.lockedRecords.erase(r);
    }
    if (wrc < 0) {
      t.lockedRecords.erase(t.lockedRecords.lower_bound(from), t.lockedRecords.end());
      t.batchFailed = true;
      if (rc == 0) rc = wrc;
      t.countPending = false;
      t.lastCount = from - 1;
      t.header.count = static_cast<uint32_t>(from - 1);
    }
  }
  // A batch of appends raises the mark only now that its writes go where
  // others look. With a count to write the two go in one write, the
  // lengths between them as the file holds them: a kill leaves both or
  // neither, as it would between the two writes or before them.
  const bool raiseMark = t.appendBatch && !t.markFound;
  if (raiseMark && t.countPending) {
    t.countPending = false;
    int wrc = writeCount(t, true);
    if (wrc < 0) {
      t.batchFailed = true;
      if (rc == 0) rc = wrc;
    }
  } else if (raiseMark) {
    uint8_t b = 1;
    if (!t.file.writeAt(kMarkByte, &b, 1)) {
      t.batchFailed = true;
      if (rc == 0) rc = raise(t.cb, e4write, "Write failed:", t.path.c_str());
    }
  }
  if (t.countPending) {
    t.countPending = false;
    int wrc = writeCount(t);
    if (rc == 0) rc = wrc;
  }
  if (!t.pendingRecords.empty()) {
    // Under the mark: a kill from here on leaves it raised.
    int wrc = writePendingRecords(t, 0, false);
    if (wrc < 0) {
      t.batchFailed = true;
      if (rc == 0) rc = wrc;
    }
  }
  if (t.indexHeld) {
    int crc = indexCommitAll(d);
    if (rc == 0) rc = crc;
    if (!exclusiveUse(t) && rc == 0 && !t.batchFailed && !t.markFound) {
      uint8_t b = 0;
      if (!t.file.writeAt(kMarkByte, &b, 1)) rc = raise(t.cb, e4write, "Write failed:", t.path.c_str());
    }
    if (t.appendBatch) indexHoldWrites(d, false);
    indexUnlockAll(d);
    t.indexHeld = false;
    t.batchFailed = false;
    t.appendBatch = false;
  }
  // The append position kept for the count just written.
  if (t.batchAppendLock) {
    t.batchAppendLock = false;
    if (t.appendLocked && !t.fileLocked && t.accessMode != OPEN4DENY_RW) {
      t.file.unlock(kLockAppend, 1);
      t.appendLocked = false;
      t.appendTemp = false;
    }
  }
  return rc;
}

namespace {

// A batch ended before its save's own flush: a failure waits for that flush.
void endBatchEarly(DATA4* d) {
  int rc = flushChanges(d);
  if (rc < 0) d->impl->batchError = rc;
}

// Ends the batches this thread holds that pick chooses. Ending one takes it
// off the list, so the ends go down a copy: made only when one ends, since
// the question comes at every read and lock.
template <typename Pick>
void endHeldBatchesWhere(Pick pick) {
  if (std::none_of(g_heldBatches.begin(), g_heldBatches.end(), pick)) return;
  const std::vector<DATA4*> held = g_heldBatches;
  for (DATA4* d : held)
    if (pick(d)) endBatchEarly(d);
}

}  // namespace

bool batchesHeld() { return !g_heldBatches.empty(); }

void endHeldBatches() {
  const std::vector<DATA4*> held = g_heldBatches;
  for (DATA4* d : held) endBatchEarly(d);
}

void endBatchesOfTable(const Data4Impl& reader) {
  endHeldBatchesWhere([&](DATA4* d) { return d->impl != &reader && d->impl->path == reader.path; });
}

const char* pendingRecord(const Data4Impl& reader, long rec) {
  // Another handle's batch here keeps records of the table back: it ends
  // before this one reads any.
  if (!g_heldBatches.empty()) {
    endHeldBatchesWhere([&](DATA4* d) {
      return d->impl != &reader && !d->impl->pendingRecords.empty() && d->impl->path == reader.path;
    });
  }
  if (reader.pendingRecords.empty()) return nullptr;
  auto found = reader.pendingRecords.find(rec);
  return found == reader.pendingRecords.end() ? nullptr : reader.pendingBytes.data() + found->second;
}

namespace {

void endBatchesOverIndex(const cdx::CdxFile& reader) {
  endHeldBatchesWhere([&](DATA4* d) { return indexesInclude(d, reader); });
}

const bool g_readHook = [] {
  cdx::CdxFile::setBeforeReadUnderAnothersLock(&endBatchesOverIndex);
  return true;
}();

}  // namespace

bool markStale(DATA4* d) {
  Data4Impl& t = *d->impl;
  int v = readMark(t);
  if (v <= 0) return false;
  if (exclusiveUse(t)) return !t.markHeld || v > 1;
  // A writer at work holds an index lock. One may lower the mark just
  // after it was read: read again with the indexes held.
  return indexesFree(d, [&t] { return readMark(t) > 0; });
}

bool markRaised(const Data4Impl& t) { return readMark(t) > 0; }

int clearMark(Data4Impl& t) {
  uint8_t b = t.markHeld ? 1 : 0;
  if (!t.file.writeAt(kMarkByte, &b, 1)) return raise(t.cb, e4write, "Write failed:", t.path.c_str());
  return 0;
}

namespace {

// One lock call: the number of tries the engine allows, the delay between.
int tryLock(Data4Impl& t, const File& f, uint64_t start, uint64_t len) {
  int attempts = t.cb->lockAttempts;
  for (int i = 0;; ++i) {
    int rc = f.lock(start, len, true);
    if (rc == 0) return 0;
    if (rc < 0) return raise(t.cb, e4lock, "Lock failed:", t.path.c_str());
    // The holder may wait for a save batch of ours: it ends, and the lock is
    // tried again before any wait.
    if (!g_heldBatches.empty()) {
      endHeldBatches();
      --i;
      continue;
    }
    if (attempts >= 0 && i + 1 >= std::max(1, attempts)) return r4locked;
    std::this_thread::sleep_for(std::chrono::milliseconds(std::max(1, t.cb->lockDelay)));
  }
}

void autoUnlock(DATA4* d) {
  CODE4* cb = d->codeBase;
  if (cb->unlockAuto == 1) {
    for (DATA4* other : cb->state->tables) d4unlock(other);
  } else if (cb->unlockAuto == 2) {
    d4unlock(d);
  }
}

int writeCount(Data4Impl& t, bool raiseMark) {
  TableHeader& h = t.header;
  h.count = static_cast<uint32_t>(t.lastCount);
  uint8_t fixed[32];
  stampToday(&h);
  writeFixed(h, fixed);
  // Bytes 1..7 only: the rest of the fixed header never changes here. With
  // the mark, through byte 14, the bytes between as read at open.
  size_t len = 7;
  if (raiseMark) {
    std::memcpy(fixed + 8, t.lengthBytes, sizeof t.lengthBytes);
    fixed[kMarkByte] = 1;
    len = kMarkByte;
  }
  if (!t.file.writeAt(1, fixed + 1, len)) return raise(t.cb, e4write, "Write failed:", t.path.c_str());
  return 0;
}

uint32_t memoBlockOf(const Data4Impl& t, const FieldDesc& f, const char* rec) {
  const char* p = rec + f.offset;
  if (t.header.isVfp()) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(p[i]);
    return v;
  }
  uint32_t v = 0;
  for (int i = 0; i < f.len; ++i)
    if (p[i] >= '0' && p[i] <= '9') v = v * 10 + static_cast<uint32_t>(p[i] - '0');
  return v;
}

void setMemoBlock(const Data4Impl& t, const FieldDesc& f, char* rec, uint32_t block) {
  char* p = rec + f.offset;
  if (t.header.isVfp()) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<char>(block >> (8 * i));
    return;
  }
  if (block == 0) {
    std::memset(p, ' ', f.len);
    return;
  }
  char digits[16];
  int n = std::snprintf(digits, sizeof digits, "%*u", static_cast<int>(f.len), block);
  std::memcpy(p, digits + (n - f.len), f.len);
}

// Stores the memos of the buffer for record rec (0 = a new record). A memo
// block is reused only when it is the one record rec holds on disk, so a
// buffer copied from another record never overwrites that record's memo.
int storeMemos(Data4Impl& t, long rec) {
  bool vfp = t.header.isVfp();
  std::vector<char> disk;
  for (auto& field : t.fields) {
    const FieldDesc& f = field->desc;
    if (!isMemoType(f, vfp)) continue;
    uint32_t bufBlock = memoBlockOf(t, f, t.record.data());
    uint32_t diskBlock = 0;
    if (rec > 0) {
      if (disk.empty()) {
        disk.resize(t.header.recordLen);
        size_t got = 0;
        t.file.readAt(recordOffset(t, rec), disk.data(), disk.size(), &got);
        if (got != disk.size()) std::fill(disk.begin(), disk.end(), ' ');
      }
      diskBlock = memoBlockOf(t, f, disk.data());
    }
    std::string value;
    if (field->memoPending) {
      value = field->memoValue;
    } else if (bufBlock != 0 && bufBlock != diskBlock) {
      if (!t.memo) return raise(t.cb, e4memo, "Memo file missing:", t.path.c_str());
      int rc = t.memo->read(bufBlock, &value);
      if (rc < 0) return raise(t.cb, rc, "Memo read failed:", t.path.c_str());
    } else {
      continue;  // unchanged memo of this very record
    }
    if (!t.memo) return raise(t.cb, e4memo, "Memo file missing:", t.path.c_str());
    // A changed memo always goes into new blocks: the record on disk keeps
    // pointing at its old text until the record itself is written.
    uint32_t block = 0;
    int rc = t.memo->write(0, value, &block);
    if (rc < 0) return raise(t.cb, rc, "Memo write failed:", t.path.c_str());
    setMemoBlock(t, f, t.record.data(), block);
    field->memoPending = false;
  }
  return 0;
}

void noteWrite(Data4Impl& t, long rec) {
  ++t.moveSerial;  // a tag place taken before may no longer hold the record's key
  uint64_t gen = g_writeGeneration.fetch_add(1, std::memory_order_relaxed) + 1;
  // The read-ahead stays good with this write in it only while no other
  // handle here wrote the file since it was read (a clone putting a save
  // back): otherwise it may hold their records as they were, and goes.
  const bool cacheCurrent = t.fileWrites && t.fileWrites->load(std::memory_order_relaxed) == t.cacheFileWrites;
  noteFileWrite(t);
  if (countIsOurs(t) && t.countGeneration == gen - 1) t.countGeneration = gen;  // our own count holds
  if (!cacheCurrent) {
    t.cacheCount = 0;
    return;
  }
  if (t.cacheCount > 0 && rec >= t.cacheFirst && rec < t.cacheFirst + t.cacheCount)
    std::memcpy(t.cache.data() + static_cast<size_t>(rec - t.cacheFirst) * t.header.recordLen,
                t.record.data(), t.header.recordLen);
  t.cacheGeneration = gen;
  t.cacheFileWrites = t.fileWrites->load(std::memory_order_relaxed);
}

int appendRecord(DATA4* d) {
  Data4Impl& t = *d->impl;
  bool took = false;
  if (!(t.appendLocked || t.fileLocked || t.accessMode == OPEN4DENY_RW)) {
    int rc = tryLock(t, t.file, kLockAppend, 1);
    if (rc != 0) return rc;
    took = true;
    t.appendLocked = true;
    t.appendSerial = nextLockSerial();
    t.appendTemp = true;
  }
  auto release = [&] {
    if (!took) return;
    // A batch writes the count at its flush: the position stays ours till then.
    if (t.appendBatch && t.countPending) {
      t.batchAppendLock = true;
      return;
    }
    t.file.unlock(kLockAppend, 1);
    t.appendLocked = false;
    t.appendTemp = false;
  };
  long count = countIsOurs(t) && !took ? t.lastCount : readCount(t);
  long rec = count + 1;
  int rc = indexCheckAdd(d, rec);
  if (rc != 0) {
    release();
    return rc;
  }
  const bool inBatch = saveBatching(d);
  const bool marked = hasIndexes(d) && !inBatch;
  if (inBatch && !t.appendBatch && (rc = beginSaveBatch(d)) != 0) {
    release();
    return rc;
  }
  if (marked && (rc = beginChange(d)) != 0) {
    release();
    return rc;
  }
  auto unmark = [&] {
    if (marked) endChange(d, true);
  };
  rc = storeMemos(t, 0);
  if (rc < 0) {
    unmark();
    release();
    return rc;
  }
  const size_t width = t.header.recordLen;
  if (inBatch) {
    // Kept back with the count (see flushChanges()).
    keepPending(t, rec);
    if (t.appendedFrom == 0) t.appendedFrom = rec;
  } else {
    t.writeBuf.resize(width + 1);
    std::memcpy(t.writeBuf.data(), t.record.data(), width);
    t.writeBuf[width] = 0x1A;
  }
  if (!inBatch && !t.file.writeAt(recordOffset(t, rec), t.writeBuf.data(), width + 1)) {
    unmark();
    release();
    return raise(t.cb, e4write, "Write failed:", t.path.c_str());
  }
  t.lastCount = rec;
  t.header.count = static_cast<uint32_t>(rec);
  // Others (clones too) learn of the record through the header; in a batch
  // once, at its end.
  if (batching(d) || inBatch) {
    t.countPending = true;
    rc = 0;
  } else {
    rc = writeCount(t);
  }
  if (rc < 0) {
    unmark();
    release();
    return rc;
  }
  t.recNo = rec;
  t.eof = t.bof = false;
  t.changed = false;
  noteWrite(t, rec);
  rc = indexAdd(d, rec);
  // A failed index write keeps the mark raised: the index misses the record.
  if (marked) endChange(d, rc >= 0);
  if (inBatch && rc < 0) t.batchFailed = true;
  // A batch whose index pages outgrow a share of the cache setting ends
  // here: its pages stay in memory until the mark is up.
  if (inBatch && (rc < 0 || indexPendingBytes(d) > indexCacheBytes(d) / 4 ||
                  t.pendingRecords.size() * width > kBatchBytes)) {
    int frc = flushChanges(d);
    if (rc >= 0) rc = frc;
  }
  release();
  return rc < 0 ? rc : 0;
}

// After record rec was rewritten from the buffer (on disk, or kept back by
// the batch): the handle stands on it, and its keys move.
int applyRewrite(DATA4* d, long rec, const IndexChanges& changes) {
  Data4Impl& t = *d->impl;
  t.recNo = rec;
  t.eof = t.bof = false;
  t.changed = false;
  const uint64_t serial = t.moveSerial;
  noteWrite(t, rec);
  holdRecord(t, rec, t.record.data());
  // No entry moved: the tag places taken on this record still hold.
  if (changes.empty())
    for (auto& entry : t.tagState)
      if (entry.second.serial == serial) entry.second.serial = t.moveSerial;
  return indexApplyUpdate(d, rec, changes);
}

// A deletion or recall in a save's batch (see saveBatching()): the record's
// bytes wait for the flush, its keys change in the pages the batch holds.
int deferRewrite(DATA4* d, long rec, const IndexChanges& changes) {
  Data4Impl& t = *d->impl;
  int rc = 0;
  if (!t.appendBatch && (rc = beginSaveBatch(d)) != 0) return rc;
  // A memo goes into new blocks now: nothing points at them until the
  // record is written.
  rc = storeMemos(t, rec);
  if (rc < 0) return rc;
  keepPending(t, rec);
  rc = applyRewrite(d, rec, changes);
  if (rc < 0) t.batchFailed = true;
  if (rc < 0 || indexPendingBytes(d) > indexCacheBytes(d) / 4) {
    int frc = flushChanges(d);
    if (rc >= 0) rc = frc;
  }
  return rc < 0 ? rc : 0;
}

// markChange: the write is a deletion or recall (d4delete, d4recall).
int rewriteRecord(DATA4* d, long rec, bool markChange) {
  Data4Impl& t = *d->impl;
  // Only a record this handle holds locked may wait in the batch: nobody
  // else writes it meanwhile.
  const bool joins = markChange && saveBatching(d) && t.lockedRecords.count(rec) != 0;
  // The save's batch reaches the files before anything else this handle
  // writes.
  if (t.appendBatch && !joins) {
    int frc = flushChanges(d);
    if (frc < 0) return frc;
  }
  long count = countKnownFor(t, rec) ? t.lastCount : currentCount(t);
  if (rec > count) return raise(t.cb, e4write, "Record number out of range:", t.path.c_str(), rec);
  // Keys of the record as on disk and as buffered; a unique refusal comes
  // before anything is written.
  IndexChanges& changes = t.rewriteKeys;
  int rc = indexPrepareUpdate(d, rec, &changes);
  if (rc != 0) return rc;
  // A change no tag sees is written at once, unless the record waits already.
  if (joins && (!changes.empty() || t.pendingRecords.count(rec) != 0)) return deferRewrite(d, rec, changes);
  const bool marked = !changes.empty();
  if (marked && (rc = beginChange(d)) != 0) return rc;
  rc = storeMemos(t, rec);
  if (rc == 0 && !t.file.writeAt(recordOffset(t, rec), t.record.data(), t.header.recordLen))
    rc = raise(t.cb, e4write, "Write failed:", t.path.c_str());
  if (rc < 0) {
    dropHeld(t, rec);  // the record may be half written
    noteFileWrite(t);
    // Nothing the tags know of has changed: the mark may go.
    if (marked) endChange(d, true);
    return rc;
  }
  rc = applyRewrite(d, rec, changes);
  if (marked) endChange(d, rc >= 0);
  return rc < 0 ? rc : 0;
}

int takeShareLocks(Data4Impl& t) {
  // Held for the life of the handle: "open" by everyone, "writer" by writers;
  // exclusive and deny-write take them exclusively.
  bool exclusiveOpen = t.accessMode == OPEN4DENY_RW;
  if (t.file.lock(kLockOpen, 1, exclusiveOpen) != 0) return -1;
  if (t.accessMode == OPEN4DENY_NONE && t.readOnly) return 0;
  bool exclusiveWriter = t.accessMode != OPEN4DENY_NONE;
  if (t.file.lock(kLockWriter, 1, exclusiveWriter) != 0) return -1;
  return 0;
}

DATA4* openPath(CODE4* cb, const std::string& resolved, const std::string& alias, bool clone,
                int accessMode, bool readOnly) {
  DATA4* d = newHandle(cb);
  if (d == nullptr) {
    raise(cb, e4memory, "Out of memory");
    return nullptr;
  }
  Data4Impl& t = *d->impl;
  t.path = resolved;
  t.fileWrites = fileWritesOf(resolved);
  t.alias = alias;
  t.isClone = clone;
  t.accessMode = accessMode;
  t.readOnly = readOnly;
  // Denying others needs write locks, which a read-only descriptor cannot
  // take: a read-only handle that denies opens for writing when it may (it
  // still never writes) and otherwise shares like any reader.
  bool denies = accessMode != OPEN4DENY_NONE && !clone;
  bool opened = readOnly && denies && t.file.open(resolved, false) == 0;
  if (!opened && readOnly && denies) t.accessMode = OPEN4DENY_NONE;
  if (!opened && t.file.open(resolved, readOnly) != 0) {
    freeHandle(d);
    raise(cb, e4open, "File Name:", resolved.c_str());
    return nullptr;
  }
  if (!clone && takeShareLocks(t) != 0) {
    freeHandle(d);
    raise(cb, e4open, "File is in use:", resolved.c_str());
    return nullptr;
  }
  int rc = readHeader(t);
  if (rc < 0) {
    freeHandle(d);
    raise(cb, rc, "Not a valid table:", resolved.c_str());
    return nullptr;
  }
  makeFields(d);
  if (t.header.hasMemoFields() && (t.header.version == 0x83 || t.header.version == 0x8B)) {
    // dBASE III/IV keep memos in a ".DBT" file of their own layout, which
    // spreadsheet programs still write: say so rather than look for an FPT.
    freeHandle(d);
    raise(cb, e4memo, "Memo file format not supported (dBASE .DBT memo):", resolved.c_str());
    return nullptr;
  }
  if (t.header.hasMemoFields()) {
    std::string mpath = resolvePath(memoPath(resolved));
    rc = MemoFile::open(mpath, readOnly, &t.memo);
    if (rc < 0) {
      freeHandle(d);
      raise(cb, rc, "Memo file:", mpath.c_str());
      return nullptr;
    }
  }
  t.optimize = cb->optimize != 0;
  t.optimizeWrite = cb->optimizeWrite != 0;
  cb->state->tables.push_back(d);
  return d;
}

}  // namespace

bool ownsTable(const Data4Impl& t) {
  return t.optimize && (t.accessMode != OPEN4DENY_NONE || t.fileLocked);
}

}  // namespace xb

using namespace xb;

DATA4* d4open(CODE4* cb, const char* name) {
  if (pending(cb)) return nullptr;
  if (name == nullptr || *name == 0) {
    raise(cb, e4parm, "No table name");
    return nullptr;
  }
  std::string path = normalizeSeparators(name);
  if (!hasExtension(path)) path += ".DBF";
  std::string alias = baseAlias(path);
  if (alias.size() > 32) alias.resize(32);
  if (cb->singleOpen && code4data(cb, alias.c_str()) != nullptr) {
    raise(cb, e4alias, "Alias already open:", alias.c_str());
    return nullptr;
  }
  DATA4* d = openPath(cb, resolvePath(path), alias, false, cb->accessMode, cb->readOnly != 0);
  if (d == nullptr) return nullptr;
  if (cb->autoOpen && (d->impl->header.flags & kFlagProductionIndex)) {
    if (indexOpenProduction(d) < 0) {
      // The index's error stays pending for the caller; the handle goes.
      int code = error4set(cb, 0);
      d4close(d);
      error4set(cb, code);
      return nullptr;
    }
  }
  return d;
}

DATA4* d4openClone(DATA4* base) {
  if (base == nullptr || pending(base->codeBase)) return nullptr;
  Data4Impl& b = *base->impl;
  DATA4* d = openPath(base->codeBase, b.path, b.alias, true, b.accessMode, b.readOnly);
  if (d == nullptr) return nullptr;
  indexShare(base, d);
  return d;
}

DATA4* d4create(CODE4* cb, const char* name, const FIELD4INFO* info, const TAG4INFO* tags) {
  if (pending(cb)) return nullptr;
  if (name == nullptr || info == nullptr) {
    raise(cb, e4parm, "Bad table definition");
    return nullptr;
  }
  std::string path = normalizeSeparators(name);
  if (!hasExtension(path)) path += ".DBF";
  path = resolvePath(path);
  std::vector<FieldDesc> fields;
  for (const FIELD4INFO* fi = info; fi->name != nullptr; ++fi) {
    FieldDesc f;
    f.name = fi->name;
    f.type = static_cast<char>(fi->type);
    if (fi->len > 255 || fi->dec > 255) {
      raise(cb, e4create, "Field too wide:", fi->name);
      return nullptr;
    }
    f.len = static_cast<uint8_t>(fi->len);
    f.dec = static_cast<uint8_t>(fi->dec);
    fields.push_back(std::move(f));
  }
  TableHeader h;
  if (buildHeader(0x30, std::move(fields), &h) < 0) {
    raise(cb, e4create, "Bad field list:", path.c_str());
    return nullptr;
  }
  std::string alias = baseAlias(path);
  if (DATA4* open = code4data(cb, alias.c_str()); open != nullptr && open->impl->path == path) {
    raise(cb, e4create, "Table is open:", path.c_str());
    return nullptr;
  }
  if (cb->safety && fileExists(path)) {
    raise(cb, e4create, "File Name:", path.c_str());
    return nullptr;
  }
  // The memo file first, then the table, each made under a temporary name
  // and renamed into place: a link named like either is replaced, never
  // followed, and a table never appears without its memo file.
  if (h.hasMemoFields()) {
    std::unique_ptr<MemoFile> memo;
    int rc = MemoFile::create(memoPath(path), cb->memoBlockSize > 0 ? cb->memoBlockSize : 64,
                              cb->safety != 0, &memo);
    if (rc < 0) {
      raise(cb, e4create, "Memo file:", memoPath(path).c_str());
      return nullptr;
    }
  }
  {
    File f;
    std::string temp;
    if (f.createTemp(path, &temp) != 0) {
      raise(cb, e4create, "File Name:", path.c_str());
      return nullptr;
    }
    std::vector<uint8_t> bytes = writeHeader(h);
    bytes.push_back(0x1A);
    if (!f.writeAt(0, bytes.data(), bytes.size()) || commitTemp(f, temp, path) != 0) {
      discardTemp(temp);
      raise(cb, e4create, "Write failed:", path.c_str());
      return nullptr;
    }
  }
  int saveAuto = cb->autoOpen;
  cb->autoOpen = 0;
  DATA4* d = d4open(cb, path.c_str());
  cb->autoOpen = saveAuto;
  if (d == nullptr) return nullptr;
  if (tags != nullptr && tags->name != nullptr) {
    if (indexCreate(d, nullptr, tags) < 0) {
      d4close(d);
      return nullptr;
    }
  }
  return d;
}

int d4close(DATA4* d) {
  if (d == nullptr) return -1;
  CODE4* cb = d->codeBase;
  if (pending(cb)) return e4codeBase;
  Data4Impl& t = *d->impl;
  int result = d4flush(d);
  if (t.markHeld) {
    addToMark(t, -1);
    t.markHeld = false;
  }
  d4unlock(d);
  indexClose(d);
  u4free(d->pFilter);
  if (d->pRelate) relate4free(d->pRelate, 0);
  u4free(d->pFld);
  u4free(d->pTag);
  d->pFilter = nullptr;
  d->pRelate = nullptr;
  d->pFld = nullptr;
  d->pTag = nullptr;
  auto& tables = cb->state->tables;
  tables.erase(std::remove(tables.begin(), tables.end(), d), tables.end());
  (void)t;
  freeHandle(d);
  return result < 0 ? result : 0;
}

const char* d4alias(DATA4* d) { return d ? d->impl->alias.c_str() : ""; }

int d4aliasSet(DATA4* d, const char* alias) {
  if (d == nullptr || alias == nullptr) return -1;
  std::string a(alias);
  if (a.size() > 32) a.resize(32);
  for (char& c : a) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  d->impl->alias = a;
  return 0;
}

const char* d4fileName(DATA4* d) { return d ? d->impl->path.c_str() : ""; }

int d4numFields(DATA4* d) { return d ? d->impl->visibleFields : 0; }

FIELD4* d4field(DATA4* d, const char* name) {
  if (d == nullptr || pending(d->codeBase)) return nullptr;
  if (name != nullptr) {
    // Lookups by name are frequent in loops: a map, not a walk of the fields.
    Data4Impl& t = *d->impl;
    if (t.fieldsByName.size() != t.fields.size()) {
      t.fieldsByName.clear();
      for (auto& f : t.fields) {
        std::string key = f->desc.name;
        for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        t.fieldsByName.emplace(std::move(key), f.get());
      }
    }
    std::string key = name;
    for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    auto found = t.fieldsByName.find(key);
    if (found != t.fieldsByName.end()) return found->second;
  }
  raise(d->codeBase, e4fieldName, "Field Name:", name ? name : "");
  return nullptr;
}

FIELD4* d4fieldJ(DATA4* d, int j) {
  if (d == nullptr || j < 1 || j > d->impl->visibleFields) return nullptr;
  return d->impl->fields[static_cast<size_t>(j - 1)].get();
}

char* d4record(DATA4* d) { return d ? d->impl->record.data() : nullptr; }
long d4recWidth(DATA4* d) { return d ? d->impl->header.recordLen : 0; }
long d4recNo(DATA4* d) { return d ? d->impl->recNo : -1; }

long d4recCount(DATA4* d) {
  if (d == nullptr || pending(d->codeBase)) return e4codeBase;
  return currentCount(*d->impl);
}

int d4recCountSet(DATA4* d, long count) {
  if (d == nullptr || pending(d->codeBase)) return e4codeBase;
  if (count < 0) return raise(d->codeBase, e4parm, "Bad record count");
  Data4Impl& t = *d->impl;
  t.lastCount = count;
  t.cacheCount = 0;
  return writeCount(t);
}

const char* d4geometryProblem(DATA4* d) {
  if (d == nullptr) return "no table";
  const TableHeader& h = d->impl->header;
  size_t width = 1;
  for (const FieldDesc& f : h.fields) width += f.len;
  if (width != h.recordLen) return "the record length does not match the field widths";
  // Writers end the descriptors with 0x0D; dBASE writers may add one zero
  // byte after it, Visual FoxPro the 263-byte backlink.
  const size_t bare = 32 + 32 * h.fields.size() + 1;
  const bool backlink = h.version == 0x30 || h.version == 0x31 || h.version == 0x32;
  if (h.headerLen != bare + (backlink ? 263 : 0) && !(!backlink && h.headerLen == bare + 1))
    return "the header length does not match the field descriptors";
  int64_t size = d->impl->file.size();
  if (size < 0 || static_cast<uint64_t>(size) < h.headerLen) return "the file is shorter than its header";
  return nullptr;
}

long d4recordsInFile(DATA4* d) {
  if (d == nullptr || pending(d->codeBase)) return e4codeBase;
  Data4Impl& t = *d->impl;
  int64_t size = t.file.size();
  if (size < 0) return raise(t.cb, e4read, "Read failed:", t.path.c_str());
  if (static_cast<uint64_t>(size) < t.header.headerLen) return 0;
  return static_cast<long>((static_cast<uint64_t>(size) - t.header.headerLen) / t.header.recordLen);
}

int d4changed(DATA4* d, int flag) {
  if (d == nullptr) return -1;
  int old = d->impl->changed ? 1 : 0;
  if (flag >= 0) d->impl->changed = flag != 0;
  return old;
}

int d4go(DATA4* d, long rec) {
  if (d == nullptr || pending(d->codeBase)) return e4codeBase;
  Data4Impl& t = *d->impl;
  if (rec == 0) {
    // Asked for no record: a blank buffer and no current record (forms show
    // an empty key range so), nothing reported.
    ++t.moveSerial;
    t.record = t.blank;
    dropPendingMemos(t);
    t.changed = false;
    t.recNo = 0;
    t.eof = t.bof = false;
    return r4entry;
  }
  int rc = positionOn(t, rec);
  if (rc == r4entry && d->codeBase->errGo) {
    // Reported, but not left pending: a missing record is the caller's to handle.
    int saved = error4set(d->codeBase, 0);
    raise(d->codeBase, e4read, "Record number:", t.path.c_str(), rec);
    error4set(d->codeBase, saved);
  }
  return rc;
}

int d4goKnown(DATA4* d, long rec) {
  if (d == nullptr || pending(d->codeBase)) return e4codeBase;
  Data4Impl& t = *d->impl;
  if (rec < 1 || rec > t.lastCount) return r4entry;
  return positionOn(t, rec, true);
}

int d4readRecords(DATA4* d, const long* recs, int n, char* images) {
  if (d == nullptr || (n > 0 && recs == nullptr)) return -1;
  if (pending(d->codeBase)) return e4codeBase;
  Data4Impl& t = *d->impl;
  const size_t width = t.header.recordLen;
  if (n <= 0 || width == 0) return 0;
  auto into = [&](int i) { return images != nullptr ? images + static_cast<size_t>(i) * width : nullptr; };
  // The records to read from the disk, in record order; the others come
  // from what this handle knows (its batch's, its held images, its own
  // read-ahead when the table is its own).
  std::vector<std::pair<long, int>> wanted;
  wanted.reserve(static_cast<size_t>(n));
  // Within the count this handle knows no header is read (as d4goKnown):
  // the caller holds the records locked, or checks they are still the ones
  // it wanted. Past it the count is read once.
  bool countRead = false;
  bool othersEnded = false;
  int rc = 0;
  for (int i = 0; i < n; ++i) {
    const long rec = recs[i];
    if (rec > t.lastCount && !countRead && !countIsOurs(t)) {
      countRead = true;
      readCount(t);
    }
    if (rec < 1 || rec > t.lastCount) {
      rc = r4entry;
      continue;
    }
    // Another handle's batch over the table ends before the first record
    // is read (pendingRecord); this handle's own keeps its records.
    const char* known = nullptr;
    if (!othersEnded) {
      othersEnded = true;
      known = pendingRecord(t, rec);
    } else if (!t.pendingRecords.empty()) {
      auto waiting = t.pendingRecords.find(rec);
      if (waiting != t.pendingRecords.end()) known = t.pendingBytes.data() + waiting->second;
    }
    if (known == nullptr) known = heldRecord(t, rec);
    if (known == nullptr && ownsTable(t)) {
      if (images == nullptr) continue;
      if (readRecordInto(t, rec, into(i)) != 0) rc = r4entry;
      continue;
    }
    if (known != nullptr) {
      if (images != nullptr) std::memcpy(into(i), known, width);
      continue;
    }
    wanted.emplace_back(rec, i);
  }
  std::sort(wanted.begin(), wanted.end());
  // Many records: the view of the file gives those without a neighbour
  // near enough to share a read as a read would, each without a call of
  // its own; neighbours share one read below, as a walk's read-ahead does.
  if (wanted.size() >= kViewedRecords && t.file.viewable()) {
    static thread_local std::vector<char> one;
    one.resize(width);
    auto near = [&](size_t a, size_t b) {
      return static_cast<size_t>(wanted[b].first - wanted[a].first - 1) * width <= kBatchGap;
    };
    std::vector<char> alone(wanted.size());
    for (size_t k = 0; k < wanted.size(); ++k)
      alone[k] = (k == 0 || !near(k - 1, k)) && (k + 1 == wanted.size() || !near(k, k + 1));
    size_t left = 0;
    for (size_t k = 0; k < wanted.size(); ++k) {
      const auto [rec, at] = wanted[k];
      char* to = images != nullptr ? into(at) : one.data();
      if (!alone[k] || !t.file.readViewed(recordOffset(t, rec), to, width)) {
        wanted[left++] = {rec, at};
        continue;
      }
      if (t.lockedRecords.count(rec) != 0) holdRecord(t, rec, to);
    }
    wanted.resize(left);
  }
  // Neighbours share one read, as a walk's read-ahead does; a run of them
  // whose images follow one another, all within the file, is read where the
  // images go (a record not read keeps the caller's bytes).
  size_t read = 0;
  int64_t fileSize = -1;
  readInSpans(
      t, wanted.size(), [&](size_t k) { return wanted[k].first; },
      [&](size_t i, size_t j) -> char* {
        if (images == nullptr) return nullptr;
        for (size_t k = i + 1; k < j; ++k)
          if (wanted[k].second != wanted[i].second + static_cast<int>(k - i)) return nullptr;
        if (fileSize < 0) fileSize = t.file.size();
        if (fileSize < 0 || recordOffset(t, wanted[j - 1].first) + width > static_cast<uint64_t>(fileSize))
          return nullptr;
        return into(wanted[i].second);
      },
      [&](size_t k, const char* bytes) {
        const auto [rec, at] = wanted[k];
        ++read;
        if (images != nullptr && bytes != into(at)) std::memcpy(into(at), bytes, width);
        // Read under this handle's lock: it stands for the disk until the
        // lock goes.
        if (t.lockedRecords.count(rec) != 0) holdRecord(t, rec, bytes);
      });
  return read == wanted.size() ? rc : r4entry;
}

int d4goEof(DATA4* d) {
  if (d == nullptr || pending(d->codeBase)) return e4codeBase;
  positionEof(*d->impl, currentCount(*d->impl));
  return r4eof;
}

namespace {
// The first or last record in record order; an empty table is at its end
// and beginning both.
int recordOrderEnd(Data4Impl& t, bool top) {
  long count = currentCount(t);
  if (count == 0) {
    positionEof(t, 0);
    t.bof = true;
    return r4eof;
  }
  return positionOn(t, top ? 1 : count);
}
}  // namespace

int d4top(DATA4* d) {
  if (d == nullptr || pending(d->codeBase)) return e4codeBase;
  if (d->impl->selectedTag) return indexTop(d);
  return recordOrderEnd(*d->impl, true);
}

int d4bottom(DATA4* d) {
  if (d == nullptr || pending(d->codeBase)) return e4codeBase;
  if (d->impl->selectedTag) return indexBottom(d);
  return recordOrderEnd(*d->impl, false);
}

int d4skip(DATA4* d, long n) {
  if (d == nullptr || pending(d->codeBase)) return e4codeBase;
  Data4Impl& t = *d->impl;
  WalkScope walk(t);
  if (t.selectedTag) return indexSkip(d, n);
  long count = currentCount(t);
  long from = t.recNo < 0 ? 0 : t.recNo;
  if (t.eof) from = count + 1;
  long target = from + n;
  if (target > count) {
    positionEof(t, count);
    return r4eof;
  }
  if (target < 1) {
    if (count == 0) {
      positionEof(t, 0);
      t.bof = true;
      return r4eof;
    }
    int rc = positionOn(t, 1);
    if (rc != 0) return rc;
    t.bof = true;
    return r4bof;
  }
  return positionOn(t, target);
}

int d4eof(DATA4* d) { return d && d->impl->eof ? 1 : 0; }
int d4bof(DATA4* d) { return d && d->impl->bof ? 1 : 0; }
int d4eofSet(DATA4* d, int flag) {
  if (d == nullptr) return -1;
  int old = d->impl->eof;
  d->impl->eof = flag != 0;
  return old;
}
int d4bofSet(DATA4* d, int flag) {
  if (d == nullptr) return -1;
  int old = d->impl->bof;
  d->impl->bof = flag != 0;
  return old;
}

int d4blank(DATA4* d) {
  if (d == nullptr || pending(d->codeBase)) return e4codeBase;
  Data4Impl& t = *d->impl;
  t.record = t.blank;
  for (auto& f : t.fields) {
    f->memoPending = false;
  }
  return 0;
}

namespace {
int writeRecord(DATA4* d, long rec, int unlock, bool markChange) {
  if (d == nullptr || pending(d->codeBase)) return e4codeBase;
  Data4Impl& t = *d->impl;
  if (t.readOnly) return raise(d->codeBase, e4write, "Table is read-only:", t.path.c_str());
  if (rec < 0) return raise(d->codeBase, e4parm, "Bad record number", t.path.c_str(), rec);
  int rc = rec == 0 ? appendRecord(d) : rewriteRecord(d, rec, markChange);
  if (unlock) d4unlock(d);
  return rc;
}
}  // namespace

int d4write(DATA4* d, long rec, int unlock) { return writeRecord(d, rec, unlock, false); }

int d4append(DATA4* d) { return d4write(d, 0, 0); }

int d4appendBlank(DATA4* d) {
  int rc = d4blank(d);
  return rc < 0 ? rc : d4write(d, 0, 0);
}

static int markAndWrite(DATA4* d, char mark) {
  if (d == nullptr || pending(d->codeBase)) return e4codeBase;
  Data4Impl& t = *d->impl;
  if (t.recNo < 1 || t.eof) return r4entry;
  t.record[0] = mark;
  return writeRecord(d, t.recNo, 0, true);
}

int d4delete(DATA4* d) { return markAndWrite(d, '*'); }
int d4recall(DATA4* d) { return markAndWrite(d, ' '); }
int d4deleted(DATA4* d) { return d && !d->impl->record.empty() && d->impl->record[0] == '*' ? 1 : 0; }

// Pack, zap and index builds rewrite files in place: they need the table
// to themselves.
int xb::takeTable(DATA4* d, bool* took) {
  Data4Impl& t = *d->impl;
  *took = false;
  // Whole-table work starts from what is on disk: a batch ends first.
  if (int rc = flushChanges(d); rc < 0) return rc;
  if (t.accessMode == OPEN4DENY_RW || t.fileLocked) return 0;
  int rc = d4lockAll(d);
  *took = rc == 0;
  return rc;
}

void xb::releaseTable(DATA4* d, bool took) {
  if (took) d4unlock(d);
}

namespace {

// Pack or zap of a table held exclusively: the kept records are written to
// a new file beside the table, which replaces it by rename; a kill leaves
// the old table or the packed one. The new file carries a raised change
// mark until the index has been rebuilt from it.
int compactIntoNewFile(DATA4* d, long first, long last, bool dropDeleted) {
  Data4Impl& t = *d->impl;
  long count = readCount(t);
  const size_t width = t.header.recordLen;
  const uint64_t headerLen = t.header.headerLen;
  std::vector<uint8_t> header(headerLen);
  if (!t.file.readAt(0, header.data(), header.size()))
    return raise(t.cb, e4read, "Read failed:", t.path.c_str());
  File out;
  std::string temp;
  if (out.createTemp(t.path, &temp) != 0) return raise(t.cb, e4create, "File Name:", t.path.c_str());
  auto fail = [&](int code, const char* what) {
    out.close();
    discardTemp(temp);
    return raise(t.cb, code, what, t.path.c_str());
  };
  const long perChunk = std::max<long>(1, static_cast<long>((1024 * 1024) / width));
  std::vector<char> chunk, kept;
  uint64_t at = headerLen;
  long written = 0;
  for (long r = 1; r <= count; r += perChunk) {
    long n = std::min(perChunk, count - r + 1);
    chunk.resize(static_cast<size_t>(n) * width);
    size_t got = 0;
    t.file.readAt(recordOffset(t, r), chunk.data(), chunk.size(), &got);
    n = static_cast<long>(got / width);
    kept.clear();
    for (long i = 0; i < n; ++i) {
      const char* rec = chunk.data() + static_cast<size_t>(i) * width;
      long recNo = r + i;
      bool drop = dropDeleted ? rec[0] == '*' : (recNo >= first && recNo <= last);
      if (!drop) kept.insert(kept.end(), rec, rec + width);
    }
    if (!kept.empty() && !out.writeAt(at, kept.data(), kept.size())) return fail(e4write, "Write failed:");
    at += kept.size();
    written += static_cast<long>(kept.size() / width);
    if (n * static_cast<long>(width) != static_cast<long>(chunk.size())) break;  // the file ends early
  }
  char eofMark = 0x1A;
  if (!out.writeAt(at, &eofMark, 1)) return fail(e4write, "Write failed:");
  // The same header with the new count, the date, and the mark raised when
  // the index must be rebuilt from the new records.
  TableHeader h = t.header;
  h.count = static_cast<uint32_t>(written);
  stampToday(&h);
  writeFixed(h, header.data());
  const bool indexed = hasIndexes(d);
  header[kMarkByte] = static_cast<uint8_t>(indexed ? 1 : 0);
  if (!out.writeAt(0, header.data(), header.size())) return fail(e4write, "Write failed:");
  // The packed file takes the table's share locks before it takes its name.
  if (out.lock(kLockOpen, 1, true) != 0 || out.lock(kLockWriter, 1, true) != 0)
    return fail(e4lock, "Lock failed:");
  if (commitTemp(out, temp, t.path) != 0) return fail(e4write, "Rename failed:");
  // Every handle of this engine on the table reads the new file from now.
  for (DATA4* other : t.cb->state->tables) {
    Data4Impl& o = *other->impl;
    if (other == d || o.path != t.path) continue;
    File again;
    if (again.open(o.path, o.readOnly) == 0) o.file = std::move(again);
    o.cacheCount = 0;
  }
  t.file = std::move(out);
  t.markHeld = false;
  if (t.accessMode != OPEN4DENY_RW) {
    // A shared handle that found itself alone: back to its own share locks,
    // and the locks it held on the old file taken again on the new one
    // (nobody else has the file open, so they are granted).
    t.file.lock(kLockOpen, 1, false);
    t.file.lock(kLockWriter, 1, t.accessMode != OPEN4DENY_NONE);
    if (t.fileLocked) t.file.lock(kLockFileStart, kLockFileLen, true);
    if (t.appendLocked && !t.fileLocked) t.file.lock(kLockAppend, 1, true);
    if (!t.fileLocked)
      for (const auto& held : t.lockedRecords) t.file.lock(recordLockByte(held.first), 1, true);
  }
  t.lastCount = written;
  t.header.count = static_cast<uint32_t>(written);
  t.cacheCount = 0;
  g_writeGeneration.fetch_add(1, std::memory_order_relaxed);
  noteFileWrite(t);
  dropHeld(t, 0);  // records moved
  if (indexed) {
    int rc = indexRebuildAll(d);
    if (rc < 0) return rc;
    rc = clearMark(t);
    if (rc < 0) return rc;
  }
  positionEof(t, written);
  t.eof = false;
  t.recNo = -1;
  return 0;
}

int compact(DATA4* d, long first, long last, bool dropDeleted) {
  Data4Impl& t = *d->impl;
  if (t.accessMode == OPEN4DENY_RW && !t.isClone) return compactIntoNewFile(d, first, last, dropDeleted);
  // Shared under the file lock: when nobody else has the table open (our
  // share locks become exclusive), it is packed into a new file likewise.
  if (!t.isClone && t.file.lock(kLockOpen, 1, true) == 0) {
    int rc = 1;
    if (t.file.lock(kLockWriter, 1, true) == 0) rc = compactIntoNewFile(d, first, last, dropDeleted);
    // Whichever file the handle now has, it shares it again.
    t.file.lock(kLockOpen, 1, false);
    t.file.lock(kLockWriter, 1, t.accessMode != OPEN4DENY_NONE);
    if (rc <= 0) return rc;
  }
  // Others hold the file open and must go on seeing it: it is rewritten in
  // place (a kill here can leave a record twice; a pack with the table to
  // itself cannot).
  long count = readCount(t);
  const size_t width = t.header.recordLen;
  std::vector<char> rec(width);
  long out = 0;
  for (long r = 1; r <= count; ++r) {
    size_t got = 0;
    if (!t.file.readAt(recordOffset(t, r), rec.data(), width, &got) || got != width) break;
    bool drop = dropDeleted ? rec[0] == '*' : (r >= first && r <= last);
    if (drop) continue;
    ++out;
    if (out != r && !t.file.writeAt(recordOffset(t, out), rec.data(), width))
      return raise(t.cb, e4write, "Write failed:", t.path.c_str());
  }
  char eofMark = 0x1A;
  t.file.writeAt(recordOffset(t, out + 1), &eofMark, 1);
  t.file.truncate(recordOffset(t, out + 1) + 1);
  t.lastCount = out;
  t.cacheCount = 0;
  g_writeGeneration.fetch_add(1, std::memory_order_relaxed);
  noteFileWrite(t);
  dropHeld(t, 0);  // records moved
  int rc = writeCount(t);
  if (rc < 0) return rc;
  rc = indexRebuildAll(d);
  if (rc < 0) return rc;
  positionEof(t, out);
  t.eof = false;
  t.recNo = -1;
  return 0;
}

}  // namespace

int d4pack(DATA4* d) {
  if (d == nullptr || pending(d->codeBase)) return e4codeBase;
  if (d->impl->readOnly) return raise(d->codeBase, e4write, "Table is read-only:", d->impl->path.c_str());
  bool took = false;
  int rc = takeTable(d, &took);
  if (rc != 0) return rc;
  rc = compact(d, 0, -1, true);
  releaseTable(d, took);
  return rc;
}

int d4zap(DATA4* d, long first, long last) {
  if (d == nullptr || pending(d->codeBase)) return e4codeBase;
  if (d->impl->readOnly) return raise(d->codeBase, e4write, "Table is read-only:", d->impl->path.c_str());
  bool took = false;
  int rc = takeTable(d, &took);
  if (rc != 0) return rc;
  if (first < 1) first = 1;
  rc = compact(d, first, last, false);
  releaseTable(d, took);
  return rc;
}

int d4flush(DATA4* d) {
  if (d == nullptr) return -1;
  return flushChanges(d);  // records themselves are written through at once
}

int d4batchToFlush(DATA4* d) {
  if (d == nullptr) return -1;
  d->impl->saveBatch = true;
  return 0;
}

int d4optimize(DATA4* d, int on) {
  if (d == nullptr) return -1;
  d->impl->optimize = on != 0;
  d->impl->cacheCount = 0;
  return 0;
}

int d4optimizeWrite(DATA4* d, int on) {
  if (d == nullptr) return -1;
  d->impl->optimizeWrite = on != 0;
  return d4flush(d);
}

// ---------------------------------------------------------------------------
// Locks.

namespace {

// Another handle's batch in this process may keep new records of the same
// file in [first, last] back, their locks not yet taken: it ends first.
void endBatchesKeeping(const Data4Impl& t, long first, long last) {
  if (g_heldBatches.empty()) return;
  endHeldBatchesWhere([&](DATA4* other) {
    const Data4Impl& o = *other->impl;
    return &o != &t && o.appendedFrom > 0 && last >= o.appendedFrom && o.path == t.path;
  });
}

// A record lock taken (or noted) through this handle.
void noteLocked(Data4Impl& t, long rec) {
  // A new serial: the first read under the lock goes to the disk.
  t.lockedRecords[rec] = nextLockSerial();
}

}  // namespace

int d4lock(DATA4* d, long rec) {
  if (d == nullptr || pending(d->codeBase)) return e4codeBase;
  Data4Impl& t = *d->impl;
  if (rec < 1 || rec > kMaxLockableRecord) return raise(d->codeBase, e4parm, "Bad record number", t.path.c_str(), rec);
  if (t.accessMode == OPEN4DENY_RW || t.fileLocked || t.lockedRecords.count(rec)) return 0;
  autoUnlock(d);
  // A new record the save's batch still keeps back lies past the count
  // others read, so nobody else can ask for it yet: the flush locks the
  // batch's new records in one call before it writes the count.
  const bool kept = t.appendedFrom > 0 && rec >= t.appendedFrom && rec <= t.lastCount;
  if (!kept) endBatchesKeeping(t, rec, rec);
  int rc = kept ? 0 : tryLock(t, t.file, recordLockByte(rec), 1);
  if (rc == 0) {
    noteLocked(t, rec);
    if (t.cacheShared || !t.batchRecnos.empty()) dropReadAhead(t);
  }
  return rc;
}

int d4lockRun(DATA4* d, long first, long n) {
  if (d == nullptr || pending(d->codeBase)) return e4codeBase;
  Data4Impl& t = *d->impl;
  if (n < 1 || first < 1 || first + n - 1 > kMaxLockableRecord)
    return raise(d->codeBase, e4parm, "Bad record number", t.path.c_str(), first);
  if (t.accessMode == OPEN4DENY_RW || t.fileLocked) return 0;
  // New records this handle's batch keeps back are noted one by one, as
  // d4lock notes them, once the records before them are had.
  long last = first + n - 1;
  const long keptFrom = t.appendedFrom > 0 && last >= t.appendedFrom ? std::max(first, t.appendedFrom) : last + 1;
  last = keptFrom - 1;
  if (last > first) {
    endBatchesKeeping(t, first, last);
    autoUnlock(d);
    // The bytes of a run lie side by side, the last record's lowest.
    const int rc = tryLock(t, t.file, recordLockByte(last), static_cast<uint64_t>(last - first + 1));
    if (rc != 0) return rc;
    bool taken = false;
    for (long rec = first; rec <= last; ++rec) {
      if (t.lockedRecords.count(rec) != 0) continue;
      noteLocked(t, rec);
      taken = true;
    }
    if (taken && (t.cacheShared || !t.batchRecnos.empty())) dropReadAhead(t);
  } else if (last == first) {
    if (const int rc = d4lock(d, first); rc != 0) return rc;
  }
  for (long rec = keptFrom; rec < first + n; ++rec)
    if (const int rc = d4lock(d, rec); rc != 0) return rc;
  return 0;
}

int d4lockAppend(DATA4* d) {
  if (d == nullptr || pending(d->codeBase)) return e4codeBase;
  Data4Impl& t = *d->impl;
  if (t.accessMode == OPEN4DENY_RW || t.fileLocked || t.appendLocked) return 0;
  autoUnlock(d);
  int rc = tryLock(t, t.file, kLockAppend, 1);
  if (rc == 0) {
    t.appendLocked = true;
    t.appendSerial = nextLockSerial();
    if (t.cacheShared || !t.batchRecnos.empty()) dropReadAhead(t);
    readCount(t);
    t.countGeneration = g_writeGeneration.load(std::memory_order_relaxed);
  }
  return rc;
}

int d4unlockAppend(DATA4* d) {
  if (d == nullptr) return -1;
  Data4Impl& t = *d->impl;
  if (!t.appendLocked) return 0;
  // A save's batch keeps the position until its flush writes the count.
  if (t.appendBatch && t.countPending) {
    t.batchAppendLock = true;
    return 0;
  }
  d4flush(d);
  // Inside a file lock the byte stays locked with the rest of the range.
  if (!t.fileLocked) t.file.unlock(kLockAppend, 1);
  t.appendLocked = false;
  return 0;
}

int d4lockAll(DATA4* d) {
  if (d == nullptr || pending(d->codeBase)) return e4codeBase;
  Data4Impl& t = *d->impl;
  if (t.accessMode == OPEN4DENY_RW || t.fileLocked) return 0;
  autoUnlock(d);
  int rc = tryLock(t, t.file, kLockFileStart, kLockFileLen);
  if (rc == 0) {
    t.fileLocked = true;
    t.fileSerial = nextLockSerial();
    dropReadAhead(t);
    readCount(t);
    t.countGeneration = g_writeGeneration.load(std::memory_order_relaxed);
  }
  return rc;
}

int d4lockFile(DATA4* d) { return d4lockAll(d); }

int d4lockTest(DATA4* d, long rec) {
  if (d == nullptr) return 0;
  Data4Impl& t = *d->impl;
  return t.accessMode == OPEN4DENY_RW || t.fileLocked || t.lockedRecords.count(rec) ? 1 : 0;
}

int d4lockTestAppend(DATA4* d) {
  if (d == nullptr) return 0;
  Data4Impl& t = *d->impl;
  return t.accessMode == OPEN4DENY_RW || t.fileLocked || t.appendLocked ? 1 : 0;
}

int d4lockTestFile(DATA4* d) {
  if (d == nullptr) return 0;
  return d->impl->accessMode == OPEN4DENY_RW || d->impl->fileLocked ? 1 : 0;
}

int d4unlock(DATA4* d) {
  if (d == nullptr) return -1;
  Data4Impl& t = *d->impl;
  int rc = d4flush(d);
  if (t.fileLocked || t.appendLocked || !t.lockedRecords.empty())
    t.file.unlock(kLockFileStart, kLockFileLen);
  if (t.fileLocked && t.accessMode == OPEN4DENY_NONE) dropReadAhead(t);  // others may write now
  t.fileLocked = false;
  t.appendLocked = false;
  t.lockedRecords.clear();
  return rc;
}

unsigned long long d4lockMark(void) { return g_lockSerial.load(std::memory_order_relaxed); }

int d4unlockAfter(DATA4* d, unsigned long long mark) {
  if (d == nullptr) return -1;
  Data4Impl& t = *d->impl;
  int rc = d4flush(d);
  const bool dropFile = t.fileLocked && t.fileSerial > mark;
  const bool dropAppend = t.appendLocked && t.appendSerial > mark;
  std::vector<long> kept;
  uint64_t from = ~0ull, to = 0;  // the bytes let go: [from, to)
  auto letGo = [&](uint64_t byte) {
    from = std::min(from, byte);
    to = std::max(to, byte + 1);
  };
  for (auto it = t.lockedRecords.begin(); it != t.lockedRecords.end();) {
    if (it->second > mark) {
      letGo(recordLockByte(it->first));
      it = t.lockedRecords.erase(it);
    } else {
      kept.push_back(it->first);
      ++it;
    }
  }
  if (dropAppend) letGo(kLockAppend);
  if (dropFile) {
    from = kLockFileStart;
    to = kLockFileStart + kLockFileLen;
  }
  // Under a file lock kept, the bytes stay locked with the rest of the
  // range. Otherwise the range goes in as few calls as the locks still held
  // allow: those bytes stay locked throughout (never released and taken
  // again); bytes in between that nobody here holds are no matter.
  if ((!t.fileLocked || dropFile) && from < to) {
    std::vector<uint64_t> held;
    for (long r : kept) held.push_back(recordLockByte(r));
    if (t.appendLocked && !dropAppend) held.push_back(kLockAppend);
    std::sort(held.begin(), held.end());
    for (uint64_t byte : held) {
      if (byte < from || byte >= to) continue;
      if (byte > from) t.file.unlock(from, byte - from);
      from = byte + 1;
    }
    if (to > from) t.file.unlock(from, to - from);
  }
  if (dropFile) {
    t.fileLocked = false;
    if (t.accessMode == OPEN4DENY_NONE) dropReadAhead(t);  // others may write now
  }
  if (dropAppend) t.appendLocked = false;
  return rc;
}
