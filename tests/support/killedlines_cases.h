// A trading document whose program was killed after its line was saved (the
// header, then the line with its card, as the window saves them), as the
// sales and purchase windows each meet it: the line is stored and nothing
// is posted yet (a sale's line has taken its goods out already). The next clerk who opens it to edit finds it
// finished as leaving its lines would have finished it: its amounts, its
// net on the party's figures, its voucher in the ledger on the party's
// account; the item's stock moved once. Leaving the edit changes nothing more. Each
// side gives its own killed save and the way its window reaches the
// document.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <string>

#include "base/textutil.h"
#include "forms/dataform_qt.h"
#include "support/boxes.h"
#include "support/modalboxes_qt.h"
#include "support/partyfigures.h"
#include "support/storedrecords.h"

namespace qvtest {

// One side's killed document and what finishing it must move.
struct KilledLinesSide {
  const char* documents;  // the documents' table
  TradeParty party;
  const char* item;       // the line's item
  double itemMoved;       // what the line puts on the item's stock (out: negative)
  bool movedByTheLine;    // the stored line alone moved it already (checked before the window opens)
  const char* amount;     // the document's amount and net once finished
  const char* net;
  double partyMoved;      // what the net moves on the party's balance and its period sum
  double accountMoved;    // what the voucher moves on the party's account (debits positive)
};

// The side's hooks: the killed save (the document's number, none when it
// failed) and the window opened on the document with Edit pressed (its
// form, or null).
struct KilledLinesHooks {
  std::function<std::string()> dieBetweenLines;
  std::function<CDataForm*(const std::string& number)> editInWindow;
};

inline void RunKilledBetweenLinesCase(const std::string& data, ModalBoxes& boxes, const KilledLinesSide& s,
                                      const KilledLinesHooks& hooks) {
  const auto field = [&](const char* table, const char* key, const std::string& value, const char* name) {
    return Trimmed(StoredField(data + "/" + table, key, value, name));
  };
  const auto stock = [&] { return std::atof(field("STMAS", "STKCOD", s.item, "TOTBAL").c_str()); };
  const std::pair<double, double> before = PartyFigures(data, s.party);
  const std::map<std::string, double> ledgerBefore = LedgerBalances(data);
  const double stockBefore = stock();
  const std::string number = hooks.dieBetweenLines();
  ASSERT_FALSE(number.empty());
  EXPECT_EQ(std::atof(field(s.documents, "DOCNUM", number, "NETAMT").c_str()), 0);
  if (s.movedByTheLine) EXPECT_NEAR(stock(), stockBefore + s.itemMoved, 0.001);

  CDataForm* form = hooks.editInWindow(number);
  ASSERT_NE(form, nullptr);
  ASSERT_EQ(form->GetMode(), 2) << ::testing::PrintToString(boxes.numbers);
  const std::pair<double, double> finished = PartyFigures(data, s.party);
  form->RunCommand(kCmdCancel);
  for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
  ASSERT_EQ(form->GetMode(), 0) << ::testing::PrintToString(boxes.numbers);

  EXPECT_EQ(field(s.documents, "DOCNUM", number, "AMOUNT"), s.amount);
  EXPECT_EQ(field(s.documents, "DOCNUM", number, "NETAMT"), s.net);
  // The card moved once.
  EXPECT_NEAR(stock(), stockBefore + s.itemMoved, 0.001);
  EXPECT_EQ(PartyFigures(data, s.party), finished);
  ExpectPartyMoved(data, s.party, before, ledgerBefore, s.partyMoved, s.accountMoved);
}

}  // namespace qvtest
