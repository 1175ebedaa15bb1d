/*
 * Keeps a receipt in step with the documents it settles, its payments, the customer's balance, the
 * voucher and the VAT. Adding or removing lines moves paid and open amounts on the settled
 * documents and the totals of the receipt together; PostReceipt then moves the balance from the
 * state held in p.image to the present one and has the voucher replaced. Receipt and settled
 * documents are records of one table, so the receipt must be put back after a visit to a document
 * before its fields are used. Steps that belong together run under a LedgerSave, which one failure
 * fails as a whole.
 */
#include "receivables/arreceipt.h"

#include <algorithm>
#include <cstring>

#include "base/messages.h"
#include "base/rounding.h"
#include "base/textutil.h"
#include "data/actlog.h"
#include "data/company.h"
#include "data/docamounts.h"
#include "data/periods.h"
#include "data/recordlock.h"
#include "data/writescope.h"
#include "forms/remarks.h"
#include "ledger/journal.h"
#include "ledger/posting.h"
#include "ledger/vat.h"
#include "qvtable_armas.h"
#include "qvtable_arrcpcq.h"
#include "qvtable_arrcpit.h"
#include "qvtable_artrn.h"
#include "qvtable_bktrn.h"
#include "qvtable_isrun.h"
#include "receivables/aramounts.h"
#include "receivables/arbalance.h"
#include "receivables/arpaiddates.h"
#include "receivables/arsettle.h"
#include "stock/stockio.h"
#include "data/tableplace.h"
#include "stock/tradeside.h"

namespace {

constexpr int kReceiptType = 3;
constexpr int kReceiptVatMessage = 4501;

// Invoices and debit notes add to what a receipt settles; the rest subtract.
int SignOf(char kind) { return kind == '3' || kind == '4' ? 1 : -1; }

// These fields show whichever ARTRN record is in the buffer, so after a seek the same pointers
// read the settled document, not the receipt.
ARTRN_FLD* Doc(ArPosting& p) { return GetFldARTRN(*p.db); }

// ARMAS on the receipt's customer, ISRUN on its document type: where the
// voucher writer reads its accounts.
void PositionForVoucher(CQVData* db) {
  const std::string customer = FieldBytes(GetFldARTRN(*db)->cuscod);
  if (DATA4* mas = UseARMAS(*db); mas != nullptr && !IsBlank(customer)) {
    TAG4* old = d4tagSelected(mas);
    SelectARMAS1(*db);
    d4seekN(mas, customer.data(), 10);
    d4tagSelect(mas, old);
  }
  if (DATA4* run = UseISRUN(*db)) {
    TAG4* old = d4tagSelected(run);
    d4tagSelect(run, d4tag(run, "ISRUN1"));
    // The first two characters of the number select the type: "RE0000000123" looks for "RE". A
    // missed seek can stop on a neighbouring type, so the table is sent to its end and blanked,
    // lest the voucher take that type's accounts.
    if (d4seekN(run, f4ptr(GetFldARTRN(*db)->docnum), 2) != 0) {
      d4goEof(run);
      d4blank(run);
    }
    d4tagSelect(run, old);
  }
}

// A blank document date falls back to duedat, so the settlement date still has a day to start
// from.
std::string BaseDate(ARTRN_FLD* f) {
  const std::string d = FieldBytes(f->docdat);
  return IsBlank(d) ? FieldBytes(f->duedat) : d;
}

// Field 43 against field 28: 'R' with the open difference, else settled.
void MatchStatus(ArPosting& p, bool showDifference, ArReceiptEdit* edit) {
  ARTRN_FLD* f = Doc(p);
  // The status is set first in the condition, so it is updated even when no warning is wanted.
  // With an edit record the warning comes once per edit; without one it comes at each call that
  // asks for it.
  if (SetPayingDocMatchStatus(f->ivcamt, f->netamt, f->docstat, f->cmplapp, f->remamt) && showDifference &&
      (edit == nullptr || !edit->differenceShown)) {
    ShowWarningBox(kMsgReceiptDiffers);
    if (edit != nullptr) edit->differenceShown = true;
  }
}

// VAT date and type of a receipt that carries VAT due on payment.
void ReceiptVatDate(ArPosting& p, bool vatOnPayment, char vatType) {
  ARTRN_FLD* f = Doc(p);
  // The blank date also matters later: PostReceipt deletes the voucher of a cancelled receipt
  // without a VAT date and cancels that of one with it.
  if (f4double(f->vatamt) < 0 || !vatOnPayment) {
    SetFieldText(f->vatdat, "        ");
    return;
  }
  SetFieldText(f->vatdat, FieldBytes(f->duedat));
  SetFieldText(f->flgvat, std::string(1, vatType));
  // Done only when a table is open under the alias APMAS; code4data gives null otherwise.
  if (DATA4* sup = code4data(&p.db->cb4, "APMAS")) f4assignDouble(d4fieldJ(sup, 21), f4double(f->amtnovat));
}

// Writes the record ARTRN stands on, so the caller must be back on the receipt.
int WriteReceipt(CQVData* db, WriteScope& save) {
  DATA4* docs = UseARTRN(*db);
  return save.Write(docs, d4recNo(docs)) == 0 ? 1 : 0;
}

// The amount the balance already carries for the receipt: net plus deposit, so 900 and 100 give
// 1000. Without an image nothing has been posted yet and it is 0.
double StartAmount(ArPosting& p) { return p.image != nullptr ? RoundedAmount(p.image->net + p.image->deposit) : 0; }
std::string StartDate(ArPosting& p) {
  return p.image != nullptr ? PadText(p.image->date, 8) : std::string(8, ' ');
}
std::string StartCustomer(ArPosting& p) {
  return p.image != nullptr ? PadText(p.image->customer, 10) : std::string(10, ' ');
}

// The cheques and payments of the receipt: received, cleared and the
// latest clearing date among the cleared ones.
struct PaymentSums {
  double received = 0, cleared = 0;
  std::string latest;
};
// Walks the receipt's payment lines by key and looks each one up in the bank table. Both tables
// get their selected tags back; if either does not open, the sums stay 0 and the date empty.
PaymentSums SumPayments(CQVData* db, const std::string& number) {
  PaymentSums s;
  DATA4* lines = UseARRCPCQ(*db);
  DATA4* bank = UseBKTRN(*db);
  if (lines == nullptr || bank == nullptr) return s;
  ARRCPCQ_FLD* l = GetFldARRCPCQ(*db);
  BKTRN_FLD* b = GetFldBKTRN(*db);
  TAG4* lineTag = d4tagSelected(lines);
  TAG4* bankTag = d4tagSelected(bank);
  SelectARRCPCQ1(*db);
  SelectBKTRN3(*db);
  for (int rc = d4seekN(lines, number.data(), 12); rc == 0 && !d4eof(lines); rc = d4skip(lines, 1)) {
    if (FieldBytes(l->rcpnum) != number) break;
    if (d4deleted(lines)) continue;
    const double amount = f4double(l->rcvamt);
    s.received += amount;
    const std::string cheque = FieldBytes(l->chqnum);
    const bool found = d4seekN(bank, cheque.data(), 12) == 0;
    // A line without a bank record counts as cleared at once, one with a record only at status
    // '1'. Lines of 500 without a record and 300 on a cheque not yet cleared give 800 received and
    // 500 cleared.
    if (!found || f4ptr(b->chqstat)[0] == '1') {
      s.cleared += amount;
      // Only a payment found in the bank table gives a date, so latest stays empty when the
      // cleared ones have no bank record.
      if (found) s.latest = std::max(s.latest, FieldBytes(b->trndat));
    }
  }
  d4tagSelect(lines, lineTag);
  d4tagSelect(bank, bankTag);
  s.received = RoundedAmount(s.received);
  s.cleared = RoundedAmount(s.cleared);
  return s;
}

// The deposits a receipt's lines apply.
ItemDeposits DepositsOfLines(CQVData* db, const std::string& number) {
  return DepositsOfPayingDoc(TradePayingDocFields(TradeSide::Receivables, db), number);
}

// A deposit the receipt applies is posted by the end of its entry with the
// rest of its amounts (the balance moves by the difference against the
// image): the saves of its lines store the receipt without it, so a
// program stopped before the end leaves a receipt whose lines apply other
// deposits than it posted.
int WriteWithPostedDeposit(CQVData* db, WriteScope& save) {
  return WriteKeepingFiled(save, UseARTRN(*db), {GetFldARTRN(*db)->advamt}) == 0 ? 1 : 0;
}

// The settlement date and 'M' once the receipt matches and every cheque
// cleared; otherwise no date.
void SettledMark(ArPosting& p, const char* latestClearing) {
  ARTRN_FLD* f = Doc(p);
  // Cleared is compared with "at least", so a receipt without cheques, 0 against 0, passes this
  // part at once.
  if (CompareAmounts(f4double(f->ivcamt), f4double(f->netamt)) == 0 && CompareAmounts(f4double(f->chqclr), f4double(f->chqrcv)) >= 0) {
    std::string date = BaseDate(f);
    // The later of the two days counts: a receipt of 20240110 whose last cheque cleared on
    // 20240125 is settled on 20240125.
    if (latestClearing != nullptr && !IsBlank(PadText(latestClearing, 8))) date = std::max(date, PadText(latestClearing, 8));
    SetFieldText(f->cmpldat, date);
    SetFieldText(f->docstat, "M");
  } else {
    SetFieldText(f->cmpldat, "        ");
    // Only 'M' falls back to 'N'; a status such as 'R' or 'C' is left alone.
    if (f4ptr(f->docstat)[0] == 'M') SetFieldText(f->docstat, "N");
  }
}

// Gives the settled document of the current ARRCPIT line back its amount.
// The caller stands on the receipt again afterwards.
int GiveBackSettled(CQVData* db, WriteScope& save, double amount, const std::string& number) {
  DATA4* docs = UseARTRN(*db);
  ARTRN_FLD* f = GetFldARTRN(*db);
  // From here the buffer holds the settled document. All callers guard the receipt with a
  // TablePlace and put it back afterwards.
  SelectARTRN1(*db);
  if (d4seekN(docs, number.data(), 12) != 0) {
    ShowErrorBox(kMsgNotOnFile, TrimmedRight(number).c_str());
    NoteLedgerMessageShown();
    return 0;
  }
  const long rec = d4recNo(docs);
  if (LockRecord(docs, 0) != 0) return 0;
  // With 600 paid and 400 open, giving back 250 leaves 350 paid and 650 open.
  double paid = RoundedAmount(f4double(f->payamt) - amount);
  double open = RoundedAmount(f4double(f->remamt) + amount);
  // More given back than was paid would leave a negative payment; paid then stops at 0 and the
  // whole net is open again.
  if (paid < 0) {
    paid = 0;
    open = f4double(f->netamt);
  }
  AssignAmount(f->payamt, paid);
  AssignAmount(f->remamt, open);
  SetFieldText(f->cmplapp, "N");
  SetFieldText(f->cmpldat, "        ");
  return save.Write(docs, rec) == 0 ? 1 : 0;
}

}  // namespace

// Mode 3 takes the receipt out of the balance and the ledger; other modes post its present
// amounts. The receipt's last marks are set in the buffer only, so the caller writes the record
// afterwards. Answers 0 when a step or the commit fails.
int PostReceipt(ArPosting& p, int mode, const char* latestClearing) {
  CQVData* db = p.db;
  ARTRN_FLD* f = Doc(p);
  const std::string number = FieldBytes(f->docnum), date = FieldBytes(f->docdat), customer = FieldBytes(f->cuscod);
  // Without an image the move starts from the present customer and date, with amount 0.
  const std::string oldCustomer = IsBlank(StartCustomer(p)) ? customer : StartCustomer(p);
  const std::string oldDate = IsBlank(StartDate(p)) ? date : StartDate(p);
  LedgerSave save(db);
  int result = 1;
  if (mode == 3) {
    if (!MoveArBalance(db, kArGroupReceipt, -1, oldCustomer.c_str(), oldDate.c_str(), StartAmount(p),
                       oldCustomer.c_str(), oldDate.c_str(), 0, number.c_str()))
      result = 0;
    PositionForVoucher(db);
    if (result == 1 && PostArVoucher(db, IsBlank(FieldBytes(f->vatdat)) ? kJournalDelete : kJournalCancel, kReceiptType) != 1)
      result = 0;
  } else {
    // Net and deposit together, the same sum as StartAmount, so that old and new amounts can be
    // compared.
    const double now = RoundedAmount(f4double(f->netamt) + f4double(f->advamt));
    if (!MoveArBalance(db, kArGroupReceipt, -1, oldCustomer.c_str(), oldDate.c_str(), StartAmount(p),
                       customer.c_str(), date.c_str(), now, number.c_str())) {
      // A balance that could not move fails the whole save: nothing is
      // posted and the receipt is not marked settled.
      save.Fail();
      save.Commit();
      return 0;
    }
    // The status must be set before the repost, which looks for 'R' to mark the voucher in audit
    // mode.
    MatchStatus(p, false, nullptr);
    // A receipt that comes to nothing on an unchanged date has nothing to post, so its voucher is
    // only deleted. Otherwise RepostReceipt deletes it and writes a new one.
    if (CompareAmounts(now, 0) == 0 && oldDate == date) {
      PositionForVoucher(db);
      if (PostArVoucher(db, kJournalDelete, kReceiptType) != 1) result = 0;
    } else if (!RepostReceipt(p, false)) {
      result = 0;
    }
  }
  if (result == 1 && !WriteSalesVat(db, kReceiptVatMessage)) result = 0;
  // Comes after the repost has already written the receipt, so this mark reaches the file only
  // with the caller's own write.
  if (result == 1) SettledMark(p, latestClearing);
  if (result != 1) save.Fail();
  return save.Commit() == 1 ? result : 0;
}

// Deletes the receipt's voucher and builds it again from the present amounts. A date that fails
// the period check or a cancelled receipt is turned away before anything is written.
int RepostReceipt(ArPosting& p, bool recalculate) {
  CQVData* db = p.db;
  ARTRN_FLD* f = Doc(p);
  if (!CheckFieldDateInPeriod(f->docdat)) return 0;
  if (f4ptr(f->docstat)[0] == 'C') {
    ShowErrorBox(kMsgDocumentIsCancelled);
    return 0;
  }
  LedgerSave save(db);
  int result = 1;
  if (recalculate) {
    // Not interactive, so the recalculation does not call PostReceipt, which would come back here.
    if (!RecalcReceiptFromLines(p, false)) result = 0;
    if (result == 1 && CompareAmounts(f4double(f->ivcamt), f4double(f->netamt)) != 0) ShowWarningBox(kMsgReceiptDiffers);
    if (result == 1 && p.confirmPosting && !p.confirmPosting()) result = 0;
  }
  const std::string number = FieldBytes(f->docnum);
  PositionForVoucher(db);
  // The old voucher goes first, so the cheque lines and the merge below start without its entries.
  if (result == 1 && PostArVoucher(db, kJournalDelete, kReceiptType) != 1) result = 0;
  if (result == 1 && f4ptr(f->docstat)[0] == 'R' && AuditMode()) {
    SetSavedVoucherStatus(db, 'U');
    ShowWarningBox(kMsgReceiptAuditDiffers);
  }
  if (result == 1 && !PostArReceiptChequesToGl(db, number.c_str())) result = 0;
  if (result == 1) {
    const double kept = f4double(f->netamt);
    // The voucher is written with the deposit inside the net: 900 and 100 are posted as 1000. The
    // field is put back right after the call, before its result is tested, so a failure cannot
    // leave the raised amount in the buffer.
    f4assignDouble(f->netamt, RoundedAmount(kept + f4double(f->advamt)));
    PositionForVoucher(db);
    const int posted = PostArVoucher(db, kJournalMerge, kReceiptType);
    f4assignDouble(f->netamt, kept);
    if (posted != 1) result = 0;
  }
  if (result == 1) {
    // The dates are written before the receipt, which then carries its own.
    if (!SetInvoicePaidDates(db, number.c_str())) result = 0;
    if (result == 1 && !WriteReceipt(db, save.scope())) result = 0;
  }
  if (result == 1 && !WriteSalesVat(db, kReceiptVatMessage)) result = 0;
  if (result != 1) save.Fail();
  return save.Commit() == 1 ? result : 0;
}

// Rebuilds the receipt's totals from its lines, visiting each settled document for its VAT
// figures. Only an interactive call goes on to move the balance and voucher, and only when the
// amount or VAT differs from p.image.
int RecalcReceiptFromLines(ArPosting& p, bool interactive, ArReceiptEdit* edit) {
  CQVData* db = p.db;
  DATA4* docs = UseARTRN(*db);
  DATA4* items = UseARRCPIT(*db);
  if (docs == nullptr || items == nullptr) return 0;
  ARTRN_FLD* f = Doc(p);
  ARRCPIT_FLD* it = GetFldARRCPIT(*db);
  const std::string number = FieldBytes(f->docnum);

  struct Line {
    std::string doc;
    char kind;
    double paid, vat;
  };
  // The lines are gathered before the documents are visited, so the walk through ARRCPIT is over
  // and its tag restored when the work on ARTRN begins.
  std::vector<Line> lines;
  TAG4* itemTag = d4tagSelected(items);
  SelectARRCPIT1(*db);
  for (int rc = d4seekN(items, number.data(), 12); rc == 0 && !d4eof(items); rc = d4skip(items, 1)) {
    if (FieldBytes(it->rcpnum) != number) break;
    if (!d4deleted(items)) lines.push_back({FieldBytes(it->docnum), f4ptr(it->rectyp)[0], f4double(it->payamt), f4double(it->vatamt)});
  }
  d4tagSelect(items, itemTag);

  PaidTotals totals;
  bool vatOnPayment = false;
  char vatType = f4ptr(f->flgvat)[0];
  // The receipt's record and buffer, to come back to after visiting the
  // documents it settles (records of the same table).
  TablePlace receipt(UseARTRN(*db), TablePlace::kBuffer | TablePlace::kOnlyWhenAsked);
  SelectARTRN1(*db);
  for (const Line& l : lines) {
    // The settled document's figures, worked on in its buffer only.
    double docBase = 0, docExempt = 0;
    char basis = ' ';
    if (d4seekN(docs, l.doc.data(), 12) == 0) {
      basis = f4ptr(f->srv_vattyp)[0];
      docExempt = f4double(f->amtnovat);
      // A line without VAT drops the document's exempt amount, unless its VAT is due on payment.
      if (CompareAmounts(l.vat, 0) == 0 && basis != '2') docExempt = 0;
      // The line's base is what was paid less its VAT part: 1070 with 70 of VAT gives 1000.
      docBase = l.paid - l.vat;
      // A document with neither VAT rate nor VAT amount is exempt throughout, so the whole payment
      // counts as exempt.
      if (CompareAmounts(f4double(f->vatrat), 0) == 0 && CompareAmounts(f4double(f->vatamt), 0) == 0 &&
          CompareAmounts(l.vat, 0) == 0)
        docExempt = l.paid;
      if (f4double(f->netamt) < l.paid && CompareAmounts(l.vat, 0) != 0) docExempt = 0;
      // The message does not stop the recalculation; the line is still added to the totals.
      if (basis != '2' && CompareAmounts(l.vat, 0) != 0) ShowErrorBox(kMsgVatPartWithoutPaymentBasis, TrimmedRight(l.doc).c_str());
      if (basis == '2') {
        vatOnPayment = true;
        vatType = f4ptr(f->flgvat)[0];
      }
    }
    // A document not found is still counted with what the line says was paid, its base and exempt
    // amount being 0.
    totals.Add(l.kind, l.doc, l.paid, l.vat, docBase, docExempt);
  }
  // Must come before the totals are set, or they would land in the last settled document's buffer.
  receipt.PutBack();
  SetPaidTotals(TradePayingDocFields(TradeSide::Receivables, db), totals);
  ReceiptVatDate(p, vatOnPayment, vatType);

  LedgerSave save(db);
  int result = WriteSalesVat(db, kReceiptVatMessage) ? 1 : 0;
  MatchStatus(p, interactive, edit);
  // A start of 1000 and a present net of 900 with a deposit of 100 are equal, so moving an amount
  // between the two posts nothing as long as the VAT is unchanged.
  if (result == 1 && interactive && p.image != nullptr &&
      (CompareAmounts(RoundedAmount(f4double(f->netamt) + f4double(f->advamt)), StartAmount(p)) != 0 ||
       CompareAmounts(f4double(f->vatamt), p.image->vat) != 0)) {
    if (!PostReceipt(p, 2, nullptr)) result = 0;
  }
  if (result == 1) {
    if (!SetInvoicePaidDates(db, number.c_str())) result = 0;
    // Written after PostReceipt, so the settled mark it leaves in the buffer is stored too.
    if (result == 1 && !WriteReceipt(db, save.scope())) result = 0;
  }
  if (result != 1) save.Fail();
  if (save.Commit() != 1) return 0;
  if (interactive && p.linesChanged && p.logEdits) WriteActivityLogKey(db, 561, number.c_str(), TrimmedRight(number).c_str());
  return 1;
}

// Takes the current ARRCPIT line off the receipt, so that table must stand on the line to remove.
// The document gets its amount back first, then the receipt is stored and the line deleted.
int RemoveSettledDocumentFromReceipt(ArPosting& p) {
  CQVData* db = p.db;
  ARTRN_FLD* f = Doc(p);
  DATA4* items = UseARRCPIT(*db);
  ARRCPIT_FLD* it = GetFldARRCPIT(*db);
  const double amount = f4double(it->payamt);
  const char kind = f4ptr(it->rectyp)[0];
  const std::string settled = FieldBytes(it->docnum);
  const long itemRec = d4recNo(items);
  LedgerSave save(db);
  TablePlace receipt(UseARTRN(*db), TablePlace::kBuffer | TablePlace::kOnlyWhenAsked);
  const int given = GiveBackSettled(db, save.scope(), amount, settled);
  receipt.PutBack();
  if (!given) {
    save.Fail();
    save.Commit();
    return 0;
  }
  // Undoes what the line added: removing an invoice of 300 lowers ivcamt by 300, removing a kind
  // that subtracts raises it by 300.
  AssignAmount(f->ivcamt, f4double(f->ivcamt) - SignOf(kind) * amount);
  CalcReceiptNet(db);
  StampArtrnUser(db);
  if (!WriteWithPostedDeposit(db, save.scope())) save.Fail();
  // Back to the remembered line, because the delete acts on the current record.
  d4go(items, itemRec);
  if (!save.failed() && save.scope().Delete(items) != 0) save.Fail();
  if (save.Commit() != 1) return 0;
  p.linesChanged = true;
  return 1;
}

bool ArReceiptReceivesNothing(CQVData* db) {
  return PayingDocPaysNothing(TradePayingDocFields(TradeSide::Receivables, db));
}

int DropEmptyArReceipt(ArPosting& p) {
  CQVData* db = p.db;
  // The voucher deletion is handed over as a function, to be run by the shared routine for paying
  // documents.
  return DropEmptyPayingDoc(TradePayingDocFields(TradeSide::Receivables, db), db,
                            [db] { return PostArVoucher(db, kJournalDelete, kReceiptType); });
}

bool ArReceiptStoppedAfterPick(CQVData* db) {
  return PayingDocStoppedAfterPick(TradePayingDocFields(TradeSide::Receivables, db));
}

int GiveUpArReceiptStoppedAfterPick(ArPosting& p) {
  LedgerSave save(p.db);
  // The order matters: the receipt is dropped only after its documents have their amounts back,
  // for without its lines there would be nothing to tell what to return.
  if (GiveBackReceiptDocuments(p) != 1 || DropEmptyArReceipt(p) != 1) save.Fail();
  return save.Commit() == 1 ? 1 : 0;
}

int GiveBackReceiptDocuments(ArPosting& p) {
  CQVData* db = p.db;
  DATA4* items = UseARRCPIT(*db);
  if (items == nullptr) return 0;
  const PayingDocFields paying = TradePayingDocFields(TradeSide::Receivables, db);
  LedgerSave save(db);
  TablePlace receipt(UseARTRN(*db), TablePlace::kBuffer | TablePlace::kOnlyWhenAsked);
  // The settled documents live in ARTRN, so each call moves that table off the receipt; the lambda
  // supplies the receivables way of returning an amount.
  if (!GiveBackPayingItems(paying, FieldBytes(Doc(p)->docnum), save.scope(), [&](double paid, const std::string& doc) {
        return GiveBackSettled(db, save.scope(), paid, doc);
      }))
    save.Fail();
  receipt.PutBack();
  if (save.failed()) {
    save.Commit();
    return 0;
  }
  // Cleared only once the items are given back and the receipt is current again; the net and match
  // status are then worked out from the cleared totals.
  ClearPayingDocTotals(paying);
  CalcReceiptNet(db);
  MatchStatus(p, false, nullptr);
  StampArtrnUser(db);
  if (!WriteReceipt(db, save.scope())) save.Fail();
  if (save.Commit() != 1) {
    // The cleared totals are still in the buffer after a failed commit, so the receipt is taken
    // back to its state at the start.
    receipt.PutBack();
    return 0;
  }
  p.linesChanged = true;
  return 1;
}

// Settles the picked documents and appends a line for each to the current receipt. A document that
// is locked or has less open than was picked is left out and named in skipped, while the others go
// on.
int WritePickedDocuments(ArPosting& p, const std::vector<PickedDocument>& picks, const char* salesman,
                         std::vector<std::string>* skipped) {
  CQVData* db = p.db;
  DATA4* docs = UseARTRN(*db);
  DATA4* items = UseARRCPIT(*db);
  if (docs == nullptr || items == nullptr) return 0;
  ARTRN_FLD* f = Doc(p);
  const PayingDocFields paying = TradePayingDocFields(TradeSide::Receivables, db);
  const std::string number = FieldBytes(f->docnum);
  PaidTotals totals;
  bool vatOnPayment = false;
  char vatType = f4ptr(f->flgvat)[0];
  LedgerSave save(db);
  TablePlace receipt(UseARTRN(*db), TablePlace::kBuffer | TablePlace::kOnlyWhenAsked);
  for (const PickedDocument& pick : picks) {
    if (save.failed()) break;
    if (d4go(docs, pick.rec) != 0) continue;
    const std::string doc = FieldBytes(f->docnum);
    if (LockRecord(docs, 0) != 0) {
      if (skipped != nullptr) skipped->push_back(TrimmedRight(doc));
      continue;
    }
    // Read again under the lock: another user may have settled part of it
    // since it was listed, and a document is never paid beyond its net.
    d4go(docs, pick.rec);
    // The pick is dropped, not cut down: 500 chosen when only 300 is still open settles nothing on
    // that document.
    if (CompareAmounts(pick.amount, f4double(f->remamt)) > 0) {
      if (skipped != nullptr) skipped->push_back(TrimmedRight(doc));
      continue;
    }
    const char kind = f4ptr(f->rectyp)[0];
    // Picking 400 of 1000 open leaves 600 and adds 400 to what was paid; the document is marked
    // 'Y' only when the rest is 0.
    double open = RoundedAmount(f4double(f->remamt) - pick.amount);
    AssignAmount(f->payamt, f4double(f->payamt) + pick.amount);
    AssignAmount(f->remamt, open);
    if (CompareAmounts(open, 0) == 0) SetFieldText(f->cmplapp, "Y");
    if (f4ptr(f->srv_vattyp)[0] == '2') {
      vatOnPayment = true;
      vatType = f4ptr(f->flgvat)[0];
    }
    if (save.scope().Write(docs, pick.rec) != 0) break;
    if (AppendPickedItem(paying, save.scope(), number, doc, kind, pick.amount, pick.vat, &totals) != 0) break;
  }
  receipt.PutBack();
  // Added to what the receipt already has, since these are only the new lines; the full
  // recalculation sets its totals instead.
  AddPaidTotals(paying, totals);
  CalcReceiptNet(db);
  // The receipt's own open amount is what its lines settle less what was received: 1000 against
  // 400 leaves 600.
  AssignAmount(f->remamt, f4double(f->ivcamt) - f4double(f->netamt));
  ReceiptVatDate(p, vatOnPayment, vatType);
  SetFieldText(f->slmcod, PadText(salesman, 10));
  StampArtrnUser(db);
  if (!save.failed() && !WriteWithPostedDeposit(db, save.scope())) save.Fail();
  if (save.Commit() != 1) {
    // Drops the new totals from the buffer, so the form does not show lines that were not saved.
    receipt.PutBack();
    return 0;
  }
  p.linesChanged = true;
  return 1;
}

double ArPaymentLinesTotal(CQVData* db, const std::string& number) { return SumPayments(db, number).received; }

bool ArReceiptDepositsUnposted(CQVData* db) {
  ARTRN_FLD* f = GetFldARTRN(*db);
  const ItemDeposits deposits = DepositsOfLines(db, FieldBytes(f->docnum));
  // Tells a receipt whose entry did not reach its end: the line saves leave advamt as filed, so it
  // differs from the deposits the lines apply. A receipt without deposit lines never counts.
  return deposits.any && CompareAmounts(deposits.total, f4double(f->advamt)) != 0;
}

// Closes the payment entry: payments and deposits are summed again, the net worked out, and the
// receipt posted and written in one save.
int EndReceiptPayments(ArPosting& p) {
  ARTRN_FLD* f = Doc(p);
  const PaymentSums sums = SumPayments(p.db, FieldBytes(f->docnum));
  AssignAmount(f->chqrcv, sums.received);
  AssignAmount(f->chqclr, sums.cleared);
  // The deposits its lines apply, as the end of its lines takes them.
  const ItemDeposits deposits = DepositsOfLines(p.db, FieldBytes(f->docnum));
  if (deposits.any) {
    AssignAmount(f->advamt, deposits.total);
    // Without a last deposit number the field keeps its two-character prefix and ten blanks, the
    // full width of 12.
    SetFieldText(f->advnum, deposits.last.empty() ? FieldBytes(f->advnum).substr(0, 2) + std::string(10, ' ') : deposits.last);
  }
  CalcReceiptNet(p.db);
  LedgerSave save(p.db);
  if (!PostReceipt(p, 2, sums.latest.empty() ? nullptr : sums.latest.c_str()) ||
      !WriteReceipt(p.db, save.scope()))
    save.Fail();
  return save.Commit() == 1 ? 1 : 0;
}

// Cancels by giving the documents back, removing the payments, zeroing the amounts and posting in
// mode 3. The record stays on file with status 'C'; on failure the caller's buffer is restored.
int CancelReceipt(ArPosting& p) {
  CQVData* db = p.db;
  DATA4* docs = UseARTRN(*db);
  DATA4* items = UseARRCPIT(*db);
  if (docs == nullptr || items == nullptr) return 0;
  ARTRN_FLD* f = Doc(p);
  ARRCPIT_FLD* it = GetFldARRCPIT(*db);
  const std::string number = FieldBytes(f->docnum);
  ArDocSnapshot image;
  ArDocSnapshot* callerImage = p.image;
  // Posting needs the amounts as they were to take them out of the balance, so the image must be
  // taken before they are zeroed.
  if (p.image == nullptr) {
    TakeArDocSnapshot(db, &image);
    p.image = &image;
  }
  const std::vector<char> before(d4record(docs), d4record(docs) + d4recWidth(docs));
  const long rec = d4recNo(docs);
  int result = 1;
  {
    LedgerSave save(db);
    // The documents it settled, given back.
    std::vector<long> lines;
    TAG4* itemTag = d4tagSelected(items);
    SelectARRCPIT1(*db);
    for (int rc = d4seekN(items, number.data(), 12); rc == 0 && !d4eof(items); rc = d4skip(items, 1)) {
      if (FieldBytes(it->rcpnum) != number) break;
      if (!d4deleted(items)) lines.push_back(d4recNo(items));
    }
    d4tagSelect(items, itemTag);
    TablePlace receipt(UseARTRN(*db), TablePlace::kBuffer | TablePlace::kOnlyWhenAsked);
    for (long line : lines) {
      d4go(items, line);
      const double amount = f4double(it->payamt);
      const std::string settled = FieldBytes(it->docnum);
      if (!GiveBackSettled(db, save.scope(), amount, settled) || save.scope().Delete(items) != 0) {
        result = 0;
        break;
      }
    }
    receipt.PutBack();
    if (result == 1 && !RemoveArPaymentLines(p)) result = 0;
    if (result == 1) {
      for (FIELD4* x : {f->ivcamt, f->total, f->netval, f->amtnovat, f->vatamt, f->advamt, f->cshrcv, f->chqrcv,
                        f->chqclr, f->intrcv, f->tax, f->discamt, f->netamt, f->remamt})
        AssignAmount(x, 0);
      SetFieldText(f->disc, std::string(10, ' '));
      if (!PostReceipt(p, 3, nullptr)) result = 0;
    }
    if (result == 1) {
      // Set after the posting, because its settled mark finds zero equal to zero and would leave
      // 'M' and a settlement date over these values.
      SetFieldText(f->docstat, "C");
      SetFieldText(f->cmplapp, "N");
      SetFieldText(f->cmpldat, PadText(WorkingDate(), 8));
      StampArtrnAuthUser(db);
      if (!WriteReceipt(db, save.scope())) result = 0;
    }
    if (result != 1) save.Fail();
    if (save.Commit() != 1) result = 0;
  }
  // The image may be a local of this function, so the caller's pointer is restored on success and
  // failure alike.
  p.image = callerImage;
  if (result != 1) {
    d4go(docs, rec);
    std::memcpy(d4record(docs), before.data(), before.size());
    return 0;
  }
  return 1;
}

double ArPickedVatPart(CQVData* db, double amount) {
  ARTRN_FLD* f = GetFldARTRN(*db);
  if (f4ptr(f->srv_vattyp)[0] != '2') return 0;
  const double rate = f4double(f->vatrat);
  double vat = f4double(f->vatamt);
  const char type = f4ptr(f->flgvat)[0];
  // A part payment carries VAT in proportion when flgvat is '1' or '2', the amount being taken
  // with VAT inside: 535 at a rate of 7 gives 535 * 7 / 107 = 35.
  if (CompareAmounts(amount, f4double(f->netamt)) != 0 && rate > 0)
    vat = type == '1' || type == '2' ? amount * rate / (rate + 100) : vat;
  RoundAmount(&vat);
  return vat;
}
