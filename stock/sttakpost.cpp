/*
 * Turns location records into blank count lines, posts the counted lines to the stock cards as
 * differences from the book, takes posted lines back, and prints the count reports. A line's
 * takflg steers it: '1' is set on a blank line, '3' on a counted one and '6' on a posted one, and
 * quantities of -1 mean not counted. GenerateCountWorksheet makes the lines, ApplyCountLineRule
 * totals them, PostPhysicalCount posts each in its own save, and UndoPostedCountLine returns one
 * to '3'. The report functions share static state, so PrepareCountReport must be followed by
 * EndCountReport.
 */
#include "stock/sttakpost.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/messages.h"
#include "base/rounding.h"
#include "base/textutil.h"
#include "data/actlog.h"
#include "data/company.h"
#include "data/filter.h"
#include "data/qvdata.h"
#include "data/recordlock.h"
#include "data/runno.h"
#include "data/writescope.h"
#include "forms/sharedcallbacks.h"
#include "ledger/journal.h"
#include "qvtable_isfld.h"
#include "qvtable_stcrd.h"
#include "qvtable_stloc.h"
#include "qvtable_stmas.h"
#include "qvtable_sttak.h"
#include "qvtable_sttrn.h"
#include "report/rwtreport.h"
#include "stock/cardrecord.h"
#include "stock/recalc.h"
#include "stock/stockio.h"
#include "stock/stockitems.h"

namespace {

// A table that has run off its end gives a record number past the count, and d4go to that would
// fail, so positions are tested here before going back to them.
bool ValidRec(DATA4* d, long rec) { return rec >= 1 && rec <= d4recCount(d); }

// Value and limits are padded to the key width before the text comparison, so short input compares
// like the stored field. A blank high limit leaves the range open upwards.
bool InRange(const std::string& value, const std::string& low, const std::string& high, size_t width) {
  const std::string v = PadText(value, width), lo = PadText(low, width);
  if (v < lo) return false;
  return IsBlank(high) || v <= PadText(high, width);
}
// The widths 4 and 20 are those of the location and item codes; both tests must hold.
bool InRanges(const CountRange& r, const std::string& location, const std::string& item) {
  return InRange(location, r.location1, r.location2, 4) && InRange(item, r.item1, r.item2, 20);
}

// The record numbers are collected before anything is done with them, so a caller may delete or
// change records without disturbing the walk. They come in the order of the tag selected at the
// time.
std::vector<long> Records(DATA4* d) {
  std::vector<long> out;
  for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
    if (!d4deleted(d)) out.push_back(d4recNo(d));
  return out;
}

}  // namespace

// Gives the number of lines made, or -1 when a table is not there or the save fails. Deletions and
// new lines share one WriteScope, so the old worksheet does not go without the new one coming.
int GenerateCountWorksheet(CQVData* db, const WorksheetConditions& c) {
  DATA4* lines = UseSTTAK(*db);
  DATA4* locs = UseSTLOC(*db);
  DATA4* items = UseSTMAS(*db);
  if (lines == nullptr || locs == nullptr || items == nullptr) return -1;
  // The location table gets its former order back at the end; the count lines stay on STTAK1.
  TAG4* locTag = d4tagSelected(locs);
  d4tagSelect(lines, d4tag(lines, "STTAK1"));
  d4tagSelect(locs, d4tag(locs, "STLOC2"));
  STTAK_FLD* k = GetFldSTTAK(*db);
  STLOC_FLD* l = GetFldSTLOC(*db);
  STMAS_FLD* m = GetFldSTMAS(*db);
  int made = 0;
  WriteScope save;
  if (c.replace) {
    // Only the lines of the chosen ranges make way.
    for (long rec : Records(lines)) {
      d4go(lines, rec);
      if (InRanges(c.range, FieldBytes(k->loccod), FieldBytes(k->stkcod)) && save.Delete(lines) != 0) save.Fail();
    }
  }
  // First pass: the location records that qualify are noted by number, so the seeks and appends of
  // the second pass cannot shift the walk.
  std::vector<long> sources;
  // The seek need not match exactly: a result of "after" is positive too and stands on the first
  // location beyond the low limit. A blank low limit starts at the front.
  for (int rc = d4seek(locs, PadText(c.range.location1, 4).c_str()); rc >= 0 && rc != r4eof && !d4eof(locs);
       rc = d4skip(locs, 1)) {
    const std::string location = FieldBytes(l->loccod), item = FieldBytes(l->stkcod);
    // The walk runs by location, so the first one past the high limit ends it. An item outside its
    // range is just skipped, since the next location may hold items inside it.
    if (!IsBlank(c.range.location2) && location > PadText(c.range.location2, 4)) break;
    if (!InRanges(c.range, location, item)) continue;
    // The dates compare as text, year first. With a limit of 20240131, a location last counted on
    // 20240131 stays in and one counted on 20240201 is left out; one with no count date stays in.
    if (!IsBlank(c.lastCountBefore) && !IsBlank(FieldBytes(l->ltakdat)) && FieldBytes(l->ltakdat) > c.lastCountBefore)
      continue;
    sources.push_back(d4recNo(locs));
  }
  for (long rec : sources) {
    if (save.failed()) break;
    d4go(locs, rec);
    const std::string location = FieldBytes(l->loccod), item = FieldBytes(l->stkcod), shelf = FieldBytes(l->area);
    // An item no longer on file, or with a type other than '0', gets no count line.
    if (SeekStockItem(db, item.c_str()) != 0 || f4ptr(m->stktyp)[0] != '0') continue;
    // The day itself still qualifies. An item with a blank movement date sorts before the limit
    // and drops out.
    if (!IsBlank(c.movedAfter) && FieldBytes(m->lmovdat) < c.movedAfter) continue;
    // Without replace, a line already there for this location and item is kept with its count. The
    // key is location then item, the reverse of the STLOC1 key.
    if (!c.replace && d4seek(lines, (location + item).c_str()) == 0) continue;
    d4blank(lines);
    SetFieldText(k->loccod, location);
    SetFieldText(k->stkcod, item);
    SetFieldText(k->area, shelf);
    SetFieldText(k->takdat, c.countDate);
    // Zero is a valid count, so -1 marks the quantities as not yet entered. ApplyCountLineRule and
    // the posting both test for a negative.
    for (FIELD4* f : {k->ctakqty, k->takqty, k->totqty, k->takqty3}) f4assignDouble(f, -1.0);
    // An item without a second unit leaves the factor as d4blank set it, and the second unit's
    // quantity then adds nothing to the total.
    if (f4double(m->cfactor) > 0) {
      SetFieldText(k->cqucod, FieldBytes(m->cqucod));
      f4assignDouble(k->cfactor, f4double(m->cfactor));
    }
    f4assignChar(k->takflg, '1');
    if (save.Append(lines) != 0) save.Fail();
    ++made;
  }
  d4tagSelect(locs, locTag);
  if (save.Commit() != 0) {
    ShowErrorBox(kMsgStockNotWritten, "STTAK");
    return -1;
  }
  return made;
}

// Works on the current count line and gives -1, with a message, for a posted line. The total is
// ctakqty times cfactor plus takqty: 2 at a factor of 12 and 5 loose make 29, and takflg becomes
// '3'. If takqty is still -1, the total is 24.
int ApplyCountLineRule(CQVData* db) {
  STTAK_FLD* k = GetFldSTTAK(*db);
  const double a = f4double(k->ctakqty) * f4double(k->cfactor), b = f4double(k->takqty);
  double third = f4double(k->takqty3);
  RoundAmount(&third);
  double total = -1.0;
  if (a >= 0) total = b >= 0 ? a + b : a;
  else if (b >= 0) total = b;
  // With all three entries negative the line counts as not entered: its quantities return to
  // exactly -1 and takflg to '1', so the posting passes it over.
  if (f4double(k->ctakqty) < 0 && b < 0 && third < 0) {
    for (FIELD4* f : {k->ctakqty, k->takqty, k->totqty, k->takqty3}) f4assignDouble(f, -1.0);
    f4assignChar(k->takflg, '1');
  } else if (f4ptr(k->takflg)[0] > '3') {
    ShowErrorBox(kMsgCountPostedLine);
    return -1;
  } else {
    f4assignChar(k->takflg, '3');
  }
  // The third quantity is not kept beside a total of zero, and any negative entry is brought to
  // -1.
  if (third < 0 || total == 0) f4assignDouble(k->takqty3, -1.0);
  // A line just reset has takflg '1' here and must keep its total of -1.
  if (f4ptr(k->takflg)[0] == '3') f4assignDouble(k->totqty, total);
  StampSttakUser(db);
  return 0;
}

// Counts the lines at '3' within the ranges and returns to the record it started from. With none
// found it gives the table's record count instead, so a result above zero does not prove there is
// something to post.
long CountLinesToPost(CQVData* db, const CountRange& r) {
  DATA4* lines = UseSTTAK(*db);
  if (lines == nullptr) return 0;
  STTAK_FLD* k = GetFldSTTAK(*db);
  const long rec = d4recNo(lines);
  long n = 0;
  for (long each : Records(lines)) {
    d4go(lines, each);
    if (f4ptr(k->takflg)[0] == '3' && InRanges(r, FieldBytes(k->loccod), FieldBytes(k->stkcod))) ++n;
  }
  if (ValidRec(lines, rec)) d4go(lines, rec);
  return n > 0 ? n : d4recCount(lines);
}

namespace {

// The count document for the line's location and date: the current one
// while it takes lines, else a new one appended inside the line's save.
// The document number and the line's number, or false (shown).
bool GetCountDocumentLine(CountPosting& p, const std::string& location, const std::string& date, std::string* doc,
                       std::string* seq, WriteScope& save) {
  CQVData* db = p.db;
  DATA4* docs = UseSTTRN(*db);
  STTRN_FLD* t = GetFldSTTRN(*db);
  bool current = false;
  // A document is reused only for the same location and count date and while it has room. A line
  // of location 02 after one of 01 therefore opens a new document.
  if (p.documentRec > 0 && !p.full) {
    d4go(docs, p.documentRec);
    current = FieldBytes(t->loccod) == location && FieldBytes(t->docdat) == date;
  }
  if (!current) {
    if (SeekRunningNumber(db, "TK", nullptr) != 0) return false;
    // Read from the running-number record the seek has just found, so it must follow the seek.
    const std::string department = FieldBytes(d4field(db->ISRUN_data, "DEPCOD"));
    char number[13] = {};
    TAG4* numbers = d4tag(docs, "STTRN1");
    // Numbers are drawn until one is not yet on file, so a counter that has fallen behind the
    // documents cannot produce a duplicate.
    for (;;) {
      if (NextRunningNumber(db, number) != 0) return false;
      if (tfile4seek(numbers, number, 12) != 0) break;
    }
    d4blank(docs);
    SetFieldText(t->docnum, std::string(number, 12));
    SetFieldText(t->docdat, date);
    SetFieldText(t->loccod, location);
    f4assignChar(t->posopr, ':');
    f4assignChar(t->docstat, 'N');
    SetFieldText(t->depcod, department);
    StampSttrnUser(db);
    // Appended in the line's own save: if the line fails, the new document goes with it, which is
    // why PostCountLine then restores documentRec and full.
    if (save.Append(docs) != 0) return false;
    p.documentRec = d4recNo(docs);
    p.full = false;
  }
  DATA4* cards = db->STCRD_data;
  TAG4* old = d4tagSelected(cards);
  // The free line number is looked for in the order of document and line number; the cards' former
  // order is put back before the result is tested, so a failure leaves it restored too.
  SelectSTCRD3(*db);
  char line[8], copy[8];
  std::snprintf(line, sizeof line, "%03d", static_cast<int>(f4double(t->nxtseq)) % 1000);
  const int ok = NextFreeLineNumber(line, copy, cards, FieldBytes(t->docnum).c_str());
  d4tagSelect(cards, old);
  if (!ok) return false;
  *doc = FieldBytes(t->docnum);
  *seq = std::string(line, 3);
  f4assignDouble(t->nxtseq, std::atoi(seq->c_str()));
  // This line still belongs to the document; the next one opens a new one.
  if (std::atoi(seq->c_str()) >= kCountLinesPerDocument) p.full = true;
  return true;
}

// One counted line posted in its own save. 1 posted, 0 passed over or
// failed (shown; everything as it was).
int PostCountLine(CountPosting& p, long lineRec) {
  CQVData* db = p.db;
  DATA4* lines = UseSTTAK(*db);
  DATA4* cards = db->STCRD_data;
  DATA4* docs = UseSTTRN(*db);
  STTAK_FLD* k = GetFldSTTAK(*db);
  d4go(lines, lineRec);
  // The keys and the count are copied out of the line first, as later steps write to its table and
  // move other records.
  const std::string location = FieldBytes(k->loccod), item = FieldBytes(k->stkcod), date = FieldBytes(k->takdat);
  const double counted = f4double(k->totqty);
  if (SeekStockItem(db, item.c_str()) != 0) return 0;  // deleted since: stays counted
  double book = 0, value = 0;
  // The comparison is with the book balance at the count date, not today's, so movements after the
  // count do not show up as differences.
  if (GetLocationBalanceAtDate(db, item.c_str(), location.c_str(), date.c_str(), &book, &value) != 0) {
    ShowErrorBox(kMsgCountBookUnreadable, TrimmedRight(item).c_str(), TrimmedRight(location).c_str());
    return 0;
  }
  // A count of 95 against a book of 100 gives -5, posted as a shortage; 103 gives 3, posted as a
  // surplus.
  double diff = counted - book;
  RoundQuantity(&diff);
  // Kept before GetCountDocumentLine can change them, to be put back if the save does not commit.
  const bool wasFull = p.full;
  const long wasDocument = p.documentRec;
  int result = 1;
  {
    LedgerSave save(db);
    std::string doc, seq;
    if (!GetCountDocumentLine(p, location, date, &doc, &seq, save.scope())) {
      save.Fail();
    } else {
      STCRD_FLD* s = GetFldSTCRD(*db);
      STMAS_FLD* m = GetFldSTMAS(*db);
      d4blank(cards);
      SetFieldText(s->stkcod, item);
      SetFieldText(s->loccod, location);
      SetFieldText(s->docnum, doc);
      SetFieldText(s->seqnum, seq);
      SetFieldText(s->docdat, date);
      f4assignChar(s->linstat, '5');
      f4assignDouble(s->cntqty, counted);
      f4assignDouble(s->trnqty, diff);
      SetFieldText(s->tqucod, FieldBytes(m->qucod));
      f4assignDouble(s->tfactor, 1.0);
      // A surplus is valued here: 3 at a cost price of 12.50 gives 37.50. A shortage gets no value
      // here; what the costing leaves on the card is read back further down. A difference of zero
      // also takes this branch and is posted with no amount.
      if (diff >= 0) {
        f4assignChar(s->posopr, ':');
        char source[15];
        const double price = GetCostPrice(db, 0, date.c_str(), source);
        SetFieldText(s->refkey, std::string(source, 15));
        f4assignDouble(s->unitpr, price);
        double amount = price * diff;
        RoundAmount(&amount);
        f4assignDouble(s->trnval, amount);
        f4assignDouble(s->netval, amount);
      } else {
        f4assignChar(s->posopr, ';');
      }
      // Item then location, the key order of the location table. The location record must exist
      // and be current before the card is costed.
      const std::string key = item + location;
      if (save.scope().Append(cards) != 0 || FindOrAddStockLocation(db, key.c_str()) != 0) {
        save.Fail();
      } else {
        StockCardRecord r;
        LoadCardRecord(db, &r);
        // The card is new, so there is no earlier quantity or value for the recalculation to take
        // off.
        r.oldQty = r.oldValue = 0;
        const int rc = RecalcStockCard(db, kCardAdd, &r);
        // A shortage the count brings to light is the count's finding.
        if (rc != 0 && rc != kMsgStockShortage) {
          if (rc > 0) {
            ShowErrorBox(rc, TrimmedRight(item).c_str(), TrimmedRight(location).c_str());
            // Noted so that the general "not written" message below does not follow the specific
            // one.
            NoteLedgerMessageShown();
          }
          save.Fail();
        }
      }
      if (!save.failed()) {
        d4go(lines, lineRec);
        f4assignChar(k->takflg, '6');
        STLOC_FLD* l = GetFldSTLOC(*db);
        const std::string cardKey = doc + seq;
        // The difference and value as the costing left them on the card.
        double lineValue = 0, posted = diff;
        {
          // The card is sought again by document and line number, since the costing may have
          // changed its value and quantity. If it is not found, the difference computed above
          // stands and the value is zero.
          TAG4* old = d4tagSelected(cards);
          SelectSTCRD3(*db);
          if (d4seek(cards, cardKey.c_str()) == 0) {
            lineValue = f4double(s->trnval);
            posted = f4double(s->xtrnqty);
          }
          d4tagSelect(cards, old);
        }
        f4assignDouble(k->difqty, posted);
        SetFieldText(k->docnum, doc);
        SetFieldText(k->seqnum, seq);
        // The location is sought again so that the count date goes to this item's record, wherever
        // the costing left the table.
        if (StockWrite(lines) != 0 || FindOrAddStockLocation(db, key.c_str()) != 0) {
          save.Fail();
        } else {
          SetFieldText(l->ltakdat, date);
          if (StockWrite(db->STLOC_data) != 0) save.Fail();
        }
        if (!save.failed()) {
          // The document is made current again before its last line number and total are written;
          // its total is thus the sum of its lines' values as costed.
          d4go(docs, p.documentRec);
          STTRN_FLD* t = GetFldSTTRN(*db);
          f4assignDouble(t->nxtseq, std::atoi(seq.c_str()));
          double total = f4double(t->trnval) + lineValue;
          RoundAmount(&total);
          f4assignDouble(t->trnval, total);
          if (StockWrite(docs) != 0) save.Fail();
        }
      }
    }
    if (save.failed() && !LedgerMessageShown()) {
      ShowErrorBox(kMsgStockNotWritten, TrimmedRight(item).c_str());
      NoteLedgerMessageShown();
    }
    if (save.Commit() != 1) result = 0;
  }
  if (result == 0) {
    // The document of a line put back may be one that is no more.
    p.full = wasFull;
    p.documentRec = wasDocument;
  }
  return result;
}

}  // namespace

// Gives 1 when the list was worked through, even if some lines failed, and 0 when stopped or when
// a table is not there. The counts are added to p.posted and p.failed. The selected order of the
// count lines is put back at the end.
int PostPhysicalCount(CountPosting& p) {
  CQVData* db = p.db;
  DATA4* lines = UseSTTAK(*db);
  if (lines == nullptr || UseSTTRN(*db) == nullptr || db->STCRD_data == nullptr) return 0;
  OpenStockClones(db);
  TAG4* old = d4tagSelected(lines);
  // The lines come grouped by location, which lets successive lines share a document, as
  // GetCountDocumentLine reuses just the latest one.
  d4tagSelect(lines, d4tag(lines, "STTAK3"));
  STTAK_FLD* k = GetFldSTTAK(*db);
  // The list is complete before the first posting, because posting changes takflg on the very
  // lines being walked.
  std::vector<long> todo;
  for (int rc = d4seek(lines, PadText(p.range.location1, 4).c_str()); rc >= 0 && rc != r4eof && !d4eof(lines);
       rc = d4skip(lines, 1)) {
    const std::string location = FieldBytes(k->loccod);
    if (!IsBlank(p.range.location2) && location > PadText(p.range.location2, 4)) break;
    if (f4ptr(k->takflg)[0] != '3' || f4double(k->totqty) < 0) continue;
    if (!InRanges(p.range, location, FieldBytes(k->stkcod))) continue;
    todo.push_back(d4recNo(lines));
  }
  bool stopped = false;
  for (long rec : todo) {
    // Stop is honoured between lines only, so a line is either posted whole or not begun; those
    // already posted stay posted.
    if (p.stopRequested && p.stopRequested()) {
      stopped = true;
      break;
    }
    d4go(lines, rec);
    if (p.progress) p.progress(FieldBytes(k->loccod), FieldBytes(k->stkcod));
    if (PostCountLine(p, rec) == 1) ++p.posted;
    else ++p.failed;
  }
  d4tagSelect(lines, old);
  ShowInfoBox(stopped ? kMsgCountRunStopped : kMsgCountRunCompleted);
  return stopped ? 0 : 1;
}

// Works on the current count line and gives 1 when it is back at '3', 0 when nothing was changed.
// Stock card, location and count line are changed in one save.
int UndoPostedCountLine(CQVData* db) {
  DATA4* lines = UseSTTAK(*db);
  if (lines == nullptr || db->STCRD_data == nullptr) return 0;
  OpenStockClones(db);
  STTAK_FLD* k = GetFldSTTAK(*db);
  // A line not yet posted has no card to remove; its document fields are just cleared.
  if (f4ptr(k->takflg)[0] <= '3') {
    SetFieldText(k->docnum, "");
    SetFieldText(k->seqnum, "");
    return 1;
  }
  const long lineRec = d4recNo(lines);
  const std::string item = FieldBytes(k->stkcod), location = FieldBytes(k->loccod);
  const std::string cardKey = FieldBytes(k->docnum) + FieldBytes(k->seqnum);
  int result = 1;
  {
    LedgerSave save(db);
    DATA4* cards = db->STCRD_data;
    TAG4* old = d4tagSelected(cards);
    SelectSTCRD3(*db);
    // The item and its location must be current before the recalculation, just as in the posting.
    bool found = SeekStockItem(db, item.c_str()) == 0 && FindOrAddStockLocation(db, (item + location).c_str()) == 0;
    if (found) {
      found = false;
      // The key of document and line number may meet more than one card, so the walk goes on
      // through equal keys until the card of this item turns up.
      for (int rc = d4seek(cards, cardKey.c_str()); rc == 0 && !d4eof(cards); rc = d4skip(cards, 1)) {
        if (FieldBytes(GetFldSTCRD(*db)->docnum) + FieldBytes(GetFldSTCRD(*db)->seqnum) != cardKey) break;
        if (FieldBytes(GetFldSTCRD(*db)->stkcod) == item) {
          found = true;
          break;
        }
      }
    }
    int rc = 0;
    if (found) {
      StockCardRecord r;
      LoadCardRecord(db, &r);
      rc = RecalcStockCard(db, kCardRemove, &r);
      // A removal that runs the stock short still took the line out.
      if (rc == kMsgStockShortage) rc = 0;
      if (rc == 0 && FindOrAddStockLocation(db, (item + location).c_str()) == 0) {
        // The count date is blanked, not set back to an earlier count. A later worksheet limited
        // by last count date will therefore take the location in.
        SetFieldText(GetFldSTLOC(*db)->ltakdat, "");
        if (StockWrite(db->STLOC_data) != 0) save.Fail();
      } else if (rc == 0) {
        save.Fail();
      }
    }
    d4tagSelect(cards, old);
    if (rc != 0) {
      if (rc > 0) ShowErrorBox(rc, TrimmedRight(item).c_str(), TrimmedRight(location).c_str(), TrimmedRight(cardKey).c_str());
      NoteLedgerMessageShown();
      save.Fail();
    }
    if (!save.failed()) {
      // This runs also when no card was found, as there is then nothing to take out of stock. The
      // counted total is left as it was, so the line can be posted again.
      d4go(lines, lineRec);
      f4assignChar(k->takflg, '3');
      SetFieldText(k->docnum, "");
      SetFieldText(k->seqnum, "");
      StampSttakAuthUser(db);
      if (StockWrite(lines) != 0) save.Fail();
    }
    if (save.failed() && !LedgerMessageShown()) {
      ShowErrorBox(kMsgStockNotWritten, TrimmedRight(item).c_str());
      NoteLedgerMessageShown();
    }
    if (save.Commit() != 1) result = 0;
  }
  // The caller gets its line back as the current record, whether or not the save held.
  if (ValidRec(lines, lineRec)) d4go(lines, lineRec);
  return result;
}

namespace {
// The user and company folder a take-back pass was given for.
std::string& TakeBackPass() {
  static std::string pass;
  return pass;
}
}  // namespace

// Gives 1 when posted lines may be taken back. A user with the approve right and level 5 or more
// passes at once; at level 4 the authorise callback must give at least 1, and without a callback
// the answer is 0.
int MayTakeBackCountLines(int approveRight, int userLevel, int (*authorise)(CQVData* db), CQVData* db) {
  // User and company folder together form the pass. One pass is held at a time, so a change of
  // either asks again.
  const std::string who = std::string(SessionUserId()) + '\n' + is_path;
  if (TakeBackPass() == who) {
    ShowErrorBox(kMsgCountPostedLine);
    return 1;
  }
  if (approveRight <= 0 || userLevel < 5) {
    ShowErrorBox(kMsgCountTakeBackNeedsApproval);
    if (authorise == nullptr || authorise(db) < 1) {
      ShowErrorBox(kMsgCountTakeBackRefused);
      return 0;
    }
  }
  TakeBackPass() = who;
  return 1;
}

void ForgetCountTakeBackPasses() { TakeBackPass().clear(); }

namespace {

// The report callbacks work by changing fields and have nothing to print themselves, so they
// return an empty text held in the table set.
const char* NoText(CQVData* db) {
  if (db == nullptr) return "";
  db->exprValue[0] = '\0';
  return db->exprValue;
}

// A value shown by the template only.
void ShowOnly(DATA4* d, FIELD4* f, double value) {
  // A negative argument reads the changed flag without setting it. Putting the flag back after the
  // assignment keeps the shown value from being written to the table when the record moves.
  const int changed = d4changed(d, -1);
  f4assignDouble(f, value);
  d4changed(d, changed);
}

// Puts the count date of the current line into the parameter record, where LocationBalanceAtDate
// reads it; a template must therefore call this one first.
const void* CountAsOfDate(CRwtReport* report, const char*) {
  CQVData* db = report->TableSet();
  if (db == nullptr || db->ISFLD_data == nullptr || db->STTAK_data == nullptr) return NoText(db);
  DATA4* p = db->ISFLD_data;
  const int changed = d4changed(p, -1);
  SetFieldText(GetFldISFLD(*db)->asdate, FieldBytes(GetFldSTTAK(*db)->takdat));
  d4changed(p, changed);
  return NoText(db);
}

const void* LocationBalanceAtDate(CRwtReport* report, const char*) {
  CQVData* db = report->TableSet();
  if (db == nullptr || db->STLOC_data == nullptr || db->ISFLD_data == nullptr) return NoText(db);
  STLOC_FLD* l = GetFldSTLOC(*db);
  const std::string item = FieldBytes(l->stkcod), location = FieldBytes(l->loccod);
  const long rec = d4recNo(db->STLOC_data);
  double qty = 0, value = 0;
  GetLocationBalanceAtDate(db, item.c_str(), location.c_str(), FieldBytes(GetFldISFLD(*db)->asdate).c_str(), &qty,
                           &value);
  // The walk may have moved the location record: back on it before showing.
  if (ValidRec(db->STLOC_data, rec) && d4recNo(db->STLOC_data) != rec) d4go(db->STLOC_data, rec);
  ShowOnly(db->STLOC_data, l->locbal, qty);
  ShowOnly(db->STLOC_data, l->locval, value);
  // A balance of 8 worth 100 shows a unit price of 12.50. A quantity under 0.0001 either way shows
  // 0 instead of dividing by almost nothing.
  ShowOnly(db->STLOC_data, l->locunitpr, std::fabs(qty) >= 0.0001 ? value / qty : 0);
  return NoText(db);
}

}  // namespace

// The names are those a template calls the functions by; the null pair ends the list.
const RwtCallback kCountReportCallbacks[] = {
    {"set_asdate", &CountAsOfDate}, {"stloc_locbald", &LocationBalanceAtDate}, {nullptr, nullptr}};

namespace {

// The filter the count lines had before a report, put back after it.
struct CountReportFilterKept {
  bool had = false;
  X4FilterRoutine routine = nullptr;
  void* data = nullptr;
};
CountReportFilterKept& KeptLineFilter() {
  static CountReportFilterKept kept;
  return kept;
}

// The count lines a report prints: those of the parameter record's ranges.
CQVData*& ReportTables() {
  static CQVData* db = nullptr;
  return db;
}
// Runs for each count line the report meets. The tables come from ReportTables, as the filter is
// set without data of its own; without them the line is kept.
int CountReportFilter(void*) {
  CQVData* db = ReportTables();
  if (db == nullptr || db->ISFLD_data == nullptr) return x4keep;
  DATA4* p = db->ISFLD_data;
  STTAK_FLD* k = GetFldSTTAK(*db);
  auto text = [p](const char* name) { return FieldBytes(d4field(p, name)); };
  const CountRange r{text("LOCCOD1"), text("LOCCOD2"), text("STKCOD1"), text("STKCOD2")};
  if (!InRanges(r, FieldBytes(k->loccod), FieldBytes(k->stkcod))) return x4skipRecord;
  return InRange(FieldBytes(k->area), text("AREALOC1"), text("AREALOC2"), 8) ? x4keep : x4skipRecord;
}

// The posted lines of the count documents of the scope: number, date and
// department pattern. The line's document is sought here, as the relation
// follows the move only after the filter.
int PostedCountReportFilter(void*) {
  CQVData* db = ReportTables();
  if (db == nullptr || db->ISFLD_data == nullptr || db->STTRN_data == nullptr) return x4keep;
  DATA4* p = db->ISFLD_data;
  STTAK_FLD* k = GetFldSTTAK(*db);
  const std::string doc = FieldBytes(k->docnum);
  // A line without a document, or one not past '3', has not been posted.
  if (IsBlank(doc) || f4ptr(k->takflg)[0] <= '3') return x4skipRecord;
  auto text = [p](const char* name) { return FieldBytes(d4field(p, name)); };
  const std::string low = text("DOCNUM1"), high = text("DOCNUM2");
  if (doc < PadText(low, 12) || (!IsBlank(high) && doc > PadText(high, 12))) return x4skipRecord;
  DATA4* docs = db->STTRN_data;
  // The document table may be in another order for the report, so the tag is borrowed for this
  // seek and given back at once.
  TAG4* tag = d4tagSelected(docs);
  d4tagSelect(docs, d4tag(docs, "STTRN1"));
  const int found = d4seek(docs, doc.c_str());
  d4tagSelect(docs, tag);
  if (found != 0) return x4skipRecord;
  STTRN_FLD* t = GetFldSTTRN(*db);
  const std::string date = FieldBytes(t->docdat);
  const std::string from = text("DATE1"), to = text("DATE2");
  if ((!IsBlank(from) && date < from) || (!IsBlank(to) && date > to)) return x4skipRecord;
  FIELD4* pattern = d4field(p, "DEP1");
  if (pattern != nullptr && !IsBlank(FieldBytes(pattern)) && MatchFieldPattern(pattern, t->depcod) != 0)
    return x4skipRecord;
  return x4keep;
}

// A report owns a run of command numbers from first to last: 44265 falls in 44263 to 44271 and so
// means STTAKR with its form number in TK_FORM2. A null formField marks the posted count report,
// which has a single form.
struct CountReportKind {
  int first, last;
  const char* base;
  const char* formField;
};
constexpr CountReportKind kCountReports[] = {
    {44254, 44262, "STTAKF", "TK_FORM1"},
    {44263, 44271, "STTAKR", "TK_FORM2"},
    {44272, 44280, "STTAKD", "TK_FORM3"},
    {kCmdPostedCountPrint, kCmdPostedCountPrint, "STTAKX", nullptr}};
const CountReportKind* CountReportOf(int command) {
  for (const CountReportKind& k : kCountReports)
    if (command >= k.first && command <= k.last) return &k;
  return nullptr;
}

}  // namespace

// A template in the company folder goes before the shared one of the language. For STTAKF and form
// 3 that is STTAKF.RF3, else STTAKF.RL. A form number outside '1' to '9', such as a blank, counts
// as '1'; an unknown command gives an empty path.
std::string CountReportTemplate(int command, char formNumber) {
  const CountReportKind* kind = CountReportOf(command);
  if (kind == nullptr) return {};
  if (kind->formField == nullptr) {
    const std::string own = std::string(is_path) + "/" + kind->base + ".RWT";
    if (std::filesystem::exists(own)) return own;
    return MakeLanguagePath((std::string(kind->base) + ".RWT").c_str());
  }
  if (formNumber < '1' || formNumber > '9') formNumber = '1';
  const std::string own = std::string(is_path) + "/" + kind->base + ".RF" + formNumber;
  if (std::filesystem::exists(own)) return own;
  return MakeLanguagePath((std::string(kind->base) + ".RL").c_str());
}

// Sets relations, page limits and line filter for one report. After true, EndCountReport must run
// before the next call, or the report's own filter would be kept as the table's. After false no
// filter has been set.
bool PrepareCountReport(CQVData* db, int command, CRwtReport* report) {
  const CountReportKind* kind = CountReportOf(command);
  if (kind == nullptr || report == nullptr || db == nullptr || db->ISFLD_data == nullptr ||
      UseSTTAK(*db) == nullptr || UseSTMAS(*db) == nullptr || UseSTLOC(*db) == nullptr)
    return false;
  const bool posted = kind->formField == nullptr;
  if (posted && UseSTTRN(*db) == nullptr) return false;
  DATA4* p = db->ISFLD_data;
  // The item and its location beside each line, and for the posted lines
  // their document; a relation set of before is made again with them.
  FreeDbfRelation(db->STTAK_data);
  AddDbfRelation(db->STTAK_data, "STKCOD", db->STMAS_data, d4tag(db->STMAS_data, "STMAS1"));
  AddDbfRelation(db->STTAK_data, "STKCOD+LOCCOD", db->STLOC_data, d4tag(db->STLOC_data, "STLOC1"));
  if (posted) AddDbfRelation(db->STTAK_data, "DOCNUM", db->STTRN_data, d4tag(db->STTRN_data, "STTRN1"));
  const int first = static_cast<int>(f4double(d4field(p, "PAGE1")));
  const int last = static_cast<int>(f4double(d4field(p, "PAGE2")));
  // Empty page fields mean the whole report, pages 1 to 9999.
  report->SetPageRange(first > 0 ? first : 1, last > 0 ? last : 9999);
  if (FIELD4* lines = d4field(p, "LINE"); lines != nullptr && f4double(lines) > 0)
    report->SetPageLines(static_cast<int>(f4double(lines)));
  // The scope filters the count lines themselves, whichever way the
  // report walks them; the table's own filter comes back after.
  DATA4* lines = db->STTAK_data;
  CountReportFilterKept& kept = KeptLineFilter();
  kept = CountReportFilterKept{};
  if (lines->pFilter != nullptr) {
    kept.had = true;
    kept.routine = lines->pFilter->routine;
    kept.data = lines->pFilter->data;
  }
  // Set before the filter, which reads its tables through this.
  ReportTables() = db;
  SetDbfFilter(lines, posted ? &PostedCountReportFilter : &CountReportFilter, nullptr);
  return true;
}

// Puts the count lines' earlier filter back, or clears the report's if there was none. Without a
// report prepared it does nothing. The relations stay set.
void EndCountReport() {
  CQVData* db = ReportTables();
  ReportTables() = nullptr;
  if (db == nullptr || db->STTAK_data == nullptr) return;
  CountReportFilterKept& kept = KeptLineFilter();
  if (kept.had)
    SetDbfFilter(db->STTAK_data, kept.routine, kept.data);
  else
    ClearDbfFilter(db->STTAK_data);
  kept = CountReportFilterKept{};
}

// Gives 1 when the report cannot be prepared, else the result of loading or running the template.
// An output file name sends the report there.
int PrintCountReport(CQVData* db, int command, const unsigned char* rights, void* owner,
                     const std::string& outputFile) {
  const CountReportKind* kind = CountReportOf(command);
  if (kind == nullptr || db == nullptr || db->ISFLD_data == nullptr) return 1;
  const char number = kind->formField != nullptr ? FieldBytes(d4field(db->ISFLD_data, kind->formField))[0] : '1';
  const std::string path = CountReportTemplate(command, number);
  CRwtReport report(db, rights, owner, kCountReportCallbacks);
  if (!PrepareCountReport(db, command, &report)) return 1;
  int rc = report.LoadTemplate(path.c_str(), ReportPathVariables());
  if (rc == 0) {
    if (!outputFile.empty()) report.ForceOutputFile(outputFile, 0);
    rc = report.Run();
  }
  // Reached also when the template did not load, so the filter never outlasts the report.
  EndCountReport();
  return rc;
}

namespace {
bool& PostedScopePreset() {
  static bool made = false;
  return made;
}
}  // namespace

// Fills the document range once; until ForgetPostedCountPreset is called, later calls leave the
// range as the user has set it.
void PresetPostedCountScope(CQVData* db) {
  if (PostedScopePreset() || db == nullptr || db->ISFLD_data == nullptr) return;
  PostedScopePreset() = true;
  ISFLD_FLD* range = GetFldISFLD(*db);
  SetFieldText(range->docnum1, "TK");
  // Ten high characters after "TK" fill the 12 places of a document number and sort after digits
  // and letters, so TK0000000123 lies inside the range.
  SetFieldText(range->docnum2, "TK" + std::string(10, '\xF9'));
}

void ForgetPostedCountPreset() { PostedScopePreset() = false; }

const char* CountReportName(int command) {
  const CountReportKind* kind = CountReportOf(command);
  return kind != nullptr ? kind->base : nullptr;
}

// Null stands both for an unknown command and for the posted count report, which has no form
// number to keep.
const char* CountReportFormField(int command) {
  const CountReportKind* kind = CountReportOf(command);
  return kind != nullptr ? kind->formField : nullptr;
}

// Gives the highest form number found, not how many there are: with forms 2 and 5 in the company
// folder the answer is 5. With none, or for a report with a single form, it is 1.
int CountReportFormsOnFile(int command) {
  const CountReportKind* kind = CountReportOf(command);
  if (kind == nullptr || kind->formField == nullptr) return 1;
  int highest = 1;
  std::error_code ec;
  // With the error code passed in, a folder that cannot be opened gives an empty walk instead of
  // an exception, and the answer stays 1.
  for (const auto& entry : std::filesystem::directory_iterator(is_path, ec)) {
    const std::string name = entry.path().filename().string();
    const std::string base = std::string(kind->base) + ".RF";
    if (name.size() != base.size() + 1) continue;
    bool same = true;
    // The base is in capitals already, so raising the file name's letters makes the match ignore
    // case.
    for (size_t i = 0; i < base.size(); ++i)
      if (std::toupper(static_cast<unsigned char>(name[i])) != base[i]) same = false;
    const char digit = name.back();
    if (same && digit >= '2' && digit <= '6') highest = std::max(highest, digit - '0');
  }
  return highest;
}
