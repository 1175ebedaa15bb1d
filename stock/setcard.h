// Card lines that drive other card lines: a set item's line is exploded
// into one line per component (linked by PSTKCOD, sharing the document
// key), each costed on its own card, the set line costing their sum; a
// transfer out (code 4) keeps its transfer in (code 3) at the destination,
// the twin, at the same quantity and cost.
#pragma once

struct CQVData;
struct StockCardRecord;

// The set step of RecalcStockCard: 0, 605 (a component ran short), or
// another non-zero result of a component step (-1 a failure).
int RecalcSetCard(CQVData* db, int mode, StockCardRecord* record);
// The policy the last set step ended with: 'N' when a component's was, else
// the set's own.
char SetResultPolicy();
// Recalculates and deletes every component line of the set line with the
// document key (15). 0, or the first failure (605 after box 4091, -1).
int RemoveSetComponents(CQVData* db, int mode, const char* docKey15);

// The twin of the current transfer out made or brought in line with it; the
// destination card is recalculated unless the guard of a whole-range run
// says it was already (PassStamp). 1 done, 0 not (the save fails).
int ApplyTransferToTwin(CQVData* db, int mode, StockCardRecord* record, int sameLocation);

// With cost by location: the item's running state (MRUNKEY, MREMBAL,
// MREMVAL) into the current STLOC record's saved state, and back.
void SaveLocationRunning(CQVData* db);
void RestoreLocationRunning(CQVData* db);
