/*
 * Enters, changes, removes, picks and cancels the lines of a payables document, and spreads the
 * document's net value over them. The line functions work on the current STCRD record and the
 * APTRN buffer of db, so both must be in place before a call. Line amounts go into the header
 * buffer; ChangeApLine and RemoveApLine leave it unstored, and EndApLines has the lines spread and
 * posted and writes it. Writes run inside a LedgerSave: a failed step is marked with Fail, and
 * functions that kept a header image put it back when Commit does not give 1.
 */
#include "payables/aplines.h"

#include <algorithm>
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
#include "base/discount.h"
#include "forms/custcheck.h"
#include "forms/remarks.h"
#include "forms/sharedcallbacks.h"
#include "ledger/journal.h"
#include "ledger/posting.h"
#include "ledger/vat.h"
#include "payables/apamounts.h"
#include "payables/apdeposit.h"
#include "payables/appayment.h"
#include "ledger/wht.h"
#include "payables/appost.h"
#include "qvtable_apmas.h"
#include "qvtable_aprcpcq.h"
#include "qvtable_aptrn.h"
#include "qvtable_popr.h"
#include "qvtable_poprit.h"
#include "qvtable_stcrd.h"
#include "qvtable_stmas.h"
#include "stock/cardrecord.h"
#include "stock/recalc.h"
#include "stock/stockio.h"
#include "stock/stockitems.h"
#include "stock/stockpost.h"
#include "stock/tradeside.h"
#include "data/tableplace.h"

namespace {



double Rq(double v) {
  RoundToDecimals(&v, Company().quantityDecimals);
  return v;
}

APTRN_FLD* Doc(CQVData* db) { return GetFldAPTRN(*db); }
STCRD_FLD* Line(CQVData* db) { return GetFldSTCRD(*db); }

// The lines of a document on STCRD3, in line order: their record numbers.
std::vector<long> DocumentLines(CQVData* db, const std::string& number) {
  // Collected first, so callers can move, rewrite or delete cards while they go through the
  // numbers. Only the selected tag is put back; the table is left on another record, and a caller
  // that needs its place must keep it itself.
  std::vector<long> out;
  DATA4* cards = UseSTCRD(*db);
  if (cards == nullptr) return out;
  TAG4* old = d4tagSelected(cards);
  d4tagSelect(cards, d4tag(cards, "STCRD3"));
  // The key must have the full 12 characters of docnum, since the loop below compares whole
  // fields; an unpadded number would match no line and the list would come back empty.
  const std::string key = PadText(number, 12);
  for (int rc = d4seek(cards, key.c_str()); rc == 0 && !d4eof(cards); rc = d4skip(cards, 1)) {
    if (FieldBytes(Line(db)->docnum) != key) break;
    out.push_back(d4recNo(cards));
  }
  d4tagSelect(cards, old);
  return out;
}

// The item type of the current line's item ('0' when it is not on file).
char LineItemType(CQVData* db) {
  // Leaves STMAS on the item when it is found. A line without an item code also answers '0'.
  const std::string item = FieldBytes(Line(db)->stkcod);
  if (IsBlankString(item.c_str()) || SeekStockItem(db, item.c_str()) != 0) return '0';
  return f4ptr(GetFldSTMAS(*db)->stktyp)[0];
}

bool HasItem(CQVData* db) { return !IsBlankField(Line(db)->stkcod); }

// A refusal shown inside a save: the save's failure needs no second box.
template <typename... Args>
void Refusal(int number, Args... args) {
  ShowErrorBox(number, args...);
  NoteLedgerMessageShown();
}

bool WriteDocument(CQVData* db) { return StockWrite(UseAPTRN(*db)) == 0; }

// The current line's movement under the negative-stock rule: mode 1
// accepts a shortage; 3 refuses it (4091); 2 and 4 by the item's setting.
// 0 accepted, else refused (shown; -1 an engine failure).
int ApplyLineMovement(CQVData* db, int mode) {
  STCRD_FLD* s = Line(db);
  // A new line takes its date and supplier from the document before the card record is loaded. A
  // changed line keeps what it has.
  if (mode == kCardAdd) {
    f4assignN(s->docdat, f4ptr(Doc(db)->docdat), 8);
    f4assignN(s->people, f4ptr(Doc(db)->supcod), 10);
  }
  StockCardRecord record;
  LoadCardRecord(db, &record);
  // A new line has had no effect on the card yet, so there is nothing old to take back: with the
  // old figures at 0 the whole line counts, not a difference.
  if (mode == kCardAdd) record.oldQty = record.oldValue = record.oldPosted = record.oldAmount = 0;
  // Copied before the recalculation, so the messages below name this line wherever the tables
  // stand afterwards.
  const std::string item = TrimmedRight(FieldBytes(s->stkcod)), location = TrimmedRight(FieldBytes(s->loccod)),
                    number = TrimmedRight(FieldBytes(s->docnum));
  const int rc = RecalcStockCard(db, mode, &record);
  if (rc <= 0) return rc;
  if (rc != kMsgStockShortage) {
    Refusal(rc, item.c_str(), number.c_str(), location.c_str());
    return rc;
  }
  if (mode == kCardAdd) return 0;
  if (mode == kCardChange) {
    Refusal(kMsgLineShortage, item.c_str(), location.c_str(), number.c_str());
    return kMsgLineShortage;
  }
  // The item's own policy replaces the company's when the item is on file. 'A' asks for
  // authorisation and refuses if it is not given, 'N' refuses, and any other value shows the
  // shortage and still answers 0.
  char policy = Company().negativeStockPolicy;
  if (SeekStockItem(db, FieldBytes(s->stkcod).c_str()) == 0) policy = ItemStockPolicy(db);
  if (policy == 'A') {
    if (AskAuthorization(db, Company().negativeStockLevel, kMsgStockAskAuthorisation, item.c_str(),
                         location.c_str()) == 0)
      return 0;
    Refusal(kMsgLineShortage, item.c_str(), location.c_str(), number.c_str());
    return kMsgLineShortage;
  }
  Refusal(kMsgLineShortage, item.c_str(), location.c_str(), number.c_str());
  return policy == 'N' ? kMsgLineShortage : 0;
}

// The order line a line receives, found and held for the event: the order
// header and line positioned on their tables.
struct OrderLink {
  DATA4* orders = nullptr;
  DATA4* lines = nullptr;
  bool header = false;  // the order is on file
  bool line = false;    // its line too
};

// A reference is the 12 characters of the order number followed by the line number, as
// WritePickedApOrderLines builds refkey. Both tables are left on their order tags and on the
// records found, which the callers then read and write. header true with line false tells a
// missing order line from a missing order.
OrderLink FindOrderLine(CQVData* db, const std::string& reference) {
  OrderLink o;
  o.orders = UsePOPR(*db);
  o.lines = UsePOPRIT(*db);
  if (o.orders == nullptr || o.lines == nullptr || IsBlankString(reference.c_str())) return o;
  d4tagSelect(o.orders, d4tag(o.orders, "POPR1"));
  o.header = d4seek(o.orders, reference.substr(0, 12).c_str()) == 0;
  if (!o.header) return o;
  d4tagSelect(o.lines, d4tag(o.lines, "POPRIT1"));
  o.line = d4seek(o.lines, reference.c_str()) == 0;
  return o;
}

// Returned as a copy, so RemoveApLine can still use it after a stock movement that may have moved
// POPRIT.
std::string OrderLocation(CQVData* db) {
  const std::string location = FieldBytes(GetFldPOPRIT(*db)->loccod);
  return location;
}

// qty is signed and in base units: receiving takes it down, giving back puts it up. The item is
// read from the current card line, so STCRD must be on that line when this is called. A blank
// location goes on as null.
int AddOnOrder(CQVData* db, const std::string& location, double qty) {
  if (Rq(qty) == 0) return 0;
  const std::string item = FieldBytes(Line(db)->stkcod);
  const int rc = AddOnOrderQty(db, item.c_str(), IsBlankString(location.c_str()) ? nullptr : location.c_str(), qty);
  if (rc > 0) Refusal(rc, TrimmedRight(item).c_str());
  return rc;
}

// The class of each line and the sums the spreading reads.
struct SpreadSums {
  // exemptPos and exemptNeg sum the exempt lines by sign, taxNeg the negative taxable ones. The
  // two first lines are indexes into the vector, -1 for none.
  double total = 0, exemptPos = 0, exemptNeg = 0, taxNeg = 0;
  bool hasPositive = false;
  long firstTax = -1, firstExempt = -1;
};

SpreadSums Sum(const std::vector<ApSpreadLine>& lines) {
  SpreadSums s;
  for (size_t i = 0; i < lines.size(); ++i) {
    const double a = lines[i].amount;
    s.total += a;
    if (a >= 0) {
      s.hasPositive = true;
      if (lines[i].exempt) s.exemptPos += a;
    } else if (lines[i].exempt) {
      s.exemptNeg += a;
    } else {
      s.taxNeg += a;
    }
    // firstTax takes the first taxable line of either sign, firstExempt only one that is not
    // negative. For exempt -50, taxable 200 and exempt 100 they are 1 and 2.
    if (!lines[i].exempt && s.firstTax < 0) s.firstTax = static_cast<long>(i);
    if (lines[i].exempt && a >= 0 && s.firstExempt < 0) s.firstExempt = static_cast<long>(i);
  }
  s.total = RoundedAmount(s.total);
  s.exemptNeg = RoundedAmount(s.exemptNeg);
  s.taxNeg = RoundedAmount(s.taxNeg);
  return s;
}

}  // namespace

// Type '3' and any character not listed count as a credit purchase.
ApDocKind ApKindOfDocument(CQVData* db) {
  switch (f4ptr(Doc(db)->rectyp)[0]) {
    case '0': return kApDeposit;
    case '1': return kApCashPurchase;
    case '4': return kApCreditNote;
    case '5': return kApReturn;
    case '7': return kApOtherExpense;
    case '9': return kApPayment;
    default: return kApCreditPurchase;
  }
}

// The code goes into posopr of the document's lines. The blank of a deposit keeps its lines off
// the card: SpreadApDocumentToLines skips the recalculation for it.
char ApLineMovement(ApDocKind kind) {
  switch (kind) {
    case kApOtherExpense: return '>';
    case kApReturn: return '7';
    case kApCreditNote: return '5';
    case kApDeposit: return ' ';
    default: return '0';
  }
}

// --- Spreading -------------------------------------------------------------------

std::vector<double> ApSpreadValues(const ApSpreadHeader& h, const std::vector<ApSpreadLine>& lines) {
  // Gives each line its part of the net value. The header amount is first split into an exempt and
  // a taxable share, and each share is divided over its positive lines in proportion. Negative
  // lines keep their own value, and one closing line takes what is left, so that the values add up
  // to the net value with the deposit added back.
  std::vector<double> values(lines.size(), 0.0);
  if (lines.empty()) return values;
  const SpreadSums s = Sum(lines);
  const double r = h.rate;
  const bool included = h.vatType == '1';
  double total = s.total, exemptShare = 0, taxValue = 0, taxTotal = 0;
  if (s.exemptNeg == 0 && s.taxNeg == 0) {
    // Without negative lines the amount after discount is split as the lines are. With 600
    // taxable, 400 exempt and 900 after discount, the exempt share is 900 * 400 / 1000 = 360 and
    // the taxable share 540.
    const double head = h.afterDiscount;
    exemptShare = RoundedAmount(DivideOrZero(head * s.exemptPos, total));
    taxTotal = total - s.exemptPos;
    taxValue = head - exemptShare;
    if (included) {
      // Line values are without VAT. For a header whose VAT leaves out the deposit's part, that
      // part comes off separately: 1070 after discount, deposit 107, rate 7 and VAT 63 give 1070 -
      // 63 - 7 = 1000.
      taxValue = RoundedAmount(taxValue - h.vat);
      if (h.deposit != 0) taxValue = RoundedAmount(taxValue - RoundedAmount(h.deposit * r / (r + 100)));
    }
  } else {
    // Negative lines stay out of the proportions. Taxable lines of 1000 and -100 total 900; taking
    // the negative sum off gives 1000 again as the base, and with a discount of 90 the positive
    // line's share is 910. Without a positive line the total stays negative.
    if (s.hasPositive) total = RoundedAmount(total - s.taxNeg - s.exemptNeg);
    // An other expense is spread before its discount here; ApportionOtherExpense spreads the
    // discounted amount over the lines later in the same save.
    const double head = h.otherExpense ? total : total - h.discount;
    exemptShare = RoundedAmount(DivideOrZero(head * s.exemptPos, total));
    taxTotal = total - s.exemptPos;
    taxValue = head - exemptShare;
    if (included) taxValue = taxValue * 100 / (r + 100);
    taxValue = RoundedAmount(taxValue);
  }
  // With both shares adding up to zero the lines all get 0, and no line closes the difference to
  // the net value.
  if (CompareAmounts(exemptShare + taxValue, 0) == 0) return values;
  double grand = h.netValue;
  // The deposit is added back, so that paying part in advance does not lower the value of the
  // goods. With VAT included only the part before VAT counts: a net value of 900 and a deposit of
  // 107 at rate 7 give 1000.
  if (h.deposit != 0) grand += included ? RoundedAmount(h.deposit * 100 / (r + 100)) : h.deposit;
  grand = RoundedAmount(grand);
  // The earlier of the two first lines closes the whole; the other closes
  // its class.
  long closing = s.firstTax;
  if (closing < 0 || (s.firstExempt >= 0 && s.firstExempt < closing)) closing = s.firstExempt;
  // Reached only when every line is exempt and negative.
  if (closing < 0) closing = 0;
  double taxLeft = taxValue, exemptLeft = exemptShare, sum = 0;
  // Runs from the last line to the first, so that the first line of a class comes after the others
  // of its class and can take what they left. The closing line is passed over and set after the
  // loop.
  for (long i = static_cast<long>(lines.size()) - 1; i >= 0; --i) {
    if (i == closing) continue;
    const double a = RoundedAmount(lines[static_cast<size_t>(i)].amount);
    const bool exempt = lines[static_cast<size_t>(i)].exempt;
    double v;
    if (a < 0) {
      // A negative line keeps its own amount and loses only the VAT included in it: -107 at rate 7
      // becomes -107 + 7 = -100.
      v = included && !exempt ? a - RoundedAmount(a * r / (r + 100)) : a;
    } else if (i == s.firstTax) {
      v = taxLeft;
    } else if (i == s.firstExempt) {
      v = exemptLeft;
    } else {
      v = exempt ? DivideOrZero(a * exemptShare, s.exemptPos) : DivideOrZero(a * taxValue, taxTotal);
    }
    v = RoundedAmount(v);
    values[static_cast<size_t>(i)] = v;
    sum += v;
    // Negative values do not draw on a share, as the shares were worked out for the positive lines
    // alone.
    if (v > 0) (exempt ? exemptLeft : taxLeft) -= v;
  }
  // Takes whatever the other lines did not, rounding included: for 100 over three equal taxable
  // lines the last two get 33.33 each and the first 33.34, when amounts round to two decimals.
  values[static_cast<size_t>(closing)] = RoundedAmount(grand - sum);
  return values;
}

// Totals the lines into the header, recalculates it and writes each line's part of the net value,
// moving the stock card where needed. With rewriteAll false a line is left alone if its value,
// base quantity, movement and reference already agree. The header changes in its buffer only. A
// shortage is shown but does not stop the run; 0 means a table was not there, or a write or the
// recalculation failed.
int SpreadApDocumentToLines(CQVData* db, ApDocKind kind, bool rewriteAll) {
  APTRN_FLD* f = Doc(db);
  DATA4* cards = UseSTCRD(*db);
  if (cards == nullptr) return 0;
  // Cleared and then set from each line in turn, so it ends as the number of the last line. A
  // document without lines keeps it blank, which EndApLines tests.
  f4assignN(f->nxtseq, "   ", 3);
  const std::vector<long> recs = DocumentLines(db, FieldBytes(f->docnum));
  if (recs.empty()) {
    f4assignDouble(f->amount, 0);
    CalcApDocAmounts(kind, db);
    return 1;
  }
  std::vector<ApSpreadLine> lines;
  for (long rec : recs) {
    d4go(cards, rec);
    f4assignN(f->nxtseq, f4ptr(Line(db)->seqnum), 3);
    lines.push_back({f4double(Line(db)->trnval), f4ptr(Line(db)->vatcod)[0] == '0'});
  }
  const SpreadSums sums = Sum(lines);
  // The sums must be in the header before CalcApDocAmounts runs, and h is filled only after it,
  // since h reads the recalculated header.
  f4assignDouble(f->amount, sums.total);
  f4assignDouble(f->amtnovat, RoundedAmount(sums.exemptPos + sums.exemptNeg));
  CalcApDocAmounts(kind, db);
  ApSpreadHeader h;
  h.afterDiscount = f4double(f->aftdisc);
  h.discount = f4double(f->discamt);
  h.vat = f4double(f->vatamt);
  h.deposit = f4double(f->advamt);
  h.netValue = f4double(f->netval);
  h.vatType = f4ptr(f->flgvat)[0];
  h.rate = f4double(f->vatrat);
  h.otherExpense = kind == kApOtherExpense;
  const std::vector<double> values = ApSpreadValues(h, lines);
  const char move = ApLineMovement(kind);
  for (size_t i = recs.size(); i-- > 0;) {
    d4go(cards, recs[i]);
    STCRD_FLD* s = Line(db);
    const double v = values[i];
    // The quantity in base units, compared with xtrnqty to see whether the card is up to date: 3
    // boxes with a factor of 12 give 36.
    const double base = Rq(f4double(s->trnqty) * f4double(s->tfactor));
    if (!rewriteAll && CompareAmounts(f4double(s->netval), v) == 0 && CompareQuantities(f4double(s->xtrnqty), base) == 0 &&
        f4ptr(s->posopr)[0] == move && FieldBytes(s->refnum) == FieldBytes(f->refnum))
      continue;
    f4assignDouble(s->netval, v);
    f4assignN(s->refnum, f4ptr(f->refnum), static_cast<size_t>(f4len(s->refnum)));
    if (kind != kApOtherExpense) f4assignN(s->depcod, f4ptr(f->depcod), 4);
    // LineItemType answers '0' for an item not on file as well, so such a line keeps its date just
    // like one whose item has type '0'.
    if (HasItem(db) && LineItemType(db) != '0') f4assignN(s->docdat, f4ptr(f->docdat), 8);
    f4assignN(s->posopr, &move, 1);
    if (StockWrite(cards) != 0) return 0;
    // A line with no item or a blank movement is done once its value is stored.
    if (!HasItem(db) || move == ' ') continue;
    StockCardRecord record;
    LoadCardRecord(db, &record);
    const int rc = RecalcStockCard(db, kCardChange, &record);
    if (rc < 0) return 0;
    if (rc == kMsgStockShortage) {
      // After a shortage the base quantity is written here: 0 for a credit note, the full quantity
      // for the other kinds. The line stays, and the loop goes on with the next.
      f4assignDouble(s->xtrnqty, kind == kApCreditNote ? 0 : base);
      if (StockWrite(cards) != 0) return 0;
      ShowErrorBox(kMsgLineShortage, TrimmedRight(FieldBytes(s->stkcod)).c_str(), TrimmedRight(FieldBytes(s->loccod)).c_str(),
                   TrimmedRight(FieldBytes(s->docnum)).c_str());
    } else if (rc > 0) {
      ShowErrorBox(rc, TrimmedRight(FieldBytes(s->stkcod)).c_str(), TrimmedRight(FieldBytes(s->docnum)).c_str(), TrimmedRight(FieldBytes(s->loccod)).c_str());
    }
  }
  return 1;
}

// Spreads the amount after discount, less any included VAT, over the lines by their amounts. It
// runs after SpreadApDocumentToLines and replaces the values written there. A document without
// lines is no failure.
int ApportionOtherExpense(CQVData* db) {
  APTRN_FLD* f = Doc(db);
  DATA4* cards = UseSTCRD(*db);
  if (cards == nullptr) return 0;
  const std::vector<long> recs = DocumentLines(db, FieldBytes(f->docnum));
  if (recs.empty()) return 1;
  double sum = 0;
  for (long rec : recs) {
    d4go(cards, rec);
    sum += f4double(Line(db)->trnval);
  }
  const double spread = f4ptr(f->flgvat)[0] == '1' ? RoundedAmount(f4double(f->aftdisc) - f4double(f->vatamt)) : f4double(f->aftdisc);
  double left = spread;
  for (size_t i = 0; i < recs.size(); ++i) {
    d4go(cards, recs[i]);
    STCRD_FLD* s = Line(db);
    const double amount = f4double(s->trnval);
    // The last line takes the rest instead of its own proportion, so rounding loses nothing: 100
    // over three equal lines gives 33.33, 33.33 and 33.34 when amounts round to two decimals.
    const double v = i + 1 == recs.size() ? RoundedAmount(left) : RoundedAmount(DivideOrZero(amount * spread, sum));
    left -= v;
    if (CompareAmounts(f4double(s->netval), v) == 0) continue;
    f4assignDouble(s->netval, v);
    if (StockWrite(cards) != 0) return 0;
    // Unlike in SpreadApDocumentToLines, a shortage stops the run here, because ApplyLineMovement
    // refuses it for a changed line.
    if (HasItem(db) && ApplyLineMovement(db, kCardChange) != 0) return 0;
  }
  return 1;
}

// Tries the document without its deposit first. If the net amount is then no longer negative, the
// deposit was too large and is set to the amount after discount: 1500 against a document of 1000
// becomes 1000. If it is still negative, the discount text and the deposit number are cleared.
// Only the header buffer changes.
void CheckApNegativeNet(CQVData* db, ApDocKind kind) {
  if (kind != kApCashPurchase && kind != kApCreditPurchase && !IsApReturnKind(kind)) return;
  APTRN_FLD* f = Doc(db);
  if (f4double(f->netamt) >= 0) return;
  f4assignDouble(f->advamt, 0);
  CalcApDocAmounts(kind, db);
  if (f4double(f->netamt) < 0) {
    ShowWarningBox(kMsgNegativeNetDeposit);
    // The two fields are only cleared here; the amounts follow when SaveApDocumentWithLines calls
    // CalcApDocAmounts right after this function.
    f4assignN(f->disc, "", 0);
    ShowWarningBox(kMsgNegativeNetDiscount);
    f4assignN(f->advnum, "", 0);
  } else {
    f4assignDouble(f->advamt, f4double(f->aftdisc));
    CalcApDocAmounts(kind, db);
    ShowInfoBox(kMsgNegativeNetTaken);
  }
}

// amount is the change, not the line's total: a line going from 100 to 80 passes -20, a removed
// line its amount with a minus. The VAT code is read from the STCRD buffer, which must still hold
// the line.
void AddApLineToDocument(CQVData* db, ApDocKind kind, double amount) {
  APTRN_FLD* f = Doc(db);
  f4assignDouble(f->amount, RoundedAmount(f4double(f->amount) + amount));
  if (f4ptr(Line(db)->vatcod)[0] == '0') f4assignDouble(f->amtnovat, RoundedAmount(f4double(f->amtnovat) + amount));
  CalcApDocAmounts(kind, db);
}

// --- Line events ---------------------------------------------------------------------

void StartApLine(CQVData* db, ApDocKind kind, ApLineEdit& edit, const char* defaultLocation) {
  DATA4* cards = UseSTCRD(*db);
  if (cards == nullptr) return;
  d4blank(cards);
  STCRD_FLD* s = Line(db);
  // A missing or blank default falls back to location "01".
  const std::string location = defaultLocation != nullptr && !IsBlankString(defaultLocation) ? defaultLocation : "01";
  f4assign(s->loccod, location.c_str());
  const char move = ApLineMovement(kind);
  f4assignN(s->posopr, &move, 1);
  if (kind != kApOtherExpense) f4assignN(s->depcod, f4ptr(Doc(db)->depcod), 4);
  edit.amount = edit.qty = edit.factor = 0;
  edit.manual = true;
}

// To be called before the line is edited: ChangeApLine works out from these figures how far the
// header amounts and the order's quantities must move.
void RememberApLine(CQVData* db, ApLineEdit& edit) {
  STCRD_FLD* s = Line(db);
  edit.amount = f4double(s->trnval);
  edit.qty = f4double(s->trnqty);
  edit.factor = f4double(s->tfactor);
}

// Completes a new line in the STCRD buffer from the header and adds its amount to the header
// buffer. It does not append the record: the pick functions do that afterwards. Item, quantity,
// VAT code and trnval must be filled in before the call.
int AddApLine(CQVData* db, ApDocKind kind) {
  APTRN_FLD* f = Doc(db);
  STCRD_FLD* s = Line(db);
  DATA4* cards = UseSTCRD(*db);
  if (cards == nullptr) return 0;
  // The window refuses such a date at the header; a caller that skipped it
  // must not post before the first period or after the last.
  if (v_datprd(FieldBytes(f->docdat).c_str()) != 1) return 0;
  // Nor with a supplier the header would not take, or a quantity its
  // column would not.
  const std::string supplier = FieldBytes(f->supcod);
  if (!IsBlankString(supplier.c_str()) && !KeyOnFile(UseAPMAS(*db), "APMAS1", supplier)) {
    ShowErrorBox(kMsgApSupplierNotOnFile, TrimmedRight(supplier).c_str());
    return 0;
  }
  // A note may have a negative quantity, but only on a line without an item.
  if (f4double(s->trnqty) < 0 && (HasItem(db) || !IsApReturnKind(kind))) {
    ShowErrorBox(kMsgApNegativeQuantity);
    return 0;
  }
  f4assignN(s->docnum, f4ptr(f->docnum), 12);
  f4assignN(s->docdat, f4ptr(f->docdat), 8);
  f4assignN(s->people, f4ptr(f->supcod), 10);
  f4assignN(s->refnum, f4ptr(f->refnum), static_cast<size_t>(f4len(s->refnum)));
  // A line that already has a number keeps it. Otherwise the search starts from nxtseq with STCRD3
  // selected, and the caller's tag is put back before a failure is returned.
  if (IsBlankField(s->seqnum)) {
    char number[4] = {}, copy[4] = {};
    std::memcpy(number, f4ptr(f->nxtseq), 3);
    TAG4* tag = d4tagSelected(cards);
    d4tagSelect(cards, d4tag(cards, "STCRD3"));
    const int ok = NextFreeLineNumber(number, copy, cards, f4ptr(f->docnum));
    d4tagSelect(cards, tag);
    if (ok == 0) return 0;
    f4assignN(s->seqnum, number, 3);
  }
  // nxtseq is kept at the highest number used. The comparison is on text, so it depends on numbers
  // standing right-aligned in three characters: "  9" sorts before " 10".
  if (FieldBytes(s->seqnum) > FieldBytes(f->nxtseq) || IsBlankField(f->nxtseq)) f4assignN(f->nxtseq, f4ptr(s->seqnum), 3);
  AddApLineToDocument(db, kind, f4double(s->trnval));
  return 1;
}

// Stores an edited line; edit must hold its figures from before the edit. Notes move the card at
// once, while other lines are only written and their card follows when the document is spread. An
// order behind a purchase line moves by the difference.
int ChangeApLine(CQVData* db, ApDocKind kind, const ApLineEdit& edit) {
  STCRD_FLD* s = Line(db);
  DATA4* cards = UseSTCRD(*db);
  DATA4* docs = UseAPTRN(*db);
  if (cards == nullptr || docs == nullptr) return 0;
  // Kept because the file cannot give these bytes back: while lines are entered the buffer may
  // hold amounts not yet stored.
  const std::string header(d4record(docs), static_cast<size_t>(d4recWidth(docs)));
  LedgerSave save(db);
  const std::string reference = FieldBytes(s->refkey);
  if (IsApReturnKind(kind)) {
    const char move = ApLineMovement(kind);
    f4assignN(s->posopr, &move, 1);
    if (StockWrite(cards) != 0) save.Fail();
    if (!save.failed() && HasItem(db) && ApplyLineMovement(db, kCardChange) != 0) save.Fail();
  } else if (kind != kApOtherExpense && kind != kApDeposit && !IsBlankString(reference.c_str())) {
    OrderLink o = FindOrderLine(db, reference);
    if (!o.header) {
      Refusal(kMsgOrderMissing, TrimmedRight(reference).c_str());
      save.Fail();
    } else if (!o.line) {
      Refusal(kMsgOrderLineMissing);
      save.Fail();
    } else {
      POPRIT_FLD* it = GetFldPOPRIT(*db);
      // Only the difference counts against the order: going from 10 to 12 with 5 outstanding is a
      // change of 2 and leaves 3. A lower quantity makes the change negative and raises what is
      // outstanding.
      const double change = f4double(s->trnqty) - edit.qty;
      if (CompareQuantities(change, f4double(it->remqty)) > 0) {
        Refusal(kMsgAboveOutstanding, Company().quantityDecimals, f4double(it->remqty));
        save.Fail();
      } else {
        f4assignDouble(it->remqty, Rq(f4double(it->remqty) - change));
        // On-order quantities are in base units, so a new factor alone moves them even when remqty
        // stays the same.
        const double before = edit.qty * edit.factor, now = f4double(s->trnqty) * f4double(s->tfactor);
        if (CompareQuantities(before, now) != 0 && AddOnOrder(db, OrderLocation(db), before - now) != 0) save.Fail();
        // The order line is stored before the completion check, which reads remqty back from the
        // table.
        if (!save.failed() && StockWrite(o.lines) != 0) save.Fail();
        if (!save.failed() && UpdatePurchaseOrderCompletion(db, reference.substr(0, 12).c_str()) != 1) save.Fail();
      }
    }
  }
  if (!save.failed()) {
    f4assignN(s->refnum, f4ptr(Doc(db)->refnum), static_cast<size_t>(f4len(s->refnum)));
    // A note's line was already written above, before its movement.
    if (!IsApReturnKind(kind) && StockWrite(cards) != 0) save.Fail();
  }
  // The header's amounts change in its buffer only: the end of the lines
  // posts and stores them, so a program stopped before then leaves lines
  // that differ from the lines total on file (found and finished).
  if (!save.failed()) {
    AddApLineToDocument(db, kind, f4double(s->trnval) - edit.amount);
    StampAptrnUser(db);
  }
  if (save.Commit() != 1) {
    std::memcpy(d4record(docs), header.data(), header.size());
    return 0;
  }
  return 1;
}

// Takes the current line off the card, gives a received quantity back to its order, deletes the
// line's remarks and lowers the header amounts. A line whose number starts with '@' is left as it
// is and answered with 1. After a failure the header buffer and the place on STCRD are put back.
int RemoveApLine(CQVData* db, ApDocKind kind, int mode) {
  STCRD_FLD* s = Line(db);
  DATA4* cards = UseSTCRD(*db);
  DATA4* docs = UseAPTRN(*db);
  if (cards == nullptr || docs == nullptr) return 0;
  if (FieldBytes(s->seqnum)[0] == '@') return 1;
  const std::string header(d4record(docs), static_cast<size_t>(d4recWidth(docs)));
  const long lineRec = d4recNo(cards);
  // The movement may delete the record or leave the table elsewhere; this copy keeps the line's
  // number and VAT code for the steps after it.
  const std::string line(d4record(cards), static_cast<size_t>(d4recWidth(cards)));
  const std::string reference = FieldBytes(s->refkey);
  const double amount = f4double(s->trnval);
  LedgerSave save(db);
  bool cardRemoved = false;
  if (IsApReturnKind(kind) || kind == kApOtherExpense) {
    // For an item no longer on file no movement is made, and the line goes by the plain delete
    // below.
    if (HasItem(db) && SeekStockItem(db, FieldBytes(s->stkcod).c_str()) == 0) {
      if (ApplyLineMovement(db, mode) != 0) save.Fail();
      cardRemoved = true;
    }
  } else if (kind != kApDeposit) {
    OrderLink o;
    double givenBack = 0;
    std::string orderLocation;
    if (!IsBlankString(reference.c_str())) {
      o = FindOrderLine(db, reference);
      if (!o.header) {
        // The user may go on without a missing order. A missing order line is only shown, and the
        // removal continues without touching the order.
        if (!ConfirmMessageF(kMsgOrderMissingGoOn, TrimmedRight(reference).c_str())) {
          NoteLedgerMessageShown();
          save.Fail();
        }
      } else if (!o.line) {
        ShowErrorBox(kMsgOrderLineMissing);
      } else {
        // Never more outstanding than ordered less cancelled.
        POPRIT_FLD* it = GetFldPOPRIT(*db);
        // room is what the order counts as received: ordered 10, cancelled 1 and outstanding 4
        // leave 5. A line of 6 then gives back 5, and 9 are outstanding. A negative room gives
        // back nothing.
        const double room = f4double(it->ordqty) - f4double(it->canqty) - f4double(it->remqty);
        givenBack = std::max(0.0, std::min(f4double(s->trnqty), room));
        f4assignDouble(it->remqty, Rq(f4double(it->remqty) + givenBack));
        orderLocation = OrderLocation(db);
      }
    }
    if (!save.failed() && HasItem(db)) {
      if (ApplyLineMovement(db, mode) != 0) save.Fail();
      cardRemoved = true;
    }
    if (!save.failed() && o.line) {
      // Back on the line, since AddOnOrder reads the item from the card buffer and the movement
      // may have moved the table.
      d4go(cards, lineRec);
      if (AddOnOrder(db, orderLocation, givenBack * f4double(s->tfactor)) != 0) save.Fail();
      if (!save.failed() && StockWrite(o.lines) != 0) save.Fail();
      if (!save.failed() && UpdatePurchaseOrderCompletion(db, reference.substr(0, 12).c_str()) != 1) save.Fail();
    }
  }
  if (!save.failed()) {
    // A line the card did not take away (no item, no stock) goes here.
    if (!cardRemoved) {
      d4go(cards, lineRec);
      if (StockDelete(cards) != 0) save.Fail();
    }
  }
  if (!save.failed()) {
    // The line's bytes go back into the buffer for the remarks key, and for the VAT code that
    // AddApLineToDocument reads.
    std::memcpy(d4record(cards), line.data(), line.size());
    DeleteDocRemarks(db, (FieldBytes(s->docnum) + FieldBytes(s->seqnum)).c_str(), false);
  }
  // The header's amounts in its buffer only, as for a changed line.
  if (!save.failed()) {
    AddApLineToDocument(db, kind, -amount);
    StampAptrnUser(db);
  }
  if (save.Commit() != 1) {
    std::memcpy(d4record(docs), header.data(), header.size());
    if (lineRec >= 1 && lineRec <= d4recCount(cards)) d4go(cards, lineRec);
    return 0;
  }
  // With a blank number, AddApLine would give the line a new one if the buffer is used again.
  f4assignN(s->seqnum, "   ", 3);
  return 1;
}

// Closes or reopens an order after its outstanding quantities changed. One line above zero keeps
// it open, and a completion date or status 'M' then gives way to a blank date and 'N'. With
// nothing outstanding and no date yet, it gets the working date and 'M'. An order not on file is
// no failure and gives 1.
int UpdatePurchaseOrderCompletion(CQVData* db, const char* order) {
  DATA4* orders = UsePOPR(*db);
  DATA4* lines = UsePOPRIT(*db);
  if (orders == nullptr || lines == nullptr || order == nullptr) return 0;
  const std::string key = PadText(order, 12);
  d4tagSelect(orders, d4tag(orders, "POPR1"));
  if (d4seek(orders, key.c_str()) != 0) return 1;
  const long lineRec = d4recNo(lines);
  TAG4* tag = d4tagSelected(lines);
  d4tagSelect(lines, d4tag(lines, "POPRIT1"));
  bool open = false;
  for (int rc = d4seek(lines, key.c_str()); rc == 0 && !d4eof(lines); rc = d4skip(lines, 1)) {
    if (FieldBytes(GetFldPOPRIT(*db)->ponum) != key) break;
    if (CompareQuantities(f4double(GetFldPOPRIT(*db)->remqty), 0) > 0) open = true;
  }
  d4tagSelect(lines, tag);
  // POPRIT goes back to the record it was on, but POPR stays on the order looked up here.
  if (lineRec >= 1 && lineRec <= d4recCount(lines)) d4go(lines, lineRec);
  POPR_FLD* o = GetFldPOPR(*db);
  const bool dated = !IsBlankField(o->cmpdat);
  bool changed = false;
  if (open && (dated || f4ptr(o->docstat)[0] == 'M')) {
    f4assignN(o->cmpdat, "", 0);
    f4assignN(o->docstat, "N", 1);
    changed = true;
  } else if (!open && !dated) {
    f4assign(o->cmpdat, WorkingDate());
    f4assignN(o->docstat, "M", 1);
    changed = true;
  }
  return !changed || StockWrite(orders) == 0 ? 1 : 0;
}

// Compares the header with the snapshot from before the edit. An old number that is blank after
// its first two characters gives false, as does a document brought forward. An old note type of
// '~' leaves the note type out of the comparison.
bool RepostDueToHeaderChange(CQVData* db, ApDocKind kind, const ApDocSnapshot& old) {
  const std::string number = PadText(old.number, 12);
  if (IsBlankText(number.c_str() + 2, 10) || FieldBytes(Doc(db)->nxtseq).compare(0, 3, " -1") == 0) return false;
  APTRN_FLD* f = Doc(db);
  if (FieldBytes(f->depcod) != PadText(old.department, 4)) return true;
  if (IsApReturnKind(kind) && old.noteType != '~' && f4ptr(f->dntyp)[0] != old.noteType) return true;
  return f4ptr(f->pvatprorat)[0] != old.prorating;
}

// The steps build on each other: values are spread and a negative net amount settled before
// SaveApDocument uses them, and reposting comes after that. A step runs only if none before it
// failed. db's APTRN buffer must hold the edited document, and old what it was before.
int SaveApDocumentWithLines(CQVData* db, ApDocKind kind, const ApDocSnapshot& old) {
  LedgerSave save(db);
  // A document brought forward (" -1") has no lines of its own. A note's
  // posting spreads its value itself.
  const bool note = IsApReturnKind(kind);
  if (!note && FieldBytes(Doc(db)->nxtseq).compare(0, 3, " -1") != 0 && SpreadApDocumentToLines(db, kind, false) != 1)
    save.Fail();
  if (!save.failed() && kind == kApOtherExpense && ApportionOtherExpense(db) != 1) save.Fail();
  if (!save.failed()) {
    if (!note) {
      CheckApNegativeNet(db, kind);
      CalcApDocAmounts(kind, db);
    }
    if (SaveApDocument(db, kind, old) != 1) save.Fail();
  }
  // A document on file whose department, note type or VAT prorating
  // changed is posted again whole: its lines and every side of the voucher
  // take the change.
  if (!save.failed() && RepostDueToHeaderChange(db, kind, old) && RepostApDocument(db, kind) != 1) save.Fail();
  // A renumbered document's VAT entry under its old number goes with the save.
  const std::string oldNumber = PadText(old.number, 12);
  if (!save.failed() && old.number[0] != 0 && oldNumber != FieldBytes(Doc(db)->docnum) &&
      DeletePurchaseVat(db, oldNumber.c_str()) != 1)
    save.Fail();
  return save.Commit() == 1 ? 1 : 0;
}

// Ends line entry: the document is saved and posted, then the header is stored with the amounts
// the line events left in its buffer. If that fails, the buffer is as it was before the call.
int EndApLines(CQVData* db, ApDocKind kind, const ApDocSnapshot& old) {
  DATA4* docs = UseAPTRN(*db);
  if (docs == nullptr) return 0;
  const std::string header(d4record(docs), static_cast<size_t>(d4recWidth(docs)));
  LedgerSave save(db);
  if (SaveApDocumentWithLines(db, kind, old) != 1) save.Fail();
  if (!save.failed()) {
    // nxtseq is blank when the spread found no lines, and such a document is marked with '-'.
    if (IsBlankField(Doc(db)->nxtseq)) f4assignN(Doc(db)->srv_vattyp, "-", 1);
    if (!WriteDocument(db)) save.Fail();
  }
  if (save.Commit() != 1) {
    std::memcpy(d4record(docs), header.data(), header.size());
    return 0;
  }
  // The supplier's balance as the save left it, against its credit line.
  if (SeekDocumentSupplier(db)) WarnSupplierCreditLimit(db);
  return 1;
}

namespace {

// The stock lines differ from the lines total on file.
bool ApLinesUnfinished(CQVData* db, ApDocKind kind) {
  APTRN_FLD* f = Doc(db);
  if (kind == kApDeposit || kind == kApPayment || FieldBytes(f->nxtseq).compare(0, 3, " -1") == 0) return false;
  DATA4* cards = UseSTCRD(*db);
  if (cards == nullptr) return false;
  // The lines as the end of the lines totals them.
  TablePlace kept(cards);
  std::vector<ApSpreadLine> lines;
  for (long rec : DocumentLines(db, FieldBytes(f->docnum))) {
    d4go(cards, rec);
    // The exempt flag does not matter here, as only the total is used.
    lines.push_back({f4double(Line(db)->trnval), false});
  }
  // A document without lines has its amounts typed in its header.
  return !lines.empty() && CompareAmounts(Sum(lines).total, f4double(f->amount)) != 0;
}

// The cheque lines differ from the cheque total on file.
bool ApChequesUnfinished(CQVData* db, ApDocKind kind) {
  APTRN_FLD* f = Doc(db);
  if (!IsApChequeKind(kind) || FieldBytes(f->nxtseq).compare(0, 3, " -1") == 0) return false;
  return CompareAmounts(ApChequeLinesTotal(db, FieldBytes(f->docnum)), f4double(f->chqpay)) != 0;
}

}  // namespace

// True when entry was broken off before the lines or cheques were ended; a cancelled document is
// not tested further. Payments have two tests of their own, for deposits not posted and for a stop
// after the pick. The other kinds are tested for an entry that never kept a line.
bool ApDocumentUnfinished(CQVData* db, ApDocKind kind) {
  if (f4ptr(Doc(db)->docstat)[0] == 'C') return false;
  if (kind != kApPayment && TradeDocLinesNeverCame(TradeSide::Payables, db)) return true;
  if (kind == kApPayment && (ApPaymentDepositsUnposted(db) || ApPaymentStoppedAfterPick(db))) return true;
  return ApChequesUnfinished(db, kind) || ApLinesUnfinished(db, kind);
}

int FinishApDocument(CQVData* db, ApDocKind kind, const ApDocSnapshot& old, const char* docType) {
  // Its entry never kept a line: it goes as a new document left empty does.
  if (kind != kApPayment && TradeDocLinesNeverCame(TradeSide::Payables, db))
    return DropEmptyTradeDoc(TradeSide::Payables, db, docType != nullptr ? docType : "") == 1 ? 1 : 0;
  // A payment stopped after its pick is given up, not completed.
  if (kind == kApPayment && ApPaymentStoppedAfterPick(db)) return GiveUpApPaymentStoppedAfterPick(db);
  if (!IsApChequeKind(kind)) return EndApLines(db, kind, old);
  // The stock lines agree, so ending the cheque lines is enough. Payments that get this far go
  // this way, since ApLinesUnfinished is false for them.
  if (!ApLinesUnfinished(db, kind)) return EndApChequeLines(db, kind, old);
  // Lines and cheques both left: one end posts them together.
  SumApChequeLines(db, kind);
  return EndApLines(db, kind, old);
}

// --- Without the form -------------------------------------------------------------------

int ApplyApStockLineOfDocument(CQVData* db, int mode, int quiet) {
  if (db == nullptr) return -1;
  return ApplyApStockLine(db, mode, quiet, 0);
}

// A merge posts the stock voucher, the cheques and the voucher with VAT in turn, as far as the
// kind has them, and stops at the first failure. Any other mode posts the voucher alone.
int PostApDocumentForJournal(CQVData* db, CompareModule, int type, int mode) {
  if (mode != kJournalMerge) return PostApVoucher(db, mode, type);
  APTRN_FLD* f = Doc(db);
  const ApDocKind kind = ApKindOfDocument(db);
  const double net = f4double(f->netamt), deposit = f4double(f->advamt), netValue = f4double(f->netval);
  int result = 1;
  if (kind != kApDeposit && kind != kApPayment &&
      PostStockVoucher(db, FieldBytes(f->docnum).c_str(), FieldBytes(f->depcod).c_str()) != 0)
    result = 0;
  if (result == 1 && !IsApReturnKind(kind)) {
    if (kind != kApCreditPurchase && PostPaymentChequesToGl(db, FieldBytes(f->docnum).c_str()) != 1) result = 0;
    // Changed for the voucher posting only: the net amount goes without tax and, with VAT
    // included, the deposit without its VAT. A deposit of 107 at rate 7 becomes 100, and the net
    // value rises by the same 100.
    f4assignDouble(f->netamt, RoundedAmount(net - f4double(f->tax)));
    if (f4ptr(f->flgvat)[0] == '1' && deposit != 0) {
      const double part = RoundedAmount(deposit * 100 / (100 + f4double(f->vatrat)));
      f4assignDouble(f->advamt, part);
      f4assignDouble(f->netval, RoundedAmount(netValue + part));
    }
  }
  if (result == 1) result = PostApVoucherWithVat(db, kJournalMerge, type) == 1 ? 1 : 0;
  // Put back after a failure too, so the figures made for the posting cannot be stored with the
  // document later.
  f4assignDouble(f->netamt, net);
  f4assignDouble(f->advamt, deposit);
  f4assignDouble(f->netval, netValue);
  return result;
}

int CheckApPickOrder(CQVData* db) {
  DATA4* orders = UsePOPR(*db);
  if (orders == nullptr) return 0;
  const std::string order = FieldBytes(Doc(db)->ponum);
  d4tagSelect(orders, d4tag(orders, "POPR1"));
  // A number with nothing after its first two characters counts as missing without a seek. When
  // the function answers 1, POPR is left on the order.
  if (IsBlankString(order.substr(2).c_str()) || d4seek(orders, order.c_str()) != 0) {
    ShowErrorBox(2, TrimmedRight(order).c_str());
    return 0;
  }
  if (f4ptr(GetFldPOPR(*db)->docstat)[0] == 'C') {
    ShowErrorBox(kMsgOrderCancelled, TrimmedRight(order).c_str());
    return 0;
  }
  return 1;
}

// Makes a pick for each order line with something outstanding, for the full outstanding quantity.
// Nothing is locked here, which is why WritePickedApOrderLines reads each line again by its
// lineRec.
std::vector<ApOrderLinePick> AllOpenApOrderLines(CQVData* db, const char* order, const char* location) {
  std::vector<ApOrderLinePick> picks;
  DATA4* lines = UsePOPRIT(*db);
  if (lines == nullptr || order == nullptr) return picks;
  POPRIT_FLD* it = GetFldPOPRIT(*db);
  const std::string key = PadText(order, 12);
  const long rec = d4recNo(lines);
  TAG4* tag = d4tagSelected(lines);
  d4tagSelect(lines, d4tag(lines, "POPRIT1"));
  for (int rc = d4seek(lines, key.c_str()); rc == 0 && !d4eof(lines); rc = d4skip(lines, 1)) {
    if (FieldBytes(it->ponum) != key) break;
    if (CompareQuantities(f4double(it->remqty), 0) <= 0) continue;
    ApOrderLinePick p;
    p.lineRec = d4recNo(lines);
    p.qty = f4double(it->remqty);
    p.price = f4double(it->unitpr);
    p.disc = FieldBytes(it->disc);
    // The order line's own location comes first, then the one given, then "01".
    p.location = IsBlankField(it->loccod) ? PadText(location != nullptr ? location : "01", 4) : FieldBytes(it->loccod);
    p.description = FieldBytes(it->stkdes);
    p.vatFlag = f4ptr(it->itemvat)[0];
    picks.push_back(p);
  }
  d4tagSelect(lines, tag);
  if (rec >= 1 && rec <= d4recCount(lines)) d4go(lines, rec);
  return picks;
}

// Receives the picked order lines into the document as one save; the first line that fails ends
// the loop and fails the whole pick. The header must already be on file, because it is rewritten
// at docRec.
int WritePickedApOrderLines(CQVData* db, ApDocKind kind, const std::vector<ApOrderLinePick>& picks) {
  DATA4* cards = UseSTCRD(*db);
  DATA4* lines = UsePOPRIT(*db);
  DATA4* docs = UseAPTRN(*db);
  if (cards == nullptr || lines == nullptr || docs == nullptr || UsePOPR(*db) == nullptr) return 0;
  APTRN_FLD* f = Doc(db);
  STCRD_FLD* s = Line(db);
  POPRIT_FLD* it = GetFldPOPRIT(*db);
  const std::string header(d4record(docs), static_cast<size_t>(d4recWidth(docs)));
  const long docRec = d4recNo(docs);
  LedgerSave save(db);
  std::string order;
  for (const ApOrderLinePick& pick : picks) {
    if (d4go(lines, pick.lineRec) != 0 || LockRecord(lines, 0) != 0) {
      Refusal(kMsgOrderLineMissing);
      save.Fail();
      break;
    }
    // Read again under the lock: another clerk may have received part of it.
    d4go(lines, pick.lineRec);
    if (CompareQuantities(pick.qty, f4double(it->remqty)) > 0) {
      Refusal(kMsgPickAboveOutstanding, Company().quantityDecimals, f4double(it->remqty));
      save.Fail();
      break;
    }
    order = FieldBytes(it->ponum);
    d4blank(cards);
    f4assignN(s->stkcod, f4ptr(it->stkcod), static_cast<size_t>(f4len(s->stkcod)));
    f4assign(s->loccod, PadText(pick.location.c_str(), 4).c_str());
    const char move = ApLineMovement(kind);
    f4assignN(s->posopr, &move, 1);
    f4assignN(s->depcod, f4ptr(f->depcod), 4);
    // Order number and line number together form the reference that FindOrderLine looks up when
    // the line is changed or removed.
    f4assign(s->refkey, (FieldBytes(it->ponum) + FieldBytes(it->seqnum)).c_str());
    f4assign(s->stkdes, pick.description.c_str());
    f4assignDouble(s->trnqty, Rq(pick.qty));
    f4assignDouble(s->tfactor, f4double(it->tfactor));
    f4assignN(s->tqucod, f4ptr(it->tqucod), static_cast<size_t>(f4len(s->tqucod)));
    f4assignDouble(s->unitpr, pick.price);
    f4assignN(s->vatcod, &pick.vatFlag, 1);
    // The line's value before discount: 4 at 50 make 200, and a discount text that comes to 20
    // leaves a trnval of 180.
    const double amount = RoundedAmount(pick.price * pick.qty);
    char disc[32] = {};
    std::snprintf(disc, sizeof disc, "%-10.10s", pick.disc.c_str());
    double discount = 0;
    ApplyDiscountText(disc, 10, amount, &discount);
    f4assign(s->disc, disc);
    f4assignDouble(s->discamt, discount);
    f4assignDouble(s->trnval, RoundedAmount(amount - discount));
    // Called before the append, because it fills in the document and line numbers the record
    // needs.
    if (AddApLine(db, kind) != 1) {
      save.Fail();
      break;
    }
    // The on-order quantity goes down while POPRIT still stands on the line whose location is
    // read. The card moves only after the append, when the line has a record.
    if (AddOnOrder(db, OrderLocation(db), -pick.qty * f4double(it->tfactor)) != 0 || save.scope().Append(cards) != 0 ||
        (HasItem(db) && ApplyLineMovement(db, kCardAdd) != 0)) {
      save.Fail();
      break;
    }
    // The stock steps may have moved POPRIT, so it is put on the picked line again before remqty
    // is lowered.
    d4go(lines, pick.lineRec);
    f4assignDouble(it->remqty, std::max(0.0, Rq(f4double(it->remqty) - pick.qty)));
    if (save.scope().Write(lines, pick.lineRec) != 0) {
      save.Fail();
      break;
    }
  }
  // Runs once, for the order of the last pick, so the picks must come from one order.
  if (!save.failed() && !order.empty() && UpdatePurchaseOrderCompletion(db, order.c_str()) != 1) save.Fail();
  StampAptrnUser(db);
  // Here the header is stored together with its lines, unlike after ChangeApLine or RemoveApLine.
  if (!save.failed() && save.scope().Write(docs, docRec) != 0) save.Fail();
  if (save.Commit() != 1) {
    // Goes back to the record first and then lays the earlier buffer over it, since that may hold
    // amounts not yet stored.
    d4go(docs, docRec);
    std::memcpy(d4record(docs), header.data(), header.size());
    return 0;
  }
  return 1;
}

// True when both dates fall on the same side of the end of period 12, or when that date cannot be
// had. Dates are compared as text with the year first, which sorts them by time. A line received
// before the year end and returned after it gives false, and its refkey stays blank.
bool KeepsReceivedReference(const std::string& receivedDate, const std::string& returnDate) {
  char end[9] = {};
  if (GetPeriodDates(12, nullptr, end) != 0) return true;
  const std::string yearEnd(end, 8);
  return (receivedDate <= yearEnd) == (returnDate <= yearEnd);
}

// Writes picked received lines as new lines of a note that is already on file. The received lines
// are only read, and one failure ends the loop and fails the whole save.
int WritePickedApReturnLines(CQVData* db, ApDocKind kind, const std::vector<ApReturnLinePick>& picks) {
  DATA4* cards = UseSTCRD(*db);
  DATA4* docs = UseAPTRN(*db);
  if (cards == nullptr || docs == nullptr || !IsApReturnKind(kind) || d4recNo(docs) < 1) return 0;
  APTRN_FLD* f = Doc(db);
  STCRD_FLD* s = Line(db);
  const std::string header(d4record(docs), static_cast<size_t>(d4recWidth(docs)));
  const long docRec = d4recNo(docs);
  LedgerSave save(db);
  for (const ApReturnLinePick& pick : picks) {
    if (d4go(cards, pick.lineRec) != 0) {
      Refusal(kMsgOrderLineMissing);
      save.Fail();
      break;
    }
    // Read before d4blank, which clears the same buffer that holds the received line.
    const std::string received = FieldBytes(s->docnum) + FieldBytes(s->seqnum);
    const std::string receivedDate = FieldBytes(s->docdat);
    d4blank(cards);
    const char move = ApLineMovement(kind);
    f4assignN(s->posopr, &move, 1);
    f4assign(s->stkcod, pick.item.c_str());
    f4assign(s->loccod, PadText(pick.location.c_str(), 4).c_str());
    f4assignN(s->depcod, f4ptr(f->depcod), 4);
    f4assign(s->stkdes, pick.description.c_str());
    f4assignDouble(s->trnqty, Rq(pick.qty));
    f4assignDouble(s->unitpr, pick.price);
    // A factor of 0 would make the base quantity 0 whatever is returned, so anything not above 0
    // counts as 1.
    f4assignDouble(s->tfactor, pick.factor > 0 ? pick.factor : 1);
    f4assign(s->tqucod, pick.unit.c_str());
    f4assign(s->disc, pick.disc.c_str());
    f4assignDouble(s->discamt, RoundedAmount(pick.discount));
    f4assignDouble(s->trnval, RoundedAmount(pick.amount));
    f4assignN(s->retstk, &pick.backToStock, 1);
    f4assignN(s->free, &pick.free, 1);
    f4assignN(s->vatcod, &pick.vatFlag, 1);
    if (KeepsReceivedReference(receivedDate, FieldBytes(f->docdat))) f4assign(s->refkey, received.c_str());
    // The card takes the line when the document is spread at the end.
    if (AddApLine(db, kind) != 1) {
      NoteLedgerMessageShown();  // 23 was shown
      save.Fail();
      break;
    }
    if (save.scope().Append(cards) != 0) {
      save.Fail();
      break;
    }
  }
  StampAptrnUser(db);
  if (!save.failed() && save.scope().Write(docs, docRec) != 0) save.Fail();
  if (save.Commit() != 1) {
    d4go(docs, docRec);
    std::memcpy(d4record(docs), header.data(), header.size());
    return 0;
  }
  return 1;
}

// Cancels in one save: lines off the card, the deposit released, cheque lines removed, amounts
// cleared, then a posting in cancel mode. Payments are refused with 0, and so are a credit
// purchase or a note of type '2' with an amount already paid.
int CancelApDocument(CQVData* db, ApDocKind kind, const ApDocSnapshot& old) {
  DATA4* docs = UseAPTRN(*db);
  DATA4* cards = UseSTCRD(*db);
  if (docs == nullptr || cards == nullptr || d4recNo(docs) < 1 || kind == kApPayment) return 0;
  APTRN_FLD* f = Doc(db);
  if (kind == kApCreditPurchase && f4double(f->payamt) != 0) {
    ShowErrorBox(kMsgPaidNoCancel);
    return 0;
  }
  if (IsApReturnKind(kind) && f4ptr(f->dntyp)[0] == '2' && f4double(f->payamt) != 0) {
    ShowErrorBox(kMsgNotePaidNoCancel);
    return 0;
  }
  const std::string number = FieldBytes(f->docnum);
  const long rec = d4recNo(docs);
  const std::string header(d4record(docs), static_cast<size_t>(d4recWidth(docs)));
  LedgerSave save(db);
  // Back on the document after a line's save, its buffer as that save left
  // it (the line saves do not store the header).
  const auto backOnDocument = [&] {
    const std::string buffer(d4record(docs), static_cast<size_t>(d4recWidth(docs)));
    d4go(docs, rec);
    std::memcpy(d4record(docs), buffer.data(), buffer.size());
  };
  // Every line out of stock, then whatever the card holds of the document.
  for (long line : DocumentLines(db, number)) {
    if (save.failed()) break;
    // The list was read before the loop, so a line that is gone by now is passed over.
    if (d4go(cards, line) != 0 || d4deleted(cards)) continue;
    if (RemoveApLine(db, kind, kCardCancel) != 1) save.Fail();
    backOnDocument();
  }
  if (!save.failed() && DeleteDocumentCardLines(db, number.c_str()) != 0) save.Fail();
  if (!save.failed()) {
    f4assignDouble(f->amount, 0);
    f4assignDouble(f->amtnovat, 0);
    if (!IsApReturnKind(kind)) {
      f4assignDouble(f->advamt, 0);
      // advamt is already 0 at this call, which gets the deposit number and amount the document
      // had before.
      if (ApplyApDeposit(db, old.depositNumber, old.deposit) != 1) save.Fail();
    }
  }
  if (!save.failed() && IsApChequeKind(kind)) {
    // The cheque lines go without vouchers; the posting cancels the voucher.
    DATA4* lines = UseAPRCPCQ(*db);
    // Record numbers are collected first, because removing lines while walking the tag could make
    // the loop miss some. Lines with a zero payamt are not taken.
    std::vector<long> found;
    if (lines != nullptr) {
      TAG4* tag = d4tagSelected(lines);
      d4tagSelect(lines, d4tag(lines, "APRCPCQ1"));
      for (int rc = d4seekN(lines, number.data(), 12); rc == 0 && !d4eof(lines); rc = d4skip(lines, 1)) {
        if (std::memcmp(f4ptr(GetFldAPRCPCQ(*db)->rcpnum), number.data(), 12) != 0) break;
        if (f4double(GetFldAPRCPCQ(*db)->payamt) != 0) found.push_back(d4recNo(lines));
      }
      d4tagSelect(lines, tag);
    }
    for (long line : found) {
      if (save.failed()) break;
      if (d4go(lines, line) != 0 || RemoveApChequeLine(db, kind, true) != 1) save.Fail();
      backOnDocument();
    }
    // The line removals leave the totals to the document's own write.
    f4assignDouble(f->chqpay, 0);
    f4assignDouble(f->chqclr, 0);
  }
  if (!save.failed()) {
    // What is cleared depends on the kind: VAT alone for notes, the discount text and tax as well
    // for credit purchases, and for the cheque kinds also cshpay, intpay and discamt.
    if (IsApReturnKind(kind)) {
      f4assignDouble(f->vatamt, 0);
    } else if (kind == kApCreditPurchase) {
      f4assign(f->disc, "");
      f4assignDouble(f->vatamt, 0);
      f4assignDouble(f->tax, 0);
    } else {
      for (FIELD4* amount : {f->cshpay, f->intpay, f->tax, f->discamt, f->vatamt}) f4assignDouble(amount, 0);
      f4assign(f->disc, "");
    }
    // Recalculated after the clearing, so the derived totals follow the zeros before the posting
    // reads them.
    CalcApDocAmounts(kind, db);
    if (IsApChequeKind(kind)) CalcCashPaid(db);
    // Only a negative answer is a failure; a document without slips goes on.
    if (DeleteDocumentWhtSlips(db, number.c_str()) < 0) save.Fail();
  }
  if (!save.failed()) {
    // Posted last, when lines, cheques and amounts are already gone from the document.
    const int posted = IsApReturnKind(kind) ? PostReturnDocument(db, kind, old, kApPostCancel)
                                            : PostPurchaseDocument(db, kind, old, kApPostCancel);
    if (posted != 1) save.Fail();
  }
  if (save.Commit() != 1) {
    d4go(docs, rec);
    std::memcpy(d4record(docs), header.data(), header.size());
    return 0;
  }
  return 1;
}
