// The kinds of payment line a receipt and a payment take alike, as cases
// each window runs with its own type codes and accounts: cash, a new
// cheque, a bank transfer and the tax the other party withheld (receipts)
// or the tax withheld from the supplier (payments). Each line is stored
// under its number, the bank file has what the side keeps of it, and the
// ledger has each line on its own account against the party's. Where the
// sides differ (the codes, the accounts, the state a new cheque starts in,
// the bank a received cheque is drawn on, which lines a receipt keeps in
// the bank file and which ask their details) the table says.
#pragma once

#include <vector>

namespace qvtest {

// A payment line of one side: its type code from the list, its number on
// file (none: the type's own), its amount, the ledger account it moves, the
// state its bank-file entry takes (none: no entry), the details
// sub-screens its row opens, and the number as typed (none: as on file).
struct PayLineOfSide {
  const char* code;
  const char* number;
  const char* amount;
  const char* account;
  const char* bankState;
  int details;
  const char* typed;
};

// A kind of payment line on each side.
struct PayLineKind {
  const char* name;
  PayLineOfSide receipt;
  PayLineOfSide payment;
};

// Settling a 350.00 credit sale and a 1,070.00 credit purchase (1,000.00
// and VAT, 3 % withheld on the 1,000.00).
inline const std::vector<PayLineKind>& PayLineKinds() {
  static const std::vector<PayLineKind> kinds = {
      // A receipt keeps every line in the bank file, settled (19) unless
      // it is a cheque to deposit, and asks each line's details; a payment
      // keeps and asks only what goes through the bank.
      // kind           receipt                                             payment
      {"cash", {"CH", nullptr, "100", "1111-00", "19", 1, nullptr}, {"PC", nullptr, "140", "1111-00", nullptr, 0, nullptr}},
      // A received cheque waits on hand (00) to be deposited; an issued
      // one waits (05) on the cheques payable account to be cleared. The
      // issued one is typed without its type's code: the code goes in
      // front of the digits.
      {"new cheque",
       {"QR", "QR0012345", "150", "1122-00", "00", 1, nullptr},
       {"QP", "QP0000777", "500", "2120-00", "05", 1, "0000777"}},
      // Bank 01's account.
      {"transfer", {"TR", nullptr, "90", "1113-01", "19", 1, nullptr}, {"BP", nullptr, "400", "1113-01", "19", 1, nullptr}},
      // Withheld by the customer: tax prepaid; withheld from the supplier:
      // tax owed.
      {"tax withheld",
       {"TX", nullptr, "10", "1143-00", "19", 1, nullptr},
       {"TS", nullptr, "30", "2140-00", nullptr, 0, nullptr}},
  };
  return kinds;
}

// One side's receipt or payment window for the cases.
struct PayLinesSide {
  PayLineOfSide PayLineKind::*line;  // the side's column of the table
  int askNothing;                    // the question leaving the settled documents with nothing taken asks
  const char* linesSection;          // the payment lines' grid
  const char* documents;             // the documents' table
  const char* items;                 // the settled documents' table
  const char* lines;                 // the payment lines' table
  const char* lineAmount;            // a line's amount field
  const char* settledTotal;          // the documents settled, on the receipt or payment
  const char* amountHeading;         // the line amount's column
  const char* chequeBank;            // the column of the bank a new cheque is drawn on (none: not asked)
  const char* master;                // the parties' table
  const char* partyField;
  const char* chequeTotal;           // the party's cheques waiting, moved by a new cheque
  const char* partyAccount;          // the party's ledger account
  double sign;                       // +1: the lines are money in (debits), -1: money out
};

}  // namespace qvtest
