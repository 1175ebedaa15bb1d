// The schema reader: the format's rules and errors, and the real schema
// folder against the system's table list, the engine and the dictionary.
#include "data/schema.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>

#include "support/engine_fixture.h"
#include "support/tempdir.h"

namespace {

// Passed to ParseSchema along with the text and expected back as the prefix of its errors, as in
// "t.schema:2: ". The error literals below spell the name out, so changing it here means changing
// them too.
const std::string kFile = "t.schema";

// Climbs two levels from QV_TEST_HELPERS_DIR: "x/tests/helpers" gives "x/resources/schema". The
// macro must not end in a slash, because parent_path() would then use up its first step on the
// slash alone.
std::string SchemaFolderPath() {
  return (std::filesystem::path(QV_TEST_HELPERS_DIR).parent_path().parent_path() / "resources" / "schema")
      .string();
}

// Ends the last line with a newline as well. Element i of the list becomes line i + 1 of the text,
// which is how the line numbers in the expected errors are counted.
std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// ---------------------------------------------------------------------------
// Format.

TEST(SchemaParse, ReadsEveryPartOfTheFormat) {
  const std::string text =
      "# leading comment\r\n"
      "\r\n"
      "table ARMAS data\r\n"
      "  # pos name type width ; note\r\n"
      "  1   CUSCOD      C 10      ; customer code ; with a second ;\r\n"
      "\t2\tCRLINE\tN 15 2\r\n"
      "  3   PRCNT       N 3\r\n"
      "  4   DOCDAT      D 8\r\n"
      "  5   ISOK        L 1       ;\r\n"
      "  6   REMARK      M 4\r\n"
      "  7   BEGBAL      B 8 2\r\n"
      "  8   COUNT_1     I 4\r\n"
      "      # indented comment between tags\r\n"
      "  tag 1: CUSCOD\r\n"
      "  tag 2:DTOS(DOCDAT)+CUSCOD | for: ISOK | unique | descending\r\n"
      "end\r\n"
      "table STLOT fixed:C:\\QV4\\DAT\r\n"
      "  1 STKCOD C 20\r\n"
      "end";
  SchemaResult r = ParseSchema(text, kFile);
  ASSERT_TRUE(r.ok()) << r.errors[0];
  ASSERT_EQ(r.schema.tables.size(), 2u);

  const SchemaTable& armas = r.schema.tables[0];
  EXPECT_EQ(armas.name, "ARMAS");
  EXPECT_EQ(armas.folder, SchemaFolder::kData);
  EXPECT_EQ(armas.file, kFile);
  EXPECT_EQ(armas.line, 3);
  struct Want {
    const char* name;
    char type;
    int len, dec;
    const char* note;
  };
  // The first semicolon opens the note and later ones belong to it, so CUSCOD keeps "; with a
  // second ;". ISOK has a semicolon with nothing after it, which gives the same empty note as
  // having none. Decimals left out come back as 0.
  const Want want[] = {{"CUSCOD", 'C', 10, 0, "customer code ; with a second ;"},
                       {"CRLINE", 'N', 15, 2, ""},
                       {"PRCNT", 'N', 3, 0, ""},
                       {"DOCDAT", 'D', 8, 0, ""},
                       {"ISOK", 'L', 1, 0, ""},
                       {"REMARK", 'M', 4, 0, ""},
                       {"BEGBAL", 'B', 8, 2, ""},
                       {"COUNT_1", 'I', 4, 0, ""}};
  // Must stop the test on a mismatch, since the loop below indexes both lists by the same i.
  ASSERT_EQ(armas.fields.size(), std::size(want));
  for (size_t i = 0; i < std::size(want); ++i) {
    SCOPED_TRACE(want[i].name);
    EXPECT_EQ(armas.fields[i].name, want[i].name);
    EXPECT_EQ(armas.fields[i].type, want[i].type);
    EXPECT_EQ(armas.fields[i].len, want[i].len);
    EXPECT_EQ(armas.fields[i].dec, want[i].dec);
    EXPECT_EQ(armas.fields[i].note, want[i].note);
    EXPECT_EQ(armas.fields[i].line, 5 + static_cast<int>(i));
  }
  ASSERT_EQ(armas.tags.size(), 2u);
  // Tags have no name of their own in the text: the reader joins the table name and the tag
  // number, so ARMAS and 1 give "ARMAS1".
  EXPECT_EQ(armas.tags[0].name, "ARMAS1");
  EXPECT_EQ(armas.tags[1].name, "ARMAS2");
  EXPECT_EQ(armas.tags[1].number, 2);
  EXPECT_EQ(armas.tags[1].key, "DTOS(DOCDAT)+CUSCOD");
  // "for: ISOK" is not stored as written. The reader puts it in parentheses behind the not-deleted
  // test.
  EXPECT_EQ(armas.tags[1].filter, ".NOT.DELETED().AND.(ISOK)");
  EXPECT_TRUE(armas.tags[1].unique);
  EXPECT_TRUE(armas.tags[1].descending);
  EXPECT_EQ(armas.tags[1].line, 15);

  const SchemaTable& stlot = r.schema.tables[1];
  EXPECT_EQ(stlot.folder, SchemaFolder::kFixed);
  EXPECT_EQ(stlot.fixed_path, "C:\\QV4\\DAT");
  EXPECT_TRUE(stlot.tags.empty());

  // Lookups ignore case but need the whole name: "STLO" must not find STLOT, and "CRLINES" must
  // not find CRLINE. The results are compared as pointers, so a lookup has to return the element
  // held in the schema, not a copy.
  EXPECT_EQ(r.schema.FindTable("stlot"), &stlot);
  EXPECT_EQ(r.schema.FindTable("STLO"), nullptr);
  EXPECT_EQ(armas.FindField("crline"), &armas.fields[1]);
  EXPECT_EQ(armas.FindField("CRLINES"), nullptr);
}

TEST(SchemaParse, TagOptionsGiveTheFilterAndFlags) {
  struct Case {
    const char* line;
    const char* key;
    const char* filter;
    bool unique, descending;
  };
  // The filter is built from two independent parts. By default it is ".NOT.DELETED()"; "for:" adds
  // its expression in parentheses; "keep deleted" drops the first part and the parentheses with
  // it, leaving B='1' bare, or an empty filter when there is no "for:". Options may come in either
  // order, and blanks around keys and options are trimmed.
  const Case cases[] = {
      {"tag 1: A", "A", ".NOT.DELETED()", false, false},
      {"tag 1: A | for: B='1'", "A", ".NOT.DELETED().AND.(B='1')", false, false},
      {"tag 1: A | keep deleted", "A", "", false, false},
      {"tag 1: A | for: B='1' | keep deleted", "A", "B='1'", false, false},
      {"tag 1: A | keep deleted | for: B='1'", "A", "B='1'", false, false},
      {"tag 1: A+B | descending | unique", "A+B", ".NOT.DELETED()", true, true},
      // Only " | " separates: a bar inside a key or filter stays.
      {"tag 1: A+\"|\" | for: B $ \"x|y\"", "A+\"|\"", ".NOT.DELETED().AND.(B $ \"x|y\")", false, false},
      {"tag 1:   A   |   unique  ", "A", ".NOT.DELETED()", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    SchemaResult r = ParseSchema(Joined({"table T data", "1 A C 1", "2 B C 1", c.line, "end"}), kFile);
    ASSERT_TRUE(r.ok()) << r.errors[0];
    const SchemaTag& tag = r.schema.tables.at(0).tags.at(0);
    EXPECT_EQ(tag.key, c.key);
    EXPECT_EQ(tag.filter, c.filter);
    EXPECT_EQ(tag.unique, c.unique);
    EXPECT_EQ(tag.descending, c.descending);
  }
}

TEST(SchemaParse, WidthLimitsOfEachType) {
  struct Case {
    const char* field;
    bool good;
  };
  const Case cases[] = {
      {"C 1", true},     {"C 254", true}, {"C 0", false},  {"C 255", false},  {"N 1", true},
      {"N 20", true},    {"N 21", false}, {"N 0", false},  {"N 4 2", true},   {"N 4 3", false},
      {"N 20 18", true}, {"N 3 0", true}, {"D 8", true},   {"D 6", false},    {"L 1", true},
      {"L 2", false},    {"M 4", true},   {"M 10", false}, {"B 8", true},     {"B 8 2", true},
      {"B 4", false},    {"I 4", true},   {"I 8", false},  {"C 10 2", false}, {"D 8 1", false},
      {"C 10 0", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    SchemaResult r = ParseSchema(Joined({"table T data", std::string("1 A ") + c.field, "end"}), kFile);
    EXPECT_EQ(r.ok(), c.good);
    if (!c.good) {
      ASSERT_EQ(r.errors.size(), 1u);
      // rfind with start position 0 can match at the very beginning only, so a result of 0 means
      // "starts with". The field under test is the second line of the text, hence the 2.
      EXPECT_EQ(r.errors[0].rfind("t.schema:2: ", 0), 0u) << r.errors[0];
    }
  }
}

// Each bad text gives exactly one error, at the right line, saying what.
TEST(SchemaParse, ErrorsNameFileLineAndFault) {
  struct Case {
    std::vector<std::string> lines;
    const char* error;  // the start of the one error expected
  };
  // The reader has to recover after a fault without reporting follow-on errors. After "position 3,
  // expected 2" the next field, 4, is accepted, so counting goes on from the number given. A bad
  // table line must not turn its fields and "end" into lines outside a table. A missing "end" is
  // reported at the line where the table opened, even if it shows up only when the next table
  // starts.
  const Case cases[] = {
      {{"table T data", "1 A C 1", "field 2 B C 1", "end"}, "t.schema:3: unknown keyword 'field'"},
      {{"table T data", "1 A X 1", "end"}, "t.schema:2: bad type 'X'"},
      {{"table T data", "1 A CC 1", "end"}, "t.schema:2: bad type 'CC'"},
      {{"table T data", "1 A C 1x", "end"}, "t.schema:2: bad width '1x'"},
      {{"table T data", "1 A N 5 -1", "end"}, "t.schema:2: bad decimals '-1'"},
      {{"table T data", "1 A C", "end"}, "t.schema:2: field line needs"},
      {{"table T data", "1 A C 1 0 0", "end"}, "t.schema:2: field line needs"},
      {{"table T data", "1 A C 1", "3 B C 1", "4 C C 1", "end"}, "t.schema:3: position 3, expected 2"},
      {{"table T data", "0 A C 1", "1 B C 1", "end"}, "t.schema:2: position 0, expected 1"},
      {{"table T data", "1 A C 1", "2 A N 3", "end"}, "t.schema:3: duplicate field A (first at line 2)"},
      {{"table T data", "1 ABCDEFGHIJK C 1", "end"}, "t.schema:2: field name ABCDEFGHIJK longer than 10"},
      {{"table T data", "1 cuscod C 1", "end"}, "t.schema:2: bad field name 'cuscod'"},
      {{"table T data", "1 1A C 1", "end"}, "t.schema:2: bad field name '1A'"},
      {{"table ABCDEFGHIJK data", "1 A C 1", "end"}, "t.schema:1: table name ABCDEFGHIJK longer than 10"},
      {{"table T home", "1 A C 1", "end"}, "t.schema:1: bad folder 'home'"},
      {{"table T fixed:", "1 A C 1", "end"}, "t.schema:1: bad folder 'fixed:'"},
      {{"table T", "1 A C 1", "end"}, "t.schema:1: table line needs"},
      {{"table T data", "1 A C 1", "end", "table T program", "1 A C 1", "end"},
       "t.schema:4: duplicate table T (first at t.schema:1)"},
      {{"table T data", "1 A C 1", "tag 2: A", "end"}, "t.schema:3: tag 2, expected 1"},
      {{"table T data", "1 A C 1", "tag 1: A", "tag 1: A", "end"}, "t.schema:4: tag 1, expected 2"},
      {{"table T data", "1 A C 1", "tag 1 A", "end"}, "t.schema:3: tag line needs"},
      {{"table T data", "1 A C 1", "tag: A", "end"}, "t.schema:3: tag line needs"},
      {{"table T data", "1 A C 1", "tag 1:", "end"}, "t.schema:3: tag 1 has no key"},
      {{"table T data", "1 A C 1", "tag 1: A | uniq", "end"}, "t.schema:3: unknown tag option 'uniq'"},
      {{"table T data", "1 A C 1", "tag 1: A | unique | unique", "end"},
       "t.schema:3: tag option 'unique' given twice"},
      {{"table T data", "1 A C 1", "tag 1: A | for:", "end"}, "t.schema:3: 'for:' without an expression"},
      {{"table ABCDEFGHIJ data", "1 A C 1", "tag 1: A", "end"},
       "t.schema:3: tag name ABCDEFGHIJ1 longer than 10"},
      {{"table T data", "1 A C 1"}, "t.schema:1: table T: 'end' missing"},
      {{"table T data", "1 A C 1", "table U data", "1 A C 1", "end"}, "t.schema:1: table T: 'end' missing"},
      {{"1 A C 1"}, "t.schema:1: field line outside a table"},
      {{"tag 1: A"}, "t.schema:1: tag line outside a table"},
      {{"end"}, "t.schema:1: 'end' without 'table'"},
      {{"table T data", "1 A C 1", "end now"}, "t.schema:3: text after 'end'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    SchemaResult r = ParseSchema(Joined(c.lines), kFile);
    // The message guards against an empty list before it reads the first error, and prints the
    // last one too, so an unexpected follow-on error can be seen.
    ASSERT_EQ(r.errors.size(), 1u) << (r.errors.empty() ? "no error" : r.errors[0] + " / " + r.errors.back());
    EXPECT_EQ(r.errors[0].rfind(c.error, 0), 0u) << r.errors[0];
  }
}

TEST(SchemaParse, TooManyFields) {
  std::vector<std::string> lines = {"table T data"};
  for (int i = 1; i <= 256; ++i) lines.push_back(std::to_string(i) + " F" + std::to_string(i) + " C 1");
  lines.push_back("end");
  SchemaResult r = ParseSchema(Joined(lines), kFile);
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_EQ(r.errors[0], "t.schema:257: table T has more than 255 fields");
}

TEST(SchemaLoad, ReadsSchemaFilesInNameOrderAndFindsDuplicatesAcrossThem) {
  qvtest::TempDir dir;
  auto write = [&](const std::string& name, const std::string& text) {
    // Binary mode keeps "\n" as it is on Windows. The unnamed stream is destroyed at the end of
    // the statement, so the file is complete before LoadSchema reads it.
    std::ofstream(dir.file(name), std::ios::binary) << text;
  };
  write("b.schema", "table BBB data\n1 A C 1\nend\ntable DUP data\n1 A C 1\nend\n");
  write("a.schema", "table AAA data\n1 A C 1\nend\n");
  write("c.schema", "\n\ntable DUP security\n1 A C 1\nend\n");
  write("notes.txt", "not a schema\n");
  SchemaResult r = LoadSchema(dir.path());
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_EQ(r.errors[0],
            dir.file("c.schema") + ":3: duplicate table DUP (first at " + dir.file("b.schema") + ":4)");
  // The second DUP is dropped and the first one stays: AAA, BBB and the DUP from b.schema make
  // three.
  ASSERT_EQ(r.schema.tables.size(), 3u);
  EXPECT_EQ(r.schema.tables[0].name, "AAA");
  EXPECT_EQ(r.schema.tables[1].name, "BBB");
  EXPECT_EQ(r.schema.tables[2].file, dir.file("b.schema"));

  // A folder that does not exist and a folder with no schema files both count as failures, so a
  // wrong path cannot pass for an empty schema.
  EXPECT_FALSE(LoadSchema(dir.file("missing")).ok());
  qvtest::TempDir empty;
  EXPECT_FALSE(LoadSchema(empty.path()).ok());
}

TEST(SchemaInfo, ListsForTheEngineEndWithANullEntry) {
  SchemaResult r = ParseSchema(Joined({"table T data", "1 A C 3", "2 B N 9 2",
                                       "tag 1: A | unique | keep deleted", "tag 2: B | descending", "end"}),
                               kFile);
  ASSERT_TRUE(r.ok());
  const SchemaTable& t = r.schema.tables[0];
  std::vector<FIELD4INFO> fields = SchemaFieldInfo(t);
  // Two fields plus the closing entry with a null name, by which the engine finds the end of the
  // list since it is given no count. The tag list below ends the same way.
  ASSERT_EQ(fields.size(), 3u);
  EXPECT_STREQ(fields[1].name, "B");
  EXPECT_EQ(fields[1].type, 'N');
  EXPECT_EQ(fields[1].len, 9);
  EXPECT_EQ(fields[1].dec, 2);
  EXPECT_EQ(fields[2].name, nullptr);
  std::vector<TAG4INFO> tags = SchemaTagInfo(t);
  ASSERT_EQ(tags.size(), 3u);
  EXPECT_STREQ(tags[0].name, "T1");
  EXPECT_EQ(tags[0].filter, nullptr);  // keep deleted, no for: no filter at all
  // "unique" becomes the engine's r4uniqueContinue, under which a record with a repeated key is
  // still stored but gets no entry in that tag.
  EXPECT_EQ(tags[0].unique, r4uniqueContinue);
  EXPECT_EQ(tags[0].descending, 0);
  EXPECT_STREQ(tags[1].filter, ".NOT.DELETED()");
  EXPECT_EQ(tags[1].unique, 0);
  EXPECT_NE(tags[1].descending, 0);
  EXPECT_EQ(tags[2].name, nullptr);
}

// ---------------------------------------------------------------------------
// The real schema folder.

struct ListedTable {
  // Spell it exactly as the schema does. FindTable would accept another case, but the reverse
  // check in MatchesTheTableList looks names up in a std::set, which tells "Armas" from "ARMAS".
  const char* name;
  int fields;
  SchemaFolder folder;
  int tags;  // 0: no index
};

// The system's table list: fields of the generated record, folder, tags.
const ListedTable kTableList[] = {
    {"APBAL", 122, SchemaFolder::kData, 1},      {"APBIL", 17, SchemaFolder::kData, 3},
    {"APMAS", 36, SchemaFolder::kData, 5},       {"APRCPCQ", 3, SchemaFolder::kData, 2},
    {"APRCPIT", 5, SchemaFolder::kData, 2},      {"APTRN", 58, SchemaFolder::kData, 16},
    {"ARBAL", 122, SchemaFolder::kData, 1},      {"ARBIL", 18, SchemaFolder::kData, 5},
    {"ARMAS", 39, SchemaFolder::kData, 5},       {"ARRCPCQ", 3, SchemaFolder::kData, 2},
    {"ARRCPIT", 5, SchemaFolder::kData, 2},      {"ARSHIP", 10, SchemaFolder::kData, 1},
    {"ARTRN", 60, SchemaFolder::kData, 16},      {"ARTRNRM", 3, SchemaFolder::kData, 1},
    {"BKMAS", 12, SchemaFolder::kData, 2},       {"BKTRN", 36, SchemaFolder::kData, 17},
    {"BKTRNIT", 3, SchemaFolder::kData, 2},      {"DBINF", 84, SchemaFolder::kProgram, 0},
    {"FAMAS", 52, SchemaFolder::kData, 5},       {"GLACC", 16, SchemaFolder::kData, 5},
    {"GLBAL", 79, SchemaFolder::kData, 1},       {"GLBUD", 41, SchemaFolder::kData, 1},
    {"GLFLD", 4, SchemaFolder::kProgram, 0},     {"GLINV", 41, SchemaFolder::kData, 1},
    {"GLJNL", 22, SchemaFolder::kData, 8},       {"GLJNLIT", 15, SchemaFolder::kData, 4},
    {"GLPTT", 16, SchemaFolder::kData, 4},       {"GLPTTIT", 8, SchemaFolder::kData, 1},
    {"GLREP", 121, SchemaFolder::kData, 2},      {"GLREPIT", 20, SchemaFolder::kData, 1},
    {"GLREPTMP", 18, SchemaFolder::kData, 0},    {"GLTPL", 3, SchemaFolder::kData, 1},
    {"GLTPLIT", 6, SchemaFolder::kData, 1},      {"ISACC", 14, SchemaFolder::kData, 1},
    {"ISFLD", 237, SchemaFolder::kProgram, 0},   {"ISINFO", 249, SchemaFolder::kData, 0},
    {"ISLOG", 11, SchemaFolder::kSecurity, 1},   {"ISPRD", 72, SchemaFolder::kData, 0},
    {"ISREP", 8, SchemaFolder::kData, 4},        {"ISREPORT", 9, SchemaFolder::kProgram, 2},
    {"ISRUN", 41, SchemaFolder::kData, 4},       {"ISSN", 21, SchemaFolder::kData, 2},
    {"ISSNIT", 4, SchemaFolder::kData, 1},       {"ISTAB", 10, SchemaFolder::kData, 3},
    {"ISTAX", 37, SchemaFolder::kData, 3},       {"ISVAT", 24, SchemaFolder::kData, 5},
    {"JBMAS", 22, SchemaFolder::kData, 1},       {"OESLM", 42, SchemaFolder::kData, 1},
    {"OESO", 38, SchemaFolder::kData, 7},        {"OESOIT", 24, SchemaFolder::kData, 9},
    {"POPR", 37, SchemaFolder::kData, 5},        {"POPRIT", 23, SchemaFolder::kData, 4},
    {"SCACCLV", 11, SchemaFolder::kSecurity, 4}, {"SCCOMP", 5, SchemaFolder::kSecurity, 2},
    {"SCMODUL", 4, SchemaFolder::kSecurity, 1},  {"SCPRN", 14, SchemaFolder::kSecurity, 1},
    {"SCUSER", 18, SchemaFolder::kSecurity, 3},  {"STBOM", 7, SchemaFolder::kData, 2},
    {"STCOD", 6, SchemaFolder::kData, 2},        {"STCRD", 45, SchemaFolder::kData, 15},
    {"STLOC", 68, SchemaFolder::kData, 4},       {"STLOT", 11, SchemaFolder::kFixed, 0},
    {"STMAS", 69, SchemaFolder::kData, 12},      {"STMIN", 7, SchemaFolder::kData, 1},
    {"STPRI", 14, SchemaFolder::kData, 2},       {"STTAK", 17, SchemaFolder::kData, 6},
    {"STTRN", 23, SchemaFolder::kData, 3},
};

// Reads the schema folder once for the whole suite and gives the tests a const view of the result,
// so no test can change what the next one sees. loaded() dereferences the pointer and is valid
// only between SetUpTestSuite and TearDownTestSuite.
class RealSchema : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { loaded_ = std::make_unique<SchemaResult>(LoadSchema(SchemaFolderPath())); }
  static void TearDownTestSuite() { loaded_.reset(); }
  static const SchemaResult& loaded() { return *loaded_; }

 private:
  static std::unique_ptr<SchemaResult> loaded_;
};
std::unique_ptr<SchemaResult> RealSchema::loaded_;

TEST_F(RealSchema, LoadsWithoutErrors) {
  // Adds one failure for each schema error, so a single run lists them all instead of stopping at
  // the first.
  for (const std::string& error : loaded().errors) ADD_FAILURE() << error;
  EXPECT_FALSE(loaded().schema.tables.empty());
}

TEST_F(RealSchema, MatchesTheTableList) {
  // Guards the list itself against a row lost or added by accident; a deliberate change of
  // kTableList has to change this number too.
  ASSERT_EQ(std::size(kTableList), 67u);
  const Schema& schema = loaded().schema;
  std::set<std::string> listed;
  for (const ListedTable& want : kTableList) {
    listed.insert(want.name);
    const SchemaTable* t = schema.FindTable(want.name);
    // A missing table is recorded and skipped, so the remaining rows are still compared in the
    // same run.
    if (t == nullptr) {
      ADD_FAILURE() << want.name << ": not in the schema";
      continue;
    }
    EXPECT_EQ(static_cast<int>(t->fields.size()), want.fields)
        << want.name << " (" << t->file << ":" << t->line << ")";
    EXPECT_EQ(static_cast<int>(t->tags.size()), want.tags)
        << want.name << " (" << t->file << ":" << t->line << ")";
    // Compares folder names rather than enum values so that a failure prints readable text. The
    // std::string on one side makes it a comparison of characters, not of pointers.
    EXPECT_EQ(SchemaFolderName(t->folder), std::string(SchemaFolderName(want.folder))) << want.name;
    if (want.folder == SchemaFolder::kFixed) {
      EXPECT_EQ(t->fixed_path, "C:\\QV4\\DAT") << want.name;
    }
  }
  // The reverse direction: the loop above finds listed tables that the schema lacks, this one
  // finds schema tables that the list lacks.
  for (const SchemaTable& t : schema.tables)
    EXPECT_TRUE(listed.count(t.name))
        << t.name << " (" << t.file << ":" << t.line << "): not in the table list";
}

// The dictionary DBINF keeps every tag's key and filter: they must fit it.
TEST_F(RealSchema, EveryTagFitsTheDictionary) {
  const Schema& schema = loaded().schema;
  const SchemaTable* dbinf = schema.FindTable("DBINF");
  if (dbinf == nullptr) GTEST_SKIP() << "DBINF not in the schema yet";
  // Counts the EXP1, EXP2, ... fields up to the first gap; with EXP1 to EXP3 and no EXP4 the
  // result is 3. This is the number of tags one dictionary record can describe.
  int groups = 0;
  while (dbinf->FindField("EXP" + std::to_string(groups + 1)) != nullptr) ++groups;
  ASSERT_GT(groups, 0);
  // Cannot be null, since a group count above 0 means EXP1 was found. The widths of EXP1 and
  // FILTER1 stand for those of all groups.
  const SchemaField* exp = dbinf->FindField("EXP1");
  const SchemaField* filter = dbinf->FindField("FILTER1");
  ASSERT_NE(filter, nullptr);
  // The index rebuild's tag list holds at most 19 tags.
  const int most_tags = std::min(groups, 19);
  for (const SchemaTable& t : schema.tables) {
    EXPECT_LE(static_cast<int>(t.tags.size()), most_tags) << t.name;
    for (const SchemaTag& tag : t.tags) {
      EXPECT_LE(static_cast<int>(tag.key.size()), exp->len) << t.file << ":" << tag.line << ": " << tag.name;
      // Measures the composed filter, not the text after "for:". The not-deleted test with its
      // joining parentheses adds 21 characters, so "for: ISOK" needs 25.
      EXPECT_LE(static_cast<int>(tag.filter.size()), filter->len)
          << t.file << ":" << tag.line << ": " << tag.name;
    }
  }
}

// Unlike RealSchema, loads the folder anew for each test, next to the engine and temporary folder
// that the base fixture provides.
class RealSchemaEngine : public qvtest::EngineTest {
 protected:
  void SetUp() override {
    // The base SetUp has to run first, because the tests use its engine, cb, and overriding the
    // method would otherwise leave it out.
    qvtest::EngineTest::SetUp();
    loaded_ = LoadSchema(SchemaFolderPath());
  }

  // The engine's pending error as text, cleared for the next call.
  std::string TakeError() {
    std::string text = "engine error " + std::to_string(error4code(&cb));
    for (const std::string& e : qvtest::reportedErrors()) text += "; " + e;
    qvtest::reportedErrors().clear();
    error4set(&cb, 0);
    return text;
  }

  SchemaResult loaded_;
};

// Lets a parsed expression be freed on every way out of a scope, including continue. unique_ptr
// does not call the deleter for null, so a failed parse needs no special care.
struct ExprDeleter {
  void operator()(EXPR4* e) const { expr4free(e); }
};
using Expr = std::unique_ptr<EXPR4, ExprDeleter>;

// Every table is created as described, and every tag's key and filter
// parse against it and evaluate on a blank record; keys fit a CDX key.
TEST_F(RealSchemaEngine, EveryTableCreatesAndEveryTagParses) {
  ASSERT_FALSE(loaded_.schema.tables.empty());
  for (const SchemaTable& t : loaded_.schema.tables) {
    SCOPED_TRACE(t.file + ":" + std::to_string(t.line) + ": " + t.name);
    std::vector<FIELD4INFO> fields = SchemaFieldInfo(t);
    // The null tag list creates the table without an index. Keys and filters are parsed one at a
    // time below, so a failure can be tied to its own tag and line.
    DATA4* d = d4create(&cb, dir.file(t.name).c_str(), fields.data(), nullptr);
    if (d == nullptr) {
      ADD_FAILURE() << "d4create: " << TakeError();
      continue;
    }
    ASSERT_EQ(d4numFields(d), static_cast<int>(t.fields.size()));
    for (size_t i = 0; i < t.fields.size(); ++i) {
      // The engine counts fields from 1, the vector from 0.
      FIELD4* f = d4fieldJ(d, static_cast<int>(i) + 1);
      const SchemaField& want = t.fields[i];
      EXPECT_STREQ(f4name(f), want.name.c_str());
      EXPECT_EQ(f4type(f), want.type) << want.name;
      EXPECT_EQ(f4len(f), want.len) << want.name;
      EXPECT_EQ(f4decimals(f), want.dec) << want.name;
    }
    // Blanks the record buffer without appending anything; the expressions below read their field
    // values from this buffer.
    d4blank(d);
    for (const SchemaTag& tag : t.tags) {
      std::string where = t.file + ":" + std::to_string(tag.line) + ": " + tag.name;
      // Declared inside the loop so that key and filter are freed before d4close(d) closes the
      // table whose fields they refer to.
      Expr key(expr4parse(d, tag.key.c_str()));
      if (!key) {
        ADD_FAILURE() << where << ": key " << tag.key << ": " << TakeError();
      } else {
        char* value = nullptr;
        // The return value is the length of the result, and negative on an error. This catches a
        // key that parses but cannot be evaluated.
        EXPECT_GE(expr4vary(key.get(), &value), 0) << where << ": key " << tag.key;
        EXPECT_LE(expr4len(key.get()), 240) << where << ": key " << tag.key;
        EXPECT_NE(expr4type(key.get()), 'L') << where << ": logical key " << tag.key;
      }
      // An empty filter means the tag takes in all records, so there is nothing to parse.
      if (tag.filter.empty()) continue;
      Expr filter(expr4parse(d, tag.filter.c_str()));
      if (!filter) {
        ADD_FAILURE() << where << ": filter " << tag.filter << ": " << TakeError();
        continue;
      }
      EXPECT_EQ(expr4type(filter.get()), 'L') << where << ": filter " << tag.filter;
      // False is a normal answer for a blank record; only a negative value, an error, fails here.
      EXPECT_GE(expr4true(filter.get()), 0) << where << ": filter " << tag.filter;
    }
    // Catches an error that none of the results above showed, and clears it so that it is not
    // blamed on the next table.
    EXPECT_EQ(error4code(&cb), 0) << TakeError();
    d4close(d);
  }
}

// The not-deleted rule must hold for a deleted record whatever the for:
// expression's operators.
TEST_F(RealSchemaEngine, FilterLeavesOutDeletedRecords) {
  // Tag 1 becomes .NOT.DELETED().AND.(B='1' .OR. B='2'). Without the parentheses .AND. would bind
  // first, and B='2' alone would let a deleted record in. The record below therefore holds "2",
  // the value on the far side of .OR.; tag 2 has the same condition without the not-deleted test.
  SchemaResult r = ParseSchema(Joined({"table T data", "1 B C 1", "tag 1: B | for: B='1' .OR. B='2'",
                                       "tag 2: B | for: B='1' .OR. B='2' | keep deleted", "end"}),
                               kFile);
  ASSERT_TRUE(r.ok());
  std::vector<FIELD4INFO> fields = SchemaFieldInfo(r.schema.tables[0]);
  DATA4* d = d4create(&cb, dir.file("T").c_str(), fields.data(), nullptr);
  ASSERT_NE(d, nullptr) << TakeError();
  d4blank(d);
  f4assign(d4field(d, "B"), "2");
  ASSERT_EQ(d4append(d), 0);
  ASSERT_EQ(d4delete(d), 0);
  Expr without_deleted(expr4parse(d, r.schema.tables[0].tags[0].filter.c_str()));
  Expr with_deleted(expr4parse(d, r.schema.tables[0].tags[1].filter.c_str()));
  ASSERT_TRUE(without_deleted && with_deleted) << TakeError();
  EXPECT_EQ(expr4true(without_deleted.get()), 0);
  EXPECT_EQ(expr4true(with_deleted.get()), 1);
  // Taking the deletion mark off turns the first filter from 0 to 1 with B unchanged, which shows
  // that the mark alone had kept the record out.
  ASSERT_EQ(d4recall(d), 0);
  EXPECT_EQ(expr4true(without_deleted.get()), 1);
}

}  // namespace
