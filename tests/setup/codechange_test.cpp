// The code change of each code-table type, of journal books and of account
// sets on a fixture that holds the old code in every place of the type's
// list, in places the list filters out, and under other types.
#include "setup/codetypes.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "data/company.h"
#include "data/company_fixture.h"
#include "data/writescope.h"
#include "setup/series.h"
#include "support/processes.h"
#include "qvtable_isacc.h"
#include "qvtable_isrun.h"
#include "qvtable_istab.h"

namespace qvtest {
namespace {

// A record the fixture places: table, its fields, and the field that must
// hold the new code afterwards (null: nothing of the record may change).
struct Placed {
  std::string table;
  FieldValues fields;
  const char* changes;
};

class TypeCodeChangeTest : public CompanyFixture {
 public:
  void SetUp() override {
    CompanyFixture::SetUp();
    writeCompany();
    ResetCodeChangeRegistry();
    RegisterSetupCodeChangeOpeners();
  }
  void TearDown() override {
    SetCodeChangeAuthorizer(nullptr);
    CompanyFixture::TearDown();
  }

  // The records of a type's list: one per entry holding the old code in
  // its field, with what the entry's filter needs.
  std::vector<Placed> listed(const CodeTypeInfo& info, const std::string& old) {
    std::vector<Placed> out;
    for (const CodeChangeEntry& e : CodeChangeList(info.kind)) {
      FieldValues f = {{e.field, old}};
      std::string opener = e.opener != nullptr ? e.opener : "";
      if (opener == "OpenStcrdLocationMoves") f["POSOPR"] = "3";
      if (opener == "OpenBktrnBankMoves") f["BKTRNTYP"] = "QR";
      if (opener == "OpenOesoDeliveryType0") f["RECTYP"] = "0";
      if (opener == "OpenOesoDeliveryType5") f["RECTYP"] = "5";
      out.push_back({e.alias, f, e.field});
    }
    return out;
  }

  // Places the records, runs the change and checks every one of them.
  void runCase(const CodeTypeInfo& info, std::vector<Placed> places) {
    SCOPED_TRACE(std::string("type ") + info.type);
    const std::string old = info.width == 4 ? "OLD1" : "O1";
    const std::string fresh = info.width == 4 ? "NEW1" : "N1";
    std::vector<Placed> all = listed(info, old);
    all.insert(all.end(), places.begin(), places.end());
    // The same code under another type stays.
    all.push_back({"ISTAB", {{"TABTYP", "99"}, {"TYPCOD", old}}, nullptr});
    std::map<std::string, long> counts;
    std::vector<long> recs;
    for (const Placed& p : all) {
      FieldValues values;
      for (const auto& [k, v] : p.fields) {
        Writer w;
        DATA4* d = w.open(data() + "/" + p.table + ".DBF");
        if (d4field(d, k.c_str()) != nullptr) values[k] = v;
      }
      appendRecord(data() + "/" + p.table + ".DBF", values);
      recs.push_back(++counts[p.table]);
    }
    std::vector<std::string> before;
    for (size_t i = 0; i < all.size(); ++i) before.push_back(record(all[i].table, recs[i]));
    appendRecord(data() + "/ISTAB.DBF", {{"TABTYP", info.type}, {"TYPCOD", old}});
    const long master = counts["ISTAB"] + 1;

    ASSERT_EQ(OpenCompanyData(&db), 0);
    DATA4* codes = UseISTAB(db);
    ASSERT_EQ(d4go(codes, master), 0);
    std::vector<std::string> notDone;
    ASSERT_EQ(ChangeTypeCode(&db, info.type, fresh.c_str(), 1, &notDone), kCascadeDone);
    EXPECT_TRUE(notDone.empty());
    CloseAllTables(&db);

    EXPECT_EQ(readField(data() + "/ISTAB.DBF", "TYPCOD", master).substr(0, fresh.size()), fresh);
    for (size_t i = 0; i < all.size(); ++i) {
      const Placed& p = all[i];
      SCOPED_TRACE(p.table + (p.changes ? std::string(".") + p.changes : std::string(" untouched")));
      if (p.changes == nullptr) {
        EXPECT_EQ(record(p.table, recs[i]), before[i]);
      } else {
        EXPECT_EQ(readField(data() + "/" + p.table + ".DBF", p.changes, recs[i]).substr(0, fresh.size()), fresh);
      }
    }
  }

  std::string record(const std::string& table, long rec) {
    Writer w;
    DATA4* d = w.open(data() + "/" + table + ".DBF");
    if (d == nullptr || d4go(d, rec) != 0) return "<none>";
    return std::string(d4record(d), static_cast<size_t>(d4recWidth(d)));
  }
};

TEST_F(TypeCodeChangeTest, LocationsRenameEveryListedPlaceOnly) {
  runCase(*FindCodeType("21"), {{"STCRD", {{"PEOPLE", "OLD1"}, {"POSOPR", "1"}}, nullptr},  // a sale to a customer named so
                                {"STTRN", {{"PEOPLE", "OLD1"}}, "PEOPLE"}});
}

TEST_F(TypeCodeChangeTest, UnitsRenameTheItemsSecondaryUnitsToo) {
  runCase(*FindCodeType("20"), {{"STMAS", {{"QUCOD", "XX"}, {"CQUCOD", "O1"}}, "CQUCOD"},
                                {"STMAS", {{"QUCOD", "XX"}, {"LSELLQU", "O1"}}, "LSELLQU"},
                                {"STMAS", {{"QUCOD", "O1"}, {"SQUCOD", "O1"}}, "SQUCOD"},
                                {"STMAS", {{"QUCOD", "XX"}, {"STKGRP", "O1"}}, nullptr}});
}

TEST_F(TypeCodeChangeTest, BankNamesChangeOnReceivedChequesOnly) {
  runCase(*FindCodeType("01"), {{"BKTRN", {{"BKTRNTYP", "QP"}, {"BNKCOD", "O1"}}, nullptr},
                                {"BKTRN", {{"BKTRNTYP", "BT"}, {"BNKCOD", "O1"}}, nullptr}});
}

TEST_F(TypeCodeChangeTest, ShipViaAndQuotationStatusKeepToTheirKinds) {
  runCase(*FindCodeType("41"), {{"OESO", {{"RECTYP", "5"}, {"DLVBY", "O1"}}, nullptr}});
}

TEST_F(TypeCodeChangeTest, QuotationStatusesLeaveOrders) {
  runCase(*FindCodeType("44"), {{"OESO", {{"RECTYP", "0"}, {"DLVBY", "O1"}}, nullptr}});
}

TEST_F(TypeCodeChangeTest, EveryOtherTypeThroughItsList) {
  for (const char* type : {"22", "23", "40", "42", "43", "45", "46", "47", "52", "53", "50"}) {
    TearDown();
    SetUp();
    runCase(*FindCodeType(type), {});
    if (HasFatalFailure()) return;
  }
}

TEST_F(TypeCodeChangeTest, ReservedCodesAndNewCodeChecks) {
  EXPECT_EQ(ReservedCodeMessage("44", "\xF9\xF9"), 103);
  EXPECT_EQ(ReservedCodeMessage("46", "\xF9\xF9"), 103);
  EXPECT_EQ(ReservedCodeMessage("45", "\xF9\xF9"), 96);
  EXPECT_EQ(ReservedCodeMessage("45", "AB"), 0);
  EXPECT_EQ(ReservedCodeMessage("40", "\xF9\xF9"), 0);
  appendRecord(data() + "/ISTAB.DBF", {{"TABTYP", "40"}, {"TYPCOD", "T001"}});
  appendRecord(data() + "/ISTAB.DBF", {{"TABTYP", "45"}, {"TYPCOD", "C1"}});
  ASSERT_EQ(OpenCompanyData(&db), 0);
  EXPECT_EQ(ValidateNewTypeCode(&db, "40", "T001"), 0);
  EXPECT_EQ(ValidateNewTypeCode(&db, "40", "C1"), 1);  // the same code as a customer type
  EXPECT_EQ(ValidateNewTypeCode(&db, "40", "    "), 0);
  EXPECT_EQ(ValidateNewTypeCode(&db, "45", "C1"), 0);
  EXPECT_EQ(messages.numbers(), (std::vector<int>{4, 4}));
  EXPECT_EQ(ValidateNewTypeCode(&db, "55", "ZZ"), 0);  // no code change for this type
}

// Below level 9 a supervisor is asked; a refusal changes nothing, an
// authorisation to be logged writes one entry.
TEST_F(TypeCodeChangeTest, BelowLevelNineASupervisorDecides) {
  appendRecord(data() + "/ARMAS.DBF", {{"CUSCOD", "C001"}, {"CUSTYP", "C1"}});
  appendRecord(data() + "/ISTAB.DBF", {{"TABTYP", "45"}, {"TYPCOD", "C1"}});
  ASSERT_EQ(OpenCompanyData(&db), 0);
  SetSessionUser("CLERK", 5, 'T');
  static int asked;
  static int answer;
  asked = 0;
  answer = -1;
  SetCodeChangeAuthorizer([](CQVData*) {
    ++asked;
    return answer;
  });
  DATA4* codes = UseISTAB(db);
  ASSERT_EQ(d4go(codes, 1), 0);
  EXPECT_EQ(ChangeTypeCode(&db, "45", "C2", 1), kCascadeRefused);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(readField(data() + "/ARMAS.DBF", "CUSTYP"), "C1");
  answer = 2;
  EXPECT_EQ(ChangeTypeCode(&db, "45", "C2", 1), kCascadeDone);
  EXPECT_EQ(readField(data() + "/ARMAS.DBF", "CUSTYP"), "C2");
  CloseAllTables(&db);
  Writer w;
  DATA4* log = w.open(program + "/SECURE/ISLOG.DBF");
  ASSERT_NE(log, nullptr);
  EXPECT_EQ(d4recCount(log), 1);
  // Level 9 with the right: nobody is asked.
  SetSessionUser("ADMIN", 9, 'T');
  ASSERT_EQ(OpenCompanyData(&db), 0);
  ASSERT_EQ(d4go(UseISTAB(db), 1), 0);
  EXPECT_EQ(ChangeTypeCode(&db, "45", "C3", 1), kCascadeDone);
  EXPECT_EQ(asked, 2);
}

// Another program holding a record of a listed table stops the change
// before the code record is renamed, naming the table; run again, it ends.
TEST_F(TypeCodeChangeTest, AHeldRecordStopsTheChangeUntilItIsRunAgain) {
  appendRecord(data() + "/STMAS.DBF", {{"STKCOD", "A"}, {"STKGRP", "G001"}});
  appendRecord(data() + "/ISTAB.DBF", {{"TABTYP", "22"}, {"TYPCOD", "G001"}});
  ASSERT_EQ(OpenCompanyData(&db), 0);
  qvtest::RecordHolder holder(data() + "/STMAS.DBF", 1);
  lockWait.cancel = true;
  DATA4* codes = UseISTAB(db);
  ASSERT_EQ(d4go(codes, 1), 0);
  std::vector<std::string> notDone;
  EXPECT_EQ(ChangeTypeCode(&db, "22", "G002", 1, &notDone), kCascadeIncomplete);
  EXPECT_EQ(notDone, std::vector<std::string>{"STMAS"});
  EXPECT_EQ(readField(data() + "/ISTAB.DBF", "TYPCOD"), "G001");
  EXPECT_EQ(readField(data() + "/STMAS.DBF", "STKGRP"), "G001");
  holder.letGo();
  lockWait.cancel = false;
  ASSERT_EQ(d4go(codes, 1), 0);
  EXPECT_EQ(ChangeTypeCode(&db, "22", "G002", 1, &notDone), kCascadeDone);
  EXPECT_EQ(readField(data() + "/ISTAB.DBF", "TYPCOD"), "G002");
  EXPECT_EQ(readField(data() + "/STMAS.DBF", "STKGRP"), "G002");
}

TEST_F(TypeCodeChangeTest, BooksAndAccountSets) {
  appendRecord(data() + "/ISRUN.DBF", {{"DOCTYP", "GL"}, {"DOCCOD", "JV"}, {"PREFIX", "JV"}});
  appendRecord(data() + "/ISRUN.DBF", {{"DOCTYP", "IV"}, {"PREFIX", "IV"}, {"JNLTYP", "JV"}});
  appendRecord(data() + "/ISRUN.DBF", {{"DOCTYP", "RE"}, {"PREFIX", "RE"}, {"JNLTYP", "SV"}});
  appendRecord(data() + "/GLJNL.DBF", {{"JNLTYP", "JV"}, {"VOUCHER", "JV0000001"}, {"VOUDAT", "20260105"}});
  appendRecord(data() + "/ISACC.DBF", {{"SETTYP", "S"}, {"ACCCOD", "ST01"}});
  appendRecord(data() + "/ISACC.DBF", {{"SETTYP", "F"}, {"ACCCOD", "ST01"}});
  appendRecord(data() + "/STMAS.DBF", {{"STKCOD", "A"}, {"ACCCOD", "ST01"}});
  appendRecord(data() + "/FAMAS.DBF", {{"ACCCOD", "ST01"}});
  ASSERT_EQ(OpenCompanyData(&db), 0);
  ASSERT_EQ(d4go(UseISRUN(db), 1), 0);
  EXPECT_EQ(ChangeBookCode(&db, "GJ", 1), kCascadeDone);
  ASSERT_EQ(d4go(UseISACC(db), 1), 0);
  EXPECT_EQ(ChangeAccountSetCode(&db, "ST02", 1), kCascadeDone);
  CloseAllTables(&db);
  EXPECT_EQ(readField(data() + "/ISRUN.DBF", "DOCCOD", 1), "GJ");
  EXPECT_EQ(readField(data() + "/ISRUN.DBF", "PREFIX", 1), "JV");
  EXPECT_EQ(readField(data() + "/ISRUN.DBF", "JNLTYP", 2), "GJ");
  EXPECT_EQ(readField(data() + "/ISRUN.DBF", "JNLTYP", 3), "SV");
  EXPECT_EQ(readField(data() + "/GLJNL.DBF", "JNLTYP"), "GJ");
  EXPECT_EQ(readField(data() + "/ISACC.DBF", "ACCCOD", 1), "ST02");
  EXPECT_EQ(readField(data() + "/ISACC.DBF", "ACCCOD", 2), "ST01");
  EXPECT_EQ(readField(data() + "/STMAS.DBF", "ACCCOD"), "ST02");
  EXPECT_EQ(readField(data() + "/FAMAS.DBF", "ACCCOD"), "ST01");
}

// The book keeps its lock from the first write of the change to its own:
// another program cannot take it while the vouchers are renamed.
namespace {
std::string g_books;
int g_bookTakenAt = 0;
// Whether another program can lock the book (record 1) now.
bool AnotherProgramLocksTheBook() {
  pid_t pid = fork();
  if (pid == 0) {
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    cb.lockAttempts = 1;
    cb.errOpen = 0;
    DATA4* d = d4open(&cb, g_books.c_str());
    _exit(d != nullptr && d4lock(d, 1) == 0 ? 0 : 1);
  }
  int status = 0;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
int TryTheBook(int write, WriteScopeStage stage) {
  if (stage == WriteScopeStage::BeforeChange && g_bookTakenAt == 0 && AnotherProgramLocksTheBook())
    g_bookTakenAt = write;
  return 0;
}
}  // namespace

TEST_F(TypeCodeChangeTest, TheBookStaysLockedUntilItIsWritten) {
  // The book names itself as its series' book too.
  appendRecord(data() + "/ISRUN.DBF", {{"DOCTYP", "GL"}, {"DOCCOD", "JV"}, {"PREFIX", "JV"}, {"JNLTYP", "JV"}});
  appendRecord(data() + "/ISRUN.DBF", {{"DOCTYP", "IV"}, {"PREFIX", "IV"}, {"JNLTYP", "JV"}});
  appendRecord(data() + "/GLJNL.DBF", {{"JNLTYP", "JV"}, {"VOUCHER", "JV0000001"}, {"VOUDAT", "20260105"}});
  ASSERT_EQ(OpenCompanyData(&db), 0);
  g_books = data() + "/ISRUN.DBF";
  g_bookTakenAt = 0;
  SetWriteScopeTestHook(&TryTheBook);
  ASSERT_EQ(d4go(UseISRUN(db), 1), 0);
  EXPECT_EQ(ChangeBookCode(&db, "GJ", 1), kCascadeDone);
  SetWriteScopeTestHook(nullptr);
  EXPECT_EQ(g_bookTakenAt, 0) << "another program took the book at write " << g_bookTakenAt;
  // Once the change is over the book is free again.
  EXPECT_TRUE(AnotherProgramLocksTheBook());
  CloseAllTables(&db);
  EXPECT_EQ(readField(data() + "/ISRUN.DBF", "DOCCOD", 1), "GJ");
  EXPECT_EQ(readField(data() + "/ISRUN.DBF", "JNLTYP", 1), "GJ");
  EXPECT_EQ(readField(data() + "/ISRUN.DBF", "JNLTYP", 2), "GJ");
  EXPECT_EQ(readField(data() + "/GLJNL.DBF", "JNLTYP"), "GJ");
}

}  // namespace
}  // namespace qvtest
