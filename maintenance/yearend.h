// Pieces of the year end that stand on their own: the roll of the fiscal
// periods and the check of the typed confirmation.
#pragma once

struct CallbackCall;
struct DATA4;

// On the period record in memory (three fields a period: start, end, lock;
// periods 1 to 24): periods 13 to 24 become 1 to 12 with their lock status;
// twelve new periods follow, each to the end of a month and open ('N'). A
// first new period that starts inside the month the year ended in runs to
// the end of the following month. Nothing is written.
void RollFiscalPeriods(DATA4* isprd);

// The confirmation screen's check: the text typed must begin with "YES" in
// any letter case. 1 accepted, 0 refused.
int v_yes(CallbackCall& call);
