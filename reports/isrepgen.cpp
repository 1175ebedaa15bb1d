/*
 * Holds the logic of the user report generator apart from its window: the index of the standard
 * reports, the creation, saving and deletion of a user report, and the checks and select lists of
 * the screen's fields. The window hands in a list runner through SetLookupListRunner; until then
 * each list answers that nothing was picked. The callbacks work on the tables of the calling
 * form's CQVData, and a code picked from a list goes into the field text.
 * EnsureStandardReportIndex belongs before other work on ISREPORT, because it closes that table
 * when it has to build the index.
 */
#include "reports/isrepgen.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "base/messages.h"
#include "base/textutil.h"
#include "data/actlog.h"
#include "data/company.h"
#include "data/qvdata.h"
#include "data/recordlock.h"
#include "data/tableplace.h"
#include "data/writescope.h"
#include "forms/screendef.h"
#include "forms/sharedlists.h"
#include "qvtable_isrep.h"
#include "qvtable_isreport.h"
#include "qvtable_oeslm.h"
#include "qvtable_scacclv.h"
namespace {

constexpr int kKeyCtrlF6 = 0x1000 + kKeyF6;
// The literal is split because a hex escape takes in every hex digit after it; joined up, the 9
// and the 1 would become part of the last escape.
const char* const kUserReportModule = "\xC3/\xA7" "91";  // the rights module of user reports

LookupListRunner g_listRunner = nullptr;

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// Blanks fill the key to the full code width, so a short code does not match a longer one that
// merely begins with it. The tag stays selected and the record position moves; callers that must
// keep their place save it first.
bool SeekCode(DATA4* d, const char* tag, const std::string& code) {
  d4tagSelect(d, d4tag(d, tag));
  return d4seek(d, PadText(code, kUserReportCodeWidth).c_str()) == 0;
}

// The folder whose ISREPORT the program opens: the program folder, else
// (an installation that keeps it beside the data) the data folder.
std::string StandardReportFolder() {
  if (Exists(std::string(prog_path) + "/ISREPORT.DBF")) return prog_path;
  return is_path;
}

// The rights records of a user report.
std::vector<long> RightsOf(DATA4* rights, const std::string& code) {
  std::vector<long> records;
  TAG4* saved = d4tagSelected(rights);
  // With no tag selected the table is read in record order, so the result does not depend on an
  // index. The caller's tag is put back at the end, the position is not.
  d4tagSelect(rights, nullptr);
  const std::string key = PadText(code, kUserReportCodeWidth);
  for (int rc = d4top(rights); rc == 0 && !d4eof(rights); rc = d4skip(rights, 1)) {
    if (d4deleted(rights)) continue;
    // f4ptr points into the record buffer, which has no terminator after the field, hence the
    // explicit length. Both sides keep their trailing blanks.
    if (FieldTrimmed(d4field(rights, "FILENAME")) == kUserReportModule &&
        std::string(f4ptr(d4field(rights, "SUBMOD")), kUserReportCodeWidth) == key)
      records.push_back(d4recNo(rights));
  }
  d4tagSelect(rights, saved);
  return records;
}

int RunList(const char* lookup, CallbackCall& call) {
  return g_listRunner != nullptr ? g_listRunner(lookup, call) : 0;
}

// A standard report picked from ISREPSLX: its code in the field, its name
// (in the program's language) in DESC.
int PickStandardReport(CallbackCall& call, DATA4* standard, DATA4* reports) {
  std::string code, name;
  {
    // The list may move ISREP, whose buffer holds the record being typed. The picked values are
    // copied out inside this block, and DESC is assigned only after it, once the kept place is
    // back.
    TablePlace keep(reports, TablePlace::kBuffer);
    if (RunList("ISREPSLX", call) != 1) return 0;
    code = FieldTrimmed(d4field(standard, "FNAME"));
    name = FieldTrimmed(d4field(standard, SessionLanguage() == 'E' ? "DESCENG" : "DESC"));
  }
  *call.text = code;
  f4assign(d4field(reports, "DESC"), name.c_str());
  return 1;
}

}  // namespace

void SetLookupListRunner(LookupListRunner runner) { g_listRunner = runner; }

int EnsureStandardReportIndex(CQVData& db) {
  const std::string folder = StandardReportFolder();
  // Both spellings are tried because file names can be case-sensitive.
  if (Exists(folder + "/ISREPORT.CDX") || Exists(folder + "/isreport.cdx")) return 0;
  // The table is open without an index of its own; whoever holds it
  // open elsewhere keeps us from building one under them.
  DATA4* open = code4data(&db.cb4, "ISREPORT");
  // The handle in db is cleared along with the close, otherwise it would point to a closed table.
  if (open != nullptr) d4close(open);
  db.ISREPORT_data = nullptr;
  // With autoOpen on, CodeBase would look for the production index that is missing here and fail
  // the open. The setting is put back at once, so a failed open does not leave it changed.
  const int autoOpen = db.cb4.autoOpen;
  db.cb4.autoOpen = 0;
  DATA4* table = d4open(&db.cb4, (folder + "/ISREPORT").c_str());
  db.cb4.autoOpen = autoOpen;
  if (table == nullptr) {
    // CodeBase keeps its error code and refuses further work while it is negative, so it is
    // cleared before going on.
    error4set(&db.cb4, 0);
    ShowMessage(kMsgError, kMsgStandardIndexLocked);
    return kMsgStandardIndexMissing;
  }
  // One try: another user holding the table is told, not waited for.
  if (d4lockAll(table) != 0) {
    error4set(&db.cb4, 0);
    d4close(table);
    ShowMessage(kMsgError, kMsgStandardIndexLocked);
    return kMsgStandardIndexMissing;
  }
  TAG4INFO tags[] = {{"ISREPORT1", "FNAME", nullptr, 0, 0}, {"ISREPORT2", "DESC", nullptr, 0, 0},
                     {nullptr, nullptr, nullptr, 0, 0}};
  INDEX4* index = i4create(table, (folder + "/ISREPORT").c_str(), tags);
  d4unlock(table);
  d4close(table);
  // The lock and the table are already released here, whatever i4create gave. The pointer is only
  // compared with null and must not be used after the close.
  if (index == nullptr) {
    error4set(&db.cb4, 0);
    ShowMessage(kMsgError, kMsgStandardIndexLocked);
    return kMsgStandardIndexMissing;
  }
  return 0;
}

int CreateUserReport(CQVData& db, const UserReportDialog& dialog, std::string* newCode) {
  if (UseISREP(db) == nullptr) return 0;
  // The source is typed in the sub-screen; the window's creation logic
  // reads it from USERID as it reads the open report there.
  return AddUserReport(db, "", "", dialog, newCode, kUserReportCreateScreen);
}

int SaveUserReportEdit(CQVData& db, long rec, const char* rememberedCode) {
  DATA4* reports = UseISREP(db);
  if (reports == nullptr) return -1;
  // Any answer but 1 becomes -1, so the caller has a single refusal to test for.
  return SaveUserReportRecord(db, rec, rememberedCode) == 1 ? 1 : -1;
}

int DeleteUserReportRecord(CQVData& db, const char* code) {
  DATA4* reports = UseISREP(db);
  DATA4* rights = UseSCACCLV(db);
  if (reports == nullptr || rights == nullptr) return 0;
  const std::string name = TrimmedRightText(code);
  // The seek also puts ISREP on the record that is deleted below. A blank code is refused before
  // it can match a blank record.
  if (name.empty() || !SeekCode(reports, "ISREP1", name)) return 0;
  if (LockTable(rights) != 0) {
    ShowMessage(kMsgError, 601, "SCACCLV");
    return 0;
  }
  // Declared before the WriteScope, so it is destroyed after it: the rights table stays locked
  // until the save has ended, on each way out.
  struct Unlock {
    DATA4* d;
    ~Unlock() { d4unlock(d); }
  } unlock{rights};
  // The record numbers are gathered before anything is deleted, so the scan is not disturbed by
  // its own deletions.
  const std::vector<long> granted = RightsOf(rights, name);
  WriteScope save;
  save.Delete(reports);
  // Both ways of breaking off still reach Commit, and its answer alone decides between 1 and 0.
  for (long r : granted) {
    if (d4go(rights, r) != 0) {
      save.Fail();
      break;
    }
    if (save.Delete(rights) != 0) break;
  }
  return save.Commit() == 0 ? 1 : 0;
}

// Looks for the typed code among the standard reports first and among the user reports second; a
// code in both counts as a standard one. A blank or unknown code opens the list of standard
// reports, and if nothing is picked there the field is refused.
int v_copyFrom(CallbackCall& call) {
  if (call.text == nullptr || call.form == nullptr || call.form->db == nullptr) return 0;
  CQVData& db = *call.form->db;
  DATA4* standard = UseISREPORT(db);
  DATA4* reports = UseISREP(db);
  if (reports == nullptr) return 0;
  const std::string code = TrimmedFieldText(*call.text);
  TAG4* standardTag = standard != nullptr ? d4tagSelected(standard) : nullptr;
  int accepted = 0;
  if (!code.empty() && standard != nullptr && SeekCode(standard, "ISREPORT1", code)) accepted = 1;
  if (!accepted && !code.empty()) {
    // ISREP is also the table being filled in, so the seek runs under a place-keeper that covers
    // its buffer.
    TablePlace keep(reports, TablePlace::kBuffer);
    accepted = SeekCode(reports, "ISREP1", code) ? 1 : 0;
  }
  if (!accepted && standard != nullptr) accepted = PickStandardReport(call, standard, reports);
  if (standard != nullptr) d4tagSelect(standard, standardTag);
  if (accepted) call.form->RequestRedisplay();
  return accepted;
}

// The key pressed decides the list: Ctrl+F6 offers the user reports, F6 the standard ones, and
// another key picks nothing.
int isrepsl(CallbackCall& call) {
  if (call.text == nullptr || call.form == nullptr || call.form->db == nullptr) return 0;
  CQVData& db = *call.form->db;
  DATA4* reports = UseISREP(db);
  if (reports == nullptr) return 0;
  const int key = call.form->GetLastKey();
  int picked = 0;
  if (key == kKeyCtrlF6) {
    std::string code, name;
    {
      TablePlace keep(reports, TablePlace::kBuffer);
      if (RunList("ISREPSLY", call) == 1) {
        const ISREP_FLD* f = GetFldISREP(db);
        // Copied into strings while ISREP is still on the picked row; f points at data of that
        // row, which is left when the block ends.
        code = FieldTrimmed(f->fname);
        name = FieldTrimmed(f->desc);
        picked = 1;
      }
    }
    if (picked) {
      *call.text = code;
      f4assign(d4field(reports, "DESC"), name.c_str());
    }
  } else if (key == kKeyF6) {
    DATA4* standard = UseISREPORT(db);
    if (standard == nullptr) return 0;
    TAG4* tag = d4tagSelected(standard);
    picked = PickStandardReport(call, standard, reports);
    d4tagSelect(standard, tag);
  }
  if (picked) call.form->RequestRedisplay();
  return picked;
}

int ShowUserReportList(CallbackCall& call) {
  if (call.text == nullptr || call.form == nullptr || call.form->db == nullptr) return 0;
  DATA4* reports = UseISREP(*call.form->db);
  if (reports == nullptr) return 0;
  // No place is kept here, unlike in isrepsl: ISREP stays on the picked row, which the next lines
  // read.
  if (RunList("ISREPSLY", call) != 1) return 0;
  *call.text = FieldTrimmed(GetFldISREP(*call.form->db)->fname);
  return 1;
}

int v_slmcod_x(CallbackCall& call) {
  if (call.text == nullptr || call.form == nullptr || call.form->db == nullptr) return 0;
  const std::string code = TrimmedFieldText(*call.text);
  if (code.empty()) return 0;
  DATA4* salesmen = UseOESLM(*call.form->db);
  if (salesmen == nullptr) return 0;
  TAG4* tag = d4tagSelected(salesmen);
  d4tagSelect(salesmen, d4tag(salesmen, "OESLM1"));
  std::string key = code;
  // The key takes its width from the field itself; resize fills a short code with blanks and cuts
  // a longer one.
  key.resize(static_cast<size_t>(f4len(d4field(salesmen, "SLMCOD"))), ' ');
  const bool found = d4seek(salesmen, key.c_str()) == 0;
  // The tag is restored before the message, so the table is back in its order while the user reads
  // it.
  d4tagSelect(salesmen, tag);
  if (!found) ShowMessage(kMsgError, 4, code.c_str());
  return found ? 1 : 0;
}

const CallbackEntry* UserReportGeneratorCallbacks() {
  // The table is static because callers keep only a pointer to it; the null pair marks its end.
  static const CallbackEntry kTable[] = {{"v_fname", &v_fname},
                                         {"v_copyFrom", &v_copyFrom},
                                         {"isrepsl", &isrepsl},
                                         {"v_slmcod_x", &v_slmcod_x},
                                         {nullptr, nullptr}};
  return kTable;
}
