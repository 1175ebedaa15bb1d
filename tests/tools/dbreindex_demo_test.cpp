// dbreindex on a copy of the demonstration company whose index files were
// deleted builds them again, equal to the originals tag by tag.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "support/installation.h"
#include "tools/dbreindex/dbreindex.h"

namespace {

// For every table of the folder with a production index: each tag's name,
// key, filter and record order.
std::map<std::string, std::string> describeIndexes(const std::string& folder) {
  std::map<std::string, std::string> out;
  CODE4 cb{};
  code4init(&cb, nullptr, kEngineVersion, kCode4Size);
  cb.autoOpen = 1;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".DBF") continue;
    DATA4* d = d4open(&cb, entry.path().c_str());
    if (d == nullptr) continue;
    std::ostringstream text;
    for (TAG4* t = d4tagNext(d, nullptr); t; t = d4tagNext(d, t)) {
      text << t4alias(t) << " " << t4exprSource(t) << " " << t4filterSource(t) << ":";
      d4tagSelect(d, t);
      for (int rc = d4top(d); rc == 0; rc = d4skip(d, 1)) text << " " << d4recNo(d);
      text << "\n";
    }
    if (!text.str().empty()) out[entry.path().filename().string()] = text.str();
    d4close(d);
  }
  code4initUndo(&cb);
  return out;
}

TEST(DbreindexDemoTest, RebuildsTheDemonstrationCompanysIndexes) {
  qvtest::Installation install;
  ASSERT_TRUE(install.ok());
  auto before = describeIndexes(install.data());
  ASSERT_GT(before.size(), 40u);
  for (const auto& entry : std::filesystem::directory_iterator(install.data()))
    if (entry.path().extension() == ".CDX") std::filesystem::remove(entry.path());
  ASSERT_TRUE(describeIndexes(install.data()).empty());

  std::string folder = install.data();
  const char* argv[] = {"dbreindex", folder.c_str(), "-a"};
  std::istringstream in;
  std::ostringstream out, err;
  EXPECT_EQ(RunReindex(3, const_cast<char**>(argv), in, out, err, install.program()), 0) << err.str();
  EXPECT_EQ(describeIndexes(install.data()), before);
}

}  // namespace
