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
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/textutil.h"
#include "data/undofile.h"
#include "data/writescope.h"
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

namespace killed_save {
inline int g_stopAt = 0, g_written = 0, g_fd = -1;
inline std::string g_told;
inline void Tell() {
  if (write(g_fd, g_told.data(), g_told.size()) != static_cast<ssize_t>(g_told.size())) _exit(2);
  raise(SIGKILL);
}
}  // namespace killed_save

// Runs body in a child process (which touches no Qt) killed (SIGKILL) as a
// program stopped inside a save: body calls arm with what the child tells
// the test (a document number) just before the save, which is killed after
// its stopAt-th write (the write scope's hook); stopAt 0 kills it there and
// then. What it told; empty when body failed or the save ended first.
template <typename Body>
std::string RunKilledInsideSave(int stopAt, Body body) {
  int told[2];
  if (pipe(told) != 0) return {};
  const pid_t pid = fork();
  if (pid < 0) return {};
  if (pid == 0) {
    close(told[0]);
    alarm(60);
    killed_save::g_fd = told[1];
    killed_save::g_stopAt = stopAt;
    body([](const std::string& text) {
      killed_save::g_told = text;
      if (killed_save::g_stopAt == 0) killed_save::Tell();
      killed_save::g_written = 0;
      SetWriteScopeTestHook([](int, WriteScopeStage stage) {
        if (stage == WriteScopeStage::AfterChange && ++killed_save::g_written == killed_save::g_stopAt)
          killed_save::Tell();
        return 0;
      });
    });
    _exit(3);
  }
  close(told[1]);
  std::string text;
  char buffer[64];
  for (ssize_t n; (n = read(told[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  close(told[0]);
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
      << "the child stopped with " << WEXITSTATUS(status) << " before write " << stopAt;
  return WIFSIGNALED(status) ? text : std::string();
}

// A new document whose entry never kept a line: its header saved with its
// lines to follow, its program killed inside its first line's save after
// the save's stopAt-th write (the next opening puts the line back), or,
// with stopAt 0, its header saved on its own (the plain Save) before its
// program stopped. The side's killed save gives the number (none when it
// failed).
struct FirstLineHooks {
  std::function<std::string(int stopAt)> dieInFirstLine;
  std::function<CDataForm*(const std::string& number)> editInWindow;
};

// Edit in the window drops the first kind as a new document left empty is
// dropped: its header goes, its number back to its series (no later one
// was issued: the series' counter names it again), nothing else moved and
// nothing said; the browse stays. The header saved on its own is kept and
// edited.
inline void RunKilledInFirstLineCase(const std::string& data, ModalBoxes& boxes, const KilledLinesSide& s,
                                     const char* series, const FirstLineHooks& hooks, int stopAt) {
  const auto field = [&](const char* table, const char* key, const std::string& value, const char* name) {
    return Trimmed(StoredField(data + "/" + table, key, value, name));
  };
  const auto stock = [&] { return field("STMAS", "STKCOD", s.item, "TOTBAL"); };
  const auto counter = [&] { return field("ISRUN", "DOCTYP", series, "DOCNUM"); };
  const std::pair<double, double> before = PartyFigures(data, s.party);
  const std::map<std::string, double> ledgerBefore = LedgerBalances(data);
  const std::string stockBefore = stock(), counterBefore = counter();
  const std::string number = hooks.dieInFirstLine(stopAt);
  ASSERT_FALSE(number.empty());
  ASSERT_NE(counter(), counterBefore);

  boxes.numbers.clear();
  CDataForm* form = hooks.editInWindow(number);
  ASSERT_NE(form, nullptr);
  for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
  EXPECT_TRUE(UnfinishedSaves(data.c_str()).empty());
  if (stopAt == 0) {
    ASSERT_EQ(form->GetMode(), 2) << ::testing::PrintToString(boxes.numbers);
    EXPECT_EQ(CountStored(data + "/" + s.documents, "DOCNUM", number), 1);
    form->RunCommand(kCmdCancel);
    for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(form->GetMode(), 0);
    EXPECT_NE(counter(), number.substr(2, 7));
  } else {
    EXPECT_EQ(form->GetMode(), 0);
    EXPECT_EQ(boxes.numbers, std::vector<int>{});
    EXPECT_EQ(CountStored(data + "/" + s.documents, "DOCNUM", number), 0);
    EXPECT_EQ(counter(), number.substr(2, 7));
  }
  EXPECT_EQ(CountStored(data + "/STCRD", "DOCNUM", number), 0);
  EXPECT_EQ(stock(), stockBefore);
  EXPECT_EQ(PartyFigures(data, s.party), before);
  EXPECT_EQ(LedgerBalances(data), ledgerBefore);
}

}  // namespace qvtest
