// The company list, the data-folder check and the company choice.
#include "shell/companysel.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "base/messages.h"
#include "data/actlog.h"
#include "data/company.h"
#include "data/qvdata.h"
#include "qvtable_sccomp.h"
#include "shell/rights.h"

namespace {

// Finds out which company the user wants and whether its folder can be used. Both Select functions
// go through chooseCompany, which reads SCCOMP, keeps the companies the rights allow, asks
// g_chooser and validates the folder. Only SelectCompanyAtStart then changes is_path and the
// current company. The chooser is not owned here, so it must stay alive until another one or null
// is set.
CompanyChooser* g_chooser = nullptr;

// A field's bytes are fixed in width and not null-terminated, so the length comes from f4len and
// the padding is cut afterwards.
std::string trimmed(FIELD4* f) {
  std::string s(f4ptr(f), static_cast<size_t>(f4len(f)));
  while (!s.empty() && (s.back() == ' ' || s.back() == 0)) s.pop_back();
  return s;
}

// The company the user chose, its folder validated; false when he chose
// none. With one company in the table that he may open, no list is shown.
bool chooseCompany(CompanyEntry* chosen, std::string* folder) {
  std::vector<CompanyEntry> all;
  CQVData db;
  if (InitFormDatabase(db, nullptr) != 0) return false;
  bool read = ReadCompanyList(db, &all);
  CloseFormDatabase(db);
  if (!read || all.empty()) return false;

  // The company rights decide for a single company too: having only one
  // does not open it to everybody.
  std::vector<CompanyEntry> allowed;
  for (const CompanyEntry& c : all)
    if (CompanyAccessAllowed(c.code.c_str())) allowed.push_back(c);
  if (allowed.empty()) {
    // An empty list would leave the user guessing why nothing opens.
    std::string user = CurrentUser().userId;
    while (!user.empty() && user.back() == ' ') user.pop_back();
    ShowErrorBox(kMsgNoCompanyAllowed, user.c_str());
    return false;
  }

  char path[kPathSize];
  // Both counts matter: with three companies in the table and one allowed, the list still appears,
  // with one row.
  if (all.size() == 1 && allowed.size() == 1) {
    std::snprintf(path, sizeof path, "%s", allowed[0].folder.c_str());
    // There is no list to go back to here, so a bad folder ends the choice.
    if (!ValidateDataFolder(path)) return false;
    *chosen = allowed[0];
    *folder = path;
    return true;
  }
  // A bad folder brings its error box and then the list again, until a folder passes or the user
  // cancels.
  for (;;) {
    int index = g_chooser != nullptr ? g_chooser->choose(allowed) : -1;
    // The index refers to allowed, not to all.
    if (index < 0 || index >= static_cast<int>(allowed.size())) return false;
    std::snprintf(path, sizeof path, "%s", allowed[static_cast<size_t>(index)].folder.c_str());
    if (ValidateDataFolder(path)) {
      *chosen = allowed[static_cast<size_t>(index)];
      *folder = path;
      return true;
    }
  }
}

}  // namespace

bool ReadCompanyList(CQVData& db, std::vector<CompanyEntry>* companies) {
  companies->clear();
  int saved = db.cb4.errOpen;
  // Keeps CodeBase from raising its own error when the table cannot be opened; the old setting
  // returns right after the attempt.
  db.cb4.errOpen = 0;
  DATA4* d = SelectSCCOMP1(db);
  db.cb4.errOpen = saved;
  if (d == nullptr || error4code(&db.cb4) != 0) {
    // A CodeBase error code stays set until cleared and would make later calls on this db fail.
    error4set(&db.cb4, 0);
    CloseSCCOMP(db);
    return false;
  }
  SCCOMP_FLD* f = GetFldSCCOMP(db);
  for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) {
    if (d4deleted(d)) continue;
    companies->push_back({trimmed(f->compcod), trimmed(f->compnam), trimmed(f->datapath)});
  }
  CloseSCCOMP(db);
  return true;
}

// Counts the table's companies without asking the rights; a failed read also gives false.
bool HasOnlyOneCompany() {
  std::vector<CompanyEntry> all;
  CQVData db;
  if (InitFormDatabase(db, nullptr) != 0) return false;
  const bool read = ReadCompanyList(db, &all);
  CloseFormDatabase(db);
  return read && all.size() == 1;
}

// path is both input and output and needs kPathSize bytes. With trailing blanks, "data\co1  "
// becomes "data/co1" and then prog_path + "/data/co1". It is written back even when the check
// fails.
int ValidateDataFolder(char* path) {
  std::string p(path, strnlen(path, kPathSize - 1));
  while (!p.empty() && p.back() == ' ') p.pop_back();
  for (char& c : p)
    if (c == '\\') c = '/';
  bool drive = p.size() > 1 && p[1] == ':';
  // "C:/data" and "/data" stay as they are; an empty path becomes the program folder.
  if (!drive && (p.empty() || p[0] != '/')) p = std::string(prog_path) + "/" + p;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  std::snprintf(path, kPathSize, "%s", p.c_str());
  if (IsCompanyFolder(path, nullptr)) return 1;
  ShowErrorBox(kMsgBadCompanyFolder, path);
  return 0;
}

void SetCompanyChooser(CompanyChooser* chooser) { g_chooser = chooser; }

int SelectCompanyAtStart() {
  const std::string before = is_path;
  CompanyEntry chosen;
  std::string folder;
  if (chooseCompany(&chosen, &folder)) {
    std::snprintf(is_path, kPathSize, "%s", folder.c_str());
    SetLogCompanyName();
    SetCurrentCompanyCode(chosen.code.c_str());
  }
  // Compares the text of the paths: choosing a company with the same folder still sets its code
  // but returns 0.
  return before != is_path ? 1 : 0;
}

int SelectCompanyFolder(char* buffer, int onlyWhenDifferent) {
  CompanyEntry chosen;
  std::string folder;
  if (!chooseCompany(&chosen, &folder)) return 0;
  // buffer is left untouched whenever 0 is returned.
  if (onlyWhenDifferent && folder == is_path) return 0;
  std::snprintf(buffer, kPathSize, "%s", folder.c_str());
  return 1;
}
