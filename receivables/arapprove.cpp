/*
 * Reads a series' rule on printing before approval, and passes approvals to the shared document
 * routine with the receivables table.
 */
#include "receivables/arapprove.h"

#include "qvtable_isrun.h"
#include "stock/docapproval.h"
#include "stock/tradeside.h"

bool SeriesApprovesAfterPrinting(CQVData* db, const char* docType, const char* prefix) {
  DATA4* run = db != nullptr ? UseISRUN(*db) : nullptr;
  if (run == nullptr) return false;
  // ISRUN's position and tag are put back afterwards, as other code may be standing on it. A
  // series not on file answers false.
  const long rec = d4recNo(run);
  TAG4* tag = d4tagSelected(run);
  d4tagSelect(run, d4tag(run, "ISRUN1"));
  const std::string key = std::string(docType, 2) + std::string(prefix, 2);
  const bool asks = d4seekN(run, key.c_str(), 4) == 0 && f4ptr(d4field(run, "APPROV_MET"))[0] == '1';
  d4tagSelect(run, tag);
  if (rec > 0 && rec <= d4recCount(run)) d4go(run, rec);
  return asks;
}

int WriteArApproval(CQVData* db, bool approve, int rightLevel) {
  return WriteDocumentApproval(db, TradeApprovalTable(TradeSide::Receivables, db), approve, rightLevel);
}
