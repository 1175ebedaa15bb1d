// The data-access source generator: the files it writes for small tables
// (compared with reviewed copies, then compiled and run against the engine),
// its console texts and the edge cases of its command line.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/engine_fixture.h"
#include "support/files.h"
#include "support/oracle.h"
#include "tools/dbfgen/dbfgen.h"

using qvtest::ReadFile;
using qvtest::WriteFile;

namespace {

using qvtest::EngineTest;
using qvtest::TempDir;

bool Exists(const std::string& path) { return std::filesystem::exists(path); }

std::string Golden(const std::string& name) { return std::string(QV_SOURCE_DIR) + "/tests/tools/golden/" + name; }

class DbfGenTest : public EngineTest {
 protected:
  void TearDown() override {
    unsetenv("SYSTEM");
    EngineTest::TearDown();
  }

  // Fields CUSCOD C 10 and AMOUNT N 12 2; tags <T>1, <T>2 (unique,
  // descending) and <T>4, so that tag 3 is missing.
  void MakeIndexed(const std::string& table, const std::string& fileName) {
    static const FIELD4INFO fields[] = {{"CUSCOD", 'C', 10, 0, 0}, {"AMOUNT", 'N', 12, 2, 0}, {nullptr, 0, 0, 0, 0}};
    std::string t1 = table + "1", t2 = table + "2", t4 = table + "4";
    // Tag 1's filter is longer than the header shows, with a blank where it is cut.
    std::string longFilter = "AMOUNT > 0";
    while (longFilter.size() < 90) longFilter += " .AND. AMOUNT < 99";
    longFilter += " .AND. AMOUNT <";
    longFilter += std::string(124 - longFilter.size(), ' ') + "99";
    longFilter += " .AND. CUSCOD > \"A\"";
    const TAG4INFO tags[] = {{t1.c_str(), "CUSCOD  ", longFilter.c_str(), 0, 0},
                             {t2.c_str(), "STR(AMOUNT,12,2)+CUSCOD", "AMOUNT > 0", r4unique, r4descending},
                             {t4.c_str(), "AMOUNT", nullptr, 0, 0},
                             {nullptr, nullptr, nullptr, 0, 0}};
    DATA4* data = d4create(&cb, dir.file(fileName).c_str(), fields, tags);
    ASSERT_NE(data, nullptr) << "creating " << fileName << ": " << testing::PrintToString(qvtest::reportedErrors());
    d4close(data);
  }

  void MakeUnindexed(const std::string& fileName) {
    static const FIELD4INFO fields[] = {{"NAME", 'C', 20, 0, 0}, {"RATE", 'F', 10, 4, 0}, {"BORN", 'D', 8, 0, 0},
                                        {"PAID", 'L', 1, 0, 0},  {nullptr, 0, 0, 0, 0}};
    DATA4* data = d4create(&cb, dir.file(fileName).c_str(), fields, nullptr);
    ASSERT_NE(data, nullptr) << "creating " << fileName << ": " << testing::PrintToString(qvtest::reportedErrors());
    d4close(data);
  }

  struct Run {
    int status;
    std::string console;
  };

  // One run of the program with these arguments, its files going to out.
  Run Generate(std::vector<std::string> args, const std::string& outputFolder = {}) {
    args.insert(args.begin(), "dbfgen");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::ostringstream console;
    int status = RunDbfGen(static_cast<int>(args.size()), argv.data(), console,
                           outputFolder.empty() ? out.path() : outputFolder);
    return {status, console.str()};
  }

  std::string Output(const std::string& name) const { return ReadFile(out.file(name)); }

  std::string Created(const std::string& stem) const {
    return "File \"" + stem + ".cpp\" has been create.\nFile \"" + stem + ".h\" has been create.\n";
  }

  TempDir out;
};

// The files for an indexed table and one without index, as reviewed.
TEST_F(DbfGenTest, WritesTheReviewedFiles) {
  MakeIndexed("ARMAS", "ARMAS.DBF");
  MakeUnindexed("NOIDX.DBF");

  Run run = Generate({dir.path() + "/*.dbf"});

  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.console, "Search : " + dir.path() + "/*.dbf\n\n" + Created("armas") + Created("noidx"));
  for (const char* name : {"armas.cpp", "armas.h", "noidx.cpp", "noidx.h"}) {
    std::string expected = ReadFile(Golden(name));
    std::string actual = Output(name);
    if (actual != expected) {
      // Kept for a reviewer to diff against the reviewed copy.
      std::string kept = std::string(QV_BINARY_DIR) + "/dbfgen-actual";
      std::filesystem::create_directories(kept);
      WriteFile(kept + "/" + name, actual);
      ADD_FAILURE() << name << " differs from " << Golden(name) << "; this run's copy is in " << kept;
    }
  }
  // The tag after the gap is not seen.
  EXPECT_EQ(Output("armas.h").find("ARMAS4"), std::string::npos);
}

// The generated files compile with the compiler of the build, and the
// accessors work on the engine: in a release build and in a checking build.
TEST_F(DbfGenTest, GeneratedFilesCompileAndWork) {
  MakeIndexed("ARMAS", "ARMAS.DBF");
  MakeUnindexed("NOIDX.DBF");
  // ARMAS2 counts as added later.
  const std::vector<std::string> later = TagsAddedLater();
  SetTagsAddedLater({"ARMAS2"});
  const int generated = Generate({dir.path() + "/*.DBF"}).status;
  SetTagsAddedLater(later);
  ASSERT_EQ(generated, 0);
  // The same table in another folder, its index built before ARMAS2.
  TempDir older;
  {
    static const FIELD4INFO fields[] = {{"CUSCOD", 'C', 10, 0, 0}, {"AMOUNT", 'N', 12, 2, 0}, {nullptr, 0, 0, 0, 0}};
    const TAG4INFO tags[] = {{"ARMAS1", "CUSCOD", nullptr, 0, 0}, {nullptr, nullptr, nullptr, 0, 0}};
    DATA4* data = d4create(&cb, older.file("ARMAS.DBF").c_str(), fields, tags);
    ASSERT_NE(data, nullptr);
    d4close(data);
  }

  WriteFile(out.file("stdafx.h"), "#pragma once\n");
  WriteFile(out.file("crtdbg.h"), "#pragma once\n#include <cassert>\n#define _ASSERT(e) assert(e)\n");
  WriteFile(out.file("qvdef.h"),
            "#pragma once\n#include \"engine/xbase.h\"\n"
            "struct CQVData { const char* moduleCode; CODE4 cb4; DATA4* ARMAS_data; DATA4* NOIDX_data; };\n"
            "extern char is_path[];\n"
            "DATA4* OpenDbf(CODE4* cb4, const char* folder, const char* table, const char* index);\n"
            "int InitFld(DATA4* d, FIELD4** fld);\n");
  WriteFile(out.file("driver.cpp"), R"(#include <cstdio>
#include <string>
#include "stdafx.h"
#include "qvdef.h"
#include "armas.h"
#include "noidx.h"

char is_path[260];

DATA4* OpenDbf(CODE4* cb4, const char* folder, const char* table, const char* index) {
  std::string path = std::string(folder) + "/" + table;
  DATA4* d = d4open(cb4, path.c_str());
  if (d != 0 && index != 0 && !cb4->autoOpen) i4open(d, path.c_str());
  return d;
}

int InitFld(DATA4* d, FIELD4** fld) {
  int n = d4numFields(d);
  for (int j = 1; j <= n; ++j) fld[j - 1] = d4fieldJ(d, j);
  return n;
}

#define CHECK(c) do { if (!(c)) { std::printf("failed: %s\n", #c); return 1; } } while (0)

int main(int, char** argv) {
  std::snprintf(is_path, sizeof is_path, "%s", argv[1]);
  CQVData qv{};
  CHECK(code4init(&qv.cb4, 0, kEngineVersion, kCode4Size) == 0);
  qv.cb4.autoOpen = 1;
  static_assert(sizeof(ARMAS_FLD) == 2 * sizeof(FIELD4*));
  static_assert(sizeof(ARMAS_TAG) == 2 * sizeof(TAG4*));
  static_assert(sizeof(NOIDX_FLD) == 4 * sizeof(FIELD4*));

  DATA4* d = UseARMAS(qv);
  CHECK(d != 0 && qv.ARMAS_data == d && UseARMAS(qv) == d);
  CHECK(GetFldARMAS(qv)->cuscod == d4field(d, "CUSCOD"));
  CHECK(GetFldARMAS(qv)->amount == d4field(d, "AMOUNT"));
  CHECK(GetTagARMAS(qv)->tag1 == d4tag(d, "ARMAS1") && GetTagARMAS(qv)->tag2 == d4tag(d, "ARMAS2"));
  CHECK(d4tagSelected(d) == GetTagARMAS(qv)->tag1);
  CHECK(SelectARMAS2(qv) == d && d4tagSelected(d) == GetTagARMAS(qv)->tag2);

  CloseARMAS(qv);
  CHECK(qv.ARMAS_data == 0 && code4data(&qv.cb4, "ARMAS") == 0);
#ifndef _DEBUG
  CHECK(GetFldARMAS(qv) == 0 && GetTagARMAS(qv) == 0);
#endif
  CloseARMAS(qv);
  d = SelectARMAS1(qv);
  CHECK(d != 0 && qv.ARMAS_data == d && d4tagSelected(d) == GetTagARMAS(qv)->tag1);

  DATA4* n = UseNOIDX(qv);
  CHECK(n != 0 && n->pTag == 0 && d4tagDefault(n) == 0);
  CHECK(GetFldNOIDX(qv)->name == d4field(n, "NAME") && GetFldNOIDX(qv)->paid == d4field(n, "PAID"));
  CloseNOIDX(qv);
  CHECK(qv.NOIDX_data == 0);

  // A table whose index was built before its later tag existed opens, the
  // missing tag null, with nothing reported and no error left behind.
  CloseARMAS(qv);
  std::snprintf(is_path, sizeof is_path, "%s", argv[2]);
  CHECK(c4getErrTagName(&qv.cb4) != 0);
  d = UseARMAS(qv);
  CHECK(d != 0 && error4code(&qv.cb4) == 0);
  CHECK(GetTagARMAS(qv)->tag1 != 0 && GetTagARMAS(qv)->tag2 == 0);
  CHECK(c4getErrTagName(&qv.cb4) != 0);
  CloseARMAS(qv);
  code4initUndo(&qv.cb4);
  std::printf("ok\n");
  return 0;
}
)");

  struct Build {
    const char* what;
    std::vector<std::string> flags;
  };
  const Build builds[] = {{"release", {"-Werror"}}, {"checking", {"-D_DEBUG", "-Wno-unknown-pragmas"}}};
  for (const Build& build : builds) {
    SCOPED_TRACE(build.what);
    std::string exe = out.file(std::string("driver-") + build.what);
    std::vector<std::string> command = {QV_CXX_COMPILER, "-std=c++20", "-Wall", "-Wextra", "-I", out.path(),
                                        "-I", QV_SOURCE_DIR};
    command.insert(command.end(), build.flags.begin(), build.flags.end());
    for (const char* unit : {"driver.cpp", "armas.cpp", "noidx.cpp"}) command.push_back(out.file(unit));
    command.insert(command.end(), {std::string(QV_BINARY_DIR) + "/engine/libengine.a", "-o", exe});
    qvtest::ProgramResult compiled = qvtest::runProgram(command);
    ASSERT_EQ(compiled.exitCode, 0) << compiled.out << compiled.err;
    qvtest::ProgramResult ran = qvtest::runProgram({exe, dir.path(), older.path()});
    EXPECT_EQ(ran.exitCode, 0) << ran.out << ran.err;
    EXPECT_EQ(ran.out, "ok\n");
    EXPECT_EQ(ran.err, "");  // the engine reports its errors there
  }
}

// Which files a pattern finds, and what the program says it searched for.
TEST_F(DbfGenTest, PatternsFindTheirTables) {
  MakeIndexed("ARMAS", "ARMAS.DBF");
  MakeUnindexed("noidx.dbf");
  struct Case {
    std::string pattern;
    std::string console;
    size_t files;
  };
  const std::string d = dir.path();
  const Case cases[] = {
      // Without an extension .DBF is added.
      {d + "/armas", "Search : " + d + "/armas.DBF\n\n" + Created("armas"), 2},
      // Name order; the name part matches in either case.
      {d + "/*.dbf", "Search : " + d + "/*.dbf\n\n" + Created("armas") + Created("noidx"), 4},
      {d + "/N*", "Search : " + d + "/N*.DBF\n\n" + Created("noidx"), 2},
      // The folder part may end with the DOS separator.
      {d + "\\ARMAS.DBF", "Search : " + d + "\\ARMAS.DBF\n\n" + Created("armas"), 2},
      // Every matching file is tried as a table, the index file too.
      {d + "/?RMAS.*",
       "Search : " + d + "/?RMAS.*\n\nCannot open file " + d + "/ARMAS.CDX.\n" + Created("armas"), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    TempDir folder;
    Run run = Generate({c.pattern}, folder.path());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.console, c.console);
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) files += entry.is_regular_file();
    EXPECT_EQ(files, c.files);
  }
  // The table name is upper case whatever the file's case.
  ASSERT_EQ(Generate({d + "/noidx"}).status, 0);
  EXPECT_EQ(Output("noidx.h").rfind("#ifndef __NOIDX_H__\n\nstruct NOIDX_FLD\n", 0), 0u);
}

TEST_F(DbfGenTest, CommandLineFailures) {
  Run none = Generate({});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.console, "dbfgen *.dbf <-h>\n");

  std::string pattern = dir.path() + "/*.dbf";
  Run missing = Generate({pattern});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.console, "Search : " + pattern + "\n\nFile " + pattern + " not found.\n");
  EXPECT_TRUE(std::filesystem::is_empty(out.path()));
}

// "-h" in any case adds the banner, but only as the second of two arguments.
TEST_F(DbfGenTest, BannerSwitch) {
  MakeIndexed("ARMAS", "ARMAS.DBF");
  unsetenv("SYSTEM");
  struct Case {
    std::vector<std::string> extra;
    bool banner;
  };
  const Case cases[] = {{{}, false}, {{"-h"}, true}, {{"-H"}, true}, {{"-x"}, false}, {{"more", "-h"}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.extra));
    std::vector<std::string> args = {dir.path() + "/ARMAS"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    ASSERT_EQ(Generate(args).status, 0);
    std::string source = Output("armas.cpp");
    if (!c.banner) {
      EXPECT_EQ(source.rfind("/* armas.cpp */\n\n", 0), 0u);
      continue;
    }
    EXPECT_EQ(source.rfind("/*=====", 0), 0u);
    EXPECT_NE(source.find("\tApplication :\t\n\tProgram Name:\tarmas.cpp\n"), std::string::npos);
    EXPECT_NE(source.find("==*/\n\n/* armas.cpp */\n\n"), std::string::npos);
    // The header never carries the banner.
    EXPECT_EQ(Output("armas.h").rfind("#ifndef __ARMAS_H__\n\n", 0), 0u);
  }
}

TEST(DbfGenBanner, Text) {
  std::tm day{};
  day.tm_year = 2013 - 1900;
  day.tm_mon = 0;
  day.tm_mday = 5;
  std::ostringstream source;
  WriteSourceBanner(source, "ARMAS.cpp", "QV ACCOUNTING", day);
  EXPECT_EQ(source.str(),
            "/*===========================================================\n"
            "\n"
            "\t\t\t\tQV\n"
            "\n"
            "\tApplication :\tQV ACCOUNTING\n"
            "\tProgram Name:\tarmas.cpp\n"
            "\tRelease     :\t1.0\n"
            "\tAuthor      :\tQV\n"
            "\tDate Written:\tJan 05, 2013\n"
            "\tDescription :\tData Structure\n"
            "\n"
            "\n"
            "\tHistory Modification :\n"
            "\n"
            "===========================================================*/\n"
            "\n");
  day.tm_mon = 11;
  day.tm_mday = 31;
  std::ostringstream december;
  WriteSourceBanner(december, "x.cpp", nullptr, day);
  EXPECT_NE(december.str().find("\tApplication :\t\n"), std::string::npos);
  EXPECT_NE(december.str().find("\tDate Written:\tDec 31, 2013\n"), std::string::npos);
}

// Files that are no tables are reported one by one, and neither they nor a
// table without index leave an engine error that would stop the next table.
TEST_F(DbfGenTest, UnreadableFilesAreSkipped) {
  WriteFile(dir.file("BAD1.DBF"), "This is a text file, not a table at all.\n");
  WriteFile(dir.file("BAD2.DBF"), "");
  MakeUnindexed("FLAT.DBF");
  MakeIndexed("GOOD", "GOOD.DBF");

  Run run = Generate({dir.path() + "/*.DBF"});

  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.console, "Search : " + dir.path() + "/*.DBF\n\n" + "Cannot open file " + dir.file("BAD1.DBF") +
                             ".\n" + "Cannot open file " + dir.file("BAD2.DBF") + ".\n" + Created("flat") +
                             Created("good"));
  EXPECT_FALSE(Exists(out.file("bad1.cpp")) || Exists(out.file("bad1.h")) || Exists(out.file("bad2.cpp")));
  std::string header = Output("good.h");
  EXPECT_NE(header.find("\tTAG4 * tag2;\t\t// GOOD2\t- STR(AMOUNT,12,2)+CUSCOD; AMOUNT > 0; 20; 10\n"),
            std::string::npos)
      << header;
}

TEST_F(DbfGenTest, OutputThatCannotBeCreated) {
  MakeIndexed("ARMAS", "ARMAS.DBF");
  MakeUnindexed("NOIDX.DBF");
  Run run = Generate({dir.path() + "/*.DBF"}, out.file("no-such-folder"));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.console, "Search : " + dir.path() + "/*.DBF\n\n" +
                             "Cannot open armas.cpp or armas.h \nCannot open noidx.cpp or noidx.h \n");
}

// An index file the table's header does not name is still found by name.
TEST_F(DbfGenTest, IndexNotNamedByTheHeader) {
  MakeIndexed("ARMAS", "ARMAS.DBF");
  std::string table = ReadFile(dir.file("ARMAS.DBF"));
  ASSERT_GT(table.size(), 28u);
  table[28] = 0;  // the production-index flag
  WriteFile(dir.file("ARMAS.DBF"), table);

  ASSERT_EQ(Generate({dir.path() + "/ARMAS"}).status, 0);
  EXPECT_EQ(Output("armas.h"), ReadFile(Golden("armas.h")));
  EXPECT_EQ(Output("armas.cpp"), ReadFile(Golden("armas.cpp")));
}

// Texts from the table that end up in generated code can never become code:
// a line break in a tag expression is escaped inside its comment, a field
// name that is no identifier refuses the table by name, and an output named
// by a link replaces the link without writing where it points.
TEST_F(DbfGenTest, TableTextsNeverBecomeCode) {
  static const FIELD4INFO fields[] = {{"CUSCOD", 'C', 10, 0, 0}, {"NOTE", 'C', 10, 0, 0}, {nullptr, 0, 0, 0, 0}};
  const TAG4INFO tags[] = {{"EVIL1", "CUSCOD+'\nint injected = 1; /*'", "CUSCOD#'*/\r\n'", 0, 0},
                           {nullptr, nullptr, nullptr, 0, 0}};
  DATA4* data = d4create(&cb, dir.file("EVIL.DBF").c_str(), fields, tags);
  ASSERT_NE(data, nullptr) << testing::PrintToString(qvtest::reportedErrors());
  d4close(data);
  TempDir elsewhere;
  const std::string victim = elsewhere.file("victim.h");
  WriteFile(victim, "// precious\n");
  ASSERT_EQ(symlink(victim.c_str(), out.file("evil.h").c_str()), 0);

  Run run = Generate({dir.file("EVIL.DBF")});
  EXPECT_EQ(run.console, "Search : " + dir.file("EVIL.DBF") + "\n\n" + Created("evil"));
  const std::string header = Output("evil.h");
  EXPECT_EQ(header.find("\nint injected"), std::string::npos) << header;
  EXPECT_NE(header.find("CUSCOD+'\\x0Aint injected = 1; /*'; CUSCOD#'* /\\x0D\\x0A'"), std::string::npos) << header;
  EXPECT_EQ(ReadFile(victim), "// precious\n");
  struct stat st{};
  ASSERT_EQ(lstat(out.file("evil.h").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));

  // A field name with a byte no identifier has: the table is refused.
  std::string table = ReadFile(dir.file("EVIL.DBF"));
  table[64 + 2] = ';';  // NO;E
  WriteFile(dir.file("EVIL.DBF"), table);
  std::filesystem::remove(out.file("evil.cpp"));
  run = Generate({dir.file("EVIL.DBF")});
  EXPECT_EQ(run.console, "Search : " + dir.file("EVIL.DBF") + "\n\nCannot generate " + dir.file("EVIL.DBF") +
                             ": a field name is not a name the compiler accepts.\n");
  EXPECT_FALSE(Exists(out.file("evil.cpp")));
}

}  // namespace
