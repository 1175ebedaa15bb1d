// Rules of a sales document's header that need no window: the number a
// new document may take, the customer's tax ID on a VAT document, the
// deposit amount a document may apply, and the change calculator.
#pragma once

#include "receivables/ardockind.h"

struct CQVData;

constexpr int kMsgNumberTaken = 4;            // number
constexpr int kMsgNumberTakenBroughtForward = 4075;  // number
constexpr int kMsgTaxIdInvalid = 4314;        // customer code, tax ID
constexpr int kMsgTaxIdMissing = 4316;        // customer code
constexpr int kMsgCustomerFixed = 4037;
constexpr int kMsgReceiptBeforePeriods = 51;  // question
constexpr int kMsgCashBelowNet = 4150;        // net amount
constexpr int kMsgChangeTooLarge = 4151;      // received, net amount
constexpr int kMsgLeftOverRemoved = 563;      // activity log: document number
constexpr int kMsgDocumentCancelled = 30;
constexpr int kMsgDocumentApproved = 88;      // approval level
constexpr int kMsgNoteSettled = 4024;
constexpr int kMsgCreditSalePaid = 4051;
constexpr int kMsgCustomerMissing = 4058;     // customer code
constexpr int kMsgDepositUsed = 4085;
constexpr int kMsgNoOpenDocument = 4045;      // warning: the receipt's customer has nothing open
constexpr int kMsgReceiveDateEarly = 4232;    // the date is kept

// The largest change the cash calculator gives.
constexpr double kMaxChange = 1000.00;

// Whether number (12 characters) is free for the document on record rec of
// db's ARTRN (0 for one being added): another document holding it refuses
// it (4, or 4075 for a brought-forward one). A left-over record without a
// number part is deleted under its lock and logged; while another user
// holds it the number is refused (4). The table's position, tag and buffer
// are put back. 1 free, 0 refused.
int CheckDocumentNumberFree(CQVData* db, const char* number, long rec);

// The customer of a VAT document dated 1 January 2014 or later needs a
// valid tax ID (the company's VAT rate at least 0.01, VAT type above '0').
// 1 accepted; 0 with 4316 (blank, unless the company allows that) or 4314.
int CheckDocumentCustomerTaxId(const char* customerCode, const char* taxId, char vatType, const char* docDate);

// Whether the customer of a document being edited may change: not once it
// has lines (lineCounter not blank) or cheques received. 1, or 0 with 4037.
int CustomerChangeAllowed(const char* lineCounter, double chequesReceived);

// The cash calculator: received against net, compared at two decimals.
// 1 with the change (at most 1,000.00); 0 with 4150 (below the net) or
// 4151 (change too large).
int CheckCashReceived(double received, double net, double* change);

// Appends the header in db's ARTRN buffer under the append lock: a number
// of prefix + "**NEW** " takes the series' next running number (docType
// sought in ISRUN), passing over numbers on file; a typed number on file is
// refused (the duplicate-key message), and so are a customer not in its
// file and a date outside the open periods (before any number is drawn). linesFollow: the entry goes on into
// the lines (AppendTradeDocumentHeader). The append is one ledger save,
// which tells its failure. The append lock is let go either way. 1
// appended; -1 refused, nothing written (a number drawn stays in the buffer).
int AppendArDocumentHeader(CQVData* db, const char* docType, bool linesFollow = false);

// What a sales document found by its number holds that a referring
// document takes over (an invoice of a note, a deposit of a sale).
struct ArDocumentFound {
  long record = -1;
  char type = ' ';
  char status = ' ';
  char vatType = ' ';
  char date[9] = {};
  char customer[11] = {};
  char department[5] = {};
  char salesman[11] = {};
  char area[5] = {};
  char discount[11] = {};
  char billTo[11] = {};
  double branch = 0;
  double vatRate = 0, vatAmount = 0, total = 0, open = 0;
};
// The document of number (12) on ARTRN's number tag; the table's position,
// tag and buffer are put back. false when none.
bool FindArDocument(CQVData* db, const char* number, ArDocumentFound* found);

// Whether the customer (10) has any document on ARTRN's customer and due
// date tag, sought on the tag alone; the record stays.
bool CustomerHasDocuments(CQVData* db, const char* customer);
// Whether the customer has an open deposit ('0' + customer + 'N' on the
// second handle's third tag).
bool CustomerHasOpenDeposit(CQVData* db, const char* customer);

// The receive date of a receipt against its document date (CCYYMMDD): a
// date before it shows 4232 and is kept. Then the period check. 1 or 0.
int CheckReceiveDate(const char* received, const char* documentDate);

// The approval level of the document type (ISRUN APPROV_LEV on its first
// tag, type + prefix), else 0.
int ArDocTypeApprovalLevel(CQVData* db, const char* docType, const char* prefix);

// Whether the current document of kind may be edited (mode 2) or cancelled
// and deleted (mode 3) as far as its own record says: not once cancelled
// (30, mode 2), nor once paid (credit sale 4051, deposit 4085, a note
// settled by code '2' 4024), nor once approved under an approval level (88).
// 1 or 0 after its message.
// pageEdit: only a side page of the document changes, so what it was paid
// does not bar the edit.
int CheckArDocumentEditable(CQVData* db, int kind, int mode, int approvalLevel, bool pageEdit = false);

// The period rule of a document being edited (mode 2) or cancelled and
// deleted (mode 3), on its date (field 3). Receipts: outside an open period
// an edit goes on only for a receipt due before period 1 with nothing
// received; a cancellation only for a receipt dated before period 1, after
// question 51. Other kinds: an open period (its message otherwise). 1 or 0.
int CheckArDocumentPeriod(CQVData* db, int kind, int mode);

// A note holds the invoice it names (its reference number) while it is
// edited: the invoice record locked on ARTRN, its record number answered.
// -1 when it names none, is missing or held elsewhere; a note settled
// against it (code '1') then says so (4018). The table stays on the note.
long HoldNoteInvoice(CQVData* db);

// The document's values as an edit starts, against which its save works.
void TakeArDocSnapshot(CQVData* db, int kind, ArDocSnapshot* snapshot);
