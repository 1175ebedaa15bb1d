// Running numbers (table ISRUN): the counters behind document numbers and
// the automatic supplier and customer codes, the set-up of a document type
// for its form, and the normalising and checking of typed document numbers.
// A document number is twelve characters: a two-character prefix, seven
// digits and three blanks.
#pragma once

#include <string>

struct CQVData;
struct DATA4;

// Stands after the prefix of a document not yet saved, blank-padded to ten.
constexpr const char* kNewDocNumber = "**NEW** ";

// 0 when the document type's record is current; -1 when there is none (the
// buffer is then blank) or the engine holds an error. Without a module the
// type's two characters are sought on tag 2, else module + type on tag 4.
int SeekRunningNumber(CQVData* db, const char* docType, const char* module);
// The payment number (12) a line of payment type `type` (a running-number
// record of module, "ZR" received, "ZP" paid) takes from the text typed:
// its first two characters are the type's. Typed with a payment type's
// code in front (its own or another's) or with those two blank, the type
// goes in their place; typed without one, in front of what was typed, so
// that no character of the number is lost (cut to 12). The running-number
// table stays on its record and tag.
std::string PaymentNumberOfType(CQVData* db, const char* module, const std::string& type, const std::string& typed);
// 1 when the record modulePrefix + book (tag 3) exists, else 0 with the
// buffer blank.
int SeekBookRunningNumber(CQVData* db, const char* modulePrefix, const char* book);

// The VAT type and rate a new document of docType starts with: the
// series' own when its type is set, else the company's defaults.
struct SeriesVatDefault {
  char type = ' ';
  double rate = 0;
};
SeriesVatDefault SeriesVatDefaults(CQVData* db, const char* docType);

// Issues the number of the current ISRUN record into number (twelve
// characters, no zero byte) and counts the record on, under its record
// lock. 0, or the lock's result when it was not obtained (nothing issued),
// or the engine's error when the counter could not be written.
int NextRunningNumber(CQVData* db, char* number);
// Takes back number (twelve characters), issued for docType, when it is
// still the last one the series issued, so that the next document gets it
// again: 1 given back, 0 kept (another number came after it, or the
// counter could not be had). The table stays on its record and tag.
int GiveBackRunningNumber(CQVData* db, const char* docType, const char* number);
// The same on record recNo; the current record is restored afterwards.
int NextRunningNumberAt(CQVData* db, char* number, long recNo);
// Records 1 and 2 hold the supplier and the customer code counters.
int NextSupplierCode(CQVData* db, char* code);
int NextCustomerCode(CQVData* db, char* code);

// What a document form keeps of its document type's set-up.
struct RunningNumberSettings {
  char docType[3];
  char prefix[3];
  char description[51];  // in the user's language
  char department[5];    // the record's default department
  int lineVatFromItem;   // the series' switch, or the company's default
  int postsToLedger;     // the journal book exists and the user may post
};
// Reads the current user's eight right bytes for a module key and book
// code: 0 when a rights record exists. The shell sets its rights reader at
// start-up (InstallAuthorizationHooks); with none set every user may post.
using ModuleRightsReader = int (*)(const char* module, const char* userId, char* rights, const char* book);
void SetModuleRightsReader(ModuleRightsReader reader);

// Fills settings from the type's record (left as it was when there is none).
void LoadRunningNumberSettings(const char* docType, CQVData* db, RunningNumberSettings* settings);

// Rewrites the seven characters after the prefix as seven digits when they
// hold only digits, blanks and no-break spaces; number holds 13 bytes and
// ends after its twelfth character.
void NormalizeDocNumber(char* number);

// What the document-number check needs of its form and field.
struct DocNumberField {
  const char* argument;  // "tag name, 1 when new documents may take an automatic number"
  int formMode;          // 1 adding, 2 editing
  DATA4* table;          // the form's current table
};
// The shared check of document-number fields: 1 accepted (number possibly
// rewritten), 0 refused with its message shown.
int ValidateDocNumber(char* number, const DocNumberField& field, const char* prefix);
