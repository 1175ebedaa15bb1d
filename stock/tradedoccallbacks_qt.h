// The header callbacks the sales and purchase document forms share, over
// the side's ARTRN or APTRN buffer: the discount and typed amounts, the net
// amount shown, and the deposit a document applies.
#pragma once

#include <functional>

class CDataForm;
struct CallbackCall;
struct FieldDesc;

// "v.._disc": the discount text (normalised) into the document, then the
// amounts worked out again. 1.
int CheckTradeDocDiscount(CallbackCall& call);
// "v.._calnet": the typed amount into its field, then the amounts. 1.
int TakeTradeDocAmount(CallbackCall& call);
// "w_net": the net amount into the parameter record's field 142. 1.
int ShowTradeDocNetAmount(CallbackCall& call);
// "f.._advamt": the deposit amount only behind a deposit number.
int TradeDocDepositEnterable(CallbackCall& call);
// "v.._advamt": at most the deposit's open amount, plus what this document
// applied from it when its edit began (4070); then as TakeTradeDocAmount.
int CheckTradeDocDeposit(CallbackCall& call);

// Leaving the settled documents' grid or the payment lines' grid of a
// receipt or a payment that pays nothing for what it settles: question ask;
// yes gives the documents back (giveBack, which shows the form again: 1
// done); no, from the settled documents, stays in the edit and goes on to a
// new row of the payment lines' grid (section), and from the payment lines
// stays in them. 1 leaves the grid, 0 stays.
int LeavePayingDocumentThatPaysNothing(CDataForm* form, bool fromPayments, int ask, const char* section,
                                       const std::function<int()>& giveBack);

// The row being added to desc's grid is given up once the check that asked
// has returned (a payment line whose method was not chosen).
void AbandonGridRowLater(FieldDesc* desc);
