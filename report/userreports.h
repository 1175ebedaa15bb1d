// User reports: a user's own copy of a report template ("<code>.RWT" in the
// data folder, with its ".RWX" companion when there is one) and its ISREP
// record. The report window calls these for its add, edit, script and
// delete commands and passes its sub-screen runner; the code check v_fname
// serves these dialogs and the user report generator's screen.
//
// A code is used as a file name, so only a code that v_fname accepts ever
// becomes a path. Every change is all or nothing: files are renamed or
// copied first and put back when the records cannot be written, and the
// records go through one write scope.
#pragma once

#include <functional>
#include <string>

#include "forms/callbacks.h"
#include "report/reporttree.h"  // kCmdEditUserReport

struct CQVData;
class CRwtReport;

constexpr int kMsgReportCodeCharacter = 37;    // a character other than letter, digit, "_", "-"
constexpr int kMsgReportCodeInnerBlank = 38;   // a character after a blank
constexpr int kMsgNoSourceTemplate = 39;       // %s the source template
constexpr int kMsgRenameFailed = 69;           // %d %d %s %s: errors, old path, new path
constexpr int kMsgNoReportScript = 98;         // %s the template
constexpr int kMsgNoCopyOfTaxReport = 101;
constexpr int kMsgNoCopyOfStatement = 106;
constexpr int kMsgDeleteUserReport = 679;      // %s the row's caption
constexpr int kMsgChangeReportCode = 683;      // question: the code changes
constexpr int kMsgDeleteReportFailed = 9115;   // LIB, %s the system's error text
constexpr int kMsgNoSourceReport = 9880;       // %s the source: in neither ISREPORT nor ISREP

// The scope form's print command, which the template editor sends back.
constexpr int kCmdPrintUserReport = 53592;
constexpr int kUserReportCodeWidth = 8;

// out (kPathSize bytes): name with "RWT" added when it has no extension, in
// the data folder when user is set (the path's length returned), else in
// the language folder (0 returned).
int MakeTemplatePath(char* out, const char* name, int user);

// 0 when code (blanks only at its end) is a user report code, else the
// message that refuses it: 37, 38, or 2642 for a blank code.
int UserReportCodeFault(const char* code);
// The data-folder template of a user report code ("<code>.RWT", or ext),
// empty when the code is refused.
std::string UserReportFilePath(const char* code, const char* ext = ".RWT");

// The code check of ISREPAD.G and ISREPED.G (and the generator's screen).
// While an edit runs (a remembered code), a changed code is confirmed
// (question 683), must not be another report's, and locks SCACCLV whole
// (601 when it cannot); the lock is held for the save and released when the
// command ends, however it ends.
int v_fname(CallbackCall& call);
// {v_fname}, the callback table of both sub-screens.
const CallbackEntry* UserReportScreenCallbacks();
// The remembered code of the edit in progress ("" when adding) and the
// tables v_fname checks against; the generator module sets these around its
// own edits. SetUserReportEditCode("") also releases v_fname's lock.
void SetUserReportEditCode(CQVData* db, const char* code);
void ReleaseUserReportLock();
bool UserReportLockHeld();

// Runs a sub-screen (name, dialog) over ISREP's record buffer of the db the
// command was given, with UserReportScreenCallbacks(); true on OK.
using UserReportDialog = std::function<bool(const char* screen, int dialog)>;

// The maintenance commands of the report window.
constexpr int kCmdAddUserReport = 53574;
constexpr int kCmdEditUserReportScript = 46601;
constexpr int kCmdEditUserReportScriptKey = 53606;
constexpr int kCmdDeleteUserReport = 53575;

// A tree row of a user report: key beginning "ร/ง91", no children.
bool IsUserReportRow(const char* rowKey, bool hasChildren);
// Whether one of the commands above is enabled: mayMaintain is the user's
// right to maintain user reports (add, edit or delete under "ร/ง92");
// with it, a user report's row enables all four, another row with a key
// only adding.
bool UserReportCommandEnabled(int command, const char* rowKey, bool hasChildren, bool mayMaintain);
// The rights key whose add, edit or delete bytes give mayMaintain.
const char* UserReportMaintenanceKey();

// 0 when a user report may be made from the tree row of key (code page
// 874), else the message that refuses it (101 tax reports but the sales for
// tax, the registers by invoice date included; 106 financial statements).
int UserReportCopyRefusal(const char* rowKey);

// Add a report from this one: rowKey the selected row's key, source the
// template name of the open report. Shows the refusals and why nothing was
// made (9880 a source in neither table, 39 no template). 1 and the new code
// (trimmed) when the report was made; 0 when not, and then no record and
// no file of it exist.
// screen: the sub-screen that asks (the generator's types the source).
int AddUserReport(CQVData& db, const char* rowKey, const char* source, const UserReportDialog& dialog,
                  std::string* newCode, const char* screen = "ISREPAD.G");

// What an edit changed, for the tree.
struct UserReportEdit {
  std::string code;  // trimmed, after the edit
  std::string description;
  bool codeChanged = false;
  bool descriptionChanged = false;
  bool sourceChanged = false;
};
// Edit name and parameters of the user report code. When the code changes
// the ".RWT" then the ".RWX" file take the new name (never replacing a file:
// message 69) and are put back when anything later fails; then the record
// and the report's rights records (SCACCLV, module "ร/ง91") are written in
// one write scope. 1 when saved.
int EditUserReport(CQVData& db, const char* code, const UserReportDialog& dialog, UserReportEdit* edit);

// The save behind EditUserReport, for a form that edited ISREP's record
// rec itself: the buffer holds the new values, rememberedCode the code the
// record had. 1 when saved; 0 refused, files and records as before.
int SaveUserReportRecord(CQVData& db, long rec, const char* rememberedCode);

// Opens the user report's template in the template editor; leaving the
// editor by its return command prints (kCmdPrintUserReport to
// returnWindow). 98 when the template is missing. 1 when opened.
int EditUserReportScript(const char* code, CRwtReport* report, void* returnWindow);

// Delete after question 679 (caption shown): the template files, the ISREP
// record and the report's rights records, all or nothing. 1 when deleted;
// *anyLeft tells whether ISREP still holds a report.
int DeleteUserReport(CQVData& db, const char* code, const char* caption, bool* anyLeft);

// Runs a user report: its data-folder template, reaching only data-folder
// tables. -1 when the code is refused (nothing is loaded).
int RunUserReport(CRwtReport& report, const char* code);

// The report files of a command that died between moving them and writing
// its records are put where the records say they belong (its journal in
// the data folder tells what it was doing). The add, edit and delete
// commands and the user-report rows of the tree do it first. The number of
// dead commands put in order.
int RecoverUserReportFiles(CQVData& db);
