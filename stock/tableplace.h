// A table's selected tag, record position, record buffer and changed flag,
// given back when the keeper ends: lookups walk the caller's tables without
// disturbing the line being entered, whose unsaved values must never be
// written by a move.
#pragma once

#include <string>

#include "engine/xbase.h"

class TablePlace {
 public:
  explicit TablePlace(DATA4* d);
  ~TablePlace();
  TablePlace(const TablePlace&) = delete;
  TablePlace& operator=(const TablePlace&) = delete;

 private:
  DATA4* d_;
  TAG4* tag_ = nullptr;
  long record_ = 0;
  bool eof_ = false;
  int changed_ = 0;
  std::string buffer_;
};
