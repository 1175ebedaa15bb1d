// The partner recalculation at size: 10,000 to 1,000,000 documents of every
// kind over 1,000 partners (cheques beside them), every balance rebuilt from
// the documents in one save, on both sides. The second run finds every
// figure right and writes nothing.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "bench/stockcard.h"
#include "maintenance/partyrecalc.h"

namespace {

constexpr long kPartners = 1000;

struct SideNames {
  const char *trn, *mas, *bal, *partner, *chequeType;
};
const SideNames kPayables = {"APTRN", "APMAS", "APBAL", "SUPCOD", "QP"};
const SideNames kReceivables = {"ARTRN", "ARMAS", "ARBAL", "CUSCOD", "QR"};

// A company of the schema's tables with n documents of one side.
struct Documents {
  std::string folder;
  CQVData db{};

  Documents(const SideNames& s, long n) {
    static int k = 0;
    folder = scratch().file(("M" + std::to_string(++k)).c_str());
    std::filesystem::create_directories(folder);
    FillStockFolder(folder);
    char code[16], number[16], date[16];
    {
      Bulk mas(folder + "/" + s.mas + ".DBF");
      Bulk bal(folder + "/" + s.bal + ".DBF");
      for (long p = 0; p < kPartners; ++p) {
        std::snprintf(code, sizeof code, "P%05ld", p);
        mas.append({{s.partner, code}});
        bal.append({{s.partner, code}}, static_cast<double>(p % 97), "BEGBAL");
      }
    }
    {
      Bulk trn(folder + "/" + s.trn + ".DBF");
      static const char kinds[] = {'3', '9', '1', '4', '5', '3', '9', '0', '7', '3'};
      for (long i = 0; i < n; ++i) {
        std::snprintf(code, sizeof code, "P%05ld", (i * 7919) % kPartners);
        std::snprintf(number, sizeof number, "D%09ld", i);
        // Over both years and the month before them.
        const long period = (i * 37) % 25;
        const long year = period == 0 ? 2025 : 2026 + (period - 1) / 12;
        const long month = period == 0 ? 12 : (period - 1) % 12 + 1;
        std::snprintf(date, sizeof date, "%04ld%02ld%02ld", year, month, i % 28 + 1);
        trn.blank();
        trn.set("RECTYP", std::string(1, kinds[i % 10]));
        trn.set("DOCNUM", number);
        trn.set("DOCDAT", date);
        trn.set(s.partner, code);
        trn.set("NETAMT", static_cast<double>(i % 5000) + 0.25);
        trn.set("AMOUNT", static_cast<double>(i % 5000) + 0.25);
        trn.set("DOCSTAT", i % 31 == 0 ? "C" : "N");
        trn.set("DNTYP", i % 13 == 0 ? "3" : "1");
        trn.append();
      }
    }
    {
      Bulk bank(folder + "/BKTRN.DBF");
      for (long i = 0; i < n / 10; ++i) {
        std::snprintf(code, sizeof code, "P%05ld", (i * 31) % kPartners);
        std::snprintf(number, sizeof number, "Q%09ld", i);
        bank.append({{"BKTRNTYP", s.chequeType},
                     {"CHQNUM", number},
                     {"CUSCOD", code},
                     {"CHQSTAT", i % 3 == 0 ? "10" : "00"}},
                    100, "AMOUNT");
      }
    }
    if (InitFormDatabase(db, nullptr) != 0) std::abort();
    if (OpenCompanyData(&db) != 0) std::abort();
    ReloadPeriodTable(&qv);
    CloseAllTables(&db);
  }
};

Documents& DocumentsOf(const SideNames& s, long n) {
  static std::map<std::pair<const SideNames*, long>, std::unique_ptr<Documents>> made;
  auto& d = made[{&s, n}];
  if (!d) d = std::make_unique<Documents>(s, n);
  for (char* path : {is_path, sec_path, prog_path, stlot_path}) std::snprintf(path, kPathSize, "%s", d->folder.c_str());
  ReloadPeriodTable(&qv);
  return *d;
}

void BM_RecalcApAll(benchmark::State& state) {
  Setup();
  Documents& d = DocumentsOf(kPayables, state.range(0));
  for (auto _ : state)
    if (RecalcApAll(&d.db, nullptr) != 0) std::abort();
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_RecalcApAll)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Complexity(benchmark::oNLogN);

void BM_RecalcArAll(benchmark::State& state) {
  Setup();
  Documents& d = DocumentsOf(kReceivables, state.range(0));
  for (auto _ : state)
    if (RecalcArAll(&d.db, nullptr) != 0) std::abort();
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_RecalcArAll)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Complexity(benchmark::oNLogN);

}  // namespace
