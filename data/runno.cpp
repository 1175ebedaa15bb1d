// Running numbers and document numbers.
#include "data/runno.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/messages.h"
#include "base/textutil.h"
#include "data/company.h"
#include "data/filter.h"
#include "data/recordlock.h"
#include "data/tableplace.h"
#include "qvtable_isrun.h"
namespace {

constexpr int kMsgNoSuchTag = 1;
constexpr int kMsgCounterOverflow = 35;
constexpr int kMsgNumberRequired = 2642;
constexpr int kMsgBookWithoutPrefix = 2810;
constexpr int kLibMsgDuplicateKey = 1029;

// The three lengths describe one fixed layout of 2 + 7 + 3 characters; offsets such as kPrefixLen
// + kCounterLen are built on them. The limit is the first value that needs an eighth digit.
constexpr int kPrefixLen = 2;
constexpr int kCounterLen = 7;
constexpr int kDocNumberLen = 12;
constexpr long kCounterLimit = 10000000;

// Types whose documents post nothing to the ledger from their own form.
const char* const kTypesWithoutPosting[] = {"PO", "SO", "QT", "BS", "BR", "DP", "GL"};

// Module keys of the ledger's rights, most particular first (code page 874:
// the ledger's first book module, the ledger, the whole system).
const char* const kLedgerRightsKeys[] = {"\xba\xd1\xad\xaa\xd5" "1", "\xba\xd1\xad\xaa\xd5",
                                         "\xb7\xd8\xa1\xc3\xd0\xba\xba"};

// Null until SetModuleRightsReader is called, and shared by the whole process. While it is null
// mayPost answers yes.
ModuleRightsReader g_rights_reader = nullptr;

bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// An ISRUN already open is taken as it stands, so the record the caller has positioned stays
// current for NextRunningNumber.
DATA4* runTable(CQVData* db) {
  DATA4* d = code4data(&db->cb4, "ISRUN");
  return d != nullptr ? d : UseISRUN(*db);
}

// The tag of the table named so (any case), without raising the engine's
// missing-tag error.
TAG4* findTag(DATA4* d, const char* name) {
  // Passing null to d4tagNext starts at the first tag; a null result ends the walk.
  for (TAG4* t = d4tagNext(d, nullptr); t != nullptr; t = d4tagNext(d, t))
    if (strcasecmp(t4alias(t), name) == 0) return t;
  return nullptr;
}

// Another record than the one being edited holds the number on the tag.
bool isDuplicate(DATA4* d, TAG4* tag, const char* number, bool editing) {
  // Brings the tag up to date with what other users have written to the index, so that a number
  // they have just saved is found.
  t4versionCheck(tag, 0, 0);
  char key[kDocNumberLen + 1];
  CopyPadded(key, number, kDocNumberLen);
  key[kDocNumberLen] = 0;
  // The search runs on the tag alone, so the record being edited stays current and can be compared
  // with the key's record below.
  if (tfile4seek(tag, key, kDocNumberLen) != 0) return false;
  if (editing && tfile4recNo(tag) == d4recNo(d)) return false;
  ShowLibErrorBox(kLibMsgDuplicateKey, key);
  return true;
}

// Whether the user may post through the journal book with this prefix: the
// first rights record found decides; none leaves posting on.
bool mayPost(const char* bookPrefix) {
  if (g_rights_reader == nullptr) return true;
  for (const char* key : kLedgerRightsKeys) {
    char rights[8] = {};
    // A nonzero result moves on to the next, more general key. Once a record is found its second
    // byte settles the matter, even when a wider key would answer differently.
    if (g_rights_reader(key, SessionUserId(), rights, bookPrefix) == 0) return rights[1] != 0;
  }
  return true;
}

}  // namespace

void SetModuleRightsReader(ModuleRightsReader reader) { g_rights_reader = reader; }

// Leaves ISRUN on the record found and on the tag used, which NextRunningNumber and the settings
// code build on. A caller that needs its old place must keep it, as PaymentNumberOfType and
// GiveBackRunningNumber do.
int SeekRunningNumber(CQVData* db, const char* docType, const char* module) {
  if (db == nullptr || docType == nullptr) return -1;
  DATA4* d = module == nullptr ? SelectISRUN2(*db) : SelectISRUN4(*db);
  if (d == nullptr || error4code(&db->cb4) != 0) return -1;
  char key[2 * kPrefixLen + 1] = {};
  if (module == nullptr) {
    // The precision cuts longer text to two characters, so the key fits its five bytes.
    std::snprintf(key, sizeof key, "%.2s", docType);
  } else {
    std::snprintf(key, sizeof key, "%.2s%.2s", module, docType);
  }
  if (d4seek(d, key) == 0) return 0;
  // A failed d4seek can stop on the next greater key. Blanking the buffer keeps another type's
  // set-up from being read as this one's.
  d4blank(d);
  return -1;
}

// With type "CA" and a record for "CH", typed "CH0000012" becomes "CA0000012" and blanks. Typed
// "1234567" has no record for "12" and becomes "CA1234567" and blanks.
std::string PaymentNumberOfType(CQVData* db, const char* module, const std::string& type, const std::string& typed) {
  const std::string code = PadText(type, 2);
  const std::string front = PadText(typed.substr(0, 2), 2);
  bool typeInFront = IsBlank(front);
  if (!typeInFront) {
    if (DATA4* run = UseISRUN(*db)) {
      // Puts the table back on its record and tag when the block ends, after the search has moved
      // both.
      TablePlace kept(run);
      typeInFront = SeekRunningNumber(db, front.c_str(), module) == 0;
    }
  }
  std::string number = PadText(typeInFront ? typed : code + typed, 12);
  // Replaces a typed or blank code. Where the code was put in front already, this changes nothing.
  number.replace(0, 2, code);
  return number;
}

// The search moves ISRUN to the series' record and does not put it back, so a caller must not
// count on its earlier position.
SeriesVatDefault SeriesVatDefaults(CQVData* db, const char* docType) {
  SeriesVatDefault out;
  if (SeekRunningNumber(db, docType, nullptr) == 0) {
    DATA4* run = db->ISRUN_data;
    const char type = f4ptr(d4field(run, "FLGVAT"))[0];
    // A blank type means the series has no setting of its own; its rate is then ignored too, so
    // type and rate come from the same source.
    if (type != ' ' && type != '\0') {
      out.type = type;
      out.rate = f4double(d4field(run, "VATRAT"));
      return out;
    }
  }
  out.type = Company().priceType[0] != '\0' ? Company().priceType[0] : ' ';
  out.rate = std::atof(Company().vatRateText);
  return out;
}

// The result is the reverse of SeekRunningNumber's: 1 means found. It moves the same ISRUN table,
// so the document type's record is no longer current afterwards.
int SeekBookRunningNumber(CQVData* db, const char* modulePrefix, const char* book) {
  if (db == nullptr || modulePrefix == nullptr || book == nullptr) return 0;
  DATA4* d = SelectISRUN3(*db);
  if (d == nullptr || error4code(&db->cb4) != 0) return 0;
  char key[2 * kPrefixLen + 1] = {};
  std::snprintf(key, sizeof key, "%.2s%.2s", modulePrefix, book);
  if (SeekDbf(d, key) == 0) return 1;
  d4blank(d);
  return 0;
}

// The caller must have made the series' record current first. With prefix "IV" and counter
// "0000041", the number is "IV0000041" with three blanks, and the record goes on to "0000042".
int NextRunningNumber(CQVData* db, char* number) {
  if (db == nullptr || number == nullptr) return -1;
  DATA4* d = runTable(db);
  if (d == nullptr) return -1;
  int rc = LockRecord(d, 0);
  if (rc != 0) {
    d4unlock(d);
    return rc;
  }
  // What another user wrote before our lock counts.
  long rec = d4recNo(d);
  // Reading the record again has to follow the lock; a counter read before it could already have
  // been issued elsewhere.
  d4go(d, rec);
  ISRUN_FLD* f = GetFldISRUN(*db);

  char prefix[kPrefixLen + 1];
  CopyPadded(prefix, f4ptr(f->prefix), kPrefixLen);
  char counter[kCounterLen + 1];
  CopyPadded(counter, f4ptr(f->docnum), kCounterLen);
  counter[kCounterLen] = 0;
  // The number is filled before the counter is written, so the caller may use it only when the
  // result is 0.
  std::memcpy(number, prefix, kPrefixLen);
  std::memcpy(number + kPrefixLen, counter, kCounterLen);
  std::memcpy(number + kPrefixLen + kCounterLen, "   ", 3);

  long next = std::strtol(counter, nullptr, 10) + 1;
  // 9999999 is still issued; the message is shown and the counter then restarts at "0000001".
  if (next >= kCounterLimit) {
    ShowErrorBox(kMsgCounterOverflow);
    next = 1;
  }
  char text[24];
  std::snprintf(text, sizeof text, "%0*ld", kCounterLen, next);
  f4assign(f->docnum, text);
  // The write comes before the unlock so that the next user reads the new counter. A positive
  // result is turned into -1, while a negative one is passed on.
  rc = d4write(d, rec, 0);
  d4unlock(d);
  // A counter not written must not hand out its number twice.
  return rc == 0 ? 0 : (rc < 0 ? rc : -1);
}

// With the counter at 0000042, number "IV0000041" sets it back to 0000041; with the counter at
// 0000043 it is kept. After a restart from 9999999 the counter is 1, not 10000000, so that number
// is kept too.
int GiveBackRunningNumber(CQVData* db, const char* docType, const char* number) {
  if (db == nullptr || number == nullptr) return 0;
  DATA4* d = runTable(db);
  if (d == nullptr) return 0;
  // Record and tag are noted before the search below changes both.
  const long saved = d4recNo(d);
  TAG4* tag = d4tagSelected(d);
  int given = 0;
  if (SeekRunningNumber(db, docType, nullptr) == 0) {
    const long rec = d4recNo(d);
    if (LockRecord(d, 0) == 0) {
      // Read again under the lock, so the comparison uses the counter as it is now and not as the
      // search found it.
      d4go(d, rec);
      ISRUN_FLD* f = GetFldISRUN(*db);
      char counter[kCounterLen + 1];
      CopyPadded(counter, f4ptr(f->docnum), kCounterLen);
      counter[kCounterLen] = 0;
      char issued[kCounterLen + 1];
      std::memcpy(issued, number + kPrefixLen, kCounterLen);
      issued[kCounterLen] = 0;
      char* end = nullptr;
      // The end pointer must reach the last of the seven characters, which refuses the placeholder
      // of an unsaved document and other text that is not a number.
      const long n = std::strtol(issued, &end, 10);
      // Only the last number issued comes back: a later one is someone's.
      if (std::memcmp(f4ptr(f->prefix), number, kPrefixLen) == 0 && end == issued + kCounterLen && n > 0 &&
          std::strtol(counter, nullptr, 10) == n + 1) {
        f4assign(f->docnum, issued);
        given = d4write(d, rec, 0) == 0 ? 1 : 0;
      }
      d4unlock(d);
    }
  }
  d4tagSelect(d, tag);
  // A saved position outside the table's records, such as end of file, is not gone to.
  if (saved >= 1 && saved <= d4recCount(d)) d4go(d, saved);
  return given;
}

// recNo is a physical record number, so the selected tag plays no part in choosing the counter.
int NextRunningNumberAt(CQVData* db, char* number, long recNo) {
  if (db == nullptr) return -1;
  DATA4* d = runTable(db);
  if (d == nullptr) return -1;
  bool wasEof = d4eof(d) != 0;
  long saved = d4recNo(d);
  int rc = d4go(d, recNo);
  if (rc == 0) rc = NextRunningNumber(db, number);
  // End of file and an unset position have no record to return to, so the table is left at end of
  // file.
  if (wasEof || saved < 1) {
    d4goEof(d);
  } else {
    d4go(d, saved);
  }
  return rc;
}

int NextSupplierCode(CQVData* db, char* code) {
  // The number goes through a local buffer, so code stays untouched when none is issued. The
  // twelve characters copied carry no closing zero.
  char number[kDocNumberLen];
  int rc = NextRunningNumberAt(db, number, 1);
  if (rc == 0 && code != nullptr) std::memcpy(code, number, kDocNumberLen);
  return rc;
}

int NextCustomerCode(CQVData* db, char* code) {
  char number[kDocNumberLen];
  int rc = NextRunningNumberAt(db, number, 2);
  if (rc == 0 && code != nullptr) std::memcpy(code, number, kDocNumberLen);
  return rc;
}

// The fields in f read whichever ISRUN record is current, so the order of searches matters: the
// type's record, then its book's, then the type's again before the rest is copied.
void LoadRunningNumberSettings(const char* docType, CQVData* db, RunningNumberSettings* settings) {
  if (settings == nullptr || SeekRunningNumber(db, docType, nullptr) != 0) return;
  ISRUN_FLD* f = GetFldISRUN(*db);
  char type[kPrefixLen + 1];
  std::snprintf(type, sizeof type, "%.2s", docType);

  // For the types in the list postsToLedger is not written and keeps the value the caller gave it.
  bool posts = true;
  for (const char* t : kTypesWithoutPosting)
    if (std::strncmp(type, t, kPrefixLen) == 0) posts = false;
  if (posts) {
    // The QP and ZR series post through the company's own books.
    if (std::strcmp(type, "QP") == 0) f4assign(f->jnltyp, Company().journalBooks[6]);
    if (std::strcmp(type, "ZR") == 0) f4assign(f->jnltyp, Company().journalBooks[13]);
    char book[kPrefixLen + 1];
    // The book code is copied out before the next search, which replaces the buffer it lies in.
    CopyPadded(book, f4ptr(f->jnltyp), kPrefixLen);
    book[kPrefixLen] = 0;

    settings->postsToLedger = 0;
    // The result can be ignored: a book not found leaves the buffer blank, so the prefix test
    // below catches both a missing book and one without a prefix.
    SeekBookRunningNumber(db, "GL", book);
    if (IsBlankField(f->prefix)) {
      ShowErrorBox(kMsgBookWithoutPrefix, type);
    } else {
      char bookPrefix[kPrefixLen + 1];
      CopyPadded(bookPrefix, f4ptr(f->prefix), kPrefixLen);
      bookPrefix[kPrefixLen] = 0;
      settings->postsToLedger = mayPost(bookPrefix) ? 1 : 0;
    }
    // Returns to the type's record; otherwise the department, prefix and description would be the
    // book's.
    if (SeekRunningNumber(db, docType, nullptr) != 0) return;
  }

  CopyPadded(settings->department, f4ptr(f->depcod), sizeof settings->department - 1);
  settings->department[sizeof settings->department - 1] = 0;
  CopyPadded(settings->docType, f4ptr(f->doctyp), kPrefixLen);
  settings->docType[kPrefixLen] = 0;
  CopyPadded(settings->prefix, f4ptr(f->prefix), kPrefixLen);
  settings->prefix[kPrefixLen] = 0;
  FIELD4* description = SessionLanguage() == 'E' ? f->posdes2 : f->posdes;
  // The field's width is cut to the 50 characters the settings can hold, leaving room for the
  // zero.
  int width = f4len(description) < static_cast<int>(sizeof settings->description) - 1
                  ? f4len(description)
                  : static_cast<int>(sizeof settings->description) - 1;
  std::memcpy(settings->description, f4ptr(description), static_cast<size_t>(width));
  settings->description[width] = 0;
  // 'Y' switches it on and a blank takes the company's default; other characters switch it off.
  char flag = *f4ptr(f->vat_initem);
  settings->lineVatFromItem = flag == 'Y' || (flag == ' ' && Company().lineVatFromItem) ? 1 : 0;
}

// "IV41" becomes "IV0000041" with three blanks. A text with a letter among the seven characters is
// left as typed, and so is one shorter than the prefix.
void NormalizeDocNumber(char* number) {
  if (number == nullptr || number[0] == 0 || number[1] == 0) return;
  char* counter = number + kPrefixLen;
  bool early = false;
  int scanned = 0;
  for (; scanned < kCounterLen; ++scanned) {
    unsigned char c = static_cast<unsigned char>(counter[scanned]);
    if (c == 0) {
      early = true;
      break;
    }
    if (!isDigit(c) && c != ' ' && c != 0xA0) return;
  }
  // The value: leading blanks, then digits up to the first other character.
  long value = 0;
  int i = 0;
  while (i < scanned && counter[i] == ' ') ++i;
  while (i < scanned && isDigit(static_cast<unsigned char>(counter[i]))) value = value * 10 + (counter[i++] - '0');
  // Seven digits at most were read, so the value stays below kCounterLimit and prints as exactly
  // seven characters.
  char digits[24];
  std::snprintf(digits, sizeof digits, "%0*ld", kCounterLen, value);
  std::memcpy(counter, digits, kCounterLen);
  // A text that ended early has nothing valid after its zero, so the last three places are
  // blanked; otherwise they stay as typed.
  if (early) std::memcpy(number + kPrefixLen + kCounterLen, "   ", 3);
  number[kDocNumberLen] = 0;
}

int ValidateDocNumber(char* number, const DocNumberField& field, const char* prefix) {
  if (number == nullptr) return 0;
  char tagName[33] = {};
  int automatic = 0;
  // "TAG1, 1" gives the name "TAG1" and 1. Without a second part automatic stays 0. The width of
  // 32 leaves room for the zero in tagName.
  if (field.argument != nullptr) std::sscanf(field.argument, "%32[^, ]%*[ ,]%d", tagName, &automatic);

  if (prefix != nullptr) {
    // Measured before the prefix is copied, which may overwrite the closing zero: "A" has length 1
    // and must end after the second character.
    size_t len = std::strlen(number);
    std::memcpy(number, prefix, kPrefixLen);
    // A text shorter than the prefix now ends after it.
    if (len < kPrefixLen) number[kPrefixLen] = 0;
  }
  if (IsBlankText(number + kPrefixLen, kDocNumberLen - kPrefixLen)) {
    // Only a new document may take the placeholder; the real number is not issued here.
    if (field.formMode == 1 && automatic != 0) {
      char rest[kDocNumberLen - kPrefixLen + 1];
      CopyPadded(rest, kNewDocNumber, kDocNumberLen - kPrefixLen);
      std::memcpy(number + kPrefixLen, rest, kDocNumberLen - kPrefixLen);
      number[kDocNumberLen] = 0;
      return 1;
    }
    ShowErrorBox(kMsgNumberRequired);
    return 0;
  }
  // A placeholder is accepted before the duplicate check, since several unsaved documents may
  // carry the same one.
  if (std::strncmp(number + kPrefixLen, kNewDocNumber, std::strlen(kNewDocNumber)) == 0) return 1;

  // Normalising comes before the search, so "IV41" is compared in the full form "IV0000041".
  NormalizeDocNumber(number);
  TAG4* tag = field.table != nullptr ? findTag(field.table, tagName) : nullptr;
  if (tag == nullptr) {
    ShowErrorBox(kMsgNoSuchTag, tagName);
    return 0;
  }
  // While editing, finding the document's own record does not count as a duplicate.
  return isDuplicate(field.table, tag, number, field.formMode == 2) ? 0 : 1;
}
