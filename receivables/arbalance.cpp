#include "receivables/arbalance.h"

#include "data/company.h"
#include "data/partybalance.h"
#include "data/recordlock.h"
#include "ledger/journal.h"
#include "qvtable_arbal.h"
#include "qvtable_armas.h"
int UpdateArBalance(CQVData* db, int group, int sign, double amount, const char* date, const char* docRef) {
  DATA4* mas = UseARMAS(*db);
  DATA4* bal = UseARBAL(*db);
  if (mas == nullptr || bal == nullptr) return 0;
  ARMAS_FLD* m = GetFldARMAS(*db);
  PartyBalanceRecords r;
  r.master = mas;
  r.code = m->cuscod;
  r.balance = m->balance;
  r.lastDate = m->lasivc;
  r.balances = bal;
  r.balanceCode = GetFldARBAL(*db)->cuscod;
  r.balanceTag = d4tag(bal, "ARBAL1");
  r.cashGroup = kArGroupCashSale;
  r.creditGroup = kArGroupCreditSale;
  r.msgOutsideYear = kMsgArDateOutsideYear;
  return UpdatePartyBalance(r, group, sign, amount, date, docRef);
}

int LockArCustomer(CQVData* db) {
  DATA4* mas = UseARMAS(*db);
  if (mas == nullptr) return 0;
  return LockRecord(mas, 0) == 0 ? 1 : 0;
}

int UnlockArCustomer(CQVData* db) {
  if (DATA4* mas = code4data(&db->cb4, "ARMAS")) d4unlock(mas);
  if (Company().ledgerLink) UnlockJournal(db);
  return 1;
}
