// Stock-card lines to the general ledger: a document's lines posted in
// full, a recalculated line's difference against what was posted, and the
// removers. All go through the journal voucher writer; its failure fails
// the caller's save.
#pragma once

struct CQVData;
struct StockCardRecord;

// Posts every card line of the document (12 characters); department may be
// null. 0, or -1 when the writer or a card write failed (the save fails).
int PostStockVoucher(CQVData* db, const char* docNumber, const char* department);
// The difference of the work record's line against what was posted. 0, -1
// for a code outside 0..14 or when the writer failed. A pair of lines one of
// whose accounts is blank is not written; warning 2110 names the item and
// the account (once per account in a call).
int PostStockMovement(CQVData* db, StockCardRecord* record, int writerFlag);
// The journal book of the current document type ("00" after box 43).
void GetStockJournalBook(CQVData* db, char* book2);
// Accounts of a line of an item that is neither a stock item nor type '2'.
void SetNonStockAccounts(CQVData* db, StockCardRecord* record);
// The voucher line description, 50 characters blank-padded.
void BuildStockJournalText(CQVData* db, const StockCardRecord* record, char* text50);
// The voucher of the current STTRN document removed (writer mode 2).
int DeleteTransferVoucher(CQVData* db);
// The line's voucher cancelled (writer mode 4). 0, or -1 when the writer
// failed.
int ClearMovementVoucher(CQVData* db, StockCardRecord* record);
// Every card line of the document deleted. 0, or -1 when a delete failed.
int DeleteDocumentCardLines(CQVData* db, const char* docNumber);
