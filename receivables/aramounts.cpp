#include "receivables/aramounts.h"

#include "base/rounding.h"
#include "data/docamounts.h"
#include "qvtable_arrcpit.h"
#include "qvtable_artrn.h"
namespace {

// The receivables document's amount fields by their roles.
DocAmountFields ArFields(CQVData* db) {
  ARTRN_FLD* a = GetFldARTRN(*db);
  DocAmountFields f;
  f.doc = UseARTRN(*db);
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
  f.cash = a->cshrcv;
  f.cheques = a->chqrcv;
  f.chequesCleared = a->chqclr;
  f.interest = a->intrcv;
  f.tax = a->tax;
  f.documents = a->ivcamt;
  // The sales screens show the VAT base and exempt part through the
  // supplier record's buffer, which the receivables forms never write.
  if (DATA4* sup = code4data(&db->cb4, "APMAS")) {
    f.shownBase = d4fieldJ(sup, 20);
    f.shownExempt = d4fieldJ(sup, 21);
  }
  f.items = UseARRCPIT(*db);
  if (f.items != nullptr) {
    ARRCPIT_FLD* it = GetFldARRCPIT(*db);
    f.itemPaying = it->rcpnum;
    f.itemSettled = it->docnum;
  }
  f.itemTag = "ARRCPIT2";
  f.numberTag = "ARTRN1";
  return f;
}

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

static_assert(kArCashSale == kTradeCash && kArCreditSale == kTradeCredit && kArOtherIncome == kTradeOther &&
              kArDeposit == kTradeDeposit && kArReceipt == kTradePaying && kArDebitNote == kTradeDebit &&
              kArCreditNote == kTradeNote);
