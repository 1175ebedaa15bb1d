// Quotations and sales orders: the document's totals and the events of its
// line grid. A sales order's open remainder is carried in the items'
// back-order totals: each line event that changes it moves the totals in
// the same save as the line itself, so the totals always equal
// factor x outstanding over the open order lines. Quotation lines never
// touch them. Everything here works on the current OESO and OESOIT records
// of a database object, without a window.
#pragma once

#include <string>

#include "data/ordertotals.h"
#include "stock/orderdoc.h"

struct CQVData;
struct CallbackCall;
class WriteScope;

enum OeDocKind { kOeSalesOrder = 0, kOeQuotation = 1 };
// The kind character stored in OESO and OESOIT RECTYP.
inline char OeKindChar(OeDocKind kind) { return kind == kOeSalesOrder ? '0' : '5'; }

constexpr int kMsgOutstandingBelowZero = 8100;  // a change or removal would leave less than delivered
constexpr int kMsgNoPriceForCustomer = 4079;
constexpr int kMsgLastSalePriceTaken = 4107;
constexpr int kMsgShortAtLocation = 4106;
constexpr int kMsgShortOfStock = 4047;
constexpr int kMsgZeroPricedSet = 4642;

// The header as it was when an edit began.
struct OeDocSnapshot {
  std::string customer;    // 10
  std::string date;        // 8
  std::string shipDate;    // 8
  std::string department;  // 4
  double net = 0;
  int days = 0;
};

// What the line events and commands work on for one form's document.
struct OeDoc : OrderDoc {
  OeDocKind kind = kOeSalesOrder;
  OeDocSnapshot image;
  // New lines take the item's VAT flag.
  bool lineVat = false;
};

// The document's tables and fields for the shared order routines: a sales
// order's lines carry the items' back orders, a quotation's none; a
// quotation line partly delivered may still be removed after message 8100,
// and a closed document keeps its amounts.
OrderSide OeOrderSide(OeDoc& doc);

using OeShares = OrderShares;

// Discount, total, VAT, net and amount before VAT of the OESO buffer from
// its amount, zero-rated amount, discount text, VAT type and rate (nothing
// written).
OeShares RecalcOeTotals(CQVData* db);
// The shares alone, from the stored discount amount.
OeShares OeDisplayShares(CQVData* db);

// The line's amount added to the header's (and to its zero-rated amount
// for a line without VAT), then the totals.
void AddOeLineAmount(OeDoc& doc, double amount);

// The OESOIT buffer's line amount: ordered x price at two decimals less
// the discount its text gives (the text normalised).
void ApplyOeLineDiscount(CQVData* db);

// A line amount typed on a line with a quantity and no price: the price
// from the amount raised to the price decimals, what that overshoots the
// amount by the line's discount. Otherwise the amount from quantity x
// price less the discount. The line amount.
double TakeOeLineAmount(CQVData* db, double typed);

// The header into the before-edit image.
void TakeOeSnapshot(OeDoc& doc);

// Grid answers: 1 the event wrote the row itself, 0 the grid writes, -1
// refused.

// oesoit_BeforeAdd: a blank line with the default location (orders) and
// the header's ship date.
int StartOeLine(OeDoc& doc);
// The header's number, date, customer, department and kind into the line,
// and a line number when it has none. 0 when no number is free.
int NumberOeLine(OeDoc& doc);
// oesoit_Add for a line that is not a set: numbered, appended and (orders)
// its back orders raised, in one save; then the header's amounts. 1 or -1.
int AddOeLine(OeDoc& doc);
// oesoit_BeforeEdit.
int RememberOeLine(OeDoc& doc);
// oesoit_Edit: the outstanding quantity follows the change (8100 when it
// would fall below zero), the line and its back orders in one save. 1 or -1.
int ChangeOeLine(OeDoc& doc);
// oesoit_Delete: a partly delivered order line is refused (8100; a
// quotation line goes after the box); the line, its back orders and its
// remarks in one save. 1 or -1.
int RemoveOeLine(OeDoc& doc);

// The header's last line number, amounts, completion date and status from
// the lines of number (12), which take the header's date, ship date and
// department; a quotation without validity days reopens every line. Lines
// written through save.
int RecalcOeFromLines(OeDoc& doc, const char* number, WriteScope& save);
// oesoit_Esc: the lines, the totals and the header in one save (the header
// record is the current OESO record). 1, or 0 with everything put back.
int EndOeLines(OeDoc& doc);

// The edited header's ship or expiry date and department into its lines
// (a quotation without days reopens them), then the credit status, the
// user stamp and the header, in one save. 1, or 0 put back.
int SaveOeHeaderEdit(OeDoc& doc);

// The price of a new line (OESOIT buffer) for qty: the customer's last
// sale of the item, the item's last sale price (4107) or none (4079) for a
// customer without a price level; else the quoted price, the price list
// for the customer's column, or the stocking unit's price x factor.
void PriceNewOeLine(OeDoc& doc, double qty);
// "squtabsl" of a line (OESOIT buffer): the item's price-list units, the
// chosen entry's factor with it; else the unit code table, a new unit's
// factor from there. The unit chosen into call.text and the line. The
// list's answer (1 chosen).
int PickOeLineUnit(CallbackCall& call, CQVData* db);
// The price keys of the price cell, by the key that left it: F6 this
// customer's sales of the item, Ctrl+F6 every customer's sales, F8 the
// quoted prices (a chosen one gives price and discount text; nothing chosen
// refuses), F7 the price list (the chosen or typed price goes on). The price
// into call.text. 1 go on, 0 refused.
int PickOeLinePrice(CallbackCall& call, CQVData* db, int key);
// The stock check of an ordered quantity: 4106 / 4047 when what is free
// after back orders does not cover it (still accepted). withSaved takes
// the row's saved ordered quantity off first. 1 accepted, 0 refused (the
// stock query answered a message, shown).
int CheckOeLineStock(OeDoc& doc, double qty, bool withSaved);
