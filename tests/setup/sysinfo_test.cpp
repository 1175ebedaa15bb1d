// The writing patterns of code pictures and the system information values.
#include "setup/sysinfo.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/tempdir.h"

namespace {

// Checks plain text helpers: a code picture turned into a pattern of dots and punctuation, and the
// texts for access level, ledger link and file date. In a picture, trailing blanks drop out while
// inner ones become dots, so "AA 99" gives five dots.
TEST(CodeWritingPattern, LettersAndDigitsBecomeDotsPunctuationStays) {
  struct Case {
    const char* picture;
    const char* pattern;
  } cases[] = {
      {"99-999", "..-..."},   {"9999-99", "....-.."}, {"!!-999/X", "..-.../."},
      {"99.99   ", "....."}, {"", ""},              {"AA 99", "....."},
  };
  for (const auto& c : cases) EXPECT_EQ(CodeWritingPattern(c.picture), c.pattern) << c.picture;
}

TEST(SystemInformation, LevelLinkAndProgramDate) {
  EXPECT_EQ(AccessLevelText(5, true, " (checked)", " (all rights)"), "5 (checked)");
  EXPECT_EQ(AccessLevelText(9, false, " (checked)", " (all rights)"), "9 (all rights)");
  EXPECT_EQ(LinkGlText(true, true), "Y,PERPETUAL");
  EXPECT_EQ(LinkGlText(false, false), "N,PERIODIC");

  qvtest::TempDir dir;
  const std::string file = dir.file("qvmain");
  std::ofstream(file) << "x";
  const auto when = std::filesystem::file_time_type::clock::now();
  std::filesystem::last_write_time(file, when);
  // The stamp is the present time, so only the shape of the date is checked; a missing file gives
  // an empty text.
  const std::string text = FileDateText(file);
  ASSERT_EQ(text.size(), 10u);
  EXPECT_EQ(text[2], '/');
  EXPECT_EQ(text[5], '/');
  EXPECT_EQ(FileDateText(dir.file("missing")), "");
}

}  // namespace
