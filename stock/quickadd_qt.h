// The Add and Edit events of the item and ship-to select lists: a new or
// changed stock item or ship-to address on its sub-screen, without leaving
// the document. The sales, order, stock and purchase forms bind them.
#pragma once

#include "forms/callbacks.h"

constexpr int kStockItemAddDialog = 4922;
constexpr int kStockItemEditDialog = 4923;
constexpr int kShipToAddDialog = 2536;
constexpr int kShipToEditDialog = 2541;

// Each answers 0 when the record was added or changed, -1 when not (the
// sub-screen cancelled, the item refused or not written).
int QuickAddStockItem(CallbackCall& call);   // "stmas_Add"
int QuickEditStockItem(CallbackCall& call);  // "stmas_Edit"
int QuickAddShipTo(CallbackCall& call);      // "arship_Add"
int QuickEditShipTo(CallbackCall& call);     // "arship_Edit"

// The ship-to quick-add for the customer code given (10 characters); the
// purchase forms give their own.
int QuickAddShipToFor(CallbackCall& call, const char* customer);

// "stmas_Add", "stmas_Edit", "arship_Add", "arship_Edit".
extern const CallbackEntry kStockQuickAddCallbacks[];
// The checks of the sub-screens: "ARSHIPAD.SCN" has these, "STMASADD.SCN"
// the item screens' own (kStockItemCallbacks).
extern const CallbackEntry kShipToQuickAddScreenCallbacks[];
