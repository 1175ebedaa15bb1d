// The location code change over a stock card of 10,000 to 1,000,000 lines,
// one line in a hundred at the location and one in a thousand a transfer
// from it: the cascade reads every card line once, so the time should grow
// with the lines scanned.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "bench/company.h"
#include "data/company.h"
#include "data/qvdata.h"
#include "engine/xbase.h"
#include "qvtable_islog.h"
#include "qvtable_istab.h"
#include "setup/codetypes.h"
#include "setup/logpurge.h"

namespace {

struct Company {
  std::string folder;
  CQVData db{};
  explicit Company(long lines) {
    folder = NewCompanyFolder("L");
    {
      Bulk info(folder + "/ISINFO.DBF");
      info.append({{"THINAM", "Bench"}, {"ONLINE", "Y"}});
    }
    {
      Bulk codes(folder + "/ISTAB.DBF");
      codes.append({{"TABTYP", "21"}, {"TYPCOD", "L001"}});
      codes.append({{"TABTYP", "21"}, {"TYPCOD", "L000"}});
    }
    {
      Bulk cards(folder + "/STCRD.DBF");
      char doc[16];
      for (long i = 0; i < lines; ++i) {
        std::snprintf(doc, sizeof doc, "IV%07ld", i % 10000000);
        const bool here = i % 100 == 0;
        const bool transfer = i % 1000 == 500;
        cards.append({{"STKCOD", "ITEM" + std::to_string(i % 500)},
                      {"LOCCOD", here ? "L001" : "L000"},
                      {"DOCNUM", doc},
                      {"DOCDAT", "20260115"},
                      {"POSOPR", transfer ? "3" : "2"},
                      {"PEOPLE", transfer ? "L001" : "C001"}});
      }
    }
    SetSessionUser("BENCH", 9, 'T');
    ResetCodeChangeRegistry();
    RegisterSetupCodeChangeOpeners();
    if (InitDatabase(&db.cb4) != 0 || OpenCompanyData(&db) != 0) std::abort();
  }
  ~Company() { CloseAllTables(&db); }
};

void BM_LocationCodeChange(benchmark::State& state) {
  auto company = std::make_unique<Company>(state.range(0));
  bool forth = true;
  for (auto _ : state) {
    DATA4* codes = UseISTAB(company->db);
    if (d4go(codes, 1) != 0) std::abort();
    if (ChangeTypeCode(&company->db, "21", forth ? "L002" : "L001", 1) != kCascadeDone) std::abort();
    forth = !forth;
  }
  state.SetComplexityN(state.range(0));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LocationCodeChange)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

}  // namespace

// The activity log of 10,000 to 1,000,000 entries, the older half dated
// before the cut-off. Opening the log at its newest entry should not grow
// with the log; deleting the old entries walks them once and packs the
// file, so it should grow with the entries.
namespace {

struct LogFolder {
  std::string folder;
  CQVData db{};
  explicit LogFolder(long entries) {
    folder = NewCompanyFolder("G");
    {
      Bulk info(folder + "/ISINFO.DBF");
      info.append({{"THINAM", "Bench"}, {"ONLINE", "Y"}});
    }
    {
      Bulk log(folder + "/ISLOG.DBF");
      char time[16];
      for (long i = 0; i < entries; ++i) {
        std::snprintf(time, sizeof time, "%02ld:%02ld:%02ld", (i / 3600) % 24, (i / 60) % 60, i % 60);
        log.append({{"LOGDAT", i < entries / 2 ? "20110615" : "20130615"},
                    {"LOGTIM", time},
                    {"EVENT", "60"},
                    {"USERID", "BENCH"},
                    {"MSGTEXT", "Record added: " + std::to_string(i)}});
      }
    }
    SetSessionUser("BENCH", 9, 'T');
    if (InitDatabase(&db.cb4) != 0 || OpenCompanyData(&db) != 0) std::abort();
  }
  ~LogFolder() { CloseAllTables(&db); }
};

void BM_LogOpenAtNewest(benchmark::State& state) {
  LogFolder folder(state.range(0));
  for (auto _ : state) {
    CloseISLOG(folder.db);
    DATA4* log = UseISLOG(folder.db);
    if (log == nullptr) std::abort();
    d4tagSelect(log, d4tag(log, "ISLOG1"));
    if (d4bottom(log) != 0) std::abort();
    benchmark::DoNotOptimize(f4ptr(GetFldISLOG(folder.db)->logdat));
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_LogOpenAtNewest)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMicrosecond)->Complexity(benchmark::o1);

void BM_LogDeleteOldEntries(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto folder = std::make_unique<LogFolder>(state.range(0));
    state.ResumeTiming();
    long removed = 0;
    if (PurgeLogBefore(folder->db, "20120401", &removed) != 0 || removed != state.range(0) / 2) std::abort();
    state.PauseTiming();
    folder.reset();
    state.ResumeTiming();
  }
  state.SetComplexityN(state.range(0));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LogDeleteOldEntries)->Arg(10000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

}  // namespace
