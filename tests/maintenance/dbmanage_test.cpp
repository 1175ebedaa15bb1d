// Database management without its window: the choice by module group, and
// the rebuild of the chosen tables from a small dictionary (tags as DBINF
// lists them, a unique tag, a header counting records the file lacks, a
// table another program holds, a tag that cannot be built, a cancel).
#include "maintenance/dbmanage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "data/schema.h"
#include "support/boxes.h"
#include "support/engine_fixture.h"
#include "support/processes.h"

namespace qvtest {
namespace {

namespace fs = std::filesystem;

// Tests the two halves of database management below the dialog: which tables a group tick selects,
// and what RunSelectedRebuilds does to real files. The selection tests need no more than a list of
// names. For the run tests, table() creates a data file together with its DBINF record, so the
// numbers passed to run() follow the order of the table() calls. index() reopens a file with its
// production index to read the outcome, and RecordingHost gives the answers a window would give
// and keeps what it was told.
DbManageSelection SelectionOf(const std::vector<std::string>& files) {
  std::vector<DbTableEntry> entries;
  long rec = 0;
  for (const std::string& f : files) entries.push_back({f, "", ++rec});
  return DbManageSelection(entries);
}

std::vector<std::string> Selected(const DbManageSelection& s) {
  std::vector<std::string> out;
  for (size_t i = 0; i < s.entries().size(); ++i)
    if (s.selected(i)) out.push_back(s.entries()[i].file);
  return out;
}

using P = ModuleGroup;

TEST(DbManageSelectionTest, GroupTicksSelectTheirTablesAndOnlyThose) {
  // Besides a table or two per prefix, the list has a lower-case name, DBINF.DBF, which belongs to
  // no group, and "I", which is too short to hold a two-letter prefix and must not be chosen.
  const std::vector<std::string> files = {"APTRN.DBF", "POPR.DBF",  "ISINFO.DBF", "ARTRN.DBF", "oeso.dbf",
                                          "STCRD.DBF", "BKTRN.DBF", "GLJNL.DBF",  "FAMAS.DBF", "JBMAS.DBF",
                                          "DBINF.DBF", "I"};
  struct Step {
    P group;
    bool on;
  };
  const struct {
    const char* name;
    // Applied in order to one fresh selection. ISINFO.DBF belongs to Purchase and to Sales, so
    // Purchase on, Sales on, Sales off leaves it unselected although Purchase is still ticked.
    std::vector<Step> steps;
    std::vector<std::string> selected;
  } cases[] = {
      {"purchase", {{P::kPurchase, true}}, {"APTRN.DBF", "POPR.DBF", "ISINFO.DBF"}},
      {"sales in any case", {{P::kSales, true}}, {"ISINFO.DBF", "ARTRN.DBF", "oeso.dbf"}},
      {"inventory", {{P::kInventory, true}}, {"STCRD.DBF"}},
      {"finance", {{P::kFinance, true}}, {"BKTRN.DBF"}},
      {"accounting", {{P::kAccounting, true}}, {"GLJNL.DBF", "FAMAS.DBF", "JBMAS.DBF"}},
      {"sales off after purchase and sales takes the IS tables too",
       {{P::kPurchase, true}, {P::kSales, true}, {P::kSales, false}},
       {"APTRN.DBF", "POPR.DBF"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DbManageSelection s = SelectionOf(files);
    // An empty choice cannot be processed; after the steps the same call has to answer true.
    EXPECT_FALSE(s.CanProcess());
    for (const Step& step : c.steps) s.SelectModuleGroup(step.group, step.on);
    EXPECT_EQ(Selected(s), c.selected);
    EXPECT_TRUE(s.CanProcess());
  }
}

TEST(DbManageSelectionTest, AllModulesMarksTheChoiceUntilAGroupGoesOffOrReset) {
  DbManageSelection s = SelectionOf({"APTRN.DBF", "STCRD.DBF", "GLJNL.DBF", "DBINF.DBF"});
  s.SelectAllModules();
  EXPECT_TRUE(s.allModules());
  // The Finance tick is on too, although this list has no table for it: the ticks are kept apart
  // from the tables.
  for (int g = 0; g < kModuleGroups; ++g) EXPECT_TRUE(s.group(static_cast<P>(g)));
  EXPECT_EQ(Selected(s), (std::vector<std::string>{"APTRN.DBF", "STCRD.DBF", "GLJNL.DBF"}))
      << "a table of no group is not chosen";
  // SelectionOf numbers the entries from 1, so these are the first three, and 4, the dictionary
  // itself, stays out.
  EXPECT_EQ(s.SelectedRecords(), (std::vector<long>{1, 2, 3}));

  // No table here belongs to Finance, so the chosen tables do not change, yet the mark must end.
  // It follows the ticks, not the tables.
  s.SelectModuleGroup(P::kFinance, false);
  EXPECT_FALSE(s.allModules()) << "a tick turned off ends the mark";
  s.SelectAllModules();
  // Index 3 is DBINF.DBF, which no group covers, so Reset must also clear a table chosen by hand.
  s.SetSelected(3, true);
  s.ResetSelection();
  EXPECT_FALSE(s.allModules());
  EXPECT_FALSE(s.CanProcess());
  for (int g = 0; g < kModuleGroups; ++g) EXPECT_FALSE(s.group(static_cast<P>(g)));
}

// The run's host: every status line, the last position and range, and the
// answers to 614 and Cancel the test gives.
class RecordingHost : public DbRebuildHost {
 public:
  void status(const char* text) override { statuses.emplace_back(text); }
  // With cancelAfterStatuses at 0 the run is not cancelled; with 1 the answer turns true as soon
  // as one status line has arrived.
  bool cancelled() override { return cancelAfterStatuses > 0 && static_cast<int>(statuses.size()) >= cancelAfterStatuses; }
  // Holds the last range set, so after a run over several tables it is that of the last one.
  void range(long u) override { upper = u; }
  // Keeps the highest position reported, so a bar that starts again for the next table does not
  // lower it.
  void position(long p) override { pos = std::max(pos, p); }
  bool retry(const std::string& file) override {
    retried.push_back(file);
    // The file is recorded before the comparison. With retries at 2 the first call sees 1 < 2 and
    // agrees, the second sees 2 < 2 and cancels; with 0 the first call already cancels.
    return static_cast<int>(retried.size()) < retries;
  }
  std::vector<std::string> statuses, retried;
  long upper = 0, pos = 0;
  int retries = 0;
  int cancelAfterStatuses = 0;
};

struct Tag {
  std::string key;
  bool unique = false;
};

class DbManageRunTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // Both presenters are members of this fixture and are used through pointers, which is why
    // TearDown unsets them before the object goes away.
    SetMessagePresenter(&boxes);
    SetLockWaitPresenter(&noWait);
    folder = dir.path() + "/DAT";
    fs::create_directories(folder);
    // The dictionary takes its layout from the program's schema, so the field names used in
    // table() are those the rebuild looks for.
    SchemaResult schema = LoadSchema(std::string(QV_SOURCE_DIR) + "/resources/schema");
    ASSERT_TRUE(schema.ok());
    const SchemaTable* layout = schema.schema.FindTable("DBINF");
    ASSERT_NE(layout, nullptr);
    dbinfFields = SchemaFieldInfo(*layout);
    // Stays open on the fixture's session for the whole test: table() appends to it and run()
    // passes it on.
    dbinf = d4create(&cb, (dir.path() + "/DBINF").c_str(), dbinfFields.data(), nullptr);
    ASSERT_NE(dbinf, nullptr);
  }
  void TearDown() override {
    SetMessagePresenter(nullptr);
    SetLockWaitPresenter(nullptr);
    EngineTest::TearDown();
  }

  // A table of codes (duplicates as given) and its dictionary record.
  void table(const std::string& alias, const std::vector<std::string>& codes, int tagnum, const std::vector<Tag>& tags) {
    static FIELD4INFO fields[] = {{"CODE", 'C', 10, 0, 0}, {"NAME", 'C', 20, 0, 0}, {nullptr, 0, 0, 0, 0}};
    DATA4* d = d4create(&cb, (folder + "/" + alias + ".DBF").c_str(), fields, nullptr);
    ASSERT_NE(d, nullptr);
    for (size_t i = 0; i < codes.size(); ++i) {
      d4blank(d);
      f4assign(d4field(d, "CODE"), codes[i].c_str());
      // Names number the records in the order given (N1, N2 and so on), so records with the same
      // code can be told apart in the index.
      f4assign(d4field(d, "NAME"), ("N" + std::to_string(i + 1)).c_str());
      ASSERT_EQ(d4append(d), 0);
    }
    // The rebuild has to open the file itself, so no handle is left on it here.
    d4close(d);
    d4appendBlank(dbinf);
    // The first three fields are reached by position: the file name, the description, and the
    // description in the other language, which the last test fills in.
    f4assign(d4fieldJ(dbinf, 1), (alias + ".DBF").c_str());
    f4assign(d4fieldJ(dbinf, 2), (alias + " file").c_str());
    // Passed separately from the list of tags, so a test can let the two disagree with what is
    // actually built.
    f4assignInt(d4field(dbinf, "TAGNUM"), tagnum);
    for (size_t i = 0; i < tags.size(); ++i) {
      // The dictionary's numbered fields start at 1, so tags[0] goes to EXP1, UNIQUE1 and
      // DESCEND1.
      const std::string n = std::to_string(i + 1);
      f4assign(d4field(dbinf, ("EXP" + n).c_str()), tags[i].key.c_str());
      f4assignChar(d4field(dbinf, ("UNIQUE" + n).c_str()), tags[i].unique ? 'T' : 'F');
      f4assignChar(d4field(dbinf, ("DESCEND" + n).c_str()), 'F');
    }
    d4write(dbinf, d4recNo(dbinf), 0);
  }

  // The tag names of the table's production index and the codes in the
  // order of its first tag.
  std::pair<std::vector<std::string>, std::vector<std::string>> index(const std::string& alias) {
    std::vector<std::string> tags, order;
    // With autoOpen on, d4open also opens the production index. It is switched off again so that
    // the other d4open calls in these tests open the data file alone.
    cb.autoOpen = 1;
    DATA4* d = d4open(&cb, (folder + "/" + alias + ".DBF").c_str());
    cb.autoOpen = 0;
    EXPECT_NE(d, nullptr);
    // An ASSERT cannot be used in a function that returns a value, so the null table is checked by
    // hand. Empty lists come back, as they do for a table without tags.
    if (d == nullptr) return {};
    for (TAG4* t = d4tagNext(d, nullptr); t != nullptr; t = d4tagNext(d, t)) tags.emplace_back(t4alias(t));
    if (TAG4* first = d4tagNext(d, nullptr)) {
      d4tagSelect(d, first);
      // Walks the records in the order of the first tag, so records that a unique tag leaves out
      // do not appear. Code D1 with name N1 gives "D1N1" followed by the name's padding.
      for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
        order.push_back(std::string(f4str(d4field(d, "CODE"))).substr(0, 2) + f4str(d4field(d, "NAME")));
    }
    d4close(d);
    return {tags, order};
  }

  // The numbers are record numbers in dbinf, counted from 1. Packing is off unless the caller asks
  // for it.
  int run(const std::vector<long>& records, bool pack = false) {
    return RunSelectedRebuilds(&cb, dbinf, folder, records, pack, false, &host);
  }

  ScriptedBoxes boxes;
  NoLockWait noWait;
  RecordingHost host;
  std::string folder;
  std::vector<FIELD4INFO> dbinfFields;
  DATA4* dbinf = nullptr;
};

// Removes the padding that index() leaves after the 20-character name.
std::string Trim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

TEST_F(DbManageRunTest, TheChosenTablesGetTheTagsTheDictionaryLists) {
  // TAGNUM says 3 and a third key is given, but the second is blank, so ARMAS1 alone is expected.
  table("ARMAS", {"C2", "C1", "C3"}, 3, {{"CODE"}, {""}, {"NAME"}});
  // D1 stands in records 1 and 3. Under the unique tag N1 stays and N3 drops out, leaving three
  // entries for four records.
  table("ARTRN", {"D1", "D2", "D1", "D3"}, 1, {{"CODE", true}});
  table("APMAS", {"S1"}, 1, {{"CODE"}});
  // Record 3, APMAS, is not in the list, so it must be left without an index.
  ASSERT_EQ(run({1, 2}), 0) << ::testing::PrintToString(boxes.numbers);
  EXPECT_TRUE(boxes.numbers.empty()) << ::testing::PrintToString(boxes.numbers);

  auto [armasTags, armasOrder] = index("ARMAS");
  EXPECT_EQ(armasTags, std::vector<std::string>{"ARMAS1"}) << "a blank second key ends the list";
  for (std::string& s : armasOrder) s = Trim(s);
  EXPECT_EQ(armasOrder, (std::vector<std::string>{"C1N2", "C2N1", "C3N3"}));
  auto [artrnTags, artrnOrder] = index("ARTRN");
  EXPECT_EQ(artrnTags, std::vector<std::string>{"ARTRN1"});
  for (std::string& s : artrnOrder) s = Trim(s);
  EXPECT_EQ(artrnOrder, (std::vector<std::string>{"D1N1", "D2N2", "D3N4"})) << "the unique tag keeps the first record";
  EXPECT_TRUE(index("APMAS").first.empty()) << "a table not chosen is left alone";

  // ARTRN is the last table: 4 records times TAGNUM 1 give 4. ARMAS would give 3 times 3, which is
  // 9, but the host keeps the last range.
  EXPECT_EQ(host.upper, 4L) << "the bar's range is records times TAGNUM";
  EXPECT_NE(std::find(host.statuses.begin(), host.statuses.end(), "ARTRN1"), host.statuses.end())
      << "the engine's tag notice reaches the status line";
}

TEST_F(DbManageRunTest, AHeaderCountingMissingRecordsIsShrunkAndPackedWithPackOff) {
  table("STCRD", {"K1", "K2", "K3"}, 1, {{"CODE"}});
  {
    DATA4* d = d4open(&cb, (folder + "/STCRD.DBF").c_str());
    // The deletion is written while the header is still right; the false count is put in
    // afterwards.
    d4go(d, 2);
    d4delete(d);
    d4write(d, 2, 0);
    d4close(d);
  }
  // The header says five records; the file holds three.
  {
    // Opened for update without truncating, since four bytes of the header are to change and the
    // records must stay.
    std::FILE* f = std::fopen((folder + "/STCRD.DBF").c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    // The record count of a DBF file is a four-byte number at offset 4 with the low byte first, so
    // 5, 0, 0, 0 reads as five.
    unsigned char count[4] = {5, 0, 0, 0};
    std::fseek(f, 4, SEEK_SET);
    std::fwrite(count, 1, 4, f);
    std::fclose(f);
  }
  ASSERT_EQ(run({1}), 0);
  DATA4* d = d4open(&cb, (folder + "/STCRD.DBF").c_str());
  ASSERT_NE(d, nullptr);
  // Three records are present and one of them is deleted, which leaves two. The run was started
  // with packing off, so the damaged header alone causes the packing.
  EXPECT_EQ(d4recCount(d), 2L) << "shrunk to the records present, the deleted one packed away";
  d4close(d);
}

TEST_F(DbManageRunTest, ASecondTableHeldElsewhereRebuildsNothingAndLetsTheFirstGo) {
  table("GLACC", {"A2", "A1"}, 1, {{"CODE"}});
  table("GLJNL", {"J1"}, 1, {{"CODE"}});
  {
    // The table held is the second of the two, so the run has already dealt with GLACC when it
    // finds out.
    RecordHolder other(folder + "/GLJNL.DBF", 1);
    EXPECT_EQ(run({1, 2}), kRebuildStopped) << "the caller learns nothing was rebuilt";
    other.letGo();
  }
  EXPECT_EQ(std::count(boxes.numbers.begin(), boxes.numbers.end(), 5015), 1);
  EXPECT_EQ(std::count(boxes.numbers.begin(), boxes.numbers.end(), 5001), 0);
  // GLACC has no index although it comes first, which shows that the run claims its tables before
  // it builds on the first.
  EXPECT_TRUE(index("GLACC").first.empty()) << "nothing rebuilt";
  DATA4* d = d4open(&cb, (folder + "/GLACC.DBF").c_str());
  ASSERT_NE(d, nullptr);
  // This lock would fail if the stopped run still held records of GLACC.
  EXPECT_EQ(d4lockAll(d), 0) << "the first table was let go";
  d4close(d);
}

TEST_F(DbManageRunTest, ATagThatCannotBeBuiltAsksToRetryAndCancelEndsTheRun) {
  const struct {
    const char* name;
    int retries;  // answers OK to 614 this many times less one
    size_t asked;
  } cases[] = {{"cancel at once", 0, 1}, {"retry once then cancel", 2, 2}};
  long rec = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // rec grows by 2 in each pass, so n is "0" and then "1". The cases get their own files, BKA0
    // and BKB0, then BKA1 and BKB1, with dictionary records 1 and 2, then 3 and 4.
    const std::string n = std::to_string(rec / 2);
    // The expression names a field the table does not have and ends in an operator, so the engine
    // cannot make a key of it.
    table("BKA" + n, {"B1"}, 1, {{"NOSUCHFIELD+"}});
    table("BKB" + n, {"T1"}, 1, {{"CODE"}});
    // A new host starts with an empty retried list; the count that retry() compares would
    // otherwise include the files of the previous case.
    host = RecordingHost{};
    host.retries = c.retries;
    ASSERT_EQ(run({rec + 1, rec + 2}), kRebuildStopped);
    EXPECT_EQ(host.retried.size(), c.asked);
    EXPECT_TRUE(index("BKB" + n).first.empty()) << "Cancel ends the run before the next table";
    rec += 2;
  }
}

TEST_F(DbManageRunTest, ACancelStopsBeforeTheNextTableAndNothingChosenIsRefused) {
  table("OESO", {"O1"}, 1, {{"CODE"}});
  table("OESOIT", {"L1"}, 1, {{"CODE"}});
  // An empty list is refused with -1 before there is anything to stop.
  EXPECT_EQ(run({}), -1);
  // The cancel comes true with the first status line, while OESO is being worked on. OESO is still
  // finished and OESOIT is not begun, so a cancel takes effect between tables.
  host.cancelAfterStatuses = 1;
  ASSERT_EQ(run({1, 2}), kRebuildStopped);
  EXPECT_FALSE(index("OESO").first.empty() && index("OESOIT").first.empty()) << "the first table was rebuilt";
  EXPECT_TRUE(index("OESOIT").first.empty()) << "the second was not";
}

TEST_F(DbManageRunTest, TheListAndTheCompanyNameFollowTheLanguage) {
  table("ARMAS", {"C1"}, 1, {{"CODE"}});
  // Field 3 is the description returned for 'T', field 2 the one for 'E'. The bytes are written as
  // escapes, so the comparison does not depend on the encoding of the source file.
  f4assign(d4fieldJ(dbinf, 3), "\xE1\xFC\xC1");
  d4write(dbinf, 1, 0);
  const auto english = ReadTableList(dbinf, 'E');
  ASSERT_EQ(english.size(), 1u);
  EXPECT_EQ(english[0].file, "ARMAS.DBF");
  EXPECT_EQ(english[0].description, "ARMAS file");
  EXPECT_EQ(ReadTableList(dbinf, 'T')[0].description, "\xE1\xFC\xC1");

  static FIELD4INFO info[] = {{"THINAM", 'C', 20, 0, 0}, {"ENGNAM", 'C', 20, 0, 0}, {nullptr, 0, 0, 0, 0}};
  // Asked before ISINFO.DBF exists: a missing table gives an empty name, not an error.
  EXPECT_EQ(CompanyNameIn(&cb, folder, 'T'), "") << "no ISINFO, no name";
  DATA4* d = d4create(&cb, (folder + "/ISINFO.DBF").c_str(), info, nullptr);
  d4appendBlank(d);
  f4assign(d4field(d, "THINAM"), "\xBA\xC3\xD4\xC9\xD1\xB7");
  d4write(d, 1, 0);
  d4close(d);
  // ENGNAM is still blank from d4appendBlank, so the English request falls back to the Thai name.
  // The folder is passed with a trailing slash here and without one below, and both must work.
  EXPECT_EQ(CompanyNameIn(&cb, folder + "/", 'E'), "\xBA\xC3\xD4\xC9\xD1\xB7") << "a blank English name";
  d = d4open(&cb, (folder + "/ISINFO.DBF").c_str());
  d4top(d);
  f4assign(d4field(d, "ENGNAM"), "Siam Trading");
  d4write(d, 1, 0);
  d4close(d);
  // Once ENGNAM is filled, 'E' returns it, while 'T' still gives the Thai name.
  EXPECT_EQ(CompanyNameIn(&cb, folder, 'E'), "Siam Trading");
  EXPECT_EQ(CompanyNameIn(&cb, folder, 'T'), "\xBA\xC3\xD4\xC9\xD1\xB7");
}

}  // namespace
}  // namespace qvtest
