// The index rebuild tool (see dbreindex.h): every table DBINF lists, or the
// one the user picks from the list, gets its production index built anew by
// the dictionary's tag rule, the same rule the program's own rebuild keeps.
#include "tools/dbreindex/dbreindex.h"

#include <cstdio>
#include <cstdlib>
#include <istream>
#include <ostream>
#include <string>

#include "data/dictionary.h"
#include "data/undofile.h"
#include "engine/xbase.h"

namespace {

constexpr long kAllTables = 99;  // the "** ALL **" entry of the list

struct Run {
  CODE4* cb;
  std::ostream& out;
  std::ostream& err;
  std::string data_folder = ".";
  bool all = false;
  int failures = 0;
  bool table_shown = false;  // a "\r<table>" line is on the console
};

std::string Join(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder + "/" + name;
}

// A line of ours about one table on the error stream; for a failure it
// follows the engine's report, which the error switches may have silenced.
void Report(Run& run, const std::string& table, const std::string& what) {
  run.out.flush();
  run.err << "dbreindex: " << table << ": " << what << "\n";
  run.err.flush();
}

// A table that cannot be rebuilt: reported by name, the engine's error
// cleared so the next table starts clean, the table closed.
int Fail(Run& run, DATA4* table, const std::string& name, const std::string& what) {
  int code = error4set(run.cb, 0);
  std::string line = what;
  if (code < 0) line += " (error " + std::to_string(code) + ")";
  Report(run, name, line);
  if (table != nullptr) d4close(table);
  ++run.failures;
  return -1;
}

// Rebuilds the production index of the table named by the current DBINF
// record: 0, or -1 when the table cannot be opened or rebuilt.
int RebuildTableIndex(Run& run, DATA4* dbinf, const std::string& name) {
  const std::string path = Join(run.data_folder, name);
  DATA4* table = d4open(run.cb, path.c_str());
  if (table == nullptr)
    return Fail(run, nullptr, name,
                "the table cannot be opened in " + (run.data_folder.empty() ? "." : run.data_folder));

  RecordCountRepair fix;
  int rc = RepairRecordCount(table, &fix);
  if (rc == -1 && fix.damagedHeader)
    return Fail(run, table, name,
                "the header does not match its fields or its size; nothing was changed (" +
                    fix.problem + ")");
  if (rc == -1) return Fail(run, table, name, fix.problem);
  if (rc < 0) return Fail(run, table, name, "the record count cannot be checked");
  if (fix.dropped > 0) {
    // The program's rebuild packs a repaired table too: the file then ends
    // where its count says.
    if (d4pack(table) < 0) return Fail(run, table, name, "the table cannot be packed");
    Report(run, name,
           "the header counted " + std::to_string(fix.dropped) +
               " records more than the file holds; the count is repaired, the table packed, and a copy "
               "of it kept as " + fix.backup);
  }
  if (fix.beyondCount > 0)
    Report(run, name,
           "the file holds " + std::to_string(fix.beyondCount) +
               " records after the ones its header counts; they are left as they are");

  const std::string alias = d4alias(table);
  DictionaryTagList tags(dbinf, alias);
  if (error4code(run.cb) < 0) return Fail(run, table, name, "its dictionary record cannot be read");
  if (tags.truncated())
    Report(run, name,
           "the dictionary names " + std::to_string(tags.listed()) + " tags; only the first " +
               std::to_string(tags.size()) + " are built");
  if (tags.empty()) {
    // A table without tags has no production index: nothing to build.
    d4close(table);
    return 0;
  }
  // The production index: named like the table's own file, so that it
  // keeps the file's case where names are case-sensitive; an old index of
  // any case is found and replaced.
  if (i4create(table, nullptr, tags.info()) == nullptr)
    return Fail(run, table, name, "its index cannot be built");
  if (d4close(table) < 0) return Fail(run, nullptr, name, "the table cannot be closed");
  return 0;
}

void ProcessRecord(Run& run, DATA4* dbinf, long rec) {
  if (d4go(dbinf, rec) != 0) {
    Fail(run, nullptr, "DBINF", "record " + std::to_string(rec) + " cannot be read");
    return;
  }
  const std::string name = DictionaryTableName(dbinf);
  run.out << '\r' << name << "   ";
  run.out.flush();
  run.table_shown = true;
  RebuildTableIndex(run, dbinf, name);
}

void ChooseTables(Run& run, DATA4* dbinf, std::istream& in) {
  const long count = d4recCount(dbinf);
  long chosen = kAllTables;
  if (!run.all) {
    for (long rec = 1; rec <= count; ++rec) {
      FIELD4* file = d4go(dbinf, rec) == 0 ? d4fieldJ(dbinf, 1) : nullptr;
      char number[24];
      std::snprintf(number, sizeof number, "%2ld ", rec);
      run.out << number << (file ? f4str(file) : "") << '\t';
    }
    run.out << "99 ** ALL ** \nEnter number : ";
    run.out.flush();
    std::string answer;
    std::getline(in, answer);
    chosen = std::strtol(answer.c_str(), nullptr, 10);
  }
  if (chosen == kAllTables) {
    for (long rec = 1; rec <= count; ++rec) ProcessRecord(run, dbinf, rec);
  } else if (chosen >= 1 && chosen <= count) {
    ProcessRecord(run, dbinf, chosen);
  }
}

void SetUpEngine(CODE4* cb) {
  cb->accessMode = OPEN4DENY_RW;
  cb->autoOpen = 0;
  cb->safety = 0;
  cb->lockAttempts = 1;
  // Quiet where the program's engine is quiet; open failures stay reported.
  cb->errCreate = 0;
  cb->errExpr = 0;
  cb->errFieldName = 0;
  cb->errGo = 0;
  cb->errRelate = 0;
  cb->errSkip = 0;
}

}  // namespace

int RunReindex(int argc, char** argv, std::istream& in, std::ostream& out, std::ostream& err,
               const std::string& dictionary_folder) {
  CODE4 cb{};
  if (code4init(&cb, nullptr, kEngineVersion, kCode4Size) != 0) {
    err << "dbreindex: the table engine cannot start\n";
    return 1;
  }
  SetUpEngine(&cb);
  // The dictionary is only read, so it is opened shared and read-only, as
  // the program's own rebuild opens it; the tables are opened exclusively.
  cb.accessMode = OPEN4DENY_NONE;
  cb.readOnly = 1;
  DATA4* dbinf = d4open(&cb, Join(dictionary_folder, "DBINF").c_str());
  cb.accessMode = OPEN4DENY_RW;
  cb.readOnly = 0;
  if (dbinf == nullptr) {
    out << "No dbinf\n";
    code4initUndo(&cb);
    return 1;
  }

  Run run{&cb, out, err};
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (!arg.empty() && arg[0] == '-') {
      if (arg.size() > 1 && (arg[1] == 'a' || arg[1] == 'A')) run.all = true;
      continue;
    }
    run.data_folder = arg;
    for (char& c : run.data_folder)
      if (c == '\\') c = '/';
  }

  // A save a killed program left half done is put back before any index is
  // rebuilt; one that cannot be is kept, and the run fails. The put-back
  // needs the indexes a killed writer left marked, so those are rebuilt
  // first; one another user holds open fails the run.
  IndexRepair repaired;
  RepairInterruptedIndexes(run.data_folder.c_str(), &repaired);
  for (const std::string& name : repaired.inUse) {
    Report(run, name, "a killed program left its index unfinished, and another user has the table open");
    ++run.failures;
  }
  for (const std::string& name : repaired.failed) {
    Report(run, name, "a killed program left its index unfinished, and it cannot be rebuilt");
    ++run.failures;
  }
  // The supervisor's run puts a save back even where someone else changed
  // one of its records since: that record stays as it is and is named.
  UndoRecovery undone;
  RecoverInterruptedSaves(run.data_folder.c_str(), &undone, true);
  for (const std::string& names : undone.restored) out << "Interrupted save put back: " << names << "\n";
  for (const std::string& record : undone.left)
    out << "Interrupted save: " << record << " was changed by someone else since and is left as it is\n";

  for (const UndoRecovery::KeptFile& kept : undone.kept) {
    Report(run, kept.path, "the interrupted save cannot be put back and the file is kept (" + kept.reason + ")");
    ++run.failures;
  }
  // Temporary files of a rebuild or pack that was killed.
  RemoveLeftTempFiles(run.data_folder.c_str(), nullptr);

  ChooseTables(run, dbinf, in);
  if (run.table_shown) out << "\n";
  out.flush();
  code4initUndo(&cb);
  return run.failures == 0 ? 0 : 1;
}
