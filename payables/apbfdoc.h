// Supplier invoices brought forward: credit purchases (APTRN kind '3', next
// line " -1") with no lines and no voucher, entered with the part already
// paid. Their amounts, and their posting to the supplier's balance and
// period statistics with their purchase VAT entry. They work on the current
// APTRN record of a table set, without a window.
#pragma once

#include <string>

struct CQVData;

constexpr int kMsgBfPaidDocument = 4051;
constexpr int kMsgBfPaymentItems = 4081;
constexpr int kMsgBfDateChanged = 4609;
constexpr int kMsgBfOldSupplierMissing = 2;
constexpr int kBfVatText = 4510;
constexpr char kBfNextLine[] = " -1";

// The document as it was when its edit began.
struct BfSnapshot {
  std::string supplier;  // 10
  std::string date;      // 8
  std::string number;    // 12
  double net = 0;
  double paid = 0;
};

// Discount, totals, VAT, net and the open amount of the current brought-
// forward document, every figure at 2 decimals; a negative paid amount is
// kept; the settled mark and date follow the open amount.
void CalcBroughtForwardAmounts(CQVData* db);

// Whether date (CCYYMMDD) lies before the first period.
bool BeforeTheYear(const char* date);

// The document's balance postings, the status and its purchase VAT entry,
// all in one save (mode 1 add, 2 change against old, 3 delete). A document
// dated before the year adds its open amount to the brought-forward
// balance; one within the year adds its net to the period's credit
// purchases and its paid part to the period's payments. A change takes the
// old contribution back from the old supplier by the old date's rule and
// adds the new one by the new date's. APMAS stands on the document's
// supplier (locked by the caller, who lets it go once its own save ended)
// and is left there. 1 posted, 0 nothing changed.
int PostBroughtForwardDocument(CQVData* db, int mode, const BfSnapshot& old);

// A new document in the APTRN buffer appended with its posting in one
// save, under the append lock (let go on every path): a number on file is
// refused (LIB 1029). APMAS stands, locked, on the supplier. 1, or 0 with
// nothing written.
int AppendBroughtForwardDocument(CQVData* db);

// The window's save of the document in the APTRN buffer, each one save
// that lands whole or not at all: 1 appends it as AppendBroughtForwardDocument
// does; 2 works its amounts out again and rewrites it with its
// posting against old, stamped with the user
// who authorised the change; 3 takes its posting back and deletes it with
// its remarks. APMAS stands,
// locked, on the supplier, and stays locked for the caller. 1, or 0 with
// nothing written.
int SaveBroughtForwardDocument(CQVData* db, int mode, const BfSnapshot& old);

// Whether a payment item names the document number (12).
bool BfDocumentHasPayments(CQVData* db, const std::string& number);
