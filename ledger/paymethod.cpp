/*
 * Copies a payment or collection method between the ISRUN buffer and a PaymentMethod, and appends
 * a new one under its own write scope.
 */
#include "ledger/paymethod.h"

#include "base/textutil.h"
#include "data/qvdata.h"
#include "data/writescope.h"
#include "qvtable_isrun.h"

PaymentMethod PaymentMethodOfBuffer(CQVData* db) {
  const ISRUN_FLD* f = GetFldISRUN(*db);
  PaymentMethod m;
  m.type = FieldTrimmed(f->doctyp);
  m.code = FieldTrimmed(f->prefix);
  m.thai = FieldTrimmed(f->posdes);
  m.english = FieldTrimmed(f->posdes2);
  const std::string cheque = FieldBytes(f->srv_vattyp);
  // An empty field text has no first character to take, so it counts as blank.
  m.cheque = cheque.empty() ? ' ' : cheque[0];
  m.bank = FieldTrimmed(f->shortnam);
  m.account = FieldTrimmed(f->accnum01);
  return m;
}

int AddPaymentMethod(CQVData* db, const PaymentMethod& method) {
  DATA4* methods = UseISRUN(*db);
  if (methods == nullptr) return -1;
  const ISRUN_FLD* f = GetFldISRUN(*db);
  // Blanked first, so that fields not set below keep nothing of the row that was current.
  d4blank(methods);
  SetFieldText(f->doctyp, method.type);
  SetFieldText(f->status, "Y");
  SetFieldText(f->prefix, method.code);
  SetFieldText(f->posdes, method.thai);
  SetFieldText(f->posdes2, method.english);
  SetFieldText(f->srv_vattyp, std::string(1, method.cheque));
  SetFieldText(f->shortnam, method.bank);
  SetFieldText(f->accnum01, method.account);
  WriteScope save;
  if (save.Append(methods) != 0) save.Fail();
  // WriteScope::Commit reports success as 0, unlike LedgerSave::Commit, which reports it as 1.
  return save.Commit() == 0 ? 1 : -1;
}
