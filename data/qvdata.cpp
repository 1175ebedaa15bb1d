// The database object's set-up and the opening routines the generated
// accessors call.
#include "data/qvdata.h"

#include <cstdarg>
#include <cstring>
#include <string>

#include "base/messages.h"

char is_path[kPathSize] = "./dat";
char sec_path[kPathSize] = "./SECURE";
char prog_path[kPathSize] = ".";
char stlot_path[kPathSize] = "./DAT";

CQVData qv;

namespace {

// Settings every engine of the program runs with: one lock try (waiting is
// the lock window's business), no automatic unlocking, files replaced when
// created again, and silence for failures the callers test themselves.
void applyCommonSettings(CODE4* cb4) {
  cb4->lockAttempts = 1;
  cb4->autoOpen = 0;
  cb4->safety = 0;
  cb4->unlockAuto = 0;
  cb4->errCreate = 0;
  cb4->errExpr = 0;
  cb4->errFieldName = 0;
  cb4->errGo = 0;
  cb4->errRelate = 0;
  cb4->errSkip = 0;
  code4dateFormatSet(cb4, "DD/MM/YY");
}

}  // namespace

int InitDatabase(CODE4* cb4) {
  int rc = code4init(cb4, nullptr, 6401, 1308);
  if (rc != 0) return rc;
  applyCommonSettings(cb4);
  return 0;
}

int InitFormDatabase(CQVData& db, void* form) {
  std::memset(static_cast<void*>(&db), 0, sizeof db);
  int rc = code4init(&db.cb4, nullptr, 6401, 1308);
  if (rc != 0) return rc;
  applyCommonSettings(&db.cb4);
  db.cb4.singleOpen = 0;
  db.cb4.hWnd = form;
  db.cb4.accessMode = qv.cb4.state != nullptr ? qv.cb4.accessMode : 0;
  return 0;
}

void CloseFormDatabase(CQVData& db) {
  code4close(&db.cb4);
  code4initUndo(&db.cb4);
}

DATA4* OpenDbf(CODE4* cb4, const char* folder, const char* table, const char* index) {
  if (table == nullptr) return nullptr;
  // A table name with its own folder is a path already.
  bool ownPath = std::strchr(table, '\\') != nullptr || std::strchr(table, '/') != nullptr;
  std::string dir = ownPath ? "." : (folder == nullptr || *folder == 0 ? "." : folder);
  std::string path = ownPath ? std::string(table) : dir + "/" + table;
  DATA4* d = d4open(cb4, path.c_str());
  if (d == nullptr || index == nullptr) return d;
  if (strcasecmp(index, table) == 0 && cb4->autoOpen) return d;
  // A table given with its own path finds its index in that folder.
  if (ownPath) {
    std::string p = path;
    size_t slash = p.find_last_of("/\\");
    dir = slash == std::string::npos ? "." : p.substr(0, slash);
  }
  if (i4open(d, (dir + "/" + index).c_str()) == nullptr) {
    // A table without its index would be handed out later with no field or
    // tag records: it is closed again, and the index's error stays to tell.
    int failure = error4set(cb4, 0);
    d4close(d);
    error4set(cb4, failure != 0 ? failure : e4index);
    return nullptr;
  }
  return d;
}

int InitFld(DATA4* d, FIELD4** fld) {
  int n = d4numFields(d);
  for (int j = 1; j <= n; ++j) fld[j - 1] = d4fieldJ(d, j);
  return n;
}

FIELD4* GetAliasField(DATA4* d, const char* name) {
  if (d == nullptr || name == nullptr) return nullptr;
  const char* arrow = std::strstr(name, "->");
  if (arrow == nullptr) return d4field(d, name);
  std::string alias(name, static_cast<size_t>(arrow - name));
  if (alias.size() > 32) return nullptr;
  DATA4* other = code4data(d->codeBase, alias.c_str());
  if (other == nullptr) return nullptr;
  return d4field(other, arrow + 2);
}

int AskAuthorization(CQVData* db, int level, int number, ...) {
  // The approval is asked for the caller's module while the box is open.
  const char* before = qv.moduleCode;
  if (db != nullptr) qv.moduleCode = db->moduleCode;
  va_list args;
  va_start(args, number);
  int result = ShowAuthorizationBoxV(level, number, &args);
  va_end(args);
  const AuthorizationHooks& hooks = GetAuthorizationHooks();
  qv.moduleCode = hooks.statusModuleCode ? hooks.statusModuleCode() : before;
  return result;
}
