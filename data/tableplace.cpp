/*
 * Remembers where a table stands, lets a routine move it, then returns it to that place. The
 * constructor takes the position and, as asked, the buffer and changed flag; the destructor calls
 * PutBack unless the caller chose to do so itself. Both lookups at the end seek under such a
 * keeper, so they can return from any point.
 */
#include "data/tableplace.h"

#include <algorithm>
#include <cstring>

TablePlace::TablePlace(DATA4* d, unsigned keeps) : d_(d), keeps_(keeps) {
  if (d_ == nullptr) return;
  tag_ = d4tagSelected(d_);
  record_ = d4recNo(d_);
  eof_ = d4eof(d_) != 0;
  if (keeps_ & (kBuffer | kChangedFlag)) buffer_.assign(d4record(d_), static_cast<size_t>(d4recWidth(d_)));
  // Returns the old flag and clears it, so that a later move does not write the unsaved buffer to
  // the file.
  if (keeps_ & kChangedFlag) changed_ = d4changed(d_, 0);
}

TablePlace::~TablePlace() {
  if (!(keeps_ & kOnlyWhenAsked)) PutBack();
}

void TablePlace::PutBack() {
  if (d_ == nullptr) return;
  d4tagSelect(d_, tag_);
  if (!eof_ && record_ > 0 && record_ <= d4recCount(d_))
    d4go(d_, record_);
  else if (!eof_ && record_ == 0)
    d4go(d_, 0);  // a form's "no record", as it stood
  else
    d4goEof(d_);
  // Must follow the move, which loads the record from the file over the buffer.
  if (keeps_ & (kBuffer | kChangedFlag)) std::memcpy(d4record(d_), buffer_.data(), buffer_.size());
  if (keeps_ & kChangedFlag) d4changed(d_, changed_);
}

std::string TablePlace::field(FIELD4* f) const {
  const size_t at = static_cast<size_t>(f4ptr(f) - d4record(d_));
  return buffer_.substr(at, static_cast<size_t>(f4len(f)));
}

void TablePlace::setField(FIELD4* f, const std::string& value) {
  const size_t at = static_cast<size_t>(f4ptr(f) - d4record(d_));
  // Only the bytes that value covers change: AB set into a field holding 12345 gives AB345.
  buffer_.replace(at, std::min(value.size(), static_cast<size_t>(f4len(f))), value, 0,
                  std::min(value.size(), static_cast<size_t>(f4len(f))));
}

void TablePlace::keepCurrentBuffer() { buffer_.assign(d4record(d_), static_cast<size_t>(d4recWidth(d_))); }

bool HasLiveRecordsUnder(DATA4* d, const char* tag, FIELD4* field, const std::string& key) {
  if (d == nullptr || field == nullptr || d4tag(d, tag) == nullptr) return true;
  TablePlace kept(d);
  d4tagSelect(d, d4tag(d, tag));
  // A key longer than the field is cut: 8 characters against a field of 6 seek and compare 6.
  const size_t length = std::min(key.size(), static_cast<size_t>(f4len(field)));
  for (int rc = d4seekN(d, key.data(), static_cast<int>(length)); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) {
    if (std::memcmp(f4ptr(field), key.data(), length) != 0) break;
    if (!d4deleted(d)) return true;
  }
  return false;
}

bool KeyOnFile(DATA4* d, const char* tagName, const std::string& key) {
  if (d == nullptr) return false;
  TablePlace kept(d);
  d4tagSelect(d, d4tag(d, tagName));
  return d4seekN(d, key.data(), static_cast<int>(key.size())) == 0 && !d4deleted(d);
}
