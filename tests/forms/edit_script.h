// Drives a field edit core as a person types, and writes its state in a
// short notation: "12|34" is the text 1234 with the caret after 2, "1[23]4"
// the same text with 23 selected.
#pragma once

#include <cctype>
#include <map>
#include <string>
#include <string_view>

#include "forms/fieldedit.h"

namespace edittest {

// A clipboard in memory.
class FakeServices : public FieldEditServices {
 public:
  bool ReadClipboard(std::string* text) override {
    *text = clipboard;
    return has_text;
  }
  bool WriteClipboard(const std::string& text) override {
    if (refuse) return false;
    clipboard = text;
    has_text = true;
    return true;
  }
  bool ThaiKeyboard() const override { return thai; }

  std::string clipboard;
  bool has_text = false;
  bool thai = false;
  bool refuse = false;  // the clipboard cannot be written
};

// Sets the text and selection from the notation: '|' the caret, '[' and ']'
// a selection (caret at ']').
inline void SetState(FieldEditCore& core, std::string_view state) {
  std::string text;
  int caret = -1, open = -1, close = -1;
  for (char c : state) {
    if (c == '|')
      caret = static_cast<int>(text.size());
    else if (c == '[')
      open = static_cast<int>(text.size());
    else if (c == ']')
      close = static_cast<int>(text.size());
    else
      text += c;
  }
  core.edit.text = text;
  if (open >= 0 && close >= 0)
    core.edit.Select(open, close);
  else
    core.edit.SetCaret(caret >= 0 ? caret : 0);
}

inline std::string State(const FieldEditCore& core) {
  std::string out = core.edit.text;
  if (core.edit.HasSelection()) {
    out.insert(core.edit.end(), "]");
    out.insert(core.edit.start(), "[");
  } else {
    out.insert(std::min(core.edit.caret, core.edit.length()), "|");
  }
  return out;
}

// Types the script: plain characters as key down and character, and keys
// in braces, with ^ for Ctrl and + for Shift: {BS} {Del} {Left} {Right}
// {Home} {End} {Ins} {F6} {F24} {^BS} {+End} {^V} {+Ins} ...
inline void Type(FieldEditCore& core, std::string_view script) {
  static const std::map<std::string, int, std::less<>> keys = {
      {"BS", kVkBack},    {"Del", kVkDelete}, {"Left", kVkLeft}, {"Right", kVkRight}, {"Home", kVkHome},
      {"End", kVkEnd},    {"Ins", kVkInsert}, {"Up", kVkUp},     {"Down", kVkDown},   {"F6", kVkF6},
      {"F24", kVkF24},    {"Esc", kVkEscape}};
  for (size_t i = 0; i < script.size(); ++i) {
    const char c = script[i];
    if (c != '{') {
      const unsigned char u = static_cast<unsigned char>(c);
      // Letters and digits have key codes of their own; other characters
      // arrive as characters only.
      if (std::isalnum(u) && u < 128) core.OnKeyDown({std::toupper(u)});
      core.OnChar(u, false);
      continue;
    }
    const size_t close = script.find('}', i);
    std::string_view name = script.substr(i + 1, close - i - 1);
    i = close;
    KeyInput key;
    while (!name.empty() && (name[0] == '^' || name[0] == '+')) {
      (name[0] == '^' ? key.ctrl : key.shift) = true;
      name.remove_prefix(1);
    }
    const auto found = keys.find(name);
    key.key = found != keys.end() ? found->second : std::toupper(static_cast<unsigned char>(name[0]));
    core.OnKeyDown(key);
    if (key.key == kVkBack) core.OnChar(key.ctrl ? 127 : kVkBack, key.ctrl);
  }
}

}  // namespace edittest
