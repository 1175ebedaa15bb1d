// Customer and supplier checks.
#include "forms/custcheck.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/messages.h"
#include "base/numbertext.h"
#include "base/rounding.h"
#include "base/textutil.h"
#include "data/company.h"
#include "data/filter.h"
#include "data/qvdata.h"
#include "data/tableplace.h"
#include "forms/screendef.h"
#include "qvtable_apbal.h"
#include "qvtable_apmas.h"
#include "qvtable_aptrn.h"
#include "qvtable_arbal.h"
#include "qvtable_armas.h"
#include "qvtable_artrn.h"
#include "qvtable_isrun.h"
#include "qvtable_oesoit.h"
// Checks the credit standing of a customer or supplier, accepts codes for new ones, and finds the
// document a note refers to with its posting account and VAT rate. The credit checks read
// whichever customer or supplier record is current in db, so that record must be positioned first.
// Receivable and payable entry points hand their own fields to one common routine for each task. A
// loaded posting account stays in one shared buffer until the next load, while the deposit account
// functions return a string of their own. A reference lookup borrows the table of the entry itself
// and must put its unsaved values back.
const char kNewPartyCode[11] = "\xF9\xF9**NEW** ";

namespace {

constexpr int kMsgCreditWarning = 4003;
constexpr int kMsgSupplierCreditWarning = 4055;
constexpr int kMsgOverCreditNoLevel = 4084;
constexpr int kMsgCreditLineChange = 4089;
constexpr int kMsgRefDocumentHeld = 4218;
constexpr int kMsgRefDocumentMissing = 4219;
constexpr int kMsgRefTypeAr = 4235;
constexpr int kMsgRefTypeAp = 4236;
constexpr int kMsgRefCustomer = 4256;
constexpr int kMsgRefSupplier = 4257;
constexpr int kLibMsgDuplicate = 1029;

constexpr int kModeAdding = 1;
constexpr int kModeEditing = 2;

// Filled by LoadRunDefault and by a reference lookup that finds no document. Each fill replaces
// the text before it, and longer text is cut at 15 characters.
char g_postingDefault[16] = "";

std::string Grouped(double v, int width) {
  char out[64];
  FormatGroupedNumber(out, v, width, 2);
  return out;
}

// The company's authorisation table.
void CompanyTable(double thresholds[5], int levels[5]) {
  const CompanyValues& c = Company();
  for (int i = 0; i < 5; ++i) {
    thresholds[i] = c.creditLines[i];
    levels[i] = c.creditLevels[i];
  }
}

// A limit of 1000 with balance 800, cheques 150 and open orders 100 gives an excess of 50. A
// negative excess is credit still unused.
struct Exposure {
  double limit = 0;
  double balance = 0;
  double cheques = 0;
  double open = 0;
  double Excess() const { return balance + cheques + open - limit; }
};

// Steps shared by the warning and the check: false when the customer is
// blank, has no limit or is within it.
bool CustomerOverLimit(CQVData* db, Exposure* e) {
  ARMAS_FLD* customer = GetFldARMAS(*db);
  if (customer == nullptr) return false;
  e->open = Company().creditCheckCountsOrders ? GetOpenSalesOrderAmount(db) : 0.0;
  if (IsBlank(FieldBytes(customer->cuscod))) return false;
  e->limit = f4double(customer->crline);
  // A limit below 0.01 means that no limit was set, so nothing is compared against it.
  if (CompareAmounts(e->limit, 0.01) < 0) return false;
  e->balance = f4double(customer->balance);
  e->cheques = f4double(customer->chqrcv);
  // An exposure equal to the limit still passes; the excess must reach 0.01.
  return CompareAmounts(e->Excess(), 0.01) >= 0;
}

// Whether code is another record's key on the master's first tag; the
// master's position is not moved.
bool CodeTaken(DATA4* master, const std::string& code, bool editing) {
  TAG4* tag = d4tagDefault(master);
  if (tag == nullptr) return false;
  t4versionCheck(tag, 0, 1);
  if (tfile4seek(tag, code.data(), static_cast<int>(code.size())) != 0) return false;
  // A record being edited finds its own key in the index, and that is no duplicate. The record
  // number tells the two cases apart.
  return !(editing && tfile4recNo(tag) == d4recNo(master));
}

// type takes the new-code mark, blanked is cleared with it; balance is the
// party's opening balance on its balance record, cleared for a new party.
int AddPartyCode(CallbackCall& call, DATA4* master, FIELD4* type, FIELD4* blanked, FIELD4* balance) {
  if (call.text == nullptr || call.form == nullptr || master == nullptr) return 0;
  std::string code = *call.text;
  // The key is compared at its full ten characters, so a shorter code is padded with blanks before
  // the seek.
  code.resize(10, ' ');
  const int mode = call.form->mode;
  if (mode == kModeAdding && IsBlank(code)) {
    *call.text = std::string(kNewPartyCode, 10);
    // Only the two leading bytes of the placeholder go into the type field, as its mark. This path
    // returns before the duplicate check, so the placeholder is accepted even when another record
    // already carries it.
    std::memcpy(f4ptr(type), kNewPartyCode, 2);
    f4blank(blanked);
    call.form->RequestRedisplay();
    return 1;
  }
  if (mode == kModeAdding) f4blank(balance);
  if (CodeTaken(master, code, mode == kModeEditing)) {
    std::string shown = code;
    while (!shown.empty() && shown.back() == ' ') shown.pop_back();
    ShowLibMessage(kMsgError, kLibMsgDuplicate, shown.c_str());
    return 0;
  }
  return 1;
}

// The field pointers read the table's record buffer, so after a seek the same pointers show the
// document found and no longer the entry.
struct RefSide {
  DATA4* table;
  FIELD4* kind;  // the record type of the document being entered
  FIELD4* refField;
  FIELD4* typeField;
  FIELD4* partyField;
  FIELD4* amountField;
  int typeMsg, partyMsg;
  void (*loadDefault)(CQVData*, const char*);
  double (*vatRate)(CQVData*);
  int defaultAccountSlot;
};

// Saves the entry's record number, buffer, tag and changed flag, seeks the reference in the same
// table, then restores all of them. On success the found record stays locked, and ref->record
// tells the caller which one it is. A refusal for type, party or lock sets only foundType and
// leaves the other results as they were.
int LookupRefDocument(CQVData* db, RefDocument* ref, const RefSide& side) {
  DATA4* d = side.table;
  if (d == nullptr || ref == nullptr) return 0;
  // Must be read before the seek, which replaces the entry's values in the buffer; the same holds
  // for the key below.
  const char enteredType = FieldBytes(side.kind)[0];
  const long entry = d4recNo(d);
  const std::string buffer(d4record(d), static_cast<size_t>(d4recWidth(d)));
  TAG4* tag = d4tagSelected(d);
  const bool changed = d4changed(d, -1) != 0;
  std::string key = FieldBytes(side.refField);
  std::string shownKey = key;
  while (!shownKey.empty() && shownKey.back() == ' ') shownKey.pop_back();

  // The entry's unsaved values must never be written by the move.
  d4changed(d, 0);
  d4tagSelect(d, d4tagDefault(d));
  int result = 1;
  if (d4seek(d, key.c_str()) == 0) {
    const char foundType = FieldBytes(side.typeField)[0];
    ref->foundType = foundType;
    // An entry of type '9' takes a document of either type; the party must match all the same.
    if (foundType != ref->expectedType && enteredType != '9') {
      ShowMessage(kMsgError, side.typeMsg);
      result = 0;
    } else if (std::memcmp(f4ptr(side.partyField), ref->partyCode, 10) != 0) {
      ShowMessage(kMsgError, side.partyMsg, FieldBytes(side.partyField).c_str());
      result = 0;
    } else if (d4lock(d, d4recNo(d)) != 0) {
      ShowMessage(kMsgError, kMsgRefDocumentHeld, shownKey.c_str());
      result = 0;
    } else {
      ref->record = d4recNo(d);
      ref->amount = f4double(side.amountField);
      // Has to run while the found document is still in the buffer, because the rate is worked out
      // from the current record.
      ref->vatRate = side.vatRate(db);
      side.loadDefault(db, key.c_str());
    }
  } else {
    if (key.size() >= 5 && key.compare(2, 3, "...") == 0) {
      side.loadDefault(db, key.c_str());
    } else {
      ShowMessage(kMsgError, kMsgRefDocumentMissing, shownKey.c_str());
      std::snprintf(g_postingDefault, sizeof g_postingDefault, "%s", Company().linkAccounts[side.defaultAccountSlot]);
    }
    // A missing document does not refuse the entry: the result stays 1, and record -1 says that
    // nothing was found or locked.
    ref->record = -1;
    ref->amount = 0;
    ref->vatRate = std::atof(Company().vatRateText);
    ref->foundType = ' ';
  }
  // A pending engine error would make the calls below fail, and the entry would not be restored.
  if (error4code(d->codeBase) < 0) error4set(d->codeBase, 0);
  d4tagSelect(d, tag);
  if (entry > 0) d4go(d, entry);
  // The move reads the stored record into the buffer, so the entered values go back after it, and
  // the changed flag after them.
  std::memcpy(d4record(d), buffer.data(), buffer.size());
  d4changed(d, changed ? 1 : 0);
  RefreshDbfRelation(d);
  return result;
}

// The account of the document type a number begins with, else the link
// slot; ISRUN is put back on its tag, record and buffer, since a posting
// reads the document type's record the caller positioned.
std::string RunDefaultAccount(CQVData* db, const char* documentNumber, FIELD4* ISRUN_FLD::*accountField,
                              int defaultSlot) {
  // The link account is the answer unless a later step finds a better one: it stands when ISRUN
  // cannot be opened, the number is blank, no record matches, or the record's own account is
  // blank.
  std::string account = Company().linkAccounts[defaultSlot];
  DATA4* isrun = UseISRUN(*db);
  if (isrun == nullptr) {
    error4set(&db->cb4, 0);
    return account;
  }
  if (documentNumber == nullptr || IsBlank(std::string(documentNumber, strnlen(documentNumber, 2)))) return account;
  TablePlace place(isrun);
  d4tagSelect(isrun, d4tag(isrun, "ISRUN2"));
  if (SeekDbf(isrun, documentNumber) == 0) {
    // Copied into a string before PutBack, which replaces the buffer the field reads from.
    std::string own = FieldBytes(GetFldISRUN(*db)->*accountField);
    if (!IsBlank(own)) account = own;
  }
  place.PutBack();
  if (error4code(&db->cb4) < 0) error4set(&db->cb4, 0);
  return account;
}

void LoadRunDefault(CQVData* db, const char* documentNumber, FIELD4* ISRUN_FLD::*accountField, int defaultSlot) {
  std::snprintf(g_postingDefault, sizeof g_postingDefault, "%s",
                RunDefaultAccount(db, documentNumber, accountField, defaultSlot).c_str());
}

// The document's rate, or the one its VAT amount shows; the two sides'
// document tables name these fields alike.
template <class Document>
double DocVatRate(const Document* d) {
  // A positive stored rate wins. Otherwise the rate is derived: VAT 70 on a total of 1070 with
  // flag '1' gives base 1000 and 7 percent, and without the flag a total of 1000 is itself the
  // base. A result outside the three bands, such as 5 percent, falls back to the company's rate.
  if (d == nullptr) return std::atof(Company().vatRateText);
  double rate = f4double(d->vatrat);
  if (GetAmountSign(&rate) > 0) return rate;
  const double vat = f4double(d->vatamt);
  double base = f4double(d->total);
  if (FieldBytes(d->flgvat)[0] == '1') base -= vat;
  double percent = DivideOrZero(vat * 100.0, base);
  RoundAmount(&percent);
  if (percent > 9.5 && percent < 10.5) return 10;
  if (percent > 6.5 && percent < 7.5) return 7;
  if (percent > -0.5 && percent < 0.5) return 0;
  return std::atof(Company().vatRateText);
}

// Link-account slots of the default receivable and payable accounts.
constexpr int kReceivableSlot = 31;
constexpr int kPayableSlot = 30;

}  // namespace

// The thresholds must rise, since the first one that reaches the amount decides. With thresholds
// 1000, 5000, 0 and levels 2, 4, an amount of 3000 gets level 4. An amount of 8000 meets the zero
// and gets level 5, with 5000 as the counting threshold. Above a fifth threshold that is set, the
// fifth level applies.
bool CreditAuthorizationLevel(double amount, const double thresholds[5], const int levels[5], int* level,
                              double* counting) {
  for (int i = 0; i < 5; ++i) {
    double t = thresholds[i];
    // An amount of zero also meets a zero first threshold here, which returns true with a counting
    // threshold of zero.
    if (CompareAmounts(t, amount) >= 0) {
      *level = levels[i];
      *counting = t;
      return true;
    }
    if (GetAmountSign(&t) == 0) {
      // With no threshold before it there is no level to raise, and index i - 1 would lie outside
      // the arrays.
      if (i == 0) return false;
      *level = std::min(levels[i - 1] + 1, 9);
      *counting = thresholds[i - 1];
      return true;
    }
    if (i == 4) {
      *level = levels[i];
      *counting = t;
      return true;
    }
  }
  return false;
}

int AuthorizeCreditLineChange(CallbackCall& call, double storedLimit) {
  if (call.form == nullptr || call.text == nullptr) return 1;
  double stored;
  if (call.form->mode == kModeEditing)
    stored = storedLimit;
  else if (call.form->mode == kModeAdding)
    stored = 0.0;  // a new customer's limit needs the same level as raising one
  else
    return 1;
  const double typed = std::atof(call.text->c_str());
  // Any difference counts, a lowered limit too; the level then follows from the typed limit, not
  // from the size of the change.
  if (CompareAmounts(typed, stored) == 0) return 1;
  double thresholds[5];
  int levels[5];
  CompanyTable(thresholds, levels);
  int level = 0;
  double counting = 0;
  // The sign test catches a typed zero against an empty table, where a level is returned although
  // no threshold is set.
  if (!CreditAuthorizationLevel(typed, thresholds, levels, &level, &counting) || GetAmountSign(&counting) <= 0)
    return 1;
  return AskAuthorization(call.form->db, level, kMsgCreditLineChange, Grouped(stored, 13).c_str(),
                          Grouped(typed, 13).c_str()) == 0
             ? 1
             : 0;
}

int WarnCustomerCreditLimit(CQVData* db) {
  Exposure e;
  if (db == nullptr || !CustomerOverLimit(db, &e)) return 1;
  ShowMessage(kMsgWarning, kMsgCreditWarning, Grouped(e.limit, 15).c_str(), Grouped(e.Excess(), 15).c_str(),
              Grouped(e.balance, 15).c_str(), Grouped(e.cheques, 15).c_str(), Grouped(e.open, 15).c_str());
  return 1;
}

// The level is chosen by the whole exposure, not by the excess over the limit. When the table
// gives no answer, the company's over-credit level is used; a level of zero only warns and lets
// the entry go on.
int CheckCustomerCreditLimit(CQVData* db) {
  Exposure e;
  if (db == nullptr || !CustomerOverLimit(db, &e)) return 1;
  const double exposure = e.balance + e.cheques + e.open;
  double thresholds[5];
  int levels[5];
  CompanyTable(thresholds, levels);
  int level = 0;
  double counting = 0;
  if (!CreditAuthorizationLevel(exposure, thresholds, levels, &level, &counting)) level = Company().overCreditLevel;
  const std::string t1 = Grouped(e.limit, 15), t2 = Grouped(e.Excess(), 15), t3 = Grouped(e.balance, 15),
                    t4 = Grouped(e.cheques, 15), t5 = Grouped(e.open, 15);
  if (level > 0)
    return AskAuthorization(db, level, kMsgCreditWarning, t1.c_str(), t2.c_str(), t3.c_str(), t4.c_str(),
                            t5.c_str()) == 0
               ? 1
               : 0;
  ShowMessage(kMsgWarning, kMsgOverCreditNoLevel, t1.c_str(), t2.c_str(), t3.c_str(), t4.c_str(), t5.c_str());
  return 1;
}

// Counts the balance and the cheques only, with no orders, and never asks for an authorisation.
void WarnSupplierCreditLimit(CQVData* db) {
  DATA4* apmas = db != nullptr ? db->APMAS_data : nullptr;
  APMAS_FLD* supplier = apmas != nullptr ? GetFldAPMAS(*db) : nullptr;
  if (supplier == nullptr || IsBlank(FieldBytes(supplier->supcod))) return;
  const double limit = f4double(supplier->crline);
  if (CompareAmounts(limit, 0.01) < 0) return;
  const double balance = f4double(supplier->balance), cheques = f4double(supplier->chqpay);
  const double excess = balance + cheques - limit;
  if (CompareAmounts(excess, 0.01) < 0) return;
  ShowMessage(kMsgWarning, kMsgSupplierCreditWarning, Grouped(limit, 15).c_str(), Grouped(excess, 15).c_str(),
              Grouped(balance, 15).c_str(), Grouped(cheques, 15).c_str());
}

double GetOpenSalesOrderAmount(CQVData* db) {
  DATA4* armas = db->ARMAS_data;
  if (armas == nullptr) return 0;
  // Looked up before UseOESOIT opens the table, to know whether a tag was already selected that
  // must be put back.
  DATA4* before = code4data(&db->cb4, "OESOIT");
  TAG4* tag = before != nullptr ? d4tagSelected(before) : nullptr;
  DATA4* lines = UseOESOIT(*db);
  if (lines == nullptr) {
    error4set(&db->cb4, 0);
    return 0;
  }
  d4tagSelect(lines, d4tag(lines, "OESOIT5"));
  const std::string code = FieldBytes(GetFldARMAS(*db)->cuscod);
  OESOIT_FLD* line = GetFldOESOIT(*db);
  double sum = 0;
  // Walks the lines whose key starts with the customer's ten characters; the first result other
  // than 0 ends the walk.
  for (int rc = d4seekN(lines, code.data(), 10); rc == 0; rc = d4seekNextN(lines, code.data(), 10)) {
    const double remaining = f4double(line->remqty);
    // A line worth 1200 for 10 ordered with 4 remaining adds 480. The sum is rounded once at the
    // end, so that line roundings do not add up.
    if (FieldBytes(line->rectyp)[0] == '0' && GetRoundedSign(&remaining, 6) > 0)
      sum += DivideOrZero(f4double(line->trnval), f4double(line->ordqty)) * remaining;
  }
  RoundAmount(&sum);
  if (before != nullptr) d4tagSelect(lines, tag);
  if (error4code(&db->cb4) < 0) error4set(&db->cb4, 0);
  return sum;
}

// The code check runs first, and the warning then reads the current ARMAS record. The warning does
// not change the result.
int ValidateCustomerCode(CallbackCall& call) {
  const int result = ValidateCode(call);
  if (result == 1 && call.text != nullptr && !IsBlank(call.text->substr(0, 10)) && call.form != nullptr)
    WarnCustomerCreditLimit(call.form->db);
  return result;
}

int ValidateSupplierCode(CallbackCall& call) { return ValidateCode(call); }

int AddCustomerCodeCheck(CallbackCall& call) {
  CQVData* db = call.form != nullptr ? call.form->db : nullptr;
  if (db == nullptr || GetFldARMAS(*db) == nullptr) return 0;
  ARBAL_FLD* balance = GetFldARBAL(*db);
  return AddPartyCode(call, db->ARMAS_data, GetFldARMAS(*db)->custyp, GetFldARMAS(*db)->accnum,
                      balance != nullptr ? balance->begbal : nullptr);
}

int AddSupplierCodeCheck(CallbackCall& call) {
  CQVData* db = call.form != nullptr ? call.form->db : nullptr;
  if (db == nullptr || GetFldAPMAS(*db) == nullptr) return 0;
  APBAL_FLD* balance = GetFldAPBAL(*db);
  return AddPartyCode(call, db->APMAS_data, GetFldAPMAS(*db)->suptyp, GetFldAPMAS(*db)->accnum,
                      balance != nullptr ? balance->begbal : nullptr);
}

// The values must stand in the order of RefSide's members. The amount comes from remamt here, but
// from total on the payable side.
int LookupArRefDocument(CQVData* db, RefDocument* ref) {
  ARTRN_FLD* d = GetFldARTRN(*db);
  if (d == nullptr) return 0;
  return LookupRefDocument(db, ref,
                           {db->ARTRN_data, d->rectyp, d->advnum, d->flgvat, d->cuscod, d->remamt, kMsgRefTypeAr,
                            kMsgRefCustomer, &LoadArRunDefault, &GetArDocVatRate, kReceivableSlot});
}

int LookupApRefDocument(CQVData* db, RefDocument* ref) {
  APTRN_FLD* d = GetFldAPTRN(*db);
  if (d == nullptr) return 0;
  return LookupRefDocument(db, ref,
                           {db->APTRN_data, d->rectyp, d->advnum, d->flgvat, d->supcod, d->total, kMsgRefTypeAp,
                            kMsgRefSupplier, &LoadApRunDefault, &GetApDocVatRate, kPayableSlot});
}

void LoadArRunDefault(CQVData* db, const char* documentNumber) {
  LoadRunDefault(db, documentNumber, &ISRUN_FLD::accnum03, kReceivableSlot);
}
void LoadApRunDefault(CQVData* db, const char* documentNumber) {
  LoadRunDefault(db, documentNumber, &ISRUN_FLD::accnum01, kPayableSlot);
}
// Leaves the shared posting default untouched, unlike LoadArRunDefault.
std::string ArDepositAccount(CQVData* db, const char* depositNumber) {
  return RunDefaultAccount(db, depositNumber, &ISRUN_FLD::accnum03, kReceivableSlot);
}
std::string ApDepositAccount(CQVData* db, const char* depositNumber) {
  return RunDefaultAccount(db, depositNumber, &ISRUN_FLD::accnum01, kPayableSlot);
}
// Empty until a first load; the pointer is to the shared buffer, so text needed past the next load
// must be copied.
const char* PostingDefaultAccount() { return g_postingDefault; }

double GetArDocVatRate(CQVData* db) { return DocVatRate(GetFldARTRN(*db)); }
double GetApDocVatRate(CQVData* db) { return DocVatRate(GetFldAPTRN(*db)); }

// The null pair marks the end of the table and must stay last.
const CallbackEntry kCustomerCheckCallbacks[] = {
    {"v_addCuscod", &AddCustomerCodeCheck},
    {"v_addSupcod", &AddSupplierCodeCheck},
    {nullptr, nullptr},
};
