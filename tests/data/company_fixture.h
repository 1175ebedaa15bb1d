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
  int showBox(const MessageBoxRequest& request) override;
  void setStatusText(const std::string&) override {}
  void beep() override {}

  std::vector<int> numbers() const;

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
  void SetUp() override;

  void TearDown() override;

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
  static void appendRecord(const std::string& path, const FieldValues& values);

  // The company record: online, with the values given over a few defaults.
  void writeCompany(FieldValues values = {});

  // The company table made again, empty, with its first fieldCount fields
  // and the Thai name widened by widen characters.
  void rewriteCompanyTable(int fieldCount, int widen);

  // Field k of the one record of a table of the data folder.
  static std::string readField(const std::string& path, const char* name, long rec = 1);

  // Every file of a folder with its bytes.
  static std::map<std::string, std::string> snapshot(const std::string& folder);

  TempDir dir;
  std::string program;
  std::vector<std::string> saved_paths;
  ScriptedMessages messages;
  QuickLockWait lockWait;
  CQVData db;
};

}  // namespace qvtest
