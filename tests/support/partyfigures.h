// What a posted trading document moves for its party, read as another
// program would: the party's balance, the sum of one group of its period
// balances, and the ledger's accounts.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

#include "base/textutil.h"
#include "support/storedrecords.h"

namespace qvtest {

// A party of one side: its master and period-balance tables, its code, the
// group of period balances a document moves, and its ledger account.
struct TradeParty {
  const char* master;
  const char* balances;
  const char* codeField;
  const char* code;
  int group;
  const char* account;
};

// The party's balance and the sum of its group over the 24 periods.
inline std::pair<double, double> PartyFigures(const std::string& data, const TradeParty& p) {
  std::pair<double, double> out{0, 0};
  ForEachStoredRecord(data + "/" + p.master, [&](DATA4* d) {
    if (!d4deleted(d) && TrimmedRight(f4str(d4field(d, p.codeField))) == p.code)
      out.first = f4double(d4field(d, "BALANCE"));
  });
  ForEachStoredRecord(data + "/" + p.balances, [&](DATA4* d) {
    if (!d4deleted(d) && TrimmedRight(f4str(d4field(d, p.codeField))) == p.code)
      for (int period = 0; period < 24; ++period) out.second += f4double(d4fieldJ(d, p.group + period));
  });
  return out;
}

// Each ledger account's balance (debits positive).
inline std::map<std::string, double> LedgerBalances(const std::string& data) {
  std::map<std::string, double> out;
  ForEachStoredRecord(data + "/GLJNLIT", [&](DATA4* d) {
    if (!d4deleted(d))
      out[Trimmed(f4str(d4field(d, "ACCNUM")))] +=
          (f4str(d4field(d, "SIDE"))[0] == '0' ? 1 : -1) * f4double(d4field(d, "AMOUNT"));
  });
  return out;
}

// Since before and ledgerBefore were read: the party's balance and its
// period sum moved by partyMoved, its ledger account by accountMoved, and
// the ledger as a whole by nothing (the vouchers balance).
inline void ExpectPartyMoved(const std::string& data, const TradeParty& p, const std::pair<double, double>& before,
                             const std::map<std::string, double>& ledgerBefore, double partyMoved,
                             double accountMoved) {
  const std::pair<double, double> after = PartyFigures(data, p);
  EXPECT_NEAR(after.first, before.first + partyMoved, 0.001);
  EXPECT_NEAR(after.second, before.second + partyMoved, 0.001);
  std::map<std::string, double> moved = LedgerBalances(data);
  double total = 0;
  for (const auto& [account, amount] : ledgerBefore) moved[account] -= amount;
  for (const auto& [account, amount] : moved) total += amount;
  EXPECT_NEAR(moved[p.account], accountMoved, 0.001);
  EXPECT_NEAR(total, 0, 0.001);
}

}  // namespace qvtest
