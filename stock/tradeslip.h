// What the customers' and the suppliers' billing slips share: which
// documents a slip may take, and the slips' approval over their own table
// (ARBIL, APBIL). The rules are one; the tables are the side's.
#pragma once

#include "stock/docapproval.h"
#include "stock/tradeside.h"

struct CQVData;

// Whether the current document on db's ARTRN or APTRN buffer may go on a
// slip: on no slip yet ('~'), not cancelled, not a receipt or payment; a
// deposit only outside audit mode and without VAT.
bool IsBillableTradeDocument(TradeSide side, CQVData* db);

// The side's billing slips as approvals write them, in date order (tag
// ARBIL3, APBIL3). Slips have no record kind: a range takes every slip of
// its numbers and dates (the asked numbers begin with the prefix).
// Approving an approved slip, alone or in a range, stamps the new approver
// over the former one.
DocApprovalTable SlipApprovalTable(TradeSide side, CQVData* db);
