// Scope screen field callbacks and the scope table (see scopecallbacks.h).
#include "report/scopecallbacks.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/textutil.h"
#include "data/company.h"
#include "data/filter.h"
#include "data/periods.h"
#include "forms/globaltables.h"
#include "forms/screendef.h"
#include "qvtable_apmas.h"
#include "qvtable_armas.h"
#include "qvtable_bkmas.h"
#include "qvtable_famas.h"
#include "qvtable_glrep.h"
#include "qvtable_isacc.h"
#include "qvtable_isfld.h"
#include "qvtable_oeslm.h"
#include "qvtable_stmas.h"
#include "report/scopedefaults.h"

namespace {

using TableOpener = DATA4* (*)(CQVData&);

// Shared upper bound of the three typed period checks: 24 still passes, 25 is refused.
constexpr int kLastPeriod = 24;

// Null when the call has no form, so each caller tests the result before it opens a table.
CQVData* DatabaseOf(CallbackCall& call) { return call.form != nullptr ? call.form->db : nullptr; }

// The form's scope record; null when ISFLD is not open in the form.
ISFLD_FLD* ScopeOf(CallbackCall& call) {
  // Nothing is opened here. The record is handed out only while ISFLD already has a data handle,
  // which is why the callers test for null before reading or assigning a field.
  CQVData* db = DatabaseOf(call);
  return db != nullptr && db->ISFLD_data != nullptr ? GetFldISFLD(*db) : nullptr;
}

// The typed text as a whole number; text that is no number reads as 0.
int TypedInteger(const CallbackCall& call) {
  // strtol skips leading blanks and stops at the first character that is no digit, so "  30 "
  // gives 30. A missing text gives 0 as well, which the ageing checks refuse but CheckPeriodOrZero
  // and CheckAsOfPeriod accept.
  return call.text != nullptr ? static_cast<int>(std::strtol(call.text->c_str(), nullptr, 10)) : 0;
}

// A missing text counts as blank, so the checks that ask this first accept a call without text;
// the stock-code and account-number checks test for null themselves and refuse it.
bool TypedBlank(const CallbackCall& call) {
  return call.text == nullptr || IsBlankText(call.text->c_str(), static_cast<int>(call.text->size())) != 0;
}

// A callback the form resolves: the scope table first, then the global one.
int RunNamed(CallbackCall& call, const char* name) {
  // A name that resolves to nothing gives 0, which the validators pass on as a refusal.
  ScreenCallback f = call.form != nullptr ? call.form->ResolveCallback(name) : ResolveCallback(nullptr, name);
  return f != nullptr ? f(call) : 0;
}

// The typed code must be a key of the table's first tag, padded to width
// so that a shorter text never matches a longer code; otherwise the list
// runs and must give one. keepTag puts the table's order back afterwards.
int CodeOnFileOrChosen(CallbackCall& call, TableOpener open, size_t width, const char* list, bool keepTag) {
  // The early returns all come before the table's order is touched, so they have nothing to put
  // back.
  CQVData* db = DatabaseOf(call);
  if (db == nullptr || call.text == nullptr) return 0;
  DATA4* table = open(*db);
  if (table == nullptr) {
    // CodeBase keeps a failed open as a pending error that would make later calls fail too, so it
    // is reset before the value is refused.
    error4set(&db->cb4, 0);
    return 0;
  }
  TAG4* kept = d4tagSelected(table);
  d4tagSelect(table, d4tagDefault(table));
  // With width 10, "C01" is sought as "C01" and seven blanks; the bare three characters would also
  // match a key such as "C0100".
  const std::string key = PadText(*call.text, width);
  int result = 1;
  // Only an exact hit returns 0. A near miss, the end of the file or an error all lead to the
  // list, and a list result other than 1 refuses the value.
  if (d4seekN(table, key.c_str(), static_cast<int>(width)) != 0) result = RunNamed(call, list) == 1 ? 1 : 0;
  // Restored only after the list has run, since the list works on the same table and may depend on
  // or change its order.
  if (keepTag) d4tagSelect(table, kept);
  return result;
}

bool InPeriods(const std::string& date) { return GetPeriodOfDate(date.c_str()) > 0; }

// The list of a field from the lookup library over table: brought to the
// front, or loaded when the field has none for it.
LookupSlot* FieldLookup(FormScreen& form, FieldDesc& desc, const char* name, DATA4* table) {
  // Has to come before the test below, which looks only at entry 0, the front slot.
  form.SelectFieldLookup(table, desc);
  // Loading is needed in three cases: the field has no lookup, its front slot is empty, or the
  // front slot belongs to another table.
  if (!desc.lookup || !desc.lookup->entries[0].desc || desc.lookup->entries[0].table != table)
    form.LoadLookup(name, desc, 1);
  // Tested again because loading may have left nothing usable; RunLookupList relies on both the
  // description and the keys being there.
  if (!desc.lookup || !desc.lookup->entries[0].desc || !desc.lookup->entries[0].keys) return nullptr;
  return &desc.lookup->entries[0];
}

int RunLookupList(CallbackCall& call, TableOpener open, const char* name, int width, bool statements) {
  CQVData* db = DatabaseOf(call);
  // A database can only come from a form, so once this test passes call.form may be dereferenced
  // below without a test of its own.
  if (db == nullptr || call.desc == nullptr || call.text == nullptr) return 0;
  DATA4* table = open(*db);
  if (table == nullptr) {
    error4set(&db->cb4, 0);
    return 0;
  }
  LookupSlot* slot = FieldLookup(*call.form, *call.desc, name, table);
  if (slot == nullptr) return 0;
  // An existing filter is kept, such as the one SetGlScopeDefaults sets. The database goes along
  // as the filter's data because GlStatementRightsFilter casts that pointer back to CQVData.
  if (statements && table->pFilter == nullptr) SetDbfFilter(table, &GlStatementRightsFilter, db);
  // Done on every run and before the list starts, as the slot may have been loaded by an earlier
  // call.
  EvaluateKeyPrefixes(*slot);
  return RunSelectList(*slot->desc, call.desc, call.text, width) == 1 ? 1 : 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Ageing days

int CheckReceivableNotDue1(CallbackCall& call) { return TypedInteger(call) > 0 ? 1 : 0; }

// The limit must rise strictly: with ARNOTDUE1 at 30, 30 is refused and 31 is accepted. The copies
// keep the third limits equal to the second, as the receivable and payable defaults also set them.
int CheckReceivableNotDue2(CallbackCall& call) {
  ISFLD_FLD* s = ScopeOf(call);
  const int days = TypedInteger(call);
  if (s == nullptr || days <= f4int(s->arnotdue1)) return 0;
  f4assignInt(s->arnotdue3, days);
  f4assignInt(s->apnotdue3, days);
  return 1;
}

// Column 2 starts one day after this limit, so a typed 30 sets AMT2 to 31 and no day falls between
// the columns. SetArScopeDefaults uses the same rule.
int CheckReceivableOverdue1(CallbackCall& call) {
  ISFLD_FLD* s = ScopeOf(call);
  const int days = TypedInteger(call);
  if (s == nullptr || days < 1) return 0;
  f4assignInt(s->amt2, days + 1);
  return 1;
}

// Compares with the first limit as it stands in the record, not on the screen. With 30 stored
// there, a typed 60 passes and sets AMT3 to 61.
int CheckReceivableOverdue2(CallbackCall& call) {
  ISFLD_FLD* s = ScopeOf(call);
  const int days = TypedInteger(call);
  if (s == nullptr || days <= f4int(s->arovrdue1)) return 0;
  f4assignInt(s->amt3, days + 1);
  return 1;
}

// No column start follows from the third limit; instead the fourth limits repeat it. With
// AROVRDUE2 at 60, a typed 90 writes 90 into all three.
int CheckReceivableOverdue3(CallbackCall& call) {
  ISFLD_FLD* s = ScopeOf(call);
  const int days = TypedInteger(call);
  if (s == nullptr || days <= f4int(s->arovrdue2)) return 0;
  for (FIELD4* last : {s->arovrdue4, s->apovrdue4, s->stovrdue4}) f4assignInt(last, days);
  return 1;
}

// ---------------------------------------------------------------------------
// Dates and periods

int CheckScopeDate(CallbackCall& call) {
  // A missing text takes the same way as a date outside the periods: the box is shown and the
  // value refused.
  if (call.text != nullptr && InPeriods(*call.text)) return 1;
  ShowPeriodRangeError();
  return 0;
}

int CheckAsOfDate(CallbackCall& call) {
  if (call.text != nullptr && InPeriods(*call.text)) return 1;
  // The balances brought forward stand on the day before the year starts.
  char start[9] = {};
  if (call.text != nullptr && GetPeriodDates(1, start, nullptr) == 0) {
    char before[9] = {};
    // Going through the day number lets the subtraction cross months and years: a start of
    // 20240101 gives 20231231.
    date4assign(before, date4long(start) - 1);
    // Only the first 8 characters are compared, so anything after the date does not matter, while
    // a shorter text never matches.
    if (call.text->size() >= 8 && call.text->compare(0, 8, before, 8) == 0) return 1;
  }
  ShowPeriodRangeError();
  return 0;
}

// Returns 1 even when there is no record or text to copy, so it never holds the user in the field;
// the date itself is not checked here.
int CopyToAsOfDate(CallbackCall& call) {
  if (ISFLD_FLD* s = ScopeOf(call); s != nullptr && call.text != nullptr) f4assign(s->asdate, call.text->c_str());
  return 1;
}

int CheckAsOfPeriod(CallbackCall& call) {
  const int period = TypedInteger(call);
  // Refused before anything is written, so a bad period leaves DATE1 and DATE2 alone.
  if (period < 0 || period > kLastPeriod) return 0;
  ISFLD_FLD* s = ScopeOf(call);
  char start[9] = {}, end[9] = {};
  // Period 0 is valid but has no dates of its own, so DATE1 and DATE2 keep their values. The same
  // happens when the period's dates cannot be had.
  if (s != nullptr && period > 0 && GetPeriodDates(period, start, end) == 0) {
    f4assign(s->date1, start);
    f4assign(s->date2, end);
  }
  // Asked for on period 0 too, since the entry check PeriodEnterable depends on the as-of period
  // and not on the dates.
  if (call.form != nullptr) call.form->RequestRedisplay();
  return 1;
}

// An empty text reads as 0 and is therefore refused here, while CheckPeriodOrZero takes it.
int CheckPeriod(CallbackCall& call) {
  const int period = TypedInteger(call);
  return period >= 1 && period <= kLastPeriod ? 1 : 0;
}

int CheckPeriodOrZero(CallbackCall& call) {
  const int period = TypedInteger(call);
  return period >= 0 && period <= kLastPeriod ? 1 : 0;
}

// Reads the stored as-of period, so that value must be in the record before this check runs;
// without an open record the field stays closed.
int PeriodEnterable(CallbackCall& call) {
  ISFLD_FLD* s = ScopeOf(call);
  return s != nullptr && f4int(s->asperiod) == 0 ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Codes

int CheckCustomerCode(CallbackCall& call) { return CodeOnFileOrChosen(call, &UseARMAS, 10, "armasslx", true); }
// Blank is tested first; otherwise an empty field would fail the seek and bring up the list.
int CheckCustomerCodeOrBlank(CallbackCall& call) { return TypedBlank(call) ? 1 : CheckCustomerCode(call); }

int CheckSalesmanCode(CallbackCall& call) { return CodeOnFileOrChosen(call, &UseOESLM, 10, "oeslmsl", false); }
int CheckSalesmanCodeOrBlank(CallbackCall& call) { return TypedBlank(call) ? 1 : CheckSalesmanCode(call); }

int CheckBankAccountCode(CallbackCall& call) { return CodeOnFileOrChosen(call, &UseBKMAS, 2, "bkmasslx", true); }
int CheckBankAccountCodeOrBlank(CallbackCall& call) { return TypedBlank(call) ? 1 : CheckBankAccountCode(call); }

int CheckStockCode(CallbackCall& call) { return CodeOnFileOrChosen(call, &UseSTMAS, 20, "stmassl", false); }
int CheckStockCodeOrBlank(CallbackCall& call) {
  // The text is dereferenced on the next line, so null must be refused first; TypedBlank would
  // have counted it as blank.
  if (call.text == nullptr) return 0;
  if (IsBlankMasked(call.text->c_str(), Company().stockPicture, static_cast<int>(call.text->size())) != 0) return 1;
  return CheckStockCode(call);
}

int CheckSupplierCode(CallbackCall& call) { return CodeOnFileOrChosen(call, &UseAPMAS, 10, "apmasslx", true); }
int CheckSupplierCodeOrBlank(CallbackCall& call) { return TypedBlank(call) ? 1 : CheckSupplierCode(call); }

int CheckAccountNumberOrBlank(CallbackCall& call) {
  if (call.text == nullptr) return 0;
  // Padded because the blank test is told to look at 15 characters, however short the typed text
  // is.
  const std::string account = PadText(*call.text, 15);
  if (IsBlankMasked(account.c_str(), Company().accountPicture, 15) != 0) return 1;
  // The callback's result is returned unchanged, and it receives the typed text, not the padded
  // copy.
  return RunNamed(call, "vgl_accnum");
}

int CheckAccountSetCode(CallbackCall& call) {
  CQVData* db = DatabaseOf(call);
  if (db == nullptr || call.text == nullptr) return 0;
  DATA4* sets = UseISACC(*db);
  if (sets == nullptr) {
    error4set(&db->cb4, 0);
    return 0;
  }
  // The kind letter of the set ('S' stock, 'F' fixed assets) comes from the
  // screen's argument.
  const char kind = call.desc != nullptr && !call.desc->validArgs.empty() ? call.desc->validArgs[0] : ' ';
  // The kind comes before the code in the key: 'S' and "01" give "S01  ", five characters, so a
  // set of another kind with the same code does not match.
  const std::string key = std::string(1, kind) + PadText(*call.text, 4);
  // The key fits only this order, so it is selected explicitly; the earlier order is not put back.
  d4tagSelect(sets, GetTagISACC(*db)->tag1);
  if (d4seekN(sets, key.c_str(), static_cast<int>(key.size())) == 0) return 1;
  return RunNamed(call, "isaccsl") == 1 ? 1 : 0;
}
int CheckAccountSetCodeOrBlank(CallbackCall& call) { return TypedBlank(call) ? 1 : CheckAccountSetCode(call); }

// ---------------------------------------------------------------------------
// Lists and pictures

int StatementList(CallbackCall& call) { return RunLookupList(call, &UseGLREP, "GLREPSL", 8, true); }
int FixedAssetList(CallbackCall& call) { return RunLookupList(call, &UseFAMAS, "FAMASSL", 15, false); }

// The picture travels back through call.text; the return value is 0 whether or not there was a
// text to fill.
int FixedAssetPicture(CallbackCall& call) {
  if (call.text != nullptr) *call.text = Company().assetPicture;
  return 0;
}

// Families are passed as bare pointers without a length, so the null pair must remain the last
// entry.
const CallbackEntry kScopeFieldCallbacks[] = {
    {"vg_arnotdue1", &CheckReceivableNotDue1},
    {"vg_arnotdue2", &CheckReceivableNotDue2},
    {"vg_arovr1", &CheckReceivableOverdue1},
    {"vg_arovr2", &CheckReceivableOverdue2},
    {"vg_arovr3", &CheckReceivableOverdue3},
    {"v_date", &CheckScopeDate},
    {"v_asdate", &CheckAsOfDate},
    {"v_cop2asdate", &CopyToAsOfDate},
    {"vg_cuscod", &CheckCustomerCode},
    {"vgb_cuscod", &CheckCustomerCodeOrBlank},
    {"vgb_slmcod", &CheckSalesmanCodeOrBlank},
    {"vg_slmcod", &CheckSalesmanCode},
    {"vgb_bnkacc", &CheckBankAccountCodeOrBlank},
    {"vg_bnkacc", &CheckBankAccountCode},
    {"vg_stkcod", &CheckStockCode},
    {"vgb_stkcod", &CheckStockCodeOrBlank},
    {"vg_supcod", &CheckSupplierCode},
    {"vgb_supcod", &CheckSupplierCodeOrBlank},
    {"vgb_accnum", &CheckAccountNumberOrBlank},
    {"vgb_acccod", &CheckAccountSetCodeOrBlank},
    {"vg_acccod", &CheckAccountSetCode},
    {"glrepsl", &StatementList},
    {"vgl_asperiod", &CheckAsOfPeriod},
    {"v_period", &CheckPeriod},
    {"v_period0", &CheckPeriodOrZero},
    {"f_prd0", &PeriodEnterable},
    {"famassl", &FixedAssetList},
    {"set_fapict", &FixedAssetPicture},
    {nullptr, nullptr},
};

// ---------------------------------------------------------------------------
// The scope table

namespace {

constexpr auto kScopeStubs = MakeUnavailableCallbacks<kScopeCallbackNames>();

std::vector<CallbackEntry> Compose(std::initializer_list<const CallbackEntry*> families) {
  std::vector<CallbackEntry> table = ComposeCallbackTable(kScopeStubs.data(), families);
  // Only the scope names: the shared families bring names of their own.
  table.resize(kScopeCallbackCount);
  // The resize has cut everything after the scope names, a closing entry included. Readers get
  // only a pointer, so the end mark is added again: 37 names make 38 entries.
  table.push_back(CallbackEntry{nullptr, nullptr});
  return table;
}

// Built on first use, so the table can be asked for before any family has been installed.
std::vector<CallbackEntry>& InstalledScopeTable() {
  static std::vector<CallbackEntry> table = Compose({kScopeFieldCallbacks});
  return table;
}

}  // namespace

const CallbackEntry* InstallScopeCallbackFamilies(std::initializer_list<const CallbackEntry*> families) {
  InstalledScopeTable() = Compose(families);
  return InstalledScopeTable().data();
}

const CallbackEntry* ScopeCallbackTable() { return InstalledScopeTable().data(); }

bool IsUnavailableScopeCallback(ScreenCallback f) {
  if (f == nullptr) return false;
  for (const CallbackEntry& e : kScopeStubs)
    if (e.function == f) return true;
  return false;
}
