// What the engine's modules share behind the public API: the engine's
// state, the table handle's implementation, fields, and the error model.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/cdx/cdx.h"
#include "engine/dbfformat.h"
#include "engine/file4.h"
#include "engine/xbase.h"

namespace xb {

class MemoFile;
struct TableIndexes;  // open CDX files of a table (index layer)

// A tag as one handle uses it: its expressions bound to the handle's own
// buffer, and the handle's place in it.
struct HandleTag {
  EXPR4* key = nullptr;
  EXPR4* filter = nullptr;
  cdx::Cursor cursor;
  uint64_t serial = 0;  // the handle's move serial the cursor agrees with
  // The record bytes (offset, length) the key and filter read, so a write
  // that leaves them alone needs no key work; `readsOther` when they also
  // read what lies outside the record (memo text, hooked values).
  std::vector<std::pair<uint32_t, uint32_t>> reads;
  bool readsKnown = false;
  bool readsOther = false;
};

// The keys a rewrite of record rec from the buffer changes (index4.cpp),
// side by side in keys: kept by the handle for the next rewrite's use.
struct IndexChanges {
  struct Item {
    TAG4* tag;
    size_t oldAt, oldLen, newAt, newLen;  // in keys
    bool oldIn, newIn;
  };
  std::vector<Item> items;
  std::string keys;
  bool empty() const { return items.empty(); }
  std::string_view oldKey(const Item& c) const { return std::string_view(keys).substr(c.oldAt, c.oldLen); }
  std::string_view newKey(const Item& c) const { return std::string_view(keys).substr(c.newAt, c.newLen); }
};

}  // namespace xb

struct Code4State {
  int errorCode = 0;
  std::vector<DATA4*> tables;  // open handles, in opening order
};

struct FIELD4 {
  DATA4* data = nullptr;
  int number = 0;  // 1-based
  xb::FieldDesc desc;
  std::string text;  // buffer behind f4str / f4memoStr
  // A memo assigned but not yet written; d4write stores it.
  bool memoPending = false;
  std::string memoValue;
};

struct Data4Impl {
  CODE4* cb = nullptr;
  std::string path;      // full path of the DBF as opened
  std::string alias;
  xb::File file;         // this handle's own descriptor: locks belong to it
  std::unique_ptr<xb::MemoFile> memo;
  xb::TableHeader header;
  std::vector<std::unique_ptr<FIELD4>> fields;  // stable pointers
  int visibleFields = 0;                        // fields without the system flag
  // Upper-case name to field, filled on the first lookup by name after the
  // fields were made.
  std::unordered_map<std::string, FIELD4*> fieldsByName;
  std::vector<char> record;                     // current record buffer
  std::vector<char> blank;                      // the blank record
  long recNo = -1;  // -1 before the first positioning; count+1 at eof
  bool eof = false;
  bool bof = false;
  bool changed = false;
  bool isClone = false;
  bool readOnly = false;
  int accessMode = 0;
  // Locks held through this handle, each with the process's lock count
  // when it was taken (d4unlockAfter).
  std::map<long, uint64_t> lockedRecords;
  bool appendLocked = false;
  bool fileLocked = false;
  uint64_t appendSerial = 0;
  uint64_t fileSerial = 0;
  // Read-ahead buffer, used only while nobody else can write the table.
  bool optimize = false;
  bool optimizeWrite = false;
  long cacheFirst = 0;  // record number of cache[0]
  long cacheCount = 0;
  uint64_t cacheGeneration = 0;
  uint64_t cacheFileWrites = 0;  // the file's writes (fileWrites) when it was read
  long lastRead = -1;
  bool cacheShared = false;  // filled in plain shared use (a walk's read-ahead)
  bool walking = false;      // the move in progress is a skip
  uint64_t countGeneration = 0;  // process write generation when lastCount was read
  std::vector<char> cache;
  // A walk in tag order: the records of the entries ahead, read in one
  // pass in record order (sorted record numbers, nearby ones in one read).
  std::vector<uint32_t> batchRecnos;
  std::vector<char> batchRecords;
  uint64_t batchGeneration = 0;
  size_t batchWant = 0;  // grows while the walk goes on; 0 after any other move
  // Steps of the walk in tag order going on (0 after any other move): a
  // long one reads through the views of the files (see indexSkip).
  long walkSteps = 0;
  std::vector<char> writeBuf;
  // Records this handle holds locked, as they stand on disk: read from the
  // disk after the lock was taken, or written through this handle since
  // (see heldRecord in data4.cpp). Each stands while its lock is the one it
  // was read under and no other handle here wrote the file: fileWrites
  // counts the writes of the whole process to the table's file, ownWrites
  // those through this handle.
  struct HeldImage {
    long rec = 0;
    uint64_t lockSerial = 0;
    uint64_t othersWrites = 0;
    std::vector<char> image;
  };
  std::vector<HeldImage> held;
  uint64_t ownWrites = 0;
  std::shared_ptr<std::atomic<uint64_t>> fileWrites;
  long lastCount = 0;        // header count as last read or written
  // Header bytes 8..13 as the file held them at open (header and record
  // lengths, two reserved bytes), so the count and the change mark beside
  // them go out in one write that leaves them as they are.
  uint8_t lengthBytes[6] = {};
  bool markHeld = false;     // exclusive use: this handle's change mark is set
  bool markFound = false;    // the change in progress found the mark raised
  // Batched writes (see data4.cpp): index locks kept and index pages
  // buffered from the first write to d4flush; the count written there.
  bool indexHeld = false;
  bool batchFailed = false;
  bool countPending = false;
  bool appendTemp = false;   // the append lock is the append's own, for one record
  // A save's batch of appends in shared use (d4batchToFlush): asked for
  // until the flush; the append lock kept for the batch's pending count;
  // the failure of a flush the batch had to make early, for the next
  // d4flush to report.
  bool saveBatch = false;
  bool appendBatch = false;  // a save's batch (its appends, deletions, recalls) is open
  bool batchAppendLock = false;
  int batchError = 0;
  // The batch's deletions and recalls of records this handle holds locked,
  // and its new records: their bytes wait in pendingBytes, where
  // pendingRecords places them by record number, for the flush. The new
  // ones run from appendedFrom (0: none) to the count.
  std::map<long, size_t> pendingRecords;
  std::vector<char> pendingBytes;
  long appendedFrom = 0;
  // Index layer: open indexes (shared with clones), the selected tag, and
  // this handle's use of each tag.
  std::shared_ptr<xb::TableIndexes> indexes;
  TAG4* selectedTag = nullptr;
  std::map<TAG4*, xb::HandleTag> tagState;
  uint64_t moveSerial = 1;  // bumped by every move and write of this handle
  std::vector<char> diskImage;  // a record as on disk, before a rewrite
  xb::IndexChanges rewriteKeys;  // the keys the rewrite in progress moves
};

namespace xb {

// Error model: a negative code stays set; while it is, every call returns
// e4codeBase. raise() sets the code and reports it when the kind's switch is
// on; it returns the code so callers can `return raise(...)`.
int raise(CODE4* cb, int code, const char* what = nullptr, const char* detail = nullptr,
          long extra = 0);
// The same for an opening refused for now (an index a killed writer left,
// that cannot be rebuilt while another user holds the table): reported only
// while errOpen is on, as a file that cannot be opened is.
int raiseRefusedOpen(CODE4* cb, int code, const char* what, const char* detail);
// True (and nothing should be done) when an error is pending.
inline bool pending(CODE4* cb) { return cb == nullptr || cb->state == nullptr || cb->state->errorCode < 0; }

// Whether nobody else can write the table now, so records may be cached.
bool ownsTable(const Data4Impl& t);
// Drops the record read-ahead (a lock, an unlock, a write elsewhere).
void dropReadAhead(Data4Impl& t);
// Whether the walk in tag order going on is long enough to read through
// the views of its files.
constexpr long kViewAfterSteps = 64;
inline bool longWalk(const Data4Impl& t) { return t.walkSteps > kViewAfterSteps; }
// Whether a walk in tag order has record rec read ahead.
bool batchHolds(const Data4Impl& t, long rec);
// How many entries ahead the next read-ahead of a walk in tag order asks
// for: few after a seek, more each time the walk goes on.
size_t nextBatchSize(Data4Impl& t);
// Reads ahead the records a walk in tag order lands on next (record
// numbers in tag order, the next one first); see data4.cpp.
void readBatch(Data4Impl& t, std::vector<uint32_t> recnos);
// Marks the moves of a skip: in plain shared use they may read ahead and
// keep the count (see data4.cpp).
struct WalkScope {
  Data4Impl& t;
  explicit WalkScope(Data4Impl& impl) : t(impl) { t.walking = true; }
  ~WalkScope() { t.walking = false; }
};

// Record access shared by the table and index layers.
// The image of record rec as on disk while this handle holds its lock and
// knows it (null otherwise); holdRecord notes one read or written under
// the lock.
const char* heldRecord(const Data4Impl& t, long rec);
void holdRecord(Data4Impl& t, long rec, const char* image);
// Forgets what this handle knew of record rec (0: of every record).
void dropHeld(Data4Impl& t, long rec);
// Whether record rec, within the count known, needs no new look at the
// count: this handle holds its lock, and nobody shortens a table while
// someone holds a lock in it.
bool countKnownFor(const Data4Impl& t, long rec);
// Record rec as the save's batch of this handle keeps it back (null when it
// keeps no such record); first ends another handle's batch that keeps
// records of the same table back.
const char* pendingRecord(const Data4Impl& reader, long rec);
long readCount(Data4Impl& t);
long currentCount(Data4Impl& t);
bool countIsOurs(const Data4Impl& t);
uint64_t recordOffset(const Data4Impl& t, long rec);
void dropPendingMemos(Data4Impl& t);
// Reads record rec into dst: 0, or r4entry when it is not in the table or the file.
// fromIndex: rec comes from an index just checked against its change counter,
// so the header count is read only when rec lies beyond the count known.
int readRecordInto(Data4Impl& t, long rec, char* dst, bool fromIndex = false);
// Makes rec the current record (0 or r4entry, buffer blank then).
int positionOn(Data4Impl& t, long rec, bool fromIndex = false);
// The position after the last record: blank buffer, eof set.
void positionEof(Data4Impl& t, long count);
// The change mark of a table with indexes (see data4.cpp): a change that
// spans the table and its indexes sets it first and clears it last, so a
// kill in between leaves it set for the next open to find.
// beginChange takes the index locks (shared use) and keeps them until
// endChange; done false leaves the mark raised (the indexes missed part).
int beginChange(DATA4* d);
void endChange(DATA4* d, bool done);
// Whether the mark was left by a writer that is gone (nobody is mid-change
// now), so the indexes may miss that writer's change.
bool markStale(DATA4* d);
// Clears the mark after the indexes were rebuilt from the table.
int clearMark(Data4Impl& t);
// Whether the mark is raised now (by a living writer or a killed one).
bool markRaised(const Data4Impl& t);
// Batches of a save's appends in shared use (d4batchToFlush) that this
// thread holds now are ended, committed as far as they went, before it
// waits for a lock: the holder of the lock waited for may wait for theirs.
bool batchesHeld();
void endHeldBatches();

// Takes the file lock for work that rewrites the whole table, unless the
// handle already has the table to itself: 0, r4locked or an error. took
// says whether releaseTable must give it back.
int takeTable(DATA4* d, bool* took);
void releaseTable(DATA4* d, bool took);

// Formats v right-aligned in len characters with dec decimals, rounded half
// away from zero on its 15-digit decimal form; '*' fill when it does not fit.
// No "-0". Writes exactly len characters (no NUL).
void formatNumber(double v, int len, int dec, char* out);
// Reads the leading number of a text: blanks, sign, digits, one point.
double parseNumber(const char* text, size_t len);

}  // namespace xb
