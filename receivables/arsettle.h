// The settlement side of a sales document: deposits applied to invoices and
// their application records, the payment lines (cheques and other payment
// types) with the bank record each one keeps, the cheque vouchers and the
// completion of a sales order. Each routine works on the current records of
// a table set and writes through the caller's save (a scope of its own when
// none is open), so it lands together with the document or not at all.
#pragma once

#include <string>

#include "data/docamounts.h"
#include "receivables/arpost.h"

struct CQVData;

constexpr int kMsgNotOnFile = 2;
constexpr int kMsgChequeCleared = 4052;
constexpr int kMsgChequeNotFromSales = 4077;
constexpr int kMsgArChequeBankMissing = 4115;
constexpr int kMsgDepositTakesNet = 4228;
constexpr int kMsgAskRemoveMissingCheque = 4301;
constexpr int kMsgDepositLoweredToBase = 4258;

// The application record of a paying document (an invoice or note) to a
// settled one (a deposit or invoice) on ARRCPIT: mode 1 add or 2 change
// with a positive amount keeps exactly one record of the pair with the
// given kind and amount; any other call deletes every record of the pair.
// 1, or 0 when a write failed.
int WriteArDepositApplication(CQVData* db, const char* paying, const char* settled, char kind, int mode,
                              double amount);

// After an invoice's deposit or its amount changed (against p.image): the
// deposits' applied amounts (field 30), settlement and application records
// follow. 1, or 0 when a deposit could not be had or a write failed.
int ReapplyArDeposit(ArPosting& p);

// The amounts of the application lines that use a deposit (ARRCPIT by
// settled document).
double ArDepositApplicationsTotal(CQVData* db, const char* deposit);

// A document whose net fell below zero takes back its deposit (4228) or
// its discount (4222, 4223). On the alternative layouts (p.altForm) a
// deposit that leaves the amount before VAT negative is lowered by that
// much (4258). Always 1.
int CheckArRemainingAndDeposit(ArPosting& p);

// The clearing account of a payment number's type: the type's own account,
// else its bank's (4115 and blank when the bank is missing). ISRUN stays
// where it was.
std::string ArChequeClearingAccount(CQVData* db, const std::string& paymentNumber);

// A cheque type 13 voucher (mode 3) for every payment line of docNumber. 1,
// or 0 when a voucher could not be written.
int PostArReceiptChequesToGl(CQVData* db, const char* docNumber);

// Whether a payment number's type (its first two characters) is banked as
// a cheque.
bool ArPaymentTypeBanked(CQVData* db, const std::string& paymentNumber);

// The cheque of the current ARRCPCQ line applied (+1) to or taken off (-1)
// the current document: its amount not yet applied, its deletion when no
// document uses it any more, the customer's cheques on hand, and the
// document's cheques received and cleared. 1 done; 0 refused (shown).
int ApplyChequeToBankRecord(ArPosting& p, int sign);

// Removes the current ARRCPCQ line's payment from the current document
// (the bank record, the document's figures and, unless withoutVoucher, the
// reversing cheque voucher); the line record itself is the caller's. 1, or
// 0 refused.
int RemoveArChequeLine(ArPosting& p, bool withoutVoucher);

// A payment line added to the current document in one save (the row's
// save: an abandoned row leaves nothing behind). line: the payment number
// (12) and amount. newCheque: a banked type's cheque not yet in the bank
// file, whose record (bank, branch, cheque date, remark as the sub-screen
// left them in BKTRN's buffer) is written here, with the customer's cheques
// on hand; a type that is not banked writes its own bank record (status
// "19") from the same buffer. Then the cheque is applied, the clearing
// voucher written and the ARRCPCQ line appended. 1, or 0 (nothing changed).
struct ArPaymentLine {
  std::string number;  // type (2) + cheque number, or + document number
  double amount = 0;
  bool newCheque = false;
};
int AddArPaymentLine(ArPosting& p, const ArPaymentLine& line);

// Every payment line of the current document removed without vouchers and
// marked deleted with a blank amount (a cancellation). 1, or 0.
int RemoveArPaymentLines(ArPosting& p);

// A sales order whose lines are all delivered gets the working date as its
// completion date and status 'M'; one with an open line again loses them.
// 1, or 0 when the order could not be had or written.
int UpdateArSalesOrderStatus(CQVData* db, const char* orderNumber);

// Fills the sales document save's settlement hooks with these routines.
void InstallArSettlementHooks();
