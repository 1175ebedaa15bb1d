// Recalculating stock: one item, a range of items with the transfer-pair
// repair and the run log, and the whole file as data maintenance runs it.
// Each item is recalculated all or nothing: a lock or write that fails, or
// a program killed meanwhile, leaves the item as it was (named in the run
// log), and the run goes on with the next one.
#pragma once

#include <string>

struct CQVData;
class ProgressPanelLogic;

// Messages of the runs.
constexpr int kMsgRecalcLogHeading = 322;
constexpr int kMsgNothingToReport = 633;
constexpr int kMsgTablesInUse = 659;
constexpr int kMsgCheckTransfers = 2687;
constexpr int kMsgRunStopped = 2723;
// Run-log messages.
constexpr int kLogTransferInAlone = 2023;
constexpr int kLogTransferNegative = 2025;
constexpr int kLogTransferHeader = 2026;
constexpr int kLogItemNotRecalculated = 2179;

// The stop flag that the recalculation command's Stop sets; the item loops
// end after the current item.
void SetStockRecalcStop(bool stop);
bool StockRecalcStopRequested();

// With oneItem the current STMAS item, else the range of ISFLD STKCOD1 to
// STKCOD2 with the tables opened for exclusive use where others allow
// (question 659 before sharing them). Always 0.
int RecalcStock(CQVData* db, int oneItem, ProgressPanelLogic* progress);
// The current STMAS item by its type, in a write scope of its own. 0, or
// -1 when it was put back (named in the run log).
int RecalcItemStock(CQVData* db, int flag);
// The range run on open tables. Always 0.
int RecalcAllItems(CQVData* db, ProgressPanelLogic* progress);
// item: 20 characters.
int RecalcSetIssueLines(CQVData* db, const char* item);
int RecalcSetLineFromComponents(CQVData* db, const char* item, const char* docNumber, const char* lineKey);
int ClearNonStockBalances(CQVData* db);
// 0, or -1 when the user cancelled at question 2687 or a write failed.
int CheckTransferPairs(CQVData* db, int ask);
int ClearCode13Values(CQVData* db);

// Every stock item, then every set and type '2' item, under a new pass
// stamp that is 32 again when the run ends. exclusive: year end
// and conversion, which have closed the global tables and need them to
// open with writes denied to others. 0 when the run went through, -1 when
// the tables could not be opened (everything closed, settings restored).
int RecalcAllStock(CQVData* db, int exclusive, ProgressPanelLogic* progress);
