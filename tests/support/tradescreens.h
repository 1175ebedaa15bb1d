// The check that every name the screens of a sales or purchase window use
// resolves: in the form's own table, in the chart of accounts' (its lookup
// opens from the account fields) or in the global one, with the callback
// families the program installs for these windows.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "forms/callbacks.h"
#include "forms/codetable.h"
#include "forms/codetable_qt.h"
#include "forms/custcheck.h"
#include "forms/mastercheck.h"
#include "forms/remarks_qt.h"
#include "forms/sharedcallbacks.h"
#include "forms/sharedlists.h"
#include "grid/masterlists_qt.h"
#include "grid/selectlist_qt.h"
#include "ledger/glacc.h"
#include "ledger/glaccform_qt.h"
#include "support/callback_names.h"

namespace qvtest {

// The screen and grid files a form reads, with its table.
struct ScreenFiles {
  std::vector<const char*> files;
  const CallbackEntry* callbacks;
};

// How many files were checked; each name that does not resolve fails.
inline int CheckTradeScreenNames(const std::vector<ScreenFiles>& forms) {
  InstallScreenCallbackFamilies({kCodeCheckCallbacks, kSharedValidatorCallbacks, kSharedEntryCallbacks,
                                 kCodeTableCallbacks, kLinkMessageCallbacks, kSharedListCallbacks,
                                 kCodeTableEventCallbacks, kSelectListCallbacks, kMasterCallbacks,
                                 kCustomerCheckCallbacks, kRemarkCallbacks, kMasterListCallbacks,
                                 kAccountCallbacks});
  std::map<std::string, const CallbackEntry*> tables;
  tables["GLACC.SCN"] = kChartFormCallbacks;
  tables["GGLFIX.G"] = kChartFormCallbacks;
  for (const ScreenFiles& form : forms)
    for (const char* file : form.files) tables[file] = form.callbacks;
  return CheckContentCallbacks(tables, {});
}

}  // namespace qvtest
