// The calculator program's arithmetic, driven by key sequences.
#include "shell/calculator.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Presses the keys ('~' is the sign key); the display afterwards.
std::string PressKeys(const std::string& keys, bool* last_result = nullptr) {
  Calculator calc;
  for (char key : keys) {
    if (key == '~') {
      calc.ChangeSign();
      continue;
    }
    bool result = false;
    EXPECT_TRUE(calc.Press(key, &result)) << "key " << key;
    if (last_result) *last_result = result;
  }
  return calc.Display();
}

TEST(Calculator, KeySequences) {
  struct Case {
    const char* keys;
    const char* display;
  } cases[] = {
      {"", "0"},
      {"0007", "7"},
      {"12.50", "12.50"},  // typed text stays as typed
      {"1..5", "1.5"},
      {".5", "0.5"},
      {"12+3=", "15"},
      {"2+3*4=", "20"},  // left to right
      {"10-4-3=", "3"},
      {"7/2=", "3.5"},
      {"2*+3=", "5"},  // the second operator replaces the first
      {"5+=", "10"},   // the shown number is the second operand
      {"12+", "12"},
      {"12+3", "3"},
      {"0.1+0.2=", "0.3"},
      {"1/3=", "0.33333333333333"},
      {"2/3=", "0.66666666666667"},
      {"1/8=", "0.125"},
      {"3.00=", "3"},
      // Signs, also of values between -1 and 0.
      {"5~", "-5"},
      {"~5", "-5"},
      {"0.5~", "-0.5"},
      {"~.5", "-0.5"},
      {"1-1.5=", "-0.5"},
      {"12.05=~", "-12.05"},
      {"5+~3=", "2"},
      {"~", "-0"},
      {"~~", "0"},
      {"7=~", "-7"},
      // Percent: of the first operand for + and -, hundredths otherwise.
      {"200+10%", "20"},
      {"200+10%=", "220"},
      {"200-10%=", "180"},
      {"50*10%=", "5"},
      {"50/10%=", "500"},
      {"25%", "0.25"},
      // Backspace and clear.
      {"123\b", "12"},
      {"5\b\b", "0"},
      {"12+3=\b", "15"},  // a result is not typed text
      {"12+3C", "0"},
      {"12+3\x1b"
       "4=",
       "4"},
      // Errors hold until cleared.
      {"5/0=", "E"},
      {"5/0=7+1=", "E"},
      {"5/0=C7=", "7"},
      {"5/0+", "E"},
      {"99999999*99999999=", "E"},
      // At most 15 digits are typed.
      {"1234567890123456789", "123456789012345"},
      {"999999999999999+1=", "E"},
      {"99999999999999.5*1=", "99999999999999.5"},
  };
  for (const Case& c : cases) EXPECT_EQ(PressKeys(c.keys), c.display) << c.keys;
}

TEST(Calculator, EqualsReportsAResult) {
  bool result = false;
  PressKeys("12+3=", &result);
  EXPECT_TRUE(result);
  PressKeys("42=", &result);  // a typed number alone is a result too
  EXPECT_TRUE(result);
  PressKeys("5/0=", &result);
  EXPECT_FALSE(result);
  Calculator calc;
  EXPECT_FALSE(calc.Press('a'));
  EXPECT_FALSE(calc.Press(' '));
  EXPECT_TRUE(calc.Press(','));  // the keypad's comma is the point
  EXPECT_EQ(calc.Display(), "0.");
}

TEST(Calculator, Format) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {0, "0"},     {-0.0, "0"},   {-0.5, "-0.5"},     {12.05, "12.05"},
      {1e-20, "0"}, {-1e-20, "0"}, {100, "100"},       {1e14, "100000000000000"},
      {1e15, ""},   {-1e15, ""},   {0.1 + 0.2, "0.3"}, {123456.789, "123456.789"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatCalculatorNumber(c.value), c.text) << c.value;
}

}  // namespace
