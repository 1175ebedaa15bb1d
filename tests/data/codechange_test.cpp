// The code change cascade on a company's tables: a customer renamed in every
// table that holds the code, a record held by a second process that stops
// the rename before the master, a second run that finishes it (also after a
// run that was killed), and a master held elsewhere that changes nothing.
#include "data/codechange.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "data/company_fixture.h"
#include "data/filter.h"
#include "data/writescope.h"
#include "support/processes.h"
#include "qvtable_armas.h"
#include "qvtable_bktrn.h"
#include "qvtable_stcrd.h"

namespace {

using qvtest::CompanyFixture;
using qvtest::FieldValues;

// The modules' filtered openers, as those modules will give them: cheques
// received ("R" kinds) and stock moves of a sales document ("IV").
int ReceivedCheques(void* data) {
  DATA4* d = static_cast<DATA4*>(data);
  return f4ptr(d4field(d, "BKTRNTYP"))[0] == 'R' ? x4keep : x4skipRecord;
}
DATA4* TestBktrnCustomerCheques(CQVData& db) {
  DATA4* d = UseBKTRN(db);
  if (d == nullptr) return nullptr;
  d4tagSelect(d, d4tag(d, "BKTRN8"));
  SetDbfFilter(d, &ReceivedCheques, d);
  return d;
}
DATA4* TestStcrdCustomerMoves(CQVData& db) {
  DATA4* d = UseSTCRD(db);
  if (d != nullptr) d4tagSelect(d, d4tag(d, "STCRD7"));
  return d;
}

// Every table of the customer list, with the field that holds the code.
const std::vector<std::pair<const char*, const char*>> kCustomerTables = {
    {"ARTRN", "CUSCOD"}, {"ARBAL", "CUSCOD"}, {"BKTRN", "CUSCOD"}, {"ARBIL", "CUSCOD"},  {"STCRD", "PEOPLE"},
    {"OESO", "CUSCOD"},  {"OESOIT", "CUSCOD"}, {"ISSN", "CUSCOD"},  {"ARSHIP", "CUSCOD"}};

class CodeChangeTest : public CompanyFixture {
 protected:
  void SetUp() override {
    CompanyFixture::SetUp();
    std::ofstream(program + "/THAI/LIB.TXT", std::ios::app) << "5015\tlocked %s\n5037\tnot changed in %s\n";
    ResetCodeChangeRegistry();
    RegisterCodeChangeOpener("OpenBktrnCustomerCheques", &TestBktrnCustomerCheques);
    RegisterCodeChangeOpener("OpenStcrdCustomerMoves", &TestStcrdCustomerMoves);
    writeCompany();
    for (const char* code : {"C001", "C002"}) appendRecord(path("ARMAS"), {{"CUSCOD", code}});
    // Three records of C001 in every table, one of C002 between them.
    for (const auto& [table, field] : kCustomerTables) {
      for (const char* code : {"C001", "C002", "C001", "C001"}) {
        FieldValues values = {{field, code}, {"DOCNUM", "IV0000001"}};
        if (std::string(table) == "BKTRN") values = {{field, code}, {"BKTRNTYP", "RC"}};
        if (std::string(table) != "ARTRN") values.erase("DOCNUM");
        appendRecord(path(table), values);
      }
    }
    // A paid cheque of the same code that the customer filter leaves out.
    appendRecord(path("BKTRN"), {{"CUSCOD", "C001"}, {"BKTRNTYP", "PC"}});
  }
  void TearDown() override {
    SetWriteScopeTestHook(nullptr);
    ResetCodeChangeRegistry();
    CompanyFixture::TearDown();
  }

  std::string path(const char* table) const { return data() + "/" + table + ".DBF"; }

  // The field's values in record order.
  std::vector<std::string> values(const char* table, const char* field) const {
    Writer w;
    DATA4* d = w.open(path(table));
    std::vector<std::string> out;
    if (d == nullptr) return out;
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) {
      std::string v = f4str(d4field(d, field));
      while (!v.empty() && v.back() == ' ') v.pop_back();
      out.push_back(v);
    }
    return out;
  }
  // Records of code in the field, found through the table's own indexes.
  int count(const char* table, const char* field, const char* code) const {
    int n = 0;
    for (const std::string& v : values(table, field)) n += v == code;
    return n;
  }

  // The customer's code field with ARMAS on the customer.
  FIELD4* customer(CQVData& on, const char* code) {
    DATA4* armas = UseARMAS(on);
    EXPECT_NE(armas, nullptr);
    EXPECT_EQ(d4seek(armas, code), 0);
    return d4field(armas, "CUSCOD");
  }


  void expectRenamed() {
    for (const auto& [table, field] : kCustomerTables) {
      SCOPED_TRACE(table);
      EXPECT_EQ(count(table, field, "C001"), std::string(table) == "BKTRN" ? 1 : 0);
      EXPECT_EQ(count(table, field, "C900"), 3);
      EXPECT_EQ(count(table, field, "C002"), 1);
    }
    EXPECT_EQ(values("ARMAS", "CUSCOD"), (std::vector<std::string>{"C900", "C002"}));
  }
};

TEST_F(CodeChangeTest, ACustomerCodeChangesInEveryTableThatHoldsIt) {
  std::vector<std::string> notDone;
  ASSERT_EQ(ChangeCodeCascade(&db, CodeKind::Customer, customer(db, "C001"), "C900", &notDone), kCascadeDone);
  EXPECT_TRUE(notDone.empty());
  EXPECT_TRUE(messages.boxes.empty());
  expectRenamed();
  // The cheque the filter leaves out keeps its code; so does its filter-free neighbour order.
  EXPECT_EQ(values("BKTRN", "CUSCOD").back(), "C001");
  // Tables the cascade opened are closed again; the master's stays open.
  EXPECT_EQ(code4data(&db.cb4, "ARTRN"), nullptr);
  EXPECT_NE(code4data(&db.cb4, "ARMAS"), nullptr);
}

TEST_F(CodeChangeTest, EqualCodesAndAMissingOpenerChangeNothing) {
  EXPECT_EQ(ChangeCodeCascade(&db, CodeKind::Customer, customer(db, "C001"), "C001"), kCascadeRefused);
  EXPECT_EQ(count("ARTRN", "CUSCOD", "C001"), 3);

  // The stock module has not given its opener: the master keeps its code.
  RegisterCodeChangeOpener("OpenStcrdCustomerMoves", nullptr);
  std::vector<std::string> notDone;
  EXPECT_EQ(ChangeCodeCascade(&db, CodeKind::Customer, customer(db, "C001"), "C900", &notDone), kCascadeIncomplete);
  EXPECT_EQ(notDone, std::vector<std::string>{"STCRD"});
  EXPECT_EQ(messages.numbers(), std::vector<int>{5037});
  EXPECT_EQ(count("ARMAS", "CUSCOD", "C001"), 1);
  EXPECT_EQ(count("STCRD", "PEOPLE", "C001"), 3);
  EXPECT_EQ(count("ARTRN", "CUSCOD", "C900"), 3);

  RegisterCodeChangeOpener("OpenStcrdCustomerMoves", &TestStcrdCustomerMoves);
  EXPECT_EQ(ChangeCodeCascade(&db, CodeKind::Customer, customer(db, "C001"), "C900"), kCascadeDone);
  expectRenamed();
}

TEST_F(CodeChangeTest, AHeldRecordStopsTheRenameUntilASecondRun) {
  lockWait.cancel = true;  // the user gives up waiting for the held line
  {
    qvtest::RecordHolder holder(path("OESOIT"), 3);  // the second C001 line
    std::vector<std::string> notDone;
    EXPECT_EQ(ChangeCodeCascade(&db, CodeKind::Customer, customer(db, "C001"), "C900", &notDone),
              kCascadeIncomplete);
    EXPECT_EQ(notDone, std::vector<std::string>{"OESOIT"});
    ASSERT_FALSE(messages.boxes.empty());
    EXPECT_EQ(messages.boxes.back().number, 5037);
    EXPECT_NE(messages.boxes.back().text.find("OESOIT"), std::string::npos);
    // The table is not half done, and the master keeps its code.
    EXPECT_EQ(count("OESOIT", "CUSCOD", "C001"), 3);
    EXPECT_EQ(count("ARMAS", "CUSCOD", "C001"), 1);
    EXPECT_EQ(count("ARTRN", "CUSCOD", "C900"), 3);
  }
  EXPECT_EQ(ChangeCodeCascade(&db, CodeKind::Customer, customer(db, "C001"), "C900"), kCascadeDone);
  expectRenamed();
}

TEST_F(CodeChangeTest, ARunKilledMidwayIsFinishedByTheNextRun) {
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Killed at the second write of a table (ARBAL's first comes after ARTRN's three).
    SetWriteScopeTestHook([](int write, WriteScopeStage stage) -> int {
      if (write == 2 && stage == WriteScopeStage::AfterChange) {
        static int tables = 0;
        if (++tables == 2) kill(getpid(), SIGKILL);
      }
      return 0;
    });
    CQVData child{};
    InitFormDatabase(child, nullptr);
    ChangeCodeCascade(&child, CodeKind::Customer, customer(child, "C001"), "C900");
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status));
  // ARTRN was done, the master not.
  EXPECT_EQ(count("ARTRN", "CUSCOD", "C900"), 3);
  EXPECT_EQ(count("ARMAS", "CUSCOD", "C001"), 1);

  // The company opening puts the half-done table back; the next run finishes.
  ASSERT_EQ(OpenCompanyData(&db), 0);
  EXPECT_EQ(count("ARBAL", "CUSCOD", "C001"), 3);
  EXPECT_EQ(ChangeCodeCascade(&db, CodeKind::Customer, customer(db, "C001"), "C900"), kCascadeDone);
  expectRenamed();
}

TEST_F(CodeChangeTest, AMasterHeldElsewhereChangesNothing) {
  lockWait.cancel = true;
  qvtest::RecordHolder holder(path("ARMAS"), 1);
  EXPECT_EQ(ChangeCodeCascade(&db, CodeKind::Customer, customer(db, "C001"), "C900"), kCascadeRefused);
  EXPECT_EQ(messages.numbers(), std::vector<int>{5015});
  for (const auto& [table, field] : kCustomerTables) EXPECT_EQ(count(table, field, "C900"), 0) << table;
}

TEST(CodeChangeRegistry, LaterModulesExtendAKindsList) {
  ResetCodeChangeRegistry();
  const size_t before = CodeChangeList(CodeKind::Salesman).size();
  AddCodeChangeEntry(CodeKind::Salesman, {"JBMAS", "SLMCOD", kMatchAll, 0, nullptr});
  std::vector<CodeChangeEntry> list = CodeChangeList(CodeKind::Salesman);
  ASSERT_EQ(list.size(), before + 1);
  EXPECT_STREQ(list.back().alias, "JBMAS");
  EXPECT_EQ(CodeChangeWidth(CodeKind::StockItem), 20);
  EXPECT_NE(FindCodeChangeOpener("OpenBktrnBT"), nullptr);
  ResetCodeChangeRegistry();
  EXPECT_EQ(CodeChangeList(CodeKind::Salesman).size(), before);
}

}  // namespace
