// Printing a document form's current document through its print forms,
// and the maintenance of the user's own copies of those forms; the check
// that a document may be printed (again).
//
// A print menu entry's string carries its print directive, "( kind, ... )":
//   X, n [, shipped]   print form n (the user's "<form>.RF<n>"; the shipped
//                      template when that is missing and one is named)
//   s, shipped         print with a form chosen from the forms
//   p, file            print a named file of the data folder
//   E, shipped         edit the test form ("<form>.RR<n>"; made from the
//                      shipped template when missing)
//   P, shipped         print the test form
//   C, shipped [, n]   copy the test form over form n (chosen unless named)
//   R, shipped [, n]   copy form n over the test form
//   O, shipped         copy the shipped template over the test form
// A fourth word is the document's key expression (printing the current
// document).
#pragma once

#include <span>
#include <string>

class CDataForm;
class CRwtReport;
struct CQVData;
struct DATA4;

// Prints or maintains a form of the document. formNumber is the form in
// use, changed when the user chooses another ("Select Form"). The report
// (made by the caller for the form) is deleted in every case. valueA and
// valueB go to the template editor as its return window and command; a
// valueB other than -1 also opens the user table for the report. -1 for
// the printing kinds X, p and s, 0 for the others and when nothing was
// done. The record filter and the sample mode are what they were on every
// way out.
int PrintDocumentForm(CDataForm& form, const char* formName, int formCount, int* formNumber, CRwtReport* report,
                      const char* directive, void* valueA = nullptr, int valueB = -1);
// The same, printing the current document (currentDocument: from its key
// to the same key) or a range of keys with the company's page length.
int PrintDocumentForm(CDataForm& form, const char* formName, int formCount, int* formNumber, CRwtReport* report,
                      const char* directive, void* valueA, int valueB, int currentDocument, const char* rangeFrom,
                      const char* rangeTo);

// Loads the template and runs it from one key to another; withPageLength
// sets the page length of the company's printer set-up (ISFLD LINE).
int RangePrint(CRwtReport* report, const char* path, const char* rangeFrom, const char* rangeTo, int withPageLength);

// Whether the form's current document may be printed: its approval against
// the document type's and the company's approval setting (messages 77 and
// 78), then the print right, or a supervisor's authorisation at the
// re-print level for a document printed before (event 557, with
// documentText and the copy number) or for a first print (event 564).
// The right to use, or -1; the print's activity-log entry is the
// after-print's, once it has printed. withApproval 0 leaves the approval out (a
// document another module made, printed where its approval is not kept).
int CheckDocumentPrint(CRwtReport* report, CDataForm& form, const char* documentText, int withApproval = 1);

// A family of a record form's print commands: its commands, the base name
// of its forms, the command that prints its test form, and the form number
// chosen last (the next print offers it).
struct PrintFamily {
  int first = 0;
  int last = 0;
  const char* name = "";
  int testCommand = -1;
  int formNumber = 1;
};

// The family that holds the command; null for none.
PrintFamily* FindPrintFamily(std::span<PrintFamily> families, int command);
// Prints or maintains through the command's family with the directive the
// command's string carries as its third line; the report (deleted in every
// case) brings the form's record filter and callbacks. 0 when the command
// has no directive, else as PrintDocumentForm.
int PrintFamilyCommand(CDataForm& form, PrintFamily& family, int command, CRwtReport* report);

// The stamps of a document printed from a document form, for the header
// tables that keep their number (DOCNUM unless named), DOCSTAT, PRNCNT,
// USERPRN, PRNDAT and PRNTIM (the sales and purchase documents, orders and
// billing slips).
//
// The document type's re-print control (ISRUN REPRN_LEV); " " when the
// type has no record. On when it is not '0'.
std::string DocumentPrintControl(CQVData* db, const char* docType);
bool DocumentPrintControlOn(const std::string& control);
// Whether the preview may not print: a re-print control with a level (the
// type's or the company's) or a document over its limit ('O').
bool DocumentPreviewPrintBarred(const std::string& control, char status);
// At the printer: the document is held while it prints; one incomplete or
// over its limit ('I', 'O': 4239) never reaches paper; then the print check.
// printing takes the record printed, 0 when refused. As a before-print
// callback answers.
int BeforeDocumentPrint(CRwtReport* report, CDataForm& form, DATA4* documents, long* printing,
                        const char* numberField = "DOCNUM");
// After the first copy: a re-print under print control is logged (557) with
// the copy number and the previous printing, else a print the check allowed
// with the logged right (564: the user's "L" or a supervisor's); one entry
// per print. The document takes its print stamps in one save and is let
// go. The writer's own position in the table is kept.
void AfterDocumentPrint(CRwtReport* report, CDataForm& form, DATA4* documents, const char* docType, long* printing,
                        const char* numberField = "DOCNUM");
