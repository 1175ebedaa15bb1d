// Small record steps the bank routines share (the bank transactions, the
// cheques, the deposit slips). Internal to ledger/.
#pragma once

#include <cstring>
#include <string>

#include "base/rounding.h"
#include "base/textutil.h"
#include "engine/xbase.h"

namespace bankrec {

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
    if (FieldBytes(d4field(d, "CHQNUM")) != number) break;
    if (d4recNo(d) != skip && (kind == nullptr || FieldBytes(d4field(d, "BKTRNTYP")) == kind)) {
      found = d4recNo(d);
      break;
    }
  }
  d4tagSelect(d, old);
  return found;
}

}  // namespace bankrec
