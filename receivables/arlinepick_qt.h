// The line pickers of the sales documents: the lines of the referenced
// invoice returned on a credit note, return or debit note, and the lines of
// the referenced sales order delivered on a cash sale or credit sale, line
// by line or the whole order at once. Each picks in a multi-select list,
// asks a picked line's values on its sub-screen, writes every picked line
// in one save and posts the document.
#pragma once

#include "forms/callbacks.h"

class CArDocForm;

constexpr int kCmdArPickOrderLines = 42501;    // cash and credit sales
constexpr int kCmdArPickInvoiceLines = 42508;  // notes
constexpr int kCmdArPickAfterAdd = 42505;      // receipts: outstanding documents
constexpr int kCmdArPickKey = 53585;           // F6: the kind's picker

constexpr int kMsgOrderCancelled = 4040;
constexpr int kMsgAboveRemaining = 4011;
constexpr int kMsgOrderLineShort = 4038;
constexpr int kMsgWholeOrderShort = 4088;
constexpr int kMsgStockShort = 605;
constexpr int kMsgOrderLineBelowReorder = 4124;  // warning
constexpr int kMsgWholeOrderBelowReorder = 4125;  // warning, after the line is added

// The pickers on the document the form shows, in browse mode: 1 when lines
// were written and the document posted, 0 when nothing was.
int PickInvoiceLinesIntoReturn(CArDocForm& form);
int PickOrderLinesIntoInvoice(CArDocForm& form);
// The kind's picker for the command (42501, 42508, 42505, or F6 in browse
// mode on a sale or note). True when the command was the form's.
bool RunArPickerCommand(CArDocForm& form, int command);

// vivcmk_remqty: the quantity to deliver of an order line, at most its
// remaining quantity (a quotation without days excepted), not zero, and
// within the stock on hand as the item's shortage rule allows.
int vivcmk_remqty(CallbackCall& call);
// vivcmk_free: as varretmk_free on the order line.
int vivcmk_free(CallbackCall& call);
