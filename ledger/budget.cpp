/*
 * Keeps ledger opening balances in GLBAL, fills and checks the budgets in GLBUD, and supplies the
 * callbacks that the entry windows reach by name. The balance a user types is the one brought
 * forward into this year, while the stored BEGLY lies before last year's movements, so conversions
 * pass through LastYearTotals. The routines work on whichever record their table stands on, so a
 * seek has to come before the reading or filling of fields. Callbacks hand values to one another
 * through the work fields of ISFLD and GLREPTMP, and one shared flag remembers whether a forward
 * balance was typed.
 */
#include "ledger/budget.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/messages.h"
#include "base/rounding.h"
#include "base/textutil.h"
#include "data/qvdata.h"
#include "data/recordlock.h"
#include "data/writescope.h"
#include "forms/codetable.h"
#include "forms/screendef.h"
#include "forms/sharedcallbacks.h"
#include "ledger/balances.h"
#include "qvtable_glacc.h"
#include "qvtable_glbal.h"
#include "qvtable_glbud.h"
#include "qvtable_istab.h"
namespace {

// The account's record in GLACC (first tag), or false; GLACC keeps its tag.
bool SeekAccount(DATA4* accounts, const std::string& account) {
  if (accounts == nullptr) return false;
  TAG4* kept = d4tagSelected(accounts);
  d4tagSelect(accounts, d4tagDefault(accounts));
  // Only an exact match returns 0; a near match moves GLACC to another record and counts as not
  // found. After a true result GLACC stands on the account, and callers read NATURE, ACCTYP or
  // USEDEP from it directly, so nothing may move GLACC in between.
  const bool found = d4seekN(accounts, account.c_str(), static_cast<int>(account.size())) == 0 && !d4eof(accounts);
  d4tagSelect(accounts, kept);
  return found;
}

}  // namespace

// Takes last year's net movement back out of the balance brought forward. With 1,000 forward, 500
// debits and 200 credits, BEGLY is 1,000 - 300 = 700; LastYearTotalsShown does the reverse, 700 +
// 500 - 200 = 1,000.
double BeglyFromForward(double forward, double lastYearDebits, double lastYearCredits) {
  double v = forward - (lastYearDebits - lastYearCredits);
  RoundAmount(&v);
  return v;
}

// Adds up the GLBAL record in the buffer: the twelve monthly columns of last year plus DEBITCLS
// and CREDITCLS. The caller must have GLBAL on the right record first; without the table both
// totals are 0.
void LastYearTotals(CQVData* db, double* debits, double* credits) {
  *debits = *credits = 0;
  DATA4* b = db != nullptr ? db->GLBAL_data : nullptr;
  if (b == nullptr) return;
  char name[16];
  for (int n = 1; n <= 12; ++n) {
    std::snprintf(name, sizeof name, "DEBIT%dLY", n);
    *debits += f4double(d4field(b, name));
    std::snprintf(name, sizeof name, "CREDIT%dLY", n);
    *credits += f4double(d4field(b, name));
  }
  *debits += f4double(d4field(b, "DEBITCLS"));
  *credits += f4double(d4field(b, "CREDITCLS"));
}

// Changes BEGLY in the buffer only; writing the record is left to the caller. Last year's columns
// must already be in the buffer, because BEGLY is worked out from them.
void SetOpeningBalance(CQVData* db, double forward) {
  double debits = 0, credits = 0;
  LastYearTotals(db, &debits, &credits);
  if (db != nullptr && db->GLBAL_data != nullptr)
    f4assignDouble(d4field(db->GLBAL_data, "BEGLY"), BeglyFromForward(forward, debits, credits));
}

// Adds or updates the balance of one account and department, returning 0 when committed and -1
// otherwise. The key is sought before the append lock and again under it, so two users adding the
// same key do not both append.
int SaveOpeningBalance(CQVData* db, const char* account, const char* department, double forward) {
  DATA4* b = db != nullptr ? SelectGLBAL1(*db) : nullptr;
  if (b == nullptr || account == nullptr || department == nullptr) return -1;
  char key[20];
  // Fixed widths, 15 for the account and 4 for the department, padded with blanks or cut, make the
  // 19 characters of the key. The same buffer later supplies ACCNUM from its start and DEPCOD from
  // position 15.
  std::snprintf(key, sizeof key, "%-15.15s%-4.4s", account, department);
  auto found = [&] { return d4seekN(b, key, 19) == 0 && !d4eof(b); };
  WriteScope save;
  auto refuse = [&] {
    save.Fail();
    save.Commit();
    return -1;
  };
  if (!found()) {
    if (LockRecord(b, 1) != 0) return refuse();
    // Another user may have added it while the lock was awaited.
    if (!found()) {
      // Blanking comes before SetOpeningBalance so that last year's totals read as 0 and a new
      // record's BEGLY is simply the rounded forward balance.
      d4blank(b);
      f4assignN(d4field(b, "ACCNUM"), key, 15);
      f4assignN(d4field(b, "DEPCOD"), key + 15, 4);
      SetOpeningBalance(db, forward);
      save.Append(b);
      d4unlockAppend(b);
      return save.Commit() == 0 ? 0 : -1;
    }
    // The record turned up on the second seek, so the append lock is given back and the update
    // path below takes over.
    d4unlockAppend(b);
  }
  // The record number is kept so that the record can be gone to again after the lock call. Another
  // user may have changed last year's columns while the lock was awaited, and BEGLY must be
  // derived from the current ones.
  const long rec = d4recNo(b);
  if (LockRecord(b, 0) != 0 || d4go(b, rec) != 0) return refuse();
  SetOpeningBalance(db, forward);
  save.Write(b, rec);
  return save.Commit() == 0 ? 0 : -1;
}

// Fills twelve periods by the chosen method. An unknown method returns false and leaves out
// untouched, so the caller must not use the array then.
bool FillBudget(char method, double amount, double increase, const double lastYear[12], double out[12]) {
  switch (method) {
    case '1':
      for (int i = 0; i < 12; ++i) out[i] = amount;
      return true;
    case '2':
      // A twelfth of the yearly amount, not rounded here: 1,200 gives 100 a period, 1,000 gives
      // 83.333...
      for (int i = 0; i < 12; ++i) out[i] = amount * 0.08333333333333333;
      return true;
    case '3':
      // Grows by a fixed sum: amount 100 and increase 10 give 100, 110, 120 and so on up to 210 in
      // the twelfth period.
      out[0] = amount;
      for (int i = 1; i < 12; ++i) out[i] = out[i - 1] + increase;
      return true;
    case '4': {
      double running = amount;
      out[0] = amount;
      for (int i = 1; i < 12; ++i) {
        // Here increase is a percentage and compounds: 1,000 with 10 gives 1,000, 1,100, 1,210,
        // 1,331. The rounded figure is the base of the next period, so each value follows from the
        // one the user sees before it.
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
  // Cleared before any check, so a false return still leaves zeros; BudgetActualShown ignores the
  // result and relies on this.
  for (int i = 0; i < 12; ++i) thisYear[i] = lastYear[i] = 0;
  if (db == nullptr || db->GLBUD_data == nullptr) return false;
  DATA4* budget = db->GLBUD_data;
  const std::string key = FieldBytes(d4field(budget, "ACCNUM")) + FieldBytes(d4field(budget, "DEPCOD"));
  DATA4* b = SelectGLBAL1(*db);
  DATA4* accounts = UseGLACC(*db);
  if (b == nullptr || d4seekN(b, key.c_str(), static_cast<int>(key.size())) != 0 || d4eof(b)) return false;
  // An account of NATURE '1' is counted as credits less debits, so its usual side shows as
  // positive: debits 100 and credits 900 give 800, where another account would give -800. An
  // account not on file is counted as debits less credits.
  const bool credit = SeekAccount(accounts, key.substr(0, 15)) && FieldBytes(d4field(accounts, "NATURE"))[0] == '1';
  // This year's periods are asked for as 1 to 12 and last year's as -11 to 0, so both results of a
  // pass describe the same month.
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

// A budget row holds if its account is on file and its department, when given, is a known code. A
// blank department fails only where the account's USEDEP is 'M', which makes one compulsory.
bool BudgetRecordValid(CQVData* db) {
  DATA4* budget = db->GLBUD_data;
  const std::string account = FieldBytes(d4field(budget, "ACCNUM"));
  const std::string department = FieldBytes(d4field(budget, "DEPCOD"));
  const bool blank = IsBlank(department);
  if (!blank && SeekDepartmentCode(db, department.c_str()) != 0) return false;
  DATA4* accounts = UseGLACC(*db);
  if (!SeekAccount(accounts, account)) return false;
  return !(blank && FieldBytes(d4field(accounts, "USEDEP"))[0] == 'M');
}

int VerifyBudgetFile(CQVData* db) {
  if (db == nullptr || UseGLBUD(*db) == nullptr || UseISTAB(*db) == nullptr) return 0;
  DATA4* budget = db->GLBUD_data;
  int deleted = 0;
  for (int rc = d4top(budget); rc == 0 && !d4eof(budget);) {
    // Records marked deleted stay in the file until it is packed, so they are passed over here;
    // otherwise they would be offered and counted again.
    if (d4deleted(budget) || BudgetRecordValid(db)) {
      rc = d4skip(budget, 1);
      continue;
    }
    const std::string key = FieldBytes(d4field(budget, "ACCNUM")) + FieldBytes(d4field(budget, "DEPCOD"));
    // Declining one record ends the whole run. Deletions already made stand, since each was
    // committed in its own scope, and their count is returned.
    if (!AskMessageBox(kMsgBudgetInvalidRecord, key.c_str())) return deleted;
    WriteScope save;
    if (save.Delete(budget) == 0 && save.Commit() == 0) ++deleted;
    // Moves on whether or not the delete succeeded, so a record that cannot be deleted is not
    // offered endlessly.
    rc = d4skip(budget, 1);
  }
  d4top(budget);
  if (deleted == 0) ShowErrorBox(kMsgBudgetNothingDeleted);
  return deleted;
}

// ---------------------------------------------------------------------------
// The windows' callbacks.

namespace {

// One flag for the whole program, not one per record. ForwardTypedCheck only ever sets it; it goes
// back to false when LastYearTotalsShown runs in browse mode or through ClearForwardTyped.
bool g_forwardTyped = false;

CQVData* DbOf(CallbackCall& call) { return call.form != nullptr ? call.form->db : nullptr; }

// The record's table: GLBUD for the budget window, else GLBAL.
DATA4* KeyTable(CallbackCall& call) {
  CQVData* db = DbOf(call);
  if (db == nullptr) return nullptr;
  DATA4* current = call.form->currentTable;
  // GLINV is kept as well as GLBUD, because the ending inventory window shares LedgerAccount and
  // LedgerDepartment and its key must come from the row being typed there.
  if (current != nullptr && (current == db->GLBUD_data || current == db->GLINV_data)) return current;
  return db->GLBAL_data;
}

// An account on file (a posting account when asked), else one chosen from
// the account list.
int AccountCheck(CallbackCall& call, bool postingOnly) {
  CQVData* db = DbOf(call);
  if (db == nullptr || call.text == nullptr) return 0;
  DATA4* accounts = UseGLACC(*db);
  const std::string account = PadText(*call.text, 15);
  if (SeekAccount(accounts, account) && (!postingOnly || FieldBytes(d4field(accounts, "ACCTYP"))[0] == '0')) return 1;
  ScreenCallback list = ResolveCallback(call.form->callbacks, "glaccsl");
  if (list == nullptr || list(call) != 1) return 0;
  // The text is read and sought again because the list may have replaced what the user typed; the
  // account must be on file before the field is accepted.
  return SeekAccount(accounts, PadText(*call.text, 15)) ? 1 : 0;
}

// Account + department not on another record of the table: 1002. Sought
// on a second handle, so the table keeps the row being typed.
int KeyFree(CallbackCall& call, DATA4* table, const std::string& account, const std::string& department) {
  if (table == nullptr) return 1;
  const std::string key = PadText(account, 15) + PadText(department, 4);
  DATA4* other = d4openClone(table);
  if (other == nullptr) return 1;
  d4tagSelect(other, d4tagDefault(other));
  const bool found = d4seekN(other, key.c_str(), 19) == 0 && !d4eof(other);
  // The record number has to be taken before the clone is closed.
  const long at = found ? d4recNo(other) : 0;
  d4close(other);
  // In mode 2 the row being edited finds its own key, which is no duplicate. If record 12 is being
  // edited, a match at 12 passes while a match at 30 is refused; in other modes every match is
  // refused.
  if (found && !(call.form->mode == 2 && at == d4recNo(table))) {
    ShowErrorBox(kMsgKeyExists, key.c_str());
    return 0;
  }
  return 1;
}

int OpeningAccount(CallbackCall& call) { return AccountCheck(call, true); }
int LedgerAccount(CallbackCall& call) { return AccountCheck(call, false); }

// "v_depcod" of Beginning Balances.
int OpeningDepartment(CallbackCall& call) {
  CQVData* db = DbOf(call);
  if (db == nullptr || call.text == nullptr) return 0;
  DATA4* table = KeyTable(call);
  const std::string account = FieldBytes(d4field(table, "ACCNUM"));
  DATA4* accounts = UseGLACC(*db);
  // USEDEP 'M' demands a department, 'Y' allows one, and other values permit only a blank. An
  // account not on file is treated like the last case.
  const char use = SeekAccount(accounts, account) ? FieldBytes(d4field(accounts, "USEDEP"))[0] : ' ';
  std::string department = PadText(*call.text, 4);
  if (!IsBlank(department) && use != 'Y' && use != 'M') {
    ShowErrorBox(kMsgNoDepartmentForAccount);
    return 0;
  }
  if ((IsBlank(department) && use == 'M') ||
      (!IsBlank(department) && SeekDepartmentCode(db, department.c_str()) != 0)) {
    ScreenCallback list = ResolveCallback(call.form->callbacks, "isdepsl");
    if (list == nullptr || list(call) != 1) return 0;
    // The list works on the same text, so the department is taken from it again before the
    // duplicate check.
    department = PadText(*call.text, 4);
  }
  return KeyFree(call, table, account, department);
}

// "vgl_depcod" of Last Year Maintenance and the budget.
int LedgerDepartment(CallbackCall& call) {
  CQVData* db = DbOf(call);
  if (db == nullptr || call.text == nullptr) return 0;
  DATA4* table = KeyTable(call);
  const std::string account = FieldBytes(d4field(table, "ACCNUM"));
  const std::string department = PadText(*call.text, 4);
  // A blank department is questioned only for GLBAL and only when the account demands one; in the
  // budget and ending inventory tables it goes straight to the duplicate check.
  if (!IsBlank(department) || (table == db->GLBAL_data && SeekAccount(UseGLACC(*db), account) &&
                                 FieldBytes(d4field(db->GLACC_data, "USEDEP"))[0] == 'M')) {
    if (CheckCodeOfType(call, "50") == 0 && SeekDepartmentCode(db, department.c_str()) != 0) return 0;
  }
  // Padded afresh from the text instead of reusing department, so that a code put there during the
  // check above is the one tested for duplicates.
  return KeyFree(call, table, account, PadText(*call.text, 4));
}

int OpeningBeforeAdd(CallbackCall& call) {
  CQVData* db = DbOf(call);
  if (db == nullptr || db->GLBAL_data == nullptr) return 0;
  d4blank(db->GLBAL_data);
  // AMT3 still holds the balance of the last row shown; without this a new row would start from it
  // and OpeningUpdate would store it.
  if (db->ISFLD_data != nullptr) f4assignDouble(d4field(db->ISFLD_data, "AMT3"), 0);
  return 1;
}

// "glbal_Update": the typed balance brought forward becomes BEGLY.
int OpeningUpdate(CallbackCall& call) {
  CQVData* db = DbOf(call);
  if (db == nullptr || db->ISFLD_data == nullptr) return 0;
  SetOpeningBalance(db, f4double(d4field(db->ISFLD_data, "AMT3")));
  return 0;
}

void ShowOpeningOfRow(CQVData* db) {
  if (db == nullptr || db->ISFLD_data == nullptr || db->GLBAL_data == nullptr) return;
  f4assignDouble(d4field(db->ISFLD_data, "AMT3"), GetOpeningBalance(db));
}

// "calc_bf": the column shows the row's opening balance; a row being typed
// keeps what the user typed there.
int OpeningColumn(CallbackCall& call) {
  // AMT3 serves both display and typing, so a row in edit must not be refilled here, or the typed
  // balance would be lost before OpeningUpdate reads it.
  if (call.desc != nullptr && call.form->GridRowEditState(*call.desc) != 0) return 1;
  ShowOpeningOfRow(DbOf(call));
  return 1;
}

// "f_accnum": entering a row starts from that row's own balance, also when
// the row is being edited (the work field still holds the last row shown).
int AccountEnterable(CallbackCall& call) {
  ShowOpeningOfRow(DbOf(call));
  if (call.desc != nullptr) call.form->RefreshGridRow(*call.desc);
  call.form->RequestRedisplay();
  return 1;
}

// "wgl_totly": the last-year totals and, browsing, the balance forward.
int LastYearTotalsShown(CallbackCall& call) {
  CQVData* db = DbOf(call);
  if (db == nullptr || db->ISFLD_data == nullptr) return 1;
  double debits = 0, credits = 0;
  LastYearTotals(db, &debits, &credits);
  f4assignDouble(d4field(db->ISFLD_data, "AMT1"), debits);
  f4assignDouble(d4field(db->ISFLD_data, "AMT2"), credits);
  // Only browsing recomputes the forward balance. While a record is typed or edited AMT3 is left
  // alone, since it holds the user's entry, and the flag keeps its state.
  if (call.form->mode == 0) {
    f4assignDouble(d4field(db->ISFLD_data, "AMT3"), f4double(d4field(db->GLBAL_data, "BEGLY")) + debits - credits);
    g_forwardTyped = false;
  }
  return 1;
}

int LastYearAmount(CallbackCall& call) {
  call.form->RequestRedisplay();
  return 1;
}

// The save checks every field again: only a value that differs from the one
// on show counts as typed, or a new record's movements would be cancelled
// by a "Forward" of 0 nobody typed.
int ForwardTypedCheck(CallbackCall& call) {
  if (call.text == nullptr || call.field == nullptr) {
    g_forwardTyped = true;
    return 1;
  }
  std::string digits = *call.text;
  // atof stops at a comma, so "1,250.00" would be read as 1 if the separators stayed in.
  digits.erase(std::remove(digits.begin(), digits.end(), ','), digits.end());
  // Differences under half a cent count as the same value, which absorbs floating-point noise. The
  // flag is never cleared here, so a later check of an unchanged value does not undo an earlier
  // entry.
  if (std::fabs(std::atof(digits.c_str()) - f4double(call.field)) >= 0.005) g_forwardTyped = true;
  return 1;
}

// "wgl_totbud": C1 = the twelve budgets.
int BudgetTotalShown(CallbackCall& call) {
  CQVData* db = DbOf(call);
  if (db != nullptr && db->GLREPTMP_data != nullptr)
    f4assignDouble(d4field(db->GLREPTMP_data, "C1"), BudgetTotal(db));
  return 1;
}

int BudgetAmount(CallbackCall& call) {
  CQVData* db = DbOf(call);
  // The typed amount goes into the record first, because BudgetTotalShown adds up the record's
  // fields and would otherwise still show the old total.
  if (db != nullptr && call.desc != nullptr && call.text != nullptr && call.field != nullptr)
    f4assignDouble(call.field, std::atof(call.text->c_str()));
  BudgetTotalShown(call);
  call.form->RequestRedisplay();
  return 1;
}

// "wgl_actual": this year's and last year's actuals into the clone "C".
int BudgetActualShown(CallbackCall& call) {
  CQVData* db = DbOf(call);
  if (db == nullptr || db->GLBUD_data == nullptr) return 1;
  double thisYear[12], lastYear[12];
  BudgetActuals(db, thisYear, lastYear);
  // The monthly figures need the clone, but the totals are built regardless, so C2 and C3 are
  // filled even when it is not open.
  DATA4* shown = code4data(&db->cb4, "C");
  double total = 0, totalLy = 0;
  char name[16];
  for (int i = 0; i < 12; ++i) {
    if (shown != nullptr) {
      std::snprintf(name, sizeof name, "AMT%d", i + 1);
      f4assignDouble(d4field(shown, name), thisYear[i]);
      std::snprintf(name, sizeof name, "AMT%dLY", i + 1);
      f4assignDouble(d4field(shown, name), lastYear[i]);
    }
    total += thisYear[i];
    totalLy += lastYear[i];
  }
  if (db->GLREPTMP_data != nullptr) {
    f4assignDouble(d4field(db->GLREPTMP_data, "C2"), total);
    f4assignDouble(d4field(db->GLREPTMP_data, "C3"), totalLy);
  }
  return 1;
}

}  // namespace

bool ForwardTyped() { return g_forwardTyped; }
void ClearForwardTyped() { g_forwardTyped = false; }

// Adds AMT1 to AMT12 from the GLBUD buffer, so amounts typed but not yet saved are included.
double BudgetTotal(CQVData* db) {
  double total = 0;
  char name[16];
  for (int i = 1; i <= 12; ++i) {
    std::snprintf(name, sizeof name, "AMT%d", i);
    total += f4double(d4field(db->GLBUD_data, name));
  }
  return total;
}

// The null pair ends the table and must stay last. Here the account field takes posting accounts
// only, unlike the tables below, which use LedgerAccount.
const CallbackEntry kOpeningBalanceCallbacks[] = {
    {"glbal_BeforeAdd", &OpeningBeforeAdd}, {"glbal_Update", &OpeningUpdate}, {"calc_bf", &OpeningColumn},
    {"f_accnum", &AccountEnterable},        {"v_accnum", &OpeningAccount},    {"v_depcod", &OpeningDepartment},
    {nullptr, nullptr},
};

const CallbackEntry kLastYearCallbacks[] = {
    {"wgl_totly", &LastYearTotalsShown}, {"vgl_ly", &LastYearAmount},       {"vgl_accnum", &LedgerAccount},
    {"vgl_depcod", &LedgerDepartment},   {"vgl_forward", &ForwardTypedCheck}, {nullptr, nullptr},
};

// "v_per2calc": the period of the ending inventory's calculation.
int CalculationPeriod(CallbackCall& call) {
  if (call.text == nullptr) return 0;
  // The whole text: cut to one character, "-1" was read as "-" and refused.
  const std::string& text = *call.text;
  const size_t first = text.find_first_not_of(' ');
  // A blank period is accepted as it stands; supplying a value for it is left to the caller.
  if (first == std::string::npos) return 1;
  char* end = nullptr;
  const long period = std::strtol(text.c_str() + first, &end, 10);
  // Anything but blanks after the number refuses the entry: "12 " passes and "12x" does not. A
  // lone "-" converts nothing, leaves end at the start of the text and is refused too.
  if (end != nullptr && !IsBlank(end)) return 0;
  return period >= -1 && period <= 24 ? 1 : 0;
}

const CallbackEntry kEndingInventoryCallbacks[] = {
    {"vgl_accnum", &LedgerAccount}, {"vgl_depcod", &LedgerDepartment}, {"v_per2calc", &CalculationPeriod},
    {nullptr, nullptr},
};

const CallbackEntry kBudgetCallbacks[] = {
    {"vgl_accnum", &LedgerAccount},      {"vgl_depcod", &LedgerDepartment}, {"vgl_budget", &BudgetAmount},
    {"wgl_totbud", &BudgetTotalShown},   {"wgl_actual", &BudgetActualShown}, {nullptr, nullptr},
};
