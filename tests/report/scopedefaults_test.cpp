// The scope record's defaults per module over a small company, the rights
// filter of the financial statements, the scope screens' field callbacks
// and the scope table.
#include "report/scopedefaults.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "base/cp874literal.h"
#include "base/textutil.h"
#include "data/company.h"
#include "data/company_fixture.h"
#include "data/dates.h"
#include "data/filter.h"
#include "data/periods.h"
#include "forms/globaltables.h"
#include "forms/screendef.h"
#include "forms/sharedlists.h"
#include "qvtable_aptrn.h"
#include "qvtable_armas.h"
#include "qvtable_famas.h"
#include "qvtable_isfld.h"
#include "qvtable_scacclv.h"
#include "qvtable_scuser.h"
#include "report/rwtprnsetup.h"
#include "report/scopecallbacks.h"
#include "shell/rights.h"

namespace {

// The to-value expected in DOCNUM2 and CHQNUM2: twelve bytes of 0xF9, which sort after digits and
// Latin letters in byte order. The parentheses matter, since braces would build a string from a
// list of characters.
const std::string kHighest(12, '\xF9');

// Adds nothing to FormScreen; it gives the callbacks a form that carries the database, the
// callback table, the warnings and the redisplay request.
class ScopeForm : public FormScreen {};

// What the fake lists were asked for, and what they answer.
struct FakeLists {
  std::vector<std::string> calls;
  std::string pick;  // empty: the user cancels
};
// Screen callbacks are plain function pointers and cannot capture a fixture, so the fakes reach
// its lists through this pointer. SetUp sets it and TearDown clears it; a fake called outside that
// span would dereference null.
FakeLists* g_lists = nullptr;

// The call is recorded even when the user cancels. Cancelling returns 0 and leaves the typed text;
// a pick replaces the text and returns 1.
int FakeList(const char* name, CallbackCall& call) {
  g_lists->calls.push_back(name);
  if (g_lists->pick.empty()) return 0;
  *call.text = g_lists->pick;
  return 1;
}
// A callback receives no name of its own, so each list needs a separate function that supplies the
// name to record.
int FakeCustomers(CallbackCall& call) { return FakeList("armasslx", call); }
int FakeSalesmen(CallbackCall& call) { return FakeList("oeslmsl", call); }
int FakeAccountSets(CallbackCall& call) { return FakeList("isaccsl", call); }
int FakeItems(CallbackCall& call) { return FakeList("stmassl", call); }
int FakeAccountCheck(CallbackCall& call) { return FakeList("vgl_accnum", call); }

const CallbackEntry kFakeScopeLists[] = {
    {"armasslx", &FakeCustomers}, {"oeslmsl", &FakeSalesmen}, {"isaccsl", &FakeAccountSets}, {nullptr, nullptr}};
// These two are given to SetScreenCallbackTable and not to the scope families, because the item
// and account checks look for their lists there.
const CallbackEntry kFakeGlobal[] = {{"stmassl", &FakeItems}, {"vgl_accnum", &FakeAccountCheck}, {nullptr, nullptr}};

// Builds a company with two years of periods, a chosen printer and a blank scope record. Tests add
// master records, call one of the Set...ScopeDefaults functions or a field callback, and read the
// result from db.ISFLD_data. That record also has a program-wide copy: SaveIsfldRecord writes it
// and RestoreIsfldRecord brings it back, so a value set by hand has to be saved before the next
// defaults call.
class ScopeDefaultsTest : public qvtest::CompanyFixture {
 protected:
  void SetUp() override {
    CompanyFixture::SetUp();
    // Appended, so the fixture's own messages stay. Tests expect number 70 for a date outside the
    // periods and 5025 for a list that is not available.
    std::ofstream(program + "/THAI/IS.TXT", std::ios::app) << "70\tdate outside %s to %s\n";
    std::ofstream(program + "/THAI/LIB.TXT", std::ios::app) << "5025\t%s is not available yet\n";
    // The English file goes under the THAI folder, which is why a later test expects the title
    // "Fixed assets". This copy_file throws if the target already exists.
    std::filesystem::copy_file(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG/RIVOZUVE.LU",
                               program + "/THAI/RIVOZUVE.LU");
    // Receivables, payables and stock get different limits, so a test can tell from a number which
    // module filled a field.
    writeCompany({{"ARDUE1", "15"}, {"ARDUE2", "30"}, {"AROVR1", "45"}, {"AROVR2", "60"}, {"AROVR3", "90"},
                  {"APDUE1", "10"}, {"APDUE2", "20"}, {"APOVR1", "40"}, {"APOVR2", "50"}, {"APOVR3", "70"},
                  {"STAGE1", "31"}, {"STAGE2", "62"}, {"STAGE3", "93"}, {"GLPICT", "99-9999"},
                  {"STPICT", "!!-999"}, {"FAPICT", "!!!-99"}});
    // Periods are the months of 2026 and 2027.
    qvtest::FieldValues periods;
    // Example: n = 13 gives year 2026 + 12 / 12 = 2027 and month 12 % 12 + 1 = 1, so January 2027
    // goes into BEG1NY and END1NY. With n = 12 the year is still 2026 and the fields are BEG12 and
    // END12.
    for (int n = 1; n <= kPeriodCount; ++n) {
      char month[8], first[9], last[9], name[12];
      std::snprintf(month, sizeof month, "%d%02d", 2026 + (n - 1) / 12, (n - 1) % 12 + 1);
      GetMonthBounds(month, first, last);
      // The second year's periods are the "NY" fields.
      const char* year = n > 12 ? "NY" : "";
      std::snprintf(name, sizeof name, "BEG%d%s", (n - 1) % 12 + 1, year);
      periods[name] = first;
      std::snprintf(name, sizeof name, "END%d%s", (n - 1) % 12 + 1, year);
      periods[name] = last;
    }
    // The period record has to be on disk before the company is opened and the period table is
    // loaded from it.
    appendRecord(data() + "/ISPRD.DBF", periods);
    ASSERT_EQ(OpenCompanyData(&db), 0);
    ReloadPeriodTable(&qv);
    SetWorkingDate("20260315");
    // LPP 33 comes back as the default of LINE, which needs this printer to be selected before the
    // defaults are set.
    appendRecord(program + "/SECURE/SCPRN.DBF", {{"PRNNUM", "1"}, {"PRNNAM", "dotmatrix"}, {"LPP", "33"}});
    SelectReportPrinter("1", true);

    // Each test starts with a blank scope record.
    ASSERT_NE(UseISFLD(db), nullptr);
    d4blank(db.ISFLD_data);
    // Blanking changes the form's record alone. Saving it clears the program-wide copy too, which
    // would otherwise carry an earlier test's values and set-once state into this one.
    SaveIsfldRecord(&db);
    form.db = &db;
    form.callbacks = ScopeCallbackTable();
    g_lists = &lists;
  }
  // Undoes the program-wide settings a test may have made. The families are installed again
  // without the fakes, since those would use the cleared g_lists, and all this happens before the
  // base class closes down the company.
  void TearDown() override {
    g_lists = nullptr;
    form.fields.clear();
    SetSelectListRunner(nullptr);
    SetScreenCallbackTable(nullptr);
    InstallScopeCallbackFamilies({kScopeFieldCallbacks});
    ResetPrinterSelection();
    ResetUserProfile();
    CompanyFixture::TearDown();
  }

  void Add(const char* table, const qvtest::FieldValues& values) {
    appendRecord(data() + "/" + table + ".DBF", values);
  }

  // The masters of a small company.
  void AddMasters() {
    for (const char* c : {"C001", "C900"}) Add("ARMAS", {{"CUSCOD", c}});
    for (const char* c : {"S1", "S7"}) Add("OESLM", {{"SLMCOD", c}});
    for (const char* c : {"P01", "P20"}) Add("APMAS", {{"SUPCOD", c}});
    // Items and locations are added out of code order, and group G1 belongs to B-200 and not to
    // the first item A-100. A default taken from record order, or from the first item's group,
    // would therefore show.
    Add("STMAS", {{"STKCOD", "B-200"}, {"STKGRP", "G1"}});
    Add("STMAS", {{"STKCOD", "A-100"}, {"STKGRP", "G2"}});
    Add("STMAS", {{"STKCOD", "C-300"}, {"STKGRP", "G3"}});
    Add("STLOC", {{"STKCOD", "A-100"}, {"LOCCOD", "03"}});
    Add("STLOC", {{"STKCOD", "B-200"}, {"LOCCOD", "07"}});
    Add("STLOC", {{"STKCOD", "A-100"}, {"LOCCOD", "01"}});
    for (const char* c : {"05", "01"}) Add("BKMAS", {{"BNKACC", c}});
    // Code tables: the last code of a type, never the next type's.
    for (auto [type, code] : {std::pair{"40", "N1"}, {"40", "S9"}, {"41", "ZZ"}, {"44", "01"}, {"44", "03"},
                              {"52", "A1"}, {"52", "B2"}, {"53", "ZZ"}})
      Add("ISTAB", {{"TABTYP", type}, {"TYPCOD", code}});
  }

  // Trailing blanks of the fixed-width field are cut, so an empty result means a blank field.
  std::string Scope(const char* name) { return TrimmedRight(f4str(d4field(db.ISFLD_data, name))); }
  // A blank field also reads as 0; where blank and zero must be told apart, use Scope.
  int ScopeInt(const char* name) { return f4int(d4field(db.ISFLD_data, name)); }
  // Changes the form's record only and does not reach the program-wide copy until SaveIsfldRecord
  // is called.
  void SetScope(const char* name, const char* value) { f4assign(d4field(db.ISFLD_data, name), value); }
  // What the program-wide copy holds, read back into the form's record.
  std::string Kept(const char* name) {
    // Blanked first, so what is read afterwards can only come from the copy. Unsaved changes in
    // the form's record are lost here.
    d4blank(db.ISFLD_data);
    RestoreIsfldRecord(&db);
    return Scope(name);
  }

  void ExpectScope(const std::map<std::string, std::string>& expected) {
    for (const auto& [name, value] : expected) EXPECT_EQ(Scope(name.c_str()), value) << name;
  }

  // A restricted user, for the rights of the financial statements.
  void LoginClerk() {
    // The appended record stays current, and LoadUserProfile is called with it in place. A failed
    // ASSERT in this helper leaves the helper but not the calling test.
    DATA4* users = UseSCUSER(qv);
    ASSERT_NE(users, nullptr);
    SCUSER_FLD* f = GetFldSCUSER(qv);
    d4blank(users);
    f4assign(f->rectyp, "U");
    f4assign(f->reccod, "CLERK");
    f4assignChar(f->secure, '1');
    f4assignChar(f->language, 'T');
    f4assignChar(f->authlev, '2');
    f4assign(f->pwddat, "20260105");
    ASSERT_EQ(d4append(users), 0);
    ASSERT_EQ(LoadUserProfile(nullptr), 1);
  }
  void AddStatementRights(const char* statement, char access) {
    // accessid has to match the reccod that LoginClerk writes. Access N hides a statement and Y
    // shows it.
    DATA4* d = UseSCACCLV(qv);
    ASSERT_NE(d, nullptr);
    SCACCLV_FLD* f = GetFldSCACCLV(qv);
    d4blank(d);
    f4assign(f->filename, QV_CP874("ร/ง59"));
    f4assign(f->accessid, "CLERK");
    f4assign(f->submod, statement);
    f4assignChar(f->rgtaccess, access);
    ASSERT_EQ(d4append(d), 0);
  }

  // The typed text is kept in the member text, so a test can see afterwards what the callback put
  // there. Without a desc the shared, empty field is used, which suits callbacks that need no
  // arguments or lookup of their own.
  int Call(ScreenCallback f, const std::string& typed, FieldDesc* desc = nullptr) {
    text = typed;
    CallbackCall call;
    call.text = &text;
    call.form = &form;
    call.desc = desc != nullptr ? desc : &field;
    return f(call);
  }
  // Looks in the scope screens' own family only, so the fakes are not found here. The name must
  // exist in it, because Call invokes the result without a null test.
  ScreenCallback Named(const char* name) { return FindCallback(kScopeFieldCallbacks, name); }

  ScopeForm form;
  FieldDesc field;
  std::string text;
  FakeLists lists;
};

// Open handles of a file of this process.
int OpenHandles(const std::string& path) {
  int n = 0;
  // The links under /proc/self/fd hold resolved paths, so the path is resolved as well before the
  // two are compared.
  const std::string target = std::filesystem::weakly_canonical(path).string();
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    // With an error code, a descriptor that closes during the walk gives an empty path and is
    // skipped, where the other overload would throw.
    std::error_code ec;
    if (std::filesystem::read_symlink(entry.path(), ec).string() == target) ++n;
  }
  return n;
}

// ---------------------------------------------------------------------------
// Defaults

TEST_F(ScopeDefaultsTest, ReceivablesDefaultsTakeTheMastersThePeriodAndTheCompanyAgeing) {
  AddMasters();
  ASSERT_EQ(SetArScopeDefaults(&db), 0);
  // The working date 20260315 lies in period 3, hence the date ranges from 20260301 to 20260331
  // and the tax period 202603. To-fields take the last code in order, such as C900 for customers.
  ExpectScope({
      {"STKCOD1", "A-100"},   {"STKCOD2", "C-300"},   {"STKGRP1", "G1"},      {"STKGRP2", "G3"},
      {"CUSCOD1", ""},        {"CUSCOD2", "C900"},    {"SLMCOD2", "S7"},      {"SUPCOD2", "P20"},
      {"DOCNUM2", kHighest},  {"CHQNUM2", kHighest},  {"CHQSTAT1", "00"},     {"CHQSTAT2", "21"},
      {"LOCCOD1", "01"},      {"LOCCOD2", "07"},      {"LOCCOD3", "01"},      {"LOCCOD4", "07"},
      {"BNKACC1", "01"},      {"BNKACC2", "05"},      {"AREACOD2", "S9"},     {"QTSTAT2", "03"},
      {"CUSTYP2", ""},        {"DEP1", "*"},          {"ASDATE", "20260315"}, {"AGEDATE", ""},
      {"DATE1", "20260301"},  {"DATE2", "20260331"},  {"POSDAT1", "20260301"}, {"POSDAT2", "20260331"},
      {"VATPRD", "20260315"}, {"TAXPRD", "202603"},   {"QTDATE1", "20260315"}, {"QTDATE2", "20260315"},
      {"PRNITEM", "Y"},       {"PARTIALDET", "Y"},    {"PRNZERO", "N"},       {"PRNERR", "N"},
      {"REMDOCONLY", "N"},    {"OVRDUEONLY", "N"},    {"PRNNOTBI", "N"},
      {"ARAI", "Y"}, {"ARHS", "Y"}, {"ARIV", "Y"}, {"AROI", "Y"}, {"ARDN", "Y"}, {"ARSR", "Y"}, {"ARRE", "Y"},
      {"SPARE83", ""}, {"APAE", ""}, {"GLDEFSET", ""}, {"PRNLOC", ""},
  });
  // The company has two not-due and three overdue limits, so the last column repeats the one
  // before it: 30 and 90. AMT2 and AMT3 are the day after an overdue limit, 45 + 1 and 60 + 1.
  // APNOTDUE1 stays 0 because the payables part has not been filled.
  const std::map<std::string, int> numbers = {
      {"ARNOTDUE1", 15}, {"ARNOTDUE2", 30}, {"ARNOTDUE3", 30}, {"AROVRDUE1", 45}, {"AROVRDUE2", 60},
      {"AROVRDUE3", 90}, {"AROVRDUE4", 90}, {"AMT1", 1},       {"AMT2", 46},      {"AMT3", 61},
      {"ASPERIOD", 3},   {"PERIOD1", 3},    {"PERIOD2", 3},    {"PAGE1", 1},      {"PAGE2", 9999},
      {"LINE", 33},      {"APNOTDUE1", 0},
  };
  for (const auto& [name, value] : numbers) EXPECT_EQ(ScopeInt(name.c_str()), value) << name;
  EXPECT_EQ(Kept("CUSCOD2"), "C900");

  // Set once: what the user typed stays, in this and the next report.
  SetScope("CUSCOD2", "C500");
  f4assignInt(d4field(db.ISFLD_data, "ARNOTDUE2"), 21);
  SaveIsfldRecord(&db);
  // C999 would now be the last customer, so C500 surviving the second call proves that the field
  // was not computed again.
  Add("ARMAS", {{"CUSCOD", "C999"}});
  ASSERT_EQ(SetArScopeDefaults(&db), 0);
  EXPECT_EQ(Scope("CUSCOD2"), "C500");
  EXPECT_EQ(ScopeInt("ARNOTDUE2"), 21);
}

TEST_F(ScopeDefaultsTest, EachModuleFillsItsOwnPartOnceAndLeavesTheGeneralPartTheUserChanged) {
  AddMasters();
  ASSERT_EQ(SetArScopeDefaults(&db), 0);
  SetScope("CUSCOD2", "C500");
  SaveIsfldRecord(&db);

  ASSERT_EQ(SetApScopeDefaults(&db), 0);
  EXPECT_EQ(Scope("CUSCOD2"), "C500");
  // The AMT fields are shared between modules: payables turns AMT2 from 46 into 40 + 1 and AMT3
  // from 61 into 50 + 1. The receivables limits, such as ARNOTDUE1, are left alone.
  const std::map<std::string, int> payables = {
      {"APNOTDUE1", 10}, {"APNOTDUE2", 20}, {"APNOTDUE3", 20}, {"APOVRDUE1", 40}, {"APOVRDUE2", 50},
      {"APOVRDUE3", 70}, {"APOVRDUE4", 70}, {"AMT1", 1},       {"AMT2", 41},      {"AMT3", 51},
      {"ARNOTDUE1", 15},
  };
  for (const auto& [name, value] : payables) EXPECT_EQ(ScopeInt(name.c_str()), value) << name;
  for (const char* kind : {"APAE", "APHP", "APRR", "APOE", "APDR", "APGR", "APPS"}) EXPECT_EQ(Scope(kind), "Y") << kind;
  for (const char* spare : {"SPARE73", "SPARE76", "SPARE80"}) EXPECT_EQ(Scope(spare), "") << spare;

  // Clearing the scope record fills every part again.
  d4blank(db.ISFLD_data);
  // Saving the blank record also removes the set-once state, so the next call treats every part as
  // unfilled. Only payables is called here, which is why ARNOTDUE1 then reads 0.
  SaveIsfldRecord(&db);
  ASSERT_EQ(SetApScopeDefaults(&db), 0);
  EXPECT_EQ(Scope("CUSCOD2"), "C900");
  EXPECT_EQ(ScopeInt("ARNOTDUE1"), 0);
  // Called for its side effect: it loads the saved copy into the record that the next line reads.
  Kept("APOVRDUE4");
  EXPECT_EQ(ScopeInt("APOVRDUE4"), 70);
}

TEST_F(ScopeDefaultsTest, EmptyMastersLeaveTheToFieldsAsTheyWere) {
  SetScope("CUSCOD2", "KEEP");
  SetScope("STKCOD1", "KEEP");
  SetScope("LOCCOD2", "K2");
  SetScope("BNKACC2", "K9");
  SetScope("AREACOD2", "KEEP");
  SetScope("ACCNUM2", "KEEP");
  SaveIsfldRecord(&db);
  ASSERT_EQ(SetStockScopeDefaults(&db), 0);
  // With no masters there is no first or last code to take, so the old values stay. LOCCOD4
  // receives K2 all the same, as it follows LOCCOD2, and PRNLOC shows that the defaults did run.
  ExpectScope({{"CUSCOD2", "KEEP"}, {"STKCOD1", "KEEP"}, {"LOCCOD2", "K2"}, {"LOCCOD4", "K2"},
               {"BNKACC2", "K9"}, {"AREACOD2", "KEEP"}, {"ACCNUM2", "KEEP"}, {"PRNLOC", "Y"}});
}

TEST_F(ScopeDefaultsTest, AWorkingDateOutsideThePeriodsLeavesThePeriodFields) {
  // The periods cover 2026 and 2027 only. Fields derived from a period stay blank, while ASDATE
  // and the page range are set as usual.
  SetWorkingDate("20290101");
  ASSERT_EQ(SetArScopeDefaults(&db), 0);
  EXPECT_EQ(Scope("ASDATE"), "20290101");
  EXPECT_EQ(Scope("DATE1"), "");
  EXPECT_EQ(Scope("PERIOD1"), "");
  EXPECT_EQ(ScopeInt("PAGE2"), 9999);
}

TEST_F(ScopeDefaultsTest, StockDefaultsTwiceOpenOneSecondHandleOfPayables) {
  AddMasters();
  for (const char* a : {"1100", "5900"}) Add("GLACC", {{"ACCNUM", a}});
  // ACCCOD2 must become S02: S03 is passed over for its method "-", and T01 belongs to another set
  // type.
  Add("ISACC", {{"SETTYP", "S"}, {"ACCCOD", "S01"}, {"METHOD", "A"}});
  Add("ISACC", {{"SETTYP", "S"}, {"ACCCOD", "S02"}, {"METHOD", "F"}});
  Add("ISACC", {{"SETTYP", "S"}, {"ACCCOD", "S03"}, {"METHOD", "-"}});  // an item's own set
  Add("ISACC", {{"SETTYP", "T"}, {"ACCCOD", "T01"}, {"METHOD", "A"}});
  Add("APTRN", {{"DOCNUM", "RR0000001"}, {"DOCDAT", "20260302"}});

  ASSERT_EQ(SetStockScopeDefaults(&db), 0);
  ASSERT_NE(db.APTRNX_data, nullptr);
  // Kept to show that the second call reuses this handle. A fresh one on every call would leave an
  // open file behind each time.
  DATA4* clone = db.APTRNX_data;
  const int handles = OpenHandles(data() + "/APTRN.DBF");
  // One handle for the payables table itself and one for its second instance, APTRNX.
  EXPECT_EQ(handles, 2);
  ExpectScope({{"ACCNUM2", "5900"}, {"ACCNUM1", ""}, {"ACCCOD2", "S02"}, {"NOMOVE", "N"}, {"PRNITEM", "N"},
               {"PRNLOC", "Y"}, {"PRNLOT", "Y"}, {"PRNVAL", ""}, {"TK_DEL", "N"}, {"TK_DATE", "20260315"},
               {"TK_LASTAK", "20260315"}, {"TK_MOVAFT", ""}, {"INQ_DATE", "20260315"}, {"INQ_LOCCOD", "01"},
               {"STKCOD2", "C-300"}});
  // As with the other modules, the fourth column repeats the third, 93, and AMT2 and AMT3 come
  // from the first two limits: 31 + 1 and 62 + 1.
  const std::map<std::string, int> numbers = {{"STOVRDUE1", 31}, {"STOVRDUE2", 62}, {"STOVRDUE3", 93},
                                              {"STOVRDUE4", 93}, {"AMT1", 1},       {"AMT2", 32},
                                              {"AMT3", 63},      {"INQ_QTY", 0}};
  for (const auto& [name, value] : numbers) EXPECT_EQ(ScopeInt(name.c_str()), value) << name;
  EXPECT_STREQ(d4alias(clone), "APTRNX");
  EXPECT_EQ(d4tagSelected(clone), GetTagAPTRN(db)->tag1);

  SetScope("ACCNUM2", "4000");
  SaveIsfldRecord(&db);
  ASSERT_EQ(SetStockScopeDefaults(&db), 0);
  EXPECT_EQ(Scope("ACCNUM2"), "4000");  // set once
  EXPECT_EQ(db.APTRNX_data, clone);
  EXPECT_EQ(OpenHandles(data() + "/APTRN.DBF"), handles);
  EXPECT_TRUE(messages.boxes.empty());
}

TEST_F(ScopeDefaultsTest, ASecondHandleOfPayablesThatCannotOpenSetsNoStockDefaults) {
  AddMasters();
  // Opened before the rename, so the first handle keeps working on the renamed file while an open
  // by name fails.
  ASSERT_NE(UseAPTRN(db), nullptr);
  // The table stays open while its file is gone: a second handle cannot open.
  std::filesystem::rename(data() + "/APTRN.DBF", data() + "/APTRN.OLD");
  const int rc = SetStockScopeDefaults(&db);
  // The name is put back before anything is checked, so a failed assertion cannot leave the table
  // missing for TearDown.
  std::filesystem::rename(data() + "/APTRN.OLD", data() + "/APTRN.DBF");
  EXPECT_EQ(rc, -1);
  ASSERT_FALSE(messages.numbers().empty());
  EXPECT_EQ(messages.numbers().back(), 5016);
  EXPECT_NE(messages.boxes.back().text.find("APTRN"), std::string::npos);
  EXPECT_EQ(db.APTRNX_data, nullptr);
  // CodeBase calls refuse to work while an error code is set, so the failed open must not leave
  // one behind.
  EXPECT_EQ(error4code(&db.cb4), 0);
  // The failure comes before anything is saved: even STKCOD2, for which the masters offer C-300,
  // is empty in the copy. That is also what lets the later retry fill everything.
  EXPECT_EQ(Kept("PRNLOC"), "");
  EXPECT_EQ(Kept("STKCOD2"), "");

  // Once the table can be opened again, so can the defaults.
  messages.boxes.clear();
  ASSERT_EQ(SetStockScopeDefaults(&db), 0);
  EXPECT_EQ(Scope("PRNLOC"), "Y");
}

TEST_F(ScopeDefaultsTest, LedgerDefaultsSkipStatementsTheUserMayNotOpen) {
  AddMasters();
  for (const char* a : {"1100", "5900"}) Add("GLACC", {{"ACCNUM", a}});
  // The books are added unsorted; BOOK1 and BOOK2 must still be the lowest and highest, JV and SV.
  for (auto [book, voucher] : {std::pair{"PV", "PV001"}, {"JV", "JV001"}, {"SV", "SV001"}})
    Add("GLJNL", {{"JNLTYP", book}, {"VOUCHER", voucher}, {"VOUDAT", "20260310"}});
  for (const char* a : {"FA-01", "FA-09"}) Add("FAMAS", {{"FASCOD", a}});
  for (const char* s : {"AA", "BS", "CF", "ZZ"}) Add("GLREP", {{"REPCOD", s}, {"LINCOD", s}});
  LoginClerk();
  AddStatementRights("AA", 'N');
  AddStatementRights("BS", 'Y');
  AddStatementRights("ZZ", 'N');  // CF has no record of its own: it is kept

  ASSERT_EQ(SetGlScopeDefaults(&db), 0);
  // AA comes first in the table but is denied to this user, so CFGNAM becomes BS, the first
  // statement that may be opened.
  ExpectScope({{"GLDEFSET", "Y"}, {"ACCNUM1", "1100"}, {"ACCNUM2", "5900"}, {"BOOK1", "JV"}, {"BOOK2", "SV"},
               {"CFGNAM", "BS"}, {"FASCOD2", "FA-09"}, {"FASGRP2", "B2"}, {"FASCOD1", ""}});
  EXPECT_EQ(ScopeInt("NUM1"), 60);
  SetScope("CFGNAM", "CF");
  SaveIsfldRecord(&db);
  ASSERT_EQ(SetGlScopeDefaults(&db), 0);
  EXPECT_EQ(Scope("CFGNAM"), "CF");  // set once

  // The statement list shows what the filter keeps.
  std::vector<std::string> listed;
  // Stands in for the list window and walks the table as the user would see it, filter included.
  // Returning 0 plays a cancel, which the callback passes on.
  SetSelectListRunner([&listed](LookupDesc& lookup, FieldDesc*, std::string*, int width) {
    EXPECT_EQ(width, 8);
    DATA4* t = *lookup.table;
    for (int rc = GoTopDbf(t); rc == 0 && !d4eof(t); rc = SkipDbf(t, 1))
      listed.push_back(TrimmedRight(f4str(d4field(t, "REPCOD"))));
    return 0;
  });
  // Reached by its position in the scope table. The walk must leave out both AA and ZZ, so the
  // filter works at the end of the table as well as at the start.
  EXPECT_EQ(Call(ScopeCallbackTable()[26].function, "BS"), 0);
  EXPECT_EQ(listed, (std::vector<std::string>{"BS", "CF"}));
}

TEST_F(ScopeDefaultsTest, TheStatementListFiltersATableTheDefaultsNeverSaw) {
  // No ledger defaults are set in this test, so the list callback has to apply the rights filter
  // by itself.
  for (const char* s : {"AA", "BS"}) Add("GLREP", {{"REPCOD", s}, {"LINCOD", s}});
  LoginClerk();
  AddStatementRights("AA", 'N');
  std::vector<std::string> listed;
  SetSelectListRunner([&listed](LookupDesc& lookup, FieldDesc*, std::string* text, int) {
    DATA4* t = *lookup.table;
    // Field 1 is read by number, which lets the same runner serve GLREP and FAMAS. It then picks
    // the first row it saw, or an empty text if there was none.
    for (int rc = GoTopDbf(t); rc == 0 && !d4eof(t); rc = SkipDbf(t, 1))
      listed.push_back(TrimmedRight(f4str(d4fieldJ(t, 1))));
    *text = listed.empty() ? "" : listed.front();
    return 1;
  });
  EXPECT_EQ(Call(Named("glrepsl"), ""), 1);
  EXPECT_EQ(text, "BS");
  EXPECT_EQ(listed, (std::vector<std::string>{"BS"}));
  // The fixed-asset list is loaded the same way, over FAMAS.
  Add("FAMAS", {{"FASCOD", "FA-01"}});
  listed.clear();
  // The loaded lookup is attached to the field description, so a separate one is passed to inspect
  // the asset list by itself.
  FieldDesc asset;
  EXPECT_EQ(Call(Named("famassl"), "", &asset), 1);
  EXPECT_EQ(text, "FA-01");
  ASSERT_TRUE(asset.lookup && asset.lookup->entries[0].desc);
  EXPECT_EQ(asset.lookup->entries[0].desc->title, "Fixed assets");
}

TEST_F(ScopeDefaultsTest, TheFixedAssetListReadsInBothLanguages) {
  ASSERT_NE(UseFAMAS(db), nullptr);
  for (const char* language : {"THAI", "ENG"}) {
    SCOPED_TRACE(language);
    // Both language files are copied to the same path, one after the other, so the program's
    // language setting does not matter here, only the file's contents.
    std::filesystem::copy_file(std::string(QV_SOURCE_DIR) + "/resources/lang/" + language + "/RIVOZUVE.LU",
                               program + "/THAI/RIVOZUVE.LU", std::filesystem::copy_options::overwrite_existing);
    // Made anew for each language, so the second pass starts without a lookup from the first.
    FieldDesc desc;
    desc.name = "FASCOD2";
    form.warnings.clear();
    LookupDesc* lookup = form.LoadLookup("FAMASSL", desc, 1);
    ASSERT_NE(lookup, nullptr);
    EXPECT_TRUE(form.warnings.empty()) << form.warnings.front();
    ASSERT_NE(lookup->table, nullptr);
    EXPECT_EQ(*lookup->table, db.FAMAS_data);
    ASSERT_NE(lookup->keys, nullptr);
    EXPECT_EQ(lookup->keys->count, 2);
    EXPECT_EQ(lookup->columnCount, 2);
  }
}

// ---------------------------------------------------------------------------
// Field callbacks

TEST_F(ScopeDefaultsTest, AgeingDayChecksKeepTheColumnsInOrder) {
  ASSERT_EQ(SetArScopeDefaults(&db), 0);  // limits 15, 30, 30, 45, 60, 90, 90
  // The rows share one record and run in order, so an accepted row affects those after it. A
  // callback updates the dependent fields but not its own: vg_arovr1 accepts 1 and sets AMT2 to 2,
  // yet the next row still compares 45 with AROVRDUE1 = 45 and is refused. A limit must be greater
  // than the one before it, and a refused value changes none of the listed fields.
  struct Case {
    const char* callback;
    const char* typed;
    int result;
    std::map<std::string, int> after;
  } cases[] = {
      {"vg_arnotdue1", "0", 0, {}},
      {"vg_arnotdue1", "1", 1, {}},
      {"vg_arnotdue1", "-5", 0, {}},
      {"vg_arnotdue2", "15", 0, {{"ARNOTDUE3", 30}, {"APNOTDUE3", 0}}},  // equal to ARNOTDUE1
      {"vg_arnotdue2", "16", 1, {{"ARNOTDUE3", 16}, {"APNOTDUE3", 16}}},
      {"vg_arovr1", "0", 0, {{"AMT2", 46}}},
      {"vg_arovr1", "1", 1, {{"AMT2", 2}}},
      {"vg_arovr2", "45", 0, {{"AMT3", 61}}},                            // equal to AROVRDUE1
      {"vg_arovr2", "50", 1, {{"AMT3", 51}}},
      {"vg_arovr3", "60", 0, {{"AROVRDUE4", 90}}},                       // equal to AROVRDUE2
      {"vg_arovr3", "75", 1, {{"AROVRDUE4", 75}, {"APOVRDUE4", 75}, {"STOVRDUE4", 75}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.callback) + " " + c.typed);
    EXPECT_EQ(Call(Named(c.callback), c.typed), c.result);
    for (const auto& [name, value] : c.after) EXPECT_EQ(ScopeInt(name.c_str()), value) << name;
  }
  // Refused days return 0 without a message box, unlike the date checks.
  EXPECT_TRUE(messages.boxes.empty());
}

TEST_F(ScopeDefaultsTest, DateAndPeriodChecks) {
  SetScope("DATE1", "20260101");
  SetScope("DATE2", "20260131");
  // v_date accepts the days from the first period's start to the last one's end; v_asdate also
  // takes the day before, 20251231, but not 20251230. v_period takes 1 to 24, while v_period0 and
  // vgl_asperiod also take 0. Refused dates show message 70, refused periods show nothing.
  struct Case {
    const char* callback;
    const char* typed;
    int result;
    bool box;
  } cases[] = {
      {"v_date", "20260101", 1, false},   {"v_date", "20271231", 1, false},  {"v_date", "20251231", 0, true},
      {"v_date", "20280101", 0, true},    {"v_date", "        ", 0, true},   {"v_asdate", "20251231", 1, false},
      {"v_asdate", "20251230", 0, true},  {"v_asdate", "20270615", 1, false}, {"v_asdate", "20280101", 0, true},
      {"v_period", "0", 0, false},        {"v_period", "1", 1, false},        {"v_period", "24", 1, false},
      {"v_period", "25", 0, false},       {"v_period0", "0", 1, false},       {"v_period0", "24", 1, false},
      {"v_period0", "25", 0, false},      {"v_period0", "-1", 0, false},      {"vgl_asperiod", "0", 1, false},
      {"vgl_asperiod", "25", 0, false},   {"vgl_asperiod", "-1", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.callback) + " " + c.typed);
    messages.boxes.clear();
    EXPECT_EQ(Call(Named(c.callback), c.typed), c.result);
    EXPECT_EQ(messages.numbers(), c.box ? std::vector<int>{70} : std::vector<int>{});
  }
  // Period 0 (and the refused ones) left the dates; a period sets them.
  EXPECT_EQ(Scope("DATE1"), "20260101");
  EXPECT_EQ(Scope("DATE2"), "20260131");
  // Reset because the table above also ran callbacks on this form. Period 14 is (14 - 1) % 12 + 1
  // = month 2 of 2027, so the dates become 20270201 and 20270228 and the form is asked to redraw.
  form.redisplayRequest = 0;
  EXPECT_EQ(Call(Named("vgl_asperiod"), "14"), 1);
  EXPECT_EQ(Scope("DATE1"), "20270201");
  EXPECT_EQ(Scope("DATE2"), "20270228");
  EXPECT_EQ(form.redisplayRequest, 1);

  // The period-to field is entered only while no as-of period is set.
  f4assignInt(d4field(db.ISFLD_data, "ASPERIOD"), 0);
  EXPECT_EQ(Call(Named("f_prd0"), ""), 1);
  f4assignInt(d4field(db.ISFLD_data, "ASPERIOD"), 4);
  EXPECT_EQ(Call(Named("f_prd0"), ""), 0);

  EXPECT_EQ(Call(Named("v_cop2asdate"), "20260420"), 1);
  EXPECT_EQ(Scope("ASDATE"), "20260420");
}

TEST_F(ScopeDefaultsTest, CodeChecksSeekTheWholeCodeAndOtherwiseAskTheList) {
  AddMasters();
  // C001 is a prefix of this code, so the table holds both a full match and a longer neighbour for
  // the seek.
  Add("ARMAS", {{"CUSCOD", "C0011"}});
  InstallScopeCallbackFamilies({kScopeFieldCallbacks, kFakeScopeLists});
  // Fetched again after the families change, so the form works with the table that now contains
  // the fakes.
  form.callbacks = ScopeCallbackTable();
  SetScreenCallbackTable(kFakeGlobal);
  // Selects an order other than the one a seek by customer code needs, so the last check can tell
  // whether the callback restored it.
  ASSERT_NE(SelectARMAS2(db), nullptr);
  TAG4* byName = d4tagSelected(db.ARMAS_data);

  // The vg_ checks need an existing code, while the vgb_ ones also accept a blank, including a
  // picture's bare separator such as "  -   ". A code not found goes to the list, whose answer
  // becomes the result: 1 for a pick, 0 for a cancel.
  struct Case {
    const char* callback;
    const char* typed;
    const char* pick;
    int result;
    const char* list;  // the list asked, "" none
  } cases[] = {
      {"vg_cuscod", "C001", "", 1, ""},
      {"vg_cuscod", "C00", "", 0, "armasslx"},  // a shorter text is no code
      {"vg_cuscod", "C777", "C900", 1, "armasslx"},
      {"vgb_cuscod", "          ", "", 1, ""},
      {"vgb_cuscod", "C777", "", 0, "armasslx"},
      {"vg_slmcod", "S7", "", 1, ""},
      {"vgb_slmcod", "", "", 1, ""},
      {"vgb_slmcod", "S2", "S1", 1, "oeslmsl"},
      {"vg_bnkacc", "05", "", 1, ""},
      {"vgb_bnkacc", "09", "", 0, "bkmasslx"},  // no family gives it here: the stand-in refuses
      {"vg_supcod", "P20", "", 1, ""},
      {"vgb_supcod", "", "", 1, ""},
      {"vg_stkcod", "B-200", "", 1, ""},
      {"vg_stkcod", "B-2", "", 0, "stmassl"},
      {"vgb_stkcod", "  -   ", "", 1, ""},  // blank under the stock picture "!!-999"
      {"vgb_stkcod", "X-1", "A-100", 1, "stmassl"},
      {"vgb_accnum", "  -    ", "", 1, ""},
      {"vgb_accnum", "11-0000", "", 0, "vgl_accnum"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.callback) + " '" + c.typed + "'");
    lists.calls.clear();
    lists.pick = c.pick;
    messages.boxes.clear();
    EXPECT_EQ(Call(Named(c.callback), c.typed), c.result);
    // bkmasslx is not among the fakes, so it leaves no recorded call; it shows up as message 5025
    // instead.
    const std::vector<std::string> asked = *c.list && std::strcmp(c.list, "bkmasslx") != 0
                                               ? std::vector<std::string>{c.list}
                                               : std::vector<std::string>{};
    EXPECT_EQ(lists.calls, asked);
    if (std::strcmp(c.list, "bkmasslx") == 0) EXPECT_EQ(messages.numbers(), std::vector<int>{5025});
  }
  // The customer check puts the table's order back.
  EXPECT_EQ(d4tagSelected(db.ARMAS_data), byName);
}

TEST_F(ScopeDefaultsTest, AccountSetChecksSeekTheKindTheScreenNames) {
  Add("ISACC", {{"SETTYP", "S"}, {"ACCCOD", "S01"}});
  Add("ISACC", {{"SETTYP", "F"}, {"ACCCOD", "F01"}});
  InstallScopeCallbackFamilies({kScopeFieldCallbacks, kFakeScopeLists});
  form.callbacks = ScopeCallbackTable();
  // validArgs carries the set type that the check combines with the typed code. S01 therefore
  // passes for S and is refused for F, although the code exists.
  FieldDesc stock;
  stock.validArgs = "S";
  FieldDesc assets;
  assets.validArgs = "F";
  struct Case {
    const char* callback;
    FieldDesc* desc;
    const char* typed;
    const char* pick;
    int result;
    size_t lists;
  } cases[] = {
      {"vg_acccod", &stock, "S01", "", 1, 0},  {"vg_acccod", &assets, "S01", "", 0, 1},
      {"vg_acccod", &assets, "F01", "", 1, 0}, {"vg_acccod", &stock, "S0", "", 0, 1},
      {"vgb_acccod", &stock, "    ", "", 1, 0}, {"vgb_acccod", &stock, "S09", "S01", 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.callback) + " " + c.desc->validArgs + c.typed);
    lists.calls.clear();
    lists.pick = c.pick;
    EXPECT_EQ(Call(Named(c.callback), c.typed, c.desc), c.result);
    EXPECT_EQ(lists.calls.size(), c.lists);
  }
  // The callback returns 0 and still fills in the text with the company's fixed-asset picture,
  // FAPICT.
  EXPECT_EQ(Call(Named("set_fapict"), ""), 0);
  EXPECT_EQ(text, "!!!-99");
}

// ---------------------------------------------------------------------------
// The scope table

TEST_F(ScopeDefaultsTest, TheScopeTableHoldsItsNamesInOrderOverTheFamilies) {
  const CallbackEntry* table = InstallScopeCallbackFamilies({kScopeFieldCallbacks, kSharedListCallbacks});
  size_t n = 0;
  for (const CallbackEntry* e = table; e->name != nullptr; ++e, ++n) {
    // Stops the walk before kScopeCallbackNames is read past its end, should the table be longer
    // than the list of names.
    ASSERT_LT(n, kScopeCallbackCount);
    EXPECT_STREQ(e->name, kScopeCallbackNames[n]);
    ScreenCallback own = FindCallback(kScopeFieldCallbacks, e->name);
    ScreenCallback shared = FindCallback(kSharedListCallbacks, e->name);
    if (own != nullptr) EXPECT_EQ(e->function, own) << e->name;
    else if (shared != nullptr) EXPECT_EQ(e->function, shared) << e->name;
    else EXPECT_TRUE(IsUnavailableScopeCallback(e->function)) << e->name;
  }
  EXPECT_EQ(n, 37u);
  EXPECT_STREQ(table[25].name, "isaccsl");
  EXPECT_STREQ(table[32].name, "isaccsl");
  EXPECT_EQ(table[25].function, table[32].function);
  EXPECT_FALSE(IsUnavailableScopeCallback(table[25].function));
  EXPECT_EQ(table[28].function, &CheckPeriod);

  // A name no family gives yet says so and refuses.
  EXPECT_STREQ(table[34].name, "v_vatprd");
  EXPECT_EQ(Call(table[34].function, "202603"), 0);
  ASSERT_EQ(messages.numbers(), std::vector<int>{5025});
  EXPECT_NE(messages.boxes[0].text.find("v_vatprd"), std::string::npos);
}

}  // namespace
