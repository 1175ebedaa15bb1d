// The kind number of a sales document form, which the amounts, the posting
// and the line events of every receivables document test.
#pragma once

enum ArDocKind : int {
  kArCashSale = 0,
  kArCreditSale = 1,
  kArOtherIncome = 2,
  kArDeposit = 3,
  kArReceipt = 4,
  kArDebitNote = 5,
  kArCreditNote = 6,
};

// What a kind's frame and form are made of.
struct ArDocKindInfo {
  ArDocKind kind;
  unsigned command;       // the menu command of its frame
  const char* screen;     // screen name; the alternative form adds "0"
  int dialog;
  int altDialog;          // 0: none
  char type;              // ARTRN RECTYP
  const char* docType;    // default document type
  int printMenu;
  int printForms;
};
// The kind of a frame's command; null for another command.
const ArDocKindInfo* ArDocKindOfCommand(unsigned command);
const ArDocKindInfo& ArDocKindInfoOf(ArDocKind kind);

// The document's values when an edit starts, against which its save posts
// the difference; all zero and blank for a new document.
struct ArDocSnapshot {
  char vatType = ' ';
  char newVatType = ' ';
  double netValue = 0, vat = 0, net = 0, cash = 0, cheques = 0, tax = 0, discount = 0, interest = 0, deposit = 0;
  char number[13] = {};
  char customer[11] = {};
  char reference[13] = {};
  char depositNumber[13] = {};
  char department[5] = {};
  char salesman[11] = {};
  char date[9] = {};
  char noteCode = '~';
};

// The page keys of a saved document in browse mode (Ctrl+F8 53590, F7 53586,
// Ctrl+F7 53589, Shift+F7 53627, Ctrl+F10 53591): the grid each one edits
// for the kind, and whether that edit is a page edit (it posts nothing
// again and needs the level-9 edit right). grid -1: the key edits nothing in
// this kind.
struct ArPageCommand {
  int grid = -1;
  bool pageEdit = false;
};
ArPageCommand ArPageCommandOf(ArDocKind kind, int command);
