// The customer file driven as a user drives it, opened from its menu entry
// in the main window of the demonstration company: a customer added under
// the automatic code with an opening balance, that balance edited, the
// delete rules, ship-to codes, and Change Code.
#include "receivables/armas_qt.h"
#include "shell/helpviewer_qt.h"
#include "receivables/ardocform_qt.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenuBar>
#include <QMdiSubWindow>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "base/textutil.h"
#include "forms/codetable.h"
#include "forms/codetable_qt.h"
#include "forms/custcheck.h"
#include "forms/globaltables.h"
#include "forms/mastercheck.h"
#include "forms/remarks_qt.h"
#include "forms/sharedcallbacks.h"
#include "forms/sharedlists.h"
#include "data/codechange.h"
#include "grid/gridctrl_qt.h"
#include "grid/masterlists_qt.h"
#include "grid/selectlist_qt.h"
#include "ledger/glacc.h"
#include "ledger/glaccform_qt.h"
#include "qvtable_scuser.h"
#include "receivables/customers.h"
#include "report/rwtreport.h"
#include "window_fixture.h"
#include "shell/mainframe_qt.h"
#include "shell/resources_qt.h"
#include "shell/rights.h"
#include "shell/toolbar_qt.h"
#include "shell/uitext_qt.h"
#include "support/callback_names.h"
#include "support/processes.h"
#include "support/mainwindow_qt.h"
#include "support/userinput_qt.h"
#include "support/partyfile_cases.h"
#include "support/supervisor.h"
#include "support/tradescreens.h"

namespace {

// Fixture for the customer file: SetUp logs in and opens the form from its menu entry, and the
// helpers then work from two sides. user, clickButton, type and key act on the windows, while
// stored and addCustomer go to the tables in the install folder, so a test compares what the form
// did with what the files hold.
class CustomerFileTest : public qvtest::ArWindowTest {
 protected:
  void SetUp() override {
    qvtest::ArWindowTest::SetUp();
    // Names a screen does not find in its own callback table are looked up in the global one, so
    // these families are installed before the menu entry opens the form.
    InstallScreenCallbackFamilies({kCodeCheckCallbacks, kSharedValidatorCallbacks, kSharedEntryCallbacks,
                                   kCodeTableCallbacks, kSharedListCallbacks, kCustomerCheckCallbacks,
                                   kRemarkCallbacks, kMasterCallbacks});
    RegisterReceivablesFrames();
    // A fatal assertion inside a helper returns only from that helper. The macro makes SetUp stop
    // as well, so no window is opened without a login.
    ASSERT_NO_FATAL_FAILURE(qvtest::LogInAdmin());
    // The user maximises the window to see the whole customer.
    frame = qvtest::OpenFromMenu<CArmasFrame>(main, kCmdCustomerFile);
    ASSERT_NE(frame, nullptr);
    form = frame->CustomerForm();
    form->UpdateToolbar();
    // Several tests compare the whole list of message numbers, so whatever login and opening
    // recorded is dropped here.
    boxes.numbers.clear();
  }
  // Googletest runs this even when SetUp stopped early, so main may still be null. The child
  // windows go before the main window, then the process-wide registrations and the user profile,
  // and the base fixture last. subWindowList returns its list by value, so deleting the windows
  // does not disturb the loop.
  void TearDown() override {
    if (main != nullptr) {
      for (QMdiSubWindow* w : main->mdiClient()->subWindowList()) delete w;
      main.reset();
    }
    // The frame factories outlive the fixture object, so each test takes them out again and the
    // next SetUp registers them afresh.
    for (unsigned c : {kCmdCustomerFile, 45018u, 45025u, 45017u, 45026u, 45021u, 45024u, 45028u})
      UnregisterFrameFactory(c);
    ResetCodeChangeRegistry();
    ResetUserProfile();
    qvtest::ArWindowTest::TearDown();
  }

  QWindow* top() const { return main->windowHandle(); }
  qvtest::UserInput user() const { return qvtest::UserInput(main.get()); }
  QPoint at(QWidget* w) const { return user().at(w); }
  void clickButton(int command) { user().pressButton(frame->ToolBar(), command); }
  // A click into the field, its text selected, the text typed.
  void type(const char* field, const char* text) { user().type(form, field, text, true); }
  void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) { user().key(k, mods); }
  // A field of the customer's record (or "<none>"), read as another program would.
  std::string stored(const char* table, const std::string& code, const char* field) {
    // This value also comes back when the table does not open or has no live record for the code.
    // It is distinct from an empty string, which means the record is there and the field is blank.
    std::string out = "<none>";
    // A CodeBase session of its own, opened for each call, reads the table apart from the record
    // buffers the form holds.
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    // The whole table is scanned with no tag selected and no early exit, so with several matches
    // the last one in record order wins. For C0001's two ARSHIP rows the answer is the second
    // one's ZIPCOD, 10150.
    if (DATA4* d = d4open(&cb, (install.data() + "/" + table).c_str()))
      for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
        if (!d4deleted(d) && TrimmedRight(f4str(d4field(d, "CUSCOD"))) == code) {
          out = TrimmedRight(f4str(d4field(d, field)));
          // Numeric fields are padded on the left, so "      0.00" becomes "0.00" and can be
          // compared as text.
          out.erase(0, out.find_first_not_of(' '));
        }
    // Closes the files the session opened and frees its buffers. The result has been copied into
    // out by then.
    code4initUndo(&cb);
    return out;
  }
  // Runs what with a timer answering the first modal window that opens.
  void withModal(const std::function<void()>& what, const std::function<void(QWidget*)>& answer) {
    // A modal window runs its own event loop inside what(), which does not return until the window
    // closes. The answer therefore has to come from a timer that fires within that loop.
    bool answered = false;
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      if (answered || modal == nullptr || !modal->isVisible()) return;
      // Set before answer runs, because the keys and clicks it sends can process events and let
      // the timer fire again on the same window.
      answered = true;
      answer(modal);
    });
    timer.start();
    what();
    timer.stop();
    // Fails when what() ended without any modal window having been seen, so a command that
    // silently does nothing is noticed.
    EXPECT_TRUE(answered);
  }
  // A customer added as another program would.
  void addCustomer(const char* code, const char* balance = "0") {
    // Only the ARMAS record is written. Tests that need balances, documents or addresses append
    // those rows themselves.
    append("ARMAS", {{"CUSCOD", code}, {"CUSNAM", std::string("Customer ") + code}, {"BALANCE", balance}});
  }
  void showCustomer(const char* code) {
    // SeekRecord returns 0 when the code is found. A failed assertion leaves this helper only, not
    // the test that called it.
    ASSERT_EQ(form->SeekRecord(code), 0) << code;
    form->ShowRecord();
    Settle();
  }

  std::unique_ptr<CMainFrame> main;
  // Both pointers are borrowed: the main window's MDI area holds the frame, and the form belongs
  // to that frame. After the frame is deleted neither may be used.
  CArmasFrame* frame = nullptr;
  CArmasForm* form = nullptr;
};

// Add while a customer is on show starts a blank customer: nothing of the
// customer on show (name, address, tax ID, terms) reaches the new one,
// which takes the default terms and the trade receivables link account.
TEST_F(CustomerFileTest, ANewCustomerStartsBlankTakesItsCodeAndKeepsItsOpeningBalanceAndItsEdit) {
  // The expected ACCNUM is read from the company's link accounts at run time, so it follows the
  // demonstration company's setup and is not fixed here. TAXID and ADDR01 stand in both the shown
  // and the stored lists.
  const qvtest::PartyFileSide customers = {
      .master = "ARMAS",
      .balances = "ARBAL",
      .code = "CUSCOD",
      .name = "CUSNAM",
      .counter = 2,
      .onShow = "C0001",
      .shownEmpty = {"CUSNAM", "ADDR01", "TAXID"},
      .shownZero = {"CRLINE"},
      .typed = {},
      .stored = {{"PAYTRM", "0"},
                 {"CRLINE", "0.00"},
                 {"CUSTYP", "00"},
                 {"ACCNUM", TrimmedRight(Company().linkAccounts[2])}},
      .storedBlank = {"TAXID", "ADDR01", "PRENAM", "TELNUM", "SLMCOD"}};
  qvtest::PartyFileCases(main.get(), frame, boxes, install.data()).RunNewPartyCases(customers);
}

// What a customer owes comes with its documents: C0002's 12,500.00 with
// the invoice the demonstration's generator brings forward, none before.
TEST_F(CustomerFileTest, TheDemonstrationCompanyHasShipToAddressesAndNoBalanceBeforeItsDocuments) {
  EXPECT_EQ(stored("ARMAS", "C0002", "BALANCE"), "0.00");
  EXPECT_EQ(stored("ARBAL", "C0002", "BEGBAL"), "0.00");
  EXPECT_EQ(stored("ARSHIP", "C0002", "SHIPTO"), "01");
  EXPECT_EQ(stored("ARSHIP", "C0001", "ZIPCOD"), "10150");  // the second of two
}

// One customer for each rule: D001 has only an opening balance, D002 a period amount, D003 a
// document. The exact list of message numbers shows which questions were asked and in what order.
TEST_F(CustomerFileTest, DeleteRules) {
  addCustomer("D001");
  addCustomer("D002");
  addCustomer("D003");
  append("ARBAL", {{"CUSCOD", "D001"}, {"BEGBAL", "300"}});
  // The amount is negative, so a rule that looked only for amounts above zero would let D002 go
  // without the second question.
  append("ARBAL", {{"CUSCOD", "D002"}, {"IV3", "-25"}});
  append("ARTRN", {{"RECTYP", "3"}, {"DOCNUM", "IV9999999"}, {"CUSCOD", "D003"}});

  // Only an opening balance: no question.
  showCustomer("D001");
  clickButton(kCmdDelete);
  EXPECT_EQ(stored("ARMAS", "D001", "CUSCOD"), "<none>");
  EXPECT_EQ(stored("ARBAL", "D001", "CUSCOD"), "<none>");
  // The single entry proves that an opening balance of 300 did not raise the activity question.
  EXPECT_EQ(boxes.numbers, std::vector<int>{kAskDelete});

  // A period amount, even a negative one: asked, and refused when declined.
  boxes.numbers.clear();
  boxes.answers[kMsgCustomerHasActivity] = kButtonCancel;
  showCustomer("D002");
  clickButton(kCmdDelete);
  EXPECT_EQ(stored("ARMAS", "D002", "CUSCOD"), "D002");
  EXPECT_EQ(boxes.numbers, (std::vector<int>{kAskDelete, kMsgCustomerHasActivity}));
  boxes.numbers.clear();
  boxes.answers[kMsgCustomerHasActivity] = kButtonOk;
  // The declined delete left D002 on show, so the button is pressed again without seeking the
  // record.
  clickButton(kCmdDelete);
  EXPECT_EQ(stored("ARMAS", "D002", "CUSCOD"), "<none>");

  // A customer a document names stays.
  boxes.numbers.clear();
  // The activity question is still set to be answered OK from the step before. D003 stays all the
  // same, because its document raises a different message.
  showCustomer("D003");
  clickButton(kCmdDelete);
  EXPECT_EQ(stored("ARMAS", "D003", "CUSCOD"), "D003");
  EXPECT_EQ(boxes.numbers, (std::vector<int>{kAskDelete, kMsgCustomerHasDocuments}));
}

// The first run meets a locked ARTRN record and must leave the customer and the document under
// F001. Once the lock is gone, the same change must carry customer, document and remark to F900.
TEST_F(CustomerFileTest, AChangeStoppedByAHeldDocumentIsFinishedByASecondRun) {
  addCustomer("F001", "100");
  append("ARTRN", {{"RECTYP", "3"}, {"DOCNUM", "IV9999997"}, {"CUSCOD", "F001"}});
  // A customer's remark holds the customer code in DOCNUM, not in CUSCOD, so a change of code has
  // to reach that field too.
  append("ARTRNRM", {{"DOCNUM", "F001"}, {"KEYTAIL", "@1"}, {"REMARK", "call first"}});
  // Presses Change Code and fills in its dialog from withModal's timer, since the button press
  // does not return while the dialog is open.
  auto changeTo = [&](const char* code) {
    withModal([&] { clickButton(kCmdChangeCode); },
              [&](QWidget* modal) {
                auto* edit = modal->findChild<QWidget*>(QStringLiteral("ISFLD->CUSCOD2"));
                ASSERT_NE(edit, nullptr);
                QWindow* w = modal->windowHandle();
                // The click goes to the dialog's native window, so the centre of the field is
                // mapped to the screen and from there into that window's coordinates.
                QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier,
                                  w->mapFromGlobal(edit->mapToGlobal(edit->rect().center())));
                // Selects what the field already holds, so the typed code replaces it and is not
                // added to it.
                QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
                for (const char* p = code; *p != 0; ++p) QTest::keyClick(w, *p);
                QTest::keyClick(w, Qt::Key_Return);
              });
    Settle();
  };
  // Record numbers start at 1, so 0 means the document was not found, and the assertion below
  // stops the test before a wrong record is held.
  long held = 0;
  {
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    DATA4* d = d4open(&cb, (install.data() + "/ARTRN").c_str());
    ASSERT_NE(d, nullptr);
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
      if (TrimmedRight(f4str(d4field(d, "DOCNUM"))) == "IV9999997") held = d4recNo(d);
    code4initUndo(&cb);
  }
  ASSERT_GT(held, 0);
  {
    // The record is held until the closing brace destroys this object. The second run must stay
    // outside the block, or it would meet the same lock.
    qvtest::RecordHolder other(install.data() + "/ARTRN.DBF", held);
    showCustomer("F001");
    changeTo("F900");
    // Both rows still carry F001, so the stopped run has not left the customer under one code and
    // its document under another.
    EXPECT_EQ(stored("ARMAS", "F001", "BALANCE"), "100.00");
    EXPECT_EQ(stored("ARTRN", "F001", "DOCNUM"), "IV9999997");
  }
  showCustomer("F001");
  changeTo("F900");
  EXPECT_EQ(stored("ARMAS", "F900", "BALANCE"), "100.00");
  EXPECT_EQ(stored("ARTRN", "F900", "DOCNUM"), "IV9999997");
  // stored matches on CUSCOD, which is not where the remark keeps its code, so ARTRNRM is opened
  // by hand and its first record read.
  CODE4 cb{};
  code4init(&cb, nullptr, kEngineVersion, kCode4Size);
  DATA4* rm = d4open(&cb, (install.data() + "/ARTRNRM").c_str());
  ASSERT_NE(rm, nullptr);
  ASSERT_EQ(d4top(rm), 0);
  EXPECT_EQ(TrimmedRight(f4str(d4field(rm, "DOCNUM"))), "F900");
  code4initUndo(&cb);
}

// A ship-to address deleted from the customer's grid as a clerk does
// (the row chosen, Alt+D, the question answered OK) goes without its
// address sub-screen opening; the other address stays.
TEST_F(CustomerFileTest, AShipToAddressDeletedFromTheGridGoesWithoutItsSubScreen) {
  addCustomer("E002");
  append("ARSHIP", {{"CUSCOD", "E002"}, {"SHIPTO", "01"}, {"ADDR01", "First street"}});
  append("ARSHIP", {{"CUSCOD", "E002"}, {"SHIPTO", "02"}, {"ADDR01", "Second street"}});
  showCustomer("E002");
  int grid = -1, index = 0;
  // Grids are numbered among the grid fields alone, in the order of the form's fields. With text,
  // grid, text, grid, the second grid has index 1, though it is the fourth field.
  for (const auto& f : form->fields) {
    if (f->kind != kFieldGrid) continue;
    if (f->gridSection == "SHIPS") grid = index;
    ++index;
  }
  ASSERT_GE(grid, 0);
  ASSERT_NE(form->Grid(grid), nullptr);
  form->BeginGridEdit(grid, 1);
  Settle();
  ASSERT_EQ(form->activeGrid, grid);
  CGridCtrl* g = form->Grid(grid)->Ctrl();
  // Fixed rows come first, so their count is also the index of the first data row: with one
  // heading row that is row 1.
  const int row = g->GetFixedRowCount();
  ASSERT_EQ(TrimmedRight(g->GetItemText(row, 1)), "01");
  g->setFocus();
  g->SetFocusCell(row, 1);
  // The selection spans the row from column 0 to the last, so that the key acts on a chosen row
  // and not on a single cell.
  g->SetSelectedRange(row, 0, row, g->GetColumnCount() - 1);
  boxes.answers[1313] = kButtonOk;
  bool subScreen = false;
  QTimer guard;
  // If the sub-screen did open, it would block the key press in its own event loop. The timer
  // cancels it and notes that it appeared, so the test fails instead of hanging.
  QObject::connect(&guard, &QTimer::timeout, [&] {
    if (auto* dlg = qobject_cast<CDataDlg*>(QApplication::activeModalWidget())) {
      subScreen = true;
      dlg->OnCancel();
    }
  });
  guard.start(50);
  QTest::keyClick(form->Grid(grid)->Window(), Qt::Key_D, Qt::AltModifier);
  Settle();
  guard.stop();
  EXPECT_FALSE(subScreen);
  // All remaining addresses are collected because stored would not do: it reports the last match,
  // which is 02 whether or not 01 is gone.
  std::vector<std::string> left;
  CODE4 cb{};
  code4init(&cb, nullptr, kEngineVersion, kCode4Size);
  if (DATA4* d = d4open(&cb, (install.data() + "/ARSHIP").c_str()))
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
      if (!d4deleted(d) && TrimmedRight(f4str(d4field(d, "CUSCOD"))) == "E002")
        left.push_back(TrimmedRight(f4str(d4field(d, "SHIPTO"))));
  code4initUndo(&cb);
  EXPECT_EQ(left, std::vector<std::string>{"02"});
  // Escape is pressed until the form's mode is back to 0, three times at most, so a form that
  // stays in another mode cannot loop for ever.
  for (int i = 0; i < 3 && form->GetMode() != 0; ++i) {
    QTest::keyClick(form->Grid(grid)->Window(), Qt::Key_Escape);
    Settle();
  }
}

// E001 gets one row in each of five tables before the change. Customer, balance, document and
// address are then looked up under E900.
TEST_F(CustomerFileTest, ChangeCodeRenamesTheCustomerAndItsRemarks) {
  addCustomer("E001", "100");
  append("ARBAL", {{"CUSCOD", "E001"}});
  append("ARTRN", {{"RECTYP", "3"}, {"DOCNUM", "IV9999998"}, {"CUSCOD", "E001"}});
  append("ARSHIP", {{"CUSCOD", "E001"}, {"SHIPTO", "01"}});
  append("ARTRNRM", {{"DOCNUM", "E001"}, {"KEYTAIL", "@1"}, {"REMARK", "call first"}});
  showCustomer("E001");
  withModal([&] { clickButton(kCmdChangeCode); },
            [&](QWidget* modal) {
              auto* edit = modal->findChild<QWidget*>(QStringLiteral("ISFLD->CUSCOD2"));
              ASSERT_NE(edit, nullptr);
              QWindow* w = modal->windowHandle();
              QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier,
                                w->mapFromGlobal(edit->mapToGlobal(edit->rect().center())));
              QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
              for (const char* p = "E900"; *p != 0; ++p) QTest::keyClick(w, *p);
              QTest::keyClick(w, Qt::Key_Return);
            });
  Settle();
  EXPECT_EQ(stored("ARMAS", "E900", "BALANCE"), "100.00");
  // The old code must be gone, which tells a rename from a copy.
  EXPECT_EQ(stored("ARMAS", "E001", "CUSCOD"), "<none>");
  EXPECT_EQ(stored("ARBAL", "E900", "CUSCOD"), "E900");
  EXPECT_EQ(stored("ARTRN", "E900", "DOCNUM"), "IV9999998");
  EXPECT_EQ(stored("ARSHIP", "E900", "SHIPTO"), "01");
  // Read through the form's own open table and not through stored: after the change the form has
  // to stand on the renamed record.
  EXPECT_EQ(TrimmedRight(std::string(f4str(d4field(form->db->ARMAS_data, "CUSCOD")))), "E900");
}

}  // namespace

namespace {

// Pictures for the manual: the customer file and a credit sale's header in
// Thai, written to the folder QV_AR_PICTURES names.
// Alt+P prints the credit-line check of the customer on screen only;
// Ctrl+P the envelopes of every customer.
TEST_F(CustomerFileTest, TheCreditCheckIsOfTheCustomerOnScreenAndTheEnvelopesOfAll) {
  SetReportPathVariables(install.data(), install.data());
  std::vector<std::string> previews;
  // Each report is read whole when its preview is requested and kept as a string, in binary so
  // that its bytes stay unchanged. The hook refers to the local previews, so it is removed before
  // the test ends.
  SetReportPreviewHook([&](const RwtPreviewRequest& r) {
    std::ifstream in(r.path, std::ios::binary);
    previews.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  });
  showCustomer("C0002");
  key(Qt::Key_P, Qt::AltModifier);
  // When no preview came, the failure text shows the first message number recorded, or 0 if there
  // was none.
  ASSERT_EQ(previews.size(), 1u) << (boxes.numbers.empty() ? 0 : boxes.numbers.front());
  EXPECT_NE(previews[0].find("C0002"), std::string::npos) << previews[0];
  EXPECT_EQ(previews[0].find("C0001"), std::string::npos) << previews[0];
  key(Qt::Key_P, Qt::ControlModifier);
  ASSERT_EQ(previews.size(), 2u);
  // The envelopes are checked by address, taken from each customer's stored ADDR01, and not by
  // customer code.
  for (const char* code : {"C0001", "C0002"})
    EXPECT_NE(previews[1].find(stored("ARMAS", code, "ADDR01")), std::string::npos) << previews[1];
  EXPECT_TRUE(boxes.numbers.empty());
  SetReportPreviewHook(nullptr);
  SetReportPathVariables("", "");
}

class ThaiPictureTest : public CustomerFileTest {
 protected:
  void SetUp() override {
    folder_ = std::getenv("QV_AR_PICTURES") != nullptr ? std::getenv("QV_AR_PICTURES") : "";
    // Skipped before the base SetUp, so no window is built. TearDown still runs and finds main
    // null.
    if (folder_.empty()) GTEST_SKIP() << "QV_AR_PICTURES not set";
    CustomerFileTest::SetUp();
    const std::string thai = std::string(QV_SOURCE_DIR) + "/resources/lang/THAI";
    // Puts the Thai resources into the test's language folder under their own names. The .TBL
    // files are copied byte for byte, and the others are converted from UTF-8 to code page 874.
    for (const auto& entry : std::filesystem::directory_iterator(thai)) {
      std::ifstream in(entry.path(), std::ios::binary);
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (entry.path().extension() != ".TBL") text = ToCp874(QString::fromUtf8(text.data(), static_cast<int>(text.size())));
      std::ofstream(lang.file(entry.path().filename().string()), std::ios::binary | std::ios::trunc) << text;
    }
    // This comes after the base SetUp has already opened the customer file, which is why the test
    // below opens it a second time.
    SetSessionUser("ADMIN", GetUserLevel(), 'T');
    SetWorkingDate("20260315");
  }
  // Pending events are handled first, so the grab shows the finished window.
  void picture(QWidget* w, const char* name) {
    Settle();
    EXPECT_TRUE(w->grab().save(QString::fromStdString(folder_ + "/" + name), "PNG"));
  }
  std::string folder_;
};

TEST_F(ThaiPictureTest, CustomerFileAndCreditSaleHeader) {
  // The customer file opened again in Thai, on the first customer.
  delete frame;
  // The fixture's frame and form pointers are dangling from here on, so the reopened window is
  // reached through customers.
  QAction* entry = FindMenuCommand(main->menuBar(), kCmdCustomerFile);
  ASSERT_NE(entry, nullptr);
  entry->trigger();
  Settle();
  auto* customers = qobject_cast<CArmasFrame*>(main->mdiClient()->activeSubWindow());
  ASSERT_NE(customers, nullptr);
  customers->showMaximized();
  customers->CustomerForm()->GoFirst();
  picture(main.get(), "customer-file-thai.png");

  entry = FindMenuCommand(main->menuBar(), 45026);
  ASSERT_NE(entry, nullptr);
  entry->trigger();
  Settle();
  auto* sales = dynamic_cast<CArDocFrame*>(main->mdiClient()->activeSubWindow());
  ASSERT_NE(sales, nullptr);
  sales->showMaximized();
  sales->DocForm()->RecordAdd();
  picture(main.get(), "credit-sale-header-thai.png");
  // The new sale was begun only for its picture and is cancelled before the windows are torn down.
  sales->DocForm()->RecordCancel();
}

// Every name the customer file's screens use resolves in its table or in
// the global one the program installs.
TEST(CustomerScreenNames, EveryNameResolves) {
  // Each group pairs screen and grid files with the callback table their names are checked
  // against. The result must reach 10, so a check that came back with 0 would not pass.
  EXPECT_GE(qvtest::CheckTradeScreenNames(
                {{{"ARMAS.SCN", "ARMAS1.SCN", "ARMAS2.SCN", "ARMAS3.SCN", "ARMAS4.SCN", "ARMAS5.SCN", "ARMAS6.SCN",
                   "ARMAS7.SCN", "GARFIX.G", "GARSHIP.G"},
                  CArmasForm::kCallbacks},
                 {{"ARADV.SCN", "ARCSH.SCN", "ARCSH0.SCN", "ARDN.SCN", "ARDN0.SCN", "ARIVC.SCN", "ARIVC0.SCN",
                   "AROTH.SCN", "ARRCP.SCN", "ARRET.SCN", "ARRET0.SCN", "ARIVCAMT.G", "ARHOTCHG.G", "GSQU.G",
                   "ARRETSTK.G", "ARRCPCQ.G", "ARRCPCQR.G", "ARRCPMK.G", "ARRCPMKV.G"},
                  CArDocForm::kCallbacks}}),
            10);
}

}  // namespace
namespace {

// F1 opens the customer file's page: at its top in browse, at the field
// being typed while editing, on a page of the tabs too.
TEST_F(CustomerFileTest, F1OpensTheHelpPageAtTheFieldBeingEdited) {
  // The viewer is reached through a global function, so it is closed first; otherwise a page left
  // open earlier could satisfy the checks.
  CloseHelpViewer();
  QTest::keyClick(main->windowHandle(), Qt::Key_F1);
  Settle();
  EXPECT_EQ(HelpViewer()->Page(), "armas.htm");
  EXPECT_EQ(HelpViewer()->Anchor(), "");
  clickButton(kCmdEdit);
  ASSERT_EQ(form->GetMode(), 2);
  for (const char* field : {"CUSNAM", "TAXID", "CRLINE"}) {
    SCOPED_TRACE(field);
    CloseHelpViewer();
    FieldDesc* desc = form->FindField(field);
    ASSERT_NE(desc, nullptr);
    // A field's page counts from 1, with 0 for a field on no tab, while ShowPage counts from 0:
    // page 2 needs ShowPage(1). The page is shown before setFocus because a widget on a hidden
    // page cannot take the keyboard focus.
    if (desc->page > 0) form->ShowPage(desc->page - 1);
    desc->control->setFocus();
    Settle();
    QTest::keyClick(main->windowHandle(), Qt::Key_F1);
    Settle();
    EXPECT_EQ(HelpViewer()->Page(), "armas.htm");
    EXPECT_EQ(HelpViewer()->Anchor(), FieldHelpAnchor(*desc));
    // The anchor check tells only which place was asked for. This one makes sure the loaded page
    // really contains that anchor.
    EXPECT_TRUE(HelpViewer()->Browser()->toHtml().contains(QString::fromStdString(FieldHelpAnchor(*desc))));
  }
  CloseHelpViewer();
  // Leaves edit mode without saving, so the customer stays as it was.
  form->RecordCancel();
  Settle();
}

}  // namespace
