// Applying one stock-card line: the entry every document uses to add,
// change or remove a line, the line steps by item type, the average card
// pass that re-costs the lines after it, and the balance update.
#pragma once

#include <string>

struct CQVData;
struct StockCardRecord;

// Modes of RecalcStockCard.
constexpr int kCardAdd = 1;
constexpr int kCardRemove = 2;
constexpr int kCardChange = 3;
constexpr int kCardCancel = 4;  // remove for a cancelled document
constexpr int kCardRecalc = 5;  // whole-item recalculation: balances rebuilt after

// The caller has written the line's document-side fields into the current
// STCRD record and loaded it (an added line is appended already). All or
// nothing: 0 done; 605 the pass drove the running quantity below zero under
// policy 'N' or 'A' (everything written; the item code in
// StockShortageItem()); -1 a lookup, lock, write or transfer twin failed:
// everything put back, one message shown. The tables stand where they stood.
int RecalcStockCard(CQVData* db, int mode, StockCardRecord* record);

// Adds the line's change (new minus old) to the item and location balances
// and the period movement of its date. 0, or -1 for a date after period 24
// (box 2164, nothing changed).
int ApplyCardDelta(CQVData* db, StockCardRecord* record, const char* date, const char* docNumber);

// The pass from the current line to the end of its item (and location with
// cost by location). 0, 605, or -1 (see RecalcStockCard).
int AverageCardPass(CQVData* db, int mode, StockCardRecord* record, const char* callingLocation);
// The running key, quantity and value before the current line into STMAS
// (MRUNKEY, MREMBAL, MREMVAL); modes 2 and 4 remove the current line first.
// 0, or -1 when the removal failed.
int PrepareRunningBalance(CQVData* db, const char* locationKey, int mode, StockCardRecord* record, int keyLength);
// Values a returned quantity from its source sale or a cost price; changed
// is set to 'x' when the value moved.
void GetReturnCost(CQVData* db, int mode, StockCardRecord* record, char* changed, double average);
// Record number of the line of the document key with the item (and, with
// the flag, not a transfer out) on STCRDX, which stays on it; -1 when none.
long FindCardLineByDocument(CQVData* db, const char* docKey15, const char* item, int notTransferOut);

// Item code (20 characters and a zero byte) of the last shortage.
const char* StockShortageItem();

// The average line step of a stock item (RecalcStockCard's for method 'A';
// the set and transfer steps call it for components and twins). Results as
// RecalcStockCard; the item is locked and current on STMAS.
int RecalcAverageLine(CQVData* db, int mode, StockCardRecord* record, const char* callingLocation);

// The location's and the item's last purchase (or sale) from the current
// card line, a purchase or a sale with a price: taken only when the line is
// not older than what they hold.
void UpdateLastTrade(CQVData* db, bool purchase);
// The line step of a service, income or expense item. 0, or -1.
int RecalcServiceLine(CQVData* db, int mode, StockCardRecord* record);

// The negative-stock policy the current step works under ('Y', 'N', 'A').
char StockPolicy();
void SetStockPolicy(char policy);
// The policy of the current STMAS item: its own, else the company's.
char ItemStockPolicy(CQVData* db);
// A shortage (605) of the item: its code into StockShortageItem().
void NoteStockShortage(const std::string& item);
// A step showed its own box: RecalcStockCard shows no second one.
void NoteStockBoxShown();
