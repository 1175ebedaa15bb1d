/*
 * Works out order amounts from fields of the current record and assigns the results back to them,
 * leaving the saving to the caller. For a header the steps feed one another: discount, total, the
 * share outside VAT, then VAT and net by VAT type. The display shares are taken from the stored
 * discount and total, so they follow the last recalculation. For a line, a typed amount either
 * sets the price or gives way to the ordinary quantity, price and discount calculation.
 */
#include "data/ordertotals.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/discount.h"
#include "base/rounding.h"
#include "base/textutil.h"
#include "engine/xbase.h"

namespace {

// The discount text field of 10 characters, with the amount its text gives
// on what.
double DiscountOf(FIELD4* disc, double what) {
  char text[11];
  // f4ptr points into the record buffer with no terminator after the field, so exactly 10
  // characters are copied and ended by hand.
  std::memcpy(text, f4ptr(disc), 10);
  text[10] = 0;
  double discount = 0;
  ApplyDiscountText(text, 10, what, &discount);
  SetFieldText(disc, PadText(text, 10));
  return discount;
}

// The part outside VAT less its share of the discount; lines that offset to
// nothing leave no share to take.
double ZeroRatedShare(double zero, double discount, double amount) {
  // With an amount of 1000, 200 of it outside VAT and a discount of 100, the share is 100 * 200 /
  // 1000 = 20 and 180 remains.
  if (discount > 0 && zero > 0) zero = RoundedAmount(zero - DivideOrZero(discount * zero, amount));
  return zero;
}

}  // namespace

OrderShares RecalcOrderTotals(const OrderHeaderFields& f) {
  const double amount = f4double(f.amount);
  const double rate = f4double(f.rate);
  char text[11];
  std::memcpy(text, f4ptr(f.disc), 10);
  text[10] = 0;
  double discount = 0;
  ApplyDiscountText(text, 10, amount, &discount);
  // Rounded before it is stored, so that the total is taken from the same figure the discount
  // field receives.
  discount = RoundedAmount(discount);
  f4assignDouble(f.discamt, discount);
  const double zero = ZeroRatedShare(f4double(f.exempt), discount, amount);
  const double total = amount - discount;
  f4assignDouble(f.total, total);
  const double rated = total - zero;
  double vat = f4double(f.vatamt);
  switch (f4ptr(f.flgvat)[0]) {
    case '1':
      // VAT is contained in the price: 107 at rate 7 gives 107 - 10700 / 107 = 7, and the net
      // stays 107. Without a rate the stored VAT is kept and rounded.
      if (rate > 0) vat = rated - rated * 100 / (rate + 100);
      vat = RoundedAmount(vat);
      f4assignDouble(f.vatamt, vat);
      f4assignDouble(f.netamt, zero + rated);
      f4assignDouble(f.befvat, total - vat);
      break;
    case '2':
      // VAT comes on top: 100 at rate 7 gives 7 and a net of 107. Without a rate the stored VAT is
      // added instead.
      if (rate > 0) vat = rate * rated * 0.01;
      vat = RoundedAmount(vat);
      f4assignDouble(f.vatamt, vat);
      f4assignDouble(f.netamt, zero + vat + rated);
      f4assignDouble(f.befvat, total);
      break;
    default:
      f4assignDouble(f.vatamt, 0);
      f4assignDouble(f.netamt, zero + rated);
      f4assignDouble(f.befvat, total);
      break;
  }
  return OrderShares{rated, zero};
}

OrderShares OrderDisplayShares(const OrderHeaderFields& f) {
  const double zero = ZeroRatedShare(f4double(f.exempt), f4double(f.discamt), f4double(f.amount));
  return OrderShares{f4double(f.total) - zero, zero};
}

void ApplyOrderLineDiscount(const OrderLineFields& f) {
  const double gross = f4double(f.ordqty) * f4double(f.unitpr);
  const double discount = DiscountOf(f.disc, gross);
  // The discount is worked on the unrounded gross but taken off the rounded one.
  f4assignDouble(f.discamt, discount);
  f4assignDouble(f.trnval, RoundedAmount(gross) - discount);
}

double TakeOrderLineAmount(const OrderLineFields& f, double typed) {
  const double qty = f4double(f.ordqty);
  if (typed > 0 && CompareAmounts(f4double(f.unitpr), 0) == 0 && QuantitySign(qty) != 0) {
    SetFieldText(f.disc, std::string(10, ' '));
    double price = typed / qty;
    // At two price decimals, 100 typed for 3 pieces gives 33.34, raised from 33.333. The line
    // would come to 100.02, so the rest of 0.02 becomes the discount.
    RoundUpPrice(&price);
    f4assignDouble(f.unitpr, price);
    const double rest = RoundedAmount(qty * price - typed);
    if (CompareAmounts(rest, 0) != 0) {
      // The discount text field holds 10 characters: a wider figure is
      // written without its padding, and never past the field.
      char text[64];
      std::snprintf(text, sizeof text, "%*.*f", 10, GetCompanyPriceDecimals(), rest);
      std::string shown = Trimmed(text);
      if (shown.size() > 10) shown.resize(10);
      // Blanks in front put the figure at the right edge: "0.02" gets six of them.
      SetFieldText(f.disc, PadText(std::string(10 - std::min<size_t>(10, shown.size()), ' ') + shown, 10));
      f4assignDouble(f.discamt, rest);
    } else {
      f4assignDouble(f.discamt, 0);
    }
    // The typed amount is stored itself, not recomputed from the raised price.
    f4assignDouble(f.trnval, typed);
  } else {
    ApplyOrderLineDiscount(f);
  }
  return f4double(f.trnval);
}
