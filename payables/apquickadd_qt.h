// A supplier added or changed from a purchase document's supplier lists
// ("APMASSL", "APMASXSL") on the sub-screen "APMASADD.SCN".
#pragma once

#include "forms/callbacks.h"

constexpr int kSupplierAddDialog = 1533;
constexpr int kSupplierEditDialog = 1534;

int QuickAddSupplier(CallbackCall& call);   // "apmas_Add": 0 added, -1 not
int QuickEditSupplier(CallbackCall& call);  // "apmas_Edit": 0 written, -1 not
