// The supplier's running figures: the outstanding balance on the supplier
// record (APMAS) and the period statistics of the balance record (APBAL),
// moved by every posted payables document; and the supplier lock a
// document form holds while it works.
#pragma once

#include "stock/tradeside.h"

struct CQVData;

// Groups of APBAL, each named by the number of its first field; period p of
// a group is the field p - 1 after it.
constexpr int kApGroupCashPurchase = kPartyGroupCash;
constexpr int kApGroupCreditPurchase = kPartyGroupCredit;
constexpr int kApGroupCreditNote = 51;
constexpr int kApGroupReturn = 75;
constexpr int kApGroupPayment = 99;

// Posts amount for the supplier on which db's APMAS stands: before period 1
// into the brought-forward balance (not for cash purchases), else into the
// group's period field; sign x amount into the supplier's balance (not for
// cash purchases); a cash or credit purchase moves the latest-purchase date
// forward. Sign 0 moves only the period statistics. The caller holds the
// supplier (LockSupplierBalance); a missing balance record is made under the
// append lock. Written through the caller's save when one is open. 1 when
// posted; 0 when the balance record could not be had, the date lies after
// period 24 or in no period (4096), or a write failed: nothing has changed.
int UpdateApBalance(CQVData* db, int group, int sign, double amount, const char* date, const char* docNum);

// The waiting lock on db's current APMAS record: 1 locked, 0 when the user
// gave up waiting.
int LockSupplierBalance(CQVData* db);
// Lets go of every APMAS lock of db and, with the ledger link on, of db's
// journal locks. Always 1.
int UnlockSupplierBalance(CQVData* db);
