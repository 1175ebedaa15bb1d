// Compound index files (CDX) on raw keys: a directory of tags, each tag a
// compact B-tree of (key, record number) pairs in 512-byte pages, in the
// FoxPro layout so other tools read our files and we read theirs. Keys
// arrive already encoded as bytes; which records belong to a tag and what
// their keys are is the table layer's business.
//
// Results follow the engine: 0 and the positive r4... codes, or a negative
// error (e4index for a damaged file, e4read / e4write for I/O).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/cdx/pagetable.h"
#include "engine/cdx/pending.h"
#include "engine/file4.h"

namespace xb::cdx {

struct Node;
struct KeyFormat;
class CdxFile;
class Tag;

// Character keys are padded with blanks, binary keys (numbers, dates) with
// zero bytes; leaves cut that pad, so it must be known to read a tag.
enum class KeyKind : uint8_t { Character, Binary };

struct TagSpec {
  std::string name;     // at most 10 characters; stored upper-case
  std::string keyExpr;  // texts kept for the table layer
  std::string forExpr;  // empty: no FOR condition
  int keyLen = 0;       // 1..240
  KeyKind kind = KeyKind::Character;
  int unique = 0;  // 0, r4unique (refuse duplicates) or r4uniqueContinue (skip them)
  bool descending = false;
};

// (key, record number) pairs for a bulk build, keys stored flat.
class KeyList {
 public:
  KeyList(int keyLen, KeyKind kind) : keyLen_(keyLen), pad_(kind == KeyKind::Binary ? 0 : 0x20) {}
  void reserve(size_t n) {
    if (spill_) n = std::min(n, spillAt_);
    keys_.reserve(n * static_cast<size_t>(keyLen_));
    recnos_.reserve(n);
  }
  // A shorter key is padded, a longer one cut to the key length.
  void add(std::string_view key, uint32_t recno);
  void clear() {
    keys_.clear();
    recnos_.clear();
  }
  size_t size() const { return recnos_.size(); }
  int keyLen() const { return keyLen_; }
  // Hands the list to `spill` whenever it holds `atSize` pairs (a bounded
  // build writes them out as a sorted run and empties the list).
  void setSpill(std::function<void(KeyList&)> spill, size_t atSize) {
    spill_ = std::move(spill);
    spillAt_ = std::max<size_t>(1, atSize);
  }
  // Gives the memory back.
  void release() {
    std::vector<uint8_t>().swap(keys_);
    std::vector<uint32_t>().swap(recnos_);
  }
  const uint8_t* key(size_t i) const { return keys_.data() + i * static_cast<size_t>(keyLen_); }
  uint32_t recno(size_t i) const { return recnos_[i]; }

 private:
  int keyLen_;
  uint8_t pad_;
  std::vector<uint8_t> keys_;
  std::vector<uint32_t> recnos_;
  std::function<void(KeyList&)> spill_;
  size_t spillAt_ = 0;
};

// Bulk build progress: a tag starts (n 0), every 256th pair (n = pairs
// done), the tag is done (n = pairs + 1).
enum class ProgressEvent { TagStart = 2048, Records = 2049, TagDone = 2050 };
using Progress = std::function<void(ProgressEvent, const std::string& tag, long n)>;

struct TagBuild {
  TagSpec spec;
  const KeyList* keys = nullptr;  // null: an empty tag, unless produce is set
  // Fills the keys when the tag's turn comes (0 or < 0), so a build holds
  // one tag's keys at a time, and no more of them than sortMemory() allows
  // (the list is emptied into sorted runs on disk as it fills).
  std::function<int(KeyList*)> produce = nullptr;
};

// A place in a tag. It remembers the entry it is on, so it stays usable
// across changes to the file: the next move finds that entry again.
class Cursor {
 public:
  bool onEntry() const { return state_ == State::Entry; }
  bool eof() const { return state_ == State::Eof; }
  std::string_view key() const { return key_; }
  uint32_t recno() const { return recno_; }

 private:
  friend class Tag;
  enum class State : uint8_t { None, Entry, Eof };
  State state_ = State::None;
  std::string key_;
  uint32_t recno_ = 0;
  const Tag* tag_ = nullptr;
  std::shared_ptr<Node> leaf_;  // valid while the file's generation is unchanged
  int index_ = 0;
  uint64_t generation_ = 0;
};

class Tag {
 public:
  const TagSpec& spec() const { return spec_; }
  const CdxFile& file() const { return *file_; }
  const std::string& name() const { return spec_.name; }
  int keyLen() const { return spec_.keyLen; }
  // Unique code for later inserts (files only say "unique").
  void setUniqueCode(int code);
  // Files do not record the key kind; the table layer sets it from the key
  // expression before reading a tag (default: character).
  void setKeyKind(KeyKind kind);

  // Reads first check the change counter unless the lock is held or the
  // file is in exclusive use (CdxFile::setExclusive).
  // First entry whose key starts with `key` (compared over key.size(),
  // cut to the key length), else the next entry in tag order:
  // 0 found, r4after, r4eof.
  int seek(std::string_view key, Cursor& c);
  // The entry (key, recno), else the next one in tag order: 0, r4after, r4eof.
  int find(std::string_view key, uint32_t recno, Cursor& c);
  int first(Cursor& c);  // 0 or r4eof when empty
  int last(Cursor& c);
  // 0, or r4eof (cursor at eof); next from eof stays there; an unpositioned
  // cursor starts at the first entry. With ahead, a step inside the leaf the
  // cursor holds skips the change-counter check (a walk's read-ahead; the
  // caller checks what it lands on).
  int next(Cursor& c, bool ahead = false);
  // 0, or r4bof (cursor stays on the first entry); from eof: the last entry.
  int prev(Cursor& c, bool ahead = false);
  // Record numbers of up to `max` entries after the cursor, in tag order,
  // read from the leaves it holds and those to their right without the
  // change-counter check: a guess for a walk's read-ahead, which must still
  // check what it lands on. Nothing when the cursor is not current.
  int upcoming(const Cursor& c, size_t max, std::vector<uint32_t>& out);
  // From the cursor's entry on, the record numbers of the entries whose
  // keys start with prefix: the first max go to out, n counts them all; the
  // cursor is left on the first entry past them, or at eof. The same steps
  // as next(c, true) one entry at a time (the change counter checked when
  // the walk moves to another leaf), without copying each key.
  int run(Cursor& c, std::string_view prefix, long max, long* out, long& n);

  // Changes take the index lock themselves when it is not held (r4locked
  // when refused) and answer e4write on a file opened read-only.
  // 0 added (or already there); a key already present in a unique tag:
  // r4unique (nothing added) or r4uniqueContinue (silently skipped).
  // While the caller holds the lock, inserts into a tag that is not unique
  // are queued and go into the tree sorted, so a run of appends touches
  // each leaf once: at the next read or change of the tag, when the queue
  // is full, or when the file commits (at the latest as the lock goes).
  int insert(std::string_view key, uint32_t recno);
  // 0 removed, r4entry when the pair is not in the tag.
  int remove(std::string_view key, uint32_t recno);
  // Entries, by walking the leaves; < 0 on error.
  long count();
  // Replaces the whole content by `keys` (reindex, pack).
  int rebuild(const KeyList& keys, const Progress& progress = {});
  // The same with the keys produced into a list that goes out in sorted
  // runs to a temporary file past sortMemory(), so the memory of a rebuild
  // does not grow with the table. A non-zero result of produce is returned.
  int rebuild(const std::function<int(KeyList*)>& produce, const Progress& progress = {});

 private:
  friend class CdxFile;
  struct Step {
    std::shared_ptr<Node> node;
    int index;
  };
  struct Target;

  Tag(CdxFile* file, uint32_t header, TagSpec spec, uint32_t root);
  template <typename Fn>
  int retried(Fn fn);
  int seekOnce(std::string_view key, Cursor& c);
  int findOnce(std::string_view key, uint32_t recno, Cursor& c);
  int firstOnce(Cursor& c);
  int lastOnce(Cursor& c);
  int nextOnce(Cursor& c, bool ahead);
  int prevOnce(Cursor& c, bool ahead);
  KeyFormat format() const;
  std::string normalize(std::string_view key) const;
  void normalizeInto(std::string_view key, uint8_t* out) const;  // keyLen bytes
  int load(uint32_t offset, std::shared_ptr<Node>& out) const;
  int descend(const Target& t, std::vector<Step>* path, std::shared_ptr<Node>& leaf, int& index);
  int descendForChange(const Target& t, std::shared_ptr<Node>& leaf, int& index, bool* remembered);
  int position(const Target& t, Cursor& c, bool prefix);
  int rightLeaf(const Node& from, std::shared_ptr<Node>& out);
  int leftLeaf(const Node& from, std::shared_ptr<Node>& out);
  int edge(Cursor& c, bool toLast);
  void place(Cursor& c, std::shared_ptr<Node> leaf, int index) const;
  bool current(const Cursor& c) const;
  int commit(std::vector<Step>& path, size_t level, std::shared_ptr<Node> node);
  int newGreatest(std::vector<Step>& path, const Node& leaf);
  int shift(Step& up, const std::shared_ptr<Node>& node, bool& moved);
  int split(std::shared_ptr<Node>& node, std::shared_ptr<Node>& extra);
  int unlink(const Node& node);
  int setRoot(uint32_t root);
  int insertLocked(std::string_view key, uint32_t recno);
  int removeLocked(std::string_view key, uint32_t recno);
  int rebuildLocked(const KeyList* keys, const std::function<int(KeyList*)>& produce,
                    const Progress& progress);
  int applyQueued();
  int settle();
  int dropQueued(int rc);


  CdxFile* file_;
  uint32_t header_;
  uint32_t root_;
  TagSpec spec_;
  uint8_t pad_ = 0x20;
  std::vector<uint8_t> queuedKeys_;  // inserts not yet in the tree, keys padded
  std::vector<uint32_t> queuedRecnos_;
  int queueError_ = 0;  // a queued insert failed since the last commit
  // The path the last change walked, root first, and its leaf: the next
  // change starts from it while it is known good (descendForChange).
  std::vector<Step> path_;
  std::shared_ptr<Node> pathLeaf_;
  uint32_t pathRoot_ = 0xFFFFFFFFu;
  uint64_t pathShape_ = 0;  // the file's foreignShape() when it was walked
};

// The page cache of one index file, shared by every handle of that file in
// this process (found by device and inode, freed with the last handle), so
// a table open in several engines (the global one and each form's) reads
// and keeps its pages once, within the largest size its handles ask for.
// What each handle sees stays what the lock rules allow:
// - A page a handle changes under its index lock is that handle's until it
//   commits (flush and counter move: at unlock, d4flush, close). Its entry
//   carries the handle; another handle needing the page reads the file, as
//   another process would, so buffered writes stay unseen until committed.
//   At the commit the marks go, and an entry another handle loaded for such
//   a page meanwhile is dropped.
// - Other processes' writes are found by the change counter as before. The
//   cache remembers the counter its pages agree with; a handle meeting
//   another value has every page compared with the disk at its next use. A
//   commit made here moves that value on, so the other handles keep their
//   pages and only read the new roots.
// - Descriptors, locks, roots, the free list and buffered writes stay each
//   handle's own. Any change or drop moves the generation, so cursors of
//   every handle find their entries again before trusting a held leaf.
// Handles of one file are used from one thread, as the whole engine is.
struct SharedPages {
  struct CachedPage {
    uint32_t offset;
    uint8_t pad;  // the key pad it was decoded with (tags of handles may differ)
    std::shared_ptr<Node> node;
    uint64_t epoch;                  // the epoch in which it last agreed with the disk
    const CdxFile* changedBy;        // a handle's change not yet committed, or null
    std::unique_ptr<uint8_t[]> raw;  // the page as on disk (as that handle wrote it)
    size_t cost = 0;                 // bytes it holds, raw page and decoded node
    bool upper = false;              // an interior node (kept in `upper`)
  };
  // The state of the file open on fd, made when this process has none yet;
  // fresh tells which.
  static std::shared_ptr<SharedPages> attach(int fd, bool* fresh);
  ~SharedPages();
  void drop();  // every page gone, cursors moved on
  void resize();
  // Evicts one page: a leaf first, unless the interior nodes hold more than
  // their share of the capacity; never the page used last. False when only
  // that page is left.
  bool evictOne();
  // The page becomes the most recent of its kind.
  void touch(std::list<CachedPage>::iterator page);
  // Takes a page out of the cache (its bytes no longer counted).
  void erase(PageTable<std::list<CachedPage>::iterator>::iterator at);
  // Counts the page's bytes again after its node was (re)placed.
  void account(CachedPage& page);
  // Evicts the least recent pages until the bytes fit the capacity (the
  // most recent page always stays).
  void trim();

  uint64_t device = 0, inode = 0;
  bool registered = false;
  std::vector<CdxFile*> users;
  // Capacity and use in bytes of memory: raw pages, decoded nodes and the
  // bookkeeping of each entry, so the setting bounds what the cache holds.
  size_t capacity = 64 * 1024;
  size_t bytes = 0;
  uint64_t epoch = 1;          // bumped when another writer moved the counter
  uint32_t validCounter = 0;   // the counter the pages of this epoch agree with
  uint64_t generation = 0;
  // Moves whenever a cached node or page may have changed: at every change
  // and commit (each handle counts the moves it made itself), at a drop, an
  // epoch and a refresh. A path a tag remembers holds while no move but its
  // own handle's happened since (the tag forgets it when its own change went
  // beyond patching a leaf in place; another tag's pages are never on it).
  uint64_t shape = 0;
  // Leaves and interior nodes in two lists, most recent first. Every seek
  // and change descends through the interior nodes, and they are few (one
  // for every dozen or more leaves): they leave the cache only after the
  // leaves, so a run of changes spread over a large tag reads the leaves it
  // needs and not the path down to them. They take at most seven eighths of
  // the capacity, so leaves are still cached beside them.
  static constexpr size_t kUpperShareEighths = 7;
  std::list<CachedPage> lru;
  std::list<CachedPage> upper;
  size_t upperBytes = 0;
  uint32_t newest = 0xFFFFFFFFu;  // offset of the page used last
  std::list<CachedPage> spare;  // a few evicted entries, reused
  PageTable<std::list<CachedPage>::iterator> cached;
};

// A set of the file's pages, a bit each: a long run of changes under one
// lock notes every page it wrote until its commit, so the note stays small.
class PageSet {
 public:
  void insert(uint32_t offset) {
    const size_t page = offset / kPage;
    if (page / 64 >= bits_.size()) bits_.resize(page / 64 + 1, 0);
    const uint64_t bit = uint64_t{1} << (page % 64);
    if ((bits_[page / 64] & bit) == 0) ++count_;
    bits_[page / 64] |= bit;
  }
  bool contains(uint32_t offset) const {
    const size_t page = offset / kPage;
    return page / 64 < bits_.size() && (bits_[page / 64] >> (page % 64) & 1) != 0;
  }
  bool empty() const { return count_ == 0; }
  void clear() {
    bits_.clear();
    count_ = 0;
  }
  // fn(offset) for each page, in file order.
  template <typename Fn>
  void forEach(Fn fn) const {
    for (size_t w = 0; w < bits_.size(); ++w)
      for (uint64_t b = bits_[w]; b != 0; b &= b - 1)
        fn(static_cast<uint32_t>((w * 64 + static_cast<size_t>(__builtin_ctzll(b))) * kPage));
  }

 private:
  static constexpr size_t kPage = 512;
  std::vector<uint64_t> bits_;
  size_t count_ = 0;
};

class CdxFile {
 public:
  CdxFile();
  ~CdxFile();
  CdxFile(const CdxFile&) = delete;
  CdxFile& operator=(const CdxFile&) = delete;

  // Writes a new file (replacing any) with these tags built in bulk, and
  // keeps it open for writing. 0, e4create, e4write, e4tagName (bad or
  // repeated name), e4parm (bad key length, expressions, key list).
  // The file is built under a temporary name and renamed over path, so a
  // link at path is replaced (never followed) and a kill leaves the old
  // index or the new one. With inPlace (others may hold the old file open,
  // and must see the new content) an existing plain file is rewritten where
  // it is instead; a link or a file with other names is still replaced.
  int create(const std::string& path, const std::vector<TagBuild>& tags,
             const Progress& progress = {}, bool inPlace = false);
  // Reads the directory and every tag header. 0, e4open, e4read, e4index.
  int open(const std::string& path, bool readOnly);
  // While on (a long walk), pages and the counter come from the view of the
  // file: what a read would give, without a call per page.
  void viewReads(bool on) const { viewing_ = on; }

  // The tags a file names, from its directory and tag headers alone, not
  // their trees: a writer killed half-way through a change leaves those as
  // they were while a tree or the free list may be unreadable, and the
  // index is then built again from them. 0, e4open, e4read, e4index.
  static int readTagSpecs(const std::string& path, std::vector<TagSpec>* specs);
  void close();
  bool isOpen() const { return file_.isOpen(); }

  // Tags in creation order (header position in the file).
  const std::vector<Tag*>& tags() const { return tagList_; }
  Tag* tag(std::string_view name) const;  // case-insensitive; null when absent

  // The index lock (one byte at 0x7FFFFFFE), nestable. Taking it re-reads the
  // change counter and has cached pages checked again when another writer
  // moved it;
  // releasing it after changes bumps the counter once. Several tags can so
  // be updated under one lock and one bump. attempts < 0: until granted.
  // 0, r4locked, e4lock.
  int lock();
  int lock(int attempts, int delayMs);
  int unlock();  // 0 or e4write (the counter could not be written)
  bool locked() const { return lockDepth_ > 0; }
  // Whether another handle of this process holds this file's lock.
  bool lockedByAnotherHandle() const;
  // Called before a handle that holds no lock reads the file while another
  // handle of the process holds it: that handle's changes may still be in
  // its memory (the table layer ends its batch). Set once at start.
  static void setBeforeReadUnderAnothersLock(void (*hook)(const CdxFile& reader));
  // Whether both handles are of one file (they share its page cache).
  bool sameFileAs(const CdxFile& other) const { return shared_ != nullptr && shared_ == other.shared_; }
  // Retries of lock() and of the lock each change takes when none is held.
  void setLockRetry(int attempts, int delayMs);
  // Exclusive use: nobody else writes, so reads need not check the counter.
  void setExclusive(bool on) { exclusive_ = on; }
  // After the change counter moved (another writer), cached pages are kept
  // but each is compared with the disk again when it is next used, so only
  // pages that really changed are decoded anew: 0 or < 0.
  int refresh();
  // Size of the page cache in bytes of memory, decoded pages included (at
  // least 64 KB). The cache is the file's, shared by its handles here: it
  // holds the most any of them asks for.
  void setCacheBytes(size_t bytes);
  // Buffered writes: while on, every write of the file stays in memory
  // until flush() (the caller holds the lock or the file exclusively, and
  // flushes before it lets go). Turning it off flushes. 0 or e4write.
  int setBuffered(bool on);
  bool buffered() const { return buffer_; }
  // While held, buffered pages are not written out early (the caller has not
  // yet made it safe for them to reach the file): only flush() and commit()
  // write them. Their memory (pages and queued keys), and the setting.
  void setHoldWrites(bool on) { holdWrites_ = on; }
  size_t pendingBytes() const;
  size_t cacheBytes() const { return cacheBytes_; }
  int flush();
  // flush(), then the change counter moved once when anything changed, so
  // others drop what they cached: 0 or e4write.
  int commit();
  uint32_t changeCounter() const { return counter_; }
  // The descriptor, so the table layer can hold its sharing locks on it.
  File& file() { return file_; }

 private:
  friend class Tag;
  friend struct SharedPages;
  using CachedPage = SharedPages::CachedPage;

  int openFile(const std::string& path, bool readOnly, bool rewritten);
  void detach();
  // Whether the cached entry shows this handle's view of its page.
  bool mine(const CachedPage& page) const {
    return page.changedBy == this || (page.changedBy == nullptr && !touched(page.offset));
  }
  bool touched(uint32_t offset) const { return touched_.contains(offset); }
  // After a commit: this handle's pages become everyone's.
  void publish();
  uint64_t generation() const { return shared_ ? shared_->generation : 0; }
  // The moves of the shared shape this handle did not make: while it
  // stays, no other handle, process, drop or refresh changed a page.
  uint64_t foreignShape() const { return shared_ ? shared_->shape - ownShape_ : ~uint64_t{0}; }
  int applyQueued();
  int readHeaderState();
  int loadTags();
  int checkReads();
  int beginChange();
  int endChange(int rc);
  int readNode(const Tag& owner, uint32_t offset, std::shared_ptr<Node>& out);
  int writeNode(const Tag& owner, const std::shared_ptr<Node>& node);
  int writeNodeIfFits(const Tag& owner, const std::shared_ptr<Node>& node, bool& fits);
  // Takes entry `index` out of a cached leaf by patching its page, without
  // encoding it anew (the caller tells the parents of a new greatest
  // entry); done false when the page cannot be patched (nothing changed).
  int removeInPlace(const Tag& owner, const std::shared_ptr<Node>& leaf, int index, bool& done);
  // Puts (key, recno) into a cached leaf as entry `index` by patching its
  // page (the caller tells the parents of a new greatest entry); done false
  // when the page cannot be patched (nothing changed then).
  int insertInPlace(const Tag& owner, const std::shared_ptr<Node>& leaf, int index, const uint8_t* key,
                    uint32_t recno, bool& done);
  void remember(const std::shared_ptr<Node>& node, const uint8_t* raw, uint8_t pad);
  // The in-place patches' two ends: the cache entry whose bytes are the
  // leaf's page as this handle sees it (false when there is none), changed
  // where it lies; and that page marked, buffered and counted.
  bool patchableLeaf(const Tag& owner, const Node& leaf, std::list<CachedPage>::iterator& page);
  int writePatchedLeaf(std::list<CachedPage>::iterator page);
  int setLeftLink(const Tag& owner, uint32_t offset, uint32_t left, bool leaf);
  std::shared_ptr<Node> freshNode();
  int allocPage(uint32_t& offset);
  int freePage(uint32_t offset);
  bool isHeaderPage(uint32_t offset) const;
  int writeWord(uint64_t offset, uint32_t value);
  bool writeRaw(uint64_t offset, const void* data, size_t len);
  // The cached bytes of the page when they are what the file holds (no
  // other writer since the last counter check, no other handle's change
  // not yet committed), else null.
  const uint8_t* cachedAsOnDisk(uint32_t offset) const;
  bool readRaw(uint64_t offset, void* data, size_t len) const;
  void dropCache();
  void changed();
  uint64_t pageLimit() const { return fileEnd_ / kPageBytes + 1; }

  static constexpr uint32_t kPageBytes = 512;
  static constexpr size_t kDefaultCachePages = 8192;  // 4 MB
  // Most pages between two buffered ones that a flush writes again (from
  // the cache) to put both in one write: a write call costs several times
  // what 8 KB more in one write does.
  static constexpr uint64_t kGapPages = 16;
  static constexpr size_t kRunPages = 512;  // most pages in one write (256 KB)
  static constexpr size_t kKeptRunBytes = 64 * 1024;
  // A buffered page's memory: its bytes and its share of the lookup.
  static constexpr size_t kPendingPageCost = kPageBytes + 128;
  static constexpr size_t kQueueBytes = 1u << 20;  // most a tag's queue holds

  // What is written and not yet in the file (buffered pages and the tags'
  // queued inserts) holds at most the cache setting besides the cache:
  // half for the pages, half shared by the tags' queues.
  size_t queueEntries(size_t keyLen) const {
    const size_t share = std::min(kQueueBytes, cacheBytes_ / 2 / std::max<size_t>(1, tags_.size()));
    return std::max<size_t>(16, share / (keyLen + sizeof(uint32_t)));
  }

  File file_;
  mutable bool viewing_ = false;
  std::string path_;
  bool readOnly_ = false;
  bool exclusive_ = false;
  bool specsOnly_ = false;  // opened to read the tags' definitions only
  int lockDepth_ = 0;
  bool dirty_ = false;
  bool stale_ = false;  // memory may disagree with the file after a failed change
  int lockAttempts_ = 300;
  int lockDelayMs_ = 10;
  uint32_t counter_ = 0;
  uint32_t freeHead_ = 0xFFFFFFFFu;
  uint64_t fileEnd_ = 0;
  size_t cacheBytes_ = kDefaultCachePages * kPageBytes;  // what this handle asks of the shared cache
  bool buffer_ = true;
  bool holdWrites_ = false;
  PendingPages pending_;     // pages not yet written
  size_t pendingBytes_ = 0;  // their memory, kPendingPageCost each
  std::vector<uint8_t> run_;  // a flush's write of several pages
  std::vector<const uint8_t*> runPages_;
  PageSet touched_;  // pages written since the last commit
  uint64_t ownShape_ = 0;  // moves of the shared shape this handle's changes and commits made
  std::unique_ptr<Tag> directory_;
  std::vector<std::unique_ptr<Tag>> tags_;
  std::vector<Tag*> tagList_;
  std::shared_ptr<SharedPages> shared_;  // while open
};

}  // namespace xb::cdx
