#include "payables/apbalance.h"

#include "data/company.h"
#include "data/partybalance.h"
#include "data/recordlock.h"
#include "ledger/journal.h"
#include "qvtable_apbal.h"
#include "qvtable_apmas.h"
int UpdateApBalance(CQVData* db, int group, int sign, double amount, const char* date, const char* docNum) {
  DATA4* mas = UseAPMAS(*db);
  DATA4* bal = UseAPBAL(*db);
  if (mas == nullptr || bal == nullptr) return 0;
  APMAS_FLD* m = GetFldAPMAS(*db);
  PartyBalanceRecords r;
  r.master = mas;
  r.code = m->supcod;
  r.balance = m->balance;
  r.lastDate = m->laspur;
  r.balances = bal;
  r.balanceCode = GetFldAPBAL(*db)->supcod;
  r.balanceTag = d4tag(bal, "APBAL1");
  r.cashGroup = kApGroupCashPurchase;
  r.creditGroup = kApGroupCreditPurchase;
  r.msgOutsideYear = kMsgApDateOutsideYear;
  return UpdatePartyBalance(r, group, sign, amount, date, docNum);
}

int LockSupplierBalance(CQVData* db) {
  DATA4* mas = UseAPMAS(*db);
  if (mas == nullptr) return 0;
  return LockRecord(mas, 0) == 0 ? 1 : 0;
}

int UnlockSupplierBalance(CQVData* db) {
  if (DATA4* mas = code4data(&db->cb4, "APMAS")) d4unlock(mas);
  if (Company().ledgerLink) UnlockJournal(db);
  return 1;
}
