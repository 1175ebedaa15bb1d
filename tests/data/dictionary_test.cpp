// The dictionary reader: table names and tag lists from DBINF records laid
// out as the system's own DBINF.
#include "data/dictionary.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "data/schema.h"
#include "support/engine_fixture.h"

namespace {

// One numbered set of index fields in a DBINF record. The flags are characters as stored in the
// table, and both default to 'F', so most cases need only a key and a filter.
struct Group {
  std::string key;
  std::string filter;
  char unique = 'F';
  char descending = 'F';
};

// Holds copies of the strings of a TAG4INFO, so it can be compared after the list is gone. The
// constructor's defaults let a plain tag be written as name and key.
struct ExpectedTag {
  ExpectedTag(std::string n, std::string k, std::optional<std::string> f = std::nullopt, short u = 0,
              unsigned short d = 0)
      : name(std::move(n)), key(std::move(k)), filter(std::move(f)), unique(u), descending(d) {}

  std::string name;
  std::string key;
  std::optional<std::string> filter;  // none: no filter
  short unique;
  unsigned short descending;
};

class DictionaryTest : public qvtest::EngineTest {
 protected:
  void SetUp() override {
    // The base class goes first, because the steps below use its engine object and its temporary
    // folder.
    EngineTest::SetUp();
    std::string folder =
        (std::filesystem::path(QV_TEST_HELPERS_DIR).parent_path().parent_path() / "resources" / "schema").string();
    SchemaResult schema = LoadSchema(folder);
    // The first error is read only when the check fails, so an empty error list does no harm on
    // success.
    ASSERT_TRUE(schema.ok()) << schema.errors[0];
    const SchemaTable* layout = schema.schema.FindTable("DBINF");
    ASSERT_NE(layout, nullptr);
    // The field list points to the names and is handed to d4create as a plain pointer, so the
    // vector has to stay alive until the table exists.
    std::vector<FIELD4INFO> fields = SchemaFieldInfo(*layout);
    dbinf = d4create(&cb, dir.file("DBINF").c_str(), fields.data(), nullptr);
    ASSERT_NE(dbinf, nullptr);
  }

  // Appends a record and leaves DBINF on it.
  void AddRecord(const std::string& file, int tagnum, const std::vector<Group>& groups) {
    // Blanking comes first so that groups not given are empty; otherwise they could keep keys from
    // the record added before.
    ASSERT_EQ(d4blank(dbinf), 0);
    f4assign(d4fieldJ(dbinf, 1), file.c_str());
    f4assignInt(d4field(dbinf, "TAGNUM"), tagnum);
    for (size_t i = 0; i < groups.size(); ++i) {
      // Group fields are numbered from 1, so groups[0] goes to EXP1, FILTER1, UNIQUE1 and
      // DESCEND1.
      std::string n = std::to_string(i + 1);
      f4assign(d4field(dbinf, ("EXP" + n).c_str()), groups[i].key.c_str());
      f4assign(d4field(dbinf, ("FILTER" + n).c_str()), groups[i].filter.c_str());
      f4assignChar(d4field(dbinf, ("UNIQUE" + n).c_str()), groups[i].unique);
      f4assignChar(d4field(dbinf, ("DESCEND" + n).c_str()), groups[i].descending);
    }
    ASSERT_EQ(d4append(dbinf), 0);
  }

  static std::vector<ExpectedTag> Tags(const DictionaryTagList& list) {
    std::vector<ExpectedTag> tags;
    const TAG4INFO* info = list.info();
    // The array ends at the entry with a null name, as the engine expects, and the walk relies on
    // that end, not on size(). The two counts are compared afterwards.
    for (int i = 0; info[i].name != nullptr; ++i) {
      ExpectedTag t{info[i].name, info[i].expression, std::nullopt, info[i].unique, info[i].descending};
      // A null filter becomes an empty optional, which keeps "no filter" apart from a filter that
      // is an empty string.
      if (info[i].filter) t.filter = info[i].filter;
      tags.push_back(t);
    }
    EXPECT_EQ(static_cast<int>(tags.size()), list.size());
    return tags;
  }

  DATA4* dbinf = nullptr;
};

void ExpectTags(const std::vector<ExpectedTag>& got, const std::vector<ExpectedTag>& want, const std::string& what) {
  // Different sizes end the comparison here, before the loop could read past the shorter list. The
  // calling test itself goes on.
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].name, want[i].name) << what << " tag " << i + 1;
    EXPECT_EQ(got[i].key, want[i].key) << what << " tag " << i + 1;
    EXPECT_EQ(got[i].filter, want[i].filter) << what << " tag " << i + 1;
    EXPECT_EQ(got[i].unique, want[i].unique) << what << " tag " << i + 1;
    EXPECT_EQ(got[i].descending, want[i].descending) << what << " tag " << i + 1;
  }
}

// Sixteen groups whose settings vary with the tag number.
std::vector<Group> SixteenGroups() {
  std::vector<Group> groups;
  // The divisors 3, 4 and 5 mix the settings: tag 12 has a filter and is unique, tag 15 has a
  // filter and is descending, tag 1 has none of these. A setting shifted to a neighbouring tag
  // therefore shows.
  for (int n = 1; n <= 16; ++n)
    groups.push_back({"DOCNUM+STR(" + std::to_string(n) + ")", n % 3 == 0 ? "DOCSTAT<>'C'" : "",
                      n % 4 == 0 ? 'T' : 'F', n % 5 == 0 ? 'T' : 'F'});
  return groups;
}

std::vector<ExpectedTag> SixteenTags() {
  std::vector<ExpectedTag> tags;
  for (int n = 1; n <= 16; ++n) {
    ExpectedTag t{"ARTRN" + std::to_string(n), "DOCNUM+STR(" + std::to_string(n) + ")"};
    if (n % 3 == 0) t.filter = "DOCSTAT<>'C'";
    // The stored characters have to arrive as the engine's own constants, with 0 for a flag that
    // is off.
    t.unique = n % 4 == 0 ? r4uniqueContinue : 0;
    t.descending = n % 5 == 0 ? r4descending : 0;
    tags.push_back(t);
  }
  return tags;
}

TEST_F(DictionaryTest, BuildsTheTagListByTheDictionaryRule) {
  std::vector<Group> twenty;
  std::vector<ExpectedTag> nineteen;
  for (int n = 1; n <= 20; ++n) {
    twenty.push_back({"CUSCOD", ""});
    // Twenty groups are stored but no more than kMaxDictionaryTags are expected, so the last one
    // must be left out.
    if (n <= kMaxDictionaryTags) nineteen.push_back({"ARMAS" + std::to_string(n), "CUSCOD"});
  }
  // want is the list up to the first blank key, even when later groups are filled: TAGNUM 5 with a
  // blank third key gives two tags, and the filter beside that blank key is ignored. The table
  // name and the group number make the tag name.
  struct Case {
    std::string what;
    int tagnum;
    std::vector<Group> groups;
    std::vector<ExpectedTag> want;
    bool truncated;
  };
  const std::vector<Case> cases = {
      {"sixteen tags", 16, SixteenGroups(), SixteenTags(), false},
      {"blank third key ends a list of five", 5,
       {{"A1", ""}, {"A2", ""}, {"", "F3"}, {"A4", ""}, {"A5", ""}},
       {{"ARTRN1", "A1"}, {"ARTRN2", "A2"}},
       false},
      {"blank second key ends a list of four", 4,
       {{"A1", ""}, {"", ""}, {"A3", ""}, {"A4", ""}},
       {{"ARTRN1", "A1"}},
       false},
      {"TAGNUM bounds the groups read", 2,
       {{"A1", ""}, {"A2", ""}, {"A3", ""}},
       {{"ARTRN1", "A1"}, {"ARTRN2", "A2"}},
       false},
      {"TAGNUM 0", 0, {{"A1", ""}}, {}, false},
      {"flags: T, Y and y are true; F, N and blank false", 4,
       {{"A1", "", 'Y', 'y'}, {"A2", "", 'N', ' '}, {"A3", "", 't', 'F'}, {"A4", "", ' ', 'T'}},
       {{"ARTRN1", "A1", std::nullopt, r4uniqueContinue, r4descending},
        {"ARTRN2", "A2", std::nullopt, 0, 0},
        {"ARTRN3", "A3", std::nullopt, r4uniqueContinue, 0},
        {"ARTRN4", "A4", std::nullopt, 0, r4descending}},
       false},
      {"blanks at the end go, inner and leading blanks stay; a blank filter is none", 3,
       {{"CUSCOD + DTOS(DOCDAT)   ", "DOCSTAT = 'N'   "}, {" DOCNUM", "     "}, {"X", ""}},
       {{"ARTRN1", "CUSCOD + DTOS(DOCDAT)", "DOCSTAT = 'N'"}, {"ARTRN2", " DOCNUM"}, {"ARTRN3", "X"}},
       false},
  };
  for (const Case& c : cases) {
    AddRecord("ARTRN.DBF", c.tagnum, c.groups);
    DictionaryTagList list(dbinf, "ARTRN");
    ExpectTags(Tags(list), c.want, c.what);
    EXPECT_EQ(list.truncated(), c.truncated) << c.what;
    // listed() repeats TAGNUM however many tags were built; the list of five that ends at its
    // third key still reports 5.
    EXPECT_EQ(list.listed(), c.tagnum) << c.what;
  }

  // More than nineteen named: the first nineteen, and the caller is told.
  for (int tagnum : {20, 25}) {
    // At 25 TAGNUM names more groups than the twenty filled here. Reading stops at the limit
    // before that matters, and the check for reported errors at the end covers it.
    AddRecord("ARMAS.DBF", tagnum, twenty);
    DictionaryTagList list(dbinf, "ARMAS");
    ExpectTags(Tags(list), nineteen, "TAGNUM " + std::to_string(tagnum));
    EXPECT_TRUE(list.truncated()) << tagnum;
    EXPECT_EQ(list.listed(), tagnum);
  }
  // A blank key before the limit is an ordinary end.
  std::vector<Group> blank_fifth = twenty;
  // Index 4 is the fifth group, so four tags remain. truncated() stays false although TAGNUM is
  // 25, since the limit of nineteen was not what ended the list.
  blank_fifth[4].key = "";
  AddRecord("ARMAS.DBF", 25, blank_fifth);
  DictionaryTagList short_list(dbinf, "ARMAS");
  EXPECT_EQ(short_list.size(), 4);
  EXPECT_FALSE(short_list.truncated());
  EXPECT_TRUE(qvtest::reportedErrors().empty());
}

TEST_F(DictionaryTest, TheListOwnsItsStrings) {
  AddRecord("ARTRN.DBF", 16, SixteenGroups());
  DictionaryTagList list(dbinf, "ARTRN");
  // Moving DBINF to another record must not change the list.
  AddRecord("STMAS.DBF", 2, {{"STKCOD", "QTY>0"}, {"STKDES", ""}});
  // Going to the second record replaces the record buffer. A list that pointed into the buffer
  // would now show STKCOD instead of its own keys.
  ASSERT_EQ(d4go(dbinf, 2), 0);
  ExpectTags(Tags(list), SixteenTags(), "after the move");
}

TEST_F(DictionaryTest, TableNameIsFieldOneUpToADotOrBlank) {
  // Whichever comes first ends the name, so "AR MAS.DBF" gives "AR". Letters keep their case, and
  // a text that is empty or starts with the dot gives an empty name, not a failure.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"ARMAS.DBF", "ARMAS"}, {"ARMAS", "ARMAS"},       {"ISRUN.DBF   ", "ISRUN"},
      {"AR MAS.DBF", "AR"},   {"armas.dbf", "armas"},   {"", ""},
      {".DBF", ""},           {"ARTRNRM.DBF", "ARTRNRM"},
  };
  for (const auto& [file, name] : cases) {
    AddRecord(file, 0, {});
    EXPECT_EQ(DictionaryTableName(dbinf), name) << "'" << file << "'";
  }
}

}  // namespace
