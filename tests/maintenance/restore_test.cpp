// Restoring a company from its backup: all or nothing, indexes rebuilt from
// the dictionary, the dictionary itself never replaced.
#include "maintenance/restore.h"

#include <gtest/gtest.h>

#include <algorithm>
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
  void Message(const MessageArgs& m) override {
    numbers.push_back(m.number);
    for (const std::string& a : m.args) told.push_back(a);
  }
  void Line(const std::string& text) override { told.push_back(text); }
  std::vector<int> numbers;
  std::vector<std::string> told;  // every argument and line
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

  std::string archiveWithMember(const std::string& name, const std::string& content);

  qvtest::Installation inst;
  Quiet quiet;
  std::string archive;
  std::map<std::string, std::string> backedUp, changed;
  long backedUpCount = 0;
  CODE4 cb{};
};

TEST_F(RestoreTest, TheBackedUpTablesComeBackWithTheirIndexesRebuilt) {
  fs::remove(inst.data() + "/ARMAS.CDX");
  // The rebuild names each table as the user knows it, not by the folder
  // it is staged in.
  struct Names : ReindexProgress {
    void status(const char* text) override { shown.push_back(text); }
    bool cancelled() override { return false; }
    std::vector<std::string> shown;
  } names;
  backup::Run run(&quiet);
  backup::ExtractOptions options;
  options.patterns = backup::StandardPatterns();
  ASSERT_EQ(RestoreFolderArchive(run, &cb, archive, inst.data(), inst.program(), options, &names, nullptr), 0)
      << ::testing::PrintToString(quiet.numbers);
  EXPECT_NE(std::find(names.shown.begin(), names.shown.end(), "ARMAS.DBF"), names.shown.end())
      << ::testing::PrintToString(names.shown);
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

// What a restore tells names the folder restored into and its tables,
// never the staging folder it works in.
TEST_F(RestoreTest, WhatARestoreTellsNamesTheFolderRestoredIntoNotItsStaging) {
  std::string bytes = readFile(archive);
  bytes[bytes.size() - 5] ^= 0x01;
  std::ofstream(archive, std::ios::binary | std::ios::trunc) << bytes;
  backup::Run run(&quiet);
  EXPECT_EQ(restore(run), -1);
  ASSERT_EQ(quiet.numbers.back(), backup::kMsgChecksum);
  ASSERT_FALSE(quiet.told.empty());
  EXPECT_EQ(quiet.told.back().rfind(inst.data() + "/", 0), 0u) << quiet.told.back();
  for (const std::string& text : quiet.told) EXPECT_EQ(text.find("QVSTAGE"), std::string::npos) << text;
}

// An archive of the company as it was backed up, plus one member named
// `name` holding `content`: a spelling the backup itself never writes. The
// member goes in under a placeholder of the same length and its name is
// patched into the entry header (the data are stored as they are).
std::string RestoreTest::archiveWithMember(const std::string& name, const std::string& content) {
  const std::string source = inst.program() + "/hostile-" + name;
  fs::create_directories(source);
  for (const auto& [file, bytes] : backedUp) std::ofstream(source + "/" + file, std::ios::binary) << bytes;
  const std::string placeholder = std::string(name.size() - 4, 'Q') + ".DBF";
  std::ofstream(source + "/" + placeholder, std::ios::binary) << content;
  const std::string path = source + ".5";
  backup::Run run(&quiet);
  EXPECT_EQ(backup::WriteArchive(run, false, path, source, backup::StandardPatterns()), 0);
  std::string bytes = readFile(path);
  const size_t at = bytes.find(placeholder);
  EXPECT_NE(at, std::string::npos);
  if (at != std::string::npos) bytes.replace(at, name.size(), name);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  fs::remove_all(source);
  return path;
}

// A restore killed at any file step of its extraction, its index rebuild
// or its swap: once the folder is opened again its tables are all the old
// ones or all the backed-up ones, each opens with its index, the dictionary
// is untouched and nothing of the restore is left behind. Archives that
// spell a table or the dictionary in small letters are in the table: the
// first is refused whole, the second restores without its dictionary.
TEST_F(RestoreTest, ARestoreKilledAtAnyStepLeavesAllOldOrAllRestoredTables) {
  // The folder keeps a dictionary of its own, as the security folder does.
  const std::string dictionary = readFile(inst.program() + "/DBINF.DBF");
  ASSERT_FALSE(dictionary.empty());
  std::ofstream(inst.data() + "/DBINF.DBF", std::ios::binary) << dictionary;
  changed = tableFiles(inst.data());
  backedUp["DBINF.DBF"] = dictionary;

  struct Case {
    const char* what;
    std::string archive;
    bool restores;
  };
  const std::string tableTwice = archiveWithMember("armas.dbf", backedUp["ARMAS.DBF"]);
  const std::string smallDictionary = archiveWithMember("dbinf.dbf", "not a dictionary");
  const Case cases[] = {
      {"as backed up", archive, true},
      {"a dictionary spelt dbinf.dbf", smallDictionary, true},
      {"ARMAS.DBF and armas.dbf", tableTwice, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    archive = c.archive;
    const std::string before = readFile(archive);
    // The steps of a whole restore; the kills take the first and the last
    // ones (extraction begins, the swap) and some between (the rebuild).
    long total = 0;
    {
      for (const auto& [name, bytes] : changed) std::ofstream(inst.data() + "/" + name, std::ios::binary | std::ios::trunc) << bytes;
      Quiet quiet;
      backup::Run run(&quiet);
      xb::resetSteps();
      ASSERT_EQ(restore(run), c.restores ? 0 : -1);
      if (!c.restores) EXPECT_EQ(quiet.numbers, std::vector<int>{backup::kMsgCaseTwin});
      total = xb::stepsTaken();
    }
    ASSERT_GT(total, c.restores ? 20 : 1);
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
      const int exit = WEXITSTATUS(status);
      if (exit == 0)
        finished = true;
      else if (c.restores || exit != 1)  // 1: refused to the end
        ASSERT_EQ(exit, xb::kKilledExit);

      tables::CompleteTableReplace(inst.data());
      const auto state = tableFiles(inst.data());
      if (c.restores)
        EXPECT_TRUE(state == changed || state == backedUp);
      else
        EXPECT_EQ(state, changed);
      const long count = recordCount(inst.data() + "/ARMAS.DBF");
      EXPECT_EQ(count, state == backedUp ? backedUpCount : backedUpCount + 1);
      for (const auto& e : fs::directory_iterator(inst.data())) {
        EXPECT_FALSE(e.is_directory()) << e.path();
        const std::string name = e.path().filename().string();
        EXPECT_TRUE(name != "armas.dbf" && name != "dbinf.dbf") << name;
      }
      EXPECT_EQ(readFile(inst.data() + "/DBINF.DBF"), dictionary);
      EXPECT_EQ(readFile(archive), before);
    }
    EXPECT_EQ(finished, c.restores);
  }
}

// An archive our own backup wrote from a folder of small-letter files: into
// an empty folder every table comes back under the dictionary's spelling
// and opens with its index; one whose index cannot be built (a table file
// of another layout under its name) is named and nothing is restored.
TEST_F(RestoreTest, SmallLetterArchivesComeBackIndexedUnderTheDictionarySpellingOrNotAtAll) {
  struct Case {
    const char* what;
    const char* armas;  // the table put in ARMAS's place, spelt small
    bool restores;
  } cases[] = {
      {"the company spelt small", "ARMAS.DBF", true},
      {"ARMAS of another layout", "ISINFO.DBF", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string small = inst.program() + "/small";
    fs::remove_all(small);
    fs::create_directories(small);
    for (const auto& [file, bytes] : changed) {
      std::string lower = file;
      for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      std::ofstream(small + "/" + lower, std::ios::binary) << (lower == "armas.dbf" ? changed.at(c.armas) : bytes);
    }
    const std::string smallArchive = inst.program() + "/small.5";
    backup::Run writer(&quiet);
    ASSERT_EQ(backup::WriteArchive(writer, true, smallArchive, small, backup::StandardPatterns()), 0);
    const std::string target = inst.program() + "/EMPTY";
    fs::remove_all(target);
    fs::create_directories(target);
    quiet.numbers.clear();
    backup::Run run(&quiet);
    backup::ExtractOptions options;
    options.patterns = backup::StandardPatterns();
    const int rc = RestoreFolderArchive(run, &cb, smallArchive, target, inst.program(), options, nullptr, nullptr);
    if (!c.restores) {
      EXPECT_EQ(rc, -1);
      EXPECT_EQ(quiet.numbers, std::vector<int>{9996});
      EXPECT_TRUE(fs::is_empty(target));
      continue;
    }
    ASSERT_EQ(rc, 0) << ::testing::PrintToString(quiet.numbers);
    for (const auto& [file, bytes] : changed) {
      // The dictionary is never restored; the lots' table is no dictionary
      // table and keeps the archive's spelling.
      if (file == "DBINF.DBF" || file == "STLOT.DBF") continue;
      EXPECT_TRUE(fs::exists(target + "/" + file)) << file;
    }
    EXPECT_EQ(recordCount(target + "/ARMAS.DBF"), backedUpCount + 1);
  }
}

// The backup never writes an archive the restore would refuse.
TEST_F(RestoreTest, ABackupRefusesAFolderSpellingOneTableTwice) {
  std::ofstream(inst.data() + "/armas.dbf", std::ios::binary) << changed["ARMAS.DBF"];
  const std::string target = inst.program() + "/twice.5";
  backup::Run run(&quiet);
  EXPECT_EQ(backup::WriteArchive(run, true, target, inst.data(), backup::StandardPatterns()), -1);
  EXPECT_EQ(quiet.numbers, std::vector<int>{backup::kMsgFolderCaseTwin});
  EXPECT_FALSE(fs::exists(target));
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
