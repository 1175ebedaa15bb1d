// Commands of the application object that need no window: the report or
// sample-form switch, the default printer's orientation, and the company
// opened again after a data conversion.
#pragma once

#include <functional>

// --- Report or sample form (53627) -------------------------------------------

// Whether documents are printed on the sample form; off at start.
bool SampleFormMode();
// Asks IS message 42 (sample form on) or 41 with Cancel as the default; on
// OK flips the mode and tells the report writer. True when it flipped.
bool ToggleSampleFormMode();
// The report writer's receiver of the mode, filled at start-up
// (InstallReportWriterHooks); null: none.
void SetSampleFormHook(std::function<void(bool sample)> hook);

// --- Default printer orientation (45544, 45545) --------------------------------

enum class PrinterOrientation { kPortrait = 1, kLandscape = 2 };
// The printer default: the print dialogs and PDF files of the printing
// layer start in it.
PrinterOrientation DefaultPrinterOrientation();
void SetDefaultPrinterOrientation(PrinterOrientation orientation);

// --- Company reload ---------------------------------------------------------

// After a data conversion: opens the company data again in the global
// database object, reloads the fiscal periods, keeps the period of the
// working date and its year. 1 when the working date lies in no period
// (the caller opens the working-date window), 0 otherwise, -1 when the
// company data cannot be opened (shown).
int ReloadCompanyData();
// The period of the working date kept by the last reload (0: none).
int WorkingPeriod();
// The working date's year as text (its first four characters).
const char* WorkingYear();

// --- Change of company ------------------------------------------------------

// Told once another company is the one in use (the change-company command),
// so that what the higher subsystems keep per company (the integrity test's
// choices) starts again from its defaults. Filled at start-up; null: none.
void SetCompanyChangedHook(std::function<void()> hook);
void NotifyCompanyChanged();
