/*
 * Works out the amounts of receivables documents by handing the field set of the current ARTRN
 * record to the trade routines shared with the purchase side. The work amounts for display are the
 * exception, being computed here from the fields and put into the display fields where the layout
 * has them.
 */
#include "receivables/aramounts.h"

#include "base/rounding.h"
#include "engine/xbase.h"
#include "stock/tradeside.h"

namespace {

DocAmountFields ArFields(CQVData* db) { return TradeDocAmountFields(TradeSide::Receivables, db); }

}  // namespace

int CalcArDocAmounts(ArDocKind kind, CQVData* db, ArVatWork* work) {
  DocVatSplit split;
  CalcTradeDocAmounts(ArFields(db), kind, &split);
  if (work != nullptr) *work = ArVatWork{split.base, split.exempt};
  return 0;
}

ArVatWork CalcArWorkAmounts(ArDocKind kind, CQVData* db) {
  const DocAmountFields f = ArFields(db);
  const double amount = f4double(f.amount);
  const double discount = f4double(f.discamt);
  double exempt = f4double(f.exempt);
  const bool sale = kind == kArCashSale || kind == kArCreditSale || kind == kArDebitNote || kind == kArCreditNote;
  if (sale && discount > 0 && exempt > 0) {
    // The part without VAT bears its share of the discount: amount 1000, discount 100 and exempt
    // 200 give 100 x 200 / 1000 = 20, so 180 stays exempt.
    exempt -= DivideOrZero(discount * exempt, amount);
    RoundAmount(&exempt);
  }
  double base = f4double(f.total) - exempt;
  RoundAmount(&base);
  if (f.shownBase != nullptr) f4assignDouble(f.shownBase, base);
  if (f.shownExempt != nullptr) f4assignDouble(f.shownExempt, exempt);
  return ArVatWork{base, exempt};
}

int RecalcCashPart(CQVData* db) {
  CalcTradeCashPart(ArFields(db));
  return 1;
}

int CalcReceiptNet(CQVData* db) { return CalcTradeSettlementNet(ArFields(db)); }

void SetPaidDateFromSettlements(CQVData* db) { SetTradeSettledDate(ArFields(db)); }

// Kinds are passed to the trade routines as they are, with no mapping, so both enumerations must
// keep equal values.
static_assert(kArCashSale == kTradeCash && kArCreditSale == kTradeCredit && kArOtherIncome == kTradeOther &&
              kArDeposit == kTradeDeposit && kArReceipt == kTradePaying && kArDebitNote == kTradeDebit &&
              kArCreditNote == kTradeNote);
