/*
 * Posts the lines of a stock document to the stock cards and carries out the actions on the whole
 * document: cancel, delete, repost, department change, approval and print count. A line travels in
 * the current STCRD buffer with its header in the STTRN buffer; PostStockTransactionLine opens the
 * save, PostLine hands the line to RecalcStockCard and judges any shortage, and a failure puts the
 * buffers back. StockDocumentPosting carries the state from call to call. A form starts or
 * remembers a line, then adds, changes or removes it, and calls EndStockDocumentLines at the end
 * so that the header's total and last line number agree with the lines.
 */
#include "stock/sttrnpost.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/messages.h"
#include "base/rounding.h"
#include "base/textutil.h"
#include "data/actlog.h"
#include "data/company.h"
#include "data/qvdata.h"
#include "data/recordlock.h"
#include "data/writescope.h"
#include "forms/remarks.h"
#include "forms/sharedcallbacks.h"
#include "ledger/journal.h"
#include "qvtable_isfld.h"
#include "qvtable_stcrd.h"
#include "qvtable_stmas.h"
#include "qvtable_sttrn.h"
#include "stock/recalc.h"
#include "stock/stockio.h"
#include "stock/stockitems.h"
#include "stock/stockpost.h"

namespace {

STTRN_FLD* Doc(CQVData* db) { return GetFldSTTRN(*db); }
STCRD_FLD* Line(CQVData* db) { return GetFldSTCRD(*db); }
std::string Bytes(DATA4* d) { return std::string(d4record(d), static_cast<size_t>(d4recWidth(d))); }
// The length comes from the copy, so b must be a Bytes() copy of the same table's record; a longer
// one would run past the record buffer.
void PutBytes(DATA4* d, const std::string& b) { std::memcpy(d4record(d), b.data(), b.size()); }
// Record numbers start at 1; a freshly blanked or appended buffer has 0 and end of file lies one
// past the count, and d4go must not be sent to either.
bool ValidRec(DATA4* d, long rec) { return rec >= 1 && rec <= d4recCount(d); }

// The records of the lines of a document (12 characters) in key order,
// read before a walk that deletes some of them.
std::vector<long> DocumentLines(CQVData* db, const std::string& doc) {
  DATA4* cards = db->STCRD_data;
  TAG4* old = d4tagSelected(cards);
  SelectSTCRD3(*db);
  std::vector<long> out;
  // The 12 characters are a partial key, so the seek stops at the first line of the document or,
  // when there is none, at a later key that the comparison below rejects. The selected tag is put
  // back afterwards, but the record position is not: callers go to their own record again.
  for (int rc = d4seek(cards, doc.c_str()); rc >= 0 && rc != r4eof && !d4eof(cards); rc = d4skip(cards, 1)) {
    if (FieldBytes(Line(db)->docnum) != doc) break;
    out.push_back(d4recNo(cards));
  }
  d4tagSelect(cards, old);
  return out;
}

// A failure inside a save shows one message: the save's own when nothing
// else was shown.
void FailSave(LedgerSave& save, const std::string& item) {
  // The save is marked failed whether or not a message appears; Commit then reports the failure to
  // the caller.
  save.Fail();
  if (!LedgerMessageShown()) ShowErrorBox(kMsgStockNotWritten, Trimmed(item).c_str());
  NoteLedgerMessageShown();
}

bool IsSetItem(CQVData* db, const std::string& item) {
  // Leaves STMAS on the item that was sought, so a caller that needs another item must seek again.
  // An item that cannot be found counts as not a set.
  return SeekStockItem(db, item.c_str()) == 0 && f4ptr(GetFldSTMAS(*db)->stktyp)[0] == '1';
}

// The line number after the document's last into a blank line key.
int NumberLine(CQVData* db) {
  STCRD_FLD* s = Line(db);
  // A line that already has its number keeps it, and that counts as success.
  if (!IsBlank(FieldBytes(s->seqnum))) return 1;
  DATA4* cards = db->STCRD_data;
  TAG4* old = d4tagSelected(cards);
  SelectSTCRD3(*db);
  char number[8], copy[8];
  // The remainder keeps the start value within three digits: 7 gives "007", and 1000 gives "000"
  // instead of a fourth digit that the key has no room for.
  std::snprintf(number, sizeof number, "%03d", static_cast<int>(f4double(Doc(db)->nxtseq)) % 1000);
  const int ok = NextFreeLineNumber(number, copy, cards, FieldBytes(Doc(db)->docnum).c_str());
  // The tag goes back before the result is tested, so a failed search does not leave STCRD on the
  // wrong order.
  d4tagSelect(cards, old);
  if (!ok) return 0;
  SetFieldText(s->seqnum, std::string(number, 3));
  return 1;
}

// A shortage (605) of a line that the rules let pass, or the policy's
// answer. Shows the refusal.
bool ShortageAccepted(StockDocumentPosting& p, int mode, char code, double qty, const std::string& item,
                      const std::string& location, const std::string& docKey, const std::string& destination) {
  CQVData* db = p.db;
  // Removing and cancelling both reverse the movement, so the side that can run short is the
  // opposite of the one when adding or changing.
  const bool removal = mode == kCardRemove || mode == kCardCancel;
  // Lines that only bring goods in (or only move value) cannot make the
  // shortage: it lies further on and was there before.
  if (code == '5') return true;
  if (mode == kCardAdd && code == '1') return true;
  // Reversing an issue puts goods back: a removed '8' line of -5 raises the stock by 5. A '4' line
  // is not among these, since its reversal takes goods out of the destination.
  if (removal && (code == '6' || (code == '8' && qty < 0))) return true;
  const bool set = IsSetItem(db, item);
  // An item that cannot be found is treated as policy 'N', which ends in the refusal below.
  const char policy = SeekStockItem(db, item.c_str()) == 0 ? ItemStockPolicy(db) : 'N';
  const bool transfer = code == '4';
  // Names the place that ran short: a transfer takes goods from the header's location, while its
  // reversal takes them back from the destination. Other lines use their own location.
  const std::string where = transfer ? (removal ? destination : Trimmed(FieldBytes(Doc(db)->loccod))) : location;
  if (policy == 'A') {
    // The quantity cell has dealt with the shortage already.
    const int check = Company().stockCheckMode;
    // Check modes 1 and 2 pass without a question for an added or changed line; a removal or
    // cancellation never went through the quantity cell and still asks. AskAuthorization answers 0
    // when the shortage is granted.
    if ((check == 1 || check == 2) && (mode == kCardAdd || mode == kCardChange)) return true;
    if (AskAuthorization(db, Company().negativeStockLevel, kMsgStockAuthoriseShortage, Trimmed(item).c_str(),
                         Trimmed(where).c_str()) == 0)
      return true;
  } else if (transfer && !removal && policy != 'N') {
    // A transfer being added or changed under a policy other than 'A' and 'N' passes with a
    // warning. Any other line that gets past the tests above without being let through ends in the
    // refusal.
    ShowWarningBox(set ? kMsgStockLineSetShort : kMsgStockLineItemShort, Trimmed(item).c_str(), Trimmed(where).c_str(),
                   Trimmed(docKey).c_str());
    return true;
  }
  ShowErrorBox(set && !removal ? kMsgStockLineSetShort : kMsgStockLineItemShort, Trimmed(item).c_str(),
               Trimmed(where).c_str(), Trimmed(docKey).c_str());
  NoteLedgerMessageShown();
  return false;
}

// The posting inside the caller's save. 1, or -1 (shown).
int PostLine(StockDocumentPosting& p, int mode, LedgerSave& save) {
  CQVData* db = p.db;
  DATA4* cards = db->STCRD_data;
  STCRD_FLD* s = Line(db);
  // The line needs its number and its record before the recalculation, which works on the current
  // STCRD record. Both steps happen inside the caller's save, so a later refusal undoes the append
  // as well.
  if (mode == kCardAdd) {
    if (!NumberLine(db)) {
      NoteLedgerMessageShown();
      return -1;
    }
    if (save.scope().Append(cards) != 0) return -1;
  }
  // These values are copied out now because the recalculation may move or delete the record; the
  // messages, the shortage check and the remark deletion further down still need the line as it
  // was.
  const std::string item = FieldBytes(s->stkcod);
  const std::string location = FieldBytes(s->loccod).substr(0, 4);
  const std::string docKey = FieldBytes(s->docnum) + FieldBytes(s->seqnum);
  const std::string destination = FieldBytes(s->people).substr(0, 4);
  const bool ownLine = FieldBytes(s->docnum) == FieldBytes(Doc(db)->docnum);
  char code = f4ptr(s->posopr)[0];
  const double qty = f4double(s->trnqty);
  int rc;
  bool walked = false;
  // A transfer consists of two card lines, so its reversal has a routine of its own that takes out
  // the receiving side first and settles shortages itself; walked keeps the question from being
  // asked twice.
  if (code == '4' && (mode == kCardRemove || mode == kCardCancel)) {
    rc = RemoveTransferLine(p, mode);
    if (rc == -1) return -1;
    walked = true;
  } else {
    if (code != '4') {
      // The sign of the quantity decides between the two codes: an '8' line of 5 is stored as '1',
      // an '8' line of -5 stays '8', and a '1' line changed to -5 becomes '8'. A zero quantity
      // keeps its code.
      if (code == '8' && qty > 0) code = '1';
      else if (code == '1' && qty < 0) code = '8';
      f4assignChar(s->posopr, code);
      f4assignDouble(s->netval, f4double(s->trnval));
    }
    LoadCardRecord(db, &p.card);
    // A new line has no earlier posting to reverse; old amounts left in the card record would be
    // taken off the stock as if they had been posted.
    if (mode == kCardAdd) p.card.oldQty = p.card.oldValue = 0;
    rc = RecalcStockCard(db, mode, &p.card);
  }
  if (rc == -1) return -1;
  // Besides 0 and the shortage, a positive result is the number of the message to show. The code
  // is the character '0' plus the number, so 14 is '>' (48 + 14 = 62).
  if (rc != 0 && rc != kMsgStockShortage) {
    // A line of code 14 leaves as it can.
    if (!(mode == kCardRemove && code == '>')) {
      ShowErrorBox(rc, Trimmed(item).c_str(), Trimmed(location).c_str(), Trimmed(docKey).c_str());
      NoteLedgerMessageShown();
      return -1;
    }
  }
  // The shortage is judged after the recalculation, so a refusal depends on the -1 reaching
  // FailSave to take the posting back.
  if (rc == kMsgStockShortage && !walked &&
      !ShortageAccepted(p, mode, code, qty, item, location, docKey, destination))
    return -1;
  if (mode == kCardAdd && ownLine) {
    STTRN_FLD* t = Doc(db);
    // The header keeps the number just used, "007" as 7, as the starting point of NumberLine's
    // next search. A line of a document other than the current header leaves that header alone.
    f4assignDouble(t->nxtseq, std::atoi(FieldBytes(s->seqnum).c_str()));
    // For a transfer the header's location is the source that ShortageAccepted names, so it is not
    // overwritten from the line.
    if (code != '4') SetFieldText(t->loccod, location);
    if (StockWrite(db->STTRN_data) != 0) return -1;
  } else if (mode == kCardRemove) {
    // The engine took the line out; its remarks go with it.
    if (ValidRec(cards, d4recNo(cards)) && !d4deleted(cards) && FieldBytes(s->docnum) + FieldBytes(s->seqnum) == docKey &&
        FieldBytes(s->stkcod) == item && StockDelete(cards) != 0)
      return -1;
    // The remark key is the document number and the line number together, 12 + 3 = 15 characters.
    if (DeleteRemarks(db, docKey.c_str(), 15) != 0) return -1;
  }
  return 1;
}

}  // namespace

char StockDocumentKindOfCommand(int command) {
  switch (command) {
    // An unknown command gives the null character, not the digit '0', so the result can be tested
    // as false.
    case 45415: return '6';
    case 45419: return '4';
    case 45418:
    case 45428: return '8';
    case 45414: return '5';
    default: return 0;
  }
}

// Kind '8' is answered here without the movement table, since its lines may end as '1' or '8'
// depending on the typed sign; the typed quantity therefore counts as it stands.
int StockDocumentSign(char kind) { return kind == '8' ? 1 : GetMovementSign(MovementCodeOf(kind)); }

int StartStockDocumentLine(StockDocumentPosting& p, bool lineDescriptionFromItem) {
  CQVData* db = p.db;
  DATA4* cards = db->STCRD_data;
  // Blanking first leaves the line number empty, which is what makes NumberLine assign one when
  // the line is added.
  d4blank(cards);
  STCRD_FLD* s = Line(db);
  STTRN_FLD* t = Doc(db);
  SetFieldText(s->docnum, FieldBytes(t->docnum));
  SetFieldText(s->docdat, FieldBytes(t->docdat));
  // The description column shows this scratch field: a new row must not
  // show the previous line's text.
  if (db->ISFLD_data != nullptr) SetFieldText(GetFldISFLD(*db)->desc, "");
  if (!lineDescriptionFromItem) SetFieldText(s->stkdes, FieldBytes(t->remark));
  f4assignChar(s->posopr, p.kind);
  SetFieldText(s->people, FieldBytes(t->people));
  SetFieldText(s->loccod, FieldBytes(t->loccod));
  // After an '8' line that took goods out, the next line proposes the same item with the opposite
  // quantity, so 5 after -5. The location is cleared because the goods go to a place that still
  // has to be entered.
  if (p.kind == '8' && !IsBlank(p.rememberedItem)) {
    SetFieldText(s->stkcod, p.rememberedItem);
    f4assignDouble(s->trnqty, p.rememberedQty);
    SetFieldText(s->loccod, "");
  }
  SetFieldText(s->depcod, FieldBytes(t->depcod));
  SetFieldText(s->accnumdr, FieldBytes(t->accnumdr));
  SetFieldText(s->accnumcr, FieldBytes(t->accnumcr));
  // A new line has no stored amounts; values left from the previously remembered line would
  // otherwise be taken for its own.
  p.saved = StockCardRecord{};
  p.savedBaseQty = p.savedValue = p.savedQty = p.savedFactor = 0;
  p.savedUnit.clear();
  return 1;
}

int RememberStockDocumentLine(StockDocumentPosting& p) {
  STCRD_FLD* s = Line(p.db);
  // Must run while the buffer still holds the line as stored, before a cell changes it; a later
  // call would record the new amounts as the old ones.
  p.savedBaseQty = f4double(s->xtrnqty);
  p.savedValue = f4double(s->xtrnval);
  p.savedQty = f4double(s->trnqty);
  p.savedFactor = f4double(s->tfactor);
  p.savedUnit = FieldBytes(s->tqucod).substr(0, 2);
  SaveCardAmounts(p.db, &p.saved);
  return 1;
}

int PostStockTransactionLine(StockDocumentPosting& p, int mode) {
  CQVData* db = p.db;
  DATA4* cards = db->STCRD_data;
  DATA4* docs = UseSTTRN(*db);
  if (cards == nullptr || docs == nullptr) return -1;
  const long docRec = d4recNo(docs);
  const long lineRec = d4recNo(cards);
  // The whole buffer is copied before anything is posted, since the posting changes codes, values
  // and the line number in it.
  const std::string lineBuffer = Bytes(cards);
  TAG4* cardTag = d4tagSelected(cards);
  const std::string item = FieldBytes(Line(db)->stkcod);
  int result = 1;
  {
    // The inner block ends the save before the buffers are restored, so the repositioning below
    // sees the tables after the commit or its undoing.
    LedgerSave save(db);
    if (PostLine(p, mode, save) != 1) FailSave(save, item);
    if (save.Commit() != 1) result = -1;
  }
  d4tagSelect(cards, cardTag);
  // The order matters: d4go reads the stored record into the buffer, so the typed bytes go back
  // after it. A line without a record yet gets just the bytes.
  if (result != 1) {
    // The tables stand as before; the grid gets back the line as typed.
    if (ValidRec(cards, lineRec)) d4go(cards, lineRec);
    PutBytes(cards, lineBuffer);
    if (ValidRec(docs, docRec)) d4go(docs, docRec);
    return -1;
  }
  if (ValidRec(docs, docRec)) d4go(docs, docRec);
  p.linesChanged = true;
  return 1;
}

int AddStockDocumentLine(StockDocumentPosting& p) {
  STCRD_FLD* s = Line(p.db);
  if (p.kind == '8') {
    const double qty = f4double(s->trnqty);
    // Anything below 0.0001 counts as goods going out. An '8' line of -5 remembers the item with
    // 5; the following line of 5 then clears it, so the proposal is made once for each pair. This
    // is read before the posting, which may rewrite the line's code.
    if (qty < 0.0001) {
      p.rememberedItem = FieldBytes(s->stkcod);
      p.rememberedQty = -qty;
    } else {
      p.rememberedItem.clear();
      p.rememberedQty = 0;
    }
  }
  const int rc = PostStockTransactionLine(p, kCardAdd);
  // The user is stamped after a successful posting, while the journal is unlocked on failure too.
  if (rc == 1) StampSttrnUser(p.db);
  UnlockJournal(p.db);
  return rc;
}

int ChangeStockDocumentLine(StockDocumentPosting& p) {
  const int rc = PostStockTransactionLine(p, kCardChange);
  if (rc == 1) StampSttrnUser(p.db);
  UnlockJournal(p.db);
  return rc;
}

int RemoveStockDocumentLine(StockDocumentPosting& p) {
  const std::string item = FieldBytes(Line(p.db)->stkcod);
  // The item must still exist, as the recalculation works on its record; a blank or missing item
  // ends here before a save is opened.
  if (IsBlank(item) || SeekStockItem(p.db, item.c_str()) != 0) return -1;
  const int rc = PostStockTransactionLine(p, kCardRemove);
  if (rc != 1) return rc;
  StampSttrnUser(p.db);
  UnlockJournal(p.db);
  return rc;
}

int RemoveTransferLine(StockDocumentPosting& p, int mode) {
  CQVData* db = p.db;
  DATA4* cards = db->STCRD_data;
  STCRD_FLD* s = Line(db);
  TAG4* old = d4tagSelected(cards);
  const long outRec = d4recNo(cards);
  const std::string item = FieldBytes(s->stkcod);
  const std::string docKey = FieldBytes(s->docnum) + FieldBytes(s->seqnum);
  std::vector<long> twins;
  SelectSTCRD3(*db);
  // The receiving twin has the same document and line number, code '3' and the same item. The
  // records are gathered first because the recalculation may delete the one the walk stands on.
  for (int rc = d4seek(cards, docKey.c_str()); rc >= 0 && rc != r4eof && !d4eof(cards); rc = d4skip(cards, 1)) {
    if (FieldBytes(s->docnum) + FieldBytes(s->seqnum) != docKey) break;
    if (d4recNo(cards) != outRec && f4ptr(s->posopr)[0] == '3' && FieldBytes(s->stkcod) == item)
      twins.push_back(d4recNo(cards));
  }
  int result = 0;
  for (long twin : twins) {
    d4go(cards, twin);
    const std::string destination = FieldBytes(s->loccod);
    // The twin uses a card record of its own, so p.card stays free for the issuing line that
    // follows.
    StockCardRecord r;
    LoadCardRecord(db, &r);
    const int rc = RecalcStockCard(db, mode, &r);
    if (rc == -1 || (rc != 0 && rc != kMsgStockShortage)) {
      if (rc > 0) {
        ShowErrorBox(rc, Trimmed(item).c_str(), Trimmed(destination).c_str(), Trimmed(docKey).c_str());
        NoteLedgerMessageShown();
      }
      result = -1;
      break;
    }
    if (rc == kMsgStockShortage) {
      // Taking the goods back out of the destination may run it short.
      if (SeekStockItem(db, item.c_str()) != 0) {
        result = -1;
        break;
      }
      const char policy = ItemStockPolicy(db);
      // A policy other than 'N' and 'A' passes without a question, 'A' passes with an
      // authorization, and 'N' is refused.
      bool passes = policy != 'N' && policy != 'A';
      if (policy == 'A')
        passes = AskAuthorization(db, Company().negativeStockLevel, kMsgStockAuthoriseShortage, Trimmed(item).c_str(),
                                  Trimmed(destination).c_str()) == 0;
      if (!passes) {
        ShowErrorBox(kMsgStockLineItemShort, Trimmed(item).c_str(), Trimmed(destination).c_str(), Trimmed(docKey).c_str());
        NoteLedgerMessageShown();
        result = -1;
        break;
      }
      // The shortage is kept as the result while the remaining twins are still handled; PostLine
      // accepts it without asking again.
      result = kMsgStockShortage;
    }
  }
  if (result != -1) {
    // The issuing line comes last, when the goods are out of the destination. STCRD has to be back
    // on that record before its amounts are loaded, because the loop left it on a twin.
    d4tagSelect(cards, old);
    d4go(cards, outRec);
    LoadCardRecord(db, &p.card);
    const int rc = RecalcStockCard(db, mode, &p.card);
    if (rc == -1 || (rc != 0 && rc != kMsgStockShortage)) {
      if (rc > 0) {
        ShowErrorBox(rc, Trimmed(item).c_str(), Trimmed(FieldBytes(s->loccod)).c_str(), Trimmed(docKey).c_str());
        NoteLedgerMessageShown();
      }
      result = -1;
    } else if (rc == kMsgStockShortage) {
      result = kMsgStockShortage;
    }
  }
  // On -1 STCRD may still stand on the twin that failed; the callers go back to their own record.
  d4tagSelect(cards, old);
  return result;
}

int CancelStockDocument(StockDocumentPosting& p, int rightLevel) {
  CQVData* db = p.db;
  DATA4* docs = UseSTTRN(*db);
  DATA4* cards = db->STCRD_data;
  if (docs == nullptr || cards == nullptr) return 0;
  STTRN_FLD* t = Doc(db);
  const long docRec = d4recNo(docs);
  const std::string doc = FieldBytes(t->docnum);
  const bool wasCancelled = f4ptr(t->docstat)[0] == 'C';
  TAG4* cardTag = d4tagSelected(cards);
  int result = 1;
  std::string failedItem;
  {
    LedgerSave save(db);
    for (long rec : DocumentLines(db, doc)) {
      d4go(cards, rec);
      if (d4deleted(cards)) continue;  // a twin its transfer took along
      STCRD_FLD* s = Line(db);
      const char code = f4ptr(s->posopr)[0];
      // The '3' lines are left to their '4' line, whose reversal takes them along; posting them
      // here as well would reverse the receipt twice.
      if (FieldBytes(s->seqnum)[0] == '@' || code == '3') continue;
      const std::string item = FieldBytes(s->stkcod);
      if (IsBlank(item) || SeekStockItem(db, item.c_str()) != 0) {
        // An item deleted since: its line has nothing left to reverse.
        if (StockDelete(cards) != 0) FailSave(save, item);
      } else if (PostLine(p, kCardCancel, save) != 1) {
        FailSave(save, item);
      }
      if (save.failed()) {
        failedItem = item;
        break;
      }
      // Posting a line may move STTRN, and the next PostLine reads the header again for its number
      // and location.
      d4go(docs, docRec);
    }
    if (!save.failed()) {
      // The header is read back before its fields are set, since a d4go after the assignments
      // would replace them with stored values. The first failing step ends the chain below, and
      // the save then undoes the line reversals too.
      d4go(docs, docRec);
      f4assignChar(t->docstat, 'C');
      f4assignDouble(t->nxtseq, 0);
      f4assignDouble(t->trnval, 0);
      if (DeleteDocumentCardLines(db, doc.c_str()) != 0 || DeleteTransferVoucher(db) != 0 ||
          StampSttrnAuthUser(db) != 0 || StockWrite(docs) != 0)
        FailSave(save, failedItem);
    }
    if (save.Commit() != 1) result = 0;
  }
  d4tagSelect(cards, cardTag);
  if (ValidRec(docs, docRec)) d4go(docs, docRec);
  // The logged outcome is 1 for a failure, 2 when the document had been cancelled before, and 0
  // for a first successful cancellation.
  if (rightLevel == 2) LogDocumentCancel(db, Trimmed(doc).c_str(), result == 0 ? 1 : wasCancelled ? 2 : 0);
  UnlockJournal(db);
  return result;
}

int ConfirmTransferReceipt(StockDocumentPosting& p) {
  CQVData* db = p.db;
  DATA4* docs = UseSTTRN(*db);
  if (docs == nullptr) return 0;
  STTRN_FLD* t = Doc(db);
  // Changing '4' to '1' marks the receipt, so a second call finds no '4' and returns 0. Just the
  // header is written; no stock moves here.
  if (f4ptr(t->posopr)[0] != '4' || f4ptr(t->docstat)[0] == 'C') return 0;
  WriteScope save;
  f4assignChar(t->posopr, '1');
  if (StampSttrnUser(db) != 0 || StockWrite(docs) != 0) save.Fail();
  // WriteScope reports success as 0, whereas LedgerSave reports it as 1.
  if (save.Commit() != 0) {
    d4go(docs, d4recNo(docs));
    return 0;
  }
  return 1;
}

int SumCostAdjustmentValues(CQVData* db) {
  DATA4* cards = db->STCRD_data;
  STTRN_FLD* t = Doc(db);
  double total = 0;
  // The line's value is copied into both derived value fields, and the header gets their sum.
  // There is no save in here, so it has to run inside the caller's, as in RepostStockDocument;
  // otherwise a failure midway would leave some lines changed.
  for (long rec : DocumentLines(db, FieldBytes(t->docnum))) {
    d4go(cards, rec);
    STCRD_FLD* s = Line(db);
    const double value = f4double(s->trnval);
    f4assignDouble(s->xtrnval, value);
    f4assignDouble(s->netval, value);
    if (StockWrite(cards) != 0) return -1;
    total += value;
  }
  f4assignDouble(t->trnval, total);
  return StockWrite(db->STTRN_data);
}

int UpdateDocumentCardLines(CQVData* db, const char* docNumber, const char* department) {
  DATA4* cards = db->STCRD_data;
  STTRN_FLD* t = Doc(db);
  // DocumentLines compares the full 12 characters, so a number of 9 gets three blanks. The length
  // limit also allows a field that has no terminator.
  const std::string doc = PadText(std::string(docNumber, strnlen(docNumber, 12)), 12);
  for (long rec : DocumentLines(db, doc)) {
    d4go(cards, rec);
    STCRD_FLD* s = Line(db);
    // A department changes the department alone; a null pointer instead copies both accounts from
    // the header buffer, which must hold the new ones by then.
    if (department != nullptr) {
      SetFieldText(s->depcod, std::string(department, strnlen(department, 4)));
    } else {
      SetFieldText(s->accnumdr, FieldBytes(t->accnumdr));
      SetFieldText(s->accnumcr, FieldBytes(t->accnumcr));
    }
    if (StockWrite(cards) != 0) return -1;
  }
  return 0;
}

int DeleteCancelledStockDocument(CQVData* db) {
  DATA4* docs = UseSTTRN(*db);
  if (docs == nullptr || d4recNo(docs) < 1 || d4eof(docs)) return 0;
  const long docRec = d4recNo(docs);
  const std::string doc = FieldBytes(Doc(db)->docnum);
  LedgerSave save(db);
  // The card lines are not touched, so they have to be gone already, as after CancelStockDocument.
  // The voucher and the remarks go first, while the header they belong to still exists.
  if (DeleteTransferVoucher(db) != 0 || DeleteDocRemarks(db, doc.c_str(), true) != 0) save.Fail();
  if (!save.failed()) {
    // The deletions above may have moved STTRN; without this step the stamp and the delete could
    // hit another document.
    d4go(docs, docRec);
    if (StampSttrnAuthUser(db) != 0 || save.scope().Delete(docs) != 0) save.Fail();
  }
  const int result = save.Commit() == 1 ? 1 : 0;
  // The buffer as stored: the stamp changed only in memory on a failure.
  if (ValidRec(docs, docRec)) d4go(docs, docRec);
  UnlockJournal(db);
  return result;
}

int RepostStockDocument(StockDocumentPosting& p) {
  CQVData* db = p.db;
  DATA4* docs = UseSTTRN(*db);
  if (docs == nullptr) return 0;
  STTRN_FLD* t = Doc(db);
  if (f4ptr(t->docstat)[0] == 'C') {
    ShowErrorBox(kMsgStockDocumentCancelled);
    return 0;
  }
  const long docRec = d4recNo(docs);
  const std::string doc = FieldBytes(t->docnum);
  const std::string department = FieldBytes(t->depcod);
  int result = 1;
  {
    LedgerSave save(db);
    // The steps depend on each other: values first, then the old voucher out, then the accounts,
    // and the new voucher last, so that it is built from the updated document and does not stand
    // beside the old one.
    if (p.kind == '5' && SumCostAdjustmentValues(db) != 0) save.Fail();
    if (!save.failed() && DeleteTransferVoucher(db) != 0) save.Fail();
    if (!save.failed() && db->ISRUN_data != nullptr) {
      DATA4* run = db->ISRUN_data;
      // Both sides are padded to 15 characters so that trailing blanks do not count as a
      // difference. Without an open ISRUN table the document keeps its accounts.
      const std::string debit = PadText(FieldBytes(d4field(run, "ACCNUM01")), 15);
      const std::string credit = PadText(FieldBytes(d4field(run, "ACCNUM02")), 15);
      if (FieldBytes(t->accnumdr) != debit || FieldBytes(t->accnumcr) != credit) {
        SetFieldText(t->accnumdr, debit);
        SetFieldText(t->accnumcr, credit);
        // The lines take their accounts from the header buffer, which is why the two fields are
        // set before this call.
        if (StockWrite(docs) != 0 || UpdateDocumentCardLines(db, doc.c_str(), nullptr) != 0) save.Fail();
      }
    }
    if (!save.failed() && PostStockVoucher(db, doc.c_str(), department.c_str()) != 0) save.Fail();
    if (save.failed() && !LedgerMessageShown()) {
      ShowErrorBox(kMsgVoucherSaveFailed);
      NoteLedgerMessageShown();
    }
    if (save.Commit() != 1) result = 0;
  }
  if (ValidRec(docs, docRec)) d4go(docs, docRec);
  UnlockJournal(db);
  return result;
}

int ChangeStockDocumentDepartment(StockDocumentPosting& p) {
  CQVData* db = p.db;
  DATA4* docs = UseSTTRN(*db);
  STTRN_FLD* t = Doc(db);
  const std::string doc = FieldBytes(t->docnum);
  const std::string department = FieldBytes(t->depcod).substr(0, 4);
  const long docRec = d4recNo(docs);
  int result = 1;
  {
    LedgerSave save(db);
    // The caller has already put the new department into the header buffer. Header, lines and
    // voucher change in one save, so a failed voucher also takes back the department.
    if (StockWrite(docs) != 0 || UpdateDocumentCardLines(db, doc.c_str(), department.c_str()) != 0 ||
        DeleteTransferVoucher(db) != 0 || PostStockVoucher(db, doc.c_str(), department.c_str()) != 0)
      save.Fail();
    if (save.Commit() != 1) result = 0;
  }
  // After a failure the stored header replaces the buffer, which still holds the department that
  // was not saved.
  if (ValidRec(docs, docRec) && result == 0) d4go(docs, docRec);
  UnlockJournal(db);
  return result;
}

int EndStockDocumentLines(StockDocumentPosting& p) {
  CQVData* db = p.db;
  DATA4* docs = UseSTTRN(*db);
  DATA4* cards = db->STCRD_data;
  if (docs == nullptr || cards == nullptr) return 0;
  STTRN_FLD* t = Doc(db);
  const long docRec = d4recNo(docs);
  if (ValidRec(docs, docRec)) d4go(docs, docRec);
  const std::string doc = FieldBytes(t->docnum);
  TAG4* cardTag = d4tagSelected(cards);
  const long cardRec = d4recNo(cards);
  int last = 0;
  double total = 0;
  for (long rec : DocumentLines(db, doc)) {
    d4go(cards, rec);
    STCRD_FLD* s = Line(db);
    const std::string item = FieldBytes(s->stkcod);
    if (d4deleted(cards) || IsBlank(item) || SeekStockItem(db, item.c_str()) != 0) continue;
    // The receiving half of a transfer repeats the value of its '4' line: a transfer worth 100
    // must add 100 to the total, not 200. Items of a type other than '0' add neither value nor
    // number.
    if (f4ptr(GetFldSTMAS(*db)->stktyp)[0] != '0' || f4ptr(s->posopr)[0] == '3') continue;
    const int number = std::atoi(FieldBytes(s->seqnum).c_str());
    if (number > last) last = number;
    total += f4double(s->trnval);
  }
  d4tagSelect(cards, cardTag);
  if (ValidRec(cards, cardRec)) d4go(cards, cardRec);
  int result = 1;
  {
    LedgerSave save(db);
    f4assignDouble(t->nxtseq, last);
    double rounded = total;
    // Rounded once on the sum, so that rounding differences of single lines do not add up.
    RoundAmount(&rounded);
    f4assignDouble(t->trnval, rounded);
    // No counted line is left, so the voucher has nothing to stand for.
    if (last == 0 && DeleteTransferVoucher(db) != 0) save.Fail();
    f4assignChar(t->docstat, 'N');
    if (!save.failed() && p.linesChanged && StampSttrnUser(db) != 0) save.Fail();
    if (!save.failed() && StockWrite(docs) != 0) save.Fail();
    if (save.Commit() != 1) result = 0;
  }
  if (result == 0 && ValidRec(docs, docRec)) d4go(docs, docRec);
  // Cleared after a successful save, so a repeated attempt still stamps the user.
  if (result == 1) p.linesChanged = false;
  return result;
}

namespace {

std::string ShortDate(const std::string& date) {
  // Turns YYYYMMDD into DD/MM/YY; a blank or short field gives an empty text, so substr is not
  // asked for a position past its end.
  if (date.size() < 8 || IsBlank(date)) return "";
  return date.substr(6, 2) + "/" + date.substr(4, 2) + "/" + date.substr(2, 2);
}

// The approval fields written through a scope of their own.
int PutApproval(CQVData* db, bool approve) {
  DATA4* docs = UseSTTRN(*db);
  STTRN_FLD* t = Doc(db);
  WriteScope save;
  if (approve) {
    // The approver and, in the field after it, today's date.
    StampUserAndDate(t->authid, AuthorizingUserId());
  } else {
    // Approver and date are cleared together, since a filled approve field makes the next approval
    // count as a repeated one. The caller must hold the record lock.
    SetFieldText(t->authid, "");
    SetFieldText(t->approve, "");
  }
  if (StockWrite(docs) != 0) save.Fail();
  return save.Commit() == 0 ? 1 : 0;
}

}  // namespace

int WriteStockApproval(CQVData* db, bool approve, int rightLevel) {
  DATA4* docs = UseSTTRN(*db);
  if (docs == nullptr || d4recNo(docs) < 1) return 0;
  const long rec = d4recNo(docs);
  if (LockRecord(docs, 0) != 0) return 0;
  // Read again under the lock, so that the approval is written over the current record and not
  // over a copy another user has since changed.
  d4go(docs, rec);
  STTRN_FLD* t = Doc(db);
  const std::string number = Trimmed(FieldBytes(t->docnum));
  // Taken before PutApproval overwrites them: the log of a repeated approval names the previous
  // date and approver.
  const std::string before = FieldBytes(t->approve), approver = Trimmed(FieldBytes(t->authid));
  const int ok = PutApproval(db, approve);
  d4unlock(docs);
  if (ok == 1 && rightLevel == 2) {
    if (!approve) WriteActivityLogKey(db, kLogStockApprovalCancelled, number.c_str(), number.c_str());
    else if (IsBlank(before)) WriteActivityLogKey(db, kLogStockApproved, number.c_str(), number.c_str());
    else
      WriteActivityLogKey(db, kLogStockReapproved, number.c_str(), number.c_str(), ShortDate(before).c_str(),
                          approver.c_str());
  }
  if (ValidRec(docs, rec)) d4go(docs, rec);
  return ok;
}

void ApproveStockDocumentRange(CQVData* db, const StockApprovalRange& r, int* approved, int* failed) {
  DATA4* docs = UseSTTRN(*db);
  *approved = *failed = 0;
  if (docs == nullptr) return;
  STTRN_FLD* t = Doc(db);
  TAG4* old = d4tagSelected(docs);
  const long was = d4recNo(docs);
  d4tagSelect(docs, d4tag(docs, "STTRN3"));
  std::vector<long> chosen;
  // The walk runs in date order and may start at the first later date when date1 itself has no
  // document. Records are gathered first, so approving and locking do not disturb the walk.
  for (int rc = d4seek(docs, r.date1.c_str()); rc >= 0 && rc != r4eof && !d4eof(docs); rc = d4skip(docs, 1)) {
    if (FieldBytes(t->docdat) > r.date2) break;
    const std::string number = FieldBytes(t->docnum);
    if (number.compare(0, 2, PadText(r.docType, 2)) != 0) continue;
    // A blank limit leaves that end of the range open. The limits are padded to 12 characters to
    // compare with the full field.
    if (!IsBlank(r.doc1) && number < PadText(r.doc1, 12)) continue;
    if (!IsBlank(r.doc2) && number > PadText(r.doc2, 12)) continue;
    chosen.push_back(d4recNo(docs));
  }
  for (long rec : chosen) {
    d4go(docs, rec);
    const char status = f4ptr(t->docstat)[0];
    const std::string number = Trimmed(FieldBytes(t->docnum));
    if (status != 'N' && status != 'M') {
      ShowErrorBox(kMsgStockNotApprovable);
      ++*failed;
      continue;
    }
    // Declining the question skips the document and counts it as failed, so the two counters
    // together equal the number of chosen documents.
    if (r.askUnprinted && IsBlank(FieldBytes(t->prndat)) && !AskMessage(kMsgStockApproveUnprinted)) {
      ++*failed;
      continue;
    }
    if (d4lock(docs, rec) != 0) {
      // Clears the error code that the failed lock left in CodeBase, as later calls would
      // otherwise refuse to work.
      error4set(&db->cb4, 0);
      ShowErrorBox(kMsgStockRangeLockFailed, number.c_str());
      ++*failed;
      continue;
    }
    d4go(docs, rec);
    if (PutApproval(db, true) == 1) ++*approved;
    else ++*failed;
    d4unlock(docs);
  }
  d4tagSelect(docs, old);
  if (ValidRec(docs, was)) d4go(docs, was);
  ShowInfoBox(kMsgStockRangeApproved);
}

bool StockPreviewMayPrint(char reprintLevel) {
  // '0' permits printing and '1' to '9' forbid it; any other character means no level is set here,
  // and the company's level decides: 0 or less permits, 1 or more forbids.
  if (reprintLevel == '0') return true;
  return !(reprintLevel >= '1' && reprintLevel <= '9') && Company().reprintLevel <= 0;
}

int RecordStockDocumentPrint(CQVData* db, char reprintLevel, int beforePrintResult, const char* runDate,
                             const char* runTime) {
  DATA4* docs = UseSTTRN(*db);
  if (docs == nullptr) return -1;
  const long rec = d4recNo(docs);
  if (!ValidRec(docs, rec) || LockRecord(docs, 0) != 0) return -1;
  // Another user may have printed it since the print began.
  d4go(docs, rec);
  STTRN_FLD* t = Doc(db);
  const int count = static_cast<int>(f4double(t->prncnt));
  const std::string key = FieldBytes(t->docnum);
  // A digit from '1' to '9' overrules the company setting, and '0' switches the reprint log off.
  const bool levelSet = reprintLevel >= '1' && reprintLevel <= '9';
  int result = -1;
  {
    LedgerSave save(db);
    // With a count of 2 the reprint is logged as number 3, and 3 is returned. A first print has
    // count 0 and is logged just when it needed an authorization (result 2).
    if (reprintLevel != '0' && count > 0 && (levelSet || Company().reprintLevel > 0)) {
      // Describes the previous print, so it is put together before the user, date and time fields
      // are overwritten below.
      std::string last = Trimmed(key) + " " + Trimmed(FieldBytes(t->userprn));
      const std::string date = FieldBytes(t->prndat);
      if (!IsBlank(date)) last += " " + date.substr(6, 2) + "/" + date.substr(4, 2) + "/" + date.substr(2, 2);
      if (!IsBlank(FieldBytes(t->prntim))) last += " " + Trimmed(FieldBytes(t->prntim));
      WriteActivityLogKey(db, kLogStockReprint, key.c_str(), last.c_str(), count + 1);
    } else if (beforePrintResult == 2) {
      WriteActivityLogKey(db, kLogStockPrintAuthorised, key.c_str(), Trimmed(key).c_str());
    }
    SetFieldText(t->userprn, SessionUserId());
    f4assignDouble(t->prncnt, count + 1);
    SetFieldText(t->prndat, runDate != nullptr ? runDate : "");
    SetFieldText(t->prntim, runTime != nullptr ? runTime : "");
    // The log entry and the new count share one save, so a reprint is not logged without being
    // counted.
    if (save.scope().Write(docs, rec) != 0) save.Fail();
    if (save.Commit() == 1) result = count + 1;
  }
  d4unlock(docs);
  if (result < 0) d4go(docs, rec);
  return result;
}
