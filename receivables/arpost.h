// The save of a sales document: the spreading of its net value over its
// lines, the stock step of a line, the posting of sales documents and notes
// (customer balance, ledger voucher, VAT register, tax-invoice basis, the
// referenced invoice of a note), the re-posting of the voucher and the
// cancellation. Every routine works on the current ARTRN record of a table
// set and the document's before-edit image, without a window, and each is
// one ledger save: all of it lands or none.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "receivables/ardockind.h"
#include "stock/cardrecord.h"

struct CQVData;

constexpr int kMsgDocumentIsCancelled = 30;
constexpr int kMsgAskCancelDocument = 617;
constexpr int kMsgNoteWithoutInvoice = 4018;
constexpr int kMsgInvoiceNoLongerTakesNote = 4023;
constexpr int kMsgPaidSaleNotCancelled = 4039;
constexpr int kMsgSetItemShort = 4118;
constexpr int kMsgItemShort = 4091;
constexpr int kMsgAuthoriseShortage = 4092;
constexpr int kMsgNoteOverInvoice = 4101;
constexpr int kMsgVatBasisQuestion = 4606;
constexpr int kMsgNoteCodeAfterInvoice = 4608;
constexpr int kMsgCreditNoteRefund = 4616;
constexpr int kMsgDebitNoteReceipt = 4619;
constexpr int kMsgTakeLargerNote = 4639;
constexpr int kMsgLineBelowCost = 4653;
constexpr int kLogDocumentCancelled = 562;
constexpr int kLibNotAvailable = 5025;

// What one save of a document works on. The form fills it from its own
// state; a program without a window (the demonstration generator, the
// journal comparison) fills it itself.
struct ArPosting {
  CQVData* db = nullptr;
  ArDocKind kind = kArCreditSale;
  // The values at the start of the edit; all zero for a new document. A
  // successful save refreshes it, so that saving again posts nothing.
  ArDocSnapshot* image = nullptr;
  double vatRate = 7;           // the document's rate (percent)
  bool linesChanged = false;    // a line was added, changed or removed
  bool pageEdit = false;        // other income edited on its page
  bool relief = true;           // the form's shortage relief for plain items
  bool spreadWithoutRecalc = false;
  bool altForm = false;         // the document type uses the alternative layout
  bool logEdits = false;        // the user's edit right asks for log 561
  StockCardRecord card{};       // the stock-card work record
  StockCardRecord savedCard{};  // its amounts kept by BeforeEdit
  double savedAmount = 0, savedQty = 0, savedFactor = 0;
  // The form's lock release (customer, orders, journal); unset: the
  // customer and journal locks of db are let go.
  std::function<void()> releaseLocks;
  // The re-post question; unset: yes.
  std::function<bool()> confirmPosting;
};

// The kind of the document on db's current ARTRN record.
ArDocKind ArKindOfDocument(CQVData* db);
// The movement character of a kind's lines: '9' sales, '<' other income,
// '=' debit notes, '2' returns; blank (no stock) for deposits.
char ArLineMovement(ArDocKind kind);

// The image of the current ARTRN record, of its own kind.
void TakeArDocSnapshot(CQVData* db, ArDocSnapshot* image);

// --- Spreading the document over its lines ---------------------------------

struct SpreadLine {
  double amount = 0;  // STCRD field 21
  bool exempt = false;  // field 11 '0'
};
struct SpreadSums {
  double total = 0, exemptPos = 0, exemptNeg = 0, taxNeg = 0;
  bool hasNonNegative = false;
};
SpreadSums SumSpreadLines(const std::vector<SpreadLine>& lines);
// The lines total of the document number as the spread works it out;
// false when it has no lines.
bool SumArDocumentLines(CQVData* db, const std::string& docNumber, double* total);
// The header values the pass shares out (after the amounts were worked out
// from the sums).
struct SpreadHeader {
  double afterDiscount = 0;  // ARTRN 21
  double discount = 0;       // 20
  double vat = 0;            // 27
  double netValue = 0;       // 29
  double deposit = 0;        // 23
  char vatType = '2';
  double rate = 7;
  bool otherIncome = false;
};
// The net value of each line, in document order. A negative line keeps its
// own value (less its VAT when prices include it); the earliest line that
// is not negative takes what remains, so the values add up to field 29 plus
// the deposit (before VAT when prices include it) to the satang.
std::vector<double> SpreadLineValues(const SpreadHeader& h, const std::vector<SpreadLine>& lines);

// The pass over the document's STCRD lines: field 17 the last line number,
// 18 the total, 25 the exempt part, the amounts worked out again, then each
// line's net value, salesman, department, date and movement written and the
// stock lines re-costed (not with spreadWithoutRecalc, which the pass
// clears). 1, or 0 when a write or a re-costing failed (inside the caller's
// save, which then fails).
int SpreadDocumentToLines(ArPosting& p, const char* docNumber, bool recalcAmounts = true);
// The same without re-costing the lines (the re-post's).
int SpreadDocumentToLinesNoRecalc(ArPosting& p, const char* docNumber);

// ARTRN 18 (and 25 for an exempt current line) += amount; amounts again.
void AddLineToDocumentTotals(ArPosting& p, double amount);

// --- Line steps ---------------------------------------------------------------

// The stock step of the current STCRD line: line mode 1 add, 2 and 4
// remove, 3 change. 0 done (a shortage accepted), -1 refused (shown). The
// caller's save fails on -1; the card then stands as before.
int ApplyArStockLine(ArPosting& p, int lineMode, int quiet);
// An other-income line (line mode 1 add, 2 and 4 remove, 3 change): 1
// posted, 0 not.
int ApplyOtherIncomeLine(ArPosting& p, int lineMode);
// Other income: the net value spread over the lines as their amounts and
// each posted. 1 when every line posted.
int SpreadNetOverLines(ArPosting& p);

// The removal of the current line (mode 2 remove, 4 cancel): a line whose
// number starts with '@' is passed over; a sales line gives its quantity
// back to its order line (at most to ordered less cancelled) and the back
// orders move by what was given back; a return line under policy 'N' that
// would drive the stock negative is refused. Then the totals, the line's
// remarks and its number. 1 removed, 0 refused (the caller's save fails).
int RemoveSalesStockLine(ArPosting& p, int mode);
int RemoveReturnStockLine(ArPosting& p, int mode);

// Warnings 4653 for the lines of a cash sale or invoice sold below cost
// (with the company's warning on).
void WarnLinesBelowCost(ArPosting& p, const char* docNumber);

// --- Postings -------------------------------------------------------------

// mode 2 save, 3 cancel. 1 posted, 0 not (nothing changed).
int PostArSalesDocument(ArPosting& p, int mode);
int PostArNote(ArPosting& p, int mode, int spread);
// The voucher of the current document written again. ask: the question
// first. 1 written, 0 not (also when refused).
int RepostArVoucher(ArPosting& p, int ask);
void DecideTaxInvoiceBasis(ArPosting& p);
void ReleaseDocumentLocks(ArPosting& p);

// A credit sale with payments is never cancelled: true, with 4039 shown.
// Asked before anything else of a cancel, the edit check included.
bool PaidSaleRefusesCancel(CQVData* db, int kind);

// Cancels the current document (not a receipt), its lines, payments and
// postings, all or nothing. The rights and the question are the caller's.
// 1 cancelled ('C'); 0 refused or failed: the document as it was, and the
// failure in the activity log (562).
int CancelArDocument(ArPosting& p);

// --- Parts of the deposits, receipts and orders -----------------------------
// Until they are installed, stand-ins pass a document without a deposit,
// payment line or order line and fail the save of one with them (LIB 5025).
struct ArSettlementHooks {
  int (*checkRemainingAndDeposit)(ArPosting& p) = nullptr;  // 1 passes
  int (*reapplyDeposit)(ArPosting& p) = nullptr;            // 1 done
  // mode 1 add, 2 delete the application of the current document to
  // settledDoc (12 characters).
  int (*writeDepositApplication)(ArPosting& p, const char* settledDoc, double amount, int mode) = nullptr;
  int (*removeChequeLine)(ArPosting& p) = nullptr;        // 1 removed (ARRCPCQ current)
  int (*postReceiptChequesToGl)(ArPosting& p) = nullptr;  // 1 posted
  int (*updateSalesOrderStatus)(ArPosting& p, const char* orderNumber) = nullptr;  // 1
};
void SetArSettlementHooks(const ArSettlementHooks& hooks);
int CheckRemainingAndDeposit(ArPosting& p);
int ReapplyDeposit(ArPosting& p);
int WriteDepositApplication(ArPosting& p, const char* settledDoc, double amount, int mode);
int RemoveChequeLine(ArPosting& p);
int PostReceiptChequesToGl(ArPosting& p);
int UpdateSalesOrderStatus(ArPosting& p, const char* orderNumber);

// The whole posting of the current document as its save posts it, for the
// journal comparison (a DocumentPostingHook): the voucher with the deposit
// before VAT, the stock voucher and the cheques.
enum class CompareModule;
int PostArDocumentForJournal(CQVData* db, CompareModule module, int type, int mode);

// The sales line step of the set-component picker (stock/linecells.h),
// on the document of the current ARTRN record.
int ApplyArStockLineOfDocument(CQVData* db, int lineMode, int quiet);

// A balance group of a customer moved from an old amount (customer, date)
// to a new one: the difference within one customer and period, else the
// old taken off and the new put on. 1, or 0 when a balance failed.
int MoveArBalance(CQVData* db, int group, int sign, const char* oldCustomer, const char* oldDate, double oldAmount,
                  const char* customer, const char* date, double amount, const char* docRef);
