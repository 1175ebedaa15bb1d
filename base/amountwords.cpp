// Amounts in words, Thai and English (see amountwords.h). The amount is
// first printed with two decimals, so words and printed figures always agree
// on the rounding.
#include "base/amountwords.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "base/rounding.h"

namespace {

// Thai words by code, code page 874.
const char* const kThaiWords[] = {
    "",
    "\xcb\xb9\xd6\xe8\xa7",  // 1 หนึ่ง
    "\xca\xcd\xa7",          // 2 สอง
    "\xca\xd2\xc1",          // 3 สาม
    "\xca\xd5\xe8",          // 4 สี่
    "\xcb\xe9\xd2",          // 5 ห้า
    "\xcb\xa1",              // 6 หก
    "\xe0\xa8\xe7\xb4",      // 7 เจ็ด
    "\xe1\xbb\xb4",          // 8 แปด
    "\xe0\xa1\xe9\xd2",      // 9 เก้า
    "\xc5\xe9\xd2\xb9",      // 10 ล้าน
    "\xca\xd4\xba",          // 11 สิบ
    "\xc3\xe9\xcd\xc2",      // 12 ร้อย
    "\xbe\xd1\xb9",          // 13 พัน
    "\xcb\xc1\xd7\xe8\xb9",  // 14 หมื่น
    "\xe1\xca\xb9",          // 15 แสน
    "\xe0\xcd\xe7\xb4",      // 16 เอ็ด
    "",                      // 17 the one of "ten" is not said
    "\xc2\xd5\xe8",          // 18 ยี่
};
// The place word for a digit is kCodeMillion plus its place, so codes 10 to 15 must stay
// consecutive and in step with kThaiWords: place 0 gives million, place 1 ten, place 5 hundred
// thousand.
constexpr char kCodeMillion = 10;
constexpr char kCodeTen = 11;
constexpr char kCodeOneAfterTen = 16;
// A code of its own rather than 0, because a zero byte would end the code list; its entry in
// kThaiWords is empty.
constexpr char kCodeSilentOne = 17;
constexpr char kCodeTwoOfTwenty = 18;

constexpr char kBaht[] = "\xba\xd2\xb7";                  // บาท
constexpr char kSatang[] = "\xca\xb5\xd2\xa7\xa4\xec";    // สตางค์
constexpr char kExactly[] = "\xb6\xe9\xc7\xb9";           // ถ้วน
constexpr char kNothing[] = "--";

// Each word carries its trailing blank and entry 0 is empty, so words are joined without
// separators and a zero digit adds nothing.
const char* const kEnglishOnes[] = {
    "",          "ONE ",     "TWO ",     "THREE ",     "FOUR ",     "FIVE ",    "SIX ",
    "SEVEN ",    "EIGHT ",   "NINE ",    "TEN ",       "ELEVEN ",   "TWELVE ",  "THIRTEEN ",
    "FOURTEEN ", "FIFTEEN ", "SIXTEEN ", "SEVENTEEN ", "EIGHTEEN ", "NINETEEN "};
const char* const kEnglishTens[] = {"",       "TEN ",   "TWENTY ",  "THIRTY ", "FORTY ",
                                    "FIFTY ", "SIXTY ", "SEVENTY ", "EIGHTY ", "NINETY "};

int DigitValue(char c) { return c >= '0' && c <= '9' ? c - '0' : 0; }

// |amount| with two decimals, split at the point; non-numbers count as 0.
void SplitAmount(double amount, std::string* whole, std::string* cents) {
  // The sign is dropped here, so -5.00 and 5.00 read alike.
  std::string print = std::isfinite(amount) ? FixedText(std::fabs(amount), 2) : "0.00";
  size_t point = print.find('.');
  *whole = print.substr(0, point);
  *cents = print.substr(point + 1);
}

std::string ThaiWordsOfDigits(const std::string& digits) {
  // A digit yields at most two codes, its word and its place, and the list needs a closing zero.
  std::string codes(digits.size() * 2 + 1, '\0');
  SpellThaiDigits(codes.data(), digits.data(), static_cast<int>(digits.size()));
  std::string words;
  for (const char* c = codes.c_str(); *c != '\0'; ++c) words += kThaiWords[static_cast<int>(*c)];
  return words;
}

void AppendTwoDigitWords(std::string* out, int tens, int ones) {
  int n = tens * 10 + ones;
  // Up to 19 the number has one word of its own (1 and 5 give "FIFTEEN "); from 20 it is put
  // together, 4 and 2 giving "FORTY TWO ".
  if (n > 19) {
    *out += kEnglishTens[tens];
    *out += kEnglishOnes[ones];
  } else {
    *out += kEnglishOnes[n];
  }
}

void AppendGroupWords(std::string* out, const char* digits) {
  int hundreds = DigitValue(digits[0]);
  if (hundreds >= 1) {
    *out += kEnglishOnes[hundreds];
    *out += "HUNDRED ";
  }
  AppendTwoDigitWords(out, DigitValue(digits[1]), DigitValue(digits[2]));
}

char* CopyOut(char* out, const std::string& text) {
  size_t n = std::min(text.size(), static_cast<size_t>(kAmountWordsSize - 1));
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
  return out;
}

}  // namespace

// Works from left to right, writing a digit's word and then its place: "121" becomes 1, 12, 18,
// 11, 16. The codes can outgrow the digits already read, so the two buffers must not overlap. With
// n of 0 the list is just its closing zero.
char* SpellThaiDigits(char* codes, const char* digits, int n) {
  if (codes == nullptr) return codes;
  int k = 0;
  for (int i = 0; i < n; ++i) {
    int digit = DigitValue(digits[i]);
    // Places repeat every six digits: in "1000000" the first digit has place 0 again, and being
    // short of the end it is followed by the million code.
    int place = (n - i - 1) % 6;  // 0 ones ... 5 hundred thousands of a six-digit group
    char word = 0;
    if (digit != 0) {
      if (place == 1)
        word = digit == 1 ? kCodeSilentOne : digit == 2 ? kCodeTwoOfTwenty : static_cast<char>(digit);
      else if (place == 0 && digit == 1)
        word = k > 0 && codes[k - 1] == kCodeTen ? kCodeOneAfterTen : 1;
      else
        word = static_cast<char>(digit);
    }
    if (word != 0) codes[k++] = word;
    // Millions are marked even when their ones digit is 0.
    if (i < n - 1 && (digit != 0 || place == 0)) codes[k++] = static_cast<char>(kCodeMillion + place);
  }
  codes[k] = '\0';
  return codes;
}

char* FormatBahtText(char* out, double amount) {
  if (out == nullptr) return out;
  std::string whole, cents;
  SplitAmount(amount, &whole, &cents);
  std::string text;
  if (whole != "0") {
    std::string words = ThaiWordsOfDigits(whole);
    if (!words.empty()) text = words + kBaht;
  }
  // Cents of "00" give no codes and so an empty text, which selects the closing word: 5.00 ends in
  // kExactly, 0.00 is kNothing alone.
  std::string satang = ThaiWordsOfDigits(cents);
  if (!satang.empty())
    text += satang + kSatang;
  else
    text += text.empty() ? kNothing : kExactly;
  return CopyOut(out, text);
}

char* FormatAmountWords(char* out, double amount, const char* unitWord, const char* centsWord) {
  if (out == nullptr) return out;
  if (unitWord == nullptr) unitWord = "";
  if (centsWord == nullptr) centsWord = "";
  std::string whole, cents;
  SplitAmount(amount, &whole, &cents);
  // Zero as printed: an amount below half a cent is zero too.
  if (whole == "0" && cents == "00") return CopyOut(out, std::string("ZERO ") + unitWord);

  std::string text;
  if (whole != "0") {
    // Zeros on the left fill the first group of three: "1234" becomes "001234". The outer
    // remainder adds none when the length is already a multiple of three.
    whole.insert(0, (3 - whole.size() % 3) % 3, '0');
    int groups = static_cast<int>(whole.size() / 3);
    for (int g = 0; g < groups; ++g) {
      int remaining = groups - g;  // this group included
      const char* group = whole.c_str() + 3 * g;
      bool nonzero = std::strncmp(group, "000", 3) != 0;
      if (nonzero) AppendGroupWords(&text, group);
      // Odd counts are millions, even ones thousands: the fourth group reads
      // "THOUSAND MILLION".
      if (remaining > 1) {
        // "MILLION " is added even after a 000 group, since higher groups may still need it:
        // 1,000,000,000 reads "ONE THOUSAND " from the first group and "MILLION " from the empty
        // second.
        if (remaining % 2 == 1)
          text += "MILLION ";
        else if (nonzero)
          text += "THOUSAND ";
      }
    }
    text += unitWord;
    if (*unitWord != '\0') text += ' ';
  }
  // Tested before the "00" case, so a fraction is printed for whole amounts too, as "AND 00/100".
  if (centsWord[0] == '/') {
    text += "AND " + cents + centsWord;
  } else if (cents == "00") {
    text += "ONLY";
  } else {
    text += "AND ";
    AppendTwoDigitWords(&text, DigitValue(cents[0]), DigitValue(cents[1]));
    text += centsWord;
  }
  return CopyOut(out, text);
}

// The caller's buffer must have room for the added words and the zero byte. Fewer than three
// characters are filled with zeros on the right, so "12" reads as 120.
void AppendHundredWords(char* out, const char* threeDigits, int last) {
  if (out == nullptr || threeDigits == nullptr) return;
  char digits[3] = {'0', '0', '0'};
  for (int i = 0; i < 3 && threeDigits[i] != '\0'; ++i) digits[i] = threeDigits[i];
  std::string words;
  AppendGroupWords(&words, digits);
  std::strcat(out, words.c_str());
}
