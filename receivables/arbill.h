// Billing slips (ARBIL): a slip gathers a customer's open documents, which
// carry the slip's number in ARTRN BILREF while they are on it ("~" first
// while on none); and the collector's appointment dates written into slips.
// The routines work on the tables of a table set without a window.
#pragma once

#include <string>
#include <vector>

#include "forms/callbacks.h"

struct CQVData;

constexpr int kMsgNoBillableDocument = 4006;  // warning: the customer has nothing to bill
constexpr int kMsgNoBillWithoutAppointment = 4007;
constexpr int kMsgKeepBillCustomer = 4308;    // question: keep the customer of a slip with documents
// Documents or slips another user held, left as they were (their numbers).
constexpr int kMsgBillDocumentsHeld = 9840;
constexpr int kMsgBillsHeld = 9841;
constexpr int kMsgBillNotCancelled = 9842;

// Whether the current ARTRN record may go onto a slip
// (IsBillableTradeDocument) as a record filter of ARTRN (data: the table
// set).
int BillableDocumentFilter(void* data);
// Whether the customer has a document to bill (ARTRN tag 11, customer + "~").
// The tag and position of ARTRN are put back.
bool HasBillableDocument(CQVData& db, const std::string& customer);
// Whether any document carries the slip's number (ARTRN tag 4).
bool BillHasDocuments(CQVData& db, const std::string& billNumber);

// "fBI_noEdit": while the slip is edited its guarded fields may be entered
// only when its total is zero or below (at two decimals).
int BillFieldEnterable(CallbackCall& call);
// "vBI_Cuscod" after the shared customer check: a new slip, or a changed
// code, takes the customer's payment condition; a changed code must have a
// document to bill (else warning 4006 and refused), unless an existing slip
// that holds documents keeps it after question 4308.
int CheckBillCustomerCode(CallbackCall& call);

// What a document adds to a slip's total: its open amount for invoices and
// debit notes, less it for every other kind.
double BillShare(char recordType, double openAmount);

// Puts the documents of records (ARTRN record numbers, in that order) onto
// the current ARBIL slip and adds their share to its total; the slip is
// stamped and rewritten. A document another user holds, or one that is no
// longer billable, is skipped and its number put in skipped (with message
// kMsgBillDocumentsHeld when any was held). One save: 1 done, 0 put back.
int MakeBill(CQVData* db, const std::vector<long>& records, std::vector<std::string>* skipped = nullptr);

// The slip's total from the documents that carry its number (not rounded),
// status "N", rewritten. 1, or 0 when the write failed.
double SumBillDocuments(CQVData& db, const std::string& billNumber);
int RecalcBillTotal(CQVData* db);

// Takes the current ARTRN document off its slip ("~" and eleven blanks),
// stamps it and rewrites it with the slip, in one save. 1 done, 0 not.
int TakeDocumentOffBill(CQVData* db);

// Frees every document of the current slip. A document another user holds
// is skipped and named (kMsgBillNotCancelled); the slip turns "C" only when
// all were freed, otherwise it stays as it is and a second run finishes.
// The freed documents and the slip are one save. 1 cancelled, 0 not;
// held receives the numbers of the documents left on it.
int CancelBillDocuments(CQVData* db, std::vector<std::string>* held = nullptr);

// One chosen appointment: an ARBIL record and its date (CCYYMMDD).
struct BillAppointment {
  long record = 0;
  std::string date;
};
// Writes each date into its slip (ARBIL field 6) with the user stamp; a
// slip another user holds is skipped and named (kMsgBillsHeld). One save:
// the number of slips written, -1 when the save was put back.
int WriteAppointments(CQVData* db, const std::vector<BillAppointment>& chosen,
                      std::vector<std::string>* held = nullptr);
// Whether any slip still has no appointment date (ARBIL tag 2).
bool HasBillWithoutAppointment(CQVData& db);
