// compress 4.0 with 12-bit codes. The compressor keeps that program's
// output routine (a code group is written whole when the width grows or the
// table is cleared, the ratio check every 10,000 input bytes once the table
// is full), so standard expanders read what it writes.
#include "data/archivecodec.h"

#include <archive.h>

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
constexpr size_t kBufferSize = 7680;

long maxCode(int bits) { return (1L << bits) - 1; }

class Compressor {
 public:
  Compressor(const Sink& sink, Totals* totals) : sink_(sink), totals_(totals) {}

  bool put(const unsigned char* p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      out_[outLen_++] = p[i];
      if (outLen_ == out_.size() && !flush()) return false;
    }
    return true;
  }
  bool flush() {
    if (outLen_ == 0) return true;
    for (size_t i = 0; i < outLen_; ++i) totals_->outputSum = static_cast<uint16_t>(totals_->outputSum + out_[i]);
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

    std::array<unsigned char, kBufferSize> in{};
    size_t inLen = 0, inPos = 0;
    bool ended = false;
    auto next = [&](int* c) -> int {
      if (inPos == inLen) {
        if (ended) return 0;
        long n = source(in.data(), in.size());
        if (n < 0) return -1;
        if (n == 0) {
          ended = true;
          return 0;
        }
        inLen = static_cast<size_t>(n);
        inPos = 0;
        for (size_t i = 0; i < inLen; ++i) totals_->inputSum = static_cast<uint16_t>(totals_->inputSum + in[i]);
        totals_->inputBytes += inLen;
      }
      *c = in[inPos++];
      return 1;
    };

    int c = 0;
    int got = next(&c);
    if (got < 0) return kCodecReadError;
    if (got == 0) return flush() ? kCodecOk : kCodecWriteError;
    long ent = c;
    inCount_ = 1;
    bool stopped = false;
    for (;;) {
      if (stop && stop()) {
        stopped = true;
        break;
      }
      got = next(&c);
      if (got < 0) return kCodecReadError;
      if (got == 0) break;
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

// What libarchive reads: the header bytes already taken, then the source.
struct Feed {
  const Source* source;
  unsigned char head[3];
  bool headGiven = false;
  std::array<unsigned char, kBufferSize> buf{};
  bool failed = false;
};

la_ssize_t feedRead(struct archive*, void* data, const void** out) {
  auto* f = static_cast<Feed*>(data);
  if (!f->headGiven) {
    f->headGiven = true;
    *out = f->head;
    return 3;
  }
  long n = (*f->source)(f->buf.data(), f->buf.size());
  if (n < 0) {
    f->failed = true;
    return -1;
  }
  *out = f->buf.data();
  return n;
}

}  // namespace

int Compress(const Source& source, const Sink& sink, const StopCheck& stop, Totals* totals) {
  // The tables are large; kept off the stack of a worker thread.
  auto c = std::make_unique<Compressor>(sink, totals);
  return c->run(source, stop);
}

int Expand(const Source& source, const Sink& sink, Totals* totals, int* width) {
  Feed feed;
  feed.source = &source;
  size_t got = 0;
  while (got < 3) {
    long n = source(feed.head + got, 3 - got);
    if (n < 0) return kCodecReadError;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  if (got < 3 || feed.head[0] != 0x1f || feed.head[1] != 0x9d) return kCodecBadMagic;
  if (width) *width = feed.head[2] & 0x1f;
  if ((feed.head[2] & 0x1f) > kBits) return kCodecTooWide;

  struct archive* a = archive_read_new();
  if (a == nullptr) return kCodecDamaged;
  archive_read_support_filter_compress(a);
  archive_read_support_format_raw(a);
  int rc = kCodecOk;
  if (archive_read_open(a, &feed, nullptr, feedRead, nullptr) != ARCHIVE_OK) {
    rc = feed.failed ? kCodecReadError : kCodecDamaged;
  } else {
    struct archive_entry* entry = nullptr;
    if (archive_read_next_header(a, &entry) != ARCHIVE_OK) {
      rc = feed.failed ? kCodecReadError : kCodecDamaged;
    } else {
      std::array<unsigned char, kBufferSize> out{};
      for (;;) {
        la_ssize_t n = archive_read_data(a, out.data(), out.size());
        if (n == 0) break;
        if (n < 0) {
          rc = feed.failed ? kCodecReadError : kCodecDamaged;
          break;
        }
        for (la_ssize_t i = 0; i < n; ++i) totals->outputSum = static_cast<uint16_t>(totals->outputSum + out[i]);
        totals->outputBytes += static_cast<uint64_t>(n);
        if (sink && !sink(out.data(), static_cast<size_t>(n))) {
          rc = kCodecWriteError;
          break;
        }
      }
    }
  }
  archive_read_free(a);
  return rc;
}

}  // namespace backup::codec
