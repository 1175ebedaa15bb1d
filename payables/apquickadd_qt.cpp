/*
 * Both entry points run one supplier sub-screen on the calling form's own database, with the
 * supplier and balance records made ready beforehand, and report 0 only when the save returns 1.
 * Adding starts from blank records; editing needs a current supplier and its balance.
 */
#include "payables/apquickadd_qt.h"

#include <string>

#include "data/company.h"
#include "data/qvdata.h"
#include "forms/custcheck.h"
#include "forms/dataform_qt.h"
#include "forms/subscreen_qt.h"
#include "payables/suppliers.h"
#include "qvtable_apbal.h"
#include "qvtable_apmas.h"
#include "stock/quickadd.h"

namespace {

constexpr const char* kSupplierScreen = "APMASADD.SCN";

const CallbackEntry kSupplierQuickAddCallbacks[] = {
    {"v_addSupcod", &AddSupplierCodeCheck},
    {nullptr, nullptr},
};

CDataForm* FormOf(CallbackCall& call) {
  auto* form = dynamic_cast<CDataForm*>(call.form);
  return form != nullptr && form->db != nullptr ? form : nullptr;
}

}  // namespace

int QuickAddSupplier(CallbackCall& call) {
  CDataForm* form = FormOf(call);
  if (form == nullptr || UseAPMAS(*form->db) == nullptr || UseAPBAL(*form->db) == nullptr) return -1;
  CQVData& db = *form->db;
  // Blanking comes before PrepareNewSupplier, since a later blank would wipe whatever it sets in
  // the record.
  d4blank(db.APMAS_data);
  PrepareNewSupplier(&db);
  d4blank(db.APBAL_data);
  if (RunSubScreen(*form, kSupplierScreen, kSupplierAddDialog, nullptr, 1, kSupplierQuickAddCallbacks, nullptr, 0) != 1)
    return -1;
  return SaveNewSupplier(&db) == 1 ? 0 : -1;
}

int QuickEditSupplier(CallbackCall& call) {
  CDataForm* form = FormOf(call);
  if (form == nullptr || !QuickAddOnRecord(form->db->APMAS_data) || UseAPBAL(*form->db) == nullptr) return -1;
  CQVData& db = *form->db;
  // The opening balance is shown as stored; it is changed in the supplier file.
  DATA4* balances = db.APBAL_data;
  d4tagSelect(balances, d4tag(balances, "APBAL1"));
  // Without a balance record for this code the buffer is blanked, so the opening balance reads as
  // 0 and not as another supplier's.
  if (d4seekN(balances, f4ptr(GetFldAPMAS(db)->supcod), 10) != 0) d4blank(balances);
  const double opening = f4double(GetFldAPBAL(db)->begbal);
  SetAuthorizingUser(SessionUserId());
  if (RunSubScreen(*form, kSupplierScreen, kSupplierEditDialog, nullptr, 0, kSupplierQuickAddCallbacks, nullptr, 0) !=
      1) {
    // Abandoned edits must not stay in the supplier's record buffer, which the calling form
    // shares.
    QuickAddReread(db.APMAS_data);
    return -1;
  }
  return SaveEditedSupplier(&db, opening, SessionUserId()) == 1 ? 0 : -1;
}
