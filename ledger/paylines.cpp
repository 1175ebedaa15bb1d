#include "ledger/paylines.h"

#include "base/textutil.h"
#include "data/company.h"
#include "data/qvdata.h"
#include "data/runno.h"
#include "forms/screendef.h"
#include "ledger/bankrecord.h"
#include "qvtable_isrun.h"
using namespace bankrec;

std::string PaymentMethodText(CQVData* db, const std::string& chequeNumber, const std::string& bankAccount) {
  const std::string method = PadText(chequeNumber, 2).substr(0, 2);
  if (db == nullptr || IsBlank(method) || method == "??") return std::string();
  DATA4* isrun = UseISRUN(*db);
  if (isrun == nullptr) return std::string();
  ISRUN_FLD* rf = GetFldISRUN(*db);
  // A grid draws its rows while a form may stand on a method or hold a typed
  // one: everything of the table goes back as it was.
  TAG4* tag = d4tagSelected(isrun);
  const long rec = d4recNo(isrun);
  const std::string image = Image(isrun);
  std::string name;
  std::string bank = Trimmed(bankAccount);
  if (SeekRunningNumber(db, method.c_str(), "ZP") == 0) {
    const bool english = SessionLanguage() == 'E';
    name = Trimmed(FieldBytes(d4field(isrun, english ? "POSDES2" : "POSDES")));
    if (name.empty()) name = Trimmed(FieldBytes(d4field(isrun, english ? "POSDES" : "POSDES2")));
    if (bank.empty()) bank = Trimmed(FieldBytes(rf->shortnam).substr(0, 2));
  }
  d4tagSelect(isrun, tag);
  if (rec > 0 && rec <= d4recCount(isrun)) d4go(isrun, rec);
  Restore(isrun, image);
  if (error4code(&db->cb4) < 0) error4set(&db->cb4, 0);
  if (name.empty()) name = method;
  return bank.empty() ? name : name + " " + bank;
}

int w_paidtyp(CallbackCall& call) {
  CQVData* db = call.form != nullptr ? call.form->db : nullptr;
  DATA4* lines = db != nullptr ? db->APRCPCQ_data : nullptr;
  if (lines == nullptr) return 1;
  const std::string number = FieldBytes(d4field(lines, "CHQNUM"));
  // The line's own cheque record only: a relation left on another line's
  // cheque names no bank of this one.
  DATA4* bktrn = db->BKTRN_data;
  const std::string bank = bktrn != nullptr && FieldBytes(d4field(bktrn, "CHQNUM")) == number
                               ? FieldBytes(d4field(bktrn, "BNKACC"))
                               : std::string();
  const std::string text = PaymentMethodText(db, number, bank);
  if (call.text != nullptr) *call.text = text;
  if (call.field != nullptr && db->ISFLD_data != nullptr && f4data(call.field) == db->ISFLD_data)
    f4assignN(call.field, text.data(), text.size());
  return 1;
}

const CallbackEntry kPaymentLineCallbacks[] = {
    {"w_paidtyp", &w_paidtyp},
    {nullptr, nullptr},
};
