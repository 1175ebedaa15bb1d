// The code table ISTAB: small typed codes (units, departments, locations,
// customer types, cheque statuses, standard messages...) with two pairs of
// Thai and English texts. The shared callbacks that pick a code from it,
// check a typed code, copy a code's text into a parameter field, and the
// routines behind them. Field numbers are 0-based positions: 0 type, 1 code,
// 2 first Thai text, 3 first English text, 4 second Thai text, 5 second
// English text, 7 a number (a unit's factor), 9 the work byte with the
// width of the field that opened a code list.
//
// A callback's argument starts with the type (two characters); from its
// fourth character on it may name a flag and a parameter field (ISFLD) that
// receives the code's text (flag 0 the first text, else the second), and for
// "v_qutab" also a table alias and a field of that table for the unit factor.
#pragma once

#include <string>

#include "forms/callbacks.h"

struct CQVData;
struct DATA4;

// 4 for the types "21", "22", "40", "50", "55", "60" and "61", else 2.
int GetCodeWidth(const char* type);
// The width kept in ISTAB's work byte (field 9): a digit, else the byte.
int CodeKindWidth(DATA4* codes);
void SetCodeKindWidth(DATA4* codes, int width);

// 0 found (ISTAB on the record), -1 not found (the buffer blank) or an
// engine error. ISTAB is opened when needed; its selected tag is kept.
int SeekCodeEntry(CQVData* db, const char* type, const char* code);
// The second pair's text (Thai or English by the user's language), cut at
// cut characters when 0 < cut < the field's width, else trimmed of trailing
// blanks; blank for a code not on file. Valid until the next read of it.
std::string GetCodeText(CQVData* db, const char* type, const char* code, int cut);
// The first pair's text, cut the same way (not trimmed otherwise).
std::string GetCodeText2(CQVData* db, const char* type, const char* code, int cut);
// The same with the language given: 'E' English, else Thai.
std::string GetCodeTextIn(CQVData* db, const char* type, const char* code, int cut, char language, bool second);
std::string GetDepartmentName(CQVData* db, const char* code);
std::string GetDepartmentName2(CQVData* db, const char* code);
// On ISTAB's department tag: 0 found, -1 not found (buffer blank) or error.
int SeekDepartmentCode(CQVData* db, const char* code);
// Adds the cancelled-cheque status (type "02", code "22") when it is
// missing. 0, or -1 when it could not be added (the engine said why).
int EnsureVoidChequeStatus(CQVData* db);

// Appends the entry in ISTAB's buffer as a new code: the work byte blanked,
// then, under the append lock (waited for), its type and code looked for
// again, since another user may have added the same code meanwhile (LIB
// 1029, -1). 0 appended; -1 refused, nothing written.
int AppendCodeEntry(CQVData* db);

// The list named by lookup for the field, filtered to the argument's type;
// 1 when a code was chosen (it is in call.text).
int RunCodeTableList(const char* lookup, CallbackCall& call);
// 1 when the typed code is on file or was chosen from the list (null: no list).
int CheckCodeInTable(CallbackCall& call, const char* lookup);
// v_tab with the type given instead of the argument's.
int CheckCodeOfType(CallbackCall& call, const char* type);

// The family: the code-table lists, validators and "w_tab".
extern const CallbackEntry kCodeTableCallbacks[];
