// The report window's rules apart from its widgets: the scope form's title
// and defaults by report, how a row prints (template, financial statement,
// VAT or withholding-tax register), the rights a standard report prints
// with, the record filter the window keeps on ISACC and the filters it
// removes after every print, and button 1076's five option flags.
#pragma once

#include <array>
#include <string>

#include "report/reporttable.h"

struct CQVData;

// Commands of the report window.
constexpr int kCmdReportWindow = 32780;
constexpr int kCmdReportWindowUserReports = 54016;  // F12
constexpr int kCmdReportWindowPrinter = 45571;
constexpr int kCmdScopePrint = 46602;
constexpr int kCmdScopePrintKey = 53584;   // F5
constexpr int kCmdScopePrintAlt = 53592;   // Alt+P; also the template editor's return
constexpr int kCmdScopeReset = 53611;      // Ctrl+F2
constexpr int kCmdScopeParamEsc = 53610;   // Ctrl+Esc
constexpr int kScopeToggleButton = 1076;
constexpr int kStringReportFrameKey = 53622;
constexpr int kRwtUserCancelled = 9107;

// Financial statements, printed by their own generator.
constexpr int kReportIdStatements = 6514;

// The record filter of ISACC while the window is open: the account sets
// that belong to one item (method "-") are hidden. data: the CQVData.
int ScopeIsaccFilter(void* db);
// Removes the record filter of every table of db but ISACC.
void ClearScopeFilters(CQVData& db);

// The scope defaults of a report id: payables, stock or ledger for their
// ranges, receivables for every other id; none for the blank form 6100.
// The result of the defaults routine (0 also for the blank form).
int ApplyScopeDefaults(CQVData* db, int reportId);

// The scope form's title: the row's key without "ร/ง", then "." and the
// caption without its number, or, below a numbered group of level 1 or
// more (other than a "9." group), the group's caption without its number's
// first character, " /" and the caption without its number. Code page 874
// in, code page 874 out; parent may be null.
std::string ScopeReportTitle(const ReportRow& row, const ReportRow* parent, bool english);

// How the window prints a row.
enum class RowPrint { kTemplate, kUserReport, kStatement, kVatRegister, kWhtRegister };
RowPrint RowPrintOf(const ReportRow& row);
// VAT register rows sorted by invoice date: the scope's VAT month is blanked.
bool ClearsVatMonth(const char* rowKey);

// A register row's template text: a name, and a variant after a blank or
// comma (0 when none).
struct RegisterTemplate {
  std::string name;
  int variant = 0;
};
RegisterTemplate ParseRegisterTemplate(const char* entry);
// The side of a VAT register's template text: its sixth character as a
// one-character text ("P" or "S"); "" when the text is shorter.
std::string VatRegisterSide(const char* entry);
// "ISTX" + the form type (its first four characters, trailing blanks and
// control characters removed) + the name part: "ISTXS53.RF?".
std::string WhtRegisterFileName(const char* formType, const std::string& namePart);

// The report name under which a standard row's print rights are kept: its
// template's base name (report key names are longer than the rights
// records' sub-key); a user report's code for a user report row.
std::string ReportRightsName(const ReportRow& row);

// Button 1076: switches PRNLOT, PRNZERO, PRNLOC0, PRNLOC and NEGONLY of
// db's scope record between the saved values and "all on" (Y Y Y Y N).
using ScopeFlagBytes = std::array<char, 5>;
void ToggleScopeFlags(CQVData& db, ScopeFlagBytes& saved);
