/*
 * Copies one STCRD line between its table buffer and a work record, and works out movement signs
 * and cost prices for such lines. LoadCardRecord fills the old and new figures, while
 * SaveCardAmounts and RestoreCardAmounts form a pair around changes to the entered amounts.
 * GetCostPrice first asks GetItemCostingMethod how the item is costed, then falls through its
 * price sources until one is positive. It reads the current STMAS, STLOC and STCRD records, so the
 * caller must have placed these three on the same item and line. The card itself is searched
 * through the STCRDX clone, which leaves the caller's STCRD line current.
 */
#include "stock/cardrecord.h"

#include <cstring>
#include <string>

#include "base/discount.h"
#include "base/rounding.h"
#include "data/company.h"
#include "data/qvdata.h"
#include "qvtable_isacc.h"
#include "qvtable_stcrd.h"
#include "qvtable_stloc.h"
#include "qvtable_stmas.h"
namespace {

// A shorter field is filled up with blanks and a longer one is cut at width. No zero byte is
// written, so the targets must be handled by length.
void CopyField(char* dest, FIELD4* f, size_t width) {
  std::memset(dest, ' ', width);
  size_t n = static_cast<size_t>(f4len(f));
  std::memcpy(dest, f4ptr(f), n < width ? n : width);
}

// The sign is taken after rounding to the price decimals, so a tiny remainder does not pass as a
// price. v is a copy, which leaves the caller's figure unrounded.
bool PricePositive(double v) { return GetRoundedSign(&v, GetCompanyPriceDecimals()) > 0; }

// Blank-pads or cuts to the 15 characters that GetCostPrice later copies out in one piece.
void SetName(std::string* name, const char* text) {
  *name = text;
  name->resize(15, ' ');
}

}  // namespace

int GetMovementSign(int code) {
  switch (code) {
    case kMovePurchase:
    case kMoveReceipt:
    case kMoveSalesReturn:
    case kMoveTransferIn:
    case kMoveCountIn:
      return 1;
    case kMoveTransferOut:
    case kMoveIssue:
    case kMovePurchaseReturn:
    case kMoveQuantityAdjust:
    case kMoveSale:
    case kMoveCountOut:
      return -1;
    // Codes 5, 12 and 13 end here, and so do 14 and the -1 of MovementCodeOf, whose result can
    // therefore be passed on unchecked.
    default:
      return 0;
  }
}

int MovementCodeOf(char posopr) {
  // The characters after '9' in ASCII are ':' to '>', so plain subtraction carries on past 9: ':'
  // gives 10 and ';' gives 11.
  if (posopr >= '0' && posopr <= '>') return posopr - '0';
  return -1;
}

void LoadCardRecord(CQVData* db, StockCardRecord* r) {
  STCRD_FLD* f = GetFldSTCRD(*db);
  r->code = MovementCodeOf(f4ptr(f->posopr)[0]);
  r->sign = GetMovementSign(r->code);
  // New starts equal to old, so a line that is not recalculated shows a difference of zero in
  // quantity and value.
  r->newQty = r->oldQty = f4double(f->xtrnqty);
  r->newValue = r->oldValue = f4double(f->xtrnval);
  r->newAmount = 0;
  r->oldPosted = f4double(f->postamt);
  r->oldAmount = f4double(f->netval);
  r->oldReval = f4double(f->retval);
  r->newReval = 0;
  r->oldRemUnitCost = f4double(f->remunitpr);
  r->oldRemValue = f4double(f->remval);
  CopyField(r->date, f->docdat, sizeof r->date);
  CopyField(r->accounts[0], f->accnumdr, 15);
  CopyField(r->accounts[1], f->accnumcr, 15);
}

void SaveCardAmounts(CQVData* db, StockCardRecord* r) {
  STCRD_FLD* f = GetFldSTCRD(*db);
  r->saved[0] = f4double(f->trnqty);
  r->saved[1] = f4double(f->tfactor);
  r->saved[2] = f4double(f->discamt);
  r->saved[3] = f4double(f->trnval);
  r->saved[4] = f4double(f->netval);
  CopyField(r->savedUnit, f->tqucod, sizeof r->savedUnit);
  CopyField(r->savedDisc, f->disc, sizeof r->savedDisc);
}

// Needs an earlier SaveCardAmounts on the same line, because LoadCardRecord leaves the saved
// members unfilled. The index order must match the one used there.
void RestoreCardAmounts(CQVData* db, const StockCardRecord* r) {
  STCRD_FLD* f = GetFldSTCRD(*db);
  f4assignDouble(f->trnqty, r->saved[0]);
  f4assignDouble(f->tfactor, r->saved[1]);
  f4assignDouble(f->discamt, r->saved[2]);
  f4assignDouble(f->trnval, r->saved[3]);
  f4assignDouble(f->netval, r->saved[4]);
  f4assignN(f->tqucod, r->savedUnit, sizeof r->savedUnit);
  f4assignN(f->disc, r->savedDisc, sizeof r->savedDisc);
}

char GetItemCostingMethod(CQVData* db) {
  STMAS_FLD* m = GetFldSTMAS(*db);
  DATA4* acc = UseISACC(*db);
  if (acc == nullptr) return 'A';
  ISACC_FLD* a = GetFldISACC(*db);
  std::string key = "S" + std::string(f4ptr(m->acccod), static_cast<size_t>(f4len(m->acccod)));
  // The relation normally keeps ISACC on the item's set; seek only when not.
  bool onIt = !d4eof(acc) && d4recNo(acc) > 0 && f4ptr(a->settyp)[0] == 'S' &&
              std::memcmp(f4ptr(a->acccod), key.data() + 1, key.size() - 1) == 0;
  if (!onIt) {
    TAG4* old = d4tagSelected(acc);
    SelectISACC1(*db);
    // A nonzero result includes a near match, so an item without its exact account set is costed
    // by average. On success ISACC stays on the record found, and only the tag is put back.
    int rc = d4seek(acc, key.c_str());
    d4tagSelect(acc, old);
    if (rc != 0) return 'A';
  }
  char method = f4ptr(a->method)[0];
  return method == ' ' ? 'A' : method;
}

double GetCostPrice(CQVData* db, double average, const char* /*date*/, char* source) {
  STMAS_FLD* m = GetFldSTMAS(*db);
  STCRD_FLD* line = GetFldSTCRD(*db);
  const CompanyValues& company = Company();
  bool fifo = GetItemCostingMethod(db) == 'F';
  double price = 0;
  std::string name;
  // For a FIFO item the standard cost or the average is just a starting value, which a purchase
  // found on the card below replaces.
  if (fifo) {
    price = f4double(m->stnpr);
    SetName(&name, "STNPR");
    if (!PricePositive(price)) {
      price = average;
      SetName(&name, "AVGPR");
    }
  } else {
    // With a usable average the card is not searched at all.
    if (PricePositive(average)) {
      if (source != nullptr) std::memcpy(source, "AVGPR          ", 15);
      return average;
    }
    price = f4double(m->stnpr);
    SetName(&name, "STNPR");
  }

  // The last purchase on the card: a receipt (codes 0, 1) of this item (and
  // location) with a unit cost, dated on or before the line, read backwards
  // in running-key order from the current line.
  DATA4* clone = db->STCRDX_data;
  DATA4* cards = db->STCRD_data;
  DATA4* loc = db->STLOC_data;
  if (clone != nullptr && cards != nullptr && loc != nullptr) {
    STCRD_FLD* c = reinterpret_cast<STCRD_FLD*>(clone->pFld);
    STLOC_FLD* l = GetFldSTLOC(*db);
    TAG4* oldTag = d4tagSelected(clone);
    long oldRec = d4recNo(clone);
    bool byLocation = company.costByLocation;
    std::string item(f4ptr(l->stkcod), 20);
    std::string location(f4ptr(l->loccod), 4);
    std::string lineDate(f4ptr(line->docdat), 8);
    std::string lineUnit(f4ptr(line->tqucod), 2);
    double lineFactor = f4double(line->tfactor);
    double one = 1;
    bool lineBase = CompareRounded(&lineFactor, &one, GetCompanyQuantityDecimals()) == 0;
    d4tagSelect(clone, d4tag(clone, byLocation ? "STCRD9" : "STCRD8"));
    // The last line dated on or before the line: a key just past that date.
    std::string key = item + (byLocation ? location : std::string()) + lineDate + "\xff";
    int rc = d4seek(clone, key.c_str());
    // The seek stops at the first key past the date, so one step back gives the last line up to
    // it. With no later key the table is at its end, and the bottom record is that line.
    rc = (rc == 0 || !d4eof(clone)) ? d4skip(clone, -1) : d4bottom(clone);
    for (; rc == 0 && !d4bof(clone) && !d4eof(clone); rc = d4skip(clone, -1)) {
      if (std::string(f4ptr(c->stkcod), 20) != item) break;
      if (byLocation && std::string(f4ptr(c->loccod), 4) != location) break;
      char code = f4ptr(c->posopr)[0];
      if (code != '0' && code != '1') continue;
      if (std::string(f4ptr(c->docdat), 8) > lineDate) continue;
      double unitCost = f4double(c->xunitpr);
      if (!PricePositive(unitCost)) continue;
      double factor = f4double(c->tfactor);
      int q = GetCompanyQuantityDecimals();
      double zero = 0;
      // Prices compare when the unit codes match or when both sides are in the base unit, where a
      // purchase factor of 0 counts as 1. A line with factor 12 therefore needs the same unit
      // code.
      bool comparable = std::string(f4ptr(c->tqucod), 2) == lineUnit ||
                        ((CompareRounded(&factor, &zero, q) == 0 || CompareRounded(&factor, &one, q) == 0) && lineBase);
      if (!comparable) continue;
      // FIFO takes the running unit cost of the purchase line, average its own unit cost. If that
      // is not positive the search goes on to older lines.
      double candidate = fifo ? f4double(c->remunitpr) : unitCost;
      if (!PricePositive(candidate)) continue;
      price = candidate;
      name = std::string(f4ptr(c->docnum), 12);
      // The three blanks after the 12-character document number matter when this name is stored in
      // REFKEY: a cost source is marked as kept in just those positions.
      name.resize(15, ' ');
      break;
    }
    d4tagSelect(clone, oldTag);
    if (oldRec > 0 && oldRec <= d4recCount(clone)) d4go(clone, oldRec);
  }

  if (!PricePositive(price)) {
    double last = f4double(m->lpurpr);
    char text[16] = {};
    std::memcpy(text, f4ptr(m->lpdisc), 10);
    double discount = 0;
    ApplyDiscountText(text, 10, last, &discount);
    double lineFactor = f4double(line->tfactor);
    double lastFactor = f4double(m->lpurfac);
    int q = GetCompanyQuantityDecimals();
    double one = 1;
    // The last price net of discount is used as it is for the same unit and factor, or brought
    // down to one base unit for a line with factor 1: 120 less 12 at factor 12 gives 9. In other
    // cases price keeps its non-positive figure and the name becomes blank.
    if (std::memcmp(f4ptr(m->lpurqu), f4ptr(line->tqucod), 2) == 0 &&
        CompareRounded(&lineFactor, &lastFactor, q) == 0)
      price = last - discount;
    else if (CompareRounded(&lineFactor, &one, q) == 0)
      price = DivideOrZero(last - discount, lastFactor);
    SetName(&name, PricePositive(price) ? "LPURPR" : "");
  }
  if (source != nullptr) std::memcpy(source, name.data(), 15);
  return price;
}
