// Making a company: the folder check, the complete-folder test, the ways a
// folder is filled, and the copy over a listed company, all or nothing.
#include "setup/companycreate.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/cp874literal.h"
#include "data/archive.h"
#include "data/tablereplace.h"
#include "engine/xbase.h"
#include "support/installation.h"

namespace fs = std::filesystem;

namespace {

// Returns the file's bytes unchanged, so two tables can be compared whole; a file that cannot be
// opened gives an empty string.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Answers as scripted and remembers what it was asked.
class ScriptedPrompts : public CompanyCreationPrompts {
 public:
  bool ConfirmExistingData(const std::string& folder, const std::string& name, bool replace) override {
    // Only the last part of the folder is logged, so the tests can compare the text without
    // knowing where the installation lies.
    asked.push_back("confirm " + fs::path(folder).filename().string() + " " + name + (replace ? " replace" : ""));
    return confirm;
  }
  int ChooseSource() override {
    asked.push_back("source");
    return source;
  }
  bool ChooseSourceCompany(std::string* folder, std::string* name) override {
    asked.push_back("company");
    *folder = copyFrom;
    *name = "Demo";
    // An empty copyFrom plays the user who cancels the choice of company.
    return !copyFrom.empty();
  }
  void Status(const std::string& text) override { statuses.push_back(text); }
  void Message(int number, const std::string& a, const std::string&) override {
    messages.push_back(number);
    firstArgs.push_back(a);
  }

  bool confirm = true;
  // 0 cancels, 1 restores the starting archive and 2 copies another company.
  int source = 0;
  std::string copyFrom;
  std::vector<std::string> asked;
  std::vector<std::string> statuses;
  std::vector<int> messages;
  std::vector<std::string> firstArgs;
};

// Each test gets its own installation and its own prompts, since gtest builds a new fixture object
// per test; folders made by one test are not seen by the next.
class CompanyCreateTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(install.ok()); }
  // The hook outlives the test that sets it, and one of the hooks below refers to local variables
  // of its test, so it is cleared here even after a failed assertion.
  void TearDown() override { SetCompanyRestoreHook(nullptr); }
  std::string program() const { return install.program(); }
  // A copy of the installed company in a folder of the program folder.
  std::string copyOfCompany(const std::string& name) {
    // The name must be new or its folder removed first: copy_file throws when the target file
    // exists. Subfolders of the company are not copied.
    const std::string to = program() + "/" + name;
    fs::create_directory(to);
    for (const auto& e : fs::directory_iterator(install.data()))
      if (e.is_regular_file()) fs::copy_file(e.path(), to + "/" + e.path().filename().string());
    return to;
  }
  bool create(const std::string& folder, bool replace, std::string* final) {
    return CreateCompanyFolder(nullptr, folder, program(), replace, prompts, final);
  }

  qvtest::Installation install;
  ScriptedPrompts prompts;
};

TEST_F(CompanyCreateTest, TheFolderTypedIsCheckedAndCut) {
  struct Case {
    const char* typed;
    int result;
    const char* folder;  // under the program folder when relative
  } cases[] = {
      {"NEWCOMPANY1", 0, "NEWCOMPA"},        // 11 characters: the first 8
      {"  shop  ", 0, "shop"},
      {"data\\branch01", 0, "data/branch01"},  // either separator
      {"data/longbranchname", 0, "data/longbran"},
      {"co-1.dat_x", 0, "co-1.dat"},          // the extension at most 3
      {"../up", 0, "../up"},
      {"MY CO", kMsgBadFolderName, nullptr},  // a blank inside
      {QV_CP874("บริษัท"), kMsgBadFolderName, nullptr},
      {"a*b", kMsgBadFolderName, nullptr},
      {"", -1, nullptr},
      {"   ", -1, nullptr},
  };
  for (const Case& c : cases) {
    std::string folder;
    EXPECT_EQ(CheckCompanyFolder(c.typed, program(), &folder), c.result) << c.typed;
    if (c.folder != nullptr) {
      // The expected path is built by text alone: lexically_normal folds the ".." of "../up"
      // without needing the folder to exist.
      std::string expected = (fs::path(program()) / c.folder).lexically_normal().string();
      EXPECT_EQ(folder, expected) << c.typed;
    }
  }
  std::string folder;
  // An absolute path is not put under the program folder, and only its last part is cut, here from
  // 11 characters to 8.
  ASSERT_EQ(CheckCompanyFolder("/srv/books/abcdefghijk", program(), &folder), 0);
  EXPECT_EQ(folder, "/srv/books/abcdefgh");
  // The code is the last part of the path in capitals; both kinds of separator count and one at
  // the end is ignored.
  EXPECT_EQ(CompanyCodeOfFolder("/srv/books/shop1"), "SHOP1");
  EXPECT_EQ(CompanyCodeOfFolder("C:\\QV\\Dat\\"), "DAT");
}

TEST_F(CompanyCreateTest, WarningsWantYesAndSourcesAnExistingFolder) {
  // The first three characters decide, in either case, and leading blanks are not skipped: "YESNO"
  // passes while " YES" does not.
  for (const char* yes : {"YES", "yes", "Yes please", "YESNO"}) EXPECT_TRUE(IsYesTyped(yes)) << yes;
  for (const char* no : {"", "YE", "NO", " YES", "Y E S"}) EXPECT_FALSE(IsYesTyped(no)) << no;
  std::string full;
  EXPECT_EQ(CheckExistingFolder("DAT", program(), &full), 0);
  EXPECT_EQ(full, install.data());
  EXPECT_EQ(CheckExistingFolder("NOSUCH", program(), &full), kMsgFolderMissing);
  // The full path is filled in even when the folder is missing, so a caller can name it in the
  // message.
  EXPECT_EQ(full, program() + "/NOSUCH");
  EXPECT_EQ(CheckExistingFolder("DAT/ISINFO.DBF", program(), &full), kMsgFolderMissing) << "a file is no folder";
  EXPECT_EQ(CheckExistingFolder("", program(), &full), kMsgFolderMissing);
}

TEST_F(CompanyCreateTest, ACompleteFolderHoldsEveryTableAndTheSettings) {
  EXPECT_TRUE(IsCompleteCompanyFolder(install.data(), program()));
  const std::string part = copyOfCompany("PART");
  EXPECT_TRUE(IsCompleteCompanyFolder(part, program()));
  // One table short of the dictionary's count is not complete.
  int removed = 0;
  // Tables go one at a time, and the check is repeated before each removal, so removing stops as
  // soon as the folder counts as incomplete. With one table more than needed, the first removal
  // changes nothing, the second tips it and removed is 2. ISINFO is spared so that the count alone
  // makes the folder fail.
  for (const auto& e : fs::directory_iterator(part)) {
    const std::string name = e.path().filename().string();
    if (name.size() > 4 && name.substr(name.size() - 4) == ".DBF" && name != "ISINFO.DBF" && IsCompleteCompanyFolder(part, program())) {
      fs::remove(e.path());
      ++removed;
    }
  }
  EXPECT_FALSE(IsCompleteCompanyFolder(part, program()));
  EXPECT_LE(removed, 2) << "the company holds the dictionary's tables and hardly more";
  const std::string noSettings = copyOfCompany("NOSET");
  // Renaming keeps the number of .DBF files the same, so only the missing ISINFO can make the
  // folder fail.
  fs::rename(noSettings + "/ISINFO.DBF", noSettings + "/XISINFO.DBF");
  EXPECT_FALSE(IsCompleteCompanyFolder(noSettings, program())) << "as many tables, but no ISINFO";
  EXPECT_FALSE(IsCompleteCompanyFolder(program() + "/NONE", program()));
}

TEST_F(CompanyCreateTest, AnExistingCompanyIsUsedAsItIsOnceYesIsTyped) {
  const std::string old = copyOfCompany("OLDCO");
  const std::string before = Slurp(old + "/GLACC.DBF");
  std::string final;
  prompts.confirm = false;
  EXPECT_FALSE(create("OLDCO", false, &final));
  prompts.confirm = true;
  ASSERT_TRUE(create("OLDCO", false, &final));
  EXPECT_EQ(final, old);
  // One question for the refused attempt and one for the accepted one; a source question would
  // have made a third entry.
  ASSERT_EQ(prompts.asked.size(), 2u);
  EXPECT_EQ(prompts.asked[0].rfind("confirm OLDCO", 0), 0u) << prompts.asked[0];
  EXPECT_EQ(prompts.asked[1], prompts.asked[0]) << "no source asked: the data are used";
  EXPECT_EQ(Slurp(old + "/GLACC.DBF"), before);
}

TEST_F(CompanyCreateTest, AnIncompleteFolderIsFilledWithoutAQuestion) {
  const std::string half = program() + "/HALF";
  fs::create_directory(half);
  // One table alone does not make the folder complete, so no confirmation is asked and creation
  // goes straight to the source.
  fs::copy_file(install.data() + "/GLACC.DBF", half + "/GLACC.DBF");
  std::string restoredArchive;
  // In place of a real restore, the hook notes which archive it was given and fills the folder
  // from the installed company. It must overwrite, because GLACC.DBF is already there and
  // copy_file would throw otherwise.
  SetCompanyRestoreHook([&](const std::string& archive, const std::string& folder) {
    restoredArchive = archive;
    for (const auto& e : fs::directory_iterator(install.data()))
      if (e.is_regular_file())
        fs::copy_file(e.path(), folder + "/" + e.path().filename().string(), fs::copy_options::overwrite_existing);
    return true;
  });
  prompts.source = 1;
  std::string final;
  ASSERT_TRUE(create("HALF", false, &final));
  EXPECT_EQ(prompts.asked, std::vector<std::string>{"source"});
  EXPECT_EQ(restoredArchive, program() + "/corvane.5");
  EXPECT_TRUE(IsCompleteCompanyFolder(final, program()));

  // A restore that leaves the folder incomplete is no company.
  SetCompanyRestoreHook([](const std::string&, const std::string&) { return true; });
  // The hook reports success but writes nothing, so the refusal shows that the folder itself is
  // checked after the restore and the hook's answer is not enough.
  EXPECT_FALSE(create("EMPTYCO", false, &final));
  EXPECT_FALSE(fs::exists(program() + "/EMPTYCO")) << "the empty folder made goes again";
}

TEST_F(CompanyCreateTest, ANewCompanyIsACopyOfAnotherWithoutItsDictionary) {
  // The source is given a dictionary, a hidden file and a subfolder first, so that their absence
  // from the new company shows they were left out of the copy.
  fs::copy_file(program() + "/DBINF.DBF", install.data() + "/DBINF.DBF", fs::copy_options::overwrite_existing);
  std::ofstream(install.data() + "/.hidden") << "x";
  fs::create_directory(install.data() + "/SUB");
  prompts.source = 2;
  prompts.copyFrom = install.data();
  std::string final;
  ASSERT_TRUE(create("newbranch", false, &final));
  // "newbranch" has 9 characters, so the folder made carries the first 8.
  EXPECT_EQ(final, program() + "/newbranc");
  EXPECT_EQ(prompts.messages, std::vector<int>{kMsgCopyDone});
  EXPECT_TRUE(IsCompleteCompanyFolder(final, program()));
  EXPECT_FALSE(fs::exists(final + "/DBINF.DBF"));
  EXPECT_FALSE(fs::exists(final + "/.hidden"));
  EXPECT_FALSE(fs::exists(final + "/SUB"));
  EXPECT_EQ(Slurp(final + "/ISINFO.DBF"), Slurp(install.data() + "/ISINFO.DBF"));
  EXPECT_FALSE(prompts.statuses.empty());
  EXPECT_EQ(prompts.statuses[0].rfind("Copying to " + final + "/", 0), 0u);

  // Cancelled at the source or the company: nothing stays.
  prompts.source = 0;
  EXPECT_FALSE(create("gone1", false, &final));
  prompts.source = 2;
  // With source 2 and no company to copy from, the cancel comes one question later than in the
  // case above.
  prompts.copyFrom.clear();
  EXPECT_FALSE(create("gone2", false, &final));
  EXPECT_FALSE(fs::exists(program() + "/gone1"));
  EXPECT_FALSE(fs::exists(program() + "/gone2"));
}

TEST_F(CompanyCreateTest, ACopyStopsAtATableAnotherProgramWrites) {
  const std::string target = copyOfCompany("TARGET");
  const std::string before = Slurp(target + "/GLACC.DBF");
  CODE4 cb{};
  code4init(&cb, nullptr, kEngineVersion, kCode4Size);
  // While this handle stays open, the copy cannot take the source's GLACC. It has to fail naming
  // the source file, and the target's GLACC must keep its bytes.
  DATA4* writer = d4open(&cb, (install.data() + "/GLACC.DBF").c_str());
  ASSERT_NE(writer, nullptr);
  std::string failed;
  EXPECT_EQ(CopyCompanyData(install.data(), target, nullptr, &failed), kMsgCopyFailed);
  EXPECT_EQ(failed, install.data() + "/GLACC.DBF");
  // Closes the writer's table; the copy at the end of this test reads the same source and would be
  // stopped again otherwise.
  code4initUndo(&cb);
  EXPECT_EQ(Slurp(target + "/GLACC.DBF"), before);
  EXPECT_EQ(CopyCompanyData(program() + "/NOWHERE", target, nullptr, &failed), kMsgCannotListSource);

  // The copy over a listed company asks for YES, then fills it.
  prompts.source = 2;
  prompts.copyFrom = install.data();
  std::string final;
  ASSERT_TRUE(create(target, true, &final));
  EXPECT_NE(prompts.asked[0].find(" replace"), std::string::npos);
}

// Needs no installation: with no hook set a conversion is reported as absent and running it gives
// -1. Setting a hook for one conversion must not make another available.
TEST(CompanyConversions, RunOnlyWhenTheMaintenanceInstalledThem) {
  for (CompanyConversion which : {CompanyConversion::kVersion10, CompanyConversion::kDos40,
                                  CompanyConversion::kStructureUpgrade}) {
    EXPECT_FALSE(HasCompanyConversion(which));
    EXPECT_EQ(RunCompanyConversion(which, "/x"), -1);
  }
  std::string seen;
  SetCompanyConversionHook(CompanyConversion::kDos40, [&](const std::string& folder) {
    seen = folder;
    return 0;
  });
  EXPECT_TRUE(HasCompanyConversion(CompanyConversion::kDos40));
  EXPECT_FALSE(HasCompanyConversion(CompanyConversion::kVersion10));
  EXPECT_EQ(RunCompanyConversion(CompanyConversion::kDos40, "/srv/co1"), 0);
  EXPECT_EQ(seen, "/srv/co1");
  // The hook refers to the local variable seen and would outlive it, so it is removed before the
  // test returns.
  SetCompanyConversionHook(CompanyConversion::kDos40, nullptr);
}

// The copy over a listed company killed at every step of its swap: the
// target opens with all its old tables or all the new ones.
TEST_F(CompanyCreateTest, ACopyKilledAnywhereLeavesTheOldTablesOrTheNew) {
  const std::string source = copyOfCompany("SOURCE");
  const std::string target = copyOfCompany("TARGET");
  // The source differs from the target in two tables.
  for (const char* table : {"GLACC.DBF", "ISTAB.DBF"}) {
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    DATA4* d = d4open(&cb, (source + "/" + table).c_str());
    ASSERT_NE(d, nullptr);
    // One blank record is enough to make the bytes of each table differ between source and target.
    // The undo below closes the table, so the change is on disk before the files are read.
    ASSERT_EQ(d4appendBlank(d), 0);
    code4initUndo(&cb);
  }
  const std::string oldA = Slurp(target + "/GLACC.DBF"), oldB = Slurp(target + "/ISTAB.DBF");
  const std::string newA = Slurp(source + "/GLACC.DBF"), newB = Slurp(source + "/ISTAB.DBF");
  ASSERT_NE(oldA, newA);

  static int steps;
  steps = 0;
  // A full copy onto a separate folder counts the steps first and leaves the target with its old
  // tables. The probe is made from the same company as the target, so both copies go through the
  // same steps.
  tables::SetReplaceTestHook([](int) { ++steps; });
  const std::string probe = copyOfCompany("PROBE");
  std::string failed;
  ASSERT_EQ(CopyCompanyData(source, probe, nullptr, &failed), 0);
  tables::SetReplaceTestHook(nullptr);
  ASSERT_GT(steps, 2);

  // The first and last steps, and those around the middle.
  for (int kill : {1, 2, steps / 2, steps / 2 + 1, steps - 1, steps}) {
    // Each round kills a child process, since the hook ends the process it runs in. With 40 steps
    // the rounds would be 1, 2, 20, 21, 39 and 40.
    pid_t pid = fork();
    if (pid == 0) {
      // Static, so that the hook can read it without capturing anything.
      static int at;
      at = kill;
      tables::SetReplaceTestHook([](int step) {
        // _exit runs no destructors or exit handlers, so the copy gets no chance to tidy up, as
        // with a real kill. A copy that reaches its end exits with 0 or 1, so 77 shows that the
        // chosen step was reached.
        if (step == at) _exit(77);
      });
      std::string f;
      _exit(CopyCompanyData(source, target, nullptr, &f) == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 77) << "step " << kill;
    // Settles the interrupted swap before any table is read; without it the folder could still be
    // caught between the two states.
    ASSERT_GE(tables::CompleteTableReplace(target), 0);
    const std::string a = Slurp(target + "/GLACC.DBF"), b = Slurp(target + "/ISTAB.DBF");
    // Both tables are judged together: one old and one new matches neither side and fails.
    const bool allOld = a == oldA && b == oldB, allNew = a == newA && b == newB;
    EXPECT_TRUE(allOld || allNew) << "killed at step " << kill;
    EXPECT_TRUE(IsCompleteCompanyFolder(target, program())) << "killed at step " << kill;
    if (allNew) {
      // Put the old tables back for the next round.
      fs::remove_all(target);
      copyOfCompany("TARGET");
    }
  }
}

// The first choice over the installation's own starting archive: a whole
// company under a neutral name, with the chart and no transactions.
TEST_F(CompanyCreateTest, TheInstalledStartingArchiveMakesAWholeNeutralCompany) {
  // Here the hook really unpacks the archive, so the test covers what the installation ships and
  // not a copy of its company.
  SetCompanyRestoreHook([](const std::string& archive, const std::string& folder) {
    backup::Run run(nullptr);
    return backup::ExtractArchive(run, archive, folder, {}) == 0;
  });
  prompts.source = 1;
  std::string final;
  ASSERT_TRUE(create("NEWCO", false, &final));
  EXPECT_TRUE(IsCompleteCompanyFolder(final, program()));
  EXPECT_EQ(CompanyNameOfFolder(final), "\xBA\xC3\xD4\xC9\xD1\xB7 \xE3\xCB\xC1\xE8 \xA8\xD3\xA1\xD1\xB4");
  CODE4 cb{};
  ASSERT_EQ(code4init(&cb, nullptr, kEngineVersion, kCode4Size), 0);
  // With autoOpen at 0 a table opens without its index file; counting records needs only the
  // table.
  cb.autoOpen = 0;
  for (const auto& [table, filled] : {std::pair{"GLACC", true}, {"ARMAS", false}, {"ARTRN", false}, {"STMAS", false}}) {
    DATA4* d = d4open(&cb, (final + "/" + table).c_str());
    ASSERT_NE(d, nullptr) << table;
    // The chart must hold at least one record and the other three tables none; the comparison
    // checks both directions, so an empty chart fails as well as a leftover customer.
    EXPECT_EQ(d4recCount(d) > 0, filled) << table;
    d4close(d);
  }
  code4initUndo(&cb);
}

}  // namespace
