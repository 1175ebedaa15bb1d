// Printing of the sales document forms: the kinds' print menus, the keys
// that stand for their forms, and the receipt / tax-invoice menu of
// receipts, with the print count, approval and re-print rules of the
// document type.
#include <string>

#include "base/textutil.h"
#include "receivables/ardocform_qt.h"
#include "receivables/arprint.h"

void CArDocForm::OnPrintCommand(int command) {
  command = ArPrintCommandFor(kind_, command);
  // A receipt prints as itself or as a receipt / tax invoice, each on forms
  // of its own.
  const bool receiptVat = command >= kCmdArReceiptVatFirst && command <= kCmdArReceiptVatLast;
  const DocPrintForms forms =
      receiptVat ? DocPrintForms{Trimmed("ARRCPV" + std::string(settings_.prefix, 2)), 3, &receiptVatForm_,
                                 kCmdArReceiptVatTestFormPrint}
                 : DocPrintForms{outputKey_, ArDocKindInfoOf(kind_).printForms, &printForm_, kCmdArTestFormPrint};
  PrintShownDocument(command, kArPrintCallbacks, forms);
  // The print's walk moved the customer file: the header names the
  // document's own customer again.
  ShowOwnCustomer();
  ShowRecord(0, 0);
}
