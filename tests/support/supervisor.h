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
void LogInUser(const char* id, char language = 'E');

inline void LogInSupervisor(char language = 'E') { LogInUser("ADMIN", language); }

// The installation's supervisor as a window fixture logs him in: his
// profile loaded and the session his, the user table left open in qv and
// the authorising user as it was. Call it under ASSERT_NO_FATAL_FAILURE.
void LogInAdmin(char language = 'E');

// The session as before anyone logged in: forms built after it keep every
// right again.
void LogOut();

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
void AddUser(const UserRecord& u);

// A rights line as the user form's grid writes it. letters: access, add,
// edit, delete, print, cancel, approve ('Y', 'N', 'L' logged; print 'S'
// preview only), for the module code and, when not blank, the company and
// the book.
void AddRights(const char* module, const char* id, const char* letters, const char* company = "",
               const char* book = "");

// A user with one rights line for the whole system, logged in: what a form
// opened outside a menu command reads (no command is running).
void LogInWithRights(const char* id, const char* letters, int level = 5, char language = 'E');

// A supervisor of level 9 whose rights are not checked, added to the
// installation open in qv and logged in (Thai, his password "boss1"), the
// authorising user his.
void AddAndLogInSupervisor(const char* id = "BOSS");

// For a fixture that leaves the global database object alone: opens it on
// the installation for the length of a login, and closes it and the
// session again.
class UserSession {
 public:
  UserSession();
  ~UserSession();
  UserSession(const UserSession&) = delete;
  UserSession& operator=(const UserSession&) = delete;
};

}  // namespace qvtest
