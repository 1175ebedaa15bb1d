/*
 * Adds a payables document's header through the shared trade routine, and answers which approval
 * level a series has and whether a document shows VAT without a supplier's invoice number.
 */
#include "payables/apheader.h"

#include <cmath>

#include "base/textutil.h"
#include "data/company.h"
#include "data/runno.h"
#include "ledger/docappend.h"
#include "stock/tradeside.h"
#include "qvtable_aptrn.h"
#include "qvtable_isrun.h"
int AppendApDocumentHeader(CQVData* db, const char* docType, bool linesFollow) {
  return AppendTradeDocumentHeader(TradeSide::Payables, db, docType, linesFollow);
}

int ApApprovalLevel(CQVData* db, const char* prefix) {
  DATA4* run = UseISRUN(*db);
  int level = -1;
  if (run != nullptr && prefix != nullptr) {
    const long rec = d4recNo(run);
    TAG4* tag = d4tagSelected(run);
    if (SeekRunningNumber(db, prefix, nullptr) == 0) {
      const char c = f4ptr(d4field(run, "APPROV_LEV"))[0];
      // A digit 0 counts as a level; anything but a digit leaves the company's.
      if (c >= '0' && c <= '9') level = c - '0';
    }
    d4tagSelect(run, tag);
    if (rec >= 1 && rec <= d4recCount(run)) d4go(run, rec);
  }
  return level >= 0 ? level : Company().approvalLevel;
}

bool LacksSupplierTaxInvoice(CQVData* db, ApDocKind kind) {
  if (kind != kApCashPurchase && kind != kApCreditPurchase && kind != kApOtherExpense) return false;
  APTRN_FLD* f = GetFldAPTRN(*db);
  // Compared in hundredths, so a VAT amount of 0.004 counts as none.
  if (FieldBytes(f->flgvat)[0] == '0' || std::lround(f4double(f->vatamt) * 100) == 0) return false;
  return IsBlank(FieldBytes(f->refnum));
}
