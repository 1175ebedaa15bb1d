// The line pickers of the sales documents through a credit sale's window:
// the whole open sales order delivered with F6 on the list, its lines
// keeping the order reference and the order completed; the picker refuses
// a cancelled order and leaves the document as it was.
#include "receivables/arlinepick_qt.h"

#include <gtest/gtest.h>

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <map>
#include <string>

#include "base/textutil.h"
#include "data/company.h"
#include "forms/codetable.h"
#include "forms/custcheck.h"
#include "forms/globaltables.h"
#include "forms/mastercheck.h"
#include "forms/remarks_qt.h"
#include "forms/sharedcallbacks.h"
#include "forms/sharedlists.h"
#include "grid/gridctrl_qt.h"
#include "grid/masterlists_qt.h"
#include "grid/selectlist_qt.h"
#include "qvtable_scuser.h"
#include "receivables/ardocform_qt.h"
#include "receivables/armas_qt.h"
#include "shell/mainframe_qt.h"
#include "shell/rights.h"
#include "stock/pickcells.h"
#include "support/mainwindow_qt.h"
#include "support/modalscript_qt.h"
#include "support/supervisor.h"
#include "window_fixture.h"

namespace {

constexpr unsigned kCmdCreditSales = 45026;
// The tests click the list's button with this control number for the whole-order delivery, where a
// user may press F6. The click opens the sub-screen that asks for the location in ISFLD->LOCCOD1.
constexpr int kSelectAllButton = 53540;

// Drives the line pickers through real windows. A test first appends its records and sets the item
// and company rules, then calls open, then queues a ModalScript whose steps answer the modal
// windows one after another, and only then calls the picker, which returns once the last of them
// is closed. The outcome is read back from the stored tables with rows, not from the form.
// script.done() tells whether every expected window came up, so adding or removing a window in the
// picker means changing the scripts too.
class LinePickerTest : public qvtest::ArWindowTest {
 protected:
  void SetUp() override {
    qvtest::ArWindowTest::SetUp();
    InstallScreenCallbackFamilies({kCodeCheckCallbacks, kSharedValidatorCallbacks, kSharedEntryCallbacks,
                                   kCodeTableCallbacks, kSharedListCallbacks, kCustomerCheckCallbacks, kRemarkCallbacks,
                                   kMasterCallbacks, kMasterListCallbacks});
    RegisterReceivablesFrames();
    // The same day as the DOCDAT that sale writes, so the results do not depend on the day the
    // tests are run.
    SetWorkingDate("20260315");
    ASSERT_NO_FATAL_FAILURE(qvtest::LogInAdmin());
  }
  // Runs in the reverse order of SetUp: the document windows go before the main window that holds
  // them, and the base fixture's part comes last. main is null when a test stopped before open or
  // dropped the window itself. subWindowList returns a list of its own, so deleting the windows
  // does not disturb the loop.
  void TearDown() override {
    if (main != nullptr) {
      for (QMdiSubWindow* w : main->mdiClient()->subWindowList()) delete w;
      main.reset();
    }
    // The factories are registered outside the fixture object and would outlive the test; SetUp
    // registers them again for the next one.
    for (unsigned c : {kCmdCustomerFile, 45018u, 45025u, 45017u, 45026u, 45021u, 45024u, 45028u})
      UnregisterFrameFactory(c);
    ResetUserProfile();
    qvtest::ArWindowTest::TearDown();
  }
  // The credit sale's window on the document appended last.
  CArDocForm* open(unsigned command = kCmdCreditSales) {
    // Assigning here destroys an earlier main window only after the new one has been built. A test
    // that opens twice therefore deletes its document windows and resets main before the second
    // call.
    main = qvtest::ShowMainWindow();
    QAction* entry = FindMenuCommand(main->menuBar(), static_cast<int>(command));
    EXPECT_NE(entry, nullptr);
    // ASSERT macros only work in functions returning void, so the failure is recorded by EXPECT
    // and a null pointer returned. Callers must check the result with ASSERT_NE before using it.
    if (entry == nullptr) return nullptr;
    entry->trigger();
    Settle();
    auto* frame = dynamic_cast<CArDocFrame*>(main->mdiClient()->activeSubWindow());
    EXPECT_NE(frame, nullptr);
    if (frame == nullptr) return nullptr;
    CArDocForm* form = frame->DocForm();
    // The form stands on the last document of its kind, so the document under test has to be
    // appended before open and be the last one. Some tests also compare DOCNUM to make sure of it.
    form->GoLast();
    Settle();
    return form;
  }
  // Every record of a company table as field=value lines of the named fields.
  std::vector<std::vector<std::string>> rows(const char* table, std::vector<const char*> fields) {
    // Reads through a CODE4 of its own, so it sees what has been written to the table and not a
    // change still held in the form's record buffer. Values come back without trailing blanks, in
    // the order the fields were named. A table that cannot be opened gives an empty result, not a
    // failure.
    std::vector<std::vector<std::string>> out;
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    if (DATA4* d = d4open(&cb, (install.data() + "/" + table).c_str()))
      for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) {
        // A deleted record stays in a DBF table until it is packed, so it has to be passed over
        // here.
        if (d4deleted(d)) continue;
        std::vector<std::string> row;
        for (const char* f : fields) row.push_back(TrimmedRight(f4str(d4field(d, f))));
        out.push_back(row);
      }
    code4initUndo(&cb);
    return out;
  }
  // The items' shortage rule.
  void allowShortage(const char* policy, const std::string& item = "") {
    // Writes NEGALLOW into every item, or into the one named. A general setting must come before
    // an exception: "Y" for all and then "N" for OIL-0002 leaves just that item refused, while the
    // other order would overwrite the exception.
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    if (DATA4* d = d4open(&cb, (install.data() + "/STMAS").c_str()))
      for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) {
        if (!item.empty() && TrimmedRight(f4str(d4field(d, "STKCOD"))) != item) continue;
        f4assign(d4field(d, "NEGALLOW"), policy);
        d4write(d, d4recNo(d), 1);
      }
    code4initUndo(&cb);
  }
  // A field of the company record as stored.
  void setCompany(const char* field, const char* value) {
    // Changes the first record of ISINFO only. The tests call it before open, so that the window
    // starts with the new setting.
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    if (DATA4* d = d4open(&cb, (install.data() + "/ISINFO").c_str())) {
      if (d4top(d) == 0) {
        f4assign(d4field(d, field), value);
        d4write(d, d4recNo(d), 1);
      }
    }
    code4initUndo(&cb);
  }
  // An open sales order of two lines, one of them delivered in part.
  std::string openOrder() {
    append("OESO", {{"RECTYP", "0"},
                    {"SONUM", "SO0000555"},
                    {"SODAT", "20260310"},
                    {"CUSCOD", "C0002"},
                    {"FLGVAT", "2"},
                    {"VATRAT", "7"},
                    {"DOCSTAT", "N"}});
    append("OESOIT", {{"RECTYP", "0"},
                      {"SONUM", "SO0000555"},
                      {"SEQNUM", "001"},
                      {"SODAT", "20260310"},
                      {"CUSCOD", "C0002"},
                      {"STKCOD", "OIL-0001"},
                      {"LOCCOD", "01"},
                      {"ORDQTY", "4"},
                      {"REMQTY", "4"},
                      {"TFACTOR", "1"},
                      {"UNITPR", "60"},
                      {"TRNVAL", "240"}});
    // Three of the five are already delivered: TRNVAL 250 is the value of all five, but only
    // REMQTY 2 is left. Delivering the rest of the order thus comes to 4 x 60 + 2 x 50 = 340, not
    // to the 490 of the two TRNVAL figures.
    append("OESOIT", {{"RECTYP", "0"},
                      {"SONUM", "SO0000555"},
                      {"SEQNUM", "002"},
                      {"SODAT", "20260310"},
                      {"CUSCOD", "C0002"},
                      {"STKCOD", "OIL-0002"},
                      {"LOCCOD", "01"},
                      {"ORDQTY", "5"},
                      {"REMQTY", "2"},
                      {"TFACTOR", "1"},
                      {"UNITPR", "50"},
                      {"TRNVAL", "250"}});
    return "SO0000555";
  }
  // Writes only the header, with no lines, so every STCRD record later found under IV0000099 was
  // made by the picker. The order is stored as given and need not be a full number: one test
  // passes "SO...".
  void sale(const std::string& order, const char* customer) {
    append("ARTRN", {{"RECTYP", "3"},
                     {"DOCNUM", "IV0000099"},
                     {"CUSCOD", customer},
                     {"DOCDAT", "20260315"},
                     {"DUEDAT", "20260315"},
                     {"SONUM", order},
                     {"FLGVAT", "2"},
                     {"VATRAT", "7"},
                     {"DOCSTAT", "N"}});
  }

  // The figures of a list's column by its heading, row by row.
  static std::vector<double> listColumn(CGridCtrl* g, const char* heading) {
    // Row 0 holds the headings, and rows without a record behind them are left out. A blank cell
    // counts as 0, which is how a line not yet picked reads; a heading that is not found gives an
    // empty vector.
    std::vector<double> out;
    for (int c = 0; c < g->GetColumnCount(); ++c)
      if (Trimmed(g->GetItemText(0, c)) == heading)
        for (int r = g->GetFixedRowCount(); r < g->GetRowCount(); ++r)
          if (g->RowRecord(r) != 0) out.push_back(std::atof(g->GetItemText(r, c).c_str()));
    return out;
  }

  // Owns the main window and with it the document windows. A form pointer returned by open is
  // valid only while this window lives.
  std::unique_ptr<CMainFrame> main;
};

// F6 asks for the location starting at the document type's own default
// location; without one, "01".
TEST_F(LinePickerTest, TheWholeOrderStartsAtTheTypesDefaultLocation) {
  const std::string order = openOrder();
  allowShortage("Y");
  sale(order, "C0002");
  CArDocForm* form = open();
  ASSERT_NE(form, nullptr);
  // The window is already open at this point, so the run record is changed through the form's own
  // table and not through a second CODE4 as in the helpers above.
  DATA4* runs = form->db->ISRUN_data;
  ASSERT_NE(runs, nullptr);
  bool found = false;
  for (int rc = d4top(runs); rc == 0 && !d4eof(runs); rc = d4skip(runs, 1))
    if (std::string(f4str(d4field(runs, "DOCTYP"))) == "IV") {
      // Must differ from "01", the location used when the type has no default; otherwise the test
      // could not tell the two cases apart.
      f4assign(d4field(runs, "LOCCOD"), "02");
      ASSERT_EQ(d4write(runs, d4recNo(runs), 0), 0);
      found = true;
      break;
    }
  ASSERT_TRUE(found);
  std::string shown;
  qvtest::ModalScript script({
      [](QWidget* w) {
        auto* list = qobject_cast<CMultiSelectDlg*>(w);
        ASSERT_NE(list, nullptr) << w->metaObject()->className();
        auto* all = list->ControlAs<QPushButton>(kSelectAllButton);
        ASSERT_NE(all, nullptr);
        QTimer::singleShot(0, all, &QPushButton::click);
      },
      [&shown](QWidget* w) {
        auto* dlg = qobject_cast<CDataDlg*>(w);
        ASSERT_NE(dlg, nullptr) << w->metaObject()->className();
        auto* edit = dlg->findChild<CFieldEdit*>(QStringLiteral("ISFLD->LOCCOD1"));
        ASSERT_NE(edit, nullptr);
        shown = edit->text().trimmed().toStdString();
        // Result 2 leaves the sub-screen without accepting it. The picker then returns to its
        // list, which is why a third step has to close that as well.
        dlg->done(2);
      },
      // Back on the list: closed without picking.
      [](QWidget* w) {
        auto* list = qobject_cast<QDialog*>(w);
        ASSERT_NE(list, nullptr) << w->metaObject()->className();
        static_cast<QDialog*>(list)->reject();
      },
  });
  PickOrderLinesIntoInvoice(*form);
  EXPECT_TRUE(script.done());
  EXPECT_EQ(shown, "02");
}

TEST_F(LinePickerTest, TheWholeOrderDeliveredWithF6CompletesIt) {
  const std::string order = openOrder();
  allowShortage("Y");
  sale(order, "C0002");
  CArDocForm* form = open();
  ASSERT_NE(form, nullptr);
  // Without this check a window standing on another document would send the picker to work on that
  // one, and the later checks would fail for a reason hard to see.
  ASSERT_EQ(TrimmedRight(f4str(d4field(form->currentTable, "DOCNUM"))), "IV0000099");
  qvtest::ModalScript script({
      [](QWidget* w) {
        auto* list = qobject_cast<CMultiSelectDlg*>(w);
        ASSERT_NE(list, nullptr) << w->metaObject()->className();
        auto* all = list->ControlAs<QPushButton>(kSelectAllButton);
        ASSERT_NE(all, nullptr);
        // Later: the sub-screen it opens is the script's next window.
        QTimer::singleShot(0, all, &QPushButton::click);
      },
      qvtest::Fill({{"ISFLD->LOCCOD1", "01"}}),
  });
  // The picker returns 1 when lines were written into the document; the tests that close its list
  // or are refused expect 0.
  EXPECT_EQ(PickOrderLinesIntoInvoice(*form), 1);
  EXPECT_TRUE(script.done());
  EXPECT_EQ(form->GetMode(), 0);
  // Each order line delivered with what it had left, the order named on the
  // line.
  std::map<std::string, double> delivered;
  // The loop alone would pass if no line had been written. It is the comparison of the whole map
  // below that demands exactly these two items, with 4 and 2 delivered.
  for (const auto& r : rows("STCRD", {"DOCNUM", "REFKEY", "STKCOD", "TRNQTY"}))
    if (r[0] == "IV0000099") {
      // Nine characters are the length of SO0000555. The rest of REFKEY is not compared here.
      EXPECT_EQ(r[1].substr(0, 9), order);
      delivered[r[2]] = std::atof(r[3].c_str());
    }
  EXPECT_EQ(delivered, (std::map<std::string, double>{{"OIL-0001", 4}, {"OIL-0002", 2}}));
  // With nothing left on either line the order changes from "N" to "M" and receives a completion
  // date.
  for (const auto& r : rows("OESO", {"SONUM", "DOCSTAT", "CMPDAT"}))
    if (r[0] == order) {
      EXPECT_EQ(r[1], "M");
      EXPECT_FALSE(r[2].empty());
    }
  for (const auto& r : rows("OESOIT", {"SONUM", "REMQTY"}))
    if (r[0] == order) EXPECT_EQ(std::atof(r[1].c_str()), 0);
  // 4 x 60 + 2 x 50 = 340, before the 7 % VAT, which would make it 363.80. The tolerance covers
  // the rounding of binary fractions.
  for (const auto& r : rows("ARTRN", {"DOCNUM", "AMOUNT"}))
    if (r[0] == "IV0000099") EXPECT_NEAR(std::atof(r[1].c_str()), 340, 0.001);
}

TEST_F(LinePickerTest, TheWholeOrderSkipsAShortItemThatMayNotGoNegative) {
  const std::string order = openOrder();
  // All items are allowed first and OIL-0002 is then taken out, so the short item is the only one
  // that can be skipped. The test relies on the test company holding too little of it at location
  // 01 for the 2 still open.
  allowShortage("Y");
  allowShortage("N", "OIL-0002");
  sale(order, "C0002");
  CArDocForm* form = open();
  ASSERT_NE(form, nullptr);
  qvtest::ModalScript script({
      [](QWidget* w) {
        auto* list = qobject_cast<CMultiSelectDlg*>(w);
        ASSERT_NE(list, nullptr);
        QTimer::singleShot(0, list->ControlAs<QPushButton>(kSelectAllButton), &QPushButton::click);
      },
      qvtest::Fill({{"ISFLD->LOCCOD1", "01"}}),
  });
  // Drops any message shown while the window was being opened, so that the count below concerns
  // the picker alone.
  boxes.numbers.clear();
  // Still 1 although one of the two lines was left out: a skipped item does not stop the others
  // from being delivered.
  EXPECT_EQ(PickOrderLinesIntoInvoice(*form), 1);
  EXPECT_EQ(std::count(boxes.numbers.begin(), boxes.numbers.end(), kMsgWholeOrderShort), 1);
  std::vector<std::string> items;
  for (const auto& r : rows("STCRD", {"DOCNUM", "STKCOD"}))
    if (r[0] == "IV0000099") items.push_back(r[1]);
  EXPECT_EQ(items, std::vector<std::string>{"OIL-0001"});
  // A line still open: the order stays open.
  for (const auto& r : rows("OESO", {"SONUM", "DOCSTAT"}))
    if (r[0] == order) EXPECT_EQ(r[1], "N");
}

// Enter on an order line opens its details with a description to edit only
// where the company lets sales lines carry their own.
TEST_F(LinePickerTest, AnOrderLinesDetailsOfferTheDescriptionByTheCompanysSetting) {
  const std::string order = openOrder();
  allowShortage("Y");
  sale(order, "C0002");
  // Both rounds use the same order and sale. That works because each one leaves the details and
  // the list without accepting them, so the second starts from the same records as the first.
  for (const auto& [setting, withDescription] : {std::pair{"Y", true}, std::pair{"N", false}}) {
    SCOPED_TRACE(setting);
    setCompany("ED_SSTKDES", setting);
    CArDocForm* form = open();
    ASSERT_NE(form, nullptr);
    bool sawDetails = false, hasDescription = false, hasQuantity = false;
    qvtest::ModalScript script({
        [](QWidget* w) {
          auto* list = qobject_cast<CMultiSelectDlg*>(w);
          ASSERT_NE(list, nullptr) << w->metaObject()->className();
          QTimer::singleShot(0, [list] { QTest::keyClick(list->Grid(), Qt::Key_Return); });
        },
        [&](QWidget* w) {
          auto* dlg = qobject_cast<CDataDlg*>(w);
          ASSERT_NE(dlg, nullptr) << w->metaObject()->className();
          sawDetails = true;
          // A field that exists but is hidden counts as not offered, the same as one that was
          // never created.
          auto shown = [dlg](const char* name) {
            auto* e = dlg->findChild<CFieldEdit*>(QString::fromLatin1(name));
            return e != nullptr && e->isVisible();
          };
          hasDescription = shown("OESOIT->STKDES");
          // The quantity must be there under both settings. It shows that the right screen was
          // examined, so a missing description is due to the setting and not to a different
          // dialog.
          hasQuantity = shown("OESOIT->CANQTY");
          dlg->done(2);
        },
        [](QWidget* w) {
          auto* list = qobject_cast<QDialog*>(w);
          ASSERT_NE(list, nullptr) << w->metaObject()->className();
          static_cast<QDialog*>(list)->reject();
        },
    });
    PickOrderLinesIntoInvoice(*form);
    EXPECT_TRUE(script.done());
    EXPECT_TRUE(sawDetails);
    EXPECT_TRUE(hasQuantity);
    EXPECT_EQ(hasDescription, withDescription);
    // The form belongs to these windows, so they go before the next round sets the company record
    // and opens anew. After the last round TearDown finds main empty.
    for (QMdiSubWindow* w : main->mdiClient()->subWindowList()) delete w;
    main.reset();
  }
}

// Two invoice lines returned through the picker: the goods, part of them,
// back into stock as answered; the service never. Each new line names the
// invoice and its line.
TEST_F(LinePickerTest, ReturnedInvoiceLinesNameTheirInvoiceLineAndAServiceStaysOutOfStock) {
  // The figures agree with the two lines below: 10 x 60 + 1 x 300 = 900, and 963 with 7 % VAT. The
  // note further down carries the same 900 as its old invoice value in IVCAMT.
  append("ARTRN", {{"RECTYP", "3"}, {"DOCNUM", "IV0000777"}, {"CUSCOD", "C0002"}, {"DOCDAT", "20260301"},
                   {"FLGVAT", "2"}, {"VATRAT", "7"}, {"AMOUNT", "900"}, {"NETAMT", "963"}, {"DOCSTAT", "N"}});
  append("STCRD", {{"DOCNUM", "IV0000777"}, {"SEQNUM", "001"}, {"POSOPR", "9"}, {"STKCOD", "OIL-0001"}, {"TRNQTY", "10"},
                   {"TFACTOR", "1"}, {"UNITPR", "60"}, {"TRNVAL", "600"}, {"DOCDAT", "20260301"}, {"LOCCOD", "01"}});
  append("STMAS", {{"STKCOD", "SRV-0009"}, {"STKTYP", "3"}, {"STKDES", "Delivery"}, {"ACCCOD", "ST01"}});
  append("STCRD", {{"DOCNUM", "IV0000777"}, {"SEQNUM", "002"}, {"POSOPR", "9"}, {"STKCOD", "SRV-0009"}, {"TRNQTY", "1"},
                   {"TFACTOR", "1"}, {"UNITPR", "300"}, {"TRNVAL", "300"}, {"DOCDAT", "20260301"}, {"LOCCOD", "01"}});
  append("ARTRN", {{"RECTYP", "5"}, {"DOCNUM", "CN0099999"}, {"CUSCOD", "C0002"}, {"DOCDAT", "20260315"},
                   {"SONUM", "IV0000777"}, {"IVCAMT", "900"}, {"FLGVAT", "2"}, {"VATRAT", "7"}, {"DOCSTAT", "N"}});
  CArDocForm* form = open(45028);
  ASSERT_NE(form, nullptr);
  ASSERT_EQ(TrimmedRight(f4str(d4field(form->currentTable, "DOCNUM"))), "CN0099999");
  std::string serviceAnswer;
  std::vector<double> shown;
  // Builds a script step that moves the cursor down the given number of rows and presses Enter.
  // Both uses pass 0, because after a line is picked the list comes back with the cursor on the
  // next row. The count is captured by value, since the step runs long after this call has
  // returned.
  auto enterOn = [](int down) {
    return [down](QWidget* w) {
      auto* list = qobject_cast<CMultiSelectDlg*>(w);
      ASSERT_NE(list, nullptr) << w->metaObject()->className();
      QTimer::singleShot(0, [list, down] {
        for (int i = 0; i < down; ++i) QTest::keyClick(list->Grid(), Qt::Key_Down);
        QTest::keyClick(list->Grid(), Qt::Key_Return);
      });
    };
  };
  // Six windows in a fixed order: the old invoice value, the list, the details of the oil, the
  // list again, the details of the service, and the list a last time to confirm.
  qvtest::ModalScript script({
      qvtest::Fill({{"IVCAMT", "900"}}),
      enterOn(0),
      // The oil: 4 of the 10 back into stock.
      qvtest::Fill({{"STCRD->REMQTY", "4"}, {"STCRD->RETSTK", "Y"}}),
      enterOn(0),
      // The service: offered as not back into stock, and kept so.
      [&serviceAnswer](QWidget* w) {
        auto* dlg = qobject_cast<CDataDlg*>(w);
        ASSERT_NE(dlg, nullptr) << w->metaObject()->className();
        auto* back = dlg->findChild<CFieldEdit*>(QStringLiteral("STCRD->RETSTK"));
        ASSERT_NE(back, nullptr);
        serviceAnswer = back->text().trimmed().toStdString();
        // Button 1 accepts the screen as it stands, so the "N" that was offered is also the answer
        // stored.
        QTest::mouseClick(dlg->ControlAs<QPushButton>(1), Qt::LeftButton);
      },
      [&shown](QWidget* w) {
        auto* list = qobject_cast<CMultiSelectDlg*>(w);
        ASSERT_NE(list, nullptr) << w->metaObject()->className();
        shown = listColumn(list->Grid(), "Qty Returned");
        // Button 1 confirms the list, unlike the reject of other tests, so the picked lines are
        // written to the note. The column has to be read before that, while the list still exists.
        QTimer::singleShot(0, [list] { QTest::mouseClick(qobject_cast<QAbstractButton*>(list->Control(1)), Qt::LeftButton); });
      },
  });
  PickInvoiceLinesIntoReturn(*form);
  EXPECT_TRUE(script.done());
  EXPECT_EQ(serviceAnswer, "N");
  // Each row picked shows the quantity taken back.
  EXPECT_EQ(shown, (std::vector<double>{4, 1}));
  std::map<std::string, std::vector<std::string>> written;
  // The quantity is rounded to a whole number before it becomes text, so the comparison does not
  // depend on how many decimals the field stores.
  for (const auto& r : rows("STCRD", {"DOCNUM", "STKCOD", "REFKEY", "TRNQTY", "RETSTK"}))
    if (r[0] == "CN0099999") written[r[1]] = {r[2], std::to_string(std::lround(std::atof(r[3].c_str()))), r[4]};
  // REFKEY is the invoice number padded to 12 characters followed by the three digits of its line:
  // "IV0000777", three blanks, then "001" or "002".
  EXPECT_EQ(written, (std::map<std::string, std::vector<std::string>>{
                         {"OIL-0001", {"IV0000777   001", "4", "Y"}}, {"SRV-0009", {"IV0000777   002", "1", "N"}}}));
}

// A picked order line shows the quantity taken in its row at once, and a
// line dropped again shows none; what is stored is untouched.
TEST_F(LinePickerTest, APickedOrderLineShowsItsQuantityInTheList) {
  const std::string order = openOrder();
  allowShortage("Y");
  sale(order, "C0002");
  CArDocForm* form = open();
  ASSERT_NE(form, nullptr);
  // Taken before the picker runs and compared at the end, since picking and dropping must change
  // only the rows on show.
  const auto stored = rows("OESOIT", {"SONUM", "SEQNUM", "REMQTY", "CANQTY"});
  std::vector<double> before, picked, dropped;
  auto press = [](QWidget* w, Qt::Key key) {
    auto* list = qobject_cast<CMultiSelectDlg*>(w);
    ASSERT_NE(list, nullptr) << w->metaObject()->className();
    QTimer::singleShot(0, [list, key] { QTest::keyClick(list->Grid(), key); });
  };
  qvtest::ModalScript script({
      [&](QWidget* w) {
        auto* list = qobject_cast<CMultiSelectDlg*>(w);
        ASSERT_NE(list, nullptr) << w->metaObject()->className();
        before = listColumn(list->Grid(), "Qty to Deliver");
        press(w, Qt::Key_Return);
      },
      qvtest::Fill({{"OESOIT->CANQTY", "3"}}),
      [&](QWidget* w) {
        auto* list = qobject_cast<CMultiSelectDlg*>(w);
        ASSERT_NE(list, nullptr) << w->metaObject()->className();
        picked = listColumn(list->Grid(), "Qty to Deliver");
        // Picking moved the cursor to the second row, so Up goes back to the picked line. Enter on
        // a line already picked drops it at once without opening the details, which lets the
        // column be read in the same step before the list is closed.
        QTimer::singleShot(0, [list, &dropped] {
          QTest::keyClick(list->Grid(), Qt::Key_Up);
          QTest::keyClick(list->Grid(), Qt::Key_Return);
          dropped = listColumn(list->Grid(), "Qty to Deliver");
          static_cast<QDialog*>(list)->reject();
        });
      },
  });
  // The list is closed by reject and its only pick was dropped, so nothing is written.
  EXPECT_EQ(PickOrderLinesIntoInvoice(*form), 0);
  EXPECT_TRUE(script.done());
  EXPECT_EQ(before, (std::vector<double>{0, 0}));
  EXPECT_EQ(picked, (std::vector<double>{3, 0}));
  EXPECT_EQ(dropped, (std::vector<double>{0, 0}));
  EXPECT_EQ(rows("OESOIT", {"SONUM", "SEQNUM", "REMQTY", "CANQTY"}), stored);
}

// "..." after the series in the sale's order number: the customer's orders
// are listed first; nothing chosen, nothing is picked; the order chosen
// becomes the sale's and its lines are offered.
TEST_F(LinePickerTest, DotsForTheOrderNumberChooseTheOrderFromTheCustomersList) {
  // The order's number is not kept, because the sale is to find it through the list and names only
  // "SO...".
  openOrder();
  allowShortage("Y");
  sale("SO...", "C0002");
  // The form's lists, as the program registers them at start-up.
  RegisterFormBrowseList();
  CArDocForm* form = open();
  ASSERT_NE(form, nullptr);
  ASSERT_EQ(TrimmedRight(f4str(d4field(form->currentTable, "DOCNUM"))), "IV0000099");
  {
    // The block ends this script before the next one is set up, so each answers only the windows
    // of its own picker call.
    qvtest::ModalScript script({[](QWidget* w) {
      auto* list = qobject_cast<CSelectListDlg*>(w);
      ASSERT_NE(list, nullptr) << w->metaObject()->className();
      static_cast<QDialog*>(list)->reject();
    }});
    EXPECT_EQ(PickOrderLinesIntoInvoice(*form), 0);
    EXPECT_TRUE(script.done());
    EXPECT_EQ(TrimmedRight(f4str(d4field(form->currentTable, "SONUM"))), "SO...");
  }
  std::string offered;
  qvtest::ModalScript script({
      [](QWidget* w) {
        auto* list = qobject_cast<CSelectListDlg*>(w);
        ASSERT_NE(list, nullptr) << w->metaObject()->className();
        // Enter takes the row the cursor starts on, so the test counts on SO0000555 being first in
        // the list for C0002.
        QTimer::singleShot(0, [list] { QTest::keyClick(list->Grid(), Qt::Key_Return); });
      },
      [&offered](QWidget* w) {
        auto* lines = qobject_cast<CMultiSelectDlg*>(w);
        ASSERT_NE(lines, nullptr) << w->metaObject()->className();
        CGridCtrl* g = lines->Grid();
        // Joins the cells of the "Item" column, each followed by a blank, which explains the blank
        // at the end of the expected text. Empty cells add nothing.
        for (int r = g->GetFixedRowCount(); r < g->GetRowCount(); ++r)
          for (int c = 0; c < g->GetColumnCount(); ++c)
            if (Trimmed(g->GetItemText(0, c)) == "Item" && !Trimmed(g->GetItemText(r, c)).empty())
              offered += Trimmed(g->GetItemText(r, c)) + " ";
        static_cast<QDialog*>(lines)->reject();
      },
  });
  EXPECT_EQ(PickOrderLinesIntoInvoice(*form), 0);
  EXPECT_TRUE(script.done());
  // The chosen number stays in the sale although the list of lines was then closed without a pick.
  EXPECT_EQ(TrimmedRight(f4str(d4field(form->currentTable, "SONUM"))), "SO0000555");
  EXPECT_EQ(offered, "OIL-0001 OIL-0002 ");
  // Takes the list runner out again, as it would otherwise stay set for the tests that follow.
  SetSelectListRunner(nullptr);
}

TEST_F(LinePickerTest, ACancelledOrderIsRefusedAndTheSaleStaysAsItWas) {
  std::string cancelled;
  // Uses an order already in the test company if one has a status other than "M" or "N"; the last
  // such order wins. Only when there is none is a cancelled one appended.
  for (const auto& r : rows("OESO", {"SONUM", "RECTYP", "DOCSTAT"}))
    if (r[1] == "0" && r[2] != "M" && r[2] != "N") cancelled = r[0];
  if (cancelled.empty()) {
    append("OESO", {{"RECTYP", "0"}, {"SONUM", "SO0000777"}, {"CUSCOD", "C0003"}, {"DOCSTAT", "C"}});
    cancelled = "SO0000777";
  }
  sale(cancelled, "C0003");
  const auto before = rows("STCRD", {"DOCNUM", "SEQNUM"});
  CArDocForm* form = open();
  ASSERT_NE(form, nullptr);
  boxes.numbers.clear();
  // No script is set up, because the refusal has to come before any list opens. The message list
  // is compared whole, so a second message would fail the test as well.
  EXPECT_EQ(PickOrderLinesIntoInvoice(*form), 0);
  EXPECT_EQ(boxes.numbers, std::vector<int>{kMsgOrderCancelled});
  EXPECT_EQ(form->GetMode(), 0);
  EXPECT_EQ(rows("STCRD", {"DOCNUM", "SEQNUM"}), before);
}

// With the company's reorder warning on, a line delivered with the whole
// order that leaves its item below the minimum plus safety stock is warned
// about (4125) and still delivered; the item without a minimum is not.
TEST_F(LinePickerTest, TheWholeOrderWarnsOfAnItemLeftBelowItsReorderLevel) {
  const std::string order = openOrder();
  allowShortage("Y");
  setCompany("ST_LT_REOP", "Y");
  // Minimum and safety stock make 100005, far above what the test company is meant to hold, so any
  // delivery leaves the item below it. OIL-0002 gets no such record and must stay without a
  // warning.
  append("STMIN", {{"STKCOD", "OIL-0001"}, {"LOCCOD", "01"}, {"MINQTY", "100000"}, {"SAFEQTY", "5"}});
  sale(order, "C0002");
  CArDocForm* form = open();
  ASSERT_NE(form, nullptr);
  // Shows that the setting written to the table has reached the program. Without it a missing
  // warning could not be told from a setting that was never read.
  ASSERT_TRUE(Company().warnBelowReorder);
  qvtest::ModalScript script({
      [](QWidget* w) {
        auto* list = qobject_cast<CMultiSelectDlg*>(w);
        ASSERT_NE(list, nullptr);
        QTimer::singleShot(0, list->ControlAs<QPushButton>(kSelectAllButton), &QPushButton::click);
      },
      qvtest::Fill({{"ISFLD->LOCCOD1", "01"}}),
  });
  boxes.numbers.clear();
  EXPECT_EQ(PickOrderLinesIntoInvoice(*form), 1);
  EXPECT_EQ(std::count(boxes.numbers.begin(), boxes.numbers.end(), kMsgWholeOrderBelowReorder), 1);
  std::vector<std::string> items;
  for (const auto& r : rows("STCRD", {"DOCNUM", "STKCOD"}))
    if (r[0] == "IV0000099") items.push_back(r[1]);
  // The order in which the lines were written does not matter here, so the items are sorted before
  // they are compared.
  std::sort(items.begin(), items.end());
  EXPECT_EQ(items, (std::vector<std::string>{"OIL-0001", "OIL-0002"}));
}

// The quantity typed for one order line is checked against the reorder
// level too (4124) and still taken; without a minimum nothing is said.
TEST_F(LinePickerTest, AnOrderLineLeavingItsItemBelowTheReorderLevelIsWarnedOf) {
  const std::string order = openOrder();
  allowShortage("Y");
  setCompany("ST_LT_REOP", "Y");
  append("STMIN", {{"STKCOD", "OIL-0001"}, {"LOCCOD", "01"}, {"MINQTY", "100000"}});
  sale(order, "C0002");
  CArDocForm* form = open();
  ASSERT_NE(form, nullptr);
  // The check is called directly, without a list or a script, so the form's own order-line table
  // has to be placed on the right record by hand.
  DATA4* lines = form->db->OESOIT_data;
  ASSERT_NE(lines, nullptr);
  for (const auto& [item, warnings] : {std::pair{"OIL-0001", 1L}, std::pair{"OIL-0002", 0L}}) {
    SCOPED_TRACE(item);
    bool found = false;
    // Leaves the loop with the table standing on the order's line for this item. The order number
    // is compared too, since other orders may hold the same item.
    for (int rc = d4top(lines); rc == 0 && !d4eof(lines); rc = d4skip(lines, 1))
      if (TrimmedRight(f4str(d4field(lines, "STKCOD"))) == item &&
          TrimmedRight(f4str(d4field(lines, "SONUM"))) == order) {
        found = true;
        break;
      }
    ASSERT_TRUE(found);
    // Leaves the typed 1 within the maximum, so that only the reorder level can give cause for a
    // message.
    SetPickRowMaximum(2);
    std::string text = "1";
    CallbackCall call;
    call.text = &text;
    call.form = form;
    boxes.numbers.clear();
    // Returns 1 for both items: the warning informs and does not refuse the quantity.
    EXPECT_EQ(vivcmk_remqty(call), 1);
    EXPECT_EQ(std::count(boxes.numbers.begin(), boxes.numbers.end(), kMsgOrderLineBelowReorder), warnings);
  }
}

// A note's invoice lines are offered only after the old invoice's value is
// confirmed: cancelled, nothing is picked and the note stays as it was.
TEST_F(LinePickerTest, ANoteConfirmsItsOldInvoiceValueBeforeItsLinesAreOffered) {
  append("ARTRN", {{"RECTYP", "3"}, {"DOCNUM", "IV0000777"}, {"CUSCOD", "C0002"}, {"DOCDAT", "20260301"},
                   {"FLGVAT", "2"}, {"VATRAT", "7"}, {"AMOUNT", "600"}, {"NETAMT", "642"}, {"DOCSTAT", "N"}});
  append("STCRD", {{"DOCNUM", "IV0000777"}, {"SEQNUM", "001"}, {"STKCOD", "OIL-0001"}, {"TRNQTY", "10"},
                   {"UNITPR", "60"}, {"TRNVAL", "600"}, {"DOCDAT", "20260301"}, {"LOCCOD", "01"}});
  append("ARTRN", {{"RECTYP", "5"}, {"DOCNUM", "CN0099999"}, {"CUSCOD", "C0002"}, {"DOCDAT", "20260315"},
                   {"SONUM", "IV0000777"}, {"IVCAMT", "600"}, {"FLGVAT", "2"}, {"VATRAT", "7"}, {"DOCSTAT", "N"}});
  CArDocForm* form = open(45028);
  ASSERT_NE(form, nullptr);
  ASSERT_EQ(TrimmedRight(f4str(d4field(form->currentTable, "DOCNUM"))), "CN0099999");
  const auto before = rows("STCRD", {"DOCNUM", "SEQNUM"});
  // Cancelled: no list follows.
  std::vector<std::string> windows;
  // Has a single step and notes the class of the window it gets. The picker must end after the
  // value screen is cancelled, so the list of windows holds that one dialog and nothing else.
  qvtest::ModalScript cancel({[&windows](QWidget* w) {
    windows.push_back(w->metaObject()->className());
    auto* dlg = qobject_cast<CDataDlg*>(w);
    ASSERT_NE(dlg, nullptr);
    ASSERT_NE(dlg->findChild<CFieldEdit*>(QStringLiteral("IVCAMT")), nullptr);
    dlg->done(2);
  }});
  EXPECT_EQ(PickInvoiceLinesIntoReturn(*form), 0);
  EXPECT_TRUE(cancel.done());
  EXPECT_EQ(windows, std::vector<std::string>{"CDataDlg"});
  EXPECT_EQ(form->GetMode(), 0);
  EXPECT_EQ(rows("STCRD", {"DOCNUM", "SEQNUM"}), before);
  // Confirmed: the invoice's lines are offered next.
  bool listed = false;
  qvtest::ModalScript confirm({
      qvtest::Fill({{"IVCAMT", "600"}}),
      [&listed](QWidget* w) {
        // The type is recorded and not asserted, so the window is closed even when it is the wrong
        // one; a modal window left open would keep the picker from returning.
        listed = qobject_cast<CMultiSelectDlg*>(w) != nullptr;
        if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
      },
  });
  // Confirming the value alone writes nothing: the list was closed without a pick, so the result
  // is 0 again.
  EXPECT_EQ(PickInvoiceLinesIntoReturn(*form), 0);
  EXPECT_TRUE(confirm.done());
  EXPECT_TRUE(listed);
  EXPECT_EQ(form->GetMode(), 0);
}

}  // namespace
