/*
 * Converts a company's tables to a new layout in a work folder and puts them back in a single
 * swap. RunStructureUpgrade compares versions, asks the host, converts row by row, marks the
 * company's ISINFO with '$', copies the results and the version file to a staging folder, swaps
 * that in, clears the mark and has the indexes rebuilt. The steps share the global is_path, the
 * engine's switches and one rc, where the first nonzero value stops the steps after it. Guard
 * objects put the data folder and access mode back on each return.
 */
#include "maintenance/upgrade.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "base/messages.h"
#include "data/company.h"
#include "data/qvdata.h"
#include "data/recordlock.h"
#include "base/progress.h"
#include "data/tablereplace.h"
#include "engine/xbase.h"
#include "forms/datafiles.h"
#include "maintenance/dbmanage.h"
#include "maintenance/runscope.h"
#include "qvtable_apmas.h"
#include "qvtable_aptrn.h"
#include "qvtable_armas.h"
#include "qvtable_artrn.h"
#include "qvtable_bkmas.h"
#include "qvtable_bktrn.h"
#include "qvtable_isfld.h"
#include "qvtable_isinfo.h"
#include "qvtable_istax.h"
#include "qvtable_isvat.h"
#include "qvtable_oeso.h"
#include "qvtable_popr.h"
namespace {

std::string Join(const std::string& folder, const std::string& name) {
  return !folder.empty() && folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string ProgramFile(const std::string& name) { return Join(Join(prog_path, "DB_FILES"), name); }

// Runs on a converted record: a blank status becomes "A", while a value already there is kept. The
// field is found by its number, so a change of column order in the new layout must be followed
// here.
int ApmasStatus(CQVData*, DATA4*, DATA4* target) {
  FIELD4* f = d4fieldJ(target, 35);
  if (f != nullptr && f4ptr(f)[0] == ' ') f4assign(f, "A");
  return 0;
}

int ArmasStatus(CQVData*, DATA4*, DATA4* target) {
  FIELD4* f = d4fieldJ(target, 38);
  if (f != nullptr && f4ptr(f)[0] == ' ') f4assign(f, "A");
  return 0;
}

// Only 'Y' means something in the hand-entry marks; the old layout left
// other letters there.
int IsvatMarks(CQVData*, DATA4*, DATA4* target) {
  // Assigning an empty string fills the field with blanks, so "N" or "X" becomes blank and "Y"
  // stays.
  for (int j : {19, 20})
    if (FIELD4* f = d4fieldJ(target, j); f != nullptr && f4ptr(f)[0] != 'Y') f4assign(f, "");
  return 0;
}

DATA4* OpenInfo(CQVData& db) { return UseISINFO(db); }

// The switch is there because snprintf needs its arguments spelled out: the number of args must
// match the %s places in the message text. Output beyond 599 characters is cut.
std::string Formatted(int number, const std::vector<std::string>& args) {
  std::string text = MessageText(MessageFileKind::Application, number);
  char out[600];
  switch (args.size()) {
    case 0: std::snprintf(out, sizeof out, "%s", text.c_str()); break;
    case 1: std::snprintf(out, sizeof out, text.c_str(), args[0].c_str()); break;
    case 2: std::snprintf(out, sizeof out, text.c_str(), args[0].c_str(), args[1].c_str()); break;
    case 3: std::snprintf(out, sizeof out, text.c_str(), args[0].c_str(), args[1].c_str(), args[2].c_str()); break;
    default:
      std::snprintf(out, sizeof out, text.c_str(), args[0].c_str(), args[1].c_str(), args[2].c_str(), args[3].c_str());
      break;
  }
  std::string s = out;
  // The result goes to the host as one line, so the line breaks a message box would use become
  // blanks.
  for (char& c : s)
    if (c == '\n' || c == '\r') c = ' ';
  return s;
}

// The company's own ISINFO, opened beside the generated accessor's handle
// (which follows the program's data folder).
class CompanyRecord {
 public:
  // With errOpen off a missing file gives a null handle instead of an engine error, and with
  // autoOpen off no index file is looked for. Both switches are put back at once, since other
  // opens share this CODE4.
  CompanyRecord(CODE4* cb, const std::string& folder) : cb_(cb) {
    const int savedOpen = cb->errOpen, savedAuto = cb->autoOpen;
    cb->errOpen = 0;
    cb->autoOpen = 0;
    data_ = d4open(cb, Join(folder, "ISINFO.DBF").c_str());
    cb->errOpen = savedOpen;
    cb->autoOpen = savedAuto;
    if (data_ == nullptr) {
      error4set(cb, 0);
      return;
    }
    // The alias keeps this handle apart from an ISINFO opened by the accessor. An empty table or a
    // record that cannot be locked closes it again, so ok() means open, on the first record and
    // locked.
    d4aliasSet(data_, "CURINFO");
    if (d4top(data_) != 0 || LockRecord(data_, 0) != 0) Close();
  }
  ~CompanyRecord() { Close(); }
  bool ok() const { return data_ != nullptr; }
  // A missing or too short field reads as blank, which callers take as no mark. The position
  // counts from 0, so the field needs at least 21 characters.
  char Mark() const {
    FIELD4* f = d4fieldJ(data_, kUpgradeMarkField);
    return f != nullptr && f4len(f) > kUpgradeMarkAt ? f4ptr(f)[kUpgradeMarkAt] : ' ';
  }
  // Writing through f4ptr goes past the engine's own change tracking, so d4changed must be called
  // or d4write would have nothing to store. The flush sends the mark to disk before the caller
  // goes on.
  int SetMark(char c) {
    FIELD4* f = d4fieldJ(data_, kUpgradeMarkField);
    if (f == nullptr || f4len(f) <= kUpgradeMarkAt) return -1;
    f4ptr(f)[kUpgradeMarkAt] = c;
    d4changed(data_, 1);
    return d4write(data_, d4recNo(data_), 0) == 0 && d4flush(data_) == 0 ? 0 : -1;
  }
  void Close() {
    if (data_ == nullptr) return;
    d4unlock(data_);
    d4close(data_);
    data_ = nullptr;
  }

 private:
  CODE4* cb_;
  DATA4* data_ = nullptr;
};

// Removes the files of a folder, then the folder.
void RemoveFolder(const std::string& folder) {
  // A folder that cannot be opened is passed over. Subfolders are not descended into.
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* e = readdir(dir)) {
      if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
      ::unlink(Join(folder, e->d_name).c_str());
    }
    closedir(dir);
  }
  ::rmdir(folder.c_str());
}

// The work folder, empty: a plain file of its name goes, a folder is
// emptied, a missing one made.
bool PrepareWorkFolder(const std::string& work) {
  struct stat st {};
  // lstat looks at a symbolic link itself, so a link of this name is unlinked and the folder it
  // points to is not emptied.
  if (::lstat(work.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      RemoveFolder(work);
    } else {
      ::unlink(work.c_str());
    }
  }
  // EEXIST is accepted because the old folder may have survived its removal; the stat below then
  // decides whether a folder is really there.
  if (::mkdir(work.c_str(), 0777) != 0 && errno != EEXIST) return false;
  return ::stat(work.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Versions are compared as whole hundredths, because doubles that print alike may differ in their
// last bits: 2.15 times 100 may fall just beside 215, and rounding gives 215 either way.
long Hundredths(double v) { return std::lround(v * 100.0); }

// The program's data folder for the run, put back on every path.
class DataFolder {
 public:
  DataFolder() : saved_(is_path) {}
  ~DataFolder() { Set(saved_); }
  static void Set(const std::string& folder) { std::snprintf(is_path, kPathSize, "%s", folder.c_str()); }

 private:
  std::string saved_;
};

}  // namespace

// The loops in RunStructureUpgrade stop at the null name, so that row must stay last. Each name
// also selects the files to copy, such as APMAS.DBF from DB_FILES.
const ConvertRow kUpgradeTable[] = {
    {"APMAS", 0, &SelectAPMAS1, nullptr, &ApmasStatus, nullptr, nullptr},
    {"APTRN", 0, &SelectAPTRN1, nullptr, nullptr, nullptr, nullptr},
    {"POPR", 0, &SelectPOPR1, nullptr, nullptr, nullptr, nullptr},
    {"ARMAS", 0, &SelectARMAS1, nullptr, &ArmasStatus, nullptr, nullptr},
    {"ARTRN", 0, &SelectARTRN1, nullptr, nullptr, nullptr, nullptr},
    {"OESO", 0, &SelectOESO1, nullptr, nullptr, nullptr, nullptr},
    {"BKMAS", 0, &SelectBKMAS1, nullptr, nullptr, nullptr, nullptr},
    {"BKTRN", 0, &SelectBKTRN1, nullptr, nullptr, nullptr, nullptr},
    {"ISTAX", 0, &SelectISTAX1, nullptr, nullptr, nullptr, nullptr},
    {"ISVAT", 0, &SelectISVAT1, nullptr, &IsvatMarks, nullptr, nullptr},
    {"ISINFO", 1, &OpenInfo, nullptr, nullptr, nullptr, nullptr},
    {nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Used for progress figures only, so a failure counts as 0 rather than stopping the run.
long FileSizeOf(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return 0;
  long size = 0;
  if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
  std::fclose(f);
  return size < 0 ? 0 : size;
}

int PrepareNewTable(const char* table, const std::string& folder) {
  const std::string name = table;
  if (CopyDataFileMsg(Join(folder, name + ".DBF").c_str(), ProgramFile(name + ".DBF").c_str()) != 0) return -1;
  if (name == "ISINFO") return 0;
  return CopyDataFileMsg(Join(folder, name + ".CDX").c_str(), ProgramFile(name + ".CDX").c_str()) != 0 ? -1 : 0;
}

// Only the .DBF travels; the indexes are rebuilt after the swap.
int CopyTableBack(const char* table, const std::string& source, const std::string& target) {
  const std::string file = std::string(table) + ".DBF";
  return CopyDataFileMsg(Join(target, file).c_str(), Join(source, file).c_str()) != 0 ? -1 : 0;
}

int InstallVersionFile(const std::string& folder) {
  return CopyDataFileMsg(Join(folder, "DB_VER.REF").c_str(), ProgramFile("DB_VER.REF").c_str()) != 0 ? -1 : 0;
}

int RunStructureUpgrade(CQVData* db, const std::string& folder, const ConvertRow* table, ConvertRunHost* host) {
  SetProgressCancelFlag(0);
  CODE4* cb = &db->cb4;
  const int savedTagReport = cb->errTagName;
  // Declared before scope and company, so it is destroyed after them: the tables are closed while
  // is_path still points where the run left it, and only then does the old folder return.
  DataFolder dataFolder;
  ExclusiveRunScope scope(db);
  CloseAllTables(db);

  const std::string name = CompanyNameIn(cb, folder, SessionLanguage());
  DATA4* fld = UseISFLD(*db);
  CompanyRecord company(cb, folder);
  if (fld == nullptr || !company.ok() || error4code(cb) < 0) {
    error4set(cb, 0);
    return -1;
  }
  // The company's record stays locked from its opening above until after Confirm.
  if (company.Mark() == '$') {
    ShowErrorBox(kMsgUpgradeInterrupted);
    return -1;
  }
  // The confirmation screen shows ISFLD's record, so an empty table first gets one to hold the
  // company's name and folder.
  if (d4recCount(fld) == 0) d4appendBlank(fld);
  d4top(fld);
  f4assign(d4field(fld, "TXT1"), name.c_str());
  f4assign(d4field(fld, "TXT2"), folder.c_str());

  const double dataVersion = ReadDbVersion(folder.c_str(), 0);
  const double programVersion = ProgramDbVersion();
  if (Hundredths(dataVersion) == Hundredths(programVersion)) {
    ShowWarningBox(kMsgDataAlreadyCurrent, dataVersion);
    return -1;
  }
  if (Hundredths(dataVersion) > Hundredths(programVersion)) {
    ShowErrorBox(kMsgDataNewerThanProgram, dataVersion, programVersion, ProgramFile("DB_VER.REF").c_str());
    return -1;
  }
  d4write(fld, d4recNo(fld), 0);
  if (!host->Confirm()) return -1;
  // The converter opens the company's tables itself; the record is held
  // again for the mark.
  company.Close();

  DataFolder::Set(folder);
  const std::string work = Join(folder, kUpgradeWorkFolder);
  if (!PrepareWorkFolder(work)) return -1;
  DataFolder::Set(work);
  // A tag missing from a table is not reported as an engine error during the conversion; the saved
  // setting returns after the swap.
  cb->errTagName = 0;
  const std::time_t began = std::time(nullptr);
  host->ShowFolders(folder, work);
  cb->accessMode = OPEN4DENY_RW;

  int rc = 0, rows = 0;
  long copied = 0;
  const char* failedTable = "";
  for (const ConvertRow* row = table; row->table != nullptr && rc == 0; ++row) {
    // Set before the work on the row, so that a stop names the table it happened in.
    failedTable = row->table;
    if (PrepareNewTable(row->table, work) != 0) {
      rc = kMsgConversionStopped;
      break;
    }
    rc = ConvertTable(db, *row, folder, host);
    CloseAllTables(db);
    if (rc == 0 && host->Cancelled()) rc = kMsgConversionStopped;
    if (rc == 0) ++rows;
  }

  if (rc == 0) {
    failedTable = "";
    // The mark is set only after all rows are converted, so a stop in the loop above writes no '$'
    // and a later run is not refused for it. ISINFO was converted earlier, so its new copy was
    // made before this mark.
    CompanyRecord marked(cb, folder);
    if (!marked.ok() || marked.SetMark('$') != 0) rc = kMsgConversionStopped;
    marked.Close();
    long total = 0;
    // Each table counts in whole kilobytes, rounded down: 2,500 bytes add 2 and 900 bytes add 0.
    for (const ConvertRow* row = table; row->table != nullptr && rc == 0; ++row)
      total += FileSizeOf(Join(folder, std::string(row->table) + ".DBF")) / 1024;
    std::string staging;
    if (rc == 0) {
      staging = tables::MakeStagingFolder(folder);
      if (staging.empty()) rc = kMsgConversionStopped;
    }
    if (rc == 0) {
      host->PanelText(std::string("Copying file from folder ") + kUpgradeWorkFolder + " ...");
      host->start(total);
      long done = 0;
      for (const ConvertRow* row = table; row->table != nullptr && rc == 0; ++row) {
        failedTable = row->table;
        if (CopyTableBack(row->table, work, staging) != 0 || host->Cancelled()) {
          rc = kMsgConversionStopped;
          break;
        }
        done += FileSizeOf(Join(staging, std::string(row->table) + ".DBF")) / 1024;
        host->position(done);
        copied = total;
      }
      // The version file travels with the tables: the folder holds the old
      // layout and version, or the new ones, never a mix.
      if (rc == 0 && InstallVersionFile(staging) != 0) rc = kMsgConversionStopped;
      if (rc == 0) {
        failedTable = "";
        // This program must not hold any of the files about to be replaced, neither through db nor
        // through the global qv.
        CloseAllTables(db);
        CloseAllTables(&qv);
        std::string inUse;
        const int swapped = tables::ReplaceFolderTables(folder, staging, &inUse);
        if (swapped != 0) {
          tables::RemoveStagingFolder(staging);
          rc = kMsgConversionStopped;
        }
      } else {
        tables::RemoveStagingFolder(staging);
      }
    }
    // Kept when the run fails; PrepareWorkFolder empties it at the next start.
    if (rc == 0) RemoveFolder(work);
  }

  // From here on the data folder is the company's again, which the index rebuild and reload need.
  DataFolder::Set(folder);
  if (rc == 0) {
    CompanyRecord cleared(cb, folder);
    if (cleared.ok()) cleared.SetMark(' ');
    // The range came from the old files and the steps from the new ones, so the two sums may
    // differ; this sends the full range.
    host->position(copied);
  }
  // An engine error left standing would make later engine calls fail.
  error4set(cb, 0);
  cb->errTagName = savedTagReport;

  if (rc == 0) {
    CloseAllTables(db);
    const bool indexed = host->RebuildIndexes();
    host->ReloadCompany();
    // The tables are new already; stale indexes must not pass for a finish.
    if (!indexed) rc = kMsgUpgradeNotReindexed;
  }
  if (rc == 0) {
    // The time is split into hours, minutes and seconds: 3,725 seconds give 1, 2 and 5.
    const long secs = static_cast<long>(std::time(nullptr) - began);
    std::fputs("\a\a", stdout);
    std::fflush(stdout);
    const std::string done = Formatted(kMsgConversionFinished, {std::to_string(rows), std::to_string(secs / 3600),
                                                                  std::to_string(secs / 60 % 60),
                                                                  std::to_string(secs % 60)});
    host->line(done);
    ShowInfoBox(kMsgConversionFinished, std::to_string(rows).c_str(), std::to_string(secs / 3600).c_str(),
                std::to_string(secs / 60 % 60).c_str(), std::to_string(secs % 60).c_str());
    host->Finished(true);
  } else {
    // When only the index rebuild failed, failedTable is already empty, so no table is named.
    host->line(Formatted(rc, {failedTable}));
    ShowErrorBox(rc, failedTable);
    host->Finished(false);
  }
  return rc;
}
