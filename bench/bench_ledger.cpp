// The ledger at size: re-posting a 6-line document (its old voucher deleted
// and written again in one save, as a document change does) into a journal
// of 10,000 and 1,000,000 lines, with and without the dead-save check
// before writes, and the full balance rebuild of periods 1 to 12 over the
// same journals. The check's 1,000,000-line pair runs with
// QV_BENCH_LARGE=1 set. Also one month's VAT register (400 entries of
// March) printed from an ISVAT of 10,000 and 1,000,000 entries: it should
// grow with the month's entries and stay flat in the table's size.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "bench/company.h"
#include "data/company.h"
#include "data/periods.h"
#include "data/qvdata.h"
#include "data/undofile.h"
#include "engine/xbase.h"
#include "ledger/balances.h"
#include "ledger/bank.h"
#include "ledger/journal.h"
#include "ledger/pettycash.h"
#include "ledger/fixedasset.h"
#include "ledger/glentry.h"
#include "ledger/glinvcalc.h"
#include "ledger/glstatement.h"
#include "report/rwtdialogs.h"
#include "ledger/jnlcompare.h"
#include "ledger/posting.h"
#include "data/runno.h"
#include "qvtable_armas.h"
#include "qvtable_artrn.h"
#include "qvtable_glptt.h"
#include "qvtable_glrep.h"
#include "qvtable_isfld.h"
#include "qvtable_isvat.h"
#include "ledger/taxreports.h"
#include "qvdef.h"
#include "report/rwtreport.h"
#include "report/sharedcallbacks.h"

namespace {

// PostSixLines wraps its account numbers at a literal 60, so lowering this count without changing
// that literal would post to accounts GLACC does not hold.
constexpr int kAccounts = 60;
// Also the length of the array PostSixLines fills by hand with six lines, three on each side;
// changing it means changing that list and the i < 3 side split in Ledger.
constexpr int kLinesPerVoucher = 6;

void printError(CODE4*, const char* title, const char* text) { std::fprintf(stderr, "%s %s\n", title, text); }

// The number is zero-padded to three digits, so 7 gives "A007" and every account used here has the
// same width of four characters.
std::string Account(int i) {
  char a[16];
  std::snprintf(a, sizeof a, "A%03d", i);
  return a;
}

// Builds a company in a new folder by writing its tables directly, then opens it. Each writer sits
// in its own block so that it is destroyed before InitFormDatabase and OpenCompanyData run over
// the same files.
struct Ledger {
  std::string folder;
  CQVData db{};
  // Number of vouchers seeded below, used by PostSixLines as a modulus. A ledger made with fewer
  // than six lines has 0 here and must not be passed to PostSixLines.
  long vouchers = 0;

  explicit Ledger(long lines) {
    folder = NewCompanyFolder("L");
    {
      Bulk info(folder + "/ISINFO.DBF");
      info.append({{"THINAM", "Bench"}, {"ONLINE", "Y"}, {"LINKGL", "Y"}});
    }
    WritePeriods(folder);
    {
      Bulk acc(folder + "/GLACC.DBF");
      for (int i = 0; i < kAccounts; ++i) acc.append({{"ACCNUM", Account(i)}, {"ACCTYP", "0"}, {"LEVEL", "1"}});
    }
    {
      Bulk tab(folder + "/ISTAB.DBF");
      tab.append({{"TABTYP", "50"}, {"TYPCOD", "D1"}});
    }
    // A fixed seed gives the same accounts and amounts on every run, so timings of two runs
    // compare the same journal.
    std::mt19937 rng(42);
    // Whole vouchers only: 10,000 lines asked for become 1,666 vouchers and 9,996 lines, and 600
    // become exactly 100 vouchers.
    vouchers = lines / kLinesPerVoucher;
    {
      Bulk h(folder + "/GLJNL.DBF");
      Bulk l(folder + "/GLJNLIT.DBF");
      for (long v = 0; v < vouchers; ++v) {
        char number[32], date[16];
        std::snprintf(number, sizeof number, "JV%08ld", v);
        // Month and day advance together and wrap separately: v = 13 gives 20260214. The day stops
        // at 28, so the date exists in every month, February included.
        std::snprintf(date, sizeof date, "2026%02d%02d", static_cast<int>(1 + v % 12), static_cast<int>(1 + v % 28));
        h.append({{"JNLTYP", "01"}, {"VOUDAT", date}, {"VOUCHER", number}, {"TRNSTAT", "P"}, {"DOCSTAT", "N"}});
        for (int i = 0; i < kLinesPerVoucher; ++i) {
          // Two decimals between 100.00 and 1,099.99. The draw has its own statement, so it comes
          // before the draw for the account below and the sequence is fixed.
          double amount = 100.0 + static_cast<double>(rng() % 100000) / 100.0;
          l.append({{"VOUCHER", number},
                    {"VOUDAT", date},
                    {"ACCNUM", Account(static_cast<int>(rng() % kAccounts))},
                    {"SIDE", i < 3 ? "0" : "1"}},
                   i < 3 ? amount : amount, "AMOUNT");
        }
      }
    }
    // A fixture that cannot be opened ends the program, so no benchmark reports times from a
    // half-open company.
    if (InitFormDatabase(db, nullptr) != 0) std::abort();
    if (OpenCompanyData(&db) != 0) std::abort();
    // The period table is reloaded through the global qv, not through this ledger's db, and only
    // after WritePeriods has written the periods and the company is open.
    ReloadPeriodTable(&qv);
  }
};

// One ledger per size, built on first use and kept to the end of the program. Benchmarks that ask
// for the same size share it, so what one posts is still there for the next.
Ledger& LedgerOf(long lines) {
  static std::map<long, std::unique_ptr<Ledger>> ledgers;
  auto& l = ledgers[lines];
  // A size seen for the first time gets a null pointer from operator[], which is what marks it as
  // not built yet.
  if (!l) l = std::make_unique<Ledger>(lines);
  // The path buffers are global and shared with the other fixtures, so they are pointed at this
  // folder on every call, also when the ledger comes from the map. Otherwise they would keep the
  // folder of the company used last.
  for (char* path : {is_path, sec_path, prog_path, stlot_path}) std::snprintf(path, kPathSize, "%s", l->folder.c_str());
  return *l;
}

// Declared ahead because Setup must start the other program, whose class needs more explanation
// further down.
class OtherSaver;
OtherSaver& Saver();

// Each benchmark calls this before it asks for its fixture. The work is done once, and later calls
// return at the flag.
void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  error4setReporter(printError);
  SetSessionUser("BENCH", 9, 'E');
  if (InitDatabase(&qv.cb4) != 0) std::abort();
  // The result is not needed; the call makes the static object and so forks the second process
  // now, while no ledger has been built.
  Saver();
}

JournalLine Line(int i, int account, char side, double amount) {
  return MakeJournalLine(i, Account(account).c_str(), "", side, amount, "document line");
}

// The n-th six-line voucher over an existing voucher number, posted in
// one save.
void PostSixLines(Ledger& ledger, long n) {
  char number[32];
  // Strides through the voucher numbers instead of taking neighbours: with 1,666 vouchers, n = 0,
  // 1, 2 give 0, 1255, 844. 7919 shares no factor with 1,666 or 166,666, so 300 postings in a row
  // hit 300 different vouchers.
  std::snprintf(number, sizeof number, "JV%08ld", (n * 7919) % ledger.vouchers);
  VoucherHeader h = MakeVoucherHeader("01", "20260315", number);
  // The same amount goes on three lines of side '0' and three of side '1', so the voucher balances
  // at 3a a side. It runs from 100 to 1,099 and changes with n, so successive postings differ.
  const double a = 100 + static_cast<double>(n % 1000);
  // Six neighbouring accounts, wrapped at the end of the chart: n = 57 uses A057, A058, A059,
  // A000, A001 and A002. They are six different accounts for any n.
  JournalLine lines[kLinesPerVoucher] = {Line(1, static_cast<int>(n % 60), '0', a),
                                        Line(2, static_cast<int>((n + 1) % 60), '0', a),
                                        Line(3, static_cast<int>((n + 2) % 60), '0', a),
                                        Line(4, static_cast<int>((n + 3) % 60), '1', a),
                                        Line(5, static_cast<int>((n + 4) % 60), '1', a),
                                        Line(6, static_cast<int>((n + 5) % 60), '1', a)};
  // Both writes below belong to this one save and stand or fall with its Commit.
  LedgerSave save(&ledger.db);
  // The delete needs only the header, hence no lines and a count of 0. It goes before the merge
  // because both use the same voucher number, and the old lines must be gone before the new ones
  // are written.
  WriteJournalVoucher(&ledger.db, kJournalDelete, &h, nullptr, 0, 1);
  WriteJournalVoucher(&ledger.db, kJournalMerge, &h, lines, kLinesPerVoucher, 1);
  if (save.Commit() != 1) std::abort();
}

// The balances of periods 1 to 12 are rebuilt before the loop, so that work is not timed. n starts
// at 0 on each call, so every size posts the same sequence of documents.
void BM_PostSixLineDocument(benchmark::State& state) {
  Setup();
  Ledger& ledger = LedgerOf(state.range(0));
  RebuildGlBalancePeriods(&ledger.db, 1, 12, 0, nullptr);
  long n = 0;
  for (auto _ : state) {
    PostSixLines(ledger, n++);
  }
}
// The count is fixed so that both sizes do the same work, n from 0 to 299, instead of letting the
// library choose more iterations for the faster one.
BENCHMARK(BM_PostSixLineDocument)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(300);

// Another program in the middle of a save: its undo file stays in the
// folder, locked, until it is told to end. The program is forked once, before
// any ledger is built, so that the benchmark's own pages are never shared
// with it (copying them on write would cost the posting, not the check).
class OtherSaver {
 public:
  // Two one-way pipes: orders_ carries folders to the child, answers_ carries one byte back. In
  // each pair, index 0 is the reading end and 1 the writing end.
  OtherSaver() {
    if (pipe(orders_) != 0 || pipe(answers_) != 0) std::abort();
    pid_ = fork();
    if (pid_ == 0) {
      // The child must drop its copy of the writing end: read reports end of file only when no
      // process holds that end open, so with it the child would wait on itself for ever.
      close(orders_[1]);
      close(answers_[0]);
      // Does not return, so the child never goes on into the benchmarks that the parent is about
      // to run.
      serve();
    }
    // With the parent's copy of the answering end closed, a child that has died makes the read in
    // ask return 0, which aborts, rather than block.
    close(orders_[0]);
    close(answers_[1]);
  }
  ~OtherSaver() {
    // The signal has to come before the wait. The parent still holds the orders pipe open, so the
    // child would sit in read and waitpid would not return.
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  // Starts a save over folder (an empty folder ends the one in progress).
  void ask(const std::string& folder) {
    // The newline is the only mark of an order's end, so a folder name must not contain one. An
    // empty folder is sent as a lone newline.
    std::string order = folder + "\n";
    char ok = 0;
    // Waits for the child's answer, so when this returns the undo file is already there, or
    // already removed. Without the wait a benchmark could start timing before the other save
    // exists.
    if (write(orders_[1], order.data(), order.size()) != static_cast<ssize_t>(order.size()) ||
        read(answers_[0], &ok, 1) != 1 || ok != 'y')
      std::abort();
  }

 private:
  // The child's loop: it collects bytes up to a newline, carries out that order and answers 'y' or
  // 'n'. It leaves through _exit, which skips the exit handlers and static destructors inherited
  // from the parent.
  [[noreturn]] void serve() {
    std::unique_ptr<undo::File> file;
    std::string order;
    char c;
    while (read(orders_[0], &c, 1) == 1) {
      if (c != '\n') {
        order += c;
        continue;
      }
      bool ok = true;
      // Ending a save when none is in progress is accepted and still answers 'y'.
      if (order.empty()) {
        if (file) file->Remove();
        file.reset();
      } else {
        // Holding the object between orders is what keeps the save in progress. A new folder
        // replaces the current object without calling Remove on it, so a save should be ended
        // before the next one is started.
        file = std::make_unique<undo::File>();
        ok = file->Append(order, "");
      }
      // Cleared for the next order, which would otherwise be appended to this folder's name.
      order.clear();
      char answer = ok ? 'y' : 'n';
      // If nobody can receive the answer, the child has no more use and ends with a failure code.
      if (write(answers_[1], &answer, 1) != 1) _exit(1);
    }
    _exit(0);
  }

  int orders_[2]{};
  int answers_[2]{};
  pid_t pid_ = -1;
};

// Made at the first call, which comes from Setup, and destroyed at program exit, where its
// destructor stops the child.
OtherSaver& Saver() {
  static OtherSaver saver;
  return saver;
}

// Keeps the other program's save in progress for as long as the object lives. The child holds one
// save at a time, so two of these must not overlap: the second would replace the first save, and
// whichever ended first would end it.
class OtherSave {
 public:
  explicit OtherSave(const std::string& folder) { Saver().ask(folder); }
  ~OtherSave() { Saver().ask(""); }
};

// The same posting with the dead-save check off (0) or on (1), alone in
// the company (0) or while another program's save is in progress (1: the
// check then looks at its undo file on every lock).
void BM_PostSixLineDocumentDeadSaveCheck(benchmark::State& state) {
  Setup();
  Ledger& ledger = LedgerOf(state.range(0));
  RebuildGlBalancePeriods(&ledger.db, 1, 12, 0, nullptr);
  // The switch is global. It is set after the rebuild, so it affects only the postings, and is put
  // back on after the loop for the benchmarks that follow.
  SetHotSaveCheck(state.range(1) != 0);
  std::unique_ptr<OtherSave> other;
  // Released when the function returns, so the other save is in progress for the whole loop and
  // gone before the next benchmark.
  if (state.range(2) != 0) other = std::make_unique<OtherSave>(ledger.folder);
  long n = 0;
  for (auto _ : state) {
    PostSixLines(ledger, n++);
  }
  SetHotSaveCheck(true);
}
// The arguments are journal lines, check and other save, in that order: {10000, 1, 1} posts into
// 10,000 lines with the check on while the other program is saving.
BENCHMARK(BM_PostSixLineDocumentDeadSaveCheck)
    ->Args({10000, 0, 0})
    ->Args({10000, 1, 0})
    ->Args({10000, 0, 1})
    ->Args({10000, 1, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(300);

// One look for dead saves before a lock, alone (0) or while another
// program's save is in progress (1): what the check adds to every lock.
void BM_DeadSaveLook(benchmark::State& state) {
  Setup();
  Ledger& ledger = LedgerOf(10000);
  std::unique_ptr<OtherSave> other;
  if (state.range(0) != 0) other = std::make_unique<OtherSave>(ledger.folder);
  // A handle of its own on the journal lines, opened by full path next to the one in ledger.db and
  // closed after the loop.
  DATA4* journal = d4open(&ledger.db.cb4, (ledger.folder + "/GLJNLIT.DBF").c_str());
  if (journal == nullptr) std::abort();
  for (auto _ : state) benchmark::DoNotOptimize(PutBackDeadSaves(journal));
  d4close(journal);
}
BENCHMARK(BM_DeadSaveLook)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Runs during static initialization, before main, which is how the extra sizes join the list of
// benchmarks. Only the exact value 1 counts; the constant itself just records whether they were
// registered.
const bool g_largeCheck = [] {
  const char* large = std::getenv("QV_BENCH_LARGE");
  if (large == nullptr || std::string(large) != "1") return false;
  benchmark::RegisterBenchmark("BM_PostSixLineDocumentDeadSaveCheck", BM_PostSixLineDocumentDeadSaveCheck)
      ->Args({1000000, 0, 0})
      ->Args({1000000, 1, 0})
      ->Args({1000000, 0, 1})
      ->Args({1000000, 1, 1})
      ->Unit(benchmark::kMillisecond)
      ->Iterations(300);
  return true;
}();

// Nothing is posted between iterations, so each one rebuilds the same twelve periods from the same
// journal. The size is handed to the library for the linear fit asked for in the registration.
void BM_RebuildPeriods1To12(benchmark::State& state) {
  Setup();
  Ledger& ledger = LedgerOf(state.range(0));
  for (auto _ : state) RebuildGlPeriodsFromJournal(&ledger.db, nullptr, 1, 12, 0);
  state.SetComplexityN(state.range(0));
}
// Three sizes, each ten times the last, give the fit its points. One iteration per size keeps the
// largest rebuild affordable.
BENCHMARK(BM_RebuildPeriods1To12)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Complexity(benchmark::oN);


// One month's account statement of one bank account from a movement table
// of 10,000 and of 1,000,000 records over four accounts, the month holding
// the same movements at both sizes: the statement reads from its first
// movement on, so it costs the same. The 1,000,000 run needs
// QV_BENCH_LARGE=1.
struct BankMovements {
  std::string folder;
  CQVData db{};
  explicit BankMovements(long movements) {
    folder = NewCompanyFolder("B");
    {
      Bulk info(folder + "/ISINFO.DBF");
      info.append({{"THINAM", "Bench"}, {"ONLINE", "Y"}});
    }
    {
      Bulk moves(folder + "/BKTRN.DBF");
      static const char* const kKinds[] = {"BD", "BW", "QR", "QP", "BV"};
      for (long i = 0; i < movements; ++i) {
        char number[16], date[16], account[4];
        std::snprintf(number, sizeof number, "%s%07ld", kKinds[i % 5], i);
        // The first 10,000 over 2026 and 2027; the rest in earlier years, so
        // the month asked for holds the same movements at every size.
        const long year = i < 10000 ? 2026 + (i / 28) % 2 : 1990 + (i / 10000) % 30;
        // Day, year and month turn at different speeds: 28 days, then the year flips, and after 56
        // records the month moves on. March 2026 is therefore i = 112 to 139 and the same stretch
        // in every block of 672, which makes 420 of the first 10,000. From i = 10,000 on the year
        // is between 1990 and 2019.
        std::snprintf(date, sizeof date, "%04ld%02ld%02ld", year, 1 + (i / 56) % 12, 1 + i % 28);
        // The account changes every seven records. In March 2026 account 02 gets i = 119 to 125,
        // the 8th to the 14th, and again in each of the 15 blocks: 105 movements at either size.
        std::snprintf(account, sizeof account, "%02ld", 1 + (i / 7) % 4);
        // Kinds QR and QP (i % 5 of 2 and 3) carry the status 10 and the others two blanks. INOUT
        // alternates with odd and even i, and amounts run from 100 to 1,099.
        moves.append({{"BKTRNTYP", kKinds[i % 5]}, {"CHQNUM", number}, {"TRNDAT", date}, {"BNKACC", account},
                      {"CHQSTAT", i % 5 >= 2 && i % 5 <= 3 ? "10" : "  "}, {"INOUT", i % 2 ? "1" : "0"}},
                     100.0 + static_cast<double>(i % 1000), "NETAMT");
      }
    }
    if (InitFormDatabase(db, nullptr) != 0) std::abort();
    if (OpenCompanyData(&db) != 0) std::abort();
  }
};


// The size is a parameter and not read from state, so that the large run can be registered under
// its own name without an argument.
void BM_MonthStatementOf(benchmark::State& state, long movements) {
  Setup();
  static std::map<long, std::unique_ptr<BankMovements>> tables;
  auto& t = tables[movements];
  if (!t) t = std::make_unique<BankMovements>(movements);
  for (char* path : {is_path, sec_path, prog_path, stlot_path}) std::snprintf(path, kPathSize, "%s", t->folder.c_str());
  // Kept outside the loop to report the length of the last statement. The counter should be the
  // same at both sizes; a difference would mean the timings do not compare the same month.
  size_t lines = 0;
  for (auto _ : state) {
    auto statement = CollectStatement(&t->db, "02", "20260301", "20260331", 'N');
    lines = statement.size();
    benchmark::DoNotOptimize(statement);
  }
  state.counters["lines"] = static_cast<double>(lines);
}
void BM_MonthStatement(benchmark::State& state) { BM_MonthStatementOf(state, state.range(0)); }
BENCHMARK(BM_MonthStatement)->Arg(10000)->Unit(benchmark::kMicrosecond);
// The lambda passes the size itself because a benchmark registered without Arg has no
// state.range(0) to read.
[[maybe_unused]] const bool kLargeStatement = [] {
  if (std::getenv("QV_BENCH_LARGE") != nullptr)
    benchmark::RegisterBenchmark("BM_MonthStatement/1000000", [](benchmark::State& state) {
      state.SetLabel("1000000 movements");
      BM_MonthStatementOf(state, 1000000);
    })->Unit(benchmark::kMicrosecond);
  return true;
}();

// Fixed assets: every asset recalculated and the 24 period vouchers built
// again (command 46003) over 1,000, 10,000 and 100,000 assets of four
// account sets in two departments (100,000 with QV_BENCH_LARGE=1).
Ledger& AssetLedgerOf(long assets) {
  static std::map<long, std::unique_ptr<Ledger>> ledgers;
  auto& l = ledgers[assets];
  if (!l) {
    // A journal of 100 vouchers is enough here, since the size being measured is the number of
    // assets. The asset tables are added to this ledger's folder below.
    l = std::make_unique<Ledger>(600);
    {
      Bulk sets(l->folder + "/ISACC.DBF");
      // Set S0 uses accounts A000 and A010, S1 uses A001 and A011, and so on up to S3.
      for (int i = 0; i < 4; ++i)
        sets.append({{"SETTYP", "F"}, {"ACCCOD", "S" + std::to_string(i)}, {"ACCNUM02", Account(i)},
                     {"ACCNUM03", Account(10 + i)}});
    }
    {
      Bulk famas(l->folder + "/FAMAS.DBF");
      std::mt19937 rng(7);
      for (long a = 0; a < assets; ++a) {
        char code[32], start[16];
        std::snprintf(code, sizeof code, "FA%08ld", a);
        // Start dates fall between 2020 and 2027, with the day kept at 28 or below so that each is
        // a real date.
        std::snprintf(start, sizeof start, "20%02d%02d%02d", 20 + static_cast<int>(rng() % 8),
                      1 + static_cast<int>(rng() % 12), 1 + static_cast<int>(rng() % 28));
        // The asset number decides the mix. Asset 6 gets set S2, no department, and method 2 at
        // 40; asset 7 gets S3, department D1, and method 1 at 20. Even sets thus have no
        // department and odd ones have D1. Costs run from 1,000 to 1,000,999.
        famas.append({{"FASCOD", code}, {"FASTYP", "Y"}, {"ACCCOD", "S" + std::to_string(a % 4)},
                      {"DEPCOD", a % 2 ? "D1" : ""}, {"PURDAT", start}, {"STRDAT", start},
                      {"METHOD", a % 3 ? "1" : "2"}, {"RATE", a % 3 ? "20" : "40"}, {"LIFE", "5"},
                      {"SALVAG", "1"}, {"DPRMONLY", "Y"}},
                     1000.0 + static_cast<double>(rng() % 1000000), "COSVAL");
      }
    }
  }
  for (char* path : {is_path, sec_path, prog_path, stlot_path}) std::snprintf(path, kPathSize, "%s", l->folder.c_str());
  return *l;
}

// The whole recalculation is one call that must return 0. The assets are not reset between calls,
// so each call starts from the tables as the last one left them.
void BM_RecalculateAllAssets(benchmark::State& state) {
  Setup();
  Ledger& ledger = AssetLedgerOf(state.range(0));
  for (auto _ : state)
    if (PostDepreciationVouchers(&ledger.db, 1) != 0) std::abort();
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_RecalculateAllAssets)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

const bool g_largeAssets = [] {
  const char* large = std::getenv("QV_BENCH_LARGE");
  if (large == nullptr || std::string(large) != "1") return false;
  benchmark::RegisterBenchmark("BM_RecalculateAllAssets", BM_RecalculateAllAssets)
      ->Arg(100000)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(1);
  return true;
}();

// The journal comparison over 10,000 and 100,000 credit sales, each posted
// once through the posting rules before the run.
int PostSale(CQVData* db, CompareModule, int type, int mode) { return PostArVoucher(db, mode, type); }

// Adds a customer, a numbering row and the sales to a small ledger, then posts each sale so that
// the comparison finds a voucher for every document. This preparation is done once per size and
// stays outside the timing.
Ledger& SalesLedgerOf(long documents) {
  static std::map<long, std::unique_ptr<Ledger>> ledgers;
  auto& l = ledgers[documents];
  if (!l) {
    l = std::make_unique<Ledger>(600);
    {
      Bulk c(l->folder + "/ARMAS.DBF");
      c.append({{"CUSCOD", "C001"}, {"ACCNUM", Account(1)}});
      Bulk r(l->folder + "/ISRUN.DBF");
      r.append({{"DOCTYP", "AR"}, {"PREFIX", "IV"}, {"JNLTYP", "03"}});
      Bulk t(l->folder + "/ARTRN.DBF");
      for (long d = 0; d < documents; ++d) {
        char number[32], date[16];
        std::snprintf(number, sizeof number, "IV%08ld", d);
        // The same calendar as the seeded journal: twelve months of 2026 and days 1 to 28, which
        // lies inside the range BM_JournalCompare asks for.
        std::snprintf(date, sizeof date, "2026%02d%02d", static_cast<int>(1 + d % 12), static_cast<int>(1 + d % 28));
        // Each sale is 100 net with 7 VAT, 107 in total, all for the one customer, so only the
        // number and the date differ.
        t.append({{"RECTYP", "3"}, {"DOCNUM", number}, {"DOCDAT", date}, {"CUSCOD", "C001"}, {"DOCSTAT", "N"},
                  {"VATAMT", "7"}, {"NETAMT", "107"}},
                 100, "NETVAL");
      }
    }
    // Reopened over the new tables, then every sale posted as its save does.
    OpenCompanyData(&l->db);
    DATA4* docs = SelectARTRN1(l->db);
    // PostArVoucher is given no document, only db, so the customer and the IV numbering row are
    // made current here and the loop below moves through the sales.
    SelectARMAS1(l->db);
    d4top(l->db.ARMAS_data);
    SeekRunningNumber(&l->db, "IV", nullptr);
    // d4top and d4skip return 0 while there is a record to stand on, so the loop ends at the end
    // of the table and also when a call fails.
    for (int rc = d4top(docs); rc == 0 && !d4eof(docs); rc = d4skip(docs, 1)) {
      // One save per sale, with the delete before the merge as for a changed document; the two are
      // committed together or the program ends.
      LedgerSave save(&l->db);
      PostArVoucher(&l->db, kJournalDelete, 15);
      PostArVoucher(&l->db, kJournalMerge, 15);
      if (save.Commit() != 1) std::abort();
    }
  }
  for (char* path : {is_path, sec_path, prog_path, stlot_path}) std::snprintf(path, kPathSize, "%s", l->folder.c_str());
  return *l;
}

void BM_JournalCompare(benchmark::State& state) {
  Setup();
  Ledger& ledger = SalesLedgerOf(state.range(0));
  // The comparison reaches the posting rules through this hook, so it has to be set before the
  // run. It is global and is cleared after the loop.
  SetDocumentPostingHook(CompareModule::Receivables, &PostSale);
  CompareOptions o;
  o.from = "20260101";
  o.to = "20271231";
  o.receivables[2] = true;
  SetCompareOptions(o);
  for (auto _ : state) RunJournalCompare(&ledger.db, nullptr);
  SetDocumentPostingHook(CompareModule::Receivables, nullptr);
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_JournalCompare)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);


// A company whose ISVAT holds entries sales and purchase entries of many
// months, 400 sales entries in March 2026, and the standard sales register
// in its data folder.
constexpr int kMonthEntries = 400;

struct VatCompany {
  std::string folder;
  CQVData db{};

  explicit VatCompany(long entries) {
    // Numbers the folders V1, V2 and so on, so that each size gets its own. copy_file throws when
    // the target exists, so the folder must start without these tables.
    static int n = 0;
    folder = scratch().file(("V" + std::to_string(++n)).c_str());
    std::filesystem::create_directories(folder);
    for (const auto& e : std::filesystem::directory_iterator(SchemaTables()))
      std::filesystem::copy_file(e.path(), folder + "/" + e.path().filename().string());
    // Copied under the name that templateName uses in the benchmark; a change to either must be
    // made in both.
    std::filesystem::copy_file(std::string(QV_BENCH_SOURCE_DIR) + "/resources/lang/ENG/ISVATS.RL",
                               folder + "/isvats.rf1");
    for (char* path : {is_path, sec_path, prog_path, stlot_path}) std::snprintf(path, kPathSize, "%s", folder.c_str());
    {
      Bulk info(folder + "/ISINFO.DBF");
      info.append({{"THINAM", "Bench"}, {"ONLINE", "Y"}});
    }
    Bulk vat(folder + "/ISVAT.DBF");
    for (long i = 0; i < entries; ++i) {
      char number[32], date[32];
      std::snprintf(number, sizeof number, "IV%08ld", i);
      // The first 400 entries form the month that is printed. An ISVAT with fewer than 400 entries
      // would fail the count at the end of the benchmark.
      const bool march = i < kMonthEntries;
      // Other entries fall in the months of the years before.
      const long month = march ? 0 : 1 + i % 1200;
      // Other entries spread over 1,200 months from February 1925 to January 2025, so none reaches
      // 2026. For i = 400, month is 401, which gives 1958, month 6 and day 9: 19580609.
      std::snprintf(date, sizeof date, "%04ld%02ld%02d", march ? 2026 : 1925 + month / 12, march ? 3 : 1 + month % 12,
                    1 + static_cast<int>(i % 28));
      // The first six digits are year and month, so the period VATPRD becomes the first day of the
      // entry's own month, 19580601 in that example.
      std::string first(date, 6);
      // Every third entry is a purchase, except in March 2026, where all 400 are sales and so
      // belong in the sales register.
      vat.append({{"VATTYP", i % 3 == 2 && !march ? "P" : "S"},
                  {"DOCNUM", number},
                  {"REFNUM", number},
                  {"VATDAT", date},
                  {"DOCDAT", date},
                  {"VATPRD", first + "01"},
                  {"DESCRP", "Customer"},
                  {"TAXID", "0105556012341"}},
                 1000.0 + static_cast<double>(i % 1000), "AMT01");
    }
    if (InitFormDatabase(db, nullptr) != 0) std::abort();
    if (OpenCompanyData(&db) != 0) std::abort();
    // Both tables are opened here, so that a missing one stops the program before anything is
    // timed.
    if (UseISVAT(db) == nullptr || UseISFLD(db) == nullptr) std::abort();
    SetReportPathVariables(folder, folder);
    GlobalReportCallbacks = kSharedReportCallbacks;
  }
};

// RegisterToFile receives only the report, so the output path reaches it through this global. It
// must be set before PrintVatRegister is called.
std::string g_registerOutput;
void RegisterToFile(CRwtReport* report) { report->ForceOutputFile(g_registerOutput, 0); }
// Answers no in place of a question to the user, so the run never waits for input.
bool NoLateRun(int) { return false; }


// Prints the same month again and again, then reads the output back once after the loop, where it
// is not timed.
void BM_SalesRegisterOfAMonth(benchmark::State& state) {
  Setup();
  static std::map<long, std::unique_ptr<VatCompany>> companies;
  auto& company = companies[state.range(0)];
  if (!company) company = std::make_unique<VatCompany>(state.range(0));
  for (char* path : {is_path, sec_path, prog_path, stlot_path})
    std::snprintf(path, kPathSize, "%s", company->folder.c_str());
  g_registerOutput = company->folder + "/OUT.TXT";
  static const unsigned char rights[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  TaxRegisterRun run;
  run.db = &company->db;
  run.rights = rights;
  run.templateName = "isvats.rf1, 1";
  run.askLate = &NoLateRun;
  run.prepare = &RegisterToFile;
  VatRegisterScope scope;
  scope.side = 'S';
  scope.month = "202603";
  for (auto _ : state)
    if (PrintVatRegister(run, scope) != 0) std::abort();
  // Every entry of the month printed: one line each.
  std::ifstream out(g_registerOutput);
  // Document numbers are IV and eight digits, so up to 1,000,000 entries each begins with "IV0"
  // and can be told from headings and totals. Expecting exactly 400 also means that the file must
  // hold one printing, not all of them.
  long lines = 0;
  for (std::string l; std::getline(out, l);)
    if (l.find("IV0") != std::string::npos) ++lines;
  // A register that left entries out would look fast, so a wrong count ends the program instead of
  // giving a time.
  if (lines != kMonthEntries) {
    std::fprintf(stderr, "register printed %ld entries\n", lines);
    std::abort();
  }
  state.counters["month entries"] = kMonthEntries;
}
BENCHMARK(BM_SalesRegisterOfAMonth)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(20);

const bool g_largeRegister = [] {
  const char* large = std::getenv("QV_BENCH_LARGE");
  if (large == nullptr || std::string(large) != "1") return false;
  benchmark::RegisterBenchmark("BM_SalesRegisterOfAMonth", BM_SalesRegisterOfAMonth)
      ->Arg(1000000)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(20);
  return true;
}();

// The journal entry form: the next number of a book whose GLJNL holds
// 100,000 and 1,000,000 vouchers (500 a day, layout 4), and a 20-line
// voucher numbered and saved into the journal of 1,000,000 lines. Both
// should stay flat as the tables grow.
Ledger& NumberedBookOf(long vouchers) {
  static std::map<long, std::unique_ptr<Ledger>> books;
  auto& l = books[vouchers];
  if (!l) {
    // An empty journal: the constructor seeds no vouchers, and the loop below adds headers only.
    // The vouchers member stays 0, so this ledger is not one for PostSixLines.
    l = std::make_unique<Ledger>(0);
    Bulk h(l->folder + "/GLJNL.DBF");
    for (long v = 0; v < vouchers; ++v) {
      const long day = v / 500;
      char number[32], date[16];
      // A calendar of 28-day months, 336 days to the year. Voucher 1,000 falls on day 2 and
      // becomes JV000103001 of 20000103; with 1,000,000 vouchers the last day is 20051212.
      const int year = 2000 + static_cast<int>(day / 336), month = 1 + static_cast<int>(day / 28 % 12),
                dd = 1 + static_cast<int>(day % 28);
      std::snprintf(number, sizeof number, "JV%02d%02d%02d%03ld", year % 100, month, dd, v % 500 + 1);
      std::snprintf(date, sizeof date, "%04d%02d%02d", year, month, dd);
      h.append({{"JNLTYP", "01"}, {"VOUDAT", date}, {"VOUCHER", number}, {"TRNSTAT", "P"}, {"DOCSTAT", "N"}});
    }
  }
  for (char* path : {is_path, sec_path, prog_path, stlot_path}) std::snprintf(path, kPathSize, "%s", l->folder.c_str());
  return *l;
}

void BM_NextVoucherNumber(benchmark::State& state) {
  Setup();
  Ledger& book = NumberedBookOf(state.range(0));
  // A day in the middle of the book.
  const long day = state.range(0) / 1000;
  char date[32];
  // Must use the same calendar as NumberedBookOf, or the date would miss the seeded vouchers. With
  // 100,000 vouchers there are 200 days, and day 100 is 20000417, which already has its 500
  // numbers.
  std::snprintf(date, sizeof date, "%04d%02d%02d", 2000 + static_cast<int>(day / 336),
                1 + static_cast<int>(day / 28 % 12), 1 + static_cast<int>(day % 28));
  // Room for twelve characters and the terminating zero.
  char number[13] = {0};
  for (auto _ : state) {
    // No voucher is added in the loop, so each iteration asks for the next number of the same day
    // in the same book.
    if (NextVoucherNumber(&book.db, "JV", date, 4, number) != 0) std::abort();
    benchmark::DoNotOptimize(number);
  }
}
BENCHMARK(BM_NextVoucherNumber)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

// Every iteration fills a fresh VoucherEdit, and that small cost is inside the timing. The
// vouchers stay in the shared ledger, so the day 20260316 gains one with each iteration.
void BM_SaveTwentyLineVoucher(benchmark::State& state) {
  Setup();
  Ledger& ledger = LedgerOf(state.range(0));
  long n = 0;
  for (auto _ : state) {
    VoucherEdit v;
    v.book.prefix = "JV";
    v.book.code = "01";
    v.book.lineNumbering = true;
    v.date = "20260316";
    // The placeholder stands where the number will be; the voucher is new, so no number is chosen
    // here.
    v.number = "JV" + std::string(kNewVoucherPlaceholder);
    for (int i = 0; i < 20; ++i) {
      VoucherLineSlot s;
      s.account = Account(static_cast<int>((n + i) % kAccounts));
      s.side = i < 10 ? '0' : '1';
      s.amount = 100 + i % 10;
      v.lines.push_back(s);
    }
    ++n;
    // The header is appended first, and the lines are saved only if that returned 1, since ||
    // stops at the first failure.
    if (AppendNewVoucher(&ledger.db, v, 4, 'P') != 1 || SaveVoucherLines(&ledger.db, v) != 1) std::abort();
  }
}
BENCHMARK(BM_SaveTwentyLineVoucher)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(300);

// A 100-line, 6-column financial statement over 5,000 accounts whose
// balances are up to date, beside a journal of 10,000 and (with
// QV_BENCH_LARGE=1) 1,000,000 lines: the statement reads the balances, so
// it should stay flat in the journal's size.
struct StatementLedger {
  std::string folder;
  CQVData db{};
  explicit StatementLedger(long lines) {
    folder = NewCompanyFolder("S");
    {
      Bulk info(folder + "/ISINFO.DBF");
      info.append({{"THINAM", "Bench"}, {"ONLINE", "Y"}, {"LINKGL", "Y"}});
    }
    WritePeriods(folder);
    std::mt19937 rng(7);
    {
      Bulk acc(folder + "/GLACC.DBF");
      Bulk bal(folder + "/GLBAL.DBF");
      // Accounts 1000 to 5999, each with one balance record. The line specifications further down
      // rely on this unbroken range.
      for (int i = 0; i < 5000; ++i) {
        char a[16];
        std::snprintf(a, sizeof a, "%04d", 1000 + i);
        acc.append({{"ACCNUM", a}, {"ACCTYP", "0"}, {"LEVEL", "1"}, {"GROUP", std::string(1, char('1' + i % 5))},
                    {"ACCNAM", a}, {"ACCNAM2", a}});
        bal.blank();
        bal.set("ACCNUM", a);
        bal.set("PRDSTAT", std::string(24, '1'));
        // Twelve pairs of fields whose names are built from the month, DEBIT1 and CREDIT1 up to
        // DEBIT12 and CREDIT12, each holding 0.00 to 999.99.
        for (int m = 1; m <= 12; ++m) {
          bal.set(("DEBIT" + std::to_string(m)).c_str(), static_cast<double>(rng() % 100000) / 100.0);
          bal.set(("CREDIT" + std::to_string(m)).c_str(), static_cast<double>(rng() % 100000) / 100.0);
        }
        bal.append();
      }
    }
    {
      Bulk l(folder + "/GLJNLIT.DBF");
      for (long i = 0; i < lines; ++i) {
        char number[32], a[16];
        // Six lines share a number, as in the other ledger, but only journal lines are written
        // here, with no voucher headers.
        std::snprintf(number, sizeof number, "JV%08ld", i / 6);
        std::snprintf(a, sizeof a, "%04d", 1000 + static_cast<int>(rng() % 5000));
        l.append({{"VOUCHER", number}, {"VOUDAT", "20260310"}, {"ACCNUM", a}, {"SIDE", i % 2 ? "1" : "0"}}, 100,
                 "AMOUNT");
      }
    }
    {
      Bulk rep(folder + "/GLREP.DBF");
      rep.append({{"REPCOD", "BENCH"}, {"LINCOD", "BENCH"}, {"TITLE1", "Trial balance"},
                  {"C1_FLD", "BEG.BAL"}, {"C2_FLD", "PTD"}, {"C3_FLD", "YTD"}, {"C4_FLD", "BAL"},
                  {"C5_FLD", "PTD LY"}, {"C6_FLD", "C4-C1"}});
      Bulk it(folder + "/GLREPIT.DBF");
      for (int i = 0; i < 100; ++i) {
        char number[8], spec[32];
        // Padded with blanks to four places, "  10" up to "1000", so that the numbers sort as text
        // in the same order as by value.
        std::snprintf(number, sizeof number, "%4d", (i + 1) * 10);
        // Each line covers 50 accounts: the first is 1000~1049 and the last 5950~5999, so the 100
        // lines take in all 5,000 accounts once.
        std::snprintf(spec, sizeof spec, "%04d~%04d", 1000 + i * 50, 1000 + i * 50 + 49);
        it.append({{"LINCOD", "BENCH"}, {"LINNUM", number}, {"LINTYP", "A"}, {"SRCDAT", spec}, {"DESCRP", spec},
                   {"DESCRP2", spec}});
      }
    }
    if (InitFormDatabase(db, nullptr) != 0) std::abort();
    if (OpenCompanyData(&db) != 0) std::abort();
    ReloadPeriodTable(&qv);
  }
};

// Stands in for the user: each question gets a fixed reply and returns true, so the statement goes
// to a file without waiting. path must be set before the report asks for it.
class StatementFile : public RwtDialogs {
 public:
  bool AskOutput(int* choice) override {
    *choice = 3;
    return true;
  }
  bool AskFileType(int* sdf) override {
    *sdf = 0;
    return true;
  }
  bool AskSaveFile(std::string* p) override {
    *p = path;
    return true;
  }
  std::string path;
};

void BM_FinancialStatementOf(benchmark::State& state, long lines) {
  Setup();
  static std::map<long, std::unique_ptr<StatementLedger>> ledgers;
  auto& l = ledgers[lines];
  if (!l) l = std::make_unique<StatementLedger>(lines);
  for (char* path : {is_path, sec_path, prog_path, stlot_path}) std::snprintf(path, kPathSize, "%s", l->folder.c_str());
  StatementFile output;
  output.path = l->folder + "/statement.txt";
  // output is a local object handed over by address, so the dialogs are reset to null after the
  // loop, before it goes out of scope.
  SetReportDialogs(&output);
  CQVData& db = l->db;
  if (UseISFLD(db) == nullptr) std::abort();
  // The options are written into the current record of ISFLD, so an empty table first gets a blank
  // record to hold them.
  if (d4recCount(db.ISFLD_data) == 0) {
    d4blank(db.ISFLD_data);
    d4append(db.ISFLD_data);
  }
  d4top(db.ISFLD_data);
  ISFLD_FLD* f = GetFldISFLD(db);
  // Period 3 and the dates of 1 to 31 March below describe the same month and should be changed
  // together.
  f4assignDouble(f->asperiod, 3);
  f4assign(f->date1, "20260301");
  f4assign(f->date2, "20260331");
  f4assign(f->dep1, "*");
  f4assignDouble(f->num1, 20);
  f4assignDouble(f->page1, 1);
  f4assignDouble(f->page2, 9999);
  f4assignDouble(f->line, 0);
  for (auto _ : state) {
    // The report is looked up again for each statement, so every iteration starts from the BENCH
    // record wherever the last run left the table.
    SelectGLREP1(db);
    d4seek(db.GLREP_data, "BENCH");
    CGlStatement statement(&db, "\1\1\1\1", "\1\1\1\1");
    statement.Run();
  }
  SetReportDialogs(nullptr);
}
void BM_FinancialStatement(benchmark::State& state) { BM_FinancialStatementOf(state, state.range(0)); }
BENCHMARK(BM_FinancialStatement)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(5);
[[maybe_unused]] const bool kLargeFinancialStatement = [] {
  if (std::getenv("QV_BENCH_LARGE") != nullptr)
    benchmark::RegisterBenchmark("BM_FinancialStatement/1000000", [](benchmark::State& state) {
      BM_FinancialStatementOf(state, 1000000);
    })->Unit(benchmark::kMillisecond)->Iterations(5);
  return true;
}();

// The ending inventory calculated for all periods, by department, from
// 10,000 and (with QV_BENCH_LARGE=1) 1,000,000 item locations over 50
// account groups and 20 locations: the walk sorts, so about N log N.
struct StockLocations {
  std::string folder;
  CQVData db{};
  explicit StockLocations(long records) {
    folder = NewCompanyFolder("I");
    {
      Bulk info(folder + "/ISINFO.DBF");
      info.append({{"THINAM", "Bench"}, {"ONLINE", "Y"}, {"ACCNUM04", "1299"}, {"LOC_GROUP", "Y"}});
    }
    {
      Bulk acc(folder + "/ISACC.DBF");
      // Group G07 maps to account 1207, and so on up to G49 and 1249. None of them is 1299, the
      // account put in ISINFO above.
      for (int g = 0; g < 50; ++g) {
        char code[8], account[16];
        std::snprintf(code, sizeof code, "G%02d", g);
        std::snprintf(account, sizeof account, "12%02d", g);
        acc.append({{"SETTYP", "S"}, {"ACCCOD", code}, {"ACCNUM01", account}});
      }
      Bulk tab(folder + "/ISTAB.DBF");
      // Departments go round every four locations, so L07 belongs to D3 and each of the four has
      // five locations.
      for (int l = 0; l < 20; ++l) {
        char loc[8], dep[8];
        std::snprintf(loc, sizeof loc, "L%02d", l);
        std::snprintf(dep, sizeof dep, "D%d", l % 4);
        tab.append({{"TABTYP", "21"}, {"TYPCOD", loc}, {"DEPCOD", dep}});
      }
    }
    // Every item is stored at all 20 locations, so 10,000 records come from 500 items and
    // 1,000,000 from 50,000.
    const long items = records / 20;
    {
      Bulk st(folder + "/STMAS.DBF");
      Bulk loc(folder + "/STLOC.DBF");
      for (long i = 0; i < items; ++i) {
        char code[24], group[8];
        std::snprintf(code, sizeof code, "ITEM%08ld", i);
        std::snprintf(group, sizeof group, "G%02ld", i % 50);
        st.append({{"STKCOD", code}, {"STKTYP", "0"}, {"ACCCOD", group}});
        for (int l = 0; l < 20; ++l) {
          char lc[8];
          std::snprintf(lc, sizeof lc, "L%02d", l);
          // Each record starts blank, so nothing carries over from the location before. Only VAL01
          // to VAL06 are then filled.
          loc.blank();
          loc.set("STKCOD", code);
          loc.set("LOCCOD", lc);
          loc.set("OPNVAL", 100.0 + static_cast<double>(i % 7));
          for (int m = 1; m <= 6; ++m) {
            char name[8];
            std::snprintf(name, sizeof name, "VAL%02d", m);
            // Whole values from 0 to 12 that shift by one each month: item 0 has 1 to 6, while
            // item 10 has 11, 12, 0, 1, 2 and 3.
            loc.set(name, static_cast<double>((i + m) % 13));
          }
          loc.append();
        }
      }
    }
    if (InitFormDatabase(db, nullptr) != 0) std::abort();
    if (OpenCompanyData(&db) != 0) std::abort();
  }
};

// The tables are built once per size and not restored between iterations, so later ones calculate
// over whatever the first has stored.
void BM_EndingInventoryOf(benchmark::State& state, long records) {
  Setup();
  static std::map<long, std::unique_ptr<StockLocations>> tables;
  auto& t = tables[records];
  if (!t) t = std::make_unique<StockLocations>(records);
  for (char* path : {is_path, sec_path, prog_path, stlot_path}) std::snprintf(path, kPathSize, "%s", t->folder.c_str());
  for (auto _ : state)
    if (CalcEndingInventory(&t->db, -1, true) != 0) std::abort();
}
void BM_EndingInventory(benchmark::State& state) { BM_EndingInventoryOf(state, state.range(0)); }
BENCHMARK(BM_EndingInventory)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);
[[maybe_unused]] const bool kLargeEndingInventory = [] {
  if (std::getenv("QV_BENCH_LARGE") != nullptr)
    benchmark::RegisterBenchmark("BM_EndingInventory/1000000", [](benchmark::State& state) {
      BM_EndingInventoryOf(state, 1000000);
    })->Unit(benchmark::kMillisecond)->Iterations(1);
  return true;
}();

// Petty cash: a reimbursement created over a month of open disbursements
// of five lines each (n lines in all, over 60 accounts and four
// departments), its lines summed by account and department, every
// disbursement marked and the voucher posted in one save; aim: N log N.
struct PettyCashMonth {
  std::string folder;
  CQVData db{};
  // Record number of the one reimbursement document in GLPTT, used to go back to it before its
  // lines are created.
  long reimbursement = 0;

  explicit PettyCashMonth(long lines) {
    folder = NewCompanyFolder("P");
    {
      Bulk info(folder + "/ISINFO.DBF");
      info.append({{"THINAM", "Bench"}, {"ONLINE", "Y"}, {"LINKGL", "Y"}});
    }
    WritePeriods(folder);
    {
      Bulk acc(folder + "/GLACC.DBF");
      for (int i = 0; i < kAccounts; ++i)
        acc.append({{"ACCNUM", Account(i)}, {"ACCTYP", "0"}, {"LEVEL", "1"}, {"USEDEP", "Y"}});
    }
    {
      Bulk run(folder + "/ISRUN.DBF");
      for (const char* type : {"DP", "VR"}) run.append({{"DOCTYP", type}, {"PREFIX", type}, {"DOCNUM", "0000001"}});
    }
    static const char* const kDepartments[] = {"D1", "D2", "D3", ""};
    {
      Bulk doc(folder + "/GLPTT.DBF");
      Bulk items(folder + "/GLPTTIT.DBF");
      char number[16], date[16];
      // One document for every five lines, so 10,000 lines make 2,000. The inner loop also stops
      // at lines, so 12 would give documents of five, five and two.
      for (long i = 0; i < lines; i += 5) {
        std::snprintf(number, sizeof number, "DP%07ld", i / 5);
        std::snprintf(date, sizeof date, "202603%02ld", 1 + (i / 5) % 28);
        double total = 0;
        for (long k = i; k < i + 5 && k < lines; ++k) {
          const double amount = 10 + static_cast<double>((k * 7919) % 5000) / 100.0;
          items.append({{"DOCNUM", number},
                        {"ACCNUM", Account(static_cast<int>((k * 31) % kAccounts))},
                        {"DEPCOD", kDepartments[k % 4]},
                        {"DESCRP", "expense"}},
                       amount, "AMOUNT");
          // Summed as the lines are written, so the document's AMOUNT agrees with its items.
          total += amount;
        }
        doc.append({{"RECTYP", "1"}, {"DOCNUM", number}, {"DOCDAT", date}, {"DOCSTAT", "N"}}, total, "AMOUNT");
      }
      // Must stay the last record appended to this table, because its record number is taken from
      // the record count below.
      doc.append({{"RECTYP", "0"}, {"DOCNUM", "VR0000001"}, {"DOCDAT", "20260331"}, {"DOCSTAT", "R"}});
    }
    if (InitFormDatabase(db, nullptr) != 0) std::abort();
    if (OpenCompanyData(&db) != 0) std::abort();
    ReloadPeriodTable(&qv);
    reimbursement = d4recCount(UseGLPTT(db));
  }
};

void BM_CreateReimbursement(benchmark::State& state) {
  Setup();
  const long lines = state.range(0);
  // Creating the reimbursement marks the disbursements as taken, so a second run over the same
  // company would not find them open. Each iteration therefore builds a new one, with the clock
  // stopped.
  for (auto _ : state) {
    state.PauseTiming();
    auto month = std::make_unique<PettyCashMonth>(lines);
    // The call below is not told which reimbursement to fill, so its record has to be the current
    // one.
    if (d4go(UseGLPTT(month->db), month->reimbursement) != 0) std::abort();
    state.ResumeTiming();
    // The number range from empty to twelve z characters and the whole of March take in every
    // disbursement that was written.
    const int taken = CreateReimbursementLines(&month->db, {"", std::string(12, 'z'), "20260301", "20260331"});
    // Documents expected, rounded up: 10,000 lines give 2,000, and 12 would give 3. Any other
    // count means that the run did not do the full work.
    if (taken != (lines + 4) / 5) std::abort();
    state.PauseTiming();
    // Closed while month still owns db, then destroyed explicitly with the clock stopped. Left to
    // the end of the scope, the destruction would fall into the timed part.
    CloseFormDatabase(month->db);
    month.reset();
    state.ResumeTiming();
  }
  state.SetComplexityN(lines);
}
BENCHMARK(BM_CreateReimbursement)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Complexity(benchmark::oNLogN);

}  // namespace
