// Copies of data-folder files: the bytes as they are, a complete copy or
// none (the old target kept) when the source is missing or a write fails;
// and string resources by id.
#include "forms/datafiles.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/messages.h"
#include "base/resources.h"
#include "base/textutil.h"
#include "support/boxes.h"
#include "support/files.h"
#include "support/processes.h"
#include "support/tempdir.h"

namespace {

namespace fs = std::filesystem;

// Each test gets a fresh fixture, so the folder listing and the recorded message numbers start
// anew and can be compared exactly.
class CopyDataFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetMessagePresenter(&boxes);
    SetLanguageDir(QV_SOURCE_DIR "/resources/lang/ENG");
  }
  void TearDown() override {
    // Fixture members are destroyed after TearDown, so the global presenter is cleared here while
    // boxes still exists; otherwise it would be left pointing at a dead object.
    SetMessagePresenter(nullptr);
    SetLanguageDir(nullptr);
  }
  // Directory iteration has no defined order, so the names are sorted to compare with a fixed
  // list. Comparing the whole folder also exposes a stray partial or temporary file.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  qvtest::TempDir dir;
  qvtest::ScriptedBoxes boxes;
};

TEST_F(CopyDataFileTest, CopiesEveryByteOverTheOldTarget) {
  // The explicit length carries the string past its embedded zero: 16 written characters plus the
  // literal's closing zero make 17.
  std::string bytes("line 1\r\n\0\x1A\xFF tail", 17);
  // As 7 is odd, i * 7 cut to a char takes all 256 byte values in every 256 steps.
  for (int i = 0; i < 20000; ++i) bytes += static_cast<char>(i * 7);
  // The empty second round proves that an empty source empties the target and is not treated as a
  // failure.
  for (const std::string& content : {bytes, std::string()}) {
    qvtest::WriteFile(dir.file("SRC.RR1"), content);
    qvtest::WriteFile(dir.file("DOC.RF1"), "the old form");
    EXPECT_EQ(CopyDataFileMsg(dir.file("DOC.RF1").c_str(), dir.file("SRC.RR1").c_str()), 0);
    EXPECT_EQ(qvtest::ReadFile(dir.file("DOC.RF1")), content);
    EXPECT_EQ(Files(), (std::vector<std::string>{"DOC.RF1", "SRC.RR1"}));
  }
  EXPECT_TRUE(boxes.numbers.empty());
}

TEST_F(CopyDataFileTest, AMissingSourceLeavesTheTargetAndSaysSoUnlessQuiet) {
  qvtest::WriteFile(dir.file("DOC.RF1"), "the old form");
  const std::string missing = dir.file("NONE.RR1");
  EXPECT_EQ(CopyDataFileQuiet(dir.file("DOC.RF1").c_str(), missing.c_str()), -1);
  EXPECT_TRUE(boxes.numbers.empty());
  EXPECT_EQ(CopyDataFileMsg(dir.file("DOC.RF1").c_str(), missing.c_str()), -1);
  // The quiet call above recorded nothing, so this single 5001 comes from the Msg variant.
  EXPECT_EQ(boxes.numbers, std::vector<int>{5001});
  EXPECT_EQ(qvtest::ReadFile(dir.file("DOC.RF1")), "the old form");
  EXPECT_EQ(Files(), std::vector<std::string>{"DOC.RF1"});
  // No target is made from a missing source either.
  EXPECT_EQ(CopyDataFileQuiet(dir.file("NEW.RF2").c_str(), missing.c_str()), -1);
  EXPECT_FALSE(fs::exists(dir.file("NEW.RF2")));
}

TEST_F(CopyDataFileTest, ATargetThatCannotBeMadeFailsSilently) {
  qvtest::WriteFile(dir.file("SRC.RR1"), "form");
  EXPECT_EQ(CopyDataFileMsg(dir.file("no/such/DOC.RF1").c_str(), dir.file("SRC.RR1").c_str()), -1);
  EXPECT_TRUE(boxes.numbers.empty());
}

TEST_F(CopyDataFileTest, AWriteThatFailsMidwayKeepsTheOldTarget) {
  qvtest::WriteFile(dir.file("SRC.RR1"), std::string(300000, 'x'));
  qvtest::WriteFile(dir.file("DOC.RF1"), "the old form");
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  // A child whose files may not grow past 100 kB: the third block's write fails.
  auto children = qvtest::ForkWaiting(go, 1, [&](int) {
    // By default SIGXFSZ ends the process; ignored, it lets the oversized write return an error
    // that the copy can handle. Limit and signal setting stay in the child.
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{100000, 100000};
    setrlimit(RLIMIT_FSIZE, &limit);
    // The expected -1 becomes exit value 0, and any other result becomes 3.
    return CopyDataFileQuiet(dir.file("DOC.RF1").c_str(), dir.file("SRC.RR1").c_str()) == -1 ? 0 : 3;
  });
  qvtest::ReleaseAndWait(go, children);
  EXPECT_EQ(qvtest::ReadFile(dir.file("DOC.RF1")), "the old form");
  EXPECT_EQ(Files(), (std::vector<std::string>{"DOC.RF1", "SRC.RR1"}));
}

TEST(GetResourceString, GivesTheStringOrTheFixedTextOfAMissingId) {
  ResourceSet set;
  set.Parse(ResourceKind::Strings, "28456 \"Test print 1 page\"\n", "strings.txt");
  SetActiveResources(&set);
  // The pointer is kept uncopied on purpose, to show below that its text lasts only until the next
  // call.
  const char* first = GetResourceString(28456);
  EXPECT_STREQ(first, "Test print 1 page");
  EXPECT_STREQ(GetResourceString(4711), "String table ID 4711 not founded");
  // One text of the routine's: the second call overwrote the first.
  EXPECT_STREQ(first, "String table ID 4711 not founded");
  // The set is local to this test, so it is deactivated before it goes out of scope.
  SetActiveResources(nullptr);
}

}  // namespace
