// The rules of the user, group and module-access forms.
#include "setup/users.h"

#include <cstring>
#include <vector>

#include "base/textutil.h"
#include "data/qvdata.h"
#include "data/recordlock.h"
#include "data/writescope.h"
#include "engine/xbase.h"
#include "qvtable_scacclv.h"
#include "qvtable_scmodul.h"
#include "qvtable_scuser.h"
#include "setup/fonts.h"
#include "shell/rights.h"
#include "stock/stockio.h"

namespace {

constexpr int kMsgPasswordsDiffer = 8901;
constexpr int kMsgPasswordRefused = 8902;
constexpr int kIdWidth = 8;

// Trailing blanks and the case of a to z do not count, so "ann  " equals "ANN". Other bytes must
// match exactly.
bool SameId(const std::string& a, const std::string& b) {
  std::string x = TrimmedRight(a), y = TrimmedRight(b);
  if (x.size() != y.size()) return false;
  for (size_t i = 0; i < x.size(); ++i) {
    char c = x[i], d = y[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (d >= 'a' && d <= 'z') d = static_cast<char>(d - 'a' + 'A');
    if (c != d) return false;
  }
  return true;
}

// Only the last character of the field is read: "  3" gives 3, and a blank or another non-digit
// gives 0.
int Level(FIELD4* f) {
  const char c = f4ptr(f)[f4len(f) - 1];
  return c >= '0' && c <= '9' ? c - '0' : 0;
}

// A second handle on a table for look-ups, so that the form's own handle
// keeps its buffer and position.
class Lookup {
 public:
  // The clone is closed by the destructor, so callers keep a Lookup in a small block when the
  // handle should go early. get() is null when no clone could be opened.
  Lookup(DATA4* d, const char* tag) : d_(d != nullptr ? d4openClone(d) : nullptr) {
    if (d_ != nullptr) d4tagSelect(d_, d4tag(d_, tag));
  }
  ~Lookup() {
    if (d_ != nullptr) d4close(d_);
  }
  // A copy would close the same handle twice.
  Lookup(const Lookup&) = delete;
  Lookup& operator=(const Lookup&) = delete;
  DATA4* get() const { return d_; }
  // Whether a record whose key begins with key exists, leaving out skipRec
  // and records marked deleted.
  bool Has(const std::string& key, long skipRec) {
    // Has answers false here too, so a caller that must tell a failed open from an absent key has
    // to test get() first.
    if (d_ == nullptr) return false;
    const int len = static_cast<int>(key.size());
    // Each hit is checked in turn, because the first may be the skipped record or a deleted one
    // while a later one counts. On true the handle stays on the record found, which
    // WriteOwnFontDigits relies on.
    for (int rc = d4seekN(d_, key.c_str(), len); rc == 0; rc = d4seekNextN(d_, key.c_str(), len))
      if (d4recNo(d_) != skipRec && !d4deleted(d_)) return true;
    return false;
  }

 private:
  DATA4* d_;
};

}  // namespace

// The two entries are compared exactly, case included, before the password itself is judged. 0
// means accepted, otherwise the message number.
int CheckTemporaryPassword(const std::string& password, const std::string& repeated, const std::string& userId) {
  if (password != repeated) return kMsgPasswordsDiffer;
  if (!IsAcceptablePassword(password.c_str(), userId.c_str())) return kMsgPasswordRefused;
  return 0;
}

// The caller fills the table's buffer, the code above all, before calling. Answers 0 when
// appended, kLibMsgExists for a code already held by a record of the same type, or -1 on failure.
int AppendSecurityRecord(CQVData& db, char type, const std::string& password) {
  DATA4* d = UseSCUSER(db);
  if (d == nullptr) return -1;
  SCUSER_FLD* f = GetFldSCUSER(db);
  const char kind[2] = {type, 0};
  f4assign(f->rectyp, kind);
  // A group gets the fixed group value and no password; another type gets its password coded into
  // the record and pwddat blanked.
  if (type == kGroupRecord) {
    f4assign(f->connectgrp, kGroupOwnGroup);
  } else {
    if (CodePassword(kPasswordStore, password.c_str(), f->passwd) != 1) return -1;
    f4assign(f->pwddat, "");
  }
  const std::string key = std::string(1, type) + PadText(FieldBytes(f->reccod), kIdWidth);
  // The lock comes before the duplicate check and is held past the append. Otherwise another
  // station could add the same code between the two.
  if (LockRecord(d, 1) != 0) return -1;
  int rc;
  {
    Lookup same(d, "SCUSER1");
    if (same.get() == nullptr) {
      rc = -1;
    } else if (same.Has(key, 0)) {
      rc = kLibMsgExists;
    } else {
      rc = d4append(d) == 0 ? 0 : -1;
    }
  }
  d4unlockAppend(d);
  return rc;
}

int ResetUserPassword(CQVData& db, const std::string& password, const std::string& repeated) {
  DATA4* d = UseSCUSER(db);
  if (d == nullptr || d4recNo(d) <= 0) return -1;
  SCUSER_FLD* f = GetFldSCUSER(db);
  // Checked before locking, so a refused password leaves the record neither locked nor changed.
  if (int msg = CheckTemporaryPassword(password, repeated, FieldBytes(f->reccod))) return msg;
  if (LockRecord(d, 0) != 0) return -1;
  if (CodePassword(kPasswordStore, password.c_str(), f->passwd) != 1) return -1;
  f4assign(f->pwddat, "");
  return d4write(d, d4recNo(d), 0) == 0 ? 0 : -1;
}

int DeleteUserWithRights(CQVData& db, const std::string& loggedUser, int loggedLevel) {
  DATA4* users = UseSCUSER(db);
  DATA4* rights = UseSCACCLV(db);
  if (users == nullptr || rights == nullptr || d4recNo(users) <= 0) return -1;
  SCUSER_FLD* f = GetFldSCUSER(db);
  const std::string id = PadText(FieldBytes(f->reccod), kIdWidth);
  // Nobody deletes their own record or one of a higher level: a user of level 5 may delete level 5
  // but not level 6.
  if (SameId(id, loggedUser) || Level(f->authlev) > loggedLevel) return kMsgCannotDeleteUser;
  // Kept so that the delete below can go back to this very record.
  const long userRec = d4recNo(users);
  // The rights first, found on a handle of their own; then the user.
  std::vector<long> lines;
  {
    Lookup mine(rights, "SCACCLV2");
    if (mine.get() == nullptr) return -1;
    // The record numbers are collected before anything is deleted, so the deletes cannot disturb
    // the walk along the tag.
    for (int rc = d4seekN(mine.get(), id.c_str(), kIdWidth); rc == 0; rc = d4seekNextN(mine.get(), id.c_str(), kIdWidth))
      if (!d4deleted(mine.get())) lines.push_back(d4recNo(mine.get()));
  }
  WriteScope save(sec_path);
  for (long rec : lines) {
    if (d4go(rights, rec) != 0 || save.Delete(rights) != 0) break;
  }
  if (!save.failed() && (d4go(users, userRec) != 0 || save.Delete(users) != 0)) save.Fail();
  return save.Commit() == 0 ? 0 : -1;
}

// Only answers whether the group may go; nothing is deleted here. The group is in use while a user
// record is connected to it or a rights line is held under its code.
int CheckGroupDeletion(CQVData& db, const std::string& loggedUser, int loggedLevel) {
  DATA4* users = UseSCUSER(db);
  if (users == nullptr || d4recNo(users) <= 0) return -1;
  SCUSER_FLD* f = GetFldSCUSER(db);
  const std::string code = PadText(FieldBytes(f->reccod), kIdWidth);
  if (SameId(code, loggedUser) || Level(f->authlev) > loggedLevel) return kMsgCannotDeleteUser;
  Lookup members(users, "SCUSER2");
  if (members.Has(std::string(1, kUserRecord) + code, 0)) return kMsgGroupInUse;
  DATA4* rights = UseSCACCLV(db);
  if (rights == nullptr) return -1;
  Lookup held(rights, "SCACCLV2");
  if (held.Has(code, 0)) return kMsgGroupInUse;
  return 0;
}

// The key grows in steps of 8 characters: 24 without submod, which matches a line of any
// submodule, and 32 with it. A blank submod that is passed still narrows the search. skipRec keeps
// a line being edited from finding itself.
bool RightsLineExists(CQVData& db, const std::string& accessId, const std::string& company,
                      const std::string& module, const std::string* submod, long skipRec) {
  DATA4* rights = UseSCACCLV(db);
  if (rights == nullptr) return false;
  std::string key = PadText(accessId, kIdWidth) + PadText(company, kIdWidth) + PadText(module, kIdWidth);
  if (submod != nullptr) key += PadText(*submod, kIdWidth);
  Lookup lines(rights, "SCACCLV4");
  return lines.Has(key, skipRec);
}

bool HoldsModuleRights(CQVData& db, const std::string& module, const std::string& accessId, long skipRec) {
  DATA4* rights = UseSCACCLV(db);
  if (rights == nullptr) return false;
  Lookup lines(rights, "SCACCLV1");
  // This tag has the module before the access id, the reverse of the order in RightsLineExists;
  // swapped parts would find nothing or the wrong lines.
  return lines.Has(PadText(module, kIdWidth) + PadText(accessId, kIdWidth), skipRec);
}

// An empty answer stands for a module not found as well as for one with a blank SUBKIND.
std::string ModuleSubKind(CQVData& db, const std::string& module) {
  DATA4* modules = UseSCMODUL(db);
  if (modules == nullptr) return {};
  Lookup m(modules, "SCMODUL1");
  const std::string key = PadText(module, kIdWidth);
  if (m.get() == nullptr || d4seekN(m.get(), key.c_str(), kIdWidth) != 0) return {};
  // The field is taken from the clone, which stands on the module found; the form's own buffer may
  // hold another one.
  return TrimmedRight(FieldBytes(d4field(m.get(), "SUBKIND")));
}

bool ModuleExists(CQVData& db, const std::string& module) {
  DATA4* modules = UseSCMODUL(db);
  if (modules == nullptr) return false;
  Lookup m(modules, "SCMODUL1");
  return m.Has(PadText(module, kIdWidth), 0);
}

// Works in two passes: a clone collects the users with a digit still at 0, then the form's handle
// rewrites them. Answers the number of records collected, 0 when none needed a digit, or -1 on
// failure.
int ApplyFontDigitsToUsers(CQVData& db, const char* group, int menuChoice, int dataChoice) {
  DATA4* users = UseSCUSER(db);
  if (users == nullptr) return -1;
  std::string key(1, kUserRecord);
  // With a group the key is the record type and the padded group code on SCUSER2; without one the
  // type alone on SCUSER1 covers all users.
  if (group != nullptr) key += PadText(group, kIdWidth);
  std::vector<long> recs;
  {
    Lookup walk(users, group != nullptr ? "SCUSER2" : "SCUSER1");
    if (walk.get() == nullptr) return -1;
    const int len = static_cast<int>(key.size());
    for (int rc = d4seekN(walk.get(), key.c_str(), len); rc == 0; rc = d4seekNextN(walk.get(), key.c_str(), len)) {
      if (d4deleted(walk.get())) continue;
      int menu = 0, data = 0;
      ReadUserFontDigits(FieldBytes(d4field(walk.get(), "LASREPORT")), &menu, &data);
      if (menu == 0 || data == 0) recs.push_back(d4recNo(walk.get()));
    }
  }
  FIELD4* report = GetFldSCUSER(db)->lasreport;
  WriteScope save(sec_path);
  for (long rec : recs) {
    if (d4go(users, rec) != 0) {
      save.Fail();
      break;
    }
    std::string field = FieldBytes(report);
    int menu = 0, data = 0;
    // Read again from the record now loaded, since it may have changed after the first pass.
    ReadUserFontDigits(field, &menu, &data);
    // A digit already set is kept: menu 0 and data 3 with the choices 2 and 5 are written as 2 and
    // 3.
    WriteUserFontDigits(&field, menu != 0 ? menu : menuChoice, data != 0 ? data : dataChoice);
    f4assign(report, field.c_str());
    if (save.Write(users, rec) != 0) break;
  }
  if (save.Commit() != 0) return -1;
  return static_cast<int>(recs.size());
}

// Unlike ApplyFontDigitsToUsers, this replaces both digits even when they are set. Answers 0 when
// written, 1 when the user has no record, -1 on failure.
int WriteOwnFontDigits(CQVData& db, const char* userId, int menuChoice, int dataChoice) {
  DATA4* users = UseSCUSER(db);
  if (users == nullptr) return -1;
  const std::string key = std::string(1, kUserRecord) + PadText(userId, kIdWidth);
  long rec = 0;
  {
    Lookup find(users, "SCUSER1");
    if (find.get() == nullptr) return -1;
    if (!find.Has(key, 0)) return 1;
    rec = d4recNo(find.get());
  }
  FIELD4* report = GetFldSCUSER(db)->lasreport;
  WriteScope save(sec_path);
  if (d4go(users, rec) != 0) return -1;
  // The whole field is read and written back, so that only the digits change in it.
  std::string field = FieldBytes(report);
  WriteUserFontDigits(&field, menuChoice, dataChoice);
  f4assign(report, field.c_str());
  if (save.Write(users, rec) != 0) return -1;
  return save.Commit() != 0 ? -1 : 0;
}
