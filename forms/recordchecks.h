// Small record checks the shared screens and the stock routines call: the
// bank-transaction lists' filter and the stock item's account set.
#pragma once

struct CQVData;

constexpr int kMsgNoAccountSet = 2109;  // with the item code and the account set

// Record filter of the bank-transaction lists: 40 (skip) for records whose
// status begins "20" or "21", else 30 (keep).
int FilterBankTransaction(CQVData* db);

// Whether the current stock item's account set exists ('S' + its set in
// ISACC, which must be on the tag of set type and code). Sets (item types
// '1' and '2') need none. 0 when none is needed or it was found (ISACC on it,
// or blank when none is needed); -1 when it is missing: ISACC blank and,
// unless quiet, error box 2109.
int CheckStockAccountSet(CQVData* db, int quiet);
