#include "receivables/customers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/messages.h"
#include "base/rounding.h"
#include "base/textutil.h"
#include "data/actlog.h"
#include "data/codechange.h"
#include "data/company.h"
#include "data/recordlock.h"
#include "data/runno.h"
#include "data/writescope.h"
#include "forms/partyfile.h"
#include "forms/remarks.h"
#include "forms/screendef.h"
#include "forms/sharedcallbacks.h"
#include "qvtable_arbal.h"
#include "qvtable_arbil.h"
#include "qvtable_armas.h"
#include "qvtable_artrn.h"
#include "qvtable_oeso.h"
#include "stock/stockio.h"
#include "stock/tradeside.h"
namespace {

constexpr int kRemarkKeyWidth = 12;
// The link-account slot of trade receivables, which the posting also takes
// for a customer without an account of its own.
constexpr int kArTradeSlot = 2;  // a customer's remarks: its code padded to 12

// A seek on a tag of t's index that leaves the table where it stands.
bool KeyOnTag(DATA4* t, const char* tagName, const std::string& key) {
  TAG4* tag = t != nullptr ? d4tag(t, tagName) : nullptr;
  if (tag == nullptr) return false;
  t4versionCheck(tag, 0, 0);
  return tfile4seek(tag, key.data(), static_cast<int>(key.size())) == 0;
}

// The balance record of the customer whose code is given, made current;
// false when there is none.
bool SeekBalance(CQVData* db, const std::string& code) {
  DATA4* bal = UseARBAL(*db);
  if (bal == nullptr) return false;
  TAG4* old = d4tagSelected(bal);
  SelectARBAL1(*db);
  const bool found = d4seekN(bal, code.data(), static_cast<int>(code.size())) == 0;
  d4tagSelect(bal, old);
  return found;
}

PartyFileRecords CustomerRecords(CQVData* db) { return TradePartyFileRecords(TradeSide::Receivables, db); }

}  // namespace

int PrepareNewCustomer(CQVData* db) {
  DATA4* mas = UseARMAS(*db);
  if (mas == nullptr) return 1;
  ARMAS_FLD* m = GetFldARMAS(*db);
  d4record(mas)[0] = ' ';  // the buffer only: nothing is written here
  f4assignN(m->custyp, "00", 2);
  f4assign(m->accnum, Company().linkAccounts[kArTradeSlot]);
  for (FIELD4* f : {m->balance, m->chqrcv}) f4assignDouble(f, 0);
  for (FIELD4* f : {m->lasivc, m->userid, m->chgdat}) f4assignN(f, "", 0);
  return 1;
}

int SaveNewCustomer(CQVData* db) { return SaveNewParty(db, CustomerRecords(db)); }

int SaveEditedCustomer(CQVData* db, double storedOpening, const char* user) {
  return SaveEditedParty(CustomerRecords(db), storedOpening, user);
}

int CheckCustomerDeletable(CQVData* db, int* levelNeeded) {
  if (levelNeeded != nullptr) *levelNeeded = 0;
  DATA4* mas = UseARMAS(*db);
  if (mas == nullptr || d4recNo(mas) < 1) return 0;
  const std::string code = FieldBytes(GetFldARMAS(*db)->cuscod);

  // Documents of a deleted customer would refuse every later edit.
  if (KeyOnTag(UseARTRN(*db), "ARTRN8", code) || KeyOnTag(UseOESO(*db), "OESO2", code) ||
      KeyOnTag(UseARBIL(*db), "ARBIL5", code)) {
    ShowErrorBox(kMsgCustomerHasDocuments, TrimmedRight(code).c_str());
    return 0;
  }
  if (SeekBalance(db, code)) {
    DATA4* bal = db->ARBAL_data;
    bool active = false;
    for (int j = 3; j <= 122 && j <= d4numFields(bal) && !active; ++j) {
      double v = std::fabs(f4double(d4fieldJ(bal, j)));
      RoundAmount(&v);
      active = v >= 0.01;
    }
    if (active) {
      if (!AskMessage(kMsgCustomerHasActivity)) return 0;
      if (levelNeeded != nullptr) *levelNeeded = 9;
    }
  }
  return 1;
}

int DeleteCustomer(CQVData* db) {
  DATA4* mas = UseARMAS(*db);
  if (mas == nullptr || d4recNo(mas) < 1) return -1;
  const std::string code = FieldBytes(GetFldARMAS(*db)->cuscod);
  WriteScope save;
  if (SeekBalance(db, code) && save.Delete(db->ARBAL_data) != 0) save.Fail();
  if (!save.failed() && DeleteRemarks(db, code.c_str(), kRemarkKeyWidth) != 0) save.Fail();
  if (!save.failed() && save.Delete(mas) != 0) save.Fail();
  return save.Commit() == 0 ? 1 : -1;
}

int NewCustomerCodeCheck(CallbackCall& call) {
  if (call.form == nullptr || call.form->db == nullptr) return 0;
  return NewPartyCodeCheck(call, UseARMAS(*call.form->db), "ARMAS1");
}

int ChangeCustomerCodeTo(CQVData* db, const char* newCode, std::vector<std::string>* notDone) {
  return ChangeTradePartyCode(TradeSide::Receivables, db, newCode, false, notDone);
}
