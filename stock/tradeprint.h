// The report writer's callbacks the sales and purchase document templates
// share: "TAXID", the tax ID printed for the document's party, and the
// party's record sought for the template's party fields ("SeekCus",
// "SeekSup"). They find the document by alias in the report's table set, so
// they answer the same in a form's print and in a run of the template alone.
// And the party files' check before they print.
#pragma once

#include "report/rwtreport.h"
#include "stock/tradeside.h"

// The printed tax ID (PrintedPartyTaxId) of the party and the billed party
// of the side's current document (ARTRN CUSCOD and BILLTO, APTRN SUPCOD and
// BILLBE).
template <TradeSide side>
const void* ReportDocumentTaxId(CRwtReport* report, const char*);
// The side's party table on the current document's party (SeekDocumentParty).
template <TradeSide side>
const void* ReportSeekDocumentParty(CRwtReport* report, const char*);

// Print from the party file, on the party's document on show (ARTRN,
// APTRN): refused while that document is incomplete (status 'I', 4239).
// True when printing may go on.
bool PartyDocumentPrintable(TradeSide side, CQVData* db);
