// The engine beside SQLite on the same records, each case timed for both in
// one run and its ratio (engine time / SQLite time) printed as a counter:
// - the stock of every item as of a date in mid-June (the item's balance
//   before June and its card lines of June up to the date), against the
//   faster of SQLite's two plans (per item through an index on item and
//   date, or one grouped scan): the medians of five turns of the sides
//   after a first run of each, whose times are printed as well;
// - the trial balance along the journal lines' account index (account,
//   department, date), against SQLite walking its index of the same columns;
// - a 6-line voucher posted over an existing one (old lines out, new lines
//   in, the header and the accounts' balance records marked), against the
//   same changes in one SQLite transaction; each side's peak memory over the
//   run of postings (measured in a child process of its own, from before
//   its tables are opened) is printed too.
// The engine's read calls of the trial balance and the stock are printed
// beside them, and the read and write calls per posting.
// And the backup and restore of a company folder beside `tar --zstd` of the
// same folder (and plain `tar`) and its extraction.
//
// SQLite runs in WAL mode with synchronous=OFF (the engine writes through to
// the file system without fsync), an index per tag, reads inside one read
// transaction. 10,000 records by default; 1,000,000 as well with
// QV_BENCH_LARGE=1, or another count with QV_BENCH_LINES=n. Without SQLite in the build only the archive case runs.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/company.h"
#include "bench/stockcard.h"
#include "data/archive.h"
#include "ledger/journal.h"
#include "stock/stockitems.h"
#include "qvtable_gljnlit.h"
#include "qvtable_isacc.h"
#include "qvtable_stcrd.h"
#include "qvtable_stloc.h"
#include "qvtable_stmas.h"

#if defined(QV_BENCH_SQLITE) && __has_include(<sqlite3.h>)
#include <sqlite3.h>
#define QV_WITH_SQLITE 1
#endif

namespace {

double Seconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Report(benchmark::State& state, double engine, double other) {
  state.counters["engine_ms"] = engine * 1000;
  state.counters["other_ms"] = other * 1000;
  state.counters["ratio"] = other > 0 ? engine / other : 0;
}

// Peak memory (MB above the start) of work run in a child process.
double PeakOfChild(const std::function<void()>& work) {
  int pipeFd[2];
  if (pipe(pipeFd) != 0) std::abort();
  pid_t pid = fork();
  if (pid == 0) {
    close(pipeFd[0]);
    PeakMemory peak;
    peak.start();
    work();
    double mb = peak.megabytes();
    if (write(pipeFd[1], &mb, sizeof mb) != static_cast<ssize_t>(sizeof mb)) _exit(1);
    _exit(0);
  }
  close(pipeFd[1]);
  double mb = -1;
  if (read(pipeFd[0], &mb, sizeof mb) != static_cast<ssize_t>(sizeof mb)) mb = -1;
  close(pipeFd[0]);
  waitpid(pid, nullptr, 0);
  return mb;
}

// Read calls this process has made (the kernel's count; -1 where unknown).
long ReadCalls() {
  FILE* io = std::fopen("/proc/self/io", "r");
  if (io == nullptr) return -1;
  char line[128];
  long n = -1;
  while (std::fgets(line, sizeof line, io) != nullptr)
    if (std::sscanf(line, "syscr: %ld", &n) == 1) break;
  std::fclose(io);
  return n;
}

// Write calls the same way.
long WriteCalls() {
  FILE* io = std::fopen("/proc/self/io", "r");
  if (io == nullptr) return -1;
  char line[128];
  long n = -1;
  while (std::fgets(line, sizeof line, io) != nullptr)
    if (std::sscanf(line, "syscw: %ld", &n) == 1) break;
  std::fclose(io);
  return n;
}

std::string Text(FIELD4* f) { return std::string(f4ptr(f), static_cast<size_t>(f4len(f))); }

#ifdef QV_WITH_SQLITE
void Must(int rc, sqlite3* db) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
    std::abort();
  }
}
void Exec(sqlite3* db, const char* sql) { Must(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db); }
sqlite3* OpenSqlite(const std::string& path) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) std::abort();
  Exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=OFF");
  return db;
}
struct Statement {
  sqlite3* db;
  sqlite3_stmt* st = nullptr;
  Statement(sqlite3* d, const char* sql) : db(d) { Must(sqlite3_prepare_v2(d, sql, -1, &st, nullptr), d); }
  ~Statement() { sqlite3_finalize(st); }
  Statement& text(int i, const std::string& v) {
    sqlite3_bind_text(st, i, v.c_str(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Statement& number(int i, double v) {
    sqlite3_bind_double(st, i, v);
    return *this;
  }
  bool row() {
    int rc = sqlite3_step(st);
    Must(rc, db);
    return rc == SQLITE_ROW;
  }
  void run() {
    while (row()) {
    }
    sqlite3_reset(st);
  }
  std::string column(int i) {
    const unsigned char* t = sqlite3_column_text(st, i);
    return t ? reinterpret_cast<const char*>(t) : "";
  }
  double value(int i) { return sqlite3_column_double(st, i); }
};

// Copies a table's records, in record order, into the SQLite table of the
// same columns: the fields named, read as numbers where the name ends in '#'.
void CopyTable(sqlite3* db, const std::string& dbf, const char* table, const std::vector<std::string>& fields) {
  CODE4 cb{};
  code4init(&cb, nullptr, kEngineVersion, kCode4Size);
  cb.autoOpen = 0;
  DATA4* d = d4open(&cb, dbf.c_str());
  if (d == nullptr) std::abort();
  std::string sql = std::string("INSERT INTO ") + table + " VALUES(";
  for (size_t i = 0; i < fields.size(); ++i) sql += (i ? ", ?" : "?") + std::to_string(i + 1);
  Statement ins(db, (sql + ")").c_str());
  std::vector<std::pair<FIELD4*, bool>> columns;
  for (const std::string& name : fields) {
    const bool number = name.back() == '#';
    columns.emplace_back(d4field(d, (number ? name.substr(0, name.size() - 1) : name).c_str()), number);
  }
  for (int rc = d4top(d); rc == 0; rc = d4skip(d, 1)) {
    for (size_t i = 0; i < columns.size(); ++i) {
      if (columns[i].second) ins.number(static_cast<int>(i + 1), f4double(columns[i].first));
      else ins.text(static_cast<int>(i + 1), Text(columns[i].first));
    }
    ins.run();
  }
  code4initUndo(&cb);
}
#endif

// --- the ledger ---------------------------------------------------------------

constexpr int kAccounts = 60;
constexpr int kPostings = 300;

std::string Account(int i) {
  char a[16];
  std::snprintf(a, sizeof a, "A%03d", i);
  std::string s = a;
  s.resize(15, ' ');
  return s;
}

// Vouchers of six lines over accounts drawn at random, a voucher a day over
// 2026, lines appended voucher by voucher (so an account's lines spread
// over the whole table, as they do in a company).
struct Ledger {
  std::string folder;
  long vouchers;

  explicit Ledger(long lines) : vouchers(lines / 6) {
    folder = NewCompanyFolder("SL");
    {
      Bulk info(folder + "/ISINFO.DBF");
      info.append({{"THINAM", "Bench"}, {"ONLINE", "Y"}, {"LINKGL", "Y"}});
    }
    WritePeriods(folder);
    {
      Bulk acc(folder + "/GLACC.DBF");
      for (int i = 0; i < kAccounts; ++i) acc.append({{"ACCNUM", Account(i)}, {"ACCTYP", "0"}, {"LEVEL", "1"}});
    }
    unsigned seed = 42;
    Bulk h(folder + "/GLJNL.DBF");
    Bulk l(folder + "/GLJNLIT.DBF");
    for (long v = 0; v < vouchers; ++v) {
      const std::string number = Voucher(v), date = Date(v);
      h.append({{"JNLTYP", "01"}, {"VOUDAT", date}, {"VOUCHER", number}, {"TRNSTAT", "P"}, {"DOCSTAT", "N"}});
      for (int i = 0; i < 6; ++i) {
        seed = seed * 1103515245u + 12345u;
        const double amount = 100.0 + static_cast<double>((seed >> 8) % 100000) / 100.0;
        l.append({{"VOUCHER", number},
                  {"VOUDAT", date},
                  {"ACCNUM", Account(static_cast<int>((seed >> 4) % kAccounts))},
                  {"SIDE", i < 3 ? "0" : "1"}},
                 amount, "AMOUNT");
      }
    }
  }
  static std::string Voucher(long v) {
    char number[32];
    std::snprintf(number, sizeof number, "JV%08ld  ", v);
    return number;
  }
  static std::string Date(long v) {
    char date[16];
    std::snprintf(date, sizeof date, "2026%02d%02d", static_cast<int>(1 + v % 12), static_cast<int>(1 + v % 28));
    return date;
  }
};

// The program's folders all on a benchmark's company.
void UseFolder(const std::string& folder) {
  for (char* path : {is_path, sec_path, prog_path, stlot_path}) std::snprintf(path, kPathSize, "%s", folder.c_str());
}

#ifdef QV_WITH_SQLITE
// The same journal in SQLite, copied from the tables, an index per tag used.
std::string SqliteLedger(const Ledger& ledger) {
  const std::string path = ledger.folder + "/ledger.sqlite";
  if (std::filesystem::exists(path)) return path;
  sqlite3* db = OpenSqlite(path);
  Exec(db,
       "CREATE TABLE jnl(voucher TEXT, voudat TEXT, trnstat TEXT, docstat TEXT);"
       "CREATE TABLE it(voucher TEXT, voudat TEXT, accnum TEXT, depcod TEXT, side TEXT, amount REAL);"
       "CREATE TABLE bal(accnum TEXT, depcod TEXT, status TEXT);"
       "BEGIN");
  CopyTable(db, ledger.folder + "/GLJNL.DBF", "jnl", {"VOUCHER", "VOUDAT", "TRNSTAT", "DOCSTAT"});
  CopyTable(db, ledger.folder + "/GLJNLIT.DBF", "it", {"VOUCHER", "VOUDAT", "ACCNUM", "DEPCOD", "SIDE", "AMOUNT#"});
  Statement bal(db, "INSERT INTO bal VALUES(?1, '    ', '111111111111000000000000')");
  for (int i = 0; i < kAccounts; ++i) bal.text(1, Account(i)).run();
  Exec(db,
       "COMMIT;"
       "CREATE INDEX jnl1 ON jnl(voucher); CREATE INDEX jnl4 ON jnl(voudat, voucher);"
       "CREATE INDEX it1 ON it(voucher); CREATE INDEX it2 ON it(accnum, depcod, voudat);"
       "CREATE INDEX it3 ON it(voudat, voucher); CREATE INDEX it4 ON it(depcod, accnum, voudat);"
       "CREATE INDEX bal1 ON bal(accnum, depcod)");
  sqlite3_close(db);
  return path;
}
#endif

Ledger& LedgerOf(long lines) {
  static std::map<long, std::unique_ptr<Ledger>> made;
  auto& l = made[lines];
  if (!l) l = std::make_unique<Ledger>(lines);
  UseFolder(l->folder);
  return *l;
}

struct Totals {
  std::map<std::string, std::pair<double, double>> byAccount;
  double sum() const {
    double s = 0;
    for (const auto& [k, v] : byAccount) s += v.first - v.second;
    return s;
  }
};

void BM_TrialBalanceAlongTheAccountIndex(benchmark::State& state) {
#ifdef QV_WITH_SQLITE
  Setup();
  Ledger& ledger = LedgerOf(state.range(0));
  const std::string sqlitePath = SqliteLedger(ledger);
  CQVData db{};
  if (InitFormDatabase(db, nullptr) != 0 || OpenCompanyData(&db) != 0) std::abort();
  DATA4* lines = SelectGLJNLIT2(db);
  if (lines == nullptr) std::abort();
  GLJNLIT_FLD* f = GetFldGLJNLIT(db);
  sqlite3* sq = OpenSqlite(sqlitePath);
  for (auto _ : state) {
    Totals ours, theirs;
    const long readsBefore = ReadCalls();
    const double engine = Seconds([&] {
      for (int rc = d4top(lines); rc == 0; rc = d4skip(lines, 1)) {
        auto& t = ours.byAccount[Text(f->accnum) + Text(f->depcod)];
        (f4ptr(f->side)[0] == '0' ? t.first : t.second) += f4double(f->amount);
      }
    });
    state.counters["engine_read_calls"] = static_cast<double>(ReadCalls() - readsBefore);
    const double other = Seconds([&] {
      Exec(sq, "BEGIN");
      Statement walk(sq, "SELECT accnum, depcod, side, amount FROM it INDEXED BY it2 ORDER BY accnum, depcod, voudat");
      while (walk.row()) {
        auto& t = theirs.byAccount[walk.column(0) + walk.column(1)];
        (walk.column(2) == "0" ? t.first : t.second) += walk.value(3);
      }
      Exec(sq, "COMMIT");
    });
    if (ours.byAccount.size() != theirs.byAccount.size() || std::fabs(ours.sum() - theirs.sum()) > 0.5) std::abort();
    Report(state, engine, other);
  }
  sqlite3_close(sq);
  CloseAllTables(&db);
#else
  state.SkipWithError("built without SQLite");
#endif
}

// The n-th posting: a six-line voucher over an existing number.
// Kept out of line so a profile can count the postings alone.
[[gnu::noinline]] void PostSixLines(CQVData& db, const Ledger& ledger, long n) {
  const std::string number = Ledger::Voucher((n * 7919) % ledger.vouchers);
  VoucherHeader h = MakeVoucherHeader("01", "20260315", number.c_str());
  const double a = 100 + static_cast<double>(n % 1000);
  JournalLine lines[6];
  for (int i = 0; i < 6; ++i)
    lines[i] = MakeJournalLine(i + 1, Account(static_cast<int>((n + i) % kAccounts)).c_str(), "", i < 3 ? '0' : '1', a,
                               "document line");
  LedgerSave save(&db);
  WriteJournalVoucher(&db, kJournalDelete, &h, nullptr, 0, 1);
  WriteJournalVoucher(&db, kJournalMerge, &h, lines, 6, 1);
  if (save.Commit() != 1) std::abort();
}

#ifdef QV_WITH_SQLITE
void PostSixLinesSqlite(sqlite3* sq, const Ledger& ledger, long n) {
  const std::string number = Ledger::Voucher((n * 7919) % ledger.vouchers);
  const double a = 100 + static_cast<double>(n % 1000);
  Exec(sq, "BEGIN");
  Statement gone(sq, "DELETE FROM it WHERE voucher = ?1");
  gone.text(1, number).run();
  Statement head(sq, "UPDATE jnl SET voudat = '20260315', trnstat = 'P' WHERE voucher = ?1");
  head.text(1, number).run();
  Statement line(sq, "INSERT INTO it VALUES(?1, '20260315', ?2, '    ', ?3, ?4)");
  Statement mark(sq, "UPDATE bal SET status = '111000000000000000000000' WHERE accnum = ?1 AND depcod = '    '");
  for (int i = 0; i < 6; ++i) {
    const std::string account = Account(static_cast<int>((n + i) % kAccounts));
    line.text(1, number).text(2, account).text(3, i < 3 ? "0" : "1").number(4, a).run();
    mark.text(1, account).run();
  }
  Exec(sq, "COMMIT");
}
#endif

void BM_SixLinePosting(benchmark::State& state) {
#ifdef QV_WITH_SQLITE
  Setup();
  Ledger& ledger = LedgerOf(state.range(0));
  const std::string sqlitePath = SqliteLedger(ledger);
  auto engineRun = [&](long from) {
    CQVData db{};
    if (InitFormDatabase(db, nullptr) != 0 || OpenCompanyData(&db) != 0) std::abort();
    ReloadPeriodTable(&qv);
    for (long n = from; n < from + kPostings; ++n) PostSixLines(db, ledger, n);
    CloseAllTables(&db);
  };
  auto sqliteRun = [&](long from) {
    sqlite3* sq = OpenSqlite(sqlitePath);
    for (long n = from; n < from + kPostings; ++n) PostSixLinesSqlite(sq, ledger, n);
    sqlite3_close(sq);
  };
  long from = 0;
  for (auto _ : state) {
    const long readsBefore = ReadCalls(), writesBefore = WriteCalls();
    const double engine = Seconds([&] { engineRun(from); });
    state.counters["engine_reads_per_post"] = static_cast<double>(ReadCalls() - readsBefore) / kPostings;
    state.counters["engine_writes_per_post"] = static_cast<double>(WriteCalls() - writesBefore) / kPostings;
    const double other = Seconds([&] { sqliteRun(from); });
    from += kPostings;
    Report(state, engine / kPostings, other / kPostings);
  }
  state.counters["engine_peak_MB"] = PeakOfChild([&] { engineRun(from); });
  state.counters["other_peak_MB"] = PeakOfChild([&] { sqliteRun(from); });
#else
  state.SkipWithError("built without SQLite");
#endif
}

// --- the stock ----------------------------------------------------------------

constexpr long kLinesPerItem = 200;
const char kAsOf[] = "20260615";

// Items of 200 card lines each over 2026, receipts of 2 and sales of 1 in
// turn, the lines of all items interleaved day by day as a company enters
// them.
struct Stock {
  std::string folder;
  long items;

  explicit Stock(long lines) : items(std::max(1L, lines / kLinesPerItem)) {
    static int k = 0;
    folder = scratch().file(("SS" + std::to_string(++k)).c_str());
    std::filesystem::create_directories(folder);
    FillStockFolder(folder);
    {
      Bulk c(folder + "/STCRD.DBF");
      for (long i = 0; i < kLinesPerItem; ++i) {
        const int day = 1 + static_cast<int>(i * 362 / kLinesPerItem);
        static const int starts[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};
        int month = 1;
        while (day >= starts[month]) ++month;
        char date[32];
        std::snprintf(date, sizeof date, "2026%02d%02d", month, day - starts[month - 1] + 1);
        const bool receipt = i % 2 == 0;
        for (long it = 0; it < items; ++it) {
          char doc[32], seq[8];
          std::snprintf(doc, sizeof doc, "%s%03ld%06ld", receipt ? "RR" : "IV", i, it / 1000);
          std::snprintf(seq, sizeof seq, "%03ld", it % 1000);
          const double qty = receipt ? 2 : 1;
          c.blank();
          c.set("STKCOD", Item(it));
          c.set("LOCCOD", "01");
          c.set("DOCNUM", doc);
          c.set("SEQNUM", seq);
          c.set("DOCDAT", date);
          c.set("POSOPR", receipt ? "0" : "9");
          c.set("TRNQTY", qty);
          c.set("TFACTOR", 1.0);
          c.set("TQUCOD", "PC");
          c.set("XTRNQTY", qty);
          c.set("XTRNVAL", receipt ? 40.0 : 20.0);
          c.append();
        }
      }
    }
    Bulk m(folder + "/STMAS.DBF");
    Bulk l(folder + "/STLOC.DBF");
    for (long it = 0; it < items; ++it) {
      m.append({{"STKCOD", Item(it)}, {"STKTYP", "0"}, {"ACCCOD", "AVG"}, {"QUCOD", "PC"}});
      l.append({{"STKCOD", Item(it)}, {"LOCCOD", "01"}});
    }
  }
  static std::string Item(long it) {
    char code[32];
    std::snprintf(code, sizeof code, "I%07ld", it);
    std::string s = code;
    s.resize(20, ' ');
    return s;
  }
};

#ifdef QV_WITH_SQLITE
std::string SqliteStock(const Stock& stock) {
  const std::string path = stock.folder + "/stock.sqlite";
  if (std::filesystem::exists(path)) return path;
  sqlite3* db = OpenSqlite(path);
  Exec(db,
       "CREATE TABLE stmas(stkcod TEXT, opnbal REAL, opnval REAL);"
       "CREATE TABLE stcrd(stkcod TEXT, loccod TEXT, docnum TEXT, docdat TEXT, posopr TEXT, xtrnqty REAL, "
       "xtrnval REAL);"
       "BEGIN");
  CopyTable(db, stock.folder + "/STCRD.DBF", "stcrd",
            {"STKCOD", "LOCCOD", "DOCNUM", "DOCDAT", "POSOPR", "XTRNQTY#", "XTRNVAL#"});
  CopyTable(db, stock.folder + "/STMAS.DBF", "stmas", {"STKCOD", "OPNBAL#", "OPNVAL#"});
  Exec(db,
       "COMMIT; CREATE INDEX stmas1 ON stmas(stkcod);"
       "CREATE INDEX stcrd1 ON stcrd(stkcod, docdat); CREATE INDEX stcrd2 ON stcrd(stkcod, loccod, docdat)");
  sqlite3_close(db);
  return path;
}
#endif

Stock& StockOf(long lines) {
  static std::map<long, std::unique_ptr<Stock>> made;
  auto& s = made[lines];
  if (!s) s = std::make_unique<Stock>(lines);
  UseFolder(s->folder);
  return *s;
}

void BM_StockOfEveryItemAsOfADate(benchmark::State& state) {
#ifdef QV_WITH_SQLITE
  Setup();
  Stock& stock = StockOf(state.range(0));
  const std::string sqlitePath = SqliteStock(stock);
  CQVData db{};
  if (InitFormDatabase(db, nullptr) != 0 || OpenCompanyData(&db) != 0) std::abort();
  ReloadPeriodTable(&qv);
  if (!UseSTMAS(db) || !UseSTLOC(db) || !UseSTCRD(db) || !UseISACC(db)) std::abort();
  OpenStockClones(&db);
  DATA4* items = SelectSTMAS1(db);
  sqlite3* sq = OpenSqlite(sqlitePath);
  const std::string itemSum =
      "SELECT SUM(CASE posopr WHEN '0' THEN xtrnqty ELSE -xtrnqty END) FROM stcrd "
      "WHERE stkcod = ?1 AND docdat BETWEEN '20260601' AND '" + std::string(kAsOf) + "'";
  const std::string grouped =
      "SELECT m.stkcod, m.opnbal + IFNULL(SUM(CASE c.posopr WHEN '0' THEN c.xtrnqty ELSE -c.xtrnqty END), 0) "
      "FROM stmas m LEFT JOIN stcrd c ON c.stkcod = m.stkcod AND c.docdat BETWEEN '20260601' AND '" +
      std::string(kAsOf) + "' GROUP BY m.stkcod ORDER BY m.stkcod";
  // Each side's work, answering the sum of the quantities.
  auto engineRun = [&] {
    double ours = 0;
    StockDateBalances balances(&db);  // as a report run keeps them
    for (int rc = d4top(items); rc == 0; rc = d4skip(items, 1)) {
      double qty = 0, value = 0;
      if (balances.ItemAtDate(kAsOf, &qty, &value, nullptr) != 0) std::abort();
      ours += qty;
    }
    return ours;
  };
  auto byItemRun = [&] {
    double perItem = 0;
    Exec(sq, "BEGIN");
    Statement walk(sq, "SELECT stkcod, opnbal FROM stmas ORDER BY stkcod");
    Statement sum(sq, itemSum.c_str());
    while (walk.row()) {
      sqlite3_bind_text(sum.st, 1, walk.column(0).c_str(), -1, SQLITE_TRANSIENT);
      perItem += walk.value(1) + (sum.row() ? sum.value(0) : 0);
      sqlite3_reset(sum.st);
    }
    Exec(sq, "COMMIT");
    return perItem;
  };
  auto scanRun = [&] {
    double group = 0;
    Exec(sq, "BEGIN");
    Statement all(sq, grouped.c_str());
    while (all.row()) group += all.value(1);
    Exec(sq, "COMMIT");
    return group;
  };
  // One sample of each side swings with what else the machine does: after
  // a first run of each (reported apart, as a report's single run meets
  // the tables), the sides take turns for a few rounds and the medians are
  // compared. Every run's sums must agree.
  constexpr int kRounds = 5;
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  for (auto _ : state) {
    std::vector<double> engineTimes, byItemTimes, scanTimes;
    double engineFirst = 0, otherFirst = 0;
    for (int round = 0; round <= kRounds; ++round) {
      double ours = 0, perItem = 0, group = 0;
      const long readsBefore = ReadCalls();
      const double engine = Seconds([&] { ours = engineRun(); });
      if (round == 0) state.counters["engine_read_calls"] = static_cast<double>(ReadCalls() - readsBefore);
      const double byItem = Seconds([&] { perItem = byItemRun(); });
      const double scan = Seconds([&] { group = scanRun(); });
      if (std::fabs(ours - perItem) > 0.5 || std::fabs(ours - group) > 0.5) std::abort();
      if (round == 0) {
        engineFirst = engine;
        otherFirst = std::min(byItem, scan);
        continue;
      }
      engineTimes.push_back(engine);
      byItemTimes.push_back(byItem);
      scanTimes.push_back(scan);
    }
    Report(state, median(engineTimes), std::min(median(byItemTimes), median(scanTimes)));
    state.counters["engine_first_ms"] = engineFirst * 1000;
    state.counters["other_first_ms"] = otherFirst * 1000;
  }
  sqlite3_close(sq);
  CloseAllTables(&db);
#else
  state.SkipWithError("built without SQLite");
#endif
}

// --- the archive --------------------------------------------------------------

// Backup of the stock company's tables against `tar --zstd` of the same
// files, and the restore against its extraction.
void emptyFolder(const std::string& folder) {
  for (const auto& e : std::filesystem::directory_iterator(folder)) std::filesystem::remove_all(e.path());
  ::sync();
}

void BM_BackupAndRestoreBesideTar(benchmark::State& state) {
  Stock& stock = StockOf(state.range(0));
  const std::string work = scratch().file(("AR" + std::to_string(state.range(0))).c_str());
  std::filesystem::create_directories(work + "/out");
  std::filesystem::create_directories(work + "/tar");
  const std::string archive = work + "/corvane.5", tarball = work + "/company.tar.zst";
  for (auto _ : state) {
    const double backup = Seconds([&] {
      backup::Run run(nullptr);
      if (backup::WriteArchive(run, true, archive, stock.folder, {"*.dbf"}) != 0) std::abort();
    });
    const double tar = Seconds([&] {
      const std::string cmd = "cd '" + stock.folder + "' && tar --zstd -cf '" + tarball + "' *.DBF";
      if (std::system(cmd.c_str()) != 0) std::abort();
    });
    // Plain tar: the time of reading the files and writing them out.
    const double plainTar = Seconds([&] {
      const std::string cmd = "cd '" + stock.folder + "' && tar -cf '" + work + "/company.tar' *.DBF";
      if (std::system(cmd.c_str()) != 0) std::abort();
    });
    std::filesystem::remove(work + "/company.tar");
    // Each side extracts into an empty folder, as the program's restore
    // stages into a new one, and neither waits on what the other left:
    // the files the last repetition wrote are removed and their blocks
    // given back to the disk before the clock starts.
    emptyFolder(work + "/out");
    const double restore = Seconds([&] {
      backup::Run run(nullptr);
      if (backup::ExtractArchive(run, archive, work + "/out", {}) != 0) std::abort();
    });
    emptyFolder(work + "/tar");
    const double untar = Seconds([&] {
      const std::string cmd = "tar --zstd -xf '" + tarball + "' -C '" + work + "/tar'";
      if (std::system(cmd.c_str()) != 0) std::abort();
    });
    state.counters["backup_ms"] = backup * 1000;
    state.counters["tar_ms"] = tar * 1000;
    state.counters["backup_ratio"] = backup / tar;
    state.counters["plain_tar_ms"] = plainTar * 1000;
    state.counters["backup_plain_ratio"] = backup / plainTar;
    state.counters["restore_ms"] = restore * 1000;
    state.counters["untar_ms"] = untar * 1000;
    state.counters["restore_ratio"] = restore / untar;
  }
  state.counters["archive_MB"] = static_cast<double>(std::filesystem::file_size(archive)) / (1 << 20);
  state.counters["tar_MB"] = static_cast<double>(std::filesystem::file_size(tarball)) / (1 << 20);
}

const bool g_registered = [] {
  std::vector<long> sizes = {10000};
  const char* large = std::getenv("QV_BENCH_LARGE");
  if (large != nullptr && std::string(large) == "1") sizes.push_back(1000000);
  // Another size besides, where 10^6 records take too long for the machine.
  const char* lines = std::getenv("QV_BENCH_LINES");
  if (lines != nullptr && std::atol(lines) > 0) sizes.push_back(std::atol(lines));
  for (long n : sizes) {
    benchmark::RegisterBenchmark("BM_StockOfEveryItemAsOfADate", BM_StockOfEveryItemAsOfADate)
        ->Arg(n)->Unit(benchmark::kMillisecond)->Iterations(1);
    benchmark::RegisterBenchmark("BM_TrialBalanceAlongTheAccountIndex", BM_TrialBalanceAlongTheAccountIndex)
        ->Arg(n)->Unit(benchmark::kMillisecond)->Iterations(1);
    benchmark::RegisterBenchmark("BM_SixLinePosting", BM_SixLinePosting)
        ->Arg(n)->Unit(benchmark::kMillisecond)->Iterations(1);
    benchmark::RegisterBenchmark("BM_BackupAndRestoreBesideTar", BM_BackupAndRestoreBesideTar)
        ->Arg(n)->Unit(benchmark::kMillisecond)->Iterations(1);
  }
  return true;
}();

}  // namespace
