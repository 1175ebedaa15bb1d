// Passwords, the login's rules, the user's profile, rights per module and
// company, and a supervisor's authorisation, on an installed security
// folder.
#include "shell/rights.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "base/textutil.h"
#include "data/qvdata.h"
#include "data/runno.h"
#include "security_fixture.h"
#include "shell/modules.h"
#include "qvtable_scuser.h"

namespace {

using qvtest::SecurityTest;

// ---------------------------------------------------------------------------
// Passwords.

TEST_F(SecurityTest, ThePasswordFieldHoldsASaltedHashThatOnlyThePasswordMatches) {
  DATA4* d = UseSCUSER(qv);
  ASSERT_NE(d, nullptr);
  FIELD4* field = GetFldSCUSER(qv)->passwd;
  ASSERT_EQ(CodePassword(kPasswordStore, "abc123", field), 1);
  // The bytes are copied because f4ptr points into the record buffer, which the second store
  // overwrites. The length is given since a field has no terminating zero.
  std::string first(f4ptr(field), static_cast<size_t>(f4len(field)));
  EXPECT_EQ(first.find("abc123"), std::string::npos);
  EXPECT_EQ(CodePassword(kPasswordCompare, "abc123", field), 1);
  // The comparison is exact: a shorter text, a trailing blank, another case, an empty text and a
  // longer one each fail.
  for (const char* wrong : {"abc12", "abc123 ", "ABC123", "", "abc1234567"})
    EXPECT_EQ(CodePassword(kPasswordCompare, wrong, field), 0) << wrong;
  // The same password stored again hashes differently: a fresh salt.
  ASSERT_EQ(CodePassword(kPasswordStore, "abc123", field), 1);
  EXPECT_NE(first, std::string(f4ptr(field), static_cast<size_t>(f4len(field))));
  // Nothing stored, or an unusable text: no match, nothing written.
  f4assign(field, "");
  EXPECT_EQ(CodePassword(kPasswordCompare, "", field), 0);
  EXPECT_EQ(CodePassword(kPasswordStore, "", field), 0);
  EXPECT_EQ(CodePassword(kPasswordStore, "123456789", field), 0);
  // The field was blanked above and is still blank after two refused stores, so the text is
  // checked before anything is written.
  EXPECT_EQ(IsBlankField(field), 1);
  // Thai passwords are code page 874 bytes.
  ASSERT_EQ(CodePassword(kPasswordStore, QV_CP874("รหัสลับ"), field), 1);
  // The seven Thai characters take seven bytes in code page 874 and so fit the limit of eight; in
  // UTF-8 they would take 21 and be refused.
  EXPECT_EQ(CodePassword(kPasswordCompare, QV_CP874("รหัสลับ"), field), 1);
}

TEST(PasswordRule, ANewPasswordIsNeverTheUserId) {
  // The user id is compared without regard to case and without its trailing blanks, so "clerk"
  // fails against "CLERK   " while "clerk1" passes. Empty and all-blank texts fail, and the length
  // limit lies between eight characters, accepted, and nine, refused.
  struct Case {
    const char* text;
    const char* user;
    bool ok;
  } cases[] = {
      {"clerk", "CLERK   ", false}, {"CLERK", "CLERK", false}, {"clerk1", "CLERK", true}, {"", "CLERK", false},
      {"        ", "CLERK", false}, {"123456789", "CLERK", false}, {"12345678", "CLERK", true},
  };
  for (const Case& c : cases) EXPECT_EQ(IsAcceptablePassword(c.text, c.user), c.ok) << c.text;
}

TEST_F(SecurityTest, ATemporaryPasswordIsRandomAndAsksForAChangeAtTheNextLogin) {
  addUser({.id = "CLERK"});
  // Besides proving the old password, the check leaves CLERK's record current; the field changes
  // and the d4write calls below go into that record.
  ASSERT_EQ(CheckLogin("CLERK", "pass1"), LoginResult::kAccepted);
  SCUSER_FLD* f = GetFldSCUSER(qv);
  // The plain text is returned and its hash goes into the field. Handing over the date field as
  // well is what makes the next login ask for a new password.
  std::string one = SetTemporaryPassword(f->passwd, f->pwddat);
  ASSERT_EQ(one.size(), 8u);
  EXPECT_TRUE(IsAcceptablePassword(one.c_str(), "CLERK"));
  ASSERT_EQ(d4write(qv.SCUSER_data, d4recNo(qv.SCUSER_data), 0), 0);
  // This second call shows that two temporary passwords differ, but it also replaces the hash in
  // the record buffer. The first password is therefore stored again below, or the login with it
  // would fail.
  EXPECT_NE(SetTemporaryPassword(f->passwd, nullptr), one);
  ASSERT_EQ(CodePassword(kPasswordStore, one.c_str(), f->passwd), 1);
  ASSERT_EQ(d4write(qv.SCUSER_data, d4recNo(qv.SCUSER_data), 0), 0);

  // Login with it: the dialog comes back for a new password at once.
  prompt.type("CLERK", one);
  prompt.type("CLERK", one, "clerk", "clerk");      // the user id: refused, no attempt
  prompt.type("CLERK", one, "n3wpass", "n3wpass");
  EXPECT_EQ(LoginUser(&qv), 1);
  // Three answers served two dialogs: the first took one, the change dialog took two. The refused
  // user id is thus steps[1], and the new password that was accepted comes after it.
  ASSERT_EQ(prompt.requests.size(), 2u);
  EXPECT_EQ(prompt.requests[1].mode, LoginMode::kChangePassword);
  EXPECT_EQ(prompt.requests[1].presetUserId, "CLERK");
  EXPECT_EQ(prompt.steps[1].result, LoginResult::kPasswordRefused);
  EXPECT_FALSE(CurrentUser().mustChangePassword);
  EXPECT_EQ(CheckLogin("CLERK", "n3wpass"), LoginResult::kAccepted);
  EXPECT_EQ(CheckLogin("CLERK", one.c_str()), LoginResult::kUnknownOrWrong);
}

TEST_F(SecurityTest, ALoginWithAnAdministratorsPasswordFailsWhenTheChangeIsCancelled) {
  // Without a password date the login asks for a new password, as after a temporary one. Only one
  // answer is scripted, so the change dialog gets none and counts as cancelled; the whole login
  // then fails, with no session user and the user table closed.
  addUser({.id = "CLERK", .passwordDate = false});
  prompt.type("CLERK", "pass1");
  EXPECT_EQ(LoginUser(&qv), 0);
  EXPECT_EQ(prompt.requests.size(), 2u);
  EXPECT_STREQ(SessionUserId(), "");
  EXPECT_EQ(code4data(&qv.cb4, "SCUSER"), nullptr);
}

// ---------------------------------------------------------------------------
// Login.

TEST_F(SecurityTest, TheLoginCheckAnswersEveryKindOfRecord) {
  addUser({.id = "CLERK"});
  addUser({.id = "GONE", .status = 'X'});
  addUser({.id = "ENGLISH", .language = 'E'});
  addUser({.id = "ODDLANG", .language = 'F'});
  addUser({.id = "ODDLEVEL"});
  // A level the field cannot hold as a digit.
  ASSERT_EQ(d4seek(SelectSCUSER1(qv), "UODDLEVEL"), 0);
  // The record was found with the key "U" plus the user id. The bad byte goes straight into the
  // record buffer, and writing to the current record number updates that record instead of adding
  // one.
  f4ptr(GetFldSCUSER(qv)->authlev)[0] = '*';
  ASSERT_EQ(d4write(qv.SCUSER_data, d4recNo(qv.SCUSER_data), 0), 0);

  // The password is judged before the status: GONE is told it is blocked only with the right
  // password, and otherwise gets the same 97 as an unknown user. Ids match by case but without
  // trailing blanks, and "ADMINISTRATOR" does not pass for ADMIN. Blocked and damaged records
  // share message 80; 0 means no message.
  struct Case {
    const char* id;
    const char* password;
    LoginResult result;
    int message;
  } cases[] = {
      {"ADMIN", "secret1", LoginResult::kAccepted, 0},
      {"ADMIN   ", "secret1", LoginResult::kAccepted, 0},
      {"ADMIN", "secret", LoginResult::kUnknownOrWrong, 97},
      {"ADMIN", "", LoginResult::kUnknownOrWrong, 97},
      {"admin", "secret1", LoginResult::kUnknownOrWrong, 97},
      {"NOBODY", "secret1", LoginResult::kUnknownOrWrong, 97},
      {"", "secret1", LoginResult::kUnknownOrWrong, 97},
      {"ADMINISTRATOR", "secret1", LoginResult::kUnknownOrWrong, 97},
      {"SUPERVSR", "secret1", LoginResult::kUnknownOrWrong, 97},  // a group cannot log in
      {"GONE", "pass1", LoginResult::kBlocked, 80},
      {"GONE", "wrong", LoginResult::kUnknownOrWrong, 97},
      {"ENGLISH", "pass1", LoginResult::kAccepted, 0},
      {"ODDLANG", "pass1", LoginResult::kDamagedRecord, 80},
      {"ODDLEVEL", "pass1", LoginResult::kDamagedRecord, 80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.id) + "/" + c.password);
    LoginResult result = CheckLogin(c.id, c.password);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(LoginMessage(result), c.message);
  }
}

TEST_F(SecurityTest, LoginFillsTheProfileFromTheUsersRecord) {
  prompt.type("ADMIN", "secret1");
  ASSERT_EQ(LoginUser(&qv), 1);
  const UserProfile& p = CurrentUser();
  // The id is kept padded with blanks to eight characters, and the seek key puts "U" before it.
  // Code comparing these texts must allow for the blanks.
  EXPECT_STREQ(p.userId, "ADMIN   ");
  EXPECT_STREQ(p.seekKey, "UADMIN   ");
  EXPECT_STREQ(p.groupId, "SUPERVSR");
  EXPECT_EQ(p.level, 9);
  EXPECT_EQ(GetUserLevel(), 9);
  EXPECT_EQ(p.type, '0');
  EXPECT_EQ(p.language, 'T');
  EXPECT_EQ(p.printerCode[0], '1');
  EXPECT_EQ(p.menuFont, 4);  // blank choices fall back
  EXPECT_EQ(p.dataFont, 3);
  EXPECT_FALSE(p.mustChangePassword);
  EXPECT_STREQ(SessionUserId(), "ADMIN   ");
  // After a plain login the authorising user is the session user; only a supervisor's login makes
  // them differ.
  EXPECT_STREQ(AuthorizingUserId(), "ADMIN   ");
  EXPECT_EQ(SessionUserLevel(), 9);
  EXPECT_EQ(prompt.requests.at(0).dialogId, 28423);
  EXPECT_EQ(code4data(&qv.cb4, "SCUSER"), nullptr);  // closed again
}

TEST_F(SecurityTest, ProfileTypesFontsAndReportName) {
  addUser({.id = "LOGGED", .secure = '0', .status = 'S', .language = 'E'});
  ASSERT_EQ(d4seek(SelectSCUSER1(qv), "ULOGGED"), 0);
  std::string report(100, ' ');
  report.replace(0, 9, "/tmp/out1");
  // The field holds 100 bytes of report name followed by two font digits. Here "7" is the menu
  // font and is taken, while "9" is out of range for the data font, which falls back to 3.
  report += "79";
  f4assignN(GetFldSCUSER(qv)->lasreport, report.data(), report.size());
  // The record has to be written before loginAs, since the login fills the profile from it.
  ASSERT_EQ(d4write(qv.SCUSER_data, d4recNo(qv.SCUSER_data), 0), 0);
  loginAs("LOGGED", "pass1");
  const UserProfile& p = CurrentUser();
  // Status 'S' on a user whose rights are not checked gives type '2'; ADMIN, also unchecked, has
  // type '0'.
  EXPECT_EQ(p.type, '2');
  EXPECT_TRUE(p.logEverything);
  EXPECT_EQ(p.language, 'E');
  EXPECT_STREQ(p.reportName, "/tmp/out1");
  EXPECT_EQ(p.menuFont, 7);
  EXPECT_EQ(p.dataFont, 3);  // 9 is no data font
}

TEST_F(SecurityTest, ThreeFailuresCloseTheLoginAsCancelled) {
  prompt.type("ADMIN", "wrong1");
  prompt.type("ADMIN", "");  // only moves the focus: no attempt used
  prompt.type("NOBODY", "x");
  prompt.type("ADMIN", "wrong3");
  prompt.type("ADMIN", "secret1");  // never reached
  EXPECT_EQ(LoginUser(&qv), 0);
  EXPECT_EQ(boxes.numbers, (std::vector<int>{97, 97, 97}));
  // Four of the five answers were used: three failed attempts and the empty password, which does
  // not count. The last answer would have been accepted, so a login reaching it would return 1.
  ASSERT_EQ(prompt.steps.size(), 4u);
  // A failed attempt clears the passwords and returns to the user id. The empty password only
  // moves the focus and keeps what was typed.
  EXPECT_EQ(prompt.steps[0].focus, LoginStep::kUserIdEdit);
  EXPECT_TRUE(prompt.steps[0].clearPasswords);
  EXPECT_EQ(prompt.steps[1].focus, LoginStep::kPasswordEdit);
  EXPECT_FALSE(prompt.steps[1].clearPasswords);
  EXPECT_EQ(prompt.steps[3].action, LoginStep::kCancel);
  EXPECT_STREQ(SessionUserId(), "");
}

TEST_F(SecurityTest, ABlockedUserIsRefusedWithTheRightPasswordToo) {
  addUser({.id = "GONE", .status = 'X'});
  prompt.type("GONE", "pass1");
  EXPECT_EQ(LoginUser(&qv), 0);
  EXPECT_EQ(boxes.numbers, std::vector<int>{80});
}

TEST_F(SecurityTest, NoPromptInstalledMeansNoLogin) {
  // With no prompt to ask, the login fails; it does not let anyone in unasked.
  SetLoginPrompt(nullptr);
  EXPECT_EQ(LoginUser(&qv), 0);
}

TEST_F(SecurityTest, ChangingThePassword) {
  addUser({.id = "CLERK"});
  loginAs("CLERK", "pass1");
  prompt.type("CLERK", "pass1", "new1", "new2");  // repetition differs: no attempt
  prompt.type("CLERK", "pass1", "", "");           // focus to the new password
  prompt.type("CLERK", "wrong", "new1", "new1");   // an attempt
  prompt.type("CLERK", "pass1", "new1", "new1");
  EXPECT_EQ(ChangePassword(&qv), 1);
  ASSERT_EQ(prompt.steps.size(), 4u);
  EXPECT_EQ(prompt.steps[0].result, LoginResult::kPasswordsDiffer);
  EXPECT_EQ(prompt.steps[0].focus, LoginStep::kPasswordEdit);
  EXPECT_TRUE(prompt.steps[0].clearPasswords);
  EXPECT_EQ(prompt.steps[1].focus, LoginStep::kNewPasswordEdit);
  // A failed attempt in the plain login returns to the user id, but here it returns to the
  // password.
  EXPECT_EQ(prompt.steps[2].focus, LoginStep::kPasswordEdit);  // after the box, in this mode
  // One box for four answers: neither the differing repetition nor the empty new password shows
  // one.
  EXPECT_EQ(boxes.numbers, std::vector<int>{97});
  EXPECT_EQ(prompt.requests.at(0).dialogId, 28443);
  EXPECT_EQ(CheckLogin("CLERK", "new1"), LoginResult::kAccepted);
  EXPECT_EQ(CheckLogin("CLERK", "pass1"), LoginResult::kUnknownOrWrong);
  char today[9] = {};
  date4today(today);
  // The date is read from CLERK's record, left current by the check above. The change stamps it
  // with today, so the next login does not ask for a new password.
  EXPECT_EQ(std::string(f4ptr(GetFldSCUSER(qv)->pwddat), 8), today);
}

TEST_F(SecurityTest, TheExitStampWritesDateTimeAndReportName) {
  addUser({.id = "CLERK"});
  loginAs("CLERK", "pass1");
  ASSERT_EQ(d4seek(SelectSCUSER1(qv), "UCLERK"), 0);
  std::string fonts(100, ' ');
  fonts += "52";
  f4assignN(GetFldSCUSER(qv)->lasreport, fonts.data(), fonts.size());
  ASSERT_EQ(d4write(qv.SCUSER_data, d4recNo(qv.SCUSER_data), 0), 0);
  // The profile is loaded again because the font digits were written to the record after the
  // login.
  ASSERT_EQ(LoadUserProfile(nullptr), 1);
  // The name is only kept in memory at first; StampUserExit writes it to the record.
  SetUserReportName("/tmp/rep");
  StampUserExit();
  ASSERT_EQ(d4seek(SelectSCUSER1(qv), "UCLERK"), 0);
  SCUSER_FLD* f = GetFldSCUSER(qv);
  char today[9] = {};
  date4today(today);
  EXPECT_EQ(std::string(f4ptr(f->lasusedat), 8), today);
  EXPECT_EQ(f4ptr(f->lasusetim)[2], ':');
  // 102 bytes are 100 for the name and two for the fonts. The stamp may replace only the first
  // part, so "52" must still stand at offset 100.
  std::string report(f4ptr(f->lasreport), 102);
  EXPECT_EQ(report.substr(0, 8), "/tmp/rep");
  EXPECT_EQ(report.substr(100), "52");  // the font choices stay
  // After the stamp the profile no longer names the user: its id is eight zeros.
  EXPECT_STREQ(CurrentUser().userId, "00000000");
}

// ---------------------------------------------------------------------------
// Rights of a module.

TEST_F(SecurityTest, AnUnrestrictedUserHasEveryRightWithoutRecords) {
  loginAs("ADMIN", "secret1");
  char rights[kRightsSize];
  EXPECT_EQ(GetModuleRights("M1", "ADMIN", rights, nullptr), 0);
  EXPECT_EQ(bytes(rights), std::vector<int>(8, 1));
  addUser({.id = "LOGGED", .secure = '0', .status = 'S'});
  loginAs("LOGGED", "pass1");
  // The logged-in user's profile decides before any record is looked up, so even the unknown
  // "NOBODY" gets rights here. A user who logs everything gets 2 in each byte instead of 1.
  EXPECT_EQ(GetModuleRights("M1", "NOBODY", rights, "PO"), 0);
  EXPECT_EQ(bytes(rights), std::vector<int>(8, 2));
}

TEST_F(SecurityTest, ModuleRightsFollowTheReadingRule) {
  addUser({.id = "CLERK", .group = "SALES"});
  addUser({.id = "LONER"});
  addUser({.id = "OPEN", .group = "SALES", .secure = '0'});
  // Group only.
  addRights("", "M1", "SALES", "", "YYYYYYY");
  // Own record granting nothing beats the group's.
  addRights("", "M2", "CLERK", "", "NNNNNNN");
  // M2 lets the user's own refusal stand against a full grant to the group: records are not added
  // together, one decides.
  addRights("", "M2", "SALES", "", "YYYYYYY");
  // Every company grants all; the current company grants access only.
  addRights("", "M3", "CLERK", "", "YYYYYYY");
  // The fixture's current company is DAT, so its record replaces the one for every company and M3
  // gives access only.
  addRights("DAT", "M3", "CLERK", "", "YNNNNNN");
  // Only another company's record: the group's rights.
  addRights("OTHER", "M4", "CLERK", "", "YYYYYYY");
  addRights("", "M4", "SALES", "", "YNNYNNN");
  // A sub-key's record decides over the whole module's of the same company.
  addRights("DAT", "M5", "CLERK", "", "YNNNNNN");
  // Asked for PO, M5 gives everything; asked for IV, which has no record, or for no book, it falls
  // back to the whole module's access only.
  addRights("DAT", "M5", "CLERK", "PO", "YYYYYYY");
  // Logged and preview letters.
  addRights("", "M6", "CLERK", "", "YLYNSLY");
  // A record of another company ends a sub-key reading; one of a company
  // sorting before is skipped.
  addRights("AAA", "M7", "CLERK", "", "YYYYYYY");
  addRights("DAT", "M7", "CLERK", "", "YNNNNNN");
  addRights("ZZZ", "M7", "CLERK", "PO", "YYYYYYY");
  // The whole module's records for every company and this one; the later
  // decides.
  addRights("", "M8", "CLERK", "", "NNNNNNN");
  addRights("DAT", "M8", "CLERK", "", "YYNNNNN");
  // A nine-byte code can have no record: the eight-byte one is another module.
  addRights("", QV_CP874("สินค้า63"), "CLERK", "", "YYYYYYY");
  // The financial statements read on past a record that grants nothing.
  addRights("DAT", QV_CP874("ร/ง59"), "CLERK", "A", "NNNNNNN");
  addRights("DAT", QV_CP874("ร/ง59"), "CLERK", "AB", "YYNNNNN");
  addRights("DAT", "M9", "CLERK", "A", "NNNNNNN");
  // M9 has the same two records as the module above but stops at the first, which grants nothing.
  // The pair shows that reading on belongs to that one module code and is not the general rule.
  addRights("DAT", "M9", "CLERK", "AB", "YYNNNNN");
  // A book's record among other books' of its company and others'; the
  // whole module's for every company as the default.
  addRights("", "M10", "CLERK", "", "YNNNNNN");
  addRights("AAA", "M10", "CLERK", "B", "NNNNNNN");
  // No record is for book "A" itself, so the first one beginning with it, A1, decides and the case
  // for "A" expects all ones; A2's refusal is not reached.
  addRights("DAT", "M10", "CLERK", "A1", "YYYYYYY");
  addRights("DAT", "M10", "CLERK", "A2", "NNNNNNN");
  addRights("DAT", "M10", "CLERK", "B", "YNNNYNN");
  // Only company ZZZ has a record for book C, so a request for C falls back to the whole module's
  // default. The nine-character book in the last case does so too and is not taken for B.
  addRights("ZZZ", "M10", "CLERK", "C", "YYYYYYY");
  loginAs("CLERK", "pass1");

  // The result is 0 when a record decides, even one that grants nothing, -2 when no record
  // applies, and -1 when the user does not exist. In the last two all rights are zero.
  struct Case {
    const char* module;
    const char* user;
    const char* book;
    int result;
    // Seven letters fill bytes 1 to 7: N is 0, Y is 1, L is 2 and S is 3. Byte 0 follows the first
    // letter. M6 with "YLYNSLY" therefore reads 1, then 1 2 1 0 3 2 1.
    std::vector<int> rights;
  } cases[] = {
      {"M1", "CLERK", nullptr, 0, {1, 1, 1, 1, 1, 1, 1, 1}},
      {"M2", "CLERK", nullptr, 0, {0, 0, 0, 0, 0, 0, 0, 0}},
      {"M3", "CLERK", nullptr, 0, {1, 1, 0, 0, 0, 0, 0, 0}},
      {"M4", "CLERK", nullptr, 0, {1, 1, 0, 0, 1, 0, 0, 0}},
      {"M5", "CLERK", "PO", 0, {1, 1, 1, 1, 1, 1, 1, 1}},
      {"M5", "CLERK", "IV", 0, {1, 1, 0, 0, 0, 0, 0, 0}},
      {"M5", "CLERK", nullptr, 0, {1, 1, 0, 0, 0, 0, 0, 0}},
      {"M6", "CLERK", nullptr, 0, {1, 1, 2, 1, 0, 3, 2, 1}},
      {"M7", "CLERK", "PO", 0, {1, 1, 0, 0, 0, 0, 0, 0}},
      {"M8", "CLERK", nullptr, 0, {1, 1, 1, 0, 0, 0, 0, 0}},
      {"M1", "LONER", nullptr, -2, {0, 0, 0, 0, 0, 0, 0, 0}},
      {"M0", "CLERK", nullptr, -2, {0, 0, 0, 0, 0, 0, 0, 0}},
      {"M1", "NOBODY", nullptr, -1, {0, 0, 0, 0, 0, 0, 0, 0}},
      {"M1", "OPEN", nullptr, 0, {1, 1, 1, 1, 1, 1, 1, 1}},
      {QV_CP874("สินค้า631"), "CLERK", nullptr, -2, {0, 0, 0, 0, 0, 0, 0, 0}},
      {QV_CP874("ร/ง59"), "CLERK", "A", 0, {1, 1, 1, 0, 0, 0, 0, 0}},
      {"M9", "CLERK", "A", 0, {0, 0, 0, 0, 0, 0, 0, 0}},
      {"M10", "CLERK", "B", 0, {1, 1, 0, 0, 0, 1, 0, 0}},
      {"M10", "CLERK", "A", 0, {1, 1, 1, 1, 1, 1, 1, 1}},
      {"M10", "CLERK", "C", 0, {1, 1, 0, 0, 0, 0, 0, 0}},
      {"M10", "CLERK", "B23456789", 0, {1, 1, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.module) + " " + c.user + " " + (c.book ? c.book : "-"));
    char rights[kRightsSize];
    // The buffer is filled with a value no right has, so a byte the call leaves unwritten shows
    // up, above all on the failing cases that must return zeros.
    std::memset(rights, 7, sizeof rights);
    EXPECT_EQ(GetModuleRights(c.module, c.user, rights, c.book), c.result);
    EXPECT_EQ(bytes(rights), c.rights);
  }
}

TEST_F(SecurityTest, ABooksRecordAloneShowsOnlyTheMenuEntry) {
  addUser({.id = "CLERK"});
  addRights("", "M1", "CLERK", "PO", "YYYYYYY");
  addRights("", "M2", "CLERK", "PO", "NYYYYYY");  // not even that
  loginAs("CLERK", "pass1");
  char rights[kRightsSize];
  EXPECT_EQ(GetModuleRights("M1", "CLERK", rights, nullptr), 0);
  // Byte 0 alone is set: the user may see the entry because one of its books is open to him, but
  // byte 1, the access itself, stays 0 when no book is named.
  EXPECT_EQ(bytes(rights), (std::vector<int>{1, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(GetModuleRights("M2", "CLERK", rights, nullptr), -2);
}

TEST_F(SecurityTest, AUserWhoLogsEverythingGetsLoggedRights) {
  addUser({.id = "CLERK", .status = 'S'});
  addRights("", "M1", "CLERK", "", "YYLNSYY");
  addRights("", "M2", "CLERK", "", "NYYYYYY");
  loginAs("CLERK", "pass1");
  char rights[kRightsSize];
  ASSERT_EQ(GetModuleRights("M1", "CLERK", rights, nullptr), 0);
  // From byte 2 on, each plain 1 becomes 2: "YYLNSYY" would read 1 1 1 2 0 3 1 1 and turns into 1
  // 1 2 2 0 3 2 2. Refusals and the 3 stay as they are, and so do bytes 0 and 1.
  EXPECT_EQ(bytes(rights), (std::vector<int>{1, 1, 2, 2, 0, 3, 2, 2}));
  ASSERT_EQ(GetModuleRights("M2", "CLERK", rights, nullptr), 0);  // no access: nothing promoted
  EXPECT_EQ(bytes(rights), (std::vector<int>{0, 0, 1, 1, 1, 1, 1, 1}));
}

// A series posts to the ledger only when the user may reach its journal
// book: the rights the start-up's reader gives him for the ledger's first
// book, the ledger, then the whole system, for the book's prefix (the
// installed credit sales post through the sales book, SV); the first record
// found decides, none leaves posting on.
TEST_F(SecurityTest, ASeriesPostsWhereTheUsersLedgerRightsLetHim) {
  struct Line {
    const char* module;
    const char* book;
    const char* letters;
  };
  const char* bookModule = QV_CP874("บัญชี1");
  const char* ledger = QV_CP874("บัญชี");
  const char* everything = QV_CP874("ทุกระบบ");
  struct Case {
    const char* name;
    const char* user;
    std::vector<Line> lines;
    // For BOOK the record of the first module refuses the SV book and decides, so 0 is expected
    // although the ledger's record says Y. For OTHER that module has only a PV record, which does
    // not fit, and the ledger's Y is reached.
    int posts;
  } cases[] = {
      {"no rights records", "NONE", {}, 1},
      {"the book's own record refuses", "BOOK", {{bookModule, "SV", "N"}, {ledger, "", "Y"}}, 0},
      {"another book's record does not count", "OTHER", {{bookModule, "PV", "N"}, {ledger, "", "Y"}}, 1},
      {"the ledger allows before the whole system", "LEDGER", {{ledger, "", "Y"}, {everything, "", "N"}}, 1},
      {"the whole system refuses", "NOBODY", {{everything, "SV", "N"}}, 0},
  };
  SetModuleRightsReader(&GetModuleRights);  // as the start-up installs it
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    addUser({.id = c.user});
    for (const Line& l : c.lines) addRights("", l.module, c.user, l.book, l.letters);
    loginAs(c.user, "pass1");
    SetSessionUser(c.user, GetUserLevel(), 'E');
    CQVData db;
    ASSERT_EQ(InitFormDatabase(db, nullptr), 0);
    RunningNumberSettings s{};
    // The field starts with a value that is neither 0 nor 1, so the comparison below can only hold
    // if the load really set it.
    s.postsToLedger = 7;
    LoadRunningNumberSettings("IV", &db, &s);
    CloseFormDatabase(db);
    EXPECT_STREQ(s.docType, "IV");
    EXPECT_STREQ(s.prefix, "IV");
    EXPECT_EQ(s.postsToLedger, c.posts);
    EXPECT_TRUE(boxes.numbers.empty());
  }
  // The reader and the session user outlive the test, so both are put back for the tests that
  // follow.
  SetModuleRightsReader(nullptr);
  SetSessionUser("", 0, 'T');
}

TEST_F(SecurityTest, WithoutSecurityTablesEveryLookupFails) {
  addUser({.id = "CLERK"});
  loginAs("CLERK", "pass1");
  // The tables are closed first so that the lookup has to open them anew and finds the rights
  // table gone; an open one could still be read.
  code4close(&qv.cb4);
  std::filesystem::remove(install.secure() + "/SCACCLV.DBF");
  char rights[kRightsSize];
  EXPECT_EQ(GetModuleRights("M1", "CLERK", rights, nullptr), -1);
  EXPECT_EQ(bytes(rights), std::vector<int>(8, 0));
  // The failed open must leave no error behind in the CodeBase handle, because later calls on it
  // would fail as well.
  EXPECT_EQ(error4code(&qv.cb4), 0);
  EXPECT_TRUE(boxes.numbers.empty());
}

// ---------------------------------------------------------------------------
// Company rights.

TEST_F(SecurityTest, CompanyRightsDecideWhichCompaniesOpen) {
  addUser({.id = "CLERK", .group = "SALES"});
  // A company opens when some module's record for it, the user's own or his group's, grants
  // access. A record for every company does not count, which is why NEW stays shut.
  addRights("DAT", "M1", "CLERK", "", "YYYYYYY");
  addRights("BRANCH", "", "SALES", "", "LYNNNNN");
  addRights("HQ", "M1", "CLERK", "", "NNNNNNN");
  addRights("", "M1", "CLERK", "", "YYYYYYY");  // every company opens none by itself
  loginAs("CLERK", "pass1");
  EXPECT_TRUE(CompanyAccessAllowed("DAT"));
  EXPECT_TRUE(CompanyAccessAllowed("BRANCH"));
  EXPECT_FALSE(CompanyAccessAllowed("HQ"));
  EXPECT_FALSE(CompanyAccessAllowed("NEW"));
  char rights[kRightsSize];
  EXPECT_EQ(GetCompanyRights(1, "BRANCH", rights), 0);
  // Company rights leave byte 0 at zero, unlike module rights, and the L in the access letter
  // counts as a plain 1. The record is the one of the group SALES.
  EXPECT_EQ(bytes(rights), (std::vector<int>{0, 1, 1, 0, 0, 0, 0, 0}));
  // An empty company code finds nothing, although a record for every company exists.
  EXPECT_EQ(GetCompanyRights(1, "", rights), -2);

  loginAs("ADMIN", "secret1");  // rights not checked: every company
  EXPECT_TRUE(CompanyAccessAllowed("NEW"));
}

// ---------------------------------------------------------------------------
// Authorisation.

TEST_F(SecurityTest, NoDialogWhenTheUserHasTheLevelAndAsksForAccess) {
  addUser({.id = "OPERATOR", .level = 0});
  loginAs("OPERATOR", "pass1");
  // Level 0 asked of a level-0 user is a pass, never the refusing 0.
  EXPECT_EQ(AuthorizeAccess(&qv, 0, 0), 1);
  EXPECT_EQ(RequireLevel(0), 1);
  addUser({.id = "CHIEF", .level = 5});
  loginAs("CHIEF", "pass1");
  // The return value is the level asked for when the user has it himself, so 5 gives 5; level 0 is
  // answered with 1 because callers read 0 as a refusal.
  EXPECT_EQ(AuthorizeAccess(&qv, 5, 0), 5);
  EXPECT_TRUE(prompt.requests.empty());
}

TEST_F(SecurityTest, ALowLevelIsLiftedByASupervisorsLogin) {
  addUser({.id = "CLERK", .level = 4});
  loginAs("CLERK", "pass1");
  // The module code is found through the current command, so it must be set before RequireLevel;
  // the check on qv.moduleCode below shows the result.
  SetCurrentCommand(45377);  // "1. Company Profile", level 5
  prompt.type("ADMIN", "secret1");
  EXPECT_EQ(RequireLevel(5), 1);
  ASSERT_EQ(prompt.requests.size(), 1u);
  EXPECT_EQ(prompt.requests[0].mode, LoginMode::kAuthorize);
  EXPECT_EQ(prompt.requests[0].requiredLevel, 5);
  EXPECT_STREQ(qv.moduleCode, QV_CP874("เริ่ม11"));
  // Only the authorising user changes to the supervisor. The session still belongs to CLERK, so
  // the two ids must not be used for each other.
  EXPECT_STREQ(AuthorizingUserId(), "ADMIN   ");
  EXPECT_STREQ(SessionUserId(), "CLERK   ");
  EXPECT_EQ(code4data(&qv.cb4, "SCMODUL"), nullptr);  // opened here, closed again
}

TEST_F(SecurityTest, ASupervisorTypingAWrongPasswordThreeTimesCancels) {
  addUser({.id = "CLERK", .level = 1});
  loginAs("CLERK", "pass1");
  for (int i = 0; i < 3; ++i) prompt.type("ADMIN", "nope");
  // A cancelled authorisation returns -1, where a cancelled login returns 0, and the authorising
  // user stays as he was.
  EXPECT_EQ(AuthorizeEdit(&qv, 9, 0), -1);
  EXPECT_EQ(boxes.numbers, (std::vector<int>{97, 97, 97}));
  EXPECT_STREQ(AuthorizingUserId(), "CLERK   ");
}

TEST_F(SecurityTest, ASupervisorBelowTheLevelUsesAnAttemptWithoutABox) {
  addUser({.id = "CLERK", .level = 1});
  addUser({.id = "CHIEF", .level = 5, .secure = '0'});
  loginAs("CLERK", "pass1");
  // CHIEF's password is right but his level 5 is below the 9 asked for. That is answered in the
  // dialog without a box, and the next answer, from ADMIN, is then taken.
  prompt.type("CHIEF", "pass1");
  prompt.type("ADMIN", "secret1");
  EXPECT_EQ(AuthorizeDelete(&qv, 9, 0), 1);
  EXPECT_TRUE(boxes.numbers.empty());
  EXPECT_EQ(prompt.steps.at(0).result, LoginResult::kLevelTooLow);
  EXPECT_EQ(prompt.steps.at(0).focus, LoginStep::kUserIdEdit);
}

TEST_F(SecurityTest, TheAuthorisersRightsComeFromTheModuleOrItsParents) {
  addUser({.id = "CLERK", .level = 1});
  addUser({.id = "BOSS", .level = 9});
  addUser({.id = "AUDITED", .level = 9, .status = 'S'});
  const char* item = QV_CP874("ขาย4");
  // BOSS has no record for the item itself, so the search climbs to the parent, the same code
  // without its last character, and finds this one.
  addRights("", QV_CP874("ขาย"), "BOSS", "", "YYYYYYY");  // the parent's record
  // The third letter is the edit right, refused here, while the second grants adding. The two
  // cases for AUDITED rest on just that difference.
  addRights("", item, "AUDITED", "", "YYNYYYY");
  loginAs("CLERK", "pass1");
  // No command is set in this test, so the module asked for is put into qv by hand.
  qv.moduleCode = item;
  qv.branchCode = "";

  struct Case {
    const char* who;
    int mask;
    int result;
    std::vector<int> boxes;
  } cases[] = {
      {"BOSS", kMaskEdit, 1, {}},
      {"AUDITED", kMaskAdd, 2, {}},     // status 'S': a logged action
      {"AUDITED", kMaskEdit, -1, {55}},  // the record lacks the right
      {"ADMIN", kMaskApprove, 1, {}},   // rights not checked
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.who);
    boxes.numbers.clear();
    // The authorising user is set back to CLERK for each case, or the supervisor accepted in the
    // case before would still be in force.
    SetAuthorizingUser(CurrentUser().userId);
    prompt.type(c.who, c.who == std::string("ADMIN") ? "secret1" : "pass1");
    // 1 is a plain permission, 2 one whose action is to be logged, and -1 a refusal.
    EXPECT_EQ(AuthorizeRight(&qv, 9, c.mask, 0, -1, nullptr, 0), c.result);
    EXPECT_EQ(boxes.numbers, c.boxes);
  }
  // No record up the whole chain: refused for the module first asked.
  addUser({.id = "NOONE", .level = 9});
  boxes.numbers.clear();
  prompt.type("NOONE", "pass1");
  EXPECT_EQ(AuthorizeCancelDoc(&qv, 9, 0), -1);
  // Box 64 tells that neither the item nor its parent has a record for the user; box 55 above
  // tells that a record was found but lacks the right.
  EXPECT_EQ(boxes.numbers, std::vector<int>{64});
}

TEST_F(SecurityTest, TheReprintCaptionAndTheLevelPassedBox) {
  addUser({.id = "CLERK", .level = 1});
  loginAs("CLERK", "pass1");
  prompt.type("ADMIN", "secret1");
  EXPECT_EQ(AuthorizeReprint(&qv, 5, 557, "IV0000012", 2), 1);
  ASSERT_EQ(prompt.requests.size(), 1u);
  EXPECT_EQ(prompt.requests[0].messageParameter, 691);
  EXPECT_EQ(prompt.requests[0].reprintText, "IV0000012");
  EXPECT_EQ(prompt.requests[0].reprintCount, 2);
  ShowLevelPassed(&qv, 1, 120);
  ASSERT_EQ(prompt.requests.size(), 2u);
  EXPECT_EQ(prompt.requests[1].dialogId, 28446);
  // The box names the session user CLERK, although ADMIN gave the authorisation just before.
  EXPECT_EQ(prompt.requests[1].presetUserId, "CLERK");
  EXPECT_EQ(prompt.requests[1].windowTop, 120);
}

TEST_F(SecurityTest, TheMessageBoxAuthorisationRunsTheseChecks) {
  addUser({.id = "CLERK", .level = 3});
  loginAs("CLERK", "pass1");
  InstallAuthorizationHooks();
  // Level 3 is the user's own, so no login is asked for; the dialog only shows that the level is
  // passed.
  EXPECT_EQ(RunBoxAuthorization(3, 50), 1);  // own level: the level-passed box
  ASSERT_EQ(prompt.requests.size(), 1u);
  EXPECT_EQ(prompt.requests[0].mode, LoginMode::kLevelPassed);
  prompt.type("ADMIN", "secret1");
  EXPECT_EQ(RunBoxAuthorization(9, 50), 1);
  EXPECT_EQ(prompt.requests.back().mode, LoginMode::kAuthorize);
  // The script is empty, so the dialog is cancelled; the message box gets 0 for this, not the -1
  // of the Authorize calls.
  EXPECT_EQ(RunBoxAuthorization(9, 50), 0);  // nobody typed anything
  // The hooks are shared by the whole program, so they are emptied again before the next test.
  SetAuthorizationHooks({});
}

}  // namespace
