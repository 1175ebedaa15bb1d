// Rounding and comparison of amounts, quantities and prices (see rounding.h).
//
// The rules are those of decimal texts of the value, as the Windows C library
// prints them: digits of the exact binary value, rounded half away from zero.
// std::to_chars gives the exact digits (and, unlike printf, never a comma for
// the point), so everything here is built on it.
#include "base/rounding.h"

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>

#include "engine/xbase.h"

namespace {

int g_price_decimals = 2;
int g_quantity_decimals = 2;
int g_factor_decimals = 2;

// A double's exact decimal expansion has at most 767 significant digits.
constexpr int kExactPrecision = 770;
// Digits printed past the rounding place. A tail this long can only look
// like an exact half ("5000...") when it nearly is one; then the exact
// expansion decides.
constexpr int kGuardDigits = 24;
constexpr int kPriceTextDecimals = 10;  // prices are handled as "%.10f" texts
constexpr int kMaxPriceDecimals = 7;

// Digits of a (> 0, finite) in scientific form with `precision` digits after
// the first, and the power of ten of the first digit.
void Scientific(double a, int precision, std::string* digits, int* exponent) {
  char buf[kExactPrecision + 32];
  auto res = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific, precision);
  digits->clear();
  const char* p = buf;
  for (; p < res.ptr && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') digits->push_back(*p);
  ++p;  // 'e'
  bool minus = *p == '-';
  ++p;  // sign
  int e = 0;
  for (; p < res.ptr; ++p) e = e * 10 + (*p - '0');
  *exponent = minus ? -e : e;
}

// The exact expansion of a (> 0, finite) cut after `keep` significant digits
// (or, with `fixed`, after `keep` decimals), rounded half away from zero.
// *point is the number of digits before the decimal point; empty digits mean
// the value rounded to zero.
std::string RoundedDigits(double a, bool fixed, int keep, int* point) {
  int precision = 40;
  std::string m;
  int exponent = 0;
  Scientific(a, precision, &m, &exponent);
  *point = exponent + 1;
  if (fixed) keep += *point;
  if (keep < 0) return std::string();
  keep = std::min(keep, kExactPrecision);
  if (keep + kGuardDigits > precision) {
    precision = std::min(keep + kGuardDigits, kExactPrecision);
    Scientific(a, precision, &m, &exponent);
  }
  if (precision < kExactPrecision && keep < static_cast<int>(m.size()) && m[keep] == '5' &&
      m.find_first_not_of('0', keep + 1) == std::string::npos)
    Scientific(a, kExactPrecision, &m, &exponent);

  std::string kept = m.substr(0, std::min<size_t>(keep, m.size()));
  if (keep < static_cast<int>(m.size()) && m[keep] >= '5') {
    int i = static_cast<int>(kept.size()) - 1;
    while (i >= 0 && kept[i] == '9') kept[i--] = '0';
    if (i >= 0) {
      kept[i]++;
    } else {
      // 9.99 -> 10.0: the carry lengthens the number by one place.
      kept = "1" + std::string(kept.empty() ? 0 : kept.size() - 1, '0');
      ++*point;
    }
  }
  return kept;
}

// digits x 10^(point - digits' length), read back the way atof would.
double FromDigits(const std::string& digits, int point, bool negative) {
  if (digits.find_first_not_of('0') == std::string::npos) return 0.0;
  std::string text = digits + "e" + std::to_string(point - static_cast<int>(digits.size()));
  double v = 0.0;
  std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::scientific);
  return negative ? -v : v;
}

double ReadBack(const std::string& text) {
  double v = 0.0;
  std::from_chars(text.data(), text.data() + text.size(), v);
  return v;
}

using Units = __int128;  // a price in units of its tenth decimal

Units Pow10(int n) {
  Units u = 1;
  while (n-- > 0) u *= 10;
  return u;
}

// |v| as a count of 1e-10 units, from its ten-decimal text.
Units ToUnits(double v) {
  Units u = 0;
  for (char c : FixedText(std::fabs(v), kPriceTextDecimals))
    if (c >= '0' && c <= '9') u = u * 10 + (c - '0');
  return u;
}

double FromUnits(Units u, bool negative) {
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(u % 10)));
    u /= 10;
  } while (u > 0);
  return FromDigits(digits, static_cast<int>(digits.size()) - kPriceTextDecimals, negative);
}

// Prices far beyond any ten-decimal text are left as they are.
bool PriceFits(double v) { return std::isfinite(v) && std::fabs(v) < 1e20; }

int PriceDecimals() { return std::clamp(g_price_decimals, 0, kMaxPriceDecimals); }

}  // namespace

void SetCompanyPriceDecimals(int n) { g_price_decimals = n; }
int GetCompanyPriceDecimals() { return g_price_decimals; }
void SetCompanyQuantityDecimals(int n) { g_quantity_decimals = n; }
int GetCompanyQuantityDecimals() { return g_quantity_decimals; }
void SetCompanyFactorDecimals(int n) { g_factor_decimals = n; }
int GetCompanyFactorDecimals() { return g_factor_decimals; }

std::string EcvtDigits(double v, int count, int* point, int* negative) {
  count = std::clamp(count, 1, 400);
  *negative = std::signbit(v) ? 1 : 0;
  *point = 0;
  if (v == 0.0 || !std::isfinite(v)) return std::string(static_cast<size_t>(count), '0');
  std::string digits = RoundedDigits(std::fabs(v), false, count, point);
  digits.resize(static_cast<size_t>(count), '0');
  return digits;
}

std::string FixedText(double v, int n) {
  n = std::clamp(n, 0, 400);
  std::string text = std::signbit(v) ? "-" : "";
  int point = 0;
  std::string digits;
  if (v != 0.0 && std::isfinite(v)) digits = RoundedDigits(std::fabs(v), true, n, &point);
  // Pad so that there is at least one digit before the point and n after.
  if (point < 1) {
    digits.insert(0, static_cast<size_t>(1 - point), '0');
    point = 1;
  }
  if (static_cast<int>(digits.size()) < point + n) digits.resize(static_cast<size_t>(point + n), '0');
  text += digits.substr(0, static_cast<size_t>(point));
  if (n > 0) text += "." + digits.substr(static_cast<size_t>(point), static_cast<size_t>(n));
  return text;
}

// A whole number below 10^14 has an exact 14-digit form: rounding it to
// n >= 0 decimals, its sign and its comparisons need no digits.
static bool WholeAndShort(double v) { return v == std::trunc(v) && std::fabs(v) < 1e14; }

void RoundToDecimals(double* v, int n) {
  if (!std::isfinite(*v)) return;
  if (n >= 0 && WholeAndShort(*v)) {
    if (*v == 0.0) *v = 0.0;  // no negative zero, as below
    return;
  }
  // The value's 14-digit form: its 15-digit decimal form with the last digit
  // dropped. 1.005 (1.00499999999999989...) thus reads 1.0050000000000 and
  // rounds to 1.01, while a digit past the fourteenth never rounds: the 15th
  // of 123456789012.345 is lost, which gives ...012.34.
  int point = 0, negative = 0;
  std::string digits = EcvtDigits(*v, 15, &point, &negative);
  digits.pop_back();
  if (digits.find_first_not_of('0') == std::string::npos) {
    *v = 0.0;
    return;
  }
  // Below 1: too many zeros after the point to reach the n-th decimal.
  if (point <= 0) {
    int zeros = -point;
    if (zeros > n || (zeros == n && digits[0] < '5')) {
      *v = 0.0;
      return;
    }
  }
  int keep = point + n;
  if (keep < 0) {
    *v = 0.0;
    return;
  }
  std::string kept = digits;
  if (keep < static_cast<int>(digits.size())) {
    kept = digits.substr(0, static_cast<size_t>(keep));
    if (digits[static_cast<size_t>(keep)] >= '5') {
      int i = keep - 1;
      while (i >= 0 && kept[i] == '9') kept[i--] = '0';
      if (i >= 0) {
        kept[i]++;
      } else {
        kept.insert(kept.begin(), '1');
        ++point;
      }
    }
  }
  *v = FromDigits(kept, point, negative != 0);
}

void RoundAmount(double* v) { RoundToDecimals(v, 2); }

double RoundedAmount(double v) {
  RoundAmount(&v);
  return v;
}

void AssignAmount(FIELD4* f, double v) { f4assignDouble(f, RoundedAmount(v)); }

void RoundQuantity(double* v) { RoundToDecimals(v, g_quantity_decimals); }

void RoundUpPrice(double* v) {
  if (!PriceFits(*v)) return;
  Units units = ToUnits(*v);
  Units unit = Pow10(kPriceTextDecimals - PriceDecimals());
  if (units % unit != 0) units += unit;
  units -= units % unit;
  *v = FromUnits(units, *v < 0);
}

double RoundPriceToStep(double price, double step, int mode) {
  if (!PriceFits(price) || !PriceFits(step)) return price;
  // Prices are rounded on their magnitude, in exact units of their
  // ten-decimal text, so that 0.3 is three steps of 0.1.
  Units units = ToUnits(price);
  if (step > 0.0001) {
    Units step_units = ToUnits(step);
    // The step's first digit ("0" for steps below 1) sets the place from
    // which the price is cut into a base and a remainder.
    Units place = Pow10(kPriceTextDecimals);
    while (place * 10 <= step_units) place *= 10;
    Units modulus = place * 10;
    Units remainder = units % modulus;
    Units base = units - remainder;
    Units rest = remainder % step_units;
    Units result = base + (remainder - rest);
    if ((mode == 1 && rest > 0) || (mode == 2 && rest * 2 > step_units)) result += step_units;
    return FromUnits(result, price < 0);
  }
  // Adding half a unit and cutting is what both "up" and "nearest" do here.
  Units unit = Pow10(kPriceTextDecimals - PriceDecimals());
  if (mode == 1 || mode == 2) units += unit / 2;
  units -= units % unit;
  return FromUnits(units, price < 0);
}

int GetRoundedSign(const double* v, int n) {
  if (n >= 0 && WholeAndShort(*v)) return *v > 0 ? 1 : *v < 0 ? -1 : 0;
  int point = 0, negative = 0;
  std::string digits = EcvtDigits(*v, 15, &point, &negative);
  if (digits.find_first_not_of('0') == std::string::npos) return 0;
  if (point < -n || (point == -n && digits[0] < '5')) return 0;
  return negative ? -1 : 1;
}

int GetAmountSign(const double* v) { return GetRoundedSign(v, 2); }

int QuantitySign(double q) { return GetRoundedSign(&q, g_quantity_decimals); }

int CompareRounded(const double* a, const double* b, int n) {
  if (n >= 0 && WholeAndShort(*a) && WholeAndShort(*b)) return *a < *b ? -1 : (*a > *b ? 1 : 0);
  double ra = ReadBack(FixedText(*a, n));
  double rb = ReadBack(FixedText(*b, n));
  return ra < rb ? -1 : (ra > rb ? 1 : 0);
}

int CompareAmounts(double a, double b) { return CompareRounded(&a, &b, 2); }

int CompareQuantities(double a, double b) { return CompareRounded(&a, &b, g_quantity_decimals); }

double DivideOrZero(double a, double b) { return GetRoundedSign(&b, 3) == 0 ? 0.0 : a / b; }

double ComputeUnitPrice(double amount, double qty) {
  if (GetRoundedSign(&qty, 4) == 0) return 0.0;
  double price = std::fabs(amount / qty);
  RoundToDecimals(&price, g_price_decimals);
  return price;
}

void ForceCNumericLocale() { std::setlocale(LC_NUMERIC, "C"); }
