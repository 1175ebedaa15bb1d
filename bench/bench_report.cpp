// A report of 100,000 records to a text file: a page header, a body line of
// three fields with a running total, page breaks every 60 lines and the
// summary. Lines per second is the figure to watch (aim: 100,000 or more).
//
// The report window's tree filled for a restricted user over 5,000 rights
// records, then its user-report node expanded over 1,000 user reports (aim:
// under 300 ms for both).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "base/cp874literal.h"
#include "bench/scratch.h"
#include "data/company.h"
#include "data/qvdata.h"
#include "engine/xbase.h"
#include "qvtable_scuser.h"
#include "report/reporttree.h"
#include "report/rwtreport.h"
#include "shell/rights.h"

namespace {

// Sizes the table and also feeds the lines/s counter, so the two stay in step: 100,000 records
// count as about 107,143 lines per run.
constexpr long kRecords = 100'000;

// Builds BIG.DBF and BIG.RWT in the scratch folder once per process; later calls return at once.
void makeTable() {
  static bool made = false;
  if (made) return;
  made = true;
  CODE4 cb{};
  if (code4init(&cb, nullptr, kEngineVersion, kCode4Size) != 0) std::abort();
  // Lets d4create replace a BIG.DBF that is already there instead of failing.
  cb.safety = 0;
  cb.accessMode = OPEN4DENY_RW;
  static const FIELD4INFO fields[] = {{"CODE", 'C', 10, 0, 0}, {"NAME", 'C', 40, 0, 0}, {"AMT", 'N', 12, 2, 0},
                                      {nullptr, 0, 0, 0, 0}};
  // The template names this tag as its reading order. It exists before the first append, so each
  // record is indexed as it is added.
  static const TAG4INFO tags[] = {{"CODE", "CODE", nullptr, 0, 0}, {nullptr, nullptr, nullptr, 0, 0}};
  DATA4* d = d4create(&cb, scratch().file("BIG.DBF").c_str(), fields, tags);
  if (d == nullptr) std::abort();
  char code[16];
  for (long i = 0; i < kRecords; ++i) {
    d4blank(d);
    std::snprintf(code, sizeof code, "C%08ld", i);
    f4assign(d4field(d, "CODE"), code);
    f4assign(d4field(d, "NAME"), "A customer with a long name");
    // Amounts cycle from 0 to 1,248.75. Each 1,000 records add 624,375, so the grand total is
    // 62,437,500.00, which fits the 14 characters given to ~T.
    f4assignDouble(d4field(d, "AMT"), (i % 1000) * 1.25);
    if (d4append(d) != 0) std::abort();
  }
  // Closes the table, which was opened denying others access, before the benchmark opens it
  // through its own CODE4.
  code4initUndo(&cb);
  std::FILE* f = std::fopen(scratch().file("BIG.RWT").c_str(), "wb");
  // The running total lives in the field expressions: ~Z in the title sets TOT to 0, ~A adds AMT
  // on each body line and ~T prints the sum in the summary.
  std::fputs(
      "[print options]\nTop=2\nLines=60\nRight=80\n"
      "[master file]\nFile=BIG\nTag=CODE\n"
      "[report frame]\nTi::~Z\nHe:^Customers^ Page \\P\nHe:\\LINE\nBo:~C ~N ~A\nSu:Total ~T\n[end frame]\n"
      "[data spec]\n~Z: 1 \"\",\"\",\"TOT=0\"\n~C: 10 \"\",\"CODE\",\"\"\n~N: 40 \"\",\"NAME\",\"\"\n"
      "~A: 12 \"9,999,999.99\",\"AMT\",\"TOT=TOT+AMT\"\n~T: 14 \"999,999,999.99\",\"TOT\",\"\"\n",
      f);
  std::fclose(f);
}

void BM_ReportToFile(benchmark::State& state) {
  makeTable();
  auto db = std::make_unique<CQVData>();
  std::memset(db.get(), 0, sizeof(CQVData));
  if (code4init(&db->cb4, nullptr, kEngineVersion, kCode4Size) != 0) std::abort();
  // Opening BIG then opens its production index too, where the CODE tag is.
  db->cb4.autoOpen = 1;
  const unsigned char rights[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  std::vector<RwtPathVariable> vars;
  for (auto _ : state) {
    // A new report for each iteration, so loading the template is timed along with the run.
    CRwtReport report(db.get(), rights, nullptr, nullptr);
    report.SetDefaultTableFolder(scratch().file(""));
    report.ForceOutputFile(scratch().file("BIG.TXT"), 0);
    if (report.LoadTemplate(scratch().file("BIG.RWT").c_str(), vars) != 0) std::abort();
    if (report.Run() != 0) std::abort();
  }
  // Body lines plus two header lines and two top lines per page of 56.
  state.counters["lines/s"] =
      benchmark::Counter(static_cast<double>(kRecords) * 60.0 / 56.0 * state.iterations(), benchmark::Counter::kIsRate);
  code4initUndo(&db->cb4);
}
BENCHMARK(BM_ReportToFile)->Unit(benchmark::kMillisecond)->Iterations(3);

// The total for all users together, CLERK's records included; other users only fill what is left.
constexpr int kRightsRecords = 5000;
constexpr int kUserReports = 1000;

std::string schemaTables() {
  char exe[4096] = {0};
  // readlink adds no terminator; the zeroed buffer and the byte held back supply it. Two parents
  // up, /b/bench/prog gives /b/schema-tables.
  if (readlink("/proc/self/exe", exe, sizeof exe - 1) <= 0) std::abort();
  return std::filesystem::path(exe).parent_path().parent_path().string() + "/schema-tables";
}

// A company whose user CLERK has a rights record for most rows of the
// report table and for every user report; other users' records fill up the
// rights table.
void makeRightsCompany() {
  const std::string folder = scratch().file("TREE");
  std::filesystem::create_directories(folder);
  // copy_file throws when the target exists, so this function can run only once per scratch
  // folder.
  for (const auto& e : std::filesystem::directory_iterator(schemaTables()))
    std::filesystem::copy_file(e.path(), folder + "/" + e.path().filename().string());
  for (char* path : {is_path, sec_path, prog_path, stlot_path}) std::snprintf(path, kPathSize, "%s", folder.c_str());
  {
    Bulk users(folder + "/SCUSER.DBF");
    users.append({{"RECTYP", "U"}, {"RECCOD", "CLERK"}, {"SECURE", "1"}, {"AUTHLEV", "2"}, {"LANGUAGE", "E"},
                  {"PWDDAT", "20260105"}});
  }
  int records = 0;
  {
    Bulk rights(folder + "/SCACCLV.DBF");
    auto add = [&](const char* module, const std::string& user, const std::string& sub, const char* access) {
      rights.append({{"FILENAME", module}, {"ACCESSID", user}, {"SUBMOD", sub}, {"RGTACCESS", access},
                     {"RGTPRINT", "Y"}});
      ++records;
    };
    char code[16];
    Bulk reports(folder + "/ISREP.DBF");
    for (int i = 0; i < kUserReports; ++i) {
      std::snprintf(code, sizeof code, "UR%05d", i);
      // Every tenth report names a REPID of no_such, yet the benchmark's final check still expects
      // all 1,000 to be counted.
      reports.append({{"FNAME", code}, {"DESC", "A user report"}, {"REPID", i % 10 == 0 ? "no_such" : "ar_trnai"}});
      std::ofstream(folder + "/" + code + ".RWT") << "[report frame]\n";
      add(QV_CP874("ร/ง91"), "CLERK", code, "Y");
    }
    const ReportRow* rows = ReportTableRows();
    // Rows at multiples of 7 get no record and other multiples of 11 a refusal: row 7 is skipped,
    // row 11 gets N, row 77 is skipped.
    for (std::size_t i = 0; i < kReportRowCount; ++i)
      if (rows[i].key != nullptr && i % 7 != 0) add(rows[i].key, "CLERK", "", i % 11 == 0 ? "N" : "Y");
    // Ends on the record count, not on n, because rows without a key add nothing. The user changes
    // every 300 steps: n = 299 is U0000, n = 300 is U0001.
    for (int n = 0; records < kRightsRecords; ++n) {
      std::snprintf(code, sizeof code, "U%04d", n / 300);
      const ReportRow& row = rows[static_cast<std::size_t>(n) % kReportRowCount];
      if (row.key != nullptr) add(row.key, code, "", "Y");
    }
  }
  if (InitDatabase(&qv.cb4) != 0) std::abort();
  SetCurrentCompanyCode("DAT");
  DATA4* users = SelectSCUSER1(qv);
  // The seek key is RECTYP followed by RECCOD, and it makes CLERK's record current before the
  // profile is loaded.
  if (users == nullptr || d4seek(users, "UCLERK") != 0 || LoadUserProfile(nullptr) != 1) std::abort();
}

// state.range(0): 0 the tree alone, 1 with the user reports.
void BM_ReportTreeFill(benchmark::State& state) {
  // The library may call this function several times, for each argument and while it settles the
  // iteration count, but the company can be made only once.
  static bool made = false;
  if (!made) makeRightsCompany();
  made = true;
  const bool userReports = state.range(0) != 0;
  int shown = 0;
  for (auto _ : state) {
    ReportTree tree;
    tree.fill(true);
    if (tree.userReportNode() == nullptr) std::abort();
    if (userReports && tree.expandUserReports(tree.userReportNode(), qv, is_path) == nullptr) std::abort();
    shown = tree.userReportCount();
  }
  // Guards against timing an expansion that dropped reports; without the expansion the count is
  // only shown.
  if (userReports && shown != kUserReports) std::abort();
  state.counters["user reports"] = shown;
}
BENCHMARK(BM_ReportTreeFill)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
