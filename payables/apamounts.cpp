#include "payables/apamounts.h"

#include "data/docamounts.h"
#include "qvtable_aprcpit.h"
#include "qvtable_aptrn.h"
namespace {

// The payables document's amount fields by their roles.
DocAmountFields ApFields(CQVData* db) {
  APTRN_FLD* a = GetFldAPTRN(*db);
  DocAmountFields f;
  f.doc = UseAPTRN(*db);
  f.rectyp = a->rectyp;
  f.docnum = a->docnum;
  f.docdat = a->docdat;
  f.amount = a->amount;
  f.disc = a->disc;
  f.discamt = a->discamt;
  f.aftdisc = a->aftdisc;
  f.advamt = a->advamt;
  f.total = a->total;
  f.exempt = a->amtnovat;
  f.rate = a->vatrat;
  f.flgvat = a->flgvat;
  f.vatamt = a->vatamt;
  f.netamt = a->netamt;
  f.netval = a->netval;
  f.paid = a->payamt;
  f.open = a->remamt;
  f.settled = a->cmplapp;
  f.settledDate = a->cmpldat;
  f.cash = a->cshpay;
  f.cheques = a->chqpay;
  f.chequesCleared = a->chqclr;
  f.interest = a->intpay;
  f.tax = a->tax;
  f.documents = a->rcvamt;
  if (DATA4* cus = code4data(&db->cb4, "ARMAS")) {
    f.shownBase = d4fieldJ(cus, 27);
    f.shownExempt = d4fieldJ(cus, 28);
  }
  f.items = UseAPRCPIT(*db);
  if (f.items != nullptr) {
    APRCPIT_FLD* it = GetFldAPRCPIT(*db);
    f.itemPaying = it->rcpnum;
    f.itemSettled = it->docnum;
  }
  f.itemTag = "APRCPIT2";
  f.numberTag = "APTRN1";
  f.taxOffCreditOpen = true;
  return f;
}

}  // namespace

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
