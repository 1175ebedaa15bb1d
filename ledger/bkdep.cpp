/*
 * Gathers received cheques onto deposit slips and moves both through open, cleared and cancelled
 * states. Slips and cheques are records of the same table, BKTRN, so a routine that visits the
 * cheques moves the one shared buffer off the slip. The writing routines therefore copy what they
 * need from the slip first, do the cheques inside one LedgerSave, come back to the slip, set its
 * amount, status and dates in the buffer, and write it last. Where a voucher is due, PostSlip runs
 * while the buffer holds the new values, because it chooses its work by the status it finds there.
 */
#include "ledger/bkdep.h"

#include <algorithm>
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
#include "ledger/journal.h"
#include "ledger/posting.h"
#include "ledger/vat.h"
#include "ledger/wht.h"
#include "qvtable_bktrn.h"
#include "qvtable_bktrnit.h"
#include "qvtable_isrun.h"
using namespace bankrec;

namespace {

// Changes the buffer alone, so the caller still has to write the record. It must run after AMOUNT
// has been set, because the net is taken from the field and not from a parameter.
void RecomputeNet(DATA4* slip) {
  AssignAmount(d4field(slip, "NETAMT"),
               DepositSlipNet(f4double(d4field(slip, "AMOUNT")), f4double(d4field(slip, "CHARGE")),
                              f4double(d4field(slip, "VATAMT")), f4double(d4field(slip, "REMCUT"))));
}

// The first status character decides, so "00" and "01" both count as on hand while "10" does not.
// A number beginning with '*' is left out; DeleteDepositSlip puts that same mark on a number it
// retires.
bool OnHand(DATA4* bktrn) {
  return !d4deleted(bktrn) && FieldBytes(d4field(bktrn, "BKTRNTYP")) == "QR" &&
         FieldBytes(d4field(bktrn, "CHQSTAT"))[0] == '0' && FieldBytes(d4field(bktrn, "CHQNUM"))[0] != '*';
}

// Not on a slip yet: the slip reference is blank or '~', and the cheque
// still lacks its bank or its pay-in date.
bool Unplaced(DATA4* bktrn) {
  // TakeChequeOffSlip writes "~" here, so a cheque taken off one slip qualifies for the next.
  const std::string slip = FieldBytes(d4field(bktrn, "REFDOC"));
  // One blank is enough: a cheque that already names its bank but has no pay-in date can still be
  // taken.
  return (IsBlank(slip) || slip[0] == '~') &&
         (IsBlank(FieldBytes(d4field(bktrn, "BNKACC"))) || IsBlank(FieldBytes(d4field(bktrn, "PAYINDAT"))));
}

// The slip's voucher (type 16 and a type-14 set per cheque) and its VAT
// entry made again by its status; the slip is the current record and its
// buffer holds what is to be written. Joins the caller's save.
int PostSlip(CQVData* db) {
  DATA4* bktrn = UseBKTRN(*db);
  // When no series record is found the ISRUN buffer is blanked, so that another series' values do
  // not stay current for the posting calls below.
  if (SeekRunningNumber(db, FieldBytes(d4field(bktrn, "BKTRNTYP")).c_str(), nullptr) != 0) d4blank(UseISRUN(*db));
  const bool cleared = FieldBytes(d4field(bktrn, "CHQSTAT")) == "10";
  // Each step runs only if the one before it answered 1. With status "10" the cheque sets are
  // posted and the VAT entry is added; with any other status the cheque sets are skipped and the
  // VAT entry is deleted.
  int rc = PostReceivedCheque(db);
  if (rc == 1 && cleared) rc = PostDepositSlipCheques(db);
  if (rc == 1 && WriteBankVat(db, cleared ? kJournalAdd : kJournalDelete) != 1) rc = 0;
  return rc;
}

// Goes to the slip and takes its lock; false when it is gone or held.
bool HoldSlip(DATA4* bktrn, long slip) {
  if (d4go(bktrn, slip) != 0 || d4deleted(bktrn) || FieldBytes(d4field(bktrn, "BKTRNTYP")) != "BQ") return false;
  // The record is read a second time once the lock is held, so sums made on the buffer start from
  // the values on file. Anything set in the buffer before this call is lost, which is why callers
  // assign their fields afterwards.
  return LockRecord(bktrn, 0) == 0 && d4go(bktrn, slip) == 0;
}

// The slip's total: the cheques its items carry.
double SlipTotal(CQVData* db, const std::string& slip) {
  // Leaves BKTRN on the last cheque found, so the caller has to return to the slip. A cheque that
  // is no longer on file adds nothing.
  DATA4* bktrn = UseBKTRN(*db);
  double total = 0;
  for (const std::string& number : SlipChequeNumbers(db, slip)) {
    const long rec = FindByNumber(bktrn, number, "QR", 0);
    if (rec != 0 && d4go(bktrn, rec) == 0) total += f4double(d4field(bktrn, "AMOUNT"));
  }
  return RoundedAmount(total);
}

// Clears (1) or un-clears (-1) every cheque of the slip at slip, all in the
// caller's save, and answers their total; the save fails on a refusal.
double MoveSlipCheques(CQVData* db, LedgerSave& save, long slip, int direction, const char* date) {
  DATA4* bktrn = UseBKTRN(*db);
  d4go(bktrn, slip);
  // Number and bank are copied now, since the loop below replaces the slip in the buffer with one
  // cheque after another.
  const std::string number = FieldBytes(d4field(bktrn, "CHQNUM"));
  const std::string bank = FieldBytes(d4field(bktrn, "BNKACC"));
  double total = 0;
  for (const std::string& chequeNumber : SlipChequeNumbers(db, number)) {
    const long rec = FindByNumber(bktrn, chequeNumber, "QR", 0);
    // An item whose cheque is not on file is passed over and adds nothing to the total.
    if (rec == 0) continue;
    // A cheque another user holds would be left behind: the whole run stops.
    if (d4go(bktrn, rec) != 0 || LockRecord(bktrn, 0) != 0 || d4go(bktrn, rec) != 0) {
      save.Fail();
      break;
    }
    if (SetReceivedChequeCleared(db, direction, bank.c_str(), date) != 1) {
      save.Fail();
      break;
    }
    if (save.scope().Write(bktrn, rec) != 0) break;
    total += f4double(d4field(bktrn, "AMOUNT"));
  }
  // After a break this is only a partial sum; the callers test save.failed() before they use it.
  return RoundedAmount(total);
}

}  // namespace

// The withheld tax is added back because it lowers what the fee costs. An amount of 5000.00 with a
// charge of 30.00, VAT of 2.10 and withholding tax of 0.90 gives 4968.80.
double DepositSlipNet(double amount, double charge, double vat, double wht) {
  return RoundedAmount(amount - charge - vat + wht);
}

std::vector<long> ChequesWaitingForSlip(CQVData* db) {
  std::vector<long> out;
  DATA4* bktrn = UseBKTRN(*db);
  if (bktrn == nullptr) return out;
  BKTRN_FLD* bf = GetFldBKTRN(*db);
  // Position and tag are remembered because the walk uses the table the caller is standing on.
  const long keep = d4recNo(bktrn);
  TAG4* old = d4tagSelected(bktrn);
  d4tagSelect(bktrn, d4tag(bktrn, "BKTRN4"));
  // A seek on the two bytes "QR" lands on the first record of that type in BKTRN4, and the walk
  // stops at the first record of another type.
  for (int rc = d4seekN(bktrn, "QR", 2); rc == 0 && !d4eof(bktrn); rc = d4skip(bktrn, 1)) {
    if (FieldBytes(bf->bktrntyp) != "QR") break;
    if (OnHand(bktrn) && Unplaced(bktrn)) out.push_back(d4recNo(bktrn));
  }
  d4tagSelect(bktrn, old);
  // A record number of 0 or one past the end, as at end of file, cannot be gone back to and is
  // left alone.
  if (keep > 0 && keep <= d4recCount(bktrn)) d4go(bktrn, keep);
  return out;
}

std::vector<std::string> SlipChequeNumbers(CQVData* db, const std::string& slip) {
  std::vector<std::string> out;
  DATA4* items = UseBKTRNIT(*db);
  if (items == nullptr) return out;
  BKTRNIT_FLD* itf = GetFldBKTRNIT(*db);
  // Padding to the full 12 characters keeps a short number from matching a longer one that begins
  // with it: "BQ1" must not collect the items of "BQ12".
  const std::string key = PadText(slip, 12);
  TAG4* old = d4tagSelected(items);
  d4tagSelect(items, d4tag(items, "BKTRNIT1"));
  for (int rc = d4seekN(items, key.data(), 12); rc == 0 && !d4eof(items); rc = d4skip(items, 1)) {
    if (FieldBytes(itf->docnum) != key) break;
    if (!d4deleted(items)) out.push_back(FieldBytes(itf->chqnum));
  }
  // The selected tag is put back but the record position of BKTRNIT is not, so a caller that
  // stands on an item has to find it again.
  d4tagSelect(items, old);
  return out;
}

int PickChequesOntoSlip(CQVData* db, long slip, const std::vector<long>& cheques) {
  DATA4* bktrn = UseBKTRN(*db);
  DATA4* items = UseBKTRNIT(*db);
  if (bktrn == nullptr || items == nullptr || d4go(bktrn, slip) != 0) return -1;
  BKTRNIT_FLD* itf = GetFldBKTRNIT(*db);
  BKTRN_FLD* bf = GetFldBKTRN(*db);
  // A cheque put on a cleared slip would be neither cleared nor posted.
  if (FieldBytes(bf->chqstat) != "01") {
    ShowErrorBox(kMsgSlipNotOpen);
    return -1;
  }
  // Copied before the loop, which overwrites the buffer with the cheques. The slip's CHQDAT
  // becomes the cheques' PAYINDAT.
  const std::string number = FieldBytes(bf->chqnum);
  const std::string bank = FieldBytes(bf->bnkacc);
  const std::string payIn = FieldBytes(bf->chqdat);
  const std::string status = FieldBytes(bf->chqstat);

  LedgerSave save(db);
  int picked = 0;
  double added = 0;
  for (long rec : cheques) {
    // A cheque that cannot be reached or locked is skipped and the others go on, unlike in
    // clearing, where it stops the whole run.
    if (d4go(bktrn, rec) != 0 || LockRecord(bktrn, 0) != 0 || d4go(bktrn, rec) != 0) continue;
    // Read again under the lock: another slip may have taken it meanwhile.
    if (!OnHand(bktrn) || !Unplaced(bktrn)) continue;
    SetFieldText(bf->bnkacc, bank);
    SetFieldText(bf->payindat, payIn);
    SetFieldText(bf->chqstat, status);
    SetFieldText(bf->refdoc, number);
    const std::string chequeNumber = FieldBytes(bf->chqnum);
    if (save.scope().Write(bktrn, rec) != 0) break;
    d4blank(items);
    SetFieldText(itf->docnum, number);
    SetFieldText(itf->chqnum, chequeNumber);
    if (save.scope().Append(items) != 0) break;
    added += f4double(bf->amount);
    ++picked;
  }
  // With nothing picked the slip is neither locked nor written.
  if (picked > 0 && !save.failed()) {
    if (!HoldSlip(bktrn, slip)) {
      save.Fail();
    } else {
      // The sum is added to the amount HoldSlip has just read again: 500.00 on file and 300.00
      // picked make 800.00.
      AssignAmount(bf->amount, f4double(bf->amount) + added);
      RecomputeNet(bktrn);
      StampBktrnUser(db);
      save.scope().Write(bktrn, slip);
    }
  }
  const int kept = save.Commit();
  d4go(bktrn, slip);
  return kept == 1 ? picked : -1;
}

int RecalculateDepositSlip(CQVData* db, long slip) {
  DATA4* bktrn = UseBKTRN(*db);
  if (bktrn == nullptr || d4go(bktrn, slip) != 0) return 0;
  BKTRN_FLD* bf = GetFldBKTRN(*db);
  LedgerSave save(db);
  // The total is worked out before HoldSlip, because SlipTotal leaves the buffer on a cheque and
  // HoldSlip brings it back to the slip.
  const double total = SlipTotal(db, FieldBytes(bf->chqnum));
  if (!HoldSlip(bktrn, slip)) {
    save.Fail();
  } else {
    AssignAmount(bf->amount, total);
    RecomputeNet(bktrn);
    // The voucher is made from the buffer with the new amount in it, and a refusal fails the save
    // before the slip is written.
    if (FieldBytes(bf->chqstat) == "10" && PostSlip(db) != 1) save.Fail();
    if (!save.failed()) save.scope().Write(bktrn, slip);
  }
  const int kept = save.Commit();
  d4go(bktrn, slip);
  return kept == 1 ? 1 : 0;
}

int TakeChequeOffSlip(CQVData* db, long slip, const std::string& cheque) {
  DATA4* bktrn = UseBKTRN(*db);
  DATA4* items = UseBKTRNIT(*db);
  if (bktrn == nullptr || items == nullptr || d4go(bktrn, slip) != 0) return -1;
  BKTRN_FLD* bf = GetFldBKTRN(*db);
  const std::string number = FieldBytes(bf->chqnum);
  const std::string chequeNumber = PadText(cheque, 12);

  LedgerSave save(db);
  // Stays 0 when the cheque is missing from the file, so dropping its item leaves the slip's
  // amount unchanged.
  double amount = 0;
  const long rec = FindByNumber(bktrn, chequeNumber, "QR", 0);
  if (rec == 0) {
    // Answering no fails the save, and the item stays.
    if (!AskYesNoMessage(kMsgItemChequeMissing, Trimmed(chequeNumber).c_str())) save.Fail();
  } else if (d4go(bktrn, rec) != 0 || LockRecord(bktrn, 0) != 0 || d4go(bktrn, rec) != 0) {
    save.Fail();
  } else {
    if (FieldBytes(bf->chqstat) == "10" && SetReceivedChequeCleared(db, -1, nullptr, nullptr) != 1) save.Fail();
    // Checked after the un-clearing: a cheque whose status still does not begin with '0' is in
    // some other state and must not be put back on hand.
    if (!save.failed() && FieldBytes(bf->chqstat)[0] != '0') save.Fail();
    if (!save.failed()) {
      SetFieldText(bf->trndat, FieldBytes(bf->chqdat));
      SetFieldText(bf->chqstat, "00");
      SetFieldText(bf->bnkacc, "");
      SetFieldText(bf->payindat, "");
      // Together with the blank bank and pay-in date this makes Unplaced true again, so the cheque
      // is offered for another slip.
      SetFieldText(bf->refdoc, "~");
      amount = f4double(bf->amount);
      save.scope().Write(bktrn, rec);
    }
  }
  // The key is slip number followed by cheque number. An item that is not found is no error, and
  // the slip is still brought up to date.
  if (!save.failed() && SeekOn(items, "BKTRNIT1", number + chequeNumber)) save.scope().Delete(items);
  if (!save.failed()) {
    if (!HoldSlip(bktrn, slip)) {
      save.Fail();
    } else {
      AssignAmount(bf->amount, f4double(bf->amount) - amount);
      RecomputeNet(bktrn);
      StampBktrnUser(db);
      // The slip's voucher is made again whole: adding the slip's lines on
      // top of those it has would count them twice.
      if (FieldBytes(bf->chqstat) == "10" && PostSlip(db) != 1) save.Fail();
      if (!save.failed()) save.scope().Write(bktrn, slip);
    }
  }
  const int kept = save.Commit();
  d4go(bktrn, slip);
  return kept == 1 ? 0 : -1;
}

int ClearDepositSlip(CQVData* db, long slip, const char* date) {
  DATA4* bktrn = UseBKTRN(*db);
  if (bktrn == nullptr || d4go(bktrn, slip) != 0) return 0;
  BKTRN_FLD* bf = GetFldBKTRN(*db);
  if (FieldBytes(bf->chqstat) != "01") {
    ShowErrorBox(kMsgSlipNotOpen);
    return 0;
  }
  // A null date becomes eight blanks.
  const std::string clearDate = PadText(date != nullptr ? date : "", 8);
  LedgerSave save(db);
  // The slip is locked ahead of its cheques, so a slip held elsewhere stops the run before a
  // cheque is touched.
  if (!HoldSlip(bktrn, slip)) save.Fail();
  const double total = save.failed() ? 0 : MoveSlipCheques(db, save, slip, 1, clearDate.c_str());
  if (!save.failed()) {
    d4go(bktrn, slip);
    // The amount is replaced by the sum of the cheques moved, not adjusted, so a total that had
    // drifted is put right here.
    AssignAmount(bf->amount, total);
    RecomputeNet(bktrn);
    SetFieldText(bf->trndat, clearDate);
    // Must be set before PostSlip, which posts the cheque sets and adds the VAT entry only when it
    // reads "10".
    SetFieldText(bf->chqstat, "10");
    if (PostSlip(db) != 1) save.Fail();
    if (!save.failed()) save.scope().Write(bktrn, slip);
  }
  const int kept = save.Commit();
  d4go(bktrn, slip);
  return kept == 1 ? 1 : 0;
}

int CancelDepositSlipClearing(CQVData* db, long slip) {
  DATA4* bktrn = UseBKTRN(*db);
  if (bktrn == nullptr || d4go(bktrn, slip) != 0) return 0;
  BKTRN_FLD* bf = GetFldBKTRN(*db);
  if (FieldBytes(bf->chqstat) != "10") {
    ShowErrorBox(kMsgSlipNotCleared);
    return 0;
  }
  // The period tested is that of TRNDAT, which holds the clearing date on a cleared slip.
  if (v_datprd(FieldBytes(bf->trndat).c_str()) != 1) return 0;
  LedgerSave save(db);
  if (!HoldSlip(bktrn, slip)) save.Fail();
  const double total = save.failed() ? 0 : MoveSlipCheques(db, save, slip, -1, nullptr);
  if (!save.failed()) {
    d4go(bktrn, slip);
    AssignAmount(bf->amount, total);
    RecomputeNet(bktrn);
    // The clearing date gives way to the pay-in date, the date an open slip carries. With "01" set
    // below, PostSlip then removes the VAT entry.
    SetFieldText(bf->trndat, FieldBytes(bf->chqdat));
    SetFieldText(bf->chqstat, "01");
    if (PostSlip(db) != 1) save.Fail();
    if (!save.failed()) save.scope().Write(bktrn, slip);
  }
  const int kept = save.Commit();
  d4go(bktrn, slip);
  return kept == 1 ? 1 : 0;
}

int RepostDepositSlip(CQVData* db, long slip) {
  DATA4* bktrn = UseBKTRN(*db);
  if (bktrn == nullptr || d4go(bktrn, slip) != 0) return 0;
  BKTRN_FLD* bf = GetFldBKTRN(*db);
  if (v_datprd(FieldBytes(bf->trndat).c_str()) != 1) return 0;
  LedgerSave save(db);
  // The slip itself is not written: only its voucher and VAT entry are made again from the record
  // as it stands.
  if (PostSlip(db) != 1) save.Fail();
  const int kept = save.Commit();
  d4go(bktrn, slip);
  return kept == 1 ? 1 : 0;
}

int AddDepositSlip(CQVData* db) {
  DATA4* bktrn = UseBKTRN(*db);
  if (bktrn == nullptr) return -1;
  BKTRN_FLD* bf = GetFldBKTRN(*db);
  // Numbering changes the buffer, so the image as typed is kept and put back if the save fails;
  // the user can then try again with the same entry.
  const std::string typed = Image(bktrn);
  if (NumberBankDocument(db) != 1) return -1;
  SetFieldText(bf->trndat, FieldBytes(bf->chqdat));
  AssignAmount(bf->amount, f4double(bf->amount));
  RecomputeNet(bktrn);
  StampBktrnUser(db);
  LedgerSave save(db);
  save.scope().Append(bktrn);
  if (save.Commit() != 1) {
    Restore(bktrn, typed);
    return -1;
  }
  return 1;
}

bool DepositSlipEditable(CQVData* db) {
  DATA4* bktrn = UseBKTRN(*db);
  if (bktrn == nullptr) return false;
  BKTRN_FLD* bf = GetFldBKTRN(*db);
  // An open slip needs no period or voucher check.
  if (FieldBytes(bf->chqstat) != "10") return true;
  return v_datprd(FieldBytes(bf->trndat).c_str()) == 1 && BankVoucherChangeable(db);
}

int EditDepositSlip(CQVData* db, const std::string& oldBank) {
  DATA4* bktrn = UseBKTRN(*db);
  if (bktrn == nullptr) return -1;
  BKTRN_FLD* bf = GetFldBKTRN(*db);
  const long slip = d4recNo(bktrn);
  // The image holds the typed values, which the walk over the cheques below would otherwise
  // destroy.
  const std::string typed = Image(bktrn);
  const std::string bank = FieldBytes(bf->bnkacc);
  LedgerSave save(db);
  if (PadText(oldBank, 2) != bank) {
    // The cheques lie in the slip's account: they move with it.
    for (const std::string& number : SlipChequeNumbers(db, FieldBytes(bf->chqnum))) {
      const long rec = FindByNumber(bktrn, number, "QR", 0);
      if (rec == 0) continue;
      if (d4go(bktrn, rec) != 0 || LockRecord(bktrn, 0) != 0 || d4go(bktrn, rec) != 0) {
        save.Fail();
        break;
      }
      SetFieldText(bf->bnkacc, bank);
      if (save.scope().Write(bktrn, rec) != 0) break;
    }
    // Going back reads the slip as it is on file; restoring the image puts the typed changes over
    // it again.
    d4go(bktrn, slip);
    Restore(bktrn, typed);
  }
  RecomputeNet(bktrn);
  if (FieldBytes(bf->chqstat) == "10") {
    if (!save.failed() && PostSlip(db) != 1) save.Fail();
  } else {
    SetFieldText(bf->trndat, FieldBytes(bf->chqdat));
  }
  StampBktrnUser(db);
  if (!save.failed()) save.scope().Write(bktrn, slip);
  if (save.Commit() != 1) {
    d4go(bktrn, slip);
    Restore(bktrn, typed);
    return -1;
  }
  return 1;
}

int DeleteDepositSlip(CQVData* db) {
  DATA4* bktrn = UseBKTRN(*db);
  if (bktrn == nullptr) return -1;
  BKTRN_FLD* bf = GetFldBKTRN(*db);
  const long slip = d4recNo(bktrn);
  const std::string number = FieldBytes(bf->chqnum);
  const bool cleared = FieldBytes(bf->chqstat) == "10";
  if (cleared && v_datprd(FieldBytes(bf->chqdat).c_str()) != 1) return 0;
  if (!SlipChequeNumbers(db, number).empty()) {
    ShowErrorBox(kMsgSlipHasCheques);
    return 0;
  }
  LedgerSave save(db);
  if (cleared) {
    if (SeekRunningNumber(db, FieldBytes(bf->bktrntyp).c_str(), nullptr) != 0) d4blank(UseISRUN(*db));
    if (PostArVoucher(db, kJournalDelete, 16) != 1 || WriteBankVat(db, kJournalDelete) != 1) save.Fail();
  }
  // Only a negative answer is a failure; a slip without withholding-tax slips passes.
  if (!save.failed() && DeleteDocumentWhtSlips(db, number.c_str()) < 0) save.Fail();
  if (!save.failed()) {
    d4go(bktrn, slip);
    std::string marked = number;
    // The first character is overwritten before the record is deleted, so BQ00012 becomes *Q00012
    // and a search for the old number no longer matches it.
    marked[0] = '*';
    SetFieldText(bf->chqnum, marked);
    StampBktrnUser(db);
    if (save.scope().Write(bktrn, slip) != 0 || save.scope().Delete(bktrn) != 0) save.Fail();
  }
  const int kept = save.Commit();
  d4go(bktrn, slip);
  return kept == 1 ? 1 : -1;
}
