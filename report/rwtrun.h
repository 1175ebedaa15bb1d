// The command-line report runner: a template over a folder of tables into
// an output file, without any dialog. Used by the tests and to check
// reports outside the program (report/rwtrun/main.cpp, README).
#pragma once

#include <ostream>

// Returns the process's exit status: 0 only for a run with result 0; else
// the result code and its message go to err and the status is 1 (2 for bad
// arguments). Without "--lang" the message files are those beside the
// program, else those under builtLanguages (the build's resources).
int RwtRunMain(int argc, const char* const* argv, std::ostream& err, const char* builtLanguages = nullptr);
