// What the purchase-order and sales-order forms do alike: the callbacks of
// the order number and of the line grid's price, discount, amount and
// cancellation cells, the line events that go through the shared order
// routines, and the print stamps. Each form implements OrderForm and names
// what differs in its OrderFormNames.
#pragma once

#include <deque>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "data/runno.h"
#include "forms/callbacks.h"
#include "stock/orderdoc.h"

class CDataForm;
class CRwtReport;
class QPushButton;

// The names one side's form uses where the two differ.
struct OrderFormNames {
  // The sub-screen that asks a cancelled quantity's date and reason.
  const char* cancelScreen = "";
  int cancelDialog = 0;
  // The code table of the cancellation reasons.
  const char* cancelReasons = "";
  // The number field the print stamps and print check read, and the tag
  // of the numbers a new order's number must be free in.
  const char* numberField = "DOCNUM";
  const char* numberTag = "";
  // The order's date and party code; the party table (its code field named
  // as the order's) by its code tag.
  const char* dateField = "";
  const char* partyField = "";
  const char* partyTable = "";
  const char* partyTag = "";
  // The party an order is billed to, the party fields shown beside it
  // (name and three lines, into the parameter record's fields 68, 69, 70
  // and 67) and the text shown for a code not on file.
  const char* billField = "";
  const char* billShown[4] = {};
  const char* billNotFound = "";
  // The order's party is not on file (party, number).
  int msgPartyMissing = 0;
  // Approve an order not yet printed?
  int msgApproveUnprinted = 0;
  // Auto Adjust: an order dated before the first period; the question; the
  // event an authorised adjustment logs.
  int msgBeforeFirstPeriod = 0;
  int msgAskAutoAdjust = 0;
  int logAutoAdjust = 0;
  // The screen's section of the order lines' grid.
  const char* linesSection = "";
  // The Auto Adjust button's object name; none where the form has no such
  // button. It is enabled with the header, and where adjustAtRestOnly only
  // on a record shown at rest.
  const char* adjustButton = nullptr;
  bool adjustAtRestOnly = false;
  // While the header is read-only its tab pages from this one on are shut.
  int firstShutPage = 1;
  // Lines that carry their own date ("Y" in the header's switch field; none
  // named: they never do): the line's date field, blank taking the
  // header's field of the same name, asked on the sub-screen.
  const char* lineDateSwitch = nullptr;
  const char* lineDateField = "";
  const char* lineDateScreen = "";
  int lineDateDialog = 0;
  // What the side's screens call the callbacks both forms share: the
  // header's number, discount and typed amount checks and the line price
  // cell's entry check. The bill-to party's are "v_" and "w_" before the
  // bill field's name, the line grid's events the lines section's name,
  // "_" and the event.
  const char* numberCallback = "";
  const char* discountCallback = "";
  const char* amountCallback = "";
  const char* priceEnterableCallback = "";
};

// An order form's callback table: the callbacks both order forms share,
// under the names the side gives them, then the side's own entries.
class OrderCallbackTable {
 public:
  OrderCallbackTable(const OrderFormNames& names, std::initializer_list<CallbackEntry> own);
  // The entries point into the table's own names: it stays where it is made.
  OrderCallbackTable(const OrderCallbackTable&) = delete;
  OrderCallbackTable& operator=(const OrderCallbackTable&) = delete;
  const CallbackEntry* Entries() const { return entries_.data(); }

 private:
  // A deque: the names stay put as more are added.
  std::deque<std::string> names_;
  std::vector<CallbackEntry> entries_;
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
  // The side's own steps: the order's snapshot as its edit begins, a new
  // line started and the lines left (the order worked out and written),
  // the Auto Adjust and remark commands.
  virtual void TakeOrderSnapshot() = 0;
  virtual int StartOrderLine() = 0;
  virtual void EndOrderLines() = 0;
  virtual void AutoAdjustCommand() = 0;
  virtual void RemarkCommand() = 0;

  // The order lines' grid, -1 when the screen has none.
  int LinesGrid() const;
  // Every header field editable (1) or read-only (0), the tab pages and the
  // Auto Adjust button with them.
  void SetOrderHeaderEditable(int on);
  // The Auto Adjust button where the side's names give one, titled by the
  // second line of the text resource, at three quarters of the width at
  // the top; PlaceAutoAdjustButton keeps it there as the form is resized.
  void AddAutoAdjustButton(int textResource);
  void PlaceAutoAdjustButton();
  // BeforeEdit: the order editable (OrderEditable), its snapshot taken and
  // the lines' grid the one to go on to. 1, else 0.
  int BeginOrderEdit(bool exemptFromPeriods);
  // The start of BeforeAdd: the tab pages after the first shut and a blank
  // header of record kind kind, its number the series' prefix, in the
  // series' department, dated (and its lines due) on the working date.
  void BlankNewOrder(char kind);
  // The end of BeforeAdd: the series' VAT defaults on the new order, its
  // status open, no authorising user and the lines' grid the one to go on
  // to.
  void StartNewOrder();
  // OnAdd: the new order stamped and appended under a free number of its
  // series; its snapshot taken and the header read-only while the save
  // goes on into a grid. Refused (the typed header shown again for another
  // try) when the append fails. As OnAdd answers.
  int AddNewOrder();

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
  // BeforeEdit of the order shown, read afresh: refused (the order shown
  // again) when its date leaves the open periods (unless exempt), when it
  // is cancelled (30; a cancel goes on), when its party is not on file (the
  // side's message, not while a cancel runs), or when the series approves
  // and it is approved (88). True when it may be edited.
  bool OrderEditable(bool exemptFromPeriods);
  // Approve (approve) or withdraw the approval of the order shown: its date
  // in an open period; approving needs an open order ('N' or 'M', else 76),
  // the question on an unprinted order where the series asks it, the
  // approve right (565) and the confirmation; withdrawing, the approved
  // order's confirmation and the right (568). write(right) writes it; the
  // order is shown again.
  void RunApproveCommand(bool approve, const std::function<void(int right)>& write);
  // Auto Adjust On Order: not for an order dated before the first period;
  // the order locked and accepted for an edit, the question confirmed, the
  // edit right at level 5 or an authorisation (logged with the side's
  // event); then adjust() runs and the order is shown again.
  void RunAutoAdjust(const std::function<void()>& adjust);

  // The record at the printer, for its stamps afterwards.
  long printingRecord = 0;
  QPushButton* adjustButton = nullptr;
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
// The order's party typed ("vPO_Supcod", "vSO_cuscod", after the side's
// own checks): on a saved order a party other than savedParty is refused
// while the order has lines (4037); a blank one is taken as it is. Else
// takeTerms(code) copies the party's terms onto the order, the side's way,
// and checks its tax ID (false refuses); then the order takes the code and
// is shown again.
int TakeOrderParty(CallbackCall& call, const std::string& savedParty,
                   const std::function<bool(const std::string& code)>& takeTerms);
// "v_billto" / "v_billbe": a blank code takes the order's own party's
// branch number; another must be on file (message 2) and its tax ID valid
// for the order's VAT and date, and gives its branch number. The party
// table is put back where the order's relation stands it.
int CheckOrderBillParty(CallbackCall& call);
// "w_billto" / "w_billbe": the billed party's name and address beside the
// code.
int ShowOrderBillParty(CallbackCall& call);
// "gf_noEdit": a line of an order whose lines carry their own dates asks
// its date (blank: the order's); then the global table's "br_noEdit".
int AskOrderLineDate(CallbackCall& call);
// The line grid's events: a line started, F7 the remarks, Esc the lines
// left and the header editable again, the order shown.
int OrderLineBeforeAdd(CallbackCall& call);
int OrderLineHotKey(CallbackCall& call);
int OrderLinesEsc(CallbackCall& call);
// The line grid's edit and delete events.
int OrderLineBeforeEdit(CallbackCall& call);
int OrderLineEdit(CallbackCall& call);
int OrderLineDelete(CallbackCall& call);

// The print run's record filter of an order form (owner): only the orders
// of the form's series (their number begins with its prefix).
int KeepSeriesOrders(void* owner);
// The print callbacks of an order form (owner): the order is held while it
// prints, refused when incomplete or over its limit; afterwards the stamps
// go on the order printed, whatever record the writer read on to.
int OrderBeforePrint(CRwtReport* report, void* owner);
void OrderAfterPrint(CRwtReport* report, void* owner);
