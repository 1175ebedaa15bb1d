// The lines of a purchase document (its STCRD records): a line added,
// changed or removed with what it does to the document's totals, to the
// purchase-order line it receives and the on-order quantities, and to the
// stock card; the document's value spread over its lines as their stock
// values; the expense lines of other expenses apportioned; the end of line
// entry that posts the document. Each event that writes is one ledger save:
// a refusal puts back the line, the card, the order and the totals.
#pragma once

#include <string>
#include <vector>

#include "data/docamounts.h"
#include "ledger/jnlcompare.h"
#include "payables/apdockind.h"
#include "payables/apsnapshot.h"

struct CQVData;

constexpr int kMsgOrderLineMissing = 4049;
constexpr int kMsgOrderMissing = 4050;
constexpr int kMsgAboveOutstanding = 4056;
constexpr int kMsgOrderMissingGoOn = 4064;
constexpr int kMsgLineShortage = 4091;
constexpr int kMsgNegativeNetTaken = 4228;
constexpr int kMsgApSupplierNotOnFile = 2;  // the code
constexpr int kMsgApNegativeQuantity = 13;

// The kind of db's current APTRN record by its record type.
ApDocKind ApKindOfDocument(CQVData* db);
// The movement character of a kind's lines: '0' purchases and payments,
// '>' other expenses, '7' returns, '5' credit notes, blank for deposits.
char ApLineMovement(ApDocKind kind);

// --- Spreading -----------------------------------------------------------------

struct ApSpreadLine {
  double amount = 0;    // the line amount
  bool exempt = false;  // outside VAT (VAT flag '0')
};
struct ApSpreadHeader {
  double afterDiscount = 0;  // AFTDISC
  double discount = 0;       // DISCAMT
  double vat = 0;            // VATAMT
  double deposit = 0;        // ADVAMT
  double netValue = 0;       // NETVAL, the value before VAT
  char vatType = '2';        // FLGVAT: '1' prices include VAT
  double rate = 7;
  bool otherExpense = false;
};
// The stock value of each line, in document order: a negative line keeps
// its own amount (less its VAT when prices include it); each class (inside
// and outside VAT) is shared by amount, its first line taking what is left
// of the class, and the earlier of the two first lines what is left of the
// whole, so that the values add up to the value before VAT plus the
// deposit to the satang. All zero when both classes come to nothing.
std::vector<double> ApSpreadValues(const ApSpreadHeader& h, const std::vector<ApSpreadLine>& lines);

// The pass over the current document's lines: the last line number, the
// lines total and the part outside VAT into the header, the amounts worked
// out again, each line's stock value, invoice number, department, movement
// (and date for items that are not ordinary stock) written where it
// changed (every line with rewriteAll) and re-costed on its card. A
// shortage is shown (4091) and does not stop the pass. 1, or 0 when a write
// or a re-costing failed (the caller's save fails).
int SpreadApDocumentToLines(CQVData* db, ApDocKind kind, bool rewriteAll);

// Other expenses: the amount after discount (before VAT when prices
// include it) shared over the expense lines by their amounts, the last
// line taking the rest; each changed line re-costed. 1, or 0 when a line
// could not be (the caller's save fails).
int ApportionOtherExpense(CQVData* db);

// The negative net check: a negative net of a purchase or note takes the
// deposit off, then the discount (4222) and the deposit number (4223), or
// takes the deposit up to the amount after discount (4228).
void CheckApNegativeNet(CQVData* db, ApDocKind kind);

// AMOUNT (and the part outside VAT for a line outside VAT) += amount; the
// amounts worked out again.
void AddApLineToDocument(CQVData* db, ApDocKind kind, double amount);

// --- Line events -----------------------------------------------------------------

// What the form remembers of the line being edited.
struct ApLineEdit {
  double amount = 0, qty = 0, factor = 0;
  bool manual = false;  // the user chose to type the lines of this document
};

// A blank line: location (the type's default, else "01"), movement by
// kind, the header's department; the remembered line cleared.
void StartApLine(CQVData* db, ApDocKind kind, ApLineEdit& edit, const char* defaultLocation);
// rcvst_BeforeEdit: the line's amount, quantity and factor remembered.
void RememberApLine(CQVData* db, ApLineEdit& edit);
// rcvst_Add / apretst_Add for a line that is not a set: the line takes the
// document's number, date, supplier and invoice number and a free line
// number; its amount goes to the header. The grid appends it. 1, or 0
// when no line number is free (23 shown), or refused as the window refuses:
// a date outside the periods (70 or the locked period's message), a
// supplier not on file (2), a negative quantity on a line with an item or
// on a purchase (13).
int AddApLine(CQVData* db, ApDocKind kind);
// rcvst_Edit: an order-linked line moves its order line's outstanding
// quantity and the on-order totals by the change (refused above the
// outstanding quantity, 4056), the order's completion follows; the amount
// difference goes to the header. apretst_Edit: the card re-costed. Both
// write the line and the header in one save. 1, or 0 refused (all put
// back).
int ChangeApLine(CQVData* db, ApDocKind kind, const ApLineEdit& edit);
// rcvst_Delete / apretst_Delete (mode 2) and the cancellation (mode 4): the
// order line gets back at most what it ordered less what was cancelled,
// the card loses the movement under the negative-stock rule, the on-order
// totals and the order's completion follow; the line's remarks go, the
// line is deleted and the header written, in one save. 1, or 0 refused
// (all put back).
int RemoveApLine(CQVData* db, ApDocKind kind, int mode);
constexpr int kMsgPaidNoCancel = 4039;
constexpr int kMsgNotePaidNoCancel = 4090;
// Cancels db's current document of kind 0 to 3, 5 or 6 (53515) in one
// ledger save: a paid credit purchase (4039) or a paid note of settlement
// type '2' (4090) is refused; every line taken out of stock (mode 4) and
// deleted with the document's card lines, the deposit given back, the cheque
// lines of a paying kind removed without vouchers, the amounts blanked and
// worked out again, the tax slips deleted, then the posting in cancel mode
// (status 'C'). old: the values remembered when the cancel began. 1
// cancelled; 0 refused or failed: nothing has changed.
int CancelApDocument(CQVData* db, ApDocKind kind, const ApDocSnapshot& old);

// The order completion update of the order number (12 characters): open
// while a line has an outstanding quantity. Inside the caller's save. 1,
// or 0 when the order could not be written.
int UpdatePurchaseOrderCompletion(CQVData* db, const char* order);

// The save of a document with its lines (the form's save, the end of line
// entry, a pick): the lines spread (not for a document brought forward),
// other expenses apportioned, the negative net check, then SaveApDocument,
// all in one ledger save. 1 saved, 0 nothing changed.
int SaveApDocumentWithLines(CQVData* db, ApDocKind kind, const ApDocSnapshot& old);
// Whether the save posts the document again whole: one on file (not
// brought forward) whose department, posted note type or VAT prorating
// differs from what the edit began with.
bool RepostDueToHeaderChange(CQVData* db, ApDocKind kind, const ApDocSnapshot& old);
// rcvst_Esc: the lines spread, the negative net check, the document posted
// and written against old. 1 posted, 0 not (all of it put back).
int EndApLines(CQVData* db, ApDocKind kind, const ApDocSnapshot& old);

// A document a program left unfinished when it stopped between its lines
// and their end (the window saves each line and posts the document when its
// lines end): a payment whose cheque lines do not add up to the cheque total
// on file or that settles documents and paid nothing for them (stopped
// after its pick), another document whose lines do not add up to its lines
// total, or a new one whose entry never kept a line (TradeDocLinesNeverCame).
// A document brought forward has no lines of its own.
bool ApDocumentUnfinished(CQVData* db, ApDocKind kind);
// Finishes it as leaving its lines does, against old (what is on file): a
// payment's cheques summed and posted, or, stopped after its pick, its
// documents given back and the payment dropped (its record then deleted);
// a new document that never kept a line dropped, its number given back to
// docType's series where no later one was issued; another document's lines
// spread and posted. 1, or 0 (nothing changed).
int FinishApDocument(CQVData* db, ApDocKind kind, const ApDocSnapshot& old, const char* docType = nullptr);

// --- The order picker ------------------------------------------------------------

constexpr int kMsgOrderCancelled = 4041;
constexpr int kMsgPickAboveOutstanding = 4057;  // decimals, outstanding quantity

// One order line picked for receiving.
struct ApOrderLinePick {
  long lineRec = 0;  // its POPRIT record
  double qty = 0;
  double price = 0;
  std::string disc;         // discount text (10)
  std::string location;     // (4)
  std::string description;  // (50)
  char vatFlag = '1';
};
// The order of the current document's order field, found and open: 2 when
// it is not on file, 4041 when it was cancelled (shown). 1, or 0.
int CheckApPickOrder(CQVData* db);
// Every open line of the order with its whole outstanding quantity (F6),
// at its own location or, when blank, at location.
std::vector<ApOrderLinePick> AllOpenApOrderLines(CQVData* db, const char* order, const char* location);
// The picked order lines received on the current cash or credit purchase
// in one save: each order line read again under its lock (a quantity above
// what is outstanding now refuses the whole pick with 4057), a card line
// made and posted to its item's card, the on-order totals and the line's
// outstanding quantity lowered, the lines total and the order's completion;
// the document written. 1, or 0 with nothing changed.
int WritePickedApOrderLines(CQVData* db, ApDocKind kind, const std::vector<ApOrderLinePick>& picks);

// --- The receipt picker ------------------------------------------------------------

// One received line picked for a return or credit note: the values its
// sub-screen left.
struct ApReturnLinePick {
  long lineRec = 0;  // the received document's STCRD record
  std::string item, location, unit, disc, description;
  double qty = 0, price = 0, factor = 1, discount = 0, amount = 0;
  char backToStock = 'N';  // RETSTK
  char free = ' ';
  char vatFlag = '1';
};
// Whether a returned line keeps its received line's reference: both dates
// on the same side of the end of the twelfth period, so a return never
// points into another year's lots.
bool KeepsReceivedReference(const std::string& receivedDate, const std::string& returnDate);
// The picked received lines written as new lines of the current return
// ('7') or credit note ('5') in one save: the document's department,
// supplier and invoice number, a free line number, the picked values, the
// received line's reference under the rule above; the lines total and the
// user stamp written. 1, or 0 with nothing changed.
int WritePickedApReturnLines(CQVData* db, ApDocKind kind, const std::vector<ApReturnLinePick>& picks);

// --- Without the form ------------------------------------------------------------

// The set picker's per-line step: the current line through ApplyApStockLine.
int ApplyApStockLineOfDocument(CQVData* db, int mode, int quiet);
// The journal comparison's pass over payables documents: kJournalDelete and
// kJournalCancel on the stored voucher; kJournalMerge posts the whole
// document as the re-post does (its stock voucher, its cheque lines, its
// voucher from the full amounts with the VAT entry prepared). 1 or 0.
int PostApDocumentForJournal(CQVData* db, CompareModule module, int type, int mode);
