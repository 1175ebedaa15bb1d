// Record filters the receivables forms put on their tables (answers of the
// filter layer: 30 keep, 40 skip), and the open routines of the customer
// code change that need one.
#pragma once

struct CQVData;
struct DATA4;

// The bank record types of what a customer pays on a sales document: a
// cheque received, and any other payment (cash, transfer, tax withheld).
// The code change renames the customer's records of both.
constexpr const char kArChequeKind[] = "QR";
constexpr const char kArOtherPaymentKind[] = "bR";

// data is the filtered table.
int ArRemarkFilter(void* data);       // ARTRNRM: a record with a blank key is skipped
int ItemTypeNot5Filter(void* data);   // STMAS: expense items (type '5') skipped
int SalesMovementFilter(void* data);  // STCRD: movements '9', '2' and '=' kept
int CustomerChequeFilter(void* data);  // BKTRN: received payments ("QR", "bR") kept
int CustomerMoveFilter(void* data);    // STCRD: receivables lines ('9', '2', '<', blank) kept
// ARTRN of the credit-sales form: invoices brought forward (type '3' with
// " -1" as their line counter) belong to their own form and are skipped.
int BroughtForwardFilter(void* data);

// Open routines of the customer code change, by their registered names:
// BKTRN on its customer tag with CustomerChequeFilter, STCRD on its party
// tag with CustomerMoveFilter.
DATA4* OpenBktrnCustomerCheques(CQVData& db);
DATA4* OpenStcrdCustomerMoves(CQVData& db);
// Registers both with the code change (at start-up).
void RegisterReceivablesCodeChangeOpeners();
