// The small record checks: the bank-transaction lists skip statuses 20 and
// 21; a stock item needs its account set unless it is a set.
#include "forms/recordchecks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/messages.h"
#include "base/textutil.h"
#include "data/filter.h"
#include "qvtable_bktrn.h"
#include "qvtable_isacc.h"
#include "qvtable_stmas.h"
#include "support/tempdir.h"

namespace {

class RecordingPresenter : public MessagePresenter {
 public:
  int showBox(const MessageBoxRequest& request) override {
    numbers.push_back(request.number);
    texts.push_back(request.text);
    return kButtonOk;
  }
  void setStatusText(const std::string&) override {}
  void beep() override {}

  std::vector<int> numbers;
  std::vector<std::string> texts;
};

// A field buffer of width characters and a zero byte, with a guard after it.
// Messages with their arguments, and the company's tables, empty, in a
// scratch folder, open in a form's engine.
class FieldCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::copy(std::string(QV_BINARY_DIR) + "/schema-tables", dir.path(),
                          std::filesystem::copy_options::recursive);
    saved = is_path;
    std::snprintf(is_path, kPathSize, "%s", dir.path().c_str());
    std::filesystem::create_directory(dir.file("THAI"));
    std::ofstream(dir.file("THAI/IS.TXT")) << "2109\t%s/%s\n";
    SetLanguageDir(dir.file("THAI").c_str());
    SetMessagePresenter(&presenter);
    ASSERT_EQ(InitFormDatabase(db, this), 0);
  }
  void TearDown() override {
    CloseFormDatabase(db);
    SetLanguageDir(nullptr);
    SetMessagePresenter(nullptr);
    std::snprintf(is_path, kPathSize, "%s", saved.c_str());
  }

  qvtest::TempDir dir;
  std::string saved;
  RecordingPresenter presenter;
  CQVData db;
};

TEST_F(FieldCheckTest, BankListsSkipStatusesTwentyAndTwentyOne) {
  DATA4* d = UseBKTRN(db);
  ASSERT_NE(d, nullptr);
  BKTRN_FLD* fld = GetFldBKTRN(db);
  const char* statuses[] = {"00", "20", "21", "22", "12", "2 ", "10"};
  for (const char* status : statuses) {
    d4blank(d);
    f4assign(fld->chqstat, status);
    ASSERT_EQ(d4append(d), 0);
  }
  d4tagSelect(d, nullptr);
  auto routine = [](void* data) { return FilterBankTransaction(static_cast<CQVData*>(data)); };
  ASSERT_EQ(SetDbfFilter(d, routine, &db), 0);
  std::vector<std::string> shown;
  for (int rc = GoTopDbf(d); rc == 0; rc = SkipDbf(d, 1)) shown.push_back(f4str(fld->chqstat));
  EXPECT_EQ(shown, (std::vector<std::string>{"00", "22", "12", "2 ", "10"}));
  ClearDbfFilter(d);
}

TEST_F(FieldCheckTest, StockItemsAccountSet) {
  DATA4* isacc = UseISACC(db);
  ASSERT_NE(isacc, nullptr);
  ISACC_FLD* set = GetFldISACC(db);
  for (const char* key : {"SA1", "FB1"}) {
    d4blank(isacc);
    f4assignChar(set->settyp, key[0]);
    f4assign(set->acccod, key + 1);
    ASSERT_EQ(d4append(isacc), 0);
  }
  DATA4* stmas = UseSTMAS(db);
  ASSERT_NE(stmas, nullptr);
  STMAS_FLD* item = GetFldSTMAS(db);
  struct Case {
    char type;
    const char* set;
    int quiet;
    int result;
    const char* positioned;  // ISACC's set code afterwards
    std::vector<int> shown;
  } cases[] = {
      {'0', "A1", 0, 0, "A1  ", {}},
      {'3', "A1", 0, 0, "A1  ", {}},
      {'1', "ZZ", 0, 0, "    ", {}},  // sets need no account set
      {'2', "ZZ", 0, 0, "    ", {}},
      {'0', "ZZ", 0, -1, "    ", {kMsgNoAccountSet}},
      {'0', "ZZ", 1, -1, "    ", {}},
      {'0', "B1", 0, -1, "    ", {kMsgNoAccountSet}},  // a fixed-asset set does not count
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.type) + c.set);
    presenter.numbers.clear();
    presenter.texts.clear();
    d4blank(stmas);
    f4assign(item->stkcod, "ITEM1");
    f4assignChar(item->stktyp, c.type);
    f4assign(item->acccod, c.set);
    ASSERT_EQ(d4top(isacc), 0);  // on some other set first
    EXPECT_EQ(CheckStockAccountSet(&db, c.quiet), c.result);
    EXPECT_EQ(std::string(f4str(set->acccod)), c.positioned);
    EXPECT_EQ(presenter.numbers, c.shown);
    if (!c.shown.empty()) {
      EXPECT_EQ(presenter.texts[0], std::string("ITEM1/") + c.set);
    }
  }
}

}  // namespace
