/*
 * Records a table's state on construction and puts it back on destruction, the buffer after the
 * move that overwrites it.
 */
#include "stock/tableplace.h"

#include <cstring>

TablePlace::TablePlace(DATA4* d) : d_(d) {
  if (d_ == nullptr) return;
  tag_ = d4tagSelected(d_);
  record_ = d4recNo(d_);
  eof_ = d4eof(d_) != 0;
  buffer_.assign(d4record(d_), static_cast<size_t>(d4recWidth(d_)));
  changed_ = d4changed(d_, 0);
}

TablePlace::~TablePlace() {
  if (d_ == nullptr) return;
  // Cleared first, because moving with the flag set would write the buffer.
  d4changed(d_, 0);
  d4tagSelect(d_, tag_);
  if (!eof_ && record_ > 0 && record_ <= d4recCount(d_))
    d4go(d_, record_);
  else
    d4goEof(d_);
  std::memcpy(d4record(d_), buffer_.data(), buffer_.size());
  d4changed(d_, changed_);
}
