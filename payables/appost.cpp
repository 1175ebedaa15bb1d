/*
 * Posts purchase documents, returns and credit notes by comparing the current APTRN buffer with a
 * snapshot of what was last posted, and passing on the difference. A posting runs in a fixed order
 * inside one LedgerSave: supplier balance, VAT entry, voucher, check of the voucher's sides, then
 * the document record. The voucher writer reads its amounts from the record buffers, so
 * differences are put there for the call and the real figures put back before anything is stored.
 * Notes first settle against their receiving document through the second APTRN handle, APTRNX.
 * Re-posting, stock card lines and cheque vouchers have routines of their own.
 */
#include "payables/appost.h"

#include <cmath>
#include <cstring>
#include <string>

#include "base/messages.h"
#include "base/rounding.h"
#include "base/textutil.h"
#include "data/company.h"
#include "forms/choiceboxes.h"
#include "data/qvdata.h"
#include "data/runno.h"
#include "ledger/journal.h"
#include "ledger/posting.h"
#include "ledger/vat.h"
#include "payables/apamounts.h"
#include "payables/apbalance.h"
#include "payables/apdeposit.h"
#include "payables/aplines.h"
#include "payables/appaiddates.h"
#include "payables/appayment.h"
#include "payables/apvatclass.h"
#include "qvtable_apmas.h"
#include "qvtable_aprcpcq.h"
#include "qvtable_aprcpit.h"
#include "qvtable_aptrn.h"
#include "qvtable_bkmas.h"
#include "qvtable_isrun.h"
#include "qvtable_isvat.h"
#include "qvtable_stcrd.h"
#include "qvtable_stmas.h"
#include "stock/cardrecord.h"
#include "stock/recalc.h"
#include "stock/stockio.h"

namespace {

constexpr int kMsgNoteTooLarge = 4102;      // a note made type '1' does not fit the open amount
constexpr int kMsgNoteWithoutReceiving = 4029;
constexpr int kMsgReturnSettle = 4617;         // cash received now, or applied when paying
constexpr int kMsgCreditNoteSettle = 4619;     // cash now, or kept for a later payment
constexpr int kMsgNoteSettleAnew = 4611;       // cash received now, else kept for a later payment
constexpr int kMsgApplyOpenNote = 4640;        // an open note applied against its receiving document
constexpr int kMsgNoteChangeTakenBack = 4031;  // the change does not fit: the application is taken back
constexpr int kMsgShortage = 605;
constexpr int kMsgItemShortage = 4091;
constexpr int kChequeVoucherType = 6;
constexpr int kDeleteVoucherWith = 2;
constexpr int kMsgCancelledNoRepost = 30;

double RoundedQty(double v, int decimals) {
  RoundToDecimals(&v, decimals);
  return v;
}

}  // namespace

// Leaves APMAS on the document's supplier, which the balance move that follows relies on; only the
// tag is put back, not the record. A blank or unknown code gives false, and the posting routines
// then skip the balance but still write VAT entry and voucher.
bool SeekDocumentSupplier(CQVData* db) {
  DATA4* suppliers = UseAPMAS(*db);
  if (suppliers == nullptr) return false;
  const std::string code = FieldBytes(GetFldAPTRN(*db)->supcod);
  if (IsBlankText(code.c_str(), 10)) return false;
  TAG4* tag = d4tagSelected(suppliers);
  d4tagSelect(suppliers, d4tag(suppliers, "APMAS1"));
  const bool found = d4seek(suppliers, code.c_str()) == 0;
  d4tagSelect(suppliers, tag);
  return found;
}

namespace {

// The item type of the document's first line ('0' stock ... '5'), 0 without lines.
char FirstLineItemType(CQVData* db) {
  DATA4* lines = UseSTCRD(*db);
  DATA4* items = UseSTMAS(*db);
  if (lines == nullptr || items == nullptr) return 0;
  const std::string number = FieldBytes(GetFldAPTRN(*db)->docnum);
  const long rec = d4recNo(lines);
  TAG4* tag = d4tagSelected(lines);
  d4tagSelect(lines, d4tag(lines, "STCRD5"));
  char type = 0;
  if (d4seek(lines, number.c_str()) == 0) {
    const std::string item = FieldBytes(d4field(lines, "STKCOD"));
    const long itemRec = d4recNo(items);
    TAG4* itemTag = d4tagSelected(items);
    d4tagSelect(items, d4tag(items, "STMAS1"));
    // An item no longer in STMAS counts as a stock item ('0'), which differs from the 0 byte
    // returned for a document without lines.
    type = d4seek(items, item.c_str()) == 0 ? f4ptr(d4field(items, "STKTYP"))[0] : '0';
    d4tagSelect(items, itemTag);
    if (itemRec >= 1 && itemRec <= d4recCount(items)) d4go(items, itemRec);
  }
  d4tagSelect(lines, tag);
  // Both tables go back to the record they were on, since the caller may be working on it. The
  // range test skips a position that is no record, such as the one past the last record at end of
  // file.
  if (rec >= 1 && rec <= d4recCount(lines)) d4go(lines, rec);
  return type;
}

// The VAT class digit of the document's series, else the company's.
char SeriesVatClass(CQVData* db) {
  char digit = ' ';
  if (DATA4* run = UseISRUN(*db)) {
    const long rec = d4recNo(run);
    TAG4* tag = d4tagSelected(run);
    // The series is the first two characters of the document number.
    const std::string prefix = FieldBytes(GetFldAPTRN(*db)->docnum).substr(0, 2);
    if (SeekRunningNumber(db, prefix.c_str(), nullptr) == 0) digit = f4ptr(d4field(run, "SRV_VATTYP"))[0];
    d4tagSelect(run, tag);
    if (rec >= 1 && rec <= d4recCount(run)) d4go(run, rec);
  }
  // The company's setting fills in only when the series gives a blank: a basis of 2 becomes the
  // character '2'. With a basis of 0 the blank is returned as it is.
  if (digit == ' ' && Company().serviceVatBasis > 0) digit = static_cast<char>('0' + Company().serviceVatBasis);
  return digit;
}

// The amount fields the voucher reads, kept while their differences stand in.
struct PostedAmounts {
  // Of fills these by position, so its list must keep this order: all are doubles, and a swapped
  // pair would still compile and put amounts back into the wrong fields.
  double vat, cash, cheques, tax, discount, interest, deposit, net, netValue, total;
  static PostedAmounts Of(APTRN_FLD* f) {
    return {f4double(f->vatamt), f4double(f->cshpay), f4double(f->chqpay), f4double(f->tax),
            f4double(f->discamt), f4double(f->intpay), f4double(f->advamt), f4double(f->netamt),
            f4double(f->netval), f4double(f->total)};
  }
  void PutBack(APTRN_FLD* f) const {
    f4assignDouble(f->vatamt, vat);
    f4assignDouble(f->cshpay, cash);
    f4assignDouble(f->chqpay, cheques);
    f4assignDouble(f->tax, tax);
    f4assignDouble(f->discamt, discount);
    f4assignDouble(f->intpay, interest);
    f4assignDouble(f->advamt, deposit);
    f4assignDouble(f->netamt, net);
    f4assignDouble(f->netval, netValue);
    f4assignDouble(f->total, total);
  }
};

// The VAT figures the voucher reads from the document's own purchase
// entry (written already): the document's when prorated, else the VAT
// difference as refundable VAT. Only the buffer changes; the stored entry
// is put back by RestoreVatBuffer.
class VatBufferForVoucher {
 public:
  // Lives just as long as one voucher is being written. The constructor puts the figures into the
  // ISVAT buffer and the destructor puts the stored ones back, so the document's vatamt must
  // already hold what the voucher is to post.
  explicit VatBufferForVoucher(CQVData* db) : vat_(UseISVAT(*db)) {
    if (vat_ == nullptr) return;
    APTRN_FLD* f = GetFldAPTRN(*db);
    const std::string key = "P" + FieldBytes(f->docnum);
    tag_ = d4tagSelected(vat_);
    d4tagSelect(vat_, d4tag(vat_, "ISVAT1"));
    if (d4seek(vat_, key.c_str()) != 0) {
      d4tagSelect(vat_, tag_);
      // A document whose VAT waits for its tax invoice has no entry yet;
      // its VAT still posts, to the tax not yet due.
      SetUnenteredPurchaseVat(FieldBytes(f->docnum).c_str(), f4double(f->vatamt), 0);
      unentered_ = true;
      return;
    }
    // The whole record is kept as raw bytes, because FillPurchaseVatRecord may change more fields
    // than the two assigned below.
    kept_.assign(d4record(vat_), d4record(vat_) + d4recWidth(vat_));
    if (f4ptr(f->pvatprorat)[0] == 'Y' && f4ptr(f->srv_vattyp)[0] != '2') {
      FillPurchaseVatRecord(db);
    } else {
      f4assignDouble(d4field(vat_, "VAT01"), f4double(f->vatamt));
      f4assignDouble(d4field(vat_, "VAT02"), 0);
    }
  }
  ~VatBufferForVoucher() {
    // The figure handed over for a document without an entry is withdrawn here, so it cannot reach
    // the next document's voucher.
    if (unentered_) SetUnenteredPurchaseVat(nullptr, 0, 0);
    if (vat_ == nullptr) return;
    if (!kept_.empty()) {
      std::memcpy(d4record(vat_), kept_.data(), kept_.size());
      // Clears CodeBase's changed flag after the bytes are back. With the flag still set, moving
      // to another record would write the buffer to the file although nothing in it is new.
      d4changed(vat_, 0);
    }
    d4tagSelect(vat_, tag_);
  }

 private:
  DATA4* vat_;
  TAG4* tag_ = nullptr;
  std::string kept_;
  bool unentered_ = false;
};

// A voucher whose sides differ refuses the save.
bool VoucherBalances(CQVData* db) {
  // Without the ledger link there is no voucher to compare, so the save goes on.
  if (!Company().ledgerLink) return true;
  const std::string number = FieldBytes(GetFldAPTRN(*db)->docnum);
  double debit = 0, credit = 0;
  if (SumVoucherSides(db, number.c_str(), &debit, &credit) != 0) return true;  // no voucher
  // Half a satang absorbs floating-point residue: 1000.00 against 999.99 differs by 0.01 and is
  // refused.
  if (std::fabs(RoundedAmount(debit - credit)) < 0.005) return true;
  ShowMessage(kMsgError, kMsgVoucherUnbalanced, TrimmedRight(number).c_str(), FixedText(debit, 2).c_str(),
              FixedText(credit, 2).c_str());
  NoteLedgerMessageShown();
  return false;
}

}  // namespace

// Moves the supplier's balance from the old share to the new one; 1000 changed to 1200 on the same
// date moves 200. When the date changed too, 1000 is taken out under the old date and 1200 added
// under the new, so each date keeps its own figure. A blank old date or an old amount of zero
// takes the single-step path. The second step can fail after the first has been made, so the
// caller must fail its LedgerSave on false.
bool MoveSupplierBalance(CQVData* db, int group, int sign, double oldAmount, const std::string& oldDate,
                         double newAmount, const std::string& newDate) {
  const std::string number = FieldBytes(GetFldAPTRN(*db)->docnum);
  const bool moved = !IsBlankText(oldDate.c_str(), 8) && oldDate != newDate && oldAmount != 0;
  if (moved) {
    if (UpdateApBalance(db, group, sign, -oldAmount, oldDate.c_str(), number.c_str()) != 1) return false;
    if (newAmount == 0) return true;
    return UpdateApBalance(db, group, sign, newAmount, newDate.c_str(), number.c_str()) == 1;
  }
  const double change = RoundedAmount(newAmount - oldAmount);
  if (change == 0) return true;
  return UpdateApBalance(db, group, sign, change, newDate.c_str(), number.c_str()) == 1;
}

namespace {

// The voucher by difference: the amounts replaced by new minus old, the
// VAT buffer, the writer, the amounts put back; a document without lines
// keeps no voucher. 1 written, 0 failed.
int PostVoucherByDifference(CQVData* db, ApDocKind kind, const ApDocSnapshot& old, int mode, bool allAmounts) {
  // Expects the buffer to hold the new amounts and old the posted ones. With allAmounts the
  // payment parts, tax and deposit go by difference too; notes pass false and post just VAT, net
  // value and net.
  APTRN_FLD* f = GetFldAPTRN(*db);
  const PostedAmounts now = PostedAmounts::Of(f);
  f4assignDouble(f->vatamt, RoundedAmount(now.vat - old.vat));
  f4assignDouble(f->netval, RoundedAmount(now.netValue - old.netValue));
  if (allAmounts) {
    f4assignDouble(f->cshpay, RoundedAmount(now.cash - old.cash));
    f4assignDouble(f->chqpay, RoundedAmount(now.cheques - old.cheques));
    f4assignDouble(f->tax, RoundedAmount(now.tax - old.tax));
    f4assignDouble(f->discamt, RoundedAmount(now.discount - old.discount));
    f4assignDouble(f->intpay, RoundedAmount(now.interest - old.interest));
    double deposit = RoundedAmount(now.deposit - old.deposit);
    // The deposit's part without VAT: its VAT was posted with the deposit.
    if (f4ptr(f->flgvat)[0] == '1') deposit = RoundedAmount(DivideOrZero(deposit * 100, 100 + old.vatRate));
    f4assignDouble(f->advamt, deposit);
    // The net goes without the tax withheld: net up from 1000 to 1200 and tax from 0 to 30 gives
    // 200 - 30 = 170.
    f4assignDouble(f->netamt, RoundedAmount((now.net - old.net) - (now.tax - old.tax)));
    // Replaces the net value set above, adding the deposit change already stripped of its VAT.
    f4assignDouble(f->netval, RoundedAmount(now.netValue - old.netValue + deposit));
  } else {
    f4assignDouble(f->netamt, RoundedAmount(now.net - old.net));
    if (f4ptr(f->flgvat)[0] == '1') f4assignDouble(f->total, RoundedAmount(now.net - now.vat));
  }
  const int type = ApPostingType(f4ptr(f->rectyp)[0]);
  int result = 0;
  {
    // The inner block ends the VAT buffer's life as soon as the voucher is written, so the stored
    // VAT entry is back before the document's own amounts are.
    VatBufferForVoucher vat(db);
    result = PostApVoucher(db, mode == kApPostCancel ? kJournalCancel : kJournalMerge, type);
  }
  if (f4ptr(f->flgvat)[0] == '0') f4assignN(f->srv_vattyp, "-", 1);
  // The differences must be out of the buffer before the caller writes the document, or they would
  // be stored as its amounts. CalcApDocAmounts then works from the full figures again.
  now.PutBack(f);
  CalcApDocAmounts(kind, db);
  if (result == 1 && mode != kApPostCancel && IsBlankText(f4ptr(f->nxtseq), 3))
    result = PostApVoucher(db, kDeleteVoucherWith, type);
  return result == 1 ? 1 : 0;
}

// Called before the VAT entry and voucher are written and again after them, because either can
// still fail: a cancel whose posting failed goes back from 'C' to 'N'.
void MarkStatus(APTRN_FLD* f, int mode, bool posted) {
  if (mode == kApPostCancel && posted) {
    f4assignN(f->docstat, "C", 1);
    f4assignN(f->cmplapp, "Y", 1);
    f4assign(f->cmpldat, WorkingDate());
    f4assignN(f->nxtseq, "", 0);
  } else {
    f4assignN(f->docstat, "N", 1);
  }
}

// Turns CodeBase's 0 for success into the 1 used here. The write goes through the save's scope, so
// it lands or is dropped with the other steps.
int WriteDocument(CQVData* db, LedgerSave& save) {
  DATA4* docs = UseAPTRN(*db);
  return save.scope().Write(docs, d4recNo(docs)) == 0 ? 1 : 0;
}

}  // namespace

// The voucher with its VAT figures set up, for callers that have put their own amounts in the
// buffer. The mode is a journal mode handed straight to PostApVoucher, not a save or cancel mode.
// The VAT buffer is restored after the result has been taken.
int PostApVoucherWithVat(CQVData* db, int mode, int type) {
  VatBufferForVoucher vat(db);
  return PostApVoucher(db, mode, type);
}

// Posts a cash or credit purchase, expense or deposit against old and stores it. Returns 1 when
// everything landed, 0 when nothing did. The kind test depends on the order of the ApDocKind
// values: those after kApDeposit are refused.
int PostPurchaseDocument(CQVData* db, ApDocKind kind, const ApDocSnapshot& old, int mode) {
  DATA4* docs = UseAPTRN(*db);
  if (docs == nullptr || d4recNo(docs) < 1 || kind > kApDeposit) return 0;
  APTRN_FLD* f = GetFldAPTRN(*db);
  DecideVatClass(db, kind, FirstLineItemType(db), SeriesVatClass(db));
  const int type = ApPostingType(f4ptr(f->rectyp)[0]);
  LedgerSave save(db);
  bool posted = true;
  // The other kinds carry no supplier balance, and posted stays true for them, so they go straight
  // on to VAT entry and voucher.
  if ((kind == kApCashPurchase || kind == kApCreditPurchase) && SeekDocumentSupplier(db)) {
    const std::string date = FieldBytes(f->docdat);
    const bool cash = kind == kApCashPurchase;
    // A credit purchase counts for what is really owed to the supplier: a net of 1070 with 30
    // withheld moves 1040. A cash purchase counts its whole net.
    const double now = cash ? f4double(f->netamt) : f4double(f->netamt) - f4double(f->tax);
    const double before = cash ? old.net : old.net - old.tax;
    posted = MoveSupplierBalance(db, cash ? kApGroupCashPurchase : kApGroupCreditPurchase, 1, before, old.date, now,
                                 date);
  }
  MarkStatus(f, mode, posted);
  int warn = 1;
  // The entry first: the voucher reads its VAT from it.
  if (posted && WritePurchaseVat(db, ApPostingMessage(type), &warn) != 1) posted = false;
  if (posted) posted = PostVoucherByDifference(db, kind, old, mode, true) == 1;
  MarkStatus(f, mode, posted);
  if (!posted) save.Fail();
  // Checked after the voucher is written but before the commit, so a voucher that does not balance
  // takes the balance move and VAT entry back with it.
  if (!save.failed() && !VoucherBalances(db)) save.Fail();
  if (!save.failed() && !WriteDocument(db, save)) save.Fail();
  return save.Commit() == 1 ? 1 : 0;
}

// Works out how a note settles from the facts alone and changes no table, though it may ask the
// user. Type '1' is applied to the receiving document, '2' kept for a later payment, '3' settled
// in cash. The apply amount is what the receiving document's paid amount must move by, negative
// when an earlier application is taken back.
ApNoteDecision DecideNoteSettlement(const ApNoteFacts& facts) {
  ApNoteDecision d;
  d.type = facts.type;
  const bool applies = facts.kind == kApReturn && facts.receivingFound;
  // '2' kept for a later payment, else '3' settled in cash.
  const auto askType = [&](int message) {
    const int answer = facts.kind == kApCreditNote && message != kMsgNoteSettleAnew ? AskAdvancePayment(message)
                                                                                     : AskDebitNoteReceipt(message);
    return answer == 2 ? '2' : '3';
  };
  if (!applies) {
    // Asks just when the net goes from zero to an amount, so saving the same note again does not
    // repeat the question.
    if (facts.asking && CompareAmounts(facts.oldNet, 0) == 0 && CompareAmounts(facts.net, 0) != 0)
      d.type = askType(facts.kind == kApCreditNote ? kMsgCreditNoteSettle : kMsgReturnSettle);
  } else {
    const double change = RoundedAmount(facts.net - facts.oldNet);
    // '~' marks a note never posted before: its type has nothing to have changed from.
    const bool typeChanged = facts.type != facts.oldType && facts.oldType != '~';
    if (typeChanged && facts.oldNet > 0.005) {
      if (facts.oldType == '1') {
        // Leaving type '1' takes back the amount applied earlier, not the new net: a note applied
        // at 500 and now 600 gives -500.
        d.apply = -facts.oldNet;
      } else if (facts.type == '1') {
        // Nothing was applied under the old type, so the whole net has to fit the open amount, not
        // just the change.
        if (CompareAmounts(facts.net, facts.open) > 0) {
          ShowErrorBox(kMsgNoteTooLarge);
          NoteLedgerMessageShown();
          d.ok = false;
          return d;
        }
        d.apply = facts.net;
      }
    } else if (CompareAmounts(change, facts.open) <= 0) {
      if (facts.type == '1') {
        // The part applied earlier is already out of the open amount, so only the change has to
        // fit: 300 raised to 500 needs 200 more.
        d.apply = change;
      } else if (facts.type == '2' && facts.asking && facts.applyOpenNotes &&
                 CompareAmounts(facts.net, facts.open) <= 0 && CompareAmounts(facts.net, 0) > 0 &&
                 AskYesNoMessage(kMsgApplyOpenNote)) {
        d.type = '1';
        d.apply = facts.net;
      }
    } else if (facts.type == '1') {
      // With 300 applied, a new net of 500 and 150 open, the change of 200 does not fit. The 300
      // is taken back and the user chooses again between cash and a later payment. A note that was
      // not type '1' before has nothing to take back.
      ShowWarningBox(kMsgNoteChangeTakenBack);
      if (facts.oldType == '1') d.apply = -facts.oldNet;
      d.type = askType(kMsgNoteSettleAnew);
    } else if (facts.asking && facts.oldNet <= 0.005) {
      d.type = askType(kMsgNoteSettleAnew);
    }
  }
  // Tested last, so it also covers a type chosen or kept in the branches above.
  if (d.type == '1' && !facts.receivingNamed) {
    ShowErrorBox(kMsgNoteWithoutReceiving, TrimmedRight(facts.receiving).c_str());
    NoteLedgerMessageShown();
    d.ok = false;
  }
  return d;
}

// Gathers the facts from the note's buffer, the snapshot and the receiving document, then leaves
// the choice to DecideNoteSettlement. The receiving document's record number and dates come back
// with the decision, so that PostReturnDocument can move its amounts.
ApNoteDecision DecideApNoteSettlement(CQVData* db, ApDocKind kind, const ApDocSnapshot& old, bool asking) {
  APTRN_FLD* f = GetFldAPTRN(*db);
  const std::string receiving = FieldBytes(f->ponum);
  ApNoteFacts facts;
  facts.kind = kind;
  facts.type = f4ptr(f->dntyp)[0];
  facts.oldType = old.noteType;
  facts.oldNet = old.noteType == '~' ? 0 : old.net;
  facts.net = f4double(f->netamt);
  facts.receiving = receiving;
  // The first two characters are the series prefix; a document is named only when the ten after
  // them are not blank.
  facts.receivingNamed = !IsBlankText(receiving.c_str() + 2, 10);
  facts.applyOpenNotes = Company().supplierNoteHandling == 1;
  facts.asking = asking;
  long rec = 0;
  bool withoutVatDate = false;
  std::string dueDate;
  // The receiving document is read through the second handle, so the note stays the current APTRN
  // record. A document found under the number but with a record type other than '3' counts as not
  // found.
  if (DATA4* other = db->APTRNX_data; other != nullptr && facts.receivingNamed) {
    d4tagSelect(other, d4tag(other, "APTRN1"));
    if (d4seek(other, receiving.c_str()) == 0 && f4ptr(d4field(other, "RECTYP"))[0] == '3') {
      rec = d4recNo(other);
      withoutVatDate = IsBlankText(f4ptr(d4field(other, "VATDAT")), 8);
      dueDate = FieldBytes(d4field(other, "DUEDAT"));
      facts.open = f4double(d4field(other, "REMAMT"));
    }
  }
  // A credit note only reads its receiving document; a return applies to it.
  facts.receivingFound = kind == kApReturn && rec > 0;
  ApNoteDecision d = DecideNoteSettlement(facts);
  if (facts.receivingFound) d.receivingRec = rec;
  d.receivingWithoutVatDate = rec > 0 && withoutVatDate;
  if (rec > 0 && !IsBlankText(dueDate.c_str(), 8)) d.receivingDueDate = dueDate;
  return d;
}

// Posts a return or credit note: its lines, the settlement, the receiving document, its own paid
// and open amounts, VAT class, balance, VAT entry and voucher, in one save. The settlement is
// decided before the balance because the type sets the note's share of it. Returns 1, or 0 with
// nothing kept.
int PostReturnDocument(CQVData* db, ApDocKind kind, const ApDocSnapshot& old, int mode) {
  DATA4* docs = UseAPTRN(*db);
  if (docs == nullptr || d4recNo(docs) < 1 || !IsApReturnKind(kind)) return 0;
  APTRN_FLD* f = GetFldAPTRN(*db);
  LedgerSave save(db);
  // On a save the note's value goes over its lines first (every line again
  // when the supplier's invoice number changed), then the negative net
  // check; a cancel has taken its lines out already.
  if (mode == kApPostSave) {
    // The remembered invoice number is padded to the field's length first; otherwise trailing
    // blanks alone would count as a change and rewrite every line.
    const bool rewriteAll = FieldBytes(f->refnum) != PadText(old.invoice, static_cast<size_t>(f4len(f->refnum)));
    if (FieldBytes(f->nxtseq).compare(0, 3, " -1") != 0 && SpreadApDocumentToLines(db, kind, rewriteAll) != 1) {
      save.Fail();
      save.Commit();
      return 0;
    }
    CheckApNegativeNet(db, kind);
    CalcApDocAmounts(kind, db);
  }

  const std::string number = FieldBytes(f->docnum);
  const std::string receiving = FieldBytes(f->ponum);
  const bool firstPosting = old.noteType == '~';
  ApDocSnapshot before = old;
  // On a first posting the amounts in the snapshot were never posted. With these at zero the
  // difference is the full amount of the note.
  if (firstPosting) {
    before.vat = before.net = before.netValue = 0;
  }
  const double net = f4double(f->netamt);
  const ApNoteDecision decision =
      DecideApNoteSettlement(db, kind, old, mode == kApPostSave);
  if (!decision.ok) {
    save.Fail();
    save.Commit();
    return 0;
  }
  const char noteType = decision.type;
  f4assignN(f->dntyp, &noteType, 1);
  DATA4* other = db->APTRNX_data;
  if (decision.receivingRec > 0 && RoundedAmount(decision.apply) != 0) {
    d4go(other, decision.receivingRec);
    const double open = f4double(d4field(other, "REMAMT"));
    // Applying 300 to a document with 200 paid and 800 open gives 500 paid and 500 open. A
    // negative apply runs the same sums backwards.
    double paid = RoundedAmount(f4double(d4field(other, "PAYAMT")) + decision.apply);
    double remaining = RoundedAmount(open - decision.apply);
    // Taking back more than is recorded as paid stops at zero, and the whole net is open again
    // rather than more than the net.
    if (paid < 0) {
      paid = 0;
      remaining = f4double(d4field(other, "NETAMT"));
    }
    f4assignDouble(d4field(other, "PAYAMT"), paid);
    f4assignDouble(d4field(other, "REMAMT"), remaining);
    if (remaining > 0.005) {
      f4assignN(d4field(other, "CMPLAPP"), "N", 1);
      f4assignN(d4field(other, "CMPLDAT"), "", 0);
    } else {
      f4assignN(d4field(other, "CMPLAPP"), "Y", 1);
      // The settlement date only moves forward: a note dated before an earlier settlement leaves
      // the later date. The eight-character dates compare correctly as text, and a blank one sorts
      // first.
      if (FieldBytes(f->docdat) > FieldBytes(d4field(other, "CMPLDAT"))) f4assignN(d4field(other, "CMPLDAT"), f4ptr(f->docdat), 8);
    }
    if (save.scope().Write(other, decision.receivingRec) != 0) save.Fail();
    // The payment item links the note to what it settles, so the payment
    // checks find both documents' paid amounts in the items.
    std::string paying = number, settled = receiving;
    // Both numbers are brought to the twelve characters of the item's key. The item carries the
    // note's full net while applied, and 0 once the application is taken back.
    paying.resize(12, ' ');
    settled.resize(12, ' ');
    if (!save.failed() && UseAPRCPIT(*db) != nullptr &&
        !KeepPaymentItem(db, save.scope(), paying, settled, '3', noteType == '1' ? net : 0))
      save.Fail();
  }
  if (save.failed()) {
    save.Commit();
    return 0;
  }

  // The note itself: types '1' and '3' are settled at once, '2' stays open.
  bool datesDue = false;
  // Paid in full on its own date, whether by cash or by the receiving document.
  if (noteType == '1' || noteType == '3') {
    f4assignDouble(f->payamt, net);
    f4assignDouble(f->remamt, 0);
    f4assignN(f->cmplapp, "Y", 1);
    f4assignN(f->cmpldat, f4ptr(f->docdat), 8);
  } else {
    // A note settled before has its whole net in the paid amount. Left there, a note of 500
    // reopened as type '2' would show 500 - 500 = 0 and count as settled.
    if (old.noteType == '1' || old.noteType == '3') f4assignDouble(f->payamt, 0);
    const double remaining = RoundedAmount(net - f4double(f->payamt));
    f4assignDouble(f->remamt, remaining);
    if (net != 0 && remaining > 0.005) {
      f4assignN(f->cmplapp, "N", 1);
      f4assignN(f->cmpldat, "", 0);
      // A note left open falls due together with its receiving document, when that one has a due
      // date.
      if (!decision.receivingDueDate.empty()) f4assignN(f->duedat, decision.receivingDueDate.c_str(), 8);
    } else {
      f4assignN(f->cmplapp, "Y", 1);
      datesDue = true;
    }
  }
  // A note settled in cash has its VAT now; one on a receiving document
  // whose VAT waits for payment waits with it.
  if (noteType == '3') {
    f4assignN(f->srv_vattyp, "1", 1);
    if (IsBlankText(f4ptr(f->vatdat), 8)) f4assignN(f->vatdat, f4ptr(f->docdat), 8);
  } else if (decision.receivingWithoutVatDate) {
    f4assignN(f->vatdat, "", 0);
    f4assignN(f->srv_vattyp, "2", 1);
  } else {
    DecideVatClass(db, kind, FirstLineItemType(db), SeriesVatClass(db));
  }

  // The balance share: the note's amount while it is open or applied, none
  // once settled in cash; each save moves the balance by new less old.
  bool posted = true;
  if (SeekDocumentSupplier(db)) {
    // A note of 500 changed from '2' to '3' goes from a share of 500 to 0 and moves the balance
    // back by 500; changed from '3' to '1' it moves 500 in again.
    const double shareNow = noteType == '3' ? 0 : net;
    const double shareBefore = firstPosting || old.noteType == '3' ? 0 : before.net;
    const int group = kind == kApCreditNote ? kApGroupCreditNote : kApGroupReturn;
    // The two kinds move their groups in opposite directions; the amounts themselves are passed as
    // they stand in the document.
    const int sign = kind == kApCreditNote ? 1 : -1;
    posted = MoveSupplierBalance(db, group, sign, shareBefore, old.date, shareNow, FieldBytes(f->docdat));
  }
  MarkStatus(f, mode, posted);
  int warn = 1;
  const int type = ApPostingType(f4ptr(f->rectyp)[0]);
  if (posted && WritePurchaseVat(db, ApPostingMessage(type), &warn) != 1) posted = false;
  // Takes before, not old, so that a first posting writes the whole note.
  if (posted) posted = PostVoucherByDifference(db, kind, before, mode, false) == 1;
  MarkStatus(f, mode, posted);
  if (!posted) save.Fail();
  if (!save.failed() && !VoucherBalances(db)) save.Fail();
  if (!save.failed() && !WriteDocument(db, save)) save.Fail();
  // An open note that nothing is left of is settled: the documents paid
  // with it take their dates.
  if (!save.failed() && datesDue && SetPurchasePaidDates(db, number.c_str()) != 0) save.Fail();
  return save.Commit() == 1 ? 1 : 0;
}

// The deposit is applied first, and the posting is skipped if that fails. The outer save holds
// both, so a posting refused afterwards also takes the deposit change back.
int SaveApDocument(CQVData* db, ApDocKind kind, const ApDocSnapshot& old) {
  LedgerSave save(db);
  if (kind == kApCreditPurchase && ApplyApDeposit(db, old.depositNumber, old.deposit) != 1) save.Fail();
  if (!save.failed()) {
    const int posted = IsApReturnKind(kind) ? PostReturnDocument(db, kind, old, kApPostSave)
                                            : PostPurchaseDocument(db, kind, old, kApPostSave);
    if (posted != 1) save.Fail();
  }
  return save.Commit() == 1 ? 1 : 0;
}

// Recalculates the stock card for the current STCRD line and decides whether a shortage may stand.
// Returns 0 when accepted, a negative value when it could not be done, otherwise the number of the
// message shown. rememberedQty is the line's earlier quantity in stock units, used for a changed
// line.
int ApplyApStockLine(CQVData* db, int mode, int quiet, double rememberedQty) {
  DATA4* lines = UseSTCRD(*db);
  if (lines == nullptr) return -1;
  StockCardRecord record;
  LoadCardRecord(db, &record);
  if (mode == kCardAdd) {
    // A new line has nothing on the card to take back; values left in the record would be reversed
    // as if they had been posted.
    record.oldQty = record.oldValue = record.oldPosted = record.oldAmount = 0;
  }
  bool reduced = false;
  if (mode == kCardChange) {
    const int decimals = Company().quantityDecimals;
    // Compared in stock units: 2 boxes of 12 make 24, and against a remembered 36 the line is
    // reduced. A shortage on a reduced line passes without a message.
    const double now = RoundedQty(f4double(d4field(lines, "TRNQTY")) * f4double(d4field(lines, "TFACTOR")), decimals);
    reduced = now < RoundedQty(rememberedQty, decimals);
  }
  const std::string item = TrimmedRight(FieldBytes(d4field(lines, "STKCOD")));
  const std::string location = TrimmedRight(FieldBytes(d4field(lines, "LOCCOD")));
  const std::string number = TrimmedRight(FieldBytes(d4field(lines, "DOCNUM")));
  const int result = RecalcStockCard(db, mode, &record);
  if (result <= 0) return result;
  // Results other than a shortage are errors no policy can allow, so they are shown and returned
  // even when quiet.
  if (result != kMsgShortage) {
    ShowMessage(kMsgError, result, item.c_str(), number.c_str(), location.c_str());
    return result;
  }
  if (quiet || reduced) return 0;
  char policy = ' ';
  char itemType = '0';
  if (DATA4* items = UseSTMAS(*db)) {
    TAG4* tag = d4tagSelected(items);
    d4tagSelect(items, d4tag(items, "STMAS1"));
    std::string key = item;
    key.resize(20, ' ');
    if (d4seek(items, key.c_str()) == 0) {
      policy = f4ptr(d4fieldJ(items, 12))[0];
      itemType = f4ptr(d4fieldJ(items, 4))[0];
    }
    d4tagSelect(items, tag);
  }
  // The item's own policy comes first; blank hands the choice to the company's setting. 'A' can
  // let the shortage through, any other value refuses it.
  if (policy == ' ') policy = Company().negativeStockPolicy;
  if (policy == 'A') {
    if (Company().stockCheckMode > 0 && (mode == kCardAdd || mode == kCardChange) && itemType == '0') return 0;
    // 0 means the authorisation was given, and the shortage stands.
    if (AskAuthorization(db, Company().negativeStockLevel, kMsgStockAskAuthorisation, item.c_str(), location.c_str()) == 0)
      return 0;
    ShowMessage(kMsgError, kMsgShortage);
    return kMsgShortage;
  }
  const int message = itemType == '1' ? kMsgSetShortage : kMsgItemShortage;
  ShowMessage(kMsgError, message, item.c_str(), location.c_str(), number.c_str());
  return message;
}

// Writes a voucher for each cheque line of the document number and stops at the first that fails.
// Returns 1 when there are no lines. It opens no save of its own, so a caller that needs all or
// none must hold one. The paying document must be the current APTRN record, because its type
// decides which lines are withheld tax.
int PostPaymentChequesToGl(CQVData* db, const char* number) {
  DATA4* cheques = UseAPRCPCQ(*db);
  DATA4* run = UseISRUN(*db);
  DATA4* banks = UseBKMAS(*db);
  if (cheques == nullptr || run == nullptr) return 0;
  TAG4* chequeTag = d4tagSelected(cheques);
  TAG4* runTag = d4tagSelected(run);
  const long chequeRec = d4recNo(cheques);
  const long runRec = d4recNo(run);
  std::string key(number != nullptr ? number : "", 0, 12);
  key.resize(12, ' ');
  d4tagSelect(cheques, d4tag(cheques, "APRCPCQ1"));
  // A payment's tax withheld is posted by its own voucher, not as a cheque.
  const ApDocKind kind = f4ptr(GetFldAPTRN(*db)->rectyp)[0] == '9' ? kApPayment : kApCashPurchase;
  int result = 1;
  for (int rc = d4seek(cheques, key.c_str()); rc == 0 && !d4eof(cheques); rc = d4skip(cheques, 1)) {
    // The index keeps a document's lines together, so the first line with another number ends the
    // walk.
    if (FieldBytes(d4field(cheques, "RCPNUM")) != key) break;
    const std::string cheque = FieldBytes(d4field(cheques, "CHQNUM"));
    if (ApLineWithholds(db, kind, cheque)) continue;
    std::string account(15, ' ');
    if (SeekRunningNumber(db, cheque.substr(0, 2).c_str(), "ZP") == 0) {
      const std::string bank = FieldBytes(d4fieldJ(run, 3));
      // A type with a bank code and a flag other than 'Y' clears to the bank's account from BKMAS;
      // the rest use the account on the type itself. When the bank is missing the message is shown
      // and the voucher still goes out with a blank account.
      if (!IsBlankText(bank.c_str(), static_cast<int>(bank.size())) && f4ptr(d4fieldJ(run, 26))[0] != 'Y') {
        account.assign(15, ' ');
        if (banks != nullptr) {
          TAG4* bankTag = d4tagSelected(banks);
          d4tagSelect(banks, d4tag(banks, "BKMAS1"));
          if (d4seek(banks, bank.substr(0, 2).c_str()) == 0)
            account = FieldBytes(d4fieldJ(banks, 8));
          else
            ShowMessage(kMsgError, kMsgChequeBankMissing, bank.c_str(), TrimmedRight(cheque).c_str());
          d4tagSelect(banks, bankTag);
        }
      } else {
        account = FieldBytes(d4fieldJ(run, 12));
      }
    }
    // ISRUN goes back to the caller's record before each voucher is written, not just at the end.
    if (runRec >= 1 && runRec <= d4recCount(run)) d4go(run, runRec);
    account.resize(15, ' ');
    if (PostApChequeVoucher(db, kJournalMerge, kChequeVoucherType, account.c_str()) != 1) {
      result = 0;
      // Leaves the loop rather than the function, so the tags and records below are still
      // restored.
      break;
    }
  }
  d4tagSelect(cheques, chequeTag);
  if (chequeRec >= 1 && chequeRec <= d4recCount(cheques)) d4go(cheques, chequeRec);
  d4tagSelect(run, runTag);
  if (runRec >= 1 && runRec <= d4recCount(run)) d4go(run, runRec);
  return result;
}

// Writes a document's lines, VAT entry and voucher again from its full amounts, with no snapshot
// and no difference. Payments have their own routine, and a cancelled document is refused. It
// makes no call to move the supplier's balance.
int RepostApDocument(CQVData* db, ApDocKind kind) {
  DATA4* docs = UseAPTRN(*db);
  if (docs == nullptr || d4recNo(docs) < 1) return 0;
  if (kind == kApPayment) return RepostPayment(db, true) == 1 ? 1 : 0;
  APTRN_FLD* f = GetFldAPTRN(*db);
  if (f4ptr(f->docstat)[0] == 'C') {
    ShowErrorBox(kMsgCancelledNoRepost);
    return 0;
  }
  // Deciding the VAT class and spreading over the lines change the header buffer, so it is copied
  // before either runs.
  const std::string header(d4record(docs), static_cast<size_t>(d4recWidth(docs)));
  // A class decided already stands (asking again would change what the
  // VAT register shows).
  if (!IsApReturnKind(kind)) DecideVatClass(db, kind, FirstLineItemType(db), SeriesVatClass(db));
  const int type = ApPostingType(f4ptr(f->rectyp)[0]);
  LedgerSave save(db);
  bool ok = true;
  if (FieldBytes(f->nxtseq).compare(0, 3, " -1") != 0 && SpreadApDocumentToLines(db, kind, true) != 1) ok = false;
  int warn = 1;
  // The entry first: the voucher reads its VAT from it.
  if (ok && WritePurchaseVat(db, ApPostingMessage(type), &warn) != 1) ok = false;
  // The old voucher goes first, because the merge that follows posts full amounts: on top of the
  // old voucher they would count twice.
  if (ok) PostApVoucher(db, kJournalDelete, type);
  if (ok && PostApDocumentForJournal(db, CompareModule::Payables, type, kJournalMerge) != 1) ok = false;
  if (ok && IsBlankText(f4ptr(f->nxtseq), 3)) PostApVoucher(db, kDeleteVoucherWith, type);
  if (!ok) save.Fail();
  if (!save.failed() && !VoucherBalances(db)) save.Fail();
  if (!save.failed() && !WriteDocument(db, save)) save.Fail();
  if (save.Commit() != 1) {
    // The save undoes the files, not this buffer; without the copy the caller would go on with
    // figures that were never stored.
    std::memcpy(d4record(docs), header.data(), header.size());
    return 0;
  }
  return 1;
}
