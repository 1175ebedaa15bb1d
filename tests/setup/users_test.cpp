// Users, groups and rights lines as their forms write them, read back by the
// login and the rights lookup; the font digits of a group; the deletion of
// old log entries.
#include "setup/users.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "data/writescope.h"
#include "engine/xbase.h"
#include "qvtable_islog.h"
#include "qvtable_scacclv.h"
#include "qvtable_scmodul.h"
#include "qvtable_scuser.h"
#include "setup/fonts.h"
#include "setup/logpurge.h"
#include "shell/rights.h"
#include "shell/security_fixture.h"
#include "support/processes.h"

namespace {

// Drives user, group, rights and log maintenance through the buffers and tables the forms use,
// then checks the result by logging in, looking up rights or reading records back. Deletion,
// password reset and the group check work on the current SCUSER record, so seekUser comes first
// and is repeated after calls that may move the table. Failures are forced through a write hook,
// and competing programs are real forked processes with an engine of their own. The log tests
// build on the same fixture.
class UsersTest : public qvtest::SecurityTest {
 protected:
  // A user or group as the form leaves it in the buffer before OnAdd.
  int addThroughForm(char type, const char* id, const char* password = "temp123", int level = 0,
                     const char* group = "") {
    DATA4* d = UseSCUSER(qv);
    EXPECT_NE(d, nullptr);
    SCUSER_FLD* f = GetFldSCUSER(qv);
    d4blank(d);
    f4assign(f->reccod, id);
    f4assign(f->connectgrp, group);
    f4assignChar(f->authlev, '0' + level);
    f4assignChar(f->secure, '1');
    return AppendSecurityRecord(qv, type, password);
  }
  bool seekUser(char type, const char* id) {
    DATA4* d = SelectSCUSER1(qv);
    std::string key = std::string(1, type) + id;
    // The key is the type letter and the code filled to eight characters; without the blanks CLERK
    // would also find CLERK2.
    key.resize(9, ' ');
    return d != nullptr && d4seek(d, key.c_str()) == 0;
  }
  long rightsOf(const char* id) {
    DATA4* d = SelectSCACCLV2(qv);
    long n = 0;
    std::string key = id;
    key.resize(8, ' ');
    // Deleted rows can still be reached through the index until the table is packed, so they are
    // left out of the count.
    for (int rc = d4seekN(d, key.c_str(), 8); rc == 0; rc = d4seekNextN(d, key.c_str(), 8))
      if (!d4deleted(d)) ++n;
    return n;
  }
  std::string field(FIELD4* f) { return std::string(f4ptr(f), static_cast<size_t>(f4len(f))); }
};

TEST_F(UsersTest, ANewUserLogsInWithTheTemporaryPasswordAndMustChooseHisOwn) {
  ASSERT_EQ(addThroughForm(kUserRecord, "CLERK", "start12"), 0);
  ASSERT_TRUE(seekUser('U', "CLERK"));
  SCUSER_FLD* f = GetFldSCUSER(qv);
  EXPECT_EQ(field(f->passwd).find("start12"), std::string::npos);
  EXPECT_EQ(field(f->pwddat), "        ");

  // Answers for two prompts in order: the temporary password first, then the old one with the new
  // one typed twice.
  prompt.type("CLERK", "start12");
  prompt.type("CLERK", "start12", "mine99", "mine99");
  EXPECT_EQ(LoginUser(&qv), 1);
  ASSERT_EQ(prompt.requests.size(), 2u);
  EXPECT_EQ(prompt.requests[1].mode, LoginMode::kChangePassword);
  EXPECT_EQ(CheckLogin("CLERK", "mine99"), LoginResult::kAccepted);
  EXPECT_EQ(CheckLogin("CLERK", "start12"), LoginResult::kUnknownOrWrong);
}

TEST_F(UsersTest, TheTemporaryPasswordIsTypedTwiceAndIsNeverTheUserId) {
  struct Case {
    const char* password;
    const char* repeated;
    int message;
  } cases[] = {{"abc123", "abc123", 0}, {"abc123", "abc124", 8901}, {"clerk", "clerk", 8902},
               {"", "", 8902},           {"123456789", "123456789", 8902}};
  // The lower-case "clerk" is refused for CLERK, so case does not count. An empty password and one
  // of nine characters get the same 8902; only unequal entries get 8901.
  for (const Case& c : cases) EXPECT_EQ(CheckTemporaryPassword(c.password, c.repeated, "CLERK"), c.message) << c.password;
}

TEST_F(UsersTest, AResetTakesATemporaryPasswordThatMustBeChangedAtTheNextLogin) {
  addUser({.id = "CLERK", .password = "old111"});
  ASSERT_TRUE(seekUser('U', "CLERK"));
  EXPECT_EQ(ResetUserPassword(qv, "CLERK", "CLERK"), 8902);
  EXPECT_EQ(CheckLogin("CLERK", "old111"), LoginResult::kAccepted);
  // ResetUserPassword is given no user id and works on the current record, so the user is sought
  // again after the login check.
  ASSERT_TRUE(seekUser('U', "CLERK"));
  ASSERT_EQ(ResetUserPassword(qv, "new222", "new222"), 0);
  d4unlock(qv.SCUSER_data);
  EXPECT_EQ(CheckLogin("CLERK", "old111"), LoginResult::kUnknownOrWrong);
  prompt.type("CLERK", "new222");
  prompt.type("CLERK", "new222", "own333", "own333");
  EXPECT_EQ(LoginUser(&qv), 1);
  EXPECT_EQ(prompt.requests.back().mode, LoginMode::kChangePassword);
}

TEST_F(UsersTest, ASecondRecordOfTheSameKindAndCodeIsRefused) {
  ASSERT_EQ(addThroughForm(kUserRecord, "CLERK"), 0);
  EXPECT_EQ(addThroughForm(kUserRecord, "CLERK"), kLibMsgExists);
  // A group may share the code of a user, and gets its own group mark.
  ASSERT_EQ(addThroughForm(kGroupRecord, "CLERK"), 0);
  ASSERT_TRUE(seekUser('G', "CLERK"));
  EXPECT_EQ(field(GetFldSCUSER(qv)->connectgrp), " GROUPS ");
  EXPECT_EQ(field(GetFldSCUSER(qv)->authlev), "0");
  EXPECT_EQ(addThroughForm(kGroupRecord, "CLERK"), kLibMsgExists);
}

TEST_F(UsersTest, TwoProgramsAddingOneUserIdLeaveOneRecord) {
  // The engine is shut down before the fork, so neither child shares open files or locks with the
  // parent.
  code4initUndo(&qv.cb4);
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  int answers[2];
  ASSERT_EQ(pipe(answers), 0);
  auto children = qvtest::ForkWaiting(go, 2, [&](int) {
    // The inherited copy still describes the parent's closed engine; it is wiped so that
    // InitDatabase starts from nothing.
    std::memset(static_cast<void*>(&qv), 0, sizeof qv);
    if (InitDatabase(&qv.cb4) != 0) return 3;
    int rc = addThroughForm(kUserRecord, "TWIN");
    // a for added, d for refused as a duplicate, x for another error. Sorted below, since either
    // child may come first, the pair must read ad.
    char c = rc == 0 ? 'a' : rc == kLibMsgExists ? 'd' : 'x';
    return write(answers[1], &c, 1) == 1 ? 0 : 4;
  });
  qvtest::ReleaseAndWait(go, children);
  close(answers[1]);
  std::string got(2, ' ');
  ASSERT_EQ(read(answers[0], got.data(), 2), 2);
  close(answers[0]);
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, "ad");
  std::memset(static_cast<void*>(&qv), 0, sizeof qv);
  ASSERT_EQ(InitDatabase(&qv.cb4), 0);
  DATA4* d = SelectSCUSER1(qv);
  int n = 0;
  for (int rc = d4seekN(d, "UTWIN    ", 9); rc == 0; rc = d4seekNextN(d, "UTWIN    ", 9)) ++n;
  EXPECT_EQ(n, 1);
}

TEST_F(UsersTest, DeletingAUserTakesHisRightsWithHimButNeverOneselfOrAHigherLevel) {
  addUser({.id = "BOSS", .level = 9});
  addUser({.id = "CLERK", .level = 2});
  addRights("", "M1", "CLERK", "", "YYYYYYY");
  addRights("DAT", "M2", "CLERK", "", "YNNNNNN");
  addRights("", "M1", "BOSS", "", "YYYYYYY");

  struct Case {
    const char* target;
    const char* logged;
    int level;
    int result;
  } refusals[] = {{"CLERK", "clerk", 9, kMsgCannotDeleteUser}, {"BOSS", "CHIEF", 5, kMsgCannotDeleteUser}};
  // One's own record is refused at level 9 even though clerk is typed in lower case; BOSS at level
  // 9 is refused to a user of level 5.
  for (const Case& c : refusals) {
    ASSERT_TRUE(seekUser('U', c.target));
    EXPECT_EQ(DeleteUserWithRights(qv, c.logged, c.level), c.result) << c.target;
  }
  EXPECT_EQ(rightsOf("CLERK"), 2);

  // A failed write puts everything back: the user and his rights stay.
  static int failAt;
  failAt = 2;
  // The first write has gone through when this stops the second, so there is a change to take
  // back.
  SetWriteScopeTestHook([](int write, WriteScopeStage stage) {
    return write == failAt && stage == WriteScopeStage::BeforeChange ? -1 : 0;
  });
  ASSERT_TRUE(seekUser('U', "CLERK"));
  EXPECT_EQ(DeleteUserWithRights(qv, "ADMIN", 9), -1);
  // Removed at once, or the hook would fail the real deletion below too.
  SetWriteScopeTestHook(nullptr);
  EXPECT_EQ(rightsOf("CLERK"), 2);
  ASSERT_TRUE(seekUser('U', "CLERK"));
  EXPECT_FALSE(d4deleted(qv.SCUSER_data));

  // Kept because the deleted row is checked by number further down, not by key.
  const long clerk = d4recNo(qv.SCUSER_data);
  ASSERT_EQ(DeleteUserWithRights(qv, "ADMIN", 9), 0);
  EXPECT_EQ(rightsOf("CLERK"), 0);
  EXPECT_EQ(rightsOf("BOSS"), 1);
  ASSERT_EQ(d4go(qv.SCUSER_data, clerk), 0);
  EXPECT_TRUE(d4deleted(qv.SCUSER_data));
  EXPECT_EQ(CheckLogin("CLERK", "pass1"), LoginResult::kUnknownOrWrong);
}

TEST_F(UsersTest, AGroupInUseOrAboveTheUsersLevelStays) {
  ASSERT_EQ(addThroughForm(kGroupRecord, "SALES", "", 5), 0);
  addUser({.id = "CLERK", .group = "SALES"});
  ASSERT_TRUE(seekUser('G', "SALES"));
  // Refused three ways: the logged user bears the group's code, his level 2 is under the group's
  // 5, or CLERK still belongs to it.
  EXPECT_EQ(CheckGroupDeletion(qv, "SALES", 9), kMsgCannotDeleteUser);
  EXPECT_EQ(CheckGroupDeletion(qv, "CLERK", 2), kMsgCannotDeleteUser);
  EXPECT_EQ(CheckGroupDeletion(qv, "ADMIN", 9), kMsgGroupInUse);  // a member

  // The member moves to another group; the group's rights still hold it.
  ASSERT_TRUE(seekUser('U', "CLERK"));
  f4assign(GetFldSCUSER(qv)->connectgrp, "OTHER");
  ASSERT_EQ(d4write(qv.SCUSER_data, d4recNo(qv.SCUSER_data), 0), 0);
  addRights("", "M1", "SALES", "", "YYYYYYY");
  ASSERT_TRUE(seekUser('G', "SALES"));
  EXPECT_EQ(CheckGroupDeletion(qv, "ADMIN", 9), kMsgGroupInUse);
  ASSERT_TRUE(seekUser('G', "SALES"));
  // DeleteUserWithRights succeeds although CheckGroupDeletion has just said in use: it does not
  // make that test itself, so a form must call the check first.
  ASSERT_EQ(DeleteUserWithRights(qv, "ADMIN", 9), 0);  // the group's rights line with it
  addUser({.id = "X"});
  ASSERT_EQ(addThroughForm(kGroupRecord, "EMPTY"), 0);
  ASSERT_TRUE(seekUser('G', "EMPTY"));
  EXPECT_EQ(CheckGroupDeletion(qv, "ADMIN", 9), 0);
}

TEST_F(UsersTest, RightsLinesEnteredOnceAreReadByTheRightsLookup) {
  addUser({.id = "CLERK", .group = "SALES"});
  // A line for every company that grants everything, one for this company
  // that grants only access.
  addRights("", "M1", "CLERK", "", "YYYYYYY");
  addRights("DAT", "M1", "CLERK", "", "YNNNNNN");
  char rights[kRightsSize];
  loginAs("CLERK", "pass1");
  ASSERT_EQ(GetModuleRights("M1", "CLERK", rights, nullptr), 0);
  // The line for DAT wins over the one for every company, they are not added together: Y and six N
  // come out as two ones and six zeros, eight bytes from seven letters.
  EXPECT_EQ(bytes(rights), (std::vector<int>{1, 1, 0, 0, 0, 0, 0, 0}));

  const std::string po = "PO";
  EXPECT_TRUE(RightsLineExists(qv, "CLERK", "DAT", "M1", nullptr, 0));
  EXPECT_FALSE(RightsLineExists(qv, "CLERK", "OTHER", "M1", nullptr, 0));
  // A line without a sub-key is not the same as one for PO.
  EXPECT_FALSE(RightsLineExists(qv, "CLERK", "DAT", "M1", &po, 0));
  // The row being edited does not count against itself.
  DATA4* d = SelectSCACCLV4(qv);
  // Three parts of eight characters each: user, company and module.
  ASSERT_EQ(d4seek(d, "CLERK   DAT     M1      "), 0);
  EXPECT_FALSE(RightsLineExists(qv, "CLERK", "DAT", "M1", nullptr, d4recNo(d)));
  EXPECT_TRUE(HoldsModuleRights(qv, "M1", "CLERK", 0));
  EXPECT_FALSE(HoldsModuleRights(qv, "M1", "SALES", 0));

  // A rights change is seen at the next reading.
  addRights("", "M2", "SALES", "", "YYYYYYY");
  // CLERK has no line of his own for M2; the rights come from his group SALES.
  ASSERT_EQ(GetModuleRights("M2", "CLERK", rights, nullptr), 0);
  EXPECT_EQ(bytes(rights), (std::vector<int>{1, 1, 1, 1, 1, 1, 1, 1}));
}

TEST_F(UsersTest, TheFontsOfAGroupFillOnlyTheDigitsNotSet) {
  addUser({.id = "A", .group = "SALES"});
  addUser({.id = "B", .group = "SALES"});
  addUser({.id = "C", .group = "SALES"});
  addUser({.id = "D", .group = "OTHER"});
  auto setDigits = [&](const char* id, int menu, int data) {
    ASSERT_TRUE(seekUser('U', id));
    std::string f = field(GetFldSCUSER(qv)->lasreport);
    WriteUserFontDigits(&f, menu, data);
    f4assign(GetFldSCUSER(qv)->lasreport, f.c_str());
    ASSERT_EQ(d4write(qv.SCUSER_data, d4recNo(qv.SCUSER_data), 0), 0);
  };
  auto digits = [&](const char* id) {
    EXPECT_TRUE(seekUser('U', id));
    int menu = 0, data = 0;
    ReadUserFontDigits(field(GetFldSCUSER(qv)->lasreport), &menu, &data);
    return std::pair<int, int>(menu, data);
  };
  setDigits("A", 2, 4);  // both set: untouched
  setDigits("B", 6, 0);  // one set: kept, the other filled

  // A failure at the second write leaves every user as he was.
  SetWriteScopeTestHook([](int write, WriteScopeStage stage) {
    // Only two users, B and C, need a write; stopping the second means the first is already made
    // and must be undone.
    return write == 2 && stage == WriteScopeStage::BeforeChange ? -1 : 0;
  });
  EXPECT_EQ(ApplyFontDigitsToUsers(qv, "SALES", 5, 3), -1);
  SetWriteScopeTestHook(nullptr);
  EXPECT_EQ(digits("B"), std::make_pair(6, 0));
  EXPECT_EQ(digits("C"), std::make_pair(0, 0));

  // Counts the users written, not the group's members: A is complete, B gets data 3 beside his
  // menu 6, and C gets both.
  EXPECT_EQ(ApplyFontDigitsToUsers(qv, "SALES", 5, 3), 2);
  EXPECT_EQ(digits("A"), std::make_pair(2, 4));
  EXPECT_EQ(digits("B"), std::make_pair(6, 3));
  EXPECT_EQ(digits("C"), std::make_pair(5, 3));
  EXPECT_EQ(digits("D"), std::make_pair(0, 0));
  // Every user: only D (and the supervisor) are left to fill.
  EXPECT_EQ(ApplyFontDigitsToUsers(qv, nullptr, 7, 1), 2);
  EXPECT_EQ(digits("D"), std::make_pair(7, 1));
  EXPECT_EQ(digits("C"), std::make_pair(5, 3));
}

TEST_F(UsersTest, ModulesTellTheirSubKeys) {
  DATA4* d = UseSCMODUL(qv);
  ASSERT_NE(d, nullptr);
  d4blank(d);
  f4assign(d4field(d, "MODULE"), "RP1");
  f4assign(d4field(d, "SUBKIND"), "fi");
  ASSERT_EQ(d4append(d), 0);
  EXPECT_EQ(ModuleSubKind(qv, "RP1"), "fi");
  EXPECT_TRUE(ModuleExists(qv, "RP1"));
  EXPECT_FALSE(ModuleExists(qv, "NONE"));
  EXPECT_EQ(ModuleSubKind(qv, "NONE"), "");
}

// ---------------------------------------------------------------------------
// Old log entries.

TEST(LogCutOff, IsTwoYearsBeforeTheStartOfPeriodOne) {
  EXPECT_EQ(LogCutOffDate("20140401"), "20120401");
  EXPECT_EQ(LogCutOffDate("20140101"), "20120101");
  // 2014 has no 29 February, so the date falls back to the 28th.
  EXPECT_EQ(LogCutOffDate("20160229"), "20140228");
  EXPECT_EQ(LogCutOffDate("        "), "");
}

class LogPurgeTest : public UsersTest {
 protected:
  void addEntry(const char* date, const char* text) {
    DATA4* d = UseISLOG(qv);
    ASSERT_NE(d, nullptr);
    d4blank(d);
    f4assign(GetFldISLOG(qv)->logdat, date);
    f4assign(GetFldISLOG(qv)->logtim, "10:00:00");
    f4assign(GetFldISLOG(qv)->msgtext, text);
    ASSERT_EQ(d4append(d), 0);
  }
  std::vector<std::string> dates() {
    std::vector<std::string> out;
    DATA4* d = SelectISLOG1(qv);
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
      out.push_back(field(GetFldISLOG(qv)->logdat));
    return out;
  }
};

TEST_F(LogPurgeTest, EntriesBeforeTheCutOffGoAndTheDeletionIsLogged) {
  // The cut-off is 20120401; an entry of that very day stays, so the first two go.
  for (const char* date : {"20110101", "20120331", "20120401", "20130615"}) addEntry(date, "x");
  long removed = 0;
  ASSERT_EQ(PurgeLogBefore(qv, LogCutOffDate("20140401"), &removed), 0);
  EXPECT_EQ(removed, 2);
  std::vector<std::string> left = dates();
  ASSERT_EQ(left.size(), 3u);  // two kept, and the deletion's own entry
  EXPECT_EQ(left[0], "20120401");
  EXPECT_EQ(left[1], "20130615");
  // d4recCount includes rows only marked deleted, so 3 shows that the old ones are really gone
  // from the file.
  EXPECT_EQ(d4recCount(qv.ISLOG_data), 3) << "packed";
  ASSERT_EQ(d4bottom(qv.ISLOG_data), 0);
  EXPECT_EQ(field(GetFldISLOG(qv)->event), "99");

  // Nothing older: packed, nothing lost.
  ASSERT_EQ(PurgeLogBefore(qv, "20120101", &removed), 0);
  EXPECT_EQ(removed, 0);
  // Three before and one more: a purge that removes nothing still logs itself.
  EXPECT_EQ(dates().size(), 4u);
}

TEST_F(LogPurgeTest, ALogAnotherProgramAppendsToIsLeftAlone) {
  addEntry("20100101", "old");
  // The child reports over the first pipe that it holds the append lock, then waits on the second,
  // so the lock lasts through the purge attempt.
  int locked[2], release[2];
  ASSERT_EQ(pipe(locked), 0);
  ASSERT_EQ(pipe(release), 0);
  const std::string path = install.secure() + "/ISLOG.DBF";
  pid_t pid = fork();
  if (pid == 0) {
    // The child opens the log through its own engine and leaves by _exit, so nothing inherited
    // from the parent's engine or the test runner is cleaned up twice.
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    DATA4* d = d4open(&cb, path.c_str());
    char c = d != nullptr && d4lockAppend(d) == 0 ? 'y' : 'n';
    if (write(locked[1], &c, 1) != 1) _exit(2);
    if (read(release[0], &c, 1) != 1) _exit(3);
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(locked[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  // Starts at -1 so that the 0 below shows the refused purge sets the count itself.
  long removed = -1;
  EXPECT_EQ(PurgeLogBefore(qv, "20120101", &removed), kLibMsgLogInUse);
  EXPECT_EQ(removed, 0);
  ASSERT_EQ(write(release[1], "g", 1), 1);
  int status = 0;
  // The child must have ended, and its lock with it, before the purge is tried again.
  waitpid(pid, &status, 0);
  // The old entry is still there, and the refused purge added none of its own.
  EXPECT_EQ(dates().size(), 1u);
  ASSERT_EQ(PurgeLogBefore(qv, "20120101", &removed), 0);
  EXPECT_EQ(removed, 1);
}

}  // namespace
