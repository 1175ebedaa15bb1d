// The customer and salesman quick-add events (see arquickadd_qt.h).
#include "receivables/arquickadd_qt.h"

#include <string>

#include "base/textutil.h"
#include "data/actlog.h"
#include "data/company.h"
#include "data/qvdata.h"
#include "data/writescope.h"
#include "forms/codetable.h"
#include "forms/custcheck.h"
#include "forms/dataform_qt.h"
#include "forms/subscreen_qt.h"
#include "qvtable_arbal.h"
#include "qvtable_armas.h"
#include "qvtable_oeslm.h"
#include "receivables/customers.h"
#include "stock/quickadd.h"

namespace {

constexpr const char* kCustomerScreen = "ARMASADD.SCN";
constexpr const char* kSalesmanScreen = "OESLMADD.SCN";
constexpr const char* kCustomerTypeTable = "45";

// The credit line as stored when the change began: the credit-line check
// asks for a level by the difference. One sub-screen runs at a time.
double g_storedCreditLine = 0;

// g_storedCreditLine must be set before the sub-screen opens; both customer events do so. A stored
// line of 100000 changed to 150000 is thus judged by the 50000 between them.
int CheckCreditLine(CallbackCall& call) { return AuthorizeCreditLineChange(call, g_storedCreditLine); }
int CheckCustomerType(CallbackCall& call) { return CheckCodeOfType(call, kCustomerTypeTable); }

// Null for a form of another class or one without a database, so the four events can answer -1
// before they touch a table.
CDataForm* FormOf(CallbackCall& call) {
  auto* form = dynamic_cast<CDataForm*>(call.form);
  return form != nullptr && form->db != nullptr ? form : nullptr;
}

}  // namespace

const CallbackEntry kCustomerQuickAddScreenCallbacks[] = {
    {"v_addCuscod", &AddCustomerCodeCheck},
    {"v_chgCrLine", &CheckCreditLine},
    {"v_custyp", &CheckCustomerType},
    {nullptr, nullptr},
};

int QuickAddCustomer(CallbackCall& call) {
  CDataForm* form = FormOf(call);
  if (form == nullptr || UseARMAS(*form->db) == nullptr || UseARBAL(*form->db) == nullptr) return -1;
  CQVData& db = *form->db;
  d4blank(db.ARMAS_data);
  PrepareNewCustomer(&db);
  d4blank(db.ARBAL_data);
  // A new customer has no stored line, so the whole amount typed counts as the change: 50000
  // entered is a raise of 50000.
  g_storedCreditLine = 0;
  if (RunSubScreen(*form, kCustomerScreen, kCustomerAddDialog, nullptr, 1, kCustomerQuickAddScreenCallbacks, nullptr,
                   0) != 1)
    return -1;
  return SaveNewCustomer(&db) == 1 ? 0 : -1;
}

int QuickEditCustomer(CallbackCall& call) {
  CDataForm* form = FormOf(call);
  if (form == nullptr || !QuickAddOnRecord(form->db->ARMAS_data)) return -1;
  CQVData& db = *form->db;
  SetAuthorizingUser(SessionUserId());
  ARMAS_FLD* m = GetFldARMAS(db);
  // Read before the screen runs, because the screen edits this same field and the old amount could
  // not be had from it afterwards.
  g_storedCreditLine = f4double(m->crline);
  if (RunSubScreen(*form, kCustomerScreen, kCustomerEditDialog, nullptr, 0, kCustomerQuickAddScreenCallbacks, nullptr,
                   0) != 1) {
    // The screen works in the record buffer, so a cancelled edit may leave typed values there.
    QuickAddReread(db.ARMAS_data);
    return -1;
  }
  // An account left at the picture's literals is no account.
  const std::string account(f4ptr(m->accnum), static_cast<size_t>(f4len(m->accnum)));
  // f4ptr points into the record buffer, which has no terminator after the field; the copy of
  // f4len characters is what makes the C-string test stop at the field's end.
  if (IsBlankMasked(account.c_str(), Company().accountPicture, static_cast<int>(account.size())) != 0)
    f4blank(m->accnum);
  // Stamped after the last field change and before the write, so the stamp goes to the file with
  // the change.
  StampArmasUser(&db);
  return QuickAddWriteOne(db.ARMAS_data, d4recNo(db.ARMAS_data));
}

int QuickAddSalesman(CallbackCall& call) {
  CDataForm* form = FormOf(call);
  if (form == nullptr || UseOESLM(*form->db) == nullptr) return -1;
  CQVData& db = *form->db;
  d4blank(db.OESLM_data);
  if (RunSubScreen(*form, kSalesmanScreen, kSalesmanAddDialog, nullptr, 1, nullptr, nullptr, 0) != 1) return -1;
  StampOeslmUser(&db);
  // Record 0, where the edit events pass the number of the record they stand on: the new salesman
  // has none yet.
  return QuickAddWriteOne(db.OESLM_data, 0);
}

int QuickEditSalesman(CallbackCall& call) {
  CDataForm* form = FormOf(call);
  if (form == nullptr || !QuickAddOnRecord(form->db->OESLM_data)) return -1;
  CQVData& db = *form->db;
  if (RunSubScreen(*form, kSalesmanScreen, kSalesmanEditDialog, nullptr, 0, nullptr, nullptr, 0) != 1) {
    QuickAddReread(db.OESLM_data);
    return -1;
  }
  StampOeslmUser(&db);
  return QuickAddWriteOne(db.OESLM_data, d4recNo(db.OESLM_data));
}

const CallbackEntry kArQuickAddCallbacks[] = {
    {"armas_Add", &QuickAddCustomer},
    {"armas_Edit", &QuickEditCustomer},
    {"oeslm_Add", &QuickAddSalesman},
    {"oeslm_Edit", &QuickEditSalesman},
    {nullptr, nullptr},
};
