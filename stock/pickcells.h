// Cells of the pickers' sub-screens that the sales and the payables
// document forms share: the amount settled on a picked document, checked
// against the row's open amount, and the values of a picked invoice or
// receiving line returned (quantity to return, discount text, free flag).
// Also the cleared date of a payment line's cheque. They work on the form's
// record buffers without a window.
#pragma once

#include "forms/callbacks.h"

constexpr int kMsgAmountAboveOpen = 4008;

// The most a picked row may take, kept by the picker for the row being
// entered.
void SetPickRowMaximum(double amount);
double PickRowMaximum();

// varrcpmk_maxamt: an amount above the row's maximum is refused (4008 with
// the maximum); accepted, it is stored in the field.
int varrcpmk_maxamt(CallbackCall& call);
// varretmk_calnet: the typed number stored, then the line's discount and
// amount worked out again from the quantity to return (STCRD REMQTY, the
// work value) x unit price and the discount text.
int varretmk_calnet(CallbackCall& call);
// varretmk_disc: the typed discount text stored, then the same.
int varretmk_disc(CallbackCall& call);
// varretmk_free: 'Y' on a line with a price or discount asks 4644 and
// clears price, discount text, discount and amount (refused on No).
int varretmk_free(CallbackCall& call);
// The same free mark on another picked line, by its fields.
struct PickedLineFields {
  FIELD4 *unitpr = nullptr, *disc = nullptr, *discamt = nullptr, *trnval = nullptr, *free = nullptr;
};
template <class Line>
PickedLineFields PickedLineFieldsOf(Line* it) {
  return PickedLineFields{it->unitpr, it->disc, it->discamt, it->trnval, it->free};
}
int TakePickedFreeMark(CallbackCall& call, const PickedLineFields& line);
// varretmk_qty: a zero quantity clears the line's unit price; every
// quantity is accepted.
int varretmk_qty(CallbackCall& call);

// w_pasdat: the cleared date of the payment line's cheque (the current
// BKTRN record) as "DD/MM/YY" into ISFLD field 57 when its status shows it
// cleared, else blanks. Always 1.
int w_pasdat(CallbackCall& call);
