// The report object of a print from the report window, and what the
// subsystems that own the reports plug into the window at start-up: the
// report families' callback tables, the maker of the run object (the
// catalogue's own members), and the printers of the rows that do not run a
// template (financial statements, VAT and withholding-tax registers).
//
// Every hook here is empty until its owner fills it; a row whose printer or
// start function is missing tells the user that the report is not there
// (LIB 5025) instead of printing.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "report/rwtreport.h"

struct CQVData;
class CDataForm;

constexpr int kMsgReportNotAvailable = 5025;  // LIB

// The family of a report id: which callback table prints it and which
// scope screen the window loads for it.
enum class ReportFamily { kPayables, kReceivables, kStock, kLedger, kFixedAssets };
ReportFamily ReportFamilyOf(int reportId);
// "APREP", "ARREP", "STREP", "GLRP", "FAREP", "ISREP" or "NONE.scn".
const char* ScopeScreenName(int reportId);

// The family's print callbacks (ended by a null name), set by the catalogue
// that owns them; a family without a table prints with the global ones only.
void RegisterReportFamilyTable(ReportFamily family, const RwtCallback* table);
const RwtCallback* ReportFamilyTable(ReportFamily family);

// The run object of one print. The catalogue's callbacks keep their
// accumulators in a class derived from it, made by the factory below.
class CScopeReport : public CRwtReport {
 public:
  CScopeReport(CQVData* tableSet, const unsigned char* rights, void* owner, const RwtCallback* callbacks);
  virtual ~CScopeReport();

  // 1 while the report window runs it.
  int reportWindow = 0;
  // Today's day number (days of the engine's date functions), the as-of
  // day of ageing and of stock ageing until a start function moves them.
  long ageDay = 0;
  long stockAgeDay = 0;

  // A table a start function builds for the run (path without extension).
  // After the run the files the run made of it are removed: the name with
  // each of the table, index and memo extensions, and any file added
  // through AddRunFile; other files sharing the prefix are left alone.
  void SetOutputFile(const std::string& path) { outputFile_ = path; }
  const std::string& OutputFile() const { return outputFile_; }
  void AddRunFile(const std::string& path) { runFiles_.push_back(path); }
  // Removes them and forgets the name; the number of files removed.
  int RemoveRunFiles();

 private:
  std::string outputFile_;
  std::vector<std::string> runFiles_;
};

// What the start and after functions of a catalogue report work on: the
// report window's scope form, or a stand-in when a report runs without a
// window.
class ReportScope {
 public:
  virtual ~ReportScope() = default;
  // The run's table set; its ISFLD record is the scope record.
  virtual CQVData& ScopeTables() = 0;
  // The run object; null outside a run.
  virtual CScopeReport* ScopeRun() = 0;
  // Shows the scope record again after a start function changed it.
  virtual void RedisplayScope() = 0;
};

// Makes the run object for the window. Unset: a plain CScopeReport.
using ScopeReportFactory = std::function<std::unique_ptr<CScopeReport>(
    CQVData* tableSet, const unsigned char* rights, void* owner, const RwtCallback* callbacks)>;
void SetScopeReportFactory(ScopeReportFactory factory);
std::unique_ptr<CScopeReport> MakeScopeReport(CQVData* tableSet, const unsigned char* rights, void* owner,
                                              const RwtCallback* callbacks);

// Report 6514: prints the financial statement on which GLREP of the scope
// form's tables stands, with the form's right bytes. 0 printed or nothing
// to print, else a LIB message the window shows.
using GlStatementPrintHook = std::function<int(CDataForm* scopeForm, const char rights[8])>;
void SetGlStatementPrintHook(GlStatementPrintHook hook);
const GlStatementPrintHook& GlStatementPrinter();

// The VAT registers (rows "ร/ง611", "ร/ง612"): entry is the row's template
// text ("ISVATP.RF?, 4"), path that text in the data folder, side "P"
// purchase or "S" sales, variant the number after the name; *formNumber
// the form last chosen, updated.
using VatRegisterPrintHook = std::function<int(CDataForm* scopeForm, const std::string& path,
                                               const std::string& entry, int variant, const char* side,
                                               int* formNumber)>;
void SetVatRegisterPrintHook(VatRegisterPrintHook hook);
const VatRegisterPrintHook& VatRegisterPrinter();

// The withholding-tax registers (rows "ร/ง62"): fileName "ISTX" + form type
// + pattern ("ISTXS53.RF?"), path that name in the data folder, formType
// the four characters stored in the scope record.
using WhtRegisterPrintHook = std::function<int(CDataForm* scopeForm, const std::string& path,
                                               const std::string& fileName, int variant,
                                               const std::string& formType, int* formNumber)>;
void SetWhtRegisterPrintHook(WhtRegisterPrintHook hook);
const WhtRegisterPrintHook& WhtRegisterPrinter();

// The form numbers last chosen for the two register prints; both start at 1.
int& VatRegisterFormNumber();
int& WhtRegisterFormNumber();
