#include "receivables/arsettlecells_qt.h"

#include "data/writescope.h"
#include "ledger/journal.h"
#include "qvtables.h"
#include "receivables/aramounts.h"
#include "receivables/ardocform_qt.h"
#include "receivables/arreceipt.h"
#include "receivables/arsettle.h"

namespace {

CArDocForm* FormOf(CallbackCall& call) { return dynamic_cast<CArDocForm*>(call.form); }

// The end of an entry: the record shown again, the locks let go.
void EndEntry(CArDocForm* form) {
  form->ReleaseDocumentLocks();
  UnlockJournal(form->db);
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
    edit = ArReceiptEdit{};
    RecalcReceiptFromLines(form->Posting(), true, &edit);
  }
  EndEntry(form);
  return 1;
}

int ArPaymentLineDelete(CallbackCall& call) {
  CArDocForm* form = FormOf(call);
  if (form == nullptr || form->db->ARRCPCQ_data == nullptr) return -1;
  DATA4* lines = form->db->ARRCPCQ_data;
  const long rec = d4recNo(lines);
  LedgerSave save(form->db);
  if (!RemoveArChequeLine(form->Posting(), false)) save.Fail();
  if (!save.failed() && d4go(lines, rec) == 0 && save.scope().Delete(lines) != 0) save.Fail();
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
    CalcArDocAmounts(form->Kind(), form->db);
    PostArSalesDocument(p, 2);
  }
  EndEntry(form);
  return 1;
}
