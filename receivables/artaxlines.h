// The VAT register line a sales document starts in its VAT grid.
#pragma once

struct CQVData;

// Blanks ISVAT and fills it from the document db's ARTRN stands on: sales
// side, the document's kind, month (day "01"), dates, number as document
// and tax-invoice number, department, and the added-by-hand mark.
void StartSalesVatEntry(CQVData* db);
