// Users, groups, module rights and their records in the security folder
// (SCUSER, SCACCLV, SCMODUL): the rules of their forms without the forms.
// What these write is what the login and GetModuleRights read.
#pragma once

#include <string>

struct CQVData;

constexpr int kMsgCannotDeleteUser = 19;
constexpr int kMsgGroupInUse = 31;
constexpr int kMsgPasswordReset = 309;   // %s user id
constexpr int kMsgStatusLogged = 663;
constexpr int kMsgFontsApplied = 682;    // %d users
constexpr int kLibMsgExists = 1029;      // %s
constexpr int kLibMsgNotFound = 1031;    // %s

constexpr char kUserRecord = 'U';
constexpr char kGroupRecord = 'G';
constexpr const char* kGroupOwnGroup = " GROUPS";

// A password the administrator typed twice for a new user or a reset: 0, or
// the IS message that refuses it (the two differ, or it is empty, too long
// or the user id).
int CheckTemporaryPassword(const std::string& password, const std::string& repeated, const std::string& userId);

// OnAdd of the user and group forms: the SCUSER buffer of db holds the new
// record. Its type is set (a group's own group is " GROUPS"), a user's
// password stored as its hash with the date blanked, so that the first login
// asks for the user's own; then, under the append lock, a record of that
// type and code already on file refuses with kLibMsgExists, else the record
// is appended and stays current. 0, kLibMsgExists, or -1 when the lock or
// the append failed.
int AppendSecurityRecord(CQVData& db, char type, const std::string& password);

// 47507 on the current SCUSER record of db: the administrator's temporary
// password stored, PWDDAT blanked, the record written. 0, the message of
// CheckTemporaryPassword, or -1 when it could not be locked or written.
int ResetUserPassword(CQVData& db, const std::string& password, const std::string& repeated);

// OnDelete of the user form, on the current SCUSER record: nobody deletes
// himself or a user above his own level (kMsgCannotDeleteUser); else the
// user and every rights record of his go in one save. 0 deleted, the
// message, or -1 when the save failed (nothing deleted).
int DeleteUserWithRights(CQVData& db, const std::string& loggedUser, int loggedLevel);

// OnDelete of the group form, on the current SCUSER record: its code is the
// logged-in user's id or its level above his (kMsgCannotDeleteUser), it has
// members or rights records (kMsgGroupInUse); 0 when it may go.
int CheckGroupDeletion(CQVData& db, const std::string& loggedUser, int loggedLevel);

// A rights line that exists already: ACCESSID + COMPCOD + FILENAME (+ SUBMOD
// when submod is not null) on SCACCLV's fourth tag; the record skipRec (the
// row being edited, 0 for none) does not count.
bool RightsLineExists(CQVData& db, const std::string& accessId, const std::string& company,
                      const std::string& module, const std::string* submod, long skipRec);
// Whether the user or group holds any rights line of the module.
bool HoldsModuleRights(CQVData& db, const std::string& module, const std::string& accessId, long skipRec);
// SCMODUL's SUBKIND of the module, trailing blanks cut; "" when it has none
// or the module is unknown.
std::string ModuleSubKind(CQVData& db, const std::string& module);
// Whether the module is listed in SCMODUL.
bool ModuleExists(CQVData& db, const std::string& module);

// The font digits of the logged-in user's group (group) or of every user
// (group null): each user whose menu or data digit is blank gets the
// choice in the blank one, digits already set stay. One save for all.
// The number of users changed, or -1 when the save failed (none changed).
int ApplyFontDigitsToUsers(CQVData& db, const char* group, int menuChoice, int dataChoice);
// Both font digits of one user, set or not. 0 written, 1 no such user, -1
// the write failed.
int WriteOwnFontDigits(CQVData& db, const char* userId, int menuChoice, int dataChoice);
