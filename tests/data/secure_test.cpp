// The security tables at start-up and index rebuilds from the dictionary.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "data/secure.h"
#include "qvtable_dbinf.h"
#include "support/installation.h"

namespace {

// Runs each test on an installation of its own, with the global qv zeroed and its engine started
// anew, since qv outlives the fixture and would carry state from one test to the next. The tests
// damage or remove a file, call the code under test, and compare the index through tags().
class SecureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(install.ok());
    std::memset(static_cast<void*>(&qv), 0, sizeof qv);
    ASSERT_EQ(InitDatabase(&qv.cb4), 0);
  }
  void TearDown() override { code4initUndo(&qv.cb4); }

  // Tag names and keys of a table's production index, opened afresh.
  std::vector<std::string> tags(const std::string& folder, const char* table) {
    // A separate engine, so looking at an index leaves no table open and no error pending in
    // qv.cb4, which the tests check afterwards. With errOpen at 0 a failed open just returns null,
    // and a damaged index shows up as an empty list.
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    cb.autoOpen = 1;
    cb.errOpen = 0;
    std::vector<std::string> out;
    if (DATA4* d = d4open(&cb, (folder + "/" + table).c_str()))
      for (TAG4* t = d4tagNext(d, nullptr); t; t = d4tagNext(d, t))
        out.push_back(std::string(t4alias(t)) + "=" + t4exprSource(t));
    code4initUndo(&cb);
    return out;
  }

  qvtest::Installation install;
};

TEST_F(SecureTest, ADamagedSecurityIndexIsRebuiltAtStartUp) {
  auto before = tags(install.secure(), "SCUSER");
  ASSERT_FALSE(before.empty());
  std::ofstream(install.secure() + "/SCUSER.CDX", std::ios::trunc) << "damaged";
  EXPECT_TRUE(tags(install.secure(), "SCUSER").empty());
  EXPECT_EQ(OpenSecurityTables(), 0);
  EXPECT_EQ(tags(install.secure(), "SCUSER"), before);
  EXPECT_EQ(error4code(&qv.cb4), 0);
  EXPECT_EQ(code4data(&qv.cb4, "SCUSER"), nullptr);  // nothing left open
}

TEST_F(SecureTest, WithoutADictionaryNothingIsRebuiltAndFoldersStay) {
  std::filesystem::remove(install.secure() + "/DBINF.DBF");
  // Copies taken before the call, because both are globals that a rebuild could redirect.
  std::string data = is_path, program = prog_path;
  EXPECT_EQ(RebuildSecureIndexes(), -1);
  EXPECT_EQ(data, is_path);
  EXPECT_EQ(program, prog_path);
  EXPECT_EQ(error4code(&qv.cb4), 0);
}

TEST_F(SecureTest, TheRunningNumberIndexIsRebuiltWhenMissing) {
  auto before = tags(install.data(), "ISRUN");
  ASSERT_EQ(before.size(), 4u);
  std::filesystem::remove(install.data() + "/ISRUN.CDX");
  CheckRunningNumberIndex();
  EXPECT_EQ(tags(install.data(), "ISRUN"), before);
  EXPECT_EQ(code4data(&qv.cb4, "ISRUN"), nullptr);
}

TEST_F(SecureTest, TheDictionaryGroupsMakeTheTags) {
  // ARTRN's record lists 16 tags; a blank third key cuts the list at two.
  DATA4* dbinf = UseDBINF(qv);
  ASSERT_NE(dbinf, nullptr);
  long artrn = 0;
  // The loop runs off the end of the table, hence the d4go to the remembered record. Comparing
  // nine characters ignores trailing blanks and still tells ARTRN.DBF from ARTRNRM.DBF.
  for (int rc = d4top(dbinf); rc == 0; rc = d4skip(dbinf, 1))
    if (std::strncmp(f4str(d4fieldJ(dbinf, 1)), "ARTRN.DBF", 9) == 0) artrn = d4recNo(dbinf);
  ASSERT_GT(artrn, 0);
  ASSERT_EQ(d4go(dbinf, artrn), 0);
  auto before = tags(install.data(), "ARTRN");
  ASSERT_EQ(before.size(), 16u);
  std::filesystem::remove(install.data() + "/ARTRN.CDX");
  RebuildIndexFromDictionary(dbinf);
  EXPECT_EQ(tags(install.data(), "ARTRN"), before);

  // Groups 4 to 16 stay filled, so a result of two tags shows that the list ends at the first
  // blank key instead of skipping it.
  f4assign(d4field(dbinf, "EXP3"), "");
  ASSERT_EQ(d4write(dbinf, artrn, 0), 0);
  RebuildIndexFromDictionary(dbinf);
  auto two = tags(install.data(), "ARTRN");
  EXPECT_EQ(two, std::vector<std::string>(before.begin(), before.begin() + 2));
}

}  // namespace
