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
int OpenSecurityTables();
// 0, or -1 when the security folder has no usable DBINF.
int RebuildSecureIndexes();

// The window that shows a rebuild's progress; the widget layer installs it.
void SetSecureRebuildProgress(ReindexProgress* progress);
