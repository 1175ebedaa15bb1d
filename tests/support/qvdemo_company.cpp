/*
 * Makes demonstration data in child processes, so the test process gets only files, texts and an
 * exit status. The demonstration folder is kept in a function-local static and copied into each
 * installation that asks for it; a failure leaves its path empty, which the copy asserts on.
 * Companies built from steps run in a forked child, whose log and texts come back through two
 * temporary files and whose outcome is its exit code.
 */
#include "support/qvdemo_company.h"

namespace qvtest {

int demo_company_detail::RunProgram(const std::string& path, const std::string& a, const std::string& b, const std::string& log) {
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out >= 0) {
      dup2(out, 1);
      dup2(out, 2);
    }
    execl(path.c_str(), path.c_str(), a.c_str(), b.c_str(), static_cast<char*>(nullptr));
    // Reached only when execl fails; the parent then gets 127 as the status.
    _exit(127);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

const std::string& DemoProgramFolder() {
  static demo_company_detail::Made made;
  if (!made.program.empty() && std::filesystem::exists(made.program + "/DAT")) return made.program;
  made.program.clear();
#ifndef QV_QVDEMO
  ADD_FAILURE() << "this test program is not given the qvdemo program (QV_QVDEMO)";
  return made.program;
#else
  std::error_code ec;
  // A forked child inherits made with its parent's pid as owner, so it leaves the parent's folder
  // alone and makes its own.
  if (!made.root.empty() && getpid() == made.owner) std::filesystem::remove_all(made.root, ec);
  std::string tmpl = (std::filesystem::temp_directory_path() / "qvtest-demo-XXXXXX").string();
  if (mkdtemp(tmpl.data()) == nullptr) {
    ADD_FAILURE() << "no temporary folder for the demonstration company";
    return made.program;
  }
  // Set before the steps that can fail, so the destructor removes a half-made folder too.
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
  // Set only after every step succeeded; after a failure the path stays empty and the next call
  // starts over.
  made.program = program;
  return made.program;
#endif
}

void CopyDemoCompanyInto(const Installation& install) {
  const std::string& made = DemoProgramFolder();
  ASSERT_FALSE(made.empty());
  std::error_code ec;
  std::filesystem::copy(made, install.program(),
                        std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing, ec);
  ASSERT_FALSE(ec) << ec.message();
}

qvdemo::DemoOutcome GenerateCompanyApart(const std::string& programDir, const std::string& dataDir,
                                         const std::vector<qvdemo::DemoStep>& steps, std::string* log,
                                         const std::vector<std::string*>& told) {
  const std::string logFile = programDir + "/generate.log", toldFile = programDir + "/generate.told";
  const pid_t pid = fork();
  if (pid < 0) return qvdemo::DemoOutcome::kFailed;
  if (pid == 0) {
    std::ofstream out(logFile);
    const qvdemo::DemoResult result = qvdemo::GenerateCompany(programDir, dataDir, steps, out);
    if (!result.failedStep.empty()) out << "failed step " << result.failedStep << "\n";
    // Closed by hand, since _exit runs no destructors and would lose buffered text.
    out.close();
    std::ofstream texts(toldFile, std::ios::binary);
    // The length goes first, so blanks and line ends inside a text survive: "ab" is written as "2
    // ab".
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
      // A missing or short file ends the loop, and the remaining strings keep what they held.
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
