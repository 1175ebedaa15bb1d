/*
 * Fills, prices, checks and saves the lines of quotations and sales orders, and carries header
 * edits into those lines. Everything runs on the shared OESO and OESOIT record buffers, so the
 * right header and line must be current before a call. OeOrderSide hands those buffers and a few
 * hooks to the shared order routines, which add, change, remove and commit; the code here supplies
 * what differs by kind. StartOeLine blanks the line buffer that the unit, price and stock
 * functions work on and AddOeLine saves. SaveOeHeaderEdit compares with the image in the document,
 * so TakeOeSnapshot has to run before the header is edited.
 */
#include "receivables/oedoc.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/discount.h"
#include "base/messages.h"
#include "base/rounding.h"
#include "base/textutil.h"
#include "data/actlog.h"
#include "data/company.h"
#include "data/ordertotals.h"
#include "data/filter.h"
#include "data/recordlock.h"
#include "data/writescope.h"
#include "engine/date4.h"
#include "forms/callbacks.h"
#include "forms/codetable.h"
#include "forms/custcheck.h"
#include "forms/remarks.h"
#include "forms/sharedcallbacks.h"
#include "qvtable_armas.h"
#include "qvtable_oeso.h"
#include "qvtable_oesoit.h"
#include "qvtable_stcrd.h"
#include "qvtable_stloc.h"
#include "qvtable_stmas.h"
#include "receivables/oecommands.h"
#include "stock/linelookup.h"
#include "stock/stockio.h"
#include "stock/stockitems.h"
#include "data/tableplace.h"

namespace {

// AddBackOrderQty's location: none when blank.
const char* LocationOrNone(const std::string& loc) { return IsBlank(loc) ? nullptr : loc.c_str(); }
double RoundedQty(double v) {
  RoundQuantity(&v);
  return v;
}

// A sales order's back orders moved by qty stock units of the line's item
// and location; quotations never move them. 0, or the failure (shown).
int MoveBackOrders(OeDoc& doc, const std::string& item, const std::string& location, double qty) {
  // A quantity that counts as zero returns before the stock tables are touched. Only a positive
  // code shows a box here; a negative one goes back to the caller without a message, and either is
  // a failure to it.
  if (doc.kind != kOeSalesOrder || QuantitySign(qty) == 0) return 0;
  const int rc = AddBackOrderQty(doc.db, item.c_str(), LocationOrNone(location), qty);
  if (rc > 0) ShowErrorBox(rc, TrimmedRight(item).c_str());
  return rc;
}

OrderHeaderFields OeHeaderFields(CQVData* db) { return OrderHeaderFieldsOf(GetFldOESO(*db)); }

OrderLineFields OeLineFields(CQVData* db) { return OrderLineFieldsOf(GetFldOESOIT(*db)); }

}  // namespace

// Built afresh for each operation. It holds pointers into the record buffers, and its hooks keep
// the address of doc and the database object, so it must not outlive either.
OrderSide OeOrderSide(OeDoc& doc) {
  CQVData* db = doc.db;
  OESO_FLD* o = GetFldOESO(*db);
  OESOIT_FLD* it = GetFldOESOIT(*db);
  OrderSide s;
  s.docs = UseOESO(*db);
  s.lines = UseOESOIT(*db);
  s.lineTag = "OESOIT1";
  NameOrderFields(s, o, it);
  s.number = o->sonum;
  s.lineNumber = it->sonum;
  s.msgBelowDone = kMsgOutstandingBelowZero;
  s.msgAskPartlyDone = kMsgPartlyDelivered;
  s.removesPartlyDone = doc.kind == kOeQuotation;
  s.closingBlanksAmount = false;
  OeDoc* d = &doc;
  // The hook reads the kind through the document when it runs, so the shared routines can call it
  // for a quotation too: MoveBackOrders then answers 0 and nothing moves.
  s.moveOpen = [d](const std::string& item, const std::string& location, double qty) {
    return MoveBackOrders(*d, item, location, qty);
  };
  s.recalcTotals = [db] { RecalcOeTotals(db); };
  s.stampUser = [db] { StampOesoUser(db); };
  s.stampAuthUser = [db] { StampOesoAuthUser(db); };
  return s;
}

OeShares RecalcOeTotals(CQVData* db) { return RecalcOrderTotals(OeHeaderFields(db)); }

OeShares OeDisplayShares(CQVData* db) { return OrderDisplayShares(OeHeaderFields(db)); }

void AddOeLineAmount(OeDoc& doc, double amount) {
  AddOrderAmount(OeOrderSide(doc), amount, f4ptr(GetFldOESOIT(*doc.db)->itemvat)[0]);
}

void ApplyOeLineDiscount(CQVData* db) { ApplyOrderLineDiscount(OeLineFields(db)); }

double TakeOeLineAmount(CQVData* db, double typed) { return TakeOrderLineAmount(OeLineFields(db), typed); }

void TakeOeSnapshot(OeDoc& doc) {
  OESO_FLD* o = GetFldOESO(*doc.db);
  doc.image.customer = FieldBytes(o->cuscod);
  doc.image.date = FieldBytes(o->sodat);
  doc.image.shipDate = FieldBytes(o->dlvdat);
  doc.image.department = FieldBytes(o->depcod);
  doc.image.net = f4double(o->netamt);
  doc.image.days = static_cast<int>(f4long(o->paytrm));
  // The lines count as unchanged from here on; RecalcOeFromLines uses this flag to decide whether
  // the credit limit is looked at again.
  doc.linesChanged = false;
}

int StartOeLine(OeDoc& doc) {
  d4blank(UseOESOIT(*doc.db));
  OESOIT_FLD* it = GetFldOESOIT(*doc.db);
  // The location is padded to the field's 4 characters, "01" standing in when the document has no
  // default. A quotation's line keeps a blank location, which LocationOrNone later turns into
  // null.
  if (doc.kind == kOeSalesOrder) SetFieldText(it->loccod, PadText(IsBlank(doc.defaultLocation) ? "01" : doc.defaultLocation, 4));
  SetFieldText(it->dlvdat, FieldBytes(GetFldOESO(*doc.db)->dlvdat));
  // A new line has nothing saved yet, so CheckOeLineStock with withSaved takes nothing off its
  // quantity.
  doc.savedOrdered = doc.savedAmount = 0;
  return 1;
}

int NumberOeLine(OeDoc& doc) {
  OESO_FLD* o = GetFldOESO(*doc.db);
  OESOIT_FLD* it = GetFldOESOIT(*doc.db);
  SetFieldText(it->sonum, FieldBytes(o->sonum));
  SetFieldText(it->sodat, FieldBytes(o->sodat));
  SetFieldText(it->cuscod, FieldBytes(o->cuscod));
  SetFieldText(it->depcod, FieldBytes(o->depcod));
  SetFieldText(it->rectyp, std::string(1, OeKindChar(doc.kind)));
  // Comes after the header's fields are copied, so the line already carries its document number
  // and kind when its own number is sought.
  return NumberNewOrderLine(OeOrderSide(doc));
}

int AddOeLine(OeDoc& doc) {
  OESOIT_FLD* it = GetFldOESOIT(*doc.db);
  // The last argument is the quantity in stock units, the measure back orders are kept in: 5
  // ordered in a unit of factor 12 gives 60. Numbering is passed as a callback so that the shared
  // routine decides when it happens.
  return AddOrderLine(doc, OeOrderSide(doc), [&] { return NumberOeLine(doc); }, f4double(it->tfactor) * f4double(it->ordqty));
}

int RememberOeLine(OeDoc& doc) { return RememberOrderLine(doc, OeOrderSide(doc)); }

int ChangeOeLine(OeDoc& doc) { return ChangeOrderLine(doc, OeOrderSide(doc)); }

int RemoveOeLine(OeDoc& doc) { return RemoveOrderLine(doc, OeOrderSide(doc)); }

int RecalcOeFromLines(OeDoc& doc, const char* number, WriteScope& save) {
  CQVData* db = doc.db;
  OESO_FLD* o = GetFldOESO(*db);
  OESOIT_FLD* it = GetFldOESOIT(*db);
  // Taken with the status below before the recalculation, which works out the header's status
  // anew. The later tests need the values the document came in with.
  const bool noDays = doc.kind == kOeQuotation && f4long(o->paytrm) < 1;
  const bool ownDates = f4ptr(o->dlvdat_it)[0] == 'Y';
  const std::string date = FieldBytes(o->sodat), ship = FieldBytes(o->dlvdat), dept = FieldBytes(o->depcod);
  const char status = f4ptr(o->docstat)[0];
  const int rc = RecalcOrderFromLines(OeOrderSide(doc), number, save, [&] {
    // Reopening ignores deliveries but not cancellations: 10 ordered with 3 cancelled leaves 7
    // outstanding, whatever was delivered.
    if (noDays) f4assignDouble(it->remqty, f4double(it->ordqty) - f4double(it->canqty));
    SetFieldText(it->sodat, date);
    // A header marked 'Y' lets its lines keep their own ship dates; otherwise the header's date
    // overwrites them.
    if (!ownDates) SetFieldText(it->dlvdat, ship);
    SetFieldText(it->depcod, dept);
  });
  if (rc != 0) return rc;
  // An open sales order is held ('O') while it is over the customer's
  // credit, looked at again when its lines changed or it was held.
  if (f4ptr(o->docstat)[0] == 'N' && doc.kind == kOeSalesOrder && Company().lockOrdersOverCredit &&
      (doc.linesChanged || status == 'O'))
    SetFieldText(o->docstat, CheckCustomerCreditLimit(db) == 1 ? "N" : "O");
  // Has to follow the recalculation, whose completion date and status would otherwise replace the
  // reopened state.
  if (noDays) {
    SetFieldText(o->cmpdat, "        ");
    SetFieldText(o->docstat, "N");
  }
  return 0;
}

int EndOeLines(OeDoc& doc) {
  const std::string number = FieldBytes(GetFldOESO(*doc.db)->sonum);
  return EndOrderLines(doc, OeOrderSide(doc),
                       [&](WriteScope& save) { return RecalcOeFromLines(doc, number.c_str(), save); });
}

// Lines are rewritten only if a date or the department differs from the image, or the quotation
// has no validity days. The image is renewed only after a successful commit, so after a failure
// the next attempt still sees the same differences and carries them again.
int SaveOeHeaderEdit(OeDoc& doc) {
  CQVData* db = doc.db;
  OESO_FLD* o = GetFldOESO(*db);
  OESOIT_FLD* it = GetFldOESOIT(*db);
  const OrderSide side = OeOrderSide(doc);
  // The header's record number is noted before the lines and the credit check are worked through,
  // since the commit at the end needs it.
  const long rec = d4recNo(side.docs);
  const bool noDays = doc.kind == kOeQuotation && f4long(o->paytrm) < 1;
  WriteScope save;
  if (FieldBytes(o->dlvdat) != doc.image.shipDate || FieldBytes(o->depcod) != doc.image.department || noDays ||
      FieldBytes(o->sodat) != doc.image.date) {
    const bool ownDates = f4ptr(o->dlvdat_it)[0] == 'Y';
    const std::string date = FieldBytes(o->sodat), ship = FieldBytes(o->dlvdat), dept = FieldBytes(o->depcod);
    CarryHeaderIntoLines(side, save, [&] {
      SetFieldText(it->sodat, date);
      if (!ownDates) SetFieldText(it->dlvdat, ship);
      SetFieldText(it->depcod, dept);
      // As when the lines are left: what was cancelled stays cancelled.
      if (noDays) f4assignDouble(it->remqty, f4double(it->ordqty) - f4double(it->canqty));
    });
    if (noDays) {
      SetFieldText(o->cmpdat, "        ");
      SetFieldText(o->docstat, "N");
    }
  }
  // The credit limit is asked about only when the net amount moved or the order is already held.
  // Any answer but 1 holds the order.
  if (doc.kind == kOeSalesOrder && Company().lockOrdersOverCredit &&
      (CompareAmounts(f4double(o->netamt), doc.image.net) != 0 || f4ptr(o->docstat)[0] == 'O')) {
    SetFieldText(o->docstat, CheckCustomerCreditLimit(db) == 1 ? "N" : "O");
    SetFieldText(o->cmpdat, "        ");
  }
  if (!CommitOrderHeader(side, rec, save)) return 0;
  TakeOeSnapshot(doc);
  return 1;
}

// Fills price and discount text together on each path, so a line never keeps the discount of an
// earlier price. Without a price level the order is card line, then the item's last sale, then
// zero; with one it is quoted price, list price, then the stocking unit's price, and zero is left
// without a message.
void PriceNewOeLine(OeDoc& doc, double qty) {
  CQVData* db = doc.db;
  OESO_FLD* o = GetFldOESO(*db);
  OESOIT_FLD* it = GetFldOESOIT(*db);
  STMAS_FLD* m = GetFldSTMAS(*db);
  const std::string customer = FieldBytes(o->cuscod), item = FieldBytes(it->stkcod), unit = FieldBytes(it->tqucod);
  const std::string date = FieldBytes(o->sodat);
  const double factor = f4double(it->tfactor);
  const int level = static_cast<int>(f4long(GetFldARMAS(*db)->tabpr));
  double price = 0;
  char disc[11] = {};
  std::memset(disc, ' ', 10);
  if (level == 0) {
    StockCardKey key;
    key.Build(db, customer.c_str(), item.c_str(), "IV");
    // The customer's own last sale counts only for this unit and factor, both of which go into the
    // search.
    if (FindLastCardLine(key, db, unit.c_str(), factor, &price, disc) > 0) {
      f4assignDouble(it->unitpr, price);
      SetFieldText(it->disc, std::string(disc, 10));
      return;
    }
    SeekStockItem(db, item.c_str());
    // The item's last sale price is for one particular unit; it is taken only when the line uses
    // that same unit, since no conversion is made here.
    if (unit == FieldBytes(m->lsellqu) && f4double(m->lsellpr) > 0) {
      char shown[9] = {};
      date4format(f4ptr(m->lseldat), shown, "DD/MM/YY");
      ShowErrorBox(kMsgLastSalePriceTaken, shown);
      f4assignDouble(it->unitpr, f4double(m->lsellpr));
      SetFieldText(it->disc, FieldBytes(m->lsdisc));
      return;
    }
    ShowErrorBox(kMsgNoPriceForCustomer);
    f4assignDouble(it->unitpr, 0);
    SetFieldText(it->disc, std::string(10, ' '));
    return;
  }
  char reference[16] = {};
  // The order matters: the list is searched only when no quoted price answers 1.
  if (FindQuotedPrice(db, customer.c_str(), item.c_str(), unit.c_str(), qty, date.c_str(), level, &price, disc,
                      reference) == 1 ||
      FindListPrice(db, item.c_str(), unit.c_str(), factor, qty, date.c_str(), level, &price, disc) == 1) {
    f4assignDouble(it->unitpr, price);
    SetFieldText(it->disc, std::string(disc, 10));
    return;
  }
  // Zero and a blank discount are written first, so they stand if the stocking unit has no list
  // price either.
  f4assignDouble(it->unitpr, 0);
  SetFieldText(it->disc, std::string(10, ' '));
  SeekStockItem(db, item.c_str());
  const std::string stocking = FieldBytes(m->qucod);
  if (factor > 1 && unit != stocking) {
    price = 0;
    std::memset(disc, ' ', 10);
    // Searched with the quantity in stocking units, so quantity steps apply to the real amount.
    // For 3 of a unit of factor 12 the list is asked for 36; a price of 5 found there becomes 5 x
    // 12 = 60 for the line's unit.
    if (FindListPrice(db, item.c_str(), stocking.c_str(), 1, qty * factor, date.c_str(), level, &price, disc) == 1) {
      f4assignDouble(it->unitpr, price * factor);
      SetFieldText(it->disc, std::string(disc, 10));
    }
  }
}

int CheckOeLineStock(OeDoc& doc, double qty, bool withSaved) {
  CQVData* db = doc.db;
  OESOIT_FLD* it = GetFldOESOIT(*db);
  const std::string item = FieldBytes(it->stkcod), location = FieldBytes(it->loccod);
  double onHand = 0, value = 0;
  // Stock is asked for as of the header's ship date, not today. A positive code is shown and
  // refuses; a negative one refuses without a box.
  const int rc = GetItemStockQty(db, item.c_str(), LocationOrNone(location), f4ptr(GetFldOESO(*db)->dlvdat),
                                 &onHand, &value);
  if (rc > 0) {
    ShowErrorBox(rc);
    return 0;
  }
  if (rc < 0) return 0;
  // Reserved stock is known per location only; with a blank or unknown location it stays zero and
  // the whole stock counts as free.
  double reserved = 0;
  if (!IsBlank(location) && FindItemLocation(db, item.c_str(), location.c_str()) == 0)
    reserved = f4double(GetFldSTLOC(*db)->locres);
  // Worked out in stock units. With 100 on hand, 30 reserved, factor 12, 5 saved and 12 now
  // ordered, wanted is (12 - 5) x 12 = 84 and free is -14, so the box reports 14 missing.
  const double wanted = (qty - (withSaved ? doc.savedOrdered : 0)) * f4double(it->tfactor);
  // Rounded before the sign is tested, so a tiny floating-point remainder does not report a
  // shortage.
  const double free = RoundedQty(onHand - reserved - wanted);
  if (QuantitySign(free) < 0) {
    SeekStockItem(db, item.c_str());
    const std::string unit = GetCodeText(db, "20", f4ptr(GetFldSTMAS(*db)->qucod), 0);
    char missing[40];
    std::snprintf(missing, sizeof missing, "%.*f", Company().quantityDecimals, -free);
    if (!IsBlank(location))
      ShowErrorBox(kMsgShortAtLocation, TrimmedRight(location).c_str(), missing, unit.c_str());
    else
      ShowErrorBox(kMsgShortOfStock, missing, unit.c_str());
  }
  return 1;
}

namespace {
// Ctrl+F6's card lines: sales, returns and the like only.
int SaleMovesOnly(void* data) {
  const char op = f4ptr(GetFldSTCRD(*static_cast<CQVData*>(data))->posopr)[0];
  return op == '9' || op == '2' || op == '=' ? x4keep : x4skipRecord;
}
}  // namespace

int PickOeLineUnit(CallbackCall& call, CQVData* db) {
  if (call.text == nullptr || db == nullptr) return 0;
  OESOIT_FLD* it = GetFldOESOIT(*db);
  const std::string before = FieldBytes(it->tqucod);
  SetLineLookupSource(db->OESOIT_data, nullptr);
  int answer = PickPriceListUnit(call.text, call.field, call.form, call.desc);
  // Any other answer, not just an empty list, goes on to the unit code table.
  if (answer == 1) {
    // The chosen price-list entry's factor.
    GetUnitFactor(db, nullptr, PadText(*call.text, 2).c_str());
  } else {
    // The unit code table's list, as every line form offers it.
    ScreenCallback units = ResolveCallback(nullptr, "qutabsl");
    answer = units != nullptr ? units(call) : 0;
    const std::string unit = PadText(*call.text, 2);
    // Picking the unit the line already had leaves its factor alone.
    if (answer == 1 && unit != before) SetLineUnitFactor(call.form, unit.c_str());
  }
  if (answer == 1) SetFieldText(it->tqucod, PadText(*call.text, 2));
  return answer;
}

int PickOeLinePrice(CallbackCall& call, CQVData* db, int key) {
  if (call.text == nullptr || db == nullptr) return 0;
  constexpr int kF6 = 117, kF7 = 118, kF8 = 119, kCtrlF6 = 0x1000 + 117;
  OESO_FLD* o = GetFldOESO(*db);
  OESOIT_FLD* it = GetFldOESOIT(*db);
  const std::string customer = FieldBytes(o->cuscod), item = FieldBytes(it->stkcod), unit = FieldBytes(it->tqucod);
  double price = 0;
  char disc[11];
  std::memset(disc, ' ', 10);
  disc[10] = '\0';
  // The price goes back as cell text, 15 wide with the company's price decimals, while the
  // discount goes straight into the line buffer because the cell holds only the price.
  auto take = [&] {
    char text[40];
    std::snprintf(text, sizeof text, "%15.*f", GetCompanyPriceDecimals(), price);
    *call.text = text;
    SetFieldText(it->disc, std::string(disc, 10));
  };
  if (key == kF6 || key == kCtrlF6) {
    StockCardKey k;
    // A null customer widens the search to all customers for Ctrl+F6.
    k.Build(db, key == kF6 ? customer.c_str() : nullptr, item.c_str(), "IV");
    DATA4* cards = db->STCRD_data;
    if (key == kCtrlF6 && cards != nullptr) SetDbfFilter(cards, &SaleMovesOnly, db);
    const int chosen = PickStockCardLine(k, unit.c_str(), f4double(it->tfactor), &price, disc, call.text, call.field,
                                         call.form, call.desc);
    // Cleared before the answer is looked at, so leaving the list without a choice does not keep
    // the stock card filtered for later readers.
    if (key == kCtrlF6 && cards != nullptr) ClearDbfFilter(cards);
    if (chosen != 1) return 0;
    take();
    return 1;
  }
  if (key == kF7) {
    // The price list shows; a price chosen there or the one typed goes on.
    SetLineLookupSource(db->OESOIT_data, FieldBytes(o->sodat).c_str());
    // The answer is not looked at and take is not called, so the discount text is not set from
    // here.
    PickPriceListPrice(call.text, call.field, call.form, call.desc);
    return 1;
  }
  if (key == kF8) {
    MakeQuotePriceKey(customer.c_str(), item.c_str());
    if (PickQuotedPrice(unit.c_str(), FieldBytes(o->sodat).c_str(), &price, disc, call.text, call.field, call.form,
                        call.desc) != 1)
      return 0;
    take();
    return 1;
  }
  // Other keys leave the typed price as it is and let the cell go on.
  return 1;
}
