// Indexes of table handles: opening and building compound index files,
// choosing tags, moving and seeking in tag order, and keeping every open tag
// right when records are written.
#include "engine/index4.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "engine/expr4internal.h"
#include "engine/internal.h"

struct INDEX4 {
  std::string path;
  xb::cdx::CdxFile file;
  std::vector<std::unique_ptr<TAG4>> tags;
  xb::TableIndexes* owner = nullptr;
};

struct TAG4 {
  INDEX4* index = nullptr;
  xb::cdx::Tag* tag = nullptr;
  std::string name;
  std::string keySource;
  std::string forSource;
  int type = 'C';  // of the key expression: 'C', 'n', 'D', 'L'
  int keyLen = 0;
  int unique = 0;
  bool descending = false;
  EXPR4* expr = nullptr;  // parsed against the handle that opened the index
  xb::cdx::Cursor scratch;  // for tfile4seek
};

namespace xb {

// The open indexes of one table file, shared by a handle and its clones.
struct TableIndexes {
  std::vector<std::unique_ptr<INDEX4>> list;
  std::vector<DATA4*> handles;  // every handle using them; the first evaluates
};

namespace {

void* g_progressWindow = nullptr;
ReindexProgressSink g_progressSink = nullptr;

void notify(unsigned message, intptr_t data) {
  if (g_progressWindow != nullptr && g_progressSink != nullptr) g_progressSink(g_progressWindow, message, data);
}

size_t cacheBytes(DATA4* d) {
  int kb = d->codeBase->indexCacheKB;
  return static_cast<size_t>(kb > 0 ? kb : 4096) * 1024;
}

cdx::KeyKind kindOf(int type) { return type == 'n' || type == 'D' ? cdx::KeyKind::Binary : cdx::KeyKind::Character; }

TableIndexes& indexesOf(DATA4* d) {
  Data4Impl& t = *d->impl;
  if (!t.indexes) {
    t.indexes = std::make_shared<TableIndexes>();
    t.indexes->handles.push_back(d);
  }
  return *t.indexes;
}

// Parses a tag's expressions against a handle, quietly: a failure is
// reported once, as a damaged index.
int parseTagExprs(DATA4* d, TAG4* tag, HandleTag& ht) {
  CODE4* cb = d->codeBase;
  int saved = cb->errExpr;
  cb->errExpr = 0;
  ht.key = expr4parse(d, tag->keySource.c_str());
  if (ht.key && !tag->forSource.empty()) ht.filter = expr4parse(d, tag->forSource.c_str());
  cb->errExpr = saved;
  if (ht.key == nullptr || (!tag->forSource.empty() && ht.filter == nullptr) ||
      (ht.filter && expr4type(ht.filter) != 'L')) {
    error4set(cb, 0);
    return raise(cb, e4index, "Tag expression does not fit the table:", tag->name.c_str());
  }
  return 0;
}

HandleTag* handleTag(DATA4* d, TAG4* tag) {
  Data4Impl& t = *d->impl;
  auto it = t.tagState.find(tag);
  if (it != t.tagState.end()) return &it->second;
  HandleTag& ht = t.tagState[tag];
  if (parseTagExprs(d, tag, ht) < 0) {
    expr4free(ht.key);
    expr4free(ht.filter);
    t.tagState.erase(tag);
    return nullptr;
  }
  return &ht;
}

// The current buffer's key for the tag; inTag tells whether its filter
// keeps the record. The key lies in the handle's key expression, until its
// next evaluation.
int evalKey(DATA4* d, TAG4* tag, std::string_view* key, bool* inTag) {
  HandleTag* ht = handleTag(d, tag);
  if (ht == nullptr) return e4index;
  if (ht->filter) {
    int r = expr4true(ht->filter);
    if (r < 0) return r;
    *inTag = r != 0;
  } else {
    *inTag = true;
  }
  char* p = nullptr;
  int len = expr4key(ht->key, &p);
  if (len < 0) return len;
  *key = std::string_view(p, static_cast<size_t>(len));
  return 0;
}

template <typename Fn>
int forEachTag(DATA4* d, Fn fn) {
  Data4Impl& t = *d->impl;
  if (!t.indexes) return 0;
  for (auto& index : t.indexes->list)
    for (auto& tag : index->tags) {
      int rc = fn(index.get(), tag.get());
      if (rc != 0) return rc;
    }
  return 0;
}

// Walks the table's records in bulk for one tag, with progress.
int collectKeys(DATA4* d, TAG4* tag, cdx::KeyList* keys) {
  Data4Impl& t = *d->impl;
  long count = readCount(t);
  const size_t width = t.header.recordLen;
  std::vector<char> saved = t.record;
  std::vector<char> chunk;
  const long perChunk = std::max<long>(1, static_cast<long>((256 * 1024) / width));
  keys->reserve(static_cast<size_t>(count));
  notify(2048, reinterpret_cast<intptr_t>(tag->name.c_str()));
  std::string_view key;
  int rc = 0;
  for (long first = 1; first <= count && rc == 0; first += perChunk) {
    long n = std::min(perChunk, count - first + 1);
    chunk.resize(static_cast<size_t>(n) * width);
    size_t got = 0;
    t.file.readAt(recordOffset(t, first), chunk.data(), chunk.size(), &got);
    n = static_cast<long>(got / width);
    if (n == 0) break;  // the file ends before the header says
    for (long i = 0; i < n; ++i) {
      long rec = first + i;
      std::memcpy(t.record.data(), chunk.data() + static_cast<size_t>(i) * width, width);
      bool inTag = true;
      rc = evalKey(d, tag, &key, &inTag);
      if (rc != 0) break;
      if (inTag) keys->add(key, static_cast<uint32_t>(rec));
      if ((rec & 0xFF) == 0) notify(2049, rec);
    }
  }
  t.record = saved;
  notify(2050, count + 1);
  return rc;
}

int lockIndex(Data4Impl& t, INDEX4* index) {
  // A save batch of this thread may hold what the holder waits for: it ends
  // before the wait.
  if (batchesHeld()) {
    if (index->file.lock(1, 0) == 0) return 0;
    endHeldBatches();
  }
  int rc = index->file.lock(t.cb->lockAttempts < 0 ? -1 : std::max(t.cb->lockAttempts, 1) * 100, 10);
  if (rc == r4locked) return raise(t.cb, e4lock, "Index is locked by another user:", index->path.c_str());
  if (rc < 0) return raise(t.cb, rc, "Index lock failed:", index->path.c_str());
  return 0;
}

int indexError(DATA4* d, int rc, INDEX4* index) {
  if (rc >= 0) return rc;
  return raise(d->codeBase, rc, "Index file:", index ? index->path.c_str() : d->impl->path.c_str());
}

// Ends a write under the index lock: the write's failure, else the
// unlock's, is the result.
int unlockIndex(DATA4* d, INDEX4* index, int rc) {
  int urc = index->file.unlock();
  if (rc < 0 || urc < 0) return indexError(d, rc < 0 ? rc : urc, index);
  return rc;
}

std::string indexPath(DATA4* d, const char* name) {
  std::string path;
  if (name == nullptr || *name == 0) {
    path = d->impl->path;
    size_t slash = path.rfind('/');
    size_t dot = path.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.resize(dot);
    bool lower = !path.empty() && std::islower(static_cast<unsigned char>(d->impl->path.back()));
    path += lower ? ".cdx" : ".CDX";
  } else {
    path = normalizeSeparators(name);
    if (!hasExtension(path)) path += ".CDX";
    // A bare name lives beside its table: the program never relies on the
    // working folder.
    if (path.find('/') == std::string::npos) {
      const std::string& table = d->impl->path;
      size_t slash = table.rfind('/');
      if (slash != std::string::npos) path = table.substr(0, slash + 1) + path;
    }
  }
  return resolvePath(path);
}

bool isProductionPath(DATA4* d, const std::string& path) { return baseAlias(path) == baseAlias(d->impl->path) &&
                                                                  hasExtension(path) &&
                                                                  strcasecmp(path.c_str() + path.rfind('.'), ".CDX") == 0; }

// Makes the index's tags known to the engine; the index is already open.
int adoptTags(DATA4* d, INDEX4* index, const std::vector<int>* uniqueCodes) {
  size_t i = 0;
  for (cdx::Tag* ctag : index->file.tags()) {
    auto tag = std::make_unique<TAG4>();
    tag->index = index;
    tag->tag = ctag;
    tag->name = ctag->name();
    tag->keySource = ctag->spec().keyExpr;
    tag->forSource = ctag->spec().forExpr;
    tag->descending = ctag->spec().descending;
    int unique = ctag->spec().unique;
    if (uniqueCodes && i < uniqueCodes->size()) unique = (*uniqueCodes)[i];
    else if (unique != 0) unique = d->codeBase->errDefaultUnique == r4unique ? r4unique : r4uniqueContinue;
    tag->unique = unique;
    ctag->setUniqueCode(unique);
    HandleTag ht;
    int rc = parseTagExprs(d, tag.get(), ht);
    if (rc < 0) return rc;
    tag->type = expr4type(ht.key);
    tag->keyLen = expr4keyLen(ht.key);
    ctag->setKeyKind(kindOf(tag->type));
    tag->expr = ht.key;
    ht.key = expr4parse(d, tag->keySource.c_str());  // the handle keeps its own copy
    d->impl->tagState[tag.get()] = std::move(ht);
    index->tags.push_back(std::move(tag));
    ++i;
  }
  return 0;
}

void setProductionFlag(DATA4* d, bool on) {
  Data4Impl& t = *d->impl;
  uint8_t flags = t.header.flags;
  flags = on ? (flags | kFlagProductionIndex) : (flags & ~kFlagProductionIndex);
  if (flags == t.header.flags) return;
  t.header.flags = flags;
  t.file.writeAt(28, &flags, 1);
}

TAG4* selectedOrDefault(DATA4* d) {
  TAG4* tag = d->impl->selectedTag;
  return tag ? tag : d4tagDefault(d);
}

// Puts the handle on the cursor's record, or at eof.
int positionFromCursor(DATA4* d, HandleTag& ht, int rc) {
  Data4Impl& t = *d->impl;
  if (rc < 0) return raise(d->codeBase, rc, "Index file:", t.path.c_str());
  if (rc == r4eof || !ht.cursor.onEntry()) {
    positionEof(t, currentCount(t));
    ht.serial = t.moveSerial;
    return r4eof;
  }
  int prc = positionOn(t, static_cast<long>(ht.cursor.recno()), true);
  ht.serial = t.moveSerial;
  return prc != 0 ? prc : rc;
}

// Encodes a seek text as the tag's keys are: characters as they are (cut to
// the key length), numbers and "CCYYMMDD" dates as ordered doubles.
std::string seekKey(TAG4* tag, const char* key, int len) {
  if (len < 0) len = 0;
  switch (tag->type) {
    case 'n': {
      char out[8];
      expr::encodeNumber(parseNumber(key, static_cast<size_t>(len)), out);
      return std::string(out, 8);
    }
    case 'D': {
      char date[9] = "        ";
      std::memcpy(date, key, static_cast<size_t>(std::min(len, 8)));
      long day = date4long(date);
      char out[8];
      expr::encodeNumber(day > 0 ? static_cast<double>(day) : 0.0, out);
      return std::string(out, 8);
    }
    default:
      return std::string(key, static_cast<size_t>(std::min(len, tag->keyLen)));
  }
}

int seekEncoded(DATA4* d, TAG4* tag, const std::string& key) {
  HandleTag* ht = handleTag(d, tag);
  if (ht == nullptr) return e4index;
  int rc = tag->tag->seek(key, ht->cursor);
  return positionFromCursor(d, *ht, rc);
}

// Places the handle's cursor on the current record's entry, or where it
// would be: 0 on it, r4after on the next entry, r4eof after the last.
int syncCursor(DATA4* d, TAG4* tag, HandleTag& ht) {
  Data4Impl& t = *d->impl;
  if (ht.serial == t.moveSerial && ht.cursor.onEntry() &&
      static_cast<long>(ht.cursor.recno()) == t.recNo)
    return 0;
  std::string_view key;
  bool inTag = true;
  int rc = evalKey(d, tag, &key, &inTag);
  if (rc != 0) return rc;
  rc = tag->tag->find(key, static_cast<uint32_t>(t.recNo), ht.cursor);
  if (rc == 0 && !inTag) rc = r4after;
  return rc;
}

}  // namespace

// ---------------------------------------------------------------------------
// Seam with the table layer.

int indexOpenProduction(DATA4* d) { return i4open(d, nullptr) ? 0 : error4code(d->codeBase); }

int indexCreate(DATA4* d, const char* name, const TAG4INFO* tags) {
  return i4create(d, name, tags) ? 0 : error4code(d->codeBase);
}

void indexClose(DATA4* d) {
  Data4Impl& t = *d->impl;
  for (auto& [tag, ht] : t.tagState) {
    expr4free(ht.key);
    expr4free(ht.filter);
  }
  t.tagState.clear();
  t.selectedTag = nullptr;
  if (!t.indexes) return;
  auto& handles = t.indexes->handles;
  handles.erase(std::remove(handles.begin(), handles.end(), d), handles.end());
  if (handles.empty()) {
    for (auto& index : t.indexes->list)
      for (auto& tag : index->tags) expr4free(tag->expr);
    t.indexes->list.clear();
  } else {
    // The tags' own expressions were bound to this handle: rebind them.
    for (auto& index : t.indexes->list)
      for (auto& tag : index->tags) {
        if (tag->expr && expr4data(tag->expr) == d) {
          expr4free(tag->expr);
          tag->expr = expr4parse(handles.front(), tag->keySource.c_str());
        }
      }
  }
  t.indexes.reset();
}

void indexShare(DATA4* base, DATA4* clone) {
  if (!base->impl->indexes) return;
  clone->impl->indexes = base->impl->indexes;
  clone->impl->indexes->handles.push_back(clone);
}

int indexCheckAdd(DATA4* d, long rec) {
  return forEachTag(d, [&](INDEX4*, TAG4* tag) {
    if (tag->unique != r4unique) return 0;
    std::string_view key;
    bool inTag = true;
    int rc = evalKey(d, tag, &key, &inTag);
    if (rc != 0 || !inTag) return rc;
    rc = tag->tag->seek(key, tag->scratch);
    if (rc < 0) return indexError(d, rc, tag->index);
    return rc == 0 && static_cast<long>(tag->scratch.recno()) != rec ? r4unique : 0;
  });
}

int indexAdd(DATA4* d, long rec) {
  Data4Impl& t = *d->impl;
  if (!t.indexes) return 0;
  for (auto& index : t.indexes->list) {
    int rc = lockIndex(t, index.get());
    if (rc != 0) return rc;
    for (auto& tag : index->tags) {
      std::string_view key;
      bool inTag = true;
      rc = evalKey(d, tag.get(), &key, &inTag);
      if (rc == 0 && inTag) {
        rc = tag->tag->insert(key, static_cast<uint32_t>(rec));
        if (rc == r4uniqueContinue) rc = 0;
      }
      if (rc != 0) break;
    }
    rc = unlockIndex(d, index.get(), rc);
    if (rc != 0) return rc;
  }
  return 0;
}

bool hasIndexes(DATA4* d) {
  Data4Impl& t = *d->impl;
  return t.indexes && !t.indexes->list.empty();
}

int indexLockAll(DATA4* d) {
  Data4Impl& t = *d->impl;
  if (!t.indexes) return 0;
  auto& list = t.indexes->list;
  for (size_t i = 0; i < list.size(); ++i) {
    int rc = lockIndex(t, list[i].get());
    if (rc != 0) {
      while (i-- > 0) list[i]->file.unlock();
      return rc;
    }
  }
  return 0;
}

void indexUnlockAll(DATA4* d) {
  Data4Impl& t = *d->impl;
  if (!t.indexes) return;
  for (auto& index : t.indexes->list) unlockIndex(d, index.get(), 0);
}

int indexCommitAll(DATA4* d) {
  Data4Impl& t = *d->impl;
  if (!t.indexes) return 0;
  int result = 0;
  for (auto& index : t.indexes->list) {
    int rc = index->file.commit();
    if (rc < 0 && result == 0) result = indexError(d, rc, index.get());
  }
  return result;
}

bool indexesShared(DATA4* d) {
  Data4Impl& t = *d->impl;
  return t.indexes && t.indexes->handles.size() > 1;
}

void indexHoldWrites(DATA4* d, bool on) {
  Data4Impl& t = *d->impl;
  if (!t.indexes) return;
  for (auto& index : t.indexes->list) index->file.setHoldWrites(on);
}

size_t indexPendingBytes(DATA4* d) {
  Data4Impl& t = *d->impl;
  size_t n = 0;
  if (t.indexes)
    for (auto& index : t.indexes->list) n = std::max(n, index->file.pendingBytes());
  return n;
}

size_t indexCacheBytes(DATA4* d) {
  Data4Impl& t = *d->impl;
  size_t n = SIZE_MAX;
  if (t.indexes)
    for (auto& index : t.indexes->list) n = std::min(n, index->file.cacheBytes());
  return n;
}

bool indexesInclude(DATA4* d, const cdx::CdxFile& f) {
  Data4Impl& t = *d->impl;
  if (!t.indexes) return false;
  for (auto& index : t.indexes->list)
    if (index->file.sameFileAs(f)) return true;
  return false;
}

bool indexesFree(DATA4* d, const std::function<bool()>& whileHeld) {
  Data4Impl& t = *d->impl;
  std::vector<INDEX4*> taken;
  bool free = true;
  if (t.indexes) {
    for (auto& index : t.indexes->list) {
      if (index->file.locked()) continue;  // ours
      if (index->file.lock(1, 0) != 0) {
        free = false;
        break;
      }
      taken.push_back(index.get());
    }
  }
  // Asked with every index held, so no writer can change what it reads.
  const bool result = free && (!whileHeld || whileHeld());
  for (INDEX4* index : taken) index->file.unlock();
  return result;
}

namespace {
// Whether the bytes a tag's key and filter read are the same in both records,
// so the tag's entry for the record stays as it is.
bool sameInputs(HandleTag& ht, const std::vector<char>& a, const std::vector<char>& b) {
  if (!ht.readsKnown) {
    ht.reads.clear();
    ht.readsOther = !expr::recordBytes(*ht.key, &ht.reads) ||
                    (ht.filter != nullptr && !expr::recordBytes(*ht.filter, &ht.reads));
    ht.readsKnown = true;
  }
  if (ht.readsOther) return false;
  for (const auto& [at, len] : ht.reads) {
    if (static_cast<size_t>(at) + len > a.size() || a.size() != b.size()) return false;
    if (std::memcmp(a.data() + at, b.data() + at, len) != 0) return false;
  }
  return true;
}
}  // namespace

int indexPrepareUpdate(DATA4* d, long rec, IndexChanges* out) {
  Data4Impl& t = *d->impl;
  out->items.clear();
  if (!hasIndexes(d)) return 0;
  using Change = IndexChanges::Item;
  std::vector<Change>& changes = out->items;
  std::string& keys = out->keys;
  keys.clear();
  std::vector<char>& disk = t.diskImage;
  disk.resize(t.header.recordLen);
  if (readRecordInto(t, rec, disk.data()) != 0) std::fill(disk.begin(), disk.end(), ' ');
  int rc = forEachTag(d, [&](INDEX4*, TAG4* tag) {
    HandleTag* ht = handleTag(d, tag);
    if (ht == nullptr) return e4index;
    // Only the fields the tag reads can move its entry.
    if (sameInputs(*ht, t.record, disk)) return 0;
    // The new key is kept before the old one is made in its place.
    Change c{tag, 0, 0, 0, 0, false, false};
    std::string_view key;
    int r = evalKey(d, tag, &key, &c.newIn);
    if (r != 0) return r;
    const size_t mark = keys.size();
    c.newAt = keys.size();
    c.newLen = key.size();
    keys.append(key.data(), key.size());
    std::swap(t.record, disk);
    r = evalKey(d, tag, &key, &c.oldIn);
    std::swap(t.record, disk);
    if (r != 0) return r;
    c.oldAt = keys.size();
    c.oldLen = key.size();
    keys.append(key.data(), key.size());
    if (c.oldIn != c.newIn || out->oldKey(c) != out->newKey(c))
      changes.push_back(c);
    else
      keys.resize(mark);
    return 0;
  });
  if (rc != 0) return rc;
  for (Change& c : changes) {
    if (!c.newIn || c.tag->unique != r4unique) continue;
    int r = c.tag->tag->seek(out->newKey(c), c.tag->scratch);
    if (r < 0) return indexError(d, r, c.tag->index);
    if (r == 0 && static_cast<long>(c.tag->scratch.recno()) != rec) return r4unique;
  }
  return 0;
}

int indexApplyUpdate(DATA4* d, long rec, const IndexChanges& all) {
  Data4Impl& t = *d->impl;
  if (all.empty()) return 0;
  const auto& changes = all.items;
  int rc = 0;
  for (auto& index : t.indexes->list) {
    bool any = std::any_of(changes.begin(), changes.end(), [&](const auto& c) { return c.tag->index == index.get(); });
    if (!any) continue;
    rc = lockIndex(t, index.get());
    if (rc != 0) return rc;
    for (const auto& c : changes) {
      if (c.tag->index != index.get()) continue;
      if (c.oldIn) {
        rc = c.tag->tag->remove(all.oldKey(c), static_cast<uint32_t>(rec));
        if (rc == r4entry) rc = 0;  // it was not there: nothing to take out
      }
      if (rc == 0 && c.newIn) {
        rc = c.tag->tag->insert(all.newKey(c), static_cast<uint32_t>(rec));
        if (rc == r4uniqueContinue) rc = 0;
      }
      if (rc != 0) break;
    }
    rc = unlockIndex(d, index.get(), rc);
    if (rc != 0) return rc;
  }
  return 0;
}

int indexRebuildAll(DATA4* d) {
  Data4Impl& t = *d->impl;
  if (!t.indexes) return 0;
  for (auto& index : t.indexes->list) {
    int rc = i4reindex(index.get());
    if (rc != 0) return rc;
  }
  return 0;
}

int indexTop(DATA4* d) {
  TAG4* tag = d->impl->selectedTag;
  HandleTag* ht = handleTag(d, tag);
  if (ht == nullptr) return e4index;
  int rc = tag->tag->first(ht->cursor);
  int prc = positionFromCursor(d, *ht, rc);
  if (rc == r4eof) d->impl->bof = true;
  return prc;
}

int indexBottom(DATA4* d) {
  TAG4* tag = d->impl->selectedTag;
  HandleTag* ht = handleTag(d, tag);
  if (ht == nullptr) return e4index;
  int rc = tag->tag->last(ht->cursor);
  int prc = positionFromCursor(d, *ht, rc);
  if (rc == r4eof) d->impl->bof = true;
  return prc;
}

namespace {
// Whether the current record still has the key of the entry the cursor is on.
bool entryHolds(DATA4* d, TAG4* tag, HandleTag& ht) {
  if (!ht.cursor.onEntry()) return true;
  std::string_view key;
  bool inTag = true;
  if (evalKey(d, tag, &key, &inTag) != 0) return true;  // reported by the next move
  ht.serial = d->impl->moveSerial;
  // The key as the tag stores it: cut or padded to the tag's length.
  const size_t len = static_cast<size_t>(tag->keyLen);
  const char pad = kindOf(tag->type) == cdx::KeyKind::Binary ? '\0' : ' ';
  const std::string_view stored = ht.cursor.key();
  if (!inTag || stored.size() != len) return false;
  const size_t common = std::min(key.size(), len);
  return stored.compare(0, common, key.substr(0, common)) == 0 &&
         stored.find_first_not_of(pad, common) == std::string_view::npos;
}
}  // namespace

int indexSkip(DATA4* d, long n) {
  Data4Impl& t = *d->impl;
  TAG4* tag = t.selectedTag;
  HandleTag* ht = handleTag(d, tag);
  if (ht == nullptr) return e4index;
  cdx::Tag& ctag = *tag->tag;
  int rc;
  long steps = n < 0 ? -n : n;
  if (t.eof) {
    if (n >= 0) {
      positionEof(t, currentCount(t));
      return r4eof;
    }
    rc = ctag.last(ht->cursor);  // one step back from the end
    --steps;
    if (rc == r4eof) {
      positionEof(t, currentCount(t));
      t.bof = true;
      return r4bof;
    }
  } else if (t.recNo < 1) {
    rc = ctag.first(ht->cursor);
    if (n > 0) --steps;
  } else {
    rc = syncCursor(d, tag, *ht);
    if (rc == r4after || rc == r4eof) {
      // The record is not in the tag: the entry after its place is one step
      // forward, the entry before it one step back.
      if (n > 0) {
        --steps;
      } else if (n < 0) {
        rc = rc == r4eof ? ctag.last(ht->cursor) : ctag.prev(ht->cursor);
        --steps;
        if (rc == r4bof || rc == r4eof) {
          int prc = ctag.first(ht->cursor);
          positionFromCursor(d, *ht, prc);
          t.bof = true;
          return r4bof;
        }
      }
    }
  }
  if (rc < 0) return raise(d->codeBase, rc, "Index file:", t.path.c_str());
  if (rc == r4eof) return positionFromCursor(d, *ht, r4eof);
  // A walk reads ahead within the leaf it holds; in plain shared use the
  // record it lands on (read fresh) must still carry the entry's key, else
  // the index changed under the walk and the step is taken again checked.
  const bool ahead = steps == 1;
  // A long walk reads the index pages and the records through the views
  // of the files: as fresh as reads, without a call per page or record.
  if (ahead) ++t.walkSteps;
  struct ViewedPages {
    const cdx::CdxFile& file;
    ViewedPages(const cdx::CdxFile& f, bool on) : file(f) { file.viewReads(on); }
    ~ViewedPages() { file.viewReads(false); }
  } viewedPages(ctag.file(), longWalk(t));
  for (; steps > 0; --steps) {
    rc = n > 0 ? ctag.next(ht->cursor, ahead) : ctag.prev(ht->cursor, ahead);
    if (rc < 0) return raise(d->codeBase, rc, "Index file:", t.path.c_str());
    if (rc == r4eof) return positionFromCursor(d, *ht, r4eof);
    if (rc == r4bof) {
      int prc = positionFromCursor(d, *ht, 0);
      t.bof = true;
      return prc != 0 ? prc : r4bof;
    }
  }
  if (ahead && n > 0 && ht->cursor.onEntry() && ownsTable(t) && !(longWalk(t) && t.file.viewable()) &&
      !batchHolds(t, static_cast<long>(ht->cursor.recno()))) {
    // Nobody else writes the table: the records of the entries ahead, read
    // together; a wrong guess (the index changed meanwhile) only costs the
    // read. In shared use a short walk reads each record as a go does.
    std::vector<uint32_t> next{ht->cursor.recno()};
    ctag.upcoming(ht->cursor, nextBatchSize(t) - 1, next);
    readBatch(t, std::move(next));
  }
  int prc = positionFromCursor(d, *ht, 0);
  if (!ahead || t.accessMode != OPEN4DENY_NONE || prc < 0 || entryHolds(d, tag, *ht)) return prc;
  // The index changed under the walk: what was read ahead may be old too.
  t.batchRecnos.clear();
  std::string key(ht->cursor.key());
  rc = ctag.find(key, ht->cursor.recno(), ht->cursor);  // checks the counter
  if (rc == r4after && n < 0) rc = ctag.prev(ht->cursor);
  else if (rc == r4eof && n < 0) rc = ctag.last(ht->cursor);
  if (rc < 0) return raise(d->codeBase, rc, "Index file:", t.path.c_str());
  if (rc == r4eof) return positionFromCursor(d, *ht, r4eof);
  if (rc == r4bof) {
    prc = positionFromCursor(d, *ht, 0);
    t.bof = true;
    return prc != 0 ? prc : r4bof;
  }
  return positionFromCursor(d, *ht, 0);
}

namespace {

// An index of a killed writer is rebuilt only while nobody else can write
// the table: held exclusively, or under this handle's file lock. Otherwise
// its opening is refused: the mark also keeps readers from the dead save's
// records until the save is put back, which takes the file lock first.
bool heldForRebuild(const DATA4* d) {
  const Data4Impl& t = *d->impl;
  return !t.readOnly && (t.accessMode == OPEN4DENY_RW || t.fileLocked);
}

void refuseInterrupted(DATA4* d) {
  raiseRefusedOpen(d->codeBase, e4index, "A write to this table was interrupted; rebuild its index:",
                   d->impl->path.c_str());
}

// Whether the table's mark stands for a killed writer while its production
// index (path) cannot be read, and so is not open here: a living writer
// holds that file's index lock from before it raises the mark to after it
// lowers it.
bool staleOverUnreadable(DATA4* d, const std::string& path) {
  Data4Impl& t = *d->impl;
  if (t.accessMode == OPEN4DENY_RW) return markStale(d);
  if (!markRaised(t)) return false;
  File probe;
  if (probe.open(path, true) != 0) return false;
  if (probe.lock(kLockAppend, 1, false) != 0) return false;
  probe.unlock(kLockAppend, 1);
  return true;
}

// The unreadable production index of a killed writer, built again from the
// tags its file names (the tags' unique code as the engine reads it from a
// file), which lowers the table's mark.
INDEX4* rebuildInterrupted(DATA4* d, const char* name, const std::string& path) {
  std::vector<cdx::TagSpec> specs;
  if (cdx::CdxFile::readTagSpecs(path, &specs) != 0 || specs.empty()) {
    raise(d->codeBase, e4index, "Index file is damaged:", path.c_str());
    return nullptr;
  }
  if (!heldForRebuild(d)) {
    refuseInterrupted(d);
    return nullptr;
  }
  CODE4* cb = d->codeBase;
  const short unique = cb->errDefaultUnique == r4unique ? r4unique : r4uniqueContinue;
  std::vector<TAG4INFO> info;
  for (const cdx::TagSpec& s : specs)
    info.push_back({s.name.c_str(), s.keyExpr.c_str(), s.forExpr.empty() ? nullptr : s.forExpr.c_str(),
                    static_cast<short>(s.unique != 0 ? unique : 0),
                    static_cast<unsigned short>(s.descending ? r4descending : 0)});
  info.push_back({nullptr, nullptr, nullptr, 0, 0});
  const int safety = cb->safety;
  cb->safety = 0;
  INDEX4* rebuilt = i4create(d, name, info.data());
  cb->safety = safety;
  return rebuilt;
}

}  // namespace

}  // namespace xb

using namespace xb;

// ---------------------------------------------------------------------------
// Opening and building.

INDEX4* i4open(DATA4* d, const char* name) {
  if (d == nullptr || pending(d->codeBase)) return nullptr;
  std::string path = indexPath(d, name);
  TableIndexes& all = indexesOf(d);
  for (auto& index : all.list)
    if (index->path == path) return index.get();
  auto index = std::make_unique<INDEX4>();
  index->path = path;
  index->owner = &all;
  index->file.setCacheBytes(cacheBytes(d));
  int rc = index->file.open(path, d->impl->readOnly);
  if (rc == e4open) {
    raise(d->codeBase, e4open, "File Name:", path.c_str());
    return nullptr;
  }
  if (rc < 0) {
    // A writer killed inside its index write can leave a tree or the free
    // list unreadable: under its mark the index is built again from the
    // tags its file names, as a readable one would be.
    if (isProductionPath(d, path) && staleOverUnreadable(d, path)) return rebuildInterrupted(d, name, path);
    raise(d->codeBase, rc == e4read ? e4index : rc, "Index file is damaged:", path.c_str());
    return nullptr;
  }
  index->file.setExclusive(d->impl->accessMode == OPEN4DENY_RW);
  rc = adoptTags(d, index.get(), nullptr);
  if (rc < 0) return nullptr;
  all.list.push_back(std::move(index));
  INDEX4* result = all.list.back().get();
  // Opening selects nothing: the table stays in record order until asked.
  if (isProductionPath(d, path) && markStale(d)) {
    // A writer was killed between the table and its index: the index may
    // miss or misplace that change. Rebuilt here when nobody else can
    // write (see heldForRebuild()).
    if (heldForRebuild(d)) {
      int rc = i4reindex(result);
      if (rc == 0) rc = clearMark(*d->impl);
      if (rc == 0) return result;
    } else {
      refuseInterrupted(d);
    }
    i4close(result);
    return nullptr;
  }
  return result;
}

INDEX4* i4create(DATA4* d, const char* name, const TAG4INFO* info) {
  if (d == nullptr || pending(d->codeBase)) return nullptr;
  CODE4* cb = d->codeBase;
  if (info == nullptr || info->name == nullptr) {
    raise(cb, e4parm, "No tags to build");
    return nullptr;
  }
  std::string path = indexPath(d, name);
  bool production = name == nullptr || *name == 0 || isProductionPath(d, path);
  if (cb->safety) {
    File probe;
    if (probe.open(path, true) == 0) {
      raise(cb, e4create, "File exists:", path.c_str());
      return nullptr;
    }
  }
  bool took = false;
  int lrc = takeTable(d, &took);
  if (lrc != 0) {
    if (lrc > 0) raise(cb, e4lock, "Table is in use:", d->impl->path.c_str());
    return nullptr;
  }
  struct Release {
    DATA4* d;
    bool took;
    ~Release() { releaseTable(d, took); }
  } release{d, took};
  TableIndexes& all = indexesOf(d);
  // An index of that name open here is replaced.
  for (auto it = all.list.begin(); it != all.list.end(); ++it)
    if ((*it)->path == path) {
      i4close(it->get());
      break;
    }
  std::vector<TAG4> specs;  // scratch tags for evaluating keys
  std::vector<cdx::TagBuild> builds;
  std::vector<int> uniqueCodes;
  std::vector<HandleTag> exprs;
  int rc = 0;
  for (const TAG4INFO* ti = info; ti->name != nullptr; ++ti) {
    TAG4 tag;
    tag.name = ti->name;
    for (char& c : tag.name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    tag.keySource = ti->expression ? ti->expression : "";
    tag.forSource = ti->filter ? ti->filter : "";
    HandleTag ht;
    rc = parseTagExprs(d, &tag, ht);
    if (rc < 0) break;
    tag.type = expr4type(ht.key);
    tag.keyLen = expr4keyLen(ht.key);
    if (tag.keyLen < 1 || tag.keyLen > 240) {
      expr4free(ht.key);
      expr4free(ht.filter);
      rc = raise(cb, e4index, "Key too long:", tag.name.c_str());
      break;
    }
    uniqueCodes.push_back(ti->unique == 0 ? 0 : ti->unique == r4unique ? r4unique : r4uniqueContinue);
    tag.unique = uniqueCodes.back();
    tag.descending = ti->descending != 0;
    specs.push_back(std::move(tag));
    exprs.push_back(std::move(ht));
  }
  struct FreeExprs {
    std::vector<HandleTag>& exprs;
    ~FreeExprs() {
      for (HandleTag& ht : exprs) {
        expr4free(ht.key);
        expr4free(ht.filter);
      }
    }
  } freeExprs{exprs};
  if (rc != 0) {
    if (rc > 0) raise(cb, e4index, "Index build failed:", path.c_str());
    return nullptr;
  }
  for (size_t i = 0; i < specs.size(); ++i) {
    cdx::TagBuild b;
    b.spec.name = specs[i].name;
    b.spec.keyExpr = specs[i].keySource;
    b.spec.forExpr = specs[i].forSource;
    b.spec.keyLen = specs[i].keyLen;
    b.spec.kind = kindOf(specs[i].type);
    b.spec.unique = specs[i].unique;
    b.spec.descending = specs[i].descending;
    // Keys are gathered when the tag is built, one tag at a time.
    b.produce = [d, i, &specs, &exprs](cdx::KeyList* out) {
      TAG4& tag = specs[i];
      d->impl->tagState[&tag] = std::move(exprs[i]);  // evaluated through this scratch tag
      int r = collectKeys(d, &tag, out);
      exprs[i] = std::move(d->impl->tagState[&tag]);
      d->impl->tagState.erase(&tag);
      return r > 0 ? e4index : r;
    };
    builds.push_back(std::move(b));
  }
  auto index = std::make_unique<INDEX4>();
  index->path = path;
  index->owner = &all;
  index->file.setCacheBytes(cacheBytes(d));
  // Exclusive use: a new file renamed into place. Shared (under the file
  // lock) others keep the file open, so it is rewritten where it is.
  rc = index->file.create(path, builds, {}, d->impl->accessMode != OPEN4DENY_RW);
  if (rc < 0) {
    raise(cb, rc == e4tagName ? e4tagName : e4create, "Index file:", path.c_str());
    return nullptr;
  }
  index->file.setExclusive(d->impl->accessMode == OPEN4DENY_RW);
  if (adoptTags(d, index.get(), &uniqueCodes) < 0) return nullptr;
  if (production) setProductionFlag(d, true);
  // A fresh production index holds every record: an interrupted writer's
  // mark is answered.
  if (production && markStale(d) && clearMark(*d->impl) < 0) return nullptr;
  all.list.push_back(std::move(index));
  return all.list.back().get();
}

int i4close(INDEX4* i) {
  if (i == nullptr) return -1;
  TableIndexes* all = i->owner;
  for (DATA4* d : all->handles) {
    Data4Impl& t = *d->impl;
    for (auto& tag : i->tags) {
      auto it = t.tagState.find(tag.get());
      if (it != t.tagState.end()) {
        expr4free(it->second.key);
        expr4free(it->second.filter);
        t.tagState.erase(it);
      }
      if (t.selectedTag == tag.get()) t.selectedTag = nullptr;
    }
  }
  for (auto& tag : i->tags) expr4free(tag->expr);
  auto& list = all->list;
  list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& p) { return p.get() == i; }), list.end());
  return 0;
}

int i4reindex(INDEX4* i) {
  if (i == nullptr || i->owner->handles.empty()) return -1;
  DATA4* d = i->owner->handles.front();
  if (pending(d->codeBase)) return e4codeBase;
  bool took = false;
  int rc = takeTable(d, &took);
  if (rc != 0) return rc;
  struct Release {
    DATA4* d;
    bool took;
    ~Release() { releaseTable(d, took); }
  } release{d, took};
  if (d->impl->accessMode == OPEN4DENY_RW) {
    // Nobody else has the index open: it is built anew into a file renamed
    // over the old one, so a kill leaves the old index or the new one.
    std::vector<cdx::TagBuild> builds;
    for (size_t n = 0; n < i->tags.size(); ++n) {
      TAG4& tag = *i->tags[n];
      cdx::TagBuild b;
      b.spec = tag.tag->spec();
      b.spec.keyLen = tag.keyLen;
      b.spec.kind = kindOf(tag.type);
      b.spec.unique = tag.unique;
      b.spec.descending = tag.descending;
      TAG4* source = &tag;
      b.produce = [d, source](cdx::KeyList* out) {
        int r = collectKeys(d, source, out);
        return r > 0 ? e4index : r;
      };
      builds.push_back(std::move(b));
    }
    rc = i->file.create(i->path, builds);
    if (rc < 0) i->file.open(i->path, d->impl->readOnly);  // the old file is still there
    for (auto& tag : i->tags) {
      tag->tag = i->file.tag(tag->name);
      if (tag->tag == nullptr) return indexError(d, e4index, i);
      tag->tag->setKeyKind(kindOf(tag->type));
      tag->tag->setUniqueCode(tag->unique);
    }
    i->file.setExclusive(true);
    for (DATA4* h : i->owner->handles) ++h->impl->moveSerial;
    return rc < 0 ? indexError(d, rc, i) : 0;
  }
  for (auto& tag : i->tags) {
    TAG4* source = tag.get();
    rc = tag->tag->rebuild([d, source](cdx::KeyList* out) { return collectKeys(d, source, out); });
    if (rc < 0) return indexError(d, rc, i);
    if (rc != 0) return rc;
  }
  for (DATA4* h : i->owner->handles) ++h->impl->moveSerial;
  return 0;
}

int d4reindex(DATA4* d) {
  if (d == nullptr || pending(d->codeBase)) return e4codeBase;
  return indexRebuildAll(d);
}

INDEX4* d4index(DATA4* d, const char* name) {
  if (d == nullptr || !d->impl->indexes) return nullptr;
  std::string path = indexPath(d, name);
  for (auto& index : d->impl->indexes->list)
    if (index->path == path || (name && baseAlias(index->path) == baseAlias(name))) return index.get();
  return nullptr;
}

const char* i4fileName(INDEX4* i) { return i ? i->path.c_str() : ""; }

// ---------------------------------------------------------------------------
// Tags.

TAG4* d4tag(DATA4* d, const char* name) {
  if (d == nullptr || pending(d->codeBase)) return nullptr;
  if (name != nullptr && d->impl->indexes) {
    for (auto& index : d->impl->indexes->list)
      for (auto& tag : index->tags)
        if (strcasecmp(tag->name.c_str(), name) == 0) return tag.get();
  }
  raise(d->codeBase, e4tagName, "Tag Name:", name ? name : "");
  return nullptr;
}

int d4tagSelect(DATA4* d, TAG4* tag) {
  if (d == nullptr) return -1;
  d->impl->selectedTag = tag;
  ++d->impl->moveSerial;
  return 0;
}

TAG4* d4tagSelected(DATA4* d) { return d ? d->impl->selectedTag : nullptr; }

TAG4* d4tagDefault(DATA4* d) {
  if (d == nullptr || !d->impl->indexes) return nullptr;
  for (auto& index : d->impl->indexes->list)
    if (!index->tags.empty()) return index->tags.front().get();
  return nullptr;
}

TAG4* d4tagNext(DATA4* d, TAG4* tag) {
  if (d == nullptr || !d->impl->indexes) return nullptr;
  bool take = tag == nullptr;
  for (auto& index : d->impl->indexes->list)
    for (auto& t : index->tags) {
      if (take) return t.get();
      if (t.get() == tag) take = true;
    }
  return nullptr;
}

int d4tagSync(DATA4* d, TAG4* tag) {
  if (d == nullptr || pending(d->codeBase)) return e4codeBase;
  if (tag == nullptr) return 0;
  Data4Impl& t = *d->impl;
  HandleTag* ht = handleTag(d, tag);
  if (ht == nullptr) return e4index;
  if (t.eof || t.recNo < 1) return 0;
  int rc = syncCursor(d, tag, *ht);
  if (rc < 0) return raise(d->codeBase, rc, "Index file:", t.path.c_str());
  ht->serial = t.moveSerial;
  return 0;
}

// ---------------------------------------------------------------------------
// Seeks.

int d4seekN(DATA4* d, const char* key, int len) {
  if (d == nullptr || pending(d->codeBase)) return e4codeBase;
  TAG4* tag = selectedOrDefault(d);
  if (tag == nullptr) return raise(d->codeBase, e4index, "No tag to seek on:", d->impl->path.c_str());
  return seekEncoded(d, tag, seekKey(tag, key ? key : "", key ? len : 0));
}

int d4seek(DATA4* d, const char* key) { return d4seekN(d, key, key ? static_cast<int>(std::strlen(key)) : 0); }

int d4seekDouble(DATA4* d, double value) {
  if (d == nullptr || pending(d->codeBase)) return e4codeBase;
  TAG4* tag = selectedOrDefault(d);
  if (tag == nullptr) return raise(d->codeBase, e4index, "No tag to seek on:", d->impl->path.c_str());
  if (tag->type != 'n' && tag->type != 'D') return raise(d->codeBase, e4parm, "Not a numeric tag:", tag->name.c_str());
  char out[8];
  expr::encodeNumber(value, out);
  return seekEncoded(d, tag, std::string(out, 8));
}

int d4seekNextN(DATA4* d, const char* key, int len) {
  if (d == nullptr || pending(d->codeBase)) return e4codeBase;
  TAG4* tag = selectedOrDefault(d);
  if (tag == nullptr) return raise(d->codeBase, e4index, "No tag to seek on:", d->impl->path.c_str());
  std::string k = seekKey(tag, key ? key : "", key ? len : 0);
  Data4Impl& t = *d->impl;
  HandleTag* ht = handleTag(d, tag);
  if (ht == nullptr) return e4index;
  bool onCurrent = !t.eof && t.recNo >= 1 && syncCursor(d, tag, *ht) == 0;
  if (!onCurrent || ht->cursor.key().substr(0, k.size()) != k) return seekEncoded(d, tag, k);
  int rc = tag->tag->next(ht->cursor);
  if (rc < 0) return raise(d->codeBase, rc, "Index file:", t.path.c_str());
  if (rc == r4eof) return positionFromCursor(d, *ht, r4eof);
  bool matches = ht->cursor.key().substr(0, k.size()) == k;
  int prc = positionFromCursor(d, *ht, 0);
  return prc != 0 ? prc : matches ? 0 : r4after;
}

// ---------------------------------------------------------------------------
// Tag facts and tag-only seeks.

const char* t4alias(TAG4* t) { return t ? t->name.c_str() : ""; }
const char* t4exprSource(TAG4* t) { return t ? t->keySource.c_str() : ""; }
const char* t4filterSource(TAG4* t) { return t ? t->forSource.c_str() : ""; }
EXPR4* t4expr(TAG4* t) { return t ? t->expr : nullptr; }
int t4keyLen(TAG4* t) { return t ? t->keyLen : 0; }
int t4type(TAG4* t) { return t ? t->type : 0; }
int t4unique(TAG4* t) { return t ? t->unique : 0; }
int t4descending(TAG4* t) { return t && t->descending ? r4descending : 0; }
INDEX4* t4index(TAG4* t) { return t ? t->index : nullptr; }

int t4versionCheck(TAG4* t, int, int) {
  if (t == nullptr) return -1;
  return t->index->file.refresh();
}

int tfile4seek(TAG4* t, const void* key, int len) {
  if (t == nullptr) return -1;
  std::string k = seekKey(t, static_cast<const char*>(key), len);
  return t->tag->seek(k, t->scratch);
}

long tfile4recNo(TAG4* t) { return t && t->scratch.onEntry() ? static_cast<long>(t->scratch.recno()) : -1; }

long tfile4recNos(TAG4* t, const void* key, int len, long* out, long max) {
  if (t == nullptr || key == nullptr || len < 0) return -1;
  const std::string k = seekKey(t, static_cast<const char*>(key), len);
  int rc = t->tag->seek(k, t->scratch);
  long n = 0;
  // The entries after the first come from the leaf the seek checked, as a
  // walk's read-ahead takes them: the caller checks the records it reads.
  if (rc == 0) rc = t->tag->run(t->scratch, k, max, out, n);
  return rc < 0 ? rc : n;
}

void SetReindexProgressWindow(void* window) { g_progressWindow = window; }
void SetReindexProgressSink(ReindexProgressSink sink) { g_progressSink = sink; }
