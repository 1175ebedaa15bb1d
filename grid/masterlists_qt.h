// The select lists of the master files (customers, suppliers, bank
// accounts, ledger accounts, stock items and locations, document types,
// ledger report layouts, standard notes) and the code checks that open them
// when a typed code is not on file.
#pragma once

#include <array>
#include <string>

#include "forms/callbacks.h"

// What a family of lists keeps for the whole run: all lists of a family
// share one window and one number of rows.
struct RememberedListState {
  int wholeTable = 0;
  int rows = 100;
  int rowHeight = 0;
  std::array<int, 4> rect{};
};
enum class ListFamily { Customer, Supplier, LedgerAccount, StockItem, Location };
RememberedListState& ListState(ListFamily family);
// Back to the start of a run (tests).
void ResetListStates();

// Select lists: 1 when a row was chosen and the text holds its key.
int CustomerList(CallbackCall& call);          // "armassl"
int CustomerListX(CallbackCall& call);         // "armasxsl"
int CustomerListKeepRecord(CallbackCall& call);  // "armaszsl"
int CustomerListFirstKey(CallbackCall& call);  // "armasslx"
int SupplierList(CallbackCall& call);          // "apmassl"
int SupplierListX(CallbackCall& call);         // "apmasxsl"
int SupplierListKeepRecord(CallbackCall& call);  // "apmaszsl"
int SupplierListFirstKey(CallbackCall& call);  // "apmasslx"
int BankAccountList(CallbackCall& call);       // "bkmassl"
int BankAccountListX(CallbackCall& call);      // "bkmasxsl"
int BankAccountListSecondKey(CallbackCall& call);  // "bkmasslx"
int LedgerAccountList(CallbackCall& call);     // "glaccsl"
int PostingAccountList(CallbackCall& call);    // "glaccxsl"
int StockItemList(CallbackCall& call);         // "stmassl"
int StockItemListX(CallbackCall& call);        // "stmasxsl"
int StockItemListX0(CallbackCall& call);       // "stmasxsl0"
int StockItemListOther(CallbackCall& call);    // "stmasslx"
int StockItemListFirstKey(CallbackCall& call); // "stmasslr"
int LocationList(CallbackCall& call);          // "stlocsl"
int SalesLocationList(CallbackCall& call);     // "solocsl"
int PurchaseLocationList(CallbackCall& call);  // "polocsl"
int LocationListX(CallbackCall& call);         // "stlocslx"
int JournalBookList(CallbackCall& call);       // "isrungl_sl"
int StandardNoteList(CallbackCall& call);      // "isnotesl"

// Validators.
int LedgerAccountCheck(CallbackCall& call);    // "vgl_accnum"
int ItemLocationCheck(CallbackCall& call);     // "v_loccod"
int SalesLocationCheck(CallbackCall& call);    // "vso_loccod" (sales orders)
int SalesLineLocationCheck(CallbackCall& call); // "vso_loccod" (sales documents)
int PurchaseLocationCheck(CallbackCall& call); // "vpo_loccod"

// "glacc_Add", the ledger-account list's Add event: its sub-screen belongs
// to the ledger, which installs it at start-up. Until then the list says
// the function is not available.
void SetLedgerAccountAddHook(ScreenCallback add);
int LedgerAccountAdd(CallbackCall& call);

// Routines module code calls directly (the select-list arguments).
int SelectPettyCashItem(CallbackCall& call);
int ShowLookupList(const char* lookupName, CallbackCall& call);
// A list of codes for a field: the lookup of lookupName on the table it
// names, the chosen row's code (width characters) written back into the
// field's text; it opens on the typed text, or at the top when startAtText
// is false. 1 when a row was chosen.
int ShowCodeList(const char* lookupName, int width, CallbackCall& call, bool startAtText = true);
int ShowStockCardAr(CallbackCall& call);
int ShowStockCardRe(CallbackCall& call);
int ShowStockCardAp(CallbackCall& call);
// The stock-card lines of one document (its number, 12) in a card list
// ("STCRDAR", "STCRDAP"): the list's own columns, keyed by the document
// instead of the item. Nothing is taken back; 1 when closed with OK.
int ShowDocumentCardLines(CallbackCall& call, const char* lookupName, const std::string& document);
int ShowStockCardPs(CallbackCall& call);
// The expense items ("STMASSL5") and the items without income items.
int ExpenseItemList(CallbackCall& call);        // "stmassl_only5"
int ItemListWithoutIncome(CallbackCall& call);  // "stmassl_not4"
int SelectRunTypeZR(CallbackCall& call);
int SelectRunTypeZP(CallbackCall& call);
int SelectRunType(const char* module, CallbackCall& call);
int SelectRunTypeX(const char* module, CallbackCall& call);
int RunGlReportList(CallbackCall& call);

// The record filter of the posting-account list.
int FilterPostingAccount(void* glacc);

// The lists and checks above by their screen names, for the global screen
// table; also installs the note list for the remark editor.
extern const CallbackEntry kMasterListCallbacks[];
void RegisterMasterLists();
