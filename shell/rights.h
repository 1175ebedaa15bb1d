// Login, the logged-in user's profile, the rights of a user per module and
// per company, and a supervisor's authorisation. The users, groups and
// rights records live in the security folder (SCUSER, SCACCLV, SCMODUL).
//
// The login dialog is the widget layer's: it is shown through LoginPrompt
// and hands every OK to LoginDialogLogic, which holds the rules (the
// password test, the messages, the three attempts).
#pragma once

#include <string>

struct CQVData;
struct FIELD4;

// ---------------------------------------------------------------------------
// Passwords. The password field holds a salted slow hash of the password as
// typed (code page 874 bytes, 1 to 8 of them, no padding), never the
// password itself nor anything it can be read back from.

constexpr int kPasswordMaxLength = 8;
constexpr int kPasswordStore = 0;
constexpr int kPasswordCompare = 1;

// kPasswordStore: puts the hash of text into field; kPasswordCompare: tests
// text against the hash in field. 1 when stored or equal, else 0.
int CodePassword(int mode, const char* text, FIELD4* field);
// Whether text may become the password of userId: 1 to 8 characters and
// not the user id itself (compared without case and trailing blanks).
bool IsAcceptablePassword(const char* text, const char* userId);
// A new user's first password and an administrator's reset: a random
// password stored in passwd, with the date it was set (pwddat) blanked so
// that the next login asks the user for a password of his own. Returns the
// password to hand to the user, "" when it could not be stored.
std::string SetTemporaryPassword(FIELD4* passwd, FIELD4* pwddat);

// ---------------------------------------------------------------------------
// The logged-in user. The user id, level and language are also the
// session's (company.h); the authorising user is the session's.

struct UserProfile {
  char userId[9];          // blank-padded to 8
  char seekKey[10];        // 'U' and the user id
  char groupId[9];
  int level;               // 0 to 9
  char type;               // '0' unrestricted, '2' unrestricted and logged, else restricted
  bool logEverything;      // status 'S'
  char authorizerType;     // '2' when the last authoriser has status 'S', else '1'
  char reportName[101];    // the report output name, trailing blanks removed
  char printerCode[2];
  int menuFont;            // 1 to 8
  int dataFont;            // 1 to 4
  char language;           // 'T' or 'E'
  bool mustChangePassword; // the password was set by an administrator
};

const UserProfile& CurrentUser();
int GetUserLevel();
// Copies the current SCUSER record of db (null: the global database object)
// into the profile. 1, or 0 (profile unchanged) when there is no current
// record or its level or language cannot be read.
int LoadUserProfile(CQVData* db);
// Hook: told after a profile was loaded at login with the user's report
// output name (blank when none) and printer code. Filled at start-up by the
// report writer; unset: nothing.
using UserLoggedInHook = void (*)(const char* userId, const char* reportOutputName, const char* printerCode);
void SetUserLoggedInHook(UserLoggedInHook hook);
// Hook: told after a profile was loaded at login with the user's menu and
// data font choices, so that the program's fonts follow the user. Filled at
// start-up by the font settings; unset: nothing.
using UserFontsHook = void (*)(int menuChoice, int dataChoice);
void SetUserFontsHook(UserFontsHook hook);
// The report output name the user set for this session ("Set Report Name").
void SetUserReportName(const char* name);
// The printer the user chose for this session ("Select Printer").
void SetUserPrinterCode(char code);
// Forgets the logged-in user (tests, and the end of the session).
void ResetUserProfile();
// The language the session speaks from now on ('T' or 'E'); the user's
// record is left as it is.
void SetSessionProfileLanguage(char language);

// The open company's code (SCCOMP's COMPCOD) as the rights records name it.
void SetCurrentCompanyCode(const char* code);
const char* CurrentCompanyCode();  // blank-padded to 8

// ---------------------------------------------------------------------------
// The login dialog's rules.

enum class LoginResult {
  kAccepted,
  kUnknownOrWrong,     // no such user or the password does not match
  kBlocked,            // status 'X'
  kDamagedRecord,      // the level or the language of the record cannot be read
  kLevelTooLow,        // authorisation: the level is below the one asked
  kPasswordsDiffer,    // change: the new password and its repetition differ
  kPasswordRefused,    // change: the new password is empty, too long or the user id
};
// The IS message that reports result to the user, 0 for none.
int LoginMessage(LoginResult result);
constexpr int kMsgUnknownUser = 97;
constexpr int kMsgUserBlocked = 80;

// Looks the user up in SCUSER of db (tag 1 selected; the record found stays
// current) and tests the password: kAccepted, kUnknownOrWrong, kBlocked or
// kDamagedRecord.
LoginResult CheckLogin(CQVData& db, const char* userId, const char* password);
LoginResult CheckLogin(const char* userId, const char* password);  // the global object

enum class LoginMode { kLogin = 0, kAuthorize = 1, kChangePassword = 2, kLevelPassed = 3 };

struct LoginRequest {
  LoginMode mode = LoginMode::kLogin;
  int dialogId = 28423;       // 28423, 28447 (audit mode), 28443, 28446
  int requiredLevel = 0;      // kAuthorize
  int messageParameter = 0;   // 691: the caption names the re-printed document
  int windowTop = -1;         // -1: not moved
  std::string reprintText;
  int reprintCount = 0;
  std::string presetUserId;   // kChangePassword: the logged-in user; kLevelPassed too
};

// What was typed when OK was pressed (code page 874).
struct LoginEntry {
  std::string userId;
  std::string password;
  std::string newPassword;
  std::string repeated;
};

// What the dialog does after an OK.
struct LoginStep {
  enum Action { kClose, kCancel, kStay };
  enum Focus { kKeepFocus, kUserIdEdit, kPasswordEdit, kNewPasswordEdit, kRepeatedEdit };
  Action action = kStay;
  LoginResult result = LoginResult::kAccepted;
  bool clearPasswords = false;  // the password, new password and repetition edits
  Focus focus = kKeepFocus;
};

// The rules behind one showing of the dialog. submit shows the error box
// itself (through the message presenter); the dialog then clears, focuses
// and closes as the step says.
class LoginDialogLogic {
 public:
  LoginDialogLogic(CQVData& db, const LoginRequest& request);
  LoginStep submit(const LoginEntry& entry);
  const LoginRequest& request() const { return request_; }
  int attemptsLeft() const { return attempts_; }
  // After a close with OK: the user who passed (blank-padded to 8) and, in
  // kAuthorize, whether his status is 'S'.
  const std::string& userId() const { return user_; }
  bool loggedAuthorizer() const { return logged_; }
  // kChangePassword: the hash of the new password, for the caller to write.
  const std::string& newPasswordHash() const { return newHash_; }

 private:
  LoginStep fail(LoginResult result, LoginStep::Focus focus);

  CQVData& db_;
  LoginRequest request_;
  int attempts_ = 3;
  std::string user_;
  bool logged_ = false;
  std::string newHash_;
};

// Shows the dialog and passes every OK to logic.submit until a step closes
// it. True when it closed with OK. Without a prompt installed nothing is
// shown and the answer is Cancel.
class LoginPrompt {
 public:
  virtual ~LoginPrompt() = default;
  virtual bool run(LoginDialogLogic& logic) = 0;
};
void SetLoginPrompt(LoginPrompt* prompt);

// ---------------------------------------------------------------------------
// Session.

// Start-up: the login in db (SCUSER tag 1); 1 when a user logged in. A user
// whose password an administrator set changes it first; without that, no
// login.
int LoginUser(CQVData* db);
// Command 45064: 1 when the logged-in user's password was changed.
int ChangePassword(CQVData* db);
// At exit: the date and time of the session's end and the report output
// name into the user's record; then the profile's ids are filled with '0'.
void StampUserExit();

// ---------------------------------------------------------------------------
// Rights: 8 bytes per module and user. Byte 0 the menu entry, byte 1 access,
// then add, edit, delete, print, cancel document, approve. 0 not allowed,
// 1 allowed, 2 allowed and logged, 3 (print) preview only.

constexpr int kRightsSize = 8;

// 0 with rights filled; -1 when the security tables cannot be used or the
// user has no record; -2 when neither the user nor the user's group has a
// rights record for the module. rights are all 0 on -1 and -2. book (a
// document prefix, a statement or a user report) may be null.
int GetModuleRights(const char* module, const char* userId, char* rights, const char* book);
// Mode 1, the company list: 0 with byte 1 set when the logged-in user, or
// his group, holds a rights record of the company granting access; -2 for a
// blank code; -1 when the tables cannot be used.
int GetCompanyRights(int mode, const char* companyCode, char* rights);
// Whether the logged-in user may open the company. The company choice asks
// it for every company, also when the installation has only one.
bool CompanyAccessAllowed(const char* companyCode);

// ---------------------------------------------------------------------------
// A supervisor's authorisation.

constexpr int kMaskAccess = 1;
constexpr int kMaskAdd = 2;
constexpr int kMaskEdit = 4;
constexpr int kMaskDelete = 8;
constexpr int kMaskPrint = 16;
constexpr int kMaskCancelDoc = 32;
constexpr int kMaskApprove = 64;

// Asks for the right of the mask in db's current module and book at level.
// At least 1 when allowed: the user's own level (at least 1) when no
// supervisor was needed, else 1, or 2 when the action is to be logged; -1
// when refused or cancelled (the refusal has been shown).
int AuthorizeRight(CQVData* db, int level, int mask, int messageParameter, int windowTop,
                   const char* reprintText, int reprintCount);
int AuthorizeAccess(CQVData* db, int level, int messageParameter);
int AuthorizeEdit(CQVData* db, int level, int messageParameter);
int AuthorizeDelete(CQVData* db, int level, int messageParameter);
int AuthorizeCancelDoc(CQVData* db, int level, int messageParameter);
int AuthorizeReprint(CQVData* db, int level, int documentKind, const char* reprintText, int reprintCount);
int AuthorizeApprove(CQVData* db, int level, int messageParameter, int windowTop);
// The "level passed" box with the logged-in user.
void ShowLevelPassed(CQVData* db, int level, int windowTop);
// Level check of a menu command: 1 at once when the user's level reaches
// level, else the access authorisation for the current command's module.
int RequireLevel(int level);
// Lets the message box's authorisation and the data layer's posting right
// run these checks.
void InstallAuthorizationHooks();
