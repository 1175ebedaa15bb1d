// The settlement date a receipt gives to the documents it settles: the
// receipt's date once every cheque that pays it has cleared, the latest
// clearing date when that is later, and no date while a cheque still waits.
#pragma once

struct CQVData;

// Rewrites the settlement dates (CMPLDAT) of the documents that the receipt
// rcpnum (12 characters) settles, from the receipt's cheques, and sets the
// receipt's own. Cheques the receipt created that carry another date than
// the receipt's take its date. When the current ARTRN buffer is the receipt
// (a form in the middle of its save) its fields are the ones read and its
// CMPLDAT is set there too; ARTRN's tag, record and buffer are put back.
// All writes land together. 1 done, 0 when the receipt is missing or a
// write failed (nothing changed then).
int SetInvoicePaidDates(CQVData* db, const char* rcpnum);
