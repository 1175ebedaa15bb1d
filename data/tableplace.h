// A table put back where a routine found it: its selected tag and record,
// and as asked its record buffer and changed flag. Lookups walk the caller's
// tables without disturbing the record being shown or entered, whose unsaved
// values must never be written or lost by a move.
#pragma once

#include <string>

#include "engine/xbase.h"

class TablePlace {
 public:
  // What comes back besides the tag and the record.
  enum Keeps : unsigned {
    kPosition = 0,
    // The record buffer as it stood: values typed and not saved.
    kBuffer = 1u << 0,
    // With the buffer, its changed flag; the flag is clear while the keeper
    // holds, so that nothing reads the caller's edit as the routine's.
    kChangedFlag = 1u << 1,
    // Put back only by PutBack, not when the keeper ends: the routine goes
    // on to save from the place it came back to.
    kOnlyWhenAsked = 1u << 2,
    kEdit = kBuffer | kChangedFlag,
  };

  // A null table keeps nothing and puts nothing back.
  explicit TablePlace(DATA4* d, unsigned keeps = kEdit);
  ~TablePlace();
  TablePlace(const TablePlace&) = delete;
  TablePlace& operator=(const TablePlace&) = delete;

  // The table back on its tag and record (the end of the table when it stood
  // there or its record is gone; no record when it stood on none), then its
  // buffer and flag as kept. May be called more than once.
  void PutBack();

  // The record the table stood on (0 or -1 for none, the count + 1 at its end).
  long rec() const { return record_; }
  // A field of the kept buffer, and a field changed there: what the caller
  // gets back when the keeper ends.
  std::string field(FIELD4* f) const;
  void setField(FIELD4* f, const std::string& value);
  // The buffer given back is the one the table holds now.
  void keepCurrentBuffer();

 private:
  DATA4* d_;
  unsigned keeps_;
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
