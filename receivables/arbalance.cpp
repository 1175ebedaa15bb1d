/*
 * Binds the shared balance and lock routines for trade parties to the receivables side, passing
 * arguments and results through unchanged.
 */
#include "receivables/arbalance.h"

int UpdateArBalance(CQVData* db, int group, int sign, double amount, const char* date, const char* docRef) {
  return UpdateTradePartyBalance(TradeSide::Receivables, db, group, sign, amount, date, docRef);
}

int LockArCustomer(CQVData* db) { return LockTradeParty(TradeSide::Receivables, db); }

int UnlockArCustomer(CQVData* db) { return UnlockTradeParty(TradeSide::Receivables, db); }
