#include "stock/stockitems.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/messages.h"
#include "base/rounding.h"
#include "data/company.h"
#include "data/periods.h"
#include "data/qvdata.h"
#include "data/recordlock.h"
#include "data/writescope.h"
#include "forms/recordchecks.h"
#include "qvtable_isacc.h"
#include "qvtable_stcrd.h"
#include "qvtable_stloc.h"
#include "qvtable_stmas.h"
#include "stock/cardrecord.h"
#include "stock/setexplode.h"
#include "stock/stockio.h"

namespace {

std::string Code(const char* p, size_t n) {
  std::string s(p, n);
  for (char& c : s)
    if (c == '\0') c = ' ';
  return s;
}

// Trimmed for a message argument.
std::string Shown(const std::string& s) {
  std::string t = s;
  while (!t.empty() && t.back() == ' ') t.pop_back();
  return t;
}

// A location's movement of period p (1..24), quantity or value, from the
// generated accessors (an as-of-date report asks for every item).
FIELD4* LocField(CQVData* db, bool value, int p) {
  using M = FIELD4* STLOC_FLD::*;
  static constexpr M kQty[24] = {
      &STLOC_FLD::qty01, &STLOC_FLD::qty02, &STLOC_FLD::qty03, &STLOC_FLD::qty04, &STLOC_FLD::qty05, &STLOC_FLD::qty06,
      &STLOC_FLD::qty07, &STLOC_FLD::qty08, &STLOC_FLD::qty09, &STLOC_FLD::qty10, &STLOC_FLD::qty11, &STLOC_FLD::qty12,
      &STLOC_FLD::qty13, &STLOC_FLD::qty14, &STLOC_FLD::qty15, &STLOC_FLD::qty16, &STLOC_FLD::qty17, &STLOC_FLD::qty18,
      &STLOC_FLD::qty19, &STLOC_FLD::qty20, &STLOC_FLD::qty21, &STLOC_FLD::qty22, &STLOC_FLD::qty23, &STLOC_FLD::qty24};
  static constexpr M kVal[24] = {
      &STLOC_FLD::val01, &STLOC_FLD::val02, &STLOC_FLD::val03, &STLOC_FLD::val04, &STLOC_FLD::val05, &STLOC_FLD::val06,
      &STLOC_FLD::val07, &STLOC_FLD::val08, &STLOC_FLD::val09, &STLOC_FLD::val10, &STLOC_FLD::val11, &STLOC_FLD::val12,
      &STLOC_FLD::val13, &STLOC_FLD::val14, &STLOC_FLD::val15, &STLOC_FLD::val16, &STLOC_FLD::val17, &STLOC_FLD::val18,
      &STLOC_FLD::val19, &STLOC_FLD::val20, &STLOC_FLD::val21, &STLOC_FLD::val22, &STLOC_FLD::val23, &STLOC_FLD::val24};
  return GetFldSTLOC(*db)->*(value ? kVal : kQty)[p - 1];
}

void Finish(double* qty, double* value) {
  RoundQuantity(qty);
  RoundAmount(value);
}

bool AverageMethod(CQVData* db) { return GetItemCostingMethod(db) == 'A'; }

// The walk of a date balance over the card lines from the start of the
// period to the date (item level or location level).
void WalkCard(CQVData* db, const std::string& item, const std::string& location, const std::string& from,
              const std::string& to, double* qty, double* value) {
  DATA4* cards = db->STCRD_data;
  if (cards == nullptr) return;
  STCRD_FLD* f = GetFldSTCRD(*db);
  bool atLocation = !location.empty();
  bool byLocation = Company().costByLocation;
  bool average = AverageMethod(db);
  TAG4* oldTag = d4tagSelected(cards);
  long oldRec = d4recNo(cards);
  std::string saved(d4record(cards), static_cast<size_t>(d4recWidth(cards)));
  d4tagSelect(cards, d4tag(cards, atLocation ? "STCRD2" : "STCRD1"));
  int rc = d4seek(cards, (item + location + from).c_str());
  for (; rc >= 0 && !d4eof(cards); rc = d4skip(cards, 1)) {
    if (FieldText(f->stkcod) != item) break;
    if (atLocation && FieldText(f->loccod) != location) break;
    std::string date = FieldText(f->docdat);
    if (date > to) break;
    if (d4deleted(cards) || date < from) continue;
    double q = f4double(f->xtrnqty), v = f4double(f->xtrnval);
    double e = average ? f4double(f->retval) : 0;
    bool goods = f4ptr(f->retstk)[0] == 'Y';
    switch (MovementCodeOf(f4ptr(f->posopr)[0])) {
      case 0: case 1: case 8: case 10: case 11:
        *qty += q, *value += v + e;
        break;
      case 2:
        if (goods) *qty += q, *value += v + e;
        break;
      case 3:
        if (!atLocation) *value += e;
        else {
          *qty += q;
          if (byLocation) *value += v + e;
        }
        break;
      case 4:
        if (atLocation) {
          *qty -= q;
          if (byLocation) *value -= v;
        }
        break;
      case 5:
        *value += v + e;
        break;
      case 6: case 9:
        *qty -= q, *value -= v;
        break;
      case 7:
        *value -= v;
        if (goods) *qty -= q;
        break;
      default:
        break;
    }
  }
  d4tagSelect(cards, oldTag);
  if (oldRec >= 1 && oldRec <= d4recCount(cards)) d4go(cards, oldRec);
  std::memcpy(d4record(cards), saved.data(), saved.size());
}

// Adds qty to a total of the item (and location) record, for a set to its
// stock components. Inside the caller's scope.
int AddOrderTotal(CQVData* db, const char* item, const char* location, double qty, const char* locField,
                  const char* itemField) {
  DATA4* mas = UseSTMAS(*db);
  DATA4* loc = UseSTLOC(*db);
  if (mas == nullptr || loc == nullptr) return -1;
  long remembered = d4recNo(mas);
  int rc = SeekAndLockStockItem(db, item);
  if (rc != 0) {
    if (remembered > 0) d4go(mas, remembered);
    return rc;
  }
  long setRec = d4recNo(mas);
  char type = f4ptr(GetFldSTMAS(*db)->stktyp)[0];
  int result = 0;
  if (location != nullptr && type == '0') {
    std::string key = Code(item, 20) + Code(location, 4);
    result = FindAndLockStockLocation(db, key.c_str());
    if (result == 0) {
      f4assignDouble(d4field(loc, locField), f4double(d4field(loc, locField)) + qty);
      if (StockWrite(loc) != 0) result = -1;
    }
  } else if (location != nullptr && type == '1') {
    // No explosion runs inside the walk, so the list stays as it is.
    if (ExplodeSet(db, item, location) == 0) SpreadSetAmounts(0, 0, 0);
    for (const SetComponent& c : SetComponents()) {
      d4go(mas, c.itemRec);
      if (f4ptr(GetFldSTMAS(*db)->stktyp)[0] != '0') continue;
      std::string component = FieldText(GetFldSTMAS(*db)->stkcod);
      std::string key = component + Code(location, 4);
      if (FindAndLockStockLocation(db, key.c_str()) != 0) {
        result = -1;
        break;
      }
      f4assignDouble(d4field(loc, locField), f4double(d4field(loc, locField)) + qty * c.quantity);
      if (StockWrite(loc) != 0 || SeekAndLockStockItem(db, component.c_str()) != 0) {
        result = -1;
        break;
      }
      f4assignDouble(d4field(mas, itemField), f4double(d4field(mas, itemField)) + qty * c.quantity);
      if (StockWrite(mas) != 0) {
        result = -1;
        break;
      }
    }
    d4go(mas, setRec);
  }
  if (result == 0) {
    f4assignDouble(d4field(mas, itemField), f4double(d4field(mas, itemField)) + qty);
    if (StockWrite(mas) != 0) result = -1;
  }
  if (remembered > 0) d4go(mas, remembered);
  return result;
}

int AddOrder(CQVData* db, const char* item, const char* location, double qty, const char* locField,
             const char* itemField) {
  if (QuantitySign(qty) == 0) return 0;
  ResetStockLockCount();
  WriteScope save;
  int rc = AddOrderTotal(db, item, location, qty, locField, itemField);
  if (rc != 0) save.Fail();
  if (save.Commit() != 0) {
    if (rc == 0) ShowErrorBox(kMsgStockNotWritten, Shown(Code(item, 20)).c_str());
    return -1;
  }
  return 0;
}

}  // namespace

int StockPeriodOfDate(const char* date) {
  if (date == nullptr || Code(date, 8) == std::string(8, ' ')) return 25;
  int p = GetPeriodOfDate(Code(date, 8).c_str());
  if (p >= 1) return p;
  char start[8];
  if (GetPeriodDates(1, start, nullptr) == 0 && Code(date, 8) < std::string(start, 8)) return 1;
  return 25;
}

int SeekStockItem(CQVData* db, const char* item) {
  DATA4* mas = UseSTMAS(*db);
  if (mas == nullptr) return -1;
  std::string code = Code(item, 20);
  STMAS_FLD* m = GetFldSTMAS(*db);
  if (d4recNo(mas) < 1 || d4eof(mas) || FieldText(m->stkcod) != code) {
    TAG4* old = d4tagSelected(mas);
    SelectSTMAS1(*db);
    int rc = d4seek(mas, code.c_str());
    d4tagSelect(mas, old);
    if (rc != 0) {
      ShowErrorBox(kMsgItemMissing, Shown(code).c_str());
      return -1;
    }
  }
  if (UseISACC(*db) != nullptr) {
    TAG4* old = d4tagSelected(db->ISACC_data);
    SelectISACC1(*db);
    CheckStockAccountSet(db, 0);
    d4tagSelect(db->ISACC_data, old);
  }
  return 0;
}

int SeekAndLockStockItem(CQVData* db, const char* item) {
  if (SeekStockItem(db, item) != 0) return -1;
  if (StockLockRecord(db->STMAS_data) != 0) {
    ShowErrorBox(kMsgItemLocked, Shown(Code(item, 20)).c_str());
    return -1;
  }
  return 0;
}

int LockItemsBeforeTheirCards(CQVData* db, std::vector<std::string> items) {
  DATA4* mas = UseSTMAS(*db);
  if (mas == nullptr) return -1;
  for (std::string& code : items) code.resize(20, ' ');
  std::sort(items.begin(), items.end());
  items.erase(std::unique(items.begin(), items.end()), items.end());
  const long here = d4recNo(mas);
  TAG4* old = d4tagSelected(mas);
  SelectSTMAS1(*db);
  int result = 0;
  for (const std::string& code : items) {
    if (code == std::string(20, ' ') || d4seek(mas, code.c_str()) != 0) continue;
    if (LockRecord(mas, 0) != 0) {
      ShowErrorBox(kMsgItemLocked, Shown(code).c_str());
      result = -1;
      break;
    }
  }
  d4tagSelect(mas, old);
  if (here >= 1 && here <= d4recCount(mas)) d4go(mas, here);
  return result;
}

int FindOrAddStockLocation(CQVData* db, const char* key24) {
  DATA4* loc = UseSTLOC(*db);
  if (loc == nullptr) return -1;
  std::string key = Code(key24, 24);
  STLOC_FLD* l = GetFldSTLOC(*db);
  if (d4recNo(loc) >= 1 && !d4eof(loc) && FieldText(l->stkcod) + FieldText(l->loccod) == key) return 0;
  TAG4* old = d4tagSelected(loc);
  SelectSTLOC1(*db);
  int rc = d4seek(loc, key.c_str());
  d4tagSelect(loc, old);
  if (rc == 0) return 0;
  std::string item = key.substr(0, 20), location = key.substr(20);
  if (location == "    ") {
    ShowErrorBox(kMsgLocationBlank, Shown(item).c_str(), "");
    return -1;
  }
  d4blank(loc);
  SetFieldText(l->stkcod, item);
  SetFieldText(l->loccod, location);
  f4assign(l->locstat, "A");
  if (StockAppend(loc) != 0) {
    ShowErrorBox(kMsgLocationNotAdded, Shown(item).c_str(), Shown(location).c_str());
    return -1;
  }
  return 0;
}

int FindItemLocation(CQVData* db, const char* item, const char* location) {
  std::string key = Code(item, 20) + Code(location, 4);
  return FindOrAddStockLocation(db, key.c_str());
}

int FindAndLockStockLocation(CQVData* db, const char* key24) {
  if (FindOrAddStockLocation(db, key24) != 0) return -1;
  if (StockLockRecord(db->STLOC_data) != 0) {
    std::string key = Code(key24, 24);
    ShowErrorBox(kMsgLocationLocked, Shown(key.substr(0, 20)).c_str(), Shown(key.substr(20)).c_str());
    return -1;
  }
  return 0;
}

int AddBackOrderQty(CQVData* db, const char* item, const char* location, double qty) {
  return AddOrder(db, item, location, qty, "LOCRES", "TOTRES");
}

int AddOnOrderQty(CQVData* db, const char* item, const char* location, double qty) {
  return AddOrder(db, item, location, qty, "LOCREO", "TOTREO");
}

int GetLocationPeriodBalance(CQVData* db, const char* item, const char* location, int n, double* qty,
                             double* value) {
  *qty = 0;
  *value = 0;
  DATA4* loc = UseSTLOC(*db);
  if (loc == nullptr) return -1;
  if (item != nullptr && location != nullptr && FindItemLocation(db, item, location) != 0) return -1;
  STLOC_FLD* l = GetFldSTLOC(*db);
  *qty = f4double(l->opnbal);
  *value = f4double(l->opnval);
  for (int p = 1; p <= n && p <= kPeriodCount; ++p) {
    *qty += f4double(LocField(db, false, p));
    *value += f4double(LocField(db, true, p));
  }
  Finish(qty, value);
  return 0;
}

int GetItemPeriodBalance(CQVData* db, const char* item, int n, double* qty, double* value, double* average) {
  *qty = *value = 0;
  if (average) *average = 0;
  if (item != nullptr && SeekStockItem(db, item) != 0) return -1;
  DATA4* loc = UseSTLOC(*db);
  if (loc == nullptr) return -1;
  std::string code = FieldText(GetFldSTMAS(*db)->stkcod);
  TAG4* old = d4tagSelected(loc);
  long oldRec = d4recNo(loc);
  SelectSTLOC1(*db);
  STLOC_FLD* l = GetFldSTLOC(*db);
  for (int rc = d4seek(loc, code.c_str()); rc >= 0 && !d4eof(loc); rc = d4skip(loc, 1)) {
    if (FieldText(l->stkcod) != code) break;
    double q, v;
    GetLocationPeriodBalance(db, nullptr, nullptr, n, &q, &v);
    *qty += q;
    *value += v;
  }
  d4tagSelect(loc, old);
  if (oldRec >= 1 && oldRec <= d4recCount(loc)) d4go(loc, oldRec);
  Finish(qty, value);
  if (average) *average = ComputeUnitPrice(*value, *qty);
  return 0;
}

int GetItemBalanceAtDate(CQVData* db, const char* item, const char* date, double* qty, double* value,
                         double* average) {
  *qty = *value = 0;
  if (average) *average = 0;
  if (item != nullptr && SeekStockItem(db, item) != 0) return -1;
  int n = StockPeriodOfDate(date);
  char start[9] = {}, end[9] = {};
  if (n <= kPeriodCount) GetPeriodDates(n, start, end);
  std::string day = date ? Code(date, 8) : "";
  if (n <= kPeriodCount && day == std::string(end, 8))
    return GetItemPeriodBalance(db, nullptr, n, qty, value, average);
  int rc = GetItemPeriodBalance(db, nullptr, n - 1, qty, value, average);
  if (rc == 0 && n <= kPeriodCount) {
    WalkCard(db, FieldText(GetFldSTMAS(*db)->stkcod), "", std::string(start, 8), day, qty, value);
    Finish(qty, value);
    if (average) *average = ComputeUnitPrice(*value, *qty);
  }
  return rc;
}

int GetLocationBalanceAtDate(CQVData* db, const char* item, const char* location, const char* date, double* qty,
                             double* value) {
  *qty = *value = 0;
  if (item != nullptr && location != nullptr && FindItemLocation(db, item, location) != 0) return -1;
  STLOC_FLD* l = GetFldSTLOC(*db);
  int n = StockPeriodOfDate(date);
  char start[9] = {}, end[9] = {};
  if (n <= kPeriodCount) GetPeriodDates(n, start, end);
  std::string day = date ? Code(date, 8) : "";
  if (n <= kPeriodCount && day == std::string(end, 8))
    return GetLocationPeriodBalance(db, nullptr, nullptr, n, qty, value);
  int rc = GetLocationPeriodBalance(db, nullptr, nullptr, n - 1, qty, value);
  if (rc == 0 && n <= kPeriodCount) {
    WalkCard(db, FieldText(l->stkcod), FieldText(l->loccod), std::string(start, 8), day, qty, value);
    Finish(qty, value);
  }
  return rc;
}

int GetItemStockQty(CQVData* db, const char* item, const char* location, const char* date, double* qty,
                    double* value) {
  *qty = *value = 0;
  if (item != nullptr && SeekStockItem(db, item) != 0) return -1;
  char type = f4ptr(GetFldSTMAS(*db)->stktyp)[0];
  int mode = Company().stockCheckMode;
  if (mode == 0 || (type != '0' && type != '1')) {
    *qty = 99999999;
    *value = 999999999;
    return 0;
  }
  std::string itemCode = item ? Code(item, 20) : FieldText(GetFldSTMAS(*db)->stkcod);
  if (location != nullptr && FindItemLocation(db, itemCode.c_str(), location) != 0) return -1;
  if (mode == 1 && type == '0') {
    if (location != nullptr && Code(location, 4) != "    ") {
      *qty = f4double(GetFldSTLOC(*db)->locbal);
      *value = f4double(GetFldSTLOC(*db)->locval);
    } else {
      *qty = f4double(GetFldSTMAS(*db)->totbal);
      *value = f4double(GetFldSTMAS(*db)->totval);
    }
    Finish(qty, value);
    return 0;
  }
  if (type == '1') {
    *qty = 99999999;
    *value = 999999999;
    return 0;
  }
  DATA4* mas = db->STMAS_data;
  DATA4* loc = UseSTLOC(*db);
  long masRec = d4recNo(mas), locRec = d4recNo(loc);
  // Without a location the item counts over all its locations.
  std::string loccode = location ? Code(location, 4) : "    ";
  std::string day = date && Code(date, 8) != "        " ? Code(date, 8) : "";
  if (day.empty()) {
    char end[9] = {};
    GetPeriodDates(kPeriodCount, nullptr, end);
    day = std::string(end, 8);
  }
  if (loccode == "    ") {
    double avg;
    GetItemBalanceAtDate(db, nullptr, day.c_str(), qty, value, &avg);
  } else {
    GetLocationBalanceAtDate(db, itemCode.c_str(), loccode.c_str(), day.c_str(), qty, value);
  }
  if (masRec >= 1) d4go(mas, masRec);
  if (locRec >= 1 && locRec <= d4recCount(loc)) d4go(loc, locRec);
  return 0;
}

int FindDocumentCardLine(CQVData* db, const char* docKey15, const char* item, int notTransferOut) {
  DATA4* lots = db->STLOTX_data;
  if (lots == nullptr) return kMsgCardLineMissing;
  STCRD_FLD* c = reinterpret_cast<STCRD_FLD*>(lots->pFld);
  std::string key = Code(docKey15, 15), code = Code(item, 20);
  TAG4* old = d4tagSelected(lots);
  d4tagSelect(lots, d4tag(lots, "STCRD3"));
  int result = kMsgCardLineMissing;
  for (int rc = d4seek(lots, key.c_str()); rc == 0 && !d4eof(lots); rc = d4skip(lots, 1)) {
    if (FieldText(c->docnum) + FieldText(c->seqnum) != key) break;
    if (FieldText(c->stkcod) != code) continue;
    if (notTransferOut && f4ptr(c->posopr)[0] == '4') continue;
    result = 0;
    break;
  }
  d4tagSelect(lots, old);
  return result;
}

int FindDocumentCardLineBySeq(CQVData* db, const char* docNumber, const char* seq, const char* item,
                              int notTransferOut) {
  std::string key = Code(docNumber, 12) + Code(seq, 3);
  return FindDocumentCardLine(db, key.c_str(), item, notTransferOut);
}
