// The kind number of a sales document form, which the amounts, the posting
// and the line events of every receivables document test.
#pragma once

enum ArDocKind : int {
  kArCashSale = 0,
  kArCreditSale = 1,
  kArOtherIncome = 2,
  kArDeposit = 3,
  kArReceipt = 4,
  kArDebitNote = 5,
  kArCreditNote = 6,
};
