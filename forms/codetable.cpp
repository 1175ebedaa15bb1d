// Code-table lists, validators and texts (see codetable.h).
#include "forms/codetable.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/cp874literal.h"
#include "base/textutil.h"
#include "data/company.h"
#include "data/filter.h"
#include "data/qvdata.h"
#include "data/recordlock.h"
#include "forms/screendef.h"
#include "forms/sharedcallbacks.h"
#include "qvtable_istab.h"
namespace {

// Positions count from 0 while d4fieldJ counts from 1, so position 4 is the fifth field of the
// record. A null table or a position past the last field gives null, which callers test instead of
// checking the table's layout.
FIELD4* FieldAt(DATA4* table, int position) {
  if (table == nullptr || position < 0 || position >= d4numFields(table)) return nullptr;
  return d4fieldJ(table, position + 1);
}

// Opens ISTAB on first use and keeps it in the database object. The result is still null when the
// opening fails, so callers must test it.
DATA4* CodeTable(CQVData* db) {
  if (db == nullptr) return nullptr;
  if (db->ISTAB_data == nullptr) UseISTAB(*db);
  return db->ISTAB_data;
}

// A callback's argument: the type, then optionally a flag, a parameter
// field, a table alias and a field name (commas count as blanks).
struct CodeArgs {
  std::string type;
  bool more = false;
  int flag = 0;
  std::string param;
  std::string alias;
  std::string field;
};

// "21,1,NAME" gives type "21", flag 1 and param "NAME"; alias and field stay empty. The character
// after the type is skipped whatever it is. When the rest does not begin with a number, more stays
// false and the words after the type are ignored.
CodeArgs ParseCodeArgs(const std::string& args) {
  CodeArgs a;
  a.type = PadText(args, 2);
  if (args.size() > 3) {
    std::string rest = args.substr(3);
    std::replace(rest.begin(), rest.end(), ',', ' ');
    char param[64] = {}, alias[64] = {}, field[64] = {};
    int flag = 0;
    // The width 63 leaves room for the closing null in the 64-byte buffers; change both together.
    const int n = std::sscanf(rest.c_str(), "%d %63s %63s %63s", &flag, param, alias, field);
    if (n >= 1) {
      a.more = true;
      a.flag = flag;
      a.param = param;
      a.alias = alias;
      a.field = field;
    }
  }
  return a;
}

// The form's own record of ISTAB, when ISTAB is the form's table, survives a
// check or a list.
class KeptCodeRecord {
 public:
  // Does nothing unless the form stands on ISTAB itself. The whole record buffer is copied, not
  // just the record number, because it may hold entries the user has not saved yet.
  KeptCodeRecord(FormScreen* form, DATA4* codes) {
    if (form != nullptr && codes != nullptr && form->currentTable == codes) {
      codes_ = codes;
      record_ = d4recNo(codes);
      buffer_.assign(d4record(codes), static_cast<size_t>(d4recWidth(codes)));
    }
  }
  // The order matters: going to the record reads it from the file into the buffer, and only then
  // are the kept bytes put over it. The other way round the unsaved entries would be lost. A
  // record number outside the table, as for a new record, skips the move and restores the bytes
  // alone.
  ~KeptCodeRecord() {
    if (codes_ == nullptr) return;
    if (record_ >= 1 && record_ <= d4recCount(codes_)) GoDbf(codes_, record_);
    std::memcpy(d4record(codes_), buffer_.data(), buffer_.size());
  }
  KeptCodeRecord(const KeptCodeRecord&) = delete;
  KeptCodeRecord& operator=(const KeptCodeRecord&) = delete;

 private:
  DATA4* codes_ = nullptr;
  long record_ = 0;
  std::string buffer_;
};

// Seeks type + code on the first tag, the selected tag kept: 0 found.
int SeekOnFirstTag(DATA4* codes, const std::string& type, const std::string& code) {
  TAG4* kept = d4tagSelected(codes);
  TAG4* first = d4tag(codes, "ISTAB1");
  if (first == nullptr) {
    error4set(codes->codeBase, 0);
    return -1;
  }
  d4tagSelect(codes, first);
  std::string key = PadText(type, 2) + code;
  key = PadText(key, static_cast<size_t>(std::min(10, t4keyLen(first))));
  const int rc = SeekDbf(codes, key.c_str());
  if (kept != nullptr) d4tagSelect(codes, kept);
  // A pending CodeBase error would make later calls on the same CODE4 fail, so a failed seek is
  // reported by the result alone.
  if (error4code(codes->codeBase) < 0) error4set(codes->codeBase, 0);
  return rc == 0 ? 0 : -1;
}

int DisplayWidth(const FieldDesc& desc) { return desc.displayLength > 0 ? desc.displayLength : desc.width; }
// The display width as a text's length: a numeric picture such as "-5"
// reads as a negative width, which holds no characters.
size_t DisplayTextWidth(const FieldDesc& desc) { return static_cast<size_t>(std::max(DisplayWidth(desc), 0)); }

// Copies from the record ISTAB stands on now, so the caller must seek first and must do so before
// a KeptCodeRecord goes out of scope. Without a parameter name, or with a field missing on either
// side, nothing is copied.
void CopyTextToParameter(CQVData* db, const CodeArgs& args, int position) {
  if (!args.more || args.param.empty() || db == nullptr) return;
  FIELD4* to = LookUpTableField(db->ISFLD_data, args.param);
  FIELD4* from = FieldAt(db->ISTAB_data, position);
  if (to != nullptr && from != nullptr) f4assignField(to, from);
}

// Brings the field's ISTAB lookup to slot 0, or loads it there, then shows it limited to one code
// type. Returns 1 when a code was chosen and written to the call's text, and 0 when the list was
// cancelled or could not be set up.
int RunList(const char* lookupName, CallbackCall& call, const CodeArgs& args) {
  FormScreen* form = call.form;
  FieldDesc* desc = call.desc;
  if (form == nullptr || desc == nullptr || call.text == nullptr || form->db == nullptr) return 0;
  DATA4* codes = CodeTable(form->db);
  if (codes != nullptr) form->SelectFieldLookup(codes, *desc);
  // A field can hold lookups on several tables, so slot 0 is checked for ISTAB and the list is
  // loaded only when another table, or none, is in front.
  if (!desc->lookup || !desc->lookup->entries[0].desc || desc->lookup->entries[0].table != codes)
    form->LoadLookup(lookupName, *desc, 1);
  if (!desc->lookup || !desc->lookup->entries[0].desc) return 0;
  LookupSlot& slot = desc->lookup->entries[0];
  if (!slot.keys || slot.keys->count < 1) return 0;
  KeptCodeRecord kept(form, codes);
  EvaluateKeyPrefixes(slot);
  // Set after EvaluateKeyPrefixes, which could otherwise replace it from a prefix expression. It
  // is emptied again after the list, so the type does not stay behind in the field's shared key
  // set.
  slot.keys->keys[0].prefix = args.type;
  const int result = RunSelectList(*slot.desc, desc, call.text, DisplayWidth(*desc));
  if (result == 1 && args.more && codes != nullptr) {
    // The list hands back only the code, so its record is sought again before its text is copied.
    // A nonzero flag picks the field at position 4, otherwise 2.
    SeekOnFirstTag(codes, args.type, PadText(*call.text, static_cast<size_t>(GetCodeWidth(args.type.c_str()))));
    CopyTextToParameter(form->db, args, args.flag != 0 ? 4 : 2);
  }
  slot.keys->keys[0].prefix.clear();
  return result;
}

// Returns 1 when the code is on file, otherwise the result of the list. A null lookupName makes it
// a check only, with no list. A direct hit does not copy the text to the parameter field; only a
// choice from the list does that here.
int CheckInTable(CallbackCall& call, const char* lookupName, const CodeArgs& args) {
  FormScreen* form = call.form;
  FieldDesc* desc = call.desc;
  if (form == nullptr || desc == nullptr || call.text == nullptr || form->db == nullptr) return 0;
  DATA4* codes = CodeTable(form->db);
  if (codes == nullptr) return 0;
  {
    // The inner block ends before the list opens, so the form's record is already back when
    // RunList takes its own copy.
    KeptCodeRecord kept(form, codes);
    if (SeekOnFirstTag(codes, args.type, PadText(*call.text, DisplayTextWidth(*desc))) == 0) return 1;
  }
  if (lookupName == nullptr) return 0;
  return RunList(lookupName, call, args);
}

int IstabList(CallbackCall& call);
int IstabxList(CallbackCall& call);
int IstabyList(CallbackCall& call);

// Type "50" has its own list whatever the field names. Otherwise the list follows the select-list
// callback of the field, so a failed check opens the same list the user would get by asking for
// it.
const char* ListOf(const FieldDesc& desc, const CodeArgs& args) {
  if (args.type == "50") return "ISDEPXSL";
  if (desc.selectList == &IstabxList) return "ISTABXSL";
  if (desc.selectList == &IstabyList) return "ISTABYSL";
  return "ISTABSL";
}

int TableCode(CallbackCall& call, const CodeArgs& args) {
  if (call.desc == nullptr) return 0;
  return CheckInTable(call, ListOf(*call.desc, args), args);
}

CodeArgs ValidArgs(CallbackCall& call) { return ParseCodeArgs(call.desc != nullptr ? call.desc->validArgs : ""); }

int ListCall(const char* name, CallbackCall& call) { return RunList(name, call, ValidArgs(call)); }
int IstabList(CallbackCall& call) { return ListCall("ISTABSL", call); }
int IstabxList(CallbackCall& call) { return ListCall("ISTABXSL", call); }
int IstabyList(CallbackCall& call) { return ListCall("ISTABYSL", call); }
int UnitList(CallbackCall& call) { return ListCall("QUTABXSL", call); }
int DepartmentList(CallbackCall& call) { return ListCall("ISDEPXSL", call); }

bool BlankOverDisplay(CallbackCall& call) {
  if (call.desc == nullptr || call.text == nullptr) return false;
  const size_t width = DisplayTextWidth(*call.desc);
  return IsBlankText(PadText(*call.text, width).c_str(), static_cast<int>(width)) != 0;
}

int TabCode(CallbackCall& call) { return TableCode(call, ValidArgs(call)); }
int TabCodeOrBlank(CallbackCall& call) { return BlankOverDisplay(call) ? 1 : TabCode(call); }
// Text with * or ? is accepted without a look at the table, so the caller may receive a pattern in
// place of a code.
int TabCodeOrPattern(CallbackCall& call) {
  if (BlankOverDisplay(call)) return 1;
  if (call.text != nullptr && call.text->find_first_of("*?") != std::string::npos) return 1;
  return TabCode(call);
}

// Checks the code, offers the list when it is not on file, then fills up to two other fields from
// the entry: the text into the parameter field and the factor at position 7 into the named field
// of the aliased table. A missing target is passed over and the code is still accepted.
int UnitCode(CallbackCall& call) {
  FormScreen* form = call.form;
  if (form == nullptr || call.desc == nullptr || call.text == nullptr || form->db == nullptr) return 0;
  const CodeArgs args = ValidArgs(call);
  if (CheckInTable(call, nullptr, args) != 1 && RunList("QUTABXSL", call, args) != 1) return 0;
  if (!args.more) return 1;
  DATA4* codes = CodeTable(form->db);
  if (codes == nullptr) return 1;
  // Sought again because the check and the list may each have put the form's own record back.
  SeekOnFirstTag(codes, args.type, PadText(*call.text, DisplayTextWidth(*call.desc)));
  CopyTextToParameter(form->db, args, args.flag != 0 ? 4 : 2);
  DATA4* target = args.alias.empty() ? nullptr : code4data(&form->db->cb4, args.alias.c_str());
  FIELD4* factor = FieldAt(codes, 7);
  // The factor is copied only while the form's mode is 1, and a factor below 0.0001 counts as not
  // given, so the target keeps its value.
  if (target != nullptr && form->mode == 1 && factor != nullptr && f4double(factor) >= 0.0001) {
    if (FIELD4* to = LookUpTableField(target, args.field)) f4assignField(to, factor);
  }
  return 1;
}
int UnitCodeOrBlank(CallbackCall& call) { return BlankOverDisplay(call) ? 1 : UnitCode(call); }

// Leaves the call's text alone and puts the entry's description into the parameter field. It
// answers 1 even when nothing could be shown.
int CodeText(CallbackCall& call) {
  FormScreen* form = call.form;
  FieldDesc* desc = call.desc;
  if (form == nullptr || desc == nullptr || call.text == nullptr || form->db == nullptr) return 1;
  DATA4* codes = CodeTable(form->db);
  if (codes == nullptr) return 1;
  const CodeArgs args = ParseCodeArgs(desc->displayArgs);
  KeptCodeRecord kept(form, codes);
  // Blanking the buffer makes the copy below clear the parameter field; otherwise the description
  // of an earlier code would stay beside an unknown one.
  if (SeekOnFirstTag(codes, args.type, PadText(*call.text, DisplayTextWidth(*desc))) != 0) d4blank(codes);
  const bool english = SessionLanguage() == 'E';
  // Positions 2 and 3 form one pair of texts, 4 and 5 the other, with the English one second. Flag
  // 1 in an English session therefore reads position 5.
  CopyTextToParameter(form->db, args, args.flag != 0 ? (english ? 5 : 4) : (english ? 3 : 2));
  return 1;
}

}  // namespace

// Only the first two characters of the type count. A null type gets the width 2, like the types
// not listed.
int GetCodeWidth(const char* type) {
  static const char* const kWide[] = {"21", "22", "40", "50", "55", "60", "61"};
  if (type == nullptr) return 2;
  for (const char* w : kWide)
    if (std::strncmp(type, w, 2) == 0) return 4;
  return 2;
}

// The digit '4' gives 4, but any other byte gives its own character code, so a blank gives 32 and
// not 0. Zero comes from the digit '0', a zero byte or a missing field.
int CodeKindWidth(DATA4* codes) {
  FIELD4* f = FieldAt(codes, 9);
  if (f == nullptr) return 0;
  const unsigned char c = static_cast<unsigned char>(f4ptr(f)[0]);
  return c >= '0' && c <= '9' ? c - '0' : c;
}

// One digit is all the field is given, so a width outside 0 to 9, such as -1, is written as a
// blank.
void SetCodeKindWidth(DATA4* codes, int width) {
  FIELD4* f = FieldAt(codes, 9);
  if (f == nullptr) return;
  const char text[2] = {width >= 0 && width <= 9 ? static_cast<char>('0' + width) : ' ', 0};
  f4assign(f, text);
}

// On a miss the record buffer is blanked, so fields read afterwards are blank and do not belong to
// another entry. The form's own record is not kept here, unlike in the callbacks above.
int SeekCodeEntry(CQVData* db, const char* type, const char* code) {
  DATA4* codes = CodeTable(db);
  if (codes == nullptr) return -1;
  const std::string t = PadText(type, 2);
  const std::string c = PadText(code, static_cast<size_t>(GetCodeWidth(t.c_str())));
  if (SeekOnFirstTag(codes, t, c) == 0) return 0;
  d4blank(codes);
  return -1;
}

// The result of the seek is not needed: a miss leaves blank fields, and a missing table gives an
// empty string. A cut shorter than the field returns exactly that many bytes, trailing blanks
// included. Otherwise the pair at 4 and 5 is trimmed on the right, while the pair at 2 and 3 comes
// back at full field width.
std::string GetCodeTextIn(CQVData* db, const char* type, const char* code, int cut, char language, bool second) {
  SeekCodeEntry(db, type, code);
  DATA4* codes = db != nullptr ? db->ISTAB_data : nullptr;
  const bool english = language == 'E';
  FIELD4* f = FieldAt(codes, second ? (english ? 5 : 4) : (english ? 3 : 2));
  if (f == nullptr) return {};
  std::string text(f4ptr(f), static_cast<size_t>(f4len(f)));
  if (cut > 0 && cut < f4len(f)) return text.substr(0, static_cast<size_t>(cut));
  return second ? TrimmedRight(text) : text;
}

std::string GetCodeText(CQVData* db, const char* type, const char* code, int cut) {
  return GetCodeTextIn(db, type, code, cut, SessionLanguage(), true);
}

std::string GetCodeText2(CQVData* db, const char* type, const char* code, int cut) {
  return GetCodeTextIn(db, type, code, cut, SessionLanguage(), false);
}

std::string GetDepartmentName(CQVData* db, const char* code) { return GetCodeText(db, "50", code, 0); }
std::string GetDepartmentName2(CQVData* db, const char* code) { return GetCodeText2(db, "50", code, 0); }

// This tag is sought by the four-character code alone, with no type in front. A miss blanks the
// buffer as SeekCodeEntry does, and the tag selected before is put back either way.
int SeekDepartmentCode(CQVData* db, const char* code) {
  DATA4* codes = CodeTable(db);
  if (codes == nullptr) return -1;
  TAG4* kept = d4tagSelected(codes);
  TAG4* departments = d4tag(codes, "ISTAB2");
  if (departments == nullptr) {
    error4set(codes->codeBase, 0);
    return -1;
  }
  d4tagSelect(codes, departments);
  std::string key = PadText(PadText(code, 4), static_cast<size_t>(std::min(10, t4keyLen(departments))));
  const int rc = SeekDbf(codes, key.c_str());
  if (rc != 0) d4blank(codes);
  d4tagSelect(codes, kept);
  if (error4code(codes->codeBase) < 0) error4set(codes->codeBase, 0);
  return rc == 0 ? 0 : -1;
}

// Returns 0 when entry "22" of type "02" exists or has just been added, and -1 when it could not
// be. The append lock is released on each path that obtained it.
int EnsureVoidChequeStatus(CQVData* db) {
  if (SeekCodeEntry(db, "02", "22") == 0) return 0;
  DATA4* codes = CodeTable(db);
  if (codes == nullptr) return -1;
  if (d4lockAppend(codes) != 0) return -1;
  // Another user may have added it while the lock was waited for.
  if (SeekCodeEntry(db, "02", "22") == 0) {
    d4unlockAppend(codes);
    return 0;
  }
  d4blank(codes);
  f4assign(FieldAt(codes, 0), "02");
  f4assign(FieldAt(codes, 1), "22");
  f4assign(FieldAt(codes, 4), QV_CP874("เช็คยกเลิก"));
  f4assign(FieldAt(codes, 5), "Cancelled");
  const int rc = d4append(codes);
  d4unlockAppend(codes);
  return rc == 0 ? 0 : -1;
}

// Appends what the caller has put in the ISTAB record buffer. The table must therefore be open
// already, and it is not opened here.
int AppendCodeEntry(CQVData* db) {
  DATA4* codes = db != nullptr ? db->ISTAB_data : nullptr;
  if (codes == nullptr) return -1;
  SetCodeKindWidth(codes, -1);
  // The entry is copied before locking and put back after, because taking a lock can read the
  // record again and overwrite what was entered.
  const std::string entry(d4record(codes), static_cast<size_t>(d4recWidth(codes)));
  if (LockRecord(codes, 1) != 0) return -1;
  std::memcpy(d4record(codes), entry.data(), entry.size());
  FIELD4* type = FieldAt(codes, 0);
  FIELD4* code = FieldAt(codes, 1);
  const std::string typeText(f4ptr(type), static_cast<size_t>(f4len(type)));
  const std::string codeText(f4ptr(code), static_cast<size_t>(f4len(code)));
  // Tested under the lock, so another user cannot add the same type and code between the test and
  // the append.
  if (IsDuplicateKey(nullptr, codeText.c_str(), static_cast<int>(codeText.size()), nullptr, d4tag(codes, "ISTAB1"),
                     typeText.c_str(), 2, 1, 0)) {
    d4unlockAppend(codes);
    return -1;
  }
  const int rc = d4append(codes);
  d4unlockAppend(codes);
  if (rc != 0) {
    error4set(codes->codeBase, 0);
    return -1;
  }
  return 0;
}

int RunCodeTableList(const char* lookup, CallbackCall& call) { return RunList(lookup, call, ValidArgs(call)); }

int CheckCodeInTable(CallbackCall& call, const char* lookup) { return CheckInTable(call, lookup, ValidArgs(call)); }

// The given type replaces the one in the field's arguments before the list is picked, so "50"
// opens the department list even when the field names another type.
int CheckCodeOfType(CallbackCall& call, const char* type) {
  CodeArgs args = ValidArgs(call);
  args.type = PadText(type, 2);
  return TableCode(call, args);
}

// The names are matched without regard to case, and the null entry ends the search, so new entries
// go before it.
const CallbackEntry kCodeTableCallbacks[] = {
    {"istabsl", &IstabList},
    {"istabxsl", &IstabxList},
    {"istabysl", &IstabyList},
    {"qutabsl", &UnitList},
    {"isdepxsl", &DepartmentList},
    {"v_tab", &TabCode},
    {"vb_tab", &TabCodeOrBlank},
    {"vx_tab", &TabCodeOrPattern},
    {"v_qutab", &UnitCode},
    {"vb_qutab", &UnitCodeOrBlank},
    {"w_tab", &CodeText},
    {nullptr, nullptr},
};
