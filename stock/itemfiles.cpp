/*
 * Checks, saves and deletes stock items together with the records that hang on them: locations,
 * opening lots, set lines, reorder lines, price entries and account sets. The input is mostly the
 * current record buffers of the handles in CQVData, so callers position the tables and fill the
 * buffers first. Writes that belong together share a WriteScope: a failed step calls Fail, and the
 * result of Commit decides what is reported. An opening balance stands on the item, on its
 * locations and, for FIFO items, in dated lots; CheckBalanceForward compares them, and
 * SaveLocationOpening carries a location's change to the item.
 */
#include "stock/itemfiles.h"

#include <cstring>
#include <string>
#include <vector>

#include "base/messages.h"
#include "base/rounding.h"
#include "base/textutil.h"
#include "data/actlog.h"
#include "data/company.h"
#include "data/periods.h"
#include "data/qvdata.h"
#include "data/recordlock.h"
#include "data/writescope.h"
#include "forms/remarks.h"
#include "forms/sharedcallbacks.h"
#include "qvtable_isacc.h"
#include "qvtable_isfld.h"
#include "qvtable_stbom.h"
#include "qvtable_stcrd.h"
#include "qvtable_stloc.h"
#include "qvtable_stmas.h"
#include "qvtable_stmin.h"
#include "qvtable_stpri.h"
#include "stock/cardrecord.h"
#include "stock/recalc.h"
#include "stock/recalcstock.h"
#include "stock/stockcalc.h"
#include "stock/stockio.h"

namespace {

using namespace stockcalc;

// Padded to four characters, because it is compared with the whole location field and joined to
// the item code as a seek key.
const char kMainLocation[] = "01  ";

// A tag chosen for a walk and given back when the walk ends.
class TagKeeper {
 public:
  // Remembers the selected tag before the body changes it. Only the tag is given back; the record
  // position stays where the walk ends.
  TagKeeper(DATA4* d, const char* tag) : d_(d), old_(d4tagSelected(d)) { d4tagSelect(d, d4tag(d, tag)); }
  ~TagKeeper() { d4tagSelect(d_, old_); }
  TagKeeper(const TagKeeper&) = delete;
  TagKeeper& operator=(const TagKeeper&) = delete;

 private:
  DATA4* d_;
  TAG4* old_;
};

// The record numbers of the tag's entries whose leading field keyField is
// key (deleted records are not on the tags).
std::vector<long> RecordsWithKey(DATA4* d, const char* tag, const std::string& key, const char* keyField = "STKCOD") {
  // The numbers are gathered first and the records visited later, so a caller that deletes them
  // does not disturb the index walk.
  std::vector<long> out;
  TagKeeper keep(d, tag);
  FIELD4* f = d4field(d, keyField);
  // d4seek answers 2 when it stops on the next higher key and 3 at end of file. The near miss
  // enters the loop and is turned away by the key comparison.
  for (int rc = d4seek(d, key.c_str()); rc >= 0 && rc != 3 && !d4eof(d); rc = d4skip(d, 1)) {
    if (FieldBytes(f) != key) break;
    out.push_back(d4recNo(d));
  }
  return out;
}


// Looks up the set under 'S' plus its four-character code; a missing table or set counts as not
// FIFO. The seek moves the ISACC record, which is not put back.
bool FifoMethodOf(CQVData* db, const std::string& set) {
  DATA4* sets = db->ISACC_data;
  if (sets == nullptr) return false;
  TagKeeper keep(sets, "ISACC1");
  if (d4seek(sets, ("S" + PadText(set, 4)).c_str()) != 0) return false;
  return FieldBytes(GetFldISACC(*db)->method)[0] == 'F';
}

double UnitCost(double value, double qty) { return ComputeUnitPrice(value, qty); }

bool QDiffers(double a, double b) { return CompareQuantities(a, b) != 0; }
bool ADiffers(double a, double b) { return CompareAmounts(a, b) != 0; }

// The lots of key (item, or item + location) dated before the period start,
// summed on the card's second handle: tag 8 by item, 9 by item and location.
void SumLots(CQVData* db, const std::string& key, double* qty, double* value) {
  *qty = 0;
  *value = 0;
  // Without the second card handle both sums stay 0.
  DATA4* x = db->STCRDX_data;
  if (x == nullptr) return;
  const std::string start = FirstPeriodStart();
  // An item code is 20 characters and a location 4, so a key of 24 selects the tag by item and
  // location, and one of 20 the tag by item.
  TagKeeper keep(x, key.size() > 20 ? "STCRD9" : "STCRD8");
  STCRD_FLD* f = Fields(x);
  for (int rc = d4seek(x, key.c_str()); rc >= 0 && rc != 3 && !d4eof(x); rc = d4skip(x, 1)) {
    std::string k = FieldBytes(f->stkcod);
    if (key.size() > 20) k += FieldBytes(f->loccod);
    if (k != key) break;
    // Leaving the loop here, instead of skipping the card, needs the tag to run by date within one
    // key.
    if (FieldBytes(f->docdat) >= start) break;
    // Deleted cards and those whose posopr sorts below '0' do not count; AddOpeningLot stores its
    // lots with "1".
    if (d4deleted(x) || f4ptr(f->posopr)[0] < '0') continue;
    *qty += f4double(f->xtrnqty);
    *value += f4double(f->xtrnval);
  }
}

}  // namespace

// ---------------------------------------------------------------------------

const char* FindStockMinRecord(CQVData* db) {
  // Moves STMIN to the reorder line in force for the current location. ":" means a line was found;
  // "}" means there is none, and the buffer, if the table is open, has been blanked.
  DATA4* lines = UseSTMIN(*db);
  DATA4* locs = db->STLOC_data;
  if (lines == nullptr || locs == nullptr) {
    if (lines != nullptr) d4blank(lines);
    return "}";
  }
  const std::string key = FieldBytes(GetFldSTLOC(*db)->stkcod) + FieldBytes(GetFldSTLOC(*db)->loccod);
  // Five blanks sort before any month and day, so without a usable date only a line with a blank
  // begday can count as begun.
  std::string day = "     ";
  if (DATA4* scope = UseISFLD(*db); scope != nullptr) {
    std::string date = FieldBytes(GetFldISFLD(*db)->asdate);
    // The date 20240315 becomes "03/15", the form begday is compared in.
    if (TrimmedFieldText(date).size() == 8) day = date.substr(4, 2) + "/" + date.substr(6, 2);
  }
  STMIN_FLD* f = GetFldSTMIN(*db);
  d4tagSelect(lines, d4tag(lines, "STMIN1"));
  long inForce = 0, last = 0;
  for (int rc = d4seek(lines, key.c_str()); rc >= 0 && rc != 3 && !d4eof(lines); rc = d4skip(lines, 1)) {
    if (FieldBytes(f->stkcod) + FieldBytes(f->loccod) != key) break;
    last = d4recNo(lines);
    if (FieldBytes(f->begday) <= day) inForce = last;
  }
  if (last == 0) {
    d4blank(lines);
    return "}";
  }
  // When no line has begun yet this year, the last one still runs from the year before. With lines
  // from 03/01 and 10/01, the day 05/20 takes the first, 12/15 the second, and 01/10 also the
  // second.
  d4go(lines, inForce != 0 ? inForce : last);
  return ":";
}

// Reads the month from the first two characters and the day from the fourth and fifth. February
// has 29 days here because the text carries no year.
bool IsValidSeasonDay(const std::string& text) {
  static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Blanks are skipped, so " 3" and "3 " both give 3. An empty pair gives 0 and any other
  // character -1, and the range checks refuse both.
  auto number = [&](size_t at) {
    int n = 0;
    bool any = false;
    for (size_t i = at; i < at + 2 && i < text.size(); ++i) {
      char c = text[i];
      if (c == ' ') continue;
      if (c < '0' || c > '9') return -1;
      n = n * 10 + (c - '0');
      any = true;
    }
    return any ? n : 0;
  };
  if (text.size() < 5) return false;
  const int month = number(0), day = number(3);
  if (month < 1 || month > 12) return false;
  return day >= 1 && day <= kDays[month - 1];
}

// The method belongs to the item's account set, not to the item. An item whose set cannot be found
// is treated as 'A'.
char ItemCostMethod(CQVData* db) {
  if (db->STMAS_data == nullptr) return 'A';
  return FifoMethodOf(db, FieldBytes(GetFldSTMAS(*db)->acccod)) ? 'F' : 'A';
}

int ItemAccountSetFilter(void* data) {
  DATA4* sets = static_cast<DATA4*>(data);
  if (sets == nullptr) return 30;
  // A METHOD beginning with '-' marks a set that belongs to a single item, as
  // MaintainItemAccountSet writes it; such a set gets its own answer.
  return FieldBytes(d4field(sets, "METHOD"))[0] == '-' ? 40 : 30;
}

// If the period dates cannot be had, the result is eight blanks. Every card date sorts at or after
// that, so SumLots then stops at the first card and gives 0.
std::string FirstPeriodStart() {
  char start[9] = {0};
  if (GetPeriodDates(1, start, nullptr) != 0) return std::string(8, ' ');
  return std::string(start, 8);
}

// Returns 0 when the balances agree, otherwise the number of the first message that applies. With
// show set, the messages are displayed too, and the walk goes on to report further locations.
int CheckBalanceForward(CQVData* db, int show) {
  DATA4* locs = db->STLOC_data;
  if (db->STMAS_data == nullptr || locs == nullptr) return 0;
  STMAS_FLD* item = GetFldSTMAS(*db);
  const std::string code = FieldBytes(item->stkcod);
  const double q0 = f4double(item->opnbal), v0 = f4double(item->opnval);
  if (GetAmountSign(&q0) < 0 || GetAmountSign(&v0) < 0) {
    if (show) ShowErrorBox(kMsgOpeningNegative, TrimmedFieldText(code).c_str());
    return kMsgOpeningNegative;
  }
  const bool fifo = ItemCostMethod(db) == 'F';
  const bool perLocation = Company().costByLocation;
  const long locRec = d4recNo(locs);
  double sq = 0, sv = 0;
  int error = 0;
  bool any = false;
  {
    TagKeeper keep(locs, "STLOC1");
    STLOC_FLD* l = GetFldSTLOC(*db);
    for (int rc = d4seek(locs, code.c_str()); rc >= 0 && rc != 3 && !d4eof(locs); rc = d4skip(locs, 1)) {
      if (FieldBytes(l->stkcod) != code) break;
      any = true;
      const double q = f4double(l->opnbal), v = f4double(l->opnval);
      sq += q;
      sv += v;
      const std::string location = FieldBytes(l->loccod);
      if (GetAmountSign(&q) < 0 || GetAmountSign(&v) < 0) {
        if (error == 0) error = kMsgLocationOpeningNegative;
        if (show) ShowErrorBox(kMsgLocationOpeningNegative, TrimmedFieldText(code).c_str(), location.c_str());
        // A location with a negative opening is not compared with its lots as well, but its
        // figures are already in the sums.
        continue;
      }
      // With cost by location each location must match its own lots; without it, the lots are
      // compared once below with the sum of all locations.
      if (fifo && perLocation) {
        double lq, lv;
        SumLots(db, code + location, &lq, &lv);
        if (QDiffers(lq, q) || ADiffers(lv, v)) {
          if (error == 0) error = kMsgLotsDiffer;
          // Without messages one difference settles the answer, so the remaining locations need
          // not be read.
          if (!show) break;
          ShowErrorBox(kMsgLotsDiffer, TrimmedFieldText(code).c_str(), location.c_str());
        }
      }
    }
  }
  GoBackTo(locs, locRec);
  if (!any) {
    // Only an item of type '0' must have a location; for other types none at all is in order.
    if (f4ptr(item->stktyp)[0] != '0') return 0;
    if (show) ShowErrorBox(kMsgItemWithoutLocation, TrimmedFieldText(code).c_str());
    return kMsgItemWithoutLocation;
  }
  if (error != 0) return error;
  if (fifo && !perLocation) {
    double lq, lv;
    SumLots(db, code, &lq, &lv);
    if (QDiffers(lq, sq) || ADiffers(lv, sv)) {
      if (show) ShowErrorBox(kMsgLotsDiffer, TrimmedFieldText(code).c_str(), "ALL ");
      return kMsgLotsDiffer;
    }
  }
  // Last comes the item itself: locations of 6 and 4 pieces agree with an item opening of 10,
  // while 6 and 3 give kMsgOpeningDiffers.
  if (!QDiffers(sq, q0) && !ADiffers(sv, v0)) {
    if (show) ShowWarningBox(kMsgBalanceForwardInOrder, TrimmedFieldText(code).c_str());
    return 0;
  }
  if (show) ShowErrorBox(kMsgOpeningDiffers, TrimmedFieldText(code).c_str());
  return kMsgOpeningDiffers;
}

// ---------------------------------------------------------------------------
// Locations grid.

int SaveLocationOpening(CQVData* db, bool adding, double oldQty, double oldValue) {
  // Stores the location in the buffer and carries the change of its opening to the item. The
  // caller passes the opening as it was before the edit, since the buffer already holds the new
  // one.
  DATA4* locs = db->STLOC_data;
  DATA4* items = db->STMAS_data;
  if (locs == nullptr || items == nullptr) return -1;
  STLOC_FLD* l = GetFldSTLOC(*db);
  STMAS_FLD* m = GetFldSTMAS(*db);
  // An opening raised from 10 to 15 gives dq = 5, and a current balance of 12 then becomes 17 on
  // the location, with 5 more on the item.
  const double dq = Rq(f4double(l->opnbal) - oldQty), dv = RoundedAmount(f4double(l->opnval) - oldValue);
  const long locRec = adding ? 0 : d4recNo(locs);
  WriteScope save;
  // An unchanged opening leaves the item alone, and only the location record is written.
  if (!QZero(dq) || !AZero(dv)) {
    // The lock comes before the item is read again, so that the differences are added to the
    // balances the file holds now.
    if (StockLockRecord(items) != 0) {
      save.Fail();
      save.Commit();
      return -1;
    }
    d4go(items, d4recNo(items));
    SetFieldText(l->runkey, "");
    if (adding) {
      // A new location has no movements yet, so its current balance is its opening balance.
      f4assignDouble(l->locbal, f4double(l->opnbal));
      f4assignDouble(l->locval, f4double(l->opnval));
    } else {
      f4assignDouble(l->locbal, Rq(f4double(l->locbal) + dq));
      f4assignDouble(l->locval, RoundedAmount(f4double(l->locval) + dv));
    }
    f4assignDouble(l->locunitpr, UnitCost(f4double(l->locval), f4double(l->locbal)));
    if (!Company().costByLocation) {
      // Without cost by location a location carries quantities only, as
      // the recalculation leaves it: the value lives on the item.
      f4blank(l->locval);
      f4blank(l->locunitpr);
    }
    SetFieldText(m->mrunkey, "");
    f4assignDouble(m->opnbal, Rq(f4double(m->opnbal) + dq));
    f4assignDouble(m->totbal, Rq(f4double(m->totbal) + dq));
    f4assignDouble(m->opnval, RoundedAmount(f4double(m->opnval) + dv));
    f4assignDouble(m->totval, RoundedAmount(f4double(m->totval) + dv));
    f4assignDouble(m->unitpr, UnitCost(f4double(m->totval), f4double(m->totbal)));
    StampStmasUser(db);
    if (save.Write(items, d4recNo(items)) != 0) save.Fail();
  }
  // The location is written only if the item went through, and both are in one save, so the totals
  // and the location stay in step.
  if (!save.failed() && save.Write(locs, locRec) != 0) save.Fail();
  if (save.Commit() != 0) {
    ShowErrorBox(kMsgStockNotWritten, TrimmedFieldText(FieldBytes(m->stkcod)).c_str());
    return -1;
  }
  return 0;
}

// Returns 0 when the location is gone and -1 otherwise. A refusal is shown here, with the first
// reason that applies: main location, stock, opening balance, then movements.
int DeleteItemLocation(CQVData* db) {
  DATA4* locs = db->STLOC_data;
  DATA4* items = db->STMAS_data;
  if (locs == nullptr || items == nullptr) return -1;
  STLOC_FLD* l = GetFldSTLOC(*db);
  STMAS_FLD* m = GetFldSTMAS(*db);
  const std::string code = FieldBytes(l->stkcod), location = FieldBytes(l->loccod);
  int error = 0;
  if (location == kMainLocation) {
    error = kMsgMainLocationKept;
  } else if (!QZero(f4double(l->locbal)) || !AZero(f4double(l->locval))) {
    error = kMsgLocationHoldsStock;
  } else if (!QZero(f4double(l->opnbal)) || !AZero(f4double(l->opnval))) {
    error = kMsgLocationHasOpening;
  } else {
    for (int k = 0; k < 24 && error == 0; ++k) {
      char q[8], v[8];
      // k runs from 0 to 23 and names the columns QTY01 to QTY24 and VAL01 to VAL24.
      std::snprintf(q, sizeof q, "QTY%02d", k + 1);
      std::snprintf(v, sizeof v, "VAL%02d", k + 1);
      if (!QZero(f4double(d4field(locs, q))) || !AZero(f4double(d4field(locs, v)))) error = kMsgLocationHasMovements;
    }
  }
  const long rec = d4recNo(locs);
  if (error != 0) {
    // A second record of the same item and location may always go.
    bool duplicate = false;
    {
      TagKeeper keep(locs, "STLOC1");
      // Looks one entry back on the tag, so of two equal records the first is still refused and
      // the second may go.
      if (d4go(locs, rec) == 0 && d4skip(locs, -1) == 0 && !d4bof(locs))
        duplicate = FieldBytes(l->stkcod) == code && FieldBytes(l->loccod) == location;
    }
    d4go(locs, rec);
    if (!duplicate) {
      ShowErrorBox(error, TrimmedFieldText(code).c_str(), location.c_str());
      return -1;
    }
  }
  // For an ordinary location these are zero, since a balance would have been refused above; for a
  // duplicate they are what must come off the item's totals.
  const double qty = f4double(l->locbal), value = f4double(l->locval);
  WriteScope save;
  if (StockLockRecord(items) != 0) {
    save.Fail();
  } else {
    d4go(items, d4recNo(items));
    SetFieldText(m->mrunkey, "");
    f4assignDouble(m->totbal, Rq(f4double(m->totbal) - qty));
    f4assignDouble(m->totval, RoundedAmount(f4double(m->totval) - value));
    f4assignDouble(m->unitpr, UnitCost(f4double(m->totval), f4double(m->totbal)));
    StampStmasUser(db);
    // The item is written first; then the location is gone to by number again before it is
    // deleted.
    if (save.Write(items, d4recNo(items)) != 0 || d4go(locs, rec) != 0 || save.Delete(locs) != 0) save.Fail();
  }
  if (save.Commit() != 0) {
    ShowErrorBox(kMsgStockNotWritten, TrimmedFieldText(code).c_str());
    return -1;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Deleting and saving an item.

namespace {

// The locations and set lines of the item: checked, and deleted in the
// delete pass (inside the caller's save). 0 or the refusal with the
// location it concerns.
int CheckItemLocationsAndSets(CQVData* db, WriteScope* save, const std::string& code, std::string* where) {
  DATA4* locs = db->STLOC_data;
  STLOC_FLD* l = GetFldSTLOC(*db);
  // The list was built beforehand, so deleting in this loop cannot make it miss a location.
  for (long rec : RecordsWithKey(locs, "STLOC1", code)) {
    d4go(locs, rec);
    if (FieldBytes(l->stkcod) != code) break;
    *where = FieldBytes(l->loccod);
    // where already names this location, so each refusal below can be reported with it. It is set
    // back to blanks before the set lines, which have no location to show.
    if (!QZero(f4double(l->locbal))) return kMsgLocationHoldsStock;
    if (StockLockRecord(locs) != 0) return kMsgLocationLocked;
    // The record is read again once it is locked, so the opening and the 24 period columns are
    // tested on the stored figures.
    d4go(locs, rec);
    if (!QZero(f4double(l->opnbal)) || !AZero(f4double(l->opnval))) return kMsgLocationHasOpening;
    for (int k = 0; k < 24; ++k) {
      char q[8], v[8];
      std::snprintf(q, sizeof q, "QTY%02d", k + 1);
      std::snprintf(v, sizeof v, "VAL%02d", k + 1);
      if (!QZero(f4double(d4field(locs, q))) || !AZero(f4double(d4field(locs, v)))) return kMsgLocationHasMovements;
    }
    // A later location may still refuse after this delete; the caller then fails the save that
    // holds them all. With a null save the function only checks and locks.
    if (save != nullptr && save->Delete(locs) != 0) return -1;
  }
  where->assign(4, ' ');
  DATA4* sets = db->STBOM_data;
  if (sets == nullptr) return 0;
  for (long rec : RecordsWithKey(sets, "STBOM2", code)) {
    d4go(sets, rec);
    if (FieldBytes(GetFldSTBOM(*db)->stkcod) != code) break;
    if (StockLockRecord(sets) != 0) return kMsgSetLineLocked;
    if (save != nullptr && save->Delete(sets) != 0) return -1;
  }
  return 0;
}

// Each record is locked before it is deleted, and the first failure ends the loop with false. A
// table that is not open counts as having no lines.
bool DeleteLinesOf(WriteScope& save, DATA4* d, const char* tag, const std::string& code) {
  if (d == nullptr) return true;
  for (long rec : RecordsWithKey(d, tag, code)) {
    d4go(d, rec);
    if (FieldBytes(d4field(d, "STKCOD")) != code) break;
    if (StockLockRecord(d) != 0 || save.Delete(d) != 0) return false;
  }
  return true;
}

}  // namespace

// Returns 0, a positive message number for a refusal, or -1 when something could not be written.
// The two kinds of failure show different boxes.
int DeleteStockItem(CQVData* db) {
  DATA4* items = db->STMAS_data;
  DATA4* cards = db->STCRD_data;
  if (items == nullptr || cards == nullptr || db->STLOC_data == nullptr) return -1;
  const long itemRec = d4recNo(items);
  d4go(items, itemRec);
  const std::string code = FieldBytes(GetFldSTMAS(*db)->stkcod);
  std::string where(4, ' ');
  int error = 0;
  {
    TagKeeper keep(cards, "STCRD4");
    // One card is enough to keep the item, and this is asked before any lock is taken or a save
    // opened.
    if (d4seek(cards, code.c_str()) == 0) error = kMsgItemHasCards;
  }
  if (error == 0) {
    ResetStockLockCount();
    WriteScope save;
    error = CheckItemLocationsAndSets(db, &save, code, &where);
    if (error == 0) {
      // Opens the two tables if need be, so that their handles are set when DeleteLinesOf reads
      // them below.
      UseSTPRI(*db);
      UseSTMIN(*db);
      if (!DeleteLinesOf(save, db->STPRI_data, "STPRI1", code) ||
          !DeleteLinesOf(save, db->STMIN_data, "STMIN1", code) || DeleteRemarks(db, code.c_str(), 20) != 0) {
        error = -1;
      } else {
        d4go(items, itemRec);
        // The item is stamped and written before it is deleted, so the deleted record carries the
        // stamp of this deletion.
        StampStmasUser(db);
        if (save.Write(items, itemRec) != 0 || save.Delete(items) != 0) error = -1;
      }
    }
    if (error != 0) save.Fail();
    // A refusal found earlier keeps its number; only a save that fails by itself becomes -1.
    if (save.Commit() != 0 && error == 0) error = -1;
  }
  GoBackTo(items, itemRec);
  if (error > 0) ShowErrorBox(error, TrimmedFieldText(code).c_str(), where.c_str());
  if (error < 0) ShowErrorBox(kMsgStockNotWritten, TrimmedFieldText(code).c_str());
  return error;
}

// Returns 0 when saved, 1 when the item is refused or its main location cannot be made, and -1
// when the write fails. The remembered figures are the opening balance before the edit.
int SaveStockItem(CQVData* db, bool adding, double rememberedQty, double rememberedValue) {
  DATA4* items = db->STMAS_data;
  DATA4* locs = db->STLOC_data;
  if (items == nullptr || locs == nullptr) return -1;
  STMAS_FLD* m = GetFldSTMAS(*db);
  const std::string code = FieldBytes(m->stkcod);
  ResetStockLockCount();
  // A new code is checked again under the append lock: another user may
  // have stored it since the field was left.
  if (adding) {
    // This lock stays until the new record is committed, so each way out after it has to unlock
    // the table.
    if (LockRecord(items, 1) != 0) return 1;
    if (IsDuplicateKey(nullptr, code.c_str(), 20, nullptr, d4tag(items, "STMAS1"), "", 0, 1, 0) != 0) {
      d4unlock(items);
      return 1;
    }
  }
  const std::string picture = Company().stockPicture;
  // A field holding nothing but the picture's fixed characters counts as empty: with the picture "
  // -  " the text "  -  " is cleared and "A -  " is kept.
  auto blankByPicture = [&](const std::string& s) {
    for (size_t i = 0; i < s.size(); ++i)
      if (s[i] != ' ' && (i >= picture.size() || s[i] != picture[i])) return false;
    return true;
  };
  if (blankByPicture(FieldBytes(m->stkcods))) SetFieldText(m->stkcods, "");
  StampStmasUser(db);
  if (adding) {
    // Has to follow StampStmasUser, because the creator and creation date are copied from the user
    // and date it sets.
    SetFieldText(m->creby, FieldBytes(m->userid));
    SetFieldText(m->credat, FieldBytes(m->chgdat));
  }
  const bool opening = QDiffers(f4double(m->opnbal), rememberedQty) || ADiffers(f4double(m->opnval), rememberedValue);
  // Cards need recalculating only when an existing item with a last movement date gets another
  // opening. A new item with an opening of 10 does not.
  const bool recalc = !adding && opening && TrimmedFieldText(FieldBytes(m->lmovdat)).size() > 0;

  // The item's main location, made when missing.
  STLOC_FLD* l = GetFldSTLOC(*db);
  const long locRec = d4recNo(locs);
  bool haveMain;
  {
    TagKeeper keep(locs, "STLOC1");
    haveMain = d4seek(locs, (code + kMainLocation).c_str()) == 0;
  }
  // The item's buffer is set aside here and copied back before the write, so nothing done to it
  // while the location is appended reaches the record.
  const std::string record(d4record(items), static_cast<size_t>(d4recWidth(items)));
  WriteScope save;
  if (!haveMain) {
    d4blank(locs);
    SetFieldText(l->stkcod, code);
    SetFieldText(l->loccod, kMainLocation);
    if (save.Append(locs) != 0) {
      save.Fail();
      save.Commit();
      if (adding) d4unlock(items);
      GoBackTo(locs, locRec);
      ShowErrorBox(kMsgMainLocationNotWritten, TrimmedFieldText(code).c_str(), kMainLocation);
      return 1;
    }
  }
  std::memcpy(d4record(items), record.data(), record.size());
  int rc = adding ? save.Append(items) : save.Write(items, d4recNo(items));
  if (rc == 0 && recalc) {
    // The cards follow the new opening balance at once.
    ShowErrorBox(kMsgOpeningChangedAfterMoves, TrimmedFieldText(code).c_str());
    // Runs after the item is written and inside the same save: it works from the new opening, and
    // its failure fails the item too.
    if (RecalcItemStock(db, 1) != 0) rc = -1;
  }
  if (rc != 0) save.Fail();
  const long newRec = d4recNo(items);
  rc = save.Commit();
  if (adding) d4unlock(items);
  GoBackTo(locs, locRec);
  if (rc != 0) {
    ShowErrorBox(kMsgStockNotWritten, TrimmedFieldText(code).c_str());
    return -1;
  }
  GoBackTo(items, newRec);
  return 0;
}

// ---------------------------------------------------------------------------
// Reorder lines and price-list entries.

namespace {

// Appends whatever the caller has put in the buffer; the item code serves only for the message.
int AppendItemLine(DATA4* lines, const std::string& item) {
  WriteScope save;
  save.Append(lines);
  if (save.Commit() == 0) return 0;
  ShowErrorBox(kMsgStockNotWritten, TrimmedFieldText(item).c_str());
  return -1;
}

}  // namespace

// The item and location come from the current STLOC record; the other fields keep what is in the
// STMIN buffer.
int AddReorderLine(CQVData* db) {
  DATA4* lines = UseSTMIN(*db);
  if (lines == nullptr || db->STLOC_data == nullptr) return -1;
  STMIN_FLD* f = GetFldSTMIN(*db);
  const std::string item = FieldBytes(GetFldSTLOC(*db)->stkcod);
  SetFieldText(f->stkcod, item);
  SetFieldText(f->loccod, FieldBytes(GetFldSTLOC(*db)->loccod));
  return AppendItemLine(lines, item);
}

int AddPriceEntry(CQVData* db) {
  DATA4* entries = UseSTPRI(*db);
  if (entries == nullptr || db->STMAS_data == nullptr) return -1;
  const std::string item = FieldBytes(GetFldSTMAS(*db)->stkcod);
  // The entry always belongs to the current item, whatever code the buffer held before.
  SetFieldText(GetFldSTPRI(*db)->stkcod, item);
  StampStpriUser(db);
  return AppendItemLine(entries, item);
}

// ---------------------------------------------------------------------------
// Opening lots.

namespace {

// The line fields a lot derives from its stock quantity and value.
void DeriveLotFields(CQVData* db) {
  // An opening lot is entered in the stock unit, so the line figures equal the stock figures and
  // the factor is 1. A lot of 5 worth 50 gets trnqty 5, with trnval and netval 50.
  STCRD_FLD* c = GetFldSTCRD(*db);
  f4assignDouble(c->trnqty, f4double(c->xtrnqty));
  f4assignDouble(c->trnval, f4double(c->xtrnval));
  f4assignDouble(c->netval, f4double(c->xtrnval));
  f4assignDouble(c->tfactor, 1.0);
}

std::string LotName(CQVData* db) {
  STCRD_FLD* c = GetFldSTCRD(*db);
  return TrimmedFieldText(FieldBytes(c->stkcod)) + " " + TrimmedFieldText(FieldBytes(c->loccod)) + " " + TrimmedFieldText(FieldBytes(c->docnum));
}

// The item's stamp written into the open save.
int StampLotItem(CQVData* db, WriteScope& save, const std::string& item) {
  DATA4* items = db->STMAS_data;
  TagKeeper keep(items, "STMAS1");
  // The seek leaves STMAS on the lot's item; if the item is not found, the caller fails the whole
  // save.
  if (d4seek(items, item.c_str()) != 0) return -1;
  StampStmasUser(db);
  return save.Write(items, d4recNo(items));
}

// One lot through the card recalculation in one save; a failure other than
// a shortage puts the card back and names the lot.
int RunLot(CQVData* db, int mode, StockCardRecord* r, bool appendFirst) {
  DATA4* cards = db->STCRD_data;
  STCRD_FLD* c = GetFldSTCRD(*db);
  // The item and the name are read from the card before the save starts, so the stamp and the
  // message still refer to this lot whatever the recalculation does to the buffer.
  const std::string item = FieldBytes(c->stkcod);
  const std::string name = LotName(db);
  ResetStockLockCount();
  WriteScope save;
  if (appendFirst) {
    // The append lock is released only after Commit, and on this early way out it was never
    // obtained.
    if (LockRecord(cards, 1) != 0) {
      save.Fail();
      save.Commit();
      return -1;
    }
    if (save.Append(cards) != 0) save.Fail();
  }
  int rc = save.failed() ? -1 : RecalcStockCard(db, mode, r);
  // A shortage does not fail the save: the lot is kept and the function still returns 0.
  if (rc != 0 && rc != kMsgStockShortage) save.Fail();
  if (!save.failed() && StampLotItem(db, save, item) != 0) save.Fail();
  const bool failed = save.Commit() != 0;
  if (appendFirst) d4unlock(cards);
  if (failed) {
    ShowErrorBox(kMsgStockNotWritten, name.c_str());
    return -1;
  }
  return 0;
}

}  // namespace

int AddOpeningLot(CQVData* db) {
  if (db->STCRD_data == nullptr || db->STMAS_data == nullptr) return -1;
  STCRD_FLD* c = GetFldSTCRD(*db);
  f4assign(c->posopr, "1");
  // Must come before the zeros below: trnqty and trnval keep the entered figures while xtrnqty and
  // xtrnval are cleared. A lot of 5 is stored with trnqty 5 and xtrnqty 0.
  DeriveLotFields(db);
  // The recalculation takes the stored line as the old state: the lot is
  // stored without stock figures and gets them from its own quantity.
  f4assignDouble(c->xtrnqty, 0);
  f4assignDouble(c->xtrnval, 0);
  StockCardRecord r;
  LoadCardRecord(db, &r);
  r.oldQty = 0;
  r.oldValue = 0;
  return RunLot(db, kCardAdd, &r, true);
}

int ChangeOpeningLot(CQVData* db, double oldQty, double oldValue) {
  if (db->STCRD_data == nullptr || db->STMAS_data == nullptr) return -1;
  DeriveLotFields(db);
  StockCardRecord r;
  LoadCardRecord(db, &r);
  // The buffer already holds the new figures, so the old ones have to come from the caller.
  r.oldQty = oldQty;
  r.oldValue = oldValue;
  return RunLot(db, kCardChange, &r, false);
}

int DeleteOpeningLot(CQVData* db) {
  if (db->STCRD_data == nullptr || db->STMAS_data == nullptr) return -1;
  // The method is that of the current STMAS record, so the item must be positioned along with its
  // lot.
  if (ItemCostMethod(db) != 'F') {
    ShowErrorBox(kMsgLotsOnlyFifo, TrimmedFieldText(FieldBytes(GetFldSTMAS(*db)->stkcod)).c_str());
    return -1;
  }
  StockCardRecord r;
  LoadCardRecord(db, &r);
  return RunLot(db, kCardRemove, &r, false);
}

// ---------------------------------------------------------------------------
// Item-owned account sets.

bool NextSetCode(const char* code, char* next) {
  // Counts up from the last character, through the character codes from '0' to 'z'. "0001" gives
  // "0002", "0009" gives "000:", and "000z" gives "0010". After "zzzz" the code is handed back
  // unchanged with false. Exactly four bytes are written, without a terminator.
  std::memcpy(next, code, 4);
  for (int i = 3; i >= 0; --i) {
    unsigned char c = static_cast<unsigned char>(next[i]);
    if (c < 'z') {
      next[i] = static_cast<char>(c + 1);
      return true;
    }
    next[i] = '0';
  }
  std::memcpy(next, code, 4);
  return false;
}

// Mode 1 creates a set for the current item, 2 updates its set or creates one if none is found,
// and 3 deletes it. Returns 1 when the work was done and 0 otherwise, which includes deleting a
// set that does not exist. setCode holds four characters and receives the code of a new set.
int MaintainItemAccountSet(CQVData* db, int mode, char* setCode) {
  DATA4* sets = db->ISACC_data;
  DATA4* items = db->STMAS_data;
  if (sets == nullptr || items == nullptr) return 0;
  STMAS_FLD* m = GetFldSTMAS(*db);
  const std::string given(setCode, 4);
  // The set related to the item: 'S' + its code.
  long setRec = 0;
  if (TrimmedFieldText(given).size() > 0) {
    TagKeeper keep(sets, "ISACC1");
    const std::string screen(d4record(sets), static_cast<size_t>(d4recWidth(sets)));
    if (d4seek(sets, ("S" + given).c_str()) == 0) setRec = d4recNo(sets);
    if (setRec != 0) std::memcpy(d4record(sets), screen.data(), screen.size());
  }
  ISACC_FLD* a = GetFldISACC(*db);
  // Gives the set the item's descriptions and empties accounts that hold only the fixed characters
  // of the account picture.
  auto fill = [&] {
    SetFieldText(a->accdes, FieldBytes(m->stkdes));
    SetFieldText(a->accdes2, FieldBytes(m->stkdes2));
    const std::string picture = Company().accountPicture;
    for (FIELD4* account : {a->accnum01, a->accnum02, a->accnum03, a->accnum04, a->accnum05, a->accnum06}) {
      std::string s = FieldBytes(account);
      bool blank = true;
      for (size_t i = 0; i < s.size() && blank; ++i)
        blank = s[i] == ' ' || (i < picture.size() && s[i] == picture[i]);
      if (blank) SetFieldText(account, "");
    }
    SetFieldText(a->settyp, "S");
  };
  if (mode != 1 && setRec != 0) {
    WriteScope save;
    if (mode == 2) {
      // The accounts typed on the screen are in the buffer; the set's own
      // method mark stays.
      const std::string screen(d4record(sets), static_cast<size_t>(d4recWidth(sets)));
      d4go(sets, setRec);
      const std::string method = FieldBytes(a->method);
      std::memcpy(d4record(sets), screen.data(), screen.size());
      fill();
      SetFieldText(a->acccod, given);
      SetFieldText(a->method, method);
      StampIsaccUser(db);
      if (save.Write(sets, setRec) != 0) save.Fail();
    } else if (mode == 3) {
      if (d4go(sets, setRec) != 0 || StockLockRecord(sets) != 0 || save.Delete(sets) != 0) save.Fail();
    } else {
      save.Fail();
    }
    return save.Commit() == 0 ? 1 : 0;
  }
  if (mode == 3) return 0;  // an item without its set goes on its own
  const std::string screen(d4record(sets), static_cast<size_t>(d4recWidth(sets)));
  // The append lock covers both the search for a free code and the append, so two users cannot
  // settle on the same code.
  if (LockRecord(sets, 1) != 0) return 0;
  char code[5] = "0000";
  bool found = false;
  {
    // The last item-owned set in record order starts the search.
    for (int rc = d4bottom(sets); rc == 0 && !d4bof(sets) && !d4eof(sets); rc = d4skip(sets, -1)) {
      if (!d4deleted(sets) && FieldBytes(a->method)[0] == '-') {
        std::memcpy(code, PadText(FieldBytes(a->acccod), 4).data(), 4);
        found = true;
        break;
      }
    }
  }
  bool free = false;
  if (found) {
    TagKeeper keep(sets, "ISACC1");
    int wraps = 0;
    char next[5] = {0};
    for (;;) {
      if (!NextSetCode(code, next)) {
        // The first wrap restarts at "0000" to try the codes below the starting point; the second
        // means the whole range has been tried.
        if (++wraps == 2) {
          ShowErrorBox(kMsgNoFreeSetCode);
          break;
        }
        std::memcpy(next, "0000", 4);
      }
      std::memcpy(code, next, 4);
      // A seek that does not hit exactly means the code is free. If the last set is "0012", "0013"
      // is tried first.
      if (d4seek(sets, (std::string("S") + std::string(code, 4)).c_str()) != 0) {
        free = true;
        break;
      }
    }
  } else {
    // The first item-owned set, unless "0001" is taken already.
    TagKeeper keep(sets, "ISACC1");
    std::memcpy(code, "0001", 4);
    free = d4seek(sets, "S0001") != 0;
    if (!free) {
      char next[5] = {0};
      // Stops after at most 1,048,576 codes, far fewer than the four characters allow.
      for (int n = 0; n < 1 << 20 && !free; ++n) {
        if (!NextSetCode(code, next)) break;
        std::memcpy(code, next, 4);
        free = d4seek(sets, (std::string("S") + std::string(code, 4)).c_str()) != 0;
      }
      if (!free) ShowErrorBox(kMsgNoFreeSetCode);
    }
  }
  if (!free) {
    d4unlock(sets);
    return 0;
  }
  // The search has moved through other sets, so the buffer as it was before the search returns
  // first, and the fields of the new set go on top.
  std::memcpy(d4record(sets), screen.data(), screen.size());
  fill();
  SetFieldText(a->method, "-");
  SetFieldText(a->acccod, std::string(code, 4));
  StampIsaccUser(db);
  WriteScope save;
  if (save.Append(sets) != 0) save.Fail();
  const int rc = save.Commit();
  d4unlock(sets);
  if (rc != 0) return 0;
  // The code reaches the caller and the item's buffer only after the commit, so a failed save
  // leaves both as they were.
  std::memcpy(setCode, code, 4);
  SetFieldText(m->acccod, std::string(code, 4));
  return 1;
}

// Returns 0 when saved, 1 when the item is refused and -1 when a write fails. The item and its own
// account set are saved in one scope.
int SaveServiceItem(CQVData* db, bool adding) {
  DATA4* items = db->STMAS_data;
  if (items == nullptr || db->ISACC_data == nullptr) return -1;
  STMAS_FLD* m = GetFldSTMAS(*db);
  const std::string code = FieldBytes(m->stkcod);
  // A service item has a single unit, so the other two unit codes repeat it with a factor of 1.
  SetFieldText(m->pqucod, FieldBytes(m->qucod));
  SetFieldText(m->squcod, FieldBytes(m->qucod));
  f4assignDouble(m->pfactor, 1.0);
  f4assignDouble(m->sfactor, 1.0);
  ResetStockLockCount();
  if (adding) {
    if (LockRecord(items, 1) != 0) return 1;
    if (IsDuplicateKey(nullptr, code.c_str(), 20, nullptr, d4tag(items, "STMAS1"), "", 0, 1, 0) != 0) {
      d4unlock(items);
      return 1;
    }
  }
  StampStmasUser(db);
  if (adding) {
    SetFieldText(m->creby, FieldBytes(m->userid));
    SetFieldText(m->credat, FieldBytes(m->chgdat));
  }
  const std::string record(d4record(items), static_cast<size_t>(d4recWidth(items)));
  WriteScope save;
  char set[5] = {0};
  std::memcpy(set, PadText(FieldBytes(m->acccod), 4).data(), 4);
  // A new item gets a new set; a changed one updates its set, or gets one if it has none.
  const bool setDone = MaintainItemAccountSet(db, adding ? 1 : 2, set) == 1;
  // Without its set the item is refused; a failed write fails the save.
  int rc = save.failed() ? -1 : 1;
  if (!setDone) save.Fail();
  if (setDone) {
    // The set's code is taken from the buffer before the saved copy overwrites it, since a newly
    // created set has just put its code there.
    const std::string acccod = FieldBytes(m->acccod);
    std::memcpy(d4record(items), record.data(), record.size());
    SetFieldText(m->acccod, acccod);
    rc = (adding ? save.Append(items) : save.Write(items, d4recNo(items))) == 0 ? 0 : -1;
    if (rc != 0) save.Fail();
  }
  const long newRec = d4recNo(items);
  const bool failed = save.Commit() != 0;
  if (adding) d4unlock(items);
  if (failed && rc == 0) rc = -1;
  if (rc == -1) ShowErrorBox(kMsgStockNotWritten, TrimmedFieldText(code).c_str());
  if (rc == 0) GoBackTo(items, newRec);
  return rc;
}

// Removes the remarks, the item's account set and the item in one save, in that order.
int DeleteServiceItem(CQVData* db) {
  DATA4* items = db->STMAS_data;
  if (items == nullptr || db->ISACC_data == nullptr) return -1;
  const long itemRec = d4recNo(items);
  d4go(items, itemRec);
  STMAS_FLD* m = GetFldSTMAS(*db);
  const std::string code = FieldBytes(m->stkcod);
  char set[5] = {0};
  std::memcpy(set, PadText(FieldBytes(m->acccod), 4).data(), 4);
  ResetStockLockCount();
  WriteScope save;
  if (DeleteRemarks(db, code.c_str(), 20) != 0) save.Fail();
  if (!save.failed()) {
    // The set goes first; a set already gone leaves the item to go alone.
    MaintainItemAccountSet(db, 3, set);
    if (save.failed()) save.Fail();
  }
  if (!save.failed()) {
    d4go(items, itemRec);
    // The code is overwritten before the delete, so the deleted record no longer carries the
    // item's key.
    SetFieldText(m->stkcod, "* deleted *");
    StampStmasUser(db);
    if (save.Write(items, itemRec) != 0 || save.Delete(items) != 0) save.Fail();
  }
  const bool failed = save.Commit() != 0;
  GoBackTo(items, itemRec);
  if (failed) {
    ShowErrorBox(kMsgStockNotWritten, TrimmedFieldText(code).c_str());
    return -1;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Base prices.

double AdjustedPrice(double old, char method, double value, double step, int mode) {
  // With an old price of 200 and a value of 10, the methods '1' to '5' give 220, 210, 180, 190 and
  // 10 before rounding. An unknown method returns the old price without rounding it.
  double price = old;
  switch (method) {
    case '1': price = (value * 0.01 + 1) * old; break;
    case '2': price = old + value; break;
    case '3': price = old - value * 0.01 * old; break;
    case '4': price = old - value; break;
    case '5': price = value; break;
    default: return old;
  }
  return RoundPriceToStep(price, step, mode);
}

// Applies the price change described in the ISFLD record to a range of items and returns how many
// were written.
int AdjustBasePrices(CQVData* db) {
  DATA4* items = db->STMAS_data;
  DATA4* scope = UseISFLD(*db);
  if (items == nullptr || scope == nullptr) return 0;
  ISFLD_FLD* range = GetFldISFLD(*db);
  const std::string from = FieldBytes(range->stkcod1), to = FieldBytes(range->stkcod2);
  const std::string groupFrom = FieldBytes(range->stkgrp1), groupTo = FieldBytes(range->stkgrp2);
  const char which = FieldBytes(range->whichpri)[0];
  const char method = FieldBytes(range->method)[0];
  const double value = f4double(range->amt1), step = f4double(range->roundnear);
  const int mode = FieldBytes(range->roundup)[0] - '0';
  const std::string unit = FieldBytes(range->qucod);
  const double factor = f4double(range->factor);
  const long itemRec = d4recNo(items);
  std::vector<long> recs;
  {
    TagKeeper keep(items, "STMAS1");
    for (int rc = d4seek(items, from.c_str()); rc >= 0 && rc != 3 && !d4eof(items); rc = d4skip(items, 1)) {
      // The walk runs by item code, so a code beyond the range ends it, whereas a group outside
      // its range only skips the item. Both ranges include their ends.
      if (FieldBytes(GetFldSTMAS(*db)->stkcod) > to) break;
      const std::string group = FieldBytes(GetFldSTMAS(*db)->stkgrp);
      if (group < groupFrom || group > groupTo) continue;
      recs.push_back(d4recNo(items));
    }
  }
  int changed = 0;
  for (long rec : recs) {
    d4go(items, rec);
    // A locked item is reported and passed over; the others are still changed.
    if (StockLockRecord(items) != 0) {
      ShowErrorBox(kMsgPriceItemLocked, TrimmedFieldText(FieldBytes(GetFldSTMAS(*db)->stkcod)).c_str());
      continue;
    }
    d4go(items, rec);
    STMAS_FLD* m = GetFldSTMAS(*db);
    FIELD4* const columns[] = {m->sellpr1, m->sellpr2, m->sellpr3, m->sellpr4, m->sellpr5};
    for (int c = 0; c < 5; ++c) {
      // '0' changes all five prices and '1' to '5' a single one: '3' less '1' is 2, the index of
      // sellpr3.
      if (which != '0' && which - '1' != c) continue;
      f4assignDouble(columns[c], AdjustedPrice(f4double(columns[c]), method, value, step, mode));
    }
    // A blank unit or a factor of 0 leaves the item's own value in place.
    if (TrimmedFieldText(unit).size() > 0) SetFieldText(GetFldSTMAS(*db)->squcod, unit);
    if (factor > 0) f4assignDouble(GetFldSTMAS(*db)->sfactor, factor);
    // Each item is written by itself, so those already changed stay changed when a later one
    // fails.
    if (StockWrite(items) == 0) ++changed;
    d4unlock(items);
  }
  ShowErrorBox(kMsgPriceAdjustDone);
  GoBackTo(items, itemRec);
  return changed;
}

// ---------------------------------------------------------------------------

int SerialPrintRule(char approvalSetting, bool approved, int printCount, int reprintLevel, bool printRight,
                    int userLevel) {
  // Returns 0 when printing is allowed and another number for each kind of refusal. Setting '2'
  // asks for approval before printing; any other setting except blank or null refuses a document
  // already approved.
  if (approved && approvalSetting != ' ' && approvalSetting != '\0' && approvalSetting != '2') return 78;
  if (!approved && approvalSetting == '2') return 77;
  // For a first print, or when no reprint level is set, the print right alone decides.
  if (printCount < 1 || reprintLevel < 1) return printRight ? 0 : 564;
  // A reprint needs the right and the level: with a count of 1 and a reprint level of 3, a user of
  // level 2 gets 557 and one of level 3 gets 0.
  return printRight && userLevel >= reprintLevel ? 0 : 557;
}
