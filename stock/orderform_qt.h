// What the purchase-order and sales-order forms do alike: the callbacks of
// the order number and of the line grid's price, discount, amount and
// cancellation cells, the line events that go through the shared order
// routines, and the print stamps. Each form implements OrderForm and names
// what differs in its OrderFormNames.
#pragma once

#include <functional>
#include <string>

#include "data/runno.h"
#include "stock/orderdoc.h"

class CDataForm;
class CRwtReport;
struct CallbackCall;

// The names one side's form uses where the two differ.
struct OrderFormNames {
  // The sub-screen that asks a cancelled quantity's date and reason.
  const char* cancelScreen = "";
  int cancelDialog = 0;
  // The code table of the cancellation reasons.
  const char* cancelReasons = "";
  // The number field the print stamps and print check read.
  const char* numberField = "DOCNUM";
};

// The side of an order form the shared callbacks work through (beside its
// CDataForm base).
class OrderForm {
 public:
  virtual ~OrderForm() = default;
  virtual CDataForm& OrderDataForm() = 0;
  virtual OrderDoc& OrderDocument() = 0;
  virtual OrderSide OrderTables() = 0;
  virtual const OrderFormNames& OrderNames() const = 0;
  virtual const RunningNumberSettings& OrderSettings() const = 0;

  // The order's series current in ISRUN; false when it has no record.
  bool SeekSeries();
  // The approval level: the series' own, else the company's.
  int ApprovalLevel();
  // The series asks before approving an unprinted order.
  bool AsksBeforeApprovingUnprinted();
  // The settled approval right (the authorising user set), or 0.
  int ApproveRight(int event);
  // A cancelling command on the order shown: with the cancel right, in
  // deletion mode for its duration, the order locked, accepted for an edit,
  // question confirmed and the cancel right settled (the clerk the
  // authorising user unless a supervisor authorises), cancel(right) runs;
  // then browse mode and the order shown again.
  void RunOrderCancel(int question, const std::function<void(int right)>& cancel);
  // The order shown held for an edit of its lines: edit mode, the form's
  // own checks (flag 0: a user's command; otherwise already made), the
  // record locked. False, back in browse mode, when any of them refuses.
  bool HoldOrderForLines(int flag);
  // OnDelete of a cancelled order: the delete right settled, the order
  // stamped with the authorising user, its remarks gone; an authorised
  // deletion is logged. As OnDelete answers.
  int DeleteCancelledOrder();

  // The record at the printer, for its stamps afterwards.
  long printingRecord = 0;
};

// "v..._ponum" / "v..._sonum": the typed number of the series.
int CheckOrderNumber(CallbackCall& call);
// The order's date: unless exempt, a new order's date lies in an open
// period of book's checks, and a saved order's date can neither leave nor
// enter a closed one; a saved order's date changed from savedDate asks
// msgChanged.
int CheckOrderDate(CallbackCall& call, const std::string& savedDate, bool exempt, const char* book, int msgChanged);
// The header's discount text ("v..._disc", normalised) or a typed amount
// ("v..._calnet"), then the totals and the record shown again.
int CheckOrderDiscount(CallbackCall& call);
int TakeOrderAmount(CallbackCall& call);
// "v_unitpr" after the side's price keys: the price typed or picked (a
// price takes the line off free), then the line amount.
int TakeOrderLinePrice(CallbackCall& call);
// The price cell of a line may be entered: always while it has no price,
// else as the company's price-change rule says ('Y', 'N' or the lowest
// user level).
int OrderLinePriceEnterable(CallbackCall& call);
// A line's location loc (4, not blank): for an item of a stock kind one of
// its locations, for a set or a kind without stock ('1', '2') one of the
// location code table, anything for a service ('3' and above); else
// message 2. 1 or 0.
int CheckOrderLineLocation(CallbackCall& call, const std::string& loc);
// "vIT_disc".
int CheckOrderLineDiscount(CallbackCall& call);
// "v_netamt": a typed amount on a line without a price gives the price; a
// line left at zero asks whether it is free (4634).
int CheckOrderLineAmount(CallbackCall& call);
// "v_canceldat" once the cancelled quantity is in the line: none blanks the
// date and reason, else the date (the working date when blank) and reason
// are asked on the side's sub-screen.
int AskOrderCancelDate(CallbackCall& call);
// "v_canceltyp": a reason from the side's code table, or blank.
int CheckOrderCancelReason(CallbackCall& call);
// The line grid's edit and delete events.
int OrderLineBeforeEdit(CallbackCall& call);
int OrderLineEdit(CallbackCall& call);
int OrderLineDelete(CallbackCall& call);

// The print callbacks of an order form (owner): the order is held while it
// prints, refused when incomplete or over its limit; afterwards the stamps
// go on the order printed, whatever record the writer read on to.
int OrderBeforePrint(CRwtReport* report, void* owner);
void OrderAfterPrint(CRwtReport* report, void* owner);
