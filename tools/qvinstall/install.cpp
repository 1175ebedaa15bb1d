// The installer's work: tables from the schema, records from the seed files,
// the dictionaries, the version files and the first supervisor's password.
#include "tools/qvinstall/install.h"

#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <set>
#include <sstream>

#include "data/archive.h"
#include "tools/qvinstall/seed.h"

namespace fs = std::filesystem;

namespace qvinstall {

namespace {

// Folder and file names below the program folder. The same names are used below the work folder,
// so a file's path relative to either one is the same and `MoveIntoPlace` can carry it over
// unchanged.
constexpr const char* kDataFolder = "DAT";
constexpr const char* kSecurityFolder = "SECURE";
constexpr const char* kUpgradeFolder = "DB_FILES";
// The seed folder for tables that are installed in the program folder itself; `LoadSeeds` pairs it
// with the empty folder name, which is what `InstalledFolder` answers for such tables.
constexpr const char* kSeedProgramFolder = "PROGRAM";
constexpr const char* kVersionFile = "DB_VER.REF";
constexpr const char* kDictionary = "DBINF";
// Lies inside the program folder, so finished files reach their places by a rename within one
// folder tree.
constexpr const char* kWorkFolder = ".qvinstall-work";
constexpr const char* kOldProgramFolder = "C:\\QV4";
constexpr const char* kLanguageFolders[] = {"THAI", "ENG"};
// The archive a new company's first choice restores, in the program folder.
constexpr const char* kStartingArchive = "corvane.5";
// What a new company keeps of the demonstration company: its settings,
// periods, running numbers, chart and code tables.
constexpr const char* kStartingTables[] = {"ISINFO", "ISPRD", "ISRUN", "GLACC", "ISACC", "ISTAB"};
// `WriteDictionary` refuses a table with more tags than this, even when DBINF has room for more.
constexpr int kMaxTags = 19;          // the index rebuild's tag list
constexpr size_t kMaxPassword = 8;    // what the login dialog takes

// One engine for a run, with the settings of the maintenance tools: files
// are replaced, indexes opened only when asked for.
class Engine {
 public:
  Engine() {
    // The result is kept because a constructor cannot answer it; callers ask `ok()` before they
    // use `cb()`, and the destructor undoes only an engine that was started.
    ok_ = code4init(&cb_, nullptr, kEngineVersion, kCode4Size) == 0;
    cb_.safety = 0;
    cb_.autoOpen = 0;
    // Tables are opened for this run alone, which the engine asks for when a production index is
    // built on an open table.
    cb_.accessMode = OPEN4DENY_RW;
  }
  ~Engine() {
    if (ok_) code4initUndo(&cb_);
  }
  // Open tables point back at this `CODE4`, and a copy would undo the same engine a second time,
  // so an engine is neither copied nor assigned.
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  bool ok() const { return ok_; }
  CODE4* cb() { return &cb_; }

 private:
  CODE4 cb_{};
  bool ok_ = false;
};

// The start of a message about a schema line, as in "tables.txt:12: ", so that the place can be
// found from the message.
std::string Where(const SchemaTable& table, int line) { return table.file + ":" + std::to_string(line) + ": "; }

// A folder or file name that stays where it is put: no separators, no drive,
// not "." or "..".
bool IsPlainName(std::string_view name) {
  // The accepted characters are ASCII letters, digits, "_", "-", "$" and "."; a slash, a
  // backslash, a colon, a blank or a Thai letter makes the name fail.
  if (name.empty() || name == "." || name == "..") return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '$' || c == '.';
  });
}

// Changes the ASCII letters a to z and leaves other bytes as they are, whatever the locale, so
// file names come out the same on each machine.
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Reads the bytes without changing line ends. An empty file is a success with an empty text: the
// failed insertion marks `buffer`, not `in`, and only `in` is asked. When the file cannot be
// opened, `*text` keeps its old value.
bool ReadFile(const std::string& path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  *text = buffer.str();
  return !in.bad();
}

bool WriteTextFile(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  // Closed before the state is asked, because a full disk may show only when the buffered bytes
  // are written out.
  out.close();
  return static_cast<bool>(out);
}

// Splits at line feeds and drops a carriage return before them. A last line without a line feed is
// still answered, and a text that ends in one gives no extra empty line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// The comment block right above each table's line in its schema file.
class CommentBlocks {
 public:
  // Answers the lines from top to bottom without their "#". Each schema file is read once and
  // kept, since it can hold many tables. A file that cannot be read is kept as having no lines, so
  // its tables get an empty block and the descriptions fall back to the table name.
  std::vector<std::string> Above(const SchemaTable& table) {
    auto it = files_.find(table.file);
    if (it == files_.end()) {
      std::string text;
      it = files_.emplace(table.file, ReadFile(table.file, &text) ? Lines(text) : std::vector<std::string>()).first;
    }
    const std::vector<std::string>& lines = it->second;
    std::vector<std::string> block;
    for (int i = table.line - 2; i >= 0 && i < static_cast<int>(lines.size()); --i) {
      std::string_view line = lines[static_cast<size_t>(i)];
      size_t start = line.find_first_not_of(" \t");
      if (start == std::string_view::npos || line[start] != '#') break;
      line.remove_prefix(start + 1);
      // The walk goes upwards, so each line is put in front to restore the reading order.
      block.insert(block.begin(), std::string(line));
    }
    return block;
  }

 private:
  std::map<std::string, std::vector<std::string>> files_;
};

// Creates the table, empty, in folder and leaves it open.
DATA4* CreateEmptyTable(CODE4* cb, const SchemaTable& table, const fs::path& folder,
                        std::vector<std::string>* errors) {
  if (!IsPlainName(table.name)) {
    errors->push_back(Where(table, table.line) + "table name '" + table.name + "' is not a plain file name");
    return nullptr;
  }
  std::string path = (folder / (table.name + ".DBF")).string();
  std::vector<FIELD4INFO> fields = SchemaFieldInfo(table);
  // Made without tags on purpose: `IndexAndClose` builds the index once the records are in, so
  // they are appended without index upkeep.
  DATA4* d = d4create(cb, path.c_str(), fields.data(), nullptr);
  if (d == nullptr) {
    errors->push_back(path + ": cannot create the table (engine error " + std::to_string(error4code(cb)) + ")");
    // The engine keeps an error until it is cleared and refuses further work meanwhile; without
    // this, the tables after this one would fail too.
    error4set(cb, 0);
  }
  return d;
}

// Builds the production index from the schema's tags (none without tags)
// and closes the table.
bool IndexAndClose(CODE4* cb, DATA4* d, const SchemaTable& table, std::vector<std::string>* errors) {
  bool ok = true;
  if (!table.tags.empty()) {
    std::vector<TAG4INFO> tags = SchemaTagInfo(table);
    // A null name makes this the production index, named after the table. The tag list ends up in
    // the file beside the table, which `PlannedFiles` expects as the .CDX.
    if (i4create(d, nullptr, tags.data()) == nullptr) {
      errors->push_back(std::string(d4fileName(d)) + ": cannot build the index (engine error " +
                        std::to_string(error4code(cb)) + ")");
      ok = false;
    }
  }
  // Copied before the close, since the name the engine hands out belongs to the open table. The
  // close is tried also after a failed index, but its failure is reported only when the index was
  // built, so a table gives one message here.
  std::string name = d4fileName(d);
  if (d4close(d) < 0 && ok) {
    errors->push_back(name + ": cannot close the table");
    ok = false;
  }
  if (!ok) error4set(cb, 0);
  return ok;
}

// Makes the table, appends the seed's records when there is a seed (null leaves it empty), then
// builds the index and closes it. After failed records the table is closed but its file stays in
// the folder; an installation gets rid of it with the work folder.
bool WriteTable(CODE4* cb, const SchemaTable& table, const fs::path& folder, const SeedFile* seed,
                std::vector<std::string>* errors) {
  DATA4* d = CreateEmptyTable(cb, table, folder, errors);
  if (d == nullptr) return false;
  if (seed != nullptr && !AppendSeedRecords(d, *seed, errors)) {
    d4close(d);
    error4set(cb, 0);
    return false;
  }
  return IndexAndClose(cb, d, table, errors);
}

// The dictionary DBINF in folder: one record per table of the list, in list
// order, with its file name, descriptions and tags.
bool WriteDictionary(CODE4* cb, const SchemaTable& dbinf, const std::vector<const SchemaTable*>& tables,
                     const fs::path& folder, CommentBlocks* comments, std::vector<std::string>* errors) {
  DATA4* d = CreateEmptyTable(cb, dbinf, folder, errors);
  if (d == nullptr) return false;
  const size_t errors_before = errors->size();
  // Records the message, closes the table and clears the engine's error. The table is gone
  // afterwards, so each use returns at once.
  auto fail = [&](const std::string& what) {
    errors->push_back(what);
    d4close(d);
    error4set(cb, 0);
    return false;
  };
  // The first three fields are taken by position, whatever their names; TAGNUM and EXP1 are found
  // by name.
  FIELD4* file_name = d4fieldJ(d, 1);
  FIELD4* english = d4fieldJ(d, 2);
  FIELD4* thai = d4fieldJ(d, 3);
  FIELD4* tag_count = d4field(d, "TAGNUM");
  FIELD4* first_key = d4field(d, "EXP1");
  if (file_name == nullptr || english == nullptr || thai == nullptr || tag_count == nullptr || first_key == nullptr)
    return fail(Where(dbinf, dbinf.line) + "DBINF needs a name, two descriptions, TAGNUM and EXP1");
  // Groups of key, filter, unique and descending from EXP1 on.
  struct Group {
    FIELD4* key;
    FIELD4* filter;
    FIELD4* unique;
    FIELD4* descending;
  };
  std::vector<Group> groups;
  // Walks four fields at a time from EXP1 and stops at the first four that are not character,
  // character, logical, logical, or when fewer than four are left. With EXP1 as field 5 of 84 the
  // groups start at 5, 9 and so on to 81, which makes 20; the limit of 19 tags then still applies.
  for (int j = f4number(first_key); j + 3 <= d4numFields(d); j += 4) {
    Group g{d4fieldJ(d, j), d4fieldJ(d, j + 1), d4fieldJ(d, j + 2), d4fieldJ(d, j + 3)};
    if (f4type(g.key) != 'C' || f4type(g.filter) != 'C' || f4type(g.unique) != 'L' || f4type(g.descending) != 'L')
      break;
    groups.push_back(g);
  }

  Cp874Converter converter;
  for (const SchemaTable* table : tables) {
    std::string dbf = table->name + ".DBF";
    // `f4assign` cuts a text that is too long without an error, so lengths are checked before the
    // record is filled.
    if (dbf.size() > static_cast<size_t>(f4len(file_name)))
      return fail(Where(*table, table->line) + "file name " + dbf + " does not fit DBINF");
    size_t most = std::min<size_t>(kMaxTags, groups.size());
    if (table->tags.size() > most)
      return fail(Where(*table, table->line) + std::to_string(table->tags.size()) + " tags; DBINF holds " +
                  std::to_string(most));
    // The English description is already cut to the field's width by `DescriptionFromComments`. A
    // text that code page 874 cannot hold gives way to the table's name instead of stopping the
    // installation.
    std::string description;
    if (!converter.Convert(DescriptionFromComments(comments->Above(*table), table->name,
                                                   static_cast<size_t>(f4len(english))),
                           &description))
      description = table->name;
    // The record buffer still holds the table before. Blanking it keeps the tag groups that this
    // table does not fill from showing the other table's tags.
    d4blank(d);
    f4assign(file_name, dbf.c_str());
    f4assign(english, description.c_str());
    // The Thai description of the schema's "th:" line; the name stands in
    // only where a table has none.
    std::string thaiDescription;
    const std::string thaiSource = ThaiDescriptionFromComments(comments->Above(*table));
    if (thaiSource.empty() || !converter.Convert(thaiSource, &thaiDescription))
      thaiDescription = table->name;
    // Unlike the English phrase, a Thai description that is too long is refused, not shortened.
    if (thaiDescription.size() > static_cast<size_t>(f4len(thai)))
      return fail(Where(*table, table->line) + "Thai description longer than DBINF holds");
    f4assign(thai, thaiDescription.c_str());
    f4assignDouble(tag_count, static_cast<double>(table->tags.size()));
    for (size_t n = 0; n < table->tags.size(); ++n) {
      const SchemaTag& tag = table->tags[n];
      const Group& g = groups[n];
      // A key or filter that was cut would describe another index than the one built, so the whole
      // dictionary fails instead.
      if (tag.key.size() > static_cast<size_t>(f4len(g.key)) ||
          tag.filter.size() > static_cast<size_t>(f4len(g.filter)))
        return fail(Where(*table, tag.line) + "tag " + tag.name + ": key or filter too long for DBINF");
      f4assign(g.key, tag.key.c_str());
      f4assign(g.filter, tag.filter.c_str());
      f4assign(g.unique, tag.unique ? "T" : "F");
      f4assign(g.descending, tag.descending ? "T" : "F");
    }
    if (d4append(d) < 0) return fail((folder / "DBINF.DBF").string() + ": cannot append the record of " + dbf);
  }
  return IndexAndClose(cb, d, dbinf, errors) && errors->size() == errors_before;
}

// The file names an installation of schema holds, relative to the program
// folder: what a second run without --force must not touch.
bool PlannedFiles(const Schema& schema, std::vector<fs::path>* files, std::vector<std::string>* errors) {
  auto add_table = [&](const fs::path& folder, const SchemaTable& table) {
    files->push_back(folder / (table.name + ".DBF"));
    if (!table.tags.empty()) files->push_back(folder / (table.name + ".CDX"));
    // A table has a memo file when at least one of its fields is of type M.
    if (std::any_of(table.fields.begin(), table.fields.end(), [](const SchemaField& f) { return f.type == 'M'; }))
      files->push_back(folder / (table.name + ".FPT"));
  };
  for (const SchemaTable& table : schema.tables) {
    std::string folder, why;
    if (!InstalledFolder(table, &folder, &why)) {
      errors->push_back(Where(table, table.line) + why);
      continue;
    }
    add_table(folder, table);
    if (table.folder == SchemaFolder::kData) add_table(kUpgradeFolder, table);
    if (table.name == kDictionary) add_table(kSecurityFolder, table);
  }
  files->push_back(fs::path(kDataFolder) / kVersionFile);
  files->push_back(fs::path(kUpgradeFolder) / kVersionFile);
  return errors->empty();
}

// Reads every seed file of the three seed folders, each for the table of its
// name, which must be installed in the folder the seed folder stands for.
bool LoadSeeds(const Schema& schema, const std::string& seed_dir, std::map<std::string, SeedFile>* seeds,
               std::vector<std::string>* errors) {
  const size_t errors_before = errors->size();
  const std::pair<const char*, const char*> kSeedFolders[] = {
      {kDataFolder, kDataFolder}, {kSecurityFolder, kSecurityFolder}, {kSeedProgramFolder, ""}};
  for (const auto& [seed_folder, installed] : kSeedFolders) {
    fs::path dir = fs::path(seed_dir) / seed_folder;
    std::error_code ec;
    // A seed folder that does not exist is no error; its tables are simply made empty.
    if (!fs::is_directory(dir, ec)) continue;
    std::vector<fs::path> files;
    for (fs::directory_iterator it(dir, ec), last; !ec && it != last; it.increment(ec))
      if (it->path().extension() == ".tsv") files.push_back(it->path());
    if (ec) {
      errors->push_back(dir.string() + ": cannot read the folder: " + ec.message());
      continue;
    }
    // A folder is listed in no fixed order; sorting gives the same messages in the same order on
    // each run.
    std::sort(files.begin(), files.end());
    for (const fs::path& path : files) {
      std::string name = path.stem().string();
      // The file name in capitals is the table's name: scuser.tsv belongs to SCUSER.
      std::transform(name.begin(), name.end(), name.begin(), Upper);
      const SchemaTable* table = schema.FindTable(name);
      std::string folder, why;
      if (table == nullptr) {
        errors->push_back(path.string() + ":1: no table " + name + " in the schema");
        continue;
      }
      if (table->name == kDictionary) {
        errors->push_back(path.string() + ":1: DBINF is written from the schema, not from seed records");
        continue;
      }
      // `InstalledFolder` fills `folder` before the comparison on its right uses it. A seed for a
      // table of another folder is refused, so where a seed file lies always tells where its
      // records go.
      if (!InstalledFolder(*table, &folder, &why) || folder != installed) {
        errors->push_back(path.string() + ":1: table " + table->name + " is not installed in " +
                          (*installed ? installed : "the program folder"));
        continue;
      }
      std::string text;
      if (!ReadFile(path.string(), &text)) {
        errors->push_back(path.string() + ":1: cannot read the file");
        continue;
      }
      SeedFile seed;
      // `ParseSeed` reports its own errors, and a seed it refuses is left out of the map. The loop
      // goes on, so one run names the mistakes of all the seed files.
      if (ParseSeed(text, path.string(), *table, &seed, errors)) seeds->emplace(table->name, std::move(seed));
    }
  }
  return errors->size() == errors_before;
}

// Stores the hash of password, and today's date as the date it was set,
// in the one supervisor of the SCUSER seed.
bool SetSupervisorPassword(SeedFile* users, const std::string& password, std::vector<std::string>* errors) {
  const SchemaTable& table = *users->table;
  const SchemaField* passwd = table.FindField("PASSWD");
  if (passwd == nullptr) {
    errors->push_back(Where(table, table.line) + "SCUSER has no field PASSWD");
    return false;
  }
  int passwd_col = users->Column("PASSWD");
  // The seed need not have the column, as it may not hold a password anyway; a column that is
  // there must be empty in each record.
  if (passwd_col < 0) passwd_col = users->AddColumn(passwd);
  int type_col = users->Column("RECTYP");
  int level_col = users->Column("AUTHLEV");
  SeedRecord* supervisor = nullptr;
  int supervisors = 0;
  for (SeedRecord& record : users->records) {
    if (!record.values[static_cast<size_t>(passwd_col)].empty()) {
      errors->push_back(users->path + ":" + std::to_string(record.line) +
                        ": field PASSWD: no password is shipped; the installer stores the supervisor's");
      return false;
    }
    // Without a RECTYP or AUTHLEV column no record can match, and the count of 0 below is
    // reported.
    if (type_col >= 0 && level_col >= 0 && record.values[static_cast<size_t>(type_col)] == "U" &&
        record.values[static_cast<size_t>(level_col)] == "9") {
      // Points into `users->records`, so records must not be added or removed until the values are
      // stored below.
      supervisor = &record;
      ++supervisors;
    }
  }
  if (supervisors != 1) {
    errors->push_back(users->path + ":1: the seed must hold exactly one supervisor (RECTYP U, AUTHLEV 9); it holds " +
                      std::to_string(supervisors));
    return false;
  }

  Cp874Converter converter;
  std::string text;
  if (!converter.Convert(password, &text)) {
    errors->push_back("the supervisor's password holds a character that code page 874 lacks");
    return false;
  }
  // Counted after the conversion, because the limit is in code page 874 bytes, one for each
  // character: eight Thai letters are 24 bytes in UTF-8 but 8 here and are accepted. The converted
  // copy is wiped before the refusal is answered.
  if (text.empty() || text.size() > kMaxPassword) {
    sodium_memzero(text.data(), text.size());
    errors->push_back("the supervisor's password must have 1 to 8 characters (the login takes 8)");
    return false;
  }
  char hash[crypto_pwhash_STRBYTES];
  // `sodium_init` answers 1 when the library was already started, so only a negative value is a
  // failure. The hash is a text that carries its own random salt and cost settings; the same
  // password gives another hash at each installation.
  int rc = sodium_init() < 0 ? -1
                             : crypto_pwhash_str(hash, text.data(), text.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                                 crypto_pwhash_MEMLIMIT_INTERACTIVE);
  // Wiped before the result is looked at, so that success and failure both leave no converted copy
  // behind.
  sodium_memzero(text.data(), text.size());
  if (rc != 0) {
    errors->push_back("cannot hash the supervisor's password (out of memory?)");
    return false;
  }
  // Puts the hash into the supervisor's record by the same check as a value from a seed file, and
  // answers why it does not fit, or an empty text.
  std::string why = CheckSeedValue(*passwd, hash, &supervisor->values[static_cast<size_t>(passwd_col)]);
  if (!why.empty()) {
    errors->push_back(Where(table, passwd->line) + "PASSWD: the password hash: " + why);
    return false;
  }
  // A schema without PWDDAT is accepted; the date is then not stored. The buffer has room for the
  // eight digits of CCYYMMDD and the closing zero.
  if (const SchemaField* set_on = table.FindField("PWDDAT")) {
    int col = users->Column("PWDDAT");
    if (col < 0) col = users->AddColumn(set_on);
    char today[9] = {};
    date4today(today);
    supervisor->values[static_cast<size_t>(col)] = today;
  }
  return true;
}

// The starting company: the empty tables of the current layout with the
// kept tables of the demonstration company over them, its company record
// renamed and stripped of the demonstration's address and tax ID (a real
// company must not print another's tax identity), archived as choice 1 of a
// new company expects it.
bool WriteStartingCompany(CODE4* cb, const fs::path& work, std::vector<std::string>* errors) {
  std::error_code ec;
  const fs::path start = work / "START";
  fs::create_directories(start, ec);
  for (fs::directory_iterator it(work / kUpgradeFolder, ec), last; !ec && it != last; it.increment(ec))
    if (it->is_regular_file()) fs::copy_file(it->path(), start / it->path().filename(), ec);
  for (const char* table : kStartingTables)
    for (const char* ext : {".DBF", ".CDX", ".FPT"}) {
      const fs::path from = work / kDataFolder / (std::string(table) + ext);
      // A table's index and memo files replace the empty ones along with the table, since they fit
      // only the records they were written with. After a failed copy the rest are passed over,
      // which keeps the first error for the message below.
      if (!ec && fs::exists(from)) fs::copy_file(from, start / from.filename(), fs::copy_options::overwrite_existing, ec);
    }
  if (ec) {
    errors->push_back(start.string() + ": cannot make the starting company: " + ec.message());
    return false;
  }
  DATA4* info = d4open(cb, (start / "ISINFO.DBF").string().c_str());
  // `d4top` gives a value other than 0 for a table without records, so a seed that brings no
  // company record fails here.
  bool ok = info != nullptr && d4top(info) == 0;
  if (ok) {
    // "บริษัท ใหม่ จำกัด" in code page 874.
    const char* thai = "\xBA\xC3\xD4\xC9\xD1\xB7 \xE3\xCB\xC1\xE8 \xA8\xD3\xA1\xD1\xB4";
    const std::pair<const char*, const char*> fields[] = {
        {"THINAM", thai}, {"ENGNAM", "NEW COMPANY LIMITED"}, {"ADDR01", ""}, {"ADDR02", ""}, {"TELNUM", ""},
        {"ADDR01ENG", ""}, {"ADDR02ENG", ""}, {"TAXID", ""}};
    // A field that the current layout lacks is passed over.
    for (const auto& [name, value] : fields)
      if (FIELD4* f = d4field(info, name)) f4assign(f, value);
    ok = d4write(info, d4recNo(info), 0) == 0;
  }
  // The close stands first in the condition so that it is done even when the renaming failed; its
  // own failure counts too.
  if (info != nullptr) ok = d4close(info) == 0 && ok;
  if (!ok) {
    errors->push_back((start / "ISINFO.DBF").string() + ": cannot rename the starting company");
    return false;
  }
  backup::Run run(nullptr);
  ok = backup::WriteArchive(run, true, (work / kStartingArchive).string(), start.string(),
                            {"*.DBF", "*.CDX", "*.FPT", "*.REF"}) == 0;
  // Removed before `MoveIntoPlace` runs, which would otherwise carry START into the program folder
  // with everything else in the work folder.
  fs::remove_all(start, ec);
  if (!ok) errors->push_back((work / kStartingArchive).string() + ": cannot write the starting company's archive");
  return ok;
}

// Called last, when the whole installation is complete in the work folder; until then the program
// folder's own files are untouched.
bool MoveIntoPlace(const fs::path& work, const fs::path& program_dir, std::vector<std::string>* errors) {
  std::error_code ec;
  // The files are listed in full before the first one is moved, because moving them changes the
  // folders being walked.
  std::vector<fs::path> files;
  for (fs::recursive_directory_iterator it(work, ec), last; !ec && it != last; it.increment(ec))
    if (it->is_regular_file()) files.push_back(fs::relative(it->path(), work));
  if (ec) {
    errors->push_back(work.string() + ": cannot list the written files: " + ec.message());
    return false;
  }
  for (const fs::path& rel : files) {
    fs::path target = program_dir / rel;
    fs::create_directories(target.parent_path(), ec);
    // Replaces a file already there, which is how a run with --force writes over an earlier
    // installation.
    if (!ec) fs::rename(work / rel, target, ec);
    if (ec) {
      errors->push_back(target.string() + ": cannot put the file in place: " + ec.message());
      return false;
    }
  }
  fs::remove_all(work, ec);
  return true;
}

// The files of the language folders under lang_dir, converted from UTF-8 to
// code page 874 line by line, so a text that does not convert is named by
// file and line. Keys are paths relative to the program folder.
bool LoadLanguageFiles(const std::string& lang_dir, std::map<fs::path, std::string>* files,
                       std::vector<std::string>* errors) {
  const size_t errors_before = errors->size();
  Cp874Converter converter;
  for (const char* language : kLanguageFolders) {
    fs::path dir = fs::path(lang_dir) / language;
    std::error_code ec;
    // A language without a folder is passed over; the installation makes an empty folder for it at
    // the end.
    if (!fs::is_directory(dir, ec)) continue;
    for (fs::directory_iterator it(dir, ec), last; !ec && it != last; it.increment(ec)) {
      if (!it->is_regular_file()) continue;
      const fs::path& path = it->path();
      std::string text;
      if (!ReadFile(path.string(), &text)) {
        errors->push_back(path.string() + ": cannot read the file");
        continue;
      }
      // The entry is made before the conversion, so an empty file is installed as an empty file.
      std::string& converted = (*files)[fs::path(language) / path.filename()];
      // Printer code tables are bytes for the printer: copied as they are.
      std::string extension = path.extension().string();
      for (char& c : extension) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (extension == ".TBL") {
        converted = text;
        continue;
      }
      size_t start = 0;
      for (int line = 1; start < text.size(); ++line) {
        size_t end = text.find('\n', start);
        // The piece keeps its line end, so the file's line ends come through unchanged. For "ab",
        // a line feed and "cd" the pieces are bytes 0 to 2 and 3 to 4; the last one ends with the
        // text when no line feed follows.
        end = end == std::string::npos ? text.size() : end + 1;
        std::string bytes;
        if (!converter.Convert(std::string_view(text).substr(start, end - start), &bytes)) {
          errors->push_back(path.string() + ":" + std::to_string(line) +
                            ": the text does not convert to code page 874");
          // One message per file is enough, and the half-converted text is never written, because
          // the installation stops on an error.
          break;
        }
        converted += bytes;
        start = end;
      }
    }
    if (ec) errors->push_back(dir.string() + ": cannot read the folder: " + ec.message());
  }
  return errors->size() == errors_before;
}

}  // namespace

// Answers the folder relative to the program folder, empty for the program folder itself. When it
// answers false, `*why` holds the reason and `*folder` is not to be used.
bool InstalledFolder(const SchemaTable& table, std::string* folder, std::string* why) {
  switch (table.folder) {
    case SchemaFolder::kData:
      *folder = kDataFolder;
      return true;
    case SchemaFolder::kSecurity:
      *folder = kSecurityFolder;
      return true;
    case SchemaFolder::kProgram:
      folder->clear();
      return true;
    case SchemaFolder::kFixed:
      break;
  }
  std::string path = table.fixed_path;
  std::replace(path.begin(), path.end(), '/', '\\');
  std::string prefix = kOldProgramFolder;
  auto same = [](char a, char b) { return Upper(a) == Upper(b); };
  // The old program folder must match as a whole name, without regard to case: "c:/qv4/Forms" is
  // inside it, while "C:\QV40" is not, because the character after the prefix is no backslash.
  bool under = path.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), path.begin(), same) &&
               (path.size() == prefix.size() || path[prefix.size()] == '\\');
  if (!under) {
    *why = "fixed folder " + table.fixed_path + " is not inside the old program folder " + kOldProgramFolder;
    return false;
  }
  folder->clear();
  std::istringstream parts(path.substr(prefix.size()));
  for (std::string part; std::getline(parts, part, '\\');) {
    // Empty parts come from the backslash after the prefix and from doubled ones. The rest are put
    // in capitals and joined by "/", so "C:\QV4\Forms\Old" gives "FORMS/OLD", and the old folder
    // itself gives an empty text.
    if (part.empty()) continue;
    if (!IsPlainName(part) || part == "." || part == "..") {
      *why = "fixed folder " + table.fixed_path + " has the part '" + part + "', which is no plain name";
      return false;
    }
    std::transform(part.begin(), part.end(), part.begin(), Upper);
    *folder = folder->empty() ? part : *folder + "/" + part;
  }
  return true;
}

// Answers the text after the first "th:" line, without its leading blanks. Later lines are not
// joined to it, and the answer is empty when there is no such line or nothing follows the mark.
std::string ThaiDescriptionFromComments(const std::vector<std::string>& comment_lines) {
  for (const std::string& raw : comment_lines) {
    std::string_view line = raw;
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos) continue;
    line.remove_prefix(start);
    if (line.substr(0, 3) != "th:") continue;
    line.remove_prefix(3);
    start = line.find_first_not_of(" \t");
    return start == std::string_view::npos ? std::string() : std::string(line.substr(start));
  }
  return {};
}

// Joins the comment lines, takes off a leading "NAME:", keeps the first phrase and shortens it to
// `width` bytes at a blank. "ARMAS: customers (name, address), one each" gives "Customers (name,
// address)", as the comma inside the parentheses does not end the phrase.
std::string DescriptionFromComments(const std::vector<std::string>& comment_lines, const std::string& table_name,
                                    size_t width) {
  std::string text;
  for (const std::string& raw : comment_lines) {
    std::string_view line = raw;
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos) continue;
    line.remove_prefix(start);
    // Drops that one line; the lines after it are joined as usual.
    if (line.substr(0, 7) == "decided" || line.substr(0, 7) == "Decided") continue;
    if (line.substr(0, 3) == "th:") continue;
    if (!text.empty()) text += ' ';
    text += std::string(line);
  }
  std::string own = table_name + ":";
  if (text.compare(0, own.size(), own) == 0) text.erase(0, own.size());
  // The first phrase: up to a colon, semicolon, comma or full stop outside
  // parentheses.
  int depth = 0;
  size_t end = text.size();
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '(') ++depth;
    if (c == ')' && depth > 0) --depth;
    // A full stop counts only before a blank or at the end, so one inside a file name such as
    // DB_VER.REF does not end the phrase.
    bool full_stop = c == '.' && (i + 1 == text.size() || text[i + 1] == ' ');
    if (depth == 0 && (c == ':' || c == ';' || c == ',' || full_stop)) {
      end = i;
      break;
    }
  }
  text.erase(end);
  if (text.size() > width) {
    size_t blank = text.rfind(' ', width);
    // A blank at 0 is the one left after the table's name was taken off; cutting there would leave
    // nothing, so the text is cut at the width itself, as it is when there is no blank.
    text.erase(blank == std::string::npos || blank == 0 ? width : blank);
    // A cut inside parentheses drops the parenthesis, and a cut phrase does
    // not end on a joining word.
    size_t open = text.rfind('(');
    if (open != std::string::npos && text.find(')', open) == std::string::npos) text.erase(open);
    static const char* const kJoining[] = {"and", "or", "of", "the", "per", "for", "to", "in", "with", "a"};
    // Repeated until nothing more comes off, since one joining word can hide another. With a width
    // of 20, "prices of items for customers" is first cut to "prices of items for" and then to
    // "prices of items". A text that is nothing but a joining word is kept.
    for (bool cut = true; cut;) {
      text.erase(text.find_last_not_of(" ,") + 1);
      cut = false;
      for (const char* word : kJoining) {
        std::string tail = std::string(" ") + word;
        if (text.size() > tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0) {
          text.erase(text.size() - tail.size());
          cut = true;
        }
      }
    }
  }
  size_t first = text.find_first_not_of(' ');
  size_t last = text.find_last_not_of(" ,");
  // Nothing usable in the comments: the table's name stands in, so the description is not left
  // empty.
  if (first == std::string::npos) return table_name.substr(0, width);
  text = text.substr(first, last - first + 1);
  text[0] = Upper(text[0]);
  return text;
}

// Puts all tables into the one folder, whatever folder the schema gives them, empty and without
// dictionary or version file. A table that fails does not stop the others, so that all errors are
// listed together.
bool WriteSchemaTables(const Schema& schema, const std::string& folder, std::vector<std::string>* errors) {
  const size_t errors_before = errors->size();
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) {
    errors->push_back(folder + ": cannot make the folder: " + ec.message());
    return false;
  }
  Engine engine;
  if (!engine.ok()) {
    errors->push_back("cannot start the table engine");
    return false;
  }
  for (const SchemaTable& table : schema.tables) WriteTable(engine.cb(), table, folder, nullptr, errors);
  return errors->size() == errors_before;
}

// The outcome is set in two places, for an installation left alone and for a finished one; the
// other returns leave it as `InstallResult` starts it, with the reasons in `errors`.
InstallResult InstallProgramFolder(const Schema& schema, const InstallRequest& request) {
  InstallResult result;
  std::vector<std::string>& errors = result.errors;
  if (request.program_dir.empty()) {
    errors.push_back("no program folder given");
    return result;
  }
  std::error_code ec;
  fs::path program_dir = fs::absolute(request.program_dir, ec);
  std::vector<fs::path> planned;
  if (ec || !PlannedFiles(schema, &planned, &errors)) {
    if (ec) errors.push_back(request.program_dir + ": " + ec.message());
    return result;
  }
  // Asked before the password, so a second run without one still answers that the installation is
  // there. A single planned file is enough to leave the folder alone.
  if (!request.force) {
    for (const fs::path& rel : planned) {
      if (fs::exists(program_dir / rel, ec)) {
        result.outcome = InstallOutcome::kLeftAlone;
        result.existing = (program_dir / rel).string();
        return result;
      }
    }
  }
  if (request.password.empty()) {
    errors.push_back("no password for the first supervisor: set QV_SUPERVISOR_PASSWORD or give --password-file FILE");
    return result;
  }
  const SchemaTable* dbinf = schema.FindTable(kDictionary);
  if (dbinf == nullptr) {
    errors.push_back("the schema has no table DBINF");
    return result;
  }

  // Everything is read and checked before anything is written.
  std::map<std::string, SeedFile> seeds;
  // The answers of the loading steps are not looked at: they add to one list, and the check of
  // `errors` after them stops the run. So a single run reports the mistakes in seeds, password and
  // language files.
  LoadSeeds(schema, request.seed_dir, &seeds, &errors);
  auto users = seeds.find("SCUSER");
  if (users == seeds.end()) {
    // A SCUSER seed with mistakes is missing from the map too, but its own errors are then listed,
    // so "missing" is said only when nothing else was wrong.
    if (errors.empty())
      errors.push_back(request.seed_dir + ": no seed SECURE/SCUSER.tsv: the first supervisor is missing");
  } else {
    SetSupervisorPassword(&users->second, request.password, &errors);
  }
  std::map<fs::path, std::string> language_files;
  if (!request.lang_dir.empty()) LoadLanguageFiles(request.lang_dir, &language_files, &errors);
  if (!errors.empty()) return result;

  fs::path work = program_dir / kWorkFolder;
  // Clears what an interrupted run may have left, which would otherwise be moved into place with
  // the new files.
  fs::remove_all(work, ec);
  for (const char* sub : {kDataFolder, kSecurityFolder, kUpgradeFolder}) fs::create_directories(work / sub, ec);
  if (ec) {
    errors.push_back(work.string() + ": cannot make the work folder: " + ec.message());
    return result;
  }
  Engine engine;
  if (!engine.ok()) {
    errors.push_back("cannot start the table engine");
    return result;
  }
  CommentBlocks comments;
  std::vector<const SchemaTable*> data_tables, security_tables;
  bool ok = true;
  for (const SchemaTable& table : schema.tables) {
    if (table.folder == SchemaFolder::kData) data_tables.push_back(&table);
    if (table.folder == SchemaFolder::kSecurity) security_tables.push_back(&table);
    // The dictionary is made after the loop from the lists gathered here, which are complete only
    // then. It was added to its list above, so DBINF has a record of itself.
    if (&table == dbinf) continue;
    std::string folder, why;
    InstalledFolder(table, &folder, &why);
    auto seed = seeds.find(table.name);
    // The call stands before `&& ok` so that each table is tried and all failures are listed; the
    // steps after the loop have `ok` first and are not begun after a failure.
    ok = WriteTable(engine.cb(), table, work / folder, seed == seeds.end() ? nullptr : &seed->second, &errors) && ok;
    if (table.folder == SchemaFolder::kData)
      ok = WriteTable(engine.cb(), table, work / kUpgradeFolder, nullptr, &errors) && ok;
  }
  std::string folder, why;
  InstalledFolder(*dbinf, &folder, &why);
  ok = ok && WriteDictionary(engine.cb(), *dbinf, data_tables, work / folder, &comments, &errors);
  ok = ok && WriteDictionary(engine.cb(), *dbinf, security_tables, work / kSecurityFolder, &comments, &errors);
  // Must be written before the starting company, whose archive takes the version file from the
  // upgrade folder.
  const std::string version_line = std::string(kDatabaseVersion) + "\n";
  for (const char* sub : {kDataFolder, kUpgradeFolder}) {
    if (ok && !WriteTextFile(work / sub / kVersionFile, version_line)) {
      errors.push_back((work / sub / kVersionFile).string() + ": cannot write the file");
      ok = false;
    }
  }
  ok = ok && WriteStartingCompany(engine.cb(), work, &errors);
  // A backup of the same name already in the program folder is the user's:
  // it stays, and a new company's first choice restores it.
  if (ok && fs::exists(program_dir / kStartingArchive)) fs::remove(work / kStartingArchive, ec);
  for (const auto& [rel, bytes] : language_files) {
    fs::create_directories(work / rel.parent_path(), ec);
    if (ok && (ec || !WriteTextFile(work / rel, bytes))) {
      errors.push_back((work / rel).string() + ": cannot write the file");
      ok = false;
    }
  }
  // After a failure the work folder goes with everything written in it. When an earlier step
  // failed, nothing is moved at all.
  if (!ok || !MoveIntoPlace(work, program_dir, &errors)) {
    fs::remove_all(work, ec);
    return result;
  }
  // Also when there were no language files to copy.
  for (const char* language : kLanguageFolders) {
    fs::create_directories(program_dir / language, ec);
    if (ec) {
      errors.push_back((program_dir / language).string() + ": cannot make the folder: " + ec.message());
      return result;
    }
  }
  result.outcome = InstallOutcome::kInstalled;
  return result;
}

// Answers 0 when the installation or the tables were written and also when an installation was
// left alone, so a repeated run counts as a success; 1 when it failed, 2 for wrong arguments.
int RunCommandLine(const std::vector<std::string>& args, const char* env_password,
                   const std::string& default_resources, std::ostream& out, std::ostream& err) {
  const char* kUsage =
      "usage: qvinstall [--resources DIR] --tables-only OUTDIR\n"
      "       qvinstall [--resources DIR] [--force] [--password-file FILE] PROGRAMDIR\n"
      "The first supervisor's password comes from --password-file (its first line) or the\n"
      "setting QV_SUPERVISOR_PASSWORD.\n";
  bool tables_only = false, force = false;
  std::string resources = default_resources, password_file, target;
  bool has_password_file = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Takes the next argument as the option's value and moves `i` past it, so the loop does not
    // read it again. False when the option is the last argument.
    auto value = [&](std::string* to) {
      if (i + 1 >= args.size()) return false;
      *to = args[++i];
      return true;
    };
    bool good = true;
    if (arg == "--tables-only") {
      tables_only = true;
    } else if (arg == "--force") {
      force = true;
    } else if (arg == "--resources") {
      good = value(&resources);
    } else if (arg == "--password-file") {
      good = has_password_file = value(&password_file);
    } else if (arg.empty() || arg[0] == '-' || !target.empty()) {
      good = false;
    } else {
      target = arg;
    }
    if (!good) {
      err << kUsage;
      return 2;
    }
  }
  // --tables-only is a mark and its folder is the ordinary target. It writes no users and does not
  // look for an installation, so --force or a password file beside it is refused as a mistake.
  if (target.empty() || (tables_only && (force || has_password_file))) {
    err << kUsage;
    return 2;
  }

  SchemaResult loaded = LoadSchema((fs::path(resources) / "schema").string());
  if (!loaded.ok()) {
    for (const std::string& e : loaded.errors) err << e << "\n";
    return 1;
  }
  if (tables_only) {
    std::vector<std::string> errors;
    if (!WriteSchemaTables(loaded.schema, target, &errors)) {
      for (const std::string& e : errors) err << "qvinstall: " << e << "\n";
      return 1;
    }
    out << "qvinstall: " << loaded.schema.tables.size() << " tables written to " << target << "\n";
    return 0;
  }

  InstallRequest request;
  request.program_dir = target;
  request.seed_dir = (fs::path(resources) / "seed").string();
  request.lang_dir = (fs::path(resources) / "lang").string();
  request.force = force;
  if (has_password_file) {
    std::string text;
    if (!ReadFile(password_file, &text)) {
      err << "qvinstall: " << password_file << ": cannot read the password file\n";
      return 1;
    }
    // Only the first line counts, without its line end; a file without one is taken whole. The
    // password file goes before the environment's setting, which is not looked at when the file is
    // given.
    size_t end = text.find_first_of("\r\n");
    request.password = text.substr(0, end);
    sodium_memzero(text.data(), text.size());
  } else if (env_password != nullptr) {
    request.password = env_password;
  }
  InstallResult result = InstallProgramFolder(loaded.schema, request);
  // Done for each outcome, before the messages are written.
  sodium_memzero(request.password.data(), request.password.size());
  switch (result.outcome) {
    case InstallOutcome::kInstalled:
      out << "qvinstall: installation written to " << target << "\n";
      return 0;
    case InstallOutcome::kLeftAlone:
      out << "qvinstall: " << target << " already holds an installation (" << result.existing
          << "); nothing written. Use --force to write it again.\n";
      return 0;
    case InstallOutcome::kFailed:
      break;
  }
  for (const std::string& e : result.errors) err << "qvinstall: " << e << "\n";
  err << "qvinstall: the installation was not written\n";
  return 1;
}

}  // namespace qvinstall
