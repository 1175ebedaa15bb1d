// Checks on the customer or supplier of a document: credit lines and the
// authorisation levels they need, the credit warnings, a new customer or
// supplier under its placeholder code, the document a note refers to with
// the posting account and VAT rate taken from it.
#pragma once

#include <string>

#include "forms/callbacks.h"

struct CQVData;

// The level an amount needs from the company's authorisation table: five
// thresholds, threshold i going with level i. The first threshold not below
// the amount gives its level; a zero threshold (the fifth too) means "above
// the one before": that one's level plus one, at most 9. *counting is the
// threshold that counts; false when no threshold is set at all.
bool CreditAuthorizationLevel(double amount, const double thresholds[5], const int levels[5], int* level,
                              double* counting);

// The credit-limit field's check ("v_chgCrLine" of the customer and sales
// forms, which pass the limit stored before the edit): a changed limit that
// needs a level asks for it (IS 4089). In adding mode the typed limit is a
// change from zero. 1 accepts, 0 refuses.
int AuthorizeCreditLineChange(CallbackCall& call, double storedLimit);

// The customer code's check: the field's code check, then for a code on
// file the credit warning.
int ValidateCustomerCode(CallbackCall& call);
int ValidateSupplierCode(CallbackCall& call);
// "v_addCuscod", "v_addSupcod": the code of a customer or supplier added
// from a document; blank in adding mode gives the placeholder code.
int AddCustomerCodeCheck(CallbackCall& call);
int AddSupplierCodeCheck(CallbackCall& call);

// On the customer (ARMAS) or supplier (APMAS) record of db.
int WarnCustomerCreditLimit(CQVData* db);   // IS 4003 when over the limit; 1
void WarnSupplierCreditLimit(CQVData* db);  // IS 4055
// Over the limit: the authorisation of the level the exposure needs (IS
// 4003), or the warning 4084 when no level is needed. 1 continue, 0 refused.
int CheckCustomerCreditLimit(CQVData* db);
// The open sales-order lines of the customer, valued at their outstanding quantity.
double GetOpenSalesOrderAmount(CQVData* db);

// The placeholder code of a new customer or supplier: two Thai nines and "**NEW** ".
extern const char kNewPartyCode[11];

// A note's referred document.
struct RefDocument {
  long record = -1;
  double amount = 0;
  double vatRate = 0;
  char expectedType = ' ';
  char foundType = ' ';
  char partyCode[11] = "          ";  // the customer or supplier of the document being entered
};
// The document the reference number of the ARTRN / APTRN record being
// entered names: its type and party must match; it is locked for the note
// (IS 4218 when another user holds it). Not on file: IS 4219 and the
// company's defaults (no message for a number whose characters 3 to 5 are
// "..."). The table goes back to the entry with its unsaved values.
// 1 continue, 0 refused.
int LookupArRefDocument(CQVData* db, RefDocument* ref);
int LookupApRefDocument(CQVData* db, RefDocument* ref);

// The posting default of the document type a number begins with: its
// account (receivables ACCNUM03, payables ACCNUM01), else the link slot
// Advance Deposit Received / Advance Deposit Payment.
void LoadArRunDefault(CQVData* db, const char* documentNumber);
void LoadApRunDefault(CQVData* db, const char* documentNumber);
const char* PostingDefaultAccount();
// The same account for a deposit a document applies, read afresh from the
// deposit's number (ISRUN left where it stood), so that a posting depends
// on nothing an earlier command loaded.
std::string ArDepositAccount(CQVData* db, const char* depositNumber);
std::string ApDepositAccount(CQVData* db, const char* depositNumber);
// The VAT rate of the current ARTRN / APTRN record, snapped to 10, 7 or 0
// (else the company's rate).
double GetArDocVatRate(CQVData* db);
double GetApDocVatRate(CQVData* db);

// "v_addCuscod", "v_addSupcod" for the global screen table.
extern const CallbackEntry kCustomerCheckCallbacks[];
