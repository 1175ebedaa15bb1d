// The module record table (every menu code with its command and document
// type) and the menu builder's part that needs no window: the logged-in
// user's rights over the menu tree, which entries are greyed, and the
// entries that replace a document command by one per running-number book.
// The widget layer hands the main menu over as a MenuItem tree and turns
// the result into actions.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/rights.h"

struct ModuleRecord {
  const char* code;        // menu code, code page 874
  char docType[4];         // two characters or empty
  unsigned command;        // 0: a group (submenu)
  char defaultRights[kRightsSize];
  char rights[kRightsSize];  // computed by BuildMainMenu
};

constexpr int kModuleCount = 640;

// All rows, in byte order of their codes.
std::span<ModuleRecord> Modules();
// The first row of the command, or null.
ModuleRecord* FindModuleByCommand(unsigned command);
// The row whose code is the whole text, or null.
ModuleRecord* FindModuleByCode(const char* code);

// The module's name in the user interface's language: the line of the
// language folder's "MODULES.TXT" ("code<tab>name", ';' comments) for the
// code; empty when the folder names none, and the module table's own name
// (Thai) stands. Trailing blanks of code are ignored.
std::string ModuleNameInLanguage(std::string_view code);

// Codes of the main menu's popups, in their order on the menu bar.
constexpr int kTopLevelMenus = 8;
const char* TopLevelMenuCode(int index);
// The menu code of the whole system: the root of a user's rights.
const char* RootRightsCode();

// ---------------------------------------------------------------------------
// The current command and document-type key of the module being opened.

void SetCurrentCommand(unsigned command);
unsigned CurrentCommand();
// Document type plus book code of the chosen book; null when none.
const char* GetMenuDocType();
void SetMenuDocType(const char* key);

// ---------------------------------------------------------------------------
// The menu.

constexpr unsigned kReportCommand = 32780;  // never greyed
constexpr unsigned kUserMenuFirst = 50000;
constexpr unsigned kUserMenuLast = 51500;
constexpr int kMsgNoRunningNumber = 1031;  // library message: a document type has no book

struct MenuItem {
  enum Kind { kCommand, kPopup, kSeparator };
  Kind kind = kCommand;
  std::string text;         // code page 874, as the menu shows it
  unsigned command = 0;     // kCommand
  bool enabled = true;
  std::vector<MenuItem> items;  // kPopup
};

// One running-number book of a document command, reached by command
// kUserMenuFirst + its index.
struct UserMenuEntry {
  const char* code;          // the module row's code
  char bookKey[4];           // the book's prefix, zero-padded
  unsigned command;          // the module's command
  char rights[kRightsSize];  // the user's rights for the book
};

// Every row's rights for the logged-in user: its own rights record, else
// its parent's rights; a group also gets what any of its entries has.
void ComputeMenuRights();
// ComputeMenuRights, then greys the entries of menuBar the user may not
// use and replaces each document command by its books' entries.
void BuildMainMenu(std::vector<MenuItem>& menuBar);
// Window > Close Window (Ctrl+F4): closes the active module window.
constexpr int kCommandCloseWindow = 9987;

// About, Exit and the window list serve everybody: whatever the rights,
// they stay enabled and so do the popups that hold them (their other
// entries stay greyed). BuildMainMenu ends with it.
bool IsCommonMenuCommand(unsigned command);
void KeepCommonEntriesEnabled(std::vector<MenuItem>& menuBar);
const std::vector<UserMenuEntry>& UserMenu();
// Makes the entry's book the document-type key and returns the module's
// command to run; 0 when command is no entry of the current menu.
unsigned RunUserMenuItem(unsigned command);

// 1 when the document type's book asks for the alternative document form
// ('Y', or blank while the company's default is on), else 0.
int UseAltDocForm(const char* docType);
