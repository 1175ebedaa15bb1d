// Payment ('ZP') and collection ('ZR') methods: the save of a method as the
// methods' window stores a new row, shared by that window and whatever else
// adds a method.
#pragma once

#include <string>

struct CQVData;

struct PaymentMethod {
  std::string type;           // "ZP" payment, "ZR" collection
  std::string code;           // PREFIX: the code its cheque numbers begin with
  std::string thai, english;  // POSDES, POSDES2
  char cheque = 'N';          // SRV_VATTYP: 'Y' the method takes cheques
  std::string bank;           // SHORTNAM: the bank account paid through; blank when none
  std::string account;        // ACCNUM01: the method's own ledger account
};

// The method of the row in the ISRUN buffer.
PaymentMethod PaymentMethodOfBuffer(CQVData* db);

// Appends the method as one of the user's own (status 'Y': its code free to
// change while no cheque names it, and free to delete) under a write scope;
// the ISRUN buffer and record are the new method's. 1 added, -1 not
// (nothing written).
int AddPaymentMethod(CQVData* db, const PaymentMethod& method);
