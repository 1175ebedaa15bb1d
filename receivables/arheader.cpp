/*
 * Checks and reads sales document headers on ARTRN for the forms that add, edit, cancel or refer
 * to them. The checks answer 1 or 0 and show their own message, so a caller only has to stop on 0.
 * Several routines work on whatever record is in the ARTRN buffer, so the caller must be on the
 * document first. Routines that seek elsewhere put the table back before they return, which lets
 * them run in the middle of an edit.
 */
#include "receivables/arheader.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/messages.h"
#include "base/rounding.h"
#include "base/textutil.h"
#include "data/actlog.h"
#include "data/company.h"
#include "data/periods.h"
#include "data/recordlock.h"
#include "data/runno.h"
#include "data/writescope.h"
#include "forms/partyfile.h"
#include "forms/sharedcallbacks.h"
#include "ledger/docappend.h"
#include "ledger/journal.h"
#include "stock/tradeside.h"
#include "qvtable_artrn.h"
#include "qvtable_isrun.h"
#include "receivables/arpost.h"
#include "data/tableplace.h"

namespace {

std::string Money(double v) { return FixedText(v, 2); }

}  // namespace

int CheckDocumentNumberFree(CQVData* db, const char* number, long rec) {
  DATA4* docs = UseARTRN(*db);
  if (docs == nullptr) return 0;
  const std::string key = PadText(number, 12);
  TablePlace kept(docs);
  SelectARTRN1(*db);
  // A number nobody holds is free, and so is one found on the document's own record, as when an
  // edit keeps its number.
  if (d4seekN(docs, key.data(), 12) != 0 || d4recNo(docs) == rec) return 1;
  ARTRN_FLD* f = GetFldARTRN(*db);
  // The first two characters are the series and the ten after them the number. The seek matched
  // all twelve, so this is reached only when the number asked for is itself blank after its
  // series.
  if (IsBlankText(f4ptr(f->docnum) + 2, 10)) {
    // A left-over of a document never numbered: it goes, under its lock.
    WriteScope save;
    // The delete is tried only once the lock is held; either failure fails the save, and the
    // number is then refused.
    if (LockRecord(docs, 0) != 0 || save.Delete(docs) != 0) save.Fail();
    if (save.Commit() != 0) {
      ShowErrorBox(kMsgNumberTaken, TrimmedRight(key).c_str());
      return 0;
    }
    WriteActivityLogKey(db, kMsgLeftOverRemoved, key.c_str(), TrimmedRight(key).c_str());
    return 1;
  }
  const bool broughtForward = std::memcmp(f4ptr(f->nxtseq), " -1", 3) == 0;
  ShowErrorBox(broughtForward ? kMsgNumberTakenBroughtForward : kMsgNumberTaken, TrimmedRight(key).c_str());
  return 0;
}

int CheckDocumentCustomerTaxId(const char* customerCode, const char* taxId, char vatType, const char* docDate) {
  return CheckDocumentPartyTaxId(customerCode, taxId, vatType, docDate);
}

int CustomerChangeAllowed(const char* lineCounter, double chequesReceived) {
  if (!IsBlankText(PadText(lineCounter, 3).c_str(), 3) || chequesReceived > 0) {
    ShowErrorBox(kMsgCustomerFixed);
    return 0;
  }
  return 1;
}

// Received 500.00 against 432.50 gives 67.50. The difference is rounded before it is tested, and a
// change of exactly 1,000.00 still passes. On refusal *change is left as it was.
int CheckCashReceived(double received, double net, double* change) {
  if (CompareAmounts(received, net) < 0) {
    ShowErrorBox(kMsgCashBelowNet, Money(net).c_str());
    return 0;
  }
  double given = received - net;
  RoundAmount(&given);
  if (CompareAmounts(given, kMaxChange) > 0) {
    ShowErrorBox(kMsgChangeTooLarge, Money(received).c_str(), Money(net).c_str());
    return 0;
  }
  if (change != nullptr) *change = given;
  return 1;
}

int AppendArDocumentHeader(CQVData* db, const char* docType, bool linesFollow) {
  return AppendTradeDocumentHeader(TradeSide::Receivables, db, docType, linesFollow);
}

namespace {

// Field buffers have no terminator, so the text is cut to size - 1 and ended here. Trailing blanks
// are kept.
void Copy(char* out, size_t size, FIELD4* f) {
  const size_t n = std::min(size - 1, static_cast<size_t>(f4len(f)));
  std::memcpy(out, f4ptr(f), n);
  out[n] = 0;
}

}  // namespace

bool FindArDocument(CQVData* db, const char* number, ArDocumentFound* found) {
  DATA4* docs = UseARTRN(*db);
  if (docs == nullptr || found == nullptr) return false;
  const std::string key = PadText(number, 12);
  TablePlace kept(docs);
  SelectARTRN1(*db);
  const bool on = d4seekN(docs, key.data(), 12) == 0;
  // The result is taken first, then a negative code is cleared, because CodeBase calls refuse to
  // work while one is set.
  if (error4code(&db->cb4) < 0) error4set(&db->cb4, 0);
  if (!on) return false;
  ARTRN_FLD* f = GetFldARTRN(*db);
  // The values must be copied out while the found record is still in the buffer, as leaving the
  // function puts the table back. On a miss *found is untouched.
  found->record = d4recNo(docs);
  found->type = f4ptr(f->rectyp)[0];
  found->status = f4ptr(f->docstat)[0];
  found->vatType = f4ptr(f->flgvat)[0];
  Copy(found->date, sizeof found->date, f->docdat);
  Copy(found->customer, sizeof found->customer, f->cuscod);
  Copy(found->department, sizeof found->department, f->depcod);
  Copy(found->salesman, sizeof found->salesman, f->slmcod);
  Copy(found->area, sizeof found->area, f->areacod);
  Copy(found->discount, sizeof found->discount, f->disc);
  Copy(found->billTo, sizeof found->billTo, f->billto);
  found->branch = f4double(f->orgnum);
  found->vatRate = f4double(f->vatrat);
  found->vatAmount = f4double(f->vatamt);
  found->total = f4double(f->total);
  found->open = f4double(f->remamt);
  return true;
}

bool CustomerHasDocuments(CQVData* db, const char* customer) {
  if (UseARTRN(*db) == nullptr) return false;
  TAG4* tag = GetTagARTRN(*db)->tag9;
  return tag != nullptr && KeyExists(tag, PadText(customer, 10).c_str()) == 1;
}

bool CustomerHasOpenDeposit(CQVData* db, const char* customer) {
  // The second handle is used so that the main ARTRN handle stays on its document.
  DATA4* clone = db->ARTRNX_data;
  if (clone == nullptr) return false;
  TAG4* tag = d4tag(clone, "ARTRN3");
  if (tag == nullptr) {
    error4set(&db->cb4, 0);
    return false;
  }
  // '0' is the deposit's type in the kinds table; customer C001 is sought as '0', C001 padded to
  // ten characters, then 'N'.
  return KeyExists(tag, ("0" + PadText(customer, 10) + "N").c_str()) == 1;
}

int CheckReceiveDate(const char* received, const char* documentDate) {
  const std::string date = PadText(received, 8);
  const std::string docDate = PadText(documentDate, 8);
  // CCYYMMDD text sorts as dates do, so 20240131 is before 20240201. The message refuses nothing;
  // the period check alone decides the answer.
  if (!IsBlankText(date.c_str(), 8) && !IsBlankText(docDate.c_str(), 8) && date < docDate)
    ShowErrorBox(kMsgReceiveDateEarly);
  return v_datprd(date.c_str());
}

int ArDocTypeApprovalLevel(CQVData* db, const char* docType, const char* prefix) {
  DATA4* run = UseISRUN(*db);
  if (run == nullptr) {
    error4set(&db->cb4, 0);
    return 0;
  }
  const long rec = d4recNo(run);
  TAG4* tag = d4tagSelected(run);
  d4tagSelect(run, d4tag(run, "ISRUN1"));
  int level = 0;
  if (d4seekN(run, (PadText(docType, 2) + PadText(prefix, 2)).c_str(), 4) == 0) {
    const char c = f4ptr(d4field(run, "APPROV_LEV"))[0];
    if (c >= '0' && c <= '9') level = c - '0';
  }
  d4tagSelect(run, tag);
  // The old position may have been none or past the end, so the record is read again only when its
  // number exists.
  if (rec > 0 && rec <= d4recCount(run)) d4go(run, rec);
  if (error4code(&db->cb4) < 0) error4set(&db->cb4, 0);
  return level;
}

int CheckArDocumentEditable(CQVData* db, int kind, int mode, int approvalLevel, bool pageEdit) {
  ARTRN_FLD* f = GetFldARTRN(*db);
  if (f4ptr(f->docstat)[0] == 'C' && mode != 3) {
    ShowErrorBox(kMsgDocumentCancelled);
    return 0;
  }
  // Other kinds, such as a receipt or cash sale, are not stopped by a paid amount.
  if (f4double(f->payamt) > 0 && !pageEdit) {
    if (kind == kArCreditSale) {
      ShowErrorBox(kMsgCreditSalePaid);
      return 0;
    }
    if (kind == kArDeposit) {
      ShowErrorBox(kMsgDepositUsed);
      return 0;
    }
    if ((kind == kArDebitNote || kind == kArCreditNote) && f4ptr(f->dntyp)[0] == '2') {
      ShowErrorBox(kMsgNoteSettled);
      return 0;
    }
  }
  // Either level above 0 turns the approval rule on, and the higher one is shown: type 0 and
  // company 2 give 2.
  const int level = std::max(approvalLevel, Company().approvalLevel);
  if (level > 0 && !IsBlankText(f4ptr(f->approve), 8)) {
    ShowErrorBox(kMsgDocumentApproved, level);
    return 0;
  }
  return 1;
}

void TakeArDocSnapshot(CQVData* db, int kind, ArDocSnapshot* s) {
  ARTRN_FLD* f = GetFldARTRN(*db);
  *s = ArDocSnapshot{};
  s->vatType = f4ptr(f->flgvat)[0];
  s->newVatType = s->vatType;
  s->netValue = f4double(f->netval);
  s->vat = f4double(f->vatamt);
  // A receipt's net includes the deposit applied: 900 net and 100 deposit give 1,000, where
  // another kind keeps 900.
  s->net = f4double(f->netamt) + (kind == kArReceipt ? f4double(f->advamt) : 0);
  s->cash = f4double(f->cshrcv);
  s->cheques = f4double(f->chqrcv);
  s->tax = f4double(f->tax);
  s->discount = f4double(f->discamt);
  s->interest = f4double(f->intrcv);
  s->deposit = f4double(f->advamt);
  // VAT without a rate on a document without lines was never posted as such.
  if (s->vat > 0 && f4double(f->vatrat) == 0 && IsBlankText(f4ptr(f->nxtseq), 3)) s->netValue = s->vat = 0;
  Copy(s->number, sizeof s->number, f->docnum);
  Copy(s->customer, sizeof s->customer, f->cuscod);
  Copy(s->reference, sizeof s->reference, f->sonum);
  Copy(s->depositNumber, sizeof s->depositNumber, f->advnum);
  Copy(s->department, sizeof s->department, f->depcod);
  Copy(s->salesman, sizeof s->salesman, f->slmcod);
  Copy(s->date, sizeof s->date, f->docdat);
  s->noteCode = f4ptr(f->dntyp)[0];
}

int CheckArDocumentPeriod(CQVData* db, int kind, int mode) {
  ARTRN_FLD* f = GetFldARTRN(*db);
  const std::string date = PadText(f4ptr(f->docdat), 8);
  const int period = GetPeriodOfDate(date.c_str());
  if (kind != kArReceipt) return CheckFieldDateInPeriod(f->docdat);
  if (period > 0 && GetPeriodStatus(period) == 0) return 1;
  char first[9] = {};
  // Without the start of period 1 the receipt exceptions cannot be judged, so the ordinary check
  // decides.
  if (GetPeriodDates(1, first, nullptr) != 0) return CheckFieldDateInPeriod(f->docdat);
  const std::string start(first, 8);
  // With period 1 starting 20240101, a receipt due 20231215 with net 0 may be edited; one with an
  // amount goes on to the ordinary check.
  if (mode == 2 && PadText(f4ptr(f->duedat), 8) < start && CompareAmounts(f4double(f->netamt), 0) == 0) return 1;
  if (mode != 3 || date >= start) return CheckFieldDateInPeriod(f->docdat);
  return AskMessage(kMsgReceiptBeforePeriods) ? 1 : 0;
}

// On success the lock is still held on return, so the caller has to release it.
long HoldNoteInvoice(CQVData* db) {
  ARTRN_FLD* f = GetFldARTRN(*db);
  const std::string number = PadText(f4ptr(f->sonum), 12);
  if (number.size() < 12 || IsBlankText(number.c_str() + 2, 10)) return -1;
  ArDocumentFound invoice;
  long rec = -1;
  // The find has already put the table back on the note, and the lock goes by record number
  // without moving it, so the note's own code can be read below.
  if (FindArDocument(db, number.c_str(), &invoice) && d4lock(db->ARTRN_data, invoice.record) == 0)
    rec = invoice.record;
  if (rec < 0 && f4ptr(f->dntyp)[0] == '1') ShowErrorBox(kMsgNoteWithoutInvoice, TrimmedRight(number).c_str());
  return rec;
}
