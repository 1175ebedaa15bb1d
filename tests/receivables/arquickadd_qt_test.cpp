// The quick-adds of the sales documents' lists: a customer, a salesman, a
// ship-to address and a stock item added on their sub-screens from a credit
// sale's window, a cancelled one leaving nothing; the lists of the shared
// library offer Add and Edit on the forms that bind them.
#include "receivables/arquickadd_qt.h"

#include <gtest/gtest.h>

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPushButton>
#include <map>
#include <string>

#include "base/textutil.h"
#include "data/company.h"
#include "forms/codetable.h"
#include "forms/codetable_qt.h"
#include "forms/custcheck.h"
#include "forms/globaltables.h"
#include "forms/mastercheck.h"
#include "forms/remarks_qt.h"
#include "forms/sharedcallbacks.h"
#include "forms/sharedlists.h"
#include "grid/masterlists_qt.h"
#include "grid/selectlist_qt.h"
#include "ledger/glacc.h"
#include "ledger/glaccform_qt.h"
#include "qvtable_armas.h"
#include "qvtable_scuser.h"
#include "qvtable_stmas.h"
#include "receivables/ardocform_qt.h"
#include "receivables/armas_qt.h"
#include "receivables/oedocform_qt.h"
#include "shell/mainframe_qt.h"
#include "shell/rights.h"
#include "stock/itemcallbacks.h"
#include "stock/quickadd_qt.h"
#include "support/callback_names.h"
#include "support/mainwindow_qt.h"
#include "support/modalscript_qt.h"
#include "support/supervisor.h"
#include "window_fixture.h"

namespace {

// Runs the Add and Edit callbacks behind a credit sale's lists and checks what they leave in the
// company's tables. SetUp opens the sale's window from the main menu and keeps its form; run finds
// a callback by name in that form's table and calls it while a script answers the sub-screen;
// stored then reads the tables through a database session of its own. The callbacks and window
// types are registered before the login and the menu command that need them.
constexpr unsigned kCmdCreditSales = 45026;

class QuickAddTest : public qvtest::ArWindowTest {
 protected:
  void SetUp() override {
    qvtest::ArWindowTest::SetUp();
    InstallScreenCallbackFamilies({kCodeCheckCallbacks, kSharedValidatorCallbacks, kSharedEntryCallbacks,
                                   kCodeTableCallbacks, kSharedListCallbacks, kCustomerCheckCallbacks, kRemarkCallbacks,
                                   kMasterCallbacks, kMasterListCallbacks});
    RegisterReceivablesFrames();
    SetWorkingDate("20260315");
    // A fatal failure inside a called function ends only that function; this wrapper makes it end
    // SetUp too, instead of going on without a login.
    ASSERT_NO_FATAL_FAILURE(qvtest::LogInAdmin());
    main = qvtest::ShowMainWindow();
    QAction* entry = FindMenuCommand(main->menuBar(), static_cast<int>(kCmdCreditSales));
    ASSERT_NE(entry, nullptr);
    entry->trigger();
    Settle();
    // The cast gives null both when no window opened and when the active one is of another type,
    // so the check below covers either case.
    auto* frame = dynamic_cast<CArDocFrame*>(main->mdiClient()->activeSubWindow());
    ASSERT_NE(frame, nullptr);
    form = frame->DocForm();
  }
  // gtest calls this even when SetUp stopped early, so main may still be null. Document windows
  // are deleted before the main window that holds them, and the frame registrations are removed so
  // that they do not reach later tests.
  void TearDown() override {
    if (main != nullptr) {
      for (QMdiSubWindow* w : main->mdiClient()->subWindowList()) delete w;
      main.reset();
    }
    for (unsigned c : {kCmdCustomerFile, 45018u, 45025u, 45017u, 45026u, 45021u, 45024u, 45028u})
      UnregisterFrameFactory(c);
    ResetUserProfile();
    qvtest::ArWindowTest::TearDown();
  }
  // The named event of the form's table run as the list runs it, the
  // sub-screen answered by the script.
  int run(const char* event, std::vector<qvtest::ModalScript::Step> steps) {
    ScreenCallback f = form->ResolveCallback(event);
    EXPECT_NE(f, nullptr) << event;
    // -2 keeps an unknown name apart from the answers the tests expect of a callback: 0 for a
    // saved record and -1 for a cancelled screen.
    if (f == nullptr) return -2;
    // The script must be in place before the call, because a modal sub-screen holds the call until
    // it is closed.
    qvtest::ModalScript script(std::move(steps));
    CallbackCall call;
    call.form = form;
    const int answer = f(call);
    // Steps left over mean that a sub-screen the test counted on did not open, which the answer
    // alone might not show.
    EXPECT_TRUE(script.done()) << event;
    return answer;
  }
  // The record of the company's table whose first field is code, field by name.
  std::string stored(const char* table, const std::string& code, const char* field) {
    // Stands for no live record, or a table that did not open; a record whose field is blank gives
    // an empty string instead.
    std::string out = "(none)";
    CODE4 cb{};
    // A separate session reads what has reached the files, not the record buffers the form holds
    // open.
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    if (DATA4* d = d4open(&cb, (install.data() + "/" + table).c_str()))
      for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
        if (!d4deleted(d) && TrimmedRight(std::string(f4ptr(d4fieldJ(d, 1)), f4len(d4fieldJ(d, 1)))) == code &&
            out == "(none)")
          out = TrimmedRight(std::string(f4ptr(d4field(d, field)), f4len(d4field(d, field))));
    // Also closes the table opened above, which has no close of its own.
    code4initUndo(&cb);
    return out;
  }
  // Answers a sub-screen by calling its cancel handler directly. The cast makes the step fail if
  // some other kind of window came up.
  static qvtest::ModalScript::Step Cancel() {
    return [](QWidget* w) {
      auto* dlg = qobject_cast<CDataDlg*>(w);
      ASSERT_NE(dlg, nullptr);
      dlg->OnCancel();
    };
  }

  std::unique_ptr<CMainFrame> main;
  // Borrowed from the open document window, not owned here; it must not be used once TearDown has
  // deleted that window.
  CArDocForm* form = nullptr;
};

TEST_F(QuickAddTest, TheListsOfTheSalesFormOfferAddAndEditThroughItsTable) {
  struct Case {
    const char* lookup;
    ScreenCallback add, edit;
  };
  for (const Case& c :
       {Case{"ARMASXSL", &QuickAddCustomer, &QuickEditCustomer}, Case{"OESLMSL", &QuickAddSalesman, &QuickEditSalesman},
        Case{"ARSHIPSL", &QuickAddShipTo, &QuickEditShipTo},
        Case{"STMASSL", &QuickAddStockItem, &QuickEditStockItem}}) {
    SCOPED_TRACE(c.lookup);
    FieldDesc desc;
    desc.name = "TEST";
    // Emptied for each list, so that a warning found after the load belongs to this lookup.
    form->warnings.clear();
    LookupDesc* lookup = form->LoadLookup(c.lookup, desc, 1);
    ASSERT_NE(lookup, nullptr);
    EXPECT_TRUE(form->warnings.empty());
    EXPECT_EQ(lookup->add, c.add);
    EXPECT_EQ(lookup->edit, c.edit);
    // Paired with LoadLookup on the same desc, before desc goes out of scope at the end of the
    // pass.
    form->DeleteLookupHolder(desc);
  }
  for (const CallbackEntry* table : {CArmasForm::kCallbacks, COeDocForm::kCallbacks})
    EXPECT_EQ(FindCallback(table, "oeslm_Add"), &QuickAddSalesman);
  EXPECT_EQ(FindCallback(COeDocForm::kCallbacks, "stmas_Add"), &QuickAddStockItem);
  // The sub-screens' names resolve in the tables they run with.
  InstallScreenCallbackFamilies({kCodeCheckCallbacks, kSharedValidatorCallbacks, kSharedEntryCallbacks,
                                 kCodeTableCallbacks, kLinkMessageCallbacks, kSharedListCallbacks,
                                 kCodeTableEventCallbacks, kSelectListCallbacks, kMasterCallbacks,
                                 kCustomerCheckCallbacks, kRemarkCallbacks, kMasterListCallbacks, kAccountCallbacks});
  // Each screen or grid is paired with the table its callback names are looked up in; one moved to
  // another table needs its entry changed here.
  std::map<std::string, const CallbackEntry*> tables = {{"ARMASADD.SCN", kCustomerQuickAddScreenCallbacks},
                                                        {"ARSHIPAD.SCN", kShipToQuickAddScreenCallbacks},
                                                        {"STMASADD.SCN", kStockItemCallbacks},
                                                        {"GLACC.SCN", kChartFormCallbacks},
                                                        {"GGLFIX.G", kChartFormCallbacks},
                                                        {"ARRETMK.G", CArDocForm::kCallbacks},
                                                        {"ARIVCMKX.G", CArDocForm::kCallbacks},
                                                         {"OESLMADD.SCN", CArDocForm::kCallbacks}};
  EXPECT_GE(qvtest::CheckContentCallbacks(tables, {}), 10);
}

TEST_F(QuickAddTest, AnItemAddedFromASaleIsAStockItemAtTheMainLocation) {
  // Cancelled first, then added under the same code: the first leaves no record, and the second
  // shows that the code is still free.
  EXPECT_EQ(run("stmas_Add", {Cancel()}), -1);
  EXPECT_EQ(stored("STMAS", "QA-0001", "STKTYP"), "(none)");
  EXPECT_EQ(run("stmas_Add",
                {qvtest::Fill({{"STKCOD", "QA-0001"}, {"STKDES", "Quick tea"}, {"ACCCOD", "ST03"}, {"QUCOD", "PK"}})}),
            0);
  // Neither this type nor the location 01 below was typed on the sub-screen; the quick-add has to
  // supply both.
  EXPECT_EQ(stored("STMAS", "QA-0001", "STKTYP"), "0");
  EXPECT_EQ(stored("STMAS", "QA-0001", "STKDES"), "Quick tea");
  EXPECT_EQ(stored("STLOC", "QA-0001", "LOCCOD"), "01");
  // Changed from the list: the description only, the code cannot change.
  EXPECT_EQ(d4seek(SelectSTMAS1(form->formDb), "QA-0001             "), 0);
  // Only the form is handed to the callback, so the item to edit is the one its STMAS table stands
  // on; the seek above, with the code padded to 20 characters, puts it there.
  EXPECT_EQ(run("stmas_Edit", {qvtest::Fill({{"STKDES", "Green tea"}})}), 0);
  EXPECT_EQ(stored("STMAS", "QA-0001", "STKDES"), "Green tea");
}

TEST_F(QuickAddTest, ACustomerAndASalesmanAddedFromASale) {
  EXPECT_EQ(run("armas_Add", {Cancel()}), -1);
  EXPECT_EQ(stored("ARMAS", "C0777", "CUSNAM"), "(none)");
  EXPECT_EQ(run("armas_Add", {qvtest::Fill({{"CUSCOD", "C0777"}, {"CUSNAM", "Quick customer"}})}), 0);
  EXPECT_EQ(stored("ARMAS", "C0777", "CUSNAM"), "Quick customer");
  // The customer type was not typed either; it has to come from the quick-add.
  EXPECT_EQ(stored("ARMAS", "C0777", "CUSTYP"), "00");
  EXPECT_NE(stored("ARBAL", "C0777", "CUSCOD"), "(none)");  // its balance record with it

  EXPECT_EQ(run("oeslm_Add", {qvtest::Fill({{"SLMCOD", "S0777"}, {"SLMNAM", "Quick seller"}})}), 0);
  EXPECT_EQ(stored("OESLM", "S0777", "SLMNAM"), "Quick seller");
  // A missing record would read "(none)" and satisfy this too, so it relies on the name check
  // above having found the salesman.
  EXPECT_NE(stored("OESLM", "S0777", "USERID"), "");
}

TEST_F(QuickAddTest, AShipToAddressAddedForTheFormsCustomer) {
  DATA4* customers = SelectARMAS1(form->formDb);
  // The script types no customer code. The address takes it from the customer the form's table
  // stands on, so this seek decides the C0001 expected at the end.
  ASSERT_EQ(d4seek(customers, "C0001"), 0);
  EXPECT_EQ(run("arship_Add", {qvtest::Fill({{"SHIPTO", "W1"}, {"ADDR01", "Warehouse road"}})}), 0);
  // The address is the customer's, under the code typed.
  std::string address = "(none)";
  // The helper stored finds a record by its first field and returns one value; here the record is
  // found by SHIPTO, and two of its fields are joined to show that the customer and the address
  // stand in the same record.
  CODE4 cb{};
  code4init(&cb, nullptr, kEngineVersion, kCode4Size);
  if (DATA4* d = d4open(&cb, (install.data() + "/ARSHIP").c_str()))
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
      if (!d4deleted(d) && TrimmedRight(f4str(d4field(d, "SHIPTO"))) == "W1")
        address = TrimmedRight(f4str(d4field(d, "CUSCOD"))) + "/" + TrimmedRight(f4str(d4field(d, "ADDR01")));
  code4initUndo(&cb);
  EXPECT_EQ(address, "C0001/Warehouse road");
}

}  // namespace
