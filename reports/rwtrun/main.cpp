// rwtrun: runs a report template, or a report of the catalogue, over a
// folder of tables into a file.
#include <iostream>

#include "ledger/taxreports.h"
#include "receivables/arprint.h"
#include "report/mastercallbacks.h"
#include "report/rwtglobals.h"
#include "report/rwtrun.h"
#include "report/sharedcallbacks.h"
#include "reports/catreport.h"
#include "reports/stockreports.h"

int main(int argc, char** argv) {
  InstallReportCatalogue();
  // The program's own report callbacks, and those of the sales documents'
  // forms and of the tax registers and certificates, so that their
  // templates run here as they print in the program. The withholding
  // family comes before the VAT one: only withholding templates ask
  // "d_fromprd", and it means the withholding month there.
  InstallReportCallbackFamilies({kCodeTextReportCallbacks, kMasterReportCallbacks, kSharedReportCallbacks,
                                 kArPrintCallbacks, kStockPriceReportCallbacks, WhtReportCallbacks(),
                                 VatReportCallbacks()});
  return RwtRunMain(argc, argv, std::cerr, QV_RESOURCES_DIR "/lang");
}
