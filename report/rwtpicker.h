// What the template editor's field pickers read: the dictionary table DBINF
// (its tables) and a table's field names, through an engine of the view.
#pragma once

#include <string>
#include <vector>

#include "engine/xbase.h"

// The entries of DBINF in the program folder: the first field trimmed, a
// blank and the third field. Empty when DBINF cannot be opened.
std::vector<std::string> DictionaryEntries(CODE4* cb, const std::string& programFolder);
// Whether DBINF lists a table of that name (the first field up to its
// first "."), compared without regard to case.
bool DictionaryHasTable(CODE4* cb, const std::string& programFolder, const std::string& table);
// The field names of a table: the engine's open table of that name, else
// the file in the data folder. Empty when it cannot be opened.
std::vector<std::string> TableFieldNames(CODE4* cb, const std::string& dataFolder, const std::string& table);
// The table a one-letter alias names in template text: the last "File="
// line before an "Alias=" line with that letter. "" when none.
std::string TableOfAlias(const std::string& text, int beforePos, char alias);
