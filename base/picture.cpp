// Character and numeric pictures (see picture.h).
#include "base/picture.h"

#include <cmath>
#include <cstring>
#include <string>

#include "base/rounding.h"
#include "base/textutil.h"

namespace {

// Prints texts and amounts through pictures, one picture character per output position. Texts run
// left to right in ApplyPicture. FormatNumber first makes a right-aligned plain print of the
// rounded value, then walks picture and print from the right, so digits meet their places from the
// last decimal upwards. What finds no place turns the whole field into '*'.
bool IsDigitPosition(char c) { return c == '9' || c == 'Z' || c == 'z' || c == '0' || c == '*'; }

// Positions that take something of the print; every other picture character
// is written as it stands.
bool TakesPrint(char c) { return IsDigitPosition(c) || c == ',' || c == '.' || c == '('; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

void Fill(char* out, int width, char c) {
  std::memset(out, c, static_cast<size_t>(width));
  out[width] = '\0';
}

// A number with more integer digits than the picture has places for takes
// the ',' positions, from the left, as digit places.
void GiveWaySeparators(std::string* pic, const std::string& print) {
  // 1234567.89 in "999,999.99" has 7 digits for 6 places, so the ',' becomes a '9' and the number
  // still fits.
  int digits = 0;
  for (char c : print) {
    if (c == '.') break;
    if (IsDigit(c)) ++digits;
  }
  int places = 0;
  for (char c : *pic) {
    if (c == '.') break;
    if (c == '9' || c == 'Z' || c == 'z' || c == '*') ++places;
  }
  int excess = digits - places;
  // Starts at 1 because a ',' takes the kind of its left neighbour.
  for (size_t i = 1; i < pic->size() && excess > 0; ++i) {
    if ((*pic)[i] == '.') break;
    if ((*pic)[i] == ',') {
      (*pic)[i] = (*pic)[i - 1];
      --excess;
    }
  }
}

}  // namespace

char* ApplyPicture(char* dst, const char* src, const char* picture) {
  if (dst == nullptr) return dst;
  if (src == nullptr) src = "";
  if (picture == nullptr) {
    // memmove allows dst and src to overlap.
    std::memmove(dst, src, std::strlen(src) + 1);
    return dst;
  }
  char* out = dst;
  for (const char* p = picture; *p != '\0' && *src != '\0'; ++p) {
    if (*p == 'X' || *p == 'x') {
      *out++ = *src++;
    } else if (*p == '!') {
      char c = *src++;
      *out++ = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    } else {
      *out++ = *p;
    }
  }
  *out = '\0';
  return dst;
}

// The width counts separators and sign positions too: "ZZ9.99-" gives 7 and 2. Either result
// pointer may be null.
void GetPictureSize(char* picture, int* width, int* decimals) {
  int w = 0, d = 0;
  if (picture != nullptr) {
    TrimString(picture);
    w = static_cast<int>(std::strlen(picture));
    if (const char* point = std::strchr(picture, '.'))
      for (const char* p = point + 1; *p != '\0'; ++p)
        if (*p == '9' || *p == 'Z' || *p == 'z') ++d;
  }
  if (width != nullptr) *width = w;
  if (decimals != nullptr) *decimals = d;
}

char* FormatNumber(char* out, double value, const char* picture, int width, int decimals) {
  if (out == nullptr) return out;
  std::string pic;
  if (picture != nullptr) {
    pic = picture;
    GetPictureSize(pic.data(), &width, &decimals);
    // The trim shortened the characters in place, but the string still has its old size; without
    // this the stale tail would count as picture.
    pic.resize(static_cast<size_t>(width));
  }
  // An empty picture also lands here and prints plainly in the default width.
  if (width < 1) {
    width = 15;
    decimals = 2;
  }
  if (decimals < 0) decimals = 0;
  if (!std::isfinite(value)) {
    Fill(out, width, '*');
    return out;
  }

  // Rounding first also turns -0.004 into 0, so the print never shows a
  // negative zero.
  double rounded = value;
  RoundToDecimals(&rounded, decimals);
  std::string print = FixedText(rounded, decimals);
  if (static_cast<int>(print.size()) > width) {
    Fill(out, width, '*');
    return out;
  }
  print.insert(0, static_cast<size_t>(width) - print.size(), ' ');
  if (pic.empty()) {
    std::memcpy(out, print.data(), print.size() + 1);
    return out;
  }

  GiveWaySeparators(&pic, print);
  Fill(out, width, ' ');
  int i = width - 1;  // picture and output position
  int j = width - 1;  // print position
  // The final position is kept for the sign, so the digits move one place left of the print: -5.25
  // in "ZZ9.99-" gives "  5.25-".
  bool sign_position = pic[i] == '-' || pic[i] == ')';
  bool paren_pending = false;
  if (sign_position) {
    size_t minus = print.find('-');
    if (minus != std::string::npos) {
      out[i] = pic[i];
      paren_pending = pic[i] == ')';
      print[minus] = ' ';
    }
    --i;
  }
  // Zero leaves the whole field blank when its last digit place is a 'Z' or '0'; "ZZ9.99" ends in
  // '9' and shows "0.00".
  if (rounded == 0.0 && i >= 0 && (pic[i] == 'Z' || pic[i] == 'z' || pic[i] == '0')) return out;

  auto only_blanks_left = [&] {
    for (int k = 0; k <= j; ++k)
      if (print[k] != ' ') return false;
    return true;
  };
  for (; i >= 0; --i) {
    char pc = pic[i];
    if (!TakesPrint(pc)) {
      out[i] = pc;
    } else if (only_blanks_left()) {
      // The opening parenthesis takes the first place left of the number: -5.25 in "ZZ9.99)" gives
      // " (5.25)".
      if (paren_pending) {
        out[i] = '(';
        paren_pending = false;
      } else if (pc == '*' || (i > 0 && pic[i - 1] == '*')) {
        // Looking one place left lets a ',' after a '*' be filled as well: 5 in "**,**9.99" gives
        // "*****5.00".
        out[i] = '*';
      } else if (pc == '0' || (i > 0 && pic[i - 1] == '0')) {
        out[i] = '0';
      } else {
        out[i] = ' ';
      }
    } else if (pc == '(') {
      Fill(out, width, '*');
      return out;
    } else if (print[j] == '-') {
      out[i] = print[j--];
    } else if (pc == ',') {
      out[i] = ',';  // the digit waits for the next place
    } else {
      out[i] = print[j--];
    }
  }
  // Print left over means lost digits or sign: -1234 in "9,999" has no place for its '-', so it
  // gives "*****".
  if (!only_blanks_left()) Fill(out, width, '*');
  return out;
}
