// After a branch transfer was merged: the balances of receivables,
// payables, stock and the ledger recalculated in that order; and the merge
// run itself as the worker carries it out (log, merge, report).
#pragma once

#include <string>

#include "maintenance/xfer.h"

struct CQVData;
class ProgressPanelLogic;

constexpr int kCmdTransferRecalc = 45443;
constexpr int kMsgTransferRecalcAsk = 2856;
constexpr int kMsgTransferRecalcTime = 762;

// What the recalculation shows: the module's name (ISFLD's TXT1).
class TransferRecalcHost {
 public:
  virtual ~TransferRecalcHost() = default;
  virtual void SetStatus(const char* text) = 0;
};

// Question 2856 (Cancel as default), then the four steps with a run log,
// message 762 with the time taken, every table of db closed. 0 done or
// declined; -1 when a step failed.
int RecalcAfterMerge(TransferRecalcHost* host, CQVData* db, ProgressPanelLogic* panel);

// The merge's two ends on the form's thread: log 581 before it; after it
// log 585 (and 586 when nothing came) with message 2853, or log 589 with
// message 2855, and *status the result text.
void LogTransferMergeStart(CQVData* db, DATA4* isfld, const std::string& description);
int ReportTransferMerge(CQVData* db, DATA4* isfld, int result, bool merged, std::string* status);
// The merge as the worker runs it: log 581, MergeTransferredTables, then
// log 585 (and 586 when nothing came) with message 2853, or log 589 with
// message 2855; the work folder is removed. *status gets the result text.
// 0 merged, -1 not (the company as before).
int RunTransferMerge(TransferHost* host, CQVData* db, DATA4* isfld, const std::string& description,
                     const std::string& work, const TransferCommands& commands, std::string* status);
