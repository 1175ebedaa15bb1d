// The receivables family, which also prints every report id outside the
// other families' ranges: sales documents, sales orders and quotations,
// backorders and cancelled goods, due lists, billing slips, receipts,
// cheques received and paid, balances, ageing, activity and sales history.
#include <cstring>
#include <tuple>
#include <utility>

#include "base/rounding.h"
#include "data/company.h"
#include "reports/catreport.h"
#include "reports/partycallbacks.h"
#include "qvtable_arrcpit.h"
#include "qvtable_artrn.h"
#include "qvtable_bktrn.h"
#include "qvtable_oeso.h"
#include "qvtable_oesoit.h"
#include "qvtable_stcrd.h"

using namespace partyreports;

namespace {

// Prepares the receivables, sales order and cheque reports and supplies the values their templates
// ask for by name. RegisterReceivablesReports registers each row of kStarts; for names beginning
// "ar_" or "oe_" the registered function is OrderedStart, which orders the typed ranges and then
// calls the row's start, while the cheque reports run their start directly. A start orders the
// ranges it needs, then sets a filter that reads the scope table again for each record, so ranges
// come first and the scope must outlive the filter. kAr is the side argument of the shared
// templates, where the payables reports pass true.
constexpr bool kAr = false;

// The four functions here have the shape that DepartmentStart takes as its template argument:
// CQVData& in, DATA4* out.
DATA4* OpenOeso(CQVData& db) { return UseOESO(db); }
DATA4* OpenOesoit(CQVData& db) { return UseOESOIT(db); }
DATA4* OpenBktrn(CQVData& db) { return UseBKTRN(db); }
DATA4* OpenCards(CQVData& db) { return UseSTCRD(db); }

// Order lines: customer, stock code, location and a date within the scope,
// then the department; Cancelled takes the cancel reason and cancel date,
// Orders the order number range too.
template <bool Cancelled, bool Orders>
int OrderLineFilter(void* data) {
  // data is the scope pointer given to SetDbfFilter by the start function.
  CQVData& db = ScopeOf(data).ScopeTables();
  DATA4* lines = UseOESOIT(db);
  // Tested only for the cancelled reports. OrderLineStart orders scope fields 43 and 44 only for
  // these too, so filter and start must be built with the same template arguments.
  if (Cancelled && !Within(FieldBytes(FieldAt(lines, 14)), db, 43, 44, 2)) return x4skipRecord;
  if (!Within(FieldBytes(FieldAt(lines, 5)), db, 2, 3, 10)) return x4skipRecord;
  if (!Within(FieldBytes(FieldAt(lines, 6)), db, 0, 1, 20)) return x4skipRecord;
  if (!Within(FieldBytes(FieldAt(lines, 7)), db, 18, 19, 4)) return x4skipRecord;
  // The same date range, scope fields 10 to 11, is held against the cancel date in field 15 for
  // cancelled goods and against field 4 otherwise. Two reports run with the same dates can
  // therefore show different lines of one order.
  if (!Within(FieldBytes(FieldAt(lines, Cancelled ? 15 : 4)), db, 10, 11, 8)) return x4skipRecord;
  // Without Orders the order number range is ignored, even when the scope holds one.
  if (Orders && !Within(FieldBytes(FieldAt(lines, 1)), db, 8, 9, 12)) return x4skipRecord;
  return DepartmentPasses(db, FieldAt(lines, 9)) ? x4keep : x4skipRecord;
}
// The arguments choose which ranges are ordered and which filter is built. For example, oe_canso
// uses <true, true> and tests cancel reason, cancel date and order number, while oe_bakcus uses
// <false, false> and tests none of these.
template <bool Cancelled, bool Orders>
int OrderLineStart(ReportScope& scope) {
  CQVData& db = scope.ScopeTables();
  // OrderedStart has already ordered customer (2, 3) and date (10, 11), but not stock code (0, 1)
  // or location (18, 19), which are handled only here.
  for (auto [from, to, width] : {std::tuple{2, 3, 10}, {0, 1, 20}, {18, 19, 4}, {10, 11, 8}}) OrderRange(db, from, to, width);
  if (Cancelled) OrderRange(db, 43, 44, 2);
  if (Orders) OrderRange(db, 8, 9, 12);
  // Set last, when each range the filter reads is in order.
  SetDbfFilter(UseOESOIT(db), &OrderLineFilter<Cancelled, Orders>, &scope);
  return 0;
}

// Cheques received by customer.
int ReceivedChequeFilter(void* data) {
  CQVData& db = ScopeOf(data).ScopeTables();
  DATA4* cheques = UseBKTRN(db);
  // Kept in a local because two tests below use it.
  const std::string status = FieldBytes(FieldAt(cheques, 19));
  // With scope field 151 set to yes, a cheque is left out when its amount in field 16 is not above
  // 0.005 or its status is "21". The limit is half of the smallest unit at two decimals, so a
  // remainder such as 0.004 left by floating-point arithmetic counts as nothing, while 0.01 is
  // kept.
  if (ScopeYes(db, 151) && (!(f4double(FieldAt(cheques, 16)) > 0.005) || status == "21")) return x4skipRecord;
  // The status range applies whether or not field 151 is set, after the test above.
  if (!Within(status, db, 49, 50, 2)) return x4skipRecord;
  if (!Within(FieldBytes(FieldAt(cheques, 3)), db, 10, 11, 8)) return x4skipRecord;
  return DepartmentPasses(db, FieldAt(cheques, 8)) ? x4keep : x4skipRecord;
}
int ReceivedChequeStart(ReportScope& scope) {
  CQVData& db = scope.ScopeTables();
  // "bk_rcqcus" does not begin with "ar_" or "oe_", so OrderedStart is not in its path and the
  // customer range must be ordered here, before RangeFromScope takes it.
  OrderRange(db, 2, 3, 10);
  // The filter does not test the customer; that limit comes from this range.
  RangeFromScope(scope, 2, 3);
  SetDbfFilter(UseBKTRN(db), &ReceivedChequeFilter, &scope);
  return 0;
}
// Cheques paid by supplier.
int PaidChequeFilter(void* data) {
  CQVData& db = ScopeOf(data).ScopeTables();
  DATA4* cheques = UseBKTRN(db);
  // The same amount limit as for cheques received, but no status is excluded here.
  if (ScopeYes(db, 151) && !(f4double(FieldAt(cheques, 16)) > 0.005)) return x4skipRecord;
  return DepartmentPasses(db, FieldAt(cheques, 8)) ? x4keep : x4skipRecord;
}
// Sets no range of its own: the filter tests only the amount option and the department.
int PaidChequeStart(ReportScope& scope) {
  SetDbfFilter(UseBKTRN(scope.ScopeTables()), &PaidChequeFilter, &scope);
  return 0;
}

// Sales by territory: the kinds the scope prints, then the department.
int TerritoryFilter(void* data) {
  CQVData& db = ScopeOf(data).ScopeTables();
  DATA4* docs = UseARTRN(db);
  int flag = 0;
  // The first character of field 0 is the document kind, and each kind has its own yes/no field in
  // the scope. These are the flags that the callbacks prnHS (81), prnIV (83), prnDR (86) and prnSR
  // (87) show, so the printed heading and the chosen records agree as long as both places use the
  // same numbers.
  switch (FirstChar(FieldAt(docs, 0))) {
    case '1': flag = 81; break;
    case '3': flag = 83; break;
    case '4': flag = 86; break;
    case '5': flag = 87; break;
    // Other kinds are left out whatever the scope says, so flag is never 0 when it is read below.
    default: return x4skipRecord;
  }
  // Example: a document of kind '4' is kept only when scope field 86 is yes and its department
  // passes.
  if (!ScopeYes(db, flag)) return x4skipRecord;
  return DepartmentPasses(db, FieldAt(docs, 6)) ? x4keep : x4skipRecord;
}
int TerritoryStart(ReportScope& scope) {
  SetDbfFilter(UseARTRN(scope.ScopeTables()), &TerritoryFilter, &scope);
  return 0;
}

// Mark of a receipt line against the document it pays.
const void* ReceiptLineMark(CRwtReport* r, const char*) {
  CQVData& db = Tables(r);
  DATA4* lines = UseARRCPIT(db);
  // Lines whose field 2 begins with '0' get no mark and no document is looked up.
  if (lines == nullptr || FirstChar(FieldAt(lines, 2)) == '0') return Run(r).Text("");
  // Must come before ARTRNX_data is read, since it opens the table; a handle still null afterwards
  // gives an empty mark.
  OpenArClones(&db, false);
  DATA4* docs = db.ARTRNX_data;
  // d4seek returns 0 only for an exact find. A near match or the end of the file is not 0, and a
  // line without its document then stays unmarked.
  if (docs == nullptr || d4seek(docs, FieldBytes(FieldAt(lines, 1)).c_str()) != 0) return Run(r).Text("");
  // "?" means the amount on the line differs from the document's field 27. It is tested before
  // "!", so a line to which both apply shows "?". CompareAmounts is used because the two doubles
  // may differ by a rounding remainder.
  if (CompareAmounts(f4double(FieldAt(lines, 3)), f4double(FieldAt(docs, 27))) != 0) return Run(r).Text("?");
  if (FirstChar(FieldAt(docs, 32)) == 'N') return Run(r).Text("!");
  return Run(r).Text("");
}

struct Binding {
  const char* name;
  ReportStartFn start;
};

// The prefix of a name matters as well as its start: "ar_" and "oe_" rows have their typed ranges
// ordered first, "bk_" rows do not. Rows with NoStart, such as ar_salprd, are listed for that
// ordering alone. The second argument of DepartmentStart is the department's position in the table
// named before it, so it is 6 for ARTRN, 4 for OESO, 9 for OESOIT, 8 for BKTRN and 7 for STCRD.
const Binding kStarts[] = {
    {"ar_trnai", &DepositStart<kAr>},
    {"ar_trn_n", &DepartmentStart<&UseARTRN, 6, true, true>},
    {"ar_trn_d", &DepartmentStart<&UseARTRN, 6, true, true>},
    {"ar_trn_c", &DepartmentStart<&UseARTRN, 6, true, true>},
    {"ar_trn_s", &DepartmentStart<&UseARTRN, 6, true, true>},
    {"ar_trn_a", &DepartmentStart<&UseARTRN, 6, true, true>},
    {"ar_trn_b", &DepartmentStart<&UseARTRN, 6, true, true>},
    {"oe_so_n", &DepartmentStart<&OpenOeso, 4, true, true>},
    {"oe_so_d", &DepartmentStart<&OpenOeso, 4, true, true>},
    {"oe_so_c", &DepartmentStart<&OpenOeso, 4, true, true>},
    {"oe_so_s", &DepartmentStart<&OpenOeso, 4, true, true>},
    {"oe_so_a", &DepartmentStart<&OpenOeso, 4, true, true>},
    {"oe_so_b", &DepartmentStart<&OpenOeso, 4, true, true>},
    {"oe_qt", &DepartmentStart<&OpenOeso, 4, false, true>},
    {"oe_qt_n", &DepartmentStart<&OpenOeso, 4, false, true>},
    {"oe_bakstk", &OrderLineStart<false, false>},
    {"oe_bakcus", &OrderLineStart<false, false>},
    {"oe_baksup", &OrderLineStart<false, false>},
    {"oe_bakslm", &OrderLineStart<false, false>},
    {"oe_bakso", &OrderLineStart<false, true>},
    {"oe_cancel", &OrderLineStart<true, false>},
    {"oe_cancus", &OrderLineStart<true, false>},
    {"oe_canso", &OrderLineStart<true, true>},
    {"oe_canstk", &DepartmentStart<&OpenOesoit, 9, false, false>},
    {"ar_ivcdue", &DueStart<kAr, true>},
    {"ar_bildat", &SlipStart<kAr>},
    {"ar_bildue", &SlipStart<kAr>},
    {"ar_bilout", &SlipStart<kAr>},
    {"ar_rcpdat", &PaymentStart<kAr>},
    {"ar_rcpdue", &PaymentStart<kAr>},
    {"ar_rcpslm", &PaymentStart<kAr>},
    {"ar_rcpcmp", &PaymentStart<kAr>},
    {"ar_rcpnum", &PaymentStart<kAr>},
    {"ar_rcpcus", &PaymentStart<kAr>},
    {"bk_rcqdat", &DepartmentStart<&OpenBktrn, 8, true, false>},
    {"bk_rcqdep", &DepartmentStart<&OpenBktrn, 8, true, false>},
    {"bk_rcqpas", &DepartmentStart<&OpenBktrn, 8, true, false>},
    {"bk_rcqget", &DepartmentStart<&OpenBktrn, 8, true, false>},
    {"bk_rcqrem", &DepartmentStart<&OpenBktrn, 8, true, false>},
    {"bk_pcqnum", &DepartmentStart<&OpenBktrn, 8, true, false>},
    {"bk_pcqdat", &DepartmentStart<&OpenBktrn, 8, true, false>},
    {"bk_pcqpas", &DepartmentStart<&OpenBktrn, 8, true, false>},
    {"bk_pcqget", &DepartmentStart<&OpenBktrn, 8, true, false>},
    {"bk_pcqrem", &DepartmentStart<&OpenBktrn, 8, true, false>},
    {"bk_rcqcus", &ReceivedChequeStart},
    {"bk_pcqsup", &PaidChequeStart},
    {"ar_balsum", &BalanceStart<kAr>},
    {"ar_baldet", &BalanceStart<kAr>},
    {"ar_balags", &BalanceAgeingStart<kAr>},
    {"ar_balagd", &BalanceAgeingStart<kAr>},
    {"ar_aging", &AgeingStart<kAr, true>},
    {"ar_agislm", &AgeingStart<kAr, false>},
    {"ar_agedet", &AgeingDetailStart<kAr>},
    {"ar_ageslm", &AgeingDetailStart<kAr>},
    {"ar_crd", &ActivityStart<kAr>},
    {"ar_massta", &StatusStart},
    {"ar_masovr", &OverLimitStart<kAr, true>},
    {"ar_masum1", &HalfYearStart<kAr, 1>},
    // Periods 7 to 12 start at period 7, as the payables twin.
    {"ar_masum2", &HalfYearStart<kAr, 7>},
    {"ar_check", &CheckStart<kAr>},
    {"ar_salcus", &DepartmentStart<&OpenCards, 7, true, false>},
    {"ar_salstk", &DepartmentStart<&OpenCards, 7, true, false>},
    {"ar_salslm", &DepartmentStart<&OpenCards, 7, true, false>},
    {"ar_trnsa", &TerritoryStart},
    {"ar_mas", &NoStart},
    {"ar_salprd", &NoStart},
    {"ar_valvat", &NoStart},
};

}  // namespace

// The null pair ends the table. Some names, such as n_s_balfwd and init_var, also stand in the
// payables table, where n_s_balfwd reads column 5 instead of 1, so a template must be given the
// table of its own side. Movement and ColumnOfPeriod share columns 0 to 4: n_ar_srprd and
// n_s_srprd both use 3. Of the Movement rows, the sr and rcv ones carry -1, the others 1.
const RwtCallback kReceivablesFamily[] = {
    {"prnAI", &ScopeFlag<80>},
    {"prnHS", &ScopeFlag<81>},
    {"prnIV", &ScopeFlag<83>},
    {"prnDR", &ScopeFlag<86>},
    {"prnSR", &ScopeFlag<87>},
    {"prnOI", &ScopeFlag<84>},
    {"prnRE", &ScopeFlag<88>},
    {"arcrd_prn0", &ActivityPrint<kAr>},
    {"n_prn0", &ScopeYesNumber<149>},
    {"n_agerr", &ScopeYesNumber<150>},
    {"n_prn_detail", &ScopeYesNumber<148>},
    {"n_prn_arbal_detail", &ScopeYesNumber<148>},
    {"n_prn_authovr", &ScopeYesNumber<148>},
    {"init_var", &InitVar},
    {"n_ar_balfwd", &BalFwd<kAr, 0>},
    {"n_ar_balfwd1", &BalFwd<kAr, 1>},
    {"n_ar_balfwd7", &BalFwd<kAr, 7>},
    {"n_ar_balfwd_cuschk", &BalFwdRange<kAr>},
    {"n_ar_cshamt", &Movement<kAr, 0, 1, 0, false>},
    {"n_ar_ivcamt", &Movement<kAr, 1, 1, 1, false>},
    {"n_ar_dramt", &Movement<kAr, 2, 1, 2, false>},
    {"n_ar_sramt", &Movement<kAr, 3, -1, 3, false>},
    {"n_ar_rcvamt", &Movement<kAr, 4, -1, 4, false>},
    {"n_ar_cshprd", &Movement<kAr, 0, 1, 0, true>},
    {"n_ar_ivcprd", &Movement<kAr, 1, 1, 1, true>},
    {"n_ar_drprd", &Movement<kAr, 2, 1, 2, true>},
    {"n_ar_srprd", &Movement<kAr, 3, -1, 3, true>},
    {"n_ar_rcvprd", &Movement<kAr, 4, -1, 4, true>},
    {"n_ar_balbwd", &BalBwd<kAr>},
    {"n_s_balfwd", &ColumnTotal0<1>},
    {"n_s_balbwd", &ColumnTotal0<4>},
    {"n_s_cshprd", &ColumnOfPeriod<0>},
    {"n_s_ivcprd", &ColumnOfPeriod<1>},
    {"n_s_drprd", &ColumnOfPeriod<2>},
    {"n_s_srprd", &ColumnOfPeriod<3>},
    {"n_s_rcvprd", &ColumnOfPeriod<4>},
    {"notdue1", &NotDue<kAr, 1>},
    {"notdue2", &NotDue<kAr, 2>},
    {"ovrprd1", &Overdue<1>},
    {"ovrprd2", &Overdue<2>},
    {"ovrprd3", &Overdue<3>},
    {"ovrprd4", &Overdue<4>},
    {"calprd", &AgeOne<kAr>},
    {"n_prd0", &DocumentBucket<0>},
    {"n_prd1", &DocumentBucket<1>},
    {"n_prd2", &DocumentBucket<2>},
    {"n_prd3", &DocumentBucket<3>},
    {"n_prd4", &DocumentBucket<4>},
    {"n_prd5", &DocumentBucket<5>},
    {"n_prd6", &DocumentBucket<6>},
    {"n_ovrdue", &DocumentAge},
    {"init_tot", &InitTotals},
    {"cmp_bal", &CompareMark},
    {"n_tot0", &GrandBucket<0>},
    {"n_tot1", &GrandBucket<1>},
    {"n_tot2", &GrandBucket<2>},
    {"n_tot3", &GrandBucket<3>},
    {"n_tot4", &GrandBucket<4>},
    {"n_tot5", &GrandBucket<5>},
    {"n_tot6", &GrandBucket<6>},
    {"n_total", &GrandTotal},
    {"init_cus", &InitMaster<kAr>},
    {"n_cus0", &MasterBucket<kAr, 0>},
    {"n_cus1", &MasterBucket<kAr, 1>},
    {"n_cus2", &MasterBucket<kAr, 2>},
    {"n_cus3", &MasterBucket<kAr, 3>},
    {"n_cus4", &MasterBucket<kAr, 4>},
    {"n_cus5", &MasterBucket<kAr, 5>},
    {"n_cus6", &MasterBucket<kAr, 6>},
    {"sum_ivc", &AgeAll<kAr>},
    {"n_sum_tot", &SumTotal<kAr>},
    {"n_bilrem", &SlipRem<kAr>},
    {"ai_ovrdue", &DepositOverdue<kAr>},
    {"n_rcperr", &PaymentError<kAr>},
    {"arrcpit_chk_cmplapp", &ReceiptLineMark},
    {nullptr, nullptr},
};

namespace {

// The customer, salesman, document, date, territory and customer-type
// ranges that the templates' filters read: a range typed backwards is put in
// order first, as the start functions do for their own.
void OrderTypedRanges(CQVData& db) {
  // The pairs are customer, salesman, document, date, territory and customer type, each with its
  // width in characters. The first triple names std::tuple so that the list has an element type
  // for the others.
  for (auto [from, to, width] : {std::tuple{2, 3, 10}, {6, 7, 10}, {8, 9, 12}, {10, 11, 8}, {16, 17, 4}, {39, 40, 2}})
    OrderRange(db, from, to, width);
}

// One function per row of kStarts, because a registered function pointer cannot carry the row
// number. Ordering comes first so that the row's start already sees the ranges in order.
template <size_t I>
int OrderedStart(ReportScope& scope) {
  OrderTypedRanges(scope.ScopeTables());
  return kStarts[I].start(scope);
}

// Matches three characters exactly. A new report with another prefix has to order its ranges in
// its own start, as ReceivedChequeStart does for the customer.
bool SalesSide(const char* name) { return std::strncmp(name, "ar_", 3) == 0 || std::strncmp(name, "oe_", 3) == 0; }

// Registers the rows in table order. A null name is not tested for, so each row of kStarts needs a
// name: strncmp would read through a null pointer.
template <size_t... I>
void RegisterStarts(std::index_sequence<I...>) {
  (RegisterReportStartFunction(kStarts[I].name, SalesSide(kStarts[I].name) ? &OrderedStart<I> : kStarts[I].start), ...);
}

}  // namespace

// Takes the number of rows from the array, so a row added to kStarts is registered without further
// change.
void RegisterReceivablesReports() { RegisterStarts(std::make_index_sequence<std::size(kStarts)>()); }
