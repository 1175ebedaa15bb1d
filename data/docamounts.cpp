/*
 * Works out the money side of a trade document in its record fields: discount, VAT, net amount,
 * cash part, open balance and settled date. The main calculation runs from the gross amount down
 * to the net, then either marks the document paid at once or derives what is still open. Results
 * are stored in fields and read back by later steps, so the order of assignments matters. Finding
 * the settled date moves both the document and item tables, so their places are put back before
 * the date is written. A separate pass over a paying document's items adds up its deposits.
 */
#include "data/docamounts.h"

#include <cstring>
#include <string>
#include <vector>

#include "base/discount.h"
#include "base/messages.h"
#include "base/rounding.h"
#include "base/textutil.h"
#include "data/tableplace.h"
#include "engine/xbase.h"

namespace {

// The discount a header discount text gives on amount, the field left
// holding the text as it was normalised.
double DiscountOf(FIELD4* text, double amount) {
  // The field's bytes carry no NUL, so the buffer has one more byte than the field for the text
  // functions to stop at.
  const int width = static_cast<int>(f4len(text));
  std::vector<char> buf(static_cast<size_t>(width) + 1, '\0');
  std::memcpy(buf.data(), f4ptr(text), static_cast<size_t>(width));
  double discount = 0;
  ApplyDiscountText(buf.data(), width, amount, &discount);
  f4assignN(text, buf.data(), std::strlen(buf.data()));
  return RoundedAmount(discount);
}

// The later of two CCYYMMDD texts; a blank one is lowest.
std::string Later(const std::string& a, const std::string& b) { return a < b ? b : a; }

}  // namespace

void CalcTradeDocAmounts(const DocAmountFields& f, int kind, DocVatSplit* split) {
  double total = f4double(f.amount);
  double exempt = f4double(f.exempt);
  const double rate = f4double(f.rate);
  // The exempt part bears its share of the discount: with a total of 1000, 200 of it exempt, and a
  // discount of 100, it falls by 100 * 200 / 1000 to 180.
  if (kind != kTradeOther && kind != kTradeDeposit) {
    double discount = DiscountOf(f.disc, total);
    AssignAmount(f.discamt, discount);
    // A fixed discount over a zero total leaves the exempt part as it is.
    if (discount > 0 && exempt > 0) exempt = RoundedAmount(exempt - DivideOrZero(discount * exempt, total));
    total -= discount;
  }
  AssignAmount(f.aftdisc, total);
  AssignAmount(f.total, f4double(f.aftdisc) - f4double(f.advamt));
  // The advance has already been taken off f.total, so VAT is worked out on what remains after it.
  const double base = RoundedAmount(f4double(f.total) - exempt);
  if (split != nullptr) *split = DocVatSplit{base, exempt};
  if (f.shownBase != nullptr) f4assignDouble(f.shownBase, base);
  if (f.shownExempt != nullptr) f4assignDouble(f.shownExempt, exempt);

  const char vatType = f4ptr(f.flgvat)[0];
  // The price includes VAT: a base of 107 at rate 7 holds 107 - 107 * 100 / 107 = 7, leaving a net
  // value of 100. With no rate, the VAT amount already in the field is kept.
  if (vatType == '1') {
    AssignAmount(f.netamt, exempt + base);
    AssignAmount(f.vatamt, rate > 0 ? base - base * 100 / (rate + 100) : f4double(f.vatamt));
    AssignAmount(f.netval, f4double(f.total) - f4double(f.vatamt));
  } else if (vatType == '2') {
    // VAT is added on top: a base of 100 at rate 7 gives 7 and a net amount of 107.
    AssignAmount(f.vatamt, rate > 0 ? rate * base * 0.01 : f4double(f.vatamt));
    AssignAmount(f.netamt, exempt + base + f4double(f.vatamt));
    AssignAmount(f.netval, f4double(f.total));
  } else {
    AssignAmount(f.vatamt, 0);
    AssignAmount(f.netamt, exempt + base);
    AssignAmount(f.netval, f4double(f.total));
  }

  // These kinds return before the balance is worked out, so f.open is not written for them.
  if (kind == kTradeCash || kind == kTradeOther || kind == kTradePaying) {
    // Paid at once.
    AssignAmount(f.paid, f4double(f.netamt));
    f4assignN(f.settled, "Y", 1);
    f4assignN(f.settledDate, f4ptr(f.docdat), 8);
    CalcTradeCashPart(f);
    if (kind != kTradePaying) AssignAmount(f.documents, f4double(f.netamt));
    return;
  }

  if (f4double(f.paid) < 0 && f4double(f.netamt) >= 0) AssignAmount(f.paid, 0);
  double owed = f4double(f.netamt);
  // For a deposit both choices come to f.total, since netval was set to it above unless VAT is
  // included. With 7 of VAT added to 100, the amount owed is 100, not 107.
  if (kind == kTradeDeposit) owed = vatType == '1' ? f4double(f.total) : f4double(f.netval);
  double open = owed - f4double(f.paid);
  if (kind == kTradeCredit && f.taxOffCreditOpen) open -= f4double(f.tax);
  // Rounding comes before the sign test, so a tiny floating-point remainder does not keep the
  // document open.
  open = RoundedAmount(open);
  // For these two kinds a zero balance leaves the settled date as it stands.
  const bool note = kind == kTradeDebit || kind == kTradeNote;
  if (GetAmountSign(&open) == 0) {
    f4assignN(f.settled, "Y", 1);
    if (!note) {
      // Settled only once every cheque has cleared.
      if (CompareAmounts(f4double(f.cheques), f4double(f.chequesCleared)) <= 0)
        SetTradeSettledDate(f);
      else
        SetFieldText(f.settledDate, "");
    }
    AssignAmount(f.open, 0);
  } else {
    f4assignN(f.settled, "N", 1);
    SetFieldText(f.settledDate, "");
    AssignAmount(f.open, open);
  }

  if (kind == kTradeDeposit) {
    CalcTradeCashPart(f);
    AssignAmount(f.documents, f4double(f.netamt));
  }
}

void CalcTradeCashPart(const DocAmountFields& f) {
  // Cash is whatever cheques and tax do not cover: a net amount of 1000 with 300 in cheques and 30
  // tax leaves 670.
  double cash = RoundedAmount(f4double(f.interest) + f4double(f.netamt) - f4double(f.cheques) - f4double(f.tax));
  if (f4ptr(f.rectyp)[0] == '7') {
    double discount = DiscountOf(f.disc, f4double(f.paid));
    AssignAmount(f.discamt, discount);
    cash -= discount;
  }
  AssignAmount(f.cash, cash);
}

int CalcTradeSettlementNet(const DocAmountFields& f) {
  AssignAmount(f.discamt, DiscountOf(f.disc, f4double(f.documents)));
  // This runs the other way from CalcTradeCashPart: the parts are given and the net amount is
  // their sum, so interest is subtracted here. The fields are already changed when the missing
  // date makes the result 0.
  AssignAmount(f.netamt, f4double(f.tax) + f4double(f.cheques) + f4double(f.cash) + f4double(f.discamt) - f4double(f.interest));
  if (f4double(f.netamt) > 0 && FieldBytes(f.docdat) == std::string(8, ' ')) {
    ShowErrorBox(kMsgPayingWithoutDate);
    return 0;
  }
  return 1;
}

void SetTradeSettledDate(const DocAmountFields& f) {
  DATA4* doc = f.doc;
  DATA4* items = f.items;
  if (doc == nullptr || items == nullptr) return;

  // The document as it stands, changes not yet written included.
  const std::string number = FieldBytes(f.docnum);
  // Taken before the search, because f.rectyp reads the current record and below that is the
  // paying document.
  const bool deposit = f4ptr(f.rectyp)[0] == '0';
  TablePlace keptDoc(doc, TablePlace::kEdit | TablePlace::kOnlyWhenAsked);
  TablePlace keptItems(items, TablePlace::kPosition | TablePlace::kOnlyWhenAsked);

  bool set = false;
  std::string latest;
  d4tagSelect(items, d4tag(items, f.itemTag));
  const int width = static_cast<int>(f4len(f.docnum));
  for (int rc = d4seekN(items, number.c_str(), width); rc == 0 && !d4eof(items); rc = d4skip(items, 1)) {
    // The tag keeps items of one document together, so the first other number ends the search.
    if (FieldBytes(f.itemSettled) != number) break;
    d4tagSelect(doc, d4tag(doc, f.numberTag));
    if (d4seekN(doc, f4ptr(f.itemPaying), width) != 0) continue;
    // A paying document of this type counts by its own settled date, except for a deposit, which
    // takes its document date.
    if (f4ptr(f.rectyp)[0] == '9') {
      if (deposit) {
        latest = Later(latest, FieldBytes(f.docdat));
      } else {
        const std::string paid = FieldBytes(f.settledDate);
        if (paid == std::string(8, ' ')) {
          // A paying document not yet settled leaves the document open-dated.
          latest.clear();
          set = true;
          break;
        }
        latest = Later(latest, paid);
      }
    } else {
      latest = Later(latest, FieldBytes(f.docdat));
    }
    set = true;
  }

  // Both tables must be back in place first, or the date below would go into the last paying
  // document found.
  keptItems.PutBack();
  keptDoc.PutBack();

  // With no paying document found, a settled document takes its own date. Otherwise an empty
  // latest leaves the date blank.
  if (!set && f4ptr(f.settled)[0] == 'Y')
    f4assignN(f.settledDate, f4ptr(f.docdat), 8);
  else
    f4assignN(f.settledDate, latest.c_str(), latest.size());
}

// The table is left as the caller had it: its tag, record and buffer.
ItemDeposits DepositsOfPayingItems(const PayingItemFields& f, const std::string& number) {
  ItemDeposits d;
  DATA4* items = f.items;
  if (items == nullptr) return d;
  TablePlace kept(items);
  d4tagSelect(items, d4tag(items, f.byPayingTag));
  const size_t width = static_cast<size_t>(f4len(f.paying));
  for (int rc = d4seekN(items, number.data(), static_cast<int>(number.size())); rc == 0 && !d4eof(items);
       rc = d4skip(items, 1)) {
    // The whole field is compared, so number must be padded to the field's width; a shorter one
    // ends the loop at the first item.
    if (std::string(f4ptr(f.paying), width) != number) break;
    if (d4deleted(items)) continue;
    // Set before the kind test, so it is true for a document whose items include no deposit.
    d.any = true;
    if (f4ptr(f.kind)[0] != '0') continue;
    d.total += f4double(f.amount);
    // Each deposit overwrites this, so the last one in tag order stays, not necessarily the latest
    // date.
    d.last.assign(f4ptr(f.settled), static_cast<size_t>(f4len(f.settled)));
  }
  RoundAmount(&d.total);
  return d;
}
