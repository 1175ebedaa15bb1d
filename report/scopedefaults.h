// The defaults of the scope record, the parameter record ISFLD as every
// report's range block: filled once per module the first time its reports
// (or a module frame that prints through the report writer) are used, and
// kept program-wide so that what the user types becomes the next report's
// starting values. Each module has its own marker field (general part
// PRNZERO, receivables ARNOTDUE1, payables APNOTDUE1, stock PRNLOC, general
// ledger GLDEFSET); clearing the scope record fills them all again.
#pragma once

struct CQVData;

// The general part, on db's ISFLD record buffer, when PRNZERO is blank:
// ranges from the first and last codes of the master tables, the current
// period and its dates, the working date, option flags, pages and the
// selected printer's lines per page. Nothing happens when the marker is
// set. Empty master tables leave their "to" fields as they were; a working
// date outside the periods leaves the period fields and their dates.
void InitScopeRecord(CQVData* db);

// Each opens the module's report tables in db, restores the kept scope
// record into db's ISFLD, fills the module's part when its marker is not
// set and keeps the record again. 0, or -1 when nothing could be set (ISFLD
// cannot be opened; for stock, the second handle APTRNX of APTRN cannot be
// opened: LIB 5016 says so).
int SetArScopeDefaults(CQVData* db);
int SetApScopeDefaults(CQVData* db);
int SetStockScopeDefaults(CQVData* db);
int SetGlScopeDefaults(CQVData* db);

// The record filter of GLREP that hides the financial statements the user
// may not open: data is the CQVData whose GLREP is filtered. Keeps a row
// whose rights of "ร/ง59" under its code grant access, and one whose rights
// cannot be looked up.
int GlStatementRightsFilter(void* db);
