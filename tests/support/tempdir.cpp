/*
 * Makes a uniquely named folder with mkdtemp; if that fails, path_ stays empty and the destructor
 * removes nothing.
 */
#include "support/tempdir.h"

#include <cstdlib>
#include <filesystem>

namespace qvtest {

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "qvtest-XXXXXX").string();
  char* made = mkdtemp(tmpl.data());
  path_ = made ? made : "";
}

TempDir::~TempDir() {
  std::error_code ec;
  if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

}  // namespace qvtest
