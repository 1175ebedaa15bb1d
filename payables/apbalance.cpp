/*
 * Fixes the trade side to payables for the shared party balance and lock routines, and returns
 * their results unchanged.
 */
#include "payables/apbalance.h"

int UpdateApBalance(CQVData* db, int group, int sign, double amount, const char* date, const char* docNum) {
  return UpdateTradePartyBalance(TradeSide::Payables, db, group, sign, amount, date, docNum);
}

int LockSupplierBalance(CQVData* db) { return LockTradeParty(TradeSide::Payables, db); }

int UnlockSupplierBalance(CQVData* db) { return UnlockTradeParty(TradeSide::Payables, db); }
