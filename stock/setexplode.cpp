/*
 * Walks the STBOM rows of a set depth first and gathers the stock items it reaches into one
 * module-wide list, which the other set calls read or fill in. ExplodeSet has to run first: it
 * rebuilds the list, and the cursor calls then move STMAS and STLOC to one entry at a time.
 * SpreadSetAmounts writes its results into the same entries, so a new explosion discards them.
 * AddCardLineValue stands apart from the list and changes a stored card line through a second
 * handle.
 */
#include "stock/setexplode.h"

#include <cmath>
#include <cstring>
#include <string>

#include "base/messages.h"
#include "base/rounding.h"
#include "data/qvdata.h"
#include "qvtable_stbom.h"
#include "qvtable_stcrd.h"
#include "qvtable_stloc.h"
#include "qvtable_stmas.h"
#include "stock/stockio.h"
#include "stock/stockitems.h"

namespace {

// One list for the whole program: a caller must be done with the components of one set before it
// explodes another.
std::vector<SetComponent> g_list;
size_t g_current = 0;

// Reads exactly n bytes, so the buffer behind p must be that long even when its text is shorter.
// NULs become blanks so that the result compares equal to blank-padded field bytes.
std::string Code(const char* p, size_t n) {
  std::string s(p, n);
  for (char& c : s)
    if (c == '\0') c = ' ';
  return s;
}

struct Explosion {
  CQVData* db;
  const char* location;
  std::vector<std::string> path;  // sets being exploded, outermost first
  // Non-zero once an item or location was not found; from then on no default values are filled in,
  // at this level or the ones around it.
  int failure = 0;
  bool loop = false;
};

void ExplodeLevel(Explosion& x, const std::string& set, double multiplier) {
  CQVData* db = x.db;
  DATA4* mas = db->STMAS_data;
  DATA4* loc = db->STLOC_data;
  DATA4* bom = db->STBOM_data;
  // Nested levels and the item lookups move the same three tables, so each level notes the
  // positions it found and puts them back at its end.
  long masRec = d4recNo(mas), locRec = d4recNo(loc), bomRec = d4recNo(bom);
  x.path.push_back(set);
  double sum1 = 0, sum2 = 0;
  bool stopped = false;
  STBOM_FLD* b = GetFldSTBOM(*db);
  for (int rc = d4seek(bom, set.c_str()); rc == 0 && !d4eof(bom) && !stopped; rc = d4skip(bom, 1)) {
    if (FieldBytes(b->pstkcod) != set) break;
    if (d4deleted(bom)) continue;
    std::string component = FieldBytes(b->stkcod);
    long here = d4recNo(bom);
    if (SeekStockItem(db, component.c_str()) != 0) {
      x.failure = kMsgItemMissing;
      d4go(bom, here);
      continue;
    }
    char type = f4ptr(GetFldSTMAS(*db)->stktyp)[0];
    long itemRec = d4recNo(mas);
    long locationRec = 0;
    // Only a type '0' item gets a STLOC record, and only when a location was asked for. If none
    // can be had, the reading of this level ends here.
    if (type == '0' && x.location != nullptr) {
      if (FindItemLocation(db, component.c_str(), x.location) != 0) {
        x.failure = kMsgLocationNotAdded;
        break;
      }
      locationRec = d4recNo(loc);
    }
    double v1 = f4double(b->costpr), v2 = f4double(b->sellpr);
    // Quantities multiply down the path: a set with 2 of a nested set that holds 3 of an item
    // gives 1 * 2 * 3 = 6 of the item.
    double qty = f4double(b->bomqty) * multiplier;
    if (type == '1') {
      // Only the sets still open are searched, so the same nested set may stand twice side by
      // side; it is a loop only when it lies inside itself.
      for (const std::string& open : x.path)
        if (open == component) {
          x.loop = true;
          stopped = true;
        }
      if (!stopped) ExplodeLevel(x, component, qty);
      if (x.loop) stopped = true;
      d4go(bom, here);
      continue;
    }
    d4go(bom, here);
    if (type == '2') continue;
    // Summed without the quantity, as the two totals only decide whether the defaults below are
    // used.
    sum1 += v1;
    sum2 += v2;
    SetComponent* entry = nullptr;
    // An item reached by several rows or through several nested sets keeps one entry, found by its
    // STMAS record: 6 from one place and 1 from another make 7.
    for (size_t i = g_list.size(); i-- > 0;)
      if (g_list[i].itemRec == itemRec) {
        entry = &g_list[i];
        break;
      }
    if (entry == nullptr) {
      g_list.push_back(SetComponent{});
      entry = &g_list.back();
      entry->itemRec = itemRec;
      entry->locationRec = locationRec;
    }
    entry->quantity += qty;
    entry->setValue1 += v1 * qty;
    entry->setValue2 += v2 * qty;
  }
  if (x.failure == 0 && !x.loop && (GetAmountSign(&sum1) == 0 || GetAmountSign(&sum2) == 0)) {
    for (SetComponent& e : g_list) {
      d4go(mas, e.itemRec);
      STMAS_FLD* m = GetFldSTMAS(*db);
      if (GetAmountSign(&sum1) == 0) {
        e.defaultValue1 = f4double(m->stnpr);
        e.setValue1 += e.defaultValue1 * e.quantity;
      }
      if (GetAmountSign(&sum2) == 0) {
        e.defaultValue2 = f4double(m->sellpr1);
        e.setValue2 += e.defaultValue2 * e.quantity;
      }
    }
  }
  x.path.pop_back();
  if (masRec >= 1) d4go(mas, masRec);
  // At end of file the record number is one past the count, and there is no such record to go back
  // to.
  if (locRec >= 1 && locRec <= d4recCount(loc)) d4go(loc, locRec);
  if (bomRec >= 1 && bomRec <= d4recCount(bom)) d4go(bom, bomRec);
}

}  // namespace

const std::vector<SetComponent>& SetComponents() { return g_list; }

int ExplodeSet(CQVData* db, const char* set, const char* location) {
  // Emptied before the first check, so a call that fails leaves no components of an earlier set
  // behind.
  g_list.clear();
  g_current = 0;
  if (UseSTMAS(*db) == nullptr || UseSTLOC(*db) == nullptr || UseSTBOM(*db) == nullptr) return -1;
  std::string code = set != nullptr && *set ? Code(set, 20) : FieldBytes(GetFldSTMAS(*db)->stkcod);
  SelectSTMAS1(*db);
  SelectSTLOC1(*db);
  SelectSTBOM1(*db);
  Explosion x{db, location, {}, 0, false};
  ExplodeLevel(x, code, 1.0);
  if (x.loop) {
    std::string shown = code;
    while (!shown.empty() && shown.back() == ' ') shown.pop_back();
    ShowErrorBox(kMsgSetContainsItself, shown.c_str());
    g_list.clear();
    return -1;
  }
  if (g_list.empty()) return -1;
  GoToSetComponent(db);
  return 0;
}

void GoToSetComponent(CQVData* db) {
  if (g_current >= g_list.size()) return;
  const SetComponent& e = g_list[g_current];
  // Without a location record STLOC stays where it was, so its fields then say nothing about this
  // component.
  if (e.locationRec != 0) d4go(db->STLOC_data, e.locationRec);
  d4go(db->STMAS_data, e.itemRec);
}

int FirstSetComponent(CQVData* db) {
  if (g_list.empty()) return -1;
  g_current = 0;
  GoToSetComponent(db);
  return 0;
}

int NextSetComponent(CQVData* db) {
  // At the end the cursor stays on the last component. Adding 1 on the left keeps the test right
  // for an empty list, where size() - 1 would wrap around.
  if (g_current + 1 >= g_list.size()) return -1;
  ++g_current;
  GoToSetComponent(db);
  return 0;
}

int SpreadSetAmounts(int basis, double amount1, double amount2) {
  if (basis == 0 || g_list.empty()) return 0;
  double total = 0;
  // With both amounts zero the total stays 0 and the branch below clears the shares.
  if (GetAmountSign(&amount1) != 0 || GetAmountSign(&amount2) != 0)
    for (const SetComponent& e : g_list) total += basis > 0 ? e.setValue1 : e.setValue2;
  // ComputeUnitPrice gives a magnitude: the sign of the amount is put back.
  auto unit = [](double share, double qty) {
    double p = ComputeUnitPrice(share, qty);
    return share < 0 ? -p : p;
  };
  SetComponent& first = g_list.front();
  // With nothing to weigh by, the first component takes both amounts whole and the others get
  // zero.
  if (GetAmountSign(&total) == 0) {
    for (SetComponent& e : g_list) e.spreadAmount1 = e.spreadAmount2 = e.spreadUnitPrice1 = 0;
    first.spreadAmount1 = amount1;
    first.spreadUnitPrice1 = unit(amount1, first.quantity);
    first.spreadAmount2 = amount2;
    return 0;
  }
  double sum1 = 0, sum2 = 0;
  // Goes from the last entry down to the second; the first then takes what is left, so rounding
  // never loses anything. With two decimals, 100 over three equal values at quantity 1 gives 33.33
  // twice and 33.34 for the first.
  for (size_t i = g_list.size(); i-- > 1;) {
    SetComponent& e = g_list[i];
    double base = basis > 0 ? e.setValue1 : e.setValue2;
    double share2 = DivideOrZero(base * amount2, total);
    RoundAmount(&share2);
    double share1 = DivideOrZero(base * amount1, total);
    RoundAmount(&share1);
    // The amount is rebuilt from the unit price so that it agrees with price times quantity; the
    // difference this makes also ends up in the first entry.
    e.spreadAmount2 = unit(share2, e.quantity) * e.quantity;
    e.spreadUnitPrice1 = unit(share1, e.quantity);
    e.spreadAmount1 = e.spreadUnitPrice1 * e.quantity;
    RoundAmount(&e.spreadAmount1);
    RoundAmount(&e.spreadAmount2);
    sum1 += e.spreadAmount1;
    sum2 += e.spreadAmount2;
  }
  first.spreadAmount1 = amount1 - sum1;
  RoundAmount(&first.spreadAmount1);
  first.spreadUnitPrice1 = unit(first.spreadAmount1, first.quantity);
  first.spreadAmount2 = amount2 - sum2;
  RoundAmount(&first.spreadAmount2);
  return 0;
}

int AddCardLineValue(CQVData* db, const char* item, const char* docKey15, double amount) {
  // Works on the STCRDX handle, which has its own selected tag and field buffer; the tag is put
  // back before returning.
  DATA4* clone = db->STCRDX_data;
  if (clone == nullptr) return 0;
  STCRD_FLD* c = reinterpret_cast<STCRD_FLD*>(clone->pFld);
  std::string key = Code(docKey15, 15), code = Code(item, 20);
  TAG4* old = d4tagSelected(clone);
  d4tagSelect(clone, d4tag(clone, "STCRD5"));
  if (d4seek(clone, (key + code).c_str()) == 0 && FieldBytes(c->docnum) + FieldBytes(c->seqnum) == key &&
      FieldBytes(c->stkcod) == code) {
    double value = f4double(c->xtrnval) + amount;
    RoundAmount(&value);
    f4assignDouble(c->xtrnval, value);
    double unitCost = ComputeUnitPrice(value, f4double(c->xtrnqty));
    f4assignDouble(c->xunitpr, unitCost);
    int code9 = f4ptr(c->posopr)[0] - '0';
    // For these codes TRNVAL and UNITPR follow the new value as well; for the others only XTRNVAL
    // and XUNITPR change.
    if (code9 == 1 || code9 == 3 || code9 == 4 || code9 == 6 || code9 == 8) {
      f4assignDouble(c->trnval, value);
      f4assignDouble(c->unitpr, unitCost);
    }
    StockWriteThrough(db->STCRD_data, clone);
  }
  d4tagSelect(clone, old);
  return 0;
}
