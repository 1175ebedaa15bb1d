// The running-number series, journal books and account sets as the set-up
// edits them.
#include "setup/series.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/messages.h"
#include "base/textutil.h"
#include "data/qvdata.h"
#include "data/recordlock.h"
#include "engine/xbase.h"
#include "forms/sharedcallbacks.h"
#include "qvtable_gljnl.h"
#include "qvtable_isacc.h"
#include "qvtable_isrun.h"
#include "setup/setuprules.h"

namespace {

// Holds the rules and record steps for editing number series and books in ISRUN and account sets
// in ISACC. The checks test a prefix, number or code before it is stored, mostly returning 1 to
// accept and 0 to refuse. BeginSeriesEdit locks the current series and EndSeriesEdit writes or
// drops the change and unlocks, so the two belong together. AppendSeries checks the prefix again
// under the append lock. They share the ISRUN handle, its record buffer and the database error
// code, which is cleared after a failure.
constexpr char kCounterMark = '\xF9';

// Looks at no more than n characters and stops at the terminator, so an empty string counts as
// blank. The pointer must not be null.
bool Blank(const char* text, size_t n) {
  for (size_t i = 0; i < n && text[i] != 0; ++i)
    if (text[i] != ' ') return false;
  return true;
}

// Takes the handle already open, so that position and record buffer are the ones the screen is
// working on.
DATA4* Series(CQVData* db) {
  DATA4* d = code4data(&db->cb4, "ISRUN");
  return d != nullptr ? d : UseISRUN(*db);
}

}  // namespace

// Returns 1 when the prefix is free or held only by editingRec. The search runs on a clone, so the
// record being edited and its buffer are not moved.
int CheckSeriesPrefix(CQVData* db, const char* text, long editingRec) {
  // Short input is filled with blanks to the key's two characters: "A" is sought as "A" and a
  // blank.
  char prefix[3] = {' ', ' ', 0};
  for (int i = 0; i < 2 && text != nullptr && text[i] != 0; ++i) prefix[i] = text[i];
  if (std::strncmp(prefix, "FA", 2) == 0) return 0;
  if (std::strpbrk(prefix, "\\/") != nullptr) {
    ShowErrorBox(kMsgPrefixSlash);
    return 0;
  }
  DATA4* base = Series(db);
  if (base == nullptr) return 0;
  DATA4* other = d4openClone(base);
  if (other == nullptr) {
    // An error left set would make later database calls fail at once, so it is cleared before the
    // message.
    error4set(&db->cb4, 0);
    ShowLibErrorBox(kLibMsgNoSecondHandle, d4alias(base));
    return 0;
  }
  int accepted = 1;
  d4tagSelect(other, d4tag(other, "ISRUN2"));
  if (d4seekN(other, prefix, 2) == 0) {
    const long holder = d4recNo(other);
    if (holder != editingRec) {
      accepted = 0;
      // The cash-payment series and the payment method share "QP".
      if (std::strncmp(prefix, "QP", 2) == 0 && FieldBytes(d4field(other, "DOCTYP")) == "QP") {
        // "QP" may be held once by type "QP" and once by type "ZP". If the first holder is "QP", a
        // new "ZP" passes; if the next record is already such a "ZP" and not the one being edited,
        // the prefix is refused.
        accepted = 1;
        if (d4skip(other, 1) == 0 && !d4eof(other) && FieldBytes(d4field(other, "PREFIX")) == "QP" &&
            FieldBytes(d4field(other, "DOCTYP")) == "ZP" && d4recNo(other) != editingRec)
          accepted = 0;
        // Back to the first holder, whose description goes into the message.
        d4go(other, holder);
      }
      if (accepted == 0) {
        char arg[80];
        std::snprintf(arg, sizeof arg, "%.2s - %s", prefix, FieldTrimmed(d4field(other, "POSDES")).c_str());
        ShowLibErrorBox(kLibMsgPrefixInUse, arg);
      }
    }
  }
  d4close(other);
  if (error4code(&db->cb4) < 0) error4set(&db->cb4, 0);
  return accepted;
}

// A blank prefix is refused without a message. Counters, with a blank type and both characters F9,
// skip the duplicate check because they share that mark.
int ValidateSeriesPrefix(CQVData* db, const char* type, const char* text, long editingRec) {
  if (text == nullptr || Blank(text, 2)) return 0;
  if (type != nullptr && Blank(type, 2) && text[0] == kCounterMark && text[1] == kCounterMark) return 1;
  return CheckSeriesPrefix(db, text, editingRec);
}

bool SeriesPrefixEditable(bool adding, char status) { return adding || status == 'Y' || status == 'T'; }

// Writes the number with seven digits: "42" becomes "0000042". Trailing blanks are allowed, "4x"
// is refused, and so are 0 and 10000000, which needs eight digits. A refusal leaves out unchanged.
int FillSeriesNumber(const char* text, std::string* out) {
  char* end = nullptr;
  const long n = text != nullptr ? std::strtol(text, &end, 10) : 0;
  bool digits = end != nullptr && end != text;
  for (const char* p = end; digits && p != nullptr && *p != 0; ++p)
    if (*p != ' ') digits = false;
  if (!digits || n <= 0 || n > 9999999) {
    ShowErrorBox(kMsgMustBeAboveZero);
    return 0;
  }
  char buf[16];
  std::snprintf(buf, sizeof buf, "%07ld", n);
  *out = buf;
  return 1;
}

// With status F or N only a series whose type and prefix are both blank gets 0; one of type "IV"
// gets -1. Other statuses give 0.
int SeriesDeleteRule(const char* type, const char* prefix, char status) {
  if (status != 'F' && status != 'N') return 0;
  return Blank(type, 2) && Blank(prefix, 2) ? 0 : -1;
}

// Gives the number of the message for the caller to show, or 0 when a series can be added.
int SeriesAddRefusal(const char* type, const char* prefix) {
  if (!Blank(type, 2)) return 0;
  return prefix != nullptr && prefix[0] == kCounterMark ? kMsgAddOnCounter : kMsgAddOnBlankType;
}

// Compares two characters of the type: "IV" gives ISRUN.G with layout 7138. A type not in the
// table falls back to 7150; a blank one does too unless its prefix starts with the counter mark.
SeriesScreen SeriesSetupScreen(const char* type, const char* prefix) {
  static constexpr struct {
    char type[3];
    int layout;
  } kLayouts[] = {
      {"AE", 7119}, {"AI", 7120}, {"HP", 7121}, {"RR", 7122}, {"OE", 7123}, {"BD", 7124}, {"BQ", 7125},
      {"BR", 7126}, {"BS", 7127}, {"BT", 7128}, {"BU", 7129}, {"BV", 7130}, {"BW", 7131}, {"CA", 7132},
      {"CN", 7133}, {"CP", 7134}, {"DN", 7135}, {"DR", 7136}, {"HS", 7137}, {"IV", 7138}, {"JU", 7139},
      {"OI", 7140}, {"OU", 7141}, {"PO", 7142}, {"PS", 7143}, {"QP", 7144}, {"QT", 7145}, {"RE", 7146},
      {"RL", 7197}, {"SO", 7148}, {"VR", 7149}, {"DP", 7150},
  };
  if (type != nullptr && std::strncmp(type, "GL", 2) == 0) return {"ISRUNGL.G", 7167};
  if (type == nullptr || Blank(type, 2))
    return {"ISRUN.G", prefix != nullptr && prefix[0] == kCounterMark ? 7151 : 7150};
  for (const auto& row : kLayouts)
    if (std::strncmp(row.type, type, 2) == 0) return {"ISRUN.G", row.layout};
  return {"ISRUN.G", 7150};
}

// Empties those of ACCNUM01 to ACCNUM12 that the rule names; n = 3 gives "ACCNUM03". Only the
// buffer changes, so the caller still has to write the record.
void ClearSeriesAccountsFromElsewhere(DATA4* series, bool perpetual) {
  if (series == nullptr) return;
  const std::string type = FieldBytes(d4field(series, "DOCTYP"));
  for (int n = 1; n <= 12; ++n) {
    if (!SeriesAccountFromElsewhere(type.c_str(), n, perpetual)) continue;
    char name[16];
    std::snprintf(name, sizeof name, "ACCNUM%02d", n);
    if (FIELD4* f = d4field(series, name)) f4assign(f, "");
  }
}

// On 0 the record stays locked until EndSeriesEdit; any other result means no edit has begun. The
// record is read again only after the lock, when no one else can change it.
int BeginSeriesEdit(CQVData* db) {
  DATA4* d = Series(db);
  if (d == nullptr || d4recNo(d) < 1) return -1;
  const long rec = d4recNo(d);
  const int rc = LockRecord(d, 0);
  if (rc != 0) {
    d4unlock(d);
    return rc;
  }
  // What issuing documents wrote meanwhile is what the screen shows.
  d4go(d, rec);
  return 0;
}

int EndSeriesEdit(CQVData* db, bool write) {
  DATA4* d = Series(db);
  if (d == nullptr) return -1;
  int rc = 0;
  if (write) {
    rc = d4write(d, d4recNo(d), 0);
    if (rc != 0) {
      // Drops the changed mark, or the next move in the table would try to write the refused
      // buffer again.
      d4changed(d, 0);
      error4set(&db->cb4, 0);
    }
  } else {
    d4changed(d, 0);
    d4go(d, d4recNo(d));
  }
  d4unlock(d);
  return rc;
}

int AppendSeries(CQVData* db) {
  DATA4* d = Series(db);
  if (d == nullptr) return -1;
  // Locking and checking may overwrite the record buffer, so the entry is kept here and copied
  // back after each of them.
  const std::string entry(d4record(d), static_cast<size_t>(d4recWidth(d)));
  if (LockRecord(d, 1) != 0) {
    d4unlockAppend(d);
    return -1;
  }
  std::memcpy(d4record(d), entry.data(), entry.size());
  const ISRUN_FLD* run = GetFldISRUN(*db);
  const std::string type = FieldBytes(run->doctyp);
  const std::string prefix = FieldBytes(run->prefix);
  // Another user may have taken the prefix since it was typed.
  const bool counter = Blank(type.c_str(), 2) && prefix[0] == kCounterMark && prefix[1] == kCounterMark;
  // Done under the append lock, so no other user can add the same prefix between check and append.
  // Record 0 makes every holder count as a clash.
  if (!counter && CheckSeriesPrefix(db, prefix.c_str(), 0) == 0) {
    d4unlockAppend(d);
    std::memcpy(d4record(d), entry.data(), entry.size());
    return -1;
  }
  std::memcpy(d4record(d), entry.data(), entry.size());
  const int rc = d4append(d);
  d4unlockAppend(d);
  if (rc != 0) {
    error4set(&db->cb4, 0);
    return -1;
  }
  return 0;
}

// A book is a series of type "GL", so the code is looked up behind those letters: "CB" as "GLCB".
// While editing, the code is already on file and would only find itself.
int ValidateBookCode(CQVData* db, const char* code, bool editing) {
  if (editing) return 1;
  if (code == nullptr || Blank(code, 2)) {
    ShowErrorBox(kMsgCodeBlank);
    return 0;
  }
  DATA4* d = Series(db);
  if (d == nullptr) return 0;
  return CheckDuplicateKey(nullptr, code, 2, nullptr, d4tag(d, "ISRUN3"), "GL", 2, 0) ? 0 : 1;
}

int BookDeleteRule(CQVData* db, const char* code) {
  DATA4* d = UseGLJNL(*db);
  if (d == nullptr) return -1;
  TAG4* tag = d4tag(d, "GLJNL4");
  if (tag == nullptr) return -1;
  char key[3] = {' ', ' ', 0};
  for (int i = 0; i < 2 && code != nullptr && code[i] != 0; ++i) key[i] = code[i];
  // Brings the index up to date first, so that entries other users have just posted are found. The
  // seek then works on the tag alone and leaves the GLJNL record where it is.
  t4versionCheck(tag, 0, 0);
  const int rc = tfile4seek(tag, key, 2);
  if (rc == 0) {
    ShowErrorBox(kMsgBookInUse);
    return -1;
  }
  return 0;
}

int ValidateNewBookCode(CQVData* db, const char* code) {
  if (code == nullptr || Blank(code, 2)) return 0;
  DATA4* d = Series(db);
  if (d == nullptr) return 0;
  if (IsDuplicateKey(nullptr, code, 2, nullptr, d4tag(d, "ISRUN3"), "GL", 2, 0, 0)) {
    char arg[8];
    std::snprintf(arg, sizeof arg, "%.2s", code);
    ShowErrorBox(kMsgNewCodeExists, arg);
    return 0;
  }
  return 1;
}

// The kind letter stands before the four characters in the key, so the same code can exist under
// another kind.
int ValidateNewAccountSetCode(CQVData* db, char kind, const char* code) {
  if (code == nullptr || Blank(code, 4)) return 0;
  DATA4* d = UseISACC(*db);
  if (d == nullptr) return 0;
  const char prefix[2] = {kind, 0};
  if (IsDuplicateKey(nullptr, code, 4, nullptr, d4tag(d, "ISACC1"), prefix, 1, 0, 0)) {
    char arg[8];
    std::snprintf(arg, sizeof arg, "%.4s", code);
    ShowErrorBox(kMsgNewCodeExists, arg);
    return 0;
  }
  return 1;
}

// Returns how many sets were deleted, or -1 if some could not be; the others are deleted even
// then.
int RemoveBlankKindSets(CQVData* db) {
  DATA4* d = UseISACC(*db);
  if (d == nullptr) return -1;
  TAG4* saved = d4tagSelected(d);
  // Without a tag the walk follows record numbers, which deleting does not disturb.
  d4tagSelect(d, nullptr);
  const ISACC_FLD* set = GetFldISACC(*db);
  int removed = 0;
  bool failed = false;
  for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) {
    if (d4deleted(d) || FieldBytes(set->settyp) != " ") continue;
    const long rec = d4recNo(d);
    if (LockRecord(d, 0) != 0) {
      failed = true;
      continue;
    }
    // Read again under the lock, as another user may have changed or deleted the set since; the
    // test is repeated for that reason.
    d4go(d, rec);
    if (!d4deleted(d) && FieldBytes(set->settyp) == " ") {
      d4delete(d);
      if (d4write(d, rec, 0) == 0) {
        ++removed;
      } else {
        d4changed(d, 0);
        error4set(&db->cb4, 0);
        failed = true;
      }
    }
    d4unlock(d);
  }
  d4tagSelect(d, saved);
  return failed ? -1 : removed;
}
