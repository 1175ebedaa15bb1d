// One tag of a CDX file: seeks and walks over its leaves, and insert and
// remove that keep separators and sibling links right (nodes split when
// full; emptied nodes are freed, never merged).
#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "engine/cdx/build.h"
#include "engine/cdx/cdx.h"
#include "engine/cdx/node.h"
#include "engine/xbase.h"

namespace xb::cdx {

namespace {

// Deeper than any real tree of 512-byte pages: a descent that gets here is
// going round a loop of pages.
constexpr int kMaxDepth = 64;

}  // namespace

// What a search looks for: a key prefix of `len` bytes, or an exact pair.
struct Tag::Target {
  const uint8_t* key;
  size_t len;
  bool pair;
  uint32_t recno;
};

namespace {

// Sign of (entry - target) in stored order. Inlined: every step of every
// descent's search makes one.
[[gnu::always_inline]] inline int compareTarget(const KeyFormat& f, const uint8_t* k, uint32_t r, const uint8_t* key, size_t len,
                  bool pair, uint32_t recno) {
  int c = compareBytes(k, key, len);
  if (c == 0 && pair) c = r < recno ? -1 : (r > recno ? 1 : 0);
  return f.descending ? -c : c;
}

}  // namespace

Tag::Tag(CdxFile* file, uint32_t header, TagSpec spec, uint32_t root)
    : file_(file), header_(header), root_(root), spec_(std::move(spec)) {
  pad_ = spec_.kind == KeyKind::Binary ? 0 : 0x20;
}

KeyFormat Tag::format() const { return KeyFormat{spec_.keyLen, pad_, spec_.descending}; }

void Tag::setUniqueCode(int code) {
  if (spec_.unique != 0 && (code == r4unique || code == r4uniqueContinue)) spec_.unique = code;
}

void Tag::setKeyKind(KeyKind kind) {
  if (kind == spec_.kind) return;
  spec_.kind = kind;
  pad_ = kind == KeyKind::Binary ? 0 : 0x20;
  // Cached pages carry the pad they were decoded with: no drop needed. The
  // remembered path was read with the old one.
  pathLeaf_.reset();
  path_.clear();
}

std::string Tag::normalize(std::string_view key) const {
  std::string k(key.substr(0, static_cast<size_t>(spec_.keyLen)));
  k.resize(static_cast<size_t>(spec_.keyLen), static_cast<char>(pad_));
  return k;
}

int Tag::load(uint32_t offset, std::shared_ptr<Node>& out) const {
  return file_->readNode(*this, offset, out);
}

// ---------------------------------------------------------------------------
// Finding entries.

int Tag::descend(const Target& t, std::vector<Step>* path, std::shared_ptr<Node>& leaf,
                 int& index) {
  const KeyFormat f = format();
  auto lowerBound = [&](const Node& n) {
    int lo = 0, hi = n.count();
    while (lo < hi) {
      int mid = (lo + hi) / 2;
      if (compareTarget(f, n.key(mid), n.recnos[static_cast<size_t>(mid)], t.key, t.len, t.pair,
                        t.recno) < 0)
        lo = mid + 1;
      else
        hi = mid;
    }
    return lo;
  };
  uint32_t off = root_;
  for (int depth = 0; depth <= kMaxDepth; ++depth) {
    std::shared_ptr<Node> n;
    if (int rc = load(off, n); rc < 0) return rc;
    if (n->leaf) {
      index = lowerBound(*n);
      leaf = std::move(n);
      return 0;
    }
    if (n->count() == 0) return e4index;
    // Each entry holds its child's greatest pair: the first one not below
    // the target leads to it; past them all, the last child.
    int i = std::min(lowerBound(*n), n->count() - 1);
    off = n->children[static_cast<size_t>(i)];
    if (path) path->push_back({std::move(n), i});
  }
  return e4index;
}

// A change's descent. Changes come in runs (a record's keys in one tag
// after another, a commit's queued keys in order), and each starts from the
// path the tag's last change walked while no page can have moved since but
// by this handle's own leaf patches (SharedPages::shape): every remembered
// node that still leads to the target is taken as it is, without a look in
// the cache; from the first that does not, pages are read as descend reads
// them. remembered (null: walk from the root as descend does) tells whether
// the leaf itself came from memory: a change that cannot patch such a leaf
// in place descends again without it, so its slower path works on pages
// read now.
int Tag::descendForChange(const Target& t, std::shared_ptr<Node>& leaf, int& index, bool* remembered) {
  const KeyFormat f = format();
  auto below = [&](const Node& n, int i) {
    return compareTarget(f, n.key(i), n.recnos[static_cast<size_t>(i)], t.key, t.len, t.pair, t.recno) < 0;
  };
  auto lowerBound = [&](const Node& n) {
    int lo = 0, hi = n.count();
    while (lo < hi) {
      const int mid = (lo + hi) / 2;
      if (below(n, mid)) lo = mid + 1;
      else hi = mid;
    }
    return lo;
  };
  std::vector<Step>& path = path_;
  size_t kept = 0;
  const bool known = remembered != nullptr && pathLeaf_ != nullptr && pathRoot_ == root_ &&
                     pathShape_ == file_->foreignShape();
  if (known) {
    // A remembered node leads to the target when the entry before its
    // child's is below it and the child's own is not (or is the last).
    for (; kept < path.size(); ++kept) {
      const Node& n = *path[kept].node;
      const int i = path[kept].index;
      if ((i > 0 && !below(n, i - 1)) || (i < n.count() - 1 && below(n, i))) break;
    }
  }
  if (remembered) *remembered = known && kept == path.size();
  std::shared_ptr<Node> n;
  if (known && kept == path.size()) {
    n = pathLeaf_;
  } else {
    uint32_t off = root_;
    if (known) {
      // Down the first remembered node that leads elsewhere, then as read.
      if (kept < path.size()) {
        Step& step = path[kept];
        step.index = std::min(lowerBound(*step.node), step.node->count() - 1);
        off = step.node->children[static_cast<size_t>(step.index)];
        path.resize(kept + 1);
      }
    } else {
      path.clear();
    }
    pathLeaf_.reset();
    for (int depth = static_cast<int>(path.size());; ++depth) {
      if (depth > kMaxDepth) return e4index;
      if (int rc = load(off, n); rc < 0) return rc;
      if (n->leaf) break;
      if (n->count() == 0) return e4index;
      const int i = std::min(lowerBound(*n), n->count() - 1);
      off = n->children[static_cast<size_t>(i)];
      path.push_back({std::move(n), i});
    }
  }
  index = lowerBound(*n);
  leaf = n;
  pathLeaf_ = std::move(n);
  pathRoot_ = root_;
  pathShape_ = file_->foreignShape();
  return 0;
}

// The nearest non-empty leaf to the right (null at the end). Keys must keep
// rising from leaf to leaf, so a loop in the chain shows as damage.
int Tag::rightLeaf(const Node& from, std::shared_ptr<Node>& out) {
  const KeyFormat f = format();
  uint32_t prev = from.offset, off = from.right;
  for (uint64_t hops = 0; off != kNone; ++hops) {
    if (hops > file_->pageLimit()) return e4index;
    std::shared_ptr<Node> n;
    if (int rc = load(off, n); rc < 0) return rc;
    if (!n->leaf || n->left != prev) return e4index;
    if (n->count() > 0) {
      if (from.count() > 0 && comparePair(f, n->key(0), n->recnos[0], from.key(from.count() - 1),
                                          from.recnos.back()) <= 0)
        return e4index;
      out = std::move(n);
      return 0;
    }
    prev = off;
    off = n->right;
  }
  out.reset();
  return 0;
}

int Tag::leftLeaf(const Node& from, std::shared_ptr<Node>& out) {
  const KeyFormat f = format();
  uint32_t prev = from.offset, off = from.left;
  for (uint64_t hops = 0; off != kNone; ++hops) {
    if (hops > file_->pageLimit()) return e4index;
    std::shared_ptr<Node> n;
    if (int rc = load(off, n); rc < 0) return rc;
    if (!n->leaf || n->right != prev) return e4index;
    if (n->count() > 0) {
      if (from.count() > 0 && comparePair(f, n->key(n->count() - 1), n->recnos.back(), from.key(0),
                                          from.recnos[0]) >= 0)
        return e4index;
      out = std::move(n);
      return 0;
    }
    prev = off;
    off = n->left;
  }
  out.reset();
  return 0;
}

void Tag::place(Cursor& c, std::shared_ptr<Node> leaf, int index) const {
  c.state_ = Cursor::State::Entry;
  c.tag_ = this;
  c.key_.assign(reinterpret_cast<const char*>(leaf->key(index)), static_cast<size_t>(spec_.keyLen));
  c.recno_ = leaf->recnos[static_cast<size_t>(index)];
  c.leaf_ = std::move(leaf);
  c.index_ = index;
  c.generation_ = file_->generation();
}

bool Tag::current(const Cursor& c) const {
  return c.tag_ == this && c.state_ == Cursor::State::Entry && c.leaf_ &&
         c.generation_ == file_->generation();
}

int Tag::position(const Target& t, Cursor& c, bool prefix) {
  std::shared_ptr<Node> leaf;
  int index = 0;
  if (int rc = descend(t, nullptr, leaf, index); rc < 0) return rc;
  if (index >= leaf->count()) {
    std::shared_ptr<Node> next;
    if (int rc = rightLeaf(*leaf, next); rc < 0) return rc;
    if (!next) {
      c = Cursor();
      c.state_ = Cursor::State::Eof;
      c.tag_ = this;
      return r4eof;
    }
    leaf = std::move(next);
    index = 0;
  }
  int cmp = compareTarget(format(), leaf->key(index), leaf->recnos[static_cast<size_t>(index)],
                          t.key, t.len, !prefix, t.recno);
  place(c, std::move(leaf), index);
  return cmp == 0 ? r4success : r4after;
}

int Tag::seekOnce(std::string_view key, Cursor& c) {
  if (int rc = file_->checkReads(); rc < 0) return rc;
  key = key.substr(0, static_cast<size_t>(spec_.keyLen));
  Target t{reinterpret_cast<const uint8_t*>(key.data()), key.size(), false, 0};
  return position(t, c, true);
}

int Tag::findOnce(std::string_view key, uint32_t recno, Cursor& c) {
  if (int rc = file_->checkReads(); rc < 0) return rc;
  std::string k = normalize(key);
  Target t{reinterpret_cast<const uint8_t*>(k.data()), k.size(), true, recno};
  return position(t, c, false);
}

int Tag::edge(Cursor& c, bool toLast) {
  uint32_t off = root_;
  std::shared_ptr<Node> n;
  for (int depth = 0;; ++depth) {
    if (depth > kMaxDepth) return e4index;
    if (int rc = load(off, n); rc < 0) return rc;
    if (n->leaf) break;
    if (n->count() == 0) return e4index;
    off = toLast ? n->children.back() : n->children.front();
  }
  if (n->count() == 0) {
    std::shared_ptr<Node> other;
    int rc = toLast ? leftLeaf(*n, other) : rightLeaf(*n, other);
    if (rc < 0) return rc;
    if (!other) {
      c = Cursor();
      c.state_ = Cursor::State::Eof;
      c.tag_ = this;
      return r4eof;
    }
    n = std::move(other);
  }
  int index = toLast ? n->count() - 1 : 0;
  place(c, std::move(n), index);
  return 0;
}

int Tag::firstOnce(Cursor& c) {
  if (int rc = file_->checkReads(); rc < 0) return rc;
  return edge(c, false);
}

int Tag::lastOnce(Cursor& c) {
  if (int rc = file_->checkReads(); rc < 0) return rc;
  return edge(c, true);
}

int Tag::nextOnce(Cursor& c, bool ahead) {
  if (c.tag_ != this || c.state_ == Cursor::State::None) return first(c);
  if (c.state_ == Cursor::State::Eof) return r4eof;
  // A walk may read ahead by one leaf: the counter is then checked when it
  // moves to another page, not at every entry of the page it has.
  if (ahead && current(c) && c.index_ + 1 < c.leaf_->count()) {
    place(c, c.leaf_, c.index_ + 1);
    return 0;
  }
  if (int rc = file_->checkReads(); rc < 0) return rc;
  std::shared_ptr<Node> leaf;
  int index = 0;
  if (current(c)) {
    leaf = c.leaf_;
    index = c.index_ + 1;
  } else {
    // The file changed: find the entry again (or where it was).
    std::string k = c.key_;
    Target t{reinterpret_cast<const uint8_t*>(k.data()), k.size(), true, c.recno_};
    if (int rc = descend(t, nullptr, leaf, index); rc < 0) return rc;
    if (index < leaf->count() &&
        compareTarget(format(), leaf->key(index), leaf->recnos[static_cast<size_t>(index)], t.key,
                      t.len, true, t.recno) == 0)
      ++index;
  }
  if (index >= leaf->count()) {
    std::shared_ptr<Node> right;
    if (int rc = rightLeaf(*leaf, right); rc < 0) return rc;
    if (!right) {
      c = Cursor();
      c.state_ = Cursor::State::Eof;
      c.tag_ = this;
      return r4eof;
    }
    leaf = std::move(right);
    index = 0;
  }
  place(c, std::move(leaf), index);
  return 0;
}

int Tag::upcoming(const Cursor& c, size_t max, std::vector<uint32_t>& out) {
  if (!current(c)) return 0;
  std::shared_ptr<Node> leaf = c.leaf_;
  int index = c.index_ + 1;
  while (out.size() < max) {
    if (index >= leaf->count()) {
      std::shared_ptr<Node> right;
      if (int rc = rightLeaf(*leaf, right); rc < 0) return rc;
      if (!right) break;
      leaf = std::move(right);
      index = 0;
      continue;
    }
    const size_t take = std::min(max - out.size(), static_cast<size_t>(leaf->count() - index));
    out.insert(out.end(), leaf->recnos.begin() + index, leaf->recnos.begin() + index + static_cast<long>(take));
    index += static_cast<int>(take);
  }
  return 0;
}

int Tag::run(Cursor& c, std::string_view prefix, long max, long* out, long& n) {
  auto take = [&](uint32_t recno) {
    if (n < max && out != nullptr) out[n] = static_cast<long>(recno);
    ++n;
  };
  if (prefix.size() > static_cast<size_t>(spec_.keyLen)) return 0;  // no key is that long
  while (c.tag_ == this && c.state_ == Cursor::State::Entry) {
    if (!current(c)) {
      // The file changed: one step as a walk takes it.
      if (std::string_view(c.key_).substr(0, prefix.size()) != prefix) return 0;
      take(c.recno_);
      if (int rc = next(c, true); rc != 0) return rc < 0 ? rc : 0;
      continue;
    }
    const Node& leaf = *c.leaf_;
    int i = c.index_;
    for (; i < leaf.count() && std::memcmp(leaf.key(i), prefix.data(), prefix.size()) == 0; ++i)
      take(leaf.recnos[static_cast<size_t>(i)]);
    if (i < leaf.count()) {
      if (i != c.index_) place(c, c.leaf_, i);
      return 0;
    }
    // The rest of the leaf taken: on from its last entry.
    if (i - 1 != c.index_) place(c, c.leaf_, i - 1);
    if (int rc = next(c, true); rc != 0) return rc < 0 ? rc : 0;
  }
  return 0;
}

int Tag::prevOnce(Cursor& c, bool ahead) {
  if (c.tag_ != this || c.state_ != Cursor::State::Entry) {
    int rc = last(c);
    return rc == r4eof ? r4bof : rc;
  }
  if (ahead && current(c) && c.index_ > 0 && c.index_ - 1 < c.leaf_->count()) {
    place(c, c.leaf_, c.index_ - 1);
    return 0;
  }
  if (int rc = file_->checkReads(); rc < 0) return rc;
  std::shared_ptr<Node> leaf;
  int index = 0;
  if (current(c)) {
    leaf = c.leaf_;
    index = c.index_ - 1;
  } else {
    std::string k = c.key_;
    Target t{reinterpret_cast<const uint8_t*>(k.data()), k.size(), true, c.recno_};
    if (int rc = descend(t, nullptr, leaf, index); rc < 0) return rc;
    --index;
  }
  if (index < 0) {
    std::shared_ptr<Node> left;
    if (int rc = leftLeaf(*leaf, left); rc < 0) return rc;
    if (!left) {
      // Before the first entry: stay on (or go to) the first.
      int rc = edge(c, false);
      return rc < 0 ? rc : r4bof;
    }
    leaf = std::move(left);
    index = leaf->count() - 1;
  } else if (index >= leaf->count()) {
    index = leaf->count() - 1;
  }
  place(c, std::move(leaf), index);
  return 0;
}

long Tag::count() {
  if (int rc = settle(); rc < 0) return rc;
  if (int rc = file_->checkReads(); rc < 0) return rc;
  Cursor c;
  int rc = edge(c, false);
  if (rc == r4eof) return 0;
  if (rc < 0) return rc;
  std::shared_ptr<Node> leaf = c.leaf_;
  long n = 0;
  while (leaf) {
    n += leaf->count();
    std::shared_ptr<Node> right;
    if ((rc = rightLeaf(*leaf, right)) < 0) return rc;
    leaf = std::move(right);
  }
  return n;
}

// ---------------------------------------------------------------------------
// Changes.

int Tag::insert(std::string_view key, uint32_t recno) {
  if (recno == 0) return e4parm;
  if (spec_.unique == 0 && file_->lockDepth_ > 0 && !file_->readOnly_) {
    // Held by the caller, who commits before letting go: queued.
    const size_t kl = static_cast<size_t>(spec_.keyLen);
    const size_t most = file_->queueEntries(kl);
    if (queuedRecnos_.size() == queuedRecnos_.capacity()) {
      // Grown by hand so the queue never holds more than its share.
      const size_t want = std::min(most, std::max<size_t>(16, 2 * queuedRecnos_.capacity()));
      queuedRecnos_.reserve(want);
      queuedKeys_.reserve(want * kl);
    }
    const size_t at = queuedKeys_.size();
    const size_t len = std::min(key.size(), kl);
    queuedKeys_.resize(at + kl, pad_);
    std::memcpy(queuedKeys_.data() + at, key.data(), len);
    queuedRecnos_.push_back(recno);
    if (queuedRecnos_.size() < most) return 0;
    return settle();
  }
  if (int rc = file_->beginChange(); rc != 0) return rc;
  return file_->endChange(insertLocked(key, recno));
}

int Tag::remove(std::string_view key, uint32_t recno) {
  if (int rc = file_->beginChange(); rc != 0) return rc;
  int rc = applyQueued();
  return file_->endChange(rc < 0 ? rc : removeLocked(key, recno));
}

// The queued inserts in stored order, so neighbours in the tree follow
// each other and every leaf is read and changed while it is at hand.
int Tag::applyQueued() {
  const size_t n = queuedRecnos_.size();
  if (n == 0) return 0;
  const KeyFormat f = format();
  const size_t kl = static_cast<size_t>(spec_.keyLen);
  std::vector<uint32_t> order(n);
  for (size_t i = 0; i < n; ++i) order[i] = static_cast<uint32_t>(i);
  const std::vector<uint8_t>& keys = queuedKeys_;
  const std::vector<uint32_t>& recnos = queuedRecnos_;
  if (n > 1)
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
      return comparePair(f, keys.data() + a * kl, recnos[a], keys.data() + b * kl, recnos[b]) < 0;
    });
  // Emptied however it ends (keeping its memory for the next run).
  struct Empty {
    Tag& t;
    ~Empty() {
      t.queuedKeys_.clear();
      t.queuedRecnos_.clear();
    }
  } empty{*this};
  auto fail = [&](int rc) {
    // Writes that were answered 0 are lost: the commit must fail too.
    if (queueError_ == 0) queueError_ = rc;
    return rc;
  };
  // Each leaf takes every pair that belongs to it while it fits, and is
  // written (or split) once.
  std::vector<Step>& path = path_;
  bool fromMemory = true;
  for (size_t at = 0; at < n;) {
    std::shared_ptr<Node> leaf;
    int index = 0;
    Target t{keys.data() + order[at] * kl, kl, true, recnos[order[at]]};
    bool remembered = false;
    if (int rc = descendForChange(t, leaf, index, fromMemory ? &remembered : nullptr); rc < 0) return fail(rc);
    fromMemory = true;
    // A leaf from memory is trusted once a patch found it in the cache as
    // this handle's page; until then, anything but a patch goes down again
    // from the pages read now.
    bool trusted = !remembered;
    bool moved = false;  // a pair went in past the leaf's greatest entry
    // Pairs that fall before the leaf's last entry go into its page as it
    // is, while they fit and the entry widths stay: the parents keep their
    // separator, and the page is not encoded anew.
    bool nextLeaf = false;
    for (bool first = true; at < n; first = false) {
      const uint8_t* k = keys.data() + order[at] * kl;
      const uint32_t r = recnos[order[at]];
      if (!first && leaf->right != kNone && leaf->count() > 0 &&
          comparePair(f, k, r, leaf->key(leaf->count() - 1), leaf->recnos.back()) > 0) {
        nextLeaf = true;
        break;
      }
      while (index < leaf->count() &&
             comparePair(f, leaf->key(index), leaf->recnos[static_cast<size_t>(index)], k, r) < 0)
        ++index;
      if (index < leaf->count() &&
          comparePair(f, leaf->key(index), leaf->recnos[static_cast<size_t>(index)], k, r) == 0) {
        if (!trusted) break;
        ++at;  // already there
        continue;
      }
      if (leaf->count() == 0) break;
      const bool greatest = index == leaf->count();
      bool done = false;
      if (int rc = file_->insertInPlace(*this, leaf, index, k, r, done); rc < 0) return fail(rc);
      if (!done) break;
      trusted = true;
      moved = moved || greatest;
      ++at;
    }
    if (nextLeaf || at == n) {
      if (moved)
        if (int rc = newGreatest(path, *leaf); rc < 0) return fail(rc);
      continue;
    }
    if (!trusted) {
      fromMemory = false;
      continue;
    }
    pathLeaf_.reset();  // what follows may change any node of the path
    // The rest of the leaf's pairs: the node takes them and is written once.
    int stored = 0;
    uint32_t maxRecno = 0;
    for (int i = 0, prevTrail = 0; i < leaf->count(); ++i) {
      const int trail = trailingPad(leaf->key(i), f.keyLen, f.pad);
      stored += f.keyLen - trail - sharedBytesTrails(f, leaf->key(i), trail, i ? leaf->key(i - 1) : nullptr, prevTrail);
      prevTrail = trail;
      maxRecno = std::max(maxRecno, leaf->recnos[static_cast<size_t>(i)]);
    }
    bool changed = false;
    for (bool first = true; at < n; first = false) {
      const uint8_t* k = keys.data() + order[at] * kl;
      const uint32_t r = recnos[order[at]];
      // Past the leaf's last entry the pair belongs to a leaf further on,
      // unless this is the last leaf.
      if (!first && leaf->right != kNone && leaf->count() > 0 &&
          comparePair(f, k, r, leaf->key(leaf->count() - 1), leaf->recnos.back()) > 0)
        break;
      ++at;
      while (index < leaf->count() &&
             comparePair(f, leaf->key(index), leaf->recnos[static_cast<size_t>(index)], k, r) < 0)
        ++index;
      if (index < leaf->count() &&
          comparePair(f, leaf->key(index), leaf->recnos[static_cast<size_t>(index)], k, r) == 0)
        continue;  // already there
      const uint8_t* prev = index > 0 ? leaf->key(index - 1) : nullptr;
      if (index < leaf->count()) {
        const uint8_t* next = leaf->key(index);
        stored += storedBytes(f, next, k) - storedBytes(f, next, prev);
      }
      stored += storedBytes(f, k, prev);
      maxRecno = std::max(maxRecno, r);
      leaf->insert(index, k, r, 0);
      changed = true;
      if (leaf->count() * leafInfoBytes(f, maxRecno) + stored > kLeafArea) break;  // split now
    }
    if (changed)
      if (int rc = commit(path, path.size(), std::move(leaf)); rc < 0) return fail(rc);
  }
  return 0;
}

int Tag::rebuild(const KeyList& keys, const Progress& progress) {
  if (keys.keyLen() != spec_.keyLen) return e4parm;
  for (size_t i = 0; i < keys.size(); ++i)
    if (keys.recno(i) == 0) return e4parm;
  if (int rc = file_->beginChange(); rc != 0) return rc;
  return file_->endChange(dropQueued(rebuildLocked(&keys, nullptr, progress)));
}

int Tag::rebuild(const std::function<int(KeyList*)>& produce, const Progress& progress) {
  if (int rc = file_->beginChange(); rc != 0) return rc;
  return file_->endChange(dropQueued(rebuildLocked(nullptr, produce, progress)));
}

// The new content of a rebuild stands for the queued inserts; when it
// failed they are lost with it, and the commit must say so.
int Tag::dropQueued(int rc) {
  if (rc < 0 && !queuedRecnos_.empty() && queueError_ == 0) queueError_ = rc;
  queuedKeys_.clear();
  queuedRecnos_.clear();
  return rc;
}

// The key cut or padded to the key length, on the stack: a change is done
// key by key, and most keys are longer than a string holds without the heap.
void Tag::normalizeInto(std::string_view key, uint8_t* out) const {
  const size_t kl = static_cast<size_t>(spec_.keyLen);
  const size_t len = std::min(key.size(), kl);
  std::memcpy(out, key.data(), len);
  std::memset(out + len, pad_, kl - len);
}

int Tag::insertLocked(std::string_view keyIn, uint32_t recno) {
  const KeyFormat f = format();
  uint8_t key[kMaxKeyLen];
  normalizeInto(keyIn, key);
  const size_t kl = static_cast<size_t>(spec_.keyLen);
  if (spec_.unique) {
    Cursor c;
    Target t{key, kl, false, 0};
    int rc = position(t, c, true);
    if (rc < 0) return rc;
    if (rc == r4success) {
      if (c.recno() == recno) return r4success;
      return spec_.unique == r4unique ? r4unique : r4uniqueContinue;
    }
  }
  std::vector<Step>& path = path_;
  std::shared_ptr<Node> leaf;
  int index = 0;
  Target t{key, kl, true, recno};
  for (bool fromMemory = true;; fromMemory = false) {
    bool remembered = false;
    if (int rc = descendForChange(t, leaf, index, fromMemory ? &remembered : nullptr); rc < 0) return rc;
    if (index < leaf->count() &&
        compareTarget(f, leaf->key(index), leaf->recnos[static_cast<size_t>(index)], key, kl, true, recno) == 0) {
      if (remembered) continue;
      return r4success;
    }
    if (leaf->count() > 0) {
      // The parents stay as they are unless it goes past the leaf's greatest.
      const bool greatest = index == leaf->count();
      bool done = false;
      if (int rc = file_->insertInPlace(*this, leaf, index, key, recno, done); rc < 0) return rc;
      if (done) return greatest ? newGreatest(path, *leaf) : 0;
    }
    if (!remembered) break;
  }
  pathLeaf_.reset();  // what follows may change any node of the path
  leaf->insert(index, key, recno, 0);
  return commit(path, path.size(), std::move(leaf));
}

int Tag::removeLocked(std::string_view keyIn, uint32_t recno) {
  uint8_t key[kMaxKeyLen];
  normalizeInto(keyIn, key);
  const size_t kl = static_cast<size_t>(spec_.keyLen);
  std::vector<Step>& path = path_;
  std::shared_ptr<Node> leaf;
  int index = 0;
  Target t{key, kl, true, recno};
  for (bool fromMemory = true;; fromMemory = false) {
    bool remembered = false;
    if (int rc = descendForChange(t, leaf, index, fromMemory ? &remembered : nullptr); rc < 0) return rc;
    if (index >= leaf->count() ||
        compareTarget(format(), leaf->key(index), leaf->recnos[static_cast<size_t>(index)], key, kl, true, recno) != 0) {
      if (remembered) continue;
      return r4entry;
    }
    if (leaf->count() > 1) {
      // The parents stay as they are unless it was the leaf's greatest entry.
      const bool greatest = index == leaf->count() - 1;
      bool done = false;
      if (int rc = file_->removeInPlace(*this, leaf, index, done); rc < 0) return rc;
      if (done) return greatest ? newGreatest(path, *leaf) : 0;
    }
    if (!remembered) break;
  }
  pathLeaf_.reset();  // what follows may change any node of the path
  leaf->erase(index);
  if (leaf->count() > 0 || path.empty()) return commit(path, path.size(), std::move(leaf));
  // The leaf is empty: free it, and every ancestor it leaves empty.
  std::shared_ptr<Node> node = std::move(leaf);
  for (size_t level = path.size();;) {
    if (int rc = unlink(*node); rc < 0) return rc;
    if (int rc = file_->freePage(node->offset); rc < 0) return rc;
    std::shared_ptr<Node> parent = path[level - 1].node;
    parent->erase(path[level - 1].index);
    --level;
    if (parent->count() > 0) return commit(path, level, std::move(parent));
    if (level == 0) {
      // The whole tree emptied: the root becomes an empty leaf.
      parent->leaf = true;
      parent->root = true;
      parent->children.clear();
      parent->left = parent->right = kNone;
      return file_->writeNode(*this, parent);
    }
    node = std::move(parent);
  }
}

// A leaf patched in place has a new greatest entry: its parent's separator
// becomes it, and so on up as far as it changes.
int Tag::newGreatest(std::vector<Step>& path, const Node& leaf) {
  pathLeaf_.reset();  // the path's nodes change
  if (path.empty()) return 0;
  Step& step = path.back();
  step.node->set(step.index, leaf.key(leaf.count() - 1), leaf.recnos.back());
  return commit(path, path.size() - 1, step.node);
}

// Writes a changed node at depth `level` (path[level - 1] is its parent),
// splitting it when it no longer fits, and carries new greatest entries
// and split-off nodes up the path.
int Tag::commit(std::vector<Step>& path, size_t level, std::shared_ptr<Node> node) {
  std::shared_ptr<Node> extra;
  for (;;) {
    bool fits = false, moved = false;
    int rc = file_->writeNodeIfFits(*this, node, fits);
    if (rc == 0 && !fits && !node->leaf && level > 0) {
      rc = shift(path[level - 1], node, moved);
      if (rc == 0 && moved) rc = file_->writeNodeIfFits(*this, node, fits);
    }
    if (rc == 0 && !fits) rc = split(node, extra);
    if (rc < 0) return rc;
    if (level == 0) {
      if (!extra) return 0;
      // The root split: a new root above the two halves.
      auto top = std::make_shared<Node>();
      if ((rc = file_->allocPage(top->offset)) < 0) return rc;
      top->leaf = false;
      top->root = true;
      top->keyLen = spec_.keyLen;
      for (const auto& half : {node, extra})
        top->insert(top->count(), half->key(half->count() - 1), half->recnos.back(), half->offset);
      if ((rc = file_->writeNode(*this, top)) < 0) return rc;
      return setRoot(top->offset);
    }
    Step& step = path[level - 1];
    Node& parent = *step.node;
    bool changed = extra != nullptr || moved;
    const uint8_t* greatest = node->key(node->count() - 1);
    uint32_t greatestRecno = node->recnos.back();
    size_t at = static_cast<size_t>(step.index);
    if (parent.recnos[at] != greatestRecno ||
        std::memcmp(parent.key(step.index), greatest, static_cast<size_t>(spec_.keyLen)) != 0) {
      parent.set(step.index, greatest, greatestRecno);
      changed = true;
    }
    if (extra)
      parent.insert(step.index + 1, extra->key(extra->count() - 1), extra->recnos.back(),
                    extra->offset);
    if (!changed) return 0;
    node = step.node;
    extra.reset();
    --level;
  }
}

// An interior node one entry over its capacity hands that entry to a
// sibling under the same parent that has room (the left one first), and
// writes the sibling. Splitting instead leaves a node of one entry beside a
// full one when only two fit (keys of 159 bytes and more): inserts in key
// order would then split every node up the path each time, adding a level
// to the tree every few leaves.
int Tag::shift(Step& up, const std::shared_ptr<Node>& node, bool& moved) {
  moved = false;
  Node& parent = *up.node;
  if (node->count() != interiorCapacity(spec_.keyLen) + 1) return 0;
  for (int side : {-1, 1}) {
    const int at = up.index + side;
    if (at < 0 || at >= parent.count()) continue;
    std::shared_ptr<Node> sib;
    if (int rc = load(parent.children[static_cast<size_t>(at)], sib); rc < 0) return rc;
    if (sib->leaf || sib->count() >= interiorCapacity(spec_.keyLen)) continue;
    if (side < 0) {
      sib->insert(sib->count(), node->key(0), node->recnos[0], node->children[0]);
      node->erase(0);
      parent.set(at, sib->key(sib->count() - 1), sib->recnos.back());
    } else {
      const int last = node->count() - 1;
      sib->insert(0, node->key(last), node->recnos[static_cast<size_t>(last)],
                  node->children[static_cast<size_t>(last)]);
      node->erase(last);  // the parent learns the node's new greatest entry from commit
    }
    if (int rc = file_->writeNode(*this, sib); rc < 0) return rc;
    moved = true;
    return 0;
  }
  return 0;
}

// Moves the upper part of `node` to a new right sibling `extra`; writes both.
int Tag::split(std::shared_ptr<Node>& node, std::shared_ptr<Node>& extra) {
  const KeyFormat f = format();
  bool sized = false;
  int at = splitPoint(f, *node, &sized);
  if (at <= 0 || at >= node->count()) return e4index;
  auto x = std::make_shared<Node>();
  node->splitOff(at, *x);
  // Checked before anything is written, so a failed split leaves no half.
  if (!sized && (!nodeFits(f, *node) || !nodeFits(f, *x))) return e4index;
  int rc = file_->allocPage(x->offset);
  if (rc < 0) return rc;
  node->root = x->root = false;
  x->left = node->offset;
  x->right = node->right;
  node->right = x->offset;
  if (x->right != kNone && (rc = file_->setLeftLink(*this, x->right, x->offset, x->leaf)) < 0) return rc;
  if ((rc = file_->writeNode(*this, x)) < 0) return rc;
  if ((rc = file_->writeNode(*this, node)) < 0) return rc;
  extra = std::move(x);
  return 0;
}

int Tag::unlink(const Node& node) {
  std::shared_ptr<Node> n;
  if (node.left != kNone) {
    if (int rc = load(node.left, n); rc < 0) return rc;
    n->right = node.right;
    if (int rc = file_->writeNode(*this, n); rc < 0) return rc;
  }
  if (node.right != kNone) {
    if (int rc = load(node.right, n); rc < 0) return rc;
    n->left = node.left;
    if (int rc = file_->writeNode(*this, n); rc < 0) return rc;
  }
  return 0;
}

int Tag::setRoot(uint32_t root) {
  if (int rc = file_->writeWord(header_, root); rc < 0) return rc;
  root_ = root;
  file_->changed();
  return 0;
}

int Tag::rebuildLocked(const KeyList* given, const std::function<int(KeyList*)>& produce,
                       const Progress& progress) {
  // Pages of the old tree are reused first, when the tree is sound enough
  // to trust (each child ends with its separator). A damaged tree is left
  // behind: rebuilding is how it gets repaired.
  std::vector<uint32_t> old;
  {
    struct Pending {
      uint32_t offset;
      bool checked;
      std::string key;
      uint32_t recno;
    };
    std::unordered_set<uint32_t> seen;
    std::vector<Pending> todo{{root_, false, {}, 0}};
    while (!todo.empty()) {
      Pending p = std::move(todo.back());
      todo.pop_back();
      std::shared_ptr<Node> n;
      if (!seen.insert(p.offset).second || load(p.offset, n) < 0 ||
          (p.checked && (n->count() == 0 || n->recnos.back() != p.recno ||
                         std::memcmp(n->key(n->count() - 1), p.key.data(), p.key.size()) != 0))) {
        old.clear();
        break;
      }
      old.push_back(p.offset);
      if (!n->leaf)
        for (int i = 0; i < n->count(); ++i)
          todo.push_back({n->children[static_cast<size_t>(i)], true,
                          std::string(reinterpret_cast<const char*>(n->key(i)),
                                      static_cast<size_t>(spec_.keyLen)),
                          n->recnos[static_cast<size_t>(i)]});
    }
    std::sort(old.begin(), old.end());
  }
  // The new pages go straight to the file: nothing buffered may land on them later.
  if (int rc = file_->flush(); rc < 0) return rc;
  file_->dropCache();
  if (progress) progress(ProgressEvent::TagStart, spec_.name, 0);
  const KeyFormat f = format();
  auto validRecnos = [](const KeyList& k) {
    for (size_t i = 0; i < k.size(); ++i)
      if (k.recno(i) == 0) return false;
    return true;
  };
  // Produced keys past the memory bound go out in sorted runs.
  KeyList produced(spec_.keyLen, spec_.kind);
  RunSorter runs(file_->path_, f, spec_.unique != 0, sortMemory());
  const KeyList* keys = given;
  size_t pairs = given ? given->size() : 0;
  if (produce) {
    int spillRc = 0;
    produced.setSpill(
        [&](KeyList& k) {
          pairs += k.size();
          if (spillRc == 0) spillRc = validRecnos(k) ? runs.spill(k) : e4parm;
          k.clear();
        },
        pairsWithin(sortMemory(), spec_.keyLen));
    if (int rc = produce(&produced); rc != 0) return rc;
    if (spillRc < 0) return spillRc;
    if (!validRecnos(produced)) return e4parm;
    pairs += produced.size();
    if (runs.runs() > 0) {
      if (int rc = runs.spill(produced); rc < 0) return rc;
      produced.release();
    }
    keys = &produced;
  }
  size_t reused = 0;
  std::unordered_set<uint32_t> used;
  std::function<int(uint32_t&)> allocPage = [&](uint32_t& off) {
    if (reused < old.size()) {
      off = old[reused++];
      used.insert(off);
      return 0;
    }
    int rc = file_->allocPage(off);
    // A free list that hands out a page twice goes round in a loop.
    if (rc == 0 && !used.insert(off).second) rc = e4index;
    return rc;
  };
  std::function<void(long)> onPairs;
  if (progress) onPairs = [&](long done) { progress(ProgressEvent::Records, spec_.name, done); };
  PageWriter out(file_->file_);
  uint32_t root = 0;
  int rc = 0;
  if (runs.runs() > 0) {
    // Pages here are old pages of this tag or free ones, never a fresh
    // stretch: each goes to its own place, without gaps.
    StreamBuilder tree(f, header_, allocPage, out, onPairs);
    rc = runs.merge([&](const uint8_t* key, uint32_t recno) { return tree.add(key, recno); });
    if (rc == 0) rc = tree.finish(root);
  } else {
    std::vector<uint32_t> order = sortKeys(*keys, spec_.unique != 0, spec_.descending);
    BuildInput in;
    in.format = f;
    in.owner = header_;
    in.keys = keys;
    in.order = &order;
    in.allocPage = allocPage;
    in.progress = onPairs;
    rc = buildTree(in, out, root);
  }
  if (rc < 0) return rc;
  file_->fileEnd_ = std::max<uint64_t>(file_->fileEnd_, static_cast<uint64_t>(file_->file_.size()));
  if ((rc = setRoot(root)) < 0) return rc;
  for (size_t i = reused; i < old.size(); ++i)
    if ((rc = file_->freePage(old[i])) < 0) return rc;
  file_->dropCache();
  if (progress) progress(ProgressEvent::TagDone, spec_.name, static_cast<long>(pairs) + 1);
  return 0;
}


// Reads without the index lock may meet a page another process is writing
// at that moment, which then looks damaged: such a read is done again once
// under the lock before the damage is believed.
template <typename Fn>
int Tag::retried(Fn fn) {
  if (int rc = settle(); rc < 0) return rc;
  int rc = fn();
  if (rc != e4index || file_->lockDepth_ > 0 || file_->exclusive_) return rc;
  file_->stale_ = true;  // read everything again
  if (file_->lock() != 0) return rc;
  rc = fn();
  int u = file_->unlock();
  return rc < 0 ? rc : (u < 0 ? u : rc);
}

// Reads first put the queued inserts into the tree.
int Tag::settle() {
  if (queuedRecnos_.empty()) return 0;
  if (int rc = file_->beginChange(); rc != 0) return rc;
  return file_->endChange(applyQueued());
}

int Tag::seek(std::string_view key, Cursor& c) { return retried([&] { return seekOnce(key, c); }); }
int Tag::find(std::string_view key, uint32_t recno, Cursor& c) { return retried([&] { return findOnce(key, recno, c); }); }
int Tag::first(Cursor& c) { return retried([&] { return firstOnce(c); }); }
int Tag::last(Cursor& c) { return retried([&] { return lastOnce(c); }); }
int Tag::next(Cursor& c, bool ahead) { return retried([&] { return nextOnce(c, ahead); }); }
int Tag::prev(Cursor& c, bool ahead) { return retried([&] { return prevOnce(c, ahead); }); }

}  // namespace xb::cdx
