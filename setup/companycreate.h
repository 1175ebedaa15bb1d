// Making a company: the check of the folder typed for it, the test that a
// folder already holds a company, the filling of a new folder (from the
// sample or backup archive, or by copying another company) and the copy of
// another company's data over a listed one. Plain C++: the questions go
// through CompanyCreationPrompts, the restore through a hook the program
// fills with the maintenance restore.
#pragma once

#include <functional>
#include <string>

struct CQVData;

constexpr int kMsgBadFolderName = 619;        // %s folder
constexpr int kMsgCannotListSource = 622;
constexpr int kMsgCopyFailed = 624;           // %s file
constexpr int kMsgCopyDone = 625;             // %s source, %s target
constexpr int kMsgCompanyCreated = 631;
constexpr int kMsgOtherWindowsOpen = 666;
constexpr int kMsgFolderMissing = 2740;       // %s full path
constexpr int kLogCompanyChosen = 530;        // name, folder
constexpr int kLogFolderTyped = 531;          // name, folder
constexpr int kLogCompanyDeleted = 532;       // folder, name
constexpr int kLogCopyStarted = 533;          // source, target
constexpr int kLogCopyFailed = 534;
constexpr int kLogCopySucceeded = 535;
constexpr int kLogCompanyAdded = 536;
constexpr int kLogCompanyRenamed = 537;       // old name, new name
constexpr const char* kSampleArchive = "corvane.5";

// The folder typed for a new company, checked before anything is made:
// '\' and '/' both separate; a folder not starting with one is taken under
// programFolder; every character of what was typed must be an ASCII letter
// or digit or one of '\', '/', '.', '_', ':', '-' (else 619); the last part
// is cut to 8 characters. 0 with *folder the full path written with '/',
// kMsgBadFolderName, or -1 for a blank entry (refused without a message).
int CheckCompanyFolder(const std::string& typed, const std::string& programFolder, std::string* folder);

// The YES of the warning screens: the first three characters typed are
// "YES" in any case.
bool IsYesTyped(const std::string& text);
// A folder that must exist already (the conversions' source): cut to 259
// characters, made full; 0 with *full, or kMsgFolderMissing.
int CheckExistingFolder(const std::string& typed, const std::string& programFolder, std::string* full);

// The folder's own name in upper case: the company code the rights records
// and the activity log know the company by.
std::string CompanyCodeOfFolder(const std::string& folder);

// A folder that holds at least as many tables ("*.DBF", any case) as the
// program folder's dictionary DBINF has records, and ISINFO among them.
bool IsCompleteCompanyFolder(const std::string& folder, const std::string& programFolder);
// The company name (ISINFO's first field, trailing blanks cut) of a company
// folder; "" when it cannot be read.
std::string CompanyNameOfFolder(const std::string& folder);

// Copies every file of source except DBINF, names beginning with '.' and
// sub-folders over target, all or nothing: each file is read while others
// are kept from writing it, into a staging folder in target; only when every
// file is there are target's tables replaced (a program killed meanwhile
// leaves target with its old tables). status is told "Copying to ..." per
// file. 0; kMsgCannotListSource; kMsgCopyFailed with *failedFile (a source
// file in use or unreadable, or a target table in use).
int CopyCompanyData(const std::string& source, const std::string& target,
                    const std::function<void(const std::string& file)>& status, std::string* failedFile);

// The user's part in making a company.
class CompanyCreationPrompts {
 public:
  virtual ~CompanyCreationPrompts() = default;
  // SCCOMOWR: the folder already holds the company existingName; true when
  // the user typed YES and pressed OK.
  virtual bool ConfirmExistingData(const std::string& folder, const std::string& existingName, bool replace) = 0;
  // GENDATA: 1 from the backup or sample archive, 2 copy of a company, 0 cancel.
  virtual int ChooseSource() = 0;
  // The company chooser for a copy: the chosen company's folder and name,
  // false when cancelled.
  virtual bool ChooseSourceCompany(std::string* folder, std::string* name) = 0;
  // The copy's progress and its end (625) or failure (624).
  virtual void Status(const std::string& text) { (void)text; }
  virtual void Message(int number, const std::string& a, const std::string& b) = 0;
};

// Restores archive into folder (the maintenance restore, run in restore
// mode with the data folder pointed at folder meanwhile): true when the
// restore completed. Filled at start-up; unset, nothing is restored.
using CompanyRestoreHook = std::function<bool(const std::string& archive, const std::string& folder)>;
void SetCompanyRestoreHook(CompanyRestoreHook hook);

// Makes folder a company folder (replace: 47002, the copy over a listed
// company). log writes the activity-log entries (may be null). true with
// *finalFolder the full path when the folder now holds the company to
// switch to; false when refused or cancelled (a folder made here and left
// empty is removed again).
bool CreateCompanyFolder(CQVData* log, const std::string& folder, const std::string& programFolder, bool replace,
                         CompanyCreationPrompts& prompts, std::string* finalFolder);

// The conversions the company list starts on the folder of its current
// company: 47003 the data of version 1.0, 47004 the DOS 4.0 data, 47008
// the upgrade of the data structure. The maintenance fills them at
// start-up; each answers 0 when its run completed.
enum class CompanyConversion { kVersion10 = 47003, kDos40 = 47004, kStructureUpgrade = 47008 };
using CompanyConversionHook = std::function<int(const std::string& folder)>;
void SetCompanyConversionHook(CompanyConversion which, CompanyConversionHook hook);
// Whether the conversion is there to be offered (its command enabled).
bool HasCompanyConversion(CompanyConversion which);
// Runs it: its answer, or -1 when nothing is installed.
int RunCompanyConversion(CompanyConversion which, const std::string& folder);
