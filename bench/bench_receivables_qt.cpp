// The credit-sales form browsing its series: First, 100 x Next and Last over
// the range of its document prefix, brought-forward invoices filtered out,
// with 10,000 and 1,000,000 documents of several series on file. The time
// per step should not grow with the number of documents.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "qtbench.h"
#include "base/messages.h"
#include "base/textutil.h"
#include "data/filter.h"
#include "engine/xbase.h"
#include "forms/dataform_qt.h"
#include "receivables/arfilters.h"
#include "scratch.h"

namespace {

QApplication& App() { return BenchApplication("bench_receivables_qt"); }

// The documents table of the schema with records documents: cash sales,
// credit sales of two series, one credit sale in fifty brought forward;
// the browse tag alone is built. Made once per size.
std::string Documents(long records) {
  static std::map<long, std::string> made;
  if (auto it = made.find(records); it != made.end()) return it->second;
  const std::string path = scratch().file(("ARTRN" + std::to_string(records) + ".DBF").c_str());
  std::filesystem::copy_file(std::string(QV_BINARY_DIR) + "/schema-tables/ARTRN.DBF", path);
  CODE4 cb{};
  code4init(&cb, nullptr, kEngineVersion, kCode4Size);
  cb.autoOpen = 0;
  DATA4* d = d4open(&cb, path.c_str());
  if (d == nullptr) std::abort();
  char number[32];
  for (long i = 0; i < records; ++i) {
    d4blank(d);
    static const char* kinds[] = {"1HS", "3IV", "3XX"};
    const char* kind = kinds[i % 3];
    std::snprintf(number, sizeof number, "%.2s%07ld", kind + 1, i / 3 + 1);
    f4assign(d4field(d, "RECTYP"), std::string(1, kind[0]).c_str());
    f4assign(d4field(d, "DOCNUM"), number);
    f4assign(d4field(d, "CUSCOD"), "C0001");
    if (i % 150 == 1) f4assign(d4field(d, "NXTSEQ"), " -1");
    if (d4append(d) != 0) std::abort();
  }
  static const TAG4INFO tags[] = {{"ARTRN2", "RECTYP+DOCNUM", nullptr, 0, 0}, {nullptr, nullptr, nullptr, 0, 0}};
  if (i4create(d, nullptr, tags) == nullptr) std::abort();
  d4close(d);
  code4initUndo(&cb);
  made[records] = path;
  return path;
}

class SalesForm : public CDataForm {
 public:
  explicit SalesForm(const std::string& path) {
    table = d4open(&formDb.cb4, path.c_str());
    if (table == nullptr) std::abort();
    i4open(table, nullptr);
    currentTable = table;
    currentTag = d4tag(table, "ARTRN2");
    SetDbfFilter(table, &BroughtForwardFilter, table);
  }
  DATA4* table = nullptr;
};

std::unique_ptr<SalesForm> OpenForm(long records) {
  App();
  static DefaultBoxes boxes;
  SetMessagePresenter(&boxes);
  static bool screen = false;
  if (!screen) {
    std::ofstream(scratch().file("BENCH.SCN"), std::ios::binary)
        << "[General]\nTag=ARTRN2\nConfirmToSave=N\n[Field]\nDOCNUM,,,1,,,,,,Number\nCUSCOD,,,1,,,,,,Customer\n";
    static std::string dir = scratch().file("");
    SetLanguageDir(dir.c_str());
    screen = true;
  }
  auto form = std::make_unique<SalesForm>(Documents(records));
  static const CallbackEntry none[] = {{nullptr, nullptr}};
  if (form->LoadScreen("BENCH", none, "3IV", "3IV\xF9") != 2) std::abort();
  form->resize(600, 300);
  return form;
}

void BM_CreditSalesFirst(benchmark::State& state) {
  auto form = OpenForm(state.range(0));
  for (auto _ : state) form->GoFirst();
}
BENCHMARK(BM_CreditSalesFirst)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

void BM_CreditSalesHundredNext(benchmark::State& state) {
  auto form = OpenForm(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    form->GoFirst();
    state.ResumeTiming();
    for (int i = 0; i < 100; ++i) form->GoNext();
  }
  state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_CreditSalesHundredNext)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

void BM_CreditSalesLast(benchmark::State& state) {
  auto form = OpenForm(state.range(0));
  for (auto _ : state) form->GoLast();
}
BENCHMARK(BM_CreditSalesLast)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

}  // namespace
