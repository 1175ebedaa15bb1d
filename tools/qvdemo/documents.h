// The documents the generator's steps save, each as its window saves it:
// sales documents with their lines, credit notes picked from an invoice,
// receipts, purchases, returns and documents brought forward. A step of
// the generator (or of a test's own company) calls them on the open
// company of its context.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "receivables/ardockind.h"
#include "payables/apdockind.h"
#include "tools/qvdemo/demo.h"

namespace qvdemo {

// --- Sales ---------------------------------------------------------------------

// A sales document's header as its form fills it: the defaults of a new
// document, the customer's salesman, territory and credit days, then the
// append under the series' next number.
struct ArHeader {
  ArDocKind kind;
  const char* customer;
  int day;
  char vat;                // '0' none, '1' prices include VAT, '2' VAT added
  std::string reference;   // the invoice of a note, the order of an invoice
  char noteCode = ' ';     // a note's settlement
  bool nextMonth = false;  // dated in the second month
  std::string deposit;     // the customer's deposit an invoice applies
  double depositAmount = 0;
  const char* reason = nullptr;  // a note's reason, the first line of its remarks
};

// One line typed into the document's line grid: item, location, quantity
// and unit price in the item's selling unit.
struct ArLine {
  const char* item;
  const char* location;
  double qty;
  double price;
};

// A document of typed lines, posted as leaving its line grid posts it; its
// number is answered.
bool SaveArDocument(DemoContext& c, const ArHeader& h, const std::vector<ArLine>& lines, std::string* number);

// A credit note of goods returned from an invoice, picked from its lines
// and put back into stock; code the settlement the user chooses ('1' set
// off against the invoice, '2' an open credit, '3' refunded at once).
// reason: the note's reason, the first line of its remarks.
bool SaveCreditNote(DemoContext& c, const char* customer, int day, const std::string& invoice, char code,
                    const std::vector<std::pair<const char*, double>>& returned, std::string* number,
                    const char* reason = nullptr);

// One payment line of a receipt: a cheque received ("QR", its number),
// cash ("CH") or tax withheld by the customer ("TX"); amount 0 takes what
// the other lines leave to settle.
struct Payment {
  const char* type;
  const char* cheque;
  double amount;
};

// A receipt: the customer's documents picked with the amounts settled,
// paid by its payment lines, and its payments ended. Its record, 0 when
// it failed.
long SaveReceipt(DemoContext& c, const char* customer, int day,
                 const std::vector<std::pair<std::string, double>>& settled, const std::vector<Payment>& payments);

// A customer's document brought forward as its form saves it: the amount,
// and what was received before the books began.
struct ArBroughtForward {
  const char* customer;
  const char* number;
  std::string date;
  const char* vat;  // "0" none, "2" VAT added
  double amount;
  double received;
  char kind = '3';
};
// Its record, 0 when it failed.
long SaveArBroughtForward(DemoContext& c, const ArBroughtForward& b);

// --- Purchases -----------------------------------------------------------------

// One line of a purchase order or a typed purchase: item, location,
// quantity and price in the item's purchase unit.
struct BuyLine {
  const char* item;
  const char* location;
  double qty;
  double price;
};

// A purchase document's header as its form starts and appends it, with the
// supplier held for the balance it moves; invoice: the supplier's tax
// invoice number, typed as the clerk types it from the supplier's paper.
bool NewApDocument(DemoContext& c, ApDocKind kind, const char* supplier, int day, const std::string& order,
                   const char* invoice = "");
// A line typed into a purchase's line grid, appended and put on its card
// as the grid does.
bool AddApTypedLine(CQVData* db, ApDocKind kind, const BuyLine& l);
// The lines ended as leaving the line grid ends them; the supplier and the
// documents let go; the document's number.
bool EndApDocument(CQVData* db, ApDocKind kind, std::string* number);
// Goods sent back from a received document as the receipt picker takes
// them, back into stock.
bool SaveReturn(DemoContext& c, const char* supplier, int day, const std::string& received, const char* item,
                double qty, std::string* number);

// A supplier's document brought forward as its form saves it: the amount,
// and what was paid before the books began. Its record, 0 when it failed.
struct ApBroughtForward {
  const char* supplier;
  const char* number;
  std::string date;
  double amount;
  double paid;
};
long SaveApBroughtForward(DemoContext& c, const ApBroughtForward& b);

// The demonstration's stock at the start of the year: its items, their
// opening quantities and the opening voucher of their value.
bool OpeningStock(DemoContext& c);

}  // namespace qvdemo
