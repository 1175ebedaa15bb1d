// Typing rules of the date edit.
#include "forms/dateedit.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "base/textutil.h"
#include "engine/date4.h"

namespace {

// Shared by the date edits and consulted each time a year is shown or a year below 1000 is read,
// so changing it alters how text already on screen is understood.
bool g_date_edit_era = false;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsSeparatorChar(char c) { return c == '/' || c == '-'; }

}  // namespace

void SetDateEditEra(bool on) { g_date_edit_era = on; }
bool GetDateEditEra() { return g_date_edit_era; }

void DateEditCore::SetFormat(std::string_view picture) {
  g_date_edit_era = true;
  picture_.assign(picture.empty() ? std::string_view("dd/mm/yy") : picture);
  for (char& c : picture_) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // An engine picture's century places (ccyy) are year places here.
    if (c == 'c') c = 'y';
  }
  display_mask_ = picture_;
  invalid_mask_ = picture_;
  for (size_t i = 0; i < picture_.size(); ++i) {
    const char c = picture_[i];
    if (c == 'd' || c == 'm' || c == 'y') {
      display_mask_[i] = ' ';
      invalid_mask_[i] = '*';
    }
  }
  has_day_ = picture_.find("dd") != std::string::npos;
  has_month_ = picture_.find("mm") != std::string::npos;
  if (picture_.find("yyyy") != std::string::npos) {
    has_year_ = four_digit_ = true;
  } else {
    has_year_ = picture_.find("yy") != std::string::npos;
    // A picture without a year counts as four-digit: the search for "yyyy" then finds nothing, and
    // TwoDigitUntyped stays false because has_year_ is false.
    four_digit_ = !has_year_;
  }
  // Starting century for a two-digit year before a stored date is shown: with the era on, 47 reads
  // as 2547 - 543 = 2004.
  century_offset_ = 2500;
  maxLength = L();
  edit.text = display_mask_;
  edit.SetCaret(0);
}

// ---------------------------------------------------------------------------
// Positions

bool DateEditCore::IsSeparator(int p) const { return p >= 0 && p < L() && IsSeparatorChar(picture_[p]); }

bool DateEditCore::SeparatorBefore(int p) const { return p > 0 && IsSeparator(p - 1); }

// The search includes p itself, so callers pass p + 1 to move on. L() means no digit place is
// left.
int DateEditCore::NextPlace(int p) const {
  if (p >= L()) return L();
  for (int q = std::max(p, 0); q < L(); ++q)
    if (!IsSeparator(q)) return q;
  return L();
}

// Also includes p. The loop stops at 1, so 0 is the answer both for the first position and when
// nothing is found.
int DateEditCore::PrevPlace(int p) const {
  if (p < 1) return 0;
  for (int q = std::min(p, L()); q >= 1; --q)
    if (!IsSeparator(q)) return q;
  return 0;
}

int DateEditCore::NextEmptyPlace(int p) const {
  if (p >= L()) return L();
  p = std::max(p, 0);
  for (int q = p; q < L() && q < edit.length(); ++q)
    if (edit.text[q] == ' ') return q;
  return L();
}

// With SectionEnd this gives a half-open range: position 4 of dd/mm/yy gives [3, 5). A position on
// a separator yields the start of the section after it.
int DateEditCore::SectionStart(int p) const {
  int q = std::min(p, L());
  while (q > 0 && !IsSeparator(q)) --q;
  return IsSeparator(q) ? q + 1 : 0;
}

int DateEditCore::SectionEnd(int p) const {
  for (int q = std::max(p, 0); q < L(); ++q)
    if (IsSeparator(q)) return q;
  return L();
}

// ---------------------------------------------------------------------------
// Values

int DateEditCore::ReadNumber(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  int n = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i) n = n * 10 + (text[i] - '0');
  return n;
}

// The picture decides where a section lies and the text is cut at the same offset. A missing
// section or too short a text gives "", which ReadNumber turns into 0.
std::string DateEditCore::Section(const std::string& text, std::string_view letters) const {
  const size_t at = picture_.find(letters);
  if (at == std::string::npos || at >= text.size()) return {};
  return text.substr(at, letters.size());
}

std::string DateEditCore::YearSection(const std::string& text) const {
  return Section(text, four_digit_ ? "yyyy" : "yy");
}

std::string DateEditCore::FormatForDisplay(const std::string& value) {
  // Blank and all-zero values both convert to 0 and show as no date.
  if (std::strtol(value.c_str(), nullptr, 10) == 0) return display_mask_;
  std::string v = value;
  // Padding to eight characters keeps the fixed offsets for year, month and day within the string.
  v.resize(8, ' ');
  std::string out = picture_;
  const int year = ReadNumber(v.substr(0, 4)) + (g_date_edit_era ? 543 : 0);
  char shown[16];
  // The width of 4 guarantees enough characters for the cuts below, which keep the last four or
  // two. A longer year loses its leading digits.
  std::snprintf(shown, sizeof shown, "%4d", year);
  const std::string year_text = shown;
  auto put = [&out](std::string_view letters, const std::string& text) {
    const size_t at = out.find(letters);
    if (at != std::string::npos) out.replace(at, letters.size(), text.substr(0, letters.size()));
  };
  if (four_digit_) {
    put("yyyy", year_text.substr(year_text.size() - 4));
  } else if (has_year_) {
    const std::string two = year_text.substr(year_text.size() - 2);
    put("yy", two);
    // Keeps what the two shown digits drop. With the era on, 20040315 becomes year 2547, shown as
    // 47, and the offset is 2500; ReadYear adds it back.
    century_offset_ = year - ReadNumber(two);
  }
  put("mm", v.substr(4, 2));
  put("dd", v.substr(6, 2));
  return out;
}

// Three readings: a number from 1000 up stands by itself, a typed short year goes through the
// window, and an untyped one gets the remembered century. Changing year_typed_ therefore changes
// the date without changing the text.
int DateEditCore::ReadYear(const std::string& text) const {
  const int n = ReadNumber(YearSection(text));
  if (n < 1000) {
    if (four_digit_) year_typed_ = true;
    if (year_typed_) {
      if (n <= 25) return 2000 + n;
      // 30 stands for 2530, and 2530 - 543 is 1987, hence 1957 + 30.
      if (n <= 74) return n + 1957;
      if (n <= 99) return 1900 + n;
      return n;
    }
    return n + century_offset_ - (g_date_edit_era ? 543 : 0);
  }
  // Here the size of the number decides and the era flag plays no part: 2547 becomes 2004, while
  // 2004 stays.
  return n < 2400 ? n : n - 543;
}

// No calendar check is made here. An unfilled section reads as 0, so 15/  /2004 becomes 20040015,
// which is left for DateRefusal to judge.
std::string DateEditCore::ParseToStorage(const std::string& text) const {
  if (text.empty() || text == display_mask_ || text == invalid_mask_) return {};
  // Sections the picture lacks get fixed values so the result still has a full date's form. 2004
  // is a leap year, so 29 February exists in it.
  const int year = has_year_ ? ReadYear(text) : 2004;
  const int month = has_month_ ? ReadNumber(Section(text, "mm")) : 1;
  const int day = has_day_ ? ReadNumber(Section(text, "dd")) : 1;
  char out[32];
  std::snprintf(out, sizeof out, "%04d%02d%02d", year, month, day);
  return out;
}

std::string DateEditCore::FillMask(const std::string& text) const {
  if (text == display_mask_) return display_mask_;
  std::string digits;
  for (char c : text)
    if (!IsSeparatorChar(c) && c != ' ') digits += c;
  if (digits.empty()) return display_mask_;
  std::string out = display_mask_;
  size_t k = 0;
  // Digits fill the places from the left regardless of the section they came from: 1503 becomes
  // "15/03/  ". Digits beyond the last place are dropped.
  for (int p = 0; p < L() && k < digits.size(); ++p)
    if (!IsSeparator(p)) out[p] = digits[k++];
  return out;
}

// Moves the characters of each section to its left edge and the blanks behind them, without
// crossing a separator: " 5/03/47" becomes "5 /03/47".
std::string DateEditCore::PackSections(const std::string& text) const {
  std::string out = text;
  const int n = std::min(L(), static_cast<int>(out.size()));
  int a = 0;
  while (a <= n) {
    int b = a;
    while (b < n && !IsSeparator(b)) ++b;
    std::string filled;
    for (int p = a; p < b; ++p)
      if (out[p] != ' ') filled += out[p];
    filled.resize(b - a, ' ');
    out.replace(a, b - a, filled);
    a = b + 1;
  }
  return out;
}

// ---------------------------------------------------------------------------
// Edit slots

void DateEditCore::Undo() {
  year_typed_ = false;
  // When the base key handling runs an undo, OnKeyDown afterwards sees a changed year. This flag
  // lets one such change pass without marking the year as typed.
  skip_year_change_ = true;
  FieldEditCore::Undo();
}

void DateEditCore::Clear() {
  year_typed_ = true;
  OnKeyDown({kVkDelete});
}

void DateEditCore::Cut() {
  // What the clipboard refused stays, and so does the year's reading.
  if (!Copy()) return;
  year_typed_ = true;
  // While cut is set, OnKeyDown bypasses its Ctrl rows, so the deletion reaches the plain Delete
  // row. It must return to 0 or the Ctrl rows would stay off.
  cut = 1;
  OnKeyDown({kVkDelete});
  cut = 0;
}

// The selection ends at the first blank, so "15/  /  " selects [0, 3) and an empty mask selects
// nothing.
void DateEditCore::SelectAll() { edit.Select(0, NextEmptyPlace(0)); }

void DateEditCore::Paste() {
  const int s = edit.start();
  const int e = edit.end();
  if (s == e && s >= L()) return;
  std::string clip;
  if (!ClipboardText(&clip)) return;
  clip = clip.substr(0, 10);
  std::string digits;
  for (char c : clip)
    if (!IsSeparatorChar(c)) digits += c;
  // Separators were dropped above; any other non-digit, a blank included, turns the whole field
  // into the invalid mask.
  if (!std::all_of(digits.begin(), digits.end(), IsDigit)) {
    edit.text = invalid_mask_;
    edit.SetCaret(std::min(edit.caret, L()));
    modified = 1;
    return;
  }
  int places = 0;
  int separators = 0;
  // Counts the separators the pasted digits step over, so the caret can land behind the last one.
  // Pasting 150347 at 0 in dd/mm/yy crosses two and puts it at 6 + 2 = 8.
  for (int p = s; p < L() && places < static_cast<int>(digits.size()); ++p) {
    if (IsSeparator(p))
      ++separators;
    else
      ++places;
  }
  // Must come before the text is copied, or asterisks would be packed among the digits.
  LeaveInvalidMask();
  std::string text = edit.text;
  text.erase(s, e - s);
  text.insert(std::min<size_t>(s, text.size()), digits);
  std::string packed;
  // Existing digits close up behind the pasted ones across sections. Pasting 20 at the start of
  // 15/03/47 gives 20150347, cut to six places: 20/15/03.
  for (char c : text)
    if (!IsSeparatorChar(c) && c != ' ') packed += c;
  int total_places = 0;
  for (int p = 0; p < L(); ++p)
    if (!IsSeparator(p)) ++total_places;
  if (static_cast<int>(packed.size()) > total_places) packed.resize(total_places);
  edit.text = FillMask(packed);
  edit.SetCaret(std::min(s + static_cast<int>(digits.size()) + separators, L()));
  modified = 1;
  year_typed_ = true;
}

void DateEditCore::ShowPicker() {
  char year[16];
  std::snprintf(year, sizeof year, "%04d", has_year_ ? ReadYear(edit.text) : 2003);
  const std::string month = has_month_ ? Section(edit.text, "mm") : "01";
  const std::string day = has_day_ ? Section(edit.text, "dd") : "01";
  if (!picker) return;
  const int picked = picker(year + month + day);
  if (picked <= 0) return;
  SetWindowText(std::to_string(picked));
  // Has to follow SetWindowText, which resets the flag.
  year_typed_ = true;
}

// ---------------------------------------------------------------------------
// Typing

void DateEditCore::ClearSpan(int s, int e) {
  e = std::min(e, edit.length());
  // Copying from the same positions of the mask blanks the digits but keeps separators inside the
  // span.
  if (s < e) edit.text.replace(s, e - s, display_mask_, s, e - s);
  edit.text = PackSections(edit.text);
}

// Decides whether an edit ends the remembered century. An unchanged year section leaves it in
// force, so editing the day or month does not reinterpret the year.
void DateEditCore::NoteYearChange(const std::string& remembered, bool modifierRow) {
  if (year_typed_ || YearSection(edit.text) == remembered) return;
  if (modifierRow && skip_year_change_)
    skip_year_change_ = false;
  else
    year_typed_ = true;
}

void DateEditCore::OnChar(unsigned char c, bool ctrl) {
  if (ctrl || !IsDigit(static_cast<char>(c))) return;
  modified = 1;
  LeaveInvalidMask();
  const bool watch_year = TwoDigitUntyped();
  // Taken before the edit, as NoteYearChange compares it with the section afterwards.
  const std::string remembered = watch_year ? YearSection(edit.text) : std::string();
  int s = edit.start();
  const int e = edit.end();
  if (s == e) {
    if (IsSeparator(s)) s = NextPlace(s);
    if (s >= L()) return;
    const int a = SectionStart(s);
    const int b = SectionEnd(s);
    std::string section = edit.text.substr(a, b - a);
    // The new digit pushes the rest of its section right and the last one falls off: 2 typed
    // before 15 gives 215, cut to 21. Neighbouring sections are untouched.
    section.insert(section.begin() + (s - a), static_cast<char>(c));
    section.resize(b - a);
    edit.text.replace(a, b - a, section);
    const int next = NextPlace(s + 1);
    // After the last place the caret stays put, so a further digit goes into that place again
    // instead of being ignored at the end.
    edit.SetCaret(next != L() ? next : s);
  } else {
    const int p = NextPlace(s);
    // A selection holding just a separator has no place for the digit; the caret moves behind it
    // and the text stays.
    if (p == L() || p >= e) {
      edit.SetCaret(e);
      return;
    }
    // The digit takes the first selected place and the others go blank: 2 typed over [0, 5) of
    // 15/03/47 gives "2 /  /47".
    std::string replaced = display_mask_.substr(s, e - s);
    replaced[p - s] = static_cast<char>(c);
    edit.text.replace(s, e - s, replaced);
    edit.text = PackSections(edit.text);
    edit.SetCaret(NextPlace(p + 1));
  }
  if (watch_year) NoteYearChange(remembered, false);
}

void DateEditCore::LeaveInvalidMask() {
  if (edit.text == invalid_mask_) edit.text = display_mask_;
}

void DateEditCore::DeleteKey(bool backspace) {
  modified = 1;
  LeaveInvalidMask();
  int s = edit.start();
  const int e = edit.end();
  if (s != e) {
    if (IsSeparator(s)) {
      s = NextPlace(s);
      if (s >= e) {
        edit.SetCaret(e);
        return;
      }
    }
    ClearSpan(s, e);
    edit.SetCaret(s);
    return;
  }
  if (backspace) {
    if (s == 0) return;
    // Backspace right behind a separator steps over it: at 3 in dd/mm/yy it clears place 1 and
    // puts the caret there.
    if (SeparatorBefore(s)) {
      const int q = PrevPlace(s - 1);
      if (q == 0) {
        edit.SetCaret(0);
        return;
      }
      ClearSpan(q, q + 1);
      edit.SetCaret(q);
    } else {
      ClearSpan(s - 1, s);
      edit.SetCaret(s - 1);
    }
    return;
  }
  if (s >= L()) return;
  // Delete on a separator acts on the next section: at 2, 15/03/47 becomes "15/3 /47" with the
  // caret at 3.
  if (IsSeparator(s)) {
    s = NextPlace(s);
    if (s >= L()) return;
  }
  ClearSpan(s, s + 1);
  edit.SetCaret(s);
}

bool DateEditCore::OnKeyDown(const KeyInput& key) {
  // Left unset when the year needs no watching, which differs from a remembered empty section.
  std::optional<std::string> remembered;
  if (TwoDigitUntyped()) remembered = YearSection(edit.text);
  auto note = [&](bool modifierRow) {
    if (remembered) NoteYearChange(*remembered, modifierRow);
  };
  const int s = edit.start();
  const int e = edit.end();
  const bool sel = s != e;

  if (key.shift && !key.ctrl) {
    if (key.key == kVkDelete) {
      // Shift+Delete cuts, so a failed copy must leave the text alone.
      if (!sel || !Copy()) return true;
      DeleteKey(false);
      note(false);
      return true;
    }
    const bool taken = OnBaseKeyDown(key);
    note(true);
    return taken;
  }
  if (key.ctrl && cut == 0) {
    switch (key.key) {
      case kVkLeft: edit.SetCaret(NextPlace(0)); return true;
      case kVkRight: edit.SetCaret(L()); return true;
      case kVkBack:
        // Ctrl+Backspace clears from the start to the caret or selection end; Ctrl+Delete below
        // clears from the selection start to the end.
        edit.Select(0, e);
        DeleteKey(false);
        note(false);
        return true;
      case kVkDelete:
        edit.Select(s, L());
        DeleteKey(false);
        note(false);
        return true;
      default: {
        const bool taken = OnBaseKeyDown(key);
        note(true);
        return taken;
      }
    }
  }
  switch (key.key) {
    case kVkDelete:
    case kVkBack:
      DeleteKey(key.key == kVkBack);
      note(false);
      return true;
    // End looks for the first blank after the caret and reaches the end of the text when there is
    // none.
    case kVkEnd: edit.SetCaret(NextEmptyPlace(edit.caret + 1)); return true;
    case kVkLeft: edit.SetCaret(sel ? s : PrevPlace(edit.caret - 1)); return true;
    case kVkRight: edit.SetCaret(sel ? e : NextPlace(edit.caret + 1)); return true;
    case kVkF6:
    case kVkF24:
      if (hasFocus) ShowPicker();
      return true;
    default: return OnBaseKeyDown(key);
  }
}

// ---------------------------------------------------------------------------
// Focus, mouse and window text

void DateEditCore::OnSetFocus(bool fromOtherWindow) {
  FieldEditCore::OnSetFocus(fromOtherWindow);
  if (edit.text.empty() || edit.text == invalid_mask_) edit.text = display_mask_;
  edit.SetCaret(0);
  skip_year_change_ = false;
}

void DateEditCore::OnKillFocus() {
  if (edit.text != display_mask_) {
    const std::string stored = ParseToStorage(edit.text);
    if (!stored.empty() && has_year_) {
      // Reading and showing again stores the century, so this must precede the reset below. With
      // the era on, a typed 80 is 1980, shown as 23 with offset 2500, and still reads 1980
      // untyped.
      edit.text = FormatForDisplay(stored);
      edit.SetCaret(std::min(edit.caret, edit.length()));
    }
  }
  year_typed_ = false;
}

void DateEditCore::OnLButtonUp() {
  int s = edit.start();
  int e = edit.end();
  if (s >= L()) return;
  const bool collapsed = s == e;
  if (IsSeparator(s)) s = NextPlace(s + 1);
  if (collapsed || s >= e) {
    edit.SetCaret(s);
    return;
  }
  // A selection ending just behind a separator is pulled back to the last digit place: [0, 3)
  // becomes [0, 2).
  if (SeparatorBefore(e)) e = std::max(s, PrevPlace(e - 1) + 1);
  edit.Select(s, e);
}

void DateEditCore::SetWindowText(const std::string& value) {
  std::string shown;
  if (value.empty())
    shown = display_mask_;
  else if (value.size() == 8 && value.find_first_not_of("0123456789 ") == std::string::npos)
    shown = FormatForDisplay(value);
  else
    shown = invalid_mask_;
  if (shown != edit.text) {
    edit.text = shown;
    edit.SetCaret(std::min(edit.caret, edit.length()));
  }
  modified = 1;
  // The value's own century now applies, as FormatForDisplay has just recorded it.
  year_typed_ = false;
}

std::string DateEditCore::GetWindowText() const { return ParseToStorage(edit.text).substr(0, 8); }

void DateEditCore::FitText() {
  if (edit.length() == L()) return;
  std::string text = edit.text.substr(0, L());
  // The mask is continued from where the text ends, so "15/0" becomes "15/0 /  ".
  text += display_mask_.substr(text.size());
  edit.text = text;
  edit.anchor = std::min(edit.anchor, L());
  edit.caret = std::min(edit.caret, L());
}

int DateRefusal(const std::string& storage) {
  if (IsBlank(storage)) return 0;
  const bool digits = storage.size() == 8 && std::all_of(storage.begin(), storage.end(),
                                                          [](char c) { return c >= '0' && c <= '9'; });
  // Short values and ones with blanks inside are refused as a bad year too, so date4long receives
  // eight digits.
  if (!digits || std::atoi(storage.substr(0, 4).c_str()) < 1) return kLibBadYear;
  return date4long(storage.c_str()) > 0 ? 0 : kLibNoSuchDate;
}
