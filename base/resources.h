// The user interface's resources of one language: string table, menus,
// accelerator tables and dialog templates, read from our text format
// (lngpack/README.md). No Qt here: the widget layer (resources_qt.h)
// builds menus, shortcuts and dialogs from these descriptions.
//
// Texts are kept as written in the files (UTF-8) for the widgets;
// LoadString gives a string in code page 874 for the rest of the program.
// Every text is checked at reading to have a code page 874 form.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Id of the controls that have none (most labels).
constexpr int kNoControlId = 65535;

enum class ResourceKind { Strings, Menus, Accelerators, Dialogs };

// A line the reader could not take; the item it belonged to was skipped.
struct ResourceError {
  std::string file;
  int line = 0;
  std::string message;
  std::string Text() const;  // "file:line: message"
};

// ---------------------------------------------------------------------------
// Menus.

struct MenuResourceItem {
  enum class Kind { Command, Separator, Popup };
  Kind kind = Kind::Command;
  int command = 0;                      // Command only
  std::string text;                     // UTF-8; "&" marks the mnemonic
  std::vector<std::string> flags;       // "grayed", "checked"
  std::vector<MenuResourceItem> items;  // Popup only
  bool HasFlag(std::string_view flag) const;
};

struct MenuResource {
  int id = 0;
  std::vector<MenuResourceItem> items;
};

// ---------------------------------------------------------------------------
// Accelerators. Keys are virtual-key codes, so a table compares byte for
// byte with another; the widget layer maps them to its own keys.

constexpr int kAccelCtrl = 1;
constexpr int kAccelAlt = 2;
constexpr int kAccelShift = 4;

struct Accelerator {
  int key = 0;        // virtual-key code
  int modifiers = 0;  // kAccelCtrl | kAccelAlt | kAccelShift
  int command = 0;
  bool operator==(const Accelerator&) const = default;
};

struct AcceleratorTable {
  int id = 0;
  std::vector<Accelerator> entries;
};

// Key names of the accelerator lines ("F9", "Left", "A", "Ins"), any case.
// 0 for an unknown name.
int AcceleratorKeyCode(std::string_view name);
// The name written for a key code; empty for a code without one.
std::string AcceleratorKeyName(int key);
// "Shift+F2" and the like.
std::string AcceleratorText(const Accelerator& accelerator);

// ---------------------------------------------------------------------------
// Dialog templates. Positions and sizes are dialog units.

enum class ControlKind { Static, Edit, Button, CheckBox, Radio, ComboBox, ListBox, Group, Icon, RichEdit, Custom };

struct DialogControl {
  ControlKind kind = ControlKind::Static;
  std::string windowClass;  // Custom only: the window class name
  int id = kNoControlId;
  std::string text;  // UTF-8; an icon control holds its icon's id
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  std::vector<std::string> styles;
  bool HasStyle(std::string_view style) const;
};

struct DialogTemplate {
  int id = 0;        // 0 for a template known by name
  std::string name;  // upper case; empty for a numbered one
  std::string caption;
  std::string fontFace = "Tahoma";
  int fontPoints = 8;
  std::vector<std::string> styles;
  int width = 0;
  int height = 0;
  std::vector<DialogControl> controls;
  bool HasStyle(std::string_view style) const;
  // The first control with the id, or null.
  const DialogControl* FindControl(int controlId) const;
  // "28432" or "STMAS_1".
  std::string Key() const;
};

const char* ControlKindName(ControlKind kind);

// ---------------------------------------------------------------------------
// Dialog units to pixels. The base units are the dialog font's average
// width of the 52 Latin letters, rounded ((width of "A".."Za".."z" / 26 + 1)
// / 2), and its height; a horizontal unit is a quarter of the first, a
// vertical one an eighth of the second, rounded to the nearest pixel.

struct DialogBaseUnits {
  int x = 0;
  int y = 0;
};

DialogBaseUnits BaseUnitsFromFont(int widthOfLetters, int fontHeight);
int DialogUnitsToPixelsX(int units, const DialogBaseUnits& base);
int DialogUnitsToPixelsY(int units, const DialogBaseUnits& base);

// ---------------------------------------------------------------------------
// One language's set.

class ResourceSet {
 public:
  // Reads one file's text in the syntax of its kind. Bad lines are recorded
  // in Errors() and their item is skipped; so is an item whose id the set
  // already holds.
  void Parse(ResourceKind kind, std::string_view text, const std::string& fileName);
  // The kind of a set file by its name: strings*.txt, menus*.txt,
  // accelerators*.txt, dialogs*.txt (any case); none for other files.
  static std::optional<ResourceKind> KindOfFile(std::string_view fileName);
  // The set files among names, in reading order: by name without ".txt",
  // so a kind's main file comes before its parts ("strings-ap.txt").
  static std::vector<std::string> OrderSetFiles(std::vector<std::string> names);
  // Reads every set file of a folder, in that order. false when the folder
  // cannot be listed.
  bool LoadFolder(const std::string& folder);

  // The string in code page 874; empty when the table has no such id.
  std::string LoadString(int id) const;
  // The string as written (UTF-8), or null.
  const std::string* FindString(int id) const;
  const MenuResource* FindMenu(int id) const;
  const AcceleratorTable* FindAccelerators(int id) const;
  const DialogTemplate* FindDialog(int id) const;
  // By name (any case), or by number when the text is all digits.
  const DialogTemplate* FindDialog(std::string_view name) const;

  const std::map<int, std::string>& Strings() const { return strings_; }
  const std::map<int, MenuResource>& Menus() const { return menus_; }
  const std::map<int, AcceleratorTable>& AcceleratorTables() const { return accelerators_; }
  // Numbered templates under their number, named ones under their name.
  const std::map<std::string, DialogTemplate>& Dialogs() const { return dialogs_; }
  const std::vector<ResourceError>& Errors() const { return errors_; }

 private:
  friend class ResourceReader;
  std::map<int, std::string> strings_;
  std::map<int, std::string> strings874_;
  std::map<int, MenuResource> menus_;
  std::map<int, AcceleratorTable> accelerators_;
  std::map<std::string, DialogTemplate> dialogs_;
  std::vector<ResourceError> errors_;
};

// ---------------------------------------------------------------------------
// The active set: the language the user interface speaks. The widget layer
// installs the built-in Thai set at start-up and the English one when the
// language library is loaded. Sets installed here must live to the end of
// the program; until one is, an empty set answers.

const ResourceSet& ActiveResources();
void SetActiveResources(const ResourceSet* set);
// ActiveResources().LoadString(id): code page 874, empty when missing.
std::string LoadResourceString(int id);

// A command's string: the prompt the status bar shows while its menu entry
// or button is highlighted, a line break, its tool tip and, for print
// commands, another line break and the print directive.
struct CommandText {
  std::string prompt;
  std::string toolTip;
  std::string printSpec;
};
CommandText SplitCommandText(std::string_view text);
// The template of the language folder that a print menu entry's directive
// prints or copies from (the third word of "( X, n, name )", the second of
// "( s | P | E | O, name )"); empty when the entry names none.
std::string PrintEntryTemplate(std::string_view text);
