// The stock-card work record: one STCRD line in memory, the copy that the
// recalculation changes and that the balance update and the ledger step
// compare against what the line held when it was loaded (new minus old).
// Also the movement codes of card lines with their signs, and the cost
// price of an item at a line.
#pragma once

struct CQVData;

// Movement codes (STCRD field POSOPR holds '0' + code).
enum StockMovementCode {
  kMovePurchase = 0,
  kMoveReceipt = 1,
  kMoveSalesReturn = 2,
  kMoveTransferIn = 3,
  kMoveTransferOut = 4,
  kMoveValueAdjust = 5,
  kMoveIssue = 6,
  kMovePurchaseReturn = 7,
  kMoveQuantityAdjust = 8,
  kMoveSale = 9,
  kMoveCountIn = 10,
  kMoveCountOut = 11,
  kMoveNoStock = 12,
  kMoveLedgerOnly = 13,
};

struct StockCardRecord {
  int code;              // movement code
  int sign;              // GetMovementSign(code)
  double newQty;         // XTRNQTY at load; set by the recalculation
  double newValue;       // XTRNVAL at load
  double newAmount;      // 0 at load
  double oldQty;         // XTRNQTY at load
  double oldValue;       // XTRNVAL at load
  double oldPosted;      // POSTAMT at load
  double oldAmount;      // NETVAL at load
  double oldReval;       // RETVAL at load
  double newReval;       // 0 at load
  double saved[5];       // TRNQTY, TFACTOR, DISCAMT, TRNVAL, NETVAL (SaveCardAmounts)
  double oldRemUnitCost; // REMUNITPR at load
  double oldRemValue;    // REMVAL at load
  char date[8];          // DOCDAT, CCYYMMDD
  char savedUnit[2];     // TQUCOD (SaveCardAmounts)
  char savedDisc[10];    // DISC (SaveCardAmounts)
  char accounts[2][15];  // ACCNUMDR, ACCNUMCR
};

// Fills the loaded members from the current STCRD record and zeroes the new
// amount and revaluation. Moves no table.
void LoadCardRecord(CQVData* db, StockCardRecord* record);
// Keeps the document-side entries of the current STCRD record ...
void SaveCardAmounts(CQVData* db, StockCardRecord* record);
// ... and puts them back into its buffer (nothing written).
void RestoreCardAmounts(CQVData* db, const StockCardRecord* record);

// +1 incoming, -1 outgoing, 0 no quantity effect.
int GetMovementSign(int code);
// The code of a POSOPR character: '0'..'=' give 0..13, '>' 14, else -1.
int MovementCodeOf(char posopr);

// The cost price of the current STMAS item at the current STCRD line: the
// standard cost, the caller's average, the last purchase on the card (not
// after the line's date, in a comparable unit) or the item's last purchase
// data, by the item's costing method. The date argument is ignored (the
// line's own date counts). source, when given, receives the 15-character
// name of the price used ("STNPR", "AVGPR", "LPURPR", a document number or
// blank), blank-padded, without a zero byte. Unrounded.
double GetCostPrice(CQVData* db, double average, const char* date, char* source);

// 'F' when the item of the current STMAS record is costed first in first
// out (its account set's method), else 'A' for average, or the method
// character as stored for another value.
char GetItemCostingMethod(CQVData* db);
