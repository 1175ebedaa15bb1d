// Expression evaluation speed: the index key CUSCOD+DTOS(DOCDAT)+DOCNUM on
// one record again and again, and over a table of 1,000,000 records walked in
// record order (with the bare walk alongside, to see the evaluation's share).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/xbase.h"

namespace {

constexpr long kRecords = 1000000;
// Three fixed widths, 10 + 8 + 12, make a key of 30 characters.
const char* const kKey = "CUSCOD+DTOS(DOCDAT)+DOCNUM";

// One table for the whole run, built on first use and removed at exit.
struct Table {
  std::string folder;
  CODE4 cb{};
  DATA4* d = nullptr;

  Table() {
    char tmpl[] = "/tmp/bench_expr_XXXXXX";
    folder = mkdtemp(tmpl) ? tmpl : "/tmp";
    if (code4init(&cb, nullptr, kEngineVersion, kCode4Size) != 0) std::abort();
    cb.safety = 0;
    // Set before d4create, as the access mode applies to tables opened after it: the table is held
    // exclusively, and no other user's changes or locks enter the timings.
    cb.accessMode = OPEN4DENY_RW;
    const FIELD4INFO fields[] = {{"CUSCOD", 'C', 10, 0, 0}, {"DOCDAT", 'D', 8, 0, 0},
                                 {"DOCNUM", 'C', 12, 0, 0}, {"NETAMT", 'N', 14, 2, 0},
                                 {nullptr, 0, 0, 0, 0}};
    d = d4create(&cb, (folder + "/ARTRN").c_str(), fields, nullptr);
    if (d == nullptr) std::abort();
    // Lets the engine hold back writes during the load; the d4flush after the loop puts them out
    // before anything is measured.
    d4optimizeWrite(d, 1);
    // Looked up once here rather than by name for each of the million records.
    FIELD4* cuscod = d4field(d, "CUSCOD");
    FIELD4* docdat = d4field(d, "DOCDAT");
    FIELD4* docnum = d4field(d, "DOCNUM");
    FIELD4* netamt = d4field(d, "NETAMT");
    char text[32];
    for (long i = 0; i < kRecords; ++i) {
      d4blank(d);
      // The remainder spreads the records over 50,000 customers with 20 records each. i = 0
      // becomes record 1, the one the single-record benchmarks stand on: "C00000", "20240101",
      // "IV0000000000" and the amount 0.
      std::snprintf(text, sizeof text, "C%05ld", i % 50000);
      f4assign(cuscod, text);
      std::snprintf(text, sizeof text, "2024%02ld%02ld", i % 12 + 1, i % 28 + 1);
      f4assign(docdat, text);
      std::snprintf(text, sizeof text, "IV%010ld", i);
      f4assign(docnum, text);
      f4assignDouble(netamt, static_cast<double>(i % 1000) * 1.25);
      if (d4write(d, 0, 0) != 0) std::abort();
    }
    d4flush(d);
    d4optimize(d, 1);
  }
  ~Table() {
    code4initUndo(&cb);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
};

// All benchmarks share this table and its current record, so each must position it for itself
// before evaluating.
Table& table() {
  static Table t;
  return t;
}

void BM_KeyOnOneRecord(benchmark::State& state) {
  Table& t = table();
  d4go(t.d, 1);
  // Parsed once outside the loop, so only the evaluation is timed. The expression belongs to the
  // shared table and is freed at the end of each benchmark.
  EXPR4* e = expr4parse(t.d, kKey);
  if (e == nullptr) std::abort();
  char* result = nullptr;
  for (auto _ : state) {
    // Both the return value and the text pointer are handed to DoNotOptimize, or the compiler
    // might drop work whose result nobody reads.
    benchmark::DoNotOptimize(expr4vary(e, &result));
    benchmark::DoNotOptimize(result);
  }
  state.SetItemsProcessed(state.iterations());
  expr4free(e);
}
BENCHMARK(BM_KeyOnOneRecord);

// Like BM_KeyOnOneRecord but through expr4key, the call the table walk uses, so its time per item
// can be set against the walk's.
void BM_IndexKeyOnOneRecord(benchmark::State& state) {
  Table& t = table();
  d4go(t.d, 1);
  EXPR4* e = expr4parse(t.d, kKey);
  if (e == nullptr) std::abort();
  char* key = nullptr;
  for (auto _ : state) {
    benchmark::DoNotOptimize(expr4key(e, &key));
    benchmark::DoNotOptimize(key);
  }
  state.SetItemsProcessed(state.iterations());
  expr4free(e);
}
BENCHMARK(BM_IndexKeyOnOneRecord);

void BM_QueryOnOneRecord(benchmark::State& state) {
  Table& t = table();
  d4go(t.d, 1);
  // Record 1 has a code beginning with "C0", the date 20240101 and the amount 0, so the last two
  // comparisons are met exactly at their limits.
  EXPR4* e = expr4parse(t.d, "CUSCOD='C0'.AND.DTOS(DOCDAT)>='20240101'.AND.NETAMT>=0");
  if (e == nullptr) std::abort();
  for (auto _ : state) benchmark::DoNotOptimize(expr4true(e));
  state.SetItemsProcessed(state.iterations());
  expr4free(e);
}
BENCHMARK(BM_QueryOnOneRecord);

// Walks all records; with evaluate set, takes the key of each.
void walk(benchmark::State& state, bool evaluate) {
  Table& t = table();
  EXPR4* e = expr4parse(t.d, kKey);
  if (e == nullptr) std::abort();
  char* key = nullptr;
  // Counts over all iterations, so it goes to SetItemsProcessed as it is: three passes give
  // 3,000,000. Multiplying by the iterations would count them twice.
  long records = 0;
  for (auto _ : state) {
    // No tag is selected, so d4skip goes in record order. A nonzero code from either call ends the
    // pass, normally the end of the file.
    for (int rc = d4top(t.d); rc == 0; rc = d4skip(t.d, 1)) {
      if (evaluate) benchmark::DoNotOptimize(expr4key(e, &key));
      ++records;
    }
  }
  state.SetItemsProcessed(records);
  expr4free(e);
}

// Both run the same loop and differ only in the expr4key call, so the difference of their times,
// divided by a million, is the cost of one key.
void BM_WalkWithKeys(benchmark::State& state) { walk(state, true); }
void BM_WalkOnly(benchmark::State& state) { walk(state, false); }
BENCHMARK(BM_WalkWithKeys)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkOnly)->Unit(benchmark::kMillisecond);

}  // namespace
