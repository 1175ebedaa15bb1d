/*
 * Turns lines picked from an order or an invoice into lines of the sales document being entered.
 * For each pick the source line is read, a new stock-card line is started and filled, and the
 * posting routine adds it. An order line also gives up its remaining quantity, and the order's
 * status is updated once at the end. The document header's buffer is shared by all the lines and
 * collects their amounts, so both writers keep a copy and restore it when the save does not
 * succeed.
 */
#include "receivables/arpickers.h"

#include <algorithm>
#include <cstring>

#include "base/messages.h"
#include "base/rounding.h"
#include "base/textutil.h"
#include "data/recordlock.h"
#include "data/writescope.h"
#include "ledger/journal.h"
#include "qvtable_artrn.h"
#include "qvtable_oeso.h"
#include "qvtable_oesoit.h"
#include "qvtable_stcrd.h"
#include "qvtable_stmas.h"
#include "receivables/arlines.h"
#include "receivables/arsettle.h"
#include "stock/linecells.h"
#include "stock/stockio.h"
#include "stock/stockitems.h"

namespace {

// The document header's buffer, put back when a save of lines failed (the
// lines added their amounts to it).
class KeptHeader {
 public:
  explicit KeptHeader(CQVData* db)
      : d_(UseARTRN(*db)), buffer_(d4record(d_), d4record(d_) + d4recWidth(d_)) {}
  void putBack() { std::memcpy(d4record(d_), buffer_.data(), buffer_.size()); }

 private:
  // Must stay declared before the buffer, whose initializer reads through it. Members are
  // initialized in the order of their declaration.
  DATA4* d_;
  std::vector<char> buffer_;
};

}  // namespace

// Posts one picked order line and returns 1 only when its save commits. The order's header must
// already be the current OESO record, because the kind of order is read from there.
int AddInvoiceLineFromOrderLine(ArPosting& p, const OrderLinePick& pick, bool alternativeForm) {
  CQVData* db = p.db;
  DATA4* orderLines = UseOESOIT(*db);
  DATA4* cards = UseSTCRD(*db);
  if (orderLines == nullptr || cards == nullptr || db->OESO_data == nullptr) return 0;
  OESO_FLD* o = GetFldOESO(*db);
  OESOIT_FLD* it = GetFldOESOIT(*db);
  LedgerSave save(db);
  // The line is locked before its values are read, so that another user cannot change the
  // remaining quantity between reading and writing.
  if (d4go(orderLines, pick.lineRec) != 0 || LockRecord(orderLines, 0) != 0) {
    save.Fail();
    save.Commit();
    return 0;
  }
  const bool salesOrder = f4ptr(o->rectyp)[0] == '0';
  // A quotation with less than one day of terms keeps its remaining quantity, so it can be picked
  // again in full.
  const bool quotationWithoutDays = f4ptr(o->rectyp)[0] == '5' && f4double(o->paytrm) < 1;
  // The order line's values are copied now, since posting may move the order tables.
  const std::string item = FieldBytes(it->stkcod);
  const double factor = f4double(it->tfactor);
  const std::string orderRef = FieldBytes(it->sonum) + FieldBytes(it->seqnum);
  const std::string orderLocation = FieldBytes(it->loccod);

  StartArLine(p, pick.location.c_str());
  STCRD_FLD* s = GetFldSTCRD(*db);
  SetFieldText(s->stkcod, item);
  SetFieldText(s->stkdes, pick.description);
  // Always the order reference: removing the line gives the quantity back.
  SetFieldText(s->refkey, orderRef);
  f4assignDouble(s->trnqty, pick.qty);
  f4assignDouble(s->tfactor, factor);
  f4assignDouble(s->unitpr, pick.price);
  SetFieldText(s->free, pick.free ? "Y" : " ");
  SetFieldText(s->tqucod, FieldBytes(it->tqucod));
  SetFieldText(s->disc, PadText(pick.disc, 10));
  if (alternativeForm) SetFieldText(s->vatcod, FieldBytes(it->itemvat));
  // Comes after quantity, price and discount text are in the buffer, because the discount is
  // worked out from them.
  ApplyStockLineDiscount(db);

  if (salesOrder) {
    // The back order is reduced by the quantity times the unit factor: 3 picked with a factor of
    // 12 take off 36. A positive result is a message number and is shown, and any result but zero
    // fails the save.
    const int rc = AddBackOrderQty(db, item.c_str(), IsBlank(orderLocation)
                                                          ? nullptr
                                                          : orderLocation.c_str(),
                                   -pick.qty * factor);
    if (rc != 0) {
      if (rc > 0) ShowErrorBox(rc, TrimmedRight(item).c_str());
      save.Fail();
    }
  }
  if (!save.failed() && AddArSalesLine(p) != 1) save.Fail();
  if (!save.failed() && !quotationWithoutDays) {
    // Posting may have left the table on another line, so the picked one is fetched again.
    d4go(orderLines, pick.lineRec);
    // The remainder is in the order line's own unit, so no factor applies. With 5 left, picking 3
    // leaves 2, and picking 8 leaves 0 and not a negative quantity.
    f4assignDouble(it->remqty, std::max(0.0, f4double(it->remqty) - pick.qty));
    if (save.scope().Write(orderLines, pick.lineRec) != 0) save.Fail();
  }
  return save.Commit() == 1 ? 1 : 0;
}

int WritePickedOrderLines(ArPosting& p, const std::vector<OrderLinePick>& picks, bool alternativeForm) {
  CQVData* db = p.db;
  if (db->OESO_data == nullptr) return 0;
  // The number is copied before the loop, as the lines may move the order file before the status
  // is updated.
  const std::string order = FieldBytes(GetFldOESO(*db)->sonum);
  KeptHeader header(db);
  LedgerSave save(db);
  for (const OrderLinePick& pick : picks)
    if (!AddInvoiceLineFromOrderLine(p, pick, alternativeForm)) {
      save.Fail();
      break;
    }
  if (!save.failed() && !UpdateArSalesOrderStatus(db, order.c_str())) save.Fail();
  if (save.Commit() != 1) {
    // A failed save undoes the tables but not the header in memory, which would go on showing
    // amounts of lines that do not exist.
    header.putBack();
    return 0;
  }
  return 1;
}

int WritePickedReturnLines(ArPosting& p, const std::vector<ReturnLinePick>& picks) {
  CQVData* db = p.db;
  DATA4* cards = UseSTCRD(*db);
  if (cards == nullptr) return 0;
  STCRD_FLD* s = GetFldSTCRD(*db);
  ARTRN_FLD* f = GetFldARTRN(*db);
  KeptHeader header(db);
  LedgerSave save(db);
  for (const ReturnLinePick& pick : picks) {
    if (d4go(cards, pick.lineRec) != 0) {
      save.Fail();
      break;
    }
    // The invoice line and the new return line use the same STCRD buffer, so the reference and the
    // item are taken before StartArLine reuses it.
    const std::string invoiceRef = FieldBytes(s->docnum) + FieldBytes(s->seqnum);
    const std::string item = FieldBytes(s->stkcod);
    // A service or other non-stock item never goes back to stock.
    bool toStock = pick.backToStock;
    // Item types from 3 upward are kept out of stock. When the item is not found, the choice made
    // in the pick stands.
    if (SeekStockItem(db, item.c_str()) == 0 && f4ptr(GetFldSTMAS(*db)->stktyp)[0] >= '3') toStock = false;
    StartArLine(p, pick.location.c_str());
    SetFieldText(s->stkcod, item);
    SetFieldText(s->stkdes, pick.description);
    SetFieldText(s->refkey, invoiceRef);
    SetFieldText(s->retstk, toStock ? "Y" : "N");
    SetFieldText(s->docdat, FieldBytes(f->docdat));
    SetFieldText(s->depcod, FieldBytes(f->depcod));
    SetFieldText(s->people, FieldBytes(f->cuscod));
    SetFieldText(s->slmcod, FieldBytes(f->slmcod));
    f4assignDouble(s->trnqty, pick.qty);
    f4assignDouble(s->unitpr, pick.price);
    f4assignDouble(s->tfactor, pick.factor);
    SetFieldText(s->tqucod, PadText(pick.unit, 2));
    SetFieldText(s->disc, PadText(pick.disc, 10));
    SetFieldText(s->free, pick.free ? "Y" : " ");
    SetFieldText(s->vatcod, std::string(1, pick.vatFlag));
    ApplyStockLineDiscount(db);
    // The picked amount is set after the discount step, which would otherwise replace it with a
    // calculated one.
    f4assignDouble(s->trnval, pick.amount);
    if (AddArReturnLine(p) != 1) {
      save.Fail();
      break;
    }
  }
  if (save.Commit() != 1) {
    header.putBack();
    return 0;
  }
  return 1;
}
