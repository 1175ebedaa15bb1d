// Fields of the record buffer: reading them as text or numbers and
// assigning them, memos included. Assigning marks the record changed; only
// d4write stores it.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/internal.h"
#include "engine/memo4.h"

using namespace xb;

namespace {

// Helpers in this namespace dereference the field without a null test, so a public function must
// check f before it reaches them.
Data4Impl& table(FIELD4* f) { return *f->data->impl; }
char* at(FIELD4* f) { return table(f).record.data() + f->desc.offset; }
bool vfp(FIELD4* f) { return table(f).header.isVfp(); }

// Type B depends on the table: in a Visual FoxPro table it is an 8-byte double held in the record,
// in other tables it is a memo reference.
bool isMemo(FIELD4* f) {
  char t = f->desc.type;
  return t == 'M' || t == 'G' || t == 'P' || t == 'W' || (t == 'B' && !vfp(f));
}

// Bytes are stored lowest first, so the loop starts at the last one: 2C 01 00 00 gives 300. The
// uint8_t cast stops a byte of 0x80 or above from being sign-extended over the bytes already
// gathered.
int32_t readI32(const char* p) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(p[i]);
  return static_cast<int32_t>(v);
}

int64_t readI64(const char* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(p[i]);
  return static_cast<int64_t>(v);
}

void writeLE(char* p, uint64_t v, int n) {
  for (int i = 0; i < n; ++i) p[i] = static_cast<char>(v >> (8 * i));
}

double readDouble(const char* p) {
  uint64_t bits = static_cast<uint64_t>(readI64(p));
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// Visual FoxPro tables hold the block number as four binary bytes, the others as decimal digits.
// Skipping non-digits handles padding: "      42" gives 42, and an all-blank field gives 0, which
// f4memoStr treats as an empty memo.
uint32_t memoBlock(FIELD4* f) {
  const char* p = at(f);
  if (vfp(f)) return static_cast<uint32_t>(readI32(p));
  uint32_t v = 0;
  for (int i = 0; i < f->desc.len; ++i)
    if (p[i] >= '0' && p[i] <= '9') v = v * 10 + static_cast<uint32_t>(p[i] - '0');
  return v;
}

// Code that writes into the record buffer must end here, or the record is not marked as changed.
void touched(FIELD4* f) { table(f).changed = true; }

// Day number of a T field's date part back to CCYYMMDD.
void julianToText(long day, char* out) { date4assign(out, day); }

}  // namespace

const char* f4name(FIELD4* f) { return f ? f->desc.name.c_str() : ""; }

// The reported type can differ from the stored one: F becomes N, and flag 0x04 turns C into Z and
// M into X. The switches in this file test desc.type directly, so they never see Z or X.
int f4type(FIELD4* f) {
  if (f == nullptr) return 0;
  char t = f->desc.type;
  if (t == 'F') return 'N';
  if (t == 'C' && (f->desc.flags & 0x04)) return 'Z';
  if (t == 'M' && (f->desc.flags & 0x04)) return 'X';
  return t;
}

int f4len(FIELD4* f) { return f ? f->desc.len : 0; }
int f4decimals(FIELD4* f) { return f ? f->desc.dec : 0; }
// Points straight into the record buffer, with no terminator after the field. Writing through it
// does not mark the record changed.
char* f4ptr(FIELD4* f) { return f ? at(f) : nullptr; }
DATA4* f4data(FIELD4* f) { return f ? f->data : nullptr; }
int f4number(FIELD4* f) { return f ? f->number : 0; }

// The result lives in f->text, so the next f4str, f4memoStr or f4memoLen call on the same field
// overwrites it. Text fields keep their full width, trailing blanks included.
char* f4str(FIELD4* f) {
  if (f == nullptr) return nullptr;
  if (isMemo(f)) return f4memoStr(f);
  const char* p = at(f);
  char buf[64];
  switch (f->desc.type) {
    case 'B':
      std::snprintf(buf, sizeof buf, "%.*f", f->desc.dec, readDouble(p));
      f->text = buf;
      break;
    case 'I':
      std::snprintf(buf, sizeof buf, "%d", readI32(p));
      f->text = buf;
      break;
    case 'Y':
      std::snprintf(buf, sizeof buf, "%.4f", static_cast<double>(readI64(p)) / 10000.0);
      f->text = buf;
      break;
    case 'T': {
      long day = readI32(p);
      long ms = readI32(p + 4);
      char date[9] = "        ";
      if (day > 0) julianToText(day, date);
      // The time is kept as milliseconds since midnight: 45296000 gives 45296 seconds, shown as
      // 12:34:56. Fractions of a second are dropped.
      long s = ms / 1000;
      std::snprintf(buf, sizeof buf, "%.8s%02ld:%02ld:%02ld", date, s / 3600 % 100, s / 60 % 60, s % 60);
      f->text = day > 0 ? buf : "";
      break;
    }
    default:
      f->text.assign(p, f->desc.len);
  }
  return f->text.data();
}

double f4double(FIELD4* f) {
  if (f == nullptr) return 0.0;
  const char* p = at(f);
  switch (f->desc.type) {
    case 'B': return vfp(f) ? readDouble(p) : 0.0;
    case 'I': return readI32(p);
    case 'Y': return static_cast<double>(readI64(p)) / 10000.0;
    case 'D': {
      char date[9];
      std::memcpy(date, p, 8);
      date[8] = 0;
      long day = date4long(date);
      return day > 0 ? static_cast<double>(day) : 0.0;
    }
    // Only the day number is returned; the time of day is left out.
    case 'T': return readI32(p);
    case 'L': return f4true(f);
    case 'M': case 'G': case 'P': case 'W': return 0.0;
    default: return parseNumber(p, f->desc.len);
  }
}

long f4long(FIELD4* f) {
  // Integers are returned directly, without the detour through a double.
  if (f && f->desc.type == 'I') return readI32(at(f));
  double v = f4double(f);
  // The test is written as a negation so that NaN, which fails both comparisons, also returns 0
  // and never reaches the cast.
  if (!(v > -9.2e18 && v < 9.2e18)) return 0;
  return static_cast<long>(v);  // toward zero
}

int f4int(FIELD4* f) { return static_cast<int>(f4long(f)); }

int f4true(FIELD4* f) {
  if (f == nullptr) return 0;
  char c = *at(f);
  return c == 'T' || c == 't' || c == 'Y' || c == 'y';
}

char* f4memoStr(FIELD4* f) {
  if (f == nullptr) return nullptr;
  if (!isMemo(f)) return f4str(f);
  // A value assigned but not yet stored takes precedence, because the record still holds the old
  // block number.
  if (f->memoPending) {
    f->text = f->memoValue;
    return f->text.data();
  }
  // Clearing first means that the early returns below give an empty string, not the text of an
  // earlier read.
  f->text.clear();
  uint32_t block = memoBlock(f);
  if (block == 0) return f->text.data();
  Data4Impl& t = table(f);
  if (!t.memo) {
    raise(t.cb, e4memo, "Memo file missing:", t.path.c_str());
    return f->text.data();
  }
  int rc = t.memo->read(block, &f->text);
  if (rc < 0) {
    f->text.clear();
    raise(t.cb, rc, "Memo pointer out of range:", t.path.c_str(), static_cast<long>(block));
  }
  return f->text.data();
}

long f4memoLen(FIELD4* f) {
  if (f == nullptr) return 0;
  f4memoStr(f);
  return static_cast<long>(f->text.size());
}

void f4assignN(FIELD4* f, const char* text, size_t len) {
  if (f == nullptr) return;
  // Null text counts as empty, so a character field is filled with blanks and a logical field gets
  // a blank.
  if (text == nullptr) len = 0;
  if (isMemo(f)) {
    f4memoAssignN(f, text, len);
    return;
  }
  char* p = at(f);
  const size_t width = f->desc.len;
  switch (f->desc.type) {
    case 'N': case 'F': case 'B': case 'I': case 'Y':
      f4assignDouble(f, parseNumber(text ? text : "", len));
      return;
    case 'L':
      *p = len > 0 ? text[0] : ' ';
      break;
    case 'T': {
      // "CCYYMMDD" optionally followed by "HH:MM:SS".
      std::string s(text ? text : "", len);
      // Both halves are zeroed first, so text that is too short or has no valid date leaves an
      // empty value, which f4str returns as "".
      std::memset(p, 0, 8);
      if (s.size() >= 8) {
        long day = date4long(s.substr(0, 8).c_str());
        if (day > 0) {
          long ms = 0;
          int hh = 0, mm = 0, ss = 0;
          // The time follows the date with no separator, as in "2024010112:34:56", which is 16
          // characters and stores 45296000 ms. If three numbers can't be read, the time stays
          // midnight.
          if (s.size() >= 16 && std::sscanf(s.c_str() + 8, "%2d:%2d:%2d", &hh, &mm, &ss) == 3)
            ms = ((hh * 60L + mm) * 60L + ss) * 1000L;
          writeLE(p, static_cast<uint32_t>(day), 4);
          writeLE(p + 4, static_cast<uint32_t>(ms), 4);
        }
      }
      break;
    }
    default: {  // C, D and anything stored as text
      // Longer text is cut and shorter text padded with blanks: in a field of width 5, "ABCDEFG"
      // is stored as "ABCDE" and "AB" as "AB" plus three blanks. No terminator is written, as it
      // would land on the next field.
      size_t n = std::min(len, width);
      if (n) std::memcpy(p, text, n);
      std::memset(p + n, ' ', width - n);
    }
  }
  touched(f);
}

void f4assign(FIELD4* f, const char* text) { f4assignN(f, text, text ? std::strlen(text) : 0); }

void f4assignChar(FIELD4* f, int c) {
  char ch = static_cast<char>(c);
  f4assignN(f, &ch, 1);
}

void f4assignDouble(FIELD4* f, double v) {
  if (f == nullptr) return;
  char* p = at(f);
  switch (f->desc.type) {
    case 'B': {
      if (!vfp(f)) return;
      uint64_t bits;
      std::memcpy(&bits, &v, sizeof bits);
      writeLE(p, bits, 8);
      break;
    }
    case 'I': {
      double r = std::round(v);
      // Values outside the 32-bit range are clamped before the cast, which would be undefined for
      // them. Rounding is half away from zero, so 2.5 stores 3.
      int32_t i = r >= 2147483647.0 ? INT32_MAX : r <= -2147483648.0 ? INT32_MIN : static_cast<int32_t>(r);
      writeLE(p, static_cast<uint32_t>(i), 4);
      break;
    }
    case 'Y': {
      // Currency is an integer count of ten-thousandths: 12.34 is stored as 123400. NaN or a
      // result too large for 64 bits stores 0.
      double r = std::round(v * 10000.0);
      int64_t i = std::fabs(r) < 9.2e18 ? static_cast<int64_t>(r) : 0;
      writeLE(p, static_cast<uint64_t>(i), 8);
      break;
    }
    case 'D':
      // No day of years 1 to 9999 (NaN, huge values) gives a blank date.
      date4assign(p, v > 0 && v < 1e8 ? static_cast<long>(v) : 0);
      break;
    case 'L':
      *p = v != 0.0 ? 'T' : 'F';
      break;
    case 'N': case 'F': case 'C':
      formatNumber(v, f->desc.len, f->desc.dec, p);
      break;
    // Date-time and memo fields take no number; they stay as they are and the record is not marked
    // changed.
    default:
      return;
  }
  touched(f);
}

void f4assignLong(FIELD4* f, long v) {
  if (f && f->desc.type == 'I') {
    writeLE(at(f), static_cast<uint32_t>(static_cast<int32_t>(v)), 4);
    touched(f);
    return;
  }
  f4assignDouble(f, static_cast<double>(v));
}

void f4assignInt(FIELD4* f, int v) { f4assignLong(f, v); }

void f4assignField(FIELD4* to, FIELD4* from) {
  if (to == nullptr || from == nullptr) return;
  if (isMemo(from) || isMemo(to)) {
    std::string text = isMemo(from) ? std::string(f4memoStr(from), from->text.size()) : std::string(f4str(from));
    f4assignN(to, text.data(), text.size());
    return;
  }
  char tt = to->desc.type, ft = from->desc.type;
  bool numericTo = std::strchr("NFBIY", tt) != nullptr;
  bool numericFrom = std::strchr("NFBIY", ft) != nullptr;
  // With the same type, length and decimals the bytes are copied as they are, which avoids any
  // rounding or reformatting.
  if (tt == ft && to->desc.len == from->desc.len && to->desc.dec == from->desc.dec) {
    std::memcpy(at(to), at(from), to->desc.len);
    touched(to);
  } else if (numericTo && numericFrom) {
    f4assignDouble(to, f4double(from));
  } else {
    const char* s = f4str(from);
    // The length comes from the text f4str has just filled, so zero bytes inside the value don't
    // cut it short.
    f4assignN(to, s, from->text.size());
  }
}

void f4blank(FIELD4* f) {
  if (f == nullptr) return;
  blankField(f->desc, vfp(f), table(f).record.data());
  if (isMemo(f)) {
    // The record's memo becomes empty when written.
    f->memoPending = true;
    f->memoValue.clear();
  }
  touched(f);
}

// The text is only held in the field here; neither the memo file nor the block number in the
// record changes. Fields that aren't memos go to f4assignN, which sends only memos back, so the
// two can't call each other endlessly.
int f4memoAssignN(FIELD4* f, const char* text, size_t len) {
  if (f == nullptr) return -1;
  if (!isMemo(f)) {
    f4assignN(f, text, len);
    return 0;
  }
  f->memoPending = true;
  f->memoValue.assign(text ? text : "", text ? len : 0);
  touched(f);
  return 0;
}

int f4memoAssign(FIELD4* f, const char* text) { return f4memoAssignN(f, text, text ? std::strlen(text) : 0); }
