/*
 * Makes the demonstration company in a test's installation and reads back figures to check against
 * it. Generation leaves the global database state freshly set up for the test. The table reader
 * works through its own engine handle instead, and the amount reader turns printed text into whole
 * satang, so sums compare exactly.
 */
#include "app/demo_company.h"

#include <regex>

namespace qvtest {

void GenerateDemoCompanyInto(const Installation& install, const std::string& languageFolder) {
  // Its saves take their texts from the installed language folders: in
  // code page 874 as the installer writes them, printer code tables as
  // they are.
  for (const char* language : {"THAI", "ENG"}) {
    const std::filesystem::path to = install.program() + "/" + language;
    std::filesystem::create_directories(to);
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(QV_SOURCE_DIR) + "/resources/lang/" + language)) {
      std::ifstream in(entry.path(), std::ios::binary);
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (entry.path().extension() != ".TBL") text = ToCp874(QString::fromUtf8(text.data(), text.size()));
      std::ofstream(to / entry.path().filename(), std::ios::binary | std::ios::trunc) << text;
    }
  }
  std::ostringstream log;
  ASSERT_EQ(qvdemo::GenerateDemoCompany(install.program(), install.data(), log).outcome,
            qvdemo::DemoOutcome::kGenerated)
      << log.str();
  // Generation ran in this same process, so the global state is zeroed before InitDatabase sets up
  // its engine handle again.
  std::memset(static_cast<void*>(&qv), 0, sizeof qv);
  ASSERT_EQ(InitDatabase(&qv.cb4), 0);
  SetLanguageDir(languageFolder.c_str());
}

std::vector<std::map<std::string, std::string>> Records(const std::string& folder, const char* table) {
  std::vector<std::map<std::string, std::string>> out;
  CODE4 cb{};
  code4init(&cb, nullptr, kEngineVersion, kCode4Size);
  DATA4* d = d4open(&cb, (folder + "/" + table).c_str());
  EXPECT_NE(d, nullptr) << table;
  // A table that fails to open gives rc -1: the expectation above fails and the list comes back
  // empty.
  for (int rc = d == nullptr ? -1 : d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) {
    if (d4deleted(d)) continue;
    std::map<std::string, std::string> r;
    for (int j = 1; j <= d4numFields(d); ++j) {
      FIELD4* f = d4fieldJ(d, j);
      // Copied at once, since f4str returns a buffer that its next call overwrites.
      std::string v = f4str(f);
      while (!v.empty() && v.back() == ' ') v.pop_back();
      while (!v.empty() && v.front() == ' ') v.erase(v.begin());
      r[f4name(f)] = v;
    }
    out.push_back(r);
  }
  // Closes the table as well, so d needs no close of its own.
  code4initUndo(&cb);
  return out;
}

std::vector<long> Amounts(const std::string& line) {
  // Two decimals are required, so a bare count such as 12 is passed over.
  static const std::regex amount("-?[0-9][0-9,]*\\.[0-9][0-9]-?");
  std::vector<long> out;
  for (auto it = std::sregex_iterator(line.begin(), line.end(), amount); it != std::sregex_iterator(); ++it) {
    std::string text = it->str();
    bool minus = false;
    std::string digits;
    for (char c : text)
      if (c == '-') minus = true;
      else if (c != ',') digits += c;
    // "1,234.56-" becomes 1234.56, then 123456, and returns as -123456. Rounding matters: 0.29 *
    // 100 falls just under 29.
    const long value = std::lround(std::atof(digits.c_str()) * 100);
    out.push_back(minus ? -value : value);
  }
  return out;
}

}  // namespace qvtest
