// The amounts of an order, worked the same way for purchase and sales
// orders: the header's discount, total, VAT, net and amount before VAT, and
// a line's amount from quantity, price and discount text. Each side names
// its own fields.
#pragma once

struct FIELD4;

struct OrderHeaderFields {
  FIELD4 *amount = nullptr, *exempt = nullptr, *rate = nullptr, *disc = nullptr, *discamt = nullptr,
         *total = nullptr, *flgvat = nullptr, *vatamt = nullptr, *netamt = nullptr, *befvat = nullptr;
};

struct OrderLineFields {
  FIELD4 *ordqty = nullptr, *unitpr = nullptr, *disc = nullptr, *discamt = nullptr, *trnval = nullptr;
};

// The two work amounts the alternative layouts show.
struct OrderShares {
  double vatRated = 0;
  double zeroRated = 0;
};

// Discount, total, VAT, net and amount before VAT from the amount, the part
// outside VAT, the discount text, the VAT type and the rate.
OrderShares RecalcOrderTotals(const OrderHeaderFields& f);
// The shares alone, from the stored discount amount (nothing written).
OrderShares OrderDisplayShares(const OrderHeaderFields& f);

// The line amount: ordered x price at two decimals less the discount its
// text gives (the text normalised).
void ApplyOrderLineDiscount(const OrderLineFields& f);
// A positive amount typed on a line with a quantity and no price gives the
// price (raised to the price decimals) and what it overshoots as the line's
// discount (a text of at most 10 characters); otherwise the amount from
// quantity x price less the discount. The line amount.
double TakeOrderLineAmount(const OrderLineFields& f, double typed);
