// The module record table, the rights over the menu tree and the menu's
// greying and book entries.
#include "shell/modules.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>

#include "base/cp874literal.h"
#include "base/messages.h"
#include "base/textutil.h"
#include "data/company.h"
#include "data/secure.h"
#include "qvtable_isrun.h"
#include "shell/windowrights.h"

namespace {

// The macro's arguments come as code, command, type, but the record holds the type before the
// command. The empty braces leave the rights at zero until ComputeMenuRights fills them.
#define QV_MODULE(code, command, type) {QV_CP874(code), type, command, {}, {}},
// The rows must stay sorted by the bytes of their codes: FindModuleByCode searches by halves, and
// treeRights expects the rows below a group to follow it directly.
ModuleRecord g_modules[] = {
#include "shell/moduletable.inc"
};
#undef QV_MODULE
static_assert(sizeof g_modules / sizeof g_modules[0] == kModuleCount);

// Matched by position: entry i of the menu bar takes code i, whatever its text says, so the order
// here must be that of the menu bar.
const char* const kTopLevel[kTopLevelMenus] = {
    QV_CP874("ซื้อ"),   QV_CP874("ขาย"), QV_CP874("ก/ง"),   QV_CP874("สินค้า"),
    QV_CP874("บัญชี"), QV_CP874("ร/ง"), QV_CP874("เริ่ม"), QV_CP874("อื่น\u00a0ๆ"),
};
// The group "อื่น ๆ" is written with a no-break space, its entries without.
const char* const kOthersGroup = QV_CP874("อื่น\u00a0ๆ");
const char* const kOthersPrefix = QV_CP874("อื่นๆ");

unsigned g_command = 0;
char g_docTypeKey[5] = {};
bool g_hasDocTypeKey = false;
// An entry's index plus kUserMenuFirst is its command number, so entries may only be appended
// until the menu is built anew.
std::vector<UserMenuEntry> g_userMenu;

// Without this exchange no entry of the others group would match its group's code as a prefix,
// since the two differ by the no-break space.
std::string childPrefix(const char* code) { return std::strcmp(code, kOthersGroup) == 0 ? kOthersPrefix : code; }

void orInto(char* to, const char* from) {
  for (int i = 0; i < kRightsSize; ++i) to[i] |= from[i];
}

// Gives the rows under prefix (from cursor on) their rights and returns
// what they have together.
void treeRights(size_t& cursor, const std::string& prefix, const char* parentRights, char* together) {
  // The cursor is shared by all levels of the recursion: a level stops at the first row outside
  // its prefix and leaves the cursor there for its caller. The empty prefix of the first call
  // matches every row.
  std::memset(together, 0, kRightsSize);
  const char* user = CurrentUser().userId;
  while (cursor < std::size(g_modules)) {
    ModuleRecord& row = g_modules[cursor];
    if (std::strncmp(row.code, prefix.c_str(), prefix.size()) != 0) break;
    // A row whose default rights already set byte 1 keeps them and is not looked up. Otherwise a
    // negative result means the user has no rights of his own here, and the row takes those of its
    // parent.
    if (row.rights[1] == 0) {
      if (GetModuleRights(row.code, user, row.rights, nullptr) < 0) std::memcpy(row.rights, parentRights, kRightsSize);
    }
    ++cursor;
    // Command 0 marks a group. Its rows inherit the group's rights as they were before the merge,
    // and only then does the group gain theirs: a group with byte 0 at zero and one child with
    // byte 0 at 1 ends with 1, so filterMenu leaves the way to that child open.
    if (row.command == 0) {
      char below[kRightsSize];
      treeRights(cursor, childPrefix(row.code), row.rights, below);
      orInto(row.rights, below);
    }
    orInto(together, row.rights);
  }
}

// One running-number book of a document type.
struct Book {
  char key[4];
  std::string thai, english;
};

std::string trimmed(FIELD4* f) {
  // Field contents are not null-terminated, so the length has to come from the field.
  std::string s(f4ptr(f), static_cast<size_t>(f4len(f)));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The books of a type in ISRUN order (tag 3); false when ISRUN is not open.
bool booksOf(const char* docType, std::vector<Book>* books) {
  DATA4* run = qv.ISRUN_data;
  if (run == nullptr) return false;
  ISRUN_FLD* f = GetFldISRUN(qv);
  // The seek compares only the two type characters and lands on the type's first book; the
  // following records are its other books until the type changes. The right order depends on the
  // tag BuildMainMenu selected.
  for (int rc = d4seekN(run, docType, 2); rc == 0 && !d4eof(run); rc = d4skip(run, 1)) {
    if (std::strncmp(f4ptr(f->doctyp), docType, 2) != 0) break;
    Book b{};
    // At most two characters are copied into a zeroed key of four, so the key is always
    // terminated.
    std::memcpy(b.key, f4ptr(f->prefix), std::min(f4len(f->prefix), 2));
    b.thai = trimmed(f->posdes);
    b.english = trimmed(f->posdes2);
    books->push_back(std::move(b));
  }
  return true;
}

// A command item for a new user menu entry; false when the menu is full.
bool addEntry(const ModuleRecord& row, const Book& book, const char* rights, const std::string& text,
              MenuItem* item) {
  // The range includes both ends: with numbers 100 to 109, a tenth entry is still taken at size 9
  // and refused at size 10.
  if (g_userMenu.size() > kUserMenuLast - kUserMenuFirst) return false;
  UserMenuEntry entry{};
  entry.code = row.code;
  std::memcpy(entry.bookKey, book.key, sizeof entry.bookKey);
  entry.command = row.command;
  std::memcpy(entry.rights, rights, kRightsSize);
  item->kind = MenuItem::kCommand;
  item->text = text;
  // The number is taken from the size before the entry is appended, so it points at the entry's
  // own index.
  item->command = kUserMenuFirst + static_cast<unsigned>(g_userMenu.size());
  item->enabled = true;
  item->items.clear();
  g_userMenu.push_back(entry);
  return true;
}

// Replaces the document command at items[at] by its books. Returns the
// number of items now standing in its place (0 or 1).
int expandBooks(std::vector<MenuItem>& items, size_t at, const ModuleRecord& row) {
  std::vector<Book> books;
  // Without an open ISRUN the plain document command stays in the menu.
  if (!booksOf(row.docType, &books)) return 1;
  if (books.empty()) {
    ShowLibErrorBox(kMsgNoRunningNumber, row.docType);
    return 1;
  }
  // Copied because the erase destroys the item whose text the replacement still needs.
  MenuItem old = items[at];
  items.erase(items.begin() + static_cast<long>(at));
  char rights[kRightsSize];
  // A single book needs no popup: it takes the old entry's place and text, or the entry disappears
  // when the book gives no rights.
  if (books.size() == 1) {
    const Book& book = books.front();
    ModuleWindowRights(row, book.key, rights);
    MenuItem item;
    if (rights[0] == 0 || !addEntry(row, book, rights, old.text, &item)) return 0;
    items.insert(items.begin() + static_cast<long>(at), std::move(item));
    return 1;
  }
  MenuItem popup;
  popup.kind = MenuItem::kPopup;
  popup.text = old.text;
  const bool english = CurrentUser().language == 'E';
  for (const Book& book : books) {
    // When ModuleWindowRights returns false, byte 1 of the module's own rights decides instead.
    const bool accepted = ModuleWindowRights(row, book.key, rights) ? rights[0] != 0 : row.rights[1] != 0;
    MenuItem item;
    if (accepted && addEntry(row, book, rights, english ? book.english : book.thai, &item))
      popup.items.push_back(std::move(item));
  }
  items.insert(items.begin() + static_cast<long>(at), std::move(popup));
  return 1;
}

// The code of an entry: its parent's code and the first character of its
// text, when the text reads "X." or "X ...".
bool entryCode(const std::string& parent, const MenuItem& item, std::string* code) {
  // Under the parent "ก/ง" a text starting with "2." gives the code "ก/ง2". One byte is one
  // character here, as the texts are in code page 874.
  if (item.text.size() < 2 || (item.text[1] != '.' && item.text[1] != ' ')) return false;
  *code = parent + item.text[0];
  return true;
}

void filterMenu(std::vector<MenuItem>& items, const std::string& parent, bool topLevel) {
  for (size_t i = 0; i < items.size(); ++i) {
    MenuItem& item = items[i];
    if (item.kind == MenuItem::kSeparator || (item.kind == MenuItem::kCommand && item.command == 0)) continue;
    std::string code;
    if (topLevel) {
      // Entries of the menu bar beyond the table have no code and stay as they are.
      if (i >= static_cast<size_t>(kTopLevelMenus)) continue;
      code = kTopLevel[i];
    } else if (!entryCode(parent, item, &code)) {
      continue;
    }
    ModuleRecord* row = FindModuleByCode(code.c_str());
    if (row == nullptr) continue;  // not one of ours: left as it is
    // A greyed popup is not entered, so its entries keep their old state; KeepCommonEntriesEnabled
    // deals with them later.
    if (row->rights[0] == 0 && item.command != kReportCommand) {
      item.enabled = false;
      continue;
    }
    item.enabled = true;
    if (item.kind == MenuItem::kPopup) filterMenu(item.items, childPrefix(row->code), false);
    // This must come last, since expandBooks changes the vector and the reference to the item no
    // longer holds. After a removal the next entry has moved to i, so i steps back; at 0 it wraps
    // round and the loop's increment brings it to 0 again.
    if (row->docType[0] != 0 && expandBooks(items, i, *row) == 0) --i;
  }
}

}  // namespace

std::span<ModuleRecord> Modules() { return {g_modules, std::size(g_modules)}; }

ModuleRecord* FindModuleByCommand(unsigned command) {
  // Group rows all carry command 0, so 0 names no single module.
  if (command == 0) return nullptr;
  for (ModuleRecord& row : g_modules)
    if (row.command == command) return &row;
  return nullptr;
}

ModuleRecord* FindModuleByCode(const char* code) {
  if (code == nullptr) return nullptr;
  auto* end = g_modules + std::size(g_modules);
  auto* row = std::lower_bound(g_modules, end, code,
                               [](const ModuleRecord& r, const char* c) { return std::strcmp(r.code, c) < 0; });
  return row != end && std::strcmp(row->code, code) == 0 ? row : nullptr;
}

const char* TopLevelMenuCode(int index) {
  return index >= 0 && index < kTopLevelMenus ? kTopLevel[index] : nullptr;
}

std::string ModuleNameInLanguage(std::string_view code) {
  while (!code.empty() && code.back() == ' ') code.remove_suffix(1);
  // Read once per language folder: the folder changes with the user's
  // language, the file does not while the program runs.
  static std::string folderRead;
  static std::map<std::string, std::string, std::less<>> names;
  const std::string path = MakeLanguagePath("MODULES.TXT");
  if (path != folderRead) {
    // The path is kept even when the file cannot be opened; the names then stay empty until the
    // path changes.
    folderRead = path;
    names.clear();
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
      // The file is read in binary, so the carriage return of each line end is still there.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      const size_t tab = line.find('\t');
      if (line.empty() || line[0] == ';' || tab == std::string::npos) continue;
      names[line.substr(0, tab)] = line.substr(tab + 1);
    }
  }
  auto found = names.find(code);
  return found == names.end() ? std::string() : found->second;
}

const char* RootRightsCode() { return QV_CP874("ทุกระบบ"); }

void SetCurrentCommand(unsigned command) { g_command = command; }
unsigned CurrentCommand() { return g_command; }

const char* GetMenuDocType() { return g_hasDocTypeKey ? g_docTypeKey : nullptr; }

void SetMenuDocType(const char* key) {
  // The flag keeps an empty key apart from no key at all, for which GetMenuDocType returns null.
  g_hasDocTypeKey = key != nullptr;
  std::memset(g_docTypeKey, 0, sizeof g_docTypeKey);
  // At most four characters are kept, "ABCDE" becoming "ABCD"; the cleared fifth byte ends the
  // string.
  if (key != nullptr) std::strncpy(g_docTypeKey, key, sizeof g_docTypeKey - 1);
}

void ComputeMenuRights() {
  // Starting again from the defaults keeps rights of an earlier user or merged group rights out of
  // the new result.
  for (ModuleRecord& row : g_modules) std::memcpy(row.rights, row.defaultRights, kRightsSize);
  char root[kRightsSize] = {};
  char rights[kRightsSize];
  if (GetModuleRights(RootRightsCode(), CurrentUser().userId, rights, nullptr) >= 0)
    std::memcpy(root, rights, kRightsSize);
  size_t cursor = 0;
  char together[kRightsSize];
  treeRights(cursor, "", root, together);
}

void BuildMainMenu(std::vector<MenuItem>& menuBar) {
  // The rights must be ready before filterMenu reads them.
  ComputeMenuRights();
  CheckRunningNumberIndex();
  int saved = qv.cb4.errOpen;
  // A missing ISRUN must not raise an error message here. The error code is cleared below, because
  // CodeBase calls refuse to work while one is set.
  qv.cb4.errOpen = 0;
  DATA4* run = SelectISRUN3(qv);
  qv.cb4.errOpen = saved;
  if (run == nullptr) error4set(&qv.cb4, 0);
  // The command numbers start again at kUserMenuFirst, so numbers from an earlier menu no longer
  // apply.
  g_userMenu.clear();
  g_userMenu.reserve(run != nullptr ? static_cast<size_t>(d4recCount(run)) : 500);
  filterMenu(menuBar, "", true);
  // Runs after the filter, which may have greyed these entries or a popup above them.
  KeepCommonEntriesEnabled(menuBar);
  CloseISRUN(qv);
}

bool IsCommonMenuCommand(unsigned command) {
  return command == 57664 || command == 57665 || (command >= 7051 && command <= 7063) ||
         command == kCommandCloseWindow;
}

static bool holdsCommonEntry(const std::vector<MenuItem>& items) {
  for (const MenuItem& item : items) {
    if (item.kind == MenuItem::kCommand && IsCommonMenuCommand(item.command)) return true;
    if (item.kind == MenuItem::kPopup && holdsCommonEntry(item.items)) return true;
  }
  return false;
}

// The entries of a popup the rights greyed: only the common ones, and the
// popups on their way, can be chosen.
static void enableOnlyCommonEntries(std::vector<MenuItem>& items) {
  for (MenuItem& item : items) {
    if (item.kind == MenuItem::kSeparator) continue;
    if (item.kind == MenuItem::kPopup) {
      item.enabled = holdsCommonEntry(item.items);
      if (item.enabled) enableOnlyCommonEntries(item.items);
    } else {
      item.enabled = IsCommonMenuCommand(item.command);
    }
  }
}

void KeepCommonEntriesEnabled(std::vector<MenuItem>& items) {
  for (MenuItem& item : items) {
    if (item.kind == MenuItem::kCommand && IsCommonMenuCommand(item.command)) {
      item.enabled = true;
    } else if (item.kind == MenuItem::kPopup) {
      if (item.enabled) {
        // An enabled popup keeps the states the filter gave its entries. A greyed one opened only
        // for a common entry has its other entries greyed, as the filter never looked at them.
        KeepCommonEntriesEnabled(item.items);
      } else if (holdsCommonEntry(item.items)) {
        item.enabled = true;
        enableOnlyCommonEntries(item.items);
      }
    }
  }
}

const std::vector<UserMenuEntry>& UserMenu() { return g_userMenu; }

unsigned RunUserMenuItem(unsigned command) {
  // The lower bound is tested first, because the unsigned subtraction would wrap below it.
  if (command < kUserMenuFirst || command - kUserMenuFirst >= g_userMenu.size()) return 0;
  const UserMenuEntry& entry = g_userMenu[command - kUserMenuFirst];
  // The book's key is left for the module about to open, which reads it with GetMenuDocType; the
  // caller runs the module's own command returned here.
  SetMenuDocType(entry.bookKey);
  return entry.command;
}

int UseAltDocForm(const char* docType) {
  if (docType == nullptr) return 0;
  // Must be asked before UseISRUN, after which the table is open in either case.
  bool opened = code4data(&qv.cb4, "ISRUN") == nullptr;
  int saved = qv.cb4.errOpen;
  qv.cb4.errOpen = 0;
  DATA4* run = UseISRUN(qv);
  qv.cb4.errOpen = saved;
  if (run == nullptr) {
    error4set(&qv.cb4, 0);
    return 0;
  }
  // Remembered so that a table someone else had open gets its own order back at the end.
  TAG4* tag = d4tagSelected(run);
  SelectISRUN3(qv);
  int alt = 0;
  if (d4seekN(run, docType, 2) == 0) {
    char flag = f4ptr(GetFldISRUN(qv)->vat_initem)[0];
    // 'Y' gives 1, a blank follows the company's setting, and any other character gives 0. A type
    // without a book also gives 0.
    alt = flag == 'Y' || (flag == ' ' && Company().lineVatFromItem) ? 1 : 0;
  }
  // Only a table opened here is closed: others may be reading it.
  if (opened)
    CloseISRUN(qv);
  else
    d4tagSelect(run, tag);
  return alt;
}
