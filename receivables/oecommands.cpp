/*
 * Carries out commands on order documents in OESO: approving one or a range, taking approval back,
 * cancelling, adjusting outstanding quantities and converting a quotation into a sales order.
 * Header changes made here lock the record, read it again and write through a WriteScope, whose
 * Commit answers 0 on success. Cancelling and adjusting go to the shared order routines with the
 * side that OeOrderSide gives. The conversion takes no lock itself; LockQuoteForConversion gets it
 * and leaves it held.
 */
#include "receivables/oecommands.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/messages.h"
#include "base/rounding.h"
#include "base/textutil.h"
#include "data/actlog.h"
#include "data/company.h"
#include "data/recordlock.h"
#include "data/runno.h"
#include "data/writescope.h"
#include "engine/date4.h"
#include "forms/custcheck.h"
#include "forms/sharedcallbacks.h"
#include "qvtable_artrnrm.h"
#include "qvtable_oeso.h"
#include "qvtable_oesoit.h"
#include "qvtable_stcrd.h"
#include "stock/stockio.h"
#include "stock/stockitems.h"
#include "data/tableplace.h"

namespace {

// The pointer leads into loc's own text, so the string must outlive its use.
const char* LocationOrNone(const std::string& loc) { return IsBlank(loc) ? nullptr : loc.c_str(); }

// A sales order's back orders of the current line moved by qty stock units.
int MoveLineBackOrders(OeDoc& doc, double qty) {
  // Other kinds and a zero quantity answer 0, which callers read as success.
  if (doc.kind != kOeSalesOrder || QuantitySign(qty) == 0) return 0;
  OESOIT_FLD* it = GetFldOESOIT(*doc.db);
  const std::string item = FieldBytes(it->stkcod), location = FieldBytes(it->loccod);
  const int rc = AddBackOrderQty(doc.db, item.c_str(), LocationOrNone(location), qty);
  // A positive answer is a message number and is shown with the item; a negative one is returned
  // without a message, so callers must test for anything but 0.
  if (rc > 0) ShowErrorBox(rc, TrimmedRight(item).c_str());
  return rc;
}

}  // namespace

// Stamps user and date on the current OESO record, overwriting an earlier approval. The caller
// holds the lock, marks the save failed on a nonzero answer and commits.
int WriteOeApproval(CQVData* db, WriteScope& save) {
  DATA4* docs = UseOESO(*db);
  OESO_FLD* o = GetFldOESO(*db);
  SetFieldText(o->authid, PadText(AuthorizingUserId(), 8));
  char today[9] = {};
  date4today(today);
  SetFieldText(o->approve, std::string(today, 8));
  return save.Write(docs, d4recNo(docs));
}

int ApproveOeDocument(OeDoc& doc, int right, bool askUnprinted) {
  CQVData* db = doc.db;
  DATA4* docs = UseOESO(*db);
  OESO_FLD* o = GetFldOESO(*db);
  const char status = f4ptr(o->docstat)[0];
  if (status != 'N' && status != 'M') {
    ShowErrorBox(kMsgNotOpenForApproval);
    return 0;
  }
  if (askUnprinted && IsBlank(FieldBytes(o->prndat)) && !ConfirmMessage(kMsgApproveUnprinted)) return 0;
  const long rec = d4recNo(docs);
  // Locked only after the question above, so the record is not held while the user decides.
  if (LockRecord(docs, 0) != 0) return 0;
  d4go(docs, rec);
  const std::string number = FieldBytes(o->sonum);
  if (right == 2) {
    // The approval date tells a first approval from a repeated one, so this must run before
    // WriteOeApproval fills it in.
    if (IsBlank(FieldBytes(o->approve)))
      WriteActivityLogKey(db, kLogApproved, number.c_str(), TrimmedRight(number).c_str());
    else
      WriteActivityLogKey(db, kLogApprovedAgain, number.c_str(), TrimmedRight(number).c_str());
  }
  // Taken before the stamp, so that a failed commit can put the unstamped header back in the
  // buffer.
  KeptRecord header(docs);
  WriteScope save;
  if (WriteOeApproval(db, save) != 0) save.Fail();
  const int ok = save.Commit() == 0;
  if (!ok) header.putBack();
  d4unlock(docs);
  return ok ? 1 : 0;
}

int CancelOeApproval(OeDoc& doc, int right) {
  CQVData* db = doc.db;
  DATA4* docs = UseOESO(*db);
  OESO_FLD* o = GetFldOESO(*db);
  const long rec = d4recNo(docs);
  if (LockRecord(docs, 0) != 0) return 0;
  d4go(docs, rec);
  const std::string number = FieldBytes(o->sonum);
  if (right == 2) WriteActivityLogKey(db, kLogApprovalCancelled, number.c_str(), TrimmedRight(number).c_str());
  KeptRecord header(docs);
  // Both fields are blanked together; a blank approve date is what makes a later approval count as
  // the first.
  SetFieldText(o->authid, std::string(8, ' '));
  SetFieldText(o->approve, std::string(8, ' '));
  WriteScope save;
  if (save.Write(docs, rec) != 0) save.Fail();
  const int ok = save.Commit() == 0;
  if (!ok) header.putBack();
  d4unlock(docs);
  return ok ? 1 : 0;
}

void ApproveOeRange(OeDoc& doc, const OeApprovalRange& range, bool askUnprinted, int* approved, int* failed) {
  CQVData* db = doc.db;
  DATA4* docs = UseOESO(*db);
  OESO_FLD* o = GetFldOESO(*db);
  *approved = *failed = 0;
  const char kind = OeKindChar(doc.kind);
  // Padded to the width of the fields, as the bounds are compared as text. An upper bound left
  // blank sorts before any filled-in number or date and so lets none through.
  const std::string from = PadText(range.numberFrom, 12), to = PadText(range.numberTo, 12);
  const std::string dateFrom = PadText(range.dateFrom, 8), dateTo = PadText(range.dateTo, 8);
  // Records are collected first and approved afterwards, so the questions, locks and writes do not
  // disturb the walk along the tag.
  std::vector<long> records;
  {
    TablePlace kept(docs);
    d4tagSelect(docs, d4tag(docs, "OESO4"));
    // A seek without an exact match stands on the next higher key and answers a positive code, so
    // only a negative one ends the walk: starting from 20240105, a first document of 20240108 is
    // still found.
    for (int rc = d4seekN(docs, dateFrom.data(), 8); rc >= 0 && !d4eof(docs); rc = d4skip(docs, 1)) {
      const std::string date = FieldBytes(o->sodat), number = FieldBytes(o->sonum);
      // The tag runs by date, so the first document past the last date ends the search.
      if (date > dateTo) break;
      if (f4ptr(o->rectyp)[0] != kind || d4deleted(docs) || date < dateFrom) continue;
      if (!range.prefix.empty() && number.compare(0, 2, range.prefix, 0, 2) != 0) continue;
      if (number < from || number > to) continue;
      records.push_back(d4recNo(docs));
    }
  }
  TablePlace kept(docs);
  for (long rec : records) {
    d4go(docs, rec);
    // The status is tested for each document in turn. One that is refused, declined or busy counts
    // as failed, and the loop goes on to the next.
    const char status = f4ptr(o->docstat)[0];
    if (status != 'N' && status != 'M') {
      ++*failed;
      ShowErrorBox(kMsgNotOpenForApproval);
      continue;
    }
    if (askUnprinted && IsBlank(FieldBytes(o->prndat)) && !ConfirmMessage(kMsgApproveUnprinted)) {
      ++*failed;
      continue;
    }
    // A document another user holds is passed over, not waited for.
    if (d4lock(docs, rec) != 0) {
      ++*failed;
      ShowErrorBox(kMsgRangeDocumentBusy, TrimmedRight(FieldBytes(o->sonum)).c_str());
      continue;
    }
    // Read again now that the lock is held, so the stamp goes onto the record as it stands on
    // file.
    d4go(docs, rec);
    // Each document has a save of its own, so one that fails leaves those approved before it in
    // place.
    WriteScope save;
    if (WriteOeApproval(db, save) != 0) save.Fail();
    if (save.Commit() == 0) ++*approved;
    else ++*failed;
    d4unlock(docs);
  }
  ShowInfoBox(kMsgRangeApprovalDone);
}

int CancelOeDocument(OeDoc& doc, int right) { return CancelOrderDocument(doc, OeOrderSide(doc), right); }

int CancelOeBackOrder(OeDoc& doc, const char* reason, const char* date, int right) {
  return CancelOrderOutstanding(doc, OeOrderSide(doc), reason, date, right);
}

int AutoAdjustBackOrder(OeDoc& doc) {
  CQVData* db = doc.db;
  DATA4* cards = UseSTCRD(*db);
  if (cards == nullptr) return 0;
  OESO_FLD* o = GetFldOESO(*db);
  OESOIT_FLD* it = GetFldOESOIT(*db);
  STCRD_FLD* c = GetFldSTCRD(*db);
  // A quotation without validity days counts no deliveries.
  const bool countDeliveries = !(doc.kind == kOeQuotation && f4long(o->paytrm) < 1);
  return AdjustOrderOutstanding(db, OeOrderSide(doc), [&] {
    const std::string item = FieldBytes(it->stkcod);
    double delivered = 0;
    if (countDeliveries) {
      // Order number, line number and item together pick out the stock cards of this one line; the
      // walk ends at the first card whose key differs.
      const std::string key = FieldBytes(it->sonum) + FieldBytes(it->seqnum) + item;
      TablePlace kept(cards);
      d4tagSelect(cards, d4tag(cards, "STCRD10"));
      for (int rc = d4seekN(cards, key.data(), static_cast<int>(key.size())); rc == 0 && !d4eof(cards);
           rc = d4skip(cards, 1)) {
        if (FieldBytes(c->refkey) + FieldBytes(c->stkcod) != key) break;
        // Component lines of a set count against the set's own line.
        if (!d4deleted(cards) && IsBlank(FieldBytes(c->pstkcod))) delivered += f4double(c->trnqty);
      }
    }
    // For example, 100 ordered, 60 delivered and 15 cancelled leave 25 outstanding.
    double outstanding = f4double(it->ordqty) - delivered - f4double(it->canqty);
    RoundQuantity(&outstanding);
    return outstanding;
  }, kLogAutoAdjust);
}

int LockQuoteForConversion(CQVData* db, long rec) {
  DATA4* docs = UseOESO(*db);
  if (docs == nullptr || rec < 1) return 0;
  d4go(docs, rec);
  if (LockRecord(docs, 0) != 0) return 0;
  d4go(docs, rec);
  OESO_FLD* o = GetFldOESO(*db);
  const char status = f4ptr(o->docstat)[0];
  // Tested after the lock and a fresh read, since another user may have changed or converted the
  // quotation meanwhile. A refusal lets the lock go; success leaves it held for the caller.
  if (d4deleted(docs) || f4ptr(o->rectyp)[0] != '5' || (status != 'N' && status != 'M')) {
    ShowErrorBox(kMsgNotOpenForApproval);
    d4unlock(docs);
    return 0;
  }
  return 1;
}

int ConvertQuoteToOrder(OeDoc& doc, const QuoteConversion& how, long quoteRecord, std::string* orderNumber) {
  CQVData* db = doc.db;
  DATA4* docs = UseOESO(*db);
  DATA4* lines = UseOESOIT(*db);
  DATA4* remarks = UseARTRNRM(*db);
  if (docs == nullptr || lines == nullptr || remarks == nullptr) return 0;
  OESO_FLD* o = GetFldOESO(*db);
  OESOIT_FLD* it = GetFldOESOIT(*db);
  // The caller has prepared the order in OESO's buffer, with the quotation's number in lnknum. The
  // number checks below work on the same table, so the bytes are kept here and copied back before
  // the header is written.
  const std::string prepared(d4record(docs), static_cast<size_t>(d4recWidth(docs)));
  const std::string quoteNumber = FieldBytes(o->lnknum);
  // The order's number: the series' next free one, or the typed one.
  std::string number = FieldBytes(o->sonum);
  TAG4* numbers = d4tag(docs, "OESO1");
  // The new-number mark in the eight characters after the prefix asks for a number from the
  // series. Numbers already on file are passed over by drawing again; a series that cannot be read
  // or advanced ends the conversion before anything is converted.
  if (number.compare(2, 8, kNewDocNumber, 8) == 0) {
    for (;;) {
      char next[13] = {};
      if (SeekRunningNumber(db, how.docType.c_str(), nullptr) != 0 || NextRunningNumber(db, next) != 0) return 0;
      number.assign(next, 12);
      if (!IsDuplicateKey(nullptr, next, 12, nullptr, numbers, nullptr, 0, 0, 0)) break;
    }
  } else if (IsDuplicateKey(nullptr, number.c_str(), 12, nullptr, numbers, nullptr, 0, 0, 0)) {
    ShowErrorBox(kMsgOrderNumberExists, TrimmedRight(number).c_str());
    return 0;
  }
  // The quotation's lines and remarks are listed before any is written, because giving them the
  // order's number changes the key they are found by.
  const std::vector<long> lineRecords = LiveOrderLines(OeOrderSide(doc), quoteNumber);
  std::vector<long> remarkRecords;
  {
    ARTRNRM_FLD* r = GetFldARTRNRM(*db);
    TablePlace kept(remarks);
    d4tagSelect(remarks, d4tag(remarks, "ARTRNRM1"));
    for (int rc = d4seekN(remarks, quoteNumber.data(), 12); rc == 0 && !d4eof(remarks); rc = d4skip(remarks, 1)) {
      if (FieldBytes(r->docnum) != quoteNumber) break;
      if (!d4deleted(remarks)) remarkRecords.push_back(d4recNo(remarks));
    }
  }
  // A copy marked as a sales order, because MoveLineBackOrders does nothing for a quotation; the
  // caller's doc stays unchanged.
  OeDoc order = doc;
  order.kind = kOeSalesOrder;
  WriteScope save;
  // The header: the prepared buffer as an order.
  std::memcpy(d4record(docs), prepared.data(), prepared.size());
  SetFieldText(o->sonum, number);
  SetFieldText(o->rectyp, "0");
  // Printing and approval belonged to the quotation, so the order starts unprinted and unapproved.
  for (FIELD4* f : {o->userprn, o->prndat, o->prntim, o->authid, o->approve}) SetFieldText(f, std::string(f4len(f), ' '));
  f4assignDouble(o->prncnt, 0);
  StampOesoUser(db);
  // With keep the order becomes a new record and the quotation stays; without it the quotation's
  // own record turns into the order. Lines and remarks below follow the same choice.
  if (how.keep ? save.Append(docs) != 0 : save.Write(docs, quoteRecord) != 0) save.Fail();
  const long orderRecord = d4recNo(docs);
  const std::string orderDate = FieldBytes(o->sodat), orderShip = FieldBytes(o->dlvdat);
  const std::string headerBuffer(d4record(docs), static_cast<size_t>(d4recWidth(docs)));
  for (long rec : lineRecords) {
    if (save.failed()) break;
    d4go(lines, rec);
    SetFieldText(it->rectyp, "0");
    SetFieldText(it->sonum, number);
    SetFieldText(it->sodat, orderDate);
    SetFieldText(it->dlvdat, orderShip);
    SetFieldText(it->loccod, PadText(how.location, 4));
    // Only what was still open is ordered: a line of 100 with 70 remaining becomes an order line
    // of 70 with nothing cancelled.
    f4assignDouble(it->ordqty, f4double(it->remqty));
    f4assignDouble(it->canqty, 0);
    SetFieldText(it->canceldat, std::string(8, ' '));
    SetFieldText(it->canceltyp, std::string(2, ' '));
    // The changed line is kept across the back-order update and copied back before the write, so
    // the update cannot alter it. Back orders count in stock units: 5 remaining at a factor of 12
    // adds 60.
    const std::string lineBuffer(d4record(lines), static_cast<size_t>(d4recWidth(lines)));
    // Every back-order answer counts: a failure puts the whole conversion back.
    if (MoveLineBackOrders(order, f4double(it->tfactor) * f4double(it->remqty)) != 0) {
      save.Fail();
      break;
    }
    std::memcpy(d4record(lines), lineBuffer.data(), lineBuffer.size());
    if (how.keep ? save.Append(lines) != 0 : save.Write(lines, rec) != 0) save.Fail();
  }
  ARTRNRM_FLD* r = GetFldARTRNRM(*db);
  for (long rec : remarkRecords) {
    if (save.failed()) break;
    d4go(remarks, rec);
    SetFieldText(r->docnum, number);
    if (how.keep ? save.Append(remarks) != 0 : save.Write(remarks, rec) != 0) save.Fail();
  }
  if (!save.failed()) {
    d4go(docs, orderRecord);
    // Checked once the lines are written, and only when no authorizing user is set. Any answer but
    // 1 gives status O, which the approval routines above refuse.
    if (Company().lockOrdersOverCredit && IsBlankText(AuthorizingUserId(), 8)) {
      SetFieldText(o->docstat, CheckCustomerCreditLimit(db) == 1 ? "N" : "O");
      if (save.Write(docs, orderRecord) != 0) save.Fail();
    }
  }
  // A kept quotation gets the order's number in lnknum, while the order already holds the
  // quotation's, so each leads to the other.
  if (!save.failed() && how.keep) {
    d4go(docs, quoteRecord);
    SetFieldText(o->lnknum, number);
    if (save.Write(docs, quoteRecord) != 0) save.Fail();
  }
  // A failure anywhere above undoes header, lines, remarks and back orders together; the table
  // returns to the quotation and orderNumber is left untouched.
  if (save.Commit() != 0) {
    d4go(docs, quoteRecord);
    return 0;
  }
  if (orderNumber != nullptr) *orderNumber = number;
  d4go(docs, orderRecord);
  return 1;
}
