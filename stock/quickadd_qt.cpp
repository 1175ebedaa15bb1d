// The item and ship-to quick-add events (see quickadd_qt.h).
#include "stock/quickadd_qt.h"

#include <cstring>
#include <string>

#include "data/filter.h"
#include "data/qvdata.h"
#include "data/writescope.h"
#include "forms/dataform_qt.h"
#include "forms/subscreen_qt.h"
#include "qvtable_arship.h"
#include "qvtable_isacc.h"
#include "qvtable_stmas.h"
#include "stock/itemcallbacks.h"
#include "stock/itemfiles.h"
#include "stock/quickadd.h"
#include "stock/shipto.h"

namespace {

constexpr const char* kItemScreen = "STMASADD.SCN";
constexpr const char* kShipToScreen = "ARSHIPAD.SCN";

// Null unless the caller is a CDataForm with its data set; each event below gives up with -1 on
// it.
CDataForm* FormOf(CallbackCall& call) {
  auto* form = dynamic_cast<CDataForm*>(call.form);
  return form != nullptr && form->db != nullptr ? form : nullptr;
}

// While the item's sub-screen runs its account-set list shows the sets an
// item may take, and the supplier record (whose buffer the sub-screen uses
// for work fields) keeps its place for the form.
class ItemSubScreenScope {
 public:
  explicit ItemSubScreenScope(CQVData& db)
      : db_(db), sets_(UseISACC(db), &ItemAccountSetFilter, db.ISACC_data) {
    if (db_.APMAS_data != nullptr) supplier_ = d4recNo(db_.APMAS_data);
  }
  ~ItemSubScreenScope() {
    // A table past its end has a record number above the count, and zero is no record: neither is
    // gone to.
    if (db_.APMAS_data != nullptr && supplier_ > 0 && supplier_ <= d4recCount(db_.APMAS_data))
      d4go(db_.APMAS_data, supplier_);
  }
  ItemSubScreenScope(const ItemSubScreenScope&) = delete;
  ItemSubScreenScope& operator=(const ItemSubScreenScope&) = delete;

 private:
  CQVData& db_;
  ScopedDbfFilter sets_;
  long supplier_ = 0;
};

bool RunItemScreen(CDataForm& form, int dialog, int adding) {
  // Lives until RunSubScreen has returned, so the account-set filter is off and the supplier
  // record is back before the item is saved. A result other than 1 counts as cancelled.
  ItemSubScreenScope scope(*form.db);
  return RunSubScreen(form, kItemScreen, dialog, nullptr, adding, kStockItemCallbacks, nullptr, 0) == 1;
}

}  // namespace

int QuickAddStockItem(CallbackCall& call) {
  CDataForm* form = FormOf(call);
  if (form == nullptr || UseSTMAS(*form->db) == nullptr) return -1;
  // A blank buffer keeps the values of the item the table stood on out of the new one.
  d4blank(form->db->STMAS_data);
  // The sub-screen's checks see the stock item it will be.
  f4assign(GetFldSTMAS(*form->db)->stktyp, "0");
  if (!RunItemScreen(*form, kStockItemAddDialog, 1)) return -1;
  return SaveQuickAddedItem(form->db);
}

int QuickEditStockItem(CallbackCall& call) {
  CDataForm* form = FormOf(call);
  if (form == nullptr || !QuickAddOnRecord(form->db->STMAS_data)) return -1;
  if (!RunItemScreen(*form, kStockItemEditDialog, 0)) {
    // The screen edits the STMAS buffer itself, so the typed values are dropped by reading the
    // record again; left marked as changed, they could be written by the next move of the table.
    QuickAddReread(form->db->STMAS_data);
    return -1;
  }
  return SaveQuickEditedItem(form->db);
}

int QuickAddShipToFor(CallbackCall& call, const char* customer) {
  CDataForm* form = FormOf(call);
  if (form == nullptr || UseARSHIP(*form->db) == nullptr) return -1;
  DATA4* ship = form->db->ARSHIP_data;
  d4blank(ship);
  // Filled in before the screen opens, so the new record already carries its customer while the
  // screen's checks run.
  f4assignN(GetFldARSHIP(*form->db)->cuscod, customer, std::strlen(customer));
  if (RunSubScreen(*form, kShipToScreen, kShipToAddDialog, nullptr, 1, kShipToQuickAddScreenCallbacks, nullptr, 0) != 1)
    return -1;
  // Record 0 makes QuickAddWriteOne append the buffer.
  return QuickAddWriteOne(ship, 0);
}

int QuickAddShipTo(CallbackCall& call) {
  CDataForm* form = FormOf(call);
  if (form == nullptr) return -1;
  // The customer of the form: its customer record stands on it.
  std::string customer(10, ' ');
  // The field bytes carry no terminator, so the ten of them are copied by length; with no customer
  // table the code stays ten blanks.
  if (DATA4* customers = form->db->ARMAS_data) customer.assign(f4ptr(d4field(customers, "CUSCOD")), 10);
  return QuickAddShipToFor(call, customer.c_str());
}

int QuickEditShipTo(CallbackCall& call) {
  CDataForm* form = FormOf(call);
  if (form == nullptr || !QuickAddOnRecord(form->db->ARSHIP_data)) return -1;
  DATA4* ship = form->db->ARSHIP_data;
  if (RunSubScreen(*form, kShipToScreen, kShipToEditDialog, nullptr, 0, kShipToQuickAddScreenCallbacks, nullptr, 0) !=
      1) {
    QuickAddReread(ship);
    return -1;
  }
  return QuickAddWriteOne(ship, d4recNo(ship));
}

// The null pair marks the end, as the list carries no count.
const CallbackEntry kShipToQuickAddScreenCallbacks[] = {
    {"varship_chkdup", &varship_chkdup},
    {nullptr, nullptr},
};

const CallbackEntry kStockQuickAddCallbacks[] = {
    {"stmas_Add", &QuickAddStockItem},
    {"stmas_Edit", &QuickEditStockItem},
    {"arship_Add", &QuickAddShipTo},
    {"arship_Edit", &QuickEditShipTo},
    {nullptr, nullptr},
};
