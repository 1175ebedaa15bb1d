// The command-line runner: a template and a folder of tables give an output
// file; any result other than 0 is a non-zero status with the code on
// stderr.
#include "report/rwtrun.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/xbase.h"
#include "support/tempdir.h"

namespace {

class RwtRunner : public ::testing::Test {
 protected:
  void SetUp() override {
    CODE4 cb{};
    ASSERT_EQ(code4init(&cb, nullptr, kEngineVersion, kCode4Size), 0);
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
    code4initUndo(&cb);
    std::ofstream(dir.file("R.RWT")) << "[print options]\nTop=0\nLines=2\nRight=12\n"
                                        "[master file]\nFile=ITEMS\nTag=CODE\n"
                                        "[report frame]\nHe:Items\\P\nBo:~C ~A\n[end frame]\n"
                                        "[data spec]\n~C: 2 \"\",\"CODE\",\"\",B\n~A: 6 \"999.99\",\"AMT\",\"\",C\n";
  }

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
  EXPECT_EQ(output(), "\"Items  1\"\r\n\"\",\"B2\",20.00\r\n");
  EXPECT_EQ(run({"--lines", "0", dir.file("R.RWT"), dir.path(), dir.file("OUT.TXT")}), 0);
  EXPECT_EQ(output(), "Items  1\r\nA1   1.50\r\nB2  20.00\r\nC3 300.00\r\n");
  EXPECT_EQ(run({"--sample", "--lines", "0", dir.file("R.RWT"), dir.path(), dir.file("OUT.TXT")}), 0);
  EXPECT_EQ(output(), "Items  1\r\nXX 999.99\r\nXX 999.99\r\nXX 999.99\r\n");
}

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

}  // namespace
