// Pieces of the year end that stand on their own: the roll of the fiscal
// periods and the check of the typed confirmation.
#pragma once

#include "ledger/yearclose.h"  // RollEndingInventory

struct CallbackCall;
struct CQVData;
struct DATA4;
class ProgressPanelLogic;

// On the period record in memory (three fields a period: start, end, lock;
// periods 1 to 24): periods 13 to 24 become 1 to 12 with their lock status;
// twelve new periods follow, each to the end of a month and open ('N'). A
// first new period that starts inside the month the year ended in runs to
// the end of the following month. Nothing is written.
void RollFiscalPeriods(DATA4* isprd);

// The confirmation screen's check: the text typed must begin with "YES" in
// any letter case. 1 accepted, 0 refused.
int v_yes(CallbackCall& call);


// FAMAS opened and locked whole: 0, or message 2955 and -1.
int LockAssetTable(CQVData* db);
// Each asset takes the closed year's depreciation (and an amount booked
// apart up to a date before the new year) into its accumulated
// depreciation, the next year's periods become the current ones, and the
// following year is spread again by its method while more than 0.01 is
// left to depreciate. One save; FAMAS is closed at the end. 0, or -1 when
// the table could not be locked or a write failed (nothing changed then).
int BringForwardAssets(CQVData* db, ProgressPanelLogic* panel);

// Remarks whose owner (item, asset, job, account, serial number, document,
// partner, bank account, statement or template) is gone are deleted with
// every remark line of that owner; one save. 0, or -1 when a table cannot
// be opened or a write failed (nothing changed then).
int PurgeOrphanRemarks(CQVData* db);
