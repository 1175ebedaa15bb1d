/*
 * Keeps, in variables private to this unit, what other subsystems register for printing: callback
 * tables, a run-object factory, print hooks and the last form numbers. A caller maps a report id
 * to its family and screen, fetches the table registered for that family, and gets the run object
 * from MakeScopeReport, which prefers the registered factory to a plain CScopeReport. That object
 * starts its ageing days at today and tracks the files to delete.
 */
#include "report/scopereport.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "engine/date4.h"

namespace {

// Indexed by the value of ReportFamily, so the size must grow when a family is added there.
std::array<const RwtCallback*, 5> g_families{};
ScopeReportFactory g_factory;
GlStatementPrintHook g_statement;
VatRegisterPrintHook g_vat;
WhtRegisterPrintHook g_wht;
int g_vatForm = 1;
int g_whtForm = 1;

long TodayDay() {
  char today[9] = {};
  date4today(today);
  return date4long(today);
}

}  // namespace

ReportFamily ReportFamilyOf(int reportId) {
  if (reportId >= 6100 && reportId <= 6199) return ReportFamily::kPayables;
  if (reportId >= 6400 && reportId <= 6499) return ReportFamily::kStock;
  if (reportId >= 6500 && reportId <= 6549) return ReportFamily::kLedger;
  if (reportId >= 6550 && reportId <= 6599) return ReportFamily::kFixedAssets;
  // Ids outside the ranges above end here, 6200 and 6600 alike.
  return ReportFamily::kReceivables;
}

const char* ScopeScreenName(int reportId) {
  if (reportId >= 6100 && reportId <= 6199) return "APREP";
  if (reportId >= 6200 && reportId <= 6399) return "ARREP";
  if (reportId >= 6400 && reportId <= 6499) return "STREP";
  if (reportId >= 6500 && reportId <= 6550) return "GLRP";
  if (reportId >= 6551 && reportId <= 6599) return "FAREP";
  if (reportId >= 6600 && reportId <= 6699) return "ISREP";
  return "NONE.scn";
}

void RegisterReportFamilyTable(ReportFamily family, const RwtCallback* table) {
  g_families[static_cast<size_t>(family)] = table;
}

const RwtCallback* ReportFamilyTable(ReportFamily family) { return g_families[static_cast<size_t>(family)]; }

CScopeReport::CScopeReport(CQVData* tableSet, const unsigned char* rights, void* owner, const RwtCallback* callbacks)
    : CRwtReport(tableSet, rights, owner, callbacks) {
  ageDay = TodayDay();
  stockAgeDay = ageDay;
}

// Destruction leaves the run's files on disk; RemoveRunFiles has to be called before it.
CScopeReport::~CScopeReport() = default;

int CScopeReport::RemoveRunFiles() {
  std::vector<std::string> files = runFiles_;
  // Both spellings are tried for file systems that distinguish case; a name that is not there adds
  // nothing to the count.
  if (!outputFile_.empty())
    for (const char* ext : {".DBF", ".CDX", ".FPT", ".dbf", ".cdx", ".fpt"}) files.push_back(outputFile_ + ext);
  int removed = 0;
  for (const auto& f : files) {
    std::error_code ec;
    // With the error_code form a missing or locked file does not throw, and the loop goes on.
    if (std::filesystem::remove(f, ec)) ++removed;
  }
  outputFile_.clear();
  runFiles_.clear();
  return removed;
}

void SetScopeReportFactory(ScopeReportFactory factory) { g_factory = std::move(factory); }

std::unique_ptr<CScopeReport> MakeScopeReport(CQVData* tableSet, const unsigned char* rights, void* owner,
                                              const RwtCallback* callbacks) {
  if (g_factory) return g_factory(tableSet, rights, owner, callbacks);
  return std::make_unique<CScopeReport>(tableSet, rights, owner, callbacks);
}

void SetGlStatementPrintHook(GlStatementPrintHook hook) { g_statement = std::move(hook); }
const GlStatementPrintHook& GlStatementPrinter() { return g_statement; }
void SetVatRegisterPrintHook(VatRegisterPrintHook hook) { g_vat = std::move(hook); }
const VatRegisterPrintHook& VatRegisterPrinter() { return g_vat; }
void SetWhtRegisterPrintHook(WhtRegisterPrintHook hook) { g_wht = std::move(hook); }
const WhtRegisterPrintHook& WhtRegisterPrinter() { return g_wht; }

// A reference, so the caller can store the new choice through it.
int& VatRegisterFormNumber() { return g_vatForm; }
int& WhtRegisterFormNumber() { return g_whtForm; }
