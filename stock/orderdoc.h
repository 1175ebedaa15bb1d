// What purchase orders and sales orders do alike over their header and
// line tables: the line cycle of the order grid (numbering, adding, changing
// and removing a line with the open-quantity totals it carries), the header
// worked out again from its lines, and the whole-order cancellations. Each
// side names its tables, fields, messages and its open-quantity totals (on
// order, back orders) in an OrderSide; where the two sides differ, the
// difference is a member of that struct.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "data/ordertotals.h"

struct CQVData;
struct DATA4;
struct FIELD4;
class WriteScope;

// What a form's order carries between the events of its line grid.
struct OrderDoc {
  CQVData* db = nullptr;
  // The row when its edit began.
  double savedAmount = 0, savedOrdered = 0, savedCancelled = 0, savedOutstanding = 0, savedFactor = 0;
  bool linesChanged = false;
  // Default location of the document type's lines (4; blank: "01").
  std::string defaultLocation;
};

// One side's order: its tables and fields by their roles, and what the
// side does its own way.
struct OrderSide {
  DATA4* docs = nullptr;
  DATA4* lines = nullptr;
  // The lines by document number (12) and line number.
  const char* lineTag = "";
  // Header.
  FIELD4 *number = nullptr, *nxtseq = nullptr, *amount = nullptr, *exempt = nullptr, *cmpdat = nullptr,
         *docstat = nullptr, *disc = nullptr;
  // Line.
  FIELD4 *lineNumber = nullptr, *seqnum = nullptr, *ordqty = nullptr, *canqty = nullptr, *remqty = nullptr,
         *tfactor = nullptr, *trnval = nullptr, *itemvat = nullptr, *stkcod = nullptr, *loccod = nullptr,
         *canceldat = nullptr, *canceltyp = nullptr, *free = nullptr;
  // The line's amount from quantity, price and discount text.
  OrderLineFields amounts;
  // A change or removal that would leave less outstanding than was
  // received or delivered.
  int msgBelowDone = 0;
  // The cancellation's question when a line was partly received or
  // delivered (declined: the order is closed instead).
  int msgAskPartlyDone = 0;
  // A partly received or delivered line may still be removed (after the
  // message); otherwise the removal is refused.
  bool removesPartlyDone = false;
  // A closed order's amounts are blanked as a cancelled one's.
  bool closingBlanksAmount = false;
  // The open-quantity totals of item at location (blank: none) moved by
  // qty stock units. 0, or the failure (shown).
  std::function<int(const std::string& item, const std::string& location, double qty)> moveOpen;
  // The header's totals from its amount; the user stamps.
  std::function<void()> recalcTotals, stampUser, stampAuthUser;
};

// A line's amount fields by their roles.
template <class Line>
OrderLineFields OrderLineFieldsOf(Line* it) {
  return OrderLineFields{it->ordqty, it->unitpr, it->disc, it->discamt, it->trnval};
}

// The fields both order tables name alike (header o, line it), by their
// roles; the side adds its document numbers, tag and what it does its own
// way.
template <class Header, class Line>
void NameOrderFields(OrderSide& s, Header* o, Line* it) {
  s.nxtseq = o->nxtseq;
  s.amount = o->amount;
  s.exempt = o->amtnovat;
  s.cmpdat = o->cmpdat;
  s.docstat = o->docstat;
  s.disc = o->disc;
  s.seqnum = it->seqnum;
  s.ordqty = it->ordqty;
  s.canqty = it->canqty;
  s.remqty = it->remqty;
  s.tfactor = it->tfactor;
  s.trnval = it->trnval;
  s.itemvat = it->itemvat;
  s.stkcod = it->stkcod;
  s.loccod = it->loccod;
  s.canceldat = it->canceldat;
  s.canceltyp = it->canceltyp;
  s.free = it->free;
  s.amounts = OrderLineFieldsOf(it);
}

// The header's amount fields by their roles, as the totals take them.
template <class Header>
OrderHeaderFields OrderHeaderFieldsOf(Header* o) {
  OrderHeaderFields f;
  f.amount = o->amount;
  f.exempt = o->amtnovat;
  f.rate = o->vatrat;
  f.disc = o->disc;
  f.discamt = o->discamt;
  f.total = o->total;
  f.flgvat = o->flgvat;
  f.vatamt = o->vatamt;
  f.netamt = o->netamt;
  f.befvat = o->befvat;
  return f;
}

// A record's buffer, given back when a command's save was put back.
class KeptRecord {
 public:
  explicit KeptRecord(DATA4* d);
  void putBack();
  long rec() const { return rec_; }

 private:
  DATA4* d_;
  long rec_;
  std::vector<char> buffer_;
};

// The live lines of an order (12), in line order (cancelled lines,
// numbered "@", left out).
std::vector<long> LiveOrderLines(const OrderSide& side, const std::string& number);

// The line buffer's number when it has none: the next free one after the
// header's last (kept up in the header). 1, or 0 when none is free.
int NumberNewOrderLine(const OrderSide& side);

// The line's amount added to the header's (and to the part outside VAT
// for a line whose item carries none), then the totals.
void AddOrderAmount(const OrderSide& side, double amount, char itemVat);

// Adding a line that is not a set: numbered (numberLine, 1 or 0), appended
// and openQty stock units put into the open totals in one save; then the
// header's amounts and the user stamp. On failure the row and the header's
// last line number are as they were. 1 or -1.
int AddOrderLine(OrderDoc& doc, const OrderSide& side, const std::function<int()>& numberLine, double openQty);
// The row as its edit begins.
int RememberOrderLine(OrderDoc& doc, const OrderSide& side);
// A changed row: the outstanding quantity follows the change (msgBelowDone
// when it would fall below zero), the line and the open totals in one
// save; then the header's amounts. 1 or -1.
int ChangeOrderLine(OrderDoc& doc, const OrderSide& side);
// A removed row: a partly done line as the side says (msgBelowDone); the
// line, its outstanding part of the open totals and its remarks in one
// save; then the header's amounts. 1 or -1.
int RemoveOrderLine(OrderDoc& doc, const OrderSide& side);

// The header's last line number, amount, part outside VAT, completion date
// and status ("M" with the completion date when no line is outstanding,
// else "N" and none) from the live lines of number (12). fillLine puts the
// header's values into each line before it is counted; a changed line is
// written through save. 0, or -1 when a write failed.
int RecalcOrderFromLines(const OrderSide& side, const char* number, WriteScope& save,
                         const std::function<void()>& fillLine);
// "M" with the completion date (the one set kept) for a complete order,
// else "N" without one.
void SetOrderCompleted(const OrderSide& side, bool complete);
// The header's values into each live line of the order shown (fillLine,
// on the line's buffer), every line written through save. 0, or -1 when a
// write failed.
int CarryHeaderIntoLines(const OrderSide& side, WriteScope& save, const std::function<void()>& fillLine);
// A header edit's end: the user stamp and the header (record rec) written
// through save, and the save committed. 1, or 0 put back.
int CommitOrderHeader(const OrderSide& side, long rec, WriteScope& save);

// Leaving the lines: recalc (the header from its lines), the totals and the
// header (the current record) in one save. 1, or 0 with the header's
// buffer put back.
int EndOrderLines(OrderDoc& doc, const OrderSide& side, const std::function<int(WriteScope&)>& recalc);

// Cancelling the whole order: a partly done one asks msgAskPartlyDone;
// declined, the status becomes 'E' and the lines stay. Otherwise every line
// leaves (numbered "@@@", marked deleted) with its outstanding part of the
// open totals, the amounts become zero and the status 'C'. Stamped with the
// authorising user; right 2 logs. 1 cancelled, 2 closed, 0 failed (put
// back).
int CancelOrderDocument(OrderDoc& doc, const OrderSide& side, int right);
// Auto Adjust On Order over the order shown: each live line's outstanding
// quantity made what outstandingOfLine gives on the line's buffer, the open
// totals moved with it, and the header's completion date the working date
// once nothing is outstanding, else none; all in one save, logged with
// logEvent. 1, or 0 with the header's buffer put back.
int AdjustOrderOutstanding(CQVData* db, const OrderSide& side, const std::function<double()>& outstandingOfLine,
                           int logEvent);
// Every outstanding quantity cancelled with the reason (2) and date (8):
// the open totals down, the status 'M'. 1, or 0 put back.
int CancelOrderOutstanding(OrderDoc& doc, const OrderSide& side, const char* reason, const char* date, int right);
