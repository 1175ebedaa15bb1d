// compress 4.0 with 12-bit codes. The compressor keeps that program's
// output routine (a code group is written whole when the width grows or the
// table is cleared, the ratio check every 10,000 input bytes once the table
// is full), so standard expanders read what it writes.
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
constexpr long kHashSize = 5003;
constexpr long kClear = 256;
constexpr long kFirst = 257;
constexpr long kCheckGap = 10000;
// Input and output go through buffers this large, so the files are read and
// written in few calls and the cancel is asked once per buffer.
constexpr size_t kBufferSize = 64 * 1024;

long maxCode(int bits) { return (1L << bits) - 1; }

class Compressor {
 public:
  Compressor(const Sink& sink, Totals* totals) : sink_(sink), totals_(totals) {}

  bool put(const unsigned char* p, size_t n) {
    while (n > 0) {
      const size_t take = std::min(n, out_.size() - outLen_);
      std::memcpy(out_.data() + outLen_, p, take);
      outLen_ += take;
      p += take;
      n -= take;
      if (outLen_ == out_.size() && !flush()) return false;
    }
    return true;
  }
  bool flush() {
    if (outLen_ == 0) return true;
    uint16_t sum = totals_->outputSum;
    for (size_t i = 0; i < outLen_; ++i) sum = static_cast<uint16_t>(sum + out_[i]);
    totals_->outputSum = sum;
    totals_->outputBytes += outLen_;
    bool ok = sink_(out_.data(), outLen_);
    outLen_ = 0;
    return ok;
  }

  // The output routine: codes gathered in a group of nBits bytes.
  bool output(long code) {
    if (code >= 0) {
      int rOff = offset_, bits = nBits_;
      unsigned char* bp = group_ + (rOff >> 3);
      rOff &= 7;
      static constexpr unsigned char kLmask[9] = {0xff, 0xfe, 0xfc, 0xf8, 0xf0, 0xe0, 0xc0, 0x80, 0x00};
      static constexpr unsigned char kRmask[9] = {0x00, 0x01, 0x03, 0x07, 0x0f, 0x1f, 0x3f, 0x7f, 0xff};
      *bp = static_cast<unsigned char>((*bp & kRmask[rOff]) | ((code << rOff) & kLmask[rOff]));
      ++bp;
      bits -= 8 - rOff;
      code >>= 8 - rOff;
      if (bits >= 8) {
        *bp++ = static_cast<unsigned char>(code);
        code >>= 8;
        bits -= 8;
      }
      if (bits) *bp = static_cast<unsigned char>(code);
      offset_ += nBits_;
      if (offset_ == nBits_ << 3) {
        if (!put(group_, static_cast<size_t>(nBits_))) return false;
        bytesOut_ += nBits_;
        offset_ = 0;
        std::memset(group_, 0, sizeof group_);
      }
      if (freeEnt_ > maxCode_ || clearFlag_) {
        if (offset_ > 0) {
          if (!put(group_, static_cast<size_t>(nBits_))) return false;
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
        if (!put(group_, n)) return false;
        bytesOut_ += static_cast<long>(n);
      }
      offset_ = 0;
    }
    return true;
  }

  void clearHash() { htab_.fill(-1); }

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
    freeEnt_ = kFirst;
    clearFlag_ = true;
    return output(kClear);
  }

  int run(const Source& source, const StopCheck& stop) {
    static constexpr unsigned char kHeader[3] = {0x1f, 0x9d, 0x80 | kBits};
    if (!put(kHeader, 3)) return kCodecWriteError;
    bytesOut_ = 3;
    nBits_ = kInitBits;
    maxCode_ = maxCode(nBits_);
    freeEnt_ = kFirst;
    checkpoint_ = kCheckGap;
    clearHash();
    // The hash shift of compress 4.0 for this table size.
    int hshift = 0;
    for (long f = kHashSize; f < 65536L; f *= 2L) ++hshift;
    hshift = 8 - hshift;

    // The input is taken a buffer at a time; the cancel is asked before each
    // buffer but the first, so a stopped run ends on a buffer's edge.
    size_t inLen = 0, inPos = 0;
    auto fill = [&]() -> long {
      long n = source(in_.data(), in_.size());
      if (n <= 0) return n;
      inLen = static_cast<size_t>(n);
      inPos = 0;
      uint16_t sum = totals_->inputSum;
      for (size_t i = 0; i < inLen; ++i) sum = static_cast<uint16_t>(sum + in_[i]);
      totals_->inputSum = sum;
      totals_->inputBytes += inLen;
      return n;
    };

    long got = fill();
    if (got < 0) return kCodecReadError;
    if (got == 0) return flush() ? kCodecOk : kCodecWriteError;
    long ent = in_[inPos++];
    inCount_ = 1;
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
      const int c = in_[inPos++];
      ++inCount_;
      long fcode = (static_cast<long>(c) << kBits) + ent;
      long i = (static_cast<long>(c) << hshift) ^ ent;
      if (htab_[i] == fcode) {
        ent = codetab_[i];
        continue;
      }
      if (htab_[i] >= 0) {
        long disp = i == 0 ? 1 : kHashSize - i;
        bool found = false;
        for (;;) {
          if ((i -= disp) < 0) i += kHashSize;
          if (htab_[i] == fcode) {
            ent = codetab_[i];
            found = true;
            break;
          }
          if (htab_[i] < 0) break;
        }
        if (found) continue;
      }
      if (!output(ent)) return kCodecWriteError;
      ent = c;
      if (freeEnt_ < kMaxMaxCode) {
        codetab_[i] = static_cast<uint16_t>(freeEnt_++);
        htab_[i] = fcode;
      } else if (inCount_ >= checkpoint_) {
        if (!clearBlock()) return kCodecWriteError;
      }
    }
    if (!output(ent) || !output(-1) || !flush()) return kCodecWriteError;
    return stopped ? kCodecStopped : kCodecOk;
  }

 private:
  const Sink& sink_;
  Totals* totals_;
  std::array<int32_t, kHashSize> htab_{};
  std::array<uint16_t, kHashSize> codetab_{};
  std::array<unsigned char, kBufferSize> in_{};
  std::array<unsigned char, kBufferSize> out_{};
  size_t outLen_ = 0;
  unsigned char group_[kBits] = {};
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
  Expander(const Source& source, const Sink& sink, Totals* totals) : source_(source), sink_(sink), totals_(totals) {}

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
    if (!put(static_cast<unsigned char>(finChar))) return kCodecWriteError;
    for (;;) {
      got = nextCode(&code);
      if (got < 0) return got;
      if (got == 0) break;
      if (code == kClear && blockMode) {
        for (int c = 0; c < 256; ++c) prefix_[c] = 0;
        clearFlag_ = true;
        freeEnt_ = kFirst - 1;
        got = nextCode(&code);
        if (got < 0) return got;
        if (got == 0) break;
      }
      const long inCode = code;
      size_t top = 0;
      // A code not yet defined: the previous string and its first character.
      if (code >= freeEnt_) {
        if (code > freeEnt_) return kCodecDamaged;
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
        if (!put(stack_[--top])) return kCodecWriteError;
      if (freeEnt_ < maxMaxCode_) {
        prefix_[static_cast<size_t>(freeEnt_)] = static_cast<uint16_t>(oldCode);
        suffix_[static_cast<size_t>(freeEnt_)] = static_cast<unsigned char>(finChar);
        ++freeEnt_;
      }
      oldCode = inCode;
    }
    return finish();
  }

 private:
  int finish() { return flush() ? kCodecOk : kCodecWriteError; }

  bool put(unsigned char c) {
    out_[outLen_++] = c;
    return outLen_ < out_.size() || flush();
  }
  bool flush() {
    if (outLen_ == 0) return true;
    uint16_t sum = totals_->outputSum;
    for (size_t i = 0; i < outLen_; ++i) sum = static_cast<uint16_t>(sum + out_[i]);
    totals_->outputSum = sum;
    totals_->outputBytes += outLen_;
    const bool ok = !sink_ || sink_(out_.data(), outLen_);
    outLen_ = 0;
    return ok;
  }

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
  const Sink& sink_;
  Totals* totals_;
  std::array<uint16_t, kMaxMaxCode> prefix_{};
  std::array<unsigned char, kMaxMaxCode> suffix_{};
  std::array<unsigned char, kMaxMaxCode> stack_{};
  std::array<unsigned char, kBufferSize> in_{};
  std::array<unsigned char, kBufferSize> out_{};
  size_t inLen_ = 0, inPos_ = 0, outLen_ = 0;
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
  // The tables are large; kept off the stack of a worker thread.
  auto c = std::make_unique<Compressor>(sink, totals);
  return c->run(source, stop);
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
