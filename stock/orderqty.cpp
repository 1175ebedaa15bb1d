/*
 * Recomputes the quantities still to be received and delivered that are kept with stock items and
 * their locations, and the opening balances those records carry. The order half walks the
 * outstanding lines of purchase and sales orders per item and location, corrects them against the
 * stock card, reopens their headers and stores the sums. A run over the whole item range also
 * notes which orders it met, so that the rest can be closed afterwards. The balance half adds up
 * the lots dated before the first period. Both halves move the current records of shared tables,
 * so they collect record numbers or codes before they work on them, and save and restore tags and
 * positions.
 */
#include "stock/orderqty.h"

#include <set>
#include <string>
#include <vector>

#include "base/messages.h"
#include "base/rounding.h"
#include "base/textutil.h"
#include "data/company.h"
#include "data/periods.h"
#include "data/qvdata.h"
#include "data/writescope.h"
#include "qvtable_apmas.h"
#include "qvtable_aptrn.h"
#include "qvtable_armas.h"
#include "qvtable_artrn.h"
#include "qvtable_isacc.h"
#include "qvtable_isinfo.h"
#include "qvtable_isrun.h"
#include "qvtable_istab.h"
#include "qvtable_oeso.h"
#include "qvtable_oesoit.h"
#include "qvtable_popr.h"
#include "qvtable_poprit.h"
#include "qvtable_stbom.h"
#include "qvtable_stcrd.h"
#include "qvtable_stloc.h"
#include "qvtable_stmas.h"
#include "qvtable_sttrn.h"
#include "shell/rights.h"
#include "stock/cardrecord.h"
#include "stock/stockcalc.h"
#include "stock/stockio.h"
#include "stock/stockitems.h"

namespace {

using namespace stockcalc;

// Raised and lowered through SetLotsChanged. UpdateBalanceForwardCmd may refuse to run while it is
// down, and lowers it again when it accepts a run.
bool g_lotsChanged = false;
// Counts the runs that passed the lot check in UpdateBalanceForwardCmd since the program started.
// From the third on, the user is offered to clear the marker that demands the check.
int g_updates = 0;
// Orders the whole-range run found lines of, so that it closes only the
// others once every item was counted.
std::set<std::string>* g_counted[2] = {nullptr, nullptr};

// True only for an exact hit: a seek that stops on a later key returns a non-zero code. The
// selected tag is put back, but the table stays on the record found, which callers then read or
// write.
bool Seek(DATA4* d, const char* tag, const std::string& key) {
  TAG4* old = d4tagSelected(d);
  d4tagSelect(d, d4tag(d, tag));
  int rc = d4seek(d, key.c_str());
  d4tagSelect(d, old);
  return rc == 0 && !d4eof(d);
}

// Adds up trnqty over the card records whose refkey plus stkcod equal the key. It works on STCRDX,
// so the position of STCRD is not disturbed, while that of STCRDX is not restored. A table that is
// not open, or no match, gives 0.
double SumOfCard(CQVData* db, const std::string& key35) {
  DATA4* x = db->STCRDX_data;
  if (x == nullptr) return 0;
  TAG4* old = d4tagSelected(x);
  d4tagSelect(x, d4tag(x, "STCRD10"));
  double sum = 0;
  STCRD_FLD* f = reinterpret_cast<STCRD_FLD*>(x->pFld);
  for (int rc = d4seek(x, key35.c_str()); rc == 0 && !d4eof(x); rc = d4skip(x, 1)) {
    if (FieldBytes(f->refkey) + FieldBytes(f->stkcod) != key35) break;
    if (!d4deleted(x)) sum += f4double(f->trnqty);
  }
  d4tagSelect(x, old);
  return sum;
}

// The fields of an order line the walks read and correct.
struct OrderQtyLineFields {
  FIELD4* number = nullptr;
  FIELD4* seqnum = nullptr;
  FIELD4* stkcod = nullptr;
  FIELD4* loccod = nullptr;
  FIELD4* rectyp = nullptr;
  FIELD4* ordered = nullptr;
  FIELD4* cancelled = nullptr;
  FIELD4* outstanding = nullptr;
  FIELD4* factor = nullptr;
};

// The fields of an order header the walks read and reopen or close.
struct OrderQtyHeaderFields {
  FIELD4* number = nullptr;
  FIELD4* rectyp = nullptr;
  FIELD4* date = nullptr;
  FIELD4* paytrm = nullptr;
  FIELD4* status = nullptr;
  FIELD4* closed = nullptr;     // closing date
  FIELD4* delivered = nullptr;  // delivery date (sales orders only)
};

// One side of the order tables: purchase orders or sales orders. A table
// not open leaves its fields null.
struct OrderSide {
  // Decides how the quantity already taken is found, which slot of g_counted is used (0 for
  // purchases, 1 for sales) and which status rules apply.
  bool sales;
  DATA4* header;
  DATA4* lines;
  const char* lineTag;    // item + location order
  const char* headerTag;  // order number order
  int missing;            // message of a missing header
  OrderQtyLineFields line;
  OrderQtyHeaderFields head;
};

// The field pointers refer to the table's record buffer, so their values follow whatever record is
// current; nothing is copied here.
OrderSide Purchases(CQVData* db) {
  OrderSide side{false, db->POPR_data, db->POPRIT_data, "POPRIT2", "POPR1", kMsgPurchaseOrderMissing, {}, {}};
  if (POPRIT_FLD* l = GetFldPOPRIT(*db); l != nullptr)
    side.line = {l->ponum, l->seqnum, l->stkcod, l->loccod, l->rectyp, l->ordqty, l->canqty, l->remqty, l->tfactor};
  if (POPR_FLD* h = GetFldPOPR(*db); h != nullptr)
    side.head = {h->ponum, h->rectyp, h->podat, h->paytrm, h->docstat, h->cmpdat, nullptr};
  return side;
}
OrderSide Sales(CQVData* db) {
  OrderSide side{true, db->OESO_data, db->OESOIT_data, "OESOIT3", "OESO1", kMsgSalesOrderMissing, {}, {}};
  if (OESOIT_FLD* l = GetFldOESOIT(*db); l != nullptr)
    side.line = {l->sonum, l->seqnum, l->stkcod, l->loccod, l->rectyp, l->ordqty, l->canqty, l->remqty, l->tfactor};
  if (OESO_FLD* h = GetFldOESO(*db); h != nullptr)
    side.head = {h->sonum, h->rectyp, h->sodat, h->paytrm, h->docstat, h->cmpdat, h->dlvdat};
  return side;
}

// The order lines of key (item, or item + location) with their outstanding
// quantities corrected; the sum of factor x outstanding x perSet. check:
// the received or delivered quantity is taken into account (not for the
// lines of a set).
int WalkOrderLines(CQVData* db, WriteScope& save, const OrderSide& side, const std::string& key,
                   const std::string& item, double perSet, bool check, double* sum) {
  DATA4* lines = side.lines;
  DATA4* header = side.header;
  if (lines == nullptr || header == nullptr) return 0;
  const OrderQtyLineFields& line = side.line;
  const OrderQtyHeaderFields& head = side.head;
  // The record numbers are gathered before any work, so that the writes and the tag changes
  // further down cannot disturb the walk through the index.
  std::vector<long> recs;
  {
    TAG4* old = d4tagSelected(lines);
    d4tagSelect(lines, d4tag(lines, side.lineTag));
    // A seek that lands behind the key is accepted too, because the prefix test below decides. A
    // key of item alone thus takes in the lines of all its locations, and item plus location only
    // those of one.
    for (int rc = d4seek(lines, key.c_str()); rc >= 0 && !d4eof(lines); rc = d4skip(lines, 1)) {
      if ((FieldBytes(line.stkcod) + FieldBytes(line.loccod)).substr(0, key.size()) != key) break;
      if (!d4deleted(lines)) recs.push_back(d4recNo(lines));
    }
    d4tagSelect(lines, old);
  }
  for (long rec : recs) {
    if (d4go(lines, rec) != 0) return -1;
    double out = f4double(line.outstanding);
    // Finished lines end here, so they neither add to the sum nor mark or reopen their order.
    if (QuantitySign(out) == 0) continue;
    // A negative outstanding quantity is stored as zero and then treated as finished, for the
    // lines of sets as well.
    if (QuantitySign(out) < 0) {
      f4assignDouble(line.outstanding, 0);
      if (save.Write(lines, rec) != 0) return -1;
      continue;
    }
    double ordered = f4double(line.ordered), cancelled = f4double(line.cancelled);
    if (check) {
      std::string ref = FieldBytes(line.number) + FieldBytes(line.seqnum) + FieldBytes(line.stkcod);
      // ReceivedOnOrderLine reads the current purchase line, so the table must still stand on rec
      // here.
      double taken = side.sales ? SumOfCard(db, ref) : ReceivedOnOrderLine(db);
      // The correction can only lower the outstanding quantity. With 10 ordered, 1 cancelled and 8
      // outstanding, the line implies 1 taken; if the card shows 4, then 4 > 1 and the line gets
      // 10 - 4 - 1 = 5. If the card shows less than the line implies, the line stays as it is.
      if (CompareQuantities(taken, ordered - out - cancelled) > 0) {
        out = Rq(ordered - taken - cancelled);
        if (QuantitySign(out) < 0) out = 0;
        f4assignDouble(line.outstanding, out);
        if (save.Write(lines, rec) != 0) return -1;
        if (QuantitySign(out) == 0) continue;
      }
    }
    char kind = FieldBytes(line.rectyp)[0];
    // Converts to stock units: 3 outstanding with a factor of 12 and 2 pieces per set add 3 x 12 x
    // 2 = 72. Sales lines of kind '5' are left out of the sum.
    if (!(side.sales && kind == '5')) *sum += f4double(line.factor) * perSet * out;
    std::string number = FieldBytes(line.number);
    // A line without a header has already been added to the sum; the user is told and the walk
    // goes on. A hit leaves the header table on the order, which the code below relies on.
    if (!Seek(header, side.headerTag, number)) {
      ShowErrorBox(side.missing, TrimmedRight(item).c_str(), TrimmedRight(number).c_str());
      continue;
    }
    if (g_counted[side.sales ? 1 : 0] != nullptr) g_counted[side.sales ? 1 : 0]->insert(number);
    // For these orders the outstanding quantity is put back to the full ordered quantity, and the
    // header is left alone. CloseFinishedOrders applies the same test to headers and keeps them
    // open.
    if (side.sales && kind == '5' && f4double(head.paytrm) < 1) {
      if (CompareQuantities(out, ordered) != 0) {
        f4assignDouble(line.outstanding, ordered);
        if (save.Write(lines, rec) != 0) return -1;
      }
      continue;
    }
    char status = FieldBytes(head.status)[0];
    // An order that still has an outstanding line must be open. A sales order with status 'O'
    // keeps it, and any other status becomes 'N'; in both cases the closing date is blanked.
    char want = side.sales && status == 'O' ? 'O' : 'N';
    if (status != want || FieldBytes(head.closed) != std::string(8, ' ')) {
      SetFieldText(head.status, std::string(1, want));
      SetFieldText(head.closed, std::string(8, ' '));
      if (save.Write(header, d4recNo(header)) != 0) return -1;
    }
  }
  return 0;
}

// Marker n (1-based) of ISINFO's switches, set once the fix walked every
// line: under the record's lock on the record as it stands then.
bool MarkerSet(CQVData* db, int n) {
  // Markers count from 1 and the string from 0, hence n - 1. A blank, a zero byte or a field too
  // short for n counts as not set.
  std::string s = FieldBytes(GetFldISINFO(*db)->switches);
  return s.size() >= static_cast<size_t>(n) && s[n - 1] != ' ' && s[n - 1] != '\0';
}
int SetMarker(WriteScope& save, CQVData* db, int n, char value) {
  DATA4* info = db->ISINFO_data;
  long rec = d4recNo(info);
  // Going to the record again after locking rereads it, so markers that others set in the meantime
  // are kept when the whole field is written back. The marker number must lie within the field.
  if (StockLockRecord(info) != 0 || d4go(info, rec) != 0) return -1;
  FIELD4* switches = GetFldISINFO(*db)->switches;
  std::string s = FieldBytes(switches);
  s[n - 1] = value;
  SetFieldText(switches, s);
  return save.Write(info, rec);
}

// Runs each fix whose marker is not yet set. A fix is passed over when its tables are not open and
// stays unmarked, so a later run can still do it.
int OneTimeFixes(CQVData* db) {
  DATA4* info = UseISINFO(*db);
  if (info == nullptr) return -1;
  if (d4recNo(info) < 1 || d4eof(info)) d4top(info);
  const OrderSide sales = Sales(db), purchases = Purchases(db);
  OESOIT_FLD* salesLine = GetFldOESOIT(*db);
  // Each copies a header field (from) into the lines' own copy (to).
  struct Fix {
    int marker;
    char value;
    const OrderSide& side;
    FIELD4* from;
    FIELD4* to;
  } fixes[] = {
      {30, 'S', sales, sales.head.date, salesLine != nullptr ? salesLine->sodat : nullptr},
      {22, 'R', sales, sales.head.rectyp, sales.line.rectyp},
      {23, 'P', purchases, purchases.head.rectyp, purchases.line.rectyp},
  };
  for (const Fix& fix : fixes) {
    DATA4* lines = fix.side.lines;
    if (lines == nullptr || fix.side.header == nullptr || MarkerSet(db, fix.marker)) continue;
    WriteScope save;
    for (int rc = d4top(lines); rc == 0 && !d4eof(lines); rc = d4skip(lines, 1)) {
      if (d4deleted(lines)) continue;
      // Lines whose order has no header have nothing to copy from and keep their value.
      if (!Seek(fix.side.header, fix.side.headerTag, FieldBytes(fix.side.line.number))) continue;
      std::string value = FieldBytes(fix.from);
      if (FieldBytes(fix.to) == value) continue;
      SetFieldText(fix.to, value);
      if (save.Write(lines, d4recNo(lines)) != 0) break;
    }
    // The marker goes through the same scope as the line corrections and is left out after a
    // failed write, so the fix is tried again next time.
    if (!save.failed()) SetMarker(save, db, fix.marker, fix.value);
    if (save.Commit() != 0) return -1;
  }
  return 0;
}

// Closes the orders of the side that the run found no outstanding line of.
int CloseFinishedOrders(const OrderSide& side, const std::set<std::string>& counted) {
  DATA4* h = side.header;
  if (h == nullptr) return 0;
  WriteScope save;
  for (int rc = d4top(h); rc == 0 && !d4eof(h); rc = d4skip(h, 1)) {
    if (d4deleted(h)) continue;
    const OrderQtyHeaderFields& head = side.head;
    std::string number = FieldBytes(head.number);
    char status = FieldBytes(head.status)[0];
    // Either sign is enough: status 'N', or a blank closing date whatever the status.
    bool open = status == 'N' || FieldBytes(head.closed) == std::string(8, ' ');
    // These orders are never closed here. Whether or not a line was counted, they are brought back
    // to status 'N' with blank closing and delivery dates, and written only if something differs.
    if (side.sales && FieldBytes(head.rectyp)[0] == '5' && f4double(head.paytrm) < 1) {
      if (status != 'N' || FieldBytes(head.closed) != std::string(8, ' ') ||
          FieldBytes(head.delivered) != std::string(8, ' ')) {
        SetFieldText(head.status, "N");
        SetFieldText(head.closed, std::string(8, ' '));
        SetFieldText(head.delivered, std::string(8, ' '));
        save.Write(h, d4recNo(h));
      }
      continue;
    }
    // Leaves alone orders that are already closed, orders in which the run met an outstanding
    // line, and sales orders with status 'O'.
    if (!open || counted.count(number) != 0 || (side.sales && status == 'O')) continue;
    SetFieldText(head.status, "M");
    // The closing date is the order's own date, not the day of the run.
    SetFieldText(head.closed, FieldBytes(head.date));
    save.Write(h, d4recNo(h));
  }
  return save.Commit();
}

// A blank or absent field yields 20 fill characters. Filled with blanks it sorts before the codes,
// and filled with 0xFF after them, since std::string compares bytes as unsigned; an empty limit
// therefore leaves that end of the range open.
std::string RangeField(CQVData* db, const char* name, char fill) {
  DATA4* f = db->ISFLD_data;
  std::string value;
  if (f != nullptr && d4field(f, name) != nullptr) value = FieldBytes(d4field(f, name));
  if (TrimmedRight(value).empty()) return std::string(20, fill);
  return PadText(value, 20);
}

// Opens the tables in sequence and stops at the first failure. The item, account and location
// tables are opened here only for a range. STCRDX must be there at the end because the card sums
// are read through it.
bool OpenOrderTables(CQVData* db, bool range) {
  bool ok = SelectOESO1(*db) && SelectOESOIT3(*db) && SelectPOPR1(*db) && SelectPOPRIT2(*db);
  if (range) ok = ok && SelectSTMAS1(*db) && SelectISACC1(*db) && SelectSTLOC1(*db);
  ok = ok && SelectSTBOM2(*db) && UseSTCRD(*db);
  if (ok) OpenStockClones(db);
  return ok && db->STCRDX_data != nullptr;
}

}  // namespace

// Works on the current POPRIT record and returns the received quantity in the units of the order
// line: 24 stock units on the card with a factor of 12 give 2. A factor of zero or less gives 0,
// which also avoids the division.
double ReceivedOnOrderLine(CQVData* db) {
  POPRIT_FLD* l = GetFldPOPRIT(*db);
  DATA4* x = db->STCRDX_data != nullptr ? db->STCRDX_data : db->STCRD_data;
  const double factor = l != nullptr ? f4double(l->tfactor) : 0;
  if (x == nullptr || factor <= 0) return 0;
  const std::string key = FieldBytes(l->ponum) + FieldBytes(l->seqnum) + FieldBytes(l->stkcod);
  TAG4* old = d4tagSelected(x);
  // STCRD itself may be in use here when STCRDX is not open, so the caller's record is restored as
  // well as the tag.
  const long was = d4recNo(x);
  d4tagSelect(x, d4tag(x, "STCRD10"));
  double units = 0;
  STCRD_FLD* f = reinterpret_cast<STCRD_FLD*>(x->pFld);
  for (int rc = d4seek(x, key.c_str()); rc == 0 && !d4eof(x); rc = d4skip(x, 1)) {
    if (FieldBytes(f->refkey) + FieldBytes(f->stkcod) != key) break;
    if (!d4deleted(x)) units += f4double(f->xtrnqty);
  }
  d4tagSelect(x, old);
  GoBackTo(x, was);
  return Rq(units / factor);
}

// Works on the current OESOIT record. Unlike the received quantity, the sum of trnqty is not
// divided by the line's factor. STCRDX is left on another record.
double DeliveredOnOrderLine(CQVData* db) {
  OESOIT_FLD* l = GetFldOESOIT(*db);
  if (l == nullptr) return 0;
  return SumOfCard(db, FieldBytes(l->sonum) + FieldBytes(l->seqnum) + FieldBytes(l->stkcod));
}

// item20 must point to at least 20 bytes, blanks included, since exactly 20 are copied without
// looking for a terminator.
int RecalcItemOrderQuantities(CQVData* db, const char* item20) {
  std::string item(item20, 20);
  DATA4* items = db->STMAS_data;
  DATA4* loc = db->STLOC_data;
  if (SeekStockItem(db, item.c_str()) != 0) return -1;
  long itemRec = d4recNo(items);
  const char type = f4ptr(GetFldSTMAS(*db)->stktyp)[0];
  // passes and locRecs run in parallel: the key suffix of a walk and the location record that
  // receives its result, where 0 means there is none.
  std::vector<std::string> passes;
  std::vector<long> locRecs;
  if (type == '0') {
    // The first pass takes the lines with a blank location. They have no location record, but
    // still count in the item's totals.
    passes.push_back("    ");
    locRecs.push_back(0);
    TAG4* old = d4tagSelected(loc);
    SelectSTLOC1(*db);
    for (int rc = d4seek(loc, item.c_str()); rc == 0 && !d4eof(loc); rc = d4skip(loc, 1)) {
      if (FieldBytes(GetFldSTLOC(*db)->stkcod) != item) break;
      if (d4deleted(loc)) continue;
      passes.push_back(FieldBytes(GetFldSTLOC(*db)->loccod));
      locRecs.push_back(d4recNo(loc));
    }
    d4tagSelect(loc, old);
  } else {
    // Other types get one pass with the item alone as key, which covers their lines at all
    // locations, and no location record is updated.
    passes.push_back("");
    locRecs.push_back(0);
  }
  // The sets the item is a component of, with the quantity in one set.
  std::vector<std::pair<std::string, double>> sets;
  if (type == '0' && db->STBOM_data != nullptr) {
    DATA4* bom = db->STBOM_data;
    std::vector<std::pair<std::string, double>> rows;
    TAG4* old = d4tagSelected(bom);
    d4tagSelect(bom, d4tag(bom, "STBOM2"));
    STBOM_FLD* line = GetFldSTBOM(*db);
    for (int rc = d4seek(bom, item.c_str()); rc == 0 && !d4eof(bom); rc = d4skip(bom, 1)) {
      if (FieldBytes(line->stkcod) != item) break;
      if (!d4deleted(bom)) rows.push_back({FieldBytes(line->pstkcod), f4double(line->bomqty)});
    }
    d4tagSelect(bom, old);
    // The parents are looked up only after the component rows were read. Only those of type '1'
    // count as sets. The lookups move the item table, so it is put back on the item afterwards.
    for (const auto& [set, perSet] : rows) {
      TAG4* oldItems = d4tagSelected(items);
      SelectSTMAS1(*db);
      bool isSet = d4seek(items, set.c_str()) == 0 && f4ptr(GetFldSTMAS(*db)->stktyp)[0] == '1';
      d4tagSelect(items, oldItems);
      if (isSet) sets.push_back({set, perSet});
    }
    d4go(items, itemRec);
  }
  WriteScope save;
  double onOrder = 0, backOrder = 0;
  for (size_t i = 0; i < passes.size() && !save.failed(); ++i) {
    const std::string key = item + passes[i];
    double reo = 0, res = 0;
    // The item's own lines count once each and are checked against the card.
    if (WalkOrderLines(db, save, Purchases(db), key, item, 1, true, &reo) != 0 ||
        WalkOrderLines(db, save, Sales(db), key, item, 1, true, &res) != 0) {
      save.Fail();
      break;
    }
    if (!passes[i].empty())
      for (const auto& [set, perSet] : sets) {
        // Adds what open orders for sets need of this item at the same location. Lines for 3 sets
        // with 2 pieces in each add 6 at a factor of 1. The card is not consulted, and the break
        // only leaves the inner loop; the failed scope then ends the outer one.
        if (WalkOrderLines(db, save, Purchases(db), set + passes[i], item, perSet, false, &reo) != 0 ||
            WalkOrderLines(db, save, Sales(db), set + passes[i], item, perSet, false, &res) != 0) {
          save.Fail();
          break;
        }
      }
    if (locRecs[i] > 0 && !save.failed()) {
      // The second go rereads the record under the lock, so that only the two sums change and
      // edits made by others before the lock survive.
      if (d4go(loc, locRecs[i]) != 0 || StockLockRecord(loc) != 0 || d4go(loc, locRecs[i]) != 0) {
        save.Fail();
        break;
      }
      f4assignDouble(GetFldSTLOC(*db)->locreo, Rq(reo));
      f4assignDouble(GetFldSTLOC(*db)->locres, Rq(res));
      save.Write(loc, locRecs[i]);
    }
    // The unrounded sums are carried on and rounded only when stored, so rounding does not add up
    // over the locations.
    onOrder += reo;
    backOrder += res;
  }
  if (!save.failed()) {
    // The item record is written last, and only when no pass failed, because its totals need the
    // sums of all passes.
    if (d4go(items, itemRec) != 0 || StockLockRecord(items) != 0 || d4go(items, itemRec) != 0) {
      save.Fail();
    } else {
      f4assignDouble(GetFldSTMAS(*db)->totreo, Rq(onOrder));
      f4assignDouble(GetFldSTMAS(*db)->totres, Rq(backOrder));
      save.Write(items, itemRec);
    }
  }
  int rc = save.Commit();
  GoBackTo(items, itemRec);
  return rc;
}

int RecalcOrderQuantitiesRange(CQVData* db, OrderRunProgress* progress) {
  DATA4* items = db->STMAS_data;
  if (items == nullptr) return -1;
  OneTimeFixes(db);
  long itemRec = d4recNo(items);
  const std::string from = RangeField(db, "STKCOD1", ' '), to = RangeField(db, "STKCOD2", '\xff');
  // The codes are listed first because the work on each item moves the item table.
  std::vector<std::string> codes;
  std::string first, last;
  {
    TAG4* old = d4tagSelected(items);
    SelectSTMAS1(*db);
    if (d4top(items) == 0 && !d4eof(items)) first = FieldBytes(GetFldSTMAS(*db)->stkcod);
    if (d4bottom(items) == 0 && !d4eof(items)) last = FieldBytes(GetFldSTMAS(*db)->stkcod);
    for (int rc = d4seek(items, from.c_str()); rc >= 0 && !d4eof(items); rc = d4skip(items, 1)) {
      std::string code = FieldBytes(GetFldSTMAS(*db)->stkcod);
      if (code > to) break;
      // Equal codes are neighbours in this order, so comparing with the last one is enough to
      // handle a code once.
      if (!d4deleted(items) && (codes.empty() || codes.back() != code)) codes.push_back(code);
    }
    d4tagSelect(items, old);
  }
  // Orders may be closed only if the range spans the first and the last item. A run from A to M
  // would not meet an order whose open lines are all for item Z, and would take it for finished.
  const bool whole = from <= first && to >= last;
  std::set<std::string> countedPurchases, countedSales;
  // The walks find these sets through the global pointers. The sets live on this stack frame, so
  // the pointers must be cleared before the function returns.
  if (whole) g_counted[0] = &countedPurchases, g_counted[1] = &countedSales;
  int result = 0;
  for (const std::string& code : codes) {
    // Asked between items, so an item that was begun is completed. A stopped run has not met all
    // the lines and therefore closes no orders.
    if (progress != nullptr && progress->StopRequested()) {
      result = kMsgOrderRunStopped;
      break;
    }
    if (progress != nullptr) progress->ShowItem(TrimmedRight(code).c_str());
    RecalcItemOrderQuantities(db, code.c_str());
  }
  g_counted[0] = g_counted[1] = nullptr;
  if (whole && result == 0) {
    CloseFinishedOrders(Purchases(db), countedPurchases);
    CloseFinishedOrders(Sales(db), countedSales);
  }
  GoBackTo(items, itemRec);
  return result;
}

// For one item the item table must stand on a record, and the tables stay open afterwards. A range
// run closes all tables whether it finishes or is stopped.
int RecalcOrderQuantitiesCmd(CQVData* db, int oneItem, OrderRunProgress* progress) {
  if (!OpenOrderTables(db, !oneItem)) return -1;
  if (oneItem) {
    DATA4* items = UseSTMAS(*db);
    if (items == nullptr || d4recNo(items) < 1) return -1;
    std::string item = FieldBytes(GetFldSTMAS(*db)->stkcod);
    RecalcItemOrderQuantities(db, item.c_str());
    ShowMessage(kMsgStatus, 633);
    return 0;
  }
  int rc = RecalcOrderQuantitiesRange(db, progress);
  if (rc == kMsgOrderRunStopped) {
    CloseAllTables(db);
    return -1;
  }
  // Must come before the tables are closed, as does reading the range fields during the run. A
  // stopped run does not save the record.
  SaveIsfldRecord(db);
  ShowMessage(kMsgStatus, 633);
  CloseAllTables(db);
  return 0;
}

// Runs the range with the files opened for exclusive use. A stop by the user and a failure both
// return -1.
int RecalcOrderQuantities(CQVData* db, OrderRunProgress* progress) {
  CODE4* cb = &db->cb4;
  const int mode = cb->accessMode;
  // The access mode takes effect when a file is opened, so the tables must be closed before it
  // changes, and closed again at the end so that later opens use the restored mode.
  CloseAllTables(db);
  cb->accessMode = OPEN4DENY_RW;
  int rc = -1;
  if (OpenOrderTables(db, true)) {
    code4optStart(cb);
    rc = RecalcOrderQuantitiesRange(db, progress) == 0 ? 0 : -1;
    code4optSuspend(cb);
  }
  CloseAllTables(db);
  // Clears the library's error code, so that an error from this run does not make later calls
  // fail.
  error4set(cb, 0);
  cb->accessMode = mode;
  return rc;
}

void SetLotsChanged(bool changed) { g_lotsChanged = changed; }
bool LotsChanged() { return g_lotsChanged; }

// Recomputes the opening balance of the current item. With costing method 'F' each location is
// rebuilt from its lots; with other methods the stored location figures are kept and only the
// item's totals are formed from them.
int UpdateItemBalanceForward(CQVData* db) {
  DATA4* items = db->STMAS_data;
  DATA4* loc = db->STLOC_data;
  DATA4* lots = db->STLOTX_data;
  if (items == nullptr || loc == nullptr || lots == nullptr) return -1;
  long itemRec = d4recNo(items);
  std::string item = FieldBytes(GetFldSTMAS(*db)->stkcod);
  if (SeekAndLockStockItem(db, item.c_str()) != 0) return -1;
  const bool fifo = GetItemCostingMethod(db) == 'F';
  char start[8];
  // The buffer holds eight characters without a terminator, so the length is given explicitly.
  const std::string p1 = GetPeriodDates(1, start, nullptr) == 0 ? std::string(start, 8) : std::string(8, ' ');
  TAG4* oldLots = d4tagSelected(lots);
  d4tagSelect(lots, d4tag(lots, "STCRD9"));
  STCRD_FLD* f = reinterpret_cast<STCRD_FLD*>(lots->pFld);
  WriteScope save;
  double q = 0, v = 0;
  std::vector<long> locRecs;
  {
    TAG4* old = d4tagSelected(loc);
    SelectSTLOC1(*db);
    for (int rc = d4seek(loc, item.c_str()); rc == 0 && !d4eof(loc); rc = d4skip(loc, 1)) {
      if (FieldBytes(GetFldSTLOC(*db)->stkcod) != item) break;
      if (!d4deleted(loc)) locRecs.push_back(d4recNo(loc));
    }
    d4tagSelect(loc, old);
  }
  for (long rec : locRecs) {
    if (d4go(loc, rec) != 0) continue;
    STLOC_FLD* l = GetFldSTLOC(*db);
    if (fifo && StockLockRecord(loc) == 0 && d4go(loc, rec) == 0) {
      std::string key = item + FieldBytes(l->loccod);
      double lotQty = 0, lotValue = 0;
      for (int rc = d4seek(lots, key.c_str()); rc == 0 && !d4eof(lots); rc = d4skip(lots, 1)) {
        // Stopping at the first lot dated on or after the period start relies on the tag listing
        // the dates in ascending order within item and location. Dates are compared as
        // year-month-day text, so a lot of 20231231 counts for a start of 20240101 and one of
        // 20240101 does not.
        if (FieldBytes(f->stkcod) + FieldBytes(f->loccod) != key || FieldBytes(f->docdat) >= p1) break;
        if (d4deleted(lots)) continue;
        lotQty += f4double(f->xtrnqty);
        lotValue += f4double(f->xtrnval);
      }
      f4assignDouble(l->opnbal, Rq(lotQty));
      f4assignDouble(l->opnval, RoundedAmount(lotValue));
      save.Write(loc, rec);
    }
    // Reads back the fields just assigned, or the stored ones if nothing was rebuilt, so the
    // item's total agrees with its locations: 10 and 5 give 15.
    q += f4double(l->opnbal);
    v += f4double(l->opnval);
  }
  d4tagSelect(lots, oldLots);
  STMAS_FLD* m = GetFldSTMAS(*db);
  f4assignDouble(m->opnbal, Rq(q));
  f4assignDouble(m->opnval, RoundedAmount(v));
  save.Write(items, d4recNo(items));
  int rc = save.Commit();
  GoBackTo(items, itemRec);
  return rc;
}

// Works through record numbers collected beforehand, because each update repositions the item
// table. A record that can no longer be reached is passed over.
int UpdateBalanceForwardRange(CQVData* db) {
  DATA4* items = db->STMAS_data;
  if (items == nullptr) return -1;
  long itemRec = d4recNo(items);
  const std::string from = RangeField(db, "STKCOD1", ' '), to = RangeField(db, "STKCOD2", '\xff');
  std::vector<long> recs;
  TAG4* old = d4tagSelected(items);
  SelectSTMAS1(*db);
  for (int rc = d4seek(items, from.c_str()); rc >= 0 && !d4eof(items); rc = d4skip(items, 1)) {
    if (FieldBytes(GetFldSTMAS(*db)->stkcod) > to) break;
    if (!d4deleted(items)) recs.push_back(d4recNo(items));
  }
  d4tagSelect(items, old);
  for (long rec : recs)
    if (d4go(items, rec) == 0) UpdateItemBalanceForward(db);
  GoBackTo(items, itemRec);
  return 0;
}

int UpdateBalanceForwardCmd(CQVData* db, int oneItem) {
  DATA4* info = UseISINFO(*db);
  if (info == nullptr) return -1;
  if (d4recNo(info) < 1 || d4eof(info)) d4top(info);
  const std::string switches = FieldBytes(GetFldISINFO(*db)->switches);
  // Marker 27 is character 26 of the string; only 'Y' counts.
  bool marker = switches.size() >= 27 && switches[26] == 'Y';
  bool average = false;
  // average stays false when there is no current item or it cannot be found, so such a call is
  // handled like one for an item with another costing method.
  if (oneItem && UseSTMAS(*db) != nullptr && d4recNo(db->STMAS_data) >= 1) {
    std::string item = FieldBytes(GetFldSTMAS(*db)->stkcod);
    if (SeekStockItem(db, item.c_str()) == 0) average = GetItemCostingMethod(db) == 'A';
  }
  // With the marker set, a range run, or an item not costed by method 'A', is refused unless lots
  // were changed since the last accepted run. A single item with method 'A' passes without using
  // up the flag.
  if (marker && (!oneItem || !average)) {
    if (!g_lotsChanged) {
      ShowErrorBox(kMsgNoLotChanged);
      return -1;
    }
    g_lotsChanged = false;
    // The tests run from left to right: the question appears from the third accepted run on, and
    // authorization is requested only after a yes from a user below level 9. Refusing leaves the
    // marker set, and the update goes on.
    if (++g_updates >= 3 && AskYesNoMessage(kMsgClearForwardMarker) &&
        (SessionUserLevel() >= 9 || AuthorizeEdit(db, 9, 0) > 0)) {
      WriteScope save;
      SetMarker(save, db, 27, ' ');
      save.Commit();
    }
  }
  if (oneItem) return UpdateItemBalanceForward(db);
  // Listing the openers lets one loop handle them, so that a failure at any table closes those
  // already open.
  DATA4* (*const selects[])(CQVData&) = {SelectISTAB1, SelectISRUN1, SelectARMAS1, SelectARTRN1,
                                         SelectAPMAS1, SelectAPTRN1, SelectSTTRN1, SelectSTCRD1,
                                         SelectSTMAS1, SelectSTLOC1, SelectISACC1};
  for (auto select : selects)
    if (select(*db) == nullptr) {
      CloseAllTables(db);
      return -1;
    }
  OpenStockClones(db);
  // Changes the selected order of the card table when costs are kept by location; this must follow
  // the opening loop, which selects STCRD1.
  if (Company().costByLocation) SelectSTCRD2(*db);
  int rc = UpdateBalanceForwardRange(db);
  CloseAllTables(db);
  return rc;
}
