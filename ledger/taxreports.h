// The monthly VAT and withholding-tax registers through the report writer:
// their report values, the template a command names, the record filters
// over ISVAT and ISTAX and the second run of late entries.
#pragma once

#include <string>

#include "ledger/vatreg.h"
#include "ledger/wht.h"
#include "report/rwtreport.h"

struct CQVData;

// "n_islate" (1 while the late register runs), "fromprd" (the VAT month as
// MM/YYYY), "d_fromprd" (the month parameter as a date), "prnprd".
const RwtCallback* VatReportCallbacks();
// "n_islate", "d_fromprd" (the withholding month parameter), "n_seqform"
// (the slip's line number in its form, for the certificate), "s_branch"
// (a branch as the forms print it: the company's, or the number of its
// argument).
const RwtCallback* WhtReportCallbacks();
bool TaxRegisterLateMode();

// The form number of a template name with '?': asked of the user when a
// file matching the name ends in a digit above 1, else 1. 0 cancels.
using RegisterFormChooser = int (*)(int count);

// The template file of a register's name: a '?' becomes the chosen form's
// digit (the name cut after it), a name without one is cut at its ','. The
// data folder's file, else the language folder's with the extension "RL".
// Empty when the user cancelled the form choice.
std::string ResolveRegisterTemplate(const std::string& name, RegisterFormChooser choose);

// What a register run is given: the table set and rights of its form, the
// template name of the command's string, pages and lines per page.
struct TaxRegisterRun {
  CQVData* db = nullptr;
  const unsigned char* rights = nullptr;
  void* owner = nullptr;
  std::string templateName;
  int firstPage = 1, lastPage = 9999;
  int pageLines = 0;
  RegisterFormChooser choose = nullptr;
  // Answers the question of the late run (4613 / 4643); null asks the
  // user through the message box.
  bool (*askLate)(int message) = nullptr;
  // Test seam: told of each report before its run (an output file).
  void (*prepare)(CRwtReport* report) = nullptr;
};

// The register of the scope's side and month: the regular run and, when a
// late entry of the month was skipped, question 4613 and the late run. The
// run walks only the keys of the side and month (the registers' tags begin
// with them). The result of the last run; -1 when nothing ran.
int PrintVatRegister(const TaxRegisterRun& run, VatRegisterScope scope);
// The same by the report window's variant: 1 the month with the offer of
// its late entries, 2 the month alone, 3 the late entries only, 4 the
// entries of the scope's dates (the month left blank).
int PrintVatRegister(const TaxRegisterRun& run, VatRegisterScope scope, int variant);
// "Print Report 'No Transaction'": the template the run names printed
// once, with the register's report values, over no entry.
int PrintVatNoTransaction(const TaxRegisterRun& run);
// The withholding register: mode 1 the normal slips then the offer of the
// late ones (4643), 3 the late slips only, 4 the month parameter blanked
// first.
int PrintWhtRegister(const TaxRegisterRun& run, WhtRegisterScope scope, int mode);

// The filters as the report writer calls them on ISVAT / ISTAX (data: the
// table set); they read the running register's scope.
int FilterVatRegister(void* data);
int FilterWhtRegister(void* data);

// The registers as the report window's rows 6601 and 6602 print them: the
// scope from the parameter record (ISFLD: VATPRD or TAXPRD, DATE1, DATE2,
// DEP1, TAXTYP, PAGE1, PAGE2, LINE), the template named by the row ("(
// isvats.rf1, 1 )" or an "ISTX" type form; '?' asks the form number through
// choose). Question 4613 / 4643 through the message box.
int PrintVatRegisterFromScope(CQVData* db, const unsigned char* rights, void* owner, char side,
                              const std::string& templateName, RegisterFormChooser choose, int variant = 1);
int PrintWhtRegisterFromScope(CQVData* db, const unsigned char* rights, void* owner, const std::string& templateName,
                              int mode, RegisterFormChooser choose);
