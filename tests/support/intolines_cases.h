// How a clerk takes a new document's header into its lines, as cases the
// sales and purchase windows (documents and orders) each run with their own
// kinds: Enter on the header's last field or Tab out of it open the lines
// at a new row; F9 saves the header alone, the window browsing it, and F8
// then enters its lines, where Alt+A starts the first. The header is on
// file once, under a number of its series, and a line typed there is kept
// with it when the lines are left. What each side keeps of that line (stock
// cards, order lines, a balance, the goods on order) its own check says.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/textutil.h"
#include "forms/dataform_qt.h"
#include "forms/moduleframe_qt.h"
#include "forms/subscreen_qt.h"
#include "grid/gridctrl_qt.h"
#include "shell/mainframe_qt.h"
#include "support/boxes.h"
#include "support/modalboxes_qt.h"
#include "support/mainwindow_qt.h"
#include "support/storedrecords.h"
#include "support/userinput_qt.h"

namespace qvtest {

// The ways a clerk takes a new document's header into its lines, each a
// run of keys on the header's last field: Enter; Tab; F9 (the header saved
// alone), F8 (its lines entered) and Alt+A (the first row started).
struct HeaderIntoLinesKeys {
  const char* name;
  std::vector<std::pair<Qt::Key, Qt::KeyboardModifier>> keys;
};
inline const std::vector<HeaderIntoLinesKeys>& WaysIntoTheLines() {
  static const std::vector<HeaderIntoLinesKeys> ways = {
      {"Enter", {{Qt::Key_Return, Qt::NoModifier}}},
      {"Tab", {{Qt::Key_Tab, Qt::NoModifier}}},
      {"F9, F8, Alt+A", {{Qt::Key_F9, Qt::NoModifier}, {Qt::Key_F8, Qt::NoModifier}, {Qt::Key_A, Qt::AltModifier}}}};
  return ways;
}

// Esc in a grid of the form (its open cell, or the grid when none is open)
// until the form is back at rest: the lines left, the document kept.
inline void LeaveGrid(CDataForm* form, int grid) {
  for (int i = 0; i < 3 && form->GetMode() != 0; ++i) {
    CGridCtrl* g = form->Grid(grid)->Ctrl();
    QTest::keyClick(g->EditorWindow() != nullptr ? g->EditorWindow() : form->Grid(grid)->Window(), Qt::Key_Escape);
    UserInput::Settle();
  }
}

// Types text over the grid's open cell (nothing: the cell keeps what it
// shows) and leaves it with leave; a sub-screen that opens then is
// confirmed with OK, once seen (when given) has seen it.
inline void TypeIntoCell(CGridCtrl* g, const std::string& text, Qt::Key leave = Qt::Key_Tab,
                         const std::function<void(CDataDlg*)>& seen = {}) {
  QWidget* editor = g->EditorWindow();
  ASSERT_NE(editor, nullptr) << text;
  if (!text.empty()) {
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_Backspace);
    QTest::keyClicks(editor, QString::fromLatin1(text.c_str()));
  }
  QTimer::singleShot(0, [seen] {
    if (auto* dlg = qobject_cast<CDataDlg*>(QApplication::activeModalWidget())) {
      if (seen) seen(dlg);
      if (auto* ok = dlg->ControlAs<QPushButton>(1)) QTest::mouseClick(ok, Qt::LeftButton);
      UserInput::Settle();
    }
  });
  QTest::keyClick(editor, leave);
  UserInput::Settle();
}

// Header fields typed in turn, each left with Tab, as a clerk fills a
// new document's header.
inline void TypeHeader(const UserInput& user, QWidget* form,
                       const std::vector<std::pair<const char*, const char*>>& fields) {
  for (const auto& [field, text] : fields) {
    user.type(form, field, text);
    user.key(Qt::Key_Tab);
  }
}

// A kind of document of a window.
struct IntoLinesKind {
  const char* name;
  unsigned command;              // its window's menu command
  const char* lastField;         // the header's last field
  const char* series = nullptr;  // the number's first letters, where the window gives them
  bool withLine = true;          // false: the company has no item the kind takes, the lines are left empty
};

// One side's window for the cases.
struct IntoLinesSide {
  const char* table;        // the headers' table
  const char* numberField;  // its document number
  // The fields typed in turn before the last, each left with Tab: the
  // party, the VAT terms.
  std::vector<std::pair<const char*, const char*>> header;
  std::vector<IntoLinesKind> kinds;
};

// Runs every kind of the side by every way into the lines. typeLine types
// one line into the open row; expect, called before the document is typed
// (the figures on file then), gives what to check of its number once the
// lines are left. Form is the window's form class.
template <class Form>
class IntoLinesCases {
 public:
  using Check = std::function<void(const std::string& number)>;
  IntoLinesCases(std::unique_ptr<CMainFrame>& main, ModalBoxes& boxes, std::string folder)
      : main_(main), boxes_(boxes), folder_(std::move(folder)) {}

  void Run(const IntoLinesSide& side, const std::function<void(Form*)>& typeLine,
           const std::function<Check(const IntoLinesKind&)>& expect) {
    for (const IntoLinesKind& kind : side.kinds)
      for (const HeaderIntoLinesKeys& way : WaysIntoTheLines()) {
        SCOPED_TRACE(std::string(kind.name) + ", " + way.name);
        runOne(side, kind, way, typeLine, expect(kind));
        for (QMdiSubWindow* w : main_->mdiClient()->subWindowList()) delete w;
        UserInput::Settle();
      }
  }

  // A new document of each kind taken into its lines and left by Esc with
  // none: the cancel question (1312) is asked; Cancel keeps the lines
  // open, OK drops the document, whose number the next new document of the
  // series gets again. F9 on the lines keeps one without lines.
  void RunLeftEmpty(const IntoLinesSide& side) {
    constexpr int kAskCancel = 1312;
    for (const IntoLinesKind& kind : side.kinds) {
      SCOPED_TRACE(kind.name);
      std::string dropped;
      for (const char* ending : {"Esc", "Esc again", "F9"}) {
        SCOPED_TRACE(ending);
        boxes_.numbers.clear();
        Form* form = nullptr;
        ASSERT_NO_FATAL_FAILURE(intoLines(side, kind, &form));
        const std::string number = TrimmedRight(f4str(d4field(form->currentTable, side.numberField)));
        const UserInput user(main_.get());
        if (!dropped.empty()) EXPECT_EQ(number, dropped);
        if (std::string(ending) == "F9") {
          user.key(Qt::Key_F9);
          EXPECT_EQ(form->GetMode(), 0) << ::testing::PrintToString(boxes_.numbers);
          EXPECT_EQ(CountStored(folder_ + "/" + side.table, side.numberField, number), 1) << number;
          EXPECT_EQ(std::count(boxes_.numbers.begin(), boxes_.numbers.end(), kAskCancel), 0);
        } else {
          // Esc ends the new row, then the lines.
          const auto asked = [&] { return std::count(boxes_.numbers.begin(), boxes_.numbers.end(), kAskCancel); };
          boxes_.answers[kAskCancel] = kButtonCancel;
          CGridCtrl* g = form->Grid(form->LinesGrid())->Ctrl();
          for (int i = 0; i < 3 && asked() == 0; ++i)
            QTest::keyClick(g->EditorWindow() != nullptr ? g->EditorWindow() : g, Qt::Key_Escape);
          UserInput::Settle();
          EXPECT_EQ(form->GetMode(), 2) << ::testing::PrintToString(boxes_.numbers);
          EXPECT_EQ(form->activeGrid, form->LinesGrid());
          boxes_.answers[kAskCancel] = kButtonOk;
          LeaveGrid(form, form->LinesGrid());
          boxes_.answers.erase(kAskCancel);
          EXPECT_EQ(form->GetMode(), 0) << ::testing::PrintToString(boxes_.numbers);
          EXPECT_EQ(asked(), 2);
          EXPECT_EQ(CountStored(folder_ + "/" + side.table, side.numberField, number), 0) << number;
          dropped = number;
        }
        for (QMdiSubWindow* w : main_->mdiClient()->subWindowList()) delete w;
        UserInput::Settle();
      }
    }
  }

 private:
  // A new document of kind, its header typed and taken into its lines by
  // Enter on its last field.
  void intoLines(const IntoLinesSide& side, const IntoLinesKind& kind, Form** out) {
    auto* frame = OpenFromMenu<CModuleFrame>(main_, kind.command);
    ASSERT_NE(frame, nullptr);
    auto* form = dynamic_cast<Form*>(frame->Form());
    ASSERT_NE(form, nullptr);
    form->UpdateToolbar();
    const UserInput user(main_.get());
    user.pressButton(frame->ToolBar(), kCmdAdd);
    ASSERT_EQ(form->GetMode(), 1) << ::testing::PrintToString(boxes_.numbers);
    TypeHeader(user, form, side.header);
    user.type(form, kind.lastField, "");
    user.key(Qt::Key_Return);
    ASSERT_EQ(form->GetMode(), 2) << ::testing::PrintToString(boxes_.numbers);
    ASSERT_EQ(form->activeGrid, form->LinesGrid());
    *out = form;
  }

  void runOne(const IntoLinesSide& side, const IntoLinesKind& kind, const HeaderIntoLinesKeys& way,
              const std::function<void(Form*)>& typeLine, const Check& check) {
    boxes_.numbers.clear();
    auto* frame = OpenFromMenu<CModuleFrame>(main_, kind.command);
    ASSERT_NE(frame, nullptr);
    auto* form = dynamic_cast<Form*>(frame->Form());
    ASSERT_NE(form, nullptr);
    form->UpdateToolbar();
    const UserInput user(main_.get());
    user.pressButton(frame->ToolBar(), kCmdAdd);
    ASSERT_EQ(form->GetMode(), 1) << ::testing::PrintToString(boxes_.numbers);
    TypeHeader(user, form, side.header);
    user.type(form, kind.lastField, "");
    for (auto [k, modifier] : way.keys) user.key(k, modifier);
    ASSERT_EQ(form->GetMode(), 2) << ::testing::PrintToString(boxes_.numbers);
    ASSERT_EQ(form->activeGrid, form->LinesGrid());
    ASSERT_NE(form->Grid(form->LinesGrid())->Ctrl()->EditorWindow(), nullptr);
    const std::string number = TrimmedRight(f4str(d4field(form->currentTable, side.numberField)));
    ASSERT_EQ(CountStored(folder_ + "/" + side.table, side.numberField, number), 1) << number;
    if (kind.series != nullptr) EXPECT_EQ(number.substr(0, 2), kind.series) << number;
    // Goods returned leave the stock (a purchase return) or come back into
    // it (a sales credit note), as their sub-screen after the quantity's
    // proposes.
    QTimer stockSubScreen;
    QObject::connect(&stockSubScreen, &QTimer::timeout, [] {
      auto* dlg = qobject_cast<CDataDlg*>(QApplication::activeModalWidget());
      if (dlg != nullptr && dlg->findChild<QWidget*>(QStringLiteral("STCRD->RETSTK")) != nullptr)
        if (auto* ok = dlg->ControlAs<QPushButton>(1)) QTest::mouseClick(ok, Qt::LeftButton);
    });
    stockSubScreen.start(50);
    if (kind.withLine) typeLine(form);
    LeaveGrid(form, form->LinesGrid());
    stockSubScreen.stop();
    EXPECT_EQ(form->GetMode(), 0) << ::testing::PrintToString(boxes_.numbers);
    if (kind.withLine) check(number);
  }

  std::unique_ptr<CMainFrame>& main_;
  ModalBoxes& boxes_;
  std::string folder_;
};

}  // namespace qvtest
