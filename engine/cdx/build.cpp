// Bulk build of CDX trees from sorted (key, record number) pairs.
#include "engine/cdx/build.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <numeric>

#include "engine/xbase.h"

namespace xb::cdx {

// Each key takes exactly keyLen_ bytes, so entries sit at a fixed stride and compare with memcmp.
// With keyLen_ 5, "ABCDEFG" is kept as "ABCDE", and "AB" as "AB" plus three pad_ bytes.
void KeyList::add(std::string_view key, uint32_t recno) {
  size_t len = std::min(key.size(), static_cast<size_t>(keyLen_));
  keys_.insert(keys_.end(), key.begin(), key.begin() + static_cast<ptrdiff_t>(len));
  keys_.insert(keys_.end(), static_cast<size_t>(keyLen_) - len, pad_);
  recnos_.push_back(recno);
  // The pair is stored before the check, so the callback sees it too. A callback that empties the
  // list, as RunSorter::spill does on success, starts the count again from 0.
  if (spill_ && recnos_.size() >= spillAt_) spill_(*this);
}

std::vector<uint32_t> sortKeys(const KeyList& keys, bool unique, bool descending) {
  std::vector<uint32_t> order(keys.size());
  std::iota(order.begin(), order.end(), 0u);
  const size_t kl = static_cast<size_t>(keys.keyLen());
  // Breaking ties by record number leaves no two different pairs equal, so the result does not
  // depend on std::sort being unstable.
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    int c = std::memcmp(keys.key(a), keys.key(b), kl);
    return c != 0 ? c < 0 : keys.recno(a) < keys.recno(b);
  });
  // After sorting, the first of a run of equal keys has the lowest record.
  auto same = [&](uint32_t a, uint32_t b) {
    return std::memcmp(keys.key(a), keys.key(b), kl) == 0 &&
           (unique || keys.recno(a) == keys.recno(b));
  };
  order.erase(std::unique(order.begin(), order.end(), same), order.end());
  // Reversed only after repeats are dropped, so a unique descending tag still keeps the lowest
  // record. Pairs (A,1) (A,2) (B,3) become (B,3) (A,2) (A,1): record numbers run downwards too.
  if (descending) std::reverse(order.begin(), order.end());
  return order;
}

// Pages gather in run_ and go out when the next one does not join on or the run reaches 1 MB. A
// write error can thus surface at a later put or at the closing flush, so callers must check both.
int PageWriter::put(uint32_t offset, const uint8_t* page) {
  if (gaps_ && !run_.empty()) {
    const uint64_t end = start_ + run_.size();
    if (offset >= start_ && offset + kPageSize <= end) {
      std::memcpy(run_.data() + (offset - start_), page, kPageSize);
      return 0;
    }
    // Zeros may fill only pages never written: once a run has gone out,
    // a later run that starts lower (a node closed late) must not cover
    // what lies beyond it.
    if (offset > end && offset - end <= 64 * kPageSize && end >= written_) run_.resize(offset - start_, 0);
  }
  // A gap filled above makes the run end exactly at offset, so it passes this test and the page is
  // appended. Other jumps, forwards or backwards, send the run out first.
  if (!run_.empty() && start_ + run_.size() != offset) {
    if (int rc = flush(); rc < 0) return rc;
  }
  if (run_.empty()) start_ = offset;
  run_.insert(run_.end(), page, page + kPageSize);
  if (run_.size() >= (1u << 20)) return flush();
  return 0;
}

int PageWriter::flush() {
  if (run_.empty()) return 0;
  bool ok = file_.writeAt(start_, run_.data(), run_.size());
  // Takes the maximum because, with gaps allowed, a later run may start and end below an earlier
  // one.
  written_ = std::max<uint64_t>(written_, start_ + run_.size());
  run_.clear();
  return ok ? 0 : e4write;
}

namespace {

// One node of the tree being built: a range of entries (leaves) or of
// nodes one level down (interior), and the last entry of its subtree.
struct Planned {
  size_t begin, end;
  size_t lastEntry;
  uint32_t offset = 0;
};

}  // namespace

// Works in three passes: plan the ranges of all levels, allocate their pages, then encode and
// write. Offsets must all be known before encoding, since a node names its right neighbour, which
// is written after it.
int buildTree(const BuildInput& in, PageWriter& out, uint32_t& root) {
  const KeyFormat& f = in.format;
  const KeyList* keys = in.keys;
  const size_t n = keys && in.order ? in.order->size() : 0;
  auto key = [&](size_t i) { return keys->key((*in.order)[i]); };
  auto recno = [&](size_t i) { return keys->recno((*in.order)[i]); };

  // Leaves: as many entries as fit, left to right.
  std::vector<std::vector<Planned>> levels(1);
  LeafSizer sizer(f);
  size_t begin = 0;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* prev = sizer.count() ? key(i - 1) : nullptr;
    // The first entry of a leaf is taken without asking whether it fits, so no leaf is closed
    // empty. An entry that does not fit ends the leaf just before itself and starts the next one.
    if (sizer.count() && !sizer.fitsWith(key(i), recno(i), prev)) {
      levels[0].push_back({begin, i, i - 1});
      begin = i;
      sizer.reset();
      prev = nullptr;
    }
    sizer.add(key(i), recno(i), prev);
    if (in.progress && ((i + 1) & 0xFF) == 0) in.progress(static_cast<long>(i + 1));
  }
  // The last leaf is still open here. With no entries this plans one empty leaf, which becomes the
  // root; its lastEntry of 0 is never looked up, as it has no parent.
  levels[0].push_back({begin, n, n ? n - 1 : 0});
  // Interior levels until one node remains.
  const size_t capacity = static_cast<size_t>(interiorCapacity(f.keyLen));
  // With a capacity of 10, 25 leaves give parents over 0-9, 10-19 and 20-24, and then one root
  // over those three.
  while (levels.back().size() > 1) {
    const std::vector<Planned>& below = levels.back();
    std::vector<Planned> level;
    for (size_t b = 0; b < below.size(); b += capacity) {
      size_t e = std::min(below.size(), b + capacity);
      level.push_back({b, e, below[e - 1].lastEntry});
    }
    // `below` refers into levels, and this push may move the vector's storage, so it must come
    // after the last use of `below`.
    levels.push_back(std::move(level));
  }
  // Pages are asked for in the same order as they are written later, so an allocator that hands
  // out neighbouring pages lets PageWriter join them into long runs.
  for (auto& level : levels)
    for (Planned& p : level)
      if (int rc = in.allocPage(p.offset); rc < 0) return rc;

  uint8_t page[kPageSize];
  Node node;
  node.owner = in.owner;
  node.keyLen = f.keyLen;
  for (size_t l = 0; l < levels.size(); ++l) {
    const std::vector<Planned>& level = levels[l];
    for (size_t j = 0; j < level.size(); ++j) {
      const Planned& p = level[j];
      node.offset = p.offset;
      node.leaf = l == 0;
      node.root = l + 1 == levels.size();
      node.left = j ? level[j - 1].offset : kNone;
      node.right = j + 1 < level.size() ? level[j + 1].offset : kNone;
      node.keys.clear();
      node.recnos.clear();
      node.children.clear();
      for (size_t i = p.begin; i < p.end; ++i) {
        // An interior entry repeats the last key and record number of its child's subtree.
        // lastEntry carries that index up the levels, so no lower node has to be read again.
        size_t entry = node.leaf ? i : levels[l - 1][i].lastEntry;
        node.keys.insert(node.keys.end(), key(entry), key(entry) + f.keyLen);
        node.recnos.push_back(recno(entry));
        if (!node.leaf) node.children.push_back(levels[l - 1][i].offset);
      }
      if (!encodeNode(f, node, page)) return e4index;  // cannot happen: sized above
      if (int rc = out.put(p.offset, page); rc < 0) return rc;
    }
  }
  root = levels.back()[0].offset;
  return out.flush();
}

// ---------------------------------------------------------------------------
// Builds within a memory bound.

namespace {
std::atomic<size_t> g_sortMemory{8u << 20};
}  // namespace

void setSortMemory(size_t bytes) { g_sortMemory = std::max<size_t>(1, bytes); }
size_t sortMemory() { return g_sortMemory; }

// The 8 is a 4-byte record number plus a 4-byte sort index. For 10-byte keys, 8 MB holds 8388608 /
// 18 = 466033 pairs. The floor of 1 keeps a very small bound from giving a limit of zero.
size_t pairsWithin(size_t bytes, int keyLen) {
  // A pair's key and record number, and its place in the sort order.
  return std::max<size_t>(1, bytes / (static_cast<size_t>(keyLen) + 8));
}

int RunSorter::spill(KeyList& keys) {
  if (keys.size() == 0) return 0;
  if (!file_.isOpen()) {
    std::string temp;
    if (file_.createTemp(beside_, &temp) != 0) return e4create;
    discardTemp(temp);  // the open descriptor keeps it while needed
  }
  std::vector<uint32_t> order = sortKeys(keys, unique_, f_.descending);
  const size_t kl = static_cast<size_t>(f_.keyLen), width = kl + 4;
  std::vector<uint8_t> buf;
  buf.reserve(64 * 1024);
  // Takes end_ before writeOut moves it, and the count after repeats were dropped, which can be
  // less than keys.size().
  Run run{end_, order.size()};
  auto writeOut = [&] {
    bool ok = file_.writeAt(end_, buf.data(), buf.size());
    end_ += buf.size();
    buf.clear();
    return ok;
  };
  for (uint32_t i : order) {
    if (buf.size() + width > buf.capacity() && !writeOut()) return e4write;
    uint32_t r = keys.recno(i);
    buf.insert(buf.end(), keys.key(i), keys.key(i) + kl);
    // The number is stored in the machine's own byte order; merge copies it back the same way from
    // the same open file.
    const uint8_t* rb = reinterpret_cast<const uint8_t*>(&r);
    buf.insert(buf.end(), rb, rb + 4);
  }
  if (!buf.empty() && !writeOut()) return e4write;
  // The run is recorded and the list emptied only once all its bytes are written; an earlier error
  // return leaves the list as it was.
  runs_.push_back(run);
  keys.clear();
  return 0;
}

// A k-way merge: the heap holds indexes of runs that still have a current pair, and the run whose
// pair comes first in stored order is on top.
int RunSorter::merge(const std::function<int(const uint8_t*, uint32_t)>& emit) {
  const size_t kl = static_cast<size_t>(f_.keyLen), width = kl + 4;
  const size_t k = runs_.size();
  if (k == 0) return 0;
  // Each run is read through a buffer; together they stay within the bound.
  const size_t perRun = std::max<size_t>(1, std::min<size_t>(64 * 1024, memory_ / k) / width);
  struct Reader {
    uint64_t next = 0, left = 0;  // file offset, pairs not yet read
    std::vector<uint8_t> buf;
    size_t at = 0, have = 0;  // pairs in buf: current, loaded
  };
  std::vector<Reader> readers(k);
  // An exhausted run answers true with have at 0; false means a failed or short read.
  auto fill = [&](Reader& r) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(perRun, r.left));
    r.buf.resize(n * width);
    r.at = 0;
    r.have = n;
    if (n == 0) return true;
    size_t got = 0;
    if (!file_.readAt(r.next, r.buf.data(), r.buf.size(), &got) || got != r.buf.size()) return false;
    r.next += r.buf.size();
    r.left -= n;
    return true;
  };
  auto keyOf = [&](const Reader& r) { return r.buf.data() + r.at * width; };
  auto recnoOf = [&](const Reader& r) {
    uint32_t v;
    std::memcpy(&v, keyOf(r) + kl, 4);
    return v;
  };
  // The standard heap functions put the largest element on top, so the comparison is turned round.
  auto later = [&](size_t a, size_t b) {  // heap order: the first in stored order on top
    return comparePair(f_, keyOf(readers[a]), recnoOf(readers[a]), keyOf(readers[b]), recnoOf(readers[b])) > 0;
  };
  std::vector<size_t> heap;
  for (size_t i = 0; i < k; ++i) {
    readers[i].next = runs_[i].start;
    readers[i].left = runs_[i].count;
    if (!fill(readers[i])) return e4read;
    if (readers[i].have) heap.push_back(i);
  }
  std::make_heap(heap.begin(), heap.end(), later);
  // One pair is held back: a unique tag keeps the lowest record of a key,
  // which comes last among equal keys when the tag is descending.
  std::vector<uint8_t> held(kl);
  uint32_t heldRecno = 0;
  bool holding = false;
  while (!heap.empty()) {
    std::pop_heap(heap.begin(), heap.end(), later);
    Reader& r = readers[heap.back()];
    const uint8_t* key = keyOf(r);
    const uint32_t recno = recnoOf(r);
    bool sameKey = holding && std::memcmp(key, held.data(), kl) == 0;
    // Equal keys arrive one after another, so comparing with the held pair is enough. In a unique
    // descending tag, records 9, 7 and 2 of one key lower heldRecno step by step, and the key is
    // emitted once, with 2.
    if (sameKey && (unique_ || recno == heldRecno)) {
      if (unique_ && f_.descending && recno < heldRecno) heldRecno = recno;
    } else {
      if (holding)
        if (int rc = emit(held.data(), heldRecno); rc < 0) return rc;
      // The key must be copied: `key` points into the reader's buffer, which the fill below may
      // overwrite.
      std::memcpy(held.data(), key, kl);
      heldRecno = recno;
      holding = true;
    }
    // pop_heap moved this run's index to the back of the heap. Once the reader has advanced, the
    // index is either dropped from there or sifted back in by its new pair.
    if (++r.at == r.have && !fill(r)) return e4read;
    if (r.have == 0) heap.pop_back();
    else std::push_heap(heap.begin(), heap.end(), later);
  }
  return holding ? emit(held.data(), heldRecno) : 0;
}

StreamBuilder::StreamBuilder(const KeyFormat& f, uint32_t owner, std::function<int(uint32_t&)> allocPage,
                             PageWriter& out, std::function<void(long)> progress)
    : f_(f),
      owner_(owner),
      allocPage_(std::move(allocPage)),
      out_(out),
      progress_(std::move(progress)),
      capacity_(static_cast<size_t>(interiorCapacity(f.keyLen))),
      sizer_(f) {}

// Does nothing on an open level. That includes one whose node was just closed with a successor,
// because close has already allocated the successor's page.
int StreamBuilder::begin(size_t level) {
  if (levels_.size() <= level) levels_.resize(level + 1);
  Level& l = levels_[level];
  if (l.open) return 0;
  l.node.owner = owner_;
  l.node.keyLen = f_.keyLen;
  l.node.leaf = level == 0;
  l.open = true;
  return allocPage_(l.node.offset);
}

int StreamBuilder::add(const uint8_t* key, uint32_t recno) {
  if (int rc = begin(0); rc < 0) return rc;
  Node& n = levels_[0].node;
  const uint8_t* prev = n.count() ? n.key(n.count() - 1) : nullptr;
  if (prev && !sizer_.fitsWith(key, recno, prev)) {
    if (int rc = close(0, false); rc < 0) return rc;
    prev = nullptr;
  }
  // Fetched again because close can add a level and so move levels_, which would leave `n`
  // dangling.
  Node& leaf = levels_[0].node;
  sizer_.add(key, recno, prev);
  leaf.keys.insert(leaf.keys.end(), key, key + f_.keyLen);
  leaf.recnos.push_back(recno);
  if (progress_ && (++done_ & 0xFF) == 0) progress_(done_);
  return 0;
}

// A full node is closed only when another child arrives. With capacity 10, the tenth child leaves
// it open and the eleventh closes it, so a successor is never begun without an entry to go in it.
// Closing pushes one level up, so a single pair can close nodes on several levels.
int StreamBuilder::push(size_t level, const uint8_t* key, uint32_t recno, uint32_t child) {
  if (levels_.size() > level && levels_[level].node.count() == static_cast<int>(capacity_))
    if (int rc = close(level, false); rc < 0) return rc;
  if (int rc = begin(level); rc < 0) return rc;
  Node& n = levels_[level].node;
  n.keys.insert(n.keys.end(), key, key + f_.keyLen);
  n.recnos.push_back(recno);
  n.children.push_back(child);
  return 0;
}

// Writes the level's node; unless it is the last of its level the next one
// begins, so the node can point to it.
int StreamBuilder::close(size_t level, bool last) {
  Node& n = levels_[level].node;
  uint32_t next = kNone;
  if (!last)
    if (int rc = allocPage_(next); rc < 0) return rc;
  n.right = next;
  n.root = false;
  uint8_t page[kPageSize];
  if (!encodeNode(f_, n, page)) return e4index;  // cannot happen: sized as filled
  if (int rc = out_.put(n.offset, page); rc < 0) return rc;
  // Copied out because the node is emptied below and its last entry is still needed for the
  // parent.
  std::vector<uint8_t> lastKey(n.key(n.count() - 1), n.key(n.count() - 1) + f_.keyLen);
  const uint32_t lastRecno = n.recnos.back(), written = n.offset;
  // Besides linking the next node back, a set left tells finish that this level has already
  // written a node and so cannot hold the root.
  n.left = written;
  n.offset = next;
  n.keys.clear();
  n.recnos.clear();
  n.children.clear();
  levels_[level].open = !last;
  if (level == 0) sizer_.reset();
  // Must stay the last step: push may resize levels_, after which `n` is no longer valid.
  return push(level + 1, lastKey.data(), lastRecno, written);
}

int StreamBuilder::finish(uint32_t& root) {
  if (int rc = begin(0); rc < 0) return rc;  // no pairs: one empty leaf
  for (size_t l = 0;; ++l) {
    Node& n = levels_[l].node;
    // The root is the open node of the top level, if nothing was written on that level before.
    // Otherwise close pushes into the level above, creating it if needed, so the size is checked
    // afresh each round. With two leaves, the second is closed here and level 1, holding two
    // children, becomes the root.
    if (l + 1 == levels_.size() && n.left == kNone) {
      n.root = true;
      n.right = kNone;
      uint8_t page[kPageSize];
      if (!encodeNode(f_, n, page)) return e4index;
      if (int rc = out_.put(n.offset, page); rc < 0) return rc;
      root = n.offset;
      return out_.flush();
    }
    if (int rc = close(l, true); rc < 0) return rc;
  }
}

}  // namespace xb::cdx
