// Counting the records that meet a condition (CountFilterMatches) over a
// million records, beside a plain scan that reads every record and tests
// the field itself. Aim: within twice the plain scan.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "bench/scratch.h"
#include "forms/runlog.h"

namespace {

// Table builds the file on its first call and opens a new handle on it at every call, so the
// benchmarks share the data but not the engine state. Each one counts the records whose RECTYP is
// '9', holds the result of its last pass against the known share, and undoes its own CODE4 at the
// end.
constexpr long kRecords = 1000000;

DATA4* Table(CODE4& cb) {
  static std::string path;
  if (path.empty()) {
    path = scratch().file("COUNT.DBF");
    CODE4 make{};
    code4init(&make, nullptr, kEngineVersion, kCode4Size);
    make.safety = 0;
    static const FIELD4INFO fields[] = {
        {"RECTYP", 'C', 1, 0, 0}, {"CODE", 'C', 10, 0, 0}, {"AMT", 'N', 12, 2, 0}, {nullptr, 0, 0, 0, 0}};
    DATA4* d = d4create(&make, path.c_str(), fields, nullptr);
    if (d == nullptr) std::abort();
    d4close(d);
    code4initUndo(&make);
    Bulk bulk(path);
    for (long i = 0; i < kRecords; ++i) {
      bulk.blank();
      // The digits 0 to 9 repeat, so the records at i = 9, 19, 29 and so on get '9': 100,000 of
      // the 1,000,000, which is the total both benchmarks check.
      bulk.set("RECTYP", std::string(1, static_cast<char>('0' + i % 10)));
      bulk.set("CODE", std::to_string(i));
      bulk.set("AMT", static_cast<double>(i % 1000));
      bulk.append();
    }
  }
  code4init(&cb, nullptr, kEngineVersion, kCode4Size);
  cb.autoOpen = 0;
  DATA4* d = d4open(&cb, path.c_str());
  if (d == nullptr) std::abort();
  return d;
}

void BM_CountFilterMatches(benchmark::State& state) {
  CODE4 cb{};
  DATA4* d = Table(cb);
  long count = 0;
  for (auto _ : state) {
    count = CountFilterMatches(d, "RECTYP='9'");
    benchmark::DoNotOptimize(count);
  }
  if (count != kRecords / 10) state.SkipWithError("wrong count");
  state.SetItemsProcessed(state.iterations() * kRecords);
  code4initUndo(&cb);
}
BENCHMARK(BM_CountFilterMatches)->Unit(benchmark::kMillisecond);

void BM_PlainScan(benchmark::State& state) {
  CODE4 cb{};
  DATA4* d = Table(cb);
  FIELD4* type = d4field(d, "RECTYP");
  long count = 0;
  for (auto _ : state) {
    // Reset on each pass; otherwise the check after the loop would see a multiple of 100,000.
    count = 0;
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
      if (f4ptr(type)[0] == '9') ++count;
    benchmark::DoNotOptimize(count);
  }
  if (count != kRecords / 10) state.SkipWithError("wrong count");
  state.SetItemsProcessed(state.iterations() * kRecords);
  code4initUndo(&cb);
}
BENCHMARK(BM_PlainScan)->Unit(benchmark::kMillisecond);

}  // namespace
