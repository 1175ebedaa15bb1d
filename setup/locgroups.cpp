// The location-group check on closing the location list.
#include "setup/locgroups.h"

#include <cstring>
#include <string>
#include <vector>

#include "base/messages.h"
#include "base/textutil.h"
#include "data/qvdata.h"
#include "data/recordlock.h"
#include "engine/xbase.h"
#include "qvtable_isinfo.h"
#include "qvtable_istab.h"
#include "setup/setuprules.h"

namespace {

// Decides whether the location list may close and keeps the company's LOC_GROUP field in step with
// it. The groups are collected from ISTAB, classified, and compared with the switch read afresh
// from the company record; the outcome is to close, refuse, or ask before writing. The variable
// here mirrors the stored field and is updated after a read or a successful write.
bool g_switch = false;

// The groups of the locations in code order, until both kinds were met.
std::vector<std::string> GroupsOfLocations(CQVData* db) {
  std::vector<std::string> groups;
  DATA4* codes = UseISTAB(*db);
  if (codes == nullptr) return groups;
  // The open list may be using the same table, so its tag and record are put back at the end.
  TAG4* saved = d4tagSelected(codes);
  const long rec = d4recNo(codes);
  d4tagSelect(codes, d4tag(codes, "ISTAB1"));
  bool with = false, without = false;
  // The seek finds the first key beginning with "21". One blank and one filled group already prove
  // a mixture, so after "A   " and "    " the rest need not be read.
  for (int rc = d4seekN(codes, "21", 2); rc == 0 && !d4eof(codes) && !(with && without); rc = d4skip(codes, 1)) {
    if (std::strncmp(f4ptr(d4field(codes, "TABTYP")), "21", 2) != 0) break;
    std::string group(f4ptr(d4field(codes, "DEPCOD")), 4);
    (IsBlank(group) ? without : with) = true;
    groups.push_back(group);
  }
  d4tagSelect(codes, saved);
  if (rec > 0) d4go(codes, rec);
  return groups;
}

// Sets the company's switch under the record's lock, after reading it again.
bool WriteSwitch(CQVData* db, DATA4* company, bool on) {
  if (d4top(company) != 0) return false;
  const long rec = d4recNo(company);
  if (LockRecord(company, 0) != 0) {
    d4unlock(company);
    return false;
  }
  // Reads the record again now that it is locked, so that another program's changes are not
  // overwritten with old contents.
  d4go(company, rec);
  f4assign(d4field(company, "LOC_GROUP"), on ? "Y" : "N");
  const bool written = d4write(company, rec, 0) == 0;
  if (!written) {
    // Drops the unsaved change so that it is not written later with the next move, and clears the
    // error so that following calls work.
    d4changed(company, 0);
    error4set(&db->cb4, 0);
  }
  d4unlock(company);
  if (written) g_switch = on;
  return written;
}

}  // namespace

bool LocationGroupSwitch() { return g_switch; }

int CheckLocationGroupsOnClose(CQVData* db) {
  if (db == nullptr) return 1;
  const std::vector<std::string> groups = GroupsOfLocations(db);
  DATA4* company = UseISINFO(*db);
  if (company == nullptr) return 0;
  // The switch as stored now, not as this program last read it.
  d4changed(company, 0);
  if (d4top(company) != 0) return 0;
  g_switch = *f4ptr(d4field(company, "LOC_GROUP")) == 'Y';
  switch (LocationCloseStep(ClassifyLocationGroups(groups), g_switch)) {
    case CloseStep::kRefuse:
      ShowErrorBox(kMsgLocationGroupsMixed);
      return 0;
    case CloseStep::kAskSwitchOff:
      // Cancel ends the expression before anything is written. The list closes only after a yes
      // and a successful write.
      return ConfirmMessage(kMsgQuestionGroupsOff) && WriteSwitch(db, company, false) ? 1 : 0;
    case CloseStep::kAskSwitchOn:
      return ConfirmMessage(kMsgQuestionGroupsOn) && WriteSwitch(db, company, true) ? 1 : 0;
    case CloseStep::kClose:
      break;
  }
  return 1;
}
