// The arithmetic of the calculator program: a pocket calculator that works
// from left to right (2 + 3 x 4 = 20), with a percent key and a sign key.
// Its display text is what it sends to the program: digits with an optional
// '-' and '.', at most 15 significant digits, never an exponent.
#pragma once

#include <string>

class Calculator {
 public:
  // Operators: '+', '-', '*', '/'.
  void Digit(int digit);
  void Point();
  void Operator(char op);
  // Finishes the pending operation; true when the display holds a result
  // (not an error).
  bool Equals();
  void Percent();
  void ChangeSign();
  void Backspace();
  void Clear();

  // One key as typed: '0'-'9', '.' or ',', the operators, '%', '=' or Enter
  // ('\r', '\n'), 'C' or Esc (27) to clear, Backspace (8). false for any
  // other character. Enter and '=' report whether a result is shown.
  bool Press(char key, bool* result = nullptr);

  // "0" after clearing; "E" after a division by zero or an overflow, which
  // only Clear ends.
  std::string Display() const;
  bool HasError() const { return error_; }
  // Pending operator, 0 for none.
  char PendingOperator() const { return op_; }

 private:
  double Current() const;
  // Applies the pending operator to the accumulator and the display.
  void Finish();
  void Show(double value);

  double accumulator_ = 0;
  double shown_ = 0;
  char op_ = 0;
  std::string entry_;      // the number being typed
  bool entering_ = false;  // entry_ is on the display
  bool operand_ = false;   // the display is an operand for op_
  bool error_ = false;
};

// value as the calculator shows it: fixed point, at most 15 significant
// digits, trailing zeros of the fraction dropped, "0" rather than "-0".
// Empty for a value the display cannot hold (not finite, 1e15 or more).
std::string FormatCalculatorNumber(double value);
