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

// How a note is settled on a save: what it held when its edit began, what
// it holds now and what its receiving document leaves open.
struct ApNoteFacts {
  ApDocKind kind = kApReturn;
  char type = '2';     // DNTYP now
  char oldType = '~';  // DNTYP when the edit began ('~' a new note)
  double oldNet = 0, net = 0;
  std::string receiving;        // PONUM
  bool receivingNamed = false;  // it names a document
  bool receivingFound = false;  // a return's receiving document on file
  double open = 0;              // its REMAMT
  bool applyOpenNotes = false;  // the company applies open notes (4640)
  bool asking = true;           // a save (questions); a cancel asks nothing
};
struct ApNoteDecision {
  bool ok = true;    // false: refused (4102 or 4029 shown)
  char type = '2';   // the settlement type decided
  double apply = 0;  // moved onto the receiving document's paid amount
  long receivingRec = 0;
  bool receivingWithoutVatDate = false;  // its VAT waits for payment
  std::string receivingDueDate;
};
// The settlement of a note. Without a receiving document to apply against
// (every credit note, a return whose document is not on file) a new note
// asks how it is settled: 4619 for a credit note, 4617 for a return ('2'
// for a later payment, else '3'). A return on its receiving document
// weighs its change against the open amount: a changed type takes a type
// '1' application back or applies the whole note (4102 when it does not
// fit); a change that fits applies to a type '1' note, and an open note may
// be applied whole (4640, when the company applies open notes); a change
// that does not fit takes a type '1' note's application back (4031) and
// asks its type anew (4611), as it asks for a new note of another type. A
// type '1' note without a receiving number: 4029, refused.
ApNoteDecision DecideNoteSettlement(const ApNoteFacts& facts);
// The facts of db's current note (APTRN) and its receiving document (on
// the APTRNX clone), then the decision.
ApNoteDecision DecideApNoteSettlement(CQVData* db, ApDocKind kind, const ApDocSnapshot& old, bool asking);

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
