// Bank records and cheques (BKMAS, BKTRN, BKTRNIT): the postings of bank
// transactions, received and paid cheques and deposit slips; the clearing
// of cheques and its carrying into the receipts and payments that used
// them; the saves of the bank-transaction form; the status machines every
// cheque window asks; the account statement's record filter.
//
// Every routine works on the BKTRN buffer of db (the cheque or transaction
// being handled) and joins the caller's LedgerSave when one is open, so a
// refusal anywhere puts back everything of the caller's save.
#pragma once

#include <string>
#include <vector>

struct CQVData;

// Messages of the bank routines.
constexpr int kMsgNotBankKind = 43;
constexpr int kMsgBankCodeExists = 4;
constexpr int kMsgDuplicateDocument = 1002;
constexpr int kMsgNoChequeOfKind = 4012;
constexpr int kMsgTransferNotEditable = 4034;
constexpr int kMsgTransferTargetInvalid = 4035;
constexpr int kMsgCustomerNotLockable = 4053;
constexpr int kMsgSupplierNotLockable = 4054;
constexpr int kMsgClearBeforeChequeDate = 4304;
constexpr int kMsgTransferFromText = 4508;
constexpr int kMsgTransferToText = 4520;
constexpr int kMsgClearBeforeWorkingDate = 4601;
constexpr int kMsgTransferTargetMissing = 4602;
constexpr int kMsgOtherPayInBank = 4650;
constexpr int kMsgClearingNotCarried = 7003;
constexpr int kMsgPaymentDocLocked = 7004;
constexpr int kMsgSettledDocLocked = 7006;
constexpr int kMsgChequeNotOnHand = 7010;
constexpr int kMsgChequeLeftUnmarked = 7037;
constexpr int kMsgPaymentDocMissing = 7048;
constexpr int kMsgClearedBeforeChequeDate = 7049;
constexpr int kMsgClearBeforePayIn = 7054;
constexpr int kMsgMovementHasVoucher = 4036;
constexpr int kMsgMovementChequeOutstanding = 4044;

// Postings. Each answers what its last posting call answered, 1 meaning
// done (also while the ledger link is off).
// A bank transaction (BD, BW, BT, BU, BV, a withdrawal by cheque QP) by the
// kind of the current ISRUN record, or a received cheque (QR, for the
// journal comparison). mode 0 add, 1 repost, 2 delete. Sets the direction
// (and on a withdrawal by cheque the cheque fields) in the buffer; the
// caller writes it. A transfer ("BT") must be written already: its target
// ("Bx") is found by the number, and mode 2 marks it deleted.
int PostBankTransaction(CQVData* db, int mode);
// (Re)posts a received cheque (type 4) or a deposit slip (type 16) by its
// status.
int PostReceivedCheque(CQVData* db);
// (Re)posts a paid cheque by its status (payable type 4, type 9 lines).
int PostPaidCheque(CQVData* db);
// Adds the type-14 lines of every cheque of the current deposit slip.
int PostDepositSlipCheques(CQVData* db);
// The cheque series ("ZP" for a paid cheque, "ZR" for a received one) of the
// current BKTRN cheque's prefix made the current ISRUN record, as the
// clearing and the cheque commands post it; blank when there is none.
void SeekChequeSeries(CQVData* db);

// Clears (1) or un-clears (-1) the received cheque in the buffer: status,
// date, bank, the receipts that used it and the customer's cheque balance
// (followed cheques with a code only). A cheque already in the asked state
// is left alone. bank and date may be null. 1 done, 0 refused (shown;
// the buffer and the tables as they were). The caller writes the cheque.
int SetReceivedChequeCleared(CQVData* db, int direction, const char* bank, const char* date);
// Carry the clearing (1) or un-clearing (-1) of the cheque in the buffer
// (its TRNDAT is the clearing date) into the receipts or payments whose
// cheque lines carry its number and into the documents they settled. A
// matched receipt or payment (DOCSTAT 'N' or 'M') whose cheques have all
// cleared is settled ('M') on the later of its date and the clearing date;
// un-clearing takes a settlement back ('N', no date). A clearing that
// settles nothing leaves every date as it was. 1 done, 0 refused (7003,
// 7004, 7006; the caller's save fails).
// The settlement date (CMPLDAT) a document paid by a receipt or payment
// takes from the payer's date settled (blank: the payer is not settled): a
// deposit ('0') keeps a date only while paid in full and takes a later
// one; any other document loses its date with the payer's and takes a
// later one once paid in full.
std::string SettledDocumentDate(char kind, bool paidInFull, const std::string& stored, const std::string& settled);
int ApplyReceivedChequeClearing(CQVData* db, int direction);
int ApplyPaidChequeClearing(CQVData* db, int direction);

// The batch procedures' entries, in marking order.
struct PaidChequeMark {
  long record;
  std::string clearDate;   // CCYYMMDD
  std::string chequeDate;  // asked when the cheque had none, else empty
};
struct ReceivedChequeMark {
  long record;
  std::string bank;        // 2
  std::string payInDate;
  std::string clearDate;   // clearing only
  double charge = 0;
};
// Each cheque is one save; a cheque that cannot be locked, is no longer on
// hand, or whose partner or documents refuse is skipped. The number of
// cheques done.
int ClearPaidCheques(CQVData* db, const std::vector<PaidChequeMark>& marks);
int PayInReceivedCheques(CQVData* db, const std::vector<ReceivedChequeMark>& marks);
int ClearReceivedCheques(CQVData* db, const std::vector<ReceivedChequeMark>& marks);

// The field checks of the clearing date (ISFLD PASDAT): not blank; before
// the working date warns 4601 and is taken; then the period check. The
// second also checks the pay-in date (7054) and the cheque date (4304). 1
// accepted, 0 refused.
int CheckClearingDate(const char* date);
int CheckClearingDateOfCheque(const char* date, const char* payInDate, const char* chequeDate,
                              const char* chequeNumber);

// The number of the document typed in the BKTRN buffer (kind and series
// current in ISRUN): a "**NEW**" placeholder takes the series' next number
// not yet on file, a typed number must be new (1002). 1 numbered, -1
// refused; the buffer keeps what was typed.
int NumberBankDocument(CQVData* db);
// Whether the voucher of the current BKTRN record may be changed: in audit
// mode with the ledger link on, not once the voucher is locked.
bool BankVoucherChangeable(CQVData* db);

// The saves of the bank-transaction form on the BKTRN buffer (the current
// ISRUN record is the form's document type). english: the user's language
// for the fee text of a transfer.
// Adds the transaction (a transfer as its pair) with its voucher: 1 saved,
// -1 refused with nothing written and the buffer as typed.
int AddBankTransaction(CQVData* db, bool english);
// Reposts and rewrites the current transaction: 1 saved, 0 refused (4034 for
// a transfer, a closed period), -1 failed.
int EditBankTransaction(CQVData* db);
// Deletes the current transaction, its voucher and a transfer's other
// record: 1 deleted, 0 refused, -1 failed.
int DeleteBankTransaction(CQVData* db);

// Deletes marked movements of a bank account (records of BKTRN): each is
// marked deleted with '*' as the first character of its number. A movement
// whose voucher is still in the journal (4036) or a cheque still on hand,
// status beginning '0' (4044), is refused and named; the others go in one
// save. The number deleted, -1 when the save failed (nothing deleted).
int DeleteBankMovements(CQVData* db, const std::vector<long>& records);

// The status machines: a command of a cheque window, the statuses it may
// start from and the message that refuses it.
struct ChequeTransition {
  int command;
  const char* from[4];   // statuses ("0?" any beginning with '0'); empty: any
  int message;           // shown when the status is not among them
  const char* to;        // null: unchanged or removed
  int amountMessage;     // refuses when the amount the command needs is not positive
};
// Rows of the received ("QR") and paid ("QP") cheques, ended by command 0.
const ChequeTransition* ReceivedChequeTransitions();
const ChequeTransition* PaidChequeTransitions();
// 0 when the command may run on a cheque of kind ("QR"/"QP") with status,
// remaining amount and amount posted out, else the message that refuses
// it. A paid cheque of the withdraw-by-cheque form (bank "--") refuses
// every command (4231).
int ChequeCommandRefusal(const char* kind, int command, const char* status, double remaining, double remcut,
                         const char* bankCode);
constexpr int kMsgWithdrawChequeLocked = 4231;

// The account statement keeps a movement dated within date1..date2 whose
// status does not begin with '2'; with pendingCheques 'N' it also leaves out
// cheques still on hand and open deposit slips. A received cheque paid in
// on a deposit slip (slip: its REFDOC, naming the slip) is always left out:
// the slip's own line carries its money, once.
bool StatementKeepsMovement(const char* kind, const char* status, const char* slip, const char* date,
                            const char* date1, const char* date2, char pendingCheques);
// One movement of an account statement: money in or out of the account.
struct StatementLine {
  long record;
  std::string kind, date, number, remark;
  double in = 0, out = 0;
};
// The movements of one account's statement (StatementKeepsMovement) in date
// order. They are read on the account-and-date order from the first one
// dated on or after date1, so a month costs the same in any size of table.
std::vector<StatementLine> CollectStatement(CQVData* db, const char* bank, const char* date1, const char* date2,
                                            char pendingCheques);
// The statement's three-letter mnemonic of a movement: what follows '(' in
// the description of its series, else by kind.
std::string MovementMnemonic(const char* kind, const char* seriesDescription);
