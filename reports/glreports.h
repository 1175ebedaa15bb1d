// The general-ledger family of the catalogue (report ids 6501 to 6516): the
// chart, journals, ledgers, trial balances, budget, work sheets, checks,
// the short income statement and petty cash. The account figures come from
// the ledger's statement columns; this family picks the accounts and lines,
// indents and classifies accounts and names books.
#pragma once

#include <string>

#include "engine/xbase.h"
#include "report/rwtreport.h"

struct CQVData;

// A journal line of db's GLJNLIT that the invalid-code check lists: its
// account is not in the chart or is a summary account, or it carries a
// department the account does not take or that is not a department code.
bool GlLineInvalid(CQVData& db);
// The signed sum of the lines of db's current GLJNL voucher (debits add,
// credits take away); -1.0 when a line is dated otherwise than the voucher.
// *lines counts them; a cancelled voucher with any amount gives 1.0.
double GlVoucherLineSum(CQVData& db, int* lines);
// Whether the vouchers-not-in-balance check lists db's current voucher.
bool GlVoucherUnbalanced(CQVData& db, bool auditMode);

// The family's value callbacks (ended by a null name): its own and the
// ledger's statement columns.
const RwtCallback* LedgerFamilyTable();
void RegisterLedgerReports();
