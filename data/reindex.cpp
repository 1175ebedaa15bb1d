// Index rebuilds from the dictionary.
#include "data/reindex.h"

#include <cmath>
#include <cstring>
#include <string>

#include "base/messages.h"
#include "data/dictionary.h"
#include "data/recordlock.h"
#include "engine/xbase.h"

namespace {

std::string joinPath(const char* folder, const char* file) {
  std::string f = folder ? folder : "";
  if (f.empty()) return file;
  if (f.back() != '/' && f.back() != '\\') f += '/';
  return f + file;
}

// The status line while deleted records are packed away, in the session's
// language.
constexpr int kMsgPackStatus = 9984;

}  // namespace

int RepairTableFields(CODE4* cb, DATA4* table) {
  const int n = std::min(d4numFields(table), 300);
  d4optimize(table, 1);
  d4optimizeWrite(table, 1);
  code4optStart(cb);
  for (int rc = d4top(table); rc == 0; rc = d4skip(table, 1)) {
    if (d4deleted(table)) continue;
    bool changed = false;
    for (int j = 1; j <= n; ++j) {
      FIELD4* f = d4fieldJ(table, j);
      char* p = f4ptr(f);
      if (f4type(f) == 'B' && f4len(f) == 8) {
        double v = f4double(f);
        int exponent = 0;
        std::frexp(v, &exponent);
        if (v != 0.0 && (std::abs(exponent) > 44 || !std::isfinite(v))) {
          std::memset(p, 0, 8);
          changed = true;
        }
      } else if (f4type(f) == 'C' || f4type(f) == 'N' || f4type(f) == 'D' || f4type(f) == 'L') {
        for (int i = 0; i < f4len(f); ++i)
          if (static_cast<unsigned char>(p[i]) < 0x20) {
            p[i] = ' ';
            changed = true;
          }
      }
    }
    if (changed) d4write(table, d4recNo(table), 0);
  }
  code4optSuspend(cb);
  return 0;
}

namespace {

// The table opened and locked whole; null with the message shown when it
// cannot be, *inUse telling that another user holds it.
DATA4* openExclusive(CODE4* cb, const char* folder, const char* file, bool* inUse,
                     const char* shownFolder = nullptr) {
  *inUse = false;
  const std::string path = joinPath(folder, file);
  const std::string shown = joinPath(shownFolder ? shownFolder : folder, file);
  int saved = cb->errOpen;
  cb->errOpen = 0;
  DATA4* d = d4open(cb, path.c_str());
  cb->errOpen = saved;
  if (d == nullptr) {
    error4set(cb, 0);
    ShowLibErrorBox(5001, shown.c_str());
    return nullptr;
  }
  // Another user's lock is waited for behind the lock-wait window, one try
  // every 100 ms, until it is let go or the user gives up.
  int rc = LockTable(d);
  if (rc == 0) return d;
  *inUse = rc == r4locked;
  error4set(cb, 0);
  d4close(d);
  error4set(cb, 0);
  ShowLibErrorBox(5015, shown.c_str());
  return nullptr;
}

}  // namespace

DATA4* OpenTableExclusive(CODE4* cb, const char* folder, const char* file, ReindexProgress*) {
  bool inUse = false;
  return openExclusive(cb, folder, file, &inUse);
}

int ReindexTable(CODE4* cb, DATA4* dbinf, int pack, int repair, const char* folder,
                 ReindexProgress* progress, const char* shownFolder) {
  struct Restore {
    CODE4* cb;
    int errGo;
    ~Restore() { cb->errGo = errGo; }
  } restore{cb, cb->errGo};
  cb->errGo = 0;
  std::string name = DictionaryTableName(dbinf);
  bool inUse = false;
  DATA4* table = openExclusive(cb, folder, name.c_str(), &inUse, shownFolder);
  if (table == nullptr) return inUse ? kReindexInUse : -1;
  const std::string path = joinPath(shownFolder ? shownFolder : folder, name.c_str());
  RecordCountRepair fix;
  if (int rc = RepairRecordCount(table, &fix); rc != 0) {
    // A damaged header is left as it is: lowering its count and packing
    // would destroy records that are intact.
    if (rc == -1) ShowLibErrorBox(fix.damagedHeader ? 5020 : 5023, path.c_str());
    error4set(cb, 0);
    d4close(table);
    return -1;
  }
  if (fix.dropped > 0) {
    pack = 1;  // a repaired table always ends where its count says
    std::string backup = fix.backup;
    if (shownFolder != nullptr) backup = joinPath(shownFolder, backup.substr(backup.find_last_of("/\\") + 1).c_str());
    ShowLibWarningBox(5021, path.c_str(), std::to_string(fix.dropped).c_str(), backup.c_str());
  }
  if (fix.beyondCount > 0) {
    // Records past the count are not the table's, but may be someone's:
    // a pack would drop them.
    pack = 0;
    ShowLibWarningBox(5022, path.c_str(), std::to_string(fix.beyondCount).c_str());
  }
  if (repair) {
    if (progress) progress->status("Validate data fields...");
    RepairTableFields(cb, table);
  }
  if (pack) {
    if (progress) progress->status(MessageText(MessageFileKind::Application, kMsgPackStatus).c_str());
    if (d4pack(table) < 0) {
      d4close(table);
      return -1;
    }
  }
  if (progress) progress->status(d4alias(table));
  DictionaryTagList tags(dbinf, d4alias(table));
  if (progress) progress->range(d4recCount(table) * tags.listed());
  int result = 0;
  if (!tags.empty() && i4create(table, nullptr, tags.info()) == nullptr) result = -1;
  d4close(table);
  return result;
}
