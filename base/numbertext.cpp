// Number texts with thousands separators (see numbertext.h).
#include "base/numbertext.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "base/rounding.h"

// Lays out a number as fixed-point text in a field of given width, and strips the separators again
// for reading back. The value goes through FixedText once, its digits are split at a computed
// point, and separators are added from the point leftwards while the width lasts. 1234567.89 gives
// "1,234,567.89" in width 12, but "1234,567.89" in width 11. StripCommas undoes the grouping and
// leaves the padding blanks.
char* FormatGroupedNumber(char* out, double value, int width, int decimals) {
  decimals = std::clamp(decimals, 0, 40);
  // The fixed-point digits of the value without leading zeros, and where
  // the point stands among them (negative: zeros between point and digits).
  const std::string fixed = FixedText(std::fabs(value), decimals);
  std::string all;
  for (char c : fixed)
    if (c != '.') all.push_back(c);
  int point = static_cast<int>(all.size()) - decimals;
  const size_t first = all.find_first_not_of('0');
  std::string digits = first == std::string::npos ? std::string() : all.substr(first);
  // Each leading zero dropped moves the point left: 0.05 with 2 decimals has the digits "5" and
  // point -1, so one zero goes back in front.
  point -= static_cast<int>(first == std::string::npos ? all.size() : first);

  if (static_cast<int>(digits.size()) > width) {
    // A negative width would become a huge size in memset.
    const int n = std::max(width, 0);
    std::memset(out, '*', static_cast<size_t>(n));
    out[n] = '\0';
    return out;
  }

  std::string integer = point > 0 ? digits.substr(0, static_cast<size_t>(point)) : "0";
  std::string fraction;
  if (decimals > 0) {
    fraction =
        point >= 0 ? digits.substr(static_cast<size_t>(point)) : std::string(static_cast<size_t>(-point), '0') + digits;
    fraction.resize(static_cast<size_t>(decimals), '0');
  }
  // A value that shows as zero carries no sign.
  const bool minus = std::signbit(value) && !digits.empty();

  int length = static_cast<int>(integer.size()) + (decimals > 0 ? decimals + 1 : 0) + (minus ? 1 : 0);
  std::string grouped;
  int run = 0;
  for (size_t i = integer.size(); i-- > 0;) {
    if (run == 3) {
      // length counts sign and decimals too, so they take room before separators do.
      if (length + 1 > width) {
        grouped.insert(0, integer.substr(0, i + 1));
        break;
      }
      grouped.insert(grouped.begin(), ',');
      ++length;
      run = 0;
    }
    grouped.insert(grouped.begin(), integer[i]);
    ++run;
  }

  std::string text = (minus ? "-" : "") + grouped + (decimals > 0 ? "." + fraction : "");
  if (static_cast<int>(text.size()) < width) text.insert(0, static_cast<size_t>(width) - text.size(), ' ');
  std::memcpy(out, text.c_str(), text.size() + 1);
  return out;
}

char* StripCommas(char* text) {
  char* to = text;
  // The write position never passes the read position, so one buffer serves both.
  for (const char* from = text; *from; ++from)
    if (*from != ',') *to++ = *from;
  *to = '\0';
  return text;
}
