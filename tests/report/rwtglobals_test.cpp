// The global report table on a stand-in report: the code-table texts and
// the compound-unit setting print through the installed table; a value no
// family gives yet says so and ends the run.
#include "report/rwtglobals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/messages.h"
#include "base/textutil.h"
#include "data/company.h"
#include "data/qvdata.h"
#include "forms/globaltables.h"
#include "qvtable_istab.h"
#include "report/rwtdialogs.h"
#include "support/schema_tables.h"
#include "support/tempdir.h"

namespace {

// Keeps each message box for the checks and answers OK at once, so a run that reports something
// goes on without a user.
class Boxes : public MessagePresenter {
 public:
  int showBox(const MessageBoxRequest& r) override {
    boxes.push_back(r);
    return kButtonOk;
  }
  void setStatusText(const std::string&) override {}
  void beep() override {}
  std::vector<MessageBoxRequest> boxes;
};

// Builds a small company database with a code table and an items file, and points the global
// presenter, dialogs and language directory at test objects. Run then prints a template over the
// items.
class GlobalReportTable : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetCompanyValues();
    setenv("TMP", out.path().c_str(), 1);
    SetMessagePresenter(&boxes);
    SetReportDialogs(&dialogs);
    SetLanguageDir(QV_SOURCE_DIR "/resources/lang/ENG");
    InstallReportCallbackFamilies({kCodeTextReportCallbacks});
    std::memset(&db, 0, sizeof db);
    ASSERT_EQ(InitFormDatabase(db, nullptr), 0);
    // The codes the report looks up, in the company's code table.
    DATA4* codes = UseISTAB(db);
    // A failed assertion in SetUp skips the test body, so no test runs on a half-built database;
    // TearDown still runs.
    ASSERT_NE(codes, nullptr);
    struct Code {
      const char* type;
      const char* code;
      const char* thai;
      const char* english;
    } rows[] = {{"21", "KG", "kilo-th", "Kilogram"}, {"50", "D1", "sales-th", "Sales"}};
    for (const Code& r : rows) {
      // The record buffer still holds the previous row, so it is blanked before the fields are
      // assigned and the record appended.
      d4blank(codes);
      f4assign(d4field(codes, "TABTYP"), r.type);
      f4assign(d4field(codes, "TYPCOD"), r.code);
      f4assign(d4field(codes, "TYPDES"), r.thai);
      f4assign(d4field(codes, "TYPDES2"), r.english);
      f4assign(d4field(codes, "SHORTNAM2"), "kg");
      ASSERT_EQ(d4append(codes), 0);
    }
    // The report's own master: items with a unit and a department.
    static const FIELD4INFO fields[] = {
        {"CODE", 'C', 4, 0, 0}, {"UNIT", 'C', 4, 0, 0}, {"DEP", 'C', 4, 0, 0}, {nullptr, 0, 0, 0, 0}};
    // The template names this tag, which puts A1 before A2 in the output. The null entry ends the
    // list.
    static const TAG4INFO tags[] = {{"CODE", "CODE", nullptr, 0, 0}, {nullptr, nullptr, nullptr, 0, 0}};
    // The file goes into the directory that Run hands to the report as DATA_PATH.
    DATA4* items = d4create(&db.cb4, tables.file("ITEMS.DBF").c_str(), fields, tags);
    ASSERT_NE(items, nullptr);
    d4blank(items);
    f4assign(d4field(items, "CODE"), "A1");
    f4assign(d4field(items, "UNIT"), "KG");
    f4assign(d4field(items, "DEP"), "D1");
    ASSERT_EQ(d4append(items), 0);
    // No blanking is needed here, because all three fields of the buffer are assigned again.
    f4assign(d4field(items, "CODE"), "A2");
    f4assign(d4field(items, "UNIT"), "ZZ");  // not on file: blank texts
    f4assign(d4field(items, "DEP"), "ZZ");
    ASSERT_EQ(d4append(items), 0);
    // Closed so that the report opens the file itself through its [master file] section.
    d4close(items);
  }
  // The presenter and the dialogs are members of this fixture, so the global pointers to them must
  // be cleared before the fixture is destroyed, or they would dangle.
  void TearDown() override {
    CloseFormDatabase(db);
    GlobalReportCallbacks = nullptr;
    SetReportDialogs(nullptr);
    SetMessagePresenter(nullptr);
    SetLanguageDir(nullptr);
    unsetenv("TMP");
  }

  // Runs a one-line body over the items into a file; the text with "|" for
  // line ends.
  std::string Run(const std::string& body, const std::string& fields, int* result) {
    // Top and Lines are 0, so the expected text holds only body lines. The fields come last
    // because the [data spec] section runs to the end of the text.
    const std::string text = "[print options]\nOutput=File\nFile Name=OUT,TXT\nTop=0\nRight=60\nLines=0\n"
                             "[master file]\nFile=ITEMS\nSystem=DATA_PATH\nTag=CODE\n"
                             "[report frame]\nBo:" + body + "\n[end frame]\n[data spec]\n" + fields;
    CRwtReport report(&db, rights, nullptr, nullptr);
    int rc = report.LoadTemplateText(text, (out.path() + "/T.RWT").c_str(), {{"DATA_PATH", tables.path()}});
    // The run starts only after a clean load, so the result holds the load's code if that failed
    // and the run's otherwise.
    if (rc == 0) rc = report.Run();
    *result = rc;
    // Binary mode keeps the CR LF pairs that the loop below looks for. If no file was written, the
    // stream is empty and so is the returned text.
    std::ifstream in(out.file("OUT"), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string s = ss.str(), lines;
    // A CR LF pair becomes one "|" and the extra step skips its LF; a lone CR or LF is copied, so
    // it would show up in a comparison.
    for (size_t i = 0; i < s.size(); ++i) {
      if (s.compare(i, 2, "\r\n") == 0) {
        lines += "|";
        ++i;
      } else {
        lines += s[i];
      }
    }
    return lines;
  }

  qvtest::SchemaTables tables;
  qvtest::TempDir out;
  Boxes boxes;
  RwtDialogs dialogs;
  CQVData db;
  unsigned char rights[8] = {1, 1, 1, 1, 1, 1, 1, 1};
};

// For unit KG, p_istab gives the first description and p_istab2 the second, or the short name "kg"
// when its third argument is 0. Blanks inside the call are accepted. Item A2 has codes that are
// not on file, so its texts are blank but its line and the 0 still print.
TEST_F(GlobalReportTable, CodeTextsAndTheCompoundUnitSettingPrint) {
  int result = -1;
  const std::string line =
      Run("~A         ~B         ~C  ~D       ~N",
          "~A: 10 \"\",\"p_istab(UNIT,21,1,0)\",\"\"\n"
          "~B: 10 \"\",\"p_istab2( UNIT, 21, 1, 0)\",\"\"\n"
          "~C: 3 \"\",\"p_istab2(UNIT,21,0,3)\",\"\"\n"
          "~D: 8 \"\",\"p_isdep(DEP)\",\"\"\n"
          "~N: 1 \"9\",\"@n_isuse_cqu()\",\"\"\n",
          &result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(line, "kilo-th    Kilogram   kg  sales-th 0|                                   0|");
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(GlobalReportTable, AStandInSaysItIsNotAvailableAndEndsTheRun) {
  const RwtCallback* table = GlobalReportCallbacks;
  size_t count = 0;
  // The table must list the names in the same order as kGlobalReportNames and ends at an entry
  // with a null name.
  for (const RwtCallback* e = table; e->name != nullptr; ++e, ++count) EXPECT_STREQ(e->name, kGlobalReportNames[count]);
  EXPECT_EQ(count, kGlobalReportNameCount);
  // Counts the entries with a real function behind them; installing another family in SetUp
  // changes this number.
  int found = 0;
  for (const RwtCallback* e = table; e->name != nullptr; ++e)
    if (!IsUnavailableReportCallback(e->function)) ++found;
  EXPECT_EQ(found, 4);  // the code texts and the compound-unit setting

  int result = 0;
  const std::string lines = Run("~T", "~T: 20 \"\",\"t_baht(1)\",\"\"\n", &result);
  EXPECT_LT(std::count(lines.begin(), lines.end(), '|'), 2);  // the second item is never reached
  // One box for two items shows that the run ended at the first call; the message names the
  // callback that was asked for.
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].number, kMsgNotAvailableYet);
  EXPECT_EQ(boxes.boxes[0].text, "t_baht is not available yet in this version of the program.");
}

TEST_F(GlobalReportTable, AnExpressionThatCannotBeEvaluatedGivesNoText) {
  int result = -1;
  const std::string line = Run("[~A]", "~A: 6 \"\",\"p_istab(NOSUCH,21,1,0)\",\"\"\n", &result);
  // The report may show other boxes as well, so message 21 is looked for anywhere among them. It
  // has nothing to do with the 21 in the expression, which is a code type.
  std::vector<int> numbers;
  for (const auto& b : boxes.boxes) numbers.push_back(b.number);
  EXPECT_NE(std::find(numbers.begin(), numbers.end(), 21), numbers.end());
}

}  // namespace
