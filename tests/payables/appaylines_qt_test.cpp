// A payment's payment lines as a clerk types them, in its window opened
// from the menu on the installed demonstration company: the credit
// purchase it settles typed through its own window first.
#include <gtest/gtest.h>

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

#include <iostream>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "base/textutil.h"
#include "../receivables/window_fixture.h"
#include "data/codechange.h"
#include "data/company.h"
#include "forms/codetable.h"
#include "forms/custcheck.h"
#include "forms/globaltables.h"
#include "forms/mastercheck.h"
#include "forms/remarks_qt.h"
#include "forms/sharedcallbacks.h"
#include "forms/sharedlists.h"
#include "forms/subscreen_qt.h"
#include "grid/gridctrl_qt.h"
#include "grid/masterlists_qt.h"
#include "grid/selectlist_qt.h"
#include "payables/apdocform_qt.h"
#include "payables/apmas_qt.h"
#include "qvtables.h"
#include "shell/mainframe_qt.h"
#include "shell/rights.h"
#include "shell/toolbar_qt.h"
#include "support/mainwindow_qt.h"
#include "support/modalscript_qt.h"

namespace {

constexpr unsigned kCmdCreditPurchases = 45010;
constexpr unsigned kCmdPayments = 45008;
constexpr int kAskPaysNothing = 9901;

class PaymentLinesTest : public qvtest::ArWindowTest {
 protected:
  void SetUp() override {
    qvtest::ArWindowTest::SetUp();
    InstallScreenCallbackFamilies({kCodeCheckCallbacks, kSharedValidatorCallbacks, kSharedEntryCallbacks,
                                   kCodeTableCallbacks, kSharedListCallbacks, kCustomerCheckCallbacks,
                                   kRemarkCallbacks, kMasterCallbacks, kMasterListCallbacks});
    RegisterPayablesFrames();
    RegisterFormBrowseList();
    SetWorkingDate("20260316");
    DATA4* users = SelectSCUSER1(qv);
    ASSERT_NE(users, nullptr);
    ASSERT_EQ(d4seek(users, "UADMIN"), 0);
    ASSERT_EQ(LoadUserProfile(nullptr), 1);
    SetSessionUser("ADMIN", GetUserLevel(), 'E');
    main = qvtest::ShowMainWindow();
  }
  void TearDown() override {
    answerer.stop();
    if (main != nullptr) {
      for (QMdiSubWindow* w : main->mdiClient()->subWindowList()) delete w;
      main.reset();
    }
    for (unsigned c : {kCmdCreditPurchases, kCmdPayments}) UnregisterFrameFactory(c);
    SetSelectListRunner(nullptr);
    ResetCodeChangeRegistry();
    ResetUserProfile();
    qvtest::ArWindowTest::TearDown();
  }
  CApDocFrame* open(unsigned command) {
    QAction* entry = FindMenuCommand(main->menuBar(), static_cast<int>(command));
    EXPECT_NE(entry, nullptr) << command;
    if (entry == nullptr) return nullptr;
    entry->trigger();
    Settle();
    auto* frame = dynamic_cast<CApDocFrame*>(main->mdiClient()->activeSubWindow());
    EXPECT_NE(frame, nullptr) << command;
    if (frame == nullptr) return nullptr;
    frame->showMaximized();
    Settle();
    return frame;
  }
  QWindow* top() const { return main->windowHandle(); }
  QPoint at(QWidget* w) const { return top()->mapFromGlobal(w->mapToGlobal(w->rect().center())); }
  void clickButton(CApDocFrame* frame, int command) {
    QToolButton* b = frame->ToolBar()->Button(command);
    ASSERT_NE(b, nullptr) << command;
    ASSERT_TRUE(b->isEnabled()) << command;
    QTest::mouseClick(top(), Qt::LeftButton, Qt::NoModifier, at(b));
    Settle();
  }
  void type(CApDocForm* form, const char* field, const char* text) {
    QWidget* c = form->findChild<QWidget*>(QString::fromLatin1(field));
    ASSERT_NE(c, nullptr) << field;
    QTest::mouseClick(top(), Qt::LeftButton, Qt::NoModifier, at(c));
    Settle();
    QTest::keyClick(top(), Qt::Key_A, Qt::ControlModifier);
    for (const char* p = text; *p != 0; ++p) QTest::keyClick(top(), *p);
    Settle();
  }
  void key(Qt::Key k) {
    QTest::keyClick(top(), k);
    Settle();
  }
  std::string stored(const char* table, const char* keyField, const std::string& key, const char* field) {
    std::string out = "<none>";
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    if (DATA4* d = d4open(&cb, (install.data() + "/" + table).c_str()))
      for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
        if (!d4deleted(d) && TrimmedRight(f4str(d4field(d, keyField))) == key) out = Trimmed(f4str(d4field(d, field)));
    code4initUndo(&cb);
    return out;
  }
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
  static QWidget* target(CGridCtrl* g) { return g->EditorWindow() != nullptr ? g->EditorWindow() : g; }
  static std::string seen(CGridCtrl* g) {
    char text[200];
    QWidget* modal = QApplication::activeModalWidget();
    std::snprintf(text, sizeof text, "focus %d,%d state %d editor %s modal %s", g->GetFocusCell().row,
                  g->GetFocusCell().col, g->GetEditState(), g->EditorWindow() != nullptr ? "yes" : "no",
                  modal != nullptr ? modal->metaObject()->className() : "-");
    return text;
  }
  // The heading of the grid's focus column, both rows.
  static std::string heading(CGridCtrl* g) {
    const int col = g->GetFocusCell().col;
    return Trimmed(g->GetItemText(0, col)) + " " + Trimmed(g->GetItemText(1, col));
  }
  // Types into the open cell (nothing: as it shows) and leaves it with k.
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
  // The windows a row opens, answered as they show: a select list with the
  // next code of codes (a click on its row, Enter; a blank code closes it with
  // Esc), a sub-screen with OK.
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
          // A click on the code's row, then Enter.
          GridRect cell;
          rows->GetCellRect(at, 1, &cell);
          QTest::mouseClick(rows, Qt::LeftButton, Qt::NoModifier, QPoint(cell.left + 2, cell.top + 2));
          QTest::keyClick(rows, Qt::Key_Return);
        });
      } else if (auto* dlg = qobject_cast<CDataDlg*>(modal)) {
        detailsShown++;
        QTimer::singleShot(0, dlg, [dlg] { press(*dlg, 1); });
      }
    });
    answerer.start(30);
  }
  double creditPurchase(const char* supplier);
  std::string paymentSettling(CApDocFrame* frame, const char* supplier);

  std::unique_ptr<CMainFrame> main;
  QTimer answerer;
  QPointer<QWidget> answered;
  std::deque<std::string> types;
  int listsShown = 0, detailsShown = 0;
};

// The credit purchase a payment settles, typed in its window; its net.
double PaymentLinesTest::creditPurchase(const char* supplier) {
  CApDocFrame* frame = open(kCmdCreditPurchases);
  if (frame == nullptr) return 0;
  CApDocForm* form = frame->DocForm();
  clickButton(frame, kCmdAdd);
  type(form, "SUPCOD", supplier);
  key(Qt::Key_Tab);
  form->RunCommand(kCmdSaveResume);
  Settle();
  EXPECT_EQ(form->activeGrid, form->LinesGrid()) << ::testing::PrintToString(boxes.numbers);
  CGridCtrl* g = form->Grid(form->LinesGrid())->Ctrl();
  answerRows({});
  cell(g, "RIC-0001");
  const std::map<std::string, std::string> texts = {{"Loc. ", "01"}, {"Quantity ", "10"}, {"Unit Price", "100"}};
  for (int i = 0; i < 12 && g->EditorWindow() != nullptr && g->GetFocusCell().row == 2; ++i) {
    auto it = texts.find(heading(g));
    cell(g, it != texts.end() ? it->second : std::string());
  }
  for (int i = 0; i < 3 && form->GetMode() != 0; ++i) {
    QTest::keyClick(target(g), Qt::Key_Escape);
    Settle();
  }
  answerer.stop();
  EXPECT_EQ(form->GetMode(), 0) << ::testing::PrintToString(boxes.numbers);
  const double net = f4double(d4field(form->currentTable, "NETAMT"));
  delete frame;
  Settle();
  return net;
}

// A new payment to the supplier with its open purchase picked into it:
// Add, the supplier, F9, a double click on the paid documents, Enter on
// the purchase's row (its amount as offered) and Proceed. Its number.
std::string PaymentLinesTest::paymentSettling(CApDocFrame* frame, const char* supplier) {
  CApDocForm* form = frame->DocForm();
  clickButton(frame, kCmdAdd);
  type(form, "SUPCOD", supplier);
  key(Qt::Key_Tab);
  key(Qt::Key_F9);
  EXPECT_EQ(form->GetMode(), 0) << ::testing::PrintToString(boxes.numbers);
  const std::string number = TrimmedRight(f4str(d4field(form->currentTable, "DOCNUM")));
  CGridCtrl* paid = form->Grid(form->LinesGrid())->Ctrl();
  bool proceeded = false;
  QTimer driver;
  QObject::connect(&driver, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* dlg = qobject_cast<CDataDlg*>(modal)) {
      QTimer::singleShot(0, dlg, [dlg] { press(*dlg, 1); });
    } else if (auto* list = qobject_cast<CMultiSelectDlg*>(modal); list != nullptr && !proceeded) {
      proceeded = true;
      QWidget* rows = list->Grid();
      QTimer::singleShot(0, rows, [rows] { QTest::keyClick(rows, Qt::Key_Return); });
      QTimer::singleShot(300, list, [list] {
        QTest::mouseClick(qobject_cast<QAbstractButton*>(list->Control(1)), Qt::LeftButton);
      });
    }
  });
  driver.start(50);
  QTest::mouseDClick(paid, Qt::LeftButton, Qt::NoModifier, QPoint(40, paid->height() * 2 / 3));
  qvtest::WaitFor([&] { return proceeded && QApplication::activeModalWidget() == nullptr; }, 5);
  driver.stop();
  Settle();
  return number;
}

// A payment pays its purchase in cash, the type chosen from the list its
// payment column opens. The line is stored as it is entered, Esc posts the
// payment: the purchase is settled and the ledger has the cash account
// against the supplier's.
TEST_F(PaymentLinesTest, ACashLineTakesItsTypeFromTheListAndPaysThePurchase) {
  ASSERT_NEAR(creditPurchase("V0002"), 1070.00, 0.001);  // 10 x 100 and 7 % VAT
  const std::string purchase = "RR0000001";
  ASSERT_EQ(stored("APTRN", "DOCNUM", purchase, "REMAMT"), "1070.00");
  const std::map<std::string, double> before = ledger();
  CApDocFrame* frame = open(kCmdPayments);
  ASSERT_NE(frame, nullptr);
  CApDocForm* form = frame->DocForm();
  const std::string number = paymentSettling(frame, "V0002");
  ASSERT_EQ(stored("APRCPIT", "RCPNUM", number, "DOCNUM"), purchase);
  CGridCtrl* lines = form->Grid(form->GridOfSection("RCVCQ"))->Ctrl();
  // Leaving the paid documents with nothing paid goes on to the payment
  // lines; each stored line opens the next one's type list.
  boxes.answers[kAskPaysNothing] = kButtonNo;
  answerRows({"PC", ""});
  key(Qt::Key_Escape);
  ASSERT_TRUE(qvtest::WaitFor([&] { return lines->EditorWindow() != nullptr; }, 3)) << seen(lines);
  row(lines, {{"Amount Paid", "1070"}}, "Amount Paid");
  EXPECT_GE(listsShown, 2);  // the last closed with nothing chosen
  Settle();
  for (int i = 0; i < 2 && form->GetMode() != 0; ++i) key(Qt::Key_Escape);
  ASSERT_EQ(form->GetMode(), 0) << ::testing::PrintToString(boxes.numbers);
  answerer.stop();

  const std::string tail = number.substr(0, 10);
  EXPECT_EQ(stored("APRCPCQ", "CHQNUM", "PC" + tail, "PAYAMT"), "1070.00");
  EXPECT_EQ(stored("APTRN", "DOCNUM", number, "RCVAMT"), "1070.00");
  EXPECT_EQ(stored("APTRN", "DOCNUM", number, "NETAMT"), "1070.00");
  EXPECT_EQ(stored("APTRN", "DOCNUM", number, "REMAMT"), "0.00");
  EXPECT_EQ(stored("APTRN", "DOCNUM", purchase, "REMAMT"), "0.00");
  EXPECT_EQ(stored("APTRN", "DOCNUM", purchase, "CMPLAPP"), "Y");
  // The supplier's 2110-00 paid down from cash, 1111-00.
  std::map<std::string, double> moved = ledger();
  for (const auto& [account, amount] : before) moved[account] -= amount;
  EXPECT_NEAR(moved["2110-00"], 1070.00, 0.001);
  EXPECT_NEAR(moved["1111-00"], -1070.00, 0.001);
  double total = 0;
  for (const auto& [account, amount] : moved) total += amount;
  EXPECT_NEAR(total, 0, 0.001);
}

// A payment left without paying anything for the purchase picked into it:
// leaving each grid asks; no goes on to (or stays in) the payment lines,
// yes gives the purchase back whole, and nothing stays half-settled.
TEST_F(PaymentLinesTest, APaymentThatPaysNothingGivesItsPurchaseBackWhenLeft) {
  ASSERT_NEAR(creditPurchase("V0002"), 1070.00, 0.001);
  const std::string purchase = "RR0000001";
  const std::string balance = stored("APMAS", "SUPCOD", "V0002", "BALANCE");
  CApDocFrame* frame = open(kCmdPayments);
  ASSERT_NE(frame, nullptr);
  CApDocForm* form = frame->DocForm();
  const std::string number = paymentSettling(frame, "V0002");
  ASSERT_EQ(stored("APTRN", "DOCNUM", purchase, "REMAMT"), "0.00");
  CGridCtrl* lines = form->Grid(form->GridOfSection("RCVCQ"))->Ctrl();
  auto asked = [&] { return std::count(boxes.numbers.begin(), boxes.numbers.end(), kAskPaysNothing); };
  auto leave = [&] {
    const auto before = asked();
    for (int i = 0; i < 2 && asked() == before; ++i) {
      QTest::keyClick(target(lines), Qt::Key_Escape);
      Settle();
    }
  };
  boxes.answers[kAskPaysNothing] = kButtonNo;
  answerRows({""});
  key(Qt::Key_Escape);
  ASSERT_TRUE(qvtest::WaitFor([&] { return listsShown == 1; }, 3));
  Settle();
  EXPECT_EQ(asked(), 1);
  EXPECT_EQ(form->GetMode(), 2);
  EXPECT_EQ(form->activeGrid, form->GridOfSection("RCVCQ"));
  leave();
  EXPECT_EQ(asked(), 2);
  EXPECT_EQ(form->GetMode(), 2);
  EXPECT_EQ(stored("APTRN", "DOCNUM", purchase, "REMAMT"), "0.00");
  boxes.answers[kAskPaysNothing] = kButtonYes;
  leave();
  EXPECT_EQ(asked(), 3);
  EXPECT_EQ(form->GetMode(), 0);
  answerer.stop();
  EXPECT_EQ(stored("APTRN", "DOCNUM", purchase, "REMAMT"), "1070.00");
  EXPECT_EQ(stored("APTRN", "DOCNUM", purchase, "PAYAMT"), "0.00");
  EXPECT_EQ(stored("APTRN", "DOCNUM", purchase, "CMPLAPP"), "N");
  EXPECT_EQ(stored("APRCPIT", "RCPNUM", number, "DOCNUM"), "<none>");
  EXPECT_EQ(stored("APTRN", "DOCNUM", number, "RCVAMT"), "0.00");
  EXPECT_EQ(stored("APTRN", "DOCNUM", number, "REMAMT"), "0.00");
  EXPECT_NE(stored("APTRN", "DOCNUM", number, "DOCSTAT"), "R");
  EXPECT_EQ(stored("APMAS", "SUPCOD", "V0002", "BALANCE"), balance);
}

}  // namespace
