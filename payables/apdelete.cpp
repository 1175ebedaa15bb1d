/*
 * Clears away what hangs on the current purchase document before the document itself: voucher, VAT
 * entry, tax slips, remarks, then the record. A failing step marks the shared LedgerSave, which
 * makes the later steps skip.
 */
#include "payables/apdelete.h"

#include <string>

#include "data/actlog.h"
#include "forms/remarks.h"
#include "ledger/journal.h"
#include "ledger/posting.h"
#include "ledger/vat.h"
#include "ledger/wht.h"
#include "qvtable_aptrn.h"
namespace {
constexpr int kDeleteVoucherType = 8;
}

int DeleteCancelledApDocument(CQVData* db, const char* user) {
  DATA4* docs = UseAPTRN(*db);
  if (docs == nullptr || d4recNo(docs) < 1 || d4eof(docs)) return 0;
  APTRN_FLD* f = GetFldAPTRN(*db);
  const char kind = f4ptr(f->rectyp)[0];
  // Copied at its fixed width because the field bytes in the record buffer carry no terminator.
  const std::string number(f4ptr(f->docnum), 12);

  LedgerSave save(db);
  if (PostApVoucher(db, kJournalDelete, kDeleteVoucherType) != 1) save.Fail();
  if (!save.failed()) {
    // Without VAT the writer removes the document's entry.
    f4assign(f->flgvat, "0");
    int warn = 0;
    if (WritePurchaseVat(db, -1, &warn) != 1) save.Fail();
  }
  // Success is coded differently by call: 1 for voucher and VAT, zero or more here, exactly 0 for
  // remarks.
  if (!save.failed() && (kind == '4' || kind == '5') && DeleteDocumentWhtSlips(db, number.c_str()) < 0) save.Fail();
  if (!save.failed() && DeleteDocRemarks(db, number.c_str(), true) != 0) save.Fail();
  if (!save.failed()) {
    StampUserAndDate(f->userid, user);
    if (save.scope().Delete(docs) != 0) save.Fail();
  }
  if (save.Commit() != 1) {
    d4go(docs, d4recNo(docs));
    return 0;
  }
  return 1;
}
