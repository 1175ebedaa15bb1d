// The kind number of a purchase document form, which the amounts, the
// posting and the line events of every payables document test.
#pragma once

enum ApDocKind : int {
  kApCashPurchase = 0,
  kApCreditPurchase = 1,
  kApOtherExpense = 2,
  kApDeposit = 3,
  kApPayment = 4,
  kApReturn = 5,
  kApCreditNote = 6,
};
