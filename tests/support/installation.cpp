/*
 * Builds a scratch program folder by copying one the installer prepared, then points the four
 * global folder paths into it until the destructor restores them. The prepared folder is made on
 * first need and kept per process, one with languages and one without. When preparing or copying
 * fails, ok() stays false although the paths are still redirected, so a test has to check it
 * first.
 */
#include "support/installation.h"

namespace qvtest {

Installation::Installation(bool withLanguages) {
  const std::string& prepared = PreparedProgramFolder(withLanguages);
  if (!prepared.empty()) {
    std::error_code ec;
    std::filesystem::copy(prepared, program(), std::filesystem::copy_options::recursive, ec);
    ok_ = !ec;
  }
  // Saved in the same order as the destructor's folders array, because the values are restored by
  // index.
  for (char* folder : {is_path, sec_path, prog_path, stlot_path}) saved_.emplace_back(folder);
  set(is_path, program() + "/DAT");
  set(sec_path, program() + "/SECURE");
  set(prog_path, program());
  set(stlot_path, program() + "/DAT");
}

Installation::~Installation() {
  char* folders[] = {is_path, sec_path, prog_path, stlot_path};
  for (size_t i = 0; i < saved_.size(); ++i) set(folders[i], saved_[i]);
}

void Installation::append(const char* table, const std::vector<std::pair<std::string, std::string>>& values) const {
  CODE4 cb{};
  code4init(&cb, nullptr, kEngineVersion, kCode4Size);
  DATA4* d = d4open(&cb, (data() + "/" + table).c_str());
  ASSERT_NE(d, nullptr) << table;
  // Blanks the record first, so fields not named in values are stored blank.
  d4blank(d);
  for (const auto& [name, value] : values) f4assign(d4field(d, name.c_str()), value.c_str());
  EXPECT_EQ(d4append(d), 0) << table;
  code4initUndo(&cb);
}

void Installation::set(char* to, const std::string& from) {
  // The target must hold kPathSize bytes; a longer path is cut to fit, still null-terminated.
  std::snprintf(to, kPathSize, "%s", from.c_str());
}

const std::string& Installation::PreparedProgramFolder(bool withLanguages) {
  struct Prepared {
    bool made = false;
    std::string program;
    pid_t owner = 0;
    std::string root;
    ~Prepared() {
      // A forked child that exits must not remove its parent's copy.
      std::error_code ec;
      if (!root.empty() && getpid() == owner) std::filesystem::remove_all(root, ec);
    }
  };
  static Prepared prepared[2];
  Prepared& p = prepared[withLanguages ? 1 : 0];
  // A test that pointed the temporary folder into its own scratch folder
  // took the copy with it when it ended: make it again.
  if (p.made && (p.program.empty() || std::filesystem::exists(p.program))) return p.program;
  // Set before the work starts, so a failed installation is remembered as an empty path and later
  // calls return it without retrying.
  p.made = true;
  p.program.clear();
  std::string tmpl = (std::filesystem::temp_directory_path() / "qvtest-install-XXXXXX").string();
  if (mkdtemp(tmpl.data()) == nullptr) return p.program;
  // Recorded before installing, so the destructor removes the folder even when the installation
  // fails.
  p.root = tmpl;
  p.owner = getpid();
  SchemaResult schema = LoadSchema(std::string(QV_SOURCE_DIR) + "/resources/schema");
  if (!schema.ok()) return p.program;
  qvinstall::InstallRequest request;
  request.program_dir = p.root + "/QV";
  request.seed_dir = std::string(QV_SOURCE_DIR) + "/resources/seed";
  request.password = kPassword;
  if (withLanguages) request.lang_dir = std::string(QV_SOURCE_DIR) + "/resources/lang";
  qvinstall::InstallResult result = qvinstall::InstallProgramFolder(schema.schema, request);
  if (result.outcome == qvinstall::InstallOutcome::kInstalled) p.program = request.program_dir;
  return p.program;
}

}  // namespace qvtest
