// Named callbacks, the lookup library and the shared code checks (see
// callbacks.h).
#include "forms/callbacks.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "base/messages.h"
#include "base/textutil.h"
#include "data/filter.h"
#include "engine/file4.h"
#include "forms/screendef.h"

namespace {

// Null until a table is set, and ResolveCallback then finds only the form's own names. Just the
// pointer is kept, so the table must outlive its use here.
std::atomic<const CallbackEntry*> g_screen_table{nullptr};

bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

int NoActionCallback(CallbackCall&) { return -1; }

// Takes the leading run of name characters: "fi_valid(A,B)" gives "fi_valid", and text starting
// with a blank gives an empty name. The result points into text and lives no longer than it does.
std::string_view CallbackName(std::string_view text) {
  size_t n = 0;
  while (n < text.size() && IsNameChar(text[n])) ++n;
  return text.substr(0, n);
}

// The table must end with an entry whose name is null, as the loop has no other bound. The first
// match wins, ignoring case.
ScreenCallback FindCallback(const CallbackEntry* table, std::string_view name) {
  if (table == nullptr || name.empty()) return nullptr;
  for (const CallbackEntry* e = table; e->name != nullptr; ++e)
    if (xb::equalsNoCase(e->name, name)) return e->function;
  return nullptr;
}

// The form's table is searched first, so a form can replace a shared callback by using its name.
ScreenCallback ResolveCallback(const CallbackEntry* formTable, std::string_view text) {
  std::string_view name = CallbackName(text);
  if (name.empty()) return nullptr;
  if (ScreenCallback f = FindCallback(formTable, name)) return f;
  return FindCallback(g_screen_table.load(), name);
}

// Runs from the first "(" to the last ")", so nested calls survive: "f(a,g(b))" gives "a,g(b)".
// Without a closing bracket the rest of the text is taken.
std::string ExtractCallbackArgs(std::string_view text) {
  size_t open = text.find('(');
  if (open == std::string_view::npos) return {};
  size_t close = text.rfind(')');
  size_t end = close != std::string_view::npos && close > open ? close : text.size();
  return std::string(text.substr(open + 1, end - open - 1));
}

void SetScreenCallbackTable(const CallbackEntry* table) { g_screen_table.store(table); }
const CallbackEntry* GetScreenCallbackTable() { return g_screen_table.load(); }

// ---------------------------------------------------------------------------
// Lookups

void LinkLookupSlot(LookupSlot& slot) {
  // The description and the keys hold raw addresses inside their slot. After a swap these still
  // point into the other slot, so both slots must be linked again.
  if (slot.desc) {
    slot.desc->table = &slot.table;
    slot.desc->keys = slot.keys.get();
  }
  if (slot.keys)
    for (int k = 0; k < kLookupKeys; ++k) slot.keys->keys[static_cast<size_t>(k)].tag = &slot.tags[static_cast<size_t>(k)];
}

// Reads the section into entry 0 of the field's holder, creating the holder if needed. The slot
// keeps ownership of the returned description. Null when the library does not open or has no such
// section.
LookupDesc* FormScreen::LoadLookup(const std::string& name, FieldDesc& desc, int kind) {
  DATA4* kept_table = currentTable;
  auto file = OpenScreenFile(kLookupLibrary);
  if (!file) return nullptr;
  int start = file->FindSection(name);
  if (start < 0) {
    if (MessagePresenter* presenter = GetMessagePresenter()) {
      MessageBoxRequest box;
      box.icon = kIconError;
      box.buttons = {kButtonOk};
      box.defaultButton = 0;
      box.caption = name;
      box.text = "LuName not found";
      box.rich = BuildRichText(box.text);
      presenter->showBox(box);
    }
    return nullptr;
  }
  if (!desc.lookup) desc.lookup = std::make_unique<LookupHolder>();
  LookupSlot& slot = desc.lookup->entries[0];
  int kept_page = currentPage;
  ReadLookupSection(*file, start, slot, desc, 0, true, nullptr);
  slot.desc->kind = static_cast<char>(kind);
  currentPage = kept_page;
  currentTable = kept_table;
  return slot.desc.get();
}

// Entry 0 is the lookup in use. When it belongs to another table, it trades places with the first
// later entry that is for this table or empty, so nothing is lost and a later call can swap it
// back.
void FormScreen::SelectFieldLookup(DATA4* table, FieldDesc& desc) {
  if (!desc.lookup) return;
  auto& entries = desc.lookup->entries;
  if (entries[0].table == table) return;
  if (entries[0].table == nullptr && entries[1].table == nullptr) return;
  for (int k = 1; k < kLookupSlots; ++k) {
    LookupSlot& other = entries[static_cast<size_t>(k)];
    // An empty entry counts as a match: the field then has no lookup for this table, while the old
    // one waits in entry k.
    if (other.table != nullptr && other.table != table) continue;
    // All three keys move with their lookup: a third key left behind would
    // name a tag of the other table.
    std::swap(entries[0].desc, other.desc);
    std::swap(entries[0].keys, other.keys);
    std::swap(entries[0].table, other.table);
    std::swap(entries[0].tags, other.tags);
    std::swap(entries[0].prefixExpr, other.prefixExpr);
    LinkLookupSlot(entries[0]);
    LinkLookupSlot(other);
    return;
  }
}

void FormScreen::DeleteLookupHolder(FieldDesc& desc) { desc.lookup.reset(); }

void EvaluateKeyPrefixes(LookupSlot& slot) {
  if (!slot.keys) return;
  for (size_t k = 0; k < kLookupKeys; ++k)
    if (slot.prefixExpr[k]) slot.keys->keys[k].prefix = ExpressionKeyText(slot.prefixExpr[k].get());
}

// ---------------------------------------------------------------------------
// Code checks

namespace {

struct CodeCheckArgs {
  std::string alias;
  std::string tag;
  std::string formField;
  std::string paramField;
  bool blankAllowed = false;
  std::string prefix;
};

// Splits at commas into six trimmed words; missing ones stay empty. "CUST,CODE,,,1" gives alias
// CUST, tag CODE, no fields to copy, blank allowed and no prefix.
CodeCheckArgs ParseCodeCheckArgs(const std::string& text) {
  std::string words[6];
  size_t at = 0;
  for (std::string& word : words) {
    // After the last word, at is one past the text's size, where substr would throw. Equal to the
    // size is still valid: it is the empty word after a trailing comma.
    if (at > text.size()) break;
    size_t comma = text.find(',', at);
    size_t end = comma == std::string::npos ? text.size() : comma;
    word = Trimmed(std::string_view(text).substr(at, end - at));
    at = end + 1;
  }
  CodeCheckArgs args;
  args.alias = words[0];
  args.tag = words[1];
  args.formField = words[2];
  args.paramField = words[3];
  args.blankAllowed = std::atoi(words[4].c_str()) != 0;
  args.prefix = words[5];
  return args;
}

std::string EvaluatePrefix(DATA4* table, const std::string& source) {
  if (source.empty()) return {};
  ExprPtr e(expr4parse(table, source.c_str()));
  if (!e) {
    // A bad expression counts as no prefix. Its error is cleared because a pending one makes later
    // engine calls fail; other errors stay set.
    if (error4code(table->codeBase) == e4expr) error4set(table->codeBase, 0);
    return {};
  }
  return ExpressionKeyText(e.get());
}

// The form field's value goes to the parameter record ISFLD, when both are
// fields.
void CopyToParameter(FormScreen& form, const CodeCheckArgs& args) {
  if (form.db == nullptr) return;
  FIELD4* from = form.LookUpField(args.formField);
  FIELD4* to = LookUpTableField(form.db->ISFLD_data, args.paramField);
  if (from != nullptr && to != nullptr) f4assignField(to, from);
}

}  // namespace

// Answers 1 for an accepted code and 0 for a refused one; any other answer of the select list is
// passed on. The list may replace the caller's text.
int ValidateCodeLookup(CallbackCall& call, bool withList) {
  FormScreen* form = call.form;
  FieldDesc* desc = call.desc;
  if (form == nullptr || desc == nullptr || call.text == nullptr || form->db == nullptr) return 0;
  if (desc->validArgs.size() < 3) return 0;
  std::string& value = *call.text;
  const CodeCheckArgs args = ParseCodeCheckArgs(desc->validArgs);
  DATA4* table = code4data(&form->db->cb4, args.alias.c_str());
  if (table == nullptr) return 0;
  TAG4* tag = FindTableTag(table, args.tag);
  // A tag that is named but not found refuses the code. An empty name goes on with a null tag,
  // which selects record order.
  if (tag == nullptr && !args.tag.empty()) return 0;

  // A numeric picture such as "-5" reads as a negative width: no characters.
  const int width = std::max(desc->width, 0);
  const std::string at_width = PadText(value, static_cast<size_t>(width));
  const bool blank = IsBlankMasked(at_width.c_str(), desc->picture.empty() ? nullptr : desc->picture.c_str(), width);
  // On the form's own table the buffer is the entry being typed: blanking
  // it would throw the entry away.
  const bool own = table == form->currentTable;
  if (args.blankAllowed && blank) {
    if (!own) d4blank(table);
    value.assign(static_cast<size_t>(width), ' ');
    CopyToParameter(*form, args);
    form->RequestRedisplay();
    return 1;
  }

  // On the form's own table the entry in the buffer must survive the seek.
  long kept_record = 0;
  std::string kept_buffer;
  int kept_changed = 0;
  // Record number, buffer and changed flag are kept together, since the seek below moves the very
  // handle that holds the unsaved entry.
  if (own) {
    kept_record = d4recNo(table);
    kept_buffer.assign(d4record(table), static_cast<size_t>(d4recWidth(table)));
    kept_changed = d4changed(table, -1);
    form->RemoveRangeFilter();
  }

  TAG4* kept_tag = d4tagSelected(table);
  d4tagSelect(table, tag);
  const std::string prefix = EvaluatePrefix(table, args.prefix);
  int result = 0;
  // The key is the prefix followed by the value padded to the field's width: prefix "01" and "A1"
  // at width 4 seek "01A1" and two blanks.
  if (SeekDbf(table, (prefix + PadText(value, static_cast<size_t>(width))).c_str()) == 0) {
    result = 1;
  } else if (withList && desc->selectList != nullptr) {
    CallbackCall list;
    list.text = &value;
    list.field = desc->field;
    list.form = form;
    list.desc = desc;
    int picked = desc->selectList(list);
    if (picked == 1) {
      // Trailing blanks do not count as a change, so picking "A1" over "A1" padded to the width
      // leaves dirty alone.
      if (TrimmedRight(value) != TrimmedRight(form->entryValue)) form->dirty = 1;
      // The list has written its pick into value, so the key is built and sought anew; a pick that
      // is not in the table is refused.
      result = SeekDbf(table, (prefix + PadText(value, static_cast<size_t>(width))).c_str()) == 0 ? 1 : 0;
      if (result == 0) d4go(table, 0);
    } else {
      if (picked == 0) d4go(table, 0);
      result = picked;
    }
  } else {
    d4go(table, 0);
  }
  d4tagSelect(table, kept_tag);

  // Must come before the restore below: on the form's own table the buffer still holds the record
  // the seek reached, and afterwards it holds the typed entry again.
  CopyToParameter(*form, args);

  if (own) {
    form->ApplyRangeFilter();
    GoDbf(table, kept_record);
    form->RemoveRangeFilter();
    // An entry that is being added sits on no record (or at the end); the
    // seek must not leave it on the record it found.
    if (d4recNo(table) != kept_record) {
      // Record numbers run from 1 to the count. A kept number outside that range, such as 0 or
      // count + 1, is sent to the end of the table instead.
      if (kept_record >= 1 && kept_record <= d4recCount(table))
        d4go(table, kept_record);
      else
        d4goEof(table);
    }
    // The buffer goes back only after the last move, because moving to a record loads that record
    // over it. The relation is refreshed after that, with the entry in place again.
    std::memcpy(d4record(table), kept_buffer.data(), kept_buffer.size());
    d4changed(table, kept_changed);
    RefreshDbfRelation(table);
  }

  // Refuses a blank value even when the seek found a record with a blank key.
  if (!args.blankAllowed && blank) result = 0;
  if (result == 1) {
    // Only an accepted code is stored: a grid column writes to its table field and redraws the
    // row, another field sets its control's text.
    if (desc->IsColumn()) {
      f4assign(desc->field, value.c_str());
      form->RefreshGridRow(*desc);
    } else {
      form->SetFieldControlText(*desc, value);
    }
  }
  form->RequestRedisplay();
  return result;
}

int ValidateCode(CallbackCall& call) { return ValidateCodeLookup(call, true); }
int ValidateCodeWhile(CallbackCall& call) { return ValidateCodeLookup(call, false); }

// The null entry ends the search in FindCallback and must stay last.
const CallbackEntry kCodeCheckCallbacks[] = {
    {"fi_while", ValidateCodeWhile},
    {"fi_valid", ValidateCode},
    {nullptr, nullptr},
};

// ---------------------------------------------------------------------------
// Select lists

namespace {
// A local static is built on first use, so a runner can be set even while other static objects are
// still being constructed.
SelectListRunner& Runner() {
  static SelectListRunner runner;
  return runner;
}
}  // namespace

void SetSelectListRunner(SelectListRunner runner) { Runner() = std::move(runner); }

// Without a runner nothing is picked. Runner answers other than 1 become 0, so callers see only
// picked or not picked.
int RunSelectList(LookupDesc& lookup, FieldDesc* desc, std::string* text, int width) {
  if (!Runner()) return 0;
  return Runner()(lookup, desc, text, width) == 1 ? 1 : 0;
}
