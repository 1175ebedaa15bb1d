// Table throughput with the table opened exclusively: appending a million
// records of about 200 bytes, reading them in record order and at random
// through the engine, and the same sequential read done with plain buffered
// I/O as the yardstick the engine's record order read is measured against.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "engine/xbase.h"
#include "bench/scratch.h"

namespace {

// Measures one table layout written whole by fillTable, then read back in several ways. fillTable
// is both the timed work of the append benchmark and the untimed fixture behind readTable, whose
// file the read benchmarks share. Readers fetch that path before setting up an engine of their
// own. Each adds a byte of CODE and the value of AMOUNT to a sum, so the decoding cannot be
// dropped, and the sequential ones check their count so that a short read shows as an error.
constexpr long kRecords = 1'000'000;
constexpr long kRandomReads = 100'000;
constexpr size_t kBlock = 64 * 1024;

// 1 + 10 + 9 + 60 + 80 + 14 + 10 + 8 + 8 = 200 bytes a record.
const FIELD4INFO kFields[] = {
    {"CODE", 'C', 10, 0, 0},    {"BRANCH", 'C', 9, 0, 0}, {"NAME", 'C', 60, 0, 0},
    {"ADDRESS", 'C', 80, 0, 0}, {"AMOUNT", 'N', 14, 2, 0}, {"QTY", 'N', 10, 3, 0},
    {"DOCDATE", 'D', 8, 0, 0},  {"DUEDATE", 'D', 8, 0, 0}, {nullptr, 0, 0, 0, 0}};


void printError(CODE4*, const char* title, const char* text) { std::fprintf(stderr, "%s %s\n", title, text); }

// An engine set up as the batch jobs use it: exclusive, buffered.
struct Engine {
  CODE4 cb{};
  Engine() {
    error4setReporter(printError);
    if (code4init(&cb, nullptr, kEngineVersion, kCode4Size) != 0) std::abort();
    // The append benchmark creates the same path in each pass; with safety off d4create replaces
    // the file already there.
    cb.safety = 0;
    cb.autoOpen = 0;
    cb.accessMode = OPEN4DENY_RW;
    cb.optimize = 1;
    cb.optimizeWrite = 1;
  }
  ~Engine() { code4initUndo(&cb); }
};

// Appends kRecords records; false when the engine refused one.
bool fillTable(CODE4* cb, const std::string& path) {
  DATA4* d = d4create(cb, path.c_str(), kFields, nullptr);
  if (d == nullptr) return false;
  FIELD4* code = d4field(d, "CODE");
  FIELD4* branch = d4field(d, "BRANCH");
  FIELD4* name = d4field(d, "NAME");
  FIELD4* address = d4field(d, "ADDRESS");
  FIELD4* amount = d4field(d, "AMOUNT");
  FIELD4* qty = d4field(d, "QTY");
  FIELD4* docdate = d4field(d, "DOCDATE");
  FIELD4* duedate = d4field(d, "DUEDATE");
  char text[96];
  bool ok = true;
  for (long i = 1; i <= kRecords && ok; ++i) {
    d4blank(d);
    std::snprintf(text, sizeof text, "C%07ld", i);
    f4assign(code, text);
    f4assign(branch, i % 2 ? "HQ" : "BR01");
    std::snprintf(text, sizeof text, "Customer \xC1\xA1\xC3\xD2\xA4\xC1 number %ld", i);
    f4assign(name, text);
    f4assign(address, "99 Moo 4, Sukhumvit Road, Bangkok 10110");
    // Runs from -5000.00 to 131998.63 (99999 * 1.37 - 5000), so negative amounts occur and all fit
    // the 14 characters.
    f4assignDouble(amount, static_cast<double>(i % 100000) * 1.37 - 5000.0);
    f4assignDouble(qty, static_cast<double>(i % 997) / 8.0);
    // Days stop at 28, so the date exists in any month: i = 1 gives 20240202, i = 12 gives
    // 20240113.
    std::snprintf(text, sizeof text, "2024%02ld%02ld", i % 12 + 1, i % 28 + 1);
    f4assign(docdate, text);
    f4assign(duedate, text);
    ok = d4write(d, 0, 0) == 0;
  }
  // The close comes first so that it also runs after a refused append; a failed close counts as
  // failure too.
  return d4close(d) == 0 && ok;
}

// The table the read benchmarks share, made once.
const std::string& readTable() {
  // The initialiser runs on the first call only. Its engine is undone as the lambda returns, so
  // the exclusive use has ended before a benchmark opens the file.
  static const std::string path = [] {
    std::string p = scratch().file("READ.DBF");
    Engine e;
    if (!fillTable(&e.cb, p)) std::abort();
    return p;
  }();
  return path;
}

void BM_AppendExclusive(benchmark::State& state) {
  Engine e;
  const std::string path = scratch().file("APPEND.DBF");
  for (auto _ : state) {
    // Create and close are inside the timing, so writes still buffered at the close are paid for.
    if (!fillTable(&e.cb, path)) state.SkipWithError("append failed");
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
  state.SetBytesProcessed(state.iterations() * kRecords * 200);
}
BENCHMARK(BM_AppendExclusive)->Unit(benchmark::kMillisecond)->Iterations(3);

// Exclusive (buffered) and shared.
void BM_ReadSequentialEngine(benchmark::State& state) {
  const std::string& path = readTable();
  Engine e;
  // Must come before d4open, which takes the mode from cb.
  e.cb.accessMode = static_cast<int>(state.range(0));
  state.SetLabel(e.cb.accessMode == OPEN4DENY_RW ? "exclusive" : "shared");
  DATA4* d = d4open(&e.cb, path.c_str());
  if (d == nullptr) {
    state.SkipWithError("open failed");
    return;
  }
  FIELD4* code = d4field(d, "CODE");
  FIELD4* amount = d4field(d, "AMOUNT");
  long records = 0;
  for (auto _ : state) {
    double sum = 0;
    long n = 0;
    // A nonzero code ends the walk, end of file and error alike; the count below tells them apart.
    for (int rc = d4top(d); rc == 0; rc = d4skip(d, 1)) {
      sum += static_cast<unsigned char>(f4str(code)[1]);
      sum += f4double(amount);
      ++n;
    }
    benchmark::DoNotOptimize(sum);
    records += n;
    if (n != kRecords) state.SkipWithError("short walk");
  }
  state.SetItemsProcessed(records);
  d4close(d);
}
BENCHMARK(BM_ReadSequentialEngine)->Unit(benchmark::kMillisecond)->Arg(OPEN4DENY_RW)->Arg(OPEN4DENY_NONE);

// Exclusive (buffered) and, for comparison, shared (one read per record).
void BM_ReadRandomEngine(benchmark::State& state) {
  const std::string& path = readTable();
  Engine e;
  e.cb.accessMode = static_cast<int>(state.range(0));
  state.SetLabel(e.cb.accessMode == OPEN4DENY_RW ? "exclusive" : "shared");
  DATA4* d = d4open(&e.cb, path.c_str());
  if (d == nullptr) {
    state.SkipWithError("open failed");
    return;
  }
  FIELD4* code = d4field(d, "CODE");
  FIELD4* amount = d4field(d, "AMOUNT");
  // The fixed seed gives the exclusive and the shared run the same sequence. Both ends are
  // included, as record numbers start at 1, and numbers may repeat.
  std::mt19937 rng(20240315);
  std::uniform_int_distribution<long> pick(1, kRecords);
  std::vector<long> order(kRandomReads);
  for (long& r : order) r = pick(rng);
  for (auto _ : state) {
    double sum = 0;
    for (long r : order) {
      if (d4go(d, r) != 0) state.SkipWithError("go failed");
      sum += static_cast<unsigned char>(f4str(code)[1]);
      sum += f4double(amount);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kRandomReads);
  d4close(d);
}
BENCHMARK(BM_ReadRandomEngine)->Unit(benchmark::kMillisecond)->Arg(OPEN4DENY_RW)->Arg(OPEN4DENY_NONE);

// The yardstick: fread in 64 KB blocks, the same two fields copied out and
// the number parsed, as f4str and f4double do.
void BM_ReadSequentialPlain(benchmark::State& state) {
  const std::string& path = readTable();
  long records = 0;
  for (auto _ : state) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
      state.SkipWithError("open failed");
      return;
    }
    unsigned char head[32];
    if (std::fread(head, 1, sizeof head, f) != sizeof head) state.SkipWithError("short header");
    // Low byte first: 1,000,000 is stored as 40 42 0F 00 hex. The top byte is widened before the
    // shift because 128 or more shifted by 24 does not fit an int.
    const long count = head[4] | head[5] << 8 | head[6] << 16 | static_cast<long>(head[7]) << 24;
    const size_t headerLen = head[8] | head[9] << 8;
    const size_t width = head[10] | head[11] << 8;
    // Byte 0 of a record is the deletion flag, so CODE starts at 1 and AMOUNT at 160. These
    // offsets must follow any change to kFields.
    const size_t codeAt = 1, amountAt = 1 + 10 + 9 + 60 + 80;
    std::fseek(f, static_cast<long>(headerLen), SEEK_SET);
    // Room for a full block behind a carried part, which is shorter than one record.
    std::vector<char> block(kBlock + width);
    size_t carried = 0;
    long n = 0;
    double sum = 0;
    char codeText[11], amountText[15];
    while (n < count) {
      size_t got = std::fread(block.data() + carried, 1, kBlock, f);
      if (got == 0) break;
      size_t have = carried + got, at = 0;
      // Takes whole records only, and stops at the header's count so that bytes after the last
      // record are not parsed.
      for (; at + width <= have && n < count; at += width, ++n) {
        std::memcpy(codeText, block.data() + at + codeAt, 10);
        codeText[10] = 0;
        std::memcpy(amountText, block.data() + at + amountAt, 14);
        amountText[14] = 0;
        sum += static_cast<unsigned char>(codeText[1]);
        sum += std::strtod(amountText, nullptr);
      }
      // The first 65536 bytes hold 327 records of 200; the 136 bytes left move to the front and
      // the next block is read in behind them, completing the split record.
      carried = have - at;
      std::memmove(block.data(), block.data() + at, carried);
    }
    std::fclose(f);
    benchmark::DoNotOptimize(sum);
    records += n;
    if (n != kRecords) state.SkipWithError("short read");
  }
  state.SetItemsProcessed(records);
}
BENCHMARK(BM_ReadSequentialPlain)->Unit(benchmark::kMillisecond);

}  // namespace
