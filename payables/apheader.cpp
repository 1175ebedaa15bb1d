#include "payables/apheader.h"

#include "ledger/docappend.h"
#include "qvtables.h"

int AppendApDocumentHeader(CQVData* db, const char* docType) {
  DATA4* docs = UseAPTRN(*db);
  if (docs == nullptr) return -1;
  return AppendDocumentHeader(db, docs, GetFldAPTRN(*db)->docnum, "APTRN1", docType);
}
