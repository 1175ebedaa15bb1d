// The command-line runner: a template and a folder of tables give an output
// file; any result other than 0 is a non-zero status with the code on
// stderr.
#include "report/rwtrun.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/xbase.h"
#include "support/tempdir.h"

namespace {

// Writes a table of three records and a template whose page is two lines, a header and one body
// line, so the three records make three pages. The runner gets its tables as files in dir, not as
// open handles.
class RwtRunner : public ::testing::Test {
 protected:
  void SetUp() override {
    CODE4 cb{};
    ASSERT_EQ(code4init(&cb, nullptr, kEngineVersion, kCode4Size), 0);
    // With safety off, the library creates a table over an existing file instead of failing.
    cb.safety = 0;
    static const FIELD4INFO fields[] = {{"CODE", 'C', 4, 0, 0}, {"AMT", 'N', 8, 2, 0}, {nullptr, 0, 0, 0, 0}};
    static const TAG4INFO tags[] = {{"CODE", "CODE", nullptr, 0, 0}, {nullptr, nullptr, nullptr, 0, 0}};
    DATA4* d = d4create(&cb, dir.file("ITEMS.DBF").c_str(), fields, tags);
    ASSERT_NE(d, nullptr);
    for (auto [code, amt] : {std::pair{"A1", 1.5}, {"B2", 20.0}, {"C3", 300.0}}) {
      d4blank(d);
      f4assign(d4field(d, "CODE"), code);
      f4assignDouble(d4field(d, "AMT"), amt);
      ASSERT_EQ(d4append(d), 0);
    }
    // Closes the table and its index, so that the runner opens files that are complete on disk.
    code4initUndo(&cb);
    std::ofstream(dir.file("R.RWT")) << "[print options]\nTop=0\nLines=2\nRight=12\n"
                                        "[master file]\nFile=ITEMS\nTag=CODE\n"
                                        "[report frame]\nHe:Items\\P\nBo:~C ~A\n[end frame]\n"
                                        "[data spec]\n~C: 2 \"\",\"CODE\",\"\",B\n~A: 6 \"999.99\",\"AMT\",\"\",C\n";
  }

  // Puts the program's name in front, where main expects it. argv holds pointers into args, so
  // args must not be changed once argv is filled.
  int run(std::vector<std::string> args, std::string* err = nullptr) {
    args.insert(args.begin(), "rwtrun");
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    std::ostringstream e;
    int rc = RwtRunMain(static_cast<int>(argv.size()), argv.data(), e);
    if (err) *err = e.str();
    return rc;
  }

  std::string output() {
    std::ifstream in(dir.file("OUT.TXT"), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  qvtest::TempDir dir;
};

TEST_F(RwtRunner, RunsTheTemplateIntoTheFile) {
  EXPECT_EQ(run({dir.file("R.RWT"), dir.path(), dir.file("OUT.TXT")}), 0);
  EXPECT_EQ(output(), "Items  1\r\nA1   1.50\r\n\fItems  2\r\nB2  20.00\r\n\fItems  3\r\nC3 300.00\r\n\f");
}

TEST_F(RwtRunner, OptionsForSdfRangeLinesAndSample) {
  EXPECT_EQ(run({"--sdf", "--from", "B2", "--to", "B2", dir.file("R.RWT"), dir.path(), dir.file("OUT.TXT")}), 0);
  // Column A of the record is empty because ~C goes to column B and ~A to C. The number is neither
  // quoted nor padded to its width of 6, and no page feed is written.
  EXPECT_EQ(output(), "\"Items  1\"\r\n\"\",\"B2\",20.00\r\n");
  EXPECT_EQ(run({"--lines", "0", dir.file("R.RWT"), dir.path(), dir.file("OUT.TXT")}), 0);
  EXPECT_EQ(output(), "Items  1\r\nA1   1.50\r\nB2  20.00\r\nC3 300.00\r\n");
  EXPECT_EQ(run({"--sample", "--lines", "0", dir.file("R.RWT"), dir.path(), dir.file("OUT.TXT")}), 0);
  EXPECT_EQ(output(), "Items  1\r\nXX 999.99\r\nXX 999.99\r\nXX 999.99\r\n");
}

// Status 1 means the report gave a result, which is named on stderr; status 2 means the command
// line itself was wrong: an unknown option, or two names where three are needed.
TEST_F(RwtRunner, FailuresGiveTheCodeOnStderr) {
  std::string err;
  EXPECT_EQ(run({dir.file("NONE.RWT"), dir.path(), dir.file("OUT.TXT")}, &err), 1);
  EXPECT_NE(err.find("result 9101"), std::string::npos) << err;
  std::ofstream(dir.file("BAD.RWT")) << "[print options]\n[nonsense]\n";
  EXPECT_EQ(run({dir.file("BAD.RWT"), dir.path(), dir.file("OUT.TXT")}, &err), 1);
  EXPECT_NE(err.find("result 9103"), std::string::npos) << err;
  EXPECT_EQ(run({dir.file("R.RWT"), dir.path() + "/missing", dir.file("OUT.TXT")}, &err), 1);
  EXPECT_NE(err.find("result 9105"), std::string::npos) << err;
  EXPECT_EQ(run({"--bogus", "a", "b", "c"}, &err), 2);
  EXPECT_EQ(run({"a", "b"}, &err), 2);
}

// The last line on stderr: the result and what it says.
std::string LastLine(const std::string& err) {
  // Trailing line ends go first, or the last line would be empty: "a\nb\n\n" gives b. A text
  // without a line end is returned whole.
  std::string text = err;
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text.substr(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
}

// Each failing result names its cause, arguments filled in; 9104 tells a
// frame longer than the page from an output that cannot be opened.
TEST_F(RwtRunner, TheClosingLineSaysWhatFailed) {
  const std::string lang = std::string(QV_SOURCE_DIR) + "/resources/lang/ENG";
  std::ofstream(dir.file("TAG.RWT")) << "[print options]\nTop=0\n[master file]\nFile=ITEMS\nTag=NOSUCH\n"
                                        "[report frame]\nBo:x\n[end frame]\n";
  // The first case lowers the page to one line, while header and body line need 2.
  struct Case {
    std::vector<std::string> args;
    std::string last;
  } cases[] = {
      {{"--lines", "1", dir.file("R.RWT"), dir.path(), dir.file("OUT.TXT")},
       "rwtrun: result 9104: The page is too short for the report's frame (2 lines are needed)."},
      {{dir.file("R.RWT"), dir.path(), dir.file("no/such/folder/OUT.TXT")},
       "rwtrun: result 9104: The report output cannot be opened."},
      {{dir.file("TAG.RWT"), dir.path(), dir.file("OUT.TXT")},
       "rwtrun: result 9117: Cannot open or build the index NOSUCH."},
      {{dir.file("NONE.RWT"), dir.path(), dir.file("OUT.TXT")},
       "rwtrun: result 9101: Cannot open " + dir.file("NONE.RWT") + "."},
  };
  for (Case& c : cases) {
    c.args.insert(c.args.begin(), {"--lang", lang});
    std::string err;
    EXPECT_EQ(run(c.args, &err), 1) << err;
    EXPECT_EQ(LastLine(err), c.last) << err;
  }
}

// The built program, started in folder cwd; its exit status and stderr.
int RunProgram(const std::string& program, const std::string& cwd, const std::vector<std::string>& args,
               std::string* err) {
  int out[2];
  if (pipe(out) != 0) return -1;
  pid_t pid = fork();
  // The child sends only stderr into the pipe. 126 and 127 mark a folder or a program that could
  // not be reached, apart from the runner's own 1 and 2, and _exit leaves without running the test
  // process's exit handlers.
  if (pid == 0) {
    dup2(out[1], 2);
    close(out[0]);
    close(out[1]);
    if (chdir(cwd.c_str()) != 0) _exit(126);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  // The parent must close its write end, or read would never see the end of the pipe.
  close(out[1]);
  err->clear();
  char buffer[512];
  // Reading to the end comes before waitpid: a child with more output than the pipe holds would
  // otherwise block while the parent waits for it.
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) err->append(buffer, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal gives -1, which no expected status equals.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Without "--lang" the program reads the message files beside itself when
// installed, else the build's resources; files in the working folder (here
// of someone else's making) are never read.
TEST_F(RwtRunner, TheProgramFindsItsMessagesWithoutTheWorkingFolder) {
  namespace fs = std::filesystem;
  const std::string work = dir.path() + "/work";
  fs::create_directories(work + "/THAI");
  fs::create_directories(work + "/ENG");
  // The decoys lie where a search relative to the working folder would find them, with and without
  // a language folder. A message holding DECOY would show such a search.
  for (const char* file : {"LIB.TXT", "THAI/LIB.TXT", "ENG/LIB.TXT"})
    std::ofstream(work + "/" + file) << "9101\tDECOY %s\n";
  const std::string missing = dir.file("NONE.RWT");
  const std::string installed = dir.path() + "/QV";
  for (const char* language : {"THAI", "ENG"}) {
    fs::create_directories(installed + "/" + language);
    std::ofstream(installed + "/" + language + "/LIB.TXT") << "9101\tINSTALLED " << language << " %s\n";
  }
  // The copy has THAI and ENG folders beside it, so its two cases differ from those of the built
  // program in the place of the files, not in the code. Without --english the Thai text is taken.
  fs::copy_file(QV_RWTRUN, installed + "/rwtrun");
  struct Case {
    std::string program;
    bool english;
    std::string last;
  } cases[] = {
      {QV_RWTRUN, false, "rwtrun: result 9101: \u0E40\u0E1B\u0E34\u0E14 " + missing + " \u0E44\u0E21\u0E48\u0E44\u0E14\u0E49"},
      {QV_RWTRUN, true, "rwtrun: result 9101: Cannot open " + missing + "."},
      {installed + "/rwtrun", false, "rwtrun: result 9101: INSTALLED THAI " + missing},
      {installed + "/rwtrun", true, "rwtrun: result 9101: INSTALLED ENG " + missing},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {missing, dir.path(), dir.file("OUT.TXT")};
    if (c.english) args.insert(args.begin(), "--english");
    std::string err;
    EXPECT_EQ(RunProgram(c.program, work, args, &err), 1) << c.program;
    EXPECT_EQ(LastLine(err), c.last) << c.program << "\n" << err;
    EXPECT_EQ(err.find("DECOY"), std::string::npos) << err;
  }
}

}  // namespace
