#include "receivables/arapprove.h"

#include "qvtable_artrn.h"
#include "qvtable_isrun.h"
#include "stock/docapproval.h"

namespace {

DocApprovalTable SalesTable(CQVData* db) {
  DocApprovalTable t;
  t.docs = UseARTRN(*db);
  if (t.docs == nullptr) return t;
  ARTRN_FLD* f = GetFldARTRN(*db);
  t.docnum = f->docnum;
  t.docdat = f->docdat;
  t.rectyp = f->rectyp;
  t.docstat = f->docstat;
  t.authid = f->authid;
  t.approve = f->approve;
  t.prndat = f->prndat;
  t.dateTag = d4tag(t.docs, "ARTRN5");
  t.logApproved = kLogArApproved;
  t.logToggledOff = kLogArApprovalToggledOff;
  t.logWithdrawn = kLogArApprovalWithdrawn;
  return t;
}

}  // namespace

bool SeriesApprovesAfterPrinting(CQVData* db, const char* docType, const char* prefix) {
  DATA4* run = db != nullptr ? UseISRUN(*db) : nullptr;
  if (run == nullptr) return false;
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
  return WriteDocumentApproval(db, SalesTable(db), approve, rightLevel);
}

void ApproveArDocumentRange(CQVData* db, const ArApprovalRange& r, int* approved, int* failed) {
  DocApprovalRange range;
  range.type = r.type;
  range.doc1 = r.doc1;
  range.doc2 = r.doc2;
  range.date1 = r.date1;
  range.date2 = r.date2;
  range.askUnprinted = r.askUnprinted;
  range.unprintedQuestion = kMsgArApproveUnprinted;
  ApproveDocumentRange(db, SalesTable(db), range, approved, failed);
}
