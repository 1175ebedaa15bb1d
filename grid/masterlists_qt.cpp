// The master files' select lists and the checks that open them.
#include "grid/masterlists_qt.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "base/messages.h"
#include "base/textutil.h"
#include "data/company.h"
#include "data/filter.h"
#include "data/qvdata.h"
#include "forms/codetable.h"
#include "forms/remarks.h"
#include "forms/screendef.h"
#include "grid/selectlist_qt.h"
#include "qvtable_apmas.h"
#include "qvtable_armas.h"
#include "qvtable_bkmas.h"
#include "qvtable_glacc.h"
#include "qvtable_glrep.h"
#include "qvtable_isrun.h"
#include "qvtable_istab.h"
#include "qvtable_stcrd.h"
#include "qvtable_stloc.h"
#include "qvtable_stmas.h"
namespace {

// Opens pick lists over the master tables and checks typed codes against them. A callback
// describes its list in a ListRun; RunList opens the table, gets the lookup descriptor through
// LoadFor, runs the dialog and returns 1 for a choice, else 0. The checks return 1 for an accepted
// value and otherwise may fall back on a list or on the code table. Window state per ListFamily
// and the active keys outlast a call, while tags, prefixes and keys changed for one run are put
// back once RunList returns.
constexpr int kLibMsgNotAvailable = 5025;  // a function of a part not built yet
constexpr int kMsgNotOnFile = 2;

using TableUse = DATA4* (*)(CQVData&);

// The active-key values the bank and ledger lists own; the customer,
// supplier and item lists point at the company's settings themselves, so a
// reorder in one list holds for the next list of its kind.
int g_bankListKey = 1;
int g_ledgerListKey = 1;
// Null until SetLedgerAccountAddHook is called; LedgerAccountAdd reports the function as not
// available until then.
ScreenCallback g_ledgerAdd = nullptr;

// RunList may store the returned address in a key set that outlives the call, so it must point
// into the lasting company values and not into a copy.
int* CompanyKey(int CompanyValues::*member) {
  // The company's values are the one loaded set; the lists move its key.
  return &(const_cast<CompanyValues&>(Company()).*member);
}

// The builders below fill this by position, so a member inserted in the middle shifts their
// values. The pointers are borrowed: lookupName and prefix must stay valid until RunList returns.
struct ListRun {
  const char* lookupName;
  int width;
  TableUse use = nullptr;                 // opens the listed table in the form's engine
  ListFamily* family = nullptr;           // remembered state, null: none
  int* keyDefault = nullptr;              // active key when the set has none
  bool reloadEmptySlot = false;           // load when the first slot is empty too
  bool takeText = true;                   // a value to take back
  bool startAtText = true;                // opens on the typed text, else at the top
  const char* prefix = nullptr;           // the first key's prefix for the run
  bool clearRectOnCancel = false;
};

// Reuses the descriptor in the field's first slot only if it is filled and, when a table is given,
// belongs to that table; otherwise the list is loaded by name. Two calls in a row with the same
// table can therefore yield the same descriptor, which callers that adjust its keys before RunList
// depend on.
LookupDesc* LoadFor(CallbackCall& call, const ListRun& run, DATA4* table) {
  FormScreen& form = *call.form;
  FieldDesc& desc = *call.desc;
  if (table != nullptr) form.SelectFieldLookup(table, desc);
  const bool have = desc.lookup && desc.lookup->entries[0].desc;
  const bool sameTable = have && (table == nullptr || desc.lookup->entries[0].table == table);
  if (desc.lookup && (!run.reloadEmptySlot || have) && sameTable) return desc.lookup->entries[0].desc.get();
  return form.LoadLookup(run.lookupName, desc, 1);
}

int RunList(CallbackCall& call, const ListRun& run) {
  if (call.form == nullptr || call.desc == nullptr || call.form->db == nullptr) return 0;
  DATA4* table = run.use != nullptr ? run.use(*call.form->db) : nullptr;
  // Resets the CodeBase error code, which would otherwise make later database calls fail at once.
  // The run goes on, and the test after LoadFor ends it if the lookup has no open table.
  if (run.use != nullptr && table == nullptr) error4set(&call.form->db->cb4, 0);
  LookupDesc* lookup = LoadFor(call, run, table);
  if (lookup == nullptr || lookup->table == nullptr || *lookup->table == nullptr || lookup->keys == nullptr) return 0;
  KeySet& keys = *lookup->keys;
  // Only a set without an active key gets the default. The pointer stays in the set, so the list
  // and later runs work on the same integer.
  if (run.keyDefault != nullptr && keys.activeKey == nullptr) keys.activeKey = run.keyDefault;
  if (call.desc->lookup) EvaluateKeyPrefixes(call.desc->lookup->entries[0]);
  // Must follow EvaluateKeyPrefixes, so that the run's own prefix has the last word on the first
  // key. An empty but non-null prefix counts too: it blanks the key's prefix.
  if (run.prefix != nullptr && keys.count > 0) keys.keys[0].prefix = run.prefix;

  CSelectListDlg list(nullptr);
  std::string* text = run.takeText ? call.text : nullptr;
  if (text != nullptr && !run.startAtText) {
    // The list seeks nothing, and the chosen code still comes back.
    const std::string typed = *text;
    // The text is empty only while Setup runs and is restored before exec, so a cancelled list
    // leaves the typed value in place.
    text->clear();
    list.Setup(lookup, call.desc, text, run.width);
    *text = typed;
  } else {
    list.Setup(lookup, call.desc, text, run.width);
  }
  // The pointer is held across exec. That works because the states live in a std::map, where
  // adding another family does not move existing entries.
  RememberedListState* state = run.family != nullptr ? &ListState(*run.family) : nullptr;
  if (state != nullptr) {
    lookup->wholeTable = state->wholeTable;
    // At least nine rows are shown: a remembered 4 becomes 9, while 15 stays 15.
    lookup->rows = std::max(state->rows, 9);
    lookup->rowHeight = state->rowHeight;
    lookup->rect = state->rect;
  }
  const int result = list.exec();
  // Stored after a cancel as well, so a resized window is remembered whether or not a row was
  // chosen.
  if (state != nullptr) *state = {lookup->wholeTable, lookup->rows, lookup->rowHeight, lookup->rect};
  // Comes after the state is stored, so only the descriptor's rectangle is emptied and the
  // remembered one survives the cancel.
  if (result != 1 && run.clearRectOnCancel) lookup->rect = {};
  // The descriptor can be reused by the next run, which must not inherit this run's restriction.
  if (run.prefix != nullptr && keys.count > 0) keys.keys[0].prefix.clear();
  return result == 1 ? 1 : 0;
}

// Named objects rather than plain enum values, because ListRun holds a pointer to the family and
// uses null for a list without remembered state.
ListFamily kCustomers = ListFamily::Customer;
ListFamily kSuppliers = ListFamily::Supplier;
ListFamily kLedger = ListFamily::LedgerAccount;
ListFamily kItems = ListFamily::StockItem;
ListFamily kLocations = ListFamily::Location;

ListRun Customers(const char* name) {
  return {name, 10, &UseARMAS, &kCustomers, CompanyKey(&CompanyValues::customerListKey)};
}
ListRun Suppliers(const char* name) {
  return {name, 10, &UseAPMAS, &kSuppliers, CompanyKey(&CompanyValues::supplierListKey)};
}
// No family is given, so the size and position of the bank lists are not remembered through
// ListState.
ListRun Banks(const char* name) { return {name, 2, &UseBKMAS, nullptr, &g_bankListKey}; }
ListRun Ledger(const char* name) { return {name, 15, &UseGLACC, &kLedger, &g_ledgerListKey, true}; }
ListRun Items(const char* name) {
  return {name, 20, &UseSTMAS, &kItems, CompanyKey(&CompanyValues::itemListKey)};
}
// No default key is given: a location key set without an active key is left that way.
ListRun Locations(const char* name) {
  ListRun run{name, 4, &UseSTLOC, &kLocations};
  run.clearRectOnCancel = true;
  return run;
}

// A list with the company's key set to value for the call only.
int WithKey(int* key, int value, CallbackCall& call, const ListRun& run) {
  // Restoring the value also drops a reorder made while the list was open. With 3 before the call,
  // the list opens on the forced key, and 3 is back afterwards whatever the user did. It takes
  // effect only if the key set's activeKey is this same integer, or is null and the run's default
  // is.
  const int before = *key;
  *key = value;
  const int result = RunList(call, run);
  *key = before;
  return result;
}

// The "z" lists put the form's own master back on its record.
int KeepingRecord(DATA4* master, CallbackCall& call, const ListRun& run) {
  // Browsing the list moves the table's current record, which the form may still be showing. The
  // number is taken before the list opens; zero or a negative number means there was no record to
  // return to.
  const long rec = master != nullptr ? d4recNo(master) : 0;
  const int result = RunList(call, run);
  if (master != nullptr && rec > 0) d4go(master, rec);
  return result;
}

// A named callback of another part of the program (the code-table list and
// check), found through the form's tables.
int ByName(CallbackCall& call, const char* name) {
  // Looked up at call time, so a missing function gives an error message and 0, the same result as
  // a list closed without a choice.
  ScreenCallback f = call.form != nullptr ? call.form->ResolveCallback(name) : nullptr;
  if (f == nullptr) {
    ShowLibMessage(kMsgError, kLibMsgNotAvailable, name);
    return 0;
  }
  return f(call);
}

// Reads the type from the record STMAS currently stands on, so the caller must have it on the
// right item. Without the table the answer is '0', which the location callbacks treat as an item
// with its own location records. The column number of d4fieldJ counts from one, hence 4 for field
// 3.
char ItemType(CQVData* db) {
  DATA4* stmas = db->STMAS_data;
  if (stmas == nullptr) return '0';
  return f4ptr(d4fieldJ(stmas, 4))[0];  // field 3
}

// tag: the running numbers' order the list walks; journal books and series
// go by type and code (tag 3), payment methods by type and prefix (tag 4),
// the prefix being their code.
int RunTypeList(const char* module, const char* lookupName, CallbackCall& call, const char* tag = "ISRUN3") {
  if (call.form == nullptr || call.form->db == nullptr) return 0;
  DATA4* isrun = UseISRUN(*call.form->db);
  if (isrun == nullptr) {
    error4set(&call.form->db->cb4, 0);
    return 0;
  }
  // The table is shared with the form, so its selected order is kept here and put back after the
  // list.
  TAG4* before = d4tagSelected(isrun);
  d4tagSelect(isrun, d4tag(isrun, tag));
  ListRun run{lookupName, 2, &UseISRUN, nullptr, nullptr, true};
  // Limits the list to one module: with "GL" only running numbers whose key begins with GL are
  // listed.
  run.prefix = module;
  const int result = RunList(call, run);
  d4tagSelect(isrun, before);
  return result;
}

// The location of a line: item (20) and location (4) in STLOC.
bool LocationOnFile(CQVData* db, const char* item, const std::string& location) {
  DATA4* stloc = UseSTLOC(*db);
  if (stloc == nullptr) {
    error4set(&db->cb4, 0);
    return false;
  }
  // The key has a fixed 24 characters, so item must point at 20 or more readable characters; no
  // terminator is needed. Location "01" becomes "01" plus two blanks, a longer one is cut to four,
  // and an empty one is sought as four blanks.
  std::string key(item, 20);
  std::string loc = location.substr(0, 4);
  loc.resize(4, ' ');
  return d4seek(stloc, (key + loc).c_str()) == 0;
}

}  // namespace

// The first request for a family creates a default state. The reference stays valid while other
// families are added.
RememberedListState& ListState(ListFamily family) {
  static std::map<ListFamily, RememberedListState> states;
  return states[family];
}

// Assigns fresh states instead of emptying the map, so references already handed out stay valid.
// The customer, supplier and item keys belong to the company's values and are not touched.
void ResetListStates() {
  for (ListFamily f : {ListFamily::Customer, ListFamily::Supplier, ListFamily::LedgerAccount, ListFamily::StockItem,
                       ListFamily::Location})
    ListState(f) = RememberedListState{};
  g_bankListKey = 1;
  g_ledgerListKey = 1;
}

// The customer lists share one family and one key, so a size or order set in one carries over to
// the others.
int CustomerList(CallbackCall& call) { return RunList(call, Customers("ARMASSL")); }
int CustomerListX(CallbackCall& call) { return RunList(call, Customers("ARMASXSL")); }
// The master is read from the database object before the list runs; if it is null there, no record
// is put back.
int CustomerListKeepRecord(CallbackCall& call) {
  return KeepingRecord(call.form && call.form->db ? call.form->db->ARMAS_data : nullptr, call, Customers("ARMASXSL"));
}
int CustomerListFirstKey(CallbackCall& call) {
  return WithKey(CompanyKey(&CompanyValues::customerListKey), 1, call, Customers("ARMASSL"));
}
int SupplierList(CallbackCall& call) { return RunList(call, Suppliers("APMASSL")); }
int SupplierListX(CallbackCall& call) { return RunList(call, Suppliers("APMASXSL")); }
int SupplierListKeepRecord(CallbackCall& call) {
  return KeepingRecord(call.form && call.form->db ? call.form->db->APMAS_data : nullptr, call, Suppliers("APMASXSL"));
}
int SupplierListFirstKey(CallbackCall& call) {
  return WithKey(CompanyKey(&CompanyValues::supplierListKey), 1, call, Suppliers("APMASSL"));
}
int BankAccountList(CallbackCall& call) { return RunList(call, Banks("BKMASSL")); }
int BankAccountListX(CallbackCall& call) { return RunList(call, Banks("BKMASXSL")); }
// Forces key 2 for this call, then gives the other bank lists their previous order back.
int BankAccountListSecondKey(CallbackCall& call) { return WithKey(&g_bankListKey, 2, call, Banks("BKMASSL")); }

// Called per record with the table itself as its argument. Accounts whose field starts with '0'
// stay visible and the others are skipped.
int FilterPostingAccount(void* glacc) {
  DATA4* d = static_cast<DATA4*>(glacc);
  return f4ptr(d4fieldJ(d, 7))[0] == '0' ? x4keep : x4skipRecord;  // field 6
}

int LedgerAccountList(CallbackCall& call) { return RunList(call, Ledger("GLACCSL")); }
int PostingAccountList(CallbackCall& call) {
  if (call.form == nullptr || call.form->db == nullptr) return 0;
  // The filter stays on the form's ledger table after the list.
  if (DATA4* glacc = UseGLACC(*call.form->db)) SetDbfFilter(glacc, &FilterPostingAccount, glacc);
  return RunList(call, Ledger("GLACCXSL"));
}

// A code on file is accepted at once with 1 and no list. A miss opens the ledger list, whose
// result becomes the result of the check, so 0 means the user chose nothing. If the table cannot
// be opened, the error is cleared and the list is still tried.
int LedgerAccountCheck(CallbackCall& call) {
  if (call.form == nullptr || call.form->db == nullptr || call.text == nullptr) return 0;
  DATA4* glacc = UseGLACC(*call.form->db);
  if (glacc != nullptr && SeekDbf(glacc, call.text->c_str()) == 0) return 1;
  if (glacc == nullptr) error4set(&call.form->db->cb4, 0);
  return LedgerAccountList(call);
}

void SetLedgerAccountAddHook(ScreenCallback add) { g_ledgerAdd = add; }
// Without a hook the result is -1, not the 0 that a cancelled list gives.
int LedgerAccountAdd(CallbackCall& call) {
  if (g_ledgerAdd == nullptr) {
    ShowLibMessage(kMsgError, kLibMsgNotAvailable, "glacc_Add");
    return -1;
  }
  return g_ledgerAdd(call);
}

int StockItemList(CallbackCall& call) { return RunList(call, Items("STMASSL")); }
int StockItemListX(CallbackCall& call) { return RunList(call, Items("STMASXSL")); }
int StockItemListX0(CallbackCall& call) { return RunList(call, Items("STMASXSL0")); }
int StockItemListOther(CallbackCall& call) { return RunList(call, Items("STMASSLX")); }
int IncomeItemList(CallbackCall& call) { return RunList(call, Items("STMASSL4")); }
int ExpenseItemList(CallbackCall& call) { return RunList(call, Items("STMASSL5")); }
namespace {
int NotIncomeItem(void* data) {
  DATA4* items = static_cast<DATA4*>(data);
  return f4ptr(d4field(items, "STKTYP"))[0] == '4' ? x4skipRecord : x4keep;
}
}  // namespace
int ItemListWithoutIncome(CallbackCall& call) {
  if (call.form == nullptr || call.form->db == nullptr) return 0;
  DATA4* items = UseSTMAS(*call.form->db);
  if (items == nullptr) return 0;
  // Set before the list is built so that its first rows are already filtered. No return lies
  // between this line and the removal below, so the filter cannot outlast the call.
  SetDbfFilter(items, &NotIncomeItem, items);
  const int rc = RunList(call, Items("STMASSL"));
  SetDbfFilter(items, nullptr, nullptr);
  return rc;
}
// Loads the lookup ahead of RunList to learn which integer its key set really uses. That may be
// one the set brought along instead of the company's item key, and forcing the wrong integer would
// leave the order unchanged.
int StockItemListFirstKey(CallbackCall& call) {
  if (call.form == nullptr || call.desc == nullptr || call.form->db == nullptr) return 0;
  ListRun run = Items("STMASSL");
  DATA4* stmas = UseSTMAS(*call.form->db);
  LookupDesc* lookup = LoadFor(call, run, stmas);
  if (lookup == nullptr || lookup->keys == nullptr) return 0;
  if (lookup->keys->activeKey == nullptr) lookup->keys->activeKey = run.keyDefault;
  int* key = lookup->keys->activeKey;
  return WithKey(key, 1, call, run);
}

// The value returned is not the chosen item's code but an account: the item's ACCCOD leads to a
// record in ISACC, and field 5 of that record goes into the text. The text is changed only after
// every step has succeeded.
int SelectPettyCashItem(CallbackCall& call) {
  if (call.form == nullptr || call.form->db == nullptr || call.text == nullptr || call.desc == nullptr) return 0;
  ListRun run = Items("STMASSL5PTT");
  run.reloadEmptySlot = true;
  run.takeText = false;
  if (RunList(call, run) != 1) return 0;
  DATA4* isacc = call.form->db->ISACC_data;
  DATA4* items = call.form->db->STMAS_data;
  if (isacc == nullptr || items == nullptr) return 0;
  // The chosen item's account set; the window's tables need not relate them.
  FIELD4* set = d4field(items, "ACCCOD");
  if (set == nullptr) return 0;
  // A field's characters are not terminated at its end, so the length is given explicitly. The key
  // is the letter S followed by the full field, padding included.
  const std::string key = "S" + std::string(f4ptr(set), static_cast<size_t>(f4len(set)));
  TAG4* old = d4tagSelected(isacc);
  d4tagSelect(isacc, d4tag(isacc, "ISACC1"));
  const int found = d4seek(isacc, key.c_str());
  // Put back before the result is tested, so a failed seek leaves the order as it was too.
  d4tagSelect(isacc, old);
  if (found != 0) return 0;
  FIELD4* f = d4fieldJ(isacc, 6);  // field 5
  // Takes the smaller of display length and field length: 10 shown of a 15-character field gives
  // 10 characters, and a display length of 0 gives all 15.
  const size_t n = std::min(static_cast<size_t>(call.desc->displayLength > 0 ? call.desc->displayLength : f4len(f)),
                            static_cast<size_t>(f4len(f)));
  *call.text = std::string(f4ptr(f), n);
  return 1;
}

// For viewing only: no text is passed to the dialog, so a chosen row changes nothing in the field,
// though the result is still 1.
int ShowLookupList(const char* lookupName, CallbackCall& call) {
  ListRun run{lookupName, 0, &UseSTCRD};
  run.takeText = false;
  return RunList(call, run);
}
// No table opener is given, so LoadFor accepts whatever table the field's filled slot has. With
// startAtText false the list opens at the top instead of on the typed code.
int ShowCodeList(const char* lookupName, int width, CallbackCall& call, bool startAtText) {
  ListRun run{lookupName, width};
  run.startAtText = startAtText;
  return RunList(call, run);
}
int ShowStockCardAr(CallbackCall& call) { return ShowLookupList("STCRDAR", call); }
int ShowStockCardRe(CallbackCall& call) { return ShowLookupList("STCRDRE", call); }
int ShowStockCardAp(CallbackCall& call) { return ShowLookupList("STCRDAP", call); }
int ShowStockCardPs(CallbackCall& call) { return ShowLookupList("STCRDPS", call); }

int ShowDocumentCardLines(CallbackCall& call, const char* lookupName, const std::string& document) {
  if (call.form == nullptr || call.desc == nullptr || call.form->db == nullptr) return 0;
  DATA4* cards = UseSTCRD(*call.form->db);
  if (cards == nullptr) return 0;
  ListRun run{lookupName, 0, &UseSTCRD};
  run.takeText = false;
  // Loaded here because the first key must be changed before the dialog sees it. RunList calls
  // LoadFor again with the same table and relies on getting this descriptor back.
  LookupDesc* lookup = LoadFor(call, run, cards);
  if (lookup == nullptr || lookup->keys == nullptr || lookup->keys->count < 1 || lookup->keys->keys[0].tag == nullptr)
    return 0;
  // The list's first key is the item's card; for the call it is the
  // document's lines, and the key goes back after.
  TAG4** slot = lookup->keys->keys[0].tag;
  // The key refers to a tag variable rather than holding the tag, so the change reaches whatever
  // else reads that variable until it is restored.
  TAG4* kept = *slot;
  const int keptLength = lookup->keys->keys[0].length;
  *slot = d4tag(cards, "STCRD3");
  // The key is compared over the whole document number: a 12-character number gives length 12.
  lookup->keys->keys[0].length = static_cast<int>(document.size());
  run.prefix = document.c_str();
  const int result = RunList(call, run);
  *slot = kept;
  lookup->keys->keys[0].length = keptLength;
  return result;
}

// Items of type '0' have their own location records and get the STLOC list; from '1' up the code
// table's list is used instead.
int LocationList(CallbackCall& call) {
  if (call.form == nullptr || call.form->db == nullptr) return 0;
  return ItemType(call.form->db) < '1' ? RunList(call, Locations("STLOCSL")) : ByName(call, "istabsl");
}
int SalesLocationList(CallbackCall& call) {
  if (call.form == nullptr || call.form->db == nullptr) return 0;
  return ItemType(call.form->db) < '1' ? RunList(call, Locations("SOLOCSL")) : ByName(call, "istabsl");
}
int PurchaseLocationList(CallbackCall& call) {
  if (call.form == nullptr || call.form->db == nullptr) return 0;
  // With this setting on, even type '0' items choose from the code table.
  const bool fromCodes = Company().locationsFromCodeTable;
  return ItemType(call.form->db) < '1' && !fromCodes ? RunList(call, Locations("POLOCSL")) : ByName(call, "istabsl");
}
// Follows the company setting alone and ignores the item's type. ItemLocationCheck compares a
// field's selectList with this function's address, so a wrapper in its place would change that
// check.
int LocationListX(CallbackCall& call) {
  return !Company().locationsFromCodeTable ? RunList(call, Locations("STLOCSL")) : ByName(call, "istabsl");
}

namespace {
// The code table's check of a location typed for an item without location
// records (a set, a service): locations are type "21" of the code table,
// and the line screens name no type for their location's check.
int LocationCodeCheck(CallbackCall& call) {
  // A field that already names its code type keeps it.
  if (call.desc == nullptr || !call.desc->validArgs.empty()) return ByName(call, "v_tab");
  call.desc->validArgs = "21";
  const int result = ByName(call, "v_tab");
  // The field's descriptor outlives the call, so the borrowed type is removed again; left in place
  // it would look like the field's own argument next time.
  call.desc->validArgs.clear();
  return result;
}
}  // namespace

// Tries the cheapest answer first: a blank is fine from type '3' up, then a record for the stock
// line's item and this location is enough. What is left goes to the field's own list for type '0'
// and to the code table for the others. A blank on a type '0' item without a blank location record
// thus opens the list.
int ItemLocationCheck(CallbackCall& call) {
  if (call.form == nullptr || call.form->db == nullptr || call.text == nullptr) return 0;
  CQVData* db = call.form->db;
  const char type = ItemType(db);
  const bool blank = IsBlank(*call.text);
  if (blank && type >= '3') return 1;
  DATA4* stcrd = db->STCRD_data;
  if (stcrd != nullptr && LocationOnFile(db, f4ptr(d4fieldJ(stcrd, 1)), *call.text)) return 1;
  if (type < '1') {
    // Here the field's list is the code table's, so the typed value is checked against that same
    // source.
    if (Company().locationsFromCodeTable && call.desc != nullptr && call.desc->selectList == &LocationListX)
      return LocationCodeCheck(call);
    // A type '0' item whose field has no list simply fails with 0.
    return call.desc != nullptr && call.desc->selectList != nullptr ? call.desc->selectList(call) : 0;
  }
  return LocationCodeCheck(call);
}

namespace {
// Callers must have checked form, database and text. The type is passed in because STMAS may
// already be back on another record.
int LocationForItemType(CallbackCall& call, const std::string& item, char type) {
  const bool blank = IsBlank(*call.text);
  if (blank && type >= '3') return 1;
  if (LocationOnFile(call.form->db, item.c_str(), *call.text)) return 1;
  if (type < '1') return RunList(call, Locations("SOLOCSL"));
  // Sets, groups and services keep no location record: the code will do.
  std::string code = call.text->substr(0, 4);
  // The code is sought at its full width of four, so "A1" is padded with two blanks; the message
  // shows it trimmed.
  code.resize(4, ' ');
  if (SeekCodeEntry(call.form->db, "21", code.c_str()) == 0) return 1;
  ShowErrorBox(kMsgNotOnFile, TrimmedRight(code).c_str());
  return 0;
}
}  // namespace

int SalesLocationCheck(CallbackCall& call) {
  if (call.form == nullptr || call.form->db == nullptr || call.text == nullptr) return 0;
  CQVData* db = call.form->db;
  DATA4* lines = db->OESOIT_data;
  DATA4* stmas = db->STMAS_data;
  if (lines == nullptr) return 0;
  const char* item = f4ptr(d4fieldJ(lines, 7));  // field 6
  // STMAS may stand on another item, so its type counts only if the 20-character codes agree. When
  // they do, types from '1' up pass with any location.
  if (stmas != nullptr && std::memcmp(item, f4ptr(d4fieldJ(stmas, 1)), 20) == 0 && ItemType(db) >= '1') return 1;
  if (LocationOnFile(db, item, *call.text)) return 1;
  return ItemType(db) < '1' ? SalesLocationList(call) : LocationCodeCheck(call);
}

// Sales documents and their set picker: the location of the working line's
// item, checked as v_loccod checks a stock line, with the sales location
// list. The line is the table the field belongs to (the picker's working
// record holds the component), STCRD otherwise.
int SalesLineLocationCheck(CallbackCall& call) {
  if (call.form == nullptr || call.form->db == nullptr || call.text == nullptr) return 0;
  CQVData* db = call.form->db;
  // The field's own table decides which line is meant; a field from elsewhere falls back on the
  // stock card line.
  DATA4* line = call.field != nullptr ? f4data(call.field) : nullptr;
  FIELD4* itemField = nullptr;
  if (line != nullptr && line == db->OESOIT_data) itemField = d4fieldJ(line, 7);  // field 6
  else if (db->STCRD_data != nullptr) itemField = d4fieldJ(db->STCRD_data, 1);   // field 0
  DATA4* stmas = db->STMAS_data;
  if (itemField == nullptr || stmas == nullptr) return 0;
  // Copied because d4seek needs a terminated string and the field's characters run on into the
  // next field.
  const std::string item(f4ptr(itemField), 20);
  // The item's own record for its type; the table is left where it stood.
  if (std::memcmp(item.data(), f4ptr(d4fieldJ(stmas, 1)), 20) != 0) {
    // Tag and record are both saved, since the seek changes the order as well as the position.
    TAG4* tag = d4tagSelected(stmas);
    const long rec = d4recNo(stmas);
    d4tagSelect(stmas, d4tag(stmas, "STMAS1"));
    const bool found = d4seek(stmas, item.c_str()) == 0;
    // Must be read before d4go below, while STMAS still stands on the item found. An unknown item
    // counts as '0' and so needs a location record.
    const char type = found ? ItemType(db) : '0';
    d4tagSelect(stmas, tag);
    if (rec > 0) d4go(stmas, rec);
    return LocationForItemType(call, item, type);
  }
  return LocationForItemType(call, item, ItemType(db));
}

// Needs STMAS on the purchase line's item and returns 0 if it stands elsewhere. From type '3' up
// any text passes, not just a blank as in ItemLocationCheck.
int PurchaseLocationCheck(CallbackCall& call) {
  if (call.form == nullptr || call.form->db == nullptr || call.text == nullptr) return 0;
  CQVData* db = call.form->db;
  DATA4* lines = db->POPRIT_data;
  DATA4* stmas = db->STMAS_data;
  if (lines == nullptr || stmas == nullptr) return 0;
  const char* item = f4ptr(d4fieldJ(lines, 6));  // field 5
  if (std::memcmp(item, f4ptr(d4fieldJ(stmas, 1)), 20) != 0) return 0;
  const char type = ItemType(db);
  if (type >= '3') return 1;
  if (LocationOnFile(db, item, *call.text)) return 1;
  // Tests the same setting as PurchaseLocationList, so a list opened from here is the POLOCSL one
  // and never the code table's.
  return type < '1' && !Company().locationsFromCodeTable ? PurchaseLocationList(call) : LocationCodeCheck(call);
}

// ISRUN4 orders by type and prefix; SelectRunType and the others below keep the default ISRUN3.
int SelectRunTypeZR(CallbackCall& call) { return RunTypeList("ZR", "ISRUNCQ", call, "ISRUN4"); }
int SelectRunTypeZP(CallbackCall& call) { return RunTypeList("ZP", "ISRUNCQ", call, "ISRUN4"); }
int SelectRunType(const char* module, CallbackCall& call) { return RunTypeList(module, "ISRUNSL", call); }
int SelectRunTypeX(const char* module, CallbackCall& call) { return RunTypeList(module, "ISRUNSLX", call); }
int JournalBookList(CallbackCall& call) { return RunTypeList("GL", "ISRUNGL", call); }

int RunGlReportList(CallbackCall& call) {
  if (call.form == nullptr || call.form->db == nullptr) return 0;
  DATA4* glrep = UseGLREP(*call.form->db);
  if (glrep == nullptr) {
    error4set(&call.form->db->cb4, 0);
    return 0;
  }
  TAG4* before = d4tagSelected(glrep);
  d4tagSelect(glrep, d4tagDefault(glrep));
  ListRun run{"GLREPSL", 8, &UseGLREP, nullptr, nullptr, true};
  // Empty but not null, so RunList blanks any prefix on the first key and all reports are listed.
  run.prefix = "";
  const int result = RunList(call, run);
  d4tagSelect(glrep, before);
  return result;
}

int StandardNoteList(CallbackCall& call) {
  if (call.form == nullptr || call.form->db == nullptr || call.text == nullptr) return 0;
  DATA4* istab = UseISTAB(*call.form->db);
  if (istab == nullptr) {
    error4set(&call.form->db->cb4, 0);
    return 0;
  }
  TAG4* before = d4tagSelected(istab);
  std::string group = RemarkEditor().noteType;
  // Padding keeps types apart: "AB" with two blanks does not match a type "ABC". The string must
  // outlive RunList, because run.prefix points into it.
  group.resize(4, ' ');
  ListRun run{"ISNOTESL", 20, &UseISTAB, nullptr, nullptr, true};
  // The field receives the note's wording, not its code, so the dialog must not write to the text.
  run.takeText = false;
  run.prefix = group.c_str();
  int result = RunList(call, run);
  if (result == 1) {
    // The chosen note's text goes into the line.
    std::string text = f4str(d4field(istab, SessionLanguage() == 'E' ? "TYPDES2" : "TYPDES"));
    // A note without a second description falls back on the first one. Trailing blanks of the
    // fixed-width field are then removed.
    if (IsBlank(text)) text = f4str(d4field(istab, "TYPDES"));
    while (!text.empty() && text.back() == ' ') text.pop_back();
    *call.text = text;
    // Set only after a choice, so a cancelled list leaves both the line and this flag as they
    // were.
    RemarkEditor().notePicked = true;
  }
  d4tagSelect(istab, before);
  return result;
}

// The names under which forms refer to these callbacks; they must match the screen definitions
// exactly as written. The null pair marks the end and has to stay last. "istabsl" and "v_tab",
// which ByName asks for, are not among them.
const CallbackEntry kMasterListCallbacks[] = {
    {"apmassl", &SupplierList},
    {"apmasxsl", &SupplierListX},
    {"apmaszsl", &SupplierListKeepRecord},
    {"apmasslx", &SupplierListFirstKey},
    {"armassl", &CustomerList},
    {"armasxsl", &CustomerListX},
    {"armaszsl", &CustomerListKeepRecord},
    {"armasslx", &CustomerListFirstKey},
    {"bkmassl", &BankAccountList},
    {"bkmasxsl", &BankAccountListX},
    {"bkmasslx", &BankAccountListSecondKey},
    {"glaccsl", &LedgerAccountList},
    {"glaccxsl", &PostingAccountList},
    {"vgl_accnum", &LedgerAccountCheck},
    {"glacc_Add", &LedgerAccountAdd},
    {"stmassl", &StockItemList},
    {"stmasxsl", &StockItemListX},
    {"stmasxsl0", &StockItemListX0},
    {"stmasslx", &StockItemListOther},
    {"stmasslr", &StockItemListFirstKey},
    {"stlocsl", &LocationList},
    {"solocsl", &SalesLocationList},
    {"polocsl", &PurchaseLocationList},
    {"stlocslx", &LocationListX},
    {"v_loccod", &ItemLocationCheck},
    {"vso_loccod", &SalesLocationCheck},
    {"vpo_loccod", &PurchaseLocationCheck},
    {"isrungl_sl", &JournalBookList},
    {"isnotesl", &StandardNoteList},
    {"stmassl_only4", &IncomeItemList},
    {"stmassl_only5", &ExpenseItemList},
    {"stmassl_not4", &ItemListWithoutIncome},
    {nullptr, nullptr},
};

// Gives the remark editor its note list; call it before notes are to be picked.
void RegisterMasterLists() { SetNoteListHook(&StandardNoteList); }
