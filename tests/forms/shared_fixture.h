// A form on the real tables of the schema (empty, in a scratch folder), with
// the global screen table composed from this layer's families, the English
// message files and lookups in a scratch language folder, a presenter that
// records boxes and a scripted select list.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "base/messages.h"
#include "base/textutil.h"
#include "data/company.h"
#include "data/qvdata.h"
#include "forms/callbacks.h"
#include "forms/codetable.h"
#include "forms/globaltables.h"
#include "forms/screendef.h"
#include "forms/sharedcallbacks.h"
#include "forms/sharedlists.h"
#include "qvtable_isfld.h"
#include "qvtable_istab.h"
#include "support/schema_tables.h"
#include "support/tempdir.h"

namespace sharedtest {

class Boxes : public MessagePresenter {
 public:
  int showBox(const MessageBoxRequest& request) override {
    boxes.push_back(request);
    return answer != 0 ? answer : (request.defaultButton >= 0 ? request.buttons[size_t(request.defaultButton)] : 0);
  }
  void setStatusText(const std::string&) override {}
  void beep() override {}
  std::vector<int> numbers() const {
    std::vector<int> n;
    for (const MessageBoxRequest& b : boxes) n.push_back(b.number);
    return n;
  }
  std::vector<MessageBoxRequest> boxes;
  int answer = 0;
};

// A form whose grid row state and last key the test sets.
class SharedForm : public FormScreen {
 public:
  int GridRowEditState(const FieldDesc&) const override { return rowState; }
  int GetLastKey() const override { return lastKey; }
  void SetLastKey(int key) override { lastKey = key; }
  void RefreshGridRow(FieldDesc& desc) override { refreshed.push_back(desc.name); }
  int rowState = 0;
  int lastKey = 0;
  std::vector<std::string> refreshed;
};

// What the scripted select list was asked and answers.
struct ListRun {
  std::string title;
  std::string prefix;
  int width = 0;
};

class SharedFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetCompanyValues();
    SetSessionUser("TEST", 9, 'E');
    SetMessagePresenter(&boxes);
    SetLanguageDir(lang.path().c_str());
    for (const char* name : {"IS.TXT", "LIB.TXT", "RIVOZUVE.LU"})
      std::filesystem::copy_file(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG/" + name, lang.file(name));
    InstallScreenCallbackFamilies({kCodeCheckCallbacks, kSharedValidatorCallbacks, kSharedEntryCallbacks,
                                   kCodeTableCallbacks, kLinkMessageCallbacks, kSharedListCallbacks});
    SetSelectListRunner([this](LookupDesc& lookup, FieldDesc*, std::string* text, int width) {
      ListRun run;
      run.title = lookup.title;
      run.prefix = lookup.keys != nullptr && lookup.keys->count > 0 ? lookup.keys->keys[0].prefix : "";
      run.width = width;
      runs.push_back(run);
      if (pick.empty()) return 0;
      *text = pick;
      return 1;
    });
    ASSERT_EQ(InitFormDatabase(db, &form), 0);
    ASSERT_NE(UseISTAB(db), nullptr);
    ASSERT_NE(UseISFLD(db), nullptr);
    d4blank(db.ISFLD_data);
    ASSERT_EQ(d4append(db.ISFLD_data), 0);
    form.db = &db;
    form.currentTable = db.ISTAB_data;
  }

  void TearDown() override {
    form.fields.clear();
    form.columns.clear();
    CloseFormDatabase(db);
    SetSelectListRunner(nullptr);
    SetScreenCallbackTable(nullptr);
    SetMessagePresenter(nullptr);
    SetLanguageDir(nullptr);
    SetSessionUser("", 0, 'T');
  }

  void AddCode(const char* type, const char* code, const char* thai, const char* english, double ratio = 0) {
    DATA4* t = db.ISTAB_data;
    d4blank(t);
    f4assign(d4field(t, "TABTYP"), type);
    f4assign(d4field(t, "TYPCOD"), code);
    f4assign(d4field(t, "TYPDES"), thai);
    f4assign(d4field(t, "TYPDES2"), english);
    f4assign(d4field(t, "SHORTNAM"), thai);
    f4assign(d4field(t, "SHORTNAM2"), english);
    f4assignDouble(d4field(t, "RATIO"), ratio);
    ASSERT_EQ(d4append(t), 0);
  }

  void Write(const std::string& name, const std::string& text) {
    std::ofstream(lang.file(name), std::ios::binary) << text;
  }

  // Loads a screen of the language folder into the form.
  void Load(const std::string& name, const std::string& text) {
    Write(name, text);
    ASSERT_GE(form.LoadScreenFile(name, nullptr), 0);
    EXPECT_TRUE(form.warnings.empty()) << form.warnings.front();
  }

  std::string Parameter(const char* name) {
    return TrimmedRight(f4str(d4field(db.ISFLD_data, name)));
  }

  qvtest::SchemaTables tables;
  qvtest::TempDir lang;
  Boxes boxes;
  CQVData db{};
  SharedForm form;
  std::vector<ListRun> runs;
  std::string pick;
};

// Runs a field's callback of the given kind with text as the value.
inline int Call(ScreenCallback f, SharedForm& form, FieldDesc& desc, std::string* text) {
  CallbackCall call;
  call.text = text;
  call.field = desc.field;
  call.form = &form;
  call.desc = &desc;
  return f != nullptr ? f(call) : -99;
}

}  // namespace sharedtest
