/*
 * Posts receivables documents to stock card, customer balance, journal and VAT register, working
 * on the ARTRN record that is current when a call comes in. The posting routines follow one path
 * inside a LedgerSave: line net values and tax date are settled, balance and voucher take their
 * amounts, then VAT entries and header are written. Shared state is the set of current records in
 * CQVData, which helpers move, and the posting's image of the document as last posted. Ordinary
 * saves post differences to that image, so it must be taken before the fields change; cancelling
 * zeroes the fields and posts the same way, while reposting deletes the voucher and posts full
 * amounts.
 */
#include "receivables/arpost.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "base/messages.h"
#include "base/rounding.h"
#include "base/textutil.h"
#include "data/actlog.h"
#include "data/company.h"
#include "data/periods.h"
#include "data/qvdata.h"
#include "data/recordlock.h"
#include "data/writescope.h"
#include "forms/choiceboxes.h"
#include "forms/custcheck.h"
#include "forms/remarks.h"
#include "ledger/jnlcompare.h"
#include "ledger/journal.h"
#include "ledger/posting.h"
#include "ledger/vat.h"
#include "qvtable_armas.h"
#include "qvtable_artrn.h"
#include "qvtable_isrun.h"
#include "qvtable_oeso.h"
#include "qvtable_oesoit.h"
#include "qvtable_stcrd.h"
#include "qvtable_stmas.h"
#include "data/tableplace.h"
#include "receivables/aramounts.h"
#include "receivables/arbalance.h"
#include "receivables/arheader.h"
#include "stock/linecells.h"
#include "stock/recalc.h"
#include "stock/stockio.h"
#include "stock/stockitems.h"
#include "stock/stockpost.h"

namespace {

// The field pointers follow the table's record buffer: after a d4go the same pointer reads and
// writes the new record. Anything needed from the earlier record has to be copied out first.
ARTRN_FLD* Doc(ArPosting& p) { return GetFldARTRN(*p.db); }
STCRD_FLD* Line(ArPosting& p) { return GetFldSTCRD(*p.db); }
bool IsNote(ArDocKind k) { return k == kArDebitNote || k == kArCreditNote; }

// Posting type and VAT register message of a kind.
int PostingType(ArDocKind k) {
  switch (k) {
    case kArCashSale: return 0;
    case kArCreditSale: return 15;
    case kArOtherIncome: return 2;
    case kArDeposit: return 18;
    case kArDebitNote: return 19;
    case kArCreditNote: return 1;
    // A receipt has no posting type here. PostArSalesDocument and RepostArVoucher see the -1 and
    // return 0 before they open a save.
    default: return -1;
  }
}
int VatMessage(ArDocKind k) {
  switch (k) {
    case kArCashSale: return 4502;
    case kArCreditSale: return 4503;
    case kArOtherIncome: return 4517;
    case kArDeposit: return 4523;
    case kArDebitNote: return 4526;
    case kArCreditNote: return 4504;
    default: return -1;
  }
}
}  // namespace

// SpreadDocumentToLines writes this code into posopr of the card lines. The blank a deposit gets
// also tells that routine to lock no items and recalculate no stock cards.
char ArLineMovement(ArDocKind k) {
  switch (k) {
    case kArCashSale: case kArCreditSale: case kArReceipt: return '9';
    case kArOtherIncome: return '<';
    case kArDebitNote: return '=';
    case kArCreditNote: return '2';
    default: return ' ';
  }
}

namespace {

char Movement(ArDocKind k) { return ArLineMovement(k); }

// ARMAS on the customer: whether it exists.
bool OnCustomer(CQVData* db, const std::string& code) {
  // Some callers ignore the result and call this just to put ARMAS on the right record before a
  // posting step. The selected tag is put back, the record position is not. A blank code returns
  // false without moving the table.
  DATA4* mas = UseARMAS(*db);
  if (mas == nullptr || IsBlank(code)) return false;
  TAG4* old = d4tagSelected(mas);
  d4tagSelect(mas, d4tag(mas, "ARMAS1"));
  const bool found = d4seek(mas, PadText(code, 10).c_str()) == 0;
  d4tagSelect(mas, old);
  return found;
}

// ISRUN on the document's type, for the voucher's accounts and book.
void OnDocumentType(CQVData* db) {
  DATA4* run = UseISRUN(*db);
  if (run == nullptr) return;
  TAG4* old = d4tagSelected(run);
  // A document finds its series by its number's first two characters.
  d4tagSelect(run, d4tag(run, "ISRUN2"));
  // When the series is missing the buffer is blanked, so that the voucher cannot pick up accounts
  // of the series read before. DecideTaxInvoiceBasis then finds a blank basis and falls back to
  // the company setting.
  if (d4seek(run, FieldBytes(GetFldARTRN(*db)->docnum).substr(0, 2).c_str()) != 0) {
    d4goEof(run);
    d4blank(run);
  }
  d4tagSelect(run, old);
}

// A balance group moves from the image's amount to the current one: one
// call with the difference within one customer and period, else the old off
// and the new on in the same save.
// The customer's record locked for the balance and read again, so that a
// balance another user moved meanwhile is what this one adds to; a lock
// the form holds already stays. False when it could not be had.
bool HoldCustomer(CQVData* db, const std::string& code) {
  // False also comes back for a customer that does not exist, so callers test OnCustomer first;
  // after that a false means the lock was not had and the save must fail. The record number is
  // kept because the second d4go has to read the same record under the lock.
  if (!OnCustomer(db, code)) return false;
  DATA4* mas = db->ARMAS_data;
  const long rec = d4recNo(mas);
  if (LockRecord(mas, 0) != 0) return false;
  d4go(mas, rec);
  return true;
}

// Returns 1 when the balance was moved or nothing needed moving, and 0 when a lock or an update
// failed. With the same customer and period, 1000 becoming 1200 is one update of 200. With a
// changed customer it is -1000 at the old one and 1200 at the new one. The sign is handed on
// separately and is not part of these amounts.
int MoveBalance(CQVData* db, int group, int sign, const std::string& oldCustomer, const std::string& oldDate,
                double oldAmount, const std::string& customer, const std::string& date, double amount,
                const std::string& docRef) {
  // Equal period numbers prove the same place only when the number is above zero. Two different
  // dates that both give zero or less are treated as different places, and the old amount is taken
  // off under its own date.
  const bool samePlace = PadText(oldCustomer, 10) == PadText(customer, 10) &&
                         GetPeriodOfDate(oldDate.c_str()) == GetPeriodOfDate(date.c_str()) &&
                         (oldDate.substr(0, 8) == date.substr(0, 8) || GetPeriodOfDate(date.c_str()) > 0);
  // With an old amount of zero there is nothing to take off, so a first posting needs one update
  // even if customer or date differ from the image.
  if (samePlace || CompareAmounts(oldAmount, 0) == 0) {
    const double diff = samePlace ? RoundedAmount(amount - oldAmount) : amount;
    if (CompareAmounts(diff, 0) == 0) return 1;
    // A document without a known customer, such as a cash sale with a blank code, has no balance
    // to carry and counts as done.
    if (!OnCustomer(db, customer)) return 1;
    if (!HoldCustomer(db, customer)) return 0;
    return UpdateArBalance(db, group, sign, diff, date.c_str(), docRef.c_str());
  }
  // The old side goes first and a failure there returns before the new side is touched. Either
  // failure must make the caller fail its save, or one customer would keep half of the move.
  if (OnCustomer(db, oldCustomer) &&
      (!HoldCustomer(db, oldCustomer) ||
       !UpdateArBalance(db, group, sign, -oldAmount, oldDate.c_str(), docRef.c_str())))
    return 0;
  if (CompareAmounts(amount, 0) != 0 && OnCustomer(db, customer) &&
      (!HoldCustomer(db, customer) || !UpdateArBalance(db, group, sign, amount, date.c_str(), docRef.c_str())))
    return 0;
  return 1;
}

int WriteHeader(CQVData* db, WriteScope& scope) {
  DATA4* docs = UseARTRN(*db);
  return scope.Write(docs, d4recNo(docs)) == 0 ? 1 : 0;
}

// The lines of a document on STCRD3, in order: their record numbers.
std::vector<long> DocumentLines(CQVData* db, const std::string& docNumber) {
  // The record numbers are collected before anyone works on the lines, so callers can rewrite or
  // delete lines without losing their place in the index. The tag is put back, but STCRD is left
  // on another record, and callers go to each line themselves.
  std::vector<long> out;
  DATA4* cards = UseSTCRD(*db);
  if (cards == nullptr) return out;
  TAG4* old = d4tagSelected(cards);
  d4tagSelect(cards, d4tag(cards, "STCRD3"));
  const std::string key = PadText(docNumber, 12);
  for (int rc = d4seek(cards, key.c_str()); rc == 0 && !d4eof(cards); rc = d4skip(cards, 1)) {
    if (FieldBytes(GetFldSTCRD(*db)->docnum) != key) break;
    out.push_back(d4recNo(cards));
  }
  d4tagSelect(cards, old);
  return out;
}

// Stand-ins of the settlement parts.
bool HasDeposit(ArPosting& p) {
  // The first two characters are the series prefix. A number holding just the prefix counts as no
  // deposit, as does a deposit amount of zero.
  return !IsBlank(FieldBytes(Doc(p)->advnum).substr(2)) && CompareAmounts(f4double(Doc(p)->advamt), 0) != 0;
}
bool HasPayments(ArPosting& p) { return CompareAmounts(f4double(Doc(p)->chqrcv), 0) != 0; }
int NotYet(const char* name) {
  ShowLibMessage(kMsgError, kLibNotAvailable, name);
  NoteLedgerMessageShown();
  return 0;
}
int StandInRemaining(ArPosting& p) {
  return HasDeposit(p) ? NotYet("CheckRemainingAndDeposit") : 1;
}
int StandInReapply(ArPosting& p) {
  return HasDeposit(p) || (p.image != nullptr && CompareAmounts(p.image->deposit, 0) != 0) ? NotYet("ReapplyDeposit")
                                                                                          : 1;
}
int StandInApplication(ArPosting&, const char*, double, int) { return NotYet("WriteDepositApplication"); }
int StandInRemoveCheque(ArPosting&) { return NotYet("RemoveChequeLine"); }
int StandInCheques(ArPosting& p) { return HasPayments(p) ? NotYet("PostReceiptChequesToGl") : 1; }
int StandInOrderStatus(ArPosting&, const char* order) {
  // The number is read up to 12 characters, the width of a document number, so it need not be
  // terminated. A null or blank order has no status to update and gives 1.
  return order == nullptr || IsBlank(std::string(order, strnlen(order, 12))) ? 1 : NotYet("UpdateSalesOrderStatus");
}

// One table of hooks serves the whole program. It is built on the first call, so a change made
// through SetArSettlementHooks applies to every posting that follows.
ArSettlementHooks& Settlement() {
  static ArSettlementHooks h{&StandInRemaining, &StandInReapply, &StandInApplication,
                             &StandInRemoveCheque, &StandInCheques, &StandInOrderStatus};
  return h;
}

}  // namespace

void SetArSettlementHooks(const ArSettlementHooks& hooks) {
  ArSettlementHooks& h = Settlement();
  // A null member puts the default back and does not keep the hook set earlier. A caller that
  // wants to change one hook has to pass the others again.
  h.checkRemainingAndDeposit = hooks.checkRemainingAndDeposit ? hooks.checkRemainingAndDeposit : &StandInRemaining;
  h.reapplyDeposit = hooks.reapplyDeposit ? hooks.reapplyDeposit : &StandInReapply;
  h.writeDepositApplication = hooks.writeDepositApplication ? hooks.writeDepositApplication : &StandInApplication;
  h.removeChequeLine = hooks.removeChequeLine ? hooks.removeChequeLine : &StandInRemoveCheque;
  h.postReceiptChequesToGl = hooks.postReceiptChequesToGl ? hooks.postReceiptChequesToGl : &StandInCheques;
  h.updateSalesOrderStatus = hooks.updateSalesOrderStatus ? hooks.updateSalesOrderStatus : &StandInOrderStatus;
}
int CheckRemainingAndDeposit(ArPosting& p) { return Settlement().checkRemainingAndDeposit(p); }
int ReapplyDeposit(ArPosting& p) { return Settlement().reapplyDeposit(p); }
int WriteDepositApplication(ArPosting& p, const char* settledDoc, double amount, int mode) {
  return Settlement().writeDepositApplication(p, settledDoc, amount, mode);
}
int RemoveChequeLine(ArPosting& p) { return Settlement().removeChequeLine(p); }
int PostReceiptChequesToGl(ArPosting& p) { return Settlement().postReceiptChequesToGl(p); }
int UpdateSalesOrderStatus(ArPosting& p, const char* orderNumber) {
  return Settlement().updateSalesOrderStatus(p, orderNumber);
}

void TakeArDocSnapshot(CQVData* db, ArDocSnapshot* s) { TakeArDocSnapshot(db, ArKindOfDocument(db), s); }

// A document without lines returns false with *total set to the empty sum. When the table cannot
// be opened, *total is left as it was. The exempt mark is passed as false because just the grand
// total is used.
bool SumArDocumentLines(CQVData* db, const std::string& docNumber, double* total) {
  DATA4* cards = UseSTCRD(*db);
  if (cards == nullptr) return false;
  TablePlace kept(cards);
  std::vector<SpreadLine> lines;
  for (long rec : DocumentLines(db, docNumber)) {
    d4go(cards, rec);
    lines.push_back({f4double(GetFldSTCRD(*db)->trnval), false});
  }
  *total = SumSpreadLines(lines).total;
  return !lines.empty();
}

// --- Spreading -----------------------------------------------------------

SpreadSums SumSpreadLines(const std::vector<SpreadLine>& lines) {
  // Taxable lines that are not negative get no sum of their own; callers derive it from the
  // others. Lines of 1000 taxable, 200 exempt and -100 taxable give total 1100, exemptPos 200 and
  // taxNeg -100. A zero amount counts as not negative. Rounding comes after the loop, so it does
  // not build up line by line.
  SpreadSums s;
  for (const SpreadLine& l : lines) {
    s.total += l.amount;
    if (GetAmountSign(&l.amount) >= 0) {
      s.hasNonNegative = true;
      if (l.exempt) s.exemptPos += l.amount;
    } else if (l.exempt) {
      s.exemptNeg += l.amount;
    } else {
      s.taxNeg += l.amount;
    }
  }
  s.total = RoundedAmount(s.total);
  s.taxNeg = RoundedAmount(s.taxNeg);
  s.exemptNeg = RoundedAmount(s.exemptNeg);
  s.exemptPos = RoundedAmount(s.exemptPos);
  return s;
}

// Shares the document's net value over its lines so that the results add up to it exactly. Taxable
// lines of 600 and 400 with 900 after discount, VAT not included and net value 900: the second
// line gets 400 * 900 / 1000 = 360, and the first, as remainder line, gets 900 - 360 = 540.
std::vector<double> SpreadLineValues(const SpreadHeader& h, const std::vector<SpreadLine>& lines) {
  std::vector<double> values(lines.size(), 0.0);
  if (lines.empty()) return values;
  const SpreadSums s = SumSpreadLines(lines);
  const double r = h.rate;
  const bool included = h.vatType == '1';
  double total = s.total, exemptShare = 0, taxRest = 0, taxBase = 0;
  // Without negative lines the header's amount after discount is split between exempt and taxable
  // lines. With VAT included, the VAT comes out of the taxable part alone: two lines of 535, 1070
  // after discount and VAT 70 leave 1000 over a base of 1070, which is 500 for each line.
  if (CompareAmounts(s.taxNeg, 0) == 0 && CompareAmounts(s.exemptNeg, 0) == 0) {
    const double head = h.afterDiscount;
    exemptShare = RoundedAmount(DivideOrZero(head * s.exemptPos, total));
    taxRest = head - exemptShare;
    taxBase = total - s.exemptPos;
    if (included) {
      taxRest = RoundedAmount(taxRest - h.vat);
      // The deposit carries VAT of its own, which comes out as well. With 1070 after discount, VAT
      // 63 and a deposit of 107 at 7 percent, the taxable part is 1070 - 63 - 7 = 1000. That
      // agrees with a pool of 900 net value plus 100 deposit before VAT.
      if (h.deposit > 0) taxRest = RoundedAmount(taxRest - h.deposit * r / (r + 100));
    }
  } else {
    // Negative lines keep their own amounts, so the sharing base is the lines that are not
    // negative. Lines of 1000 and -100 without discount give a base of 1000. The second line stays
    // -100 and the first takes 900 + 100 = 1000. Other income leaves the discount out of this
    // base.
    if (s.hasNonNegative) total = total - s.taxNeg - s.exemptNeg;
    const double head = h.otherIncome ? total : total - h.discount;
    exemptShare = RoundedAmount(DivideOrZero(head * s.exemptPos, total));
    taxBase = total - s.exemptPos;
    taxRest = head - exemptShare;
    if (included) taxRest = taxRest * 100 / (r + 100);
    taxRest = RoundedAmount(taxRest);
  }
  // The header's net value is what remains after the deposit, while the lines stand for the whole
  // sale. The deposit is therefore added back, without its VAT when prices include VAT.
  double pool = h.netValue;
  if (CompareAmounts(h.deposit, 0) != 0) pool += included ? h.deposit * 100 / (r + 100) : h.deposit;
  pool = RoundedAmount(pool);
  // The earliest line that is not negative takes the remainder; without
  // one, the first line does.
  size_t remainderLine = 0;
  for (size_t i = 0; i < lines.size(); ++i)
    if (GetAmountSign(&lines[i].amount) >= 0) {
      remainderLine = i;
      break;
    }
  double sum = 0;
  for (size_t i = lines.size(); i-- > 0;) {
    if (i == remainderLine) continue;
    const double a = RoundedAmount(lines[i].amount);
    double v;
    // A negative line takes no part in the sharing. With VAT included, a taxable line of -107 at 7
    // percent becomes -100; an exempt one keeps its amount.
    if (GetAmountSign(&a) < 0) {
      v = a;
      if (included && !lines[i].exempt) v = a - RoundedAmount(a * r / (r + 100));
    } else if (lines[i].exempt) {
      v = DivideOrZero(a * exemptShare, s.exemptPos);
    } else {
      v = DivideOrZero(a * taxRest, taxBase);
    }
    // Each share is rounded before it is summed, so the remainder line absorbs the rounding. With
    // two decimals, three equal lines sharing 100 get 33.33, 33.33 and, for the first, 33.34.
    values[i] = RoundedAmount(v);
    sum += values[i];
  }
  values[remainderLine] = RoundedAmount(pool - sum);
  return values;
}

// Takes a signed amount: LineRemoved passes the line's amount negated. The header fields change in
// the record buffer, and writing them is left to the caller.
void AddLineToDocumentTotals(ArPosting& p, double amount) {
  ARTRN_FLD* f = Doc(p);
  f4assignDouble(f->amount, RoundedAmount(f4double(f->amount) + amount));
  // The exempt total follows the VAT code of the current STCRD record, so that table must still
  // stand on the line being added or removed.
  if (p.db->STCRD_data != nullptr && f4ptr(Line(p)->vatcod)[0] == '0') f4assignDouble(f->amtnovat, RoundedAmount(f4double(f->amtnovat) + amount));
  CalcArDocAmounts(p.kind, p.db);
}

int SpreadDocumentToLines(ArPosting& p, const char* docNumber, bool recalcAmounts) {
  CQVData* db = p.db;
  ARTRN_FLD* f = Doc(p);
  DATA4* cards = UseSTCRD(*db);
  // The flag works for one call. It is cleared before any return, so that the next ordinary spread
  // recalculates the stock cards again.
  const bool noRecalc = p.spreadWithoutRecalc;
  p.spreadWithoutRecalc = false;
  // nxtseq ends up as the sequence number of the last line, or blank when there are none. The
  // posting routines read a blank here, in mode 2, as a document without lines and delete its
  // voucher.
  SetFieldText(f->nxtseq, "   ");
  const std::vector<long> recs = DocumentLines(db, docNumber);
  if (recs.empty()) {
    f4assignDouble(f->amount, 0);
    if (recalcAmounts) CalcArDocAmounts(p.kind, db);
    return 1;
  }
  std::vector<SpreadLine> lines;
  std::vector<std::string> items;
  for (long rec : recs) {
    d4go(cards, rec);
    SetFieldText(f->nxtseq, FieldBytes(Line(p)->seqnum));
    lines.push_back({f4double(Line(p)->trnval), f4ptr(Line(p)->vatcod)[0] == '0'});
    items.push_back(FieldBytes(Line(p)->stkcod));
  }
  const char move = Movement(p.kind);
  // The items are locked before the loop below writes the first card line, so a refused lock ends
  // the call with no line rewritten. A spread without recalculation touches no item and needs no
  // lock.
  if (!noRecalc && move != ' ' && LockItemsBeforeTheirCards(db, items) != 0) {
    NoteLedgerMessageShown();
    return 0;
  }
  const SpreadSums sums = SumSpreadLines(lines);
  f4assignDouble(f->amount, sums.total);
  f4assignDouble(f->amtnovat, RoundedAmount(sums.exemptPos + sums.exemptNeg));
  // This must come before the header is copied into h, since the lines are shared from the
  // discount, VAT and net amounts as they stand after the new line total.
  if (recalcAmounts) CalcArDocAmounts(p.kind, db);
  SpreadHeader h;
  h.afterDiscount = f4double(f->aftdisc);
  h.discount = f4double(f->discamt);
  h.vat = f4double(f->vatamt);
  h.netValue = f4double(f->netval);
  h.deposit = f4double(f->advamt);
  h.vatType = f4ptr(f->flgvat)[0];
  h.rate = f4double(f->vatrat) != 0 ? f4double(f->vatrat) : p.vatRate;
  h.otherIncome = f4ptr(f->rectyp)[0] == '7';
  const std::vector<double> values = SpreadLineValues(h, lines);
  const std::string salesman = FieldBytes(f->slmcod);
  int result = 1;
  for (size_t i = recs.size(); i-- > 0;) {
    d4go(cards, recs[i]);
    STCRD_FLD* s = Line(p);
    const double v = values[i];
    // A line that already has its value and salesman is passed over, which saves a write and a
    // card recalculation. A net value of zero does not count as already spread. The pass without
    // recalculation rewrites every line.
    if (!noRecalc && CompareAmounts(f4double(s->netval), v) == 0 && CompareAmounts(v, 0) != 0 &&
        FieldBytes(s->slmcod) == salesman)
      continue;
    f4assignDouble(s->netval, v);
    SetFieldText(s->slmcod, salesman);
    if (p.kind != kArOtherIncome) SetFieldText(s->depcod, FieldBytes(f->depcod));
    SetFieldText(s->docdat, FieldBytes(f->docdat));
    if (p.kind != kArDeposit) f4assignN(s->posopr, &move, 1);
    if (StockWrite(cards) != 0) {
      result = 0;
      break;
    }
    if (!noRecalc && move != ' ') {
      LoadCardRecord(db, &p.card);
      const int rc = RecalcStockCard(db, kCardChange, &p.card);
      // A stock shortage does not stop the spread, because this pass changes the line's value and
      // texts and not its quantity. A result of -1 or another message number does stop it, and the
      // caller has to fail its save.
      if (rc == -1 || (rc != 0 && rc != kMsgStockShortage)) {
        result = 0;
        break;
      }
    }
  }
  return result;
}

// For reposting the voucher: net values are written to the lines again, while the stock cards and
// the amounts derived in the header stay as they are.
int SpreadDocumentToLinesNoRecalc(ArPosting& p, const char* docNumber) {
  p.spreadWithoutRecalc = true;
  return SpreadDocumentToLines(p, docNumber, false);
}

// --- Line steps -------------------------------------------------------------

int ApplyArStockLine(ArPosting& p, int lineMode, int quiet) {
  // Puts the current STCRD line through the stock card and decides what a shortage means. It
  // returns 0 when the line is accepted and -1 when refused, the reverse of the 1 and 0 of
  // ApplyOtherIncomeLine and the removal routines.
  CQVData* db = p.db;
  STCRD_FLD* s = Line(p);
  SetFieldText(s->slmcod, FieldBytes(Doc(p)->slmcod));
  LoadCardRecord(db, &p.card);
  bool wentDown = false;
  // A new line had no earlier effect on the card. Zeroing the old quantity and value keeps the
  // recalculation from taking something off that was never put on.
  if (lineMode == kCardAdd) {
    p.card.oldQty = 0;
    p.card.oldValue = 0;
  } else if (lineMode == kCardChange) {
    // Both sides are in the item's base unit. Where the card had 24 and the line now says 1 box
    // with factor 12, 12 is below 24 and the change counts as a reduction. It has to be worked out
    // before the recalculation runs.
    wentDown = CompareQuantities(f4double(s->trnqty) * f4double(s->tfactor), p.card.oldQty) < 0;
  }
  const std::string item = FieldBytes(s->stkcod), location = FieldBytes(s->loccod);
  const int rc = RecalcStockCard(db, lineMode, &p.card);
  if (rc == 0) return 0;
  if (rc == -1) return -1;
  if (rc != kMsgStockShortage) {
    ShowErrorBox(rc, TrimmedRight(location).c_str(), TrimmedRight(FieldBytes(s->docnum)).c_str(), TrimmedRight(item).c_str());
    return -1;
  }
  // A shortage is let through for removals, cancellations, quiet calls and a lowered quantity.
  // Just a new line or an increase reaches the item's stock policy below.
  if (lineMode == kCardRemove || lineMode == kCardCancel || quiet || wentDown) return 0;
  if (SeekStockItem(db, item.c_str()) != 0) return -1;
  STMAS_FLD* m = GetFldSTMAS(*db);
  const char policy = ItemStockPolicy(db);
  if (policy == 'A') {
    // Under policy 'A' an item of type '0' passes without a question when relief is set on the
    // posting. Otherwise someone must authorise it, and a result other than 0 refuses the line.
    // Under any other policy the line is refused with a message.
    if ((lineMode == kCardAdd || lineMode == kCardChange) && f4ptr(m->stktyp)[0] == '0' && p.relief) return 0;
    return AskAuthorization(db, Company().negativeStockLevel, kMsgAuthoriseShortage, TrimmedRight(item).c_str(),
                            TrimmedRight(location).c_str()) == 0
               ? 0
               : -1;
  }
  ShowErrorBox(f4ptr(m->stktyp)[0] == '1' ? kMsgSetItemShort : kMsgItemShort, TrimmedRight(item).c_str(),
               TrimmedRight(location).c_str(), TrimmedRight(FieldBytes(s->docnum)).c_str());
  return -1;
}

// Returns 1 for success and 0 for failure. A shortage is shown and also gives 0, which
// PostArSalesDocument turns into status 'I'. Mode 1 copies date and customer from the header
// first, so the card gets the document's current ones.
int ApplyOtherIncomeLine(ArPosting& p, int lineMode) {
  CQVData* db = p.db;
  STCRD_FLD* s = Line(p);
  if (lineMode == 1) {
    SetFieldText(s->docdat, FieldBytes(Doc(p)->docdat));
    SetFieldText(s->people, FieldBytes(Doc(p)->cuscod));
  }
  LoadCardRecord(db, &p.card);
  // Line mode 1 posts the line as it stands (against what the card had),
  // 2 and 4 remove it, 3 changes it, as for every other line: the grid's
  // delete calls this with 2 and deletes the record afterwards, so a change
  // pass there would leave the deleted line's effect on the card.
  const int engine = lineMode == 1 ? kCardAdd : lineMode == 3 ? kCardChange : lineMode;
  const int rc = RecalcStockCard(db, engine, &p.card);
  if (rc == 0) return 1;
  if (rc > 0)
    ShowErrorBox(rc, TrimmedRight(FieldBytes(s->loccod)).c_str(), TrimmedRight(FieldBytes(s->stkcod)).c_str(), TrimmedRight(FieldBytes(s->docnum)).c_str());
  return 0;
}

// Brings the lines of other income to the stock card at their share of the net amount. With 900
// after discount over lines of 600 and 400, the last gets 400 * 900 / 1000 = 360 and the first
// takes the remaining 540. A failed line gives 0 in the end but does not keep the others from
// being applied.
int SpreadNetOverLines(ArPosting& p) {
  CQVData* db = p.db;
  ARTRN_FLD* f = Doc(p);
  DATA4* cards = UseSTCRD(*db);
  const std::vector<long> recs = DocumentLines(db, FieldBytes(f->docnum));
  if (recs.empty()) return 1;
  // The shares are amounts without VAT, so with VAT included the VAT is taken off the amount after
  // discount.
  const double total = f4ptr(f->flgvat)[0] == '1' ? f4double(f->aftdisc) - f4double(f->vatamt) : f4double(f->aftdisc);
  const double base = f4double(f->amount);
  // Without a discount and without included VAT the share equals the line's own amount. It is used
  // directly and avoids a division that could bring in rounding.
  const bool own = CompareAmounts(f4double(f->discamt), 0) == 0 && f4ptr(f->flgvat)[0] != '1';
  std::vector<double> shares(recs.size(), 0.0);
  double left = total;
  for (size_t i = recs.size(); i-- > 0;) {
    d4go(cards, recs[i]);
    const double a = f4double(Line(p)->trnval);
    if (CompareAmounts(base, 0) == 0) shares[i] = 0;
    else if (own) shares[i] = a;
    else if (i == 0) shares[i] = RoundedAmount(left);
    else shares[i] = RoundedAmount(a * total / base);
    left -= shares[i];
  }
  int result = 1;
  for (size_t i = 0; i < recs.size(); ++i) {
    d4go(cards, recs[i]);
    const double ownAmount = f4double(Line(p)->trnval);
    // The card takes its value from trnval, so the share stands there just for the card pass.
    // Afterwards the line is read again, its own amount put back and the record written; leaving
    // that out would replace the price the user entered with the discounted share.
    f4assignDouble(Line(p)->trnval, shares[i]);
    if (!ApplyOtherIncomeLine(p, 1)) result = 0;
    d4go(cards, recs[i]);
    f4assignDouble(Line(p)->trnval, ownAmount);
    if (StockWrite(cards) != 0) result = 0;
  }
  return result;
}

// Informs and refuses nothing. It compares the line's spread net value with its cost, so the
// document has to be spread first: net 90 against cost 100 shows a difference of 10. Free lines
// and unknown items are passed over, as are items of type '3' and above without a cost.
void WarnLinesBelowCost(ArPosting& p, const char* docNumber) {
  if (!Company().warnBelowCost || (p.kind != kArCashSale && p.kind != kArCreditSale)) return;
  CQVData* db = p.db;
  DATA4* cards = UseSTCRD(*db);
  for (long rec : DocumentLines(db, docNumber)) {
    d4go(cards, rec);
    STCRD_FLD* s = Line(p);
    if (f4ptr(s->free)[0] == 'Y' || SeekStockItem(db, FieldBytes(s->stkcod).c_str()) != 0) continue;
    const double net = f4double(s->netval), cost = f4double(s->xtrnval);
    if (f4ptr(GetFldSTMAS(*db)->stktyp)[0] >= '3' && CompareAmounts(cost, 0) == 0) continue;
    if (CompareAmounts(net, cost) < 0)
      ShowErrorBox(kMsgLineBelowCost, FieldBytes(s->seqnum).c_str(), TrimmedRight(FieldBytes(s->stkcod)).c_str(),
                   TrimmedRight(FieldBytes(s->stkdes)).c_str(), net, cost, RoundedAmount(cost - net));
  }
}

// --- Postings -------------------------------------------------------------

void ReleaseDocumentLocks(ArPosting& p) {
  // A form that supplies releaseLocks takes over the whole job and nothing below runs. Otherwise
  // the order table is unlocked for kinds that can refer to an order, then the customer, or
  // without a customer the journal if the ledger is linked.
  if (p.releaseLocks) {
    p.releaseLocks();
    return;
  }
  CQVData* db = p.db;
  if (p.kind != kArOtherIncome && p.kind != kArDeposit && p.kind != kArReceipt && db->OESO_data != nullptr)
    d4unlock(db->OESO_data);
  if (!IsBlank(FieldBytes(Doc(p)->cuscod)))
    UnlockArCustomer(db);
  else if (Company().ledgerLink)
    UnlockJournal(db);
}

void DecideTaxInvoiceBasis(ArPosting& p) {
  CQVData* db = p.db;
  ARTRN_FLD* f = Doc(p);
  const char vatType = f4ptr(f->flgvat)[0];
  // Anything but '-' is a decision made earlier, and it is kept. Here the tax date follows it:
  // blank for '2', the document date otherwise. A document with VAT type '0' keeps both fields as
  // they are.
  if (f4ptr(f->srv_vattyp)[0] != '-') {
    if (vatType != '0' && f4ptr(f->srv_vattyp)[0] == '2') {
      SetFieldText(f->vatdat, "        ");
    } else if (vatType != '0') {
      SetFieldText(f->srv_vattyp, "1");
      SetFieldText(f->vatdat, FieldBytes(f->docdat));
    }
    return;
  }
  OnDocumentType(db);
  // The document series decides first and the company setting fills in when the series says
  // nothing; a setting of 2 becomes the character '2'.
  char basis = db->ISRUN_data != nullptr ? f4ptr(GetFldISRUN(*db)->srv_vattyp)[0] : ' ';
  if (basis == ' ' || basis == '\0') basis = static_cast<char>('0' + Company().serviceVatBasis);
  const std::vector<long> recs = DocumentLines(db, FieldBytes(f->docnum));
  if (!recs.empty()) {
    bool cashBasis = false;
    // The first line's item decides for the whole document. Basis '2', or '3' with the user
    // answering 2, leaves the tax date blank, but just for credit sales and notes with VAT whose
    // first item is of type '3' or above. In other cases the tax date is the document date.
    const bool kindAsks = p.kind == kArCreditSale || IsNote(p.kind);
    if (kindAsks && f4double(f->vatamt) >= 0 && vatType != '0') {
      d4go(UseSTCRD(*db), recs.front());
      if (SeekStockItem(db, FieldBytes(Line(p)->stkcod).c_str()) == 0 && f4ptr(GetFldSTMAS(*db)->stktyp)[0] >= '3') {
        if (basis == '2') cashBasis = true;
        else if (basis == '3') cashBasis = AskVatBasis(kMsgVatBasisQuestion) == 2;
      }
    }
    if (cashBasis) {
      SetFieldText(f->vatdat, "        ");
      SetFieldText(f->srv_vattyp, "2");
    } else {
      SetFieldText(f->vatdat, FieldBytes(f->docdat));
      SetFieldText(f->srv_vattyp, "1");
    }
    return;
  }
  // Without lines there is no item to judge by. Basis '3' leaves the field at '-', and a note that
  // does not get '1' is set back to '-' too, so the decision is taken again once there are lines.
  if (basis != '3') f4assignN(f->srv_vattyp, &basis, 1);
  if (f4ptr(f->srv_vattyp)[0] == '1') {
    SetFieldText(f->vatdat, FieldBytes(f->docdat));
  } else {
    SetFieldText(f->vatdat, "        ");
    if (IsNote(p.kind)) SetFieldText(f->srv_vattyp, "-");
  }
}

namespace {

// Fields the voucher takes as differences to the image.
struct VoucherFields {
  double vat, net, cash, cheques, tax, discount, interest, deposit, netValue, total;
};
// The values are matched to the struct's members by position, so both lists have to change
// together. A swap between two of them would compile and restore amounts into the wrong fields.
VoucherFields KeepVoucherFields(ARTRN_FLD* f) {
  return {f4double(f->vatamt), f4double(f->netamt), f4double(f->cshrcv), f4double(f->chqrcv), f4double(f->tax),
          f4double(f->discamt), f4double(f->intrcv), f4double(f->advamt), f4double(f->netval), f4double(f->total)};
}
void PutVoucherFields(ARTRN_FLD* f, const VoucherFields& v) {
  f4assignDouble(f->vatamt, v.vat);
  f4assignDouble(f->netamt, v.net);
  f4assignDouble(f->cshrcv, v.cash);
  f4assignDouble(f->chqrcv, v.cheques);
  f4assignDouble(f->tax, v.tax);
  f4assignDouble(f->discamt, v.discount);
  f4assignDouble(f->intrcv, v.interest);
  f4assignDouble(f->advamt, v.deposit);
  f4assignDouble(f->netval, v.netValue);
  f4assignDouble(f->total, v.total);
}
// With VAT included, a deposit of 107 at 7 percent is 100 before VAT. For other VAT types the
// deposit is taken as it stands.
double DepositBeforeVat(double deposit, char vatType, double rate) {
  return vatType == '1' ? RoundedAmount(deposit * 100 / (rate + 100)) : deposit;
}
double Rate(ArPosting& p) { return f4double(Doc(p)->vatrat) != 0 ? f4double(Doc(p)->vatrat) : p.vatRate; }

// The image's fields as a document that was never posted.
ArDocSnapshot& Image(ArPosting& p) {
  // The shared object is reset on each use, so nothing an earlier posting left in it counts as
  // already posted. The reference is good until the next call without an image.
  static ArDocSnapshot none;
  if (p.image == nullptr) {
    none = ArDocSnapshot{};
    return none;
  }
  return *p.image;
}
// The image's texts may fill their arrays without a terminator. Cutting at the width and padding
// with blanks gives the same form as the table fields, so "C001" with width 10 compares equal to
// the field's bytes.
std::string ImageText(const char* s, size_t n) {
  std::string out(s, strnlen(s, n));
  out.resize(n, ' ');
  return out;
}

// After a successful save the image has to become the document as it now stands. Otherwise the
// next save would post the same differences a second time.
void Refresh(ArPosting& p) {
  if (p.image != nullptr) TakeArDocSnapshot(p.db, p.image);
  p.linesChanged = false;
}

}  // namespace

// Posts what changed since the image was taken: a net amount of 1605 after an earlier 1070 sends
// 535 to balance and voucher. Mode 2 also deletes the voucher of a document left without lines,
// and mode 3 cancels. The result is 1, or 0 with the save failed.
int PostArSalesDocument(ArPosting& p, int mode) {
  CQVData* db = p.db;
  ARTRN_FLD* f = Doc(p);
  ArDocSnapshot& img = Image(p);
  const int type = PostingType(p.kind);
  if (type < 0) return 0;
  int result = 1;
  {
    LedgerSave save(db);
    // Other income reaches the stock card only here. A line's card pass that
    // meets a shortage (605: everything written; the line itself moves no
    // quantity, so a later line of the item runs below zero) leaves the
    // document saved and marked 'I', which refuses its printing; a line
    // that cannot be written at all fails this save, and all of it is put
    // back.
    if (p.kind == kArOtherIncome && !p.pageEdit && mode == 2)
      SetFieldText(f->docstat, SpreadNetOverLines(p) ? "N" : "I");
    DecideTaxInvoiceBasis(p);
    const std::string number = FieldBytes(f->docnum);
    if (p.kind == kArCashSale || p.kind == kArCreditSale) {
      const int group = p.kind == kArCashSale ? kArGroupCashSale : kArGroupCreditSale;
      const double now = f4double(f->netamt);
      const std::string oldCustomer = ImageText(img.customer, 10), oldDate = ImageText(img.date, 8);
      // An image without customer or date gets the document's current ones. The move then counts
      // as within one place and becomes a single difference.
      if (!MoveBalance(db, group, 1, IsBlank(oldCustomer) ? FieldBytes(f->cuscod) : oldCustomer,
                       IsBlank(oldDate) ? FieldBytes(f->docdat) : oldDate, img.net, FieldBytes(f->cuscod), FieldBytes(f->docdat), now,
                       number)) {
        save.Fail();
        result = 0;
      }
    }
    if (result == 1) {
      // The tax decision and the balance move may have left ARMAS and ISRUN elsewhere. Both are
      // positioned again here, because the voucher takes its accounts from the current records.
      OnCustomer(db, FieldBytes(f->cuscod));
      OnDocumentType(db);
      const VoucherFields kept = KeepVoucherFields(f);
      f4assignDouble(f->vatamt, RoundedAmount(kept.vat - img.vat));
      f4assignDouble(f->netamt, RoundedAmount(kept.net - img.net));
      f4assignDouble(f->cshrcv, RoundedAmount(kept.cash - img.cash));
      f4assignDouble(f->chqrcv, RoundedAmount(kept.cheques - img.cheques));
      f4assignDouble(f->tax, RoundedAmount(kept.tax - img.tax));
      f4assignDouble(f->discamt, RoundedAmount(kept.discount - img.discount));
      f4assignDouble(f->intrcv, RoundedAmount(kept.interest - img.interest));
      // The voucher takes the deposit without VAT, and its net value with that deposit added back.
      // On a first posting with net value 900 and a deposit of 107 at 7 percent included, advamt
      // is 100 and netval 1000 while the voucher is made.
      const double depositValue = DepositBeforeVat(RoundedAmount(kept.deposit - img.deposit), f4ptr(f->flgvat)[0], Rate(p));
      f4assignDouble(f->advamt, depositValue);
      f4assignDouble(f->netval, RoundedAmount(kept.netValue - img.netValue + depositValue));
      result = PostArVoucher(db, mode == 3 ? kJournalCancel : kJournalMerge, type);
      // The real amounts go back before the result is looked at, so the header is not left holding
      // differences, even when the voucher failed.
      PutVoucherFields(f, kept);
      if (f4ptr(f->flgvat)[0] == '0') SetFieldText(f->srv_vattyp, "-");
      CalcArDocAmounts(p.kind, db);
      if (result == 1 && mode == 2 && IsBlank(FieldBytes(f->nxtseq))) result = PostArVoucher(db, kJournalDelete, type);
      if (result != 1) {
        save.Fail();
        result = 0;
      }
    }
    if (result == 1) {
      if (p.kind == kArCreditSale) {
        // With unchanged lines the credit limit is not asked about again, unless the document is
        // on hold with 'O', which is tested anew at each save. A customer over the limit does not
        // fail the save: the document is stored with status 'O'.
        if (!p.linesChanged && f4ptr(f->docstat)[0] != 'O') {
          SetFieldText(f->docstat, "N");
        } else if (OnCustomer(db, FieldBytes(f->cuscod)) && !CheckCustomerCreditLimit(db)) {
          SetFieldText(f->docstat, "O");
        } else {
          SetFieldText(f->docstat, "N");
          StampArtrnAuthUser(db);
        }
      } else if (p.kind == kArCashSale && p.linesChanged && OnCustomer(db, FieldBytes(f->cuscod))) {
        WarnCustomerCreditLimit(db);
      }
      // The cancelled state is set after the voucher and the amounts routine, shortly before the
      // header is written, so that the amounts routine cannot replace the settlement fields set
      // here.
      if (mode == 3) {
        SetFieldText(f->docstat, "C");
        SetFieldText(f->cmplapp, "Y");
        SetFieldText(f->cmpldat, WorkingDate());
        SetFieldText(f->nxtseq, "   ");
      }
      OnCustomer(db, FieldBytes(f->cuscod));
      if (!WriteSalesVat(db, VatMessage(p.kind)) || !WriteHeader(db, save.scope())) {
        save.Fail();
        result = 0;
      }
    }
    if (save.Commit() != 1) result = 0;
  }
  if (result == 1) Refresh(p);
  // Inside a caller's save its end lets the locks go.
  if (!WriteScope::Active()) ReleaseDocumentLocks(p);
  return result;
}

namespace {

// The referenced invoice of a note on a second handle; -1 when missing.
long FindInvoice(CQVData* db, DATA4* docs, const std::string& number) {
  // The search moves the table it is given and leaves it there, so the caller must have copied its
  // own record and go back to it afterwards. A number of two characters or fewer is just a prefix
  // and gives -1.
  if (IsBlank(number.substr(std::min<size_t>(2, number.size())))) return -1;
  TAG4* old = d4tagSelected(docs);
  d4tagSelect(docs, d4tag(docs, "ARTRN1"));
  const long rec = d4seek(docs, PadText(number, 12).c_str()) == 0 ? d4recNo(docs) : -1;
  d4tagSelect(docs, old);
  (void)db;
  return rec;
}

}  // namespace

// Posts a credit or debit note. The code in dntyp steers it: '1' is set off against the referenced
// invoice, '2' stays open on the customer's balance, '3' is settled at once and leaves the balance
// alone. The optional spread comes first, because balance and voucher use the amounts it produces.
int PostArNote(ArPosting& p, int mode, int spread) {
  CQVData* db = p.db;
  ARTRN_FLD* f = Doc(p);
  DATA4* docs = UseARTRN(*db);
  const long noteRec = d4recNo(docs);
  ArDocSnapshot& img = Image(p);
  const bool debit = p.kind == kArDebitNote;
  const int type = debit ? 19 : 1;
  int result = 1;
  {
    LedgerSave save(db);
    if (spread && !SpreadDocumentToLines(p, FieldBytes(f->docnum).c_str())) result = 0;
    if (result == 1 && spread && !CheckRemainingAndDeposit(p)) result = 0;
    // The referenced invoice.
    std::string invoice = FieldBytes(f->sonum);
    // The header's changes may exist in the record buffer alone. Going to the invoice replaces
    // that buffer, so the whole record is copied here and laid back each time the table returns to
    // the note.
    const std::string noteBuffer(d4record(docs), static_cast<size_t>(d4recWidth(docs)));
    bool invoiceWithoutTaxDate = false;
    long invoiceRec = -1;
    double invoiceOpen = 0, invoiceNet = 0;
    std::string invoicePaidDate;
    if (result == 1) {
      invoiceRec = FindInvoice(db, docs, invoice);
      if (invoiceRec > 0) {
        d4go(docs, invoiceRec);
        invoiceWithoutTaxDate = IsBlank(FieldBytes(f->vatdat));
        invoiceOpen = f4double(f->remamt);
        invoiceNet = f4double(f->netamt);
        invoicePaidDate = FieldBytes(f->cmpldat);
      }
      d4go(docs, noteRec);
      std::memcpy(d4record(docs), noteBuffer.data(), noteBuffer.size());
      // A debit note keeps the number of the invoice it amends (its print
      // and its lines picker name it); only credit notes are set off
      // against the invoice below.
    }
    // The settlement code.
    const double net = f4double(f->netamt);
    const char oldCode = img.noteCode;
    char code = f4ptr(f->dntyp)[0];
    if (result == 1 && mode == 2) {
      // The user is asked when the note first gets an amount, that is, with the posted net at zero
      // and the new one not. Later changes keep the answer already given.
      if (CompareAmounts(img.net, 0) == 0 && CompareAmounts(net, 0) != 0 && code != '1') {
        const int answer = debit ? AskAdvanceReceipt(kMsgDebitNoteReceipt) : AskCreditNoteRefund(kMsgCreditNoteRefund);
        code = answer == 2 ? '2' : '3';
      }
      if (code == '1') {
        if (IsBlank(invoice.substr(2)) || (!debit && invoiceRec < 0)) {
          ShowErrorBox(kMsgNoteWithoutInvoice, TrimmedRight(invoice).c_str());
          result = 0;
        } else if (debit) {
          // A debit note is not set off against an invoice, so its '1' is turned into the open
          // code '2'.
          code = '2';
        } else {
          // What this note set off earlier is already missing from the invoice's open amount, so
          // just the increase is tested. With 500 open and 200 taken before, a note of 650 needs
          // 450 and passes; one of 750 needs 550, cannot stay set off, and the user chooses
          // between '2' and '3'.
          const double taken = oldCode == '1' ? img.net : 0;
          if (CompareAmounts(net - taken, invoiceOpen) > 0) {
            ShowErrorBox(kMsgNoteOverInvoice, TrimmedRight(invoice).c_str());
            code = AskCreditNoteRefund(kMsgCreditNoteRefund) == 2 ? '2' : '3';
          }
        }
      }
    }
    if (result == 1) {
      f4assignN(f->dntyp, &code, 1);
      // The invoice takes the change of what the note sets off against it.
      const double before = oldCode == '1' ? img.net : 0;
      const double after = code == '1' ? net : 0;
      const double change = RoundedAmount(after - before);
      if (!debit && invoiceRec > 0 && CompareAmounts(change, 0) != 0) {
        d4go(docs, invoiceRec);
        if (LockRecord(docs, 0) != 0) {
          result = 0;
        } else {
          double paid = RoundedAmount(f4double(f->payamt) + change);
          double open = RoundedAmount(f4double(f->remamt) - change);
          // Giving back more than the invoice shows as paid would make the payment negative, so it
          // stops at zero and the whole net amount is open again.
          if (paid < 0) {
            paid = 0;
            open = f4double(f->netamt);
          }
          f4assignDouble(f->payamt, paid);
          f4assignDouble(f->remamt, open);
          if (CompareAmounts(open, 0) > 0) {
            SetFieldText(f->cmplapp, "N");
            SetFieldText(f->cmpldat, "        ");
          } else {
            SetFieldText(f->cmplapp, "Y");
            // The buffer holds the invoice at this point, so the note's date is read from the
            // saved copy at the field's offset. Dates are stored as year, month, day, so comparing
            // them as text gives the later one, and a blank date sorts first.
            const std::string noteDate(noteBuffer.data() + (f4ptr(f->docdat) - d4record(docs)), 8);
            SetFieldText(f->cmpldat, std::max(invoicePaidDate, noteDate));
          }
          if (save.scope().Write(docs, invoiceRec) != 0) result = 0;
        }
        d4go(docs, noteRec);
        std::memcpy(d4record(docs), noteBuffer.data(), noteBuffer.size());
        // The saved copy dates from before the code was chosen, so laying it back restores the old
        // dntyp and the code must be set again.
        f4assignN(f->dntyp, &code, 1);
        if (result == 1 &&
            !WriteDepositApplication(p, invoice.c_str(), after, CompareAmounts(after, 0) != 0 ? 1 : 2))
          result = 0;
      }
    }
    (void)invoiceNet;
    if (result == 1) {
      // The note's own settlement; one set off against its invoice counts
      // as settled at once.
      if (code == '3' || code == '1') {
        f4assignDouble(f->payamt, net);
        f4assignDouble(f->remamt, 0);
        SetFieldText(f->cmplapp, "Y");
        SetFieldText(f->cmpldat, FieldBytes(f->docdat));
      } else {
        f4assignDouble(f->payamt, 0);
        f4assignDouble(f->remamt, net);
        const bool open = CompareAmounts(net, 0) != 0;
        SetFieldText(f->cmplapp, open ? "N" : "Y");
        if (open) SetFieldText(f->cmpldat, "        ");
      }
      if (code == '3') {
        SetFieldText(f->vatdat, FieldBytes(f->docdat));
        SetFieldText(f->srv_vattyp, "1");
      } else if (invoiceRec > 0 && invoiceWithoutTaxDate) {
        // A note follows its invoice: while the invoice has no tax date, the note gets none
        // either.
        SetFieldText(f->vatdat, "        ");
        SetFieldText(f->srv_vattyp, "2");
      } else {
        DecideTaxInvoiceBasis(p);
      }
      // The balance: settled-at-once notes leave it alone.
      const int group = debit ? kArGroupDebitNote : kArGroupCreditNote;
      const int sign = debit ? 1 : -1;
      // Just notes that stand in the balance count on either side. A note of 300 switched from '2'
      // to '3' has old 300 and new 0, so its effect is taken off again.
      const double oldAmount = oldCode == '3' || oldCode == '~' ? 0 : img.net;
      const double newAmount = code == '3' ? 0 : net;
      const std::string oldCustomer = ImageText(img.customer, 10), oldDate = ImageText(img.date, 8);
      if (!MoveBalance(db, group, sign, IsBlank(oldCustomer) ? FieldBytes(f->cuscod) : oldCustomer,
                       IsBlank(oldDate) ? FieldBytes(f->docdat) : oldDate, oldAmount, FieldBytes(f->cuscod), FieldBytes(f->docdat),
                       newAmount, FieldBytes(f->docnum)))
        result = 0;
    }
    if (result == 1) {
      OnCustomer(db, FieldBytes(f->cuscod));
      OnDocumentType(db);
      const VoucherFields kept = KeepVoucherFields(f);
      // The voucher needs the total without VAT here. The kept value comes back with
      // PutVoucherFields below, so this figure does not reach the stored header.
      if (f4ptr(f->flgvat)[0] == '1') f4assignDouble(f->total, RoundedAmount(kept.net - kept.vat));
      f4assignDouble(f->netval, RoundedAmount(kept.netValue - img.netValue));
      f4assignDouble(f->vatamt, RoundedAmount(kept.vat - img.vat));
      f4assignDouble(f->netamt, RoundedAmount(kept.net - img.net));
      result = PostArVoucher(db, mode == 3 ? kJournalCancel : kJournalMerge, type);
      PutVoucherFields(f, kept);
      CalcArDocAmounts(p.kind, db);
      // The settlement the amounts routine knows nothing of stays.
      if (code == '1' || code == '3') {
        f4assignDouble(f->payamt, f4double(f->netamt));
        f4assignDouble(f->remamt, 0);
      }
      if (result == 1 && mode == 2 && IsBlank(FieldBytes(f->nxtseq))) result = PostArVoucher(db, kJournalDelete, type);
      if (result != 1) result = 0;
    }
    if (result == 1) {
      if (mode == 3) {
        SetFieldText(f->docstat, "C");
        SetFieldText(f->cmplapp, "Y");
        SetFieldText(f->cmpldat, WorkingDate());
        SetFieldText(f->nxtseq, "   ");
      }
      OnCustomer(db, FieldBytes(f->cuscod));
      if (!WriteSalesVat(db, VatMessage(p.kind)) || !WriteHeader(db, save.scope())) result = 0;
    }
    // The steps above just set the result to 0. This one call turns any of those failures into a
    // failed save, so a new step has to set the result too.
    if (result != 1) save.Fail();
    if (save.Commit() != 1) result = 0;
  }
  if (result == 1) Refresh(p);
  if (!WriteScope::Active()) ReleaseDocumentLocks(p);
  return result;
}

// Builds the voucher afresh from full amounts and not from differences to the image. A date
// outside the allowed period, a cancelled document or a refused confirmation ends it before
// anything is changed.
int RepostArVoucher(ArPosting& p, int ask) {
  CQVData* db = p.db;
  ARTRN_FLD* f = Doc(p);
  if (!CheckFieldDateInPeriod(f->docdat)) return 0;
  if (f4ptr(f->docstat)[0] == 'C') {
    ShowErrorBox(kMsgDocumentIsCancelled);
    return 0;
  }
  if (ask && p.confirmPosting && !p.confirmPosting()) return 0;
  const int type = PostingType(p.kind);
  if (type < 0) return 0;
  int result = 1;
  const double keptDeposit = f4double(f->advamt), keptNetValue = f4double(f->netval);
  {
    LedgerSave save(db);
    const bool note = IsNote(p.kind);
    if (!note) {
      if (f4double(f->vatrat) == 0 && f4ptr(f->flgvat)[0] != '0') f4assignDouble(f->vatrat, p.vatRate);
      // The '-' throws away the earlier decision, so the tax date basis is worked out again from
      // the series and the lines. Notes keep theirs, as it may come from their invoice.
      SetFieldText(f->srv_vattyp, "-");
      DecideTaxInvoiceBasis(p);
    }
    const std::string number = FieldBytes(f->docnum);
    if (!SpreadDocumentToLinesNoRecalc(p, number.c_str())) result = 0;
    OnCustomer(db, FieldBytes(f->cuscod));
    OnDocumentType(db);
    // The old entries have to go before the merge further down, because that one posts full
    // amounts and would otherwise add them to what is there.
    if (result == 1 && PostArVoucher(db, kJournalDelete, type) != 1) result = 0;
    if (result == 1 && PostStockVoucher(db, number.c_str(), FieldBytes(f->depcod).c_str()) != 0) result = 0;
    if (result == 1 && !note && !PostReceiptChequesToGl(p)) result = 0;
    if (result == 1) {
      if (!note) {
        const double dep = DepositBeforeVat(keptDeposit, f4ptr(f->flgvat)[0], Rate(p));
        f4assignDouble(f->advamt, dep);
        f4assignDouble(f->netval, RoundedAmount(keptNetValue + dep));
      }
      OnDocumentType(db);
      result = PostArVoucher(db, kJournalMerge, type) == 1 ? 1 : 0;
      f4assignDouble(f->advamt, keptDeposit);
      f4assignDouble(f->netval, keptNetValue);
    }
    if (result == 1) {
      OnCustomer(db, FieldBytes(f->cuscod));
      if (!WriteHeader(db, save.scope()) || !WriteSalesVat(db, VatMessage(p.kind))) result = 0;
    }
    if (result != 1) save.Fail();
    if (save.Commit() != 1) result = 0;
  }
  f4assignDouble(f->advamt, keptDeposit);
  f4assignDouble(f->netval, keptNetValue);
  if (result == 1) Refresh(p);
  return result;
}

namespace {

// After a removal: the totals, the line's remarks, its number freed.
void LineRemoved(ArPosting& p) {
  // The order matters: the totals read the line's VAT code and the remarks are found by document
  // and sequence number, so the number is blanked after both. linesChanged makes the next posting
  // look at the credit limit again.
  STCRD_FLD* s = Line(p);
  const double amount = f4double(s->trnval);
  AddLineToDocumentTotals(p, -amount);
  DeleteDocRemarks(p.db, (FieldBytes(s->docnum) + FieldBytes(s->seqnum)).c_str(), false);
  SetFieldText(s->seqnum, "   ");
  StampArtrnUser(p.db);
  p.linesChanged = true;
}

// A sales line's removal: order line given back, card, back orders. 1
// removed, 0 refused (the caller's save fails).
int RemoveSalesLine(ArPosting& p, int mode) {
  CQVData* db = p.db;
  STCRD_FLD* s = Line(p);
  // A line whose sequence number starts with '@' has nothing to undo and counts as removed.
  if (FieldBytes(s->seqnum)[0] == '@') return 1;
  if (p.kind == kArDeposit) return 1;
  if (p.kind == kArOtherIncome) return ApplyOtherIncomeLine(p, mode);
  // refkey holds the order number in its first 12 characters, and the whole text is the key of the
  // order line.
  const std::string ref = FieldBytes(s->refkey);
  double restored = 0;
  std::string orderLocation;
  DATA4* orders = db->OESO_data != nullptr ? db->OESO_data : UseOESO(*db);
  DATA4* orderLines = db->OESOIT_data != nullptr ? db->OESOIT_data : UseOESOIT(*db);
  long orderRec = -1, orderLineRec = -1;
  if (!IsBlank(ref) && orders != nullptr && orderLines != nullptr) {
    d4tagSelect(orders, d4tag(orders, "OESO1"));
    if (d4seek(orders, ref.substr(0, 12).c_str()) != 0) {
      // A missing order does not block the removal if the user agrees. orderLineRec then stays -1,
      // so nothing is given back and the back orders are not touched.
      if (!ConfirmMessageF(4062, TrimmedRight(ref).c_str())) {
        NoteLedgerMessageShown();  // the user said no: no failure to report
        return 0;
      }
    } else {
      orderRec = d4recNo(orders);
      d4tagSelect(orderLines, d4tag(orderLines, "OESOIT1"));
      if (d4seek(orderLines, ref.c_str()) == 0) {
        orderLineRec = d4recNo(orderLines);
        OESOIT_FLD* it = GetFldOESOIT(*db);
        const double qty = f4double(s->trnqty);
        // The room is what the order line shows as delivered, and no more than that is given back.
        // With 10 ordered, 1 cancelled and 4 remaining the room is 5, so removing a line of 8
        // restores 5. A negative room restores nothing.
        const double room = f4double(it->ordqty) - f4double(it->canqty) - f4double(it->remqty);
        restored = std::max(0.0, std::min(qty, room));
        f4assignDouble(it->remqty, f4double(it->remqty) + restored);
        orderLocation = FieldBytes(it->loccod);
        OESO_FLD* o = GetFldOESO(*db);
        // An order that was complete has something left to deliver again, so its completion date
        // is cleared and its status returns to 'N'.
        if (!IsBlank(FieldBytes(o->cmpdat))) {
          SetFieldText(o->cmpdat, "        ");
          SetFieldText(o->docstat, "N");
        }
      } else {
        ShowErrorBox(4019, TrimmedRight(ref).c_str());
      }
    }
  }
  // The card decides first. The order line, the order and the back orders are written after it has
  // accepted the removal.
  if (ApplyArStockLine(p, mode, 0) != 0) return 0;
  if (orderLineRec > 0) {
    // Back orders are kept in the item's base unit: 5 restored at factor 12 add 60. An order line
    // without a location passes null.
    const double baseQty = restored * f4double(s->tfactor);
    const int rc = AddBackOrderQty(db, FieldBytes(s->stkcod).c_str(), IsBlank(orderLocation) ? nullptr : orderLocation.c_str(),
                                   baseQty);
    if (rc != 0) {
      if (rc > 0) ShowErrorBox(rc, TrimmedRight(FieldBytes(s->stkcod)).c_str());
      return 0;
    }
    if (StockWrite(orderLines) != 0) return 0;
    if (orderRec > 0 && StockWrite(orders) != 0) return 0;
  }
  return 1;
}

// A return or debit-note line: the card only.
int RemoveReturnLine(ArPosting& p, int mode) {
  CQVData* db = p.db;
  STCRD_FLD* s = Line(p);
  if (FieldBytes(s->seqnum)[0] == '@') return 1;
  // A line whose item no longer exists has no card to correct and counts as removed.
  if (SeekStockItem(db, FieldBytes(s->stkcod).c_str()) != 0) return 1;
  LoadCardRecord(db, &p.card);
  const int rc = RecalcStockCard(db, mode, &p.card);
  if (rc == 0) return 1;
  if (rc == kMsgStockShortage) {
    // Removing a return takes its goods out of stock again, which can cause a shortage. A line not
    // marked 'Y' put no goods back, so the shortage is not held against it. Otherwise policy 'A'
    // asks, 'N' refuses, and other policies show the message and go on.
    if (f4ptr(s->retstk)[0] != 'Y') return 1;
    const char policy = ItemStockPolicy(db);
    if (policy == 'A')
      return AskAuthorization(db, Company().negativeStockLevel, kMsgAuthoriseShortage, TrimmedRight(FieldBytes(s->stkcod)).c_str(),
                              TrimmedRight(FieldBytes(s->loccod)).c_str()) == 0
                 ? 1
                 : 0;
    if (policy == 'N') {
      ShowErrorBox(kMsgItemShort, TrimmedRight(FieldBytes(s->stkcod)).c_str(), TrimmedRight(FieldBytes(s->loccod)).c_str(),
                   TrimmedRight(FieldBytes(s->docnum)).c_str());
      return 0;
    }
    ShowErrorBox(kMsgItemShort, TrimmedRight(FieldBytes(s->stkcod)).c_str(), TrimmedRight(FieldBytes(s->loccod)).c_str(),
                 TrimmedRight(FieldBytes(s->docnum)).c_str());
    return 1;
  }
  if (rc > 0) ShowErrorBox(rc, TrimmedRight(FieldBytes(s->loccod)).c_str(), TrimmedRight(FieldBytes(s->docnum)).c_str(), TrimmedRight(FieldBytes(s->stkcod)).c_str());
  return 0;
}

}  // namespace

// The totals, remarks and sequence number are changed only after the line itself was removed, so a
// refusal leaves them alone. The '@' test stands here as well because such lines must not reduce
// the document's totals.
int RemoveSalesStockLine(ArPosting& p, int mode) {
  if (FieldBytes(Line(p)->seqnum)[0] == '@') return 1;
  if (!RemoveSalesLine(p, mode)) return 0;
  LineRemoved(p);
  return 1;
}

int RemoveReturnStockLine(ArPosting& p, int mode) {
  if (FieldBytes(Line(p)->seqnum)[0] == '@') return 1;
  if (!RemoveReturnLine(p, mode)) return 0;
  LineRemoved(p);
  return 1;
}

// Shows the message itself when it refuses, so callers just stop. Kinds other than a credit sale
// are not held back by a payment.
bool PaidSaleRefusesCancel(CQVData* db, int kind) {
  if (kind != kArCreditSale || CompareAmounts(f4double(GetFldARTRN(*db)->payamt), 0) <= 0) return false;
  ShowErrorBox(kMsgPaidSaleNotCancelled);
  return true;
}

// Cancels by undoing the lines, setting the amounts to zero and posting in mode 3. Against an
// image of 1070 the posting then sees 0 - 1070 and takes the whole amount back from balance and
// voucher.
int CancelArDocument(ArPosting& p) {
  CQVData* db = p.db;
  ARTRN_FLD* f = Doc(p);
  DATA4* docs = UseARTRN(*db);
  if (p.kind == kArReceipt) return 0;
  if (PaidSaleRefusesCancel(db, p.kind)) return 0;
  const long rec = d4recNo(docs);
  // Removing lines changes totals and stamps in the header buffer. The copy lets the header go
  // back to its state before the loop, from which the amounts are cleared field by field.
  const std::string before(d4record(docs), static_cast<size_t>(d4recWidth(docs)));
  const bool wasCancelled = f4ptr(f->docstat)[0] == 'C';
  const std::string number = FieldBytes(f->docnum);
  ArDocSnapshot image;
  // Without an image there would be no posted amounts to take off, so one is made before any field
  // changes. It lives in this function, and the pointer to it is cleared before the return.
  if (p.image == nullptr) {
    TakeArDocSnapshot(db, &image);
    p.image = &image;
  }
  int result = 1;
  {
    LedgerSave save(db);
    DATA4* cards = UseSTCRD(*db);
    const bool note = IsNote(p.kind);
    for (long line : DocumentLines(db, number)) {
      d4go(cards, line);
      if (FieldBytes(Line(p)->seqnum)[0] == '@') continue;
      const int ok = note ? RemoveReturnStockLine(p, kCardCancel) : RemoveSalesStockLine(p, kCardCancel);
      if (!ok) {
        result = 0;
        break;
      }
    }
    // The card lines are deleted after each one's effect was taken back, since the removal reads
    // quantity, item and order reference from the line.
    if (result == 1 && DeleteDocumentCardLines(db, number.c_str()) != 0) result = 0;
    if (result == 1) {
      d4go(docs, rec);
      std::memcpy(d4record(docs), before.data(), before.size());
      f4assignDouble(f->amount, 0);
      f4assignDouble(f->amtnovat, 0);
      if (note) f4assignDouble(f->vatamt, 0);
      f4assignDouble(f->advamt, 0);
      if (!ReapplyDeposit(p)) result = 0;
    }
    if (result == 1) {
      if (p.kind == kArCreditSale) {
        SetFieldText(f->disc, std::string(10, ' '));
        f4assignDouble(f->vatamt, 0);
      } else {
        // The cheque line has to go while chqrcv still holds its amount; once the fields below are
        // zero, HasPayments would find nothing.
        if (HasPayments(p) && !RemoveChequeLine(p)) result = 0;
        for (FIELD4* x : {f->cshrcv, f->chqrcv, f->intrcv, f->tax, f->discamt, f->vatamt}) f4assignDouble(x, 0);
        SetFieldText(f->disc, std::string(10, ' '));
      }
      CalcArDocAmounts(p.kind, db);
    }
    if (result == 1) result = note ? PostArNote(p, 3, 0) : PostArSalesDocument(p, 3);
    if (result == 1) StampArtrnAuthUser(db);
    // The posting has already written the header, so the stamp set after it needs a second write
    // within the same save.
    if (result == 1 && !WriteHeader(db, save.scope())) result = 0;
    if (result != 1) save.Fail();
    if (save.Commit() != 1) result = 0;
  }
  if (p.image == &image) p.image = nullptr;
  if (result != 1) {
    // All or nothing: the document stays as it was; the log's entry
    // without the cancellation text tells the failure.
    d4go(docs, rec);
    LogDocumentCancel(db, number.c_str(), 0);
    return 0;
  }
  // The log tells a first cancellation, 1, from one of a document that already had status 'C', 2;
  // a failure is logged as 0.
  LogDocumentCancel(db, number.c_str(), wasCancelled ? 2 : 1);
  return 1;
}

ArDocKind ArKindOfDocument(CQVData* db) {
  switch (f4ptr(GetFldARTRN(*db)->rectyp)[0]) {
    case '0': return kArDeposit;
    case '1': return kArCashSale;
    case '4': return kArDebitNote;
    case '5': return kArCreditNote;
    case '7': return kArOtherIncome;
    case '9': return kArReceipt;
    // A record type not listed above, a blank one included, is handled as a credit sale.
    default: return kArCreditSale;
  }
}

int ApplyArStockLineOfDocument(CQVData* db, int lineMode, int quiet) {
  ArPosting p;
  p.db = db;
  p.kind = ArKindOfDocument(db);
  return ApplyArStockLine(p, lineMode, quiet);
}

int PostArDocumentForJournal(CQVData* db, CompareModule, int type, int mode) {
  // Just a merge needs the preparation below; other modes go straight to the voucher. The merge
  // posts full amounts with the deposit taken before VAT, as RepostArVoucher does, but opens no
  // save and writes no header here.
  if (mode != kJournalMerge) return PostArVoucher(db, mode, type);
  ArPosting p;
  p.db = db;
  p.kind = ArKindOfDocument(db);
  ARTRN_FLD* f = GetFldARTRN(*db);
  const double keptDeposit = f4double(f->advamt), keptNetValue = f4double(f->netval);
  if (!IsNote(p.kind)) {
    const double dep = DepositBeforeVat(keptDeposit, f4ptr(f->flgvat)[0], Rate(p));
    f4assignDouble(f->advamt, dep);
    f4assignDouble(f->netval, RoundedAmount(keptNetValue + dep));
  }
  int result = PostStockVoucher(db, FieldBytes(f->docnum).c_str(), FieldBytes(f->depcod).c_str()) == 0 ? 1 : 0;
  if (result == 1 && !IsNote(p.kind)) result = PostReceiptChequesToGl(p);
  if (result == 1) result = PostArVoucher(db, kJournalMerge, type) == 1 ? 1 : 0;
  // The deposit and net value are restored whatever the result, since they were changed in the
  // header's buffer just for the voucher.
  f4assignDouble(f->advamt, keptDeposit);
  f4assignDouble(f->netval, keptNetValue);
  return result;
}

int MoveArBalance(CQVData* db, int group, int sign, const char* oldCustomer, const char* oldDate, double oldAmount,
                  const char* customer, const char* date, double amount, const char* docRef) {
  // The texts become strings on the way in, so each pointer must be non-null and terminated.
  return MoveBalance(db, group, sign, oldCustomer, oldDate, oldAmount, customer, date, amount, docRef);
}
