/*
 * Settles the VAT class and VAT date in the record buffer by three routes tried in turn: a class
 * already set, the first line's type, then the series or company setting. Nothing is written to
 * the table here.
 */
#include "payables/apvatclass.h"

#include "data/company.h"
#include "forms/choiceboxes.h"
#include "qvtable_aptrn.h"
namespace {

bool BlankDate(FIELD4* f) { return f4ptr(f)[0] == ' ' || f4ptr(f)[0] == '\0'; }
void DateOnDocument(APTRN_FLD* a) { f4assignN(a->vatdat, f4ptr(a->docdat), 8); }

}  // namespace

void DecideVatClass(CQVData* db, ApDocKind kind, char firstLineType, char seriesClass) {
  APTRN_FLD* a = GetFldAPTRN(*db);
  const bool withVat = f4ptr(a->flgvat)[0] != '0';
  char cls = f4ptr(a->srv_vattyp)[0];
  if (cls == '3' || cls == ' ') cls = '-';

  if (cls != '-') {
    if (withVat && cls == '2') {
      f4assignN(a->vatdat, "", 0);
      return;
    }
    if (withVat) f4assignChar(a->srv_vattyp, '1');
    if (BlankDate(a->vatdat)) DateOnDocument(a);
    return;
  }

  if (firstLineType != 0) {
    const bool askable = kind == kApCreditPurchase || kind == kApReturn || kind == kApCreditNote;
    // The question stands last in the chain, so the user is asked only when every other condition
    // holds.
    if (askable && firstLineType >= '3' && f4double(a->vatamt) >= 0 && withVat &&
        AskVatBasis(kMsgAskVatBasis) == 2) {
      f4assignChar(a->srv_vattyp, '2');
      f4assignN(a->vatdat, "", 0);
      return;
    }
    if (BlankDate(a->vatdat)) DateOnDocument(a);
    f4assignChar(a->srv_vattyp, '1');
    return;
  }

  char series = seriesClass;
  if (series == ' ' || series == 0) {
    const int basis = Company().serviceVatBasis;
    // A company setting of 2 becomes '2'; one outside 0 to 9, such as 12, becomes '0'.
    series = basis >= 0 && basis <= 9 ? static_cast<char>('0' + basis) : '0';
  }
  if (series == '3') series = '-';
  f4assignChar(a->srv_vattyp, series);
  if (series != '1') {
    f4assignN(a->vatdat, "", 0);
    // Replaces the series' class just assigned.
    if (kind == kApReturn || kind == kApCreditNote) f4assignChar(a->srv_vattyp, '-');
  } else {
    DateOnDocument(a);
  }
}
