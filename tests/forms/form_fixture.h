// A form's database object on small tables of its own in a scratch folder,
// which is also the language folder the screens and the lookup library are
// written into, and a presenter that records the boxes shown.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/messages.h"
#include "base/textutil.h"
#include "data/qvdata.h"
#include "forms/screendef.h"
#include "support/tempdir.h"

namespace formtest {

class BoxRecorder : public MessagePresenter {
 public:
  int showBox(const MessageBoxRequest& request) override {
    boxes.push_back(request);
    return 0;
  }
  void setStatusText(const std::string&) override {}
  void beep() override {}

  std::vector<MessageBoxRequest> boxes;
};

// The form under test: records what the hooks of the data form are asked.
class TestForm : public FormScreen {
 public:
  void ApplyRangeFilter() override { hooks.push_back("apply"); }
  void RemoveRangeFilter() override { hooks.push_back("remove"); }
  void SetFieldControlText(FieldDesc& desc, const std::string& text) override {
    hooks.push_back("text " + desc.name + "=" + text);
  }
  void RefreshGridRow(FieldDesc& desc) override { hooks.push_back("row " + desc.name); }

  std::vector<std::string> hooks;
};

// Tables:
//   CUST  CODE C6, NAME C20, LIMIT N12.2, RATE B8.4, FLAG C1, TYPE C2,
//         OPENED D; tags CODE, NAME, TYPECODE (TYPE+CODE)
//   LINE  DOCNUM C8, ITEM C6, QTY N10.2; tag DOCITEM (DOCNUM+ITEM)
//   ISFLD PARNAM C20, PARCOD C6; one record
class FormFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    SetMessagePresenter(&boxes);
    SetLanguageDir(dir.path().c_str());
    for (const char* name : {"IS.TXT", "LIB.TXT"})
      std::filesystem::copy_file(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG/" + name, dir.file(name));
    ASSERT_EQ(InitFormDatabase(db, &form), 0);
    static const FIELD4INFO cust_fields[] = {
        {"CODE", 'C', 6, 0, 0},   {"NAME", 'C', 20, 0, 0}, {"LIMIT", 'N', 12, 2, 0}, {"RATE", 'B', 8, 4, 0},
        {"FLAG", 'C', 1, 0, 0},   {"TYPE", 'C', 2, 0, 0},  {"OPENED", 'D', 8, 0, 0}, {nullptr, 0, 0, 0, 0}};
    static const TAG4INFO cust_tags[] = {{"CODE", "CODE", nullptr, 0, 0},
                                         {"NAME", "NAME", nullptr, 0, 0},
                                         {"TYPECODE", "TYPE+CODE", nullptr, 0, 0},
                                         {nullptr, nullptr, nullptr, 0, 0}};
    cust = d4create(&db.cb4, dir.file("CUST.DBF").c_str(), cust_fields, cust_tags);
    ASSERT_NE(cust, nullptr);
    static const FIELD4INFO line_fields[] = {
        {"DOCNUM", 'C', 8, 0, 0}, {"ITEM", 'C', 6, 0, 0}, {"QTY", 'N', 10, 2, 0}, {nullptr, 0, 0, 0, 0}};
    static const TAG4INFO line_tags[] = {{"DOCITEM", "DOCNUM+ITEM", nullptr, 0, 0},
                                         {nullptr, nullptr, nullptr, 0, 0}};
    line = d4create(&db.cb4, dir.file("LINE.DBF").c_str(), line_fields, line_tags);
    ASSERT_NE(line, nullptr);
    static const FIELD4INFO isfld_fields[] = {
        {"PARNAM", 'C', 20, 0, 0}, {"PARCOD", 'C', 6, 0, 0}, {nullptr, 0, 0, 0, 0}};
    db.ISFLD_data = d4create(&db.cb4, dir.file("ISFLD.DBF").c_str(), isfld_fields, nullptr);
    ASSERT_NE(db.ISFLD_data, nullptr);
    d4blank(db.ISFLD_data);
    ASSERT_EQ(d4append(db.ISFLD_data), 0);
    form.db = &db;
    form.currentTable = cust;
  }

  void TearDown() override {
    form.fields.clear();
    form.columns.clear();
    CloseFormDatabase(db);
    SetMessagePresenter(nullptr);
    SetLanguageDir(nullptr);
  }

  // Writes a file of the language folder; text is code page 874 bytes.
  void Write(const std::string& name, const std::string& text) {
    std::ofstream out(dir.file(name), std::ios::binary);
    out << text;
  }

  void AddCustomer(const char* code, const char* name, const char* type) {
    d4blank(cust);
    f4assign(d4field(cust, "CODE"), code);
    f4assign(d4field(cust, "NAME"), name);
    f4assign(d4field(cust, "TYPE"), type);
    ASSERT_EQ(d4append(cust), 0);
  }

  static std::string Trimmed(const char* s) {
    std::string out = s != nullptr ? s : "";
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
  }
  std::string FieldText(DATA4* d, const char* name) { return Trimmed(f4str(d4field(d, name))); }

  qvtest::TempDir dir;
  BoxRecorder boxes;
  CQVData db{};
  TestForm form;
  DATA4* cust = nullptr;
  DATA4* line = nullptr;
};

}  // namespace formtest
