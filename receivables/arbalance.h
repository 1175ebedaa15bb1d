// The customer's running figures: the outstanding balance on the customer
// record (ARMAS) and the period statistics of the balance record (ARBAL),
// moved by every posted receivables document; and the customer lock a
// document form holds while it works.
#pragma once

#include "stock/tradeside.h"

struct CQVData;

// Groups of ARBAL, each named by the number of its first field; period p of
// a group is the field p - 1 after it.
constexpr int kArGroupCashSale = kPartyGroupCash;
constexpr int kArGroupCreditSale = kPartyGroupCredit;
constexpr int kArGroupDebitNote = 51;
constexpr int kArGroupCreditNote = 75;
constexpr int kArGroupReceipt = 99;

// Posts amount for the customer on which db's ARMAS stands: before period 1
// into the brought-forward balance (not for cash sales), else into the
// group's period field; sign x amount into the outstanding balance (not for
// cash sales); a cash or credit sale moves the latest-sale date forward.
// The caller holds the customer record (LockArCustomer); the balance record
// is locked here. Both records are written through the caller's save when
// one is open (else one of their own). 1 when posted; 0 when the balance
// record could not be had, the date lies after period 24 or in no period
// (4094), or a write failed: nothing has changed then (data/partybalance.h).
int UpdateArBalance(CQVData* db, int group, int sign, double amount, const char* date, const char* docRef);

// The waiting lock on db's current ARMAS record: 1 locked, 0 when the user
// gave up waiting.
int LockArCustomer(CQVData* db);
// Lets go of every ARMAS lock of db (a changed record is written first) and,
// with the ledger link on, of db's journal locks. Always 1.
int UnlockArCustomer(CQVData* db);
