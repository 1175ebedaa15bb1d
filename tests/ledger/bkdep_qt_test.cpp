// The deposit-slip window opened from the main window's menu: a slip added,
// two cheques picked through the real list, the slip cleared with the date
// asked, its clearing cancelled, a cheque taken off through the grid's
// delete; and every name of its screen resolves.
#include "ledger/bkdep_qt.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QApplication>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "bank_fixture.h"
#include "forms/fieldedit_qt.h"
#include "forms/findkey_qt.h"
#include "forms/globaltables.h"
#include "shell/textdlg_qt.h"
#include "forms/sharedcallbacks.h"
#include "forms/subscreen_qt.h"
#include "grid/gridctrl_qt.h"
#include "grid/masterlists_qt.h"
#include "grid/tablegrid_qt.h"
#include "grid/selectlist_qt.h"
#include "ledger/bkdep.h"
#include "ledger/taxforms_qt.h"
#include "report/rwtreport.h"
#include "shell/mainframe_qt.h"
#include "shell/uitext_qt.h"
#include "support/callback_names.h"
#include "support/mainwindow_qt.h"
#include "support/qt_app.h"
#include "base/cp874literal.h"
#include "data/company.h"

namespace qvtest {
namespace {

class DepositSlipWindowTest : public BankFixture {
 public:
  void SetUp() override {
    app();
    BankFixture::SetUp();
    for (const char* file : {"BKDEP.SCN", "BKDEP1.SCN", "BKDEP2.SCN", "GPASDAT.G", "GPVATPRX.G", "GPVAT.G", "GTAX.G",
                             "RIVOZUVE.LU"})
      std::filesystem::copy_file(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG/" + file,
                                 program + "/THAI/" + file, std::filesystem::copy_options::overwrite_existing);
    appendRecord(program + "/ISFLD.DBF", {});
    appendRecord(data() + "/ISFLD.DBF", {});
    appendRecord(data() + "/ISRUN.DBF", {{"DOCTYP", "BQ"}, {"PREFIX", "BQ"}, {"JNLTYP", "02"}, {"DOCNUM", "0000001"}});
    for (const auto& [number, amount] : {std::pair{"QR00000001", "5000"}, std::pair{"QR00000002", "3000"}})
      addCheque({{"BKTRNTYP", "QR"}, {"CHQNUM", number}, {"CHQSTAT", "00"}, {"AMOUNT", amount}, {"REMAMT", "-1"},
                 {"CUSCOD", "C001"}, {"CHQDAT", "20260305"}, {"TRNDAT", "20260305"}, {"REFDOC", "~"}});
    {
      Writer w;
      DATA4* info = w.open(data() + "/ISINFO.DBF");
      d4go(info, 1);
      f4assign(d4field(info, "BNKDEP"), "01");
      d4write(info, 1, 1);
    }
    previous_ = GetScreenCallbackTable();
    InstallScreenCallbackFamilies(
        {kCodeCheckCallbacks, kSharedValidatorCallbacks, kSharedEntryCallbacks, kMasterListCallbacks});
    RegisterDepositSlipWindow();
    RegisterTableGrid();
    CloseAllTables(&db);
  }
  void TearDown() override {
    main.reset();
    SetFormGridFactory(nullptr);
    SetScreenCallbackTable(previous_);
    BankFixture::TearDown();
  }

  void open() {
    main = ShowMainWindow();
    QAction* action = FindMenuCommand(main->menuBar(), kCmdDepositSlip);
    ASSERT_NE(action, nullptr);
    action->trigger();
    QCoreApplication::processEvents();
    frame = qobject_cast<CBkdepFrame*>(main->mdiClient()->activeSubWindow());
    ASSERT_NE(frame, nullptr);
    form = frame->SlipForm();
  }
  // Runs body while step answers each modal window that comes up.
  void withModals(const std::function<void(QWidget*)>& step, const std::function<void()>& body) {
    QTimer driver;
    QWidget* last = nullptr;
    int same = 0;
    QObject::connect(&driver, &QTimer::timeout, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      if (modal == nullptr) return;
      if (modal == last && ++same < 10) return;
      last = modal;
      same = 0;
      QPointer<QWidget> target(modal);
      QTimer::singleShot(0, [target, &step] {
        if (target) step(target);
      });
    });
    driver.start(30);
    body();
    driver.stop();
    QCoreApplication::processEvents();
  }
  // The list: both cheques marked, then Proceed; a sub-screen: OK.
  static void markAllAndProceed(QWidget* modal) {
    if (auto* list = qobject_cast<CMultiSelectDlg*>(modal)) {
      for (int i = 0; i < 2; ++i) {
        QTest::keyClick(list->Grid(), Qt::Key_Return);
        QTest::keyClick(list->Grid(), Qt::Key_Down);
      }
      QCoreApplication::processEvents();
      QTest::mouseClick(qobject_cast<QAbstractButton*>(list->Control(1)), Qt::LeftButton);
    } else if (auto* dlg = qobject_cast<CDataDlg*>(modal)) {
      QTest::mouseClick(dlg->ControlAs<QPushButton>(1), Qt::LeftButton);
    }
  }

  // Types text into the form's field and leaves it as the keyboard would.
  void typeField(const char* field, const char* text) {
    auto* edit = form->findChild<CFieldEdit*>(QString::fromLatin1(field));
    ASSERT_NE(edit, nullptr) << field;
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
    QCoreApplication::processEvents();
  }
  int callback(const char* name, std::string text = std::string()) {
    CallbackCall c;
    c.text = &text;
    c.form = form;
    return ResolveCallback(form->callbacks, name)(c);
  }

  std::unique_ptr<CMainFrame> main;
  QPointer<CBkdepFrame> frame;
  CBkdepForm* form = nullptr;

 private:
  const CallbackEntry* previous_ = nullptr;
};

TEST_F(DepositSlipWindowTest, ASlipIsPickedClearedCancelledAndLosesACheque) {
  open();
  ASSERT_TRUE(form->IsNoRecord());
  QTest::keyClick(main->windowHandle(), Qt::Key_A, Qt::AltModifier);
  QCoreApplication::processEvents();
  ASSERT_EQ(form->GetMode(), 1);
  EXPECT_EQ(std::string(f4str(d4field(form->currentTable, "BNKACC"))), "01");  // the company's bank to pay in
  QTest::keyClick(main->windowHandle(), Qt::Key_F9);
  QCoreApplication::processEvents();
  ASSERT_EQ(form->GetMode(), 0);
  EXPECT_EQ(row("BKTRN", "BKTRNTYP", "BQ")["CHQNUM"], "BQ0000001");

  withModals(&markAllAndProceed, [&] { frame->OnFrameCommand(kCmdPickCheques); });
  EXPECT_EQ(row("BKTRN", "BKTRNTYP", "BQ").num("AMOUNT"), 8000);
  EXPECT_EQ(row("BKTRN", "BKTRNTYP", "BQ").num("NETAMT"), 8000);
  EXPECT_EQ(rows("BKTRNIT").size(), 2u);

  messages.answers = {kButtonOk};
  withModals(&markAllAndProceed, [&] { frame->OnFrameCommand(kCmdClearSlip); });
  EXPECT_EQ(row("BKTRN", "BKTRNTYP", "BQ")["CHQSTAT"], "10");
  EXPECT_EQ(row("BKTRN", "CHQNUM", "QR00000002")["CHQSTAT"], "10");
  EXPECT_EQ(voucher("BQ0000001"), sorted({{K("1140"), '0', 8000}, {K("1300"), '1', 8000}}));

  messages.answers = {kButtonOk};
  frame->OnFrameCommand(kCmdCancelClearedSlip);
  QCoreApplication::processEvents();
  EXPECT_EQ(row("BKTRN", "BKTRNTYP", "BQ")["CHQSTAT"], "01");
  EXPECT_TRUE(voucher("BQ0000001").empty());

  // The grid's delete takes the cheque of its line off the slip.
  DATA4* items = form->formDb.BKTRNIT_data;
  ASSERT_NE(items, nullptr);
  long item = 0;
  for (int rc = d4top(items); rc == 0 && !d4eof(items); rc = d4skip(items, 1))
    if (std::string(f4str(d4field(items, "CHQNUM"))).rfind("QR00000002", 0) == 0) item = d4recNo(items);
  ASSERT_GT(item, 0);
  EXPECT_EQ(form->TakeOff(item), 1);
  EXPECT_EQ(row("BKTRN", "BKTRNTYP", "BQ").num("AMOUNT"), 5000);
  EXPECT_EQ(row("BKTRN", "CHQNUM", "QR00000002")["CHQSTAT"], "00");
  EXPECT_EQ(rows("BKTRNIT").size(), 1u);
}

// The slip printed from its window on form 1 (the shipped bkdep.rl): the
// preview shows this slip with both cheques; the Print button's own command
// prints the same form.
TEST_F(DepositSlipWindowTest, PrintShowsTheSlipWithItsCheques) {
  namespace fs = std::filesystem;
  fs::copy_file(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG/BKDEP.RL", program + "/THAI/BKDEP.RL",
                fs::copy_options::overwrite_existing);
  std::vector<std::string> previews;
  SetReportPathVariables(data(), program + "/SECURE");
  SetReportPreviewHook([&](const RwtPreviewRequest& r) {
    std::ifstream in(r.path, std::ios::binary);
    previews.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  });
  open();
  QTest::keyClick(main->windowHandle(), Qt::Key_A, Qt::AltModifier);
  QCoreApplication::processEvents();
  QTest::keyClick(main->windowHandle(), Qt::Key_F9);
  QCoreApplication::processEvents();
  ASSERT_EQ(form->GetMode(), 0);
  withModals(&markAllAndProceed, [&] { frame->OnFrameCommand(kCmdPickCheques); });
  ASSERT_EQ(rows("BKTRNIT").size(), 2u);

  messages.boxes.clear();
  frame->OnFrameCommand(43101);
  QCoreApplication::processEvents();
  EXPECT_EQ(messages.numbers(), std::vector<int>{});
  ASSERT_EQ(previews.size(), 1u);
  for (const char* text : {"CHEQUE DEPOSIT SLIP", "BQ0000001", "QR00000001", "QR00000002", "5,000.00", "3,000.00"})
    EXPECT_NE(previews[0].find(text), std::string::npos) << text << "\n" << previews[0];
  frame->OnFrameCommand(kCmdPrint);
  QCoreApplication::processEvents();
  ASSERT_EQ(previews.size(), 2u);
  EXPECT_EQ(previews[1], previews[0]);
  SetReportPreviewHook(nullptr);
  SetReportPathVariables("", "");
}

// A cheque meant for another bank asks 4650 and stays off when refused; the
// status reads "Clearing" while the slip is open; the pay-in date is shut
// while an edited slip carries cheques; Alt+S finds a slip by its number.
TEST_F(DepositSlipWindowTest, OtherBankStatusWordsDateLockAndSearch) {
  {
    Writer w;
    DATA4* bktrn = w.open(data() + "/BKTRN.DBF");
    for (int rc = d4top(bktrn); rc == 0 && !d4eof(bktrn); rc = d4skip(bktrn, 1))
      if (std::string(f4str(d4field(bktrn, "CHQNUM"))).rfind("QR00000002", 0) == 0) {
        f4assign(d4field(bktrn, "BNKACC"), "02");
        ASSERT_EQ(d4write(bktrn, d4recNo(bktrn), 0), 0);
      }
  }
  open();
  QTest::keyClick(main->windowHandle(), Qt::Key_A, Qt::AltModifier);
  QCoreApplication::processEvents();
  QTest::keyClick(main->windowHandle(), Qt::Key_F9);
  QCoreApplication::processEvents();
  ASSERT_EQ(form->GetMode(), 0);
  auto call = [&](const char* name) {
    std::string text;
    CallbackCall c;
    c.text = &text;
    c.form = form;
    const int rc = ResolveCallback(CBkdepForm::kCallbacks, name)(c);
    return std::pair{rc, text};
  };
  const std::string clearing =
      SessionLanguage() == 'E' ? "      Clearing      " : QV_CP874("      รอเรียกเก็บ   ");
  EXPECT_EQ(call("w_chqstat").second, clearing);
  EXPECT_EQ(call("fBQ_noEdit").first, 1);

  messages.boxes.clear();
  messages.answers = {kButtonNo};
  withModals(&markAllAndProceed, [&] { frame->OnFrameCommand(kCmdPickCheques); });
  EXPECT_EQ(messages.numbers(), std::vector<int>{4650});
  ASSERT_EQ(rows("BKTRNIT").size(), 1u);
  EXPECT_EQ(row("BKTRN", "BKTRNTYP", "BQ").num("AMOUNT"), 5000);

  QTest::keyClick(main->windowHandle(), Qt::Key_E, Qt::AltModifier);
  QCoreApplication::processEvents();
  ASSERT_EQ(form->GetMode(), 2);
  EXPECT_EQ(call("fBQ_noEdit").first, 0);
  QTest::keyClick(main->windowHandle(), Qt::Key_Escape);
  QCoreApplication::processEvents();

  messages.answers = {kButtonOk};
  withModals(&markAllAndProceed, [&] { frame->OnFrameCommand(kCmdClearSlip); });
  ASSERT_EQ(row("BKTRN", "BKTRNTYP", "BQ")["CHQSTAT"], "10");
  form->RereadRecord();
  EXPECT_EQ(call("w_chqstat").second, std::string(20, ' '));

  QTest::keyClick(main->windowHandle(), Qt::Key_A, Qt::AltModifier);
  QCoreApplication::processEvents();
  QTest::keyClick(main->windowHandle(), Qt::Key_F9);
  QCoreApplication::processEvents();
  ASSERT_EQ(std::string(f4str(d4field(form->currentTable, "CHQNUM"))).substr(0, 9), "BQ0000002");
  QTimer::singleShot(0, [] {
    auto* dlg = qobject_cast<CTextInputDlg*>(QApplication::activeModalWidget());
    if (dlg == nullptr) return;
    EXPECT_EQ(dlg->Editor()->text().toStdString(), "BQ");  // the document type goes in front
    dlg->Editor()->setText("BQ0000001");
    dlg->accept();
  });
  frame->OnFrameCommand(kCmdFindKey);
  QCoreApplication::processEvents();
  EXPECT_EQ(std::string(f4str(d4field(form->currentTable, "CHQNUM"))).substr(0, 9), "BQ0000001");
}

// The fee of a slip with its pages: 5,000.00 and 3,000.00 less a fee of
// 100.00 with VAT 7.00 and withholding tax 3.00 nets 7,896.00; the tax
// that is new on the slip asks for its slip at the save; the VAT page adds
// the fee's entry from the slip; the tax-invoice date asks its VAT month;
// a certificate needs a slip.
TEST_F(DepositSlipWindowTest, FeeWithItsVatEntryWithholdingSlipAndVatMonth) {
  appendRecord(data() + "/ISTAB.DBF", {{"TABTYP", "55"}, {"TYPCOD", "S53"}});
  open();
  QTest::keyClick(main->windowHandle(), Qt::Key_A, Qt::AltModifier);
  QCoreApplication::processEvents();
  QTest::keyClick(main->windowHandle(), Qt::Key_F9);
  QCoreApplication::processEvents();
  ASSERT_EQ(form->GetMode(), 0);
  withModals(&markAllAndProceed, [&] { frame->OnFrameCommand(kCmdPickCheques); });
  ASSERT_EQ(row("BKTRN", "BKTRNTYP", "BQ").num("AMOUNT"), 8000);

  messages.boxes.clear();
  frame->OnFrameCommand(kCmdWhtCertificate1);
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgNoWhtSlip});

  QTest::keyClick(main->windowHandle(), Qt::Key_E, Qt::AltModifier);
  QCoreApplication::processEvents();
  ASSERT_EQ(form->GetMode(), 2);
  // The fee's fields take what is typed through their own check.
  for (const auto& [name, text] : {std::pair{"CHARGE", "100"}, std::pair{"VATAMT", "7"}, std::pair{"REMCUT", "3"}}) {
    std::string typed = text;
    CallbackCall c;
    c.form = form;
    c.text = &typed;
    c.field = d4field(form->currentTable, name);
    EXPECT_EQ(ResolveCallback(form->callbacks, "vBQ_calnet")(c), 1) << name;
  }
  f4assign(d4field(form->currentTable, "REFNUM"), "TI-1");
  EXPECT_EQ(f4double(d4field(form->currentTable, "NETAMT")), 7896);
  bool slipAsked = false;
  withModals(
      [&](QWidget* modal) {
        auto* dlg = qobject_cast<CDataDlg*>(modal);
        if (dlg != nullptr && dlg->findChild<CFieldEdit*>("ISTAX->PEOPLE") != nullptr) {
          slipAsked = true;
          // The payee and the kind of income: the slip brings the rest.
          QApplication::setActiveWindow(dlg);
          QCoreApplication::processEvents();
          for (auto [name, text] : {std::pair{"ISTAX->PEOPLE", "S001"}, std::pair{"ISFLD->DESC", "Bank charge"}}) {
            auto* edit = dlg->findChild<CFieldEdit*>(name);
            ASSERT_NE(edit, nullptr) << name;
            edit->setFocus();
            edit->selectAll();
            QTest::keyClicks(edit, text);
            QTest::keyClick(edit, Qt::Key_Return);
            QCoreApplication::processEvents();  // the field's check, once the focus has moved on
          }
        }
        markAllAndProceed(modal);
      },
      [&] {
        QTest::keyClick(main->windowHandle(), Qt::Key_F9);
        QCoreApplication::processEvents();
      });
  EXPECT_TRUE(slipAsked);
  ASSERT_EQ(form->GetMode(), 0);
  const Row slip = row("BKTRN", "BKTRNTYP", "BQ");
  EXPECT_EQ(slip.num("NETAMT"), 7896);
  ASSERT_EQ(rows("ISTAX").size(), 1u);
  EXPECT_EQ(rows("ISTAX")[0]["REFNUM"], "BQ0000001");
  EXPECT_EQ(rows("ISTAX")[0].num("TAXAMT"), 3);
  EXPECT_EQ(rows("ISTAX")[0]["TAXTYP"], "S53");

  // Editing again does not ask for a second slip.
  QTest::keyClick(main->windowHandle(), Qt::Key_E, Qt::AltModifier);
  QCoreApplication::processEvents();
  withModals(&markAllAndProceed, [&] {
    QTest::keyClick(main->windowHandle(), Qt::Key_F9);
    QCoreApplication::processEvents();
  });
  EXPECT_EQ(rows("ISTAX").size(), 1u);

  frame->OnFrameCommand(kCmdSlipVatPage);
  QCoreApplication::processEvents();
  EXPECT_EQ(form->ActiveGrid(), 1);
  // The seller's name typed (the slip gave the invoice and amounts), then OK.
  QTimer::singleShot(50, [] {
    auto* dlg = qobject_cast<CDataDlg*>(QApplication::activeModalWidget());
    ASSERT_NE(dlg, nullptr);
    QApplication::setActiveWindow(dlg);
    QCoreApplication::processEvents();
    // The slip has no tax-invoice date yet: the entry takes the one typed.
    for (auto [name, text] : {std::pair{"ISVAT->VATDAT", "100369"}, std::pair{"ISVAT->DESCRP", "Bank"}}) {
      auto* edit = dlg->findChild<CFieldEdit*>(name);
      ASSERT_NE(edit, nullptr) << name;
      edit->setFocus();
      QCoreApplication::processEvents();
      edit->selectAll();
      if (std::strlen(text) == 6) QTest::keyClick(edit, Qt::Key_Home);
      QTest::keyClicks(edit, text);
      QTest::keyClick(edit, Qt::Key_Tab);
      QCoreApplication::processEvents();
    }
    QPointer<CDataDlg> open(dlg);
    QTest::mouseClick(dlg->ControlAs<QPushButton>(1), Qt::LeftButton);
    // A refused entry must not leave the test waiting on the dialog.
    if (open && QApplication::activeModalWidget() == open) QTest::mouseClick(open->ControlAs<QPushButton>(2), Qt::LeftButton);
  });
  callback("bkdepvat_BeforeAdd");
  ASSERT_EQ(rows("ISVAT").size(), 1u);
  const Row vat = rows("ISVAT")[0];
  EXPECT_EQ(vat["VATTYP"], "P");
  EXPECT_EQ(vat["DOCNUM"], "BQ0000001");
  EXPECT_EQ(vat["REFNUM"], "TI-1");
  EXPECT_EQ(vat["VATDAT"], "20260310");
  EXPECT_EQ(vat.num("AMT01"), 100);
  EXPECT_EQ(vat.num("VAT01"), 7);
  QTest::keyClick(main->windowHandle(), Qt::Key_Escape);
  QCoreApplication::processEvents();

  // The tax-invoice date: blank passes, a date asks its month (OK takes it,
  // Cancel refuses the date).
  EXPECT_EQ(callback("vBQ_vatdat", std::string(8, ' ')), 1);
  int answer = 0;
  withModals(&markAllAndProceed, [&] { answer = callback("vBQ_vatdat", "20260312"); });
  EXPECT_EQ(answer, 1);
  EXPECT_EQ(std::string(f4str(d4field(form->currentTable, "VATPRD"))), "20260301");
  withModals([](QWidget* modal) {
    if (auto* dlg = qobject_cast<CDataDlg*>(modal)) QTest::mouseClick(dlg->ControlAs<QPushButton>(2), Qt::LeftButton);
  }, [&] { answer = callback("vBQ_vatdat", "20260312"); });
  EXPECT_EQ(answer, 0);

  // The deposit bank typed must be an account on file.
  messages.boxes.clear();
  QTimer::singleShot(0, [] {
    if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
  });
  EXPECT_EQ(callback("vBQ_bnkacc", "09"), 0);
}

// The deposit slip in Thai with two cheques picked, as the documentation
// shows it (saved beside the build as deposit-slip-thai.png).
TEST_F(DepositSlipWindowTest, ThaiPicture) {
  for (const char* screen : {"BKDEP.SCN", "BKDEP1.SCN", "BKDEP2.SCN"}) {
    std::ifstream in(std::string(QV_SOURCE_DIR) + "/resources/lang/THAI/" + screen, std::ios::binary);
    const std::string utf8((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream(program + "/THAI/" + screen, std::ios::binary) << ToCp874(QString::fromUtf8(utf8.c_str()));
  }
  open();
  QTest::keyClick(main->windowHandle(), Qt::Key_A, Qt::AltModifier);
  QCoreApplication::processEvents();
  QTest::keyClick(main->windowHandle(), Qt::Key_F9);
  QCoreApplication::processEvents();
  ASSERT_EQ(form->GetMode(), 0);
  withModals(&markAllAndProceed, [&] { frame->OnFrameCommand(kCmdPickCheques); });
  ASSERT_EQ(rows("BKTRNIT").size(), 2u);
  QCoreApplication::processEvents();
  const QImage image = frame->grab().toImage();
  ASSERT_FALSE(image.isNull());
  EXPECT_TRUE(image.save(QStringLiteral(QV_BINARY_DIR "/deposit-slip-thai.png")));
}

TEST(DepositSlipContent, EveryNameOfTheSlipScreenResolves) {
  const CallbackEntry* previous = GetScreenCallbackTable();
  InstallScreenCallbackFamilies(
      {kCodeCheckCallbacks, kSharedValidatorCallbacks, kSharedEntryCallbacks, kMasterListCallbacks});
  for (const char* language : {"THAI", "ENG"})
    for (const char* screen : {"BKDEP.SCN", "BKDEP1.SCN", "BKDEP2.SCN", "GPVATPRX.G", "GPVAT.G", "GTAX.G"}) {
      const auto path = std::filesystem::path(QV_SOURCE_DIR) / "resources" / "lang" / language / screen;
      ASSERT_TRUE(std::filesystem::exists(path)) << path;
      for (const NameUse& use : CallbackNames(path))
        EXPECT_NE(ResolveCallback(CBkdepForm::Callbacks(), use.name), nullptr)
            << path << " " << use.where << " " << use.name;
    }
  SetScreenCallbackTable(previous);
}

}  // namespace
}  // namespace qvtest
