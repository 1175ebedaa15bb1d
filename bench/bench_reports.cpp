// The catalogue's heaviest reads at size: the payables ageing summary (every
// supplier's documents aged through the ageing filter) and the balance as
// of a date (every document through its filter, each with a payment line
// looked up with its payment), over 10,000 and 1,000,000 documents with as
// many payment lines. Each pass should stay near N log N.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "bench/company.h"
#include "bench/reportscope.h"
#include "data/company.h"
#include "data/filter.h"
#include "data/periods.h"
#include "data/qvdata.h"
#include "engine/date4.h"
#include "qvtable_apmas.h"
#include "qvtable_aptrn.h"
#include "qvtable_isfld.h"
#include "qvtable_stcrd.h"
#include "qvtable_stloc.h"
#include "qvtable_stmas.h"
#include "reports/catreport.h"
#include "reports/partyside.h"
#include "reports/stockreports.h"

namespace {

// A company of n documents for n / 100 suppliers, half of each paid in part
// by a payment line; the periods of 2026 and 2027.
struct Books {
  std::string folder;
  CQVData db{};
  // The Bulk writers live in inner blocks so that they are destroyed before InitFormDatabase sets
  // up db on the same folder.
  explicit Books(long n) {
    folder = NewCompanyFolder("books");
    WritePeriods(folder);
    {
      Bulk mas(folder + "/APMAS.DBF");
      // One supplier more than n / 100 covers a remainder. With n = 10,000 the documents use
      // S000000 to S000099, and S000100 has none.
      for (long s = 0; s < n / 100 + 1; ++s) {
        char code[16];
        std::snprintf(code, sizeof code, "S%06ld", s);
        // The balance equals a supplier's 100 documents of 100.00 each.
        mas.append({{"SUPCOD", code}}, 100.0 * 100, "BALANCE");
      }
    }
    {
      Bulk trn(folder + "/APTRN.DBF");
      Bulk lines(folder + "/APRCPIT.DBF");
      const long base = date4long("20260101");
      for (long i = 0; i < n; ++i) {
        char code[16], number[16], date[9] = {}, due[9] = {}, payment[16];
        std::snprintf(code, sizeof code, "S%06ld", i / 100);
        std::snprintf(number, sizeof number, "RR%08ld", i);
        std::snprintf(payment, sizeof payment, "PS%08ld", i);
        // Dates run from 1 January to 27 October 2026 and then start again, each due 30 days
        // later: document 0 is due on 20260131. A supplier's 100 documents fall on 100 consecutive
        // days.
        date4assign(date, base + i % 300);
        date4assign(due, base + i % 300 + 30);
        trn.blank();
        trn.set("RECTYP", "3");
        trn.set("DOCNUM", number);
        trn.set("DOCDAT", date);
        trn.set("DUEDAT", due);
        trn.set("SUPCOD", code);
        trn.set("NETAMT", 100.0);
        trn.set("REMAMT", 100.0);
        trn.set("DOCSTAT", "N");
        trn.append();
        lines.append({{"RCPNUM", payment}, {"DOCNUM", number}, {"RECTYP", "3"}}, 40.0, "PAYAMT");
      }
    }
    InitFormDatabase(db, nullptr);
    LoadPeriodTable(&db);
    // UseISFLD comes before the blanking because d4blank works on the table handle in
    // db.ISFLD_data.
    UseISFLD(db);
    d4blank(db.ISFLD_data);
  }
  ~Books() {
    CloseAllTables(&db);
    code4initUndo(&db.cb4);
  }
};

// Builds a company on the first request for its size and keeps it until the program exits. The
// library may call a benchmark several times while it settles the iteration count, and both
// payables benchmarks share the sizes, so the costly build is paid once for each.
Books& BooksOf(long n) {
  static std::map<long, std::unique_ptr<Books>> made;
  auto& b = made[n];
  if (!b) b = std::make_unique<Books>(n);
  return *b;
}

void BM_AgeingSummary(benchmark::State& state) {
  Books& books = BooksOf(state.range(0));
  CQVData& db = books.db;
  for (auto _ : state) {
    BenchScope scope(db, kPayablesFamily);
    SetAgeingThresholds(scope.run, 30, 60, 30, 60, 90);
    SelectAPTRN9(db);
    DATA4* masters = SelectAPMAS1(db);
    double total = 0;
    // d4skip returns nonzero past the last record, and so does d4top on an empty table, which ends
    // the loop; an error code ends it too.
    for (int rc = d4top(masters); rc == 0 && !d4eof(masters); rc = d4skip(masters, 1)) {
      // The supplier is not passed: it is the record the loop stands on. AgeMaster has to run
      // before MasterTotal, which takes the same buckets.
      AgeMaster(scope.run, db, PayablesSide(), scope.run.supplierBuckets);
      total += MasterTotal(scope.run, db, PayablesSide(), scope.run.supplierBuckets);
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
// The second size has 100 times the documents, so N log N growth means about 150 times the time
// (100 * 6 / 4).
BENCHMARK(BM_AgeingSummary)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_BalanceAsOfDate(benchmark::State& state) {
  Books& books = BooksOf(state.range(0));
  CQVData& db = books.db;
  // Documents with i % 300 up to 180 are dated on or before this day: 6,073 of the first 10,000.
  f4assign(d4field(db.ISFLD_data, "ASDATE"), "20260630");
  for (auto _ : state) {
    BenchScope scope(db, kPayablesFamily);
    OpenBalanceClones(db, PayablesSide());
    DATA4* docs = SelectAPTRN8(db);
    long kept = 0;
    for (int rc = d4top(docs); rc == 0 && !d4eof(docs); rc = d4skip(docs, 1))
      kept += BalanceAsOfFilter(scope, PayablesSide()) == x4keep;
    benchmark::DoNotOptimize(kept);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BalanceAsOfDate)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// A stock company of n card lines for n / 100 items at average cost, each
// item bought and sold in turn over 2026.
struct StockBooks {
  std::string folder;
  CQVData db{};
  explicit StockBooks(long n) {
    folder = NewCompanyFolder("stock");
    WritePeriods(folder);
    Bulk(folder + "/ISACC.DBF").append({{"SETTYP", "S"}, {"ACCCOD", "AVG"}, {"METHOD", "A"}});
    const long items = n / 100 + 1;
    {
      Bulk mas(folder + "/STMAS.DBF");
      Bulk loc(folder + "/STLOC.DBF");
      for (long i = 0; i < items; ++i) {
        char code[24];
        std::snprintf(code, sizeof code, "ITEM%08ld", i);
        mas.append({{"STKCOD", code}, {"ACCCOD", "AVG"}, {"STKTYP", "0"}});
        loc.append({{"STKCOD", code}, {"LOCCOD", "01"}}, 10, "OPNBAL");
      }
    }
    {
      Bulk crd(folder + "/STCRD.DBF");
      const long base = date4long("20260101");
      for (long i = 0; i < n; ++i) {
        char code[24], number[16], date[9] = {};
        std::snprintf(code, sizeof code, "ITEM%08ld", i / 100);
        std::snprintf(number, sizeof number, "DC%08ld", i);
        // An item's 100 lines lie three days apart, from 1 January to 25 October 2026.
        date4assign(date, base + (i % 100) * 3);
        // Even lines buy 2 for 20.00 and odd lines sell 1 at a cost of 10.00, so the unit cost
        // stays at 10.00. Over its 100 lines an item gains 50 units.
        const bool buy = i % 2 == 0;
        crd.blank();
        crd.set("STKCOD", code);
        crd.set("LOCCOD", "01");
        crd.set("DOCNUM", number);
        crd.set("SEQNUM", "001");
        crd.set("DOCDAT", date);
        crd.set("POSOPR", buy ? "0" : "9");
        crd.set("XTRNQTY", buy ? 2.0 : 1.0);
        crd.set("XTRNVAL", buy ? 20.0 : 10.0);
        crd.set("NETVAL", buy ? 0.0 : 15.0);
        crd.append();
      }
    }
    InitFormDatabase(db, nullptr);
    LoadPeriodTable(&db);
    UseISFLD(db);
    d4blank(db.ISFLD_data);
    // The range starts on day 59 counted from 0, so an item's first 20 lines (days 0 to 57) come
    // before it and the other 80 fall within it.
    f4assign(d4field(db.ISFLD_data, "DATE1"), "20260301");
    f4assign(d4field(db.ISFLD_data, "DATE2"), "20261231");
    UseSTMAS(db);
    UseSTLOC(db);
    UseSTCRD(db);
  }
  // The tables are closed first, since they belong to the CODE4 that code4initUndo then shuts
  // down.
  ~StockBooks() {
    CloseAllTables(&db);
    code4initUndo(&db.cb4);
  }
};

// The stock valuation: every item's status over the date range (its
// balance before the range and its card lines within it).
void BM_StockValuation(benchmark::State& state) {
  static std::map<long, std::unique_ptr<StockBooks>> made;
  auto& books = made[state.range(0)];
  if (!books) books = std::make_unique<StockBooks>(state.range(0));
  CQVData& db = books->db;
  for (auto _ : state) {
    DATA4* items = SelectSTMAS1(db);
    double value = 0;
    // ComputeStockStatus is given no item code; it depends on the position this walk sets in the
    // item table.
    for (int rc = d4top(items); rc == 0 && !d4eof(items); rc = d4skip(items, 1))
      value += ComputeStockStatus(db, false, false).closing[1];
    benchmark::DoNotOptimize(value);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StockValuation)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
