// A clerk's business day on the demonstration company the generator made,
// through the main window in Thai and in English, by keys and clicks: a new
// customer, a new item, a new supplier on the trade-payables account, a credit purchase of three lines, a credit sale of two lines with "5%"
// line discounts, a receipt settling the sale in cash and by cheque, a
// payment settling the purchase with 3 % withheld and the rest in cash, the
// withholding certificate filled in, a count of the new item short by two
// bags, then the month's sales and purchase VAT registers and the trial
// balance printed from the report window. Each new header goes on into its
// lines by a key on its last field.
// After each step the tables are compared with figures worked out here;
// at the end the ledger nets to 0.00 with the payable on 2110-00.
// The rest of the day, case by case on the same company: twenty bags moved
// to the shop by a stock transfer and their worth by location printed; a
// cash sale whose VAT type is corrected after Cancel on the save question,
// and a new sale given up before its first line; a receipt by cheque,
// transfer and withheld tax after No on the nothing-received question; a
// journal voucher; a supplier paid by a new cheque with tax withheld and
// its withholding certificate printed; the tax invoice printed; a receipt
// whose cash is typed in its header before its invoice is picked; a backup
// and its restore from the menu. Every message box is the real one,
// answered by keys.
#include <gtest/gtest.h>

#include <QPointer>
#include <QMenuBar>
#include <QPushButton>
#include <QLineEdit>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/demo_company.h"
#include "app/startup.h"
#include "base/cp874literal.h"
#include "base/messages.h"
#include "data/company.h"
#include "ledger/glkeywords.h"
#include "ledger/taxregisters_qt.h"
#include "ledger/vatreg.h"
#include "payables/apdocform_qt.h"
#include "payables/apmas_qt.h"
#include "receivables/ardocform_qt.h"
#include "receivables/armas_qt.h"
#include "receivables/paylines_fixture.h"
#include "report/repframe_qt.h"
#include "report/reporttable.h"
#include "report/rwtdialogs_qt.h"
#include "report/rwtglobals.h"
#include "report/rwtreport.h"
#include "report/scopecallbacks.h"
#include "report/sharedcallbacks.h"
#include "report/mastercallbacks.h"
#include "reports/catreport.h"
#include "stock/stmas_qt.h"
#include "stock/streo_qt.h"
#include "stock/sttrn_qt.h"
#include "stock/sttak_qt.h"
#include "stock/sttakpost.h"
#include "shell/msgbox_qt.h"
#include "shell/resources_qt.h"
#include "support/files.h"
#include "support/qvdemo_company.h"

namespace {

constexpr unsigned kCmdCreditPurchases = 45010;
constexpr unsigned kCmdPayments = 45008;
constexpr unsigned kCmdCreditSales = 45026;
constexpr unsigned kCmdCashSales = 45025;
constexpr unsigned kCmdJournalEntries = 45057;
constexpr unsigned kCmdReceipts = 45024;
constexpr unsigned kCmdItemFile = 45416;
constexpr int kAskReceivesNothing = 9900;
constexpr int kAskPaysNothing = 9901;
constexpr int kVatRegisterReport = 6601;
constexpr int kTrialBalanceReport = 6511;
constexpr int kStockValueReport = 6405;

double Round2(double v) { return std::round(v * 100.0) / 100.0; }
std::string Amount(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", v);
  return text;
}

class BusinessDayTest : public qvtest::PaymentWindowTest, public ::testing::WithParamInterface<std::string> {
 protected:
  void SetUp() override {
    // The company as the qvdemo program made it, before anything opens its
    // tables: this process starts as the program does.
    ASSERT_NO_FATAL_FAILURE(qvtest::CopyDemoCompanyInto(install));
    qvtest::ArWindowTest::SetUp();
    if (GetParam() == "THAI") UseThaiTexts();
    // Every window, command, report and dialog the program's start-up
    // installs.
    InstallProgramParts();
    SetReportPathVariables(install.data(), install.secure());
    ShowMain();
  }
  void TearDown() override {
    CloseMain();
    SetReportPreviewHook(nullptr);
    SetReportPathVariables("", "");
    ReleaseProgramParts();
    SetSelectListRunner(nullptr);
    qvtest::ArWindowTest::TearDown();
  }
  // The first credit invoice of the company still open for more than
  // 100.00: its customer, its number and what remains due.
  void firstOpenInvoice(std::string& customer, std::string& invoice, double& due) {
    for (const auto& d : qvtest::Records(install.data(), "ARTRN.DBF"))
      if (invoice.empty() && d.at("RECTYP") == "3" && d.at("DOCSTAT") != "C" &&
          std::atof(d.at("REMAMT").c_str()) > 100) {
        invoice = d.at("DOCNUM");
        customer = d.at("CUSCOD");
        due = std::atof(d.at("REMAMT").c_str());
      }
  }
  // A row typed cell by cell from its first column, each left with Tab
  // (nothing: the cell as it shows), the last with the given key.
  void typeRow(CGridCtrl* g, const std::vector<std::string>& texts, Qt::Key last = Qt::Key_Tab) {
    for (size_t i = 0; i < texts.size(); ++i) cell(g, texts[i], i + 1 == texts.size() ? last : Qt::Key_Tab);
  }
  // The new header saved and its lines entered by a key on the header's
  // last field.
  void enterLines(QWidget* form, const char* lastField, Qt::Key k) {
    type(form, lastField, "");
    key(k);
  }
  template <class Form>
  void leaveLines(Form* form, CGridCtrl* g) {
    for (int i = 0; i < 3 && form->GetMode() != 0; ++i) {
      QTest::keyClick(target(g), Qt::Key_Escape);
      Settle();
    }
  }
  std::string numberOf(DATA4* table) { return TrimmedRight(f4str(d4field(table, "DOCNUM"))); }

  // A row of the report window printed as the clerk prints it: two clicks
  // on the row, F5 in its scope form on the defaults of the working date.
  // The print's file, kept under the given name; its text.
  std::string print(CRepFrame* frame, const char* row, int id, const std::string& path) {
    // The main window active again once a print's progress box is gone, as
    // the clerk's click makes it.
    main->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(main.get()));
    CMenuTree* tree = frame->Tree();
    QTreeWidgetItem* item = tree->itemOf(row);
    EXPECT_NE(item, nullptr) << id;
    if (item == nullptr) return {};
    for (QTreeWidgetItem* up = item->parent(); up != nullptr; up = up->parent()) up->setExpanded(true);
    tree->scrollToItem(item);
    Settle();
    for (int i = 0; i < 2; ++i) {
      QTest::mouseClick(top(), Qt::LeftButton, Qt::NoModifier,
                        top()->mapFromGlobal(tree->viewport()->mapToGlobal(tree->visualItemRect(item).center())));
      Settle();
    }
    CScopeView* view = frame->ScopeView();
    EXPECT_TRUE(view != nullptr && view->ReportId() == id) << id;
    if (view == nullptr) return {};
    // A click into the form's first field, where F5 prints.
    for (auto& f : view->fields)
      if (f->control != nullptr && f->control->isEnabled() && f->control->isVisible()) {
        QTest::mouseClick(top(), Qt::LeftButton, Qt::NoModifier, at(f->control));
        break;
      }
    Settle();
    std::filesystem::remove(path);
    SetReportPreviewHook([&path](const RwtPreviewRequest& r) { std::filesystem::copy_file(r.path, path); });
    QTest::keyClick(top(), Qt::Key_F5);
    qvtest::WaitFor([&] { return std::filesystem::exists(path); }, 10);
    SetReportPreviewHook(nullptr);
    Settle();
    EXPECT_TRUE(std::filesystem::exists(path)) << id << " " << ::testing::PrintToString(boxes.numbers);
    return qvtest::ReadFile(path);
  }

  // What a window prints by the clerk's action, the output asked answered
  // by Enter (the screen): the previews' texts and the dialogs asked.
  std::vector<std::string> printedBy(const std::function<void()>& action, std::vector<std::string>* asked) {
    std::vector<std::string> previews;
    SetReportPreviewHook([&](const RwtPreviewRequest& r) { previews.push_back(qvtest::ReadFile(r.path)); });
    std::vector<std::string> dialogs;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
      QWidget* m = QApplication::activeModalWidget();
      if (m == nullptr || qobject_cast<CMsgBoxDlg*>(m) != nullptr) return;
      if (!dialogs.empty() && dialogs.back() == m->metaObject()->className()) return;
      // The output asked: Enter takes what it offers, the screen.
      dialogs.push_back(m->metaObject()->className());
      QPointer<QWidget> shown(m);
      QTimer::singleShot(0, m, [shown] {
        if (shown) QTest::keyClick(shown, Qt::Key_Return);
      });
    });
    closer.start(50);
    action();
    qvtest::WaitFor([&] { return !previews.empty(); }, 10);
    closer.stop();
    SetReportPreviewHook(nullptr);
    if (asked != nullptr) *asked = dialogs;
    return previews;
  }
  // An amount as the printed forms show it, its thousands grouped.
  static std::string grouped(const std::string& amount) {
    const double v = std::atof(amount.c_str());
    char text[40];
    const long whole = static_cast<long>(v);
    std::snprintf(text, sizeof text, "%ld,%03ld.%02ld", whole / 1000, whole % 1000, std::lround((v - whole) * 100));
    return whole >= 1000 ? std::string(text) : amount;
  }

  static void press(CDataDlg* dlg, int id) {
    auto* button = dlg->ControlAs<QPushButton>(id);
    ASSERT_NE(button, nullptr) << id;
    QTest::mouseClick(button, Qt::LeftButton);
  }

};

TEST_P(BusinessDayTest, PurchaseSaleReceiptAndPaymentKeepTheBooks) {
  boxes.answers[1311] = kButtonOk;
  const std::map<std::string, double> start = ledger();

  // A new customer.
  const std::string customer = "C0100";
  {
    auto* frame = open<CArmasFrame>(kCmdCustomerFile);
    ASSERT_NE(frame, nullptr);
    CArmasForm* form = frame->CustomerForm();
    clickButton(frame, kCmdAdd);
    ASSERT_EQ(form->GetMode(), 1);
    type(form, "CUSCOD", customer.c_str());
    type(form, "CUSNAM", "Chiang Rai Foods");
    // Its VAT invoices need its tax ID: Add starts the customer blank.
    type(form, "TAXID", "0105560012342");
    key(Qt::Key_F9);
    ASSERT_EQ(form->GetMode(), 0) << ::testing::PrintToString(boxes.numbers);
    delete frame;
    Settle();
  }
  ASSERT_EQ(stored("ARMAS", "CUSCOD", customer, "CUSNAM"), "Chiang Rai Foods");
  const double customerBefore = 0;

  // A new supplier, VAT added to its prices and
  // 3 % withheld from what it is paid.
  std::string supplier;
  {
    auto* frame = open<CApmasFrame>(kCmdSupplierFile);
    ASSERT_NE(frame, nullptr);
    CApmasForm* form = frame->SupplierForm();
    clickButton(frame, kCmdAdd);
    ASSERT_EQ(form->GetMode(), 1);
    for (const auto& [field, text] : std::vector<std::pair<const char*, const char*>>{
             {"SUPCOD", "V0100"}, {"SUPNAM", "Lampang Rice Mill"}, {"TAXID", "0105556012341"},
             {"FLGVAT", "2"}, {"VATRAT", "7"}, {"TAXDES", "Goods;tS53,c1,r3"}})
      type(form, field, text);
    key(Qt::Key_F9);
    ASSERT_EQ(form->GetMode(), 0) << ::testing::PrintToString(boxes.numbers);
    supplier = stored("APMAS", "SUPNAM", "Lampang Rice Mill", "SUPCOD");
    delete frame;
    Settle();
  }
  ASSERT_NE(supplier, "<none>");
  EXPECT_EQ(stored("APMAS", "SUPCOD", supplier, "ACCNUM"), "2110-00");
  EXPECT_EQ(stored("APMAS", "SUPCOD", supplier, "TAXRAT"), "3.00");
  EXPECT_EQ(stored("APMAS", "SUPCOD", supplier, "BALANCE"), "0.00");

  // A new item, made from the rice on show: its own code and name.
  const std::string item = "RIC-0100";
  {
    auto* frame = open<CStmasFrame>(kCmdItemFile);
    ASSERT_NE(frame, nullptr);
    CStmasForm* form = frame->ItemForm();
    // Add copies the item on show: the clerk pages to the rice first (the
    // file opens on the first item, the coffee), and names the new item in
    // both languages, since a document shows the name of its language.
    const auto onShow = [&] { return TrimmedRight(f4str(d4field(form->currentTable, "STKCOD"))); };
    for (int i = 0; i < 30 && onShow() != "RIC-0001"; ++i) {
      form->UpdateToolbar();
      clickButton(frame, kCmdNext);
    }
    ASSERT_EQ(onShow(), "RIC-0001");
    clickButton(frame, kCmdAdd);
    ASSERT_EQ(form->GetMode(), 1);
    type(form, "STKCOD", item.c_str());
    type(form, "STKDES", "Jasmine Rice 15 kg");
    type(form, "STKDES2", "Jasmine Rice 15 kg");
    key(Qt::Key_F9);
    ASSERT_EQ(form->GetMode(), 0) << ::testing::PrintToString(boxes.numbers);
    delete frame;
    Settle();
  }
  ASSERT_EQ(stored("STMAS", "STKCOD", item, "STKDES"), "Jasmine Rice 15 kg");
  EXPECT_EQ(stored("STLOC", "STKCOD", item, "LOCCOD"), "01");

  // The purchase: three lines, the new item first, VAT as the supplier's.
  std::string purchase;
  {
    auto* frame = open<CApDocFrame>(kCmdCreditPurchases);
    ASSERT_NE(frame, nullptr);
    CApDocForm* form = frame->DocForm();
    clickButton(frame, kCmdAdd);
    type(form, "SUPCOD", supplier.c_str());
    // The number of the supplier's tax invoice, from the paper that came with the goods.
    type(form, "REFNUM", "LRM-6901-0042");
    enterLines(form, "ADVNUM", Qt::Key_Return);
    ASSERT_EQ(form->activeGrid, form->LinesGrid()) << ::testing::PrintToString(boxes.numbers);
    purchase = numberOf(form->currentTable);
    CGridCtrl* g = form->Grid(form->LinesGrid())->Ctrl();
    answerRows({});
    typeRow(g, {item, "", "01", "10", "", "", "100", "", "", ""});
    typeRow(g, {"SAU-0001", "", "01", "20", "", "", "30", "", "", ""});
    typeRow(g, {"OIL-0001", "", "01", "5", "", "", "40", "", "", ""});
    leaveLines(form, g);
    answerer.stop();
    ASSERT_EQ(form->GetMode(), 0) << ::testing::PrintToString(boxes.numbers);
    delete frame;
    Settle();
  }
  const double goods = 10 * 100 + 20 * 30 + 5 * 40;  // 1,800.00 before VAT
  const double purchaseVat = Round2(goods * 0.07);
  const double purchaseNet = goods + purchaseVat;
  EXPECT_EQ(stored("APTRN", "DOCNUM", purchase, "NETAMT"), Amount(purchaseNet));
  EXPECT_EQ(stored("APTRN", "DOCNUM", purchase, "VATAMT"), Amount(purchaseVat));
  EXPECT_EQ(stored("ISVAT", "DOCNUM", purchase, "REFNUM"), "LRM-6901-0042");
  EXPECT_NEAR(std::atof(stored("APMAS", "SUPCOD", supplier, "BALANCE").c_str()), purchaseNet, 0.001);
  EXPECT_NEAR(std::atof(stored("STMAS", "STKCOD", item, "TOTBAL").c_str()), 10, 0.001);
  // The new item's card line carries its own name and the rice's unit.
  {
    std::string name = "<none>", unit;
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    if (DATA4* d = d4open(&cb, (install.data() + "/STCRD").c_str()))
      for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
        if (!d4deleted(d) && TrimmedRight(f4str(d4field(d, "DOCNUM"))) == purchase &&
            TrimmedRight(f4str(d4field(d, "STKCOD"))) == item) {
          name = TrimmedRight(f4str(d4field(d, "STKDES")));
          unit = TrimmedRight(f4str(d4field(d, "TQUCOD")));
        }
    code4initUndo(&cb);
    EXPECT_EQ(name, "Jasmine Rice 15 kg");
    EXPECT_EQ(unit, stored("STMAS", "STKCOD", "RIC-0001", "QUCOD"));
  }
  // The purchase owed on the supplier's account, 2110-00.
  EXPECT_NEAR(movedSince(start)["2110-00"], -purchaseNet, 0.001);

  // The sale: two lines with "5%" off each, VAT included.
  std::string sale;
  {
    auto* frame = open<CArDocFrame>(kCmdCreditSales);
    ASSERT_NE(frame, nullptr);
    CArDocForm* form = frame->DocForm();
    clickButton(frame, kCmdAdd);
    type(form, "CUSCOD", customer.c_str());
    type(form, "FLGVAT", "1");
    enterLines(form, "SHIPTO", Qt::Key_Tab);
    ASSERT_EQ(form->activeGrid, form->LinesGrid()) << ::testing::PrintToString(boxes.numbers);
    sale = numberOf(form->currentTable);
    CGridCtrl* g = form->Grid(form->LinesGrid())->Ctrl();
    answerRows({});
    typeRow(g, {"RIC-0001", "", "01", "2", "", "", "1200", "5%", "", ""});
    typeRow(g, {"SAU-0001", "", "01", "3", "", "", "340", "5%", "", ""});
    leaveLines(form, g);
    answerer.stop();
    ASSERT_EQ(form->GetMode(), 0) << ::testing::PrintToString(boxes.numbers);
    delete frame;
    Settle();
  }
  const double saleNet = Round2(2 * 1200 * 0.95) + Round2(3 * 340 * 0.95);  // 2,280.00 + 969.00
  const double saleVat = Round2(saleNet * 7 / 107);
  EXPECT_EQ(stored("ARTRN", "DOCNUM", sale, "NETAMT"), Amount(saleNet));
  EXPECT_EQ(stored("ARTRN", "DOCNUM", sale, "VATAMT"), Amount(saleVat));
  EXPECT_NEAR(std::atof(stored("ARMAS", "CUSCOD", customer, "BALANCE").c_str()), customerBefore + saleNet, 0.001);

  // The receipt: 1,000.00 in cash, the rest by a new cheque.
  const double cheque = saleNet - 1000;
  {
    auto* frame = open<CArDocFrame>(kCmdReceipts);
    ASSERT_NE(frame, nullptr);
    CArDocForm* form = frame->DocForm();
    const std::string number = settling(frame, "CUSCOD", customer.c_str(), sale);
    ASSERT_EQ(stored("ARRCPIT", "RCPNUM", number, "DOCNUM"), sale);
    CGridCtrl* payments = form->Grid(form->GridOfSection("IVCCQ"))->Ctrl();
    boxes.answers[kAskReceivesNothing] = kButtonNo;
    answerRows({"CH", "QR", ""});
    key(Qt::Key_Escape);
    ASSERT_TRUE(qvtest::WaitFor([&] { return payments->EditorWindow() != nullptr; }, 3)) << seen(payments);
    typeRow(payments, {"", "", "1000"}, Qt::Key_Return);
    typeRow(payments, {"QR0054321", "01", Amount(cheque), Amount(cheque)}, Qt::Key_Return);
    Settle();
    for (int i = 0; i < 2 && form->GetMode() != 0; ++i) key(Qt::Key_Escape);
    answerer.stop();
    ASSERT_EQ(form->GetMode(), 0) << ::testing::PrintToString(boxes.numbers);
    EXPECT_EQ(stored("ARRCPCQ", "CHQNUM", "CH" + number.substr(0, 10), "RCVAMT"), "1000.00");
    EXPECT_EQ(stored("ARRCPCQ", "CHQNUM", "QR0054321", "RCVAMT"), Amount(cheque));
    EXPECT_EQ(stored("ARTRN", "DOCNUM", number, "NETAMT"), Amount(saleNet));
    delete frame;
    Settle();
  }
  EXPECT_EQ(stored("ARTRN", "DOCNUM", sale, "REMAMT"), "0.00");
  EXPECT_NEAR(std::atof(stored("ARMAS", "CUSCOD", customer, "BALANCE").c_str()), customerBefore, 0.001);

  // The payment: 3 % of the goods withheld, the rest in cash.
  const double withheld = Round2(goods * 0.03);
  {
    auto* frame = open<CApDocFrame>(kCmdPayments);
    ASSERT_NE(frame, nullptr);
    CApDocForm* form = frame->DocForm();
    const std::string number = settling(frame, "SUPCOD", supplier.c_str(), purchase);
    ASSERT_EQ(stored("APRCPIT", "RCPNUM", number, "DOCNUM"), purchase);
    CGridCtrl* lines = form->Grid(form->GridOfSection("RCVCQ"))->Ctrl();
    boxes.answers[kAskPaysNothing] = kButtonNo;
    // The certificate the withholding line starts, filled in as the clerk
    // fills it: the goods paid for and the rate.
    const std::string base = Amount(goods);
    fillDetails = [base](CDataDlg* dlg) {
      if (dlg->findChild<CFieldEdit*>(QStringLiteral("ISFLD->AMT1")) == nullptr) return;
      for (const auto& [field, value] : std::vector<std::pair<const char*, std::string>>{
               {"ISTAX->TAXTYP", "S53"}, {"ISFLD->DESC", "Goods"}, {"ISFLD->AMT1", base},
               {"ISTAX->TAXRAT", "3"}, {"ISTAX->TAXCOND", "1"}})
        typeInto(dlg->findChild<CFieldEdit*>(QString::fromLatin1(field)), value.c_str());
    };
    answerRows({"TS", "PC", ""});
    key(Qt::Key_Escape);
    ASSERT_TRUE(qvtest::WaitFor([&] { return lines->EditorWindow() != nullptr; }, 3)) << seen(lines);
    // The number as the type gave it, then the amount paid.
    typeRow(lines, {"", Amount(withheld)}, Qt::Key_Return);
    typeRow(lines, {"", Amount(purchaseNet - withheld)}, Qt::Key_Return);
    Settle();
    for (int i = 0; i < 2 && form->GetMode() != 0; ++i) key(Qt::Key_Escape);
    answerer.stop();
    fillDetails = nullptr;
    ASSERT_EQ(form->GetMode(), 0) << ::testing::PrintToString(boxes.numbers);
    const std::string tail = number.substr(0, 10);
    EXPECT_EQ(stored("APRCPCQ", "CHQNUM", "TS" + tail, "PAYAMT"), Amount(withheld));
    EXPECT_EQ(stored("APRCPCQ", "CHQNUM", "PC" + tail, "PAYAMT"), Amount(purchaseNet - withheld));
    EXPECT_EQ(stored("APTRN", "DOCNUM", number, "NETAMT"), Amount(purchaseNet));
    EXPECT_EQ(stored("APTRN", "DOCNUM", number, "TAX"), Amount(withheld));
    EXPECT_EQ(stored("APTRN", "DOCNUM", number, "CHQPAY"), Amount(purchaseNet - withheld));
    EXPECT_EQ(stored("ISTAX", "REFNUM", number, "TAXAMT"), Amount(withheld));
    EXPECT_EQ(stored("ISTAX", "REFNUM", number, "AMOUNT"), Amount(goods));
    EXPECT_EQ(stored("ISTAX", "REFNUM", number, "TAXRAT"), "3.00");
    delete frame;
    Settle();
  }
  EXPECT_EQ(stored("APTRN", "DOCNUM", purchase, "REMAMT"), "0.00");
  EXPECT_NEAR(std::atof(stored("APMAS", "SUPCOD", supplier, "BALANCE").c_str()), 0, 0.001);

  // The day's ledger: the payable raised and paid down on 2110-00, cash in
  // and out on 1111-00, the cheque on hand 1122-00, the tax withheld owed
  // on 2140-00; everything nets to 0.00.
  std::map<std::string, double> day = movedSince(start);
  EXPECT_NEAR(day["2110-00"], 0.00, 0.001);
  EXPECT_NEAR(day["1111-00"], 1000 - (purchaseNet - withheld), 0.001);
  EXPECT_NEAR(day["1122-00"], cheque, 0.001);
  EXPECT_NEAR(day["2140-00"], -withheld, 0.001);
  EXPECT_NEAR(sum(day), 0, 0.001);
  EXPECT_NEAR(sum(ledger()), 0, 0.001);

  // A count of the new item: its worksheet alone, 8 bags counted against
  // the 10 on the books, the count posted.
  {
    runCount(kCmdCountGenerate, [&](CDataDlg* dlg) {
      typeInto(dlg->findChild<CFieldEdit*>(QStringLiteral("ISFLD->STKCOD1")), item.c_str());
      typeInto(dlg->findChild<CFieldEdit*>(QStringLiteral("ISFLD->STKCOD2")), item.c_str());
      press(dlg, 28546);
    });
    EXPECT_EQ(stored("STTAK", "STKCOD", item, "TAKFLG"), "1");
    auto* frame = open<CSttakFrame>(kCmdCountByCode);
    ASSERT_NE(frame, nullptr);
    CSttakForm* form = frame->CountForm();
    key(Qt::Key_F8);
    ASSERT_EQ(form->activeGrid, 0) << ::testing::PrintToString(boxes.numbers);
    CGridCtrl* g = form->Grid(0)->Ctrl();
    // Alt+E on the item's line, the date kept, the loose units typed.
    QTest::keyClick(target(g), Qt::Key_E, Qt::AltModifier);
    Settle();
    // The count line's columns: code, shelf, date, packs, unit, loose units.
    constexpr int kLooseUnits = 6;
    for (int i = 0; i < 4 && g->EditorWindow() != nullptr && g->GetFocusCell().col != kLooseUnits; ++i) cell(g, "");
    ASSERT_EQ(g->GetFocusCell().col, kLooseUnits) << seen(g);
    cell(g, "8", Qt::Key_Return);
    QTest::keyClick(target(g), Qt::Key_Escape);
    Settle();
    EXPECT_EQ(stored("STTAK", "STKCOD", item, "TAKFLG"), "3");
    EXPECT_NEAR(std::atof(stored("STTAK", "STKCOD", item, "TOTQTY").c_str()), 8, 0.001);
    delete frame;
    Settle();
    runCount(kCmdCountPost, [&](CDataDlg* dlg) { press(dlg, 28546); });
    // The line posted into a count document, the card taking the two bags
    // off at their cost, and its voucher moving them from stock to the
    // cost of goods sold.
    const std::string count = stored("STTAK", "STKCOD", item, "DOCNUM");
    ASSERT_EQ(count.substr(0, 2), "TK");
    EXPECT_EQ(stored("STTAK", "STKCOD", item, "TAKFLG"), "6");
    EXPECT_NEAR(std::atof(stored("STTAK", "STKCOD", item, "DIFQTY").c_str()), -2, 0.001);
    EXPECT_NEAR(std::atof(stored("STMAS", "STKCOD", item, "TOTBAL").c_str()), 8, 0.001);
    EXPECT_EQ(stored("STCRD", "DOCNUM", count, "TRNQTY"), "-2.000000");
    EXPECT_EQ(stored("STCRD", "DOCNUM", count, "TRNVAL"), Amount(-2 * 100.0));
    std::map<std::string, double> voucher;
    for (const auto& l : qvtest::Records(install.data(), "GLJNLIT.DBF"))
      if (l.at("VOUCHER") == count)
        voucher[l.at("ACCNUM")] += (l.at("SIDE") == "0" ? 1 : -1) * std::atof(l.at("AMOUNT").c_str());
    // The stock account is the one of the item's set (the rice's, which
    // the new item copied).
    std::string stockAccount;
    const std::string set = stored("STMAS", "STKCOD", item, "ACCCOD");
    for (const auto& s : qvtest::Records(install.data(), "ISACC.DBF"))
      if (s.at("SETTYP") == "S" && TrimmedRight(s.at("ACCCOD")) == set) stockAccount = TrimmedRight(s.at("ACCNUM01"));
    ASSERT_FALSE(stockAccount.empty()) << set;
    EXPECT_EQ(voucher, (std::map<std::string, double>{{stockAccount, -200.0}, {"5110-00", 200.0}}));
  }

  // The month's VAT registers and the trial balance, printed to files from
  // the report window on the working date's month.
  {
    QAction* entry = FindMenuCommand(main->menuBar(), kCmdReportWindow);
    ASSERT_NE(entry, nullptr);
    entry->trigger();
    Settle();
    QPointer<CRepFrame> frame = qobject_cast<CRepFrame*>(main->mdiClient()->activeSubWindow());
    ASSERT_FALSE(frame.isNull());
    frame->showMaximized();
    Settle();
    // Each register closes on the month's entries of its side, credit notes
    // and returns (stored positive) subtracted, late entries apart; the
    // day's own document shows its base and VAT.
    const auto entries = qvtest::Records(install.data(), "ISVAT.DBF");
    const struct {
      const char* row;
      char side;
      const char* file;
      long base, vat;  // the day's document, in satang
    } registers[] = {
        {QV_CP874("ร/ง6111"), 'P', "PURVAT.TXT", std::lround(goods * 100), std::lround(purchaseVat * 100)},
        {QV_CP874("ร/ง6121"), 'S', "SALVAT.TXT", std::lround((saleNet - saleVat) * 100),
         std::lround(saleVat * 100)},
    };
    for (const auto& r : registers) {
      SCOPED_TRACE(r.file);
      long base = 0, vat = 0;
      for (const auto& e : entries) {
        if (e.at("VATTYP")[0] != r.side || e.at("VATPRD").substr(0, 6) != "202603" || e.at("VATLATE") == "Y" ||
            e.at("DOCNUM")[0] == '*')
          continue;
        const int sign = e.at("RECTYP") == "5" ? -1 : 1;
        base += sign * std::lround(std::atof(e.at("AMT01").c_str()) * 100);
        vat += sign * std::lround(std::atof(e.at("VAT01").c_str()) * 100);
      }
      const std::string text = print(frame, r.row, kVatRegisterReport, install.data() + "/" + r.file);
      std::vector<long> total;
      bool dayShown = false;
      for (const std::string& l : qvtest::Lines(text)) {
        const std::vector<long> amounts = qvtest::Amounts(l);
        if (amounts.size() != 2) continue;
        if (l.find('/') == std::string::npos) total = amounts;
        else if (amounts == std::vector<long>{r.base, r.vat}) dayShown = true;
      }
      EXPECT_EQ(total, (std::vector<long>{base, vat})) << text;
      EXPECT_TRUE(dayShown) << text;
    }
    // The trial balance of the month: each account's debits and credits
    // are its journal lines of March, the day's accounts show the figures
    // worked above, and the grand total balances.
    std::map<std::string, std::pair<long, long>> month;  // account: debits, credits
    for (const auto& l : qvtest::Records(install.data(), "GLJNLIT.DBF")) {
      if (l.at("VOUDAT").substr(0, 6) != "202603") continue;
      auto& [debit, credit] = month[l.at("ACCNUM")];
      (l.at("SIDE") == "0" ? debit : credit) += std::lround(std::atof(l.at("AMOUNT").c_str()) * 100);
    }
    const std::string trial = print(frame, QV_CP874("ร/ง561"), kTrialBalanceReport, install.data() + "/TRIAL.TXT");
    std::map<std::string, std::pair<long, long>> printed;
    std::vector<long> grand;
    long debits = 0;
    for (const std::string& l : qvtest::Lines(trial)) {
      const std::vector<long> a = qvtest::Amounts(l);
      if (a.size() != 4) continue;
      if (l.rfind("  ", 0) == 0 && l[2] != ' ') printed[l.substr(2, l.find(' ', 2) - 2)] = {a[1], a[2]};
      else grand = a;
    }
    for (const auto& [account, sides] : month) {
      EXPECT_EQ(printed[account], sides) << account << "\n" << trial;
      debits += sides.first;
    }
    EXPECT_EQ(grand, (std::vector<long>{0, debits, debits, 0})) << trial;
    const auto satang = [](double v) { return std::lround(v * 100); };
    for (const auto& [account, sides] : std::map<std::string, std::pair<long, long>>{
             {"2110-00", {satang(purchaseNet), satang(purchaseNet)}},
             {"1111-00", {satang(1000), satang(purchaseNet - withheld)}},
             {"1122-00", {satang(cheque), 0}},
             {"1141-00", {satang(purchaseVat), 0}},
             {"2130-00", {0, satang(saleVat)}},
             {"2140-00", {0, satang(withheld)}},
             {"4120-00", {0, satang(saleNet - saleVat)}}})
      EXPECT_EQ(printed[account], sides) << account << "\n" << trial;
    delete frame;
    Settle();
  }

  // Nothing was said but the day's own questions and notices: save the
  // header (1311), the purchase price taken from the item (4108), the
  // receipt and payment totals while their lines are typed (4025, 4066),
  // nothing left to settle or pay once they are whole (4112, 4111), the
  // settled documents left with nothing received yet (9900, 9901), the
  // count's lines made and posted (9970, 2699) and the beep of a refused
  // key.
  const std::set<int> expected = {1311, 4108, 4025, 4066, 4112, 4111, 9900, 9901, kMsgBeep, kMsgWorksheetLinesMade,
                                  kMsgCountRunCompleted};
  for (int shown : boxes.numbers) EXPECT_TRUE(expected.count(shown) == 1) << shown;
}

// Twenty bags of rice moved from the main store (01) to the shop (02) by a
// stock transfer typed in its window: the quantities move between the
// locations and not out of the item, and the stock value by location,
// printed from the report window, shows each location's bags at the item's
// average cost, which is what the item is worth in the tables: the shop's
// twenty bags are not worth nothing, nor the store's more than the rest.
TEST_P(BusinessDayTest, ATransferMovesTheBagsAndTheirWorthToTheShop) {
  boxes.answers[1311] = kButtonOk;
  const std::string item = "RIC-0001";
  const double moved = 20;
  const auto atLocation = [&](const char* location) {
    for (const auto& l : qvtest::Records(install.data(), "STLOC.DBF"))
      if (l.at("STKCOD") == item && l.at("LOCCOD") == location) return std::atof(l.at("LOCBAL").c_str());
    return 0.0;
  };
  const double store = atLocation("01"), shop = atLocation("02");
  ASSERT_GE(store, moved);
  const double itemQty = std::atof(stored("STMAS", "STKCOD", item, "TOTBAL").c_str());
  const double itemValue = std::atof(stored("STMAS", "STKCOD", item, "TOTVAL").c_str());
  ASSERT_GT(itemQty, 0);
  ASSERT_GT(itemValue, 0);
  // The item's balance is its worth on the working date: no line of its
  // card lies after it.
  for (const auto& c : qvtest::Records(install.data(), "STCRD.DBF")) {
    if (c.at("STKCOD") == item) ASSERT_LE(c.at("DOCDAT"), "20260316") << c.at("DOCNUM");
  }

  std::string transfer;
  {
    auto* frame = open<CSttrnFrame>(kCmdStockTransfer);
    ASSERT_NE(frame, nullptr);
    CSttrnForm* form = frame->DocumentForm();
    clickButton(frame, kCmdAdd);
    ASSERT_EQ(form->GetMode(), 1);
    type(form, "LOCCOD", "01");
    type(form, "PEOPLE", "02");
    type(form, "REMARK", "To the shop");
    key(Qt::Key_Tab);
    ASSERT_TRUE(qvtest::WaitFor([&] { return form->activeGrid >= 0 && form->GetMode() == 2; }, 3))
        << ::testing::PrintToString(boxes.numbers);
    transfer = numberOf(form->currentTable);
    CGridCtrl* g = form->Grid(form->activeGrid)->Ctrl();
    ASSERT_TRUE(qvtest::WaitFor([&] { return g->EditorWindow() != nullptr; }, 3)) << seen(g);
    // The unit the quantity asks about confirmed as it comes.
    answerRows({});
    typeRow(g, {item, "", Amount(moved)}, Qt::Key_Return);
    leaveLines(form, g);
    answerer.stop();
    ASSERT_EQ(form->GetMode(), 0) << ::testing::PrintToString(boxes.numbers);
    delete frame;
    Settle();
  }
  ASSERT_EQ(transfer.substr(0, 2), "RL");
  EXPECT_NEAR(atLocation("01"), store - moved, 0.001);
  EXPECT_NEAR(atLocation("02"), shop + moved, 0.001);
  EXPECT_NEAR(std::atof(stored("STMAS", "STKCOD", item, "TOTBAL").c_str()), itemQty, 0.001);
  EXPECT_NEAR(std::atof(stored("STMAS", "STKCOD", item, "TOTVAL").c_str()), itemValue, 0.001);
  {
    std::map<std::string, double> lines;  // movement code and location: quantity
    for (const auto& c : qvtest::Records(install.data(), "STCRD.DBF"))
      if (c.at("DOCNUM") == transfer) lines[c.at("POSOPR") + "@" + c.at("LOCCOD")] += std::atof(c.at("TRNQTY").c_str());
    EXPECT_EQ(lines, (std::map<std::string, double>{{"3@02", moved}, {"4@01", moved}}));
  }

  // The stock value by location as of the working date.
  QAction* entry = FindMenuCommand(main->menuBar(), kCmdReportWindow);
  ASSERT_NE(entry, nullptr);
  entry->trigger();
  Settle();
  QPointer<CRepFrame> frame = qobject_cast<CRepFrame*>(main->mdiClient()->activeSubWindow());
  ASSERT_FALSE(frame.isNull());
  frame->showMaximized();
  Settle();
  const std::string text = print(frame, QV_CP874("ร/ง42C"), kStockValueReport, install.data() + "/STVALLOC.TXT");
  std::map<std::string, std::vector<long>> printed;  // location: quantity, unit cost, value
  for (const std::string& l : qvtest::Lines(text)) {
    const std::string line = Trimmed(l);
    if (line.rfind(item + " ", 0) != 0) continue;
    const std::vector<long> amounts = qvtest::Amounts(line);
    std::vector<std::string> words;
    for (size_t at = 0, next; at < line.size(); at = next) {
      at = line.find_first_not_of(' ', at);
      if (at == std::string::npos) break;
      next = std::min(line.find(' ', at), line.size());
      words.push_back(line.substr(at, next - at));
    }
    if (amounts.size() == 3 && words.size() >= 4) printed[words[words.size() - 4]] = amounts;
  }
  const double average = itemValue / itemQty;
  const auto satang = [](double v) { return std::lround(v * 100); };
  for (const auto& [location, qty] : std::map<std::string, double>{{"01", store - moved}, {"02", shop + moved}}) {
    SCOPED_TRACE(location);
    ASSERT_EQ(printed.count(location), 1u) << text;
    EXPECT_EQ(printed[location][0], satang(qty)) << text;
    // The average as the item's value and quantity give it, to the satang
    // of its unit cost.
    EXPECT_NEAR(printed[location][1], average * 100, 1) << text;
    EXPECT_NEAR(printed[location][2], qty * average * 100, qty) << text;
  }
  delete frame;
  Settle();
}

// A cash sale to the walk-in customer whose VAT type the clerk types wrong
// (passing the blank bill-to asks nothing: the sale has the customer's own
// branch): at the end of the header he cancels the save question, is back in the
// field he left with nothing saved, corrects the type to VAT included and
// goes on; the sale is saved with its VAT worked out of the prices and paid
// in cash. Then a new credit sale left by Esc before any line: asked
// whether to drop it, OK drops it and its number goes to the next sale.
TEST_P(BusinessDayTest, ACashSaleCorrectedOnItsHeaderAndASaleGivenUp) {
  const auto asked = [&](int box) { return std::count(boxes.numbers.begin(), boxes.numbers.end(), box); };
  std::string sale;
  const double price = 340, qty = 3;
  const double net = qty * price;  // VAT included
  const double vat = Round2(net * 7 / 107);
  {
    auto* frame = open<CArDocFrame>(kCmdCashSales);
    ASSERT_NE(frame, nullptr);
    CArDocForm* form = frame->DocForm();
    const long records = d4recCount(form->currentTable);
    clickButton(frame, kCmdAdd);
    ASSERT_EQ(form->GetMode(), 1);
    type(form, "CUSCOD", "C0005");
    type(form, "FLGVAT", "2");
    boxes.answers[1311] = kButtonCancel;
    type(form, "SHIPTO", "");
    QWidget* left = QApplication::focusWidget();
    key(Qt::Key_Tab);
    ASSERT_EQ(asked(1311), 1) << ::testing::PrintToString(boxes.numbers);
    EXPECT_EQ(QApplication::focusWidget(), left);
    EXPECT_EQ(form->GetMode(), 1);
    EXPECT_EQ(d4recCount(form->currentTable), records) << "nothing saved";
    // The VAT type corrected, the header saved on the way into the lines.
    type(form, "FLGVAT", "1");
    boxes.answers[1311] = kButtonOk;
    enterLines(form, "SHIPTO", Qt::Key_Tab);
    ASSERT_EQ(asked(1311), 2) << ::testing::PrintToString(boxes.numbers);
    ASSERT_EQ(form->activeGrid, form->LinesGrid()) << ::testing::PrintToString(boxes.numbers);
    sale = numberOf(form->currentTable);
    CGridCtrl* g = form->Grid(form->LinesGrid())->Ctrl();
    // The line, then Esc: the new row ended, the lines left and the sale
    // saved, all received in cash.
    answerRows({});
    typeRow(g, {"SAU-0001", "", "01", Amount(qty), "", "", Amount(price), "", "", ""});
    leaveLines(form, g);
    answerer.stop();
    ASSERT_EQ(form->GetMode(), 0) << ::testing::PrintToString(boxes.numbers);
    delete frame;
    Settle();
  }
  // Nothing asked about taking the customer's branch back: the sale has it.
  EXPECT_EQ(asked(4694), 0) << boxes.textOf[4694];
  EXPECT_EQ(stored("ARTRN", "DOCNUM", sale, "FLGVAT"), "1");
  EXPECT_EQ(stored("ARTRN", "DOCNUM", sale, "NETAMT"), Amount(net));
  EXPECT_EQ(stored("ARTRN", "DOCNUM", sale, "VATAMT"), Amount(vat));
  EXPECT_EQ(stored("ARTRN", "DOCNUM", sale, "CSHRCV"), Amount(net));
  {
    double base = 0, tax = 0;
    for (const auto& e : qvtest::Records(install.data(), "ISVAT.DBF"))
      if (e.at("DOCNUM") == sale && e.at("VATTYP") == "S") {
        base += std::atof(e.at("AMT01").c_str());
        tax += std::atof(e.at("VAT01").c_str());
      }
    EXPECT_NEAR(base, net - vat, 0.001);
    EXPECT_NEAR(tax, vat, 0.001);
  }

  // A new credit sale left before its first line.
  std::string dropped;
  {
    auto* frame = open<CArDocFrame>(kCmdCreditSales);
    ASSERT_NE(frame, nullptr);
    CArDocForm* form = frame->DocForm();
    clickButton(frame, kCmdAdd);
    type(form, "CUSCOD", "C0001");
    enterLines(form, "SHIPTO", Qt::Key_Tab);
    ASSERT_EQ(form->activeGrid, form->LinesGrid()) << ::testing::PrintToString(boxes.numbers);
    dropped = numberOf(form->currentTable);
    ASSERT_EQ(stored("ARTRN", "DOCNUM", dropped, "DOCNUM"), dropped) << "saved with its header";
    CGridCtrl* g = form->Grid(form->LinesGrid())->Ctrl();
    boxes.answers[1312] = kButtonOk;
    for (int i = 0; i < 3 && form->GetMode() != 0; ++i) {
      QTest::keyClick(target(g), Qt::Key_Escape);
      Settle();
    }
    EXPECT_EQ(form->GetMode(), 0) << ::testing::PrintToString(boxes.numbers);
    EXPECT_EQ(asked(1312), 1) << ::testing::PrintToString(boxes.numbers);
    EXPECT_EQ(stored("ARTRN", "DOCNUM", dropped, "DOCNUM"), "<none>");
    // The next sale takes its number.
    clickButton(frame, kCmdAdd);
    type(form, "CUSCOD", "C0001");
    enterLines(form, "SHIPTO", Qt::Key_Tab);
    EXPECT_EQ(numberOf(form->currentTable), dropped);
    for (int i = 0; i < 3 && form->GetMode() != 0; ++i) {
      QTest::keyClick(target(g), Qt::Key_Escape);
      Settle();
    }
    delete frame;
    Settle();
  }
}

// A customer pays an open invoice of the demonstration in cash, the clerk
// typing the cash in a new receipt's header: F9 posts it at once (the
// customer's balance, the receivable account and the receipt's voucher);
// the invoice picked into it afterwards is paid and moves none of them
// again.
TEST_P(BusinessDayTest, ACashReceiptTypedInItsHeaderThenItsInvoicePicked) {
  std::string customer, invoice;
  double due = 0;
  firstOpenInvoice(customer, invoice, due);
  ASSERT_FALSE(invoice.empty());
  const double balance = std::atof(stored("ARMAS", "CUSCOD", customer, "BALANCE").c_str());
  const std::map<std::string, double> before = ledger();
  auto* frame = open<CArDocFrame>(kCmdReceipts);
  ASSERT_NE(frame, nullptr);
  CArDocForm* form = frame->DocForm();
  clickButton(frame, kCmdAdd);
  ASSERT_EQ(form->GetMode(), 1);
  type(form, "CUSCOD", customer.c_str());
  key(Qt::Key_Tab);
  type(form, "CSHRCV", Amount(due).c_str());
  key(Qt::Key_F9);
  ASSERT_EQ(form->GetMode(), 0) << ::testing::PrintToString(boxes.numbers);
  const std::string number = numberOf(form->currentTable);
  ASSERT_EQ(number.substr(0, 2), "RE");
  // The books against the receipt's cash, after each step.
  const auto agree = [&](const char* when) {
    SCOPED_TRACE(when);
    EXPECT_EQ(stored("ARTRN", "DOCNUM", number, "CSHRCV"), Amount(due));
    EXPECT_NEAR(std::atof(stored("ARMAS", "CUSCOD", customer, "BALANCE").c_str()), balance - due, 0.001);
    const std::map<std::string, double> moved = movedSince(before);
    EXPECT_NEAR(moved.count("1121-00") != 0 ? moved.at("1121-00") : 0, -due, 0.001);
    EXPECT_NEAR(sum(moved), 0, 0.001);
    // The receipt's own voucher: its debits and its credits each the cash.
    double debits = 0, credits = 0;
    for (const auto& l : qvtest::Records(install.data(), "GLJNLIT.DBF"))
      if (l.at("VOUCHER") == number) (l.at("SIDE") == "0" ? debits : credits) += std::atof(l.at("AMOUNT").c_str());
    EXPECT_NEAR(debits, due, 0.001);
    EXPECT_NEAR(credits, due, 0.001);
  };
  agree("saved");
  EXPECT_NE(stored("ARTRN", "DOCNUM", invoice, "REMAMT"), "0.00");
  pickOpenDocument(form->Grid(form->GridOfSection("RCPIT"))->Ctrl(), invoice);
  // Leaving the documents, and the payment lines should they open (the
  // type list closed with nothing chosen).
  answerRows({"", ""});
  for (int i = 0; i < 3 && form->GetMode() != 0; ++i) key(Qt::Key_Escape);
  answerer.stop();
  ASSERT_EQ(form->GetMode(), 0) << ::testing::PrintToString(boxes.numbers);
  EXPECT_EQ(stored("ARRCPIT", "RCPNUM", number, "DOCNUM"), invoice);
  EXPECT_EQ(stored("ARTRN", "DOCNUM", invoice, "REMAMT"), "0.00");
  EXPECT_EQ(stored("ARTRN", "DOCNUM", number, "DOCSTAT"), "N");
  agree("its invoice picked");
  delete frame;
  Settle();
}

// A customer's open invoice of the demonstration settled by a receipt the
// clerk first leaves with nothing received, answering No to the question:
// back in the payment lines he takes a new cheque, a bank transfer and the
// tax the customer withheld. Each line is stored with its amount, the bank
// file keeps the cheque to deposit and the settled transfer and tax, the
// invoice is paid, and the ledger moves each amount onto its own account
// against the customer's, netting to nothing.
TEST_P(BusinessDayTest, AReceiptByChequeTransferAndWithheldTaxAfterNo) {
  std::string customer, invoice;
  double due = 0;
  firstOpenInvoice(customer, invoice, due);
  ASSERT_FALSE(invoice.empty());
  const double balance = std::atof(stored("ARMAS", "CUSCOD", customer, "BALANCE").c_str());
  const double tax = Round2(due * 0.01), transfer = Round2(due * 0.4), cheque = Round2(due - tax - transfer);
  const std::map<std::string, double> before = ledger();
  std::string number;
  {
    auto* frame = open<CArDocFrame>(kCmdReceipts);
    ASSERT_NE(frame, nullptr);
    CArDocForm* form = frame->DocForm();
    number = settling(frame, "CUSCOD", customer.c_str(), invoice);
    ASSERT_EQ(stored("ARRCPIT", "RCPNUM", number, "DOCNUM"), invoice);
    CGridCtrl* payments = form->Grid(form->GridOfSection("IVCCQ"))->Ctrl();
    boxes.answers[kAskReceivesNothing] = kButtonNo;
    answerRows({"QR", "TR", "TX", ""});
    key(Qt::Key_Escape);
    ASSERT_TRUE(qvtest::WaitFor([&] { return payments->EditorWindow() != nullptr; }, 3)) << seen(payments);
    EXPECT_EQ(std::count(boxes.numbers.begin(), boxes.numbers.end(), kAskReceivesNothing), 1);
    EXPECT_EQ(stored("ARTRN", "DOCNUM", invoice, "REMAMT"), "0.00") << "settled while its receipt is typed";
    // The line's columns: number, bank, bank or type, cheque amount,
    // amount received.
    constexpr int kBank = 2, kChequeAmount = 4, kReceived = 5;
    const auto payRow = [&](const std::string& no, const std::string& bank, const std::string& amount) {
      cell(payments, no);
      for (int i = 0; i < 6 && payments->EditorWindow() != nullptr && payments->GetFocusCell().col != kReceived; ++i) {
        const int col = payments->GetFocusCell().col;
        cell(payments, col == kBank ? bank : col == kChequeAmount ? amount : std::string());
      }
      ASSERT_EQ(payments->GetFocusCell().col, kReceived) << seen(payments);
      cell(payments, amount, Qt::Key_Return);
    };
    ASSERT_NO_FATAL_FAILURE(payRow("QR0077001", "01", Amount(cheque)));
    ASSERT_NO_FATAL_FAILURE(payRow("", "", Amount(transfer)));
    ASSERT_NO_FATAL_FAILURE(payRow("", "", Amount(tax)));
    Settle();
    for (int i = 0; i < 3 && form->GetMode() != 0; ++i) key(Qt::Key_Escape);
    answerer.stop();
    ASSERT_EQ(form->GetMode(), 0) << ::testing::PrintToString(boxes.numbers);
    delete frame;
    Settle();
  }
  const std::string tail = number.substr(0, 10);
  const struct {
    std::string line;
    double amount;
    const char *account, *bankState;
  } lines[] = {{"QR0077001", cheque, "1122-00", "00"}, {"TR" + tail, transfer, "1113-01", "19"},
               {"TX" + tail, tax, "1143-00", "19"}};
  const std::map<std::string, double> moved = movedSince(before);
  for (const auto& l : lines) {
    SCOPED_TRACE(l.line);
    EXPECT_EQ(stored("ARRCPCQ", "CHQNUM", l.line, "RCVAMT"), Amount(l.amount));
    EXPECT_EQ(stored("BKTRN", "CHQNUM", l.line, "AMOUNT"), Amount(l.amount));
    EXPECT_EQ(stored("BKTRN", "CHQNUM", l.line, "CHQSTAT"), l.bankState);
    EXPECT_NEAR(moved.count(l.account) ? moved.at(l.account) : 0, l.amount, 0.001) << l.account;
  }
  EXPECT_EQ(stored("ARTRN", "DOCNUM", number, "NETAMT"), Amount(due));
  EXPECT_EQ(stored("ARTRN", "DOCNUM", invoice, "REMAMT"), "0.00");
  EXPECT_EQ(stored("ARTRN", "DOCNUM", invoice, "CMPLAPP"), "Y");
  EXPECT_NEAR(std::atof(stored("ARMAS", "CUSCOD", customer, "BALANCE").c_str()), balance - due, 0.001);
  EXPECT_NEAR(sum(moved), 0, 0.001);
  // The customer's account takes the whole of it.
  double others = 0;
  for (const auto& [account, amount] : moved)
    if (account != "1122-00" && account != "1113-01" && account != "1143-00") others += amount;
  EXPECT_NEAR(others, -due, 0.001);
}

// The month's electricity paid from the bank, entered as a journal
// voucher: Tab out of its description saves the header into the lines, the
// debit typed on the expense and the credit on the bank account, Esc
// writes the balanced voucher. The ledger moves those two accounts by the
// amount and nothing else.
TEST_P(BusinessDayTest, AJournalVoucherPaysTheElectricityFromTheBank) {
  boxes.answers[1311] = kButtonOk;
  const std::string expense = "5330-00", bank = "1113-01";
  const double amount = 1250;
  // Both are accounts lines may take (not headings of others).
  for (const auto& a : qvtest::Records(install.data(), "GLACC.DBF"))
    if (a.at("ACCNUM") == expense || a.at("ACCNUM") == bank) EXPECT_EQ(a.at("ACCTYP"), "0") << a.at("ACCNUM");
  const std::map<std::string, double> before = ledger();
  const auto vouchers = [&] { return qvtest::Records(install.data(), "GLJNL.DBF").size(); };
  const size_t count = vouchers();
  {
    auto* frame = open<CModuleFrame>(kCmdJournalEntries);
    ASSERT_NE(frame, nullptr);
    CDataForm* form = frame->Form();
    clickButton(frame, kCmdAdd);
    ASSERT_EQ(form->GetMode(), 1) << ::testing::PrintToString(boxes.numbers);
    type(form, "DESCRP", "Electricity March");
    key(Qt::Key_Tab);
    CGridCtrl* g = form->Grid(0)->Ctrl();
    ASSERT_TRUE(qvtest::WaitFor([&] { return g->EditorWindow() != nullptr; }, 3))
        << seen(g) << ::testing::PrintToString(boxes.numbers);
    // Account, department, description (the voucher's), debit, credit. A
    // list that opens (an account not on file) is closed.
    answerRows({});
    typeRow(g, {expense, "", "", Amount(amount), ""});
    typeRow(g, {bank, "", "", "", Amount(amount)});
    EXPECT_EQ(listsShown, 0);
    for (int i = 0; i < 3 && form->GetMode() != 0; ++i) {
      QTest::keyClick(target(g), Qt::Key_Escape);
      Settle();
    }
    answerer.stop();
    ASSERT_EQ(form->GetMode(), 0) << ::testing::PrintToString(boxes.numbers);
    delete frame;
    Settle();
  }
  EXPECT_EQ(vouchers(), count + 1);
  std::map<std::string, double> moved;
  for (const auto& [account, value] : movedSince(before))
    if (std::fabs(value) > 0.0005) moved[account] = value;
  EXPECT_EQ(moved, (std::map<std::string, double>{{expense, amount}, {bank, -amount}}));
}

// A supplier of the demonstration whose 3 % withholding the clerk sets in
// its file, paid for its open invoice by a new cheque with the tax
// withheld: the certificate's entry confirmed as it opens (its base worked
// back from the tax), the cheque drawn as it comes. The cheque waits on the
// cheques payable, the tax is owed, the invoice is paid and the slip holds
// the tax and its base.
TEST_P(BusinessDayTest, ASupplierPaidByANewChequeWithTaxWithheld) {
  std::string supplier, invoice;
  double due = 0;
  for (const auto& d : qvtest::Records(install.data(), "APTRN.DBF"))
    if (invoice.empty() && (d.at("RECTYP") == "3" || d.at("RECTYP") == "1") && d.at("DOCSTAT") != "C" &&
        std::atof(d.at("REMAMT").c_str()) > 100) {
      invoice = d.at("DOCNUM");
      supplier = d.at("SUPCOD");
      due = std::atof(d.at("REMAMT").c_str());
    }
  ASSERT_FALSE(invoice.empty());
  {
    auto* frame = open<CApmasFrame>(kCmdSupplierFile);
    ASSERT_NE(frame, nullptr);
    CApmasForm* form = frame->SupplierForm();
    const auto onShow = [&] { return TrimmedRight(f4str(d4field(form->currentTable, "SUPCOD"))); };
    for (int i = 0; i < 10 && onShow() != supplier; ++i) {
      form->UpdateToolbar();
      clickButton(frame, kCmdNext);
    }
    ASSERT_EQ(onShow(), supplier);
    form->UpdateToolbar();
    clickButton(frame, kCmdEdit);
    ASSERT_EQ(form->GetMode(), 2);
    type(form, "TAXDES", "Goods;tS53,c1,r3");
    key(Qt::Key_F9);
    ASSERT_EQ(form->GetMode(), 0) << ::testing::PrintToString(boxes.numbers);
    delete frame;
    Settle();
  }
  const double withheld = Round2(due * 0.03), cheque = Round2(due - withheld);
  const double base = Round2(withheld * 100 / 3);
  const double balance = std::atof(stored("APMAS", "SUPCOD", supplier, "BALANCE").c_str());
  const std::map<std::string, double> before = ledger();
  std::string number;
  std::vector<std::string> certificate;
  {
    auto* frame = open<CApDocFrame>(kCmdPayments);
    ASSERT_NE(frame, nullptr);
    CApDocForm* form = frame->DocForm();
    number = settling(frame, "SUPCOD", supplier.c_str(), invoice);
    CGridCtrl* lines = form->Grid(form->GridOfSection("RCVCQ"))->Ctrl();
    boxes.answers[kAskPaysNothing] = kButtonNo;
    answerRows({"TS", "QP", ""});
    key(Qt::Key_Escape);
    ASSERT_TRUE(qvtest::WaitFor([&] { return lines->EditorWindow() != nullptr; }, 3)) << seen(lines);
    // The tax: its number as the type gives it, the amount withheld.
    typeRow(lines, {"", Amount(withheld)}, Qt::Key_Return);
    // The cheque: its number, the bank and date as they come, its amount
    // and what it pays.
    typeRow(lines, {"QP0088001", "", "", Amount(cheque), Amount(cheque)}, Qt::Key_Return);
    Settle();
    for (int i = 0; i < 3 && form->GetMode() != 0; ++i) key(Qt::Key_Escape);
    answerer.stop();
    ASSERT_EQ(form->GetMode(), 0) << ::testing::PrintToString(boxes.numbers);
    // The slip's 50 bis certificate printed from the payment on show by
    // its toolbar button, as the clerk hands it to the supplier.
    ASSERT_EQ(numberOf(form->currentTable), number);
    main->resize(1600, 900);
    Settle();
    form->UpdateToolbar();
    std::vector<std::string> dialogs;
    certificate = printedBy([&] { clickButton(frame, kCmdApWhtCertificate); }, &dialogs);
    ASSERT_EQ(certificate.size(), 1u) << ::testing::PrintToString(dialogs) << ::testing::PrintToString(boxes.numbers);
    delete frame;
    Settle();
  }
  // The page names the company that paid and the supplier paid, with the
  // base and the tax the slip holds.
  const std::string page = certificate[0];
  const std::string payerTaxId = Trimmed(Company().taxId);
  ASSERT_FALSE(payerTaxId.empty());
  ASSERT_FALSE(stored("ISTAX", "REFNUM", number, "NAME").empty());
  ASSERT_FALSE(stored("ISTAX", "REFNUM", number, "TAXID").empty());
  for (const std::string& shown : {payerTaxId, stored("ISTAX", "REFNUM", number, "NAME"),
                                   stored("ISTAX", "REFNUM", number, "TAXID"),
                                   grouped(stored("ISTAX", "REFNUM", number, "AMOUNT")),
                                   grouped(stored("ISTAX", "REFNUM", number, "TAXAMT"))})
    EXPECT_NE(page.find(shown), std::string::npos) << shown << "\n" << page;
  EXPECT_EQ(stored("ISTAX", "REFNUM", number, "NAME"), stored("APMAS", "SUPCOD", supplier, "SUPNAM"));
  const std::string tail = number.substr(0, 10);
  EXPECT_EQ(stored("APRCPCQ", "CHQNUM", "TS" + tail, "PAYAMT"), Amount(withheld));
  EXPECT_EQ(stored("APRCPCQ", "CHQNUM", "QP0088001", "PAYAMT"), Amount(cheque));
  EXPECT_EQ(stored("BKTRN", "CHQNUM", "QP0088001", "AMOUNT"), Amount(cheque));
  EXPECT_EQ(stored("BKTRN", "CHQNUM", "QP0088001", "CHQSTAT"), "05");
  EXPECT_EQ(stored("APTRN", "DOCNUM", number, "NETAMT"), Amount(due));
  EXPECT_EQ(stored("APTRN", "DOCNUM", number, "TAX"), Amount(withheld));
  EXPECT_EQ(stored("APTRN", "DOCNUM", invoice, "REMAMT"), "0.00");
  EXPECT_EQ(stored("ISTAX", "REFNUM", number, "TAXAMT"), Amount(withheld));
  EXPECT_EQ(stored("ISTAX", "REFNUM", number, "AMOUNT"), Amount(base));
  EXPECT_NEAR(std::atof(stored("APMAS", "SUPCOD", supplier, "BALANCE").c_str()), balance - due, 0.001);
  std::map<std::string, double> moved = movedSince(before);
  EXPECT_NEAR(moved["2120-00"], -cheque, 0.001);
  EXPECT_NEAR(moved["2140-00"], -withheld, 0.001);
  EXPECT_NEAR(sum(moved), 0, 0.001);
}

// The last credit sale's tax invoice printed from its window by Alt+P,
// the output asked answered by Enter (the screen): the preview shows its number, its customer's tax ID, its VAT and its net
// amount as the tables hold them.
TEST_P(BusinessDayTest, TheTaxInvoiceIsPrintedFromItsWindow) {
  auto* frame = open<CArDocFrame>(kCmdCreditSales);
  ASSERT_NE(frame, nullptr);
  CArDocForm* form = frame->DocForm();
  key(Qt::Key_End, Qt::ControlModifier);
  ASSERT_FALSE(form->IsNoRecord());
  const std::string sale = numberOf(form->currentTable);
  const std::string customer = stored("ARTRN", "DOCNUM", sale, "CUSCOD");
  std::vector<std::string> dialogs;
  const std::vector<std::string> previews = printedBy([&] { key(Qt::Key_P, Qt::AltModifier); }, &dialogs);
  ASSERT_EQ(previews.size(), 1u) << ::testing::PrintToString(dialogs) << ::testing::PrintToString(boxes.numbers);
  for (const std::string& shown : {sale, stored("ARMAS", "CUSCOD", customer, "TAXID"),
                                   grouped(stored("ARTRN", "DOCNUM", sale, "VATAMT")),
                                   grouped(stored("ARTRN", "DOCNUM", sale, "NETAMT"))})
    EXPECT_NE(previews[0].find(shown), std::string::npos) << shown << "\n" << previews[0];
  delete frame;
  Settle();
}

// The day's data backed up from the menu into a folder the clerk types,
// a receipt in cash saved after it, then the backup restored from the menu
// into the company: the customer's balance and the count of documents are
// as they were before the receipt, and the receipt is gone.
TEST_P(BusinessDayTest, ABackupAndItsRestoreFromTheMenu) {
  // The company open, its names read, as the program's log-in leaves it.
  ASSERT_EQ(OpenCompanyData(&qv), 0);
  std::string customer;
  for (const auto& d : qvtest::Records(install.data(), "ARMAS.DBF"))
    if (customer.empty() && std::atof(d.at("BALANCE").c_str()) > 100) customer = d.at("CUSCOD");
  ASSERT_FALSE(customer.empty());
  const std::string balance = stored("ARMAS", "CUSCOD", customer, "BALANCE");
  const size_t documents = qvtest::Records(install.data(), "ARTRN.DBF").size();
  const std::string folder =
      std::filesystem::weakly_canonical(std::filesystem::path(install.data()).parent_path() / "backups").string();
  std::filesystem::create_directories(folder);
  // The backup on the data's own disk, and the restore over the company,
  // each confirmed.
  boxes.answers[689] = kButtonOk;
  boxes.answers[27591] = kButtonOk;
  boxes.answers[27608] = kButtonOk;
  constexpr int kAskOtherCompany = 2739;
  // A menu command whose dialog is driven while it is up.
  const auto run = [&](unsigned command, const std::function<void(QWidget*)>& inside) {
    QAction* entry = FindMenuCommand(main->menuBar(), static_cast<int>(command));
    ASSERT_NE(entry, nullptr) << command;
    bool ran = false;
    QTimer::singleShot(0, [&] {
      QWidget* dlg = QApplication::activeModalWidget();
      ran = dlg != nullptr;
      if (dlg == nullptr) return;
      inside(dlg);
      if (dlg->isVisible()) QTest::keyClick(dlg, Qt::Key_Escape);
    });
    entry->trigger();
    Settle();
    EXPECT_TRUE(ran) << command;
  };
  const auto typeInto = [](QWidget* dlg, const char* name, const std::string& text) {
    auto* e = dlg->findChild<QLineEdit*>(name);
    ASSERT_NE(e, nullptr) << name;
    e->setFocus();
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Delete);
    QTest::keyClicks(e, QString::fromLocal8Bit(text.c_str()));
  };
  const auto pressButton = [](QWidget* dlg, const char* name) {
    auto* b = dlg->findChild<QPushButton*>(name);
    ASSERT_NE(b, nullptr) << name;
    ASSERT_TRUE(qvtest::WaitFor([&] { return b->isVisible() && b->isEnabled(); }, 30)) << name;
    QTest::mouseClick(b, Qt::LeftButton);
  };
  constexpr unsigned kCmdBackupData = 45044, kCmdRestoreData = 45047;
  run(kCmdBackupData, [&](QWidget* dlg) {
    typeInto(dlg, "fileName", "DAY");
    typeInto(dlg, "destination", folder);
    pressButton(dlg, "proceed");
    pressButton(dlg, "done");
  });
  const std::string archive = folder + "/DAY.5";
  ASSERT_TRUE(std::filesystem::exists(archive)) << ::testing::PrintToString(boxes.numbers);

  std::string number;
  {
    auto* frame = open<CArDocFrame>(kCmdReceipts);
    ASSERT_NE(frame, nullptr);
    CArDocForm* form = frame->DocForm();
    clickButton(frame, kCmdAdd);
    type(form, "CUSCOD", customer.c_str());
    key(Qt::Key_Tab);
    type(form, "CSHRCV", "100");
    key(Qt::Key_F9);
    ASSERT_EQ(form->GetMode(), 0) << ::testing::PrintToString(boxes.numbers);
    number = numberOf(form->currentTable);
    delete frame;
    Settle();
  }
  ASSERT_EQ(stored("ARTRN", "DOCNUM", number, "DOCNUM"), number);
  ASSERT_EQ(stored("ARMAS", "CUSCOD", customer, "BALANCE"), Amount(std::atof(balance.c_str()) - 100));
  ASSERT_EQ(qvtest::Records(install.data(), "ARTRN.DBF").size(), documents + 1);

  run(kCmdRestoreData, [&](QWidget* dlg) {
    typeInto(dlg, "archive", archive);
    pressButton(dlg, "start");
    pressButton(dlg, "finish");
  });
  EXPECT_EQ(stored("ARTRN", "DOCNUM", number, "DOCNUM"), "<none>") << ::testing::PrintToString(boxes.numbers);
  // The archive is the company's own: nothing asks whose it is.
  EXPECT_EQ(std::count(boxes.numbers.begin(), boxes.numbers.end(), kAskOtherCompany), 0);
  EXPECT_EQ(qvtest::Records(install.data(), "ARTRN.DBF").size(), documents);
  EXPECT_EQ(stored("ARMAS", "CUSCOD", customer, "BALANCE"), balance);
}

INSTANTIATE_TEST_SUITE_P(InEachLanguage, BusinessDayTest, ::testing::Values("ENG", "THAI"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
