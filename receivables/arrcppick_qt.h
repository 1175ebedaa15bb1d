// The outstanding-documents picker of a receipt: the customer's open
// invoices, notes and deposits in a multi-select list, the amount settled
// on each asked as it is picked, and every picked one written into the
// receipt in one save.
#pragma once

#include "forms/callbacks.h"

class CArDocForm;

// The picker on the receipt the form shows. 1 when documents were written,
// 0 when nothing was, -1 without the right.
int PickOutstandingDocuments(CArDocForm& form);

// rcpit_BeforeAdd: the picker instead of a typed line; always 0.
int ArReceiptLineBeforeAdd(CallbackCall& call);
// varrcpmk_calvat: the amount checked against the row's maximum, then the
// VAT part due on payment worked out from it.
int varrcpmk_calvat(CallbackCall& call);
