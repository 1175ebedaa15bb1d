// Numbers as stored texts: the short way for whole numbers and short
// decimal texts gives exactly what the general way gives.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "engine/internal.h"

namespace {

// The buffer has exactly len characters and starts as question marks, so a position that
// formatNumber leaves unwritten shows up in the comparison.
std::string Format(double v, int len, int dec) {
  std::string out(static_cast<size_t>(len), '?');
  xb::formatNumber(v, len, dec, out.data());
  return out;
}

TEST(NumberText, WholeNumbersAndTheirEdges) {
  // A number too wide for its field fills it with stars: 100.00 needs six characters and gets
  // five. Negative zero prints without a sign.
  struct Case {
    double v;
    int len, dec;
    const char* text;
  } cases[] = {
      {0.0, 6, 2, "  0.00"},       {-0.0, 6, 2, "  0.00"},      {-7.0, 6, 2, " -7.00"},
      {40.0, 4, 0, "  40"},         {123456.0, 6, 0, "123456"},  {1234567.0, 6, 0, "******"},
      {-12345.0, 6, 0, "-12345"},   {-123456.0, 6, 0, "******"}, {99.0, 5, 2, "99.00"},
      {100.0, 5, 2, "*****"},       {999999999999999.0, 15, 0, "999999999999999"},
      {1e15, 17, 0, " 1000000000000000"},  // past the short way: the general one
      {2.5, 5, 0, "    3"},         {-2.5, 5, 0, "   -3"},     {1.005, 6, 2, "  1.01"},
  };
  for (const Case& c : cases) EXPECT_EQ(Format(c.v, c.len, c.dec), c.text) << c.v;
  std::mt19937_64 rng(7);
  for (int i = 0; i < 200000; ++i) {
    double v = static_cast<double>(static_cast<long long>(rng() % 2000000000000000ULL) - 1000000000000000LL);
    // Every third value shrinks to at most a million in size, so short numbers are tried along
    // with 15-digit ones.
    if (i % 3 == 0) v = std::trunc(v / 1e9);
    int dec = static_cast<int>(rng() % 5);
    char want[64];
    // Width 22 holds the longest possible text, -1000000000000000.0000, so stars never come into
    // play here.
    std::snprintf(want, sizeof want, "%22.*f", dec, v);
    ASSERT_EQ(Format(v, 22, dec), want) << v;
  }
}

TEST(NumberText, ReadsAsStrtodDoes) {
  const char* texts[] = {"", "   ", "-", "0", "-0.00", "  12.50", "+3.", ".5", "1.005", "0.1", "-0.30",
                         "123456789012345", "1234567890123456", "0.000000000000000000001",
                         "99999999999999.9", "12abc", "1.2.3", "  -45.678  "};
  for (const char* t : texts) {
    double got = xb::parseNumber(t, std::strlen(t));
    std::string s(t);
    size_t i = s.find_first_not_of(' ');
    double want = i == std::string::npos ? 0.0 : std::strtod(s.c_str() + i, nullptr);
    // A text without a digit must give positive zero, whatever sign it carries.
    if (s.find_first_of("0123456789") == std::string::npos) want = 0.0;
    // Comparing bytes tells -0.0 from 0.0 and catches an error in the last bit, which a comparison
    // with a tolerance would let through.
    EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << t << " " << got << " " << want;
  }
  std::mt19937_64 rng(11);
  for (int i = 0; i < 300000; ++i) {
    int digits = 1 + static_cast<int>(rng() % 18);
    std::string t = rng() % 2 ? "-" : "";
    // A point position of 0 or of digits leaves the text without a decimal point.
    int point = static_cast<int>(rng() % (digits + 1));
    for (int d = 0; d < digits; ++d) {
      if (d == point && d > 0) t += '.';
      t += static_cast<char>('0' + rng() % 10);
    }
    double got = xb::parseNumber(t.data(), t.size());
    double want = std::strtod(t.c_str(), nullptr);
    ASSERT_EQ(std::memcmp(&got, &want, sizeof got), 0) << t;
  }
}

}  // namespace
