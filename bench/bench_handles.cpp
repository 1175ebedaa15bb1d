// Several handles of one indexed table in one process, as the program has
// them (the global engine and every open form each open the table): what a
// new handle's seeks cost while another handle of the file has its index
// pages in memory, and the memory that N warmed handles take.
//
// The table has 200,000 records and a character tag whose pages fit the
// default index page cache, so a warmed cache answers every seek.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/scratch.h"
#include "engine/xbase.h"

namespace {

constexpr long kRecords = 200'000;
constexpr int kSeeks = 20'000;

const FIELD4INFO kFields[] = {{"CODE", 'C', 10, 0, 0}, {"AMT", 'N', 12, 2, 0}, {"NAME", 'C', 30, 0, 0},
                              {nullptr, 0, 0, 0, 0}};
const TAG4INFO kTags[] = {{"CODE", "CODE", nullptr, 0, 0}, {nullptr, nullptr, nullptr, 0, 0}};

std::string codeOf(long n) {
  char b[16];
  std::snprintf(b, sizeof b, "C%08ld", n * 7919 % 1'000'003);
  return b;
}

void printError(CODE4*, const char* title, const char* text) { std::fprintf(stderr, "%s %s\n", title, text); }

// One engine (a form's or the global one) with the table open shared.
struct Handle {
  CODE4 cb{};
  DATA4* d = nullptr;
  explicit Handle(const std::string& table) {
    error4setReporter(printError);
    if (code4init(&cb, nullptr, kEngineVersion, kCode4Size) != 0) std::abort();
    cb.autoOpen = 1;
    cb.singleOpen = 0;
    cb.lockAttempts = -1;
    d = d4open(&cb, table.c_str());
    if (d == nullptr) std::abort();
    d4tagSelect(d, d4tag(d, "CODE"));
  }
  ~Handle() { code4initUndo(&cb); }
  // Seeks the keys, each found.
  bool seekAll(const std::vector<std::string>& keys) {
    for (const std::string& k : keys)
      if (d4seek(d, k.c_str()) != 0) return false;
    return true;
  }
};

const std::string& table() {
  static const std::string path = [] {
    std::string p = scratch().file("HANDLES.DBF");
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    cb.safety = 0;
    cb.accessMode = OPEN4DENY_RW;
    cb.optimize = cb.optimizeWrite = 1;
    DATA4* d = d4create(&cb, p.c_str(), kFields, nullptr);
    if (d == nullptr) std::abort();
    for (long i = 1; i <= kRecords; ++i) {
      d4blank(d);
      f4assign(d4field(d, "CODE"), codeOf(i).c_str());
      f4assignDouble(d4field(d, "AMT"), static_cast<double>(i % 100'000) / 100.0);
      f4assign(d4field(d, "NAME"), "customer");
      if (d4write(d, 0, 0) != 0) std::abort();
    }
    if (i4create(d, nullptr, kTags) == nullptr) std::abort();
    code4initUndo(&cb);
    return p;
  }();
  return path;
}

const std::vector<std::string>& allKeys() {
  static const std::vector<std::string> keys = [] {
    std::vector<std::string> k;
    for (long i = 1; i <= kRecords; ++i) k.push_back(codeOf(i));
    return k;
  }();
  return keys;
}

const std::vector<std::string>& randomKeys() {
  static const std::vector<std::string> keys = [] {
    std::vector<std::string> k;
    std::mt19937 rng(3);
    for (int i = 0; i < kSeeks; ++i) k.push_back(codeOf(1 + static_cast<long>(rng() % kRecords)));
    return k;
  }();
  return keys;
}

// A handle opened anew (a form coming up), 20,000 random seeks, closed;
// with arg 1 another handle of the file stays open with its pages read.
// "reads_per_seek": read calls per seek (the counter and the record are
// read on every seek in shared use; the rest are index pages).
void BM_NewHandleSeeks(benchmark::State& state) {
  const bool warmOther = state.range(0) != 0;
  state.SetLabel(warmOther ? "another handle open and warm" : "alone");
  std::unique_ptr<Handle> other;
  if (warmOther) {
    other = std::make_unique<Handle>(table());
    if (!other->seekAll(allKeys())) return state.SkipWithError("seek failed");
  }
  long reads = 0;
  for (auto _ : state) {
    const long before = readCalls();
    Handle h(table());
    if (!h.seekAll(randomKeys())) return state.SkipWithError("seek failed");
    reads += readCalls() - before;
  }
  state.counters["reads_per_seek"] = static_cast<double>(reads) / static_cast<double>(state.iterations() * kSeeks);
  state.SetItemsProcessed(state.iterations() * kSeeks);
}
BENCHMARK(BM_NewHandleSeeks)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// N handles, each seeking every key once: the heap they hold afterwards
// ("held_MB", bytes in use above those before) and the time of the seeks.
void BM_WarmHandlesMemory(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  table();
  allKeys();
  double held = 0;
  for (auto _ : state) {
    const size_t before = mallinfo2().uordblks;
    std::vector<std::unique_ptr<Handle>> handles;
    for (int i = 0; i < n; ++i) {
      handles.push_back(std::make_unique<Handle>(table()));
      if (!handles.back()->seekAll(allKeys())) return state.SkipWithError("seek failed");
    }
    held = static_cast<double>(mallinfo2().uordblks - before) / (1024.0 * 1024.0);
  }
  state.counters["held_MB"] = held;
  state.SetItemsProcessed(state.iterations() * n * kRecords);
}
BENCHMARK(BM_WarmHandlesMemory)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
