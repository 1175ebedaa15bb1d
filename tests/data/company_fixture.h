// A small installation for the company tests: a program folder with every
// table of the schema, empty, in itself, in SECURE and in DAT; message
// files in THAI; the folders set as start-up sets them; a scripted message
// presenter; the global and one form database object.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "base/messages.h"
#include "base/rounding.h"
#include "base/textutil.h"
#include "data/actlog.h"
#include "data/company.h"
#include "data/recordlock.h"
#include "qvdef.h"
#include "support/engine_fixture.h"
#include "support/tempdir.h"

namespace qvtest {

// Answers boxes from a script (button ids), else with the default button,
// and keeps every request.
class ScriptedMessages : public MessagePresenter {
 public:
  int showBox(const MessageBoxRequest& request) override {
    boxes.push_back(request);
    if (!answers.empty()) {
      int answer = answers.front();
      answers.pop_front();
      return answer;
    }
    return request.defaultButton >= 0 ? request.buttons[static_cast<size_t>(request.defaultButton)] : kButtonOk;
  }
  void setStatusText(const std::string&) override {}
  void beep() override {}

  std::vector<int> numbers() const {
    std::vector<int> n;
    for (const MessageBoxRequest& b : boxes) n.push_back(b.number);
    return n;
  }

  std::vector<MessageBoxRequest> boxes;
  std::deque<int> answers;
};

// The lock-wait window of a test: never cancels unless told to, and waits
// only a moment between attempts.
class QuickLockWait : public LockWaitPresenter {
 public:
  void open(void*, const char*, long) override { ++opened; }
  void nextAttempt(int) override {}
  bool isCancelled() override { return cancel; }
  void close() override {}
  void beep() override {}
  void pause(int) override { usleep(500); }

  int opened = 0;
  bool cancel = false;
};

// Message texts: each message shows its number and its values.
inline const char* kIsTxt =
    "1\tno tag %s\n"
    "6\tcancelled by customer\n"
    "7\tcancelled by us\n"
    "16\trecord too long in %s\n"
    "35\tcounter overflow\n"
    "50\tcompany %s in %s is not online\n"
    "509\tplain %s\n"
    "560\tadded %s\n"
    "561\tchanged %s for %d\n"
    "562\tcancel %s\n"
    "601\tlocked %s\n"
    "630\tno company in %s\n"
    "636\tmark kept\n"
    "637\tunposted vouchers\n"
    "638\tclear the mark?\n"
    "763\tdata %.2f program %.2f\n"
    "2642\tnumber required\n"
    "2810\tno book prefix for %s\n";
inline const char* kLibTxt =
    "1029\tduplicate %s\n"
    "5016\tno second handle on %s\n";

using FieldValues = std::map<std::string, std::string>;

class CompanyFixture : public ::testing::Test {
 public:
  void SetUp() override {
    namespace fs = std::filesystem;
    reportedErrors().clear();
    error4setReporter(collectError);
    saved_paths.clear();
    for (char* folder : {is_path, sec_path, prog_path, stlot_path}) saved_paths.emplace_back(folder);
    program = dir.path() + "/QV";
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

  void TearDown() override {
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

  std::string data() const { return program + "/DAT"; }

  // An engine of its own that keeps the indexes of what it writes.
  struct Writer {
    Writer() {
      code4init(&cb, nullptr, kEngineVersion, kCode4Size);
      cb.lockAttempts = 1;
    }
    ~Writer() { code4initUndo(&cb); }
    DATA4* open(const std::string& path) { return d4open(&cb, path.c_str()); }
    CODE4 cb{};
  };

  // Appends one record to a table of the data folder: blank, then the
  // named fields.
  static void appendRecord(const std::string& path, const FieldValues& values) {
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

  // The company record: online, with the values given over a few defaults.
  void writeCompany(FieldValues values = {}) {
    FieldValues record = {{"THINAM", "Thai Co"}, {"ENGNAM", "English Co"}, {"ONLINE", "Y"}};
    for (const auto& [k, v] : values) record[k] = v;
    appendRecord(data() + "/ISINFO.DBF", record);
  }

  // The company table made again, empty, with its first fieldCount fields
  // and the Thai name widened by widen characters.
  void rewriteCompanyTable(int fieldCount, int widen) {
    Writer w;
    w.cb.safety = 0;
    DATA4* old = w.open(data() + "/ISINFO.DBF");
    ASSERT_NE(old, nullptr);
    std::vector<std::string> names;
    for (int j = 1; j <= fieldCount; ++j) names.emplace_back(f4name(d4fieldJ(old, j)));
    std::vector<FIELD4INFO> fields;
    for (int j = 1; j <= fieldCount; ++j) {
      FIELD4* f = d4fieldJ(old, j);
      int len = f4len(f) + (j == 1 ? widen : 0);
      fields.push_back({names[static_cast<size_t>(j - 1)].c_str(), f4type(f), static_cast<unsigned short>(len),
                        static_cast<unsigned short>(f4decimals(f)), 0});
    }
    fields.push_back({nullptr, 0, 0, 0, 0});
    d4close(old);
    DATA4* d = d4create(&w.cb, (data() + "/ISINFO.DBF").c_str(), fields.data(), nullptr);
    ASSERT_NE(d, nullptr);
    d4close(d);
  }

  // Field k of the one record of a table of the data folder.
  static std::string readField(const std::string& path, const char* name, long rec = 1) {
    Writer w;
    DATA4* d = w.open(path);
    if (d == nullptr || d4go(d, rec) != 0) return "<none>";
    return f4str(d4field(d, name));
  }

  // Every file of a folder with its bytes.
  static std::map<std::string, std::string> snapshot(const std::string& folder) {
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
      std::ifstream in(entry.path(), std::ios::binary);
      files[entry.path().filename().string()] =
          std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return files;
  }

  TempDir dir;
  std::string program;
  std::vector<std::string> saved_paths;
  ScriptedMessages messages;
  QuickLockWait lockWait;
  CQVData db;
};

}  // namespace qvtest
