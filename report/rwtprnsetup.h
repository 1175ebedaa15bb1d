// Printer selection: a printer set-up record of SCPRN (security folder)
// chooses the destination of raw output and sets up the composition of
// rwtprinter.h (code table, printer type, line feeds, initial codes).
// Destinations are the system's print queues (CUPS, jobs through "lp -o
// raw") and "file" (bytes to a file).
#pragma once

#include <functional>
#include <string>
#include <vector>

struct CQVData;

// The spooler behind one interface: the widget layer installs the process
// based one (rwtspool_qt.h), tests install fakes. A job is started, written
// and finished; error texts name what failed.
struct SpoolerHooks {
  // The system's default queue, empty when there is none.
  std::function<std::string()> defaultQueue;
  // The system's queues.
  std::function<std::vector<std::string>()> queues;
  std::function<bool(const std::string& queue, const std::string& title, std::string* error)> start;
  std::function<bool(const char* bytes, size_t length)> write;
  // Ends the job; false (with the error) when the job failed.
  std::function<bool(std::string* error)> finish;
  // Runs a printer program and waits; 0, or the system error number when it
  // cannot be started.
  std::function<int(const std::vector<std::string>& arguments)> runProgram;
};
void SetSpoolerHooks(SpoolerHooks hooks);

// The destination name that writes to a file: "file" (the file
// "PRINTER.PRN" of the report work folder) or "file:PATH" (a name without
// a folder in the report work folder too).
constexpr const char* kFilePrinter = "file";

// Selects the printer set-up of code (its first character; null or empty:
// the first record). With queryOnly only the code, page length and print
// mode are published. fromTemplate: a template's "Printer" option, which
// never starts a printer program. db null: the global database object.
void SelectReportPrinter(const char* code, bool queryOnly, bool fromTemplate = false, CQVData* db = nullptr);
// The same under the name the login and the documents use.
inline void OpenUserPrinter(const char* code, bool queryOnly) { SelectReportPrinter(code, queryOnly); }
// Applies the selected record (the table's current record) to the output.
void ApplyPrinterSetup(CQVData* db = nullptr, bool runProgram = true);
// Installs a code table file of exactly 257 bytes; others are ignored. False
// when the file cannot be opened (a box says so).
bool LoadPrinterCodeTable(const std::string& path);
// The default queue into buffer; 0 when none, or when it does not fit
// (*size then holds the size needed).
int GetDefaultPrinterName(char* buffer, int* size);
// The selected printer code (one character and a terminating zero).
char* GetSelectedPrinterCode();
// "upper,base,lower": each number present and not negative replaces that
// line feed amount.
void SetFeedLevel(const char* text);
int PrinterPageLength();
int SelectedPrintMode();
// The destination chosen by the last selection; empty when none.
const std::string& SpoolerPrinterName();
bool SpoolerConnectionOpen();
void CloseSpoolerConnection();
// What the printer selection offers: the system's queues, then "file".
std::vector<std::string> AvailablePrinters();

// A raw print job on the selected printer: opens the connection when none is
// open, starts the job, composes the bytes and finishes. Every failure
// (start, write, the spooler's exit) is shown with the printer's name and
// makes the call answer false.
bool StartPrinterJob(const std::string& title);
bool WritePrinterJob(const char* bytes, size_t length);
bool FinishPrinterJob();

// Fills the report writer's printer hooks and the login's printer choice.
void InstallReportPrinterHooks();
// Forgets the selection (tests).
void ResetPrinterSelection();
