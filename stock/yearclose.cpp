/*
 * Closes a stock year: balances at its end become opening figures, and its cards and transactions
 * are deleted. CloseStockYear locks the tables, runs StockYearEnd and closes them again.
 * StockYearEnd first lets MarkLastYearLots set lots back to their state at the new year's start,
 * then writes item and location balances and keeps the first-in first-out layers item by item. The
 * purges come last, since of the old cards they spare only those marked in BFMARK. One WriteScope
 * spans these steps. DistributeItemValue is a separate run that splits item values over locations.
 */
#include "stock/yearclose.h"

#include <cstring>
#include <string>
#include <vector>

#include "base/cp874literal.h"
#include "base/messages.h"
#include "base/progress.h"
#include "base/rounding.h"
#include "data/company.h"
#include "data/periods.h"
#include "data/qvdata.h"
#include "data/recordlock.h"
#include "data/writescope.h"
#include "engine/xbase.h"
#include "forms/recordchecks.h"
#include "qvtable_glacc.h"
#include "qvtable_gljnl.h"
#include "qvtable_isacc.h"
#include "qvtable_istab.h"
#include "qvtable_stcrd.h"
#include "qvtable_stloc.h"
#include "qvtable_stmas.h"
#include "qvtable_sttrn.h"
#include "stock/stockio.h"
#include "stock/stockitems.h"

namespace {

constexpr const char* kBroughtForward = "-BF-";

const char* Say(const char* english, const char* thai) { return SessionLanguage() == 'E' ? english : thai; }

// A null panel is allowed here and in Step, so the year end can run without a progress window.
void Progress(ProgressPanelLogic* panel, const char* text, long count) {
  if (panel == nullptr) return;
  panel->SetText(text);
  panel->Start(0, count);
}
void Step(ProgressPanelLogic* panel, const std::string& detail) {
  if (panel == nullptr) return;
  panel->SetDetail(detail.c_str());
  panel->StepIt();
}

// A table that could not be opened counts as refused, just like one that could not be locked.
bool Locked(DATA4* d) { return d != nullptr && LockTable(d) == 0; }

// Stock card fields by position.
struct Card {
  // Holds no record of its own: each call reads or changes the buffer of whichever record is
  // current in d. A d4go or d4skip therefore changes what it answers, and set reaches the table
  // only through a later save.Write.
  explicit Card(DATA4* d) : d(d) {}
  FIELD4* f(int j) const { return d4fieldJ(d, j); }
  std::string item() const { return FieldBytes(f(1)); }
  std::string date() const { return FieldBytes(f(5)); }
  char kind() const { return f4ptr(f(9))[0]; }
  double get(int j) const { return f4double(f(j)); }
  void set(int j, double v) const { f4assignDouble(f(j), v); }
  // Field text has no terminating null, so the compare is bounded to the mark's four characters.
  bool broughtForward() const { return std::strncmp(f4ptr(d4field(d, "BFMARK")), kBroughtForward, 4) == 0; }
  DATA4* d;
};

// Record numbers of the cards on tag whose key starts with key, in order,
// dated before start.
std::vector<long> CardsBefore(DATA4* cards, const char* tag, const std::string& key, const std::string& start) {
  std::vector<long> out;
  d4tagSelect(cards, d4tag(cards, tag));
  Card c(cards);
  for (int rc = d4seekN(cards, key.c_str(), static_cast<int>(key.size())); rc == 0 && !d4eof(cards);
       rc = d4skip(cards, 1)) {
    // The byte ahead of the first field is the deletion flag, hence the + 1. The key is matched
    // against the record's leading bytes, so it must be built from the first fields at full width.
    // Stopping at the first late date needs a tag that sorts by date within the key.
    if (std::strncmp(d4record(cards) + 1, key.c_str(), key.size()) != 0 || c.date() >= start) break;
    if (!d4deleted(cards)) out.push_back(d4recNo(cards));
  }
  return out;
}

// Newest first, the receipts before the new year cover qty and value; what
// they cover stays as brought-forward cards, the rest goes.
int KeepLayers(WriteScope& save, DATA4* cards, const std::vector<long>& records, double qty, double value,
               bool byLocation) {
  Card c(cards);
  for (auto it = records.rbegin(); it != records.rend(); ++it) {
    if (d4go(cards, *it) != 0) return -1;
    // Without costing by location, cards of kind '3' are passed over and use up none of qty;
    // unmarked ones go later in PurgeStockCards.
    if (!byLocation && c.kind() == '3') continue;
    const double q = c.get(34), w = c.get(35);
    // Once the stock is covered, older layers are deleted here, even those marked in an earlier
    // year, which PurgeStockCards would spare.
    if (qty <= 0 || (byLocation && q <= 0 && w <= 0)) {
      if (save.Delete(cards) != 0) return -1;
      continue;
    }
    // A layer needed only in part takes all the value still left. With 15 pieces worth 160 and
    // layers, newest first, of 10 worth 110 and 8 worth 40, the first stays whole and leaves 5
    // worth 50; the second then becomes 5 worth 50 at a unit price of 10.
    if (qty < q) {
      value = RoundedAmount(value);
      c.set(35, value);
      c.set(26, value);
      c.set(34, qty);
      c.set(24, qty);
      c.set(25, ComputeUnitPrice(value, qty));
      qty = 0;
    } else {
      // A layer needed whole has its own quantity and value replaced by what was still left of it
      // in fields 34 and 35.
      qty -= q;
      value = RoundedAmount(value - w);
      c.set(24, q);
      c.set(26, w);
    }
    c.set(32, 0);
    c.set(33, 0);
    f4assign(d4field(cards, "BFMARK"), kBroughtForward);
    if (save.Write(cards, *it) != 0) return -1;
  }
  return 0;
}

// The item's locations take their balance at the end of the closed year.
int BringForwardLocations(CQVData* db, WriteScope& save, const std::string& item) {
  DATA4* loc = SelectSTLOC1(*db);
  // Listed before any write, so that the saves cannot disturb the index walk.
  std::vector<long> records;
  for (int rc = d4seek(loc, item.c_str()); rc == 0 && !d4eof(loc); rc = d4skip(loc, 1)) {
    if (FieldBytes(d4fieldJ(loc, 1)) != item) break;
    records.push_back(d4recNo(loc));
  }
  for (long rec : records) {
    d4go(loc, rec);
    double q = 0, v = 0;
    GetLocationPeriodBalance(db, nullptr, nullptr, 12, &q, &v);
    f4assignDouble(d4fieldJ(loc, 17), q);
    f4assignDouble(d4fieldJ(loc, 18), v);
    if (save.Write(loc, rec) != 0) return -1;
  }
  return 0;
}

int BringForwardFifoLots(CQVData* db, WriteScope& save, const std::string& item, const std::string& start) {
  // Must follow BringForwardLocations, which writes the quantity and value read here from fields
  // 17 and 18.
  DATA4* loc = SelectSTLOC1(*db);
  struct Place {
    std::string location;
    double qty, value;
  };
  std::vector<Place> places;
  for (int rc = d4seek(loc, item.c_str()); rc == 0 && !d4eof(loc); rc = d4skip(loc, 1)) {
    if (FieldBytes(d4fieldJ(loc, 1)) != item) break;
    places.push_back({FieldBytes(d4fieldJ(loc, 2)), f4double(d4fieldJ(loc, 17)), f4double(d4fieldJ(loc, 18))});
  }
  DATA4* cards = db->STCRD_data;
  for (const Place& p : places) {
    const std::vector<long> records = CardsBefore(cards, "STCRD9", item + p.location, start);
    if (KeepLayers(save, cards, records, p.qty, p.value, true) != 0) return -1;
  }
  return 0;
}

int PurgeStockTransactions(CQVData* db, WriteScope& save, const std::string& start, ProgressPanelLogic* panel) {
  DATA4* trn = db->STTRN_data;
  Progress(panel, Say("Clear Stock Transaction", QV_CP874("ลบรายการเคลื่อนไหวสินค้า")), d4recCount(trn));
  // Goes by record number, not by a tag. Deleting only flags a record, so the numbers and the
  // count hold while the loop runs.
  for (long rec = 1; rec <= d4recCount(trn); ++rec) {
    if (d4go(trn, rec) != 0) return -1;
    Step(panel, "");
    if (d4deleted(trn) || FieldBytes(d4fieldJ(trn, 2)) >= start) continue;
    if (save.Delete(trn) != 0) return -1;
  }
  return 0;
}

int PurgeStockCards(CQVData* db, WriteScope& save, const std::string& start, ProgressPanelLogic* panel) {
  DATA4* cards = db->STCRD_data;
  Progress(panel, Say("Clear Stock Card", QV_CP874("ลบบัตรสินค้า")), d4recCount(cards));
  std::vector<long> gone;
  Card c(cards);
  // Date order lets the walk stop at the first card of the new year. The cards to go are collected
  // first and deleted afterwards, so the walk does not run over its own deletions.
  d4tagSelect(cards, d4tag(cards, "STCRD6"));
  for (int rc = d4top(cards); rc == 0 && !d4eof(cards); rc = d4skip(cards, 1)) {
    if (c.date() >= start) break;
    if (!c.broughtForward()) gone.push_back(d4recNo(cards));
  }
  for (long rec : gone) {
    Step(panel, "");
    if (d4go(cards, rec) != 0 || save.Delete(cards) != 0) return -1;
  }
  return 0;
}

// Period 1 must already be the new year's, so the periods have to be rolled before this is asked.
std::string NewYearStart() {
  char start[16] = {}, end[16] = {};
  GetPeriodDates(1, start, end);
  return start;
}

}  // namespace

int LockStockTables(CQVData* db) {
  // A refused table always says which: the ledger's two share their
  // messages with the ledger's own check. Each table is opened only after
  // the one before it was had: an open another program refuses leaves the
  // engine's error pending, and every later open would fail under the
  // wrong name.
  const struct {
    DATA4* (*select)(CQVData&);
    int message;
  } groups[] = {{SelectGLACC1, kMsgLedgerAccountsInUse},   {SelectGLJNL3, kMsgLedgerJournalInUse},
                {SelectSTMAS1, kMsgItemsInUse},            {SelectSTLOC1, kMsgItemLocationsInUse},
                {SelectSTTRN1, kMsgStockTransactionsInUse}, {SelectSTCRD1, kMsgStockCardsInUse},
                {SelectISACC1, kMsgAccountSetsInUse}};
  for (const auto& g : groups)
    if (!Locked(g.select(*db))) {
      error4set(&db->cb4, 0);
      ShowErrorBox(g.message);
      // Tables taken before the refused one stay open and locked; the caller has to run
      // CloseStockTables, as CloseStockYear does whatever the result.
      return -1;
    }
  // An engine failure here ends this step, not the program.
  OpenStockClones(db);
  if (db->STLOTX_data == nullptr || db->STCRDX_data == nullptr || db->STLOCX_data == nullptr ||
      error4code(&db->cb4) < 0) {
    error4set(&db->cb4, 0);
    ShowErrorBox(kMsgStockTablesFailed);
    return -1;
  }
  return 0;
}

void CloseStockTables(CQVData* db) {
  if (Company().ledgerLink) {
    CloseGLACC(*db);
    CloseGLJNL(*db);
  }
  CloseISTAB(*db);
  CloseSTLOC(*db);
  CloseSTTRN(*db);
  // The handles are set to null once closed, so a second call does not close the same one again.
  for (DATA4* CQVData::* clone : {&CQVData::STLOTX_data, &CQVData::STCRDX_data, &CQVData::STLOCX_data})
    if (db->*clone != nullptr) {
      d4close(db->*clone);
      db->*clone = nullptr;
    }
  CloseSTCRD(*db);
  CloseSTMAS(*db);
  CloseISACC(*db);
}

int CloseStockYear(CQVData* db, ProgressPanelLogic* panel) {
  int rc = LockStockTables(db);
  if (rc == 0) rc = StockYearEnd(db, panel);
  CloseStockTables(db);
  return rc;
}

int StockYearEnd(CQVData* db, ProgressPanelLogic* panel) {
  const std::string start = NewYearStart();
  WriteScope save;
  // Comes before the layers are chosen because KeepLayers reads fields 34 and 35, which this call
  // restates for lots with later returns or revaluations.
  if (MarkLastYearLots(db, start.c_str()) != 0) save.Fail();
  DATA4* items = SelectSTMAS1(*db);
  DATA4* cards = db->STCRD_data;
  Progress(panel, Say("Stock Code", QV_CP874("รหัสสินค้า")), d4recCount(items));
  std::vector<long> records;
  for (int rc = d4top(items); rc == 0 && !d4eof(items); rc = d4skip(items, 1)) records.push_back(d4recNo(items));
  std::string previous;
  for (long rec : records) {
    if (save.failed() || d4go(items, rec) != 0) break;
    const std::string item = FieldBytes(d4fieldJ(items, 1));
    // Records come in item code order, so a repeated code follows directly: the first record is
    // kept and the later ones are deleted.
    if (item == previous) {
      save.Delete(items);
      continue;
    }
    previous = item;
    CheckStockAccountSet(db, 1);
    Step(panel, item);
    // Items with anything but '0' in field 4 get no opening figures, though the purges below still
    // take their old cards and transactions.
    if (f4ptr(d4fieldJ(items, 4))[0] != '0') continue;
    // Without the ISACC table the method is blank, and the item is then not handled as first-in
    // first-out.
    const char method = UseISACC(*db) != nullptr ? f4ptr(d4fieldJ(db->ISACC_data, 5))[0] : ' ';
    double q = 0, v = 0, average = 0;
    GetItemPeriodBalance(db, nullptr, 12, &q, &v, &average);
    // Goes back to the item first, so the figures land in its buffer wherever the balance call
    // left the table.
    d4go(items, rec);
    f4assignDouble(d4fieldJ(items, 48), q);
    f4assignDouble(d4fieldJ(items, 50), v);
    if (save.Write(items, rec) != 0) break;
    if (BringForwardLocations(db, save, item) != 0) break;
    // Other methods need no layers; their unmarked cards of the closed year all go in the purge.
    if (method != 'F') continue;
    // Costing by location keeps separate layers for each location, against that location's
    // balance; otherwise one set of layers covers the item's whole balance.
    if (Company().costByLocation) {
      if (BringForwardFifoLots(db, save, item, start) != 0) break;
    } else if (KeepLayers(save, cards, CardsBefore(cards, "STCRD8", item, start), q, v, false) != 0) {
      break;
    }
  }
  // Has to wait until the layers are marked, or PurgeStockCards would also take receipts that
  // still make up the stock.
  if (!save.failed() && PurgeStockTransactions(db, save, start, panel) != 0) save.Fail();
  if (!save.failed() && PurgeStockCards(db, save, start, panel) != 0) save.Fail();
  d4tagSelect(cards, d4tag(cards, "STCRD1"));
  if (panel != nullptr) panel->Finish();
  return save.Commit();
}

int MarkLastYearLots(CQVData* db, const char* start) {
  DATA4* cards = UseSTCRD(*db);
  if (cards == nullptr) return -1;
  // The caller's tag is put back at the end, also when the loop breaks off.
  TAG4* kept = d4tagSelected(cards);
  const std::string s = start;
  // The lots in the company's lot order, read before anything changes.
  std::vector<long> lots;
  d4tagSelect(cards, d4tag(cards, Company().costByLocation ? "STCRD9" : "STCRD8"));
  for (int rc = d4top(cards); rc == 0 && !d4eof(cards); rc = d4skip(cards, 1)) lots.push_back(d4recNo(cards));
  d4tagSelect(cards, d4tag(cards, "STCRD10"));
  Card c(cards);
  WriteScope save;
  for (long rec : lots) {
    if (save.failed() || d4go(cards, rec) != 0) break;
    std::string ref = FieldBytes(c.f(6));
    // compare throws if the text is shorter than 12 characters, so field 6 must come with its
    // padding. Once changed to "LY*" the text no longer matches, and another run leaves it alone.
    if (ref.compare(12, 3, "LY ") == 0) {
      ref.replace(12, 3, "LY*");
      f4assign(c.f(6), ref.c_str());
      if (save.Write(cards, rec) != 0) break;
    }
    // New-year lots need no restating, and a lot with both return fields at zero has nothing to
    // split off.
    if (c.date() >= s || (c.get(33) == 0 && c.get(32) == 0)) continue;
    const std::string item = c.item();
    // Cards that refer to a lot carry its field 3 and the first three characters of its field 4 at
    // the start of their field 6, 15 characters in all. The item is checked separately.
    const std::string key = FieldBytes(c.f(3)) + FieldBytes(c.f(4)).substr(0, 3) + item;
    // Copied now because the seek below moves the table off the lot, and Card reads whatever is
    // current.
    const double qty = c.get(24), value = c.get(26), retQty = c.get(32), retValue = c.get(33);
    double qa = 0, va = 0;
    // A seek without an exact match returns a positive code and rests on the next key, so rc >= 0
    // lets the loop start and the compare inside ends it.
    for (int rc = d4seek(cards, key.c_str()); rc >= 0 && !d4eof(cards); rc = d4skip(cards, 1)) {
      if (FieldBytes(c.f(6)).compare(0, 15, key, 0, 15) != 0 || c.item() != item) break;
      if (c.date() < s) continue;
      // Kind '5' changes value only; kind '7' takes off both quantity and value, so its sums run
      // negative.
      if (c.kind() == '5') va += c.get(26);
      else if (c.kind() == '7') qa -= c.get(24), va -= c.get(26);
    }
    if (d4go(cards, rec) != 0) break;
    // Takes the new year's share back out of the lot. With quantity 10, returns of -5 in field 32
    // and a new-year card of kind '7' for 3, qa is -3 and q is 10 - 5 + 3 = 8; the -3 stays in
    // field 32.
    const double q = qty + retQty - qa, v = value + retValue - va;
    c.set(24, q);
    c.set(34, q);
    c.set(26, v);
    c.set(35, v);
    c.set(32, qa);
    c.set(33, va);
    if (save.Write(cards, rec) != 0) break;
  }
  d4tagSelect(cards, kept);
  return save.Commit();
}

int DistributeItemValue(CQVData* db) {
  DATA4* items = SelectSTMAS1(*db);
  DATA4* loc = SelectSTLOC1(*db);
  if (items == nullptr || loc == nullptr) return -1;
  WriteScope save;
  for (int rc = d4top(items); rc == 0 && !d4eof(items) && !save.failed(); rc = d4skip(items, 1)) {
    const std::string item = FieldBytes(d4fieldJ(items, 1));
    const double qty = f4double(d4fieldJ(items, 48)), value = f4double(d4fieldJ(items, 50));
    // An item without quantity has no unit value: its locations get 0 and the whole value is left
    // in rest.
    const double unit = qty != 0 ? value / qty : 0;
    double rest = value;
    long home = 0, lastWithStock = 0;
    bool homeHasStock = false;
    std::vector<long> records;
    for (int r = d4seek(loc, item.c_str()); r == 0 && !d4eof(loc); r = d4skip(loc, 1)) {
      if (FieldBytes(d4fieldJ(loc, 1)) != item) break;
      records.push_back(d4recNo(loc));
    }
    for (long rec : records) {
      d4go(loc, rec);
      const double q = f4double(d4fieldJ(loc, 17));
      // Record numbers start at 1, so 0 in home or lastWithStock means none was found. The
      // location code is compared with its padding.
      if (FieldBytes(d4fieldJ(loc, 2)) == "01  ") home = rec, homeHasStock = q != 0;
      if (q != 0) {
        const double v = RoundedAmount(q * unit);
        f4assignDouble(d4fieldJ(loc, 18), v);
        rest -= v;
        lastWithStock = rec;
      } else {
        f4assignDouble(d4fieldJ(loc, 18), 0);
      }
      if (save.Write(loc, rec) != 0) break;
    }
    rest = RoundedAmount(rest);
    // A value of 100.00 over three locations holding 1 each gives 33.33 apiece, and the 0.01 left
    // makes 33.34 at "01". An item with no locations has no target, and nothing is placed.
    const long target = home != 0 && (homeHasStock || lastWithStock == 0) ? home : lastWithStock;
    if (!save.failed() && rest != 0 && target != 0) {
      d4go(loc, target);
      f4assignDouble(d4fieldJ(loc, 18), RoundedAmount(f4double(d4fieldJ(loc, 18)) + rest));
      save.Write(loc, target);
    }
  }
  const int result = save.Commit();
  CloseSTLOC(*db);
  CloseSTMAS(*db);
  return result;
}
