/*
 * Keeps a supplier payment in step with what it touches: the documents paid, cheque lines, bank
 * records, supplier balance, voucher and VAT entry. The APTRN buffer is the shared working copy;
 * functions change it in place, write inside a LedgerSave, and restore it from a DocumentBuffer
 * when the commit fails. Picking documents and adding cheque lines store their own records first,
 * and the end of the cheque lines then totals them and posts the difference against the snapshot
 * the edit began with. Callers must stand on the payment, and on the item or line to be removed.
 */
#include "payables/appayment.h"

#include <algorithm>
#include <cstring>

#include "base/messages.h"
#include "base/rounding.h"
#include "base/textutil.h"
#include "data/actlog.h"
#include "data/company.h"
#include "data/docamounts.h"
#include "data/periods.h"
#include "data/recordlock.h"
#include "data/runno.h"
#include "data/writescope.h"
#include "forms/remarks.h"
#include "ledger/journal.h"
#include "ledger/posting.h"
#include "ledger/vat.h"
#include "payables/apamounts.h"
#include "payables/apbalance.h"
#include "payables/appaiddates.h"
#include "payables/appost.h"
#include "forms/screendef.h"
#include "qvtable_apmas.h"
#include "qvtable_aprcpcq.h"
#include "qvtable_aprcpit.h"
#include "qvtable_aptrn.h"
#include "qvtable_bkmas.h"
#include "qvtable_bktrn.h"
#include "qvtable_isrun.h"
#include "shell/rights.h"
#include "shell/windowrights.h"
#include "stock/stockio.h"
#include "data/tableplace.h"
#include "stock/tradeside.h"

namespace {

// A payment line whose cheque is missing, removed with a supervisor's leave.
constexpr int kLogMissingPaidChequeRemoved = 563;

// The voucher types passed to the posting calls: the payment's own voucher, the clearing of a
// cheque in the bank, and a single cheque line.
constexpr int kPaymentType = 3;
constexpr int kChequeBankType = 4;
constexpr int kChequeLineType = 6;
// Index into the company's link accounts. ApLineWithholds compares a cheque type's clearing
// account with the account found there.
constexpr int kAccruedWhtSlot = 9;

// Credit purchases and credit notes add to what a payment settles; the
// rest (deposits, cash purchases, returns, other payments) subtract.
int SignOf(char kind) { return kind == '3' || kind == '4' ? 1 : -1; }

APTRN_FLD* Doc(CQVData* db) { return GetFldAPTRN(*db); }

// The document's buffer put back when a save that changed it failed.
class DocumentBuffer {
 public:
  explicit DocumentBuffer(CQVData* db)
      : d_(UseAPTRN(*db)), rec_(d4recNo(d_)), buffer_(d4record(d_), d4record(d_) + d4recWidth(d_)) {}
  // Goes back to the record first and copies the bytes second, because d4go reads the record from
  // the table and would overwrite them. A position outside 1 to the record count, such as end of
  // file, is not revisited; only the buffer is then put back.
  void restore() {
    if (rec_ >= 1 && rec_ <= d4recCount(d_)) d4go(d_, rec_);
    std::memcpy(d4record(d_), buffer_.data(), buffer_.size());
  }

 private:
  // Must stay the first member. The constructor reads the position and the record bytes through
  // it, and members are initialised in the order they are declared.
  DATA4* d_;
  long rec_;
  std::vector<char> buffer_;
};

// Writes the record APTRN stands on, so the table must be on the document itself. The result is
// turned round: Write gives 0 for success, this gives 1.
int WriteDocument(CQVData* db, WriteScope& save) {
  DATA4* docs = UseAPTRN(*db);
  return save.Write(docs, d4recNo(docs)) == 0 ? 1 : 0;
}

// ISRUN on the document's series, APMAS on its supplier: where the voucher
// writer reads its accounts.
void PositionForVoucher(CQVData* db) {
  SeekDocumentSupplier(db);
  if (DATA4* run = UseISRUN(*db)) {
    TAG4* old = d4tagSelected(run);
    // The series is the first two characters of the document number, so "PS0000123" looks up "PS".
    if (SeekRunningNumber(db, FieldBytes(Doc(db)->docnum).substr(0, 2).c_str(), nullptr) != 0) {
      // With no such series the table is left at its end with a blank record, so the voucher
      // writer cannot pick up the accounts of whichever series was read last.
      d4goEof(run);
      d4blank(run);
    }
    d4tagSelect(run, old);
  }
}

std::string BaseDate(APTRN_FLD* f) {
  const std::string d = FieldBytes(f->docdat);
  return IsBlank(d) ? FieldBytes(f->duedat) : d;
}

// RCVAMT against NETAMT: 'R' with the difference open, else matched.
void MatchStatus(CQVData* db, bool showDifference, ApPaymentEdit* edit) {
  APTRN_FLD* f = Doc(db);
  // The flag in edit lives across recalculations, so a user adding several items is warned of the
  // difference once. Without an edit, the warning comes on each call that asks for it.
  if (SetPayingDocMatchStatus(f->rcvamt, f->netamt, f->docstat, f->cmplapp, f->remamt) && showDifference &&
      (edit == nullptr || !edit->differenceShown)) {
    ShowWarningBox(kMsgPaymentDiffers);
    if (edit != nullptr) edit->differenceShown = true;
  }
}

// Settled ('M' with its date) once the payment matches and every cheque
// cleared; otherwise no date.
void SettledMark(CQVData* db, const char* latestCleared) {
  APTRN_FLD* f = Doc(db);
  // With 1000 settled, 1000 paid and 1000 in cheques of which 600 have cleared, the payment stays
  // open. A payment without cheques compares 0 with 0 and settles at once.
  if (CompareAmounts(f4double(f->rcvamt), f4double(f->netamt)) == 0 && CompareAmounts(f4double(f->chqclr), f4double(f->chqpay)) >= 0) {
    std::string date = BaseDate(f);
    // The later of the two dates wins: a payment of "20240110" whose last cheque cleared on
    // "20240125" is settled on the 25th.
    if (latestCleared != nullptr && !IsBlank(PadText(latestCleared, 8))) date = std::max(date, PadText(latestCleared, 8));
    SetFieldText(f->cmpldat, date);
    SetFieldText(f->docstat, "M");
  } else {
    SetFieldText(f->cmpldat, "        ");
    // Only the settled mark is taken back to "N"; another status, such as the 'R' set by
    // MatchStatus, stays.
    if (f4ptr(f->docstat)[0] == 'M') SetFieldText(f->docstat, "N");
  }
}

// The payment's VAT date and type when it carries VAT due on payment.
// The VAT date, period and late mark the picked documents gave.
struct PickedVat {
  std::string date, period;
  char late = ' ';
};

void PaymentVatDate(CQVData* db, bool vatOnPayment, char vatType, const PickedVat& given = {}) {
  APTRN_FLD* f = Doc(db);
  // A payment without VAT of its own loses the date, period and late mark, so values from an
  // earlier set of items do not linger.
  if (CompareAmounts(f4double(f->vatamt), 0) == 0 || !vatOnPayment) {
    SetFieldText(f->vatdat, "        ");
    SetFieldText(f->vatprd, "        ");
    SetFieldText(f->vatlate, " ");
    return;
  }
  // A date given by the picked documents replaces the one in the record. If the field is still
  // blank after that, the payment's own date is used.
  if (!IsBlank(given.date)) SetFieldText(f->vatdat, given.date);
  if (IsBlank(FieldBytes(f->vatdat))) SetFieldText(f->vatdat, FieldBytes(f->docdat));
  // A period is stored as the first day of its month, so "20240315" becomes "20240301". Fewer than
  // six characters do not hold a year and month and are ignored.
  if (given.period.size() >= 6 && !IsBlank(given.period)) SetFieldText(f->vatprd, given.period.substr(0, 6) + "01");
  if (!IsBlank(given.date) || !IsBlank(given.period)) SetFieldText(f->vatlate, std::string(1, given.late == 0 ? ' ' : given.late));
  SetFieldText(f->flgvat, std::string(1, vatType));
  SetFieldText(f->srv_vattyp, "2");
}

// Written in the save, then the settlement dates of the documents paid;
// the payment's buffer stays as written.
int WritePaymentAndDates(CQVData* db, WriteScope& save) {
  // The payment has to be written first, because SetPurchasePaidDates looks it up again by number
  // and reads the amounts and dates from the record.
  if (!WriteDocument(db, save)) return 0;
  return SetPurchasePaidDates(db, FieldBytes(Doc(db)->docnum).c_str()) == 0 ? 1 : 0;
}

int WritePaymentVat(CQVData* db) {
  int warn = 1;
  return WritePurchaseVat(db, kPaymentVatMessage, &warn) == 1 ? 1 : 0;
}

// The paid document given back amount: paid down, open up, never paid
// below zero. The caller stands on the payment again afterwards.
int GiveBackPaid(CQVData* db, WriteScope& save, double amount, const std::string& number) {
  // Uses the same APTRN buffer that holds the payment, so on return the table stands on the paid
  // document and the payment's unsaved changes are gone from the buffer. Callers therefore hold a
  // TablePlace with the buffer and call PutBack straight afterwards.
  DATA4* docs = UseAPTRN(*db);
  APTRN_FLD* f = Doc(db);
  d4tagSelect(docs, d4tag(docs, "APTRN1"));
  if (d4seekN(docs, number.data(), 12) != 0) {
    ShowErrorBox(kMsgPaymentNotOnFile, TrimmedRight(number).c_str());
    NoteLedgerMessageShown();
    return 0;
  }
  const long rec = d4recNo(docs);
  if (LockRecord(docs, 0) != 0) return 0;
  // Reads the record again now that it is locked; what was read before the lock may have been
  // changed by another user.
  d4go(docs, rec);
  double paid = RoundedAmount(f4double(f->payamt) - amount);
  double open = RoundedAmount(f4double(f->remamt) + amount);
  // With a net of 1000 and 300 paid, giving back 400 would leave -100 paid and 1100 open, so the
  // figures become 0 and 1000. A document with a negative net is exempt, as its paid amount may
  // properly be below zero.
  if (paid < 0 && f4double(f->netamt) >= 0) {
    paid = 0;
    open = f4double(f->netamt);
  }
  AssignAmount(f->payamt, paid);
  AssignAmount(f->remamt, open);
  SetFieldText(f->cmplapp, "N");
  SetFieldText(f->cmpldat, "        ");
  return save.Write(docs, rec) == 0 ? 1 : 0;
}

// The cheque part of a document recalculated after its cheques moved.
void RecalcChequePart(CQVData* db, ApDocKind kind) {
  // Purchases, expenses and deposits work out their own amounts before the cash part that depends
  // on them. Other kinds go through the payment calculation.
  if (kind == kApCashPurchase || kind == kApOtherExpense || kind == kApDeposit) {
    CalcApDocAmounts(kind, db);
    CalcCashPaid(db);
  } else {
    CalcPaymentNet(db);
  }
}

// The supplier's cheque total (APMAS field 20) moved by delta, when the
// document's supplier is on file.
int MoveSupplierCheques(CQVData* db, WriteScope& save, double delta) {
  // A supplier that is not on file is no failure: 1 is returned and the save goes on without a
  // total to move.
  if (!SeekDocumentSupplier(db)) return 1;
  DATA4* mas = UseAPMAS(*db);
  const long rec = d4recNo(mas);
  if (LockRecord(mas, 0) != 0) return 0;
  d4go(mas, rec);
  APMAS_FLD* m = GetFldAPMAS(*db);
  AssignAmount(m->chqpay, f4double(m->chqpay) + delta);
  return save.Write(mas, rec) == 0 ? 1 : 0;
}

// The voucher of the current APRCPCQ line with its clearing account.
int PostChequeLineVoucher(CQVData* db) {
  const std::string clearing = ApChequeClearingAccount(db, FieldBytes(GetFldAPRCPCQ(*db)->chqnum));
  return PostApChequeVoucher(db, kJournalMerge, kChequeLineType, clearing.c_str()) == 1 ? 1 : 0;
}

// The cheque totals of a payment from its lines: every line but tax
// withheld, the cleared ones (issued with their payment or passed, or not in the bank records)
// and the latest date of those cleared.
struct ChequeSums {
  double paid = 0, cleared = 0;
  std::string latest;
};
// Reads the lines and bank records only, and puts both tables back, so it can be called in the
// middle of an edit. Cheque totals are rebuilt from here rather than trusted from the document.
ChequeSums SumChequeLines(CQVData* db, const std::string& number) {
  ChequeSums s;
  DATA4* lines = UseAPRCPCQ(*db);
  DATA4* bank = UseBKTRN(*db);
  if (lines == nullptr || bank == nullptr) return s;
  APRCPCQ_FLD* l = GetFldAPRCPCQ(*db);
  BKTRN_FLD* b = GetFldBKTRN(*db);
  TablePlace keptLines(lines), keptBank(bank);
  d4tagSelect(lines, d4tag(lines, "APRCPCQ1"));
  d4tagSelect(bank, d4tag(bank, "BKTRN3"));
  for (int rc = d4seekN(lines, number.data(), 12); rc == 0 && !d4eof(lines); rc = d4skip(lines, 1)) {
    if (FieldBytes(l->rcpnum) != number) break;
    if (d4deleted(lines)) continue;
    const double amount = f4double(l->payamt);
    const std::string cheque = FieldBytes(l->chqnum);
    // Tax withheld is no cheque: it stands in the payment's TAX.
    if (ApLineWithholds(db, kApPayment, cheque)) continue;
    s.paid += amount;
    const bool found = d4seekN(bank, cheque.data(), 12) == 0;
    // Any status starting with '1' counts as cleared, so "10" and "19" do and "05" does not. Lines
    // of 500 at "10" and 300 at "05" give 800 paid and 500 cleared. A cheque with no bank record
    // counts as cleared too, but has no date to offer.
    if (!found || f4ptr(b->chqstat)[0] == '1') {
      s.cleared += amount;
      if (found) s.latest = std::max(s.latest, FieldBytes(b->chqdat));
    }
  }
  // Rounded after the loop, so that small binary fractions from the additions do not reach later
  // comparisons.
  s.paid = RoundedAmount(s.paid);
  s.cleared = RoundedAmount(s.cleared);
  return s;
}

// The deposits a payment's items apply.
ItemDeposits DepositsOfItems(CQVData* db, const std::string& number) {
  return DepositsOfPayingDoc(TradePayingDocFields(TradeSide::Payables, db), number);
}

// A deposit the payment applies is posted by the end of its entry with the
// rest of its amounts (the balance moves by the difference against what
// the edit began with): the saves of its items store the payment without
// it, so a program stopped before the end leaves a payment whose items
// apply other deposits than it posted.
int WriteWithPostedDeposit(CQVData* db, WriteScope& save) {
  return WriteKeepingFiled(save, UseAPTRN(*db), {Doc(db)->advamt}) == 0 ? 1 : 0;
}

}  // namespace

// --- Cheque lines ----------------------------------------------------------

std::string ApChequeClearingAccount(CQVData* db, const std::string& chequeNumber) {
  DATA4* run = UseISRUN(*db);
  std::string account(15, ' ');
  if (run == nullptr) return account;
  TablePlace kept(run);
  // The first two characters of a cheque number name its type, which is looked up among the
  // running numbers under "ZP". An unknown type yields an account of fifteen blanks.
  if (SeekRunningNumber(db, PadText(chequeNumber, 2).c_str(), "ZP") != 0) return account;
  const std::string bank = FieldBytes(d4fieldJ(run, 3)).substr(0, 2);
  const char separate = f4ptr(d4fieldJ(run, 26))[0];
  // A type tied to a bank and not marked separate clears through that bank's own account. Separate
  // types and types without a bank use the account stored with the type.
  if (!IsBlank(bank) && separate != 'Y' && separate != 'T') {
    DATA4* banks = UseBKMAS(*db);
    if (banks == nullptr) return account;
    TablePlace keptBanks(banks);
    d4tagSelect(banks, d4tag(banks, "BKMAS1"));
    if (d4seekN(banks, bank.data(), 2) == 0)
      account = FieldBytes(d4fieldJ(banks, 8));
    else
      ShowErrorBox(kMsgChequeBankMissing, bank.c_str(), TrimmedRight(chequeNumber).c_str());
  } else {
    account = FieldBytes(d4fieldJ(run, 12));
  }
  return PadText(account, 15);
}

// Separate cheques have a bank record with an open amount of its own, which payments draw down;
// other types are settled the moment the line is added. An unknown type counts as not separate.
// The add, remove and amount checks branch on this answer.
bool ApChequeTypeSeparate(CQVData* db, const std::string& chequeNumber) {
  DATA4* run = UseISRUN(*db);
  if (run == nullptr) return false;
  TablePlace kept(run);
  if (SeekRunningNumber(db, PadText(chequeNumber, 2).c_str(), "ZP") != 0) return false;
  const char c = f4ptr(d4fieldJ(run, 26))[0];
  return c == 'Y' || c == 'T';
}

bool ApLineWithholds(CQVData* db, ApDocKind kind, const std::string& chequeNumber) {
  if (kind != kApPayment) return false;
  const std::string accrued = PadText(Company().linkAccounts[kAccruedWhtSlot], 15);
  // The blank test matters: without it, a cheque type with no account would equal an unset link
  // account and be taken for tax withheld.
  if (IsBlank(accrued) || ApChequeTypeSeparate(db, chequeNumber)) return false;
  return ApChequeClearingAccount(db, chequeNumber) == accrued;
}

double ApChequeAmountToPay(CQVData* db, ApDocKind kind, const std::string& chequeNumber) {
  APTRN_FLD* f = Doc(db);
  // For a payment this is what its items settle less what has been paid so far: 10000 settled and
  // 4000 paid leave 6000. Other documents offer their cash part.
  double toPay = kind == kApPayment ? RoundedAmount(f4double(f->rcvamt) - f4double(f->netamt)) : f4double(f->cshpay);
  if (ApChequeTypeSeparate(db, chequeNumber)) {
    if (DATA4* bank = UseBKTRN(*db)) {
      TablePlace kept(bank);
      d4tagSelect(bank, d4tag(bank, "BKTRN3"));
      // A separate cheque cannot give more than it still has open, so 6000 to pay against a cheque
      // with 2500 left offers 2500. A cheque that is not on file sets no limit.
      if (d4seekN(bank, PadText(chequeNumber, 12).data(), 12) == 0)
        toPay = std::min(toPay, f4double(GetFldBKTRN(*db)->remamt));
    }
  }
  return toPay;
}

int CheckApChequeAmount(CQVData* db, ApDocKind kind, const std::string& chequeNumber, double amount) {
  if (CompareAmounts(amount, 0) == 0) {
    ShowErrorBox(kMsgChequeZeroAmount);
    return 0;
  }
  const double toPay = ApChequeAmountToPay(db, kind, chequeNumber);
  if (CompareAmounts(amount, toPay) > 0) {
    ShowErrorBox(kMsgPaymentOverOpen, FixedText(toPay, 2).c_str());
    return 0;
  }
  return 1;
}

// Applies the current APRCPCQ line to its cheque with sign +1 and takes it back with -1. The bank
// record is written here, but the document's cheque totals change in the buffer only, so the
// caller must keep a DocumentBuffer and see to the writing.
int ApplyApChequeToBankRecord(CQVData* db, ApDocKind kind, int sign) {
  DATA4* bank = UseBKTRN(*db);
  if (bank == nullptr) return 0;
  BKTRN_FLD* b = GetFldBKTRN(*db);
  APTRN_FLD* f = Doc(db);
  const std::string number = FieldBytes(GetFldAPRCPCQ(*db)->chqnum);
  const double amount = f4double(GetFldAPRCPCQ(*db)->payamt);
  TAG4* bankTag = d4tagSelected(bank);
  // Puts the bank table's tag back on each way out of the function. Only the tag returns; the
  // table may still stand on the cheque.
  struct TagBack {
    DATA4* d;
    TAG4* t;
    ~TagBack() { d4tagSelect(d, t); }
  } back{bank, bankTag};
  const int found =
      SeekPaidCheque(db, number, sign, kMsgPaymentNotOnFile, kMsgAskRemoveMissingPaidCheque, kLogMissingPaidChequeRemoved);
  // A result of 2 counts as success although nothing was applied: neither the bank record nor the
  // document's totals are touched for that line.
  if (found != 1) return found == 2 ? 1 : 0;
  const long rec = d4recNo(bank);
  WriteScope save;
  if (LockRecord(bank, 0) != 0) return 0;  // nothing changed: the line stays as it was
  d4go(bank, rec);
  const std::string status = FieldBytes(b->chqstat);
  const bool cleared = status == "10";
  // A cleared cheque has its own clearing voucher when the ledger is linked. Taking such a cheque
  // back is refused unless the company clears cheques automatically, in which case that voucher is
  // deleted first.
  if (sign < 0 && cleared && Company().ledgerLink) {
    if (!Company().paidChequesClearedAutomatically) {
      ShowErrorBox(kMsgPaidChequeCleared, TrimmedRight(number).c_str());
      NoteLedgerMessageShown();
      return 0;
    }
    if (PostApVoucher(db, kJournalDelete, kChequeBankType) != 1) return 0;
  }
  // Applying 2000 of a 5000 cheque leaves 3000 open. Taking the 2000 back makes it 5000 again,
  // equal to the full amount, which the next test looks for.
  double open = RoundedAmount(f4double(b->remamt) - sign * amount);
  AssignAmount(b->remamt, open);
  if (CompareAmounts(open, f4double(b->amount)) == 0 && !IsBlank(FieldBytes(b->rcpnum)) && FieldBytes(b->rcpnum) != FieldBytes(b->chqnum)) {
    // A payment made it and nothing of it is applied any more.
    std::string n = FieldBytes(b->chqnum);
    // The leading '*' takes the number out of the way, so a later seek for the cheque does not
    // land on this deleted record. The supplier's cheque total drops by the whole amount along
    // with it.
    n[0] = '*';
    SetFieldText(b->chqnum, n);
    if (save.Delete(bank) != 0) save.Fail();
    if (!save.failed() && !MoveSupplierCheques(db, save, -f4double(b->amount))) save.Fail();
  }
  // Half a cent or less counts as nothing left, so rounding remains do not keep a cheque open.
  SetFieldText(b->cmplapp, open > 0.005 ? "N" : "Y");
  if (!save.failed() && save.Write(bank, rec) != 0) save.Fail();
  if (save.Commit() != 0) return 0;
  // The document is touched only after the bank record is committed, so a refused save leaves its
  // totals alone.
  AssignAmount(f->chqpay, f4double(f->chqpay) + sign * amount);
  RecalcChequePart(db, kind);
  // Uses the status read before the changes above, so a cheque that counted as cleared when
  // applied also leaves the cleared total when taken back.
  if (cleared) AssignAmount(f->chqclr, f4double(f->chqclr) + sign * amount);
  return 1;
}

// A paying document keeps on file the amounts its balance and voucher were
// last posted with until the end of its cheque lines posts the new ones:
// the end posts the difference against what its edit began with, so a
// program killed between a line and the end leaves a document whose cheque
// lines differ from its cheque total, found and finished when it is next
// opened. The line saves change the buffer only.
int AddApChequeLine(CQVData* db, ApDocKind kind, const ApChequeLine& line) {
  DATA4* lines = UseAPRCPCQ(*db);
  DATA4* bank = UseBKTRN(*db);
  DATA4* docs = UseAPTRN(*db);
  if (lines == nullptr || bank == nullptr || docs == nullptr) return 0;
  APTRN_FLD* f = Doc(db);
  APRCPCQ_FLD* l = GetFldAPRCPCQ(*db);
  BKTRN_FLD* b = GetFldBKTRN(*db);
  const std::string number = PadText(line.number, 12);
  if (CompareAmounts(line.amount, 0) == 0) {
    ShowErrorBox(kMsgChequeZeroAmount);
    return 0;
  }
  const bool separate = ApChequeTypeSeparate(db, number);
  const bool withholds = ApLineWithholds(db, kind, number);
  std::string typeBank;
  if (DATA4* run = UseISRUN(*db)) {
    TablePlace kept(run);
    // The bank tied to the cheque's type, blank when the type has none. Along with the separate
    // mark it decides whether a bank record is made.
    if (SeekRunningNumber(db, number.substr(0, 2).c_str(), "ZP") == 0) typeBank = FieldBytes(d4fieldJ(run, 3)).substr(0, 2);
  }
  // Taken before the first change, so a failed save can bring back the totals exactly as they
  // were.
  DocumentBuffer document(db);
  LedgerSave save(db);
  // A bank record is made for a new separate cheque, or for a type tied to a bank. A separate
  // cheque already on file is only drawn on further down, and a type without a bank leaves no
  // record.
  if ((separate && line.newCheque) || (!separate && !IsBlank(typeBank))) {
    // The cheque's bank record, from what the sub-screen left.
    SetFieldText(b->bktrntyp, separate ? "QP" : "bP");
    // "05" is a cheque still waiting at the bank. "19" begins with '1', so SumChequeLines counts
    // it as cleared from the start.
    SetFieldText(b->chqstat, separate ? "05" : "19");
    if (IsBlank(FieldBytes(b->bnkacc))) SetFieldText(b->bnkacc, IsBlank(typeBank) ? std::string(Company().paidChequeBank) : typeBank);
    AssignAmount(b->amount, line.amount);
    AssignAmount(b->netamt, line.amount);
    // A separate cheque starts fully open because ApplyApChequeToBankRecord takes the line's
    // amount off it below: a new cheque of 3000 is appended with 3000 open and ends at 0. Other
    // types start closed, as that step is not run for them.
    AssignAmount(b->remamt, separate ? line.amount : 0);
    SetFieldText(b->cmplapp, separate ? "N" : "Y");
    SetFieldText(b->depcod, FieldBytes(f->depcod));
    SetFieldText(b->chqnum, number);
    SetFieldText(b->cuscod, FieldBytes(f->supcod));
    SetFieldText(b->getdat, FieldBytes(f->docdat));
    if (IsBlank(FieldBytes(b->chqdat))) SetFieldText(b->chqdat, BaseDate(f));
    if (IsBlank(FieldBytes(b->trndat))) SetFieldText(b->trndat, FieldBytes(b->chqdat));
    SetFieldText(b->rcpnum, FieldBytes(f->docnum));
    SetFieldText(b->refdoc, "~");
    SetFieldText(b->inout, "1");
    if (SeekDocumentSupplier(db)) {
      APMAS_FLD* m = GetFldAPMAS(*db);
      std::string name = TrimmedRight(FieldBytes(m->prenam));
      if (!name.empty()) name += '\xA0';
      name += FieldBytes(m->supnam);
      // The name is cut to the field's length, since the title and the supplier's name together
      // may exceed it.
      SetFieldText(b->name, name.substr(0, static_cast<size_t>(f4len(b->name))));
    }
    if (Company().paidChequesClearedAutomatically && separate && !IsBlank(FieldBytes(b->chqdat))) {
      DATA4* run = UseISRUN(*db);
      TablePlace keptRun(run);
      // Stands on the cheque's type and then on its bank, so the clearing voucher finds both
      // records in place. The status becomes "10" only if that voucher was posted, and before the
      // append, so the record is stored with it.
      SeekRunningNumber(db, number.substr(0, 2).c_str(), "ZP");
      if (DATA4* banks = UseBKMAS(*db)) {
        d4tagSelect(banks, d4tag(banks, "BKMAS1"));
        d4seekN(banks, f4ptr(b->bnkacc), 2);
      }
      if (PostApVoucher(db, kJournalAdd, kChequeBankType) == 1)
        SetFieldText(b->chqstat, "10");
      else
        save.Fail();
    }
    StampBktrnUser(db);
    if (!save.failed() && save.scope().Append(bank) != 0) save.Fail();
    // Only separate cheques raise the supplier's cheque total. ApplyApChequeToBankRecord lowers it
    // by the same amount when such a cheque is dropped.
    if (!save.failed() && separate && !MoveSupplierCheques(db, save.scope(), line.amount)) save.Fail();
  }
  d4blank(lines);
  SetFieldText(l->rcpnum, FieldBytes(f->docnum));
  SetFieldText(l->chqnum, number);
  AssignAmount(l->payamt, line.amount);
  // The line must exist and be current before the next step, because ApplyApChequeToBankRecord
  // reads the cheque number and amount from it.
  if (!save.failed() && save.scope().Append(lines) != 0) save.Fail();
  if (!save.failed()) {
    if (separate) {
      if (!ApplyApChequeToBankRecord(db, kind, +1)) save.Fail();
    } else if (withholds) {
      // Tax withheld goes into TAX and not into the cheque totals, in keeping with SumChequeLines,
      // which leaves such lines out. It gets no cheque voucher either.
      AssignAmount(f->tax, f4double(f->tax) + line.amount);
      RecalcChequePart(db, kind);
    } else {
      AssignAmount(f->chqpay, f4double(f->chqpay) + line.amount);
      // Such a cheque is paid and cleared in one step, so both totals rise together and the
      // payment need not wait for the bank.
      AssignAmount(f->chqclr, f4double(f->chqclr) + line.amount);
      RecalcChequePart(db, kind);
    }
  }
  // The voucher comes last because it is built from the line and the recalculated document. The
  // user stamp and the commit follow whether or not it succeeded, since the commit result decides
  // if the buffer is restored.
  if (!save.failed() && !withholds && !PostChequeLineVoucher(db)) save.Fail();
  StampAptrnUser(db);
  if (save.Commit() != 1) {
    document.restore();
    return 0;
  }
  return 1;
}

// Undoes AddApChequeLine for the current line, branch by branch. With withoutVoucher the line's
// own voucher entry is left alone, which CancelApPayment uses because it removes the payment's
// voucher as a whole.
int RemoveApChequeLine(CQVData* db, ApDocKind kind, bool withoutVoucher) {
  DATA4* lines = UseAPRCPCQ(*db);
  DATA4* bank = UseBKTRN(*db);
  if (lines == nullptr || bank == nullptr) return 0;
  APTRN_FLD* f = Doc(db);
  APRCPCQ_FLD* l = GetFldAPRCPCQ(*db);
  BKTRN_FLD* b = GetFldBKTRN(*db);
  const long lineRec = d4recNo(lines);
  const std::string number = FieldBytes(l->chqnum);
  const double amount = f4double(l->payamt);
  const bool withholds = ApLineWithholds(db, kind, number);
  DocumentBuffer document(db);
  LedgerSave save(db);
  if (ApChequeTypeSeparate(db, number)) {
    if (!ApplyApChequeToBankRecord(db, kind, -1)) save.Fail();
  } else if (withholds) {
    AssignAmount(f->tax, f4double(f->tax) - amount);
    RecalcChequePart(db, kind);
  } else {
    TablePlace keptBank(bank);
    d4tagSelect(bank, d4tag(bank, "BKTRN3"));
    // Only a record still at "19", the status given when the line was added, goes with the line. A
    // missing record or one with another status stays as it is, while the document's totals are
    // reduced either way.
    if (d4seekN(bank, number.data(), 12) == 0 && FieldBytes(b->chqstat) == "19") {
      const long rec = d4recNo(bank);
      if (LockRecord(bank, 0) != 0) {
        save.Fail();
      } else {
        d4go(bank, rec);
        std::string n = FieldBytes(b->chqnum);
        n[0] = '*';
        SetFieldText(b->chqnum, n);
        SetFieldText(b->cmplapp, "Y");
        if (save.scope().Delete(bank) != 0 || save.scope().Write(bank, rec) != 0) save.Fail();
      }
    }
    if (!save.failed()) {
      AssignAmount(f->chqpay, f4double(f->chqpay) - amount);
      AssignAmount(f->chqclr, f4double(f->chqclr) - amount);
      RecalcChequePart(db, kind);
    }
  }
  // The work above may have moved the table, and both the voucher and the deletion act on the
  // current line.
  d4go(lines, lineRec);
  if (!save.failed() && !withoutVoucher && !withholds) {
    // The line's voucher taken back: the same voucher with the amount negated.
    f4assignDouble(l->payamt, -amount);
    if (!PostChequeLineVoucher(db)) save.Fail();
    f4assignDouble(l->payamt, amount);
  }
  if (!save.failed() && save.scope().Delete(lines) != 0) save.Fail();
  StampAptrnAuthUser(db);
  if (save.Commit() != 1) {
    document.restore();
    return 0;
  }
  return 1;
}

// --- The picker's rules -------------------------------------------------------

bool ApDocumentOfferedForPayment(CQVData* db, bool auditMode) {
  APTRN_FLD* f = Doc(db);
  const char kind = f4ptr(f->rectyp)[0];
  if (kind == '9') return false;
  // A deposit is offered only outside audit mode, and only when its VAT flag is '0'.
  if (kind == '0') return !auditMode && f4ptr(f->flgvat)[0] == '0';
  return true;
}

// Gives record numbers in the order of APTRN9, leaving out deleted documents and those with
// nothing open. A negative open amount is still listed, as only zero is skipped. The walk stops at
// the first other supplier, and the table's place is put back, so callers must go to each record
// themselves.
std::vector<long> OpenApDocumentsOf(CQVData* db, const char* supplier, bool auditMode) {
  std::vector<long> out;
  DATA4* docs = UseAPTRN(*db);
  if (docs == nullptr || supplier == nullptr) return out;
  APTRN_FLD* f = Doc(db);
  const std::string key = PadText(supplier, 10);
  TablePlace kept(docs);
  d4tagSelect(docs, d4tag(docs, "APTRN9"));
  for (int rc = d4seekN(docs, key.data(), 10); rc == 0 && !d4eof(docs); rc = d4skip(docs, 1)) {
    if (FieldBytes(f->supcod) != key) break;
    if (d4deleted(docs) || CompareAmounts(f4double(f->remamt), 0) == 0) continue;
    if (ApDocumentOfferedForPayment(db, auditMode)) out.push_back(d4recNo(docs));
  }
  return out;
}

int CheckApDocumentMark(CQVData* db, const char* paymentDue) {
  APTRN_FLD* f = Doc(db);
  if (f4ptr(f->docstat)[0] != 'N') {
    ShowErrorBox(kMsgPickNotNormal);
    return 0;
  }
  const std::string due = paymentDue != nullptr ? PadText(paymentDue, 8) : std::string(8, ' ');
  // A document dated after the payment is only warned about and may still be marked; a blank
  // payment date skips the comparison.
  if (!IsBlank(due) && FieldBytes(f->docdat) > due) ShowWarningBox(kMsgPickDatedAfterPayment, TrimmedRight(FieldBytes(f->docnum)).c_str());
  return 1;
}

double ApPaymentVatPart(CQVData* db, double amount) {
  APTRN_FLD* f = Doc(db);
  // Documents whose VAT does not fall due on payment contribute none, whatever is being paid.
  if (f4ptr(f->srv_vattyp)[0] != '2') return 0;
  const double rate = f4double(f->vatrat);
  // Paying the full net takes the stored VAT, so rounding cannot make it differ from the document.
  if (CompareAmounts(amount, f4double(f->netamt)) == 0 || rate <= 0) return RoundedAmount(f4double(f->vatamt));
  const char type = f4ptr(f->flgvat)[0];
  // The amount paid is taken as including the VAT: 535 at 7 percent gives 535 * 7 / 107 = 35. For
  // other VAT types the document's whole VAT is used even on a part payment.
  if (type == '1' || type == '2') return RoundedAmount(amount * rate / (rate + 100));
  return RoundedAmount(f4double(f->vatamt));
}

// --- The payment -------------------------------------------------------------

int PostPayment(CQVData* db, const ApDocSnapshot& old, int mode, const char* latestCleared) {
  APTRN_FLD* f = Doc(db);
  const std::string date = FieldBytes(f->docdat);
  // A payment without an earlier date uses its present one, so the balance move and the date
  // comparison below see no change of date.
  const std::string oldDate = IsBlank(PadText(old.date, 8)) ? date : PadText(old.date, 8);
  DocumentBuffer document(db);
  LedgerSave save(db);
  int result = 1;
  if (mode == kApPostCancel) {
    // On a cancel the new figure is 0, so the move takes back just what was posted before. The
    // amounts in the buffer may already be zero by then, which is why the snapshot is needed.
    if (SeekDocumentSupplier(db) && !MoveSupplierBalance(db, kApGroupPayment, -1, old.net, oldDate, 0, oldDate))
      result = 0;
    PositionForVoucher(db);
    // A payment that has a VAT date keeps its voucher in cancelled form; without one the voucher
    // is deleted.
    if (result == 1 && PostApVoucher(db, IsBlank(FieldBytes(f->vatdat)) ? kJournalDelete : kJournalCancel, kPaymentType) != 1)
      result = 0;
  } else {
    // The supplier is credited with the deposits applied as well as the money paid: a net of 8000
    // and deposits of 2000 move the balance by 10000. The snapshot's net must be formed the same
    // way, or the difference posted would be wrong.
    const double now = RoundedAmount(f4double(f->netamt) + f4double(f->advamt));
    if (SeekDocumentSupplier(db) && !MoveSupplierBalance(db, kApGroupPayment, -1, old.net, oldDate, now, date)) {
      // Nothing is posted and the payment is not marked settled.
      save.Fail();
      save.Commit();
      document.restore();
      return 0;
    }
    MatchStatus(db, false, nullptr);
    // A payment that comes to nothing on an unchanged date only loses its voucher. Anything else
    // is rebuilt by RepostPayment.
    if (CompareAmounts(now, 0) == 0 && oldDate == date) {
      PositionForVoucher(db);
      if (PostApVoucher(db, kJournalDelete, kPaymentType) != 1) result = 0;
    } else if (!RepostPayment(db, false)) {
      result = 0;
    }
  }
  if (result == 1 && !WritePaymentVat(db)) result = 0;
  // Comes after the posting and before the last write, so the settled status and date are stored
  // in the same save. A cancel skips it, because CancelApPayment sets its own status afterwards.
  if (result == 1 && mode != kApPostCancel) SettledMark(db, latestCleared);
  if (result == 1 && !WritePaymentAndDates(db, save.scope())) result = 0;
  if (result != 1) save.Fail();
  if (save.Commit() != 1) {
    document.restore();
    return 0;
  }
  return 1;
}

// Deletes the payment's voucher and builds it again: first the cheque lines, then the payment
// merged in. Dates outside the period and cancelled payments are refused before anything changes.
// With recalculate, the totals are first rebuilt from the items.
int RepostPayment(CQVData* db, bool recalculate) {
  APTRN_FLD* f = Doc(db);
  if (!CheckFieldDateInPeriod(f->docdat)) return 0;
  if (f4ptr(f->docstat)[0] == 'C') {
    ShowErrorBox(kMsgPaymentCancelled);
    return 0;
  }
  DocumentBuffer document(db);
  LedgerSave save(db);
  int result = 1;
  if (recalculate) {
    ApDocSnapshot none;
    // Posting is off, so the empty snapshot is never compared and the two functions do not call
    // each other in a circle.
    if (!RecalcPaymentFromItems(db, none, false)) result = 0;
    if (result == 1 && CompareAmounts(f4double(f->rcvamt), f4double(f->netamt)) != 0) ShowWarningBox(kMsgPaymentDiffers);
  }
  const std::string number = FieldBytes(f->docnum);
  PositionForVoucher(db);
  if (result == 1 && PostApVoucher(db, kJournalDelete, kPaymentType) != 1) result = 0;
  if (result == 1 && f4ptr(f->docstat)[0] == 'R' && AuditMode()) {
    SetSavedVoucherStatus(db, 'U');
    ShowWarningBox(kMsgPaymentAuditDiffers);
  }
  if (result == 1 && PostPaymentChequesToGl(db, number.c_str()) != 1) result = 0;
  // The entry first: the voucher reads its VAT from it.
  if (result == 1 && !WritePaymentVat(db)) result = 0;
  if (result == 1) {
    const double kept = f4double(f->netamt);
    // The voucher has to cover the deposits too, so the net is raised for this one call and set
    // back right after it: 8000 with deposits of 2000 posts as 10000 and is stored as 8000.
    // Leaving before the reset would write the raised figure to the payment.
    f4assignDouble(f->netamt, RoundedAmount(kept + f4double(f->advamt)));
    PositionForVoucher(db);
    const int posted = PostApVoucherWithVat(db, kJournalMerge, kPaymentType);
    f4assignDouble(f->netamt, kept);
    if (posted != 1) result = 0;
  }
  if (result == 1 && !WritePaymentAndDates(db, save.scope())) result = 0;
  if (result != 1) save.Fail();
  if (save.Commit() != 1) {
    document.restore();
    return 0;
  }
  return 1;
}

// Rebuilds the payment's totals from its items, then works out net, VAT dates and match status in
// the buffer. With posting, the balance and voucher follow if the figures moved; without it, the
// payment is only written. An item whose document is not on file still counts with its paid amount
// and VAT.
int RecalcPaymentFromItems(CQVData* db, const ApDocSnapshot& old, bool posting, ApPaymentEdit* edit) {
  DATA4* docs = UseAPTRN(*db);
  DATA4* items = UseAPRCPIT(*db);
  if (docs == nullptr || items == nullptr) return 0;
  APTRN_FLD* f = Doc(db);
  APRCPIT_FLD* it = GetFldAPRCPIT(*db);
  const std::string number = FieldBytes(f->docnum);

  struct Item {
    std::string doc;
    char kind;
    double paid, vat;
  };
  // The items are copied out first, so the payment can be recalculated with the item table already
  // back at its place.
  std::vector<Item> list;
  {
    TablePlace kept(items);
    d4tagSelect(items, d4tag(items, "APRCPIT1"));
    for (int rc = d4seekN(items, number.data(), 12); rc == 0 && !d4eof(items); rc = d4skip(items, 1)) {
      if (FieldBytes(it->rcpnum) != number) break;
      if (!d4deleted(items)) list.push_back({FieldBytes(it->docnum), f4ptr(it->rectyp)[0], f4double(it->payamt), f4double(it->vatamt)});
    }
  }

  PaidTotals totals;
  std::string reference;
  PickedVat given;
  bool vatOnPayment = false;
  char vatType = f4ptr(f->flgvat)[0];
  DocumentBuffer document(db);
  // The payment's record and buffer, to come back to after visiting the
  // documents it pays (records of the same table).
  TablePlace payment(UseAPTRN(*db), TablePlace::kBuffer | TablePlace::kOnlyWhenAsked);
  d4tagSelect(docs, d4tag(docs, "APTRN1"));
  for (const Item& i : list) {
    // The paid document's figures, worked out in its buffer only.
    double docBase = 0, docExempt = 0;
    if (d4seekN(docs, i.doc.data(), 12) == 0) {
      const char basis = f4ptr(f->srv_vattyp)[0];
      if (CompareAmounts(i.vat, 0) != 0 || basis == '2') {
        docBase = i.paid - i.vat;
        // With neither rate nor VAT, all that was paid is exempt. A part payment with VAT counts
        // no exempt amount, and in the remaining cases the document's own exempt amount is used.
        // For 1070 paid with 70 VAT the base is 1000.
        if (CompareAmounts(f4double(f->vatrat), 0) == 0 && CompareAmounts(f4double(f->vatamt), 0) == 0 &&
            CompareAmounts(i.vat, 0) == 0)
          docExempt = i.paid;
        else if (i.paid < f4double(f->netamt) && CompareAmounts(i.vat, 0) != 0)
          docExempt = 0;
        else
          docExempt = f4double(f->amtnovat);
      }
      // An item with VAT whose document is not taxed on payment brings up the message but does not
      // stop the run; the payment is still treated as having VAT due.
      if (basis != '2' && i.vat > 0) {
        ShowErrorBox(kMsgVatNotOnPayment, TrimmedRight(i.doc).c_str());
        vatOnPayment = true;
        vatType = f4ptr(f->flgvat)[0];
      } else if (basis == '2') {
        vatOnPayment = true;
        vatType = f4ptr(f->flgvat)[0];
      }
    }
    totals.Add(i.kind, i.doc, i.paid, i.vat, docBase, docExempt);
  }
  // Until this call the APTRN buffer holds the last paid document. The totals written next would
  // otherwise land in that document's fields.
  payment.PutBack();
  SetPaidTotals(TradePayingDocFields(TradeSide::Payables, db), totals);
  PaymentVatDate(db, vatOnPayment, vatType);
  CalcPaymentNet(db);
  MatchStatus(db, posting, edit);

  LedgerSave save(db);
  int result = 1;
  // The full posting runs only if the net with deposits, or the VAT, differs from the snapshot. An
  // old net of 10000 against 8000 plus 2000 posts nothing, and just the VAT entry is written
  // again.
  if (posting && (CompareAmounts(RoundedAmount(f4double(f->netamt) + f4double(f->advamt)), old.net) != 0 ||
                  CompareAmounts(f4double(f->vatamt), old.vat) != 0)) {
    if (!PostPayment(db, old, kApPostSave, nullptr)) result = 0;
  } else if (posting && !WritePaymentVat(db)) {
    result = 0;
  }
  if (result == 1 && !WritePaymentAndDates(db, save.scope())) result = 0;
  if (result != 1) save.Fail();
  if (save.Commit() != 1) {
    document.restore();
    return 0;
  }
  return 1;
}

// Removes the current item. The paid document gets its amount back first, then the payment's total
// is lowered, and only then is the item deleted, all in one save.
int RemoveApPaymentItem(CQVData* db) {
  DATA4* items = UseAPRCPIT(*db);
  if (items == nullptr) return 0;
  APTRN_FLD* f = Doc(db);
  APRCPIT_FLD* it = GetFldAPRCPIT(*db);
  const double amount = f4double(it->payamt);
  const char kind = f4ptr(it->rectyp)[0];
  const std::string paid = FieldBytes(it->docnum);
  const long itemRec = d4recNo(items);
  DocumentBuffer document(db);
  LedgerSave save(db);
  TablePlace payment(UseAPTRN(*db), TablePlace::kBuffer | TablePlace::kOnlyWhenAsked);
  const int given = GiveBackPaid(db, save.scope(), amount, paid);
  // Called before the result is tested, so the buffer is the payment's again whether or not the
  // amount was given back.
  payment.PutBack();
  if (!given) {
    save.Fail();
    save.Commit();
    document.restore();
    return 0;
  }
  // Removing an item of 500 on a credit purchase lowers the total by 500, while removing a deposit
  // of 500 raises it, since deposits were subtracted when they were added.
  AssignAmount(f->rcvamt, f4double(f->rcvamt) - SignOf(kind) * amount);
  CalcPaymentNet(db);
  StampAptrnUser(db);
  if (!WriteWithPostedDeposit(db, save.scope())) save.Fail();
  d4go(items, itemRec);
  if (!save.failed() && save.scope().Delete(items) != 0) save.Fail();
  if (save.Commit() != 1) {
    document.restore();
    return 0;
  }
  return 1;
}

bool ApPaymentPaysNothing(CQVData* db) {
  return PayingDocPaysNothing(TradePayingDocFields(TradeSide::Payables, db));
}

int DropEmptyApPayment(CQVData* db) {
  // The voucher's removal is handed over as a callback, because the shared routine serves more
  // than one trade side and does not know this voucher type.
  return DropEmptyPayingDoc(TradePayingDocFields(TradeSide::Payables, db), db,
                            [db] { return PostApVoucher(db, kJournalDelete, kPaymentType); });
}

bool ApPaymentStoppedAfterPick(CQVData* db) {
  return PayingDocStoppedAfterPick(TradePayingDocFields(TradeSide::Payables, db));
}

int GiveUpApPaymentStoppedAfterPick(CQVData* db) {
  LedgerSave save(db);
  // Both steps share one save, so the documents are not released while the empty payment stays
  // behind, or the other way round.
  if (GiveBackPaymentDocuments(db) != 1 || DropEmptyApPayment(db) != 1) save.Fail();
  return save.Commit() == 1 ? 1 : 0;
}

int GiveBackPaymentDocuments(CQVData* db) {
  DATA4* items = UseAPRCPIT(*db);
  if (items == nullptr) return 0;
  const PayingDocFields paying = TradePayingDocFields(TradeSide::Payables, db);
  DocumentBuffer document(db);
  LedgerSave save(db);
  TablePlace payment(UseAPTRN(*db), TablePlace::kBuffer | TablePlace::kOnlyWhenAsked);
  // Each item of the payment comes back through this callback, which moves the APTRN table to the
  // paid document. The payment is therefore put back before its totals are cleared below.
  if (!GiveBackPayingItems(paying, FieldBytes(Doc(db)->docnum), save.scope(), [&](double paid, const std::string& doc) {
        return GiveBackPaid(db, save.scope(), paid, doc);
      }))
    save.Fail();
  payment.PutBack();
  if (save.failed()) {
    save.Commit();
    document.restore();
    return 0;
  }
  ClearPayingDocTotals(paying);
  CalcPaymentNet(db);
  MatchStatus(db, false, nullptr);
  StampAptrnUser(db);
  if (!WriteDocument(db, save.scope())) save.Fail();
  if (save.Commit() != 1) {
    document.restore();
    return 0;
  }
  return 1;
}

// Turns the marked documents into items: each document is paid down, an item is appended, and the
// payment's totals are raised once at the end. A single failure stops the loop and undoes the
// whole set, including documents already written.
int WritePickedApDocuments(CQVData* db, const std::vector<ApPickedDocument>& picks) {
  DATA4* docs = UseAPTRN(*db);
  DATA4* items = UseAPRCPIT(*db);
  if (docs == nullptr || items == nullptr) return 0;
  APTRN_FLD* f = Doc(db);
  const PayingDocFields paying = TradePayingDocFields(TradeSide::Payables, db);
  const std::string number = FieldBytes(f->docnum);
  PaidTotals totals;
  std::string reference;
  PickedVat given;
  bool vatOnPayment = false;
  char vatType = f4ptr(f->flgvat)[0];
  DocumentBuffer document(db);
  LedgerSave save(db);
  TablePlace payment(UseAPTRN(*db), TablePlace::kBuffer | TablePlace::kOnlyWhenAsked);
  for (const ApPickedDocument& pick : picks) {
    if (d4go(docs, pick.rec) != 0) {
      save.Fail();
      break;
    }
    const std::string doc = FieldBytes(f->docnum);
    // Read again under the lock: another clerk may have paid part of it
    // since it was listed, and a document is never paid beyond its net.
    if (LockRecord(docs, 0) != 0) {
      ShowErrorBox(kMsgPickedDocumentHeld, TrimmedRight(doc).c_str());
      NoteLedgerMessageShown();
      save.Fail();
      break;
    }
    d4go(docs, pick.rec);
    if (CompareAmounts(pick.amount, f4double(f->remamt)) > 0) {
      ShowErrorBox(kMsgPaymentOverOpen, FixedText(f4double(f->remamt), 2).c_str());
      NoteLedgerMessageShown();
      save.Fail();
      break;
    }
    const char kind = f4ptr(f->rectyp)[0];
    const double open = RoundedAmount(f4double(f->remamt) - pick.amount);
    AssignAmount(f->payamt, f4double(f->payamt) + pick.amount);
    AssignAmount(f->remamt, open);
    // A document with 1000 open and 400 picked keeps 600 and stays unfinished; the mark is set
    // only when the rest reaches zero.
    if (CompareAmounts(open, 0) == 0) SetFieldText(f->cmplapp, "Y");
    if (f4ptr(f->srv_vattyp)[0] == '2') {
      // When several picked documents have VAT due on payment, the last one decides the VAT type
      // and late mark, and the last non-blank value the date and period.
      vatOnPayment = true;
      vatType = f4ptr(f->flgvat)[0];
      if (!IsBlank(pick.vatDate)) given.date = pick.vatDate;
      if (!IsBlank(pick.vatPeriod)) given.period = pick.vatPeriod;
      given.late = pick.vatLate;
    }
    if (!IsBlank(pick.reference)) reference = pick.reference;
    if (save.scope().Write(docs, pick.rec) != 0) {
      save.Fail();
      break;
    }
    if (AppendPickedItem(paying, save.scope(), number, doc, kind, pick.amount, pick.vat, &totals) != 0) {
      save.Fail();
      break;
    }
  }
  // Runs after a failed pick too, so the changes below go to the payment's buffer and not to a
  // picked document's.
  payment.PutBack();
  AddPaidTotals(paying, totals);
  CalcPaymentNet(db);
  // What the cheques still have to cover: the items' total less what has been paid.
  AssignAmount(f->remamt, f4double(f->rcvamt) - f4double(f->netamt));
  PaymentVatDate(db, vatOnPayment, vatType, given);
  if (!reference.empty()) SetFieldText(f->refnum, reference);
  StampAptrnUser(db);
  if (!save.failed() && !WriteWithPostedDeposit(db, save.scope())) save.Fail();
  if (save.Commit() != 1) {
    document.restore();
    return 0;
  }
  return 1;
}

double ApChequeLinesTotal(CQVData* db, const std::string& number) { return SumChequeLines(db, number).paid; }

bool ApPaymentDepositsUnposted(CQVData* db) {
  const ItemDeposits deposits = DepositsOfItems(db, FieldBytes(Doc(db)->docnum));
  // True when the items apply other deposits than the payment last posted, the trace left by an
  // edit that stopped before its end. A payment without deposit items is never reported.
  return deposits.any && CompareAmounts(deposits.total, f4double(Doc(db)->advamt)) != 0;
}

void SumApChequeLines(CQVData* db, ApDocKind kind) {
  APTRN_FLD* f = Doc(db);
  // Totals are taken from the stored lines, so they come out right even if the document's own
  // figures lag behind.
  const ChequeSums sums = SumChequeLines(db, FieldBytes(f->docnum));
  AssignAmount(f->chqpay, sums.paid);
  AssignAmount(f->chqclr, sums.cleared);
  RecalcChequePart(db, kind);
}

// Payments have their own ending because deposits and the settled mark come in there. Other
// documents total their lines and post like any saved purchase, with the buffer restored if that
// fails.
int EndApChequeLines(CQVData* db, ApDocKind kind, const ApDocSnapshot& old) {
  if (kind == kApPayment) return EndPaymentCheques(db, old);
  DocumentBuffer document(db);
  SumApChequeLines(db, kind);
  if (PostPurchaseDocument(db, kind, old, kApPostSave) != 1) {
    document.restore();
    return 0;
  }
  return 1;
}

int EndPaymentCheques(CQVData* db, const ApDocSnapshot& old) {
  APTRN_FLD* f = Doc(db);
  const ChequeSums sums = SumChequeLines(db, FieldBytes(f->docnum));
  DocumentBuffer document(db);
  AssignAmount(f->chqpay, sums.paid);
  AssignAmount(f->chqclr, sums.cleared);
  // The deposits its items apply, as the end of its items takes them.
  const ItemDeposits deposits = DepositsOfItems(db, FieldBytes(f->docnum));
  if (deposits.any) {
    AssignAmount(f->advamt, deposits.total);
    // If no deposit number is found, the field keeps its two-character prefix followed by ten
    // blanks.
    SetFieldText(f->advnum, deposits.last.empty() ? FieldBytes(f->advnum).substr(0, 2) + std::string(10, ' ') : deposits.last);
  }
  if (!CalcPaymentNet(db)) {
    document.restore();
    return 0;
  }
  // The latest clearing date is passed on for the settled mark. With no cleared cheque in the bank
  // records there is none, and the payment's own date is used.
  if (!PostPayment(db, old, kApPostSave, sums.latest.empty() ? nullptr : sums.latest.c_str())) {
    document.restore();
    return 0;
  }
  return 1;
}

// Cancels in a fixed order inside one save: paid documents get their amounts back and the items
// go, cheque lines are removed, the amounts are cleared, and the reversal is posted from the
// snapshot. The record stays on file with status "C".
int CancelApPayment(CQVData* db, const ApDocSnapshot& old) {
  DATA4* docs = UseAPTRN(*db);
  DATA4* items = UseAPRCPIT(*db);
  DATA4* lines = UseAPRCPCQ(*db);
  if (docs == nullptr || items == nullptr || lines == nullptr) return 0;
  APTRN_FLD* f = Doc(db);
  APRCPIT_FLD* it = GetFldAPRCPIT(*db);
  APRCPCQ_FLD* l = GetFldAPRCPCQ(*db);
  const std::string number = FieldBytes(f->docnum);
  DocumentBuffer document(db);
  LedgerSave save(db);
  int result = 1;
  // The documents it paid, given back.
  std::vector<long> paid;
  {
    TablePlace kept(items);
    d4tagSelect(items, d4tag(items, "APRCPIT1"));
    for (int rc = d4seekN(items, number.data(), 12); rc == 0 && !d4eof(items); rc = d4skip(items, 1)) {
      if (FieldBytes(it->rcpnum) != number) break;
      if (!d4deleted(items)) paid.push_back(d4recNo(items));
    }
  }
  {
    TablePlace payment(UseAPTRN(*db), TablePlace::kBuffer | TablePlace::kOnlyWhenAsked);
    for (long rec : paid) {
      d4go(items, rec);
      const double amount = f4double(it->payamt);
      const std::string doc = FieldBytes(it->docnum);
      if (!GiveBackPaid(db, save.scope(), amount, doc)) {
        result = 0;
        break;
      }
      // Returns to the item before deleting it, since giving the amount back worked on other
      // tables in between.
      d4go(items, rec);
      if (save.scope().Delete(items) != 0) {
        result = 0;
        break;
      }
    }
    payment.PutBack();
  }
  // Its cheque lines, without vouchers: the payment's voucher goes whole.
  if (result == 1) {
    // Record numbers are gathered before any removal, because deleting lines and seeking in other
    // steps during the walk could lose its place.
    std::vector<long> cheques;
    {
      TablePlace kept(lines);
      d4tagSelect(lines, d4tag(lines, "APRCPCQ1"));
      for (int rc = d4seekN(lines, number.data(), 12); rc == 0 && !d4eof(lines); rc = d4skip(lines, 1)) {
        if (FieldBytes(l->rcpnum) != number) break;
        if (!d4deleted(lines)) cheques.push_back(d4recNo(lines));
      }
    }
    for (long rec : cheques) {
      d4go(lines, rec);
      if (!RemoveApChequeLine(db, kApPayment, true)) {
        result = 0;
        break;
      }
    }
  }
  if (result == 1) {
    // Cleared only after the cheque lines are gone, because removing each line still changes the
    // cheque totals. The reversal does not need these fields, as it takes the old net from the
    // snapshot.
    for (FIELD4* x : {f->rcvamt, f->total, f->netval, f->amtnovat, f->vatamt, f->advamt, f->cshpay, f->chqpay,
                      f->chqclr, f->intpay, f->tax, f->discamt, f->netamt, f->remamt})
      AssignAmount(x, 0);
    SetFieldText(f->disc, std::string(10, ' '));
    if (!PostPayment(db, old, kApPostCancel, nullptr)) result = 0;
  }
  if (result == 1) {
    // The status is set last, after PostPayment has written the payment, and needs a write of its
    // own. The completion date then holds the day of the cancel.
    SetFieldText(f->docstat, "C");
    SetFieldText(f->cmplapp, "N");
    SetFieldText(f->cmpldat, PadText(WorkingDate(), 8));
    StampAptrnAuthUser(db);
    if (!WriteDocument(db, save.scope())) result = 0;
  }
  if (result != 1) save.Fail();
  if (save.Commit() != 1) {
    document.restore();
    return 0;
  }
  return 1;
}

int vaprcpmk_vatdat(CallbackCall& call) {
  if (call.form == nullptr || call.form->db == nullptr || call.text == nullptr) return 0;
  APTRN_FLD* f = Doc(call.form->db);
  std::string date = *call.text;
  date.resize(8, ' ');
  SetFieldText(f->vatdat, date);
  // A typed date fills in a blank period with the first of its month, so "20240315" gives
  // "20240301". A period already entered is kept, together with its late mark.
  if (!IsBlank(date) && IsBlank(FieldBytes(f->vatprd))) {
    SetFieldText(f->vatprd, date.substr(0, 6) + "01");
    SetFieldText(f->vatlate, " ");
  }
  call.form->RequestRedisplay();
  return 1;
}

ApPaymentPickList ApPaymentPickListOf(CQVData* db, const std::string& supplier) {
  const ApPaymentPickList byDueDate{"APRCPMK", "APTRN9"};
  DATA4* docs = UseAPTRN(*db);
  if (docs == nullptr) return byDueDate;
  const long rec = d4recNo(docs);
  TAG4* tag = d4tagSelected(docs);
  const std::string buffer(d4record(docs), static_cast<size_t>(d4recWidth(docs)));
  std::string key = supplier;
  key.resize(10, ' ');
  d4tagSelect(docs, d4tag(docs, "APTRN12"));
  // The first record under this supplier decides: the billed list is used if its billing reference
  // does not start with '~'. No record at all gives the due-date list.
  const bool billed = d4seek(docs, key.c_str()) == 0 && f4ptr(Doc(db)->bilref)[0] != '~';
  d4tagSelect(docs, tag);
  // Going back to the record reloads it from the table, so the saved bytes are copied in
  // afterwards. This keeps unsaved entries of the payment being edited.
  if (rec >= 1 && rec <= d4recCount(docs)) d4go(docs, rec);
  std::memcpy(d4record(docs), buffer.data(), buffer.size());
  return billed ? ApPaymentPickList{"APRCPMKX", "APTRN12"} : byDueDate;
}
