// The stock share of the year end: after the periods rolled, every item's
// quantity and value at the end of the closed year become its brought-
// forward figures, the receipts that still make up a first-in first-out
// item's stock stay as brought-forward cards ("-BF-" in BFMARK), and the
// cards and transactions of the closed year go.
#pragma once

struct CQVData;
class ProgressPanelLogic;

constexpr int kMsgItemsInUse = 8850;
constexpr int kMsgItemLocationsInUse = 8851;
constexpr int kMsgStockTransactionsInUse = 2132;
constexpr int kMsgStockCardsInUse = 2142;
constexpr int kMsgStockTablesFailed = 8852;
constexpr int kMsgAccountSetsInUse = 8855;
// The ledger's own texts for its chart and journal.
constexpr int kMsgLedgerAccountsInUse = 1200;
constexpr int kMsgLedgerJournalInUse = 1201;

// The stock tables (with GLACC, GLJNL and ISACC) opened and locked whole,
// and the three stock handles opened. 0, or the refused table's message
// and -1; an engine failure opening the handles shows 8852 and answers -1.
int LockStockTables(CQVData* db);
void CloseStockTables(CQVData* db);

// LockStockTables, StockYearEnd, CloseStockTables: 0 or -1.
int CloseStockYear(CQVData* db, ProgressPanelLogic* panel);

// On locked tables; one save: 0, or -1 when a write failed (nothing
// changed then).
int StockYearEnd(CQVData* db, ProgressPanelLogic* panel);

// The lots of receipts before start (CCYYMMDD) that later returns or
// revaluations refer to: their quantity and value as at the start, the
// parts of the new year kept apart in the return fields. Joins an open
// save, else one of its own: 0 or -1.
int MarkLastYearLots(CQVData* db, const char* start);

// Every item's brought-forward value (STMAS) spread over its locations in
// proportion to their brought-forward quantities; what rounding leaves goes
// to location "01" (or, when that holds no quantity, to the last location
// with stock). One save: 0, or -1 when a table could not be opened or a
// write failed (nothing changed then).
int DistributeItemValue(CQVData* db);
