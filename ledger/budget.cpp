#include "ledger/budget.h"

#include <cstdio>
#include <string>

#include "base/messages.h"
#include "base/rounding.h"
#include "data/qvdata.h"
#include "data/recordlock.h"
#include "data/writescope.h"
#include "forms/codetable.h"
#include "ledger/balances.h"
#include "qvtables.h"

namespace {

std::string FieldText(FIELD4* f) {
  return f != nullptr ? std::string(f4ptr(f), static_cast<size_t>(f4len(f))) : std::string();
}
bool BlankText(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }

double Field(DATA4* d, const char* name) {
  FIELD4* f = d4field(d, name);
  return f != nullptr ? f4double(f) : 0.0;
}

// The account's record in GLACC (first tag), or false; GLACC keeps its tag.
bool SeekAccount(DATA4* accounts, const std::string& account) {
  if (accounts == nullptr) return false;
  TAG4* kept = d4tagSelected(accounts);
  d4tagSelect(accounts, d4tagDefault(accounts));
  const bool found = d4seekN(accounts, account.c_str(), static_cast<int>(account.size())) == 0 && !d4eof(accounts);
  d4tagSelect(accounts, kept);
  return found;
}

}  // namespace

double BeglyFromForward(double forward, double lastYearDebits, double lastYearCredits) {
  double v = forward - (lastYearDebits - lastYearCredits);
  RoundAmount(&v);
  return v;
}

void LastYearTotals(CQVData* db, double* debits, double* credits) {
  *debits = *credits = 0;
  DATA4* b = db != nullptr ? db->GLBAL_data : nullptr;
  if (b == nullptr) return;
  char name[16];
  for (int n = 1; n <= 12; ++n) {
    std::snprintf(name, sizeof name, "DEBIT%dLY", n);
    *debits += Field(b, name);
    std::snprintf(name, sizeof name, "CREDIT%dLY", n);
    *credits += Field(b, name);
  }
  *debits += Field(b, "DEBITCLS");
  *credits += Field(b, "CREDITCLS");
}

void SetOpeningBalance(CQVData* db, double forward) {
  double debits = 0, credits = 0;
  LastYearTotals(db, &debits, &credits);
  if (db != nullptr && db->GLBAL_data != nullptr)
    f4assignDouble(d4field(db->GLBAL_data, "BEGLY"), BeglyFromForward(forward, debits, credits));
}

bool FillBudget(char method, double amount, double increase, const double lastYear[12], double out[12]) {
  switch (method) {
    case '1':
      for (int i = 0; i < 12; ++i) out[i] = amount;
      return true;
    case '2':
      for (int i = 0; i < 12; ++i) out[i] = amount * 0.08333333333333333;
      return true;
    case '3':
      out[0] = amount;
      for (int i = 1; i < 12; ++i) out[i] = out[i - 1] + increase;
      return true;
    case '4': {
      double running = amount;
      out[0] = amount;
      for (int i = 1; i < 12; ++i) {
        running *= 1.0 + increase * 0.01;
        RoundAmount(&running);
        out[i] = running;
      }
      return true;
    }
    case '5':
      for (int i = 0; i < 12; ++i) out[i] = lastYear != nullptr ? lastYear[i] : 0;
      return true;
    default:
      return false;
  }
}

bool BudgetActuals(CQVData* db, double thisYear[12], double lastYear[12]) {
  for (int i = 0; i < 12; ++i) thisYear[i] = lastYear[i] = 0;
  if (db == nullptr || db->GLBUD_data == nullptr) return false;
  DATA4* budget = db->GLBUD_data;
  const std::string key = FieldText(d4field(budget, "ACCNUM")) + FieldText(d4field(budget, "DEPCOD"));
  DATA4* b = SelectGLBAL1(*db);
  DATA4* accounts = UseGLACC(*db);
  if (b == nullptr || d4seekN(b, key.c_str(), static_cast<int>(key.size())) != 0 || d4eof(b)) return false;
  const bool credit = SeekAccount(accounts, key.substr(0, 15)) && FieldText(d4field(accounts, "NATURE"))[0] == '1';
  for (int i = 1; i <= 12; ++i) {
    double debit = 0, creditSum = 0;
    GetPeriodRangeTotals(db, i, i, &debit, &creditSum);
    thisYear[i - 1] = credit ? creditSum - debit : debit - creditSum;
    debit = creditSum = 0;
    // Last year's period i is n = i - 12 of the balance queries.
    GetPeriodRangeTotals(db, i - 12, i - 12, &debit, &creditSum);
    lastYear[i - 1] = credit ? creditSum - debit : debit - creditSum;
  }
  return true;
}

bool BudgetRecordValid(CQVData* db) {
  DATA4* budget = db->GLBUD_data;
  const std::string account = FieldText(d4field(budget, "ACCNUM"));
  const std::string department = FieldText(d4field(budget, "DEPCOD"));
  const bool blank = BlankText(department);
  if (!blank && SeekDepartmentCode(db, department.c_str()) != 0) return false;
  DATA4* accounts = UseGLACC(*db);
  if (!SeekAccount(accounts, account)) return false;
  return !(blank && FieldText(d4field(accounts, "USEDEP"))[0] == 'M');
}

int VerifyBudgetFile(CQVData* db) {
  if (db == nullptr || UseGLBUD(*db) == nullptr || UseISTAB(*db) == nullptr) return 0;
  DATA4* budget = db->GLBUD_data;
  int deleted = 0;
  for (int rc = d4top(budget); rc == 0 && !d4eof(budget);) {
    if (d4deleted(budget) || BudgetRecordValid(db)) {
      rc = d4skip(budget, 1);
      continue;
    }
    const std::string key = FieldText(d4field(budget, "ACCNUM")) + FieldText(d4field(budget, "DEPCOD"));
    if (!AskMessageBox(kMsgBudgetInvalidRecord, key.c_str())) return deleted;
    WriteScope save;
    if (save.Delete(budget) == 0 && save.Commit() == 0) ++deleted;
    rc = d4skip(budget, 1);
  }
  d4top(budget);
  if (deleted == 0) ShowErrorBox(kMsgBudgetNothingDeleted);
  return deleted;
}
