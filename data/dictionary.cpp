// Reading DBINF records (see dictionary.h).
#include "data/dictionary.h"

namespace {

constexpr int kGroupSize = 4;  // key, filter, unique flag, descending flag

std::string TrimEnd(const char* text) {
  std::string s = text ? text : "";
  size_t end = s.find_last_not_of(' ');
  s.resize(end == std::string::npos ? 0 : end + 1);
  return s;
}

}  // namespace

std::string DictionaryTableName(DATA4* dbinf) {
  FIELD4* file = d4fieldJ(dbinf, 1);
  if (file == nullptr) return {};
  std::string name = f4str(file);
  size_t cut = name.find_first_of(". ");
  if (cut != std::string::npos) name.resize(cut);
  return name;
}

DictionaryTagList::DictionaryTagList(DATA4* dbinf, const std::string& alias) {
  FIELD4* count = d4field(dbinf, "TAGNUM");
  FIELD4* first = d4field(dbinf, "EXP1");
  if (count != nullptr && first != nullptr) {
    listed_ = f4int(count);
    const int fields = d4numFields(dbinf);
    const int first_position = f4number(first);
    for (int n = 1; n <= listed_; ++n) {
      const int position = first_position + (n - 1) * kGroupSize;
      if (n > kMaxDictionaryTags || position + kGroupSize - 1 > fields) {
        truncated_ = true;
        break;
      }
      Entry entry;
      entry.key = TrimEnd(f4str(d4fieldJ(dbinf, position)));
      if (entry.key.empty()) break;
      entry.name = alias + std::to_string(n);
      entry.filter = TrimEnd(f4str(d4fieldJ(dbinf, position + 1)));
      entry.unique = f4true(d4fieldJ(dbinf, position + 2)) ? r4uniqueContinue : 0;
      entry.descending = f4true(d4fieldJ(dbinf, position + 3)) ? r4descending : 0;
      entries_.push_back(std::move(entry));
    }
  }
  // The pointers go in only now that the entries no longer move.
  info_.reserve(entries_.size() + 1);
  for (const Entry& e : entries_)
    info_.push_back({e.name.c_str(), e.key.c_str(), e.filter.empty() ? nullptr : e.filter.c_str(), e.unique,
                     e.descending});
  info_.push_back({nullptr, nullptr, nullptr, 0, 0});
}

long RepairRecordCount(DATA4* table) {
  long count = d4recCount(table);
  if (count <= 0) return count < 0 ? count : 0;
  int rc = d4go(table, count);
  if (rc != r4entry) return rc < 0 ? rc : 0;
  // Records present run from 1 without a gap: halve rather than try each
  // missing one (a garbage count can be billions).
  long present = 0, missing = count;
  while (missing - present > 1) {
    long middle = present + (missing - present) / 2;
    rc = d4go(table, middle);
    if (rc < 0) return rc;
    if (rc == 0)
      present = middle;
    else
      missing = middle;
  }
  rc = d4recCountSet(table, present);
  return rc < 0 ? rc : count - present;
}
