// A credit document typed in its window as a clerk types it, as the sales
// and purchase windows each run it: the header saved with Save-and-resume
// opens the lines grid, the lines are typed cell by cell and leaving them
// posts the whole document. Then the document's amounts, each line's card,
// the party's balance and its period sum, a balanced voucher on the party's
// account and the document's VAT entry are what the side's worked example
// says. Each side types its own example in its own window.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/textutil.h"
#include "support/partyfigures.h"
#include "support/storedrecords.h"

namespace qvtest {

// A document's stored lines (STCRD) in line order, each as its item and
// two of its figures: "ITEM first second", first with firstDecimals, second
// with two decimals.
inline std::vector<std::string> DocumentCards(const std::string& data, const std::string& number, const char* first,
                                              int firstDecimals, const char* second) {
  std::vector<std::string> out;
  ForEachStoredRecord(data + "/STCRD", [&](DATA4* d) {
    if (d4deleted(d) || TrimmedRight(f4str(d4field(d, "DOCNUM"))) != number) return;
    char text[80];
    std::snprintf(text, sizeof text, "%s %.*f %.2f", TrimmedRight(f4str(d4field(d, "STKCOD"))).c_str(), firstDecimals,
                  f4double(d4field(d, first)), f4double(d4field(d, second)));
    out.push_back(text);
  });
  return out;
}

struct TypedLinesSide {
  const char* documents;  // the documents' table
  TradeParty party;
  double partyMoved;      // what the net moves on the party's balance and its period sum
  double accountMoved;    // what the voucher moves on the party's account (debits positive)
  std::vector<std::pair<const char*, const char*>> amounts;  // header fields and what they hold once posted
  std::vector<std::string> cards;                            // each line's card, as the side's hook shows it
  const char* vat;                                           // the VAT entry's amount (ISVAT VAT01)
};

struct TypedLinesHooks {
  // The document typed and its lines left, the window in browse mode: its
  // number (none when it went wrong).
  std::function<std::string()> typeAndPost;
  // Each line's card of the document, in line order.
  std::function<std::vector<std::string>(const std::string& number)> cards;
};

inline void RunTypedLinesCase(const std::string& data, const TypedLinesSide& s, const TypedLinesHooks& hooks) {
  const auto field = [&](const char* table, const std::string& number, const char* name) {
    return Trimmed(StoredField(data + "/" + table, "DOCNUM", number, name));
  };
  const std::pair<double, double> before = PartyFigures(data, s.party);
  const std::map<std::string, double> ledgerBefore = LedgerBalances(data);
  const std::string number = hooks.typeAndPost();
  ASSERT_FALSE(number.empty());
  for (const auto& [name, value] : s.amounts) EXPECT_EQ(field(s.documents, number, name), value) << name;
  EXPECT_EQ(hooks.cards(number), s.cards);
  ExpectPartyMoved(data, s.party, before, ledgerBefore, s.partyMoved, s.accountMoved);
  EXPECT_EQ(field("ISVAT", number, "VAT01"), s.vat);
}

}  // namespace qvtest
