// The document windows of the demonstration company entered by keys, as a
// clerk goes from a new document's header into its lines: Tab from the
// header's last field, the save question at the end of the header answered
// either way, F8 on a saved document, and a payment row started in the
// payment lines by Enter, a click on the empty row or Insert. Every window
// opens from its menu command with the supervisor logged in.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/demo_company.h"
#include "app/startup.h"
#include "forms/moduleframe_qt.h"
#include "grid/gridctrl_qt.h"
#include "receivables/paylines_fixture.h"
#include "shell/msgbox_qt.h"
#include "support/qvdemo_company.h"
#include "support/storedrecords.h"

namespace documentkeys {

constexpr unsigned kCmdArDeposits = 45018;
constexpr unsigned kCmdCashSales = 45025;
constexpr unsigned kCmdCreditSales = 45026;
constexpr unsigned kCmdArOtherIncome = 45021;
constexpr unsigned kCmdReceipts = 45024;
constexpr unsigned kCmdArCreditNotes = 45028;
constexpr unsigned kCmdCashPurchases = 45009;
constexpr unsigned kCmdCreditPurchases = 45010;
constexpr unsigned kCmdApDeposits = 45004;
constexpr unsigned kCmdPayments = 45008;
constexpr unsigned kCmdStockIssues = 45415;
constexpr unsigned kCmdStockTransfers = 45419;
constexpr unsigned kCmdStockQtyAdjustments = 45418;
constexpr unsigned kCmdStockCostAdjustments = 45414;
constexpr int kAskSave = 1311;
constexpr int kAskReceivesNothing = 9900;
constexpr int kAskPaysNothing = 9901;
constexpr int kMostTabs = 30;

using Typed = std::vector<std::pair<const char*, const char*>>;

class DocumentKeysTest : public qvtest::PaymentWindowTest {
 protected:
  void SetUp() override {
    // The company as the qvdemo program made it, before anything opens its
    // tables: this process starts as the program does.
    ASSERT_NO_FATAL_FAILURE(qvtest::CopyDemoCompanyInto(install));
    qvtest::ArWindowTest::SetUp();
    // Every window and callback as the program installs them at start-up.
    InstallProgramParts();
    ShowMain();
  }
  void TearDown() override {
    closer.stop();
    CloseMain();
    ReleaseProgramParts();
    SetSelectListRunner(nullptr);
    qvtest::ArWindowTest::TearDown();
  }

  // The message box's answer as the clerk gives it (OK, Cancel, Yes, No).
  void answer(int box, int button) { boxes.answers[box] = button; }
  int asked(int box) const { return static_cast<int>(std::count(boxes.numbers.begin(), boxes.numbers.end(), box)); }

  // A new document of the window on command: Add from the toolbar, the
  // fields typed.
  CDataForm* newDocument(unsigned command, const Typed& typed) {
    auto* frame = open<CModuleFrame>(command);
    if (frame == nullptr) return nullptr;
    CDataForm* form = frame->Form();
    clickButton(frame, kCmdAdd);
    EXPECT_EQ(form->GetMode(), 1);
    for (const auto& [field, text] : typed) type(form, field, text);
    return form;
  }

  // The modal windows that open while the lines take over, each noted by
  // its class and closed with Esc.
  void closeModals() {
    closer.disconnect();
    modals.clear();
    QObject::connect(&closer, &QTimer::timeout, [this] {
      QWidget* m = QApplication::activeModalWidget();
      if (m == nullptr || !m->isVisible()) return;
      // The program's message boxes are the presenter's to answer.
      if (qobject_cast<CMsgBoxDlg*>(m) != nullptr) return;
      if (m != closed) modals.push_back(m->metaObject()->className());
      closed = m;
      QPointer<QWidget> window(m);
      QTimer::singleShot(0, m, [window] {
        if (window) QTest::keyClick(window, Qt::Key_Escape);
      });
    });
    closer.start(30);
  }

  // The windows closed, a window the closing opens (a cell's list) closed
  // with Esc.
  void closeWindows() {
    closeModals();
    for (QMdiSubWindow* w : main->mdiClient()->subWindowList()) delete w;
    Settle();
    closer.stop();
  }

  // Whether the focus is in one of the form's grids (or a grid's editor).
  static CGridCtrl* focusedGrid() {
    for (QWidget* w = QApplication::focusWidget(); w != nullptr; w = w->parentWidget())
      if (auto* g = qobject_cast<CGridCtrl*>(w)) return g;
    return nullptr;
  }

  // Tab pressed field after field from the one that has the focus until
  // the focus leaves the header (for a grid or a window the lines open),
  // a box asks, or it comes back to a field it passed. The field the last
  // Tab left.
  QWidget* tabOutOfHeader(CDataForm* form) {
    std::vector<QWidget*> passed;
    const size_t boxesBefore = boxes.numbers.size();
    for (int i = 0; i < kMostTabs; ++i) {
      QWidget* from = QApplication::focusWidget();
      if (std::find(passed.begin(), passed.end(), from) != passed.end()) {
        ADD_FAILURE() << "Tab came back to " << from->objectName().toStdString() << " in mode " << form->GetMode();
        return from;
      }
      passed.push_back(from);
      key(Qt::Key_Tab);
      QTest::qWait(30);
      Settle();
      if (focusedGrid() != nullptr || !modals.empty() || boxes.numbers.size() != boxesBefore) return from;
    }
    ADD_FAILURE() << "still in the header after " << kMostTabs << " Tabs";
    return nullptr;
  }

  // The first open credit document of the side's table (documents,
  // partyField): its party and its number.
  std::pair<std::string, std::string> openCreditDocument(const char* documents, const char* partyField) {
    std::pair<std::string, std::string> found;
    qvtest::ForEachStoredRecord(install.data() + "/" + documents, [&](DATA4* d) {
      if (!found.first.empty() || d4deleted(d)) return;
      if (f4str(d4field(d, "RECTYP"))[0] == '3' && f4str(d4field(d, "DOCSTAT"))[0] != 'C' &&
          f4double(d4field(d, "REMAMT")) > 0)
        found = {Trimmed(f4str(d4field(d, partyField))), Trimmed(f4str(d4field(d, "DOCNUM")))};
    });
    return found;
  }

  QTimer closer;
  QPointer<QWidget> closed;
  std::vector<std::string> modals;
};

// Each document window's header hands over to its lines by Tab from its
// last field: the header is saved and the lines take the entry (the row
// that opens in the lines grid, or the window that fills them: the open
// documents of a receipt or a payment, the payment types of a deposit),
// instead of the focus wrapping round to the document's number.
TEST_F(DocumentKeysTest, TabFromTheHeadersLastFieldGoesOnIntoTheLines) {
  struct Case {
    const char* name;
    unsigned command;
    Typed typed;
    const char* takesOver;  // the modal window that opens, or "grid": a row opens in the lines
  };
  const Case cases[] = {
      {"cash sale", kCmdCashSales, {{"CUSCOD", "C0001"}}, "grid"},
      {"credit sale", kCmdCreditSales, {{"CUSCOD", "C0001"}}, "grid"},
      {"other income", kCmdArOtherIncome, {}, "grid"},
      {"sales deposit", kCmdArDeposits, {{"CUSCOD", "C0001"}}, "grid"},
      {"receipt", kCmdReceipts, {{"CUSCOD", "C0001"}}, "CMultiSelectDlg"},
      {"credit note", kCmdArCreditNotes, {{"CUSCOD", "C0001"}}, "grid"},
      {"cash purchase", kCmdCashPurchases, {{"SUPCOD", "V0001"}}, "grid"},
      {"credit purchase", kCmdCreditPurchases, {{"SUPCOD", "V0001"}}, "grid"},
      {"purchase deposit", kCmdApDeposits, {{"SUPCOD", "V0001"}}, "grid"},
      {"payment", kCmdPayments, {{"SUPCOD", "V0001"}}, "CMultiSelectDlg"},
      {"stock issue", kCmdStockIssues, {}, "grid"},
      {"stock transfer", kCmdStockTransfers, {{"LOCCOD", "01"}, {"PEOPLE", "02"}}, "grid"},
      {"quantity adjustment", kCmdStockQtyAdjustments, {}, "grid"},
      {"cost adjustment", kCmdStockCostAdjustments, {}, "grid"},
  };
  answer(kAskSave, kButtonOk);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boxes.numbers.clear();
    closeModals();
    [&] {
    CDataForm* form = newDocument(c.command, c.typed);
    ASSERT_NE(form, nullptr);
    const long records = d4recCount(form->currentTable);
    ASSERT_NE(tabOutOfHeader(form), nullptr);
    ASSERT_TRUE(qvtest::WaitFor([&] { return !modals.empty() || form->GetMode() != 1; }, 3));
    // Saved: the header is on file.
    EXPECT_EQ(d4recCount(form->currentTable), records + 1) << ::testing::PrintToString(boxes.numbers);
    if (std::string(c.takesOver) == "grid") {
      ASSERT_TRUE(qvtest::WaitFor([&] { return focusedGrid() != nullptr && focusedGrid()->GetEditState() == 1; }, 3))
          << ::testing::PrintToString(modals) << " " << ::testing::PrintToString(boxes.numbers);
      EXPECT_EQ(form->Grid(form->activeGrid) != nullptr ? form->Grid(form->activeGrid)->Ctrl() : nullptr,
                focusedGrid());
    } else {
      ASSERT_TRUE(qvtest::WaitFor([&] { return !modals.empty(); }, 3)) << ::testing::PrintToString(boxes.numbers);
      EXPECT_EQ(modals.front(), c.takesOver);
    }
    }();
    closeWindows();
  }
}

// Cancel (or Esc) on the save question at the end of a new header leaves
// the clerk in the field he left, still adding, nothing saved, and asks no
// more; OK on the next Tab saves the header and opens the lines' first row.
TEST_F(DocumentKeysTest, CancelOnTheSaveQuestionGoesBackToTheFieldLeft) {
  struct Case {
    const char* name;
    unsigned command;
    Typed typed;
  };
  const Case cases[] = {
      {"cash sale", kCmdCashSales, {{"CUSCOD", "C0001"}}},
      {"credit sale", kCmdCreditSales, {{"CUSCOD", "C0001"}}},
      {"cash purchase", kCmdCashPurchases, {{"SUPCOD", "V0001"}}},
      {"credit purchase", kCmdCreditPurchases, {{"SUPCOD", "V0001"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boxes.numbers.clear();
    closeModals();
    [&] {
    CDataForm* form = newDocument(c.command, c.typed);
    ASSERT_NE(form, nullptr);
    const long records = d4recCount(form->currentTable);
    answer(kAskSave, kButtonCancel);
    QWidget* left = tabOutOfHeader(form);
    ASSERT_NE(left, nullptr);
    ASSERT_EQ(asked(kAskSave), 1) << ::testing::PrintToString(boxes.numbers);
    QTest::qWait(200);
    Settle();
    EXPECT_EQ(asked(kAskSave), 1) << ::testing::PrintToString(boxes.numbers);
    EXPECT_EQ(QApplication::focusWidget(), left)
        << (QApplication::focusWidget() != nullptr ? QApplication::focusWidget()->metaObject()->className() : "none");
    EXPECT_EQ(form->GetMode(), 1);
    EXPECT_EQ(d4recCount(form->currentTable), records);
    // The header corrected (here: as it was), OK goes on into the lines.
    answer(kAskSave, kButtonOk);
    key(Qt::Key_Tab);
    EXPECT_EQ(asked(kAskSave), 2);
    EXPECT_TRUE(qvtest::WaitFor([&] { return focusedGrid() != nullptr && focusedGrid()->GetEditState() == 1; }, 3))
        << ::testing::PrintToString(modals);
    EXPECT_EQ(d4recCount(form->currentTable), records + 1);
    }();
    closeWindows();
  }
}

// F8 on a saved stock transfer enters its lines.
TEST_F(DocumentKeysTest, F8OnASavedTransferEntersItsLines) {
  answer(kAskSave, kButtonOk);
  CDataForm* form = newDocument(kCmdStockTransfers, {{"LOCCOD", "01"}, {"PEOPLE", "02"}});
  ASSERT_NE(form, nullptr);
  // F9 numbers it and goes into its lines; Esc leaves them, the transfer on show.
  key(Qt::Key_F9);
  ASSERT_TRUE(qvtest::WaitFor([&] { return focusedGrid() != nullptr; }, 3));
  for (int i = 0; i < 3 && form->GetMode() != 0; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    Settle();
  }
  ASSERT_EQ(form->GetMode(), 0) << ::testing::PrintToString(boxes.numbers);
  ASSERT_FALSE(form->IsNoRecord());
  key(Qt::Key_F8);
  ASSERT_TRUE(qvtest::WaitFor([&] { return focusedGrid() != nullptr; }, 3)) << ::testing::PrintToString(boxes.numbers);
  EXPECT_EQ(form->GetMode(), 2);
  EXPECT_EQ(form->Grid(form->activeGrid) != nullptr ? form->Grid(form->activeGrid)->Ctrl() : nullptr, focusedGrid());
}

// F8 on a saved receipt enters its payment lines, and the keys go there:
// Enter stays in the grid instead of going to the header's date.
TEST_F(DocumentKeysTest, F8OnASavedReceiptPutsTheKeysInItsPaymentLines) {
  auto* frame = open<CModuleFrame>(kCmdReceipts);
  ASSERT_NE(frame, nullptr);
  CDataForm* form = frame->Form();
  ASSERT_FALSE(form->IsNoRecord());
  CGridCtrl* payments = form->Grid(form->GridOfSection("IVCCQ"))->Ctrl();
  key(Qt::Key_F8);
  ASSERT_TRUE(qvtest::WaitFor([&] { return focusedGrid() != nullptr; }, 3)) << ::testing::PrintToString(boxes.numbers);
  EXPECT_EQ(focusedGrid(), payments);
  EXPECT_EQ(form->GetMode(), 2);
  key(Qt::Key_Return);
  QTest::qWait(50);
  Settle();
  EXPECT_EQ(focusedGrid(), payments) << (QApplication::focusWidget() != nullptr
                                             ? QApplication::focusWidget()->objectName().toStdString()
                                             : std::string("none"));
}

// A receipt's and a payment's payment lines, entered with no row open (the
// clerk answered No to leaving with nothing received or paid, then closed
// the payment types without choosing), start a row as the lines do: Enter
// on the empty row, a click on it, or Insert opens the payment types again.
TEST_F(DocumentKeysTest, APaymentRowStartsByEnterAClickOnTheEmptyRowOrInsert) {
  struct Side {
    const char* name;
    unsigned command;
    const char *documents, *partyField, *paymentLines;
    int askNothing;
  };
  const Side sides[] = {{"receipt", kCmdReceipts, "ARTRN", "CUSCOD", "IVCCQ", kAskReceivesNothing},
                        {"payment", kCmdPayments, "APTRN", "SUPCOD", "RCVCQ", kAskPaysNothing}};
  enum class Start { kEnter, kClick, kInsert };
  for (const Side& s : sides) {
    SCOPED_TRACE(s.name);
    const auto [party, document] = openCreditDocument(s.documents, s.partyField);
    ASSERT_FALSE(party.empty());
    auto* frame = open<CModuleFrame>(s.command);
    ASSERT_NE(frame, nullptr);
    CDataForm* form = frame->Form();
    ASSERT_NE(form->Grid(form->GridOfSection(s.paymentLines)), nullptr);
    CGridCtrl* lines = form->Grid(form->GridOfSection(s.paymentLines))->Ctrl();
    // A new receipt or payment settling the party's document.
    clickButton(frame, kCmdAdd);
    type(form, s.partyField, party.c_str());
    key(Qt::Key_Tab);
    key(Qt::Key_F9);
    ASSERT_EQ(form->GetMode(), 0) << ::testing::PrintToString(boxes.numbers);
    pickOpenDocument(form->Grid(form->GridOfSection("RCPIT"))->Ctrl(), document);
    // No: on to the payment lines, whose types are closed unchosen.
    answer(s.askNothing, kButtonNo);
    listsShown = 0;
    answerRows({""});
    key(Qt::Key_Escape);
    ASSERT_TRUE(qvtest::WaitFor([&] { return listsShown == 1; }, 3));
    Settle();
    ASSERT_EQ(form->GetMode(), 2);
    ASSERT_EQ(form->activeGrid, form->GridOfSection(s.paymentLines));
    ASSERT_EQ(lines->GetEditState(), 0) << seen(lines);
    // The given-up row leaves no cell open.
    EXPECT_EQ(lines->EditorWindow(), nullptr) << seen(lines);
    for (Start how : {Start::kEnter, Start::kClick, Start::kInsert}) {
      SCOPED_TRACE(static_cast<int>(how));
      const int shown = listsShown;
      answerRows({""});
      // The main window active again once the list has closed, as the
      // clerk's screen is.
      QApplication::setActiveWindow(main.get());
      Settle();
      if (how == Start::kEnter) {
        key(Qt::Key_Return);
      } else if (how == Start::kInsert) {
        key(Qt::Key_Insert);
      } else {
        int empty = lines->GetFixedRowCount();
        while (empty < lines->GetRowCount() && !lines->GetItemText(empty, 0).empty()) ++empty;
        ASSERT_LT(empty, lines->GetRowCount());
        GridRect cell;
        lines->GetCellRect(empty, 1, &cell);
        QTest::mouseClick(lines, Qt::LeftButton, Qt::NoModifier, QPoint(cell.left + 2, cell.top + 2));
      }
      EXPECT_TRUE(qvtest::WaitFor([&] { return listsShown == shown + 1; }, 3)) << seen(lines);
      Settle();
      EXPECT_EQ(form->GetMode(), 2);
      EXPECT_EQ(lines->GetEditState(), 0) << seen(lines);
      EXPECT_EQ(lines->EditorWindow(), nullptr) << seen(lines);
    }
    answerer.stop();
    closeModals();
    closeWindows();
  }
}

}  // namespace documentkeys
