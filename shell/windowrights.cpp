// The rights of module windows and the logged level-9 authorisations.
#include "shell/windowrights.h"

#include <cstring>
#include <string>

#include "base/cp874literal.h"
#include "data/actlog.h"
#include "data/qvdata.h"
#include "shell/modules.h"
#include "shell/rights.h"

namespace {

// Journal entries and their batch form share the books' rights.
const char* const kJournalCode = QV_CP874("บัญชี1");

// The rights key of a module: the journal's two commands share the books'.
std::string rightsKey(const ModuleRecord& row) {
  std::string key = row.code;
  const size_t journal = std::strlen(kJournalCode);
  if (key.size() > journal && key.compare(0, journal, kJournalCode) == 0 &&
      (key[journal] == '1' || key[journal] == '2'))
    key.resize(journal);
  return key;
}

}  // namespace

bool ModuleWindowRights(const ModuleRecord& row, const char* book, char* rights) {
  const char* bookKey = book != nullptr && book[0] != 0 ? book : nullptr;
  if (GetModuleRights(rightsKey(row).c_str(), CurrentUser().userId, rights, bookKey) == 0) return true;
  std::memcpy(rights, row.rights, kRightsSize);
  return false;
}

void CommandWindowRights(unsigned command, const char* book, char* rights) {
  if (const ModuleRecord* row = FindModuleByCommand(command)) {
    ModuleWindowRights(*row, book, rights);
    return;
  }
  GetModuleRights(RootRightsCode(), CurrentUser().userId, rights, nullptr);
}

int AuthorizeDeleteLogged(CQVData* db, int level, int event, const char* key) {
  const int right = AuthorizeDelete(db, level, event);
  if (right < 1) return -1;
  std::string text = key != nullptr ? key : "";
  while (!text.empty() && text.back() == ' ') text.pop_back();
  WriteActivityLogKey(db != nullptr ? db : &qv, event, text.c_str(), text.c_str());
  return right;
}
