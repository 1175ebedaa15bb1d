// The general-ledger family: start functions, record filters and value
// callbacks of the ledger templates. Filters read other tables (the voucher
// of a line, the balance rows of an account) and put them back where they
// stood, because the templates may print from those tables too.
#include "reports/glreports.h"

#include <cstring>
#include <string>
#include <vector>

#include "base/cp874literal.h"
#include "base/rounding.h"
#include "base/textutil.h"
#include "data/company.h"
#include "data/filter.h"
#include "data/periods.h"
#include "data/tableplace.h"
#include "ledger/balances.h"
#include "ledger/glkeywords.h"
#include "ledger/glstatement.h"
#include "qvtable_glacc.h"
#include "qvtable_glbal.h"
#include "qvtable_glbud.h"
#include "qvtable_glinv.h"
#include "qvtable_gljnl.h"
#include "qvtable_gljnlit.h"
#include "qvtable_glrep.h"
#include "qvtable_glreptmp.h"
#include "qvtable_isfld.h"
#include "qvtable_isinfo.h"
#include "qvtable_isrun.h"
#include "qvtable_istab.h"
#include "report/reporttable.h"
#include "reports/partycallbacks.h"

using namespace partyreports;

namespace {

// Scope positions.
constexpr int kDateFrom = 10, kDateTo = 11, kAccountFrom = 14, kAccountTo = 15, kAsOfPeriod = 132,
              kDepartment = 133, kLevel = 136, kPrintDetails = 148, kPrintAll = 149, kBookFrom = 181,
              kBookTo = 182;
// Key widths in bytes: 15 of account, and 19 for the account followed by 4 of department.
constexpr size_t kAccount = 15, kAccountDept = 19;

// Rounds its own copy of the amount, so the caller's value keeps its decimals: 0.004 counts as
// zero, 0.006 does not.
bool ZeroAt2(double v) {
  RoundToDecimals(&v, 2);
  return v == 0;
}

// Scope dates := the first and last day of the as-of period.
void DatesOfAsOfPeriod(CQVData& db) {
  const int p = ScopeInt(db, kAsOfPeriod);
  // A period without a start or end date gives an empty string, and that scope date then stays as
  // it was.
  const std::string start = PeriodStartDate(p), end = PeriodEndDate(p);
  if (!start.empty()) SetScopeDate(db, kDateFrom, start.c_str());
  if (!end.empty()) SetScopeDate(db, kDateTo, end.c_str());
}
// A date within scope dates 10 to 11; a blank bound is open.
bool DateWithin(CQVData& db, const std::string& date) {
  const std::string from = FieldTrimmed(ScopeField(db, kDateFrom)), to = FieldTrimmed(ScopeField(db, kDateTo));
  // CCYYMMDD text sorts in date order, so plain string comparison is enough. A blank date fails as
  // soon as from is set, since it sorts before every date.
  return (from.empty() || date >= from) && (to.empty() || date <= to);
}
bool AccountWithin(CQVData& db, const std::string& account) {
  return Within(account, db, kAccountFrom, kAccountTo, kAccount);
}

// The status of the voucher a line belongs to; ' ' when there is none.
char VoucherStatus(CQVData& db, const std::string& voucher) {
  DATA4* jnl = UseGLJNL(db);
  if (jnl == nullptr) return ' ';
  TablePlace keep(jnl, TablePlace::kPosition);
  SelectGLJNL1(db);
  // Anything but an exact find counts as no voucher, also when the seek stops on the next higher
  // key. The status is copied into the result before keep puts the table back.
  if (d4seek(jnl, voucher.c_str()) != 0) return ' ';
  return FirstChar(GetFldGLJNL(db)->trnstat);
}

// The book's short name: ISRUN "GL" + book; the book itself without one.
std::string BookName(CQVData& db, const std::string& book) {
  DATA4* run = UseISRUN(db);
  if (run == nullptr) return book;
  TablePlace keep(run, TablePlace::kPosition);
  SelectISRUN3(db);
  // The key takes two characters of the book, so book "01" is looked up as "GL01" and a longer
  // code is cut.
  const std::string key = "GL" + book.substr(0, 2);
  if (d4seek(run, key.c_str()) != 0) return book;
  return FieldTrimmed(GetFldISRUN(db)->shortnam);
}
bool BookExists(CQVData& db, const std::string& book) {
  DATA4* run = UseISRUN(db);
  if (run == nullptr) return false;
  TablePlace keep(run, TablePlace::kPosition);
  SelectISRUN3(db);
  return d4seek(run, ("GL" + book.substr(0, 2)).c_str()) == 0;
}

// Departments are looked up in ISTAB under the prefix "50"; dept has to come with its field's full
// width, as the key is joined without padding.
bool DepartmentCode(CQVData& db, const std::string& dept) {
  DATA4* tab = UseISTAB(db);
  if (tab == nullptr) return false;
  TablePlace keep(tab, TablePlace::kPosition);
  SelectISTAB1(db);
  return d4seek(tab, ("50" + dept).c_str()) == 0;
}

// The tables the family's filters and callbacks read, opened in the run's
// table set before the template opens its own: the template then shares
// these handles instead of opening the files a second time.
void OpenLedgerTables(CQVData& db) {
  UseGLACC(db);
  UseGLBAL(db);
  UseGLJNL(db);
  UseGLJNLIT(db);
  UseGLINV(db);
  UseISRUN(db);
  UseISTAB(db);
}
int OpenOnly(ReportScope& scope) {
  OpenLedgerTables(scope.ScopeTables());
  return 0;
}

// --- Ledger (by account and department) ---------------------------------------

// A line of the account and department (key of 19), or of the account in
// any department (key of 15), dated on or before to and not before from.
bool HasLinesBetween(CQVData& db, const std::string& key, const std::string& from, const std::string& to) {
  DATA4* lines = UseGLJNLIT(db);
  if (lines == nullptr) return false;
  TablePlace keep(lines, TablePlace::kPosition);
  SelectGLJNLIT2(db);
  GLJNLIT_FLD* l = GetFldGLJNLIT(db);
  auto within = [&] {
    const std::string date = FieldTrimmed(l->voudat);
    return (from.empty() || date >= from) && (to.empty() || date <= to);
  };
  // With the department in the key, the seek lands on the first line not before from, so one test
  // decides. If that line is dated 20240405 and to is 20240331, the later ones are out as well.
  // This rests on the order running by account, department and date.
  if (key.size() == kAccountDept) {
    const std::string seek = key + from;
    // The result is ignored on purpose: a seek without an exact match stops at the next higher
    // key, and the test below judges that line.
    d4seekN(lines, seek.c_str(), static_cast<int>(seek.size()));
    return !d4eof(lines) && FieldBytes(l->accnum) + FieldBytes(l->depcod) == key && within();
  }
  // Across departments the dates start over with each one, so a line past to proves nothing about
  // those after it and the whole account is walked.
  d4seekN(lines, key.c_str(), static_cast<int>(key.size()));
  for (; !d4eof(lines) && FieldBytes(l->accnum) == key; d4skip(lines, 1))
    if (within()) return true;
  return false;
}

// The balance at the close of the day before from: 20240301 asks for 20240229. A blank from has
// nothing before it and gives 0. No account is passed on, so the caller must stand on the GLBAL
// row it means.
double BalanceBeforeFrom(CQVData& db) {
  const std::string from = FieldTrimmed(ScopeField(db, kDateFrom));
  if (from.empty()) return 0;
  char before[9] = {};
  date4assign(before, date4long(from.c_str()) - 1);
  return GetBalanceAtDate(&db, std::string(before, 8).c_str());
}

// The ledger prints one section per account and department: its walk is
// over the balance rows, each the account's row of one department.
int LedgerAccountFilter(void* data) {
  CQVData& db = ScopeOf(data).ScopeTables();
  if (!DepartmentPasses(db, GetFldGLBAL(db)->depcod)) return x4skipRecord;
  // The print-all flag is tested before the balance and the lines, which cost look-ups in other
  // tables. Any value other than 'N', a blank too, keeps the row.
  if (FirstChar(ScopeField(db, kPrintAll)) != 'N') return x4keep;
  if (!ZeroAt2(BalanceBeforeFrom(db))) return x4keep;
  GLBAL_FLD* b = GetFldGLBAL(db);
  const std::string key = FieldBytes(b->accnum) + FieldBytes(b->depcod);
  const std::string from = FieldTrimmed(ScopeField(db, kDateFrom)), to = FieldTrimmed(ScopeField(db, kDateTo));
  // With a zero balance brought forward, the section is worth printing only for its movements in
  // the dates.
  return HasLinesBetween(db, key, from, to) ? x4keep : x4skipRecord;
}

// Lines of the range and of posted vouchers. Lines out of the dates are
// passed over rather than ending the scan: the writer walks an account's
// lines by its key and stops at the first line of another one itself.
int LedgerLineFilter(void* data) {
  CQVData& db = ScopeOf(data).ScopeTables();
  GLJNLIT_FLD* l = GetFldGLJNLIT(db);
  // The date comes first, as it needs no other table; the voucher is looked up just for lines that
  // pass.
  if (!DateWithin(db, FieldTrimmed(l->voudat))) return x4skipRecord;
  return VoucherStatus(db, FieldBytes(l->voucher)) == 'P' ? x4keep : x4skipRecord;
}

int JoinedAccountFilter(void* data) {
  CQVData& db = ScopeOf(data).ScopeTables();
  const std::string account = FieldBytes(GetFldGLACC(db)->accnum);
  if (FirstChar(ScopeField(db, kPrintAll)) != 'N') return x4keep;
  // Every department of the account together.
  double balance = 0;
  // Each row of the account is made current in turn, because BalanceBeforeFrom works on the
  // current one. The place kept here ends with this block, before the lines are searched.
  if (DATA4* bal = UseGLBAL(db)) {
    TablePlace keep(bal, TablePlace::kPosition);
    SelectGLBAL1(db);
    GLBAL_FLD* b = GetFldGLBAL(db);
    d4seekN(bal, account.c_str(), static_cast<int>(kAccount));
    for (; !d4eof(bal) && FieldBytes(b->accnum) == account; d4skip(bal, 1)) balance += BalanceBeforeFrom(db);
  }
  // Departments can cancel out: 100 in one and -100 in another make zero, and then the lines of
  // the period decide.
  if (!ZeroAt2(balance)) return x4keep;
  const std::string from = FieldTrimmed(ScopeField(db, kDateFrom)), to = FieldTrimmed(ScopeField(db, kDateTo));
  return HasLinesBetween(db, account, from, to) ? x4keep : x4skipRecord;
}

int JoinedLineFilter(void* data) {
  CQVData& db = ScopeOf(data).ScopeTables();
  GLJNLIT_FLD* l = GetFldGLJNLIT(db);
  if (!AccountWithin(db, FieldBytes(l->accnum)) || !DateWithin(db, FieldTrimmed(l->voudat))) return x4skipRecord;
  // Everything but 'U' is kept, so a line whose voucher is not found, status ' ', is printed here,
  // whereas LedgerLineFilter drops it.
  return VoucherStatus(db, FieldBytes(l->voucher)) != 'U' ? x4keep : x4skipRecord;
}

// Serves both ledger starts, one of which filters GLBAL and the other GLACC. The handles are
// tested directly, so that no table is opened just to be cleared.
void RemoveAccountFilter(CRwtReport* report) {
  CQVData* db = report != nullptr ? report->TableSet() : nullptr;
  if (db == nullptr) return;
  if (db->GLACC_data != nullptr) ClearDbfFilter(db->GLACC_data);
  if (db->GLBAL_data != nullptr) ClearDbfFilter(db->GLBAL_data);
}

int LedgerStart(ReportScope& scope) {
  OpenLedgerTables(scope.ScopeTables());
  CQVData& db = scope.ScopeTables();
  OrderRange(db, kAccountFrom, kAccountTo, kAccount);
  UseGLBAL(db);
  UseGLJNL(db);
  // The filters get the address of scope and turn it back with ScopeOf on each call, so scope must
  // live as long as they are set.
  SetDbfFilter(UseGLJNLIT(db), &LedgerLineFilter, &scope);
  SetDbfFilter(UseGLBAL(db), &LedgerAccountFilter, &scope);
  if (CScopeReport* run = scope.ScopeRun()) run->SetCleanupCallback(&RemoveAccountFilter);
  return 0;
}
int JoinedLedgerStart(ReportScope& scope) {
  OpenLedgerTables(scope.ScopeTables());
  CQVData& db = scope.ScopeTables();
  // JoinedLineFilter compares each line with these two bounds; in reverse order they would let no
  // account through.
  OrderRange(db, kAccountFrom, kAccountTo, kAccount);
  UseGLBAL(db);
  UseGLJNL(db);
  SetDbfFilter(UseGLJNLIT(db), &JoinedLineFilter, &scope);
  SetDbfFilter(UseGLACC(db), &JoinedAccountFilter, &scope);
  if (CScopeReport* run = scope.ScopeRun()) run->SetCleanupCallback(&RemoveAccountFilter);
  return 0;
}

// --- Journal by account --------------------------------------------------------

int JournalByAccountFilter(void* data) {
  CQVData& db = ScopeOf(data).ScopeTables();
  GLJNLIT_FLD* l = GetFldGLJNLIT(db);
  if (!AccountWithin(db, FieldBytes(l->accnum)) || !DateWithin(db, FieldTrimmed(l->voudat))) return x4skipRecord;
  if (!DepartmentPasses(db, l->depcod)) return x4skipRecord;
  // Audit mode lists vouchers of status 'U' and the normal mode those of 'P', never both in one
  // run. A line without a voucher has status ' ' and is dropped in either mode.
  return VoucherStatus(db, FieldBytes(l->voucher)) == (AuditMode() ? 'U' : 'P') ? x4keep : x4skipRecord;
}
int JournalByAccountStart(ReportScope& scope) {
  OpenLedgerTables(scope.ScopeTables());
  CQVData& db = scope.ScopeTables();
  OrderRange(db, kAccountFrom, kAccountTo, kAccount);
  UseGLJNL(db);
  SetDbfFilter(UseGLJNLIT(db), &JournalByAccountFilter, &scope);
  return 0;
}
// Takes the handle as it stands, so a table that was not opened is left alone.
void JournalByAccountFinish(ReportScope& scope) {
  if (DATA4* lines = scope.ScopeTables().GLJNLIT_data) ClearDbfFilter(lines);
}

// --- Chart, trial balances, budget, work sheets ---------------------------------

void RangeOf(ReportScope& scope, const char* from, const char* to) {
  if (CScopeReport* run = scope.ScopeRun()) run->SetRange(0, 0, 0, from, to, 0);
}

int ChartStart(ReportScope& scope) {
  OpenLedgerTables(scope.ScopeTables());
  CQVData& db = scope.ScopeTables();
  OrderRange(db, kAccountFrom, kAccountTo, kAccount);
  // Comes after the swap, since it takes its range from the same two scope fields.
  RangeFromScope(scope, kAccountFrom, kAccountTo);
  return 0;
}

int BalanceDepartmentFilter(void* data) {
  CQVData& db = ScopeOf(data).ScopeTables();
  return DepartmentPasses(db, GetFldGLBAL(db)->depcod) ? x4keep : x4skipRecord;
}
// Leaves the scope dates as entered, unlike TrialStart, which replaces them with those of the
// as-of period.
int TrialByDatesStart(ReportScope& scope) {
  OpenLedgerTables(scope.ScopeTables());
  SetDbfFilter(UseGLBAL(scope.ScopeTables()), &BalanceDepartmentFilter, &scope);
  return 0;
}
int TrialStart(ReportScope& scope) {
  OpenLedgerTables(scope.ScopeTables());
  CQVData& db = scope.ScopeTables();
  DatesOfAsOfPeriod(db);
  SetDbfFilter(UseGLBAL(db), &BalanceDepartmentFilter, &scope);
  return 0;
}
int SubledgerStart(ReportScope& scope) {
  OpenLedgerTables(scope.ScopeTables());
  DatesOfAsOfPeriod(scope.ScopeTables());
  return 0;
}

int BudgetDepartmentFilter(void* data) {
  CQVData& db = ScopeOf(data).ScopeTables();
  return DepartmentPasses(db, GetFldGLBUD(db)->depcod) ? x4keep : x4skipRecord;
}
int BudgetStart(ReportScope& scope) {
  OpenLedgerTables(scope.ScopeTables());
  CQVData& db = scope.ScopeTables();
  // GLBUD is not among the tables of OpenLedgerTables. Selecting its order has to come first,
  // because the next line uses the handle directly.
  SelectGLBUD1(db);
  SetDbfFilter(db.GLBUD_data, &BudgetDepartmentFilter, &scope);
  return 0;
}

// Keeps accounts of type '0', the type that GlLineInvalid demands of an account with voucher
// lines; the headings, type '1' in TestParent, drop out.
int PostingAccountFilter(void* data) {
  CQVData& db = ScopeOf(data).ScopeTables();
  return FirstChar(GetFldGLACC(db)->acctyp) == '0' ? x4keep : x4skipRecord;
}
int WorkSheetStart(ReportScope& scope) {
  OpenLedgerTables(scope.ScopeTables());
  CQVData& db = scope.ScopeTables();
  SelectGLINV1(db);
  SetDbfFilter(UseGLACC(db), &PostingAccountFilter, &scope);
  // Moves the to date alone; the from date remains as entered.
  const std::string end = PeriodEndDate(ScopeInt(db, kAsOfPeriod));
  if (!end.empty()) SetScopeDate(db, kDateTo, end.c_str());
  // Forces the pattern that DepartmentPasses accepts for every department, whatever was entered.
  // The scope is then shown again so that the user sees the changed fields.
  if (FIELD4* dept = ScopeField(db, kDepartment)) f4assign(dept, "*   ");
  scope.RedisplayScope();
  return 0;
}

// --- Checks ------------------------------------------------------------------------

int InvalidLineFilter(void* data) {
  CQVData& db = ScopeOf(data).ScopeTables();
  return GlLineInvalid(db) ? x4keep : x4skipRecord;
}
int InvalidLinesStart(ReportScope& scope) {
  OpenLedgerTables(scope.ScopeTables());
  SetDbfFilter(UseGLJNLIT(scope.ScopeTables()), &InvalidLineFilter, &scope);
  // From a blank to the highest byte value, the range leaves the choice to the filter.
  RangeOf(scope, " ", "\xFF");
  return 0;
}

int UnbalancedFilter(void* data) {
  CQVData& db = ScopeOf(data).ScopeTables();
  return GlVoucherUnbalanced(db, AuditMode()) ? x4keep : x4skipRecord;
}
int UnbalancedStart(ReportScope& scope) {
  OpenLedgerTables(scope.ScopeTables());
  CQVData& db = scope.ScopeTables();
  UseGLJNLIT(db);
  UseISRUN(db);
  SetDbfFilter(UseGLJNL(db), &UnbalancedFilter, &scope);
  RangeOf(scope, " ", "\xFF");
  return 0;
}

// --- Income statement ------------------------------------------------------------

int IncomeAccountFilter(void* data) {
  ReportScope& scope = ScopeOf(data);
  CCatalogueReport* run = ScopeReportOf(scope);
  // While HeadsDeeperAccounts looks ahead, running is 0 and every account passes. Otherwise
  // accounts below the chosen level would be hidden from it, and a heading could not be told from
  // a last account.
  if (run == nullptr || run->running != 1) return x4keep;
  CQVData& db = scope.ScopeTables();
  return f4int(GetFldGLACC(db)->level) <= ScopeInt(db, kLevel) ? x4keep : x4skipRecord;
}
int IncomeStart(ReportScope& scope) {
  OpenLedgerTables(scope.ScopeTables());
  CQVData& db = scope.ScopeTables();
  UseGLREPTMP(db);
  if (CCatalogueReport* run = ScopeReportOf(scope)) {
    // StatementTotal starts from step 4, which makes its first call print the revenue.
    run->statementStep = 4;
    run->running = 1;
    // StatementLine adds to both sums as the accounts are printed, so they must start at zero.
    run->revenueSum = run->expenseSum = 0;
  }
  SetDbfFilter(UseGLACC(db), &IncomeAccountFilter, &scope);
  DatesOfAsOfPeriod(db);
  // The bounds are the group digits that AccountGroup names revenue and expense.
  RangeOf(scope, "4", "5");
  return 0;
}

int PettyCashStart(ReportScope& scope) {
  OpenLedgerTables(scope.ScopeTables());
  // Puts ISINFO on its first record, so that its fields hold data when the template reads them.
  if (DATA4* info = UseISINFO(scope.ScopeTables())) d4top(info);
  return 0;
}

// The financial statement: printed by the statement generator, no template.
int StatementStart(ReportScope& scope) {
  CQVData& db = scope.ScopeTables();
  DATA4* statements = UseGLREP(db);
  CCatalogueReport* run = ScopeReportOf(scope);
  if (statements != nullptr && run != nullptr) {
    const std::string code = FieldBytes(GetFldISFLD(db)->cfgnam);
    if (d4seek(statements, code.c_str()) == 0) {
      // Copied into a buffer of eight bytes that starts as zeros, which is what the generator gets
      // when the run has no rights.
      char rights[8] = {};
      if (run->userRights != nullptr) std::memcpy(rights, run->userRights, sizeof rights);
      PrintGlStatement(&db, rights);
    }
  }
  // Returned in every case, also when the statement code is not found; the other start functions
  // of this family return 0.
  return 1;
}

// --- Value callbacks ---------------------------------------------------------------

bool English() { return SessionLanguage() == 'E'; }

const void* NameFrom(CRwtReport* r, const char*) {
  CQVData& db = Tables(r);
  DATA4* acc = UseGLACC(db);
  if (acc == nullptr) return Run(r).Text("");
  TablePlace keep(acc, TablePlace::kPosition);
  SelectGLACC1(db);
  const std::string account = FieldBytes(ScopeField(db, kAccountFrom));
  if (d4seek(acc, account.c_str()) != 0) return Run(r).Text("");
  GLACC_FLD* a = GetFldGLACC(db);
  // Text stores the name in the run object before keep moves GLACC back, so the result does not
  // depend on the field buffer.
  return Run(r).Text(FieldTrimmed(English() ? a->accnam2 : a->accnam));
}

template <bool Second>
const void* IndentedName(CRwtReport* r, const char*) {
  CQVData& db = Tables(r);
  GLACC_FLD* a = UseGLACC(db) != nullptr ? GetFldGLACC(db) : nullptr;
  if (a == nullptr) return Run(r).Text("");
  const int level = f4int(a->level);
  // Two blanks for each level below the first: level 3 starts at column 4, level 9 at column 16. A
  // level outside 1 to 9 is not indented.
  const size_t at = level >= 1 && level <= 9 ? static_cast<size_t>(2 * (level - 1)) : 0;
  std::string text(60, ' ');
  const std::string name = FieldTrimmed(Second ? a->accnam2 : a->accnam);
  // Replaces as many blanks as it puts in, so the text stays 60 long. A name that does not fit is
  // cut; at level 9 there is room for 44 bytes.
  text.replace(at, std::min(name.size(), text.size() - at), name.substr(0, text.size() - at));
  return Run(r).Text(text);
}

const void* AccountGroup(CRwtReport* r, const char*) {
  CQVData& db = Tables(r);
  if (UseGLACC(db) == nullptr || GetFldGLACC(db) == nullptr) return Run(r).Text("***");
  static const char* const kEnglish[] = {"Asset", "Liab.", "Cap.", "Rev.", "Exp."};
  static const char* const kThai[] = {QV_CP874("สินทรัพย์"), QV_CP874("หนี้สิน"), QV_CP874("ทุน"),
                                      QV_CP874("รายได้"), QV_CP874("ค่าใช้จ่าย")};
  const char g = FirstChar(GetFldGLACC(db)->group);
  // The group digit less '1' is the index of the name, so '4' gives entry 3, "Rev.". The check
  // keeps the index within the five entries.
  if (g < '1' || g > '5') return Run(r).Text("***");
  return Run(r).Text(English() ? kEnglish[g - '1'] : kThai[g - '1']);
}

// The scope position is a template argument because a table entry holds a bare function pointer;
// each flag thus gets a function of its own.
template <int Field>
const void* ScopeFlagText(CRwtReport* r, const char*) {
  return Run(r).Text(FieldTrimmed(ScopeField(Tables(r), Field)));
}

const void* IsAudit(CRwtReport* r, const char*) { return Run(r).Number(AuditMode() ? 1 : 0); }

const void* VoucherBook(CRwtReport* r, const char*) {
  CQVData& db = Tables(r);
  if (UseGLJNL(db) == nullptr || GetFldGLJNL(db) == nullptr) return Run(r).Text("");
  const std::string book = FieldBytes(GetFldGLJNL(db)->jnltyp).substr(0, 2);
  return Run(r).Text(BookName(db, book));
}
template <int Field>
const void* ScopeBook(CRwtReport* r, const char*) {
  CQVData& db = Tables(r);
  std::string book = FieldBytes(ScopeField(db, Field));
  // Pads a missing or short field to two characters, so the key built in BookName has its full
  // width.
  book.resize(2, ' ');
  return Run(r).Text(BookName(db, book));
}

// The account's ending inventory of the as-of period over its departments
// (a number: the writer takes the type of a callback from its first letter).
const void* EndingInventory(CRwtReport* r, const char*) {
  CQVData& db = Tables(r);
  const int p = ScopeInt(db, kAsOfPeriod);
  DATA4* inv = UseGLINV(db);
  GLACC_FLD* a = UseGLACC(db) != nullptr ? GetFldGLACC(db) : nullptr;
  // Periods outside 1 to 24 give 0 here, before p is used to pick a field.
  if (inv == nullptr || a == nullptr || p < 1 || p > 24) return Run(r).Number(0);
  TablePlace keep(inv, TablePlace::kPosition);
  SelectGLINV1(db);
  const std::string account = FieldBytes(a->accnum);
  double sum = 0;
  d4seekN(inv, account.c_str(), static_cast<int>(kAccount));
  // The periods lie side by side in the record: counted from 0, period 1 is field 15 and period 24
  // is field 38. The rows of one account follow each other, so the walk ends at the next account.
  for (; !d4eof(inv) && FieldBytes(FieldAt(inv, 0)) == account; d4skip(inv, 1)) sum += f4double(FieldAt(inv, 14 + p));
  return Run(r).Number(sum);
}

// Marks an account with "*" when its parent is not the heading last seen one level up. It depends
// on being called in print order, on headings coming before their accounts, and on StartReport
// having blanked the slots.
const void* TestParent(CRwtReport* r, const char*) {
  CQVData& db = Tables(r);
  GLACC_FLD* a = UseGLACC(db) != nullptr ? GetFldGLACC(db) : nullptr;
  if (a == nullptr) return Run(r).Text("");
  const int level = f4int(a->level);
  if (level < 1 || level > 9) return Run(r).Text("");
  auto& parents = Run(r).parents;
  const std::string parent = FieldBytes(a->parent);
  bool marked = false;
  // Slot level - 2 belongs to the level above: an account of level 3 is compared with parents[1].
  // Level 1 has no parent to compare.
  if (level > 1) marked = parent != std::string(parents[level - 2], kAccount);
  if (FirstChar(a->acctyp) == '1') {
    const std::string own = FieldBytes(a->accnum);
    // Blanks first, then the account, so the slot holds 15 padded bytes and compares equal to a
    // parent field of that width.
    std::memset(parents[level - 1], ' ', kAccount);
    std::memcpy(parents[level - 1], own.data(), std::min(own.size(), kAccount));
  }
  return Run(r).Text(marked ? "*" : "");
}
const void* StartReport(CRwtReport* r, const char*) {
  for (auto& slot : Run(r).parents) {
    // Blanks and not zero bytes, so that a blank parent field matches a level at which no heading
    // has been seen.
    std::memset(slot, ' ', sizeof slot - 1);
    slot[sizeof slot - 1] = '\0';
  }
  return Run(r).Text("");
}
const void* StopReport(CRwtReport* r, const char*) { return Run(r).Text(""); }

// Runs one of the shared balance callbacks by name and copies its number out, as the place it
// points to may be reused by the next callback. The name must be one that returns a number,
// because the result is read as a double; an unknown name gives 0.
double CallColumn(CRwtReport* r, const char* name) {
  for (const RwtCallback* c = kGlBalanceReportCallbacks; c->name != nullptr; ++c)
    if (std::strcmp(c->name, name) == 0) return *static_cast<const double*>(c->function(r, ""));
  return 0;
}

// The work value the template prints beside the line: a value for the
// print only, the work record is never written.
void SetWorkValue(CQVData& db, double v) {
  DATA4* work = UseGLREPTMP(db);
  if (work == nullptr) return;
  // Minus one reads the changed flag without setting it. The assignment below marks the record as
  // changed, and without the restored flag CodeBase would write it to disk at the next move.
  const int changed = d4changed(work, -1);
  f4assignDouble(FieldAt(work, 0), v);
  d4changed(work, changed);
}

// The next account in the table's order takes the same type at a deeper
// level: the current one heads them. The filter is off while looking.
bool HeadsDeeperAccounts(CRwtReport* r) {
  CQVData& db = Tables(r);
  DATA4* acc = db.GLACC_data;
  GLACC_FLD* a = GetFldGLACC(db);
  // Copied before the skip, because the field pointers show whichever record is current.
  const char group = FirstChar(a->group);
  const int level = f4int(a->level);
  const long rec = d4recNo(acc);
  CCatalogueReport& run = Run(r);
  run.running = 0;
  bool heads = false;
  if (d4skip(acc, 1) == 0 && !d4eof(acc)) heads = FirstChar(a->group) == group && f4int(a->level) > level;
  // Set back before returning; left at 0 the filter would pass accounts of every level for the
  // rest of the report.
  run.running = 1;
  // Returns to the account being printed, also when the skip ran past the last record.
  d4go(acc, rec);
  return heads;
}

template <bool Balance>
const void* StatementLine(CRwtReport* r, const char*) {
  CQVData& db = Tables(r);
  if (UseGLACC(db) == nullptr || db.GLACC_data == nullptr || d4eof(db.GLACC_data)) return Run(r).Text(":");
  GLACC_FLD* a = GetFldGLACC(db);
  const int level = f4int(a->level);
  const char group = FirstChar(a->group);
  const double v = CallColumn(r, Balance ? "nBalance" : "nNet");
  // An account at the chosen level is not checked for deeper ones, since the filter hides those
  // and it must carry the amount itself. Above that level a zero account is passed over, except at
  // level 1, where it may still head others.
  if (level != ScopeInt(db, kLevel)) {
    if (level != 1 && ZeroAt2(v)) return Run(r).Text(":");
    if (HeadsDeeperAccounts(r)) {
      // A heading shows 0 and adds nothing to the sums: the accounts under it add their own
      // amounts, and counting both would double them.
      SetWorkValue(db, 0);
      return Run(r).Text(" ");
    }
  }
  if (ZeroAt2(v)) return Run(r).Text(":");
  // Each call adds to the sums, so calling twice for one account would count it twice.
  CCatalogueReport& run = Run(r);
  // Revenue comes with a negative sign and is turned round for print: -200 in group '4' shows 200,
  // and 150 in group '5' stays 150. StatementNet then gives 50.
  const double shown = group == '4' ? -v : v;
  if (group == '4')
    run.revenueSum += shown;
  else
    run.expenseSum += shown;
  SetWorkValue(db, shown);
  return Run(r).Text(" ");
}

std::string Amount15(double v) {
  char buf[64];
  // Right-aligned in 15 places, so 1234.5 becomes eight blanks and "1234.50". A longer number is
  // not cut to 15.
  std::snprintf(buf, sizeof buf, "%15.2f", v);
  return buf;
}
const void* StatementTotal(CRwtReport* r, const char*) {
  CCatalogueReport& run = Run(r);
  if (run.statementStep == 4) {
    // The step moves on with the first call, so the same callback prints the revenue once and the
    // expense from then on.
    run.statementStep = 5;
    return run.Text(Amount15(run.revenueSum));
  }
  return run.Text(Amount15(run.expenseSum));
}
// Correct only after the last account has gone through StatementLine, as it takes the sums as they
// stand.
const void* StatementNet(CRwtReport* r, const char*) {
  CCatalogueReport& run = Run(r);
  return run.Text(Amount15(run.revenueSum - run.expenseSum));
}

}  // namespace

bool GlLineInvalid(CQVData& db) {
  GLJNLIT_FLD* l = GetFldGLJNLIT(db);
  DATA4* acc = UseGLACC(db);
  // Without the account table no line can be confirmed, so each counts as invalid.
  if (acc == nullptr) return true;
  TablePlace keep(acc, TablePlace::kPosition);
  SelectGLACC1(db);
  if (d4seek(acc, FieldBytes(l->accnum).c_str()) != 0) return true;
  GLACC_FLD* a = GetFldGLACC(db);
  if (FirstChar(a->acctyp) != '0') return true;
  const std::string dept = FieldBytes(l->depcod);
  // A line without a department passes whatever the account's usedep says.
  if (IsBlank(dept)) return false;
  const char rule = FirstChar(a->usedep);
  // A department is accepted when the account's rule is 'Y' or 'M' and the code exists. With any
  // other rule the line is invalid even for an existing code, and ISTAB is not searched.
  return (rule != 'Y' && rule != 'M') || !DepartmentCode(db, dept);
}

double GlVoucherLineSum(CQVData& db, int* lines) {
  *lines = 0;
  DATA4* items = UseGLJNLIT(db);
  if (items == nullptr) return 0;
  GLJNL_FLD* v = GetFldGLJNL(db);
  const std::string voucher = FieldBytes(v->voucher), date = FieldBytes(v->voudat);
  const bool cancelled = FirstChar(v->docstat) == 'C';
  TablePlace keep(items, TablePlace::kPosition);
  SelectGLJNLIT1(db);
  GLJNLIT_FLD* l = GetFldGLJNLIT(db);
  double sum = 0;
  // The result is not needed: when the voucher has no lines, the loop test fails at once and the
  // count stays 0.
  d4seek(items, voucher.c_str());
  for (; !d4eof(items) && FieldBytes(l->voucher) == voucher; d4skip(items, 1)) {
    // Counted ahead of the early returns below, because GlVoucherUnbalanced reports a voucher only
    // when the count is above 0.
    ++*lines;
    const double amount = f4double(l->amount);
    // A cancelled voucher may hold zero amounts only. The 1.0 here and the -1.0 below are signals
    // and not sums; the caller merely tests for a value other than zero.
    if (cancelled && amount != 0) return 1.0;
    if (FieldBytes(l->voudat) != date) return -1.0;
    // Side '0' adds and any other side subtracts, so 100 on each side gives 0.
    sum += FirstChar(l->side) == '0' ? amount : -amount;
  }
  return sum;
}

bool GlVoucherUnbalanced(CQVData& db, bool auditMode) {
  GLJNL_FLD* v = GetFldGLJNL(db);
  if (!BookExists(db, FieldBytes(v->jnltyp))) return true;
  const char status = FirstChar(v->trnstat);
  if (status != 'U' && status != 'P') return true;
  // Outside audit mode a voucher still at 'U' is reported as such, without looking at its lines.
  if (status == 'U' && !auditMode) return true;
  int lines = 0;
  const double sum = GlVoucherLineSum(db, &lines);
  // A voucher without lines is not reported. The sum is tested at two decimals, because adding 0.1
  // and 0.2 and taking off 0.3 as doubles leaves a tiny remainder.
  return lines > 0 && !ZeroAt2(sum);
}

// Built at the first call and kept, so the returned pointer stays valid for the life of the
// program.
const RwtCallback* LedgerFamilyTable() {
  static const std::vector<RwtCallback> table = [] {
    std::vector<RwtCallback> t = {
        {"nmfrom", &NameFrom},
        {"acname", &IndentedName<false>},
        {"acname2", &IndentedName<true>},
        {"acgroup", &AccountGroup},
        {"yesno", &ScopeFlagText<kPrintAll>},
        {"p_all", &ScopeFlagText<kPrintDetails>},
        {"n_isAudit", &IsAudit},
        {"mne_jnl", &VoucherBook},
        {"Book1sht", &ScopeBook<kBookFrom>},
        {"Book2sht", &ScopeBook<kBookTo>},
        {"nEnd_INV", &EndingInventory},
        {"test_parent", &TestParent},
        {"start_rep", &StartReport},
        {"stop_rep", &StopReport},
        {"inst_bal", &StatementLine<true>},
        {"inst_ptd", &StatementLine<false>},
        {"inst_tot", &StatementTotal},
        {"inst_net", &StatementNet},
    };
    // Appended after the family's own entries, so that on an equal name the family's callback is
    // found first.
    for (const RwtCallback* c = kGlBalanceReportCallbacks; c->name != nullptr; ++c) t.push_back(*c);
    t.push_back({nullptr, nullptr});
    return t;
  }();
  return table.data();
}

void RegisterLedgerReports() {
  RegisterReportStartFunction("gl_chart", &ChartStart);
  for (const char* none : {"gl_jnl", "gl_jnl2", "gl_sum", "gl_audit"}) RegisterReportStartFunction(none, &OpenOnly);
  RegisterReportStartFunction("gl_jnl3x", &JournalByAccountStart);
  // This report clears its line filter through a finish function, while the two ledgers hand
  // RemoveAccountFilter to the run as a cleanup callback.
  RegisterReportFinishFunction("gl_jnl3x", &JournalByAccountFinish);
  RegisterReportStartFunction("gl_ledger", &LedgerStart);
  RegisterReportStartFunction("gl_ledgerx", &JoinedLedgerStart);
  RegisterReportStartFunction("gl_subled", &SubledgerStart);
  RegisterReportStartFunction("gl_trldat", &TrialByDatesStart);
  RegisterReportStartFunction("gl_trial", &TrialStart);
  RegisterReportStartFunction("gl_budget", &BudgetStart);
  RegisterReportStartFunction("gl_wrksht", &WorkSheetStart);
  RegisterReportStartFunction("gl_diag", &InvalidLinesStart);
  RegisterReportStartFunction("gl_unb", &UnbalancedStart);
  RegisterReportStartFunction("gl_income", &IncomeStart);
  RegisterReportStartFunction("gl_pttx", &PettyCashStart);
  RegisterReportStartFunction("gl_statement", &StatementStart);
}
