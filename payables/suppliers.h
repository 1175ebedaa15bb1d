// The supplier file's record work that needs no window: a new supplier's
// save with its balance record under the automatic code, the save of an
// edited supplier, the withholding-tax description with its options, and
// the change of a supplier's code in every table that holds it.
#pragma once

#include <string>
#include <vector>

#include "forms/callbacks.h"
#include "payables/apdockind.h"

struct CQVData;


// Adds the supplier in db's APMAS buffer with the opening balance typed
// into the APBAL buffer (BEGBAL): "**NEW** " after the prefix takes the
// next supplier code, passing over codes on file; an account of nothing but
// the picture's literals is blanked; a code on file is refused (message 4).
// The supplier and its balance record go in one save, BALANCE set to the
// opening balance. 1 added, -1 refused or not written.
int SaveNewSupplier(CQVData* db);

// Writes the edited supplier in db's APMAS buffer: an opening balance
// changed from storedOpening moves BALANCE by the difference, and both
// records go in one save. 1 written, -1 not.
int SaveEditedSupplier(CQVData* db, double storedOpening, const char* user);

// The withholding-tax description typed on the supplier ("Services;t53,
// c1,r3"): the part before ';' is the description, t the form type, c the
// condition and r the rate, each set on the supplier's buffer. A blank text
// changes nothing. text takes the description alone. A form type that is no
// code of the withholding-form table (type 55) is refused with message
// 9891 and nothing changes. 1 taken, 0 refused.
constexpr int kMsgNoSuchWhtForm = 9891;  // the form type typed
constexpr const char* kWhtFormCodeType = "55";
int ApplySupplierTaxDescription(CQVData* db, std::string* text);

// "v_supcod_x": a blank new code, or one on file (message 4 with the
// code), is refused.
int NewSupplierCodeCheck(CallbackCall& call);

// The code change of the current supplier to newCode through every table
// of the supplier list (billed-supplier fields included), then its remark
// lines once every table took it. The cascade's answer (data/codechange.h);
// notDone names the tables left behind.
int ChangeSupplierCodeTo(CQVData* db, const char* newCode, std::vector<std::string>* notDone = nullptr);

constexpr int kMsgCashSupplierAccount = 4615;
constexpr const char* kCashSupplierType = "\xF9\xF9";  // the supplier type "๙๙"

// "v_suptyp" after the code-table check: with the ledger link on, a cash
// supplier (type "๙๙" when editing began) given another type while its
// account is still the company's cash account (over the account picture's
// length, 15 without one) is refused with 4615. 1 accepted, 0 refused.
int CheckSupplierTypeChange(const std::string& storedType, const std::string& newType, const std::string& account);

// The APMAS buffer of a supplier about to be added: not deleted, type
// "00", the company's trade payables account, balance, cheques, VAT type
// and rate, latest purchase and the change stamp blanked.
void PrepareNewSupplier(CQVData* db);

// The supplier of a VAT purchase dated 1 January 2014 or later needs a
// valid tax ID (forms/partyfile.h): 1, or 0 with 4316 or 4314.
int CheckDocumentSupplierTaxId(const char* supplierCode, const char* taxId, char vatType, const char* docDate);

// The due date of a document: kinds paid at once (cash purchases, other
// expenses) fall due on the document date, the others creditDays later
// (CCYYMMDD; blank for a blank date).
std::string ApDueDate(ApDocKind kind, const char* docDate, int creditDays);
