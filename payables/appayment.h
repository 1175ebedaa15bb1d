// The payment side of purchase documents: the documents a payment settles
// (picked in, taken out), its totals worked out from them, its posting and
// re-post, its cancellation; and the cheque lines of every paying document
// with the bank record each one creates or uses. Each routine works on the
// current APTRN record (the paying document) of a table set without a
// window and is one ledger save: all of it lands or none.
#pragma once

#include "forms/callbacks.h"

#include <string>
#include <vector>

#include "payables/apdockind.h"
#include "payables/apsnapshot.h"

struct CQVData;

constexpr int kMsgPaymentNotOnFile = 2;
constexpr int kMsgPaymentCancelled = 30;
constexpr int kMsgChequeZeroAmount = 1011;
constexpr int kMsgPaymentOverOpen = 4008;
constexpr int kMsgPaidChequeCleared = 4052;
constexpr int kMsgPaymentDiffers = 4066;
constexpr int kMsgNothingLeftToPay = 4111;
constexpr int kMsgPaymentAuditDiffers = 4238;
constexpr int kMsgVatNotOnPayment = 4241;
constexpr int kMsgAskRemoveMissingPaidCheque = 4301;
constexpr int kMsgChequeNumberUsed = 7009;
constexpr int kMsgPickedDocumentHeld = 8400;  // document number
constexpr int kPaymentVatMessage = 4512;

// What a payment's edit remembers besides the snapshot: message 4066 shown.
struct ApPaymentEdit {
  bool differenceShown = false;
};

// --- Documents settled by a payment -----------------------------------------

constexpr int kMsgPickNotNormal = 76;
constexpr int kMsgPickDatedAfterPayment = 4628;  // document number

// Whether the outstanding-document picker offers db's current APTRN
// record: never a payment, a deposit payment only outside audit mode and
// only without VAT ('0'), every other document.
bool ApDocumentOfferedForPayment(CQVData* db, bool auditMode);
// The documents the picker lists for a supplier, by due date: offered and
// still open. Walks the supplier's documents only.
std::vector<long> OpenApDocumentsOf(CQVData* db, const char* supplier, bool auditMode);
// Marking the current APTRN document for a payment due on paymentDue:
// refused with 76 unless its status is 'N'; dated after the payment, 4628
// warns. 1 may be marked, 0 not.
int CheckApDocumentMark(CQVData* db, const char* paymentDue);
// The VAT part of amount paid on the current document: none unless its VAT
// falls due on payment; its whole VAT for a full payment, else amount x
// rate / (100 + rate) (its VAT when it has no rate), to the satang.
double ApPaymentVatPart(CQVData* db, double amount);

struct ApPickedDocument {
  long rec = 0;       // its APTRN record
  double amount = 0;  // amount paid
  double vat = 0;     // VAT part (VAT due on payment)
  // What the VAT-on-payment sub-screen took: the supplier's invoice
  // number, the VAT date, period (first of the month) and late mark.
  std::string reference, vatDate, vatPeriod;
  char vatLate = ' ';
};
// The picked documents paid by the current payment, in the order picked:
// each is read again under its lock, its paid and open amounts moved, an
// APRCPIT item written; then the payment's totals. A document that cannot
// be had (8400 names it) or whose open amount is now below the amount
// picked (4008) refuses the whole confirmation: nothing changes. 1, or 0.
// The outstanding-document list of a supplier: "APRCPMKX" on APTRN's
// slip order (tag 12) when the supplier's first document there is on a
// billing slip, so billed documents come together by slip; else
// "APRCPMK" by due date (tag 9).
struct ApPaymentPickList {
  const char* lookup;
  const char* tag;
};
ApPaymentPickList ApPaymentPickListOf(CQVData* db, const std::string& supplier);
// A payment whose VAT falls due on it takes the last VAT date, period and
// late mark given (else its own date), and the last invoice number given.
// A deposit picked goes on file with the end of the payment's entry, which
// posts it.
int WritePickedApDocuments(CQVData* db, const std::vector<ApPickedDocument>& picks);
// vaprcpmk_vatdat: the typed VAT date stored; while the document has no
// VAT period, the date's month becomes it and the late mark is cleared.
int vaprcpmk_vatdat(CallbackCall& call);

// The payment settles documents and pays nothing for them: no cash,
// cheque, withholding or discount and no deposit applied. Left so, its
// documents would stand paid by a payment that paid no money.
bool ApPaymentPaysNothing(CQVData* db);

// Every document the payment settles given back its amount (open again as
// before it was picked), its item deleted, and the payment's settled
// totals cleared, in one save. 1, or 0 (message 2 for a document no longer
// on file, or one another user holds; nothing changed).
int GiveBackPaymentDocuments(CQVData* db);

// A payment that settles no document, has no payment line and no amount
// keeps no number: its header (and any voucher or remark) is deleted, in
// one save. 1 deleted, 0 kept (it holds something, or the save failed:
// shown).
int DropEmptyApPayment(CQVData* db);

// The payment settles documents, pays nothing and has no payment line: a
// program stopped after its pick and before its payments left it so.
bool ApPaymentStoppedAfterPick(CQVData* db);
// Such a payment finished as leaving it with its documents given back
// does: the documents open again and the payment, holding nothing then,
// dropped, in one save. 1 (the payment's record deleted), or 0 (nothing
// changed).
int GiveUpApPaymentStoppedAfterPick(CQVData* db);

// The paid document of the current APRCPIT item given back its amount
// (fully open again when its paid amount would fall below zero), the item
// deleted and the payment's documents total moved. 1; 0 when the document
// is missing (message 2) or could not be had (nothing changed).
int RemoveApPaymentItem(CQVData* db);

// The payment's documents total, VAT base, exempt part, VAT on payment and
// deposits from its items; status 'R' with 4066 (once per edit) while the
// total differs from the net. With posting, a payment whose amounts moved
// against old is posted (mode 2); the settlement dates follow and the
// payment is written. 1, or 0 (nothing changed).
int RecalcPaymentFromItems(CQVData* db, const ApDocSnapshot& old, bool posting, ApPaymentEdit* edit = nullptr);

// The payment's posting against old: mode 2 saves (balance by difference,
// or the old amount taken back under the old date and the new added under
// the new, then the re-post), mode 3 takes it all back. latestCleared: the
// latest date of its cleared cheques (8 characters) or null. A balance
// that cannot move fails the whole save: the payment is neither posted nor
// marked settled. 1, or 0.
int PostPayment(CQVData* db, const ApDocSnapshot& old, int mode, const char* latestCleared);

// The payment's voucher and its cheque vouchers written again, recomputed
// from its items first with recalculate. 1, or 0 (refused or failed).
int RepostPayment(CQVData* db, bool recalculate);

// The cheque lines of the document number, summed.
double ApChequeLinesTotal(CQVData* db, const std::string& number);

// The end of cheque entry on a payment: cheques and cleared cheques summed
// from its lines, the deposits its items apply (when it has items), the
// net, the posting and the settlement dates. 1, or 0.
int EndPaymentCheques(CQVData* db, const ApDocSnapshot& old);

// The cheque totals of the current paying document summed from its lines
// into its buffer, with its cash part (a payment: its net).
void SumApChequeLines(CQVData* db, ApDocKind kind);
// The end of cheque entry on a cash purchase, other expense or deposit:
// its cheque totals from its lines and the document posted against old
// (a payment: EndPaymentCheques). 1, or 0 (nothing changed).
int EndApChequeLines(CQVData* db, ApDocKind kind, const ApDocSnapshot& old);

// The payment has items, and the deposits they apply differ from the
// deposit it posted: a program stopped between picking and the end.
bool ApPaymentDepositsUnposted(CQVData* db);

// Cancels the current payment in one save: its paid documents open again,
// its cheque lines removed without vouchers, balance, voucher and VAT entry
// taken back, status 'C'. 1, or 0 (nothing changed).
int CancelApPayment(CQVData* db, const ApDocSnapshot& old);

// --- Cheque lines ----------------------------------------------------------

// The clearing account of a cheque number's type ("ZP"): a type with a
// bank code that is not kept as bank documents clears to its bank's
// account (4115 and blank when the bank is missing), any other to its own
// account. ISRUN stays where it was.
std::string ApChequeClearingAccount(CQVData* db, const std::string& chequeNumber);
// Whether the type's cheques are bank documents of their own ('Y' or 'T').
bool ApChequeTypeSeparate(CQVData* db, const std::string& chequeNumber);
// Whether a line of the type on a document of the kind is tax withheld
// rather than money paid: a payment's line whose type clears to the
// accrued withholding-tax link account. Its amount is the payment's TAX,
// posted by the payment's own voucher, and starts the certificate.
bool ApLineWithholds(CQVData* db, ApDocKind kind, const std::string& chequeNumber);

// The amount a new cheque line of the current document may still pay: a
// payment's documents total less its net, another kind's cash part; no
// more than what is unapplied of a cheque kept in the bank records.
double ApChequeAmountToPay(CQVData* db, ApDocKind kind, const std::string& chequeNumber);
// The paid-amount column's check: 1011 for zero, 4008 above the amount
// still to pay. 1 accepted, 0 refused (shown).
int CheckApChequeAmount(CQVData* db, ApDocKind kind, const std::string& chequeNumber, double amount);

// One cheque line of the current document. newCheque: a cheque of a
// separate type not yet on file, or the bank record of a type without
// separate cheques; its record is made from what the sub-screen left in
// BKTRN's buffer (cheque date, bank, branch, remark).
struct ApChequeLine {
  std::string number;  // type (2) + number (10)
  double amount = 0;
  bool newCheque = false;
};
// The line added in one save: the cheque record (and the supplier's cheque
// total for a new separate cheque), the cheque applied, the line's voucher
// and the APRCPCQ line; the document's cheque totals and amounts change in
// its buffer only (the end of its cheque lines posts and stores them). 1,
// or 0 (nothing changed, the document's buffer as before).
int AddApChequeLine(CQVData* db, ApDocKind kind, const ApChequeLine& line);

// The current APRCPCQ line's cheque applied (+1) or taken off (-1) the
// current document: unapplied amount, used-up flag, the record deleted once
// a payment made it and nothing is applied, the supplier's cheque total, the
// document's cheque totals. A cheque that cannot be locked, or a cleared
// one with the setting off (4052), is refused. 1, or 0.
int ApplyApChequeToBankRecord(CQVData* db, ApDocKind kind, int sign);

// The current APRCPCQ line removed in one save: the cheque taken off, the
// reversing voucher (unless withoutVoucher), the line deleted; the
// document's cheque totals in its buffer only. 1, or 0.
int RemoveApChequeLine(CQVData* db, ApDocKind kind, bool withoutVoucher);
