// A CDX file: headers, the tag directory, the page cache, free pages, the
// index lock and the change counter other processes watch.
#include "engine/cdx/cdx.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_set>

#include "engine/cdx/build.h"
#include "engine/cdx/node.h"
#include "engine/xbase.h"

namespace xb::cdx {

namespace {

constexpr int kNameLen = 10;  // directory keys: tag names
constexpr uint8_t kOptUnique = 0x01, kOptFor = 0x08, kOptTag = 0x60, kOptDirectory = 0xE0;

std::string upper(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return r;
}

void encodeHeader(uint8_t* h, uint32_t root, uint32_t freeHead, int keyLen, uint8_t options,
                  bool descending, const std::string& keyExpr, const std::string& forExpr) {
  std::memset(h, 0, kHeaderSize);
  put32(h, root);
  put32(h + 4, freeHead);
  put32(h + 8, 0);
  put16(h + 12, static_cast<uint32_t>(keyLen));
  h[14] = options;
  h[15] = 1;
  put16(h + 502, descending ? 1 : 0);
  uint32_t keyBytes = keyExpr.empty() ? 0 : static_cast<uint32_t>(keyExpr.size() + 1);
  uint32_t forBytes = forExpr.empty() ? 0 : static_cast<uint32_t>(forExpr.size() + 1);
  put16(h + 504, keyBytes + forBytes);
  put16(h + 506, forBytes);
  put16(h + 510, keyBytes);
  std::memcpy(h + 512, keyExpr.data(), keyExpr.size());
  std::memcpy(h + 512 + keyBytes, forExpr.data(), forExpr.size());
}

std::string textAt(const uint8_t* p, size_t max) {
  size_t n = 0;
  while (n < max && p[n]) ++n;
  return std::string(reinterpret_cast<const char*>(p), n);
}

// Generations are unique in the process, so a cursor can never mistake a
// state of another file (or of this one before a reopen) for the current.
uint64_t nextGeneration() {
  static std::atomic<uint64_t> last{0};
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

// The shared states of the files open here, by device and inode. Left to
// the end of the process on purpose: handles may close after statics go.
std::mutex& registryMutex() {
  static auto* m = new std::mutex;
  return *m;
}

std::map<std::pair<uint64_t, uint64_t>, std::weak_ptr<SharedPages>>& registry() {
  static auto* r = new std::map<std::pair<uint64_t, uint64_t>, std::weak_ptr<SharedPages>>;
  return *r;
}

}  // namespace

// ---------------------------------------------------------------------------
// The page cache shared by the handles of a file.

std::shared_ptr<SharedPages> SharedPages::attach(int fd, bool* fresh) {
  *fresh = true;
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    auto own = std::make_shared<SharedPages>();  // unknown file: kept to this handle
    own->generation = nextGeneration();
    return own;
  }
  const std::pair<uint64_t, uint64_t> key{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  std::lock_guard<std::mutex> hold(registryMutex());
  std::weak_ptr<SharedPages>& slot = registry()[key];
  if (std::shared_ptr<SharedPages> known = slot.lock()) {
    *fresh = false;
    return known;
  }
  auto made = std::make_shared<SharedPages>();
  made->device = key.first;
  made->inode = key.second;
  made->registered = true;
  made->generation = nextGeneration();
  slot = made;
  return made;
}

SharedPages::~SharedPages() {
  if (!registered) return;
  std::lock_guard<std::mutex> hold(registryMutex());
  auto it = registry().find({device, inode});
  if (it != registry().end() && it->second.expired()) registry().erase(it);
}

void SharedPages::drop() {
  lru.clear();
  upper.clear();
  upperBytes = 0;
  spare.clear();
  cached.clear();
  bytes = 0;
  generation = nextGeneration();
  ++shape;
}

// Holds what the most demanding handle asks for.
void SharedPages::resize() {
  size_t want = 64 * 1024;
  for (const CdxFile* user : users) want = std::max(want, user->cacheBytes_);
  capacity = want;
  trim();
}

void SharedPages::trim() {
  while (bytes > capacity && evictOne()) {
  }
}

void SharedPages::touch(std::list<CachedPage>::iterator page) {
  std::list<CachedPage>& list = page->upper ? upper : lru;
  list.splice(list.begin(), list, page);
  newest = page->offset;
}

void SharedPages::erase(PageTable<std::list<CachedPage>::iterator>::iterator at) {
  CachedPage& page = *at->second;
  bytes -= page.cost;
  if (page.upper) upperBytes -= page.cost;
  (page.upper ? upper : lru).erase(at->second);
  cached.erase(at);
}

void SharedPages::account(CachedPage& page) {
  // The entry's list and map nodes and the node's control block, roughly.
  constexpr size_t kEntryOverhead = sizeof(CachedPage) + sizeof(Node) + 96;
  size_t cost = kEntryOverhead + CdxFile::kPageBytes;
  if (const Node* n = page.node.get())
    cost += n->keys.capacity() + (n->recnos.capacity() + n->children.capacity()) * sizeof(uint32_t) +
            n->tops.capacity() * sizeof(uint16_t);
  bytes = bytes - page.cost + cost;
  if (page.upper) upperBytes = upperBytes - page.cost + cost;
  page.cost = cost;
}

// The least recent page of its kind leaves the cache; its memory (and its
// node, when no cursor holds it) is kept for the next page read.
bool SharedPages::evictOne() {
  // A list can give a page unless all it has is the page used last.
  auto gives = [&](const std::list<CachedPage>& l) {
    return !l.empty() && (l.size() > 1 || l.front().offset != newest);
  };
  const bool upperFirst = upperBytes > capacity / 8 * kUpperShareEighths;
  std::list<CachedPage>* from = nullptr;
  if (gives(upperFirst ? upper : lru)) from = upperFirst ? &upper : &lru;
  else if (gives(upperFirst ? lru : upper)) from = upperFirst ? &lru : &upper;
  if (from == nullptr) return false;
  auto last = std::prev(from->end());
  cached.erase(last->offset);
  bytes -= last->cost;
  if (last->upper) upperBytes -= last->cost;
  last->cost = 0;
  last->upper = false;
  if (last->node.use_count() != 1) last->node.reset();
  spare.splice(spare.begin(), *from, last);
  while (spare.size() > 4) spare.pop_back();
  return true;
}

void CdxFile::detach() {
  if (!shared_) return;
  // Pages changed here and not committed are nobody's to keep.
  touched_.forEach([&](uint32_t offset) {
    auto it = shared_->cached.find(offset);
    if (it != shared_->cached.end()) shared_->erase(it);
  });
  touched_.clear();
  auto& users = shared_->users;
  users.erase(std::remove(users.begin(), users.end(), this), users.end());
  shared_->resize();
  shared_->generation = nextGeneration();
  ++shared_->shape;
  shared_.reset();
}

void CdxFile::publish() {
  if (touched_.empty()) return;
  SharedPages& s = *shared_;
  // Others' paths may hold pages as they were before; this handle's view
  // stays what it was.
  ++s.shape;
  ++ownShape_;
  touched_.forEach([&](uint32_t offset) {
    auto it = s.cached.find(offset);
    if (it == s.cached.end()) return;
    if (it->second->changedBy == this) {
      it->second->changedBy = nullptr;
    } else {
      // Read by another handle before the commit: maybe the old page.
      s.erase(it);
    }
  });
  touched_.clear();
}

CdxFile::CdxFile() = default;
CdxFile::~CdxFile() { close(); }

void CdxFile::close() {
  while (lockDepth_ > 0) unlock();
  flush();
  detach();
  tagList_.clear();
  tags_.clear();
  directory_.reset();
  file_.close();
  readOnly_ = false;
  dirty_ = false;
  counter_ = 0;
  freeHead_ = kNone;
  fileEnd_ = 0;
}

Tag* CdxFile::tag(std::string_view name) const {
  std::string want = upper(name);
  for (Tag* t : tagList_)
    if (t->name() == want) return t;
  return nullptr;
}

namespace {
bool validKeys(const KeyList& keys) {
  for (size_t i = 0; i < keys.size(); ++i)
    if (keys.recno(i) == 0) return false;
  return true;
}
}  // namespace

void CdxFile::setCacheBytes(size_t bytes) {
  cacheBytes_ = std::max<size_t>(64 * 1024, bytes);
  if (!shared_) return;
  shared_->resize();
  shared_->spare.clear();
}

void CdxFile::setLockRetry(int attempts, int delayMs) {
  lockAttempts_ = attempts;
  lockDelayMs_ = std::max(0, delayMs);
}

// ---------------------------------------------------------------------------
// Creating and opening.

int CdxFile::create(const std::string& path, const std::vector<TagBuild>& tags,
                    const Progress& progress, bool inPlace) {
  close();
  std::unordered_set<std::string> names;
  for (const TagBuild& t : tags) {
    const TagSpec& s = t.spec;
    std::string name = upper(s.name);
    if (name.empty() || name.size() > static_cast<size_t>(kNameLen) ||
        name.find(' ') != std::string::npos || !names.insert(name).second)
      return e4tagName;
    size_t exprBytes = s.keyExpr.size() + 1 + (s.forExpr.empty() ? 0 : s.forExpr.size() + 1);
    if (s.keyLen < 1 || s.keyLen > kMaxKeyLen || exprBytes > kHeaderSize - 512 ||
        (t.keys && t.keys->keyLen() != s.keyLen))
      return e4parm;
    if (t.keys && !validKeys(*t.keys)) return e4parm;
  }
  std::string tempPath;
  if (!inPlace || file_.truncateExisting(path) != 0) {
    if (file_.createTemp(path, &tempPath) != 0) return e4create;
  }

  PageWriter out(file_);
  uint64_t next = kHeaderSize;  // the directory header comes first
  auto allocSequential = [&](uint32_t& off) {
    if (next + kPageSize > 0xFFFFFFF0ull) return e4write;
    off = static_cast<uint32_t>(next);
    next += kPageSize;
    return 0;
  };
  KeyList directory(kNameLen, KeyKind::Character);
  uint8_t header[kHeaderSize];
  int rc = 0;
  for (const TagBuild& t : tags) {
    const TagSpec& s = t.spec;
    const std::string name = upper(s.name);
    const uint32_t headerAt = static_cast<uint32_t>(next);
    next += kHeaderSize;
    directory.add(name, headerAt);
    if (progress) progress(ProgressEvent::TagStart, name, 0);
    const KeyFormat format{s.keyLen, static_cast<uint8_t>(s.kind == KeyKind::Binary ? 0 : 0x20),
                           s.descending};
    // Produced keys past the memory bound go out in sorted runs, merged
    // into the tree at the end.
    KeyList produced(s.keyLen, s.kind);
    RunSorter runs(path, format, s.unique != 0, sortMemory());
    size_t pairs = 0;
    const KeyList* keys = t.keys;
    if (t.produce) {
      int spillRc = 0;
      produced.setSpill(
          [&](KeyList& k) {
            pairs += k.size();
            if (spillRc == 0) spillRc = k.keyLen() != s.keyLen || !validKeys(k) ? e4parm : runs.spill(k);
            k.clear();
          },
          pairsWithin(sortMemory(), s.keyLen));
      if ((rc = t.produce(&produced)) < 0) break;
      if ((rc = spillRc) < 0) break;
      if (produced.keyLen() != s.keyLen || !validKeys(produced)) {
        rc = e4parm;
        break;
      }
      pairs += produced.size();
      if (runs.runs() > 0) {
        if ((rc = runs.spill(produced)) < 0) break;
        produced.release();
      }
      keys = &produced;
    } else if (keys) {
      pairs = keys->size();
    }
    std::function<void(long)> onPairs;
    if (progress) onPairs = [&](long done) { progress(ProgressEvent::Records, name, done); };
    uint32_t root = 0;
    if (runs.runs() > 0) {
      StreamBuilder tree(format, headerAt, allocSequential, out, onPairs);
      out.allowGaps(true);
      rc = runs.merge([&](const uint8_t* key, uint32_t recno) { return tree.add(key, recno); });
      if (rc == 0) rc = tree.finish(root);
      out.allowGaps(false);
      if (rc < 0) break;
    } else {
      std::vector<uint32_t> order;
      if (keys) order = sortKeys(*keys, s.unique != 0, s.descending);
      BuildInput in;
      in.format = format;
      in.owner = headerAt;
      in.keys = keys;
      in.order = &order;
      in.allocPage = allocSequential;
      in.progress = onPairs;
      if ((rc = buildTree(in, out, root)) < 0) break;
    }
    uint8_t options = static_cast<uint8_t>(kOptTag | (s.unique ? kOptUnique : 0) |
                                           (s.forExpr.empty() ? 0 : kOptFor));
    encodeHeader(header, root, kNone, s.keyLen, options, s.descending, s.keyExpr, s.forExpr);
    if (!file_.writeAt(headerAt, header, kHeaderSize)) {
      rc = e4write;
      break;
    }
    if (progress)
      progress(ProgressEvent::TagDone, name, static_cast<long>(pairs) + 1);
  }
  if (rc == 0) {
    std::vector<uint32_t> order = sortKeys(directory, true, false);
    BuildInput in;
    in.format = {kNameLen, 0x20, false};
    in.owner = 0;
    in.keys = &directory;
    in.order = &order;
    in.allocPage = allocSequential;
    uint32_t root = 0;
    rc = buildTree(in, out, root);
    if (rc == 0) {
      encodeHeader(header, root, kNone, kNameLen, kOptDirectory, false, "", "");
      if (!file_.writeAt(0, header, kHeaderSize)) rc = e4write;
    }
  }
  if (!tempPath.empty()) {
    if (rc == 0 && commitTemp(file_, tempPath, path) != 0) rc = e4create;
    if (rc < 0) discardTemp(tempPath);
  }
  // Rewritten in place, the file may have pages cached by other handles.
  if (rc == 0) rc = openFile(path, false, tempPath.empty());
  if (rc < 0) {
    close();
    return rc;
  }
  for (const TagBuild& t : tags) {
    Tag* opened = tag(t.spec.name);
    if (!opened) return e4index;
    opened->setKeyKind(t.spec.kind);
    opened->setUniqueCode(t.spec.unique);
  }
  return 0;
}

int CdxFile::open(const std::string& path, bool readOnly) { return openFile(path, readOnly, false); }

int CdxFile::readTagSpecs(const std::string& path, std::vector<TagSpec>* specs) {
  CdxFile file;
  file.specsOnly_ = true;
  int rc = file.openFile(path, true, false);
  if (rc < 0) return rc;
  specs->clear();
  for (const auto& t : file.tags_) specs->push_back(t->spec());
  file.close();
  return 0;
}

int CdxFile::openFile(const std::string& path, bool readOnly, bool rewritten) {
  close();
  if (file_.open(path, readOnly) != 0) return e4open;
  path_ = path;
  readOnly_ = readOnly;
  bool fresh = true;
  shared_ = SharedPages::attach(file_.fd(), &fresh);
  shared_->users.push_back(this);
  shared_->resize();
  // Another process may be growing the index: read its headers under the
  // index lock, or a root could point past the size read a moment before.
  bool locked = false;
  for (int tries = 0; tries < lockAttempts_; ++tries) {
    int r = file_.lock(kLockAppend, 1, !readOnly_);
    if (r == 0) {
      locked = true;
      break;
    }
    if (r < 0) break;  // no locks here: read as it is
    std::this_thread::sleep_for(std::chrono::milliseconds(lockDelayMs_));
  }
  int rc = readHeaderState();
  if (rc == 0) {
    // Pages other handles here cached are good only for the counter they
    // were read under.
    SharedPages& s = *shared_;
    if (rewritten) {
      // The other handles here read the new file from its headers on.
      s.drop();
      for (CdxFile* user : s.users)
        if (user != this) user->stale_ = true;
    }
    if (!fresh && !rewritten && counter_ != s.validCounter) {
      ++s.epoch;
      ++s.shape;
    }
    s.validCounter = counter_;
    rc = loadTags();
  }
  if (locked) file_.unlock(kLockAppend, 1);
  if (rc < 0) close();
  return rc;
}

// Root, free list, counter and file size, as they are on disk now.
int CdxFile::readHeaderState() {
  int64_t size = file_.size();
  if (size < 0) return e4read;
  fileEnd_ = static_cast<uint64_t>(size);
  if (fileEnd_ < kHeaderSize + kPageSize) return e4index;
  uint8_t h[16];
  if (!file_.readAt(0, h, sizeof h)) return e4read;
  counter_ = get32(h + 8);
  freeHead_ = get32(h + 4);
  if (freeHead_ != kNone && !validPage(freeHead_, fileEnd_) && !specsOnly_) return e4index;
  if (directory_) {
    directory_->root_ = get32(h);
    if (!validPage(directory_->root_, fileEnd_)) return e4index;
    for (auto& t : tags_) {
      uint8_t r[4];
      if (!file_.readAt(t->header_, r, 4)) return e4read;
      t->root_ = get32(r);
      if (!validPage(t->root_, fileEnd_)) return e4index;
    }
    return 0;
  }
  int keyLen = get16(h + 12);
  if (keyLen < 1 || keyLen > kMaxKeyLen) return e4index;
  TagSpec spec;
  spec.keyLen = keyLen;
  directory_.reset(new Tag(this, 0, spec, get32(h)));
  return validPage(directory_->root_, fileEnd_) ? 0 : e4index;
}

int CdxFile::loadTags() {
  Cursor c;
  std::vector<std::unique_ptr<Tag>> found;
  std::unordered_set<uint32_t> headers;
  int rc = directory_->first(c);
  uint8_t h[kHeaderSize];
  for (; rc == 0; rc = directory_->next(c)) {
    std::string name(c.key());
    while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.pop_back();
    uint32_t at = c.recno();
    if (at % kPageSize != 0 || at < kHeaderSize ||
        static_cast<uint64_t>(at) + kHeaderSize > fileEnd_ || !headers.insert(at).second) {
      rc = e4index;
      break;
    }
    if (!file_.readAt(at, h, kHeaderSize)) {
      rc = e4read;
      break;
    }
    TagSpec spec;
    spec.name = upper(name);
    spec.keyLen = get16(h + 12);
    uint32_t keyBytes = get16(h + 510), forBytes = get16(h + 506);
    uint32_t root = get32(h);
    if (spec.keyLen < 1 || spec.keyLen > kMaxKeyLen || keyBytes + forBytes > kHeaderSize - 512 ||
        (!validPage(root, fileEnd_) && !specsOnly_)) {
      rc = e4index;
      break;
    }
    spec.keyExpr = textAt(h + 512, keyBytes);
    if (h[14] & kOptFor) spec.forExpr = textAt(h + 512 + keyBytes, forBytes);
    spec.unique = (h[14] & kOptUnique) ? r4uniqueContinue : 0;
    spec.descending = get16(h + 502) != 0;
    found.emplace_back(new Tag(this, at, spec, root));
  }
  if (rc != r4eof) return rc < 0 ? rc : e4index;
  std::sort(found.begin(), found.end(),
            [](const auto& a, const auto& b) { return a->header_ < b->header_; });
  for (auto& t : found) {
    if (specsOnly_) {
      tags_.push_back(std::move(t));
      continue;
    }
    // Read each root now so a damaged tag shows at open.
    std::shared_ptr<Node> root;
    int r = t->load(t->root_, root);
    if (r == e4index) {
      // Files do not say a tag's key kind: a root leaf of numbers or dates
      // is in order only with their zero pad, which the table layer sets
      // after the open.
      t->setKeyKind(KeyKind::Binary);
      r = t->load(t->root_, root);
      t->setKeyKind(KeyKind::Character);
    }
    if (r < 0) return r;
    tagList_.push_back(t.get());
    tags_.push_back(std::move(t));
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Lock and change counter.

int CdxFile::lock() { return lock(lockAttempts_, lockDelayMs_); }

int CdxFile::lock(int attempts, int delayMs) {
  if (!isOpen()) return e4parm;
  if (lockDepth_ > 0) {
    ++lockDepth_;
    return 0;
  }
  for (int tries = 1;; ++tries) {
    int r = file_.lock(kLockAppend, 1, !readOnly_);
    if (r == 0) break;
    if (r < 0) return e4lock;
    if (attempts >= 0 && tries >= std::max(1, attempts)) return r4locked;
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
  }
  lockDepth_ = 1;
  if (int rc = refresh(); rc < 0) {
    unlock();
    return rc;
  }
  return 0;
}

int CdxFile::unlock() {
  if (lockDepth_ == 0 || --lockDepth_ > 0) return 0;
  // What was buffered goes out before others may look.
  int rc = commit();
  file_.unlock(kLockAppend, 1);
  return rc;
}

int CdxFile::commit() {
  int rc = applyQueued();
  int frc = flush();
  if (rc == 0) rc = frc;
  if (dirty_ && rc == 0) {
    dirty_ = false;
    ++counter_;
    uint8_t b[4];
    put32(b, counter_);
    if (!file_.writeAt(8, b, 4)) {
      rc = e4write;
      dropCache();
      stale_ = true;
    } else if (shared_->validCounter == counter_ - 1) {
      // Only this handle's pages changed: the others' stay good.
      shared_->validCounter = counter_;
    }
  }
  if (rc == 0) publish();
  return rc;
}

int CdxFile::refresh() {
  if (!isOpen()) return e4parm;
  uint8_t c[4];
  if (!(viewing_ && file_.readViewed(8, c, 4)) && !file_.readAt(8, c, 4)) return e4read;
  const uint32_t disk = get32(c);
  SharedPages& s = *shared_;
  if (disk == counter_ && disk == s.validCounter && !stale_) return 0;
  if (stale_) {
    dropCache();
  } else if (disk != s.validCounter) {
    // Another writer: every cached page is checked against the disk before
    // its next use.
    ++s.epoch;
  }
  s.validCounter = disk;
  s.generation = nextGeneration();  // cursors find their entries again
  ++s.shape;
  stale_ = false;
  int rc = readHeaderState();
  if (rc < 0) stale_ = true;
  return rc;
}

// Queued inserts into the tree; on a failure nothing queued is kept and
// memory is read again from the disk.
int CdxFile::applyQueued() {
  int rc = 0;
  for (auto& t : tags_) {
    int r = rc == 0 ? t->applyQueued() : 0;
    if (r < 0 || (r = t->queueError_) < 0) rc = r;
    t->queuedKeys_.clear();
    t->queuedRecnos_.clear();
    t->queueError_ = 0;
  }
  if (rc < 0) {
    dropCache();
    stale_ = true;
  }
  return rc;
}

namespace {
void (*g_beforeReadUnderAnothersLock)(const CdxFile&) = nullptr;
}  // namespace

void CdxFile::setBeforeReadUnderAnothersLock(void (*hook)(const CdxFile&)) { g_beforeReadUnderAnothersLock = hook; }

size_t CdxFile::pendingBytes() const {
  size_t n = pendingBytes_;
  for (const auto& tag : tags_) n += tag->queuedKeys_.size() + tag->queuedRecnos_.size() * sizeof(uint32_t);
  return n;
}

bool CdxFile::lockedByAnotherHandle() const {
  if (!shared_) return false;
  for (const CdxFile* other : shared_->users)
    if (other != this && other->lockDepth_ > 0) return true;
  return false;
}

int CdxFile::checkReads() {
  if (lockDepth_ > 0 || exclusive_) return 0;
  if (g_beforeReadUnderAnothersLock != nullptr && lockedByAnotherHandle()) g_beforeReadUnderAnothersLock(*this);
  return refresh();
}

int CdxFile::beginChange() {
  if (!isOpen()) return e4parm;
  if (readOnly_) return e4write;
  return lock();
}

int CdxFile::endChange(int rc) {
  if (rc < 0) {
    // What is in memory may be half changed: read it all again next time.
    dropCache();
    stale_ = true;
  }
  int u = unlock();
  return rc < 0 ? rc : (u < 0 ? u : rc);
}

int CdxFile::writeWord(uint64_t offset, uint32_t value) {
  uint8_t b[4];
  put32(b, value);
  return writeRaw(offset, b, 4) ? 0 : e4write;
}

bool CdxFile::writeRaw(uint64_t offset, const void* data, size_t len) {
  // Until the commit, other handles here must not take these pages from
  // the cache as committed.
  for (uint64_t page = offset / kPageBytes * kPageBytes; page < offset + len; page += kPageBytes)
    touched_.insert(static_cast<uint32_t>(page));
  if (!buffer_) return file_.writeAt(offset, data, len);
  const auto* from = static_cast<const uint8_t*>(data);
  if (offset % kPageBytes == 0 && len == kPageBytes) {
    // A whole page, as every node write is.
    bool fresh = false;
    uint8_t* bytes = pending_.add(offset, &fresh);
    if (fresh) pendingBytes_ += kPendingPageCost;
    std::memcpy(bytes, from, len);
    len = 0;
  }
  while (len > 0) {
    uint64_t page = offset / kPageBytes * kPageBytes;
    size_t at = static_cast<size_t>(offset - page);
    size_t n = std::min<size_t>(len, kPageBytes - at);
    bool fresh = false;
    uint8_t* bytes = pending_.add(page, &fresh);
    if (fresh) {
      pendingBytes_ += kPendingPageCost;
      if (n < kPageBytes) {
        // The rest of the page as the file holds it (past the end: zeros).
        size_t got = 0;
        std::memset(bytes, 0, kPageBytes);
        file_.readAt(page, bytes, kPageBytes, &got);
      }
    }
    std::memcpy(bytes + at, from, n);
    from += n;
    offset += n;
    len -= n;
  }
  // A long batch writes out as it goes (still under the lock and the
  // mark), so the buffer stays within its half of the cache setting.
  if (pendingBytes_ > cacheBytes_ / 2 && !holdWrites_) return flush() == 0;
  return true;
}

// In a long walk pages come from the view of the file where it can give
// them: what a read would give at this moment, without a call per page.
bool CdxFile::readRaw(uint64_t offset, void* data, size_t len) const {
  if (pending_.empty()) return (viewing_ && file_.readViewed(offset, data, len)) || file_.readAt(offset, data, len);
  auto* to = static_cast<uint8_t*>(data);
  while (len > 0) {
    uint64_t page = offset / kPageBytes * kPageBytes;
    size_t at = static_cast<size_t>(offset - page);
    size_t n = std::min<size_t>(len, kPageBytes - at);
    if (const uint8_t* held = pending_.find(page)) {
      std::memcpy(to, held + at, n);
    } else if (!(viewing_ && file_.readViewed(offset, to, n)) && !file_.readAt(offset, to, n)) {
      return false;
    }
    to += n;
    offset += n;
    len -= n;
  }
  return true;
}

// The page as it is in the file, from the cache: only a page that agrees
// with the disk as of the last check of the counter (no other writer since)
// and holds no other handle's uncommitted change.
const uint8_t* CdxFile::cachedAsOnDisk(uint32_t offset) const {
  if (stale_ || !shared_) return nullptr;
  const SharedPages& s = *shared_;
  auto it = s.cached.find(offset);
  if (it == s.cached.end()) return nullptr;
  const CachedPage& hit = *it->second;
  if (hit.epoch != s.epoch || !mine(hit)) return nullptr;
  return hit.raw.get();
}

// Writes the buffered pages in file order (the file grows once, from the
// front), then empties the buffer.
int CdxFile::flush() {
  int rc = 0;
  const size_t count = pending_.size();
  if (count > 0) pending_.sort();
  for (size_t i = 0; i < count && rc == 0;) {
    // Neighbouring pages go out in one write, and so do near ones when the
    // cache holds the few pages between them as they are on disk: writing
    // those again costs less than another call.
    const uint64_t start = pending_.offsetInOrder(i);
    runPages_.clear();
    runPages_.push_back(pending_.bytesInOrder(i));
    size_t end = i + 1;
    while (end < count && runPages_.size() < kRunPages) {
      const uint64_t at = start + runPages_.size() * kPageBytes;
      const uint64_t next = pending_.offsetInOrder(end);
      if (next != at) {
        if (next - at > kGapPages * kPageBytes) break;
        const uint8_t* gap[kGapPages];
        size_t pages = 0;
        for (uint64_t page = at; page < next; page += kPageBytes, ++pages)
          if ((gap[pages] = cachedAsOnDisk(static_cast<uint32_t>(page))) == nullptr) break;
        if (at + pages * kPageBytes != next) break;
        runPages_.insert(runPages_.end(), gap, gap + pages);
      }
      runPages_.push_back(pending_.bytesInOrder(end));
      ++end;
    }
    if (runPages_.size() == 1) {
      if (!file_.writeAt(start, runPages_[0], kPageBytes)) rc = e4write;
    } else {
      const size_t bytes = runPages_.size() * kPageBytes;
      if (run_.size() < bytes) run_.resize(bytes);  // only grows: no zeroing per write
      for (size_t p = 0; p < runPages_.size(); ++p) std::memcpy(run_.data() + p * kPageBytes, runPages_[p], kPageBytes);
      if (!file_.writeAt(start, run_.data(), bytes)) rc = e4write;
    }
    i = end;
  }
  pending_.clear();
  pendingBytes_ = 0;
  if (run_.capacity() > kKeptRunBytes) std::vector<uint8_t>().swap(run_);
  if (rc < 0) {
    dropCache();
    stale_ = true;
  }
  return rc;
}

int CdxFile::setBuffered(bool on) {
  int rc = on ? 0 : flush();
  buffer_ = on;
  return rc;
}

// ---------------------------------------------------------------------------
// Pages.

void CdxFile::dropCache() {
  if (shared_) shared_->drop();
}

void CdxFile::changed() {
  shared_->generation = nextGeneration();
  // Other handles' remembered paths may hold what changed; this handle's
  // tags forget their own when they change more than a leaf in place.
  ++shared_->shape;
  ++ownShape_;
  dirty_ = true;
}

// Caches a page as this handle sees it: marked as its own while it is a
// change not yet committed.
void CdxFile::remember(const std::shared_ptr<Node>& node, const uint8_t* raw, uint8_t pad) {
  SharedPages& s = *shared_;
  const CdxFile* by = touched(node->offset) ? this : nullptr;
  auto it = s.cached.find(node->offset);
  if (it != s.cached.end()) {
    CachedPage& page = *it->second;
    if (page.changedBy != nullptr && page.changedBy != this) return;  // theirs until committed
    page.node = node;
    page.pad = pad;
    page.epoch = s.epoch;
    page.changedBy = by;
    std::memcpy(page.raw.get(), raw, kPageBytes);
    if (page.upper == node->leaf) {
      // The page changed kind (an emptied tree's root becomes a leaf).
      s.bytes -= page.cost;
      if (page.upper) s.upperBytes -= page.cost;
      page.cost = 0;
      std::list<CachedPage>& from = page.upper ? s.upper : s.lru;
      std::list<CachedPage>& to = page.upper ? s.lru : s.upper;
      to.splice(to.begin(), from, it->second);
      page.upper = !node->leaf;
    }
    s.touch(it->second);
    s.account(page);
    s.trim();
    return;
  }
  if (s.spare.empty()) {
    s.spare.push_front(CachedPage{0, 0, nullptr, 0, nullptr, std::make_unique<uint8_t[]>(kPageBytes), 0});
  }
  std::list<CachedPage>& list = node->leaf ? s.lru : s.upper;
  list.splice(list.begin(), s.spare, s.spare.begin());
  CachedPage& page = list.front();
  page.upper = !node->leaf;
  s.newest = node->offset;
  page.offset = node->offset;
  page.pad = pad;
  page.node = node;
  page.epoch = s.epoch;
  page.changedBy = by;
  std::memcpy(page.raw.get(), raw, kPageBytes);
  page.cost = 0;
  s.cached[node->offset] = list.begin();
  s.account(page);
  s.trim();
}

std::shared_ptr<Node> CdxFile::freshNode() {
  SharedPages& s = *shared_;
  if (s.bytes >= s.capacity) s.evictOne();
  for (CachedPage& p : s.spare)
    if (p.node) return std::move(p.node);
  return std::make_shared<Node>();
}

int CdxFile::readNode(const Tag& owner, uint32_t offset, std::shared_ptr<Node>& out) {
  if (!validPage(offset, fileEnd_)) return e4index;
  SharedPages& s = *shared_;
  uint8_t page[kPageSize];
  auto it = s.cached.find(offset);
  if (it != s.cached.end()) {
    CachedPage& hit = *it->second;
    if (hit.changedBy != nullptr && hit.changedBy != this) {
      // Another handle here changed the page and has not committed: this
      // handle reads the file, as another process would, and keeps nothing.
      if (!readRaw(offset, page, kPageSize)) return e4read;
      auto node = std::make_shared<Node>();
      node->owner = owner.header_;
      if (int rc = decodeNode(owner.format(), page, offset, fileEnd_, *node); rc < 0) return rc;
      out = std::move(node);
      return 0;
    }
    if (!mine(hit)) {
      // Loaded by another handle while this one has a change to it.
      if (!readRaw(offset, page, kPageSize)) return e4read;
    } else {
      bool agrees = hit.epoch == s.epoch;
      if (!agrees) {
        // Written by another process since: reuse it only when unchanged.
        if (!readRaw(offset, page, kPageSize)) return e4read;
        agrees = std::memcmp(page, hit.raw.get(), kPageSize) == 0;
        if (agrees) hit.epoch = s.epoch;
      }
      if (agrees) {
        s.touch(it->second);
        // A page reached from two tags is damage, not sharing.
        if (hit.node->owner != owner.header_) return e4index;
        if (hit.pad == owner.pad_) {
          out = hit.node;
          return 0;
        }
        std::memcpy(page, hit.raw.get(), kPageSize);  // decoded for another key kind
      }
    }
  } else if (!readRaw(offset, page, kPageSize)) {
    return e4read;
  }
  std::shared_ptr<Node> node = freshNode();
  node->owner = owner.header_;
  if (int rc = decodeNode(owner.format(), page, offset, fileEnd_, *node); rc < 0) return rc;
  remember(node, page, owner.pad_);
  out = std::move(node);
  return 0;
}

int CdxFile::writeNode(const Tag& owner, const std::shared_ptr<Node>& node) {
  bool fits = false;
  int rc = writeNodeIfFits(owner, node, fits);
  return rc < 0 ? rc : (fits ? 0 : e4index);
}

// Encoding is the fit test: a node that does not fit is left unwritten
// (fits false) for the caller to split.
int CdxFile::writeNodeIfFits(const Tag& owner, const std::shared_ptr<Node>& node, bool& fits) {
  uint8_t page[kPageSize];
  node->owner = owner.header_;
  fits = encodeNode(owner.format(), *node, page, &node->tops);
  if (!fits) return 0;
  node->freeExact = node->leaf;
  if (!writeRaw(node->offset, page, kPageSize)) return e4write;
  fileEnd_ = std::max<uint64_t>(fileEnd_, static_cast<uint64_t>(node->offset) + kPageSize);
  remember(node, page, owner.pad_);
  changed();
  return 0;
}

// The cache entry a patch changes in place: the cache holds this very node
// as this handle sees it, decoded with the tag's pad, so its bytes are the
// leaf's page.
bool CdxFile::patchableLeaf(const Tag& owner, const Node& leaf, std::list<CachedPage>::iterator& page) {
  SharedPages& s = *shared_;
  auto it = s.cached.find(leaf.offset);
  if (it == s.cached.end()) return false;
  const CachedPage& hit = *it->second;
  if (hit.node.get() != &leaf || hit.epoch != s.epoch || !mine(hit) || hit.pad != owner.pad_) return false;
  page = it->second;
  return true;
}

// The patched page is this handle's change until the commit, and goes to
// the buffer from the cache's bytes.
int CdxFile::writePatchedLeaf(std::list<CachedPage>::iterator page) {
  SharedPages& s = *shared_;
  page->changedBy = this;
  s.touch(page);
  s.account(*page);
  changed();
  const uint32_t offset = page->offset;
  if (!writeRaw(offset, page->raw.get(), kPageSize)) return e4write;
  s.trim();
  return 0;
}

// A removal inside a leaf shifts the bytes below the entry and fixes the
// next entry's shared prefix; encoding the whole leaf again costs more.
int CdxFile::removeInPlace(const Tag& owner, const std::shared_ptr<Node>& leaf, int index, bool& done) {
  done = false;
  std::list<CachedPage>::iterator page;
  if (!patchableLeaf(owner, *leaf, page)) return 0;
  // The entry starts stay the node's across its own change.
  std::vector<uint16_t> tops = std::move(leaf->tops);
  done = removeFromLeafPage(owner.format(), *leaf, index, page->raw.get(), &tops);
  if (done) leaf->erase(index);
  leaf->tops = std::move(tops);
  if (!done) return 0;
  return writePatchedLeaf(page);
}

// An entry put inside a leaf moves the bytes below it and fixes the next
// entry's shared prefix; encoding the whole leaf again costs more.
int CdxFile::insertInPlace(const Tag& owner, const std::shared_ptr<Node>& leaf, int index, const uint8_t* key,
                           uint32_t recno, bool& done) {
  done = false;
  std::list<CachedPage>::iterator page;
  if (!patchableLeaf(owner, *leaf, page)) return 0;
  std::vector<uint16_t> tops = std::move(leaf->tops);
  done = insertIntoLeafPage(owner.format(), *leaf, index, key, recno, page->raw.get(), &tops);
  if (done) leaf->insert(index, key, recno, 0);
  leaf->tops = std::move(tops);
  if (!done) return 0;
  return writePatchedLeaf(page);
}

// A split only moves its right neighbour's left link: the page is patched
// where it lies (in the cache or as read), never decoded and encoded again.
int CdxFile::setLeftLink(const Tag& owner, uint32_t offset, uint32_t left, bool leaf) {
  if (!validPage(offset, fileEnd_)) return e4index;
  uint8_t page[kPageSize];
  SharedPages& s = *shared_;
  auto it = s.cached.find(offset);
  if (it != s.cached.end() && it->second->epoch == s.epoch && mine(*it->second)) {
    CachedPage& hit = *it->second;
    if (hit.node->owner != owner.header_ || hit.node->leaf != leaf) return e4index;
    hit.node->left = left;
    put32(hit.raw.get() + 4, left);
    hit.changedBy = this;
    std::memcpy(page, hit.raw.get(), kPageSize);
  } else {
    if (!readRaw(offset, page, kPageSize)) return e4read;
    const uint16_t attr = get16(page);
    if (attr > 3 || ((attr & 2) != 0) != leaf) return e4index;
    put32(page + 4, left);
    if (it != s.cached.end() && (it->second->changedBy == nullptr || it->second->changedBy == this)) s.erase(it);
  }
  if (!writeRaw(offset, page, kPageSize)) return e4write;
  changed();
  return 0;
}

int CdxFile::allocPage(uint32_t& offset) {
  changed();
  if (freeHead_ != kNone) {
    if (!validPage(freeHead_, fileEnd_)) return e4index;
    uint8_t b[4];
    if (!readRaw(freeHead_, b, 4)) return e4read;
    uint32_t next = get32(b);
    if (next == freeHead_ || (next != kNone && !validPage(next, fileEnd_)) ||
        isHeaderPage(freeHead_))
      return e4index;
    offset = freeHead_;
    freeHead_ = next;
    if (auto it = shared_->cached.find(offset); it != shared_->cached.end()) shared_->erase(it);
    return writeWord(4, freeHead_);
  }
  uint64_t end = (fileEnd_ + kPageSize - 1) / kPageSize * kPageSize;
  if (end + kPageSize > 0xFFFFFFF0ull) return e4write;
  offset = static_cast<uint32_t>(end);
  fileEnd_ = end + kPageSize;
  return 0;
}

bool CdxFile::isHeaderPage(uint32_t offset) const {
  for (const auto& t : tags_)
    if (offset - t->header_ < kHeaderSize) return true;
  return offset < kHeaderSize;
}

int CdxFile::freePage(uint32_t offset) {
  uint8_t page[kPageSize] = {};
  put32(page, freeHead_);
  if (!writeRaw(offset, page, kPageSize)) return e4write;
  if (auto it = shared_->cached.find(offset); it != shared_->cached.end()) shared_->erase(it);
  freeHead_ = offset;
  changed();
  return writeWord(4, freeHead_);
}

}  // namespace xb::cdx
