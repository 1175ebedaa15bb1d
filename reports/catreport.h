// The run object of a standard report and what every report family shares:
// the scope record's fields by position, the range swap, the department
// test, the callback results, and the installation of the catalogue into the
// report window (run object, family tables, start and after functions).
#pragma once

#include <initializer_list>
#include <memory>
#include <string>

#include "base/textutil.h"
#include "engine/xbase.h"
#include "report/scopereport.h"

struct CQVData;
class StockDateBalances;

// The accumulators the family callbacks keep between calls of one run.
class CCatalogueReport : public CScopeReport {
 public:
  CCatalogueReport(CQVData* tableSet, const unsigned char* rights, void* owner, const RwtCallback* callbacks);

  static constexpr int kBuckets = 7;
  double grandTotals[kBuckets] = {};
  int thresholds[kBuckets] = {};
  double customerBuckets[kBuckets] = {};
  double documentBuckets[kBuckets] = {};
  double documentAge = 0;
  const char* mismatch = "";
  double runningBalance = 0;
  // Per-period sums of the balance reports; row 0 the brought- and
  // carried-forward totals.
  double periodTable[25][9] = {};
  // 1.0 when a balance-as-of-date filter met a payment whose cheque came
  // back: [0] receivables, [1] payables.
  double paymentError[2] = {};
  double supplierBuckets[kBuckets] = {};

  // Stock reports: opening, movements by movement code, closing (quantity
  // and value), stock ageing limits, unit factor and compound unit text.
  double stockOpening[2] = {};
  double stockMovements[11][2] = {};
  double stockSales[2] = {};  // sales value, returned sales value
  double stockClosing[2] = {};
  int stockThresholds[4] = {};
  // The items' balances on the report's dates, added up once for the run.
  std::shared_ptr<StockDateBalances> stockDates;
  double unitFactor = 1;
  std::string compoundUnit;
  // Top-sales ranking.
  long rank = 0;
  double rankValue = 0;
  // Ledger reports: parent account per level, income statement state.
  char parents[9][16] = {};
  long statementStep = 0;
  double revenueSum = 0;
  double expenseSum = 0;
  // 1 during the run; cleared while a callback looks ahead in a filtered
  // table, so that the table's filter lets every record through.
  int running = 1;
  // The user's rights bytes for the report (8).
  const unsigned char* userRights = nullptr;
  // Fixed assets: depreciation values of the current asset.
  double assetValues[5] = {};
  // Sales analysis: key range and current key of the keyed scan, row sums.
  std::string keyFrom, keyTo, keyCurrent;
  double rowSums[26] = {};

  // Where callbacks return their value: valid until the next call.
  double number = 0;
  std::string text;
  const void* Number(double v) {
    number = v;
    return &number;
  }
  const void* Text(std::string v) {
    text = std::move(v);
    return text.c_str();
  }
};

// The run object of the callback's report (the catalogue always makes one).
inline CCatalogueReport& Run(CRwtReport* report) { return *static_cast<CCatalogueReport*>(report); }

// Field n of the scope record, counted from 0; null when ISFLD is not open.
FIELD4* ScopeField(CQVData& db, int n);
// Field n of table d counted from 0; null past the last.
FIELD4* FieldAt(DATA4* d, int n);
char FirstChar(FIELD4* f);             // ' ' when empty or null
// Day number of a CCYYMMDD field: 0 blank, -1 invalid.
long FieldDay(FIELD4* f);
bool ScopeYes(CQVData& db, int n);     // first character 'Y'

// Swaps two scope fields when from sorts after to in their first width bytes.
void OrderRange(CQVData& db, int fromField, int toField, int width);
// The department field of a record passes the scope's pattern (field 133):
// MatchFieldPattern, and a pattern of blanks ending in "*" keeps every
// department.
bool DepartmentPasses(CQVData& db, FIELD4* department);
// The pattern begins with "*": the reports that say so skip the test.
bool DepartmentPatternAll(CQVData& db);
// The scope's "print details" (field 148 'N' switches the item headers off).
void ApplyPrintDetails(ReportScope& scope);

// The report object of a start function's run.
CCatalogueReport* ScopeReportOf(ReportScope& scope);

// The family tables (ended by a null name).
extern const RwtCallback kPayablesFamily[];
extern const RwtCallback kReceivablesFamily[];

// One callback table of several (the stock family's: the stock callbacks
// and the sales analysis ones); the first of equal names is found first.
const RwtCallback* JoinCallbackTables(std::initializer_list<const RwtCallback*> tables);

// Binds the start and after functions of the families by report name.
void RegisterPayablesReports();
void RegisterReceivablesReports();

// The catalogue into the report window: the run object's maker, the family
// tables and every start and after function.
void InstallReportCatalogue();
