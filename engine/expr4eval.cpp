// Evaluation of parsed expressions: the postfix program over the current
// record, and the results in the forms callers take (value, number, text,
// logical, index key).
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

#include "engine/expr4internal.h"
#include "engine/internal.h"

// Runs a compiled expression against the current record and turns the value it leaves into the
// form a caller asks for. Control goes from the public functions through evaluate to run, which
// walks the postfix program over a stack of Values: views for characters, doubles for everything
// else. The views point into storage that changes with the record or the next run, so text handed
// out is first copied into the result or key buffer. These buffers belong to the EXPR4 and are
// reused, so a later call overwrites an earlier result. findShortcuts marks programs that expr4key
// and expr4true can answer without run.
static_assert(std::endian::native == std::endian::little,
              "binary fields are read as little-endian host values");

namespace xb::expr {
namespace {

const char kNothing[] = "";

// Arithmetic never yields an infinity or NaN: like a division by zero, an
// overflow gives 0, so that keys and displays stay ordinary numbers.
double finite(double v) { return std::isfinite(v) ? v : 0.0; }

// A count or position from a number, truncated and kept within int range.
long whole(double v) {
  // Written as a negated test so that NaN, for which both comparisons are false, lands here and
  // becomes 0 instead of reaching the cast.
  if (!(v > -1e9)) return v != v ? 0 : -1000000000L;
  if (v > 1e9) return 1000000000L;
  return static_cast<long>(v);
}

// Makes sure the buffer holds n bytes and one more. Growing may move it, but the operands stay
// valid: they are views into other storage, since jumps go forward and an operation runs at most
// once per run.
char* room(Op& op, int n) {
  if (op.buf.size() < static_cast<size_t>(n) + 1) op.buf.resize(static_cast<size_t>(n) + 1);
  return op.buf.data();
}

// How much of b fits after a within the longest value.
int fitting(int a, int b) { return b <= kMaxRuntimeLen - a ? b : std::max(0, kMaxRuntimeLen - a); }

bool applies(uint8_t rel, int c) {
  switch (rel) {
    case kEq: return c == 0;
    case kNe: return c != 0;
    case kLt: return c < 0;
    case kLe: return c <= 0;
    case kGt: return c > 0;
    default: return c >= 0;
  }
}

// The left operand cut or blank-padded to the right's length, then bytes
// compared unsigned: 'ABC'='AB' holds, 'AB'='ABC' does not, x='' always.
int compareInexact(const Value& a, const Value& b) {
  int common = a.len < b.len ? a.len : b.len;
  int c = std::memcmp(a.p, b.p, static_cast<size_t>(common));
  if (c != 0) return c < 0 ? -1 : 1;
  // Excess bytes on the left are not looked at, excess on the right is compared with blanks: 'AB'
  // against 'ABC' meets 'C' > ' ' and gives -1, 'AB' against 'AB  ' gives 0.
  for (int i = common; i < b.len; ++i) {
    unsigned char r = static_cast<unsigned char>(b.p[i]);
    if (r != ' ') return r > ' ' ? -1 : 1;
  }
  return 0;
}

// Lengths may differ by trailing blanks on either side: 'AB' equals 'AB  ', but 'ABC' does not
// equal 'AB', unlike in compareInexact.
bool equalExact(const Value& a, const Value& b) {
  int common = a.len < b.len ? a.len : b.len;
  if (std::memcmp(a.p, b.p, static_cast<size_t>(common)) != 0) return false;
  const Value& longer = a.len > b.len ? a : b;
  for (int i = common; i < longer.len; ++i)
    if (longer.p[i] != ' ') return false;
  return true;
}

int compareNumbers(double a, double b) { return a < b ? -1 : a > b ? 1 : 0; }

// Whatever date4long does not turn into a positive day number becomes 0, the form a blank date has
// throughout the program.
double dayOf(const char* ccyymmdd) {
  long day = date4long(ccyymmdd);
  return day > 0 ? static_cast<double>(day) : 0.0;
}

// A computed day number as the calendar takes it: anything that is no day
// of years 1 to 9999 (date + 3333333333333333333) becomes 0, a blank date,
// before a conversion to an integer could overflow.
long dayNumber(double day) { return day > 0 && day < 1e8 ? static_cast<long>(day) : 0; }

// CCYYMMDD of a day number (blanks for no date), NUL-terminated.
void dateText(double day, char out[9]) {
  date4assign(out, dayNumber(day));
  out[8] = '\0';
}

// Picks digits out of CCYYMMDD: for 20240315, from 4 and len 2 give 3. A date that dateText writes
// as blanks stops at the first non-digit and yields 0.
int datePart(double day, int from, int len) {
  if (day <= 0) return 0;
  char text[9];
  dateText(day, text);
  int v = 0;
  for (int i = from; i < from + len; ++i) {
    if (text[i] < '0' || text[i] > '9') return 0;
    v = v * 10 + (text[i] - '0');
  }
  return v;
}

// Half away from zero on the value's 15-digit decimal form, as STR rounds,
// so that ROUND(1.005, 2) gives 1.01.
double roundTo(double v, long dec) {
  if (dec > 15 || dec < -15 || v == 0) return v;
  // A negative dec rounds left of the point: 1250 with -2 becomes 12.5, then 13, then 1300.
  double scale = std::pow(10.0, static_cast<double>(dec < 0 ? -dec : dec));
  double x = dec < 0 ? v / scale : v * scale;
  // 1.005 * 100 is slightly below 100.5 in binary and would round down to 100. Printed with 15
  // significant digits it reads 100.500000000000, which rounds to 101.
  char text[40];
  std::snprintf(text, sizeof text, "%.14e", x);
  x = std::round(std::strtod(text, nullptr));
  return finite(dec < 0 ? x * scale : x / scale);
}

double dateShift(double day, double by) {
  if (day <= 0) return 0;  // a blank date stays blank
  // Fractions of a day are dropped, so date + 1.9 is the next day. A result of 0 or less, or one
  // that is not finite, becomes the blank date.
  double r = day + std::trunc(by);
  return r > 0 && std::isfinite(r) ? r : 0;
}

}  // namespace

// Executes the operations on an empty stack. sp points at the top value, so operands advance it
// before writing, and binary operators write into sp[-1] and step down. Types and depth are not
// checked here: the parser has checked the types and counted the depth that sizes e.stack. The
// returned reference is a stack slot, valid until the next run on the same expression.
const Value& run(EXPR4& e, size_t from, size_t to) {
  Value* sp = e.stack.data() - 1;
  for (size_t i = from; i < to; ++i) {
    Op& op = e.ops[i];
    switch (op.code) {
      // ---- operands ----
      case Code::kFieldChar:
        ++sp;
        sp->p = f4ptr(static_cast<FIELD4*>(const_cast<void*>(op.ptr)));
        sp->len = op.a;
        break;
      case Code::kFieldMemo: {
        FIELD4* f = static_cast<FIELD4*>(const_cast<void*>(op.ptr));
        const char* text = f4memoStr(f);
        // The length comes from the field's text, after the f4memoStr call, and not from a search
        // for a NUL, so a memo with NUL bytes inside keeps its full length.
        int n = static_cast<int>(f->text.size());
        if (text == nullptr) n = 0;
        char* out = room(op, n);
        if (n > 0) std::memcpy(out, text, static_cast<size_t>(n));
        ++sp;
        sp->p = out;
        sp->len = n;
        break;
      }
      case Code::kFieldNumText:
        ++sp;
        sp->n = parseNumber(f4ptr(static_cast<FIELD4*>(const_cast<void*>(op.ptr))),
                            static_cast<size_t>(op.a));
        break;
      case Code::kFieldDouble: {
        double v;
        // Copied with memcpy because a field can start at any offset in the record, not aligned
        // for a double. A stored NaN or infinity reads as 0.
        std::memcpy(&v, f4ptr(static_cast<FIELD4*>(const_cast<void*>(op.ptr))), 8);
        ++sp;
        sp->n = finite(v);
        break;
      }
      case Code::kFieldInt: {
        int32_t v;
        std::memcpy(&v, f4ptr(static_cast<FIELD4*>(const_cast<void*>(op.ptr))), 4);
        ++sp;
        sp->n = v;
        break;
      }
      case Code::kFieldCurrency: {
        int64_t v;
        std::memcpy(&v, f4ptr(static_cast<FIELD4*>(const_cast<void*>(op.ptr))), 8);
        ++sp;
        // The stored integer counts ten-thousandths: 12345 is 1.2345.
        sp->n = static_cast<double>(v) / 10000.0;
        break;
      }
      case Code::kFieldDate:
        ++sp;
        sp->n = dayOf(f4ptr(static_cast<FIELD4*>(const_cast<void*>(op.ptr))));
        break;
      case Code::kFieldDateTime: {
        int32_t day;
        // Four bytes of the field are read, the day, so two times on the same day compare equal.
        std::memcpy(&day, f4ptr(static_cast<FIELD4*>(const_cast<void*>(op.ptr))), 4);
        ++sp;
        sp->n = day > 0 ? day : 0;
        break;
      }
      case Code::kFieldLogical: {
        char c = *f4ptr(static_cast<FIELD4*>(const_cast<void*>(op.ptr)));
        ++sp;
        sp->n = (c == 'T' || c == 't' || c == 'Y' || c == 'y') ? 1 : 0;
        break;
      }
      case Code::kFieldDateText:
        ++sp;
        sp->p = f4ptr(static_cast<FIELD4*>(const_cast<void*>(op.ptr)));
        sp->len = 8;
        break;
      case Code::kLiteralChar:
        ++sp;
        sp->p = e.literals.data() + op.a;
        sp->len = op.b;
        break;
      case Code::kLiteral:
        ++sp;
        sp->n = op.num;
        break;
      case Code::kHookChar:
        ++sp;
        // The address was stored at parse time and is read anew on each run. It has to stay
        // readable for op.a bytes as long as the expression is used.
        sp->p = static_cast<const char*>(op.ptr);
        sp->len = op.a;
        break;
      case Code::kHookNum:
        ++sp;
        std::memcpy(&sp->n, op.ptr, sizeof(double));
        break;
      case Code::kHookDate:
        ++sp;
        sp->n = dayOf(static_cast<const char*>(op.ptr));
        break;
      case Code::kHookLogical: {
        int v;
        std::memcpy(&v, op.ptr, sizeof v);
        ++sp;
        sp->n = v != 0;
        break;
      }

      // ---- operators ----
      case Code::kConcat: {
        Value& a = sp[-1];
        Value& b = sp[0];
        // The right operand is cut before the lengths are added, so the sum cannot overflow an
        // int.
        b.len = fitting(a.len, b.len);
        char* out = room(op, a.len + b.len);
        std::memcpy(out, a.p, static_cast<size_t>(a.len));
        std::memcpy(out + a.len, b.p, static_cast<size_t>(b.len));
        a.p = out;
        a.len += b.len;
        --sp;
        break;
      }
      case Code::kConcatTrim: {
        Value& a = sp[-1];
        Value& b = sp[0];
        b.len = fitting(a.len, b.len);
        // For 'AB  ' - 'CD' kept is 2 and the total 6, giving 'ABCD  '. The blanks are moved, not
        // lost, so the length is the same as with +.
        int kept = a.len;
        while (kept > 0 && a.p[kept - 1] == ' ') --kept;
        int total = a.len + b.len;
        char* out = room(op, total);
        std::memcpy(out, a.p, static_cast<size_t>(kept));
        std::memcpy(out + kept, b.p, static_cast<size_t>(b.len));
        std::memset(out + kept + b.len, ' ', static_cast<size_t>(a.len - kept));
        a.p = out;
        a.len = total;
        --sp;
        break;
      }
      case Code::kAdd: sp[-1].n = finite(sp[-1].n + sp[0].n); --sp; break;
      case Code::kSub: sp[-1].n = finite(sp[-1].n - sp[0].n); --sp; break;
      case Code::kMul: sp[-1].n = finite(sp[-1].n * sp[0].n); --sp; break;
      case Code::kDiv:
        sp[-1].n = sp[0].n == 0 ? 0 : finite(sp[-1].n / sp[0].n);
        --sp;
        break;
      case Code::kMod: {
        double a = sp[-1].n, b = sp[0].n;
        double r = 0;
        if (b != 0) {
          // fmod takes the dividend's sign: -7 % 3 gives -1 there, and adding 3 makes it 2.
          // Likewise 7 % -3 gives 1, then -2.
          r = std::fmod(a, b);
          if (r != 0 && ((r < 0) != (b < 0))) r += b;  // the divisor's sign
        }
        sp[-1].n = finite(r);
        --sp;
        break;
      }
      case Code::kPow: sp[-1].n = finite(std::pow(sp[-1].n, sp[0].n)); --sp; break;
      case Code::kNeg: sp->n = -sp->n; break;
      case Code::kDateAdd: sp[-1].n = dateShift(sp[-1].n, sp[0].n); --sp; break;
      // The date is on top and the number below it, hence the swapped arguments.
      case Code::kNumDateAdd: sp[-1].n = dateShift(sp[0].n, sp[-1].n); --sp; break;
      case Code::kDateSub: sp[-1].n = dateShift(sp[-1].n, -sp[0].n); --sp; break;
      case Code::kDateDiff: sp[-1].n = sp[-1].n - sp[0].n; --sp; break;
      case Code::kCompareChar:
        sp[-1].n = applies(op.rel, compareInexact(sp[-1], sp[0]));
        --sp;
        break;
      case Code::kCompareExact:
        sp[-1].n = equalExact(sp[-1], sp[0]) == (op.rel == kEq);
        --sp;
        break;
      case Code::kCompareNum:
        sp[-1].n = applies(op.rel, compareNumbers(sp[-1].n, sp[0].n));
        --sp;
        break;
      case Code::kContains: {
        // The left operand is what is looked for. An empty one is found in any text, whereas kAt
        // below gives 0 for it.
        std::string_view needle(sp[-1].p, static_cast<size_t>(sp[-1].len));
        std::string_view hay(sp[0].p, static_cast<size_t>(sp[0].len));
        sp[-1].n = needle.empty() || hay.find(needle) != std::string_view::npos;
        --sp;
        break;
      }
      case Code::kNot: sp->n = sp->n == 0; break;
      case Code::kAndJump:
        // The loop's ++i follows, so i is set to one before the target. The false value stays on
        // the stack as the result of the whole .AND.; a true one is popped and the right operand
        // takes its place.
        if (sp->n == 0) i = static_cast<size_t>(op.a) - 1;
        else --sp;
        break;
      case Code::kOrJump:
        if (sp->n != 0) i = static_cast<size_t>(op.a) - 1;
        else --sp;
        break;
      case Code::kJump: i = static_cast<size_t>(op.a) - 1; break;
      case Code::kJumpIfFalse:
        // The condition is popped on both paths, so either branch of an IIF starts from the same
        // stack level.
        if (sp->n == 0) i = static_cast<size_t>(op.a) - 1;
        --sp;
        break;
      case Code::kPad:
        // Brings a shorter IIF branch up to the static width. A longer value, as a memo can be, is
        // left as it is.
        if (sp->len < op.a) {
          char* out = room(op, op.a);
          std::memcpy(out, sp->p, static_cast<size_t>(sp->len));
          std::memset(out + sp->len, ' ', static_cast<size_t>(op.a - sp->len));
          sp->p = out;
          sp->len = op.a;
        }
        break;

      // ---- functions ----
      case Code::kStr: {
        char* out = room(op, op.a);
        formatNumber(sp->n, op.a, op.b, out);
        sp->p = out;
        sp->len = op.a;
        break;
      }
      case Code::kVal: sp->n = parseNumber(sp->p, static_cast<size_t>(sp->len)); break;
      case Code::kSubstr2:
      case Code::kSubstr3: {
        bool counted = op.code == Code::kSubstr3;
        // The string's slot is also the result's, and just the pointer and length change, so no
        // buffer is needed. In SUBSTR('ABCDEF', 3, 2) rest is 4 and count 2, and the view moves
        // two bytes on to 'CD'.
        Value& s = counted ? sp[-2] : sp[-1];
        long start = whole(counted ? sp[-1].n : sp[0].n);
        // A start below 1 counts as 1 and does not shorten the count.
        if (start < 1) start = 1;
        long rest = static_cast<long>(s.len) - (start - 1);
        long count = counted ? whole(sp[0].n) : rest;
        if (rest <= 0 || count <= 0) {
          s.len = 0;
        } else {
          s.p += start - 1;
          s.len = static_cast<int>(count < rest ? count : rest);
        }
        sp -= counted ? 2 : 1;
        break;
      }
      case Code::kLeft:
      case Code::kRight: {
        Value& s = sp[-1];
        long n = whole(sp[0].n);
        if (n <= 0) n = 0;
        if (n < s.len) {
          // The start has to move before the length is cut, since the offset is worked out from
          // the old length.
          if (op.code == Code::kRight) s.p += s.len - n;
          s.len = static_cast<int>(n);
        }
        --sp;
        break;
      }
      case Code::kUpper:
      case Code::kLower: {
        char* out = room(op, sp->len);
        bool upper = op.code == Code::kUpper;
        for (int k = 0; k < sp->len; ++k) {
          char c = sp->p[k];
          if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
          if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
          out[k] = c;
        }
        sp->p = out;
        break;
      }
      case Code::kRtrim:
        while (sp->len > 0 && sp->p[sp->len - 1] == ' ') --sp->len;
        break;
      case Code::kAlltrim:
        while (sp->len > 0 && sp->p[sp->len - 1] == ' ') --sp->len;
        [[fallthrough]];
      case Code::kLtrim:
        while (sp->len > 0 && sp->p[0] == ' ') {
          ++sp->p;
          --sp->len;
        }
        break;
      case Code::kSpace:
        ++sp;
        // The parser filled this buffer with blanks when it reserved it, and run does not write to
        // it.
        sp->p = op.buf.data();
        sp->len = op.a;
        break;
      case Code::kReplicate: {
        int count = op.b;
        // The parse-time check does not bound a memo operand, so the count is limited again, by
        // division so that nothing overflows: a value of 10,000,000 bytes allows one copy.
        if (sp->len > 0 && count > kMaxRuntimeLen / sp->len) count = kMaxRuntimeLen / sp->len;
        int total = sp->len * count;
        char* out = room(op, total);
        for (int k = 0; k < count; ++k)
          std::memcpy(out + static_cast<size_t>(k) * static_cast<size_t>(sp->len), sp->p,
                      static_cast<size_t>(sp->len));
        sp->p = out;
        sp->len = total;
        break;
      }
      case Code::kPadl:
      case Code::kPadr:
        if (sp->len < op.a) {
          char* out = room(op, op.a);
          int fill = op.a - sp->len;
          // For these two codes rel holds the fill character, not a relation.
          char c = static_cast<char>(op.rel);
          if (op.code == Code::kPadl) {
            std::memset(out, c, static_cast<size_t>(fill));
            std::memcpy(out + fill, sp->p, static_cast<size_t>(sp->len));
          } else {
            std::memcpy(out, sp->p, static_cast<size_t>(sp->len));
            std::memset(out + sp->len, c, static_cast<size_t>(fill));
          }
          sp->p = out;
        }
        // A longer value is cut to its first op.a characters, for PADL as well as PADR.
        sp->len = op.a;
        break;
      case Code::kAt: {
        std::string_view needle(sp[-1].p, static_cast<size_t>(sp[-1].len));
        std::string_view hay(sp[0].p, static_cast<size_t>(sp[0].len));
        size_t at = needle.empty() ? std::string_view::npos : hay.find(needle);
        sp[-1].n = at == std::string_view::npos ? 0 : static_cast<double>(at + 1);
        --sp;
        break;
      }
      case Code::kLen: sp->n = sp->len; break;
      case Code::kDtos: {
        char text[9];
        dateText(sp->n, text);
        char* out = room(op, 8);
        std::memcpy(out, text, 8);
        sp->p = out;
        sp->len = 8;
        break;
      }
      case Code::kDtoc: {
        const char* picture = e.cb->dateFormat;
        // The picture is read at run time, so a changed date format takes effect on the next
        // evaluation. The array may be full with no NUL, hence strnlen here and the terminated
        // copy below.
        int len = static_cast<int>(strnlen(picture, sizeof e.cb->dateFormat));
        char* out = room(op, len);
        if (sp->n <= 0) {
          std::memset(out, ' ', static_cast<size_t>(len));
        } else {
          char pic[sizeof e.cb->dateFormat + 1];
          std::memcpy(pic, picture, static_cast<size_t>(len));
          pic[len] = '\0';
          char text[9];
          dateText(sp->n, text);
          date4format(text, out, pic);
        }
        sp->p = out;
        sp->len = len;
        break;
      }
      case Code::kCtod: {
        char text[64];
        int n = sp->len < 63 ? sp->len : 63;
        std::memcpy(text, sp->p, static_cast<size_t>(n));
        text[n] = '\0';
        char pic[sizeof e.cb->dateFormat + 1];
        std::memcpy(pic, e.cb->dateFormat, sizeof e.cb->dateFormat);
        pic[sizeof e.cb->dateFormat] = '\0';
        char date[9];
        date4init(date, text, pic);
        date[8] = '\0';
        sp->n = dayOf(date);
        break;
      }
      case Code::kStod: {
        char date[9];
        // Blanks go in first, so a value shorter than eight bytes is completed with blanks.
        std::memset(date, ' ', 8);
        std::memcpy(date, sp->p, static_cast<size_t>(sp->len < 8 ? sp->len : 8));
        date[8] = '\0';
        sp->n = dayOf(date);
        break;
      }
      case Code::kDate: {
        char date[9];
        date4today(date);
        date[8] = '\0';
        ++sp;
        sp->n = dayOf(date);
        break;
      }
      case Code::kTime: {
        char* out = room(op, 8);
        date4timeNow(out);
        ++sp;
        sp->p = out;
        sp->len = 8;
        break;
      }
      case Code::kYear: sp->n = datePart(sp->n, 0, 4); break;
      case Code::kMonth: sp->n = datePart(sp->n, 4, 2); break;
      case Code::kDay: sp->n = datePart(sp->n, 6, 2); break;
      case Code::kDow:
      case Code::kCdow:
      case Code::kCmonth: {
        char text[9];
        dateText(sp->n, text);
        bool blank = sp->n <= 0;
        if (op.code == Code::kDow) {
          sp->n = blank ? 0 : date4dow(text);
        } else {
          const char* name = blank ? kNothing
                             : op.code == Code::kCdow ? date4cdow(text) : date4cmonth(text);
          if (name == nullptr) name = kNothing;
          sp->p = name;
          sp->len = static_cast<int>(std::strlen(name));
        }
        break;
      }
      case Code::kDeleted: {
        const char* record = d4record(e.data);
        ++sp;
        // Having no record counts as not deleted, the same answer the shortcut in expr4true gives.
        sp->n = record != nullptr && record[0] == '*';
        break;
      }
      case Code::kRecno: ++sp; sp->n = static_cast<double>(d4recNo(e.data)); break;
      case Code::kReccount: ++sp; sp->n = static_cast<double>(d4recCount(e.data)); break;
      case Code::kAbs: sp->n = std::fabs(sp->n); break;
      case Code::kInt: sp->n = std::trunc(sp->n); break;
      case Code::kRound: sp[-1].n = roundTo(sp[-1].n, whole(sp[0].n)); --sp; break;
      case Code::kMax:
        if (sp[0].n > sp[-1].n) sp[-1].n = sp[0].n;
        --sp;
        break;
      case Code::kMin:
        if (sp[0].n < sp[-1].n) sp[-1].n = sp[0].n;
        --sp;
        break;
      case Code::kEmptyChar: {
        bool blank = true;
        // A zero-length value is empty too; a tab is not a blank and makes the value non-empty.
        for (int k = 0; k < sp->len && blank; ++k) blank = sp->p[k] == ' ';
        sp->n = blank;
        break;
      }
      // Serves numbers, dates and logicals alike: 0, a blank date and .F. are empty.
      case Code::kEmptyNum: sp->n = sp->n == 0; break;
    }
  }
  return *sp;
}

// Appends one range per operation to what out already holds, without merging duplicates. After a
// false return out may hold part of a list.
bool recordBytes(const EXPR4& e, std::vector<std::pair<uint32_t, uint32_t>>* out) {
  for (const Op& op : e.ops) {
    uint32_t n = 0;
    switch (op.code) {
      case Code::kFieldChar:
      case Code::kFieldNumText: n = static_cast<uint32_t>(std::max(op.a, 0)); break;
      case Code::kFieldDouble:
      case Code::kFieldCurrency:
      case Code::kFieldDate:
      case Code::kFieldDateTime:
      case Code::kFieldDateText: n = 8; break;
      case Code::kFieldInt: n = 4; break;
      case Code::kFieldLogical: n = 1; break;
      // The deletion mark is the first byte of the record, the one run tests for '*'.
      case Code::kDeleted: out->emplace_back(0, 1); continue;
      case Code::kFieldMemo:
      case Code::kHookChar:
      case Code::kHookNum:
      case Code::kHookDate:
      case Code::kHookLogical: return false;
      default: continue;
    }
    const auto* f = static_cast<const FIELD4*>(op.ptr);
    if (f == nullptr) return false;
    out->emplace_back(f->desc.offset, std::max<uint32_t>(n, f->desc.len));
  }
  return true;
}

// Needs e.type and e.len to be set already. For a logical expression the one shape recognised is
// .NOT. DELETED(), exactly two operations.
void findShortcuts(EXPR4& e) {
  e.keyFields.clear();
  e.onlyNotDeleted = false;
  const auto& ops = e.ops;
  if (e.type == 'L') {
    e.onlyNotDeleted = ops.size() == 2 && ops[0].code == Code::kDeleted && ops[1].code == Code::kNot;
    return;
  }
  if (e.type != 'C') return;
  // Any tree of concatenations of fields puts the fields side by side in
  // the order the program reads them.
  std::vector<std::pair<FIELD4*, int>> fields;
  size_t joins = 0;
  int len = 0;
  for (const Op& op : ops) {
    if (op.code == Code::kConcat) {
      ++joins;
      continue;
    }
    // Any other operation, a memo or numeric field included, means the program has to run.
    if (op.code != Code::kFieldChar && op.code != Code::kFieldDateText) return;
    auto* f = static_cast<FIELD4*>(const_cast<void*>(op.ptr));
    const int n = op.code == Code::kFieldDateText ? 8 : op.a;
    if (f == nullptr || n <= 0) return;
    fields.emplace_back(f, n);
    len += n;
  }
  // Fields with one join fewer than their number form a single concatenation. The lengths must add
  // up to e.len because expr4key copies the fields with no padding: a 10-byte NAME + DTOS(BORN)
  // gives two fields, one join and 18 bytes.
  if (fields.empty() || joins + 1 != fields.size() || len != e.len) return;
  e.keyFields = std::move(fields);
}

void encodeNumber(double v, char* out) {
  if (v == 0) v = 0.0;  // -0 and 0 are one key
  uint64_t bits = std::bit_cast<uint64_t>(v);
  // Positive numbers get the sign bit set and negative ones all bits flipped, which puts negatives
  // first and reverses their order by magnitude. As bytes, -1.0 starts 40 0F, 0 starts 80 00 and
  // 1.0 starts BF F0.
  bits = (bits >> 63) ? ~bits : bits | (uint64_t{1} << 63);
  // The most significant byte goes first, because a byte comparison decides at the first
  // difference.
  for (int i = 7; i >= 0; --i) {
    out[i] = static_cast<char>(bits & 0xFF);
    bits >>= 8;
  }
}

}  // namespace xb::expr

namespace {

using xb::expr::Value;

// Evaluation allocates only when a memo outgrows every earlier value; if
// even that fails the result is empty and the engine holds e4memory.
const Value& evaluate(EXPR4* e) {
  static const Value kEmpty{"", 0, 0};
  try {
    return xb::expr::run(*e, 0, e->ops.size());
  } catch (const std::bad_alloc&) {
    error4describe(e->cb, e4memory, 0, "Out of memory evaluating an expression", e->source.c_str());
    return kEmpty;
  }
}

// The result buffer, sized at parse time for everything but character
// values longer than their static length (memos).
char* resultRoom(EXPR4* e, size_t n) {
  if (e->result.size() < n + 1) e->result.resize(n + 1);
  return e->result.data();
}

// A character value copied into the result buffer; cut if even that
// buffer cannot grow.
char* copyText(EXPR4* e, const Value& v, size_t* len) {
  *len = static_cast<size_t>(v.len);
  try {
    resultRoom(e, *len);
  } catch (const std::bad_alloc&) {
    // A failed resize leaves the buffer at its old size, at least kNumberWidth + 1 bytes since
    // parsing, so size() - 1 is a valid limit.
    error4describe(e->cb, e4memory, 0, "Out of memory evaluating an expression", e->source.c_str());
    *len = std::min(*len, e->result.size() - 1);
  }
  std::memcpy(e->result.data(), v.p, *len);
  return e->result.data();
}

}  // namespace

// Hands out characters as they are, a number as a raw double, a date as CCYYMMDD and a logical as
// an int. Returns the byte count, which for a memo may exceed expr4len, or e4parm for a NULL
// argument.
int expr4vary(EXPR4* e, char** result) {
  if (e == nullptr || result == nullptr) return e4parm;
  const Value& v = evaluate(e);
  char* out;
  int len;
  switch (e->type) {
    case 'C': {
      size_t n;
      out = copyText(e, v, &n);
      len = static_cast<int>(n);
      break;
    }
    case 'n':
      out = resultRoom(e, sizeof(double));
      std::memcpy(out, &v.n, sizeof(double));
      len = sizeof(double);
      break;
    case 'D':
      out = resultRoom(e, 8);
      date4assign(out, xb::expr::dayNumber(v.n));
      len = 8;
      break;
    default: {
      out = resultRoom(e, sizeof(int));
      int truth = v.n != 0;
      std::memcpy(out, &truth, sizeof truth);
      len = sizeof(int);
      break;
    }
  }
  out[len] = '\0';
  *result = out;
  return len;
}

// Text is parsed as a number; a date gives its day number and a logical 0 or 1.
double expr4double(EXPR4* e) {
  if (e == nullptr) return 0;
  const Value& v = evaluate(e);
  if (e->type == 'C') return xb::parseNumber(v.p, static_cast<size_t>(v.len));
  return v.n;
}

char* expr4str(EXPR4* e) {
  if (e == nullptr) return nullptr;
  const Value& v = evaluate(e);
  char* out;
  size_t len;
  switch (e->type) {
    case 'C':
      out = copyText(e, v, &len);
      break;
    case 'n':
      len = static_cast<size_t>(e->len);
      out = resultRoom(e, len);
      // A bare N field is shown as the record holds it, with its own spacing and digits, rather
      // than formatted again from the double.
      if (e->numericField != nullptr)
        std::memcpy(out, f4ptr(e->numericField), len);  // the field's own text
      else
        xb::formatNumber(v.n, e->len, e->dec, out);
      break;
    case 'D':
      len = 8;
      out = resultRoom(e, len);
      date4assign(out, xb::expr::dayNumber(v.n));
      break;
    default:
      len = 1;
      out = resultRoom(e, len);
      out[0] = v.n != 0 ? 'T' : 'F';
      break;
  }
  out[len] = '\0';
  return out;
}

// Gives 1 or 0, but e4expr for NULL or an expression that is not logical, so callers have to tell
// that code from a true result.
int expr4true(EXPR4* e) {
  if (e == nullptr || e->type != 'L') return e4expr;
  if (e->onlyNotDeleted) {
    const char* record = d4record(e->data);
    return record == nullptr || record[0] != '*';
  }
  return evaluate(e).n != 0;
}

int expr4type(EXPR4* e) { return e ? e->type : 0; }
int expr4len(EXPR4* e) { return e ? e->len : 0; }
const char* expr4source(EXPR4* e) { return e ? e->source.c_str() : nullptr; }
DATA4* expr4data(EXPR4* e) { return e ? e->data : nullptr; }

// The length does not vary with the record: the static length for characters, one byte for T or F,
// eight for an encoded number or date.
int expr4keyLen(EXPR4* e) {
  if (e == nullptr) return 0;
  switch (e->type) {
    case 'C': return e->len;
    case 'L': return 1;
    default: return 8;
  }
}

int expr4key(EXPR4* e, char** key) {
  if (e == nullptr || key == nullptr) return e4parm;
  char* out = e->key.data();
  int len = expr4keyLen(e);
  if (!e->keyFields.empty()) {
    char* at = out;
    for (const auto& [field, n] : e->keyFields) {
      std::memcpy(at, f4ptr(field), static_cast<size_t>(n));
      at += n;
    }
    out[len] = '\0';
    *key = out;
    return len;
  }
  const Value& v = evaluate(e);
  switch (e->type) {
    case 'C': {
      // Keys have a fixed width, so a trimmed value is filled up with blanks again and a longer
      // memo is cut.
      int n = v.len < len ? v.len : len;
      std::memcpy(out, v.p, static_cast<size_t>(n));
      std::memset(out + n, ' ', static_cast<size_t>(len - n));
      break;
    }
    case 'L':
      out[0] = v.n != 0 ? 'T' : 'F';
      break;
    default:
      // A date is encoded as its day number, so a blank date, 0, sorts before the others.
      xb::expr::encodeNumber(v.n, out);
      break;
  }
  out[len] = '\0';
  *key = out;
  return len;
}
