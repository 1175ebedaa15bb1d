// The cells of a sales document's lines: item code, delivered quantity
// with its pricing and stock check, unit price with its pick keys, line
// amount, free-item flag and the price-edit checks. They work on the
// current STCRD line of the form's database object.
#pragma once

#include "forms/callbacks.h"
#include "receivables/arpost.h"
#include "stock/setpicker.h"

class FormScreen;

constexpr int kMsgNoPriceFound = 4079;
constexpr int kMsgStockWouldGoNegative = 4083;
constexpr int kMsgFreeItemNeedsZero = 4645;
constexpr int kMsgFreeItemClearsPrice = 4644;

// The line state of a document form (the quantity and factor at the start
// of the row's edit); installed by the form.
using ArPostingOfForm = ArPosting* (*)(FormScreen* form);
void SetArPostingOfForm(ArPostingOfForm of);

// A line's sub-screen over the form's current line: "GSQU" (dialog 2510,
// unit and factor of a delivered quantity) or "ARRETSTK" (2527, whether a
// returned line goes back into stock). 1 when ended with OK. The form's
// window layer installs it; unset, no sub-screen runs and the line goes on.
constexpr int kQuantitySubScreenDialog = 2510;
constexpr int kReturnStockSubScreenDialog = 2527;
using ArLineSubScreen = int (*)(FormScreen* form, const char* name, int dialog);
void SetArLineSubScreen(ArLineSubScreen run);

// The stock check of a delivered quantity: needed base units (quantity x
// factor less what the row held) against what is on hand, under the
// item's policy. 1 accepted, 0 refused. An accepted quantity warns of the
// back orders it eats into (4083) and of a reorder minimum it passes (4114).
int CheckDeliveredStock(CQVData* db, double needed, int quiet);

// v_stkcod, v_dlvqty, v_unitpr, v_netamt, vIT_free, fIT_unitpr, fso_unitpr,
// vOI_depcod.
extern const CallbackEntry kArLineCellCallbacks[];
int v_stkcod(CallbackCall& call);
int v_dlvqty(CallbackCall& call);
int v_unitpr(CallbackCall& call);
int v_netamt(CallbackCall& call);
int vIT_free(CallbackCall& call);
int vOI_depcod(CallbackCall& call);
int fIT_unitpr(CallbackCall& call);
int fso_unitpr(CallbackCall& call);
// The item list without expense items (type '5'), of the sales documents'
// and orders' lines.
int stmassl_not5(CallbackCall& call);
