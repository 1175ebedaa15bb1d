// Browsing a form confined to a 10-record key range: last, previous and a
// seek, each shown in the form's controls, at 10,000 and 1,000,000 records.
// The larger table should cost no more than twice the smaller.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>

#include "qtbench.h"
#include "base/messages.h"
#include "base/textutil.h"
#include "engine/xbase.h"
#include "forms/dataform_qt.h"
#include "scratch.h"

namespace {

QApplication& App() { return BenchApplication("bench_forms_qt"); }

// ITEMn: CODE "K" + seven digits, NAME; tag CODE. Made once per size.
std::string Table(long records) {
  static std::map<long, std::string> made;
  if (auto it = made.find(records); it != made.end()) return it->second;
  const std::string path = scratch().file(("ITEM" + std::to_string(records)).c_str());
  CODE4 cb{};
  code4init(&cb, nullptr, kEngineVersion, kCode4Size);
  static const FIELD4INFO fields[] = {{"CODE", 'C', 8, 0, 0}, {"NAME", 'C', 30, 0, 0}, {nullptr, 0, 0, 0, 0}};
  static const TAG4INFO tags[] = {{"CODE", "CODE", nullptr, 0, 0}, {nullptr, nullptr, nullptr, 0, 0}};
  DATA4* d = d4create(&cb, path.c_str(), fields, tags);
  if (d == nullptr) std::abort();
  char code[32];
  for (long i = 0; i < records; ++i) {
    d4blank(d);
    std::snprintf(code, sizeof code, "K%07ld", i);
    f4assign(d4field(d, "CODE"), code);
    f4assign(d4field(d, "NAME"), "An item of the stock list");
    if (d4append(d) != 0) std::abort();
  }
  d4close(d);
  code4initUndo(&cb);
  made[records] = path;
  return path;
}

class BenchForm : public CDataForm {
 public:
  explicit BenchForm(const std::string& path) {
    table = d4open(&formDb.cb4, path.c_str());
    i4open(table, nullptr);
    currentTable = table;
    currentTag = d4tag(table, "CODE");
  }
  DATA4* table = nullptr;
};

// A form on the range K00050x0 .. K00050x9 (ten records) in the middle.
std::unique_ptr<BenchForm> OpenForm(long records) {
  App();
  static DefaultBoxes boxes;
  SetMessagePresenter(&boxes);
  static bool screen = false;
  if (!screen) {
    std::ofstream(scratch().file("BENCH.SCN"), std::ios::binary)
        << "[General]\nTag=CODE\nConfirmToSave=N\n[Field]\nCODE,,,1,,,,,,Code\nNAME,,,1,,,,,,Name\n";
    static std::string dir = scratch().file("");
    SetLanguageDir(dir.c_str());
    screen = true;
  }
  auto form = std::make_unique<BenchForm>(Table(records));
  char low[32];
  std::snprintf(low, sizeof low, "K%06ld", records / 20);
  static const CallbackEntry none[] = {{nullptr, nullptr}};
  if (form->LoadScreen("BENCH", none, low, low) != 2) std::abort();
  form->resize(600, 300);
  return form;
}

void BM_FormLastInRange(benchmark::State& state) {
  auto form = OpenForm(state.range(0));
  for (auto _ : state) {
    form->GoFirst();
    form->GoLast();
  }
}
BENCHMARK(BM_FormLastInRange)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

void BM_FormPreviousInRange(benchmark::State& state) {
  auto form = OpenForm(state.range(0));
  form->GoLast();
  long first = 0;
  for (auto _ : state) {
    const long before = d4recNo(form->table);
    form->GoPrevious();
    // At the range's first record: start again from its last.
    if (d4recNo(form->table) == before) {
      first = before;
      form->GoLast();
    }
  }
  benchmark::DoNotOptimize(first);
}
BENCHMARK(BM_FormPreviousInRange)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

void BM_FormSeekInRange(benchmark::State& state) {
  auto form = OpenForm(state.range(0));
  char key[32];
  std::snprintf(key, sizeof key, "K%06ld5", state.range(0) / 20);
  for (auto _ : state) {
    if (form->SeekRecord(key) != 0) state.SkipWithError("key not found");
  }
}
BENCHMARK(BM_FormSeekInRange)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

}  // namespace
