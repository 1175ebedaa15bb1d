// Amounts in words: the Thai place rules (เอ็ด, ยี่, the silent one of ten,
// ล้าน for every six digits), the English groups with unit and cents words,
// and the bound on the output.
#include "base/amountwords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct WordsCase {
  double amount;
  const char* thai;
  const char* english;  // with BAHT and STANG
};

// Thai texts are code page 874; each line carries its reading.
const WordsCase kWordsCases[] = {
    {1234.56,
     "\xcb\xb9\xd6\xe8\xa7\xbe\xd1\xb9\xca\xcd\xa7\xc3\xe9\xcd\xc2\xca\xd2\xc1\xca\xd4\xba\xca\xd5\xe8\xba\xd2\xb7"
     "\xcb\xe9\xd2\xca\xd4\xba\xcb\xa1\xca\xb5\xd2\xa7\xa4\xec",  // หนึ่งพันสองร้อยสามสิบสี่บาทห้าสิบหกสตางค์
     "ONE THOUSAND TWO HUNDRED THIRTY FOUR BAHT AND FIFTY SIX STANG"},
    {21.00, "\xc2\xd5\xe8\xca\xd4\xba\xe0\xcd\xe7\xb4\xba\xd2\xb7\xb6\xe9\xc7\xb9",  // ยี่สิบเอ็ดบาทถ้วน
     "TWENTY ONE BAHT ONLY"},
    {11.00, "\xca\xd4\xba\xe0\xcd\xe7\xb4\xba\xd2\xb7\xb6\xe9\xc7\xb9",  // สิบเอ็ดบาทถ้วน
     "ELEVEN BAHT ONLY"},
    {101.00,
     "\xcb\xb9\xd6\xe8\xa7\xc3\xe9\xcd\xc2\xcb\xb9\xd6\xe8\xa7\xba\xd2\xb7\xb6\xe9\xc7\xb9",  // หนึ่งร้อยหนึ่งบาทถ้วน
     "ONE HUNDRED ONE BAHT ONLY"},
    {10.00, "\xca\xd4\xba\xba\xd2\xb7\xb6\xe9\xc7\xb9",  // สิบบาทถ้วน
     "TEN BAHT ONLY"},
    {1000000.00, "\xcb\xb9\xd6\xe8\xa7\xc5\xe9\xd2\xb9\xba\xd2\xb7\xb6\xe9\xc7\xb9",  // หนึ่งล้านบาทถ้วน
     "ONE MILLION BAHT ONLY"},
    {0.50, "\xcb\xe9\xd2\xca\xd4\xba\xca\xb5\xd2\xa7\xa4\xec",  // ห้าสิบสตางค์
     "AND FIFTY STANG"},
    {0.00, "--", "ZERO BAHT"},
    {-5.00, "\xcb\xe9\xd2\xba\xd2\xb7\xb6\xe9\xc7\xb9",  // ห้าบาทถ้วน
     "FIVE BAHT ONLY"},
    {2000000.00, "\xca\xcd\xa7\xc5\xe9\xd2\xb9\xba\xd2\xb7\xb6\xe9\xc7\xb9",  // สองล้านบาทถ้วน
     "TWO MILLION BAHT ONLY"},
    // Satang alone, and the one that is เอ็ด only after a ten.
    {0.05, "\xcb\xe9\xd2\xca\xb5\xd2\xa7\xa4\xec",  // ห้าสตางค์
     "AND FIVE STANG"},
    {0.01, "\xcb\xb9\xd6\xe8\xa7\xca\xb5\xd2\xa7\xa4\xec",  // หนึ่งสตางค์
     "AND ONE STANG"},
    {0.11, "\xca\xd4\xba\xe0\xcd\xe7\xb4\xca\xb5\xd2\xa7\xa4\xec",  // สิบเอ็ดสตางค์
     "AND ELEVEN STANG"},
    {1.01, "\xcb\xb9\xd6\xe8\xa7\xba\xd2\xb7\xcb\xb9\xd6\xe8\xa7\xca\xb5\xd2\xa7\xa4\xec",  // หนึ่งบาทหนึ่งสตางค์
     "ONE BAHT AND ONE STANG"},
    {21.21,
     "\xc2\xd5\xe8\xca\xd4\xba\xe0\xcd\xe7\xb4\xba\xd2\xb7\xc2\xd5\xe8\xca\xd4\xba\xe0\xcd\xe7\xb4\xca\xb5\xd2\xa7\xa4"
     "\xec",  // ยี่สิบเอ็ดบาทยี่สิบเอ็ดสตางค์
     "TWENTY ONE BAHT AND TWENTY ONE STANG"},
    {115.00,
     "\xcb\xb9\xd6\xe8\xa7\xc3\xe9\xcd\xc2\xca\xd4\xba\xcb\xe9\xd2\xba\xd2\xb7\xb6\xe9\xc7\xb9",  // หนึ่งร้อยสิบห้าบาทถ้วน
     "ONE HUNDRED FIFTEEN BAHT ONLY"},
    {3000.30,
     "\xca\xd2\xc1\xbe\xd1\xb9\xba\xd2\xb7\xca\xd2\xc1\xca\xd4\xba\xca\xb5\xd2\xa7\xa4\xec",  // สามพันบาทสามสิบสตางค์
     "THREE THOUSAND BAHT AND THIRTY STANG"},
    {129786.00,
     "\xcb\xb9\xd6\xe8\xa7\xe1\xca\xb9\xca\xcd\xa7\xcb\xc1\xd7\xe8\xb9\xe0\xa1\xe9\xd2\xbe\xd1\xb9\xe0\xa8\xe7\xb4\xc3"
     "\xe9\xcd\xc2\xe1\xbb\xb4\xca\xd4\xba\xcb\xa1\xba\xd2\xb7\xb6\xe9\xc7\xb9",  // หนึ่งแสนสองหมื่นเก้าพันเจ็ดร้อยแปดสิบหกบาทถ้วน
     "ONE HUNDRED TWENTY NINE THOUSAND SEVEN HUNDRED EIGHTY SIX BAHT ONLY"},
    // Millions and beyond: ล้าน after every six digits, English groups by
    // thousand and million.
    {11000000.00,
     "\xca\xd4\xba\xe0\xcd\xe7\xb4\xc5\xe9\xd2\xb9\xba\xd2\xb7\xb6\xe9\xc7\xb9",  // สิบเอ็ดล้านบาทถ้วน
     "ELEVEN MILLION BAHT ONLY"},
    {1000001.00,
     "\xcb\xb9\xd6\xe8\xa7\xc5\xe9\xd2\xb9\xcb\xb9\xd6\xe8\xa7\xba\xd2\xb7\xb6\xe9\xc7\xb9",  // หนึ่งล้านหนึ่งบาทถ้วน
     "ONE MILLION ONE BAHT ONLY"},
    {1001000.00,
     "\xcb\xb9\xd6\xe8\xa7\xc5\xe9\xd2\xb9\xcb\xb9\xd6\xe8\xa7\xbe\xd1\xb9\xba\xd2\xb7\xb6\xe9\xc7\xb9",  // หนึ่งล้านหนึ่งพันบาทถ้วน
     "ONE MILLION ONE THOUSAND BAHT ONLY"},
    {20000000.00, "\xc2\xd5\xe8\xca\xd4\xba\xc5\xe9\xd2\xb9\xba\xd2\xb7\xb6\xe9\xc7\xb9",  // ยี่สิบล้านบาทถ้วน
     "TWENTY MILLION BAHT ONLY"},
    {1000000000.00,
     "\xcb\xb9\xd6\xe8\xa7\xbe\xd1\xb9\xc5\xe9\xd2\xb9\xba\xd2\xb7\xb6\xe9\xc7\xb9",  // หนึ่งพันล้านบาทถ้วน
     "ONE THOUSAND MILLION BAHT ONLY"},
    {1000000000000.00,
     "\xcb\xb9\xd6\xe8\xa7\xc5\xe9\xd2\xb9\xc5\xe9\xd2\xb9\xba\xd2\xb7\xb6\xe9\xc7\xb9",  // หนึ่งล้านล้านบาทถ้วน
     "ONE MILLION MILLION BAHT ONLY"},
    // Below half a satang the amount is zero as printed.
    {0.004, "--", "ZERO BAHT"},
};

TEST(AmountWords, ThaiAndEnglishOfTheSameAmount) {
  for (const WordsCase& c : kWordsCases) {
    SCOPED_TRACE(c.amount);
    char out[kAmountWordsSize];
    EXPECT_STREQ(FormatBahtText(out, c.amount), c.thai);
    EXPECT_STREQ(FormatAmountWords(out, c.amount, "BAHT", "STANG"), c.english);
  }
}

TEST(AmountWords, EnglishUnitAndCentsWords) {
  struct Case {
    double amount;
    const char* unit;
    const char* cents;
    const char* expected;
  } cases[] = {
      {12.05, "BAHT", "/100", "TWELVE BAHT AND 05/100"},
      {5.00, "BAHT", "/100", "FIVE BAHT AND 00/100"},
      {1.25, "US DOLLARS", "CENTS", "ONE US DOLLARS AND TWENTY FIVE CENTS"},
      {5.00, "", "STANG", "FIVE ONLY"},  // no blank for an empty unit word
      {0.00, "", "STANG", "ZERO "},
      {7.70, nullptr, nullptr, "SEVEN AND SEVENTY "},
      {999999.99, "BAHT", "STANG",
       "NINE HUNDRED NINETY NINE THOUSAND NINE HUNDRED NINETY NINE BAHT AND NINETY NINE STANG"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    char out[kAmountWordsSize];
    EXPECT_STREQ(FormatAmountWords(out, c.amount, c.unit, c.cents), c.expected);
  }
}

TEST(AmountWords, ThaiDigitCodes) {
  struct Case {
    const char* digits;
    std::vector<int> codes;
  } cases[] = {
      {"21", {18, 11, 16}},             // ยี่ สิบ เอ็ด
      {"10", {17, 11}},                 // (one) สิบ
      {"101", {1, 12, 1}},              // หนึ่ง ร้อย หนึ่ง: no เอ็ด without a ten
      {"05", {5}},                      // a zero says nothing
      {"00", {}},
      {"2", {2}},
      {"1000000", {1, 10}},             // หนึ่ง ล้าน
      {"11000000", {17, 11, 16, 10}},   // สิบเอ็ดล้าน
      {"1000000000000", {1, 10, 10}},   // ล้าน after a zero ones digit too
      {"250000", {2, 15, 5, 14}},       // สองแสนห้าหมื่น
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.digits);
    int n = static_cast<int>(std::strlen(c.digits));
    std::string codes(static_cast<size_t>(2 * n + 1), '\x7f');
    SpellThaiDigits(codes.data(), c.digits, n);
    std::vector<int> got;
    for (const char* p = codes.c_str(); *p != '\0'; ++p) got.push_back(*p);
    EXPECT_EQ(got, c.codes);
  }
}

TEST(AmountWords, HundredWordsAppend) {
  struct Case {
    const char* digits;
    const char* expected;
  } cases[] = {
      {"000", "> "},
      {"105", "> ONE HUNDRED FIVE "},
      {"010", "> TEN "},
      {"019", "> NINETEEN "},
      {"020", "> TWENTY "},
      {"777", "> SEVEN HUNDRED SEVENTY SEVEN "},
      {"999", "> NINE HUNDRED NINETY NINE "},
  };
  for (const Case& c : cases) {
    for (int last : {0, 1}) {
      SCOPED_TRACE(std::string(c.digits) + (last ? " last" : ""));
      char out[64] = "> ";
      AppendHundredWords(out, c.digits, last);
      EXPECT_STREQ(out, c.expected);
    }
  }
}

TEST(AmountWords, HugeAmountsStayWithinTheBuffer) {
  for (double amount : {1e300, -1e300, 1e15}) {
    SCOPED_TRACE(amount);
    char out[kAmountWordsSize + 1];
    out[kAmountWordsSize] = '#';
    FormatBahtText(out, amount);
    EXPECT_LT(std::strlen(out), static_cast<size_t>(kAmountWordsSize));
    FormatAmountWords(out, amount, std::string(600, 'U').c_str(), "STANG");
    EXPECT_EQ(std::strlen(out), static_cast<size_t>(kAmountWordsSize - 1));
    EXPECT_EQ(out[kAmountWordsSize], '#');
  }
}

}  // namespace
