// The sales form's events of the settlement grids: the documents a receipt
// settles and the payment lines of the cash kinds and receipts. Each hands
// the form's document to the settlement routines and shows the result.
#pragma once

#include "forms/callbacks.h"

// rcpit_Delete: the settled document given back and the line removed in one
// save (1: the grid keeps no line to delete); -1 refused.
int ArReceiptLineDelete(CallbackCall& call);
// rcpit_Esc: the receipt worked out again from its lines and posted; back
// to browse with its locks let go. 1.
int ArReceiptLinesEsc(CallbackCall& call);
// rcpit_BeforeEsc, ivccq_BeforeEsc: leaving a receipt that settles
// documents and receives nothing asks (9900): yes gives the documents back
// (1, the grid is left); no goes on from the settled documents to a new
// payment line (1), or keeps the payment lines (0).
int ArSettledLinesBeforeEsc(CallbackCall& call);
int ArPaymentLinesBeforeEsc(CallbackCall& call);
// ivccq_Delete: the payment taken back and its line removed in one save
// (1); -1 refused.
int ArPaymentLineDelete(CallbackCall& call);
// ivccq_Esc: cheques received and cleared from the payment lines, the
// document worked out again and posted. 1.
int ArPaymentLinesEsc(CallbackCall& call);

// The payment grid of the cash kinds and receipts.
// ivccq_BeforeAdd: a blank line and bank record, number "??"; 1.
int ArPaymentLineBeforeAdd(CallbackCall& call);
// ivccq_Add: the line, its bank record and voucher in one save (1: the
// grid appends nothing); -1 refused.
int ArPaymentLineAdd(CallbackCall& call);
// fREcq_chqnum: the payment type chosen while the number starts "??";
// nothing chosen gives the row up.
int ArPaymentTypeChoice(CallbackCall& call);
// vREcq_chqnum: a new cheque, a cheque received before, or another
// payment kind's free number.
int ArPaymentNumberCheck(CallbackCall& call);
// w_chqtyp: the bank's name, or without a bank the payment type's name,
// into the type-name work field.
int ArPaymentTypeShown(CallbackCall& call);
// vREcq_bnkcod: a new cheque's bank must be on the code table.
int ArPaymentBankCheck(CallbackCall& call);
// vARcq_amount, vREcq_amount: the cheque amount stored (not zero on a new
// cheque; on a receipt something must be left to settle, 4112).
int ArChequeAmountCash(CallbackCall& call);
int ArChequeAmountReceipt(CallbackCall& call);
// vHScq_calrcv, vREcq_calrcv: a new line offers what is left to settle.
int ArOfferAmountCash(CallbackCall& call);
int ArOfferAmountReceipt(CallbackCall& call);
// fREcq_xskip, fREcq_skip, fHScq_skip: the entry checks of the bank and
// the cheque amount.
int ArPaymentBankEnterable(CallbackCall& call);
int ArChequeAmountEnterable(CallbackCall& call);
int ArChequeAmountSkipCash(CallbackCall& call);
// vREcq_rcvamt: the amount received checked, then the bank record's
// details asked (ARRCPCQ for a new cheque, ARRCPCQR otherwise).
int ArReceivedAmountCheck(CallbackCall& call);

// The deposit's application lines.
// ivcrc_BeforeAdd: a blank line naming this document; 1.
int ArApplicationBeforeAdd(CallbackCall& call);
// ivcrc_Add, ivcrc_Delete: lines changed; 0.
int ArApplicationChanged(CallbackCall& call);
// ivcrc_Esc: a deposit's applied amount set to its lines' total when the
// user agrees (4310); log 561; back to browse. 1.
int ArApplicationsEsc(CallbackCall& call);
