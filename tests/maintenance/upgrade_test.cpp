// The structure upgrade over a company at 1.22 whose tables each lack their
// last field: records arrive field by field with the status and VAT-mark
// rules, the version file and the indexes are new, the work folder gone;
// the version checks and the interrupted-upgrade mark refuse to start; a
// program killed anywhere in the copy back leaves all tables old or all new.
#include "maintenance/upgrade.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "data/company_fixture.h"
#include "data/tablereplace.h"
#include "maintenance/yearrun.h"
#include "qvdef.h"
namespace qvtest {
namespace {

namespace fs = std::filesystem;

// Plays the part of the upgrade's window. It answers the question from `confirm`, keeps what it
// was told for the checks, and runs the index rebuild for real, so the tables can still be opened
// with their indexes afterwards.
class TestHost : public ConvertRunHost {
 public:
  explicit TestHost(CQVData* db) : db_(db) {}
  bool Confirm() override {
    ++asked;
    return confirm;
  }
  void line(const std::string& text) override { lines.push_back(text); }
  // `rebuilt` holds what the rebuild really gave, while the answer also needs `rebuildFinishes`. A
  // test can so report an unfinished rebuild to the upgrade although the indexes were built.
  bool RebuildIndexes() override {
    rebuilt = ReindexAllTables(db_, nullptr) == 0;
    return rebuilt && rebuildFinishes;
  }
  void Finished(bool ok) override { finished = ok ? 1 : 2; }

  bool confirm = true;
  int asked = 0;
  bool rebuilt = false;
  // False: the rebuild answers as after a cancel or a failed table.
  bool rebuildFinishes = true;
  // 0 while Finished has not been called, 1 after a good end, 2 after a failed one.
  int finished = 0;
  std::vector<std::string> lines;

 private:
  CQVData* db_;
};

// Every value of a record as text, keyed by field name.
using Record = std::map<std::string, std::string>;

class UpgradeTest : public CompanyFixture {
 public:
  // The new layouts are copied out of the program folder into DB_FILES first. Then the company is
  // written and its own tables are cut back, so the two sides differ by one field in each table of
  // kUpgradeTable.
  void SetUp() override {
    CompanyFixture::SetUp();
    const std::string upgrade = program + "/DB_FILES";
    fs::create_directories(upgrade);
    // kUpgradeTable has no count; a row with a null table name ends it, here and in the other
    // loops over it.
    for (const ConvertRow* row = kUpgradeTable; row->table != nullptr; ++row)
      for (const char* ext : {".DBF", ".CDX"})
        if (fs::exists(program + "/" + row->table + ext))
          fs::copy_file(program + "/" + row->table + ext, upgrade + "/" + row->table + ext);
    std::ofstream(upgrade + "/DB_VER.REF") << "1.23\n";
    writeCompany();
    for (const ConvertRow* row = kUpgradeTable; row->table != nullptr; ++row) olderLayout(row->table);
    std::ofstream(data() + "/DB_VER.REF") << "1.22\n";
    std::snprintf(is_path, kPathSize, "%s", data().c_str());
  }

  // The table made again without its last field, its records kept.
  void olderLayout(const std::string& table) {
    Writer w;
    // With safety off d4create may overwrite a file. With autoOpen off the table opens without its
    // index, so the .CDX below can be removed while nothing holds it.
    w.cb.safety = 0;
    w.cb.autoOpen = 0;
    const std::string path = data() + "/" + table + ".DBF";
    DATA4* d = w.open(path);
    ASSERT_NE(d, nullptr) << table;
    // The names are copied because f4name points into the open table, which is closed before
    // d4create reads them.
    std::vector<std::string> names;
    std::vector<FIELD4INFO> fields;
    // Fields count from 1 and the loop stops before the last one: of the 36 in APMAS, 1 to 35 are
    // kept. All names are gathered before the next loop takes their c_str(), since a growing
    // vector moves its strings and would leave earlier pointers dangling.
    for (int j = 1; j < d4numFields(d); ++j) names.emplace_back(f4name(d4fieldJ(d, j)));
    for (int j = 1; j < d4numFields(d); ++j) {
      FIELD4* f = d4fieldJ(d, j);
      fields.push_back({names[static_cast<size_t>(j - 1)].c_str(), f4type(f), static_cast<unsigned short>(f4len(f)),
                        static_cast<unsigned short>(f4decimals(f)), 0});
    }
    // An entry with a null name ends the field list for d4create.
    fields.push_back({nullptr, 0, 0, 0, 0});
    std::vector<Record> kept;
    for (long r = 1; r <= d4recCount(d); ++r) kept.push_back(recordAt(d, r));
    d4close(d);
    fs::remove(path);
    fs::remove(data() + "/" + table + ".CDX");
    DATA4* old = d4create(&w.cb, path.c_str(), fields.data(), nullptr);
    ASSERT_NE(old, nullptr);
    // Values go back by field name. The dropped field is still in each kept record, but the loop
    // over the old table's fields does not ask for it.
    for (const Record& r : kept) {
      d4blank(old);
      for (int j = 1; j <= d4numFields(old); ++j) {
        const auto v = r.find(f4name(d4fieldJ(old, j)));
        if (v != r.end()) f4assign(d4fieldJ(old, j), v->second.c_str());
      }
      ASSERT_EQ(d4append(old), 0) << table;
    }
    d4close(old);
  }

  // Gives an empty record when d4go fails. Each value is copied at once, because f4str hands out a
  // buffer that its next call reuses. Values keep their padding to the field's width, which the
  // expected strings must allow for.
  static Record recordAt(DATA4* d, long rec) {
    Record r;
    if (d4go(d, rec) != 0) return r;
    for (int j = 1; j <= d4numFields(d); ++j) r[f4name(d4fieldJ(d, j))] = f4str(d4fieldJ(d, j));
    return r;
  }
  // Reads by record number, not through an index, so the order is that of appending. A table that
  // can't be opened gives an empty list, which fails the size checks and makes at(0) throw.
  std::vector<Record> records(const std::string& table) {
    Writer w;
    w.cb.autoOpen = 0;
    DATA4* d = w.open(data() + "/" + table + ".DBF");
    std::vector<Record> out;
    if (d == nullptr) return out;
    for (long r = 1; r <= d4recCount(d); ++r) out.push_back(recordAt(d, r));
    return out;
  }
  // Gives -1 for a table that can't be opened, which matches no real layout.
  int fieldCount(const std::string& table) {
    Writer w;
    w.cb.autoOpen = 0;
    DATA4* d = w.open(data() + "/" + table + ".DBF");
    return d == nullptr ? -1 : d4numFields(d);
  }
  std::string version() {
    std::ifstream in(data() + "/DB_VER.REF");
    std::string v;
    std::getline(in, v);
    return v;
  }
  // Fields not named in `values` stay blank. A name the old layout lacks fails the assertion, so a
  // record can't be given a value in the dropped field.
  void addOldRecord(const std::string& table, const Record& values) {
    Writer w;
    w.cb.autoOpen = 0;
    DATA4* d = w.open(data() + "/" + table + ".DBF");
    ASSERT_NE(d, nullptr);
    d4blank(d);
    for (const auto& [name, value] : values) {
      FIELD4* f = d4field(d, name.c_str());
      ASSERT_NE(f, nullptr) << name;
      f4assign(f, value.c_str());
    }
    ASSERT_EQ(d4append(d), 0);
  }
  void setMark(char c) {
    Writer w;
    w.cb.autoOpen = 0;
    DATA4* d = w.open(data() + "/ISINFO.DBF");
    ASSERT_EQ(d4go(d, 1), 0);
    // Writing through f4ptr goes straight into the record buffer and leaves its changed flag
    // alone, so d4changed sets the flag before the write.
    f4ptr(d4fieldJ(d, kUpgradeMarkField))[kUpgradeMarkAt] = c;
    d4changed(d, 1);
    d4write(d, 1, 0);
  }
  // The results the tests rely on: 0 when done, -1 when the run refused to start or was declined,
  // otherwise the number of the message that tells why it ended.
  int upgrade(TestHost& host) { return RunStructureUpgrade(&db, data(), kUpgradeTable, &host); }
};

TEST_F(UpgradeTest, RecordsArriveFieldByFieldInTheNewLayout) {
  // The first supplier has no status and must get A; the second has H and must keep it. The two
  // ISVAT records cover the marks N, Y and X.
  addOldRecord("APMAS", {{"SUPCOD", "S1"}, {"SUPNAM", "Siam Supply"}, {"CRLINE", "1500.25"}, {"LASPUR", "20030115"}});
  addOldRecord("APMAS", {{"SUPCOD", "S2"}, {"SUPNAM", "On hold"}, {"STATUS", "H"}});
  addOldRecord("ARMAS", {{"CUSCOD", "C1"}, {"CUSNAM", "Thai Retail"}});
  addOldRecord("ISVAT", {{"SELFADD", "N"}, {"SELFEDIT", "Y"}, {"DOCNUM", "IV0001"}});
  addOldRecord("ISVAT", {{"SELFADD", "Y"}, {"SELFEDIT", "X"}, {"DOCNUM", "IV0002"}});
  addOldRecord("BKTRN", {{"CHQNUM", "BK0001"}});
  const std::vector<Record> before = records("APTRN"), oldSuppliers = records("APMAS");
  TestHost host(&db);
  ASSERT_EQ(upgrade(host), 0) << ::testing::PrintToString(host.lines);
  EXPECT_EQ(host.finished, 1);
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgConversionFinished});

  for (const ConvertRow* row = kUpgradeTable; row->table != nullptr; ++row) {
    SCOPED_TRACE(row->table);
    Writer w;
    w.cb.autoOpen = 0;
    DATA4* fresh = w.open(program + "/DB_FILES/" + row->table + ".DBF");
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fieldCount(row->table), d4numFields(fresh));
  }
  // Every old field carried, the new one blank but for the status rule.
  const std::vector<Record> suppliers = records("APMAS");
  // Old and new records are compared by position, so this also checks that the copy keeps their
  // order.
  ASSERT_EQ(suppliers.size(), oldSuppliers.size());
  for (size_t i = 0; i < suppliers.size(); ++i)
    for (const auto& [name, value] : oldSuppliers[i])
      if (name != "STATUS") EXPECT_EQ(suppliers[i].at(name), value) << name;
  EXPECT_EQ(suppliers[0].at("STATUS"), "A");
  EXPECT_EQ(suppliers[1].at("STATUS"), "H");
  EXPECT_EQ(records("ARMAS").at(0).at("STATUS"), "A");
  const std::vector<Record> vat = records("ISVAT");
  ASSERT_EQ(vat.size(), 2u);
  // Y is the one mark that survives, anything else turns blank: N and Y arrive as " |Y", Y and X
  // as "Y| ".
  EXPECT_EQ(vat[0].at("SELFADD") + "|" + vat[0].at("SELFEDIT"), " |Y");
  EXPECT_EQ(vat[1].at("SELFADD") + "|" + vat[1].at("SELFEDIT"), "Y| ");
  EXPECT_EQ(records("APTRN").size(), before.size());
  EXPECT_EQ(records("ISINFO").at(0).at("THINAM").substr(0, 7), "Thai Co");

  EXPECT_EQ(version(), "1.23");
  EXPECT_FALSE(fs::exists(data() + "/" + kUpgradeWorkFolder));
  EXPECT_EQ(records("ISINFO").at(0).at("SWITCHES")[kUpgradeMarkAt], ' ');
  EXPECT_TRUE(host.rebuilt) << "the index rebuild was asked for";
}

TEST_F(UpgradeTest, VersionsAndTheMarkRefuseToStart) {
  // "1.2300001" differs from 1.23 only past the second decimal, so it must count as the same
  // version and not as a newer one.
  const struct {
    const char* name;
    const char* version;
    char mark;
    int message;
  } cases[] = {
      {"already at the program's version", "1.23", ' ', kMsgDataAlreadyCurrent},
      {"same version at two decimals", "1.2300001", ' ', kMsgDataAlreadyCurrent},
      {"newer than the program", "1.30", ' ', kMsgDataNewerThanProgram},
      {"an upgrade was interrupted", "1.22", '$', kMsgUpgradeInterrupted},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(data() + "/DB_VER.REF") << c.version << "\n";
    setMark(c.mark);
    // Taken after the version file and the mark are set, so that a difference can only come from
    // the refused run.
    const auto files = snapshot(data());
    messages.boxes.clear();
    TestHost host(&db);
    EXPECT_EQ(upgrade(host), -1);
    EXPECT_EQ(messages.numbers(), std::vector<int>{c.message});
    // The refusal comes before the question, so the user is not asked to confirm a run that can't
    // start.
    EXPECT_EQ(host.asked, 0);
    EXPECT_EQ(snapshot(data()), files);
  }
  // The last case left '$' in place, which would refuse the run before it reached its question.
  setMark(' ');
  std::ofstream(data() + "/DB_VER.REF") << "1.22\n";
  const auto files = snapshot(data());
  TestHost refused(&db);
  refused.confirm = false;
  EXPECT_EQ(upgrade(refused), -1);
  EXPECT_EQ(refused.asked, 1);
  EXPECT_EQ(snapshot(data()), files) << "no to the question changes nothing";
}

// The tables swapped in but the index rebuild after them did not finish:
// the run does not end as done; its message says the indexes still need
// rebuilding, and the new tables and version stay.
TEST_F(UpgradeTest, AnUnfinishedIndexRebuildIsNotReportedAsDone) {
  TestHost host(&db);
  host.rebuildFinishes = false;
  EXPECT_EQ(upgrade(host), kMsgUpgradeNotReindexed);
  EXPECT_EQ(host.finished, 2) << "the window's button reads Close";
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgUpgradeNotReindexed});
  EXPECT_EQ(version(), "1.23");
  // 36 fields is the new APMAS layout; the company started with 35.
  EXPECT_EQ(fieldCount("APMAS"), 36);
  EXPECT_FALSE(fs::exists(data() + "/" + kUpgradeWorkFolder));
  EXPECT_EQ(records("ISINFO").at(0).at("SWITCHES")[kUpgradeMarkAt], ' ');
}

TEST_F(UpgradeTest, AMissingNewLayoutStopsBeforeTheCompanyChanges) {
  // One layout missing from DB_FILES is enough to stop the run for all tables.
  fs::remove(program + "/DB_FILES/BKMAS.DBF");
  const auto files = snapshot(data());
  TestHost host(&db);
  EXPECT_EQ(upgrade(host), kMsgConversionStopped);
  EXPECT_EQ(host.finished, 2);
  EXPECT_EQ(version(), "1.22");
  EXPECT_EQ(fieldCount("APMAS"), 35) << "the company keeps its tables";
  // Goes through the files that were there before and compares their bytes; files added since are
  // not looked at.
  for (const auto& [name, bytes] : files) {
    std::ifstream in(data() + "/" + name, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), bytes) << name;
  }
}

// A kill before each step of the swap in turn, then the folder's next
// opening: every table old with the old version, or every one new.
TEST_F(UpgradeTest, AKillDuringTheCopyBackLeavesAllOldOrAllNew) {
  addOldRecord("APMAS", {{"SUPCOD", "S1"}, {"SUPNAM", "Siam Supply"}});
  const std::string pristine = dir.path() + "/pristine";
  // Each round starts from this copy, since the round before may have left the company upgraded.
  fs::copy(data(), pristine, fs::copy_options::recursive);
  int olds = 0, news = 0;
  // The round that outlives its kill step ends the loop: with n steps, rounds 1 to n are killed
  // and round n + 1 runs through. 200 is only a ceiling.
  for (int killAt = 1; killAt < 200; ++killAt) {
    SCOPED_TRACE(killAt);
    fs::remove_all(data());
    fs::copy(pristine, data(), fs::copy_options::recursive);
    // Empties the output buffers before the fork, so the child doesn't inherit text it could print
    // a second time.
    fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Static, so that the hook's lambda can read it without a capture.
      static int at;
      at = killAt;
      tables::SetReplaceTestHook([](int step) {
        if (step == at) ::kill(::getpid(), SIGKILL);
      });
      TestHost host(&db);
      // _exit skips the destructors and exit handlers, which belong to the parent. Code 3 tells
      // the parent that the upgrade failed without being killed.
      _exit(upgrade(host) == 0 ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    const bool killed = WIFSIGNALED(status);
    if (!killed) ASSERT_EQ(WEXITSTATUS(status), 0);
    // Does what the folder's next opening would do: finishes or drops a swap that was cut short,
    // before the tables are counted.
    tables::CompleteTableReplace(data());
    int oldTables = 0, newTables = 0;
    for (const ConvertRow* row = kUpgradeTable; row->table != nullptr; ++row) {
      Writer w;
      w.cb.autoOpen = 0;
      DATA4* fresh = w.open(program + "/DB_FILES/" + row->table + ".DBF");
      (fieldCount(row->table) == d4numFields(fresh) ? newTables : oldTables)++;
    }
    // One table on the other side is enough to fail: a company must not be left with mixed
    // layouts.
    ASSERT_TRUE(oldTables == 0 || newTables == 0) << oldTables << " old, " << newTables << " new";
    EXPECT_EQ(version(), newTables > 0 ? "1.23" : "1.22");
    EXPECT_EQ(records("APMAS").size(), 1u);
    (newTables > 0 ? news : olds)++;
    if (!killed) break;
  }
  // The round that isn't killed ends new anyway, so a count of old companies proves that some kill
  // struck before the swap took hold.
  EXPECT_GT(olds, 0);
  EXPECT_GT(news, 0);
}

}  // namespace
}  // namespace qvtest
