// The installation's supervisor logged in as the login leaves him: his
// profile loaded from his record, so that every window takes his rights.
#pragma once

#include <gtest/gtest.h>

#include "data/company.h"
#include "qvtables.h"
#include "shell/rights.h"

namespace qvtest {

// On the installation open in qv (its security tables unopened or closed).
inline void LogInSupervisor(char language = 'E') {
  DATA4* users = SelectSCUSER1(qv);
  ASSERT_NE(users, nullptr);
  ASSERT_EQ(d4seek(users, "UADMIN"), 0);
  ASSERT_EQ(LoadUserProfile(nullptr), 1);
  CloseSCUSER(qv);
  SetAuthorizingUser(CurrentUser().userId);
  SetSessionUser("ADMIN", GetUserLevel(), language);
}

}  // namespace qvtest
