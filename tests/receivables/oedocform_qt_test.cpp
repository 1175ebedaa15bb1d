// The quotation and sales-order windows opened from their menu entries in
// the demonstration company: each opens its own screen and shows only the
// documents of its kind and series; a cancelled order only is deleted;
// every name their screens and prompts use resolves.
#include "receivables/oedocform_qt.h"

#include <gtest/gtest.h>

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPushButton>

#include <string>
#include <vector>

#include "base/textutil.h"
#include "data/codechange.h"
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
#include "qvtables.h"
#include "ledger/glacc.h"
#include "ledger/glaccform_qt.h"
#include "receivables/armas_qt.h"
#include "shell/mainframe_qt.h"
#include "shell/rights.h"
#include "support/callback_names.h"
#include "support/mainwindow_qt.h"
#include "window_fixture.h"

namespace {

class SalesOrderWindowTest : public qvtest::ArWindowTest {
 protected:
  void SetUp() override {
    qvtest::ArWindowTest::SetUp();
    InstallScreenCallbackFamilies({kCodeCheckCallbacks, kSharedValidatorCallbacks, kSharedEntryCallbacks,
                                   kCodeTableCallbacks, kSharedListCallbacks, kCustomerCheckCallbacks,
                                   kRemarkCallbacks, kMasterCallbacks});
    RegisterReceivablesFrames();
    RegisterSalesOrderFrames();
    SetWorkingDate("20260315");
    DATA4* users = SelectSCUSER1(qv);
    ASSERT_NE(users, nullptr);
    ASSERT_EQ(d4seek(users, "UADMIN"), 0);
    ASSERT_EQ(LoadUserProfile(nullptr), 1);
    SetSessionUser("ADMIN", GetUserLevel(), 'E');
    header("0", "SO0000901", "N");
    header("0", "SO0000902", "C");
    header("5", "QT0000901", "N");
    header("0", "XX0000901", "N");  // another series of orders
  }
  void TearDown() override {
    if (main != nullptr) {
      for (QMdiSubWindow* w : main->mdiClient()->subWindowList()) delete w;
      main.reset();
    }
    for (unsigned c : {kCmdCustomerFile, 45018u, 45025u, 45017u, 45026u, 45021u, 45024u, 45028u,
                       static_cast<unsigned>(kCmdSalesOrders), static_cast<unsigned>(kCmdQuotations)})
      UnregisterFrameFactory(c);
    ResetCodeChangeRegistry();
    ResetUserProfile();
    qvtest::ArWindowTest::TearDown();
  }
  void header(const char* kind, const char* number, const char* status) {
    append("OESO", {{"RECTYP", kind}, {"SONUM", number}, {"CUSCOD", "C0001"}, {"SODAT", "20260310"},
                    {"DOCSTAT", status}});
  }
  COeDocFrame* open(unsigned command) {
    if (main == nullptr) main = qvtest::ShowMainWindow();
    QAction* entry = FindMenuCommand(main->menuBar(), static_cast<int>(command));
    EXPECT_NE(entry, nullptr) << command;
    if (entry == nullptr) return nullptr;
    entry->trigger();
    Settle();
    auto* frame = dynamic_cast<COeDocFrame*>(main->mdiClient()->activeSubWindow());
    EXPECT_NE(frame, nullptr) << command;
    if (frame == nullptr) return nullptr;
    frame->showMaximized();
    Settle();
    frame->DocForm()->rights.fill(1);
    frame->DocForm()->UpdateToolbar();
    return frame;
  }
  static std::vector<std::string> browsed(COeDocForm* form) {
    std::vector<std::string> out;
    form->GoFirst();
    for (int i = 0; i < 40 && !form->IsNoRecord() && !d4eof(form->currentTable); ++i) {
      const std::string n = TrimmedRight(std::string(f4str(d4field(form->currentTable, "SONUM"))));
      if (!out.empty() && out.back() == n) break;
      out.push_back(n);
      form->GoNext();
    }
    return out;
  }
  bool browses(COeDocForm* form, const std::string& number) {
    for (const std::string& n : browsed(form))
      if (n == number) return true;
    return false;
  }

  std::unique_ptr<CMainFrame> main;
};

TEST_F(SalesOrderWindowTest, EachWindowOpensItsScreenAndBrowsesItsOwnKindAndSeries) {
  COeDocFrame* orders = open(kCmdSalesOrders);
  ASSERT_NE(orders, nullptr);
  EXPECT_EQ(orders->DocForm()->Kind(), kOeSalesOrder);
  EXPECT_EQ(orders->DocForm()->ScreenName().substr(0, 4), "OESO");
  EXPECT_TRUE(browses(orders->DocForm(), "SO0000901"));
  EXPECT_FALSE(browses(orders->DocForm(), "QT0000901"));
  EXPECT_FALSE(browses(orders->DocForm(), "XX0000901"));
  // The order form carries the adjust button; its name shows.
  auto* adjust = orders->DocForm()->findChild<QPushButton*>("oeAutoAdjust");
  ASSERT_NE(adjust, nullptr);
  EXPECT_FALSE(adjust->text().isEmpty());

  COeDocFrame* quotes = open(kCmdQuotations);
  ASSERT_NE(quotes, nullptr);
  EXPECT_EQ(quotes->DocForm()->ScreenName().substr(0, 4), "OEQT");
  EXPECT_TRUE(browses(quotes->DocForm(), "QT0000901"));
  EXPECT_FALSE(browses(quotes->DocForm(), "SO0000901"));
  EXPECT_EQ(quotes->DocForm()->findChild<QPushButton*>("oeAutoAdjust"), nullptr);
}

TEST_F(SalesOrderWindowTest, OnlyACancelledOrderIsDeleted) {
  COeDocFrame* orders = open(kCmdSalesOrders);
  ASSERT_NE(orders, nullptr);
  COeDocForm* form = orders->DocForm();
  ASSERT_EQ(d4seek(form->currentTable, "0SO0000901"), 0);
  boxes.numbers.clear();
  EXPECT_EQ(form->OnDelete(), kOpRefused);
  EXPECT_EQ(boxes.numbers, std::vector<int>{36});
  ASSERT_EQ(d4seek(form->currentTable, "0SO0000902"), 0);
  EXPECT_EQ(form->OnDelete(), kOpDefault);
}

TEST(SalesOrderScreenNames, EveryNameResolves) {
  InstallScreenCallbackFamilies({kCodeCheckCallbacks, kSharedValidatorCallbacks, kSharedEntryCallbacks,
                                 kCodeTableCallbacks, kLinkMessageCallbacks, kSharedListCallbacks,
                                 kCodeTableEventCallbacks, kSelectListCallbacks, kMasterCallbacks,
                                 kCustomerCheckCallbacks, kRemarkCallbacks, kMasterListCallbacks,
                                 kAccountCallbacks});
  // The other screens with their own forms' tables, as their tests give them.
  std::map<std::string, const CallbackEntry*> tables;
  tables["GLACC.SCN"] = kChartFormCallbacks;
  tables["GGLFIX.G"] = kChartFormCallbacks;
  for (const char* f : {"ARMAS.SCN", "ARMAS1.SCN", "ARMAS2.SCN", "ARMAS3.SCN", "ARMAS4.SCN", "ARMAS5.SCN",
                        "ARMAS6.SCN", "ARMAS7.SCN", "GARFIX.G", "GARSHIP.G"})
    tables[f] = CArmasForm::kCallbacks;
  for (const char* f : {"OESO.SCN", "OESO0.SCN", "OEQT.SCN", "OEQT0.SCN", "GOESQU.G", "GSOCANDT.G", "GSODLVDT.G",
                        "GSOCANTY.G", "GQT2SO.G"})
    tables[f] = COeDocForm::kCallbacks;
  EXPECT_GE(qvtest::CheckContentCallbacks(tables, {}), 18);
}

}  // namespace
