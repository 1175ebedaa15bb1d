// Start-up checks, the version text, the window placement text and the
// needs of menu commands.
#include "shell/startup.h"

#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "base/messages.h"
#include "base/rounding.h"
#include "data/company.h"
#include "data/qvdata.h"
#include "data/tablereplace.h"
#include "qvtable_scuser.h"
#include "shell/launcher.h"

namespace {

std::string inFolder(const char* folder, const char* name) { return std::string(folder) + "/" + name; }

bool isFolder(const char* path) {
  struct stat st {};
  return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

struct CommandRange {
  unsigned first;
  unsigned last;
  CommandNeeds needs;
};

constexpr CommandNeeds kLevel5{5, false};
constexpr CommandNeeds kLevel9{9, false};
constexpr CommandNeeds kLevel5Alone{5, true};
constexpr CommandNeeds kLevel9Alone{9, true};
constexpr CommandNeeds kAlone{0, true};

// The commands with their own handling; those that open a module window
// take their needs from the launch table.
const CommandRange kCommandNeeds[] = {
    // Backup and restore of the company and of the security data.
    {45044, 45044, kLevel5Alone}, {45045, 45046, kLevel5}, {45048, 45048, kLevel5}, {45047, 45047, kLevel9Alone},
    {45049, 45049, kAlone},       {45367, 45367, kLevel9}, {45370, 45370, kLevel9Alone},
};

}  // namespace

std::string VersionText(double version) {
  std::string number = FixedText(version, version >= 0 ? 2 : 0);
  number.resize(4, ' ');
  std::string text = "1.0.x.xx";
  text.replace(text.find('x'), 4, number);
  return text;
}

int CheckSecurityFolder() {
  if (!isFolder(sec_path)) {
    ShowErrorBox(kMsgFileMissing, sec_path);
    return -1;
  }
  // A restore of the security data killed while it swapped the tables.
  tables::CompleteTableReplace(sec_path);
  // A probe engine of its own: only the tables themselves, read-only, no
  // engine box, so a damaged folder is reported here and left as it is.
  CQVData probe;
  if (InitFormDatabase(probe, nullptr) != 0) return -1;
  QuietEngineErrors quiet(&probe.cb4);
  probe.cb4.readOnly = 1;
  probe.cb4.autoOpen = 0;
  probe.cb4.errOpen = 0;
  int rc = 0;
  for (const char* table : {"SCACCLV", "SCMODUL", "SCUSER", "SCCOMP", "SCPRN", "ISLOG"}) {
    std::string path = inFolder(sec_path, table) + ".DBF";
    DATA4* d = d4open(&probe.cb4, path.c_str());
    if (d == nullptr) {
      ShowErrorBox(kMsgCannotOpen, path.c_str());
      rc = -1;
      break;
    }
    d4close(d);
  }
  CloseFormDatabase(probe);
  return rc;
}

int CheckUserTable() {
  int saved = qv.cb4.errOpen;
  qv.cb4.errOpen = 0;
  DATA4* users;
  {
    QuietEngineErrors quiet(&qv.cb4);  // told below in the program's words
    users = SelectSCUSER1(qv);
  }
  qv.cb4.errOpen = saved;
  bool usable = users != nullptr && error4code(&qv.cb4) == 0;
  error4set(&qv.cb4, 0);
  CloseSCUSER(qv);
  if (usable) return 0;
  ShowErrorBox(kMsgCannotOpen, (inFolder(sec_path, "SCUSER") + ".CDX").c_str());
  return -1;
}

int CheckProgramVersion() {
  double version = ReadProgramDbVersion();
  if (version >= 0) return 0;
  std::string path = inFolder(prog_path, "DB_FILES/DB_VER.REF");
  int message = version == -1 ? kMsgFileMissing : version == -2 ? kMsgCannotOpen : kMsgBadFileContent;
  ShowErrorBox(message, path.c_str());
  return -1;
}

std::string FormatWindowPlacement(const WindowPlacement& p) {
  char text[96];
  std::snprintf(text, sizeof text, "%d,%d,%d,%d,%d,%d", p.flags, p.show, p.left, p.top, p.right, p.bottom);
  return text;
}

bool ParseWindowPlacement(const std::string& text, WindowPlacement* out) {
  WindowPlacement p;
  char rest = 0;
  if (std::sscanf(text.c_str(), "%d,%d,%d,%d,%d,%d%c", &p.flags, &p.show, &p.left, &p.top, &p.right, &p.bottom,
                  &rest) != 6)
    return false;
  if (p.right <= p.left || p.bottom <= p.top) return false;
  *out = p;
  return true;
}

CommandNeeds NeedsOfCommand(unsigned command) {
  if (const LaunchEntry* entry = FindLaunchEntry(command)) return {entry->level, entry->alone};
  for (const CommandRange& r : kCommandNeeds)
    if (command >= r.first && command <= r.last) return r.needs;
  return {};
}
