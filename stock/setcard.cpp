/*
 * Recalculates the stock lines that carry other lines with them: a set line with its components,
 * and a transfer out with its matching line at the destination. Both borrow the STCRD buffer of
 * the caller: they copy it, find the other lines of the document through the clone STCRDX, move
 * STCRD through them for costing, then go back to the first record and put the copy back. One
 * costing step, picked by the item's type and method, serves every such line. The stock policy,
 * the running state in the STMAS buffer and the pass stamp are shared with the caller, so each is
 * restored or marked before returning.
 */
#include "stock/setcard.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "base/messages.h"
#include "base/rounding.h"
#include "base/textutil.h"
#include "data/company.h"
#include "data/qvdata.h"
#include "forms/recordchecks.h"
#include "qvtable_stcrd.h"
#include "stock/cardrecord.h"
#include "stock/fifo.h"
#include "stock/passstamp.h"
#include "stock/recalc.h"
#include "stock/setexplode.h"
#include "stock/stockcalc.h"
#include "stock/stockio.h"
#include "stock/stockitems.h"

namespace {

using namespace stockcalc;

// Policy that came out of the last set costed by RecalcSetCard: it starts as the set's own and
// drops to 'N' once one component has 'N'. Removing a set leaves it alone.
char g_setPolicy = 'N';

bool ByLocation() { return Company().costByLocation; }

std::string DocKey(STCRD_FLD* c) { return FieldBytes(c->docnum) + FieldBytes(c->seqnum); }
// Guards each return to a remembered position: record numbers start at 1, and a table standing at
// its end gives a number past the last record.
bool ValidRec(DATA4* d, long rec) { return rec >= 1 && rec <= d4recCount(d); }

// The costing step of one component or twin line, by its item's type and
// method; the item stands on STMAS.
int CostLine(CQVData* db, int mode, StockCardRecord* r, const char* callingLocation) {
  // Type is tested before method, so an item of another type than '0' never reaches the FIFO or
  // average step, whatever its costing method.
  if (f4ptr(GetFldSTMAS(*db)->stktyp)[0] != '0') return RecalcServiceLine(db, mode, r);
  if (GetItemCostingMethod(db) == 'F') return RecalcFifoLine(db, mode, r, callingLocation);
  return RecalcAverageLine(db, mode, r, callingLocation);
}

// The lines of a document key on STCRDX (tag 3), in their order; the clone
// is put back.
std::vector<long> LinesOfDocument(CQVData* db, const std::string& docKey) {
  // The numbers are collected before the callers touch a line, so they can append, change or
  // delete lines without disturbing the walk along the tag.
  std::vector<long> out;
  DATA4* x = db->STCRDX_data;
  STCRD_FLD* f = Fields(x);
  TAG4* old = d4tagSelected(x);
  long oldRec = d4recNo(x);
  d4tagSelect(x, d4tag(x, "STCRD3"));
  for (int rc = d4seek(x, docKey.c_str()); rc == 0 && !d4eof(x); rc = d4skip(x, 1)) {
    if (DocKey(f) != docKey) break;
    if (!d4deleted(x)) out.push_back(d4recNo(x));
  }
  d4tagSelect(x, old);
  // If the clone stood on no valid record, it stays where the scan ended; only its tag is put
  // back.
  if (ValidRec(x, oldRec)) d4go(x, oldRec);
  return out;
}

}  // namespace

char SetResultPolicy() { return g_setPolicy; }

// Parks the item's running key, quantity and value in the current STLOC record while another
// location is costed. Only the buffer is filled; the caller has to write STLOC before it moves.
void SaveLocationRunning(CQVData* db) {
  if (!ByLocation()) return;
  SetFieldText(GetFldSTLOC(*db)->runkey, FieldBytes(GetFldSTMAS(*db)->mrunkey));
  f4assignDouble(GetFldSTLOC(*db)->runqty, f4double(GetFldSTMAS(*db)->mrembal));
  f4assignDouble(GetFldSTLOC(*db)->runval, f4double(GetFldSTMAS(*db)->mremval));
}

// Reverse of SaveLocationRunning. STLOC must stand on the same record again, or the item would go
// on with another location's running figures.
void RestoreLocationRunning(CQVData* db) {
  if (!ByLocation()) return;
  SetFieldText(GetFldSTMAS(*db)->mrunkey, FieldBytes(GetFldSTLOC(*db)->runkey));
  f4assignDouble(GetFldSTMAS(*db)->mrembal, f4double(GetFldSTLOC(*db)->runqty));
  f4assignDouble(GetFldSTMAS(*db)->mremval, f4double(GetFldSTLOC(*db)->runval));
}

// Costs a set line from its components. Returns 0, kMsgStockShortage, or the code of a failure, -1
// for a lock or write. On failure the set line is not written and its buffer is as on entry;
// components already costed are not undone here.
int RecalcSetCard(CQVData* db, int mode, StockCardRecord* r) {
  DATA4* cards = db->STCRD_data;
  STCRD_FLD* c = GetFldSTCRD(*db);
  if (mode == kCardRemove || mode == kCardCancel) return RemoveSetComponents(db, mode, DocKey(c).c_str());
  // This copy is the template for new component lines and later restores the set line, including
  // values not yet written to the table.
  std::string kept(d4record(cards), static_cast<size_t>(d4recWidth(cards)));
  std::string setItem = FieldBytes(c->stkcod), location = FieldBytes(c->loccod), source = FieldBytes(c->refkey);
  std::string docKey = DocKey(c);
  double q = Rq(f4double(c->trnqty) * f4double(c->tfactor));
  double amount = f4double(c->trnval);
  long setRec = d4recNo(cards);
  const char setCode = f4ptr(c->posopr)[0];
  TAG4* cardTag = d4tagSelected(cards);
  // True when the change only gives stock back, for example an issue costed at 5 that is now 3.
  // Such a change is not stopped by a short component.
  bool addsStock = (r->sign > 0 && CompareQuantities(q, f4double(c->xtrnqty)) > 0) ||
                   (r->sign < 0 && CompareQuantities(q, f4double(c->xtrnqty)) < 0);
  const char setPolicy = StockPolicy();
  g_setPolicy = setPolicy;
  int result = 0, failure = 0;
  double setCost = 0;
  if (ExplodeSet(db, setItem.c_str(), location.c_str()) != 0) {
    failure = -1;
  } else {
    int direction = r->sign;
    if (r->code == kMovePurchaseReturn || r->code == kMoveSalesReturn) direction = -direction;
    // The amount is spread per set: 600 for 4 sets passes 150. A quantity of zero passes 0 instead
    // of dividing.
    SpreadSetAmounts(direction, DivideOrZero(amount, q), f4double(c->netval));
    // The steps below explode nothing, but the list is kept apart all the same.
    std::vector<SetComponent> components = SetComponents();
    for (const SetComponent& part : components) {
      d4go(db->STMAS_data, part.itemRec);
      std::string item = FieldBytes(GetFldSTMAS(*db)->stkcod);
      if (SeekAndLockStockItem(db, item.c_str()) != 0) {
        failure = -1;
        NoteStockBoxShown();
        break;
      }
      CheckStockAccountSet(db, 0);
      d4tagSelect(cards, cardTag);
      // The component's line of this set line; a transfer's twins share
      // the key, item and link but are no component line.
      long rec = 0;
      for (long candidate : LinesOfDocument(db, docKey)) {
        STCRD_FLD* x = Fields(db->STCRDX_data);
        d4go(db->STCRDX_data, candidate);
        if (FieldBytes(x->stkcod) != item || FieldBytes(x->pstkcod) != setItem) continue;
        if (setCode == '4' && f4ptr(x->posopr)[0] == '3') continue;
        rec = candidate;
        break;
      }
      StockCardRecord cr;
      if (rec <= 0) {
        // A new line inherits document, date and location from the set line. Running and costed
        // fields are emptied, or the set's own figures would count as the component's.
        std::memcpy(d4record(cards), kept.data(), kept.size());
        SetFieldText(c->stkcod, item);
        SetFieldText(c->runkey, std::string(24, ' '));
        for (FIELD4* f : {c->runqty, c->runval, c->xtrnqty, c->xtrnval, c->xunitpr, c->retqty, c->retval, c->remqty,
                          c->remval, c->remunitpr, c->postamt})
          f4assignDouble(f, 0);
      } else {
        d4go(cards, rec);
      }
      SetFieldText(c->pstkcod, setItem);
      // Quantity stays in sets and the factor holds the pieces per set: 5 sets of a part with
      // quantity 2 and spread amount 30 give trnqty 5, tfactor 2 (10 pieces), unitpr 30 and trnval
      // 150.
      f4assignDouble(c->trnqty, q);
      f4assignDouble(c->tfactor, part.quantity);
      f4assignDouble(c->unitpr, part.spreadAmount1);
      f4assignDouble(c->trnval, RoundedAmount(q * part.spreadAmount1));
      f4assignDouble(c->netval, part.spreadAmount2);
      SetFieldText(c->tqucod, FieldBytes(GetFldSTMAS(*db)->qucod));
      SetFieldText(c->refkey, source);
      SetFieldText(c->disc, std::string(10, ' '));
      f4assignDouble(c->discamt, 0);
      if (rec <= 0) {
        if (StockAppend(cards) != 0) {
          failure = -1;
          break;
        }
        rec = d4recNo(cards);
        LoadCardRecord(db, &cr);
        // A line just added has moved nothing yet, so the costing step must see its whole quantity
        // and value as new.
        cr.oldQty = cr.oldValue = 0;
      } else {
        LoadCardRecord(db, &cr);
      }
      char policy = ItemStockPolicy(db);
      if (policy == 'N') g_setPolicy = 'N';
      // The component's policy is in force for its own step only; the set's returns straight
      // after, as the setting is shared.
      SetStockPolicy(policy);
      int rc = CostLine(db, mode, &cr, "DUMY");
      SetStockPolicy(setPolicy);
      // The step leaves the component's running state (where a line added
      // at the end of its card starts), balances and dates in its STMAS
      // buffer: written before the next component moves the table on.
      if (rc != -1 && StockWrite(db->STMAS_data) != 0) rc = -1;
      // A shortage is not a failure: the set line is still written and the code returned. The loop
      // ends early only when the component has policy 'N' and the change does not add stock.
      if (rc == kMsgStockShortage) {
        result = kMsgStockShortage;
        if (!addsStock && policy == 'N') break;
      } else if (rc != 0) {
        // Another positive code fails the set but lets the remaining components run; a negative
        // one ends the loop.
        failure = rc;
        if (rc < 0) break;
      }
      if (ValidRec(cards, rec)) {
        // The costing step may have moved STCRD, so the line is fetched by number before its cost
        // is added to the set.
        d4go(cards, rec);
        setCost += f4double(c->xtrnval);
      }
    }
  }
  // Reached after a break as well, so the caller finds STMAS on the set item and STCRD on the set
  // line whatever happened.
  SeekStockItem(db, setItem.c_str());
  d4tagSelect(cards, cardTag);
  d4go(cards, setRec);
  std::memcpy(d4record(cards), kept.data(), kept.size());
  if (failure != 0) return failure;
  // A return without retstk 'Y' brings no goods back, so the set line gets zero quantity and cost.
  bool noGoods = (r->code == kMovePurchaseReturn || r->code == kMoveSalesReturn) && f4ptr(c->retstk)[0] != 'Y';
  double qty = noGoods ? 0 : q, cost = noGoods ? 0 : RoundedAmount(setCost);
  f4assignDouble(c->xtrnqty, qty);
  f4assignDouble(c->xtrnval, cost);
  f4assignDouble(c->xunitpr, ComputeUnitPrice(cost, qty));
  if (r->code == kMoveQuantityAdjust || r->code == kMoveIssue || r->code == kMoveCountOut) {
    // These movements take their amount from the cost. The two prices differ by unit: trnqty 2
    // with factor 12 and cost 240 gives xunitpr 10 and unitpr 120.
    f4assignDouble(c->trnval, cost);
    f4assignDouble(c->unitpr, ComputeUnitPrice(cost, f4double(c->trnqty)));
  }
  if (StockWrite(cards) != 0) return -1;
  return result;
}

// Takes the component lines of a document out of stock and deletes them; the set line itself
// stays. STCRD must stand on the set line. Returns 0, the first positive code, or -1 when a lock
// or write failed.
int RemoveSetComponents(CQVData* db, int mode, const char* docKey15) {
  DATA4* cards = db->STCRD_data;
  STCRD_FLD* c = GetFldSTCRD(*db);
  // Exactly 15 characters are read without looking for a terminator, so the key must be at full
  // width.
  std::string docKey(docKey15, 15);
  long setRec = d4recNo(cards);
  TAG4* cardTag = d4tagSelected(cards);
  std::string setItem = FieldBytes(c->stkcod);
  const char setPolicy = StockPolicy();
  int result = 0;
  for (long rec : LinesOfDocument(db, docKey)) {
    d4go(cards, rec);
    // A blank pstkcod marks a line that is no component, which spares the set line. The deleted
    // test is repeated because an earlier step may have removed a listed line.
    if (d4deleted(cards) || FieldBytes(c->pstkcod) == std::string(20, ' ')) continue;
    StockCardRecord cr;
    LoadCardRecord(db, &cr);
    // Copied now, because the message below needs them after the line has been deleted.
    std::string item = FieldBytes(c->stkcod), location = FieldBytes(c->loccod), doc = FieldBytes(c->docnum);
    if (SeekAndLockStockItem(db, item.c_str()) != 0) {
      NoteStockBoxShown();
      result = -1;
      break;
    }
    d4go(cards, rec);
    SetStockPolicy(ItemStockPolicy(db));
    d4tagSelect(cards, cardTag);
    int rc = CostLine(db, mode, &cr, "DUMY");
    SetStockPolicy(setPolicy);
    d4go(cards, rec);
    // The stock effect is taken back before the line goes; the step may already have deleted it.
    if (!d4deleted(cards) && StockDelete(cards) != 0) rc = -1;
    if (StockWrite(db->STMAS_data) != 0) rc = -1;
    if (rc < 0) {
      result = -1;
      break;
    }
    if (rc > 0) {
      ShowErrorBox(rc == kMsgStockShortage ? kMsgSetComponentShort : rc, TrimmedRight(item).c_str(), location.c_str(),
                   TrimmedRight(doc).c_str());
      // Only the first code is kept and the loop goes on: 0, 5, 7 returns 5, unless a later
      // component fails with -1.
      if (result == 0) result = rc;
    }
  }
  SeekStockItem(db, setItem.c_str());
  d4tagSelect(cards, cardTag);
  if (ValidRec(cards, setRec)) d4go(cards, setRec);
  return result;
}

// Brings the transfer-in line at the destination into step with the out line, creating it if
// needed. On entry STCRD stands on the out line, STMAS on the item and STLOC on the source
// location. Returns 1, or 0 when memory, a write or a costing step failed.
int ApplyTransferToTwin(CQVData* db, int mode, StockCardRecord* r, int sameLocation) {
  DATA4* cards = db->STCRD_data;
  DATA4* locs = db->STLOC_data;
  STCRD_FLD* c = GetFldSTCRD(*db);
  // The work block: what the twin takes from the out line.
  struct Block {
    std::string docKey, item, source, destination, date, unit, department, buffer;
    long outRec;
    double qty, factor, amount, value, stockQty;
    StockCardRecord caller;
  };
  Block* b = new (std::nothrow) Block;
  if (b == nullptr) {
    StockRunLog(kLogNoMemory);
    return 0;
  }
  TAG4* cardTag = d4tagSelected(cards);
  b->docKey = DocKey(c);
  b->item = FieldBytes(c->stkcod);
  b->source = FieldBytes(c->loccod);
  // For a transfer, people starts with the 4-character code of the other location; the twin
  // carries the source there in turn.
  b->destination = FieldBytes(c->people).substr(0, 4);
  b->date = FieldBytes(c->docdat);
  b->unit = FieldBytes(c->tqucod);
  b->department = FieldBytes(c->depcod);
  b->outRec = d4recNo(cards);
  b->qty = f4double(c->trnqty);
  b->factor = f4double(c->tfactor);
  b->amount = f4double(c->trnval);
  b->value = f4double(c->xtrnval);
  b->stockQty = f4double(c->xtrnqty);
  b->buffer.assign(d4record(cards), static_cast<size_t>(d4recWidth(cards)));
  b->caller = *r;
  const int stamp = PassStamp();
  int ok = 1;

  // The twin: the first transfer in of the item at the destination; any
  // other line of the item under the document key is a stray and goes.
  long twin = 0;
  std::vector<long> strays;
  for (long rec : LinesOfDocument(db, b->docKey)) {
    if (rec == b->outRec) continue;
    d4go(cards, rec);
    if (FieldBytes(c->stkcod) != b->item) continue;
    if (twin == 0 && f4ptr(c->posopr)[0] == '3' && FieldBytes(c->loccod) == b->destination)
      twin = rec;
    else
      strays.push_back(rec);
  }
  for (long rec : strays) {
    d4go(cards, rec);
    if (StockDelete(cards) != 0) ok = 0;
  }
  long locRec = d4recNo(locs);
  DATA4* lot = db->STLOTX_data;
  long lotRec = lot != nullptr ? d4recNo(lot) : 0;
  TAG4* lotTag = lot != nullptr ? d4tagSelected(lot) : nullptr;
  const std::string callingLocation = b->source;
  // Undoes the moves of the costing step. STLOC has to be back on the source record before the
  // running state is read from it.
  auto goBack = [&] {
    if (ValidRec(locs, locRec)) d4go(locs, locRec);
    if (lot != nullptr) {
      d4tagSelect(lot, lotTag);
      if (ValidRec(lot, lotRec)) d4go(lot, lotRec);
    }
    RestoreLocationRunning(db);
  };
  d4tagSelect(cards, cardTag);
  if (ok && twin == 0 && mode != kCardRemove && mode != kCardCancel) {
    std::memcpy(d4record(cards), b->buffer.data(), b->buffer.size());
    f4assignChar(c->posopr, '3');
    SetFieldText(c->loccod, b->destination);
    SetFieldText(c->people, PadText(b->source, 10));
    // The goods arrive at what they cost at the source, xtrnval, not at the amount on the out
    // line.
    f4assignDouble(c->netval, b->value);
    SetFieldText(c->runkey, std::string(24, ' '));
    for (FIELD4* f : {c->xtrnqty, c->xtrnval, c->xunitpr, c->runqty, c->runval, c->retqty, c->retval, c->remqty,
                      c->remval, c->remunitpr, c->postamt})
      f4assignDouble(f, 0);
    f4assignChar(c->calcpass, static_cast<char>(stamp));
    if (StockAppend(cards) != 0) {
      ok = 0;
    } else {
      StockCardRecord tr;
      LoadCardRecord(db, &tr);
      SaveLocationRunning(db);
      if (StockWrite(locs) != 0) ok = 0;
      int rc = ok ? CostLine(db, kCardAdd, &tr, callingLocation.c_str()) : -1;
      if (rc == kMsgStockShortage) NoteStockShortage(b->item);
      if (rc < 0) ok = 0;
      goBack();
    }
  } else if (ok && twin != 0) {
    d4go(cards, twin);
    StockCardRecord tr;
    // Set aside before the edits below, for the second try further down.
    SaveCardAmounts(db, &tr);
    LoadCardRecord(db, &tr);
    double oldQty = f4double(c->xtrnqty), oldValue = f4double(c->xtrnval);
    SetFieldText(c->depcod, b->department);
    SetFieldText(c->docdat, b->date);
    f4assignDouble(c->trnqty, b->qty);
    SetFieldText(c->tqucod, b->unit);
    f4assignDouble(c->tfactor, b->factor);
    f4assignDouble(c->trnval, b->amount);
    // The out line's own unit price, as a twin made from a copy of it carries.
    f4assignDouble(c->unitpr, ComputeUnitPrice(b->amount, b->qty));
    f4assignDouble(c->netval, b->value);
    SetFieldText(c->loccod, b->destination);
    SetFieldText(c->people, PadText(b->source, 10));
    SaveLocationRunning(db);
    if (StockWrite(locs) != 0) ok = 0;
    double newQty = Rq(b->qty * b->factor);
    bool unchanged = CompareQuantities(oldQty, newQty) == 0 && CompareAmounts(oldValue, b->value) == 0;
    // Within a whole-range run a twin is recalculated once; outside one
    // every change reaches the destination card.
    bool done = PassStampRunActive() && static_cast<unsigned char>(f4ptr(c->calcpass)[0]) == stamp;
    // A destination sorting after the source is still to come in the recalculation: from 01 to 03
    // only the amounts are written now, while from 03 to 01 the destination card is costed here.
    bool laterInRun = mode == kCardRecalc && b->destination > b->source;
    // Here the twin gets its new quantity and value without a costing step, and calcpass is left
    // as it is.
    if (ok && (sameLocation || laterInRun || unchanged || done)) {
      f4assignDouble(c->xtrnqty, newQty);
      f4assignDouble(c->xtrnval, f4double(c->netval));
      f4assignDouble(c->xunitpr, ComputeUnitPrice(f4double(c->xtrnval), newQty));
      if (GetItemCostingMethod(db) == 'F') {
        // A FIFO receipt also carries what is left of it, so remainder and remaining price must
        // follow the new quantity and value.
        f4assignDouble(c->remqty, Rq(f4double(c->retqty) + newQty));
        f4assignDouble(c->remval, RoundedAmount(f4double(c->retval) + f4double(c->xtrnval)));
        f4assignDouble(c->remunitpr, ComputeUnitPrice(f4double(c->remval), f4double(c->remqty)));
      }
      if (StockWrite(cards) != 0) ok = 0;
    } else if (ok) {
      // Marked before costing, so another call in the same whole-range run takes the short path
      // above.
      f4assignChar(c->calcpass, static_cast<char>(stamp));
      int rc = CostLine(db, kCardChange, &tr, callingLocation.c_str());
      if (rc == kMsgStockShortage) {
        NoteStockShortage(b->item);
      } else if (rc < 0) {
        ok = 0;
      } else if (rc != 0) {
        // Any other positive code gets one more try from the amounts set aside; after that only a
        // negative code fails the transfer.
        d4go(cards, twin);
        RestoreCardAmounts(db, &tr);
        LoadCardRecord(db, &tr);
        rc = CostLine(db, kCardChange, &tr, callingLocation.c_str());
        if (rc < 0) ok = 0;
      }
    }
    goBack();
  }
  d4tagSelect(cards, cardTag);
  d4go(cards, b->outRec);
  // Moving back reads the stored record, so the copy restores values the caller had set but not
  // yet written.
  std::memcpy(d4record(cards), b->buffer.data(), b->buffer.size());
  // The out line is written here only when it still lacks the current stamp.
  if (ok && static_cast<unsigned char>(f4ptr(c->calcpass)[0]) != stamp) {
    f4assignChar(c->calcpass, static_cast<char>(stamp));
    if (StockWrite(cards) != 0) ok = 0;
  }
  *r = b->caller;
  delete b;
  return ok;
}
