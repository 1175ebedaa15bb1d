/*
 * Decides which receivables or payables documents may go on a billing slip, and describes the slip
 * table that approvals work on. Both functions turn the side into that side's table and field
 * buffer, so one set of rules serves customers and suppliers.
 */
#include "stock/tradeslip.h"

#include "data/company.h"
#include "data/qvdata.h"
#include "qvtable_apbil.h"
#include "qvtable_aptrn.h"
#include "qvtable_arbil.h"
#include "qvtable_artrn.h"
#include "stock/approvalfields.h"

namespace {

// Takes either side's fields because both structs use the same member names. Field text has no
// terminating null, so only first characters are looked at.
template <class TrnFld>
bool Billable(TrnFld* f) {
  if (f4ptr(f->bilref)[0] != '~') return false;
  if (f4ptr(f->docstat)[0] == 'C') return false;
  const char kind = f4ptr(f->rectyp)[0];
  if (kind == '9') return false;
  return kind != '0' || (!AuditMode() && f4ptr(f->flgvat)[0] == '0');
}

}  // namespace

bool IsBillableTradeDocument(TradeSide side, CQVData* db) {
  if (side == TradeSide::Receivables) return Billable(GetFldARTRN(*db));
  return Billable(GetFldAPTRN(*db));
}

// Slips have no record kind: a range takes every slip of its numbers and
// dates, and stamps approved ones again.
DocApprovalTable SlipApprovalTable(TradeSide side, CQVData* db) {
  if (side == TradeSide::Receivables)
    return ApprovalTableOver<ARBIL_FLD>(UseARBIL(*db), GetFldARBIL(*db), &ARBIL_FLD::bilnum, &ARBIL_FLD::bildat,
                                        nullptr, "ARBIL3", true);
  return ApprovalTableOver<APBIL_FLD>(UseAPBIL(*db), GetFldAPBIL(*db), &APBIL_FLD::bilnum, &APBIL_FLD::bildat, nullptr,
                                      "APBIL3", true);
}
