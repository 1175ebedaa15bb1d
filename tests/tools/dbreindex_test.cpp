// dbreindex: a small company's indexes rebuilt from its dictionary, the
// choice of tables, and tables that cannot be rebuilt.
#include "tools/dbreindex/dbreindex.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/textutil.h"
#include "data/reindex.h"
#include "data/schema.h"
#include "data/undofile.h"
#include "data/writescope.h"
#include "engine/file4.h"
#include "support/engine_fixture.h"

namespace {

namespace fs = std::filesystem;

// One tag as the tests describe it, used both to create an index directly and to fill a dictionary
// record. The constructor's defaults let a case write just the key: {"CODE"} is a tag without
// filter, neither unique nor descending.
struct TagSpec {
  TagSpec(std::string k, std::string f = "", bool u = false, bool d = false)
      : key(std::move(k)), filter(std::move(f)), unique(u), descending(d) {}

  std::string key;
  std::string filter;
  bool unique;
  bool descending;
};

// One table of the made-up company. The name on disk and the name in the dictionary are kept apart
// so that they can differ in case. The field list must end with an entry whose name is null,
// because it is passed to d4create as it stands.
struct TableSpec {
  std::string file;        // on disk
  std::string dictionary;  // DBINF field 1
  std::vector<FIELD4INFO> fields;
  std::vector<TagSpec> tags;
  long rows = 0;
  long deleted_every = 0;  // every n-th record marked deleted; 0 none
};

// Built once and shared by the tests, which pick tables by position: 0 is ARMAS, 1 is ARTRN with
// its four tags, 2 is STMAS. The position plus one is also the table's number in the tool's menu,
// so a change of order breaks the menu cases. A test that wants a variant copies an entry first.
const std::vector<TableSpec>& Company() {
  static const std::vector<TableSpec> tables = {
      {"ARMAS.DBF",
       "ARMAS.DBF",
       {{"CUSCOD", 'C', 10, 0, 0}, {"CUSNAM", 'C', 30, 0, 0}, {"CRLINE", 'N', 12, 2, 0}, {nullptr, 0, 0, 0, 0}},
       {{"CUSCOD", "", true, false},
        {"CUSNAM+CUSCOD", "", false, true},
        {"CUSCOD", "CRLINE>500.AND..NOT.DELETED()", false, false}},
       80,
       7},
      {"ARTRN.DBF",
       "ARTRN.DBF",
       {{"DOCNUM", 'C', 12, 0, 0},
        {"DOCDAT", 'D', 8, 0, 0},
        {"CUSCOD", 'C', 10, 0, 0},
        {"AMOUNT", 'N', 12, 2, 0},
        {nullptr, 0, 0, 0, 0}},
       {{"DOCNUM", "", false, false},
        {"CUSCOD+DTOS(DOCDAT)", "", false, false},
        {"DTOS(DOCDAT)", "", true, false},
        {"STR(AMOUNT,12,2)", ".NOT.DELETED()", false, true}},
       700,
       11},
      // Lower case on disk, upper case in the dictionary.
      {"stmas.dbf",
       "STMAS.DBF",
       {{"STKCOD", 'C', 20, 0, 0}, {"STKDES", 'C', 40, 0, 0}, {"QTY", 'N', 10, 0, 0}, {nullptr, 0, 0, 0, 0}},
       {{"STKCOD", "", false, false}, {"UPPER(STKDES)", "QTY>0", false, false}},
       60,
       0},
  };
  return tables;
}

// The upper-case name without its extension: "stmas.dbf" gives "STMAS", and a name without a dot
// is taken whole. The cast to unsigned char is needed because toupper is undefined for negative
// values.
std::string Alias(const std::string& file) {
  std::string alias = file.substr(0, file.find('.'));
  for (char& c : alias) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return alias;
}

// A value for field j of row i: repeats often enough to give duplicate keys.
void FillRow(DATA4* d, long i) {
  // The values depend on the row and field numbers alone, so the same spec gives the same table
  // each time. The product wraps at 32 bits, and each field then takes other bits of it. For row
  // 1, field 1, v is 331803879, which gives the text "E15" (v % 5 is 4, v % 37 is 15). A text
  // field has at most 5 * 37 = 185 different values, so the 700 rows of ARTRN must repeat some.
  unsigned h = static_cast<unsigned>(i) * 2654435761u;
  for (int j = 1; j <= d4numFields(d); ++j) {
    FIELD4* f = d4fieldJ(d, j);
    unsigned v = (h >> (j * 3)) ^ static_cast<unsigned>(j * 977);
    switch (f4type(f)) {
      case 'C': {
        // Thai text (code page 874) in the descriptions.
        std::string text = std::string(j == 2 ? "\xCA\xD4\xB9\xA4\xE9\xD2 " : "") + static_cast<char>('A' + v % 5) +
                           std::to_string(v % 37);
        f4assign(f, text.c_str());
        break;
      }
      // Days stop at 28 so that each month has them. Month and day both come from v, and together
      // they repeat after 84 values: 700 rows have at most 84 dates, which gives the unique date
      // tag duplicates to leave out. The buffer holds eight digits and the terminator.
      case 'D': {
        char date[9];
        std::snprintf(date, sizeof date, "2024%02u%02u", 1 + v % 12, 1 + v % 28);
        f4assign(f, date);
        break;
      }
      // From -300 to 1699, so that filters such as QTY>0 and CRLINE>500 can take some rows and
      // leave others.
      default:
        f4assignDouble(f, static_cast<double>(v % 2000) - 300.0);
    }
  }
}

// What a tag is and what it holds: order lists the record numbers met when walking the table by
// this tag. Records that the filter or the unique setting leaves out are missing from it, so
// comparing two snapshots checks those rules along with the sorting.
struct TagSnapshot {
  std::string name, key, filter;
  int unique = 0, descending = 0;
  std::vector<long> order;
  bool operator==(const TagSnapshot&) const = default;
};

// What one run of the tool left behind. The status starts at -1, so a result that was not filled
// in does not pass for a successful run.
struct ToolResult {
  int status = -1;
  std::string out, err;
};

// Gives each test an empty data folder and an empty dictionary folder. A test fills them with
// MakeCompany, or with MakeTable and AddDictionaryRecord, takes a Snapshot of the indexes, removes
// or damages them, runs the tool through Reindex and takes the snapshot again. The tool is handed
// folders and not the fixture's cb, so tables must be closed before it runs.
class DbreindexTest : public qvtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    data = dir.file("CO01");
    fs::create_directory(data);
    fs::create_directory(dictionary);
    // The dictionary's layout comes from the schema in the source tree, found two folders above
    // the test helpers. A failed ASSERT in SetUp keeps the test body from running.
    std::string folder =
        (fs::path(QV_TEST_HELPERS_DIR).parent_path().parent_path() / "resources" / "schema").string();
    SchemaResult schema = LoadSchema(folder);
    ASSERT_TRUE(schema.ok()) << schema.errors[0];
    const SchemaTable* layout = schema.schema.FindTable("DBINF");
    ASSERT_NE(layout, nullptr);
    // Copied into a member because the loaded schema ends with SetUp, while a FIELD4INFO refers to
    // its field name by pointer. The field list is therefore made from the copy.
    dbinf_layout = *layout;
    dbinf_fields = SchemaFieldInfo(dbinf_layout);
  }

  // The tables of specs in the data folder with their production indexes,
  // and a DBINF listing them in that order.
  void MakeCompany(const std::vector<TableSpec>& specs) {
    for (const TableSpec& spec : specs) MakeTable(spec);
    DATA4* dbinf = d4create(&cb, (dictionary + "/DBINF").c_str(), dbinf_fields.data(), nullptr);
    ASSERT_NE(dbinf, nullptr);
    for (const TableSpec& spec : specs)
      AddDictionaryRecord(dbinf, spec.dictionary, static_cast<int>(spec.tags.size()), spec.tags);
    // The close is checked because the tool reads this dictionary from disk, so it has to be
    // complete there before Reindex is called.
    ASSERT_EQ(d4close(dbinf), 0);
  }

  void MakeTable(const TableSpec& spec) {
    // All names are made before the tag list is begun. The list stores pointers into these
    // strings, and a vector that grew later could move them and leave the pointers dangling. For
    // ARTRN.DBF with four tags the names are ARTRN1 to ARTRN4.
    std::vector<std::string> names;
    for (size_t n = 1; n <= spec.tags.size(); ++n) names.push_back(Alias(spec.file) + std::to_string(n));
    std::vector<TAG4INFO> tags;
    // Unique tags use r4uniqueContinue, with which a row whose key is already there is still
    // appended and just gets no entry in that tag. FillRow repeats keys on purpose, so a setting
    // that refuses duplicates would fail the check on d4append below.
    for (size_t i = 0; i < spec.tags.size(); ++i)
      tags.push_back({names[i].c_str(), spec.tags[i].key.c_str(),
                      spec.tags[i].filter.empty() ? nullptr : spec.tags[i].filter.c_str(),
                      static_cast<short>(spec.tags[i].unique ? r4uniqueContinue : 0),
                      static_cast<unsigned short>(spec.tags[i].descending ? r4descending : 0)});
    tags.push_back({nullptr, nullptr, nullptr, 0, 0});
    // A spec without tags passes null, so that the table is created without an index file.
    DATA4* d = d4create(&cb, (data + "/" + spec.file).c_str(), spec.fields.data(), spec.tags.empty() ? nullptr : tags.data());
    ASSERT_NE(d, nullptr) << spec.file;
    // Record numbers start at 1 and the table is new, so i is also the number of the record just
    // appended, and the d4write below goes to that record. With 80 rows and every 7th deleted,
    // ARMAS has records 7, 14 and so on to 77 marked: 11 deleted, 69 live.
    for (long i = 1; i <= spec.rows; ++i) {
      ASSERT_EQ(d4blank(d), 0);
      FillRow(d, i);
      ASSERT_EQ(d4append(d), 0);
      if (spec.deleted_every && i % spec.deleted_every == 0) {
        // The mark is set in the record buffer; the write that follows stores it and brings the
        // tags filtered on DELETED() up to date.
        ASSERT_EQ(d4delete(d), 0);
        ASSERT_EQ(d4write(d, i, 0), 0);
      }
    }
    ASSERT_EQ(d4close(d), 0);
  }

  // The tag count is passed apart from the tags, so that a test can write a record that claims
  // more tags than it describes. The tags go into numbered fields from 1 on: the first fills EXP1,
  // FILTER1, UNIQUE1 and DESCEND1.
  static void AddDictionaryRecord(DATA4* dbinf, const std::string& file, int tagnum, const std::vector<TagSpec>& tags) {
    ASSERT_EQ(d4blank(dbinf), 0);
    f4assign(d4fieldJ(dbinf, 1), file.c_str());
    f4assignInt(d4field(dbinf, "TAGNUM"), tagnum);
    for (size_t i = 0; i < tags.size(); ++i) {
      std::string n = std::to_string(i + 1);
      f4assign(d4field(dbinf, ("EXP" + n).c_str()), tags[i].key.c_str());
      f4assign(d4field(dbinf, ("FILTER" + n).c_str()), tags[i].filter.c_str());
      f4assignChar(d4field(dbinf, ("UNIQUE" + n).c_str()), tags[i].unique ? 'T' : 'F');
      f4assignChar(d4field(dbinf, ("DESCEND" + n).c_str()), tags[i].descending ? 'T' : 'F');
    }
    ASSERT_EQ(d4append(dbinf), 0);
  }

  // Every tag of the table's production index with its walk order; empty
  // when the table has no index file.
  std::vector<TagSnapshot> Snapshot(const std::string& file) {
    std::vector<TagSnapshot> tags;
    DATA4* d = d4open(&cb, (data + "/" + file).c_str());
    EXPECT_NE(d, nullptr) << file;
    if (d == nullptr) return tags;
    // The file is looked for first, so that a table without an index does not make the engine
    // report a failed open. If the index is there but cannot be opened, the error code is cleared,
    // since an error left in cb would make later engine calls fail too.
    if (IndexFile(file).empty() || i4open(d, nullptr) == nullptr) {
      error4set(&cb, 0);
      d4close(d);
      return tags;
    }
    for (TAG4* t = d4tagNext(d, nullptr); t != nullptr; t = d4tagNext(d, t)) {
      TagSnapshot s{t4alias(t), t4exprSource(t), t4filterSource(t), t4unique(t), t4descending(t), {}};
      // With the tag selected, d4top and d4skip follow its order. d4skip returns a non-zero code
      // at the end of the file, which ends the walk.
      d4tagSelect(d, t);
      for (int rc = d4top(d); rc == 0; rc = d4skip(d, 1)) s.order.push_back(d4recNo(d));
      tags.push_back(s);
    }
    d4close(d);
    return tags;
  }

  // The table's index file in the data folder, found without regard to case.
  std::string IndexFile(const std::string& file) {
    std::string want = Alias(file) + ".CDX";
    for (const auto& entry : fs::directory_iterator(data)) {
      std::string name = entry.path().filename().string();
      // The comparison uses an upper-case copy, while the path returned keeps the case found on
      // disk. "stmas.dbf" thus finds stmas.cdx, and a test can still check how the file is really
      // written. Without a match the result is empty.
      std::string upper = name;
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (upper == want) return entry.path().string();
    }
    return {};
  }

  // Covers the tables of Company alone. A test that makes tables under other names has to remove
  // their indexes itself.
  void RemoveIndexes() {
    for (const TableSpec& spec : Company()) {
      std::string index = IndexFile(spec.file);
      if (!index.empty()) fs::remove(index);
    }
  }

  // Tells which index files exist, not whether they are right, so it says what a run rebuilt only
  // when RemoveIndexes was called before it.
  std::set<std::string> TablesWithIndex() {
    std::set<std::string> with;
    for (const TableSpec& spec : Company())
      if (!IndexFile(spec.file).empty()) with.insert(Alias(spec.file));
    return with;
  }

  // Runs the tool inside the test process with streams in place of the console; input is what the
  // user would type at the menu, and an empty one is the end of input. The argument pointers are
  // taken once words is complete, because growing it could move the strings. The closing null is
  // not counted, as in main's own argv.
  ToolResult Reindex(const std::vector<std::string>& args, const std::string& input = {}) {
    std::vector<std::string> words = {"dbreindex"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    std::istringstream in(input);
    std::ostringstream out, err;
    ToolResult r;
    r.status = RunReindex(static_cast<int>(words.size()), argv.data(), in, out, err, dictionary);
    r.out = out.str();
    r.err = err.str();
    return r;
  }

  std::string data;
  // Can be worked out here because dir belongs to the base class, which is constructed before this
  // member.
  std::string dictionary = dir.file("PROGRAM");
  SchemaTable dbinf_layout;
  std::vector<FIELD4INFO> dbinf_fields;
};

// The three tables in the form TablesWithIndex returns them, upper case and without extension.
const std::set<std::string> kAll = {"ARMAS", "ARTRN", "STMAS"};

TEST_F(DbreindexTest, RebuildsEveryTableAsItWas) {
  MakeCompany(Company());
  std::vector<std::vector<TagSnapshot>> before;
  for (const TableSpec& spec : Company()) before.push_back(Snapshot(spec.file));
  // Snapshot returns an empty list for an index it cannot read, and an empty list before would
  // equal an empty one after. This check makes sure there is something to compare.
  ASSERT_EQ(before[1].size(), 4u);

  // Two indexes gone, one damaged beyond reading.
  std::string artrn_index = IndexFile("ARTRN.DBF");
  // The path of the ARTRN index was taken before this call, as IndexFile finds nothing afterwards.
  // The stream that writes the damaged file is a temporary, closed at the end of its statement, so
  // its bytes are on disk when the tool starts.
  RemoveIndexes();
  std::ofstream(artrn_index) << std::string(3000, 'x');

  // The folder as typed on the original system's command line.
  ToolResult r = Reindex({dir.path() + "\\CO01", "-a"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "\rARMAS   \rARTRN   \rSTMAS   \n");
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(qvtest::reportedErrors().empty()) << (qvtest::reportedErrors().empty() ? "" : qvtest::reportedErrors()[0]);

  for (size_t i = 0; i < Company().size(); ++i) {
    std::vector<TagSnapshot> after = Snapshot(Company()[i].file);
    ASSERT_EQ(after.size(), before[i].size()) << Company()[i].file;
    // Equal snapshots cover name, key, filter, both flags and record order. The second check ties
    // the name to the tag's place in the dictionary, counted from 1.
    for (size_t t = 0; t < after.size(); ++t) {
      EXPECT_EQ(after[t], before[i][t]) << after[t].name;
      EXPECT_EQ(after[t].name, Alias(Company()[i].file) + std::to_string(t + 1));
    }
  }

  // Each index is named like its table's file, case and all.
  EXPECT_EQ(fs::path(IndexFile("stmas.dbf")).filename(), "stmas.cdx");
  EXPECT_EQ(IndexFile("ARTRN.DBF"), artrn_index);

  // The unique tag keeps the first record of every date.
  std::vector<TagSnapshot> artrn = Snapshot("ARTRN.DBF");
  DATA4* d = d4open(&cb, (data + "/ARTRN.DBF").c_str());
  ASSERT_NE(d, nullptr);
  // No tag is selected, so the walk goes in record order and insert succeeds just for the first
  // record with a given date. Deleted records take part, because this tag has no filter.
  std::set<std::string> seen;
  std::vector<long> firsts;
  for (int rc = d4top(d); rc == 0; rc = d4skip(d, 1))
    if (seen.insert(f4str(d4field(d, "DOCDAT"))).second) firsts.push_back(d4recNo(d));
  d4close(d);
  // The tag lists its records by date and firsts by record number, so the tag's list is sorted
  // before the two are compared.
  std::vector<long> unique_order = artrn[2].order;
  std::sort(unique_order.begin(), unique_order.end());
  EXPECT_EQ(unique_order, firsts);
  // Shows that dates did repeat; without duplicates the comparison above would say nothing about
  // the unique setting.
  EXPECT_LT(firsts.size(), 700u);
}

TEST_F(DbreindexTest, ArgumentsAndTheChoiceOfTables) {
  MakeCompany(Company());
  const std::string listing = " 1 " + PadText("ARMAS.DBF", 20) + "\t 2 " + PadText("ARTRN.DBF", 20) + "\t 3 " +
                              PadText("STMAS.DBF", 20) + "\t99 ** ALL ** \nEnter number : ";
  struct Case {
    std::vector<std::string> args;
    std::string input;
    std::set<std::string> rebuilt;
    std::string out;
  };
  // A typed number outside 1 to 3, other than 99, rebuilds nothing and still ends with status 0,
  // and so do letters and the end of input. The last three cases skip the menu: -a works in upper
  // case and written as -all, the words -x and - change nothing, and of two folders the later one
  // is used.
  const std::vector<Case> cases = {
      {{data}, "3\n", {"STMAS"}, listing + "\rSTMAS   \n"},
      {{data}, " 1", {"ARMAS"}, listing + "\rARMAS   \n"},
      {{data}, "0\n", {}, listing},
      {{data}, "4\n", {}, listing},
      {{data}, "-2\n", {}, listing},
      {{data}, "abc\n", {}, listing},
      {{data}, "", {}, listing},
      {{data}, "99\n", kAll, listing + "\rARMAS   \rARTRN   \rSTMAS   \n"},
      {{"-x", data, "-A"}, "", kAll, "\rARMAS   \rARTRN   \rSTMAS   \n"},
      {{"-a", dir.file("NOWHERE"), data}, "", kAll, "\rARMAS   \rARTRN   \rSTMAS   \n"},
      {{"-", data, "-all"}, "", kAll, "\rARMAS   \rARTRN   \rSTMAS   \n"},
  };
  for (const Case& c : cases) {
    std::string what = "args";
    for (const std::string& a : c.args) what += " " + a;
    what += ", input '" + c.input + "'";
    // Done for each case, so that the index files found afterwards come from this run and not from
    // the one before.
    RemoveIndexes();
    ToolResult r = Reindex(c.args, c.input);
    EXPECT_EQ(r.status, 0) << what << "\n" << r.err;
    EXPECT_EQ(r.out, c.out) << what;
    EXPECT_EQ(TablesWithIndex(), c.rebuilt) << what;
  }
}

// Four bad tables stand in the dictionary between two good ones. ARTRN comes last, so its rebuilt
// index shows that the run went on after each failure, while the non-zero status shows that the
// failures were not forgotten.
TEST_F(DbreindexTest, BadTablesAreReportedAndTheOthersRebuilt) {
  std::vector<TableSpec> specs = {Company()[0], Company()[1]};
  TableSpec locked = Company()[2];
  locked.file = locked.dictionary = "LOCKED.DBF";
  TableSpec bad_key = Company()[0];
  bad_key.file = bad_key.dictionary = "BADKEY.DBF";
  bad_key.rows = 5;
  for (const TableSpec& spec : {locked, bad_key}) MakeTable(spec);
  std::ofstream(data + "/BROKEN.DBF") << "this is no table at all, only a little text";

  DATA4* dbinf = d4create(&cb, (dictionary + "/DBINF").c_str(), dbinf_fields.data(), nullptr);
  ASSERT_NE(dbinf, nullptr);
  AddDictionaryRecord(dbinf, "ARMAS.DBF", 3, specs[0].tags);
  AddDictionaryRecord(dbinf, "MISSING.DBF", 1, {{"CODE"}});
  AddDictionaryRecord(dbinf, "BROKEN.DBF", 1, {{"CODE"}});
  AddDictionaryRecord(dbinf, "LOCKED.DBF", 2, locked.tags);
  // The first key is valid and the second names a field the table lacks. The table must end up
  // with no index at all, as checked at the end, rather than one holding just the first tag.
  AddDictionaryRecord(dbinf, "BADKEY.DBF", 2, {{"CUSCOD"}, {"NOSUCHFIELD+CUSCOD"}});
  AddDictionaryRecord(dbinf, "ARTRN.DBF", 4, specs[1].tags);
  ASSERT_EQ(d4close(dbinf), 0);
  for (const TableSpec& spec : specs) MakeTable(spec);
  std::vector<std::vector<TagSnapshot>> before = {Snapshot("ARMAS.DBF"), Snapshot("ARTRN.DBF")};
  RemoveIndexes();

  // A read-only file stops an ordinary user; root writes it all the same, so
  // there the table is held open exclusively by another engine instead.
  for (const char* file : {"LOCKED.DBF", "BADKEY.DBF"}) {
    // RemoveIndexes does not cover these two names. Left in place, the indexes made by MakeTable
    // would fail the last checks, which expect none.
    std::string index = IndexFile(file);
    if (!index.empty()) fs::remove(index);
  }

  CODE4 other{};
  DATA4* holder = nullptr;
  const bool root = geteuid() == 0;
  ASSERT_EQ(code4init(&other, nullptr, kEngineVersion, kCode4Size), 0);
  if (root) {
    // Set before d4open, because the engine applies the access mode when it opens a file. The
    // second CODE4 stands for another user of the same table.
    other.accessMode = OPEN4DENY_RW;
    other.autoOpen = 0;
    holder = d4open(&other, (data + "/LOCKED.DBF").c_str());
    ASSERT_NE(holder, nullptr);
  } else {
    ASSERT_EQ(chmod((data + "/LOCKED.DBF").c_str(), 0444), 0);
  }

  // Emptied here so that the messages examined below come from this run alone.
  qvtest::reportedErrors().clear();
  ToolResult r = Reindex({data, "-a"});
  if (holder) d4close(holder);
  code4initUndo(&other);

  EXPECT_NE(r.status, 0);
  EXPECT_EQ(r.out, "\rARMAS   \rMISSING   \rBROKEN   \rLOCKED   \rBADKEY   \rARTRN   \n");
  for (const char* name : {"MISSING", "BROKEN", "LOCKED", "BADKEY"})
    EXPECT_NE(r.err.find(std::string("dbreindex: ") + name + ": "), std::string::npos) << name << "\n" << r.err;
  EXPECT_NE(r.err.find("BADKEY: its index cannot be built"), std::string::npos) << r.err;
  for (const char* name : {"ARMAS", "ARTRN"}) EXPECT_EQ(r.err.find(name), std::string::npos) << r.err;

  // The engine reported each table it could not open.
  std::string reported;
  for (const std::string& e : qvtest::reportedErrors()) reported += e + "\n";
  // BADKEY is not in this list, unlike the one above: its table opens normally and the failure
  // comes later, when the index is built.
  for (const char* name : {"MISSING", "BROKEN", "LOCKED"})
    EXPECT_NE(reported.find(name), std::string::npos) << name << "\n" << reported;

  EXPECT_EQ(Snapshot("ARMAS.DBF"), before[0]);
  EXPECT_EQ(Snapshot("ARTRN.DBF"), before[1]);
  EXPECT_TRUE(IndexFile("LOCKED.DBF").empty());
  EXPECT_TRUE(IndexFile("BADKEY.DBF").empty());
}

// The dictionary folder exists but holds no DBINF. The tool says so on its normal output, returns
// a failure and leaves the table without an index.
TEST_F(DbreindexTest, NoDictionary) {
  MakeTable(Company()[0]);
  RemoveIndexes();
  ToolResult r = Reindex({data, "-a"});
  EXPECT_NE(r.status, 0);
  EXPECT_EQ(r.out, "No dbinf\n");
  EXPECT_FALSE(qvtest::reportedErrors().empty());
  EXPECT_TRUE(IndexFile("ARMAS.DBF").empty());
}

TEST_F(DbreindexTest, RepairsAHeaderThatCountsMissingRecords) {
  MakeCompany(Company());
  const TableSpec& stmas = Company()[2];
  std::vector<TagSnapshot> before = Snapshot(stmas.file);
  RemoveIndexes();
  // The header says five more records than the file holds, and half a
  // record hangs at the end.
  std::string path = data + "/" + stmas.file;
  // Taken before the damage, so that the repaired file can be compared with its proper length at
  // the end.
  const auto size = fs::file_size(path);
  {
    // Opened for reading and writing together, because opening for writing alone would empty the
    // file.
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    // The record count of a DBF header is stored at offset 4, four bytes with the lowest first.
    // Here 60 + 5 = 65 is written as 41 00 00 00 in hexadecimal.
    uint32_t count = static_cast<uint32_t>(stmas.rows + 5);
    unsigned char bytes[4] = {static_cast<unsigned char>(count), static_cast<unsigned char>(count >> 8),
                              static_cast<unsigned char>(count >> 16), static_cast<unsigned char>(count >> 24)};
    f.seekp(4);
    f.write(reinterpret_cast<const char*>(bytes), 4);
    f.seekp(0, std::ios::end);
    // A record of STMAS takes 1 + 20 + 40 + 10 = 71 bytes, so these 20 cannot be counted as a
    // whole one.
    f << std::string(20, ' ');
  }

  ToolResult r = Reindex({data}, "3\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("STMAS: the header counted 5 records more"), std::string::npos) << r.err;

  DATA4* d = d4open(&cb, path.c_str());
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d4recCount(d), stmas.rows);
  d4close(d);
  // Packed: the half record is gone too.
  EXPECT_EQ(fs::file_size(path), size);
  EXPECT_EQ(Snapshot(stmas.file), before);
}

// Damaged headers through both rebuilds (the tool's and the program's, with
// packing on): a wrong geometry changes nothing and is refused naming the
// table; a count beyond the file is lowered after a copy is kept; no record
// that was intact and live is ever lost.
TEST_F(DbreindexTest, DamagedHeadersNeverCostAnIntactRecord) {
  const TableSpec& armas = Company()[0];
  // The layout of the ARMAS file in bytes: a header of 392 and records of 53, the first byte of a
  // record being its deletion mark. With 80 records and one closing byte the file is 4633 bytes
  // long, which the ASSERT further down confirms before any offset is relied on.
  constexpr size_t kHeaderLen = 32 + 3 * 32 + 1 + 263;
  constexpr size_t kRecordLen = 1 + 10 + 30 + 12;
  auto put16 = [](std::string& b, size_t at, unsigned v) {
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>(v >> 8);
  };
  auto put32 = [](std::string& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
  };
  // One kind of damage, applied to a copy of the good file's bytes. The wrong counts are 89 and 77
  // for 80 records. The cut leaves 392 + 79 * 53 + 20 = 4599 bytes, so record 80 keeps 20 of its
  // 53 bytes and is the one record allowed to go missing.
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
    bool refused;     // nothing may change
    long tornRecord;  // a record cut by the damage (not intact), else 0
  } cases[] = {
      {"record length 0xFFFF", [&](std::string& b) { put16(b, 10, 0xFFFF); }, true, 0},
      {"header length 0xFFFF", [&](std::string& b) { put16(b, 8, 0xFFFF); }, true, 0},
      {"record length one too large", [&](std::string& b) { put16(b, 10, kRecordLen + 1); }, true, 0},
      {"record length one too small", [&](std::string& b) { put16(b, 10, kRecordLen - 1); }, true, 0},
      {"count too big", [&](std::string& b) { put32(b, 4, armas.rows + 9); }, false, 0},
      {"count too small", [&](std::string& b) { put32(b, 4, armas.rows - 3); }, false, 0},
      {"file cut inside the last record",
       [&](std::string& b) { b.resize(kHeaderLen + (armas.rows - 1) * kRecordLen + 20); }, false, armas.rows},
  };
  MakeCompany({armas});
  const std::string path = data + "/" + armas.file;
  std::string good;
  {
    std::ifstream f(path, std::ios::binary);
    std::stringstream all;
    all << f.rdbuf();
    good = all.str();
  }
  ASSERT_EQ(good.size(), kHeaderLen + armas.rows * kRecordLen + 1);
  // The live records, as bytes, read straight from the good file.
  auto liveRecords = [&](const std::string& bytes, long skip) {
    // A multiset, so that of two records with the same bytes the loss of one would still show. The
    // loop goes by the length of the bytes and not by the header's count, and a record that is not
    // there in full is not taken.
    std::multiset<std::string> live;
    for (long r = 1; kHeaderLen + r * kRecordLen <= bytes.size(); ++r) {
      std::string rec = bytes.substr(kHeaderLen + (r - 1) * kRecordLen, kRecordLen);
      if (rec[0] != '*' && r != skip) live.insert(rec);
    }
    return live;
  };
  auto liveInTable = [&]() {
    std::multiset<std::string> live;
    // Set here so that the read does not depend on the access mode a rebuild used. Unlike
    // liveRecords, this one sees the table as the engine does, up to the header's count.
    cb.accessMode = OPEN4DENY_NONE;
    DATA4* d = d4open(&cb, path.c_str());
    EXPECT_NE(d, nullptr);
    if (d == nullptr) return live;
    for (long r = 1; r <= d4recCount(d); ++r)
      if (d4go(d, r) == 0 && !d4deleted(d)) live.insert(std::string(d4record(d), kRecordLen));
    d4close(d);
    return live;
  };
  auto backups = [&]() {
    int n = 0;
    for (const auto& entry : fs::directory_iterator(data))
      if (entry.path().filename().string().find(".BAK") != std::string::npos) ++n;
    return n;
  };
  auto write = [&](const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  };
  auto read = [&]() {
    std::ifstream f(path, std::ios::binary);
    std::stringstream all;
    all << f.rdbuf();
    return all.str();
  };

  for (const Case& c : cases) {
    for (bool program : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (program ? " (program)" : " (dbreindex)"));
      // Copies kept by the run before are removed, so that the number of backups counted below
      // belongs to this run.
      for (const auto& entry : fs::directory_iterator(data))
        if (entry.path().filename().string().find(".BAK") != std::string::npos) fs::remove(entry.path());
      std::string damaged = good;
      c.damage(damaged);
      write(damaged);
      // Worked out from the undamaged bytes: 69 live records, or 68 when the last one was cut.
      const std::multiset<std::string> expected = liveRecords(good, c.tornRecord);
      qvtest::reportedErrors().clear();
      bool failed = false;
      std::string said;
      if (program) {
        // ReindexTable works with the fixture's own cb, so the exclusive access and the closed
        // indexes are set here and the access mode is put back afterwards. The dictionary must
        // stand on record 1, the one for ARMAS, before the call.
        cb.accessMode = OPEN4DENY_RW;
        cb.autoOpen = 0;
        DATA4* dbinf = d4open(&cb, (dictionary + "/DBINF").c_str());
        ASSERT_NE(dbinf, nullptr);
        ASSERT_EQ(d4go(dbinf, 1), 0);
        failed = ReindexTable(&cb, dbinf, 1, 0, data.c_str(), nullptr) != 0;
        d4close(dbinf);
        // A refused table can leave an error code in cb, which would make the engine calls of the
        // next round fail.
        error4set(&cb, 0);
        cb.accessMode = OPEN4DENY_NONE;
      } else {
        ToolResult r = Reindex({data, "-a"});
        failed = r.status != 0;
        said = r.err;
        if (c.refused) {
          EXPECT_NE(r.err.find("ARMAS"), std::string::npos) << r.err;
        }
      }
      if (c.refused) {
        EXPECT_TRUE(failed);
        EXPECT_EQ(read(), damaged);  // nothing written
        EXPECT_EQ(backups(), 0);
        continue;
      }
      EXPECT_FALSE(failed) << said;
      // The header says 77 while records 78 to 80 are still in the file. The engine would not show
      // those three, so this case reads the bytes instead, and the unchanged length shows that
      // nothing was cut off.
      if (std::string(c.what) == "count too small") {
        // Not packed: the records past the count stay in the file.
        EXPECT_EQ(liveRecords(read(), 0), expected);
        EXPECT_EQ(read().size(), damaged.size());
        EXPECT_EQ(backups(), 0);
      } else {
        EXPECT_EQ(liveInTable(), expected);
        EXPECT_EQ(backups(), 1);  // a copy kept before the count was lowered
      }
    }
  }
}

// Links in the data folder: a link in place of the index is replaced by the
// new index and the file it pointed to stays as it was; a table reached
// through a link is rebuilt without its target being written.
TEST_F(DbreindexTest, LinksAreReplacedNeverWrittenThrough) {
  const TableSpec& armas = Company()[0];
  MakeCompany({armas});
  std::vector<TagSnapshot> before = Snapshot(armas.file);
  qvtest::TempDir elsewhere;
  const std::string victim = elsewhere.file("GLACC.CDX");
  {
    std::ofstream f(victim, std::ios::binary);
    f << "another company's index";
  }
  fs::remove(IndexFile(armas.file));
  ASSERT_EQ(symlink(victim.c_str(), (data + "/ARMAS.CDX").c_str()), 0);
  const std::string table = elsewhere.file("ARMAS.DBF");
  // The real table moves to the other folder and a link takes its old name, so the tool comes to
  // it through the link. The snapshot was taken while the table was still in place.
  fs::rename(data + "/" + armas.file, table);
  ASSERT_EQ(symlink(table.c_str(), (data + "/" + armas.file).c_str()), 0);
  auto bytes = [](const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream all;
    all << f.rdbuf();
    return all.str();
  };
  const std::string tableBytes = bytes(table);

  ToolResult r = Reindex({data, "-a"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(bytes(victim), "another company's index");
  EXPECT_EQ(bytes(table), tableBytes);
  // symlink_status looks at the entry itself and does not follow it, so this fails if the link is
  // still there.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(data + "/ARMAS.CDX")));
  EXPECT_EQ(Snapshot(armas.file), before);
}

// Two odd records. The one for ARMAS claims 25 tags, of which 19 are built and a message says so.
// The one for ARTRN claims four but its second key is empty: the list ends there, the two keys
// after it are not used, and nothing is reported.
TEST_F(DbreindexTest, DictionaryRecordsThatNameTooManyOrTooFewTags) {
  TableSpec armas = Company()[0];
  MakeTable(armas);
  TableSpec artrn = Company()[1];
  MakeTable(artrn);
  DATA4* dbinf = d4create(&cb, (dictionary + "/DBINF").c_str(), dbinf_fields.data(), nullptr);
  ASSERT_NE(dbinf, nullptr);
  AddDictionaryRecord(dbinf, "ARMAS.DBF", 25, std::vector<TagSpec>(20, TagSpec{"CUSNAM"}));
  AddDictionaryRecord(dbinf, "ARTRN.DBF", 4, {{"DOCNUM"}, {""}, {"CUSCOD"}, {"AMOUNT"}});
  ASSERT_EQ(d4close(dbinf), 0);
  RemoveIndexes();

  ToolResult r = Reindex({data, "-a"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "dbreindex: ARMAS: the dictionary names 25 tags; only the first 19 are built\n");
  std::vector<TagSnapshot> tags = Snapshot("ARMAS.DBF");
  ASSERT_EQ(tags.size(), 19u);
  EXPECT_EQ(tags.back().name, "ARMAS19");
  tags = Snapshot("ARTRN.DBF");
  ASSERT_EQ(tags.size(), 1u);
  EXPECT_EQ(tags[0].key, "DOCNUM");
}

}  // namespace

namespace {

// A save killed half-way in ARTRN: record 1 rewritten, one record appended.
// underTableLock: the save holds the whole table locked, so its index writes
// are one batch and the kill leaves the table's change mark raised.
void KilledSave(const std::string& folder, bool underTableLock = false) {
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  // The child must not return into the test framework, or the test would go on in two processes.
  // It leaves by the signal or by _exit, which runs no destructors, so the fixture and its folders
  // are left to the parent.
  if (pid == 0) {
    // The hook is set in the child's memory and has no effect on the parent. The rewrite of record
    // 1 is the first write and the append the second, so the kill comes when the append has
    // changed the table but the save has not finished.
    SetWriteScopeTestHook([](int write, WriteScopeStage stage) -> int {
      if (write == 2 && stage == WriteScopeStage::AfterChange) kill(getpid(), SIGKILL);
      return 0;
    });
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    cb.lockAttempts = 1;
    cb.autoOpen = 0;
    DATA4* d = d4open(&cb, (folder + "/ARTRN.DBF").c_str());
    if (d == nullptr || i4open(d, (folder + "/ARTRN").c_str()) == nullptr) _exit(3);
    cb.unlockAuto = underTableLock ? 0 : cb.unlockAuto;  // the record locks keep the table lock
    if (underTableLock && d4lockAll(d) != 0) _exit(3);
    WriteScope save(folder.c_str());
    d4go(d, 1);
    f4assign(d4field(d, "CUSCOD"), "KILLED");
    save.Write(d, 1);
    f4assign(d4field(d, "DOCNUM"), "KILLED2");
    save.Append(d);
    // Reached only if the kill did not happen. A normal exit, with 3 for a table that could not be
    // opened or locked or 4 from here, fails the parent's check for a signal.
    _exit(4);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status));
}

// The undo files holding a save recovery would put back.
std::vector<std::string> UndoFiles(const std::string& folder) { return UnfinishedSaves(folder.c_str()); }

}  // namespace

// A rebuild killed at each write in turn until one leaves its temporary
// file: the next run removes it (and no file of a process still running) and
// rebuilds every tag as before.
TEST_F(DbreindexTest, RemovesTheTemporaryFilesOfAKilledRebuild) {
  MakeCompany(Company());
  std::vector<TagSnapshot> before = Snapshot("ARTRN.DBF");
  // Temporary files are known by a $ in the name and the ending .TMP, as in ARMAS$123_1.TMP.
  auto tempFiles = [&] {
    std::set<std::string> files;
    for (const auto& entry : fs::directory_iterator(data)) {
      const std::string name = entry.path().filename().string();
      if (name.find('$') != std::string::npos && name.size() > 4 && name.substr(name.size() - 4) == ".TMP")
        files.insert(name);
    }
    return files;
  };
  std::set<std::string> left;
  // Each child is stopped one step later than the one before, until a stop leaves a temporary file
  // behind. An exit status of 0 means the rebuild ran to its end before step n, so higher numbers
  // would not stop it either; the loop then ends and the check after it fails.
  for (long n = 1; n < 400 && left.empty(); ++n) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      xb::killAtStep(n);
      Reindex({data, "-a"});
      _exit(0);
    }
    int status = 0;
    // Waiting also clears the dead child from the process table. Until then its number would still
    // count as an existing process, and the tool could take its file for one in use.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 0) break;
    left = tempFiles();
  }
  ASSERT_FALSE(left.empty());
  // The number after the $ is a process id. The parent of the test and the test itself are both
  // running, so files with their numbers must be kept, even though the tool runs in this very
  // process.
  const std::string living = "ARMAS$" + std::to_string(getppid()) + "_1.TMP";
  const std::string own = "ARMAS$" + std::to_string(getpid()) + "_1.TMP";
  std::ofstream(data + "/" + living) << "being written";
  std::ofstream(data + "/" + own) << "being written";

  ToolResult r = Reindex({data, "-a"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(tempFiles(), (std::set<std::string>{living, own}));
  std::vector<TagSnapshot> after = Snapshot("ARTRN.DBF");
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i].order, before[i].order) << after[i].name;
}

TEST_F(DbreindexTest, PutsBackASaveAKilledProgramLeftBeforeRebuilding) {
  DATA4* d = nullptr;
  ToolResult r;
  // The two ways of locking leave different traces. With record locks the append is already
  // counted when the kill comes; under the table lock the count is still the old one and the
  // change mark is raised instead.
  for (bool underTableLock : {false, true}) {
    SCOPED_TRACE(underTableLock ? "under the table lock" : "record locks only");
    MakeCompany(Company());
    std::vector<TagSnapshot> before = Snapshot("ARTRN.DBF");
    d = d4open(&cb, (data + "/ARTRN.DBF").c_str());
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d4go(d, 1), 0);
    // The whole record as bytes, its deletion mark included, so that the put-back record can be
    // compared exactly.
    const std::string first(d4record(d), static_cast<size_t>(d4recWidth(d)));
    const long count = d4recCount(d);
    d4close(d);

    KilledSave(data, underTableLock);
    ASSERT_EQ(UndoFiles(data).size(), 1u);
    std::ifstream table(data + "/ARTRN.DBF", std::ios::binary);
    table.seekg(14);
    EXPECT_EQ(table.get() != 0, underTableLock) << "the change mark";
    table.close();
    r = Reindex({data, "-a"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Checks the beginning of the output: the save is put back before the first table name
    // appears, so the new indexes are built from the restored records.
    EXPECT_EQ(r.out.rfind("Interrupted save put back: ARTRN\n", 0), 0u) << r.out;
    EXPECT_TRUE(UndoFiles(data).empty());
    d = d4open(&cb, (data + "/ARTRN.DBF").c_str());
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d4go(d, 1), 0);
    EXPECT_EQ(std::string(d4record(d), static_cast<size_t>(d4recWidth(d))), first);
    // A batch writes the count at its end: the killed append never showed.
    ASSERT_EQ(d4recCount(d), underTableLock ? count : count + 1);
    // With record locks the table has 701 records. The appended one is not taken out again but
    // marked deleted, so later record numbers would go on from 702.
    if (!underTableLock) {
      ASSERT_EQ(d4go(d, count + 1), 0);
      EXPECT_TRUE(d4deleted(d));
    }
    d4close(d);
    std::vector<TagSnapshot> after = Snapshot("ARTRN.DBF");
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) {
      // A deleted record still has its place in tags that do not filter on DELETED(). Record 701
      // is therefore left out before the order is compared with the one from before the save.
      std::vector<long> order;
      for (long rec : after[i].order)
        if (rec <= count) order.push_back(rec);
      EXPECT_EQ(order, before[i].order) << after[i].name;
    }
  }

  // One whose record someone else changed since: the supervisor's run puts
  // back the rest, leaves that record as it is and names it.
  KilledSave(data);
  d = d4open(&cb, (data + "/ARTRN.DBF").c_str());
  const long countBefore = d4recCount(d) - 1;  // the killed save's append counted
  ASSERT_EQ(d4go(d, 1), 0);
  // A plain write outside any WriteScope, so record 1 no longer holds what the killed save wrote.
  // The tool must then leave it alone instead of putting the old bytes over the newer change.
  f4assign(d4field(d, "CUSCOD"), "SOMEONE");
  ASSERT_EQ(d4write(d, 1, 0), 0);
  d4close(d);
  r = Reindex({data, "-a"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Interrupted save: ARTRN record 1 was changed by someone else since and is left as it is"),
            std::string::npos)
      << r.out;
  // The undo file goes although one record was left as it is, so the next run does not report the
  // same save again.
  EXPECT_TRUE(UndoFiles(data).empty());
  d = d4open(&cb, (data + "/ARTRN.DBF").c_str());
  ASSERT_EQ(d4go(d, 1), 0);
  EXPECT_EQ(std::string(f4str(d4field(d, "CUSCOD"))).substr(0, 7), "SOMEONE");
  // The append of that save is undone all the same: record 701 is there and marked deleted.
  ASSERT_EQ(d4go(d, countBefore + 1), 0);
  EXPECT_TRUE(d4deleted(d));
  d4close(d);

  // A marked table another user holds open cannot be rebuilt: named, and
  // the run fails; once it is let go the next run rebuilds it.
  MakeCompany(Company());
  {
    // Raises the change mark by hand, at the offset where it was read above, without any undo
    // file. This leaves the tool a table to rebuild but no save to put back.
    std::fstream table(data + "/ARTRN.DBF", std::ios::binary | std::ios::in | std::ios::out);
    table.seekp(14);
    table.put('\x01');
  }
  CODE4 other{};
  ASSERT_EQ(code4init(&other, nullptr, kEngineVersion, kCode4Size), 0);
  other.autoOpen = 0;
  DATA4* held = d4open(&other, (data + "/ARTRN.DBF").c_str());
  ASSERT_NE(held, nullptr);
  r = Reindex({data, "-a"});
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("ARTRN: a killed program left its index unfinished, and another user has the table open"),
            std::string::npos)
      << r.err;
  // Both the table and the second engine are let go before the next run, which needs the table to
  // itself.
  d4close(held);
  code4initUndo(&other);
  r = Reindex({data, "-a"});
  EXPECT_EQ(r.status, 0) << r.err;
  std::ifstream table(data + "/ARTRN.DBF", std::ios::binary);
  table.seekg(14);
  // A finished rebuild must also lower the mark, or the table would still count as left
  // unfinished.
  EXPECT_EQ(table.get(), 0) << "the change mark";
}
