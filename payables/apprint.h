// The print callbacks of the purchase document forms ("TAXID" and
// "SeekSup" of the templates apadv.rl ... aprcp.rl) and the print commands
// each kind's keys and buttons stand for. The callbacks find the document
// and the suppliers by alias in the report's table set, so they answer the
// same in a form's print and in a run of the template alone.
#pragma once

#include <string>

#include "payables/apdockind.h"
#include "report/rwtreport.h"

struct CQVData;

// The tax ID printed for a document of supplier (10) billed by billedBy
// (10, blank: the supplier): the billing supplier's when one is named
// ("***" when it is not on file), else the supplier's; an ID of thirteen
// zeros prints blank when the company allows blank tax IDs. The supplier
// table's record is put back.
std::string PrintedSupplierTaxId(CQVData* db, const std::string& supplier, const std::string& billedBy);

// "TAXID" and "SeekSup" over APTRN.
extern const RwtCallback kApPrintCallbacks[];

constexpr int kCmdApPrintFirst = 41800;  // the kinds' print menus
constexpr int kCmdApPrintLast = 41875;
constexpr int kCmdApPrintKeyFirst = 53592;  // Alt+P, Alt+2 .. Alt+9 (53600)

// The kind's print forms (the menu commands printing forms 1, 2, ...) and
// the command printing its test form.
int ApPrintFormCount(ApDocKind kind);
int ApPrintFormCommand(ApDocKind kind, int form);
int ApTestFormCommand(ApDocKind kind);
// The print menu command that a print key, button or menu command of a
// kind's form stands for: the Print button and Alt+P form 1, Alt+n form n
// when the kind has that many; a command of the kind's own menu stands for
// itself. 0: nothing to print.
int ApPrintCommandFor(ApDocKind kind, int command);
