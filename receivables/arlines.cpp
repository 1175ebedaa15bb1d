/*
 * Takes each line-grid event from the record buffers to the files. The document and its current
 * line are read and changed in place in the shared ARTRN and STCRD buffers, while the ArPosting
 * passed along holds the amounts remembered before an edit and the flag that lines changed. Adding
 * a line numbers it, and a sales line on the card is appended and posted to stock under one save
 * before its amount joins the totals. RememberArLine must run before a change, since the change
 * functions work from differences against what it stored. EndArLines then spreads the document
 * over its lines, recalculates it and posts it.
 */
#include "receivables/arlines.h"

#include <cstring>
#include <string>

#include "base/messages.h"
#include "base/rounding.h"
#include "base/textutil.h"
#include "data/actlog.h"
#include "data/company.h"
#include "data/periods.h"
#include "data/qvdata.h"
#include "data/recordlock.h"
#include "data/writescope.h"
#include "forms/sharedcallbacks.h"
#include "ledger/journal.h"
#include "qvtable_armas.h"
#include "qvtable_artrn.h"
#include "qvtable_oeso.h"
#include "qvtable_oesoit.h"
#include "qvtable_stcrd.h"
#include "qvtable_stmas.h"
#include "receivables/aramounts.h"
#include "receivables/arreceipt.h"
#include "stock/recalc.h"
#include "stock/stockio.h"
#include "stock/stockitems.h"
#include "stock/tradeside.h"
#include "data/tableplace.h"

namespace {

ARTRN_FLD* Doc(ArPosting& p) { return GetFldARTRN(*p.db); }
STCRD_FLD* Line(ArPosting& p) { return GetFldSTCRD(*p.db); }


// An item code of blanks and the picture's literal characters is empty.
bool EmptyItem(const std::string& code) {
  // With a picture of "XX-XXXX", the code "  -    " is empty: the blanks are skipped and the dash
  // matches the picture's own dash. An 'X', '9' or '!' in the code counts as content even where
  // the picture has the same character. A code of no length is empty too.
  const char* picture = Company().stockPicture;
  for (size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    if (c == ' ') continue;
    if (picture != nullptr && i < std::strlen(picture) && picture[i] == c && c != 'X' && c != '9' && c != '!')
      continue;
    return false;
  }
  return true;
}

// Fields 3, 5 and 12 of a line from its document; its number when blank.
int NumberLine(ArPosting& p) {
  STCRD_FLD* s = Line(p);
  ARTRN_FLD* f = Doc(p);
  SetFieldText(s->docnum, FieldBytes(f->docnum));
  SetFieldText(s->docdat, FieldBytes(f->docdat));
  SetFieldText(s->people, FieldBytes(f->cuscod));
  // A line that already has a number keeps it, and the document's nxtseq stays untouched.
  if (!IsBlank(FieldBytes(s->seqnum))) return 1;
  DATA4* cards = p.db->STCRD_data;
  TAG4* old = d4tagSelected(cards);
  // The search for a free number runs on the STCRD3 order; the caller's order is put back before
  // the result is looked at, so a failure does not leave the file on another tag.
  d4tagSelect(cards, d4tag(cards, "STCRD3"));
  char number[4], copy[4];
  std::memcpy(number, f4ptr(f->nxtseq), 3);
  number[3] = 0;
  if (IsBlank(number)) std::memcpy(number, "000", 4);
  const std::string doc = FieldBytes(f->docnum);
  const int ok = NextFreeLineNumber(number, copy, cards, doc.c_str());
  d4tagSelect(cards, old);
  if (!ok) return 0;
  SetFieldText(s->seqnum, std::string(number, 3));
  // The document's last number only moves forward. Both sides are three characters, so comparing
  // as text works: "010" replaces "009", while a free "004" found below "009" leaves it alone.
  if (std::string(number, 3) > FieldBytes(f->nxtseq) || IsBlank(FieldBytes(f->nxtseq))) SetFieldText(f->nxtseq, std::string(number, 3));
  return 1;
}

// Appends the line and runs step under one save; -1 (everything put back)
// when the step refuses. A line that goes on the card takes its item first.
template <typename Step>
int AppendAndPost(ArPosting& p, bool onCard, Step step) {
  DATA4* cards = p.db->STCRD_data;
  // Position and typed line are kept so that a refusal returns the user to the same entry.
  const long was = d4recNo(cards);
  const std::string buffer(d4record(cards), static_cast<size_t>(d4recWidth(cards)));
  LedgerSave save(p.db);
  if (onCard && LockItemsBeforeTheirCards(p.db, {FieldBytes(Line(p)->stkcod)}) != 0) {
    NoteLedgerMessageShown();
    save.Fail();
  }
  // The append comes before the step, so the step finds the line on file. After a failure the
  // later stages are skipped, but Commit is still reached and its answer decides the result.
  if (!save.failed() && save.scope().Append(cards) != 0) save.Fail();
  if (!save.failed() && step() != 0) save.Fail();
  if (save.Commit() != 1) {
    // The move comes before the copy because d4go reads the record into the buffer and would
    // overwrite the typed line.
    if (was > 0 && was <= d4recCount(cards)) d4go(cards, was);
    std::memcpy(d4record(cards), buffer.data(), buffer.size());
    return -1;
  }
  return 1;
}

}  // namespace

int StartArLine(ArPosting& p, const char* defaultLocation) {
  DATA4* cards = p.db->STCRD_data;
  d4blank(cards);
  STCRD_FLD* s = Line(p);
  const std::string loc = defaultLocation != nullptr && !IsBlank(PadText(defaultLocation, 4)) ? defaultLocation : "01";
  SetFieldText(s->loccod, PadText(loc, 4));
  const char move = ArLineMovement(p.kind);
  if (move != ' ') f4assignN(s->posopr, &move, 1);
  SetFieldText(s->depcod, FieldBytes(Doc(p)->depcod));
  p.savedQty = p.savedFactor = p.savedAmount = 0;
  return 1;
}

int AddArSalesLine(ArPosting& p) {
  CQVData* db = p.db;
  STCRD_FLD* s = Line(p);
  const std::string item = FieldBytes(s->stkcod);
  if (p.kind != kArDeposit && EmptyItem(item)) return -1;
  // The window refuses such a date at the header; a caller that skipped it
  // must not post before the first period or after the last.
  if (v_datprd(FieldBytes(Doc(p)->docdat).c_str()) != 1) return -1;
  // Nor with a customer the header would not take, or a quantity its
  // column would not.
  const std::string customer = FieldBytes(Doc(p)->cuscod);
  if (!IsBlank(customer) && !KeyOnFile(UseARMAS(*db), "ARMAS1", customer)) {
    ShowErrorBox(kMsgArCustomerNotOnFile, TrimmedRight(customer).c_str());
    return -1;
  }
  if (f4double(s->trnqty) < 0) {
    ShowErrorBox(kMsgArQuantityNotAboveZero);
    return -1;
  }
  // A deposit may come without an item; this starting type lets it past the set test below.
  char type = '3';
  if (!EmptyItem(item)) {
    if (SeekStockItem(db, item.c_str()) != 0) return -1;
    type = f4ptr(GetFldSTMAS(*db)->stktyp)[0];
  }
  // A set whose components are picked goes through AddArSetLine.
  if (type == '2') return -1;
  // Numbering waits until the checks above have passed, so none of their refusals uses up a line
  // number.
  if (!NumberLine(p)) return -1;
  if (p.kind == kArOtherIncome || p.kind == kArDeposit) {
    // Nothing is saved here: the totals take the amount and the 0 leaves writing the line to the
    // grid.
    AddLineToDocumentTotals(p, f4double(s->trnval));
    p.linesChanged = true;
    return 0;
  }
  const int rc = AppendAndPost(p, true, [&] { return ApplyArStockLine(p, kCardAdd, 0); });
  if (rc != 1) return -1;
  // Added only once the save held, because AppendAndPost puts back the line but not the document's
  // totals.
  AddLineToDocumentTotals(p, f4double(Line(p)->trnval));
  p.linesChanged = true;
  StampArtrnUser(db);
  return 1;
}

int AddArSetLine(ArPosting& p, bool keepRow, const std::function<int(bool priced)>& pick) {
  CQVData* db = p.db;
  DATA4* cards = db->STCRD_data;
  DATA4* docs = UseARTRN(*db);
  STCRD_FLD* s = Line(p);
  const bool priced = f4double(s->unitpr) > 0;
  if (!NumberLine(p)) return -1;
  // Copied before the discount is blanked and before pick reuses the STCRD buffer, so the set line
  // appended below still has its own discount and number.
  const std::string setLine(d4record(cards), static_cast<size_t>(d4recWidth(cards)));
  if (priced) SetFieldText(s->disc, std::string(10, ' '));
  const int picked = pick(priced);
  if (picked == 0) return -1;
  // Taken after pick, so a failed save returns the header to its state with the components in, not
  // to the one before them.
  const std::string header(d4record(docs), static_cast<size_t>(d4recWidth(docs)));
  LedgerSave save(db);
  // Only a pick of 1 brings the set line along; another nonzero answer still recalculates and
  // writes the document for the components already added.
  if (picked == 1 && keepRow) {
    std::memcpy(d4record(cards), setLine.data(), setLine.size());
    SetFieldText(s->posopr, "9");
    if (save.scope().Append(cards) != 0) save.Fail();
    else AddLineToDocumentTotals(p, f4double(s->trnval));
  }
  CalcArDocAmounts(p.kind, db);
  StampArtrnUser(db);
  if (!save.failed() && save.scope().Write(docs, d4recNo(docs)) != 0) save.Fail();
  // The components picked stay either way; the grid shows what landed.
  if (save.Commit() != 1) std::memcpy(d4record(docs), header.data(), header.size());
  p.linesChanged = true;
  return 2;
}

int RememberArLine(ArPosting& p) {
  STCRD_FLD* s = Line(p);
  p.savedAmount = f4double(s->trnval);
  p.savedQty = f4double(s->trnqty);
  p.savedFactor = f4double(s->tfactor);
  SaveCardAmounts(p.db, &p.savedCard);
  return 1;
}

int ChangeArSalesLine(ArPosting& p) {
  CQVData* db = p.db;
  STCRD_FLD* s = Line(p);
  const double amount = f4double(s->trnval);
  if (p.kind == kArOtherIncome || p.kind == kArDeposit) {
    AddLineToDocumentTotals(p, amount - p.savedAmount);
    p.linesChanged = true;
    StampArtrnUser(db);
    return 0;
  }
  const std::string ref = FieldBytes(s->refkey);
  DATA4* orders = db->OESO_data;
  DATA4* orderLines = db->OESOIT_data;
  // The first 12 characters of refkey find the order, the whole key its line.
  const bool fromOrder = !IsBlank(ref) && orders != nullptr && orderLines != nullptr;
  LedgerSave save(db);
  bool checkOrderLine = false;
  if (fromOrder) {
    d4tagSelect(orders, d4tag(orders, "OESO1"));
    if (d4seek(orders, ref.substr(0, 12).c_str()) != 0 || LockRecord(orders, 0) != 0) {
      ShowErrorBox(kMsgOrderMissingOrBusy, TrimmedRight(ref).c_str());
      NoteLedgerMessageShown();
      save.Fail();
      save.Commit();
      return -1;
    }
    OESO_FLD* o = GetFldOESO(*db);
    // An order of rectyp '5' with paytrm below 1 is not held to its remaining quantity: its line
    // is neither sought nor reduced, and the back orders and order status below are skipped as
    // well.
    checkOrderLine = !(f4ptr(o->rectyp)[0] == '5' && f4double(o->paytrm) < 1);
    if (checkOrderLine) {
      d4tagSelect(orderLines, d4tag(orderLines, "OESOIT1"));
      if (d4seek(orderLines, ref.c_str()) != 0 || LockRecord(orderLines, 0) != 0) {
        ShowErrorBox(kMsgOrderLineMissing, TrimmedRight(ref).c_str());
        NoteLedgerMessageShown();
        save.Fail();
        save.Commit();
        return -1;
      }
      OESOIT_FLD* it = GetFldOESOIT(*db);
      // Only the difference counts. From 10 to 14, 4 more are needed: with 3 remaining the change
      // is refused, with 6 remaining 2 are left. From 10 down to 7, the difference is -3 and 6
      // remaining become 9.
      const double added = f4double(s->trnqty) - p.savedQty;
      if (CompareQuantities(added, f4double(it->remqty)) > 0) {
        ShowErrorBox(kMsgMoreThanOrdered, GetCompanyQuantityDecimals(), f4double(it->remqty));
        NoteLedgerMessageShown();
        save.Fail();
        save.Commit();
        return -1;
      }
      // Changed in the buffer only; the write follows further down, once the stock and the back
      // orders have accepted the change.
      f4assignDouble(it->remqty, f4double(it->remqty) - added);
    }
  }
  if (ApplyArStockLine(p, kCardChange, 0) != 0) {
    RestoreCardAmounts(db, &p.savedCard);
    save.Fail();
    save.Commit();
    return -1;
  }
  p.linesChanged = true;
  if (fromOrder && checkOrderLine) {
    OESOIT_FLD* it = GetFldOESOIT(*db);
    // Old less new, each times its factor, so delivering more lowers the back orders: 10 x 12
    // changed to 14 x 12 gives 120 - 168 = -48.
    const double change = p.savedQty * p.savedFactor - f4double(s->trnqty) * f4double(s->tfactor);
    if (CompareQuantities(change, 0) != 0) {
      const std::string loc = FieldBytes(it->loccod);
      const int rc = AddBackOrderQty(db, FieldBytes(s->stkcod).c_str(), IsBlank(loc) ? nullptr : loc.c_str(), change);
      if (rc != 0) {
        // A positive answer is a message number; a negative one fails the save without a message
        // here.
        if (rc > 0) ShowErrorBox(rc, TrimmedRight(FieldBytes(s->stkcod)).c_str());
        save.Fail();
      }
    }
    // The order line is written only while the buffer still holds the line refkey names, as the
    // calls since the seek could have moved it.
    if (!save.failed() && FieldBytes(it->sonum) + FieldBytes(it->seqnum) == ref && StockWrite(orderLines) != 0) save.Fail();
    if (!save.failed() && !UpdateSalesOrderStatus(p, ref.substr(0, 12).c_str())) save.Fail();
  }
  if (save.Commit() != 1) {
    RestoreCardAmounts(db, &p.savedCard);
    return -1;
  }
  AddLineToDocumentTotals(p, amount - p.savedAmount);
  StampArtrnUser(db);
  return 0;
}

int RemoveArSalesLine(ArPosting& p) {
  LedgerSave save(p.db);
  if (!RemoveSalesStockLine(p, kCardRemove)) save.Fail();
  return save.Commit() == 1 ? 0 : -1;
}

int AddArReturnLine(ArPosting& p) {
  if (!NumberLine(p)) return -1;
  // The step does nothing and the item is not locked: the line is only appended.
  const int rc = AppendAndPost(p, false, [] { return 0; });
  if (rc != 1) return -1;
  AddLineToDocumentTotals(p, f4double(Line(p)->trnval));
  p.linesChanged = true;
  StampArtrnUser(p.db);
  return 1;
}

int ChangeArReturnLine(ArPosting& p) {
  STCRD_FLD* s = Line(p);
  // A line of movement '2' has its stock card recalculated within a save first; if that fails, the
  // totals stay as they were. Other movements only shift the totals.
  if (f4ptr(s->posopr)[0] == '2') {
    LedgerSave save(p.db);
    LoadCardRecord(p.db, &p.card);
    if (RecalcStockCard(p.db, kCardChange, &p.card) != 0) save.Fail();
    if (save.Commit() != 1) return -1;
  }
  AddLineToDocumentTotals(p, f4double(s->trnval) - p.savedAmount);
  p.linesChanged = true;
  StampArtrnUser(p.db);
  return 0;
}

int RemoveArReturnLine(ArPosting& p) {
  LedgerSave save(p.db);
  if (!RemoveReturnStockLine(p, kCardRemove)) save.Fail();
  return save.Commit() == 1 ? 0 : -1;
}

bool ArDocumentUnfinished(ArPosting& p) {
  ARTRN_FLD* f = Doc(p);
  const std::string number = FieldBytes(f->docnum);
  // A document with docstat 'C' is not reported, whatever its lines add up to.
  if (f4ptr(f->docstat)[0] == 'C') return false;
  if (p.kind != kArReceipt && TradeDocLinesNeverCame(TradeSide::Receivables, p.db)) return true;
  // One sign is enough: payment lines of 300 against 500 of cheques received, or either of the two
  // tests after it.
  if (p.kind == kArReceipt)
    return CompareAmounts(ArPaymentLinesTotal(p.db, number), f4double(f->chqrcv)) != 0 ||
           ArReceiptDepositsUnposted(p.db) || ArReceiptStoppedAfterPick(p.db);
  if (p.kind == kArDeposit || FieldBytes(f->nxtseq).compare(0, 3, " -1") == 0) return false;
  // A document without lines has its amounts typed in its header.
  double total = 0;
  return SumArDocumentLines(p.db, number, &total) && CompareAmounts(total, f4double(f->amount)) != 0;
}

int FinishArDocument(ArPosting& p) {
  // Its entry never kept a line: it goes as a new document left empty does.
  if (p.kind != kArReceipt && TradeDocLinesNeverCame(TradeSide::Receivables, p.db)) {
    return DropEmptyTradeDoc(TradeSide::Receivables, p.db, p.docType.c_str()) == 1 ? 1 : 0;
  }
  if (p.kind != kArReceipt) return EndArLines(p);
  // Tested before the payments are ended, because such a receipt is given up instead of posted.
  if (ArReceiptStoppedAfterPick(p.db)) return GiveUpArReceiptStoppedAfterPick(p);
  return EndReceiptPayments(p);
}

int EndArLines(ArPosting& p) {
  CQVData* db = p.db;
  ARTRN_FLD* f = Doc(p);
  DATA4* docs = UseARTRN(*db);
  // Header, image and changed flag are copied before the first step alters them; a failure at
  // whatever step brings back all three.
  const std::string before(d4record(docs), static_cast<size_t>(d4recWidth(docs)));
  const ArDocSnapshot image = p.image != nullptr ? *p.image : ArDocSnapshot{};
  const bool changed = p.linesChanged;
  const bool note = p.kind == kArDebitNote || p.kind == kArCreditNote;
  int result = 1;
  {
    // The inner block closes the save before the header is restored and the locks are released.
    // Within it the first refusal skips the remaining steps.
    LedgerSave save(db);
    const std::string number = FieldBytes(f->docnum);
    if (!SpreadDocumentToLines(p, number.c_str())) result = 0;
    if (result == 1) {
      // A blank nxtseq means NumberLine has not numbered a line for this document.
      if (IsBlank(FieldBytes(f->nxtseq))) SetFieldText(f->srv_vattyp, "-");
      WarnLinesBelowCost(p, number.c_str());
      if (!CheckRemainingAndDeposit(p)) result = 0;
    }
    if (result == 1) {
      // The amounts are worked out after the spread and the checks but before the deposit and the
      // posting.
      CalcArDocAmounts(p.kind, db);
      if (!ReapplyDeposit(p)) result = 0;
    }
    if (result == 1) result = note ? PostArNote(p, 2, 0) : PostArSalesDocument(p, 2);
    if (result != 1) save.Fail();
    if (save.Commit() != 1) result = 0;
  }
  if (result != 1) {
    // The header as it was; the image too, so the next try posts it all.
    std::memcpy(d4record(docs), before.data(), before.size());
    if (p.image != nullptr) *p.image = image;
    p.linesChanged = changed;
  }
  // Reached on success and failure alike, so a refused posting does not keep the document locked.
  ReleaseDocumentLocks(p);
  if (Company().ledgerLink) UnlockJournal(db);
  return result;
}
