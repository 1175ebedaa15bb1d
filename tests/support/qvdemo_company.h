// The demonstration company as a user gets it: the installer's folder given
// its transactions by the qvdemo program, run as a process of its own, as
// run.sh runs it. A test of the books, a report or a window works on a copy
// in a process that did not generate the company, so nothing the
// generator's saves left in memory (a deposit account, a description) can
// make a command right that a freshly started program gets wrong.
//
// The program runs once per test program: its folder is kept in a temporary
// folder of the process's own (test programs running side by side each make
// their own) and removed when the process ends.
#pragma once

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "support/installation.h"
#include "tools/qvdemo/demo.h"

namespace qvtest {

namespace demo_company_detail {

struct Made {
  std::string root;     // the process's folder, removed at its end
  std::string program;  // the program folder qvdemo filled; empty: not made
  pid_t owner = 0;
  ~Made() {
    // A forked child that exits must not remove its parent's folder.
    std::error_code ec;
    if (!root.empty() && getpid() == owner) std::filesystem::remove_all(root, ec);
  }
};

// Runs the program with its arguments, its output into log; its exit
// status, -1 when it could not be started or did not end by itself.
int RunProgram(const std::string& path, const std::string& a, const std::string& b, const std::string& log);

}  // namespace demo_company_detail

// The program folder (installation with its language folders, the demo
// company's transactions in DAT) made by the qvdemo program; made on the
// first call of the process, again when a test took the temporary folder
// away with it. Empty after a failure, which the calling test reports.
const std::string& DemoProgramFolder();

// The demonstration company copied over an installation's program folder
// (its DAT and SECURE folders, languages and program-wide tables), before
// the test opens any of its tables.
void CopyDemoCompanyInto(const Installation& install);

// A company of other documents, made by the generator's steps through the
// program's own saves in a child process, so that the test's process, like
// a program started afterwards, holds nothing the saves left in memory. The
// log of the saves goes to log; the texts the steps leave in told (the
// numbers of the documents they saved) come back into the same strings.
qvdemo::DemoOutcome GenerateCompanyApart(const std::string& programDir, const std::string& dataDir,
                                         const std::vector<qvdemo::DemoStep>& steps, std::string* log,
                                         const std::vector<std::string*>& told = {});

}  // namespace qvtest
