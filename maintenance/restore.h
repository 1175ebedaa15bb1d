// Restoring a folder's tables from a backup archive, all or nothing: the
// archive is extracted into a staging folder inside the destination, every
// checksum verified and every index rebuilt there, and only then are the
// destination's tables replaced (data/tablereplace.h).
#pragma once

#include <cstdint>
#include <string>

#include "data/archive.h"
#include "data/reindex.h"

struct CODE4;

// Rebuilds the production index of every table that DBINF (read from
// dictionaryFolder) lists and that exists in folder, with pack the records
// marked deleted packed away first. The engine opens the tables without
// their index for the run. 0, or -1 when a table cannot be rebuilt; a
// cancel stops between tables with the run's stop flag set.
// A table is found whatever the spelling of its file; *failed, when given,
// names the table whose index could not be built. Boxes name the tables in
// shownFolder when given (the user's folder for a working one).
int ReindexFromDictionary(CODE4* cb, const std::string& folder, const std::string& dictionaryFolder,
                          ReindexProgress* progress, int pack = 0, std::string* failed = nullptr,
                          const std::string& shownFolder = std::string());

// Restores archivePath over destFolder's tables, each dictionary table
// under the dictionary's spelling of its name whatever the archive's (where
// destFolder holds the table already, under its spelling there). 0 done; -1
// failed or stopped (message given, 9996 naming a table that could not be
// indexed; the destination is as it was);
// tables::kReplaceInUse when another user holds a table (*inUse names it;
// nothing changed). With announce, the run's list says when the index
// rebuild starts and how it ended; the rebuild names tables, not the
// staging folder.
int RestoreFolderArchive(backup::Run& run, CODE4* cb, const std::string& archivePath, const std::string& destFolder,
                         const std::string& dictionaryFolder, const backup::ExtractOptions& options,
                         ReindexProgress* progress, std::string* inUse, bool announce = false);
