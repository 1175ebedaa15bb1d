// Rounding, sign tests and comparisons of amounts, quantities and prices:
// the documented boundary cases, the digit helpers against the C library's
// exact digits, and independence from the numeric locale.
#include "base/rounding.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

// Keeps the company decimals of one test from leaking into the next.
class RoundingTest : public ::testing::Test {
 protected:
  // The three setters hold state for the whole program, so a test may change one freely and the
  // next test still starts from two decimals.
  void SetUp() override {
    SetCompanyPriceDecimals(2);
    SetCompanyQuantityDecimals(2);
    SetCompanyFactorDecimals(2);
  }
  // Running the same settings again on the way out means code that runs after the last test of
  // this fixture finds two decimals as well.
  void TearDown() override { SetUp(); }
};

// RoundToDecimals writes through its pointer; taking v by value lets that write land on a copy, so
// the case tables stay as written and a literal can be passed.
double Rounded(double v, int n) {
  RoundToDecimals(&v, n);
  return v;
}

// A value is brought to fourteen significant digits before its decimals are judged, which is why
// 1.005 counts as a tie although its stored double lies just below. A negative n rounds to the
// left of the point: 17 at -1 becomes 20. The sign plays no part in the direction, so -2.345 gives
// -2.35.
TEST_F(RoundingTest, RoundToDecimalsHalfAwayOnFourteenDigits) {
  struct Case {
    double v;
    int n;
    double expected;
  } cases[] = {
      {1.005, 2, 1.01},  // 1.00499999999999989... is 1.0050000000000 in 14 digits
      {2.345, 2, 2.35},
      {-2.345, 2, -2.35},
      {2.344, 2, 2.34},
      {0.004, 2, 0.0},
      {0.005, 2, 0.01},
      {-0.005, 2, -0.01},
      {9.995, 2, 10.0},
      {99.995, 2, 100.0},
      {0.00049, 3, 0.0},
      {0.0005, 3, 0.001},
      {-0.0005, 3, -0.001},
      {0.0095, 3, 0.01},
      {0.05, 1, 0.1},
      {0.04, 1, 0.0},
      {0.5, 0, 1.0},
      {0.49, 0, 0.0},
      {2.5, 0, 3.0},
      {-2.5, 0, -3.0},
      {0.125, 2, 0.13},
      {1234.5678, 0, 1235.0},
      {1234.5678, 3, 1234.568},
      {1e-20, 2, 0.0},
      {0.0, 2, 0.0},
      // Digits past the fourteenth are dropped, not rounded.
      {123456789012.345, 2, 123456789012.34},  // ...012.345001220703125
      {12345678901234.5, 0, 12345678901234.0},
      {1.00000000000007, 20, 1.0},
      {1.00000000000049, 12, 1.0},
      {1e20, 2, 1e20},
      {17.0, -1, 20.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.v << " at " << c.n);
    double r = Rounded(c.v, c.n);
    // The comparison is exact on purpose: the result has to be the very double that the expected
    // literal reads as, not one close to it.
    EXPECT_EQ(r, c.expected);
    if (c.expected == 0.0) {
      // EXPECT_EQ holds -0.0 equal to 0.0, so the sign bit has to be looked at separately.
      EXPECT_FALSE(std::signbit(r)) << "zero is positive";
    }
  }
}

TEST_F(RoundingTest, AmountsAndQuantities) {
  double v = 1.005;
  RoundAmount(&v);
  EXPECT_EQ(v, 1.01);
  // The quantity decimals are a setting of their own, read at the time of the call: 2.0005 gives
  // 2.001 at three decimals, and after the change to none 2.5 gives 3.
  SetCompanyQuantityDecimals(3);
  v = 2.0005;
  RoundQuantity(&v);
  EXPECT_EQ(v, 2.001);
  SetCompanyQuantityDecimals(0);
  v = 2.5;
  RoundQuantity(&v);
  EXPECT_EQ(v, 3.0);
  EXPECT_EQ(GetCompanyQuantityDecimals(), 0);
  SetCompanyFactorDecimals(4);
  EXPECT_EQ(GetCompanyFactorDecimals(), 4);
}

// The value form rounds as the pointer form does, ties away from zero on
// both signs.
TEST_F(RoundingTest, RoundedAmountIsRoundAmountOnACopy) {
  struct Case {
    double in, out;
  };
  // 2.675 is stored as 2.67499999..., yet as an amount it becomes 2.68, where FixedText below,
  // which goes by the exact value, writes 2.67.
  const Case cases[] = {{1.005, 1.01},    {-1.005, -1.01}, {2.675, 2.68},
                        {0.004999, 0.0},  {-0.005, -0.01}, {1234567.125, 1234567.13},
                        {99.999, 100.0}};
  for (const Case& c : cases) {
    double by_pointer = c.in;
    RoundAmount(&by_pointer);
    EXPECT_EQ(RoundedAmount(c.in), c.out) << c.in;
    EXPECT_EQ(RoundedAmount(c.in), by_pointer) << c.in;
  }
}

// The point is counted from before the first digit, so the value is 0.DIGITS times ten to the
// point: 123.456 in five digits is 12346 with point 3, and 0.05 is 5 with point -1. Unlike
// RoundToDecimals, nothing lifts a value just below a half, so 1.005 in three digits is 100.
TEST_F(RoundingTest, EcvtDigitsRoundHalfAwayOnTheExactValue) {
  struct Case {
    double v;
    int count;
    const char* digits;
    int point;
    int negative;
  } cases[] = {
      {1.005, 14, "10050000000000", 1, 0},
      {1.005, 3, "100", 1, 0},  // 1.00499...: below the half
      {0.0005, 14, "50000000000000", -3, 0},
      {0.05, 1, "5", -1, 0},
      {0.5, 1, "5", 0, 0},
      {123.456, 5, "12346", 3, 0},
      {-2.5, 1, "3", 1, 1},  // an exact half goes away from zero
      {0.125, 2, "13", 0, 0},
      {100000000000005.0, 14, "10000000000001", 15, 0},
      {9.9999, 2, "10", 2, 0},  // the carry moves the point
      {0.0, 4, "0000", 0, 0},
      {-0.0, 2, "00", 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.v << " with " << c.count);
    // No case expects -99 or -1 here, so an output that EcvtDigits leaves unwritten makes the case
    // fail.
    int point = -99, negative = -1;
    EXPECT_EQ(EcvtDigits(c.v, c.count, &point, &negative), c.digits);
    EXPECT_EQ(point, c.point);
    EXPECT_EQ(negative, c.negative);
  }
}

TEST_F(RoundingTest, EcvtDigitsMatchTheCLibraryAwayFromTies) {
  // Outside exact halves, "%.*e" gives the same correctly rounded digits.
  std::mt19937_64 gen(20240315);
  // A mantissa from 1 up to 10 times a power from -12 to 15 spreads the values over small
  // fractions and large numbers alike.
  std::uniform_real_distribution<double> mantissa(1.0, 10.0);
  std::uniform_int_distribution<int> exponent(-12, 15);
  for (int i = 0; i < 20000; ++i) {
    double v = mantissa(gen) * std::pow(10.0, exponent(gen));
    if (i % 2) v = -v;
    for (int count : {1, 2, 14, 15, 17}) {
      // The longest text comes at 17 digits: a sign, one digit, the point, 47 decimals and a
      // four-character exponent make 54 characters, which fit with the closing zero.
      char buf[64];
      // Large values can be exact halves at 17 digits (...862.5): the C
      // library takes the even neighbour there, we go away from zero.
      std::snprintf(buf, sizeof buf, "%.*e", count + 30, v);
      // This looks for an exact tie: the first digit to be dropped is 5 and the 30 after it are
      // zeros. That digit stands at index count + 1, since the point takes one place, and one
      // further when a minus sign leads. For 2.5 and a count of 1 the text is 2.5000..., and index
      // 2 holds the 5.
      if (buf[count + 2 - (v > 0)] == '5' &&
          std::strspn(buf + count + 3 - (v > 0), "0") == 30)
        continue;
      // The form prints one digit before the point, so count - 1 decimals give count significant
      // digits.
      std::snprintf(buf, sizeof buf, "%.*e", count - 1, v);
      std::string expected;
      const char* p = buf;
      // Picking out digits alone drops the sign and the point. The loop leaves p on the e, from
      // where the exponent is read below.
      for (; *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9') expected += *p;
      int point = 0, negative = 0;
      ASSERT_EQ(EcvtDigits(v, count, &point, &negative), expected) << buf;
      // The C library puts its point after the first digit, EcvtDigits before it, hence the 1
      // added: 123.456 prints as 1.23456e+02 and has point 3.
      ASSERT_EQ(point, std::atoi(p + 1) + 1) << buf;
      ASSERT_EQ(negative, v < 0) << buf;
    }
  }
}

// The exact stored value decides here, without the step to fourteen digits: 9.995 is stored
// slightly low and becomes 9.99, while RoundToDecimals makes it 10. A minus sign stays even when
// the digits round to nothing, as in -0.00.
TEST_F(RoundingTest, FixedText) {
  struct Case {
    double v;
    int n;
    const char* text;
  } cases[] = {
      {0.125, 2, "0.13"},   {2.675, 2, "2.67"},  // 2.67499999...
      {-1.5, 0, "-2"},      {0.5, 0, "1"},        {0.49, 0, "0"},
      {1e-5, 2, "0.00"},    {123.456, 1, "123.5"}, {-0.001, 2, "-0.00"},
      {9.995, 2, "9.99"},   {99.5, 0, "100"},     {12.3, 10, "12.3000000000"},
      {1e22, 0, "10000000000000000000000"},       {0.0, 3, "0.000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.v << " at " << c.n);
    EXPECT_EQ(FixedText(c.v, c.n), c.text);
  }
}

// Whatever is left past the price decimals, seen to ten decimals, lifts the price by one unit of
// its last place. 12.341 becomes 12.35, while 12.34 has nothing left and stays. More than seven
// price decimals count as seven, so 0.00000011 at nine goes up to 0.0000002.
TEST_F(RoundingTest, RoundUpPrice) {
  struct Case {
    double v;
    int decimals;
    double expected;
  } cases[] = {
      {12.341, 2, 12.35},
      {12.34, 2, 12.34},
      {12.3, 0, 13.0},
      {12.0, 0, 12.0},
      {12.3400000001, 2, 12.35},   // the tenth decimal still counts
      {12.34000000001, 2, 12.34},  // the eleventh does not
      {0.0000001, 7, 0.0000001},
      {0.00000011, 7, 0.0000002},
      {0.00000011, 9, 0.0000002},  // past seven decimals: seven
      {19.999, 2, 20.0},
      {-12.341, 2, -12.35},        // on the magnitude
      {0.0, 2, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.v << " at " << c.decimals);
    // RoundUpPrice takes no decimals of its own; it follows the company setting, so each row has
    // to set it first.
    SetCompanyPriceDecimals(c.decimals);
    double v = c.v;
    RoundUpPrice(&v);
    EXPECT_EQ(v, c.expected);
  }
}

// Mode 0 goes down to a whole step, 1 goes up if anything is left over, 2 goes to the nearest.
// With step 5, 17.6 leaves 2.6 over three steps and goes to 20, while 17.5 leaves exactly 2.5 and
// stays at 15. Without a usable step the tie goes the other way: 1.235 in mode 2 gives 1.24. The
// row 0.3 by 0.1 matters because the plain quotient of the doubles falls just under 3, and cutting
// it would lose a step.
TEST_F(RoundingTest, RoundPriceToStep) {
  struct Case {
    double price;
    double step;
    int mode;
    int decimals;
    double expected;
  } cases[] = {
      {15.0, 5.0, 0, 2, 15.0},
      {17.0, 5.0, 1, 2, 20.0},
      {17.0, 5.0, 2, 2, 15.0},
      {17.6, 5.0, 2, 2, 20.0},
      {17.5, 5.0, 2, 2, 15.0},  // nearest needs more than half a step
      {15.0, 5.0, 1, 2, 15.0},  // nothing left: no extra step
      {1.5, 0.25, 0, 2, 1.5},
      {1.6, 0.25, 1, 2, 1.75},
      {1.6, 0.25, 0, 2, 1.5},
      {0.3, 0.1, 0, 2, 0.3},    // exactly three steps
      {1037.0, 25.0, 0, 2, 1025.0},
      {1037.0, 25.0, 1, 2, 1050.0},
      {1099.0, 25.0, 1, 2, 1100.0},
      {123.456, 0.05, 2, 2, 123.45},
      {123.48, 0.05, 2, 2, 123.5},
      {-17.0, 5.0, 1, 2, -20.0},  // on the magnitude
      // Steps of 0.0001 or less round at the price decimals.
      {1.234, 0.0, 1, 2, 1.23},
      {1.235, 0.0, 2, 2, 1.24},
      {1.239, 0.0, 0, 2, 1.23},
      {1.2349, 0.0, 2, 2, 1.23},
      {1.235, 0.0001, 1, 2, 1.24},
      {1.5, 0.0, 1, 0, 2.0},
      {1.4999, 0.0, 2, 0, 1.0},
      {0.12345678, 0.0, 1, 9, 0.1234568},  // past seven decimals: seven
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.price << " step " << c.step << " mode " << c.mode
                                      << " decimals " << c.decimals);
    SetCompanyPriceDecimals(c.decimals);
    EXPECT_EQ(RoundPriceToStep(c.price, c.step, c.mode), c.expected);
  }
}

// The sign is that of the rounded value, so an amount too small to show counts as zero: 0.004 at
// two decimals gives 0, 0.005 gives 1. With n at -1, 7 rounds to 10 and so keeps its sign.
TEST_F(RoundingTest, Signs) {
  struct Case {
    double v;
    int n;
    int sign;
  } cases[] = {
      {0.004, 2, 0},    {-0.004, 2, 0},  {0.005, 2, 1},    {-0.005, 2, -1},
      {0.0, 2, 0},      {-0.0, 2, 0},    {0.0004, 3, 0},   {0.0005, 3, 1},
      {0.4, 0, 0},      {0.5, 0, 1},     {-123.0, 2, -1},  {1e-300, 2, 0},
      {0.049, 1, 0},    {0.05, 1, 1},    {7.0, -1, 1},
      {0.004999999999999999, 2, 1},  // 15 digits: 0.00500000000000000
      {0.00499999999999999, 2, 0},   // 15 digits: 0.00499999999999999
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.v << " at " << c.n);
    EXPECT_EQ(GetRoundedSign(&c.v, c.n), c.sign);
  }
  double v = 0.004;
  EXPECT_EQ(GetAmountSign(&v), 0);
  v = -0.005;
  EXPECT_EQ(GetAmountSign(&v), -1);
  // QuantitySign follows the quantity setting: 0.4 is zero at no decimals, while 0.0005 already
  // counts at three.
  SetCompanyQuantityDecimals(0);
  EXPECT_EQ(QuantitySign(0.4), 0);
  EXPECT_EQ(QuantitySign(-0.5), -1);
  SetCompanyQuantityDecimals(3);
  EXPECT_EQ(QuantitySign(0.0004), 0);
  EXPECT_EQ(QuantitySign(0.0005), 1);
}

// Each side is rounded by itself and the results compared; the difference is not what gets
// rounded. At no decimals 1.5 and 2.4 both become 2 and are equal, though they lie 0.9 apart.
TEST_F(RoundingTest, Comparisons) {
  struct Case {
    double a;
    double b;
    int n;
    int expected;  // sign of the result
  } cases[] = {
      {-5.0, -3.0, 2, -1}, {1.004, 1.0, 2, 0},  {-0.001, 0.0, 2, 0}, {3.0, 2.0, 2, 1},
      {2.0, 1.999, 2, 0},  {0.125, 0.13, 2, 0}, {0.124, 0.13, 2, -1}, {1.5, 2.4, 0, 0},
      {1e9, 1e9 + 0.004, 2, 0}, {1e9, 1e9 + 0.006, 2, -1},
  };
  auto sign = [](int r) { return (r > 0) - (r < 0); };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.a << " vs " << c.b << " at " << c.n);
    EXPECT_EQ(sign(CompareRounded(&c.a, &c.b, c.n)), c.expected);
    // CompareAmounts has no decimals argument and works at two, so rows with another n do not
    // apply to it.
    if (c.n == 2) {
      EXPECT_EQ(sign(CompareAmounts(c.a, c.b)), c.expected);
      // Changing sides must turn the sign round and leave equality alone; a sort that relies on
      // the comparison needs this.
      EXPECT_EQ(sign(CompareAmounts(c.b, c.a)), -c.expected);
    }
  }
  SetCompanyQuantityDecimals(3);
  EXPECT_EQ(CompareQuantities(1.0004, 1.0), 0);
  EXPECT_EQ(CompareQuantities(1.0006, 1.0), 1);
  EXPECT_EQ(CompareQuantities(2.0, 5.0), -1);
  EXPECT_EQ(CompareQuantities(1e6, -1e6), 1);
}

TEST_F(RoundingTest, DivisionsByValuesThatRoundToZero) {
  EXPECT_EQ(DivideOrZero(10.0, 0.0004), 0.0);
  EXPECT_EQ(DivideOrZero(10.0, 0.0005), 20000.0);
  EXPECT_EQ(DivideOrZero(10.0, -0.0005), -20000.0);
  EXPECT_EQ(DivideOrZero(10.0, 0.0), 0.0);
  EXPECT_EQ(DivideOrZero(7.0, 2.0), 3.5);

  EXPECT_EQ(ComputeUnitPrice(-100.0, 3.0), 33.33);
  EXPECT_EQ(ComputeUnitPrice(100.0, -3.0), 33.33);
  EXPECT_EQ(ComputeUnitPrice(100.0, 0.00004), 0.0);
  EXPECT_EQ(ComputeUnitPrice(100.0, 0.00005), 2000000.0);
  SetCompanyPriceDecimals(0);
  EXPECT_EQ(ComputeUnitPrice(10.0, 4.0), 3.0);  // 2.5 away from zero
  SetCompanyPriceDecimals(4);
  EXPECT_EQ(ComputeUnitPrice(10.0, 3.0), 3.3333);
}

// A locale that writes 1,5: an installed one, else one built with localedef
// into a temporary folder (glibc reads LOCPATH at every setlocale).
class CommaLocale {
 public:
  // On success the constructor leaves LC_NUMERIC switched to the comma locale. A return before
  // name_ is set means failure, which ok() reports.
  CommaLocale() {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"})
      if (std::setlocale(LC_NUMERIC, name)) {
        name_ = name;
        return;
      }
    std::string pattern = (std::filesystem::temp_directory_path() / "locale-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so it needs the string's own writable
    // buffer.
    if (!mkdtemp(pattern.data())) return;
    // The folder is noted before localedef runs, so the destructor removes it even when the build
    // fails.
    folder_ = pattern;
    std::string cmd = "localedef -i de_DE -f UTF-8 '" + folder_ + "/de_DE.UTF-8' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) return;
    setenv("LOCPATH", folder_.c_str(), 1);
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) name_ = "de_DE.UTF-8";
  }
  // An empty folder_ means that LOCPATH was not touched here. The locale itself is not put back;
  // whoever made the object has to do that.
  ~CommaLocale() {
    if (folder_.empty()) return;
    unsetenv("LOCPATH");
    std::error_code ec;
    // With ec the removal reports a failure instead of throwing, and an exception leaving a
    // destructor would end the program.
    std::filesystem::remove_all(folder_, ec);
  }
  bool ok() const { return !name_.empty(); }

 private:
  std::string name_;
  std::string folder_;
};

TEST_F(RoundingTest, NumericLocaleDoesNotMatter) {
  // A null name only asks for the current locale. The answer may be overwritten by a later
  // setlocale, so it is copied into a string.
  std::string saved = std::setlocale(LC_NUMERIC, nullptr);
  {
    CommaLocale comma;
    if (!comma.ok()) {
      // GTEST_SKIP returns from the test, so the restoring call at the end would not be reached.
      std::setlocale(LC_NUMERIC, saved.c_str());
      GTEST_SKIP() << "no locale with a decimal comma could be had";
    }
    char probe[16];
    // This proves that the comma is in force; otherwise the checks below could pass without
    // testing anything.
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    ASSERT_STREQ(probe, "1,5") << "the locale should write a comma";
    EXPECT_EQ(Rounded(1.005, 2), 1.01);
    EXPECT_EQ(Rounded(-2.345, 2), -2.35);
    EXPECT_EQ(FixedText(1234.5, 1), "1234.5");
    double a = 1.004, b = 1.0;
    EXPECT_EQ(CompareRounded(&a, &b, 2), 0);
    EXPECT_EQ(RoundPriceToStep(17.6, 5.0, 2), 20.0);
    double p = 12.341;
    RoundUpPrice(&p);
    EXPECT_EQ(p, 12.35);

    ForceCNumericLocale();
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    EXPECT_STREQ(probe, "1.5");
  }
  std::setlocale(LC_NUMERIC, saved.c_str());
}

// Whole numbers take a short way through rounding, signs and comparisons:
// the answers are those the decimal texts give, at the edge of 14 digits
// and for a negative zero too.
TEST(Rounding, WholeNumbersAnswerAsTheirTexts) {
  std::mt19937_64 rng(5);
  // The long way serves as the reference: write the number as decimal text and read it back.
  auto read = [](double v, int n) { return std::strtod(FixedText(v, n).c_str(), nullptr); };
  std::vector<double> values = {0.0, -0.0, 1.0, -1.0, 99999999999999.0, -99999999999999.0, 100000000000000.0,
                                123456789012345.0};
  for (int i = 0; i < 20000; ++i) {
    // The remainder is made signed before the subtraction, so the values run from -100000000000000
    // to 99999999999999.
    double v = static_cast<double>(static_cast<long long>(rng() % 200000000000000ULL) - 100000000000000LL);
    // Every second value is cut down to at most a million in size; small negative ones become -0.0
    // on the way.
    values.push_back(i % 2 ? v : std::trunc(v / 1e8));
  }
  for (size_t i = 0; i < values.size(); ++i) {
    // 7 shares no factor with the 20008 values, so each of them serves as w exactly once.
    double v = values[i], w = values[(i * 7 + 3) % values.size()];
    for (int n : {0, 2, 4}) {
      double r = v;
      RoundToDecimals(&r, n);
      // Below 1e14 a whole number has at most fourteen digits and must come back unchanged. Larger
      // ones may lose digits, so for them only the sign and the comparison are checked.
      if (std::fabs(v) < 1e14) {
        ASSERT_EQ(r, v) << v;
        if (v == 0.0) {
          ASSERT_FALSE(std::signbit(r));
          continue;
        }
      }
      double t = read(v, n);
      int sign = t > 0 ? 1 : t < 0 ? -1 : 0;
      ASSERT_EQ(GetRoundedSign(&v, n), sign) << v;
      double rw = read(w, n);
      ASSERT_EQ(CompareRounded(&v, &w, n), t < rw ? -1 : t > rw ? 1 : 0) << v << " " << w;
    }
  }
}

}  // namespace
