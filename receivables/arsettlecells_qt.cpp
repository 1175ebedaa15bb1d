/*
 * Ties the grid events of the sales form to the settlement routines. A payment row is built in
 * steps that share the form's payEntry: the before-add event clears it, the type choice and number
 * check fill it, the amount check completes BKTRN's buffer and keeps a copy, and the add event
 * writes from these and clears it again. Leaving a grid works out the document where its kind
 * calls for it, then lets the locks go and shows the record. The callbacks find their form through
 * call.form, and the answer given without one differs from event to event.
 */
#include "receivables/arsettlecells_qt.h"

#include <cstdio>
#include <cstring>

#include "base/messages.h"
#include "base/rounding.h"
#include "base/textutil.h"
#include "data/actlog.h"
#include "data/company.h"
#include "data/recordlock.h"
#include "data/runno.h"
#include "data/writescope.h"
#include "forms/subscreen_qt.h"
#include "grid/gridctrl_qt.h"
#include "grid/masterlists_qt.h"
#include "ledger/journal.h"
#include "qvtable_arrcpcq.h"
#include "qvtable_arrcpit.h"
#include "qvtable_artrn.h"
#include "qvtable_bktrn.h"
#include "qvtable_isrun.h"
#include "receivables/aramounts.h"
#include "receivables/ardocform_qt.h"
#include "receivables/arreceipt.h"
#include "receivables/arsettle.h"
#include "stock/stockio.h"
#include "stock/tradedoccallbacks_qt.h"

namespace {

// Null when call.form is missing or of another class, so callers test the result before using it.
CArDocForm* FormOf(CallbackCall& call) { return dynamic_cast<CArDocForm*>(call.form); }

constexpr int kAskTakeApplications = 4310;
constexpr int kAskGiveBackSettled = 9900;
constexpr int kNewChequeDialog = 2507;
constexpr int kPaymentDialog = 2508;
constexpr int kTypeNameField = 61;

bool ReceiptForm(CArDocForm* form) { return form->Kind() == kArReceipt; }

// The name goes into ISFLD's buffer only and nothing is written to file; without the table or its
// field 61 the call does nothing.
void SetTypeName(CQVData* db, const std::string& name) {
  if (db->ISFLD_data == nullptr) return;
  if (FIELD4* out = d4fieldJ(db->ISFLD_data, kTypeNameField)) f4assign(out, name.c_str());
}

// A global check or display callback by its screen name.
int RunGlobal(const char* name, CallbackCall& call) {
  // A name that is not in the table answers 1, so an absent check lets the entry pass.
  ScreenCallback f = FindCallback(GetScreenCallbackTable(), name);
  return f != nullptr ? f(call) : 1;
}

// The end of an entry: the record shown again, the locks let go. A
// receipt left settling nothing and receiving nothing keeps no number; the
// browse comes back to the document before it, or after it.
void EndEntry(CArDocForm* form) {
  form->ReleaseDocumentLocks();
  UnlockJournal(form->db);
  // The document before is tried first, then the one after; only when both moves fail does the
  // table go to record 0. The new place is remembered before the record is shown below.
  if (ReceiptForm(form) && DropEmptyArReceipt(form->Posting()) == 1) {
    if (form->SkipRecords(-1) != 0 && form->SkipRecords(1) != 0) d4go(form->currentTable, 0);
    form->RememberRecord();
  }
  form->ShowRecord(0, 0);
}

}  // namespace

int ArReceiptLineDelete(CallbackCall& call) {
  CArDocForm* form = FormOf(call);
  if (form == nullptr || form->Kind() != kArReceipt) return -1;
  if (!RemoveSettledDocumentFromReceipt(form->Posting())) return -1;
  form->ShowRecord(0, 0);
  return 1;
}

int ArReceiptLinesEsc(CallbackCall& call) {
  CArDocForm* form = FormOf(call);
  if (form == nullptr) return 1;
  if (form->Kind() == kArReceipt) {
    static ArReceiptEdit edit;
    // The static edit outlives the call, so it is reset here; otherwise figures of the receipt
    // worked out before would still be in it.
    edit = ArReceiptEdit{};
    RecalcReceiptFromLines(form->Posting(), true, &edit);
  }
  EndEntry(form);
  return 1;
}

namespace {

// Leaving a receipt that receives nothing for what it settles: its
// documents given back, or the payment lines to take the money.
int LeavingReceipt(CallbackCall& call, bool fromPayments) {
  CArDocForm* form = FormOf(call);
  // Other document kinds, and receipts that do receive something, are left without a question.
  if (form == nullptr || form->Kind() != kArReceipt || !ArReceiptReceivesNothing(form->db)) return 1;
  // The lambda is the step that gives the documents back. It answers 0 when that did not succeed,
  // and then the record is not shown again.
  return LeavePayingDocumentThatPaysNothing(form, fromPayments, kAskGiveBackSettled, "IVCCQ", [form] {
    if (GiveBackReceiptDocuments(form->Posting()) != 1) return 0;
    form->ShowRecord(0, 0);
    return 1;
  });
}

}  // namespace

int ArSettledLinesBeforeEsc(CallbackCall& call) { return LeavingReceipt(call, false); }
int ArPaymentLinesBeforeEsc(CallbackCall& call) { return LeavingReceipt(call, true); }

int ArPaymentLineDelete(CallbackCall& call) {
  CArDocForm* form = FormOf(call);
  if (form == nullptr || form->db->ARRCPCQ_data == nullptr) return -1;
  DATA4* lines = form->db->ARRCPCQ_data;
  // Kept because the deletion below must come back to this very line after the payment has been
  // taken back.
  const long rec = d4recNo(lines);
  LedgerSave save(form->db);
  // The payment is taken back while its line is still current and on file, since
  // RemoveArChequeLine works from that line; false asks for the reversing cheque voucher. A
  // failure here or in the deletion marks the save failed, so neither is kept.
  if (!RemoveArChequeLine(form->Posting(), false)) save.Fail();
  if (!save.failed() && d4go(lines, rec) == 0 && save.scope().Delete(lines) != 0) save.Fail();
  // LedgerSave answers 1 for a completed save, unlike WriteScope, whose Commit answers 0.
  if (save.Commit() != 1) return -1;
  form->ShowRecord(0, 0);
  return 1;
}

int ArPaymentLinesEsc(CallbackCall& call) {
  CArDocForm* form = FormOf(call);
  if (form == nullptr) return 1;
  ArPosting& p = form->Posting();
  if (form->Kind() == kArReceipt) {
    EndReceiptPayments(p);
  } else {
    // The amounts are worked out first because the posting that follows takes them from the
    // document.
    CalcArDocAmounts(form->Kind(), form->db);
    PostArSalesDocument(p, 2);
  }
  EndEntry(form);
  return 1;
}

// --- The payment lines ------------------------------------------------------

int ArPaymentLineBeforeAdd(CallbackCall& call) {
  CArDocForm* form = FormOf(call);
  if (form == nullptr || form->db->ARRCPCQ_data == nullptr || form->db->BKTRN_data == nullptr) return 0;
  d4blank(form->db->ARRCPCQ_data);
  d4blank(form->db->BKTRN_data);
  SetTypeName(form->db, "");
  SetFieldText(GetFldARRCPCQ(*form->db)->chqnum, "??");
  // Clears what the row before left, so its type, flags or bank record cannot reach this one.
  form->payEntry = ArPayEntry{};
  return 1;
}

int ArPaymentLineAdd(CallbackCall& call) {
  CArDocForm* form = FormOf(call);
  if (form == nullptr) return -1;
  CQVData* db = form->db;
  ArPayEntry& entry = form->payEntry;
  ARRCPCQ_FLD* l = GetFldARRCPCQ(*db);
  const std::string number = FieldBytes(l->chqnum);
  if (entry.type.empty() || number.compare(0, 2, "??") == 0) return -1;
  // The details as the row left them: the row's redisplay may have read
  // another bank record since.
  if (!entry.bankRecord.empty() && !entry.existing)
    std::memcpy(d4record(db->BKTRN_data), entry.bankRecord.data(), entry.bankRecord.size());
  const ArPaymentLine line{number, f4double(l->rcvamt), entry.newCheque};
  // On a refusal payEntry stays as it is, so the same row can be tried again with its details.
  if (!AddArPaymentLine(form->Posting(), line)) return -1;
  form->payEntry = ArPayEntry{};
  form->ShowRecord(0, 0);
  return 1;
}

int ArPaymentTypeChoice(CallbackCall& call) {
  CArDocForm* form = FormOf(call);
  if (form == nullptr) return 0;
  CQVData* db = form->db;
  ARRCPCQ_FLD* l = GetFldARRCPCQ(*db);
  std::string number = FieldBytes(l->chqnum);
  // A number that already has its type passes straight through, so opening the cell again does not
  // ask for the type twice.
  if (number.compare(0, 2, "??") != 0) return 1;
  std::string code;
  // A copy of the call with its text pointed at code, so the chosen code lands there while
  // call.text still refers to the cell.
  CallbackCall list = call;
  list.text = &code;
  if (SelectRunTypeZR(list) != 1 || !ChooseArPaymentType(db, code, &form->payEntry, &number)) {
    d4blank(db->ARRCPCQ_data);
    form->payEntry = ArPayEntry{};
    AbandonGridRowLater(call.desc);
    return 0;
  }
  // The number goes into both the record and the open cell's text, so that the two agree.
  SetFieldText(l->chqnum, number);
  if (call.text != nullptr) *call.text = number;
  // The cell about to open shows the row: the chosen type is in it.
  if (call.desc != nullptr && call.desc->IsColumn()) form->RefreshGridRow(*call.desc);
  return 1;
}

int ArPaymentNumberCheck(CallbackCall& call) {
  CArDocForm* form = FormOf(call);
  if (form == nullptr || call.text == nullptr) return 0;
  ArPayEntry& entry = form->payEntry;
  if (entry.type.empty()) return 0;
  const std::string number = PaymentNumberOfType(form->db, "ZR", entry.type, *call.text);
  // The typed text is replaced by the completed number only once that number is accepted; a
  // refused one stays as typed.
  if (!CheckArPaymentNumber(form->db, &entry, number)) return 0;
  *call.text = number;
  return 1;
}

int ArPaymentTypeShown(CallbackCall& call) {
  CArDocForm* form = FormOf(call);
  if (form == nullptr) return 1;
  CQVData* db = form->db;
  // A bank code in the cell is shown by the shared display callback; the rest of the routine
  // serves a blank one.
  if (call.text != nullptr && !IsBlank(*call.text)) return RunGlobal("w_tab", call);
  // No bank: the payment type's own name.
  const std::string type = FieldBytes(GetFldARRCPCQ(*db)->chqnum).substr(0, 2);
  std::string name;
  if (DATA4* run = UseISRUN(*db)) {
    // The seek below moves ISRUN and may change its tag, so both are noted here and put back
    // afterwards for whoever else is using the table.
    const long rec = d4recNo(run);
    TAG4* tag = d4tagSelected(run);
    if (type != "??" && SeekRunningNumber(db, type.c_str(), "ZR") == 0) {
      ISRUN_FLD* r = GetFldISRUN(*db);
      // A session in English takes posdes2 and falls back to posdes when that is blank.
      name = TrimmedRight(FieldBytes(SessionLanguage() == 'E' ? r->posdes2 : r->posdes));
      if (name.empty()) name = TrimmedRight(FieldBytes(r->posdes));
    }
    d4tagSelect(run, tag);
    // A position below 1 or past the last record is no record to return to, so the table is then
    // left where it stands.
    if (rec >= 1 && rec <= d4recCount(run)) d4go(run, rec);
  }
  SetTypeName(db, name);
  return 1;
}

int ArPaymentBankCheck(CallbackCall& call) {
  CArDocForm* form = FormOf(call);
  if (form == nullptr) return 0;
  if (form->payEntry.newCheque) return RunGlobal("v_tab", call);
  SetTypeName(form->db, "");
  return 1;
}

namespace {

int ChequeAmountCheck(CallbackCall& call, bool receiptRule) {
  CArDocForm* form = FormOf(call);
  if (form == nullptr || call.text == nullptr) return 0;
  CQVData* db = form->db;
  double amount = std::atof(call.text->c_str());
  RoundAmount(&amount);
  BKTRN_FLD* b = GetFldBKTRN(*db);
  f4assignDouble(b->amount, amount);
  // Worked out for the form's own kind, whichever of the two rules the caller asked for.
  const double left = ArAmountToSettle(db, ReceiptForm(form), form->payEntry);
  if (form->payEntry.newCheque && RunGlobal("notzero", call) == 0) return 0;
  // Exactly zero left is refused as well as less than zero. The cash kinds pass false and skip
  // this test.
  if (receiptRule && CompareAmounts(left, 0) <= 0) {
    ShowErrorBox(kMsgNothingToSettle);
    return 0;
  }
  return 1;
}

// The line amount offered: what the line may still take.
int OfferAmount(CallbackCall& call, bool receiptRule) {
  CArDocForm* form = FormOf(call);
  if (form == nullptr) return 1;
  CQVData* db = form->db;
  ARRCPCQ_FLD* l = GetFldARRCPCQ(*db);
  // A stored line keeps its amount.
  if (CompareAmounts(f4double(l->rcvamt), 0) != 0 || form->payEntry.type.empty()) return 1;
  const double left = ArAmountToSettle(db, receiptRule, form->payEntry);
  // With 250.00 left the line is offered 250.00; with nothing left, or less, the amount stays
  // zero.
  if (left > 0) f4assignDouble(l->rcvamt, left);
  return 1;
}

}  // namespace

int ArChequeAmountCash(CallbackCall& call) { return ChequeAmountCheck(call, false); }
int ArChequeAmountReceipt(CallbackCall& call) { return ChequeAmountCheck(call, true); }
int ArOfferAmountCash(CallbackCall& call) { return OfferAmount(call, false); }
int ArOfferAmountReceipt(CallbackCall& call) { return OfferAmount(call, true); }

int ArPaymentBankEnterable(CallbackCall& call) {
  CArDocForm* form = FormOf(call);
  return form != nullptr && (!form->payEntry.type.empty() || form->payEntry.banked) ? 1 : 0;
}

// Only a new cheque has an amount of its own to type. For other payments the cell is passed over,
// and the received amount is offered on the way.
int ArChequeAmountEnterable(CallbackCall& call) {
  CArDocForm* form = FormOf(call);
  if (form == nullptr) return 0;
  if (form->payEntry.newCheque) return 1;
  OfferAmount(call, ReceiptForm(form));
  return 0;
}

int ArChequeAmountSkipCash(CallbackCall& call) {
  OfferAmount(call, false);
  return 0;
}

int ArReceivedAmountCheck(CallbackCall& call) {
  CArDocForm* form = FormOf(call);
  if (form == nullptr || call.text == nullptr) return 0;
  CQVData* db = form->db;
  ArPayEntry& entry = form->payEntry;
  double amount = std::atof(call.text->c_str());
  RoundAmount(&amount);
  // The rounded amount is tested against what is left before it reaches the line, so a refused
  // amount never gets into the ARRCPCQ buffer.
  const double left = ArAmountToSettle(db, ReceiptForm(form), entry);
  if (!CheckArReceivedAmount(amount, left)) return 0;
  f4assignDouble(GetFldARRCPCQ(*db)->rcvamt, amount);
  // Without a chosen type, or with a cheque already on file, there is no new bank record to fill
  // in, so the sub-screen is not opened.
  if (entry.type.empty() || entry.existing) return 1;
  // The remaining details of the bank record; the row's save writes it.
  BKTRN_FLD* b = GetFldBKTRN(*db);
  ARTRN_FLD* f = GetFldARTRN(*db);
  SetFieldText(b->chqstat, entry.newCheque ? "00" : "19");
  SetFieldText(b->bnkacc, entry.type);
  f4assignDouble(b->amount, amount);
  f4assignDouble(b->netamt, amount);
  SetFieldText(b->cuscod, FieldBytes(f->cuscod));
  SetFieldText(b->chqnum, FieldBytes(GetFldARRCPCQ(*db)->chqnum));
  // The document's date is only a default; a date already in the buffer stays.
  if (IsBlank(FieldBytes(b->getdat))) SetFieldText(b->getdat, FieldBytes(f->docdat));
  const char* name = entry.newCheque ? "ARRCPCQ" : "ARRCPCQR";
  const int dialog = entry.newCheque ? kNewChequeDialog : kPaymentDialog;
  // Layout 0 is passed when the active resources do not hold the dialog.
  const int layout = ActiveResources().FindDialog(dialog) != nullptr ? dialog : 0;
  // Any answer but 1 refuses the amount and takes no copy of the bank record.
  if (RunSubScreen(*form, name, layout, nullptr, 0, nullptr, nullptr, 0) != 1) return 0;
  // Copied after the sub-screen, so it holds what the user typed there. The width is given because
  // a record buffer is raw bytes without an end mark; ArPaymentLineAdd puts the copy back before
  // saving.
  entry.bankRecord.assign(d4record(db->BKTRN_data), static_cast<size_t>(d4recWidth(db->BKTRN_data)));
  return 1;
}

// --- The deposit's application lines ---------------------------------------

int ArApplicationBeforeAdd(CallbackCall& call) {
  CArDocForm* form = FormOf(call);
  if (form == nullptr || form->db->ARRCPIT_data == nullptr) return 0;
  CQVData* db = form->db;
  ARTRN_FLD* f = GetFldARTRN(*db);
  ARRCPIT_FLD* it = GetFldARRCPIT(*db);
  // Must come before the two fields below are set, or it would wipe them.
  d4blank(db->ARRCPIT_data);
  SetFieldText(it->docnum, FieldBytes(f->docnum));
  SetFieldText(it->rectyp, FieldBytes(f->rectyp));
  return 1;
}

int ArApplicationChanged(CallbackCall& call) {
  CArDocForm* form = FormOf(call);
  // Only noted here; ArApplicationsEsc reads the mark when the grid is left.
  if (form != nullptr) form->Posting().linesChanged = true;
  return 0;
}

int ArApplicationsEsc(CallbackCall& call) {
  CArDocForm* form = FormOf(call);
  if (form == nullptr) return 1;
  CQVData* db = form->db;
  DATA4* docs = form->currentTable;
  ARTRN_FLD* f = GetFldARTRN(*db);
  if (form->Kind() == kArDeposit && docs != nullptr) {
    const long rec = d4recNo(docs);
    // When the lock is not had, the comparison is passed over and the grid is still left normally.
    if (LockRecord(docs, 0) == 0) {
      // Read again under the lock, so the comparison uses the deposit as it now stands on file.
      d4go(docs, rec);
      // For example, lines totalling 1500.00 against a payamt of 1200.00 bring up the question.
      // Yes stores 1500.00 and works out the other amounts before the write; no leaves 1200.00.
      const double used = ArDepositApplicationsTotal(db, FieldBytes(f->docnum).c_str());
      if (CompareAmounts(used, f4double(f->payamt)) != 0 && AskMessage(kAskTakeApplications)) {
        LedgerSave save(db);
        f4assignDouble(f->payamt, used);
        CalcArDocAmounts(kArDeposit, db);
        if (save.scope().Write(docs, rec) != 0) save.Fail();
        save.Commit();
      }
      d4unlock(docs);
      d4go(docs, rec);
    }
  }
  ArPosting& p = form->Posting();
  // One log entry covers the whole visit, however many lines changed, and the mark is then cleared
  // for the next visit.
  if (p.linesChanged && p.logEdits)
    WriteActivityLogKey(db, 561, FieldBytes(f->docnum).c_str(), TrimmedRight(FieldBytes(f->docnum)).c_str());
  p.linesChanged = false;
  EndEntry(form);
  return 1;
}
