/*
 * Keeps petty cash documents (GLPTT) in step with their lines (GLPTTIT), payment lines (APRCPCQ),
 * cheques (BKTRN) and the ledger. The functions share each table's current record and buffer, so
 * they remember the document's record number and return to it after helpers have moved about. A
 * typical change locks the document, alters the dependent records, sets totals and status, writes
 * the document, reposts its voucher and commits. One LedgerSave spans these steps;
 * PostReimbursement opens another inside it, and its failure fails the outer one too.
 */
#include "ledger/pettycash.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/messages.h"
#include "base/textutil.h"
#include "data/actlog.h"
#include "data/company.h"
#include "data/qvdata.h"
#include "data/recordlock.h"
#include "data/runno.h"
#include "ledger/bank.h"
#include "ledger/bankrecord.h"
#include "ledger/journal.h"
#include "ledger/posting.h"
#include "ledger/vat.h"
#include "ledger/wht.h"
#include "qvtable_aprcpcq.h"
#include "qvtable_bkmas.h"
#include "qvtable_bktrn.h"
#include "qvtable_glptt.h"
#include "qvtable_glpttit.h"
#include "qvtable_isrun.h"
using namespace bankrec;

namespace {

// Positions in the company's linkAccounts: the first account is credited with what has been paid,
// the second stands in as the fund when the document's series names no account.
constexpr int kSlotDummyAccount = 24;
constexpr int kSlotPettyCash = 32;

// The kind of the record of a payment method not kept in the bank register.
constexpr const char* kOtherMethodKind = "bP";

std::string LinkAccount(int slot) { return PadText(Company().linkAccounts[slot], 15); }

// The document type's series made current (blank when it has none): its
// book and account are the document's.
void SeekDocumentType(CQVData* db, const std::string& number) {
  // The type is the first two characters of the number. Blanking after a failed seek keeps another
  // row's book and account out of the voucher; PostReimbursement then falls back to its defaults.
  if (SeekRunningNumber(db, number.substr(0, 2).c_str(), nullptr) != 0) d4blank(UseISRUN(*db));
}

// Live records of a table whose tag (on a 12-character number first) holds
// the number.
std::vector<long> RecordsOf(DATA4* d, const char* tag, const std::string& number) {
  // Record numbers are collected before anything changes, so callers can delete the records or
  // move through the table without upsetting this walk. The tag is put back, the record position
  // is not.
  std::vector<long> out;
  if (d == nullptr) return out;
  TAG4* old = d4tagSelected(d);
  d4tagSelect(d, d4tag(d, tag));
  for (int rc = d4seekN(d, number.data(), 12); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) {
    // f4ptr points into the record buffer, which has no terminator, hence the explicit length. The
    // tag keeps equal numbers together, so the first different one ends the group.
    if (std::string(f4ptr(d4fieldJ(d, 1)), 12) != number) break;
    if (!d4deleted(d)) out.push_back(d4recNo(d));
  }
  d4tagSelect(d, old);
  return out;
}

std::vector<long> LinesOf(CQVData* db, const std::string& number) {
  return RecordsOf(UseGLPTTIT(*db), "GLPTTIT1", number);
}
std::vector<long> PaymentLinesOf(CQVData* db, const std::string& number) {
  return RecordsOf(UseAPRCPCQ(*db), "APRCPCQ1", number);
}

// The disbursements a reimbursement cleared.
std::vector<long> ClearedBy(DATA4* doc, const std::string& number) {
  // Collects first for the same reason as RecordsOf: MarkDisbursements rewrites REFNUM, the very
  // key walked here. It leaves doc on another record, so callers must go back to their own.
  std::vector<long> out;
  TAG4* old = d4tagSelected(doc);
  d4tagSelect(doc, d4tag(doc, "GLPTT4"));
  for (int rc = d4seekN(doc, number.data(), 12); rc == 0 && !d4eof(doc); rc = d4skip(doc, 1)) {
    if (FieldBytes(d4field(doc, "REFNUM")) != number) break;
    if (!d4deleted(doc) && FieldBytes(d4field(doc, "RECTYP")) == std::string(1, kPettyDisbursement))
      out.push_back(d4recNo(doc));
  }
  d4tagSelect(doc, old);
  return out;
}

// Each record deleted through the save.
void DeleteAll(LedgerSave& save, DATA4* d, const std::vector<long>& records) {
  // Once one record fails, the test is true for the rest, so nothing more is deleted.
  for (long rec : records)
    if (save.failed() || d4go(d, rec) != 0 || save.scope().Delete(d) != 0) save.Fail();
}

// The disbursements' REFNUM set to value (blank frees them), each under its
// lock; the document's buffer is back on self after.
void MarkDisbursements(CQVData* db, LedgerSave& save, const std::vector<long>& records, const std::string& value) {
  // Leaves doc on the last record marked; each caller goes back to its own document before setting
  // fields.
  DATA4* doc = UseGLPTT(*db);
  for (long rec : records) {
    if (save.failed()) return;
    // Positioned again once the lock is held, so the change starts from the record as it stands
    // under the lock.
    if (d4go(doc, rec) != 0 || LockRecord(doc, 0) != 0 || d4go(doc, rec) != 0) {
      save.Fail();
      return;
    }
    SetFieldText(d4field(doc, "REFNUM"), value);
    StampGlpttUser(db);
    if (save.scope().Write(doc, rec) != 0) save.Fail();
  }
}

// The sum of the reimbursement's payment lines.
double PaymentTotal(CQVData* db, const std::string& number) {
  // RecordsOf leaves deleted lines out, so after a removal this is the amount still paid. The sum
  // is rounded once, at the end, and pay is left on the last line read.
  DATA4* pay = UseAPRCPCQ(*db);
  double total = 0;
  for (long rec : PaymentLinesOf(db, number))
    if (d4go(pay, rec) == 0) total += f4double(d4field(pay, "PAYAMT"));
  return RoundedAmount(total);
}

// The method ("ZP" record) of a payment line's number made current; false
// when it has none.
bool SeekMethod(CQVData* db, const std::string& chequeNumber) {
  // A number beginning with AB belongs to the ZP row with code AB. On a miss the blanked row makes
  // MethodInRegister answer false.
  if (SeekRunningNumber(db, chequeNumber.substr(0, 2).c_str(), "ZP") == 0) return true;
  d4blank(UseISRUN(*db));
  return false;
}
// Reads whatever ISRUN row is current, so it must follow SeekMethod with no other ISRUN seek, such
// as SeekDocumentType, in between.
bool MethodInRegister(CQVData* db) { return FieldBytes(d4field(UseISRUN(*db), "SRV_VATTYP")).substr(0, 1) == "Y"; }

// The cheque of a payment line's number, any kind: its record or 0.
long ChequeOf(CQVData* db, const std::string& number) {
  // Moves the BKTRN record; a caller holding typed cheque fields in the buffer must restore them
  // after.
  DATA4* bktrn = UseBKTRN(*db);
  return bktrn != nullptr ? FindByNumber(bktrn, PadText(number, 12), nullptr, 0) : 0;
}

// What removing the current payment line does to its cheque, in the save:
// false refused (shown).
bool TakeLineOffCheque(CQVData* db, LedgerSave& save) {
  // False covers two cases: a refusal, which leaves the save usable, and a failure, which
  // save.failed() shows. CancelPettyCashDocument depends on the difference.
  DATA4* pay = UseAPRCPCQ(*db);
  DATA4* bktrn = UseBKTRN(*db);
  const std::string number = FieldBytes(d4field(pay, "CHQNUM"));
  const double amount = f4double(d4field(pay, "PAYAMT"));
  const bool method = SeekMethod(db, number);
  const long cheque = ChequeOf(db, number);
  if (cheque == 0) return true;  // nothing left to take the amount from
  if (d4go(bktrn, cheque) != 0 || LockRecord(bktrn, 0) != 0 || d4go(bktrn, cheque) != 0) {
    save.Fail();
    return false;
  }
  if (method && MethodInRegister(db)) {
    // Status 10 is what AddPettyCashPaymentLine sets after posting the cheque's voucher. With
    // automatic clearing that voucher is deleted here before the amount changes; without it the
    // line is refused.
    if (FieldBytes(d4field(bktrn, "CHQSTAT")) == "10" && Company().ledgerLink) {
      if (!Company().paidChequesClearedAutomatically) {
        ShowErrorBox(4052, Trimmed(number).c_str());
        NoteLedgerMessageShown();
        return false;
      }
      if (PostApVoucher(db, kJournalDelete, 4) != 1) {
        save.Fail();
        return false;
      }
    }
    // Several payment lines can share a register cheque. From a cheque of 500 made of 300 and 200,
    // taking off the 200 line leaves 300 and the record stays; taking off the other line brings it
    // to 0 and the record is deleted below.
    AssignAmount(d4field(bktrn, "AMOUNT"), f4double(d4field(bktrn, "AMOUNT")) - amount);
    AssignAmount(d4field(bktrn, "REMAMT"), f4double(d4field(bktrn, "REMAMT")) - amount);
    StampBktrnUser(db);
    if (save.scope().Write(bktrn, cheque) != 0) save.Fail();
    // Rounded before the test, so that a tiny floating-point remainder does not keep an empty
    // cheque on file.
    if (!save.failed() && RoundedAmount(f4double(d4field(bktrn, "AMOUNT"))) <= 0 && save.scope().Delete(bktrn) != 0)
      save.Fail();
  } else if (FieldBytes(d4field(bktrn, "BKTRNTYP")) == kOtherMethodKind && save.scope().Delete(bktrn) != 0) {
    save.Fail();
  }
  return !save.failed();
}

}  // namespace

// Compares lines (AMOUNT) with payments (CHQAMT): 1000 against 800 gives 'R', 1000 against 1000 or
// more gives 'N'. It changes just the buffer, so the caller must set both amounts before and write
// the record after. With quiet the shortfall is not shown.
char SetReimbursementStatus(CQVData* db, bool quiet) {
  DATA4* doc = UseGLPTT(*db);
  const bool short_ = RoundedAmount(f4double(d4field(doc, "AMOUNT"))) > RoundedAmount(f4double(d4field(doc, "CHQAMT")));
  if (short_ && !quiet) ShowErrorBox(kMsgPettyLinesExceedPayments);
  const char status = short_ ? 'R' : 'N';
  SetFieldText(d4field(doc, "DOCSTAT"), std::string(1, status));
  return status;
}

// Rebuilds the reimbursement's voucher from nothing: deletes it, merges one posting per payment
// line, then merges the document's own lines. The document must be current with its totals set,
// and its lines and payments must already be on file, because they are read back by number.
int PostReimbursement(CQVData* db) {
  // Without the ledger link there is nothing to post; that counts as success, so that callers keep
  // their save.
  if (!Company().ledgerLink) return 1;
  DATA4* doc = UseGLPTT(*db);
  DATA4* items = UseGLPTTIT(*db);
  DATA4* pay = UseAPRCPCQ(*db);
  DATA4* banks = UseBKMAS(*db);
  DATA4* isrun = UseISRUN(*db);
  if (doc == nullptr || items == nullptr || pay == nullptr || banks == nullptr || isrun == nullptr) return 0;
  ISRUN_FLD* rf = GetFldISRUN(*db);
  BKMAS_FLD* mf = GetFldBKMAS(*db);
  APRCPCQ_FLD* pf = GetFldAPRCPCQ(*db);
  GLPTTIT_FLD* itf = GetFldGLPTTIT(*db);
  GLPTT_FLD* df = GetFldGLPTT(*db);
  const std::string number = FieldBytes(df->docnum);
  LedgerSave save(db);
  SeekDocumentType(db, number);
  // The old voucher goes first because the steps below merge: with it still standing, a repost of
  // 1000 would be added to the 1000 already there.
  if (PostApVoucher(db, kJournalDelete, 7) != 1) save.Fail();
  // Each payment line moves its amount from the Dummy Account to where it
  // is paid from.
  for (long rec : PaymentLinesOf(db, number)) {
    if (save.failed() || d4go(pay, rec) != 0) break;
    const std::string cheque = FieldBytes(pf->chqnum);
    std::string account;
    if (SeekMethod(db, cheque)) {
      const std::string bank = FieldBytes(rf->shortnam).substr(0, 2);
      // A method outside the register that names a bank is paid from that bank's ledger account. A
      // register cheque, or a method without a bank, uses the method's own account. With no method
      // or an unknown bank the account stays blank.
      if (!IsBlank(bank) && !MethodInRegister(db)) {
        if (SeekOn(banks, "BKMAS1", bank))
          account = FieldBytes(mf->accnum);
        else
          ShowErrorBox(4115, Trimmed(bank).c_str(), Trimmed(cheque).c_str());
      } else {
        account = FieldBytes(rf->accnum01);
      }
    }
    // SeekMethod left a payment method's row in ISRUN; the document's series must be current again
    // before posting.
    SeekDocumentType(db, number);
    if (PostApChequeVoucher(db, kJournalMerge, 7, PadText(account, 15).c_str()) != 1) save.Fail();
  }
  // The book and the fund account below are read from this row, whatever the loop and the posting
  // calls left current.
  SeekDocumentType(db, number);
  std::vector<JournalLine> lines;
  for (long rec : LinesOf(db, number)) {
    if (d4go(items, rec) != 0) continue;
    // Numbered from the lines collected so far, so a record that could not be read leaves no gap.
    JournalLine line =
        MakeJournalLine(static_cast<int>(lines.size()) + 1, FieldBytes(itf->accnum).c_str(),
                        FieldBytes(itf->depcod).c_str(), '0', f4double(itf->amount), FieldBytes(itf->descrp).c_str());
    // MakeJournalLine takes no line codes, so job, phase and cost code are joined and put in
    // afterwards, cut or padded to 15 characters.
    const std::string codes = FieldBytes(itf->jobcod) + FieldBytes(itf->phase) + FieldBytes(itf->costcod);
    SetFixed(line.codes, 15, codes.c_str());
    lines.push_back(line);
  }
  const double paid = RoundedAmount(f4double(df->chqamt));
  // Lines of 1000 with payments of 800 give debits of 1000, a credit of 800 to the Dummy Account
  // and a credit of 200 to the fund, so both sides come to 1000.
  const double unpaid = RoundedAmount(f4double(df->amount) - paid);
  std::string remark = Trimmed(FieldBytes(df->remark));
  // The standard text serves the Dummy Account line; the fund line below takes the document's
  // remark as it is, even blank.
  if (remark.empty()) {
    char text[320];
    GetMessageText(kMsgPettyCashChequeDescription, text);
    remark = text;
  }
  if (paid != 0)
    lines.push_back(MakeJournalLine(static_cast<int>(lines.size()) + 1, LinkAccount(kSlotDummyAccount).c_str(), "",
                                    '1', paid, remark.c_str()));
  if (unpaid != 0) {
    // The series' own account is the fund; the company's linked petty cash account stands in when
    // that is blank.
    std::string fund = FieldBytes(rf->accnum01);
    if (IsBlank(fund)) fund = LinkAccount(kSlotPettyCash);
    lines.push_back(MakeJournalLine(static_cast<int>(lines.size()) + 1, fund.c_str(), "", '1', unpaid,
                                    FieldBytes(df->remark).c_str()));
  }
  std::string book = FieldBytes(rf->jnltyp).substr(0, 2);
  if (IsBlank(book)) book = "01";
  const VoucherHeader header = MakeVoucherHeader(book.c_str(), FieldBytes(df->docdat).c_str(), number.c_str());
  // Merged: the payment lines wrote the voucher already.
  if (!save.failed() && !lines.empty() &&
      WriteJournalVoucher(db, kJournalMerge, &header, lines.data(), static_cast<int>(lines.size()), 1) != 1)
    save.Fail();
  return save.Commit() == 1 ? 1 : 0;
}

// Works in two passes: the first collects the lines of the free disbursements in range without
// writing, the second appends their sums as lines, marks the disbursements with this document's
// number and reposts. Answers how many disbursements were taken, 0 when none fits, -1 on failure.
int CreateReimbursementLines(CQVData* db, const PettyCashRange& range) {
  DATA4* doc = UseGLPTT(*db);
  DATA4* items = UseGLPTTIT(*db);
  if (doc == nullptr || items == nullptr || d4recNo(doc) <= 0) return -1;
  GLPTTIT_FLD* itf = GetFldGLPTTIT(*db);
  GLPTT_FLD* df = GetFldGLPTT(*db);
  const long self = d4recNo(doc);
  // The walk below runs through the same table as the document, so the buffer, with any unsaved
  // entry, is kept here and put back after each move.
  const std::string image = Image(doc);
  const std::string number = FieldBytes(df->docnum);

  // One disbursement line, cut down to what the summing needs. The key is split again after the 15
  // characters of the account.
  struct Taken {
    std::string key;  // account + department
    std::string description;
    double amount;
  };
  std::vector<Taken> taken;
  std::vector<long> disbursements;
  // GLPTT2 is ordered by record type and then number, so both limits carry the type in front; the
  // walk then ends at the last number or on reaching a higher type.
  const std::string low = std::string(1, kPettyDisbursement) + PadText(range.firstNumber, 12);
  const std::string high = std::string(1, kPettyDisbursement) + PadText(range.lastNumber, 12);
  TAG4* old = d4tagSelected(doc);
  d4tagSelect(doc, d4tag(doc, "GLPTT2"));
  // The seek's result is not tested: a miss stands on the next higher key, which is where the
  // range begins.
  for (d4seekN(doc, low.data(), static_cast<int>(low.size())); !d4eof(doc); d4skip(doc, 1)) {
    if (FieldBytes(df->rectyp) + FieldBytes(df->docnum) > high) break;
    const std::string date = FieldBytes(df->docdat);
    // Left out are deleted, already reimbursed and cancelled disbursements and those outside the
    // dates. Dates compare as text, which is right for year-first dates: 20240105 comes before
    // 20240131.
    if (d4deleted(doc) || !IsBlank(FieldBytes(df->refnum)) || FieldBytes(df->docstat) == "C" || date < range.firstDate ||
        date > range.lastDate)
      continue;
    const long rec = d4recNo(doc);
    const std::vector<long> lines = LinesOf(db, FieldBytes(df->docnum));
    for (long line : lines)
      if (d4go(items, line) == 0)
        taken.push_back(
            {FieldBytes(itf->accnum) + FieldBytes(itf->depcod), FieldBytes(itf->descrp), f4double(itf->amount)});
    // A disbursement without lines is not taken, so it stays free and does not count in the
    // answer.
    if (!lines.empty()) disbursements.push_back(rec);
  }
  d4tagSelect(doc, old);
  d4go(doc, self);
  Restore(doc, image);
  // Nothing has been locked or written yet, so leaving here needs no put back.
  if (disbursements.empty()) return 0;

  // Lines of one account and department become one, with the first one's
  // description.
  std::stable_sort(taken.begin(), taken.end(), [](const Taken& a, const Taken& b) { return a.key < b.key; });
  LedgerSave save(db);
  if (LockRecord(doc, 0) != 0) save.Fail();
  d4go(doc, self);
  // The d4go after the lock refilled the buffer from the file; the kept image goes back over it.
  Restore(doc, image);
  double total = 0;
  // After the sort equal keys stand together, and i to j is one group. Lines of 100 and 50 on one
  // account and 30 on another become items of 150 and 30, with a total of 180.
  for (size_t i = 0; i < taken.size() && !save.failed();) {
    size_t j = i;
    double sum = 0;
    for (; j < taken.size() && taken[j].key == taken[i].key; ++j) sum += taken[j].amount;
    d4blank(items);
    SetFieldText(itf->docnum, number);
    SetFieldText(itf->accnum, taken[i].key.substr(0, 15));
    SetFieldText(itf->depcod, taken[i].key.substr(15));
    SetFieldText(itf->descrp, taken[i].description);
    AssignAmount(itf->amount, sum);
    if (save.scope().Append(items) != 0) save.Fail();
    total += RoundedAmount(sum);
    i = j;
  }
  MarkDisbursements(db, save, disbursements, number);
  d4go(doc, self);
  Restore(doc, image);
  // Added to the amount rather than replacing it, because the document may hold lines already.
  // MarkDisbursements moved the record, hence the return to self and the restored image first.
  AssignAmount(df->amount, f4double(df->amount) + total);
  const char status = SetReimbursementStatus(db, true);
  StampGlpttUser(db);
  if (!save.failed() && save.scope().Write(doc, self) != 0) save.Fail();
  if (!save.failed() && PostReimbursement(db) != 1) save.Fail();
  const int kept = save.Commit();
  d4go(doc, self);
  if (kept != 1) return -1;
  // Shown after the commit, so the shortfall is reported just for lines that were really kept.
  if (status == 'R') ShowErrorBox(kMsgPettyLinesExceedPayments);
  return static_cast<int>(disbursements.size());
}

// Judges the current GLPTT record and shows the reason when it refuses. A disbursement with a
// REFNUM has been summed into a reimbursement's lines, so changing it would set the two apart.
bool PettyCashChangeAllowed(CQVData* db) {
  DATA4* doc = UseGLPTT(*db);
  if (FieldBytes(d4field(doc, "DOCSTAT")) == "C") {
    ShowErrorBox(kMsgPettyCancelled);
    return false;
  }
  if (FieldBytes(d4field(doc, "RECTYP")) == std::string(1, kPettyDisbursement) &&
      !IsBlank(FieldBytes(d4field(doc, "REFNUM")))) {
    ShowErrorBox(kMsgPettyReimbursed);
    return false;
  }
  return true;
}

// Removes what hangs on the document but keeps its record. A disbursement loses its lines,
// purchase VAT and withholding slips. A reimbursement loses its lines and voucher and gives back
// its payments one by one; when a cheque refuses, it ends as 'E' instead of 'C'.
int CancelPettyCashDocument(CQVData* db) {
  DATA4* doc = UseGLPTT(*db);
  DATA4* pay = UseAPRCPCQ(*db);
  if (doc == nullptr || pay == nullptr || d4recNo(doc) <= 0) return 0;
  GLPTT_FLD* df = GetFldGLPTT(*db);
  const long self = d4recNo(doc);
  const std::string number = FieldBytes(df->docnum);
  const bool disbursement = FieldBytes(df->rectyp) == std::string(1, kPettyDisbursement);
  if (FieldBytes(df->docstat) == "C") {
    ShowErrorBox(kMsgPettyCancelled);
    return 0;
  }
  if (disbursement && !IsBlank(FieldBytes(df->refnum))) {
    ShowErrorBox(kMsgPettyReimbursedNoCancel);
    return 0;
  }
  LedgerSave save(db);
  if (LockRecord(doc, 0) != 0 || d4go(doc, self) != 0) save.Fail();
  DeleteAll(save, UseGLPTTIT(*db), LinesOf(db, number));
  if (disbursement) {
    // The two helpers report differently: the VAT one must answer 1, while the slip one fails
    // below zero.
    if (!save.failed() && DeletePurchaseVat(db, number.c_str()) != 1) save.Fail();
    if (!save.failed() && DeleteDocumentWhtSlips(db, number.c_str()) < 0) save.Fail();
    d4go(doc, self);
    SetFieldText(df->docstat, "C");
    AssignAmount(df->amount, 0);
  } else {
    bool kept = false;
    for (long rec : PaymentLinesOf(db, number)) {
      if (save.failed() || d4go(pay, rec) != 0) break;
      if (!TakeLineOffCheque(db, save)) {
        // The refused cheque keeps its payment line and the loop tries the others. If false meant
        // a failure instead, the test at the top of the next round ends the loop.
        kept = true;
        continue;
      }
      if (d4go(pay, rec) != 0 || save.scope().Delete(pay) != 0) save.Fail();
    }
    // The disbursements become free for another reimbursement once no payment line was held back;
    // until then they stay tied to this one.
    if (!kept) MarkDisbursements(db, save, ClearedBy(doc, number), std::string(12, ' '));
    // Payments of 300 and 500 with the 500 refused leave CHQAMT at 500 and status 'E'.
    const double paid = kept ? PaymentTotal(db, number) : 0;
    d4go(doc, self);
    AssignAmount(df->chqamt, paid);
    SetFieldText(df->docstat, kept ? "E" : "C");
    // Taking lines off cheques moved ISRUN to payment methods, so the series is sought again
    // before the voucher goes.
    SeekDocumentType(db, number);
    if (!save.failed() && PostApVoucher(db, kJournalDelete, 7) != 1) save.Fail();
  }
  StampGlpttUser(db);
  if (!save.failed() && save.scope().Write(doc, self) != 0) save.Fail();
  const int kept = save.Commit();
  d4go(doc, self);
  return kept == 1 ? 1 : 0;
}

// The second step after cancelling: any status but 'C' is refused, so 'E' documents with a payment
// left cannot be deleted.
int DeletePettyCashDocument(CQVData* db) {
  DATA4* doc = UseGLPTT(*db);
  if (doc == nullptr || d4recNo(doc) <= 0) return 0;
  GLPTT_FLD* df = GetFldGLPTT(*db);
  const long self = d4recNo(doc);
  const std::string number = FieldBytes(df->docnum);
  const bool disbursement = FieldBytes(df->rectyp) == std::string(1, kPettyDisbursement);
  if (FieldBytes(df->docstat) != "C") {
    ShowErrorBox(kMsgPettyNotCancelled);
    return 0;
  }
  if (disbursement && !IsBlank(FieldBytes(df->refnum))) {
    ShowErrorBox(kMsgPettyReimbursedNoCancel);
    return 0;
  }
  LedgerSave save(db);
  if (LockRecord(doc, 0) != 0 || d4go(doc, self) != 0) save.Fail();
  // Any disbursement still carrying this number is freed before the record it points to goes.
  if (!disbursement) MarkDisbursements(db, save, ClearedBy(doc, number), std::string(12, ' '));
  DeleteAll(save, UseGLPTTIT(*db), LinesOf(db, number));
  d4go(doc, self);
  SeekDocumentType(db, number);
  if (!save.failed() && PostApVoucher(db, kJournalDelete, 7) != 1) save.Fail();
  d4go(doc, self);
  if (!save.failed() && save.scope().Delete(doc) != 0) save.Fail();
  const int kept = save.Commit();
  d4go(doc, self);
  return kept == 1 ? 1 : 0;
}

// Settles the number in the GLPTT buffer without writing the document. 0 when DOCNUM is ready to
// append, -1 when no number could be issued or the typed one exists; the typed buffer is then back
// unchanged.
int NumberPettyCashDocument(CQVData* db) {
  DATA4* doc = UseGLPTT(*db);
  DATA4* isrun = UseISRUN(*db);
  if (doc == nullptr || isrun == nullptr) return -1;
  GLPTT_FLD* df = GetFldGLPTT(*db);
  const std::string typed = Image(doc);
  std::string number = FieldBytes(df->docnum);
  // The seek moves the table to another document and overwrites the buffer, which is why each way
  // out restores the typed image.
  auto onFile = [&](const std::string& n) {
    const bool found = SeekOn(doc, "GLPTT1", n);
    return found && !d4deleted(doc);
  };
  // The first two characters are the document type. When the eight after them match the start of
  // kNewDocNumber, a number is to be issued; anything else is a number the user typed.
  if (number.substr(2, 8) == std::string(kNewDocNumber).substr(0, 8)) {
    SeekDocumentType(db, number);
    const long series = d4recNo(isrun);
    // Draws again while a live document already holds the issued number, as one typed by hand may.
    for (;;) {
      char issued[13] = {};
      if (series <= 0 || NextRunningNumberAt(db, issued, series) != 0) {
        Restore(doc, typed);
        return -1;
      }
      number = PadText(issued, 12);
      if (!onFile(number)) break;
    }
  } else if (onFile(number)) {
    Restore(doc, typed);
    ShowErrorBox(kMsgDuplicateDocument);
    return -1;
  }
  Restore(doc, typed);
  // Set after the restore, which would otherwise bring the typed number back.
  SetFieldText(df->docnum, number);
  return 0;
}

// Expects the reimbursement current in GLPTT, the new line in the APRCPCQ buffer and a new
// cheque's own fields in the BKTRN buffer. With newCheque the number must be unused and a record
// is appended; without it the amount joins an existing register cheque. A line whose number has no
// method touches no cheque. 1 added, 0 not.
int AddPettyCashPaymentLine(CQVData* db, bool newCheque) {
  DATA4* doc = UseGLPTT(*db);
  DATA4* pay = UseAPRCPCQ(*db);
  DATA4* bktrn = UseBKTRN(*db);
  if (doc == nullptr || pay == nullptr || bktrn == nullptr || d4recNo(doc) <= 0) return 0;
  BKTRN_FLD* bf = GetFldBKTRN(*db);
  APRCPCQ_FLD* pf = GetFldAPRCPCQ(*db);
  GLPTT_FLD* df = GetFldGLPTT(*db);
  const long self = d4recNo(doc);
  // The three images serve twice: they undo what seeks do to the buffers before an append, and
  // they give the typed entry back when the save fails.
  const std::string docImage = Image(doc);
  const std::string lineImage = Image(pay);
  const std::string chequeImage = Image(bktrn);
  const std::string number = FieldBytes(df->docnum);
  const std::string cheque = FieldBytes(pf->chqnum);
  const double amount = RoundedAmount(f4double(pf->payamt));
  const bool method = SeekMethod(db, cheque);
  const bool inRegister = method && MethodInRegister(db);
  LedgerSave save(db);
  if (LockRecord(doc, 0) != 0) save.Fail();
  if (method && !save.failed()) {
    if (newCheque) {
      if (ChequeOf(db, cheque) != 0) {
        ShowErrorBox(kMsgPettyChequeNumberUsed, Trimmed(cheque).c_str());
        NoteLedgerMessageShown();
        save.Fail();
      } else {
        // Looking for the number moved BKTRN, so the typed cheque fields are put back before being
        // completed.
        Restore(bktrn, chequeImage);
        // The kind written here decides what TakeLineOffCheque does later: a record of the other
        // kind is deleted whole, a register cheque is reduced by the line's amount.
        SetFieldText(bf->bktrntyp, inRegister ? "QP" : kOtherMethodKind);
        SetFieldText(bf->chqnum, cheque);
        SetFieldText(bf->chqstat, inRegister ? "05" : "19");
        if (IsBlank(FieldBytes(bf->bnkacc)))
          SetFieldText(bf->bnkacc, FieldBytes(d4field(UseISRUN(*db), "SHORTNAM")).substr(0, 2));
        SetFieldText(bf->getdat, FieldBytes(df->docdat));
        // A cheque without a date of its own takes the document's date.
        SetFieldText(bf->trndat, IsBlank(FieldBytes(bf->chqdat)) ? FieldBytes(df->docdat) : FieldBytes(bf->chqdat));
        AssignAmount(bf->amount, amount);
        AssignAmount(bf->remamt, amount);
        SetFieldText(bf->cmplapp, "N");
        SetFieldText(bf->inout, "1");
        SetFieldText(bf->rcpnum, number);
        if (IsBlank(FieldBytes(bf->remark))) SetFieldText(bf->remark, FieldBytes(df->remark));
        StampBktrnUser(db);
        if (save.scope().Append(bktrn) != 0) save.Fail();
        // A cheque that posts when issued is cleared through its method's
        // account at once.
        if (!save.failed() && inRegister && Company().ledgerLink && Company().paidChequesClearedAutomatically &&
            !IsBlank(FieldBytes(bf->bnkacc)) && !IsBlank(FieldBytes(bf->chqdat))) {
          DATA4* banks = UseBKMAS(*db);
          if (!SeekOn(banks, "BKMAS1", FieldBytes(bf->bnkacc)))
            ShowErrorBox(4115, Trimmed(FieldBytes(bf->bnkacc)).c_str(), Trimmed(cheque).c_str());
          SeekMethod(db, cheque);
          if (PostApVoucher(db, kJournalAdd, 4) == 1) {
            // Set after the voucher is written, since TakeLineOffCheque reads status 10 as a sign
            // that there is a voucher to remove.
            SetFieldText(bf->chqstat, "10");
            if (save.scope().Write(bktrn, d4recNo(bktrn)) != 0) save.Fail();
          } else {
            save.Fail();
          }
        }
      }
    } else if (inRegister) {
      const long rec = ChequeOf(db, cheque);
      if (rec == 0 || d4go(bktrn, rec) != 0 || LockRecord(bktrn, 0) != 0 || d4go(bktrn, rec) != 0) {
        // A missing cheque gets its own message; a failed read or lock leaves the message to the
        // save.
        if (rec == 0) {
          ShowErrorBox(2, Trimmed(cheque).c_str());
          NoteLedgerMessageShown();
        }
        save.Fail();
      } else {
        // A second line of 200 on a cheque of 300 makes it 500, with the remaining amount raised
        // alike.
        AssignAmount(bf->amount, f4double(bf->amount) + amount);
        AssignAmount(bf->remamt, f4double(bf->remamt) + amount);
        StampBktrnUser(db);
        if (save.scope().Write(bktrn, rec) != 0) save.Fail();
      }
    }
  }
  Restore(pay, lineImage);
  // The line must carry the document's number and be on file before PostReimbursement, which finds
  // payment lines by that number.
  SetFieldText(pf->rcpnum, number);
  if (!save.failed() && save.scope().Append(pay) != 0) save.Fail();
  const long appended = d4recNo(pay);
  d4go(doc, self);
  Restore(doc, docImage);
  AssignAmount(df->chqamt, f4double(df->chqamt) + amount);
  SetReimbursementStatus(db, true);
  StampGlpttUser(db);
  if (!save.failed() && save.scope().Write(doc, self) != 0) save.Fail();
  if (!save.failed() && PostReimbursement(db) != 1) save.Fail();
  const int kept = save.Commit();
  d4go(doc, self);
  if (kept != 1) {
    Restore(pay, lineImage);
    Restore(bktrn, chequeImage);
    return 0;
  }
  // Posting walked through the payment lines, so the table is set back on the new one.
  d4go(pay, appended);
  return 1;
}

int RemovePettyCashPaymentLine(CQVData* db) {
  DATA4* doc = UseGLPTT(*db);
  DATA4* pay = UseAPRCPCQ(*db);
  if (doc == nullptr || pay == nullptr || d4recNo(doc) <= 0 || d4recNo(pay) <= 0) return 0;
  GLPTT_FLD* df = GetFldGLPTT(*db);
  const long self = d4recNo(doc);
  const long line = d4recNo(pay);
  const std::string number = FieldBytes(df->docnum);
  LedgerSave save(db);
  if (LockRecord(doc, 0) != 0) save.Fail();
  // The cheque comes first because its amount is read from the line still standing. Unlike in a
  // cancel, a refusal here fails the save, so the removal is dropped as a whole.
  if (!save.failed() && (d4go(pay, line) != 0 || !TakeLineOffCheque(db, save))) save.Fail();
  if (!save.failed() && (d4go(pay, line) != 0 || save.scope().Delete(pay) != 0)) save.Fail();
  // Summed from the lines left, not subtracted: of 300 and 500, removing the 300 gives 500.
  const double paid = PaymentTotal(db, number);
  d4go(doc, self);
  AssignAmount(df->chqamt, paid);
  SetReimbursementStatus(db, true);
  StampGlpttUser(db);
  if (!save.failed() && save.scope().Write(doc, self) != 0) save.Fail();
  if (!save.failed() && PostReimbursement(db) != 1) save.Fail();
  const int kept = save.Commit();
  d4go(doc, self);
  return kept == 1 ? 1 : 0;
}

// Sets the document's totals and status again from the lines on file, and reposts a reimbursement.
// A disbursement gets 'N' whatever its status was, so cancelled documents must be ruled out first,
// as PettyCashChangeAllowed does.
int RecalculatePettyCashDocument(CQVData* db) {
  DATA4* doc = UseGLPTT(*db);
  DATA4* items = UseGLPTTIT(*db);
  if (doc == nullptr || items == nullptr || d4recNo(doc) <= 0) return 0;
  GLPTTIT_FLD* itf = GetFldGLPTTIT(*db);
  GLPTT_FLD* df = GetFldGLPTT(*db);
  const long self = d4recNo(doc);
  const std::string number = FieldBytes(df->docnum);
  double total = 0;
  for (long rec : LinesOf(db, number))
    if (d4go(items, rec) == 0) total += f4double(itf->amount);
  const bool reimbursement = FieldBytes(df->rectyp) == std::string(1, kPettyReimbursement);
  const double paid = reimbursement ? PaymentTotal(db, number) : 0;
  LedgerSave save(db);
  if (LockRecord(doc, 0) != 0 || d4go(doc, self) != 0) save.Fail();
  AssignAmount(df->amount, total);
  if (reimbursement) {
    AssignAmount(df->chqamt, paid);
    SetReimbursementStatus(db, true);
  } else {
    SetFieldText(df->docstat, "N");
  }
  StampGlpttUser(db);
  if (!save.failed() && save.scope().Write(doc, self) != 0) save.Fail();
  if (reimbursement && !save.failed() && PostReimbursement(db) != 1) save.Fail();
  const int kept = save.Commit();
  d4go(doc, self);
  return kept == 1 ? 1 : 0;
}

// Numbers, stamps and appends the document in the GLPTT buffer. After a failure the typed buffer
// is back with its number as entered, so a placeholder asks for a fresh number at the next try.
int AddPettyCashDocument(CQVData* db) {
  DATA4* doc = UseGLPTT(*db);
  if (doc == nullptr) return -1;
  const std::string typed = Image(doc);
  if (NumberPettyCashDocument(db) != 0) return -1;
  StampGlpttUser(db);
  LedgerSave save(db);
  save.scope().Append(doc);
  if (save.Commit() != 1) {
    Restore(doc, typed);
    return -1;
  }
  return 1;
}

int SavePettyCashHeader(CQVData* db) {
  DATA4* doc = UseGLPTT(*db);
  if (doc == nullptr || d4recNo(doc) <= 0) return -1;
  GLPTT_FLD* df = GetFldGLPTT(*db);
  const long self = d4recNo(doc);
  const std::string typed = Image(doc);
  LedgerSave save(db);
  if (LockRecord(doc, 0) != 0 || d4go(doc, self) != 0) save.Fail();
  // The d4go under the lock loaded the stored record; the typed header goes back over it to be
  // written.
  Restore(doc, typed);
  StampGlpttUser(db);
  if (!save.failed() && save.scope().Write(doc, self) != 0) save.Fail();
  // The voucher carries the header's date and remark, so a reimbursement is posted again; a
  // disbursement posts nothing here.
  if (FieldBytes(df->rectyp) == std::string(1, kPettyReimbursement) && !save.failed() && PostReimbursement(db) != 1)
    save.Fail();
  const int kept = save.Commit();
  d4go(doc, self);
  // The d4go above replaced the buffer, so the entry is put back for another try.
  if (kept != 1) {
    Restore(doc, typed);
    return -1;
  }
  return 1;
}
