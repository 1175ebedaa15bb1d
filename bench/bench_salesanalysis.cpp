// The top-sales builds of the sales analysis over 10,000 and 1,000,000
// stock-card lines (1,000 items, 100 customers, a year of dates): by item
// (each item's lines in date order on the card's own tag) and by item and
// customer (the temporary index made anew each pass, then walked). Both
// should stay near N log N: the index build is the sort, the walk linear.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "bench/company.h"
#include "bench/reportscope.h"
#include "base/messages.h"
#include "data/company.h"
#include "data/periods.h"
#include "data/qvdata.h"
#include "engine/date4.h"
#include "qvtable_isfld.h"
#include "report/reporttable.h"
#include "reports/catreport.h"
#include "reports/salesanalysis.h"

namespace {

// Keeping an index made earlier is never offered to a benchmark pass.
class NoBoxes : public MessagePresenter {
 public:
  int showBox(const MessageBoxRequest&) override { return kButtonNo; }
  void setStatusText(const std::string&) override {}
  void beep() override {}
};

struct Card {
  std::string folder;
  CQVData db{};
  explicit Card(long n) {
    folder = NewCompanyFolder("card");
    constexpr long kItems = 1000;
    {
      Bulk mas(folder + "/STMAS.DBF");
      for (long i = 0; i < kItems; ++i) {
        char code[24];
        std::snprintf(code, sizeof code, "I%06ld", i);
        mas.append({{"STKCOD", code}, {"STKDES2", "An item"}, {"STKGRP", "G1"}, {"QUCOD", "PC"}});
      }
    }
    {
      Bulk card(folder + "/STCRD.DBF");
      const long base = date4long("20260101");
      for (long i = 0; i < n; ++i) {
        char code[24], customer[16], date[9] = {}, number[16];
        std::snprintf(code, sizeof code, "I%06ld", (i * 7919) % kItems);
        std::snprintf(customer, sizeof customer, "C%04ld", (i * 31) % 100);
        std::snprintf(number, sizeof number, "IV%08ld", i);
        date4assign(date, base + i % 365);
        card.blank();
        card.set("STKCOD", code);
        card.set("PEOPLE", customer);
        card.set("DOCDAT", date);
        card.set("DOCNUM", number);
        card.set("POSOPR", "9");
        card.set("XTRNQTY", 1.0 + i % 5);
        card.set("XTRNVAL", 10.0 * (1 + i % 5));
        card.set("NETVAL", 15.0 * (1 + i % 5));
        card.append();
      }
    }
    InitFormDatabase(db, nullptr);
    UseISFLD(db);
    d4blank(db.ISFLD_data);
    for (const auto& [name, value] : std::map<std::string, std::string>{
             {"STKCOD2", "ZZZZ"}, {"STKGRP2", "ZZZZ"}, {"DEP1", "*"}, {"DATE1", "20260101"}, {"DATE2", "20261231"}})
      f4assign(d4field(db.ISFLD_data, name.c_str()), value.c_str());
    InstallReportCatalogue();
  }
  ~Card() {
    CloseAllTables(&db);
    code4initUndo(&db.cb4);
  }
};

Card& CardOf(long n) {
  static std::map<long, std::unique_ptr<Card>> made;
  auto& c = made[n];
  if (!c) c = std::make_unique<Card>(n);
  return *c;
}

void Build(benchmark::State& state, const char* report) {
  Card& card = CardOf(state.range(0));
  NoBoxes boxes;
  SetMessagePresenter(&boxes);
  ReportStartFn start = ReportStartFunction(*FindReportEntryByName(report));
  for (auto _ : state) {
    BenchScope scope(card.db, kSalesAnalysisCallbacks);
    if (start(scope) != 0) std::abort();
    scope.run.RemoveRunFiles();
  }
  RemoveTemporaryIndexes();
  SetMessagePresenter(nullptr);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_TopSalesByItem(benchmark::State& state) { Build(state, "st_topsal"); }
BENCHMARK(BM_TopSalesByItem)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_TopSalesByItemAndCustomer(benchmark::State& state) { Build(state, "st_topsal_c"); }
BENCHMARK(BM_TopSalesByItemAndCustomer)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
