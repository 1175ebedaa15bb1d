/*
 * Prepares a new VAT register line in ISVAT's buffer from the current sales document; nothing is
 * written to file, and a missing table leaves everything untouched.
 */
#include "receivables/artaxlines.h"

#include <string>

#include "data/qvdata.h"
#include "qvtable_artrn.h"
#include "qvtable_isvat.h"
#include "stock/stockio.h"

void StartSalesVatEntry(CQVData* db) {
  if (db == nullptr || db->ISVAT_data == nullptr || db->ARTRN_data == nullptr) return;
  ARTRN_FLD* doc = GetFldARTRN(*db);
  ISVAT_FLD* v = GetFldISVAT(*db);
  d4blank(db->ISVAT_data);
  f4assignN(v->vattyp, "S", 1);
  f4assignN(v->rectyp, f4ptr(doc->rectyp), 1);
  const std::string date = FieldBytes(doc->docdat);
  // The period is the first day of the document's month: a docdat of 20240517 gives 20240501.
  const std::string month = date.substr(0, 6) + "01";
  f4assignN(v->vatprd, month.data(), month.size());
  f4assignN(v->vatdat, date.data(), date.size());
  f4assignN(v->docdat, date.data(), date.size());
  const std::string number = FieldBytes(doc->docnum);
  f4assignN(v->docnum, number.data(), number.size());
  f4assignN(v->refnum, number.data(), number.size());
  f4assignN(v->depcod, f4ptr(doc->depcod), 4);
  f4assignN(v->selfadd, "Y", 1);
}
