// The shipped screens and lookups against the global screen table as far as
// the grid layer composes it: every name resolves, and only the names whose
// subsystems are not built yet answer through their stand-ins.
#include <gtest/gtest.h>

#include "forms/codetable.h"
#include "forms/codetable_qt.h"
#include "forms/custcheck.h"
#include "forms/globaltables.h"
#include "forms/mastercheck.h"
#include "forms/remarks_qt.h"
#include "grid/masterlists_qt.h"
#include "forms/sharedcallbacks.h"
#include "forms/sharedlists.h"
#include "grid/selectlist_qt.h"
#include "support/callback_names.h"

namespace {

int Accept(CallbackCall&) { return 1; }

TEST(GlobalScreenTableContent, EveryNameResolvesWithTheFamiliesUpToTheGrid) {
  InstallScreenCallbackFamilies({kCodeCheckCallbacks, kSharedValidatorCallbacks, kSharedEntryCallbacks,
                                 kCodeTableCallbacks, kLinkMessageCallbacks, kSharedListCallbacks,
                                 kCodeTableEventCallbacks, kSelectListCallbacks, kMasterCallbacks,
                                 kCustomerCheckCallbacks, kRemarkCallbacks, kMasterListCallbacks});
  // The standard notes' Add event comes with the remark editor.
  // The chart of accounts' names come with the ledger, its own table too.
  static const CallbackEntry chartForm[] = {{"f_group", Accept},    {"f_parent", Accept}, {"f_usedep", Accept},
                                            {"v_usedep", Accept},   {"v_accnum_x", Accept}, {nullptr, nullptr}};
  EXPECT_GE(qvtest::CheckContentCallbacks({{"GLACC.SCN", chartForm}, {"GGLFIX.G", chartForm}},
                                          {"isnote_Add", "glacc_Add", "v_accnum", "v_parent", "l_accsel", "v_group", "v_acctyp",
                                           "v_level"}),
            8);
  SetScreenCallbackTable(nullptr);
}

}  // namespace
