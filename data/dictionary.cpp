// Reading DBINF records (see dictionary.h).
#include "data/dictionary.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace {

constexpr int kGroupSize = 4;  // key, filter, unique flag, descending flag

// A null or all-blank text gives "". Returning a string of its own frees the caller from the
// engine's pointer.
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
  // If either field is missing the list stays empty, and info() still has its closing entry.
  if (count != nullptr && first != nullptr) {
    listed_ = f4int(count);
    const int fields = d4numFields(dbinf);
    const int first_position = f4number(first);
    for (int n = 1; n <= listed_; ++n) {
      // Field positions count from 1. With EXP1 at field 10, the third tag's group takes fields 18
      // to 21.
      const int position = first_position + (n - 1) * kGroupSize;
      if (n > kMaxDictionaryTags || position + kGroupSize - 1 > fields) {
        truncated_ = true;
        break;
      }
      Entry entry;
      entry.key = TrimEnd(f4str(d4fieldJ(dbinf, position)));
      // Ending here leaves truncated_ false, even when TAGNUM names more groups.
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
  // info_ holds bare pointers into the strings of entries_. Adding an entry after this point could
  // move those strings and leave the pointers dangling, which is also why the class cannot be
  // copied.
  for (const Entry& e : entries_)
    info_.push_back({e.name.c_str(), e.key.c_str(), e.filter.empty() ? nullptr : e.filter.c_str(), e.unique,
                     e.descending});
  info_.push_back({nullptr, nullptr, nullptr, 0, 0});
}

namespace {

// Copies the file to "<path>.<n>.BAK" with the first free n, never through a
// link nor over an existing file. The copy's name, or "" when none was made.
std::string KeepCopy(const std::string& path) {
  int in = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return {};
  std::string name;
  int out = -1;
  for (int n = 1; n < 1000 && out < 0; ++n) {
    name = path + "." + std::to_string(n) + ".BAK";
    // O_EXCL makes creation fail when the name is taken, so testing and claiming a name are one
    // step. Only EEXIST leads on to the next number; another error would repeat for each name.
    out = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (out < 0 && errno != EEXIST) break;
  }
  bool ok = out >= 0;
  std::vector<char> buffer(1 << 20);
  while (ok) {
    ssize_t got = read(in, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    // write may take fewer bytes than asked, so the rest is offered again until the block is out.
    for (ssize_t done = 0; ok && done < got;) {
      ssize_t put = write(out, buffer.data() + done, static_cast<size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      ok = put > 0;
      done += put;
    }
  }
  // The copy must be on disk before the caller lowers the count in the original.
  if (ok) ok = fsync(out) == 0;
  close(in);
  if (out >= 0) {
    close(out);
    // A partial copy is removed so that it cannot be mistaken for a usable backup.
    if (!ok) unlink(name.c_str());
  }
  return ok ? name : std::string();
}

}  // namespace

int RepairRecordCount(DATA4* table, RecordCountRepair* out) {
  *out = RecordCountRepair{};
  const std::string path = d4fileName(table);
  // This comes first because the count of records present is only meaningful when the record and
  // header lengths are right.
  if (const char* why = d4geometryProblem(table)) {
    out->problem = path + ": " + why + "; nothing was changed";
    out->damagedHeader = true;
    return -1;
  }
  long count = d4recCount(table);
  if (count < 0) return static_cast<int>(count);
  long present = d4recordsInFile(table);
  if (present < 0) return static_cast<int>(present);
  if (present > count) {
    out->beyondCount = present - count;
    return 0;
  }
  if (present == count) return 0;
  out->backup = KeepCopy(path);
  if (out->backup.empty()) {
    out->problem = path + ": no copy of the table could be kept; nothing was changed";
    return -1;
  }
  // With 120 records counted and 117 present, the count becomes 117 and dropped is 3. If this call
  // fails, out->backup still names the copy.
  int rc = d4recCountSet(table, present);
  if (rc < 0) return rc;
  out->dropped = count - present;
  return 0;
}
