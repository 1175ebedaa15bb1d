// The Add and Edit events of the customer and salesman select lists: a new
// or changed customer or salesman on its sub-screen, without leaving the
// document. The sales documents, the orders and the customer file bind them.
#pragma once

#include "forms/callbacks.h"

constexpr int kCustomerAddDialog = 2534;
constexpr int kCustomerEditDialog = 2535;
constexpr int kSalesmanAddDialog = 2012;
constexpr int kSalesmanEditDialog = 2013;

// Each answers 0 when the record was added or changed, -1 when not.
int QuickAddCustomer(CallbackCall& call);   // "armas_Add"
int QuickEditCustomer(CallbackCall& call);  // "armas_Edit"
int QuickAddSalesman(CallbackCall& call);   // "oeslm_Add"
int QuickEditSalesman(CallbackCall& call);  // "oeslm_Edit"

// "armas_Add", "armas_Edit", "oeslm_Add", "oeslm_Edit".
extern const CallbackEntry kArQuickAddCallbacks[];
// The checks of "ARMASADD.SCN": the new code, the customer type and the
// credit line, whose change needs the level its amount asks.
extern const CallbackEntry kCustomerQuickAddScreenCallbacks[];
