// Pages of a CDX file as the index code sees them: decoded nodes of a tag's
// B-tree, their byte layout on disk (interior nodes with full keys, leaves
// with compressed keys and packed entry infos), and the order of entries.
// Decoding checks every count, width and offset, so damaged pages come back
// as e4index and never reach the tree code.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace xb::cdx {

// The word-at-a-time key comparisons below read keys little-endian.
static_assert(std::endian::native == std::endian::little);

constexpr uint32_t kPageSize = 512;
constexpr uint32_t kHeaderSize = 1024;
constexpr uint32_t kNone = 0xFFFFFFFFu;  // no page (sibling ends, empty free list)
constexpr int kMaxKeyLen = 240;
constexpr int kLeafArea = 488;      // bytes 24..511 of a leaf
constexpr int kInteriorArea = 500;  // bytes 12..511 of an interior node
constexpr int kLeafHead = 24;
constexpr int kInteriorHead = 12;

inline int interiorCapacity(int keyLen) { return kInteriorArea / (keyLen + 8); }

// What decoding and ordering of a tag's pages depend on.
struct KeyFormat {
  int keyLen = 10;
  uint8_t pad = 0x20;  // trailing bytes cut from leaf keys: blank or zero
  bool descending = false;
};

// memcmp's sign for the short keys of a tag: an inline loop, as a library
// call costs more than the few bytes it compares on the hot paths (every
// step of a seek's binary search, every entry of a decoded leaf).
inline int compareBytes(const uint8_t* a, const uint8_t* b, size_t n) {
  size_t i = 0;
  // Eight bytes at a time, compared as big-endian words (byte order).
  for (; i + 8 <= n; i += 8) {
    uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    if (x != y) return __builtin_bswap64(x) < __builtin_bswap64(y) ? -1 : 1;
  }
  for (; i < n; ++i)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}

// memcpy for the few bytes of a key's part, without the block-copy
// instruction the compiler picks for a length it cannot bound (slow to
// start for a handful of bytes, and a decoded leaf does it per entry).
inline void copyBytes(uint8_t* dst, const uint8_t* src, size_t n) {
  if (n >= 8 && n <= 16) {
    uint64_t a, b;
    std::memcpy(&a, src, 8);
    std::memcpy(&b, src + n - 8, 8);
    std::memcpy(dst, &a, 8);
    std::memcpy(dst + n - 8, &b, 8);
  } else if (n >= 4 && n < 8) {
    uint32_t a, b;
    std::memcpy(&a, src, 4);
    std::memcpy(&b, src + n - 4, 4);
    std::memcpy(dst, &a, 4);
    std::memcpy(dst + n - 4, &b, 4);
  } else if (n < 4) {
    for (size_t i = 0; i < n; ++i) dst[i] = src[i];
  } else {
    std::memcpy(dst, src, n);
  }
}

// Entries are ordered by key bytes (unsigned), then record number; a
// descending tag stores the reverse. Returns <0, 0, >0 in stored order.
inline int comparePair(const KeyFormat& f, const uint8_t* a, uint32_t ra, const uint8_t* b,
                       uint32_t rb) {
  int c = std::memcmp(a, b, static_cast<size_t>(f.keyLen));
  if (c == 0)
    c = ra < rb ? -1 : (ra > rb ? 1 : 0);
  else
    c = c < 0 ? -1 : 1;
  return f.descending ? -c : c;
}

struct Node {
  uint32_t offset = 0;
  uint32_t owner = 0;  // header offset of the tag the page belongs to
  bool leaf = true;
  bool root = false;
  // A leaf whose page (as decoded or written here) says exactly how many
  // bytes are free, so a patch may find an entry's bytes from the end.
  bool freeExact = false;
  uint32_t left = kNone;
  uint32_t right = kNone;
  int keyLen = 0;
  std::vector<uint8_t> keys;       // count * keyLen, full keys
  std::vector<uint32_t> recnos;    // record numbers (directory: tag header offsets)
  std::vector<uint32_t> children;  // interior nodes only
  // A leaf as its page has it: where each entry's key bytes start, so a
  // patch finds an entry without adding up the infos before it. Empty when
  // unknown (a node changed and not yet encoded).
  std::vector<uint16_t> tops;

  int count() const { return static_cast<int>(recnos.size()); }
  const uint8_t* key(int i) const { return keys.data() + static_cast<size_t>(i) * keyLen; }
  void insert(int at, const uint8_t* key, uint32_t recno, uint32_t child);
  void set(int at, const uint8_t* key, uint32_t recno);
  void erase(int at);
  // Keeps entries [0, at) and returns [at, count) in `tail`.
  void splitOff(int at, Node& tail);
};

// Bytes of info per leaf entry for a node whose largest record number is
// maxRecno: record number, duplicate and trailing counts packed together.
inline int leafInfoBytes(const KeyFormat& f, uint32_t maxRecno);
// Key bytes a leaf stores for `key` after `prev` (null for a node's first).
inline int storedBytes(const KeyFormat& f, const uint8_t* key, const uint8_t* prev);

// Running size of a leaf filled entry by entry (bulk build).
class LeafSizer {
 public:
  explicit LeafSizer(const KeyFormat& f) : f_(f) {}
  // Whether the leaf still fits with `key` appended after `prev`.
  bool fitsWith(const uint8_t* key, uint32_t recno, const uint8_t* prev) const;
  void add(const uint8_t* key, uint32_t recno, const uint8_t* prev);
  void reset() { n_ = 0, stored_ = 0, maxRecno_ = 0; }
  int count() const { return n_; }

 private:
  KeyFormat f_;
  int n_ = 0;
  int stored_ = 0;
  uint32_t maxRecno_ = 0;
};

// Bytes a leaf with entries [from, to) of n needs in its 488-byte area.
int leafBytes(const KeyFormat& f, const Node& n, int from, int to);
bool nodeFits(const KeyFormat& f, const Node& n);
// Where to split a node that no longer fits so both halves fit; the
// halves are kept near equal in bytes (leaves) or entries (interior).
// bothFit, when given, tells whether the point was chosen among those
// where both halves of a leaf fit (else the caller checks them).
int splitPoint(const KeyFormat& f, const Node& n, bool* bothFit = nullptr);

// Fills a 512-byte page; false when the entries do not fit. A leaf's entry
// starts go to tops when given.
bool encodeNode(const KeyFormat& f, const Node& n, uint8_t* page, std::vector<uint16_t>* tops = nullptr);
// Takes entry `index` out of `page`, which holds the leaf `n` (of two
// entries or more) as encodeNode writes it, leaving exactly the bytes
// encodeNode writes for `n` without that entry: the entries after it move
// up, the next one's shared prefix is taken again. False, with the page
// untouched, when the page is not in that form or the entry widths would
// change (the caller encodes the node anew). tops, when it holds the page's
// entry starts (see Node), saves reading the infos and is kept for the
// patched page.
bool removeFromLeafPage(const KeyFormat& f, const Node& n, int index, uint8_t* page,
                        std::vector<uint16_t>* tops = nullptr);
// Puts (key, recno) in as entry `index` (before the present entry there,
// or after the last) of `page`, which holds the leaf `n` (not empty) as
// encodeNode writes it, leaving exactly the bytes encodeNode writes for `n`
// with that entry: the entries from index on move down, the next one's
// shared prefix is taken again. False, with the page untouched, when the
// page is not in that form, the entry widths would change or the entry
// does not fit (the caller encodes or splits the node). tops as for
// removeFromLeafPage.
bool insertIntoLeafPage(const KeyFormat& f, const Node& n, int index, const uint8_t* key, uint32_t recno,
                        uint8_t* page, std::vector<uint16_t>* tops = nullptr);
// Decodes a page read at `offset`; pages referenced must lie in
// [kHeaderSize, fileEnd). 0 or e4index.
int decodeNode(const KeyFormat& f, const uint8_t* page, uint32_t offset, uint64_t fileEnd,
               Node& out);

inline bool validPage(uint32_t off, uint64_t fileEnd) {
  return off != kNone && off % kPageSize == 0 && off >= kHeaderSize &&
         static_cast<uint64_t>(off) + kPageSize <= fileEnd;
}

// Number of bits needed to hold v (at least 1).
inline int bitWidth(uint64_t v) { return 64 - __builtin_clzll(v | 1); }

inline int leafInfoBytes(const KeyFormat& f, uint32_t maxRecno) {
  const int countBits = bitWidth(static_cast<uint64_t>(f.keyLen));
  return (bitWidth(maxRecno) + 2 * countBits + 7) / 8;
}

// Trailing pad bytes of a key and bytes shared with the previous key. The
// shared run stops where either key's trailing pad starts: some readers
// rebuild the previous key without its pad.
// Eight bytes at a time: every entry of a leaf written goes through both.
inline int trailingPad(const uint8_t* k, int len, uint8_t pad) {
  const uint64_t pads = 0x0101010101010101ull * pad;
  int t = 0;
  while (len - t >= 8) {
    uint64_t w;
    std::memcpy(&w, k + len - t - 8, 8);
    const uint64_t diff = w ^ pads;
    // The last differing byte is the highest set byte (little-endian).
    if (diff != 0) return t + __builtin_clzll(diff) / 8;
    t += 8;
  }
  while (t < len && k[len - 1 - t] == pad) ++t;
  return t;
}
inline int sharedPrefix(const uint8_t* a, const uint8_t* b, int limit) {
  int d = 0;
  while (limit - d >= 8) {
    uint64_t x, y;
    std::memcpy(&x, a + d, 8);
    std::memcpy(&y, b + d, 8);
    if (x != y) return d + __builtin_ctzll(x ^ y) / 8;
    d += 8;
  }
  if (d == limit) return d;
  if (limit >= 8) {
    // The last eight bytes before limit, less those already compared.
    uint64_t x, y;
    std::memcpy(&x, a + limit - 8, 8);
    std::memcpy(&y, b + limit - 8, 8);
    const uint64_t diff = (x ^ y) >> (8 * (8 - (limit - d)));
    return diff == 0 ? limit : d + __builtin_ctzll(diff) / 8;
  }
  while (d < limit && a[d] == b[d]) ++d;
  return d;
}

// Bytes `key` shares with `prev` given both keys' trailing pads.
inline int sharedBytesTrails(const KeyFormat& f, const uint8_t* key, int trail, const uint8_t* prev, int prevTrail) {
  if (!prev) return 0;
  return sharedPrefix(key, prev, f.keyLen - std::max(trail, prevTrail));
}
inline int sharedBytes(const KeyFormat& f, const uint8_t* key, int trail, const uint8_t* prev) {
  if (!prev) return 0;
  return sharedBytesTrails(f, key, trail, prev, trailingPad(prev, f.keyLen, f.pad));
}
inline int storedBytes(const KeyFormat& f, const uint8_t* key, const uint8_t* prev) {
  int trail = trailingPad(key, f.keyLen, f.pad);
  return f.keyLen - trail - sharedBytes(f, key, trail, prev);
}

// Little- and big-endian fields.
inline uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
inline uint32_t get32be(const uint8_t* p) {
  return static_cast<uint32_t>(p[3]) | static_cast<uint32_t>(p[2]) << 8 |
         static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[0]) << 24;
}
inline void put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void put32be(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[3 - i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace xb::cdx
