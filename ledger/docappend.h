// Appending a new trading document's header under the append lock, the
// same on the sales and the purchase side.
#pragma once

struct CQVData;
struct DATA4;
struct FIELD4;

// Appends the header in the docs buffer: a number of prefix + "**NEW** "
// takes the series' next running number (docType sought in ISRUN), passing
// over numbers on file on numberTag; a typed number on file is refused (the
// duplicate-key message). The append is one ledger save, which tells its
// failure. The append lock is let go either way. 1 appended; -1 refused,
// nothing written (a number drawn stays in the buffer).
int AppendDocumentHeader(CQVData* db, DATA4* docs, FIELD4* docnum, const char* numberTag, const char* docType);
