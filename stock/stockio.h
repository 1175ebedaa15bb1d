// Small helpers shared by the stock library: field texts and numbers, the
// writes that go through the data layer's write scope, the run-log entry and
// the test hook that refuses the n-th lock of a call.
#pragma once

#include <string>

#include "base/textutil.h"  // FieldBytes, SetFieldText

struct CQVData;
struct DATA4;
struct FIELD4;

// Message numbers of the stock library.
constexpr int kMsgNoJournalBook = 43;
constexpr int kMsgDescriptionExpression = 44;
constexpr int kMsgStockShortage = 605;
constexpr int kMsgSetContainsItself = 2010;
constexpr int kMsgItemMissing = 2101;
constexpr int kMsgItemLocked = 2102;
constexpr int kMsgDocumentItemMissing = 2108;
constexpr int kMsgAccountSetMissing = 2109;
constexpr int kMsgPostingAccountBlank = 2110;  // the pair of lines is not posted
constexpr int kMsgLocationBlank = 2111;
constexpr int kMsgLocationLocked = 2112;
constexpr int kMsgLocationNotAdded = 2117;
constexpr int kMsgCardLineMissing = 2121;
constexpr int kMsgDateAfterPeriods = 2164;
constexpr int kMsgStockNotWritten = 2179;  // everything put back
constexpr int kMsgReceiptBelowReturns = 2016;
constexpr int kMsgSetComponentShort = 4091;
// Run-log messages (their log wording is the number plus 1000).
constexpr int kLogNoMemory = 5;  // below 2000: its own wording
constexpr int kLogReceiptMissing = 2015;
constexpr int kLogReturnOtherLocation = 2178;
constexpr int kLogBadFactor = 2672;
constexpr int kLogNotApplied = 2675;
constexpr int kLogReturnTakenBySale = 2677;
constexpr int kLogAdjustmentBeforeReceipt = 2679;
constexpr int kLogTransferFromLaterLayer = 2688;
constexpr int kLogReturnAsIssue = 2694;
constexpr int kLogReturnBeforeSale = 2676;
constexpr int kLogReturnMoreThanSold = 2678;
constexpr int kLogCountPriceKept = 2695;

// The field's bytes at full width.
// Puts d back on rec after a walk; a record gone since (or none) leaves d
// where the walk ended.
void GoBackTo(DATA4* d, long rec);

// Writes the current record of d through the write scope (a scope of its
// own joins the open one). 0, or -1: the save has failed.
int StockWrite(DATA4* d);
int StockAppend(DATA4* d);
int StockDelete(DATA4* d);

// The current record of a second handle (clone) on the table of base,
// locked or written through base, whose position and buffer are put back:
// handles of one process refuse each other's record locks, so every card
// line a save changes goes through the one handle that holds them. The
// locked record is read again into the clone. 0, or -1.
int StockLockThrough(DATA4* base, DATA4* clone);
int StockWriteThrough(DATA4* base, DATA4* clone);

// LockRecord through the stock test hook. 0 or the lock's failure.
int StockLockRecord(DATA4* d);
// Test hook: asked before every lock the stock library takes, with its
// number in the current top-level call (from 1); a non-zero answer refuses
// the lock. Null removes it.
using StockLockTestHook = int (*)(int lock);
void SetStockLockTestHook(StockLockTestHook hook);
// Starts the lock count of a top-level call.
void ResetStockLockCount();
// Changes with every top-level call (each ResetStockLockCount).
int StockCallSerial();

// One run-log entry: message number with its printf arguments, through the
// form framework's run log (numbers 2000-2999 take their run-log wording).
// The passes also run outside a run (posting); there, with no log open, the
// entry is shown as a box as the framework does.
int StockRunLog(int number, ...);
