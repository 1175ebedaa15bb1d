// The journal voucher writer: every posting of the system ends here. It
// writes, merges, rewrites, cancels or deletes the voucher of a document in
// GLJNL (header) and GLJNLIT (lines), and marks the balance periods of every
// account and department it touches as stale (GLBAL).
//
// All of one call's writes go through the data layer's write scope: lines
// first, header last. A refused lock, a failed append, write or delete, or a
// cancelled lock wait puts everything back, marks the touched periods stale
// again, shows one message and answers 0. A document save that posts
// several times (mode 2, then mode 3 for document, stock and cheque lines)
// holds one LedgerSave around all its calls, so they succeed or fail
// together.
#pragma once

#include <string>
#include <vector>

#include "data/writescope.h"

struct CQVData;

// Message numbers of the writer.
constexpr int kMsgVoucherPostedProtected = 46;
constexpr int kMsgVoucherLocked = 1151;
constexpr int kMsgVoucherExists = 1152;
constexpr int kMsgVoucherMissing = 1153;
constexpr int kMsgVoucherWithoutNumber = 1154;
constexpr int kMsgAccountNotInChart = 1155;
constexpr int kMsgGroupAccount = 1156;
constexpr int kMsgVoucherSaveFailed = 8700;  // everything put back
constexpr int kMsgAssetVoucherDescription = 2951;
constexpr int kLogPostedVoucherRewritten = 573;

// Writer modes.
constexpr int kJournalAdd = 0;
constexpr int kJournalRewrite = 1;
constexpr int kJournalDelete = 2;
constexpr int kJournalMerge = 3;
constexpr int kJournalCancel = 4;

// Blank-padded fixed-width texts, no zero bytes.
struct VoucherHeader {
  char book[2];
  char date[8];     // CCYYMMDD
  char number[12];  // the document number
};

struct JournalLine {
  int lineNo;
  char account[15];
  char department[4];
  char codes[15];  // the journal form's line codes; blank from posting
  char description[50];
  char side;       // '0' debit, '1' credit
  double amount;
};

// Helpers to fill the fixed-width texts (cut or blank-padded).
void SetFixed(char* dest, int width, const char* text);
VoucherHeader MakeVoucherHeader(const char* book, const char* date, const char* number);
JournalLine MakeJournalLine(int lineNo, const char* account, const char* department, char side, double amount,
                            const char* description = "");

// 1 written (also when there was nothing to write), 0 refused or failed
// (shown; nothing changed). Modes above. stamp: merged lines get the change
// date and time and the header the changed-by fields.
int WriteJournalVoucher(CQVData* db, int mode, const VoucherHeader* header, const JournalLine* lines, int count,
                        int stamp);

// Combines lines of one account and department: same side summed into the
// first, opposite sides netted into the larger, the other set to zero.
void MergeVoucherLines(JournalLine* lines, int count);

// Marks period (1..24) of account + department stale: the GLBAL record is
// appended when absent (under its append lock, after a second seek), else
// its period flag is set to '0' under its record lock. With messages on, an
// account missing from the chart (once per writer call) and a group account
// are shown. 0, or -1 when a write failed (the save fails).
int MarkBalanceStale(CQVData* db, int period, const char* account, const char* department, int messages);

// Blanks department (4) when account (15) is a posting account without
// department use, or the code is not a department.
void NormalizeAccountDepartment(CQVData* db, const char* account, char* department);

// 0 when the voucher is absent or locked now for this table set (the lock
// stays until UnlockJournal); -3 posted and protected (message 46); -2
// locked by another user (message 1151).
int CheckVoucherFree(CQVData* db, const char* number);
// -1 absent, 'C' cancelled, else the posting status.
int GetVoucherStatus(CQVData* db, const char* number);
void UnlockJournal(CQVData* db);
void SetSavedVoucherStatus(CQVData* db, char status);
// The changed-by stamp (fields USERID and CHGDAT) of the current GLJNL
// record, written through the save. 0, or -1 when the write failed.
int StampVoucherUser(CQVData* db, const char* date);

// Debit and credit totals of a voucher's lines (document saves report an
// unbalanced voucher). 0, or -1 when the voucher has no line.
int SumVoucherSides(CQVData* db, const char* number, double* debit, double* credit);

// One save of one or more writer calls: a write scope that, when it fails,
// shows one message (unless a refusal was shown already) and, as the
// outermost scope, marks every touched period stale again after the put
// back.
class LedgerSave {
 public:
  explicit LedgerSave(CQVData* db);
  ~LedgerSave();
  LedgerSave(const LedgerSave&) = delete;
  LedgerSave& operator=(const LedgerSave&) = delete;
  void Fail() { scope_.Fail(); }
  bool failed() const { return scope_.failed(); }
  // 1 kept, 0 put back.
  int Commit();
  WriteScope& scope() { return scope_; }

 private:
  CQVData* db_;
  WriteScope scope_;
  bool outermostLedger_;
  bool ended_ = false;
};
// A refusal the writer showed: the save's failure needs no second message.
void NoteLedgerMessageShown();
// Whether the ledger save in progress has shown its refusal already (a
// caller owning the save then shows no failure message of its own).
bool LedgerMessageShown();

// Capture switch of the journal comparison: while a hook is set the writer
// hands every call to it and touches no table. Null switches it off.
using JournalCaptureHook = int (*)(CQVData* db, int mode, const VoucherHeader* header, const JournalLine* lines,
                                   int count, int stamp);
void SetJournalCaptureHook(JournalCaptureHook hook);

// Today's date and the time as the writer stamps them (tests set them).
using JournalClock = void (*)(char* date8, char* time4);
void SetJournalClock(JournalClock clock);
