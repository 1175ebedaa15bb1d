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

  // The record the table stood on (0 for none).
  long rec() const { return record_; }
  // A field of the kept buffer, and a field changed there: what the caller
  // gets back when the keeper ends.
  std::string field(FIELD4* f) const;
  void setField(FIELD4* f, const std::string& value);
  // The buffer given back is the one the table holds now.
  void keepCurrentBuffer();

 private:
  DATA4* d_;
  TAG4* tag_ = nullptr;
  long record_ = 0;
  bool eof_ = false;
  int changed_ = 0;
  std::string buffer_;
};

// Whether the table holds a live record whose field (the one its tag's
// key begins with) begins with key: a document's lines by its number. The
// table is left where it stood. A table or tag not open counts as holding
// one, so that nothing is taken for empty unseen.
bool HasLiveRecordsUnder(DATA4* d, const char* tag, FIELD4* field, const std::string& key);

// Whether key is on file under the tag tagName; the table stays where it
// stood, its buffer as it was.
bool KeyOnFile(DATA4* d, const char* tagName, const std::string& key);
