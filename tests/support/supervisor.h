// The users a window test logs in: the installation's supervisor, or a user
// added as the user form stores him with his rights lines as its grid
// writes them, his profile loaded as the login leaves it, so that every
// window takes his rights by the menu's reading rule.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "data/company.h"
#include "data/qvdata.h"
#include "qvtable_scacclv.h"
#include "qvtable_scuser.h"
#include "shell/modules.h"
#include "shell/rights.h"

namespace qvtest {

// On the installation open in qv (its security tables unopened or closed).
inline void LogInUser(const char* id, char language = 'E') {
  DATA4* users = SelectSCUSER1(qv);
  ASSERT_NE(users, nullptr);
  std::string key = "U" + std::string(id);
  key.resize(9, ' ');
  ASSERT_EQ(d4seek(users, key.c_str()), 0) << id;
  ASSERT_EQ(LoadUserProfile(nullptr), 1);
  CloseSCUSER(qv);
  SetAuthorizingUser(CurrentUser().userId);
  SetSessionUser(id, GetUserLevel(), language);
}

inline void LogInSupervisor(char language = 'E') { LogInUser("ADMIN", language); }

// The installation's supervisor as a window fixture logs him in: his
// profile loaded and the session his, the user table left open in qv and
// the authorising user as it was. Call it under ASSERT_NO_FATAL_FAILURE.
inline void LogInAdmin(char language = 'E') {
  DATA4* users = SelectSCUSER1(qv);
  ASSERT_NE(users, nullptr);
  ASSERT_EQ(d4seek(users, "UADMIN"), 0);
  ASSERT_EQ(LoadUserProfile(nullptr), 1);
  SetSessionUser("ADMIN", GetUserLevel(), language);
}

// The session as before anyone logged in: forms built after it keep every
// right again.
inline void LogOut() {
  ResetUserProfile();
  SetAuthorizingUser("");
  SetSessionUser("", 0, 'T');
}

// A user of the installation's security folder. secure '1' reads his rights
// records, '0' gives every right; status 'S' logs everything he does.
struct UserRecord {
  const char* id;
  int level = 5;
  char secure = '1';
  char status = ' ';
};

// Written through an engine of its own, so that it works whatever qv has
// open; his password is set, so the login asks for no new one.
inline void AddUser(const UserRecord& u) {
  CQVData db;
  ASSERT_EQ(InitFormDatabase(db, nullptr), 0);
  DATA4* d = UseSCUSER(db);
  ASSERT_NE(d, nullptr);
  SCUSER_FLD* f = GetFldSCUSER(db);
  d4blank(d);
  f4assign(f->rectyp, "U");
  f4assign(f->reccod, u.id);
  f4assignChar(f->authlev, static_cast<char>('0' + u.level));
  f4assignChar(f->secure, u.secure);
  f4assignChar(f->status, u.status);
  f4assignChar(f->language, 'E');
  f4assign(f->pwddat, "20260105");
  ASSERT_EQ(CodePassword(kPasswordStore, "first1", f->passwd), 1);
  ASSERT_EQ(d4append(d), 0);
  CloseFormDatabase(db);
}

// A rights line as the user form's grid writes it. letters: access, add,
// edit, delete, print, cancel, approve ('Y', 'N', 'L' logged; print 'S'
// preview only), for the module code and, when not blank, the company and
// the book.
inline void AddRights(const char* module, const char* id, const char* letters, const char* company = "",
                      const char* book = "") {
  CQVData db;
  ASSERT_EQ(InitFormDatabase(db, nullptr), 0);
  DATA4* d = UseSCACCLV(db);
  ASSERT_NE(d, nullptr);
  SCACCLV_FLD* f = GetFldSCACCLV(db);
  d4blank(d);
  f4assign(f->compcod, company);
  f4assign(f->filename, module);
  f4assign(f->accessid, id);
  f4assign(f->submod, book);
  FIELD4* rights[] = {f->rgtaccess, f->rgtadd, f->rgtedit, f->rgtdelete, f->rgtprint, f->rgtcancel, f->rgtapprove};
  for (int i = 0; i < 7 && letters[i] != 0; ++i) f4assignChar(rights[i], letters[i]);
  ASSERT_EQ(d4append(d), 0);
  CloseFormDatabase(db);
}

// A user with one rights line for the whole system, logged in: what a form
// opened outside a menu command reads (no command is running).
inline void LogInWithRights(const char* id, const char* letters, int level = 5, char language = 'E') {
  AddUser({id, level});
  AddRights(RootRightsCode(), id, letters);
  LogInUser(id, language);
  SetCurrentCommand(0);
}

// A supervisor of level 9 whose rights are not checked, added to the
// installation open in qv and logged in (Thai, his password "boss1"), the
// authorising user his.
inline void AddAndLogInSupervisor(const char* id = "BOSS") {
  DATA4* d = UseSCUSER(qv);
  ASSERT_NE(d, nullptr);
  SCUSER_FLD* f = GetFldSCUSER(qv);
  d4blank(d);
  f4assign(f->rectyp, "U");
  f4assign(f->reccod, id);
  f4assignChar(f->secure, '0');
  f4assignChar(f->status, ' ');
  f4assignChar(f->language, 'T');
  f4assignChar(f->authlev, '9');
  f4assign(f->pwddat, "20260105");
  ASSERT_EQ(CodePassword(kPasswordStore, "boss1", f->passwd), 1);
  ASSERT_EQ(d4append(d), 0);
  ASSERT_EQ(d4seek(SelectSCUSER1(qv), ("U" + std::string(id)).c_str()), 0);
  ASSERT_EQ(LoadUserProfile(nullptr), 1);
  SetAuthorizingUser(CurrentUser().userId);
}

// For a fixture that leaves the global database object alone: opens it on
// the installation for the length of a login, and closes it and the
// session again.
class UserSession {
 public:
  UserSession() {
    std::memset(static_cast<void*>(&qv), 0, sizeof qv);
    EXPECT_EQ(InitDatabase(&qv.cb4), 0);
  }
  ~UserSession() {
    LogOut();
    CloseAllTables(&qv);
    code4initUndo(&qv.cb4);
  }
  UserSession(const UserSession&) = delete;
  UserSession& operator=(const UserSession&) = delete;
};

}  // namespace qvtest
