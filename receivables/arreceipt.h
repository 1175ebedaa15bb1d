// The receipt: its totals worked out from the documents it settles, its
// posting (customer balance, voucher, VAT on payment, settlement date), the
// re-post, the documents picked into it and taken out of it, and its
// cancellation. Each routine works on the current ARTRN record (the
// receipt) of a table set and is one ledger save: all of it lands or none.
#pragma once

#include <string>
#include <vector>

#include "receivables/arpost.h"

constexpr int kMsgReceiptDiffers = 4025;
constexpr int kMsgReceiptAuditDiffers = 4238;
constexpr int kMsgVatPartWithoutPaymentBasis = 4240;
constexpr int kMsgPickedDocumentsInUse = 8300;

// What a receipt's edit remembers besides the image: message 4025 shown.
struct ArReceiptEdit {
  bool differenceShown = false;
};

// The receipt's settled total, VAT base and exempt part, VAT on payment,
// deposits applied and match status from its ARRCPIT lines; interactive:
// message 4025 once per edit and a new posting when the amounts moved
// against the image. The settlement dates follow and the receipt is
// written. 1, or 0 when a write or posting failed.
int RecalcReceiptFromLines(ArPosting& p, bool interactive, ArReceiptEdit* edit = nullptr);

// mode 2 save, 3 cancel. latestClearing: the latest clearing date of the
// receipt's cheques (8 characters) or null. 0 when the customer balance
// failed (nothing posted, the receipt not marked settled), else 1.
int PostReceipt(ArPosting& p, int mode, const char* latestClearing);

// The receipt's vouchers written again (recalculated from its lines
// first with recalculate). 1, or 0 when refused or failed.
int RepostReceipt(ArPosting& p, bool recalculate);

// The settled document of the current ARRCPIT line given back its amount
// (reset to fully open when its paid amount would fall below zero), the
// line deleted and the receipt's totals moved. 1; 0 when the document is
// missing (message 2) or could not be had.
int RemoveSettledDocumentFromReceipt(ArPosting& p);

// The receipt settles documents and receives nothing for them: no cash,
// cheque, withholding or discount and no deposit applied. Left so, its
// documents would stand paid by a receipt that took no money.
bool ArReceiptReceivesNothing(CQVData* db);

// Every document the receipt settles given back its amount (open again as
// before it was picked), its line deleted, and the receipt's settled
// totals cleared, in one save. 1, or 0 (message 2 for a document no longer
// on file, or one another user holds; nothing changed).
int GiveBackReceiptDocuments(ArPosting& p);

// A receipt that settles no document, has no payment line and no amount
// keeps no number: its header (and any voucher or remark) is deleted, in
// one save. 1 deleted, 0 kept (it holds something, or the save failed:
// shown).
int DropEmptyArReceipt(ArPosting& p);

// The receipt settles documents, receives nothing and has no payment line:
// a program stopped after its pick and before its payments left it so.
bool ArReceiptStoppedAfterPick(CQVData* db);
// Such a receipt finished as leaving it with its documents given back
// does: the documents open again and the receipt, holding nothing then,
// dropped, in one save. 1 (the receipt's record deleted), or 0 (nothing
// changed).
int GiveUpArReceiptStoppedAfterPick(ArPosting& p);

// One document picked into the receipt.
struct PickedDocument {
  long rec = 0;       // its ARTRN record
  double amount = 0;  // amount settled
  double vat = 0;     // VAT part (VAT due on payment)
};
// The picked documents settled by the receipt, in the order picked: each
// one's paid and open amounts, a receipt line for it, and the receipt's
// totals (but the deposit applied, which the end of its entry posts);
// salesman (10) becomes the receipt's. A document another user
// holds, or whose open amount another user lowered below the amount picked,
// is passed over and its number added to skipped. 1, or 0 when a
// write failed (nothing changed).
int WritePickedDocuments(ArPosting& p, const std::vector<PickedDocument>& picks, const char* salesman,
                         std::vector<std::string>* skipped);

// The payment lines of the document number, summed.
double ArPaymentLinesTotal(CQVData* db, const std::string& number);

// The end of payment entry on a receipt: cheques received and cleared from
// its payment lines, the deposits its lines apply (when it has lines), the
// settled amount and the posting. 1, or 0.
int EndReceiptPayments(ArPosting& p);

// The receipt has lines, and the deposits they apply differ from the
// deposit it posted: a program stopped between picking and the end.
bool ArReceiptDepositsUnposted(CQVData* db);

// Cancels the receipt in one save: its settled documents given back, its
// payment lines removed without vouchers, the balance, voucher and VAT
// entry taken back, status 'C'. 1, or 0 (nothing changed).
int CancelReceipt(ArPosting& p);

// The VAT part of amount settled on the document in ARTRN's buffer: with
// VAT on payment (field 48 '2'), part of its net at a positive rate gives
// amount x rate / (rate + 100) for VAT types '1' and '2' (else its VAT
// amount), all of it or a zero rate its VAT amount; otherwise 0. 2 decimals.
double ArPickedVatPart(CQVData* db, double amount);
