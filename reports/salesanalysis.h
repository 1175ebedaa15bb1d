// The sales and purchase analysis reports: top sales, sales and purchase
// statistics over 6 or 12 periods, sales and purchase summaries. Their
// start functions build a table of one record per printed line in the data
// folder (a name of this process's own, removed after the run) and point
// the template's table "A" at it.
#pragma once

#include <functional>
#include <string>

#include "engine/xbase.h"
#include "report/rwtreport.h"

struct CQVData;
class CCatalogueReport;

// The two layouts: "STSTA" (sums per line) and "STSTA24" (quantity and
// value of each of the 24 periods).
enum class SalesLayout { kSums, kPeriods };
const FIELD4INFO* SalesLayoutFields(SalesLayout layout);
const char* SalesLayoutTag(SalesLayout layout);

// Answers of a row function.
constexpr int kSalesRowSkip = 40;
constexpr int kSalesRowStop = 90;

// The keyed scan: init writes the start key (and keeps what the row
// function compares); row is called for the blank master first when
// blankFirst, then for every record of master from the start key on; its
// record of out is appended unless it answers kSalesRowSkip; kSalesRowStop
// ends the scan. 0 built, -1 when the table could not be made.
using SalesInit = std::function<void(std::string* startKey)>;
using SalesRow = std::function<int(DATA4* out)>;
using SalesFinish = std::function<void(DATA4* out)>;
int BuildSalesTable(CCatalogueReport& run, DATA4* master, SalesLayout layout, const SalesInit& init,
                    const SalesRow& row, const SalesFinish& finish, bool blankFirst);

// A temporary index of one tag "TMP" (filter ".NOT.DELETED()") on table,
// named after base ("TMPCUS") and this process, in the table's folder.
// One this process made and that is still current is offered for reuse
// (question 675); any other is made anew, under a name no other process
// holds. The tag is selected; null when it could not be made.
INDEX4* OpenAnalysisIndex(DATA4* table, const std::string& base, const std::string& key);
// The file this process uses for base; empty before the first use.
std::string AnalysisIndexPath(const std::string& base);

// Ranking of the top-sales callbacks: the rank text of value (width
// characters, blanks when equal to the last value at two decimals); past
// a limit above 0 *past is set and the text is ":".
std::string RankText(CCatalogueReport& run, double value, int width, int limit, bool* past);

// The period window of the 6- and 12-period statistics: the as-of period
// (scope 132) raised to at least n and lowered to 24, written back with
// writeBack (6 periods; the 12-period reports keep what was typed); dates
// 10 and 11 := start of period (as-of - n + 1) and end of the as-of period.
// The as-of period used.
int ApplyPeriodWindow(CQVData& db, int n, bool writeBack);

extern const RwtCallback kSalesAnalysisCallbacks[];
void RegisterSalesAnalysisReports();
