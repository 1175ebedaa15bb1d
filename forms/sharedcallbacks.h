// The shared field callbacks of the global screen table: validators and the
// duplicate-key tests every module's validators use, entry checks by the
// form's mode and the grid row's state, pictures and decimals from the
// company settings, and the display callbacks that write derived texts into
// the parameter record. Field numbers are 0-based positions.
#pragma once

#include <string>
#include <string_view>

#include "forms/callbacks.h"

struct CQVData;
struct DATA4;
struct FIELD4;
struct TAG4;
class FormScreen;
struct FieldDesc;

// ---------------------------------------------------------------------------
// Duplicate keys.

// 1 when prefix (prefixLength bytes) + value (blank-padded to width) is on
// the tag, 0 when not. A blank value (by the picture when given, else over
// the width) counts as a duplicate without a message. The tag is first
// brought up to date with other users' changes, then sought on its own: no
// table record moves. With a form and editing set, the entry of the table's
// current record is the record being edited, not a duplicate. With message
// set a duplicate shows LIB 1029 with the value.
int IsDuplicateKey(FormScreen* form, const char* value, int width, const char* picture, TAG4* tag,
                   const char* prefix, int prefixLength, int message, int editing);
// IsDuplicateKey with the message on.
int CheckDuplicateKey(FormScreen* form, const char* value, int width, const char* picture, TAG4* tag,
                      const char* prefix, int prefixLength, int editing);
// 1 when the text is a key of the tag (or empty).
int KeyExists(TAG4* tag, const char* text);
// Validator shape: a grid column's value must not be a key of the grid's
// first key tag behind the prefix that the validator's argument evaluates
// to on the form's table.
int CheckGridKeyUnique(CallbackCall& call);
// The next free line number after the typed one (3 characters, both texts
// get it) among the keys prefix (12 bytes) + number of the line table's
// current tag, looked up on a second handle so the table keeps its place.
// 0 with message 23 when the number is not below "999" or none is free.
int NextFreeLineNumber(char* number, char* copy, DATA4* lines, const char* prefix);

// ---------------------------------------------------------------------------
// Routines for module code and report filters.

// The three characters after the two-character document prefix are "...".
bool IsPlaceholderDocNumber(const char* text);
// The field's first character, upper-cased, is 'Y' or 'T'.
bool IsFieldYes(FIELD4* field);
// 0 when value matches pattern over at most 4 characters ('*' the rest,
// '?' any one character), -1 when not.
int MatchCodePattern(const char* pattern, const char* value);
int MatchFieldPattern(FIELD4* pattern, FIELD4* value);

// 1 when no document of BKTRN carries the cheque number (12 characters) on
// BKTRN's third tag, 0 when one does. The tag is kept. The record buffer
// comes back unless the number was found and keepPosition is 0: then BKTRN
// stays on the found record and a grid column's row is shown again.
int CheckChequeNumberFree(const char* number, FIELD4* field, FormScreen* form, FieldDesc* desc, int keepPosition);

// Validator shape, for stock-code fields with free stock-code entry on: a
// value that is an item's alternative code (ninth tag of the second stock
// handle) becomes that item's code. Characters the Thai keyboard layout
// puts on the number-row keys are first read as that key's English
// character when the layout is Thai. Never refuses.
int ResolveStockCodeByAltTag(CallbackCall& call);
// Whether the keyboard layout is Thai; the widget layer tells. Unset: no.
void SetThaiKeyboardQuery(bool (*query)());
// The number-row characters of the Thai layout as the English layout gives them.
std::string MapThaiNumberRow(std::string text);

// "v_taxid" tells a refusal of the digits (4314) or of the check digit
// (9890) itself only on a field named TAXID, with the record's code and
// the number; elsewhere it marks it for its caller, which names the party.
// The mark of the last check (0: none), cleared by reading it.
int TakeTaxIdRefusalMark();

// A value blank by the field's picture, else over its width.
bool IsBlankFieldValue(const FieldDesc& desc, const std::string& value);

// ---------------------------------------------------------------------------
// Document status texts ("w_status"): 21 characters each, Thai built in,
// English from IS message 710 once the language is English.
const char* DocumentStatusText(char docstat);
// Writes the status text of the form's current record into ISFLD field 61.
int w_status(CallbackCall& call);

// Tokens of a message: split at ';', newlines, carriage returns and tabs,
// blanks inside a token kept.
struct TokenList {
  int number = 0;
  std::string text;  // tokens one after another, each ended by a zero byte
};
int LoadTokenList(TokenList& list, int number);
void FreeTokenList(TokenList& list);

// The families: validators and duplicate tests; entry checks, pictures and
// display callbacks (with the period, discount and VAT-flag checks in
// screen shape).
extern const CallbackEntry kSharedValidatorCallbacks[];
extern const CallbackEntry kSharedEntryCallbacks[];
