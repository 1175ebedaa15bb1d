// The security tables at start-up and the running-number index at menu
// building: opened once to see they are usable, their indexes rebuilt from
// the dictionary when the engine reports a problem.
#pragma once

struct DATA4;
class ReindexProgress;

// Rebuilds the production index of the table the current DBINF record
// names, in the data folder, through the global engine.
void RebuildIndexFromDictionary(DATA4* dbinf);
void RebuildRunningNumberIndex();
void CheckRunningNumberIndex();
// 0, or kReindexInUse when a rebuild found a table held by another user
// and the wait for it was given up (the start-up then ends).
int OpenSecurityTables();
// 0, -1 when the security folder has no usable DBINF, or kReindexInUse.
int RebuildSecureIndexes();

// The window that shows a rebuild's progress; the widget layer installs it.
void SetSecureRebuildProgress(ReindexProgress* progress);
