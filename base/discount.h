// Discount texts of trading documents and the VAT-type check the shared
// screens call. A discount text is either an amount ("50.00") or a chain of
// up to five percentages, each taken of what the previous ones left
// ("10+5%"). The routines normalise the text in place so that what the
// field shows is exactly what the computed amount was made from.
#pragma once

// The longest normalised percentage chain of a header discount, '%' included.
constexpr int kDiscountTextMax = 10;

constexpr int kMsgBadVatType = 4014;
constexpr int kMsgFullLineDiscount = 4013;  // a line discount of 100 % or more

// The discount the text gives on amount (header discounts). text holds
// width + 1 bytes; its first width characters (up to a zero byte) are read,
// and it is rewritten as the normalised text right-aligned in width blanks
// followed by a zero byte:
// - an amount: the discount is the amount at two decimals (fewer when two do
//   not fit the width); zero or below blanks the text and gives no discount;
// - a chain: every present percentage, "%.2f" without trailing zeros, joined
//   by '+' and ended by '%', as many from the first on as fit in
//   min(width, kDiscountTextMax); the discount, rounded to two decimals, is
//   made from exactly those.
// Always 1.
int ApplyDiscountText(char* text, int width, double amount, double* discount);

// The gross amount from which net results after the text's discount (line
// entry, where the net price is known). An amount is added to net; a chain's
// percentages above 0 are taken back from the last to the first, and the
// gross is rounded to two decimals. The text is normalised as by
// ApplyDiscountText, keeping those percentages, as many from the first on as
// fit in the field's own width. 1; a percentage of 100 or more cannot be
// taken back: error box kMsgFullLineDiscount, the text left as typed, gross
// = net and 0.
int ApplyLineDiscountText(char* text, int width, double net, double* gross);

// Normalises the discount text of a field of the given width (value holds
// width + 1 bytes). Always accepts.
int v_disc(char* value, int width);

// VAT type '0', '1' or '2'; anything else shows error box 4014 and refuses.
int v_flgvat(const char* value);
