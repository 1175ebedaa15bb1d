/*
 * Puts users and rights lines into the security tables and makes one of them the current user. A
 * login seeks the "U" record through SelectSCUSER1, then calls LoadUserProfile, and the calls that
 * follow take the level or user id from the loaded profile. AddUser and AddRights write through a
 * local CQVData, while the logins work on the global qv, which must be open by then.
 */
#include "support/supervisor.h"

namespace qvtest {

void LogInUser(const char* id, char language) {
  DATA4* users = SelectSCUSER1(qv);
  ASSERT_NE(users, nullptr);
  std::string key = "U" + std::string(id);
  // Pads the key to the "U" and eight characters of id: "ADMIN" becomes "UADMIN" and three spaces.
  // A longer id would be cut.
  key.resize(9, ' ');
  ASSERT_EQ(d4seek(users, key.c_str()), 0) << id;
  ASSERT_EQ(LoadUserProfile(nullptr), 1);
  CloseSCUSER(qv);
  SetAuthorizingUser(CurrentUser().userId);
  SetSessionUser(id, GetUserLevel(), language);
}

void LogInAdmin(char language) {
  DATA4* users = SelectSCUSER1(qv);
  ASSERT_NE(users, nullptr);
  ASSERT_EQ(d4seek(users, "UADMIN"), 0);
  ASSERT_EQ(LoadUserProfile(nullptr), 1);
  SetSessionUser("ADMIN", GetUserLevel(), language);
}

void LogOut() {
  ResetUserProfile();
  SetAuthorizingUser("");
  SetSessionUser("", 0, 'T');
}

void AddUser(const UserRecord& u) {
  CQVData db;
  ASSERT_EQ(InitFormDatabase(db, nullptr), 0);
  DATA4* d = UseSCUSER(db);
  ASSERT_NE(d, nullptr);
  SCUSER_FLD* f = GetFldSCUSER(db);
  // Blanks the record buffer first, so fields not assigned below are stored blank.
  d4blank(d);
  f4assign(f->rectyp, "U");
  f4assign(f->reccod, u.id);
  // The level is stored as one digit, 5 as '5', so it must lie between 0 and 9.
  f4assignChar(f->authlev, static_cast<char>('0' + u.level));
  f4assignChar(f->secure, u.secure);
  f4assignChar(f->status, u.status);
  f4assignChar(f->language, 'E');
  f4assign(f->pwddat, "20260105");
  ASSERT_EQ(CodePassword(kPasswordStore, "first1", f->passwd), 1);
  ASSERT_EQ(d4append(d), 0);
  CloseFormDatabase(db);
}

void AddRights(const char* module, const char* id, const char* letters, const char* company,
               const char* book) {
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
  // A short string stops at its terminator: "YYN" sets access, add and edit and leaves the other
  // four blank. Letters past the seventh are ignored.
  for (int i = 0; i < 7 && letters[i] != 0; ++i) f4assignChar(rights[i], letters[i]);
  ASSERT_EQ(d4append(d), 0);
  CloseFormDatabase(db);
}

void LogInWithRights(const char* id, const char* letters, int level, char language) {
  // The user and his rights go on file before the login, which has to find his record.
  AddUser({id, level});
  AddRights(RootRightsCode(), id, letters);
  LogInUser(id, language);
  SetCurrentCommand(0);
}

void AddAndLogInSupervisor(const char* id) {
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
  // The record must be appended before this seek can find it.
  ASSERT_EQ(d4seek(SelectSCUSER1(qv), ("U" + std::string(id)).c_str()), 0);
  ASSERT_EQ(LoadUserProfile(nullptr), 1);
  SetAuthorizingUser(CurrentUser().userId);
}

UserSession::UserSession() {
  // Zeroing drops whatever qv held without closing it, so nothing may be open in it when a
  // UserSession is made.
  std::memset(static_cast<void*>(&qv), 0, sizeof qv);
  EXPECT_EQ(InitDatabase(&qv.cb4), 0);
}

UserSession::~UserSession() {
  LogOut();
  // Tables are closed while their engine still exists; code4initUndo comes last.
  CloseAllTables(&qv);
  code4initUndo(&qv.cb4);
}

}  // namespace qvtest
