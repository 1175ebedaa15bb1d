/*
 * Works out the amounts of a brought-forward supplier invoice and saves it together with its
 * balance postings and VAT entry. SaveBroughtForwardDocument is the entry for add, change and
 * delete; it recalculates where needed and calls PostBroughtForwardDocument, which splits the
 * document into contributions that Post sends to the supplier's balance. The document lives in the
 * APTRN buffer throughout, and APMAS must already stand on its supplier. The posting opens its
 * WriteScope inside the caller's, and a failed step marks the save as failed.
 */
#include "payables/apbfdoc.h"

#include <cstring>
#include <string>
#include <vector>

#include "base/discount.h"
#include "base/messages.h"
#include "base/rounding.h"
#include "base/textutil.h"
#include "data/periods.h"
#include "data/recordlock.h"
#include "data/writescope.h"
#include "data/actlog.h"
#include "forms/remarks.h"
#include "forms/sharedcallbacks.h"
#include "ledger/vat.h"
#include "payables/apamounts.h"
#include "payables/apbalance.h"
#include "qvtable_apbal.h"
#include "qvtable_apmas.h"
#include "qvtable_aprcpit.h"
#include "qvtable_aptrn.h"
#include "stock/stockio.h"

namespace {

// One supplier's share of a document: the open amount before the year, or
// the net and the paid part within it.
struct Contribution {
  std::string date;
  double net = 0;
  double paid = 0;
};

// Adds (sign 1) or takes back (sign -1) a contribution for the supplier on
// which APMAS stands. 1, or 0 when a posting failed.
int Post(CQVData* db, const Contribution& c, int sign, const std::string& number) {
  // Net 1000 with 400 paid posts a single 600 when dated before the year. Within the year it posts
  // 1000 as a purchase and 400 as a payment with sign -1, which moves the balance by the same 600.
  // If the second posting fails the first is not reversed here; the caller must fail its save.
  if (BeforeTheYear(c.date.c_str()))
    return UpdateApBalance(db, kApGroupCreditPurchase, 1, sign * RoundedAmount(c.net - c.paid), c.date.c_str(),
                           number.c_str());
  if (UpdateApBalance(db, kApGroupCreditPurchase, 1, sign * c.net, c.date.c_str(), number.c_str()) != 1) return 0;
  return UpdateApBalance(db, kApGroupPayment, -1, sign * c.paid, c.date.c_str(), number.c_str());
}

// Leaves APMAS on another record and on tag APMAS1, so the caller has to return to its own record.
// code must hold at least 10 bytes.
bool SeekSupplier(CQVData* db, const std::string& code) {
  DATA4* mas = UseAPMAS(*db);
  d4tagSelect(mas, d4tag(mas, "APMAS1"));
  return d4seekN(mas, code.data(), 10) == 0;
}

}  // namespace

bool BeforeTheYear(const char* date) {
  // Dates are compared as CCYYMMDD text, so 20231231 lies before a start of 20240101. Without a
  // start for period 1 no date counts as before the year.
  char start[9] = {};
  if (GetPeriodDates(1, start, nullptr) != 0 || start[0] == 0) return false;
  return std::strncmp(date, start, 8) < 0;
}

// Reads amount, amtnovat and advamt without changing them, so repeated calls do not deduct the
// discount twice. Amount 1000 with discount 100 and no advance gives a total of 900.
void CalcBroughtForwardAmounts(CQVData* db) {
  APTRN_FLD* a = GetFldAPTRN(*db);
  const double amount = f4double(a->amount);
  char text[11];
  std::memcpy(text, f4ptr(a->disc), 10);
  text[10] = 0;
  double discount = 0;
  ApplyDiscountText(text, 10, amount, &discount);
  discount = RoundedAmount(discount);
  f4assignDouble(a->discamt, discount);
  double exempt = f4double(a->amtnovat);
  // The part without VAT bears its share of the discount: 200 out of 1000 with a discount of 100
  // becomes 180.
  if (discount > 0 && exempt > 0) exempt = RoundedAmount(exempt - DivideOrZero(discount * exempt, amount));
  f4assignDouble(a->aftdisc, RoundedAmount(amount - discount));
  const double total = RoundedAmount(f4double(a->aftdisc) - f4double(a->advamt));
  f4assignDouble(a->total, total);
  const double base = total - exempt;
  const double rate = f4double(a->vatrat);
  switch (f4ptr(a->flgvat)[0]) {
    case '1': {
      // VAT is contained in the total: 900 at rate 7 holds 58.88, leaving a netval of 841.12. With
      // no rate above zero the VAT amount already in the record is kept.
      const double vat = RoundedAmount(rate > 0 ? base - base * 100 / (rate + 100) : f4double(a->vatamt));
      f4assignDouble(a->vatamt, vat);
      f4assignDouble(a->netamt, total);
      f4assignDouble(a->netval, RoundedAmount(total - vat));
      break;
    }
    case '2': {
      // VAT comes on top: 900 at rate 7 adds 63.00, so netamt is 963.00 and netval stays 900.00.
      const double vat = RoundedAmount(rate > 0 ? rate * base * 0.01 : f4double(a->vatamt));
      f4assignDouble(a->vatamt, vat);
      f4assignDouble(a->netamt, RoundedAmount(total + vat));
      f4assignDouble(a->netval, total);
      break;
    }
    default:
      f4assignDouble(a->vatamt, 0);
      f4assignDouble(a->netamt, total);
      f4assignDouble(a->netval, total);
      break;
  }
  // A paid amount below zero is kept on a document brought forward.
  if (f4double(a->payamt) < 0 && FieldBytes(a->nxtseq) != kBfNextLine) f4assignDouble(a->payamt, 0);
  double open = RoundedAmount(f4double(a->netamt) - f4double(a->payamt));
  // Only an open amount of zero marks the document as settled; an overpaid one gets N like an
  // unpaid one.
  if (GetAmountSign(&open) == 0) {
    f4assignN(a->cmplapp, "Y", 1);
    if (f4double(a->chqclr) > f4double(a->chqpay))
      f4assign(a->cmpldat, "");
    else
      SetCompletionDate(db);
  } else {
    f4assignN(a->cmplapp, "N", 1);
    f4assign(a->cmpldat, "");
  }
  f4assignDouble(a->remamt, open);
}

int PostBroughtForwardDocument(CQVData* db, int mode, const BfSnapshot& old) {
  DATA4* docs = UseAPTRN(*db);
  DATA4* mas = UseAPMAS(*db);
  if (docs == nullptr || mas == nullptr || UseAPBAL(*db) == nullptr) return 0;
  APTRN_FLD* a = GetFldAPTRN(*db);
  const std::string supplier = FieldBytes(a->supcod), number = FieldBytes(a->docnum);
  // The postings go to the supplier on which APMAS stands, so a mismatch with the document is
  // refused before anything is written.
  if (FieldBytes(GetFldAPMAS(*db)->supcod) != supplier) return 0;
  const long supplierRec = d4recNo(mas);
  const Contribution now{FieldBytes(a->docdat), f4double(a->netamt), f4double(a->payamt)};
  // The remembered values at their field widths.
  std::string oldSupplier = old.supplier, oldNumber = old.number.empty() ? number : old.number;
  oldSupplier.resize(10, ' ');
  oldNumber.resize(12, ' ');
  const Contribution before{old.date, old.net, old.paid};
  // The steps below change status and VAT fields in the buffer; this copy puts them back if the
  // save fails.
  const std::vector<char> buffer(d4record(docs), d4record(docs) + d4recWidth(docs));
  // Locks taken here on the old supplier go again at the end.
  const unsigned long long mark = d4lockMark();
  int ok = 1;
  {
    WriteScope save;
    if (mode == 1) {
      ok = Post(db, now, 1, number);
    } else if (mode == 3) {
      ok = Post(db, now, -1, number);
    } else if (oldSupplier != supplier) {
      // The old supplier gives its share back under the old date.
      if (!SeekSupplier(db, oldSupplier)) {
        ShowErrorBox(kMsgBfOldSupplierMissing, TrimmedRight(oldSupplier).c_str());
        ok = 0;
      } else if (LockSupplierBalance(db) != 1) {
        ok = 0;
      } else {
        ok = Post(db, before, -1, oldNumber);
      }
      // Back to the document's own supplier before its new share is posted, whether or not the old
      // one was found.
      d4go(mas, supplierRec);
      if (ok == 1) ok = Post(db, now, 1, number);
    } else {
      // Old and new go as two postings, each under its own date. A net raised from 1000 to 1200
      // moves the balance by 200, and a changed date moves the statistics to the other period.
      ok = Post(db, before, -1, oldNumber);
      if (ok == 1) ok = Post(db, now, 1, number);
    }
    if (ok == 1 && mode == 2) f4assignN(a->docstat, "N", 1);
    if (ok == 1) {
      if (mode == 3) f4assignN(a->flgvat, "0", 1);
      f4assignN(a->srv_vattyp, IsBlankText(f4ptr(a->vatdat), 8) ? "2" : "1", 1);
      int warn = 1;
      if (WritePurchaseVat(db, mode == 3 ? -1 : kBfVatText, &warn) != 1) ok = 0;
    }
    if (ok != 1) save.Fail();
    if (save.Commit() != 0) ok = 0;
  }
  d4go(mas, supplierRec);
  if (ok != 1) {
    // Releases only the locks taken since mark, so the caller's lock on the document's supplier
    // survives. After a success the old supplier's lock is left for UnlockSupplierBalance.
    d4unlockAfter(mas, mark);
    std::memcpy(d4record(docs), buffer.data(), buffer.size());
    return 0;
  }
  return 1;
}

// number must hold 12 bytes. The selected tag is put back, but the position in APRCPIT is not.
bool BfDocumentHasPayments(CQVData* db, const std::string& number) {
  DATA4* items = UseAPRCPIT(*db);
  if (items == nullptr) return false;
  TAG4* old = d4tagSelected(items);
  d4tagSelect(items, d4tag(items, "APRCPIT2"));
  const bool found = d4seekN(items, number.data(), 12) == 0 && !d4eof(items);
  d4tagSelect(items, old);
  return found;
}

int AppendBroughtForwardDocument(CQVData* db) {
  DATA4* docs = UseAPTRN(*db);
  // The append lock comes before the duplicate check, so that no other user can append the same
  // number between the check and the append.
  if (docs == nullptr || LockRecord(docs, 1) != 0) return 0;
  const std::string number(f4ptr(GetFldAPTRN(*db)->docnum), 12);
  if (CheckDuplicateKey(nullptr, number.c_str(), 12, nullptr, d4tag(docs, "APTRN1"), nullptr, 0, 0)) {
    d4unlockAppend(docs);
    return 0;
  }
  CalcBroughtForwardAmounts(db);
  int ok = 0;
  {
    WriteScope save;
    StampAptrnUser(db);
    if (save.Append(docs) != 0) save.Fail();
    if (!save.failed() && PostBroughtForwardDocument(db, 1, BfSnapshot{}) != 1) save.Fail();
    // The posting sets srv_vattyp in the buffer after the append, so the record is written a
    // second time.
    if (!save.failed() && save.Write(docs, d4recNo(docs)) != 0) save.Fail();
    ok = save.Commit() == 0;
  }
  d4unlockAppend(docs);
  return ok ? 1 : 0;
}

int SaveBroughtForwardDocument(CQVData* db, int mode, const BfSnapshot& old) {
  if (mode == 1) return AppendBroughtForwardDocument(db);
  DATA4* docs = UseAPTRN(*db);
  if (docs == nullptr || (mode != 2 && mode != 3)) return 0;
  const std::string number = FieldBytes(GetFldAPTRN(*db)->docnum);
  // A deletion does not recalculate: the posting takes back netamt and payamt as they stand in the
  // buffer, so these must still be the figures once posted.
  if (mode == 2) CalcBroughtForwardAmounts(db);
  WriteScope save;
  if (PostBroughtForwardDocument(db, mode, old) != 1) save.Fail();
  if (mode == 2) {
    StampAptrnAuthUser(db);
    if (!save.failed() && save.Write(docs, d4recNo(docs)) != 0) save.Fail();
  } else {
    StampAptrnUser(db);
    if (!save.failed() && DeleteDocRemarks(db, number.c_str(), true) != 0) save.Fail();
    // The mark goes with the posting: a document whose figures were taken
    // back must not stay on file, nor go while they stand.
    if (!save.failed() && (save.Write(docs, d4recNo(docs)) != 0 || save.Delete(docs) != 0)) save.Fail();
  }
  return save.Commit() == 0 ? 1 : 0;
}
