// The report table: every standard report of the report window with its
// place in the tree, captions, report id, report name, template and the
// start and finish functions that the report families bind to it.
#pragma once

#include <cstddef>

class ReportScope;

// Called with the scope (the window's scope form, or the runner's) before a
// print; non-zero cancels the print.
using ReportStartFn = int (*)(ReportScope& scope);
// Called with the scope after a print, whatever its result.
using ReportFinishFn = void (*)(ReportScope& scope);

// Row types below 100; 100 and above a row's type is its report id.
constexpr int kReportRowModule = 0;
constexpr int kReportRowUserNode = 99;      // "9.1 Print User Reports"
constexpr int kReportRowFirstId = 100;
constexpr int kReportRowUserOnly = 9999;    // a user report of no standard report
constexpr int kReportIdBlankForm = 6100;    // the scope form shown before a choice

constexpr int kReportRightsSize = 8;

struct ReportRow {
  const char* key;          // code page 874, e.g. "ร/ง111"; null for a separator
  int level;                // 0 to 3; -1 ends the table
  const char* english;
  const char* thai;         // code page 874
  int type;                 // see above
  const char* reportName;   // e.g. "ar_trnai"; user reports name their source by it
  const char* templateName; // base name, or for the tax registers "ISVATP.RF?, 1"
  const char* startSlot;    // the name the start function is registered under; null: none
  const char* finishSlot;   // likewise the finish function
  char rights[kReportRightsSize];  // the user's rights, written when the tree fills

  bool isReport() const { return type >= kReportRowFirstId; }
  bool hasStart() const { return startSlot != nullptr; }
  bool hasFinish() const { return finishSlot != nullptr; }
};

// The standard rows; the row after the last has level -1.
constexpr std::size_t kReportRowCount = 403;
ReportRow* ReportTableRows();
const ReportRow& ReportTableEnd();

// The first standard row whose report name is name exactly; null when none.
const ReportRow* FindReportEntryByName(const char* name);

// The report families register their functions under a row's slot name at
// start-up. A registration replaces an earlier one of the same slot; a null
// function removes it.
void RegisterReportStartFunction(const char* slot, ReportStartFn fn);
void RegisterReportFinishFunction(const char* slot, ReportFinishFn fn);
// The functions bound to row; null when the row has none or its slot is
// not filled yet (the caller tells the user that the report is missing).
ReportStartFn ReportStartFunction(const ReportRow& row);
ReportFinishFn ReportFinishFunction(const ReportRow& row);
// Forgets every registration (tests).
void ClearReportFunctions();
