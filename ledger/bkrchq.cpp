/*
 * Carries out the commands on cheque records in BKTRN, received ("QR") and paid ("QP"): entering,
 * editing and deleting them, and moving them between statuses. A status command first asks the
 * status machine, then opens a LedgerSave, locks and rereads the cheque, changes the buffer, posts
 * the voucher again where the step affects it, writes the record and commits. The partner's cheque
 * balance moves in the same save, so cheque and balance are kept or dropped together. The shared
 * state is the current BKTRN record and its buffer: helpers that look elsewhere work between an
 * Image and a Restore, or go back to the cheque's record number.
 */
#include "ledger/bkrchq.h"

#include <string>
#include <vector>

#include "base/messages.h"
#include "base/textutil.h"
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
#include "qvtable_apmas.h"
#include "qvtable_aprcpcq.h"
#include "qvtable_armas.h"
#include "qvtable_arrcpcq.h"
#include "qvtable_bktrn.h"
#include "qvtable_isrun.h"
using namespace bankrec;

namespace {

// Refuses an edit while the cheque's status is "10".
constexpr int kMsgChequeNotEditable = 7002;

// What differs between the received and the paid cheques: the partner's
// file, its cheque balance and the refusal of its lock.
struct Side {
  // Serves both as the BKTRNTYP of new records and as the type under which a cheque number is
  // looked up.
  const char* kind;
  DATA4* (*use)(CQVData&);
  const char* tag;
  // Name of the field in the partner's file that MoveBalance adds to.
  const char* balance;
  int lockMessage;
};
// Functions tell the sides apart by address (&side == &kPaid), so pass these two objects
// themselves; a copy of kPaid would be handled as a received cheque.
const Side kReceived{"QR", &UseARMAS, "ARMAS1", "CHQRCV", kMsgCustomerNotLockable};
const Side kPaid{"QP", &UseAPMAS, "APMAS1", "CHQPAY", kMsgSupplierNotLockable};

// REMAMT of exactly -1 is the mark of a cheque that is not followed, not an amount. A cheque
// without a partner is not followed either, whatever its REMAMT.
bool Followed(DATA4* bktrn) {
  return f4double(d4field(bktrn, "REMAMT")) != -1 && !IsBlank(FieldBytes(d4field(bktrn, "CUSCOD")));
}

// Whether the cheque in the buffer counts in its partner's cheque balance: a
// customer's followed cheques on hand ("00", "01", "02"), a supplier's
// cheques issued or returned ("05", "02").
bool Counted(const Side& side, DATA4* bktrn) {
  // The answer depends on the status in the buffer at this moment, so callers must choose whether
  // to ask before or after they change CHQSTAT. REMAMT matters on the received side only.
  const std::string status = FieldBytes(d4field(bktrn, "CHQSTAT"));
  if (&side == &kPaid) return !IsBlank(FieldBytes(d4field(bktrn, "CUSCOD"))) && (status == "05" || status == "02");
  return Followed(bktrn) && (status == "00" || status == "01" || status == "02");
}

// The command's starting status (and amount) checked by the status machine;
// the refusal shown.
bool Allowed(const Side& side, DATA4* bktrn, int command) {
  // The status machine answers 0 when the command may run; any other answer is the number of the
  // message to show.
  const int refusal = ChequeCommandRefusal(side.kind, command, FieldBytes(d4field(bktrn, "CHQSTAT")).c_str(),
                                           f4double(d4field(bktrn, "REMAMT")), f4double(d4field(bktrn, "REMCUT")),
                                           FieldBytes(d4field(bktrn, "BNKCOD")).c_str());
  if (refusal != 0) ShowErrorBox(refusal);
  return refusal == 0;
}
bool Allowed(DATA4* bktrn, int command) { return Allowed(kReceived, bktrn, command); }

// The cheque's record locked and read again into the buffer.
bool HoldCheque(DATA4* bktrn, long rec) {
  // The lock is taken before the read, so the values read are ones no other user can still change.
  // A record number of 0 or less and a deleted record both count as failure.
  return rec > 0 && LockRecord(bktrn, 0) == 0 && d4go(bktrn, rec) == 0 && !d4deleted(bktrn);
}

// The partner of the cheque in the buffer found and locked; shows the
// side's refusal when it cannot be (unless quiet). The file is left on it.
bool HoldPartner(const Side& side, CQVData* db, DATA4* bktrn, bool quiet = false) {
  // A partner that is not found and one locked elsewhere give the same refusal. Callers keep an
  // Image of the cheque around this call and restore it afterwards.
  DATA4* file = side.use(*db);
  const std::string code = FieldBytes(d4field(bktrn, "CUSCOD"));
  if (file != nullptr && SeekOn(file, side.tag, code) && LockRecord(file, 0) == 0) return true;
  if (!quiet) ShowErrorBox(side.lockMessage, Trimmed(code).c_str());
  return false;
}
bool HoldCustomer(CQVData* db, DATA4* bktrn, bool quiet = false) { return HoldPartner(kReceived, db, bktrn, quiet); }

// The cheque held and, when it has a partner, the partner too (quietly: a
// partner held elsewhere ends the command); false when the save failed.
bool HoldWithPartner(const Side& side, CQVData* db, LedgerSave& save, DATA4* bktrn, long rec) {
  if (!HoldCheque(bktrn, rec)) {
    save.Fail();
    return false;
  }
  // A cheque without a partner needs no second lock and goes on with the cheque alone. The partner
  // is only held here; its balance is not moved.
  if (!IsBlank(FieldBytes(d4field(bktrn, "CUSCOD")))) {
    const std::string image = Image(bktrn);
    if (!HoldPartner(side, db, bktrn, true)) save.Fail();
    Restore(bktrn, image);
  }
  return !save.failed();
}

// The held partner's cheque balance moved by delta, in the save.
void MoveBalance(const Side& side, CQVData* db, LedgerSave& save, double delta) {
  // Works on whichever partner record is current, so HoldPartner must have succeeded just before.
  // With a balance of 1000 and a delta of -250 the partner is written with 750.
  DATA4* file = side.use(*db);
  AssignAmount(d4field(file, side.balance), f4double(d4field(file, side.balance)) + delta);
  save.scope().Write(file, d4recNo(file));
}
void MoveBalance(CQVData* db, LedgerSave& save, double delta) { MoveBalance(kReceived, db, save, delta); }

// The partner's balance moved by delta when the cheque counts; the save fails
// when the partner cannot be held.
void MoveCountedBalance(const Side& side, CQVData* db, LedgerSave& save, DATA4* bktrn, double delta) {
  // A cheque that does not count is no failure: the save goes on and no partner is locked. After
  // an earlier failure nothing is done, so callers may call this without testing the save first.
  if (save.failed() || !Counted(side, bktrn)) return;
  const std::string image = Image(bktrn);
  if (!HoldPartner(side, db, bktrn)) save.Fail();
  else MoveBalance(side, db, save, delta);
  Restore(bktrn, image);
}

// The slip the cheque lies on, 0 when none.
long SlipOf(DATA4* bktrn) {
  const std::string slip = FieldBytes(d4field(bktrn, "REFDOC"));
  // AddCheque and the cancelling commands put "~" in REFDOC for a received cheque that lies on no
  // slip, so it must not be looked up as a slip number.
  if (IsBlank(slip) || slip[0] == '~') return 0;
  const long self = d4recNo(bktrn);
  // Slips are BKTRN records too, of type "BQ", so this search moves the file off the cheque and
  // the next line goes back to it.
  const long found = FindByNumber(bktrn, PadText(slip, 12), "BQ", 0);
  d4go(bktrn, self);
  return found;
}

int Finish(LedgerSave& save, DATA4* bktrn, long rec) {
  // Failed saves end here as well. Going to the record after the commit leaves the file on the
  // cheque whatever the outcome, and any answer from Commit other than 1 becomes 0.
  const int kept = save.Commit();
  if (rec > 0) d4go(bktrn, rec);
  return kept == 1 ? 1 : 0;
}

}  // namespace

bool ChequeFollowed(CQVData* db) { return Followed(UseBKTRN(*db)); }

namespace {

int AddCheque(const Side& side, CQVData* db, bool notFollowed) {
  DATA4* bktrn = UseBKTRN(*db);
  if (bktrn == nullptr) return 0;
  BKTRN_FLD* bf = GetFldBKTRN(*db);
  const bool paid = &side == &kPaid;
  // The buffer holds the typed cheque, not yet a record. The duplicate search moves through the
  // same file, so the entry is set aside and put back before it is used.
  const std::string typed = Image(bktrn);
  const std::string number = FieldBytes(bf->chqnum);
  if (FindByNumber(bktrn, number, side.kind, 0) != 0) {
    Restore(bktrn, typed);
    ShowErrorBox(kMsgDuplicateDocument);
    return 0;
  }
  Restore(bktrn, typed);
  SetFieldText(bf->bktrntyp, side.kind);
  // Until the cheque is paid in or cleared, its transaction date is the cheque date; the
  // cancelling commands return it to that.
  SetFieldText(bf->trndat, FieldBytes(bf->chqdat));
  AssignAmount(bf->netamt, f4double(bf->amount));
  SetFieldText(bf->inout, paid ? "1" : "0");
  SetFieldText(bf->chqstat, paid ? "05" : "00");
  if (!paid) {
    SetFieldText(bf->refdoc, "~");
    SetFieldText(bf->refnum, "~");
  }
  // For an amount of 500, a followed cheque starts with REMAMT 500 and CMPLAPP "N". One not
  // followed, or without a partner, gets -1 and "Y".
  const bool followed = !notFollowed && !IsBlank(FieldBytes(bf->cuscod));
  AssignAmount(bf->remamt, followed ? f4double(bf->amount) : -1);
  SetFieldText(bf->cmplapp, followed ? "N" : "Y");
  // RCPNUM starts as the cheque's own number; EditCheque renames it only while it still equals the
  // old number.
  SetFieldText(bf->rcpnum, number);
  StampBktrnUser(db);
  LedgerSave save(db);
  // CHQSTAT and REMAMT must already be set, since they decide whether the cheque counts.
  MoveCountedBalance(side, db, save, bktrn, f4double(bf->amount));
  if (!save.failed()) save.scope().Append(bktrn);
  if (save.Commit() != 1) {
    // Gives the user's entry back without the fields filled in above, so it can be corrected and
    // saved again.
    Restore(bktrn, typed);
    return 0;
  }
  return 1;
}

// On entry the buffer already holds the edited values; the old number, date and amount come as
// arguments because the changes are worked out against them.
int EditCheque(const Side& side, CQVData* db, const std::string& oldNumber, const std::string& oldDate,
               double oldAmount) {
  DATA4* bktrn = UseBKTRN(*db);
  if (bktrn == nullptr) return 0;
  const bool paid = &side == &kPaid;
  const long rec = d4recNo(bktrn);
  const std::string typed = Image(bktrn);
  if (paid && FieldBytes(d4field(bktrn, "BNKCOD")) == "--") {
    ShowErrorBox(kMsgWithdrawChequeLocked);
    return 0;
  }
  if (FieldBytes(d4field(bktrn, "CHQSTAT")) == "10") {
    ShowErrorBox(kMsgChequeNotEditable);
    return 0;
  }
  LedgerSave save(db);
  const std::string number = FieldBytes(d4field(bktrn, "CHQNUM"));
  // CHQNUM is compared at its full width of 12, so trailing blanks alone do not look like a new
  // number.
  if (PadText(oldNumber, 12) != number) {
    // The receipt or payment lines that took the cheque follow its new number.
    DATA4* lines = paid ? UseAPRCPCQ(*db) : UseARRCPCQ(*db);
    // The record numbers are collected before anything is changed: CHQNUM is the key being walked,
    // and rewriting it inside the loop would move lines out from under the skip.
    std::vector<long> renumber;
    TAG4* old = d4tagSelected(lines);
    d4tagSelect(lines, d4tag(lines, paid ? "APRCPCQ2" : "ARRCPCQ2"));
    const std::string key = PadText(oldNumber, 12);
    for (int rc = d4seekN(lines, key.data(), 12); rc == 0 && !d4eof(lines); rc = d4skip(lines, 1)) {
      if (FieldBytes(d4field(lines, "CHQNUM")) != key) break;
      renumber.push_back(d4recNo(lines));
    }
    d4tagSelect(lines, old);
    for (long line : renumber) {
      // Goes to the line, locks it, then goes to it again so that the new number is put on the
      // contents as they stand under the lock.
      if (d4go(lines, line) != 0 || LockRecord(lines, 0) != 0 || d4go(lines, line) != 0) {
        save.Fail();
        break;
      }
      SetFieldText(d4field(lines, "CHQNUM"), number);
      if (save.scope().Write(lines, line) != 0) break;
    }
    if (FieldBytes(d4field(bktrn, "RCPNUM")) == key) SetFieldText(d4field(bktrn, "RCPNUM"), number);
  }
  // If 1000 becomes 1200 while 400 is outstanding, the change is 200: REMAMT becomes 600, so the
  // 600 already used stays used, and NETAMT becomes 1200.
  const double amount = f4double(d4field(bktrn, "AMOUNT"));
  const double change = RoundedAmount(amount - oldAmount);
  if (f4double(d4field(bktrn, "REMAMT")) >= 0) {
    AssignAmount(d4field(bktrn, "REMAMT"), f4double(d4field(bktrn, "REMAMT")) + change);
    AssignAmount(d4field(bktrn, "NETAMT"), amount);
  } else {
    // A cheque that is not followed keeps its -1, and its net amount is the amount less the
    // charge: 1200 with a charge of 15 gives 1185.
    AssignAmount(d4field(bktrn, "NETAMT"), amount - f4double(d4field(bktrn, "CHARGE")));
  }
  // Only the difference goes to the partner, whose balance already contains the old amount.
  if (change != 0) MoveCountedBalance(side, db, save, bktrn, change);
  if (PadText(oldDate, 8) != FieldBytes(d4field(bktrn, "CHQDAT"))) {
    const std::string payIn = FieldBytes(d4field(bktrn, "PAYINDAT"));
    // A received cheque with a pay-in date keeps that as its transaction date when the cheque date
    // is edited; otherwise the new cheque date is taken.
    SetFieldText(d4field(bktrn, "TRNDAT"), paid || IsBlank(payIn) ? FieldBytes(d4field(bktrn, "CHQDAT")) : payIn);
  }
  // The -1 of a cheque that is not followed also gives "Y" here, in line with AddCheque.
  SetFieldText(d4field(bktrn, "CMPLAPP"), f4double(d4field(bktrn, "REMAMT")) <= 0 ? "Y" : "N");
  StampBktrnUser(db);
  if (!save.failed()) save.scope().Write(bktrn, rec);
  if (save.Commit() != 1) {
    // Going to the record first puts the file back on the cheque; restoring then brings the user's
    // typed values back over what was read.
    d4go(bktrn, rec);
    Restore(bktrn, typed);
    return 0;
  }
  return 1;
}

int DeleteCheque(const Side& side, CQVData* db) {
  DATA4* bktrn = UseBKTRN(*db);
  if (bktrn == nullptr) return 0;
  BKTRN_FLD* bf = GetFldBKTRN(*db);
  const bool paid = &side == &kPaid;
  const long rec = d4recNo(bktrn);
  const double amount = f4double(bf->amount);
  const double remaining = f4double(bf->remamt);
  const std::string status = FieldBytes(bf->chqstat);
  // The first matching reason wins. An amount of 1000 with 400 outstanding has been partly used
  // and is refused; 1000 outstanding, or the -1 of a cheque not followed, passes this test.
  int refusal = 0;
  if (paid && (status == "20" || status == "22")) refusal = kMsgCopyPartlyApplied;
  else if (paid && FieldBytes(bf->bnkcod) == "--")
    refusal = kMsgWithdrawChequeLocked;
  else if (RoundedAmount(remaining) != RoundedAmount(amount) && remaining != -1)
    refusal = status[0] == '2' ? kMsgCopyPartlyApplied : kMsgChequePartlyApplied;
  else if (status == "10") refusal = kMsgChequeClearedNoDelete;
  if (refusal != 0) {
    ShowErrorBox(refusal);
    return 0;
  }
  LedgerSave save(db);
  if (!HoldCheque(bktrn, rec)) save.Fail();
  // Taken off while the buffer still shows the status under which the cheque was counted.
  MoveCountedBalance(side, db, save, bktrn, -amount);
  if (!save.failed()) {
    std::string marked = FieldBytes(bf->chqnum);
    // The first character of the number is overwritten before deletion, so "A100" becomes "*100"
    // and the deleted record no longer carries the number of a live cheque.
    marked[0] = '*';
    SetFieldText(bf->chqnum, marked);
    StampBktrnUser(db);
    if (save.scope().Write(bktrn, rec) != 0 || save.scope().Delete(bktrn) != 0) save.Fail();
  }
  return Finish(save, bktrn, rec);
}

}  // namespace

int AddReceivedCheque(CQVData* db, bool notFollowed) { return AddCheque(kReceived, db, notFollowed); }
int EditReceivedCheque(CQVData* db, const std::string& oldNumber, const std::string& oldDate, double oldAmount) {
  return EditCheque(kReceived, db, oldNumber, oldDate, oldAmount);
}
int DeleteReceivedCheque(CQVData* db) { return DeleteCheque(kReceived, db); }
int AddPaidCheque(CQVData* db, bool notFollowed) { return AddCheque(kPaid, db, notFollowed); }
int EditPaidCheque(CQVData* db, const std::string& oldNumber, const std::string& oldDate, double oldAmount) {
  return EditCheque(kPaid, db, oldNumber, oldDate, oldAmount);
}
int DeletePaidCheque(CQVData* db) { return DeleteCheque(kPaid, db); }

int CancelChequePayIn(CQVData* db) {
  DATA4* bktrn = UseBKTRN(*db);
  if (bktrn == nullptr || !Allowed(bktrn, 43005)) return 0;
  BKTRN_FLD* bf = GetFldBKTRN(*db);
  const long rec = d4recNo(bktrn);
  // For a cheque on a slip the work is left to TakeChequeOffSlip, and no save is opened here. It
  // answers 0 for success, which is turned into this function's 1.
  if (const long slip = SlipOf(bktrn)) {
    const int rc = TakeChequeOffSlip(db, slip, FieldBytes(bf->chqnum));
    d4go(bktrn, rec);
    return rc == 0 ? 1 : 0;
  }
  LedgerSave save(db);
  if (!HoldCheque(bktrn, rec)) {
    save.Fail();
  } else {
    // Undoes the pay-in of a cheque on no slip. No voucher is posted and the partner's balance is
    // not touched.
    SetFieldText(bf->payindat, "");
    SetFieldText(bf->bnkacc, "");
    SetFieldText(bf->chqstat, "00");
    SetFieldText(bf->refdoc, "~");
    SetFieldText(bf->trndat, FieldBytes(bf->chqdat));
    save.scope().Write(bktrn, rec);
  }
  return Finish(save, bktrn, rec);
}

int CancelChequeClearing(CQVData* db) {
  DATA4* bktrn = UseBKTRN(*db);
  if (bktrn == nullptr || !Allowed(bktrn, 43006)) return 0;
  BKTRN_FLD* bf = GetFldBKTRN(*db);
  // The transaction date must pass the period check and the voucher must be changeable before
  // anything is locked or altered.
  if (v_datprd(FieldBytes(bf->trndat).c_str()) != 1 || !BankVoucherChangeable(db)) return 0;
  const long rec = d4recNo(bktrn);
  if (const long slip = SlipOf(bktrn)) {
    // Off the slip, whose voucher is made again without it.
    const int rc = TakeChequeOffSlip(db, slip, FieldBytes(bf->chqnum));
    d4go(bktrn, rec);
    return rc == 0 ? 1 : 0;
  }
  LedgerSave save(db);
  // The clearing is undone while the cheque still has its cleared status and amounts; the fields
  // are reset only after that succeeds.
  if (!HoldCheque(bktrn, rec) || SetReceivedChequeCleared(db, -1, nullptr, nullptr) != 1) save.Fail();
  if (!save.failed()) {
    SetFieldText(bf->payindat, "");
    SetFieldText(bf->bnkacc, "");
    // What was posted to income is outstanding again.
    AssignAmount(bf->remamt, f4double(bf->remamt) + f4double(bf->remcut));
    // With REMAMT 0 and REMCUT 40, the line above makes REMAMT 40, and only then may REMCUT be
    // emptied.
    AssignAmount(bf->remcut, 0);
    SetFieldText(bf->chqstat, "00");
    SetFieldText(bf->trndat, FieldBytes(bf->chqdat));
    SetFieldText(bf->refdoc, "~");
    SeekChequeSeries(db);
    // Posted after the fields are back to their uncleared values. Any answer but 1 fails the save,
    // and the cheque is then not written.
    if (PostReceivedCheque(db) != 1) save.Fail();
    if (!save.failed()) save.scope().Write(bktrn, rec);
  }
  return Finish(save, bktrn, rec);
}

int RecordChequeReturned(CQVData* db, const std::string& returnDate, const std::string& reason,
                         const std::string& bank, const std::string& payInDate) {
  // One return leaves two records: an appended copy with status "20", the return date and the
  // reason, and the cheque itself, which goes on with status "02".
  DATA4* bktrn = UseBKTRN(*db);
  if (bktrn == nullptr || !Allowed(bktrn, 43007)) return 0;
  const long rec = d4recNo(bktrn);
  LedgerSave save(db);
  if (!HoldCheque(bktrn, rec)) {
    save.Fail();
    return Finish(save, bktrn, rec);
  }
  // Kept because the same buffer is first turned into the copy; without it the cheque would take
  // over the copy's date, status and remark.
  const std::string cheque = Image(bktrn);
  // The copy keeps the return; it counts nowhere.
  SetFieldText(d4field(bktrn, "TRNDAT"), returnDate);
  SetFieldText(d4field(bktrn, "CHQSTAT"), "20");
  SetFieldText(d4field(bktrn, "CMPLAPP"), "Y");
  SetFieldText(d4field(bktrn, "REMARK"), PadText(reason, 50));
  StampBktrnUser(db);
  if (save.scope().Append(bktrn) != 0) return Finish(save, bktrn, rec);
  // The append leaves the cheque's record, so the file must go back to it before its own values
  // are restored and changed.
  d4go(bktrn, rec);
  Restore(bktrn, cheque);
  if (!IsBlank(bank)) SetFieldText(d4field(bktrn, "BNKACC"), PadText(bank, 2));
  // Without a new pay-in date the return date stands in for it. For a return on 20240310 and a
  // blank pay-in date, PAYINDAT and TRNDAT both become 20240310.
  const std::string again = IsBlank(payInDate) ? returnDate : payInDate;
  SetFieldText(d4field(bktrn, "PAYINDAT"), again);
  SetFieldText(d4field(bktrn, "TRNDAT"), again);
  SetFieldText(d4field(bktrn, "CHQSTAT"), "02");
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
  // Removes only the record the file stands on. No balance moves, and the live cheque keeps the
  // status and dates it has.
  if (!HoldCheque(bktrn, rec) || save.scope().Delete(bktrn) != 0) save.Fail();
  return Finish(save, bktrn, rec);
}

namespace {

// An outstanding amount moved to income or expense (toAccount) or back, the
// cheque's voucher posted again by post, all in one save.
template <typename Post>
int MoveOutstanding(const Side& side, CQVData* db, int command, bool toAccount, Post post) {
  DATA4* bktrn = UseBKTRN(*db);
  if (bktrn == nullptr || v_datprd(FieldBytes(d4field(bktrn, "TRNDAT")).c_str()) != 1 || !Allowed(side, bktrn, command))
    return 0;
  BKTRN_FLD* bf = GetFldBKTRN(*db);
  const long rec = d4recNo(bktrn);
  LedgerSave save(db);
  // The partner is locked although its balance stays the same; if it is held elsewhere, the
  // command ends without a message.
  if (HoldWithPartner(side, db, save, bktrn, rec)) {
    // The whole amount changes fields: to the account, REMAMT 40 and REMCUT 0 become 0 and 40;
    // back again, the reverse. The target is overwritten, not added to.
    const char* from = toAccount ? "REMAMT" : "REMCUT";
    const char* to = toAccount ? "REMCUT" : "REMAMT";
    AssignAmount(d4field(bktrn, to), f4double(d4field(bktrn, from)));
    AssignAmount(d4field(bktrn, from), 0);
    SetFieldText(bf->cmplapp, toAccount ? "Y" : "N");
    SeekChequeSeries(db);
    // The post callback runs when the amounts have already changed places. If it fails, the cheque
    // is not written.
    if (post(bktrn) != 1) save.Fail();
    if (!save.failed()) save.scope().Write(bktrn, rec);
  }
  return Finish(save, bktrn, rec);
}

}  // namespace

int PostOutstandingToIncome(CQVData* db) {
  return MoveOutstanding(kReceived, db, 43009, true, [db](DATA4*) { return PostArVoucher(db, kJournalMerge, 12); });
}

int CancelOutstandingToIncome(CQVData* db) {
  // The cheque's voucher made again without the income lines.
  return MoveOutstanding(kReceived, db, 43010, false, [db](DATA4* bktrn) {
    return SlipOf(bktrn) != 0 ? PostArVoucher(db, kJournalDelete, 4) : PostReceivedCheque(db);
  });
}

int WriteOffCheque(CQVData* db, const std::string& date) {
  DATA4* bktrn = UseBKTRN(*db);
  if (bktrn == nullptr || !Allowed(bktrn, 43011)) return 0;
  BKTRN_FLD* bf = GetFldBKTRN(*db);
  const long rec = d4recNo(bktrn);
  LedgerSave save(db);
  if (!HoldCheque(bktrn, rec)) save.Fail();
  // Taken from the reread record before any field changes, and used below to decide whether
  // receipts have to be settled.
  const bool followed = !save.failed() && Followed(bktrn);
  const double amount = f4double(bf->amount);
  // Must come before the status becomes "21", which Counted does not accept; afterwards the
  // balance would stay as it was.
  MoveCountedBalance(kReceived, db, save, bktrn, -amount);
  if (!save.failed()) {
    // With an amount of 1000 and 400 outstanding, receipts have used 600 and are settled by the
    // call below. With 1000 outstanding none of it is used, and the step is skipped.
    SetFieldText(bf->trndat, date);
    // A followed cheque settles its receipts as if it had cleared.
    if (followed && RoundedAmount(f4double(bf->remamt)) != RoundedAmount(amount) &&
        ApplyReceivedChequeClearing(db, 1) != 1)
      save.Fail();
  }
  if (!save.failed()) {
    SetFieldText(bf->chqstat, "21");
    SetFieldText(bf->bnkacc, "");
    SeekChequeSeries(db);
    if (PostReceivedCheque(db) != 1) save.Fail();
    if (!save.failed()) save.scope().Write(bktrn, rec);
  }
  return Finish(save, bktrn, rec);
}

int CancelChequeWriteOff(CQVData* db) {
  DATA4* bktrn = UseBKTRN(*db);
  if (bktrn == nullptr || !Allowed(bktrn, 43012)) return 0;
  BKTRN_FLD* bf = GetFldBKTRN(*db);
  const long rec = d4recNo(bktrn);
  LedgerSave save(db);
  if (!HoldCheque(bktrn, rec)) save.Fail();
  const bool followed = !save.failed() && Followed(bktrn);
  const double amount = f4double(bf->amount);
  // The balance is moved directly instead of through MoveCountedBalance, because a written-off
  // cheque's status "21" does not count and the amount would not be put back.
  if (followed) {
    const std::string image = Image(bktrn);
    if (!HoldCustomer(db, bktrn)) save.Fail();
    else MoveBalance(db, save, amount);
    Restore(bktrn, image);
    // Mirrors WriteOffCheque: the receipts are unsettled only if part of the cheque was used, and
    // while the write-off's date and status are still in the buffer.
    if (!save.failed() && RoundedAmount(f4double(bf->remamt)) != RoundedAmount(amount) &&
        ApplyReceivedChequeClearing(db, -1) != 1)
      save.Fail();
  }
  if (!save.failed()) {
    SetFieldText(bf->chqstat, "00");
    SetFieldText(bf->trndat, FieldBytes(bf->chqdat));
    SetFieldText(bf->bnkacc, "");
    // The voucher is posted from the restored status and date, so both are set before this point.
    SeekChequeSeries(db);
    if (PostReceivedCheque(db) != 1) save.Fail();
    if (!save.failed()) save.scope().Write(bktrn, rec);
  }
  return Finish(save, bktrn, rec);
}

int CancelPaidChequeClearing(CQVData* db) {
  DATA4* bktrn = UseBKTRN(*db);
  if (bktrn == nullptr || !Allowed(kPaid, bktrn, 43013)) return 0;
  BKTRN_FLD* bf = GetFldBKTRN(*db);
  // As with received cheques, a closed period or an unchangeable voucher ends the command before
  // the save is opened.
  if (v_datprd(FieldBytes(bf->trndat).c_str()) != 1 || !BankVoucherChangeable(db)) return 0;
  const long rec = d4recNo(bktrn);
  LedgerSave save(db);
  if (!HoldCheque(bktrn, rec)) save.Fail();
  const double amount = f4double(bf->amount);
  // Payments are unsettled only for a followed cheque that was partly or wholly used: amount 1000
  // with REMAMT 400 qualifies, REMAMT 1000 or -1 does not. This reads REMAMT, so it comes before
  // REMCUT is added back.
  if (!save.failed() && !IsBlank(FieldBytes(bf->cuscod)) &&
      RoundedAmount(f4double(bf->remamt)) != RoundedAmount(amount) && f4double(bf->remamt) != -1 &&
      ApplyPaidChequeClearing(db, -1) != 1)
    save.Fail();
  if (!save.failed()) {
    SetFieldText(bf->chqstat, "05");
    SetFieldText(bf->trndat, FieldBytes(bf->chqdat));
    AssignAmount(bf->remamt, f4double(bf->remamt) + f4double(bf->remcut));
    AssignAmount(bf->remcut, 0);
    // Works only because the status is already "05" again, which counts in the supplier's balance.
    MoveCountedBalance(kPaid, db, save, bktrn, amount);
    SeekChequeSeries(db);
    if (!save.failed() && PostPaidCheque(db) != 1) save.Fail();
    if (!save.failed()) save.scope().Write(bktrn, rec);
  }
  return Finish(save, bktrn, rec);
}

int RecordPaidChequeVoid(CQVData* db, bool isVoid, const std::string& date, const std::string& reason) {
  DATA4* bktrn = UseBKTRN(*db);
  if (bktrn == nullptr || !Allowed(kPaid, bktrn, 43014)) return 0;
  BKTRN_FLD* bf = GetFldBKTRN(*db);
  const long rec = d4recNo(bktrn);
  LedgerSave save(db);
  if (!HoldCheque(bktrn, rec)) {
    save.Fail();
    return Finish(save, bktrn, rec);
  }
  const std::string cheque = Image(bktrn);
  SetFieldText(bf->trndat, date);
  // The status of the appended copy tells a void ("22") from a return ("20"). The cheque itself
  // becomes "02" in both cases.
  SetFieldText(bf->chqstat, isVoid ? "22" : "20");
  SetFieldText(bf->cmplapp, "Y");
  SetFieldText(bf->remark, PadText(reason, 50));
  StampBktrnUser(db);
  if (save.scope().Append(bktrn) != 0) return Finish(save, bktrn, rec);
  d4go(bktrn, rec);
  // Brings back the cheque's own date, remark and CMPLAPP, so only its status and user stamp
  // differ from before.
  Restore(bktrn, cheque);
  SetFieldText(bf->chqstat, "02");
  StampBktrnUser(db);
  save.scope().Write(bktrn, rec);
  const int rc = Finish(save, bktrn, rec);
  if (rc == 1) ShowInfoBox(kMsgChequeReturnedRecorded);
  return rc;
}

int DeletePaidChequeCopy(CQVData* db) {
  DATA4* bktrn = UseBKTRN(*db);
  if (bktrn == nullptr || !Allowed(kPaid, bktrn, 43015)) return 0;
  const long rec = d4recNo(bktrn);
  LedgerSave save(db);
  // Deletes just the current record; the cheque it was copied from and the supplier's balance are
  // left as they are.
  if (!HoldCheque(bktrn, rec) || save.scope().Delete(bktrn) != 0) save.Fail();
  return Finish(save, bktrn, rec);
}

int PostOutstandingToExpense(CQVData* db) {
  return MoveOutstanding(kPaid, db, 43016, true, [db](DATA4*) { return PostApVoucher(db, kJournalMerge, 9); });
}

int CancelOutstandingToExpense(CQVData* db) {
  return MoveOutstanding(kPaid, db, 43017, false, [db](DATA4*) { return PostPaidCheque(db); });
}
