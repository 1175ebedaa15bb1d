// Petty cash: disbursements (GLPTT kind '1') paid out of the petty cash
// fund, and reimbursements (kind '0') that gather open disbursements into
// one document, pay it by cheque or other methods (payment lines, APRCPCQ)
// and post it. GLPTTIT holds the lines of both kinds. Every routine that
// writes more than one record runs in one LedgerSave; a refusal shows its
// message and changes nothing. GLPTT stands on the document on the call.
#pragma once

#include <string>

struct CQVData;

constexpr char kPettyDisbursement = '1';
constexpr char kPettyReimbursement = '0';

constexpr int kMsgPettyCancelled = 30;
constexpr int kMsgPettyNotCancelled = 36;
constexpr int kMsgPettyConfirmCancel = 617;
constexpr int kMsgPettyReimbursed = 1031;
constexpr int kMsgPettyReimbursedNoCancel = 1032;
constexpr int kMsgPettyAccountNoDepartment = 1034;
constexpr int kMsgPettyLinesExceedPayments = 1171;
constexpr int kMsgPettyChequeNumberUsed = 7009;

// The disbursements a reimbursement gathers: numbers and dates, both ends
// included (dates CCYYMMDD).
struct PettyCashRange {
  std::string firstNumber;
  std::string lastNumber;
  std::string firstDate;
  std::string lastDate;
};

// The status of the reimbursement in the buffer from its amounts: 'R' (with
// message 1171 unless quiet) while its lines exceed its payments, else
// 'N'. Only the buffer changes.
char SetReimbursementStatus(CQVData* db, bool quiet);

// The reimbursement's voucher posted again from its lines and payment lines
// (nothing while the ledger link is off): each payment line moves its
// amount from the Dummy Account to its method's clearing account, the lines
// are debited, the payments credited to the Dummy Account and what they
// leave unpaid to petty cash (the document type's account, else the link
// account). Joins the caller's save; 1 done, 0 failed.
int PostReimbursement(CQVData* db);

// Gathers the open disbursements of the range that have lines into the
// reimbursement in the buffer: their lines summed by account and
// department become its lines, each disbursement is marked with its
// number, its amount and status follow and it is posted. The number of
// disbursements taken (0: none was found, nothing changed), -1 refused or
// failed.
int CreateReimbursementLines(CQVData* db, const PettyCashRange& range);

// Whether the document may change: a cancelled one (30) and a reimbursed
// disbursement (1031) may not; shows the refusal.
bool PettyCashChangeAllowed(CQVData* db);

// Cancels the document in the buffer (no question asked here). A
// disbursement loses its lines, purchase VAT and withholding-tax slips and
// its amount; a reimbursement its lines and every payment line whose cheque
// may go, and frees its disbursements when no payment line is left ('C'),
// else keeps the rest ('E'); its voucher is removed. 1 done, 0 refused.
int CancelPettyCashDocument(CQVData* db);

// Deletes the cancelled document in the buffer with its lines and voucher;
// a reimbursement frees its disbursements, a reimbursed disbursement is
// refused (1032). 1 done, 0 refused.
int DeletePettyCashDocument(CQVData* db);

// A new document's number: "**NEW**" after the type takes the type's next
// running number, again while that number is on file; a typed number must
// not be on file (1002). 0, or -1 refused.
int NumberPettyCashDocument(CQVData* db);

// A payment line (APRCPCQ buffer, with the cheque record in BKTRN's buffer
// as its sub-screen left it) added to the reimbursement in the buffer: a
// new cheque of a method kept in the bank register (status "05"), the
// record of another method with a code ('b', "19"), or an amount added to
// a cheque on file; the reimbursement's payments and status follow and
// it is written. new cheque: whether the BKTRN buffer is a new record. 1
// done, 0 refused.
int AddPettyCashPaymentLine(CQVData* db, bool newCheque);

// The current payment line removed with what it did to its cheque: a
// register cheque loses the amount (deleted at zero; a cleared one is
// refused with 4052 unless cleared cheques post, then its posting is taken
// back first), another method's record is deleted. The reimbursement's
// payments follow. 1 done, 0 refused.
int RemovePettyCashPaymentLine(CQVData* db);

// The document's totals made again from its lines and payment lines, its
// status set, the document written and a reimbursement posted again, in
// one save (the end of either grid). 1 done, 0 failed.
int RecalculatePettyCashDocument(CQVData* db);

// The new document in the buffer numbered (NumberPettyCashDocument),
// stamped and appended; the buffer keeps what was typed on a refusal. 1, or
// -1 refused.
int AddPettyCashDocument(CQVData* db);

// The edited header in the buffer written as typed, a reimbursement's
// voucher posted again with it (its date and description), in one save.
// 1, or -1 failed (the buffer keeps what was typed).
int SavePettyCashHeader(CQVData* db);
