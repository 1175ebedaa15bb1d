// The lines of a stock document (internal issue, location transfer,
// quantity and cost adjustment) posted to the stock cards, and the
// document-wide steps: cancellation, the receipt of a two-step transfer,
// the re-posting of its voucher, the header totals when line entry ends.
// Every routine works on the current STTRN record (the document) and the
// current STCRD record (the line) of a table set, without a window, and
// each is one ledger save: a refused shortage, a refused authorisation or a
// failed write puts back the line, the cards, the vouchers and the header.
#pragma once

#include <string>

#include "stock/cardrecord.h"

struct CQVData;

constexpr int kMsgStockDocumentCancelled = 30;
constexpr int kMsgStockLineItemShort = 4091;
constexpr int kMsgStockLineSetShort = 4118;
constexpr int kMsgStockAuthoriseShortage = 4092;
constexpr int kLogStockDocumentCancelled = 562;

// The form's state a posting needs. The form fills it from its command; a
// program without a window fills it itself.
struct StockDocumentPosting {
  CQVData* db = nullptr;
  char kind = '6';           // '6' issue, '4' transfer, '8' quantity, '5' cost adjustment
  bool twoStep = false;      // a transfer confirmed by its receipt
  StockCardRecord card{};    // the stock-card work record
  StockCardRecord saved{};   // the line's amounts kept when its edit began
  double savedBaseQty = 0;   // field XTRNQTY when the edit began, 0 for a new line
  double savedValue = 0;     // field XTRNVAL when the edit began
  double savedQty = 0;       // quantity, factor and unit when the edit began
  double savedFactor = 0;
  std::string savedUnit;
  double onHand = 0;         // on hand at the line's location, last read
  double onHandValue = 0;
  bool linesChanged = false;
  // The item and the absolute quantity of the last downward quantity
  // adjustment: the next line starts with them (a move between locations).
  std::string rememberedItem;
  double rememberedQty = 0;
};

// The transaction kind digit of a frame's command (45415 '6', 45419 '4',
// 45418 and 45428 '8', 45414 '5'); 0 for another command.
char StockDocumentKindOfCommand(int command);
// The movement sign of the kind's lines: +1 for the quantity adjustment,
// whose quantities carry their own sign.
int StockDocumentSign(char kind);

// item_BeforeAdd: the blank line of the current document.
int StartStockDocumentLine(StockDocumentPosting& p, bool lineDescriptionFromItem);
// item_BeforeEdit: the line's values kept for the change and its checks.
int RememberStockDocumentLine(StockDocumentPosting& p);

// One line posted: mode 1 added (numbered and appended here), 3 changed, 2
// removed, 4 reversed with its document. 1 posted; -1 refused or failed,
// shown once, and everything as it was (the line of mode 1 not appended).
int PostStockTransactionLine(StockDocumentPosting& p, int mode);
// item_Add, item_Edit, item_Delete: the posting with the remembered item of
// a downward quantity adjustment and the document's user stamp.
int AddStockDocumentLine(StockDocumentPosting& p);
int ChangeStockDocumentLine(StockDocumentPosting& p);
int RemoveStockDocumentLine(StockDocumentPosting& p);

// The current transfer-out line removed (mode 2) or reversed (4) with its
// transfer-in twins, inside the caller's save. 0 done, 605 a shortage the
// item's policy lets pass, -1 refused or failed (shown).
int RemoveTransferLine(StockDocumentPosting& p, int mode);

// Every line reversed and the document marked 'C' without lines; the
// rights and the question are the caller's. rightLevel 2 logs event 562.
// 1 cancelled; 0 refused or failed: the document, its lines and its
// voucher as they were, the failure logged (562) with rightLevel 2.
int CancelStockDocument(StockDocumentPosting& p, int rightLevel);
// A cancelled document deleted in one save: its stock voucher removed, the
// authorising user stamped, its remark lines deleted and the document
// marked deleted. The rights are the caller's. 1 deleted; 0 failed, and
// the document, its remarks and its voucher as they were.
int DeleteCancelledStockDocument(CQVData* db);
// The receipt of a two-step transfer confirmed: the document becomes '1'.
// The lines stay as they are, so no balance of the item, its source or its
// destination moves, then or after a recalculation of the whole file.
// 1 confirmed, 0 not (already confirmed, cancelled, or a failed write).
int ConfirmTransferReceipt(StockDocumentPosting& p);
// The document's stock voucher removed and posted again (the question is
// the caller's). 1 posted, 0 not (message 30 for a cancelled document).
int RepostStockDocument(StockDocumentPosting& p);
// Every line of the cost adjustment takes its entered value as its cost;
// the document total follows. Inside the caller's save: 0, or -1.
int SumCostAdjustmentValues(CQVData* db);
// Every line of the document takes the department (4 characters) or, with
// none, the document's two posting accounts. Inside the caller's save: 0,
// or -1.
int UpdateDocumentCardLines(CQVData* db, const char* docNumber, const char* department);
// A department change of the document: its lines and voucher follow. 1, or
// 0 with everything as it was.
int ChangeStockDocumentDepartment(StockDocumentPosting& p);

// item_Esc: the last line number and the total of the stock lines into the
// header, the voucher removed when no line is left, status 'N'. 1 written,
// 0 not (everything as it was).
int EndStockDocumentLines(StockDocumentPosting& p);

// --- Approval ------------------------------------------------------------------

constexpr int kMsgStockNotApprovable = 76;
constexpr int kMsgStockRangeLockFailed = 87;
constexpr int kMsgStockRangeApproved = 657;
constexpr int kMsgStockApproveUnprinted = 8201;
constexpr int kLogStockApproved = 565;
constexpr int kLogStockReapproved = 567;
constexpr int kLogStockApprovalCancelled = 568;

// The approver (the authorising user) and today's date into the current
// document, or blanks (approve false), written under its lock; rightLevel
// 2 logs 565, or 567 with the previous date (DD/MM/YY) and approver, or
// 568. 1 written, 0 not.
int WriteStockApproval(CQVData* db, bool approve, int rightLevel);

struct StockApprovalRange {
  std::string docType;       // two characters
  std::string doc1, doc2;    // document numbers (12), blank: open
  std::string date1, date2;  // CCYYMMDD
  bool askUnprinted = false; // question 8201 before an unprinted document
};
// Approves the documents of the type, numbers and dates in date order:
// one that is not 'N' or 'M' is an error (76), one whose lock is refused
// too (87); no activity-log entry. Counts into approved and failed;
// message 657 at the end.
void ApproveStockDocumentRange(CQVData* db, const StockApprovalRange& r, int* approved, int* failed);

// --- Printing ------------------------------------------------------------------

constexpr int kMsgStockDocumentNotPrintable = 4239;
constexpr int kLogStockReprint = 557;
constexpr int kLogStockPrintAuthorised = 564;

// Whether a print preview of the current document may go to the printer:
// not under re-print control (the type's re-print level reprintLevel: '0'
// none, a digit, blank the company's).
bool StockPreviewMayPrint(char reprintLevel);
// After the first copy of the current document went to the printer: a
// re-print under control logged (557 with the number, the last print's
// user, date and time, and the new count), else a print a supervisor
// authorised (beforePrintResult 2) logged as 564; then the printing user,
// the count raised by one and the run's date (CCYYMMDD) and time written
// under the document's lock, in one save. The new count, or -1 when the
// document could not be written (nothing changed).
int RecordStockDocumentPrint(CQVData* db, char reprintLevel, int beforePrintResult, const char* runDate,
                             const char* runTime);
