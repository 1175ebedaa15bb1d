// Typing rules of the numeric edit.
#include "forms/numedit.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace {

std::string WithoutChars(const std::string& text, const char* chars) {
  std::string out;
  for (char c : text)
    if (std::string_view(chars).find(c) == std::string_view::npos) out += c;
  return out;
}

}  // namespace

// SetUp only derives the rules and leaves the text alone, so the new control's first text, 0.00,
// is put in here.
NumEditCore::NumEditCore() {
  SetUp("8.2");
  edit.text = zero_;
}

// Derives the limits from a spec of the form digits.decimals. For 8.2 that is 8 digits, 2 commas
// and 3 characters for the point and decimals, so maxLength is 13, the length of 12,345,678.00. A
// minus sign is not counted in it; OnChar allows for one separately.
void NumEditCore::SetUp(const std::string& spec) {
  spec_ = spec;
  const size_t point = spec.find('.');
  digits_ = std::atoi(spec.c_str());
  decimals_ = point == std::string::npos ? 0 : std::atoi(spec.c_str() + point + 1);
  // A digit count divisible by three needs one comma fewer: 6 digits have one (123,456), 8 have
  // two. The max keeps zero digits from giving -1.
  const int commas = std::max(0, digits_ % 3 == 0 ? digits_ / 3 - 1 : digits_ / 3);
  maxLength = digits_ + commas + (decimals_ > 0 ? decimals_ + 1 : 0);
  // Backspace passes the filter in OnChar although the deleting is done by BackKey; Paste has to
  // refuse it explicitly for the same reason.
  accepted_ = "+-0123456789\b";
  if (decimals_ > 0) {
    accepted_ += '.';
    zero_ = "0." + std::string(decimals_, '0');
  } else {
    zero_ = "0";
  }
}

// The present text is carried over into the new format. Surplus decimals are cut, not rounded, so
// 12.345 becomes 12.34 with two decimals, and an integer part too long for the new digits becomes
// the overflow mark.
void NumEditCore::SetDecimals(int digits, int decimals) {
  char spec[32];
  if (decimals < 1)
    std::snprintf(spec, sizeof spec, "%d", digits);
  else
    std::snprintf(spec, sizeof spec, "%d.%d", digits, decimals);
  const std::string value = GetWindowText();
  SetUp(spec);
  edit.text = FormatNumber(value);
  edit.SetCaret(std::min(edit.caret, edit.length()));
}

// Makes the decimals exactly decimals_ long by cutting or filling with zeros, without rounding:
// with two decimals, 1.239 gives 1.23 and .5 gives 0.50. With no decimals, the point and what
// follows it are dropped.
std::string NumEditCore::PadDecimals(std::string text) const {
  size_t point = text.find('.');
  if (point == std::string::npos) {
    if (decimals_ > 0) {
      if (text.empty()) text = "0";
      text += '.' + std::string(decimals_, '0');
    }
    return text;
  }
  if (decimals_ <= 0) return text.substr(0, point);
  if (point == 0) {
    text.insert(0, "0");
    point = 1;
  }
  text.resize(point + 1 + decimals_, '0');
  return text;
}

// Old commas are taken out first and the grouping is built anew, so a text whose commas were
// displaced by an edit can be passed in as it is. Leading zeros are kept; callers that may produce
// them strip them beforehand (EraseLeading, Paste).
std::string NumEditCore::FormatNumber(const std::string& text) const {
  if (text.empty()) return zero_;
  const std::string plain = WithoutChars(text, ",");
  const size_t point = plain.find('.');
  std::string whole = point == std::string::npos ? plain : plain.substr(0, point);
  const std::string rest = point == std::string::npos ? std::string() : plain.substr(point);
  const bool negative = !whole.empty() && whole[0] == '-';
  if (negative) whole.erase(0, 1);
  // The length is compared after the sign and the commas are gone, so digits_ limits the digits
  // alone.
  if (static_cast<int>(whole.size()) > digits_) return "****";
  if (whole.empty()) whole = "0";
  std::string out = negative ? "-" : "";
  if (whole.size() >= 4) {
    std::string grouped;
    const int n = static_cast<int>(whole.size());
    for (int i = 0; i < n; ++i) {
      // A comma goes in wherever a multiple of three digits is still to come: with seven digits
      // that is before indexes 1 and 4, giving 1,234,567.
      if (i > 0 && (n - i) % 3 == 0) grouped += ',';
      grouped += whole[i];
    }
    out += grouped;
    if (!rest.empty()) out += '.' + rest.substr(1, std::max(decimals_, 0));
  } else {
    out += whole + rest;
  }
  return PadDecimals(out);
}

// Without a point the end of the text stands for it, so the integer part ends at this position in
// both kinds of control.
int NumEditCore::PointPos() const {
  const size_t point = edit.text.find('.');
  return point == std::string::npos ? edit.length() : static_cast<int>(point);
}

// Regrouping adds or removes commas to the left of the caret, so callers measure the distance to
// the end before the edit and restore the caret from it. Typing 4 before the point of 123.00 has
// distance 3; in 1,234.00 that gives position 5, again before the point.
int NumEditCore::PosFromEnd(int dist) const {
  int p = edit.length() - dist;
  // The text can shrink by more than the deleted digit: Delete at the start of 1,234.00 has
  // distance 7 but leaves 234.00, six characters long.
  if (p < 0) return 0;
  if (p < edit.length() && edit.text[p] == ',') ++p;
  return p;
}

int NumEditCore::PosFromEndBack(int dist) const {
  int p = edit.length() - dist;
  if (p < 0) return 0;
  if (p > 0 && edit.text[p - 1] == ',') --p;
  return p;
}

int NumEditCore::AdjustCaret(int p) const {
  if (p >= 0 && p < edit.length() && (edit.text[p] == '.' || edit.text[p] == ',')) return p + 1;
  return p;
}

// The resulting length is checked before anything changes, so a refusal leaves both text and caret
// as they were.
bool NumEditCore::Insert(const std::string& str, int s, int e, int limit) {
  if (edit.length() - (e - s) + static_cast<int>(str.size()) > limit) return false;
  edit.text.replace(s, e - s, str);
  edit.SetCaret(s + static_cast<int>(str.size()));
  return true;
}

// Taking the 1 from 1,002.00 leaves ,002.00, and the scan then removes ,00 to give 2.00. It stops
// at the point, and it may leave no integer digit at all, so callers run FormatNumber afterwards
// to put a zero back.
void NumEditCore::EraseLeading(int s, int e) {
  edit.text.erase(s, e - s);
  size_t q = s;
  while (q < edit.text.size() && (edit.text[q] == '0' || edit.text[q] == ',')) ++q;
  edit.text.erase(s, q - s);
}

void NumEditCore::ToggleSign(int s, int e) {
  if (Negative()) {
    edit.text.erase(0, 1);
    // Anchor and caret move with the characters they stood at; the max holds an end that was
    // before the minus at 0.
    edit.Select(std::max(0, edit.anchor - 1), std::max(0, edit.caret - 1));
  } else {
    edit.text.insert(0, "-");
    edit.Select(edit.anchor + 1, edit.caret + 1);
  }
}

// ---------------------------------------------------------------------------
// Characters

void NumEditCore::OnChar(unsigned char c, bool ctrl) {
  if (ctrl || accepted_.find(static_cast<char>(c)) == std::string::npos) return;
  modified = 1;
  // The deletion belongs to the key message, handled in OnKeyDown; doing it here as well would
  // delete twice.
  if (c == kVkBack) return;
  // On a negative number a plus is handled as a minus, which takes the sign off when a caret or
  // part of the text is selected. Without a sign there is nothing to do.
  if (c == '+') {
    if (!Negative()) return;
    c = '-';
  }
  int s = edit.start();
  int e = edit.end();
  // When just one separator is selected, the selection becomes a caret behind it, so a typed
  // character does not replace the comma or point.
  if (e == s + 1 && (edit.text[s] == ',' || (decimals_ > 0 && edit.text[s] == '.'))) {
    edit.SetCaret(e);
    s = e;
  }
  const int limit = Negative() && c != '-' ? maxLength + 1 : maxLength;
  if (decimals_ > 0)
    DecimalChar(static_cast<char>(c), s, e, limit);
  else
    IntegerChar(static_cast<char>(c), s, e, limit);
}

void NumEditCore::IntegerChar(char c, int s, int e, int limit) {
  std::string& t = edit.text;
  const int len = edit.length();
  const bool sel = s != e;
  // A lone minus or zero is a placeholder: 5 typed after 0 gives 5, and after - gives -5. Typed
  // before the zero, the 5 makes 50.
  if (!sel && len == 1) {
    if (t == "-") {
      if (c == '-') {
        t = "0";
        edit.SetCaret(1);
      } else if (c != '0') {
        t = std::string("-") + c;
        edit.SetCaret(2);
      }
      return;
    }
    if (t == "0") {
      if (c == '0') {
        edit.SetCaret(1);
      } else if (c == '-') {
        t = "-0";
        edit.SetCaret(2);
      } else if (s == 1) {
        t = std::string(1, c);
        edit.SetCaret(1);
      } else {
        t = std::string(1, c) + "0";
        edit.SetCaret(1);
      }
      return;
    }
  }
  if (c == '-') {
    // Minus over the whole text starts a new negative number. The caret is left after the zero of
    // -0, where the next digit replaces that zero: 7 gives -7.
    if (s == 0 && e == len) {
      t = "-0";
      edit.SetCaret(2);
    } else {
      ToggleSign(s, e);
    }
    return;
  }
  // A zero in front of the number would only lead, so it is dropped. A one-character control
  // overwrites its digit instead, as there is no room to insert.
  if (c == '0' && !sel && (s == 0 || (s == 1 && Negative()))) {
    if (maxLength == 1) {
      const int digit = Negative() ? 1 : 0;
      t.replace(digit, std::string::npos, "0");
      edit.SetCaret(digit + 1);
    }
    return;
  }
  if (!sel && t == "-0" && s == 2) {
    t = std::string("-") + c;
    edit.SetCaret(2);
    return;
  }
  // A zero over a selection at the start works as a deletion, since it would lead the remaining
  // digits: with the 1 of 1,234 selected, 0 leaves 234.
  if (c == '0' && sel && s == 0) {
    if (e == len) {
      t = "0";
      edit.SetCaret(1);
      return;
    }
    EraseLeading(s, e);
    t = FormatNumber(t);
    edit.SetCaret(t == "0" ? 1 : 0);
    return;
  }
  // A digit typed before the minus goes behind it, so the sign stays the first character.
  if (!sel && s == 0 && Negative()) s = e = 1;
  // A full control overtypes instead of inserting. With five digits, 9 typed at the comma of
  // 12,345 steps over it and gives 12,945; at the end the digit is refused, unless the control
  // holds a single character.
  if (!sel && len - (Negative() ? 1 : 0) >= maxLength) {
    if (s >= len) {
      if (maxLength == 1) {
        t[len - 1] = c;
        edit.SetCaret(len);
      }
      return;
    }
    if (t[s] == ',') ++s;
    t[s] = c;
    edit.SetCaret(s + 1);
    return;
  }
  // Measured from the right end of the selection, because the text beyond it is not touched by the
  // replacement.
  const int dist = len - e;
  if (!Insert(std::string(1, c), s, e, limit)) return;
  if (t.size() >= 4) {
    t = FormatNumber(t);
    edit.SetCaret(PosFromEnd(dist));
  }
}

void NumEditCore::DecimalChar(char c, int s, int e, int limit) {
  std::string& t = edit.text;
  const int len = edit.length();
  const bool sel = s != e;
  if (c == '-') {
    if (s == 0 && e == len) {
      t = "-" + zero_;
      edit.SetCaret(PointPos());
    } else {
      ToggleSign(s, e);
    }
    return;
  }
  if (c == '0' && !sel && (s == 0 || (s == 1 && Negative())) && digits_ > 1) return;
  if (!sel && s == 0 && Negative()) s = e = 1;
  const int point = PointPos();
  const int int_start = Negative() ? 1 : 0;
  if (!sel) {
    // The text already holds its one point, so typing a point just moves the caret past it.
    if (c == '.') {
      edit.SetCaret(std::min(point + 1, len));
      return;
    }
    // Decimals are overwritten in place, which keeps their number fixed: 7 typed after the point
    // of 12.50 gives 12.70. Past the last decimal the digit is ignored.
    if (s > point) {
      if (s >= len) return;
      t[s] = c;
      edit.SetCaret(s + 1);
      return;
    }
    const std::string whole = t.substr(int_start, point - int_start);
    // The zero before the point is a placeholder to be replaced. The caret stays before the point,
    // so 5 and then 3 typed into 0.00 give 5.00 and 53.00.
    if (whole == "0" && s == point) {
      t[point - 1] = c;
      edit.SetCaret(point);
      return;
    }
    const int whole_digits = static_cast<int>(WithoutChars(whole, ",").size());
    // With the integer part full, typing runs on into the decimals: with three digits, 4 typed at
    // the point of 123.00 gives 123.40. On an integer digit it overwrites, and overwriting the
    // last one moves the caret past the point.
    if (whole_digits >= digits_) {
      if (s == point) {
        if (point + 1 < len) t[point + 1] = c;
        edit.SetCaret(std::min(point + 2, len));
      } else if (s == point - 1) {
        t[s] = c;
        edit.SetCaret(point + 1);
      } else {
        if (t[s] == ',') ++s;
        t[s] = c;
        edit.SetCaret(s + 1);
      }
      return;
    }
    const int dist = len - s;
    if (!Insert(std::string(1, c), s, s, limit)) return;
    if (PointPos() - int_start >= 4) {
      t = FormatNumber(t);
      edit.SetCaret(PosFromEnd(dist));
    }
    const int new_point = PointPos();
    const int now_digits = static_cast<int>(WithoutChars(t.substr(int_start, new_point - int_start), ",").size());
    // The digit that fills the integer part takes the caret across the point, so the following
    // digits are entered as decimals.
    if (now_digits >= digits_ && edit.caret == new_point) edit.SetCaret(new_point + 1);
    return;
  }
  // A selection within the decimals closes up around the typed digit and zeros fill the end: in
  // 1.2345, 9 typed over 23 gives 1.9450.
  if (s > point) {
    t.erase(s, e - s);
    if (c != '.') t.insert(s, 1, c);
    t = PadDecimals(t);
    edit.SetCaret(c == '.' ? point + 1 : s + 1);
    return;
  }
  const bool at_start = s == 0 || (s == int_start && Negative());
  if (e <= point) {
    const int dist = len - e;
    if (c == '0' && at_start) {
      EraseLeading(s, e);
      t = FormatNumber(t);
      edit.SetCaret(PosFromEnd(dist));
    } else if (c == '.') {
      EraseLeading(s, e);
      t = FormatNumber(t);
      edit.SetCaret(PointPos() + 1);
    } else {
      t.replace(s, e - s, 1, c);
      t = FormatNumber(t);
      edit.SetCaret(PosFromEnd(dist));
    }
    return;
  }
  // The selection reaches across the point, so the replacement must bring a point back. With 2.3
  // selected in 12.34, a point gives 1.40 and a 9 gives 19.40 with the caret before the point.
  if (c == '.') {
    t.replace(s, e - s, at_start ? "0." : ".");
    t = FormatNumber(t);
    edit.SetCaret(PointPos() + 1);
  } else {
    t.replace(s, e - s, std::string(1, c) + ".");
    t = FormatNumber(t);
    edit.SetCaret(PointPos());
  }
}

// ---------------------------------------------------------------------------
// Keys

bool NumEditCore::OnKeyDown(const KeyInput& key) {
  const int s = edit.start();
  const int e = edit.end();
  const bool sel = s != e;
  if (key.shift && !key.ctrl) {
    if (key.key == kVkDelete) {
      // A cut: what the clipboard refused stays in the field.
      if (sel && Copy()) DeleteKey();
      return true;
    }
    return OnBaseKeyDown(key);
  }
  if (key.ctrl && cut == 0) {
    switch (key.key) {
      case kVkLeft: edit.SetCaret(0); return true;
      case kVkRight: edit.SetCaret(edit.length()); return true;
      // Widening the selection first lets BackKey and DeleteKey apply their usual rules to
      // everything before or after the caret.
      case kVkBack:
        edit.Select(0, e);
        BackKey();
        return true;
      case kVkDelete:
        edit.Select(s, edit.length());
        DeleteKey();
        return true;
      default: return OnBaseKeyDown(key);
    }
  }
  switch (key.key) {
    case kVkDelete: DeleteKey(); return true;
    case kVkBack: BackKey(); return true;
    case kVkLeft:
      if (sel) {
        edit.SetCaret(s);
      } else if (edit.caret > 0) {
        int p = edit.caret - 1;
        // The place just before a comma is skipped both ways: in 1,234 Left goes from position 2
        // to 0, and Right from 0 to 2.
        if (p > 0 && edit.text[p] == ',') --p;
        edit.SetCaret(p);
      }
      return true;
    case kVkRight:
      if (sel) {
        edit.SetCaret(e);
      } else if (edit.caret < edit.length()) {
        int p = edit.caret + 1;
        if (p < edit.length() && edit.text[p] == ',') ++p;
        edit.SetCaret(p);
      }
      return true;
    default: return OnBaseKeyDown(key);
  }
}

// Works for a single digit as well as a selection. At the start of the number the zeros that would
// come to lead are removed too, because FormatNumber keeps them.
void NumEditCore::DeleteInteger(int s, int e, bool backspace) {
  const int dist = edit.length() - e;
  const bool leading = s == 0 || (s == 1 && Negative());
  if (leading)
    EraseLeading(s, e);
  else
    edit.text.erase(s, e - s);
  edit.text = FormatNumber(edit.text);
  edit.SetCaret(backspace ? PosFromEndBack(dist) : PosFromEnd(dist));
}

void NumEditCore::DeleteDecimalSelection(int s, int e) {
  std::string& t = edit.text;
  const int point = PointPos();
  if (s > point) {
    t.erase(s, e - s);
    t = PadDecimals(t);
    edit.SetCaret(s);
    return;
  }
  if (e <= point) {
    DeleteInteger(s, e, false);
    return;
  }
  const bool at_start = s == 0 || (s == 1 && Negative());
  if (at_start && e == edit.length()) {
    // Everything gone: the caret waits before the point, so that the digits
    // typed next are the integer part (1000 after a select-all is 1,000.00).
    t = zero_;
    edit.SetCaret(PointPos());
    return;
  }
  t.replace(s, e - s, at_start ? "0." : ".");
  t = FormatNumber(t);
  edit.SetCaret(PointPos() + 1);
}

void NumEditCore::DeleteKey() {
  modified = 1;
  std::string& t = edit.text;
  const int len = edit.length();
  const int s = edit.start();
  const int e = edit.end();
  if (s != e) {
    if (decimals_ > 0) {
      DeleteDecimalSelection(s, e);
    } else if (s == 0 && e == len) {
      t = "0";
      edit.SetCaret(1);
    } else {
      DeleteInteger(s, e, false);
    }
    return;
  }
  if (s >= len) return;
  if (decimals_ > 0) {
    const int point = PointPos();
    if (s > point) {
      if (t.find_first_not_of('0', point + 1) == std::string::npos) return;
      t.erase(s, 1);
      t += '0';
      edit.SetCaret(s);
      return;
    }
    // At the point, Delete takes the first decimal and leaves the point standing: 5.25 becomes
    // 5.50 with the caret unmoved.
    if (s == point) {
      t.erase(point + 1, 1);
      t += '0';
      edit.SetCaret(s);
      return;
    }
  }
  // A comma comes from the grouping and would return at once, so Delete steps over it and the next
  // press takes the digit.
  if (t[s] == ',') {
    edit.SetCaret(s + 1);
    return;
  }
  DeleteInteger(s, s + 1, false);
}

void NumEditCore::BackKey() {
  modified = 1;
  std::string& t = edit.text;
  int s = edit.start();
  const int e = edit.end();
  if (s != e) {
    if (decimals_ > 0) {
      DeleteDecimalSelection(s, e);
    } else {
      DeleteInteger(s, e, true);
    }
    return;
  }
  if (s == 0) return;
  if (decimals_ > 0) {
    const int point = PointPos();
    const int int_start = Negative() ? 1 : 0;
    const bool single_digit = point - int_start == 1;
    // The later decimals move left and a zero fills the end, so their number holds: Backspace at
    // the end of 1.25 gives 1.20.
    if (s > point + 1) {
      t.erase(s - 1, 1);
      t += '0';
      edit.SetCaret(s - 1);
      return;
    }
    if (s == point + 1 || s == point) {
      // The last integer digit turns into a zero instead of disappearing, so 5.50 becomes 0.50
      // with the caret before the point.
      if (single_digit) {
        t[point - 1] = '0';
        edit.SetCaret(s == point ? s : point);
        return;
      }
      // Backspace just after the point passes over it and takes the digit before: 12.50 becomes
      // 1.50.
      if (s == point + 1) {
        t.erase(point - 1, 1);
        t = FormatNumber(t);
        edit.SetCaret(PointPos());
        return;
      }
    }
  }
  if (s == 1 && t[0] == '0') return;
  // Just after a comma, the digit in front of the comma is the one deleted.
  if (t[s - 1] == ',') --s;
  if (s == 0) return;
  DeleteInteger(s - 1, s, true);
}

void NumEditCore::Paste() {
  const int s = edit.start();
  const int e = edit.end();
  // A bare caret at the end pastes nothing. Otherwise the clipboard text replaces the whole
  // number, whatever part is selected.
  if (s == e && s >= edit.length()) return;
  std::string clip;
  if (!ClipboardText(&clip)) return;
  modified = 1;
  clip = WithoutChars(clip.substr(0, std::max(maxLength, 0)), ", ");
  std::string allowed = accepted_;
  // An integer control takes a pasted point as well; FormatNumber then cuts the decimals, so 12.7
  // becomes 12.
  if (decimals_ <= 0) allowed += '.';
  for (char c : clip) {
    if (c == '\b' || allowed.find(c) == std::string::npos) {
      edit.text = zero_;
      edit.SetCaret(std::min(1, edit.length()));
      return;
    }
  }
  // The minus may stand anywhere in the pasted text, so 5- is read as -5.
  const bool negative = clip.find('-') != std::string::npos;
  clip = WithoutChars(clip, "-");
  // FormatNumber would keep leading zeros. When the text is nothing but zeros, find_first_not_of
  // returns npos and the min erases it all, which FormatNumber shows as zero.
  clip.erase(0, std::min(clip.find_first_not_of('0'), clip.size()));
  if (negative) clip.insert(0, "-");
  edit.text = FormatNumber(clip);
  edit.SetCaret(edit.length());
}

// ---------------------------------------------------------------------------
// Focus, mouse and window text

void NumEditCore::OnSetFocus(bool fromOtherWindow) {
  FieldEditCore::OnSetFocus(fromOtherWindow);
  // All of it: a negative number at full length is one longer than the
  // base's select-all reaches.
  edit.Select(0, edit.length());
}

void NumEditCore::OnChange() {
  if (decimals_ <= 0 && edit.text.empty()) {
    edit.text = "0";
    edit.SetCaret(1);
  }
}

void NumEditCore::OnLButtonUp() {
  const std::string& t = edit.text;
  const int len = edit.length();
  int s = edit.start();
  int e = edit.end();
  if (s >= len) return;
  if (s == e) {
    // A click on a zero integer part puts the caret after the zero, where the next digit replaces
    // it.
    if ((decimals_ <= 0 && t == "0") || t.compare(0, 2, "0.") == 0) {
      edit.SetCaret(1);
      return;
    }
    if (t[s] == ',') edit.SetCaret(s + 1);
    return;
  }
  // Separators at the edges are left out of the selection; if nothing else was selected, a caret
  // remains.
  if (t[s] == ',') ++s;
  if (e > 0 && (t[e - 1] == '.' || t[e - 1] == ',')) --e;
  if (e <= s)
    edit.SetCaret(s);
  else
    edit.Select(s, e);
}

void NumEditCore::SetWindowText(const std::string& value) {
  const size_t first = value.find_first_not_of(" \t\r\n");
  const std::string shown = FormatNumber(first == std::string::npos ? std::string() : value.substr(first));
  // An unchanged text is not set again, and the caret is limited to the new length, as the new
  // text may be shorter.
  if (shown != edit.text) {
    edit.text = shown;
    edit.SetCaret(std::min(edit.caret, edit.length()));
  }
}

void NumEditCore::FitText() {
  const std::string& t = edit.text;
  // The overflow mark stays as it is shown; an emptied text is the change
  // notice's to fill.
  if (t.empty() || t == "****") return;
  // A number here has at most one point, a minus only in front, and otherwise digits and commas;
  // 1.2.3 therefore becomes zero.
  bool number = std::count(t.begin(), t.end(), '.') <= 1;
  for (size_t i = 0; i < t.size() && number; ++i)
    number = std::isdigit(static_cast<unsigned char>(t[i])) || t[i] == ',' || t[i] == '.' || (t[i] == '-' && i == 0);
  std::string fitted = number ? FormatNumber(t) : zero_;
  // A text with too many integer digits becomes zero here rather than the overflow mark, which
  // holds no digits to edit.
  if (fitted == "****") fitted = zero_;
  if (fitted != t) {
    edit.text = fitted;
    edit.SetCaret(std::min(edit.caret, edit.length()));
  }
}

std::string NumEditCore::GetWindowText() const { return WithoutChars(edit.text, ","); }
