// The figures of a stock-card line corrected by hand on the inventory file
// maintenance screen, from its stock quantity and value.
#pragma once

struct CQVData;

// The movement code of the current STCRD line: POSOPR less '0' (10 and 11
// are the count adjustments).
int CardMovementCode(CQVData* db);

// Derives the current STCRD line's fields from its stock quantity q
// (XTRNQTY) and value v (XTRNVAL), u = v / q (0 for no quantity). A new
// line takes the item's unit (unit) and factor 1. Codes 0, 1, 3 carry the
// running quantity, value and unit cost; 0 to 8 set the line's quantity,
// value and unit prices; 2 and 9 take the net value from the posted amount
// (2 also starts the running figures). Editing only the running figures of
// codes 1 and 3 follow.
void SetCardLineFigures(CQVData* db, bool adding, const char* unit);
