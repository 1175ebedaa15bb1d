// The running figures of a trading partner, the same on the customer and the
// supplier side: a master record carrying the outstanding balance and the
// latest purchase or sale date, and a balance record of 122 fields holding
// the brought-forward amount (field 2) and five groups of 24 period amounts.
#pragma once

struct DATA4;
struct FIELD4;
struct TAG4;

struct PartyBalanceRecords {
  DATA4* master = nullptr;       // standing on the partner
  FIELD4* code = nullptr;        // its code
  FIELD4* balance = nullptr;     // the outstanding balance
  FIELD4* lastDate = nullptr;    // latest cash or credit document
  DATA4* balances = nullptr;     // one record per partner
  FIELD4* balanceCode = nullptr;
  TAG4* balanceTag = nullptr;    // on balanceCode
  int cashGroup = 0;             // its amounts never move the balance
  int creditGroup = 0;           // with cashGroup, moves lastDate
  int msgOutsideYear = 0;        // document reference, date
};

// Posts amount for the partner the master stands on: before period 1 into
// the brought-forward amount (not for the cash group), else into the group's
// field of the date's period (group + period - 1); sign x amount into the
// outstanding balance (not for the cash group); the cash and credit groups
// move the latest date forward. A missing balance record is appended under
// the append lock after a second look, so two processes never make two.
// Everything is written through the caller's save when one is open. 1 when
// posted; 0 when the balance record could not be had, the date lies after
// period 24 or in no period (msgOutsideYear), or a write failed: nothing has
// changed then.
int UpdatePartyBalance(const PartyBalanceRecords& r, int group, int sign, double amount, const char* date,
                       const char* docRef);
