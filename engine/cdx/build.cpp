// Bulk build of CDX trees from sorted (key, record number) pairs.
#include "engine/cdx/build.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "engine/xbase.h"

namespace xb::cdx {

void KeyList::add(std::string_view key, uint32_t recno) {
  size_t len = std::min(key.size(), static_cast<size_t>(keyLen_));
  keys_.insert(keys_.end(), key.begin(), key.begin() + static_cast<ptrdiff_t>(len));
  keys_.insert(keys_.end(), static_cast<size_t>(keyLen_) - len, pad_);
  recnos_.push_back(recno);
}

std::vector<uint32_t> sortKeys(const KeyList& keys, bool unique, bool descending) {
  std::vector<uint32_t> order(keys.size());
  std::iota(order.begin(), order.end(), 0u);
  const size_t kl = static_cast<size_t>(keys.keyLen());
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
  if (descending) std::reverse(order.begin(), order.end());
  return order;
}

int PageWriter::put(uint32_t offset, const uint8_t* page) {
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
    if (sizer.count() && !sizer.fitsWith(key(i), recno(i), prev)) {
      levels[0].push_back({begin, i, i - 1});
      begin = i;
      sizer.reset();
      prev = nullptr;
    }
    sizer.add(key(i), recno(i), prev);
    if (in.progress && ((i + 1) & 0xFF) == 0) in.progress(static_cast<long>(i + 1));
  }
  levels[0].push_back({begin, n, n ? n - 1 : 0});
  // Interior levels until one node remains.
  const size_t capacity = static_cast<size_t>(interiorCapacity(f.keyLen));
  while (levels.back().size() > 1) {
    const std::vector<Planned>& below = levels.back();
    std::vector<Planned> level;
    for (size_t b = 0; b < below.size(); b += capacity) {
      size_t e = std::min(below.size(), b + capacity);
      level.push_back({b, e, below[e - 1].lastEntry});
    }
    levels.push_back(std::move(level));
  }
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

}  // namespace xb::cdx
