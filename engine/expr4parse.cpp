// Parsing of xBase expressions into the postfix program the evaluator runs:
// dBASE precedence, types checked here so that evaluation cannot fail, names
// resolved to fields, alias->field or the engine's name hook.
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "engine/expr4internal.h"
#include "engine/internal.h"

namespace xb::expr {
namespace {

// Compiles expression text into the postfix program in one pass. next() supplies one token at a
// time, a chain of parse functions, one per precedence level, consumes it, and emit() appends each
// operation once its operands are in the program. Alongside, items_ records the type, static
// length and first operation of each value still to be combined; type checks, buffer sizes and the
// folding of constant arguments rest on it. expr4parse owns the unfinished EXPR4, sizes its stack
// and buffers after a successful parse and hands it to the caller. A failed rule ends the parse,
// and the first reason recorded is reported.
enum class Tok {
  kEnd, kName, kNumber, kString, kTrue, kFalse, kAnd, kOr, kNot, kLParen, kRParen, kComma,
  kArrow, kPlus, kMinus, kStar, kSlash, kPercent, kPower, kEq, kEqEq, kNe, kLt, kLe, kGt, kGe,
  kDollar, kBang, kBad,
};

// Functions as the source names them, kept apart from Code because one function can compile to
// different operations: SUBSTR to kSubstr2 or kSubstr3, EMPTY to kEmptyChar or kEmptyNum, IIF to
// jumps.
enum class Fn {
  kStr, kVal, kSubstr, kLeft, kRight, kUpper, kLower, kTrim, kLtrim, kAlltrim, kSpace,
  kReplicate, kPadl, kPadr, kAt, kLen, kDtos, kDtoc, kCtod, kStod, kDate, kTime, kYear, kMonth,
  kDay, kDow, kCdow, kCmonth, kIif, kDeleted, kRecno, kReccount, kAbs, kInt, kRound, kMax, kMin,
  kEmpty,
};

// The argument counts are checked before emitCall. maxArgs must not exceed the number of letters
// emitCall passes to argTypes, which reads one per argument.
struct FnInfo {
  const char* name;
  Fn fn;
  int minArgs;
  int maxArgs;
};

constexpr FnInfo kFunctions[] = {
    {"STR", Fn::kStr, 1, 3},        {"VAL", Fn::kVal, 1, 1},
    {"SUBSTR", Fn::kSubstr, 2, 3},  {"LEFT", Fn::kLeft, 2, 2},
    {"RIGHT", Fn::kRight, 2, 2},    {"UPPER", Fn::kUpper, 1, 1},
    {"LOWER", Fn::kLower, 1, 1},    {"TRIM", Fn::kTrim, 1, 1},
    {"RTRIM", Fn::kTrim, 1, 1},     {"LTRIM", Fn::kLtrim, 1, 1},
    {"ALLTRIM", Fn::kAlltrim, 1, 1}, {"SPACE", Fn::kSpace, 1, 1},
    {"REPLICATE", Fn::kReplicate, 2, 2}, {"PADL", Fn::kPadl, 2, 3},
    {"PADR", Fn::kPadr, 2, 3},      {"AT", Fn::kAt, 2, 2},
    {"LEN", Fn::kLen, 1, 1},        {"DTOS", Fn::kDtos, 1, 1},
    {"DTOC", Fn::kDtoc, 1, 1},      {"CTOD", Fn::kCtod, 1, 1},
    {"STOD", Fn::kStod, 1, 1},      {"DATE", Fn::kDate, 0, 0},
    {"TIME", Fn::kTime, 0, 0},      {"YEAR", Fn::kYear, 1, 1},
    {"MONTH", Fn::kMonth, 1, 1},    {"DAY", Fn::kDay, 1, 1},
    {"DOW", Fn::kDow, 1, 1},        {"CDOW", Fn::kCdow, 1, 1},
    {"CMONTH", Fn::kCmonth, 1, 1},  {"IIF", Fn::kIif, 3, 3},
    {"DELETED", Fn::kDeleted, 0, 0}, {"RECNO", Fn::kRecno, 0, 0},
    {"RECCOUNT", Fn::kReccount, 0, 0}, {"ABS", Fn::kAbs, 1, 1},
    {"INT", Fn::kInt, 1, 1},        {"ROUND", Fn::kRound, 2, 2},
    {"MAX", Fn::kMax, 2, 2},        {"MIN", Fn::kMin, 2, 2},
    {"EMPTY", Fn::kEmpty, 1, 1},
};

// Longest name the hook is offered.
constexpr size_t kHookNameMax = 10;

// ASCII only, whatever the locale: Thai bytes are never part of a name.
bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isNameStart(char c) { return isLetter(c) || c == '_'; }
bool isNameChar(char c) { return isLetter(c) || isDigit(c) || c == '_'; }
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Operations whose result depends on nothing but their operands, so that an
// argument built only of them can be computed while parsing.
bool isConstantCode(Code c) {
  // DTOC and CTOD are listed even though their arguments may be literals: run reads the CODE4's
  // dateFormat, which can change after parsing. A new operation that reads the record, the clock
  // or the CODE4 has to be added here, since the default counts as constant.
  switch (c) {
    case Code::kFieldChar: case Code::kFieldMemo: case Code::kFieldNumText:
    case Code::kFieldDouble: case Code::kFieldInt: case Code::kFieldCurrency:
    case Code::kFieldDate: case Code::kFieldDateTime: case Code::kFieldLogical:
    case Code::kFieldDateText: case Code::kHookChar: case Code::kHookNum:
    case Code::kHookDate: case Code::kHookLogical: case Code::kDate: case Code::kTime:
    case Code::kDeleted: case Code::kRecno: case Code::kReccount: case Code::kDtoc:
    case Code::kCtod:
      return false;
    default:
      return true;
  }
}

class Parser {
 public:
  // text_ is a view of e.source, so the source has to be set before the parser is built and left
  // unchanged while it works.
  Parser(EXPR4& e, E4PARSE& state) : e_(e), state_(state), text_(e.source) {}

  // type(), len() and dec() read the last item, so they may be called only after this has returned
  // true, when one item is left for the whole expression.
  bool parse() {
    next();
    if (!parseOr()) return false;
    if (tok_ != Tok::kEnd) return fail("Unexpected text after the expression");
    return true;
  }

  const std::string& why() const { return why_; }
  int maxStack() const { return maxStack_; }
  char type() const { return items_.back().type; }
  int len() const { return items_.back().len; }
  int dec() const { return items_.back().dec; }

 private:
  // What the parser knows of a value on the stack: its type ('C', 'N', 'D',
  // 'L'), static length (numbers: display width), decimals, and where its
  // code starts.
  struct Item {
    char type;
    int len;
    int dec;
    size_t start;
  };

  bool fail(const std::string& why) {
    if (why_.empty()) why_ = why;
    return false;
  }

  // ---- tokens ----

  void next() {
    while (pos_ < text_.size() && isBlank(text_[pos_])) ++pos_;
    if (pos_ >= text_.size()) {
      tok_ = Tok::kEnd;
      return;
    }
    char c = text_[pos_];
    char c1 = pos_ + 1 < text_.size() ? text_[pos_ + 1] : '\0';
    if (isNameStart(c)) {
      size_t end = pos_;
      while (end < text_.size() && isNameChar(text_[end])) ++end;
      tokText_ = text_.substr(pos_, end - pos_);
      pos_ = end;
      tok_ = Tok::kName;
      return;
    }
    // A point starts a number only before a digit, so .5 is a number while .T. goes on to the
    // dotted words.
    if (isDigit(c) || (c == '.' && isDigit(c1))) {
      lexNumber();
      return;
    }
    if (c == '.') {
      size_t end = pos_ + 1;
      while (end < text_.size() && isLetter(text_[end])) ++end;
      if (end >= text_.size() || text_[end] != '.') {
        // pos_ stays where it is, which cannot loop: no grammar rule accepts kBad, so the parse
        // ends with it.
        tok_ = Tok::kBad;
        return;
      }
      std::string_view word = text_.substr(pos_ + 1, end - pos_ - 1);
      pos_ = end + 1;
      // The word is a piece of the source with no NUL behind it, so the sizes are compared first
      // and strncasecmp is held to them.
      auto is = [&](const char* w) {
        return word.size() == std::strlen(w) && strncasecmp(word.data(), w, word.size()) == 0;
      };
      if (is("T") || is("Y")) tok_ = Tok::kTrue;
      else if (is("F") || is("N")) tok_ = Tok::kFalse;
      else if (is("AND")) tok_ = Tok::kAnd;
      else if (is("OR")) tok_ = Tok::kOr;
      else if (is("NOT")) tok_ = Tok::kNot;
      else tok_ = Tok::kBad;
      return;
    }
    if (c == '\'' || c == '"' || c == '[') {
      // The closing character cannot be escaped. Text that contains an apostrophe has to use
      // another delimiter, as in [it's].
      char close = c == '[' ? ']' : c;
      size_t end = text_.find(close, pos_ + 1);
      if (end == std::string_view::npos) {
        tok_ = Tok::kBad;
        return;
      }
      tokText_ = text_.substr(pos_ + 1, end - pos_ - 1);
      pos_ = end + 1;
      tok_ = Tok::kString;
      return;
    }
    // From here on the character is consumed; the two-character operators step pos_ once more.
    ++pos_;
    switch (c) {
      case '(': tok_ = Tok::kLParen; return;
      case ')': tok_ = Tok::kRParen; return;
      case ',': tok_ = Tok::kComma; return;
      case '+': tok_ = Tok::kPlus; return;
      case '$': tok_ = Tok::kDollar; return;
      case '%': tok_ = Tok::kPercent; return;
      case '#': tok_ = Tok::kNe; return;
      case '^': tok_ = Tok::kPower; return;
      case '/': tok_ = Tok::kSlash; return;
      case '-': tok_ = c1 == '>' ? (++pos_, Tok::kArrow) : Tok::kMinus; return;
      case '*': tok_ = c1 == '*' ? (++pos_, Tok::kPower) : Tok::kStar; return;
      case '=': tok_ = c1 == '=' ? (++pos_, Tok::kEqEq) : Tok::kEq; return;
      case '!': tok_ = c1 == '=' ? (++pos_, Tok::kNe) : Tok::kBang; return;
      case '>': tok_ = c1 == '=' ? (++pos_, Tok::kGe) : Tok::kGt; return;
      case '<':
        if (c1 == '=') { ++pos_; tok_ = Tok::kLe; }
        else if (c1 == '>') { ++pos_; tok_ = Tok::kNe; }
        else tok_ = Tok::kLt;
        return;
      default: tok_ = Tok::kBad; return;
    }
  }

  // Digits after the point are counted because they become the display decimals: 12.50 has 2.
  // There is no exponent form, so 1E5 is read as 1 and then the name E5, and parsing fails on the
  // leftover name.
  void lexNumber() {
    size_t start = pos_;
    while (pos_ < text_.size() && isDigit(text_[pos_])) ++pos_;
    int dec = 0;
    // "0.AND." is the number 0 and .AND.: a point followed by a letter is
    // not the number's.
    if (pos_ < text_.size() && text_[pos_] == '.' &&
        !(pos_ + 1 < text_.size() && isLetter(text_[pos_ + 1]))) {
      ++pos_;
      while (pos_ < text_.size() && isDigit(text_[pos_])) {
        ++pos_;
        ++dec;
      }
    }
    std::string digits(text_.substr(start, pos_ - start));
    tokNum_ = std::strtod(digits.c_str(), nullptr);
    tokDec_ = dec;
    // strtod gives infinity for a number too large for a double, and such a token is refused.
    tok_ = std::isfinite(tokNum_) ? Tok::kNumber : Tok::kBad;
  }

  bool expect(Tok t, const char* what) {
    if (tok_ != t) return fail(std::string("Expected ") + what);
    next();
    return true;
  }

  // ---- program building ----

  Op& emit(Code code, int pops, int pushes = 1) {
    // The count follows what run will do with sp, and its peak sizes e.stack. Wrong pops or pushes
    // passed here would let run write past the end of the stack.
    stack_ += pushes - pops;
    if (stack_ > maxStack_) maxStack_ = stack_;
    // The reference lasts until the next emit, which may move the vector. Jump targets, known only
    // later, are therefore filled in through an index.
    Op& op = e_.ops.emplace_back();
    op.code = code;
    return op;
  }

  // Storage for an operation's character result: one byte more than its
  // longest value, so that even an empty buffer has an address.
  bool reserve(Op& op, int n) {
    storage_ += static_cast<size_t>(n) + 1;
    if (storage_ > kMaxStorage) return fail("Expression too large");
    // The blank fill matters to kSpace, which returns this buffer unchanged.
    op.buf.assign(static_cast<size_t>(n) + 1, ' ');
    return true;
  }

  void push(char type, int len, int dec, size_t start) { items_.push_back({type, len, dec, start}); }

  Item pop() {
    Item it = items_.back();
    items_.pop_back();
    return it;
  }

  // Takes a long long so that sums and products can be checked before they are narrowed to int.
  bool checkLen(long long n) {
    if (n > kMaxValueLen) return fail("Value too long");
    return true;
  }

  // Value of a constant numeric argument: the code from its start to end.
  bool constantNumber(size_t start, size_t end, double* out) {
    // Runs the argument's own code where it already stands in the program: in STR(N, 5 + 3) the
    // three operations of the second argument give 8. The caller must have checked that the
    // argument is a number, since n is the member read.
    for (size_t i = start; i < end; ++i)
      if (!isConstantCode(e_.ops[i].code)) return false;
    // expr4parse sizes the stack once parsing is over, so during it the stack may still be too
    // small.
    if (e_.stack.size() < static_cast<size_t>(maxStack_) + 1)
      e_.stack.resize(static_cast<size_t>(maxStack_) + 1);
    *out = run(e_, start, end).n;
    return true;
  }

  // Drops the code of the trailing arguments from index `first` on (they
  // were taken as constants).
  void dropArgs(size_t firstItem) {
    // The arguments' code lies at the end of the program, so cutting at the first one's start
    // removes just that. stack_ falls by one per dropped value, while maxStack_ keeps its peak,
    // which is still large enough.
    size_t n = items_.size() - firstItem;
    e_.ops.resize(items_[firstItem].start);
    items_.resize(firstItem);
    stack_ -= static_cast<int>(n);
  }

  // ---- grammar ----

  bool parseOr() {
    // The lowest precedence, and so the level at which parentheses and arguments start again. In A
    // .OR. B .OR. C a true A jumps to the second kOrJump, which finds the same true value and
    // jumps on.
    if (!parseAnd()) return false;
    while (tok_ == Tok::kOr) {
      if (!parseLogicalTail(Code::kOrJump, [this] { return parseAnd(); })) return false;
    }
    return true;
  }

  bool parseAnd() {
    if (!parseNot()) return false;
    while (tok_ == Tok::kAnd) {
      if (!parseLogicalTail(Code::kAndJump, [this] { return parseNot(); })) return false;
    }
    return true;
  }

  // Left operand parsed; the current token is .AND. or .OR.
  template <typename Next>
  bool parseLogicalTail(Code jump, Next parseRight) {
    if (items_.back().type != 'L') return fail("Type mismatch: .AND./.OR. need logical operands");
    next();
    size_t at = e_.ops.size();
    emit(jump, 1, 0);
    if (!parseRight()) return false;
    if (items_.back().type != 'L') return fail("Type mismatch: .AND./.OR. need logical operands");
    // A .AND. B with single-operation operands becomes A, kAndJump, B with the target 3: a false A
    // skips B and remains as the result.
    e_.ops[at].a = static_cast<int>(e_.ops.size());
    // At run time one of the two operands is left in a single slot, so one item is dropped. The
    // left one stays because its start covers the code of both.
    pop();
    return true;
  }

  bool parseNot() {
    // .NOT. takes in a whole comparison, so .NOT. A = B negates A = B. Pairs cancel out: three in
    // a row emit one kNot, two emit none, though the operand must be logical in either case.
    int nots = 0;
    while (tok_ == Tok::kNot || tok_ == Tok::kBang) {
      ++nots;
      next();
    }
    if (!parseRel()) return false;
    if (nots == 0) return true;
    if (items_.back().type != 'L') return fail("Type mismatch: .NOT. needs a logical operand");
    if (nots % 2) emit(Code::kNot, 1);
    return true;
  }

  bool parseRel() {
    // There is one comparison per level. In A = B = C the second = is left over and the parse
    // fails, so a chain needs parentheses.
    if (!parseAdd()) return false;
    Rel rel;
    switch (tok_) {
      case Tok::kEq: case Tok::kEqEq: rel = kEq; break;
      case Tok::kNe: rel = kNe; break;
      case Tok::kLt: rel = kLt; break;
      case Tok::kLe: rel = kLe; break;
      case Tok::kGt: rel = kGt; break;
      case Tok::kGe: rel = kGe; break;
      case Tok::kDollar: rel = kEq; break;
      default: return true;
    }
    Tok op = tok_;
    next();
    if (!parseAdd()) return false;
    Item right = pop();
    Item left = pop();
    if (left.type != right.type) return fail("Type mismatch in a comparison");
    Code code;
    if (op == Tok::kDollar) {
      if (left.type != 'C') return fail("Type mismatch: $ needs character operands");
      code = Code::kContains;
    } else if (left.type == 'C') {
      // = and == differ for characters only; for numbers, dates and logicals both become
      // kCompareNum.
      code = op == Tok::kEqEq ? Code::kCompareExact : Code::kCompareChar;
    } else {
      code = Code::kCompareNum;
    }
    emit(code, 2).rel = rel;
    push('L', 1, 0, left.start);
    return true;
  }

  bool parseAdd() {
    if (!parseMul()) return false;
    while (tok_ == Tok::kPlus || tok_ == Tok::kMinus) {
      bool plus = tok_ == Tok::kPlus;
      next();
      if (!parseMul()) return false;
      Item right = pop();
      Item left = pop();
      char lt = left.type, rt = right.type;
      if (lt == 'C' && rt == 'C') {
        long long n = static_cast<long long>(left.len) + right.len;
        if (!checkLen(n)) return false;
        Op& op = emit(plus ? Code::kConcat : Code::kConcatTrim, 2);
        if (!reserve(op, static_cast<int>(n))) return false;
        push('C', static_cast<int>(n), 0, left.start);
      } else if (lt == 'N' && rt == 'N') {
        emit(plus ? Code::kAdd : Code::kSub, 2);
        // A sum shows as many decimals as its more precise operand: 1.5 + 2.25 shows two.
        push('N', kNumberWidth, std::max(left.dec, right.dec), left.start);
      } else if (lt == 'D' && rt == 'N') {
        emit(plus ? Code::kDateAdd : Code::kDateSub, 2);
        push('D', 8, 0, left.start);
      } else if (plus && lt == 'N' && rt == 'D') {
        // Needs its own operation because here the date ends up on top of the number. A number
        // minus a date matches no case and is refused below.
        emit(Code::kNumDateAdd, 2);
        push('D', 8, 0, left.start);
      } else if (!plus && lt == 'D' && rt == 'D') {
        emit(Code::kDateDiff, 2);
        push('N', kNumberWidth, 0, left.start);
      } else {
        return fail(plus ? "Type mismatch in +" : "Type mismatch in -");
      }
    }
    return true;
  }

  bool numericBinary(Code code, const char* what) {
    // Operands come off in reverse order. The result takes over the left one's start, so that an
    // enclosing call can find all the code of its argument.
    Item right = pop();
    Item left = pop();
    if (left.type != 'N' || right.type != 'N')
      return fail(std::string("Type mismatch in ") + what);
    emit(code, 2);
    push('N', kNumberWidth, std::max(left.dec, right.dec), left.start);
    return true;
  }

  bool parseMul() {
    if (!parsePow()) return false;
    while (tok_ == Tok::kStar || tok_ == Tok::kSlash || tok_ == Tok::kPercent) {
      Tok op = tok_;
      next();
      if (!parsePow()) return false;
      bool ok = op == Tok::kStar    ? numericBinary(Code::kMul, "*")
                : op == Tok::kSlash ? numericBinary(Code::kDiv, "/")
                                    : numericBinary(Code::kMod, "%");
      if (!ok) return false;
    }
    return true;
  }

  bool parsePow() {
    // Powers group from the left and a sign binds tighter: 2^3^2 is 64 and -2^2 is 4. The right
    // side goes through parseUnary too, so 2^-1 needs no parentheses.
    if (!parseUnary()) return false;
    while (tok_ == Tok::kPower) {
      next();
      if (!parseUnary() || !numericBinary(Code::kPow, "^")) return false;
    }
    return true;
  }

  bool parseUnary() {
    // One sign per operand: a second one reaches parsePrimary and is a syntax error. A plus emits
    // nothing but still demands a number.
    if (tok_ != Tok::kPlus && tok_ != Tok::kMinus) return parsePrimary();
    bool minus = tok_ == Tok::kMinus;
    next();
    if (!parsePrimary()) return false;
    if (items_.back().type != 'N') return fail("Type mismatch: a sign needs a number");
    if (minus) emit(Code::kNeg, 1);
    return true;
  }

  bool parsePrimary() {
    size_t start = e_.ops.size();
    switch (tok_) {
      case Tok::kNumber:
        emit(Code::kLiteral, 0).num = tokNum_;
        push('N', kNumberWidth, tokDec_, start);
        next();
        return true;
      case Tok::kString: {
        if (!checkLen(static_cast<long long>(tokText_.size()))) return false;
        Op& op = emit(Code::kLiteralChar, 0);
        // Kept as an offset, because the pool may move when a later literal is appended.
        op.a = static_cast<int>(e_.literals.size());
        op.b = static_cast<int>(tokText_.size());
        e_.literals.append(tokText_);
        push('C', op.b, 0, start);
        next();
        return true;
      }
      case Tok::kTrue:
      case Tok::kFalse:
        emit(Code::kLiteral, 0).num = tok_ == Tok::kTrue ? 1 : 0;
        push('L', 1, 0, start);
        next();
        return true;
      case Tok::kLParen:
        // The limit bounds the recursion of the parse functions. depth_ is lowered on success
        // alone, since a failure ends the whole parse.
        if (++depth_ > kMaxDepth) return fail("Expression nested too deeply");
        next();
        if (!parseOr() || !expect(Tok::kRParen, "')'")) return false;
        --depth_;
        return true;
      case Tok::kName:
        return parseName();
      case Tok::kEnd:
        return fail("Expression incomplete");
      default:
        return fail("Syntax error");
    }
  }

  bool parseName() {
    // Copied because next() replaces tokText_. The token after the name decides its meaning: an
    // opening parenthesis makes it a function and -> an alias. Otherwise it is a field of this
    // table or, failing that, a name for the hook, so a field hides a hook name.
    std::string name(tokText_);
    size_t start = e_.ops.size();
    next();
    if (tok_ == Tok::kLParen) return parseCall(name);
    if (tok_ == Tok::kArrow) {
      next();
      if (tok_ != Tok::kName) return fail("Expected a field name after ->");
      std::string field(tokText_);
      next();
      DATA4* other = code4data(e_.cb, name.c_str());
      if (other == nullptr) return fail("Unknown alias: " + name);
      FIELD4* f = findField(other, field);
      if (f == nullptr) return fail("Unknown field: " + name + "->" + field);
      return emitField(f, start);
    }
    if (FIELD4* f = findField(e_.data, name)) return emitField(f, start);
    return hookName(name, start);
  }

  // d4field would report a missing name; a name that is no field is a
  // normal case here.
  static FIELD4* findField(DATA4* d, const std::string& name) {
    // Field numbers run from 1 to n, and names match without regard to case.
    int n = d4numFields(d);
    for (int j = 1; j <= n; ++j) {
      FIELD4* f = d4fieldJ(d, j);
      if (f != nullptr && strcasecmp(f4name(f), name.c_str()) == 0) return f;
    }
    return nullptr;
  }

  bool emitField(FIELD4* f, size_t start) {
    int len = f4len(f);
    int dec = f4decimals(f);
    Code code;
    char type;
    switch (f4type(f)) {
      case 'C': case 'Z': code = Code::kFieldChar; type = 'C'; break;
      case 'M': case 'X': code = Code::kFieldMemo; type = 'C'; break;
      case 'N': code = Code::kFieldNumText; type = 'N'; break;
      case 'B':
        // Only the 8-byte double; older tables use B for a binary memo.
        if (len != 8) return fail(std::string("Field type not usable in an expression: ") + f4name(f));
        code = Code::kFieldDouble;
        type = 'N';
        break;
      case 'I': code = Code::kFieldInt; type = 'N'; dec = 0; break;
      case 'Y': code = Code::kFieldCurrency; type = 'N'; dec = 4; break;
      case 'D': code = Code::kFieldDate; type = 'D'; break;
      case 'T': code = Code::kFieldDateTime; type = 'D'; break;
      case 'L': code = Code::kFieldLogical; type = 'L'; break;
      default: return fail(std::string("Field type not usable in an expression: ") + f4name(f));
    }
    Op& op = emit(code, 0);
    // The program keeps the field's address and reads through it on each run, so the field has to
    // outlive the expression.
    op.ptr = f;
    op.a = len;
    // A memo's length is unknown until it is read, so it starts with a single byte of storage and
    // run grows it. The static length below is just what f4len reports.
    if (code == Code::kFieldMemo && !reserve(op, 0)) return false;
    int width = type == 'C' ? len : type == 'N' ? (code == Code::kFieldNumText ? len : kNumberWidth)
                : type == 'D' ? 8 : 1;
    push(type, width, dec, start);
    return true;
  }

  bool hookName(const std::string& name, size_t start) {
    ExprNameHook hook = e_.cb->exprNameHook;
    // A name over the limit fails without a call to the hook, which also keeps it within the
    // buffer below.
    if (hook == nullptr || name.size() > kHookNameMax) return fail("Unknown name: " + name);
    char upper[kHookNameMax + 1];
    // The loop includes position name.size(), so the terminating NUL is copied along with the
    // name.
    for (size_t i = 0; i <= name.size(); ++i)
      upper[i] = name[i] >= 'a' && name[i] <= 'z' ? static_cast<char>(name[i] - 'a' + 'A') : name[i];
    // Cleared before each call, because e4functionAdd refuses an operand while it is set.
    state_.added = false;
    int taken = hook(upper, &state_, e_.cb->exprNameHookData);
    // The hook has to do both: return 0 and have delivered an operand through e4functionAdd.
    if (taken != 0 || !state_.added) return fail("Unknown name: " + name);
    // Emitted as characters at first; the switch corrects the code for the other types.
    Op& op = emit(Code::kHookChar, 0);
    op.ptr = state_.value;
    switch (state_.type) {
      case 'C':
        op.a = state_.len;
        push('C', state_.len, 0, start);
        break;
      case 'n': case 'N':
        op.code = Code::kHookNum;
        push('N', kNumberWidth, 2, start);
        break;
      case 'D': case 'd':
        op.code = Code::kHookDate;
        push('D', 8, 0, start);
        break;
      default:
        op.code = Code::kHookLogical;
        push('L', 1, 0, start);
        break;
    }
    return true;
  }

  bool parseCall(const std::string& name) {
    const FnInfo* info = nullptr;
    for (const FnInfo& f : kFunctions)
      if (strcasecmp(f.name, name.c_str()) == 0) info = &f;
    if (info == nullptr) return fail("Unknown function: " + name);
    if (++depth_ > kMaxDepth) return fail("Expression nested too deeply");
    next();  // past '('
    // IIF needs jumps between its arguments, so it cannot use the loop below, whose arguments are
    // all evaluated one after the other.
    if (info->fn == Fn::kIif) {
      if (!parseIif()) return false;
      --depth_;
      return true;
    }
    int argc = 0;
    // An empty list is accepted here, but an empty argument, as in LEFT(NAME,), fails in
    // parsePrimary.
    if (tok_ != Tok::kRParen) {
      for (;;) {
        if (!parseOr()) return false;
        ++argc;
        if (tok_ != Tok::kComma) break;
        next();
      }
    }
    if (!expect(Tok::kRParen, "')'")) return false;
    // This has to come before emitCall, which indexes the arguments without checking that they
    // exist.
    if (argc < info->minArgs || argc > info->maxArgs)
      return fail(std::string("Wrong number of arguments to ") + info->name);
    if (!emitCall(*info, argc)) return false;
    --depth_;
    return true;
  }

  bool parseIif() {
    // The layout is condition, kJumpIfFalse, first branch, kJump, second branch and, for
    // characters, kPad. IIF(.T., 'A', 'BCD') fills operations 0 to 5: the first jump goes to 4 and
    // the second to 5, so both branches pass through the pad and 'A' becomes 'A  '.
    if (!parseOr()) return false;
    if (items_.back().type != 'L') return fail("Type mismatch: IIF needs a logical condition");
    if (!expect(Tok::kComma, "','")) return false;
    size_t jumpElse = e_.ops.size();
    emit(Code::kJumpIfFalse, 1, 0);
    if (!parseOr() || !expect(Tok::kComma, "','")) return false;
    size_t jumpEnd = e_.ops.size();
    emit(Code::kJump, 0, 0);
    --stack_;  // the other branch starts without the first one's value
    e_.ops[jumpElse].a = static_cast<int>(e_.ops.size());
    if (!parseOr() || !expect(Tok::kRParen, "')'")) return false;
    e_.ops[jumpEnd].a = static_cast<int>(e_.ops.size());
    Item b = pop();
    Item a = pop();
    Item cond = pop();
    if (a.type != b.type) return fail("Type mismatch: IIF needs branches of one type");
    int len = std::max(a.len, b.len);
    if (a.type == 'C') {
      Op& pad = emit(Code::kPad, 1);
      pad.a = len;
      if (!reserve(pad, len)) return false;
    }
    push(a.type, len, std::max(a.dec, b.dec), cond.start);
    return true;
  }

  // Types of the arguments, one letter each ('*' any).
  bool argTypes(const FnInfo& info, int argc, const char* types) {
    size_t first = items_.size() - static_cast<size_t>(argc);
    for (int i = 0; i < argc; ++i) {
      char want = types[i];
      char have = items_[first + static_cast<size_t>(i)].type;
      if (want != '*' && want != have)
        return fail(std::string("Type mismatch in the arguments of ") + info.name);
    }
    return true;
  }

  // Argument i (0-based) of the call whose argc arguments are on top.
  Item& arg(int argc, int i) { return items_[items_.size() - static_cast<size_t>(argc - i)]; }
  // An argument's code ends where the next one's begins, and the last one's at the end of the
  // program. This holds while the call's own operation has not been emitted.
  size_t argEnd(int argc, int i) {
    return i + 1 < argc ? arg(argc, i + 1).start : e_.ops.size();
  }
  bool constArg(int argc, int i, double* out) {
    return constantNumber(arg(argc, i).start, argEnd(argc, i), out);
  }
  // Whole number of a constant argument, limited to what lengths need.
  static long long whole(double v) {
    // The same limits as the evaluator's whole, so an argument taken at parse time means what it
    // would mean in run.
    if (!(v > -1e9)) return v != v ? 0 : -1000000000LL;
    if (v > 1e9) return 1000000000LL;
    return static_cast<long long>(v);
  }

  bool emitCall(const FnInfo& info, int argc) {
    // Taken now, since the arguments' items are gone by the time the result is pushed.
    size_t start = argc > 0 ? arg(argc, 0).start : e_.ops.size();
    // For functions whose arguments stay in the program: replaces their items with the result's
    // and emits the operation. The reference it returns lets the caller reserve storage at once.
    auto finish = [&](Code code, char type, int len, int dec) -> Op& {
      for (int i = 0; i < argc; ++i) items_.pop_back();
      push(type, len, dec, start);
      return emit(code, argc);
    };
    double v = 0;
    switch (info.fn) {
      case Fn::kStr: {
        if (!argTypes(info, argc, "NNN")) return false;
        // Length and decimals must be constant because the buffer is sized here. Both are read
        // before dropArgs discards their code, after which kStr pops the number alone. STR(N)
        // alone means ten wide with no decimals.
        long long len = 10, dec = 0;
        if (argc >= 2) {
          if (!constArg(argc, 1, &v)) return fail("STR needs a constant length");
          len = whole(v);
        }
        if (argc >= 3) {
          if (!constArg(argc, 2, &v)) return fail("STR needs constant decimals");
          dec = std::max(0LL, std::min(whole(v), 30LL));
        }
        if (len < 1) return fail("STR needs a length of at least 1");
        if (!checkLen(len)) return false;
        if (argc >= 2) dropArgs(items_.size() - static_cast<size_t>(argc - 1));
        items_.pop_back();
        push('C', static_cast<int>(len), 0, start);
        Op& op = emit(Code::kStr, 1);
        op.a = static_cast<int>(len);
        op.b = static_cast<int>(dec);
        return reserve(op, op.a);
      }
      case Fn::kVal:
        if (!argTypes(info, argc, "C")) return false;
        finish(Code::kVal, 'N', kNumberWidth, 2);
        return true;
      case Fn::kSubstr: {
        if (!argTypes(info, argc, "CNN")) return false;
        long long len = arg(argc, 0).len;
        // A constant count becomes the static length, even if the operand is shorter. Otherwise a
        // constant start reduces it: SUBSTR(C, 3) of ten characters gives 10 - 3 + 1 = 8. With
        // neither, the operand's length stands.
        if (argc == 3 && constArg(argc, 2, &v)) {
          len = std::max(0LL, whole(v));
        } else if (constArg(argc, 1, &v)) {
          len = std::max(0LL, len - std::max(1LL, whole(v)) + 1);
        }
        if (!checkLen(len)) return false;
        finish(argc == 3 ? Code::kSubstr3 : Code::kSubstr2, 'C', static_cast<int>(len), 0);
        return true;
      }
      case Fn::kLeft:
      case Fn::kRight: {
        if (!argTypes(info, argc, "CN")) return false;
        long long len = arg(argc, 0).len;
        if (constArg(argc, 1, &v)) len = std::max(0LL, whole(v));
        if (!checkLen(len)) return false;
        finish(info.fn == Fn::kLeft ? Code::kLeft : Code::kRight, 'C', static_cast<int>(len), 0);
        return true;
      }
      case Fn::kUpper:
      case Fn::kLower: {
        if (!argTypes(info, argc, "C")) return false;
        int len = arg(argc, 0).len;
        return reserve(finish(info.fn == Fn::kUpper ? Code::kUpper : Code::kLower, 'C', len, 0),
                       len);
      }
      case Fn::kTrim:
      case Fn::kLtrim:
      case Fn::kAlltrim: {
        if (!argTypes(info, argc, "C")) return false;
        Code code = info.fn == Fn::kTrim    ? Code::kRtrim
                    : info.fn == Fn::kLtrim ? Code::kLtrim
                                            : Code::kAlltrim;
        // How much is trimmed is known only at run time, so the argument's static length stays,
        // and expr4key fills the value up to it again.
        finish(code, 'C', arg(argc, 0).len, 0);
        return true;
      }
      case Fn::kSpace: {
        if (!argTypes(info, argc, "N")) return false;
        if (!constArg(argc, 0, &v)) return fail("SPACE needs a constant length");
        long long len = std::max(0LL, whole(v));
        if (!checkLen(len)) return false;
        // The argument disappears from the program, so kSpace pops nothing and pushes its prepared
        // buffer.
        dropArgs(items_.size() - 1);
        push('C', static_cast<int>(len), 0, start);
        Op& op = emit(Code::kSpace, 0);
        op.a = static_cast<int>(len);
        return reserve(op, op.a);
      }
      case Fn::kReplicate: {
        if (!argTypes(info, argc, "CN")) return false;
        if (!constArg(argc, 1, &v)) return fail("REPLICATE needs a constant count");
        long long count = std::max(0LL, whole(v));
        long long len = count * arg(argc, 0).len;
        // The count is checked by itself as well: with an empty operand len is 0 for any count,
        // yet run would still go round its loop count times.
        if (!checkLen(len) || !checkLen(count)) return false;
        dropArgs(items_.size() - 1);
        items_.pop_back();
        push('C', static_cast<int>(len), 0, start);
        Op& op = emit(Code::kReplicate, 1);
        op.b = static_cast<int>(count);
        return reserve(op, static_cast<int>(len));
      }
      case Fn::kPadl:
      case Fn::kPadr: {
        if (!argTypes(info, argc, "CNC")) return false;
        if (!constArg(argc, 1, &v)) return fail("PADL/PADR need a constant length");
        long long len = std::max(0LL, whole(v));
        if (!checkLen(len)) return false;
        char fill = ' ';
        if (argc == 3) {
          // The fill has to be a single string literal. Its first byte is used, and an empty
          // literal means a blank. It is read before dropArgs removes the operation that tells
          // where it lies in the pool.
          size_t from = arg(argc, 2).start;
          const Op& lit = e_.ops[from];
          if (from + 1 != e_.ops.size() || lit.code != Code::kLiteralChar)
            return fail("PADL/PADR need a constant fill character");
          if (lit.b > 0) fill = e_.literals[static_cast<size_t>(lit.a)];
        }
        dropArgs(items_.size() - static_cast<size_t>(argc - 1));
        items_.pop_back();
        push('C', static_cast<int>(len), 0, start);
        Op& op = emit(info.fn == Fn::kPadl ? Code::kPadl : Code::kPadr, 1);
        op.a = static_cast<int>(len);
        op.rel = static_cast<uint8_t>(fill);
        return reserve(op, op.a);
      }
      case Fn::kAt:
        if (!argTypes(info, argc, "CC")) return false;
        finish(Code::kAt, 'N', kNumberWidth, 0);
        return true;
      case Fn::kLen:
        if (!argTypes(info, argc, "C")) return false;
        finish(Code::kLen, 'N', kNumberWidth, 0);
        return true;
      case Fn::kDtos: {
        if (!argTypes(info, argc, "D")) return false;
        // A date field already holds CCYYMMDD: hand its bytes on as they are.
        Op& last = e_.ops.back();
        // Changing the operation in place saves a conversion to a day number and back, and lets
        // findShortcuts treat the date as eight key bytes. A bare field qualifies; DTOS(BORN + 1)
        // has more than one operation and is computed.
        if (arg(argc, 0).start + 1 == e_.ops.size() && last.code == Code::kFieldDate) {
          last.code = Code::kFieldDateText;
          items_.pop_back();
          push('C', 8, 0, start);
          return true;
        }
        return reserve(finish(Code::kDtos, 'C', 8, 0), 8);
      }
      case Fn::kDtoc: {
        if (!argTypes(info, argc, "D")) return false;
        int len = static_cast<int>(strnlen(e_.cb->dateFormat, sizeof e_.cb->dateFormat));
        // The static length follows the current picture, but the storage covers the whole
        // dateFormat array, so a longer picture set later needs no growth in run.
        return reserve(finish(Code::kDtoc, 'C', len, 0), static_cast<int>(sizeof e_.cb->dateFormat));
      }
      case Fn::kCtod:
      case Fn::kStod:
        if (!argTypes(info, argc, "C")) return false;
        finish(info.fn == Fn::kCtod ? Code::kCtod : Code::kStod, 'D', 8, 0);
        return true;
      case Fn::kDate:
        finish(Code::kDate, 'D', 8, 0);
        return true;
      case Fn::kTime:
        return reserve(finish(Code::kTime, 'C', 8, 0), 8);
      case Fn::kYear: case Fn::kMonth: case Fn::kDay: case Fn::kDow: {
        if (!argTypes(info, argc, "D")) return false;
        Code code = info.fn == Fn::kYear    ? Code::kYear
                    : info.fn == Fn::kMonth ? Code::kMonth
                    : info.fn == Fn::kDay   ? Code::kDay
                                            : Code::kDow;
        finish(code, 'N', kNumberWidth, 0);
        return true;
      }
      case Fn::kCdow:
      case Fn::kCmonth:
        if (!argTypes(info, argc, "D")) return false;
        // The names differ in length; 9 is the static width to which expr4key pads or cuts them.
        finish(info.fn == Fn::kCdow ? Code::kCdow : Code::kCmonth, 'C', 9, 0);
        return true;
      case Fn::kDeleted:
        finish(Code::kDeleted, 'L', 1, 0);
        return true;
      case Fn::kRecno:
      case Fn::kReccount:
        finish(info.fn == Fn::kRecno ? Code::kRecno : Code::kReccount, 'N', kNumberWidth, 0);
        return true;
      case Fn::kAbs:
      case Fn::kInt: {
        if (!argTypes(info, argc, "N")) return false;
        // ABS keeps its argument's decimals, while INT shows none.
        int dec = info.fn == Fn::kAbs ? arg(argc, 0).dec : 0;
        finish(info.fn == Fn::kAbs ? Code::kAbs : Code::kInt, 'N', kNumberWidth, dec);
        return true;
      }
      case Fn::kRound: {
        if (!argTypes(info, argc, "NN")) return false;
        int dec = arg(argc, 0).dec;
        // This sets the display alone: ROUND(X, 2) shows two decimals and ROUND(X, -2) none. If
        // the second argument is not constant, the first one's decimals stay.
        if (constArg(argc, 1, &v)) dec = static_cast<int>(std::max(0LL, std::min(whole(v), 15LL)));
        finish(Code::kRound, 'N', kNumberWidth, dec);
        return true;
      }
      case Fn::kMax:
      case Fn::kMin: {
        // run compares the n members, so two numbers or two dates will do; characters, logicals
        // and mixed types are refused.
        char t = arg(argc, 0).type;
        if ((t != 'N' && t != 'D') || arg(argc, 1).type != t)
          return fail(std::string("Type mismatch in the arguments of ") + info.name);
        int dec = std::max(arg(argc, 0).dec, arg(argc, 1).dec);
        finish(info.fn == Fn::kMax ? Code::kMax : Code::kMin, t, t == 'N' ? kNumberWidth : 8, dec);
        return true;
      }
      case Fn::kEmpty:
        finish(arg(argc, 0).type == 'C' ? Code::kEmptyChar : Code::kEmptyNum, 'L', 1, 0);
        return true;
      // parseCall hands IIF to parseIif before it gets here.
      case Fn::kIif:
        break;
    }
    return fail("Unknown function");
  }

  EXPR4& e_;
  E4PARSE& state_;
  std::string_view text_;
  size_t pos_ = 0;
  Tok tok_ = Tok::kEnd;
  std::string_view tokText_;
  double tokNum_ = 0;
  int tokDec_ = 0;
  // Operands waiting to be combined. During an IIF it still holds the condition and first branch
  // that run has popped or skipped by then, so its size can exceed stack_.
  std::vector<Item> items_;
  int depth_ = 0;
  int stack_ = 0;
  int maxStack_ = 0;
  size_t storage_ = 0;
  std::string why_;
};

}  // namespace
}  // namespace xb::expr

// Returns an expression that the caller releases with expr4free, or nullptr. Parse errors and lack
// of memory are reported through error4describe; a NULL table, or a CODE4 for which xb::pending
// holds, returns at once with no new report. NULL text counts as empty, which fails as an
// incomplete expression.
EXPR4* expr4parse(DATA4* d, const char* text) {
  if (d == nullptr || d->codeBase == nullptr) return nullptr;
  CODE4* cb = d->codeBase;
  if (xb::pending(cb)) return nullptr;
  try {
    // Held by unique_ptr so that an early return or an exception frees the half-built expression;
    // release() at the end passes it on.
    auto e = std::make_unique<EXPR4>();
    e->data = d;
    e->cb = cb;
    e->source = text ? text : "";
    E4PARSE state;
    state.expr = e.get();
    xb::expr::Parser parser(*e, state);
    if (!parser.parse()) {
      error4describe(cb, e4expr, 0, parser.why().c_str(), e->source.c_str());
      return nullptr;
    }
    char type = parser.type();
    // Callers see numbers as 'n', while the parser works with 'N'.
    e->type = type == 'N' ? 'n' : type;
    e->len = parser.len();
    e->dec = parser.dec();
    if (e->type == 'n' && e->ops.size() == 1 && e->ops[0].code == xb::expr::Code::kFieldNumText)
      e->numericField = static_cast<FIELD4*>(const_cast<void*>(e->ops[0].ptr));
    e->stack.resize(static_cast<size_t>(parser.maxStack()) + 1);
    int width = std::max({e->len, xb::expr::kNumberWidth, 8});
    e->result.resize(static_cast<size_t>(width) + 1);
    e->key.resize(static_cast<size_t>(std::max(e->len, 8)) + 1);
    // Comes last because it compares the finished program with the type and length set above.
    xb::expr::findShortcuts(*e);
    return e.release();
  } catch (const std::bad_alloc&) {
    error4describe(cb, e4memory, 0, "Out of memory parsing an expression", text);
    return nullptr;
  }
}

void expr4free(EXPR4* e) { delete e; }

// Called from inside the name hook to deliver its operand. The value is not copied: its address
// goes into the program and is read on each evaluation, so it must stay valid as long as the
// expression is used. len counts for type 'C' alone, the other types being of fixed size. Returns
// 0, or e4parm for a bad argument or a second operand for the same name.
int e4functionAdd(E4PARSE* state, int type, int len, const void* value) {
  if (state == nullptr || state->added || value == nullptr) return e4parm;
  switch (type) {
    case 'C':
      if (len < 0 || len > xb::expr::kMaxValueLen) return e4parm;
      break;
    case 'n': case 'N': case 'D': case 'd': case 'L': case 'l':
      break;
    default:
      return e4parm;
  }
  state->added = true;
  state->type = type;
  state->len = len;
  state->value = value;
  return 0;
}
