// The stock card at size: one item with 10,000 to 1,000,000 card lines.
// A sale dated after the last line (the common case: the pass covers the
// new line only) and a sale dated before the first line (the pass re-costs
// every line after it).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "bench/scratch.h"
#include "bench/stockcard.h"
#include "data/company.h"
#include "data/periods.h"
#include "data/qvdata.h"
#include "data/writescope.h"
#include "engine/xbase.h"
#include "qvtable_isacc.h"
#include "qvtable_isfld.h"
#include "qvtable_isprd.h"
#include "qvtable_isrun.h"
#include "qvtable_istab.h"
#include "qvtable_oesoit.h"
#include "qvtable_stcrd.h"
#include "qvtable_stloc.h"
#include "qvtable_stmas.h"
#include "qvtable_stpri.h"
#include "qvtable_sttak.h"
#include "qvtable_sttrn.h"
#include "base/textutil.h"
#include "report/rwtreport.h"
#include "stock/bfreport.h"
#include "stock/cardrecord.h"
#include "forms/screendef.h"
#include "stock/itemfiles.h"
#include "stock/linelookup.h"
#include "stock/recalc.h"
#include "stock/recalcstock.h"
#include "stock/stockio.h"
#include "stock/sttakpost.h"
#include "stock/yearclose.h"

namespace {

// Adds nothing to FormScreen. LookupTables points its db at the open tables, because the price
// lookups take a form rather than a database.
class LookupForm : public FormScreen {};

void BM_CurrentDatedSale(benchmark::State& state) {
  Setup();
  // The card is fetched before the loop, so building it is not part of the timed sales.
  Card& card = CardOf(state.range(0));
  for (auto _ : state) card.sale("20261230");
}
// The fixed count makes both sizes take exactly 200 sales, so neither card receives more new lines
// than the other.
BENCHMARK(BM_CurrentDatedSale)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_SaleAtTheCardsStart(benchmark::State& state) {
  Setup();
  Card& card = CardOf(state.range(0));
  for (auto _ : state) card.sale("20260101");
  state.SetComplexityN(state.range(0));
}
// With one iteration each figure is a single sale, not an average. The complexity fit uses the N
// set in the function to judge whether the cost grows linearly with the card.
BENCHMARK(BM_SaleAtTheCardsStart)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Complexity(benchmark::oN);

}  // namespace

// Whole-file stock recalculation at size: items of 200 card lines each,
// 10,000 to 1,000,000 lines in all, every item rebuilt from its card (the
// passes, the period movements and checks, the totals) with the tables
// opened for the run's own use.
namespace recalc_bench {

// The line total is divided by this without a remainder, so a size should be a multiple of 200:
// 10,000 lines make 50 items and 1,000,000 make 5,000.
constexpr long kLinesPerItem = 200;

// A company folder with its tables filled and opened. The constructor writes the files in bulk
// first and opens them through db last.
struct Company {
  std::string folder;
  CQVData db{};
  long lines;

  explicit Company(long n) : lines(n) {
    // The counter gives every instance its own folder (R1, R2 and so on), so a later size never
    // meets the tables of an earlier one. The other builders use the prefixes I, L and K, which
    // keeps all of them apart in the shared scratch area.
    static int k = 0;
    folder = scratch().file(("R" + std::to_string(++k)).c_str());
    std::filesystem::create_directories(folder);
    FillStockFolder(folder);
    // Items of 200 lines each: receipts of 2 at 20.00 and sales of 1,
    // alternating over the year, at location "01".
    const long items = n / kLinesPerItem;
    {
      // The enclosing block ends the bulk writer's lifetime before the later blocks run and before
      // the tables are opened through db.
      Bulk c(folder + "/STCRD.DBF");
      for (long it = 0; it < items; ++it) {
        char code[32];
        // Zero padding makes the codes sort as text in the order of their numbers: item 12 becomes
        // I0000012.
        std::snprintf(code, sizeof code, "I%07ld", it);
        for (long i = 0; i < kLinesPerItem; ++i) {
          // A zero-based day of the year, from 1 for the first line to 361 for the last (199 * 362
          // / 200 = 360, plus 1). The dates never decrease along an item's card.
          int day = 1 + static_cast<int>(i * 362 / kLinesPerItem);
          static const int starts[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};
          int month = 1;
          while (day >= starts[month]) ++month;
          char date[32], doc[32];
          std::snprintf(date, sizeof date, "2026%02d%02d", month, day - starts[month - 1] + 1);
          // A receipt of 2 comes before each sale of 1, so the running balance never falls below
          // zero and each item ends the year with 100 units.
          const bool receipt = i % 2 == 0;
          // One document per line position and thousand items, the item's
          // line key within it.
          char seq[8];
          // Item 2345 at line position 3 gets document IV003000002 and line key 345. Document and
          // key together are unique, because the thousands of the item number go into one and the
          // remainder into the other.
          std::snprintf(doc, sizeof doc, "%s%03ld%06ld", receipt ? "RR" : "IV", i, it / 1000);
          std::snprintf(seq, sizeof seq, "%03ld", it % 1000);
          const double qty = receipt ? 2 : 1;
          c.blank();
          c.set("STKCOD", code);
          c.set("LOCCOD", "01");
          c.set("DOCNUM", doc);
          c.set("SEQNUM", seq);
          c.set("DOCDAT", date);
          c.set("POSOPR", receipt ? "0" : "9");
          c.set("TRNQTY", qty);
          c.set("TFACTOR", 1.0);
          c.set("TQUCOD", "PC");
          c.set("UNITPR", receipt ? 20.0 : 25.0);
          c.set("NETVAL", receipt ? 40.0 : 25.0);
          c.set("XTRNQTY", qty);
          // A receipt carries its full value of 2 at 20.00, but a sale starts at zero, so the
          // table holds no cost for goods sold until the lines are costed.
          c.set("XTRNVAL", receipt ? 40.0 : 0.0);
          c.append();
        }
      }
    }
    {
      // Writes one header for each document number used on the cards, receipts to APTRN and sales
      // to ARTRN. The number format here must stay the same as the one used for the card lines, or
      // the headers and lines no longer match.
      Bulk ap(folder + "/APTRN.DBF");
      Bulk ar(folder + "/ARTRN.DBF");
      // Rounds up to whole thousands of items: 50 items need one block, 5,000 need blocks 0 to 4.
      // Each block adds 100 headers to each table.
      for (long block = 0; block * 1000 < items; ++block)
        for (long i = 0; i < kLinesPerItem; ++i) {
          char doc[32];
          Bulk& b = i % 2 == 0 ? ap : ar;
          std::snprintf(doc, sizeof doc, "%s%03ld%06ld", i % 2 == 0 ? "RR" : "IV", i, block);
          b.blank();
          b.set("DOCNUM", doc);
          b.append();
        }
    }
    {
      // No balances are set on the item or its location; the totals are left for the recalculation
      // to build from the card.
      Bulk m(folder + "/STMAS.DBF");
      Bulk l(folder + "/STLOC.DBF");
      for (long it = 0; it < items; ++it) {
        char code[32];
        std::snprintf(code, sizeof code, "I%07ld", it);
        m.blank();
        m.set("STKCOD", code);
        m.set("STKTYP", "0");
        m.set("ACCCOD", "AVG");
        m.set("QUCOD", "PC");
        m.set("STNPR", 10.0);
        m.append();
        l.blank();
        l.set("STKCOD", code);
        l.set("LOCCOD", "01");
        l.append();
      }
    }
    // A failed setup ends the whole process, so no time is ever reported for a company that is
    // only partly open.
    if (InitFormDatabase(db, nullptr) != 0) std::abort();
    if (OpenCompanyData(&db) != 0) std::abort();
    // The period table is reloaded into the global qv, not into this object's db, so it is state
    // that the benchmarks share.
    ReloadPeriodTable(&qv);
  }
};

void BM_RecalcAllStock(benchmark::State& state) {
  Setup();
  Company company(state.range(0));
  // These path buffers are global and outlive a benchmark, so they are set to this company's
  // folder before the run. Otherwise they would still name whichever folder was used before.
  for (char* path : {is_path, sec_path, prog_path, stlot_path})
    std::snprintf(path, kPathSize, "%s", company.folder.c_str());
  for (auto _ : state) {
    // The constructor left the tables open, and the run wants them for its own use, so they are
    // closed first. The close is inside the timed loop.
    CloseAllTables(&company.db);
    if (RecalcAllStock(&company.db, 1, nullptr) != 0) std::abort();
  }
  state.SetComplexityN(state.range(0));
}
// One iteration matters here: a second would find the cards already recalculated, which is the
// case BM_RecalcAllStockAgain measures.
BENCHMARK(BM_RecalcAllStock)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Complexity(benchmark::oNLogN);

// The same run on a company whose cards are as the run leaves them (the
// usual case: the balances are checked, little is wrong): the lines are
// read and costed again, and only what changed is written.
void BM_RecalcAllStockAgain(benchmark::State& state) {
  Setup();
  Company company(state.range(0));
  for (char* path : {is_path, sec_path, prog_path, stlot_path})
    std::snprintf(path, kPathSize, "%s", company.folder.c_str());
  CloseAllTables(&company.db);
  // This untimed first run brings the freshly built cards into the state that the timed loop is
  // meant to start from.
  if (RecalcAllStock(&company.db, 1, nullptr) != 0) std::abort();
  for (auto _ : state) {
    CloseAllTables(&company.db);
    if (RecalcAllStock(&company.db, 1, nullptr) != 0) std::abort();
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_RecalcAllStockAgain)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Complexity(benchmark::oNLogN);

}  // namespace recalc_bench

namespace {

// The item files at size: n items, each with its main location holding an
// opening balance that agrees. The balance-forward check walks them as the
// check report does; the price adjustment changes every item's five prices.
struct ItemFile {
  // Kept as a member because the report benchmark uses it for the report paths and writes its
  // output there.
  std::string folder;
  CQVData db{};

  explicit ItemFile(long n) {
    static int k = 0;
    folder = scratch().file(("I" + std::to_string(++k)).c_str());
    std::filesystem::create_directories(folder);
    FillStockFolder(folder);
    {
      Bulk m(folder + "/STMAS.DBF");
      Bulk l(folder + "/STLOC.DBF");
      for (long i = 0; i < n; ++i) {
        char code[32];
        std::snprintf(code, sizeof code, "I%09ld", i);
        m.blank();
        m.set("STKCOD", code);
        m.set("STKTYP", "0");
        m.set("STKGRP", i % 2 == 0 ? "G1" : "G2");
        m.set("ACCCOD", "AVG");
        // The opening balance and value must equal those written to STLOC below, since
        // BM_BalanceForwardCheck aborts on any item that disagrees.
        m.set("OPNBAL", 10.0);
        m.set("OPNVAL", 100.0);
        for (const char* p : {"SELLPR1", "SELLPR2", "SELLPR3", "SELLPR4", "SELLPR5"}) m.set(p, 200.0);
        m.append();
        l.blank();
        l.set("STKCOD", code);
        l.set("LOCCOD", "01");
        l.set("OPNBAL", 10.0);
        l.set("OPNVAL", 100.0);
        l.append();
      }
    }
    if (InitFormDatabase(db, nullptr) != 0) std::abort();
    if (OpenCompanyData(&db) != 0) std::abort();
    ReloadPeriodTable(&qv);
    // Each function opens one table and returns null on failure. Opening them here keeps that cost
    // out of the timed loops, and the benchmarks can use the table pointers in db directly.
    for (DATA4* (*use)(CQVData&) : {&UseSTMAS, &UseSTLOC, &UseSTCRD, &UseISACC, &UseISFLD})
      if (use(db) == nullptr) std::abort();
    OpenStockClones(&db);
    // The report and price benchmarks write their selection into the current ISFLD record, so one
    // must exist. An empty table gets a blank record, and the table is then left on record 1.
    if (d4recCount(db.ISFLD_data) == 0) {
      d4blank(db.ISFLD_data);
      d4append(db.ISFLD_data);
    }
    d4go(db.ISFLD_data, 1);
  }
};

void BM_BalanceForwardCheck(benchmark::State& state) {
  Setup();
  ItemFile file(state.range(0));
  DATA4* items = file.db.STMAS_data;
  d4tagSelect(items, d4tag(items, "STMAS1"));
  for (auto _ : state) {
    long faults = 0;
    // d4skip returns nonzero at the end of the file as well as on an error, and either ends the
    // walk. The check is given only the database, so it relies on STMAS standing on the item to be
    // checked.
    for (int rc = d4top(items); rc == 0 && !d4eof(items); rc = d4skip(items, 1))
      if (CheckBalanceForward(&file.db, 0) != 0) ++faults;
    // Every item was built to agree, so a single fault means that the data or the check is wrong
    // and the timing would be worthless.
    if (faults != 0) std::abort();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_BalanceForwardCheck)
    ->Arg(10000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Complexity(benchmark::oN);

// The check balance forward report over the whole file on its shipped
// template, printed to a file: every hundredth item's location disagrees
// and is printed. Aim: linear in the items.
void BM_BalanceForwardReport(benchmark::State& state) {
  Setup();
  ItemFile file(state.range(0));
  DATA4* locs = file.db.STLOC_data;
  // Takes records 1, 101, 201 and so on, so 10,000 items yield 100 locations that hold 9 against
  // the item's 10.
  for (long rec = 1; rec <= d4recCount(locs); rec += 100) {
    d4go(locs, rec);
    f4assignDouble(d4field(locs, "OPNBAL"), 9.0);
    d4write(locs, rec, 0);
  }
  SetLanguageDir((std::string(QV_BENCH_SOURCE_DIR) + "/resources/lang/ENG").c_str());
  SetReportPathVariables(file.folder, file.folder);
  DATA4* scope = file.db.ISFLD_data;
  f4assign(d4field(scope, "STKCOD1"), "");
  f4assign(d4field(scope, "STKCOD2"), "");
  const std::string out = file.folder + "/bfcheck.txt";
  for (auto _ : state) {
    if (PrintBalanceForwardCheck(&file.db, nullptr, nullptr, out) != 0) std::abort();
  }
  // A zero return alone does not show that anything was printed, so the output must also be
  // non-empty. The test stands outside the timed loop.
  if (std::filesystem::file_size(out) == 0) std::abort();
  // The language folder is a process-wide setting, so it is cleared again for the benchmarks that
  // run afterwards.
  SetLanguageDir(nullptr);
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_BalanceForwardReport)
    ->Arg(10000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Complexity(benchmark::oN);

void BM_PriceAdjustment(benchmark::State& state) {
  Setup();
  ItemFile file(state.range(0));
  DATA4* scope = file.db.ISFLD_data;
  f4assign(d4field(scope, "STKCOD1"), "");
  // The upper limits sort after every code in the file: items begin with I, and the groups are G1
  // and G2.
  f4assign(d4field(scope, "STKCOD2"), "ZZZZ");
  f4assign(d4field(scope, "STKGRP1"), "");
  f4assign(d4field(scope, "STKGRP2"), "ZZZZ");
  f4assign(d4field(scope, "WHICHPRI"), "0");
  f4assign(d4field(scope, "METHOD"), "1");
  f4assignDouble(d4field(scope, "AMT1"), 10);
  f4assign(d4field(scope, "ROUNDUP"), "2");
  for (auto _ : state) {
    // The returned count must equal the number of items, so a selection that skipped some would
    // abort instead of appearing fast.
    if (AdjustBasePrices(&file.db) != state.range(0)) std::abort();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetComplexityN(state.range(0));
}
// A second iteration would start from prices already raised by the first, so each size gets one
// pass over freshly built items.
BENCHMARK(BM_PriceAdjustment)
    ->Arg(10000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Complexity(benchmark::oN);


// The silent line lookups over tables of n records spread over n / 10
// items and customers: a price list, quotation lines and card lines. Each
// lookup walks one key range, so the time per call should hardly grow with
// the tables.
struct LookupTables {
  std::string folder;
  CQVData db{};
  LookupForm form;
  // The lookup benchmark derives the number of items from this again, using the same formula as
  // the constructor.
  long records;

  explicit LookupTables(long n) : records(n) {
    static int k = 0;
    folder = scratch().file(("L" + std::to_string(++k)).c_str());
    std::filesystem::create_directories(folder);
    FillStockFolder(folder);
    // At least one item, because the count is used as a divisor below; fewer than 10 records would
    // otherwise give zero.
    const long items = std::max(1L, n / 10);
    auto code = [](const char* prefix, long i) {
      char text[32];
      std::snprintf(text, sizeof text, "%s%07ld", prefix, i);
      return std::string(text);
    };
    {
      Bulk m(folder + "/STMAS.DBF");
      for (long i = 0; i < items; ++i) {
        m.blank();
        m.set("STKCOD", code("I", i));
        m.set("STKTYP", "0");
        m.set("QUCOD", "PC");
        m.set("SQUCOD", "PC");
        m.set("SELLPR1", 100.0);
        m.append();
      }
    }
    {
      Bulk p(folder + "/STPRI.DBF");
      for (long i = 0; i < n; ++i) {
        p.blank();
        // The remainder picks the item and the quotient its price step, so an item's records lie
        // spread through the file. With 10,000 records and 1,000 items, record 3042 is item 42 at
        // step 3, with MINQTY 16 and PRICE1 87.
        p.set("STKCOD", code("I", i % items));
        p.set("QU", "BX");
        p.set("FACTOR", 1.0);
        p.set("MINQTY", static_cast<double>(1 + (i / items) * 5));
        p.set("PRICE1", 90.0 - static_cast<double>(i / items));
        p.append();
      }
    }
    {
      Bulk q(folder + "/OESOIT.DBF");
      for (long i = 0; i < n; ++i) {
        q.blank();
        q.set("RECTYP", "5");
        q.set("SONUM", code("QT", i));
        q.set("SEQNUM", "  1");
        q.set("SODAT", "20260101");
        // Customer and item share one number, so customer 42 has lines for item 42 only. The
        // lookup benchmark must pair them the same way to find anything.
        q.set("CUSCOD", code("C", i % items));
        q.set("STKCOD", code("I", i % items));
        q.set("TQUCOD", "BX");
        q.set("ORDQTY", 1.0);
        // Each source has its own price range: 100 on the item, 81 to 90 in the price list, 80 on
        // quotations and 70 on card lines. A price found therefore shows where it came from.
        q.set("UNITPR", 80.0);
        q.append();
      }
    }
    {
      Bulk c(folder + "/STCRD.DBF");
      for (long i = 0; i < n; ++i) {
        c.blank();
        c.set("STKCOD", code("I", i % items));
        c.set("LOCCOD", "01");
        c.set("DOCNUM", code("IV", i));
        c.set("SEQNUM", "  1");
        c.set("DOCDAT", "20260105");
        c.set("POSOPR", "9");
        c.set("PEOPLE", code("C", i % items));
        c.set("TQUCOD", "BX");
        c.set("TFACTOR", 1.0);
        c.set("UNITPR", 70.0);
        c.append();
      }
    }
    if (InitFormDatabase(db, nullptr) != 0) std::abort();
    if (OpenCompanyData(&db) != 0) std::abort();
    if (!UseSTMAS(db) || !UseSTPRI(db) || !UseOESOIT(db) || !UseSTCRD(db) || !UseISTAB(db)) std::abort();
    // The form points into this same object, so an instance must not be copied or moved once
    // built; LookupTablesOf keeps each one behind a unique_ptr.
    form.db = &db;
  }
};

// Builds the tables for a size once and keeps them until the program ends. The library may call a
// benchmark several times while it settles on an iteration count, and each call would otherwise
// build everything again.
LookupTables& LookupTablesOf(long n) {
  static std::map<long, std::unique_ptr<LookupTables>> tables;
  auto& t = tables[n];
  if (!t) t = std::make_unique<LookupTables>(n);
  // Done on every call, including when the tables already exist, because another benchmark may
  // have changed the global paths since.
  for (char* path : {is_path, sec_path, prog_path, stlot_path}) std::snprintf(path, kPathSize, "%s", t->folder.c_str());
  return *t;
}

void BM_SilentLineLookups(benchmark::State& state) {
  Setup();
  LookupTables& t = LookupTablesOf(state.range(0));
  const long items = std::max(1L, t.records / 10);
  long i = 0;
  for (auto _ : state) {
    char item[21], customer[11];
    // The stride 7919 is prime and shares no factor with 1,000 or 100,000, so every item is
    // visited once before any repeats, in scattered order: with 1,000 items the first are 0, 919
    // and 838. The code is padded with blanks to 20 characters, and the customer below to 10.
    std::snprintf(item, sizeof item, "I%07ld            ", (i * 7919) % items);
    std::snprintf(customer, sizeof customer, "C%07ld  ", (i * 7919) % items);
    ++i;
    double price = 0;
    // Cleared on each pass, so no text from the previous item's lookups is carried into this one.
    char disc[11] = {0}, ref[16] = {0};
    // Every item has list prices in BX, so anything but 1 means that the tables or the lookup are
    // broken.
    if (FindListPrice(&t.form, item, "BX", 1, 100, "20260315", 1, &price, disc) != 1) std::abort();
    FindQuotedPrice(&t.form, customer, item, "BX", 1, "20260315", 1, &price, disc, ref);
    StockCardKey key;
    key.Build(&t.db, customer, item, "IV");
    if (FindLastCardLine(key, &t.db, "BX", 1, &price, disc) < 0) std::abort();
  }
}
// No iteration count is fixed here: one round of lookups is short, so the library repeats it until
// the time is steady enough to report.
BENCHMARK(BM_SilentLineLookups)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace count_bench {

// The physical count at size: n items at location "01", each with a
// receipt of 10 and a counted line of 8 (a shortage of 2 to post). The run
// posts every line in its own save into count documents of 999 lines.
struct CountCompany {
  std::string folder;
  CQVData db{};

  explicit CountCompany(long n) {
    static int k = 0;
    folder = scratch().file(("K" + std::to_string(++k)).c_str());
    std::filesystem::create_directories(folder);
    FillStockFolder(folder);
    {
      Bulk run(folder + "/ISRUN.DBF");
      run.blank();
      run.set("PREFIX", "TK");
      run.set("DOCNUM", "0000001");
      run.append();
    }
    {
      Bulk m(folder + "/STMAS.DBF");
      Bulk l(folder + "/STLOC.DBF");
      Bulk c(folder + "/STCRD.DBF");
      Bulk t(folder + "/STTAK.DBF");
      for (long i = 0; i < n; ++i) {
        char code[32], seq[8], doc[32];
        std::snprintf(code, sizeof code, "I%09ld", i);
        std::snprintf(doc, sizeof doc, "RR%07ld", i / 1000);
        std::snprintf(seq, sizeof seq, "%03ld", i % 1000);
        m.blank();
        m.set("STKCOD", code);
        m.set("STKTYP", "0");
        m.set("ACCCOD", "AVG");
        m.set("QUCOD", "PC");
        m.set("STNPR", 10.0);
        // The item total, the location balance and the receipt on the card all say 10 units worth
        // 100.00, so the counted 8 is the only difference in the data.
        m.set("TOTBAL", 10.0);
        m.set("TOTVAL", 100.0);
        m.append();
        l.blank();
        l.set("STKCOD", code);
        l.set("LOCCOD", "01");
        l.set("LOCBAL", 10.0);
        l.set("LOCVAL", 100.0);
        l.append();
        c.blank();
        c.set("STKCOD", code);
        c.set("LOCCOD", "01");
        c.set("DOCNUM", doc);
        c.set("SEQNUM", seq);
        c.set("DOCDAT", "20260105");
        c.set("POSOPR", "0");
        c.set("TRNQTY", 10.0);
        c.set("TFACTOR", 1.0);
        c.set("TQUCOD", "PC");
        c.set("UNITPR", 10.0);
        c.set("NETVAL", 100.0);
        c.set("XTRNQTY", 10.0);
        c.set("XTRNVAL", 100.0);
        c.append();
        t.blank();
        t.set("LOCCOD", "01");
        t.set("STKCOD", code);
        t.set("TAKDAT", "20260331");
        t.set("CTAKQTY", -1.0);
        t.set("TAKQTY", 8.0);
        t.set("TOTQTY", 8.0);
        t.set("TAKQTY3", -1.0);
        t.set("TAKFLG", "3");
        t.append();
      }
    }
    if (InitFormDatabase(db, nullptr) != 0) std::abort();
    if (OpenCompanyData(&db) != 0) std::abort();
    ReloadPeriodTable(&qv);
    for (DATA4* (*use)(CQVData&) : {&UseSTMAS, &UseSTLOC, &UseSTCRD, &UseISACC, &UseSTTAK, &UseSTTRN, &UseISRUN})
      if (use(db) == nullptr) std::abort();
    OpenStockClones(&db);
  }
};

void BM_PostCountLines(benchmark::State& state) {
  Setup();
  for (auto _ : state) {
    state.PauseTiming();
    // Posting uses up the counted lines, so each iteration builds a new company, with the clock
    // stopped while it does.
    CountCompany company(state.range(0));
    for (char* path : {is_path, sec_path, prog_path, stlot_path})
      std::snprintf(path, kPathSize, "%s", company.folder.c_str());
    CountPosting p;
    p.db = &company.db;
    state.ResumeTiming();
    PostPhysicalCount(p);
    // The number of lines posted comes back in the posting object. At 999 lines a document, 10,000
    // lines fill ten count documents and put the last 10 lines in an eleventh.
    if (p.posted != state.range(0)) std::abort();
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_PostCountLines)
    ->Arg(10000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Complexity(benchmark::oN);

}  // namespace count_bench

namespace yearend_bench {

// The stock year end over one item's card of n lines of the closing year:
// the periods rolled a year, then the balances brought forward and the
// closed year's cards removed. Each run starts from a fresh card.
void BM_StockYearEnd(benchmark::State& state) {
  Setup();
  for (auto _ : state) {
    state.PauseTiming();
    // A card of its own rather than one from CardOf, because the close removes card lines and
    // would spoil a card that other benchmarks use.
    auto card = std::make_unique<Card>(state.range(0));
    DATA4* prd = UseISPRD(card->db);
    // d4top also returns nonzero for an empty table, so this guarantees a current record to
    // change.
    if (prd == nullptr || d4top(prd) != 0) std::abort();
    // Each period takes three consecutive fields, and d4fieldJ counts from 1. Period 1 (fields 1
    // to 3) is overwritten from period 13 (fields 37 to 39), and so on up to period 12 (34 to 36)
    // from period 24 (70 to 72).
    for (int k = 1; k <= 12; ++k)
      for (int f = 0; f < 3; ++f) {
        FIELD4* to = d4fieldJ(prd, 3 * k - 2 + f);
        FIELD4* from = d4fieldJ(prd, 3 * (k + 12) - 2 + f);
        // f4ptr points into the record buffer, where a field has no terminator, so the length must
        // be passed along.
        f4assignN(to, f4ptr(from), static_cast<size_t>(f4len(from)));
      }
    // The order matters: the changed record is written, the tables are closed, and only then is
    // the period table reloaded, so that it picks up the rolled periods before the year is closed.
    if (d4write(prd, 1, 0) != 0) std::abort();
    CloseAllTables(&card->db);
    ReloadPeriodTable(&qv);
    state.ResumeTiming();
    if (CloseStockYear(&card->db, nullptr) != 0) std::abort();
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_StockYearEnd)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Complexity(benchmark::oNLogN);

}  // namespace yearend_bench
