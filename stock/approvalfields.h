// The approval table over a table of documents whose accessor names the
// status, the approver, the approval date and the print date alike
// (docstat, authid, approve, prndat); the number, the date and the record
// kind are the table's own fields (no kind: a range takes every record).
#pragma once

#include "engine/xbase.h"
#include "stock/docapproval.h"

template <class Fld>
DocApprovalTable ApprovalTableOver(DATA4* docs, Fld* f, FIELD4* Fld::*number, FIELD4* Fld::*date, FIELD4* Fld::*kind,
                                   const char* dateTag, bool restamp) {
  DocApprovalTable t;
  t.docs = docs;
  if (docs == nullptr) return t;
  t.docnum = f->*number;
  t.docdat = f->*date;
  if (kind != nullptr) t.rectyp = f->*kind;
  t.docstat = f->docstat;
  t.authid = f->authid;
  t.approve = f->approve;
  t.prndat = f->prndat;
  t.dateTag = d4tag(docs, dateTag);
  t.restamp = restamp;
  return t;
}
