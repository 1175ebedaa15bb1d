// The payment and collection method form and its row events.
#include "setup/runax_qt.h"

#include "base/messages.h"
#include "base/textutil.h"
#include "data/company.h"
#include "data/filter.h"
#include "data/qvdata.h"
#include "forms/fieldedit.h"
#include "grid/masterlists_qt.h"
#include "ledger/paymethod.h"
#include "qvtable_aprcpcq.h"
#include "qvtable_arrcpcq.h"
#include "qvtable_bkmas.h"
#include "qvtable_glacc.h"
#include "qvtable_isfld.h"
#include "qvtable_isrun.h"
#include "setup/series.h"
#include "setup/setuprules.h"

namespace {

// Maintains the payment ("ZP") and collection ("ZR") methods kept in ISRUN, in one grid form whose
// type decides the screen and the cheque table. The field callbacks copy the record buffer into a
// MethodRow, add the value being typed, let the rules judge it, and put accepted results back.
// Saving, code checks and deletion rest on the shared series functions. InitialUpdate has to open
// the tables and link them before the screen is loaded.
constexpr int kLayoutMethods = 7110;
constexpr unsigned kCmdCollectionMethods = 45375;

CRunAxForm* FormOf(CallbackCall& call) { return dynamic_cast<CRunAxForm*>(call.form); }

int BeforeAddMethod(CallbackCall& call) {
  CRunAxForm* form = FormOf(call);
  if (form == nullptr || form->currentTable == nullptr) return 0;
  f4assign(d4field(form->currentTable, "DOCTYP"), form->Type().c_str());
  // CodeEnterable locks the code of rows with status "F" or "N"; a row entered here gets "Y" and
  // stays open to a code change until cheque lines use it.
  f4assign(d4field(form->currentTable, "STATUS"), "Y");
  return 1;
}

// A new row is stored by the methods' own save, which answers 1: the grid
// appends nothing of its own.
int AddMethod(CallbackCall& call) {
  CRunAxForm* form = FormOf(call);
  if (form == nullptr || form->currentTable == nullptr) return -1;
  return AddPaymentMethod(&form->formDb, PaymentMethodOfBuffer(&form->formDb)) == 1 ? 1 : -1;
}

int BeforeEditMethod(CallbackCall& call) {
  CRunAxForm* form = FormOf(call);
  if (form == nullptr || form->currentTable == nullptr) return 0;
  // Keeps the code as it was before the edit, since the record buffer will take the new one.
  form->remembered = FieldBytes(GetFldISRUN(form->formDb)->prefix);
  return 1;
}

// Decided on the row being deleted: an edit begun on another row may have
// left its code remembered.
int DeleteMethod(CallbackCall& call) {
  CRunAxForm* form = FormOf(call);
  DATA4* methods = form != nullptr ? form->currentTable : nullptr;
  if (methods == nullptr) return -1;
  if (call.line > 0 && d4recNo(methods) != call.line) d4go(methods, call.line);
  const ISRUN_FLD* method = GetFldISRUN(form->formDb);
  const std::string code = FieldBytes(method->prefix);
  // Collections are looked up in the ARRCPCQ lines, payments in the APRCPCQ lines.
  DATA4* lines = form->Type() == "ZR" ? UseARRCPCQ(form->formDb) : UseAPRCPCQ(form->formDb);
  TAG4* tag = lines != nullptr ? d4tag(lines, form->Type() == "ZR" ? "ARRCPCQ2" : "APRCPCQ2") : nullptr;
  // Without the tag it cannot be told whether the method is in use, so the deletion is refused.
  if (tag == nullptr) return -1;
  // The next call searches the index directly, so the tag is first checked for changes made by
  // other programs.
  t4versionCheck(tag, 0, 0);
  // 0 means a cheque line with this code was found, and the method has to stay.
  if (tfile4seek(tag, code.c_str(), static_cast<int>(code.size())) == 0) return -1;
  const std::string status = FieldBytes(method->status);
  return SeriesDeleteRule(FieldBytes(method->doctyp).c_str(), code.c_str(), status.empty() ? ' ' : status[0]);
}

int CheckMethodCode(CallbackCall& call) {
  CRunAxForm* form = FormOf(call);
  if (form == nullptr || call.text == nullptr) return 0;
  // An edited row passes its own record number so that its code can be told from another row's; 0
  // stands for a new entry.
  const long editing = form->GetMode() == 2 ? d4recNo(form->currentTable) : 0;
  return CheckSeriesPrefix(&form->formDb, call.text->c_str(), editing);
}

int Shared(CallbackCall& call, const char* name) {
  // Calls a callback shared between forms by its name. A name that cannot be resolved counts as
  // accepted.
  ScreenCallback f = ResolveCallback(nullptr, name);
  return f != nullptr ? f(call) : 1;
}

// The method row as the rules see it, from the record being entered.
MethodRow RowOf(CRunAxForm* form) {
  // Reads the record buffer, which may not yet hold what is being typed. The callers therefore put
  // call.text into the row for the field they check. An empty cheque field becomes a blank.
  const ISRUN_FLD* method = GetFldISRUN(form->formDb);
  MethodRow row;
  const std::string type = FieldBytes(method->doctyp);
  if (type.size() >= 2) {
    row.type[0] = type[0];
    row.type[1] = type[1];
  }
  row.bank = FieldBytes(method->shortnam);
  row.account = FieldBytes(method->accnum01);
  const std::string cheque = FieldBytes(method->srv_vattyp);
  row.cheque = cheque.empty() ? ' ' : cheque[0];
  return row;
}

// Writes back the two fields a rule may have changed, then has the form drawn again so that the
// user sees them. The cheque field is not stored here.
void StoreRow(CRunAxForm* form, const MethodRow& row) {
  DATA4* d = form->currentTable;
  f4assign(d4field(d, "SHORTNAM"), row.bank.c_str());
  f4assign(d4field(d, "ACCNUM01"), row.account.c_str());
  form->RequestRedisplay();
}

// Message and verdict are separate: an answer may carry a message and still be accepted.
bool Answer(const RuleAnswer& a) {
  if (a.message != 0) ShowErrorBox(a.message);
  return a.accepted;
}

// The rules are told whether the check comes from saving with F9 or from leaving the field.
bool OnSave(CRunAxForm* form) { return form->GetLastKey() == kVkF9; }

int CheckCheque(CallbackCall& call) {
  CRunAxForm* form = FormOf(call);
  if (form == nullptr || call.text == nullptr) return 0;
  // The pick-up comes before the value is read, so whatever it leaves in call.text is what gets
  // judged.
  if (!Shared(call, "vb_pickup")) return 0;
  MethodRow row = RowOf(form);
  const char value = call.text->empty() ? ' ' : (*call.text)[0];
  const bool ok = Answer(ValidateMethodCheque(&row, value, OnSave(form)));
  if (ok) StoreRow(form, row);
  return ok ? 1 : 0;
}

int CheckBank(CallbackCall& call) {
  CRunAxForm* form = FormOf(call);
  if (form == nullptr || call.text == nullptr) return 0;
  // A blank bank skips the lookup; whether it may stay blank is for ValidateMethodBank to say.
  if (!IsBlank(*call.text)) {
    DATA4* banks = UseBKMAS(form->formDb);
    if (banks == nullptr) return 0;
    TAG4* saved = d4tagSelected(banks);
    d4tagSelect(banks, d4tagDefault(banks));
    // Only an exact find returns 0; a seek that stops at the next higher key counts as not found
    // and opens the bank list.
    const bool found = d4seek(banks, call.text->c_str()) == 0;
    d4tagSelect(banks, saved);
    if (!found && !Shared(call, "bkmassl")) return 0;
  }
  MethodRow row = RowOf(form);
  // Taken after the list, so that a bank chosen there is used instead of the text first typed.
  row.bank = *call.text;
  const bool ok = Answer(ValidateMethodBank(&row, OnSave(form)));
  if (ok) StoreRow(form, row);
  return ok ? 1 : 0;
}

int BankActive(CallbackCall& call) {
  CRunAxForm* form = FormOf(call);
  return form != nullptr && MethodBankActive(RowOf(form)) ? 1 : 0;
}

int AccountActive(CallbackCall& call) {
  CRunAxForm* form = FormOf(call);
  if (form == nullptr) return 0;
  MethodRow row = RowOf(form);
  const bool active = MethodAccountActive(&row);
  // The rule may change the row when the account does not apply, so the result is stored to keep
  // record and screen in agreement.
  if (!active) StoreRow(form, row);
  return active ? 1 : 0;
}

int CheckAccount(CallbackCall& call) {
  CRunAxForm* form = FormOf(call);
  if (form == nullptr || call.text == nullptr) return 0;
  MethodRow row = RowOf(form);
  row.account = *call.text;
  const bool link = Company().ledgerLink;
  // Without the ledger link, or with a blank account, the account counts as existing and
  // vgl_accnum is not called.
  const bool exists = !link || IsBlank(row.account) ||
                      Shared(call, "vgl_accnum") != 0;
  const bool ok = Answer(ValidateMethodAccount(&row, OnSave(form), link, exists));
  // The account is the field being checked, so the result goes back through its text and not
  // through StoreRow.
  if (ok) *call.text = row.account;
  return ok ? 1 : 0;
}

bool UsedByCheques(CRunAxForm* form, const std::string& code) {
  DATA4* lines = form->Type() == "ZR" ? UseARRCPCQ(form->formDb) : UseAPRCPCQ(form->formDb);
  TAG4* tag = lines != nullptr ? d4tag(lines, form->Type() == "ZR" ? "ARRCPCQ2" : "APRCPCQ2") : nullptr;
  // When the lines cannot be searched the method counts as used, which keeps its code locked.
  if (tag == nullptr) return true;
  t4versionCheck(tag, 0, 0);
  return tfile4seek(tag, code.c_str(), static_cast<int>(code.size())) == 0;
}

// The code of a method: free on a new row; a method that came with the
// data keeps its code, and so does one that cheque lines name.
int CodeEnterable(CallbackCall& call) {
  CRunAxForm* form = FormOf(call);
  if (form == nullptr || form->currentTable == nullptr) return 0;
  // 1 is the state of a new row, in the form's mode or in the grid row itself; neither status nor
  // use matters then.
  if (form->GetMode() == 1 || (call.desc != nullptr && form->GridRowEditState(*call.desc) == 1)) return 1;
  const ISRUN_FLD* method = GetFldISRUN(form->formDb);
  const std::string status = FieldBytes(method->status);
  if (status == "F" || status == "N") return 0;
  return UsedByCheques(form, FieldBytes(method->prefix)) ? 0 : 1;
}

// A method paying through a bank without an account of its own shows the
// bank's ledger account.
int ShowAccount(CallbackCall& call) {
  // Works by leaving GLACC on the bank's account record, from which the grid takes what it shows.
  // It answers 1 in every case, as it only affects the display.
  CRunAxForm* form = FormOf(call);
  if (form == nullptr || call.text == nullptr || !IsBlank(*call.text)) return 1;
  // The bank's key is the first two characters of SHORTNAM, the same part the relation in
  // InitialUpdate uses.
  const std::string bank = FieldBytes(GetFldISRUN(form->formDb)->shortnam).substr(0, 2);
  DATA4* banks = UseBKMAS(form->formDb);
  DATA4* accounts = UseGLACC(form->formDb);
  if (IsBlank(bank) || banks == nullptr || accounts == nullptr) return 1;
  TAG4* saved = d4tagSelected(banks);
  d4tagSelect(banks, d4tagDefault(banks));
  if (d4seek(banks, bank.c_str()) == 0) {
    TAG4* savedAccounts = d4tagSelected(accounts);
    d4tagSelect(accounts, d4tagDefault(accounts));
    // An account that is not found blanks the record; otherwise the account of an earlier row
    // would still show.
    if (SeekDbf(accounts, FieldBytes(GetFldBKMAS(form->formDb)->accnum).c_str()) != 0) d4blank(accounts);
    d4tagSelect(accounts, savedAccounts);
  }
  d4tagSelect(banks, saved);
  // A failed lookup must not leave its error behind, as later database calls would stop on it.
  if (error4code(&form->formDb.cb4) < 0) error4set(&form->formDb.cb4, 0);
  return 1;
}

}  // namespace

// Both screens use this table. Their two names for the code field lead to one function, which
// tells the types apart through the form.
const CallbackEntry CRunAxForm::kCallbacks[] = {
    {"fisrunar_issue", &CodeEnterable},
    {"fisrunap_issue", &CodeEnterable},
    {"wisrun_accnum", &ShowAccount},
    {"visrun_ischq", &CheckCheque},
    {"visrun_bnkacc", &CheckBank},
    {"fisrun_bnkacc", &BankActive},
    {"visrun_accnum", &CheckAccount},
    {"fisrun_accnum", &AccountActive},
    {"v_prefix", &CheckMethodCode},
    {"runAx_BeforeAdd", &BeforeAddMethod},
    {"runAx_Add", &AddMethod},
    {"runAx_BeforeEdit", &BeforeEditMethod},
    {"runAx_UserDelete", &DeleteMethod},
    {nullptr, nullptr},
};

CRunAxForm::CRunAxForm(const char* type, QWidget* parent) : CDataForm(parent), type_(type) {}

bool CRunAxForm::InitialUpdate() {
  if (!FirstUpdate()) return false;
  // The filter and relations below use these tables' pointers, so the form gives up at the first
  // one that fails.
  for (DATA4* (*use)(CQVData&) : {&UseGLACC, &UseISFLD, &UseARRCPCQ, &UseAPRCPCQ, &UseBKMAS, &UseISRUN})
    if (use(formDb) == nullptr || error4code(&formDb.cb4) < 0) {
      emit closeRequested();
      return false;
    }
  // Only posting accounts are taken; the grid shows the account's and
  // the bank's names.
  SetDbfFilter(formDb.GLACC_data, &FilterPostingAccount, formDb.GLACC_data);
  currentTable = formDb.ISRUN_data;
  AddDbfRelation(currentTable, "ACCNUM01", formDb.GLACC_data, d4tagDefault(formDb.GLACC_data));
  // SHORTNAM can hold more than the bank's code, so the relation is built on its first two
  // characters.
  AddDbfRelation(currentTable, "SUBSTR(SHORTNAM,1,2)", formDb.BKMAS_data, d4tagDefault(formDb.BKMAS_data));
  // The range from the type to itself applies to this tag, so it is selected before the screen is
  // loaded.
  d4tagSelect(currentTable, d4tag(currentTable, "ISRUN4"));
  if (LoadScreen(type_ == "ZR" ? "ISRUNAR" : "ISRUNAP", kCallbacks, type_.c_str(), type_.c_str(), 1, 1) < 0) {
    emit closeRequested();
    return false;
  }
  SetKeyField(d4field(currentTable, "PREFIX"));
  return true;
}

CRunAxFrame::CRunAxFrame(unsigned command, QWidget* parent) : CModuleFrame(parent) {
  SetOpening(Opening::kCentreOnSmallScreen);
  // Any command other than the one for collections opens the payment methods.
  form_ = new CRunAxForm(command == kCmdCollectionMethods ? "ZR" : "ZP");
  form_->SetTemplateName(std::to_string(kLayoutMethods));
  static const int kTools[] = {kCmdAdd,  kCmdEdit,     kCmdDelete, kToolSeparator, kCmdCancel, kCmdSave,
                               kToolSeparator, kCmdFirst, kCmdPrevious, kCmdNext, kCmdLast};
  Create(form_, kTools, static_cast<int>(sizeof kTools / sizeof kTools[0]));
  form_->InitialUpdate();
}
