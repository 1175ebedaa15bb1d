// The running-number series (ISRUN) as the set-up edits them: the prefix
// check, the add, edit and delete rules, and writes that never set back a
// counter that documents are issuing from. Also the journal-book and
// account-set rules that live on the same tables.
#pragma once

#include <string>

struct CQVData;
struct DATA4;

constexpr int kMsgPrefixSlash = 319;
constexpr int kMsgSubScreenMissing = 632;
constexpr int kMsgAddOnCounter = 2011;
constexpr int kMsgAddOnBlankType = 2021;
constexpr int kMsgCodeBlank = 1015;
constexpr int kMsgBookInUse = 1024;
constexpr int kMsgNewCodeExists = 4;
constexpr int kMsgMustBeAboveZero = 13;
constexpr int kLibMsgPrefixInUse = 1029;
constexpr int kLibMsgNoSecondHandle = 5016;

// Whether a typed prefix may be stored on the series being edited
// (editingRec, 0 while adding): "FA" silently no; a slash or backslash 319;
// held by another series 1029 with "%.2s - %s" of the prefix and its name,
// except the shared "QP" of the QP series and the payment method. 1
// accepted, 0 refused (the message shown).
int CheckSeriesPrefix(CQVData* db, const char* text, long editingRec);
// The prefix validator: blank refused; two 0xF9 characters accepted on a
// code counter (blank type); else CheckSeriesPrefix.
int ValidateSeriesPrefix(CQVData* db, const char* type, const char* text, long editingRec);
// The prefix may be typed while adding, later only on status 'Y' or 'T'.
bool SeriesPrefixEditable(bool adding, char status);
// The next-number field: a number above zero (13), stored as 7 digits.
// 1 and the stored text in out, or 0.
int FillSeriesNumber(const char* text, std::string* out);
// 0 when the series may be deleted, -1 when not: status 'F' or 'N' unless
// both type and prefix are blank.
int SeriesDeleteRule(const char* type, const char* prefix, char status);
// Adding is modelled on the current row; a code counter refuses it (2011
// on a 0xF9 prefix, else 2021). 0 allowed, else the message.
int SeriesAddRefusal(const char* type, const char* prefix);

// The set-up sub-screen of a series and the dialog template of its type:
// "ISRUNGL.G" on 7167 for a journal book, else "ISRUN.G" on the type's
// layout (7151 for a code counter, 7150 for a type without a layout of its
// own: name, prefix and number).
struct SeriesScreen {
  const char* file;
  int layout;
};
SeriesScreen SeriesSetupScreen(const char* type, const char* prefix);
// Blanks in ISRUN's buffer the accounts the series' type takes from
// elsewhere (the postings read them from the methods, banks or items).
void ClearSeriesAccountsFromElsewhere(DATA4* series, bool perpetual);

// Holds the current series from its sub-screen to its write: the record is
// locked and read again, so a document issuing from it waits and the
// screen shows the counter as it is. 0, or the lock's refusal.
int BeginSeriesEdit(CQVData* db);
// Writes the held series (write) or only lets it go; 0, or the engine's
// error (nothing written).
int EndSeriesEdit(CQVData* db, bool write);
// Appends ISRUN's buffer as a new series, its prefix checked again under
// the append lock. 0 appended; -1 refused or failed (nothing written).
int AppendSeries(CQVData* db);

// Journal books ("GL" series, ISRUN3 = type + code).
// The book code of a new row: blank 1015; an existing book the duplicate
// message. 1 accepted.
int ValidateBookCode(CQVData* db, const char* code, bool editing);
// A book any voucher uses (GLJNL, fourth tag) cannot be deleted: 1024, -1.
int BookDeleteRule(CQVData* db, const char* code);
// The new code of a book code change: not blank (silent), not an existing
// book (message 4 with the code). 1 accepted.
int ValidateNewBookCode(CQVData* db, const char* code);

// Account sets (ISACC, kind 'S' or 'F').
// The new code of an account-set change: not blank in its first four
// characters, not an existing set of the kind (message 4). 1 accepted.
int ValidateNewAccountSetCode(CQVData* db, char kind, const char* code);
// Deletes the sets whose kind is blank, each under its lock after a
// re-read. The number deleted, or -1 when one could not be.
int RemoveBlankKindSets(CQVData* db);
