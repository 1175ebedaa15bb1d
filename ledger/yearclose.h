// The ledger's share of the year end: the exclusive-use check before it,
// the balances rebuilt before the periods roll, and after the roll the
// closing entries, the petty cash and journal of the closed year removed,
// and the depreciation vouchers written again.
#pragma once

struct CQVData;
class ProgressPanelLogic;

constexpr int kMsgGlAccountsInUse = 1200;
constexpr int kMsgGlJournalInUse = 1201;
constexpr int kMsgRetainedEarningsAccount = 1202;
constexpr int kMsgUnpostedVoucher = 1203;
constexpr int kMsgJournalCopyCreate = 1204;
constexpr int kMsgJournalCopyRemove = 1205;
constexpr int kMsgPettyCashInUse = 1206;
constexpr int kMsgRebuildBeforeClosing = 1303;

// GLPTT, GLJNL and GLACC (with their lines and balances) opened and locked
// whole, and the retained-earnings account a posting account: 0, or the
// group's message and -1.
int LockGlTables(CQVData* db);
void CloseGlTables(CQVData* db);

// LockGlTables, then whether the journal's copy can be made in the data
// folder; in audit mode (unless skipUnpostedCheck) no unposted voucher may
// lie on or before the end of period 12. 0, or the message and -1. The
// caller closes the tables.
int CheckGlYearEnd(CQVData* db, int skipUnpostedCheck);

// Question 1303: Cancel answers -1; OK rebuilds periods 1 to 12 of every
// balance from the journal and closes the ledger tables: 0.
int RebuildGlBeforeClosing(CQVData* db, ProgressPanelLogic* panel);

// After the periods rolled: every balance is brought forward (a revenue or
// expense account closed against its closing place), the year's result
// goes to the retained-earnings account, then PurgePettyCash,
// RollEndingInventory and PurgeJournal. 0, or -1 when the tables could not
// be had or a step failed.
int CloseGlYear(CQVData* db, ProgressPanelLogic* panel);

// The ending-inventory values moved down one year: the closed year becomes
// last year, the next year the current one, the next year's places zero.
// Through db's write scope (its own when none is open): 0, or -1 when GLINV
// cannot be had or a write failed (nothing changed then).
int RollEndingInventory(CQVData* db);

// Petty cash vouchers before the new period 1 that were reimbursed before
// it go, with their reimbursing voucher and their lines. One save: 0 or -1.
int PurgePettyCash(CQVData* db, ProgressPanelLogic* panel);

// The journal written again without the vouchers before the new period 1
// and without the depreciation book "FA": a copy in the data folder that
// replaces GLJNL and GLJNLIT, whose indexes are then rebuilt. 0, or -1 when
// a copy could not be made or put in place (with message 1204).
int PurgeJournal(CQVData* db, ProgressPanelLogic* panel);

// With the ledger link on, the depreciation vouchers of every open period
// written again from the assets as they stand. 0 or -1.
int PostYearEndDepreciation(CQVData* db);
