// Brought-forward invoices: credit sales entered with their amounts only
// (no lines, next-line number " -1") and what was received on them before
// the system was used. Each one moves its customer's balance and
// statistics and writes its sales VAT entry as it is added, changed or
// deleted. The routines work on the current ARTRN buffer of a table set.
#pragma once

#include <string>

#include "receivables/aramounts.h"

struct CQVData;

constexpr int kMsgBfReceived = 4051;        // a document with an amount received
constexpr int kMsgBfOtherCustomer = 4058;   // the document's customer is not the one locked
constexpr int kMsgBfInReceipts = 4081;      // the number is settled by a receipt
constexpr int kMsgBfDateChanged = 4609;
constexpr int kMsgBfCustomerMissing = 2;
constexpr int kMsgBfCancelled = 30;

constexpr int kBfAdd = 1;
constexpr int kBfEdit = 2;
constexpr int kBfDelete = 3;

// The document as it was when its edit began.
struct BfStored {
  double net = 0;
  double received = 0;
  std::string number;
  std::string date;
  std::string customer;
};
BfStored StoreBfDocument(CQVData& db);

// Discount, VAT, net, open amount and the settled flag of the current
// document from its amount, discount text, exempt part, deposit, VAT type
// and rate. work, when given, takes the part with and the part without VAT.
void CalcBfAmounts(CQVData* db, ArVatWork* work = nullptr);

// Whether the date (CCYYMMDD) lies before the first day of period 1.
bool BeforeFirstPeriod(const char* date);

// The edit check of the current document (mode 2 edit, 3 delete): a
// cancelled one only for deleting (30); while editing, its customer must be
// the one ARMAS stands on (4058); a normal edit of a document with an
// amount received is refused (4051); a correction edit needs the edit right
// at level 9, or an authorisation at level 9 (event 558). 1 passes.
int CheckBfDocumentEditable(CQVData* db, int mode, bool correction, int editRight, int userLevel);
constexpr int kLogBfCorrection = 558;

// Whether a receipt settles the document number (ARRCPIT tag 2).
bool BfDocumentInReceipts(CQVData& db, const std::string& number);

// The balance and statistics moves of mode (kBfAdd, kBfEdit, kBfDelete)
// and the document's sales VAT entry, inside the caller's save. ARMAS must
// stand, locked, on the document's customer; on an edit that moved the
// document, the stored customer's figures are taken back in the same save.
// 1 posted; 0 when anything was refused (the caller's save then fails).
int PostBfDocument(CQVData* db, int mode, const BfStored& stored);

// One save: the document appended, rewritten or deleted together with its
// posting (and, on a delete, its VAT entry and remarks); the customer is
// released after. 1 kept, 0 when everything was put back.
int SaveBfDocument(CQVData* db, int mode, const BfStored& stored);
