/*
 * Turns a statement keyword and an account list into one amount. Value reads the run parameters,
 * picks GLBUD or GLBAL and gives a row function to SumAccountSpec, which walks the accounts and
 * leaves their rows to SumAccountRows, for summary accounts through SumGroupAccount. Row functions
 * read whatever records the tables of db stand on, so positions must be set before they are
 * called. The context from GlStatementContext changes signs, departments and the table that is
 * read. The report callbacks at the end use the same walk or read the current balance row
 * directly.
 */
#include "ledger/glkeywords.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/textutil.h"
#include "data/periods.h"
#include "data/qvdata.h"
#include "data/tableplace.h"
#include "engine/date4.h"
#include "ledger/balances.h"
#include "qvtable_glacc.h"
#include "qvtable_glbal.h"
#include "qvtable_glbud.h"
#include "qvtable_glinv.h"
#include "qvtable_isfld.h"
namespace {

// Key widths: search texts are padded to them so that they compare equal to the bytes of the
// fields.
constexpr int kAccountLength = 15;
constexpr int kDeptLength = 4;

// The run parameters of the ISFLD record.
struct RunParameters {
  int period = 0;
  std::string from, to, dept;
};
RunParameters ReadParameters(CQVData* db) {
  RunParameters r;
  // Without ISFLD the defaults stand: period 0 and empty texts.
  if (UseISFLD(*db) == nullptr) return r;
  ISFLD_FLD* f = GetFldISFLD(*db);
  r.period = static_cast<int>(f4double(f->asperiod));
  r.from = FieldBytes(f->date1);
  r.to = FieldBytes(f->date2);
  r.dept = PadText(FieldBytes(f->dep1), kDeptLength);
  return r;
}

// Works through the day number, so month and year ends need no special case: 20240301 gives
// 20240229. A date that does not convert gives eight blanks.
std::string DayBefore(const std::string& date) {
  char out[9] = {0};
  const long day = date4long(date.c_str());
  if (day <= 1) return std::string(8, ' ');
  date4assign(out, day - 1);
  return std::string(out, 8);
}

// Integer division rounds up to the quarter's last period: 4, 5 and 6 give 6, 7 gives 9, and 0
// stays 0.
int QuarterEnd(int p) { return ((p + 2) / 3) * 3; }

// The row's movement of periods first..last (debits minus credits).
double Movement(CQVData* db, int first, int last) {
  double d = 0, c = 0;
  // A nonzero return counts as no movement, so the sum goes on with 0.
  if (GetPeriodRangeTotals(db, first, last, &d, &c) != 0) return 0;
  return d - c;
}
double MovementBetween(CQVData* db, const std::string& from, const std::string& to) {
  double d = 0, c = 0;
  if (GetMovementBetweenDates(db, from.c_str(), to.c_str(), &d, &c) != 0) return 0;
  return d - c;
}
// Last year's movement of period n: its own totals for 1 to 12, this year's
// period n - 12 above.
double LastYearMovement(CQVData* db, int n) {
  if (n < 1) return 0;
  if (n > 12) return Movement(db, n - 12, n - 12);
  DATA4* b = db->GLBAL_data;
  char debit[16], credit[16];
  std::snprintf(debit, sizeof debit, "DEBIT%dLY", n);
  std::snprintf(credit, sizeof credit, "CREDIT%dLY", n);
  return f4double(d4field(b, debit)) - f4double(d4field(b, credit));
}
// The range is cut to 1 to 24. The quarter of period 0 asks for -2 to 0, so the loop does not run
// and the sum is 0.
double LastYearMovements(CQVData* db, int first, int last) {
  double sum = 0;
  for (int n = std::max(first, 1); n <= last && n <= 24; ++n) sum += LastYearMovement(db, n);
  return sum;
}
double LastYearBalance(CQVData* db, int p) {
  if (IsBlank(FieldBytes(d4field(db->GLBAL_data, "ACCNUM")))) return 0;
  return f4double(d4field(db->GLBAL_data, "BEGLY")) + LastYearMovements(db, 1, p);
}
// GLBUD field 14 + n, counted from 0 (d4fieldJ counts from 1): the budget
// of period n.
double Budget(CQVData* db, int n) {
  if (n < 1 || n > 24) return 0;
  return f4double(d4fieldJ(db->GLBUD_data, 15 + n));
}
double Budgets(CQVData* db, int first, int last) {
  double sum = 0;
  for (int n = std::max(first, 1); n <= last && n <= 24; ++n) sum += Budget(db, n);
  return sum;
}

// The period a keyword evaluates at: its own, or the run's.
int EffectivePeriod(const StatementKeyword& k, int p) {
  switch (k.kind) {
    case KeywordKind::kPd:
    case KeywordKind::kPdLy:
    case KeywordKind::kPdBd:
    case KeywordKind::kBalN:
    case KeywordKind::kBalNLy: return k.period;
    case KeywordKind::kQt:
    case KeywordKind::kQtLy:
    // QT. 2 becomes period 6, already a quarter end, so QuarterEnd leaves it unchanged.
    case KeywordKind::kQtBd: return 3 * k.period;
    // Three periods back lies in the quarter before: run period 5 gives 2, whose quarter is 1 to
    // 3.
    case KeywordKind::kQtdLq: return p - 3;
    default: return p;
  }
}

// The amount of one GLBAL (or GLBUD) row for keyword at run period p.
double RowAmount(CQVData* db, const StatementKeyword& k, const RunParameters& run) {
  const int p = EffectivePeriod(k, run.period);
  // Quarter kinds take the whole quarter around p, from q - 2 to q: run period 5 gives q = 6 and
  // periods 4 to 6.
  const int q = QuarterEnd(p);
  switch (k.kind) {
    case KeywordKind::kBal: return GetBalanceAtDate(db, run.to.c_str());
    case KeywordKind::kBegBal: return GetOpeningBalance(db);
    case KeywordKind::kBegBalLy: return f4double(d4field(db->GLBAL_data, "BEGLY"));
    // Before period 1 comes last year's period 12, which is kept in other fields and needs its own
    // function.
    case KeywordKind::kBalLm: return p == 1 ? LastYearBalance(db, 12) : GetBalanceAtPeriod(db, p - 1);
    case KeywordKind::kPtdLm: return Movement(db, p - 1, p - 1);
    case KeywordKind::kYtd:
      // Run period 0 has no period range to add up, so the movement is taken by dates, from the
      // start of period 1 to the run's end date.
      if (p == 0) {
        char start[9] = {0};
        if (GetPeriodDates(1, start, nullptr) != 0) return 0;
        return MovementBetween(db, std::string(start, 8), run.to);
      }
      return Movement(db, 1, p);
    case KeywordKind::kYtdLy: return LastYearMovements(db, 1, p);
    case KeywordKind::kYtdBd: return Budgets(db, 1, p);
    case KeywordKind::kPtd: return MovementBetween(db, run.from, run.to);
    case KeywordKind::kPtdLy: return LastYearMovement(db, p);
    case KeywordKind::kPtdBd:
    case KeywordKind::kPdBd: return Budget(db, p);
    case KeywordKind::kQtd:
    case KeywordKind::kQtdLq:
    case KeywordKind::kQt: return Movement(db, q - 2, q);
    case KeywordKind::kQtdLy:
    case KeywordKind::kQtLy: return LastYearMovements(db, q - 2, q);
    case KeywordKind::kQtdBd:
    case KeywordKind::kQtBd: return Budgets(db, q - 2, q);
    case KeywordKind::kBalLy:
    case KeywordKind::kBalNLy: return LastYearBalance(db, p);
    case KeywordKind::kPd: return Movement(db, p, p);
    case KeywordKind::kPdLy: return LastYearMovement(db, p);
    case KeywordKind::kBalN: return GetBalanceAtPeriod(db, p);
  }
  // Each kind returns above. With no default label, a compiler can warn when a new kind is left
  // out of the switch.
  return 0;
}

// Reads the group of the record GLACC stands on, so GLACC must already be on the account whose row
// is being valued.
bool CreditNatured(CQVData* db) {
  const char g = f4ptr(GetFldGLACC(*db)->group)[0];
  return g == '2' || g == '3' || g == '4';
}

// add does not check the array's end, so the number of calls must match kStatementKeywordCount: 15
// single names, 36 for periods 1 to 12, 24 from the mixed loop, BAL LY, then 24 and 12 numbered
// balances make 112. A new keyword needs the constant raised with it.
std::array<StatementKeyword, kStatementKeywordCount> BuildKeywords() {
  std::array<StatementKeyword, kStatementKeywordCount> t{};
  int i = 0;
  auto add = [&](const std::string& name, KeywordKind kind, int period) {
    StatementKeyword& k = t[i++];
    // Twelve characters and the terminator fill name exactly; a longer name would be cut and then
    // not be found by its full text.
    std::snprintf(k.name, sizeof k.name, "%.12s", name.c_str());
    k.kind = kind;
    k.period = period;
  };
  using K = KeywordKind;
  add("BAL", K::kBal, 0);
  add("BEG.BAL", K::kBegBal, 0);
  add("BEG.BAL LY", K::kBegBalLy, 0);
  add("BAL LM", K::kBalLm, 0);
  add("PTD LM", K::kPtdLm, 0);
  add("QTD LQ", K::kQtdLq, 0);
  add("YTD", K::kYtd, 0);
  add("YTD LY", K::kYtdLy, 0);
  add("YTD BD", K::kYtdBd, 0);
  add("PTD", K::kPtd, 0);
  add("PTD LY", K::kPtdLy, 0);
  add("PTD BD", K::kPtdBd, 0);
  add("QTD", K::kQtd, 0);
  add("QTD LY", K::kQtdLy, 0);
  add("QTD BD", K::kQtdBd, 0);
  // One-digit periods get a blank so that the names have equal width: "PD. 3" but "PD.12". Users'
  // texts must contain that blank to match.
  auto pd = [](int n) {
    char s[8];
    std::snprintf(s, sizeof s, n < 10 ? "PD. %d" : "PD.%d", n);
    return std::string(s);
  };
  for (int n = 1; n <= 12; ++n) {
    add(pd(n), K::kPd, n);
    add(pd(n) + " LY", K::kPdLy, n);
    add(pd(n) + " BD", K::kPdBd, n);
  }
  static const char* const kSuffix[] = {"", " LY", " BD"};
  static const K kQuarterKind[] = {K::kQt, K::kQtLy, K::kQtBd};
  // j / 4 picks suffix and kind, j % 4 the quarter: j = 0 adds PD.13 and QT. 1, j = 6 adds PD.19
  // and QT. 3 LY.
  for (int j = 0; j < 12; ++j) {
    add(pd(13 + j), K::kPd, 13 + j);
    add("QT. " + std::to_string(j % 4 + 1) + kSuffix[j / 4], kQuarterKind[j / 4], j % 4 + 1);
  }
  add("BAL LY", K::kBalLy, 0);
  for (int n = 1; n <= 24; ++n) add("BAL " + std::to_string(n), K::kBalN, n);
  for (int n = 1; n <= 12; ++n) add("BAL " + std::to_string(n) + " LY", K::kBalNLy, n);
  return t;
}

// Built on first use and kept until the process ends, so the pointers handed out by
// FindStatementKeyword stay valid.
const std::array<StatementKeyword, kStatementKeywordCount>& Keywords() {
  static const auto table = BuildKeywords();
  return table;
}

// Decides which series of GLINV GetInventoryValue starts from.
bool LastYearKind(KeywordKind k) {
  switch (k) {
    case KeywordKind::kPtdLy:
    case KeywordKind::kQtdLy:
    case KeywordKind::kYtdLy:
    case KeywordKind::kBalLy:
    case KeywordKind::kBegBalLy:
    case KeywordKind::kPdLy:
    case KeywordKind::kQtLy:
    case KeywordKind::kBalNLy: return true;
    default: return false;
  }
}
// The budget quarters are not listed because GetBudgetInventoryValue tests for them itself.
bool QuarterKind(KeywordKind k) {
  return k == KeywordKind::kQtd || k == KeywordKind::kQtdLy || k == KeywordKind::kQt || k == KeywordKind::kQtLy ||
         k == KeywordKind::kQtdLq;
}

std::string CurrentAccount(CQVData* db) { return FieldBytes(GetFldGLACC(*db)->accnum); }

}  // namespace

StatementRunContext& GlStatementContext() {
  static StatementRunContext context;
  return context;
}

bool StatementKeyword::Budget() const {
  switch (kind) {
    case KeywordKind::kYtdBd:
    case KeywordKind::kPtdBd:
    case KeywordKind::kQtdBd:
    case KeywordKind::kPdBd:
    case KeywordKind::kQtBd: return true;
    default: return false;
  }
}

double StatementKeyword::Value(CQVData* db, const char* spec) const {
  const RunParameters run = ReadParameters(db);
  DATA4* table = Budget() ? UseGLBUD(*db) : UseGLBAL(*db);
  // GLACC is needed even when only balance rows are read: the department filter and the sign both
  // depend on the account's record.
  if (table == nullptr || UseGLACC(*db) == nullptr) return 0;
  const StatementKeyword& self = *this;
  const bool budget = Budget();
  // run is copied in, so ISFLD is not read again for each row. self is held by reference, which
  // holds good because the function is used only during this call.
  BalanceRowFn row = [&self, run, budget](CQVData* d) {
    double v = RowAmount(d, self, run);
    // During a statement a balance of -500 in group 4 comes out as 500. Budget amounts keep their
    // stored sign.
    if (!budget && GlStatementContext().running && CreditNatured(d)) v = -v;
    return v;
  };
  return SumAccountSpec(db, spec, row, table, this);
}

const StatementKeyword* StatementKeywords() { return Keywords().data(); }

const StatementKeyword* FindStatementKeyword(const char* text) {
  if (text == nullptr) return nullptr;
  std::string t = text;
  while (!t.empty() && (t.back() == ' ' || t.back() == '\0')) t.pop_back();
  if (t.empty()) return nullptr;
  for (const StatementKeyword& k : Keywords()) {
    // Equal length is required first; it keeps "BAL 1" from matching "BAL 12" and the index below
    // within both texts.
    if (std::strlen(k.name) != t.size()) continue;
    bool same = true;
    for (size_t i = 0; i < t.size() && same; ++i)
      same = std::toupper(static_cast<unsigned char>(t[i])) == static_cast<unsigned char>(k.name[i]);
    if (same) return &k;
  }
  return nullptr;
}

// Both texts are padded to four, and null counts as blank. "A1" matches "A1" but not "A12", "A*"
// matches both, and "A?" also matches "A" because '?' accepts the padding blank.
bool MatchDepartmentPattern(const char* pattern, const char* dept) {
  const std::string p = PadText(pattern != nullptr ? pattern : "", kDeptLength);
  const std::string d = PadText(dept != nullptr ? dept : "", kDeptLength);
  for (int i = 0; i < kDeptLength; ++i) {
    if (p[i] == '*') return true;
    if (p[i] != '?' && p[i] != d[i]) return false;
  }
  return true;
}

bool FilterBalanceDepartment(CQVData* db, const std::string& rowDept) {
  GLACC_FLD* a = GetFldGLACC(*db);
  const std::string dept = PadText(rowDept, kDeptLength);
  const char use = f4ptr(a->usedep)[0];
  // The account's own setting comes first: 'M' takes only rows with a department, 'Y' takes rows
  // with or without one, and any other value only rows without.
  if (use == 'M') {
    if (IsBlank(dept)) return false;
  } else if (use != 'Y') {
    if (!IsBlank(dept)) return false;
  }
  const StatementRunContext& run = GlStatementContext();
  if (run.running) {
    // The line's pattern goes before the column's. Whichever is filled first decides alone, and
    // the department in ISFLD is then not looked at.
    if (!IsBlank(run.lineDept)) return MatchDepartmentPattern(run.lineDept.c_str(), dept.c_str());
    if (!IsBlank(run.columnDept)) return MatchDepartmentPattern(run.columnDept.c_str(), dept.c_str());
  }
  std::string pattern;
  if (UseISFLD(*db) != nullptr) pattern = PadText(FieldBytes(GetFldISFLD(*db)->dep1), kDeptLength);
  if (!pattern.empty() && pattern[0] == '*') return true;
  // For accounts not of type '0' the ISFLD department does not narrow the rows. For type '0' a
  // blank pattern matches only the row with a blank department.
  if (f4ptr(a->acctyp)[0] != '0') return true;
  return MatchDepartmentPattern(pattern.c_str(), dept.c_str());
}

double GetInventoryValue(CQVData* db, const StatementKeyword& k, int runPeriod) {
  const int mode = GlStatementContext().inventoryMode;
  int p = EffectivePeriod(k, runPeriod);
  // EffectivePeriod leaves these two at the run period, so the step back to the month before is
  // made here.
  if (k.kind == KeywordKind::kBalLm || k.kind == KeywordKind::kPtdLm) p -= 1;
  const bool atPeriod = k.kind == KeywordKind::kBalN || k.kind == KeywordKind::kBalLm;
  int base = 14;
  // BAL LM in run period 1 gives p = 0, the end of last year. The beginning value for that is last
  // year's opening, so the base moves to field 2.
  if (LastYearKind(k.kind) || (atPeriod && p == 0 && mode == 1)) base = 2;
  if (QuarterKind(k.kind)) p = QuarterEnd(p);
  int index;
  // Mode 1 wants the value at the start of the keyword's span, mode 2 at its end. At run period 5,
  // PTD reads index 4 or 5, QTD index 3 or 6, and YTD index 0 or 5.
  if (mode == 1) {
    switch (k.kind) {
      case KeywordKind::kPtd:
      case KeywordKind::kPtdLy:
      case KeywordKind::kPd:
      case KeywordKind::kPdLy:
      case KeywordKind::kPtdLm: index = p - 1; break;
      case KeywordKind::kQtd:
      case KeywordKind::kQtdLy:
      case KeywordKind::kQt:
      case KeywordKind::kQtLy:
      case KeywordKind::kQtdLq: index = p - 3; break;
      default: index = 0;
    }
  } else {
    index = (k.kind == KeywordKind::kBegBal || k.kind == KeywordKind::kBegBalLy) ? 0 : p;
  }
  // Field 2 opens last year's series and field 14 this year's (counted from
  // 0): an index reaching back before either start reads the series before it.
  return f4double(d4fieldJ(db->GLINV_data, base + index + 1));
}

double GetBudgetInventoryValue(CQVData* db, const StatementKeyword& k, int runPeriod) {
  const int mode = GlStatementContext().inventoryMode;
  const int p = EffectivePeriod(k, runPeriod);
  const bool quarter = k.kind == KeywordKind::kQtdBd || k.kind == KeywordKind::kQtBd;
  // Same start and end rule as GetInventoryValue: at run period 5 in mode 2, PTD BD gives 5 and
  // QTD BD 6; in mode 1 they give 4 and 3.
  int index = quarter ? QuarterEnd(p) : p;
  if (mode == 1) {
    if (k.kind == KeywordKind::kPtdBd || k.kind == KeywordKind::kPdBd)
      index = p - 1;
    else if (quarter)
      index = QuarterEnd(p) - 3;
    else
      index = 0;
  }
  // Index 0 is the opening of the year. It is read from field 14 of the GLINV row with the same
  // account and department as the current budget row.
  if (index == 0) {
    DATA4* inv = SelectGLINV1(*db);
    if (inv == nullptr) return 0;
    const std::string key =
        FieldBytes(d4field(db->GLBUD_data, "ACCNUM")) + FieldBytes(d4field(db->GLBUD_data, "DEPCOD"));
    // Only an exact match counts; a neighbouring key would bring in another account's or
    // department's stock.
    if (d4seekN(inv, key.c_str(), static_cast<int>(key.size())) != 0 || d4eof(inv)) return 0;
    return f4double(d4fieldJ(inv, 15));
  }
  // Run period 0 in mode 1 gives -1 for a period and -3 for a quarter, which count as no stock.
  if (index < 0) return 0;
  return f4double(d4fieldJ(db->GLBUD_data, 15 + index));
}

double SumAccountRows(CQVData* db, const BalanceRowFn& row, DATA4* table, const StatementKeyword* keyword) {
  StatementRunContext& run = GlStatementContext();
  const bool inventory = run.inventoryMode != 0 && keyword != nullptr;
  const bool budget = table == db->GLBUD_data;
  DATA4* rows = table;
  if (inventory && !budget) rows = SelectGLINV1(*db);
  else if (budget) rows = SelectGLBUD1(*db);
  else rows = SelectGLBAL1(*db);
  if (rows == nullptr) return 0;
  const std::string account = CurrentAccount(db);
  int p = 0;
  if (inventory) p = ReadParameters(db).period;
  double sum = 0;
  int rc = d4seekN(rows, account.c_str(), kAccountLength);
  // d4seekN leaves the table on the first key after when not found.
  (void)rc;
  for (; !d4eof(rows); d4skip(rows, 1)) {
    // The seek can land on another account's row, so this test also ends the walk at once for an
    // account without rows.
    if (FieldBytes(d4field(rows, "ACCNUM")) != account) break;
    if (!FilterBalanceDepartment(db, FieldBytes(d4field(rows, "DEPCOD")))) continue;
    double v;
    if (inventory)
      v = budget ? GetBudgetInventoryValue(db, *keyword, p) : GetInventoryValue(db, *keyword, p);
    else
      v = row(db);
    // The sign is tested on each row, not on the total: rows of 300 and -100 with '+' give 300,
    // not 200. Credit accounts have already been turned by row at this point.
    if (run.lineSign == '+' && v < 0) v = 0;
    if (run.lineSign == '-' && v > 0) v = 0;
    sum += v;
  }
  return sum;
}

double SumGroupAccount(CQVData* db, const BalanceRowFn& row, DATA4* table, const StatementKeyword* keyword) {
  DATA4* acc = db->GLACC_data;
  // Puts GLACC back on return. The recursion relies on it: after an inner call the outer loop must
  // skip on from its own child, not from the last grandchild.
  TablePlace keep(acc, TablePlace::kPosition);
  // Copied before the seek below moves GLACC away from the summary account.
  const std::string parent = CurrentAccount(db);
  double sum = 0;
  SelectGLACC3(*db);
  d4seekN(acc, parent.c_str(), kAccountLength);
  for (; !d4eof(acc); d4skip(acc, 1)) {
    if (FieldBytes(d4field(acc, "PARENT")) != parent) break;
    // Type '0' accounts are summed directly and others are opened up in turn, so the parent links
    // must form a tree for the walk to end.
    if (f4ptr(GetFldGLACC(*db)->acctyp)[0] == '0')
      sum += SumAccountRows(db, row, table, keyword);
    else
      sum += SumGroupAccount(db, row, table, keyword);
    // A deeper walk left GLACC on the child again, in parent order.
    d4tagSelect(acc, GetTagGLACC(*db)->tag3);
  }
  return sum;
}

double SumAccountSpec(CQVData* db, const char* spec, const BalanceRowFn& row, DATA4* table,
                      const StatementKeyword* keyword) {
  StatementRunContext& run = GlStatementContext();
  // A null spec values the current row as it is, with no account walk, department filter or line
  // sign.
  if (spec == nullptr) return row(db);
  DATA4* acc = UseGLACC(*db);
  double sum = 0;
  const std::string text = Trimmed(spec);
  size_t start = 0;
  // "1100~1199, 4100" gives "1100~1199" first, then start is 10 and the rest " 4100", whose
  // leading blank the account helper removes.
  while (acc != nullptr && !text.empty() && start <= text.size()) {
    size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    const std::string item = text.substr(start, comma - start);
    start = comma + 1;
    const size_t tilde = item.find('~');
    auto account = [](std::string s) {
      const size_t a = s.find_first_not_of(' ');
      return PadText(a == std::string::npos ? std::string() : s.substr(a), kAccountLength);
    };
    if (tilde != std::string::npos) {
      const std::string low = account(item.substr(0, tilde)), high = account(item.substr(tilde + 1));
      SelectGLACC1(*db);
      // The lower end need not exist: the seek then stops on the next account after it, and the
      // loop runs until an account sorts after high.
      d4seekN(acc, low.c_str(), kAccountLength);
      for (; !d4eof(acc); d4skip(acc, 1)) {
        if (CurrentAccount(db) > high) break;
        // Summary accounts inside a range are passed over, since opening them up would count
        // posting accounts in the range twice.
        if (f4ptr(GetFldGLACC(*db)->acctyp)[0] == '0') sum += SumAccountRows(db, row, table, keyword);
      }
    } else {
      const std::string number = account(item);
      // When GLACC already stands on the account no seek is made, so a caller walking that table
      // keeps its order and place.
      if (d4eof(acc) || d4recNo(acc) < 1 || CurrentAccount(db) != number) {
        SelectGLACC1(*db);
        // An unknown account adds nothing. start has already moved past the comma, so continue
        // takes the next item; after the last item it is beyond the text and ends the loop.
        if (d4seekN(acc, number.c_str(), kAccountLength) != 0 || d4eof(acc)) continue;
      }
      if (f4ptr(GetFldGLACC(*db)->acctyp)[0] == '1')
        sum += SumGroupAccount(db, row, table, keyword);
      else
        sum += SumAccountRows(db, row, table, keyword);
    }
    if (comma == text.size()) break;
  }
  run.lineSign = ' ';
  return sum;
}

// The result of the lookup is used untested because BuildKeywords adds BAL 1 to BAL 24.
double EvalBal12Keyword(CQVData* db, const char* spec) {
  const StatementKeyword* k = FindStatementKeyword("BAL 12");
  return k->Value(db, spec);
}

// --- Report callbacks -------------------------------------------------------

namespace {

// The callbacks return a pointer to this one value, so a result must be read before the next
// callback overwrites it.
double g_result = 0;
const void* Result(double v) {
  g_result = v;
  return &g_result;
}

// A callback's period argument: below 1 counts back from p, above 24 or
// none is p.
int PeriodArgument(const char* argument, int p) {
  // With run period 5, "-1" gives 4, "7" gives 7, and "0", "30" or a text without a number gives
  // 5.
  std::string a = argument != nullptr ? Trimmed(argument) : std::string();
  if (a.empty()) return p;
  const int n = std::atoi(a.c_str());
  if (n < 1) return p + n;
  if (n > 24) return p;
  return n;
}

// Sums row over the account GLACC stands on (a summary account over its
// posting accounts).
double OverCurrentAccount(CQVData* db, const BalanceRowFn& row) {
  if (UseGLACC(*db) == nullptr || UseGLBAL(*db) == nullptr) return 0;
  // At the end of the table or before the first read there is no account to sum.
  if (d4eof(db->GLACC_data) || d4recNo(db->GLACC_data) < 1) return 0;
  // Passing the account as a one-item spec lets SumAccountSpec choose between posting and summary
  // accounts, and it finds GLACC already in place.
  const std::string account = CurrentAccount(db);
  return SumAccountSpec(db, account.c_str(), row, db->GLBAL_data);
}

bool HasBalanceRow(CQVData* db) { return UseGLBAL(*db) != nullptr && !d4eof(db->GLBAL_data); }

const void* NetCallback(CRwtReport* r, const char*) {
  return Result(OverCurrentAccount(r->TableSet(), [](CQVData* d) {
    const RunParameters run = ReadParameters(d);
    return MovementBetween(d, run.from, run.to);
  }));
}
const void* BalanceCallback(CQVData* db) {
  return Result(OverCurrentAccount(db, [](CQVData* d) { return GetBalanceAtDate(d, ReadParameters(d).to.c_str()); }));
}
const void* nBalance(CRwtReport* r, const char*) { return BalanceCallback(r->TableSet()); }
// The opening balance, taken at the end of the day before the run's first date and summed over the
// account's departments.
const void* nBAL_LDX(CRwtReport* r, const char*) {
  return Result(OverCurrentAccount(r->TableSet(), [](CQVData* d) {
    return GetBalanceAtDate(d, DayBefore(ReadParameters(d).from).c_str());
  }));
}
// Same date as nBAL_LDX, but for the single balance row the table stands on, with no walk and no
// department filter.
const void* nBAL_LD(CRwtReport* r, const char*) {
  CQVData* db = r->TableSet();
  if (!HasBalanceRow(db)) return Result(0);
  return Result(GetBalanceAtDate(db, DayBefore(ReadParameters(db).from).c_str()));
}
const void* DatesTotals(CRwtReport* r, bool debit) {
  CQVData* db = r->TableSet();
  if (!HasBalanceRow(db)) return Result(0);
  const RunParameters run = ReadParameters(db);
  double d = 0, c = 0;
  if (GetMovementBetweenDates(db, run.from.c_str(), run.to.c_str(), &d, &c) != 0) return Result(0);
  return Result(debit ? d : c);
}
const void* nPTD_DB(CRwtReport* r, const char*) { return DatesTotals(r, true); }
const void* nPTD_CR(CRwtReport* r, const char*) { return DatesTotals(r, false); }
const void* nPTD(CRwtReport* r, const char* argument) {
  CQVData* db = r->TableSet();
  if (!HasBalanceRow(db)) return Result(0);
  const int n = PeriodArgument(argument, ReadParameters(db).period);
  return Result(Movement(db, n, n));
}
const void* nBAL(CRwtReport* r, const char* argument) {
  CQVData* db = r->TableSet();
  if (!HasBalanceRow(db)) return Result(0);
  const int n = PeriodArgument(argument, ReadParameters(db).period);
  return Result(GetBalanceAtPeriod(db, n));
}
// The balance as of d2 of the current row, kept when its account is of
// one of groups and its sign is the one asked (the absolute value).
const void* GroupBalance(CRwtReport* r, const char* groups, bool debit) {
  CQVData* db = r->TableSet();
  if (!HasBalanceRow(db) || UseGLACC(*db) == nullptr) return Result(0);
  const char g = f4ptr(GetFldGLACC(*db)->group)[0];
  // strchr also finds the terminating zero, so an empty group has to be refused before it is
  // called.
  if (g == 0 || std::strchr(groups, g) == nullptr) return Result(0);
  const double v = GetBalanceAtDate(db, ReadParameters(db).to.c_str());
  // A debit and credit pair shows the balance in one column only: -250 gives 0 in the debit column
  // and 250 in the credit column.
  if (debit) return Result(v > 0 ? v : 0);
  return Result(v < 0 ? -v : 0);
}
const void* nBAL_EXP(CRwtReport* r, const char*) { return GroupBalance(r, "45", true); }
const void* nBAL_INC(CRwtReport* r, const char*) { return GroupBalance(r, "45", false); }
const void* nBSHT_DB(CRwtReport* r, const char*) { return GroupBalance(r, "123", true); }
const void* nBSHT_CR(CRwtReport* r, const char*) { return GroupBalance(r, "123", false); }

}  // namespace

// Templates refer to the functions by these texts. The array is declared without a size, so the
// null pair marks its end.
const RwtCallback kGlBalanceReportCallbacks[] = {
    {"nNet", &NetCallback},     {"nPTD_DB", &nPTD_DB},   {"nPTD_CR", &nPTD_CR},   {"nPTD", &nPTD},
    {"nBalance", &nBalance},    {"nBAL", &nBAL},         {"nBAL_LDX", &nBAL_LDX}, {"nBAL_LD", &nBAL_LD},
    {"nBAL_EXP", &nBAL_EXP},    {"nBAL_INC", &nBAL_INC}, {"nBSHT_DB", &nBSHT_DB}, {"nBSHT_CR", &nBSHT_CR},
    {nullptr, nullptr},
};
