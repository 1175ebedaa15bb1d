// The kind number of a purchase document form, which the amounts, the
// posting and the line events of every payables document test, and what
// each kind's frame and form are made of.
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

struct ApDocKindInfo {
  ApDocKind kind;
  unsigned command;     // the menu command of its frame
  const char* screen;   // screen name; the alternative form adds "0"
  int dialog;
  int altDialog;        // 0: none
  char type;            // APTRN RECTYP
  const char* docType;  // usual document type
  int printMenu;
  const char* remarkCode;
};

// The kind of a frame's command; null for another command.
const ApDocKindInfo* ApDocKindOfCommand(unsigned command);
const ApDocKindInfo& ApDocKindInfoOf(ApDocKind kind);

// Kinds whose lines are on the stock card, kinds paying by cheque, notes.
inline bool IsApStockKind(ApDocKind k) {
  return k == kApCashPurchase || k == kApCreditPurchase || k == kApReturn || k == kApCreditNote;
}
inline bool IsApChequeKind(ApDocKind k) {
  return k == kApCashPurchase || k == kApOtherExpense || k == kApDeposit || k == kApPayment;
}
inline bool IsApReturnKind(ApDocKind k) { return k == kApReturn || k == kApCreditNote; }
