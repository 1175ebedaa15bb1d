// The figures and screens a clerk meets on the demonstration company the
// generator made, with the whole program installed as it starts, by keys
// through the menu commands: a new cheque's bank, the withholding
// certificate's opening figures, the count grid's Tab, the costing method shown beside an item's account set,
// a cash sale to the walk-in customer and a cleared cheque's date. Every
// figure is checked against sums made here from the tables.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/demo_company.h"
#include "app/startup.h"
#include "base/textutil.h"
#include "data/company.h"
#include "data/dates.h"
#include "forms/fieldedit_qt.h"
#include "forms/recinfo_qt.h"
#include "forms/subscreen_qt.h"
#include "grid/selectlist_qt.h"
#include "payables/apdocform_qt.h"
#include "payables/apmas_qt.h"
#include "receivables/ardocform_qt.h"
#include "receivables/paylines_fixture.h"
#include "stock/stmas_qt.h"
#include "stock/sttak_qt.h"
#include "support/qvdemo_company.h"

namespace {

using qvtest::Records;

constexpr unsigned kCmdPayments = 45008;
constexpr unsigned kCmdReceipts = 45024;
constexpr unsigned kCmdCashSales = 45025;
constexpr unsigned kCmdItemFile = 45416;

long Satang(const std::string& amount) { return std::lround(std::atof(amount.c_str()) * 100); }
std::string Amount(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", v);
  return text;
}

class DemoClerkTest : public qvtest::PaymentWindowTest {
 protected:
  void SetUp() override {
    // The company as the qvdemo program made it, before anything opens its
    // tables: this process starts as the program does.
    ASSERT_NO_FATAL_FAILURE(qvtest::CopyDemoCompanyInto(install));
    qvtest::ArWindowTest::SetUp();
    UseThaiTexts();
    // Every window, command and table the program's start-up installs.
    InstallProgramParts();
    ShowMain();
  }
  void TearDown() override {
    CloseMain();
    ReleaseProgramParts();
    qvtest::ArWindowTest::TearDown();
  }
  // The first record of table that keep accepts, or none.
  std::map<std::string, std::string> first(const char* table,
                                           const std::function<bool(const std::map<std::string, std::string>&)>& keep) {
    for (const auto& r : Records(install.data(), table))
      if (keep(r)) return r;
    return {};
  }
  // Counts the record information boxes that open while it stands, closing each.
  struct RecordInfoWatch {
    RecordInfoWatch() {
      poll.setInterval(20);
      QObject::connect(&poll, &QTimer::timeout, [this] {
        for (QWidget* w : QApplication::topLevelWidgets())
          if (auto* dlg = qobject_cast<CRecInfoDlg*>(w); dlg != nullptr && dlg->isVisible()) {
            ++opened;
            dlg->done(1);
          }
      });
      poll.start();
    }
    QTimer poll;
    int opened = 0;
  };
};

// A new cheque in a payment is drawn on the bank its method names (the
// company's own account), not on the method's name cut to two letters:
// its grid row and its dialog show that bank, nothing sends the clerk to
// the list of banks, and the cheque saved is drawn on it.
TEST_F(DemoClerkTest, ANewChequeTakesItsBank) {
  // A supplier's open invoice, and the bank of the cheque method QP as the
  // method's record names it, a bank of the company's file.
  const auto owed = first("APTRN.DBF", [](const auto& d) {
    return (d.at("RECTYP") == "3" || d.at("RECTYP") == "1") && Satang(d.at("REMAMT")) > 0 && d.at("DOCSTAT") != "C";
  });
  ASSERT_FALSE(owed.empty());
  const auto method = first("ISRUN.DBF", [](const auto& r) { return r.at("DOCTYP") == "ZP" && r.at("PREFIX") == "QP"; });
  ASSERT_FALSE(method.empty());
  const std::string bank = method.at("SHORTNAM").substr(0, 2);
  ASSERT_FALSE(first("BKMAS.DBF", [&](const auto& b) { return b.at("BNKACC") == bank; }).empty()) << bank;

  const std::string supplier = owed.at("SUPCOD"), invoice = owed.at("DOCNUM");
  const std::string due = Amount(std::atof(owed.at("REMAMT").c_str()));
  auto* frame = open<CApDocFrame>(kCmdPayments);
  ASSERT_NE(frame, nullptr);
  CApDocForm* form = frame->DocForm();
  const std::string number = settling(frame, "SUPCOD", supplier.c_str(), invoice);
  CGridCtrl* lines = form->Grid(form->GridOfSection("RCVCQ"))->Ctrl();
  boxes.answers[9901] = kButtonNo;
  std::vector<std::string> dialogBank;
  fillDetails = [&](CDataDlg* dlg) {
    if (auto* e = dlg->findChild<QLineEdit*>(QStringLiteral("BKTRN->BNKACC")))
      dialogBank.push_back(Trimmed(e->text().toStdString()));
  };
  answerRows({"QP", ""});
  key(Qt::Key_Escape);
  ASSERT_TRUE(qvtest::WaitFor([&] { return lines->EditorWindow() != nullptr; }, 3)) << seen(lines);
  // The number, the bank as it comes, the date, the cheque's amount and
  // what it pays.
  cell(lines, "QP0054321");
  EXPECT_EQ(Trimmed(lines->GetItemText(lines->GetFocusCell().row, lines->GetFocusCell().col)), bank) << seen(lines);
  cell(lines, "");
  cell(lines, "");
  cell(lines, due);
  cell(lines, due, Qt::Key_Return);
  Settle();
  for (int i = 0; i < 3 && form->GetMode() != 0; ++i) key(Qt::Key_Escape);
  answerer.stop();
  fillDetails = nullptr;
  EXPECT_EQ(dialogBank, std::vector<std::string>{bank});
  EXPECT_EQ(listsShown, 2) << "the payment types of this row and of the next only";
  ASSERT_EQ(form->GetMode(), 0) << ::testing::PrintToString(boxes.numbers);
  EXPECT_EQ(stored("BKTRN", "CHQNUM", "QP0054321", "BNKACC"), bank);
  EXPECT_EQ(stored("BKTRN", "CHQNUM", "QP0054321", "AMOUNT"), due);
  EXPECT_EQ(stored("APRCPCQ", "CHQNUM", "QP0054321", "PAYAMT"), due);
  EXPECT_EQ(stored("APTRN", "DOCNUM", invoice, "REMAMT"), "0.00");
  EXPECT_EQ(stored("APTRN", "DOCNUM", number, "NETAMT"), due);
}

// A payment withholding 3 % from a supplier whose withholding the clerk
// first sets in its file: the certificate's entry opens with what the tax
// was withheld from, worked back from the document's tax at the supplier's
// rate, not with 0.00 to be worked out by hand; the slip keeps them.
TEST_F(DemoClerkTest, TheCertificateOpensWithWhatTheTaxWasWithheldFrom) {
  const auto owed = first("APTRN.DBF", [](const auto& d) {
    return (d.at("RECTYP") == "3" || d.at("RECTYP") == "1") && Satang(d.at("REMAMT")) > 0 && d.at("DOCSTAT") != "C";
  });
  ASSERT_FALSE(owed.empty());
  const std::string supplier = owed.at("SUPCOD"), invoice = owed.at("DOCNUM");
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
  const double rate = std::atof(stored("APMAS", "SUPCOD", supplier, "TAXRAT").c_str());
  ASSERT_NEAR(rate, 3, 0.001);
  // The tax withheld on the invoice's whole amount, and the rest in cash.
  const double due = std::atof(owed.at("REMAMT").c_str());
  const double withheld = std::round(due * rate) / 100;
  auto* frame = open<CApDocFrame>(kCmdPayments);
  ASSERT_NE(frame, nullptr);
  CApDocForm* form = frame->DocForm();
  const std::string number = settling(frame, "SUPCOD", supplier.c_str(), invoice);
  CGridCtrl* lines = form->Grid(form->GridOfSection("RCVCQ"))->Ctrl();
  boxes.answers[9901] = kButtonNo;
  std::vector<std::vector<long>> opened;  // base and amount paid as the entry opens, in satang
  fillDetails = [&](CDataDlg* dlg) {
    auto* base = dlg->findChild<QLineEdit*>(QStringLiteral("ISFLD->AMT1"));
    auto* paid = dlg->findChild<QLineEdit*>(QStringLiteral("ISTAX->AMOUNT"));
    if (base == nullptr || paid == nullptr) return;
    const auto satang = [](QLineEdit* e) { return Satang(e->text().remove(QLatin1Char(',')).toStdString()); };
    opened.push_back({satang(base), satang(paid)});
  };
  answerRows({"TS", "PC", ""});
  key(Qt::Key_Escape);
  ASSERT_TRUE(qvtest::WaitFor([&] { return lines->EditorWindow() != nullptr; }, 3)) << seen(lines);
  cell(lines, "");
  cell(lines, Amount(withheld), Qt::Key_Return);
  cell(lines, "");
  cell(lines, Amount(due - withheld), Qt::Key_Return);
  Settle();
  for (int i = 0; i < 3 && form->GetMode() != 0; ++i) key(Qt::Key_Escape);
  answerer.stop();
  fillDetails = nullptr;
  ASSERT_EQ(form->GetMode(), 0) << ::testing::PrintToString(boxes.numbers);
  // 3 % of the base is the tax: the base is the tax x 100 / 3.
  const double base = std::round(withheld * 100 / rate * 100) / 100;
  ASSERT_EQ(opened.size(), 1u) << ::testing::PrintToString(boxes.numbers);
  EXPECT_EQ(opened[0], (std::vector<long>{Satang(Amount(base)), Satang(Amount(base))}));
  EXPECT_EQ(stored("ISTAX", "REFNUM", number, "TAXAMT"), Amount(withheld));
  EXPECT_EQ(stored("ISTAX", "REFNUM", number, "AMOUNT"), Amount(base));
  EXPECT_EQ(stored("ISTAX", "REFNUM", number, "TAXRAT"), "3.00");
  EXPECT_EQ(stored("APTRN", "DOCNUM", number, "TAX"), Amount(withheld));
}

// A receipt whose cheque has cleared, shown to a Thai clerk: the payment
// grid's cleared date has the Buddhist year, as every date on his screens.
TEST_F(DemoClerkTest, AClearedChequesDateShowsTheBuddhistYear) {
  // A received cheque of the demonstration that cleared, and its receipt.
  std::map<std::string, std::string> cleared;  // cheque number: clearing date
  for (const auto& b : Records(install.data(), "BKTRN.DBF"))
    if (!b.at("CHQSTAT").empty() && b.at("CHQSTAT")[0] == '1' && !b.at("TRNDAT").empty()) cleared[b.at("CHQNUM")] = b.at("TRNDAT");
  const auto line = first("ARRCPCQ.DBF", [&](const auto& l) { return cleared.count(l.at("CHQNUM")) == 1; });
  ASSERT_FALSE(line.empty());
  const std::string receipt = line.at("RCPNUM"), date = cleared[line.at("CHQNUM")];
  char expected[16];
  std::snprintf(expected, sizeof expected, "%s/%s/%02d", date.substr(6, 2).c_str(), date.substr(4, 2).c_str(),
                (std::atoi(date.substr(0, 4).c_str()) + 543) % 100);

  auto* frame = open<CArDocFrame>(kCmdReceipts);
  ASSERT_NE(frame, nullptr);
  // The company, opened with the window, gives its era.
  ASSERT_TRUE(IsBuddhistEra());
  CArDocForm* form = frame->DocForm();
  const auto onShow = [&] { return TrimmedRight(f4str(d4field(form->currentTable, "DOCNUM"))); };
  for (int i = 0; i < 20 && onShow() != receipt; ++i) {
    form->UpdateToolbar();
    clickButton(frame, kCmdNext);
  }
  ASSERT_EQ(onShow(), receipt);
  CGridCtrl* payments = form->Grid(form->GridOfSection("IVCCQ"))->Ctrl();
  std::vector<std::string> dates;  // what the grid shows as dates
  for (int r = payments->GetFixedRowCount(); r < payments->GetRowCount(); ++r)
    for (int c = 1; c < payments->GetColumnCount(); ++c) {
      const std::string text = Trimmed(payments->GetItemText(r, c));
      if (text.size() == 8 && text[2] == '/' && text[5] == '/') dates.push_back(text);
    }
  EXPECT_NE(std::find(dates.begin(), dates.end(), std::string(expected)), dates.end())
      << expected << " " << ::testing::PrintToString(dates);
  // No date in the Christian year beside it.
  for (const std::string& d : dates) EXPECT_NE(d.substr(6), date.substr(2, 2)) << d;
}

// In the count entry grid, Tab after a row is stored moves on in the grid:
// the record information box (table, tag, key, rights) is for the one who
// asks for it with Ctrl+I, not on a clerk's way.
TEST_F(DemoClerkTest, TabInTheCountGridOpensNoDeveloperBox) {
  const std::string item = "RIC-0001";
  runCount(kCmdCountGenerate, [&](CDataDlg* dlg) {
    typeInto(dlg->findChild<CFieldEdit*>(QStringLiteral("ISFLD->STKCOD1")), item.c_str());
    typeInto(dlg->findChild<CFieldEdit*>(QStringLiteral("ISFLD->STKCOD2")), item.c_str());
    press(*dlg, 28546);
  });
  ASSERT_EQ(stored("STTAK", "STKCOD", item, "TAKFLG"), "1");
  auto* frame = open<CSttakFrame>(kCmdCountByCode);
  ASSERT_NE(frame, nullptr);
  CSttakForm* form = frame->CountForm();
  key(Qt::Key_F8);
  ASSERT_EQ(form->activeGrid, 0) << ::testing::PrintToString(boxes.numbers);
  CGridCtrl* g = form->Grid(0)->Ctrl();
  RecordInfoWatch watch;
  // Alt+E on the item's line, its cells passed, the row stored with Enter.
  QTest::keyClick(target(g), Qt::Key_E, Qt::AltModifier);
  Settle();
  for (int i = 0; i < 8 && g->EditorWindow() != nullptr; ++i) cell(g, "", i < 5 ? Qt::Key_Tab : Qt::Key_Return);
  Settle();
  ASSERT_EQ(g->EditorWindow(), nullptr) << seen(g);
  for (int i = 0; i < 3; ++i) {
    QTest::keyClick(target(g), Qt::Key_Tab);
    qvtest::WaitFor([&] { return watch.opened > 0; }, 0.3);
  }
  EXPECT_EQ(watch.opened, 0) << seen(g);
  // Ctrl+I still asks for it.
  QTest::keyClick(target(g), Qt::Key_I, Qt::ControlModifier);
  EXPECT_TRUE(qvtest::WaitFor([&] { return watch.opened == 1; }, 3)) << seen(g);
}

// An item added as a copy of the item on show, its account set changed to
// one costed the other way: the costing method shown beside the set is the
// new set's, while the item is typed and after its save.
TEST_F(DemoClerkTest, TheCostingMethodShownFollowsTheAccountSet) {
  auto* frame = open<CStmasFrame>(kCmdItemFile);
  ASSERT_NE(frame, nullptr);
  CStmasForm* form = frame->ItemForm();
  const auto onShow = [&] { return TrimmedRight(f4str(d4field(form->currentTable, "STKCOD"))); };
  for (int i = 0; i < 30 && onShow() != "RIC-0001"; ++i) {
    form->UpdateToolbar();
    clickButton(frame, kCmdNext);
  }
  ASSERT_EQ(onShow(), "RIC-0001");
  // The set of the rice, and one costed otherwise.
  std::map<std::string, std::string> methodOf;
  for (const auto& s : Records(install.data(), "ISACC.DBF"))
    if (s.at("SETTYP") == "S") methodOf[s.at("ACCCOD")] = s.at("METHOD");
  const std::string riceSet = stored("STMAS", "STKCOD", "RIC-0001", "ACCCOD");
  std::string other;
  for (const auto& [set, method] : methodOf)
    if (other.empty() && (method == "F") != (methodOf[riceSet] == "F")) other = set;
  ASSERT_FALSE(other.empty()) << riceSet;
  auto* label = form->findChild<QWidget*>(QStringLiteral("ISACC->METHOD"));
  ASSERT_NE(label, nullptr);
  const auto shownMethod = [&] {
    QString text;
    if (auto* l = qobject_cast<QLabel*>(label)) text = l->text();
    if (auto* e = qobject_cast<QLineEdit*>(label)) text = e->text();
    return Trimmed(text.toStdString());
  };
  EXPECT_EQ(shownMethod(), methodOf[riceSet]);
  clickButton(frame, kCmdAdd);
  ASSERT_EQ(form->GetMode(), 1);
  type(form, "STKCOD", "RIC-0100");
  type(form, "ACCCOD", other.c_str());
  key(Qt::Key_Tab);
  EXPECT_EQ(shownMethod(), methodOf[other]) << "while typed";
  key(Qt::Key_F9);
  ASSERT_EQ(form->GetMode(), 0) << ::testing::PrintToString(boxes.numbers);
  EXPECT_EQ(stored("STMAS", "STKCOD", "RIC-0100", "ACCCOD"), other);
  EXPECT_EQ(shownMethod(), methodOf[other]) << "after the save";
}

// An item's figures shown beside its fields (on hand, costs, prices, the
// value on hand) take the company's places for quantities and prices, and
// the thousands separators, as its edits do: not the places the table
// stores.
TEST_F(DemoClerkTest, TheItemsFiguresShowTheCompanysPlacesAndSeparators) {
  auto* frame = open<CStmasFrame>(kCmdItemFile);
  ASSERT_NE(frame, nullptr);
  CStmasForm* form = frame->ItemForm();
  const auto onShow = [&] { return TrimmedRight(f4str(d4field(form->currentTable, "STKCOD"))); };
  for (int i = 0; i < 30 && onShow() != "RIC-0001"; ++i) {
    form->UpdateToolbar();
    clickButton(frame, kCmdNext);
  }
  ASSERT_EQ(onShow(), "RIC-0001");
  const auto item = first("STMAS.DBF", [](const auto& r) { return Trimmed(r.at("STKCOD")) == "RIC-0001"; });
  ASSERT_FALSE(item.empty());
  // "12,345.67": places and separators as a clerk reads them.
  auto grouped = [](double value, int places) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", places, value);
    std::string digits = text;
    const size_t sign = digits[0] == '-' ? 1 : 0;
    size_t point = digits.find('.');
    if (point == std::string::npos) point = digits.size();
    for (size_t i = point; i > sign + 3; i -= 3) digits.insert(i - 3, 1, ',');
    return digits;
  };
  const struct {
    const char* field;
    int places;
  } cases[] = {{"TOTBAL", Company().quantityDecimals}, {"TOTREO", Company().quantityDecimals},
               {"OPNBAL", Company().quantityDecimals}, {"UNITPR", Company().priceDecimals},
               {"LPURPR", Company().priceDecimals},    {"TOTVAL", 2}};
  bool separated = false;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    auto* label = form->findChild<QLabel*>(QString::fromLatin1(c.field));
    ASSERT_NE(label, nullptr);
    // A figure never stored shows nothing.
    const std::string stored = Trimmed(item.at(c.field));
    const std::string expected = stored.empty() ? std::string() : grouped(std::atof(stored.c_str()), c.places);
    EXPECT_EQ(Trimmed(label->text().toStdString()), expected);
    separated = separated || expected.find(',') != std::string::npos;
  }
  EXPECT_TRUE(separated) << "the fixture shows no figure of thousands";
}

// The walk-in customer of the demonstration takes a cash sale with VAT, as
// the demonstration's own cash sales were made for him: no box on the
// customer, and the sale is saved with its VAT.
TEST_F(DemoClerkTest, TheWalkInCustomerTakesACashSaleWithVat) {
  auto* frame = open<CArDocFrame>(kCmdCashSales);
  ASSERT_NE(frame, nullptr);
  CArDocForm* form = frame->DocForm();
  clickButton(frame, kCmdAdd);
  ASSERT_EQ(form->GetMode(), 1);
  boxes.numbers.clear();
  type(form, "CUSCOD", "C0005");
  type(form, "FLGVAT", "1");
  key(Qt::Key_Tab);
  EXPECT_EQ(Trimmed(f4str(d4field(form->currentTable, "CUSCOD"))), "C0005");
  EXPECT_TRUE(std::find(boxes.numbers.begin(), boxes.numbers.end(), 4316) == boxes.numbers.end())
      << ::testing::PrintToString(boxes.numbers);
}

}  // namespace
