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
// ivccq_Delete: the payment taken back and its line removed in one save
// (1); -1 refused.
int ArPaymentLineDelete(CallbackCall& call);
// ivccq_Esc: cheques received and cleared from the payment lines, the
// document worked out again and posted. 1.
int ArPaymentLinesEsc(CallbackCall& call);
