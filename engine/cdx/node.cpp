// Byte layout of CDX nodes: encoding, checked decoding, sizes and splits.
#include "engine/cdx/node.h"

#include <algorithm>

#include "engine/xbase.h"

namespace xb::cdx {

void Node::insert(int at, const uint8_t* k, uint32_t recno, uint32_t child) {
  tops.clear();
  keys.insert(keys.begin() + static_cast<ptrdiff_t>(at) * keyLen, k, k + keyLen);
  recnos.insert(recnos.begin() + at, recno);
  if (!leaf) children.insert(children.begin() + at, child);
}

void Node::set(int at, const uint8_t* k, uint32_t recno) {
  tops.clear();
  std::memmove(keys.data() + static_cast<size_t>(at) * keyLen, k, static_cast<size_t>(keyLen));
  recnos[static_cast<size_t>(at)] = recno;
}

void Node::erase(int at) {
  tops.clear();
  auto kb = keys.begin() + static_cast<ptrdiff_t>(at) * keyLen;
  keys.erase(kb, kb + keyLen);
  recnos.erase(recnos.begin() + at);
  if (!leaf) children.erase(children.begin() + at);
}

void Node::splitOff(int at, Node& tail) {
  tops.clear();
  tail.tops.clear();
  tail.leaf = leaf;
  tail.keyLen = keyLen;
  tail.owner = owner;
  tail.keys.assign(keys.begin() + static_cast<ptrdiff_t>(at) * keyLen, keys.end());
  tail.recnos.assign(recnos.begin() + at, recnos.end());
  keys.resize(static_cast<size_t>(at) * keyLen);
  recnos.resize(static_cast<size_t>(at));
  if (!leaf) {
    tail.children.assign(children.begin() + at, children.end());
    children.resize(static_cast<size_t>(at));
  }
}

bool LeafSizer::fitsWith(const uint8_t* key, uint32_t recno, const uint8_t* prev) const {
  uint32_t maxRecno = std::max(maxRecno_, recno);
  int bytes = (n_ + 1) * leafInfoBytes(f_, maxRecno) + stored_ + storedBytes(f_, key, prev);
  return bytes <= kLeafArea;
}

void LeafSizer::add(const uint8_t* key, uint32_t recno, const uint8_t* prev) {
  maxRecno_ = std::max(maxRecno_, recno);
  stored_ += storedBytes(f_, key, prev);
  ++n_;
}

int leafBytes(const KeyFormat& f, const Node& n, int from, int to) {
  uint32_t maxRecno = 0;
  int stored = 0;
  for (int i = from; i < to; ++i) {
    maxRecno = std::max(maxRecno, n.recnos[static_cast<size_t>(i)]);
    stored += storedBytes(f, n.key(i), i > from ? n.key(i - 1) : nullptr);
  }
  return (to - from) * leafInfoBytes(f, maxRecno) + stored;
}

bool nodeFits(const KeyFormat& f, const Node& n) {
  if (!n.leaf) return n.count() <= interiorCapacity(f.keyLen);
  return leafBytes(f, n, 0, n.count()) <= kLeafArea;
}

int splitPoint(const KeyFormat& f, const Node& n, bool* bothFit) {
  if (bothFit) *bothFit = false;
  int count = n.count();
  if (!n.leaf) return count / 2;
  // Bytes of [0, k) and [k, count) for every k, from running sums; the
  // first entry of the right half loses its shared prefix. On the stack:
  // a leaf to split holds at most one entry more than fits in its area.
  constexpr int kOnStack = kLeafArea + 8;
  int onStack[4 * (kOnStack + 1)];
  std::vector<int> onHeap;
  int* sums = onStack;
  if (count > kOnStack) {
    onHeap.resize(4 * (static_cast<size_t>(count) + 1));
    sums = onHeap.data();
  }
  const int room = count > kOnStack ? count + 1 : kOnStack + 1;
  int* stored = sums;
  int* full = sums + room;
  int* leftBytes = sums + 2 * room;
  int* rightBytes = sums + 3 * room;
  for (int i = 0, prevTrail = 0; i < count; ++i) {
    const int trail = trailingPad(n.key(i), f.keyLen, f.pad);
    full[i] = f.keyLen - trail;
    stored[i] = full[i] - sharedBytesTrails(f, n.key(i), trail, i ? n.key(i - 1) : nullptr, prevTrail);
    prevTrail = trail;
  }
  uint32_t maxRecno = 0;
  int sum = 0;
  leftBytes[0] = 0;
  for (int k = 1; k <= count; ++k) {
    maxRecno = std::max(maxRecno, n.recnos[static_cast<size_t>(k - 1)]);
    sum += stored[k - 1];
    leftBytes[k] = k * leafInfoBytes(f, maxRecno) + sum;
  }
  maxRecno = 0;
  sum = 0;
  rightBytes[count] = 0;
  for (int k = count - 1; k >= 0; --k) {
    maxRecno = std::max(maxRecno, n.recnos[static_cast<size_t>(k)]);
    // sum holds stored bytes of (k, count); entry k itself is stored whole.
    rightBytes[k] = (count - k) * leafInfoBytes(f, maxRecno) + sum + full[k];
    sum += stored[k];
  }
  int best = -1, bestDiff = 0;
  for (int k = 1; k < count; ++k) {
    int l = leftBytes[k], r = rightBytes[k];
    if (l > kLeafArea || r > kLeafArea) continue;
    int diff = l > r ? l - r : r - l;
    if (best < 0 || diff < bestDiff) best = k, bestDiff = diff;
  }
  if (bothFit) *bothFit = best >= 0;
  return best < 0 ? count / 2 : best;
}

namespace {

uint64_t lowMask(int bits) { return bits >= 64 ? ~0ull : (1ull << bits) - 1; }
uint64_t shiftDown(uint64_t v, int bits) { return bits >= 64 ? 0 : v >> bits; }

// Key bytes the entries [0, index) of a leaf page store, from their infos
// (the patches need where entry index's bytes lie; a patch is done per
// changed entry, so this is the loop to keep tight). When the page's free
// count is exact, an entry in the upper half is found from the end: all
// entries' bytes less those from index on, half the infos read.
int keyBytesBefore(const uint8_t* page, int index, int count, bool freeExact, int keyLen, int infoBytes, int recBits,
                   int countBits) {
  const uint64_t mask = lowMask(countBits);
  // Duplicate and trailing bytes not stored by entries [from, to).
  auto cut = [&](int from, int to) {
    const uint8_t* at = page + kLeafHead + from * infoBytes;
    int n = 0;
    for (int i = from; i < to; ++i, at += infoBytes) {
      uint64_t v = 0;
      if (at + 8 <= page + kPageSize) std::memcpy(&v, at, 8);
      else std::memcpy(&v, at, static_cast<size_t>(infoBytes));
      n += static_cast<int>((v >> recBits & mask) + (v >> (recBits + countBits) & mask));
    }
    return n;
  };
  if (freeExact && index > count / 2) {
    const int all = static_cast<int>(kPageSize) - kLeafHead - count * infoBytes - static_cast<int>(get16(page + 12));
    return all - ((count - index) * keyLen - cut(index, count));
  }
  return index * keyLen - cut(0, index);
}

bool encodeLeaf(const KeyFormat& f, const Node& n, uint8_t* page, std::vector<uint16_t>* tops) {
  int count = n.count();
  if (tops) tops->resize(static_cast<size_t>(count));
  uint32_t maxRecno = 0;
  for (uint32_t r : n.recnos) maxRecno = std::max(maxRecno, r);
  const int countBits = bitWidth(static_cast<uint64_t>(f.keyLen));
  const int infoBytes = leafInfoBytes(f, maxRecno);
  const int recBits = infoBytes * 8 - 2 * countBits;
  int pos = static_cast<int>(kPageSize);
  const int infoEnd = kLeafHead + count * infoBytes;
  int prevTrail = 0;
  for (int i = 0; i < count; ++i) {
    const uint8_t* k = n.key(i);
    int trail = trailingPad(k, f.keyLen, f.pad);
    int dup = sharedBytesTrails(f, k, trail, i ? n.key(i - 1) : nullptr, prevTrail);
    prevTrail = trail;
    int stored = f.keyLen - trail - dup;
    pos -= stored;
    if (pos < infoEnd) {
      if (tops) tops->clear();
      return false;
    }
    if (tops) (*tops)[static_cast<size_t>(i)] = static_cast<uint16_t>(pos);
    copyBytes(page + pos, k + dup, static_cast<size_t>(stored));
    uint64_t info = n.recnos[static_cast<size_t>(i)] | static_cast<uint64_t>(dup) << recBits |
                    static_cast<uint64_t>(trail) << (recBits + countBits);
    const int infoAt = kLeafHead + i * infoBytes;
    uint8_t* at = page + infoAt;
    if (infoAt + 8 <= pos) {
      // One word: the bytes past the entry's own are zero (the widths cover
      // every field), and land on later entries' infos or the zeroed gap,
      // never on key bytes.
      std::memcpy(at, &info, 8);
    } else {
      for (int b = 0; b < infoBytes; ++b, info >>= 8) at[b] = static_cast<uint8_t>(info);
    }
  }
  put16(page + 12, static_cast<uint32_t>(pos - infoEnd));
  put32(page + 14, static_cast<uint32_t>(lowMask(std::min(recBits, 32))));
  page[18] = static_cast<uint8_t>(lowMask(countBits));
  page[19] = static_cast<uint8_t>(lowMask(countBits));
  page[20] = static_cast<uint8_t>(recBits);
  page[21] = static_cast<uint8_t>(countBits);
  page[22] = static_cast<uint8_t>(countBits);
  page[23] = static_cast<uint8_t>(infoBytes);
  return true;
}

bool encodeInterior(const KeyFormat& f, const Node& n, uint8_t* page) {
  int count = n.count();
  if (count > interiorCapacity(f.keyLen)) return false;
  uint8_t* at = page + kInteriorHead;
  for (int i = 0; i < count; ++i) {
    std::memcpy(at, n.key(i), static_cast<size_t>(f.keyLen));
    put32be(at + f.keyLen, n.recnos[static_cast<size_t>(i)]);
    put32be(at + f.keyLen + 4, n.children[static_cast<size_t>(i)]);
    at += f.keyLen + 8;
  }
  return true;
}

// Entry i's info on a leaf page whose infos are infoBytes wide, read a word
// at a time where the page has room for one.
uint64_t leafInfoAt(const uint8_t* page, int i, int infoBytes) {
  const int at = kLeafHead + i * infoBytes;
  uint64_t v = 0;
  if (at + 8 <= static_cast<int>(kPageSize)) std::memcpy(&v, page + at, 8);
  else std::memcpy(&v, page + at, static_cast<size_t>(infoBytes));
  return v & lowMask(8 * infoBytes);
}

}  // namespace

bool encodeNode(const KeyFormat& f, const Node& n, uint8_t* page, std::vector<uint16_t>* tops) {
  std::memset(page, 0, kPageSize);
  put16(page, (n.leaf ? 2u : 0u) | (n.root ? 1u : 0u));
  put16(page + 2, static_cast<uint32_t>(n.count()));
  put32(page + 4, n.left);
  put32(page + 8, n.right);
  if (tops) tops->clear();
  return n.leaf ? encodeLeaf(f, n, page, tops) : encodeInterior(f, n, page);
}

namespace {

// Whether the leaf page's field widths and masks are the ones encodeNode
// writes for infos infoBytes wide, so every record number decoded from it
// fits its field.
bool widthsAsEncoded(const uint8_t* page, int infoBytes, int countBits) {
  const int recBits = infoBytes * 8 - 2 * countBits;
  return recBits > 0 && page[20] == recBits && page[21] == countBits && page[22] == countBits &&
         get32(page + 14) == static_cast<uint32_t>(lowMask(std::min(recBits, 32))) &&
         page[18] == lowMask(countBits) && page[19] == lowMask(countBits);
}

// Whether an entry of n (but skip) has a record number that needs infos
// infoBytes wide: encodeNode picks the narrowest width for the greatest.
// It stops at the first such entry, which in a leaf of a grown table is
// nearly always among the first.
bool anyNeedsWidth(const Node& n, int infoBytes, int countBits, int skip) {
  const int lowBits = (infoBytes - 1) * 8 - 2 * countBits;
  if (lowBits <= 0) return true;
  if (lowBits >= 32) return false;
  const uint32_t* recnos = n.recnos.data();
  for (int i = 0, count = n.count(); i < count; ++i)
    if (i != skip && recnos[i] >> lowBits != 0) return true;
  return false;
}

// Adds delta to n 16-bit values, eight at a time: a patch moves the entry
// starts of up to half a leaf.
void addToAll(uint16_t* v, int n, int delta) {
  typedef uint16_t Lanes __attribute__((vector_size(16)));
  const Lanes by = Lanes{} + static_cast<uint16_t>(delta);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    Lanes x;
    std::memcpy(&x, v + i, sizeof x);
    x += by;
    std::memcpy(v + i, &x, sizeof x);
  }
  for (; i < n; ++i) v[i] = static_cast<uint16_t>(v[i] + delta);
}

}  // namespace

bool removeFromLeafPage(const KeyFormat& f, const Node& n, int index, uint8_t* page, std::vector<uint16_t>* tops) {
  const int count = n.count();
  if (!n.leaf || index < 0 || index >= count || count < 2 || get16(page + 2) != count) return false;
  const int countBits = bitWidth(static_cast<uint64_t>(f.keyLen));
  const int infoBytes = page[23];
  if (infoBytes < 1 || infoBytes > 8) return false;
  const int recBits = infoBytes * 8 - 2 * countBits;
  auto infoOf = [&](int i) { return leafInfoAt(page, i, infoBytes); };
  // Only the widths encodeNode picks, before and after: some entry left
  // needs them.
  if (!widthsAsEncoded(page, infoBytes, countBits) || !anyNeedsWidth(n, infoBytes, countBits, index))
    return false;
  // Where the key bytes of entries index and index + 1 lie (entries are
  // stored from the end of the page down).
  if (tops && tops->size() != static_cast<size_t>(count)) tops = nullptr;
  const int top = tops ? (index > 0 ? (*tops)[static_cast<size_t>(index - 1)] : static_cast<int>(kPageSize))
                       : static_cast<int>(kPageSize) - keyBytesBefore(page, index, count, n.freeExact, f.keyLen,
                                                                      infoBytes, recBits, countBits);
  if (top > static_cast<int>(kPageSize)) return false;
  auto trailOf = [&](int i) { return static_cast<int>(infoOf(i) >> (recBits + countBits) & lowMask(countBits)); };
  auto storedOf = [&](int i) {
    const uint64_t info = infoOf(i);
    return f.keyLen - static_cast<int>(info >> recBits & lowMask(countBits)) -
           static_cast<int>(info >> (recBits + countBits) & lowMask(countBits));
  };
  // The key bytes end where the free gap after the infos does.
  const int last = kLeafHead + count * infoBytes + get16(page + 12);
  if (index == count - 1) {
    // The last entry's bytes are the lowest: they and its info go, nothing
    // else moves.
    const int storedLast = storedOf(index);
    if (storedLast < 0 || top - storedLast != last) return false;
    std::memset(page + last, 0, static_cast<size_t>(storedLast));
    std::memset(page + kLeafHead + index * infoBytes, 0, static_cast<size_t>(infoBytes));
    put16(page + 2, static_cast<uint32_t>(count - 1));
    put16(page + 12, static_cast<uint32_t>(last + storedLast - (kLeafHead + (count - 1) * infoBytes)));
    if (tops) tops->pop_back();
    return true;
  }
  const uint32_t prevTrail = index > 0 ? static_cast<uint32_t>(trailOf(index - 1)) : 0;
  const int trails[2] = {trailOf(index), trailOf(index + 1)};
  const int stored[2] = {storedOf(index), storedOf(index + 1)};
  if (stored[0] < 0 || stored[1] < 0) return false;
  // The next entry now follows entry index - 1.
  const uint8_t* next = n.key(index + 1);
  const uint8_t* prev = index > 0 ? n.key(index - 1) : nullptr;
  const int dup = sharedBytesTrails(f, next, trails[1], prev, static_cast<int>(prevTrail));
  const int nextStored = f.keyLen - trails[1] - dup;
  const int below = top - stored[0] - stored[1];  // where entries after next end
  const int shift = stored[0] + stored[1] - nextStored;
  if (shift < 0 || last > below) return false;
  // Keys: entries after next move up; next is written anew below entry
  // index - 1; the bytes freed at the bottom are zeroed as encodeNode leaves them.
  std::memmove(page + last + shift, page + last, static_cast<size_t>(below - last));
  std::memcpy(page + top - nextStored, next + dup, static_cast<size_t>(nextStored));
  std::memset(page + last, 0, static_cast<size_t>(shift));
  // Infos: one slot down from index on, next's with its new prefix.
  uint8_t* infos = page + kLeafHead;
  std::memmove(infos + index * infoBytes, infos + (index + 1) * infoBytes,
               static_cast<size_t>((count - 1 - index) * infoBytes));
  std::memset(infos + (count - 1) * infoBytes, 0, static_cast<size_t>(infoBytes));
  const uint64_t info = n.recnos[static_cast<size_t>(index + 1)] | static_cast<uint64_t>(dup) << recBits |
                        static_cast<uint64_t>(trails[1]) << (recBits + countBits);
  std::memcpy(infos + index * infoBytes, &info, static_cast<size_t>(infoBytes));
  put16(page + 2, static_cast<uint32_t>(count - 1));
  put16(page + 12, static_cast<uint32_t>(last + shift - (kLeafHead + (count - 1) * infoBytes)));
  if (tops) {
    uint16_t* t = tops->data();
    t[index + 1] = static_cast<uint16_t>(top - nextStored);
    if (index + 2 < count) addToAll(t + index + 2, count - index - 2, shift);
    tops->erase(tops->begin() + index);
  }
  return true;
}

bool insertIntoLeafPage(const KeyFormat& f, const Node& n, int index, const uint8_t* key, uint32_t recno,
                        uint8_t* page, std::vector<uint16_t>* tops) {
  const int count = n.count();
  if (!n.leaf || index < 0 || index > count || count < 1 || get16(page + 2) != count) return false;
  const int countBits = bitWidth(static_cast<uint64_t>(f.keyLen));
  const int infoBytes = page[23];
  if (infoBytes < 1 || infoBytes > 8) return false;
  const int recBits = infoBytes * 8 - 2 * countBits;
  // Only the widths encodeNode picks, before and after: some entry needs
  // them, and the new record number fits.
  if (!widthsAsEncoded(page, infoBytes, countBits) || !anyNeedsWidth(n, infoBytes, countBits, -1) ||
      (recBits < 32 && recno >> recBits != 0))
    return false;
  auto infoOf = [&](int i) { return leafInfoAt(page, i, infoBytes); };
  // Where the key bytes of entry index (the next one) lie, and the pad of
  // the entry before it.
  if (tops && tops->size() != static_cast<size_t>(count)) tops = nullptr;
  const int top = tops ? (index > 0 ? (*tops)[static_cast<size_t>(index - 1)] : static_cast<int>(kPageSize))
                       : static_cast<int>(kPageSize) - keyBytesBefore(page, index, count, n.freeExact, f.keyLen,
                                                                      infoBytes, recBits, countBits);
  if (top > static_cast<int>(kPageSize)) return false;
  auto trailOf = [&](int i) { return static_cast<int>(infoOf(i) >> (recBits + countBits) & lowMask(countBits)); };
  const int prevTrail = index > 0 ? trailOf(index - 1) : 0;
  const uint8_t* prev = index > 0 ? n.key(index - 1) : nullptr;
  const int trail = trailingPad(key, f.keyLen, f.pad);
  const int dup = sharedBytesTrails(f, key, trail, prev, prevTrail);
  const int stored = f.keyLen - trail - dup;
  // The key bytes end where the free gap after the infos does.
  const int last = kLeafHead + count * infoBytes + get16(page + 12);
  uint8_t* infos = page + kLeafHead;
  if (index == count) {
    // A new last entry: its bytes go right below the others, its info after
    // theirs; nothing else moves.
    const int newLast = last - stored;
    const int newInfoEnd = kLeafHead + (count + 1) * infoBytes;
    if (top != last || newLast < newInfoEnd) return false;
    std::memcpy(page + newLast, key + dup, static_cast<size_t>(stored));
    const uint64_t info = recno | static_cast<uint64_t>(dup) << recBits |
                          static_cast<uint64_t>(trail) << (recBits + countBits);
    std::memcpy(infos + index * infoBytes, &info, static_cast<size_t>(infoBytes));
    put16(page + 2, static_cast<uint32_t>(count + 1));
    put16(page + 12, static_cast<uint32_t>(newLast - newInfoEnd));
    if (tops) tops->push_back(static_cast<uint16_t>(newLast));
    return true;
  }
  const int nextTrail = trailOf(index);
  const int nextStored = f.keyLen - nextTrail - static_cast<int>(infoOf(index) >> recBits & lowMask(countBits));
  if (nextStored < 0) return false;
  const uint8_t* next = n.key(index);
  const int nextDup = sharedBytesTrails(f, next, nextTrail, key, trail);
  const int nextNow = f.keyLen - nextTrail - nextDup;
  const int below = top - nextStored;  // where entries after next end
  const int grow = stored + nextNow - nextStored;
  const int newLast = last - grow;
  const int newInfoEnd = kLeafHead + (count + 1) * infoBytes;
  if (last > below || newLast < newInfoEnd || newLast > static_cast<int>(kPageSize)) return false;
  // Keys: entries after next move down; the new entry and next are written
  // below entry index - 1; bytes freed at the bottom are zeroed as
  // encodeNode leaves them.
  std::memmove(page + newLast, page + last, static_cast<size_t>(below - last));
  std::memcpy(page + top - stored, key + dup, static_cast<size_t>(stored));
  std::memcpy(page + top - stored - nextNow, next + nextDup, static_cast<size_t>(nextNow));
  if (newLast > last) std::memset(page + last, 0, static_cast<size_t>(newLast - last));
  // Infos: one slot up from index on, the new entry's in its place and
  // next's with its new prefix.
  std::memmove(infos + (index + 1) * infoBytes, infos + index * infoBytes,
               static_cast<size_t>((count - index) * infoBytes));
  const uint64_t info = recno | static_cast<uint64_t>(dup) << recBits |
                        static_cast<uint64_t>(trail) << (recBits + countBits);
  std::memcpy(infos + index * infoBytes, &info, static_cast<size_t>(infoBytes));
  const uint64_t nextInfo = n.recnos[static_cast<size_t>(index)] | static_cast<uint64_t>(nextDup) << recBits |
                            static_cast<uint64_t>(nextTrail) << (recBits + countBits);
  std::memcpy(infos + (index + 1) * infoBytes, &nextInfo, static_cast<size_t>(infoBytes));
  put16(page + 2, static_cast<uint32_t>(count + 1));
  put16(page + 12, static_cast<uint32_t>(newLast - newInfoEnd));
  if (tops) {
    tops->insert(tops->begin() + index, static_cast<uint16_t>(top - stored));
    uint16_t* t = tops->data();
    t[index + 1] = static_cast<uint16_t>(top - stored - nextNow);
    if (index + 2 <= count) addToAll(t + index + 2, count + 1 - index - 2, -grow);
  }
  return true;
}

int decodeNode(const KeyFormat& f, const uint8_t* page, uint32_t offset, uint64_t fileEnd,
               Node& out) {
  uint16_t attr = get16(page);
  if (attr > 3) return e4index;
  out.freeExact = false;
  out.offset = offset;
  out.leaf = (attr & 2) != 0;
  out.root = (attr & 1) != 0;
  out.keyLen = f.keyLen;
  out.left = get32(page + 4);
  out.right = get32(page + 8);
  for (uint32_t sib : {out.left, out.right})
    if (sib != kNone && (!validPage(sib, fileEnd) || sib == offset)) return e4index;
  const int count = get16(page + 2);
  const size_t kl = static_cast<size_t>(f.keyLen);
  if (count > (out.leaf ? kLeafArea : interiorCapacity(f.keyLen))) return e4index;
  out.keys.resize(static_cast<size_t>(count) * kl);
  out.recnos.resize(static_cast<size_t>(count));
  out.children.clear();
  out.tops.clear();

  if (!out.leaf) {
    out.children.resize(static_cast<size_t>(count));
    const uint8_t* at = page + kInteriorHead;
    for (int i = 0; i < count; ++i) {
      copyBytes(out.keys.data() + i * kl, at, kl);
      out.recnos[static_cast<size_t>(i)] = get32be(at + kl);
      uint32_t child = get32be(at + kl + 4);
      if (!validPage(child, fileEnd) || child == offset) return e4index;
      out.children[static_cast<size_t>(i)] = child;
      at += kl + 8;
    }
  } else {
    const uint32_t recMask = get32(page + 14);
    const uint8_t dupMask = page[18], trailMask = page[19];
    const int recBits = page[20], dupBits = page[21], trailBits = page[22];
    const int infoBytes = page[23];
    if (infoBytes < 1 || infoBytes > 8 || recBits + dupBits + trailBits > infoBytes * 8 ||
        dupBits > 8 || trailBits > 8 || count * infoBytes > kLeafArea)
      return e4index;
    int pos = static_cast<int>(kPageSize);
    const int infoEnd = kLeafHead + count * infoBytes;
    out.tops.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
      const uint8_t* at = page + kLeafHead + i * infoBytes;
      uint64_t info = 0;
      if (at + 8 <= page + kPageSize) {
        std::memcpy(&info, at, 8);  // little-endian, as the entry
        info &= lowMask(8 * infoBytes);
      } else {
        for (int b = 0; b < infoBytes; ++b) info |= static_cast<uint64_t>(at[b]) << (8 * b);
      }
      uint32_t recno = static_cast<uint32_t>(info & recMask);
      int dup = static_cast<int>(shiftDown(info, recBits) & dupMask);
      int trail = static_cast<int>(shiftDown(info, recBits + dupBits) & trailMask);
      if (dup + trail > f.keyLen || (i == 0 && dup != 0)) return e4index;
      int stored = f.keyLen - dup - trail;
      pos -= stored;
      if (pos < infoEnd) return e4index;
      out.tops[static_cast<size_t>(i)] = static_cast<uint16_t>(pos);
      uint8_t* k = out.keys.data() + i * kl;
      copyBytes(k, k - kl, static_cast<size_t>(dup));
      copyBytes(k + dup, page + pos, static_cast<size_t>(stored));
      std::memset(k + dup + stored, f.pad, static_cast<size_t>(trail));
      out.recnos[static_cast<size_t>(i)] = recno;
      // Entries strictly in stored order: a page that is not cannot be
      // trusted, and it keeps walks from going round in circles. The first
      // dup bytes are the previous key's, so the comparison starts after.
      if (i > 0) {
        const uint32_t before = out.recnos[static_cast<size_t>(i - 1)];
        int c = compareBytes(k - kl + dup, k + dup, kl - static_cast<size_t>(dup));
        if (c == 0) c = before < recno ? -1 : (before > recno ? 1 : 0);
        if ((f.descending ? -c : c) >= 0) return e4index;
      }
    }
    out.freeExact = get16(page + 12) == pos - infoEnd;
    return 0;
  }
  // Entries strictly in stored order (see above).
  for (int i = 1; i < count; ++i)
    if (comparePair(f, out.key(i - 1), out.recnos[static_cast<size_t>(i - 1)], out.key(i),
                    out.recnos[static_cast<size_t>(i)]) >= 0)
      return e4index;
  return 0;
}

}  // namespace xb::cdx
