/*
 * Works out the amounts of a brought-forward invoice in the ARTRN buffer and stores the document
 * together with the balance moves and sales VAT entry that follow from it. StoreBfDocument must
 * run before an edit changes the buffer, because the posting takes new values from the buffer and
 * old ones from that copy. SaveBfDocument opens the save and calls PostBfDocument inside it, so
 * one refusal undoes the whole. The balance moves go to whichever customer ARMAS stands on, so its
 * position matters as much as the arguments.
 */
#include "receivables/arbfdoc.h"

#include <cstring>
#include <algorithm>
#include <string>

#include "base/discount.h"
#include "base/messages.h"
#include "base/rounding.h"
#include "base/textutil.h"
#include "data/actlog.h"
#include "data/periods.h"
#include "data/qvdata.h"
#include "data/recordlock.h"
#include "data/writescope.h"
#include "forms/remarks.h"
#include "ledger/journal.h"
#include "ledger/vat.h"
#include "qvtable_armas.h"
#include "qvtable_arrcpit.h"
#include "qvtable_artrn.h"
#include "receivables/arbalance.h"
#include "shell/rights.h"
#include "stock/stockio.h"

namespace {

constexpr int kNumberWidth = 12;

// Rounds before comparing, so the tiny remainder that a subtraction of doubles can leave still
// counts as zero.
bool Zero2(double v) { return RoundedAmount(v) == 0.0; }

// The posting of one set of values (a sign of -1 takes them back) for the
// customer ARMAS stands on: before the year only the open part, into the
// brought-forward balance; in the year the net as a credit sale and what
// was received as a receipt of the date's period.
bool PostValues(CQVData* db, double sign, double net, double received, double open, const std::string& date,
                const std::string& number) {
  // With net 1000 and received 400, a date before period 1 makes one move of 600; a later date
  // makes a credit sale of 1000 and then a receipt of 400. If the second move fails the first has
  // already been made, so the caller must fail its save.
  if (BeforeFirstPeriod(date.c_str()))
    return UpdateArBalance(db, kArGroupCreditSale, 1, sign * open, date.c_str(), number.c_str()) == 1;
  if (UpdateArBalance(db, kArGroupCreditSale, 1, sign * net, date.c_str(), number.c_str()) != 1) return false;
  if (Zero2(received)) return true;
  return UpdateArBalance(db, kArGroupReceipt, -1, sign * received, date.c_str(), number.c_str()) == 1;
}

// Compares the customer code at full field width and looks only at where ARMAS stands; holding the
// lock is up to the caller.
bool OnLockedCustomer(CQVData& db, const std::string& code) {
  DATA4* mas = db.ARMAS_data;
  return mas != nullptr && d4recNo(mas) > 0 && !d4eof(mas) && FieldBytes(GetFldARMAS(db)->cuscod) == code;
}

}  // namespace

BfStored StoreBfDocument(CQVData& db) {
  ARTRN_FLD* t = GetFldARTRN(db);
  BfStored s;
  s.net = f4double(t->netamt);
  s.received = f4double(t->payamt);
  s.number = FieldBytes(t->docnum);
  s.date = FieldBytes(t->docdat);
  s.customer = FieldBytes(t->cuscod);
  return s;
}

// Dates written CCYYMMDD sort as text, so 20231231 compares below 20240101. When the dates of
// period 1 cannot be read the answer is false, and the document is then posted as one of the year.
bool BeforeFirstPeriod(const char* date) {
  char start[9] = {};
  if (GetPeriodDates(1, start, nullptr) != 0) return false;
  return std::memcmp(date, start, 8) < 0;
}

void CalcBfAmounts(CQVData* db, ArVatWork* work) {
  ARTRN_FLD* t = GetFldARTRN(*db);
  const double amount = f4double(t->amount);
  double exempt = f4double(t->amtnovat);
  const double rate = f4double(t->vatrat);

  // The zero-filled array is longer than what is copied into it, so the text always ends in a zero
  // byte.
  char text[kDiscountTextMax + 16] = {};
  const int width = std::min(f4len(t->disc), static_cast<int>(sizeof text) - 1);
  std::memcpy(text, f4ptr(t->disc), static_cast<size_t>(width));
  double discount = 0;
  ApplyDiscountText(text, width, amount, &discount);
  f4assignN(t->disc, text, width);
  discount = RoundedAmount(discount);
  f4assignDouble(t->discamt, discount);
  // A fixed discount on a zero amount must not divide by it.
  if (discount > 0 && exempt > 0) exempt = RoundedAmount(exempt - DivideOrZero(discount * exempt, amount));

  f4assignDouble(t->aftdisc, RoundedAmount(amount - discount));
  const double total = RoundedAmount(f4double(t->aftdisc) - f4double(t->advamt));
  f4assignDouble(t->total, total);
  // The exempt part has already borne its share of the discount. Amount 1000, discount 100 and
  // exempt 200 leave 200 - 100 * 200 / 1000 = 180 exempt; with no deposit the total is 900 and the
  // base 720.
  const double base = RoundedAmount(total - exempt);
  if (work != nullptr) *work = ArVatWork{base, exempt};

  const char type = f4ptr(t->flgvat)[0];
  double vat = 0;
  if (type == '1') {
    // VAT is inside the price: base 107 at rate 7 gives 107 - 10700 / 107 = 7, and the net stays
    // 107. With a rate of zero the VAT amount already in the field is kept.
    vat = rate > 0 ? base - base * 100.0 / (rate + 100.0) : f4double(t->vatamt);
    vat = RoundedAmount(vat);
    f4assignDouble(t->vatamt, vat);
    f4assignDouble(t->netamt, RoundedAmount(exempt + base));
    f4assignDouble(t->netval, RoundedAmount(total - vat));
  } else if (type == '2') {
    // VAT comes on top: base 100 at rate 7 gives 7, and the net becomes 107. Here too a zero rate
    // keeps the VAT amount in the field.
    vat = rate > 0 ? rate * base * 0.01 : f4double(t->vatamt);
    vat = RoundedAmount(vat);
    f4assignDouble(t->vatamt, vat);
    f4assignDouble(t->netamt, RoundedAmount(exempt + base + vat));
    f4assignDouble(t->netval, total);
  } else {
    f4assignDouble(t->vatamt, 0);
    f4assignDouble(t->netamt, RoundedAmount(exempt + base));
    f4assignDouble(t->netval, total);
  }

  // This must come before the open amount is worked out; a negative amount received survives only
  // where the next-line number is " -1".
  if (f4double(t->payamt) < 0 && std::memcmp(f4ptr(t->nxtseq), " -1", 3) != 0) f4assignDouble(t->payamt, 0);
  double open = f4double(t->netamt) - f4double(t->payamt);
  if (Zero2(open)) {
    f4assign(t->cmplapp, "Y");
    open = 0;
    // A document with nothing open counts as settled at once, but its paid date stays blank while
    // chqrcv is above chqclr, for example 500 against 300.
    if (RoundedAmount(f4double(t->chqrcv)) <= RoundedAmount(f4double(t->chqclr))) SetPaidDateFromSettlements(db);
    else f4assign(t->cmpldat, "");
  } else {
    f4assign(t->cmplapp, "N");
    f4assign(t->cmpldat, "");
  }
  f4assignDouble(t->remamt, RoundedAmount(open));
}

int CheckBfDocumentEditable(CQVData* db, int mode, bool correction, int editRight, int userLevel) {
  ARTRN_FLD* f = GetFldARTRN(*db);
  if (mode != kBfDelete && f4ptr(f->docstat)[0] == 'C') {
    ShowErrorBox(kMsgBfCancelled);
    return 0;
  }
  // The balance moves go to the ARMAS record in place, so an edit may not start while that record
  // belongs to another customer.
  if (mode == kBfEdit && !OnLockedCustomer(*db, FieldBytes(f->cuscod))) {
    ShowErrorBox(kMsgBfOtherCustomer, TrimmedRight(FieldBytes(f->cuscod)).c_str(), TrimmedRight(FieldBytes(f->docnum)).c_str());
    return 0;
  }
  if (mode != kBfEdit) return 1;
  if (!correction) {
    if (RoundedAmount(f4double(f->payamt)) > 0) {
      ShowErrorBox(kMsgBfReceived);
      return 0;
    }
    return 1;
  }
  if (editRight > 0 && userLevel >= 9) return 1;
  return AuthorizeEdit(db, 9, kLogBfCorrection) >= 1 ? 1 : 0;
}

// Borrows ARRCPIT's second tag for the search, then puts back the tag and record the caller had.
// False is also the answer when the table cannot be opened.
bool BfDocumentInReceipts(CQVData& db, const std::string& number) {
  DATA4* items = UseARRCPIT(db);
  if (items == nullptr) return false;
  TAG4* tag = d4tagSelected(items);
  const long rec = d4recNo(items);
  SelectARRCPIT2(db);
  std::string key = number.substr(0, std::min<size_t>(number.size(), kNumberWidth));
  key.resize(kNumberWidth, ' ');
  bool found = false;
  // Equal keys lie together, so the walk stops at the first other number; records marked deleted
  // are passed over.
  for (int rc = d4seek(items, key.c_str()); rc == 0 && !d4eof(items); rc = d4skip(items, 1)) {
    if (FieldBytes(GetFldARRCPIT(db)->docnum) != key) break;
    if (!d4deleted(items)) {
      found = true;
      break;
    }
  }
  d4tagSelect(items, tag);
  if (rec > 0) d4go(items, rec);
  return found;
}

int PostBfDocument(CQVData* db, int mode, const BfStored& stored) {
  ARTRN_FLD* t = GetFldARTRN(*db);
  const double net = f4double(t->netamt);
  const double received = f4double(t->payamt);
  const double open = f4double(t->remamt);
  const std::string number = FieldBytes(t->docnum);
  const std::string date = FieldBytes(t->docdat);
  const std::string customer = FieldBytes(t->cuscod);
  const double storedOpen = stored.net - stored.received;
  int result = 1;

  // Add and delete post the buffer's own figures with opposite signs; the stored copy is not read
  // for them.
  if (mode == kBfAdd || mode == kBfDelete) {
    if (!OnLockedCustomer(*db, customer)) return 0;
    const double sign = mode == kBfAdd ? 1 : -1;
    if (!PostValues(db, sign, net, received, open, date, number)) result = 0;
  } else if (customer == stored.customer) {
    if (!OnLockedCustomer(*db, customer)) return 0;
    bool ok;
    // On the same date only the difference moves. If net goes from 1000 to 1200 with 400 received
    // both times, the balance moves by 200 and no receipt is posted.
    if (date == stored.date) {
      if (BeforeFirstPeriod(date.c_str()))
        ok = UpdateArBalance(db, kArGroupCreditSale, 1, open - storedOpen, date.c_str(), number.c_str()) == 1;
      else
        ok = PostValues(db, 1, net - stored.net, received - stored.received, 0, date, number);
    } else {
      // The two dates may lie in different periods or on either side of the first one, so the old
      // figures go back under the old date before the new ones are posted.
      ok = PostValues(db, -1, stored.net, stored.received, storedOpen, stored.date, stored.number) &&
           PostValues(db, 1, net, received, open, date, number);
    }
    if (!ok) result = 0;
  } else {
    // The document moved: the old customer's figures go back in this same
    // save, so a refusal on either side puts both back.
    DATA4* mas = db->ARMAS_data;
    if (mas == nullptr || !OnLockedCustomer(*db, customer)) return 0;
    const long newRec = d4recNo(mas);
    TAG4* tag = d4tagSelected(mas);
    SelectARMAS1(*db);
    std::string key = stored.customer;
    key.resize(10, ' ');
    if (d4seek(mas, key.c_str()) != 0) {
      ShowErrorBox(kMsgBfCustomerMissing, TrimmedRight(stored.customer).c_str());
      result = 0;
    } else if (LockRecord(mas, 0) != 0 ||
               !PostValues(db, -1, stored.net, stored.received, storedOpen, stored.date, stored.number)) {
      result = 0;
    }
    // Tag and record are put back even after a refusal; the next posting needs ARMAS on the new
    // customer again.
    d4tagSelect(mas, tag);
    d4go(mas, newRec);
    if (result == 1 && !PostValues(db, 1, net, received, open, date, number)) result = 0;
  }
  if (result != 1) return 0;

  if (mode == kBfEdit) f4assign(t->docstat, "N");
  f4assign(t->srv_vattyp, IsBlankText(f4ptr(t->vatdat), 8) ? "2" : "1");
  // With VAT included the VAT entry is made from the net less its VAT.
  const double total = f4double(t->total);
  // The total is changed only for the VAT entry: net 107 with VAT 7 is passed as 100. The
  // document's own total is put back once the entry is written, so it is not saved with this
  // figure.
  if (f4ptr(t->flgvat)[0] == '1') f4assignDouble(t->total, RoundedAmount(net - f4double(t->vatamt)));
  int vat;
  if (mode == kBfDelete) {
    f4assign(t->flgvat, "0");
    vat = DeleteSalesVat(db, number.c_str());
  } else {
    vat = WriteSalesVat(db, -1);
  }
  f4assignDouble(t->total, total);
  return vat == 1 ? 1 : 0;
}

int SaveBfDocument(CQVData* db, int mode, const BfStored& stored) {
  DATA4* docs = UseARTRN(*db);
  if (docs == nullptr) return 0;
  ARTRN_FLD* t = GetFldARTRN(*db);
  const std::string number = FieldBytes(t->docnum);
  int result = 0;
  {
    LedgerSave save(db);
    WriteScope& scope = save.scope();
    // The document is stored first, so that a failed append cannot leave
    // the balance moved for a document that does not exist.
    if (mode == kBfAdd) {
      if (scope.Append(docs) != 0) save.Fail();
    }
    if (!save.failed() && PostBfDocument(db, mode, stored) != 1) save.Fail();
    if (!save.failed()) {
      if (mode == kBfEdit) {
        if (scope.Write(docs, d4recNo(docs)) != 0) save.Fail();
      } else if (mode == kBfAdd) {
        // The posting may have changed the buffer (status, VAT-date flag).
        if (scope.Write(docs, d4recNo(docs)) != 0) save.Fail();
      } else if (mode == kBfDelete) {
        // The record is written before it is deleted, so what the posting changed in the buffer,
        // such as the VAT type, is stored with it.
        if (scope.Write(docs, d4recNo(docs)) != 0 || scope.Delete(docs) != 0) save.Fail();
        if (!save.failed() && DeleteDocRemarks(db, number.c_str(), true) != 0) save.Fail();
      }
    }
    result = save.Commit();
  }
  // The customer is let go only after the commit, so no other user can change the balance while
  // the save may still be put back.
  UnlockArCustomer(db);
  return result == 1 ? 1 : 0;
}
