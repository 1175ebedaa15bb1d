// dbreindex: rebuilds the production indexes of the tables that the
// dictionary DBINF lists, outside the program.
#pragma once

#include <iosfwd>
#include <string>

// Command line: [data folder] [-a]. DBINF is read from dictionary_folder
// (the current folder when run from the console), the tables from the data
// folder. Returns the exit status: 0 when every chosen table was rebuilt,
// 1 when DBINF could not be opened or any table failed.
int RunReindex(int argc, char** argv, std::istream& in, std::ostream& out, std::ostream& err,
               const std::string& dictionary_folder);
