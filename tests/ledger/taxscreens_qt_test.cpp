// The tax registers' screens and dialogs as shipped: every callback name
// they write resolves in the table they are run with.
#include <gtest/gtest.h>

#include "forms/codetable.h"
#include "forms/codetable_qt.h"
#include "forms/custcheck.h"
#include "forms/globaltables.h"
#include "forms/mastercheck.h"
#include "forms/remarks_qt.h"
#include "forms/sharedcallbacks.h"
#include "forms/sharedlists.h"
#include "grid/masterlists_qt.h"
#include "grid/selectlist_qt.h"
#include "ledger/budget.h"
#include "ledger/glacc.h"
#include "ledger/glbalforms_qt.h"
#include "ledger/glaccform_qt.h"
#include "ledger/taxforms_qt.h"
#include "ledger/glentry_qt.h"
#include "ledger/glinvform_qt.h"
#include "ledger/glrepform_qt.h"
#include "report/scopecallbacks.h"
#include "ledger/gltplform_qt.h"
#include "ledger/taxregisters_qt.h"
#include "ledger/bkdep_qt.h"
#include "ledger/pettycash_qt.h"
#include "support/callback_names.h"

namespace {

// Checks that the callback names written in the ledger's screens and dialogs can be found in the
// tables those screens run with. The shared families are installed first as the process-wide
// screen table, then a map from resource name to a form's or dialog's own table is filled and
// handed to CheckContentCallbacks. A resource left out of the map is not checked here, so a new
// screen needs an entry naming the table of the form that runs it.
TEST(TaxScreens, EveryNameResolvesInTheTablesTheyRunWith) {
  InstallScreenCallbackFamilies({kCodeCheckCallbacks, kSharedValidatorCallbacks, kSharedEntryCallbacks,
                                 kCodeTableCallbacks, kLinkMessageCallbacks, kSharedListCallbacks,
                                 kCodeTableEventCallbacks, kSelectListCallbacks, kMasterCallbacks,
                                 kCustomerCheckCallbacks, kRemarkCallbacks, kMasterListCallbacks,
                                 kAccountCallbacks, kScopeFieldCallbacks});
  const CallbackEntry* dialogs = WhtDialogCallbacks();
  // The key is the resource's file name, so assigning the same name again further down would
  // silently replace the table given here.
  std::map<std::string, const CallbackEntry*> tables = {{"GLACC.SCN", kChartFormCallbacks},
                                                        {"GGLFIX.G", kChartFormCallbacks}};
  for (const char* screen : {"GTAX.G", "GTAXAR.G", "GSVAT.G", "GPVAT.G", "GVATPRD.G", "GVATDAT.G", "GVATRENU.G",
                             "GTAXPRD.G", "GTAXDAT.G", "GPVATGL.G", "GSVATX.G"})
    tables[screen] = dialogs;
  tables["ISVATS.SCN"] = CVatForm::Callbacks();
  tables["ISVATP.SCN"] = CVatForm::Callbacks();
  tables["ISTAX.SCN"] = CTaxForm::Callbacks();
  tables["GLBAL.SCN"] = CGlbalForm::Callbacks();
  tables["GLLY.SCN"] = CGLLYForm::Callbacks();
  tables["GLBUDGET.SCN"] = CGLBudgetForm::Callbacks();
  tables["GLBDMET.G"] = CGLBudgetForm::Callbacks();
  tables["GLENTRY.SCN"] = CGLEntForm::kCallbacks;
  tables["GLBATCH.SCN"] = CGLEntForm::kCallbacks;
  tables["GLPCHQ.G"] = CGLEntForm::kCallbacks;
  tables["GLRCHQ.G"] = CGLEntForm::kCallbacks;
  for (const char* s : {"GLENTRY1.SCN", "GLENTRY2.SCN", "GLENTRY3.SCN", "GLENTRY4.SCN", "GLENTRY5.SCN", "GLREFMK.G"})
    tables[s] = CGLEntForm::kCallbacks;
  tables["GLTPL.SCN"] = CGLTplForm::kCallbacks;
  for (const char* s : {"BKDEP1.SCN", "BKDEP2.SCN", "GPVATPRX.G"}) tables[s] = CBkdepForm::Callbacks();
  for (const char* s : {"GLPTT1.SCN", "GLPTT2.SCN"}) tables[s] = CGlpttForm::Callbacks();
  for (const char* s : {"GLREP.SCN", "GLREP_PG1.SCN", "GLREP_PG2.SCN", "GLREP_PG3.SCN", "GLREP_PG4.SCN",
                        "GLREP_PG5.SCN", "GLSPP.G", "GLRPDUP.G", "GLRENUM.G"})
    tables[s] = CGLRepForm::kCallbacks;
  for (const char* s : {"GLINV.SCN", "GLINV_PG1.SCN", "GLINV_PG2.SCN", "GLINV.G"}) tables[s] = CGLInvForm::Callbacks();
  // The lower bound makes the test fail when the helper reports fewer than 31, so a run that found
  // little to check cannot pass for a good one.
  EXPECT_GE(qvtest::CheckContentCallbacks(tables, {"isnote_Add"}), 31);
  // The installed families are process-wide state; clearing them keeps later tests in the same
  // program from resolving names through this test's table.
  SetScreenCallbackTable(nullptr);
}

}  // namespace
