// Cheque deposit slips: a "BQ" record of BKTRN gathering received cheques
// ("QR") through BKTRNIT items. Picking cheques onto a slip, taking one off,
// the slip's total and net, clearing the slip with all its cheques and
// cancelling it, its voucher (type 16 with a type-14 set per cheque) and
// the VAT entry of its fee, and its add, edit and delete saves.
//
// Each routine that writes is one LedgerSave: all of it lands or none.
// Slips are given by record number; BKTRN's buffer is left on the slip.
#pragma once

#include <string>
#include <vector>

struct CQVData;

constexpr int kMsgSlipNotOpen = 7029;
constexpr int kMsgConfirmSlipClearing = 7030;
constexpr int kMsgSlipHasCheques = 7032;
constexpr int kMsgSlipNotCleared = 7034;
constexpr int kMsgConfirmSlipCancel = 7035;
constexpr int kMsgItemChequeMissing = 4301;

// AMOUNT - CHARGE - VATAMT + REMCUT, rounded to two decimals.
double DepositSlipNet(double amount, double charge, double vat, double wht);

// The received cheques a slip may take: on hand (status beginning '0'),
// not on a slip, without a bank account or a pay-in date; in cheque-date
// order. Records of BKTRN.
std::vector<long> ChequesWaitingForSlip(CQVData* db);

// The cheque numbers of the slip's items, in item order.
std::vector<std::string> SlipChequeNumbers(CQVData* db, const std::string& slip);

// Puts the cheques onto the open slip: each takes the slip's bank, pay-in
// date, status and number and gets an item; the slip's total grows by
// them. A cheque another user took meanwhile (read again under its lock)
// is left out. The number picked, 0 when none could be, -1 when the save
// failed or the slip is not open (7029).
int PickChequesOntoSlip(CQVData* db, long slip, const std::vector<long>& cheques);

// The slip's total made the sum of its cheques, its net recomputed, a
// cleared slip posted again. 1, or 0 when the save failed.
int RecalculateDepositSlip(CQVData* db, long slip);

// Takes the cheque off the slip: a cleared cheque is un-cleared first; the
// cheque goes back on hand ("00"), its item is deleted, the slip's total
// drops and a cleared slip's voucher is posted again in full. A cheque no
// longer on file asks 4301 whether to drop the item anyway. 0 taken off,
// -1 refused or failed.
int TakeChequeOffSlip(CQVData* db, long slip, const std::string& cheque);

// Clears the open slip (7029 otherwise) and every cheque on it as of date:
// the cheques into their receipts and customers, the slip to "10" with its
// voucher and VAT entry. Cheques cleared already are left as they are. All
// or nothing: a cheque or customer that cannot be locked stops it with
// nothing changed. 1 done, 0 refused.
int ClearDepositSlip(CQVData* db, long slip, const char* date);
// Undoes the clearing of a cleared slip (7034 otherwise; its date in an open
// period): the cheques back to "01", the slip "01", its voucher and VAT
// entry removed. All or nothing. 1 done, 0 refused.
int CancelDepositSlipClearing(CQVData* db, long slip);

// Re-post Account: the slip's voucher and VAT entry made again by its
// status. 1 done, 0 refused or failed.
int RepostDepositSlip(CQVData* db, long slip);

// The form's saves on the BKTRN buffer of the slip as typed (the series "BQ"
// current in ISRUN for the add). Add: numbered (a "**NEW**" placeholder
// takes the next free number), dated, appended; 1, or -1 refused.
int AddDepositSlip(CQVData* db);
// Whether the current slip may be edited: a cleared one needs its date in
// an open period and a voucher that may be changed.
bool DepositSlipEditable(CQVData* db);
// Edit of the slip at its record with the bank it had: net recomputed, a
// cleared slip reposted, an open one dated by its pay-in date, a changed
// bank carried to every cheque on it. 1, or -1 failed.
int EditDepositSlip(CQVData* db, const std::string& oldBank);
// Delete: refused while it has cheques (7032) or, cleared, outside an open
// period; its voucher, VAT entry and withholding-tax slips go with it. 1
// deleted, 0 refused, -1 failed.
int DeleteDepositSlip(CQVData* db);
