// The cells of a purchase document's lines: the item code with its
// description, unit and last purchase price, the department of an expense
// line, the received and returned quantities, the unit price with its pick
// keys, the line amount and the free-item flag. They work on the current
// STCRD line and APTRN header of the form's database object, without a
// window.
#pragma once

#include <string>

#include "forms/callbacks.h"

class FormScreen;

constexpr int kMsgLastPurchasePrice = 4108;   // the item's last purchase date
constexpr int kMsgOrderLinePriceMissing = 4120;
constexpr int kMsgAccountTakesNoDepartment = 1034;
constexpr int kMsgAccountSetWithoutAccount = 4217;
constexpr int kMsgIncomeItemRefused = 4252;
constexpr int kMsgSetItemChosen = 4623;
constexpr int kMsgLotItemWithoutReceiving = 4641;
constexpr int kMsgLotItemNotReceived = 4658;  // warning
constexpr int kPurchaseQuantityDialog = 1510;     // GPQU.G: unit and factor of the quantity
constexpr int kPurchaseReturnStockDialog = 1528;  // APRETSTK.G: the goods of a returned line

// Runs a line's sub-screen on the form; 1 when it was confirmed. The
// document window installs it; without one a line goes on as if confirmed.
using ApLineSubScreen = int (*)(FormScreen* form, const char* name, int dialog);
void SetApLineSubScreen(ApLineSubScreen run);
// The item of the received line the receipt picker is asking about.
void SetReturnPickReceivedItem(const std::string& item);

// v_stkcod, vGR_stkcod, vadvit_stkdes, vOE_depcod, v_rcvqty, v_retqty,
// fpo_unitpr, v_unitpr, vIT_free and v_netamt of the purchase forms.
extern const CallbackEntry kApLineCellCallbacks[];
namespace apcell {
int ItemCode(CallbackCall& call);           // v_stkcod
int NoteItemCode(CallbackCall& call);       // vGR_stkcod
int DepositLineText(CallbackCall& call);    // vadvit_stkdes
int ExpenseDepartment(CallbackCall& call);  // vOE_depcod
int ReceivedQuantity(CallbackCall& call);   // v_rcvqty
int ReturnedQuantity(CallbackCall& call);   // v_retqty
int OrderPriceEntry(CallbackCall& call);    // fpo_unitpr
int UnitPrice(CallbackCall& call);          // v_unitpr
int FreeFlag(CallbackCall& call);           // vIT_free
int LineAmount(CallbackCall& call);         // v_netamt
// The receipt picker's sub-screen. vapretmk_stkcod: the item a received
// line goes back under, found through the field's list, its account set
// checked; a lot-costed item other than the one received is warned of
// (4658); an item without stock (type '3' on) loses its location.
// vapretmk_qty: a zero quantity clears the price; the amounts follow.
int ReturnPickItem(CallbackCall& call);      // vapretmk_stkcod
int ReturnPickQuantity(CallbackCall& call);  // vapretmk_qty
}  // namespace apcell
// The same functions by name, for the tests.
ScreenCallback ApLineCell(const char* name);
