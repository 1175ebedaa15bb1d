// compress 4.0 with 12-bit codes. The compressor keeps that program's
// output routine (a code group is written whole when the width grows or the
// table is cleared, the ratio check every 10,000 input bytes once the table
// is full), so standard expanders read what it writes.
//
// The codes written depend only on which strings the table holds, not on
// how it is searched, so the search is ours: a small table of (code, byte)
// pairs, and beside it a table that extends a code by four bytes in one
// look-up, so a long string is walked a few bytes a step. The expander
// keeps each code's string and copies it whole instead of unwinding it byte
// by byte.
#include "data/archivecodec.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace backup::codec {

namespace {

constexpr int kBits = 12;
constexpr int kInitBits = 9;
constexpr long kMaxMaxCode = 1L << kBits;
constexpr long kClear = 256;
constexpr long kFirst = 257;
constexpr long kCheckGap = 10000;
// Input and output go through buffers this large, so the files are read and
// written in few calls and the cancel is asked once per buffer.
constexpr size_t kBufferSize = 64 * 1024;
// Room for the strings of the expander's codes. Strings of codes defined
// once it is full are not kept; such codes are unwound byte by byte.
constexpr size_t kStringRoom = 1 << 20;

long maxCode(int bits) { return (1L << bits) - 1; }

}  // namespace

uint16_t AddBytes(uint16_t sum, const unsigned char* p, size_t n) {
  // Eight bytes at a time in four 16-bit lanes, folded before a lane can
  // overflow.
  uint64_t total = sum;
  size_t i = 0;
  while (n - i >= 8) {
    uint64_t lanes = 0;
    for (size_t end = std::min(n - n % 8, i + 8 * 128); i < end; i += 8) {
      uint64_t w;
      std::memcpy(&w, p + i, 8);
      lanes += (w & 0x00ff00ff00ff00ffull) + ((w >> 8) & 0x00ff00ff00ff00ffull);
    }
    for (int k = 0; k < 4; ++k) total += (lanes >> (16 * k)) & 0xffff;
  }
  for (; i < n; ++i) total += p[i];
  return static_cast<uint16_t>(total);
}

namespace {

// The strings of the codes: single bytes for 0..255, then each defined code
// as its prefix's string and one byte.
class CodeStrings {
 public:
  CodeStrings() : text_(kStringRoom) {
    for (int c = 0; c < 256; ++c) {
      text_[static_cast<size_t>(c)] = static_cast<unsigned char>(c);
      pos_[static_cast<size_t>(c)] = static_cast<uint32_t>(c);
      len_[static_cast<size_t>(c)] = 1;
    }
  }
  void clear() {
    std::fill(len_.begin() + 256, len_.end(), 0);
    end_ = 256;
  }
  // Code `code` is the string of `prefix` and `last`.
  void define(long code, long prefix, unsigned char last) {
    const size_t n = len_[static_cast<size_t>(prefix)];
    if (n == 0 || end_ + n + 1 > text_.size()) {
      len_[static_cast<size_t>(code)] = 0;
      return;
    }
    std::memcpy(text_.data() + end_, text_.data() + pos_[static_cast<size_t>(prefix)], n);
    text_[end_ + n] = last;
    pos_[static_cast<size_t>(code)] = static_cast<uint32_t>(end_);
    len_[static_cast<size_t>(code)] = static_cast<uint16_t>(n + 1);
    end_ += n + 1;
  }
  // 0 when the string is not kept.
  size_t length(long code) const { return len_[static_cast<size_t>(code)]; }
  const unsigned char* text(long code) const { return text_.data() + pos_[static_cast<size_t>(code)]; }

 private:
  std::vector<unsigned char> text_;
  std::array<uint32_t, kMaxMaxCode> pos_{};
  std::array<uint16_t, kMaxMaxCode> len_{};
  size_t end_ = 256;
};

// The codes four steps down from a code: the string of `from` followed by
// four given bytes, when the table holds it. A code of five or more bytes is
// entered when it is defined, under the code four steps above it.
class Jumps {
 public:
  Jumps() : slots_(kSlots) {}
  void clear() { std::fill(slots_.begin(), slots_.end(), 0); }
  void define(long code, long prefix, unsigned char last) {
    parent_[static_cast<size_t>(code)] = static_cast<uint16_t>(prefix);
    last_[static_cast<size_t>(code)] = last;
    depth_[static_cast<size_t>(code)] = static_cast<uint16_t>(depth(prefix) + 1);
    if (depth(prefix) < 4) return;
    const long y2 = parent_[static_cast<size_t>(prefix)];
    const long y3 = parent_[static_cast<size_t>(y2)];
    const long from = parent_[static_cast<size_t>(y3)];
    const uint32_t word = static_cast<uint32_t>(last_[static_cast<size_t>(y3)]) |
                          static_cast<uint32_t>(last_[static_cast<size_t>(y2)]) << 8 |
                          static_cast<uint32_t>(last_[static_cast<size_t>(prefix)]) << 16 |
                          static_cast<uint32_t>(last) << 24;
    up4_[static_cast<size_t>(code)] = static_cast<uint16_t>(from);
    word4_[static_cast<size_t>(code)] = word;
    size_t i = slotOf(word, from);
    while (slots_[i] != 0) i = (i + 1) & (kSlots - 1);
    slots_[i] = static_cast<uint16_t>(code);
  }
  long parent(size_t code) const { return parent_[code]; }
  int last(size_t code) const { return last_[code]; }
  long find(long from, const unsigned char* bytes) const {
    uint32_t word;
    std::memcpy(&word, bytes, 4);
    for (size_t i = slotOf(word, from);; i = (i + 1) & (kSlots - 1)) {
      const uint16_t code = slots_[i];
      if (code == 0) return -1;
      if (up4_[code] == from && word4_[code] == word) return code;
    }
  }

 private:
  static constexpr int kSlotBits = 13;
  static constexpr size_t kSlots = size_t{1} << kSlotBits;  // twice the codes: short probes
  long depth(long code) const { return code < 256 ? 1 : depth_[static_cast<size_t>(code)]; }
  // The bytes are mixed and the code taken in last with one xor: the walk
  // waits for each code it finds, and the bytes' part is ready before it.
  static size_t slotOf(uint32_t word, long from) {
    return static_cast<size_t>((word * 2654435761u) >> (32 - kSlotBits)) ^ static_cast<size_t>(from);
  }
  // Slots hold codes only, checked against the code's own entries: the
  // tables stay small enough for the nearest cache.
  std::vector<uint16_t> slots_;
  std::array<uint16_t, kMaxMaxCode> up4_{};
  std::array<uint32_t, kMaxMaxCode> word4_{};
  std::array<uint16_t, kMaxMaxCode> parent_{};
  std::array<unsigned char, kMaxMaxCode> last_{};
  std::array<uint16_t, kMaxMaxCode> depth_{};
};

// The codec's output: a buffer handed to the sink when full and at the end,
// every byte handed added to the output sum. Without a sink the bytes are
// only summed and counted.
class Output {
 public:
  Output(const Sink& sink, Totals* totals) : sink_(sink), totals_(totals) {}

  bool put(unsigned char c) {
    buf_[len_++] = c;
    return len_ < buf_.size() || flush();
  }
  bool put(const unsigned char* p, size_t n) {
    while (n > 0) {
      const size_t take = std::min(n, buf_.size() - len_);
      std::memcpy(buf_.data() + len_, p, take);
      len_ += take;
      p += take;
      n -= take;
      if (len_ == buf_.size() && !flush()) return false;
    }
    return true;
  }
  bool flush() {
    if (len_ == 0) return true;
    totals_->outputSum = AddBytes(totals_->outputSum, buf_.data(), len_);
    totals_->outputBytes += len_;
    const bool ok = !sink_ || sink_(buf_.data(), len_);
    len_ = 0;
    return ok;
  }

 private:
  const Sink& sink_;
  Totals* totals_;
  std::array<unsigned char, kBufferSize> buf_{};
  size_t len_ = 0;
};

class Compressor {
 public:
  Compressor(const Sink& sink, Totals* totals) : out_(sink, totals), totals_(totals) {}

  // The output routine: codes gathered in a group of nBits bytes.
  bool output(long code) {
    if (code >= 0) {
      // The group's bits past the offset are still zero: the code's bits
      // are or-ed in there, least significant first.
      const uint32_t bits = static_cast<uint32_t>(code) << (offset_ & 7);
      unsigned char* bp = group_ + (offset_ >> 3);
      bp[0] = static_cast<unsigned char>(bp[0] | bits);
      bp[1] = static_cast<unsigned char>(bp[1] | bits >> 8);
      bp[2] = static_cast<unsigned char>(bp[2] | bits >> 16);
      offset_ += nBits_;
      if (offset_ == nBits_ << 3) {
        if (!out_.put(group_, static_cast<size_t>(nBits_))) return false;
        bytesOut_ += nBits_;
        offset_ = 0;
        std::memset(group_, 0, sizeof group_);
      }
      if (freeEnt_ > maxCode_ || clearFlag_) {
        if (offset_ > 0) {
          if (!out_.put(group_, static_cast<size_t>(nBits_))) return false;
          bytesOut_ += nBits_;
          std::memset(group_, 0, sizeof group_);
        }
        offset_ = 0;
        if (clearFlag_) {
          nBits_ = kInitBits;
          maxCode_ = maxCode(nBits_);
          clearFlag_ = false;
        } else {
          ++nBits_;
          maxCode_ = nBits_ == kBits ? kMaxMaxCode : maxCode(nBits_);
        }
      }
    } else {
      if (offset_ > 0) {
        size_t n = static_cast<size_t>((offset_ + 7) / 8);
        if (!out_.put(group_, n)) return false;
        bytesOut_ += static_cast<long>(n);
      }
      offset_ = 0;
    }
    return true;
  }

  void clearHash() { children_.fill(kFree); }

  bool clearBlock() {
    checkpoint_ = inCount_ + kCheckGap;
    long rat;
    if (inCount_ > 0x007fffff) {
      rat = bytesOut_ >> 8;
      rat = rat == 0 ? 0x7fffffff : inCount_ / rat;
    } else {
      rat = (inCount_ << 8) / bytesOut_;
    }
    if (rat > ratio_) {
      ratio_ = rat;
      return true;
    }
    ratio_ = 0;
    clearHash();
    jumps_.clear();
    freeEnt_ = kFirst;
    clearFlag_ = true;
    return output(kClear);
  }

  // The code of the string of ent and c, or -1; the slot it has or would
  // take goes to *slot. Any table gives the same codes; this one is a
  // quarter full at most. The slot takes ent in last, as the jumps' do.
  long find(long ent, int c, size_t* slot) const {
    size_t i = ((static_cast<uint32_t>(c) * 2654435761u) >> (32 - kChildBits)) ^ static_cast<size_t>(ent);
    for (;; i = (i + 1) & (kChildSlots - 1)) {
      const uint16_t code = children_[i];
      if (code == kFree) break;
      if (jumps_.parent(code) == ent && jumps_.last(code) == c) {
        *slot = i;
        return code;
      }
    }
    *slot = i;
    return -1;
  }

  int run(const PieceSource& source, const StopCheck& stop, bool sumInput) {
    static constexpr unsigned char kHeader[3] = {0x1f, 0x9d, 0x80 | kBits};
    if (!out_.put(kHeader, 3)) return kCodecWriteError;
    bytesOut_ = 3;
    nBits_ = kInitBits;
    maxCode_ = maxCode(nBits_);
    freeEnt_ = kFirst;
    checkpoint_ = kCheckGap;
    clearHash();

    // The input is taken a piece at a time; the cancel is asked before each
    // piece but the first, so a stopped run ends on a piece's edge.
    const unsigned char* in = nullptr;
    size_t inLen = 0, inPos = 0;
    auto fill = [&]() -> long {
      long n = source(&in);
      if (n <= 0) return n;
      inLen = static_cast<size_t>(n);
      inPos = 0;
      if (sumInput) totals_->inputSum = AddBytes(totals_->inputSum, in, inLen);
      totals_->inputBytes += inLen;
      return n;
    };

    long got = fill();
    if (got < 0) return kCodecReadError;
    if (got == 0) return out_.flush() ? kCodecOk : kCodecWriteError;
    long ent = in[inPos++];
    // Counted in a register; the ratio check reads inCount_.
    long inCount = 1;
    bool jumping = true;
    bool stopped = false;
    for (;;) {
      if (inPos == inLen) {
        if (stop && stop()) {
          stopped = true;
          break;
        }
        got = fill();
        if (got < 0) return kCodecReadError;
        if (got == 0) break;
      }
      // Four bytes at a time while the table holds the string they extend
      // ent to; once it does not, the string ends within them, so the rest
      // goes a byte at a time.
      if (jumping && inLen - inPos >= 4) {
        const long code = jumps_.find(ent, in + inPos);
        if (code >= 0) {
          ent = code;
          inPos += 4;
          inCount += 4;
          continue;
        }
        jumping = false;
      }
      const int c = in[inPos++];
      ++inCount;
      size_t slot = 0;
      const long code = find(ent, c, &slot);
      if (code >= 0) {
        ent = code;
        continue;
      }
      if (!output(ent)) return kCodecWriteError;
      const long prefix = ent;
      ent = c;
      jumping = true;
      if (freeEnt_ < kMaxMaxCode) {
        children_[slot] = static_cast<uint16_t>(freeEnt_);
        jumps_.define(freeEnt_, prefix, static_cast<unsigned char>(c));
        ++freeEnt_;
      } else if (inCount >= checkpoint_) {
        inCount_ = inCount;
        if (!clearBlock()) return kCodecWriteError;
      }
    }
    if (!output(ent) || !output(-1) || !out_.flush()) return kCodecWriteError;
    return stopped ? kCodecStopped : kCodecOk;
  }

 private:
  Output out_;
  Totals* totals_;
  static constexpr int kChildBits = 14;
  static constexpr size_t kChildSlots = size_t{1} << kChildBits;
  static constexpr uint16_t kFree = 0;  // no pair has code 0
  std::array<uint16_t, kChildSlots> children_{};
  Jumps jumps_;
  unsigned char group_[kBits + 1] = {};  // the last code of a group may reach one byte past it, with zeros
  int offset_ = 0;
  int nBits_ = kInitBits;
  long maxCode_ = 0;
  long freeEnt_ = kFirst;
  bool clearFlag_ = false;
  long ratio_ = 0;
  long checkpoint_ = kCheckGap;
  long inCount_ = 0;
  long bytesOut_ = 0;
};

// Expansion as compress 4.0 reads its streams: codes least significant bit
// first, in groups of as many bytes as the width; the width grows with the
// next free code and goes back to 9 after a clear code.
class Expander {
 public:
  Expander(const Source& source, const Sink& sink, Totals* totals) : source_(source), out_(sink, totals) {}

  int run(bool blockMode, int maxBits) {
    maxBits_ = maxBits;
    maxMaxCode_ = 1L << maxBits;
    nBits_ = kInitBits;
    maxCode_ = maxCode(nBits_);
    for (int c = 0; c < 256; ++c) {
      prefix_[c] = 0;
      suffix_[c] = static_cast<unsigned char>(c);
    }
    freeEnt_ = blockMode ? kFirst : 256;
    long code = 0;
    int got = nextCode(&code);
    if (got <= 0) return got < 0 ? got : finish();
    if (code > 255) return kCodecDamaged;
    long oldCode = code;
    int finChar = static_cast<int>(code);
    if (!out_.put(static_cast<unsigned char>(finChar))) return kCodecWriteError;
    for (;;) {
      got = nextCode(&code);
      if (got < 0) return got;
      if (got == 0) break;
      if (code == kClear && blockMode) {
        for (int c = 0; c < 256; ++c) prefix_[c] = 0;
        strings_.clear();
        clearFlag_ = true;
        freeEnt_ = kFirst - 1;
        got = nextCode(&code);
        if (got < 0) return got;
        if (got == 0) break;
      }
      const long inCode = code;
      if (code > freeEnt_) return kCodecDamaged;
      const size_t n = strings_.length(code < freeEnt_ ? code : oldCode);
      if (n > 0 && code < maxMaxCode_) {
        // Kept whole: copied at once; a code not yet defined is the
        // previous string and its first character.
        const unsigned char* s = strings_.text(code < freeEnt_ ? code : oldCode);
        finChar = s[0];
        if (!out_.put(s, n)) return kCodecWriteError;
        if (code == freeEnt_ && !out_.put(static_cast<unsigned char>(finChar))) return kCodecWriteError;
      } else {
        size_t top = 0;
        // A code not yet defined: the previous string and its first character.
        if (code >= freeEnt_) {
          stack_[top++] = static_cast<unsigned char>(finChar);
          code = oldCode;
        }
        while (code >= 256) {
          if (top >= stack_.size()) return kCodecDamaged;
          stack_[top++] = suffix_[static_cast<size_t>(code)];
          code = prefix_[static_cast<size_t>(code)];
        }
        finChar = suffix_[static_cast<size_t>(code)];
        stack_[top++] = static_cast<unsigned char>(finChar);
        while (top > 0)
          if (!out_.put(stack_[--top])) return kCodecWriteError;
      }
      if (freeEnt_ < maxMaxCode_) {
        prefix_[static_cast<size_t>(freeEnt_)] = static_cast<uint16_t>(oldCode);
        suffix_[static_cast<size_t>(freeEnt_)] = static_cast<unsigned char>(finChar);
        strings_.define(freeEnt_, oldCode, static_cast<unsigned char>(finChar));
        ++freeEnt_;
      }
      oldCode = inCode;
    }
    return finish();
  }

 private:
  int finish() { return out_.flush() ? kCodecOk : kCodecWriteError; }

  // Up to want bytes of the stream: how many came, -1 on a read error.
  long read(unsigned char* p, size_t want) {
    size_t got = 0;
    while (got < want) {
      if (inPos_ == inLen_) {
        long n = source_(in_.data(), in_.size());
        if (n < 0) return -1;
        if (n == 0) break;
        inLen_ = static_cast<size_t>(n);
        inPos_ = 0;
      }
      const size_t take = std::min(want - got, inLen_ - inPos_);
      std::memcpy(p + got, in_.data() + inPos_, take);
      inPos_ += take;
      got += take;
    }
    return static_cast<long>(got);
  }

  // The next code: 1, 0 at the end of the stream, or an error.
  int nextCode(long* code) {
    if (clearFlag_ || offset_ >= size_ || freeEnt_ > maxCode_) {
      // A new group: the width may change first.
      if (freeEnt_ > maxCode_) {
        ++nBits_;
        maxCode_ = nBits_ == maxBits_ ? maxMaxCode_ : maxCode(nBits_);
      }
      if (clearFlag_) {
        nBits_ = kInitBits;
        maxCode_ = maxCode(nBits_);
        clearFlag_ = false;
      }
      const long n = read(group_, static_cast<size_t>(nBits_));
      if (n < 0) return kCodecReadError;
      if (n == 0) return 0;
      offset_ = 0;
      // Whole codes only: a short last group holds what it can.
      size_ = static_cast<int>((n << 3) - (nBits_ - 1));
    }
    if (offset_ >= size_) return 0;
    int rOff = offset_, bits = nBits_;
    const unsigned char* bp = group_ + (rOff >> 3);
    rOff &= 7;
    long c = *bp++ >> rOff;
    bits -= 8 - rOff;
    rOff = 8 - rOff;
    if (bits >= 8) {
      c |= static_cast<long>(*bp++) << rOff;
      rOff += 8;
      bits -= 8;
    }
    c |= static_cast<long>(*bp & ((1 << bits) - 1)) << rOff;
    offset_ += nBits_;
    *code = c;
    return 1;
  }

  const Source& source_;
  Output out_;
  std::array<uint16_t, kMaxMaxCode> prefix_{};
  std::array<unsigned char, kMaxMaxCode> suffix_{};
  std::array<unsigned char, kMaxMaxCode> stack_{};
  CodeStrings strings_;
  std::array<unsigned char, kBufferSize> in_{};
  size_t inLen_ = 0, inPos_ = 0;
  unsigned char group_[kBits] = {};
  int offset_ = 0, size_ = 0;
  int nBits_ = kInitBits;
  int maxBits_ = kBits;
  long maxCode_ = 0, maxMaxCode_ = kMaxMaxCode;
  long freeEnt_ = kFirst;
  bool clearFlag_ = false;
};

}  // namespace

int Compress(const Source& source, const Sink& sink, const StopCheck& stop, Totals* totals) {
  std::vector<unsigned char> buf(kBufferSize);
  PieceSource pieces = [&](const unsigned char** data) {
    *data = buf.data();
    return source(buf.data(), buf.size());
  };
  return CompressPieces(pieces, sink, stop, totals, true);
}

int CompressPieces(const PieceSource& source, const Sink& sink, const StopCheck& stop, Totals* totals,
                   bool sumInput) {
  // The tables are large; kept off the stack of a worker thread.
  auto c = std::make_unique<Compressor>(sink, totals);
  return c->run(source, stop, sumInput);
}

int Expand(const Source& source, const Sink& sink, Totals* totals, int* width) {
  unsigned char head[3];
  size_t got = 0;
  while (got < 3) {
    long n = source(head + got, 3 - got);
    if (n < 0) return kCodecReadError;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  if (got < 3 || head[0] != 0x1f || head[1] != 0x9d) return kCodecBadMagic;
  const int bits = head[2] & 0x1f;
  if (width) *width = bits;
  if (bits > kBits) return kCodecTooWide;
  if (bits < kInitBits) return kCodecDamaged;
  // The tables are large; kept off the stack of a worker thread.
  auto e = std::make_unique<Expander>(source, sink, totals);
  return e->run((head[2] & 0x80) != 0, bits);
}

}  // namespace backup::codec
