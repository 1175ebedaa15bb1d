/*
 * Prints the VAT and withholding-tax registers through report templates. The two FromScope
 * functions read the month, dates, department, pages and lines from the ISFLD parameter record and
 * pass them to the matching print function, which resolves the template file, builds an index key
 * and runs the report over the entries its filter keeps. When a regular run has met late entries,
 * the user may have a second run print those. The filter and the template callbacks take no scope
 * argument, so scope and late switch reach them through file-level variables, which are set before
 * a run and cleared after it; prints must therefore not overlap.
 */
#include "ledger/taxreports.h"

#include <dirent.h>
#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fnmatch.h>

#include "base/cp874literal.h"
#include "base/messages.h"
#include "base/textutil.h"
#include "data/company.h"
#include "data/dates.h"
#include "data/filter.h"
#include "data/qvdata.h"
#include "report/rwtglobals.h"
#include "qvtable_isfld.h"
#include "qvtable_istax.h"
#include "qvtable_isvat.h"
namespace {

// One register print at a time: the late switch and the scope the filter
// reads.
bool g_lateMode = false;
// Points at the print function's own by-value scope parameter, so it must be reset to null before
// that function returns or it would dangle.
VatRegisterScope* g_vatScope = nullptr;
WhtRegisterScope* g_whtScope = nullptr;
// Callbacks hand the report a pointer into g_number or g_text. The next callback overwrites the
// value, so a result has to be used or copied before another one is called.
double g_number = 0;
std::string g_text;

// Reads a field of the parameter record; without a report or table set the result is empty text,
// not an error.
std::string ParamText(CRwtReport* r, const char* name) {
  CQVData* db = r != nullptr ? r->TableSet() : nullptr;
  return db != nullptr ? FieldBytes(d4field(db->ISFLD_data, name)) : std::string();
}

const void* n_islate(CRwtReport*, const char*) {
  g_number = g_lateMode ? 1 : 0;
  return &g_number;
}
const void* fromprd(CRwtReport* r, const char*) {
  const std::string month = ParamText(r, "VATPRD");
  char out[48] = {};
  // The company's picture: a Buddhist-era company reads "03/2569".
  FormatDate(month.c_str(), out, EraDatePicture("DD/MM/YYYY").c_str());
  // Skips the three characters "DD/" to leave month and year. A result of three characters or
  // fewer, as from an unformattable month, gives empty text and keeps the pointer inside the
  // buffer.
  g_text = std::strlen(out) > 3 ? out + 3 : "";
  return g_text.c_str();
}
const void* d_vatprd(CRwtReport* r, const char*) {
  g_text = ParamText(r, "VATPRD");
  return g_text.c_str();
}
// Turns the month into the date of its first day: "202603" becomes "20260301". A blank month
// becomes eight spaces, the width of an empty date.
const void* d_taxprd(CRwtReport* r, const char*) {
  const std::string month = ParamText(r, "TAXPRD");
  g_text = IsBlank(month) ? std::string(8, ' ') : month.substr(0, 6) + "01";
  return g_text.c_str();
}
const void* prnprd(CRwtReport*, const char*) { return QV_CP874("ผิด!!!"); }

// The template calls these by name, and the null pair closes the list. The name d_fromprd is bound
// differently in the two tables: here it gives VATPRD as stored, in the withholding table the
// first day of TAXPRD.
const RwtCallback kVatReport[] = {{"n_islate", &n_islate}, {"fromprd", &fromprd}, {"d_fromprd", &d_vatprd},
                                  {"prnprd", &prnprd},     {nullptr, nullptr}};

// The slip's line number in its form: where the month's register of its
// tax type (regular or late) lists it, in the register's order (type,
// month, date, document), cancelled slips left out. 0 for a cancelled
// slip or one without a month.
const void* n_seqform(CRwtReport* r, const char*) {
  g_number = 0;
  CQVData* db = r != nullptr ? r->TableSet() : nullptr;
  DATA4* slips = db != nullptr ? db->ISTAX_data : nullptr;
  TAG4* order = slips != nullptr ? d4tag(slips, "ISTAX2") : nullptr;
  if (order == nullptr || d4eof(slips) || d4bof(slips)) return &g_number;
  ISTAX_FLD* t = GetFldISTAX(*db);
  // Copied to strings now because the field pointers follow the current record, which the walk
  // below moves.
  const std::string type = FieldBytes(t->taxtyp), month = FieldBytes(t->taxprd).substr(0, 6);
  const std::string late = FieldBytes(t->late);
  if (FieldBytes(t->cancel) == "*" || IsBlank(month)) return &g_number;
  const std::string key = type + FieldBytes(t->taxprd) + FieldBytes(t->taxdat) + FieldBytes(t->refnum);
  // Record number and selected tag are saved because the report is itself walking this table; both
  // are put back after the count.
  const long self = d4recNo(slips);
  TAG4* before = d4tagSelected(slips);
  d4tagSelect(slips, order);
  long count = 0;
  // Starts at the first slip of the type and month and counts up to and including the current one.
  // If two regular slips and a cancelled one come before a regular slip, its number is 3.
  for (int rc = d4seek(slips, (type + month).c_str()); rc == 0 && !d4eof(slips); rc = d4skip(slips, 1)) {
    const std::string here = FieldBytes(t->taxtyp) + FieldBytes(t->taxprd) + FieldBytes(t->taxdat) +
                             FieldBytes(t->refnum);
    if (here.compare(0, type.size() + 6, type + month) != 0) break;
    // Slips with an identical key are ordered by record number, so each still gets its own line
    // number.
    if (here > key || (here == key && d4recNo(slips) > self)) break;
    // Regular and late slips are numbered separately; any value other than "Y" counts as regular.
    if (d4deleted(slips) || FieldBytes(t->cancel) == "*" || (FieldBytes(t->late) == "Y") != (late == "Y"))
      continue;
    ++count;
  }
  // The tag is restored first, then the record, so the report goes on from the same slip in its
  // own order.
  d4tagSelect(slips, before);
  d4go(slips, self);
  g_number = static_cast<double>(count);
  return &g_number;
}

// A branch as the Revenue Department's forms write it: "สำนักงานใหญ่" for
// the head office (branch 0, or none recorded), else "สาขาที่ 00001". The
// company's own branch without an argument, else the number it gives (a
// slip's ORGNUM).
const void* s_branch(CRwtReport* r, const char* arg) {
  int branch = Company().branchNumber;
  const std::string expression = Trimmed(arg != nullptr ? arg : "");
  if (!expression.empty() && r != nullptr) {
    const RwtValue* v = r->EvaluateExpression(expression.c_str());
    // The argument may evaluate to a number or to text: "00001" is read as 1. An expression
    // without a value gives 0 and so prints as head office; adding 0.5 rounds before the cast
    // truncates.
    const double n = v == nullptr ? 0 : v->type == 'n' ? v->number : std::atof(v->text.c_str());
    branch = static_cast<int>(n + 0.5);
  }
  const bool english = SessionLanguage() == 'E';
  if (branch <= 0) {
    g_text = english ? "Head office" : QV_CP874("สำนักงานใหญ่");
  } else {
    char number[16];
    std::snprintf(number, sizeof number, "%05d", branch);
    g_text = std::string(english ? "Branch " : QV_CP874("สาขาที่ ")) + number;
  }
  return g_text.c_str();
}

const RwtCallback kWhtReport[] = {{"n_islate", &n_islate},   {"d_fromprd", &d_taxprd}, {"n_seqform", &n_seqform},
                                  {"s_branch", &s_branch},   {nullptr, nullptr}};

// Stands in for run.askLate when a run brings no question of its own.
bool DefaultAsk(int message) { return AskMessageBox(message); }

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}
std::string BaseOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The data folder's file of that name (any case), or empty.
std::string FindFile(const std::string& folder, const std::string& name) {
  std::string found;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d))
      if (strcasecmp(e->d_name, name.c_str()) == 0) {
        found = folder + "/" + e->d_name;
        break;
      }
    closedir(d);
  }
  return found;
}

// Whether a file of the folder matching the pattern ('?' any character,
// any case) ends in a digit above 1.
bool HasFormAboveOne(const std::string& folder, const std::string& pattern) {
  bool above = false;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string n = e->d_name;
      if (fnmatch(pattern.c_str(), n.c_str(), FNM_CASEFOLD) == 0 && !n.empty() && n.back() > '1' && n.back() <= '9')
        above = true;
    }
    closedir(d);
  }
  return above;
}

// One run of the template over the keys beginning with key.
int RunOnce(const TaxRegisterRun& run, const std::string& path, DATA4* table, X4FilterRoutine filter,
            const std::string& key) {
  // Each run gets a fresh report, so prepare is called again for the late run. The table decides
  // which callback set the template sees.
  auto* report = new CRwtReport(run.db, run.rights, run.owner, table == run.db->ISVAT_data ? kVatReport : kWhtReport);
  if (run.prepare != nullptr) run.prepare(report);
  int rc = report->LoadTemplate(path.c_str(), ReportPathVariables());
  if (rc == 0) {
    // The same key as lower and upper bound limits the run to entries that start with it; an empty
    // key leaves the whole table to the filter.
    report->SetRange(0, 0, 0, key.c_str(), key.c_str(), 0);
    report->SetPageRange(run.firstPage, run.lastPage);
    if (run.pageLines > 0) report->SetPageLines(run.pageLines);
    // The filter belongs to the table, not to the report, so it is removed right after the run;
    // otherwise later users of the table would see filtered records.
    SetDbfFilter(table, filter, run.db);
    rc = report->Run();
    ClearDbfFilter(table);
  }
  delete report;
  return rc;
}

}  // namespace

const RwtCallback* VatReportCallbacks() { return kVatReport; }
const RwtCallback* WhtReportCallbacks() { return kWhtReport; }
bool TaxRegisterLateMode() { return g_lateMode; }

// Turns a template name into a path. With "REG.R?" the form is asked for when a file such as
// REG.R3 exists, otherwise form 1 is taken; of "REG.R3,text" the part before the comma counts. An
// empty result means the choice was cancelled, and the print functions then return -1.
std::string ResolveRegisterTemplate(const std::string& name, RegisterFormChooser choose) {
  std::string file = TrimmedRight(name);
  const size_t mark = file.find('?');
  if (mark != std::string::npos) {
    const std::string pattern = file.substr(0, mark + 1);
    int form = 1;
    if (HasFormAboveOne(is_path, pattern)) {
      form = choose != nullptr ? choose(6) : 1;
      if (form < 1) return {};
    }
    // The form becomes a single character, so the chooser has to return a digit from 1 to 9.
    file = file.substr(0, mark) + static_cast<char>('0' + form);
  } else if (const size_t comma = file.find(','); comma != std::string::npos) {
    file = TrimmedRight(file.substr(0, comma));
  }
  if (std::string found = FindFile(is_path, BaseOf(file)); !found.empty()) return found;
  // The standard register of the language folder.
  std::string standard = BaseOf(file);
  const size_t dot = standard.find_last_of('.');
  // The fallback swaps the extension: REG.R3 not found in the data folder leads to REG.RL in the
  // language folder.
  standard = (dot == std::string::npos ? standard : standard.substr(0, dot)) + ".RL";
  const std::string language = FolderOf(MakeLanguagePath("x"));
  if (std::string found = FindFile(language, standard); !found.empty()) return found;
  // Returned even though the search found nothing, so a missing template shows up as a
  // LoadTemplate error code.
  return std::string(MakeLanguagePath(standard.c_str()));
}

// Called for the records of a run; without an active scope every record is skipped.
int FilterVatRegister(void* data) {
  auto* db = static_cast<CQVData*>(data);
  return g_vatScope != nullptr && KeepVatEntry(db, *g_vatScope) ? x4keep : x4skipRecord;
}

int FilterWhtRegister(void* data) {
  auto* db = static_cast<CQVData*>(data);
  return g_whtScope != nullptr && KeepWhtSlip(db, *g_whtScope) ? x4keep : x4skipRecord;
}

int PrintVatRegister(const TaxRegisterRun& run, VatRegisterScope scope) { return PrintVatRegister(run, scope, 1); }

int PrintVatRegister(const TaxRegisterRun& run, VatRegisterScope scope, int variant) {
  if (run.db == nullptr || UseISVAT(*run.db) == nullptr) return -1;
  const std::string path = ResolveRegisterTemplate(run.templateName, run.choose);
  if (path.empty()) return -1;
  // Variant 4 drops the month and covers the whole side, 3 prints late entries straight away, and
  // 1 or less prints the regular register and may offer the late one. Variant 2 runs once without
  // a question.
  if (variant == 4) scope.month.clear();
  // Cleared so that a true value after the run can only stem from this run.
  scope.lateFound = false;
  scope.lateMode = variant == 3;
  g_vatScope = &scope;
  g_lateMode = scope.lateMode;
  // Side and month form the key, as in "S202603"; without a month it is just "S".
  const std::string key = std::string(1, scope.side) + scope.month;
  int rc = RunOnce(run, path, run.db->ISVAT_data, &FilterVatRegister, key);
  if (variant <= 1 && scope.lateFound && (run.askLate != nullptr ? run.askLate : &DefaultAsk)(kMsgVatLateEntries)) {
    scope.lateMode = true;
    g_lateMode = true;
    // The result of the late run replaces that of the first.
    rc = RunOnce(run, path, run.db->ISVAT_data, &FilterVatRegister, key);
  }
  g_lateMode = false;
  g_vatScope = nullptr;
  return rc;
}

int PrintVatNoTransaction(const TaxRegisterRun& run) {
  if (run.db == nullptr || UseISVAT(*run.db) == nullptr) return -1;
  const std::string path = ResolveRegisterTemplate(run.templateName, run.choose);
  if (path.empty()) return -1;
  // This report sets neither filter nor key range; its callbacks take the month from the parameter
  // record, and n_islate gives 0.
  g_lateMode = false;
  auto* report = new CRwtReport(run.db, run.rights, run.owner, kVatReport);
  if (run.prepare != nullptr) run.prepare(report);
  int rc = report->LoadTemplate(path.c_str(), ReportPathVariables());
  if (rc == 0) {
    report->SetPageRange(run.firstPage, run.lastPage);
    if (run.pageLines > 0) report->SetPageLines(run.pageLines);
    rc = report->Run();
  }
  delete report;
  return rc;
}

int PrintWhtRegister(const TaxRegisterRun& run, WhtRegisterScope scope, int mode) {
  if (run.db == nullptr || UseISTAX(*run.db) == nullptr) return -1;
  const std::string path = ResolveRegisterTemplate(run.templateName, run.choose);
  if (path.empty()) return -1;
  if (mode == 4) scope.month.clear();
  scope.lateFound = false;
  scope.lateMode = mode == 3;
  g_whtScope = &scope;
  g_lateMode = scope.lateMode;
  // The type's slips, of the month when one is given.
  std::string key;
  if (!scope.type.empty()) {
    key = scope.type;
    // The type is padded to four characters so that the month lands in its place in the key: "53"
    // and "202603" give "53  202603". Without a type the key stays empty, even when a month is
    // given.
    key.resize(4, ' ');
    key += scope.month;
  }
  int rc = RunOnce(run, path, run.db->ISTAX_data, &FilterWhtRegister, key);
  // Unlike the VAT print, which accepts any variant up to 1, the late question here needs mode to
  // be exactly 1.
  if (mode == 1 && scope.lateFound && (run.askLate != nullptr ? run.askLate : &DefaultAsk)(kMsgWhtLateSlips)) {
    scope.lateMode = true;
    g_lateMode = true;
    rc = RunOnce(run, path, run.db->ISTAX_data, &FilterWhtRegister, key);
  }
  g_lateMode = false;
  g_whtScope = nullptr;
  return rc;
}

namespace {

std::string ScopeText(CQVData* db, const char* name) {
  return db != nullptr ? FieldBytes(d4field(db->ISFLD_data, name)) : std::string();
}
double ScopeNumber(CQVData* db, const char* name) {
  FIELD4* f = db != nullptr && db->ISFLD_data != nullptr ? d4field(db->ISFLD_data, name) : nullptr;
  return f != nullptr ? f4double(f) : 0.0;
}

// Fills a run from the parameter record, which the caller must have opened. Missing page numbers
// become 1 to 9999, and a LINE of 0 makes RunOnce leave the report's page length alone.
TaxRegisterRun RunOfScope(CQVData* db, const unsigned char* rights, void* owner, const std::string& templateName,
                          RegisterFormChooser choose) {
  TaxRegisterRun run;
  run.db = db;
  run.rights = rights;
  run.owner = owner;
  run.templateName = templateName;
  run.choose = choose;
  run.firstPage = static_cast<int>(ScopeNumber(db, "PAGE1"));
  run.lastPage = static_cast<int>(ScopeNumber(db, "PAGE2"));
  if (run.firstPage < 1) run.firstPage = 1;
  if (run.lastPage < 1) run.lastPage = 9999;
  run.pageLines = static_cast<int>(ScopeNumber(db, "LINE"));
  return run;
}

}  // namespace

int PrintVatRegisterFromScope(CQVData* db, const unsigned char* rights, void* owner, char side,
                              const std::string& templateName, RegisterFormChooser choose, int variant) {
  if (db == nullptr || UseISFLD(*db) == nullptr) return -1;
  VatRegisterScope scope;
  scope.side = side;
  const std::string month = ScopeText(db, "VATPRD").substr(0, 6);
  // A blank month becomes empty text, so the key covers all months of the side.
  scope.month = IsBlank(month) ? std::string() : month;
  scope.from = ScopeText(db, "DATE1");
  scope.to = ScopeText(db, "DATE2");
  const std::string department = TrimmedRight(ScopeText(db, "DEP1"));
  // A blank department is passed on as "*", so the scope does not carry an empty one.
  scope.department = department.empty() ? "*" : department;
  return PrintVatRegister(RunOfScope(db, rights, owner, templateName, choose), scope, variant < 1 ? 1 : variant);
}

int PrintWhtRegisterFromScope(CQVData* db, const unsigned char* rights, void* owner, const std::string& templateName,
                              int mode, RegisterFormChooser choose) {
  if (db == nullptr || UseISFLD(*db) == nullptr) return -1;
  WhtRegisterScope scope;
  const std::string month = ScopeText(db, "TAXPRD");
  scope.month = IsBlank(month) ? std::string() : month.substr(0, 6);
  scope.from = ScopeText(db, "DATE1");
  scope.to = ScopeText(db, "DATE2");
  const std::string department = TrimmedRight(ScopeText(db, "DEP1"));
  scope.department = department.empty() ? "*" : department;
  scope.type = TrimmedRight(ScopeText(db, "TAXTYP"));
  // The mode goes through unchanged, so a caller that wants the late question must pass 1; the VAT
  // counterpart raises values below 1 itself.
  return PrintWhtRegister(RunOfScope(db, rights, owner, templateName, choose), scope, mode);
}
