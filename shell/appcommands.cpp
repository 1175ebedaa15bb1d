// The application's own commands that need no window.
#include "shell/appcommands.h"

#include <cstring>
#include <utility>

#include "base/messages.h"
#include "data/company.h"
#include "data/periods.h"
#include "data/qvdata.h"

namespace {

// Keeps program-wide state in file-local variables: the sample-form switch, the print orientation,
// the working date's period and year, and two hooks set from outside. ToggleSampleFormMode and
// NotifyCompanyChanged each call their hook, and an empty hook is skipped. The period and year are
// a snapshot that only ReloadCompanyData refreshes.
constexpr int kMsgSampleOn = 41;   // print on the sample form from now on?
constexpr int kMsgSampleOff = 42;  // print normally again?

bool g_sampleForm = false;
std::function<void(bool)> g_sampleHook;
std::function<void()> g_companyChangedHook;
PrinterOrientation g_orientation = PrinterOrientation::kPortrait;
int g_workingPeriod = 0;
char g_workingYear[5] = {};

}  // namespace

bool SampleFormMode() { return g_sampleForm; }

bool ToggleSampleFormMode() {
  if (AskMessageDefault(g_sampleForm ? kMsgSampleOff : kMsgSampleOn, true) != 1) return false;
  g_sampleForm = !g_sampleForm;
  if (g_sampleHook) g_sampleHook(g_sampleForm);
  return true;
}

void SetSampleFormHook(std::function<void(bool)> hook) { g_sampleHook = std::move(hook); }

PrinterOrientation DefaultPrinterOrientation() { return g_orientation; }

void SetDefaultPrinterOrientation(PrinterOrientation orientation) { g_orientation = orientation; }

int ReloadCompanyData() {
  if (OpenCompanyData(&qv) != 0) return -1;
  ReloadPeriodTable(&qv);
  const char* date = WorkingDate();
  // The period table is reloaded before this lookup so that the new company data decides the
  // period. Date 20240315 keeps 2024 as the year; a failed open has returned earlier and left the
  // former pair.
  g_workingPeriod = GetPeriodOfDate(date);
  std::memcpy(g_workingYear, date, 4);
  g_workingYear[4] = 0;
  return g_workingPeriod > 0 ? 0 : 1;
}

int WorkingPeriod() { return g_workingPeriod; }
const char* WorkingYear() { return g_workingYear; }

void SetCompanyChangedHook(std::function<void()> hook) { g_companyChangedHook = std::move(hook); }

void NotifyCompanyChanged() {
  if (g_companyChangedHook) g_companyChangedHook();
}
