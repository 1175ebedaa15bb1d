// The year end as one run: the exclusive-use check of every module's
// tables, the three confirmations, the new periods, and the module steps in
// their order. The run works on a copy of the company's tables in a work
// folder while the company's own tables are held for exclusive use; only a
// run that reached its end swaps the copy in (all tables old or all new,
// also across a killed program). A Cancel, a failed step or a kill leaves
// the company exactly as it was.
#pragma once

#include <memory>

struct CQVData;
class ProgressPanelLogic;
class ReindexProgress;

constexpr int kMsgYearEndStarted = 545;
constexpr int kMsgYearEndCompleted = 549;
constexpr int kMsgYearEndTime = 753;
constexpr int kMsgYearEndStopped = 8853;
constexpr int kMsgYearEndCopyFailed = 8854;

// What the run asks of its window.
class YearEndHost {
 public:
  virtual ~YearEndHost() = default;
  // Dialog 900 ("YES" typed and Proceed): true to go on.
  virtual bool ConfirmBackup() = 0;
  // Dialog 7202 on the rolled period record (db's ISPRD) and ISFLD's range:
  // true when the user pressed OK.
  virtual bool EditPeriods(CQVData* db) = 0;
  // The status line (TXT1), refreshed at once.
  virtual void SetStatus(const char* text) = 0;
};

// Closes the global tables and, in exclusive mode, has every table of the
// receivables, payables, stock, ledger and asset groups locked in turn; the
// first refused shows its message. 0, or -1.
int CheckYearEndLocks(CQVData* db, int skipUnpostedCheck);

// ISFLD's clear range set to the old year, the periods rolled and shown
// for change; on OK written and the period table reloaded: 0; else -1 with
// nothing written.
int SetUpNewPeriods(YearEndHost* host, CQVData* db);

// The whole run. 0 when it reached its end or was cancelled at the first
// confirmation; -1 when cancelled later or stopped by a failure (with its
// message and 8853).
int RunYearEnd(YearEndHost* host, CQVData* db, ProgressPanelLogic* panel);

// The production index of every dictionary table of the data folder built
// again, the records marked deleted packed away, shown in the "Reindex..."
// dialog (and on the panel when given). A table that fails makes the
// answer -1 and the rest are still rebuilt; Cancel stops before the next
// and makes the answer 1, so that no caller goes on with stale indexes.
int ReindexAllTables(CQVData* db, ProgressPanelLogic* panel);
// The dialog: the widget layer installs its maker at start-up; without one
// the rebuild runs without a window.
using ReindexDialogMaker = std::unique_ptr<ReindexProgress> (*)();
void SetReindexDialogMaker(ReindexDialogMaker maker);

// Test hook: called at each numbered step of the run (1 the copy made,
// 2 ... the module steps, then the swap); a kill test ends the process there.
using YearEndTestHook = void (*)(int step);
void SetYearEndTestHook(YearEndTestHook hook);
