// The field callbacks of the scope screens (the report ranges in the
// parameter record ISFLD): checks of ageing days, dates, periods and typed
// codes, the financial-statement and fixed-asset lists, and the scope
// callback table the scope form loads its screens with.
//
// The table has a fixed list of names in a fixed order. Like the global
// tables it is composed at start-up from families over stand-ins: this
// layer's family below, the shared lists of the lower layers, and later the
// families of the subsystems that own the rest; a name no family gives
// says it is not available yet when called.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <iterator>

#include "forms/callbacks.h"

// The names of the scope table in table order ("isaccsl" twice).
inline constexpr const char* kScopeCallbackNames[] = {
    "vg_arnotdue1", "vg_arnotdue2", "vg_arovr1",   "vg_arovr2",  "vg_arovr3",    "v_date",      "v_asdate",
    "v_cop2asdate", "vg_cuscod",    "vgb_cuscod",  "vgb_slmcod", "vg_slmcod",    "vgb_bnkacc",  "vg_bnkacc",
    "vg_stkcod",    "vgb_stkcod",   "vg_supcod",   "vgb_supcod", "vgb_accnum",   "vgb_acccod",  "vg_acccod",
    "armasslx",     "apmasslx",     "oeslmsl",     "bkmasslx",   "isaccsl",      "glrepsl",     "vgl_asperiod",
    "v_period",     "v_period0",    "f_prd0",      "isrungl_sl", "isaccsl",      "famassl",     "v_vatprd",
    "set_fapict",   "stmasslr",
};
inline constexpr size_t kScopeCallbackCount = std::size(kScopeCallbackNames);

// Validators (0 refuses the typed value).
int CheckReceivableNotDue1(CallbackCall& call);  // "vg_arnotdue1": above 0
// "vg_arnotdue2": above ARNOTDUE1; copied into ARNOTDUE3 and APNOTDUE3.
int CheckReceivableNotDue2(CallbackCall& call);
// "vg_arovr1": at least 1; AMT2 (first day of overdue column 2) follows.
int CheckReceivableOverdue1(CallbackCall& call);
// "vg_arovr2": above AROVRDUE1; AMT3 follows.
int CheckReceivableOverdue2(CallbackCall& call);
// "vg_arovr3": above AROVRDUE2; the last limit of receivables, payables and
// stock (AROVRDUE4, APOVRDUE4, STOVRDUE4) follow.
int CheckReceivableOverdue3(CallbackCall& call);
// "v_date": a date of periods 1 to 24, else the out-of-year box.
int CheckScopeDate(CallbackCall& call);
// "v_asdate": also the day before period 1, the as-of date of the opening
// balances.
int CheckAsOfDate(CallbackCall& call);
int CopyToAsOfDate(CallbackCall& call);          // "v_cop2asdate"
// Codes on file, else the table's select list; refused when nothing was
// chosen. The "vgb_" forms also take a blank text.
int CheckCustomerCode(CallbackCall& call);       // "vg_cuscod"
int CheckCustomerCodeOrBlank(CallbackCall& call);  // "vgb_cuscod"
int CheckSalesmanCode(CallbackCall& call);       // "vg_slmcod"
int CheckSalesmanCodeOrBlank(CallbackCall& call);  // "vgb_slmcod"
int CheckBankAccountCode(CallbackCall& call);    // "vg_bnkacc"
int CheckBankAccountCodeOrBlank(CallbackCall& call);  // "vgb_bnkacc"
int CheckStockCode(CallbackCall& call);          // "vg_stkcod"
// "vgb_stkcod": blank by the company's stock-code picture.
int CheckStockCodeOrBlank(CallbackCall& call);
int CheckSupplierCode(CallbackCall& call);       // "vg_supcod"
int CheckSupplierCodeOrBlank(CallbackCall& call);  // "vgb_supcod"
// "vgb_accnum": blank by the account picture, else "vgl_accnum".
int CheckAccountNumberOrBlank(CallbackCall& call);
// "vg_acccod": the account set of the kind the validator's argument names.
int CheckAccountSetCode(CallbackCall& call);
int CheckAccountSetCodeOrBlank(CallbackCall& call);  // "vgb_acccod"
// "vgl_asperiod": 0 to 24; a period from 1 puts its dates into DATE1 and
// DATE2.
int CheckAsOfPeriod(CallbackCall& call);
int CheckPeriod(CallbackCall& call);             // "v_period": 1 to 24
int CheckPeriodOrZero(CallbackCall& call);       // "v_period0": 0 to 24

// Entry check "f_prd0": only while the as-of period is 0.
int PeriodEnterable(CallbackCall& call);

// Select lists (1 when a row was chosen).
// "glrepsl": the financial statements the user may open (GLREP is given
// the rights filter when it has none).
int StatementList(CallbackCall& call);
int FixedAssetList(CallbackCall& call);          // "famassl"

// Picture "set_fapict": the company's fixed-asset code picture.
int FixedAssetPicture(CallbackCall& call);

// This layer's family of the scope table.
extern const CallbackEntry kScopeFieldCallbacks[];

// Composes the scope table from the families (this layer's first) over
// the stand-ins and installs it; it lives until the next call. Returns it:
// exactly kScopeCallbackCount entries and the null entry.
const CallbackEntry* InstallScopeCallbackFamilies(std::initializer_list<const CallbackEntry*> families);
// The installed table; before any installation, this layer's family over
// the stand-ins.
const CallbackEntry* ScopeCallbackTable();
bool IsUnavailableScopeCallback(ScreenCallback f);
