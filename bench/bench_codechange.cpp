// A customer code change that touches 1,000 records: 500 documents and 500
// order lines of the customer, found by seeking the code on each table's
// customer tag, in tables of 10,000 to 1,000,000 records. The seeks should
// cost about the same at every size; the time per change should stay within
// twice its time at 10,000.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/scratch.h"
#include "data/codechange.h"
#include "data/qvdata.h"
#include "engine/xbase.h"

namespace {

// Two tables with this many matches each make the 1,000 records of one change.
constexpr int kMatchesPerTable = 500;

const FIELD4INFO kFields[] = {{"DOCNUM", 'C', 12, 0, 0}, {"CUSCOD", 'C', 10, 0, 0}, {"DOCDAT", 'D', 8, 0, 0},
                              {"AMOUNT", 'N', 14, 2, 0}, {"NAME", 'C', 40, 0, 0},  {nullptr, 0, 0, 0, 0}};
// The customer tag's key starts with the code, so all records of one customer lie together, by
// date and then by number, and one seek on the code reaches the first of them. The row of nulls
// ends the list.
const TAG4INFO kTags[] = {{"DOCNUM", "DOCNUM", nullptr, 0, 0},
                          {"CUSCOD", "CUSCOD+DTOS(DOCDAT)+DOCNUM", nullptr, 0, 0},
                          {nullptr, nullptr, nullptr, 0, 0}};
const FIELD4INFO kMasterFields[] = {{"CUSCOD", 'C', 10, 0, 0}, {"CUSNAM", 'C', 40, 0, 0}, {nullptr, 0, 0, 0, 0}};
const TAG4INFO kMasterTags[] = {{"CUSCOD", "CUSCOD", nullptr, 0, 0}, {nullptr, nullptr, nullptr, 0, 0}};

void quiet(CODE4*, const char* title, const char* text) { std::fprintf(stderr, "%s %s\n", title, text); }

// records spread over 5,000 customers; the customer "TARGET" holds
// kMatchesPerTable of them, spread through the table.
void makeTable(const std::string& name, long records) {
  {
    // The empty table and its tags are made under an engine instance of their own, which is closed
    // again before Bulk opens the same file.
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    cb.safety = 0;
    DATA4* d = d4create(&cb, scratch().file((name + ".DBF").c_str()).c_str(), kFields, kTags);
    if (d == nullptr) std::abort();
    d4close(d);
    code4initUndo(&cb);
  }
  Bulk bulk(scratch().file((name + ".DBF").c_str()));
  // Distance between two matches: 20 for 10,000 records, 2,000 for 1,000,000. records must be at
  // least kMatchesPerTable, or this is 0 and the remainder below divides by zero.
  const long every = records / kMatchesPerTable;
  char text[32];
  for (long i = 1; i <= records; ++i) {
    bulk.blank();
    std::snprintf(text, sizeof text, "DC%09ld", i);
    bulk.set("DOCNUM", text);
    // With 10,000 records, i = 20 is the first match and i = 10,000 the 500th. The second test
    // holds the count at 500 when records is no multiple of it: with 10,400 the step is still 20,
    // and i = 10,020 would be number 501.
    if (i % every == 0 && i / every <= kMatchesPerTable)
      bulk.set("CUSCOD", "TARGET");
    else {
      std::snprintf(text, sizeof text, "C%05ld", i % 5000);
      bulk.set("CUSCOD", text);
    }
    // Days stop at 28, so every month and day pair is a real date: i = 59 gives "20261204".
    std::snprintf(text, sizeof text, "2026%02ld%02ld", 1 + i % 12, 1 + i % 28);
    bulk.set("DOCDAT", text);
    bulk.set("AMOUNT", static_cast<double>(i % 1000) * 1.5);
    bulk.set("NAME", "a line of some length");
    bulk.append();
  }
}

// One open database per table size: the two tables to be changed and a master table whose single
// record holds the code. The size goes into the file names (T10000A.DBF), so several sizes can
// share the scratch folder.
struct Company {
  CQVData db{};
  DATA4* master = nullptr;
  std::string prefix;

  explicit Company(long records) {
    error4setReporter(quiet);
    prefix = "T" + std::to_string(records);
    makeTable(prefix + "A", records);
    makeTable(prefix + "B", records);
    {
      CODE4 cb{};
      code4init(&cb, nullptr, kEngineVersion, kCode4Size);
      cb.safety = 0;
      DATA4* d = d4create(&cb, scratch().file((prefix + "M.DBF").c_str()).c_str(), kMasterFields, kMasterTags);
      if (d == nullptr) std::abort();
      // Cleared first, so that CUSNAM, which is never assigned, holds blanks.
      d4blank(d);
      f4assign(d4field(d, "CUSCOD"), "TARGET");
      if (d4append(d) != 0) std::abort();
      code4initUndo(&cb);
    }
    std::snprintf(is_path, kPathSize, "%s", scratch().file("").c_str());
    if (InitFormDatabase(db, nullptr) != 0) std::abort();
    db.cb4.lockAttempts = 1;
    for (const char* t : {"A", "B", "M"}) {
      std::string path = scratch().file((prefix + t + ".DBF").c_str());
      DATA4* d = d4open(&db.cb4, path.c_str());
      // i4open is tried only when the table has not already brought its index along; failing both
      // ends the run, since the customer tag is needed for the seeks.
      if (d == nullptr || (d4index(d, nullptr) == nullptr && i4open(d, nullptr) == nullptr)) std::abort();
      // The alias leaves the size out. Each Company has its own engine instance, so the same two
      // openers find BENCHA and BENCHB in whichever database they are given.
      d4aliasSet(d, (std::string("BENCH") + t).c_str());
      if (std::string(t) == "M") master = d;
    }
    // Stands on the only record, so the code field passed to the change reads "TARGET".
    d4top(master);
  }
  ~Company() { CloseFormDatabase(db); }
};

// Finds a table that is already open instead of opening it, so a change pays for no file opening.
// The customer tag is selected for the seek; an alias that is not open gives null.
DATA4* OnCustomerTag(CQVData& db, const char* alias) {
  DATA4* d = code4data(&db.cb4, alias);
  if (d != nullptr) d4tagSelect(d, d4tag(d, "CUSCOD"));
  return d;
}
DATA4* OpenBenchA(CQVData& db) { return OnCustomerTag(db, "BENCHA"); }
DATA4* OpenBenchB(CQVData& db) { return OnCustomerTag(db, "BENCHB"); }

// Building a size is slow, so each is made on first request and kept until exit. The pointer in
// the map keeps a Company at its address while other sizes are added.
Company& companyOf(long records) {
  static std::map<long, std::unique_ptr<Company>> made;
  auto& c = made[records];
  if (!c) c = std::make_unique<Company>(records);
  return *c;
}

void BM_CustomerCodeChange(benchmark::State& state) {
  const long records = state.range(0);
  Company& c = companyOf(records);
  RegisterCodeChangeOpener("OpenBenchA", &OpenBenchA);
  RegisterCodeChangeOpener("OpenBenchB", &OpenBenchB);
  // The last text of each entry must be the name its opener was registered under above.
  const std::vector<CodeChangeEntry> list = {{"BENCHA", "CUSCOD", kMatchSeek, 0, "OpenBenchA"},
                                             {"BENCHB", "CUSCOD", kMatchSeek, 0, "OpenBenchB"}};
  FIELD4* code = d4field(c.master, "CUSCOD");
  bool renamed = false;
  for (auto _ : state) {
    // Back and forth: every change moves all 1,000 records.
    const char* to = renamed ? "TARGET" : "RENAMED";
    std::vector<std::string> notDone;
    // Anything but a finished cascade lists the tables not done and ends the run. The break is
    // needed because SkipWithError does not leave the loop by itself.
    if (int rc = ChangeCodeCascade(&c.db, list, code, to, 10, &notDone); rc != kCascadeDone) {
      std::fprintf(stderr, "result %d, not done:", rc);
      for (const std::string& t : notDone) std::fprintf(stderr, " %s", t.c_str());
      std::fprintf(stderr, "\n");
      state.SkipWithError("the change did not finish");
      break;
    }
    renamed = !renamed;
  }
  state.counters["records"] = benchmark::Counter(2.0 * kMatchesPerTable);
}
// An even number of iterations brings the code back to "TARGET", which is what renamed = false
// assumes if the kept Company is used for another run.
BENCHMARK(BM_CustomerCodeChange)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(6);

}  // namespace
