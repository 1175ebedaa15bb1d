// Costs of the writes that must survive a kill: appends and rewrites of a
// shared table with a memo and three tags (as the forms write), and packing a
// million records into a new file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/scratch.h"
#include "engine/xbase.h"

namespace {

// Measures writes made one record at a time and the packing of a whole table, on tables created in
// the scratch folder. freshTable creates the common layout and leaves closing to its caller;
// fillRow derives a record's values from a number and puts them in the current buffer without
// writing it. The append and rewrite benchmarks add the memo and call d4write themselves, while
// the pack benchmark has its own layout without a memo. Building the tables stays out of the
// timings.
constexpr long kRows = 5'000;
constexpr long kPackRows = 1'000'000;

const FIELD4INFO kFields[] = {{"CODE", 'C', 10, 0, 0},  {"NAME", 'C', 40, 0, 0},
                              {"AMOUNT", 'N', 14, 2, 0}, {"DOCDATE", 'D', 8, 0, 0},
                              {"NOTE", 'M', 4, 0, 0},    {nullptr, 0, 0, 0, 0}};
const TAG4INFO kTags[] = {{"T1", "CODE", nullptr, 0, 0},
                          {"T2", "NAME+DTOS(DOCDATE)", nullptr, 0, 0},
                          {"T3", "AMOUNT", ".NOT.DELETED()", 0, 0},
                          {nullptr, nullptr, nullptr, 0, 0}};

void printError(CODE4*, const char* title, const char* text) { std::fprintf(stderr, "%s %s\n", title, text); }

struct Engine {
  CODE4 cb{};
  explicit Engine(int accessMode) {
    error4setReporter(printError);
    if (code4init(&cb, nullptr, kEngineVersion, kCode4Size) != 0) std::abort();
    cb.safety = 0;
    cb.autoOpen = 1;
    cb.accessMode = accessMode;
  }
  ~Engine() { code4initUndo(&cb); }
};

void fillRow(DATA4* d, long i) {
  char text[64];
  std::snprintf(text, sizeof text, "C%07ld", i);
  f4assign(d4field(d, "CODE"), text);
  // Scatters the names, so T2 gets its keys out of order while those of T1 ascend: i = 1, 2 and 13
  // give 7919, 15838 and 2947.
  std::snprintf(text, sizeof text, "Customer %ld", (i * 7919) % 100000);
  f4assign(d4field(d, "NAME"), text);
  f4assignDouble(d4field(d, "AMOUNT"), static_cast<double>(i % 1000) * 3.25);
  std::snprintf(text, sizeof text, "2024%02ld%02ld", i % 12 + 1, i % 28 + 1);
  f4assign(d4field(d, "DOCDATE"), text);
}

// A fresh shared table with its production index, opened in e.
DATA4* freshTable(Engine& e, const char* name) {
  std::string path = scratch().file(name);
  DATA4* d = d4create(&e.cb, path.c_str(), kFields, kTags);
  if (d == nullptr) std::abort();
  return d;
}

void BM_AppendSharedWithMemoAndTags(benchmark::State& state) {
  Engine e(OPEN4DENY_NONE);
  for (auto _ : state) {
    state.PauseTiming();
    // A new table for each pass, so that each one starts with empty tags and memo file.
    DATA4* d = freshTable(e, "APPEND.DBF");
    state.ResumeTiming();
    for (long i = 1; i <= kRows; ++i) {
      d4blank(d);
      fillRow(d, i);
      f4memoAssign(d4field(d, "NOTE"), "A note that every appended record carries.");
      if (d4write(d, 0, 0) != 0) state.SkipWithError("append failed");
    }
    state.PauseTiming();
    d4close(d);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_AppendSharedWithMemoAndTags)->Unit(benchmark::kMillisecond)->Iterations(3);

// Each rewrite changes a key and the memo (which outgrows its blocks).
void BM_RewriteSharedWithMemo(benchmark::State& state) {
  Engine e(OPEN4DENY_NONE);
  DATA4* d = freshTable(e, "REWRITE.DBF");
  for (long i = 1; i <= kRows; ++i) {
    d4blank(d);
    fillRow(d, i);
    f4memoAssign(d4field(d, "NOTE"), "short");
    d4write(d, 0, 0);
  }
  long round = 0;
  std::string memo = "m";
  for (auto _ : state) {
    ++round;
    // The memo is 71, 141 and 211 characters long in the three passes, up from the 5 of the
    // fixture.
    memo.append(70, 'x');
    for (long i = 1; i <= kRows; ++i) {
      d4go(d, i);
      // Adding round * 5000 changes CODE, NAME and DOCDATE, hence the keys of T1 and T2, but not
      // AMOUNT, as 5000 is a multiple of 1000. In the first pass record 1 goes from C0000001, 7919
      // and 20240202 to C0005001, 2919 and 20241018, still at 3.25.
      fillRow(d, i + round * kRows);
      f4memoAssign(d4field(d, "NOTE"), memo.c_str());
      if (d4write(d, i, 0) != 0) state.SkipWithError("rewrite failed");
    }
  }
  state.SetItemsProcessed(state.iterations() * kRows);
  d4close(d);
}
BENCHMARK(BM_RewriteSharedWithMemo)->Unit(benchmark::kMillisecond)->Iterations(3);

// A million records, one in ten deleted, packed with the table exclusive.
void BM_PackMillion(benchmark::State& state) {
  Engine e(OPEN4DENY_RW);
  e.cb.optimize = 1;
  e.cb.optimizeWrite = 1;
  const FIELD4INFO fields[] = {{"CODE", 'C', 10, 0, 0}, {"NAME", 'C', 60, 0, 0},
                               {"AMOUNT", 'N', 14, 2, 0}, {nullptr, 0, 0, 0, 0}};
  const TAG4INFO tags[] = {{"P1", "CODE", nullptr, 0, 0}, {nullptr, nullptr, nullptr, 0, 0}};
  for (auto _ : state) {
    state.PauseTiming();
    std::string path = scratch().file("PACK.DBF");
    // Created without tags and indexed once after the fill, which spares updating P1 at each of a
    // million appends.
    DATA4* d = d4create(&e.cb, path.c_str(), fields, nullptr);
    if (d == nullptr) std::abort();
    char text[32];
    for (long i = 1; i <= kPackRows; ++i) {
      d4blank(d);
      std::snprintf(text, sizeof text, "P%07ld", i);
      f4assign(d4field(d, "CODE"), text);
      f4assign(d4field(d, "NAME"), "A name of sixty characters at most, blank-padded");
      f4assignDouble(d4field(d, "AMOUNT"), static_cast<double>(i));
      // The first byte of the record buffer is the deletion flag. It is set before d4write so that
      // the record reaches the file already marked.
      if (i % 10 == 0) d4record(d)[0] = '*';
      d4write(d, 0, 0);
    }
    if (i4create(d, nullptr, tags) == nullptr) std::abort();
    state.ResumeTiming();
    if (d4pack(d) != 0) state.SkipWithError("pack failed");
    state.PauseTiming();
    // Records 10, 20 and so on up to 1,000,000 were marked, 100,000 in all, so 900,000 must
    // remain.
    if (d4recCount(d) != kPackRows - kPackRows / 10) state.SkipWithError("wrong count after pack");
    d4close(d);
    state.ResumeTiming();
  }
  // The rate counts the records going into the pack, not those left after it.
  state.SetItemsProcessed(state.iterations() * kPackRows);
}
BENCHMARK(BM_PackMillion)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
