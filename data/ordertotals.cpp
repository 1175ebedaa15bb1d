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

double Num(FIELD4* f) { return f4double(f); }
void SetText(FIELD4* f, const std::string& s) { f4assignN(f, s.data(), static_cast<int>(s.size())); }
double Rounded2(double v) {
  RoundAmount(&v);
  return v;
}
std::string Fixed(std::string s, size_t n) {
  s.resize(n, ' ');
  return s;
}

// The discount text field of 10 characters, with the amount its text gives
// on what.
double DiscountOf(FIELD4* disc, double what) {
  char text[11];
  std::memcpy(text, f4ptr(disc), 10);
  text[10] = 0;
  double discount = 0;
  ApplyDiscountText(text, 10, what, &discount);
  SetText(disc, Fixed(text, 10));
  return discount;
}

// The part outside VAT less its share of the discount; lines that offset to
// nothing leave no share to take.
double ZeroRatedShare(double zero, double discount, double amount) {
  if (discount > 0 && zero > 0) zero = Rounded2(zero - DivideOrZero(discount * zero, amount));
  return zero;
}

}  // namespace

OrderShares RecalcOrderTotals(const OrderHeaderFields& f) {
  const double amount = Num(f.amount);
  const double rate = Num(f.rate);
  char text[11];
  std::memcpy(text, f4ptr(f.disc), 10);
  text[10] = 0;
  double discount = 0;
  ApplyDiscountText(text, 10, amount, &discount);
  discount = Rounded2(discount);
  f4assignDouble(f.discamt, discount);
  const double zero = ZeroRatedShare(Num(f.exempt), discount, amount);
  const double total = amount - discount;
  f4assignDouble(f.total, total);
  const double rated = total - zero;
  double vat = Num(f.vatamt);
  switch (f4ptr(f.flgvat)[0]) {
    case '1':
      if (rate > 0) vat = rated - rated * 100 / (rate + 100);
      vat = Rounded2(vat);
      f4assignDouble(f.vatamt, vat);
      f4assignDouble(f.netamt, zero + rated);
      f4assignDouble(f.befvat, total - vat);
      break;
    case '2':
      if (rate > 0) vat = rate * rated * 0.01;
      vat = Rounded2(vat);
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
  const double zero = ZeroRatedShare(Num(f.exempt), Num(f.discamt), Num(f.amount));
  return OrderShares{Num(f.total) - zero, zero};
}

void ApplyOrderLineDiscount(const OrderLineFields& f) {
  const double gross = Num(f.ordqty) * Num(f.unitpr);
  const double discount = DiscountOf(f.disc, gross);
  f4assignDouble(f.discamt, discount);
  f4assignDouble(f.trnval, Rounded2(gross) - discount);
}

double TakeOrderLineAmount(const OrderLineFields& f, double typed) {
  const double qty = Num(f.ordqty);
  if (typed > 0 && CompareAmounts(Num(f.unitpr), 0) == 0 && QuantitySign(qty) != 0) {
    SetText(f.disc, std::string(10, ' '));
    double price = typed / qty;
    RoundUpPrice(&price);
    f4assignDouble(f.unitpr, price);
    const double rest = Rounded2(qty * price - typed);
    if (CompareAmounts(rest, 0) != 0) {
      // The discount text field holds 10 characters: a wider figure is
      // written without its padding, and never past the field.
      char text[64];
      std::snprintf(text, sizeof text, "%*.*f", 10, GetCompanyPriceDecimals(), rest);
      std::string shown = Trimmed(text);
      if (shown.size() > 10) shown.resize(10);
      SetText(f.disc, Fixed(std::string(10 - std::min<size_t>(10, shown.size()), ' ') + shown, 10));
      f4assignDouble(f.discamt, rest);
    } else {
      f4assignDouble(f.discamt, 0);
    }
    f4assignDouble(f.trnval, typed);
  } else {
    ApplyOrderLineDiscount(f);
  }
  return Num(f.trnval);
}
