// The branch transfer between two companies of the demonstration: the
// branch (the generated company) exports its month, a head office freshly
// installed merges it and then holds exactly the branch's records of the
// month and their lines, the vouchers of its active books, the masters it
// lacked, its own masters and chart of accounts untouched. After the
// recalculation every partner's balance is the sum of its documents.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/messages.h"
#include "data/company.h"
#include "data/dates.h"
#include "data/periods.h"
#include "data/qvdata.h"
#include "maintenance/xfer.h"
#include "maintenance/xferrecalc.h"
#include "qvtable_armas.h"
#include "qvtable_isfld.h"
#include "support/boxes.h"
#include "support/modalboxes_qt.h"
#include "support/installation.h"
#include "support/qvdemo_company.h"
#include "support/runlog.h"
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

// A table's live records, each as its fields by name: texts trimmed,
// numbers in satang.
struct Row {
  std::map<std::string, std::string> text;
  std::map<std::string, long> amount;
  const std::string& at(const char* name) const { return text.at(name); }
  long num(const char* name) const { return amount.at(name); }
};
std::vector<Row> Rows(const std::string& folder, const char* table) {
  std::vector<Row> out;
  CODE4 cb{};
  code4init(&cb, nullptr, kEngineVersion, kCode4Size);
  DATA4* d = d4open(&cb, (folder + "/" + table).c_str());
  EXPECT_NE(d, nullptr) << table;
  for (int rc = d == nullptr ? -1 : d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) {
    if (d4deleted(d)) continue;
    Row r;
    for (int j = 1; j <= d4numFields(d); ++j) {
      FIELD4* f = d4fieldJ(d, j);
      if (f4type(f) == 'B' || f4type(f) == 'N' || f4type(f) == 'F') {
        r.amount[f4name(f)] = std::lround(f4double(f) * 100);
      } else {
        std::string v = f4str(f);
        while (!v.empty() && v.back() == ' ') v.pop_back();
        r.text[f4name(f)] = v;
      }
    }
    out.push_back(r);
  }
  code4initUndo(&cb);
  return out;
}

// A partner's balance from its documents of the year: a credit document
// adds its net (a supplier's less the tax withheld), a note not settled at
// once adds or takes its net, a payment or receipt takes its net and
// deposit; cash, deposit and other documents and cancelled ones leave it.
// *counted: how many documents moved a balance.
std::map<std::string, long> BalancesFromDocuments(const std::string& folder, const char* docs, const char* masters,
                                                  const char* balances, const char* partner, bool lessTax,
                                                  const std::string& yearStart, int* counted) {
  std::map<std::string, long> sum;
  *counted = 0;
  for (const Row& m : Rows(folder, masters)) sum[m.at(partner)] = 0;
  for (const Row& b : Rows(folder, balances))
    if (sum.count(b.at(partner)) != 0) sum[b.at(partner)] += b.num("BEGBAL");
  for (const Row& d : Rows(folder, docs)) {
    if (d.at("DOCSTAT") == "C" || d.at("DOCDAT") < yearStart || sum.count(d.at(partner)) == 0) continue;
    const bool atOnce = d.at("DNTYP") == "3";
    long& s = sum[d.at(partner)];
    const long before = s;
    switch (d.at("RECTYP")[0]) {
      case '3':
        s += d.num("NETAMT") - (lessTax ? d.num("TAX") : 0);
        break;
      case '4':
        if (!atOnce) s += d.num("NETAMT");
        break;
      case '5':
        if (!atOnce) s -= d.num("NETAMT");
        break;
      case '9':
        s -= d.num("NETAMT") + d.num("ADVAMT");
        break;
      default:
        break;
    }
    if (s != before) ++*counted;
  }
  return sum;
}

TEST(DemoTransferTest, TheHeadOfficeHoldsExactlyTheBranchMonthAndKeepsItsOwnMastersAndChart) {
  qvtest::Installation install(true);
  ASSERT_TRUE(install.ok());
  const std::string head = install.program() + "/HO";
  fs::create_directories(head);
  for (const auto& e : fs::directory_iterator(install.data())) fs::copy_file(e.path(), head / e.path().filename());
  // The company as the qvdemo program made it, in a process of its own;
  // the messages from the program folder's Thai texts, as the program's
  // start sets them.
  ASSERT_NO_FATAL_FAILURE(qvtest::CopyDemoCompanyInto(install));
  SetLanguageDir((install.program() + "/THAI").c_str());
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
  // documents of the month and their lines, the bank records (deposit
  // slips and a cheque's void copy under its number too); the vouchers of
  // the active books. Petty cash is no kind of the transfer: its vouchers
  // travel with their book, its payment lines stay behind.
  const std::set<std::string> stamps = {"POSTGL"};
  auto voucherOfBook = [&](const std::string& r) {
    const size_t at = r.find("VOUCHER=") + 8;
    return std::find(values.books.begin(), values.books.end(), r.substr(at, 2)) != values.books.end();
  };
  auto value = [](const std::string& r, const char* field) {
    const size_t at = r.find(std::string(field) + "=") + std::strlen(field) + 1;
    return r.substr(at, r.find(';', at) - at);
  };
  std::set<std::string> payments;
  for (const std::string& r : Records(install.data(), "APTRN", {}, "DOCDAT", from, to))
    payments.insert(value(r, "DOCNUM"));
  struct Case {
    const char* table;
    const char* date;  // null: all records
    bool books;        // only vouchers of the active books
    bool ofPayments;   // only lines of the month's payables documents
  } cases[] = {
      {"APTRN", "DOCDAT", false, false},  {"ARTRN", "DOCDAT", false, false},  {"STCRD", "DOCDAT", false, false},
      {"ARRCPIT", nullptr, false, false}, {"ARRCPCQ", nullptr, false, false}, {"APRCPIT", nullptr, false, false},
      {"GLJNL", "VOUDAT", true, false},   {"GLJNLIT", "VOUDAT", true, false}, {"APRCPCQ", nullptr, false, true},
      {"BKTRN", "TRNDAT", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    auto want = Records(install.data(), c.table, stamps, c.date, from, to);
    for (auto it = want.begin(); it != want.end();) {
      const bool kept = (!c.books || voucherOfBook(*it)) && (!c.ofPayments || payments.count(value(*it, "RCPNUM")));
      it = kept ? std::next(it) : want.erase(it);
    }
    const auto have = Records(head, c.table, stamps);
    EXPECT_FALSE(have.empty());
    std::vector<std::string> missing, extra;
    std::set_difference(want.begin(), want.end(), have.begin(), have.end(), std::back_inserter(missing));
    std::set_difference(have.begin(), have.end(), want.begin(), want.end(), std::back_inserter(extra));
    EXPECT_TRUE(extra.empty()) << ::testing::PrintToString(extra);
    EXPECT_TRUE(missing.empty()) << ::testing::PrintToString(missing);
  }
  {
    // The slip and the void copy are there (the comparison above would
    // pass without them were the branch to lack them).
    const auto bank = Records(head, "BKTRN", stamps);
    auto count = [&](const char* type, const char* number, const char* status) {
      return std::count_if(bank.begin(), bank.end(), [&](const std::string& r) {
        return value(r, "BKTRNTYP") == type && value(r, "CHQNUM").rfind(number, 0) == 0 &&
               (status == nullptr || value(r, "CHQSTAT") == status);
      });
    };
    EXPECT_EQ(count("BQ", "BQ", nullptr), 1);
    EXPECT_EQ(count("QP", "QP5500102", "02"), 1);
    EXPECT_EQ(count("QP", "QP5500102", "22"), 1);
    std::set<std::string> books;
    for (const std::string& r : Records(head, "GLJNL", {})) books.insert(value(r, "VOUCHER").substr(0, 2));
    EXPECT_GE(books.size(), 2u) << "vouchers of two active books";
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

  // The recalculation of the head office, as 45443 runs it.
  qvtest::ModalBoxes boxes;
  boxes.answers[kMsgTransferRecalcAsk] = kButtonOk;
  MessagePresenter* presenter = GetMessagePresenter();
  SetMessagePresenter(&boxes);
  qvtest::RecordedRunLog runLog;
  std::snprintf(is_path, kPathSize, "%s", head.c_str());
  ResetCompanyValues();
  {
    CQVData office;
    ASSERT_EQ(InitDatabase(&qv.cb4), 0);
    ASSERT_EQ(InitFormDatabase(office, nullptr), 0);
    ASSERT_EQ(OpenCompanyData(&office), 0);
    ReloadPeriodTable(&qv);
    EXPECT_EQ(RecalcAfterMerge(nullptr, &office, nullptr), 0) << ::testing::PrintToString(boxes.numbers);
    CloseFormDatabase(office);
    CloseAllTables(&qv);
    code4initUndo(&qv.cb4);
  }
  SetMessagePresenter(presenter);
  std::snprintf(is_path, kPathSize, "%s", install.data().c_str());
  ASSERT_GE(boxes.numbers.size(), 2u);
  EXPECT_EQ(std::vector<int>(boxes.numbers.begin(), boxes.numbers.begin() + 2),
            (std::vector<int>{kMsgTransferRecalcAsk, kMsgTransferRecalcTime}))
      << "the four steps write into the run's one log";
  for (const auto& e : runLog.entries) ADD_FAILURE() << "run log " << e.number << ": " << e.text;

  const std::string yearStart = Rows(head, "ISPRD").front().at("BEG1");
  struct Side {
    const char *docs, *masters, *balances, *partner;
    bool lessTax;
  } sides[] = {{"ARTRN", "ARMAS", "ARBAL", "CUSCOD", false}, {"APTRN", "APMAS", "APBAL", "SUPCOD", true}};
  for (const Side& s : sides) {
    SCOPED_TRACE(s.docs);
    int counted = 0;
    const auto want =
        BalancesFromDocuments(head, s.docs, s.masters, s.balances, s.partner, s.lessTax, yearStart, &counted);
    std::map<std::string, long> have;
    for (const Row& m : Rows(head, s.masters)) have[m.at(s.partner)] = m.num("BALANCE");
    EXPECT_EQ(have, want);
    EXPECT_GE(counted, 2) << "the month's documents move the balances";
  }
  SetLanguageDir(nullptr);
}

}  // namespace
