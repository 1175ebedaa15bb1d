// The branch transfer's work: the export copies the documents of a period,
// their lines and related masters into table copies in a work folder; the
// merge takes such copies into the company's tables, asking what to do with
// documents that exist already. Both run on a worker with an engine of its
// own; the host is the form, reached through check points.
#pragma once

#include <string>
#include <vector>

#include "base/typedmessage.h"
#include "maintenance/xfercmd.h"

struct CODE4;
struct DATA4;

// What the worker asks of its form.
class TransferHost {
 public:
  virtual ~TransferHost() = default;
  // The pause check: 0 go on; -1 the run is cancelled.
  virtual int PauseCheck() { return 0; }
  virtual void SetStatus(const std::string&) {}
  virtual void Step() {}
  // Question 2850 about an existing record (text: alias and key), the
  // choice 1 reject, 2 replace, 3 overwrite all, 4 reject all, 5 cancel.
  virtual int AskReplace(int defaultChoice, const std::string& text) { return defaultChoice; }
  // An error message with every argument its text takes (on the form's
  // thread).
  virtual void Message(const MessageArgs& message);
};

// A work folder of a unique name inside folder, new and empty: its path,
// or "" when it cannot be made.
std::string MakeTransferWorkFolder(const std::string& folder, const char* prefix);
void RemoveTransferWorkFolder(const std::string& work);
// Work folders that a killed run left in folder are removed.
void RemoveDeadTransferFolders(const std::string& folder);

struct TransferRunValues {
  std::string dataFolder;         // the company's tables
  std::string date1, date2;       // CCYYMMDD
  std::vector<std::string> books; // active journal books
  bool branch = false;            // ISBRANCH
  std::string mainLocation;       // 4 characters
};
// The run's values from the parameter record and the session.
TransferRunValues TransferValuesFrom(DATA4* isfld, const TransferCommands& commands);

// The export: the selected kinds of commands (switches read from isfld)
// copied into work; counts are added to commands' kinds. 0, or -1 (its
// message shown; cancelled at a check point).
int ExportDocuments(TransferHost* host, DATA4* isfld, const TransferRunValues& values, const std::string& work,
                    TransferCommands* commands);

// The merge of the copies in work into values.dataFolder's tables, all or
// nothing. 0 merged; -1 failed or cancelled: the company is as before.
// *merged tells whether anything was taken.
int MergeTransferredTables(TransferHost* host, const TransferRunValues& values, const std::string& work,
                           const TransferCommands& commands, bool* merged);

// Each field of source's current record into the field of the same
// position of target's buffer, over the positions both have.
void CopyRecordFields(DATA4* target, DATA4* source);

// Message and activity-log numbers of the merge.
constexpr int kMsgTransferExisting = 2850;
constexpr int kMsgTransferMerged = 2853;
constexpr int kMsgTransferNotMerged = 2855;
constexpr int kMsgTransferRelocation = 2858;
constexpr int kMsgTransferStop = 28000;
constexpr int kMsgTransferNotDescription = 28001;
constexpr int kLogTransferStarted = 581;
constexpr int kLogTransferDone = 585;
constexpr int kLogTransferNothing = 586;
constexpr int kLogTransferCancelled = 589;
