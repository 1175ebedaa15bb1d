// Field access and small record steps the bank routines share (the bank
// transactions, the cheques, the deposit slips). Internal to ledger/.
#pragma once

#include <cstring>
#include <string>

#include "base/rounding.h"
#include "engine/xbase.h"

namespace bankrec {

inline std::string Fixed(const std::string& s, size_t n) {
  std::string out = s;
  out.resize(n, ' ');
  return out;
}
inline bool Blank(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }
inline std::string Trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  const size_t first = s.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : s.substr(first);
}
inline double Round2(double v) {
  RoundAmount(&v);
  return v;
}

inline std::string Get(DATA4* d, const char* name) {
  FIELD4* f = d != nullptr ? d4field(d, name) : nullptr;
  return f != nullptr ? std::string(f4ptr(f), static_cast<size_t>(f4len(f))) : std::string();
}
inline double Num(DATA4* d, const char* name) {
  FIELD4* f = d != nullptr ? d4field(d, name) : nullptr;
  return f != nullptr ? f4double(f) : 0.0;
}
inline void Set(DATA4* d, const char* name, const std::string& text) {
  if (FIELD4* f = d4field(d, name)) f4assignN(f, text.data(), text.size());
}
inline void SetNum(DATA4* d, const char* name, double v) {
  if (FIELD4* f = d4field(d, name)) f4assignDouble(f, Round2(v));
}

// Seeks key on the named tag, keeping the handle's own tag selected after.
inline bool SeekOn(DATA4* d, const char* tag, const std::string& key) {
  if (d == nullptr) return false;
  TAG4* old = d4tagSelected(d);
  d4tagSelect(d, d4tag(d, tag));
  const bool found = d4seekN(d, key.data(), static_cast<int>(key.size())) == 0 && !d4eof(d);
  d4tagSelect(d, old);
  return found;
}

// The record image of a buffer, to put an unsaved buffer back as typed.
inline std::string Image(DATA4* d) { return std::string(d4record(d), static_cast<size_t>(d4recWidth(d))); }
inline void Restore(DATA4* d, const std::string& image) { std::memcpy(d4record(d), image.data(), image.size()); }

// The record of BKTRN of kind (any when null) with the number, other than
// the one at skip; 0 when none.
inline long FindByNumber(DATA4* d, const std::string& number, const char* kind, long skip) {
  TAG4* old = d4tagSelected(d);
  d4tagSelect(d, d4tag(d, "BKTRN3"));
  long found = 0;
  for (int rc = d4seekN(d, number.data(), 12); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) {
    if (Get(d, "CHQNUM") != number) break;
    if (d4recNo(d) != skip && (kind == nullptr || Get(d, "BKTRNTYP") == kind)) {
      found = d4recNo(d);
      break;
    }
  }
  d4tagSelect(d, old);
  return found;
}

}  // namespace bankrec
