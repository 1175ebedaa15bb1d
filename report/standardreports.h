// The standard reports as the user report generator and the user report
// commands know them: ISREPORT in the program folder, one record per
// template of the report table that the report writer runs, filled when the
// program is installed.
#pragma once

#include <string>
#include <vector>

#include "engine/xbase.h"

struct StandardReport {
  std::string code;        // the template's name, upper case
  std::string reportName;  // the report name rights and user reports go by
  std::string thai;        // code page 874: group / report, without numbers
  std::string english;
};

// One entry per template, in table order; the register rows (their file
// patterns are no template names) and rows without a template are left out.
std::vector<StandardReport> StandardReports();

// Appends to the open ISREPORT table the standard reports whose code it does
// not hold yet. The number appended, -1 when a record cannot be written.
int FillStandardReportTable(DATA4* isreport);

// The command-line step of the installation: fills ISREPORT in the program
// folder given. 0 done, 1 failure (said on err), 2 usage.
int StandardReportTableMain(int argc, char** argv);
