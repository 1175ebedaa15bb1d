// What no journal rebuilds: the balance brought forward into the first
// period (kept as BEGLY so that BEGLY and last year's movements add up to
// what the user typed), and the budget file's automatic entry, actual
// amounts and check against the chart of accounts.
#pragma once

#include "forms/callbacks.h"

struct CQVData;

constexpr int kMsgNoDepartmentForAccount = 1012;
constexpr int kMsgKeyExists = 1002;
constexpr int kMsgBudgetInvalidRecord = 1308;
constexpr int kMsgBudgetNothingDeleted = 1607;

// BEGLY that makes the opening balance equal forward, given the thirteen
// last-year debits and credits (closing included) summed.
double BeglyFromForward(double forward, double lastYearDebits, double lastYearCredits);
// The sums of the current GLBAL record's thirteen last-year debits and
// credits.
void LastYearTotals(CQVData* db, double* debits, double* credits);
// Stores BEGLY in the current GLBAL buffer for a typed balance brought
// forward.
void SetOpeningBalance(CQVData* db, double forward);
// Beginning Balances' save without its window: the GLBAL record of account
// and department (appended when absent) gets the balance brought forward,
// under the record's lock, in the caller's save when one is open. 0 saved,
// -1 not (nothing written).
int SaveOpeningBalance(CQVData* db, const char* account, const char* department, double forward);

// The automatic budget of periods 1 to 12: method '1' fixed amount, '2'
// the amount spread over twelve, '3' the amount increased by a step each
// period, '4' increased by a percentage (rounded each period), '5' last
// year's actuals. False for another method (nothing written).
bool FillBudget(char method, double amount, double increase, const double lastYear[12], double out[12]);

// The actual amounts of the current GLBUD record's account and department
// in periods 1 to 12 of this year and of last year, signed by the
// account's balance side (credit accounts credit less debit). Read through
// the balance queries, so a stale period is rebuilt first. False when the
// account has no balance record (all zero).
bool BudgetActuals(CQVData* db, double thisYear[12], double lastYear[12]);

// Whether the current GLBUD record's account and department still fit the
// chart: a blank department or a department code, an account on file, and
// a department when the account requires one.
bool BudgetRecordValid(CQVData* db);
// The budget check: each invalid record is offered for deletion (question
// 1308 with its key; Cancel ends the walk, on that record). 1607 when
// nothing was deleted. The number deleted.
int VerifyBudgetFile(CQVData* db);

// The fields' callbacks of the three windows (their tables, below): the
// account and department of a balance or budget record, the balance brought
// forward column and the last-year and budget totals.
// Beginning Balances: "glbal_BeforeAdd", "glbal_Update", "calc_bf",
// "f_accnum", "v_accnum", "v_depcod".
extern const CallbackEntry kOpeningBalanceCallbacks[];
// Last Year Maintenance: "wgl_totly", "vgl_ly", "vgl_accnum", "vgl_depcod",
// "vgl_forward" (a typed balance brought forward, kept for the save).
extern const CallbackEntry kLastYearCallbacks[];
// Budget File: "vgl_accnum", "vgl_depcod", "vgl_budget", "wgl_totbud",
// "wgl_actual".
extern const CallbackEntry kBudgetCallbacks[];
// The ending inventory window and its calculation's period.
extern const CallbackEntry kEndingInventoryCallbacks[];
// Whether "Forward" was typed since the record was started or shown.
bool ForwardTyped();
void ClearForwardTyped();
// The sums of the current GLBUD buffer's twelve budgets.
double BudgetTotal(CQVData* db);
