// Reader of the resource text format and the lookups of a language's set.
#include "base/resources.h"

#include <iconv.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// ---------------------------------------------------------------------------
// Text checks.

bool IsAscii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// UTF-8 to code page 874; false when the text is not UTF-8 or holds a
// character the code page lacks.
bool ToCp874(std::string_view utf8, std::string* out) {
  // ASCII reads the same in both encodings, so such text needs no converter and cannot fail.
  if (IsAscii(utf8)) {
    out->assign(utf8);
    return true;
  }
  iconv_t cd = iconv_open("CP874", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::string result(utf8.size(), '\0');  // never longer than its UTF-8 form
  char* src = const_cast<char*>(utf8.data());
  size_t src_left = utf8.size();
  char* dst = result.data();
  size_t dst_left = result.size();
  size_t r = iconv(cd, &src, &src_left, &dst, &dst_left);
  iconv_close(cd);
  // A character without a code page form, or a sequence cut off at the end, fails the whole text;
  // *out is then left as it was.
  if (r == static_cast<size_t>(-1) || src_left != 0) return false;
  result.resize(result.size() - dst_left);
  *out = std::move(result);
  return true;
}

// The cast to unsigned char is needed because toupper is undefined for negative values, which
// bytes above 7F are where char is signed. Such bytes occur in UTF-8 names.
std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// A name cannot start with a digit. StartDialog relies on this to tell ids from names, and it
// keeps the two apart in the one dialog map.
bool IsName(std::string_view s) {
  if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

// Takes the text only when the whole of it is a decimal number within min and max: "12a", "+5"
// and, for a maximum of 65535, "70000" are refused. *value changes only on success, so callers may
// pass a field that already holds its default.
bool ParseInt(std::string_view s, int min, int max, int* value) {
  if (s.empty()) return false;
  const char* begin = s.data();
  if (*begin == '+') return false;
  int v = 0;
  auto [end, ec] = std::from_chars(begin, s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || v < min || v > max) return false;
  *value = v;
  return true;
}

// ---------------------------------------------------------------------------
// Keys of accelerator lines: names and virtual-key codes.

struct KeyName {
  const char* name;
  int code;
};

// Read in both directions: AcceleratorKeyCode looks names up without regard to case, and
// AcceleratorKeyName turns a code back into the spelling used here. Letters, digits and F1 to F24
// are computed instead. A code of 0 would be taken for an unknown key, so no entry may have it.
constexpr KeyName kKeyNames[] = {
    {"Back", 0x08}, {"Tab", 0x09},  {"Enter", 0x0D}, {"Pause", 0x13},  {"Esc", 0x1B},  {"Space", 0x20}, {"PgUp", 0x21},
    {"PgDn", 0x22}, {"End", 0x23},  {"Home", 0x24},  {"Left", 0x25},   {"Up", 0x26},   {"Right", 0x27}, {"Down", 0x28},
    {"Ins", 0x2D},  {"Del", 0x2E},  {"Num0", 0x60},  {"Num1", 0x61},   {"Num2", 0x62}, {"Num3", 0x63},  {"Num4", 0x64},
    {"Num5", 0x65}, {"Num6", 0x66}, {"Num7", 0x67},  {"Num8", 0x68},   {"Num9", 0x69}, {"Num*", 0x6A},  {"Num+", 0x6B},
    {"Num-", 0x6D}, {"Num.", 0x6E}, {"Num/", 0x6F},  {"Cancel", 0x03},
};

// ---------------------------------------------------------------------------
// Styles a template may name; anything else is a typing error.

constexpr const char* kDialogStyles[] = {
    "popup",     "child",        "caption",      "sysmenu", "modalframe",    "thickframe",  "border",
    "visible",   "disabled",     "center",       "control", "setforeground", "minimizebox", "maximizebox",
    "noidlemsg", "clipsiblings", "clipchildren", "3dlook",  "absalign",      "toolwindow",
    // a sub-screen shows only the fields this template places
    "placedonly",
};

// A word listed here is accepted by ReadControl and stored as text for HasStyle; a word not listed
// costs the control its whole line.
constexpr const char* kControlStyles[] = {
    "tabstop",          "group",        "disabled",    "hidden",      "default",     "left",
    "center",           "right",        "vcenter",     "multiline",   "readonly",    "password",
    "number",           "uppercase",    "lowercase",   "autohscroll", "autovscroll", "vscroll",
    "hscroll",          "border",       "sunken",      "etched",      "notify",      "sort",
    "dropdown",         "dropdownlist", "simple",      "ownerdraw",   "hasstrings",  "wantreturn",
    "nointegralheight", "noprefix",     "flat",        "bitmap",      "pushlike",    "auto",
    "3state",           "checked",      "multiplesel", "extendedsel", "transparent", "whiteframe",
    "grayframe",        "blackframe",   "whiterect",   "grayrect",    "blackrect",   "leftnowordwrap",
};

constexpr const char* kMenuFlags[] = {"grayed", "checked", "disabled", "menubreak", "menubarbreak", "help"};

template <size_t N>
bool Known(const char* const (&list)[N], std::string_view word) {
  // The comparison is exact, so "Grayed" is not accepted for "grayed".
  return std::any_of(std::begin(list), std::end(list), [&](const char* w) { return word == w; });
}

struct ControlKindEntry {
  const char* name;
  ControlKind kind;
};

// Serves both ways: ReadControl finds the kind by its word, ControlKindName finds the word by its
// kind.
constexpr ControlKindEntry kControlKinds[] = {
    {"static", ControlKind::Static},     {"edit", ControlKind::Edit},     {"button", ControlKind::Button},
    {"checkbox", ControlKind::CheckBox}, {"radio", ControlKind::Radio},   {"combobox", ControlKind::ComboBox},
    {"listbox", ControlKind::ListBox},   {"group", ControlKind::Group},   {"icon", ControlKind::Icon},
    {"richedit", ControlKind::RichEdit}, {"custom", ControlKind::Custom},
};

// ---------------------------------------------------------------------------
// Lines and their words: bare words and quoted texts with C escapes.

struct Token {
  // Keeps texts apart from keywords: a quoted "end" is a text and closes no block.
  bool quoted = false;
  std::string text;
};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Splits a line; an error text on failure.
std::string Tokenize(std::string_view line, std::vector<Token>* tokens) {
  // The line item 101 "Save\tF9" grayed gives four tokens, the third quoted and holding a real
  // tab. After an error, tokens still holds the words read before it, so the caller must look at
  // the result first.
  size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (c == ' ' || c == '\t') {
      ++i;
      continue;
    }
    Token token;
    if (c == '"') {
      token.quoted = true;
      ++i;
      bool closed = false;
      while (i < line.size()) {
        char d = line[i++];
        if (d == '"') {
          closed = true;
          break;
        }
        if (d != '\\') {
          token.text += d;
          continue;
        }
        // Without this check the escape letter would be read past the end of the line.
        if (i >= line.size()) return "a backslash ends the line";
        char e = line[i++];
        switch (e) {
          case 'n':
            token.text += '\n';
            break;
          case 't':
            token.text += '\t';
            break;
          case 'r':
            token.text += '\r';
            break;
          case 'a':
            token.text += '\a';
            break;
          case '\\':
            token.text += '\\';
            break;
          case '"':
            token.text += '"';
            break;
          case '\'':
            token.text += '\'';
            break;
          case 'x': {
            // Only ASCII: a byte above 0x7F would not be UTF-8.
            int hi = i < line.size() ? HexDigit(line[i]) : -1;
            int lo = i + 1 < line.size() ? HexDigit(line[i + 1]) : -1;
            // Exactly two digits are used, unlike in C, where the escape runs on: \x414 gives "A"
            // followed by "4".
            if (hi < 0 || lo < 0) return "\\x needs two hex digits";
            int value = hi * 16 + lo;
            if (value == 0 || value > 0x7F) return "\\x gives only characters 01 to 7F";
            token.text += static_cast<char>(value);
            i += 2;
            break;
          }
          default:
            // Unknown escapes are errors rather than plain letters, so a mistyped text is reported
            // instead of shown wrongly.
            return std::string("unknown escape \\") + e;
        }
      }
      if (!closed) return "a quoted text has no closing quote";
      // Words must be separated by blanks: "a"b is refused, as is a"b" below.
      if (i < line.size() && line[i] != ' ' && line[i] != '\t') return "a quoted text runs into a word";
    } else {
      // Backslashes have no special meaning in a bare word.
      while (i < line.size() && line[i] != ' ' && line[i] != '\t') {
        if (line[i] == '"') return "a quote inside a word";
        token.text += line[i++];
      }
    }
    // An empty quoted text is still a token, so "" fills the place of a control's text.
    tokens->push_back(std::move(token));
  }
  return {};
}

bool IsWord(const Token& t, std::string_view word) { return !t.quoted && t.text == word; }

}  // namespace

// ---------------------------------------------------------------------------
// The reader of one file.

class ResourceReader {
 public:
  // set is borrowed and receives both results and errors; it must outlive the reader.
  ResourceReader(ResourceSet* set, const std::string& file) : set_(set), file_(file) {}

  // Cuts the text into lines and passes each to ReadLine, which makes tokens and hands them to the
  // reader of the kind. Blocks collect in menu_, table_ or dialog_ and reach the set only at their
  // "end", so a half-read block is never visible there. Errors are noted and reading goes on, so
  // one pass reports as many as it can.
  void Read(ResourceKind kind, std::string_view text) {
    // A byte order mark left in place would stick to the first word, and a header such as "menu"
    // would not be recognised.
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    size_t pos = 0;
    while (pos < text.size()) {
      size_t end = text.find('\n', pos);
      if (end == std::string_view::npos) end = text.size();
      std::string_view line = text.substr(pos, end - pos);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      // Counted before the line is read, so errors carry line numbers from 1.
      ++line_;
      ReadLine(kind, line);
      pos = end + 1;
    }
    FinishFile();
  }

 private:
  // Block state of menus, accelerator tables and dialogs.
  struct OpenMenu {
    MenuResource menu;
    // The pointers lead into the items vectors of the parent levels. They hold because new items
    // go only to the innermost open popup: a parent's vector cannot grow, and so cannot move its
    // elements, until the popups inside it are closed.
    std::vector<MenuResourceItem*> popups;  // the popup being filled, innermost last
  };

  void Error(const std::string& message) { set_->errors_.push_back({file_, line_, message}); }

  void ReadLine(ResourceKind kind, std::string_view line) {
    size_t first = line.find_first_not_of(" \t");
    // A '#' starts a comment only as the first character of a line; later it belongs to a word. As
    // blank lines stop here too, the line readers can rely on at least one token.
    if (first == std::string_view::npos || line[first] == '#') return;
    std::vector<Token> tokens;
    std::string bad = Tokenize(line, &tokens);
    if (bad.empty()) {
      // Bare words are checked as well as texts, and before anything is stored, so later
      // conversions of these tokens cannot fail.
      for (const Token& t : tokens) {
        std::string cp874;
        if (!ToCp874(t.text, &cp874)) {
          bad = "text \"" + t.text + "\" is not UTF-8 or has no code page 874 form";
          break;
        }
      }
    }
    if (!bad.empty()) {
      Error(bad);
      // A block header or end that cannot be read still opens or closes its
      // block, or the rest of the file would be misread.
      TrackBrokenLine(kind, line.substr(first));
      return;
    }
    switch (kind) {
      case ResourceKind::Strings:
        ReadString(tokens);
        break;
      case ResourceKind::Menus:
        ReadMenuLine(tokens);
        break;
      case ResourceKind::Accelerators:
        ReadAcceleratorLine(tokens);
        break;
      case ResourceKind::Dialogs:
        ReadDialogLine(tokens);
        break;
    }
  }

  // A line that failed before its words were understood: open or close a
  // block as the line would have, so that the block is skipped as a whole.
  void TrackBrokenLine(ResourceKind kind, std::string_view line) {
    std::string_view word = line.substr(0, line.find_first_of(" \t"));
    if (word == "end") {
      // ReadEnd gets a bare "end" in place of the unreadable tokens, so the line is not reported a
      // second time for what follows the word.
      ReadEnd({Token{false, "end"}});
      return;
    }
    bool opens = false;
    switch (kind) {
      case ResourceKind::Menus:
        // Mirrors ReadMenuLine: a "menu" adds a level wherever it stands, a "popup" only inside a
        // block. Counting differently would pair a later "end" with the wrong block.
        opens = word == "menu" || ((skip_depth_ > 0 || menu_) && word == "popup");
        break;
      case ResourceKind::Accelerators:
        // Tables and dialogs do not nest, so inside an open or skipped block a second header adds
        // no level.
        opens = skip_depth_ == 0 && !table_ && word == "accelerators";
        break;
      case ResourceKind::Dialogs:
        opens = skip_depth_ == 0 && !dialog_ && word == "dialog";
        break;
      case ResourceKind::Strings:
        break;
    }
    if (opens) ++skip_depth_;
  }

  void ReadEnd(const std::vector<Token>& tokens) {
    // Extra words are reported, but the block closes all the same; leaving it open would misread
    // what follows.
    if (tokens.size() != 1) {
      Error("\"end\" takes nothing after it");
    }
    // Skipped levels lie inside the block being filled and must close first. When a bad popup is
    // skipped inside a good menu, its "end" lowers the depth and the menu stays open.
    if (skip_depth_ > 0) {
      --skip_depth_;
      return;
    }
    if (menu_) {
      // An "end" closes the innermost popup; the menu is stored by the "end" that finds none open.
      if (!menu_->popups.empty()) {
        menu_->popups.pop_back();
        return;
      }
      StoreMenu();
      return;
    }
    if (table_) {
      StoreTable();
      return;
    }
    if (dialog_) {
      StoreDialog();
      return;
    }
    Error("\"end\" without a block to close");
  }

  void FinishFile() {
    // Blocks closed earlier are already in the set and stay there; just the unfinished one is
    // lost.
    if (menu_ || table_ || dialog_ || skip_depth_ > 0) {
      Error("the file ends inside a block; its last item is dropped");
      menu_.reset();
      table_.reset();
      dialog_.reset();
      skip_depth_ = 0;
    }
  }

  // ---- strings: <id> "text"

  void ReadString(const std::vector<Token>& tokens) {
    int id = 0;
    if (tokens.size() != 2 || tokens[0].quoted || !tokens[1].quoted) {
      Error("a string line is an id and a quoted text");
      return;
    }
    if (!ParseInt(tokens[0].text, 0, 65535, &id)) {
      Error("string id \"" + tokens[0].text + "\" is not a number from 0 to 65535");
      return;
    }
    // The first definition wins, also across files parsed into the same set.
    if (set_->strings_.count(id)) {
      Error("string " + std::to_string(id) + " is already defined");
      return;
    }
    // Each string is kept twice under its id, in UTF-8 for FindString and in code page 874 for
    // LoadString, so lookups convert nothing. ReadLine has already proved that the conversion
    // works.
    std::string cp874;
    ToCp874(tokens[1].text, &cp874);
    set_->strings_[id] = tokens[1].text;
    set_->strings874_[id] = std::move(cp874);
  }

  // ---- menus

  void ReadMenuLine(const std::vector<Token>& tokens) {
    if (IsWord(tokens[0], "end")) {
      ReadEnd(tokens);
      return;
    }
    if (skip_depth_ > 0) {
      // Popups and menus bring an "end" of their own, so both must be counted. Skipping a menu
      // with one popup goes from depth 1 to 2 and back to 0 over its two "end" lines.
      if (IsWord(tokens[0], "popup") || IsWord(tokens[0], "menu")) ++skip_depth_;
      return;
    }
    if (!menu_) {
      if (!IsWord(tokens[0], "menu")) {
        Error("expected \"menu <id>\"");
        return;
      }
      int id = 0;
      if (tokens.size() != 2 || !ParseInt(tokens[1].text, 1, 65535, &id) || tokens[1].quoted) {
        Error("a menu starts with \"menu <id>\", the id from 1 to 65535; the block is skipped");
        // Skipping spares the reader an error for each line of a block whose header was refused.
        ++skip_depth_;
        return;
      }
      if (set_->menus_.count(id)) {
        Error("menu " + std::to_string(id) + " is already defined; the block is skipped");
        ++skip_depth_;
        return;
      }
      menu_.emplace();
      menu_->menu.id = id;
      return;
    }
    // New entries go to the innermost open popup, or to the menu's top level when none is open.
    std::vector<MenuResourceItem>& items = menu_->popups.empty() ? menu_->menu.items : menu_->popups.back()->items;
    const std::string& word = tokens[0].text;
    if (tokens[0].quoted) {
      Error("a menu line starts with \"item\", \"popup\", \"separator\" or \"end\"");
      return;
    }
    if (word == "separator") {
      if (tokens.size() != 1) {
        Error("\"separator\" takes nothing after it");
        return;
      }
      MenuResourceItem item;
      item.kind = MenuResourceItem::Kind::Separator;
      items.push_back(std::move(item));
      return;
    }
    if (word == "popup") {
      MenuResourceItem item;
      item.kind = MenuResourceItem::Kind::Popup;
      if (tokens.size() < 2 || !tokens[1].quoted || !ReadMenuFlags(tokens, 2, &item)) {
        // ReadMenuFlags reports its own error, so this one is just for a malformed popup. Either
        // way the popup's lines and its "end" still follow and have to be skipped.
        if (tokens.size() < 2 || !tokens[1].quoted) Error("a popup is \"popup \\\"text\\\" [flags]\"; it is skipped");
        ++skip_depth_;
        return;
      }
      item.text = tokens[1].text;
      items.push_back(std::move(item));
      // Taken after the push, since the push may move the vector's elements and the local item is
      // not the one stored.
      menu_->popups.push_back(&items.back());
      return;
    }
    if (word == "item") {
      MenuResourceItem item;
      if (tokens.size() < 3 || tokens[1].quoted || !tokens[2].quoted) {
        Error("an item is \"item <command> \\\"text\\\" [flags]\"");
        return;
      }
      if (!ParseInt(tokens[1].text, 1, 65535, &item.command)) {
        Error("command \"" + tokens[1].text + "\" is not a number from 1 to 65535");
        return;
      }
      // An item has no "end", so a bad flag drops this line alone and skips nothing.
      if (!ReadMenuFlags(tokens, 3, &item)) return;
      item.text = tokens[2].text;
      items.push_back(std::move(item));
      return;
    }
    if (word == "menu") {
      Error("a menu cannot hold a menu; the block is skipped");
      ++skip_depth_;
      return;
    }
    Error("unknown menu line \"" + word + "\"");
  }

  bool ReadMenuFlags(const std::vector<Token>& tokens, size_t from, MenuResourceItem* item) {
    for (size_t i = from; i < tokens.size(); ++i) {
      if (tokens[i].quoted || !Known(kMenuFlags, tokens[i].text)) {
        Error("unknown menu flag \"" + tokens[i].text + "\"");
        // Flags read before the bad one are already in item; both callers discard it on false.
        return false;
      }
      item->flags.push_back(tokens[i].text);
    }
    return true;
  }

  void StoreMenu() {
    int id = menu_->menu.id;
    set_->menus_[id] = std::move(menu_->menu);
    menu_.reset();
  }

  // ---- accelerators: "accelerators <id>", "<keys> <command>", "end"

  void ReadAcceleratorLine(const std::vector<Token>& tokens) {
    if (IsWord(tokens[0], "end")) {
      ReadEnd(tokens);
      return;
    }
    if (skip_depth_ > 0) return;
    if (!table_) {
      int id = 0;
      if (!IsWord(tokens[0], "accelerators") || tokens.size() != 2 || tokens[1].quoted ||
          !ParseInt(tokens[1].text, 1, 65535, &id)) {
        Error("a table starts with \"accelerators <id>\", the id from 1 to 65535; the block is skipped");
        // Only a header has an "end" to wait for; skipping after a stray line would swallow the
        // next table.
        if (IsWord(tokens[0], "accelerators")) ++skip_depth_;
        return;
      }
      if (set_->accelerators_.count(id)) {
        Error("accelerator table " + std::to_string(id) + " is already defined; the block is skipped");
        ++skip_depth_;
        return;
      }
      table_.emplace();
      table_->id = id;
      return;
    }
    Accelerator entry;
    if (tokens.size() != 2 || tokens[0].quoted || tokens[1].quoted) {
      Error("an accelerator line is \"<keys> <command>\", such as \"Shift+F2 53622\"");
      return;
    }
    std::string why = ParseKeys(tokens[0].text, &entry);
    if (!why.empty()) {
      Error(why);
      return;
    }
    if (!ParseInt(tokens[1].text, 1, 65535, &entry.command)) {
      Error("command \"" + tokens[1].text + "\" is not a number from 1 to 65535");
      return;
    }
    for (const Accelerator& other : table_->entries) {
      // The same key with other modifiers is a different accelerator. For an exact repeat the
      // earlier line stays, whatever the commands.
      if (other.key == entry.key && other.modifiers == entry.modifiers) {
        Error("key " + AcceleratorText(entry) + " is already in the table");
        return;
      }
    }
    table_->entries.push_back(entry);
  }

  static std::string ParseKeys(std::string_view keys, Accelerator* entry) {
    // The key name may itself be "Num+", so split at '+' only before it.
    size_t start = 0;
    // Takes modifiers from the front while a known one is followed by '+' and more text.
    // "Ctrl+Num+" gives Ctrl at the first '+'; the second ends the text, so "Num+" remains as the
    // key.
    while (true) {
      size_t plus = keys.find('+', start);
      if (plus == std::string_view::npos || plus + 1 == keys.size()) break;
      std::string_view word = keys.substr(start, plus - start);
      int bit = EqualNoCase(word, "Ctrl")    ? kAccelCtrl
                : EqualNoCase(word, "Alt")   ? kAccelAlt
                : EqualNoCase(word, "Shift") ? kAccelShift
                                             : 0;
      // An unknown word stays part of the key name, so "Foo+A" is reported whole as an unknown
      // key.
      if (bit == 0) break;
      if (entry->modifiers & bit) return "modifier \"" + std::string(word) + "\" given twice";
      entry->modifiers |= bit;
      start = plus + 1;
    }
    std::string_view name = keys.substr(start);
    entry->key = AcceleratorKeyCode(name);
    if (entry->key == 0) return "unknown key \"" + std::string(name) + "\"";
    return {};
  }

  void StoreTable() {
    int id = table_->id;
    set_->accelerators_[id] = std::move(*table_);
    table_.reset();
  }

  // ---- dialogs

  void ReadDialogLine(const std::vector<Token>& tokens) {
    if (IsWord(tokens[0], "end")) {
      ReadEnd(tokens);
      return;
    }
    if (skip_depth_ > 0) return;
    if (!dialog_) {
      StartDialog(tokens);
      return;
    }
    if (tokens[0].quoted) {
      Error("a dialog line starts with a word");
      return;
    }
    const std::string& word = tokens[0].text;
    if (word == "caption") {
      if (tokens.size() != 2 || !tokens[1].quoted) {
        Error("\"caption\" takes one quoted text");
        return;
      }
      dialog_->caption = tokens[1].text;
    } else if (word == "font") {
      int points = 0;
      if (tokens.size() != 3 || !tokens[1].quoted || tokens[1].text.empty() || tokens[2].quoted ||
          !ParseInt(tokens[2].text, 1, 72, &points)) {
        Error("\"font\" takes a quoted face name and a size from 1 to 72 points");
        return;
      }
      dialog_->fontFace = tokens[1].text;
      dialog_->fontPoints = points;
    } else if (word == "style") {
      // Collected apart and moved in at the end, so a line with one bad word changes nothing. A
      // later "style" line replaces the earlier one instead of adding to it.
      std::vector<std::string> styles;
      for (size_t i = 1; i < tokens.size(); ++i) {
        if (tokens[i].quoted || !Known(kDialogStyles, tokens[i].text)) {
          Error("unknown dialog style \"" + tokens[i].text + "\"");
          return;
        }
        styles.push_back(tokens[i].text);
      }
      dialog_->styles = std::move(styles);
    } else if (word == "size") {
      // Both values are read before either is stored, so a bad height does not leave a new width
      // behind.
      int w = 0;
      int h = 0;
      if (tokens.size() != 3 || tokens[1].quoted || tokens[2].quoted || !ParseInt(tokens[1].text, 1, 32767, &w) ||
          !ParseInt(tokens[2].text, 1, 32767, &h)) {
        Error("\"size\" takes a width and a height in dialog units, 1 to 32767");
        return;
      }
      dialog_->width = w;
      dialog_->height = h;
    } else {
      // The remaining words can only be control kinds; ReadControl also reports those it does not
      // know.
      ReadControl(tokens);
    }
  }

  void StartDialog(const std::vector<Token>& tokens) {
    if (!IsWord(tokens[0], "dialog")) {
      Error("expected \"dialog <id or name>\"");
      return;
    }
    DialogTemplate dialog;
    bool good = tokens.size() == 2 && !tokens[1].quoted;
    if (good) {
      // The first character decides how the word is read: "101" is an id, "12a" is refused as a
      // bad number, "main" becomes the name "MAIN". An unquoted token has at least one character,
      // so the index is valid.
      if (std::isdigit(static_cast<unsigned char>(tokens[1].text[0]))) {
        good = ParseInt(tokens[1].text, 1, 65535, &dialog.id);
      } else {
        good = IsName(tokens[1].text);
        dialog.name = Upper(tokens[1].text);
      }
    }
    if (!good) {
      Error(
          "a dialog starts with \"dialog <id or name>\" (1 to 65535, or letters, digits and '_'); "
          "the block is skipped");
      ++skip_depth_;
      return;
    }
    // Ids and names share one map without clashing, because a name cannot begin with a digit.
    if (set_->dialogs_.count(dialog.Key())) {
      Error("dialog " + dialog.Key() + " is already defined; the block is skipped");
      ++skip_depth_;
      return;
    }
    dialog_ = std::move(dialog);
  }

  // <kind> [class] <id> "text" x y width height [styles]
  void ReadControl(const std::vector<Token>& tokens) {
    DialogControl control;
    auto kind = std::find_if(std::begin(kControlKinds), std::end(kControlKinds),
                             [&](const ControlKindEntry& k) { return tokens[0].text == k.name; });
    if (kind == std::end(kControlKinds)) {
      Error("unknown dialog line or control kind \"" + tokens[0].text + "\"");
      return;
    }
    control.kind = kind->kind;
    // Index of the id token. The class of a custom control moves the later fields one place, so
    // they are all counted from i.
    size_t i = 1;
    if (control.kind == ControlKind::Custom) {
      if (tokens.size() < 2 || tokens[1].quoted || !IsName(tokens[1].text)) {
        Error("a custom control names its window class after \"custom\"");
        return;
      }
      control.windowClass = tokens[1].text;
      i = 2;
    }
    // The six are id, text, x, y, width and height. In the line edit 101 "" 10 20 60 12 tabstop, i
    // is 1, the box is read from tokens 3 to 6 and the styles from 7.
    if (tokens.size() < i + 6) {
      Error(std::string("a control is \"") + kind->name + (control.kind == ControlKind::Custom ? " <class>" : "") +
            " <id or -> \\\"text\\\" x y width height [styles]\"");
      return;
    }
    const Token& id = tokens[i];
    // With "-" the id keeps the value a new DialogControl starts with.
    if (id.quoted || !(id.text == "-" || ParseInt(id.text, 0, 65535, &control.id))) {
      Error("control id \"" + id.text + "\" is not a number from 0 to 65535 or \"-\"");
      return;
    }
    if (!tokens[i + 1].quoted) {
      Error("the control's text must be quoted");
      return;
    }
    control.text = tokens[i + 1].text;
    int* box[] = {&control.x, &control.y, &control.width, &control.height};
    for (int k = 0; k < 4; ++k) {
      const Token& t = tokens[i + 2 + k];
      // A position may be negative, a width or height may not, though 0 is allowed.
      int min = k < 2 ? -32768 : 0;
      if (t.quoted || !ParseInt(t.text, min, 32767, box[k])) {
        Error("position \"" + t.text + "\" is not a number of dialog units");
        return;
      }
    }
    for (size_t s = i + 6; s < tokens.size(); ++s) {
      if (tokens[s].quoted || !Known(kControlStyles, tokens[s].text)) {
        Error("unknown control style \"" + tokens[s].text + "\"");
        return;
      }
      control.styles.push_back(tokens[s].text);
    }
    // Reached only when the whole line was good; an error above drops this control and leaves the
    // dialog open.
    dialog_->controls.push_back(std::move(control));
  }

  void StoreDialog() {
    // A "size" line cannot give 0, so a zero here means that no valid one was read.
    if (dialog_->width == 0 || dialog_->height == 0) {
      Error("dialog " + dialog_->Key() + " has no \"size\"; it is dropped");
      dialog_.reset();
      return;
    }
    // The key is copied first because the move below may empty the name it is made from.
    std::string key = dialog_->Key();
    set_->dialogs_[key] = std::move(*dialog_);
    dialog_.reset();
  }

  ResourceSet* set_;
  std::string file_;
  int line_ = 0;
  int skip_depth_ = 0;  // nesting inside a block that is being skipped
  // At most one of these three is set at a time: a reader is given one kind for the whole file,
  // and each kind fills its own.
  std::optional<OpenMenu> menu_;
  std::optional<AcceleratorTable> table_;
  std::optional<DialogTemplate> dialog_;
};

// ---------------------------------------------------------------------------

std::string ResourceError::Text() const { return file + ":" + std::to_string(line) + ": " + message; }

bool MenuResourceItem::HasFlag(std::string_view flag) const {
  return std::find(flags.begin(), flags.end(), flag) != flags.end();
}

bool DialogControl::HasStyle(std::string_view style) const {
  return std::find(styles.begin(), styles.end(), style) != styles.end();
}

bool DialogTemplate::HasStyle(std::string_view style) const {
  return std::find(styles.begin(), styles.end(), style) != styles.end();
}

const DialogControl* DialogTemplate::FindControl(int controlId) const {
  // Repeated ids are not refused when reading, so the first control in file order is the one
  // found.
  for (const DialogControl& c : controls) {
    if (c.id == controlId) return &c;
  }
  return nullptr;
}

// The key of the dialog map: the decimal id for numbered dialogs, else the name, which StartDialog
// has put in capitals.
std::string DialogTemplate::Key() const { return name.empty() ? std::to_string(id) : name; }

const char* ControlKindName(ControlKind kind) {
  for (const ControlKindEntry& k : kControlKinds) {
    if (k.kind == kind) return k.name;
  }
  return "?";
}

// Gives the virtual-key code of a name in either case, 0 when unknown. Single letters and digits
// are their own codes, so "a" gives 'A'.
int AcceleratorKeyCode(std::string_view name) {
  if (name.empty()) return 0;
  if (name.size() == 1) {
    char c = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return c;
    return 0;
  }
  if ((name[0] == 'F' || name[0] == 'f') && name.size() <= 3) {
    int n = 0;
    // Function keys run on from 0x70: F1 is 0x70, F2 is 0x71 and F24 is 0x87. "F25" fails the
    // range, is not in the table either, and ends as unknown.
    if (ParseInt(name.substr(1), 1, 24, &n)) return 0x70 + n - 1;
  }
  for (const KeyName& k : kKeyNames) {
    if (EqualNoCase(name, k.name)) return k.code;
  }
  return 0;
}

std::string AcceleratorKeyName(int key) {
  // The reverse of AcceleratorKeyCode with the same three sources; a code without a name gives an
  // empty text.
  if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) return std::string(1, static_cast<char>(key));
  if (key >= 0x70 && key <= 0x87) return "F" + std::to_string(key - 0x70 + 1);
  for (const KeyName& k : kKeyNames) {
    if (k.code == key) return k.name;
  }
  return {};
}

// The modifiers come out in a fixed order whatever the file wrote: "shift+ctrl+f2" is shown as
// "Ctrl+Shift+F2".
std::string AcceleratorText(const Accelerator& a) {
  std::string text;
  if (a.modifiers & kAccelCtrl) text += "Ctrl+";
  if (a.modifiers & kAccelAlt) text += "Alt+";
  if (a.modifiers & kAccelShift) text += "Shift+";
  return text + AcceleratorKeyName(a.key);
}

DialogBaseUnits BaseUnitsFromFont(int widthOfLetters, int fontHeight) {
  // Average letter width, rounded, for the 52 letters A to Z and a to z measured together: a width
  // of 312 gives 12 per pair, then (12 + 1) / 2 = 6.
  return {(widthOfLetters / 26 + 1) / 2, fontHeight};
}

namespace {
// units * base / divisor, rounded to the nearest, halves away from zero.
int MulDivRound(int units, int base, int divisor) {
  // The wider type keeps the product from overflowing int.
  long long product = static_cast<long long>(units) * base;
  long long half = divisor / 2;
  // Integer division cuts towards zero, so a negative product is rounded as its positive twin and
  // negated: 7 * 6 / 4 is 10.5 and gives 11, while -7 gives -11.
  return static_cast<int>(product >= 0 ? (product + half) / divisor : -((-product + half) / divisor));
}
}  // namespace

// A horizontal dialog unit is a quarter of the base width, a vertical one an eighth of the base
// height. With a base width of 6, 50 units are 300 / 4 = 75 pixels.
int DialogUnitsToPixelsX(int units, const DialogBaseUnits& base) { return MulDivRound(units, base.x, 4); }
int DialogUnitsToPixelsY(int units, const DialogBaseUnits& base) { return MulDivRound(units, base.y, 8); }

void ResourceSet::Parse(ResourceKind kind, std::string_view text, const std::string& fileName) {
  // A new reader per call gives each file its own line count and block state, while the set keeps
  // collecting over several calls.
  ResourceReader(this, fileName).Read(kind, text);
}

std::optional<ResourceKind> ResourceSet::KindOfFile(std::string_view fileName) {
  std::string lower(fileName);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // The length test comes first because the subtraction would wrap for names shorter than four
  // characters.
  if (lower.size() < 4 || lower.substr(lower.size() - 4) != ".txt") return std::nullopt;
  struct Prefix {
    const char* text;
    ResourceKind kind;
  };
  static constexpr Prefix kPrefixes[] = {{"strings", ResourceKind::Strings},
                                         {"menus", ResourceKind::Menus},
                                         {"accelerators", ResourceKind::Accelerators},
                                         {"dialogs", ResourceKind::Dialogs}};
  for (const Prefix& p : kPrefixes) {
    // The beginning of the name is enough, so "strings-ap.txt" is a strings file like
    // "strings.txt".
    if (lower.rfind(p.text, 0) == 0) return p.kind;
  }
  return std::nullopt;
}

std::vector<std::string> ResourceSet::OrderSetFiles(std::vector<std::string> names) {
  // Must come before the sort, which cuts four characters off each name and needs the ".txt" to be
  // there.
  std::erase_if(names, [](const std::string& name) { return !KindOfFile(name); });
  // By the name without ".txt", so that "strings.txt" comes before
  // "strings-ap.txt".
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    // With the extension left on, '-' would sort before '.' and put "strings-ap.txt" first. The
    // order matters because the first definition of an id wins.
    return Upper(a.substr(0, a.size() - 4)) < Upper(b.substr(0, b.size() - 4));
  });
  return names;
}

bool ResourceSet::LoadFolder(const std::string& folder) {
  namespace fs = std::filesystem;
  std::error_code ec;
  std::vector<std::string> names;
  // The error_code forms report a listing failure through ec instead of throwing.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file(ec)) names.push_back(it->path().filename().string());
  }
  // A failed listing loads nothing, not even the names already found, since a partial set could
  // pass for a whole one.
  if (ec) {
    errors_.push_back({folder, 0, "cannot list the folder: " + ec.message()});
    return false;
  }
  for (const std::string& name : OrderSetFiles(std::move(names))) {
    const std::string path = (fs::path(folder) / name).string();
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // A file that does not open is caught here. An empty one sets the fail state of text, not of
    // in, and is parsed as having no lines.
    if (!in) {
      errors_.push_back({path, 0, "cannot read the file"});
      // One unreadable file does not stop the rest, and the result is still true; the failure
      // shows only in the error list.
      continue;
    }
    Parse(*KindOfFile(name), text.str(), path);
  }
  return true;
}

std::string ResourceSet::LoadString(int id) const {
  auto it = strings874_.find(id);
  // An unknown id and an empty string look alike here; FindString tells them apart by returning
  // null.
  return it == strings874_.end() ? std::string() : it->second;
}

const std::string* ResourceSet::FindString(int id) const {
  auto it = strings_.find(id);
  return it == strings_.end() ? nullptr : &it->second;
}

const MenuResource* ResourceSet::FindMenu(int id) const {
  auto it = menus_.find(id);
  // The pointer leads into the set, so it may be used only as long as the set lives.
  return it == menus_.end() ? nullptr : &it->second;
}

const AcceleratorTable* ResourceSet::FindAccelerators(int id) const {
  auto it = accelerators_.find(id);
  return it == accelerators_.end() ? nullptr : &it->second;
}

const DialogTemplate* ResourceSet::FindDialog(int id) const {
  auto it = dialogs_.find(std::to_string(id));
  return it == dialogs_.end() ? nullptr : &it->second;
}

const DialogTemplate* ResourceSet::FindDialog(std::string_view name) const {
  if (name.empty()) return nullptr;
  // A name of digits is looked up as a number, so "0101" finds dialog 101, just as the reader
  // would have stored it.
  if (std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    int id = 0;
    return ParseInt(name, 1, 65535, &id) ? FindDialog(id) : nullptr;
  }
  // Capitals match the form in which names are stored, so the case of the caller's name does not
  // matter.
  auto it = dialogs_.find(Upper(name));
  return it == dialogs_.end() ? nullptr : &it->second;
}

namespace {
// Stands in while no set is active, so callers get a valid reference and their lookups simply find
// nothing.
const ResourceSet kEmptySet;
// Not owned: whoever installs a set must keep it alive while it is active and while results of its
// lookups are in use. The atomic makes the exchange of the pointer whole, not changes inside a
// set.
std::atomic<const ResourceSet*> g_active{nullptr};
}  // namespace

const ResourceSet& ActiveResources() {
  const ResourceSet* set = g_active.load();
  return set ? *set : kEmptySet;
}

void SetActiveResources(const ResourceSet* set) { g_active.store(set); }

std::string LoadResourceString(int id) { return ActiveResources().LoadString(id); }

CommandText SplitCommandText(std::string_view text) {
  CommandText parts;
  std::string* into[] = {&parts.prompt, &parts.toolTip, &parts.printSpec};
  size_t part = 0;
  for (char c : text) {
    // Only the first two line breaks separate parts; later ones stay in printSpec. A text with
    // fewer breaks leaves the later parts empty.
    if (c == '\n' && part < 2) {
      ++part;
      continue;
    }
    into[part]->push_back(c);
  }
  return parts;
}

std::string PrintEntryTemplate(std::string_view text) {
  const std::string spec = SplitCommandText(text).printSpec;
  const size_t open = spec.find('(');
  if (open == std::string::npos) return {};
  const size_t close = spec.find(')', open);
  // Without a closing parenthesis the rest of the text counts as inside.
  const std::string inside = spec.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
  std::vector<std::string> words;
  std::string word;
  // The added comma closes the last word, which would otherwise not be stored. Blanks around a
  // word are dropped, those within it stay.
  for (char c : inside + ",") {
    if (c == ',') {
      while (!word.empty() && word.back() == ' ') word.pop_back();
      words.push_back(word);
      word.clear();
    } else if (c != ' ' || !word.empty()) {
      word.push_back(c);
    }
  }
  // The first word must be a single character, as it selects which word names the template.
  if (words.size() < 2 || words[0].size() != 1) return {};
  const char kind = words[0][0];
  std::string name;
  // For 'X' the template is the third word, for the four kinds below the second: "(P, INVOICE)"
  // gives "INVOICE.RWT" and "(X, a, LIST.TXT)" gives "LIST.TXT". Another kind, or an 'X' with two
  // words, leaves the name empty.
  if (kind == 'X' && words.size() >= 3) name = words[2];
  if (kind == 's' || kind == 'P' || kind == 'E' || kind == 'O') name = words[1];
  // A template named without an extension is a report template.
  if (!name.empty() && name.find('.') == std::string::npos) name += ".RWT";
  return name;
}
