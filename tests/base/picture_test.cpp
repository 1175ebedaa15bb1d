// Character and numeric pictures: copying through '!'/'X' pictures, the
// picture's width and decimals, and numbers through digit, fill, separator
// and sign positions, including what does not fit.
#include "base/picture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

TEST(Picture, ApplyPicture) {
  struct Case {
    const char* src;
    const char* picture;
    const char* expected;
  } cases[] = {
      {"abc1", "!!-XX", "AB-c1"},
      {"aB", "!!", "AB"},
      {"ab", "!!-XX", "AB"},      // literals after the last source character are not written
      {"abcdef", "XX", "ab"},     // the picture ends the copy
      {"1234", "XX/XX", "12/34"},
      {"-x1", "!x!", "-x1"},      // '!' changes only a to z
      {"\xca\xd2", "!x", "\xca\xd2"},  // code page 874 bytes pass as they are
      {"", "!!", ""},
      {"abc", "", ""},
      {"abc", nullptr, "abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.src) + " / " + (c.picture ? c.picture : "(none)"));
    char out[32];
    std::memset(out, '#', sizeof out);
    EXPECT_STREQ(ApplyPicture(out, c.src, c.picture), c.expected);
  }
}

TEST(Picture, PictureSize) {
  struct Case {
    const char* picture;
    const char* trimmed;
    int width;
    int decimals;
  } cases[] = {
      {"  999.99  ", "999.99", 6, 2},
      {"9,999,999.99", "9,999,999.99", 12, 2},
      {"ZZZ.Zz", "ZZZ.Zz", 6, 2},
      {"999.00", "999.00", 6, 0},  // only 9, Z and z count as decimals
      {"9,999", "9,999", 5, 0},
      {"   ", "", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.picture);
    std::string picture = c.picture;
    int width = -1, decimals = -1;
    GetPictureSize(picture.data(), &width, &decimals);
    EXPECT_STREQ(picture.c_str(), c.trimmed);
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(decimals, c.decimals);
  }
  int width = -1, decimals = -1;
  GetPictureSize(nullptr, &width, &decimals);
  EXPECT_EQ(width, 0);
  EXPECT_EQ(decimals, 0);
}

struct NumberCase {
  double value;
  const char* picture;
  const char* expected;
};

std::string Formatted(double value, const char* picture, int width = 0, int decimals = 0) {
  char out[64];
  std::memset(out, '#', sizeof out);
  return FormatNumber(out, value, picture, width, decimals);
}

TEST(Picture, FormatNumberThroughPictures) {
  const NumberCase cases[] = {
      {1234567.891, "9,999,999.99", "1,234,567.89"},
      {1234.5, "9,999,999.99", "    1,234.50"},  // a separator left of the number is blank
      {0.5, "9,999.99", "    0.50"},
      {1.005, "9.99", "1.01"},                   // rounded as amounts are
      {1234.5, "9999", "1235"},
      {0.5, "ZZZ.ZZ", "  0.50"},
      {5.0, "$999.99", "$  5.00"},               // literals stay where they stand
      {123456.0, "999 999", "123 456"},
      {12345.0, "9,999", "12345"},               // the separator gives way to a digit
      {123.0, "9,999", "  123"},
      // Fill characters for the leading places.
      {5.0, "***,**9.99", "******5.00"},
      {1234.5, "***,**9.99", "**1,234.50"},
      {42.0, "00000", "00042"},
      {42.0, "0,000", "00042"},
      // Signs.
      {-12.5, "999.99-", " 12.50-"},
      {12.5, "999.99-", " 12.50 "},
      {-123.45, "999.99-", "123.45-"},
      {-12.5, "(999.99)", " (12.50)"},
      {-123.45, "(999.99)", "(123.45)"},
      {12.5, "(999.99)", "  12.50 "},
      {-12.5, "999.99", "-12.50"},
      {-5.0, "9,999", "   -5"},
      {-500.0, "9,999", " -500"},
      {-0.004, "9.99", "0.00"},                 // no negative zero
      {-0.004, "999.99-", "  0.00 "},
      // Zero blanks a picture ending in Z, z or 0.
      {0.0, "ZZZ.ZZ", "      "},
      {0.0, "ZZZ.ZZ-", "       "},
      {0.001, "999.zz", "      "},
      {0.0, "00000", "     "},
      {0.0, "999.99", "  0.00"},
      // What does not fit.
      {12345.0, "999.99", "******"},
      {-123.45, "999.99", "******"},
      {1234.5, "999.99-", "*******"},
      {-1234.5, "(999.99)", "********"},
      {1234.0, "999", "***"},
      {std::numeric_limits<double>::quiet_NaN(), "999.99", "******"},
      {std::numeric_limits<double>::infinity(), "999.99", "******"},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(std::string(c.picture) + " of " + std::to_string(c.value));
    EXPECT_EQ(Formatted(c.value, c.picture), c.expected);
  }
}

TEST(Picture, FormatNumberWithoutPicture) {
  struct Case {
    double value;
    const char* picture;
    int width;
    int decimals;
    const char* expected;
  } cases[] = {
      {1234.5, nullptr, 10, 2, "   1234.50"},
      {1.5, nullptr, 0, 0, "           1.50"},  // width 15 and 2 decimals
      {1.5, "   ", 0, 4, "           1.50"},    // a blank picture is none
      {-2.25, nullptr, 6, 1, "  -2.3"},
      {123456.0, nullptr, 5, 2, "*****"},
      {1.5, "99.9", 20, 5, " 1.5"},             // a picture's own size wins
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(Formatted(c.value, c.picture, c.width, c.decimals), c.expected);
  }
}

}  // namespace
