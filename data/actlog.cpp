// Activity log writer and record stamps.
#include "data/actlog.h"

#include <cstdio>
#include <cstring>

#include "base/messages.h"
#include "base/textutil.h"
#include "data/company.h"
#include "data/recordlock.h"
#include "qvtables.h"

namespace {

// Fills and appends entries of the activity log, and stamps a user and today's date into record
// buffers. The entry writers all end in WriteActivityLogV, which blanks the ISLOG buffer, fills
// its fields, locks the append position and appends. The company in each entry comes from the
// shared g_log_company, so SetLogCompanyName must have run after is_path was set, or the field
// stays blank. The stamps go through StampUserAndDate and change only the buffer.
constexpr int kMsgRecordLocked = 601;
constexpr int kMsgCancelKindOne = 6;
constexpr int kMsgCancelKindOther = 7;
constexpr int kMsgDocumentCancelled = 562;
// Entries of this message carry no module and no authorising user.
constexpr int kMsgNoModule = 509;
constexpr int kMessageBuffer = 512;

char g_log_company[9] = "        ";

// The id to stamp: the one given unless it is missing, blank or the
// "NotInput" of an authorisation that did not take place.
const char* stampUser(const char* userId) {
  // Only the first eight characters are compared, so a "NotInput" padded with blanks is caught
  // too.
  if (userId == nullptr || IsBlankText(userId, 8) || std::strncmp(userId, "NotInput", 8) == 0)
    return SessionUserId();
  return userId;
}

// Compares copies cut to eight characters and right-trimmed, so that blank padding does not make
// one user look like two.
bool sameUser(const char* a, const char* b) {
  char x[9], y[9];
  std::snprintf(x, sizeof x, "%s", a);
  std::snprintf(y, sizeof y, "%s", b);
  TrimRight(x);
  TrimRight(y);
  return std::strcmp(x, y) == 0;
}

}  // namespace

int WriteActivityLogV(CQVData* db, int msg, const char* key, va_list values) {
  if (db == nullptr) return -1;
  DATA4* d = UseISLOG(*db);
  if (d == nullptr || error4code(&db->cb4) != 0) return -1;
  ISLOG_FLD* f = GetFldISLOG(*db);

  // Every field of the entry is this entry's: nothing stays from the last.
  d4blank(d);
  // Eight characters of date; the ninth byte stays zero and ends the string for f4assign.
  char date[9] = {};
  date4today(date);
  f4assign(f->logdat, date);
  char time[9] = {};
  date4timeNow(time);
  f4assign(f->logtim, time);
  char event[16];
  // At least two digits: message 509 gives "09", 562 gives "62" and 601 gives "101".
  std::snprintf(event, sizeof event, "%.02d", msg - 500);
  f4assign(f->event, event);
  f4assign(f->userid, SessionUserId());
  f4assign(f->data, g_log_company);

  char format[kMessageBuffer] = {};
  GetMessageText(msg, format);
  char text[kMessageBuffer];
  // The values must match the conversions in the message's text in order and type, as vsnprintf
  // reads them by it. Formatting from a copy leaves the caller's list intact for its own va_end.
  va_list copy;
  va_copy(copy, values);
  std::vsnprintf(text, sizeof text, format, copy);
  va_end(copy);
  f4assign(f->msgtext, text);  // cut to the field

  f4assign(f->status, " ");
  if (key != nullptr) f4assign(f->reckey, key);
  // Without a module code neither module nor authid is filled; both keep the blanks of d4blank.
  if (db->moduleCode != nullptr && *db->moduleCode != 0 && msg != kMsgNoModule) {
    f4assign(f->module, db->moduleCode);
    const char* auth = AuthorizingUserId();
    // A filled authid therefore means that somebody other than the logged-in user authorised the
    // action.
    f4assign(f->authid, sameUser(auth, SessionUserId()) ? "" : auth);
  }

  if (LockRecord(d, 1) != 0) {
    d4unlockAppend(d);
    ShowErrorBox(kMsgRecordLocked, d4alias(d));
    return -1;
  }
  int rc = d4append(d);
  // Released before rc is looked at, so a failed append does not keep other writers out.
  d4unlockAppend(d);
  if (rc != 0) {
    // A refusal is ours to show; an error the engine has shown already.
    if (rc > 0) ShowErrorBox(kMsgRecordLocked, d4alias(d));
    return -1;
  }
  if (key != nullptr) f4blank(f->reckey);
  return 0;
}

int WriteActivityLog(CQVData* db, int msg, ...) {
  va_list values;
  va_start(values, msg);
  int rc = WriteActivityLogV(db, msg, nullptr, values);
  va_end(values);
  return rc;
}

// key must stay the last named parameter, since va_start finds the values after it.
int WriteActivityLogKey(CQVData* db, int msg, const char* key, ...) {
  va_list values;
  va_start(values, key);
  int rc = WriteActivityLogV(db, msg, key, values);
  va_end(values);
  return rc;
}

// The name is blanked for this one entry and then worked out again from is_path, whether or not
// the entry was written.
int WriteCompanyLog(CQVData* db, int msg, ...) {
  ClearLogCompanyName();
  va_list values;
  va_start(values, msg);
  int rc = WriteActivityLogV(db, msg, nullptr, values);
  va_end(values);
  SetLogCompanyName();
  return rc;
}

int LogDocumentCancel(CQVData* db, const char* key, int kind) {
  char value[kMessageBuffer] = {};
  // Kind 0 leaves the value empty. The text goes in as a value and not as the format, so a percent
  // sign in it is not interpreted.
  if (kind != 0) GetMessageText(kind == 1 ? kMsgCancelKindOne : kMsgCancelKindOther, value);
  return WriteActivityLogKey(db, kMsgDocumentCancelled, key, value);
}

// Trailing separators are dropped first, then the start is sought backwards: "/data/acme/" gives
// end 10 and start 6, so the name is "ACME" and four blanks. For "/" or an empty path start equals
// end and the name is all blanks.
void SetLogCompanyName() {
  const char* folder = is_path;
  size_t end = std::strlen(folder);
  while (end > 1 && (folder[end - 1] == '/' || folder[end - 1] == '\\')) --end;
  size_t start = end;
  while (start > 0 && folder[start - 1] != '/' && folder[start - 1] != '\\') --start;
  for (size_t i = 0; i < 8; ++i) {
    char c = start + i < end ? folder[start + i] : ' ';
    // Only Latin letters have case; Thai bytes stay as they are.
    g_log_company[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  g_log_company[8] = 0;
}

void ClearLogCompanyName() { std::memcpy(g_log_company, "        ", 9); }

// Points at the shared buffer, so the text changes with the next set or clear; copy it to keep it.
const char* LogCompanyName() { return g_log_company; }

void CloseEventLog(CQVData* db) {
  if (db != nullptr) CloseISLOG(*db);
}

int StampUserAndDate(FIELD4* userField, const char* userId) {
  if (userField == nullptr) return -1;
  f4assign(userField, stampUser(userId));
  DATA4* d = f4data(userField);
  // The date field is found by position, not by name: whatever field follows the user field gets
  // the date, so the order of fields in the table matters.
  FIELD4* dateField = d4fieldJ(d, f4number(userField) + 1);
  if (dateField != nullptr) {
    char today[9] = {};
    date4today(today);
    f4assign(dateField, today);
  }
  return 0;
}

// T names the table, both as the string looked up among the open tables and as the end of GetFld;
// Name goes into the function's name. The look-up comes first so that the fields are not asked for
// when the table is not open. The null user makes stampUser take the logged-in one.
#define QV_STAMP_USER(T, Name)                              \
  int Stamp##Name##User(CQVData* db) {                      \
    if (db == nullptr || code4data(&db->cb4, #T) == nullptr) \
      return -1;                                            \
    return StampUserAndDate(GetFld##T(*db)->userid, nullptr); \
  }
// When no authorisation took place the id is "NotInput", and stampUser falls back to the logged-in
// user.
#define QV_STAMP_AUTH_USER(T, Name)                                     \
  int Stamp##Name##AuthUser(CQVData* db) {                              \
    if (db == nullptr || code4data(&db->cb4, #T) == nullptr)            \
      return -1;                                                        \
    return StampUserAndDate(GetFld##T(*db)->userid, AuthorizingUserId()); \
  }

// Not every table has both stamps: BKTRN has only the logged-in user's, ISREP only the authorising
// user's. Each line needs its declaration in the header.
QV_STAMP_USER(APBIL, Apbil)
QV_STAMP_AUTH_USER(APBIL, Apbil)
QV_STAMP_USER(APMAS, Apmas)
QV_STAMP_AUTH_USER(APMAS, Apmas)
QV_STAMP_USER(APTRN, Aptrn)
QV_STAMP_AUTH_USER(APTRN, Aptrn)
QV_STAMP_USER(ARBIL, Arbil)
QV_STAMP_AUTH_USER(ARBIL, Arbil)
QV_STAMP_USER(ARMAS, Armas)
QV_STAMP_AUTH_USER(ARMAS, Armas)
QV_STAMP_USER(ARTRN, Artrn)
QV_STAMP_AUTH_USER(ARTRN, Artrn)
QV_STAMP_USER(BKTRN, Bktrn)
QV_STAMP_USER(FAMAS, Famas)
QV_STAMP_AUTH_USER(FAMAS, Famas)
QV_STAMP_AUTH_USER(ISREP, Isrep)
QV_STAMP_USER(OESLM, Oeslm)
QV_STAMP_AUTH_USER(OESLM, Oeslm)
QV_STAMP_USER(OESO, Oeso)
QV_STAMP_AUTH_USER(OESO, Oeso)
QV_STAMP_USER(POPR, Popr)
QV_STAMP_AUTH_USER(POPR, Popr)
QV_STAMP_USER(STMAS, Stmas)
QV_STAMP_USER(STTAK, Sttak)
QV_STAMP_AUTH_USER(STTAK, Sttak)
QV_STAMP_USER(STTRN, Sttrn)
QV_STAMP_AUTH_USER(STTRN, Sttrn)
QV_STAMP_USER(ISSN, Issn)
QV_STAMP_AUTH_USER(ISSN, Issn)
QV_STAMP_USER(STPRI, Stpri)
QV_STAMP_USER(ISACC, Isacc)
QV_STAMP_USER(GLPTT, Glptt)
QV_STAMP_USER(GLREP, Glrep)
QV_STAMP_USER(GLACC, Glacc)
