/*
 * Copies amounts and texts of the current APTRN record into a plain struct, so later typing in the
 * record buffer leaves the remembered values alone.
 */
#include "payables/apsnapshot.h"

#include <algorithm>
#include <cstring>

#include "base/textutil.h"
#include "qvtable_aptrn.h"
namespace {

template <size_t N>
void Copy(char (&dest)[N], FIELD4* f) {
  // A 13-character array takes at most 12 bytes and the closing null; padding blanks are copied
  // too.
  const size_t n = std::min(N - 1, static_cast<size_t>(f4len(f)));
  std::memcpy(dest, f4ptr(f), n);
  dest[n] = 0;
}

}  // namespace

ApDocSnapshot RememberApDocument(CQVData* db, ApDocKind kind, double typeVatRate) {
  ApDocSnapshot s;
  APTRN_FLD* f = GetFldAPTRN(*db);
  s.vat = f4double(f->vatamt);
  s.net = f4double(f->netamt);
  s.netValue = f4double(f->netval);
  s.cash = f4double(f->cshpay);
  s.cheques = f4double(f->chqpay);
  s.interest = f4double(f->intpay);
  s.tax = f4double(f->tax);
  s.discount = f4double(f->discamt);
  s.deposit = f4double(f->advamt);
  s.vatRate = typeVatRate;
  if (kind == kApPayment) s.net += s.deposit;
  // The rate tested is the record's own VATRAT, not typeVatRate.
  if (IsBlankText(f4ptr(f->nxtseq), 3) && s.vat > 0 && f4double(f->vatrat) == 0) {
    s.vat = 0;
    s.netValue = 0;
  }
  Copy(s.number, f->docnum);
  Copy(s.supplier, f->supcod);
  Copy(s.reference, f->ponum);
  Copy(s.depositNumber, f->advnum);
  Copy(s.department, f->depcod);
  Copy(s.invoice, f->refnum);
  Copy(s.date, f->docdat);
  s.vatType = f4ptr(f->flgvat)[0];
  // Other kinds keep the struct's default '~'.
  if (IsApReturnKind(kind)) s.noteType = f4ptr(f->dntyp)[0];
  s.prorating = f4ptr(f->pvatprorat)[0];
  return s;
}
