// Helpers of the CDX tests: temporary folders, key encodings, an ordered
// reference model of a tag, walks of a tag through its cursor, and raw
// access to pages for the damage cases.
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/cdx/cdx.h"
#include "engine/xbase.h"

namespace cdxtest {

using Pair = std::pair<std::string, uint32_t>;

struct TempDir {
  std::string path;
  TempDir() {
    char name[] = "/tmp/cdxtest-XXXXXX";
    path = mkdtemp(name);
  }
  ~TempDir() { std::filesystem::remove_all(path); }
  std::string file(const std::string& name) const { return path + "/" + name; }
};

// A number as a binary key: IEEE double big-endian, sign bit set for
// positives, all bits inverted for negatives, so bytes sort like values.
inline std::string numberKey(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  bits = (bits >> 63) ? ~bits : bits | (1ull << 63);
  std::string k(8, '\0');
  for (int i = 0; i < 8; ++i) k[static_cast<size_t>(i)] = static_cast<char>(bits >> (56 - 8 * i));
  return k;
}

inline double numberFromKey(const std::string& k) {
  uint64_t bits = 0;
  for (unsigned char c : k) bits = bits << 8 | c;
  bits = (bits >> 63) ? bits & ~(1ull << 63) : ~bits;
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// What a tag should hold, kept in a std::set in ascending (key, recno) order.
struct Model {
  int keyLen;
  char pad;
  int unique;  // 0, r4unique, r4uniqueContinue
  bool descending;
  std::set<Pair> pairs;

  Model(int len, xb::cdx::KeyKind kind, int uniqueCode, bool desc)
      : keyLen(len),
        pad(kind == xb::cdx::KeyKind::Binary ? '\0' : ' '),
        unique(uniqueCode),
        descending(desc) {}

  std::string full(std::string k) const {
    k.resize(static_cast<size_t>(keyLen), pad);
    return k;
  }
  bool hasKey(const std::string& k) const {
    auto it = pairs.lower_bound({k, 0});
    return it != pairs.end() && it->first == k;
  }
  // The result insert() must give, applying the change.
  int insert(const std::string& key, uint32_t recno) {
    std::string k = full(key);
    if (pairs.count({k, recno})) return r4success;
    if (unique && hasKey(k)) return unique;
    pairs.insert({k, recno});
    return r4success;
  }
  int remove(const std::string& key, uint32_t recno) {
    return pairs.erase({full(key), recno}) ? r4success : r4entry;
  }
  std::vector<Pair> stored() const {
    std::vector<Pair> v(pairs.begin(), pairs.end());
    if (descending) std::reverse(v.begin(), v.end());
    return v;
  }
  // Index in stored order of the entry seek(prefix) lands on; size() at eof.
  size_t seekIndex(const std::vector<Pair>& s, const std::string& prefix, bool* found) const {
    for (size_t i = 0; i < s.size(); ++i) {
      int c = s[i].first.compare(0, prefix.size(), prefix);
      if (descending ? c <= 0 : c >= 0) {
        *found = c == 0;
        return i;
      }
    }
    *found = false;
    return s.size();
  }
};

struct Config {
  const char* name;
  int keyLen;
  xb::cdx::KeyKind kind;
  int unique;
  bool descending;
  int keyStyle;  // 0 text, 1 repeated numbers, 2 long keys, 4 numbers, else one byte
};

inline void PrintTo(const Config& c, std::ostream* os) { *os << c.name; }

// Keys with the features that stress leaf compression and ordering.
inline std::string makeKey(const Config& c, std::mt19937& rng) {
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  switch (c.keyStyle) {
    case 0: {  // shared prefixes, trailing and inner blanks, bytes above 0x7F
      static const char* prefixes[] = {"AB", "ABC", "ABCD",     "B",         "",
                                       " A", "A B", "\xA1\xA2", "ZZZZZZZZZZ"};
      std::string k = prefixes[pick(9)];
      int digits = pick(7);
      for (int i = 0; i < digits; ++i) k += static_cast<char>('0' + pick(10));
      return k;
    }
    case 1:  // numbers with many repeats and zero tails
      return cdxtest::numberKey((pick(2001) - 1000) / 4.0);
    case 2: {  // long keys that differ only near their end
      std::string k(200, 'Q');
      k += std::to_string(pick(50000));
      return k;
    }
    case 4:  // numbers, hardly any repeats
      return cdxtest::numberKey((pick(2000001) - 1000000) / 8.0);
    default:  // one byte: long runs of equal keys
      return std::string(1, static_cast<char>('A' + pick(3)));
  }
}

// Forward walk with first/next; stops at the first error (into *rc).
inline std::vector<Pair> walk(xb::cdx::Tag& tag, int* rc, size_t limit = 10'000'000) {
  std::vector<Pair> out;
  xb::cdx::Cursor c;
  int r = tag.first(c);
  while (r == 0 && out.size() < limit) {
    out.emplace_back(std::string(c.key()), c.recno());
    r = tag.next(c);
  }
  *rc = r == r4eof ? 0 : r;
  return out;
}

// Backward walk with last/prev, returned in stored (forward) order.
inline std::vector<Pair> walkBack(xb::cdx::Tag& tag, int* rc, size_t limit = 10'000'000) {
  std::vector<Pair> out;
  xb::cdx::Cursor c;
  int r = tag.last(c);
  while (r == 0 && out.size() < limit) {
    out.emplace_back(std::string(c.key()), c.recno());
    r = tag.prev(c);
  }
  *rc = (r == r4bof || r == r4eof) ? 0 : r;
  std::reverse(out.begin(), out.end());
  return out;
}

// The raw bytes of a file, to read and damage pages by hand.
struct RawFile {
  std::string bytes;
  explicit RawFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  void save(const std::string& path) const {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  uint8_t u8(size_t at) const { return static_cast<uint8_t>(bytes.at(at)); }
  uint32_t u16(size_t at) const { return u8(at) | u8(at + 1) << 8; }
  uint32_t u32(size_t at) const { return u16(at) | u16(at + 2) << 16; }
  uint32_t u32be(size_t at) const {
    return static_cast<uint32_t>(u8(at)) << 24 | u8(at + 1) << 16 | u8(at + 2) << 8 | u8(at + 3);
  }
  void set8(size_t at, uint8_t v) { bytes.at(at) = static_cast<char>(v); }
  void set16(size_t at, uint32_t v) {
    set8(at, static_cast<uint8_t>(v));
    set8(at + 1, static_cast<uint8_t>(v >> 8));
  }
  void set32(size_t at, uint32_t v) {
    set16(at, v & 0xFFFF);
    set16(at + 2, v >> 16);
  }
  void set32be(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
      set8(at + 3 - static_cast<size_t>(i), static_cast<uint8_t>(v >> (8 * i)));
  }

  // A tag's tree seen through its header at `header`.
  uint32_t root(uint32_t header) const { return u32(header); }
  int keyLen(uint32_t header) const { return static_cast<int>(u16(header + 12)); }
  bool isLeaf(uint32_t page) const { return (u16(page) & 2) != 0; }
  uint32_t child(uint32_t page, int keyLen, int i) const {
    return u32be(page + 12 + static_cast<size_t>(i) * (keyLen + 8) + keyLen + 4);
  }
  int depth(uint32_t header) const {
    int d = 1;
    for (uint32_t p = root(header); !isLeaf(p); p = child(p, keyLen(header), 0)) ++d;
    return d;
  }
  // Pages of one level (0 = leaves), left to right along the sibling links.
  std::vector<uint32_t> level(uint32_t header, int fromBottom) const {
    std::vector<uint32_t> path{root(header)};
    while (!isLeaf(path.back())) path.push_back(child(path.back(), keyLen(header), 0));
    std::vector<uint32_t> out;
    for (uint32_t p = path[path.size() - 1 - static_cast<size_t>(fromBottom)]; p != 0xFFFFFFFFu;
         p = u32(p + 8))
      out.push_back(p);
    return out;
  }
};

}  // namespace cdxtest
