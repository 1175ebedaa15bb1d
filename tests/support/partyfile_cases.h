// The rules the customer file and the supplier file keep alike, as cases
// each window runs over its own tables: Add starts a blank party whatever
// party is on show; a code typed as a prefix and the placeholder takes the
// counter's next running number (and moves the counter on), a code typed
// whole is kept as typed; the opening balance typed is the balance record's
// and the party's balance, and an edit of it moves both. Where the sides
// differ (what else a new party is given, its link account) the side says.
#pragma once

#include <gtest/gtest.h>

#include <QLineEdit>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "base/textutil.h"
#include "forms/dataform_qt.h"
#include "forms/moduleframe_qt.h"
#include "shell/mainframe_qt.h"
#include "support/boxes.h"
#include "support/modalboxes_qt.h"
#include "support/storedrecords.h"
#include "support/userinput_qt.h"

namespace qvtest {

// One side's party file.
struct PartyFileSide {
  const char* master;    // the parties' table
  const char* balances;  // their balance records
  const char* code;      // the party code's field
  const char* name;      // the party name's field
  long counter;          // the party counter's record in ISRUN
  const char* onShow;    // a party on file with an address and a tax ID
  std::vector<const char*> shownEmpty;  // fields a new party shows empty
  std::vector<const char*> shownZero;   // and at nought
  std::vector<std::pair<const char*, const char*>> typed;   // typed besides code, name and opening balance
  std::vector<std::pair<const char*, std::string>> stored;  // what the new party then holds
  std::vector<const char*> storedBlank;                     // and holds blank
};

// A new party typed in the file: the code as typed, the automatic code's
// prefix (none: the code is kept as typed), its opening balance and the
// balance its edit gives.
struct NewPartyCase {
  const char* typed;
  const char* name;
  const char* prefix;
  const char* opening;
  const char* edited;
};

inline const std::vector<NewPartyCase>& NewPartyCases() {
  static const std::vector<NewPartyCase> cases = {
      {"CU**NEW**", "Bangkok Trading", "CU", "500", "650"},
      {"K1**NEW**", "Korat Supplies", "K1", "120", "0"},
      {"SU**NEW**", "Chiang Mai Supply", "SU", "750", "600"},
      {"P0100", "Chiang Rai Foods", nullptr, "0", "80.50"},
  };
  return cases;
}

class PartyFileCases {
 public:
  PartyFileCases(CMainFrame* main, CModuleFrame* frame, ModalBoxes& boxes, std::string folder)
      : user_(main), frame_(frame), form_(frame->Form()), boxes_(boxes), folder_(std::move(folder)) {}

  // Each new party added while the party with details is on show, saved
  // with F9, then its opening balance edited.
  void RunNewPartyCases(const PartyFileSide& s) {
    ASSERT_NE(stored(s, s.master, s.onShow, "ADDR01"), "");
    ASSERT_NE(stored(s, s.master, s.onShow, "TAXID"), "");
    for (const NewPartyCase& c : NewPartyCases()) {
      SCOPED_TRACE(c.name);
      boxes_.numbers.clear();
      ASSERT_EQ(form_->SeekRecord(s.onShow), 0) << s.onShow;
      form_->ShowRecord();
      UserInput::Settle();
      const long counter = std::atol(counterText(s).c_str());
      user_.pressButton(frame_->ToolBar(), kCmdAdd);
      ASSERT_EQ(form_->GetMode(), 1);
      for (const char* field : s.shownEmpty) EXPECT_EQ(shown(field).trimmed(), QString()) << field;
      for (const char* field : s.shownZero) EXPECT_EQ(shown(field).toDouble(), 0) << field;
      // The code and the name first: a click further down checks the
      // fields it passes, and a new party's are blank.
      user_.type(form_, s.code, c.typed, true);
      user_.type(form_, s.name, c.name, true);
      for (const auto& [field, text] : s.typed) user_.type(form_, field, text, true);
      const std::string opening = std::string(s.balances) + "->BEGBAL";
      user_.type(form_, opening.c_str(), c.opening, true);
      user_.key(Qt::Key_F9);
      ASSERT_EQ(form_->GetMode(), 0) << ::testing::PrintToString(boxes_.numbers);

      std::string code = c.typed;
      if (c.prefix != nullptr) {
        char automatic[16];
        std::snprintf(automatic, sizeof automatic, "%s%07ld", c.prefix, counter);
        code = automatic;
      }
      EXPECT_EQ(stored(s, s.master, code, s.name), c.name);
      EXPECT_EQ(std::atol(counterText(s).c_str()), c.prefix != nullptr ? counter + 1 : counter);
      // Nothing of the party on show when Add was pressed.
      for (const char* field : s.storedBlank) EXPECT_EQ(stored(s, s.master, code, field), "") << field;
      for (const auto& [field, value] : s.stored) EXPECT_EQ(stored(s, s.master, code, field), value) << field;
      EXPECT_EQ(stored(s, s.master, code, "BALANCE"), Money(c.opening));
      EXPECT_EQ(stored(s, s.balances, code, "BEGBAL"), Money(c.opening));

      // The opening balance edited: the balance moves by the change.
      user_.pressButton(frame_->ToolBar(), kCmdEdit);
      ASSERT_EQ(form_->GetMode(), 2);
      user_.type(form_, opening.c_str(), c.edited, true);
      user_.key(Qt::Key_F9);
      ASSERT_EQ(form_->GetMode(), 0) << ::testing::PrintToString(boxes_.numbers);
      EXPECT_EQ(stored(s, s.balances, code, "BEGBAL"), Money(c.edited));
      EXPECT_EQ(stored(s, s.master, code, "BALANCE"), Money(c.edited));
      // Only the save question was asked.
      for (int n : boxes_.numbers) EXPECT_EQ(n, kAskSave);
    }
  }

 private:
  static constexpr int kAskSave = 1311;

  static std::string Money(const char* text) {
    char out[32];
    std::snprintf(out, sizeof out, "%.2f", std::atof(text));
    return out;
  }
  QString shown(const char* field) const {
    auto* edit = form_->findChild<QLineEdit*>(QString::fromLatin1(field));
    EXPECT_NE(edit, nullptr) << field;
    return edit != nullptr ? edit->text() : QStringLiteral("<none>");
  }
  // A field of the party's record in table (or "<none>"), trimmed, read as
  // another program would.
  std::string stored(const PartyFileSide& s, const char* table, const std::string& code, const char* field) const {
    std::string out = "<none>";
    ForEachStoredRecord(folder_ + "/" + table, [&](DATA4* d) {
      if (!d4deleted(d) && TrimmedRight(f4str(d4field(d, s.code))) == code) out = Trimmed(f4str(d4field(d, field)));
    });
    return out;
  }
  std::string counterText(const PartyFileSide& s) const {
    std::string out;
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    if (DATA4* d = d4open(&cb, (folder_ + "/ISRUN").c_str()); d != nullptr && d4go(d, s.counter) == 0)
      out = f4str(d4field(d, "DOCNUM"));
    code4initUndo(&cb);
    return out;
  }

  UserInput user_;
  CModuleFrame* frame_;
  CDataForm* form_;
  ModalBoxes& boxes_;
  std::string folder_;
};

}  // namespace qvtest
