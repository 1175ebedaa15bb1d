// The registers of received ("QR") and paid ("QP") cheques of BKTRN: the
// saves of a cheque typed in a register and the commands that move a cheque
// between its states (pay-in or clearing cancelled, returned or void,
// written off, its outstanding amount posted to income or expense, and
// their undoing).
//
// The customer's cheque balance (ARMAS CHQRCV) is kept equal to the sum of
// the customer's followed cheques (outstanding not -1) on hand: status
// "00", "01" or "02"; the supplier's (APMAS CHQPAY) to the sum of the
// supplier's cheques issued or returned ("05", "02"). Every routine works on the cheque in the BKTRN buffer
// of db, checks before it writes, and is one LedgerSave: 1 done, 0 refused
// (its message shown) or failed, with nothing changed.
#pragma once

#include <string>

struct CQVData;

constexpr int kMsgChequePartlyApplied = 7013;
constexpr int kMsgCopyPartlyApplied = 7052;
constexpr int kMsgChequeClearedNoDelete = 7012;
constexpr int kMsgChequeReturnedRecorded = 7024;

// Whether the cheque in the buffer is followed against documents and has a
// customer: only those count in the customer's cheque balance.
bool ChequeFollowed(CQVData* db);

// Add (the typed cheque, numbered as typed): on hand, its outstanding the
// whole amount, or -1 when it has no customer or notFollowed.
int AddReceivedCheque(CQVData* db, bool notFollowed);
// Edit of the typed cheque at its record with the number, date and amount it
// had: receipt lines follow a new number, the outstanding and the customer
// follow a new amount.
int EditReceivedCheque(CQVData* db, const std::string& oldNumber, const std::string& oldDate, double oldAmount);
// Delete: refused when partly applied (7013, 7052 for a copy) or cleared
// (7012); marked with '*' and deleted.
int DeleteReceivedCheque(CQVData* db);

// The commands, by their menu numbers' meaning.
int CancelChequePayIn(CQVData* db);                    // back on hand, off its slip
int CancelChequeClearing(CQVData* db);                 // un-cleared, off its slip
// A "20" copy of the cheque dated returnDate with the reason; the cheque
// itself "02", re-deposited in bank on payInDate (its own when blank).
int RecordChequeReturned(CQVData* db, const std::string& returnDate, const std::string& reason,
                         const std::string& bank, const std::string& payInDate);
int DeleteChequeReturned(CQVData* db);
int PostOutstandingToIncome(CQVData* db);
int CancelOutstandingToIncome(CQVData* db);
int WriteOffCheque(CQVData* db, const std::string& date);
int CancelChequeWriteOff(CQVData* db);

// The paid cheques. Add: issued ("05"). Edit and delete as the received
// ones; a withdraw-by-cheque cheque (bank "--") is refused (4231), a void or
// return copy is deleted only by its own command (7052).
int AddPaidCheque(CQVData* db, bool notFollowed);
int EditPaidCheque(CQVData* db, const std::string& oldNumber, const std::string& oldDate, double oldAmount);
int DeletePaidCheque(CQVData* db);
int CancelPaidChequeClearing(CQVData* db);  // back to issued, out of its payments
// A copy "22" (void) or "20" (return) dated date with the reason; the
// cheque itself "02".
int RecordPaidChequeVoid(CQVData* db, bool isVoid, const std::string& date, const std::string& reason);
int DeletePaidChequeCopy(CQVData* db);
int PostOutstandingToExpense(CQVData* db);
int CancelOutstandingToExpense(CQVData* db);
