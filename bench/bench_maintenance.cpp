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
#include "qvtable_apmas.h"
#include "maintenance/convtable.h"
#include "maintenance/dbmanage.h"
#include "maintenance/partyrecalc.h"
#include "maintenance/xfer.h"

namespace {

// The number of partners stays the same at every size, so the documents of each grow with n: 10 at
// 10,000 documents, 1,000 at 1,000,000.
constexpr long kPartners = 1000;

// What differs between the two sides: table names without their extension, the field holding the
// partner's code, and the BKTRNTYP of the side's cheques.
struct SideNames {
  const char *trn, *mas, *bal, *partner, *chequeType;
};
// DocumentsOf keys its cache by the address of these constants, so pass them by reference; a copy
// with the same names would build a second company.
const SideNames kPayables = {"APTRN", "APMAS", "APBAL", "SUPCOD", "QP"};
const SideNames kReceivables = {"ARTRN", "ARMAS", "ARBAL", "CUSCOD", "QR"};

// A company of the schema's tables with n documents of one side.
struct Documents {
  std::string folder;
  CQVData db{};

  Documents(const SideNames& s, long n) {
    // The counter gives each company its own folder (M1, M2 and so on), so both sides can exist at
    // the same size.
    static int k = 0;
    folder = scratch().file(("M" + std::to_string(++k)).c_str());
    std::filesystem::create_directories(folder);
    FillStockFolder(folder);
    char code[16], number[16], date[16];
    {
      // The block ends the life of both writers before the constructor opens the company's tables
      // further down. The same holds for the blocks that follow.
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
        // 7919 shares no factor with 1,000, so every run of 1,000 documents meets each partner
        // once, in scattered order: P00000, P00919, P00838.
        std::snprintf(code, sizeof code, "P%05ld", (i * 7919) % kPartners);
        std::snprintf(number, sizeof number, "D%09ld", i);
        // Over both years and the month before them.
        const long period = (i * 37) % 25;
        const long year = period == 0 ? 2025 : 2026 + (period - 1) / 12;
        const long month = period == 0 ? 12 : (period - 1) % 12 + 1;
        // The day runs from 1 to 28, which is valid in every month, February included.
        std::snprintf(date, sizeof date, "%04ld%02ld%02ld", year, month, i % 28 + 1);
        trn.blank();
        trn.set("RECTYP", std::string(1, kinds[i % 10]));
        trn.set("DOCNUM", number);
        trn.set("DOCDAT", date);
        trn.set(s.partner, code);
        // A quarter has an exact binary form, so adding up these amounts as doubles brings in no
        // rounding error.
        trn.set("NETAMT", static_cast<double>(i % 5000) + 0.25);
        trn.set("AMOUNT", static_cast<double>(i % 5000) + 0.25);
        trn.set("DOCSTAT", i % 31 == 0 ? "C" : "N");
        trn.set("DNTYP", i % 13 == 0 ? "3" : "1");
        trn.append();
      }
    }
    {
      Bulk bank(folder + "/BKTRN.DBF");
      // One cheque for every ten documents. The code goes into CUSCOD for suppliers too, so
      // BKTRNTYP is all that differs between the two sides' cheques.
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

// Builds the company on first request and returns the same one afterwards, with whatever an
// earlier recalculation wrote to it. The map holds pointers, so a returned reference stays good
// when more companies are added.
Documents& DocumentsOf(const SideNames& s, long n) {
  static std::map<std::pair<const SideNames*, long>, std::unique_ptr<Documents>> made;
  auto& d = made[{&s, n}];
  if (!d) d = std::make_unique<Documents>(s, n);
  // Done on every call, not only after building, because the paths are global and another
  // benchmark may have left them on its own folder. The period table is reloaded after them for
  // the same reason.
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
// A single iteration, because a second would time a run with nothing left to write and pull the
// average down.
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

// The branch transfer at size: n stock lines under n / 10 location
// transfers of one month, exported into table copies and merged into a
// company that has none of them (every line appended through one save).
struct TransferBranch {
  // Documents are exported from branch into work and merged from work into head.
  std::string branch, head, work;
  TransferCommands commands;
  TransferRunValues values;

  explicit TransferBranch(long n) {
    static int k = 0;
    const std::string base = scratch().file(("X" + std::to_string(++k)).c_str());
    branch = base + "/B";
    head = base + "/H";
    work = base + "/W";
    for (const std::string& f : {head, branch, work}) std::filesystem::create_directories(f);
    FillStockFolder(head);
    FillStockFolder(branch);
    char number[16], item[24], seq[8];
    {
      Bulk trn(branch + "/STTRN.DBF");
      Bulk lines(branch + "/STCRD.DBF");
      for (long i = 0; i < n; ++i) {
        std::snprintf(number, sizeof number, "TR%07ld", i / 10);
        std::snprintf(item, sizeof item, "ITEM%05ld", (i * 7919) % 5000);
        std::snprintf(seq, sizeof seq, "%03ld", i % 10 + 1);
        if (i % 10 == 0) trn.append({{"DOCNUM", number}, {"DOCDAT", "20260315"}, {"POSOPR", "4"}, {"PEOPLE", "0001"}});
        lines.append({{"STKCOD", item}, {"DOCNUM", number}, {"SEQNUM", seq}, {"DOCDAT", "20260315"}, {"POSOPR", "3"}},
                     1, "TRNQTY");
      }
    }
    // The condition POSOPR='4' matches the headers written above, and STRL is also the name of the
    // field that Switches() sets to "Y".
    ParseTransferCommands(
        "[DOC_SELECT]\n  STRL Location transfer;STTRN;POSOPR='4'\n"
        "[DOC_HEADER]\n  STTRN;STTRN3;DOCDAT;N;STTRN1;\n"
        "[DOC_ITEMS]\n  STCRD;STCRD3;STTRN;DOCNUM;0\n",
        &commands);
    // The range encloses 15 March, the date of every document, so all n lines fall within it.
    values.date1 = "20260301";
    values.date2 = "20260331";
  }
};

// Global because the table that Switches() keeps open belongs to this engine and needs it for as
// long as the table is used.
CODE4 g_isfldEngine{};
DATA4* Switches() {
  static DATA4* d = nullptr;
  if (d != nullptr) return d;
  static const FIELD4INFO fields[] = {{"STRL", 'C', 1, 0, 0}, {nullptr, 0, 0, 0, 0}};
  code4init(&g_isfldEngine, nullptr, kEngineVersion, kCode4Size);
  // With safety off, d4create may overwrite a file of that name instead of failing.
  g_isfldEngine.safety = 0;
  d = d4create(&g_isfldEngine, scratch().file("SWITCH.DBF").c_str(), fields, nullptr);
  if (d == nullptr) std::abort();
  d4blank(d);
  f4assign(d4field(d, "STRL"), "Y");
  if (d4append(d) != 0) std::abort();
  return d;
}

void BM_TransferExport(benchmark::State& state) {
  Setup();
  TransferBranch t(state.range(0));
  t.values.dataFolder = t.branch;
  for (auto _ : state) {
    // Each export must start from an empty work folder; clearing it is kept out of the time.
    state.PauseTiming();
    std::filesystem::remove_all(t.work);
    std::filesystem::create_directories(t.work);
    state.ResumeTiming();
    if (ExportDocuments(nullptr, Switches(), t.values, t.work, &t.commands) != 0) std::abort();
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_TransferExport)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Complexity(benchmark::oNLogN);

void BM_TransferMerge(benchmark::State& state) {
  Setup();
  TransferBranch t(state.range(0));
  t.values.dataFolder = t.branch;
  if (ExportDocuments(nullptr, Switches(), t.values, t.work, &t.commands) != 0) std::abort();
  // The export read from the branch; the same values now point to the head company, which receives
  // the merge.
  t.values.dataFolder = t.head;
  for (auto _ : state) {
    bool merged = false;
    // A zero return alone is not enough: the run also aborts if the call reports that nothing was
    // merged.
    if (MergeTransferredTables(nullptr, t.values, t.work, t.commands, &merged) != 0 || !merged) std::abort();
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_TransferMerge)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Complexity(benchmark::oNLogN);

// The conversions' table converter: n old supplier records copied by name
// into the company's emptied supplier file; aim: linear.
void BM_ConvertTable(benchmark::State& state) {
  Setup();
  const long n = state.range(0);
  static int k = 0;
  const std::string company = scratch().file(("CV" + std::to_string(++k)).c_str());
  std::filesystem::create_directories(company + "/OLD");
  FillStockFolder(company);
  // The copy supplies the record layout for the old file, which the block below fills. The
  // company's own supplier table gets no records here.
  std::filesystem::copy_file(SchemaTables() + "/APMAS.DBF", company + "/OLD/apmas.dbf");
  {
    Bulk old(company + "/OLD/apmas.dbf");
    char code[16];
    for (long i = 0; i < n; ++i) {
      std::snprintf(code, sizeof code, "S%08ld", i);
      old.append({{"SUPCOD", code}, {"SUPNAM", "Supplier"}}, static_cast<double>(i % 1000), "CRLINE");
    }
  }
  CQVData db{};
  if (InitFormDatabase(db, nullptr) != 0 || OpenCompanyData(&db) != 0) std::abort();
  CloseAllTables(&db);
  const ConvertRow row{"APMAS", 0, &UseAPMAS, nullptr, nullptr, nullptr, nullptr};
  for (auto _ : state) {
    if (ConvertTable(&db, row, company + "/OLD", nullptr) != 0) std::abort();
    // Closing is inside the loop, so its cost counts in the result.
    CloseAllTables(&db);
  }
  state.SetComplexityN(n);
}
BENCHMARK(BM_ConvertTable)
    ->Arg(10000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Complexity(benchmark::oN);

// Database management's run of the Inventory group over a company of n
// stock cards: the cards held, then their index rebuilt; aim: N log N.
void BM_DbManageInventory(benchmark::State& state) {
  Setup();
  Card& c = CardOf(state.range(0));
  // The company's tables may still be open from an earlier use of the card, in either database, so
  // both are closed before the rebuild needs them.
  CloseAllTables(&c.db);
  CloseAllTables(&qv);
  CODE4 cb{};
  code4init(&cb, nullptr, kEngineVersion, kCode4Size);
  // Keeps the engine from opening an index file along with DBINF.
  cb.autoOpen = 0;
  cb.safety = 0;
  DATA4* dbinf = d4open(&cb, (c.folder + "/DBINF.DBF").c_str());
  if (dbinf == nullptr) std::abort();
  // The folder belongs to a shared card, so the row is added only while the list is empty; a
  // second run would otherwise list the table twice.
  if (d4recCount(dbinf) == 0) {
    // The stock cards with three of their tags, as the installer lists them.
    d4appendBlank(dbinf);
    f4assign(d4fieldJ(dbinf, 1), "STCRD.DBF");
    // Must agree with the number of EXP fields filled below.
    f4assignInt(d4field(dbinf, "TAGNUM"), 3);
    f4assign(d4field(dbinf, "EXP1"), "STKCOD+DTOS(DOCDAT)+POSOPR+DOCNUM+SEQNUM");
    f4assign(d4field(dbinf, "EXP2"), "STKCOD+LOCCOD+DTOS(DOCDAT)+POSOPR+DOCNUM+SEQNUM");
    f4assign(d4field(dbinf, "EXP3"), "DOCNUM+SEQNUM");
    d4write(dbinf, 1, 0);
  }
  DbManageSelection choice(ReadTableList(dbinf, 'E'));
  choice.SelectModuleGroup(ModuleGroup::kInventory, true);
  if (!choice.CanProcess()) std::abort();
  for (auto _ : state)
    if (RunSelectedRebuilds(&cb, dbinf, c.folder, choice.SelectedRecords(), false, false, nullptr) != 0) std::abort();
  // Also closes dbinf, which was opened on this local engine.
  code4initUndo(&cb);
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_DbManageInventory)
    ->Arg(10000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Complexity(benchmark::oNLogN);

}  // namespace
