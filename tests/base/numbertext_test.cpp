// Number texts with thousands separators and their way back.
#include "base/numbertext.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string Grouped(double value, int width, int decimals) {
  char out[80];
  EXPECT_EQ(FormatGroupedNumber(out, value, width, decimals), out);
  return out;
}

TEST(NumberText, GroupedNumbers) {
  struct Case {
    double value;
    int width;
    int decimals;
    const char* expected;
  } cases[] = {
      // Separators go from the left first as the width shrinks; the digits
      // alone decide between the whole text and stars.
      {1234567.891, 14, 2, "  1,234,567.89"},
      {1234567.891, 12, 2, "1,234,567.89"},
      {1234567.891, 11, 2, "1234,567.89"},
      {1234567.891, 10, 2, "1234567.89"},
      {1234567.891, 9, 2, "1234567.89"},
      {1234567.891, 8, 2, "********"},
      // A value showing as zero has no sign; one below 1 a leading zero.
      {-0.001, 6, 2, "  0.00"},
      {-0.5, 6, 1, "  -0.5"},
      {-0.004, 6, 2, "  0.00"},
      {-0.005, 6, 2, " -0.01"},
      {0.05, 6, 2, "  0.05"},
      {0.0, 6, 2, "  0.00"},
      {0.4, 3, 0, "  0"},
      {-0.6, 3, 0, " -1"},
      // The sign needs room like a digit; separators never overflow.
      {-1234567.891, 14, 2, " -1,234,567.89"},
      {-1234567.891, 12, 2, "-1234,567.89"},
      {-1234567.891, 9, 2, "-1234567.89"},
      {-999.999, 9, 2, "-1,000.00"},
      {1000, 4, 0, "1000"},
      {1000, 5, 0, "1,000"},
      {123456, 7, 0, "123,456"},
      {123, 7, 0, "    123"},
      {12, 1, 0, "*"},
      {1234.5, 20, 3, "           1,234.500"},
      // Status panes: seven places, no decimals.
      {42, 7, 0, "     42"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Grouped(c.value, c.width, c.decimals), c.expected)
        << c.value << " width " << c.width << " decimals " << c.decimals;
  }
}

TEST(NumberText, StripCommas) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"1,234,567.89", "1234567.89"}, {"  -1,000", "  -1000"}, {",,", ""}, {"", ""}, {"12.5", "12.5"},
  };
  for (const Case& c : cases) {
    char text[40];
    std::strcpy(text, c.in);
    EXPECT_EQ(StripCommas(text), text);
    EXPECT_STREQ(text, c.out) << c.in;
  }
  // What a grid cell does with a typed amount: the grouped text reads back.
  char text[40];
  FormatGroupedNumber(text, -1234567.25, 14, 2);
  EXPECT_DOUBLE_EQ(std::atof(StripCommas(text)), -1234567.25);
}

}  // namespace
