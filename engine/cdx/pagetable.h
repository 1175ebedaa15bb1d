// The page cache's index: a page offset to its entry, in one open-addressed
// table. Every node read, patch and commit asks it, several times per key
// changed, so a lookup is a multiply, a mask and a probe or two, with no
// division and no node to chase.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace xb::cdx {

template <typename Value>
class PageTable {
 public:
  struct Slot {
    uint32_t first = kEmpty;
    Value second{};
  };
  using iterator = Slot*;
  using const_iterator = const Slot*;

  iterator end() { return nullptr; }
  const_iterator end() const { return nullptr; }
  size_t size() const { return count_; }

  // The slot of the offset, or end(). Valid until the next insertion or
  // erasure.
  iterator find(uint32_t offset) {
    if (count_ == 0) return nullptr;
    for (size_t at = slotOf(offset);; at = (at + 1) & mask_) {
      Slot& s = slots_[at];
      if (s.first == offset) return &s;
      if (s.first == kEmpty) return nullptr;
    }
  }
  const_iterator find(uint32_t offset) const { return const_cast<PageTable*>(this)->find(offset); }

  Value& operator[](uint32_t offset) {
    if (iterator it = find(offset)) return it->second;
    if ((count_ + 1) * 2 > slots_.size()) grow();
    size_t at = slotOf(offset);
    while (slots_[at].first != kEmpty) at = (at + 1) & mask_;
    ++count_;
    slots_[at].first = offset;
    slots_[at].second = Value{};
    return slots_[at].second;
  }

  void erase(iterator it) {
    if (it == nullptr) return;
    // Later members of the run move back into the hole, so no probe ever
    // stops short at an emptied slot.
    size_t hole = static_cast<size_t>(it - slots_.data());
    for (size_t at = (hole + 1) & mask_; slots_[at].first != kEmpty; at = (at + 1) & mask_) {
      const size_t home = slotOf(slots_[at].first);
      // Movable when its home is not within (hole, at] going round.
      if (((at - home) & mask_) >= ((at - hole) & mask_)) {
        slots_[hole] = std::move(slots_[at]);
        hole = at;
      }
    }
    slots_[hole].first = kEmpty;
    slots_[hole].second = Value{};
    --count_;
  }
  void erase(uint32_t offset) { erase(find(offset)); }

  // Empty; the table's memory is let go when many pages had been held.
  void clear() {
    count_ = 0;
    if (slots_.size() > kKeptSlots) {
      std::vector<Slot>().swap(slots_);
      mask_ = 0;
    } else {
      for (Slot& s : slots_) s = Slot{};
    }
  }

 private:
  static constexpr uint32_t kEmpty = 0xFFFFFFFFu;  // never a page offset
  static constexpr size_t kKeptSlots = 1024;

  size_t slotOf(uint32_t offset) const {
    return static_cast<size_t>(((uint64_t{offset} / 512) * 0x9E3779B97F4A7C15ull) >> 32) & mask_;
  }
  void grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(std::max<size_t>(64, old.size() * 2), Slot{});
    mask_ = slots_.size() - 1;
    for (Slot& s : old) {
      if (s.first == kEmpty) continue;
      size_t at = slotOf(s.first);
      while (slots_[at].first != kEmpty) at = (at + 1) & mask_;
      slots_[at] = std::move(s);
    }
  }

  std::vector<Slot> slots_;
  size_t mask_ = 0;
  size_t count_ = 0;
};

}  // namespace xb::cdx
