// The installer: writes the tables of the schema, empty, into one folder for
// the code generator, or a whole installation's program folder: the
// demonstration company "DAT", the security folder "SECURE", the program
// folder's own tables and dictionary, "DB_FILES" with the empty tables of
// the current layout and the version file, and the language folders.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "data/schema.h"

namespace qvinstall {

// The version of the table layout this build writes. Data folders and
// "DB_FILES" get the same number, so that a company made now opens without
// the version warning (given only to data older than the program). It is
// 1.23, the first version whose company record has the branch fields ISINFO
// 248 and 249, which this layout has: the company opening reads them only
// from 1.23 on.
constexpr const char* kDatabaseVersion = "1.23";

// The folder of the program folder a table is installed in, relative to it
// ("" for the program folder itself). The fixed folders name the default
// program folder "C:\QV4" of the old installations, which becomes the
// program folder. False (with why) for a folder outside it.
bool InstalledFolder(const SchemaTable& table, std::string* folder, std::string* why);

// English description of a table for the dictionary: the first phrase of
// the comment block above the table's line in its schema file (notes that
// begin with "decided" left out, a leading "NAME:" dropped), cut to width at
// a word; the table's name when there is no comment. comment_lines are the
// block's lines without their '#'.
std::string DescriptionFromComments(const std::vector<std::string>& comment_lines, const std::string& table_name,
                                    size_t width);
// Thai description of a table: the comment line above it that begins with
// "th:", without that mark (UTF-8); empty when there is none.
std::string ThaiDescriptionFromComments(const std::vector<std::string>& comment_lines);

// Every table of schema, empty, with its production index (none for a table
// without tags), into folder, which is made when missing.
bool WriteSchemaTables(const Schema& schema, const std::string& folder, std::vector<std::string>* errors);

struct InstallRequest {
  std::string program_dir;
  std::string seed_dir;   // holds DAT, SECURE and PROGRAM
  std::string password;   // the first supervisor's, UTF-8; never shown
  bool force = false;     // write over an existing installation
  // Holds THAI and ENG, whose files (UTF-8) are copied into the language
  // folders of the same names in code page 874. Empty: the folders are made
  // empty.
  std::string lang_dir;
};

enum class InstallOutcome { kInstalled, kLeftAlone, kFailed };

struct InstallResult {
  InstallOutcome outcome = InstallOutcome::kFailed;
  std::string existing;  // kLeftAlone: a file of the installation that is there
  std::vector<std::string> errors;
};

// Writes the whole installation. Everything is read and checked first and
// written into a work folder inside the program folder, then moved into
// place, so a refused run leaves the program folder as it was.
InstallResult InstallProgramFolder(const Schema& schema, const InstallRequest& request);

// The command line: "--tables-only OUTDIR" or "[--force] [--password-file
// FILE] PROGRAMDIR", each with an optional "--resources DIR" (schema/, seed/
// and lang/ inside; default_resources otherwise). env_password is the setting
// QV_SUPERVISOR_PASSWORD or null. Returns the exit code.
int RunCommandLine(const std::vector<std::string>& args, const char* env_password,
                   const std::string& default_resources, std::ostream& out, std::ostream& err);

}  // namespace qvinstall
