/*
 * Recalculates one stock item in three steps: costing its card lines, rebuilding the period
 * movements of its locations from those lines, and summing the locations into the item.
 * CostEngineDispatch runs the steps in that order, since each reads what the one before has
 * written. The rebuild also checks the lines against their documents and corrects some of them;
 * g_repeat then tells the dispatcher that the costing rested on old figures and that one more
 * round is due. The steps work on the current records of shared tables, so record numbers are
 * collected first and positions are set again after calls that move them.
 */
#include "stock/costengine.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/rounding.h"
#include "base/textutil.h"
#include "data/company.h"
#include "data/periods.h"
#include "data/qvdata.h"
#include "qvtable_aptrn.h"
#include "qvtable_artrn.h"
#include "qvtable_istab.h"
#include "qvtable_stcrd.h"
#include "qvtable_stloc.h"
#include "qvtable_stmas.h"
#include "qvtable_sttrn.h"
#include "stock/cardrecord.h"
#include "stock/fifo.h"
#include "stock/recalc.h"
#include "stock/stockcalc.h"
#include "stock/stockio.h"
#include "stock/stockitems.h"

namespace {

using namespace stockcalc;

// Set when a correction changes what the card pass had used. RebuildPeriodMovements clears it on
// entry, so it speaks for the latest rebuild.
bool g_repeat = false;
// When on, a line whose PSTKCOD link leads nowhere is deleted; when off it is logged and still
// counted. The setting holds until the next SetOrphanRemoval.
bool g_orphanRemoval = false;
// The repeat of an item finds again what its first round wrote to the log.
bool g_quiet = false;

bool ByLocation() { return Company().costByLocation; }

std::string PeriodOneStart() {
  char start[8];
  // Blanks sort before digits, so without period dates no valid date counts as earlier than period
  // 1.
  if (GetPeriodDates(1, start, nullptr) != 0) return std::string(8, ' ');
  return std::string(start, 8);
}

bool ValidDate(const std::string& d) {
  if (d.size() != 8) return false;
  for (char ch : d)
    if (ch < '0' || ch > '9') return false;
  // The day is not measured against the length of the month; a date that passes must still be
  // given a period by GetPeriodOfDate before it is counted.
  int month = (d[4] - '0') * 10 + (d[5] - '0'), day = (d[6] - '0') * 10 + (d[7] - '0');
  return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

// Record numbers of the item's STLOC records, in location order.
std::vector<long> ItemLocations(CQVData* db, const std::string& item) {
  // Numbers are collected rather than the table walked by the callers, because they write and even
  // delete these records on the way. The tag is put back but the position is not, so callers go to
  // a record before using STLOC.
  std::vector<long> out;
  DATA4* loc = db->STLOC_data;
  TAG4* old = d4tagSelected(loc);
  SelectSTLOC1(*db);
  for (int rc = d4seek(loc, item.c_str()); rc == 0 && !d4eof(loc); rc = d4skip(loc, 1)) {
    if (FieldBytes(GetFldSTLOC(*db)->stkcod) != item) break;
    if (!d4deleted(loc)) out.push_back(d4recNo(loc));
  }
  d4tagSelect(loc, old);
  return out;
}

FIELD4* PeriodField(DATA4* loc, const char* stem, int p) {
  char name[16];
  // Periods have two digits in the field names: stem QTY and period 3 give QTY03.
  std::snprintf(name, sizeof name, "%s%02d", stem, p);
  return d4field(loc, name);
}

// A cost source marked as kept ("LY*" or "FIX" after the document key).
bool IsMarked(STCRD_FLD* c) {
  std::string marker = FieldBytes(c->refkey).substr(12, 3);
  return marker == "LY*" || marker == "FIX";
}

bool Seek(DATA4* d, TAG4* tag, const std::string& key) {
  TAG4* old = d4tagSelected(d);
  d4tagSelect(d, tag);
  int rc = d4seek(d, key.c_str());
  bool found = rc == 0 && !d4eof(d);
  // Only the tag goes back. The table stays where the seek left it, so a caller can read the
  // record found.
  d4tagSelect(d, old);
  return found;
}

bool DocumentExists(CQVData* db, DATA4* (*use)(CQVData&), const char* tag, const std::string& doc) {
  DATA4* d = use(*db);
  if (d == nullptr) return false;
  long rec = d4recNo(d);
  bool found = Seek(d, d4tag(d, tag), doc);
  // A miss returns to the old record, but a hit stays on the document. RebuildPeriodMovements
  // depends on that when it reads the kind of the STTRN document.
  if (!found && rec >= 1 && rec <= d4recCount(d)) d4go(d, rec);
  return found;
}

// Whether the factor is the one the item (or the unit's code-table entry)
// gives the line's unit.
bool FactorKnown(CQVData* db, const std::string& unit, double factor) {
  STMAS_FLD* m = GetFldSTMAS(*db);
  const int fd = GetCompanyQuantityDecimals();
  auto same = [&](double known) { return CompareRounded(&known, &factor, fd) == 0; };
  // The first unit code that matches decides, with no second try further down: a line in the
  // item's stock unit must have factor 1 even if the code table has another ratio for that unit.
  if (unit == FieldBytes(m->qucod)) return same(1);
  if (unit == FieldBytes(m->squcod)) return same(f4double(m->sfactor));
  if (unit == FieldBytes(m->pqucod)) return same(f4double(m->pfactor));
  if (unit == FieldBytes(m->cqucod)) return same(f4double(m->cfactor));
  DATA4* tab = UseISTAB(*db);
  if (tab == nullptr) return false;
  if (!Seek(tab, d4tag(tab, "ISTAB1"), "20" + PadText(unit, 4))) return false;
  double ratio = f4double(d4field(tab, "RATIO"));
  return QuantitySign(ratio) > 0 && same(ratio);
}

bool UnitCheckOption(CQVData* db) {
  DATA4* f = db->ISFLD_data;
  if (f == nullptr) return false;
  FIELD4* method = d4field(f, "METHOD");
  return method != nullptr && f4ptr(method)[0] == 'Y';
}

// The period rebuild's totals of one location.
struct LocationRun {
  std::string location;
  long rec = 0;
  // Indexed by period number, 1 to 24; slot 0 stays unused.
  double qty[25] = {}, value[25] = {};
  // The quantity in the location before the next line, which a count line is measured against. It
  // starts from OPNBAL.
  double running = 0;
  std::string lastPurchase, lastSale, lastMove;
};

int FinishLocation(CQVData* db, LocationRun& run, int startPeriod) {
  DATA4* loc = db->STLOC_data;
  // Checking the lines may have moved STLOC, so the location is made current again before its
  // fields are changed.
  if (d4recNo(loc) != run.rec && d4go(loc, run.rec) != 0) return -1;
  STLOC_FLD* l = GetFldSTLOC(*db);
  double q = f4double(l->opnbal), v = f4double(l->opnval);
  for (int p = 1; p <= 24; ++p) {
    FIELD4* fq = PeriodField(loc, "QTY", p);
    FIELD4* fv = PeriodField(loc, "VAL", p);
    // Periods before the start keep their stored figures but still enter the balance. With start
    // period 4, periods 1 to 3 are read and 4 to 24 replaced.
    if (p >= startPeriod) {
      f4assignDouble(fq, Rq(run.qty[p]));
      f4assignDouble(fv, RoundedAmount(run.value[p]));
    }
    // Adds the field just stored, not the raw total, so the balance agrees with the sum of the
    // rounded periods.
    q += f4double(fq);
    v += f4double(fv);
  }
  f4assignDouble(l->locbal, Rq(q));
  // Without costing by location LOCVAL keeps the 0 that the rebuild gave it at its start.
  if (ByLocation()) f4assignDouble(l->locval, RoundedAmount(v));
  f4assignDouble(l->locunitpr, ComputeUnitPrice(f4double(l->locval), f4double(l->locbal)));
  // An empty date means that no such movement was met, and the stored date is kept.
  if (!run.lastPurchase.empty()) SetFieldText(l->lpurdat, run.lastPurchase);
  if (!run.lastSale.empty()) SetFieldText(l->lseldat, run.lastSale);
  if (!run.lastMove.empty()) SetFieldText(l->lmovdat, run.lastMove);
  return StockWrite(loc);
}

// Of several count lines of one item, location and date only the one with
// the greatest document key stays. True when the current line is not it.
bool OutrankedCountLine(CQVData* db, const std::string& key32, const std::string& ownKey) {
  // The search runs on the clone, so the caller's STCRD line stays current and can be deleted
  // straight away.
  DATA4* x = db->STCRDX_data;
  STCRD_FLD* f = reinterpret_cast<STCRD_FLD*>(x->pFld);
  TAG4* old = d4tagSelected(x);
  d4tagSelect(x, d4tag(x, "STCRD2"));
  bool outranked = false;
  for (int rc = d4seek(x, key32.c_str()); rc == 0 && !d4eof(x); rc = d4skip(x, 1)) {
    if (FieldBytes(f->stkcod) + FieldBytes(f->loccod) + FieldBytes(f->docdat) != key32) break;
    if (d4deleted(x) || f4ptr(f->linstat)[0] != '5') continue;
    // The line also meets itself here, but an equal key does not outrank it. Of documents A1 and
    // A2 on one day, A1 is outranked and A2 stays.
    if (FieldBytes(f->docnum) + FieldBytes(f->seqnum) > ownKey) outranked = true;
  }
  d4tagSelect(x, old);
  return outranked;
}

// Works a count line out again against the running quantity before it. 0,
// or -1 when the write failed.
int RecountLine(CQVData* db, double running) {
  STCRD_FLD* c = GetFldSTCRD(*db);
  const int pd = GetCompanyPriceDecimals();
  char code = f4ptr(c->posopr)[0];
  double counted = f4double(c->cntqty), stored = f4double(c->xtrnqty);
  // Without costing by location, a line that already brings the running quantity to the count,
  // with a code that fits its sign, is left alone if its price still holds. A negative quantity is
  // accepted under either count code here.
  if (!ByLocation() && CompareQuantities(running + stored, counted) == 0 &&
      (QuantitySign(stored) >= 0 ? code == ':' : (code == ':' || code == ';'))) {
    bool samePrice = IsMarked(c);
    if (!samePrice) {
      char name[15];
      // The average is passed as 0, so that the price comes from the standard cost or a purchase
      // and not from an average.
      double price = GetCostPrice(db, 0, nullptr, name);
      double unit = f4double(c->unitpr);
      samePrice = CompareRounded(&price, &unit, pd) == 0;
    }
    if (samePrice) {
      if (CompareAmounts(f4double(c->netval), f4double(c->xtrnval)) == 0) return 0;
      f4assignDouble(c->netval, f4double(c->xtrnval));
      return StockWrite(db->STCRD_data);
    }
  }
  // The line carries the signed difference to the count. Counted 50 with 47 running gives 3 and
  // code ':', with 52 running it gives -2 and code ';'.
  double qty = Rq(Rq(counted) - Rq(running));
  double oldValue = f4double(c->xtrnval);
  f4assignDouble(c->trnqty, qty);
  f4assignDouble(c->xtrnqty, qty);
  char newCode;
  if (QuantitySign(qty) >= 0) {
    newCode = ':';
    double price = f4double(c->unitpr);
    if (!IsMarked(c)) {
      char name[15];
      double p = GetCostPrice(db, 0, nullptr, name);
      std::string source = FieldBytes(c->refkey);
      // If the line was priced at standard cost and that cost has changed since, the line keeps
      // its old price and the case is logged. Otherwise the new price and the name of its source
      // are stored together.
      if (source.substr(0, 5) == "STNPR" && std::string(name, 5) == "STNPR" && CompareRounded(&price, &p, pd) != 0) {
        StockRunLog(kLogCountPriceKept, TrimmedRight(FieldBytes(c->stkcod)).c_str(), FieldBytes(c->docdat).c_str(),
                    TrimmedRight(FieldBytes(c->docnum)).c_str(), FieldBytes(c->seqnum).c_str());
      } else {
        price = p;
        SetFieldText(c->refkey, std::string(name, 15));
      }
    }
    double value = RoundedAmount(price * qty);
    f4assignDouble(c->unitpr, price);
    f4assignDouble(c->xunitpr, price);
    f4assignDouble(c->trnval, value);
    f4assignDouble(c->xtrnval, value);
    f4assignDouble(c->netval, value);
  } else {
    // A count below the running quantity gets no price here. Its source is blanked and its stored
    // value stays as it was.
    newCode = ';';
    SetFieldText(c->refkey, std::string(15, ' '));
  }
  // Compared with the figures read at the top, since the card pass ran on those. A new code,
  // quantity or value makes its result out of date.
  if (newCode != code || CompareQuantities(qty, stored) != 0 || CompareAmounts(oldValue, f4double(c->xtrnval)) != 0)
    g_repeat = true;
  f4assignChar(c->posopr, newCode);
  return StockWrite(db->STCRD_data);
}

}  // namespace

bool CostEngineRepeatFlag() { return g_repeat; }
void SetOrphanRemoval(bool on) { g_orphanRemoval = on; }

int RecalcItemCards(CQVData* db, const char* item20, const char* start) {
  std::string item(item20, 20);
  if (SeekAndLockStockItem(db, item.c_str()) != 0) return -1;
  STMAS_FLD* m = GetFldSTMAS(*db);
  if (f4ptr(m->stktyp)[0] != '0') return 0;
  char method = GetItemCostingMethod(db);
  // Without a start date a FIFO item is run from its very first line, as blanks sort before dates,
  // while an average item begins at period 1.
  std::string from = start != nullptr ? std::string(start, 8) : method == 'F' ? std::string(8, ' ') : PeriodOneStart();
  if (method != 'A' && method != 'F') return 0;
  // The layers are rebuilt before a FIFO card is run from its start.
  if (method == 'F' && start == nullptr && FifoPrePass(db, method) != 0) return -1;
  DATA4* cards = db->STCRD_data;
  DATA4* loc = db->STLOC_data;
  STCRD_FLD* c = GetFldSTCRD(*db);
  const bool byLocation = ByLocation();
  TAG4* oldTag = d4tagSelected(cards);
  // The tag must fit the key built below: item, location and date with costing by location, else
  // item and date.
  d4tagSelect(cards, d4tag(cards, byLocation ? "STCRD2" : "STCRD1"));
  int result = 0;
  for (long locRec : ItemLocations(db, item)) {
    if (d4go(loc, locRec) != 0) {
      result = -1;
      break;
    }
    std::string location = FieldBytes(GetFldSTLOC(*db)->loccod);
    std::string key = byLocation ? item + location + from : item + from;
    int rc = d4seek(cards, key.c_str());
    // The seek may stop on a later key when no line has exactly this date, so a near match is
    // accepted and then checked for item, location and date.
    bool found = rc >= 0 && !d4eof(cards) && FieldBytes(c->stkcod) == item &&
                 (!byLocation || FieldBytes(c->loccod) == location) && FieldBytes(c->docdat) >= from;
    if (found) {
      if (StockLockRecord(loc) != 0) {
        result = -1;
        break;
      }
      // The running key and figures are cleared on the location and on the first line, so nothing
      // of an earlier run is left in them when the pass begins.
      SetFieldText(GetFldSTLOC(*db)->runkey, std::string(24, ' '));
      SetFieldText(c->runkey, std::string(24, ' '));
      f4assignDouble(c->runqty, 0);
      f4assignDouble(c->runval, 0);
      StockCardRecord r;
      LoadCardRecord(db, &r);
      int pass =
          method == 'A' ? AverageCardPass(db, kCardRecalc, &r, "DUMY") : FifoCardPass(db, kCardRecalc, &r, "DUMY");
      if (pass == -1) {
        result = -1;
        break;
      }
      // A stock shortage still leaves usable figures, so they are taken over like those of a clean
      // pass. The pass leaves them on the item, and they are copied to the location before the
      // next pass replaces them.
      if (byLocation && (pass == 0 || pass == kMsgStockShortage)) {
        if (d4recNo(loc) != locRec && d4go(loc, locRec) != 0) {
          result = -1;
          break;
        }
        STLOC_FLD* l = GetFldSTLOC(*db);
        if (QuantitySign(f4double(l->locbal)) > 0 && APos(f4double(l->locval)))
          f4assignDouble(l->locunitpr, ComputeUnitPrice(f4double(l->locval), f4double(l->locbal)));
        SetFieldText(l->runkey, FieldBytes(m->mrunkey));
        f4assignDouble(l->runqty, f4double(m->mrembal));
        f4assignDouble(l->runval, f4double(m->mremval));
      }
      if (StockWrite(loc) != 0) {
        result = -1;
        break;
      }
    }
    // Without costing by location the key holds no location, so the first pass covers the lines of
    // the whole item.
    if (!byLocation) break;
  }
  d4tagSelect(cards, oldTag);
  if (result == 0 && StockWrite(db->STMAS_data) != 0) result = -1;
  return result;
}

int RebuildPeriodMovements(CQVData* db, const char* item20, const char* start, long* lastPurchase, long* lastSale) {
  g_repeat = false;
  *lastPurchase = *lastSale = 0;
  std::string item(item20, 20);
  DATA4* cards = db->STCRD_data;
  DATA4* loc = db->STLOC_data;
  STCRD_FLD* c = GetFldSTCRD(*db);
  const bool byLocation = ByLocation();
  const std::string p1 = PeriodOneStart();
  int startPeriod = 1;
  // A start within or before period 1 gives a full rebuild; a later one is rounded down to the
  // beginning of its period, because a period is replaced as a whole.
  if (start != nullptr && std::string(start, 8) > p1) {
    startPeriod = GetPeriodOfDate(std::string(start, 8).c_str());
    if (startPeriod < 1) startPeriod = 1;
  }
  // Count lines can be worked out again only on a full run, since a later start skips the lines
  // that make up the running quantity before them.
  const bool fromStart = startPeriod == 1;
  const char method = GetItemCostingMethod(db);

  // The locations start again from their brought-forward balances.
  std::vector<long> locations = ItemLocations(db, item);
  if (locations.empty()) {
    // An item without a location record gets location 01, so that it has somewhere to hold its
    // balances.
    if (FindOrAddStockLocation(db, (item + "01  ").c_str()) != 0) return -1;
    locations.push_back(d4recNo(loc));
  }
  for (long rec : locations) {
    if (d4go(loc, rec) != 0 || StockLockRecord(loc) != 0) return -1;
    STLOC_FLD* l = GetFldSTLOC(*db);
    // A record with a blank location code is deleted, and the lines without a location are passed
    // over below to match.
    if (FieldBytes(l->loccod) == "    ") {
      if (StockDelete(loc) != 0) return -1;
      continue;
    }
    for (int p = startPeriod; p <= 24; ++p) {
      f4assignDouble(PeriodField(loc, "QTY", p), 0);
      f4assignDouble(PeriodField(loc, "VAL", p), 0);
    }
    f4assignDouble(l->locbal, f4double(l->opnbal));
    f4assignDouble(l->locval, byLocation ? f4double(l->opnval) : 0);
    f4assignDouble(l->locunitpr, ComputeUnitPrice(f4double(l->locval), f4double(l->locbal)));
    // Count dates from period 1 on are taken back. A run from period 1 sets them again from the
    // count lines it meets.
    if (FieldBytes(l->ltakdat) >= p1) SetFieldText(l->ltakdat, std::string(8, ' '));
    if (StockWrite(loc) != 0) return -1;
  }

  // The item's card lines by location and date, taken first: corrections
  // move lines within the order.
  std::vector<long> lines;
  {
    TAG4* old = d4tagSelected(cards);
    d4tagSelect(cards, d4tag(cards, "STCRD2"));
    for (int rc = d4seek(cards, item.c_str()); rc >= 0 && !d4eof(cards); rc = d4skip(cards, 1)) {
      if (std::memcmp(f4ptr(c->stkcod), item.data(), 20) != 0) break;
      if (!d4deleted(cards)) lines.push_back(d4recNo(cards));
    }
    d4tagSelect(cards, old);
  }
  const bool unitOption = UnitCheckOption(db);
  LocationRun run;
  bool open = false;
  std::string lastPurchaseDate, lastSaleDate;
  DATA4* x = db->STCRDX_data;
  for (long rec : lines) {
    if (d4go(cards, rec) != 0) return -1;
    std::string location = FieldBytes(c->loccod), date = FieldBytes(c->docdat), doc = FieldBytes(c->docnum);
    std::string seq = FieldBytes(c->seqnum);
    int code = MovementCodeOf(f4ptr(c->posopr)[0]);
    if (location == "    ") {
      // Codes 12 and 13 may lack a location without a log entry, as they move no stock.
      if (code >= 0 && code <= 11)
        if (!g_quiet) StockRunLog(kLogLineWithoutLocation, TrimmedRight(item).c_str(), date.c_str(), TrimmedRight(doc).c_str());
      continue;
    }
    // The lines come sorted by location, so a change of code means that the previous location is
    // complete and can be written.
    if (!open || location != run.location) {
      if (open && FinishLocation(db, run, startPeriod) != 0) return -1;
      if (FindAndLockStockLocation(db, (item + location).c_str()) != 0) return -1;
      run = LocationRun();
      run.location = location;
      run.rec = d4recNo(loc);
      run.running = f4double(GetFldSTLOC(*db)->opnbal);
      open = true;
      // Puts STCRD back on the line after the location has been found and locked, since its fields
      // are read again below.
      if (d4go(cards, rec) != 0) return -1;
    }
    if (!ValidDate(date)) {
      if (!g_quiet) StockRunLog(kLogInvalidDate, TrimmedRight(item).c_str(), date.c_str(), TrimmedRight(doc).c_str());
      continue;
    }
    // Earlier lines are taken as part of the opening balance, from which the running quantity
    // starts.
    if (date < p1) continue;
    int p = GetPeriodOfDate(date.c_str());
    if (p < 1) {
      if (!g_quiet) StockRunLog(kLogInvalidDate, TrimmedRight(item).c_str(), date.c_str(), TrimmedRight(doc).c_str());
      continue;
    }
    if (p < startPeriod) continue;
    const bool countLine = f4ptr(c->linstat)[0] == '5';
    if (countLine && fromStart) {
      if (OutrankedCountLine(db, item + location + date, doc + seq)) {
        if (StockDelete(cards) != 0) return -1;
        g_repeat = true;
        continue;
      }
      if (d4recNo(loc) != run.rec && d4go(loc, run.rec) != 0) return -1;
      SetFieldText(GetFldSTLOC(*db)->ltakdat, date);
      if (RecountLine(db, Rq(run.running)) != 0) return -1;
      // The recount may have turned ':' into ';' or back, and the steps below must go by the new
      // code.
      code = MovementCodeOf(f4ptr(c->posopr)[0]);
    }
    static const std::string kNoLink(20, ' ');
    const std::string link = FieldBytes(c->pstkcod);
    if (link != kNoLink) {
      // The line that PSTKCOD points to is looked for in the same document, under the same
      // sequence number. The clone is used so that the current line is not lost.
      if (!Seek(x, d4tag(x, "STCRD5"), doc + seq + link) || d4deleted(x)) {
        if (g_orphanRemoval) {
          if (StockDelete(cards) != 0) return -1;
          // The deleted line is left out of the period totals as well.
          continue;
        }
        if (!g_quiet)
          StockRunLog(kLogSetLineMissing, TrimmedRight(item).c_str(), date.c_str(), TrimmedRight(doc).c_str(), seq.c_str(),
                      TrimmedRight(link).c_str());
      }
    }
    // The line against its document.
    {
      bool found;
      if (code == kMovePurchase || code == kMovePurchaseReturn) {
        found = DocumentExists(db, UseAPTRN, "APTRN1", doc);
      } else if (code == kMoveSalesReturn || code == kMoveSale || code == kMoveNoStock || code == kMoveLedgerOnly) {
        found = DocumentExists(db, UseARTRN, "ARTRN1", doc);
      } else {
        found = DocumentExists(db, UseSTTRN, "STTRN1", doc);
        if (found) {
          char kind = f4ptr(GetFldSTTRN(*db)->posopr)[0];
          char own = f4ptr(c->posopr)[0];
          if (kind == '8' && !countLine) {
            // In a document of kind '8' the sign of the entered quantity decides: -4 stays an
            // adjustment with code 8, 6 becomes a receipt with code 1.
            char want = QuantitySign(f4double(c->trnqty)) < 0 ? '8' : '1';
            if (own != want) {
              f4assignChar(c->posopr, want);
              // A receipt is worth what was entered, as a document writes it.
              if (want == '1') {
                f4assignDouble(c->xtrnval, f4double(c->netval));
                f4assignDouble(c->xunitpr, ComputeUnitPrice(f4double(c->netval), f4double(c->xtrnqty)));
              }
              if (StockWrite(cards) != 0) return -1;
              g_repeat = true;
              // The rest of this round must treat the line by its new code, as the sign and the
              // value check depend on it.
              code = MovementCodeOf(want);
            }
          } else if (kind != '8' && own != kind && own != '3' && own != ';') {
            if (!g_quiet)
              StockRunLog(kLogCodeNotDocumentKind, TrimmedRight(item).c_str(), date.c_str(), TrimmedRight(doc).c_str(), seq.c_str());
          }
        } else if (code == kMoveValueAdjust) {
          // A value adjustment that has no stock document may belong to one in APTRN, so that
          // table is tried before the document is reported missing.
          found = DocumentExists(db, UseAPTRN, "APTRN1", doc);
        }
      }
      if (!found && !g_quiet) StockRunLog(kLogDocumentMissing, TrimmedRight(item).c_str(), date.c_str(), TrimmedRight(doc).c_str());
    }
    const bool goods = f4ptr(c->retstk)[0] == 'Y';
    const int sign = GetMovementSign(code);
    // Units: lines that move no goods carry no stock quantity.
    if (f4ptr(c->retstk)[0] != 'N' && sign != 0 && !countLine &&
        !((code == kMoveSalesReturn || code == kMovePurchaseReturn) && !goods)) {
      double factor = f4double(c->tfactor);
      std::string unit = FieldBytes(c->tqucod);
      if (unitOption && link == kNoLink && !FactorKnown(db, unit, factor)) {
        const int qd = GetCompanyQuantityDecimals();
        if (!g_quiet)
          StockRunLog(kLogUnitFactor, TrimmedRight(item).c_str(), date.c_str(), TrimmedRight(doc).c_str(), seq.c_str(),
                      FixedText(f4double(c->trnqty), qd).c_str(), unit.c_str(), FixedText(factor, 6).c_str());
      }
      // Most lines are in stock units: nothing to round then.
      double entered = f4double(c->trnqty), stored = f4double(c->xtrnqty);
      // The stock quantity is the entered one times the factor: 3 at factor 12 gives 36.
      double expected = factor == 1.0 ? entered : Rq(entered * factor);
      // The exact comparison comes first to save the rounding for lines that agree.
      if (stored != expected && CompareQuantities(stored, expected) != 0) {
        // An outgoing line is corrected and calls for another round; an incoming one keeps its
        // quantity and is just logged.
        if (sign < 0) {
          f4assignDouble(c->xtrnqty, expected);
          if (StockWrite(cards) != 0) return -1;
          g_repeat = true;
        } else {
          if (!g_quiet)
            StockRunLog(kLogQuantityNotUnits, TrimmedRight(item).c_str(), date.c_str(), TrimmedRight(doc).c_str(), seq.c_str());
        }
      }
    }
    // Read after the corrections above, because a line turned into a receipt has just been given a
    // new value.
    double value26 = f4double(c->xtrnval);
    // A purchase should carry its net value and not be negative, a receipt its entered value.
    // Differences are logged and the stored value is still used.
    if ((code == kMovePurchase && value26 != f4double(c->netval) &&
         (CompareAmounts(value26, f4double(c->netval)) != 0 || GetAmountSign(&value26) < 0)) ||
        (code == kMovePurchase && value26 < 0 && GetAmountSign(&value26) < 0) ||
        (code == kMoveReceipt && value26 != f4double(c->trnval) && CompareAmounts(value26, f4double(c->trnval)) != 0))
      if (!g_quiet) StockRunLog(kLogIncomingValue, TrimmedRight(item).c_str(), date.c_str(), TrimmedRight(doc).c_str(), seq.c_str());

    // The period movement.
    // Stored values carry their decimals already: the sums are rounded once,
    // when the location is written.
    double q = f4double(c->xtrnqty), v = value26, dq = 0, dv = 0;
    switch (code) {
      case kMovePurchase:
      case kMoveReceipt:
      case kMoveQuantityAdjust:
      case kMoveCountIn:
      case kMoveCountOut:
        // Adjustments and counts already carry their sign, so they are added as they are: a count
        // line of -2 lowers the balance. Issues and sales are stored positive and subtracted
        // below.
        dq = q, dv = v;
        break;
      case kMoveSalesReturn:
        // A sales return that brings no goods back changes neither quantity nor value.
        if (goods) dq = q, dv = v;
        break;
      case kMoveTransferIn:
        dq = q;
        // Without costing by location a transfer moves quantity between locations but leaves the
        // value of the item alone.
        if (byLocation) dv = v;
        break;
      case kMoveTransferOut:
        dq = -q;
        if (byLocation) dv = -v;
        break;
      case kMoveIssue:
      case kMovePurchaseReturn:
      case kMoveSale:
        dq = -q, dv = -v;
        break;
      case kMoveValueAdjust:
        dv = v;
        break;
      default:
        break;
    }
    // For an average item RETVAL counts on top of the value of an incoming line, under the same
    // condition on returned goods as above.
    if (method == 'A' && sign > 0 && (code != kMoveSalesReturn || goods)) dv += f4double(c->retval);
    run.qty[p] += dq;
    run.value[p] += dv;
    if (fromStart) run.running += dq;
    if (run.lastMove.empty() || date > run.lastMove) run.lastMove = date;
    if (code == kMovePurchase) {
      if (run.lastPurchase.empty() || date > run.lastPurchase) run.lastPurchase = date;
      // On equal dates the line read later wins. The dates run across the locations, so the record
      // number ends up as the item's latest purchase.
      if (date >= lastPurchaseDate) lastPurchaseDate = date, *lastPurchase = rec;
    } else if (code == kMoveSale) {
      if (run.lastSale.empty() || date > run.lastSale) run.lastSale = date;
      if (date >= lastSaleDate) lastSaleDate = date, *lastSale = rec;
    }
  }
  // No change of location follows the last one, so it is written here.
  if (open && FinishLocation(db, run, startPeriod) != 0) return -1;
  return 0;
}

int RebuildItemTotals(CQVData* db, const char* item20, long lastPurchase, long lastSale) {
  std::string item(item20, 20);
  if (SeekAndLockStockItem(db, item.c_str()) != 0) return -1;
  DATA4* loc = db->STLOC_data;
  double q = 0, v = 0;
  std::string purchase, sale, move;
  auto later = [](std::string& best, const std::string& d) {
    // Blank dates are left out, so a location without such a movement cannot affect the item's
    // date.
    if (d != std::string(8, ' ') && d > best) best = d;
  };
  for (long rec : ItemLocations(db, item)) {
    if (d4go(loc, rec) != 0) return -1;
    STLOC_FLD* l = GetFldSTLOC(*db);
    // The periods are summed again rather than LOCBAL and LOCVAL, because LOCVAL holds no value
    // when costing is not by location.
    q += f4double(l->opnbal);
    v += f4double(l->opnval);
    for (int p = 1; p <= 24; ++p) {
      q += f4double(PeriodField(loc, "QTY", p));
      v += f4double(PeriodField(loc, "VAL", p));
    }
    later(purchase, FieldBytes(l->lpurdat));
    later(sale, FieldBytes(l->lseldat));
    later(move, FieldBytes(l->lmovdat));
  }
  STMAS_FLD* m = GetFldSTMAS(*db);
  if (!purchase.empty()) SetFieldText(m->lpurdat, purchase);
  if (!sale.empty()) SetFieldText(m->lseldat, sale);
  if (!move.empty()) SetFieldText(m->lmovdat, move);
  DATA4* x = db->STCRDX_data;
  STCRD_FLD* xf = reinterpret_cast<STCRD_FLD*>(x->pFld);
  auto copyLast = [&](long rec, FIELD4* unit, FIELD4* factor, FIELD4* price, FIELD4* disc) {
    if (rec <= 0 || d4go(x, rec) != 0) return;
    double p = f4double(xf->unitpr);
    // A last line without a positive price leaves the item's stored unit, factor, price and
    // discount as a set. So does record number 0, which means that no line was found.
    if (!APos(p)) return;
    SetFieldText(unit, FieldBytes(xf->tqucod));
    f4assignDouble(factor, f4double(xf->tfactor));
    f4assignDouble(price, p);
    SetFieldText(disc, FieldBytes(xf->disc));
  };
  copyLast(lastPurchase, m->lpurqu, m->lpurfac, m->lpurpr, m->lpdisc);
  copyLast(lastSale, m->lsellqu, m->lsellfac, m->lsellpr, m->lsdisc);
  f4assignDouble(m->totbal, Rq(q));
  f4assignDouble(m->totval, RoundedAmount(v));
  // Worked from the rounded totals, so the unit price agrees with the quantity and value stored
  // beside it.
  f4assignDouble(m->unitpr, ComputeUnitPrice(RoundedAmount(v), Rq(q)));
  return StockWrite(db->STMAS_data);
}

int CostEngineDispatch(CQVData* db, int mode, const char* start) {
  DATA4* items = db->STMAS_data;
  if (items == nullptr || d4recNo(items) < 1 || d4eof(items)) return -1;
  // A copy of the code, because the steps move STMAS and write its buffer.
  std::string item = FieldBytes(GetFldSTMAS(*db)->stkcod);
  long purchase = 0, sale = 0;
  auto round = [&](int m) -> int {
    // Mode 0 runs the three steps, mode 1 leaves out the card pass and mode 2 just sums the item.
    // Without a rebuild the last record numbers are 0, which keeps the item's last price data.
    if (m == 0 && RecalcItemCards(db, item.c_str(), start) != 0) return -1;
    if (m <= 1 && RebuildPeriodMovements(db, item.c_str(), start, &purchase, &sale) != 0) return -1;
    return RebuildItemTotals(db, item.c_str(), m <= 1 ? purchase : 0, m <= 1 ? sale : 0);
  };
  switch (mode) {
    case 0:
    case 1:
    case 2: {
      if (round(mode) != 0) return -1;
      if (!g_repeat) return 0;
      SetFieldText(GetFldSTMAS(*db)->mrunkey, PadText("***", 24));
      g_quiet = true;
      // The second round begins with the card pass whatever the mode was, as the corrected lines
      // must be costed again. The flag is not tested afterwards, so there is at most one repeat.
      int rc = round(0);
      g_quiet = false;
      return rc;
    }
    case 10:
      // Modes 10 to 12 run a single step without a repeat; a caller that needs one can ask
      // CostEngineRepeatFlag after mode 11.
      return RecalcItemCards(db, item.c_str(), start);
    case 11:
      return RebuildPeriodMovements(db, item.c_str(), start, &purchase, &sale);
    case 12:
      return RebuildItemTotals(db, item.c_str(), 0, 0);
    default:
      return 0;
  }
}
