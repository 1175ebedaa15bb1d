// Finding an item and its location record, the on-order and back-order
// totals, and an item's quantity and value at the end of a period or on a
// date. Code arguments are fixed-width buffers (item 20, location 4, date
// 8), not ended by a zero byte.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

struct CQVData;

// STMAS on the item (no seek when it stands there), ISACC on its account
// set. 0, or -1 after box 2101.
int SeekStockItem(CQVData* db, const char* item);
// The same, then the STMAS record locked (with the retry) and read again.
// 0, or -1 after box 2101 or 2102.
int SeekAndLockStockItem(CQVData* db, const char* item);
// The items' STMAS records locked, in code order, before a save touches any
// of their card lines: every writer of an item's card takes the item first,
// so two savers never each hold a line the other's recalculation must write.
// Blank and unknown codes are skipped (the posting reports them). STMAS keeps
// its tag and record. 0, or -1 after box 2102.
int LockItemsBeforeTheirCards(CQVData* db, std::vector<std::string> items);
// STLOC on item + location; a missing record with a location is appended
// ('A' in LOCSTAT). 0, or -1 after box 2111 (blank location) or 2117.
int FindOrAddStockLocation(CQVData* db, const char* key24);
int FindItemLocation(CQVData* db, const char* item, const char* location);
// The same, then the record locked and read again (box 2112 when refused).
int FindAndLockStockLocation(CQVData* db, const char* key24);

// Adds factor-weighted quantities to the back-order (TOTRES, LOCRES) and
// on-order (TOTREO, LOCREO) totals of an item, a set's stock components
// with it. location may be null. All or nothing: 0, or -1 after one box
// with everything put back.
int AddBackOrderQty(CQVData* db, const char* item, const char* location, double qty);
int AddOnOrderQty(CQVData* db, const char* item, const char* location, double qty);

// Balance of one STLOC record at the end of period n (0: brought forward).
// With item and location, STLOC is put on them first.
int GetLocationPeriodBalance(CQVData* db, const char* item, const char* location, int n, double* qty,
                             double* value);
// Sum over every location of the item (null: the current STMAS record).
int GetItemPeriodBalance(CQVData* db, const char* item, int n, double* qty, double* value, double* average);
// As of the end of the date: the period balance before it plus the card.
int GetItemBalanceAtDate(CQVData* db, const char* item, const char* date, double* qty, double* value,
                         double* average);
int GetLocationBalanceAtDate(CQVData* db, const char* item, const char* location, const char* date, double* qty,
                             double* value);
// What a location's stock is worth as of the end of the date: with cost kept
// by location, its own balance; without, a location carries quantities only
// (a transfer moves no value), so its quantity is worth the item's average
// cost of that date. STMAS and STLOC stay where they stood.
int GetLocationWorthAtDate(CQVData* db, const char* item, const char* location, const char* date, double* qty,
                           double* value);

// The balances of many items on a date, as a report asks them item after
// item. For the first items only each one's location records and card
// lines of the range are read (found from their tags); after that the
// location records are read once in record order and the card lines from
// the period's start to the date once (found from the date tag, read in
// batches in file order), and every further
// item's balance is added up from what they held in the order of its own
// walk, so it comes out the same to the last digit. What other users write
// after that reading is not seen: keep one for one run of a report, and
// write no stock while it lives.
class StockDateBalances {
 public:
  explicit StockDateBalances(CQVData* db, int oneByOne = 16);
  ~StockDateBalances();
  StockDateBalances(const StockDateBalances&) = delete;
  StockDateBalances& operator=(const StockDateBalances&) = delete;
  // GetItemBalanceAtDate of the current STMAS item.
  int ItemAtDate(const char* date, double* qty, double* value, double* average);
  struct Day;  // what one date's balances are added up from

 private:
  int SumOfItem(const Day& d, const std::string& item, double* qty, double* value, double* average);
  CQVData* db_;
  int oneByOne_;
  std::map<std::string, std::unique_ptr<Day>> days_;
};
// What the document lines' stock check may take: 99999999 / 999999999 when
// nothing limits it.
int GetItemStockQty(CQVData* db, const char* item, const char* location, const char* date, double* qty,
                    double* value);

// 0 when the card holds a line of the 15-character document key for the
// item (notTransferOut: one whose code is not 4), else 2121.
int FindDocumentCardLine(CQVData* db, const char* docKey15, const char* item, int notTransferOut);
int FindDocumentCardLineBySeq(CQVData* db, const char* docNumber, const char* seq, const char* item,
                              int notTransferOut);

// The period of a date for the balance walks: 25 for no date or one after
// period 24, 1 before period 1.
int StockPeriodOfDate(const char* date);
