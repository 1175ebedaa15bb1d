// The data-access source generator: for every table file matching a pattern
// it writes a header and a source unit with the table's field and tag
// records and its Use/Close/Select/GetFld/GetTag accessors over CQVData.
#pragma once

#include <ctime>
#include <iosfwd>
#include <string>
#include <vector>

#include "engine/xbase.h"

// The whole program: "dbfgen pattern [-h]". Console texts go to out; the
// generated files are written into outputFolder (the program passes ".").
// Returns the exit status.
int RunDbfGen(int argc, char** argv, std::ostream& out, const std::string& outputFolder);

// Writes one open table's source and header. tableName is the upper-case
// table name; sourceName and headerName are the files' own names.
void WriteTableSource(DATA4* data, const std::string& tableName, const std::string& sourceName,
                      const std::string& headerName, bool hasIndex, bool withBanner, std::ostream& source,
                      std::ostream& header);

// The "-h" banner at the top of a source. system is the SYSTEM variable's
// value (null when unset); today is the date it shows.
void WriteSourceBanner(std::ostream& source, const std::string& sourceName, const char* system,
                       const std::tm& today);

// Tags a later release added to a table's index ("APTRN16"). The Use
// accessor looks them up without a report, so a company indexed before them
// opens with the tag null until its next reindex, and their callers check
// it; any other missing tag is a damaged index and reported as such.
const std::vector<std::string>& TagsAddedLater();
// Test seam: the generator's tests name tags of their own tables.
void SetTagsAddedLater(std::vector<std::string> tags);

// Tag n of a table: the tag named by the table's alias followed by n, or
// null, without leaving an engine error behind.
TAG4* FindTagByNumber(DATA4* data, int n);
