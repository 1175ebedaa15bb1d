// The branch transfer between two companies of the demonstration: the
// branch (the generated company) exports its month, a head office freshly
// installed merges it and then holds exactly the branch's records of the
// month, its chart of accounts untouched.
#include <gtest/gtest.h>

#include <filesystem>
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
  // A multiset ignores the order of the records but counts repeats: two equal records in one
  // folder and one in the other compare as different.
  std::multiset<std::string> out;
  CODE4 cb{};
  code4init(&cb, nullptr, kEngineVersion, kCode4Size);
  DATA4* d = d4open(&cb, (folder + "/" + table).c_str());
  EXPECT_NE(d, nullptr) << table;
  for (int rc = d == nullptr ? -1 : d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) {
    // d4skip also stops on records marked deleted but not yet packed away, so they are left out
    // here.
    if (d4deleted(d)) continue;
    if (dateField != nullptr) {
      // The dates are CCYYMMDD text, which sorts in date order, and both bounds are included. The
      // copy is needed because f4str returns a buffer that the next call overwrites.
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

TEST(DemoTransferTest, TheHeadOfficeHoldsExactlyTheBranchMonthAndKeepsItsChart) {
  qvtest::Installation install(true);
  ASSERT_TRUE(install.ok());
  const std::string head = install.program() + "/HO";
  fs::create_directories(head);
  // The head office is copied before the demonstration is generated. Copied later, it would hold
  // the branch's records before any merge.
  for (const auto& e : fs::directory_iterator(install.data())) fs::copy_file(e.path(), head / e.path().filename());
  std::ostringstream log;
  ASSERT_EQ(qvdemo::GenerateDemoCompany(install.program(), install.data(), log).outcome,
            qvdemo::DemoOutcome::kGenerated)
      << log.str();
  // The demonstration's month: that of its first voucher.
  std::string month = "99999999";
  // The earliest date wins, whatever the record order. "VOUDAT=" has 7 characters, so the date is
  // the 8 characters starting 7 past the match.
  for (const std::string& r : Records(install.data(), "GLJNL", {}))
    month = std::min(month, r.substr(r.find("VOUDAT=") + 7, 8));
  // As text, day 31 closes any month: for February, "20260231" lies after "20260228" and before
  // "20260301".
  const std::string from = month.substr(0, 6) + "01", to = month.substr(0, 6) + "31";
  const auto chart = Records(head, "GLACC", {});

  ResetCompanyValues();
  CQVData db;
  ASSERT_EQ(InitDatabase(&qv.cb4), 0);
  ASSERT_EQ(InitFormDatabase(db, nullptr), 0);
  ASSERT_EQ(OpenCompanyData(&db), 0);
  DATA4* isfld = UseISFLD(db);
  ASSERT_NE(isfld, nullptr);
  // The settings below are written to the current record, so an empty table first gets a blank
  // one.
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
  // The values are taken only after the defaults and both dates are in the record.
  TransferRunValues values = TransferValuesFrom(isfld, commands);
  const std::string work = MakeTransferWorkFolder(install.program(), "XT");
  ASSERT_FALSE(work.empty());
  ASSERT_EQ(ExportDocuments(nullptr, isfld, values, work, &commands), 0);
  CloseFormDatabase(db);
  CloseAllTables(&qv);
  // The export and the merge share one set of values, and only the data folder changes between
  // them. The work folder carries the records across.
  values.dataFolder = head;
  bool merged = false;
  ASSERT_EQ(MergeTransferredTables(nullptr, values, work, commands, &merged), 0);
  EXPECT_TRUE(merged);
  RemoveTransferWorkFolder(work);
  code4initUndo(&qv.cb4);
  SetBuddhistEra(0);

  const std::set<std::string> stamps = {"POSTGL"};
  for (auto [table, date] : {std::pair{"APTRN", "DOCDAT"}, {"ARTRN", "DOCDAT"}}) {
    SCOPED_TRACE(table);
    // The branch side is cut to the month but the head office side is not, so a record from
    // outside the month that reached the head office fails the comparison.
    const auto want = Records(install.data(), table, stamps, date, from, to);
    EXPECT_FALSE(want.empty());
    EXPECT_EQ(Records(head, table, stamps), want);
  }
  EXPECT_EQ(Records(head, "GLACC", {}), chart);
}

}  // namespace
