// The journal comparison: every chosen payable, receivable, bank and stock
// document of a date range is posted again with the journal writer switched
// to capture, and the captured voucher is compared line by line with the
// stored one; the differences go to a text report shown in the preview. The
// re-post by modules walks the same documents with the writer on and posts
// each one's voucher again, as its save posts it.
//
// The document postings live in the folders above the ledger: each module's
// pass reaches them through a hook the program fills at start-up.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ledger/journal.h"

struct CQVData;

constexpr int kMsgRunningNumberMissing = 43;  // with the document number and type
constexpr int kMsgCompareHeading = 351;        // with today's date and the time
constexpr int kMsgCompareHeadingLast = 361;
constexpr int kMsgCompareEnd = 363;
constexpr int kMsgCompareLinkOff = 364;
constexpr int kMsgCompareNothingFound = 634;
constexpr int kMsgComparePeriodLocked = 1021;
constexpr int kMsgCompareReportFile = 1030;

// --- Capture ----------------------------------------------------------------

// One line of a voucher image: the voucher's status ('N' or 'C'), book,
// date and number; the line's account, department, previous account (stored
// lines only), side and amount. A voucher known only by its number has one
// line with a blank account.
struct CapturedLine {
  char status = 'N';
  std::string book, date, number, account, department, previousAccount;
  char side = '0';
  double amount = 0;
};

// Switches the writer to capture into a buffer of its own; EndCapture
// switches it back and forgets the buffer.
void StartCapture(CQVData* db);
void EndCapture();
bool CaptureActive();
// The writer's capture path: mode 2 and 4 note the voucher's number with
// status 'N' or 'C'; mode 1 empties the buffer; modes 0, 1 and 3 add their
// lines, merged by account and department, a negative amount on the other
// side. Answers 1.
int CaptureVoucher(CQVData* db, int mode, const VoucherHeader* header, const JournalLine* lines, int count,
                   int stamp);
const std::vector<CapturedLine>& CapturedVoucher();
void ClearCapturedVoucher();

// The stored voucher of a 12-character number as an image (any number of
// lines), and the order both images are compared in: side, amount,
// previous account, account and department.
std::vector<CapturedLine> LoadStoredVoucher(CQVData* db, const char* number);
void SortVoucherImage(std::vector<CapturedLine>& image);

// Compares the captured voucher with the stored one of the number, writes
// the difference (if any) to the report text and empties the buffer.
// 1 when a difference was reported, else 0.
int CompareCapturedVoucher(CQVData* db, const char* number, std::string* report);

// 1 when the date's period exists and is not locked.
int IsPeriodOpenForCompare(const char* date);

// --- Options (the compare window's parameter record, ISFLD) ----------------

struct CompareOptions {
  std::string from, to;           // the date range
  bool payables[7] = {};          // kinds '0', '1', '3', '4', '5', '9', '7'
  bool receivables[7] = {};       // the same kinds
  bool bank[8] = {};              // "QR", "QP", "BD", "BW", "BT", "BU", "BV", "WQ" ("BQ" with "QR")
  bool stock[4] = {};             // '6', '8', '5', ':'
  bool accountTolerance = false;  // a stored line renamed from the captured account passes
  bool checkPurchaseVat = true;
};
// The company changed: the next SetCompareDefaults fills the defaults.
void RequestCompareDefaults();
// Once after a request: the working period's bounds, tolerance 'N', the VAT
// check 'Y' and every document kind 'Y' into db's ISFLD buffer.
void SetCompareDefaults(CQVData* db);
// The switches of db's ISFLD buffer into the ledger's settings.
void ReadCompareOptions(CQVData* db);
const CompareOptions& GetCompareOptions();
void SetCompareOptions(const CompareOptions& options);

// --- The passes ---------------------------------------------------------------

enum class CompareModule { Payables = 0, Receivables = 1, Bank = 2, Stock = 3 };

// Posts the current document of a pass (its table on the document, the
// customer or supplier and the running-number record positioned) as its own
// save posts it. mode: kJournalDelete or kJournalCancel for the document's
// stored voucher, kJournalMerge for the whole posting of a live document
// (the document's voucher, its stock voucher, its cheques). type: the
// posting type of the document kind. 1 done, 0 failed (shown).
using DocumentPostingHook = int (*)(CQVData* db, CompareModule module, int type, int mode);
// The bank pass needs none: it posts through this folder's bank routines.
void SetDocumentPostingHook(CompareModule module, DocumentPostingHook hook);
DocumentPostingHook GetDocumentPostingHook(CompareModule module);

// What the window gives a run: its progress text (TXT1) and the stop button.
struct CompareProgress {
  std::function<void(const std::string& text)> show;
  std::function<bool()> stopRequested;
};

// The report's preview (filled at start-up); unset, the report is dropped.
using CompareReportViewer = void (*)(const std::string& path);
void SetCompareReportViewer(CompareReportViewer viewer);

// The comparison with the options read last. 0 when the run was made
// (report shown, or 634 when it found nothing), -1 when stopped or failed.
int RunJournalCompare(CQVData* db, const CompareProgress* progress);
// The same passes with the writer on: each document's voucher deleted and
// posted again, one save per document, stopping at the first failure or a
// stop. Documents dated in a locked period are left alone (1021 once). 0 or
// -1.
int RepostJournalByModules(CQVData* db, const CompareProgress* progress);
