// Discount texts and the VAT-type check of the trading screens.
#include "base/discount.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/messages.h"
#include "base/rounding.h"

namespace {

constexpr int kMaxPercentages = 5;

// The field's characters: the first width, or up to a zero byte.
std::string FieldText(const char* text, int width) {
  std::string s;
  for (int i = 0; i < width && text[i] != '\0'; ++i) s.push_back(text[i]);
  return s;
}

bool IsChain(const std::string& s) { return s.find_first_of("+%") != std::string::npos; }

// A number at the start of s after blanks, as atof reads it but without the
// locale; false when there is none (or it is not finite).
bool ReadNumber(std::string_view s, double* value) {
  size_t i = s.find_first_not_of(" \t");
  if (i == std::string_view::npos) return false;
  s.remove_prefix(i);
  bool negative = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  double v = 0.0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || !std::isfinite(v)) return false;
  *value = negative ? -v : v;
  return true;
}

// Up to five percentages separated by '+'; an empty or unreadable one is
// absent and left out.
std::vector<double> ReadPercentages(const std::string& s) {
  std::vector<double> out;
  size_t begin = 0;
  for (int k = 0; k < kMaxPercentages && begin <= s.size(); ++k) {
    size_t plus = s.find('+', begin);
    size_t stop = plus == std::string::npos ? s.size() : plus;
    double p = 0.0;
    if (ReadNumber(std::string_view(s).substr(begin, stop - begin), &p)) out.push_back(p);
    if (plus == std::string::npos) break;
    begin = plus + 1;
  }
  return out;
}

// p printed "%.2f" and read back, and that text without trailing zeros and
// point.
struct Percentage {
  double value;
  std::string text;
};

Percentage PercentAtTwoDecimals(double p) {
  Percentage out{0.0, FixedText(p, 2)};
  ReadNumber(out.text, &out.value);
  if (out.value == 0.0) {
    out.text = std::string(1, '0');  // no "-0"
    return out;
  }
  out.text.erase(out.text.find_last_not_of('0') + 1);
  if (out.text.back() == '.') out.text.pop_back();
  return out;
}

// The leading percentages whose joined text, with the closing '%', fits in
// the limit; the text comes back with its '%' (empty when none fits).
std::vector<double> FittingChain(const std::vector<double>& percentages, int limit, std::string* text) {
  std::vector<double> kept;
  std::string joined;
  for (double p : percentages) {
    Percentage printed = PercentAtTwoDecimals(p);
    std::string candidate = joined.empty() ? printed.text : joined + "+" + printed.text;
    if (static_cast<int>(candidate.size()) + 1 > limit) break;
    joined = candidate;
    kept.push_back(printed.value);
  }
  *text = joined.empty() ? joined : joined + "%";
  return kept;
}

// An amount above zero at the most decimals (two down to none) that fit the
// width; false when it is not above zero or cannot be shown at all.
bool AmountText(double typed, int width, double* amount, std::string* text) {
  for (int decimals = 2; decimals >= 0; --decimals) {
    double v = typed;
    RoundToDecimals(&v, decimals);
    if (GetRoundedSign(&v, decimals) <= 0) return false;
    std::string t = FixedText(v, decimals);
    if (static_cast<int>(t.size()) <= width) {
      *amount = v;
      *text = t;
      return true;
    }
  }
  return false;
}

// Blanks with the text right-aligned, and a zero byte after the width.
void WriteField(char* field, int width, const std::string& text) {
  std::memset(field, ' ', width);
  size_t n = std::min(text.size(), static_cast<size_t>(width));
  std::memcpy(field + width - n, text.data() + text.size() - n, n);
  field[width] = '\0';
}

int ChainLimit(int width) { return std::min(width, kDiscountTextMax); }

}  // namespace

int ApplyDiscountText(char* text, int width, double amount, double* discount) {
  if (width < 0) width = 0;
  std::string typed = FieldText(text, width);
  std::string normal;
  if (!IsChain(typed)) {
    double v = 0.0;
    double shown = 0.0;
    *discount = 0.0;
    if (ReadNumber(typed, &v) && AmountText(v, width, &shown, &normal)) *discount = shown;
    WriteField(text, width, normal);
    return 1;
  }
  std::vector<double> kept = FittingChain(ReadPercentages(typed), ChainLimit(width), &normal);
  double running = amount;
  for (double p : kept) running -= running * p / 100.0;
  double d = amount - running;
  RoundAmount(&d);
  *discount = d;
  WriteField(text, width, normal);
  return 1;
}

int ApplyLineDiscountText(char* text, int width, double net, double* gross) {
  if (width < 0) width = 0;
  std::string typed = FieldText(text, width);
  std::string normal;
  if (!IsChain(typed)) {
    double v = 0.0;
    double shown = 0.0;
    *gross = net;
    if (ReadNumber(typed, &v) && AmountText(v, width, &shown, &normal)) *gross = net + shown;
    WriteField(text, width, normal);
    return 1;
  }
  std::vector<double> usable;
  for (double p : ReadPercentages(typed)) {
    double printed = PercentAtTwoDecimals(p).value;
    if (printed >= 100.0) {
      // A full discount cannot be taken back from the net: refused, the
      // typed text left for the user to correct.
      *gross = net;
      ShowErrorBox(kMsgFullLineDiscount);
      return 0;
    }
    if (printed > 0.0) usable.push_back(printed);
  }
  // Every percentage that fits the field's own width is kept.
  std::vector<double> kept = FittingChain(usable, width, &normal);
  double running = net;
  for (auto p = kept.rbegin(); p != kept.rend(); ++p) running = running * 100.0 / (100.0 - *p);
  RoundAmount(&running);
  *gross = running;
  WriteField(text, width, normal);
  return 1;
}

int v_disc(char* value, int width) {
  double discount = 0.0;
  ApplyDiscountText(value, width, 0.0, &discount);
  return 1;
}

int v_flgvat(const char* value) {
  if (value != nullptr && (value[0] == '0' || value[0] == '1' || value[0] == '2')) return 1;
  ShowErrorBox(kMsgBadVatType);
  return 0;
}
