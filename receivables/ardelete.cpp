/*
 * Takes a sales document apart inside one LedgerSave, dependents first and the ARTRN record last;
 * the first step that fails skips the rest, and the function then returns 0.
 */
#include "receivables/ardelete.h"

#include <string>

#include "data/actlog.h"
#include "forms/remarks.h"
#include "ledger/journal.h"
#include "ledger/posting.h"
#include "ledger/vat.h"
#include "ledger/wht.h"
#include "qvtable_artrn.h"
int DeleteNoteWhtSlips(CQVData* db, const char* number) {
  // Only a negative result is a failure; zero passes as success.
  return DeleteDocumentWhtSlips(db, number) < 0 ? 0 : 1;
}

int DeleteCancelledArDocument(CQVData* db, const char* user) {
  DATA4* docs = UseARTRN(*db);
  if (docs == nullptr || d4recNo(docs) < 1 || d4eof(docs)) return 0;
  ARTRN_FLD* f = GetFldARTRN(*db);
  const char kind = f4ptr(f->rectyp)[0];
  // Copied with its length because f4ptr points into the record buffer, with no terminator after
  // the field.
  const std::string number(f4ptr(f->docnum), 12);
  // A negative type skips the voucher step below.
  const int type = ArPostingType(kind);

  LedgerSave save(db);
  // Without its voucher the document may not go: the voucher would stay.
  if (type >= 0 && PostArVoucher(db, 2, type) != 1) save.Fail();
  if (!save.failed()) {
    f4assign(f->flgvat, "0");
    if (WriteSalesVat(db, -1) != 1) save.Fail();
  }
  if (!save.failed() && (kind == '4' || kind == '5') && DeleteNoteWhtSlips(db, number.c_str()) != 1) save.Fail();
  if (!save.failed() && DeleteDocRemarks(db, number.c_str(), true) != 0) save.Fail();
  if (!save.failed()) {
    // Stamped before the delete, so the deleted record carries the user.
    StampUserAndDate(f->userid, user);
    if (save.scope().Delete(docs) != 0) save.Fail();
  }
  if (save.Commit() != 1) {
    // The buffer as stored: the VAT type and stamp changed only in memory.
    d4go(docs, d4recNo(docs));
    return 0;
  }
  return 1;
}
