// The calculator program's arithmetic (see calculator.h).
#include "shell/calculator.h"

#include <charconv>
#include <cmath>

#include "base/rounding.h"

namespace {

// Works a pocket calculator one key at a time. Press turns a character into one of the operations,
// and these share a small state: entry_ is the number while it is typed, shown_ the number
// otherwise, and accumulator_ with op_ the left side still waiting for its operand. Finish
// computes a pending operation and passes the outcome to Show, which either stores it or sets
// error_. Once error_ is set, the other keys do nothing until Clear.
constexpr int kDigits = 15;
constexpr double kLimit = 1e15;

int DigitCount(const std::string& text) {
  int n = 0;
  for (char c : text)
    if (c >= '0' && c <= '9') ++n;
  return n;
}

}  // namespace

std::string FormatCalculatorNumber(double value) {
  if (!std::isfinite(value) || std::fabs(value) >= kLimit) return {};
  int integer_digits = 1;
  // Counts the digits before the point, so 12.5 gets 2 and leaves 13 decimals; anything below 10
  // counts as 1.
  for (double a = std::fabs(value); a >= 10 && integer_digits < kDigits; a /= 10) ++integer_digits;
  std::string text = FixedText(value, kDigits - integer_digits);
  // Zeros are cut only behind a point: 100000000000000 has no decimals and must keep its zeros.
  if (text.find('.') != std::string::npos) {
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') text.pop_back();
  }
  // Rounding may carry into a sixteenth digit (999999999999999.7).
  if (DigitCount(text) > kDigits) return {};
  // A tiny negative such as -1e-20 rounds to zero but keeps its sign until here.
  if (text == "-0") text = "0";
  return text;
}

double Calculator::Current() const {
  if (!entering_) return shown_;
  double value = 0;
  const char* begin = entry_.c_str();
  std::from_chars(begin, begin + entry_.size(), value);
  return value;
}

void Calculator::Show(double value) {
  entering_ = false;
  // Empty text means the value does not fit the display; the pending operator is dropped with it.
  if (FormatCalculatorNumber(value).empty()) {
    error_ = true;
    op_ = 0;
    return;
  }
  // Keeps the full double, not the rounded text, so 1 / 3 x 3 comes back to 1.
  shown_ = value;
}

void Calculator::Digit(int digit) {
  if (error_ || digit < 0 || digit > 9) return;
  if (!entering_) {
    entry_ = "0";
    entering_ = true;
    operand_ = true;
  }
  // The zero in "0.5" counts too, which leaves 14 decimals for a number below 1.
  if (DigitCount(entry_) >= kDigits) return;
  const char c = static_cast<char>('0' + digit);
  if (entry_ == "0") {
    entry_ = c;
  } else if (entry_ == "-0") {
    entry_ = std::string("-") + c;
  } else {
    entry_ += c;
  }
}

void Calculator::Point() {
  if (error_) return;
  if (!entering_) {
    entry_ = "0";
    entering_ = true;
    operand_ = true;
  }
  if (entry_.find('.') == std::string::npos) entry_ += '.';
}

void Calculator::Finish() {
  const double value = Current();
  if (op_ == 0) {
    Show(value);
    return;
  }
  const char op = op_;
  // Cleared before computing, so a second '=' shows the same result again.
  op_ = 0;
  if (op == '/' && value == 0) {
    Show(NAN);
  } else if (op == '/') {
    Show(accumulator_ / value);
  } else if (op == '*') {
    Show(accumulator_ * value);
  } else if (op == '-') {
    Show(accumulator_ - value);
  } else {
    Show(accumulator_ + value);
  }
}

void Calculator::Operator(char op) {
  if (error_ || (op != '+' && op != '-' && op != '*' && op != '/')) return;
  // A second operator in a row replaces the first.
  if (op_ == 0 || operand_) Finish();
  if (error_) return;
  // In 2 + 3 x 4 the 'x' has just finished 2 + 3, so 5 waits here for the 4.
  accumulator_ = shown_;
  op_ = op;
  operand_ = false;
}

bool Calculator::Equals() {
  if (error_) return false;
  // "5 + =" takes the shown number as the second operand.
  Finish();
  operand_ = false;
  return !error_;
}

void Calculator::Percent() {
  if (error_) return;
  double value = Current();
  // a + b% adds b percent of a; a x b% and b% alone take b hundredths.
  value = (op_ == '+' || op_ == '-') ? accumulator_ * value / 100 : value / 100;
  Show(value);
  // 200 + 10 % shows 20, which counts as the operand, so '=' gives 220.
  operand_ = !error_;
}

void Calculator::ChangeSign() {
  if (error_) return;
  if (entering_) {
    if (!entry_.empty() && entry_[0] == '-') {
      entry_.erase(0, 1);
    } else {
      entry_.insert(0, 1, '-');
    }
    return;
  }
  // With nothing to negate (a fresh display, or right after an operator)
  // the sign starts a negative entry.
  if (!operand_ && (op_ != 0 || shown_ == 0)) {
    // Digit replaces the zero and keeps the sign: 5 then makes "-5".
    entry_ = "-0";
    entering_ = true;
    operand_ = true;
    return;
  }
  Show(-shown_);
}

void Calculator::Backspace() {
  if (error_ || !entering_) return;
  entry_.pop_back();
  if (entry_.empty() || entry_ == "-") entry_ = "0";
}

void Calculator::Clear() { *this = Calculator(); }

bool Calculator::Press(char key, bool* result) {
  if (result) *result = false;
  if (key >= '0' && key <= '9') {
    Digit(key - '0');
  } else if (key == '.' || key == ',') {
    Point();
  } else if (key == '+' || key == '-' || key == '*' || key == '/') {
    Operator(key);
  } else if (key == '%') {
    Percent();
  } else if (key == '=' || key == '\r' || key == '\n') {
    const bool shown = Equals();
    if (result) *result = shown;
  } else if (key == 'c' || key == 'C' || key == 27) {
    Clear();
  } else if (key == 8) {
    Backspace();
  } else {
    return false;
  }
  return true;
}

std::string Calculator::Display() const {
  if (error_) return "E";
  if (entering_) return entry_;
  return FormatCalculatorNumber(shown_);
}
