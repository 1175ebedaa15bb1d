// The vocabulary of the financial statements: the column keywords ("YTD",
// "BAL 3 LY", ...), the account specifications a statement line adds up
// ("1100~1199, 4100"), the department filter of the balance rows, and the
// value callbacks the ledger's report templates use on the current account
// or balance record.
//
// The keywords read the run parameters of the ISFLD record (period, dates,
// department) and the statement run context below. While a statement runs,
// balances of credit-natured accounts (groups 2, 3, 4) come out positive;
// otherwise debits are always positive.
#pragma once

#include <functional>
#include <string>

#include "report/rwtreport.h"

struct CQVData;
struct DATA4;

// What a statement run tells the keyword functions; process-wide, cleared
// outside a run so that report callbacks and the year-end see plain
// debit-positive amounts.
struct StatementRunContext {
  bool running = false;
  int inventoryMode = 0;      // 0 none, 1 beginning (B lines), 2 ending (I lines)
  char lineSign = ' ';        // '+', '-' or blank; reset after every account list
  std::string lineDept;       // the line's department pattern (4)
  std::string columnDept;     // the column's department pattern (4)
};
StatementRunContext& GlStatementContext();

enum class KeywordKind {
  kBal, kBegBal, kBegBalLy, kBalLm, kPtdLm, kQtdLq, kYtd, kYtdLy, kYtdBd, kPtd, kPtdLy, kPtdBd,
  kQtd, kQtdLy, kQtdBd, kBalLy, kPd, kPdLy, kPdBd, kQt, kQtLy, kQtBd, kBalN, kBalNLy,
};

struct StatementKeyword {
  char name[13];
  KeywordKind kind;
  int period;  // the fixed period of PD./QT./BAL n; 0 for the others
  // The keyword's amount summed over spec (null: the current balance row).
  double Value(CQVData* db, const char* spec) const;
  bool Budget() const;
};

constexpr int kStatementKeywordCount = 112;
const StatementKeyword* StatementKeywords();
// Exact match ignoring case after trailing blanks are removed; null for an
// empty text or no keyword.
const StatementKeyword* FindStatementKeyword(const char* text);

// The amount of the balance row that db's balance table stands on.
using BalanceRowFn = std::function<double(CQVData* db)>;

// Sums row over the accounts of spec (null: the row the table stands on).
// table is db's GLBAL or GLBUD; keyword, when given, gives the inventory
// value of B and I lines. The line sign is reset afterwards.
double SumAccountSpec(CQVData* db, const char* spec, const BalanceRowFn& row, DATA4* table,
                      const StatementKeyword* keyword = nullptr);
// Every posting account below the summary account GLACC stands on, at any
// depth; GLACC's order and record are kept.
double SumGroupAccount(CQVData* db, const BalanceRowFn& row, DATA4* table, const StatementKeyword* keyword);
// The rows of the account GLACC stands on, one per department.
double SumAccountRows(CQVData* db, const BalanceRowFn& row, DATA4* table, const StatementKeyword* keyword);
// Whether a row of department dept (4) of the current account counts.
bool FilterBalanceDepartment(CQVData* db, const std::string& dept);
// Four positions: '*' matches the rest, '?' any character.
bool MatchDepartmentPattern(const char* pattern, const char* dept);
// The inventory value of the current GLINV row for keyword at run period p.
double GetInventoryValue(CQVData* db, const StatementKeyword& keyword, int p);
// A budget keyword on a B or I line, on the current GLBUD row.
double GetBudgetInventoryValue(CQVData* db, const StatementKeyword& keyword, int p);
// "BAL 12" over spec: the year-end closing's figure.
double EvalBal12Keyword(CQVData* db, const char* spec);

// The ledger templates' value callbacks: nNet, nPTD_DB, nPTD_CR, nPTD,
// nBalance, nBAL, nBAL_LDX, nBAL_LD, nBAL_EXP, nBAL_INC, nBSHT_DB, nBSHT_CR.
extern const RwtCallback kGlBalanceReportCallbacks[];
