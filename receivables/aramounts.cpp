#include "receivables/aramounts.h"

#include <cstring>
#include <string>
#include <vector>

#include "base/discount.h"
#include "base/messages.h"
#include "base/rounding.h"
#include "qvtables.h"

namespace {

double Get(FIELD4* f) { return f4double(f); }
void Put(FIELD4* f, double v) {
  RoundAmount(&v);
  f4assignDouble(f, v);
}
double Round2(double v) {
  RoundAmount(&v);
  return v;
}

// The discount a header discount text gives on amount, the field left
// holding the text as it was normalised.
double DiscountOf(FIELD4* text, double amount) {
  const int width = static_cast<int>(f4len(text));
  std::vector<char> buf(static_cast<size_t>(width) + 1, '\0');
  std::memcpy(buf.data(), f4ptr(text), static_cast<size_t>(width));
  double discount = 0;
  ApplyDiscountText(buf.data(), width, amount, &discount);
  f4assignN(text, buf.data(), std::strlen(buf.data()));
  return Round2(discount);
}

void Blank(FIELD4* f) { f4assignN(f, "", 0); }

std::string Text(FIELD4* f) { return std::string(f4ptr(f), static_cast<size_t>(f4len(f))); }

// The later of two CCYYMMDD texts; a blank one is lowest.
std::string Later(const std::string& a, const std::string& b) { return a < b ? b : a; }

}  // namespace

int CalcArDocAmounts(ArDocKind kind, CQVData* db, ArVatWork* work) {
  ARTRN_FLD* f = GetFldARTRN(*db);
  double total = Get(f->amount);
  double exempt = Get(f->amtnovat);
  const double rate = Get(f->vatrat);
  if (kind != kArOtherIncome && kind != kArDeposit) {
    double discount = DiscountOf(f->disc, total);
    Put(f->discamt, discount);
    // A fixed discount over a zero total leaves the exempt part as it is.
    if (discount > 0 && exempt > 0) exempt = Round2(exempt - DivideOrZero(discount * exempt, total));
    total -= discount;
  }
  Put(f->aftdisc, total);
  Put(f->total, Get(f->aftdisc) - Get(f->advamt));
  const double base = Round2(Get(f->total) - exempt);
  if (work != nullptr) *work = ArVatWork{base, exempt};
  if (DATA4* sup = code4data(&db->cb4, "APMAS")) {
    f4assignDouble(d4fieldJ(sup, 20), base);
    f4assignDouble(d4fieldJ(sup, 21), exempt);
  }

  const char vatType = f4ptr(f->flgvat)[0];
  if (vatType == '1') {
    Put(f->netamt, exempt + base);
    Put(f->vatamt, rate > 0 ? base - base * 100 / (rate + 100) : Get(f->vatamt));
    Put(f->netval, Get(f->total) - Get(f->vatamt));
  } else if (vatType == '2') {
    Put(f->vatamt, rate > 0 ? rate * base * 0.01 : Get(f->vatamt));
    Put(f->netamt, exempt + base + Get(f->vatamt));
    Put(f->netval, Get(f->total));
  } else {
    Put(f->vatamt, 0);
    Put(f->netamt, exempt + base);
    Put(f->netval, Get(f->total));
  }

  if (kind == kArCashSale || kind == kArOtherIncome || kind == kArReceipt) {
    // Paid at once.
    Put(f->payamt, Get(f->netamt));
    f4assignN(f->cmplapp, "Y", 1);
    f4assignN(f->cmpldat, f4ptr(f->docdat), 8);
    RecalcCashPart(db);
    if (kind != kArReceipt) Put(f->ivcamt, Get(f->netamt));
    return 0;
  }

  if (Get(f->payamt) < 0 && Get(f->netamt) >= 0) Put(f->payamt, 0);
  double owed = Get(f->netamt);
  if (kind == kArDeposit) owed = vatType == '1' ? Get(f->total) : Get(f->netval);
  const double open = Round2(owed - Get(f->payamt));
  const bool note = kind == kArDebitNote || kind == kArCreditNote;
  if (GetAmountSign(&open) == 0) {
    f4assignN(f->cmplapp, "Y", 1);
    if (!note) {
      // Paid only once every cheque received has cleared.
      if (CompareAmounts(Get(f->chqrcv), Get(f->chqclr)) <= 0)
        SetPaidDateFromSettlements(db);
      else
        Blank(f->cmpldat);
    }
    Put(f->remamt, 0);
  } else {
    f4assignN(f->cmplapp, "N", 1);
    Blank(f->cmpldat);
    Put(f->remamt, open);
  }

  if (kind == kArDeposit) {
    RecalcCashPart(db);
    Put(f->ivcamt, Get(f->netamt));
  }
  return 0;
}

int RecalcCashPart(CQVData* db) {
  ARTRN_FLD* f = GetFldARTRN(*db);
  double cash = Round2(Get(f->intrcv) + Get(f->netamt) - Get(f->chqrcv) - Get(f->tax));
  if (f4ptr(f->rectyp)[0] == '7') {
    double discount = DiscountOf(f->disc, Get(f->payamt));
    Put(f->discamt, discount);
    cash -= discount;
  }
  Put(f->cshrcv, cash);
  return 1;
}

int CalcReceiptNet(CQVData* db) {
  ARTRN_FLD* f = GetFldARTRN(*db);
  Put(f->discamt, DiscountOf(f->disc, Get(f->ivcamt)));
  Put(f->netamt, Get(f->tax) + Get(f->chqrcv) + Get(f->cshrcv) + Get(f->discamt) - Get(f->intrcv));
  if (Get(f->netamt) > 0 && Text(f->docdat) == std::string(8, ' ')) {
    ShowErrorBox(kMsgReceiptWithoutDate);
    return 0;
  }
  return 1;
}

void SetPaidDateFromSettlements(CQVData* db) {
  DATA4* doc = UseARTRN(*db);
  DATA4* items = UseARRCPIT(*db);
  if (doc == nullptr || items == nullptr) return;
  ARTRN_FLD* f = GetFldARTRN(*db);
  ARRCPIT_FLD* it = GetFldARRCPIT(*db);

  // The document as it stands, changes not yet written included.
  const std::string number = Text(f->docnum);
  const bool deposit = f4ptr(f->rectyp)[0] == '0';
  const std::vector<char> kept(d4record(doc), d4record(doc) + d4recWidth(doc));
  const long keptRec = d4recNo(doc);
  const int keptChanged = d4changed(doc, -1);
  TAG4* keptDocTag = d4tagSelected(doc);
  TAG4* keptItemTag = d4tagSelected(items);
  const long keptItemRec = d4recNo(items);

  bool set = false;
  std::string latest;
  SelectARRCPIT2(*db);
  for (int rc = d4seekN(items, number.c_str(), 12); rc == 0 && !d4eof(items); rc = d4skip(items, 1)) {
    if (Text(it->docnum) != number) break;
    SelectARTRN1(*db);
    if (d4seekN(doc, f4ptr(it->rcpnum), 12) != 0) continue;
    if (f4ptr(f->rectyp)[0] == '9') {
      if (deposit) {
        latest = Later(latest, Text(f->docdat));
      } else {
        const std::string paid = Text(f->cmpldat);
        if (paid == std::string(8, ' ')) {
          // A receipt not yet paid leaves the document without a paid date.
          latest.clear();
          set = true;
          break;
        }
        latest = Later(latest, paid);
      }
    } else {
      latest = Later(latest, Text(f->docdat));
    }
    set = true;
  }

  d4tagSelect(items, keptItemTag);
  if (keptItemRec >= 1 && keptItemRec <= d4recCount(items)) d4go(items, keptItemRec);
  d4tagSelect(doc, keptDocTag);
  if (keptRec >= 1 && keptRec <= d4recCount(doc)) d4go(doc, keptRec);
  std::memcpy(d4record(doc), kept.data(), kept.size());
  d4changed(doc, keptChanged);

  if (!set && f4ptr(f->cmplapp)[0] == 'Y')
    f4assignN(f->cmpldat, f4ptr(f->docdat), 8);
  else
    f4assignN(f->cmpldat, latest.c_str(), latest.size());
}
