// The ending inventory file's calculation from the stock module: the value of
// stock at the end of each period, per inventory account and (when the
// company splits values by the locations' departments) department, written
// into GLINV. The stock tables are read through the data layer.
#pragma once

struct CQVData;

constexpr int kMsgNoAccountGroup = 2176;   // item %s has no account group code
constexpr int kInventoryLinkSlot = 4;      // the link file's "Inventory"
constexpr int kLastInventoryPeriod = 24;

// Computes the values of period p (0 the opening value, 1 to 24) or of all
// periods (p = -1) and writes them: a single period writes only that
// period's field of each row met, -1 writes the opening value and all 24.
// byDepartment: one row per account and location department, else one per
// account with a blank department. Rows of accounts no stock record names
// keep their values. Stock without an inventory account goes to the link
// file's inventory account (message 2176 names an item without account
// group code, once). The whole calculation is one save: 0 done, -1 refused
// (p out of range, a table missing or a write failed; nothing changed).
int CalcEndingInventory(CQVData* db, int p, bool byDepartment);
