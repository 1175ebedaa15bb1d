// Typing rules of the masked edit.
#include "forms/maskedit.h"

#include <algorithm>
#include <cstring>

namespace {

// '@' stands in both lists: as a picture character it shows the prompt, as a literal it is skipped
// by the caret and takes no typing.
constexpr const char* kPictureChars = "Y9X!A>@";
constexpr const char* kLiteralChars = "-/().@";
// '@' is left out here, so Paste keeps one from the clipboard as an ordinary character.
constexpr const char* kPastedLiterals = "-/().";

// strchr also finds the terminating zero, so a zero character is ruled out first.
bool IsPictureChar(char c) { return c != '\0' && std::strchr(kPictureChars, c) != nullptr; }

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

unsigned char Upper(unsigned char c) { return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') : c; }

// The Thai characters of code page 874 that a text position takes:
// consonants, vowels, marks above and below, tone marks and Thai digits.
bool IsThaiLetter(unsigned char c) {
  if (c >= 0xA1 && c <= 0xCF) return true;                             // consonants
  if (c == 0xD0 || c == 0xD2 || c == 0xD3 || (c >= 0xE0 && c <= 0xE5)) return true;  // vowels
  if (c >= 0xD8 && c <= 0xDA) return true;                             // below vowels
  if (c == 0xD1 || (c >= 0xD4 && c <= 0xD7) || (c >= 0xDC && c <= 0xDE) || c == 0xE7 || c == 0xEC ||
      c == 0xED)
    return true;                                                       // marks above
  if (c >= 0xE8 && c <= 0xEB) return true;                             // tone marks
  return c >= 0xF0 && c <= 0xF9;                                       // Thai digits
}

}  // namespace

bool MaskAccepts(char pic, unsigned char c) {
  switch (pic) {
    case '!':
    case 'X': return true;
    case '9': return IsDigit(c) || c == ' ';
    case '>': return IsDigit(c) || c == ' ' || c == '.' || c == '+' || c == '%';
    case 'A':
      return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || IsDigit(c) || c == ' ' || IsThaiLetter(c);
    case 'Y': return c == 'Y' || c == 'N' || c == 'y' || c == 'n';
    default: return false;
  }
}

MaskEditCore::MaskEditCore() = default;

// The mask must be assigned first, since L() is its size. "99-XX" gives a prompt text of two
// blanks, the dash and two blanks.
void MaskEditCore::SetMask(std::string_view mask) {
  mask_.assign(mask);
  prompt_text_ = mask_;
  for (char& c : prompt_text_)
    if (IsPictureChar(c)) c = prompt_;
  maxLength = L();
  edit.text = prompt_text_;
  edit.SetCaret(0);
}

void MaskEditCore::SetMaxLength(int n) {
  n = std::max(n, 0);
  // An unchanged length keeps the text; any other length resets it to the prompt text. The mask
  // "99" with n = 4 becomes "99XX".
  if (n == L()) return;
  mask_.resize(n, 'X');
  prompt_text_.resize(n, prompt_);
  maxLength = n;
  edit.text = prompt_text_;
  edit.SetCaret(0);
}

bool MaskEditCore::RightAligned() const {
  return !mask_.empty() && mask_.find_first_not_of('>') == std::string::npos;
}

bool MaskEditCore::IsLiteral(int p) const {
  return p >= 0 && p < L() && std::strchr(kLiteralChars, mask_[p]) != nullptr;
}

// The search starts at p itself and gives L() when only literals follow, so callers must expect a
// position past the last character.
int MaskEditCore::NextInputPos(int p) const {
  for (int q = std::max(p, 0); q < L(); ++q)
    if (!IsLiteral(q)) return q;
  return L();
}

// The search starts before p and stops at 0 even when 0 is a literal, so callers test the result
// with IsLiteral.
int MaskEditCore::PrevInputPos(int p) const {
  if (p <= 0) return 0;
  int q = p - 1;
  while (q > 0 && IsLiteral(q)) --q;
  return q;
}

// Walks back over prompt characters and literals: in "99-99" holding only "12" the end is 2,
// before the dash. An untouched text ends at its first input position.
int MaskEditCore::TextEnd() const {
  if (edit.text == prompt_text_) return NextInputPos(0);
  int q = std::min(L(), edit.length());
  while (q > 0 && (edit.text[q - 1] == prompt_ || IsLiteral(q - 1))) --q;
  return q;
}

int MaskEditCore::AdjustCaret(int p) const { return IsLiteral(p) ? NextInputPos(p) : p; }

// A group is a run of equal mask characters: "99-99" has the groups [0,2), [2,3) and [3,5).
int MaskEditCore::GroupStart(int p) const {
  while (p > 0 && p < L() && mask_[p - 1] == mask_[p]) --p;
  return p;
}

int MaskEditCore::GroupEnd(int p) const {
  if (p >= L()) return L();
  int q = p + 1;
  while (q < L() && mask_[q] == mask_[p]) ++q;
  return q;
}

void MaskEditCore::DeleteRange(int s, int e) {
  if (s >= e) return;
  // With the mask "9999" and the text "1234", removing [1,3) leaves "14" and two prompts: the 4
  // moves left and the padding goes in at the group's end. A range over several groups is blanked
  // in place, so nothing crosses a literal.
  if (GroupStart(s) == GroupStart(e - 1) && e <= GroupEnd(s)) {
    if (IsLiteral(s)) return;  // literals stay where they stand
    const int group_end = GroupEnd(s);
    edit.text.erase(s, e - s);
    edit.text.insert(group_end - (e - s), e - s, prompt_);
  } else {
    edit.text.replace(s, e - s, prompt_text_, s, e - s);
  }
}

// Unlike DeleteRange this never shifts: the selected positions go back to the prompt text, even
// inside one group.
void MaskEditCore::Clear() {
  if (!edit.HasSelection()) return;
  const int s = edit.start();
  const int e = std::min(edit.end(), L());
  if (s < e) edit.text.replace(s, e - s, prompt_text_, s, e - s);
  modified = 1;
  edit.SetCaret(s);
}

void MaskEditCore::DeleteKey() {
  modified = 1;
  if (edit.HasSelection()) {
    Clear();
    // Clear leaves the caret at the selection's start, which may be a literal.
    edit.SetCaret(NextInputPos(edit.caret));
    return;
  }
  const int p = edit.caret;
  if (p >= L() || IsLiteral(p)) return;
  const int group_end = GroupEnd(p);
  bool rest_empty = true;
  for (int q = p; q < group_end; ++q)
    if (edit.text[q] != prompt_) rest_empty = false;
  if (rest_empty) return;
  // The rest of the group moves one to the left and a prompt fills its last position, so the
  // length and the later groups stay: "1234" with the caret at 1 becomes "134" and a prompt.
  edit.text.erase(p, 1);
  edit.text.insert(group_end - 1, 1, prompt_);
  edit.SetCaret(NextInputPos(p));
}

void MaskEditCore::SelectAll() { edit.Select(0, TextEnd()); }

void MaskEditCore::OnChar(unsigned char c, bool ctrl) {
  if (ctrl) return;
  // 0x95 differs from the prompt, so a blank typed this way counts as text in TextEnd, where a
  // plain blank looks like an empty position.
  if (c == ' ' && services != nullptr && services->ThaiKeyboard()) c = 0x95;
  modified = 1;
  int s = edit.start();
  int e = edit.end();
  bool sel = s != e;
  // Typing on a literal goes to the next input position: in "99-99" a digit typed at 2 lands at 3.
  // A selection keeps its end unless the start has passed it.
  if (c != kVkBack && IsLiteral(s)) {
    s = NextInputPos(s + 1);
    e = sel ? std::max(e, s) : s;
    edit.Select(s, e);
    sel = s != e;
  }

  if (c == kVkBack) {
    if (!sel) {
      if (s == 0 || s == NextInputPos(0)) return;
      const int q = PrevInputPos(s);
      // PrevInputPos gives a literal only when nothing but literals lies before the caret, so
      // there is nothing to delete.
      if (IsLiteral(q)) {
        edit.SetCaret(NextInputPos(0));
        return;
      }
      // Backspace becomes a range of one position. In "12-34" with the caret at 3, q is 1: the 2
      // goes and the dash stays.
      s = q;
      e = q + 1;
    }
    DeleteRange(s, std::min(e, L()));
    edit.SetCaret(s == 0 ? NextInputPos(0) : s);
    return;
  }

  // A caret at the end takes no character, except in a mask of one position, where the new
  // character replaces the old. This also keeps mask_[s] below in range.
  if (!sel && s >= L()) {
    if (L() != 1) return;
    s = 0;
    e = 1;
    sel = true;
  }
  // A refused character changes no text; it only drops the selection, leaving the caret at its
  // end.
  if (!MaskAccepts(mask_[s], c)) {
    edit.SetCaret(e);
    return;
  }
  // When not inserting, the character under the caret is replaced as if it were selected.
  if (GetInsertMode() == 0 && !sel) {
    e = s + 1;
    sel = true;
  }
  e = std::min(e, edit.length());
  const int old_length = edit.length();
  // The edit takes the character with its limit raised by one.
  if (old_length - (e - s) + 1 > L() + 1) {
    edit.SetCaret(e);
    return;
  }
  std::string text = edit.text;
  const char typed = static_cast<char>(mask_[s] == '!' || mask_[s] == 'Y' ? Upper(c) : c);
  text.replace(s, e - s, 1, typed);
  // An insertion pushes the last character of the group out: with the mask "999-99", a 9 typed at
  // 1 in "123-45" first gives "1923-45", then "192-45".
  if (static_cast<int>(text.size()) > old_length) {
    text.erase(GroupEnd(s), 1);
  } else if (sel && static_cast<int>(text.size()) < old_length) {
    // The rest of a longer selection is filled from the prompt text, so what follows keeps its
    // place: 7 typed over [0,4) of "12-34" leaves the 7, a prompt, the dash, a prompt and the 4.
    text.insert(s + 1, prompt_text_, s + 1, e - s - 1);
  }
  edit.text = text;
  edit.SetCaret(NextInputPos(s + 1));
}

bool MaskEditCore::OnKeyDown(const KeyInput& key) {
  const bool plain = !key.shift && !key.ctrl;
  if (plain) {
    switch (key.key) {
      case kVkF24:
      case kVkEnd: edit.SetCaret(TextEnd()); return true;
      case kVkHome: edit.SetCaret(NextInputPos(0)); return true;
      case kVkLeft:
        if (!edit.HasSelection() && edit.caret == NextInputPos(0)) return true;
        EditControlKey(key);
        if (IsLiteral(edit.caret)) {
          // The left arrow steps over a literal to the input position before it; where only
          // literals lead, it goes to the first input position.
          int q = PrevInputPos(edit.caret);
          if (IsLiteral(q)) q = NextInputPos(0);
          edit.SetCaret(q);
        }
        return true;
      case kVkRight:
        EditControlKey(key);
        edit.SetCaret(AdjustCaret(std::min(edit.caret, L())));
        return true;
      case kVkUp:
      // The arrows up and down are reported as not handled.
      case kVkDown: return false;
      case kVkDelete: DeleteKey(); return true;
      default: return OnBaseKeyDown(key);
    }
  }
  if (key.shift && !key.ctrl) {
    switch (key.key) {
      case kVkEnd: edit.Select(edit.caret, L()); return true;
      case kVkRight:
        if (edit.caret >= L()) return true;
        return OnBaseKeyDown(key);
      case kVkDelete:
        // The selection is deleted only once Copy has succeeded, so a failed copy loses nothing.
        if (edit.HasSelection() && Copy()) DeleteKey();
        return true;
      default: return OnBaseKeyDown(key);
    }
  }
  if (key.ctrl && !key.shift) {
    switch (key.key) {
      case kVkBack:
        // Clears all before the caret if something there differs from the prompt text; otherwise
        // only the caret moves.
        if (edit.text.compare(0, edit.caret, prompt_text_, 0, edit.caret) != 0) {
          edit.Select(0, edit.caret);
          Clear();
        } else {
          edit.SetCaret(NextInputPos(0));
        }
        return true;
      case kVkEnd: edit.SetCaret(L()); return true;
      case kVkRight:
        EditControlKey(key);
        edit.caret = std::min(edit.caret, L());
        edit.anchor = std::min(edit.anchor, L());
        return true;
      case kVkDelete:
        // With cut at 0 everything from the caret to the end is cleared, whatever was selected;
        // otherwise this is the plain Delete.
        if (cut == 0) edit.Select(edit.caret, L());
        DeleteKey();
        return true;
      default: return OnBaseKeyDown(key);
    }
  }
  return OnBaseKeyDown(key);
}

void MaskEditCore::Paste() {
  std::string clip;
  if (!ClipboardText(&clip)) return;
  // The clipboard text is cut to the mask's length before its literals are taken out, so those
  // count towards the limit.
  clip = StoredToShown(clip.substr(0, L()));
  modified = 1;
  int s = edit.start();
  int e = std::min(edit.end(), L());
  if (IsLiteral(s)) {
    s = NextInputPos(s);
    e = std::max(e, s);
  }
  bool has_literals = false;
  for (int p = 0; p < L(); ++p)
    if (IsLiteral(p)) has_literals = true;

  // The text without the selection and the literal positions, the pasted
  // characters put in at the selection start, then fitted to the mask again.
  std::string rest;
  // Counts the input characters kept before the selection, since rest holds no literals and its
  // positions differ from those of the text.
  size_t insert_at = 0;
  for (int p = 0; p < L() && p < edit.length(); ++p) {
    if ((p >= s && p < e) || IsLiteral(p)) continue;
    if (p < s) ++insert_at;
    rest += edit.text[p];
  }
  std::string pasted;
  for (char ch : clip)
    if (!has_literals || std::strchr(kPastedLiterals, ch) == nullptr) pasted += ch;
  // Unlike typing, a paste shifts text across groups: "5" pasted at 0 into "12-34" gives "51-23",
  // and the 4 is dropped.
  rest.insert(insert_at, pasted);
  const size_t pasted_end = insert_at + pasted.size();
  std::string text;
  // -1 means the end of the pasted text is not reached yet; if it lies past the last input
  // position, the caret goes to the end.
  int caret = pasted_end == 0 ? s : -1;
  size_t k = 0;
  for (int p = 0; p < L(); ++p) {
    if (IsLiteral(p)) {
      // An '@' position keeps what it holds; a literal is put back.
      text += mask_[p] == '@' && p < edit.length() ? edit.text[p] : prompt_text_[p];
      continue;
    }
    unsigned char ch = k < rest.size() ? static_cast<unsigned char>(rest[k]) : prompt_;
    // Prompt characters skip the check, as a 'Y' position would turn an empty place into '*'. Text
    // already there is checked too, since it may have moved under another picture character.
    if (ch != static_cast<unsigned char>(prompt_)) {
      if (!MaskAccepts(mask_[p], ch))
        ch = '*';
      else if (mask_[p] == '!' || mask_[p] == 'Y')
        ch = Upper(ch);
    }
    text += static_cast<char>(ch);
    ++k;
    if (k == pasted_end && caret < 0) caret = p + 1;
  }
  if (caret < 0) caret = L();
  edit.text = text;
  edit.SetCaret(AdjustCaret(caret));
}

void MaskEditCore::OnSetFocus(bool fromOtherWindow) {
  // The literals go back before the base keeps the text for Undo, so that
  // an undo cannot take them out again.
  for (int p = 0; p < L() && p < edit.length(); ++p)
    if (IsLiteral(p) && edit.text[p] != prompt_text_[p]) edit.text[p] = prompt_text_[p];
  FieldEditCore::OnSetFocus(fromOtherWindow);
  if (fromOtherWindow) {
    const size_t last = edit.text.find_last_not_of(' ');
    // One past the last character that is not blank. OnLButtonUp uses it to keep the click that
    // brought the focus from setting the caret beyond the text.
    pending_caret_limit_ = last == std::string::npos ? 0 : static_cast<int>(last) + 1;
  }
  edit.SetCaret(NextInputPos(0));
}

void MaskEditCore::OnKillFocus() { edit.Select(0, std::min(1, edit.length())); }

void MaskEditCore::OnLButtonUp() {
  int s = std::min(edit.start(), L());
  int e = std::min(edit.end(), L());
  // Both ends move off literals alike, so a plain click on a literal stays a caret and does not
  // become a selection.
  if (IsLiteral(s)) s = NextInputPos(s);
  if (IsLiteral(e)) e = NextInputPos(e);
  if (s == e) {
    if (pending_caret_limit_ >= 0 && s > pending_caret_limit_) s = pending_caret_limit_;
    edit.SetCaret(s);
  } else {
    while (e > s && IsLiteral(e - 1)) --e;
    // Select takes the anchor first, so a selection dragged backwards keeps its direction.
    if (edit.anchor <= edit.caret)
      edit.Select(s, e);
    else
      edit.Select(e, s);
  }
  // The limit holds for one release of the button only.
  pending_caret_limit_ = -1;
}

void MaskEditCore::SetWindowText(const std::string& value) {
  std::string text = StoredToShown(value);
  for (char& c : text)
    if (c == ' ') c = prompt_;
  // Padding is by prompt characters, not the prompt text: literals missing from a short value
  // appear only when OnSetFocus restores them.
  text.resize(L(), prompt_);
  edit.text = text;
  edit.SetCaret(std::min(edit.caret, edit.length()));
}

void MaskEditCore::FitText() {
  if (edit.length() == L()) return;
  std::string text = edit.text.substr(0, L());
  // Padding from the prompt text brings the literals along: "12" under "99-99" gets its dash back.
  // The cut before it keeps text.size() within the prompt text.
  text += prompt_text_.substr(text.size());
  edit.text = text;
  edit.anchor = std::min(edit.anchor, L());
  edit.caret = std::min(edit.caret, L());
}

// Literals stay in the result, and positions never typed come back as blanks.
std::string MaskEditCore::GetWindowText() const {
  std::string text = edit.text;
  for (char& c : text)
    if (c == prompt_) c = ' ';
  return ShownToStored(text);
}
