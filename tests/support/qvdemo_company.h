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
inline int RunProgram(const std::string& path, const std::string& a, const std::string& b, const std::string& log) {
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out >= 0) {
      dup2(out, 1);
      dup2(out, 2);
    }
    execl(path.c_str(), path.c_str(), a.c_str(), b.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace demo_company_detail

// The program folder (installation with its language folders, the demo
// company's transactions in DAT) made by the qvdemo program; made on the
// first call of the process, again when a test took the temporary folder
// away with it. Empty after a failure, which the calling test reports.
inline const std::string& DemoProgramFolder() {
  static demo_company_detail::Made made;
  if (!made.program.empty() && std::filesystem::exists(made.program + "/DAT")) return made.program;
  made.program.clear();
#ifndef QV_QVDEMO
  ADD_FAILURE() << "this test program is not given the qvdemo program (QV_QVDEMO)";
  return made.program;
#else
  std::error_code ec;
  if (!made.root.empty() && getpid() == made.owner) std::filesystem::remove_all(made.root, ec);
  std::string tmpl = (std::filesystem::temp_directory_path() / "qvtest-demo-XXXXXX").string();
  if (mkdtemp(tmpl.data()) == nullptr) {
    ADD_FAILURE() << "no temporary folder for the demonstration company";
    return made.program;
  }
  made.root = tmpl;
  made.owner = getpid();
  const std::string program = made.root + "/QV";
  {
    // The installer's folder, as run.sh's first step makes it (the
    // languages too: the saves take their texts from there).
    Installation install(true);
    if (!install.ok()) {
      ADD_FAILURE() << "the installation for the demonstration company failed";
      return made.program;
    }
    std::filesystem::copy(install.program(), program, std::filesystem::copy_options::recursive, ec);
    if (ec) {
      ADD_FAILURE() << "copying the installation: " << ec.message();
      return made.program;
    }
  }
  const std::string log = made.root + "/qvdemo.log";
  const int rc = demo_company_detail::RunProgram(QV_QVDEMO, program, program + "/DAT", log);
  if (rc != 0) {
    std::ifstream in(log);
    ADD_FAILURE() << "qvdemo ended with " << rc << ":\n"
                  << std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return made.program;
  }
  made.program = program;
  return made.program;
#endif
}

// The demonstration company copied over an installation's program folder
// (its DAT and SECURE folders, languages and program-wide tables), before
// the test opens any of its tables.
inline void CopyDemoCompanyInto(const Installation& install) {
  const std::string& made = DemoProgramFolder();
  ASSERT_FALSE(made.empty());
  std::error_code ec;
  std::filesystem::copy(made, install.program(),
                        std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing, ec);
  ASSERT_FALSE(ec) << ec.message();
}

// A company of other documents, made by the generator's steps through the
// program's own saves in a child process, so that the test's process, like
// a program started afterwards, holds nothing the saves left in memory. The
// log of the saves goes to log; the texts the steps leave in told (the
// numbers of the documents they saved) come back into the same strings.
inline qvdemo::DemoOutcome GenerateCompanyApart(const std::string& programDir, const std::string& dataDir,
                                                const std::vector<qvdemo::DemoStep>& steps, std::string* log,
                                                const std::vector<std::string*>& told = {}) {
  const std::string logFile = programDir + "/generate.log", toldFile = programDir + "/generate.told";
  const pid_t pid = fork();
  if (pid < 0) return qvdemo::DemoOutcome::kFailed;
  if (pid == 0) {
    std::ofstream out(logFile);
    const qvdemo::DemoResult result = qvdemo::GenerateCompany(programDir, dataDir, steps, out);
    if (!result.failedStep.empty()) out << "failed step " << result.failedStep << "\n";
    out.close();
    std::ofstream texts(toldFile, std::ios::binary);
    for (const std::string* t : told) texts << t->size() << ' ' << *t;
    texts.close();
    _exit(static_cast<int>(result.outcome));
  }
  int status = 0;
  const bool ended = waitpid(pid, &status, 0) == pid && WIFEXITED(status);
  {
    std::ifstream in(logFile);
    if (log != nullptr) *log = std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    std::ifstream texts(toldFile, std::ios::binary);
    for (std::string* t : told) {
      size_t length = 0;
      if (!(texts >> length) || texts.get() != ' ') break;
      t->assign(length, ' ');
      texts.read(t->data(), static_cast<std::streamsize>(length));
    }
  }
  std::error_code ec;
  std::filesystem::remove(logFile, ec);
  std::filesystem::remove(toldFile, ec);
  return ended ? static_cast<qvdemo::DemoOutcome>(WEXITSTATUS(status)) : qvdemo::DemoOutcome::kFailed;
}

}  // namespace qvtest
