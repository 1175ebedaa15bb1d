// Shared validators, duplicate-key tests, entry checks, pictures and display
// callbacks (see sharedcallbacks.h).
#include "forms/sharedcallbacks.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/cp874literal.h"
#include "base/discount.h"
#include "base/messages.h"
#include "base/textutil.h"
#include "data/company.h"
#include "data/periods.h"
#include "data/qvdata.h"
#include "forms/codetable.h"
#include "forms/screendef.h"
#include "shell/modules.h"

namespace {

// The constants marked LIB are shown through ShowLibErrorBox, the rest through ShowErrorBox, so a
// number moved between the groups needs its call changed too. kMsgStatusTexts is no error at all
// but the message LoadTokenList splits into the status texts.
constexpr int kMsgNotBlank = 2642;
constexpr int kMsgNotPositive = 13;
constexpr int kMsgNoSuchThing = 1;
constexpr int kMsgDuplicate = 1029;       // LIB
constexpr int kMsgNoIndexOpen = 1032;     // LIB
constexpr int kMsgNoSecondHandle = 1038;  // LIB
constexpr int kMsgNoFreeLine = 23;
constexpr int kMsgTaxIdDigits = 4314;
constexpr int kMsgTaxIdBlank = 4317;
constexpr int kMsgTaxIdCheckDigit = 9890;  // code, tax ID
constexpr int kMsgCodeBlank = 1015;
constexpr int kMsgStatusTexts = 710;

// The tax-ID check's refusal that it left its caller to tell.
int g_taxIdRefusal = 0;

bool English() { return SessionLanguage() == 'E'; }

// Positions count from 0 here while d4fieldJ counts from 1, hence the added one. A position
// outside the table gives null, which callers must expect.
FIELD4* FieldAt(DATA4* table, int position) {
  if (table == nullptr || position < 0 || position >= d4numFields(table)) return nullptr;
  return d4fieldJ(table, position + 1);
}

// The parameter record's field by 0-based position; null when it has none.
FIELD4* ParameterField(CQVData* db, int position) { return db != nullptr ? FieldAt(db->ISFLD_data, position) : nullptr; }

// f4ptr points into the record buffer, where a field has no terminator, so just one byte is read.
// A missing field reads as 0, which matches none of the letters or digits callers test for.
char FirstChar(FIELD4* f) {
  if (f == nullptr) return 0;
  const char* p = f4ptr(f);
  return p != nullptr ? p[0] : 0;
}

// An engine error of a seek or a second handle is not left set for the
// form's next call.
void ClearEngineError(DATA4* d) {
  // Negative codes are errors; positive ones are ordinary seek results and stay. The code belongs
  // to the CODE4 that tables share, so clearing it through one table also clears what a clone of
  // it raised.
  if (d != nullptr && error4code(d->codeBase) < 0) error4set(d->codeBase, 0);
}

// Answers 1 when the value cannot serve as a new key, being blank or already present, and 0 when
// it is free. The seek key is the prefix followed by the value padded to its width.
int DuplicateOnTable(FormScreen* form, DATA4* table, const char* value, int width, const char* picture, TAG4* tag,
                     const char* prefix, int prefixLength, int message, int editing) {
  // Callers pass a field's width, which a numeric picture such as "-5" makes
  // negative: no characters then.
  const std::string padded = PadText(value, static_cast<size_t>(std::max(width, 0)));
  const bool blank = picture != nullptr && *picture != '\0' ? IsBlankMasked(padded.c_str(), picture, width) != 0
                                                            : IsBlankText(padded.c_str(), width) != 0;
  // A blank value is refused without a box, and before the tag is looked at. Callers that want a
  // message or a different answer for blanks must test for them first.
  if (blank) return 1;
  if (tag == nullptr) return 0;
  std::string key;
  // Padding the prefix to its full length puts the value at its fixed offset in the compound key.
  // With a two-character prefix the value starts at the third byte even when the prefix is
  // shorter.
  if (prefix != nullptr && prefixLength > 0) key.assign(PadText(prefix, static_cast<size_t>(prefixLength)));
  key += padded;
  t4versionCheck(tag, 0, 0);
  // The key is cut to the tag's key length, so the seek is never given more bytes than the index
  // holds.
  const int keyLen = std::min(static_cast<int>(key.size()), t4keyLen(tag));
  // The seek works on the tag itself rather than through d4seek, so the table's current record is
  // still the one being edited when the record numbers are compared below.
  const int rc = tfile4seek(tag, key.data(), keyLen);
  if (rc != 0) return 0;
  // A record being edited finds its own key in the index. That hit is no duplicate, so it is let
  // through when the found record is the table's current one.
  if (form != nullptr && editing && table != nullptr && tfile4recNo(tag) == d4recNo(table)) return 0;
  if (message) ShowLibErrorBox(kMsgDuplicate, TrimmedRight(padded).c_str());
  return 1;
}

}  // namespace

// The text is padded to the field width first, so a short or empty string is judged as the whole
// field would be. A field with a picture is judged through it.
bool IsBlankFieldValue(const FieldDesc& desc, const std::string& value) {
  const int width = std::max(desc.width, 0);
  const std::string padded = PadText(value, static_cast<size_t>(width));
  if (!desc.picture.empty()) return IsBlankMasked(padded.c_str(), desc.picture.c_str(), width) != 0;
  return IsBlankText(padded.c_str(), width) != 0;
}

// The form's current table serves just to recognise the record under edit. Without a form there is
// no such exemption, and a hit always counts as a duplicate.
int IsDuplicateKey(FormScreen* form, const char* value, int width, const char* picture, TAG4* tag, const char* prefix,
                   int prefixLength, int message, int editing) {
  DATA4* table = form != nullptr ? form->currentTable : nullptr;
  return DuplicateOnTable(form, table, value, width, picture, tag, prefix, prefixLength, message, editing);
}

int CheckDuplicateKey(FormScreen* form, const char* value, int width, const char* picture, TAG4* tag,
                      const char* prefix, int prefixLength, int editing) {
  return IsDuplicateKey(form, value, width, picture, tag, prefix, prefixLength, 1, editing);
}

// The width is the text's own length, so nothing is padded and the seek compares just the
// characters given. No form is passed and no box is shown.
int KeyExists(TAG4* tag, const char* text) {
  const int width = static_cast<int>(std::strlen(text != nullptr ? text : ""));
  return IsDuplicateKey(nullptr, text, width, nullptr, tag, nullptr, 0, 0, 0);
}

// Answers 1 to accept and 0 to refuse, the reverse of DuplicateOnTable. A blank key is refused
// silently.
int CheckGridKeyUnique(CallbackCall& call) {
  FormScreen* form = call.form;
  FieldDesc* desc = call.desc;
  if (form == nullptr || desc == nullptr || call.text == nullptr) return 0;
  const int length = desc->displayLength > 0 ? desc->displayLength : desc->width;
  const std::string padded = PadText(*call.text, static_cast<size_t>(std::max(length, 0)));
  const char* picture = desc->picture.empty() ? nullptr : desc->picture.c_str();
  const bool blank = picture != nullptr ? IsBlankMasked(padded.c_str(), picture, length) != 0
                                        : IsBlankText(padded.c_str(), length) != 0;
  if (blank) return 0;
  if (form->currentTag == nullptr) {
    ShowLibErrorBox(kMsgNoIndexOpen);
    return 1;
  }
  std::string prefix;
  // Here validArgs holds an expression over the form's current table, and its value becomes the
  // leading part of the key. If it does not parse, the prefix stays empty and the engine error is
  // cleared.
  if (!desc->validArgs.empty() && form->currentTable != nullptr) {
    ExprPtr e(expr4parse(form->currentTable, desc->validArgs.c_str()));
    if (e) prefix = ExpressionKeyText(e.get());
    ClearEngineError(form->currentTable);
  }
  // The key set is the Grid field's, whose control id the column's page carries.
  FieldDesc* gridField = desc->IsColumn() ? form->FindFieldById(desc->page - kColumnPageBase) : nullptr;
  // The tag and the lines table come from the first lookup entry of the Grid field. The key set
  // stores the address of a TAG4 pointer, hence the double dereference after the null test.
  TAG4* tag = nullptr;
  DATA4* lines = nullptr;
  if (gridField != nullptr && gridField->lookup) {
    LookupSlot& slot = gridField->lookup->entries[0];
    if (slot.keys && slot.keys->count > 0 && slot.keys->keys[0].tag != nullptr) tag = *slot.keys->keys[0].tag;
    lines = slot.table;
  }
  // Without a key set there is no index to search, so the value is accepted.
  if (tag == nullptr) return 1;
  // State 2 is a row being edited and state 1 a row being added. Just the edited row may match its
  // own record.
  const int editing = form->GridRowEditState(*desc) == 2;
  return DuplicateOnTable(form, lines, padded.c_str(), length, picture, tag, prefix.c_str(),
                          static_cast<int>(prefix.size()), 1, editing)
             ? 0
             : 1;
}

// Looks for the first unused line number above the one given. On success it writes three
// characters, without a terminator, into number and, when given, copy, and returns 1. Both buffers
// need at least three bytes; on failure they are left alone.
int NextFreeLineNumber(char* number, char* copy, DATA4* lines, const char* prefix) {
  if (number == nullptr || lines == nullptr) return 0;
  // Terminators become blanks so that a short number fills three positions: "5" is compared as "5"
  // and two blanks.
  char typed[4] = {number[0], number[1], number[2], 0};
  for (int i = 0; i < 3; ++i)
    if (typed[i] == 0) typed[i] = ' ';
  // The comparison is bytewise. Three blanks pass and read as 0, so the search starts at 1; "999"
  // is refused because no three-digit number follows it.
  if (std::memcmp(typed, "   ", 3) < 0 || std::memcmp(typed, "999", 3) >= 0) {
    ShowErrorBox(kMsgNoFreeLine);
    return 0;
  }
  // The seeks run on a second handle so that the caller's position and record buffer in lines are
  // not disturbed.
  DATA4* clone = d4openClone(lines);
  if (clone == nullptr) {
    ClearEngineError(lines);
    ShowLibErrorBox(kMsgNoSecondHandle, d4alias(lines));
    return 0;
  }
  d4tagSelect(clone, d4tagSelected(lines));
  int result = 0;
  // From "  5" the first try is "  6", sought behind the prefix padded to 12 characters; if that
  // key exists, "  7" is next. Right alignment keeps text order equal to number order, with "  9"
  // before " 10".
  for (int n = std::atoi(typed) + 1; n <= 999; ++n) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%3d", n);
    const std::string key = PadText(prefix, 12) + digits;
    if (d4seek(clone, key.c_str()) != 0) {
      std::memcpy(number, digits, 3);
      if (copy != nullptr) std::memcpy(copy, digits, 3);
      result = 1;
      break;
    }
  }
  d4close(clone);
  // The clone shares its CODE4 with lines, so an error left by its seeks can still be cleared
  // through lines after the clone is closed.
  ClearEngineError(lines);
  if (!result) ShowErrorBox(kMsgNoFreeLine);
  return result;
}

// Answers 1 when the number is not found or cannot be checked, 0 when it is found. On a hit with
// keepPosition zero the bank table is deliberately left on the found record; otherwise record and
// buffer are put back.
int CheckChequeNumberFree(const char* number, FIELD4* field, FormScreen* form, FieldDesc* desc, int keepPosition) {
  CQVData* db = form != nullptr ? form->db : nullptr;
  DATA4* bank = db != nullptr ? db->BKTRN_data : nullptr;
  if (bank == nullptr) return 1;
  // The whole record buffer is copied because the seek overwrites it, and it may hold entries not
  // yet written to disk. The length is given explicitly since a record has no terminator.
  const std::string kept(d4record(bank), static_cast<size_t>(d4recWidth(bank)));
  const long keptRecord = d4recNo(bank);
  TAG4* keptTag = d4tagSelected(bank);
  TAG4* third = d4tag(bank, "BKTRN3");
  // Nothing has moved yet at this point, so there is nothing to restore when the tag is absent.
  if (third == nullptr) {
    ClearEngineError(bank);
    return 1;
  }
  d4tagSelect(bank, third);
  const bool found = d4seek(bank, PadText(number, 12).c_str()) == 0;
  // The selected tag is put back on every path, even when the table stays on the found record.
  d4tagSelect(bank, keptTag);
  ClearEngineError(bank);
  if (!found || keepPosition) {
    // The record number can lie outside the file, such as 0 during an append or one past the end
    // at end of file; d4go is skipped then. The buffer is copied back after d4go, because d4go
    // itself reloads it from disk.
    if (keptRecord >= 1 && keptRecord <= d4recCount(bank)) d4go(bank, keptRecord);
    std::memcpy(d4record(bank), kept.data(), kept.size());
    return found ? 0 : 1;
  }
  // The form cannot be null here, as the bank table was reached through it.
  if (desc != nullptr && desc->IsColumn()) form->RefreshGridRow(*desc);
  return 0;
}

namespace {
// Stays null until SetThaiKeyboardQuery is called, so it is tested before each use; null means
// typed text is not mapped.
bool (*g_thaiKeyboard)() = nullptr;
}  // namespace

void SetThaiKeyboardQuery(bool (*query)()) { g_thaiKeyboard = query; }

// Replaces each listed byte once and leaves the others. Text must be mapped a single time: 0xA2
// becomes '-', but a '-' in the input becomes '3', so a second pass would change the result.
std::string MapThaiNumberRow(std::string text) {
  static const std::pair<unsigned char, char> kKeys[] = {
      {0x2D, '3'}, {0x2F, '2'}, {0xA0, ' '}, {0xA2, '-'}, {0xA4, '8'}, {0xA8, '0'}, {0xB5, '9'},
      {0xB6, '5'}, {0xBD, '/'}, {0xC0, '4'}, {0xD6, '7'}, {0xD8, '6'}, {0xE3, '.'}, {0xE5, '1'}};
  for (char& c : text)
    for (auto [from, to] : kKeys)
      if (static_cast<unsigned char>(c) == from) {
        c = to;
        break;
      }
  return text;
}

// Answers 1 on every path: it never refuses a value, it just replaces the typed text with the
// item's main code when the alternative tag finds one.
int ResolveStockCodeByAltTag(CallbackCall& call) {
  FormScreen* form = call.form;
  FieldDesc* desc = call.desc;
  if (form == nullptr || desc == nullptr || call.text == nullptr || form->db == nullptr) return 1;
  if (!Company().freeStockCodes) return 1;
  if (IsBlankText(PadText(*call.text, 20).c_str(), 20)) return 1;
  // In a grid the replacement applies to rows being added (state 1), so the code of an existing
  // line is not exchanged.
  if (desc->IsColumn() && form->GridRowEditState(*desc) != 1) return 1;
  DATA4* items = form->db->STMASX_data;
  if (items == nullptr) return 1;
  TAG4* kept = d4tagSelected(items);
  // The first field is tested as well because the replacement code is read from it after a hit.
  TAG4* alternative = FieldAt(items, 0) != nullptr ? d4tag(items, "STMAS9") : nullptr;
  if (alternative == nullptr) {
    ClearEngineError(items);
    return 1;
  }
  d4tagSelect(items, alternative);
  std::string typed = *call.text;
  // The mapping is applied to a copy used for the seek. If nothing is found, the user's text stays
  // as typed.
  if (g_thaiKeyboard != nullptr && g_thaiKeyboard()) typed = MapThaiNumberRow(typed);
  if (d4seek(items, TrimmedRight(typed).c_str()) == 0) {
    *call.text = TrimmedRight(f4str(FieldAt(items, 0)));
    // A grid column gets the code in its field before the row is refreshed, so text, field and row
    // agree.
    if (desc->IsColumn()) {
      if (desc->field != nullptr) f4assign(desc->field, call.text->c_str());
      form->RefreshGridRow(*desc);
    }
  }
  // Just the tag selection is restored; after a hit the items table stays on the item found.
  d4tagSelect(items, kept);
  ClearEngineError(items);
  return 1;
}

// True for two characters of any kind followed by three dots, as in "IV...", whatever comes after.
// The length test makes reading from the third character valid.
bool IsPlaceholderDocNumber(const char* text) {
  return text != nullptr && std::strlen(text) >= 5 && std::strncmp(text + 2, "...", 3) == 0;
}

// Accepts Y or T in either case; a missing field counts as no.
bool IsFieldYes(FIELD4* field) {
  const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(FirstChar(field))));
  return c == 'Y' || c == 'T';
}

// Returns 0 for a match and -1 otherwise, in the manner of a comparison. '?' needs one character
// and '*' accepts the rest: "A*" matches "AB12", while "A?" matches "AB" but not "A" or "ABC".
// After four matching positions the rest is ignored, so "ABCD" matches "ABCDE".
int MatchCodePattern(const char* pattern, const char* value) {
  if (pattern == nullptr || value == nullptr) return -1;
  for (int i = 0; i < 4; ++i) {
    const char p = pattern[i];
    if (p == '*') return 0;
    const char v = value[i];
    if (p == '?') {
      if (v == '\0') return -1;
      continue;
    }
    if (p != v) return -1;
    // Both strings end together here. Stopping now keeps the loop from reading past the
    // terminators of short strings.
    if (p == '\0') return 0;
  }
  return 0;
}

int MatchFieldPattern(FIELD4* pattern, FIELD4* value) {
  if (pattern == nullptr || value == nullptr) return -1;
  // Each result is copied at once because f4str returns a shared buffer that the next f4str call
  // overwrites.
  const std::string p = f4str(pattern);
  const std::string v = f4str(value);
  return MatchCodePattern(p.c_str(), v.c_str());
}

// ---------------------------------------------------------------------------
// Validators

namespace {

// Like the checks below, it answers 1 to accept the entry and 0 to refuse it. A call without a
// field or text is refused without a box.
int NotBlank(CallbackCall& call) {
  if (call.desc == nullptr || call.text == nullptr) return 0;
  if (IsBlankFieldValue(*call.desc, *call.text)) {
    ShowErrorBox(kMsgNotBlank);
    return 0;
  }
  return 1;
}

// Accepts only numbers above zero, so negative ones are refused along with 0. Text with no number
// in it fails because strtod then leaves end at start.
int NotZero(CallbackCall& call) {
  if (call.text == nullptr) return 0;
  const char* start = call.text->c_str();
  char* end = nullptr;
  const double v = std::strtod(start, &end);
  bool number = end != start;
  // Blanks may follow the number, anything else spoils it: "12  " passes, while "12a" and "1,200"
  // do not.
  for (const char* p = end; number && *p != '\0'; ++p)
    if (*p != ' ') number = false;
  if (!number || !(v > 0)) {
    ShowErrorBox(kMsgNotPositive);
    return 0;
  }
  return 1;
}

// Up to 12 words of the argument, separated by commas or blanks.
std::vector<std::string> PickupWords(const std::string& args) {
  std::vector<std::string> words;
  std::string word;
  // The added comma closes the last word. Empty words are dropped, so "A, B" gives two words and
  // each word has a first character for Pickup to compare.
  for (char c : args + ",") {
    if (c == ',' || c == ' ') {
      if (!word.empty() && words.size() < 12) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  return words;
}

// Just the first characters are compared, and case counts: with the argument "Y,N" the text "Yes"
// passes and "y" does not. A refusal shows no box.
int Pickup(CallbackCall& call) {
  if (call.desc == nullptr || call.text == nullptr || call.text->empty()) return 0;
  for (const std::string& w : PickupWords(call.desc->validArgs))
    if (w[0] == (*call.text)[0]) return 1;
  return 0;
}

// The blank test must come first, since Pickup refuses a blank that is not among its words.
int PickupOrBlank(CallbackCall& call) {
  if (call.desc == nullptr || call.text == nullptr) return 0;
  const int width = std::max(call.desc->width, 0);
  if (IsBlankText(PadText(*call.text, static_cast<size_t>(width)).c_str(), width)) return 1;
  return Pickup(call);
}

// Unlike CheckGridKeyUnique, this takes the tag and any key prefix from the field's arguments and
// checks against the form's current table.
int KeyNotDuplicate(CallbackCall& call) {
  FormScreen* form = call.form;
  FieldDesc* desc = call.desc;
  if (form == nullptr || desc == nullptr || call.text == nullptr) return 0;
  int showOnly = 0, blankAllowed = 0;
  char tagName[64] = {};
  char prefix[128] = {};
  // The arguments "0,TAG1 1,AB" give showOnly 0, tag TAG1, blankAllowed 1 and prefix AB. When the
  // scan stops early the remaining values keep their defaults: refuse duplicates, refuse blanks,
  // no prefix. The limits 63 and 127 leave room for the terminators.
  std::sscanf(desc->validArgs.c_str(), "%d,%63[^, ]%*[ ,]%d,%127s", &showOnly, tagName, &blankAllowed, prefix);
  std::string value = *call.text;
  // Blanks are settled before the key test, because IsDuplicateKey answers 1 for them and the
  // entry would be refused without a message.
  if (IsBlankFieldValue(*desc, value)) {
    if (blankAllowed) return 1;
    ShowErrorBox(kMsgNotBlank);
    return 0;
  }
  if (!desc->picture.empty() && value.size() > desc->picture.size()) value.resize(desc->picture.size());
  TAG4* tag = FindTableTag(form->currentTable, tagName);
  if (tag == nullptr) {
    ShowErrorBox(kMsgNoSuchThing, tagName);
    return 0;
  }
  const int dup = IsDuplicateKey(form, value.c_str(), desc->width, desc->picture.empty() ? nullptr : desc->picture.c_str(),
                                 tag, prefix, static_cast<int>(std::strlen(prefix)), 1, form->mode == 2);
  // With showOnly set the duplicate box has already appeared, but the value is still accepted as a
  // mere warning.
  return dup && showOnly == 0 ? 0 : 1;
}

// Checks rows being added; other rows pass untouched, and so does a blank number.
int LineNumber(CallbackCall& call) {
  FormScreen* form = call.form;
  FieldDesc* desc = call.desc;
  if (form == nullptr || desc == nullptr || call.text == nullptr) return 0;
  if (form->GridRowEditState(*desc) != 1) return 1;
  if (IsBlankText(PadText(*call.text, 3).c_str(), 3)) return 1;
  char digits[16];
  // Right-aligns the number in three places, "7" becoming "  7", the form NextFreeLineNumber also
  // builds. This must precede CheckGridKeyUnique, which builds its key from call.text.
  std::snprintf(digits, sizeof digits, "%3d", std::atoi(call.text->c_str()));
  *call.text = digits;
  if (desc->field != nullptr) f4assign(desc->field, digits);
  form->RefreshGridRow(*desc);
  return CheckGridKeyUnique(call);
}

int Department(CallbackCall& call) {
  if (call.text == nullptr || call.desc == nullptr) return 0;
  const std::string head = PadText(*call.text, 4);
  if (IsBlankText(head.c_str(), 4)) return 1;
  // Text holding '*' or '?', the wildcards of MatchCodePattern, is accepted as a pattern without
  // looking up a code.
  if (head.find_first_of("*?") != std::string::npos) return 1;
  return CheckCodeOfType(call, "50");
}

// A Thai tax ID's 13th digit checks the first twelve (weights 13 down to
// 2, eleven less the sum modulo 11, modulo 10). All zeros is the walk-in
// customer's placeholder, not an ID, and is left alone.
bool TaxIdCheckDigitHolds(const std::string& id13) {
  if (id13.find_first_not_of('0') == std::string::npos) return true;
  int sum = 0;
  // Subtracting '0' is meaningful just for digits, so the caller must first make sure that all 13
  // characters are digits, as TaxId does.
  for (int i = 0; i < 12; ++i) sum += (id13[static_cast<size_t>(i)] - '0') * (13 - i);
  // For 1234567890121 the weighted sum is 352, which leaves 0 modulo 11; 11 less 0 is 11, and
  // modulo 10 gives 1, the last digit. The final modulo is needed because 11 less the remainder
  // can be 10 or 11.
  return (11 - sum % 11) % 10 == id13[12] - '0';
}

// A refused number shows its box here just for the field named TAXID; for other fields the message
// number is kept for TakeTaxIdRefusalMark. Each call clears the mark first, so it reflects the
// latest check.
int TaxId(CallbackCall& call) {
  g_taxIdRefusal = 0;
  if (call.text == nullptr || call.desc == nullptr) return 0;
  std::string& value = *call.text;
  const std::string id13 = PadText(value, 13);
  if (!IsBlankText(id13.c_str(), 13)) {
    // All 13 padded positions count, so a shorter ID is not all digits. It is refused with
    // kMsgTaxIdDigits outside an English session, and accepted in one without a check-digit test.
    const bool digits = std::all_of(id13.begin(), id13.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
    // Thai IDs are 13 digits; a 13-digit ID in any language must carry its
    // check digit, so that a mistyped one never reaches a tax document.
    const int refusal = SessionLanguage() != 'E' && !digits ? kMsgTaxIdDigits
                        : digits && !TaxIdCheckDigitHolds(id13) ? kMsgTaxIdCheckDigit
                                                                 : 0;
    if (refusal != 0) {
      if (call.desc->name == "TAXID") {
        // The record's own code (its table's first field) and the number.
        FIELD4* code = call.form != nullptr ? FieldAt(call.form->currentTable, 0) : nullptr;
        ShowErrorBox(refusal, code != nullptr ? TrimmedRight(f4str(code)).c_str() : "", TrimmedRight(value).c_str());
      } else {
        g_taxIdRefusal = refusal;
      }
      return 0;
    }
    // An accepted ID has its 14th and 15th characters blanked where present; the length of the
    // text does not change.
    for (size_t i = 13; i < 15 && i < value.size(); ++i) value[i] = ' ';
    return 1;
  }
  if (Company().blankTaxIdAllowed) return 1;
  ShowErrorBox(kMsgTaxIdBlank);
  return 0;
}

}  // namespace

// Reading the mark also clears it, so one refusal is reported once. It has to be read before the
// next tax-ID check, which resets it.
int TakeTaxIdRefusalMark() {
  const int mark = g_taxIdRefusal;
  g_taxIdRefusal = 0;
  return mark;
}

namespace {

int NewCodeTableCode(CallbackCall& call) {
  FormScreen* form = call.form;
  FieldDesc* desc = call.desc;
  if (form == nullptr || desc == nullptr || call.text == nullptr || form->db == nullptr) return 0;
  DATA4* codes = form->db->ISTAB_data;
  if (codes == nullptr) return 0;
  std::string& value = *call.text;
  // When the table's code kind is narrower than four, the third and fourth characters are blanked,
  // turning "AB12" into "AB" and two blanks. The resize first makes sure those positions exist.
  if (CodeKindWidth(codes) < 4) {
    if (value.size() < 4) value.resize(4, ' ');
    value[2] = ' ';
    value[3] = ' ';
  }
  // This follows the blanking above, which can itself leave the code empty, as when just the third
  // and fourth characters were typed.
  if (IsBlankText(PadText(value, static_cast<size_t>(std::max(desc->width, 0))).c_str(), desc->width)) {
    ShowErrorBox(kMsgCodeBlank);
    return 0;
  }
  // The first field of the current ISTAB record supplies the two-character type that leads the
  // key, so the same code may exist under another type.
  const std::string type = PadText(f4str(FieldAt(codes, 0)), 2);
  return CheckDuplicateKey(form, value.c_str(), desc->width, desc->picture.empty() ? nullptr : desc->picture.c_str(),
                           d4tag(codes, "ISTAB1"), type.c_str(), 2, form->mode == 2)
             ? 0
             : 1;
}

int PeriodDate(CallbackCall& call) { return call.text != nullptr ? v_datprd(call.text->c_str()) : 0; }

int DiscountText(CallbackCall& call) {
  if (call.text == nullptr) return 1;
  const int width =
      call.desc != nullptr && call.desc->width > 0 ? call.desc->width : static_cast<int>(call.text->size());
  // v_disc works in place on a terminated buffer, so the text is copied into one padded with
  // blanks to the field width. The result goes back at exactly that width, and the entry is never
  // refused.
  std::vector<char> buffer(static_cast<size_t>(width) + 1, ' ');
  std::memcpy(buffer.data(), call.text->data(), std::min(call.text->size(), static_cast<size_t>(width)));
  buffer[static_cast<size_t>(width)] = 0;
  v_disc(buffer.data(), width);
  call.text->assign(buffer.data(), static_cast<size_t>(width));
  return 1;
}

int VatFlag(CallbackCall& call) { return call.text != nullptr ? v_flgvat(call.text->c_str()) : 0; }

// ---------------------------------------------------------------------------
// Entry checks

int NotAdding(CallbackCall& call) { return call.form != nullptr && call.form->mode == 1 ? 0 : 1; }
// Entry checks answer 1 to let the user into the field and 0 to keep them out. Modes 2 and 4 both
// count as editing and mode 1 as adding; without a form the field stays open.
int NotEditing(CallbackCall& call) {
  return call.form != nullptr && (call.form->mode == 2 || call.form->mode == 4) ? 0 : 1;
}
int NotAddingOrEditing(CallbackCall& call) {
  if (call.form == nullptr) return 1;
  const int m = call.form->mode;
  return m == 1 || m == 2 || m == 4 ? 0 : 1;
}
// Without a form or field the state is 0, neither adding nor editing, so the three row checks
// below let the user in.
int RowState(CallbackCall& call) {
  return call.form != nullptr && call.desc != nullptr ? call.form->GridRowEditState(*call.desc) : 0;
}
int RowNotAdded(CallbackCall& call) { return RowState(call) == 1 ? 0 : 1; }
int RowNotEdited(CallbackCall& call) { return RowState(call) == 2 ? 0 : 1; }
int RowNeither(CallbackCall& call) {
  const int s = RowState(call);
  return s == 1 || s == 2 ? 0 : 1;
}
// Needs both the company setting and a row that is not being edited, so an existing line keeps its
// number.
int LineNumberEnterable(CallbackCall& call) { return Company().lineNumbersEditable && RowNotEdited(call) ? 1 : 0; }
// Matters in mode 2 alone: the field is closed once NXTSEQ has reached 1. A blank NXTSEQ reads as
// 0 and leaves it open, as does a table without that field.
int NoLinesYet(CallbackCall& call) {
  FormScreen* form = call.form;
  if (form == nullptr || form->mode != 2) return 1;
  FIELD4* next = LookUpTableField(form->currentTable, "NXTSEQ");
  if (next == nullptr) return 1;
  return std::atoi(f4str(next)) < 1 ? 1 : 0;
}
int Always(CallbackCall&) { return 1; }
// Looks in the table that owns the field, not in the form's current table, for BILLTO and then for
// BILLBE. The field is open while that value is blank, or when neither exists.
int BillToBlank(CallbackCall& call) {
  if (call.desc == nullptr || call.desc->field == nullptr) return 1;
  DATA4* table = f4data(call.desc->field);
  FIELD4* f = LookUpTableField(table, "BILLTO");
  if (f == nullptr) f = LookUpTableField(table, "BILLBE");
  if (f == nullptr) return 1;
  return IsBlankField(f) ? 1 : 0;
}
int BillToEnterable(CallbackCall&) { return Company().billToInactive ? 0 : 1; }
int BillBeforeEnterable(CallbackCall&) { return Company().billBeforeInactive ? 0 : 1; }

// ---------------------------------------------------------------------------
// Pictures

int SetText(CallbackCall& call, const std::string& text) {
  // The picture or decimal count travels back in call.text; the return value is 0 whether or not
  // there was a text to fill.
  if (call.text != nullptr) *call.text = text;
  return 0;
}
int AccountPicture(CallbackCall& call) { return SetText(call, Company().accountPicture); }
int StockPicture(CallbackCall& call) { return SetText(call, Company().stockPicture); }
// With free stock codes the picture is 20 positions long, the same length ResolveStockCodeByAltTag
// uses for its blank test.
int FreeStockPicture(CallbackCall& call) {
  return SetText(call, Company().freeStockCodes ? std::string(20, '!') : std::string(Company().stockPicture));
}
// The clamp keeps the result to one digit: 12 gives "9" and -1 gives "0".
std::string Digit(int n) { return std::string(1, static_cast<char>('0' + std::clamp(n, 0, 9))); }
int QuantityDecimals(CallbackCall& call) { return SetText(call, Digit(Company().quantityDecimals)); }
int FactorDecimals(CallbackCall& call) { return SetText(call, Digit(Company().factorDecimals)); }
int PriceDecimals(CallbackCall& call) { return SetText(call, Digit(Company().priceDecimals)); }
int NoDecimals(CallbackCall& call) { return SetText(call, "0"); }
int TwoDecimals(CallbackCall& call) { return SetText(call, "2"); }

// ---------------------------------------------------------------------------
// Display callbacks

void AssignParameter(CQVData* db, int position, const char* text) {
  // A parameter record without this position is skipped quietly, so display callbacks need no test
  // of their own.
  if (FIELD4* f = ParameterField(db, position)) f4assign(f, text);
}

int AccountTexts(CallbackCall& call) {
  CQVData* db = call.form != nullptr ? call.form->db : nullptr;
  if (db == nullptr || db->GLACC_data == nullptr) return 1;
  static const char* const kEnglish[] = {"Asset", "Liab.", "Cap.", "Rev.", "Exp."};
  static const char* const kThai[] = {QV_CP874("ส/ท"), QV_CP874("หนี้สิน"), QV_CP874("ทุน"), QV_CP874("รายได้"),
                                      QV_CP874("คชจ.")};
  const char type = FirstChar(FieldAt(db->GLACC_data, 5));
  const char* text = "";
  // The range test guards the array index: type '3' picks entry 2, "Cap." in English, and any
  // other character leaves the text empty.
  if (type >= '1' && type <= '5') text = (English() ? kEnglish : kThai)[type - '1'];
  // PrintModeText and ChildMark write to position 202 as well, so it holds the text of whichever
  // callback ran last.
  AssignParameter(db, 202, text);
  const char kind = FirstChar(FieldAt(db->GLACC_data, 6));
  AssignParameter(db, 203, kind == '0' ? "POS" : kind == '1' ? "SUM" : "");
  return 1;
}

int PrintModeText(CallbackCall& call) {
  CQVData* db = call.form != nullptr ? call.form->db : nullptr;
  if (db == nullptr || db->SCPRN_data == nullptr) return 1;
  const char mode = FirstChar(FieldAt(db->SCPRN_data, 12));
  const char* text = mode == '0'   ? "Text Mode"
                     : mode == '1' ? "Graphic Mode"
                     : mode == '2' ? "Graphic +NoAsk"
                     : English()   ? "Not defined(Text Mode)"
                                   : QV_CP874("ไม่ได้ระบุ(Text Mode)");
  AssignParameter(db, 202, text);
  return 1;
}

int ChildMark(CallbackCall& call) {
  CQVData* db = call.form != nullptr ? call.form->db : nullptr;
  if (db == nullptr || db->STCRD_data == nullptr) return 1;
  FIELD4* parent = FieldAt(db->STCRD_data, 36);
  // A filled parent field gives "Y". Otherwise a blank is written rather than nothing, so that a
  // mark left by the previous record disappears.
  AssignParameter(db, 202, parent != nullptr && !IsBlankField(parent) ? "Y" : " ");
  return 1;
}

// ---------------------------------------------------------------------------
// Document status texts: Thai until an English user first asks for one.

char g_statusTexts[7][22] = {};
// Guards the one-time copy of the Thai texts; without it each call would overwrite English texts
// already loaded.
bool g_statusFilled = false;
// The order is fixed: DocumentStatusText picks entries by index, with entry 0 for an unknown
// status, and the English message must list its texts in the same order. An entry holds 21 bytes
// plus a terminator.
const char* const kThaiStatusTexts[7] = {
    QV_CP874("    สถานะไม่ถูกต้อง  "), QV_CP874("                     "), QV_CP874("      ถูกยกเลิก      "),
    QV_CP874("    แก้ไขไม่สมบูรณ์  "), QV_CP874("    ยกเลิกไม่สมบูรณ์ "), QV_CP874(" ยอดเงินไม่เรียบร้อย "),
    QV_CP874(" รออนุมัติเกินวงเงิน "),
};

void FillStatusTexts() {
  if (!g_statusFilled) {
    for (int i = 0; i < 7; ++i) std::snprintf(g_statusTexts[i], sizeof g_statusTexts[i], "%s", kThaiStatusTexts[i]);
    g_statusFilled = true;
  }
  // The second byte of the last entry tells whether the Thai text is still there, as Thai letters
  // lie above 0x80 in code page 874. The last entry is replaced last, so a list with fewer than
  // seven texts is loaded again at the next English call.
  if (!English() || static_cast<unsigned char>(g_statusTexts[6][1]) <= 0x80) return;
  TokenList list;
  if (LoadTokenList(list, kMsgStatusTexts) != 0) return;
  const char* token = list.text.c_str();
  // Tokens lie one after another, each with its terminator, and an empty one marks the end. If the
  // list is short, the remaining entries keep their Thai text.
  for (int i = 0; i < 7 && *token != '\0'; ++i) {
    std::snprintf(g_statusTexts[i], sizeof g_statusTexts[i], "%.21s", token);
    token += std::strlen(token) + 1;
  }
  FreeTokenList(list);
}

}  // namespace

// Splits an application message at semicolons, tabs and line ends into tokens that each end in a
// zero byte: "a;;b" becomes a and b, with the empty piece dropped. Text beyond 3000 bytes is
// ignored, and the result is always 0.
int LoadTokenList(TokenList& list, int number) {
  std::string text = MessageText(MessageFileKind::Application, number);
  if (text.size() > 3000) text.resize(3000);
  list.number = number;
  list.text.clear();
  std::string token;
  // The loop runs one step past the end, where a zero byte stands in as separator and so stores
  // the last token.
  for (size_t i = 0; i <= text.size(); ++i) {
    const char c = i < text.size() ? text[i] : '\0';
    if (c == '\0' || c == ';' || c == '\n' || c == '\r' || c == '\t') {
      if (!token.empty()) {
        list.text += token;
        list.text += '\0';
      }
      token.clear();
    } else {
      token += c;
    }
  }
  return 0;
}

void FreeTokenList(TokenList& list) {
  list.text.clear();
  // clear alone may keep the capacity; this asks for the memory to be given back as well.
  list.text.shrink_to_fit();
}

// Returns a pointer into the shared status table, so callers must not free it, and its content
// changes when the English texts replace the Thai ones.
const char* DocumentStatusText(char docstat) {
  FillStatusTexts();
  switch (docstat) {
    case 'M':
    case 'N': return g_statusTexts[1];
    case 'C': return g_statusTexts[2];
    case 'I': return g_statusTexts[3];
    case 'E': return g_statusTexts[4];
    case 'R': return g_statusTexts[5];
    case 'O': return g_statusTexts[6];
    default: return g_statusTexts[0];
  }
}

int w_status(CallbackCall& call) {
  FormScreen* form = call.form;
  if (form == nullptr || form->db == nullptr) return 1;
  FIELD4* target = ParameterField(form->db, 61);
  if (target == nullptr) return 1;
  DATA4* table = form->currentTable;
  // With no current record the target is emptied, so the status of an earlier document does not
  // stay on display.
  if (table == nullptr || d4recNo(table) < 1 || d4eof(table)) {
    f4assign(target, "");
    return 1;
  }
  FIELD4* status = LookUpTableField(table, "DOCSTAT");
  // A table without DOCSTAT passes 0, which falls to the default entry, the text for an invalid
  // status.
  f4assign(target, DocumentStatusText(status != nullptr ? FirstChar(status) : 0));
  return 1;
}

namespace {

// "moduleName": a module's name (DESC of SCMODUL, on its own record or
// through a relation) as the language folder gives it, so an English window
// shows no Thai; the stored name stays where the folder gives none.
int ModuleName(CallbackCall& call) {
  if (call.field == nullptr || call.text == nullptr) return 1;
  DATA4* modules = f4data(call.field);
  FIELD4* code = LookUpTableField(modules, "MODULE");
  if (code == nullptr) return 1;
  // The field's bytes in the record buffer have no terminator, so the length has to be given along
  // with the pointer.
  std::string name = ModuleNameInLanguage(std::string(f4ptr(code), static_cast<size_t>(f4len(code))));
  if (!name.empty()) *call.text = std::move(name);
  return 1;
}

}  // namespace

// Binds the names used for validators to their functions. The null pair ends the table and must
// stay last, with new entries placed before it.
const CallbackEntry kSharedValidatorCallbacks[] = {
    {"notblank", &NotBlank},
    {"notzero", &NotZero},
    {"v_pickup", &Pickup},
    {"vb_pickup", &PickupOrBlank},
    {"v_keydup", &KeyNotDuplicate},
    {"v_seqnum", &LineNumber},
    {"v_dep", &Department},
    {"v_taxid", &TaxId},
    {"vistab_typcod", &NewCodeTableCode},
    {"v_datprd", &PeriodDate},
    {"v_disc", &DiscountText},
    {"v_flgvat", &VatFlag},
    {"v_orgnum", &Always},
    {nullptr, nullptr},
};

// Entry checks, picture callbacks and display callbacks share this one table although their return
// values mean different things: the pictures answer through call.text and return 0. The closing
// null pair must stay last here too.
const CallbackEntry kSharedEntryCallbacks[] = {
    {"fi_noAdd", &NotAdding},
    {"fi_noEdit", &NotEditing},
    {"fi_noAddEdit", &NotAddingOrEditing},
    {"br_noAdd", &RowNotAdded},
    {"br_noEdit", &RowNotEdited},
    {"br_noAddEdit", &RowNeither},
    {"f_seqnum", &LineNumberEnterable},
    {"f_noItem", &NoLinesYet},
    {"fx_196", &BillToBlank},
    {"f_billto", &BillToEnterable},
    {"f_billbe", &BillBeforeEnterable},
    {"f_196", &Always},
    {"set_glpict", &AccountPicture},
    {"set_stpict", &StockPicture},
    {"set_xstpict", &FreeStockPicture},
    {"decimal_qty", &QuantityDecimals},
    {"decimal_fac", &FactorDecimals},
    {"decimal_pri", &PriceDecimals},
    {"decimal_0", &NoDecimals},
    {"decimal_2", &TwoDecimals},
    {"wlu_acc", &AccountTexts},
    {"wlu_pmode", &PrintModeText},
    {"w_ischild", &ChildMark},
    {"moduleName", &ModuleName},
    {nullptr, nullptr},
};
