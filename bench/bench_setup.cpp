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

#include "bench/scratch.h"
#include "data/company.h"
#include "data/qvdata.h"
#include "engine/xbase.h"
#include "qvtables.h"
#include "setup/codetypes.h"

namespace {

struct Company {
  std::string folder;
  CQVData db{};
  explicit Company(long lines) {
    static int k = 0;
    folder = scratch().file(("L" + std::to_string(++k)).c_str());
    std::filesystem::create_directories(folder);
    for (const auto& e : std::filesystem::directory_iterator(SchemaTables()))
      std::filesystem::copy_file(e.path(), folder + "/" + e.path().filename().string());
    for (char* path : {is_path, sec_path, prog_path, stlot_path}) std::snprintf(path, kPathSize, "%s", folder.c_str());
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
