/*
 * Rebuilds stock-card costs and balances, for one item, a range of codes or the whole item file,
 * after opening the tables a run needs. The run entries open the tables, start a pass stamp and a
 * log, then hand a range to RecalcRange, which positions STMAS on each item and calls
 * RecalcItemStock. That step branches on the item type and keeps or puts back its writes in one
 * save. Steps pass items through the current STMAS record, so each one that moves it must return
 * to it. The range run first pairs transfer lines, so items are costed with both halves in place.
 */
#include "stock/recalcstock.h"

#include <cstring>
#include <string>
#include <vector>

#include "base/messages.h"
#include "base/progress.h"
#include "base/rounding.h"
#include "base/textutil.h"
#include "data/company.h"
#include "data/periods.h"
#include "data/qvdata.h"
#include "data/writescope.h"
#include "forms/runlog.h"
#include "ledger/journal.h"
#include "qvtable_apmas.h"
#include "qvtable_aptrn.h"
#include "qvtable_armas.h"
#include "qvtable_artrn.h"
#include "qvtable_artrnrm.h"
#include "qvtable_glacc.h"
#include "qvtable_glbal.h"
#include "qvtable_gljnl.h"
#include "qvtable_gljnlit.h"
#include "qvtable_isacc.h"
#include "qvtable_isinfo.h"
#include "qvtable_isrun.h"
#include "qvtable_istab.h"
#include "qvtable_stbom.h"
#include "qvtable_stcrd.h"
#include "qvtable_stloc.h"
#include "qvtable_stmas.h"
#include "qvtable_sttrn.h"
#include "stock/cardrecord.h"
#include "stock/costengine.h"
#include "stock/passstamp.h"
#include "stock/stockcalc.h"
#include "stock/stockio.h"
#include "stock/stockitems.h"

namespace {

using namespace stockcalc;

// Written only through SetStockRecalcStop and read between items, so the item under way is
// finished before a run ends. The runs do not reset it: the caller must clear it, or the next run
// stops before its first item.
bool g_stop = false;

// Eight blanks stand in when the period cannot be read. They sort below every written date, so the
// stray check then takes in lines of all dates.
std::string PeriodOneStart() {
  char start[8];
  if (GetPeriodDates(1, start, nullptr) != 0) return std::string(8, ' ');
  return std::string(start, 8);
}

// The log of a whole-range run: a temporary one under its heading, shown
// in the preview at the end; nothing written says so with the notice. A
// run that is one step of several (after a branch merge) writes into the
// log its caller holds open, which shows everything once at its end: true
// when the log is this run's own, to be closed by it.
bool OpenRecalcRunLog() {
  if (IsRunLogOpen()) return false;
  OpenRunLog(nullptr, kMsgRecalcLogHeading);
  SetRunLogNotice(1);
  return true;
}

// A missing or blank field yields twenty fill characters. With a blank as the low fill and 0xFF as
// the high fill, two empty fields cover every code.
std::string RangeField(CQVData* db, const char* name, char fill) {
  DATA4* f = db->ISFLD_data;
  std::string value;
  if (f != nullptr && d4field(f, name) != nullptr) value = FieldBytes(d4field(f, name));
  if (TrimmedRight(value).empty()) return std::string(20, fill);
  return PadText(value, 20);
}

// What the scan keeps of an item, so that the later work needs neither the tag nor the file
// position: RecalcItemStock moves both tables about.
struct ItemRef {
  long rec;
  std::string code;
  char type;
};

// Runs the items of the range: stock items first, then sets, then type '2'
// items. The range run also deletes the second record of a code and clears
// the balances of service, income and expense items; the whole-file run
// only counts those on the bar.
void RecalcRange(CQVData* db, const std::string& from, const std::string& to, ProgressPanelLogic* progress,
                 bool rangeRun, const char* heading = nullptr) {
  DATA4* items = db->STMAS_data;
  STMAS_FLD* m = GetFldSTMAS(*db);
  TAG4* oldTag = d4tagSelected(items);
  SelectSTMAS1(*db);
  std::vector<ItemRef> all;
  // A seek without an exact hit still returns a positive code and stands on the next higher key,
  // so the walk starts at the first code not below the lower bound. Only negative codes are
  // errors.
  for (int rc = d4seek(items, from.c_str()); rc >= 0 && !d4eof(items); rc = d4skip(items, 1)) {
    if (d4deleted(items)) continue;
    std::string code = FieldBytes(m->stkcod);
    if (code > to) break;
    all.push_back({d4recNo(items), code, f4ptr(m->stktyp)[0]});
  }
  // The scan is over before any item is worked on. From here nothing is added to the list, so the
  // pointers kept in the two groups below stay valid.
  d4tagSelect(items, oldTag);
  if (progress != nullptr) {
    // The bar's total is the record count of the whole file, deleted records included, so a narrow
    // range steps through only part of it before Finish.
    progress->Start(0, d4recCount(items));
    if (heading != nullptr) progress->SetText(heading);
  }
  std::string previous;
  bool first = true;
  std::vector<const ItemRef*> sets, chosen;
  for (const ItemRef& ref : all) {
    if (g_stop) break;
    // Tag order puts equal codes side by side, so comparing with the previous code is enough. For
    // codes A, A, B the first A is recalculated, the second record is deleted and B follows. The
    // test comes before the type branches, so sets and type '2' items are covered too.
    if (rangeRun && !first && ref.code == previous) {
      if (d4go(items, ref.rec) == 0) StockDelete(items);
      continue;
    }
    first = false;
    previous = ref.code;
    // Held back because the value of a set line is summed from its component lines, whose own
    // items have to be costed first.
    if (ref.type == '1') {
      sets.push_back(&ref);
      continue;
    }
    if (ref.type == '2') {
      chosen.push_back(&ref);
      continue;
    }
    if (progress != nullptr) {
      progress->SetDetail(TrimmedRight(ref.code).c_str());
      progress->StepIt();
    }
    if (ref.type != '0' && !rangeRun) continue;
    if (d4go(items, ref.rec) != 0) continue;
    // The result is not looked at here: a failed item has been put back and logged by
    // RecalcItemStock, and the run goes on with the next.
    RecalcItemStock(db, 0);
  }
  for (const auto* group : {&sets, &chosen}) {
    for (const ItemRef* ref : *group) {
      if (g_stop) break;
      if (d4go(items, ref->rec) != 0) continue;
      if (progress != nullptr) {
        progress->SetDetail(TrimmedRight(ref->code).c_str());
        progress->StepIt();
      }
      RecalcItemStock(db, 0);
    }
  }
  if (progress != nullptr) progress->Finish();
}

}  // namespace

void SetStockRecalcStop(bool stop) { g_stop = stop; }
bool StockRecalcStopRequested() { return g_stop; }

// Finds the set's own line and its components under one document and line key, adds up the
// components' XTRNVAL and writes the sum to the own line. The pointers must give at least 20, 12
// and 3 bytes. Reading goes through the STCRDX clone, so the caller's card position moves only for
// the write and is restored. Without an own line nothing is written and the result is 0.
int RecalcSetLineFromComponents(CQVData* db, const char* item20, const char* docNumber, const char* lineKey) {
  std::string item(item20, 20), key = std::string(docNumber, 12) + std::string(lineKey, 3);
  DATA4* cards = db->STCRD_data;
  DATA4* x = db->STCRDX_data;
  STCRD_FLD* f = Fields(x);
  long cardRec = d4recNo(cards);
  TAG4* old = d4tagSelected(x);
  d4tagSelect(x, d4tag(x, "STCRD3"));
  double sum = 0;
  long own = 0;
  // Only an exact hit enters the loop. The key is compared again on every line because the tag
  // runs on into the next document line.
  for (int rc = d4seek(x, key.c_str()); rc == 0 && !d4eof(x); rc = d4skip(x, 1)) {
    if (FieldBytes(f->docnum) + FieldBytes(f->seqnum) != key) break;
    if (d4deleted(x)) continue;
    if (FieldBytes(f->stkcod) == item)
      own = d4recNo(x);
    else if (FieldBytes(f->pstkcod) == item)
      sum += f4double(f->xtrnval);
  }
  d4tagSelect(x, old);
  int rc = 0;
  if (own > 0 && d4go(cards, own) == 0) {
    STCRD_FLD* c = GetFldSTCRD(*db);
    f4assignDouble(c->xtrnval, RoundedAmount(sum));
    f4assignDouble(c->xtrnqty, Rq(f4double(c->trnqty) * f4double(c->tfactor)));
    char code = f4ptr(c->posopr)[0];
    // These lines also take the component sum as their document value, and their unit price is
    // worked out from TRNQTY, not from the converted quantity. Lines of other codes keep the value
    // and price they have.
    if (code == '6' || code == ';' || (code == '8' && QuantitySign(f4double(c->trnqty)) < 0)) {
      f4assignDouble(c->trnval, RoundedAmount(sum));
      f4assignDouble(c->unitpr, ComputeUnitPrice(RoundedAmount(sum), f4double(c->trnqty)));
    }
    rc = StockWrite(cards);
  }
  GoBackTo(cards, cardRec);
  return rc;
}

// Revalues the card lines of one set: code '0' takes its own net value, the issue codes take the
// sum of their components, and other lines stay as they are. It stops at the first failure with -1
// and earlier lines already written; the save in RecalcItemStock puts those back.
int RecalcSetIssueLines(CQVData* db, const char* item20) {
  std::string item(item20, 20);
  DATA4* cards = db->STCRD_data;
  STCRD_FLD* c = GetFldSTCRD(*db);
  TAG4* old = d4tagSelected(cards);
  d4tagSelect(cards, d4tag(cards, "STCRD1"));
  // Record numbers are gathered first, because the second loop writes to the card file and moves
  // it, which a walk along the tag should not depend on.
  std::vector<long> lines;
  for (int rc = d4seek(cards, item.c_str()); rc >= 0 && !d4eof(cards); rc = d4skip(cards, 1)) {
    if (FieldBytes(c->stkcod) != item) break;
    if (!d4deleted(cards)) lines.push_back(d4recNo(cards));
  }
  d4tagSelect(cards, old);
  for (long rec : lines) {
    if (d4go(cards, rec) != 0) return -1;
    char code = f4ptr(c->posopr)[0];
    if (code == '0') {
      f4assignDouble(c->xtrnval, f4double(c->netval));
      if (StockWrite(cards) != 0) return -1;
    } else if (code == '2' || code == '6' || code == '9' || (code == '8' && QuantitySign(f4double(c->trnqty)) < 0)) {
      std::string doc = FieldBytes(c->docnum), seq = FieldBytes(c->seqnum);
      if (RecalcSetLineFromComponents(db, item.c_str(), doc.c_str(), seq.c_str()) != 0) return -1;
    }
  }
  return 0;
}

// Works on the current STMAS record: deletes the item's location records and sets its totals,
// opening figures and running balance to zero. The caller must have STMAS on the right item.
int ClearNonStockBalances(CQVData* db) {
  DATA4* loc = db->STLOC_data;
  STMAS_FLD* m = GetFldSTMAS(*db);
  std::string item = FieldBytes(m->stkcod);
  TAG4* old = d4tagSelected(loc);
  SelectSTLOC1(*db);
  int result = 0;
  // Each round seeks the item afresh and deletes the location it lands on. A failed delete has to
  // leave the loop, or the same record would be found again without end.
  while (d4seek(loc, item.c_str()) == 0 && !d4eof(loc)) {
    if (StockDelete(loc) != 0) {
      result = -1;
      break;
    }
  }
  d4tagSelect(loc, old);
  for (FIELD4* f : {m->totbal, m->totval, m->totreo, m->totres, m->opnbal, m->opnval, m->mrembal, m->mremval})
    f4assignDouble(f, 0);
  SetFieldText(m->mrunkey, std::string(24, ' '));
  if (StockWrite(db->STMAS_data) != 0) result = -1;
  return result;
}

// Recalculates the item STMAS stands on. Type '0' goes to the cost engine; types '1' and '2' have
// their lines valued from components and their balances cleared; any other type only has its
// balances cleared. The card tag and the STMAS position are restored at the end, whatever the
// result.
int RecalcItemStock(CQVData* db, int flag) {
  (void)flag;
  DATA4* cards = db->STCRD_data;
  DATA4* items = db->STMAS_data;
  if (cards == nullptr || items == nullptr || db->STLOC_data == nullptr) return -1;
  OpenStockClones(db);
  ResetStockLockCount();
  TAG4* oldTag = d4tagSelected(cards);
  d4tagSelect(cards, d4tag(cards, Company().costByLocation ? "STCRD2" : "STCRD1"));
  long itemRec = d4recNo(items);
  std::string item = FieldBytes(GetFldSTMAS(*db)->stkcod);
  char type = f4ptr(GetFldSTMAS(*db)->stktyp)[0];
  int result = 0;
  {
    // One save for the item: its cards, locations, record and vouchers
    // are kept whole or put back whole.
    LedgerSave save(db);
    if (type == '0') {
      result = CostEngineDispatch(db, 0, nullptr);
    } else if (type == '1' || type == '2') {
      result = RecalcSetIssueLines(db, item.c_str());
      // Clearing reads the item from the current STMAS record; standing on another one, it would
      // wipe that item's balances and locations.
      GoBackTo(items, itemRec);
      if (result == 0) result = ClearNonStockBalances(db);
    } else {
      result = ClearNonStockBalances(db);
    }
    // Must come before Commit, so that any result other than 0 puts the item back whole. Commit of
    // this save reports success as 1, unlike WriteScope below, whose success is 0.
    if (result != 0) save.Fail();
    NoteLedgerMessageShown();
    if (save.Commit() != 1) result = -1;
  }
  if (result != 0) StockRunLog(kLogItemNotRecalculated, TrimmedRight(item).c_str());
  d4tagSelect(cards, oldTag);
  GoBackTo(items, itemRec);
  return result;
}

// Takes each code '4' line as the leading half of a transfer, aligns it with its document, and
// makes exactly one code '3' line at the destination match it, updating, deleting or appending as
// needed. A second pass looks for '3' lines left unclaimed. Returns -1 when the question is
// declined or a save fails; the second pass is then skipped.
int CheckTransferPairs(CQVData* db, int ask) {
  DATA4* cards = db->STCRD_data;
  DATA4* x = db->STCRDX_data;
  if (cards == nullptr || x == nullptr) return -1;
  STCRD_FLD* c = GetFldSTCRD(*db);
  STCRD_FLD* xf = Fields(x);
  DATA4* docs = UseSTTRN(*db);
  TAG4* oldTag = d4tagSelected(cards);
  TAG4* oldX = d4tagSelected(x);
  d4tagSelect(cards, d4tag(cards, "STCRD13"));
  d4tagSelect(x, d4tag(x, "STCRD3"));
  // One stamp serves the whole call. Every line that is paired gets it in CALCPASS, and the second
  // pass knows a stray by its absence.
  const char stamp = static_cast<char>(PassStamp());
  std::vector<long> outs;
  for (int rc = d4seek(cards, "4"); rc >= 0 && !d4eof(cards); rc = d4skip(cards, 1)) {
    if (f4ptr(c->posopr)[0] != '4') break;
    if (!d4deleted(cards)) outs.push_back(d4recNo(cards));
  }
  int result = 0;
  // The question is asked only when there are transfers to check.
  if (!outs.empty() && ask && !AskMessage(kMsgCheckTransfers)) result = -1;
  // Each transfer has its own save, so a failure ends the loop without touching the pairs already
  // committed.
  for (size_t i = 0; result == 0 && i < outs.size(); ++i) {
    WriteScope save;
    if (d4go(cards, outs[i]) != 0) break;
    std::string item = FieldBytes(c->stkcod), date = FieldBytes(c->docdat), doc = FieldBytes(c->docnum);
    std::string seq = FieldBytes(c->seqnum);
    bool changed = false;
    if (QuantitySign(f4double(c->xtrnqty)) < 0)
      StockRunLog(kLogTransferNegative, TrimmedRight(item).c_str(), date.c_str(), TrimmedRight(doc).c_str(), seq.c_str(),
                  FieldBytes(c->loccod).c_str());
    // The costed value is the leading one: with XTRNVAL 250.00 and TRNVAL 240.00, TRNVAL becomes
    // 250.00 and the unit price is worked out again from it.
    if (CompareAmounts(f4double(c->xtrnval), f4double(c->trnval)) != 0) {
      f4assignDouble(c->trnval, f4double(c->xtrnval));
      f4assignDouble(c->unitpr, ComputeUnitPrice(f4double(c->trnval), f4double(c->trnqty)));
      changed = true;
    }
    if (docs != nullptr && d4seek(docs, doc.c_str()) == 0) {
      STTRN_FLD* h = GetFldSTTRN(*db);
      std::string hDate = FieldBytes(h->docdat), hLoc = FieldBytes(h->loccod), hDest = FieldBytes(h->people);
      // The document header decides the date, the source location and the destination. The
      // destination sits in the first four characters of PEOPLE, which is why only those are
      // compared.
      if (hDate != date || hLoc != FieldBytes(c->loccod) || hDest != FieldBytes(c->people).substr(0, 4)) {
        StockRunLog(kLogTransferHeader, TrimmedRight(item).c_str(), date.c_str(), TrimmedRight(doc).c_str(), seq.c_str(),
                    FieldBytes(c->loccod).c_str());
        SetFieldText(c->docdat, hDate);
        SetFieldText(c->loccod, hLoc);
        SetFieldText(c->people, PadText(hDest, 10));
        date = hDate;
        changed = true;
      }
    } else {
      StockRunLog(kLogDocumentMissing, TrimmedRight(item).c_str(), date.c_str(), TrimmedRight(doc).c_str());
    }
    if (f4ptr(c->calcpass)[0] != stamp) {
      f4assignChar(c->calcpass, stamp);
      changed = true;
    }
    if (changed) save.Write(cards, outs[i]);
    // Taken after the corrections above, so a twin updated or appended below carries the corrected
    // date and locations.
    std::string dest = FieldBytes(c->people).substr(0, 4), from = FieldBytes(c->loccod);
    std::string outRecord(d4record(cards), static_cast<size_t>(d4recWidth(cards)));
    bool found = false;
    // Candidates are the other lines with the same document, line key and item. They are collected
    // through the clone before the card file is moved, written or deleted from.
    std::vector<long> twins;
    for (int rc = d4seek(x, (doc + seq).c_str()); rc == 0 && !d4eof(x); rc = d4skip(x, 1)) {
      if (FieldBytes(xf->docnum) + FieldBytes(xf->seqnum) != doc + seq) break;
      if (d4deleted(x) || FieldBytes(xf->stkcod) != item || d4recNo(x) == outs[i]) continue;
      twins.push_back(d4recNo(x));
    }
    for (long rec : twins) {
      if (d4go(cards, rec) != 0) continue;
      // The first '3' line at the destination becomes the twin. Further '3' lines, and those at
      // another location, fall to the delete branch; other '4' lines are left alone.
      if (!found && f4ptr(c->posopr)[0] == '3' && FieldBytes(c->loccod) == dest) {
        found = true;
        // Already paired in this pass, so it is neither rewritten nor deleted.
        if (f4ptr(c->calcpass)[0] == stamp) continue;
        // The twin takes the out line's quantities and value.
        DATA4* o = x;
        // The clone goes to the outgoing line while the card file stays on the twin, so both
        // records can be read field by field at once.
        d4go(o, outs[i]);
        STCRD_FLD* of = Fields(o);
        for (auto pick : {&STCRD_FLD::depcod, &STCRD_FLD::docdat, &STCRD_FLD::tqucod})
          SetFieldText(c->*pick, FieldBytes(of->*pick));
        for (auto pick : {&STCRD_FLD::trnqty, &STCRD_FLD::tfactor, &STCRD_FLD::trnval, &STCRD_FLD::unitpr,
                          &STCRD_FLD::xtrnqty, &STCRD_FLD::xtrnval})
          f4assignDouble(c->*pick, f4double(of->*pick));
        f4assignDouble(c->netval, f4double(of->xtrnval));
        SetFieldText(c->loccod, dest);
        SetFieldText(c->people, PadText(from, 10));
        f4assignChar(c->calcpass, stamp);
        save.Write(cards, rec);
      } else if (f4ptr(c->posopr)[0] != '4') {
        save.Delete(cards);
      }
    }
    if (!found) {
      bool isSet = false;
      DATA4* items = db->STMAS_data;
      long itemRec = d4recNo(items);
      if (SeekStockItem(db, item.c_str()) == 0) isSet = f4ptr(GetFldSTMAS(*db)->stktyp)[0] == '1';
      GoBackTo(items, itemRec);
      // Sets get no incoming line; their strays are deleted in the second pass as well.
      if (!isSet) {
        // The whole record buffer is copied, so fields not named below carry over from the
        // outgoing line. Locations change places: a line from 01 to 02 gives a line at 02 with 01
        // in PEOPLE.
        std::memcpy(d4record(cards), outRecord.data(), outRecord.size());
        f4assignChar(c->posopr, '3');
        SetFieldText(c->loccod, dest);
        SetFieldText(c->people, PadText(from, 10));
        f4assignDouble(c->netval, f4double(c->xtrnval));
        f4assignChar(c->calcpass, stamp);
        save.Append(cards);
      }
    }
    if (save.Commit() != 0) result = -1;
  }
  if (result == 0) {
    // Transfers in that no transfer out of this run claimed.
    d4tagSelect(cards, d4tag(cards, "STCRD8"));
    const std::string p1 = PeriodOneStart();
    std::vector<long> strays;
    for (int rc = d4top(cards); rc == 0 && !d4eof(cards); rc = d4skip(cards, 1)) {
      // Lines dated before period one are passed over, as their other half need not be on file
      // with this stamp.
      if (d4deleted(cards) || f4ptr(c->posopr)[0] != '3' || FieldBytes(c->docdat) < p1) continue;
      if (f4ptr(c->calcpass)[0] != stamp) strays.push_back(d4recNo(cards));
    }
    for (long rec : strays) {
      if (d4go(cards, rec) != 0) continue;
      std::string item = FieldBytes(c->stkcod);
      DATA4* items = db->STMAS_data;
      long itemRec = d4recNo(items);
      bool isSet = SeekStockItem(db, item.c_str()) == 0 && f4ptr(GetFldSTMAS(*db)->stktyp)[0] == '1';
      GoBackTo(items, itemRec);
      if (d4go(cards, rec) != 0) continue;
      // Only a set's stray line is deleted. For other items the line stays on the card and is
      // reported in the log.
      if (isSet) {
        StockDelete(cards);
      } else {
        StockRunLog(kLogTransferInAlone, TrimmedRight(item).c_str(), FieldBytes(c->docdat).c_str(),
                    TrimmedRight(FieldBytes(c->docnum)).c_str(), FieldBytes(c->seqnum).c_str(), FieldBytes(c->loccod).c_str());
      }
    }
  }
  d4tagSelect(cards, oldTag);
  d4tagSelect(x, oldX);
  return result;
}

// Zeroes XTRNVAL and XUNITPR on the '=' lines, the character 13 places after '0', once per data
// set. The 24th character of SWITCHES, index 23, is the marker: 'Y' means done. A missing or
// shorter field leaves everything alone and returns 0.
int ClearCode13Values(CQVData* db) {
  bool wasOpen = db->ISINFO_data != nullptr;
  DATA4* info = UseISINFO(*db);
  if (info == nullptr) return -1;
  FIELD4* switches = d4field(info, "SWITCHES");
  if (d4recNo(info) < 1 || d4eof(info)) d4top(info);
  int result = 0;
  if (switches != nullptr && FieldBytes(switches).size() >= 24 && FieldBytes(switches)[23] != 'Y') {
    DATA4* cards = db->STCRD_data;
    STCRD_FLD* c = GetFldSTCRD(*db);
    TAG4* old = d4tagSelected(cards);
    d4tagSelect(cards, d4tag(cards, "STCRD13"));
    std::vector<long> lines;
    for (int rc = d4seek(cards, "="); rc >= 0 && !d4eof(cards); rc = d4skip(cards, 1)) {
      if (f4ptr(c->posopr)[0] != '=') break;
      if (!d4deleted(cards)) lines.push_back(d4recNo(cards));
    }
    d4tagSelect(cards, old);
    // The lines and the marker share one save. If a line or the marker cannot be locked or
    // written, all are put back and the next run tries again.
    WriteScope save;
    for (long rec : lines) {
      if (d4go(cards, rec) != 0 || StockLockRecord(cards) != 0) {
        save.Fail();
        break;
      }
      f4assignDouble(c->xtrnval, 0);
      f4assignDouble(c->xunitpr, 0);
      save.Write(cards, rec);
    }
    // The marker only once the walk went through, set on the record as it
    // stands now.
    long rec = d4recNo(info);
    if (!save.failed() && StockLockRecord(info) == 0 && d4go(info, rec) == 0) {
      std::string text = FieldBytes(switches);
      text[23] = 'Y';
      SetFieldText(switches, text);
      save.Write(info, rec);
    } else {
      save.Fail();
    }
    result = save.Commit();
  }
  // Closed only when it was opened here, so a caller already using the table keeps it.
  if (!wasOpen) {
    CloseISINFO(*db);
    db->ISINFO_data = nullptr;
  }
  return result;
}

// The order matters: the stamp run must begin before the transfer check uses the stamp, and the
// pairing and zeroing must be done before the items are costed. The results of the steps are not
// passed on; it returns 0 in every case.
int RecalcAllItems(CQVData* db, ProgressPanelLogic* progress) {
  BeginPassStampRun();
  const bool ownLog = OpenRecalcRunLog();
  OpenStockClones(db);
  // Declining the transfer check skips only that pass.
  CheckTransferPairs(db, 1);
  ClearCode13Values(db);
  RecalcRange(db, RangeField(db, "STKCOD1", ' '), RangeField(db, "STKCOD2", '\xff'), progress, true);
  if (ownLog) CloseRunLog();
  EndPassStampRun();
  return 0;
}

namespace {

// Closes the clones as well as the tables and sets the clone pointers to null, since OpenRunTables
// tests them to see whether opening worked. Field pointers taken from these tables before a run
// must not be used after it.
void CloseRunTables(CQVData* db) {
  for (DATA4* CQVData::*clone : {&CQVData::STLOTX_data, &CQVData::STCRDX_data, &CQVData::STLOCX_data}) {
    if (db->*clone != nullptr) d4close(db->*clone);
    db->*clone = nullptr;
  }
  CloseISTAB(*db), CloseSTCRD(*db), CloseSTMAS(*db), CloseSTLOC(*db), CloseSTTRN(*db), CloseISACC(*db);
  CloseAPMAS(*db), CloseARMAS(*db), CloseAPTRN(*db), CloseARTRN(*db), CloseSTBOM(*db), CloseISRUN(*db);
  CloseARTRNRM(*db), CloseGLACC(*db);
  // The vouchers a run posts open the journal on the run's access mode: left
  // open they would keep others from writing to it.
  CloseGLJNL(*db), CloseGLJNLIT(*db), CloseGLBAL(*db);
}

// Opens the run's tables on tag 1. True when every one opened.
bool OpenRunTables(CQVData* db) {
  DATA4* (*const selects[])(CQVData&) = {SelectISRUN1,   SelectSTBOM2, SelectAPMAS1, SelectAPTRN1, SelectARMAS1,
                                         SelectARTRNRM1, SelectARTRN1, SelectSTTRN1, SelectISTAB1, SelectSTCRD1,
                                         SelectSTMAS1,   SelectSTLOC1, SelectISACC1};
  for (auto select : selects) {
    // A pending error, even one from before the call, stops the opening at once; callers that try
    // again have to clear it first.
    if (error4code(&db->cb4) != 0) return false;
    if (select(*db) == nullptr) return false;
  }
  OpenStockClones(db);
  return error4code(&db->cb4) == 0 && db->STCRDX_data != nullptr && db->STLOTX_data != nullptr &&
         db->STLOCX_data != nullptr;
}

}  // namespace

// With oneItem it recalculates the current STMAS item on the tables as they are open. Otherwise it
// reopens them for exclusive use and, when that fails, asks whether to run in the caller's own
// access mode. It returns 0 even when no run took place.
int RecalcStock(CQVData* db, int oneItem, ProgressPanelLogic* progress) {
  if (oneItem) {
    RecalcItemStock(db, 0);
    return 0;
  }
  CODE4* cb = &db->cb4;
  // The access mode applies only to files opened after it is set, so the tables must be closed
  // first.
  CloseRunTables(db);
  const int mode = cb->accessMode, errOpen = cb->errOpen;
  cb->accessMode = OPEN4DENY_RW;
  cb->errOpen = 0;
  bool opened = OpenRunTables(db);
  if (opened) {
    code4optStart(cb);
    RecalcAllItems(db, progress);
    code4optSuspend(cb);
  } else if (AskMessage(kMsgTablesInUse)) {
    error4set(cb, 0);
    cb->accessMode = mode;
    CloseRunTables(db);
    if (OpenRunTables(db)) RecalcAllItems(db, progress);
  }
  error4set(cb, 0);
  // Closed before the old mode returns, so no table stays open with the run's exclusive access.
  CloseRunTables(db);
  cb->accessMode = mode;
  cb->errOpen = errOpen;
  return 0;
}

// Runs the whole item file, without the transfer check and the zeroing that RecalcAllItems does
// first. Tables are opened denying others write access. With exclusive a failed opening returns -1
// without asking; otherwise the user may agree to run in the former access mode. Failed items do
// not change the 0 returned.
int RecalcAllStock(CQVData* db, int exclusive, ProgressPanelLogic* progress) {
  CODE4* cb = &db->cb4;
  const int mode = cb->accessMode, errOpen = cb->errOpen, optimize = cb->optimize, optimizeWrite = cb->optimizeWrite;
  // Year end and conversion hold nothing open in the program's own tables.
  if (exclusive && db != &qv) CloseAllTables(&qv);
  // In an exclusive call with an error pending, closing is left to restore, which clears the error
  // first.
  if (!exclusive || error4code(cb) == 0) CloseRunTables(db);
  // Every way out from here on goes through this, so the caller gets back its access mode, error
  // setting and both optimization settings, with the run's tables closed.
  auto restore = [&] {
    // A pending error would refuse the closing.
    error4set(cb, 0);
    CloseRunTables(db);
    cb->accessMode = mode;
    cb->errOpen = errOpen;
    cb->optimize = optimize;
    cb->optimizeWrite = optimizeWrite;
  };
  // An error left by the caller fails the opening, not the program.
  if (exclusive && error4code(cb) != 0) {
    restore();
    return -1;
  }
  cb->accessMode = OPEN4DENY_WRITE;
  cb->optimize = 1;
  cb->optimizeWrite = 1;
  cb->errOpen = 0;
  bool first = OpenRunTables(db);
  if (!first) {
    if (exclusive || !AskYesNoMessage(kMsgTablesInUse)) {
      restore();
      return -1;
    }
    error4set(cb, 0);
    CloseRunTables(db);
    cb->accessMode = mode;
    if (!OpenRunTables(db)) {
      restore();
      return -1;
    }
  } else {
    code4optStart(cb);
  }
  BeginPassStampRun();
  const bool ownLog = OpenRecalcRunLog();
  OpenStockClones(db);
  DATA4* items = db->STMAS_data;
  const char* heading = SessionLanguage() == 'E'
                            ? "Calculating Stock"
                            : "\xA4\xD3\xB9\xC7\xB3\xB5\xE9\xB9\xB7\xD8\xB9\xCA\xD4\xB9\xA4\xE9\xD2";
  RecalcRange(db, std::string(20, ' '), std::string(20, '\xff'), progress, false, heading);
  (void)items;
  // Suspended only where it was started; the shared fallback runs without it.
  if (first) code4optSuspend(cb);
  if (ownLog) CloseRunLog();
  EndPassStampRun();
  restore();
  return 0;
}
