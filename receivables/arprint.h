// The print callbacks of the sales document forms ("TAXID" and "SeekCus"
// of the templates aradv.rl ... arrcpv.rl) and the tax ID a sales document
// prints for its customer. They find the document and the customers by
// alias in the report's table set, so they answer the same in a form's
// print and in a run of the template alone.
#pragma once

#include <string>

#include "receivables/ardockind.h"
#include "report/rwtreport.h"

struct CQVData;

// The tax ID printed for a document of customer (10) billed to billTo (10,
// blank: the customer): the bill-to customer's when it names one ("***"
// when it is not on file), else the customer's; an ID of thirteen zeros
// (a walk-in customer) prints blank when the company allows blank tax IDs.
// The customer table's record is put back.
std::string PrintedDocumentTaxId(CQVData* db, const std::string& customer, const std::string& billTo);

// "TAXID" and "SeekCus" over ARTRN.
extern const RwtCallback kArPrintCallbacks[];

// The print commands of the sales document forms.
constexpr int kCmdArPrintFirst = 42800;   // the kinds' print menus
constexpr int kCmdArPrintLast = 42890;
constexpr int kCmdArPrintReceiptVat = 42509;  // the receipt / tax-invoice button
constexpr int kCmdArReceiptVatFirst = 42923;  // menu 2514
constexpr int kCmdArReceiptVatLast = 42934;
constexpr int kCmdArPrintKeyFirst = 53592;    // Alt+P, Alt+2 .. Alt+9 (53600)
constexpr int kCmdArReceiptVatKey = 53602;    // Ctrl+P
constexpr int kCmdArTestFormPrint = 42827;
constexpr int kCmdArReceiptVatTestFormPrint = 42927;
constexpr int kMenuArReceiptVat = 2514;

// The kind's first print command (form 1 of its print menu).
int ArFirstPrintCommand(ArDocKind kind);
// The print menu command that a print key, button or menu command of a
// kind's form stands for: the Print button and Alt+P form 1, Alt+n form n
// when the kind has that many forms, Ctrl+P and the receipt / tax-invoice
// button form 1 of that menu on receipts; a menu command stands for
// itself. 0: nothing to print.
int ArPrintCommandFor(ArDocKind kind, int command);
