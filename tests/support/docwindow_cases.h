// The sales and purchase document windows opened from their menu entries,
// as cases each side runs with its own kinds: each window opens its own
// screen, without a warning or a message, and browses the documents of its
// own series only (credit documents without those brought forward); its
// title shows whole in the language of the screens.
#pragma once

#include <gtest/gtest.h>

#include <QMdiArea>
#include <QMdiSubWindow>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/textutil.h"
#include "forms/dataform_qt.h"
#include "shell/mainframe_qt.h"
#include "support/boxes.h"
#include "support/modalboxes_qt.h"
#include "support/mainwindow_qt.h"
#include "support/userinput_qt.h"

namespace qvtest {

// A document window opened from its menu command, maximised, its toolbar
// following its form; null (with a test failure) when it does not open.
template <class Frame>
Frame* OpenTradeWindow(std::unique_ptr<CMainFrame>& main, unsigned command) {
  Frame* frame = OpenFromMenu<Frame>(main, command);
  if (frame != nullptr) frame->Form()->UpdateToolbar();
  return frame;
}

// The numbers (field) the form browses, first to last, at most limit.
inline std::vector<std::string> BrowsedNumbers(CDataForm* form, const char* field, int limit = 20) {
  std::vector<std::string> out;
  form->GoFirst();
  for (int i = 0; i < limit && !form->IsNoRecord() && !d4eof(form->currentTable); ++i) {
    const std::string n = TrimmedRight(std::string(f4str(d4field(form->currentTable, field))));
    if (!out.empty() && out.back() == n) break;
    out.push_back(n);
    form->GoNext();
  }
  return out;
}

// A window of a side and what it shows.
struct OwnSeriesCase {
  unsigned command;
  const char* screen;
  std::vector<std::string> documents;  // browsed, in order
  int grids = -1;  // every grid of the kind, each with its control (-1: not checked)
  int lines = -1;  // the lines grid, as the layout numbers the grids (-1: not checked)
};

// Each case in English, then again after useThai (when given) has put the
// Thai screens in place.
template <class Frame>
void RunOwnSeriesCases(std::unique_ptr<CMainFrame>& main, ModalBoxes& boxes, const std::vector<OwnSeriesCase>& cases,
                       const std::function<void()>& useThai) {
  for (char language : {'E', 'T'}) {
    if (language == 'T') {
      if (!useThai) return;
      useThai();
    }
    for (const OwnSeriesCase& c : cases) {
      SCOPED_TRACE(std::string(1, language) + " " + c.screen);
      boxes.numbers.clear();
      Frame* frame = OpenTradeWindow<Frame>(main, c.command);
      ASSERT_NE(frame, nullptr);
      auto* form = frame->DocForm();
      EXPECT_EQ(form->ScreenName(), c.screen);
      EXPECT_EQ(BrowsedNumbers(form, "DOCNUM"), c.documents);
      EXPECT_FALSE(frame->windowTitle().contains(QChar::ReplacementCharacter));
      EXPECT_TRUE(boxes.numbers.empty()) << ::testing::PrintToString(boxes.numbers);
      EXPECT_TRUE(form->warnings.empty()) << ::testing::PrintToString(form->warnings);
      if (c.grids >= 0) {
        EXPECT_EQ(form->gridCount, c.grids);
        for (int i = 0; i < form->gridCount; ++i) EXPECT_NE(form->Grid(i), nullptr) << i;
      }
      if (c.lines >= 0) EXPECT_EQ(form->LinesGrid(), c.lines);
      delete frame;
      UserInput::Settle();
    }
  }
}

}  // namespace qvtest
