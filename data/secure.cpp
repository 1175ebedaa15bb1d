// Security tables at start-up and index rebuilds from the dictionary.
#include "data/secure.h"

#include <cstring>
#include <string>

#include "base/messages.h"
#include "data/dictionary.h"
#include "data/reindex.h"
#include "qvtable_dbinf.h"
#include "qvtable_islog.h"
#include "qvtable_isrun.h"
#include "qvtable_scacclv.h"
#include "qvtable_sccomp.h"
#include "qvtable_scmodul.h"
#include "qvtable_scprn.h"
#include "qvtable_scuser.h"
namespace {

ReindexProgress* g_progress = nullptr;

// The target must hold kPathSize bytes; a longer path is cut to kPathSize - 1 characters and still
// ends in a null.
void copyPath(char* to, const char* from) { std::snprintf(to, kPathSize, "%s", from); }

}  // namespace

void SetSecureRebuildProgress(ReindexProgress* progress) { g_progress = progress; }

void RebuildIndexFromDictionary(DATA4* dbinf) {
  std::string path = std::string(is_path) + "/" + DictionaryTableName(dbinf);
  DATA4* table = d4open(&qv.cb4, path.c_str());
  if (table == nullptr) return;  // the engine has reported it
  DictionaryTagList tags(dbinf, d4alias(table));
  if (!tags.empty()) i4create(table, nullptr, tags.info());
  d4close(table);
}

// Stops at the first dictionary record whose first field begins with ISRUN, in any case; without
// one nothing is rebuilt. DBINF stays open here, and CheckRunningNumberIndex closes it with its
// final code4close.
void RebuildRunningNumberIndex() {
  DATA4* dbinf = UseDBINF(qv);
  if (dbinf == nullptr) return;
  for (int rc = d4top(dbinf); rc == 0; rc = d4skip(dbinf, 1)) {
    if (strncasecmp(f4str(d4fieldJ(dbinf, 1)), "ISRUN", 5) == 0) {
      RebuildIndexFromDictionary(dbinf);
      return;
    }
  }
}

void CheckRunningNumberIndex() {
  int saved = qv.cb4.errOpen;
  qv.cb4.errOpen = 0;
  {
    QuietEngineErrors quiet(&qv.cb4);  // a damaged index is rebuilt, not reported
    UseISRUN(qv);
  }
  qv.cb4.errOpen = saved;
  if (error4code(&qv.cb4) != 0) {
    // Cleared before the rebuild, because engine calls refuse to work while an error code stands.
    error4set(&qv.cb4, 0);
    CloseISRUN(qv);
    RebuildRunningNumberIndex();
  }
  code4close(&qv.cb4);
}

// An engine error from any of the six openings closes them all and starts RebuildSecureIndexes.
// Only kReindexInUse is passed on; a -1 from the rebuild gives 0 here.
int OpenSecurityTables() {
  int saved = qv.cb4.errOpen;
  qv.cb4.errOpen = 0;
  {
    QuietEngineErrors quiet(&qv.cb4);  // what fails is rebuilt, not reported
    UseSCACCLV(qv);
    UseSCMODUL(qv);
    UseSCUSER(qv);
    UseSCCOMP(qv);
    UseSCPRN(qv);
    UseISLOG(qv);
  }
  qv.cb4.errOpen = saved;
  int rc = 0;
  if (error4code(&qv.cb4) != 0) {
    error4set(&qv.cb4, 0);
    code4close(&qv.cb4);
    if (RebuildSecureIndexes() == kReindexInUse) rc = kReindexInUse;
  }
  code4close(&qv.cb4);
  return rc;
}

int RebuildSecureIndexes() {
  char data[kPathSize], program[kPathSize];
  copyPath(data, is_path);
  copyPath(program, prog_path);
  // Both global paths name the security folder while the rebuild runs, so the copies above must be
  // taken first.
  copyPath(is_path, sec_path);
  copyPath(prog_path, sec_path);
  // Puts the global paths back on every return, the early -1 included.
  struct Restore {
    char* data;
    char* program;
    ~Restore() {
      copyPath(is_path, data);
      copyPath(prog_path, program);
    }
  } restore{data, program};
  int saved = qv.cb4.errOpen;
  qv.cb4.errOpen = 0;
  DATA4* dbinf = UseDBINF(qv);
  qv.cb4.errOpen = saved;
  if (dbinf == nullptr) {
    error4set(&qv.cb4, 0);
    return -1;
  }
  int result = 0;
  for (int rc = d4top(dbinf); rc == 0; rc = d4skip(dbinf, 1)) {
    // Works from the current DBINF record. A negative result ends the walk, so later tables are
    // not reached.
    int built = ReindexTable(&qv.cb4, dbinf, 0, 0, sec_path, g_progress);
    if (built < 0) {
      if (built == kReindexInUse) result = kReindexInUse;
      break;
    }
  }
  CloseDBINF(qv);
  return result;
}
