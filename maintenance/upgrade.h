// The upgrade of a company's data to the program's record layout: the
// changed tables converted into empty ones of the new layout in the work
// folder "$CVT$", then swapped into the company's folder together with the
// new "DB_VER.REF", all or nothing, and their indexes rebuilt.
#pragma once

#include <string>

#include "maintenance/convtable.h"

struct CQVData;

constexpr int kMsgDataNewerThanProgram = 14;
constexpr int kMsgUpgradeInterrupted = 15;
constexpr int kMsgDataAlreadyCurrent = 606;
constexpr int kMsgConversionFinished = 752;
constexpr int kMsgConversionStopped = 2723;
// The tables are new but the index rebuild after them did not finish.
constexpr int kMsgUpgradeNotReindexed = 9834;

// The work folder's name inside the company's folder.
constexpr const char* kUpgradeWorkFolder = "$CVT$";
// The character of ISINFO's switches (field 165) that marks an upgrade
// begun and not finished.
constexpr int kUpgradeMarkField = 165;
constexpr int kUpgradeMarkAt = 20;

// What a conversion run (the upgrade, the DOS data) shows and asks besides
// the converter's own lines.
class ConvertRunHost : public ConvertProgress {
 public:
  // The confirmation sub-screen over ISFLD: true on OK.
  virtual bool Confirm() = 0;
  virtual void ShowFolders(const std::string& from, const std::string& to) { (void)from, (void)to; }
  // A cancel confirmed in the progress window; pumps waiting events.
  virtual bool Cancelled() { return false; }
  // The progress panel's own text line.
  virtual void PanelText(const std::string& text) { (void)text; }
  // The automatic index rebuild of every module group, waited for: true
  // only when every table was rebuilt (not cancelled, none failed).
  virtual bool RebuildIndexes() { return true; }
  virtual void ReloadCompany() {}
  // The run ended: the button becomes "Done" (ok) or "Close".
  virtual void Finished(bool ok) { (void)ok; }
};

// The eleven tables the upgrade converts, ended by a row without a name.
extern const ConvertRow kUpgradeTable[];

// The upgrade of the company in folder (the program's data folder is moved
// to the work folder and back). 0 when done, -1 when it did not start, or
// the message number of why it stopped (2723 cancelled or a copy failed,
// or the converter's own).
int RunStructureUpgrade(CQVData* db, const std::string& folder, const ConvertRow* table, ConvertRunHost* host);

// The empty new-layout table (and, but for ISINFO, its index) copied from
// the program's "DB_FILES" into folder: 0, or -1 (5001 shown when missing).
int PrepareNewTable(const char* table, const std::string& folder);
// The converted table file copied from source into target: 0 or -1.
int CopyTableBack(const char* table, const std::string& source, const std::string& target);
// The program's new "DB_VER.REF" copied into folder: 0 or -1.
int InstallVersionFile(const std::string& folder);
// Bytes, 0 when the file cannot be opened.
long FileSizeOf(const std::string& path);
