// A sales or purchase window's test on the installed demonstration company:
// the callbacks the program installs for the trading windows, the side's
// frames on their menu commands (taken off again after), the working date
// set and the supervisor logged in. The main window shows when the first
// window opens; every window in it closes with the test.
#pragma once

#include <QMdiArea>
#include <QMdiSubWindow>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "data/codechange.h"
#include "data/writescope.h"
#include "forms/callbacks.h"
#include "forms/codetable.h"
#include "forms/custcheck.h"
#include "forms/mastercheck.h"
#include "forms/remarks_qt.h"
#include "forms/sharedcallbacks.h"
#include "forms/sharedlists.h"
#include "grid/masterlists_qt.h"
#include "receivables/window_fixture.h"
#include "shell/launcher_qt.h"
#include "shell/mainframe_qt.h"
#include "shell/rights.h"
#include "support/supervisor.h"

namespace qvtest {

// The menu commands each side's registration puts a window on: the party
// file, the documents, the orders, the brought-forward and billing slips.
inline const std::vector<unsigned> kReceivablesWindowCommands = {45020, 45018, 45025, 45017, 45026,
                                                                 45021, 45024, 45028, 45027, 45022};
inline const std::vector<unsigned> kPayablesWindowCommands = {45006, 45009, 45010, 45007, 45004, 45008,
                                                              45012, 45003, 45011, 45001, 45002};

class TradeWindowTest : public ArWindowTest {
 protected:
  // registerFrames puts the side's windows on their commands; commands are
  // every command it registers.
  void SetUpTradeWindows(void (*registerFrames)(), std::vector<unsigned> commands) {
    InstallScreenCallbackFamilies({kCodeCheckCallbacks, kSharedValidatorCallbacks, kSharedEntryCallbacks,
                                   kCodeTableCallbacks, kSharedListCallbacks, kCustomerCheckCallbacks,
                                   kRemarkCallbacks, kMasterCallbacks, kMasterListCallbacks});
    registerFrames();
    commands_ = std::move(commands);
    SetWorkingDate("20260315");
    ASSERT_NO_FATAL_FAILURE(LogInAdmin());
  }
  void TearDown() override {
    SetWriteScopeTestHook(nullptr);
    if (main != nullptr) {
      for (QMdiSubWindow* w : main->mdiClient()->subWindowList()) delete w;
      main.reset();
    }
    for (unsigned c : commands_) UnregisterFrameFactory(c);
    ResetCodeChangeRegistry();
    ResetUserProfile();
    ArWindowTest::TearDown();
  }

  // A document of the side (its table, its party's field) on file as the
  // document windows browse it: dated 10 March, open, with the next line
  // number given (" -1": brought forward) and any fields more.
  using Fields = std::vector<std::pair<const char*, std::string>>;
  void appendDocument(const char* table, const char* partyField, const char* type, const char* number,
                      const char* party, const char* lines = "", const Fields& more = {}) {
    Fields v = {{"RECTYP", type}, {"DOCNUM", number}, {partyField, party}, {"DOCDAT", "20260310"},
                {"NXTSEQ", lines}, {"DOCSTAT", "N"}};
    v.insert(v.end(), more.begin(), more.end());
    append(table, v);
  }
  // The documents of several series the document windows' tests start
  // from, in their order on file: the credit documents of one series (the
  // third brought forward), one paid at once, and one credit document of
  // another series.
  struct SeriesOnFile {
    const char *table, *partyField;
    const char *credit1, *credit2, *broughtForward, *paidAtOnce, *otherSeries;
    const char *party1, *party2;  // the second party has the second credit document
  };
  void appendSeries(const SeriesOnFile& s) {
    appendDocument(s.table, s.partyField, "3", s.credit1, s.party1);
    appendDocument(s.table, s.partyField, "3", s.credit2, s.party2);
    appendDocument(s.table, s.partyField, "3", s.broughtForward, s.party1, " -1");
    appendDocument(s.table, s.partyField, "1", s.paidAtOnce, s.party1);
    appendDocument(s.table, s.partyField, "3", s.otherSeries, s.party1);
  }

  std::unique_ptr<CMainFrame> main;

 private:
  std::vector<unsigned> commands_;
};

}  // namespace qvtest
