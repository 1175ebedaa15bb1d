// The pages an index handle has written under its lock and not yet put in
// the file: their bytes side by side in one block, found by offset through
// the cache's offset table. A buffered write is made per changed key,
// so it must not cost an allocation once the block has grown.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/cdx/pagetable.h"

namespace xb::cdx {

class PendingPages {
 public:
  static constexpr size_t kPage = 512;

  bool empty() const { return offsets_.empty(); }
  size_t size() const { return offsets_.size(); }

  // The page's bytes, or null when it is not held.
  uint8_t* find(uint64_t offset) {
    auto it = index_.find(static_cast<uint32_t>(offset));
    return it != index_.end() ? bytes_.get() + it->second * kPage : nullptr;
  }
  const uint8_t* find(uint64_t offset) const { return const_cast<PendingPages*>(this)->find(offset); }

  // The page's bytes, taken in when new (fresh true, bytes undefined: the
  // caller fills them). Pointers stay good until the next add or clear.
  uint8_t* add(uint64_t offset, bool* fresh) {
    if (uint8_t* held = find(offset)) {
      *fresh = false;
      return held;
    }
    *fresh = true;
    if (offsets_.size() == pages_) {
      // Grown by hand: the pages are filled by the caller, never zeroed first.
      const size_t pages = std::max<size_t>(16, 2 * pages_);
      std::unique_ptr<uint8_t[]> more(new uint8_t[pages * kPage]);
      if (pages_ > 0) std::memcpy(more.get(), bytes_.get(), pages_ * kPage);
      bytes_ = std::move(more);
      pages_ = pages;
    }
    index_[static_cast<uint32_t>(offset)] = offsets_.size();
    offsets_.push_back(offset);
    return bytes_.get() + (offsets_.size() - 1) * kPage;
  }

  // The pages in file order: fills order() with their positions.
  void sort() {
    order_.resize(offsets_.size());
    for (size_t i = 0; i < order_.size(); ++i) order_[i] = static_cast<uint32_t>(i);
    std::sort(order_.begin(), order_.end(), [&](uint32_t a, uint32_t b) { return offsets_[a] < offsets_[b]; });
  }
  // After sort(): the i-th page in file order.
  uint64_t offsetInOrder(size_t i) const { return offsets_[order_[i]]; }
  const uint8_t* bytesInOrder(size_t i) const { return bytes_.get() + order_[i] * kPage; }

  // Empty again; the memory stays for the next batch unless a long one
  // made it large.
  void clear() {
    const bool large = pages_ > kKeptPages;
    offsets_.clear();
    order_.clear();
    index_.clear();
    if (large) {
      index_ = PageTable<size_t>();
      std::vector<uint64_t>().swap(offsets_);
      bytes_.reset();
      pages_ = 0;
      std::vector<uint32_t>().swap(order_);
    }
  }

 private:
  static constexpr size_t kKeptPages = 64;  // 32 KB

  std::vector<uint64_t> offsets_;     // by position
  std::unique_ptr<uint8_t[]> bytes_;  // kPage bytes per position
  size_t pages_ = 0;                  // room in bytes_
  PageTable<size_t> index_;           // position by offset
  std::vector<uint32_t> order_;
};

}  // namespace xb::cdx
