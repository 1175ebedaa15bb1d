// Every table of the schema, empty, copied from what the build wrote into a
// scratch folder, with the program's folder variables pointed at it for the
// test's length.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "data/qvdata.h"
#include "support/tempdir.h"

namespace qvtest {

class SchemaTables {
 public:
  SchemaTables() {
    std::filesystem::copy(std::string(QV_BINARY_DIR) + "/schema-tables", dir_.path(),
                          std::filesystem::copy_options::recursive);
    for (char* folder : {is_path, sec_path, prog_path, stlot_path}) {
      saved_.emplace_back(folder);
      std::snprintf(folder, kPathSize, "%s", dir_.path().c_str());
    }
  }
  ~SchemaTables() {
    char* folders[] = {is_path, sec_path, prog_path, stlot_path};
    for (size_t i = 0; i < saved_.size(); ++i) std::snprintf(folders[i], kPathSize, "%s", saved_[i].c_str());
  }
  SchemaTables(const SchemaTables&) = delete;
  SchemaTables& operator=(const SchemaTables&) = delete;

  const std::string& path() const { return dir_.path(); }
  std::string file(const std::string& name) const { return dir_.file(name); }

 private:
  TempDir dir_;
  std::vector<std::string> saved_;
};

}  // namespace qvtest
