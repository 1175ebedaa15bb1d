// Two repair runs of the inventory maintenance: the on-order and back-order
// quantities of items rebuilt from the open purchase-order and sales-order
// lines (each line's outstanding quantity corrected from what the stock
// card received or delivered, the order headers reopened or closed), and
// the brought-forward balance of first-in-first-out items set from their
// lots (the card lines dated before the first period).
#pragma once

struct CQVData;

constexpr int kMsgSalesOrderMissing = 2158;
constexpr int kMsgPurchaseOrderMissing = 2159;
constexpr int kMsgNoLotChanged = 2173;
constexpr int kMsgClearForwardMarker = 2689;
constexpr int kMsgOrderRunStopped = 2723;

// What the calling form shows and asks while a range runs.
class OrderRunProgress {
 public:
  virtual ~OrderRunProgress() = default;
  virtual void ShowItem(const char* item) = 0;
  // Whether the user asked to stop (asked before each item).
  virtual bool StopRequested() = 0;
};

// The item (20 characters) rebuilt; STMAS stands on it afterwards. 0, or
// -1 when a write failed (everything of the item put back).
int RecalcItemOrderQuantities(CQVData* db, const char* item);
// What the card received against the current POPRIT line, in the line's
// own unit: the stock-unit quantities of the receipt lines that name it
// (lines of cancelled documents are gone) over the line's factor, so that a
// receipt in another unit counts right.
double ReceivedOnOrderLine(CQVData* db);
// Sum of the card's line quantities taken against the current OESOIT line.
double DeliveredOnOrderLine(CQVData* db);
// The ISFLD range (STKCOD1 to STKCOD2) on open tables: the one-time fixes,
// then every item; over the whole item file the orders left without an
// outstanding line are closed once every item was counted. 0, or 2723 when
// the user stopped it (no order closed then).
int RecalcOrderQuantitiesRange(CQVData* db, OrderRunProgress* progress);
// One item (the current STMAS record) or the range, opening the tables;
// message 633 at the end. 0, -1 when stopped or the tables would not open.
int RecalcOrderQuantitiesCmd(CQVData* db, int oneItem, OrderRunProgress* progress);
// The whole file with the tables opened for exclusive use.
int RecalcOrderQuantities(CQVData* db, OrderRunProgress* progress);

// The lot grids tell when a lot line was edited.
void SetLotsChanged(bool changed);
bool LotsChanged();
// The current STMAS item: its FIFO locations' brought-forward quantity and
// value from the lots. 0, or -1 when the item cannot be locked.
int UpdateItemBalanceForward(CQVData* db);
int UpdateBalanceForwardRange(CQVData* db);
// With the marker checks: -1 when refused (2173).
int UpdateBalanceForwardCmd(CQVData* db, int oneItem);
