/*
 * Applies one stock card line, added, changed, removed or cancelled, to its item and location.
 * RecalcStockCard locks the item, refreshes the line from storage and routes it by item type and
 * costing method. For average costing AverageLineStep works out the line's own quantity and value,
 * and AverageCardPass walks down the card from there, costing issues and goods returns from a
 * running quantity and value. ApplyCardDelta moves balances by new minus old, so the work record
 * must hold the old amounts before a line changes. The STMAS running fields carry the state
 * between these steps.
 */
#include "stock/recalc.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/messages.h"
#include "base/rounding.h"
#include "base/textutil.h"
#include "data/company.h"
#include "data/periods.h"
#include "data/qvdata.h"
#include "data/writescope.h"
#include "ledger/journal.h"
#include "qvtable_stcrd.h"
#include "qvtable_stloc.h"
#include "qvtable_stmas.h"
#include "stock/cardrecord.h"
#include "stock/fifo.h"
#include "stock/setcard.h"
#include "stock/setexplode.h"
#include "stock/stockcalc.h"
#include "stock/stockio.h"
#include "stock/stockitems.h"
#include "stock/stockpost.h"

namespace {

using namespace stockcalc;

// Twenty characters padded with blanks, and the terminator. A shortage overwrites the one before,
// so it names the last item found short.
char g_shortage[21] = {};
// Set from the item at the start of RecalcStockCard and read when a pass begins, unless
// SetStockPolicy has replaced it in between.
char g_policy = 'N';
// A lookup or lock of this call showed its own box: no second message.
bool g_boxShown = false;

// True makes the running quantity and value belong to item and location (24-character key, tag
// STCRD2, kept in STLOC); false makes them one pool for the item (20 characters, tag STCRD1, kept
// in STMAS).
bool ByLocation() { return Company().costByLocation; }

// The voucher step: the line's difference to the ledger.
int Voucher(CQVData* db, StockCardRecord* r, int flag) { return PostStockMovement(db, r, flag); }

// REFKEY holds a 12-character document number and a 3-character line number. Either mark in the
// last three tells that the unit cost on the line is used as it stands instead of being looked up.
bool HasMarker(CQVData* db) {
  std::string source = FieldBytes(GetFldSTCRD(*db)->refkey);
  std::string marker = source.substr(12, 3);
  return marker == "LY*" || marker == "FIX";
}

int ServiceLine(CQVData* db, int mode, StockCardRecord* r) {
  STCRD_FLD* c = GetFldSTCRD(*db);
  int rc = 0;
  if (mode == kCardAdd || mode == kCardChange) {
    double qty = Rq(f4double(c->trnqty) * f4double(c->tfactor));
    f4assignDouble(c->xtrnqty, qty);
    // These moves take their value from STNPR, while the net value travels apart as newAmount; a
    // ledger-only line keeps the XTRNVAL it has.
    if (r->code == kMoveSale || r->code == kMoveSalesReturn || r->code == kMoveNoStock)
      f4assignDouble(c->xtrnval, RoundedAmount(f4double(GetFldSTMAS(*db)->stnpr) * f4double(c->trnqty)));
    else if (r->code != kMoveLedgerOnly)
      f4assignDouble(c->xtrnval, f4double(c->netval));
    f4assignDouble(c->xunitpr, ComputeUnitPrice(f4double(c->xtrnval), qty));
    r->newQty = qty;
    r->newValue = f4double(c->xtrnval);
    r->newAmount = f4double(c->netval);
    if (StockWrite(db->STCRD_data) != 0) return -1;
    rc = Voucher(db, r, 1);
  } else if (mode == kCardRemove) {
    // The old amounts stay in the record, so zero here makes the voucher step take out the whole
    // earlier amount.
    r->newValue = r->newAmount = 0;
    rc = Voucher(db, r, 1);
  }
  return rc < 0 ? -1 : 0;
}

// Unlike ServiceLine this keeps XTRNVAL as it stands and works out just the quantity and unit
// cost, and it reaches the voucher step in every mode unless the write fails. A line of 2 with
// factor 12 and value 60.00 gets quantity 24 and unit cost 2.50.
int TypeTwoLine(CQVData* db, int mode, StockCardRecord* r) {
  STCRD_FLD* c = GetFldSTCRD(*db);
  if (mode == kCardAdd || mode == kCardChange) {
    double qty = Rq(f4double(c->trnqty) * f4double(c->tfactor));
    f4assignDouble(c->xtrnqty, qty);
    f4assignDouble(c->xunitpr, ComputeUnitPrice(f4double(c->xtrnval), qty));
    r->newQty = qty;
    r->newValue = f4double(c->xtrnval);
    r->newAmount = f4double(c->netval);
    if (StockWrite(db->STCRD_data) != 0) return -1;
  } else if (mode == kCardRemove || mode == kCardCancel) {
    r->newValue = r->newAmount = 0;
  }
  return Voucher(db, r, 1) < 0 ? -1 : 0;
}

// Removal of the line's voucher part: the cancellation step in mode 4, the
// movement step otherwise.
int VoucherRemoval(CQVData* db, int mode, StockCardRecord* r) {
  if (mode == kCardCancel) return ClearMovementVoucher(db, r);
  return Voucher(db, r, 1);
}

// Prepares and writes the line, then lets AverageCardPass carry its effect down the card. A
// removed line's balances are taken out here, before the pass; those of an added or changed line
// move inside the pass, except for goods returns and ledger-only lines, which are applied and
// reloaded here first.
int AverageLineStep(CQVData* db, int mode, StockCardRecord* r, const char* callingLocation) {
  STCRD_FLD* c = GetFldSTCRD(*db);
  DATA4* cards = db->STCRD_data;
  // A change restarts from the state stored on the line itself; with none stored, the state has to
  // come from the lines after it, as for an added line.
  if (mode == kCardChange && FieldBytes(c->runkey).substr(0, 9) == std::string(9, ' ')) mode = kCardAdd;
  // Another user's pass went over the line between its append and this
  // call and gave it a value (an issue of nothing taking what value was
  // left): the running state after it counts that value, so the line is
  // changed from the state stored before it rather than added again. A pass
  // that left no value, or a copied line carrying another line's running
  // key, changes nothing: the state comes from the lines after it.
  else if (mode == kCardAdd && FieldBytes(c->runkey).substr(0, 9) != std::string(9, ' ') && !AZero(f4double(c->xtrnval)))
    mode = kCardChange;
  // The pass follows the card order with d4skip, so the tag must be set before it; the caller's
  // tag is put back on both ways out.
  TAG4* oldTag = d4tagSelected(cards);
  // Selecting a tag keeps the record and the caller's entries in its buffer.
  d4tagSelect(cards, d4tag(cards, ByLocation() ? "STCRD2" : "STCRD1"));
  std::string ownKey = FieldBytes(c->stkcod) + FieldBytes(c->loccod);
  if (FindAndLockStockLocation(db, ownKey.c_str()) != 0) {
    g_boxShown = true;
    d4tagSelect(cards, oldTag);
    return -1;
  }
  // Copies, because the pass moves the card record while the last-movement dates below need the
  // date of this line.
  std::string date = FieldBytes(c->docdat), doc = FieldBytes(c->docnum);
  int failed = 0;
  if (r->sign > 0) {
    double qty = Rq(f4double(c->trnqty) * f4double(c->tfactor));
    f4assignDouble(c->xtrnqty, qty);
    r->newQty = qty;
    if (r->code == kMoveSalesReturn) {
      r->newAmount = f4double(c->netval);
    } else {
      f4assignDouble(c->xtrnval, f4double(c->netval));
      f4assignDouble(c->xunitpr, ComputeUnitPrice(f4double(c->xtrnval), qty));
      r->newValue = f4double(c->xtrnval);
    }
    bool goods = f4ptr(c->retstk)[0] == 'Y';
    if (r->code == kMoveSalesReturn && goods) {
      char changed = ' ';
      // A changed return whose REFKEY says AVGPR is first priced with the unit cost it already
      // has; the pass then prices it again with the running average.
      bool keep = mode == kCardChange && FieldBytes(c->refkey).substr(0, 5) == "AVGPR";
      GetReturnCost(db, keep ? mode : 0, r, &changed, keep ? f4double(c->xunitpr) : 0);
      r->newValue = f4double(c->xtrnval);
      if (Voucher(db, r, 1) < 0) failed = -1;
      if (mode != kCardRecalc) ApplyCardDelta(db, r, date.c_str(), doc.c_str());
      if (StockWrite(cards) != 0) failed = -1;
      // Reloaded after the balances moved, so the pass measures from the written amounts and does
      // not add the same difference twice.
      LoadCardRecord(db, r);
    } else if (r->code == kMoveSalesReturn) {
    } else if (r->code == kMoveTransferIn && !ByLocation()) {
      // With one pool for the item a transfer in brings nothing to it, so the line holds no
      // remaining quantity or value.
      f4assignDouble(c->retqty, 0), f4assignDouble(c->retval, 0), f4assignDouble(c->remunitpr, 0);
      f4assignDouble(c->remqty, 0), f4assignDouble(c->remval, 0);
    } else {
      f4assignDouble(c->remqty, f4double(c->retqty) + f4double(c->xtrnqty));
      f4assignDouble(c->remval, f4double(c->retval) + f4double(c->xtrnval));
      f4assignDouble(c->remunitpr, ComputeUnitPrice(f4double(c->remval), f4double(c->remqty)));
    }
  } else if (r->sign < 0) {
    double qty = Rq(f4double(c->trnqty) * f4double(c->tfactor));
    f4assignDouble(c->xtrnqty, qty);
    r->newQty = qty;
  } else if (r->code == kMoveValueAdjust) {
    f4assignDouble(c->xtrnqty, 0);
    r->newQty = 0;
    f4assignDouble(c->xtrnval, f4double(c->netval));
    r->newValue = f4double(c->xtrnval);
  } else if (r->code == kMoveLedgerOnly) {
    if (!QZero(f4double(c->xtrnqty)) || APos(f4double(c->xtrnval))) {
      f4assignDouble(c->xtrnqty, 0);
      f4assignDouble(c->xtrnval, 0);
      r->newQty = r->newValue = 0;
    }
    r->newAmount = f4double(c->netval);
    if (Voucher(db, r, 1) < 0) failed = -1;
    if (mode != kCardRecalc) ApplyCardDelta(db, r, date.c_str(), doc.c_str());
    if (StockWrite(cards) != 0) failed = -1;
    LoadCardRecord(db, r);
  }
  if ((r->code == kMovePurchase || r->code == kMoveSale) && mode != kCardRemove && mode != kCardCancel)
    UpdateLastTrade(db, r->code == kMovePurchase);
  if (StockWrite(cards) != 0) failed = -1;
  if (mode == kCardRemove || mode == kCardCancel) {
    // With the new amounts at zero the delta takes out the old ones: a receipt of 10 worth 500.00
    // gives -10 and -500.00. This must precede AverageCardPass, whose PrepareRunningBalance
    // deletes the line and loads the next one into r.
    r->newQty = r->newValue = r->newAmount = r->newReval = 0;
    if (r->code != kMoveTransferOut && VoucherRemoval(db, mode, r) < 0) failed = -1;
    ApplyCardDelta(db, r, date.c_str(), doc.c_str());
  }
  int result = failed != 0 ? -1 : AverageCardPass(db, mode, r, callingLocation);
  // The pass may have left STLOC on another location of the item.
  if (result != -1 && FindOrAddStockLocation(db, ownKey.c_str()) != 0) result = -1;
  STLOC_FLD* l = GetFldSTLOC(*db);
  if (result != -1) {
    // Without positive stock and value the last unit cost stays, so an emptied location still has
    // one on file.
    if (QuantitySign(f4double(l->locbal)) > 0 && APos(f4double(l->locval)))
      f4assignDouble(l->locunitpr, ComputeUnitPrice(f4double(l->locval), f4double(l->locbal)));
    if (mode != kCardRemove && mode != kCardCancel && FieldBytes(l->lmovdat) < date) SetFieldText(l->lmovdat, date);
    // The STMAS running fields are just the carrier here; STLOC keeps the state, and the next pass
    // on this location loads it from there.
    if (ByLocation()) {
      SetFieldText(l->runkey, FieldBytes(GetFldSTMAS(*db)->mrunkey));
      f4assignDouble(l->runqty, f4double(GetFldSTMAS(*db)->mrembal));
      f4assignDouble(l->runval, f4double(GetFldSTMAS(*db)->mremval));
    }
    if (StockWrite(db->STLOC_data) != 0) result = -1;
    STMAS_FLD* m = GetFldSTMAS(*db);
    if (QuantitySign(f4double(m->totbal)) > 0 && APos(f4double(m->totval)))
      f4assignDouble(m->unitpr, ComputeUnitPrice(f4double(m->totval), f4double(m->totbal)));
    if (FieldBytes(m->lmovdat) < date) SetFieldText(m->lmovdat, date);
  }
  d4tagSelect(cards, oldTag);
  return result;
}

// Another user's pass may have rewritten the line between the caller's
// read and the item lock: what the passes own is taken from the stored
// line, and the work record's old amounts with it, so the balances move by
// the true difference.
void RefreshStoredLine(CQVData* db, StockCardRecord* r) {
  DATA4* cards = db->STCRD_data;
  DATA4* x = db->STCRDX_data;
  long rec = d4recNo(cards);
  if (x == nullptr || rec < 1 || rec > d4recCount(cards)) return;
  long oldRec = d4recNo(x);
  // Read through the second handle, because going to the record on STCRD itself would replace the
  // caller's entries in its buffer.
  if (d4go(x, rec) != 0) return;
  static const char* const kPassFields[] = {"XTRNQTY", "XUNITPR", "XTRNVAL", "POSTAMT", "RUNKEY", "RUNQTY",
                                            "RUNVAL",  "RETQTY",  "RETVAL",  "REMQTY",  "REMVAL", "REMUNITPR"};
  for (const char* name : kPassFields) SetFieldText(d4field(cards, name), FieldBytes(d4field(x, name)));
  if (oldRec >= 1 && oldRec <= d4recCount(x)) d4go(x, oldRec);
  STCRD_FLD* c = GetFldSTCRD(*db);
  // New starts equal to old, so an amount the step does not work out makes no difference in
  // ApplyCardDelta.
  r->newQty = r->oldQty = f4double(c->xtrnqty);
  r->newValue = r->oldValue = f4double(c->xtrnval);
  r->oldPosted = f4double(c->postamt);
  r->oldReval = f4double(c->retval);
  r->oldRemUnitCost = f4double(c->remunitpr);
  r->oldRemValue = f4double(c->remval);
}

// The first nine characters of a running key are the line's date and its movement character; blank
// means no pass has reached the line.
bool FirstNineBlank(const std::string& key) { return key.substr(0, 9) == std::string(9, ' '); }

}  // namespace

const char* StockShortageItem() { return g_shortage; }
char StockPolicy() { return g_policy; }
void SetStockPolicy(char policy) { g_policy = policy; }
// The item's own setting wins, then the company's, then 'N': a blank item under a company set to
// 'A' gives 'A'.
char ItemStockPolicy(CQVData* db) {
  char policy = f4ptr(GetFldSTMAS(*db)->negallow)[0];
  if (policy != 'Y' && policy != 'N' && policy != 'A') policy = Company().negativeStockPolicy;
  if (policy != 'Y' && policy != 'N' && policy != 'A') policy = 'N';
  return policy;
}
void NoteStockShortage(const std::string& item) {
  std::snprintf(g_shortage, sizeof g_shortage, "%-20.20s", item.c_str());
}
// For steps reached from inside a pass: a message they showed themselves suppresses the general
// one in RecalcStockCard.
void NoteStockBoxShown() { g_boxShown = true; }
void UpdateLastTrade(CQVData* db, bool purchase) {
  STCRD_FLD* c = GetFldSTCRD(*db);
  const std::string date = FieldBytes(c->docdat);
  FIELD4* lastDate = purchase ? GetFldSTLOC(*db)->lpurdat : GetFldSTLOC(*db)->lseldat;
  double price = f4double(c->unitpr);
  // An equal date passes, so of two lines on one day the one processed last becomes the last
  // trade. A price that rounds to zero or less does not count.
  if (FieldBytes(lastDate) > date || GetRoundedSign(&price, GetCompanyPriceDecimals()) <= 0) return;
  SetFieldText(lastDate, date);
  STMAS_FLD* m = GetFldSTMAS(*db);
  // The item's last one is the latest of its locations': a line dated
  // before another location's last leaves the item as it is.
  if (FieldBytes(purchase ? m->lpurdat : m->lseldat) > date) return;
  SetFieldText(purchase ? m->lpurqu : m->lsellqu, FieldBytes(c->tqucod));
  f4assignDouble(purchase ? m->lpurfac : m->lsellfac, f4double(c->tfactor));
  f4assignDouble(purchase ? m->lpurpr : m->lsellpr, price);
  SetFieldText(purchase ? m->lpdisc : m->lsdisc, FieldBytes(c->disc));
  SetFieldText(purchase ? m->lpurdat : m->lseldat, date);
}

int RecalcAverageLine(CQVData* db, int mode, StockCardRecord* record, const char* callingLocation) {
  return AverageLineStep(db, mode, record, callingLocation);
}
int RecalcServiceLine(CQVData* db, int mode, StockCardRecord* record) { return ServiceLine(db, mode, record); }

// Adds new minus old to the buffers, so it must run once for a given change. Dates before the
// first period go to the opening balances, later ones to the location's fields of that period
// (QTY03 and VAL03 for period 3), and both kinds to the totals.
int ApplyCardDelta(CQVData* db, StockCardRecord* r, const char* date, const char* docNumber) {
  double dq = r->newQty - r->oldQty;
  double dv = r->newValue - r->oldValue;
  if (GetItemCostingMethod(db) == 'A' && r->sign > 0) dv += r->newReval - r->oldReval;
  if (QZero(dq) && AZero(dv)) return 0;
  // Issues stand on the card as positive amounts: a sale raised from 5 to 8 gives 3, turned into
  // -3 for the balance. Quantity adjustments and count-outs already carry their sign.
  if (r->sign < 0 && r->code != kMoveQuantityAdjust && r->code != kMoveCountOut) {
    dq = -dq;
    dv = -dv;
  }
  std::string day(date, 8);
  STLOC_FLD* l = GetFldSTLOC(*db);
  STMAS_FLD* m = GetFldSTMAS(*db);
  char start[8];
  GetPeriodDates(1, start, nullptr);
  if (day < std::string(start, 8)) {
    f4assignDouble(l->opnbal, Rq(f4double(l->opnbal) + dq));
    f4assignDouble(l->opnval, RoundedAmount(f4double(l->opnval) + dv));
    f4assignDouble(m->opnbal, Rq(f4double(m->opnbal) + dq));
    f4assignDouble(m->opnval, RoundedAmount(f4double(m->opnval) + dv));
  } else {
    int p = GetPeriodOfDate(day.c_str());
    // Tested before the first balance is assigned, so a refused date leaves the item and location
    // buffers as they were.
    if (p < 1) {
      char shown[16];
      date4format(day.c_str(), shown, "DD/MM/CCYY");
      ShowErrorBox(kMsgDateAfterPeriods, TrimmedRight(std::string(docNumber, 12)).c_str(), shown);
      return -1;
    }
    char name[16];
    std::snprintf(name, sizeof name, "QTY%02d", p);
    FIELD4* fq = d4field(db->STLOC_data, name);
    std::snprintf(name, sizeof name, "VAL%02d", p);
    FIELD4* fv = d4field(db->STLOC_data, name);
    f4assignDouble(fq, Rq(f4double(fq) + dq));
    f4assignDouble(fv, RoundedAmount(f4double(fv) + dv));
  }
  f4assignDouble(m->totbal, Rq(f4double(m->totbal) + dq));
  f4assignDouble(m->totval, RoundedAmount(f4double(m->totval) + dv));
  int rc = StockWrite(db->STMAS_data);
  f4assignDouble(l->locbal, Rq(f4double(l->locbal) + dq));
  // LOCVAL is kept here only when costs are by location, and AverageLineStep writes that STLOC
  // record after the pass. With one pool the record is written at once, since the pass may go on
  // to a line of another location.
  if (ByLocation()) {
    f4assignDouble(l->locval, RoundedAmount(f4double(l->locval) + dv));
    return rc;
  }
  if (StockWrite(db->STLOC_data) != 0) rc = -1;
  return rc;
}

// Lines can share a document and line number, so the equal keys are walked until the item matches
// too. The search runs on STCRDX, leaving the STCRD record and buffer alone; on success STCRDX
// stands on the line found, where GetReturnCost reads it.
long FindCardLineByDocument(CQVData* db, const char* docKey15, const char* item, int notTransferOut) {
  DATA4* clone = db->STCRDX_data;
  if (clone == nullptr) return -1;
  STCRD_FLD* c = reinterpret_cast<STCRD_FLD*>(clone->pFld);
  std::string key(docKey15, 15), code(item, 20);
  TAG4* old = d4tagSelected(clone);
  d4tagSelect(clone, d4tag(clone, "STCRD3"));
  long found = -1;
  for (int rc = d4seek(clone, key.c_str()); rc == 0 && !d4eof(clone); rc = d4skip(clone, 1)) {
    if (FieldBytes(c->docnum) + FieldBytes(c->seqnum) != key) break;
    if (FieldBytes(c->stkcod) != code) continue;
    if (notTransferOut && f4ptr(c->posopr)[0] == '4') continue;
    found = d4recNo(clone);
    break;
  }
  d4tagSelect(clone, old);
  if (found > 0) d4go(clone, found);
  return found;
}

// Finds what returned goods cost: a frozen value first, then the sale named in REFKEY, then the
// unit cost on a marked line or the current cost. LINSTAT records the outcome: '1' priced from a
// cost, '2' from the sale, '3' the sale is gone and its value stays. r->newQty must be set before
// the call.
void GetReturnCost(CQVData* db, int mode, StockCardRecord* r, char* changed, double average) {
  STCRD_FLD* c = GetFldSTCRD(*db);
  double returned = r->newQty;
  if (QuantitySign(returned) <= 0) {
    r->newValue = 0;
    f4assignDouble(c->xunitpr, 0);
    return;
  }
  char state = f4ptr(c->linstat)[0];
  double value;
  // Both states freeze the value; the unit cost alone follows the quantity.
  if (state == '3' || state == '4') {
    r->newValue = r->oldValue;
    f4assignDouble(c->xunitpr, ComputeUnitPrice(r->oldValue, returned));
    return;
  }
  std::string date = FieldBytes(c->docdat);
  char start[8];
  GetPeriodDates(1, start, nullptr);
  if (date < std::string(start, 8)) return;
  std::string source = FieldBytes(c->refkey);
  std::string item = FieldBytes(c->stkcod);
  bool priced = false;
  if (source != std::string(15, ' ')) {
    long rec = FindCardLineByDocument(db, source.c_str(), item.c_str(), 0);
    STCRD_FLD* s = reinterpret_cast<STCRD_FLD*>(db->STCRDX_data->pFld);
    // A sale of the same date in the same pass stands after its return in
    // the card order: its value is still the last run's, so the return takes
    // the cost the pass has reached, keeping its link to the sale.
    const bool saleLater = rec > 0 && f4ptr(s->posopr)[0] == '9' && FieldBytes(s->docdat) == date &&
                           (!ByLocation() || FieldBytes(s->loccod) == FieldBytes(c->loccod));
    if (saleLater) {
      value = RoundedAmount(GetCostPrice(db, average, nullptr, nullptr) * returned);
      f4assignChar(c->linstat, '1');
      priced = true;
    } else if (rec > 0 && f4ptr(s->posopr)[0] == '9') {
      std::string saleDate = FieldBytes(s->docdat);
      // A link made by an earlier run has status '2', so this is logged when the link is first
      // made and not on every run.
      if (saleDate > date && state != '2')
        StockRunLog(kLogReturnBeforeSale, TrimmedRight(item).c_str(), date.c_str(), TrimmedRight(FieldBytes(c->docnum)).c_str(),
                    FieldBytes(c->seqnum).c_str(), saleDate.c_str(), TrimmedRight(source.substr(0, 12)).c_str(),
                    source.substr(12, 3).c_str());
      double saleQty = f4double(s->xtrnqty);
      // A return of the whole sale takes the sale's value itself, which avoids a rounding
      // difference: 10 sold for a cost of 333.33 at 33.33 each come back at 333.33, not 333.30. A
      // return of 4 takes 133.32.
      if (CompareQuantities(saleQty, returned) == 0) {
        value = f4double(s->xtrnval);
      } else {
        value = RoundedAmount(f4double(s->xunitpr) * returned);
        if (CompareQuantities(saleQty, returned) < 0 && state != '2') {
          std::string q1 = FixedText(returned, GetCompanyQuantityDecimals());
          std::string q2 = FixedText(saleQty, GetCompanyQuantityDecimals());
          StockRunLog(kLogReturnMoreThanSold, TrimmedRight(item).c_str(), date.c_str(), TrimmedRight(FieldBytes(c->docnum)).c_str(),
                      FieldBytes(c->seqnum).c_str(), q1.c_str(), TrimmedRight(source.substr(0, 12)).c_str(),
                      source.substr(12, 3).c_str(), q2.c_str());
        }
      }
      f4assignChar(c->linstat, '2');
      priced = true;
    } else if (rec <= 0 && state == '2') {
      // The sale was found by an earlier run and is gone now: its last value is kept, and '3'
      // makes later calls stop at the state test above.
      value = r->oldValue;
      f4assignChar(c->linstat, '3');
      priced = true;
    }
  }
  if (!priced) {
    double unit;
    if (HasMarker(db)) {
      unit = f4double(c->xunitpr);
    } else {
      char name[15];
      unit = GetCostPrice(db, average, nullptr, name);
      // REFKEY now names the source of the cost. A later run finds no such document and, with
      // status '1', prices the line again.
      SetFieldText(c->refkey, std::string(name, 15));
    }
    value = RoundedAmount(unit * returned);
    f4assignChar(c->linstat, '1');
  }
  (void)mode;
  value = RoundedAmount(value);
  double old = r->oldValue;
  // The second comparison also catches a stored value that agrees while r->newValue does not;
  // *changed reports just a difference from the old value.
  if (CompareRounded(&value, &old, 4) != 0 || CompareRounded(&value, &r->newValue, 4) != 0) {
    r->newValue = value;
    f4assignDouble(c->xtrnval, value);
    f4assignDouble(c->xunitpr, ComputeUnitPrice(value, returned));
    f4assignDouble(c->remqty, f4double(c->retqty) + f4double(c->xtrnqty));
    f4assignDouble(c->remval, f4double(c->retval) + f4double(c->xtrnval));
    f4assignDouble(c->remunitpr, ComputeUnitPrice(f4double(c->remval), f4double(c->remqty)));
    if (CompareRounded(&value, &old, 4) != 0) *changed = 'x';
  }
}

// Puts the running state from before the current line into STMAS. A line stores the state it
// started from, so with an opening 10, a receipt of 5 (RUNQTY 10) and an issue (RUNQTY 15), a line
// added between the two starts from the issue's 15. A changed line uses its own stored state.
int PrepareRunningBalance(CQVData* db, const char* locationKey, int mode, StockCardRecord* r, int keyLength) {
  DATA4* cards = db->STCRD_data;
  STCRD_FLD* c = GetFldSTCRD(*db);
  STMAS_FLD* m = GetFldSTMAS(*db);
  std::string key(locationKey, static_cast<size_t>(keyLength));
  auto lineKey = [&](STCRD_FLD* f) { return (FieldBytes(f->stkcod) + FieldBytes(f->loccod)).substr(0, key.size()); };
  auto take = [&](STCRD_FLD* f) {
    SetFieldText(m->mrunkey, FieldBytes(f->runkey));
    f4assignDouble(m->mrembal, f4double(f->runqty));
    f4assignDouble(m->mremval, f4double(f->runval));
  };
  // The state before the current line as the first later line that a pass
  // has reached keeps it. Lines never reached (another user's line appended
  // but not yet applied) count for nothing so far and are passed over; with
  // none reached after it, the item's running state stands before the line.
  auto takeFollowing = [&] {
    DATA4* clone = db->STCRDX_data;
    STCRD_FLD* x = reinterpret_cast<STCRD_FLD*>(clone->pFld);
    TAG4* old = d4tagSelected(clone);
    long oldRec = d4recNo(clone);
    d4tagSelect(clone, d4tag(clone, ByLocation() ? "STCRD2" : "STCRD1"));
    if (d4go(clone, d4recNo(cards)) == 0) {
      while (d4skip(clone, 1) == 0 && !d4eof(clone) && lineKey(x) == key) {
        if (FirstNineBlank(FieldBytes(x->runkey))) continue;
        take(x);
        break;
      }
    }
    d4tagSelect(clone, old);
    if (oldRec >= 1 && oldRec <= d4recCount(clone)) d4go(clone, oldRec);
  };
  int rc = 0;
  if (mode == kCardAdd) {
    takeFollowing();
  } else if (mode == kCardRemove || mode == kCardCancel) {
    // A line no pass has reached holds no state of its own.
    if (FirstNineBlank(FieldBytes(c->runkey))) takeFollowing();
    else take(c);
    // The next line found before the removal: the order loses this one.
    DATA4* clone = db->STCRDX_data;
    TAG4* old = d4tagSelected(clone);
    d4tagSelect(clone, d4tag(clone, ByLocation() ? "STCRD2" : "STCRD1"));
    long next = 0;
    if (d4go(clone, d4recNo(cards)) == 0 && d4skip(clone, 1) == 0 && !d4eof(clone)) next = d4recNo(clone);
    d4tagSelect(clone, old);
    if (StockDelete(cards) != 0) rc = -1;
    if (next > 0) {
      d4go(cards, next);
    } else {
      // Past the end on purpose: the pass then finds no line to work on and leaves the state just
      // prepared as the final one.
      d4bottom(cards);
      d4skip(cards, 1);
    }
    // The record now describes the line after the removed one, which becomes the first line of the
    // pass.
    if (!d4eof(cards)) LoadCardRecord(db, r);
  } else {
    take(c);
  }
  // No line or running state to start from means the card begins here, so the opening balance is
  // the state.
  if (FirstNineBlank(FieldBytes(m->mrunkey))) {
    if (ByLocation()) {
      f4assignDouble(m->mrembal, f4double(GetFldSTLOC(*db)->opnbal));
      f4assignDouble(m->mremval, f4double(GetFldSTLOC(*db)->opnval));
    } else {
      f4assignDouble(m->mrembal, f4double(m->opnbal));
      f4assignDouble(m->mremval, f4double(m->opnval));
    }
    // Not blank in its first nine characters, so a line stamped with it counts as reached by a
    // pass.
    SetFieldText(m->mrunkey, PadText("B/F", 24));
  }
  return rc;
}

// Walks from the current line to the last one with the same key, carrying quantity q and value v.
// A stock line stores the state before it, gets its cost, changes q and v, is written, and then
// posts its voucher and balance differences. Returns 0, -1 on failure, or the shortage message
// number, which does not stop the walk.
int AverageCardPass(CQVData* db, int mode, StockCardRecord* r, const char* callingLocation) {
  DATA4* cards = db->STCRD_data;
  STCRD_FLD* c = GetFldSTCRD(*db);
  STMAS_FLD* m = GetFldSTMAS(*db);
  int result = 0;
  double average = 0;
  long remembered = d4recNo(cards);
  bool byLocation = ByLocation();
  if (byLocation) {
    // PrepareRunningBalance and the loop work on the STMAS fields alone, so the location's state
    // is brought there first.
    SetFieldText(m->mrunkey, FieldBytes(GetFldSTLOC(*db)->runkey));
    f4assignDouble(m->mrembal, f4double(GetFldSTLOC(*db)->runqty));
    f4assignDouble(m->mremval, f4double(GetFldSTLOC(*db)->runval));
  }
  size_t keyLength = byLocation ? 24 : 20;
  std::string locKey =
      (FieldBytes(GetFldSTLOC(*db)->stkcod) + FieldBytes(GetFldSTLOC(*db)->loccod)).substr(0, keyLength);
  auto lineKey = [&] { return (FieldBytes(c->stkcod) + FieldBytes(c->loccod)).substr(0, keyLength); };
  if (lineKey() != locKey) {
    d4go(cards, remembered);
    return 0;
  }
  if (PrepareRunningBalance(db, locKey.c_str(), mode, r, static_cast<int>(keyLength)) != 0) return -1;
  double q = f4double(m->mrembal), v = f4double(m->mremval);
  std::string runKey = FieldBytes(m->mrunkey);
  char start1[8];
  GetPeriodDates(1, start1, nullptr);
  const int qd = GetCompanyQuantityDecimals();
  const int pd = GetCompanyPriceDecimals();
  char policy = g_policy;
  int lineNo = 0;
  for (; !d4eof(cards) && d4recNo(cards) >= 1 && lineKey() == locKey; ++lineNo) {
    // The first line keeps the record prepared before the pass, whose old amounts date from before
    // the change; loading it again would lose that difference.
    if (lineNo > 0) LoadCardRecord(db, r);
    std::string date = FieldBytes(c->docdat), doc = FieldBytes(c->docnum);
    // Stored before q and v move, because a later change to this line restarts from these three
    // fields.
    SetFieldText(c->runkey, runKey);
    f4assignDouble(c->runqty, q);
    f4assignDouble(c->runval, v);
    // Lines of another location of the item: balances go to that location.
    std::string ownLocKey = FieldBytes(c->stkcod) + FieldBytes(c->loccod);
    // One pool spans the locations, so STLOC has to follow the line for ApplyCardDelta; a
    // recalculation moves no balances in this pass and needs no switch.
    if (!byLocation && mode != kCardRecalc &&
        ownLocKey != FieldBytes(GetFldSTLOC(*db)->stkcod) + FieldBytes(GetFldSTLOC(*db)->loccod)) {
      bool blankParty = FieldBytes(c->stkcod) == std::string(20, ' ') || FieldBytes(c->loccod) == "    ";
      if ((r->code == kMoveLedgerOnly && blankParty) ||
          (r->code == kMoveSalesReturn && f4ptr(c->retstk)[0] != 'Y')) {
        if (StockWrite(cards) != 0) return -1;
        if (d4skip(cards, 1) != 0) break;
        continue;
      }
      if (FindAndLockStockLocation(db, ownLocKey.c_str()) != 0) {
        g_boxShown = true;
        return -1;
      }
    }
    double factor = f4double(c->tfactor);
    if (GetRoundedSign(&factor, qd) <= 0 && date >= std::string(start1, 8))
      StockRunLog(kLogBadFactor, TrimmedRight(FieldBytes(c->stkcod)).c_str(), date.c_str(), TrimmedRight(doc).c_str(),
                  FieldBytes(c->seqnum).c_str());
    // A count line: its quantity is what the count finds against the run.
    if (f4ptr(c->linstat)[0] == '5' && byLocation) {
      // Counted 12 against a running 15 gives -3 and turns the line into a count-out; counted 15
      // against 12 gives 3, a count-in that also needs a price. An earlier change on the card can
      // therefore switch the line's direction.
      double qty = Rq(f4double(c->cntqty) - q);
      r->newQty = qty;
      f4assignDouble(c->trnqty, qty);
      f4assignDouble(c->xtrnqty, qty);
      if (QuantitySign(qty) < 0) {
        r->code = kMoveCountOut;
        r->sign = -1;
        f4assignChar(c->posopr, ';');
        SetFieldText(c->refkey, std::string(15, ' '));
      } else {
        r->code = kMoveCountIn;
        r->sign = 1;
        f4assignChar(c->posopr, ':');
        if (StockWrite(cards) != 0) return -1;
        if (!HasMarker(db)) {
          char name[15];
          double p = GetCostPrice(db, 0, nullptr, name);
          std::string stored = FieldBytes(c->refkey);
          double storedPrice = f4double(c->unitpr);
          // A count already priced from STNPR keeps its price when STNPR has since changed, and
          // the log tells of it.
          if (stored.substr(0, 5) == "STNPR" && std::string(name, 5) == "STNPR" &&
              CompareRounded(&storedPrice, &p, pd) != 0)
            StockRunLog(kLogCountPriceKept, TrimmedRight(FieldBytes(c->stkcod)).c_str(), date.c_str(), TrimmedRight(doc).c_str(),
                        FieldBytes(c->seqnum).c_str());
          else
            f4assignDouble(c->unitpr, p);
          SetFieldText(c->refkey, std::string(name, 15));
        }
        f4assignDouble(c->xunitpr, f4double(c->unitpr));
        f4assignDouble(c->trnval, RoundedAmount(qty * f4double(c->unitpr)));
        f4assignDouble(c->xtrnval, f4double(c->trnval));
      }
    }
    // The running quantity and value.
    std::string lineRunKey = date + f4ptr(c->posopr)[0] + doc + FieldBytes(c->seqnum);
    if (r->sign > 0) {
      if (r->code == kMoveSalesReturn || (r->code == kMoveTransferIn && !byLocation)) {
        f4assignDouble(c->retval, 0);
      } else {
        double before = q;
        q = Rq(q + r->newQty);
        v += f4double(c->xtrnval);
        runKey = lineRunKey;
        if (QuantitySign(before) < 0 && QuantitySign(q) >= 0) {
          // A receipt that ends a shortage sets the stock to its own unit cost. From -4 worth
          // -40.00, 10 received at 12.00 give 6 worth 80.00; 6 x 12.00 is 72.00, so RETVAL takes
          // -8.00 and v becomes 72.00.
          double reval = RoundedAmount(f4double(c->xunitpr) * q - v);
          f4assignDouble(c->retval, reval);
          v += reval;
        } else {
          f4assignDouble(c->retval, 0);
        }
      }
    } else if (r->sign < 0) {
      f4assignDouble(c->retval, 0);
    }
    double avg = ComputeUnitPrice(v, q);
    // An average that rounds to zero does not replace the last one, so a cost is still at hand
    // after the stock has run out.
    if (GetRoundedSign(&avg, pd) != 0) average = avg;

    bool issue = false;
    bool goods = f4ptr(c->retstk)[0] == 'Y';
    // Set by the cases that write and post their line themselves, so the common ending below is
    // passed over.
    bool nextLine = false;
    switch (r->code) {
      case kMovePurchase:
      case kMoveReceipt:
      case kMoveCountIn:
        break;
      case kMoveTransferIn:
        if (!byLocation) f4assignDouble(c->xunitpr, 0), f4assignDouble(c->xtrnval, 0);
        break;
      case kMoveSalesReturn:
        if (goods) {
          f4assignDouble(byLocation ? GetFldSTLOC(*db)->locunitpr : m->unitpr, average);
          char changed = ' ';
          GetReturnCost(db, mode, r, &changed, average);
          r->newAmount = f4double(c->netval);
          // The goods join the run here, once their cost is known, with the same revaluation as a
          // receipt that ends a shortage.
          double before = q;
          q = Rq(q + r->newQty);
          v += r->newValue;
          runKey = lineRunKey;
          if (QuantitySign(before) < 0 && QuantitySign(q) >= 0) {
            double reval = RoundedAmount(f4double(c->xunitpr) * q - v);
            f4assignDouble(c->retval, reval);
            v += reval;
          } else {
            f4assignDouble(c->retval, 0);
          }
          avg = ComputeUnitPrice(v, q);
          if (GetRoundedSign(&avg, pd) != 0) average = avg;
        } else {
          // Goods not put back touch no stock, so quantity and value are cleared and the net
          // amount alone goes to the voucher.
          if (!QZero(f4double(c->xtrnqty)) || !AZero(f4double(c->xtrnval)) || !AZero(f4double(c->retval))) {
            f4assignDouble(c->xtrnqty, 0), f4assignDouble(c->xtrnval, 0), f4assignDouble(c->retval, 0);
          }
          if (StockWrite(cards) != 0) return -1;
          r->newQty = r->newValue = 0;
          r->newAmount = f4double(c->netval);
          if (Voucher(db, r, 0) < 0) return -1;
          if (mode != kCardRecalc) ApplyCardDelta(db, r, date.c_str(), doc.c_str());
          nextLine = true;
        }
        break;
      case kMoveValueAdjust:
        f4assignDouble(c->xtrnqty, 0);
        v += r->newValue;
        break;
      case kMovePurchaseReturn:
        if (goods) {
          issue = true;
        } else {
          double entered = f4double(c->netval), value = f4double(c->xtrnval);
          if (!QZero(f4double(c->xtrnqty)) || CompareAmounts(value, entered) != 0) {
            f4assignDouble(c->xtrnqty, 0);
            f4assignDouble(c->xtrnval, entered);
          }
          if (StockWrite(cards) != 0) return -1;
          r->newQty = 0;
          r->newValue = entered;
          if (Voucher(db, r, 0) < 0) return -1;
          if (mode != kCardRecalc) ApplyCardDelta(db, r, date.c_str(), doc.c_str());
          // A credit without goods lowers the value and leaves the quantity: 10 worth 100.00 less
          // a credit of 20.00 average 8.00 from the next line on.
          v -= r->newValue;
          f4assignDouble(m->mrembal, q);
          f4assignDouble(m->mremval, RoundedAmount(v));
          nextLine = true;
        }
        break;
      case kMoveNoStock:
        if (StockWrite(cards) != 0) return -1;
        nextLine = true;
        break;
      case kMoveLedgerOnly:
        if (StockWrite(cards) != 0) return -1;
        if (FieldBytes(c->stkcod) != std::string(20, ' ') && FieldBytes(c->loccod) != "    ") {
          r->newAmount = f4double(c->netval);
          if (Voucher(db, r, 0) < 0) return -1;
          if (mode != kCardRecalc) ApplyCardDelta(db, r, date.c_str(), doc.c_str());
        }
        nextLine = true;
        break;
      case kMoveTransferOut:
      case kMoveSale:
        r->newAmount = f4double(c->netval);
        issue = true;
        break;
      case kMoveIssue:
      case kMoveQuantityAdjust:
      case kMoveCountOut:
        issue = true;
        break;
      default:
        if (StockWrite(cards) != 0) return -1;
        nextLine = true;
        break;
    }
    if (issue && !(r->code == kMoveTransferOut && !byLocation)) {
      double field24 = f4double(c->xtrnqty);
      // Adjustments and count-outs hold a signed quantity; the costing below needs its size.
      double n = (r->code == kMoveQuantityAdjust || r->code == kMoveCountOut) ? std::abs(field24) : field24;
      double cost = 0, rest = n;
      // With more in stock than issued, the cost is the average, held to the value left: 4 out of
      // 10 worth 100.00 cost 40.00. An issue of everything takes the whole value instead, so no
      // rounding remainder stays on an empty stock.
      if (CompareQuantities(q, n) > 0) {
        double part = RoundedAmount(n * average);
        if (CompareAmounts(part, v) > 0) {
          part = v;
          if (AZero(v)) average = 0;
        }
        cost = part;
        rest = 0;
      } else {
        if (QuantitySign(q) > 0) rest = n - q;
        if (APos(v)) cost = v;
      }
      // What the stock does not cover is costed at STNPR: 5 issued from 3 worth 30.00 with STNPR
      // 11.00 cost 30.00 + 22.00, leaving -2 worth -22.00 for a later receipt to revalue.
      if (QuantitySign(rest) > 0) {
        cost = RoundedAmount(cost + f4double(m->stnpr) * rest);
        // Marks the running key as short until a later receipt or goods return sets a fresh one.
        runKey[0] = '-';
        // Policy 'Y' lets the stock go negative without a word. The others report it, but the pass
        // goes on, and an earlier -1 is not overwritten.
        if (policy == 'N' || policy == 'A') {
          result = result == -1 ? -1 : kMsgStockShortage;
          std::snprintf(g_shortage, sizeof g_shortage, "%-20.20s", FieldBytes(c->stkcod).c_str());
        }
        f4assignDouble(c->xunitpr, ComputeUnitPrice(cost, field24));
      } else {
        f4assignDouble(c->xunitpr, average);
      }
      q = Rq(q - n);
      v = RoundedAmount(v - cost);
      // These moves have no selling or return price of their own, so the cost also becomes their
      // entered value and price, with the sign of the quantity.
      if (r->code == kMoveTransferOut || r->code == kMoveIssue || r->code == kMoveQuantityAdjust ||
          r->code == kMoveCountOut) {
        if (QuantitySign(field24) < 0) cost = -cost;
        f4assignDouble(c->trnval, cost);
        f4assignDouble(c->unitpr, ComputeUnitPrice(cost, f4double(c->trnqty)));
      }
      f4assignDouble(c->xtrnval, cost);
      double oldValue = r->oldValue;
      // The line of item PSTKCOD in the same document holds this cost within its value, so it is
      // moved by the difference: a cost going from 40.00 to 46.00 adds 6.00.
      if (FieldBytes(c->pstkcod) != std::string(20, ' ') && mode != kCardRecalc &&
          CompareAmounts(cost, oldValue) != 0) {
        std::string docKey = doc + FieldBytes(c->seqnum);
        AddCardLineValue(db, FieldBytes(c->pstkcod).c_str(), docKey.c_str(), cost - oldValue);
      }
    } else if (issue) {
      f4assignDouble(c->xunitpr, 0), f4assignDouble(c->xtrnval, 0);
    }
    if (!nextLine) {
      f4assignDouble(m->mrembal, q);
      v = RoundedAmount(v);
      f4assignDouble(m->mremval, v);
      SetFieldText(m->mrunkey, runKey);
      if (StockWrite(cards) != 0) return -1;
      r->newValue = f4double(c->xtrnval);
      if (r->code == kMoveTransferOut) {
        // With value and quantity unchanged the twin already has this cost. An added line or a
        // recalculation goes to the twin regardless.
        bool unchanged = mode != kCardAdd && mode != kCardRecalc && CompareAmounts(r->oldValue, r->newValue) == 0 &&
                         CompareQuantities(r->oldQty, f4double(c->xtrnqty)) == 0;
        // The removed line itself never gets here (it went before the
        // pass): a later transfer re-costed by a removal updates its twin.
        if (!unchanged) {
          // Tells the twin's step whether the transfer leads back to the location the call came
          // from; RecalcStockCard passes DUMY, which stands for none.
          bool same = FieldBytes(c->people).substr(0, 4) == std::string(callingLocation, 4);
          // A box the twin's own step showed is noted there.
          if (ApplyTransferToTwin(db, mode, r, same ? 1 : 0) != 1) return -1;
        }
      } else {
        r->newReval = f4double(c->retval);
        if (Voucher(db, r, 0) < 0) return -1;
      }
      if (mode != kCardRecalc) ApplyCardDelta(db, r, date.c_str(), doc.c_str());
    } else {
      SetFieldText(m->mrunkey, runKey);
    }
    if (d4skip(cards, 1) != 0) break;
  }
  if (remembered >= 1 && remembered <= d4recCount(cards)) d4go(cards, remembered);
  return result;
}

int RecalcStockCard(CQVData* db, int mode, StockCardRecord* record) {
  DATA4* cards = db->STCRD_data;
  DATA4* locs = UseSTLOC(*db);
  DATA4* items = UseSTMAS(*db);
  if (cards == nullptr || locs == nullptr || items == nullptr) return -1;
  OpenStockClones(db);
  ResetStockLockCount();
  g_boxShown = false;
  // The steps move all three tables, so their records and tags are noted here and put back at the
  // end, on success and on failure alike.
  long cardRec = d4recNo(cards), locRec = d4recNo(locs), itemRec = d4recNo(items);
  TAG4* cardTag = d4tagSelected(cards);
  TAG4* itemTag = d4tagSelected(items);
  std::string item = FieldBytes(GetFldSTCRD(*db)->stkcod);
  std::string restoreBuffer(d4record(cards), static_cast<size_t>(d4recWidth(cards)));
  int result;
  int committed;
  bool setLine = false;
  {
    // A ledger save, so that the voucher writer's failures inside it show
    // no message of their own: this call shows one.
    LedgerSave save(db);
    // The item lock comes first: the line's stored amounts are read, and the balances changed,
    // while it is held.
    result = SeekAndLockStockItem(db, item.c_str());
    if (result != 0) {
      g_boxShown = true;
      result = -1;
    } else {
      g_policy = ItemStockPolicy(db);
      RefreshStoredLine(db, record);
      char type = f4ptr(GetFldSTMAS(*db)->stktyp)[0];
      // Type '0' is costed by FIFO or average and '1' is a set; '2' and the remaining types have
      // no running state to carry here.
      if (type == '0') {
        if (GetItemCostingMethod(db) == 'F')
          result = RecalcFifoLine(db, mode, record, "DUMY");
        else
          result = AverageLineStep(db, mode, record, "DUMY");
      } else if (type == '1') {
        setLine = true;
        result = RecalcSetCard(db, mode, record);
      } else if (type == '2') {
        result = TypeTwoLine(db, mode, record);
      } else {
        result = ServiceLine(db, mode, record);
      }
      // STMAS is written once more at the end, because the steps leave their last dates, unit cost
      // and running state in its buffer.
      if (result != -1 && StockWrite(items) != 0) result = -1;
    }
    // Just -1 undoes the work. A shortage is a result to report, so its changes are committed and
    // the message number goes back to the caller.
    if (result == -1) save.Fail();
    if (save.failed()) {
      if (!g_boxShown && !LedgerMessageShown()) ShowErrorBox(kMsgStockNotWritten, TrimmedRight(item).c_str());
      NoteLedgerMessageShown();
    }
    committed = save.Commit() == 1 ? 0 : -1;
  }
  // The tags are put back before the records, and a number outside the table, as at the end of
  // file, is not gone to.
  d4tagSelect(cards, cardTag);
  d4tagSelect(items, itemTag);
  if (cardRec >= 1 && cardRec <= d4recCount(cards)) d4go(cards, cardRec);
  if (locRec >= 1 && locRec <= d4recCount(locs)) d4go(locs, locRec);
  if (itemRec >= 1 && itemRec <= d4recCount(items)) d4go(items, itemRec);
  // The caller judges a set's shortage by the policy its components ended
  // with: put into the buffer only, never written.
  if (setLine && FieldBytes(GetFldSTMAS(*db)->stkcod) == item)
    f4assignChar(GetFldSTMAS(*db)->negallow, SetResultPolicy());
  return committed != 0 ? -1 : result;
}
