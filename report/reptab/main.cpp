// qvreptab: fills the program folder's table of standard reports (ISREPORT)
// from the report table; a step of the installation, after the tables exist.
#include "report/standardreports.h"

int main(int argc, char** argv) { return StandardReportTableMain(argc, argv); }
