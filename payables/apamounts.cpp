/*
 * Gives payables its own names for the amount calculations shared with the other trade side, by
 * handing each one the APTRN fields that ApFields picks out.
 */
#include "payables/apamounts.h"

#include "stock/tradeside.h"

namespace {

DocAmountFields ApFields(CQVData* db) { return TradeDocAmountFields(TradeSide::Payables, db); }

}  // namespace

// CalcApDocAmounts passes its kind on unconverted, so each payables kind must equal its trade
// counterpart; a mismatch stops the build.
static_assert(kApCashPurchase == kTradeCash && kApCreditPurchase == kTradeCredit &&
              kApOtherExpense == kTradeOther && kApDeposit == kTradeDeposit && kApPayment == kTradePaying &&
              kApReturn == kTradeDebit && kApCreditNote == kTradeNote);

void CalcApDocAmounts(ApDocKind kind, CQVData* db, ApVatWork* work) {
  DocVatSplit split;
  CalcTradeDocAmounts(ApFields(db), kind, &split);
  if (work != nullptr) *work = ApVatWork{split.base, split.exempt};
}

int CalcCashPaid(CQVData* db) {
  CalcTradeCashPart(ApFields(db));
  return 1;
}

int CalcPaymentNet(CQVData* db) { return CalcTradeSettlementNet(ApFields(db)); }

void SetCompletionDate(CQVData* db) { SetTradeSettledDate(ApFields(db)); }
