#include "stock/stockitems.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/messages.h"
#include "base/rounding.h"
#include "data/company.h"
#include "data/periods.h"
#include "data/qvdata.h"
#include "data/recordlock.h"
#include "data/tableplace.h"
#include "data/writescope.h"
#include "engine/xbase.h"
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

// What one card line (movement code, returned-goods flag, quantity, value,
// revaluation) adds to a balance walked from the period start, at item or
// location level.
void ApplyCardLine(int code, bool goods, double q, double v, double e, bool atLocation, bool byLocation,
                   double* qty, double* value) {
  switch (code) {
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
    if (FieldBytes(f->stkcod) != item) break;
    if (atLocation && FieldBytes(f->loccod) != location) break;
    std::string date = FieldBytes(f->docdat);
    if (date > to) break;
    if (d4deleted(cards) || date < from) continue;
    ApplyCardLine(MovementCodeOf(f4ptr(f->posopr)[0]), f4ptr(f->retstk)[0] == 'Y', f4double(f->xtrnqty),
                  f4double(f->xtrnval), average ? f4double(f->retval) : 0, atLocation, byLocation, qty, value);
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
      std::string component = FieldBytes(GetFldSTMAS(*db)->stkcod);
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
  if (d4recNo(mas) < 1 || d4eof(mas) || FieldBytes(m->stkcod) != code) {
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
  if (d4recNo(loc) >= 1 && !d4eof(loc) && FieldBytes(l->stkcod) + FieldBytes(l->loccod) == key) return 0;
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
  std::string code = FieldBytes(GetFldSTMAS(*db)->stkcod);
  TAG4* old = d4tagSelected(loc);
  long oldRec = d4recNo(loc);
  SelectSTLOC1(*db);
  STLOC_FLD* l = GetFldSTLOC(*db);
  for (int rc = d4seek(loc, code.c_str()); rc >= 0 && !d4eof(loc); rc = d4skip(loc, 1)) {
    if (FieldBytes(l->stkcod) != code) break;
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
    WalkCard(db, FieldBytes(GetFldSTMAS(*db)->stkcod), "", std::string(start, 8), day, qty, value);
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
    WalkCard(db, FieldBytes(l->stkcod), FieldBytes(l->loccod), std::string(start, 8), day, qty, value);
    Finish(qty, value);
  }
  return rc;
}

int GetLocationWorthAtDate(CQVData* db, const char* item, const char* location, const char* date, double* qty,
                           double* value) {
  TablePlace keepLocation(UseSTLOC(*db), TablePlace::kPosition);
  const int rc = GetLocationBalanceAtDate(db, item, location, date, qty, value);
  if (rc != 0 || Company().costByLocation) return rc;
  const std::string code = FieldBytes(GetFldSTLOC(*db)->stkcod);
  TablePlace keepItem(UseSTMAS(*db), TablePlace::kPosition);
  double itemQty = 0, itemValue = 0, average = 0;
  if (GetItemBalanceAtDate(db, code.c_str(), date, &itemQty, &itemValue, &average) != 0) return -1;
  *value = *qty * average;
  RoundAmount(value);
  return 0;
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
  std::string itemCode = item ? Code(item, 20) : FieldBytes(GetFldSTMAS(*db)->stkcod);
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
    if (FieldBytes(c->docnum) + FieldBytes(c->seqnum) != key) break;
    if (FieldBytes(c->stkcod) != code) continue;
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

// What one date's balances are added up from: the location balances,
// sorted as the item's own walk meets them behind the item code (STLOC1:
// item, location; equal keys by record number), and the card lines as they
// were read, with their order in the item's walk (STCRD1: item, date,
// movement code, document, sequence; equal keys by record number) kept
// beside them: the lines are wide and many, so they are not moved.
struct StockDateBalances::Day {
  static constexpr size_t kKey = 48;
  struct Location {
    char key[kKey];
    long rec;
    double qty, value;
  };
  struct Line {
    static constexpr size_t kKey = 28;
    char key[kKey];  // what follows the item code in the walk's key
    uint32_t item;   // its place in codes
    uint32_t rec;
    char posopr;
    bool goods;
    double qty, value, revaluation;
  };
  // One item's lines: order[first .. last).
  struct Run {
    std::string_view code;
    uint32_t first, last;
  };
  int asked = 0;
  bool read = false;
  bool usable = false;
  int period = 0;        // the date's period (as StockPeriodOfDate)
  int broughtFrom = 0;   // the locations' period balance added up
  bool walk = false;     // card lines after it
  std::string from, to;
  size_t itemWidth = 0, locationKey = 0, lineKey = 0;
  std::vector<Location> locations;
  std::vector<Line> lines;
  std::string codes;            // the items of the lines, as first met, codeWidth each
  size_t codeWidth = 0;
  std::vector<uint32_t> places;  // open addressing over codes: item + 1, 0 free
  std::vector<uint32_t> order;   // the lines in the walks' order
  std::vector<Run> runs;         // in code order

  std::string_view Code(uint32_t item) const { return {codes.data() + item * codeWidth, codeWidth}; }
  size_t Items() const { return codeWidth == 0 ? 0 : codes.size() / codeWidth; }
  // The item of a code (all of one width), added when new.
  uint32_t ItemOf(std::string_view code) {
    if (codeWidth == 0) codeWidth = code.size();
    if ((Items() + 1) * 2 > places.size()) {
      places.assign(std::max<size_t>(1024, places.size() * 2), 0);
      for (uint32_t i = 0; i < Items(); ++i) places[FreePlace(Code(i))] = i + 1;
    }
    const size_t at = FreePlace(code);
    if (places[at] != 0) return places[at] - 1;
    codes.append(code);
    places[at] = static_cast<uint32_t>(Items());
    return places[at] - 1;
  }

 private:
  // The place holding the code, else the free one where it would go.
  size_t FreePlace(std::string_view code) const {
    const size_t mask = places.size() - 1;
    size_t at = std::hash<std::string_view>{}(code) & mask;
    while (places[at] != 0 && Code(places[at] - 1) != code) at = (at + 1) & mask;
    return at;
  }
};

namespace {

// Appends a field's bytes to a key; false when it would not fit.
bool AddToKey(char* key, size_t* at, FIELD4* f) {
  const size_t n = static_cast<size_t>(f4len(f));
  if (*at + n > StockDateBalances::Day::kKey) return false;
  std::memcpy(key + *at, f4ptr(f), n);
  *at += n;
  return true;
}

// Sorted through their positions: the entries are wide.
template <typename Entry>
void SortByKey(std::vector<Entry>& list, size_t width) {
  std::vector<uint32_t> order(list.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint32_t>(i);
  std::sort(order.begin(), order.end(), [&list, width](uint32_t x, uint32_t y) {
    const Entry& a = list[x];
    const Entry& b = list[y];
    int c = std::memcmp(a.key, b.key, width);
    return c != 0 ? c < 0 : a.rec < b.rec;
  });
  std::vector<Entry> sorted;
  sorted.reserve(list.size());
  for (uint32_t i : order) sorted.push_back(list[i]);
  list.swap(sorted);
}

// The card lines' order in their items' walks: the items in code order,
// each one's lines (met in date order, so nearly in order already) sorted
// by the rest of the key and then the record number. Only their places
// move.
void OrderLines(StockDateBalances::Day* day) {
  using Line = StockDateBalances::Day::Line;
  const std::vector<Line>& lines = day->lines;
  const size_t items = day->Items();
  std::vector<uint32_t> byCode(items);
  for (size_t i = 0; i < items; ++i) byCode[i] = static_cast<uint32_t>(i);
  std::sort(byCode.begin(), byCode.end(), [day](uint32_t a, uint32_t b) { return day->Code(a) < day->Code(b); });
  std::vector<uint32_t> rank(items);
  for (size_t r = 0; r < items; ++r) rank[byCode[r]] = static_cast<uint32_t>(r);
  std::vector<uint32_t> next(items + 1, 0);
  for (const Line& line : lines) ++next[rank[line.item] + 1];
  for (size_t r = 0; r < items; ++r) next[r + 1] += next[r];
  day->runs.resize(items);
  for (size_t r = 0; r < items; ++r) day->runs[r] = {day->Code(byCode[r]), next[r], next[r + 1]};
  day->order.resize(lines.size());
  for (size_t i = 0; i < lines.size(); ++i) day->order[next[rank[lines[i].item]]++] = static_cast<uint32_t>(i);
  const size_t width = day->lineKey;
  auto less = [&lines, width](uint32_t x, uint32_t y) {
    const Line& a = lines[x];
    const Line& b = lines[y];
    int c = std::memcmp(a.key, b.key, width);
    return c != 0 ? c < 0 : a.rec < b.rec;
  };
  for (const auto& run : day->runs)
    std::sort(day->order.begin() + run.first, day->order.begin() + run.last, less);
}

// The entries of one item: the run of the sorted list behind its code.
template <typename Entry>
std::pair<const Entry*, const Entry*> EntriesOf(const std::vector<Entry>& list, const std::string& item) {
  auto less = [&item](const Entry& e, const std::string& code) {
    return std::memcmp(e.key, code.data(), code.size()) < 0;
  };
  auto first = std::lower_bound(list.begin(), list.end(), item, less);
  auto last = first;
  while (last != list.end() && std::memcmp(last->key, item.data(), item.size()) == 0) ++last;
  return {list.data() + (first - list.begin()), list.data() + (last - list.begin())};
}

// The record numbers of a tag's entries whose keys are prefix and then a
// date (DTOS(DOCDAT)) from one date to another, both "CCYYMMDD", in tag
// order: the entries of each day asked of the index in turn (days 00 to 31
// of each month), so that no record outside the range is read. False when
// a date is not made of digits.
bool DaysOfRange(TAG4* byDate, const std::string& prefix, const std::string& from, const std::string& to,
                 std::vector<long>* recs) {
  auto digits = [](const std::string& d) {
    return d.size() == 8 && std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (!digits(from) || !digits(to)) return false;
  int year = std::stoi(from.substr(0, 4)), month = std::stoi(from.substr(4, 2)), dayOf = std::stoi(from.substr(6, 2));
  std::vector<long> some(4096);
  std::string key = prefix;
  for (;;) {
    char date[16];
    std::snprintf(date, sizeof date, "%04d%02d%02d", year, month, dayOf);
    if (std::memcmp(date, to.data(), 8) > 0) break;
    key.resize(prefix.size());
    key.append(date, 8);
    for (;;) {
      const long n = tfile4recNos(byDate, key.data(), static_cast<int>(key.size()), some.data(),
                                  static_cast<long>(some.size()));
      if (n < 0) return false;
      if (static_cast<size_t>(n) <= some.size()) {
        recs->insert(recs->end(), some.begin(), some.begin() + n);
        break;
      }
      some.resize(static_cast<size_t>(n));
    }
    if (++dayOf > 31) {
      dayOf = 0;
      if (++month > 12) {
        month = 0;
        if (++year > 9999) break;
      }
    }
  }
  return true;
}

// Records recs read in batches, in the order of the file within each, and
// handed to use(rec, image) where they were read; records gone from the
// file are left out. A batch is large, so that records the tag's order
// scatters still meet their neighbours in the file. False when a read
// failed or use said so.
template <typename Use>
bool ReadImagesInBatches(DATA4* d, const std::vector<long>& recs, Use use) {
  const size_t width = static_cast<size_t>(d4recWidth(d));
  if (width == 0) return false;
  constexpr size_t batch = 4096;
  std::vector<char> images(std::min(batch, recs.size()) * width);
  for (size_t first = 0; first < recs.size(); first += batch) {
    const size_t n = std::min(batch, recs.size() - first);
    // A record not read keeps the mark of none.
    for (size_t i = 0; i < n; ++i) images[i * width] = '\0';
    if (d4readRecords(d, recs.data() + first, static_cast<int>(n), images.data()) < 0) return false;
    for (size_t i = 0; i < n; ++i) {
      const char* image = images.data() + i * width;
      if (image[0] != ' ' && image[0] != '*') continue;
      if (!use(recs[first + i], image)) return false;
    }
  }
  return true;
}

// The same, each record put into the handle's buffer for use(rec) (the
// caller keeps the buffer).
template <typename Use>
bool ReadInBatches(DATA4* d, const std::vector<long>& recs, Use use) {
  const size_t width = static_cast<size_t>(d4recWidth(d));
  return ReadImagesInBatches(d, recs, [&](long rec, const char* image) {
    std::memcpy(d4record(d), image, width);
    return use(rec);
  });
}

// Where the fields a card line gives lie in STCRD's record images. Numbers
// stored as text are read from the image; any other kind from the record
// buffer, the image put there first.
struct CardImage {
  struct Place {
    FIELD4* field;
    size_t at, len;
  };
  Place stkcod, docdat, posopr, docnum, seqnum, retstk, xtrnqty, xtrnval, retval;
  size_t width = 0;
  bool numbersAsText = true;

  // False when a field is not one of the table's.
  bool Set(DATA4* cards, STCRD_FLD* f) {
    width = static_cast<size_t>(d4recWidth(cards));
    bool ok = true;
    auto place = [&](FIELD4* field) {
      Place p{field, 0, 0};
      if (field == nullptr || f4data(field) != cards) {
        ok = false;
        return p;
      }
      p.at = static_cast<size_t>(f4ptr(field) - d4record(cards));
      p.len = static_cast<size_t>(f4len(field));
      return p;
    };
    stkcod = place(f->stkcod);
    docdat = place(f->docdat);
    posopr = place(f->posopr);
    docnum = place(f->docnum);
    seqnum = place(f->seqnum);
    retstk = place(f->retstk);
    xtrnqty = place(f->xtrnqty);
    xtrnval = place(f->xtrnval);
    retval = place(f->retval);
    for (const Place* n : {&xtrnqty, &xtrnval, &retval})
      if (ok && f4type(n->field) != 'N' && f4type(n->field) != 'F') numbersAsText = false;
    return ok;
  }
  double Number(const char* image, const Place& p) const {
    return numbersAsText ? c4atod(image + p.at, static_cast<int>(p.len)) : f4double(p.field);
  }
};

// Appends the bytes of a field of a record image to a key; false when they
// would not fit.
bool AddToKey(char* key, size_t room, size_t* at, const char* image, const CardImage::Place& p) {
  if (*at + p.len > room) return false;
  std::memcpy(key + *at, image + p.at, p.len);
  *at += p.len;
  return true;
}

// The card line of the image added to the day when it is one of the range
// (of the item, when given), as the walks take it. False when its key does
// not fit.
bool AddLine(DATA4* cards, const CardImage& c, long rec, const char* image, const std::string& item,
             StockDateBalances::Day* day) {
  using Line = StockDateBalances::Day::Line;
  const char* date = image + c.docdat.at;
  if (image[0] == '*' || std::memcmp(date, day->from.data(), 8) < 0 || std::memcmp(date, day->to.data(), 8) > 0)
    return true;
  const std::string_view code(image + c.stkcod.at, c.stkcod.len);
  if (!item.empty() && code != item) return true;
  if (rec < 1 || rec > static_cast<long>(UINT32_MAX) || code.empty() || code.size() != day->itemWidth) return false;
  if (!c.numbersAsText) std::memcpy(d4record(cards), image, c.width);
  Line& e = day->lines.emplace_back();
  size_t at = 0;
  if (!AddToKey(e.key, Line::kKey, &at, image, c.docdat) || !AddToKey(e.key, Line::kKey, &at, image, c.posopr) ||
      !AddToKey(e.key, Line::kKey, &at, image, c.docnum) || !AddToKey(e.key, Line::kKey, &at, image, c.seqnum))
    return false;
  day->lineKey = at;
  e.item = day->ItemOf(code);
  e.rec = static_cast<uint32_t>(rec);
  e.posopr = image[c.posopr.at];
  e.goods = image[c.retstk.at] == 'Y';
  e.qty = c.Number(image, c.xtrnqty);
  e.value = c.Number(image, c.xtrnval);
  e.revaluation = c.Number(image, c.retval);
  return true;
}

// A tag whose key expression begins with the given text (blanks and case
// aside).
bool KeyStartsWith(TAG4* tag, const char* start) {
  std::string key;
  for (const char* c = t4exprSource(tag); *c != '\0'; ++c)
    if (*c != ' ') key += static_cast<char>(*c >= 'a' && *c <= 'z' ? *c - 'a' + 'A' : *c);
  return key.compare(0, std::strlen(start), start) == 0;
}

// What one item's balance on the day is added up from, read through the
// item's own tags (STLOC1, STCRD1) from the index alone and then just the
// records they name: what the item's walks would read, without moving the
// tables. Left in the order of those walks. False when the tags are not as
// expected: the caller walks.
bool ReadItemDay(CQVData* db, const std::string& item, StockDateBalances::Day* day) {
  using Day = StockDateBalances::Day;
  DATA4* loc = UseSTLOC(*db);
  if (loc == nullptr) return false;
  day->itemWidth = item.size();
  TAG4* byItem = d4tag(loc, "STLOC1");
  STLOC_FLD* l = GetFldSTLOC(*db);
  if (byItem == nullptr || !KeyStartsWith(byItem, "STKCOD+") || static_cast<size_t>(f4len(l->stkcod)) != item.size())
    return false;
  std::vector<long> recs(16);
  for (;;) {
    const long n = tfile4recNos(byItem, item.data(), static_cast<int>(item.size()), recs.data(),
                                static_cast<long>(recs.size()));
    if (n < 0) return false;
    const bool fits = static_cast<size_t>(n) <= recs.size();
    recs.resize(static_cast<size_t>(n));
    if (fits) break;
  }
  {
    TablePlace keep(loc, TablePlace::kBuffer);
    const bool read = ReadInBatches(loc, recs, [&](long rec) {
      if (std::memcmp(f4ptr(l->stkcod), item.data(), item.size()) != 0) return true;
      Day::Location e;
      size_t at = 0;
      if (!AddToKey(e.key, &at, l->stkcod) || !AddToKey(e.key, &at, l->loccod)) return false;
      day->locationKey = at;
      e.rec = rec;
      GetLocationPeriodBalance(db, nullptr, nullptr, day->broughtFrom, &e.qty, &e.value);
      day->locations.push_back(e);
      return true;
    });
    if (!read) return false;
  }
  DATA4* cards = db->STCRD_data;
  if (!day->walk || cards == nullptr) return true;
  TAG4* lines = d4tag(cards, "STCRD1");
  STCRD_FLD* f = GetFldSTCRD(*db);
  if (lines == nullptr || !KeyStartsWith(lines, "STKCOD+DTOS(DOCDAT)") ||
      static_cast<size_t>(f4len(f->stkcod)) != item.size() || f4len(f->docdat) != 8)
    return false;
  CardImage image;
  if (!image.Set(cards, f)) return false;
  recs.clear();
  if (!DaysOfRange(lines, item, day->from, day->to, &recs)) return false;
  TablePlace keep(cards, TablePlace::kBuffer);
  day->lines.reserve(recs.size());
  if (!ReadImagesInBatches(cards, recs,
                           [&](long rec, const char* bytes) { return AddLine(cards, image, rec, bytes, item, day); }))
    return false;
  OrderLines(day);
  return true;
}

// Reads what the day's balances need: every location's period balance, in
// record order, and the card lines of the day's range along the date tag
// (DTOS(DOCDAT)+DOCNUM+SEQNUM).
bool ReadDay(CQVData* db, StockDateBalances::Day* day) {
  using Day = StockDateBalances::Day;
  DATA4* loc = UseSTLOC(*db);
  if (loc == nullptr) return false;
  day->itemWidth = static_cast<size_t>(f4len(GetFldSTMAS(*db)->stkcod));
  {
    // The item walk meets the records its tag holds: its filter (records
    // marked deleted left out) picks them here.
    TAG4* byItem = d4tag(loc, "STLOC1");
    if (byItem == nullptr) return false;
    TablePlace keep(loc, TablePlace::kBuffer);
    STLOC_FLD* l = GetFldSTLOC(*db);
    if (static_cast<size_t>(f4len(l->stkcod)) != day->itemWidth) return false;
    std::unique_ptr<EXPR4, void (*)(EXPR4*)> filter(nullptr, expr4free);
    if (*t4filterSource(byItem) != '\0') {
      filter.reset(expr4parse(loc, t4filterSource(byItem)));
      if (filter == nullptr) return false;
    }
    d4tagSelect(loc, nullptr);
    day->locations.reserve(static_cast<size_t>(std::max(0L, d4recCount(loc))));
    for (int rc = d4top(loc); rc == 0 && !d4eof(loc); rc = d4skip(loc, 1)) {
      if (filter != nullptr && expr4true(filter.get()) != 1) continue;
      Day::Location e;
      size_t at = 0;
      if (!AddToKey(e.key, &at, l->stkcod) || !AddToKey(e.key, &at, l->loccod)) return false;
      day->locationKey = at;
      e.rec = d4recNo(loc);
      GetLocationPeriodBalance(db, nullptr, nullptr, day->broughtFrom, &e.qty, &e.value);
      day->locations.push_back(e);
    }
  }
  DATA4* cards = db->STCRD_data;
  if (day->walk && cards != nullptr) {
    // The date tag holds the records the item tag does.
    TAG4* byDate = d4tag(cards, "STCRD6");
    TAG4* byItem = d4tag(cards, "STCRD1");
    if (byDate == nullptr || byItem == nullptr || std::strcmp(t4filterSource(byDate), t4filterSource(byItem)) != 0)
      return false;
    TablePlace keep(cards, TablePlace::kBuffer);
    STCRD_FLD* f = GetFldSTCRD(*db);
    CardImage image;
    if (static_cast<size_t>(f4len(f->stkcod)) != day->itemWidth || f4len(f->docdat) != 8 || !image.Set(cards, f))
      return false;
    // The entries of each day of the range from the date tag alone, then
    // their records read in batches in the order of the file (a few reads
    // instead of one per line), each checked as the walk checks it.
    std::vector<long> recs;
    if (!DaysOfRange(byDate, "", day->from, day->to, &recs)) return false;
    day->lines.reserve(recs.size());
    if (!ReadImagesInBatches(
            cards, recs, [&](long rec, const char* bytes) { return AddLine(cards, image, rec, bytes, "", day); }))
      return false;
  }
  SortByKey(day->locations, day->locationKey);
  OrderLines(day);
  return true;
}

}  // namespace

StockDateBalances::StockDateBalances(CQVData* db, int oneByOne) : db_(db), oneByOne_(oneByOne) {}
StockDateBalances::~StockDateBalances() = default;

int StockDateBalances::ItemAtDate(const char* date, double* qty, double* value, double* average) {
  // Only a whole date is kept; anything else is walked as always.
  if (date == nullptr || strnlen(date, 8) < 8) return GetItemBalanceAtDate(db_, nullptr, date, qty, value, average);
  const std::string text(date, 8);
  std::unique_ptr<Day>& held = days_[text];
  if (!held) {
    held = std::make_unique<Day>();
    Day& d = *held;
    d.period = StockPeriodOfDate(date);
    char start[9] = {}, end[9] = {};
    if (d.period <= kPeriodCount) GetPeriodDates(d.period, start, end);
    const bool periodEnd = d.period <= kPeriodCount && Code(date, 8) == std::string(end, 8);
    d.broughtFrom = periodEnd ? d.period : d.period - 1;
    d.walk = !periodEnd && d.period <= kPeriodCount;
    d.from = std::string(start, 8);
    d.to = Code(date, 8);
  }
  Day& d = *held;
  const std::string item = FieldBytes(GetFldSTMAS(*db_)->stkcod);
  if (!d.read && ++d.asked <= oneByOne_) {
    // The first items alone: only what each one's walk uses is read.
    Day one;
    one.period = d.period;
    one.broughtFrom = d.broughtFrom;
    one.walk = d.walk;
    one.from = d.from;
    one.to = d.to;
    if (!ReadItemDay(db_, item, &one)) return GetItemBalanceAtDate(db_, nullptr, date, qty, value, average);
    return SumOfItem(one, item, qty, value, average);
  }
  if (!d.read) {
    d.read = true;
    d.usable = ReadDay(db_, &d);
  }
  if (!d.usable || item.size() != d.itemWidth) return GetItemBalanceAtDate(db_, nullptr, date, qty, value, average);
  return SumOfItem(d, item, qty, value, average);
}

int StockDateBalances::SumOfItem(const Day& d, const std::string& item, double* qty, double* value,
                                 double* average) {
  *qty = *value = 0;
  if (average) *average = 0;
  auto [location, locationsEnd] = EntriesOf(d.locations, item);
  for (; location != locationsEnd; ++location) {
    *qty += location->qty;
    *value += location->value;
  }
  Finish(qty, value);
  if (average) *average = ComputeUnitPrice(*value, *qty);
  if (!d.walk || db_->STCRD_data == nullptr) return 0;
  const bool byLocation = Company().costByLocation;
  const bool averaged = AverageMethod(db_);
  auto run = std::lower_bound(d.runs.begin(), d.runs.end(), item,
                              [](const Day::Run& r, const std::string& code) { return r.code < code; });
  if (run != d.runs.end() && run->code == item)
    for (uint32_t k = run->first; k < run->last; ++k) {
      const Day::Line& line = d.lines[d.order[k]];
      ApplyCardLine(MovementCodeOf(line.posopr), line.goods, line.qty, line.value, averaged ? line.revaluation : 0,
                    false, byLocation, qty, value);
    }
  Finish(qty, value);
  if (average) *average = ComputeUnitPrice(*value, *qty);
  return 0;
}
