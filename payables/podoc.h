// Purchase orders: the order's totals, the events of its line grid and the
// commands that act on a whole order. An order's open remainder is carried
// in the items' on-order totals: every change of a line's outstanding
// quantity moves the totals by factor x change in the same save as the line,
// so the totals always equal factor x outstanding over the open order lines.
// Everything here works on the current POPR and POPRIT records of a
// database object, without a window.
#pragma once

#include <functional>
#include <string>

#include "data/ordertotals.h"
#include "stock/orderdoc.h"

struct CQVData;
class WriteScope;
struct DocApprovalTable;

constexpr int kMsgPoBelowReceived = 4027;
constexpr int kMsgPoSetLine = 4642;
constexpr int kMsgPoAskCancel = 617;
constexpr int kMsgPoAskCancelGoods = 615;
constexpr int kMsgPoPartlyReceived = 4063;
constexpr int kMsgPoAskAutoAdjust = 687;
constexpr int kMsgPoBeforeFirstPeriod = 4123;
constexpr int kLogPoAutoAdjust = 576;

// The header as it was when an edit began.
struct PoSnapshot {
  std::string supplier;     // 10
  std::string date;         // 8
  std::string receiveDate;  // 8
  std::string department;   // 4
  double net = 0;
};

// What the line events and commands work on for one form's order.
struct PoDoc : OrderDoc {
  PoSnapshot image;
};

// The purchase order's tables and fields for the shared order routines: its
// lines carry the items' on-order totals, and a line partly received can
// be neither lowered below the receipt nor removed (4027).
OrderSide PoOrderSide(CQVData* db);

using PoShares = OrderShares;

// Discount, total, VAT, net and amount before VAT of the POPR buffer from
// its amount, the part outside VAT, the discount text, the price type and
// the rate (nothing written).
PoShares RecalcPoTotals(CQVData* db);
// The shares alone, from the stored discount amount.
PoShares PoDisplayShares(CQVData* db);

// The POPRIT buffer's line amount: ordered x price at two decimals less
// the discount its text gives (the text normalised).
void ApplyPoLineDiscount(CQVData* db);
// A positive amount typed on a line with a quantity and no price gives the
// price (raised to the price decimals) and what it overshoots as the
// line's discount (a text of at most 10 characters); otherwise the amount
// from quantity x price less the discount. The line amount.
double TakePoLineAmount(CQVData* db, double typed);

// The header into the before-edit image.
void TakePoSnapshot(PoDoc& doc);

// Grid answers: 1 the event wrote the row itself, -1 refused.

// poprit_BeforeAdd: a blank line with the default location and the
// header's receipt date.
int StartPoLine(PoDoc& doc);
// The header's number, supplier, department and kind into the line, and a
// line number when it has none. 0 when no number is free.
int NumberPoLine(PoDoc& doc);
// poprit_Add for a line that is not a set: outstanding = ordered less
// cancelled, numbered, appended and that outstanding part put on order, in
// one save; then the header's amounts. 1 or -1.
int AddPoLine(PoDoc& doc);
// poprit_Add of a product set after question 4642: pick adds the
// components' lines (answering 1 when it added some); with keep the set's
// own line follows them, numbered before them, unpriced and appended as it
// stands (its components carry the on-order quantities). The header is
// worked out again from the lines and written. 1, or -1 when nothing was
// picked.
int AddPoSetLine(PoDoc& doc, bool keep, const std::function<int()>& pick);
// poprit_BeforeEdit.
int RememberPoLine(PoDoc& doc);
// poprit_Edit: the outstanding quantity follows the change (4027 when it
// would fall below what was received), the line and the on-order totals
// in one save. 1 or -1.
int ChangePoLine(PoDoc& doc);
// poprit_Delete: a partly received line is refused (4027); the line, its
// outstanding part of the on-order totals and its remarks in one save. 1
// or -1.
int RemovePoLine(PoDoc& doc);

// The header's last line number, amounts, completion date and status from
// the lines of number (12), which take the header's receipt date (unless
// each line keeps its own) and department. Lines written through save.
int RecalcPoFromLines(PoDoc& doc, const char* number, WriteScope& save);
// poprit_Esc: the lines, the totals and the header in one save (the header
// record is the current POPR record). 1, or 0 with everything put back.
int EndPoLines(PoDoc& doc);
// The edited header's receipt date and department into its lines, the
// status from them, the user stamp and the header, in one save. 1, or 0.
int SavePoHeaderEdit(PoDoc& doc);

// --- Commands on a whole order (the caller holds the order's lock and
// settled the right; right 2 logs). Each is one save.

// The order's approval fields and their log entries, for the shared
// approval routine.
DocApprovalTable PoApprovalTable(CQVData* db);
// The cancellation after its question: a partly received order asks 4063;
// declined, only the status becomes 'E'. Otherwise every line leaves
// (numbered "@@@", marked deleted) with its outstanding part of the
// on-order totals, the amounts become zero and the status 'C'. 1
// cancelled, 2 closed, 0 failed (put back).
int CancelPoDocument(PoDoc& doc, int right);
// Every outstanding quantity cancelled with the reason (2) and date (8):
// on-order down, the status 'M'. 1, or 0 put back.
int CancelPoGoods(PoDoc& doc, const char* reason, const char* date, int right);
// Each line's outstanding quantity worked out from the receipts: ordered
// less received (in the line's unit) less cancelled, kept within
// [0, ordered - cancelled]; the on-order totals follow each line's change
// and the completion date the lines; logged (576). The status is left
// alone. 1, or 0 put back.
int AutoAdjustPo(PoDoc& doc);
