// Sales documents that keep the books right, driven through the main
// window over the regenerated demonstration company: a debit note keeps
// the number of the invoice it amends and prints it; a credit sale over
// the customer's limit asks once; a customer's new code reaches every
// payment its receipts wrote; a printed sales order takes its own stamps.
#include "receivables/ardocform_qt.h"
#include "receivables/arlinepick_qt.h"
#include "receivables/armas_qt.h"
#include "setup/isset_qt.h"
#include "receivables/oedocform_qt.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/textutil.h"
#include "data/codechange.h"
#include "data/company.h"
#include "data/periods.h"
#include "forms/codetable.h"
#include "forms/custcheck.h"
#include "forms/globaltables.h"
#include "forms/mastercheck.h"
#include "forms/remarks_qt.h"
#include "forms/sharedcallbacks.h"
#include "forms/sharedlists.h"
#include "grid/gridctrl_qt.h"
#include "grid/masterlists_qt.h"
#include "ledger/bkrchq.h"
#include "qvtable_bktrn.h"
#include "qvtable_armas.h"
#include "qvtable_arbal.h"
#include "qvtable_artrn.h"
#include "qvtable_arrcpit.h"
#include "qvtable_arrcpcq.h"
#include "qvtable_artrnrm.h"
#include "qvtable_isvat.h"
#include "qvtable_stcrd.h"
#include "qvtable_stloc.h"
#include "qvtable_stmas.h"
#include "qvtable_isrun.h"
#include "qvtable_scuser.h"
#include "receivables/oecommands.h"
#include "report/mastercallbacks.h"
#include "report/rwtdialogs.h"
#include "report/rwtglobals.h"
#include "report/rwtreport.h"
#include "report/sharedcallbacks.h"
#include "shell/mainframe_qt.h"
#include "shell/resources_qt.h"
#include "shell/rights.h"
#include "shell/toolbar_qt.h"
#include "shell/uitext_qt.h"
#include "support/mainwindow_qt.h"
#include "support/modalscript_qt.h"
#include "app/demo_company.h"
#include "support/printedwords.h"
#include "support/qvdemo_company.h"
#include "support/supervisor.h"
#include "grid/selectlist_qt.h"
#include "shell/appcommands.h"
#include "tools/qvdemo/demo.h"
#include "tools/qvdemo/documents.h"
#include "receivables/arsettle.h"
#include "receivables/window_fixture.h"

namespace {

constexpr unsigned kCmdCreditSales = 45026;
constexpr unsigned kCmdDebitNotes = 45017;
// Company settings, the page of the receivables' switches.
constexpr unsigned kCmdCustomerSettings = 45374;

// The output a print goes to: 1 the preview, 2 the printer.
class ChosenOutput : public RwtDialogs {
 public:
  bool AskOutput(int* choice) override {
    *choice = output;
    return true;
  }
  // A form with a scope asks its output there.
  int AskScope(RwtScopeRequest& request) override {
    request.output = output;
    return RwtDialogs::AskScope(request);
  }
  int output = 1;
};

// A field's stored texts, trimmed, of every live record whose key field
// holds key, read through an engine of its own.
std::vector<std::string> StoredAll(const std::string& folder, const char* table, const char* keyField,
                                   const std::string& key, const char* field) {
  std::vector<std::string> out;
  CODE4 cb{};
  code4init(&cb, nullptr, kEngineVersion, kCode4Size);
  if (DATA4* d = d4open(&cb, (folder + "/" + table).c_str()))
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
      if (!d4deleted(d) && Trimmed(f4str(d4field(d, keyField))) == key) out.push_back(Trimmed(f4str(d4field(d, field))));
  code4initUndo(&cb);
  return out;
}

// A stored amount ("1234.50") as a page prints it ("1,234.50").
std::string WithThousands(const std::string& amount) {
  const size_t point = amount.find('.');
  std::string whole = amount.substr(0, point), out;
  const bool negative = !whole.empty() && whole[0] == '-';
  if (negative) whole.erase(0, 1);
  for (size_t i = 0; i < whole.size(); ++i) {
    if (i > 0 && (whole.size() - i) % 3 == 0) out += ',';
    out += whole[i];
  }
  return (negative ? "-" : "") + out + (point == std::string::npos ? "" : amount.substr(point));
}

class SalesBooksTest : public qvtest::ArWindowTest {
 protected:
  void SetUp() override {
    // The company as the qvdemo program made it, before anything opens its
    // tables: this process starts as the program does.
    ASSERT_NO_FATAL_FAILURE(qvtest::CopyDemoCompanyInto(install));
    qvtest::ArWindowTest::SetUp();
    InstallScreenCallbackFamilies({kCodeCheckCallbacks, kSharedValidatorCallbacks, kSharedEntryCallbacks,
                                   kCodeTableCallbacks, kSharedListCallbacks, kCustomerCheckCallbacks,
                                   kRemarkCallbacks, kMasterCallbacks, kMasterListCallbacks});
    global_ = GlobalReportCallbacks;
    InstallReportCallbackFamilies({kSharedReportCallbacks, kMasterReportCallbacks});
    RegisterReceivablesFrames();
    RegisterSalesOrderFrames();
    SetWorkingDate("20260315");
    ASSERT_NO_FATAL_FAILURE(qvtest::LogInAdmin());
    SetReportPathVariables(install.data(), install.secure());
    SetReportDialogs(&output);
    SetReportPreviewHook([this](const RwtPreviewRequest& r) {
      std::ifstream in(r.path, std::ios::binary);
      previews.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    });
    SetReportPrinterHooks(qvtest::PrinterInto(printed));
    main = qvtest::ShowMainWindow();
  }
  void TearDown() override {
    if (main != nullptr) {
      for (QMdiSubWindow* w : main->mdiClient()->subWindowList()) delete w;
      main.reset();
    }
    for (unsigned c : {kCmdCustomerFile, 45018u, 45025u, 45017u, 45026u, 45021u, 45024u, 45028u, kCmdCustomerSettings,
                       static_cast<unsigned>(kCmdSalesOrders), static_cast<unsigned>(kCmdQuotations)})
      UnregisterFrameFactory(c);
    SetReportDialogs(nullptr);
    SetReportPrinterHooks({});
    SetReportPreviewHook(nullptr);
    SetReportPathVariables("", "");
    GlobalReportCallbacks = global_;
    ResetCodeChangeRegistry();
    ResetUserProfile();
    qvtest::ArWindowTest::TearDown();
  }
  // The window of a menu command, maximised, its rights all given.
  template <typename Frame>
  Frame* open(unsigned command) {
    return qvtest::OpenFromMenu<Frame>(main, command);
  }
  // The credit-sales window showing the saved sale of that number.
  CArDocForm* showCreditSale(const std::string& number) {
    auto* frame = open<CArDocFrame>(kCmdCreditSales);
    if (frame == nullptr) return nullptr;
    CArDocForm* form = frame->DocForm();
    EXPECT_EQ(d4seek(form->currentTable, ("3" + number).c_str()), 0) << number;
    form->ShowRecord();
    Settle();
    return form;
  }
  QWindow* top() const { return main->windowHandle(); }
  QPoint at(QWidget* w) const { return top()->mapFromGlobal(w->mapToGlobal(w->rect().center())); }
  void clickButton(CModuleFrame* frame, int command) {
    QToolButton* b = frame->ToolBar()->Button(command);
    ASSERT_NE(b, nullptr) << command;
    ASSERT_TRUE(b->isEnabled()) << command;
    QTest::mouseClick(top(), Qt::LeftButton, Qt::NoModifier, at(b));
    Settle();
  }
  // A click on the Print button itself (not its menu's arrow): the kind's
  // first form of the document on show.
  void print(CModuleFrame* frame) {
    QToolButton* b = frame->ToolBar()->Button(kCmdPrint);
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(b->isEnabled());
    QTest::mouseClick(top(), Qt::LeftButton, Qt::NoModifier, top()->mapFromGlobal(b->mapToGlobal(QPoint(4, b->height() / 2))));
    Settle();
  }
  // A click into the form's field, its text selected and typed over.
  void type(QWidget* form, const char* field, const char* text) {
    QWidget* c = form->findChild<QWidget*>(QString::fromLatin1(field));
    ASSERT_NE(c, nullptr) << field;
    QTest::mouseClick(top(), Qt::LeftButton, Qt::NoModifier, at(c));
    Settle();
    QTest::keyClick(top(), Qt::Key_A, Qt::ControlModifier);
    for (const char* p = text; *p != 0; ++p) QTest::keyClick(top(), *p);
    Settle();
  }
  void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(top(), k, mods);
    Settle();
  }
  // Every sub-screen that opens while what runs is ended with OK.
  void confirmingSubScreens(const std::function<void()>& what) {
    QTimer confirm;
    QObject::connect(&confirm, &QTimer::timeout, [] {
      auto* dlg = qobject_cast<CDataDlg*>(QApplication::activeModalWidget());
      if (dlg != nullptr && dlg->isVisible()) dlg->OnOK();
    });
    confirm.start(20);
    what();
    confirm.stop();
  }
  // The open cell of the lines grid typed over (nothing: kept) and left.
  void cells(CArDocForm* form, const std::vector<const char*>& texts) {
    CGridCtrl* g = form->Grid(form->LinesGrid())->Ctrl();
    for (const char* text : texts) {
      ASSERT_NE(g->EditorWindow(), nullptr) << text;
      if (*text != 0) {
        QTest::keyClick(g->EditorWindow(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(g->EditorWindow(), Qt::Key_Backspace);
        QTest::keyClicks(g->EditorWindow(), QString::fromLatin1(text));
      }
      confirmingSubScreens([&] {
        QTest::keyClick(g->EditorWindow(), Qt::Key_Tab);
        ASSERT_TRUE(qvtest::WaitFor([] { return QApplication::activeModalWidget() == nullptr; }));
        Settle();
      });
    }
  }
  // What runs, with the first list that opens (a select list or a picker)
  // closed by Esc and every sub-screen before it ended with OK: the list's
  // title ("" none opened) and its rows.
  struct ListSeen {
    std::string title;
    int rows = -1;
  };
  ListSeen closingFirstList(const std::function<void()>& what) {
    ListSeen seen;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&seen] {
      QPointer<QWidget> modal = QApplication::activeModalWidget();
      CGridCtrl* grid = nullptr;
      if (auto* list = qobject_cast<CMultiSelectDlg*>(modal.data())) grid = list->Grid();
      if (auto* list = qobject_cast<CSelectListDlg*>(modal.data())) grid = list->Grid();
      if (grid != nullptr) {
        if (!seen.title.empty()) return;
        seen.title = modal->windowTitle().toStdString();
        seen.rows = grid->GetRowCount() - grid->GetFixedRowCount();
        QTimer::singleShot(0, [modal] {
          if (modal) QTest::keyClick(modal.data(), Qt::Key_Escape);
        });
      } else if (auto* dlg = qobject_cast<CDataDlg*>(modal.data()); dlg != nullptr && dlg->isVisible()) {
        dlg->OnOK();
      }
    });
    closer.start(30);
    what();
    qvtest::WaitFor([&seen] { return !seen.title.empty() && QApplication::activeModalWidget() == nullptr; });
    closer.stop();
    // The window system gives the main window back its activation when a
    // list closes; the offscreen platform does not.
    QApplication::setActiveWindow(main.get());
    Settle();
    return seen;
  }
  void leaveLines(CArDocForm* form) {
    CGridCtrl* g = form->Grid(form->LinesGrid())->Ctrl();
    for (int i = 0; i < 2 && form->GetMode() != 0; ++i) {
      QWidget* target = g->EditorWindow() != nullptr ? g->EditorWindow() : form->Grid(form->LinesGrid())->Window();
      QTest::keyClick(target, Qt::Key_Escape);
      Settle();
    }
  }
  // F6 on a saved document: Enter on its picker's first row, the row's
  // details confirmed, Proceed. The picker's title ("" none opened).
  std::string pickFirstRow() {
    std::string title;
    bool proceeded = false;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      if (auto* dlg = qobject_cast<CDataDlg*>(modal); dlg != nullptr && dlg->isVisible()) {
        QTimer::singleShot(0, dlg, [dlg] { dlg->OnOK(); });
      } else if (auto* list = qobject_cast<CMultiSelectDlg*>(modal); list != nullptr && title.empty()) {
        title = list->windowTitle().toStdString();
        QPointer<CMultiSelectDlg> shown(list);
        QTimer::singleShot(0, list->Grid(), [shown] {
          if (shown) QTest::keyClick(shown->Grid(), Qt::Key_Return);
        });
        QTimer::singleShot(600, list, [shown, &proceeded] {
          proceeded = true;
          if (shown) QTest::mouseClick(qobject_cast<QAbstractButton*>(shown->Control(1)), Qt::LeftButton);
        });
      }
    });
    driver.start(50);
    key(Qt::Key_F6);
    EXPECT_TRUE(qvtest::WaitFor([&] { return proceeded && QApplication::activeModalWidget() == nullptr; }, 30));
    driver.stop();
    QApplication::setActiveWindow(main.get());
    Settle();
    return title;
  }
  // The rows a grid of the form shows, each its cells' texts trimmed and
  // joined by "|"; blank rows left out.
  static std::vector<std::string> gridRows(CDataForm* form, const char* section) {
    std::vector<std::string> out;
    const int index = form->GridOfSection(section);
    if (index < 0 || form->Grid(index) == nullptr) return out;
    CGridCtrl* g = form->Grid(index)->Ctrl();
    for (int r = g->GetFixedRowCount(); r < g->GetRowCount(); ++r) {
      std::string row;
      for (int c = 1; c < g->GetColumnCount(); ++c) row += Trimmed(g->GetItemText(r, c)) + "|";
      if (row.find_first_not_of('|') != std::string::npos) out.push_back(row);
    }
    return out;
  }
  std::string stored(const char* table, const char* keyField, const std::string& key, const char* field) {
    const std::vector<std::string> all = StoredAll(install.data(), table, keyField, key, field);
    return all.empty() ? "<none>" : all.back();
  }
  int shown(int number) const { return static_cast<int>(std::count(boxes.numbers.begin(), boxes.numbers.end(), number)); }

  // A new debit note of C0001 on the demonstration's first invoice, taken up
  // to its own lines: saved, it offers the invoice's lines, none is taken and
  // F8 enters its own.
  void debitNoteUpToItsOwnLines(CArDocFrame* frame) {
    CArDocForm* form = frame->DocForm();
    clickButton(frame, kCmdAdd);
    type(form, "CUSCOD", "C0001");
    key(Qt::Key_Tab);
    confirmingSubScreens([&] {
      type(form, "SONUM", "IV0000001");
      key(Qt::Key_Tab);
    });
    EXPECT_EQ(closingFirstList([&] { form->RunCommand(kCmdSaveResume); }).title, "Lines of the Invoice");
    ASSERT_EQ(form->GetMode(), 0) << ::testing::PrintToString(boxes.numbers);
    key(Qt::Key_F8);
    ASSERT_EQ(form->activeGrid, form->LinesGrid()) << ::testing::PrintToString(boxes.numbers);
  }

  std::unique_ptr<CMainFrame> main;
  ChosenOutput output;
  std::vector<std::string> previews;
  std::string printed;
  const RwtCallback* global_ = nullptr;
};

// A debit note for a delivery charged after the demonstration's first
// invoice: typed in its window with the invoice's number and one line,
// posted as its lines end. It keeps the invoice's number, and its print
// names the invoice.
TEST_F(SalesBooksTest, ADebitNoteKeepsTheNumberOfTheInvoiceItAmendsAndPrintsIt) {
  ASSERT_EQ(stored("ARTRN", "DOCNUM", "IV0000001", "CUSCOD"), "C0001");
  auto* frame = open<CArDocFrame>(kCmdDebitNotes);
  ASSERT_NE(frame, nullptr);
  CArDocForm* form = frame->DocForm();
  ASSERT_NO_FATAL_FAILURE(debitNoteUpToItsOwnLines(frame));
  QTest::keyClick(form->Grid(form->LinesGrid())->Window(), Qt::Key_A, Qt::ControlModifier);
  Settle();
  const std::string number = Trimmed(f4str(d4field(form->currentTable, "DOCNUM")));
  EXPECT_EQ(number, "DR0000002");
  cells(form, {"RIC-0001", "", "01", "1", "", "", "200", "", "", ""});
  leaveLines(form);
  ASSERT_EQ(form->GetMode(), 0) << ::testing::PrintToString(boxes.numbers);
  EXPECT_EQ(stored("ARTRN", "DOCNUM", number, "AMOUNT"), "200.00");
  EXPECT_EQ(stored("ARTRN", "DOCNUM", number, "SONUM"), "IV0000001");

  previews.clear();
  print(frame);
  ASSERT_EQ(previews.size(), 1u) << ::testing::PrintToString(boxes.numbers);
  EXPECT_NE(previews[0].find(number), std::string::npos) << previews[0];
  const size_t original = previews[0].find("Original tax invoice No.");
  ASSERT_NE(original, std::string::npos) << previews[0];
  EXPECT_EQ(previews[0].find("IV0000001", original), original + std::string("Original tax invoice No. ").size())
      << previews[0];
}

// The delivery service SRV-0001 charged again on a debit note. A service
// keeps no location record: its line takes a blank location, or a location
// of the code table as the demonstration's own sales of it do ("01"); a
// code the table lacks opens the table's list of locations and, the list
// closed without a choice, is not taken.
TEST_F(SalesBooksTest, ADebitNotesServiceLineTakesABlankOrAKnownLocation) {
  RegisterFormBrowseList();  // the program's select lists
  auto* frame = open<CArDocFrame>(kCmdDebitNotes);
  ASSERT_NE(frame, nullptr);
  CArDocForm* form = frame->DocForm();
  ASSERT_NO_FATAL_FAILURE(debitNoteUpToItsOwnLines(frame));
  const std::string number = Trimmed(f4str(d4field(form->currentTable, "DOCNUM")));
  CGridCtrl* g = form->Grid(form->LinesGrid())->Ctrl();
  auto focused = [g] {
    FieldDesc* d = g->ColumnDesc(g->GetFocusCell().col);
    return d != nullptr ? d->name : std::string();
  };
  struct Line {
    const char* refused;  // typed first, not taken
    const char* location;
    const char* amount;
  };
  // The first line added; each line's last cell goes on to the next.
  QTest::keyClick(form->Grid(form->LinesGrid())->Window(), Qt::Key_A, Qt::ControlModifier);
  Settle();
  for (const Line& l : {Line{"ZZ", "", "100"}, Line{"", "01", "50"}}) {
    SCOPED_TRACE(std::string("location '") + l.location + "'");
    cells(form, {"SRV-0001", ""});
    if (*l.refused != 0) {
      ASSERT_NE(g->EditorWindow(), nullptr);
      QTest::keyClicks(g->EditorWindow(), QString::fromLatin1(l.refused));
      boxes.numbers.clear();
      const ListSeen seen = closingFirstList([&] { QTest::keyClick(g->EditorWindow(), Qt::Key_Tab); });
      EXPECT_EQ(seen.title, "Code Table") << ::testing::PrintToString(boxes.numbers);
      EXPECT_GE(seen.rows, 2);  // the locations "01" and "02"
      ASSERT_NE(g->EditorWindow(), nullptr) << "the location is typed again";
      EXPECT_EQ(focused(), "LOCCOD");
    }
    // The cell typed over, a blank one emptied.
    ASSERT_NE(g->EditorWindow(), nullptr);
    QTest::keyClick(g->EditorWindow(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(g->EditorWindow(), Qt::Key_Backspace);
    boxes.numbers.clear();
    cells(form, {l.location});
    EXPECT_EQ(focused(), "TRNQTY") << "the location is taken";
    EXPECT_TRUE(boxes.numbers.empty()) << ::testing::PrintToString(boxes.numbers);
    cells(form, {"1", "", "", l.amount, "", "", ""});
  }
  leaveLines(form);
  ASSERT_EQ(form->GetMode(), 0) << ::testing::PrintToString(boxes.numbers);
  EXPECT_EQ(StoredAll(install.data(), "STCRD", "DOCNUM", number, "LOCCOD"), (std::vector<std::string>{"", "01"}));
  EXPECT_EQ(StoredAll(install.data(), "STCRD", "DOCNUM", number, "STKCOD"),
            (std::vector<std::string>{"SRV-0001", "SRV-0001"}));
  EXPECT_EQ(stored("ARTRN", "DOCNUM", number, "AMOUNT"), "150.00");
  SetSelectListRunner(nullptr);
}

// A credit sale for a customer over its credit limit: whether the company
// lets it through with a warning or asks an authorisation, message 4003 is
// shown once between the customer typed and the header saved.
TEST_F(SalesBooksTest, OverTheCreditLimitACreditSaleShows4003Once) {
  // C0003 owes 2,711.38 in the demonstration company; its credit line is
  // lowered to 1,000.00 in the customer file.
  {
    auto* customers = open<CArmasFrame>(kCmdCustomerFile);
    ASSERT_NE(customers, nullptr);
    CArmasForm* form = customers->CustomerForm();
    ASSERT_EQ(form->SeekRecord("C0003"), 0);
    form->ShowRecord();
    customers->UpdateButtons();
    Settle();
    clickButton(customers, kCmdEdit);
    type(form, "CRLINE", "1000");
    key(Qt::Key_F9);
    ASSERT_EQ(form->GetMode(), 0) << ::testing::PrintToString(boxes.numbers);
    delete customers;
    Settle();
  }
  ASSERT_EQ(stored("ARMAS", "CUSCOD", "C0003", "CRLINE"), "1000.00");
  RegisterFrameFactory(kCmdCustomerSettings, [] { return new CIsset4Frame; });
  for (const char* allowed : {"Y", "N"}) {
    SCOPED_TRACE(allowed);
    // Whether a customer over its limit may be sold to, in the company's
    // settings.
    {
      auto* settings = open<CIssetFrame>(kCmdCustomerSettings);
      ASSERT_NE(settings, nullptr);
      settings->UpdateButtons();
      Settle();
      clickButton(settings, kCmdEdit);
      type(settings->SettingsForm(), "OVRCRALLOW", allowed);
      key(Qt::Key_F9);
      ASSERT_EQ(settings->SettingsForm()->GetMode(), 0) << ::testing::PrintToString(boxes.numbers);
      delete settings;
      Settle();
    }
    ASSERT_EQ(StoredAll(install.data(), "ISINFO", "OVRCRALLOW", allowed, "OVRCRALLOW").size(), 1u);
    auto* frame = open<CArDocFrame>(kCmdCreditSales);
    ASSERT_NE(frame, nullptr);
    CArDocForm* form = frame->DocForm();
    clickButton(frame, kCmdAdd);
    boxes.numbers.clear();
    // Without over-credit sales the authorisation is refused: the customer
    // is not taken and nothing is saved.
    boxes.answers[4003] = *allowed == 'Y' ? kButtonOk : kButtonCancel;
    type(form, "CUSCOD", "C0003");
    key(Qt::Key_F9);
    EXPECT_EQ(form->GetMode() == 0, *allowed == 'Y') << ::testing::PrintToString(boxes.numbers);
    EXPECT_EQ(shown(4003), 1) << ::testing::PrintToString(boxes.numbers);
    if (form->GetMode() != 0) form->RecordCancel();
    Settle();
    delete frame;
    Settle();
  }
}

// A customer's code changed from the customer file reaches every bank
// record its receipts wrote: the cheque and the cash paid alike.
TEST_F(SalesBooksTest, ACustomerCodeChangeRenamesEveryPaymentItsReceiptsWrote) {
  // C0002 paid the rest of its January invoice in cash on a receipt.
  const std::vector<std::string> kinds = StoredAll(install.data(), "BKTRN", "CUSCOD", "C0002", "BKTRNTYP");
  ASSERT_FALSE(kinds.empty());
  auto* frame = open<CArmasFrame>(kCmdCustomerFile);
  ASSERT_NE(frame, nullptr);
  CArmasForm* form = frame->CustomerForm();
  ASSERT_EQ(form->SeekRecord("C0002"), 0);
  form->ShowRecord();
  frame->UpdateButtons();
  Settle();
  bool answered = false;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (answered || modal == nullptr || !modal->isVisible()) return;
    auto* edit = modal->findChild<QWidget*>(QStringLiteral("ISFLD->CUSCOD2"));
    if (edit == nullptr) return;
    answered = true;
    QWindow* w = modal->windowHandle();
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->mapFromGlobal(edit->mapToGlobal(edit->rect().center())));
    QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
    for (const char* p = "C0092"; *p != 0; ++p) QTest::keyClick(w, *p);
    QTest::keyClick(w, Qt::Key_Return);
  });
  timer.start(20);
  clickButton(frame, kCmdChangeCode);
  timer.stop();
  Settle();
  ASSERT_TRUE(answered);
  EXPECT_EQ(stored("ARMAS", "CUSCOD", "C0092", "CUSCOD"), "C0092");
  EXPECT_EQ(StoredAll(install.data(), "BKTRN", "CUSCOD", "C0002", "BKTRNTYP"), std::vector<std::string>{});
  EXPECT_EQ(StoredAll(install.data(), "BKTRN", "CUSCOD", "C0092", "BKTRNTYP"), kinds);
}

// A sales order printed from its window: the stamps (user, count, date)
// go on the order printed, not on the one the print run read on to.
TEST_F(SalesBooksTest, APrintedSalesOrderTakesItsOwnStamps) {
  std::vector<std::string> orders;
  for (const std::string& n : StoredAll(install.data(), "OESO", "RECTYP", "0", "SONUM"))
    if (n.compare(0, 2, "SO") == 0) orders.push_back(n);
  std::sort(orders.begin(), orders.end());
  ASSERT_GE(orders.size(), 2u);
  auto* frame = open<COeDocFrame>(static_cast<unsigned>(kCmdSalesOrders));
  ASSERT_NE(frame, nullptr);
  COeDocForm* form = frame->DocForm();
  ASSERT_EQ(d4seek(form->currentTable, ("0" + orders[0]).c_str()), 0);
  form->ShowRecord();
  frame->UpdateButtons();
  Settle();
  // The company's own form 1 of its orders: the standard order sent to the
  // printer the user chooses.
  {
    std::ifstream in(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG/OESO.RL", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t screen = text.find("Output=Screen\n");
    ASSERT_NE(screen, std::string::npos);
    text.erase(screen, std::string("Output=Screen\n").size());
    std::ofstream(install.data() + "/OESOSO.RF1", std::ios::binary) << text;
  }
  output.output = 2;
  printed.clear();
  print(frame);
  ASSERT_FALSE(printed.empty()) << ::testing::PrintToString(boxes.numbers);
  // The order on show, and only it.
  EXPECT_NE(printed.find("No. " + orders[0]), std::string::npos) << printed;
  EXPECT_EQ(printed.find("No. QT"), std::string::npos) << printed;
  EXPECT_EQ(std::atoi(stored("OESO", "SONUM", orders[0], "PRNCNT").c_str()), 1);
  EXPECT_EQ(stored("OESO", "SONUM", orders[0], "USERPRN"), "ADMIN");
  for (size_t i = 1; i < orders.size(); ++i)
    EXPECT_EQ(std::atoi(stored("OESO", "SONUM", orders[i], "PRNCNT").c_str()), 0) << orders[i];
}

// The page keys of a saved document in browse mode each edit the grid the
// kind gives them, as a page edit where the kind says so; Esc leaves the
// grid and the document, its customer's balance and the register are as
// they were. A key whose grid the kind's screen lacks leaves the window
// browsing, and Shift+F7 on a credit note is its own, not the switch to
// sample forms.
TEST_F(SalesBooksTest, ThePageKeysEditTheGridTheKindGivesThem) {
  struct Case {
    unsigned command;
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    const char* section;  // the grid entered; null: none
    bool pageEdit;
    std::vector<int> shown;  // the messages on the way
  };
  const Case cases[] = {
      {45026, Qt::Key_F8, Qt::ControlModifier, "IVCVAT", false},
      {45025, Qt::Key_F8, Qt::ControlModifier, "IVCCQ", false},
      {45025, Qt::Key_F7, Qt::NoModifier, "IVCVAT", false},
      {45018, Qt::Key_F8, Qt::ControlModifier, "IVCRC", true},
      // The deposit is applied: only a page edit may open it.
      {45018, Qt::Key_F7, Qt::NoModifier, nullptr, false, {4085}},
      {45021, Qt::Key_F7, Qt::NoModifier, "IVCST", false},
      {45024, Qt::Key_F7, Qt::NoModifier, "RCPIT", true},
      // The debit note is settled: only a page edit may open it.
      {45017, Qt::Key_F8, Qt::ControlModifier, nullptr, false, {4024}},
      {45028, Qt::Key_F8, Qt::ControlModifier, "IVCVAT", false},
      {45028, Qt::Key_F7, Qt::NoModifier, "ARRETTAX", true},
      {45026, Qt::Key_F7, Qt::ControlModifier, nullptr, false},
      {45017, Qt::Key_F10, Qt::ControlModifier, nullptr, false},
      {45028, Qt::Key_F7, Qt::ShiftModifier, nullptr, false},
  };
  const bool sampleForms = SampleFormMode();
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.command << " key " << c.key << " mods " << c.mods);
    auto* frame = open<CArDocFrame>(c.command);
    ASSERT_NE(frame, nullptr);
    CArDocForm* form = frame->DocForm();
    key(Qt::Key_End, Qt::ControlModifier);
    ASSERT_FALSE(form->IsNoRecord());
    const std::string number = Trimmed(f4str(d4field(form->currentTable, "DOCNUM")));
    const std::string customer = Trimmed(f4str(d4field(form->currentTable, "CUSCOD")));
    const std::string net = stored("ARTRN", "DOCNUM", number, "NETAMT");
    const std::string balance = stored("ARMAS", "CUSCOD", customer, "BALANCE");
    const std::vector<std::string> vat = StoredAll(install.data(), "ISVAT", "DOCNUM", number, "VAT01");
    boxes.numbers.clear();
    key(c.key, c.mods);
    if (c.section == nullptr) {
      EXPECT_EQ(form->GetMode(), 0);
      EXPECT_EQ(SampleFormMode(), sampleForms);
    } else {
      ASSERT_EQ(form->GetMode(), 2) << ::testing::PrintToString(boxes.numbers);
      EXPECT_EQ(form->activeGrid, form->GridOfSection(c.section));
      EXPECT_EQ(form->PageEdit(), c.pageEdit);
      for (int i = 0; i < 2 && form->GetMode() != 0; ++i) {
        CGridCtrl* g = form->Grid(form->activeGrid)->Ctrl();
        QTest::keyClick(g->EditorWindow() != nullptr ? g->EditorWindow() : form->Grid(form->activeGrid)->Window(),
                        Qt::Key_Escape);
        Settle();
      }
      EXPECT_EQ(form->GetMode(), 0) << ::testing::PrintToString(boxes.numbers);
    }
    EXPECT_EQ(stored("ARTRN", "DOCNUM", number, "NETAMT"), net);
    EXPECT_EQ(stored("ARMAS", "CUSCOD", customer, "BALANCE"), balance);
    EXPECT_EQ(StoredAll(install.data(), "ISVAT", "DOCNUM", number, "VAT01"), vat);
    EXPECT_EQ(boxes.numbers, c.shown);
    delete frame;
    Settle();
  }
}

// Save-and-resume of a new header hands it to what fills it: a receipt to
// its customer's open documents, a credit sale with an order to the order's
// open lines, a credit note with an invoice to the invoice's lines. The
// list closed, the header stays saved and the window browses it.
TEST_F(SalesBooksTest, SaveAndResumeHandsANewDocumentToItsPicker) {
  std::string order;
  for (const std::string& n : StoredAll(install.data(), "OESO", "RECTYP", "0", "SONUM"))
    if (n.compare(0, 2, "SO") == 0 && order.empty()) order = n;
  ASSERT_FALSE(order.empty());
  const std::string orderCustomer = stored("OESO", "SONUM", order, "CUSCOD");
  struct Case {
    unsigned command;
    std::string customer;
    std::string reference;
    const char* list;
  };
  const Case cases[] = {
      {45024, "C0004", "", "Open Documents of the Customer"},
      {kCmdCreditSales, orderCustomer, order, "Open Lines of the Sales Order"},
      {45028, "C0001", "IV0000001", "Lines of the Invoice"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    auto* frame = open<CArDocFrame>(c.command);
    ASSERT_NE(frame, nullptr);
    CArDocForm* form = frame->DocForm();
    clickButton(frame, kCmdAdd);
    type(form, "CUSCOD", c.customer.c_str());
    key(Qt::Key_Tab);
    if (!c.reference.empty()) {
      confirmingSubScreens([&] {
        type(form, "SONUM", c.reference.c_str());
        key(Qt::Key_Tab);
      });
    }
    const ListSeen seen = closingFirstList([&] { form->RunCommand(kCmdSaveResume); });
    EXPECT_EQ(seen.title, c.list) << ::testing::PrintToString(boxes.numbers);
    EXPECT_EQ(form->GetMode(), 0) << ::testing::PrintToString(boxes.numbers);
    const std::string number = Trimmed(f4str(d4field(form->currentTable, "DOCNUM")));
    EXPECT_EQ(stored("ARTRN", "DOCNUM", number, "CUSCOD"), c.customer);
    delete frame;
    Settle();
  }
}

// The lists behind F6 and the pickers' buttons: on the customer file's open
// documents (Ctrl+F8) the stock-card lines of the row's invoice; on a
// receipt's payment lines the returns' card list; on a saved credit note
// its invoice's lines, by its toolbar button and by F6 alike.
TEST_F(SalesBooksTest, F6AndThePickerButtonsOpenTheListOfTheRow) {
  struct Case {
    unsigned command;
    std::function<void(CModuleFrame*)> press;
    const char* list;
    int rows;  // the list's rows at least
  };
  auto keys = [this](std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> all) {
    return [this, all](CModuleFrame*) {
      for (const auto& [k, mods] : all) key(k, mods);
    };
  };
  const Case cases[] = {
      {kCmdCustomerFile, keys({{Qt::Key_F8, Qt::ControlModifier}, {Qt::Key_F6, Qt::NoModifier}}),
       "Stock card (sales)", 1},
      {45024, keys({{Qt::Key_F8, Qt::NoModifier}, {Qt::Key_F6, Qt::NoModifier}}), "Stock card (returns)", 0},
      {45028, [this](CModuleFrame* frame) { clickButton(frame, kCmdArPickInvoiceLines); }, "Lines of the Invoice", 1},
      {45028, keys({{Qt::Key_F6, Qt::NoModifier}}), "Lines of the Invoice", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    auto* frame = open<CModuleFrame>(c.command);
    ASSERT_NE(frame, nullptr);
    auto* form = dynamic_cast<CDataForm*>(frame->Form());
    ASSERT_NE(form, nullptr);
    if (c.command == kCmdCustomerFile) {
      ASSERT_EQ(form->SeekRecord("C0001"), 0);
      form->ShowRecord();
    } else {
      key(Qt::Key_End, Qt::ControlModifier);
    }
    frame->UpdateButtons();
    Settle();
    const ListSeen seen = closingFirstList([&] { c.press(frame); });
    EXPECT_EQ(seen.title, c.list) << ::testing::PrintToString(boxes.numbers);
    EXPECT_GE(seen.rows, c.rows);
    if (form->GetMode() != 0) form->RecordCancel();
    Settle();
    delete frame;
    Settle();
  }
}

// A credit sale takes its salesman, department and ship-to address in its
// header. The ship-to is one of the customer's own: a code the customer
// lacks opens the list of addresses and is not taken. Saved, the three are
// the document's; a saved sale whose salesman and department change is
// posted again, its lines carrying the new ones.
TEST_F(SalesBooksTest, ASaleTakesItsSalesmanDepartmentAndShipTo) {
  RegisterFormBrowseList();  // the program's select lists
  auto* frame = open<CArDocFrame>(kCmdCreditSales);
  ASSERT_NE(frame, nullptr);
  CArDocForm* form = frame->DocForm();
  clickButton(frame, kCmdAdd);
  type(form, "CUSCOD", "C0001");
  key(Qt::Key_Tab);
  type(form, "SLMCOD", "SL02");
  type(form, "DEPCOD", "WH");
  type(form, "SHIPTO", "03");
  EXPECT_EQ(closingFirstList([&] { key(Qt::Key_F9); }).title, "Ship-to Addresses")
      << ::testing::PrintToString(boxes.numbers);
  EXPECT_EQ(form->GetMode(), 1);
  type(form, "SHIPTO", "02");
  form->RunCommand(kCmdSaveResume);
  Settle();
  ASSERT_EQ(form->activeGrid, form->LinesGrid()) << ::testing::PrintToString(boxes.numbers);
  cells(form, {"RIC-0001", "", "01", "1", "", "", "200", "", "", ""});
  leaveLines(form);
  ASSERT_EQ(form->GetMode(), 0) << ::testing::PrintToString(boxes.numbers);
  const std::string number = Trimmed(f4str(d4field(form->currentTable, "DOCNUM")));
  EXPECT_EQ(stored("ARTRN", "DOCNUM", number, "SLMCOD"), "SL02");
  EXPECT_EQ(stored("ARTRN", "DOCNUM", number, "DEPCOD"), "WH");
  EXPECT_EQ(stored("ARTRN", "DOCNUM", number, "SHIPTO"), "02");
  // The printed invoice names where the goods go.
  const std::vector<std::string> addresses = StoredAll(install.data(), "ARSHIP", "CUSCOD", "C0001", "ADDR01");
  const std::vector<std::string> codes = StoredAll(install.data(), "ARSHIP", "CUSCOD", "C0001", "SHIPTO");
  const auto second = std::find(codes.begin(), codes.end(), "02");
  ASSERT_NE(second, codes.end());
  const std::string address = addresses[static_cast<size_t>(second - codes.begin())];
  previews.clear();
  print(frame);
  ASSERT_EQ(previews.size(), 1u) << ::testing::PrintToString(boxes.numbers);
  const size_t shipTo = previews[0].find("Ship To");
  ASSERT_NE(shipTo, std::string::npos) << previews[0];
  EXPECT_NE(previews[0].find(address, shipTo), std::string::npos) << previews[0];
  delete frame;
  Settle();

  // C0004's sale of the demonstration, with its lines.
  std::string sale;
  for (const std::string& n : StoredAll(install.data(), "ARTRN", "CUSCOD", "C0004", "DOCNUM"))
    if (n.compare(0, 2, "IV") == 0) sale = n;
  ASSERT_FALSE(sale.empty());
  ASSERT_FALSE(StoredAll(install.data(), "STCRD", "DOCNUM", sale, "SLMCOD").empty());
  CArDocForm* edited = showCreditSale(sale);
  ASSERT_NE(edited, nullptr);
  auto* sales = dynamic_cast<CModuleFrame*>(main->mdiClient()->activeSubWindow());
  ASSERT_NE(sales, nullptr);
  sales->UpdateButtons();
  clickButton(sales, kCmdEdit);
  type(edited, "SLMCOD", "SL02");
  type(edited, "DEPCOD", "ACC");
  key(Qt::Key_F9);
  ASSERT_EQ(edited->GetMode(), 0) << ::testing::PrintToString(boxes.numbers);
  EXPECT_EQ(stored("ARTRN", "DOCNUM", sale, "SLMCOD"), "SL02");
  for (const std::string& salesman : StoredAll(install.data(), "STCRD", "DOCNUM", sale, "SLMCOD"))
    EXPECT_EQ(salesman, "SL02");
  for (const std::string& department : StoredAll(install.data(), "STCRD", "DOCNUM", sale, "DEPCOD"))
    EXPECT_EQ(department, "ACC");
  SetSelectListRunner(nullptr);
}

// A page edit (Ctrl+E) of the demonstration's first invoice, paid in full:
// its discount would move the amounts the page edit does not post, so it
// takes no typing (what was typed never shows), and F9 leaves the document, the customer's
// balance, the voucher and the VAT entry agreeing as they did.
TEST_F(SalesBooksTest, APageEditCannotChangeTheAmountsOfASavedSale) {
  const std::string number = "IV0000001";
  const std::string customer = stored("ARTRN", "DOCNUM", number, "CUSCOD");
  auto books = [&] {
    std::vector<std::string> out;
    for (const char* field : {"DISC", "DISCAMT", "VATAMT", "NETAMT", "REMAMT"})
      out.push_back(stored("ARTRN", "DOCNUM", number, field));
    out.push_back(stored("ARMAS", "CUSCOD", customer, "BALANCE"));
    for (const std::string& v : StoredAll(install.data(), "ARBAL", "CUSCOD", customer, "IV1")) out.push_back(v);
    for (const std::string& v : StoredAll(install.data(), "GLJNLIT", "VOUCHER", number, "AMOUNT")) out.push_back(v);
    for (const std::string& v : StoredAll(install.data(), "ISVAT", "DOCNUM", number, "VAT01")) out.push_back(v);
    return out;
  };
  const std::vector<std::string> before = books();
  ASSERT_NE(before[3], "<none>");
  CArDocForm* form = showCreditSale(number);
  ASSERT_NE(form, nullptr);
  key(Qt::Key_E, Qt::ControlModifier);
  ASSERT_EQ(form->GetMode(), 2) << ::testing::PrintToString(boxes.numbers);
  ASSERT_TRUE(form->PageEdit());
  type(form, "DISC", "10%");
  // What the page edit keeps takes no typing: the field shows the discount
  // the sale was posted with.
  ASSERT_NE(form->FindField("DISC"), nullptr);
  EXPECT_EQ(Trimmed(form->FindField("DISC")->control->property("text").toString().toStdString()),
            before[0] == "<none>" ? "" : before[0]);
  key(Qt::Key_Tab);
  key(Qt::Key_F9);
  EXPECT_EQ(form->GetMode(), 0) << ::testing::PrintToString(boxes.numbers);
  EXPECT_EQ(books(), before);
  // The page edit over, the next edit of a document types its discount.
  EXPECT_NE(form->FindField("DISC"), nullptr);
  EXPECT_NE(form->FindField("DISC")->editState, 0);
}

// The customer file's "Return Cheque" page lists the cheques of the
// customer on show that the bank side recorded as returned, with the date
// and the reason of each return.
TEST_F(SalesBooksTest, TheReturnChequePageListsTheCustomersReturnedCheques) {
  // C0001's cheque for its January invoice and debit note comes back.
  DATA4* bank = UseBKTRN(qv);
  ASSERT_NE(bank, nullptr);
  long cheque = 0;
  for (int rc = d4top(bank); rc == 0 && !d4eof(bank); rc = d4skip(bank, 1))
    if (!d4deleted(bank) && Trimmed(f4str(d4field(bank, "CUSCOD"))) == "C0001" &&
        Trimmed(f4str(d4field(bank, "BKTRNTYP"))) == "QR")
      cheque = d4recNo(bank);
  ASSERT_GT(cheque, 0);
  ASSERT_EQ(d4go(bank, cheque), 0);
  const std::string number = Trimmed(f4str(d4field(bank, "CHQNUM")));
  ASSERT_EQ(RecordChequeReturned(&qv, "20260125", "Account closed", "", ""), 1)
      << ::testing::PrintToString(boxes.numbers);

  auto* frame = open<CArmasFrame>(kCmdCustomerFile);
  ASSERT_NE(frame, nullptr);
  CArmasForm* form = frame->CustomerForm();
  int grid = -1, index = 0;
  for (const auto& f : form->fields) {
    if (f->kind != kFieldGrid) continue;
    if (f->gridSection == "RETURNED") grid = index;
    ++index;
  }
  ASSERT_GE(grid, 0);
  ASSERT_NE(form->Grid(grid), nullptr);
  std::vector<std::string> rows;
  for (const char* code : {"C0002", "C0001"}) {
    ASSERT_EQ(form->SeekRecord(code), 0) << code;
    form->ShowRecord();
    frame->UpdateButtons();
    Settle();
    CGridCtrl* g = form->Grid(grid)->Ctrl();
    rows.clear();
    for (int r = g->GetFixedRowCount(); r < g->GetRowCount(); ++r) {
      std::string row;
      for (int c = 0; c < g->GetColumnCount(); ++c) row += Trimmed(g->GetItemText(r, c)) + "|";
      if (row.find_first_not_of('|') != std::string::npos) rows.push_back(row);
    }
    if (std::string(code) == "C0002") EXPECT_EQ(rows, std::vector<std::string>{}) << code;
  }
  ASSERT_EQ(rows.size(), 1u) << ::testing::PrintToString(rows);
  EXPECT_NE(rows[0].find(number), std::string::npos) << rows[0];
  EXPECT_NE(rows[0].find("25/01/"), std::string::npos) << rows[0];
  EXPECT_NE(rows[0].find("Account closed"), std::string::npos) << rows[0];
}

// A receipt takes the cash, the tax withheld and the interest received in
// its own fields: each typed amount works the net out again (cash + tax -
// interest), and the receipt's save posts them by the receipt's rules:
// cash and tax on the debit side, the interest and the net on the credit.
TEST_F(SalesBooksTest, AReceiptTakesCashTaxAndInterestInItsOwnFields) {
  auto* frame = open<CArDocFrame>(45024);
  ASSERT_NE(frame, nullptr);
  CArDocForm* form = frame->DocForm();
  clickButton(frame, kCmdAdd);
  type(form, "CUSCOD", "C0003");
  key(Qt::Key_Tab);
  for (const auto& [field, amount] : std::vector<std::pair<const char*, const char*>>{
           {"CSHRCV", "1000"}, {"TAX", "10"}, {"INTRCV", "20"}}) {
    type(form, field, amount);
    // Tab out of the interest, the header's last field, would go on into
    // the documents the receipt settles: F9 saves from it.
    if (std::string(field) != "INTRCV") key(Qt::Key_Tab);
  }
  key(Qt::Key_F9);
  ASSERT_EQ(form->GetMode(), 0) << ::testing::PrintToString(boxes.numbers);
  const std::string number = Trimmed(f4str(d4field(form->currentTable, "DOCNUM")));
  ASSERT_EQ(number.substr(0, 2), "RE");
  EXPECT_EQ(stored("ARTRN", "DOCNUM", number, "CSHRCV"), "1000.00");
  EXPECT_EQ(stored("ARTRN", "DOCNUM", number, "TAX"), "10.00");
  EXPECT_EQ(stored("ARTRN", "DOCNUM", number, "INTRCV"), "20.00");
  EXPECT_EQ(stored("ARTRN", "DOCNUM", number, "NETAMT"), "990.00");
  // Saved again, the receipt posts its voucher.
  clickButton(frame, kCmdEdit);
  key(Qt::Key_F9);
  ASSERT_EQ(form->GetMode(), 0) << ::testing::PrintToString(boxes.numbers);
  std::vector<std::string> lines;
  const std::vector<std::string> sides = StoredAll(install.data(), "GLJNLIT", "VOUCHER", number, "SIDE");
  const std::vector<std::string> amounts = StoredAll(install.data(), "GLJNLIT", "VOUCHER", number, "AMOUNT");
  ASSERT_EQ(sides.size(), amounts.size());
  for (size_t i = 0; i < sides.size(); ++i) lines.push_back(sides[i] + " " + amounts[i]);
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{"0 10.00", "0 1000.00", "1 20.00", "1 990.00"}));
}

// F8 on a saved credit sale enters its lines grid, the document held for
// the edit; leaving the grid (Esc) posts it as line entry does, and with
// nothing changed the customer owes what it owed.
TEST_F(SalesBooksTest, F8EntersTheLinesOfASavedSaleAndEscPostsThem) {
  std::string number;
  for (const std::string& n : StoredAll(install.data(), "ARTRN", "CUSCOD", "C0004", "DOCNUM"))
    if (n.compare(0, 2, "IV") == 0) number = n;
  ASSERT_FALSE(number.empty());
  const std::string balance = stored("ARMAS", "CUSCOD", "C0004", "BALANCE");
  const std::string net = stored("ARTRN", "DOCNUM", number, "NETAMT");
  CArDocForm* form = showCreditSale(number);
  ASSERT_NE(form, nullptr);
  key(Qt::Key_F8);
  ASSERT_EQ(form->GetMode(), 2) << ::testing::PrintToString(boxes.numbers);
  ASSERT_EQ(form->activeGrid, form->LinesGrid());
  leaveLines(form);
  EXPECT_EQ(form->GetMode(), 0) << ::testing::PrintToString(boxes.numbers);
  EXPECT_EQ(stored("ARTRN", "DOCNUM", number, "NETAMT"), net);
  EXPECT_EQ(stored("ARMAS", "CUSCOD", "C0004", "BALANCE"), balance);
}

// Lines picked into a document name the goods they pick: a credit sale's
// line from its sales order's line, a credit note's from its invoice's
// line. Each header is typed and saved (F9), F6 opens its picker, Enter
// takes the first row, its details are confirmed and Proceed writes it.
// The stored line carries the description the picked line had, and the
// printed tax invoice and credit note show it; the credit note's page also
// shows the value of the original tax invoice.
TEST_F(SalesBooksTest, PickedLinesNameTheGoodsTheyPick) {
  // An order line with something left to deliver.
  std::string order;
  for (const auto& r : qvtest::Records(install.data(), "OESOIT.DBF"))
    if (r.at("RECTYP") == "0" && std::atof(r.at("REMQTY").c_str()) > 0 && order.empty()) order = r.at("SONUM");
  ASSERT_FALSE(order.empty());
  const std::string orderCustomer = stored("OESO", "SONUM", order, "CUSCOD");
  struct Case {
    unsigned command;
    std::string customer, reference;
    const char* list;
    const char* sourceTable;      // where the picked lines come from
    const char* printedOriginal;  // the original value the page shows ("": none)
  };
  const Case cases[] = {
      {kCmdCreditSales, orderCustomer, order, "Open Lines of the Sales Order", "OESOIT", ""},
      {45028, stored("ARTRN", "DOCNUM", "IV0000001", "CUSCOD"), "IV0000001", "Lines of the Invoice", "STCRD",
       "Value on the original tax invoice"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    auto* frame = open<CArDocFrame>(c.command);
    ASSERT_NE(frame, nullptr);
    CArDocForm* form = frame->DocForm();
    clickButton(frame, kCmdAdd);
    type(form, "CUSCOD", c.customer.c_str());
    key(Qt::Key_Tab);
    confirmingSubScreens([&] {
      type(form, "SONUM", c.reference.c_str());
      key(Qt::Key_Tab);
      key(Qt::Key_F9);
    });
    ASSERT_EQ(form->GetMode(), 0) << ::testing::PrintToString(boxes.numbers);
    const std::string number = TrimmedRight(f4str(d4field(form->currentTable, "DOCNUM")));
    EXPECT_EQ(pickFirstRow(), c.list);
    ASSERT_EQ(form->GetMode(), 0) << ::testing::PrintToString(boxes.numbers);
    const std::vector<std::string> names = StoredAll(install.data(), "STCRD", "DOCNUM", number, "STKDES");
    ASSERT_EQ(names.size(), 1u) << ::testing::PrintToString(boxes.numbers);
    EXPECT_FALSE(names[0].empty());
    const std::vector<std::string> offered =
        StoredAll(install.data(), c.sourceTable, c.sourceTable[0] == 'O' ? "SONUM" : "DOCNUM", c.reference, "STKDES");
    EXPECT_NE(std::find(offered.begin(), offered.end(), names[0]), offered.end())
        << names[0] << " " << ::testing::PrintToString(offered);
    // The printed page names the goods.
    frame->UpdateButtons();
    Settle();
    previews.clear();
    print(frame);
    ASSERT_EQ(previews.size(), 1u) << ::testing::PrintToString(boxes.numbers);
    EXPECT_NE(previews[0].find(names[0].substr(0, 30)), std::string::npos) << previews[0];
    if (*c.printedOriginal != 0) {
      const size_t at = previews[0].find(c.printedOriginal);
      ASSERT_NE(at, std::string::npos) << previews[0];
      const std::string value = stored("ARTRN", "DOCNUM", number, "IVCAMT");
      EXPECT_NE(value, "0.00");
      const std::string line = previews[0].substr(at, previews[0].find('\n', at) - at);
      EXPECT_NE(line.find(WithThousands(value)), std::string::npos) << line;
    }
    delete frame;
    Settle();
  }
}

// A credit note whose invoice's line is picked with F6 shows, once the
// picker is done, its line in the lines grid and its VAT in the VAT grid,
// without leaving the note first.
TEST_F(SalesBooksTest, ACreditNotePickedFromItsInvoiceShowsItsLineAndVatAtOnce) {
  auto* frame = open<CArDocFrame>(45028);
  ASSERT_NE(frame, nullptr);
  CArDocForm* form = frame->DocForm();
  clickButton(frame, kCmdAdd);
  type(form, "CUSCOD", stored("ARTRN", "DOCNUM", "IV0000001", "CUSCOD").c_str());
  key(Qt::Key_Tab);
  confirmingSubScreens([&] {
    type(form, "SONUM", "IV0000001");
    key(Qt::Key_Tab);
    key(Qt::Key_F9);
  });
  ASSERT_EQ(form->GetMode(), 0) << ::testing::PrintToString(boxes.numbers);
  const std::string number = TrimmedRight(f4str(d4field(form->currentTable, "DOCNUM")));
  EXPECT_EQ(gridRows(form, "IVCST"), std::vector<std::string>{});
  ASSERT_EQ(pickFirstRow(), "Lines of the Invoice");
  ASSERT_EQ(form->GetMode(), 0) << ::testing::PrintToString(boxes.numbers);
  const std::vector<std::string> items = StoredAll(install.data(), "STCRD", "DOCNUM", number, "STKCOD");
  ASSERT_EQ(items.size(), 1u) << ::testing::PrintToString(boxes.numbers);
  const std::vector<std::string> lines = gridRows(form, "IVCST");
  ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
  EXPECT_NE(lines[0].find(items[0]), std::string::npos) << lines[0];
  const std::vector<std::string> vat = StoredAll(install.data(), "ISVAT", "DOCNUM", number, "VAT01");
  ASSERT_EQ(vat.size(), 1u);
  const std::vector<std::string> shown = gridRows(form, "IVCVAT");
  ASSERT_EQ(shown.size(), 1u) << ::testing::PrintToString(shown);
  EXPECT_NE(shown[0].find(WithThousands(vat[0])), std::string::npos) << shown[0];
}

// The demonstration's debit and credit notes stand as their window leaves
// them: each carries the value of the tax invoice it amends and a reason.
// Printed from its window (the Print button on the note shown), its page
// names its goods, the original value and the reason, and the window still
// names the note's own customer.
TEST_F(SalesBooksTest, TheDemonstrationsNotesPrintTheirInvoicesValueAndTheirReason) {
  struct Note {
    std::string number, invoice;
  };
  std::vector<Note> notes;
  for (const auto& r : qvtest::Records(install.data(), "ARTRN.DBF"))
    if ((r.at("RECTYP") == "4" || r.at("RECTYP") == "5") && !r.at("SONUM").empty() && r.at("DOCSTAT") != "C")
      notes.push_back({r.at("DOCNUM"), r.at("SONUM")});
  ASSERT_GE(notes.size(), 4u);
  for (const Note& n : notes) {
    SCOPED_TRACE(n.number);
    const std::string value = stored("ARTRN", "DOCNUM", n.number, "IVCAMT");
    EXPECT_EQ(value, stored("ARTRN", "DOCNUM", n.invoice, "TOTAL"));
    EXPECT_NE(value, "0.00");
    const std::string reason = stored("ARTRNRM", "DOCNUM", n.number, "REMARK");
    EXPECT_NE(reason, "<none>");
    const std::vector<std::string> goods = StoredAll(install.data(), "STCRD", "DOCNUM", n.number, "STKDES");
    ASSERT_FALSE(goods.empty());
    auto* frame = open<CArDocFrame>(n.number.compare(0, 2, "DR") == 0 ? kCmdDebitNotes : 45028);
    ASSERT_NE(frame, nullptr);
    CArDocForm* form = frame->DocForm();
    ASSERT_EQ(d4seek(form->currentTable, (std::string(1, stored("ARTRN", "DOCNUM", n.number, "RECTYP")[0]) + n.number).c_str()), 0);
    form->ShowRecord();
    frame->UpdateButtons();
    Settle();
    previews.clear();
    print(frame);
    ASSERT_EQ(previews.size(), 1u) << ::testing::PrintToString(boxes.numbers);
    const std::string& page = previews[0];
    for (const std::string& name : goods) EXPECT_NE(page.find(name.substr(0, 30)), std::string::npos) << page;
    const size_t original = page.find("Value on the original tax invoice");
    ASSERT_NE(original, std::string::npos) << page;
    const std::string line = page.substr(original, page.find('\n', original) - original);
    EXPECT_NE(line.find(WithThousands(value)), std::string::npos) << line;
    const size_t said = page.find("Reason");
    ASSERT_NE(said, std::string::npos) << page;
    EXPECT_NE(page.find(reason, said), std::string::npos) << page;
    // Printed, the window still names the note's own customer.
    auto* name = form->findChild<QWidget*>(QStringLiteral("ARMAS->CUSNAM"));
    ASSERT_NE(name, nullptr);
    const std::string customer = stored("ARTRN", "DOCNUM", n.number, "CUSCOD");
    EXPECT_EQ(Trimmed(ToCp874(name->property("text").toString())), stored("ARMAS", "CUSCOD", customer, "CUSNAM"));
    delete frame;
    Settle();
  }
}

// Nothing posted yet since the program started: the suite runs on its own.
class FreshProgramSale : public SalesBooksTest {
 protected:
  void TearDown() override {
    SetArSettlementHooks({});
    SalesBooksTest::TearDown();
  }
};

// A deposit received and a credit sale applying it, saved as the first
// postings after the program starts (through the document saves the
// generator uses): the sale debits the deposit's account, the account of
// the deposit's series, else the link account of deposits received.
TEST_F(FreshProgramSale, ACreditSaleApplyingADepositDebitsTheDepositsAccount) {
  CQVData db{};
  ASSERT_EQ(InitFormDatabase(db, nullptr), 0);
  ASSERT_EQ(OpenCompanyData(&db), 0);
  for (DATA4* (*use)(CQVData&) : {&UseARMAS, &UseARBAL, &UseARTRN, &UseARRCPIT, &UseARRCPCQ, &UseARTRNRM,
                                  &UseISVAT, &UseBKTRN, &UseSTCRD, &UseSTLOC, &UseSTMAS, &UseISRUN})
    ASSERT_NE(use(db), nullptr);
  OpenArClones(&db, true);
  OpenStockClones(&db);
  // The sales documents settle their deposits as the program does.
  InstallArSettlementHooks();
  qvdemo::DemoContext c;
  c.db = &db;
  char start[9] = {}, end[9] = {};
  ASSERT_EQ(GetPeriodDates(1, start, end), 0);
  c.monthStart = start;
  c.monthEnd = end;
  std::string deposit, sale;
  ASSERT_TRUE(qvdemo::SaveArDocument(c, {kArDeposit, "C0001", 20, '2', ""}, {{"", "01", 1, 500.00}}, &deposit))
      << ::testing::PrintToString(boxes.numbers);
  ASSERT_TRUE(qvdemo::SaveArDocument(c, {kArCreditSale, "C0001", 21, '2', "", ' ', false, deposit, 500.00},
                                     {{"RIC-0001", "01", 2, 500.00}}, &sale))
      << ::testing::PrintToString(boxes.numbers);
  CloseFormDatabase(db);

  std::string account;
  for (const auto& r : qvtest::Records(install.data(), "ISRUN.DBF"))
    if (r.at("PREFIX") == deposit.substr(0, 2) && account.empty()) account = r.at("ACCNUM03");
  if (account.empty()) account = qvtest::Records(install.data(), "ISINFO.DBF").at(0).at("ACCNUM31");
  ASSERT_FALSE(account.empty());
  sale = TrimmedRight(sale);
  std::vector<std::string> lines;
  for (const auto& l : qvtest::Records(install.data(), "GLJNLIT.DBF"))
    if (l.at("VOUCHER") == sale) lines.push_back(l.at("ACCNUM") + " " + l.at("SIDE") + " " + l.at("AMOUNT"));
  EXPECT_NE(std::find(lines.begin(), lines.end(), account + " 0 " + stored("ARTRN", "DOCNUM", sale, "ADVAMT")),
            lines.end())
      << ::testing::PrintToString(lines);
  for (const std::string& l : lines) EXPECT_NE(l[0], ' ') << ::testing::PrintToString(lines);
  EXPECT_EQ(boxes.numbers, std::vector<int>{});
}

}  // namespace
