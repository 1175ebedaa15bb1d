/*
 * Checks a payment line while it is being typed, before anything is stored. Choosing the type
 * settles whether payments are banked cheques, checking the number then looks it up in the bank
 * file, and the amount still open follows from the document and the cheque together. These steps
 * are tied by the entry's flags and by the BKTRN buffer, which the number check leaves on the
 * found cheque or on a blank one prepared for typing. They must therefore run in that order.
 */
#include "receivables/arpayentry.h"

#include <cstdio>
#include <cstring>

#include "base/messages.h"
#include "base/rounding.h"
#include "base/textutil.h"
#include "data/company.h"
#include "data/runno.h"
#include "qvtable_artrn.h"
#include "qvtable_bktrn.h"
#include "qvtable_isrun.h"
#include "receivables/arsettle.h"
#include "stock/pickcells.h"
#include "stock/stockio.h"

namespace {

// BKTRN on the cheque of a payment number (tag 3), or false with the
// buffer and the table's place as they were.
bool SeekPayment(CQVData* db, const std::string& number) {
  DATA4* bank = UseBKTRN(*db);
  if (bank == nullptr) return false;
  TAG4* tag = d4tagSelected(bank);
  const long rec = d4recNo(bank);
  // The buffer may hold details typed but not yet saved, and the seek would overwrite them.
  const std::string keep(d4record(bank), static_cast<size_t>(d4recWidth(bank)));
  SelectBKTRN3(*db);
  const bool found = d4seekN(bank, number.data(), 12) == 0;
  d4tagSelect(bank, tag);
  if (!found) {
    // The record is fetched first and the kept bytes are copied over it after, because fetching
    // refills the buffer. The range test covers a table with no current record.
    if (rec >= 1 && rec <= d4recCount(bank)) d4go(bank, rec);
    std::memcpy(d4record(bank), keep.data(), keep.size());
  }
  return found;
}

}  // namespace

bool ChooseArPaymentType(CQVData* db, const std::string& type, ArPayEntry* entry, std::string* number) {
  DATA4* run = UseISRUN(*db);
  if (run == nullptr || entry == nullptr) return false;
  const long rec = d4recNo(run);
  TAG4* tag = d4tagSelected(run);
  const std::string code = PadText(type, 2);
  const bool found = SeekRunningNumber(db, code.c_str(), "ZR") == 0;
  if (found) {
    ISRUN_FLD* r = GetFldISRUN(*db);
    const char c = f4ptr(r->srv_vattyp)[0];
    entry->type = code;
    entry->banked = c == 'Y' || c == 'T';
    entry->bank = FieldBytes(r->shortnam).substr(0, 2);
    entry->newCheque = false;
    entry->existing = false;
    entry->bankRecord.clear();
    if (number != nullptr) {
      std::string n = PadText(*number, 12);
      // The first two characters become the type. For a type AB that is not banked, the document
      // IV00000123 gives the number ABIV00000123.
      n.replace(0, 2, code);
      if (!entry->banked) n.replace(2, 10, FieldBytes(GetFldARTRN(*db)->docnum).substr(0, 10));
      *number = n;
    }
  }
  // The place in the running numbers is put back whether or not the type was found. When it was
  // not, entry and number are left as they came.
  d4tagSelect(run, tag);
  if (rec >= 1 && rec <= d4recCount(run)) d4go(run, rec);
  return found;
}

double ArAmountToSettle(CQVData* db, bool receiptForm, const ArPayEntry& entry) {
  ARTRN_FLD* f = GetFldARTRN(*db);
  double left = receiptForm ? f4double(f->ivcamt) - f4double(f->netamt) : f4double(f->cshrcv);
  RoundAmount(&left);
  if (entry.banked && db->BKTRN_data != nullptr) {
    BKTRN_FLD* b = GetFldBKTRN(*db);
    // Nothing of a new cheque has been applied yet, so its open amount starts as its full amount.
    // Only the buffer changes.
    if (entry.newCheque) f4assignDouble(b->remamt, f4double(b->amount));
    double open = f4double(b->remamt);
    RoundAmount(&open);
    // The smaller amount wins. With 1000 to settle, 400 received and 250 left on the cheque, the
    // line may take 250 and not 600.
    if (open < left) left = open;
  }
  return left;
}

int CheckArPaymentNumber(CQVData* db, ArPayEntry* entry, const std::string& typed) {
  DATA4* bank = UseBKTRN(*db);
  if (bank == nullptr || entry == nullptr) return 0;
  BKTRN_FLD* b = GetFldBKTRN(*db);
  const std::string number = PadText(typed, 12);
  const std::string shown = TrimmedRight(number);
  // The flags are cleared before the checks, so a refused number does not keep the state of the
  // one typed before.
  entry->newCheque = false;
  entry->existing = false;
  // The first two characters are the payment type, so a number that is blank after them names no
  // payment.
  if (IsBlank(number.substr(2))) {
    ShowErrorBox(kMsgNotOnFile, shown.c_str());
    return 0;
  }
  const bool used = SeekPayment(db, number);
  if (!entry->banked) {
    if (used) {
      ShowErrorBox(kMsgPaymentNumberInUse, shown.c_str());
      return 0;
    }
    ARTRN_FLD* f = GetFldARTRN(*db);
    d4blank(bank);
    SetFieldText(b->chqnum, number);
    SetFieldText(b->chqdat, IsBlank(FieldBytes(f->docdat)) ? FieldBytes(f->duedat) : FieldBytes(f->docdat));
    return 1;
  }
  if (!used) {
    d4blank(bank);
    SetFieldText(b->chqnum, number);
    SetFieldText(b->chqdat, WorkingDate());
    entry->newCheque = true;
    return 1;
  }
  // A cheque received before pays this document too while part of it is
  // left; one used up (or not a received cheque) cannot be taken twice.
  double open = f4double(b->remamt);
  RoundAmount(&open);
  if (FieldBytes(b->refdoc)[0] != '~' || open <= 0 || FieldBytes(b->chqnum)[0] == '*') {
    ShowErrorBox(kMsgPaymentNumberInUse, shown.c_str());
    return 0;
  }
  // The buffer stays on this cheque, and ArAmountToSettle reads its open amount from there.
  entry->existing = true;
  return 1;
}

int CheckArReceivedAmount(double amount, double toSettle) {
  // Both amounts are rounded before comparing, so that a trace of binary fraction does not refuse
  // an exact payment. With 250.00 open, 250.00 passes and 250.01 is refused.
  RoundAmount(&amount);
  RoundAmount(&toSettle);
  if (CompareAmounts(amount, 0) == 0) {
    ShowErrorBox(kMsgZeroAmount);
    return 0;
  }
  if (CompareAmounts(amount, toSettle) > 0) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", toSettle);
    ShowErrorBox(kMsgAmountAboveOpen, text);
    return 0;
  }
  return 1;
}
