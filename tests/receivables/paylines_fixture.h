// A document window of the installed demonstration company driven as a
// clerk drives it: opened maximised from its menu entry in the main window,
// the supervisor logged in, fields and grid cells typed, and the windows a
// payment row opens (the payment-type list, the details sub-screens)
// answered as they show. Shared by the receipt and payment window tests.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/textutil.h"
#include "data/codechange.h"
#include "forms/codetable.h"
#include "forms/custcheck.h"
#include "forms/mastercheck.h"
#include "forms/moduleframe_qt.h"
#include "forms/remarks_qt.h"
#include "forms/sharedlists.h"
#include "grid/masterlists_qt.h"
#include "grid/gridctrl_qt.h"
#include "grid/selectlist_qt.h"
#include "shell/mainframe_qt.h"
#include "shell/rights.h"
#include "shell/toolbar_qt.h"
#include "stock/sttak_qt.h"
#include "support/mainwindow_qt.h"
#include "support/modalscript_qt.h"
#include "support/paylines_cases.h"
#include "support/supervisor.h"
#include "support/userinput_qt.h"
#include "window_fixture.h"
#include "qvtable_scuser.h"

namespace qvtest {

// An amount as a money field stores it.
inline std::string Money(double amount) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", amount);
  return std::string(text);
}

class PaymentWindowTest : public ArWindowTest {
 protected:
  // The callbacks a document window's screens name, as the program installs them.
  static void InstallDocumentCallbacks() {
    InstallScreenCallbackFamilies({kCodeCheckCallbacks, kSharedValidatorCallbacks, kSharedEntryCallbacks,
                                   kCodeTableCallbacks, kSharedListCallbacks, kCustomerCheckCallbacks,
                                   kRemarkCallbacks, kMasterCallbacks, kMasterListCallbacks});
  }
  // The supervisor logged in on the working date, the main window shown.
  void ShowMain() {
    SetWorkingDate("20260316");
    ASSERT_NO_FATAL_FAILURE(qvtest::LogInAdmin());
    main = ShowMainWindow();
  }
  void CloseMain() {
    answerer.stop();
    if (main != nullptr) {
      for (QMdiSubWindow* w : main->mdiClient()->subWindowList()) delete w;
      main.reset();
    }
    ResetCodeChangeRegistry();
    ResetUserProfile();
  }
  template <class Frame>
  Frame* open(unsigned command) {
    return qvtest::OpenFromMenu<Frame>(main, command);
  }
  QWindow* top() const { return main->windowHandle(); }
  UserInput user() const { return UserInput(main.get()); }
  QPoint at(QWidget* w) const { return user().at(w); }
  void clickButton(CModuleFrame* frame, int command) { user().pressButton(frame->ToolBar(), command); }
  void type(QWidget* form, const char* field, const char* text) { user().type(form, field, text); }
  void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) { user().key(k, mods); }
  // Debits less credits per account, all vouchers.
  std::map<std::string, double> ledger() {
    std::map<std::string, double> out;
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    if (DATA4* d = d4open(&cb, (install.data() + "/GLJNLIT").c_str()))
      for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
        if (!d4deleted(d))
          out[Trimmed(f4str(d4field(d, "ACCNUM")))] +=
              (f4str(d4field(d, "SIDE"))[0] == '0' ? 1 : -1) * f4double(d4field(d, "AMOUNT"));
    code4initUndo(&cb);
    return out;
  }
  // What the ledger moved on each account since before was taken.
  std::map<std::string, double> movedSince(const std::map<std::string, double>& before) {
    std::map<std::string, double> moved = ledger();
    for (const auto& [account, amount] : before) moved[account] -= amount;
    return moved;
  }
  static double sum(const std::map<std::string, double>& amounts) {
    double total = 0;
    for (const auto& [account, amount] : amounts) total += amount;
    return total;
  }
  // The grid's open editor, or the grid.
  static QWidget* target(CGridCtrl* g) { return g->EditorWindow() != nullptr ? g->EditorWindow() : g; }
  // What a test watching the screen sees of a grid.
  static std::string seen(CGridCtrl* g) {
    char text[200];
    QWidget* modal = QApplication::activeModalWidget();
    std::snprintf(text, sizeof text, "focus %d,%d state %d editor %s modal %s", g->GetFocusCell().row,
                  g->GetFocusCell().col, g->GetEditState(), g->EditorWindow() != nullptr ? "yes" : "no",
                  modal != nullptr ? modal->metaObject()->className() : "-");
    return text;
  }
  // Types into the grid's open cell (nothing: as it shows) and leaves it with k.
  void cell(CGridCtrl* g, const std::string& text, Qt::Key k = Qt::Key_Tab) {
    QWidget* e = g->EditorWindow();
    ASSERT_NE(e, nullptr) << text << " " << seen(g);
    if (!text.empty()) {
      QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClick(e, Qt::Key_Backspace);
      QTest::keyClicks(e, QString::fromLatin1(text.c_str()));
    }
    QTest::keyClick(e, k);
    Settle();
  }
  // The heading of the grid's focus column, both rows.
  static std::string heading(CGridCtrl* g) {
    const int col = g->GetFocusCell().col;
    return Trimmed(g->GetItemText(0, col)) + " " + Trimmed(g->GetItemText(1, col));
  }
  // A row typed column by column: the text for each heading that has one,
  // the others as they come, up to the heading last left with Enter.
  void row(CGridCtrl* g, const std::map<std::string, std::string>& texts, const std::string& last) {
    for (int i = 0; i < 12 && g->EditorWindow() != nullptr && heading(g) != last; ++i) {
      auto it = texts.find(heading(g));
      cell(g, it != texts.end() ? it->second : std::string());
    }
    ASSERT_EQ(heading(g), last) << seen(g) << ::testing::PrintToString(boxes.numbers);
    auto it = texts.find(last);
    cell(g, it != texts.end() ? it->second : std::string(), Qt::Key_Return);
  }
  // A count window of the menu whose ranges sub-screen is answered by
  // answer; the window closes after its run.
  void runCount(unsigned command, const std::function<void(CDataDlg*)>& answer) {
    QAction* action = FindMenuCommand(main->menuBar(), static_cast<int>(command));
    ASSERT_NE(action, nullptr) << command;
    QTimer poll;
    int opened = 0;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* frame = qobject_cast<CSttakFrame*>(main->mdiClient()->activeSubWindow());
      CDataDlg* dlg = frame != nullptr ? OpenSubScreen(*frame->CountForm()) : nullptr;
      if (dlg == nullptr || !dlg->isVisible() || QApplication::activeModalWidget() != dlg) return;
      poll.stop();
      ++opened;
      answer(dlg);
    });
    poll.start(20);
    action->trigger();
    const auto standing = [&] {
      for (QMdiSubWindow* w : main->mdiClient()->subWindowList())
        if (auto* f = qobject_cast<CSttakFrame*>(w);
            f != nullptr && f->CountForm()->Command() == static_cast<int>(command))
          return true;
      return false;
    };
    EXPECT_TRUE(WaitFor([&] { return opened == 1 && !standing(); }, 10))
        << command << " " << ::testing::PrintToString(boxes.numbers);
    poll.stop();
  }

  // A new payment document of the party with its open document picked
  // into it: Add, the party's code, F9, then the pick. Its number.
  // Nothing on the way says the document's own number is on file (4): the
  // number, not entered while the document is edited, is not checked when
  // the focus passes it into the grid.
  template <class Frame>
  std::string settling(Frame* frame, const char* partyField, const char* party, const std::string& document = {}) {
    static constexpr int kNumberOnFile = 4;
    auto* form = frame->DocForm();
    const auto said = [&] { return std::count(boxes.numbers.begin(), boxes.numbers.end(), kNumberOnFile); };
    const auto before = said();
    clickButton(frame, kCmdAdd);
    type(form, partyField, party);
    key(Qt::Key_Tab);
    key(Qt::Key_F9);
    EXPECT_EQ(form->GetMode(), 0) << ::testing::PrintToString(boxes.numbers);
    const std::string number = TrimmedRight(f4str(d4field(form->currentTable, "DOCNUM")));
    pickOpenDocument(form->Grid(form->GridOfSection("RCPIT"))->Ctrl(), document);
    EXPECT_EQ(said(), before) << number << " " << ::testing::PrintToString(boxes.numbers);
    return number;
  }
  // The texts a grid's row shows, trimmed, joined by "|".
  static std::string shown(CGridCtrl* g, int row) {
    std::string out;
    for (int c = 1; c < g->GetColumnCount(); ++c) out += Trimmed(g->GetItemText(row, c)) + "|";
    return out;
  }
  // Picks the party's open document into a new payment document: a double
  // click on the grid of the documents it settles, Enter on the document's
  // row (the first, or the one that shows number, clicked first; its
  // amount as offered, the amount's sub-screen confirmed) and Proceed.
  // onAmount, when given, sees the amount's sub-screen once before it is
  // confirmed.
  void pickOpenDocument(CGridCtrl* documents, const std::string& number = {},
                        const std::function<void(CDataDlg&)>& onAmount = {}) {
    bool proceeded = false;
    bool amountSeen = false;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      if (auto* dlg = qobject_cast<CDataDlg*>(modal)) {
        if (onAmount && !amountSeen) {
          amountSeen = true;
          onAmount(*dlg);
        }
        QTimer::singleShot(0, dlg, [dlg] { press(*dlg, 1); });
      } else if (auto* list = qobject_cast<CMultiSelectDlg*>(modal); list != nullptr && !proceeded) {
        proceeded = true;
        CGridCtrl* rows = list->Grid();
        int at = -1;
        for (int r = rows->GetFixedRowCount(); r < rows->GetRowCount() && !number.empty() && at < 0; ++r)
          if (shown(rows, r).find(number) != std::string::npos) at = r;
        QTimer::singleShot(0, rows, [rows, at] {
          if (at >= 0) {
            GridRect row;
            rows->GetCellRect(at, 1, &row);
            QTest::mouseClick(rows, Qt::LeftButton, Qt::NoModifier, QPoint(row.left + 2, row.top + 2));
          }
          QTest::keyClick(rows, Qt::Key_Return);
        });
        QTimer::singleShot(300, list, [list] {
          QTest::mouseClick(qobject_cast<QAbstractButton*>(list->Control(1)), Qt::LeftButton);
        });
      }
    });
    driver.start(50);
    QTest::mouseDClick(documents, Qt::LeftButton, Qt::NoModifier, QPoint(40, documents->height() * 2 / 3));
    WaitFor([&] { return proceeded && QApplication::activeModalWidget() == nullptr; }, 5);
    driver.stop();
    Settle();
  }
  // The windows a payment row opens, answered as they show: the payment-type
  // list with the next code of codes (a click on its row, Enter; a blank
  // code closes it with Esc), a details sub-screen with the next button of
  // detailButtons (OK once they run out), filled first by fillDetails when
  // the test gives one.
  void answerRows(std::deque<std::string> codes) {
    types = std::move(codes);
    answered = nullptr;
    answerer.disconnect();
    QObject::connect(&answerer, &QTimer::timeout, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      if (modal == nullptr || modal == answered || !modal->isVisible()) return;
      answered = modal;
      if (auto* list = qobject_cast<CSelectListDlg*>(modal)) {
        listsShown++;
        CGridCtrl* rows = list->Grid();
        const std::string code = types.empty() ? std::string() : types.front();
        if (!types.empty()) types.pop_front();
        int at = -1;
        for (int r = 1; r < rows->GetRowCount() && !code.empty(); ++r)
          if (Trimmed(rows->GetItemText(r, 1)) == code) at = r;
        QTimer::singleShot(0, rows, [rows, at] {
          if (at < 0) {
            QTest::keyClick(rows, Qt::Key_Escape);
            return;
          }
          GridRect row;
          rows->GetCellRect(at, 1, &row);
          QTest::mouseClick(rows, Qt::LeftButton, Qt::NoModifier, QPoint(row.left + 2, row.top + 2));
          QTest::keyClick(rows, Qt::Key_Return);
        });
      } else if (auto* dlg = qobject_cast<CDataDlg*>(modal)) {
        detailsShown++;
        const int button = detailButtons.empty() ? kDetailsOk : detailButtons.front();
        if (!detailButtons.empty()) detailButtons.pop_front();
        QTimer::singleShot(0, dlg, [this, dlg, button] {
          if (fillDetails) fillDetails(dlg);
          press(*dlg, button);
        });
      }
    });
    answerer.start(30);
  }
  static constexpr int kDetailsOk = 1, kDetailsCancel = 2;
  std::function<void(CDataDlg*)> fillDetails;
  std::deque<int> detailButtons;

  // A receipt or payment (number, on show in form) with the party's open
  // document picked into it, left without taking any money: leaving each
  // grid asks; no goes on to (or stays in) the payment lines, yes gives the
  // document back whole. Nothing stays half-settled: the document is open
  // for its net amount, the receipt or payment, settling and taking
  // nothing, is not kept, and the party's balance is what it was (balance).
  void RunLeftWithNothingCase(CDataForm* form, const PayLinesSide& s, const std::string& number,
                              const std::string& document, const char* net, const char* party,
                              const std::string& balance) {
    ASSERT_EQ(stored(s.documents, "DOCNUM", document, "REMAMT"), "0.00");
    CGridCtrl* lines = form->Grid(form->GridOfSection(s.linesSection))->Ctrl();
    auto asked = [&] { return std::count(boxes.numbers.begin(), boxes.numbers.end(), s.askNothing); };
    // Esc leaves the payment lines (a first one ends a row still open).
    auto leave = [&] {
      const auto before = asked();
      for (int i = 0; i < 2 && asked() == before; ++i) {
        QTest::keyClick(target(lines), Qt::Key_Escape);
        Settle();
      }
    };
    // No, from the settled documents: on to a payment line, whose type
    // list is closed with nothing chosen.
    boxes.answers[s.askNothing] = kButtonNo;
    answerRows({""});
    key(Qt::Key_Escape);
    ASSERT_TRUE(WaitFor([&] { return listsShown == 1; }, 3));
    Settle();
    EXPECT_EQ(asked(), 1);
    EXPECT_EQ(form->GetMode(), 2);
    EXPECT_EQ(form->activeGrid, form->GridOfSection(s.linesSection));
    // No, from the payment lines: they stay.
    leave();
    EXPECT_EQ(asked(), 2);
    EXPECT_EQ(form->GetMode(), 2);
    EXPECT_EQ(stored(s.documents, "DOCNUM", document, "REMAMT"), "0.00");
    // Yes: the document back whole, the receipt or payment left settling
    // nothing.
    boxes.answers[s.askNothing] = kButtonYes;
    leave();
    EXPECT_EQ(asked(), 3);
    EXPECT_EQ(form->GetMode(), 0);
    answerer.stop();
    EXPECT_EQ(stored(s.documents, "DOCNUM", document, "REMAMT"), net);
    EXPECT_EQ(stored(s.documents, "DOCNUM", document, "PAYAMT"), "0.00");
    EXPECT_EQ(stored(s.documents, "DOCNUM", document, "CMPLAPP"), "N");
    EXPECT_EQ(stored(s.items, "RCPNUM", number, "DOCNUM"), "<none>");
    // Left with nothing, it keeps no number.
    EXPECT_EQ(stored(s.documents, "DOCNUM", number, "DOCNUM"), "<none>");
    EXPECT_EQ(stored(s.master, s.partyField, party, "BALANCE"), balance);
  }

  // A receipt or payment (number, on show in form) with the party's open
  // document (net) picked into it takes one line of each kind of the
  // table, each type chosen from the list its payment column opens and the
  // details it asks confirmed; each stored line opens the next one's type
  // list.
  // Esc posts it: every line is stored under its number, the bank file
  // has the cheque and the transfer, the document is settled, and the
  // ledger (before: as it stood before the receipt or payment) has each
  // line on its own account against the party's.
  void RunPayLineKindCases(CDataForm* form, const PayLinesSide& s, const std::string& number,
                           const std::string& document, const char* net, const char* party,
                           const std::map<std::string, double>& before) {
    const std::vector<PayLineKind>& kinds = PayLineKinds();
    const double chequesBefore = std::atof(stored(s.master, s.partyField, party, s.chequeTotal).c_str());
    CGridCtrl* lines = form->Grid(form->GridOfSection(s.linesSection))->Ctrl();
    // Leaving the settled documents with nothing taken goes on to the
    // payment lines.
    boxes.answers[s.askNothing] = kButtonNo;
    std::deque<std::string> codes;
    for (const PayLineKind& k : kinds) codes.push_back((k.*s.line).code);
    codes.push_back("");
    answerRows(codes);
    key(Qt::Key_Escape);
    ASSERT_TRUE(WaitFor([&] { return lines->EditorWindow() != nullptr; }, 3)) << seen(lines);
    double total = 0, cheques = 0;
    for (const PayLineKind& k : kinds) {
      SCOPED_TRACE(k.name);
      const PayLineOfSide& l = k.*s.line;
      ASSERT_EQ(heading(lines), "Payment No.") << seen(lines);
      std::map<std::string, std::string> texts = {{s.amountHeading, l.amount}};
      if (l.number != nullptr) {
        texts["Payment No."] = l.typed != nullptr ? l.typed : l.number;
        texts["Cheque Amount"] = l.amount;
        if (s.chequeBank != nullptr) texts[s.chequeBank] = "01";
        cheques += std::atof(l.amount);
      }
      const int details = detailsShown;
      ASSERT_NO_FATAL_FAILURE(row(lines, texts, s.amountHeading));
      EXPECT_EQ(detailsShown, details + l.details);
      total += std::atof(l.amount);
    }
    EXPECT_EQ(listsShown, static_cast<int>(kinds.size()) + 1);  // the last one closed with nothing chosen
    Settle();
    for (int i = 0; i < 2 && form->GetMode() != 0; ++i) key(Qt::Key_Escape);
    ASSERT_EQ(form->GetMode(), 0) << ::testing::PrintToString(boxes.numbers);
    answerer.stop();

    const std::string tail = number.substr(0, 10);
    std::map<std::string, double> moved = movedSince(before);
    for (const PayLineKind& k : kinds) {
      SCOPED_TRACE(k.name);
      const PayLineOfSide& l = k.*s.line;
      const std::string line = l.number != nullptr ? std::string(l.number) : l.code + tail;
      EXPECT_EQ(stored(s.lines, "CHQNUM", line, s.lineAmount), Money(std::atof(l.amount))) << line;
      if (l.bankState != nullptr) {
        EXPECT_EQ(stored("BKTRN", "CHQNUM", line, "CHQSTAT"), l.bankState) << line;
        EXPECT_EQ(stored("BKTRN", "CHQNUM", line, "AMOUNT"), Money(std::atof(l.amount))) << line;
        EXPECT_EQ(stored("BKTRN", "CHQNUM", line, "CUSCOD"), party) << line;
      } else {
        EXPECT_EQ(stored("BKTRN", "CHQNUM", line, "CHQNUM"), "<none>") << line;
      }
      EXPECT_NEAR(moved[l.account], s.sign * std::atof(l.amount), 0.001) << l.account;
    }
    EXPECT_NEAR(std::atof(stored(s.master, s.partyField, party, s.chequeTotal).c_str()), chequesBefore + cheques,
                0.001);
    EXPECT_EQ(stored(s.documents, "DOCNUM", number, s.settledTotal), net);
    EXPECT_EQ(stored(s.documents, "DOCNUM", number, "NETAMT"), net);
    EXPECT_EQ(stored(s.documents, "DOCNUM", number, "REMAMT"), "0.00");
    EXPECT_EQ(stored(s.documents, "DOCNUM", document, "REMAMT"), "0.00");
    EXPECT_EQ(stored(s.documents, "DOCNUM", document, "CMPLAPP"), "Y");
    EXPECT_NEAR(total, std::atof(net), 0.001);
    EXPECT_NEAR(moved[s.partyAccount], -s.sign * total, 0.001);
    EXPECT_NEAR(sum(moved), 0, 0.001);
  }

  std::unique_ptr<CMainFrame> main;
  QTimer answerer;
  QPointer<QWidget> answered;
  std::deque<std::string> types;
  int listsShown = 0, detailsShown = 0;
};

}  // namespace qvtest
