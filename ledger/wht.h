// Withholding-tax slips (ISTAX): the tax of a slip by its condition and the
// amount before tax recovered from a stored slip, the description with its
// markers, the slip callbacks that every form with a slip dialog binds
// ("GTAX.G" supplier side, "GTAXAR.G" customer side), the removal of a
// document's slips and the register's record filter.
//
// The slip dialog types the amount before tax into the parameter record
// (ISFLD AMT1); the slip keeps the amount paid (AMOUNT) and the tax.
#pragma once

#include <string>
#include <string_view>

#include "forms/callbacks.h"

struct CQVData;
class FormScreen;

constexpr int kMsgWhtBelowMinimum = 4110;
constexpr int kMsgWhtTaxCondition1 = 4127;  // 4128, 4129 for conditions 2 and 3
constexpr int kMsgWhtCustomerType = 1192;
constexpr int kMsgWhtLateSlips = 4643;
constexpr int kMsgWhtSupplierDefaults = 4649;
constexpr int kMsgWhtCustomerDefaults = 4657;

// What the condition makes of an amount before tax at a rate. amountSet:
// AMOUNT takes amount; taxSet: TAXAMT takes tax (rounded to the satang).
struct WhtComputation {
  bool amountSet = false;
  bool taxSet = false;
  double amount = 0;
  double tax = 0;
};
// type is the slip's 4-character tax type; currentTax the slip's TAXAMT.
// "S01 " at a zero rate keeps the tax; a condition other than '1', '2' or
// '3' keeps it too (rounded).
WhtComputation ComputeWhtByCondition(std::string_view type, char condition, double base, double rate,
                                     double currentTax);
// The tax the condition gives (rounded); false for a condition without one.
bool ExpectedWhtTax(char condition, double base, double rate, double* tax);
// The amount before tax of a stored slip, rounded: the inverse of the
// condition ('3' AMOUNT x 100 / (rate + 100), '2' AMOUNT - TAXAMT, else
// AMOUNT).
double WhtBaseOfSlip(char condition, double amount, double tax, double rate);
// What was paid for a tax withheld at a rate, as the condition works it
// out backwards: the amount before tax (AMT1) and the amount paid (AMOUNT),
// both rounded; nothing at a rate below 0.0001 or for no tax.
struct WhtPaid {
  double base = 0;
  double amount = 0;
};
WhtPaid WhtPaidForTax(char condition, double tax, double rate);

// A typed payment description: at most 50 characters; after a ';' markers,
// each a letter and its value: 't' tax type (to a blank or comma), 'c'
// condition (one character), 'r' rate (a number), 'g' group (one character).
struct WhtDescription {
  std::string text;  // the description without the markers
  bool hasType = false, hasCondition = false, hasRate = false, hasGroup = false;
  std::string type;
  char condition = ' ';
  double rate = 0;
  char group = ' ';
};
WhtDescription ParseWhtDescription(std::string_view typed);

// Computes AMOUNT and TAXAMT of the form's current slip from ISFLD AMT1
// and the slip's rate, type and condition, and asks the form to show them.
void ComputeWithholdingTax(FormScreen* form);

// Deletes every slip whose internal document number begins with the key
// (12 characters); ISTAX keeps its order. The number deleted, -1 when ISTAX
// cannot be opened or a delete failed (inside a write scope the save fails).
int DeleteDocumentWhtSlips(CQVData* db, const char* key);

// The slip dialogs' payee and description as they were when the dialog
// opened (or last accepted); the slip starts set them.
void RememberWhtPayee(const std::string& code);
void RememberWhtDescription(const std::string& text);

// The register's record filter. Parameters: month CCYYMM (blank: all),
// dates CCYYMMDD (used without a month), department pattern, late mode.
struct WhtRegisterScope {
  std::string month;
  std::string from, to;
  std::string department = "*";
  bool lateMode = false;
  bool lateFound = false;  // set when a late slip of the month was skipped
  std::string type;        // the tax form type, blank: every type
};
// True to print the current slip of ISTAX. Slips marked '*' and slips of a
// detached document (number beginning with '*') never print.
bool KeepWhtSlip(CQVData* db, WhtRegisterScope& scope);

// The slip callbacks: "v_taxdat", "f_refnum", "v_supcod", "v_cuscod",
// "v_taxdes", "f_savamt1", "v_amt1", "f_taxrat", "v_taxrat", "f_taxcond",
// "v_taxcond", "f_amount", "v_amount", "v_taxamt", "v_taxtypZ",
// "v_taxtypS". Forms with slip dialogs put this family in their tables.
extern const CallbackEntry kWhtSlipCallbacks[];

// --- Starting, editing and printing slips (the dialogs are the widget
// layer's: ledger/taxforms_qt.h) -------------------------------------------

// A blank slip for the payables document (APTRN) and supplier (APMAS) db
// stands on: document number, date and month, supplier, department, branch
// and tax from the document; name, address, tax id and the supplier's
// withholding defaults. AMT1 blank.
void StartSupplierWhtSlip(CQVData* db);
// The slip ISTAX holds appended in one write, as OK in a slip dialog
// saves a new one. 1, or -1 when it could not be written.
int AppendWhtSlip(CQVData* db);
// A slip of the payables document db stands on, saved without its dialog:
// started as above (the document's supplier found in APMAS), the given
// values over the supplier's defaults, the amount paid and the tax worked
// out by the condition as the dialog works them out, then appended.
struct SupplierWhtSlip {
  double base = 0;          // the amount before tax
  double rate = -1;         // below 0: the supplier's
  std::string type;         // blank: the supplier's
  char condition = ' ';     // blank: the supplier's
  std::string description;  // blank: the supplier's
};
// 1 appended; 0 when ISTAX, ISFLD or APMAS cannot be opened or the
// document names no supplier on file; -1 when the slip was not written.
int SaveSupplierWhtSlip(CQVData* db, const SupplierWhtSlip& slip);
// A blank slip for the bank document (BKTRN): number, date, month,
// department and tax from it; rate 3, type "S53 ", condition "1".
void StartBankWhtSlip(CQVData* db);
// A blank slip of a journal voucher: its number, and the tax date and
// month from the voucher's date (CCYYMMDD).
void StartVoucherWhtSlip(CQVData* db, const char* number, const char* date);
// A blank slip of the sales document (ARTRN) db stands on: its number and
// customer, the tax date and month from the working date.
void StartCustomerWhtSlip(CQVData* db);
// The parameter record for editing the current slip: AMT1 from the slip by
// the inverse of its condition, DESC its description; payee and description
// remembered.
void PrepareWhtSlipEdit(CQVData* db);
// Whether a slip type is of the customer side ('Z' first).
bool IsCustomerWhtType(std::string_view type);

// Certificate prints. Whether the print count is controlled for the
// current slip's document type (ISRUN on it, or blank): the company's
// setting, or a reprint level of 1 or more for types other than "DP" and
// "VR".
bool WhtPrintCountControlled(CQVData* db);
// After a certificate went to the printer: the slip read again under its
// lock, logged (557 a re-print under control, 564 a print authorised
// again), stamped with the user, the count raised by one and the run's
// date (CCYYMMDD) and time, written and unlocked. Nothing when the type's
// reprint level is '0'. The new count, or -1 when the slip could not be
// written.
int RecordWhtCertificatePrint(CQVData* db, int beforePrintResult, const char* runDate, const char* runTime);
constexpr int kMsgLogReprint = 557;
constexpr int kMsgLogPrintAuthorised = 564;
