/*
 * Prints the stock items whose opening balance fails CheckBalanceForward. PrintBalanceForwardCheck
 * reads the item range and page limits from the ISFLD record, puts the run's data in the shared
 * Run() and runs the report under two table filters. ItemFilter checks each item in range and
 * leaves the result in Run().last, which the template callbacks turn into their answers. Because
 * that state is static, one run must end before another starts.
 */
#include "stock/bfreport.h"

#include <cstring>
#include <string>

#include "base/textutil.h"
#include "data/company.h"
#include "data/filter.h"
#include "data/qvdata.h"
#include "qvtable_isacc.h"
#include "qvtable_isfld.h"
#include "qvtable_stcrd.h"
#include "qvtable_stloc.h"
#include "qvtable_stmas.h"
#include "stock/itemfiles.h"
#include "stock/stockio.h"

namespace {

// The run in progress: its data and the last check's result.
struct CheckRun {
  // ItemFilter finds the tables through this, as it is installed with a null data pointer.
  CQVData* db = nullptr;
  std::string from, to;
  std::string periodStart;  // opening lots are dated before it
  // Zero means the item passed.
  int last = 0;
};
CheckRun& Run() {
  static CheckRun run;
  return run;
}

// The answer lives in the table set's exprValue, so the next answer overwrites it, and text too
// long for the buffer is cut.
const char* Answer(CRwtReport* report, const char* text) {
  CQVData* db = report != nullptr ? report->TableSet() : nullptr;
  if (db == nullptr) return "";
  std::snprintf(db->exprValue, sizeof db->exprValue, "%s", text);
  return db->exprValue;
}

const void* SkipOver(CRwtReport* report, const char*) {
  CQVData* db = report->TableSet();
  if (db == nullptr || db->STMAS_data == nullptr) return Answer(report, "");
  Run().last = CheckBalanceForward(db, 0);
  return Answer(report, Run().last == 0 ? "}" : " ");
}

// Repeats the latest result without a new check, so it holds for the item last checked by SkipOver
// or ItemFilter.
const void* SkipItem(CRwtReport* report, const char*) { return Answer(report, Run().last == 0 ? "}" : " "); }

// Stock items in range that fail the check are kept, the rest skipped.
int ItemFilter(void*) {
  CQVData* db = Run().db;
  if (db == nullptr || db->STMAS_data == nullptr) return x4skipRecord;
  STMAS_FLD* m = GetFldSTMAS(*db);
  if (f4ptr(m->stktyp)[0] != '0') return x4skipRecord;
  const std::string code = FieldBytes(m->stkcod);
  // Both bounds are padded to 20 bytes because this compares bytes: an unpadded "A1" would sort
  // below the stored "A1" with its trailing blanks.
  if (code < Run().from || code > Run().to) return x4skipRecord;
  Run().last = CheckBalanceForward(db, 0);
  return Run().last == 0 ? x4skipRecord : x4keep;
}

// The lot handle shows only the opening lots, as the check counts them.
int OpeningLotFilter(void* data) {
  DATA4* lots = static_cast<DATA4*>(data);
  // The comparison is strict: a lot dated on the period's first day is left out.
  return FieldBytes(d4field(lots, "DOCDAT")) < Run().periodStart ? x4keep : x4skipRecord;
}

}  // namespace

const RwtCallback kBalanceForwardReportCallbacks[] = {
    {"skip_over", &SkipOver}, {"skip_item", &SkipItem}, {nullptr, nullptr}};

std::string BalanceForwardTemplate(bool costByLocation) { return costByLocation ? "STOPN" : "STOPN_NL"; }

int PrintBalanceForwardCheck(CQVData* db, const unsigned char* rights, void* owner, const std::string& outputFile) {
  if (db == nullptr || UseISFLD(*db) == nullptr || UseSTMAS(*db) == nullptr || UseSTLOC(*db) == nullptr ||
      UseSTCRD(*db) == nullptr || UseISACC(*db) == nullptr)
    return 1;
  OpenStockClones(db);
  DATA4* params = db->ISFLD_data;
  if (d4recNo(params) < 1) d4top(params);
  // Clears what an earlier run left, before the new range is stored.
  Run() = CheckRun{};
  Run().db = db;
  Run().from = PadText(FieldBytes(d4field(params, "STKCOD1")), 20);
  Run().to = PadText(FieldBytes(d4field(params, "STKCOD2")), 20);
  const std::string name = BalanceForwardTemplate(Company().costByLocation);
  const std::string path = MakeLanguagePath((name + ".RWT").c_str());
  CRwtReport report(db, rights, owner, kBalanceForwardReportCallbacks);
  int rc = report.LoadTemplate(path.c_str(), ReportPathVariables());
  if (rc != 0) return rc;
  std::string to = Run().to;
  // A blank upper bound means no limit, so it becomes 20 high bytes; left blank, it would sort
  // below the item codes.
  if (IsBlank(to)) to.assign(20, '\xF9');
  report.SetRange(0, 0, 0, Run().from.c_str(), to.c_str(), 0);
  const int first = static_cast<int>(f4double(d4field(params, "PAGE1")));
  const int last = static_cast<int>(f4double(d4field(params, "PAGE2")));
  // An unset or negative page number falls back to the full span, 1 to 9999.
  report.SetPageRange(first > 0 ? first : 1, last > 0 ? last : 9999);
  if (const int lines = static_cast<int>(f4double(d4field(params, "LINE"))); lines > 0) report.SetPageLines(lines);
  if (IsBlank(Run().to)) Run().to.assign(20, '\xF9');
  // The items' own filter keeps only what the report is for; filters the
  // tables had come back afterwards.
  Run().periodStart = FirstPeriodStart();
  {
    // The inner block ends both filters before Run() is cleared, since they read its range and
    // period start.
    ScopedDbfFilter items(db->STMAS_data, &ItemFilter, nullptr);
    ScopedDbfFilter lots(db->STLOTX_data, &OpeningLotFilter, db->STLOTX_data);
    if (!outputFile.empty()) report.ForceOutputFile(outputFile, 0);
    rc = report.Run();
  }
  Run() = CheckRun{};
  return rc;
}
