// The statement generator: columns, line computation, accumulators,
// percentages, print options, paging, titles, and whole statements written
// to text and SDF files through the report writer's scripted dialogs.
#include "ledger/glstatement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "report/rwtdialogs.h"
#include "report/rwtreport.h"
#include "statement_fixture.h"
#include "qvtable_glrep.h"
#include "qvtable_glrepit.h"
#include "qvtable_isfld.h"

namespace qvtest {
namespace {

std::string TrimRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Answers the output questions: file output, text or SDF, a given path.
class FileOutput : public RwtDialogs {
 public:
  bool AskOutput(int* choice) override {
    ++asked;
    *choice = output;
    return !cancel;
  }
  bool AskFileType(int* s) override {
    *s = sdf;
    return true;
  }
  bool AskSaveFile(std::string* p) override {
    *p = path;
    return true;
  }
  int output = 3;
  int sdf = 0;
  bool cancel = false;
  int asked = 0;
  std::string path;
};

struct StatementLine {
  const char* number;
  const char* type;
  const char* spec;
  const char* description;
  FieldValues more;
};

class GlStatementTest : public StatementFixture {
 public:
  void SetUp() override {
    StatementFixture::SetUp();
    SetReportDialogs(&dialogs);
    dialogs.path = dir.path() + "/out.txt";
    ISFLD_FLD* f = GetFldISFLD(db);
    f4assignDouble(f->num1, 20);
    f4assignDouble(f->page1, 1);
    f4assignDouble(f->page2, 9999);
    f4assignDouble(f->line, 0);
    f4assign(f->prnall, "N");
  }
  void TearDown() override {
    SetReportDialogs(nullptr);
    StatementFixture::TearDown();
  }

  // Writes a statement and its lines, and puts GLREP on it.
  void writeStatement(FieldValues header, const std::vector<StatementLine>& lines) {
    header.emplace("REPCOD", "BS");
    header.emplace("LINCOD", header["REPCOD"]);
    DATA4* rep = UseGLREP(db);
    DATA4* it = UseGLREPIT(db);
    ASSERT_NE(rep, nullptr);
    ASSERT_NE(it, nullptr);
    append(rep, header);
    for (const StatementLine& l : lines) {
      FieldValues v = l.more;
      v["LINCOD"] = header["LINCOD"];
      char number[8];
      std::snprintf(number, sizeof number, "%4s", l.number);
      v["LINNUM"] = number;
      v["LINTYP"] = l.type;
      v["SRCDAT"] = l.spec;
      v["DESCRP"] = l.description;
      v["DESCRP2"] = l.description;
      append(it, v);
    }
    SelectGLREP1(db);
    ASSERT_EQ(d4seek(rep, header["REPCOD"].c_str()), 0);
  }
  static void append(DATA4* d, const FieldValues& values) {
    d4blank(d);
    for (const auto& [name, value] : values) {
      FIELD4* f = d4field(d, name.c_str());
      ASSERT_NE(f, nullptr) << name;
      f4assign(f, value.c_str());
    }
    ASSERT_EQ(d4append(d), 0);
    d4unlock(d);
  }

  std::string run() {
    std::remove(dialogs.path.c_str());
    CGlStatement s(&db, "\1\1\1\1", "\1\1\1\1");
    s.Run();
    std::ifstream in(dialogs.path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  FileOutput dialogs;
};

// The ledger of the statement fixture as a small balance sheet with a
// hidden column feeding a formula and a percentage of the total.
TEST_F(GlStatementTest, AStatementToTextAndSdfFiles) {
  postLedger();
  setRun(5, "20260501", "20260531");
  writeStatement({{"TITLE1", "Balance sheet"},
                  {"TITLE2", "as of \\D2"},
                  {"C1_FLD", "BAL"},
                  {"C1_HD1", "Balance"},
                  {"C2_FLD", "PTD"},
                  {"C2_PRN", "N"},
                  {"C3_FLD", "C1-C2"},
                  {"C3_HD1", "Before"},
                  {"C3_HD2", "May"},
                  {"C3_PCT", "Y"},
                  {"PICT01", "(99,999.99)"}},
                 {{"10", "T", "", "ASSETS", {}},
                  {"20", "A", "1100", "Cash", {{"ACTVARA", "+"}}},
                  {"30", "A", "9999", "Nothing", {{"PRNOPT", "Z"}}},
                  {"40", "A", "1200", "Stock", {{"ACTVARA", "+"}}},
                  {"50", "-", "", "", {}},
                  {"60", "V", "A", "Total", {{"ACTVARP", "+"}}},
                  {"70", "=", "", "", {}},
                  {"80", "N", "2.5", "Constant", {{"PRNOPT", "C"}}}});
  const std::string text = run();
  EXPECT_EQ(dialogs.asked, 1);
  // 20 for the description, 11 + 2 per amount column, 8 + 2 for the
  // percentage: 56; the page label is Thai for a Thai user.
  const std::string expected =
      "                      Balance sheet            \xCB\xB9\xE9\xD2 :  1\n"
      "                     as of 31/05/26\n"
      "--------------------------------------------------------\n"
      "                          Balance       Before        % \n"
      "                                           May          \n"
      "ASSETS              \n"
      "Cash                    2,415.00     2,395.00    100.00 \n"
      "Stock                       0.00         0.00      0.00 \n"
      "                      -----------  -----------  --------\n"
      "Total                   2,415.00     2,395.00    100.00 \n"
      "                      ===========  ===========  ========\n"
      "                            2.50         2.50      0.10 \n"
      "\f";
  EXPECT_EQ(text, expected);

  dialogs.sdf = 1;
  const std::string sdf = run();
  const std::string expectedSdf =
      "\"                      Balance sheet            \xCB\xB9\xE9\xD2 :  1\"\n"
      "\"                     as of 31/05/26\"\n"
      "\"--------------------------------------------------------\"\n"
      "\"\",\"Balance\",\"Before\",\"% \"\n"
      "\"\",\"\",\"May\",\"\"\n"
      "\"ASSETS\"\n"
      "\"Cash\",2415.00,2395.00,100.00\n"
      "\"Stock\",0.00,0.00,0.00\n"
      "\"\",\"-----------\",\"-----------\",\"--------\"\n"
      "\"Total\",2415.00,2395.00,100.00\n"
      "\"\",\"===========\",\"===========\",\"========\"\n"
      "\"                          Constant\",2.50,2.50,0.10\n"
      "\f";
  EXPECT_EQ(sdf, expectedSdf);

  // A statement whose first column is blank asks nothing and writes nothing.
  DATA4* rep = db.GLREP_data;
  f4assign(d4field(rep, "C1_FLD"), "");
  dialogs.asked = 0;
  EXPECT_EQ(run(), "");
  EXPECT_EQ(dialogs.asked, 0);
}

// Nothing reversed, a constant of less than a satang below zero and a
// percentage of them: zero in text and SDF output, never "-0.00".
TEST_F(GlStatementTest, ZeroIsNeverPrintedWithASign) {
  postLedger();
  setRun(5, "20260501", "20260531");
  writeStatement({{"TITLE1", "Signs"},
                  {"C1_FLD", "BAL"},
                  {"C1_HD1", "Balance"},
                  {"C1_PCT", "Y"}},
                 {{"10", "A", "1100", "Cash", {{"ACTVARP", "+"}}},
                  {"20", "A", "9999", "Nothing reversed", {{"REVSIGN", "~"}}},
                  {"30", "N", "-0.001", "Below a satang", {}},
                  {"40", "V", "A", "Nothing held", {{"REVSIGN", "~"}}}});
  for (int sdf : {0, 1}) {
    SCOPED_TRACE(sdf);
    dialogs.sdf = sdf;
    const std::string out = run();
    EXPECT_EQ(out.find("-0.0"), std::string::npos) << out;
    EXPECT_EQ(out.find("(0.0"), std::string::npos) << out;
    for (const char* line : {"Nothing reversed", "Below a satang", "Nothing held"})
      EXPECT_NE(out.find(line), std::string::npos) << line;
  }
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::string line;
  for (char c : text) {
    if (c == '\n') {
      out.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  if (!line.empty()) out.push_back(line);
  return out;
}

// Runs of blanks as one, none at the ends.
std::string Squeezed(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += c;
  }
  return TrimRight(out);
}

TEST_F(GlStatementTest, AccumulatorsRoundingAndPrintOptions) {
  postLedger();
  setRun(5, "20260501", "20260531");
  writeStatement({{"C1_FLD", "BAL"}, {"C2_FLD", "C1/4"}, {"PICT01", "(999,999)"}, {"C1_PCT", "Y"}},
                 {{"10", "A", "1110", "up", {}},
                  {"20", "A", "1110", "down", {{"REVSIGN", "~"}}},
                  {"30", "N", "10", "ten", {{"ACTVARA", "+"}, {"ACTVARB", "+"}, {"ACTVARC", "+"}, {"ACTVARD", "+"}, {"ACTVARE", "+"}}},
                  {"40", "N", "4", "four", {{"ACTVARA", "-"}, {"ACTVARB", "*"}, {"ACTVARC", "/"}, {"ACTVARD", "<"}, {"ACTVARE", ">"}}},
                  {"50", "V", "A", "A", {}},
                  {"51", "V", "B", "B", {}},
                  {"52", "V", "C", "C", {}},
                  {"53", "V", "D", "D", {}},
                  {"54", "V", "E", "E", {}},
                  {"60", "N", "0", "zero", {{"ACTVARC", "/"}}},
                  {"61", "V", "c", "C again", {}},
                  {"70", "N", "7", "hidden", {{"PRNOPT", "N"}}},
                  {"71", "N", "0", "blank", {{"PRNOPT", "Z"}}},
                  {"72", "A", "9999", "no account", {}},
                  {"73", "T", "", "text", {{"PRNOPT", "N"}}}});
  // Zero-line option: each line's own print option, every line, or only
  // amount lines with a figure.
  struct Case {
    const char* option;
    std::vector<std::string> shown;
  } cases[] = {
      {"N", {"up", "down", "ten", "four", "A", "B", "C", "D", "E", "zero", "C again", "no account"}},
      {"Y", {"up", "down", "ten", "four", "A", "B", "C", "D", "E", "zero", "C again", "hidden", "blank", "no account", "text"}},
      {"0", {"up", "down", "ten", "four", "A", "B", "C", "D", "E", "zero", "hidden", "blank", "text"}},
  };
  for (const Case& c : cases) {
    f4assign(GetFldISFLD(db)->prnall, c.option);
    std::vector<std::string> shown;
    std::vector<std::string> lines = Lines(run());
    // A rule, no titles, no headings: the lines follow the rule.
    ASSERT_GE(lines.size(), 2u);
    for (size_t i = 1; i + 1 < lines.size(); ++i) shown.push_back(TrimRight(lines[i].substr(0, 20)));
    EXPECT_EQ(shown, c.shown) << c.option;
    if (std::string(c.option) != "N") continue;
    // BAL 1410 and 1410 / 4 = 352.5, half away from zero at no decimals;
    // the accumulators: 10 - 4, 10 * 4, 10 / 4, the smaller, the larger;
    // '/' by 0 gives 0. The base row stays 0: every percentage is 0.
    // N lines fill every column; V lines evaluate the formula over the
    // accumulator's copy (6 / 4 = 1.5 printed as 2).
    const char* figures[] = {"1,410 0.00 353", "(1,410) 0.00 (353)", "10 0.00 10", "4 0.00 4",
                             "6 0.00 2",       "40 0.00 10",         "3 0.00 1",   "4 0.00 1",
                             "10 0.00 3",      "0 0.00 0",           "0 0.00 0"};
    for (size_t i = 0; i < std::size(figures); ++i)
      EXPECT_EQ(Squeezed(lines[i + 1].substr(20)), figures[i]) << lines[i + 1];
  }
}

TEST_F(GlStatementTest, PagesMarginsAndTitleMacros) {
  postLedger();
  setRun(5, "20260501", "20260531", "*");
  std::vector<StatementLine> lines;
  for (int i = 1; i <= 9; ++i) {
    static char numbers[9][4], names[9][8];
    std::snprintf(numbers[i - 1], 4, "%d", i * 10);
    std::snprintf(names[i - 1], 8, "line %d", i);
    lines.push_back({numbers[i - 1], "N", "1", names[i - 1], {}});
  }
  lines.push_back({"95", "F", "", "", {}});
  lines.push_back({"96", "N", "2", "after F", {}});
  writeStatement({{"C1_FLD", "PD. 1"}, {"TITLE1", "\\dept \\Name"}, {"OPTIONS", "LEFT=2 top=1 Lines=6"}}, lines);
  std::string text = run();
  // Page 1: top line, title, rule, then 3 lines; 6 lines a page.
  std::vector<std::string> all = Lines(text);
  ASSERT_GE(all.size(), 6u);
  EXPECT_EQ(all[0], "");
  EXPECT_NE(all[1].find("*   "), std::string::npos) << all[1];
  EXPECT_EQ(all[2].substr(0, 3), "  -");
  EXPECT_EQ(all[3].substr(0, 8), "  line 1");
  // Pages 2 and 3 only: numbered 2 and 3.
  ISFLD_FLD* f = GetFldISFLD(db);
  f4assignDouble(f->page1, 2);
  f4assignDouble(f->page2, 3);
  text = run();
  all = Lines(text);
  ASSERT_GE(all.size(), 6u);
  // Page 1's form feed is dropped with it.
  EXPECT_EQ(all[0], "");
  EXPECT_NE(all[1].find(":  2"), std::string::npos) << all[1];
  EXPECT_EQ(all[3].substr(0, 8), "  line 4");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\f'), 2);
  EXPECT_NE(text.find(":  3"), std::string::npos);
  EXPECT_EQ(text.find("line 1"), std::string::npos);
  EXPECT_NE(text.find("line 7"), std::string::npos);
  EXPECT_EQ(text.find("after F"), std::string::npos);
  EXPECT_EQ(text.find(":  4"), std::string::npos);

  CGlStatement s(&db, "\1\1\1\1", "\1\1\1\1");
  s.ReadOptions("LEFT=5 top=2 lines=60");
  EXPECT_EQ(s.LeftMargin(), 5);
  EXPECT_EQ(s.TopMargin(), 2);
  EXPECT_EQ(s.PageLines(), 60);
  f4assign(f->dep1, "*");
  EXPECT_EQ(s.ExpandTitle("[\\DEPT]"), "[*   ]");
  f4assign(f->dep1, "XYZ");
  EXPECT_EQ(s.ExpandTitle("[\\dep] \\x"), "[XYZ ] \\x");
}

}  // namespace
}  // namespace qvtest
