// The journal entry form's window-less rules: voucher numbering by book, the
// line buffer and its totals, F2 balancing, the line save with its stale
// balance marks, and the voucher commands that change stored vouchers
// (cancel, delete, approve, post). The form (ledger/glentry_qt.*) only
// shows these; tests drive them directly.
//
// Every multi-record save here is one LedgerSave: the lines and their stale
// marks first, the header last. A failure puts everything back and shows
// one message.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct CQVData;
struct CallbackCall;

// Messages of the journal entry form.
constexpr int kMsgVoucherCancelled = 30;        // edit of a cancelled voucher
constexpr int kMsgDeleteVoucherFirst = 36;      // delete before cancelling
constexpr int kMsgVoucherApproved = 88;         // edit of an approved voucher
constexpr int kMsgLineMarkedDeleted = 320;      // edit of a line marked deleted
constexpr int kMsgCancelVoucherQuestion = 617;  // cancel the voucher?
constexpr int kMsgApprovedCount = 657;          // vouchers approved
constexpr int kMsgVoucherInUseNotApproved = 87;  // range approval: held by another user
constexpr int kMsgNumberExists = 1002;
constexpr int kMsgUnbalancedLeave = 1010;
constexpr int kMsgZeroAmount = 1011;
constexpr int kMsgNotPostingAccount = 1014;
constexpr int kMsgBlankVoucherNumber = 1015;
constexpr int kMsgPostedVoucherAudit = 1017;
constexpr int kMsgPeriodNotOpen = 1021;
constexpr int kMsgVoucherDateOutsidePeriods = 1102;
constexpr int kMsgClearedChequeBlocks = 7012;
constexpr int kMsgClearedChequeNoEdit = 7002;
// The layout's counter is used up for that day or month: no number is
// issued out of order.
constexpr int kMsgVoucherCounterUsedUp = 8600;

// The placeholder the number field holds until the voucher is numbered.
constexpr const char* kNewVoucherPlaceholder = "**NEW** ";
// A line description standing for the voucher description.
constexpr const char* kVoucherDescriptionMarker = "\xA0\x20\xA0";

// The part of a voucher number in front of the counter: the book prefix (2)
// and the date parts of the layout (date CCYYMMDD; the year plus 543 in
// the Buddhist era). Empty for layout 0.
std::string VoucherNumberPrefix(const char* bookPrefix, const char* date, int layout, bool buddhistEra);
// The number that follows last (the highest stored number beginning with
// the prefix; null or blank when none), blank-padded to 12 into out. 0, or
// -1 when the layout's counter is used up (layout 1 past "Z99", the others
// past all nines), -2 for layout 0.
int ComposeVoucherNumber(const char* bookPrefix, const char* date, int layout, bool buddhistEra, const char* last,
                         char* out12);

// Base-36 line sequence of the line save: " 1" .. " z", "10" .. "zz"; n
// above 1295 stays "zz".
void Base36Sequence(int n, char* out2);

// One line of the voucher being edited.
struct VoucherLineSlot {
  bool deleted = false;
  char side = '0';  // '0' debit, '1' credit
  char flag = ' ';  // 'Y' adjusting line
  std::string account;     // 15
  std::string department;  // 4
  std::string loadedKey;   // account + department as loaded (19), blank for a new line
  std::string description;  // 50; the marker stands for the voucher description
  std::string extra;        // 15: the three further line codes, kept
  double amount = 0;        // positive; the side says which
  long rec = 0;             // GLJNLIT record, 0 when not stored
};

struct VoucherTotals {
  double debit = 0;
  double credit = 0;
  bool balanced() const;  // equal at two decimals
};
VoucherTotals ComputeVoucherTotals(const std::vector<VoucherLineSlot>& lines);

// F2 in a line's amount column (side '0' debit, '1' credit): the line
// takes the amount that balances the voucher, computed with the line's own
// amount left out. A negative result goes on the other side as positive.
void BalanceLineWithF2(std::vector<VoucherLineSlot>& lines, size_t row, char column);
// A typed amount: a negative one moves to the other side. 0, or
// kMsgZeroAmount for zero with nothing on the other side.
int EnterLineAmount(VoucherLineSlot& line, char column, double amount);

// The previous account a line save stores: blank, except for a stored line
// of a voucher posted from another module (number without the book prefix)
// whose account changed: then the account it had.
std::string PreviousAccountOf(const VoucherLineSlot& line, const char* voucher, const char* bookPrefix);

// The VAT base a tax line implies at rate percent, rounded to the satang;
// 0 for a rate below 0.01.
double VatBaseFromTax(double tax, double rate);

// The book the form works in (from its running-number record).
struct JournalBook {
  std::string prefix = "JV";  // 2
  std::string code = "01";    // 2
  std::string templateCode;   // 8
  bool lineNumbering = false;
};

// The voucher being edited.
struct VoucherEdit {
  JournalBook book;
  std::string number;       // 12
  std::string date;         // 8, CCYYMMDD
  std::string savedDate;    // date when editing began, blank for a new voucher
  std::string description;  // 50
  std::string reference;    // 12
  std::vector<VoucherLineSlot> lines;
  bool auditMode = false;
  bool linesRewritable = true;
  bool entryMode = true;
};

// Reads the lines of the voucher (loaded keys and record numbers set).
void LoadVoucherLines(CQVData* db, VoucherEdit& v);
// A template's lines into the buffer (the buffer cleared first); the
// template's description becomes the voucher's when the template exists.
// 1 found, 0 not.
int LoadTemplateLines(CQVData* db, const char* templateCode, VoucherEdit& v);

// Ctrl+F6 on a new voucher: the chosen voucher's lines become new lines
// (no record numbers), its number follows the book prefix of v (the first
// two characters replaced), and its date and description are taken over.
// 1, or 0 when the chosen voucher does not exist.
int CopyVoucherInto(CQVData* db, const char* chosen, VoucherEdit& v);
// Draws the next number of the book and appends the header under one hold
// of GLJNL's append lock (the lock-wait window while another user holds
// it). status is 'U' or 'P'. The number goes into v.number. 1 appended, 0
// refused or failed (shown).
int AppendNewVoucher(CQVData* db, VoucherEdit& v, int layout, char status);
// The number the book would draw next (for tests and the benchmark).
int NextVoucherNumber(CQVData* db, const char* bookPrefix, const char* date, int layout, char* out12);

// Writes the lines: deleted stored lines are kept marked deleted with the
// account "* deleted *", zero new lines dropped, the others appended or
// rewritten, the periods touched marked stale, the header stamped last.
// 1 written, 0 failed (everything put back, one message).
int SaveVoucherLines(CQVData* db, VoucherEdit& v);
// Leaving the lines of an unbalanced voucher whose date changed: the stored
// lines are read again and only they move to the new date (with their
// periods' marks); the unsaved edits are dropped. 1 done (also when the
// date did not change), 0 failed.
int MoveStoredVoucherLines(CQVData* db, VoucherEdit& v);
// Marks the periods the lines touch stale (loaded keys in the saved date's
// period, live lines in the current date's period). 0, or -1 on a failed write.
int MarkVoucherBalancesStale(CQVData* db, const VoucherEdit& v);

// Whether the voucher may be edited: 0, or the message refusing it (30
// cancelled, 1017 posted under audit mode in batch mode with balanced
// totals, 88 approved while approval is in use, 1102 / 1021 its date).
int CheckVoucherEditable(CQVData* db, const char* number, bool auditMode, bool entryMode, int approvalLevel);

// Voucher commands on the stored voucher of that number; the form asks
// its questions first. 1 done, 0 refused or failed (shown).
// Cancel: every line's amount blanked and its period marked stale; for a
// voucher of the book (number beginning with bookPrefix) its VAT entries
// blanked and marked 'C' and its slips deleted; the header stamped and set
// 'C'. Delete: only a cancelled voucher (else message 36); lines marked
// deleted with their periods marked; for a voucher of the book its VAT
// entries, cheques and slips deleted; the header last. Under audit mode a
// posted voucher is refused (46); a cleared cheque of the voucher refuses
// both (7012) before anything changes.
int CancelVoucher(CQVData* db, const char* number, bool auditMode, const char* bookPrefix);
int DeleteVoucher(CQVData* db, const char* number, bool auditMode, const char* bookPrefix);
// A new voucher whose lines were never written (left empty, or unbalanced)
// keeps no number: its header is deleted. 1 deleted, 0 kept (it has lines,
// or the write failed: shown).
int DropVoucherWithoutLines(CQVData* db, const char* number);
// Approval stamp (user and today) or its removal; with log the activity
// log takes 565 (first approval), 567 (again, with the earlier date and
// approver) or 568 (taken back).
int ApproveVoucher(CQVData* db, const char* number, int approve, bool log = false);
// Range approval of the book's vouchers dated first..last (CCYYMMDD) whose
// numbers lie within fromNumber..toNumber (blank: no bound). A voucher not
// normal ('N' or 'M') or held by another user (message 87) counts as
// failed; each stamped counts as approved. With approveUnprinted (a book
// that approves after printing) a voucher not yet printed is approved only
// when it answers true, else it counts as failed. progress hears each
// voucher's number before its checks and the counts after it.
struct ApprovalCounts {
  int approved = 0;
  int failed = 0;
};
struct ApprovalProgress {
  std::function<void(const std::string& number)> before;
  std::function<void(const ApprovalCounts& counts)> after;
};
ApprovalCounts ApproveVoucherRange(CQVData* db, const char* bookCode, const char* first, const char* last,
                                   const char* fromNumber, const char* toNumber, bool log = false,
                                   const std::function<bool(const std::string&)>& approveUnprinted = {},
                                   const ApprovalProgress& progress = {});
// Change status to POST: every unposted voucher of the book (of every
// book when bookCode is blank or null) becomes 'P'
// and every line's balance period is marked stale, since balances count
// posted lines only. The count posted, or -1 when the save failed.
int PostBookVouchers(CQVData* db, const char* bookCode);

// Attachments a new voucher's lines call for, in the order they open: the
// VAT entries (Purchase Tax and Sales Tax link accounts), then one cheque
// per line on a cheque account (a "ZR"/"ZP" method's account marked for
// cheques, else the post-dated cheque link accounts), then a slip per line
// on the Accrued Withholding Tax link account. Lines marked deleted open
// nothing.
enum class AttachmentKind { kPurchaseVat, kSalesVat, kReceivedCheque, kPaidCheque, kWhtSlip };
struct VoucherAttachment {
  AttachmentKind kind;
  size_t line = 0;           // index in the voucher's lines
  std::string chequePrefix;  // a method's prefix, blank otherwise
  std::string bankAccount;   // a paid-cheque method's bank account
};
std::vector<VoucherAttachment> PlanVoucherAttachments(CQVData* db, const VoucherEdit& v);
// A new VAT entry of the voucher in the ISVAT buffer (side 'P' or 'S'):
// number, dates and name from the voucher; with a line its description is
// the name, its amount the VAT and the base the amount the VAT implies at
// rate, or a line's amount within 1.00 of it.
void StartVoucherVatEntry(CQVData* db, const VoucherEdit& v, char side, const VoucherLineSlot* line, double rate);
// A new cheque of the voucher in the BKTRN buffer (kind "QR" or "QP"),
// keeping the current record's prefix and bank account; with a line its
// amount, department and text, and a method's prefix and bank account.
void StartVoucherCheque(CQVData* db, const VoucherEdit& v, const char* kind, const VoucherLineSlot* line,
                        const std::string& methodPrefix, const std::string& methodBank);
// Stamps the cheque buffer (user, today, the voucher's date as received or
// issued, the amounts, no deposit slip) and appends or rewrites it. 1, or
// 0 failed (shown).
int StoreVoucherCheque(CQVData* db, const VoucherEdit& v, bool adding);
// A new VAT entry in the buffer appended. 1, or 0 failed (shown).
int StoreVoucherVatEntry(CQVData* db);

// An edited VAT entry of the voucher (the ISVAT buffer on its record):
// the document date becomes the voucher's and the entry is rewritten. 1,
// or 0 failed (shown).
int RewriteVoucherVatEntry(CQVData* db, const VoucherEdit& v);
// Whether the current cheque of the BKTRN buffer is cleared.
bool VoucherChequeCleared(CQVData* db);

// Reference marking: each marked voucher (GLJNL record) takes its chosen
// reference, one voucher at a time under its record lock; a voucher that
// cannot be locked or written keeps its old reference. The count written.
struct ReferenceMark {
  long record = 0;
  std::string reference;  // 12
};
int WriteVoucherReferences(CQVData* db, const std::vector<ReferenceMark>& marks);

// Printing. Whether the preview of a voucher may send it to the printer:
// not under reprint control, which the book's reprint level ('0' none,
// '1'..'9', blank: the company's) and the company's reprint setting
// decide, and not for a voucher of document status 'O'.
bool VoucherPreviewMayPrint(char bookReprintLevel, int companyReprint, char docStatus);
// After a voucher's first copy went to the printer: the header read again
// under its lock, a re-print under control logged (557 with the number,
// the last print's date and time, and the new count), else a print a
// supervisor authorised (beforePrintResult 2) logged as 564; then the
// printing user, the count raised by one and the run's date (CCYYMMDD) and
// time written and the header unlocked. The new count, or -1 when the
// header could not be written.
int RecordVoucherPrint(CQVData* db, const char* number, char bookReprintLevel, int beforePrintResult,
                       const char* runDate, const char* runTime);
// Log entries of the approval commands.
constexpr int kLogVoucherApproved = 565;
constexpr int kLogVoucherApprovedAgain = 567;
constexpr int kLogVoucherApprovalCancelled = 568;
constexpr int kLogVoucherReprint = 557;
constexpr int kLogVoucherPrintAuthorised = 564;
constexpr int kMsgVoucherNotPrintable = 4239;

// Journal templates. A line appended to a template: its code the
// template's, a blank side stored as debit. 1, or 0 failed (shown).
int AppendTemplateLine(CQVData* db, const char* templateCode, const char* account, const char* department,
                       const char* description, char side, double amount);
// Deletes a template: its lines first, then the header, in one save.
// 1, or 0 absent or failed (everything put back, one message).
int DeleteTemplate(CQVData* db, const char* templateCode);

// A department pattern of the statement columns: blank, or holding '*' or
// '?' in its first four characters.
bool IsDepartmentPattern(const std::string& text);
// "vb_isdep": a pattern is accepted as typed; any other code must be a
// department, else the department select list ("isdepsl") picks one.
// 1 accepted, 0 refused.
int vb_isdep(CallbackCall& call);
