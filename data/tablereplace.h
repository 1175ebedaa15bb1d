// Replacing a folder's tables with others, all or nothing: a restore
// builds the new files (tables and their indexes) in a staging folder inside
// the destination, then swaps them in under a journal. A program killed
// during the swap leaves the journal, and the next opening of the folder
// finishes the swap or undoes it: the tables are all old or all new.
#pragma once

#include <string>
#include <vector>

namespace tables {

// A staging folder of this process inside folder, empty: its path, or ""
// when it cannot be made.
std::string MakeStagingFolder(const std::string& folder);
// Removes a staging folder and what it holds.
void RemoveStagingFolder(const std::string& staging);

// Moves every file of staging over the file of the same name (compared
// without case) in folder. First every table (*.DBF) of folder is had for
// exclusive use, and kept so through the swap: when another user holds one,
// *inUse names it and nothing changes (kReplaceInUse). 0 done, -1 failed
// (the folder keeps its old tables). The staging folder is gone afterwards
// unless the result is kReplaceInUse or -1 before the swap began.
constexpr int kReplaceInUse = -2;
// Renames each staged file to the name of the file of folder it will
// replace (compared without case), so what is built in staging (the
// indexes) carries the names the swap gives. -1 when two staged files
// would replace the same one.
int NameAsTargets(const std::string& folder, const std::string& staging);
int ReplaceFolderTables(const std::string& folder, const std::string& staging, std::string* inUse);

// The opening of a folder: a swap that a killed program left is finished
// (its journal was committed) or undone, and staging folders of dead
// processes are removed. 1 something was finished or undone, 0 nothing to
// do, -1 a living program is swapping now.
int CompleteTableReplace(const std::string& folder);

// Kill-point tests: called before every step of a swap that changes the
// folder (rename, commit, clean-up), numbered from 1.
using ReplaceTestHook = void (*)(int step);
void SetReplaceTestHook(ReplaceTestHook hook);

}  // namespace tables
