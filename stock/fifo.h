// First-in-first-out costing. Every incoming line of a card is a layer
// (its remaining quantity, value and unit cost in REMQTY, REMVAL and
// REMUNITPR, net of the purchase returns and value adjustments applied to
// it); issues take the layers in the layer order (STCRD tag 8, or tag 9 with
// cost by location) whatever their dates, through the layer cursor STLOTX.
// The running state of a pass names the current layer and what is left of
// it (STMAS MRUNKEY, MREMBAL, MREMVAL; RUNKEY, RUNQTY, RUNVAL of each line
// hold the state before the line). A running key starting with '-' means
// that no layer is left.
#pragma once

struct CQVData;
struct StockCardRecord;

// The FIFO line step of RecalcStockCard: results as RecalcAverageLine (0,
// 605, -1). A receipt changed below what was already returned from it is
// refused with box 2016 and -1, nothing written.
int RecalcFifoLine(CQVData* db, int mode, StockCardRecord* record, const char* callingLocation);
// The pass from the current line to the end of its card (item, or item and
// location with cost by location), as AverageCardPass. Mode 5 is the
// whole-item recalculation (no balance updates line by line).
int FifoCardPass(CQVData* db, int mode, StockCardRecord* record, const char* callingLocation);

// The running state before the current line into STMAS and the layer
// cursor on the current layer. mode may change: 3 for an added receipt that
// needs the lines before it looked at again, 0 when the pass has to start
// at an earlier line (STCRD then stands on it and the work record holds
// it). 0, 1 when no line of the key is left to recalculate, -1 when a
// write or delete failed.
int PrepareFifoRunning(CQVData* db, const char* locationKey, int* mode, StockCardRecord* record, int keyLength);
// Moves STCRD back to the last line of the card whose running state does
// not depend on the layer of key24 (date + code + document key) and takes
// that state; in modes 2 and 4 the current line is deleted first. 1 when
// STCRD stands on a line of the key, 0 when none is left, -1 when a delete
// failed. mode becomes 0 unless it is 5.
int FindPriorLayerState(CQVData* db, const char* key24, int* mode);

// A purchase return (code 7) taken off its receipt's layer (the cost
// source). 1 applied, 0 not (logged), -1 a lock or write failed (the save
// fails). restartKey15 receives the receipt's document key when the
// receipt changed, else it is left alone.
int ApplyFifoPurchaseReturn(CQVData* db, int mode, StockCardRecord* record, char* restartKey15);
// A value adjustment (code 5) added to its receipt's layer. As above.
int ApplyFifoValueAdjustment(CQVData* db, int mode, StockCardRecord* record, char* restartKey15);

// Before a FIFO item is recalculated from the start of its card: every
// layer rebuilt from its own line, then the item's value adjustments and
// purchase returns of the year applied again in date order. Needs the item
// on STMAS; does nothing unless method is 'F' and the item a stock item.
// 0, or -1 when a lock or write failed.
int FifoPrePass(CQVData* db, char costingMethod);
int ResetFifoLayers(CQVData* db, const char* item);

// STCRD on the line of the 15-character document key with the item that is
// not a transfer out: 0; 90 when there is none, the engine's code when the
// seek or a skip failed (STCRD then back where it was). The selected tag is
// kept.
int FindDocumentLineOnCard(CQVData* db, const char* docKey15, const char* item);
