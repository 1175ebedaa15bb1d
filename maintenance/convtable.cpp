/*
 * Copies one old table into the company's table of the same name, matching fields by name. The row
 * chooses how records meet: kind 0 empties the target first, kind 1 overlays by record number, and
 * kind 2 with a usable key adds only records whose key is not there yet. The row's optional pre,
 * record and post functions run before the copy, for each record and at the end. Without a key the
 * target's index is closed, so the indexes must be rebuilt afterwards.
 */
#include "maintenance/convtable.h"

#include <dirent.h>
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "base/messages.h"
#include "base/textutil.h"
#include "data/qvdata.h"
#include "engine/expr4.h"
#include "engine/xbase.h"
#include "qvtable_gljnl.h"
namespace {

// The file of that name in folder, found without regard to case.
std::string FindFile(const std::string& folder, const std::string& name) {
  std::string found;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* e = readdir(dir))
      if (strcasecmp(e->d_name, name.c_str()) == 0) {
        found = folder + "/" + e->d_name;
        break;
      }
    closedir(dir);
  }
  return found;
}

struct FieldPair {
  FIELD4* to;
  FIELD4* from;
  FIELD4* time;  // PRNDAT's time, two fields after it
};

// Names are compared exactly, case included. A target field the old table lacks gets no entry, so
// it stays blank in a new record and keeps its value in an overlaid one.
std::vector<FieldPair> MapFields(DATA4* target, DATA4* old) {
  std::vector<FieldPair> map;
  for (int j = 1; j <= d4numFields(target); ++j) {
    FIELD4* to = d4fieldJ(target, j);
    int at = 0;
    for (int k = 1; k <= d4numFields(old) && at == 0; ++k)
      if (std::strcmp(f4name(d4fieldJ(old, k)), f4name(to)) == 0) at = k;
    if (at == 0) continue;
    FIELD4* from = d4fieldJ(old, at);
    FIELD4* time = nullptr;
    // If PRNDAT is field 5, its time is taken from field 7; when the old table ends before that,
    // only the date is copied.
    if (std::strcmp(f4name(from), "PRNDAT") == 0 && at + 2 <= d4numFields(old)) time = d4fieldJ(old, at + 2);
    map.push_back({to, from, time});
  }
  return map;
}

void CopyFields(const std::vector<FieldPair>& map) {
  for (const FieldPair& p : map) {
    if (f4type(p.to) == 'T' && f4type(p.from) == 'D') {
      // A date field holds 8 characters without a terminator, so the length is given. "20240131"
      // with the time "10:30:00" becomes "2024013110:30:00".
      std::string value(f4ptr(p.from), 8);
      if (p.time != nullptr) value += std::string(f4str(p.time)).substr(0, 8);
      f4assign(p.to, value.c_str());
    } else {
      f4assignField(p.to, p.from);
    }
  }
}

}  // namespace

int ConvertTable(CQVData* db, const ConvertRow& row, const std::string& sourceFolder, ConvertProgress* progress) {
  if (row.open == nullptr) return kMsgNoOpener;
  if (std::strcmp(row.table, "GLJNL") == 0) SelectGLJNL1(*db);
  const std::string file = FindFile(sourceFolder, std::string(row.table) + ".dbf");
  if (file.empty()) return kMsgOldTableMissing;
  CODE4* cb = &db->cb4;
  // With errOpen off a failed open raises no error message, and with autoOpen off the old table's
  // index file is not opened with it. Both are put back at once, before the result is tested,
  // since the target shares this CODE4.
  const int savedOpen = cb->errOpen, savedAuto = cb->autoOpen;
  cb->errOpen = 0;
  cb->autoOpen = 0;
  DATA4* old = d4open(cb, file.c_str());
  cb->errOpen = savedOpen;
  cb->autoOpen = savedAuto;
  if (old == nullptr) {
    // An error code left standing would make later calls on the same CODE4 fail.
    error4set(cb, 0);
    return kMsgOldTableMissing;
  }
  d4aliasSet(old, "OLD");
  DATA4* target = row.open(*db);
  if (target == nullptr) {
    d4close(old);
    return kMsgOldTableMissing;
  }
  if (progress != nullptr) progress->start(d4recCount(old));
  // A non-zero answer refuses the table before the target is emptied or its index closed.
  int rc = row.pre != nullptr ? row.pre(db, old) : 0;
  if (rc != 0) {
    d4close(old);
    return rc;
  }
  const std::vector<FieldPair> map = MapFields(target, old);
  // Tables without a common field count as converted: the target keeps its records and post is not
  // run.
  if (map.empty()) {
    d4close(old);
    return 0;
  }
  EXPR4* key = nullptr;
  int keyLen = 0;
  if (row.kind == 2 && row.key != nullptr && row.key[0] != 0) {
    // A key that cannot be parsed is dropped, and the table is then appended to as if the row had
    // none.
    key = expr4parse(old, row.key);
    if (key != nullptr) keyLen = expr4len(key);
    else error4set(cb, 0);
  }
  if (row.kind == 0) d4zap(target, 1, d4recCount(target));
  // With a key the index stays open, because the seeks below need it.
  if (key == nullptr) {
    // Written without its index; the rebuild afterwards makes it anew.
    if (INDEX4* index = d4index(target, nullptr)) i4close(index);
  }
  if (progress != nullptr) {
    // "%s: %s records"
    char line[300];
    const std::string count = std::to_string(d4recCount(old));
    std::snprintf(line, sizeof line, MessageText(MessageFileKind::Application, kMsgTableConverted).c_str(),
                  file.c_str(), count.c_str());
    progress->line(line);
  }

  for (long rec = 1; rec <= d4recCount(old) && rc == 0; ++rec) {
    if (d4go(old, rec) != 0) break;
    if (d4deleted(old)) continue;
    if (progress != nullptr && (rec & 0x64) == 0) progress->position(rec);
    bool append = true, copy = true;
    if (key != nullptr) {
      char* text = nullptr;
      const int len = expr4vary(key, &text);
      std::string k(text != nullptr ? text : "", len > 0 ? static_cast<size_t>(len) : 0);
      if (len == keyLen) {
        if (IsBlank(k)) continue;
        // The key is already there: its fields are not overwritten, but the target now stands on
        // that record, so the row's record function can still amend it before it is written back.
        if (d4seekN(target, k.c_str(), len) == 0) {
          append = false;
          copy = false;
        }
      }
      if (append) d4blank(target);
    } else if (row.kind == 1) {
      // With 5 records in the target, old records 1 to 5 overlay those of the same number and
      // later ones are appended.
      if (rec <= d4recCount(target) && d4go(target, rec) == 0) append = false;
      else d4blank(target);
    } else {
      d4blank(target);
    }
    if (copy) CopyFields(map);
    // A non-zero answer passes over the append or write for this record and goes on with the next.
    if (row.record != nullptr && row.record(db, old, target) != 0) continue;
    if (append) d4append(target);
    else d4write(target, d4recNo(target), 0);
  }
  if (row.post != nullptr) row.post(db, old);
  // Freed before the close, since the expression was parsed against the old table.
  if (key != nullptr) expr4free(key);
  d4close(old);
  error4set(cb, 0);
  return rc;
}
