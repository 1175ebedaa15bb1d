// Statement saves across processes: a copy or a renumber killed at each of
// its writes leaves, after the next opening, the statements as before or as
// after; two programs copying to one new code give one statement with one
// set of lines.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "data/writescope.h"
#include "ledger/glinvcalc.h"
#include "ledger/glrepdesign.h"
#include "statement_fixture.h"
#include "support/processes.h"

namespace qvtest {
namespace {

// Forks real processes over one set of company tables and compares what those tables hold
// afterwards. killAtEveryWrite first runs a save to its end in the parent, with a hook that counts
// its writes, then repeats it from restored files in a child that kills itself at a chosen write
// and stage. state() turns GLREP, GLREPIT and GLINV into one comparable text, and restore() puts
// the files back between runs. Tables are closed before files are copied or replaced and opened
// again before a save runs. The last test lets two children race for one code instead.
class GlRepDesignProcessTest : public StatementFixture {
 public:
  std::string state() {
    std::ostringstream out;
    for (const char* table : {"GLREP", "GLREPIT", "GLINV"}) {
      Writer w;
      DATA4* d = w.open(data() + "/" + table + ".DBF");
      // A multiset drops the order of the records but keeps duplicates, so a line stored twice
      // still makes two states differ.
      std::multiset<std::string> records;
      for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
        if (!d4deleted(d)) records.insert(std::string(d4record(d), static_cast<size_t>(d4recWidth(d))));
      for (const std::string& r : records) out << table << " " << r << "\n";
    }
    return out.str();
  }
  void restore(const std::map<std::string, std::string>& files) {
    CloseAllTables(&db);
    // Files the snapshot doesn't name are removed, so nothing a killed run left behind can reach
    // the next round.
    for (const auto& entry : std::filesystem::directory_iterator(data()))
      if (!files.count(entry.path().filename().string())) std::filesystem::remove(entry.path());
    for (const auto& [name, bytes] : files) std::ofstream(data() + "/" + name, std::ios::binary) << bytes;
  }
  void addStatement(const char* code, const char* lineSet, int lines) {
    appendRecord(data() + "/GLREP.DBF", {{"REPCOD", code}, {"LINCOD", lineSet}});
    for (int i = 1; i <= lines; ++i) {
      char number[8];
      std::snprintf(number, sizeof number, "%4d", i);
      appendRecord(data() + "/GLREPIT.DBF", {{"LINCOD", code}, {"LINNUM", number}, {"LINTYP", "A"}});
    }
  }

  // Runs save in a child killed at every write and stage; each opening
  // after it finds the tables as before or as after.
  void killAtEveryWrite(const std::function<int()>& save) {
    CloseAllTables(&db);
    const auto files = snapshot(data());
    const std::string before = state();
    ASSERT_EQ(OpenCompanyData(&db), 0);
    // Static because a hook without captures can't reach a local; it outlives the call, hence the
    // reset below.
    static int writes = 0;
    writes = 0;
    SetWriteScopeTestHook([](int w, WriteScopeStage) {
      // One write is reported at more than one stage, so the highest number seen is the count, not
      // the number of calls.
      writes = std::max(writes, w);
      return 0;
    });
    ASSERT_EQ(save(), 0);
    SetWriteScopeTestHook(nullptr);
    CloseAllTables(&db);
    const std::string after = state();
    const int total = writes;
    // With no write counted, the loop below would test nothing and still pass.
    ASSERT_GE(total, 1);
    for (int n = 1; n <= total; ++n) {
      for (WriteScopeStage stage : {WriteScopeStage::BeforeChange, WriteScopeStage::AfterChange}) {
        SCOPED_TRACE("killed at write " + std::to_string(n));
        restore(files);
        ASSERT_EQ(OpenCompanyData(&db), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
          // Set after the fork, so only the child's copies change.
          static int killAt;
          static WriteScopeStage killStage;
          killAt = n;
          killStage = stage;
          SetWriteScopeTestHook([](int w, WriteScopeStage s) -> int {
            // SIGKILL can't be caught: no destructor or rollback runs in the child, and only what
            // reached the files remains.
            if (w == killAt && s == killStage) kill(getpid(), SIGKILL);
            return 0;
          });
          // Reached only if the kill never came; the normal exit then fails WIFSIGNALED in the
          // parent.
          _exit(save() == 0 ? 3 : 4);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status));
        // The parent drops its own handles first, so that this opening meets the files as the
        // killed child left them.
        CloseAllTables(&db);
        ASSERT_EQ(OpenCompanyData(&db), 0);
        CloseAllTables(&db);
        const std::string now = state();
        EXPECT_TRUE(now == before || now == after);
      }
    }
    // The next save in the same test starts from the same records, without this one's effect.
    restore(files);
    ASSERT_EQ(OpenCompanyData(&db), 0);
  }
};

TEST_F(GlRepDesignProcessTest, CopyAndRenumberKilledAtEveryWriteAreBeforeOrAfter) {
  addStatement("S1", "S1", 3);
  addStatement("S2", "S1", 0);
  addStatement("S4", "S4", 3);
  killAtEveryWrite([this] { return CopyGlStatement(&db, "S2", "S3"); });
  killAtEveryWrite([this] { return RenumberGlStatementLines(&db, "S1", 100, 10); });
  killAtEveryWrite([this] { return DeleteGlStatement(&db, "S4"); });
}

TEST_F(GlRepDesignProcessTest, TheInventoryCalculationKilledAtEveryWriteIsBeforeOrAfter) {
  appendRecord(data() + "/ISACC.DBF", {{"SETTYP", "S"}, {"ACCCOD", "G1"}, {"ACCNUM01", "1200"}});
  appendRecord(data() + "/ISACC.DBF", {{"SETTYP", "S"}, {"ACCCOD", "G2"}, {"ACCNUM01", "1210"}});
  appendRecord(data() + "/ISTAB.DBF", {{"TABTYP", "21"}, {"TYPCOD", "L1"}, {"DEPCOD", "D1"}});
  appendRecord(data() + "/STMAS.DBF", {{"STKCOD", "A"}, {"STKTYP", "0"}, {"ACCCOD", "G1"}});
  appendRecord(data() + "/STMAS.DBF", {{"STKCOD", "B"}, {"STKTYP", "0"}, {"ACCCOD", "G2"}});
  appendRecord(data() + "/STLOC.DBF", {{"STKCOD", "A"}, {"LOCCOD", "L1"}, {"OPNVAL", "10"}, {"VAL01", "5"}});
  appendRecord(data() + "/STLOC.DBF", {{"STKCOD", "A"}, {"LOCCOD", "L2"}, {"OPNVAL", "7"}});
  appendRecord(data() + "/STLOC.DBF", {{"STKCOD", "B"}, {"LOCCOD", "L1"}, {"OPNVAL", "20"}});
  killAtEveryWrite([this] { return CalcEndingInventory(&db, -1, true); });
  killAtEveryWrite([this] { return CalcEndingInventory(&db, 1, false); });
}

TEST_F(GlRepDesignProcessTest, TwoProgramsCopyingToOneCodeMakeOneStatement) {
  addStatement("S1", "S1", 40);
  // Open files are shared across a fork, offsets included, so none is left open here.
  CloseAllTables(&db);
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  auto children = ForkWaiting(go, 2, [&](int) -> int {
    messages.boxes.clear();
    const int rc = CopyGlStatement(&db, "S1", "NEW");
    if (rc == 0) return 10;
    if (rc == kMsgStatementKeyOnFile && messages.numbers() == std::vector<int>{kMsgStatementKeyOnFile}) return 11;
    return 12;
  });
  std::vector<int> results;
  close(go[0]);
  // One byte for each of the two children.
  const char bytes[2] = {'g', 'g'};
  ASSERT_EQ(write(go[1], bytes, 2), 2);
  close(go[1]);
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    results.push_back(WEXITSTATUS(status));
  }
  // Either child may win, so the exit codes are sorted: 11 and 10 become 10 and 11.
  std::sort(results.begin(), results.end());
  EXPECT_EQ(results, (std::vector<int>{10, 11}));
  Writer w;
  DATA4* rep = w.open(data() + "/GLREP.DBF");
  int statements = 0;
  for (int rc = d4top(rep); rc == 0 && !d4eof(rep); rc = d4skip(rep, 1))
    if (!d4deleted(rep) && std::string(f4str(d4field(rep, "REPCOD"))) == "NEW     ") ++statements;
  EXPECT_EQ(statements, 1);
  DATA4* it = w.open(data() + "/GLREPIT.DBF");
  int lines = 0;
  for (int rc = d4top(it); rc == 0 && !d4eof(it); rc = d4skip(it, 1))
    if (!d4deleted(it) && std::string(f4str(d4field(it, "LINCOD"))) == "NEW     ") ++lines;
  // S1 has 40 lines; 80 would mean that both children had stored a set.
  EXPECT_EQ(lines, 40);
}

}  // namespace
}  // namespace qvtest
