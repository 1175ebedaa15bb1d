// The cost engine: one item rebuilt from its stock card. The card passes
// of every location run again in recalculation mode, the locations' period
// movements, balances and last dates are rebuilt from the card lines (with
// the document, unit and value checks written to the run log), and the
// locations are added up into the item's totals.
#pragma once

struct CQVData;
struct StockCardRecord;

// Run-log messages of the rebuild (their log wording is the number plus
// 1000).
constexpr int kLogInvalidDate = 2013;
constexpr int kLogSetLineMissing = 2024;
constexpr int kLogDocumentMissing = 2167;
constexpr int kLogCodeNotDocumentKind = 2168;
constexpr int kLogQuantityNotUnits = 2169;
constexpr int kLogIncomingValue = 2170;
constexpr int kLogLineWithoutLocation = 2172;
constexpr int kLogUnitFactor = 2177;

// Modes: 0 all three steps, 1 periods and totals, 2 totals (each repeated
// once when a correction asks for it); 10, 11, 12 one step alone.
// For the item of the current STMAS record; start (CCYYMMDD) may be null.
// 0, or -1 when a lock, a write or a pass failed (the caller's write scope
// puts the item back).
int CostEngineDispatch(CQVData* db, int mode, const char* start);

// item: 20 characters. 0 or -1 as above; an item that cannot be locked is
// skipped (-1).
int RecalcItemCards(CQVData* db, const char* item, const char* start);
int RebuildPeriodMovements(CQVData* db, const char* item, const char* start, long* lastPurchase, long* lastSale);
int RebuildItemTotals(CQVData* db, const char* item, long lastPurchase, long lastSale);

// Set by a period rebuild that corrected a card line.
bool CostEngineRepeatFlag();

// While on, the period rebuild deletes component lines whose set line is
// gone; off when the program starts.
void SetOrphanRemoval(bool on);
