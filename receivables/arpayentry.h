// The payment line being typed on a sales document (cash sale, other
// income, deposit, receipt): the payment type chosen, whether the typed
// number is a new cheque or one already received, the amount the line may
// still take and the checks of its amount. Nothing is written here: the
// row's save (AddArPaymentLine) writes the bank record and the line.
#pragma once

#include <string>

struct CQVData;

constexpr int kMsgZeroAmount = 1011;
constexpr int kMsgNothingToSettle = 4112;
constexpr int kMsgPaymentNumberInUse = 7009;

struct ArPayEntry {
  std::string type;        // two characters; blank until chosen
  bool banked = false;     // payments of the type are banked cheques
  std::string bank;        // the type's bank (BKMAS code)
  bool newCheque = false;  // the number is free in the bank file
  bool existing = false;   // a cheque already received, applied again
  std::string bankRecord;  // BKTRN's buffer as the details left it
};

// The payment type chosen for the line: its banked flag and bank from its
// "ZR" running-number record. A type that is not banked takes the first
// ten characters of the document's number as its number. The running
// numbers stay where they were. false when the type is not on file.
bool ChooseArPaymentType(CQVData* db, const std::string& type, ArPayEntry* entry, std::string* number);

// What the line may still take: the cash part (field 36) on the cash
// kinds, the settled documents less what was received (43 - 28) on a
// receipt; a banked line never more than its cheque's amount not yet
// applied (BKTRN in the buffer; a new cheque's is first its amount).
double ArAmountToSettle(CQVData* db, bool receiptForm, const ArPayEntry& entry);

// The typed payment number (12). Banked: a free number is a new cheque
// dated the working date; a cheque received before is taken again while it
// has an amount left to apply. Not banked: the number must be free; the
// bank record is prepared dated as the document. 1 accepted, 0 refused
// (7009 or 2 shown). BKTRN's buffer is left for the details.
int CheckArPaymentNumber(CQVData* db, ArPayEntry* entry, const std::string& number);

// The amount received on the line: zero is refused (1011), as is more than
// toSettle (4008 with it). 1 accepted.
int CheckArReceivedAmount(double amount, double toSettle);
