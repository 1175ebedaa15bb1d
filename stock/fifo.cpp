/*
 * Costs a stock card first in, first out. Incoming lines form layers with a remaining quantity,
 * value and unit price, and issues use them up through the STLOTX cursor. RecalcFifoLine prepares
 * one added, changed or removed line, then FifoCardPass walks the card onward. The running state
 * (layer key, quantity and value left) is kept in STMAS during a pass, and lines passed store the
 * state before them, so a pass can resume midway. A return or adjustment that changes its receipt
 * can send the pass back. FifoPrePass resets an item's layers and applies its returns and
 * adjustments.
 */
#include "stock/fifo.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/messages.h"
#include "base/rounding.h"
#include "base/textutil.h"
#include "data/company.h"
#include "data/periods.h"
#include "data/qvdata.h"
#include "qvtable_stcrd.h"
#include "qvtable_stloc.h"
#include "qvtable_stmas.h"
#include "stock/cardrecord.h"
#include "stock/recalc.h"
#include "stock/setcard.h"
#include "stock/setexplode.h"
#include "stock/stockcalc.h"
#include "stock/stockio.h"
#include "stock/stockitems.h"
#include "stock/stockpost.h"

namespace {

using namespace stockcalc;

// Whether the layer cursor (STLOTX) stands on a layer; "blanking its
// buffer" clears this instead of the buffer.
bool g_cursorOn = false;

bool ByLocation() { return Company().costByLocation; }
// Twenty characters of item, or 24 with the four of the location. Card keys are cut to this
// length, so one comparison serves both cost settings.
size_t KeyLength() { return ByLocation() ? 24 : 20; }

// Date + movement code + document key: the line's place in the card and
// layer orders, and the running key that names it.
std::string OwnKey(STCRD_FLD* c) {
  // Eight characters of date, one of code, twelve of document number and three of line number make
  // 24. The date leads, so comparing two keys as text tells which line stands earlier.
  return FieldBytes(c->docdat) + std::string(1, f4ptr(c->posopr)[0]) + FieldBytes(c->docnum) + FieldBytes(c->seqnum);
}
// Item, or item and location with cost by location.
std::string CardKey(STCRD_FLD* c) { return (FieldBytes(c->stkcod) + FieldBytes(c->loccod)).substr(0, KeyLength()); }
std::string DocKey(STCRD_FLD* c) { return FieldBytes(c->docnum) + FieldBytes(c->seqnum); }
char Code(STCRD_FLD* c) { return f4ptr(c->posopr)[0]; }
bool Goods(STCRD_FLD* c) { return f4ptr(c->retstk)[0] == 'Y'; }
// Tests the date and code part alone, which is enough to tell a running state that was not set
// from one that names a layer.
bool Blank9(const std::string& key) { return key.substr(0, 9) == std::string(9, ' '); }

bool OnRecord(DATA4* d) { return d4recNo(d) >= 1 && d4recNo(d) <= d4recCount(d) && !d4eof(d) && !d4bof(d); }

// Fills the running state in the STMAS buffer without writing the record. The key names the layer
// in use, q and v are what is left on it. A blank key means no layer was started, and a key
// beginning with '-' means the layers ran out.
void SetRunning(CQVData* db, const std::string& key, double q, double v) {
  SetFieldText(GetFldSTMAS(*db)->mrunkey, PadText(key, 24));
  f4assignDouble(GetFldSTMAS(*db)->mrembal, q);
  f4assignDouble(GetFldSTMAS(*db)->mremval, v);
}

// A line stores the state as it was before the line itself, so taking it over lets the pass cost
// that line again from the same starting point.
void TakeRunning(CQVData* db, STCRD_FLD* from) {
  SetRunning(db, FieldBytes(from->runkey), f4double(from->runqty), f4double(from->runval));
}

int Voucher(CQVData* db, StockCardRecord* r, int flag) { return PostStockMovement(db, r, flag) < 0 ? -1 : 0; }

int Delta(CQVData* db, StockCardRecord* r) {
  STCRD_FLD* c = GetFldSTCRD(*db);
  ApplyCardDelta(db, r, FieldBytes(c->docdat).c_str(), FieldBytes(c->docnum).c_str());
  return 0;
}

void LogLine(int number, STCRD_FLD* c) {
  // The reference key holds twelve characters of document number and three of line number, and the
  // log takes them as two arguments.
  std::string source = FieldBytes(c->refkey);
  StockRunLog(number, TrimmedRight(FieldBytes(c->stkcod)).c_str(), FieldBytes(c->docdat).c_str(),
              TrimmedRight(FieldBytes(c->docnum)).c_str(), FieldBytes(c->seqnum).c_str(), TrimmedRight(source.substr(0, 12)).c_str(),
              source.substr(12, 3).c_str());
}

// The card orders: tag 2 (item, location, date) with cost by location, else
// tag 1; the layer order on the cursor: tag 9, else tag 8.
const char* CardTag() { return ByLocation() ? "STCRD2" : "STCRD1"; }
const char* LayerTag() { return ByLocation() ? "STCRD9" : "STCRD8"; }

// Lines the layer order holds but that are no layer.
bool NotALayer(STCRD_FLD* x) {
  // A return without goods brings no quantity back, and a transfer between locations adds nothing
  // when the item is costed as a whole. Codes below '0' include the '*' that RecalcFifoLine puts
  // on a return being removed.
  char code = Code(x);
  return (code == '2' && !Goods(x)) || (code == '3' && !ByLocation()) || code < '0';
}

void SkipNonLayers(DATA4* lot, const std::string& key) {
  STCRD_FLD* x = Fields(lot);
  // The cursor may end up on another key or at the end of the table; callers find that out with
  // CursorOnKey.
  while (!d4eof(lot) && CardKey(x) == key && NotALayer(x))
    if (d4skip(lot, 1) != 0) break;
}

bool CursorOnKey(DATA4* lot, const std::string& key) {
  // The flag is tested first because a switched-off cursor can still stand on a record that looks
  // valid.
  return g_cursorOn && OnRecord(lot) && CardKey(Fields(lot)) == key;
}

// The next line after the current one in the card order, through STCRDX:
// its record number, or 0.
long NextLine(CQVData* db) {
  DATA4* cards = db->STCRD_data;
  DATA4* x = db->STCRDX_data;
  TAG4* old = d4tagSelected(x);
  long oldRec = d4recNo(x);
  d4tagSelect(x, d4tag(x, CardTag()));
  long next = 0;
  // The line found may belong to another item or location, since the order simply runs on. Callers
  // compare CardKey before using it. The tag and record of STCRDX are put back because the same
  // handle also serves the receipt lookups.
  if (d4go(x, d4recNo(cards)) == 0 && d4skip(x, 1) == 0 && !d4eof(x)) next = d4recNo(x);
  d4tagSelect(x, old);
  if (oldRec >= 1 && oldRec <= d4recCount(x)) d4go(x, oldRec);
  return next;
}
long PreviousLine(CQVData* db) {
  DATA4* cards = db->STCRD_data;
  DATA4* x = db->STCRDX_data;
  TAG4* old = d4tagSelected(x);
  long oldRec = d4recNo(x);
  d4tagSelect(x, d4tag(x, CardTag()));
  long prev = 0;
  if (d4go(x, d4recNo(cards)) == 0 && d4skip(x, -1) == 0 && !d4bof(x)) prev = d4recNo(x);
  d4tagSelect(x, old);
  if (oldRec >= 1 && oldRec <= d4recCount(x)) d4go(x, oldRec);
  return prev;
}

// Removes the current line (modes 2 and 4) and stands STCRD on the line
// after it; 0 there, 1 when there is none, -1 when the delete failed.
int RemoveCurrentLine(CQVData* db, long* previous) {
  DATA4* cards = db->STCRD_data;
  // Both neighbours are looked up before the delete, while the line still has its place in the
  // order. The line moved to can belong to another card, so a result of 0 still needs a key check.
  long next = NextLine(db);
  if (previous != nullptr) *previous = PreviousLine(db);
  if (StockDelete(cards) != 0) return -1;
  if (next > 0) {
    d4go(cards, next);
    return 0;
  }
  return 1;
}

// Where a purchase return or value adjustment changed its receipt's layer.
struct Restart {
  bool set = false;
  std::string docKey;  // the receipt's document key
  std::string ownKey;  // its place in the card order
  std::string cardKey;
};

// The result of the return and adjustment steps, and what they found.
enum class Applied { Yes, No, Failed };

// Takes a return out of the receipt it names instead of out of the oldest layer. No means the
// caller has to treat the line as an ordinary issue or leave it, Failed means a lock or write did
// not succeed. When the receipt's figures change, its place is left in restart, because lines
// costed from the old figures must be gone over again.
Applied PurchaseReturn(CQVData* db, int mode, StockCardRecord* r, Restart* restart, bool* otherLocation) {
  STCRD_FLD* c = GetFldSTCRD(*db);
  if (otherLocation != nullptr) *otherLocation = false;
  std::string source = FieldBytes(c->refkey);
  if (source == std::string(15, ' ')) return Applied::No;
  bool removing = mode == kCardRemove || mode == kCardCancel;
  double newQty = 0, newValue = 0;
  if (!removing) {
    // Without goods the return lowers the value of the receipt alone, so its quantity must not
    // count.
    if (!Goods(c)) f4assignDouble(c->xtrnqty, 0);
    newQty = f4double(c->xtrnqty);
    newValue = f4double(c->xtrnval);
  }
  long rec = FindCardLineByDocument(db, source.c_str(), FieldBytes(c->stkcod).c_str(), 0);
  if (rec <= 0) {
    LogLine(kLogReceiptMissing, c);
    return Applied::No;
  }
  DATA4* xd = db->STCRDX_data;
  STCRD_FLD* x = Fields(xd);
  if (StockLockThrough(db->STCRD_data, xd) != 0) return Applied::Failed;
  // A return that was not applied before carries nothing on the receipt.
  bool wasApplied = f4ptr(c->linstat)[0] != '6';
  double oldQty = wasApplied ? r->oldQty : 0, oldValue = wasApplied ? r->oldValue : 0;
  // What this line took earlier is added back before the comparison. A receipt of 10 for 100 from
  // which this line took 2 for 20 shows 8 for 80, so 10 for 100 is available to it.
  double availQty = f4double(x->remqty) + oldQty, availValue = f4double(x->remval) + oldValue;
  bool apply = true;
  if (!removing) {
    int cmp = CompareQuantities(availQty, newQty);
    if (cmp == 0) {
      // Taking the whole rest takes its whole value too, so no amount is left on an empty layer.
      newValue = availValue;
    } else if (cmp > 0) {
      newValue = r->oldAmount;
    } else {
      if (wasApplied) LogLine(kLogNotApplied, c);
      apply = false;
    }
    if (ByLocation() && FieldBytes(x->loccod) != FieldBytes(c->loccod)) {
      if (otherLocation != nullptr) *otherLocation = true;
      // With cost by location a return cannot draw on a layer of another location.
      apply = false;
    }
  }
  if (!apply) {
    // What an earlier application took from the receipt goes back to it.
    if (wasApplied && (!QZero(oldQty) || !AZero(oldValue))) {
      // The returned figures are held as negatives, so adding the old amounts undoes them: -2 + 2
      // gives 0, and the remaining quantity is the full 10 again.
      f4assignDouble(x->retqty, Rq(f4double(x->retqty) + oldQty));
      f4assignDouble(x->retval, RoundedAmount(f4double(x->retval) + oldValue));
      f4assignDouble(x->remqty, Rq(f4double(x->xtrnqty) + f4double(x->retqty)));
      f4assignDouble(x->remval, RoundedAmount(f4double(x->xtrnval) + f4double(x->retval)));
      f4assignDouble(x->remunitpr, ComputeUnitPrice(f4double(x->remval), f4double(x->remqty)));
      if (StockWriteThrough(db->STCRD_data, xd) != 0) return Applied::Failed;
      restart->set = true;
      restart->docKey = DocKey(x);
      restart->ownKey = OwnKey(x);
      restart->cardKey = CardKey(x);
    }
    // Status '6' marks a return that is not applied to its receipt. The next call reads it and
    // counts the old quantity and value as 0, so they are not given back twice.
    f4assignChar(c->linstat, '6');
    return Applied::No;
  }
  newValue = RoundedAmount(newValue);
  bool receiptChanged = CompareQuantities(newQty, oldQty) != 0 || CompareAmounts(newValue, oldValue) != 0;
  // Only the difference to the earlier application is booked. Going from 2 to 3 on a receipt of 10
  // turns -2 into -3, and 7 remain. The remaining figures are recomputed from the receipt and its
  // returned part, not adjusted on their own.
  f4assignDouble(x->retqty, Rq(f4double(x->retqty) - (newQty - oldQty)));
  f4assignDouble(x->retval, RoundedAmount(f4double(x->retval) - (newValue - oldValue)));
  f4assignDouble(x->remqty, Rq(f4double(x->xtrnqty) + f4double(x->retqty)));
  f4assignDouble(x->remval, RoundedAmount(f4double(x->xtrnval) + f4double(x->retval)));
  f4assignDouble(x->remunitpr, ComputeUnitPrice(f4double(x->remval), f4double(x->remqty)));
  if (StockWriteThrough(db->STCRD_data, xd) != 0) return Applied::Failed;
  if (f4ptr(c->linstat)[0] == '6' || f4ptr(c->linstat)[0] == '2') f4assignChar(c->linstat, ' ');
  if (removing) {
    // For a removal the new figures were 0 so that the receipt got everything back. The line's own
    // figures are taken again here, so the line itself is not blanked.
    newQty = f4double(c->xtrnqty);
    newValue = f4double(c->xtrnval);
  }
  bool lineChanged = CompareAmounts(newValue, f4double(c->xtrnval)) != 0 || CompareQuantities(newQty, f4double(c->xtrnqty)) != 0;
  // A second run over an unchanged line sets no restart, which is what lets a pass that went back
  // to the receipt come to an end.
  if (lineChanged || receiptChanged || removing) {
    f4assignDouble(c->xtrnval, newValue);
    f4assignDouble(c->xunitpr, ComputeUnitPrice(newValue, newQty));
    restart->set = true;
    restart->docKey = DocKey(x);
    restart->ownKey = OwnKey(x);
    restart->cardKey = CardKey(x);
  }
  if (!removing) {
    r->newQty = newQty;
    r->newValue = newValue;
  }
  return Applied::Yes;
}

// Changes the value of the receipt the line names and leaves its quantity alone, so that layer's
// unit price moves. A missing or blank reference is logged and gives No. On success the receipt's
// place goes into restart if a figure changed or the line is being removed.
Applied ValueAdjustment(CQVData* db, int mode, StockCardRecord* r, Restart* restart) {
  STCRD_FLD* c = GetFldSTCRD(*db);
  bool removing = mode == kCardRemove || mode == kCardCancel;
  double newValue = removing ? 0 : f4double(c->xtrnval);
  std::string source = FieldBytes(c->refkey);
  long rec = source == std::string(15, ' ')
                 ? -1
                 : FindCardLineByDocument(db, source.c_str(), FieldBytes(c->stkcod).c_str(), 1);
  if (rec <= 0) {
    LogLine(kLogReceiptMissing, c);
    return Applied::No;
  }
  DATA4* xd = db->STCRDX_data;
  STCRD_FLD* x = Fields(xd);
  if (StockLockThrough(db->STCRD_data, xd) != 0) return Applied::Failed;
  // Status '2' is set just below, so a line that still carries it is not logged again. The date
  // order is reported but does not stop the adjustment.
  if (FieldBytes(x->docdat) > FieldBytes(c->docdat) && f4ptr(c->linstat)[0] != '2') {
    StockRunLog(kLogAdjustmentBeforeReceipt, TrimmedRight(FieldBytes(c->stkcod)).c_str(), FieldBytes(c->docdat).c_str(),
                TrimmedRight(FieldBytes(c->docnum)).c_str(), FieldBytes(c->seqnum).c_str(), FieldBytes(x->docdat).c_str(),
                TrimmedRight(source.substr(0, 12)).c_str(), source.substr(12, 3).c_str());
  }
  f4assignChar(c->linstat, '2');
  double oldValue = r->oldValue;
  // The receipt's value without this line. If 100 remain and the line had contributed -20, the
  // receipt stands at 120, and a new value of -50 leaves 70.
  double remaining = RoundedAmount(f4double(x->remval) - oldValue);
  // Nothing to change (a pass over a line applied already) always applies.
  bool apply = removing || APos(remaining + newValue) || (CompareAmounts(newValue, oldValue) == 0 && !AZero(oldValue));
  // A receipt with no value left and nothing booked from this line yet takes the amount loaded
  // with the line.
  if (!apply && AZero(remaining) && AZero(oldValue)) {
    newValue = r->oldAmount;
    apply = true;
  }
  if (!apply) {
    if (mode == kCardAdd || mode == kCardChange) LogLine(kLogNotApplied, c);
    // The line keeps what its receipt carries, so stock and ledger agree.
    f4assignDouble(c->xtrnval, oldValue);
    r->newValue = oldValue;
    return Applied::No;
  }
  newValue = RoundedAmount(newValue);
  f4assignDouble(x->retval, RoundedAmount(f4double(x->retval) + newValue - oldValue));
  f4assignDouble(x->remval, RoundedAmount(f4double(x->xtrnval) + f4double(x->retval)));
  f4assignDouble(x->remunitpr, ComputeUnitPrice(f4double(x->remval), f4double(x->remqty)));
  if (StockWriteThrough(db->STCRD_data, xd) != 0) return Applied::Failed;
  // An adjustment entered without a location takes the receipt's, so that its value is booked to
  // the same place.
  if (FieldBytes(c->loccod) == "    ") SetFieldText(c->loccod, FieldBytes(x->loccod));
  bool receiptChanged = CompareAmounts(newValue, oldValue) != 0;
  if (receiptChanged || CompareAmounts(newValue, f4double(c->xtrnval)) != 0 || removing) {
    f4assignDouble(c->xtrnval, newValue);
    restart->set = true;
    restart->docKey = DocKey(x);
    restart->ownKey = OwnKey(x);
    restart->cardKey = CardKey(x);
  }
  r->newValue = newValue;
  return Applied::Yes;
}

// The layer cursor on the layer the running key names (step 6 of the
// preparation).
void PlaceCursor(CQVData* db, const std::string& key) {
  DATA4* lot = db->STLOTX_data;
  STMAS_FLD* m = GetFldSTMAS(*db);
  std::string runKey = FieldBytes(m->mrunkey);
  g_cursorOn = false;
  if (lot == nullptr) return;
  // The layers ran out before this point, so the cursor stays off and issues find nothing to draw
  // on.
  if (runKey[0] == '-') return;
  d4tagSelect(lot, d4tag(lot, LayerTag()));
  int rc = d4seek(lot, (key + runKey).c_str());
  // The layer named by the state may be gone, or the key may be blank. In both cases the state is
  // cleared and the cursor goes to the first layer of the key.
  if (rc != 0 || OwnKey(Fields(lot)) != runKey) {
    SetRunning(db, "", 0, 0);
    runKey = std::string(24, ' ');
    rc = d4seek(lot, key.c_str());
    if (rc < 0 || d4eof(lot)) return;
  }
  g_cursorOn = true;
  SkipNonLayers(lot, key);
  // A fresh start takes the first layer's full remaining figures. A state that named its layer
  // keeps its own quantity and value, because that layer may be partly used.
  if (CursorOnKey(lot, key) && Blank9(runKey)) {
    STCRD_FLD* x = Fields(lot);
    SetRunning(db, OwnKey(x), f4double(x->remqty), f4double(x->remval));
  }
}

// Starts the pass over again at the line of a changed receipt. When the
// receipt lies after the current line, only the lines whose layers reached
// it are gone over again (none when the running state has not reached it).
// 0 restarted (STCRD and the work record on the line to go on from), 1 no
// restart needed, 2 no line of the key left, -1 failure.
int RestartAt(CQVData* db, const Restart& restart, int* mode, StockCardRecord* r, const std::string& key,
              int restartMode) {
  STCRD_FLD* c = GetFldSTCRD(*db);
  // The receipt belongs to another card, whose layers this pass does not use.
  if (restart.cardKey != key) return 1;
  std::string here = OwnKey(c);
  // The receipt stands at or before the current line, so its own line is the place to go on from.
  if (restart.ownKey <= here) {
    if (FindDocumentLineOnCard(db, restart.docKey.c_str(), FieldBytes(c->stkcod).c_str()) != 0) return 1;
    *mode = restartMode;
    LoadCardRecord(db, r);
    return 0;
  }
  std::string runKey = FieldBytes(GetFldSTMAS(*db)->mrunkey);
  // The layers used so far all lie before the receipt, so its new figures have not been used by
  // any issue passed up to here.
  if (runKey[0] != '-' && runKey < restart.ownKey) return 1;
  int found = FindPriorLayerState(db, restart.ownKey.c_str(), mode);
  if (found < 0) return -1;
  if (found == 0) return 2;
  *mode = *mode == kCardRecalc ? kCardRecalc : 0;
  LoadCardRecord(db, r);
  return 0;
}

}  // namespace

// Searches in document order for the line of this item, leaving out code '4'. On success STCRD
// stands on the line with its former tag selected, so further skips follow the card. Otherwise the
// former record is restored and the result is not 0; 90 means that the document has no such line.
int FindDocumentLineOnCard(CQVData* db, const char* docKey15, const char* item) {
  DATA4* cards = db->STCRD_data;
  STCRD_FLD* c = GetFldSTCRD(*db);
  TAG4* old = d4tagSelected(cards);
  long remembered = d4recNo(cards);
  std::string key(docKey15, 15), code(item, 20);
  d4tagSelect(cards, d4tag(cards, "STCRD3"));
  int result = 90;
  // Results 2 and 3 are the library's "after" and "end of file", both meaning that no line has
  // this key.
  int rc = d4seek(cards, key.c_str());
  if (rc == 0) {
    for (; rc == 0 && !d4eof(cards); rc = d4skip(cards, 1)) {
      if (DocKey(c) != key) break;
      if (FieldBytes(c->stkcod) == code && Code(c) != '4') {
        result = 0;
        break;
      }
    }
    if (rc != 0 && result != 0) result = rc;
  } else if (rc != 2 && rc != 3) {
    result = rc;
  }
  d4tagSelect(cards, old);
  if (result != 0 && remembered >= 1 && remembered <= d4recCount(cards)) d4go(cards, remembered);
  return result;
}

// Returns 1 for applied, 0 for not applied and -1 for failure. The restart key gets exactly 15
// characters without a terminator, and stays untouched when the receipt did not change.
int ApplyFifoPurchaseReturn(CQVData* db, int mode, StockCardRecord* record, char* restartKey15) {
  Restart restart;
  Applied a = PurchaseReturn(db, mode, record, &restart, nullptr);
  if (restart.set && restartKey15 != nullptr) std::memcpy(restartKey15, restart.docKey.data(), 15);
  return a == Applied::Yes ? 1 : a == Applied::No ? 0 : -1;
}

int ApplyFifoValueAdjustment(CQVData* db, int mode, StockCardRecord* record, char* restartKey15) {
  Restart restart;
  Applied a = ValueAdjustment(db, mode, record, &restart);
  if (restart.set && restartKey15 != nullptr) std::memcpy(restartKey15, restart.docKey.data(), 15);
  return a == Applied::Yes ? 1 : a == Applied::No ? 0 : -1;
}

// Walks back from the current line to one whose stored state had not yet reached the layer given,
// and takes that state over. Returns 1 with STCRD on the line to go on from, 0 when the key has no
// line left, -1 when a delete failed. The card tag must be selected beforehand, since skips and
// the seek rely on it. In the removal modes the current line is deleted first.
int FindPriorLayerState(CQVData* db, const char* key24, int* mode) {
  DATA4* cards = db->STCRD_data;
  STCRD_FLD* c = GetFldSTCRD(*db);
  std::string given(key24, 24);
  std::string key = CardKey(c);
  bool haveLine = true;
  if (*mode == kCardRemove || *mode == kCardCancel) {
    long previous = 0;
    int rc = RemoveCurrentLine(db, &previous);
    if (rc < 0) return -1;
    // With no following line on this card the walk starts from the line before. If that one
    // belongs to another card, the loop below ends at once and the seek decides.
    if (rc == 1 || CardKey(c) != key) {
      if (previous > 0)
        d4go(cards, previous);
      else
        haveLine = false;
    }
  }
  bool met = false;
  long earliest = 0;
  for (bool more = haveLine && OnRecord(cards); more && CardKey(c) == key;) {
    met = true;
    earliest = d4recNo(cards);
    std::string runKey = FieldBytes(c->runkey);
    // An exhausted state begins with '-' and sorts before the digits of a date, so it has to be
    // ruled out before the comparison.
    if (runKey[0] != '-' && runKey < given) {
      TakeRunning(db, c);
      if (*mode != kCardRecalc) *mode = 0;
      return 1;
    }
    more = d4skip(cards, -1) == 0 && !d4bof(cards);
  }
  if (met) {
    // The walk ended before the card's first line or the table's start, so it returns to the
    // earliest line it met.
    d4go(cards, earliest);
  } else {
    char start[8];
    GetPeriodDates(1, start, nullptr);
    int rc = d4seek(cards, (key + std::string(start, 8)).c_str());
    if (rc < 0 || d4eof(cards) || CardKey(c) != key) return 0;
  }
  // No earlier state can be used, so the line starts with a blank one, and PlaceCursor will take
  // the first layer of the key.
  SetFieldText(c->runkey, std::string(24, ' '));
  f4assignDouble(c->runqty, 0);
  f4assignDouble(c->runval, 0);
  SetRunning(db, "", 0, 0);
  // After going back, the lines are gone over in mode 0; a recalculation keeps its mode because
  // postings depend on it.
  if (*mode != kCardRecalc) *mode = 0;
  return 1;
}

// Sets the running state and the cursor for the line the pass is to begin with. Returns 0 when
// ready, 1 when no line of the key is left and -1 on failure. It may move STCRD, reload the work
// record and change the mode, so the caller must go on with those and not with what it passed in.
int PrepareFifoRunning(CQVData* db, const char* locationKey, int* mode, StockCardRecord* r, int keyLength) {
  STCRD_FLD* c = GetFldSTCRD(*db);
  STMAS_FLD* m = GetFldSTMAS(*db);
  std::string key(locationKey, static_cast<size_t>(keyLength));
  bool removing = *mode == kCardRemove || *mode == kCardCancel;
  // Earlier issues ran out of layers and this new receipt may supply them. Marking its own state
  // as exhausted sends it through the step back below.
  if (*mode == kCardAdd && r->sign > 0 && f4ptr(m->mrunkey)[0] == '-') {
    *mode = kCardChange;
    std::string own = FieldBytes(c->runkey);
    own[0] = '-';
    SetFieldText(c->runkey, own);
  }
  if (*mode == kCardAdd) {
    DATA4* xd = db->STCRDX_data;
    STCRD_FLD* x = Fields(xd);
    long next = NextLine(db);
    long oldRec = d4recNo(xd);
    bool sameKey = false;
    if (next > 0 && d4go(xd, next) == 0 && CardKey(x) == key) {
      sameKey = true;
      if (r->sign > 0) {
        // A receipt put in among lines already costed: it stands where the
        // state before the next line stood; whether the lines before it
        // reached its place decides where the pass starts.
        SetFieldText(c->runkey, FieldBytes(x->runkey));
        f4assignDouble(c->runqty, f4double(x->runqty));
        f4assignDouble(c->runval, f4double(x->runval));
        *mode = kCardChange;
      } else {
        // An issue put in before another line starts from the state that line had, since nothing
        // stood between them.
        TakeRunning(db, x);
      }
    }
    if (oldRec >= 1 && oldRec <= d4recCount(xd)) d4go(xd, oldRec);
    // With no later line on the card, the state left in STMAS after the last line is the right one
    // for the new line.
    if (*mode == kCardAdd || !sameKey) {
      PlaceCursor(db, key);
      return 0;
    }
  }
  bool incoming = r->sign > 0 || r->code == kMoveValueAdjust;
  if (incoming) {
    // The stored key tells how far the lines before this one had drawn. If it is at or past the
    // line's own key, or exhausted, those lines used this layer and have to be costed again.
    std::string own = OwnKey(c), runKey = FieldBytes(c->runkey);
    bool ran = false;
    int found = 1;
    if (removing) {
      found = FindPriorLayerState(db, own.c_str(), mode);
      ran = true;
    } else if (own <= runKey || runKey[0] == '-') {
      // The line is posted before the walk moves away from it, because going back reloads the work
      // record.
      r->newValue = f4double(c->xtrnval);
      if (r->code != kMoveTransferIn && r->code != kMoveTransferOut && Voucher(db, r, 0) < 0) return -1;
      if (*mode != kCardRecalc) Delta(db, r);
      found = FindPriorLayerState(db, own.c_str(), mode);
      ran = true;
    } else {
      r->newQty = f4double(c->xtrnqty);
      r->newValue = f4double(c->xtrnval);
      if (*mode != kCardChange && *mode != kCardRecalc) Delta(db, r);
    }
    if (found < 0) return -1;
    if (ran) {
      if (found == 0) {
        SetRunning(db, "", 0, 0);
        g_cursorOn = false;
        return 1;
      }
      LoadCardRecord(db, r);
      // The incoming line is already deleted and STCRD stands on a line to be costed, so its state
      // is taken below like any other.
      removing = false;
    }
  } else if (removing) {
    // The state before the removed issue becomes the state of the line that follows it, which
    // gives the quantity the issue had used back to its layer.
    TakeRunning(db, c);
    // The removed line goes at once, so that a restart never meets it.
    int rc = RemoveCurrentLine(db, nullptr);
    if (rc < 0) return -1;
    if (rc == 1 || CardKey(c) != key) {
      g_cursorOn = false;
      return 1;
    }
    LoadCardRecord(db, r);
  } else if (*mode != kCardChange && *mode != kCardRecalc) {
    Delta(db, r);
  }
  // After a removed issue the next line still stores the state from when the issue existed, so the
  // state set above is kept instead.
  if (!removing) TakeRunning(db, c);
  PlaceCursor(db, key);
  return 0;
}

// Goes through the card from the current line to its last one. STLOC must stand on the location
// being costed, and STCRD on a line of that card with the card tag selected. Returns 0, -1 on
// failure, or kMsgStockShortage, which is a notice that does not stop the pass. At a normal end
// STCRD is put back on the record it started from.
int FifoCardPass(CQVData* db, int mode, StockCardRecord* r, const char* callingLocation) {
  DATA4* cards = db->STCRD_data;
  DATA4* lot = db->STLOTX_data;
  STCRD_FLD* c = GetFldSTCRD(*db);
  STMAS_FLD* m = GetFldSTMAS(*db);
  int result = 0;
  long remembered = d4recNo(cards);
  bool byLocation = ByLocation();
  // With cost by location each location keeps its own state, and it is copied into the STMAS
  // fields that the shared steps work on.
  if (byLocation) {
    SetFieldText(m->mrunkey, FieldBytes(GetFldSTLOC(*db)->runkey));
    f4assignDouble(m->mrembal, f4double(GetFldSTLOC(*db)->runqty));
    f4assignDouble(m->mremval, f4double(GetFldSTLOC(*db)->runval));
  }
  size_t keyLength = KeyLength();
  std::string locKey =
      (FieldBytes(GetFldSTLOC(*db)->stkcod) + FieldBytes(GetFldSTLOC(*db)->loccod)).substr(0, keyLength);
  if (!OnRecord(cards) || CardKey(c) != locKey) {
    if (remembered >= 1 && remembered <= d4recCount(cards)) d4go(cards, remembered);
    return 0;
  }
  int prepared = PrepareFifoRunning(db, locKey.c_str(), &mode, r, static_cast<int>(keyLength));
  if (prepared < 0) return -1;
  // The lines after a removed one are gone over as after a restart.
  if (mode == kCardRemove || mode == kCardCancel) mode = 0;
  double q = f4double(m->mrembal), v = f4double(m->mremval);
  std::string runKey = FieldBytes(m->mrunkey);
  char start1[8];
  GetPeriodDates(1, start1, nullptr);
  const int qd = GetCompanyQuantityDecimals();
  const char policy = StockPolicy();
  // Every restart follows a change of a receipt; a second change of the
  // same receipt in one pass settles it, so this only guards a loop.
  int restarts = 0;
  const int kMaxRestarts = 10000;
  bool fresh = true;
  while (prepared == 0 && OnRecord(cards) && CardKey(c) == locKey) {
    // The record is already loaded for the first line and after a restart. Loading it here takes
    // the old figures from the line before they change.
    if (!fresh) LoadCardRecord(db, r);
    fresh = false;
    std::string date = FieldBytes(c->docdat), doc = FieldBytes(c->docnum);
    // The state is stored before the line is costed, so a later pass can start at this line
    // without going over the ones before.
    SetFieldText(c->runkey, runKey);
    f4assignDouble(c->runqty, q);
    f4assignDouble(c->runval, v);
    std::string ownLocKey = FieldBytes(c->stkcod) + FieldBytes(c->loccod);
    // When the item is costed as a whole, its lines belong to different locations, and STLOC has
    // to follow them before anything is posted.
    if (!byLocation && mode != kCardRecalc &&
        ownLocKey != FieldBytes(GetFldSTLOC(*db)->stkcod) + FieldBytes(GetFldSTLOC(*db)->loccod)) {
      bool blankParty = FieldBytes(c->stkcod) == std::string(20, ' ') || FieldBytes(c->loccod) == "    ";
      if ((r->code == kMoveLedgerOnly && blankParty) || (r->code == kMoveSalesReturn && !Goods(c))) {
        if (StockWrite(cards) != 0) return -1;
        if (d4skip(cards, 1) != 0) break;
        continue;
      }
      if (FindAndLockStockLocation(db, ownLocKey.c_str()) != 0) {
        NoteStockBoxShown();
        return -1;
      }
    }
    double factor = f4double(c->tfactor);
    if (GetRoundedSign(&factor, qd) <= 0 && date >= std::string(start1, 8))
      StockRunLog(kLogBadFactor, TrimmedRight(FieldBytes(c->stkcod)).c_str(), date.c_str(), TrimmedRight(doc).c_str(),
                  FieldBytes(c->seqnum).c_str());
    double unitCost = CursorOnKey(lot, locKey) ? f4double(Fields(lot)->remunitpr) : 0;
    Restart restart;
    bool issue = false, nextLine = false;
    switch (r->code) {
      case kMovePurchase:
      case kMoveReceipt:
      case kMoveCountIn:
        break;
      case kMoveTransferIn:
        if (!byLocation) f4assignDouble(c->xunitpr, 0), f4assignDouble(c->xtrnval, 0);
        break;
      case kMoveSalesReturn:
        // Goods coming back form a layer of their own, so the remaining figures are set up as soon
        // as their cost is known.
        if (Goods(c)) {
          char changed = ' ';
          GetReturnCost(db, mode, r, &changed, unitCost);
          r->newAmount = f4double(c->netval);
          f4assignDouble(c->remqty, Rq(f4double(c->retqty) + f4double(c->xtrnqty)));
          f4assignDouble(c->remval, RoundedAmount(f4double(c->retval) + f4double(c->xtrnval)));
          f4assignDouble(c->remunitpr, ComputeUnitPrice(f4double(c->remval), f4double(c->remqty)));
        } else {
          if (!QZero(f4double(c->xtrnqty)) || APos(f4double(c->xtrnval))) f4assignDouble(c->xtrnqty, 0), f4assignDouble(c->xtrnval, 0);
          if (StockWrite(cards) != 0) return -1;
          r->newQty = r->newValue = 0;
          r->newAmount = f4double(c->netval);
          if (Voucher(db, r, 0) < 0) return -1;
          if (mode != kCardRecalc) Delta(db, r);
          nextLine = true;
        }
        break;
      case kMoveValueAdjust: {
        f4assignDouble(c->xtrnqty, 0);
        r->newQty = 0;
        // The line itself exists and stays, so it is treated as a change whatever the mode of the
        // pass.
        if (ValueAdjustment(db, kCardChange, r, &restart) == Applied::Failed) return -1;
        break;
      }
      case kMovePurchaseReturn: {
        bool otherLocation = false;
        Applied a = PurchaseReturn(db, kCardChange, r, &restart, &otherLocation);
        if (a == Applied::Failed) return -1;
        // A return that its receipt cannot bear is costed like an issue, from the oldest layers
        // on.
        if (a == Applied::No) {
          f4assignChar(c->linstat, '6');
          if (!Goods(c)) LogLine(byLocation && otherLocation ? kLogReturnOtherLocation : kLogReturnAsIssue, c);
          issue = true;
        }
        break;
      }
      case kMoveNoStock:
        if (StockWrite(cards) != 0) return -1;
        nextLine = true;
        break;
      case kMoveLedgerOnly:
        if (StockWrite(cards) != 0) return -1;
        if (FieldBytes(c->stkcod) != std::string(20, ' ') && FieldBytes(c->loccod) != "    ") {
          r->newAmount = f4double(c->netval);
          if (Voucher(db, r, 0) < 0) return -1;
          if (mode != kCardRecalc) Delta(db, r);
        }
        nextLine = true;
        break;
      case kMoveSale:
        r->newAmount = f4double(c->netval);
        issue = true;
        break;
      case kMoveTransferOut:
      case kMoveIssue:
      case kMoveQuantityAdjust:
      case kMoveCountOut:
        issue = true;
        break;
      default:
        if (StockWrite(cards) != 0) return -1;
        nextLine = true;
        break;
    }
    // Without cost by location a transfer leaves the item's stock as it was, so it uses no layer
    // and carries no value.
    if (issue && r->code == kMoveTransferOut && !byLocation) {
      f4assignDouble(c->xunitpr, 0), f4assignDouble(c->xtrnval, 0);
    } else if (issue) {
      double field24 = f4double(c->xtrnqty);
      // Adjustments and counts may carry a negative quantity; the layers are drawn by its size and
      // the sign is put back on the cost further down.
      double n = (r->code == kMoveQuantityAdjust || r->code == kMoveCountOut) ? std::fabs(field24) : field24;
      bool took = QuantitySign(n) > 0;
      double cost = 0;
      std::string docKey = DocKey(c);
      // With 4 left for 40 and a next layer of 5 for 60 at 12, an issue of 6 takes the 40, moves
      // on and takes 2 for 24. It costs 64 and leaves 3 for 36.
      while (QuantitySign(n) > 0 && runKey[0] != '-') {
        if (CursorOnKey(lot, locKey)) {
          STCRD_FLD* x = Fields(lot);
          char state = f4ptr(x->linstat)[0];
          if (Code(x) == '2' && state != '3') {
            // The layer is the return of the very line being costed, so the sale would draw on its
            // own returned goods. The layer gets status '4' and the case is logged; another line
            // drawing on it later turns the status to '1'.
            if (FieldBytes(x->refkey) == docKey) {
              f4assignChar(x->linstat, '4');
              if (StockWriteThrough(db->STCRD_data, lot) != 0) return -1;
              std::string source = FieldBytes(x->refkey);
              StockRunLog(kLogReturnTakenBySale, TrimmedRight(FieldBytes(x->stkcod)).c_str(), FieldBytes(x->docdat).c_str(),
                          TrimmedRight(FieldBytes(x->docnum)).c_str(), FieldBytes(x->seqnum).c_str(),
                          TrimmedRight(source.substr(0, 12)).c_str(), source.substr(12, 3).c_str());
            } else if (state == '4') {
              f4assignChar(x->linstat, '1');
              if (StockWriteThrough(db->STCRD_data, lot) != 0) return -1;
            }
          }
        }
        if (CompareQuantities(q, n) > 0) {
          double part = RoundedAmount(n * unitCost);
          // Rounding may put the part above the value left, so it is capped and the layer's value
          // does not drop below zero.
          if (CompareAmounts(part, v) > 0) part = v;
          cost += part;
          q = Rq(q - n);
          v = RoundedAmount(v - part);
          n = 0;
          break;
        }
        if (GetAmountSign(&v) > 0) cost += v;
        n = Rq(n - q);
        // The layer is used up exactly. The cursor stays on it with nothing left, and the next
        // issue moves on from there.
        if (QuantitySign(n) == 0) {
          q = v = 0;
          break;
        }
        // No layer can be reached, so the state is marked as exhausted and the rest of the
        // quantity is priced after the loop.
        if (!CursorOnKey(lot, locKey)) {
          runKey[0] = '-';
          break;
        }
        runKey = OwnKey(Fields(lot));
        bool more = d4skip(lot, 1) == 0 && !d4eof(lot);
        // The next record in the order may be one that forms no layer, and drawing on it would
        // give the issue a wrong cost.
        if (more) SkipNonLayers(lot, locKey);
        if (!more || !CursorOnKey(lot, locKey)) {
          g_cursorOn = false;
          runKey[0] = '-';
          break;
        }
        STCRD_FLD* x = Fields(lot);
        q = f4double(x->remqty);
        v = f4double(x->remval);
        unitCost = f4double(x->remunitpr);
      }
      // What no layer covers is priced at the item's stnpr. With 2 uncovered and a price of 12, 24
      // is added.
      if (QuantitySign(n) > 0) cost += f4double(m->stnpr) * n;
      cost = RoundedAmount(cost);
      bool late = false;
      if (CursorOnKey(lot, locKey) && runKey[0] != '-') {
        runKey = OwnKey(Fields(lot));
        // The layer reached is dated after the issue, so goods were used before they came in. An
        // exhausted state counts the same way.
        late = FieldBytes(Fields(lot)->docdat) > date;
      } else {
        runKey[0] = '-';
        q = v = 0;
        late = true;
      }
      f4assignDouble(m->mrembal, q);
      f4assignDouble(m->mremval, v);
      if (late && took) {
        if (policy == 'N' || policy == 'A') {
          if (result != -1) result = kMsgStockShortage;
          NoteStockShortage(FieldBytes(c->stkcod));
        }
        if (r->code == kMoveTransferOut && mode == kCardRecalc && byLocation)
          StockRunLog(kLogTransferFromLaterLayer, TrimmedRight(FieldBytes(c->stkcod)).c_str(), date.c_str(), TrimmedRight(doc).c_str(),
                      FieldBytes(c->seqnum).c_str(), FieldBytes(c->loccod).c_str());
      }
      if (r->code == kMoveTransferOut || r->code == kMoveIssue || r->code == kMoveQuantityAdjust ||
          r->code == kMoveCountOut) {
        // A quantity of -2 costing 20 gets a cost of -20, so the unit price computed from both
        // stays at 10.
        if (QuantitySign(field24) < 0) cost = -cost;
        f4assignDouble(c->trnval, cost);
        // This price is per document unit and xunitpr per stock unit. With 2 units of factor 12
        // costing 240 they are 120 and 10. The other issue codes do not get here and keep their
        // trnval.
        f4assignDouble(c->unitpr, ComputeUnitPrice(cost, f4double(c->trnqty)));
      }
      f4assignDouble(c->xunitpr, ComputeUnitPrice(cost, field24));
      f4assignDouble(c->xtrnval, cost);
      if (FieldBytes(c->pstkcod) != std::string(20, ' ')) {
        if (mode == kCardRecalc) {
          SetFieldText(c->disc, std::string(10, ' '));
          f4assignDouble(c->discamt, 0);
        } else if (CompareAmounts(cost, r->oldValue) != 0) {
          // A component passes the change of its cost on to its set's line. Only the difference
          // goes there: 64 after 60 adds 4.
          AddCardLineValue(db, FieldBytes(c->pstkcod).c_str(), docKey.c_str(), cost - r->oldValue);
        }
      }
    }
    if (!nextLine) {
      SetFieldText(m->mrunkey, PadText(runKey, 24));
      f4assignDouble(m->mrembal, q);
      f4assignDouble(m->mremval, v);
      if (StockWrite(cards) != 0) return -1;
      r->newValue = f4double(c->xtrnval);
      if (r->code == kMoveTransferOut) {
        // A transfer whose quantity and value stayed the same has nothing to hand to its twin.
        bool unchanged = mode != kCardAdd && CompareAmounts(r->oldValue, r->newValue) == 0 &&
                         CompareQuantities(r->oldQty, f4double(c->xtrnqty)) == 0;
        if (!unchanged) {
          bool same = FieldBytes(c->people).substr(0, 4) == std::string(callingLocation, 4);
          // The twin's card may run a pass of its own: the cursor comes back.
          bool cursorWas = g_cursorOn;
          int twinDone = ApplyTransferToTwin(db, mode, r, same ? 1 : 0);
          g_cursorOn = cursorWas;
          if (twinDone != 1) return -1;
        }
      } else if (r->code != kMoveTransferIn) {
        // The voucher and the delta come after the line is written, when the work record holds
        // both the old and the new figures.
        if (Voucher(db, r, 0) < 0) return -1;
      }
      if (mode != kCardRecalc) Delta(db, r);
    } else {
      SetFieldText(m->mrunkey, PadText(runKey, 24));
    }
    // When no restart is needed, or the limit is reached, the pass simply goes on with the next
    // line.
    if (restart.set && ++restarts < kMaxRestarts) {
      int rc = RestartAt(db, restart, &mode, r, locKey, mode == kCardRecalc ? kCardRecalc : 0);
      if (rc < 0) return -1;
      if (rc == 2) break;
      if (rc == 0) {
        fresh = true;
        // Going back changes both the line and the state, so the cursor is placed anew and the
        // local copies are read again from STMAS.
        prepared = PrepareFifoRunning(db, locKey.c_str(), &mode, r, static_cast<int>(keyLength));
        if (prepared < 0) return -1;
        q = f4double(m->mrembal);
        v = f4double(m->mremval);
        runKey = FieldBytes(m->mrunkey);
        continue;
      }
    }
    if (d4skip(cards, 1) != 0) break;
  }
  if (remembered >= 1 && remembered <= d4recCount(cards)) d4go(cards, remembered);
  return result;
}

// Brings one posted line into the card: sets its stock quantity and value, applies it to its
// receipt if it is a return or adjustment, then starts the pass at the right line. Modes remove
// and cancel take the line off and delete it on the way. Returns -1 on failure, otherwise the
// result of the pass. The tag of STCRD is restored, but its record may have moved.
int RecalcFifoLine(CQVData* db, int mode, StockCardRecord* r, const char* callingLocation) {
  STCRD_FLD* c = GetFldSTCRD(*db);
  DATA4* cards = db->STCRD_data;
  // A change to a line without a stored state is handled as an addition, since there is no earlier
  // point to start from.
  if (mode == kCardChange && Blank9(FieldBytes(c->runkey))) mode = kCardAdd;
  TAG4* oldTag = d4tagSelected(cards);
  d4tagSelect(cards, d4tag(cards, CardTag()));
  std::string ownKey = FieldBytes(c->stkcod) + FieldBytes(c->loccod);
  if (FindAndLockStockLocation(db, ownKey.c_str()) != 0) {
    NoteStockBoxShown();
    d4tagSelect(cards, oldTag);
    return -1;
  }
  std::string date = FieldBytes(c->docdat), doc = FieldBytes(c->docnum);
  bool removing = mode == kCardRemove || mode == kCardCancel;
  Restart restart;
  int failed = 0;
  if (r->sign > 0) {
    // The quantity in stock units: 2 document units with a factor of 12 make 24.
    double qty = Rq(f4double(c->trnqty) * f4double(c->tfactor));
    f4assignDouble(c->xtrnqty, qty);
    r->newQty = qty;
    if (r->code == kMoveSalesReturn) {
      r->newAmount = f4double(c->netval);
    } else {
      f4assignDouble(c->xtrnval, f4double(c->netval));
      f4assignDouble(c->xunitpr, ComputeUnitPrice(f4double(c->xtrnval), qty));
      r->newValue = f4double(c->xtrnval);
    }
    // A receipt may not be cut below what was returned from it already.
    if (mode == kCardChange) {
      double returned = f4double(c->retqty), taken = f4double(c->retval);
      // The layer as it would be after the change. A receipt of 10 with 4 returned has 6 left;
      // cutting it to 3 gives 6 + (3 - 10) = -1, which is refused.
      double layerQty = f4double(c->remqty) + (qty - r->oldQty);
      double layerValue = f4double(c->remval) + (f4double(c->xtrnval) - r->oldValue);
      if ((QuantitySign(returned) < 0 && QuantitySign(layerQty) < 0) ||
          (GetAmountSign(&taken) < 0 && GetAmountSign(&layerValue) < 0)) {
        int qd = GetCompanyQuantityDecimals();
        ShowErrorBox(kMsgReceiptBelowReturns, TrimmedRight(FieldBytes(c->stkcod)).c_str(), date.c_str(), TrimmedRight(doc).c_str(),
                     FieldBytes(c->seqnum).c_str(), FixedText(qty, qd).c_str(), FixedText(f4double(c->xtrnval), 2).c_str(),
                     FixedText(-returned, qd).c_str(), FixedText(-taken, 2).c_str());
        NoteStockBoxShown();
        d4tagSelect(cards, oldTag);
        return -1;
      }
    }
    bool goods = Goods(c);
    if (r->code == kMoveSalesReturn && goods) {
      char changed = ' ';
      // A return whose reference begins with AVGPR keeps the unit price it already has when it is
      // changed.
      bool keep = mode == kCardChange && FieldBytes(c->refkey).substr(0, 5) == "AVGPR";
      GetReturnCost(db, keep ? mode : 0, r, &changed, keep ? f4double(c->xunitpr) : 0);
      r->newValue = f4double(c->xtrnval);
      f4assignDouble(c->remqty, Rq(f4double(c->retqty) + f4double(c->xtrnqty)));
      f4assignDouble(c->remval, RoundedAmount(f4double(c->retval) + f4double(c->xtrnval)));
      f4assignDouble(c->remunitpr, ComputeUnitPrice(f4double(c->remval), f4double(c->remqty)));
      if (Voucher(db, r, 1) < 0) failed = -1;
      if (mode != kCardRecalc) Delta(db, r);
      if (StockWrite(cards) != 0) failed = -1;
      // The line is posted by now. Loading it again makes the posted figures the old ones, so the
      // pass does not book them a second time.
      LoadCardRecord(db, r);
    } else if (r->code == kMoveSalesReturn) {
    } else if (r->code == kMoveTransferIn && !ByLocation()) {
      f4assignDouble(c->retqty, 0), f4assignDouble(c->retval, 0), f4assignDouble(c->remunitpr, 0);
      f4assignDouble(c->remqty, 0), f4assignDouble(c->remval, 0);
    } else {
      f4assignDouble(c->remqty, Rq(f4double(c->retqty) + f4double(c->xtrnqty)));
      f4assignDouble(c->remval, RoundedAmount(f4double(c->retval) + f4double(c->xtrnval)));
      f4assignDouble(c->remunitpr, ComputeUnitPrice(f4double(c->remval), f4double(c->remqty)));
    }
  } else if (r->sign < 0) {
    double qty = Rq(f4double(c->trnqty) * f4double(c->tfactor));
    f4assignDouble(c->xtrnqty, qty);
    r->newQty = qty;
    if (r->code == kMovePurchaseReturn) {
      if (!Goods(c)) {
        f4assignDouble(c->xtrnqty, 0);
        r->newQty = 0;
      }
      if (!removing) {
        f4assignDouble(c->xtrnval, f4double(c->netval));
        r->newValue = f4double(c->xtrnval);
      }
      Applied a = PurchaseReturn(db, mode, r, &restart, nullptr);
      if (a == Applied::Failed) failed = -1;
      // The receipt has its goods back. With '*' the line no longer counts as a return or a layer
      // until it is deleted below.
      if (restart.set && removing) f4assignChar(c->posopr, '*');
    }
  } else if (r->code == kMoveValueAdjust) {
    f4assignDouble(c->xtrnqty, 0);
    r->newQty = 0;
    if (!removing) {
      f4assignDouble(c->xtrnval, f4double(c->netval));
      r->newValue = f4double(c->xtrnval);
    }
    if (ValueAdjustment(db, mode, r, &restart) == Applied::Failed) failed = -1;
    r->newValue = f4double(c->xtrnval);
    // The new value must be 0 so that the voucher and the delta take the whole former value off.
    if (removing) r->newValue = 0;
    if (Voucher(db, r, 1) < 0) failed = -1;
    if (mode != kCardRecalc) Delta(db, r);
    LoadCardRecord(db, r);
  } else if (r->code == kMoveLedgerOnly) {
    if (!QZero(f4double(c->xtrnqty)) || APos(f4double(c->xtrnval))) {
      f4assignDouble(c->xtrnqty, 0);
      f4assignDouble(c->xtrnval, 0);
      r->newQty = r->newValue = 0;
    }
    r->newAmount = f4double(c->netval);
    if (Voucher(db, r, 1) < 0) failed = -1;
    if (mode != kCardRecalc) Delta(db, r);
    if (StockWrite(cards) != 0) failed = -1;
    LoadCardRecord(db, r);
  }
  // Uses the line's code before any pass moves STCRD to other lines.
  if ((r->code == kMovePurchase || r->code == kMoveSale) && !removing) UpdateLastTrade(db, r->code == kMovePurchase);
  if (StockWrite(cards) != 0) failed = -1;
  if (removing) {
    // With the new figures at 0, the delta removes the full old quantity and value from the
    // balances.
    r->newQty = r->newValue = r->newAmount = r->newReval = 0;
    if (r->code != kMoveTransferOut) {
      int rc = mode == kCardCancel ? ClearMovementVoucher(db, r) : PostStockMovement(db, r, 1);
      if (rc < 0) failed = -1;
    }
    Delta(db, r);
  }
  int result = failed;
  if (failed == 0) {
    bool pass = true;
    if (restart.set) {
      if (!removing) {
        r->newValue = f4double(c->xtrnval);
        if (Voucher(db, r, 0) < 0) failed = -1;
        if (mode != kCardRecalc) Delta(db, r);
        // Posted: a pass that goes on from this line finds nothing new.
        LoadCardRecord(db, r);
      } else if (r->code == kMoveValueAdjust) {
        // The line is deleted before the search for the receipt, so the pass that follows cannot
        // meet it. Without a restart the deletion is left to PrepareFifoRunning.
        if (StockDelete(cards) != 0) failed = -1;
      } else if (r->code == kMovePurchaseReturn) {
        if (StockDelete(cards) != 0) failed = -1;
      }
      if (failed == 0) {
        // The pass starts again at the receipt the line changed (or, when
        // that lies later on the card, where the lines before reached it).
        if (removing) {
          // The removed line is gone: stand on the receipt itself.
          if (FindDocumentLineOnCard(db, restart.docKey.c_str(), FieldBytes(c->stkcod).c_str()) == 0) {
            LoadCardRecord(db, r);
            mode = kCardChange;
          } else {
            pass = false;
          }
        } else {
          // Built like OwnKey, so it can be compared with the receipt's key to see which of the
          // two stands first on the card.
          std::string here = FieldBytes(c->docdat) + std::string(1, f4ptr(c->posopr)[0]) + DocKey(c);
          if (restart.ownKey <= here) {
            if (FindDocumentLineOnCard(db, restart.docKey.c_str(), FieldBytes(c->stkcod).c_str()) == 0) {
              LoadCardRecord(db, r);
              mode = kCardChange;
            }
          } else {
            // The state before the line; a new line stands where the next
            // one did.
            std::string before = FieldBytes(c->runkey);
            if (mode == kCardAdd) {
              long next = NextLine(db);
              DATA4* xd = db->STCRDX_data;
              long oldRec = d4recNo(xd);
              if (next > 0 && d4go(xd, next) == 0 && CardKey(Fields(xd)) == CardKey(c)) {
                // A new line has no state of its own yet, so it takes that of the line it was put
                // in front of.
                before = FieldBytes(Fields(xd)->runkey);
                SetFieldText(c->runkey, before);
              }
              if (oldRec >= 1 && oldRec <= d4recCount(xd)) d4go(xd, oldRec);
            }
            // A state that is exhausted or has reached the receipt means that earlier issues used
            // its old figures, so the pass has to begin further back. Otherwise it begins at this
            // line.
            if (before[0] == '-' || !(before < restart.ownKey)) {
              int found = FindPriorLayerState(db, restart.ownKey.c_str(), &mode);
              if (found < 0) failed = -1;
              else if (found == 0) pass = false;
              else {
                LoadCardRecord(db, r);
                mode = 0;
              }
            }
          }
        }
      }
      result = failed;
    }
    if (failed == 0 && pass) result = FifoCardPass(db, mode, r, callingLocation);
  }
  // The pass may have moved STLOC to other locations of the item, so the line's own one is looked
  // up again before its figures are set.
  if (result != -1 && FindOrAddStockLocation(db, ownKey.c_str()) != 0) result = -1;
  STLOC_FLD* l = GetFldSTLOC(*db);
  if (result != -1) {
    // With no quantity or value left, the last unit price is kept.
    if (QuantitySign(f4double(l->locbal)) > 0 && APos(f4double(l->locval)))
      f4assignDouble(l->locunitpr, ComputeUnitPrice(f4double(l->locval), f4double(l->locbal)));
    if (!removing && FieldBytes(l->lmovdat) < date) SetFieldText(l->lmovdat, date);
    // The state after the last line goes back to the location, where the next pass picks it up.
    if (ByLocation()) {
      SetFieldText(l->runkey, FieldBytes(GetFldSTMAS(*db)->mrunkey));
      f4assignDouble(l->runqty, f4double(GetFldSTMAS(*db)->mrembal));
      f4assignDouble(l->runval, f4double(GetFldSTMAS(*db)->mremval));
    }
    if (StockWrite(db->STLOC_data) != 0) result = -1;
    STMAS_FLD* m = GetFldSTMAS(*db);
    if (QuantitySign(f4double(m->totbal)) > 0 && APos(f4double(m->totval)))
      f4assignDouble(m->unitpr, ComputeUnitPrice(f4double(m->totval), f4double(m->totbal)));
    if (FieldBytes(m->lmovdat) < date) SetFieldText(m->lmovdat, date);
  }
  d4tagSelect(cards, oldTag);
  return result;
}

// Sets the item's layers back to what they brought in, with nothing returned or used. Returns and
// adjustments have to be applied again afterwards, as FifoPrePass does. The cursor table is left
// wherever the walk ended.
int ResetFifoLayers(CQVData* db, const char* item) {
  DATA4* lot = db->STLOTX_data;
  if (lot == nullptr) return 0;
  STCRD_FLD* x = Fields(lot);
  std::string code(item, 20);
  d4tagSelect(lot, d4tag(lot, LayerTag()));
  char start[8];
  GetPeriodDates(1, start, nullptr);
  std::string first(start, 8);
  for (int rc = d4seek(lot, code.c_str()); rc >= 0 && !d4eof(lot); rc = d4skip(lot, 1)) {
    if (FieldBytes(x->stkcod) != code) break;
    f4assignDouble(x->retqty, 0);
    f4assignDouble(x->retval, 0);
    char mc = Code(x);
    if (mc == '3' && !ByLocation()) {
      // A transfer in carries no value when the item is costed as a whole, so nothing may remain
      // on it.
      f4assignDouble(x->xunitpr, 0), f4assignDouble(x->xtrnval, 0), f4assignDouble(x->netval, 0);
      f4assignDouble(x->remqty, 0), f4assignDouble(x->remval, 0), f4assignDouble(x->remunitpr, 0);
      if (StockWriteThrough(db->STCRD_data, lot) != 0) return -1;
      continue;
    }
    // A line with an amount but no net value takes the amount as its net value, since the cost
    // value below is read from there.
    if (AZero(f4double(x->netval)) && !AZero(f4double(x->trnval))) {
      f4assignDouble(x->trnval, RoundedAmount(f4double(x->trnval)));
      f4assignDouble(x->netval, f4double(x->trnval));
    }
    if (mc == '2' && !Goods(x)) {
      // Lines dated before the first period keep the value they have, and so do returns with
      // goods, whose cost is worked out during the pass.
      f4assignDouble(x->xunitpr, 0), f4assignDouble(x->xtrnval, 0);
    } else if (mc != '2' && FieldBytes(x->docdat) >= first) {
      f4assignDouble(x->netval, RoundedAmount(f4double(x->netval)));
      f4assignDouble(x->xtrnval, f4double(x->netval));
    }
    f4assignDouble(x->xunitpr, ComputeUnitPrice(f4double(x->xtrnval), f4double(x->xtrnqty)));
    f4assignDouble(x->remqty, f4double(x->xtrnqty));
    f4assignDouble(x->remval, f4double(x->xtrnval));
    f4assignDouble(x->remunitpr, ComputeUnitPrice(f4double(x->remval), f4double(x->remqty)));
    if (f4ptr(x->linstat)[0] == '4') f4assignChar(x->linstat, ' ');
    if (StockWriteThrough(db->STCRD_data, lot) != 0) return -1;
  }
  return 0;
}

// Applies the item's returns and adjustments to freshly reset layers before issues are costed, so
// a later pass finds them in place and need not turn back for each. Items of another method or
// type are left alone with 0. The item is locked first; -1 means a lock or a write failed.
int FifoPrePass(CQVData* db, char costingMethod) {
  STMAS_FLD* m = GetFldSTMAS(*db);
  if (costingMethod != 'F' || f4ptr(m->stktyp)[0] != '0') return 0;
  if (StockLockRecord(db->STMAS_data) != 0) return -1;
  std::string item = FieldBytes(m->stkcod);
  if (ResetFifoLayers(db, item.c_str()) != 0) return -1;
  DATA4* cards = db->STCRD_data;
  STCRD_FLD* c = GetFldSTCRD(*db);
  TAG4* old = d4tagSelected(cards);
  long remembered = d4recNo(cards);
  d4tagSelect(cards, d4tag(cards, "STCRD1"));
  char start[8];
  GetPeriodDates(1, start, nullptr);
  // An exact hit or the line after the key both start the walk.
  int rc = d4seek(cards, (item + std::string(start, 8)).c_str());
  int result = 0;
  if (rc >= 0) {
    for (rc = 0; rc == 0 && !d4eof(cards); rc = d4skip(cards, 1)) {
      if (FieldBytes(c->stkcod) != item) break;
      char mc = Code(c);
      // The other lines draw on layers or form them, which is left to the pass.
      if (mc != '5' && mc != '7') continue;
      StockCardRecord r;
      LoadCardRecord(db, &r);
      // The reset layers carry nothing from these lines, so their old share must count as 0 or it
      // would be added back to the receipt.
      r.oldQty = r.oldValue = 0;
      Restart restart;
      if (mc == '5') {
        Applied a = ValueAdjustment(db, kCardChange, &r, &restart);
        if (a == Applied::Failed) result = -1;
        if (a == Applied::Yes && StockWrite(cards) != 0) result = -1;
      } else {
        // Every return starts unapplied: the layers were just rebuilt.
        f4assignChar(c->linstat, '6');
        Applied a = PurchaseReturn(db, kCardChange, &r, &restart, nullptr);
        if (a == Applied::Failed) result = -1;
        // Written whether applied or not, because the status has changed in both cases.
        if (StockWrite(cards) != 0) result = -1;
      }
      if (result != 0) break;
    }
  }
  d4tagSelect(cards, old);
  if (remembered >= 1 && remembered <= d4recCount(cards)) d4go(cards, remembered);
  return result;
}
