#include "payables/apchequecells_qt.h"

#include <cstdlib>
#include <cstring>

#include "base/messages.h"
#include "base/rounding.h"
#include "base/textutil.h"
#include "data/company.h"
#include "data/runno.h"
#include "forms/subscreen_qt.h"
#include "grid/gridctrl_qt.h"
#include "grid/masterlists_qt.h"
#include "ledger/paylines.h"
#include "payables/apdocform_qt.h"
#include "payables/appayment.h"
#include "qvtable_aprcpcq.h"
#include "qvtable_aptrn.h"
#include "qvtable_bkmas.h"
#include "qvtable_bktrn.h"
#include "qvtable_isrun.h"
#include "stock/stockio.h"
#include "stock/tradedoccallbacks_qt.h"
#include "data/tableplace.h"

namespace {

CApDocForm* FormOf(CallbackCall& call) { return dynamic_cast<CApDocForm*>(call.form); }

constexpr int kAskGiveBackPaid = 9901;

int RunGlobal(const char* name, CallbackCall& call) {
  ScreenCallback f = FindCallback(GetScreenCallbackTable(), name);
  return f != nullptr ? f(call) : 1;
}

// The method of a number: whether its cheques are bank documents of their
// own and its bank code.
void TakeType(CQVData* db, const std::string& type, ApChequeEntry* entry) {
  entry->type = PadText(type, 2);
  entry->separate = ApChequeTypeSeparate(db, entry->type);
  entry->bank.clear();
  if (DATA4* run = UseISRUN(*db)) {
    TablePlace kept(run);
    if (SeekRunningNumber(db, entry->type.c_str(), "ZP") == 0) entry->bank = FieldBytes(d4fieldJ(run, 3)).substr(0, 2);
  }
}

// The cheque of a number on BKTRN's third tag, its record read into the
// buffer when found; the tag as it was.
bool SeekCheque(CQVData* db, const std::string& number) {
  DATA4* bank = UseBKTRN(*db);
  if (bank == nullptr) return false;
  TAG4* tag = d4tagSelected(bank);
  d4tagSelect(bank, d4tag(bank, "BKTRN3"));
  const bool found = d4seekN(bank, PadText(number, 12).data(), 12) == 0;
  d4tagSelect(bank, tag);
  return found;
}

// The row is shown again (a cheque column), else the record.
void Redisplay(CallbackCall& call) {
  if (call.form == nullptr) return;
  if (call.desc != nullptr && call.desc->IsColumn())
    call.form->RefreshGridRow(*call.desc);
  else
    call.form->RequestRedisplay();
}

std::string LineNumber(CQVData* db) { return FieldBytes(GetFldAPRCPCQ(*db)->chqnum); }

}  // namespace

namespace apcheque {

int TypeChoice(CallbackCall& call) {
  CApDocForm* form = FormOf(call);
  if (form == nullptr || form->db->APRCPCQ_data == nullptr) return 0;
  CQVData* db = form->db;
  ApChequeEntry& entry = form->ChequeEntry();
  const std::string number = LineNumber(db);
  // A number already typed keeps its method.
  if (!IsBlank(number) && number.compare(0, 2, "??") != 0) {
    if (entry.type.empty()) TakeType(db, number.substr(0, 2), &entry);
    return 1;
  }
  std::string code;
  CallbackCall list = call;
  list.text = &code;
  if (SelectRunTypeZP(list) != 1 || IsBlank(code)) {
    d4blank(db->APRCPCQ_data);
    if (db->BKTRN_data != nullptr) d4blank(db->BKTRN_data);
    entry = ApChequeEntry{};
    AbandonGridRowLater(call.desc);
    return 0;
  }
  entry = ApChequeEntry{};
  TakeType(db, code.substr(0, 2), &entry);
  // A method without cheques of its own is numbered by the document.
  const std::string rest = entry.separate ? std::string(10, ' ') : FieldBytes(GetFldAPTRN(*db)->docnum).substr(0, 10);
  const std::string chosen = entry.type + rest;
  SetFieldText(GetFldAPRCPCQ(*db)->chqnum, chosen);
  if (call.text != nullptr) *call.text = chosen;
  Redisplay(call);
  return 1;
}

int NumberCheck(CallbackCall& call) {
  CApDocForm* form = FormOf(call);
  if (form == nullptr || call.text == nullptr) return 0;
  // Only a row being added takes a number.
  if (call.desc != nullptr && form->GridRowEditState(*call.desc) != 1) return 1;
  CQVData* db = form->db;
  ApChequeEntry& entry = form->ChequeEntry();
  std::string number = PadText(*call.text, 12);
  if (entry.type.empty()) {
    if (number.compare(0, 2, "??") == 0 || IsBlank(number.substr(0, 2))) return 0;
    TakeType(db, number.substr(0, 2), &entry);
  }
  number = PaymentNumberOfType(db, "ZP", entry.type, *call.text);
  BKTRN_FLD* b = GetFldBKTRN(*db);
  APTRN_FLD* f = GetFldAPTRN(*db);
  entry.newCheque = entry.existing = false;
  if (entry.separate) {
    if (IsBlank(number.substr(2))) return 0;
    if (!SeekCheque(db, number)) {
      d4blank(db->BKTRN_data);
      SetFieldText(b->chqnum, number);
      SetFieldText(b->chqdat, WorkingDate());
      SetFieldText(b->bnkacc, IsBlank(entry.bank) ? std::string(Company().paidChequeBank, 2) : entry.bank);
      entry.newCheque = true;
    } else if (FieldBytes(b->bktrntyp).compare(0, 2, "QP") != 0) {
      // The number belongs to another kind of bank document.
      ShowErrorBox(kMsgChequeNumberUsed, TrimmedRight(number).c_str());
      return 0;
    } else {
      entry.existing = true;
    }
  } else {
    if (!IsBlank(entry.bank) && SeekCheque(db, number)) {
      ShowErrorBox(kMsgChequeNumberUsed, TrimmedRight(number).c_str());
      return 0;
    }
    d4blank(db->BKTRN_data);
    if (!IsBlank(entry.bank)) {
      SetFieldText(b->chqnum, number);
      SetFieldText(b->chqdat, IsBlank(FieldBytes(f->docdat)) ? FieldBytes(f->duedat) : FieldBytes(f->docdat));
      SetFieldText(b->bnkacc, entry.bank);
    }
  }
  SetFieldText(GetFldAPRCPCQ(*db)->chqnum, number);
  *call.text = number;
  Redisplay(call);
  return 1;
}

int BankEnterable(CallbackCall& call) {
  CApDocForm* form = FormOf(call);
  return form != nullptr && form->ChequeEntry().newCheque ? 1 : 0;
}

int BankCheck(CallbackCall& call) {
  CApDocForm* form = FormOf(call);
  if (form == nullptr || call.text == nullptr) return 0;
  // Only a new cheque takes a bank here; the other methods bring theirs (or
  // none: cash, tax withheld) and the row walk passing over the column
  // must not ask for one.
  if (!form->ChequeEntry().newCheque) return 1;
  CQVData* db = form->db;
  DATA4* banks = UseBKMAS(*db);
  if (banks == nullptr) return 0;
  std::string code = PadText(*call.text, 2);
  {
    TablePlace kept(banks);
    d4tagSelect(banks, d4tag(banks, "BKMAS1"));
    if (d4seekN(banks, code.data(), 2) != 0) {
      if (call.desc == nullptr || call.desc->selectList == nullptr || call.desc->selectList(call) != 1) return 0;
      code = PadText(*call.text, 2);
      if (d4seekN(banks, code.data(), 2) != 0) return 0;
    }
  }
  SetFieldText(GetFldBKTRN(*db)->bnkacc, code);
  *call.text = code;
  // The method's name shown again: it writes its own text, never the bank
  // code the clerk left in the column.
  std::string name;
  CallbackCall shown = call;
  shown.text = &name;
  shown.field = nullptr;
  RunGlobal("w_paidtyp", shown);
  Redisplay(call);
  return 1;
}

int AmountCheck(CallbackCall& call) {
  CApDocForm* form = FormOf(call);
  if (form == nullptr || call.text == nullptr) return 0;
  CQVData* db = form->db;
  double amount = std::atof(call.text->c_str());
  RoundAmount(&amount);
  f4assignDouble(GetFldBKTRN(*db)->amount, amount);
  if (form->ChequeEntry().newCheque && CompareAmounts(amount, 0) == 0) {
    ShowErrorBox(kMsgChequeZeroAmount);
    return 0;
  }
  if (CompareAmounts(ApChequeAmountToPay(db, form->Kind(), LineNumber(db)), 0) <= 0) {
    ShowErrorBox(kMsgNothingLeftToPay);
    return 0;
  }
  return 1;
}

int OfferAmount(CallbackCall& call) {
  CApDocForm* form = FormOf(call);
  if (form == nullptr || form->db->APRCPCQ_data == nullptr) return 1;
  CQVData* db = form->db;
  BKTRN_FLD* b = GetFldBKTRN(*db);
  if (form->ChequeEntry().newCheque) f4assignDouble(b->remamt, f4double(b->amount));
  APRCPCQ_FLD* l = GetFldAPRCPCQ(*db);
  // A stored line keeps its amount.
  if (CompareAmounts(f4double(l->payamt), 0) != 0 || form->ChequeEntry().type.empty()) return 1;
  double left = ApChequeAmountToPay(db, form->Kind(), LineNumber(db));
  if (form->ChequeEntry().newCheque && CompareAmounts(f4double(b->amount), 0) > 0)
    left = std::min(left, f4double(b->amount));
  if (CompareAmounts(left, 0) > 0) f4assignDouble(l->payamt, left);
  return 1;
}

int AmountEnterable(CallbackCall& call) {
  CApDocForm* form = FormOf(call);
  if (form == nullptr) return 0;
  if (form->ChequeEntry().newCheque) return 1;
  OfferAmount(call);
  return 0;
}

int DateEnterable(CallbackCall& call) {
  CApDocForm* form = FormOf(call);
  if (form == nullptr) return 0;
  const ApChequeEntry& entry = form->ChequeEntry();
  return entry.newCheque || (!entry.separate && !IsBlank(entry.bank)) ? 1 : 0;
}

int PaidAmount(CallbackCall& call) {
  CApDocForm* form = FormOf(call);
  if (form == nullptr || call.text == nullptr) return 0;
  CQVData* db = form->db;
  ApChequeEntry& entry = form->ChequeEntry();
  double amount = std::atof(call.text->c_str());
  RoundAmount(&amount);
  const std::string number = LineNumber(db);
  if (CheckApChequeAmount(db, form->Kind(), number, amount) != 1) return 0;
  f4assignDouble(GetFldAPRCPCQ(*db)->payamt, amount);
  // A cheque on file, or a method kept without bank records, needs nothing more.
  const bool record = entry.separate ? entry.newCheque : !IsBlank(entry.bank);
  if (entry.type.empty() || entry.existing || !record) return 1;
  // The rest of the bank record on its sub-screen, whatever left the column.
  BKTRN_FLD* b = GetFldBKTRN(*db);
  APTRN_FLD* f = GetFldAPTRN(*db);
  SetFieldText(b->chqnum, number);
  if (CompareAmounts(f4double(b->amount), 0) == 0 || !entry.separate) f4assignDouble(b->amount, amount);
  SetFieldText(b->cuscod, FieldBytes(f->supcod));
  SetFieldText(b->depcod, FieldBytes(f->depcod));
  const bool cheque = entry.separate;
  if (RunSubScreen(*form, cheque ? kPaymentChequeScreen : kPaymentRecordScreen,
                   cheque ? kLayoutPaymentCheque : kLayoutPaymentRecord, nullptr, 1, nullptr, nullptr, 0) != 1)
    return 0;
  entry.bankRecord.assign(d4record(db->BKTRN_data), static_cast<size_t>(d4recWidth(db->BKTRN_data)));
  return 1;
}

namespace {

// Leaving a payment that pays nothing for what it settles: its documents
// given back, or the payment lines to pay them.
int LeavingPayment(CallbackCall& call, bool fromPayments) {
  CApDocForm* form = FormOf(call);
  if (form == nullptr || form->Kind() != kApPayment || !ApPaymentPaysNothing(form->db)) return 1;
  return LeavePayingDocumentThatPaysNothing(form, fromPayments, kAskGiveBackPaid, "RCVCQ", [form] {
    if (GiveBackPaymentDocuments(form->db) != 1) return 0;
    form->RequestRedisplay();
    return 1;
  });
}

}  // namespace

int LeavingPaidDocuments(CallbackCall& call) { return LeavingPayment(call, false); }
int LeavingPaymentLines(CallbackCall& call) { return LeavingPayment(call, true); }

}  // namespace apcheque
