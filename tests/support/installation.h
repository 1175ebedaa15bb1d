// A whole installation in a scratch folder, as the installer makes it from
// the repository's schema and seed, with the program's folder variables
// pointed at it for the test's length.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "data/qvdata.h"
#include "engine/xbase.h"
#include "data/schema.h"
#include "support/tempdir.h"
#include "tools/qvinstall/install.h"

namespace qvtest {

class Installation {
 public:
  static constexpr const char* kPassword = "secret1";

  // withLanguages: the language folders too, as a real installation has
  // them (the texts saves write into records come from there).
  explicit Installation(bool withLanguages = false);
  ~Installation();
  bool ok() const { return ok_; }
  std::string program() const { return dir_.path() + "/QV"; }
  std::string data() const { return program() + "/DAT"; }
  std::string secure() const { return program() + "/SECURE"; }
  // A record appended to a table of the data folder, as another program
  // would: opened, appended and closed on an engine of its own.
  void append(const char* table, const std::vector<std::pair<std::string, std::string>>& values) const;

 private:
  static void set(char* to, const std::string& from);

  // What the installer writes is the same for every test: the first
  // installation of a process is made by the installer and kept, the later
  // ones are copies of it (the installer syncs each file it writes, most of a
  // small test's time). Empty when the installer failed.
  static const std::string& PreparedProgramFolder(bool withLanguages);

  TempDir dir_;
  bool ok_ = false;
  std::vector<std::string> saved_;
};

}  // namespace qvtest
