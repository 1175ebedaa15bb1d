// Login, the user's profile, rights per module and company, and a
// supervisor's authorisation.
#include "shell/rights.h"

#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/cp874literal.h"
#include "base/messages.h"
#include "base/textutil.h"
#include "data/company.h"
#include "data/recordlock.h"
#include "data/runno.h"
#include "qvtable_scacclv.h"
#include "qvtable_scmodul.h"
#include "qvtable_scuser.h"
#include "shell/modules.h"

namespace {

// Codes are blank-padded to this width before they are joined into seek keys, because the keys
// carry no separators and each part is found by its position.
constexpr int kIdWidth = 8;
constexpr int kReportNameWidth = 100;
constexpr int kDialogLogin = 28423;
constexpr int kDialogAuditLogin = 28447;
constexpr int kDialogChangePassword = 28443;
constexpr int kDialogLevelPassed = 28446;

UserProfile g_profile{};
LoginPrompt* g_prompt = nullptr;
// Eight blanks stand for no open company. walkBookRights then seeks just the records for every
// company. SetCurrentCompanyCode overwrites the eight code bytes and leaves the terminator alone.
char g_company[kIdWidth + 1] = "        ";

// The static local runs sodium_init once, on the first call. The library answers 1 when it was
// already initialised, so any value from 0 up counts as success.
bool sodiumReady() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// The same slow hash as the installer's for the first supervisor.
bool hashPassword(const char* text, std::string* hash) {
  size_t n = text != nullptr ? std::strlen(text) : 0;
  // The limit is in bytes, checked before the costly hash is computed. On failure *hash is left as
  // it was.
  if (n == 0 || n > static_cast<size_t>(kPasswordMaxLength) || !sodiumReady()) return false;
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(out, text, n, crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    return false;
  *hash = out;
  return true;
}

// A field's bytes have no terminator of their own, so the length is passed along. Trailing blanks
// stay in the result, and comparisons with padded codes rely on that.
std::string fieldText(FIELD4* f) { return std::string(f4ptr(f), static_cast<size_t>(f4len(f))); }
char fieldChar(FIELD4* f) { return f4len(f) > 0 ? f4ptr(f)[0] : ' '; }

// text blank-padded to width; false when it is longer (no key can hold it).
bool padded(const char* text, size_t width, std::string* out) {
  // Trailing blanks go before the length test, so a short code followed by many blanks still fits.
  // Null becomes a code of blanks.
  std::string s = TrimmedRight(text != nullptr ? text : "");
  if (s.size() > width) return false;
  s.resize(width, ' ');
  *out = s;
  return true;
}

void fill(char* rights, char value) { std::memset(rights, value, kRightsSize); }

// Selects a table in db without an engine box: the callers report or fall
// back themselves. An error pending from before is left to its owner.
DATA4* quietly(DATA4* (*select)(CQVData&), CQVData& db) {
  // CodeBase reports errors as negative codes. Going on here would mix the older error with one
  // from the select, and the reset below would wipe it out.
  if (error4code(&db.cb4) < 0) return nullptr;
  int saved = db.cb4.errOpen;
  // errOpen is off just for the select and is put back on the next step, whether or not a table
  // came out of it.
  db.cb4.errOpen = 0;
  DATA4* d = select(db);
  db.cb4.errOpen = saved;
  if (d == nullptr || error4code(&db.cb4) < 0) {
    // The error of a failed select is cleared, as a pending one would make later calls on the same
    // CODE4 fail.
    error4set(&db.cb4, 0);
    return nullptr;
  }
  return d;
}

// The level and the language must read as the login knows them; anything
// else is a damaged or foreign record that must not grant a session.
bool readableUser(SCUSER_FLD* f) {
  // A blank language is accepted and LoadUserProfile reads it as 'T'. A level that is not a digit
  // is refused, which keeps userLevel within 0 to 9.
  char level = fieldChar(f->authlev);
  char language = fieldChar(f->language);
  return level >= '0' && level <= '9' && (language == 'E' || language == 'T' || language == ' ');
}

// Gives a real level only for a record that passed readableUser; any other character would yield a
// number outside 0 to 9.
int userLevel(SCUSER_FLD* f) { return fieldChar(f->authlev) - '0'; }

// Ids are equal when they match after padding, case included. An id longer than eight characters
// equals nothing, not even itself.
bool sameId(const char* a, const char* b) {
  std::string x, y;
  return padded(a, kIdWidth, &x) && padded(b, kIdWidth, &y) && x == y;
}

// ---------------------------------------------------------------------------
// Reading the rights records of one module and access id.

char letterRight(char letter, bool print) {
  if (letter == 'Y') return 1;
  if (letter == 'L') return 2;
  // 'S' counts in the print column alone; in the other columns it falls through to 0.
  if (print && letter == 'S') return 3;
  return 0;
}

// Bytes of one record. 'O' (the menu entry only) sets byte 0 alone.
void applyRecord(SCACCLV_FLD* f, char access, char* rights) {
  // This branch leaves bytes 1 to 7 as an earlier record set them. The normal path below
  // overwrites all eight, so there the last record applied wins outright and nothing is merged.
  if (access == 'O') {
    rights[0] = 1;
    return;
  }
  // An access letter other than 'Y' clears the menu entry and access, yet the remaining bytes are
  // still filled from the record. Callers therefore have to look at byte 1 as well.
  rights[0] = rights[1] = access == 'Y' ? 1 : 0;
  rights[2] = letterRight(fieldChar(f->rgtadd), false);
  rights[3] = letterRight(fieldChar(f->rgtedit), false);
  rights[4] = letterRight(fieldChar(f->rgtdelete), false);
  rights[5] = letterRight(fieldChar(f->rgtprint), true);
  rights[6] = letterRight(fieldChar(f->rgtcancel), false);
  rights[7] = letterRight(fieldChar(f->rgtapprove), false);
}

void promoteLogged(char* rights) {
  // The flag is that of the logged-in user. With access granted, bytes 2 to 7 of 1 0 2 3 0 1
  // become 2 0 2 3 0 2: refusals and preview-only stay, and bytes 0 and 1 are not touched.
  if (!g_profile.logEverything || rights[1] == 0) return;
  for (int i = 2; i < kRightsSize; ++i)
    if (rights[i] == 1) rights[i] = 2;
}

// walkRights for a book: only the records of every company and of the
// current one, each for the whole module and for the book, can apply, so
// those four runs are sought instead of reading every book of the module
// (a user report's rights among a thousand others).
bool walkBookRights(DATA4* acc, const std::string& module, const std::string& id, const std::string& book,
                    bool statements, char* rights) {
  SCACCLV_FLD* f = GetFldSCACCLV(qv);
  const std::string blank(kIdWidth, ' ');
  const std::string company = g_company;
  // The order sets the precedence, since each applied record overwrites the one before. With
  // company A and book B1 the runs are blank/blank, blank/B1, A/blank and A/B1, so the most
  // specific record comes last.
  std::vector<std::string> companies{blank};
  if (!IsBlank(company)) companies.push_back(company);
  bool found = false;
  for (const std::string& c : companies) {
    for (int part = 0; part < 2; ++part) {
      const std::string& sub = part == 0 ? blank : book;
      // A book longer than the field matches no record.
      if (sub.size() > kIdWidth) continue;
      // The book is not padded, so the key is a prefix: B1 gives 8 + 8 + 8 + 2 = 26 bytes and also
      // matches a record for B10.
      const std::string key = module + id + c + sub;
      for (int rc = d4seekN(acc, key.c_str(), static_cast<int>(key.size())); rc == 0 && !d4eof(acc);
           rc = d4skip(acc, 1)) {
        std::string record = fieldText(f->filename) + fieldText(f->accessid) + fieldText(f->compcod) +
                             fieldText(f->submod);
        // The seek lands on the first record of the run and the skips follow the tag order, so the
        // first record with another prefix ends the run.
        if (record.compare(0, key.size(), key) != 0) break;
        if (d4deleted(acc)) continue;  // a deleted line grants nothing
        found = true;
        applyRecord(f, fieldChar(f->rgtaccess), rights);
        // The company's own record for the book is the last word. For statements one without
        // access is not final, and the walk goes on to the next record that matches the prefix.
        if (!IsBlank(c) && part == 1 && (rights[1] != 0 || !statements)) return true;
      }
    }
  }
  return found;
}

// Walks the records of module + id (tag 1) in order. Records for every
// company come first and give the default; a record of the current company
// (and of the book, when one is asked for) decides. False when no record
// of the run applies.
bool walkRights(DATA4* acc, const std::string& module, const std::string& id, const std::string& book,
                char* rights) {
  SCACCLV_FLD* f = GetFldSCACCLV(qv);
  const std::string key = module + id;
  const std::string company = g_company;
  // The length is taken from the converted literal, so it counts code page 874 bytes, as the
  // module code does.
  const bool statements = module.compare(0, std::strlen(QV_CP874("ร/ง59")), QV_CP874("ร/ง59")) == 0;
  if (!book.empty()) return walkBookRights(acc, module, id, book, statements, rights);
  bool found = false;
  for (int rc = d4seekN(acc, key.c_str(), static_cast<int>(key.size())); rc == 0 && !d4eof(acc);
       rc = d4skip(acc, 1)) {
    // The key is 16 bytes, module and access id, so the run covers every company and book of that
    // pair.
    if (fieldText(f->filename) + fieldText(f->accessid) != key) break;
    if (d4deleted(acc)) continue;
    std::string recordCompany = fieldText(f->compcod);
    std::string sub = fieldText(f->submod);
    char access = fieldChar(f->rgtaccess);
    bool everyCompany = IsBlank(recordCompany);
    if (book.empty()) {
      if (!everyCompany && recordCompany != company) continue;
      // A book's record with 'Y' sets byte 0 alone. If the module's own record before it refused
      // access, the menu entry appears while byte 1 stays 0.
      if (!IsBlank(sub)) {
        // A book's own record only shows the module's menu entry.
        if (access != 'Y') continue;
        access = 'O';
      }
    } else {
      if (!everyCompany && recordCompany > company) break;
      if (!everyCompany && recordCompany != company) continue;
      if (!IsBlank(sub) && sub.compare(0, book.size(), book) != 0) continue;
    }
    found = true;
    applyRecord(f, access, rights);
    bool bookMatches = book.empty() || sub.compare(0, book.size(), book) == 0;
    // A record of the current company ends the walk, so records for every company stand only until
    // one is met. For statements, a company record without access lets the later ones be read too.
    if (!everyCompany && recordCompany == company && bookMatches && (rights[1] != 0 || !statements)) break;
  }
  return found;
}

// ---------------------------------------------------------------------------
// Authorisation.

struct MaskInfo {
  int mask;
  // Index into the eight rights bytes that belongs to the mask.
  int byte;
  int noRight;   // the authoriser lacks the right
  int noRecord;  // no rights record for the module nor a parent
};
// Each row ties a mask to its byte and its two refusal messages. kMaskPrint, for instance, tests
// byte 5 and reports 57 when the right is lacking or 63 when no record is found.
constexpr MaskInfo kMasks[] = {
    {kMaskAccess, 1, 53, 59},  {kMaskAdd, 2, 54, 60},       {kMaskEdit, 3, 55, 61},     {kMaskDelete, 4, 56, 62},
    {kMaskPrint, 5, 57, 63},   {kMaskCancelDoc, 6, 58, 64}, {kMaskApprove, 7, 75, 79},
};
constexpr int kMsgNoParentField = 65;
constexpr int kMaxModuleDepth = 32;

// Looks for an exact match. A combination of masks, such as 3 for access and add, finds no row and
// AuthorizeRight answers -1.
const MaskInfo* maskInfo(int mask) {
  for (const MaskInfo& m : kMasks)
    if (m.mask == mask) return &m;
  return nullptr;
}

// The authoriser's right in the module, or in its nearest parent that has a
// rights record for him.
int authorizerRight(CQVData& db, const MaskInfo& m, const std::string& user, bool loggedAuthorizer) {
  // Kept apart from code, which climbs the parents, so that the message about a missing record
  // names the module first asked for.
  const std::string first = TrimmedRight(db.moduleCode != nullptr ? db.moduleCode : "");
  const char* book = db.branchCode != nullptr && *db.branchCode != 0 ? db.branchCode : nullptr;
  const std::string who = TrimmedRight(user);
  DATA4* modules = SelectSCMODUL1(db);
  FIELD4* parent = modules != nullptr ? d4field(modules, "P_MODULE") : nullptr;
  std::string code = first;
  // Depth-limited: a loop in the parents must end in a refusal, not hang.
  for (int depth = 0; depth < kMaxModuleDepth; ++depth) {
    char rights[kRightsSize];
    // The nearest module with an answer decides. If its record refuses the right, the parents are
    // not asked; both -1 and -2 lead on to the parent.
    if (GetModuleRights(code.c_str(), user.c_str(), rights, book) == 0) {
      char right = rights[m.byte];
      // Preview only (3) is not enough to authorise printing and is refused like 0.
      if (right == 1 || right == 2)
        return right == 2 || g_profile.type == '2' || loggedAuthorizer ? 2 : 1;
      ShowErrorBox(m.noRight, code.c_str(), who.c_str());
      return -1;
    }
    if (parent == nullptr) {
      ShowErrorBox(m.noRecord, first.c_str(), who.c_str());
      ShowErrorBox(kMsgNoParentField);
      return -1;
    }
    std::string key;
    // An empty code, one too long for the key or a module not on file ends the climb, and the
    // message after the loop reports the refusal.
    if (code.empty() || !padded(code.c_str(), kIdWidth, &key) ||
        d4seekN(modules, key.c_str(), kIdWidth) != 0)
      break;
    code = TrimmedRight(fieldText(parent));
    if (code.empty()) break;
  }
  ShowErrorBox(m.noRecord, first.c_str(), who.c_str());
  return -1;
}

}  // namespace

// ---------------------------------------------------------------------------
// Passwords.

int CodePassword(int mode, const char* text, FIELD4* field) {
  if (text == nullptr || field == nullptr || !sodiumReady()) return 0;
  size_t n = std::strlen(text);
  if (n == 0 || n > static_cast<size_t>(kPasswordMaxLength)) return 0;
  // Any mode other than kPasswordStore is treated as a comparison.
  if (mode == kPasswordStore) {
    std::string hash;
    // libsodium's string takes up to 127 characters plus a terminator. A narrower field would cut
    // the hash short and no password would match it again, so it is refused before anything is
    // assigned.
    if (f4len(field) < static_cast<int>(crypto_pwhash_STRBYTES) - 1 || !hashPassword(text, &hash)) return 0;
    f4assign(field, hash.c_str());
    return 1;
  }
  // The field is blank-padded while the verify call needs a terminated string holding the hash
  // alone.
  std::string stored = TrimmedRight(fieldText(field));
  // A user without a stored hash cannot pass with any password.
  if (stored.empty()) return 0;
  return crypto_pwhash_str_verify(stored.c_str(), text, n) == 0 ? 1 : 0;
}

bool IsAcceptablePassword(const char* text, const char* userId) {
  if (text == nullptr) return false;
  std::string p = text;
  if (p.empty() || p.size() > static_cast<size_t>(kPasswordMaxLength) || IsBlank(p)) return false;
  // Both sides lose their trailing blanks first, so "clerk  " is refused for the user CLERK.
  // Different lengths already make the two differ, which keeps strncasecmp within both strings.
  std::string a = TrimmedRight(p), b = TrimmedRight(userId != nullptr ? userId : "");
  return a.size() != b.size() || strncasecmp(a.c_str(), b.c_str(), a.size()) != 0;
}

// Changes the fields in the record buffer without locking or writing the record; that is left to
// the caller.
std::string SetTemporaryPassword(FIELD4* passwd, FIELD4* pwddat) {
  if (passwd == nullptr || !sodiumReady()) return "";
  // No look-alike characters: the password is read off a box and typed.
  static const char kAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnpqrstuvwxyz23456789";
  std::string text(kPasswordMaxLength, ' ');
  // The array size includes the terminator, hence the minus one. The index runs from 0 to 55 with
  // equal chances, which a plain remainder would not give.
  for (char& c : text) c = kAlphabet[randombytes_uniform(sizeof kAlphabet - 1)];
  if (!CodePassword(kPasswordStore, text.c_str(), passwd)) return "";
  // The date is blanked only once the hash is in place. LoadUserProfile turns a blank date into
  // mustChangePassword.
  if (pwddat != nullptr) f4blank(pwddat);
  return text;
}

// ---------------------------------------------------------------------------
// Profile.

const UserProfile& CurrentUser() { return g_profile; }
int GetUserLevel() { return g_profile.level; }

void ResetUserProfile() {
  g_profile = UserProfile{};
  // A type other than '0' and '2' is restricted, so without a login GetModuleRights has to find
  // rights records instead of granting everything.
  g_profile.type = '1';
  g_profile.authorizerType = '1';
  g_profile.menuFont = 4;
  g_profile.dataFont = 3;
  g_profile.language = 'T';
  SetSessionUser("", 0, 'T');
  SetAuthorizingUser("");
}

namespace {
UserLoggedInHook g_userLoggedInHook = nullptr;
UserFontsHook g_userFontsHook = nullptr;
}  // namespace

int LoadUserProfile(CQVData* db) {
  CQVData& d = db != nullptr ? *db : qv;
  DATA4* users = d.SCUSER_data;
  // Works on the record that is current and does no seek, so the caller must have positioned the
  // table, as CheckLogin does.
  if (users == nullptr || d4recNo(users) < 1 || d4eof(users)) return 0;
  SCUSER_FLD* f = GetFldSCUSER(d);
  if (!readableUser(f)) return 0;
  UserProfile p{};
  std::string id = fieldText(f->reccod);
  // The format pads and cuts to exactly eight characters. With the leading 'U' the seek key is
  // nine characters plus the terminator, which just fits.
  std::snprintf(p.userId, sizeof p.userId, "%-8.8s", id.c_str());
  std::snprintf(p.seekKey, sizeof p.seekKey, "U%s", p.userId);
  std::snprintf(p.groupId, sizeof p.groupId, "%-8.8s", fieldText(f->connectgrp).c_str());
  p.level = userLevel(f);
  char status = fieldChar(f->status);
  p.logEverything = status == 'S';
  char type = fieldChar(f->secure);
  // An unrestricted user with status 'S' becomes type '2', for whom GetModuleRights answers 2
  // instead of 1 in every byte.
  p.type = type == '0' && p.logEverything ? '2' : type;
  p.authorizerType = '1';
  std::string report = fieldText(f->lasreport);
  // The field holds 100 characters of report name, then one digit for the menu font and one for
  // the data font. Padding to 102 keeps the two reads below in range when the field is shorter.
  report.resize(kReportNameWidth + 2, ' ');
  std::snprintf(p.reportName, sizeof p.reportName, "%s", TrimmedRight(report.substr(0, kReportNameWidth)).c_str());
  p.printerCode[0] = fieldChar(f->prnnum);
  // A tail of "62" gives menu font 6 and data font 2. A blank gives 32 - 48 = -16, which is out of
  // range and falls back to 4, or to 3 for the data font.
  int menuFont = report[kReportNameWidth] - '0';
  int dataFont = report[kReportNameWidth + 1] - '0';
  p.menuFont = menuFont >= 1 && menuFont <= 8 ? menuFont : 4;
  p.dataFont = dataFont >= 1 && dataFont <= 4 ? dataFont : 3;
  p.language = fieldChar(f->language) == 'E' ? 'E' : 'T';
  p.mustChangePassword = IsBlankField(f->pwddat) != 0;
  // Profile and session are set before the hooks run, so a hook that asks CurrentUser sees the new
  // user.
  g_profile = p;
  SetSessionUser(p.userId, p.level, p.language);
  if (g_userLoggedInHook) g_userLoggedInHook(p.userId, p.reportName, p.printerCode);
  if (g_userFontsHook) g_userFontsHook(p.menuFont, p.dataFont);
  return 1;
}

void SetSessionProfileLanguage(char language) {
  g_profile.language = language == 'E' ? 'E' : 'T';
  // The session holds the language too, so both are changed together. The user id and level are
  // passed back as they were.
  const std::string user = SessionUserId();
  SetSessionUser(user.c_str(), SessionUserLevel(), g_profile.language);
}

void SetUserLoggedInHook(UserLoggedInHook hook) { g_userLoggedInHook = hook; }
void SetUserFontsHook(UserFontsHook hook) { g_userFontsHook = hook; }

void SetUserReportName(const char* name) {
  std::string s = TrimmedRight(name != nullptr ? name : "");
  std::snprintf(g_profile.reportName, sizeof g_profile.reportName, "%.*s", kReportNameWidth, s.c_str());
}

void SetUserPrinterCode(char code) {
  g_profile.printerCode[0] = code;
  g_profile.printerCode[1] = '\0';
}

void SetCurrentCompanyCode(const char* code) {
  std::string c;
  // Null counts as blank and takes the padded path. The fallback is reached just for a code longer
  // than eight characters, which is then cut to its first eight.
  if (!padded(code, kIdWidth, &c)) c = std::string(code).substr(0, kIdWidth);
  std::memcpy(g_company, c.data(), kIdWidth);
}
const char* CurrentCompanyCode() { return g_company; }

// ---------------------------------------------------------------------------
// Login rules.

int LoginMessage(LoginResult result) {
  switch (result) {
    case LoginResult::kUnknownOrWrong: return kMsgUnknownUser;
    case LoginResult::kBlocked:
    // A damaged record shows the same message as a blocked user. The results that fall to the
    // default have no message box.
    case LoginResult::kDamagedRecord: return kMsgUserBlocked;
    default: return 0;
  }
}

LoginResult CheckLogin(CQVData& db, const char* userId, const char* password) {
  DATA4* users = quietly(SelectSCUSER1, db);
  std::string id;
  if (users == nullptr || !padded(userId, kIdWidth, &id) || IsBlank(id)) return LoginResult::kUnknownOrWrong;
  // Users are sought with a leading 'U': CLERK becomes "UCLERK   ", nine characters.
  std::string key = "U" + id;
  // A deleted user stays on file until the table is packed; he is gone.
  if (d4seekN(users, key.c_str(), static_cast<int>(key.size())) != 0 || d4deleted(users))
    return LoginResult::kUnknownOrWrong;
  SCUSER_FLD* f = GetFldSCUSER(db);
  // The password is tested before the status, so a blocked or damaged record is reported only to
  // someone who typed the right password. A wrong one gives the same result as an unknown user.
  if (!CodePassword(kPasswordCompare, password, f->passwd)) return LoginResult::kUnknownOrWrong;
  if (fieldChar(f->status) == 'X') return LoginResult::kBlocked;
  if (!readableUser(f)) return LoginResult::kDamagedRecord;
  return LoginResult::kAccepted;
}

LoginResult CheckLogin(const char* userId, const char* password) { return CheckLogin(qv, userId, password); }

LoginDialogLogic::LoginDialogLogic(CQVData& db, const LoginRequest& request) : db_(db), request_(request) {}

LoginStep LoginDialogLogic::fail(LoginResult result, LoginStep::Focus focus) {
  if (int message = LoginMessage(result)) ShowErrorBox(message);
  LoginStep step;
  step.result = result;
  step.clearPasswords = true;
  step.focus = focus;
  // The count starts at 3: the first two failures leave 2 and 1 and the dialog stays, the third
  // reaches 0 and cancels.
  step.action = --attempts_ > 0 ? LoginStep::kStay : LoginStep::kCancel;
  return step;
}

LoginStep LoginDialogLogic::submit(const LoginEntry& entry) {
  // The default step keeps the dialog open and clears nothing, so the early returns for an empty
  // edit just move the focus and cost no attempt.
  LoginStep step;
  if (request_.mode == LoginMode::kLevelPassed) {
    step.action = LoginStep::kClose;
    return step;
  }
  if (entry.password.empty()) {
    step.focus = LoginStep::kPasswordEdit;
    return step;
  }
  const bool change = request_.mode == LoginMode::kChangePassword;
  // On success the user's record stays current. The level test, LoadUserProfile and, after the
  // dialog has closed, storeNewPassword all work on that record.
  LoginResult result = CheckLogin(db_, entry.userId.c_str(), entry.password.c_str());
  if (result != LoginResult::kAccepted)
    return fail(result, change ? LoginStep::kPasswordEdit : LoginStep::kUserIdEdit);
  SCUSER_FLD* f = GetFldSCUSER(db_);
  // Cannot fail here, because CheckLogin has already padded the same id to the same width.
  padded(entry.userId.c_str(), kIdWidth, &user_);
  switch (request_.mode) {
    case LoginMode::kLogin:
      // The profile is replaced here, before the dialog closes, so LoginUser can read g_profile as
      // soon as the prompt returns.
      if (!LoadUserProfile(&db_)) return fail(LoginResult::kDamagedRecord, LoginStep::kUserIdEdit);
      break;
    case LoginMode::kAuthorize:
      // Too low a level uses up an attempt just as a wrong password does.
      if (userLevel(f) < request_.requiredLevel) {
        // No box: the dialog's caption names the level asked for.
        LoginStep low;
        low.result = LoginResult::kLevelTooLow;
        low.clearPasswords = true;
        low.focus = LoginStep::kUserIdEdit;
        low.action = --attempts_ > 0 ? LoginStep::kStay : LoginStep::kCancel;
        return low;
      }
      logged_ = fieldChar(f->status) == 'S';
      break;
    case LoginMode::kChangePassword:
      if (entry.newPassword.empty()) {
        step.focus = LoginStep::kNewPasswordEdit;
        return step;
      }
      if (entry.repeated.empty()) {
        step.focus = LoginStep::kRepeatedEdit;
        return step;
      }
      // A repetition that differs, or a password that cannot be taken,
      // costs no attempt: the user proved who he is already.
      if (entry.newPassword != entry.repeated || !IsAcceptablePassword(entry.newPassword.c_str(), user_.c_str())) {
        step.result = entry.newPassword != entry.repeated ? LoginResult::kPasswordsDiffer
                                                          : LoginResult::kPasswordRefused;
        step.clearPasswords = true;
        step.focus = LoginStep::kPasswordEdit;
        return step;
      }
      // Only the hash is kept. The record is written by ChangePassword once the dialog has closed
      // with OK.
      if (!hashPassword(entry.newPassword.c_str(), &newHash_)) {
        step.result = LoginResult::kPasswordRefused;
        step.clearPasswords = true;
        step.focus = LoginStep::kPasswordEdit;
        return step;
      }
      break;
    case LoginMode::kLevelPassed:
      break;
  }
  step.action = LoginStep::kClose;
  return step;
}

void SetLoginPrompt(LoginPrompt* p) { g_prompt = p; }

// ---------------------------------------------------------------------------
// Session.

namespace {

bool runPrompt(LoginDialogLogic& logic) { return g_prompt != nullptr && g_prompt->run(logic); }

// Writes the new password's hash into the record the dialog found, and
// today as the date it was set.
bool storeNewPassword(CQVData& db, const std::string& hash) {
  DATA4* users = db.SCUSER_data;
  // Writes to the current record, so nothing may move the table between the dialog and this call.
  // Without the lock nothing is changed.
  if (users == nullptr || hash.empty() || LockRecord(users, 0) != 0) return false;
  SCUSER_FLD* f = GetFldSCUSER(db);
  // date4today fills eight characters; the ninth byte stays zero and ends the string for f4assign.
  char today[9] = {};
  date4today(today);
  f4assign(f->passwd, hash.c_str());
  f4assign(f->pwddat, today);
  // The result is kept until after the unlock, so the lock is released when the write fails too.
  bool ok = d4write(users, d4recNo(users), 0) == 0;
  d4unlock(users);
  return ok;
}

}  // namespace

int LoginUser(CQVData* db) {
  CQVData& d = db != nullptr ? *db : qv;
  if (quietly(SelectSCUSER1, d) == nullptr) return 0;
  LoginRequest request;
  request.mode = LoginMode::kLogin;
  request.dialogId = AuditMode() ? kDialogAuditLogin : kDialogLogin;
  LoginDialogLogic logic(d, request);
  bool ok = runPrompt(logic);
  // The user starts out as his own authoriser. The shortcut at the top of AuthorizeRight depends
  // on the two ids being equal.
  if (ok) SetAuthorizingUser(g_profile.userId);
  // A password an administrator set is replaced before the session starts.
  if (ok && g_profile.mustChangePassword && ChangePassword(&d) != 1) {
    // The dialog has already loaded the profile, so a cancelled or failed change must empty it
    // again.
    ResetUserProfile();
    ok = false;
  }
  CloseSCUSER(d);
  return ok ? 1 : 0;
}

int ChangePassword(CQVData* db) {
  CQVData& d = db != nullptr ? *db : qv;
  if (quietly(SelectSCUSER1, d) == nullptr) return 0;
  LoginRequest request;
  request.mode = LoginMode::kChangePassword;
  request.dialogId = kDialogChangePassword;
  request.presetUserId = TrimmedRight(g_profile.userId);
  LoginDialogLogic logic(d, request);
  int rc = 0;
  if (runPrompt(logic) && storeNewPassword(d, logic.newPasswordHash())) {
    rc = 1;
    // The dialog accepts whichever user id was typed, so the flag is cleared only when the changed
    // password belongs to the logged-in user.
    if (sameId(logic.userId().c_str(), g_profile.userId)) g_profile.mustChangePassword = false;
  }
  CloseSCUSER(d);
  return rc;
}

void StampUserExit() {
  DATA4* users = quietly(SelectSCUSER1, qv);
  std::string key = std::string("U") + g_profile.userId;
  if (users != nullptr && !IsBlank(g_profile.userId) &&
      d4seekN(users, key.c_str(), static_cast<int>(key.size())) == 0 && LockRecord(users, 0) == 0) {
    SCUSER_FLD* f = GetFldSCUSER(qv);
    char today[9] = {}, now[9] = {};
    date4today(today);
    date4timeNow(now);
    f4assign(f->lasusedat, today);
    f4assign(f->lasusetim, now);
    if (g_profile.reportName[0] != 0) {
      std::string report = fieldText(f->lasreport);
      std::string name = g_profile.reportName;
      // Padding to 100 makes the replacement cover exactly the name part, so the two font digits
      // behind it survive. An empty name leaves the stored field alone.
      name.resize(kReportNameWidth, ' ');
      report.replace(0, kReportNameWidth, name);
      f4assignN(f->lasreport, report.data(), report.size());
    }
    d4write(users, d4recNo(users), 0);
    d4unlock(users);
  }
  // Runs even when the record could not be stamped. The minus one keeps each terminator, and the
  // session's user and authoriser then take the same '0' id.
  std::memset(g_profile.seekKey, '0', sizeof g_profile.seekKey - 1);
  std::memset(g_profile.userId, '0', sizeof g_profile.userId - 1);
  std::memset(g_profile.groupId, '0', sizeof g_profile.groupId - 1);
  SetSessionUser(g_profile.userId, g_profile.level, g_profile.language);
  SetAuthorizingUser(g_profile.userId);
}

// ---------------------------------------------------------------------------
// Rights.

int GetModuleRights(const char* module, const char* userId, char* rights, const char* book) {
  // Cleared first, so every early return with an error leaves no right behind.
  fill(rights, 0);
  // The type tested is the logged-in user's, whichever userId is asked about. Neither the user nor
  // the rights table is opened in this case.
  if (g_profile.type == '0' || g_profile.type == '2') {
    fill(rights, g_profile.type == '0' ? 1 : 2);
    return 0;
  }
  DATA4* users = quietly(SelectSCUSER1, qv);
  DATA4* acc = users != nullptr ? quietly(SelectSCACCLV1, qv) : nullptr;
  std::string id;
  if (acc == nullptr || !padded(userId, kIdWidth, &id)) return -1;
  std::string key = "U" + id;
  if (d4seekN(users, key.c_str(), static_cast<int>(key.size())) != 0 || d4deleted(users)) return -1;
  SCUSER_FLD* user = GetFldSCUSER(qv);
  if (fieldChar(user->secure) == '0') {
    fill(rights, fieldChar(user->status) == 'S' ? 2 : 1);
    return 0;
  }
  std::string group = fieldText(user->connectgrp);
  std::string code;
  // A code longer than the field can have no record of its own.
  if (!padded(module, kIdWidth, &code)) return -2;
  std::string bookKey = TrimmedRight(book != nullptr ? book : "");
  // The user's own records come first, and the group is asked only when none applies. The two are
  // not merged: an own record that refuses everything still counts as found and keeps the group's
  // rights out.
  if (!walkRights(acc, code, id, bookKey, rights) &&
      (IsBlank(group) || !walkRights(acc, code, group, bookKey, rights))) {
    fill(rights, 0);
    return -2;
  }
  promoteLogged(rights);
  return 0;
}

int GetCompanyRights(int mode, const char* companyCode, char* rights) {
  fill(rights, 0);
  if (mode != 1) return -1;
  if (g_profile.type == '0' || g_profile.type == '2') {
    fill(rights, g_profile.type == '0' ? 1 : 2);
    return 0;
  }
  std::string company;
  if (!padded(companyCode, kIdWidth, &company) || IsBlank(company)) return -2;
  DATA4* acc = quietly(SelectSCACCLV3, qv);
  if (acc == nullptr) return -1;
  SCACCLV_FLD* f = GetFldSCACCLV(qv);
  const std::string user = g_profile.userId, group = g_profile.groupId;
  for (int rc = d4seekN(acc, company.c_str(), kIdWidth); rc == 0 && !d4eof(acc); rc = d4skip(acc, 1)) {
    // The tag is sought by company code, so the first record of another company ends the run.
    if (fieldText(f->compcod) != company) break;
    if (d4deleted(acc)) continue;
    std::string id = fieldText(f->accessid);
    bool own = id == user;
    // A blank group is ruled out explicitly, or records with a blank access id would count as the
    // user's.
    if (!own && (IsBlank(group) || id != group)) continue;
    char access = fieldChar(f->rgtaccess);
    // A record without a module describes the company itself and fills all the bytes. A module's
    // record can do no more than set byte 1 below.
    if (IsBlank(fieldText(f->filename))) {
      applyRecord(f, access, rights);
      promoteLogged(rights);
    }
    if (access == 'Y' || access == 'L') {
      rights[1] = 1;
      // A grant of the user's own ends the walk. One through the group does not, so a later
      // company record can still replace the bytes.
      if (own) break;
    }
  }
  // Also reached when no record matched, so the answer lies in byte 1 and not in the return value.
  return 0;
}

bool CompanyAccessAllowed(const char* companyCode) {
  char rights[kRightsSize];
  return GetCompanyRights(1, companyCode, rights) == 0 && rights[1] != 0;
}

// ---------------------------------------------------------------------------
// Authorisation.

int AuthorizeRight(CQVData* db, int level, int mask, int messageParameter, int windowTop, const char* reprintText,
                   int reprintCount) {
  CQVData& d = db != nullptr ? *db : qv;
  // No dialog is needed while the user is his own authoriser and his level suffices, but for
  // rights other than access he must be of type '0'. Level 5 asked for 3 returns 5.
  if (sameId(AuthorizingUserId(), g_profile.userId) && g_profile.level >= level &&
      (mask == kMaskAccess || g_profile.type == '0'))
    return std::max(1, g_profile.level);  // 0 would read as a refusal
  const MaskInfo* m = maskInfo(mask);
  if (m == nullptr) return -1;

  // Noted before the tables are used, so that the end closes just those this call opened and
  // leaves the caller's open.
  bool openedModules = code4data(&d.cb4, "SCMODUL") == nullptr;
  bool openedUsers = code4data(&d.cb4, "SCUSER") == nullptr;
  DATA4* users = quietly(UseSCUSER, d);
  DATA4* modules = users != nullptr ? quietly(UseSCMODUL, d) : nullptr;
  // The selected tag must be read before SelectSCUSER1 changes it; it is put back at the end when
  // the caller had the table open.
  TAG4* usersTag = users != nullptr ? d4tagSelected(users) : nullptr;
  int result = -1;
  if (modules != nullptr) {
    SelectSCUSER1(d);
    LoginRequest request;
    request.mode = LoginMode::kAuthorize;
    request.dialogId = kDialogLogin;
    request.requiredLevel = level;
    request.messageParameter = messageParameter;
    request.windowTop = windowTop;
    request.reprintText = reprintText != nullptr ? reprintText : "";
    request.reprintCount = reprintCount;
    LoginDialogLogic logic(d, request);
    if (runPrompt(logic)) {
      // Stays set after the return, even when the right is then refused. With another supervisor
      // as authoriser, the shortcut above no longer applies on the next call.
      SetAuthorizingUser(logic.userId().c_str());
      g_profile.authorizerType = logic.loggedAuthorizer() ? '2' : '1';
      result = authorizerRight(d, *m, logic.userId(), logic.loggedAuthorizer());
    }
  }
  if (openedModules) CloseSCMODUL(d);
  if (openedUsers)
    CloseSCUSER(d);
  else if (users != nullptr)
    d4tagSelect(users, usersTag);
  return result;
}

int AuthorizeAccess(CQVData* db, int level, int messageParameter) {
  return AuthorizeRight(db, level, kMaskAccess, messageParameter, -1, nullptr, 0);
}
int AuthorizeEdit(CQVData* db, int level, int messageParameter) {
  return AuthorizeRight(db, level, kMaskEdit, messageParameter, -1, nullptr, 0);
}
int AuthorizeDelete(CQVData* db, int level, int messageParameter) {
  return AuthorizeRight(db, level, kMaskDelete, messageParameter, -1, nullptr, 0);
}
int AuthorizeCancelDoc(CQVData* db, int level, int messageParameter) {
  return AuthorizeRight(db, level, kMaskCancelDoc, messageParameter, -1, nullptr, 0);
}
int AuthorizeReprint(CQVData* db, int level, int documentKind, const char* reprintText, int reprintCount) {
  // Kind 557 asks for the caption that names the re-printed document; other kinds use 690.
  return AuthorizeRight(db, level, kMaskPrint, documentKind == 557 ? 691 : 690, -1, reprintText, reprintCount);
}
int AuthorizeApprove(CQVData* db, int level, int messageParameter, int windowTop) {
  return AuthorizeRight(db, level, kMaskApprove, messageParameter, windowTop, nullptr, 0);
}

void ShowLevelPassed(CQVData* db, int level, int windowTop) {
  LoginRequest request;
  request.mode = LoginMode::kLevelPassed;
  request.dialogId = kDialogLevelPassed;
  request.requiredLevel = level;
  request.windowTop = windowTop;
  request.presetUserId = TrimmedRight(g_profile.userId);
  LoginDialogLogic logic(db != nullptr ? *db : qv, request);
  // The answer is ignored, as the box only informs: submit closes it on OK without testing a
  // password.
  runPrompt(logic);
}

int RequireLevel(int level) {
  if (GetUserLevel() >= level) return 1;
  ModuleRecord* row = FindModuleByCommand(CurrentCommand());
  // authorizerRight takes module and book from the database object, so they are set there first.
  // They keep these values after the return, and a command without a module record leaves a null
  // code, read as blank.
  qv.moduleCode = row != nullptr ? row->code : nullptr;
  qv.branchCode = "";
  return AuthorizeAccess(&qv, level, 0);
}

void InstallAuthorizationHooks() {
  AuthorizationHooks hooks;
  // The hooks capture nothing and read the profile when called, so they follow a later login
  // without being installed again.
  hooks.levelReached = [](int level) { return GetUserLevel() >= level; };
  hooks.showLevelPassed = [](int level, int top) { ShowLevelPassed(&qv, level, top); };
  hooks.authorizeApprove = [](int level, int parameter, int top) { return AuthorizeApprove(&qv, level, parameter, top); };
  SetAuthorizationHooks(hooks);
  SetModuleRightsReader(GetModuleRights);
}
