// The pages an index handle has written under its lock and not yet put in
// the file: their bytes side by side in one block, found by offset through
// a small open-addressed table. A buffered write is made per changed key,
// so it must not cost an allocation once the block has grown.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace xb::cdx {

class PendingPages {
 public:
  static constexpr size_t kPage = 512;

  bool empty() const { return offsets_.empty(); }
  size_t size() const { return offsets_.size(); }

  // The page's bytes, or null when it is not held.
  uint8_t* find(uint64_t offset) {
    if (offsets_.empty()) return nullptr;
    for (size_t at = slotOf(offset);; at = (at + 1) & mask_) {
      const uint32_t held = table_[at];
      if (held == 0) return nullptr;
      if (offsets_[held - 1] == offset) return bytes_.get() + (held - 1) * kPage;
    }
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
    if ((offsets_.size() + 1) * 2 > table_.size()) grow();
    if (offsets_.size() == pages_) {
      // Grown by hand: the pages are filled by the caller, never zeroed first.
      const size_t pages = std::max<size_t>(16, 2 * pages_);
      std::unique_ptr<uint8_t[]> more(new uint8_t[pages * kPage]);
      if (pages_ > 0) std::memcpy(more.get(), bytes_.get(), pages_ * kPage);
      bytes_ = std::move(more);
      pages_ = pages;
    }
    offsets_.push_back(offset);
    size_t at = slotOf(offset);
    while (table_[at] != 0) at = (at + 1) & mask_;
    table_[at] = static_cast<uint32_t>(offsets_.size());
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
    offsets_.clear();
    order_.clear();
    if (table_.size() > kKeptSlots) {
      std::vector<uint64_t>().swap(offsets_);
      bytes_.reset();
      pages_ = 0;
      std::vector<uint32_t>().swap(order_);
      std::vector<uint32_t>().swap(table_);
      mask_ = 0;
    } else {
      std::fill(table_.begin(), table_.end(), 0);
    }
  }

 private:
  static constexpr size_t kKeptSlots = 128;  // up to 64 pages, 32 KB

  size_t slotOf(uint64_t offset) const {
    return static_cast<size_t>(((offset / kPage) * 0x9E3779B97F4A7C15ull) >> 32) & mask_;
  }
  void grow() {
    const size_t slots = std::max<size_t>(32, table_.size() * 2);
    table_.assign(slots, 0);
    mask_ = slots - 1;
    for (size_t i = 0; i < offsets_.size(); ++i) {
      size_t at = slotOf(offsets_[i]);
      while (table_[at] != 0) at = (at + 1) & mask_;
      table_[at] = static_cast<uint32_t>(i + 1);
    }
  }

  std::vector<uint64_t> offsets_;  // by position
  std::unique_ptr<uint8_t[]> bytes_;  // kPage bytes per position
  size_t pages_ = 0;                  // room in bytes_
  std::vector<uint32_t> table_;    // position + 1 by hashed offset, 0 free
  std::vector<uint32_t> order_;
  size_t mask_ = 0;
};

}  // namespace xb::cdx
