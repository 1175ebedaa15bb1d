// The branch transfer between two companies of the demonstration: the
// branch (the generated company) exports its month, a head office freshly
// installed merges it and then holds exactly the branch's records of the
// month and their lines, the vouchers of its active books, the masters it
// lacked, its own masters and chart of accounts untouched.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "data/company.h"
#include "data/dates.h"
#include "data/qvdata.h"
#include "maintenance/xfer.h"
#include "qvtables.h"
#include "support/installation.h"
#include "tools/qvdemo/demo.h"

namespace {

namespace fs = std::filesystem;

// The live records of a table as text, each with its fields by name, but
// for the fields named in skip.
std::multiset<std::string> Records(const std::string& folder, const char* table, const std::set<std::string>& skip,
                                   const char* dateField = nullptr, const std::string& from = "",
                                   const std::string& to = "") {
  std::multiset<std::string> out;
  CODE4 cb{};
  code4init(&cb, nullptr, kEngineVersion, kCode4Size);
  DATA4* d = d4open(&cb, (folder + "/" + table).c_str());
  EXPECT_NE(d, nullptr) << table;
  for (int rc = d == nullptr ? -1 : d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) {
    if (d4deleted(d)) continue;
    if (dateField != nullptr) {
      const std::string date = f4str(d4field(d, dateField));
      if (date < from || date > to) continue;
    }
    std::string r;
    for (int j = 1; j <= d4numFields(d); ++j) {
      FIELD4* f = d4fieldJ(d, j);
      if (skip.count(f4name(f)) != 0) continue;
      r += std::string(f4name(f)) + "=" + f4str(f) + ";";
    }
    out.insert(r);
  }
  code4initUndo(&cb);
  return out;
}

TEST(DemoTransferTest, TheHeadOfficeHoldsExactlyTheBranchMonthAndKeepsItsOwnMastersAndChart) {
  qvtest::Installation install(true);
  ASSERT_TRUE(install.ok());
  const std::string head = install.program() + "/HO";
  fs::create_directories(head);
  for (const auto& e : fs::directory_iterator(install.data())) fs::copy_file(e.path(), head / e.path().filename());
  std::ostringstream log;
  ASSERT_EQ(qvdemo::GenerateDemoCompany(install.program(), install.data(), log).outcome,
            qvdemo::DemoOutcome::kGenerated)
      << log.str();
  // The demonstration's month: that of its first voucher.
  std::string month = "99999999";
  for (const std::string& r : Records(install.data(), "GLJNL", {}))
    month = std::min(month, r.substr(r.find("VOUDAT=") + 7, 8));
  const std::string from = month.substr(0, 6) + "01", to = month.substr(0, 6) + "31";
  {
    // The head office opened once as the program opens a company, which
    // builds its indexes.
    std::snprintf(is_path, kPathSize, "%s", head.c_str());
    ResetCompanyValues();
    CQVData opened;
    ASSERT_EQ(InitDatabase(&qv.cb4), 0);
    ASSERT_EQ(InitFormDatabase(opened, nullptr), 0);
    ASSERT_EQ(OpenCompanyData(&opened), 0);
    // Of the branch's customers the head office has C0001 under a name
    // of its own and lacks C0002.
    DATA4* customers = UseARMAS(opened);
    ASSERT_NE(customers, nullptr);
    d4tagSelect(customers, d4tag(customers, "ARMAS1"));
    ASSERT_EQ(d4seek(customers, "C0001     "), 0);
    f4assign(d4field(customers, "CUSNAM"), "Head office's own");
    ASSERT_EQ(d4write(customers, d4recNo(customers), 0), 0);
    ASSERT_EQ(d4seek(customers, "C0002     "), 0);
    d4delete(customers);
    ASSERT_EQ(d4write(customers, d4recNo(customers), 0), 0);
    CloseFormDatabase(opened);
    CloseAllTables(&qv);
    code4initUndo(&qv.cb4);
    std::snprintf(is_path, kPathSize, "%s", install.data().c_str());
    ASSERT_TRUE(fs::exists(head + "/ARMAS.CDX"));
  }
  const auto chart = Records(head, "GLACC", {});

  ResetCompanyValues();
  CQVData db;
  ASSERT_EQ(InitDatabase(&qv.cb4), 0);
  ASSERT_EQ(InitFormDatabase(db, nullptr), 0);
  ASSERT_EQ(OpenCompanyData(&db), 0);
  DATA4* isfld = UseISFLD(db);
  ASSERT_NE(isfld, nullptr);
  if (d4recCount(isfld) == 0) d4appendBlank(isfld);
  d4top(isfld);
  std::ifstream in(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG/XFERCMD.G", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  TransferCommands commands;
  ParseTransferCommands(text.str(), &commands);
  SetNewTransferDefaults(isfld, commands);
  f4assign(d4field(isfld, "DATE1"), from.c_str());
  f4assign(d4field(isfld, "DATE2"), to.c_str());
  TransferRunValues values = TransferValuesFrom(isfld, commands);
  const std::string work = MakeTransferWorkFolder(install.program(), "XT");
  ASSERT_FALSE(work.empty());
  ASSERT_EQ(ExportDocuments(nullptr, isfld, values, work, &commands), 0);
  CloseFormDatabase(db);
  CloseAllTables(&qv);
  values.dataFolder = head;
  bool merged = false;
  ASSERT_EQ(MergeTransferredTables(nullptr, values, work, commands, &merged), 0);
  EXPECT_TRUE(merged);
  RemoveTransferWorkFolder(work);
  code4initUndo(&qv.cb4);
  SetBuddhistEra(0);

  // Field by field, but for the posting flag the merge sets: the
  // documents of the month and their lines; the vouchers of the active
  // books; the bank records only the branch's.
  const std::set<std::string> stamps = {"POSTGL"};
  auto voucherOfBook = [&](const std::string& r) {
    const size_t at = r.find("VOUCHER=") + 8;
    return std::find(values.books.begin(), values.books.end(), r.substr(at, 2)) != values.books.end();
  };
  struct Case {
    const char* table;
    const char* date;  // null: all records
    bool books;        // only vouchers of the active books
    bool exact;        // else the head office's are a part of the branch's
  } cases[] = {
      {"APTRN", "DOCDAT", false, true},  {"ARTRN", "DOCDAT", false, true},  {"STCRD", "DOCDAT", false, true},
      {"ARRCPIT", nullptr, false, true}, {"ARRCPCQ", nullptr, false, true}, {"APRCPIT", nullptr, false, true},
      {"GLJNL", "VOUDAT", true, true},   {"GLJNLIT", "VOUDAT", true, true}, {"APRCPCQ", nullptr, false, false},
      {"BKTRN", "TRNDAT", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    auto want = Records(install.data(), c.table, stamps, c.date, from, to);
    if (c.books)
      for (auto it = want.begin(); it != want.end();) it = voucherOfBook(*it) ? std::next(it) : want.erase(it);
    const auto have = Records(head, c.table, stamps);
    EXPECT_FALSE(have.empty());
    std::vector<std::string> missing, extra;
    std::set_difference(want.begin(), want.end(), have.begin(), have.end(), std::back_inserter(missing));
    std::set_difference(have.begin(), have.end(), want.begin(), want.end(), std::back_inserter(extra));
    EXPECT_TRUE(extra.empty()) << ::testing::PrintToString(extra);
    if (c.exact) EXPECT_TRUE(missing.empty()) << ::testing::PrintToString(missing);
  }
  // A master only where the head office had none.
  EXPECT_EQ(Records(head, "ARMAS", {}, "CUSCOD", "C0001     ", "C0001     ").size(), 1u)
      << ::testing::PrintToString(Records(head, "ARMAS", {}, "CUSCOD", "C0001     ", "C0001     "));
  for (const std::string& r : Records(head, "ARMAS", {}, "CUSCOD", "C0001     ", "C0001     "))
    EXPECT_NE(r.find("CUSNAM=Head office's own"), std::string::npos) << r;
  EXPECT_EQ(Records(head, "ARMAS", {}, "CUSCOD", "C0002     ", "C0002     ").size(), 1u);
  EXPECT_EQ(Records(head, "ARMAS", {}, "CUSCOD", "C0002     ", "C0002     "),
            Records(install.data(), "ARMAS", {}, "CUSCOD", "C0002     ", "C0002     "));
  std::set<std::string> customers;
  for (const std::string& r : Records(head, "ARMAS", {})) customers.insert(r.substr(r.find("CUSCOD=") + 7, 10));
  for (const std::string& r : Records(head, "ARTRN", {}))
    EXPECT_EQ(customers.count(r.substr(r.find("CUSCOD=") + 7, 10)), 1u) << r;
  EXPECT_EQ(Records(head, "GLACC", {}), chart);
}

}  // namespace
