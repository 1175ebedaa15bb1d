#include "stock/tradeslip.h"

#include "data/company.h"
#include "data/qvdata.h"
#include "qvtable_apbil.h"
#include "qvtable_aptrn.h"
#include "qvtable_arbil.h"
#include "qvtable_artrn.h"

namespace {

template <class TrnFld>
bool Billable(TrnFld* f) {
  if (f4ptr(f->bilref)[0] != '~') return false;
  if (f4ptr(f->docstat)[0] == 'C') return false;
  const char kind = f4ptr(f->rectyp)[0];
  if (kind == '9') return false;
  return kind != '0' || (!AuditMode() && f4ptr(f->flgvat)[0] == '0');
}

template <class SlipFld>
DocApprovalTable SlipApprovalFields(DATA4* slips, SlipFld* f, const char* dateTag) {
  DocApprovalTable t;
  t.docs = slips;
  if (slips == nullptr) return t;
  t.docnum = f->bilnum;
  t.docdat = f->bildat;
  t.rectyp = f->bilnum;
  t.docstat = f->docstat;
  t.authid = f->authid;
  t.approve = f->approve;
  t.prndat = f->prndat;
  t.dateTag = d4tag(slips, dateTag);
  t.restamp = true;
  return t;
}

}  // namespace

bool IsBillableTradeDocument(TradeSide side, CQVData* db) {
  if (side == TradeSide::Receivables) return Billable(GetFldARTRN(*db));
  return Billable(GetFldAPTRN(*db));
}

DocApprovalTable SlipApprovalTable(TradeSide side, CQVData* db) {
  if (side == TradeSide::Receivables) return SlipApprovalFields(UseARBIL(*db), GetFldARBIL(*db), "ARBIL3");
  return SlipApprovalFields(UseAPBIL(*db), GetFldAPBIL(*db), "APBIL3");
}
