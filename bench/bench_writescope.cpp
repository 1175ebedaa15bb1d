// The price of an all-or-nothing save: a save of 20 rewrites and 10 appends
// on a shared table with a memo and two tags, through a write scope (before-
// images flushed to the undo file, locks held to the end) against the same
// writes straight through the engine.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/scratch.h"
#include "data/writescope.h"
#include "engine/xbase.h"

namespace {

constexpr long kRecords = 2000;
constexpr int kRewrites = 20;
constexpr int kAppends = 10;

const FIELD4INFO kFields[] = {{"DOCNUM", 'C', 12, 0, 0}, {"CUSCOD", 'C', 10, 0, 0}, {"NAME", 'C', 60, 0, 0},
                              {"ADDRESS", 'C', 80, 0, 0}, {"AMOUNT", 'N', 14, 2, 0}, {"DOCDAT", 'D', 8, 0, 0},
                              {"NOTE", 'M', 10, 0, 0},     {nullptr, 0, 0, 0, 0}};
const TAG4INFO kTags[] = {{"DOCNUM", "DOCNUM", nullptr, 0, 0},
                          {"CUSCOD", "CUSCOD+DTOS(DOCDAT)", ".NOT.DELETED()", 0, 0},
                          {nullptr, nullptr, nullptr, 0, 0}};

void printError(CODE4*, const char* title, const char* text) { std::fprintf(stderr, "%s %s\n", title, text); }

// A table as a company keeps it, opened as the program opens it: shared,
// one lock try, indexes opened by name.
struct Table {
  CODE4 cb{};
  DATA4* d = nullptr;
  explicit Table(const char* name) {
    error4setReporter(printError);
    if (code4init(&cb, nullptr, kEngineVersion, kCode4Size) != 0) std::abort();
    cb.safety = 0;
    cb.autoOpen = 0;
    cb.lockAttempts = 1;
    cb.unlockAuto = 0;
    std::string path = scratch().file(name);
    d = d4create(&cb, path.c_str(), kFields, kTags);
    if (d == nullptr) std::abort();
    for (long i = 1; i <= kRecords; ++i) fill(i);
    d4close(d);
    d = d4open(&cb, path.c_str());
    if (d == nullptr || i4open(d, path.c_str()) == nullptr) std::abort();
  }
  ~Table() { code4initUndo(&cb); }

  void fill(long i) {
    char text[32];
    d4blank(d);
    std::snprintf(text, sizeof text, "IV%08ld", i);
    f4assign(d4field(d, "DOCNUM"), text);
    std::snprintf(text, sizeof text, "C%05ld", i % 300);
    f4assign(d4field(d, "CUSCOD"), text);
    f4assign(d4field(d, "NAME"), "Customer name of some length");
    f4assign(d4field(d, "DOCDAT"), "20240115");
    f4assignDouble(d4field(d, "AMOUNT"), static_cast<double>(i) * 1.25);
    f4memoAssign(d4field(d, "NOTE"), "a note of the document");
    if (d4append(d) != 0) std::abort();
  }
};

// One save: rewrites spread over the table, then appends.
template <typename Write, typename Append>
void save(Table& t, long round, Write write, Append append) {
  for (int i = 0; i < kRewrites; ++i) {
    long rec = 1 + (round * 97 + i * 89) % kRecords;
    d4go(t.d, rec);
    d4lock(t.d, rec);
    f4assignDouble(d4field(t.d, "AMOUNT"), static_cast<double>(round + i));
    if (write(t.d, rec) != 0) std::abort();
  }
  for (int i = 0; i < kAppends; ++i) {
    d4blank(t.d);
    f4assign(d4field(t.d, "DOCNUM"), "NEW");
    f4assign(d4field(t.d, "CUSCOD"), "C00001");
    f4assignDouble(d4field(t.d, "AMOUNT"), static_cast<double>(i));
    d4lockAppend(t.d);
    if (append(t.d) != 0) std::abort();
    d4unlockAppend(t.d);
  }
}

void BM_SaveWithoutScope(benchmark::State& state) {
  Table t("PLAIN");
  long round = 0;
  for (auto _ : state) {
    save(t, round++, [](DATA4* d, long rec) { return d4write(d, rec, 0); }, [](DATA4* d) { return d4append(d); });
    d4unlock(t.d);
  }
}
BENCHMARK(BM_SaveWithoutScope)->Unit(benchmark::kMicrosecond);

void BM_SaveInScope(benchmark::State& state) {
  Table t("SCOPED");
  const std::string folder = scratch().file("");
  long round = 0;
  for (auto _ : state) {
    WriteScope scope(folder.c_str());
    save(t, round++, [&](DATA4* d, long rec) { return scope.Write(d, rec); },
         [&](DATA4* d) { return scope.Append(d); });
    if (scope.Commit() != 0) std::abort();
  }
}
BENCHMARK(BM_SaveInScope)->Unit(benchmark::kMicrosecond);

}  // namespace
