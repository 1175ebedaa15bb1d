// The posting of a purchase document as part of its save: the supplier's
// balance and statistics, the journal voucher by the difference from what
// the document held when its edit began, the purchase VAT entry, the
// document record itself, its stock lines and its cheque lines. Each save
// runs in one ledger save: all of it lands or none.
#pragma once

#include <string>

#include "payables/apdockind.h"
#include "payables/apsnapshot.h"

struct CQVData;

constexpr int kMsgStockAskAuthorisation = 4092;  // item, location
constexpr int kMsgSetShortage = 4118;            // item, location, document
constexpr int kMsgChequeBankMissing = 4115;      // bank code, cheque number
constexpr int kMsgVoucherUnbalanced = 8501;      // document, debit, credit

// APMAS on the current document's supplier: false when it has none on file.
bool SeekDocumentSupplier(CQVData* db);
// Moves the supplier's figures (UpdateApBalance) from oldAmount on oldDate
// to newAmount on newDate: one difference when the date stayed, else the
// old amount taken back under its own date. Nothing for no change.
bool MoveSupplierBalance(CQVData* db, int group, int sign, double oldAmount, const std::string& oldDate,
                         double newAmount, const std::string& newDate);

// Posting modes.
constexpr int kApPostSave = 2;
constexpr int kApPostCancel = 3;

// Posts db's current APTRN document of kind 0 to 3 (cash and credit
// purchases, other expenses, deposits) against old, the values remembered
// when its edit began (a blank snapshot for a new document): the VAT class,
// the supplier's balance (kinds 0 and 1; a changed date takes the old
// amount back under the old date), the voucher by difference (deleted for a
// document without lines), the status, the VAT entry and the record
// itself, in one ledger save; an unbalanced voucher refuses the save. APMAS
// need not be positioned. 1 posted; 0 nothing changed (one message shown).
// The caller's snapshot moves on only after a 1 (and its own commit).
int PostPurchaseDocument(CQVData* db, ApDocKind kind, const ApDocSnapshot& old, int mode);

// The document's posting written again from what it holds (re-post,
// 53519): the VAT class decided again (purchases), the value spread anew
// over every line, the VAT entry, the voucher deleted and written whole
// (stock side and cheque lines included), the record, in one ledger save.
// A payment goes through its own re-post. A cancelled document: 30. 1
// posted, 0 nothing changed.
int RepostApDocument(CQVData* db, ApDocKind kind);

// PostApVoucher with the VAT figures the voucher reads taken from the
// document's own purchase VAT entry (the entry itself is left as stored).
int PostApVoucherWithVat(CQVData* db, int mode, int type);

// The same for returns and credit notes (kinds 5 and 6): the balance share
// of the note (NETAMT for settlement types '1' and '2', none for '3') moves
// by the new share less the old; with type '1' the receiving document's
// paid and open amounts follow, checked against its open amount (4102) and
// never for a credit note's receiving document unless it is a credit
// purchase. 1 posted, 0 nothing changed.
int PostReturnDocument(CQVData* db, ApDocKind kind, const ApDocSnapshot& old, int mode);

// The whole save of a purchase document without the form: the deposit
// application of a credit purchase, then the kind's posting, in one ledger
// save. 1 saved, 0 nothing changed.
int SaveApDocument(CQVData* db, ApDocKind kind, const ApDocSnapshot& old);

// Applies the current STCRD line to its item's card: mode 1 added, 2 taken
// out, 3 changed, 4 taken out for a cancelled document. rememberedQty is
// the line's quantity x factor when its edit began (mode 3): a line made
// smaller is never refused for a shortage. 0 done; else the number of the
// message shown (605, 4091, 4118), or a negative engine error (nothing
// shown). A refusal leaves the card as the pass wrote it: the caller's
// save must fail so that it is put back. Joins the caller's save.
int ApplyApStockLine(CQVData* db, int mode, int quiet, double rememberedQty);

// The voucher (type 6) of every cheque line (APRCPCQ) of the document
// number, each cleared to its payment method's bank account or own
// account. ISRUN and APRCPCQ are put back. 1, or 0 when a voucher could not
// be written (the caller's save fails).
int PostPaymentChequesToGl(CQVData* db, const char* number);
