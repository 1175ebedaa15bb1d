// The columns of a paying document's cheque grid: the payment method
// chosen for a new line, the cheque number, the bank of a new cheque, the
// cheque's amount and what the line may still pay, and the paid amount that
// completes the line's bank record on its sub-screen.
#pragma once

#include <string>

#include "forms/callbacks.h"
#include "payables/appayment.h"


// What the row being added has chosen so far.
struct ApChequeEntry {
  std::string type;      // the method ("ZP" running-number type), two characters
  bool separate = false;  // its cheques are bank documents of their own
  std::string bank;       // the method's bank code
  bool newCheque = false;  // a new number of a separate method
  bool existing = false;   // a cheque of a separate method already on file
  std::string bankRecord;  // the bank record as its sub-screen left it
};

namespace apcheque {
int TypeChoice(CallbackCall& call);      // fPScq_chqnum
int NumberCheck(CallbackCall& call);     // vPScq_chqnum
int BankEnterable(CallbackCall& call);   // fPScq_bnkacc
int BankCheck(CallbackCall& call);       // vPScq_bnkacc
int AmountCheck(CallbackCall& call);     // vPScq_amount, vAPcq_amount
int OfferAmount(CallbackCall& call);     // vPScq_calpay, vHPcq_calpay
int AmountEnterable(CallbackCall& call); // fPScq_skip, fHPcq_skip
int DateEnterable(CallbackCall& call);   // fPScq_xskip
int PaidAmount(CallbackCall& call);      // vPScq_payamt
// rcpit_BeforeEsc, rcvcq_BeforeEsc: leaving a payment that settles
// documents and pays nothing asks (9901): yes gives the documents back (1,
// the grid is left); no goes on from the paid documents to a new payment
// line (1), or keeps the payment lines (0).
int LeavingPaidDocuments(CallbackCall& call);
int LeavingPaymentLines(CallbackCall& call);
}  // namespace apcheque
