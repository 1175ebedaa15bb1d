// The user report generator's logic (command 45365): the check of the
// standard reports' index, creation from a typed source, the save of an
// edit, the deletion, the source check and select lists of the screen
// ISREPGEN.SCN, and the list of user reports other forms offer (the rights
// editor's sub-keys). The window is reports/isrepgen_qt.h.
#pragma once

#include <string>

#include "forms/callbacks.h"
#include "report/userreports.h"

struct CQVData;

constexpr int kMsgStandardIndexLocked = 2960;  // ISREPORT cannot be locked to index it
constexpr int kMsgStandardIndexMissing = 2961;  // the module closes
constexpr int kStrReportCodeCaption = 28519;
constexpr const char* kUserReportCreateScreen = "ISREPADD.G";
constexpr int kUserReportCreateDialog = 6604;

// Makes the index of the standard reports (ISREPORT.CDX, tags ISREPORT1 on
// FNAME and ISREPORT2 on DESC) when the program folder has none, under a
// lock of the whole table. 0 when the index is there; else 2960 has been
// shown and the answer is 2961.
int EnsureStandardReportIndex(CQVData& db);

// Creation: the sub-screen ISREPADD.G over ISREP's buffer, the source
// typed into USERID. 1 and the new code when a report was made; 0 when
// not, and then neither record nor file of it exists.
int CreateUserReport(CQVData& db, const UserReportDialog& dialog, std::string* newCode);

// The save of an edit of record rec, whose code was remembered when the
// edit began: the stamp, the template moved to a changed code (put back
// when anything later fails) and the rights records following it, the
// record written, all in one save. 1 saved; -1 refused (69 or 601 shown).
int SaveUserReportEdit(CQVData& db, long rec, const char* rememberedCode);

// Deletes the user report's record and its rights records in one save;
// the template stays in the data folder. 1 when deleted.
int DeleteUserReportRecord(CQVData& db, const char* code);

// The screen's callbacks: v_fname, v_copyFrom, isrepsl and v_slmcod_x.
int v_copyFrom(CallbackCall& call);
int isrepsl(CallbackCall& call);
// The salesman-code check: a blank code refused without a word, a code of
// OESLM accepted, another refused with message 4 and the code.
int v_slmcod_x(CallbackCall& call);
const CallbackEntry* UserReportGeneratorCallbacks();

// The select list of user reports (lookup ISREPSLY) for any form's field:
// 1 with the picked code in the field text, else 0.
int ShowUserReportList(CallbackCall& call);

// Set by the window (a test seam otherwise): runs a lookup list on the
// field of call; 1 when a row was picked, the listed table then on it.
using LookupListRunner = int (*)(const char* lookup, CallbackCall& call);
void SetLookupListRunner(LookupListRunner runner);
