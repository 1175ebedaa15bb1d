/*
 * Checks, defaults and displays the cells of a stock document's header and lines, as callbacks
 * found by name in one table. A callback reaches the open files through the call's form and the
 * shared posting state through the StockDocumentCellHost interface of that form. The line cells
 * write straight into the current STCRD record, so later cells work on what earlier ones stored:
 * the quantity check needs the item, location and unit factor already there. The saved quantity,
 * unit and value in the posting let a line under edit be judged by its change rather than its full
 * amount. The totals walk all lines of the document and then put the card and item records back,
 * so it can run while a line is being typed.
 */
#include "stock/sttrncells.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/messages.h"
#include "base/rounding.h"
#include "base/textutil.h"
#include "data/company.h"
#include "data/periods.h"
#include "data/qvdata.h"
#include "forms/codetable.h"
#include "forms/recordchecks.h"
#include "forms/screendef.h"
#include "qvtable_artrn.h"
#include "qvtable_isfld.h"
#include "qvtable_istab.h"
#include "qvtable_stcrd.h"
#include "qvtable_stloc.h"
#include "qvtable_stmas.h"
#include "qvtable_stmin.h"
#include "qvtable_sttrn.h"
#include "report/scopecallbacks.h"
#include "stock/cardrecord.h"
#include "stock/itemfiles.h"
#include "stock/recalc.h"
#include "stock/stockio.h"
#include "stock/stockitems.h"
#include "stock/sttrnpost.h"

namespace {

constexpr int kKeyTab = 9, kKeyEnter = 13;

CQVData* Db(CallbackCall& call) { return call.form != nullptr ? call.form->db : nullptr; }
// Null when the form is missing or does not implement the interface; Ready tests for this, so
// callbacks that pass Ready use the host without testing again.
StockDocumentCellHost* Host(CallbackCall& call) { return dynamic_cast<StockDocumentCellHost*>(call.form); }
bool Ready(CallbackCall& call) {
  CQVData* db = Db(call);
  return db != nullptr && db->STCRD_data != nullptr && db->STTRN_data != nullptr && Host(call) != nullptr;
}
// 0 when the call has no form or column, which matches neither the new row (1) nor the edited row
// (2) that the callers test for.
int RowState(CallbackCall& call) {
  return call.form != nullptr && call.desc != nullptr ? call.form->GridRowEditState(*call.desc) : 0;
}
void Redisplay(CallbackCall& call) {
  if (call.form != nullptr) call.form->RequestRedisplay();
}
// Text without a leading number reads as 0, which the quantity and cost value checks then refuse
// and the unit price check passes over.
double Typed(CallbackCall& call) { return call.text != nullptr ? std::atof(call.text->c_str()) : 0; }

// The item made current on STMAS without a message: true when on file.
bool ItemOnFile(CQVData* db, const std::string& item) {
  DATA4* items = UseSTMAS(*db);
  if (items == nullptr || IsBlank(item)) return false;
  const std::string code = PadText(item, 20);
  // Already on the item: the seek is skipped. The code is padded to 20 characters first because
  // the field's bytes include their trailing blanks.
  if (d4recNo(items) >= 1 && !d4eof(items) && FieldBytes(GetFldSTMAS(*db)->stkcod) == code) return true;
  // The seek borrows the item code tag and gives the caller's tag back, while the record found
  // stays current. Only an exact find counts as on file; after a miss STMAS can no longer be taken
  // to stand on the line's item.
  TAG4* old = d4tagSelected(items);
  SelectSTMAS1(*db);
  const int rc = d4seek(items, code.c_str());
  d4tagSelect(items, old);
  return rc == 0;
}
// The line's item made current on STMAS: true when it is on file.
bool LineItemOnFile(CQVData* db) { return ItemOnFile(db, FieldBytes(GetFldSTCRD(*db)->stkcod)); }
// A missing item reads as type '0', so the tests for '5' fail and the expense rules stay off.
char LineItemType(CQVData* db) { return LineItemOnFile(db) ? f4ptr(GetFldSTMAS(*db)->stktyp)[0] : '0'; }

// The costing method of the line's item by its account set, read quietly.
char LineCostingMethod(CQVData* db) {
  // A missing item counts as average-costed, so the cost reference cell stays closed for it and
  // CostReference asks for nothing.
  if (!LineItemOnFile(db)) return 'A';
  CheckStockAccountSet(db, 1);
  return GetItemCostingMethod(db);
}

std::string ItemName(CQVData* db) {
  // STMAS must already stand on the item. The second description is used only in an English
  // session and only when filled, else the first.
  STMAS_FLD* m = GetFldSTMAS(*db);
  return FieldBytes(SessionLanguage() == 'E' && !IsBlank(FieldBytes(m->stkdes2)) ? m->stkdes2 : m->stkdes);
}

// --- Header ----------------------------------------------------------------------

// w_sttrn_trnval
int DocumentTotals(CallbackCall& call) {
  CQVData* db = Db(call);
  if (db == nullptr || db->STCRD_data == nullptr || db->STTRN_data == nullptr) return 1;
  double total = 0, average = 0;
  // With true, a line whose item is not on file brings a warning while the totals are drawn.
  ComputeStockDocumentTotals(db, true, &total, &average);
  f4assignDouble(GetFldSTTRN(*db)->trnval, total);
  // The header keeps the whole total, ARTRN only the part that belongs to average-costed items.
  if (db->ARTRN_data != nullptr) f4assignDouble(GetFldARTRN(*db)->amount, average);
  if (call.text != nullptr) *call.text = FixedText(total, 2);
  return 1;
}

// fST_noEdit: a header field may change only while the document has no line.
int NoLinesYet(CallbackCall& call) {
  CQVData* db = Db(call);
  if (db == nullptr || db->STTRN_data == nullptr) return 1;
  // The next line number serves as the test: while it is 0, no line has been numbered and the
  // header fields stay open.
  return f4double(GetFldSTTRN(*db)->nxtseq) == 0 ? 1 : 0;
}

// --- Item and location ------------------------------------------------------------

// v_stkcod: the item on file (or chosen); a new row takes its unit, factor,
// cost and description.
int LineItem(CallbackCall& call) {
  if (!Ready(call) || call.text == nullptr || CheckStockCode(call) != 1) return 0;
  CQVData* db = Db(call);
  // Read only after CheckStockCode has returned 1, so a code that check puts into the text is the
  // one looked up.
  std::string code = PadText(*call.text, 20);
  if (SeekStockItem(db, code.c_str()) != 0) {
    ShowErrorBox(kMsgItemMissing, Trimmed(code).c_str());
    return 0;
  }
  STMAS_FLD* m = GetFldSTMAS(*db);
  STCRD_FLD* s = GetFldSTCRD(*db);
  // Only a new row takes the item's defaults; on a row under edit the unit, factor, price and
  // description already there stay.
  if (RowState(call) == 1) {
    // With a cfactor of 12 the line starts in the cqucod unit with factor 12, and LineQuantity
    // then counts a quantity of 2 as 24 base units. Otherwise the line starts in the base unit
    // with factor 1.
    if (f4double(m->cfactor) > 0 && f4ptr(m->stktyp)[0] == '0') {
      f4assignN(s->tqucod, f4ptr(m->cqucod), 2);
      f4assignDouble(s->tfactor, f4double(m->cfactor));
    } else {
      f4assignN(s->tqucod, f4ptr(m->qucod), 2);
      f4assignDouble(s->tfactor, 1.0);
    }
    // This is the cost of one base unit, not multiplied by the factor; for a new row LineQuantity
    // works the price out again for the unit in use. Type '5' is not repriced there, so its
    // selling price set below stands.
    f4assignDouble(s->unitpr, f4double(m->stnpr));
    if (f4ptr(m->stktyp)[0] == '5' && f4double(m->sellpr1) != 0) f4assignDouble(s->unitpr, f4double(m->sellpr1));
    if (IsBlank(FieldBytes(s->stkdes)) || Company().lineDescriptionsEditable) SetFieldText(s->stkdes, ItemName(db));
  }
  CheckStockAccountSet(db, 0);
  Redisplay(call);
  return 1;
}

// vstcrd_loccod: the line's location, its item's location record made when
// missing.
int LineLocation(CallbackCall& call) {
  if (!Ready(call) || call.text == nullptr) return 0;
  CQVData* db = Db(call);
  const std::string item = FieldBytes(GetFldSTCRD(*db)->stkcod);
  const std::string location = PadText(*call.text, 4);
  if (IsBlank(location)) {
    ShowErrorBox(kMsgLocationBlank, Trimmed(item).c_str(), "");
    return 0;
  }
  // When the record can be neither found nor made, STLOC is blanked so that no other location's
  // figures stay on show; the typed location is still accepted.
  if (FindOrAddStockLocation(db, (PadText(item, 20) + location).c_str()) != 0) d4blank(db->STLOC_data);
  return 1;
}

// f_getlocbal: the on-hand quantity and value of the line's item at the
// document's location on the line's date, kept for the line's checks.
int ReadLocationBalance(CallbackCall& call) {
  if (!Ready(call)) return 1;
  CQVData* db = Db(call);
  StockDocumentPosting& p = Host(call)->CellPosting();
  STCRD_FLD* s = GetFldSTCRD(*db);
  const std::string item = PadText(FieldBytes(s->stkcod), 20);
  const std::string location = PadText(FieldBytes(GetFldSTTRN(*db)->loccod), 4);
  FindOrAddStockLocation(db, (item + location).c_str());
  // A balance that cannot be read is only reported here. LineQuantity reads it again at the line's
  // own location and refuses the line if that fails.
  if (GetItemStockQty(db, item.c_str(), location.c_str(), f4ptr(s->docdat), &p.onHand, &p.onHandValue) != 0)
    ShowErrorBox(kMsgStockOnHandUnreadable, Trimmed(item).c_str(), Trimmed(location).c_str());
  return 1;
}

// --- Quantity ----------------------------------------------------------------------

// The cost price of the line's unit from the item's cost.
void PriceFromItemCost(CQVData* db) {
  STMAS_FLD* m = GetFldSTMAS(*db);
  STCRD_FLD* s = GetFldSTCRD(*db);
  const std::string unit = FieldBytes(s->tqucod).substr(0, 2);
  double price = f4double(m->stnpr);
  // The price starts as the cost of one base unit, and the empty branch keeps it. With a cost of
  // 10 and a factor of 12, the cqucod unit costs 120. Any other unit with a factor other than 1
  // gets 0, as the item has no cost for it.
  if (unit == FieldBytes(m->qucod)) {
  } else if (unit == FieldBytes(m->cqucod)) {
    price *= f4double(s->tfactor);
  } else if (f4double(s->tfactor) != 1.0) {
    price = 0;
  }
  f4assignDouble(s->unitpr, price);
  // Uses the quantity in the record, so the caller must have stored the new one first.
  f4assignDouble(s->trnval, price * f4double(s->trnqty));
}

// A shortage of the line by the item's policy: 1 accepted, 0 refused.
int ShortageByPolicy(CQVData* db, const std::string& item, const std::string& location) {
  // The policy is read from the current STMAS record, so the caller must have made the line's item
  // current.
  const char policy = ItemStockPolicy(db);
  // Under 'A' the user is asked for authorization at the company's level, and only a result of 0
  // lets the shortage through.
  if (policy == 'A') {
    if (AskAuthorization(db, Company().negativeStockLevel, kMsgStockAuthoriseShortage, Trimmed(item).c_str(),
                         Trimmed(location).c_str()) == 0)
      return 1;
    ShowErrorBox(kMsgStockShortageRefused, Trimmed(item).c_str(), Trimmed(location).c_str());
    return 0;
  }
  if (policy == 'N') {
    ShowErrorBox(kMsgStockShortageNotAllowed, Trimmed(FieldBytes(GetFldSTMAS(*db)->stkcods)).c_str());
    ShowErrorBox(kMsgStockShortageRefused, Trimmed(item).c_str(), Trimmed(location).c_str());
    return 0;
  }
  // Reached for a policy other than 'A' or 'N': the message is shown and the line goes through.
  ShowErrorBox(kMsgStockShortagePasses);
  return 1;
}

// The reorder warning of the quantity left after the line.
void WarnBelowReorder(CQVData* db, const StockDocumentPosting& p, double q, double onHand, const std::string& item,
                      const std::string& location) {
  if (!Company().warnBelowReorder || db->ISFLD_data == nullptr) return;
  STCRD_FLD* s = GetFldSTCRD(*db);
  SetFieldText(GetFldISFLD(*db)->asdate, FieldBytes(GetFldSTTRN(*db)->docdat));
  // Puts STLOC on the item and location, which the two quantities read next depend on.
  if (FindItemLocation(db, item.c_str(), location.c_str()) != 0) return;
  const double onOrder = f4double(GetFldSTLOC(*db)->locreo), backOrder = f4double(GetFldSTLOC(*db)->locres);
  const char* status = FindStockMinRecord(db);
  if (status == nullptr || status[0] != ':') return;
  STMIN_FLD* mn = GetFldSTMIN(*db);
  if (f4double(mn->minqty) <= 0) return;
  // With 100 on hand, 20 on order and 10 on back order, 110 is expected. A new line of 3 units at
  // factor 12 takes 36 and leaves 74, so a minimum of 60 plus a safety quantity of 20 brings the
  // warning.
  double projected = onHand + onOrder - backOrder;
  // For an edited line only the difference from the saved quantity counts, in base units.
  // LineQuantity calls this only when the change takes stock out, so the absolute value is the
  // amount leaving. Kind '4' is judged on the expected quantity without the line.
  if (p.kind != '4') projected -= std::fabs(q * f4double(s->tfactor) - p.savedQty * p.savedFactor);
  if (CompareQuantities(projected, f4double(mn->minqty) + f4double(mn->safeqty)) >= 0) return;
  // The unit's code is shown when the code table has no entry for it.
  std::string unit = FieldBytes(s->tqucod).substr(0, 2);
  if (SeekCodeEntry(db, "20", unit.c_str()) == 0)
    unit = Trimmed(FieldBytes(SessionLanguage() == 'E' ? GetFldISTAB(*db)->typdes2 : GetFldISTAB(*db)->typdes));
  ShowWarningBox(p.kind == '4' ? kMsgReorderAfterTransfer : kMsgReorderAfterLine, projected, Trimmed(unit).c_str(),
                 f4double(mn->minqty), f4double(mn->safeqty));
}

// v_trnqty
int LineQuantity(CallbackCall& call) {
  if (!Ready(call) || call.text == nullptr) return 0;
  CQVData* db = Db(call);
  StockDocumentCellHost* host = Host(call);
  StockDocumentPosting& p = host->CellPosting();
  STCRD_FLD* s = GetFldSTCRD(*db);
  double q = Typed(call);
  // Rounded before the zero test, so a quantity that rounds away to nothing is refused too.
  // Negative quantities pass only on kind '8'.
  RoundQuantity(&q);
  if (CompareQuantities(q, 0) == 0 || (q < 0 && p.kind != '8')) {
    ShowErrorBox(kMsgStockZeroQuantity);
    return 0;
  }
  // Stored before the remaining checks, because the sub-screen and the pricing below work on the
  // record; a later refusal leaves the typed quantity in it.
  f4assignDouble(s->trnqty, q);
  // Kept from before the sub-screen, which can change the factor; the comparison further down
  // tells whether it did.
  const double factorAtEntry = f4double(s->tfactor);
  const int key = call.form->GetLastKey();
  if (Company().stockDocumentAskUnit && (q > 0 || p.kind == '8') && (key == kKeyEnter || key == kKeyTab)) {
    // The sub-screen shows the base unit of this line's item; STMAS stands
    // on whichever row the grid drew last.
    LineItemOnFile(db);
    if (host->RunUnitSubScreen() != 1) return 0;
  }
  // Computed after the sub-screen so that the chosen factor counts: 5 units at factor 12 are 60
  // base units.
  const double base = f4double(s->tfactor) * q;
  const std::string item = PadText(FieldBytes(s->stkcod), 20);
  const std::string location = PadText(FieldBytes(s->loccod), 4);
  const bool onFile = LineItemOnFile(db);
  // An expense item holds no stock: its value is price times quantity, and the balance and
  // shortage checks are passed over.
  if (onFile && f4ptr(GetFldSTMAS(*db)->stktyp)[0] == '5') {
    f4assignDouble(s->trnval, f4double(s->unitpr) * q);
    Redisplay(call);
    return 1;
  }
  if (onFile && (q > 0 || p.kind == '8')) {
    // An edited row that keeps its unit and factor also keeps its unit price, which may have been
    // typed. A new row, or a changed unit, is priced again from the item's cost.
    const bool sameUnit = RowState(call) == 2 && FieldBytes(s->tqucod).substr(0, 2) == p.savedUnit &&
                          f4double(s->tfactor) == factorAtEntry;
    if (!sameUnit) PriceFromItemCost(db);
    f4assignDouble(s->trnval, f4double(s->unitpr) * f4double(s->trnqty));
    Redisplay(call);
  }
  // The effect on stock in base units, signed by the kind of document. Where the sign is -1,
  // raising a saved 10 to 15 gives -5, and only those 5 must be covered. A change that takes
  // nothing out needs no balance.
  const double change = (base - p.savedBaseQty) * StockDocumentSign(p.kind);
  if (change >= 0 || !onFile) return 1;
  double onHand = 0, value = 0;
  if (GetItemStockQty(db, item.c_str(), location.c_str(), f4ptr(s->docdat), &onHand, &value) != 0) {
    ShowErrorBox(kMsgStockOnHandUnreadable, Trimmed(item).c_str(), Trimmed(location).c_str());
    return 0;
  }
  // Kept in the posting even when the line is then refused, so the shared balance is the latest
  // one read.
  p.onHand = onHand;
  p.onHandValue = value;
  // With 3 on hand and a change of -5 the balance would be -2, and the item's policy decides. A
  // refusal returns before the reorder warning, which itself never blocks the line.
  if (CompareQuantities(onHand + change, 0) < 0 && ShortageByPolicy(db, item, location) != 1) return 0;
  WarnBelowReorder(db, p, q, onHand, item, location);
  return 1;
}

// f_tfactor: the factor while the line has none, else by the company.
int FactorEnterable(CallbackCall& call) {
  CQVData* db = Db(call);
  if (db == nullptr || db->STCRD_data == nullptr) return 1;
  // A factor of 0 would turn the quantity into 0 base units, so the cell opens whatever the
  // company setting.
  if (f4double(GetFldSTCRD(*db)->tfactor) == 0) return 1;
  return Company().stockDocumentFactorEditable ? 1 : 0;
}

// f_trnqty_neg: a negative quantity only on an expense item's line.
int QuantityEnterable(CallbackCall& call) {
  CQVData* db = Db(call);
  if (db == nullptr || db->STCRD_data == nullptr) return 1;
  // Tests the stored quantity, not text being typed: at zero or above the cell is open for any
  // item.
  if (f4double(GetFldSTCRD(*db)->trnqty) >= 0) return 1;
  return LineItemType(db) == '5' ? 1 : 0;
}

// f_expense: only an expense item's line.
int ExpenseEnterable(CallbackCall& call) {
  CQVData* db = Db(call);
  if (db == nullptr || db->STCRD_data == nullptr) return 0;
  return LineItemType(db) == '5' ? 1 : 0;
}

// --- Price and value ---------------------------------------------------------------

// v_unitpr: a price above zero gives the value, not rounded.
int LineUnitPrice(CallbackCall& call) {
  CQVData* db = Db(call);
  if (db == nullptr || db->STCRD_data == nullptr || call.text == nullptr) return 0;
  const double price = Typed(call);
  // A price of zero or less is accepted but not stored here, and the value is not worked out
  // again.
  if (CompareAmounts(price, 0) <= 0) return 1;
  STCRD_FLD* s = GetFldSTCRD(*db);
  f4assignDouble(s->unitpr, price);
  f4assignDouble(s->trnval, f4double(s->trnqty) * price);
  Redisplay(call);
  return 1;
}

// v_trnval: a line that takes stock out is valued by the card; a typed
// value gives the price when the line has none.
int LineValue(CallbackCall& call) {
  if (!Ready(call) || call.text == nullptr) return 0;
  CQVData* db = Db(call);
  StockDocumentPosting& p = Host(call)->CellPosting();
  STCRD_FLD* s = GetFldSTCRD(*db);
  const double qty = f4double(s->trnqty);
  const double v = Typed(call);
  // Stored first because the last branch below keeps the typed value as it is; the other two
  // overwrite it.
  f4assignDouble(s->trnval, v);
  // An expense item is left out of this case, so its value can be entered whatever the sign of the
  // document.
  if (LineItemType(db) != '5' && qty * f4double(s->tfactor) * StockDocumentSign(p.kind) < 0) {
    f4assignDouble(s->unitpr, 0);
    f4assignDouble(s->trnval, 0);
  } else if (CompareAmounts(v, 0) <= 0 || f4double(s->unitpr) != 0) {
    double value = f4double(s->unitpr) * qty;
    RoundAmount(&value);
    f4assignDouble(s->trnval, value);
  } else {
    // With no price, a value of 100 for a quantity of 3 gives 33.33 at two price decimals, and the
    // value stays 100 rather than 99.99. The absolute value keeps the price positive for a
    // negative quantity, and a zero quantity gives price 0 instead of a division by zero.
    double price = CompareQuantities(qty, 0) == 0 ? 0 : std::fabs(v / qty);
    RoundToDecimals(&price, GetCompanyPriceDecimals());
    f4assignDouble(s->unitpr, price);
  }
  Redisplay(call);
  return 1;
}

// --- Cost adjustment ------------------------------------------------------------------

// w_rdocnum_ca: the second card handle on the referenced line (FIFO only).
int ShowCostReference(CallbackCall& call) {
  CQVData* db = Db(call);
  if (db == nullptr || db->STCRD_data == nullptr || db->STLOTX_data == nullptr) return 1;
  STCRD_FLD* s = GetFldSTCRD(*db);
  if (LineCostingMethod(db) != 'F') {
    // Blanked so that the reference columns do not go on showing the line found for another row.
    d4blank(db->STLOTX_data);
    return 1;
  }
  // The key is 12 characters of document number followed by 3 of line number. Padding it first
  // keeps both cuts within the text when the field is short or empty.
  const std::string key = PadText(FieldBytes(s->refkey), 15);
  if (FindDocumentCardLineBySeq(db, key.substr(0, 12).c_str(), key.substr(12, 3).c_str(), FieldBytes(s->stkcod).c_str(),
                                1) != 0)
    d4blank(db->STLOTX_data);
  return 1;
}

// f_rdocnum_ca: no reference for an average-costed item.
int CostReferenceEnterable(CallbackCall& call) {
  CQVData* db = Db(call);
  if (db == nullptr || db->STCRD_data == nullptr) return 0;
  return LineCostingMethod(db) != 'A' ? 1 : 0;
}

// The line a typed reference names: 0 found (STLOTX on it), else 2121.
int FindReference(CQVData* db, const std::string& typed) {
  const std::string key = PadText(typed, 15);
  // A blank key is refused without a search, so it cannot match a card line by accident.
  if (IsBlank(key)) return kMsgCostReferenceMissing;
  return FindDocumentCardLine(db, key.c_str(), FieldBytes(GetFldSTCRD(*db)->stkcod).c_str(), 1);
}

// v_rdocnum_ca
int CostReference(CallbackCall& call) {
  CQVData* db = Db(call);
  if (db == nullptr || db->STCRD_data == nullptr || call.text == nullptr) return 0;
  // An average-costed item has no single line to refer to, so the cell is accepted whatever it
  // holds.
  if (LineCostingMethod(db) == 'A') return 1;
  STCRD_FLD* s = GetFldSTCRD(*db);
  const std::string item = Trimmed(FieldBytes(s->stkcod));
  const int state = RowState(call);
  int found = FindReference(db, *call.text);
  if (found != 0 && state == 1) {
    // A new row chooses its reference from the column's list.
    if (call.desc == nullptr || call.desc->selectList == nullptr || call.desc->selectList(call) != 1) return 0;
    // Searched again because the choice from the list has replaced the typed text and STLOTX must
    // stand on the chosen line.
    found = FindReference(db, *call.text);
    if (found != 0) return 0;
  }
  int problem = found != 0 ? kMsgCostReferenceMissing : 0;
  if (found == 0) {
    STCRD_FLD* ref = reinterpret_cast<STCRD_FLD*>(db->STLOTX_data->pFld);
    // The adjustment belongs where the referenced stock lies, so the line takes that line's
    // location. Location and key are stored before the date checks and stay in the record even
    // when a date is refused.
    SetFieldText(s->loccod, FieldBytes(ref->loccod));
    SetFieldText(s->refkey, PadText(*call.text, 15));
    const std::string docDate = FieldBytes(GetFldSTTRN(*db)->docdat), refDate = FieldBytes(ref->docdat);
    char next[9] = {};
    // The dates are eight characters, year first, so comparing them as text compares them as
    // dates. A document of 20240310 cannot refer to a line of 20240401.
    if (docDate < refDate) {
      problem = kMsgCostReferenceLater;
    } else if (GetPeriodDates(13, next, nullptr) == 0 && docDate >= std::string(next, 8) &&
               refDate < std::string(next, 8)) {
      problem = kMsgCostReferenceLastYear;
    }
  }
  if (problem == 0) return 1;
  ShowErrorBox(problem, item.c_str());
  // On a row under edit the message is only a warning and the cell can be left; otherwise the
  // reference is refused.
  return state == 2 ? 1 : 0;
}

// v_trnval5: a cost adjustment moves value: not zero, and a negative one
// no more than the referenced line has left.
int CostValue(CallbackCall& call) {
  if (!Ready(call) || call.text == nullptr) return 0;
  CQVData* db = Db(call);
  StockDocumentPosting& p = Host(call)->CellPosting();
  double v = Typed(call);
  // Rounded first, so an amount that rounds to nothing is refused as zero.
  RoundAmount(&v);
  if (CompareAmounts(v, 0) == 0) {
    ShowErrorBox(kMsgCostValueZero);
    return 0;
  }
  STCRD_FLD* s = GetFldSTCRD(*db);
  f4assignDouble(s->trnval, v);
  // Only a negative value on an item that is not average-costed can take more than the referenced
  // line holds.
  if (LineCostingMethod(db) == 'A' || v > 0) return 1;
  // Stays 0 when the reference is not found, so a new negative value is then refused.
  double left = 0;
  if (FindReference(db, FieldBytes(s->refkey)) == 0)
    left = f4double(reinterpret_cast<STCRD_FLD*>(db->STLOTX_data->pFld)->remval);
  // The line's saved value is already in what remains, so it is taken out first. With 100 left and
  // a saved -30, a new -120 leaves 10 and passes, while -140 gives -10 and is refused.
  if (CompareAmounts(left + v - p.savedValue, 0) < 0) {
    ShowErrorBox(kMsgCostBelowRemaining);
    return 0;
  }
  return 1;
}

// --- Description column --------------------------------------------------------
// The column shows the scratch field ISFLD->DESC: where the company lets
// lines keep a description of their own, the line's; else the item's in
// the user's language.

FIELD4* DescriptionScratch(CQVData* db) {
  // Null when ISFLD is not open; the callers test this before they touch the line.
  return db != nullptr && db->ISFLD_data != nullptr ? GetFldISFLD(*db)->desc : nullptr;
}
std::string ItemNameOf(CQVData* db, const std::string& item) { return ItemOnFile(db, item) ? ItemName(db) : ""; }

// wit_stkdes
int ShowLineDescription(CallbackCall& call) {
  CQVData* db = Db(call);
  FIELD4* scratch = DescriptionScratch(db);
  if (scratch == nullptr || db->STCRD_data == nullptr) return 1;
  STCRD_FLD* s = GetFldSTCRD(*db);
  const std::string item = FieldBytes(s->stkcod);
  if (Company().lineDescriptionsEditable) {
    const std::string own = FieldBytes(s->stkdes);
    SetFieldText(scratch, !IsBlank(own) ? own : ItemNameOf(db, item));
  } else {
    // STMAS follows the line for the stock code's picture.
    const std::string name = ItemNameOf(db, item);
    // The scratch field is left alone on a new row, but the lookup above must still run there
    // because it is what moves STMAS.
    if (RowState(call) != 1) SetFieldText(scratch, name);
  }
  if (call.text != nullptr) *call.text = FieldBytes(scratch);
  return 1;
}

// br_noEditStkdes of the stock tables: a line's description is typed only
// where the company lets lines keep their own.
int StockDescriptionEditable(CallbackCall&) { return Company().lineDescriptionsEditable ? 1 : 0; }

// fit_stkdes
int DescriptionEnterable(CallbackCall& call) {
  CQVData* db = Db(call);
  FIELD4* scratch = DescriptionScratch(db);
  if (scratch == nullptr || db->STCRD_data == nullptr) return 0;
  STCRD_FLD* s = GetFldSTCRD(*db);
  const std::string own = FieldBytes(s->stkdes);
  // Filled on entering the cell so that editing starts from the text of this line and not from the
  // row drawn last.
  SetFieldText(scratch, Company().lineDescriptionsEditable && !IsBlank(own) ? own : ItemNameOf(db, FieldBytes(s->stkcod)));
  Redisplay(call);
  return StockDescriptionEditable(call);
}

// vit_stkdes
int LineDescription(CallbackCall& call) {
  CQVData* db = Db(call);
  FIELD4* scratch = DescriptionScratch(db);
  if (scratch == nullptr || db->STCRD_data == nullptr) return 1;
  STCRD_FLD* s = GetFldSTCRD(*db);
  // The typed text goes to the line itself. The scratch field then returns to the item's name, and
  // ShowLineDescription puts the line's own text back when the cell is next drawn.
  if (Company().lineDescriptionsEditable && call.text != nullptr) SetFieldText(s->stkdes, *call.text);
  SetFieldText(scratch, ItemNameOf(db, FieldBytes(s->stkcod)));
  Redisplay(call);
  return 1;
}

}  // namespace

// Needs STCRD and STTRN open and both result pointers set. It adds up the lines on file for the
// current document number and leaves STCRD and STMAS on the records, bytes and, for STCRD, tag
// they had on entry.
void ComputeStockDocumentTotals(CQVData* db, bool warnMissing, double* total, double* averageTotal) {
  *total = *averageTotal = 0;
  DATA4* cards = db->STCRD_data;
  const long rec = d4recNo(cards);
  // The bytes are copied as well as the record number, since the record may hold typed values not
  // yet written, which going back by number would replace with those on file.
  const std::string buffer(d4record(cards), static_cast<size_t>(d4recWidth(cards)));
  TAG4* old = d4tagSelected(cards);
  // The items are looked up on STMAS, which the line being typed (and the
  // unit sub-screen over it) stands on: it comes back too.
  DATA4* items = UseSTMAS(*db);
  const long itemRec = items != nullptr ? d4recNo(items) : 0;
  const std::string itemBuffer =
      items != nullptr ? std::string(d4record(items), static_cast<size_t>(d4recWidth(items))) : std::string();
  SelectSTCRD3(*db);
  STCRD_FLD* s = GetFldSTCRD(*db);
  const std::string doc = FieldBytes(GetFldSTTRN(*db)->docnum);
  bool warned = false;
  // The tag keeps the lines of one document together, so the walk starts at its first line and
  // ends at the first other document number. Deleted lines still turn up in the walk and are
  // passed over.
  for (int rc = d4seek(cards, doc.c_str()); rc == 0 && !d4eof(cards); rc = d4skip(cards, 1)) {
    if (FieldBytes(s->docnum) != doc) break;
    if (d4deleted(cards)) continue;
    const std::string item = FieldBytes(s->stkcod);
    const bool onFile = ItemOnFile(db, item);
    // Warned once per call, however many lines lack their item.
    if (!onFile && warnMissing && !warned) {
      ShowWarningBox(kMsgStockLineItemMissing, FieldBytes(s->seqnum).c_str(), Trimmed(item).c_str());
      warned = true;
    }
    // Items of type '1' add nothing to the total, while a line whose item is missing still counts.
    if (!onFile || f4ptr(GetFldSTMAS(*db)->stktyp)[0] != '1') *total += f4double(s->xtrnval);
    // The set's own method counts, not a default: a set has none.
    if (onFile && CheckStockAccountSet(db, 1) == 0 && db->ISACC_data != nullptr &&
        f4ptr(d4field(db->ISACC_data, "METHOD"))[0] == 'A')
      *averageTotal += f4double(s->retval);
  }
  // The order matters: tag first, then the record, then the bytes, because d4go reloads the buffer
  // from file and would wipe out a copy made before it.
  d4tagSelect(cards, old);
  // A line still being added may have no valid record number yet; then only its bytes are put
  // back.
  if (rec >= 1 && rec <= d4recCount(cards)) d4go(cards, rec);
  std::memcpy(d4record(cards), buffer.data(), buffer.size());
  if (items != nullptr) {
    if (itemRec >= 1 && itemRec <= d4recCount(items)) d4go(items, itemRec);
    std::memcpy(d4record(items), itemBuffer.data(), itemBuffer.size());
  }
}

// Screens reach the callbacks through these names, so a new cell must be entered here before
// StockDocumentCell can find it, and the spelling must match exactly. The null pair marks the end
// and has to stay last.
const CallbackEntry kStockDocumentCellCallbacks[] = {
    {"w_sttrn_trnval", &DocumentTotals},   {"fST_noEdit", &NoLinesYet},
    {"v_stkcod", &LineItem},               {"vstcrd_loccod", &LineLocation},
    {"f_getlocbal", &ReadLocationBalance}, {"v_trnqty", &LineQuantity},
    {"f_tfactor", &FactorEnterable},       {"f_trnqty_neg", &QuantityEnterable},
    {"f_expense", &ExpenseEnterable},      {"v_unitpr", &LineUnitPrice},
    {"v_trnval", &LineValue},              {"w_rdocnum_ca", &ShowCostReference},
    {"f_rdocnum_ca", &CostReferenceEnterable}, {"v_rdocnum_ca", &CostReference},
    {"v_trnval5", &CostValue},             {"wit_stkdes", &ShowLineDescription},
    {"fit_stkdes", &DescriptionEnterable}, {"vit_stkdes", &LineDescription},
    {"br_noEditStkdes", &StockDescriptionEditable},
    {nullptr, nullptr},
};

ScreenCallback StockDocumentCell(const char* name) { return FindCallback(kStockDocumentCellCallbacks, name); }
