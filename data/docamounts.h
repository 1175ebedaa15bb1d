// The amounts of a trading document, worked the same way on the customer
// and the supplier side: discount, deposit, VAT, net, paid and open
// amounts, the cash part of a document paid at once, the net of a paying
// document and the date a document counts as settled. Each side names its
// own fields; the kinds are numbered alike on both sides.
#pragma once

#include <string>

struct DATA4;
struct FIELD4;

// The kinds, numbered alike on both sides.
constexpr int kTradeCash = 0;     // paid at once
constexpr int kTradeCredit = 1;   // stays open
constexpr int kTradeOther = 2;    // other income or expense, paid at once, no discount
constexpr int kTradeDeposit = 3;  // stays open, no discount
constexpr int kTradePaying = 4;   // receipt or payment
constexpr int kTradeDebit = 5;    // the notes stay open without a settled date
constexpr int kTradeNote = 6;

// The two warnings of the check of a net below zero, on either side.
constexpr int kMsgNegativeNetDeposit = 4222;
constexpr int kMsgNegativeNetDiscount = 4223;
// A paying document with an amount and no date.
constexpr int kMsgPayingWithoutDate = 4225;

struct DocAmountFields {
  DATA4* doc = nullptr;
  FIELD4 *rectyp = nullptr, *docnum = nullptr, *docdat = nullptr;
  FIELD4 *amount = nullptr, *disc = nullptr, *discamt = nullptr, *aftdisc = nullptr, *advamt = nullptr,
         *total = nullptr, *exempt = nullptr, *rate = nullptr, *flgvat = nullptr, *vatamt = nullptr,
         *netamt = nullptr, *netval = nullptr;
  FIELD4 *paid = nullptr, *open = nullptr, *settled = nullptr, *settledDate = nullptr;
  FIELD4 *cash = nullptr, *cheques = nullptr, *chequesCleared = nullptr, *interest = nullptr, *tax = nullptr;
  FIELD4* documents = nullptr;  // paying documents: the documents paid; paid at once: the net amount
  // The two display fields the alternative layouts show the VAT base and
  // the part without VAT in (another table's buffer, never written).
  FIELD4 *shownBase = nullptr, *shownExempt = nullptr;
  // The settling items (paying number, settled number) on their tag by
  // settled number; the document table's tag by number.
  DATA4* items = nullptr;
  FIELD4 *itemPaying = nullptr, *itemSettled = nullptr;
  const char* itemTag = nullptr;
  const char* numberTag = nullptr;
  // A credit document's open amount leaves out its withholding tax.
  bool taxOffCreditOpen = false;
};

struct DocVatSplit {
  double base = 0;
  double exempt = 0;
};

// The current document's discount, totals, VAT, net and, by kind, its paid,
// open and cash figures. split, when given, takes the VAT base and the part
// without VAT.
void CalcTradeDocAmounts(const DocAmountFields& f, int kind, DocVatSplit* split = nullptr);
// The cash part of a document paid at once: interest + net - cheques - tax,
// less the discount on the paid amount for letter '7'.
void CalcTradeCashPart(const DocAmountFields& f);
// A paying document's discount (its text over the documents paid) and net;
// 0 with message 4225 when the net is positive and the date blank, else 1.
int CalcTradeSettlementNet(const DocAmountFields& f);
// The settled date of the current document from the documents that settle
// it: the latest of their dates (a paying document: its own settled date,
// for a deposit its date); a paying document not yet settled leaves it
// blank; with no settling document a settled document keeps its own date.
// The record buffer, positions and tags are put back.
void SetTradeSettledDate(const DocAmountFields& f);

// The items of paying documents (receipts or payments): their tag by paying
// number and the fields the deposits are read from.
struct PayingItemFields {
  DATA4* items = nullptr;
  const char* byPayingTag = nullptr;
  FIELD4 *paying = nullptr, *settled = nullptr, *kind = nullptr, *amount = nullptr;
};
struct ItemDeposits {
  bool any = false;   // the document has an item
  double total = 0;   // what its deposit items ('0') apply, to the satang
  std::string last;   // the number of the last deposit
};
// The deposits the items of paying document number apply. The items
// table's tag, position and buffer are put back.
ItemDeposits DepositsOfPayingItems(const PayingItemFields& f, const std::string& number);
