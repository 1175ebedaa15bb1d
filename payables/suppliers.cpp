#include "payables/suppliers.h"

#include <cstring>

#include "base/messages.h"
#include "base/textutil.h"
#include "data/codechange.h"
#include "data/company.h"
#include "data/runno.h"
#include "engine/date4.h"
#include "forms/codetable.h"
#include "forms/partyfile.h"
#include "forms/screendef.h"
#include "ledger/wht.h"
#include "payables/apfilters.h"
#include "qvtable_apbal.h"
#include "qvtable_apmas.h"
#include "stock/stockio.h"
#include "stock/tradeside.h"
namespace {

PartyFileRecords SupplierRecords(CQVData* db) { return TradePartyFileRecords(TradeSide::Payables, db); }

}  // namespace

int SaveNewSupplier(CQVData* db) { return SaveNewParty(db, SupplierRecords(db)); }

int SaveEditedSupplier(CQVData* db, double storedOpening, const char* user) {
  return SaveEditedParty(SupplierRecords(db), storedOpening, user);
}

int ApplySupplierTaxDescription(CQVData* db, std::string* text) {
  if (text == nullptr || IsBlank(*text)) return 1;
  const WhtDescription d = ParseWhtDescription(*text);
  // The form type is a code of the withholding-form table: "53" is no form
  // where the table holds "S53", and a slip of it would print no form box.
  const std::string type = PadText(d.type, 4);
  if (d.hasType && !IsBlank(type) &&
      SeekCodeEntry(db, kWhtFormCodeType, type.c_str()) != 0) {
    ShowErrorBox(kMsgNoSuchWhtForm, TrimmedRight(type).c_str());
    return 0;
  }
  APMAS_FLD* m = GetFldAPMAS(*db);
  if (d.hasType) f4assign(m->taxtyp, type.c_str());
  if (d.hasCondition) f4assignN(m->taxcond, &d.condition, 1);
  if (d.hasRate) f4assignDouble(m->taxrat, d.rate);
  f4assign(m->taxdes, d.text.c_str());
  *text = d.text;
  return 1;
}

int NewSupplierCodeCheck(CallbackCall& call) {
  if (call.form == nullptr || call.form->db == nullptr) return 0;
  return NewPartyCodeCheck(call, UseAPMAS(*call.form->db), "APMAS4");
}

int ChangeSupplierCodeTo(CQVData* db, const char* newCode, std::vector<std::string>* notDone) {
  RegisterPayablesCodeChange();
  return ChangeTradePartyCode(TradeSide::Payables, db, newCode, false, notDone);
}

namespace {
// Link-account slots: the company's cash account and its trade payables
// account (slot 30 holds the deposits paid, an asset).
constexpr int kCashSlot = 0;
constexpr int kPayableSlot = 7;
}  // namespace

int CheckSupplierTypeChange(const std::string& storedType, const std::string& newType, const std::string& account) {
  if (!Company().ledgerLink) return 1;
  if (PadText(storedType, 2) != kCashSupplierType || PadText(newType, 2) == kCashSupplierType) return 1;
  const char* picture = Company().accountPicture;
  const size_t width = picture[0] != '\0' ? std::strlen(picture) : 15;
  const std::string cash = PadText(Company().linkAccounts[kCashSlot], 15);
  if (PadText(account, 15).compare(0, width, cash, 0, width) != 0) return 1;
  ShowErrorBox(kMsgCashSupplierAccount);
  return 0;
}

void PrepareNewSupplier(CQVData* db) {
  DATA4* mas = UseAPMAS(*db);
  if (mas == nullptr) return;
  APMAS_FLD* m = GetFldAPMAS(*db);
  d4record(mas)[0] = ' ';  // the buffer only
  f4assignN(m->suptyp, "00", 2);
  f4assign(m->accnum, Company().linkAccounts[kPayableSlot]);
  for (FIELD4* f : {m->balance, m->chqpay}) f4assignDouble(f, 0);
  // The buffer still holds the supplier on show: its VAT terms are its own,
  // not a default for the next one.
  f4assignN(m->flgvat, "", 0);
  f4assignN(m->vatrat, "", 0);
  for (FIELD4* f : {m->laspur, m->userid, m->chgdat}) f4assignN(f, "", 0);
}

int CheckDocumentSupplierTaxId(const char* supplierCode, const char* taxId, char vatType, const char* docDate) {
  return CheckDocumentPartyTaxId(supplierCode, taxId, vatType, docDate);
}

std::string ApDueDate(ApDocKind kind, const char* docDate, int creditDays) {
  const std::string day = docDate != nullptr ? std::string(docDate, strnlen(docDate, 8)) : std::string();
  if (day.size() < 8 || IsBlank(day)) return std::string(8, ' ');
  if (kind == kApCashPurchase || kind == kApOtherExpense) return day;
  char out[9] = {};
  date4assign(out, date4long(day.c_str()) + creditDays);
  return std::string(out, 8);
}
