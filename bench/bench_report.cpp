// A report of 100,000 records to a text file: a page header, a body line of
// three fields with a running total, page breaks every 60 lines and the
// summary. Lines per second is the figure to watch (aim: 100,000 or more).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "bench/scratch.h"
#include "data/qvdata.h"
#include "engine/xbase.h"
#include "report/rwtreport.h"

namespace {

constexpr long kRecords = 100'000;

void makeTable() {
  static bool made = false;
  if (made) return;
  made = true;
  CODE4 cb{};
  if (code4init(&cb, nullptr, kEngineVersion, kCode4Size) != 0) std::abort();
  cb.safety = 0;
  cb.accessMode = OPEN4DENY_RW;
  static const FIELD4INFO fields[] = {{"CODE", 'C', 10, 0, 0}, {"NAME", 'C', 40, 0, 0}, {"AMT", 'N', 12, 2, 0},
                                      {nullptr, 0, 0, 0, 0}};
  static const TAG4INFO tags[] = {{"CODE", "CODE", nullptr, 0, 0}, {nullptr, nullptr, nullptr, 0, 0}};
  DATA4* d = d4create(&cb, scratch().file("BIG.DBF").c_str(), fields, tags);
  if (d == nullptr) std::abort();
  char code[16];
  for (long i = 0; i < kRecords; ++i) {
    d4blank(d);
    std::snprintf(code, sizeof code, "C%08ld", i);
    f4assign(d4field(d, "CODE"), code);
    f4assign(d4field(d, "NAME"), "A customer with a long name");
    f4assignDouble(d4field(d, "AMT"), (i % 1000) * 1.25);
    if (d4append(d) != 0) std::abort();
  }
  code4initUndo(&cb);
  std::FILE* f = std::fopen(scratch().file("BIG.RWT").c_str(), "wb");
  std::fputs(
      "[print options]\nTop=2\nLines=60\nRight=80\n"
      "[master file]\nFile=BIG\nTag=CODE\n"
      "[report frame]\nTi::~Z\nHe:^Customers^ Page \\P\nHe:\\LINE\nBo:~C ~N ~A\nSu:Total ~T\n[end frame]\n"
      "[data spec]\n~Z: 1 \"\",\"\",\"TOT=0\"\n~C: 10 \"\",\"CODE\",\"\"\n~N: 40 \"\",\"NAME\",\"\"\n"
      "~A: 12 \"9,999,999.99\",\"AMT\",\"TOT=TOT+AMT\"\n~T: 14 \"999,999,999.99\",\"TOT\",\"\"\n",
      f);
  std::fclose(f);
}

void BM_ReportToFile(benchmark::State& state) {
  makeTable();
  auto db = std::make_unique<CQVData>();
  std::memset(db.get(), 0, sizeof(CQVData));
  if (code4init(&db->cb4, nullptr, kEngineVersion, kCode4Size) != 0) std::abort();
  db->cb4.autoOpen = 1;
  const unsigned char rights[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  std::vector<RwtPathVariable> vars;
  for (auto _ : state) {
    CRwtReport report(db.get(), rights, nullptr, nullptr);
    report.SetDefaultTableFolder(scratch().file(""));
    report.ForceOutputFile(scratch().file("BIG.TXT"), 0);
    if (report.LoadTemplate(scratch().file("BIG.RWT").c_str(), vars) != 0) std::abort();
    if (report.Run() != 0) std::abort();
  }
  // Body lines plus two header lines and two top lines per page of 56.
  state.counters["lines/s"] =
      benchmark::Counter(static_cast<double>(kRecords) * 60.0 / 56.0 * state.iterations(), benchmark::Counter::kIsRate);
  code4initUndo(&db->cb4);
}
BENCHMARK(BM_ReportToFile)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
