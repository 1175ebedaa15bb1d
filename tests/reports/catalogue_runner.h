// What the catalogue's expected-file tests share: the language folders as
// the installation writes them, a report run through the runner's
// "--report", and the table files of a folder to see that a run writes none.
#pragma once

#include <iconv.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "report/rwtrun.h"
#include "support/engine_fixture.h"
#include "support/files.h"

namespace qvtest {

// The language folder as the installation writes it: the resources'
// UTF-8 texts in code page 874.
inline void InstallLanguage(const std::string& language, const std::string& target) {
  std::filesystem::create_directories(target);
  iconv_t cd = iconv_open("CP874", "UTF-8");
  for (const auto& entry :
       std::filesystem::directory_iterator(std::string(QV_SOURCE_DIR) + "/resources/lang/" + language)) {
    std::string text = ReadFile(entry.path().string());
    std::string out(text.size() * 2 + 16, '\0');
    char* in = text.data();
    size_t inLeft = text.size();
    char* o = out.data();
    size_t outLeft = out.size();
    iconv(cd, &in, &inLeft, &o, &outLeft);
    out.resize(out.size() - outLeft);
    std::ofstream(target + "/" + entry.path().filename().string(), std::ios::binary) << out;
  }
  iconv_close(cd);
}

// Runs the catalogue report key with the scope lines over the tables of
// folder into output, with the language folder program/LANG/language; the
// runner's exit status, its complaints in err. An engine error raised during
// the run reaches a user as a box of its own, beside the runner's stream:
// each one is a line of err too ("engine: Error No : ..."), so a case that
// expects no complaint fails on it. The engine's errors stay collected after
// the run.
inline int RunCatalogueReport(const std::string& program, const std::string& folder, const std::string& key,
                              const std::string& scopeText, const std::string& language,
                              const std::string& output, std::string* err) {
  const std::string scopeFile = program + "/SCOPE.TXT";
  std::ofstream(scopeFile) << scopeText;
  const std::string lang = program + "/LANG/" + language;
  std::vector<std::string> args = {"rwtrun", "--lang", lang, "--report", key, "--scope", scopeFile, folder, output};
  if (language == "ENG") args.insert(args.begin() + 1, "--english");
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  std::ostringstream e;
  error4setReporter(collectError);
  const size_t before = reportedErrors().size();
  const int rc = RwtRunMain(static_cast<int>(argv.size()), argv.data(), e);
  for (size_t i = before; i < reportedErrors().size(); ++i) {
    std::string line = reportedErrors()[i];
    for (char& c : line)
      if (c == '\n') c = ' ';
    e << "engine: " << line << "\n";
  }
  *err = e.str();
  return rc;
}

// The table and index files of a folder with their bytes.
inline std::map<std::string, std::string> TableFiles(const std::string& folder) {
  std::map<std::string, std::string> out;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().extension() == ".DBF" || entry.path().extension() == ".CDX")
      out[entry.path().filename().string()] = ReadFile(entry.path().string());
  return out;
}

}  // namespace qvtest
