// The activity log (table ISLOG of the security folder): one entry per
// event, with date, time, event number, users, company, module, record key
// and the event's numbered message filled with the caller's values. And the
// record stamps: the user and today's date written into a record's user
// and date fields before it is saved.
#pragma once

#include <cstdarg>

struct CQVData;
struct FIELD4;

// Entries for message msg (the event is msg - 500), filled with the values
// that follow. 0 when the entry was written; -1 when ISLOG cannot be opened,
// its append position cannot be locked or the append fails (shown).
int WriteActivityLog(CQVData* db, int msg, ...);
int WriteActivityLogKey(CQVData* db, int msg, const char* key, ...);
// With a blank company: entries about creating or deleting companies.
int WriteCompanyLog(CQVData* db, int msg, ...);
int WriteActivityLogV(CQVData* db, int msg, const char* key, va_list values);
// Entry 562 for a cancelled document; its value is the text of message 6
// (kind 1), of message 7 (other kinds) or empty (0).
int LogDocumentCancel(CQVData* db, const char* key, int kind);

// The company as the log names it: the data folder's last name, upper
// case, blank-padded or cut to eight characters.
void SetLogCompanyName();
void ClearLogCompanyName();
const char* LogCompanyName();
void CloseEventLog(CQVData* db);

// Writes userId into the user field unless it is missing, blank or begins
// with "NotInput" (then the logged-in user), and today's date into the
// field after it. Only the buffer changes; the caller writes the record.
// 0, or -1 without a field.
int StampUserAndDate(FIELD4* userField, const char* userId);

// The stamps of the tables with a user field followed by its date: the
// logged-in user, or the user who authorised the current action. -1 when
// the table is not open in db.
int StampApbilUser(CQVData* db);
int StampApbilAuthUser(CQVData* db);
int StampApmasUser(CQVData* db);
int StampApmasAuthUser(CQVData* db);
int StampAptrnUser(CQVData* db);
int StampAptrnAuthUser(CQVData* db);
int StampArbilUser(CQVData* db);
int StampArbilAuthUser(CQVData* db);
int StampArmasUser(CQVData* db);
int StampArmasAuthUser(CQVData* db);
int StampArtrnUser(CQVData* db);
int StampArtrnAuthUser(CQVData* db);
int StampBktrnUser(CQVData* db);
int StampFamasUser(CQVData* db);
int StampFamasAuthUser(CQVData* db);
int StampIsrepAuthUser(CQVData* db);
int StampOeslmUser(CQVData* db);
int StampOeslmAuthUser(CQVData* db);
int StampOesoUser(CQVData* db);
int StampOesoAuthUser(CQVData* db);
int StampPoprUser(CQVData* db);
int StampPoprAuthUser(CQVData* db);
int StampStmasUser(CQVData* db);
int StampSttakUser(CQVData* db);
int StampSttakAuthUser(CQVData* db);
int StampSttrnUser(CQVData* db);
int StampSttrnAuthUser(CQVData* db);
int StampIssnUser(CQVData* db);
int StampIssnAuthUser(CQVData* db);
int StampStpriUser(CQVData* db);
int StampIsaccUser(CQVData* db);
int StampGlpttUser(CQVData* db);
int StampGlrepUser(CQVData* db);
int StampGlaccUser(CQVData* db);
