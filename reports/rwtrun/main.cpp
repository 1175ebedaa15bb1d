// rwtrun: runs a report template, or a report of the catalogue, over a
// folder of tables into a file.
#include <iostream>

#include "report/rwtrun.h"
#include "reports/catreport.h"

int main(int argc, char** argv) {
  InstallReportCatalogue();
  return RwtRunMain(argc, argv, std::cerr, QV_RESOURCES_DIR "/lang");
}
