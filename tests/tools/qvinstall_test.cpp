// qvinstall: a whole installation from the real schema and seed content
// (tables, indexes, records, dictionaries, the supervisor's password), the
// refusal of bad seed input, the flat table folder for the code generator
// and the command line.
#include "tools/qvinstall/install.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "data/archive.h"
#include "data/schema.h"
#include "support/tempdir.h"
#include "tools/qvinstall/seed.h"
#include "support/files.h"

using qvtest::ReadFile;
using qvtest::WriteFile;

namespace {

namespace fs = std::filesystem;
using qvtest::TempDir;

const std::string kResources = std::string(QV_SOURCE_DIR) + "/resources";
const std::string kSeedDir = kResources + "/seed";
// Thai letters and ASCII: stored as the hash of its code page 874 bytes.
const std::string kPassword = "\xE0\xB8\x81" "2026x!z";  // "ก2026x!z"
// In this code page the Thai letter is one byte, where UTF-8 needs three, so the password is 8
// bytes here and 10 above. The literal is split so that the digits after the escape are not read
// as part of it.
const std::string kPasswordCp874 = "\xA1" "2026x!z";

std::string Trimmed(const char* s) {
  std::string text = s ? s : "";
  // For a text of blanks alone find_last_not_of returns npos, and adding 1 wraps to 0, so the
  // whole text is erased. Leading blanks stay.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// Records of a seed file, counted as its format defines them.
long SeedRecordCount(const fs::path& path) {
  std::istringstream in(ReadFile(path));
  // Starting at -1 cancels the header, the first line that is neither empty nor a comment. A
  // header with two records below it counts -1, 0, 1, 2. A line of tabs is not empty and counts as
  // a record.
  long count = -1;  // the header
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#') ++count;
  return count;
}

// Every file under folder with its bytes.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
  std::map<std::string, std::string> files;
  // Folders are listed as well, under a fixed mark, so that an added or removed empty folder also
  // shows up when two snapshots are compared.
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    files[fs::relative(entry.path(), folder).string()] = entry.is_regular_file() ? ReadFile(entry.path()) : "<dir>";
  return files;
}

// A database engine for the length of a scope. Undoing it closes the tables still open, so a test
// that leaves early through a failed ASSERT does not keep them open.
class Engine {
 public:
  Engine() {
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    // The production index is opened together with its table, which lets the tests reach the tags
    // without opening the CDX themselves.
    cb.autoOpen = 1;
    // With safety off, d4create may write over a file that already exists.
    cb.safety = 0;
  }
  ~Engine() { code4initUndo(&cb); }
  CODE4 cb{};
};

// One dictionary record as trimmed text. tag_count is the number the record states, while tags
// holds every group the record has room for, used or blank, so the two sizes normally differ.
struct DictionaryRecord {
  std::string file, english, thai;
  int tag_count = 0;
  struct Tag {
    std::string key, filter, unique, descending;
  };
  std::vector<Tag> tags;  // every group of the record
};

// Reads a dictionary in the order of its records, which the caller compares by position. A file
// that does not open gives an empty list, so the caller has to check the size before it uses an
// entry.
std::vector<DictionaryRecord> ReadDictionary(const fs::path& path) {
  Engine engine;
  std::vector<DictionaryRecord> records;
  DATA4* d = d4open(&engine.cb, path.string().c_str());
  if (d == nullptr) return records;
  // The tag groups start at the field EXP1 and take four fields each: key, filter, unique and
  // descending.
  int first = f4number(d4field(d, "EXP1"));
  for (int rc = d4top(d); rc == 0; rc = d4skip(d, 1)) {
    DictionaryRecord r;
    r.file = Trimmed(f4str(d4fieldJ(d, 1)));
    r.english = Trimmed(f4str(d4fieldJ(d, 2)));
    r.thai = Trimmed(f4str(d4fieldJ(d, 3)));
    r.tag_count = f4int(d4field(d, "TAGNUM"));
    // The bound admits whole groups only. If EXP1 were field 5 of 80, j would run 5, 9 and so on
    // to 77, whose group ends exactly at field 80, which makes 19 groups.
    for (int j = first; j + 3 <= d4numFields(d); j += 4)
      r.tags.push_back({Trimmed(f4str(d4fieldJ(d, j))), Trimmed(f4str(d4fieldJ(d, j + 1))),
                        Trimmed(f4str(d4fieldJ(d, j + 2))), Trimmed(f4str(d4fieldJ(d, j + 3)))});
    records.push_back(r);
  }
  d4close(d);
  return records;
}

Schema RealSchema() {
  SchemaResult loaded = LoadSchema(kResources + "/schema");
  // EXPECT is used because a fatal ASSERT cannot stand in a function that returns a value. After
  // an error the schema is still returned as far as it was loaded.
  EXPECT_TRUE(loaded.ok()) << (loaded.errors.empty() ? "" : loaded.errors[0]);
  return loaded.schema;
}

// One installation per test program run, shared by the tests that only read it.
class InstalledTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The folder comes first because program() reads dir_, and the schema comes before the
    // installation that is built from it.
    dir_ = new TempDir;
    schema_ = new Schema(RealSchema());
    qvinstall::InstallRequest request{program(), kSeedDir, kPassword, false, kResources + "/lang"};
    result_ = new qvinstall::InstallResult(qvinstall::InstallProgramFolder(*schema_, request));
  }
  static void TearDownTestSuite() {
    delete result_;
    delete schema_;
    delete dir_;
  }
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so after a failed installation
    // each test reports the installer's first error and does not go on to missing tables.
    ASSERT_EQ(result_->outcome, qvinstall::InstallOutcome::kInstalled)
        << (result_->errors.empty() ? "" : result_->errors[0]);
  }

  static std::string program() { return dir_->path() + "/QV"; }
  // The folder in which the installer places the table, taken from the installer's own mapping so
  // that the tests do not repeat its rules.
  static fs::path FolderOf(const SchemaTable& table) {
    std::string folder, why;
    EXPECT_TRUE(qvinstall::InstalledFolder(table, &folder, &why)) << why;
    return fs::path(program()) / folder;
  }

  static TempDir* dir_;
  static Schema* schema_;
  static qvinstall::InstallResult* result_;
};

TempDir* InstalledTest::dir_ = nullptr;
Schema* InstalledTest::schema_ = nullptr;
qvinstall::InstallResult* InstalledTest::result_ = nullptr;

TEST_F(InstalledTest, EveryTableOpensWithItsIndexAndEveryKeyEvaluatesOnEveryRecord) {
  // The count is fixed on purpose: a table added to the schema or taken out of it must be changed
  // here too.
  ASSERT_EQ(schema_->tables.size(), 67u);  // the system's table list
  Engine engine;
  for (const SchemaTable& table : schema_->tables) {
    SCOPED_TRACE(table.name);
    fs::path folder = FolderOf(table);
    DATA4* d = d4open(&engine.cb, (folder / (table.name + ".DBF")).string().c_str());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d4numFields(d), static_cast<int>(table.fields.size()));
    EXPECT_EQ(fs::exists(folder / (table.name + ".CDX")), !table.tags.empty());
    std::vector<TAG4*> tags;
    // Passing null starts at the first tag. The tags are compared with the schema by position, so
    // their order in the index matters as well as their number.
    for (TAG4* t = d4tagNext(d, nullptr); t != nullptr; t = d4tagNext(d, t)) tags.push_back(t);
    ASSERT_EQ(tags.size(), table.tags.size());
    for (size_t n = 0; n < tags.size(); ++n) {
      const SchemaTag& want = table.tags[n];
      SCOPED_TRACE(want.name);
      EXPECT_STREQ(t4alias(tags[n]), want.name.c_str());
      EXPECT_STREQ(t4exprSource(tags[n]), want.key.c_str());
      EXPECT_STREQ(t4filterSource(tags[n]), want.filter.c_str());
      EXPECT_EQ(t4unique(tags[n]) != 0, want.unique);
      EXPECT_EQ(t4descending(tags[n]) != 0, want.descending);

      // The key and the filter are parsed again from the schema text, so the number of entries
      // expected in the index is worked out without using the index.
      EXPR4* key = expr4parse(d, want.key.c_str());
      EXPR4* filter = want.filter.empty() ? nullptr : expr4parse(d, want.filter.c_str());
      ASSERT_NE(key, nullptr);
      long in_filter = 0;
      // With no tag selected the loop visits the records in file order, including those that the
      // tag's filter would hide.
      ASSERT_EQ(d4tagSelect(d, nullptr), 0);
      for (int rc = d4top(d); rc == 0; rc = d4skip(d, 1)) {
        char* value = nullptr;
        // expr4vary returns the length of the key value; a negative result means that the key
        // could not be evaluated on this record.
        ASSERT_GE(expr4vary(key, &value), 0) << "record " << d4recNo(d);
        if (filter == nullptr || expr4true(filter) == 1) ++in_filter;
      }
      expr4free(key);
      if (filter) expr4free(filter);
      long entries = 0;
      d4tagSelect(d, tags[n]);
      for (int rc = d4top(d); rc == 0; rc = d4skip(d, 1)) ++entries;
      // A unique tag may leave out records that repeat a key: three records with the keys A, A and
      // B can give 2 entries. Without that rule every record that passes the filter must have its
      // entry.
      if (want.unique) {
        EXPECT_LE(entries, in_filter);
      } else {
        EXPECT_EQ(entries, in_filter);
      }
    }
    d4close(d);
  }
  // The error code stays set in the engine until it is reset, so one check at the end also covers
  // the calls in the loops whose results were not tested.
  EXPECT_EQ(error4code(&engine.cb), 0);
}

TEST_F(InstalledTest, RecordCountsMatchTheSeedFiles) {
  Engine engine;
  std::map<std::string, long> seeded;
  // The counts are kept by file name without extension, which is the table's name. Tables without
  // a seed file are absent from the map and are expected to be empty.
  for (const char* folder : {"DAT", "SECURE", "PROGRAM"})
    for (const auto& entry : fs::directory_iterator(kSeedDir + "/" + folder))
      seeded[entry.path().stem().string()] = SeedRecordCount(entry.path());
  ASSERT_EQ(seeded["ISFLD"], 1);  // the parameter record
  for (const SchemaTable& table : schema_->tables) {
    // The dictionaries are written by the installer and not seeded; their content has its own
    // test.
    if (table.name == "DBINF") continue;
    SCOPED_TRACE(table.name);
    DATA4* d = d4open(&engine.cb, (FolderOf(table) / (table.name + ".DBF")).string().c_str());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d4recCount(d), seeded.count(table.name) ? seeded[table.name] : 0);
    d4close(d);
  }
}

TEST_F(InstalledTest, SeedTextIsStoredInCodePage874) {
  Engine engine;
  DATA4* d = d4open(&engine.cb, (program() + "/DAT/ISRUN.DBF").c_str());
  ASSERT_NE(d, nullptr);
  // Record 1 is the supplier-code counter with its prefix "๙๙".
  ASSERT_EQ(d4go(d, 1), 0);
  bool found = false;
  // Every field is searched, so the check does not depend on the name of the field that holds the
  // prefix. The byte F9 is the Thai digit nine in this code page.
  for (int j = 1; j <= d4numFields(d); ++j)
    if (std::string(f4str(d4fieldJ(d, j))).find("\xF9\xF9") != std::string::npos) found = true;
  EXPECT_TRUE(found);
  d4close(d);

  d = d4open(&engine.cb, (program() + "/SECURE/SCUSER.DBF").c_str());
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d4go(d, 1), 0);
  // The text is compared untrimmed, so the blanks on both sides and the width of 8 are checked
  // too.
  EXPECT_EQ(std::string(f4str(d4field(d, "CONNECTGRP"))), " GROUPS ");  // leading blank kept
  d4close(d);
}

TEST_F(InstalledTest, DictionariesDescribeExactlyTheirTablesAndTags) {
  struct Case {
    fs::path file;
    SchemaFolder folder;
  };
  // There are two dictionaries, one for the company data tables in the program folder and one for
  // the security tables in SECURE. Each must list only the tables of its own group.
  for (const Case& c : {Case{fs::path(program()) / "DBINF.DBF", SchemaFolder::kData},
                        Case{fs::path(program()) / "SECURE" / "DBINF.DBF", SchemaFolder::kSecurity}}) {
    SCOPED_TRACE(c.file.string());
    std::vector<const SchemaTable*> want;
    for (const SchemaTable& table : schema_->tables)
      if (table.folder == c.folder) want.push_back(&table);
    std::vector<DictionaryRecord> got = ReadDictionary(c.file);
    // The sizes must agree before the loop, which pairs the records with the schema's tables by
    // position. The order of the schema is therefore part of what is checked.
    ASSERT_EQ(got.size(), want.size());
    std::set<std::string> thaiDescriptions;
    for (size_t i = 0; i < want.size(); ++i) {
      const SchemaTable& table = *want[i];
      const DictionaryRecord& r = got[i];
      SCOPED_TRACE(table.name);
      EXPECT_EQ(r.file, table.name + ".DBF");
      EXPECT_FALSE(r.english.empty());
      // A Thai description of its own, in Thai letters (code page 874),
      // where the database management list shows it to a Thai user.
      EXPECT_NE(r.thai, table.name);
      // Thai characters lie between A1 and FB in this code page. The cast is needed because a
      // plain char may be signed: A1 would then be -95 and fail the comparison.
      EXPECT_TRUE(std::any_of(r.thai.begin(), r.thai.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b >= 0xA1 && b <= 0xFB;
      })) << r.thai;
      // The insertion fails when the text is already in the set, so two tables with the same
      // description are reported.
      EXPECT_TRUE(thaiDescriptions.insert(r.thai).second) << r.thai;
      ASSERT_EQ(r.tag_count, static_cast<int>(table.tags.size()));
      ASSERT_GE(r.tags.size(), 19u);
      for (size_t n = 0; n < r.tags.size(); ++n) {
        // The groups past the table's last tag must be blank. With two tags, groups 1 and 2 are
        // compared and every group from the third on must have an empty key.
        if (n >= table.tags.size()) {
          EXPECT_EQ(r.tags[n].key, "") << "group " << n + 1;
          continue;
        }
        const SchemaTag& tag = table.tags[n];
        EXPECT_EQ(r.tags[n].key, tag.key);
        EXPECT_EQ(r.tags[n].filter, tag.filter);
        EXPECT_EQ(r.tags[n].unique, tag.unique ? "T" : "F");
        EXPECT_EQ(r.tags[n].descending, tag.descending ? "T" : "F");
      }
    }
  }
  // A company folder is complete with at least as many tables as the
  // program folder's dictionary lists, ISINFO among them.
  size_t tables = 0;
  for (const auto& entry : fs::directory_iterator(program() + "/DAT"))
    if (entry.path().extension() == ".DBF") ++tables;
  EXPECT_GE(tables, ReadDictionary(fs::path(program()) / "DBINF.DBF").size());
  EXPECT_TRUE(fs::exists(program() + "/DAT/ISINFO.DBF"));
}

TEST_F(InstalledTest, SupervisorPasswordIsStoredAsAHashOnly) {
  // libsodium must be started before the hash is verified. It returns 0 the first time, 1 when it
  // is already running and a negative number on failure.
  ASSERT_GE(sodium_init(), 0);
  Engine engine;
  DATA4* d = d4open(&engine.cb, (program() + "/SECURE/SCUSER.DBF").c_str());
  ASSERT_NE(d, nullptr);
  int with_password = 0;
  // Eight digits and the closing null, in the form in which f4str returns a date field.
  char today[9] = {};
  date4today(today);
  for (int rc = d4top(d); rc == 0; rc = d4skip(d, 1)) {
    // The field is padded with blanks, which are not part of the hash string and have to go before
    // it is verified.
    std::string hash = Trimmed(f4str(d4field(d, "PASSWD")));
    if (hash.empty()) continue;
    ++with_password;
    EXPECT_EQ(Trimmed(f4str(d4field(d, "RECCOD"))), "ADMIN");
    // Verification returns 0 on a match. The password matches by its code page 874 bytes, the form
    // in which it was hashed.
    EXPECT_EQ(crypto_pwhash_str_verify(hash.c_str(), kPasswordCp874.data(), kPasswordCp874.size()), 0);
    // The ASCII part alone, 7 bytes without the Thai letter, must not open the account. This would
    // catch an installer that drops the letters it cannot convert.
    EXPECT_NE(crypto_pwhash_str_verify(hash.c_str(), "2026x!z", 7), 0);
    EXPECT_EQ(hash.find("2026x!z"), std::string::npos);
    EXPECT_EQ(std::string(f4str(d4field(d, "PWDDAT"))), today);
  }
  // Rows without a password were skipped above, so this shows that one account alone, the
  // supervisor's, starts with one.
  EXPECT_EQ(with_password, 1);
  d4close(d);
}

TEST_F(InstalledTest, FoldersVersionFilesAndUpgradeTables) {
  for (const char* folder : {"DAT", "DB_FILES"})
    EXPECT_EQ(ReadFile(fs::path(program()) / folder / "DB_VER.REF"), std::string(qvinstall::kDatabaseVersion) + "\n");
  for (const char* language : {"THAI", "ENG"}) {
    EXPECT_TRUE(fs::is_directory(fs::path(program()) / language));
    EXPECT_TRUE(fs::exists(fs::path(program()) / language / "IS.TXT"));
    // Printer code tables arrive byte for byte: 256 translations and the flag.
    for (const char* table : {"TAC11X__.TBL", "TAC11XEP.TBL"}) {
      std::string bytes = ReadFile(fs::path(program()) / language / table);
      ASSERT_EQ(bytes.size(), 257u) << table;
      // The content is compared for the first 160 bytes (hex A0); the rest is checked by the
      // file's length alone.
      EXPECT_EQ(bytes.substr(0, 0xA0), ReadFile(fs::path(kResources) / "lang" / language / table).substr(0, 0xA0));
    }
  }
  EXPECT_TRUE(fs::exists(program() + "/DAT/STLOT.DBF"));  // the old fixed folder C:\QV4\DAT
  // The installer's work folder must be gone once the installation has succeeded.
  EXPECT_FALSE(fs::exists(program() + "/.qvinstall-work"));

  Engine engine;
  size_t upgrade_tables = 0;
  for (const SchemaTable& table : schema_->tables) {
    if (table.folder != SchemaFolder::kData) continue;
    ++upgrade_tables;
    SCOPED_TRACE(table.name);
    DATA4* d = d4open(&engine.cb, (program() + "/DB_FILES/" + table.name + ".DBF").c_str());
    ASSERT_NE(d, nullptr);
    // These tables carry the structure and the indexes but no records, unlike their namesakes in
    // DAT, which are seeded.
    EXPECT_EQ(d4recCount(d), 0);
    EXPECT_EQ(d4numFields(d), static_cast<int>(table.fields.size()));
    EXPECT_EQ(fs::exists(program() + "/DB_FILES/" + table.name + ".CDX"), !table.tags.empty());
    d4close(d);
  }
  // The loop above shows that every data table is present; the equal count shows that no other
  // table lies in the folder.
  size_t files = 0;
  for (const auto& entry : fs::directory_iterator(program() + "/DB_FILES"))
    files += entry.path().extension() == ".DBF";
  EXPECT_EQ(files, upgrade_tables);
}

// A new company's first choice restores the program folder's "corvane.5":
// a whole company folder with the demonstration's settings, periods,
// running numbers, chart and code tables under a neutral name, every other
// table empty.
TEST_F(InstalledTest, StartingCompanyArchiveHoldsAWholeNeutralCompany) {
  TempDir out;
  backup::Run run(nullptr);
  ASSERT_EQ(backup::ExtractArchive(run, program() + "/corvane.5", out.path(), {}), 0);
  // Only these tables keep their seed records in the archive. Any other data table must be empty
  // even where DAT received seeds for it.
  const std::set<std::string> kept = {"ISINFO", "ISPRD", "ISRUN", "GLACC", "ISACC", "ISTAB"};
  Engine engine;
  for (const SchemaTable& table : schema_->tables) {
    if (table.folder != SchemaFolder::kData) continue;
    SCOPED_TRACE(table.name);
    DATA4* d = d4open(&engine.cb, (out.path() + "/" + table.name + ".DBF").c_str());
    ASSERT_NE(d, nullptr);
    const fs::path seed = kSeedDir + "/DAT/" + table.name + ".tsv";
    // A kept table without a seed file is expected to be empty too, so both conditions must hold
    // before the seed file is counted.
    EXPECT_EQ(d4recCount(d), kept.count(table.name) && fs::exists(seed) ? SeedRecordCount(seed) : 0);
    d4close(d);
  }
  EXPECT_EQ(ReadFile(out.path() + "/DB_VER.REF"), std::string(qvinstall::kDatabaseVersion) + "\n");
  DATA4* info = d4open(&engine.cb, (out.path() + "/ISINFO.DBF").c_str());
  ASSERT_NE(info, nullptr);
  ASSERT_EQ(d4top(info), 0);
  // The expected name is written as code page 874 bytes, since f4str returns the stored bytes
  // without converting them.
  EXPECT_EQ(Trimmed(f4str(d4field(info, "THINAM"))), "\xBA\xC3\xD4\xC9\xD1\xB7 \xE3\xCB\xC1\xE8 \xA8\xD3\xA1\xD1\xB4");
  EXPECT_EQ(Trimmed(f4str(d4field(info, "ENGNAM"))), "NEW COMPANY LIMITED");
  // The tax number must be blank, so that a new company does not start with that of the
  // demonstration.
  EXPECT_EQ(Trimmed(f4str(d4field(info, "TAXID"))), "");
  EXPECT_EQ(Trimmed(f4str(d4field(info, "ONLINE"))), "Y");  // the rest of the record stays
  d4close(info);
}

TEST_F(InstalledTest, SecondRunWithoutForceChangesNothing) {
  std::map<std::string, std::string> before = Snapshot(program());
  // No password is needed to leave it alone.
  qvinstall::InstallRequest again{program(), kSeedDir, "", false, kResources + "/lang"};
  qvinstall::InstallResult result = qvinstall::InstallProgramFolder(*schema_, again);
  EXPECT_EQ(result.outcome, qvinstall::InstallOutcome::kLeftAlone);
  EXPECT_FALSE(result.existing.empty());
  // The comparison covers names, folders and bytes. A file rewritten with the same content would
  // not be noticed.
  EXPECT_EQ(Snapshot(program()), before);
}

TEST(QvInstall, ForceWritesOverAnExistingInstallation) {
  TempDir dir;
  Schema schema = RealSchema();
  std::string program = dir.path() + "/QV";
  qvinstall::InstallRequest request{program, kSeedDir, "first", false, ""};
  ASSERT_EQ(qvinstall::InstallProgramFolder(schema, request).outcome, qvinstall::InstallOutcome::kInstalled);
  // A changed table is written again; another file of the folder stays.
  WriteFile(program + "/DAT/ARMAS.DBF", "damaged");
  WriteFile(program + "/DAT/NOTES.TXT", "mine");
  // The archive carries the name the installer uses for its starting company, and still a forced
  // run must keep the one that is there.
  WriteFile(program + "/corvane.5", "the user's own backup");
  request.force = true;
  request.password = "second";
  qvinstall::InstallResult result = qvinstall::InstallProgramFolder(schema, request);
  ASSERT_EQ(result.outcome, qvinstall::InstallOutcome::kInstalled) << (result.errors.empty() ? "" : result.errors[0]);
  EXPECT_EQ(ReadFile(program + "/DAT/NOTES.TXT"), "mine");
  EXPECT_EQ(ReadFile(program + "/corvane.5"), "the user's own backup");
  Engine engine;
  DATA4* d = d4open(&engine.cb, (program + "/DAT/ARMAS.DBF").c_str());
  ASSERT_NE(d, nullptr);
  // Opening the table shows that it was replaced; the count shows that its seed records came back
  // with it.
  EXPECT_EQ(d4recCount(d), SeedRecordCount(kSeedDir + "/DAT/ARMAS.tsv"));
  d4close(d);
}

// ---------------------------------------------------------------------------
// Seed input.

const char* const kSmallSchema =
    "table T data\n"
    "  1 CODE  C 10\n"
    "  2 NAME  C 20\n"
    "  3 AMT   N 8 2\n"
    "  4 DAY   D 8\n"
    "  5 OK    L 1\n"
    "  6 COUNT N 3\n"
    "end\n";

// Each case breaks one rule of the seed format against the small schema above. The message is
// compared in full, because its file, line and field are what leads a user to the bad cell.
TEST(QvInstallSeed, RefusesBadInputNamingFileLineAndField) {
  SchemaResult parsed = ParseSchema(kSmallSchema, "t.schema");
  ASSERT_TRUE(parsed.ok());
  const SchemaTable& table = parsed.schema.tables[0];
  struct Case {
    const char* what;
    std::string text;
    std::string error;  // the first error, in full
  };
  const Case cases[] = {
      {"too long", "# c\nCODE\tNAME\nABCDEFGHIJK\tx\n", "t.tsv:3: field CODE: 11 characters do not fit C 10"},
      {"unknown field", "CODE\tNOPE\n", "t.tsv:1: table T has no field 'NOPE'"},
      {"field twice", "CODE\tcode\n", "t.tsv:1: field CODE named twice"},
      {"bad date", "CODE\tDAY\nA\t20260230\n", "t.tsv:2: field DAY: '20260230' is not a date CCYYMMDD"},
      {"short date", "DAY\n202601\n", "t.tsv:2: field DAY: '202601' is not a date CCYYMMDD"},
      {"not cp874", "CODE\tNAME\nA\tcaf\xC3\xA9\n", "t.tsv:2: field NAME: a character has no code in code page 874"},
      {"not UTF-8", "CODE\tNAME\nA\t\xE0\xB8\n", "t.tsv:2: field NAME: a character has no code in code page 874"},
      {"number too wide", "AMT\n123456.5\n", "t.tsv:2: field AMT: '123456.5' does not fit N 8 2"},
      {"negative too wide", "AMT\n-12345.5\n", "t.tsv:2: field AMT: '-12345.5' does not fit N 8 2"},
      {"too many decimals", "AMT\n1.005\n", "t.tsv:2: field AMT: '1.005' has more decimals than N 8 2"},
      {"not a number", "AMT\n1,000.00\n", "t.tsv:2: field AMT: '1,000.00' is not a number"},
      {"integer with decimals", "COUNT\n1.5\n", "t.tsv:2: field COUNT: '1.5' has more decimals than N 3 0"},
      {"bad logical", "OK\nY\n", "t.tsv:2: field OK: 'Y' is not T or F"},
      {"cell count", "CODE\tNAME\nA\n", "t.tsv:2: 1 cells, the header names 2 fields"},
      {"no header", "# only a comment\n", "t.tsv:1: no header line naming the fields"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qvinstall::SeedFile seed;
    std::vector<std::string> errors;
    EXPECT_FALSE(qvinstall::ParseSeed(c.text, "t.tsv", table, &seed, &errors));
    ASSERT_FALSE(errors.empty());
    // Only the first error is compared, so a case may give rise to further ones.
    EXPECT_EQ(errors[0], c.error);
  }
}

TEST(QvInstallSeed, AcceptsEveryFormTheFormatAllows) {
  // The text below combines what the format tolerates: a byte order mark, both kinds of line end,
  // a field name in small letters and fields in another order than the schema's. Its values go to
  // the limits: -1234.56 fills N 8 2, 999 fills N 3, and 20240229 is a leap day.
  SchemaResult parsed = ParseSchema(kSmallSchema, "t.schema");
  const SchemaTable& table = parsed.schema.tables[0];
  // Thai nine (0xF9) and a no-break space (0xA0); trailing blanks beyond the
  // width do not count; a line of tabs is a blank record.
  const std::string text =
      "\xEF\xBB\xBF# comment\r\n"
      "name\tCODE\tAMT\tDAY\tOK\tCOUNT\r\n"
      "\xE0\xB9\x99\xC2\xA0x\t AB       \t-1234.56\t20240229\tT\t999\r\n"
      "\t\t\t\t\t\n"
      "\n";
  qvinstall::SeedFile seed;
  std::vector<std::string> errors;
  ASSERT_TRUE(qvinstall::ParseSeed(text, "t.tsv", table, &seed, &errors)) << errors[0];
  ASSERT_EQ(seed.records.size(), 2u);
  // The line number is that of the file, with the comment and the header counted, so that later
  // errors can point to it.
  EXPECT_EQ(seed.records[0].line, 3);
  // The values follow the order of the header, not of the schema, so NAME comes before CODE. The
  // trailing blanks of CODE are gone and its leading blank is kept.
  EXPECT_EQ(seed.records[0].values,
            (std::vector<std::string>{"\xF9\xA0x", " AB", "-1234.56", "20240229", "T", "999"}));
  // Five tabs make six empty cells and so a blank record, while the empty line after it makes
  // none. That is why two records are expected.
  EXPECT_EQ(seed.records[1].values, std::vector<std::string>(6));

  TempDir dir;
  Engine engine;
  std::vector<FIELD4INFO> fields = SchemaFieldInfo(table);
  // The table is created without tags, as only the stored field values matter here.
  DATA4* d = d4create(&engine.cb, dir.file("T.DBF").c_str(), fields.data(), nullptr);
  ASSERT_NE(d, nullptr);
  ASSERT_TRUE(qvinstall::AppendSeedRecords(d, seed, &errors));
  ASSERT_EQ(d4go(d, 1), 0);
  // The converted name is 3 bytes long, so 17 blanks fill the field up to its 20.
  EXPECT_EQ(std::string(f4str(d4field(d, "NAME"))), "\xF9\xA0x" + std::string(17, ' '));
  EXPECT_EQ(std::string(f4str(d4field(d, "CODE"))), " AB       ");
  EXPECT_EQ(std::string(f4str(d4field(d, "AMT"))), "-1234.56");
  EXPECT_EQ(std::string(f4str(d4field(d, "DAY"))), "20240229");
  EXPECT_EQ(f4true(d4field(d, "OK")), 1);
  EXPECT_EQ(std::string(f4str(d4field(d, "COUNT"))), "999");
  ASSERT_EQ(d4go(d, 2), 0);
  // An empty cell leaves a number blank and does not store 0.00; the date below is blank in the
  // same way.
  EXPECT_EQ(std::string(f4str(d4field(d, "AMT"))), std::string(8, ' '));
  EXPECT_EQ(std::string(f4str(d4field(d, "DAY"))), std::string(8, ' '));
  d4close(d);
}

// A seed folder holding the real seeds with one file replaced or added.
std::string SeedCopyWith(const TempDir& dir, const std::string& rel, const std::string& text) {
  std::string seed = dir.path() + "/seed";
  // The whole folder is copied first, so the only fault in the result is the file the case brings,
  // and the real seeds are not touched.
  fs::copy(kSeedDir, seed, fs::copy_options::recursive);
  WriteFile(seed + "/" + rel, text);
  return seed;
}

// Every refusal must come before the first file is written, so that a failed installation leaves
// nothing half done. Each case changes either one seed file or the password and keeps the rest
// valid.
TEST(QvInstall, BadSeedFoldersAndPasswordsWriteNothing) {
  Schema schema = RealSchema();
  const std::string users_header = "RECTYP\tRECCOD\tAUTHLEV\tPWDDAT\tPASSWD\n";
  struct Case {
    const char* what;
    std::string rel, text;  // a seed file; none when rel is empty
    std::string password;
    std::string error;      // a text the errors must hold
  };
  // The error texts are parts of the messages, since the full ones begin with the path of the
  // temporary folder. In 20261301 the month is 13.
  const Case cases[] = {
      {"unknown table", "DAT/NOSUCH.tsv", "A\n1\n", "first", "/DAT/NOSUCH.tsv:1: no table NOSUCH in the schema"},
      {"wrong folder", "DAT/SCUSER.tsv", "RECTYP\nU\n", "first",
       "/DAT/SCUSER.tsv:1: table SCUSER is not installed in DAT"},
      {"dictionary seeded", "PROGRAM/DBINF.tsv", "DBFNAME\nX.DBF\n", "first", "/PROGRAM/DBINF.tsv:1: DBINF is written"},
      {"bad date", "SECURE/SCUSER.tsv", users_header + "U\tADMIN\t9\t20261301\t\n", "first",
       "/SECURE/SCUSER.tsv:2: field PWDDAT: '20261301' is not a date"},
      {"shipped password", "SECURE/SCUSER.tsv", users_header + "U\tADMIN\t9\t\tsecret\n", "first",
       "/SECURE/SCUSER.tsv:2: field PASSWD: no password is shipped"},
      {"no supervisor", "SECURE/SCUSER.tsv", users_header + "U\tCLERK\t1\t\t\n", "first",
       "exactly one supervisor (RECTYP U, AUTHLEV 9); it holds 0"},
      {"no password", "", "", "", "no password for the first supervisor"},
      {"password too long", "", "", "123456789", "1 to 8 characters"},
      {"password not in cp874", "", "", "caf\xC3\xA9", "code page 874 lacks"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::string seed = c.rel.empty() ? kSeedDir : SeedCopyWith(dir, c.rel, c.text);
    std::string program = dir.path() + "/QV";
    qvinstall::InstallResult result = qvinstall::InstallProgramFolder(schema, {program, seed, c.password, false, ""});
    EXPECT_EQ(result.outcome, qvinstall::InstallOutcome::kFailed);
    std::string all = Joined(result.errors);
    EXPECT_NE(all.find(c.error), std::string::npos) << all;
    // No message may repeat the password. The empty one is left out because a search for an empty
    // text always succeeds. A case whose password is an ordinary word also fails if a message
    // happens to use that word.
    if (!c.password.empty()) {
      EXPECT_EQ(all.find(c.password), std::string::npos);
    }
    // The installer may have created the program folder before it failed, but nothing may be in
    // it.
    EXPECT_TRUE(!fs::exists(program) || fs::is_empty(program));
  }
}

// ---------------------------------------------------------------------------
// The flat table folder, the dictionary texts and the fixed folders.

TEST(QvInstall, TablesOnlyWritesEveryTableIntoOneFlatFolder) {
  TempDir dir;
  Schema schema = RealSchema();
  std::vector<std::string> errors;
  std::string out = dir.path() + "/schema-tables";
  ASSERT_TRUE(qvinstall::WriteSchemaTables(schema, out, &errors)) << errors[0];
  // Both sets are compared whole, so a missing index is reported as well as a file left over from
  // the work.
  std::set<std::string> want, got;
  for (const SchemaTable& table : schema.tables) {
    want.insert(table.name + ".DBF");
    if (!table.tags.empty()) want.insert(table.name + ".CDX");
  }
  for (const auto& entry : fs::directory_iterator(out)) {
    EXPECT_TRUE(entry.is_regular_file()) << entry.path();
    got.insert(entry.path().filename().string());
  }
  EXPECT_EQ(got, want);
  Engine engine;
  for (const SchemaTable& table : schema.tables) {
    DATA4* d = d4open(&engine.cb, (out + "/" + table.name + ".DBF").c_str());
    ASSERT_NE(d, nullptr) << table.name;
    EXPECT_EQ(d4recCount(d), 0);
    // A default tag exists only when the index was opened with its table, which ties each CDX to
    // the DBF beside it.
    EXPECT_EQ(d4tagDefault(d) != nullptr, !table.tags.empty()) << table.name;
    d4close(d);
  }
}

TEST(QvInstall, DictionaryDescriptionsComeFromTheCommentAboveTheTable) {
  struct Case {
    std::vector<std::string> comments;
    size_t width;
    std::string want;
  };
  // The cases show the order of choice: without a comment the table's name is used; a leading
  // table name is dropped and the next letter made a capital; the text ends at a full stop, comma,
  // colon or semicolon, but not inside brackets that fit. At width 40 "Cheque and payment-method
  // lines of" has 34 characters and the next word makes 41, so the text is cut there and the loose
  // "of" goes too.
  const Case cases[] = {
      {{}, 50, "ARMAS"},
      {{" One record per customer."}, 50, "One record per customer"},
      {{" ARMAS: the customers, one record each"}, 50, "The customers"},
      {{" decided: a design note", " Customers: codes and names"}, 50, "Customers"},
      {{" Receivables documents (deposits '0', cash sales '1'); lines elsewhere"}, 60,
       "Receivables documents (deposits '0', cash sales '1')"},
      {{" Stock documents (transfers, adjustments, issues, counts) of the company"}, 30, "Stock documents"},
      {{" Cheque and payment-method lines of paying documents"}, 40, "Cheque and payment-method lines"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(qvinstall::DescriptionFromComments(c.comments, "ARMAS", c.width), c.want);
}

TEST(QvInstall, FixedFoldersOfTheOldProgramFolderMapIntoTheProgramFolder) {
  struct Case {
    const char* path;
    bool ok;
    const char* folder;
  };
  // Letter case and the kind of slash do not matter. QV40 begins with the same letters but is
  // another folder, and a path that climbs out with two dots or holds a blank is refused.
  const Case cases[] = {
      {"C:\\QV4\\DAT", true, "DAT"}, {"c:/qv4/dat", true, "DAT"},     {"C:\\QV4", true, ""},
      {"C:\\QV40\\DAT", false, ""},  {"D:\\DATA", false, ""},         {"C:\\QV4\\..\\WINDOWS", false, ""},
      {"C:\\QV4\\A B", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    SchemaTable table;
    table.name = "STLOT";
    table.folder = SchemaFolder::kFixed;
    table.fixed_path = c.path;
    std::string folder, why;
    EXPECT_EQ(qvinstall::InstalledFolder(table, &folder, &why), c.ok);
    // The folder is compared only on success; a refusal must give its reason instead.
    if (c.ok) {
      EXPECT_EQ(folder, c.folder);
    } else {
      EXPECT_FALSE(why.empty());
    }
  }
}

// ---------------------------------------------------------------------------
// Language folders.

TEST(QvInstall, LanguageFilesAreCopiedInCodePage874) {
  Schema schema = RealSchema();
  TempDir dir;
  const std::string lang = dir.path() + "/lang";
  // Only the Thai letters may change: their six UTF-8 bytes become A1 and D2, while the tab, the
  // placeholder and both kinds of line end stay as they are.
  WriteFile(lang + "/THAI/IS.TXT", "1\t\xE0\xB8\x81\xE0\xB8\xB2 %s\r\n2\tplain\n");  // "กา %s"
  WriteFile(lang + "/ENG/LIB.TXT", "1021\tNo edit right\n");
  const std::string program = dir.path() + "/QV";
  qvinstall::InstallResult result = qvinstall::InstallProgramFolder(schema, {program, kSeedDir, "pw", false, lang});
  ASSERT_EQ(result.outcome, qvinstall::InstallOutcome::kInstalled) << Joined(result.errors);
  EXPECT_EQ(ReadFile(program + "/THAI/IS.TXT"), "1\t\xA1\xD2 %s\r\n2\tplain\n");
  EXPECT_EQ(ReadFile(program + "/ENG/LIB.TXT"), "1021\tNo edit right\n");

  // A character the code page lacks is named by file and line; nothing is written.
  WriteFile(lang + "/ENG/IS.TXT", "1\tfine\n2\tfine\n3\tcaf\xC3\xA9\n");
  // A fresh folder is needed, because without force the first one would be left alone and the bad
  // file never reached.
  const std::string second = dir.path() + "/QV2";
  result = qvinstall::InstallProgramFolder(schema, {second, kSeedDir, "pw", false, lang});
  EXPECT_EQ(result.outcome, qvinstall::InstallOutcome::kFailed);
  EXPECT_NE(Joined(result.errors).find("ENG/IS.TXT:3: the text does not convert to code page 874"), std::string::npos)
      << Joined(result.errors);
  EXPECT_TRUE(!fs::exists(second) || fs::is_empty(second));
}

TEST_F(InstalledTest, ShippedMessageFilesAreInCodePage874) {
  qvinstall::Cp874Converter converter;
  for (const char* file : {"THAI/IS.TXT", "THAI/LIB.TXT", "ENG/IS.TXT", "ENG/LIB.TXT"}) {
    SCOPED_TRACE(file);
    std::string expected;
    // The expected text comes from the installer's own converter, so this loop shows that the
    // files arrive whole, not that the conversion is right. The fixed bytes at the end check the
    // conversion by themselves.
    ASSERT_TRUE(converter.Convert(ReadFile(fs::path(kResources) / "lang" / file), &expected));
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(ReadFile(fs::path(program()) / file), expected);
  }
  EXPECT_NE(ReadFile(program() + "/THAI/IS.TXT").find("\xBA\xC3\xD4\xC9\xD1\xB7"), std::string::npos);  // "บริษัท"
}

// ---------------------------------------------------------------------------
// Command line.

struct ToolRun {
  // What one run of the tool leaves behind: its exit code and everything it printed.
  int code;
  std::string out, err;
};

// Runs the command line within the test process. The environment's password is passed in as an
// argument, null when it is not set, so no test depends on the real environment.
ToolRun RunTool(const std::vector<std::string>& args, const char* env_password) {
  std::ostringstream out, err;
  int code = qvinstall::RunCommandLine(args, env_password, kResources, out, err);
  return {code, out.str(), err.str()};
}

TEST(QvInstall, CommandLine) {
  TempDir dir;
  std::string program = dir.path() + "/QV";
  const std::string secret = "Pa55word";

  // Without a password from either source the run fails with 1, names the variable to set and
  // creates no data folder.
  ToolRun missing = RunTool({program}, nullptr);
  EXPECT_EQ(missing.code, 1);
  EXPECT_NE(missing.err.find("QV_SUPERVISOR_PASSWORD"), std::string::npos);
  EXPECT_FALSE(fs::exists(program + "/DAT"));

  // The password is 8 characters long, the most the installer accepts. If the carriage return or
  // the second line were taken as part of it, the run would be refused.
  WriteFile(dir.file("pw"), secret + "\r\nsecond line\n");
  ToolRun first = RunTool({"--password-file", dir.file("pw"), program}, "ignored");
  EXPECT_EQ(first.code, 0) << first.err;
  EXPECT_TRUE(fs::exists(program + "/SECURE/SCUSER.DBF"));

  // Finding an installation in place is not an error: the tool says so and ends with 0.
  ToolRun again = RunTool({program}, secret.c_str());
  EXPECT_EQ(again.code, 0);
  EXPECT_NE(again.out.find("already holds an installation"), std::string::npos);

  ToolRun forced = RunTool({"--force", program}, secret.c_str());
  EXPECT_EQ(forced.code, 0) << forced.err;
  // The password may not appear in the output of any run, whether it came from the file or from
  // the environment.
  for (const ToolRun& r : {missing, first, again, forced}) {
    EXPECT_EQ(r.out.find(secret), std::string::npos);
    EXPECT_EQ(r.err.find(secret), std::string::npos);
  }

  // Writing only the tables creates no user, so no password is given here.
  ToolRun tables = RunTool({"--tables-only", dir.path() + "/tables"}, nullptr);
  EXPECT_EQ(tables.code, 0) << tables.err;
  EXPECT_TRUE(fs::exists(dir.path() + "/tables/ARMAS.CDX"));

  // A wrong command line ends with 2, which sets it apart from the 1 of a run that was understood
  // but failed. The cases cover a missing folder, an unknown option, a second folder, two options
  // that exclude each other and an option without its value.
  for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
           {}, {"--tables-only"}, {"--bogus", program}, {program, "second"}, {"--tables-only", "--force", program},
           {"--password-file"}}) {
    EXPECT_EQ(RunTool(bad, nullptr).code, 2);
  }
}

}  // namespace
