// Numbers as the tables store them: right-aligned decimal texts.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/internal.h"

namespace xb {

void formatNumber(double v, int len, int dec, char* out) {
  if (len <= 0) return;
  if (dec < 0) dec = 0;
  if (!std::isfinite(v) || dec > 300) {
    std::memset(out, '*', static_cast<size_t>(len));
    return;
  }
  // A whole number below 10^15 is its own 15-digit form: its digits and
  // dec zeros, without the detour through the decimal expansion (most
  // quantities and many amounts are whole).
  if (v == std::trunc(v) && std::fabs(v) < 1e15) {
    char text[48];
    char* t = text;
    unsigned long long whole = static_cast<unsigned long long>(std::fabs(v));
    if (v < 0) *t++ = '-';  // -0.0 is 0 and shows no sign
    char rev[20];
    int n = 0;
    do {
      rev[n++] = static_cast<char>('0' + whole % 10);
      whole /= 10;
    } while (whole != 0);
    while (n > 0) *t++ = rev[--n];
    size_t size = static_cast<size_t>(t - text);
    size_t total = size + (dec > 0 ? static_cast<size_t>(dec) + 1 : 0);
    if (total > static_cast<size_t>(len)) {
      std::memset(out, '*', static_cast<size_t>(len));
      return;
    }
    size_t pad = static_cast<size_t>(len) - total;
    std::memset(out, ' ', pad);
    std::memcpy(out + pad, text, size);
    if (dec > 0) {
      out[pad + size] = '.';
      std::memset(out + pad + size + 1, '0', static_cast<size_t>(dec));
    }
    return;
  }
  // Round half away from zero on the value's 15-digit decimal form, so that
  // 1.005 (stored as 1.00499999...) becomes 1.01 as a clerk expects.
  char sci[40];
  std::snprintf(sci, sizeof sci, "%.14e", std::fabs(v));
  std::string mant;
  for (const char* p = sci; *p && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') mant += *p;
  int exp10 = std::atoi(std::strchr(sci, 'e') + 1);
  // The digits of round(|v| * 10^dec): the mantissa digits up to the dec-th
  // decimal, rounded on the next one.
  long keep = static_cast<long>(exp10) + 1 + dec;
  std::string digits;
  if (keep >= static_cast<long>(mant.size())) {
    digits = mant + std::string(static_cast<size_t>(keep) - mant.size(), '0');
  } else if (keep >= 0) {
    digits = mant.substr(0, static_cast<size_t>(keep));
    if (mant[static_cast<size_t>(keep)] >= '5') {
      long i = static_cast<long>(digits.size()) - 1;
      while (i >= 0 && digits[static_cast<size_t>(i)] == '9') digits[static_cast<size_t>(i--)] = '0';
      if (i >= 0)
        digits[static_cast<size_t>(i)]++;
      else
        digits.insert(digits.begin(), '1');
    }
  }
  size_t nz = digits.find_first_not_of('0');
  digits = nz == std::string::npos ? std::string() : digits.substr(nz);
  bool negative = std::signbit(v) && !digits.empty();  // no "-0"
  if (digits.size() < static_cast<size_t>(dec) + 1)
    digits.insert(0, static_cast<size_t>(dec) + 1 - digits.size(), '0');
  std::string text = negative ? "-" : "";
  text += digits.substr(0, digits.size() - static_cast<size_t>(dec));
  if (dec > 0) text += "." + digits.substr(digits.size() - static_cast<size_t>(dec));
  if (text.size() > static_cast<size_t>(len)) {
    std::memset(out, '*', static_cast<size_t>(len));
    return;
  }
  size_t pad = static_cast<size_t>(len) - text.size();
  std::memset(out, ' ', pad);
  std::memcpy(out + pad, text.data(), text.size());
}

namespace {

// The digits gathered into a buffer, then the exact division below or
// strtod.
double parseGathered(const char* text, size_t len) {
  size_t i = 0;
  while (i < len && (text[i] == ' ' || text[i] == '\t')) ++i;
  char buf[80];
  size_t n = 0;
  if (i < len && (text[i] == '-' || text[i] == '+')) buf[n++] = text[i++];
  bool point = false;
  bool any = false;
  while (i < len && n + 1 < sizeof buf) {
    char c = text[i];
    if (c >= '0' && c <= '9') {
      any = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
    buf[n++] = c;
    ++i;
  }
  if (!any) return 0.0;
  // Up to 15 digits in all: the digits as a whole number (exact) divided by
  // the power of ten of the decimals (exact up to 10^22) is one correctly
  // rounded division, the double strtod reads.
  {
    static const double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    size_t k = 0;
    bool negative = false;
    if (buf[0] == '-' || buf[0] == '+') negative = buf[k++] == '-';
    long long whole = 0;
    int digits = 0, decimals = 0;
    bool after = false;
    for (; k < n; ++k) {
      if (buf[k] == '.') {
        after = true;
        continue;
      }
      whole = whole * 10 + (buf[k] - '0');
      if (whole != 0 && ++digits > 15) break;
      if (after) ++decimals;
    }
    if (k == n && decimals <= 22) {
      double v = static_cast<double>(whole) / kPow10[decimals];
      return negative ? -v : v;
    }
  }
  buf[n] = 0;
  return std::strtod(buf, nullptr);
}

}  // namespace

// The usual field (up to 15 digits that count, a few decimals) in one pass
// over the text; anything else as parseGathered reads it.
double parseNumber(const char* text, size_t len) {
  static const double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                  1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  size_t i = 0;
  while (i < len && (text[i] == ' ' || text[i] == '\t')) ++i;
  const size_t start = i;
  bool negative = false;
  if (i < len && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  long long whole = 0;
  int digits = 0, decimals = 0;
  bool point = false, any = false;
  for (; i < len; ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      any = true;
      whole = whole * 10 + (c - '0');
      if (whole != 0 && ++digits > 15) return parseGathered(text, len);
      if (point) ++decimals;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  // parseGathered's buffer holds 79 characters.
  if (i - start > 79 || decimals > 22) return parseGathered(text, len);
  if (!any) return 0.0;
  const double v = static_cast<double>(whole) / kPow10[decimals];
  return negative ? -v : v;
}

}  // namespace xb
