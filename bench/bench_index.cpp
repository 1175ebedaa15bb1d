// Index costs on a million-record table, each beside the same work done by
// SQLite: building three tags (three CREATE INDEX), 100,000 random seeks on
// the character tag, a full walk in tag order, and 100,000 appends with the
// three tags kept up to date.
//
// Durability differs: the engine writes every change through to the file
// system without fsync. The append cases therefore also run the engine with
// one fsync of both files at the end (beside SQLite's single transaction)
// and SQLite in autocommit with synchronous=OFF and in WAL mode (beside the
// engine's write through, record by record). Reads run in SQLite both in
// autocommit and inside one read transaction (as a walk over a locked
// table), and every engine read both shared and exclusive. Builds and loads
// report their peak memory ("peak_MB", above the size before the work); the
// build also runs on tables of 1M and 4M records, where the peak should stay
// the same.
//
// SQLite is built in only where the build defines QV_BENCH_SQLITE and links
// the library; elsewhere only the engine's cases run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/xbase.h"
#include "bench/scratch.h"

#if defined(QV_BENCH_SQLITE) && __has_include(<sqlite3.h>)
#include <sqlite3.h>
#define QV_WITH_SQLITE 1
#endif

namespace {

constexpr long kRecords = 1'000'000;
constexpr int kSeeks = 100'000;
constexpr int kAppends = 100'000;

const FIELD4INFO kFields[] = {{"CODE", 'C', 10, 0, 0},
                              {"AMT", 'N', 12, 2, 0},
                              {"DOCDAT", 'D', 8, 0, 0},
                              {"NAME", 'C', 30, 0, 0},
                              {nullptr, 0, 0, 0, 0}};

const TAG4INFO kTags[] = {{"CODE", "CODE", nullptr, 0, 0},
                          {"AMT", "AMT", nullptr, 0, 0},
                          {"DOCDAT", "DOCDAT", nullptr, 0, 0},
                          {nullptr, nullptr, nullptr, 0, 0}};

// One row's values, the same for both stores.
struct Row {
  char code[11];
  char date[9];
  long cents;
};

Row makeRow(std::mt19937& rng) {
  Row r{};
  std::snprintf(r.code, sizeof r.code, "C%08u", static_cast<unsigned>(rng() % (4 * kRecords)));
  std::snprintf(r.date, sizeof r.date, "%04u%02u%02u", 2000 + static_cast<unsigned>(rng() % 25),
                1 + static_cast<unsigned>(rng() % 12), 1 + static_cast<unsigned>(rng() % 28));
  r.cents = static_cast<long>(rng() % 2'000'001) - 1'000'000;
  return r;
}

const std::vector<Row>& rows() {
  static const std::vector<Row> all = [] {
    std::vector<Row> v;
    v.reserve(kRecords);
    std::mt19937 rng(1);
    for (long i = 0; i < kRecords; ++i) v.push_back(makeRow(rng));
    return v;
  }();
  return all;
}

const std::vector<Row>& newRows() {
  static const std::vector<Row> all = [] {
    std::vector<Row> v;
    std::mt19937 rng(2);
    for (int i = 0; i < kAppends; ++i) v.push_back(makeRow(rng));
    return v;
  }();
  return all;
}

// Keys of existing records in random order.
const std::vector<std::string>& seekKeys() {
  static const std::vector<std::string> keys = [] {
    std::vector<std::string> k;
    std::mt19937 rng(3);
    for (int i = 0; i < kSeeks; ++i) k.push_back(rows()[rng() % kRecords].code);
    return k;
  }();
  return keys;
}

const char kName[] = "Customer \xC1\xA1\xC3\xD2\xA4\xC1";


void copyFile(const std::string& from, const std::string& to) {
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
}

bool syncFile(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  bool ok = fsync(fd) == 0;
  close(fd);
  return ok;
}

// ---------------------------------------------------------------------------
// The engine.

void printError(CODE4*, const char* title, const char* text) { std::fprintf(stderr, "%s %s\n", title, text); }

struct Engine {
  CODE4 cb{};
  explicit Engine(int accessMode = OPEN4DENY_NONE) {
    error4setReporter(printError);
    if (code4init(&cb, nullptr, kEngineVersion, kCode4Size) != 0) std::abort();
    cb.safety = 0;
    cb.autoOpen = 1;
    cb.accessMode = accessMode;
    cb.lockAttempts = -1;
  }
  ~Engine() { code4initUndo(&cb); }
};

struct EngineFields {
  FIELD4 *code, *amt, *date, *name;
  explicit EngineFields(DATA4* d)
      : code(d4field(d, "CODE")), amt(d4field(d, "AMT")), date(d4field(d, "DOCDAT")), name(d4field(d, "NAME")) {}
  void assign(DATA4* d, const Row& r) const {
    d4blank(d);
    f4assign(code, r.code);
    f4assignDouble(amt, static_cast<double>(r.cents) / 100.0);
    f4assign(date, r.date);
    f4assign(name, kName);
  }
};

// The million-record table without an index, made once (exclusive).
const std::string& engineTable() {
  static const std::string path = [] {
    std::string p = scratch().file("PLAIN.DBF");
    Engine e(OPEN4DENY_RW);
    e.cb.optimize = e.cb.optimizeWrite = 1;
    DATA4* d = d4create(&e.cb, p.c_str(), kFields, nullptr);
    if (d == nullptr) std::abort();
    EngineFields f(d);
    for (const Row& r : rows()) {
      f.assign(d, r);
      if (d4write(d, 0, 0) != 0) std::abort();
    }
    if (d4close(d) != 0) std::abort();
    return p;
  }();
  return path;
}

// The same table with its three tags as the production index, made once.
const std::string& engineIndexedTable() {
  static const std::string path = [] {
    std::string p = scratch().file("INDEXED.DBF");
    copyFile(engineTable(), p);
    Engine e(OPEN4DENY_RW);
    DATA4* d = d4open(&e.cb, p.c_str());
    if (d == nullptr || i4create(d, nullptr, kTags) == nullptr) std::abort();
    d4close(d);
    return p;
  }();
  return path;
}

std::string indexOf(const std::string& table) { return table.substr(0, table.size() - 4) + ".CDX"; }

void BM_Engine_Build3Tags(benchmark::State& state) {
  Engine e(OPEN4DENY_RW);
  DATA4* d = d4open(&e.cb, engineTable().c_str());
  if (d == nullptr) return state.SkipWithError("open failed");
  const std::string build = scratch().file("BUILD.CDX");  // another index than the table's own
  PeakMemory peak;
  peak.start();
  for (auto _ : state)
    if (i4create(d, build.c_str(), kTags) == nullptr) state.SkipWithError("i4create failed");
  state.counters["peak_MB"] = peak.megabytes();
  state.SetItemsProcessed(state.iterations() * kRecords * 3);
  d4close(d);
}
BENCHMARK(BM_Engine_Build3Tags)->Unit(benchmark::kMillisecond)->Iterations(3);

// A table of n records of the same kind, made once per size without
// holding its rows, so the build's memory can be seen to stay flat.
const std::string& engineTableOf(long n) {
  static std::map<long, std::string> made;
  auto it = made.find(n);
  if (it != made.end()) return it->second;
  std::string p = scratch().file(("PLAIN" + std::to_string(n / 1000) + "K.DBF").c_str());
  Engine e(OPEN4DENY_RW);
  e.cb.optimize = e.cb.optimizeWrite = 1;
  DATA4* d = d4create(&e.cb, p.c_str(), kFields, nullptr);
  if (d == nullptr) std::abort();
  EngineFields f(d);
  std::mt19937 rng(1);
  for (long i = 0; i < n; ++i) {
    f.assign(d, makeRow(rng));
    if (d4write(d, 0, 0) != 0) std::abort();
  }
  if (d4close(d) != 0) std::abort();
  return made.emplace(n, p).first->second;
}

// Three tags over 1M and 4M records: the peak should not grow with the table.
void BM_Engine_Build3TagsBySize(benchmark::State& state) {
  const long n = state.range(0);
  const std::string& table = engineTableOf(n);
  Engine e(OPEN4DENY_RW);
  DATA4* d = d4open(&e.cb, table.c_str());
  if (d == nullptr) return state.SkipWithError("open failed");
  const std::string build = scratch().file("BUILDN.CDX");
  PeakMemory peak;
  peak.start();
  for (auto _ : state)
    if (i4create(d, build.c_str(), kTags) == nullptr) state.SkipWithError("i4create failed");
  state.counters["peak_MB"] = peak.megabytes();
  state.SetItemsProcessed(state.iterations() * n * 3);
  d4close(d);
  std::remove(table.c_str());
}
BENCHMARK(BM_Engine_Build3TagsBySize)->Arg(1'000'000)->Arg(4'000'000)->Unit(benchmark::kMillisecond)->Iterations(2);

// Shared use checks the index's change counter on every call; exclusive
// use does not. "reads_per_seek": read calls per seek.
void BM_Engine_Seeks(benchmark::State& state) {
  Engine e(static_cast<int>(state.range(0)));
  state.SetLabel(state.range(0) == OPEN4DENY_RW ? "exclusive" : "shared");
  DATA4* d = d4open(&e.cb, engineIndexedTable().c_str());
  if (d == nullptr) return state.SkipWithError("open failed");
  d4tagSelect(d, d4tag(d, "CODE"));
  FIELD4* amt = d4field(d, "AMT");
  long reads = 0;
  for (auto _ : state) {
    const long before = readCalls();
    double sum = 0;
    for (const std::string& k : seekKeys()) {
      if (d4seek(d, k.c_str()) != 0) state.SkipWithError("key not found");
      sum += f4double(amt);
    }
    benchmark::DoNotOptimize(sum);
    reads += readCalls() - before;
  }
  state.counters["reads_per_seek"] = static_cast<double>(reads) / static_cast<double>(state.iterations() * kSeeks);
  state.SetItemsProcessed(state.iterations() * kSeeks);
  d4close(d);
}
BENCHMARK(BM_Engine_Seeks)->Arg(OPEN4DENY_NONE)->Arg(OPEN4DENY_RW)->Unit(benchmark::kMillisecond);

void BM_Engine_WalkTagOrder(benchmark::State& state) {
  Engine e(static_cast<int>(state.range(0)));
  state.SetLabel(state.range(0) == OPEN4DENY_RW ? "exclusive" : "shared");
  DATA4* d = d4open(&e.cb, engineIndexedTable().c_str());
  if (d == nullptr) return state.SkipWithError("open failed");
  d4tagSelect(d, d4tag(d, "CODE"));
  FIELD4* amt = d4field(d, "AMT");
  for (auto _ : state) {
    double sum = 0;
    long n = 0;
    for (int rc = d4top(d); rc == 0; rc = d4skip(d, 1), ++n) sum += f4double(amt);
    benchmark::DoNotOptimize(sum);
    if (n != kRecords) state.SkipWithError("short walk");
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
  d4close(d);
}
BENCHMARK(BM_Engine_WalkTagOrder)->Arg(OPEN4DENY_NONE)->Arg(OPEN4DENY_RW)->Unit(benchmark::kMillisecond);

// 0 shared, written through; 1 the same plus one fsync of both files at
// the end; 2 exclusive; 3 shared under one d4lockAll (a batch).
void BM_Engine_Appends(benchmark::State& state) {
  const int mode = static_cast<int>(state.range(0));
  const char* labels[] = {"shared, write-through", "shared, write-through, fsync at end", "exclusive",
                          "shared, one lock"};
  state.SetLabel(labels[mode]);
  std::string table = scratch().file("APPEND.DBF");
  for (auto _ : state) {
    state.PauseTiming();
    copyFile(engineIndexedTable(), table);
    copyFile(indexOf(engineIndexedTable()), indexOf(table));
    {
      Engine e(mode == 2 ? OPEN4DENY_RW : OPEN4DENY_NONE);
      DATA4* d = d4open(&e.cb, table.c_str());
      if (d == nullptr || d4index(d, nullptr) == nullptr) return state.SkipWithError("open failed");
      EngineFields f(d);
      state.ResumeTiming();
      if (mode == 3 && d4lockAll(d) != 0) state.SkipWithError("lock failed");
      for (const Row& r : newRows()) {
        f.assign(d, r);
        if (d4write(d, 0, 0) != 0) state.SkipWithError("append failed");
      }
      if (mode == 3) d4unlock(d);
      d4close(d);
      if (mode == 1 && !(syncFile(table) && syncFile(indexOf(table)))) state.SkipWithError("fsync failed");
      state.PauseTiming();
    }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kAppends);
}
BENCHMARK(BM_Engine_Appends)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->Iterations(2);

// The million rows into a new table without index: exclusive, or shared
// under one d4lockAll.
void BM_Engine_LoadPlain(benchmark::State& state) {
  const bool exclusive = state.range(0) == OPEN4DENY_RW;
  state.SetLabel(exclusive ? "exclusive" : "shared, one lock");
  std::string table = scratch().file("LOAD.DBF");
  rows();  // made before the measured work
  PeakMemory peak;
  peak.start();
  for (auto _ : state) {
    Engine e(static_cast<int>(state.range(0)));
    DATA4* d = d4create(&e.cb, table.c_str(), kFields, nullptr);
    if (d == nullptr) return state.SkipWithError("create failed");
    EngineFields f(d);
    if (!exclusive && d4lockAll(d) != 0) state.SkipWithError("lock failed");
    for (const Row& r : rows()) {
      f.assign(d, r);
      if (d4write(d, 0, 0) != 0) state.SkipWithError("append failed");
    }
    d4close(d);
  }
  state.counters["peak_MB"] = peak.megabytes();
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_Engine_LoadPlain)->Arg(OPEN4DENY_NONE)->Arg(OPEN4DENY_RW)->Unit(benchmark::kMillisecond)->Iterations(2);

#ifdef QV_WITH_SQLITE
// ---------------------------------------------------------------------------
// SQLite: the same rows in a table with the same columns, default settings
// (rollback journal, synchronous=FULL) unless a case says otherwise.

void must(int rc, sqlite3* db) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
    std::abort();
  }
}

sqlite3* openDb(const std::string& path) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) std::abort();
  return db;
}

void exec(sqlite3* db, const char* sql) { must(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db); }

const char kCreateIndexes[] =
    "CREATE INDEX t_code ON t(code); CREATE INDEX t_amt ON t(amt); CREATE INDEX t_docdat ON t(docdat);";

void insertRows(sqlite3* db, const std::vector<Row>& from, benchmark::State* state) {
  sqlite3_stmt* st = nullptr;
  must(sqlite3_prepare_v2(db, "INSERT INTO t(code, amt, docdat, name) VALUES (?1, ?2, ?3, ?4)", -1, &st, nullptr), db);
  for (const Row& r : from) {
    sqlite3_bind_text(st, 1, r.code, -1, SQLITE_STATIC);
    sqlite3_bind_double(st, 2, static_cast<double>(r.cents) / 100.0);
    sqlite3_bind_text(st, 3, r.date, -1, SQLITE_STATIC);
    sqlite3_bind_text(st, 4, kName, -1, SQLITE_STATIC);
    if (sqlite3_step(st) != SQLITE_DONE) {
      if (state) state->SkipWithError(sqlite3_errmsg(db));
      break;
    }
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
}

// The million rows without indexes, made once.
const std::string& sqlitePlain() {
  static const std::string path = [] {
    std::string p = scratch().file("plain.sqlite");
    sqlite3* db = openDb(p);
    exec(db, "CREATE TABLE t(code TEXT, amt REAL, docdat TEXT, name TEXT)");
    exec(db, "BEGIN");
    insertRows(db, rows(), nullptr);
    exec(db, "COMMIT");
    sqlite3_close(db);
    return p;
  }();
  return path;
}

const std::string& sqliteIndexed() {
  static const std::string path = [] {
    std::string p = scratch().file("indexed.sqlite");
    copyFile(sqlitePlain(), p);
    sqlite3* db = openDb(p);
    exec(db, kCreateIndexes);
    sqlite3_close(db);
    return p;
  }();
  return path;
}

// Three CREATE INDEX after loading, in one transaction.
void BM_Sqlite_Build3Indexes(benchmark::State& state) {
  std::string path = scratch().file("build.sqlite");
  copyFile(sqlitePlain(), path);
  sqlite3* db = openDb(path);
  PeakMemory peak;
  peak.start();
  for (auto _ : state) {
    exec(db, "BEGIN");
    exec(db, kCreateIndexes);
    exec(db, "COMMIT");
    state.PauseTiming();
    exec(db, "DROP INDEX t_code; DROP INDEX t_amt; DROP INDEX t_docdat;");
    state.ResumeTiming();
  }
  state.counters["peak_MB"] = peak.megabytes();
  state.SetItemsProcessed(state.iterations() * kRecords * 3);
  sqlite3_close(db);
}
BENCHMARK(BM_Sqlite_Build3Indexes)->Unit(benchmark::kMillisecond)->Iterations(3);

const char* readLabel(benchmark::State& state) {
  return state.range(0) == 0 ? "autocommit" : "one read transaction";
}

// A seek: the first row whose code is not below the key, read whole.
void BM_Sqlite_Seeks(benchmark::State& state) {
  state.SetLabel(readLabel(state));
  sqlite3* db = openDb(sqliteIndexed());
  sqlite3_stmt* st = nullptr;
  must(sqlite3_prepare_v2(db, "SELECT rowid, code, amt, docdat, name FROM t WHERE code >= ?1 ORDER BY code LIMIT 1", -1,
                          &st, nullptr),
       db);
  for (auto _ : state) {
    if (state.range(0) == 1) exec(db, "BEGIN");
    double sum = 0;
    for (const std::string& k : seekKeys()) {
      sqlite3_bind_text(st, 1, k.c_str(), static_cast<int>(k.size()), SQLITE_STATIC);
      if (sqlite3_step(st) != SQLITE_ROW) state.SkipWithError("key not found");
      sum += sqlite3_column_double(st, 2);
      sqlite3_reset(st);
    }
    if (state.range(0) == 1) exec(db, "COMMIT");
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kSeeks);
  sqlite3_finalize(st);
  sqlite3_close(db);
}
BENCHMARK(BM_Sqlite_Seeks)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Sqlite_WalkIndexOrder(benchmark::State& state) {
  state.SetLabel(readLabel(state));
  sqlite3* db = openDb(sqliteIndexed());
  sqlite3_stmt* st = nullptr;
  must(sqlite3_prepare_v2(db, "SELECT rowid, code, amt, docdat, name FROM t ORDER BY code", -1, &st, nullptr), db);
  for (auto _ : state) {
    if (state.range(0) == 1) exec(db, "BEGIN");
    double sum = 0;
    long n = 0;
    for (; sqlite3_step(st) == SQLITE_ROW; ++n) sum += sqlite3_column_double(st, 2);
    sqlite3_reset(st);
    if (state.range(0) == 1) exec(db, "COMMIT");
    benchmark::DoNotOptimize(sum);
    if (n != kRecords) state.SkipWithError("short walk");
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
  sqlite3_finalize(st);
  sqlite3_close(db);
}
BENCHMARK(BM_Sqlite_WalkIndexOrder)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// 0: all inserts in one transaction (one commit, fsync'd); 1: autocommit
// with synchronous=OFF (a commit per row, no fsync); 2: autocommit in WAL
// mode with synchronous=NORMAL (a commit per row, fsync at checkpoints).
void BM_Sqlite_Inserts(benchmark::State& state) {
  const int mode = static_cast<int>(state.range(0));
  const char* labels[] = {"one transaction", "autocommit, synchronous=OFF", "autocommit, WAL"};
  state.SetLabel(labels[mode]);
  std::string path = scratch().file("append.sqlite");
  for (auto _ : state) {
    state.PauseTiming();
    copyFile(sqliteIndexed(), path);
    sqlite3* db = openDb(path);
    if (mode == 1) exec(db, "PRAGMA synchronous=OFF");
    if (mode == 2) exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL");
    state.ResumeTiming();
    if (mode == 0) exec(db, "BEGIN");
    insertRows(db, newRows(), &state);
    if (mode == 0) exec(db, "COMMIT");
    sqlite3_close(db);
  }
  state.SetItemsProcessed(state.iterations() * kAppends);
}
BENCHMARK(BM_Sqlite_Inserts)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(2);

// The million rows into a new table without index, in one transaction.
void BM_Sqlite_LoadPlain(benchmark::State& state) {
  std::string path = scratch().file("load.sqlite");
  rows();
  PeakMemory peak;
  peak.start();
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove(path);
    std::filesystem::remove(path + "-journal");
    state.ResumeTiming();
    sqlite3* db = openDb(path);
    exec(db, "CREATE TABLE t(code TEXT, amt REAL, docdat TEXT, name TEXT)");
    exec(db, "BEGIN");
    insertRows(db, rows(), &state);
    exec(db, "COMMIT");
    sqlite3_close(db);
  }
  state.counters["peak_MB"] = peak.megabytes();
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_Sqlite_LoadPlain)->Unit(benchmark::kMillisecond)->Iterations(2);
#endif

}  // namespace
