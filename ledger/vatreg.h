// The VAT register's rules beside its writers (ledger/vat.h): the entry
// callbacks that the register and every form with a VAT line bind, the name
// typed with its title and ids, the register's record filter and the
// renumbering of a month's entries.
#pragma once

#include <string>
#include <string_view>

#include "forms/callbacks.h"

struct CQVData;

constexpr int kMsgVatRenumberNoMonth = 4060;
constexpr int kMsgVatAmountDiffers = 4065;
constexpr int kMsgVatVoucherPosted = 4234;
constexpr int kMsgVatDuplicateDocument = 4305;
constexpr int kMsgVatDuplicateInvoice = 4312;
constexpr int kMsgVatLateEntries = 4613;

// A name typed as "name;title taxid branch": the part before ';' is the
// name; after it, words separated by blanks give title, tax number and
// branch (an integer).
struct VatName {
  std::string name;
  bool split = false;
  std::string title, taxId;
  int branch = 0;
  bool hasBranch = false;
};
VatName SplitVatName(std::string_view typed);

// The VAT a base gives at rate percent, rounded; whether typed differs
// from it at two decimals.
double ExpectedVat(double base, double rate);
bool VatDiffers(double typed, double base, double rate);

// The register number of the n-th entry: n zero-padded to width, its first
// three characters replaced by the month's two digits and '/' (month is
// CCYYMM): width 8, "202603", 12 gives "03/00012".
std::string VatSequenceText(int n, int width, std::string_view month);

// Renumbers the entries of side and month (CCYYMM) in the order of the
// second tag (document date) or, with byTaxDate, the fourth (tax-invoice
// date), only those whose department matches the pattern ('*' all). Every
// entry of the month is written in one write scope: a failure leaves the
// old numbers. The count numbered, -1 when refused (the month is as before).
int RenumberVatEntries(CQVData* db, char side, const std::string& month, bool byTaxDate,
                       const std::string& department);

// The register's record filter. month CCYYMM (blank: the dates decide).
struct VatRegisterScope {
  char side = 'S';
  std::string month;
  std::string from, to;
  std::string department = "*";
  bool lateMode = false;
  bool lateFound = false;  // set when a late entry of the month was skipped
};
// True to print the current ISVAT entry. Entries detached from their
// document (number beginning with '*') never print.
bool KeepVatEntry(CQVData* db, VatRegisterScope& scope);

// The entry callbacks: "w_flag", "v_vatdup", "v_refdup", "v_vatdat",
// "v_vatamt", "v_vatamt2", "f_selfadd", "v_vatprd", "v_taxprd", "v_descrp",
// "ivcvat_Add" (answers 0) and "ivcvat_Edit" (marks the entry changed by
// hand, answers 0). Forms with a VAT line put this family in their tables.
extern const CallbackEntry kVatLineCallbacks[];
// "v_vatprd" alone, for the report window's scope table.
extern const CallbackEntry kVatScopeCallbacks[];
