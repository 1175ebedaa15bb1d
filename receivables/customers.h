// The customer file's record work that needs no window: a new customer's
// defaults and its save with its balance record, the save of an edited
// customer, the deletion rules and the deletion, and the change of a
// customer's code in every table that holds it.
#pragma once

#include <string>
#include <vector>

#include "forms/callbacks.h"

struct CQVData;

constexpr int kMsgCustomerCodeExists = 4;
constexpr int kMsgCustomerDeleted = 563;
constexpr int kMsgCustomerHasActivity = 4603;  // question
constexpr int kMsgCustomerHasDocuments = 4655;  // customer code
constexpr int kMsgSpecialTypeAccount = 4614;

// The ARMAS buffer of a customer about to be added: not deleted, type
// "00", the company's receivables account, balance, cheques, latest sale
// and change stamp blanked. Always 1.
int PrepareNewCustomer(CQVData* db);

// Adds the customer in db's ARMAS buffer with the opening balance typed
// into the ARBAL buffer (field 2): a code of prefix + "**NEW** " takes the
// next automatic code; an account of nothing but the picture's literals is
// blanked; a code on file is refused (message 4). ARMAS and, unless one is
// on file already, its ARBAL record are appended in one save, the balance
// set to the opening balance. 1 added, -1 refused or not written.
int SaveNewCustomer(CQVData* db);

// Writes the edited customer in db's ARMAS buffer: an opening balance
// (ARBAL field 2 in its buffer) changed from storedOpening at two decimals
// moves the balance by the change, and both records are written in one
// save. user stamps the record. 1 written, -1 not.
int SaveEditedCustomer(CQVData* db, double storedOpening, const char* user);

// The deletion rules of the current customer: refused with message 4655
// while a document, order or billing slip names it; with a period amount of
// 0.01 or more (either sign) question 4603 must be confirmed, and the level
// the deletion needs becomes 9 (else 0). 1 may be deleted, 0 refused.
int CheckCustomerDeletable(CQVData* db, int* levelNeeded);
// Deletes the current customer, its balance record and its remark lines in
// one save. 1 deleted, -1 nothing deleted.
int DeleteCustomer(CQVData* db);

// "v_cuscod_x": a blank new code, or one on file (message 4 with the code),
// is refused; the customer's record is not moved.
int NewCustomerCodeCheck(CallbackCall& call);

// The code change of the current customer to newCode through every table
// of the customer list, then its remark lines (their key starts with the
// customer code padded to 12) once every table took it. The cascade's
// answer (data/codechange.h); notDone names the tables left behind.
int ChangeCustomerCodeTo(CQVData* db, const char* newCode, std::vector<std::string>* notDone = nullptr);
