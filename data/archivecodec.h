// The compress 4.0 codec of the archive's compressed entries, over byte
// sources and sinks: 12-bit codes in block mode are written; streams of up
// to 12 bits are read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace backup::codec {

// Bytes into buf, at most cap: the count, 0 at the end, -1 on error.
using Source = std::function<long(unsigned char* buf, size_t cap)>;
// false on a write error.
using Sink = std::function<bool(const unsigned char* buf, size_t len)>;
// Asked before each buffer of input after the first; true stops the
// compression, which then finishes its output as at the end.
using StopCheck = std::function<bool()>;

struct Totals {
  uint16_t inputSum = 0;
  uint16_t outputSum = 0;
  uint64_t inputBytes = 0;
  uint64_t outputBytes = 0;
};

enum CodecResult {
  kCodecOk = 0,
  kCodecReadError = -1,
  kCodecWriteError = -2,
  kCodecBadMagic = -3,   // message 2714
  kCodecTooWide = -4,    // message 2715; *width gets the width found
  kCodecDamaged = -5,    // the codes could not be expanded
  kCodecStopped = -6,
};

// sum plus the bytes of p, modulo 65536: the archive's checksum.
uint16_t AddBytes(uint16_t sum, const unsigned char* p, size_t n);

// Compresses source into sink: header 1F 9D 8C, then the codes.
int Compress(const Source& source, const Sink& sink, const StopCheck& stop, Totals* totals);

// Input handed over in place: *data gets the next piece, which stays valid
// until the next call; the count, 0 at the end, -1 on error.
using PieceSource = std::function<long(const unsigned char** data)>;
// As Compress over pieces. The input sum is left to the source when
// sumInput is false (totals->inputSum stays as it is): a reader on a
// thread of its own sums what it reads.
int CompressPieces(const PieceSource& source, const Sink& sink, const StopCheck& stop, Totals* totals,
                   bool sumInput);
// Expands source (exactly the stored bytes) into sink (may be null: only
// summed and counted). *width gets the header's width.
int Expand(const Source& source, const Sink& sink, Totals* totals, int* width);

}  // namespace backup::codec
