// Restoring a company from its backup: all or nothing, indexes rebuilt from
// the dictionary, the dictionary itself never replaced.
#include "maintenance/restore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "data/archive.h"
#include "data/tablereplace.h"
#include "engine/file4.h"
#include "engine/xbase.h"
#include "maintenance/backuppaths.h"
#include "support/installation.h"

namespace fs = std::filesystem;

namespace {

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The tables (not their indexes) of a folder.
std::map<std::string, std::string> tableFiles(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.is_regular_file() && e.path().extension() == ".DBF") files[e.path().filename().string()] = readFile(e.path());
  return files;
}

struct Quiet : backup::Observer {
  void Message(int number, const std::vector<std::string>&) override { numbers.push_back(number); }
  std::vector<int> numbers;
};

long recordCount(const std::string& table) {
  CODE4 cb{};
  code4init(&cb, nullptr, kEngineVersion, kCode4Size);
  DATA4* d = d4open(&cb, table.c_str());
  long n = d != nullptr ? d4recCount(d) : -1;
  // The rebuilt index is there and finds the records.
  if (d != nullptr && d4tagDefault(d) == nullptr) n = -2;
  code4initUndo(&cb);
  return n;
}

class RestoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(inst.ok());
    inst.append("ARMAS.DBF", {{"CUSCOD", "C001"}, {"CUSNAM", "First customer"}});
    archive = inst.program() + "/corvane.5";
    backup::Run run(&quiet);
    ASSERT_EQ(backup::WriteArchive(run, true, archive, inst.data(), backup::StandardPatterns()), 0);
    backedUp = tableFiles(inst.data());
    backedUpCount = recordCount(inst.data() + "/ARMAS.DBF");
    // Work goes on after the backup.
    inst.append("ARMAS.DBF", {{"CUSCOD", "C002"}, {"CUSNAM", "Second customer"}});
    changed = tableFiles(inst.data());
    ASSERT_NE(changed, backedUp);
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
  }
  void TearDown() override { code4initUndo(&cb); }

  int restore(backup::Run& run, std::string* inUse = nullptr) {
    backup::ExtractOptions options;
    options.patterns = backup::StandardPatterns();
    return RestoreFolderArchive(run, &cb, archive, inst.data(), inst.program(), options, nullptr, inUse);
  }

  qvtest::Installation inst;
  Quiet quiet;
  std::string archive;
  std::map<std::string, std::string> backedUp, changed;
  long backedUpCount = 0;
  CODE4 cb{};
};

TEST_F(RestoreTest, TheBackedUpTablesComeBackWithTheirIndexesRebuilt) {
  fs::remove(inst.data() + "/ARMAS.CDX");
  backup::Run run(&quiet);
  ASSERT_EQ(restore(run), 0) << ::testing::PrintToString(quiet.numbers);
  EXPECT_EQ(tableFiles(inst.data()), backedUp);
  EXPECT_EQ(recordCount(inst.data() + "/ARMAS.DBF"), backedUpCount);
  for (const auto& e : fs::directory_iterator(inst.data())) EXPECT_FALSE(e.is_directory()) << e.path();
}

TEST_F(RestoreTest, ADamagedArchiveOrAnotherUserLeavesTheCompanyAsItWas) {
  // One byte of the last entry's data spoiled: found after earlier tables
  // were already extracted.
  std::string bytes = readFile(archive);
  bytes[bytes.size() - 5] ^= 0x01;
  std::ofstream(archive, std::ios::binary | std::ios::trunc) << bytes;
  backup::Run run(&quiet);
  EXPECT_EQ(restore(run), -1);
  EXPECT_EQ(quiet.numbers.back(), backup::kMsgChecksum);
  EXPECT_EQ(tableFiles(inst.data()), changed);
  EXPECT_EQ(recordCount(inst.data() + "/ARMAS.DBF"), backedUpCount + 1);
  for (const auto& e : fs::directory_iterator(inst.data())) EXPECT_FALSE(e.is_directory()) << e.path();
}

// A restore killed at any file step of its extraction, its index rebuild
// or its swap: once the folder is opened again its tables are all the old
// ones or all the backed-up ones, each opens with its index, and nothing of
// the restore is left behind.
TEST_F(RestoreTest, ARestoreKilledAtAnyStepLeavesAllOldOrAllRestoredTables) {
  const std::string before = readFile(archive);
  // The steps of a whole restore; the kills take the first and the last
  // ones (extraction begins, the swap) and some between (the rebuild).
  long total = 0;
  {
    Quiet quiet;
    backup::Run run(&quiet);
    xb::resetSteps();
    ASSERT_EQ(restore(run), 0);
    total = xb::stepsTaken();
  }
  ASSERT_GT(total, 20);
  std::vector<long> points;
  for (long n = 1; n <= total; ++n)
    if (n <= 5 || n > total - 12 || n % (total / 8 + 1) == 0) points.push_back(n);
  points.push_back(total + 1);
  bool finished = false;
  for (long n : points) {
    SCOPED_TRACE("killed at step " + std::to_string(n));
    // The company as it was before each try.
    for (const auto& [name, bytes] : changed) std::ofstream(inst.data() + "/" + name, std::ios::binary | std::ios::trunc) << bytes;
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      xb::killAtStep(n);
      Quiet quiet;
      backup::Run run(&quiet);
      _exit(restore(run) == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 0)
      finished = true;
    else
      ASSERT_EQ(WEXITSTATUS(status), xb::kKilledExit);

    tables::CompleteTableReplace(inst.data());
    const auto state = tableFiles(inst.data());
    EXPECT_TRUE(state == changed || state == backedUp);
    const long count = recordCount(inst.data() + "/ARMAS.DBF");
    EXPECT_EQ(count, state == backedUp ? backedUpCount : backedUpCount + 1);
    for (const auto& e : fs::directory_iterator(inst.data())) EXPECT_FALSE(e.is_directory()) << e.path();
    EXPECT_EQ(readFile(archive), before);
  }
  EXPECT_TRUE(finished);
}

TEST_F(RestoreTest, AnotherUserHoldingATableStopsTheSwap) {
  CODE4 other{};
  code4init(&other, nullptr, kEngineVersion, kCode4Size);
  DATA4* held = d4open(&other, (inst.data() + "/GLACC.DBF").c_str());
  ASSERT_NE(held, nullptr);
  backup::Run run(&quiet);
  std::string inUse;
  EXPECT_EQ(restore(run, &inUse), tables::kReplaceInUse);
  EXPECT_EQ(inUse, "GLACC.DBF");
  EXPECT_EQ(tableFiles(inst.data()), changed);
  code4initUndo(&other);
}

TEST(BackupPaths, NamesFoldersAndDeletion) {
  struct NameCase {
    const char* name;
    bool valid;
  } names[] = {{"corvane.5", true}, {"DATA", true}, {" lead", false}, {"trail.", false}, {"a\tb", true},
               {"\tx", false},      {"a*b", false},  {"a/b", false},    {"a:b", false},    {"q\"", false}};
  for (const auto& c : names) EXPECT_EQ(IsValidFileName(c.name), c.valid) << c.name;
  EXPECT_EQ(ArchiveFileName("DATA"), "DATA.5");
  EXPECT_EQ(ArchiveFileName("DATA.ZIP"), "DATA.ZIP");
  // Only the file name's extension changes, not a dot of the folder.
  EXPECT_EQ(DescriptionPath("/home/a.b/backups", "TRANS.5"), "/home/a.b/backups/TRANS.5BR");
  EXPECT_TRUE(IsDisketteDrive("a:\\"));
  EXPECT_TRUE(IsDisketteDrive("B:"));
  EXPECT_FALSE(IsDisketteDrive("C:\\"));

  qvtest::TempDir dir;
  std::ofstream(dir.file("file")) << "x";
  EXPECT_EQ(CheckOrCreateFolder(dir.path(), false), 0);
  EXPECT_EQ(CheckOrCreateFolder(dir.path() + "/new/deeper", false), -1);
  EXPECT_EQ(CheckOrCreateFolder(dir.path() + "/new/deeper", true), 0);
  EXPECT_TRUE(fs::is_directory(dir.path() + "/new/deeper"));
  EXPECT_EQ(CheckOrCreateFolder(dir.path() + "/file/below", false), static_cast<int>(dir.file("file").size()));

  for (const char* f : {"CORVANE.5", "corvane.jpg", "KEEP.DBF"}) std::ofstream(dir.file(f)) << "x";
  fs::permissions(dir.file("CORVANE.5"), fs::perms::owner_read);
  EXPECT_EQ(DeleteFiles(dir.path(), "CORVANE.*"), 0);
  EXPECT_FALSE(fs::exists(dir.file("CORVANE.5")));
  EXPECT_FALSE(fs::exists(dir.file("corvane.jpg")));
  EXPECT_TRUE(fs::exists(dir.file("KEEP.DBF")));
  EXPECT_EQ(DeleteFiles(dir.path(), "NOTHING.*"), 0);
}

}  // namespace
