// Rules of the item files that do not need a window: the reorder line in
// force, the balance-forward check, the opening balances of the locations
// grid, deleting an item or one of its locations, the save of an item with
// its main location, the item-owned account sets of service items, the
// range adjustment of base prices, the print rule of serial units and the
// season-day check. Multi-record changes are all or nothing (write scope).
// Code arguments are fixed-width buffers (item 20, location 4, set 4).
#pragma once

#include <string>

struct CQVData;

// Messages of the item files.
constexpr int kMsgNoFreeSetCode = 95;
constexpr int kMsgLocationHasOpening = 2017;
constexpr int kMsgLocationHasMovements = 2018;
constexpr int kMsgMainLocationNotWritten = 2113;
constexpr int kMsgSetLineLocked = 2152;
constexpr int kMsgItemWithoutLocation = 2165;
constexpr int kMsgLotsOnlyFifo = 2166;
constexpr int kMsgItemHasCards = 2601;
constexpr int kMsgOpeningNegative = 2603;
constexpr int kMsgLocationHoldsStock = 2637;
constexpr int kMsgOpeningChangedAfterMoves = 2648;
constexpr int kMsgLotDateInYear = 2649;
constexpr int kMsgLotNotEditable = 2650;
constexpr int kMsgOpeningDiffers = 2657;
constexpr int kMsgLotsDiffer = 2658;
constexpr int kMsgBalanceForwardInOrder = 2659;
constexpr int kMsgMainLocationKept = 2680;
constexpr int kMsgFifoOpeningFromLots = 2681;
constexpr int kMsgLocationOpeningNegative = 2682;
constexpr int kMsgPriceItemLocked = 4100;
constexpr int kMsgPriceAdjustDone = 4104;

// The reorder line in force for the current STLOC record on the as-of date
// of the ISFLD record (ASDATE): the last line of the item and location
// whose season day ("MM/DD") is not after the date's, else the last line of
// the item and location. ":" with STMIN on it; "}" with STMIN on a blank
// record when the item and location have no line.
const char* FindStockMinRecord(CQVData* db);

// A season day "MM/DD": month 1 to 12, day 1 to the month's length
// (February 29 always).
bool IsValidSeasonDay(const std::string& text);

// The first day of period 1 ("YYYYMMDD"), or blanks when the periods are
// not set: opening lots are dated before it.
std::string FirstPeriodStart();

// The balance-forward check of the current STMAS record: 0 when the
// opening totals agree with the locations and, for a FIFO item, with the
// lots dated before period 1; otherwise the first error (2165, 2603, 2657,
// 2658, 2682). show: boxes name every fault found.
int CheckBalanceForward(CQVData* db, int show);

// ISACC record filter of the stock item forms: item-owned sets ('-') are
// skipped. data is the table.
int ItemAccountSetFilter(void* data);
// The costing method of the current item's account set ('F' or 'A').
char ItemCostMethod(CQVData* db);

// The current STLOC buffer (a new row when adding, the item code in field
// 1) saved with its opening quantity and value carried into the location's
// and the item's totals, the old opening figures being oldQty and oldValue
// (0 for a new row). STLOC and STMAS in one save. 0, or -1 after a box.
int SaveLocationOpening(CQVData* db, bool adding, double oldQty, double oldValue);
// The current STLOC record deleted with its stock taken off the item's
// totals. Refused: 2680 the main location, 2637 stock on hand, 2017 an
// opening balance, 2018 period movements (unless the record before it is a
// duplicate of the same item and location). 0, or -1 after a box.
int DeleteItemLocation(CQVData* db);

// Opening lots of a FIFO item (STCRD lines dated before period 1). The
// STCRD buffer holds the lot: item, location, sequence number (DOCNUM),
// date, quantity (XTRNQTY) and value (XTRNVAL); the line's own quantity,
// amount, factor and entered amount are derived from them. The card, the
// location's and the item's opening and on-hand figures follow through the
// card recalculation, all in one save; a shortage (605) is no error.
// AddOpeningLot appends the buffer (movement code '1'); ChangeOpeningLot
// writes the current lot over its stored form, whose stock quantity and
// value were oldQty and oldValue when the edit began; DeleteOpeningLot removes the
// current lot (FIFO items only, else 2166). 0 done, or -1 after a box with
// everything as it was.
int AddOpeningLot(CQVData* db);
int ChangeOpeningLot(CQVData* db, double oldQty, double oldValue);
int DeleteOpeningLot(CQVData* db);

// The current STMAS item with its locations, the set lines that use it, its
// price-list and reorder lines and its remarks, in one save. 0, or the
// refusal (2601, 2637, 2017, 2018, 2112, 2152) after its box, or -1 when
// the save failed.
int DeleteStockItem(CQVData* db);

// A new reorder line of the current STLOC record (the STMIN buffer holds
// its season day, checked by the caller, and its quantities) or a new
// price-list entry of the current STMAS item (the STPRI buffer: unit,
// factor, minimum quantity, prices and dates): the line takes its owner's
// codes, the entry the user-and-date stamp, and is appended in one save.
// 0, or -1 after a box with nothing written.
int AddReorderLine(CQVData* db);
int AddPriceEntry(CQVData* db);

// The save of a stock item (the STMAS buffer): a new code must be free
// under the append lock; location "01  " is made when missing; an item
// with movements whose opening balance changed has its cards recalculated.
// rememberedQty/Value: the opening figures when the edit began. STMAS and
// STLOC in one save. 0 saved; 1 refused (duplicate, 2113); -1 failed.
int SaveStockItem(CQVData* db, bool adding, double rememberedQty, double rememberedValue);

// The next set code after code (4 characters): the last character goes up
// by one; 'z' or above becomes '0' and carries, at most three times. False
// when every character is 'z' or above.
bool NextSetCode(const char* code, char* next);
// The item-owned account set of the current service, income or expense
// item: mode 1 add, 2 change, 3 delete. setCode (4 characters) gets the
// new code. 1 done, 0 not.
int MaintainItemAccountSet(CQVData* db, int mode, char* setCode);

// The save of a service, income or expense item (the STMAS buffer, its
// set's accounts in the ISACC buffer): the unit pairs take the item's unit,
// a new code must be free under the append lock, and the item's own set is
// made or changed with it, in one save. 0 saved; 1 refused (a code on file,
// no set); -1 failed.
int SaveServiceItem(CQVData* db, bool adding);

// The current service, income or expense item deleted with its remarks and
// its own account set, in one save; an item whose set is gone goes alone.
// Its code is overwritten with "* deleted *" first. 0, or -1 after a box.
int DeleteServiceItem(CQVData* db);

// A base price adjusted by the range command's method ('1' + percent, '2'
// + amount, '3' - percent, '4' - amount, '5' the value; others keep it),
// then rounded to the step (mode as the price-step rounding takes it).
double AdjustedPrice(double old, char method, double value, double step, int mode);
// The range adjustment over ISFLD's item and group ranges: prices, unit and
// factor of each item in range. An item held elsewhere keeps its prices
// (box 4100); the end of the walk shows 4104. The number changed.
int AdjustBasePrices(CQVData* db);

// The print rule of a serial unit: 77 not approved, 78 approved, both
// refusals under the company's approval setting ('2' prints only
// approved units; any other setting but blank only unapproved ones); 0
// allowed at once; 564 or 557 a supervisor must authorise the first print
// or the re-print.
int SerialPrintRule(char approvalSetting, bool approved, int printCount, int reprintLevel, bool printRight,
                    int userLevel);
