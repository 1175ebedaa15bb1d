// The dictionary table DBINF: one record per table, naming its file and the
// tags of its production index. Field 1 is the file name, TAGNUM the number
// of tags, and from EXP1 on every tag has a group of four fields: key,
// filter, unique flag, descending flag. Both index rebuilds (the program's
// and the console tool's) build their tag lists here.
#pragma once

#include <string>
#include <vector>

#include "engine/xbase.h"

// A production index holds at most this many tags built from the dictionary.
constexpr int kMaxDictionaryTags = 19;

// The table name of the current DBINF record: field 1 up to its first '.'
// or blank, so "ARMAS.DBF" and "ARMAS" followed by blanks both give "ARMAS".
std::string DictionaryTableName(DATA4* dbinf);

// The tag list of the current DBINF record for the table open under alias:
// tag n is named alias followed by n, with the n-th group's key and filter
// (blanks at their end removed, a blank filter none), unique code 25 when
// the unique flag is true and r4descending when the descending flag is. The
// list ends at the first blank key, after TAGNUM groups, or after
// kMaxDictionaryTags. It owns its strings, so the list stays valid as long
// as the object lives.
class DictionaryTagList {
 public:
  DictionaryTagList(DATA4* dbinf, const std::string& alias);
  DictionaryTagList(const DictionaryTagList&) = delete;
  DictionaryTagList& operator=(const DictionaryTagList&) = delete;

  // For i4create: one entry per tag, ended by an entry with a null name.
  const TAG4INFO* info() const { return info_.data(); }
  int size() const { return static_cast<int>(entries_.size()); }
  bool empty() const { return entries_.empty(); }

  // TAGNUM as the record holds it.
  int listed() const { return listed_; }
  // TAGNUM asked for more groups than were read (more than
  // kMaxDictionaryTags, or more than the record has) and no blank key came
  // first: the index gets fewer tags than the dictionary names.
  bool truncated() const { return truncated_; }

 private:
  struct Entry {
    std::string name;
    std::string key;
    std::string filter;  // "" = none
    short unique = 0;
    unsigned short descending = 0;
  };

  std::vector<Entry> entries_;
  std::vector<TAG4INFO> info_;
  int listed_ = 0;
  bool truncated_ = false;
};

// The record-count check of an index rebuild.
struct RecordCountRepair {
  long dropped = 0;      // counted records the file does not hold (count lowered)
  long beyondCount = 0;  // whole records the file holds past its count (left alone)
  std::string backup;    // copy of the table kept before the count was lowered
  std::string problem;   // why nothing was changed
  bool damagedHeader = false;  // ... because the header's geometry is wrong
};

// A header that counts more records than the file holds is lowered to the
// whole records present, after a copy of the table is kept beside it
// ("<file>.<n>.BAK", the first free n). Nothing is changed when the header
// disagrees with its field descriptors or the file (record or header length
// damaged: the records' places are unknown, and lowering the count then
// packing would destroy intact records). Returns 0 (out says what was done),
// -1 when nothing was changed for a damaged header or a copy that could not
// be made (out->problem says which), or a negative engine error.
int RepairRecordCount(DATA4* table, RecordCountRepair* out);
