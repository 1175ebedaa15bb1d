/*
 * Fits purchase orders into the shared order routines: PoOrderSide bundles the POPR and POPRIT
 * tables, their fields, message numbers and callbacks, and the line events and commands pass that
 * bundle on. A new line goes through StartPoLine, then AddPoLine, or AddPoSetLine for a set, and
 * EndPoLines works the header out again from the lines. All of them share the tables' current
 * record buffers, so the caller must have the right order, and for a line event the right line,
 * current.
 */
#include "payables/podoc.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/discount.h"
#include "base/messages.h"
#include "base/rounding.h"
#include "base/textutil.h"
#include "data/actlog.h"
#include "data/company.h"
#include "data/ordertotals.h"
#include "data/filter.h"
#include "data/writescope.h"
#include "forms/remarks.h"
#include "forms/sharedcallbacks.h"
#include "qvtable_popr.h"
#include "qvtable_poprit.h"
#include "stock/approvalfields.h"
#include "stock/docapproval.h"
#include "stock/orderqty.h"
#include "stock/stockio.h"
#include "stock/stockitems.h"
#include "data/tableplace.h"

namespace {

const char* LocationOrNone(const std::string& loc) { return IsBlank(loc) ? nullptr : loc.c_str(); }
double RoundedQty(double v) {
  RoundQuantity(&v);
  return v;
}

// The on-order totals of item at location moved by qty stock units. 0, or
// the failure (shown).
int MoveOnOrder(CQVData* db, const std::string& item, const std::string& location, double qty) {
  // A change that counts as zero leaves before the item's totals are touched.
  if (QuantitySign(qty) == 0) return 0;
  const int rc = AddOnOrderQty(db, item.c_str(), LocationOrNone(location), qty);
  if (rc > 0) ShowErrorBox(rc, TrimmedRight(item).c_str());
  return rc;
}

OrderHeaderFields PoHeaderFields(CQVData* db) { return OrderHeaderFieldsOf(GetFldPOPR(*db)); }

OrderLineFields PoLineFields(CQVData* db) { return OrderLineFieldsOf(GetFldPOPRIT(*db)); }

}  // namespace

OrderSide PoOrderSide(CQVData* db) {
  POPR_FLD* o = GetFldPOPR(*db);
  POPRIT_FLD* it = GetFldPOPRIT(*db);
  OrderSide s;
  s.docs = UsePOPR(*db);
  s.lines = UsePOPRIT(*db);
  s.lineTag = "POPRIT1";
  NameOrderFields(s, o, it);
  s.number = o->ponum;
  s.lineNumber = it->ponum;
  s.msgBelowDone = kMsgPoBelowReceived;
  s.msgAskPartlyDone = kMsgPoPartlyReceived;
  s.removesPartlyDone = false;
  // A closed order keeps no amount either.
  s.closingBlanksAmount = true;
  // The callbacks hold a copy of the db pointer, so the returned side may outlive this call but
  // not the table set.
  s.moveOpen = [db](const std::string& item, const std::string& location, double qty) {
    return MoveOnOrder(db, item, location, qty);
  };
  s.recalcTotals = [db] { RecalcPoTotals(db); };
  s.stampUser = [db] { StampPoprUser(db); };
  s.stampAuthUser = [db] { StampPoprAuthUser(db); };
  return s;
}

PoShares RecalcPoTotals(CQVData* db) { return RecalcOrderTotals(PoHeaderFields(db)); }

PoShares PoDisplayShares(CQVData* db) { return OrderDisplayShares(PoHeaderFields(db)); }

void ApplyPoLineDiscount(CQVData* db) { ApplyOrderLineDiscount(PoLineFields(db)); }

double TakePoLineAmount(CQVData* db, double typed) { return TakeOrderLineAmount(PoLineFields(db), typed); }

void TakePoSnapshot(PoDoc& doc) {
  POPR_FLD* o = GetFldPOPR(*doc.db);
  doc.image.supplier = FieldBytes(o->supcod);
  doc.image.date = FieldBytes(o->podat);
  doc.image.receiveDate = FieldBytes(o->rcvdat);
  doc.image.department = FieldBytes(o->depcod);
  doc.image.net = f4double(o->netamt);
  doc.linesChanged = false;
}

int StartPoLine(PoDoc& doc) {
  d4blank(UsePOPRIT(*doc.db));
  POPRIT_FLD* it = GetFldPOPRIT(*doc.db);
  SetFieldText(it->loccod, PadText(IsBlank(doc.defaultLocation) ? "01" : doc.defaultLocation, 4));
  SetFieldText(it->rcvdat, FieldBytes(GetFldPOPR(*doc.db)->rcvdat));
  // A new line has nothing on order yet, so the figures remembered from the line handled before
  // must not linger.
  doc.savedAmount = doc.savedOrdered = doc.savedCancelled = doc.savedOutstanding = doc.savedFactor = 0;
  return 1;
}

int NumberPoLine(PoDoc& doc) {
  POPR_FLD* o = GetFldPOPR(*doc.db);
  POPRIT_FLD* it = GetFldPOPRIT(*doc.db);
  SetFieldText(it->ponum, FieldBytes(o->ponum));
  SetFieldText(it->supcod, FieldBytes(o->supcod));
  SetFieldText(it->depcod, FieldBytes(o->depcod));
  SetFieldText(it->rectyp, FieldBytes(o->rectyp));
  return NumberNewOrderLine(PoOrderSide(doc.db));
}

int AddPoLine(PoDoc& doc) {
  POPRIT_FLD* it = GetFldPOPRIT(*doc.db);
  // What was cancelled as the line was typed is not on order.
  const double ordered = f4double(it->ordqty);
  // The cancelled part is held between none and the ordered quantity. Ordered 10, cancelled 4 and
  // factor 12 leave 6 outstanding and put 72 stock units on order; cancelled 12 leaves 0.
  const double cancelled = std::min(std::max(f4double(it->canqty), 0.0), ordered);
  const double outstanding = RoundedQty(ordered - cancelled);
  f4assignDouble(it->remqty, outstanding);
  return AddOrderLine(doc, PoOrderSide(doc.db), [&] { return NumberPoLine(doc); }, f4double(it->tfactor) * outstanding);
}

int AddPoSetLine(PoDoc& doc, bool keep, const std::function<int()>& pick) {
  CQVData* db = doc.db;
  DATA4* lines = UsePOPRIT(*db);
  // Numbering comes before the picker so that the set's own line gets its number ahead of its
  // components.
  if (!NumberPoLine(doc)) return -1;
  // The picker adds its lines to the same table, so the set's row is copied out of the buffer here
  // and put back afterwards.
  const std::string row(d4record(lines), static_cast<size_t>(d4recWidth(lines)));
  if (pick() != 1) return -1;
  if (keep) {
    std::memcpy(d4record(lines), row.data(), row.size());
    POPRIT_FLD* it = GetFldPOPRIT(*db);
    // Price, discount and value are cleared so the set adds nothing to the order's amount beside
    // its components.
    f4assignDouble(it->unitpr, 0);
    SetFieldText(it->disc, std::string(10, ' '));
    f4assignDouble(it->discamt, 0);
    f4assignDouble(it->trnval, 0);
    WriteScope save;
    if (save.Append(lines) != 0) save.Fail();
    if (save.Commit() != 0) return -1;
  }
  doc.linesChanged = true;
  EndPoLines(doc);
  return 1;
}

int RememberPoLine(PoDoc& doc) { return RememberOrderLine(doc, PoOrderSide(doc.db)); }

int ChangePoLine(PoDoc& doc) { return ChangeOrderLine(doc, PoOrderSide(doc.db)); }

int RemovePoLine(PoDoc& doc) { return RemoveOrderLine(doc, PoOrderSide(doc.db)); }

int RecalcPoFromLines(PoDoc& doc, const char* number, WriteScope& save) {
  POPR_FLD* o = GetFldPOPR(*doc.db);
  POPRIT_FLD* it = GetFldPOPRIT(*doc.db);
  const bool ownDates = f4ptr(o->rcvdat_it)[0] == 'Y';
  // The header's values are copied before the lines are walked, and the callback puts these copies
  // into each line it is handed.
  const std::string receive = FieldBytes(o->rcvdat), dept = FieldBytes(o->depcod);
  return RecalcOrderFromLines(PoOrderSide(doc.db), number, save, [&] {
    if (!ownDates) SetFieldText(it->rcvdat, receive);
    SetFieldText(it->depcod, dept);
  });
}

int EndPoLines(PoDoc& doc) {
  const std::string number = FieldBytes(GetFldPOPR(*doc.db)->ponum);
  return EndOrderLines(doc, PoOrderSide(doc.db),
                       [&](WriteScope& save) { return RecalcPoFromLines(doc, number.c_str(), save); });
}

int SavePoHeaderEdit(PoDoc& doc) {
  CQVData* db = doc.db;
  POPR_FLD* o = GetFldPOPR(*db);
  POPRIT_FLD* it = GetFldPOPRIT(*db);
  const OrderSide side = PoOrderSide(db);
  const long rec = d4recNo(side.docs);
  WriteScope save;
  // The lines are rewritten only when a value they carry has changed since the snapshot.
  if (FieldBytes(o->rcvdat) != doc.image.receiveDate || FieldBytes(o->depcod) != doc.image.department) {
    const bool ownDates = f4ptr(o->rcvdat_it)[0] == 'Y';
    const std::string receive = FieldBytes(o->rcvdat), dept = FieldBytes(o->depcod);
    bool open = false;
    CarryHeaderIntoLines(side, save, [&] {
      if (!ownDates) SetFieldText(it->rcvdat, receive);
      SetFieldText(it->depcod, dept);
      // A remainder under 0.0001 counts as nothing. One line at or above it keeps the order open,
      // and SetOrderCompleted then gets false.
      if (f4double(it->remqty) >= 0.0001) open = true;
    });
    SetOrderCompleted(side, !open);
  }
  if (!CommitOrderHeader(side, rec, save)) return 0;
  // Taken only after the commit: the next edit compares with what was saved, while a failed save
  // keeps the old image for another try.
  TakePoSnapshot(doc);
  return 1;
}

// --- Commands -----------------------------------------------------------------

DocApprovalTable PoApprovalTable(CQVData* db) {
  return ApprovalTableOver(UsePOPR(*db), GetFldPOPR(*db), &POPR_FLD::ponum, &POPR_FLD::podat, &POPR_FLD::rectyp, "POPR4",
                           true);
}

int CancelPoDocument(PoDoc& doc, int right) { return CancelOrderDocument(doc, PoOrderSide(doc.db), right); }

int CancelPoGoods(PoDoc& doc, const char* reason, const char* date, int right) {
  return CancelOrderOutstanding(doc, PoOrderSide(doc.db), reason, date, right);
}

int AutoAdjustPo(PoDoc& doc) {
  CQVData* db = doc.db;
  POPRIT_FLD* it = GetFldPOPRIT(*db);
  // What is outstanding never leaves the range from none to what was
  // ordered and not cancelled.
  return AdjustOrderOutstanding(db, PoOrderSide(db), [db, it] {
    const double ordered = f4double(it->ordqty), cancelled = f4double(it->canqty);
    const double outstanding = RoundedQty(ordered - ReceivedOnOrderLine(db) - cancelled);
    // Ordered 10, cancelled 2 and received 3 give 5. Received 9 gives -1, held at 0; a negative
    // receipt of 1 gives 9, held at 8.
    return std::max(0.0, std::min(outstanding, RoundedQty(ordered - cancelled)));
  }, kLogPoAutoAdjust);
}
