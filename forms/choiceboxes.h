// The fixed choice boxes of a few decision points (VAT basis, a zero price,
// how a note is settled, how a cheque is cancelled, a record met during a
// merge): the same buttons in the same order everywhere.
//
// Each box answers the number given beside its buttons, 0 when closed
// without one (Esc, closing the window). The text (IS message N unless said
// otherwise) is shown as it stands: no printf arguments are filled in.
#pragma once

int AskVatBasis(int n);            // 1 acquisition basis, 2 cash basis
int AskCodeConflict(int n);        // 1 re-select, 2 continue old code, 3 new code replaces
int AskManualEntry(int n);         // 1 no (manual entry), 2 yes
int AskStockInfoOrPrices(int n);   // 1 stock information, 2 option price list
int AskZeroPriceLine(int defaultChoice);  // message 4634: 1 re-entry, 2 free item, 3 no
int AskPrintOrTest(int testFlag);  // message 668: 1 OK, 2 cancel, 3 test one page (with the flag)
int AskContinueOrReenter(int n);   // 2 re-entry, 1 continue
int AskCreditNoteRefund(int n);    // 3 cash refund, 2 deduct when paid
int AskAdvanceReceipt(int n);      // 3 cash receive, 2 apply when the customer pays
int AskDebitNoteReceipt(int n);    // 3 cash receive, 2 apply when payment
int AskAdvancePayment(int n);      // 3 cash payment, 2 for future payment
int AskChequeCancel(int n);        // 1 void, 2 return, 3 cancel operation
int AskReplaceRecord(int defaultChoice, const char* text);  // 1 reject ... 5 cancel
int AskReplaceLinkFile(int n);     // 1 replace (old link file kept), 0 cancel
int AskOverwriteOrKeep(int n);     // 1 overwrite, 2 let it be

// Button ids of the boxes (also the string ids of their captions).
constexpr int kButtonTestPrint = 28456;
