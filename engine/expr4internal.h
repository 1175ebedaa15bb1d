// What the expression parser and evaluator share: an expression compiled to
// a postfix program over a value stack. Each operation owns the storage of
// its character result, sized at parse time, so evaluating allocates nothing
// (only a memo longer than any seen before grows its buffer once).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/xbase.h"

namespace xb::expr {

// Longest static length of a character value, and the storage all
// operations of one expression may reserve; beyond them parsing fails.
constexpr int kMaxValueLen = 65535;
constexpr size_t kMaxStorage = size_t{8} << 20;
// Parentheses and function calls nested deeper than this fail to parse.
constexpr int kMaxDepth = 64;
// Longest character value evaluation builds (memos can outgrow the static
// length); longer results are cut.
constexpr int kMaxRuntimeLen = 1 << 24;
// Display width of computed numbers (expr4str, expr4len).
constexpr int kNumberWidth = 20;

enum class Code : uint8_t {
  // Operands.
  kFieldChar,      // a = length; view into the record
  kFieldMemo,      // copied into buf (the field's own buffer is shared)
  kFieldNumText,   // N, F
  kFieldDouble,    // B
  kFieldInt,       // I
  kFieldCurrency,  // Y
  kFieldDate,      // D: day number
  kFieldDateTime,  // T: its day
  kFieldLogical,
  kFieldDateText,  // DTOS of a D field: its eight bytes as they are
  kLiteralChar,    // a = offset in the literal pool, b = length
  kLiteral,        // num (numbers, logicals)
  kHookChar,       // ptr, a = length
  kHookNum,
  kHookDate,       // ptr to CCYYMMDD
  kHookLogical,    // ptr to int
  // Operators.
  kConcat,
  kConcatTrim,     // '-': the left's trailing blanks go to the end
  kAdd, kSub, kMul, kDiv, kMod, kPow, kNeg,
  kDateAdd,        // D + N
  kNumDateAdd,     // N + D
  kDateSub,        // D - N
  kDateDiff,       // D - D
  kCompareChar,    // rel; inexact
  kCompareExact,   // ==, characters
  kCompareNum,     // rel; numbers, dates, logicals
  kContains,       // $
  kNot,
  kAndJump,        // a = target: when the top is false jump, else pop it
  kOrJump,         // a = target: when the top is true jump, else pop it
  kJump,           // a = target
  kJumpIfFalse,    // a = target; pops
  kPad,            // a = length: blank-pads a shorter character value
  // Functions.
  kStr, kVal, kSubstr2, kSubstr3, kLeft, kRight, kUpper, kLower, kRtrim, kLtrim, kAlltrim,
  kSpace, kReplicate, kPadl, kPadr, kAt, kLen, kDtos, kDtoc, kCtod, kStod, kDate, kTime,
  kYear, kMonth, kDay, kDow, kCdow, kCmonth, kDeleted, kRecno, kReccount,
  kAbs, kInt, kRound, kMax, kMin, kEmptyChar, kEmptyNum,
};

enum Rel : uint8_t { kEq, kNe, kLt, kLe, kGt, kGe };

struct Op {
  Code code;
  uint8_t rel = 0;
  int a = 0;
  int b = 0;
  double num = 0;
  const void* ptr = nullptr;  // FIELD4* or the value of a hook operand
  std::vector<char> buf;      // storage of a character result
};

// One value on the stack: characters as a view (into the record, the
// literal pool or an operation's buffer); numbers, dates (day numbers, 0
// blank) and logicals (0/1) in n.
struct Value {
  const char* p;
  int len;
  double n;
};

}  // namespace xb::expr

struct EXPR4 {
  DATA4* data = nullptr;
  CODE4* cb = nullptr;
  std::string source;
  int type = 0;        // 'C', 'n', 'D', 'L'
  int len = 0;         // static length (numbers: display width)
  int dec = 0;         // decimals of a number's display text
  FIELD4* numericField = nullptr;  // the whole expression is this N/F field
  std::vector<xb::expr::Op> ops;
  std::string literals;
  std::vector<xb::expr::Value> stack;
  std::vector<char> result;  // NUL-terminated copy handed to callers
  std::vector<char> key;
  // Most index keys are fields side by side (a character field, a date as
  // its eight bytes) and most filters only leave out deleted records: such
  // a key is copied and such a filter read from the record directly, with
  // the same result as running the program.
  std::vector<std::pair<FIELD4*, int>> keyFields;  // empty: run the program
  bool onlyNotDeleted = false;
};

// A name hook's operand, waiting for the parser to take it.
struct E4PARSE {
  EXPR4* expr = nullptr;
  bool added = false;
  int type = 0;
  int len = 0;
  const void* value = nullptr;
};

namespace xb::expr {

// Runs ops [from, to) and returns the value left on top of the stack.
const Value& run(EXPR4& e, size_t from, size_t to);
// The 8 key bytes of a number: sorting them as bytes sorts the numbers.
void encodeNumber(double v, char* out);
// Adds the record bytes (offset, length) the expression reads to `out`;
// false when its value also depends on something outside the record.
bool recordBytes(const EXPR4& e, std::vector<std::pair<uint32_t, uint32_t>>* out);
// Fills the expression's shortcuts (keyFields, onlyNotDeleted) when its
// program is one of those shapes.
void findShortcuts(EXPR4& e);

}  // namespace xb::expr
