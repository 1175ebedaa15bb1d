#include "ledger/bkrchq.h"

#include <string>
#include <vector>

#include "base/messages.h"
#include "data/actlog.h"
#include "data/periods.h"
#include "data/qvdata.h"
#include "data/recordlock.h"
#include "data/runno.h"
#include "ledger/bank.h"
#include "ledger/bankrecord.h"
#include "ledger/bkdep.h"
#include "ledger/journal.h"
#include "ledger/posting.h"
#include "qvtables.h"

using namespace bankrec;

namespace {

constexpr int kMsgChequeNotEditable = 7002;

// Statuses whose followed cheques count in the customer's cheque balance.
bool OnHandStatus(const std::string& status) { return status == "00" || status == "01" || status == "02"; }

bool Followed(DATA4* bktrn) { return Num(bktrn, "REMAMT") != -1 && !Blank(Get(bktrn, "CUSCOD")); }

// The command's starting status (and amount) checked by the status machine;
// the refusal shown.
bool Allowed(DATA4* bktrn, int command) {
  const int refusal = ChequeCommandRefusal("QR", command, Get(bktrn, "CHQSTAT").c_str(), Num(bktrn, "REMAMT"),
                                           Num(bktrn, "REMCUT"), Get(bktrn, "BNKCOD").c_str());
  if (refusal != 0) ShowErrorBox(refusal);
  return refusal == 0;
}

// The cheque's record locked and read again into the buffer.
bool HoldCheque(DATA4* bktrn, long rec) {
  return rec > 0 && LockRecord(bktrn, 0) == 0 && d4go(bktrn, rec) == 0 && !d4deleted(bktrn);
}

// The customer of the cheque in the buffer found and locked; shows 4053
// when it cannot be. ARMAS is left on the customer.
bool HoldCustomer(CQVData* db, DATA4* bktrn, bool quiet = false) {
  DATA4* armas = UseARMAS(*db);
  const std::string customer = Get(bktrn, "CUSCOD");
  if (armas != nullptr && SeekOn(armas, "ARMAS1", customer) && LockRecord(armas, 0) == 0) return true;
  if (!quiet) ShowErrorBox(kMsgCustomerNotLockable, Trimmed(customer).c_str());
  return false;
}

// The held customer's cheque balance moved by delta, in the save.
void MoveBalance(CQVData* db, LedgerSave& save, double delta) {
  DATA4* armas = UseARMAS(*db);
  SetNum(armas, "CHQRCV", Num(armas, "CHQRCV") + delta);
  save.scope().Write(armas, d4recNo(armas));
}

// The cheques method ("ZR") of the cheque's prefix made current for its postings.
void SeekChequeSeries(CQVData* db, DATA4* bktrn) {
  if (SeekRunningNumber(db, Get(bktrn, "CHQNUM").substr(0, 2).c_str(), "ZR") != 0) d4blank(UseISRUN(*db));
}

// The slip the cheque lies on, 0 when none.
long SlipOf(DATA4* bktrn) {
  const std::string slip = Get(bktrn, "REFDOC");
  if (Blank(slip) || slip[0] == '~') return 0;
  const long self = d4recNo(bktrn);
  const long found = FindByNumber(bktrn, Fixed(slip, 12), "BQ", 0);
  d4go(bktrn, self);
  return found;
}

int Finish(LedgerSave& save, DATA4* bktrn, long rec) {
  const int kept = save.Commit();
  if (rec > 0) d4go(bktrn, rec);
  return kept == 1 ? 1 : 0;
}

}  // namespace

bool ChequeFollowed(CQVData* db) { return Followed(UseBKTRN(*db)); }

int AddReceivedCheque(CQVData* db, bool notFollowed) {
  DATA4* bktrn = UseBKTRN(*db);
  if (bktrn == nullptr) return 0;
  const std::string typed = Image(bktrn);
  const std::string number = Get(bktrn, "CHQNUM");
  if (FindByNumber(bktrn, number, "QR", 0) != 0) {
    Restore(bktrn, typed);
    ShowErrorBox(kMsgDuplicateDocument);
    return 0;
  }
  Restore(bktrn, typed);
  Set(bktrn, "BKTRNTYP", "QR");
  Set(bktrn, "TRNDAT", Get(bktrn, "CHQDAT"));
  SetNum(bktrn, "NETAMT", Num(bktrn, "AMOUNT"));
  Set(bktrn, "INOUT", "0");
  Set(bktrn, "CHQSTAT", "00");
  Set(bktrn, "REFDOC", "~");
  Set(bktrn, "REFNUM", "~");
  const bool followed = !notFollowed && !Blank(Get(bktrn, "CUSCOD"));
  SetNum(bktrn, "REMAMT", followed ? Num(bktrn, "AMOUNT") : -1);
  Set(bktrn, "CMPLAPP", followed ? "N" : "Y");
  Set(bktrn, "RCPNUM", number);
  StampBktrnUser(db);
  const std::string ready = Image(bktrn);
  LedgerSave save(db);
  if (followed) {
    if (!HoldCustomer(db, bktrn)) save.Fail();
    else MoveBalance(db, save, Num(bktrn, "AMOUNT"));
  }
  Restore(bktrn, ready);
  if (!save.failed()) save.scope().Append(bktrn);
  if (save.Commit() != 1) {
    Restore(bktrn, typed);
    return 0;
  }
  return 1;
}

int EditReceivedCheque(CQVData* db, const std::string& oldNumber, const std::string& oldDate, double oldAmount) {
  DATA4* bktrn = UseBKTRN(*db);
  if (bktrn == nullptr) return 0;
  const long rec = d4recNo(bktrn);
  const std::string typed = Image(bktrn);
  if (Get(bktrn, "CHQSTAT") == "10") {
    ShowErrorBox(kMsgChequeNotEditable);
    return 0;
  }
  LedgerSave save(db);
  const std::string number = Get(bktrn, "CHQNUM");
  if (Fixed(oldNumber, 12) != number) {
    // The receipt lines that took the cheque follow its new number.
    DATA4* lines = UseARRCPCQ(*db);
    std::vector<long> renumber;
    TAG4* old = d4tagSelected(lines);
    d4tagSelect(lines, d4tag(lines, "ARRCPCQ2"));
    const std::string key = Fixed(oldNumber, 12);
    for (int rc = d4seekN(lines, key.data(), 12); rc == 0 && !d4eof(lines); rc = d4skip(lines, 1)) {
      if (Get(lines, "CHQNUM") != key) break;
      renumber.push_back(d4recNo(lines));
    }
    d4tagSelect(lines, old);
    for (long line : renumber) {
      if (d4go(lines, line) != 0 || LockRecord(lines, 0) != 0 || d4go(lines, line) != 0) {
        save.Fail();
        break;
      }
      Set(lines, "CHQNUM", number);
      if (save.scope().Write(lines, line) != 0) break;
    }
    if (Get(bktrn, "RCPNUM") == key) Set(bktrn, "RCPNUM", number);
  }
  const double amount = Num(bktrn, "AMOUNT");
  const double change = Round2(amount - oldAmount);
  if (Num(bktrn, "REMAMT") >= 0) {
    SetNum(bktrn, "REMAMT", Num(bktrn, "REMAMT") + change);
    SetNum(bktrn, "NETAMT", amount);
    if (change != 0 && Followed(bktrn) && OnHandStatus(Get(bktrn, "CHQSTAT")) && !save.failed()) {
      const std::string image = Image(bktrn);
      if (!HoldCustomer(db, bktrn)) save.Fail();
      else MoveBalance(db, save, change);
      Restore(bktrn, image);
    }
  } else {
    SetNum(bktrn, "NETAMT", amount - Num(bktrn, "CHARGE"));
  }
  if (Fixed(oldDate, 8) != Get(bktrn, "CHQDAT")) {
    const std::string payIn = Get(bktrn, "PAYINDAT");
    Set(bktrn, "TRNDAT", Blank(payIn) ? Get(bktrn, "CHQDAT") : payIn);
  }
  Set(bktrn, "CMPLAPP", Num(bktrn, "REMAMT") <= 0 ? "Y" : "N");
  StampBktrnUser(db);
  if (!save.failed()) save.scope().Write(bktrn, rec);
  if (save.Commit() != 1) {
    d4go(bktrn, rec);
    Restore(bktrn, typed);
    return 0;
  }
  return 1;
}

int DeleteReceivedCheque(CQVData* db) {
  DATA4* bktrn = UseBKTRN(*db);
  if (bktrn == nullptr) return 0;
  const long rec = d4recNo(bktrn);
  const double amount = Num(bktrn, "AMOUNT");
  const double remaining = Num(bktrn, "REMAMT");
  const std::string status = Get(bktrn, "CHQSTAT");
  if (Round2(remaining) != Round2(amount) && remaining != -1) {
    ShowErrorBox(status[0] == '2' ? kMsgCopyPartlyApplied : kMsgChequePartlyApplied);
    return 0;
  }
  if (status == "10") {
    ShowErrorBox(kMsgChequeClearedNoDelete);
    return 0;
  }
  LedgerSave save(db);
  if (!HoldCheque(bktrn, rec)) save.Fail();
  if (!save.failed() && Followed(bktrn) && OnHandStatus(Get(bktrn, "CHQSTAT"))) {
    const std::string image = Image(bktrn);
    if (!HoldCustomer(db, bktrn)) save.Fail();
    else MoveBalance(db, save, -amount);
    Restore(bktrn, image);
  }
  if (!save.failed()) {
    std::string marked = Get(bktrn, "CHQNUM");
    marked[0] = '*';
    Set(bktrn, "CHQNUM", marked);
    StampBktrnUser(db);
    if (save.scope().Write(bktrn, rec) != 0 || save.scope().Delete(bktrn) != 0) save.Fail();
  }
  return Finish(save, bktrn, rec);
}

int CancelChequePayIn(CQVData* db) {
  DATA4* bktrn = UseBKTRN(*db);
  if (bktrn == nullptr || !Allowed(bktrn, 43005)) return 0;
  const long rec = d4recNo(bktrn);
  if (const long slip = SlipOf(bktrn)) {
    const int rc = TakeChequeOffSlip(db, slip, Get(bktrn, "CHQNUM"));
    d4go(bktrn, rec);
    return rc == 0 ? 1 : 0;
  }
  LedgerSave save(db);
  if (!HoldCheque(bktrn, rec)) {
    save.Fail();
  } else {
    Set(bktrn, "PAYINDAT", "");
    Set(bktrn, "BNKACC", "");
    Set(bktrn, "CHQSTAT", "00");
    Set(bktrn, "REFDOC", "~");
    Set(bktrn, "TRNDAT", Get(bktrn, "CHQDAT"));
    save.scope().Write(bktrn, rec);
  }
  return Finish(save, bktrn, rec);
}

int CancelChequeClearing(CQVData* db) {
  DATA4* bktrn = UseBKTRN(*db);
  if (bktrn == nullptr || !Allowed(bktrn, 43006)) return 0;
  if (v_datprd(Get(bktrn, "TRNDAT").c_str()) != 1 || !BankVoucherChangeable(db)) return 0;
  const long rec = d4recNo(bktrn);
  if (const long slip = SlipOf(bktrn)) {
    // Off the slip, whose voucher is made again without it.
    const int rc = TakeChequeOffSlip(db, slip, Get(bktrn, "CHQNUM"));
    d4go(bktrn, rec);
    return rc == 0 ? 1 : 0;
  }
  LedgerSave save(db);
  if (!HoldCheque(bktrn, rec) || SetReceivedChequeCleared(db, -1, nullptr, nullptr) != 1) save.Fail();
  if (!save.failed()) {
    Set(bktrn, "PAYINDAT", "");
    Set(bktrn, "BNKACC", "");
    // What was posted to income is outstanding again.
    SetNum(bktrn, "REMAMT", Num(bktrn, "REMAMT") + Num(bktrn, "REMCUT"));
    SetNum(bktrn, "REMCUT", 0);
    Set(bktrn, "CHQSTAT", "00");
    Set(bktrn, "TRNDAT", Get(bktrn, "CHQDAT"));
    Set(bktrn, "REFDOC", "~");
    SeekChequeSeries(db, bktrn);
    if (PostReceivedCheque(db) != 1) save.Fail();
    if (!save.failed()) save.scope().Write(bktrn, rec);
  }
  return Finish(save, bktrn, rec);
}

int RecordChequeReturned(CQVData* db, const std::string& returnDate, const std::string& reason,
                         const std::string& bank, const std::string& payInDate) {
  DATA4* bktrn = UseBKTRN(*db);
  if (bktrn == nullptr || !Allowed(bktrn, 43007)) return 0;
  const long rec = d4recNo(bktrn);
  LedgerSave save(db);
  if (!HoldCheque(bktrn, rec)) {
    save.Fail();
    return Finish(save, bktrn, rec);
  }
  const std::string cheque = Image(bktrn);
  // The copy keeps the return; it counts nowhere.
  Set(bktrn, "TRNDAT", returnDate);
  Set(bktrn, "CHQSTAT", "20");
  Set(bktrn, "CMPLAPP", "Y");
  Set(bktrn, "REMARK", Fixed(reason, 50));
  StampBktrnUser(db);
  if (save.scope().Append(bktrn) != 0) return Finish(save, bktrn, rec);
  d4go(bktrn, rec);
  Restore(bktrn, cheque);
  if (!Blank(bank)) Set(bktrn, "BNKACC", Fixed(bank, 2));
  const std::string again = Blank(payInDate) ? returnDate : payInDate;
  Set(bktrn, "PAYINDAT", again);
  Set(bktrn, "TRNDAT", again);
  Set(bktrn, "CHQSTAT", "02");
  StampBktrnUser(db);
  save.scope().Write(bktrn, rec);
  const int rc = Finish(save, bktrn, rec);
  if (rc == 1) ShowInfoBox(kMsgChequeReturnedRecorded);
  return rc;
}

int DeleteChequeReturned(CQVData* db) {
  DATA4* bktrn = UseBKTRN(*db);
  if (bktrn == nullptr || !Allowed(bktrn, 43008)) return 0;
  const long rec = d4recNo(bktrn);
  LedgerSave save(db);
  if (!HoldCheque(bktrn, rec) || save.scope().Delete(bktrn) != 0) save.Fail();
  return Finish(save, bktrn, rec);
}

int PostOutstandingToIncome(CQVData* db) {
  DATA4* bktrn = UseBKTRN(*db);
  if (bktrn == nullptr || v_datprd(Get(bktrn, "TRNDAT").c_str()) != 1 || !Allowed(bktrn, 43009)) return 0;
  const long rec = d4recNo(bktrn);
  LedgerSave save(db);
  if (!HoldCheque(bktrn, rec)) save.Fail();
  if (!save.failed() && !Blank(Get(bktrn, "CUSCOD"))) {
    const std::string image = Image(bktrn);
    if (!HoldCustomer(db, bktrn, true)) save.Fail();
    Restore(bktrn, image);
  }
  if (!save.failed()) {
    SetNum(bktrn, "REMCUT", Num(bktrn, "REMAMT"));
    SetNum(bktrn, "REMAMT", 0);
    Set(bktrn, "CMPLAPP", "Y");
    SeekChequeSeries(db, bktrn);
    if (PostArVoucher(db, kJournalMerge, 12) != 1) save.Fail();
    if (!save.failed()) save.scope().Write(bktrn, rec);
  }
  return Finish(save, bktrn, rec);
}

int CancelOutstandingToIncome(CQVData* db) {
  DATA4* bktrn = UseBKTRN(*db);
  if (bktrn == nullptr || v_datprd(Get(bktrn, "TRNDAT").c_str()) != 1 || !Allowed(bktrn, 43010)) return 0;
  const long rec = d4recNo(bktrn);
  LedgerSave save(db);
  if (!HoldCheque(bktrn, rec)) save.Fail();
  if (!save.failed() && !Blank(Get(bktrn, "CUSCOD"))) {
    const std::string image = Image(bktrn);
    if (!HoldCustomer(db, bktrn, true)) save.Fail();
    Restore(bktrn, image);
  }
  if (!save.failed()) {
    SetNum(bktrn, "REMAMT", Num(bktrn, "REMCUT"));
    SetNum(bktrn, "REMCUT", 0);
    Set(bktrn, "CMPLAPP", "N");
    // The cheque's voucher made again without the income lines.
    SeekChequeSeries(db, bktrn);
    const bool onSlip = SlipOf(bktrn) != 0;
    if (onSlip ? PostArVoucher(db, kJournalDelete, 4) != 1 : PostReceivedCheque(db) != 1) save.Fail();
    if (!save.failed()) save.scope().Write(bktrn, rec);
  }
  return Finish(save, bktrn, rec);
}

int WriteOffCheque(CQVData* db, const std::string& date) {
  DATA4* bktrn = UseBKTRN(*db);
  if (bktrn == nullptr || !Allowed(bktrn, 43011)) return 0;
  const long rec = d4recNo(bktrn);
  LedgerSave save(db);
  if (!HoldCheque(bktrn, rec)) save.Fail();
  const bool followed = !save.failed() && Followed(bktrn);
  const double amount = Num(bktrn, "AMOUNT");
  if (followed) {
    const std::string image = Image(bktrn);
    if (!HoldCustomer(db, bktrn)) save.Fail();
    else MoveBalance(db, save, -amount);
    Restore(bktrn, image);
  }
  if (!save.failed()) {
    Set(bktrn, "TRNDAT", date);
    // A followed cheque settles its receipts as if it had cleared.
    if (followed && Round2(Num(bktrn, "REMAMT")) != Round2(amount) && ApplyReceivedChequeClearing(db, 1) != 1)
      save.Fail();
  }
  if (!save.failed()) {
    Set(bktrn, "CHQSTAT", "21");
    Set(bktrn, "BNKACC", "");
    SeekChequeSeries(db, bktrn);
    if (PostReceivedCheque(db) != 1) save.Fail();
    if (!save.failed()) save.scope().Write(bktrn, rec);
  }
  return Finish(save, bktrn, rec);
}

int CancelChequeWriteOff(CQVData* db) {
  DATA4* bktrn = UseBKTRN(*db);
  if (bktrn == nullptr || !Allowed(bktrn, 43012)) return 0;
  const long rec = d4recNo(bktrn);
  LedgerSave save(db);
  if (!HoldCheque(bktrn, rec)) save.Fail();
  const bool followed = !save.failed() && Followed(bktrn);
  const double amount = Num(bktrn, "AMOUNT");
  if (followed) {
    const std::string image = Image(bktrn);
    if (!HoldCustomer(db, bktrn)) save.Fail();
    else MoveBalance(db, save, amount);
    Restore(bktrn, image);
    if (!save.failed() && Round2(Num(bktrn, "REMAMT")) != Round2(amount) && ApplyReceivedChequeClearing(db, -1) != 1)
      save.Fail();
  }
  if (!save.failed()) {
    Set(bktrn, "CHQSTAT", "00");
    Set(bktrn, "TRNDAT", Get(bktrn, "CHQDAT"));
    Set(bktrn, "BNKACC", "");
    SeekChequeSeries(db, bktrn);
    if (PostReceivedCheque(db) != 1) save.Fail();
    if (!save.failed()) save.scope().Write(bktrn, rec);
  }
  return Finish(save, bktrn, rec);
}
