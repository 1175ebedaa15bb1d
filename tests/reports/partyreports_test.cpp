// The payables and receivables families over small fixture companies: the
// ageing buckets, the balance brought forward, the balance as of a date,
// the totals' marks and the filters of the start functions. The expected
// figures are worked out by hand from the documents each case writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "data/filter.h"
#include "engine/date4.h"
#include "report/reporttable.h"
#include "reports/catalogue_fixture.h"
#include "qvtable_apbil.h"
#include "qvtable_apmas.h"
#include "qvtable_aptrn.h"
#include "qvtable_arrcpit.h"
#include "qvtable_artrn.h"

namespace qvtest {
namespace {

long Day(const char* date) { return date4long(date); }

TEST(AgeingBuckets, LimitsPlaceEachAgeInItsBucket) {
  CCatalogueReport run(nullptr, nullptr, nullptr, nullptr);
  struct Case {
    int n1, n2, o1, o2, o3;
    double age;
    int bucket;
  };
  const Case cases[] = {
      {30, 60, 30, 60, 90, -45, 1},    // due 45 days ahead
      {30, 60, 30, 60, 90, -61, 0},    // beyond the second not-due limit
      {30, 60, 30, 60, 90, -30, 2},    // within the first not-due limit
      {30, 60, 30, 60, 90, 0, 2},      // due today
      {30, 60, 30, 60, 90, 1, 3},
      {30, 60, 30, 60, 90, 31, 4},     // 31 days over
      {30, 60, 30, 60, 90, 90, 5},
      {30, 60, 30, 60, 90, 200, 6},    // 200 days over
      {30, 60, 30, 60, 90, 99999, 6},  // no valid due date
      {30, 60, 30, 9999, 90, 200, 4},  // a 9999 limit takes the rest
      {30, 60, 9999, 60, 90, 31, 3},
  };
  for (const Case& c : cases) {
    SetAgeingThresholds(run, c.n1, c.n2, c.o1, c.o2, c.o3);
    EXPECT_EQ(BucketOfAge(run.thresholds, c.age), c.bucket) << c.age << " with " << c.o1 << "/" << c.o2;
  }
  SetAgeingThresholds(run, 30, 60, 30, 60, 90);
  EXPECT_EQ(NotDueLabel(-run.thresholds[1] - 1), " 30");
  EXPECT_EQ(NotDueLabel(-run.thresholds[0] - 1), " 60");
  EXPECT_EQ(OverdueLabel(1, run.thresholds), "  1- 30");
  EXPECT_EQ(OverdueLabel(2, run.thresholds), " 31- 60");
  EXPECT_EQ(OverdueLabel(3, run.thresholds), " 61- 90");
  EXPECT_EQ(OverdueLabel(4, run.thresholds), " 90");
}

class PartyReports : public CatalogueFixture {};

// Ageing summary by supplier through the start function, its filter and
// the family's callbacks: buckets, the return negated, the cancelled
// invoice left out, supplier and grand totals with their marks.
TEST_F(PartyReports, AgeingSummaryBucketsTotalsAndMarks) {
  setUpBooks();
  addSupplier("S1", 1300);  // 1000 + 500 - 200 = 1300: in agreement
  addSupplier("S2", 50);    // 100 owed, 50 stored: the mark
  apDoc('3', "RR0001", "20260101", "S1", 1000, {{"DUEDAT", "20260415"}});  // 45 days ahead
  apDoc('3', "RR0002", "20260101", "S1", 500, {{"DUEDAT", "20260301"}});   // today
  apDoc('5', "GR0001", "20260101", "S1", 200, {{"DUEDAT", "20251215"}});   // 76 days over
  apDoc('3', "RR0003", "20260101", "S1", 700, {{"DUEDAT", "20260301"}, {"DOCSTAT", "C"}});
  apDoc('3', "RR0004", "20260101", "S2", 100, {{"DUEDAT", ""}});  // no due date
  scope({{"APNOTDUE1", "30"}, {"APNOTDUE2", "60"}, {"APOVRDUE1", "30"}, {"APOVRDUE2", "60"}, {"APOVRDUE3", "90"},
         {"SUPCOD1", "S1"}, {"SUPCOD2", "S2"}});
  TestScope s(db, kPayablesFamily);
  s.run.ageDay = Day("20260301");
  RegisterPayablesReports();
  const ReportRow* row = FindReportEntryByName("ap_aging");
  ASSERT_NE(row, nullptr);
  ReportStartFn start = ReportStartFunction(*row);
  ASSERT_NE(start, nullptr);
  ASSERT_EQ(start(s), 0);
  EXPECT_EQ(N(s, kPayablesFamily, "notdue2"), 60);
  EXPECT_EQ(T(s, kPayablesFamily, "ovrprd3"), " 61- 90");

  T(s, kPayablesFamily, "init_tot");
  onSupplier("S1");
  T(s, kPayablesFamily, "sum_rcv");
  const double s1[7] = {0, 1000, 500, 0, 0, -200, 0};
  for (int i = 0; i < 7; ++i) {
    const std::string name = "n_sup" + std::to_string(i);
    EXPECT_NEAR(N(s, kPayablesFamily, name.c_str()), s1[i], 0.001) << name;
  }
  EXPECT_NEAR(N(s, kPayablesFamily, "n_sum_tot"), 1300, 0.001);
  EXPECT_EQ(T(s, kPayablesFamily, "cmp_bal"), "");

  onSupplier("S2");
  T(s, kPayablesFamily, "sum_rcv");
  EXPECT_NEAR(N(s, kPayablesFamily, "n_sup6"), 100, 0.001);
  EXPECT_NEAR(N(s, kPayablesFamily, "n_sum_tot"), 100, 0.001);
  EXPECT_EQ(T(s, kPayablesFamily, "cmp_bal"), "***");
  EXPECT_NEAR(N(s, kPayablesFamily, "n_tot6"), 100, 0.001);
  EXPECT_NEAR(N(s, kPayablesFamily, "n_tot5"), -200, 0.001);
  EXPECT_NEAR(N(s, kPayablesFamily, "n_total"), 1400, 0.001);
  // The document callbacks of the last document aged.
  EXPECT_NEAR(N(s, kPayablesFamily, "n_ovrdue"), 99999, 0.001);
  EXPECT_NEAR(N(s, kPayablesFamily, "n_prd6"), 100, 0.001);

  // With an ageing date the mark becomes "???".
  scope({{"AGEDATE", "20260301"}});
  T(s, kPayablesFamily, "sum_rcv");
  N(s, kPayablesFamily, "n_sum_tot");
  EXPECT_EQ(T(s, kPayablesFamily, "cmp_bal"), "???");
}

// The detailed ageing leaves cancelled documents out too: nothing is owed
// on them.
TEST_F(PartyReports, DetailedAgeingLeavesCancelledDocumentsOut) {
  setUpBooks();
  addSupplier("S1", 0);
  apDoc('3', "RR0001", "20260101", "S1", 1000);
  apDoc('3', "RR0002", "20260101", "S1", 700, {{"DOCSTAT", "C"}});
  addCustomer("C1", 0);
  arDoc('3', "IV0001", "20260101", "C1", 300);
  arDoc('3', "IV0002", "20260101", "C1", 400, {{"DOCSTAT", "C"}});
  RegisterPayablesReports();
  RegisterReceivablesReports();
  for (const char* name : {"ap_agedet", "ar_agedet", "ar_ageslm"}) {
    const bool ap = name[1] == 'p';
    TestScope s(db, ap ? kPayablesFamily : kReceivablesFamily);
    ASSERT_EQ(ReportStartFunction(*FindReportEntryByName(name))(s), 0) << name;
    EXPECT_EQ(Walk(ap ? db.APTRN_data : db.ARTRN_data), ap ? "RR0001" : "IV0001") << name;
    ClearDbfFilter(db.APTRN_data);
    ClearDbfFilter(db.ARTRN_data);
  }
}

// Brought forward from the balance record: each earlier period's credit
// purchases and notes in, returns and payments out; receivables leave cash
// sales out.
TEST_F(PartyReports, BroughtForwardBalances) {
  setUpBooks();
  addSupplier("S1", 0);
  append(db.APBAL_data, {{"SUPCOD", "S1"}, {"BEGBAL", "1000"}, {"RR1", "500"}, {"PS1", "300"}, {"RR2", "50"}});
  addSupplier("S9", 0);  // no balance record
  addCustomer("C1", 0);
  append(db.ARBAL_data, {{"CUSCOD", "C1"}, {"BEGBAL", "1000"}, {"HS1", "800"}, {"IV1", "500"}, {"RE1", "300"}});

  TestScope ap(db, kPayablesFamily);
  onSupplier("S1");
  struct Case {
    const char* period;
    double expected;
  };
  for (const Case& c : {Case{"1", 1000}, Case{"2", 1200}, Case{"3", 1250}, Case{"0", 1000}}) {
    scope({{"PERIOD1", c.period}});
    EXPECT_NEAR(N(ap, kPayablesFamily, "n_ap_balfwd"), c.expected, 0.001) << c.period;
  }
  // Period 1's movements on top of the balance brought forward to it.
  T(ap, kPayablesFamily, "init_var");
  scope({{"PERIOD1", "1"}});
  ap.run.periodTable[0][5] = 0;
  EXPECT_NEAR(N(ap, kPayablesFamily, "n_ap_balfwd"), 1000, 0.001);
  EXPECT_NEAR(N(ap, kPayablesFamily, "n_ap_rcvamt"), 500, 0.001);
  EXPECT_NEAR(N(ap, kPayablesFamily, "n_ap_payamt"), 300, 0.001);
  EXPECT_NEAR(N(ap, kPayablesFamily, "n_ap_balbwd"), 1200, 0.001);
  EXPECT_NEAR(N(ap, kPayablesFamily, "n_s_balfwd"), 1000, 0.001);
  EXPECT_NEAR(N(ap, kPayablesFamily, "n_s_balbwd"), 1200, 0.001);
  EXPECT_NEAR(N(ap, kPayablesFamily, "n_s_rcvprd", "1"), 500, 0.001);
  EXPECT_NEAR(N(ap, kPayablesFamily, "n_ap_balfwd7"), 1250, 0.001);
  EXPECT_EQ(f4int(ScopeField(db, 173)), 7);
  onSupplier("S9");
  EXPECT_EQ(N(ap, kPayablesFamily, "n_ap_balfwd"), -999999999.0);
  // Its balance carried forward is not S1's.
  EXPECT_NEAR(N(ap, kPayablesFamily, "n_ap_balbwd"), 0, 0.001);

  TestScope ar(db, kReceivablesFamily);
  onCustomer("C1");
  scope({{"PERIOD1", "2"}});
  EXPECT_NEAR(N(ar, kReceivablesFamily, "n_ar_balfwd"), 1200, 0.001);
  scope({{"PERIOD1", "1"}});
  EXPECT_NEAR(N(ar, kReceivablesFamily, "n_ar_balfwd"), 1000, 0.001);
  EXPECT_NEAR(N(ar, kReceivablesFamily, "n_ar_cshamt"), 800, 0.001);  // into the running balance only
  EXPECT_NEAR(ar.run.runningBalance, 1800, 0.001);
}

// Balance as of a date: payments dated after it are not taken off, fully
// paid documents are absent, a returned payment shows its returned amount;
// no stored document changes.
TEST_F(PartyReports, BalanceAsOfDate) {
  setUpBooks();
  addSupplier("S1", 0);
  apDoc('3', "RR0001", "20260110", "S1", 1000, {{"REMAMT", "0"}});
  apDoc('3', "RR0002", "20260110", "S1", 500, {{"REMAMT", "0"}});
  apDoc('9', "PS0001", "20260220", "S1", 400);
  apDoc('9', "PS0002", "20260105", "S1", 500);
  apDoc('9', "PS0003", "20260120", "S1", 300, {{"DOCSTAT", "R"}, {"RCVAMT", "450"}});
  apDoc('7', "OE0001", "20260110", "S1", 90);
  apDoc('1', "HP0001", "20260110", "S1", 60, {{"REMAMT", "0"}});  // paid on the spot
  apDoc('3', "RR0009", "20260301", "S1", 80);  // after the date
  apLine("PS0001", "RR0001", 400);
  apLine("PS0002", "RR0002", 500);
  const std::string before = [&] {
    std::ifstream in(data() + "/APTRN.DBF", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  RegisterPayablesReports();
  struct Case {
    const char* asOf;
    const char* kept;
  };
  const Case cases[] = {
      {"20260215", "PS0003:150.00 RR0001:1000.00"},
      {"20260220", "PS0003:150.00 RR0001:600.00"},
      {"20260219", "PS0003:150.00 RR0001:1000.00"},
  };
  for (const Case& c : cases) {
    TestScope s(db, kPayablesFamily);
    scope({{"ASDATE", c.asOf}});
    ASSERT_EQ(ReportStartFunction(*FindReportEntryByName("ap_balsum"))(s), 0);
    ASSERT_NE(db.APTRNX_data, nullptr);
    SelectAPTRN1(db);
    EXPECT_EQ(Walk(db.APTRN_data, "REMAMT"), c.kept) << c.asOf;
    ClearDbfFilter(db.APTRN_data);
  }
  // The returned payment: paid its net, its net the returned amount; the
  // error flag set.
  TestScope s(db, kPayablesFamily);
  ASSERT_EQ(ReportStartFunction(*FindReportEntryByName("ap_balsum"))(s), 0);
  SelectAPTRN1(db);
  ASSERT_EQ(d4seek(db.APTRN_data, "PS0003      "), 0);
  ASSERT_EQ(x4filterTest(static_cast<X4FILTER*>(db.APTRN_data->pFilter)), x4keep);
  EXPECT_NEAR(f4double(d4field(db.APTRN_data, "PAYAMT")), 300, 0.001);
  EXPECT_NEAR(f4double(d4field(db.APTRN_data, "NETAMT")), 450, 0.001);
  EXPECT_EQ(N(s, kPayablesFamily, "n_rcperr"), 1.0);
  ClearDbfFilter(db.APTRN_data);
  CloseAllTables(&db);
  std::ifstream in(data() + "/APTRN.DBF", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), before);
}

// Receipt line marks, the deposit filter, billing-slip remainders, credit
// limits, kind flags, department patterns and a range typed backwards.
TEST_F(PartyReports, MarksAndFilters) {
  setUpBooks();
  addCustomer("C1", 0);
  arDoc('3', "IV0001", "20260110", "C1", 1000, {{"DEPCOD", "D1"}});
  arDoc('3', "IV0002", "20260110", "C1", 500, {{"DEPCOD", "D2"}});
  arDoc('3', "IV0003", "20260110", "C1", 200, {{"DEPCOD", ""}, {"CMPLAPP", "Y"}});
  arLine("RE0001", "IV0001", 999.99);
  arLine("RE0001", "IV0002", 500);
  arLine("RE0001", "IV0003", 200);
  arLine("RE0001", "XX0001", 5, "0");
  TestScope ar(db, kReceivablesFamily);
  SelectARRCPIT1(db);
  const char* marks[] = {"?", "!", "", ""};
  int i = 0;
  for (int rc = d4top(db.ARRCPIT_data); rc == 0 && !d4eof(db.ARRCPIT_data); rc = d4skip(db.ARRCPIT_data, 1), ++i)
    EXPECT_EQ(T(ar, kReceivablesFamily, "arrcpit_chk_cmplapp"), marks[i]) << i;

  // Department patterns of the sales-document lists.
  RegisterReceivablesReports();
  struct Pattern {
    const char* pattern;
    const char* kept;
  };
  for (const Pattern& p : {Pattern{"D1  ", "IV0001"}, Pattern{"*   ", "IV0001 IV0002 IV0003"},
                           Pattern{"   *", "IV0001 IV0002 IV0003"}, Pattern{"D?  ", "IV0001 IV0002"},
                           Pattern{"    ", "IV0003"}}) {
    scope({{"DEP1", p.pattern}, {"ARIV", "Y"}});
    TestScope s(db, kReceivablesFamily);
    SelectARTRN1(db);
    ASSERT_EQ(ReportStartFunction(*FindReportEntryByName("ar_check"))(s), 0);
    EXPECT_EQ(Walk(db.ARTRN_data), p.kept) << "[" << p.pattern << "]";
    ClearDbfFilter(db.ARTRN_data);
    FreeDbfRelation(db.ARTRN_data);
  }
  // Kind flags: credit sales not asked for.
  scope({{"DEP1", "*   "}, {"ARIV", "N"}});
  {
    TestScope s(db, kReceivablesFamily);
    ASSERT_EQ(ReportStartFunction(*FindReportEntryByName("ar_check"))(s), 0);
    EXPECT_EQ(Walk(db.ARTRN_data), "");
    ClearDbfFilter(db.ARTRN_data);
    FreeDbfRelation(db.ARTRN_data);
  }

  // Deposits: unused only, due before the as-of date; the overdue mark.
  addSupplier("S1", 0);
  apDoc('0', "AE0001", "20260105", "S1", 100, {{"DUEDAT", "20260110"}, {"CMPLAPP", "N"}});
  apDoc('0', "AE0002", "20260105", "S1", 100, {{"DUEDAT", "20260110"}, {"CMPLAPP", "Y"}});
  apDoc('0', "AE0003", "20260105", "S1", 100, {{"DUEDAT", "20260220"}, {"CMPLAPP", "N"}});
  RegisterPayablesReports();
  struct Deposit {
    const char* unused;
    const char* overdue;
    const char* kept;
  };
  for (const Deposit& d : {Deposit{"N", "N", "AE0001 AE0002 AE0003"}, Deposit{"Y", "N", "AE0001 AE0003"},
                           Deposit{"N", "Y", "AE0001"}}) {
    scope({{"REMDOCONLY", d.unused}, {"OVRDUEONLY", d.overdue}, {"ASDATE", "20260201"}, {"DEP1", "*   "}});
    TestScope s(db, kPayablesFamily);
    SelectAPTRN1(db);
    ASSERT_EQ(ReportStartFunction(*FindReportEntryByName("ap_trnaen"))(s), 0);
    EXPECT_EQ(Walk(db.APTRN_data), d.kept) << d.unused << d.overdue;
    ClearDbfFilter(db.APTRN_data);
  }
  TestScope s(db, kPayablesFamily);
  ASSERT_EQ(d4seek(db.APTRN_data, "AE0001      "), 0);
  EXPECT_EQ(T(s, kPayablesFamily, "ae_ovrdue"), "*");
  ASSERT_EQ(d4seek(db.APTRN_data, "AE0003      "), 0);
  EXPECT_EQ(T(s, kPayablesFamily, "ae_ovrdue"), "");

  // Billing-slip remainder: invoices and increase notes in, the rest out.
  append(db.APBIL_data, {{"BILNUM", "BL0001"}, {"SUPCOD", "S1"}, {"DOCSTAT", "N"}});
  apDoc('3', "RR0001", "20260110", "S1", 700, {{"BILREF", "BL0001"}});
  apDoc('4', "CP0001", "20260110", "S1", 50, {{"BILREF", "BL0001"}});
  apDoc('5', "GR0001", "20260110", "S1", 120, {{"BILREF", "BL0001"}});
  SelectAPBIL1(db);
  ASSERT_EQ(d4seek(db.APBIL_data, "BL0001      "), 0);
  EXPECT_NEAR(N(s, kPayablesFamily, "n_apbilrem"), 630, 0.001);

  // Credit limits: only masters at or over a limit above zero.
  append(db.APMAS_data, {{"SUPCOD", "S2"}, {"BALANCE", "900"}, {"CRLINE", "1000"}});
  append(db.APMAS_data, {{"SUPCOD", "S3"}, {"BALANCE", "700"}, {"CHQPAY", "300"}, {"CRLINE", "1000"}});
  ASSERT_EQ(ReportStartFunction(*FindReportEntryByName("ap_masovr"))(s), 0);
  SelectAPMAS1(db);
  std::string over;
  for (int rc = GoTopDbf(db.APMAS_data); rc == 0 && !d4eof(db.APMAS_data); rc = SkipDbf(db.APMAS_data, 1))
    over += FieldTrimmed(d4field(db.APMAS_data, "SUPCOD"));
  EXPECT_EQ(over, "S3");
  ClearDbfFilter(db.APMAS_data);

  // A range typed backwards is put in order before the run.
  scope({{"SUPCOD1", "S3"}, {"SUPCOD2", "S1"}});
  OrderRange(db, 4, 5, 10);
  EXPECT_EQ(FieldTrimmed(ScopeField(db, 4)), "S1");
  EXPECT_EQ(FieldTrimmed(ScopeField(db, 5)), "S3");
}

// Every report name of the two families has its start function, and the
// window's families are the catalogue's after installation.
TEST(CatalogueInstall, EveryRowOfTheFamiliesHasItsStartFunction) {
  ClearReportFunctions();
  InstallReportCatalogue();
  int bound = 0;
  for (const ReportRow* r = ReportTableRows(); r->level >= 0; ++r) {
    if (!r->isReport() || ReportFamilyOf(r->type) == ReportFamily::kStock ||
        ReportFamilyOf(r->type) == ReportFamily::kLedger || ReportFamilyOf(r->type) == ReportFamily::kFixedAssets)
      continue;
    if (r->type < 6101 || r->type > 6311 || !r->hasStart()) continue;
    EXPECT_NE(ReportStartFunction(*r), nullptr) << r->startSlot;
    ++bound;
  }
  EXPECT_EQ(bound, 51 + 106);
  EXPECT_EQ(ReportFamilyTable(ReportFamily::kPayables), kPayablesFamily);
  EXPECT_EQ(ReportFamilyTable(ReportFamily::kReceivables), kReceivablesFamily);
  std::unique_ptr<CScopeReport> made = MakeScopeReport(nullptr, nullptr, nullptr, nullptr);
  EXPECT_NE(dynamic_cast<CCatalogueReport*>(made.get()), nullptr);
  ClearReportFunctions();
  SetScopeReportFactory(nullptr);
  RegisterReportFamilyTable(ReportFamily::kPayables, nullptr);
  RegisterReportFamilyTable(ReportFamily::kReceivables, nullptr);
}

}  // namespace
}  // namespace qvtest
