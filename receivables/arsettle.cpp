/*
 * Moves money between the records involved when a receivable document is paid: deposits applied to
 * invoices, payment lines with the bank records behind them, and the completion state of sales
 * orders. The functions work on the current records of a table set, so the document, customer or
 * payment line must be current before the call. Adding and removing a payment both go through the
 * type test and, for banked types, through one routine that moves the cheque's open amount by a
 * sign. Amounts on the paying document change only in its ARTRN buffer, while the other records
 * are written in write scopes. The functions at the end pass these routines to the posting code as
 * hooks.
 */
#include "receivables/arsettle.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "base/messages.h"
#include "base/rounding.h"
#include "base/textutil.h"
#include "data/actlog.h"
#include "data/company.h"
#include "data/recordlock.h"
#include "data/runno.h"
#include "data/writescope.h"
#include "ledger/journal.h"
#include "ledger/posting.h"
#include "qvtable_armas.h"
#include "qvtable_arrcpcq.h"
#include "qvtable_arrcpit.h"
#include "qvtable_artrn.h"
#include "qvtable_bkmas.h"
#include "qvtable_bktrn.h"
#include "qvtable_isrun.h"
#include "qvtable_oeso.h"
#include "qvtable_oesoit.h"
#include "receivables/aramounts.h"
#include "receivables/arfilters.h"
#include "shell/rights.h"
#include "shell/windowrights.h"
#include "stock/stockio.h"
#include "stock/tradeside.h"
#include "data/tableplace.h"

namespace {

// A payment line whose cheque is missing, removed with a supervisor's leave.
constexpr int kLogMissingChequeRemoved = 563;

// Index seeks need keys of exact width, so shorter text is padded with blanks and longer text cut:
// "IV123" at width 12 gets seven blanks. Null gives all blanks, and strnlen keeps the read within
// width when no terminator follows.
std::string Key(const char* s, size_t width) {
  std::string out = s != nullptr ? std::string(s, strnlen(s, width)) : std::string();
  out.resize(width, ' ');
  return out;
}
// A document number names something when its number part is not blank.
bool Names(const std::string& number) { return number.size() > 2 && !IsBlank(number.substr(2)); }

// The recalculation after a payment moved: the cash part of the cash kinds,
// the receipt's settled amount otherwise.
void RecalcPaymentPart(ArPosting& p) {
  // Called after chqrcv has been changed in the ARTRN buffer, so that the derived amounts follow
  // the new figure.
  if (p.kind == kArCashSale || p.kind == kArOtherIncome || p.kind == kArDeposit) {
    CalcArDocAmounts(p.kind, p.db);
    RecalcCashPart(p.db);
  } else {
    CalcReceiptNet(p.db);
  }
}

// Guards the customer balance: ARMAS may stand on no record or on another customer, and cheques on
// hand would then be moved on the wrong one. Callers skip the balance when this is false; it is
// not an error.
bool OnCurrentCustomer(CQVData* db) {
  DATA4* mas = UseARMAS(*db);
  if (mas == nullptr || d4recNo(mas) < 1 || d4eof(mas)) return false;
  const std::string code = FieldBytes(GetFldARMAS(*db)->cuscod);
  return !IsBlank(code) && code == FieldBytes(GetFldARTRN(*db)->cuscod);
}

// The customer's cheques on hand moved by delta, written in the save.
int MoveChequesOnHand(CQVData* db, WriteScope& save, double delta) {
  // Changes whichever customer is current, so OnCurrentCustomer must have been checked first. It
  // writes into the caller's scope and only reports a failed lock or write; the caller has to fail
  // the save.
  DATA4* mas = UseARMAS(*db);
  ARMAS_FLD* m = GetFldARMAS(*db);
  const std::string keep(d4record(mas), static_cast<size_t>(d4recWidth(mas)));
  const long rec = d4recNo(mas);
  if (LockRecord(mas, 0) != 0) return 0;
  AssignAmount(m->chqrcv, f4double(m->chqrcv) + delta);
  return save.Write(mas, rec) == 0 ? 1 : 0;
}

// The voucher of one payment line (the current ARRCPCQ record) with its
// clearing account.
int PostChequeVoucher(CQVData* db) {
  // The voucher is posted from the ARRCPCQ buffer as it stands, which lets RemoveArChequeLine
  // reverse a voucher by negating the amount there before calling.
  const std::string clearing = ArChequeClearingAccount(db, FieldBytes(GetFldARRCPCQ(*db)->chqnum));
  return PostArChequeVoucher(db, kJournalMerge, clearing.c_str()) == 1 ? 1 : 0;
}

}  // namespace

// Leaves at most one line for the pair of paying and settled document. Modes 1 and 2 write the
// amount, updating the first line found or appending one; mode 3 deletes what is there. Returns 1,
// or 0 when the table is unavailable or the save failed.
int WriteArDepositApplication(CQVData* db, const char* paying, const char* settled, char kind, int mode,
                              double amount) {
  DATA4* items = UseARRCPIT(*db);
  if (items == nullptr) return 0;
  ARRCPIT_FLD* it = GetFldARRCPIT(*db);
  const std::string key = Key(paying, 12) + Key(settled, 12);
  TAG4* tag = d4tagSelected(items);
  SelectARRCPIT1(*db);
  // An amount of zero or less counts as a removal even in modes 1 and 2, so no empty application
  // line is kept.
  const bool keep = (mode == 1 || mode == 2) && CompareAmounts(amount, 0) > 0;
  WriteScope save;
  std::vector<long> records;
  // Record numbers are gathered before anything is written, because changing or deleting records
  // while skipping along the tag could disturb the walk.
  for (int rc = d4seekN(items, key.data(), 24); rc == 0 && !d4eof(items); rc = d4skip(items, 1)) {
    if (FieldBytes(it->rcpnum) + FieldBytes(it->docnum) != key) break;
    records.push_back(d4recNo(items));
  }
  if (keep && records.empty()) {
    d4blank(items);
    SetFieldText(it->rcpnum, key.substr(0, 12));
    SetFieldText(it->docnum, key.substr(12));
    SetFieldText(it->rectyp, std::string(1, kind));
    AssignAmount(it->payamt, amount);
    if (save.Append(items) != 0) save.Fail();
  }
  // With keep, the first record takes the new amount and further duplicates are deleted; without
  // it, all of them are deleted. The loop stops at the first failure.
  for (size_t i = 0; i < records.size() && !save.failed(); ++i) {
    d4go(items, records[i]);
    if (keep && i == 0) {
      SetFieldText(it->rectyp, std::string(1, kind));
      AssignAmount(it->payamt, amount);
      if (save.Write(items, records[i]) != 0) save.Fail();
    } else if (save.Delete(items) != 0) {
      save.Fail();
    }
  }
  d4tagSelect(items, tag);
  return save.Commit() == 0 ? 1 : 0;
}

// Compares the deposit in the image with the one now in the buffer and moves only the difference.
// Changing from deposit A with 500 to deposit B with 300 takes 500 off A's paid amount and adds
// 300 to B's. Without an image, no earlier deposit is assumed. The invoice itself is not written
// here.
int ReapplyArDeposit(ArPosting& p) {
  CQVData* db = p.db;
  DATA4* docs = UseARTRN(*db);
  ARTRN_FLD* f = GetFldARTRN(*db);
  // Copied now because f points into the ARTRN buffer, which holds the deposit's record, not the
  // invoice's, while touch runs.
  const std::string invoice = FieldBytes(f->docnum), invoiceDate = FieldBytes(f->docdat);
  const std::string oldNumber = p.image != nullptr ? Key(p.image->depositNumber, 12) : std::string(12, ' ');
  const double oldAmount = p.image != nullptr ? p.image->deposit : 0;
  std::string newNumber = FieldBytes(f->advnum);
  const double newAmount = f4double(f->advamt);
  // A deposit counts only with both a number part and a non-zero amount, so a bare type prefix or
  // a zero amount means none.
  const bool hadOne = Names(oldNumber) && CompareAmounts(oldAmount, 0) != 0;
  const bool hasOne = Names(newNumber) && CompareAmounts(newAmount, 0) != 0;
  if (!hadOne && !hasOne) return 1;
  if (hadOne && hasOne && oldNumber == newNumber && CompareAmounts(oldAmount, newAmount) == 0) return 1;

  int result = 1;
  {
    // Lives only in this block, so that the invoice is current again before advnum is cleared
    // further down.
    TablePlace kept(docs);
    SelectARTRN1(*db);
    WriteScope save;
    // Moves a deposit's applied amount by delta and keeps its application.
    auto touch = [&](const std::string& deposit, double delta, int mode, double amount) {
      if (d4seekN(docs, deposit.data(), 12) != 0) {
        // A deposit no longer on file has nothing to take back.
        if (mode == 3) return true;
        ShowErrorBox(kMsgNotOnFile, TrimmedRight(deposit).c_str());
        return false;
      }
      if (LockRecord(docs, 0) != 0) return false;
      // From the seek on, f is the deposit's record: its paid amount moves, its open amount and
      // completion are recalculated, and a deposit now used up is dated with the invoice's date.
      AssignAmount(f->payamt, f4double(f->payamt) + delta);
      CalcArDocAmounts(kArDeposit, db);
      if (FieldBytes(f->cmplapp)[0] == 'Y') SetFieldText(f->cmpldat, invoiceDate);
      if (save.Write(docs, d4recNo(docs)) != 0) return false;
      return WriteArDepositApplication(db, invoice.c_str(), deposit.c_str(), '0', mode, amount) == 1;
    };
    bool ok = true;
    // The same deposit needs one move by the difference: from 500 to 300 its paid amount changes
    // by -200 and its application line is rewritten to 300.
    if (hadOne && hasOne && oldNumber == newNumber) {
      ok = touch(newNumber, newAmount - oldAmount, 2, newAmount);
    } else {
      // The old deposit is given back first, and the new one is not touched if that fails. Either
      // failure fails the whole save, so a deposit is not released without its replacement being
      // applied.
      if (hadOne) ok = touch(oldNumber, -oldAmount, 3, 0);
      if (ok && hasOne) ok = touch(newNumber, newAmount, 1, newAmount);
    }
    if (!ok) save.Fail();
    if (save.Commit() != 0) result = 0;
  }
  // Also clears a number whose amount is zero, so the invoice does not go on naming a deposit it
  // no longer uses.
  if (result == 1 && !hasOne) SetFieldText(f->advnum, std::string(12, ' '));
  return result;
}

// Adds up the undeleted lines that name this deposit as the settled document, over all paying
// documents. The caller's tag, record and buffer are put back, so it can be called in the middle
// of an edit.
double ArDepositApplicationsTotal(CQVData* db, const char* deposit) {
  DATA4* items = UseARRCPIT(*db);
  if (items == nullptr) return 0;
  ARRCPIT_FLD* it = GetFldARRCPIT(*db);
  const std::string key = Key(deposit, 12);
  TAG4* tag = d4tagSelected(items);
  const long rec = d4recNo(items);
  const std::string keep(d4record(items), static_cast<size_t>(d4recWidth(items)));
  SelectARRCPIT2(*db);
  double total = 0;
  for (int rc = d4seekN(items, key.data(), 12); rc == 0 && !d4eof(items); rc = d4skip(items, 1)) {
    if (FieldBytes(it->docnum) != key) break;
    if (!d4deleted(items)) total += f4double(it->payamt);
  }
  RoundAmount(&total);
  d4tagSelect(items, tag);
  // The saved position may be 0 or past the last record, where there is nothing to go to. The
  // buffer is copied back after d4go, because going to the record reads the file's contents over
  // it.
  if (rec >= 1 && rec <= d4recCount(items)) d4go(items, rec);
  std::memcpy(d4record(items), keep.data(), keep.size());
  return total;
}

namespace {

// The alternative layouts show the amount before VAT: a deposit larger than
// the taxed part would make it negative, so the deposit gives way (4258).
void LowerDepositToVatBase(ArPosting& p) {
  // A negative base is the part of the deposit that does not fit. With a deposit of 1000 and a
  // base of -200 the deposit becomes 800, the amounts are worked out again and the warning shows
  // 200.00.
  if (!p.altForm) return;
  CQVData* db = p.db;
  ARTRN_FLD* f = GetFldARTRN(*db);
  double base = CalcArWorkAmounts(p.kind, db).base;
  RoundAmount(&base);
  double applied = f4double(f->advamt) + base;
  RoundAmount(&applied);
  // Nothing is changed when the base is not negative, or when lowering the deposit would push it
  // below zero.
  if (base >= 0 || applied < 0) return;
  AssignAmount(f->advamt, applied);
  CalcArDocAmounts(p.kind, db);
  CalcArWorkAmounts(p.kind, db);
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", -base);
  ShowWarningBox(kMsgDepositLoweredToBase, text);
}

}  // namespace

// Corrects the document in the buffer instead of refusing it, so the result is 1 on every path.
// Only the four sale kinds with a negative net amount need the correction; the check of the
// deposit against the VAT base runs in any case.
int CheckArRemainingAndDeposit(ArPosting& p) {
  CQVData* db = p.db;
  ARTRN_FLD* f = GetFldARTRN(*db);
  const bool sale = p.kind == kArCashSale || p.kind == kArCreditSale || p.kind == kArDebitNote ||
                    p.kind == kArCreditNote;
  double net = f4double(f->netamt);
  RoundAmount(&net);
  if (!sale || net >= 0) {
    LowerDepositToVatBase(p);
    return 1;
  }
  // A trial without the deposit shows which figure is at fault. If the net is then no longer
  // negative, the deposit was too large and is set to the amount after discount: 1000 against 800
  // becomes 800. If it is still negative, the discount is cleared and the deposit stays at zero.
  AssignAmount(f->advamt, 0);
  CalcArDocAmounts(p.kind, db);
  net = f4double(f->netamt);
  RoundAmount(&net);
  if (net >= 0) {
    AssignAmount(f->advamt, f4double(f->aftdisc));
    CalcArDocAmounts(p.kind, db);
    ShowWarningBox(kMsgDepositTakesNet);
  } else {
    ShowErrorBox(kMsgNegativeNetDeposit);
    SetFieldText(f->disc, std::string(10, ' '));
    CalcArDocAmounts(p.kind, db);
    ShowErrorBox(kMsgNegativeNetDiscount);
    // The type stays, as on a document that never named a deposit.
    SetFieldText(f->advnum, FieldBytes(f->advnum).substr(0, 2) + std::string(10, ' '));
  }
  LowerDepositToVatBase(p);
  return 1;
}

// The first two characters of the payment number give its type. The account comes from the type's
// ISRUN record or, when that is blank, from the bank named by the first two characters of
// shortnam. The result is 15 characters wide, and blank when neither gives an account.
std::string ArChequeClearingAccount(CQVData* db, const std::string& paymentNumber) {
  DATA4* run = UseISRUN(*db);
  std::string account(15, ' ');
  if (run == nullptr) return account;
  const long runRec = d4recNo(run);
  TAG4* runTag = d4tagSelected(run);
  const std::string type = Key(paymentNumber.c_str(), 2);
  if (SeekRunningNumber(db, type.c_str(), "ZR") == 0) {
    ISRUN_FLD* r = GetFldISRUN(*db);
    if (!IsBlank(FieldBytes(r->accnum01))) {
      account = FieldBytes(r->accnum01);
    } else if (DATA4* banks = UseBKMAS(*db)) {
      const std::string bank = FieldBytes(r->shortnam).substr(0, 2);
      TAG4* bankTag = d4tagSelected(banks);
      SelectBKMAS1(*db);
      if (d4seekN(banks, bank.data(), 2) == 0)
        account = FieldBytes(GetFldBKMAS(*db)->accnum);
      else
        ShowErrorBox(kMsgArChequeBankMissing, bank.c_str(), TrimmedRight(paymentNumber).c_str());
      d4tagSelect(banks, bankTag);
    }
  }
  d4tagSelect(run, runTag);
  if (runRec >= 1 && runRec <= d4recCount(run)) d4go(run, runRec);
  account.resize(15, ' ');
  return account;
}

// Posts one voucher for each payment line and stops at the first failure. It opens no save of its
// own, so a caller that needs all or nothing must hold one around it. A document without lines
// gives 1.
int PostArReceiptChequesToGl(CQVData* db, const char* docNumber) {
  DATA4* lines = UseARRCPCQ(*db);
  if (lines == nullptr) return 0;
  ARRCPCQ_FLD* l = GetFldARRCPCQ(*db);
  const std::string key = Key(docNumber, 12);
  TablePlace kept(lines);
  SelectARRCPCQ1(*db);
  std::vector<long> records;
  for (int rc = d4seekN(lines, key.data(), 12); rc == 0 && !d4eof(lines); rc = d4skip(lines, 1)) {
    if (FieldBytes(l->rcpnum) != key) break;
    records.push_back(d4recNo(lines));
  }
  // The posting reads the current ARRCPCQ record, so each line is fetched again by number and does
  // not depend on where the last posting left the table.
  for (long rec : records) {
    d4go(lines, rec);
    if (!PostChequeVoucher(db)) return 0;
  }
  return 1;
}

// Decides which path a payment takes, and adding and removing ask the same question so that they
// match. A type without an ISRUN record counts as not banked.
bool ArPaymentTypeBanked(CQVData* db, const std::string& paymentNumber) {
  DATA4* run = UseISRUN(*db);
  if (run == nullptr) return false;
  const long runRec = d4recNo(run);
  TAG4* runTag = d4tagSelected(run);
  bool banked = false;
  if (SeekRunningNumber(db, Key(paymentNumber.c_str(), 2).c_str(), "ZR") == 0) {
    const char c = f4ptr(GetFldISRUN(*db)->srv_vattyp)[0];
    banked = c == 'Y' || c == 'T';
  }
  d4tagSelect(run, runTag);
  if (runRec >= 1 && runRec <= d4recCount(run)) d4go(run, runRec);
  return banked;
}

// With sign +1 the payment uses part of the cheque, with -1 it gives that part back. A cheque of
// 1000 paying 400 goes from 1000 open to 600, and back to 1000 on removal. The number and amount
// come from the current ARRCPCQ record.
int ApplyChequeToBankRecord(ArPosting& p, int sign) {
  CQVData* db = p.db;
  DATA4* bank = UseBKTRN(*db);
  if (bank == nullptr) return 0;
  BKTRN_FLD* b = GetFldBKTRN(*db);
  ARTRN_FLD* f = GetFldARTRN(*db);
  const std::string number = FieldBytes(GetFldARRCPCQ(*db)->chqnum);
  const double amount = f4double(GetFldARRCPCQ(*db)->rcvamt);
  TAG4* bankTag = d4tagSelected(bank);
  // Puts the bank table's tag back on every way out, including the early refusals.
  struct TagBack {
    DATA4* d;
    TAG4* t;
    ~TagBack() { d4tagSelect(d, t); }
  } back{bank, bankTag};
  const int found = SeekPaidCheque(db, number, sign, kMsgNotOnFile, kMsgAskRemoveMissingCheque, kLogMissingChequeRemoved);
  // A result of 2 counts as done, but neither the bank record nor the document's cheque amounts
  // are moved.
  if (found != 1) return found == 2 ? 1 : 0;
  const std::string status = FieldBytes(b->chqstat);
  // Only giving back is refused: for a cheque at status 10 while the ledger link is on, and for a
  // bank record whose refdoc does not begin with '~', the mark AddArPaymentLine puts on the
  // records it creates.
  if (sign < 0) {
    if (Company().ledgerLink && status == "10") {
      ShowErrorBox(kMsgChequeCleared, TrimmedRight(number).c_str());
      NoteLedgerMessageShown();
      return 0;
    }
    if (FieldBytes(b->refdoc)[0] != '~') {
      ShowErrorBox(kMsgChequeNotFromSales, TrimmedRight(number).c_str(), FieldBytes(b->refdoc).substr(0, 1).c_str());
      NoteLedgerMessageShown();
      return 0;
    }
  }
  WriteScope save;
  const long rec = d4recNo(bank);
  if (LockRecord(bank, 0) != 0) return 0;
  double open = f4double(b->remamt) - sign * amount;
  RoundAmount(&open);
  AssignAmount(b->remamt, open);
  if (CompareAmounts(open, f4double(b->amount)) == 0 && FieldBytes(b->refnum)[0] != '~') {
    // No document uses the cheque any more.
    if (status != "21") {
      std::string n = FieldBytes(b->chqnum);
      // Changing the first character takes the record off its old number, so a later seek for that
      // number does not land on it.
      n[0] = '*';
      SetFieldText(b->chqnum, n);
      if (save.Delete(bank) != 0) save.Fail();
    }
    // The customer's cheques on hand drop by the whole cheque, not just this payment's part,
    // mirroring the amount added when the cheque was entered. This happens for status 21 too,
    // although that record is not deleted.
    if (!save.failed() && OnCurrentCustomer(db) && !MoveChequesOnHand(db, save, -f4double(b->amount))) save.Fail();
  }
  SetFieldText(b->cmplapp, open <= 0 ? "Y" : "N");
  if (!save.failed() && save.Write(bank, rec) != 0) save.Fail();
  if (save.Commit() != 0) return 0;
  // The document's amounts move only after the commit, so a failed save leaves them as they were.
  // The cleared amount follows only for a status beginning with '1', judged by the status read
  // before the change.
  AssignAmount(f->chqrcv, f4double(f->chqrcv) + sign * amount);
  RecalcPaymentPart(p);
  if (status[0] == '1') AssignAmount(f->chqclr, f4double(f->chqclr) + sign * amount);
  return 1;
}

// Undoes a payment line's effect on the bank record, the document's amounts and, unless
// withoutVoucher, the ledger. The ARRCPCQ line itself is not deleted here; RemoveArPaymentLines
// does that after the call.
int RemoveArChequeLine(ArPosting& p, bool withoutVoucher) {
  CQVData* db = p.db;
  ARTRN_FLD* f = GetFldARTRN(*db);
  ARRCPCQ_FLD* l = GetFldARRCPCQ(*db);
  const std::string number = FieldBytes(l->chqnum);
  const double amount = f4double(l->rcvamt);
  if (ArPaymentTypeBanked(db, number)) {
    if (!ApplyChequeToBankRecord(p, -1)) return 0;
  } else {
    DATA4* bank = UseBKTRN(*db);
    if (bank == nullptr) return 0;
    BKTRN_FLD* b = GetFldBKTRN(*db);
    TAG4* bankTag = d4tagSelected(bank);
    SelectBKTRN3(*db);
    WriteScope save;
    // A payment that is not banked has a bank record of its own at status 19, which goes with the
    // line. If none is found, there is nothing to delete and the document's received amount is
    // still lowered.
    if (d4seekN(bank, number.data(), 12) == 0 && FieldBytes(b->chqstat) == "19") {
      const long rec = d4recNo(bank);
      if (LockRecord(bank, 0) != 0) {
        save.Fail();
      } else {
        std::string n = FieldBytes(b->chqnum);
        n[0] = '*';
        SetFieldText(b->chqnum, n);
        SetFieldText(b->cmplapp, "Y");
        if (save.Delete(bank) != 0 || save.Write(bank, rec) != 0) save.Fail();
      }
    }
    d4tagSelect(bank, bankTag);
    if (save.Commit() != 0) return 0;
    AssignAmount(f->chqrcv, f4double(f->chqrcv) - amount);
    RecalcPaymentPart(p);
  }
  if (!withoutVoucher) {
    // The line's voucher taken back: the same voucher with the amount negated.
    DATA4* lines = UseARRCPCQ(*db);
    // The whole buffer is put back after the posting, whether it succeeded or not, so the negated
    // amount does not stay in the line.
    const std::string keep(d4record(lines), static_cast<size_t>(d4recWidth(lines)));
    f4assignDouble(l->rcvamt, -amount);
    const int posted = PostChequeVoucher(db);
    std::memcpy(d4record(lines), keep.data(), keep.size());
    if (!posted) return 0;
  }
  StampArtrnAuthUser(db);
  p.linesChanged = true;
  return 1;
}

// The BKTRN buffer must still hold what was entered for a new cheque or other payment, since only
// part of its fields are set here. The order matters: the bank record is appended before
// ApplyChequeToBankRecord looks for it, and the payment line before that call and the voucher read
// it. An existing cheque skips the first step and only has its open amount lowered.
int AddArPaymentLine(ArPosting& p, const ArPaymentLine& line) {
  CQVData* db = p.db;
  DATA4* lines = UseARRCPCQ(*db);
  DATA4* bank = UseBKTRN(*db);
  if (lines == nullptr || bank == nullptr) return 0;
  ARTRN_FLD* f = GetFldARTRN(*db);
  ARRCPCQ_FLD* l = GetFldARRCPCQ(*db);
  BKTRN_FLD* b = GetFldBKTRN(*db);
  const std::string number = Key(line.number.c_str(), 12);
  const bool banked = ArPaymentTypeBanked(db, number);
  // Undoing the save does not cover header amounts changed in memory, so the ARTRN buffer is
  // copied here and put back if the commit fails.
  const std::vector<char> document(d4record(UseARTRN(*db)), d4record(UseARTRN(*db)) + d4recWidth(UseARTRN(*db)));
  LedgerSave save(db);
  if (line.newCheque || !banked) {
    // The bank record of the payment, from what the sub-screen left.
    SetFieldText(b->bktrntyp, banked ? kArChequeKind : kArOtherPaymentKind);
    SetFieldText(b->chqstat, banked ? "00" : "19");
    SetFieldText(b->bnkacc, number.substr(0, 2));
    AssignAmount(b->amount, line.amount);
    AssignAmount(b->netamt, line.amount);
    // The full amount starts as open. For a new cheque, ApplyChequeToBankRecord then takes this
    // payment off it, which brings it to zero and marks it complete.
    AssignAmount(b->remamt, line.amount);
    SetFieldText(b->cmplapp, "N");
    SetFieldText(b->cuscod, FieldBytes(f->cuscod));
    SetFieldText(b->chqnum, number);
    SetFieldText(b->getdat, FieldBytes(f->docdat));
    // An entered cheque date is kept; otherwise the document date is used, or the due date if that
    // is blank too. trndat copies the result, so it has to be set afterwards.
    if (IsBlank(FieldBytes(b->chqdat))) SetFieldText(b->chqdat, IsBlank(FieldBytes(f->docdat)) ? FieldBytes(f->duedat) : FieldBytes(f->docdat));
    SetFieldText(b->trndat, FieldBytes(b->chqdat));
    SetFieldText(b->refdoc, "~");
    SetFieldText(b->rcpnum, FieldBytes(f->docnum));
    SetFieldText(b->depcod, FieldBytes(f->depcod));
    SetFieldText(b->inout, "0");
    if (IsBlank(FieldBytes(b->remark))) SetFieldText(b->remark, FieldBytes(f->youref));
    if (OnCurrentCustomer(db)) {
      ARMAS_FLD* m = GetFldARMAS(*db);
      std::string name = TrimmedRight(FieldBytes(m->prenam));
      // The prefix and the name are joined by the byte 0xA0, not an ordinary blank, and the result
      // is cut to the 60 bytes of the field.
      if (!name.empty()) name += '\xA0';
      name += FieldBytes(m->cusnam);
      SetFieldText(b->name, name.substr(0, 60));
    }
    StampBktrnUser(db);
    if (save.scope().Append(bank) != 0) save.Fail();
    if (!save.failed() && banked && OnCurrentCustomer(db) && !MoveChequesOnHand(db, save.scope(), line.amount))
      save.Fail();
  }
  d4blank(lines);
  SetFieldText(l->rcpnum, FieldBytes(f->docnum));
  SetFieldText(l->chqnum, number);
  AssignAmount(l->rcvamt, line.amount);
  if (!save.failed() && save.scope().Append(lines) != 0) save.Fail();
  if (!save.failed()) {
    if (banked) {
      if (!ApplyChequeToBankRecord(p, +1)) save.Fail();
    } else {
      // A payment that is not banked has nothing to wait for, so it counts as received and cleared
      // at once.
      AssignAmount(f->chqrcv, f4double(f->chqrcv) + line.amount);
      AssignAmount(f->chqclr, f4double(f->chqclr) + line.amount);
      RecalcPaymentPart(p);
    }
  }
  if (!save.failed() && !PostChequeVoucher(db)) save.Fail();
  // LedgerSave reports success with 1, whereas a WriteScope commit reports it with 0.
  if (save.Commit() != 1) {
    DATA4* docs = UseARTRN(*db);
    std::memcpy(d4record(docs), document.data(), document.size());
    return 0;
  }
  StampArtrnUser(db);
  p.linesChanged = true;
  return 1;
}

// Takes the lines off without touching their vouchers, so the caller has to deal with the ledger.
// Deleted lines and lines with a zero amount are passed over.
int RemoveArPaymentLines(ArPosting& p) {
  CQVData* db = p.db;
  DATA4* lines = UseARRCPCQ(*db);
  if (lines == nullptr) return 0;
  ARRCPCQ_FLD* l = GetFldARRCPCQ(*db);
  const std::string key = FieldBytes(GetFldARTRN(*db)->docnum);
  TAG4* tag = d4tagSelected(lines);
  SelectARRCPCQ1(*db);
  std::vector<long> records;
  for (int rc = d4seekN(lines, key.data(), 12); rc == 0 && !d4eof(lines); rc = d4skip(lines, 1)) {
    if (FieldBytes(l->rcpnum) != key) break;
    if (!d4deleted(lines) && CompareAmounts(f4double(l->rcvamt), 0) != 0) records.push_back(d4recNo(lines));
  }
  WriteScope save;
  for (long rec : records) {
    d4go(lines, rec);
    if (!RemoveArChequeLine(p, true)) {
      save.Fail();
      break;
    }
    // Removing the line's effects may have moved the table, so the record is fetched again before
    // its amount is zeroed and it is deleted.
    d4go(lines, rec);
    f4assignDouble(l->rcvamt, 0);
    if (save.Write(lines, rec) != 0 || save.Delete(lines) != 0) break;
  }
  d4tagSelect(lines, tag);
  return save.Commit() == 0 ? 1 : 0;
}

// An order is open while one undeleted line has a remaining quantity; an order without such a line
// counts as complete. A blank order number gives 1, as there is nothing to update.
int UpdateArSalesOrderStatus(CQVData* db, const char* orderNumber) {
  const std::string key = Key(orderNumber, 12);
  if (!Names(key)) return 1;
  DATA4* orders = UseOESO(*db);
  DATA4* lines = UseOESOIT(*db);
  if (orders == nullptr || lines == nullptr) return 0;
  OESO_FLD* o = GetFldOESO(*db);
  OESOIT_FLD* l = GetFldOESOIT(*db);
  TablePlace keptOrder(orders);
  TablePlace keptLines(lines);
  SelectOESO1(*db);
  // An order no longer on file has no status to keep.
  if (d4seekN(orders, key.data(), 12) != 0) return 1;
  bool open = false;
  SelectOESOIT1(*db);
  for (int rc = d4seekN(lines, key.data(), 12); rc == 0 && !d4eof(lines); rc = d4skip(lines, 1)) {
    if (FieldBytes(l->sonum) != key) break;
    // The small tolerance keeps a rounding remainder in the quantity from holding an order open.
    if (!d4deleted(lines) && f4double(l->remqty) > 0.0000005) {
      open = true;
      break;
    }
  }
  const bool dated = !IsBlank(FieldBytes(o->cmpdat));
  // Complete and dated, or open and not dated: nothing to change.
  if (open != dated) return 1;
  WriteScope save;
  const long rec = d4recNo(orders);
  if (LockRecord(orders, 0) != 0) return 0;
  // Only two cases get here: an open order that still has a completion date loses it and goes to
  // "N", and a complete one without a date gets the working date and "M".
  SetFieldText(o->cmpdat, open ? std::string(8, ' ') : Key(WorkingDate(), 8));
  SetFieldText(o->docstat, open ? "N" : "M");
  if (save.Write(orders, rec) != 0) save.Fail();
  if (save.Commit() != 0) return 0;
  // A caller standing on the order sees its new status.
  if (keptOrder.rec() == rec) keptOrder.keepCurrentBuffer();
  return 1;
}

namespace {

int HookRemaining(ArPosting& p) { return CheckArRemainingAndDeposit(p); }
int HookReapply(ArPosting& p) { return ReapplyArDeposit(p); }
// The paying number and line type come from the current ARTRN record. Mode 1 is passed on, and any
// other mode becomes 3, which removes the application.
int HookApplication(ArPosting& p, const char* settled, double amount, int mode) {
  ARTRN_FLD* f = GetFldARTRN(*p.db);
  return WriteArDepositApplication(p.db, FieldBytes(f->docnum).c_str(), settled, FieldBytes(f->rectyp)[0], mode == 1 ? 1 : 3,
                                   amount);
}
int HookRemoveCheques(ArPosting& p) { return RemoveArPaymentLines(p); }
int HookCheques(ArPosting& p) {
  return PostArReceiptChequesToGl(p.db, FieldBytes(GetFldARTRN(*p.db)->docnum).c_str());
}
int HookOrderStatus(ArPosting& p, const char* order) { return UpdateArSalesOrderStatus(p.db, order); }

}  // namespace

// The adapters above give each routine the signature its hook expects, so a changed routine
// signature is absorbed there and not in the posting code.
void InstallArSettlementHooks() {
  ArSettlementHooks h;
  h.checkRemainingAndDeposit = &HookRemaining;
  h.reapplyDeposit = &HookReapply;
  h.writeDepositApplication = &HookApplication;
  h.removeChequeLine = &HookRemoveCheques;
  h.postReceiptChequesToGl = &HookCheques;
  h.updateSalesOrderStatus = &HookOrderStatus;
  SetArSettlementHooks(h);
}
