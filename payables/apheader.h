// Rules of a purchase document's header that need no window.
#pragma once

#include "payables/apdockind.h"

struct CQVData;

// Appends the header in db's APTRN buffer under the append lock: a number
// of prefix + "**NEW** " takes the series' next number (docType), passing
// over numbers on file; a typed number on file, a supplier not in its file
// or a date outside the open periods is refused. linesFollow: the entry goes on into the lines
// (AppendTradeDocumentHeader). The append lock is let go either way.
// 1 appended; -1 refused, nothing written.
int AppendApDocumentHeader(CQVData* db, const char* docType, bool linesFollow = false);

// The approval level of a document series: its running-number record's
// digit, else the company's. Documents of a series with a level above 0
// cannot be edited once approved.
int ApApprovalLevel(CQVData* db, const char* prefix);

// A cash or credit purchase or an other expense in db's APTRN buffer that
// carries VAT without the supplier's tax invoice number: the purchase VAT
// register would list its entry without one.
bool LacksSupplierTaxInvoice(CQVData* db, ApDocKind kind);
