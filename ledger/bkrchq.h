// The register of received cheques ("QR" records of BKTRN): the saves of a
// cheque typed in the register and the commands that move a cheque between
// its states (pay-in cancelled, clearing cancelled, returned, written off,
// its outstanding amount posted to income, and their undoing).
//
// The customer's cheque balance (ARMAS CHQRCV) is kept equal to the sum of
// the customer's followed cheques (outstanding not -1) on hand: status
// "00", "01" or "02". Every routine works on the cheque in the BKTRN buffer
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
