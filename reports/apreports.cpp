// The payables family: purchase documents, purchase orders, due lists,
// billing slips, payments, balances as of a date, ageing, activity, status,
// credit limit, system check and purchase history.
#include <cstring>
#include <iterator>
#include <tuple>
#include <utility>

#include "reports/catreport.h"
#include "reports/partycallbacks.h"
#include "qvtable_aptrn.h"
#include "qvtable_popr.h"
#include "qvtable_poprit.h"
#include "qvtable_stcrd.h"

using namespace partyreports;

namespace {

// Binds payables report names to the functions that prepare a print, and callback names to the
// functions that work out a template's values. RegisterPayablesReports walks kStarts and registers
// each row; when such a report starts, OrderedStart first puts the typed ranges in order in the
// scope table and then runs the row's own start, which may set a record filter. Filters get the
// ReportScope back through their data pointer and read the same scope fields, so the ranges must
// be in order before the first record is tested. kAp is the side argument of the templates shared
// with the receivables reports, which pass false.
constexpr bool kAp = true;

// A plain function from CQVData& to DATA4*, the shape that DepartmentStart and DepartmentFilter
// take as a template argument.
DATA4* OpenPopr(CQVData& db) { return UsePOPR(db); }
DATA4* OpenPoprit(CQVData& db) { return UsePOPRIT(db); }
DATA4* OpenCards(CQVData& db) { return UseSTCRD(db); }

// Cancelled goods by order: the department and the order number range.
int OrderCancelFilter(void* data) {
  // data is the scope pointer that OrderCancelStart handed to SetDbfFilter, so that scope must
  // live as long as the filter is set.
  CQVData& db = ScopeOf(data).ScopeTables();
  DATA4* lines = UsePOPRIT(db);
  if (!DepartmentPasses(db, FieldAt(lines, 8))) return x4skipRecord;
  // The order number in field 1 must lie within scope fields 8 to 9, compared over 12 characters.
  return Within(FieldBytes(FieldAt(lines, 1)), db, 8, 9, 12) ? x4keep : x4skipRecord;
}
int OrderCancelStart(ReportScope& scope) {
  CQVData& db = scope.ScopeTables();
  // The filter compares against scope fields 8 and 9 record by record, so they are put in order
  // before it is set. This start does so itself and does not rely on OrderedStart having done it.
  OrderRange(db, 8, 9, 12);
  SetDbfFilter(UsePOPRIT(db), &OrderCancelFilter, &scope);
  return 0;
}

// Purchase history: the remark table and the card order by item and place.
int PurchaseHistoryStart(ReportScope& scope) {
  CQVData& db = scope.ScopeTables();
  // Called only to have the table open for the template; the returned handle is not needed here.
  UseAPTRN(db);
  SelectSTCRD2(db);
  // Field 7 of STCRD is the department, the same position the receivables side gives for its
  // reports on this table.
  SetDbfFilter(UseSTCRD(db), &DepartmentFilter<&OpenCards, 7, false>, &scope);
  return 0;
}

struct Binding {
  const char* name;
  ReportStartFn start;
};

// One row per report name; several layouts of the same data share a start. The template arguments
// carry the differences: ap_masum1 and ap_masum2 run the same code from period 1 and from period
// 7. A row with NoStart still has a purpose, because registering it through OrderedStart puts its
// typed ranges in order.
const Binding kStarts[] = {
    {"ap_trnaen", &DepositStart<kAp>},
    {"ap_trnaed", &DepositStart<kAp>},
    {"ap_trnaes", &DepositStart<kAp>},
    {"ap_trn_n", &DepartmentStart<&UseAPTRN, 10, false, true>},
    {"ap_trn_d", &DepartmentStart<&UseAPTRN, 10, false, true>},
    {"ap_trn_s", &DepartmentStart<&UseAPTRN, 10, false, true>},
    {"po_pr_n", &DepartmentStart<&OpenPopr, 4, false, true>},
    {"po_pr_d", &DepartmentStart<&OpenPopr, 4, false, true>},
    {"po_pr_s", &DepartmentStart<&OpenPopr, 4, false, true>},
    {"po_bakstk", &DepartmentStart<&OpenPoprit, 8, false, false>},
    {"po_bakpo", &DepartmentStart<&OpenPoprit, 8, false, false>},
    {"po_baksup", &DepartmentStart<&OpenPoprit, 8, false, false>},
    {"po_canstk", &DepartmentStart<&OpenPoprit, 8, false, false>},
    {"po_cansup", &DepartmentStart<&OpenPoprit, 8, false, false>},
    {"po_cancel", &DepartmentStart<&OpenPoprit, 8, false, false>},
    {"po_canpo", &OrderCancelStart},
    {"ap_rcvdue", &DueStart<kAp, false>},
    {"ap_bildat", &SlipStart<kAp>},
    {"ap_bildue", &SlipStart<kAp>},
    {"ap_rcpdat", &PaymentStart<kAp>},
    {"ap_balsum", &BalanceStart<kAp>},
    {"ap_baldet", &BalanceStart<kAp>},
    {"ap_balags", &BalanceAgeingStart<kAp>},
    {"ap_balagd", &BalanceAgeingStart<kAp>},
    {"ap_aging", &AgeingStart<kAp, true>},
    {"ap_agedet", &AgeingDetailStart<kAp>},
    {"ap_crd", &ActivityStart<kAp>},
    {"ap_massta", &StatusStart},
    {"ap_masovr", &OverLimitStart<kAp, false>},
    {"ap_masum1", &HalfYearStart<kAp, 1>},
    {"ap_masum2", &HalfYearStart<kAp, 7>},
    {"ap_check", &CheckStart<kAp>},
    {"ap_pursup", &PurchaseHistoryStart},
    {"ap_purstk", &PurchaseHistoryStart},
    {"ap_mas", &NoStart},
    {"ap_purprd", &NoStart},
};

}  // namespace

// Looked up by name, with the null pair as end mark, so new rows go above it. The Movement rows
// and the ColumnOfPeriod rows share column numbers 5 to 8: n_ap_rcvprd and n_s_rcvprd both use 5,
// and a changed number has to change in both. The receivables table uses columns 0 to 4.
const RwtCallback kPayablesFamily[] = {
    {"prnAE", &ScopeFlag<70>},
    {"prnHP", &ScopeFlag<71>},
    {"prnRR", &ScopeFlag<73>},
    {"prnCP", &ScopeFlag<76>},
    {"prnGR", &ScopeFlag<77>},
    {"prnOE", &ScopeFlag<74>},
    {"prnPS", &ScopeFlag<78>},
    {"apcrd_prn0", &ActivityPrint<kAp>},
    {"n_prn0", &ScopeYesNumber<149>},
    {"n_agerr", &ScopeYesNumber<150>},
    {"n_prn_detail", &ScopeYesNumber<148>},
    {"n_prn_apbal_detail", &ScopeYesNumber<148>},
    {"init_var", &InitVar},
    {"n_ap_balfwd", &BalFwd<kAp, 0>},
    {"n_ap_balfwd1", &BalFwd<kAp, 1>},
    {"n_ap_balfwd7", &BalFwd<kAp, 7>},
    {"n_ap_balfwd_supchk", &BalFwdRange<kAp>},
    {"n_ap_rcvamt", &Movement<kAp, 1, 1, 5, false>},
    {"n_ap_cpamt", &Movement<kAp, 2, 1, 6, false>},
    {"n_ap_gramt", &Movement<kAp, 3, -1, 7, false>},
    {"n_ap_payamt", &Movement<kAp, 4, -1, 8, false>},
    {"n_ap_rcvprd", &Movement<kAp, 1, 1, 5, true>},
    {"n_ap_cpprd", &Movement<kAp, 2, 1, 6, true>},
    {"n_ap_grprd", &Movement<kAp, 3, -1, 7, true>},
    {"n_ap_payprd", &Movement<kAp, 4, -1, 8, true>},
    {"n_ap_balbwd", &BalBwd<kAp>},
    {"n_s_balfwd", &ColumnTotal0<5>},
    {"n_s_balbwd", &ColumnTotal0<8>},
    {"n_s_rcvprd", &ColumnOfPeriod<5>},
    {"n_s_cpprd", &ColumnOfPeriod<6>},
    {"n_s_grprd", &ColumnOfPeriod<7>},
    {"n_s_payprd", &ColumnOfPeriod<8>},
    {"notdue1", &NotDue<kAp, 1>},
    {"notdue2", &NotDue<kAp, 2>},
    {"ovrprd1", &Overdue<1>},
    {"ovrprd2", &Overdue<2>},
    {"ovrprd3", &Overdue<3>},
    {"ovrprd4", &Overdue<4>},
    {"calprd", &AgeOne<kAp>},
    {"n_prd0", &DocumentBucket<0>},
    {"n_prd1", &DocumentBucket<1>},
    {"n_prd2", &DocumentBucket<2>},
    {"n_prd3", &DocumentBucket<3>},
    {"n_prd4", &DocumentBucket<4>},
    {"n_prd5", &DocumentBucket<5>},
    {"n_prd6", &DocumentBucket<6>},
    {"n_ovrdue", &DocumentAge},
    {"init_sup", &InitMaster<kAp>},
    {"init_tot", &InitTotals},
    {"sum_rcv", &AgeAll<kAp>},
    {"n_sup0", &MasterBucket<kAp, 0>},
    {"n_sup1", &MasterBucket<kAp, 1>},
    {"n_sup2", &MasterBucket<kAp, 2>},
    {"n_sup3", &MasterBucket<kAp, 3>},
    {"n_sup4", &MasterBucket<kAp, 4>},
    {"n_sup5", &MasterBucket<kAp, 5>},
    {"n_sup6", &MasterBucket<kAp, 6>},
    {"n_sum_tot", &SumTotal<kAp>},
    {"cmp_bal", &CompareMark},
    {"n_tot0", &GrandBucket<0>},
    {"n_tot1", &GrandBucket<1>},
    {"n_tot2", &GrandBucket<2>},
    {"n_tot3", &GrandBucket<3>},
    {"n_tot4", &GrandBucket<4>},
    {"n_tot5", &GrandBucket<5>},
    {"n_tot6", &GrandBucket<6>},
    {"n_total", &GrandTotal},
    {"n_apbilrem", &SlipRem<kAp>},
    {"ae_ovrdue", &DepositOverdue<kAp>},
    {"n_rcperr", &PaymentError<kAp>},
    {nullptr, nullptr},
};

namespace {

// The supplier, document and date ranges that the templates' filters read:
// a range typed backwards is put in order first, as the start functions do
// for their own.
void OrderTypedRanges(CQVData& db) {
  // Scope fields 4 and 5 hold the supplier, 8 and 9 the document, 10 and 11 the date, each pair
  // with its width. Only the first triple names std::tuple: it gives the list its element type,
  // which the bare braces after it cannot.
  for (auto [from, to, width] : {std::tuple{4, 5, 10}, {8, 9, 12}, {10, 11, 8}}) OrderRange(db, from, to, width);
}

// A registered start is a plain function pointer and carries no data, so the row number is a
// template argument and each row gets its own function. The ranges are ordered before the row's
// start runs, since that start may already read them.
template <size_t I>
int OrderedStart(ReportScope& scope) {
  OrderTypedRanges(scope.ScopeTables());
  return kStarts[I].start(scope);
}

// Compares the first three characters, case included. A name with another prefix is registered
// with its bare start and its ranges stay as typed.
bool PurchaseSide(const char* name) { return std::strncmp(name, "ap_", 3) == 0 || std::strncmp(name, "po_", 3) == 0; }

// Expands to one registration per row, in table order. A row with a null name is passed over
// before its name is compared.
template <size_t... I>
void RegisterStarts(std::index_sequence<I...>) {
  ((kStarts[I].name == nullptr
        ? void()
        : RegisterReportStartFunction(kStarts[I].name, PurchaseSide(kStarts[I].name) ? &OrderedStart<I> : kStarts[I].start)),
   ...);
}

}  // namespace

// The row count comes from the array itself, so a new report needs only a new row in kStarts.
void RegisterPayablesReports() { RegisterStarts(std::make_index_sequence<std::size(kStarts)>()); }
