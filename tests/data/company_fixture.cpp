/*
 * Builds a fresh installation on disk for a test, points process-wide state (folders, presenters,
 * session user, company values) at it, and resets that state afterwards. The helpers that read or
 * write tables each open them through their own Writer, an engine apart from qv and db that is
 * released when the helper returns. Tests normally fill tables with these helpers, run the code
 * under test on db, then read back fields or the boxes the scripted presenter kept.
 */
#include "data/company_fixture.h"

namespace qvtest {

int ScriptedMessages::showBox(const MessageBoxRequest& request) {
  // Recorded before an answer is chosen, so scripted and default replies both leave a trace.
  // defaultButton is an index into buttons; a negative one means OK.
  boxes.push_back(request);
  if (!answers.empty()) {
    int answer = answers.front();
    answers.pop_front();
    return answer;
  }
  return request.defaultButton >= 0 ? request.buttons[static_cast<size_t>(request.defaultButton)] : kButtonOk;
}

std::vector<int> ScriptedMessages::numbers() const {
  std::vector<int> n;
  for (const MessageBoxRequest& b : boxes) n.push_back(b.number);
  return n;
}

void CompanyFixture::SetUp() {
  namespace fs = std::filesystem;
  reportedErrors().clear();
  error4setReporter(collectError);
  saved_paths.clear();
  // Taken before SetStartupPaths changes the folders. TearDown restores by position, so its array
  // must keep this same order.
  for (char* folder : {is_path, sec_path, prog_path, stlot_path}) saved_paths.emplace_back(folder);
  program = dir.path() + "/QV";
  // copy_file throws if its target exists, so leftovers must go first.
  fs::remove_all(program);
  for (const char* sub : {"", "/DAT", "/SECURE"}) {
    fs::create_directories(program + sub);
    for (const auto& entry : fs::directory_iterator(std::string(QV_BINARY_DIR) + "/schema-tables"))
      if (entry.path().extension() == ".DBF" || entry.path().extension() == ".CDX")
        fs::copy_file(entry.path(), program + sub + "/" + entry.path().filename().string());
  }
  fs::create_directories(program + "/THAI");
  std::ofstream(program + "/THAI/IS.TXT") << kIsTxt;
  std::ofstream(program + "/THAI/LIB.TXT") << kLibTxt;
  std::ofstream(program + "/DAT/DB_VER.REF") << "1.23\n";

  std::string argv0 = program + "/qv";
  const char* argv[] = {argv0.c_str()};
  ASSERT_EQ(SetStartupPaths(1, argv), 0);
  messages = ScriptedMessages();
  lockWait = QuickLockWait();
  SetMessagePresenter(&messages);
  SetLockWaitPresenter(&lockWait);
  SetSessionUser("ADMIN", 9, 'T');
  SetAuthorizingUser("ADMIN");
  SetAuditMode(false);
  SetProgramDbVersion(1.23);
  ResetCompanyValues();
  ASSERT_EQ(InitDatabase(&qv.cb4), 0);
  ASSERT_EQ(InitFormDatabase(db, this), 0);
}

// Runs even when an ASSERT ended SetUp early. Tables are closed before their engine is undone, and
// the error reporter goes last so that errors during closing are still collected.
void CompanyFixture::TearDown() {
  CloseFormDatabase(db);
  CloseAllTables(&qv);
  code4initUndo(&qv.cb4);
  SetMessagePresenter(nullptr);
  SetLockWaitPresenter(nullptr);
  SetBuddhistEra(0);
  SetCompanyPriceDecimals(2);
  SetCompanyQuantityDecimals(2);
  SetCompanyFactorDecimals(2);
  SetSessionUser("", 0, 'T');
  SetAuthorizingUser("");
  ResetCompanyValues();
  ClearLogCompanyName();
  char* folders[] = {is_path, sec_path, prog_path, stlot_path};
  for (size_t i = 0; i < saved_paths.size(); ++i) std::snprintf(folders[i], kPathSize, "%s", saved_paths[i].c_str());
  error4setReporter(nullptr);
}

// A failed ASSERT leaves only this function; the calling test goes on.
void CompanyFixture::appendRecord(const std::string& path, const FieldValues& values) {
  Writer w;
  DATA4* d = w.open(path);
  ASSERT_NE(d, nullptr) << path;
  d4blank(d);
  for (const auto& [name, value] : values) {
    FIELD4* f = d4field(d, name.c_str());
    ASSERT_NE(f, nullptr) << name;
    f4assign(f, value.c_str());
  }
  ASSERT_EQ(d4append(d), 0);
}

void CompanyFixture::writeCompany(FieldValues values) {
  FieldValues record = {{"THINAM", "Thai Co"}, {"ENGNAM", "English Co"}, {"ONLINE", "Y"}};
  // Given values win: {"ONLINE", "N"} replaces the default "Y". Each call appends another record.
  for (const auto& [k, v] : values) record[k] = v;
  appendRecord(data() + "/ISINFO.DBF", record);
}

void CompanyFixture::rewriteCompanyTable(int fieldCount, int widen) {
  Writer w;
  w.cb.safety = 0;
  DATA4* old = w.open(data() + "/ISINFO.DBF");
  ASSERT_NE(old, nullptr);
  // Copies of the names outlive d4close(old). The list is filled completely before c_str() is
  // taken, since growth could move the strings and leave dangling pointers in fields.
  std::vector<std::string> names;
  for (int j = 1; j <= fieldCount; ++j) names.emplace_back(f4name(d4fieldJ(old, j)));
  std::vector<FIELD4INFO> fields;
  for (int j = 1; j <= fieldCount; ++j) {
    FIELD4* f = d4fieldJ(old, j);
    // Field numbers start at 1, so only the first field grows.
    int len = f4len(f) + (j == 1 ? widen : 0);
    fields.push_back({names[static_cast<size_t>(j - 1)].c_str(), f4type(f), static_cast<unsigned short>(len),
                      static_cast<unsigned short>(f4decimals(f)), 0});
  }
  // The null name ends the list for d4create.
  fields.push_back({nullptr, 0, 0, 0, 0});
  d4close(old);
  DATA4* d = d4create(&w.cb, (data() + "/ISINFO.DBF").c_str(), fields.data(), nullptr);
  ASSERT_NE(d, nullptr);
  d4close(d);
}

std::string CompanyFixture::readField(const std::string& path, const char* name, long rec) {
  Writer w;
  DATA4* d = w.open(path);
  if (d == nullptr || d4go(d, rec) != 0) return "<none>";
  return f4str(d4field(d, name));
}

std::map<std::string, std::string> CompanyFixture::snapshot(const std::string& folder) {
  std::map<std::string, std::string> files;
  // With the error code, a folder that cannot be opened gives an empty map instead of an
  // exception.
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    std::ifstream in(entry.path(), std::ios::binary);
    files[entry.path().filename().string()] =
        std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return files;
}

}  // namespace qvtest
