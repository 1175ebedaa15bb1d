// What the line pickers write into a sales document: lines of the referenced
// sales order delivered on a cash sale or invoice, and lines of the
// referenced invoice returned on a credit note, return or debit note. The
// picked entries come from the pickers' lists; each F5 is one ledger save.
#pragma once

#include <string>
#include <vector>

#include "receivables/arpost.h"

// One order line picked for delivery.
struct OrderLinePick {
  long lineRec = 0;  // its OESOIT record
  double qty = 0;
  double price = 0;
  std::string disc;      // discount text (10)
  std::string location;  // (4)
  bool free = false;
  std::string description;  // (50) as the pick entry holds it
};

// The order line lineRec of the order on which OESO stands delivered on the
// current document: a new card line (numbered, posted to the stock card),
// the order reference kept always (so that removing the line gives the
// quantity back), the back orders lowered and the order line's remaining
// quantity with them (not for a quotation without days). Inside the
// caller's save. 1 added; 0 refused (shown; the caller's save fails).
int AddInvoiceLineFromOrderLine(ArPosting& p, const OrderLinePick& pick, bool alternativeForm = false);

// Every picked order line added in one save, then the order's status. 1,
// or 0 with nothing added.
int WritePickedOrderLines(ArPosting& p, const std::vector<OrderLinePick>& picks, bool alternativeForm = false);

// One invoice line picked for return.
struct ReturnLinePick {
  long lineRec = 0;  // the invoice's STCRD record
  double qty = 0;
  double price = 0;
  double factor = 1;
  double amount = 0;
  bool backToStock = true;
  std::string location, unit, disc;
  bool free = false;
  char vatFlag = ' ';
  std::string description;  // (50) as the pick entry holds it
};

// Every picked invoice line written as a line of the current note or
// return: referencing invoice number + line number, the document's date,
// department, customer and salesman; a service item never goes back to
// stock. The card is costed when line entry ends. One save: 1, or 0 with
// nothing added.
int WritePickedReturnLines(ArPosting& p, const std::vector<ReturnLinePick>& picks);
